// The field, row and table records byte for byte against files made from the
// format alone, and what a reader refuses.

#include <gtest/gtest.h>

#include "importexport/Porticle.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Records.h"
#include "importexport/tests/PorticleTesting.h"
#include "platform/core/Event.h"

namespace {

using namespace porticle_testing;
using porticle::ErrorLog;
using porticle::FieldDataBase;

// A fixed time, so that the bytes can be compared with the stored file. The fraction counts
// billionths of a second, which makes 123000000 equal to 123 milliseconds.
SQL_TIMESTAMP_STRUCT Stamp() {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = 2026;
  t.month = 12;
  t.day = 16;
  t.hour = 4;
  t.minute = 5;
  t.second = 6;
  t.fraction = 123000000;
  return t;
}

// The two rows of table_record.bin: every type, then NULLs and an empty text.
void FillRecordRows(TestTable& table) {
  // Each string holds the raw bytes of one value, in the order of the table's columns. "héllo" is
  // six bytes long in UTF-8, a length the offsets further down rely on.
  const std::string i32 = Bytes(std::int32_t{-5}), i16 = Bytes(std::int16_t{300}), i8 = Bytes(std::uint8_t{200}),
                    bit = Bytes(std::uint8_t{1}), real = Bytes(1.5f), stamp = Bytes(Stamp()), text = "héllo",
                    fixed = "AB    ", empty;
  table.AddRow({&i32, &i16, &i8, &bit, &real, &stamp, &text, &fixed});
  // A null pointer adds a NULL field, while a pointer to an empty string adds a text of length 0.
  table.AddRow({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &empty, nullptr});
}

std::string Written(porticle::BaseStream& record) {
  const std::string path = TempPath("written.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = record.serialize(f, false);
  // The file is closed before it is read back, so that buffered bytes are in it.
  std::fclose(f);
  EXPECT_TRUE(ok) << ErrorLog::GetText();
  return ReadAll(path);
}

// Reads a table record from bytes (the tag first, as the owning object reads it).
bool ReadTable(TestTable& table, const std::string& bytes) {
  const std::string path = TempPath("read.bin");
  WriteAll(path, bytes);
  OpenFile in(path, 4);
  return table.serialize(in.f, true);
}

std::string FieldText(porticle::DbRow* row, int i) {
  // The text is built from the stored length, so numbers containing zero bytes come out whole, and
  // "<null>" keeps NULL apart from an empty text.
  FieldDataBase* f = row->field(i);
  return f && !f->isNull() ? std::string(f->data(), static_cast<std::size_t>(f->length())) : "<null>";
}

TEST(Records, TableRecordIsTheFormatsBytesAndReadsBack) {
  TestTable table;
  FillRecordRows(table);
  EXPECT_EQ(Written(table), DataFile("table_record.bin"));

  TestTable back;
  ASSERT_TRUE(ReadTable(back, DataFile("table_record.bin"))) << ErrorLog::GetText();
  ASSERT_EQ(back.rowCount(), 2);
  EXPECT_EQ(FieldText(back.row(0), 6), "héllo");
  EXPECT_EQ(FieldText(back.row(0), 7), "AB    ");
  EXPECT_EQ(back.row(0)->field(5)->length(), 16);
  EXPECT_EQ(back.row(0)->field(2)->length(), 1);
  // NULL and the empty text stay apart.
  EXPECT_TRUE(back.row(1)->field(0)->isNull());
  EXPECT_FALSE(back.row(1)->field(6)->isNull());
  EXPECT_EQ(back.row(1)->field(6)->length(), 0);
  // Writing the table that was read must give the same bytes again, which shows that reading lost
  // nothing.
  EXPECT_EQ(Written(back), DataFile("table_record.bin"));
}

// The stored record files are those the format gives: the generator beside
// them, which knows only the format, writes them again into a fresh folder.
TEST(Records, StoredFilesAreWhatTheGeneratorWrites) {
  const std::filesystem::path folder = TempPath("made-from-the-format");
  // The folder is emptied first, so a file from an earlier run cannot stand in for one the
  // generator failed to write.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string output;
  // Python changes into the fresh folder before running the generator, whose files are then looked
  // for there.
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"python3", "-c", "import os, runpy, sys; os.chdir(sys.argv[1]); runpy.run_path(sys.argv[2])",
                 folder.string(), DataPath("make_golden.py")},
                &output),
            0)
      << output;
  for (const char* name : {"table_record.bin", "table_short_long.bin", "customer_file.bin", "store_file.bin",
                           "kivo_record.bin", "empty_sequences.seq"})
    EXPECT_EQ(ReadAll((folder / name).string()), DataFile(name)) << name;
}

