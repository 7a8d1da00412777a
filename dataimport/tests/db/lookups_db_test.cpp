// Fields translated through customer tables while lines load, and the
// NumericID-and-Tag look-up of the imports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dataimport/Gathrin.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

using gathrin::CImportFile;
using gathrin::CImportFileException;

// Checks, against a real database, how a field of an import file is replaced by a value from a
// customer table. Each test writes a small tab-separated file, opens it with a reader, loads the
// header, sets the look-up on the field, and moves through the lines comparing the translated
// value and the key. The last argument of SetFieldLookup chooses between a query per value (0) and
// the whole table read once (1), and several tests contrast the two. The last test covers the
// separate look-up of an id and tag by name.
std::string Fixture(const std::string& name, const std::string& bytes) {
  const auto folder = platform::TempDirectory() / "gathrin-db";
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string Connect() {
  return arrabel::testing::ConnectString("DATABASE=Cust01;");
}

class Lookups : public ::testing::Test {
 protected:
  // These three rows serve the whole suite, so a test that adds a row has to remove it again. The
  // doubled quote stores O'Neil, and the blanks around Padded are there for the trimming test.
  static void SetUpTestSuite() {
    ASSERT_EQ(arrabel::testing::Psql("DELETE FROM cust01.tblCloneSource;"
                                     "INSERT INTO cust01.tblCloneSource (NumericID, Name, Tag) VALUES"
                                     " (7, 'IMAGE', 0), (8, 'O''Neil', 2), (9, '  Padded  ', 1);"),
              0);
  }
};

struct Row {
  std::string value, key;
  bool operator==(const Row&) const = default;
};

// Reads from the reader's current position to the end, so the caller calls MoveFirst before it.
// Column 1 is the second one, as columns count from 0.
std::vector<Row> ReadAll(CImportFile& file) {
  std::vector<Row> rows;
  while (file.MoveNext()) rows.push_back({file.GetValue(1), file.GetLookupKey(1)});
  return rows;
}

TEST_F(Lookups, OneQueryPerValueAnswersEvenWithoutAMatchingRow) {
  const std::string path = Fixture("per_value.txt", "Clone\tSource\r\nc1\tIMAGE\r\nc2\tO'Neil\r\nc3\tNone\r\n");
  CImportFile file(path.c_str(), Connect().c_str(), 1, 0);
  file.LoadHeader();
  ASSERT_EQ(file.SetFieldLookup(1, "NumericID", "Name", "tblCloneSource", "Cust01", 0), 1);
  file.MoveFirst();
  // None matches no row: the value becomes empty, but the key still holds the file's text.
  EXPECT_EQ(ReadAll(file), (std::vector<Row>{{"7", "IMAGE"}, {"8", "O'Neil"}, {"", "None"}}));
  // The MoveNext that found the end leaves the last line's fields readable.
  EXPECT_EQ(file.GetValue(0), "c3");
}

TEST_F(Lookups, TheWholeTableReadOnceKeysTrimmedNamesAndAnswersOnlyPresentKeys) {
  const std::string path = Fixture("load_all.txt", "Clone\tSource\nc1\tPadded\nc2\tNone\nc3\tIMAGE\n");
  CImportFile file(path.c_str(), Connect().c_str(), 1, 0);
  file.LoadHeader();
  file.SetFieldLookup(std::string("Source"), "NumericID", "Name", "tblCloneSource", "Cust01", 1);
  file.MoveFirst();
  // The table's name has blanks around it and the file's has none, so 9 is found only if the
  // loaded names are trimmed. Unlike the query per value, a missing name here leaves the key empty
  // too.
  EXPECT_EQ(ReadAll(file), (std::vector<Row>{{"9", "Padded"}, {"", ""}, {"7", "IMAGE"}}));
}

TEST_F(Lookups, PerValueNamesCompareWithoutRegardToCaseButTheLoadedMapDoesNot) {
  const std::string path = Fixture("case.txt", "Clone\tSource\nc1\timage\n");
  for (int loadAll : {0, 1}) {
    CImportFile file(path.c_str(), Connect().c_str(), 1, 0);
    file.LoadHeader();
    file.SetFieldLookup(1, "NumericID", "Name", "tblCloneSource", "Cust01", loadAll);
    file.MoveFirst();
    ASSERT_EQ(file.MoveNext(), 1);
    // The file has image and the table IMAGE: mode 0 finds 7, mode 1 finds nothing.
    EXPECT_EQ(file.GetValue(1), loadAll ? "" : "7") << loadAll;
  }
}

TEST_F(Lookups, TheLoadedTableServesTheReadersLifeWhilePerValueLookupsSeeChanges) {
  ASSERT_EQ(arrabel::testing::Psql("INSERT INTO cust01.tblCloneSource (NumericID, Name, Tag) VALUES (20, 'Brief', 0)"),
            0);
  const std::string path = Fixture("once.txt", "Clone\tSource\nc1\tBrief\nc2\tBrief\n");
  CImportFile loaded(path.c_str(), Connect().c_str(), 1, 0);
  CImportFile perValue(path.c_str(), Connect().c_str(), 1, 0);
  for (CImportFile* file : {&loaded, &perValue}) {
    file->LoadHeader();
    // The comparison supplies the mode: 1 for the first reader, 0 for the second.
    file->SetFieldLookup(1, "NumericID", "Name", "tblCloneSource", "Cust01", file == &loaded);
    file->MoveFirst();
    ASSERT_EQ(file->MoveNext(), 1);
    EXPECT_EQ(file->GetValue(1), "20");
  }
  // The row goes away between the two lines, which hold the same name. The loaded reader still
  // answers 20 from its map, while the other asks again and finds nothing.
  ASSERT_EQ(arrabel::testing::Psql("DELETE FROM cust01.tblCloneSource WHERE NumericID = 20"), 0);
  ASSERT_EQ(loaded.MoveNext(), 1);
  EXPECT_EQ(loaded.GetValue(1), "20");
  ASSERT_EQ(perValue.MoveNext(), 1);
  EXPECT_EQ(perValue.GetValue(1), "");
  EXPECT_EQ(perValue.GetLookupKey(1), "Brief");
}

TEST_F(Lookups, ANumericLookupComparesTheTextAsANumber) {
  const std::string path = Fixture("numeric.txt", "Clone\tSourceID\nc1\t8\nc2\t99\nc3\tx8\n");
  CImportFile file(path.c_str(), Connect().c_str(), 1, 0);
  file.LoadHeader();
  // The type can be set only on a field that already has a look-up: the same call gives 0 before
  // SetFieldLookup and 1 after it.
  EXPECT_EQ(file.SetLookupType(std::string("SourceID"), gathrin::kLookupNumeric), 0);
  file.SetFieldLookup(std::string("SourceID"), "Name", "NumericID", "tblCloneSource", "Cust01", 0);
  EXPECT_EQ(file.SetLookupType(std::string("SourceID"), gathrin::kLookupNumeric), 1);
  file.MoveFirst();
  ASSERT_EQ(file.MoveNext(), 1);
  EXPECT_EQ(file.GetValue(1), "O'Neil");
  ASSERT_EQ(file.MoveNext(), 1);
  EXPECT_EQ(file.GetValue(1), "");
  try {
    // 99 is a number without a row and gives an empty value; x8 is not a number and must raise
    // instead.
    file.MoveNext();
    FAIL() << "a text that is no number reached the database as one";
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 14u);
  }
}