TEST(Records, ShortRowsArePaddedWithNullsAndLongRowsKeepTheirFields) {
  TestTable table;
  ASSERT_TRUE(ReadTable(table, DataFile("table_short_long.bin"))) << ErrorLog::GetText();
  ASSERT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.row(0)->fieldCount(), 8);
  EXPECT_EQ(FieldText(table.row(0), 0), Bytes(std::int32_t{1}));
  // Only fields 0 and 1 came from the file; the other six are filled up to the table's eight
  // columns.
  for (int i = 2; i < 8; ++i) EXPECT_TRUE(table.row(0)->field(i)->isNull()) << i;
  EXPECT_EQ(table.row(1)->fieldCount(), 10);
  // Field 9 lies beyond the eight columns and is kept all the same.
  EXPECT_EQ(FieldText(table.row(1), 9), "yz");
}

TEST(Records, AnEmptyTableWritesItsTagAndNoRows) {
  TestTable table;
  EXPECT_EQ(Written(table), std::string("TEST") + Bytes(std::int32_t{0}));
}

TEST(Records, ReadersRefuseWhatTheColumnsOrTheFileCannotHold) {
  const std::string good = DataFile("table_record.bin");
  // The first field's length sits at offset 20 (tag, count, "DBR ", field
  // count, "FDB "); the text's after the six fields before it.
  const std::size_t firstLength = 20;
  const std::size_t textLength = 20 + 4 + (8 + 2) + (8 + 1) * 2 + (8 + 4) + (8 + 16) + 4 + 4;
  // Guards the sum above, which gives 96. Each field costs eight bytes for its tag and length plus
  // its data, so the first number ends at 28, the next five fields at 92, and the text's own tag
  // at 96.
  ASSERT_EQ(good.substr(textLength, 4), Bytes(std::int32_t{6}));
  struct Case {
    const char* what;
    std::size_t at;
    std::int32_t length;
  } cases[] = {{"a number of another width", firstLength, 2},
               {"an empty number", firstLength, 0},
               {"a length below -1", firstLength, -2},
               {"a text beyond its column", textLength, 41},
               {"a text beyond the file's end", textLength, 40}};
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(c.at, 4, Bytes(c.length));
    // A length of 40 passes the column check, and the full file has bytes enough to satisfy it.
    // Cutting at 116 leaves 16 bytes after the length, so the read must run out.
    if (c.length == 40) bad.resize(textLength + 20);
    ErrorLog::Clear();
    TestTable table;
    EXPECT_FALSE(ReadTable(table, bad)) << c.what;
    EXPECT_EQ(ErrorLog::GetText(), "\nError encountered reading exported file\n\nError: Unable to read the newRow\n")
        << c.what;
  }
  // The cuts fall in the row count (6), the row's tag (10), the second field's tag (30), just
  // before the text's bytes (100) and one byte short of the full 192.
  for (std::size_t cut : {6u, 10u, 30u, 100u, 191u}) {
    ErrorLog::Clear();
    TestTable table;
    EXPECT_FALSE(ReadTable(table, good.substr(0, cut))) << cut;
    EXPECT_NE(ErrorLog::GetText().find("Error encountered reading exported file\n"), std::string::npos) << cut;
  }
}

TEST(Records, TagsThatAreNotRecordsFailWithTheirTexts) {
  const std::string good = DataFile("table_record.bin");
  std::string row = good, field = good;
  // Offset 8 holds the first row's tag and 16 the tag of its first field. A wrong row tag gives
  // one error line, a wrong field tag adds the row's own line after it.
  row.replace(8, 4, "DBX ");
  field.replace(16, 4, "FDX ");
  TestTable a, b;
  ErrorLog::Clear();
  EXPECT_FALSE(ReadTable(a, row));
  EXPECT_EQ(ErrorLog::GetText(), "\nError: Database Record object not found\n");
  ErrorLog::Clear();
  EXPECT_FALSE(ReadTable(b, field));
  EXPECT_EQ(ErrorLog::GetText(), "\nError: Unable to locate Field Object\nError: Unable to read the newRow\n");
}

TEST(Records, FieldsResizeKeepingTheirBytes) {
  FieldDataBase f;
  f.assign("abc", 3);
  f.resize(40);
  EXPECT_EQ(std::string(f.data(), 3), "abc");
  EXPECT_EQ(f.data()[39], '\0');
  EXPECT_EQ(f.length(), 40);
  f.resize(2);
  EXPECT_EQ(f.length(), 2);
  // A length of -1 means NULL. The data can still be read and starts with a zero byte.
  f.resize(-1);
  EXPECT_TRUE(f.isNull());
  EXPECT_EQ(f.data()[0], '\0');
  f.resize(3);
  // Four bytes are read from a field of length 3: growing from NULL gives zeros, with one more
  // zero after the end.
  EXPECT_EQ(std::string(f.data(), 4), std::string(4, '\0'));
  FieldDataBase adopted(new char[1], -1);
  EXPECT_TRUE(adopted.isNull());
}

TEST(Records, DuplicateNamesArePrefixedWithinTheirLimit) {
  // The prefix counts towards the limit: with 25, five places go to "(QEL)" and 20 to the name.
  // The limit is in characters, not bytes: "(QEL)éé" is 7 characters but 9 bytes.
  const struct {
    std::string name;
    int max;
    std::string expected;
  } cases[] = {{"Eleven char", 25, "(QEL)Eleven char"},
               {"Twenty-five characters..", 25, "(QEL)Twenty-five characte"},
               {"abcdefghijklmnopqrstuvwxy", 25, "(QEL)abcdefghijklmnopqrst"},
               {"ééé", 7, "(QEL)éé"}};
  for (const auto& c : cases) {
    porticle::DbRow row(1);
    FieldDataBase f;
    f.assign(c.name.data(), static_cast<std::int32_t>(c.name.size()));
    row.addField(std::move(f));
    porticle::prefixDuplicateName(&row, 0, c.max);
    EXPECT_EQ(FieldText(&row, 0), c.expected) << c.name;
  }
}

TEST(Records, ASetCancelEventFailsTheNextRowWrittenAndRead) {
  TestTable table;
  FillRecordRows(table);
  // The event is found by its name, so setting it here reaches the table code without passing it
  // along. It stays set until Reset, which is why both the write and the read below fail.
  platform::Event cancel = platform::Event::Create(porticle::kCancelEventName, true, false);
  ASSERT_TRUE(cancel.Set());
  const std::string path = TempPath("cancelled.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  ErrorLog::Clear();
  EXPECT_FALSE(table.serialize(f, false));
  std::fclose(f);
  // A cancelled write leaves no error text, while a cancelled read adds the line about the row.
  EXPECT_EQ(ErrorLog::GetText(), "");
  TestTable back;
  EXPECT_FALSE(ReadTable(back, DataFile("table_record.bin")));
  EXPECT_EQ(ErrorLog::GetText(), "\nError: Unable to read the newRow\n");
  // Without this reset the next rows would fail too. The table whose read was cancelled can then
  // be read into again.
  cancel.Reset();
  EXPECT_TRUE(ReadTable(back, DataFile("table_record.bin")));
}

TEST(Records, TodayIsMonthDayAndTwoDigitsOfTheYear) {
  const std::string today = porticle::todayText();
  // The date changes daily, so only its shape is checked: eight characters with slashes at 2 and
  // 5.
  ASSERT_EQ(today.size(), 8u);
  EXPECT_EQ(today[2], '/');
  EXPECT_EQ(today[5], '/');
}

}  // namespace