TEST_F(Lookups, ADatabaseErrorRaisesTypeFourteenInEitherMode) {
  const std::string path = Fixture("bad_table.txt", "Clone\tSource\nc1\tIMAGE\n");
  for (int loadAll : {0, 1}) {
    CImportFile file(path.c_str(), Connect().c_str(), 1, 0);
    file.LoadHeader();
    file.SetFieldLookup(1, "NumericID", "Name", "tblNoSuchTable", "Cust01", loadAll);
    file.MoveFirst();
    try {
      file.MoveNext();
      ADD_FAILURE() << loadAll;
    } catch (const CImportFileException& e) {
      EXPECT_EQ(e.GetType(), 14u);
      EXPECT_EQ(e.GetString().rfind("[CLookupInfo::BuildLookupMap] ", 0), 0u) << e.GetString();
      // The name is sought in lower case because PostgreSQL folds unquoted identifiers.
      EXPECT_NE(e.GetString().find("tblnosuchtable"), std::string::npos) << e.GetString();
    }
  }
}

TEST_F(Lookups, IdAndTagOfANameQuotedAsALiteral) {
  gathrin::DBInfo info;
  info.connect = Connect();
  info.database = "Cust01";
  std::string id = "stale", tag = "stale";
  const std::string query = "SELECT NumericID, Tag FROM Cust01..tblCloneSource WHERE Name = ";
  EXPECT_EQ(gathrin::LookupIdAndTag(&info, query, " O'Neil ", id, tag), 1);
  EXPECT_EQ(id, "8");
  EXPECT_EQ(tag, "2");
  // The quotes must stay part of the name. If they ended the literal, the OR would match rows and
  // id would not be empty. A query without a match still returns 1 and clears both strings.
  EXPECT_EQ(gathrin::LookupIdAndTag(&info, query, "x' OR '1'='1", id, tag), 1);
  EXPECT_EQ(id, "");
  EXPECT_EQ(tag, "");

  arrabel::testing::BoxScript boxes;
  // Here a database error is shown in a box and returned as 0, not raised as an exception. The box
  // has to be scripted before the call.
  boxes.Expect("Database error: ");
  EXPECT_EQ(
      gathrin::LookupIdAndTag(&info, "SELECT NumericID, Tag FROM Cust01..tblNoSuch WHERE Name = ", "IMAGE", id, tag),
      0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

}  // namespace
