// The export file's header and directory against files made from the format
// alone, read back by a reader written with Python's struct.

#include <gtest/gtest.h>

#include "importexport/porticle/Directory.h"
#include "importexport/porticle/State.h"
#include "importexport/tests/PorticleTesting.h"

namespace {

using namespace porticle_testing;
using porticle::ErrorLog;
using porticle::List;
using porticle::ObjectDirectory;
using porticle::SObHdr;

// Writes the header and directory as the export run does: the magic, then
// the directory's own part, the objects through the writer.
std::string WriteFile(ObjectDirectory& d, std::uint32_t magic, bool* ok = nullptr) {
  const std::string path = TempPath("directory.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(&magic, 4, 1, f);
  // The result is kept until the file is closed, so that ReadAll sees everything written. A caller
  // that expects failure passes ok and judges the result itself.
  const bool written = d.serialize(f, false);
  std::fclose(f);
  if (ok)
    *ok = written;
  else
    EXPECT_TRUE(written) << ErrorLog::GetText();
  return ReadAll(path);
}

// Reads a file's directory the way open does, after the magic and the tag.
bool ReadFile(ObjectDirectory& d, const std::string& bytes, bool store) {
  const std::string path = TempPath("directory-read.bin");
  WriteAll(path, bytes);
  OpenFile in(path, 8);
  // The kind of file must be set before reading, because it decides how many list counts are
  // expected: ten for a store file, nine for a customer file.
  d.setStoreFile(store);
  return d.serialize(in.f, true);
}

// The array group record of customer_file.bin, written by a stand-in for
// the group object: its id and flags, its group row, no details, no arrays.
bool WriteGroup(List list, int index, FILE* file, ObjectDirectory& d) {
  EXPECT_EQ(list, List::kivGroups);
  // The writer is given only a list and an index, and takes the id and name from the directory's
  // own entry.
  const SObHdr& e = d.list(list).at(index);
  std::string head = "GGRB" + Bytes(e.id) + Bytes(std::int32_t{1}) + Bytes(std::int32_t{1});
  std::fwrite(head.data(), 1, head.size(), file);
  TestTable group({{porticle::ColumnType::Int32, 0}, {porticle::ColumnType::Text, 50}}, "", "", "Cust01", "KVGP");
  const std::string id = Bytes(e.id), name = e.barCode;
  group.AddRow({&id, &name});
  // A table without rows still writes its tag and a zero count, so the record keeps its shape.
  TestTable details({{porticle::ColumnType::Int32, 0}}, "", "", "Cust01", "KVGD");
  const std::int32_t arrays = 0;
  return group.serialize(file, false) && details.serialize(file, false) && std::fwrite(&arrays, 4, 1, file) == 1;
}

TEST(Directory, ACustomerFileOfOneEmptyArrayGroup) {
  ObjectDirectory d;
  d.setCustomerPrefix("05xx");
  d.list(List::kivGroups).append(SObHdr(12, "Group A", true));
  d.setObjectWriter([&d](List list, int index, FILE* file) { return WriteGroup(list, index, file, d); });
  const std::string bytes = WriteFile(d, porticle::kCustomerFileMagic);
  EXPECT_EQ(bytes, DataFile("customer_file.bin"));
  // The header takes 22 bytes: magic, tag, two flags of four bytes each, a two-byte site code and
  // the directory's offset. The group record follows with 71 bytes (16 head, 43 group table, 8
  // details, 4 array count), which puts the directory at 93 as the Python reader reports.
  EXPECT_EQ(d.list(List::kivGroups).at(0).offset, 22);

  std::string out;
  const std::string path = TempPath("directory.bin");
  ASSERT_EQ(arrabel::testing::RunProgram({"python3", DataPath("read_export.py"), path}, &out), 0) << out;
  EXPECT_EQ(out,
            "magic FEFFF0AA OBJD genes 1 production 1 site 05 directory 93\n"
            "kivGroups 12 Group A offset 22 flags 8 record GGRB\n"
            "end\n");
}

TEST(Directory, AStoreFileCarriesTheDesignsAndEveryEntryAsAdded) {
  // The store's site code is module-wide state, so the test clears it again at its end.
  porticle::Module().storeSiteCode = "02";
  ObjectDirectory d;
  d.setCustomerPrefix("02");
  d.setStoreFile(true);
  d.setExportGenes(false);
  SObHdr group(3, "", false);
  // Both flags are set here and read back below as 0.
  group.flags |= porticle::kSelected | porticle::kDone;  // never written
  d.list(List::geneGroups).append(std::move(group));
  d.list(List::kivs).append(SObHdr(5, "K1", true));
  // The same id and barcode a second time is a second entry; nothing is merged.
  d.list(List::kivs).append(SObHdr(5, "K1", true));
  // 254 bytes is the longest text that a reader accepts.
  d.list(List::kivDesigns).append(SObHdr(9, std::string(254, 'D'), true));
  EXPECT_EQ(WriteFile(d, porticle::kStoreFileMagic), DataFile("store_file.bin"));

  ObjectDirectory back;
  back.setCustomerPrefix("02");
  ASSERT_TRUE(ReadFile(back, DataFile("store_file.bin"), true)) << ErrorLog::GetText();
  EXPECT_EQ(back.list(List::kivs).count(), 2);
  EXPECT_EQ(back.listedCount(List::kivs), 2);
  EXPECT_EQ(back.list(List::kivDesigns).at(0).barCode, std::string(254, 'D'));
  EXPECT_EQ(back.list(List::geneGroups).at(0).flags, 0);
  EXPECT_FALSE(back.exportGenes());
  EXPECT_TRUE(back.exportProduction());
  EXPECT_EQ(porticle::fileSiteCode(), "02");
  // The store code, the file's site code and the customer prefix are all 02 here. The customer
  // file read below comes from site 05 and gives false.
  EXPECT_TRUE(back.fileFromStoreSite());
  EXPECT_TRUE(back.customerIsStore());
  EXPECT_EQ(back.listedEntry(List::kivs, 1)->id, 5);
  // Two entries make 0 and 1 the valid indexes; 2 and -1 give null instead of an entry.
  EXPECT_EQ(back.listedEntry(List::kivs, 2), nullptr);
  EXPECT_EQ(back.listedEntry(List::kivDesigns, -1), nullptr);

  // A reader of a customer file reads nine counts only.
  ObjectDirectory customer;
  ASSERT_TRUE(ReadFile(customer, DataFile("customer_file.bin"), false)) << ErrorLog::GetText();
  EXPECT_EQ(customer.list(List::kivGroups).at(0).offset, 22);
  EXPECT_FALSE(customer.fileFromStoreSite());
  porticle::Module().storeSiteCode.clear();
}

TEST(Directory, ReadersRefuseTextsOf255AndMoreAndCutFiles) {
  const std::string good = DataFile("store_file.bin");
  // The design's length: after the header, ten counts and three entries.
  const std::size_t designLength = 22 + 40 + (13) + (15) * 2 + 4;
  // Guards the sum above: 22 + 40 + 13 + 30 + 4 = 109. An entry takes 13 bytes plus its text, and
  // its length follows its four-byte id.
  ASSERT_EQ(good.substr(designLength, 4), Bytes(std::int32_t{254}));
  std::vector<std::string> bad;
  for (std::int32_t length : {255, -1}) {
    std::string b = good;
    b.replace(designLength, 4, Bytes(length));
    bad.push_back(b);
  }
  // The cuts fall in the header (12 and 20), in the counts (30), in the first entry (70) and one
  // byte before the end.
  for (std::size_t cut : {std::size_t{12}, std::size_t{20}, std::size_t{30}, std::size_t{70}, good.size() - 1})
    bad.push_back(good.substr(0, cut));
  std::string pastEnd = good;
  // Bytes 18 to 21 hold the directory's offset, and 5000 lies beyond the end of this 372-byte
  // file.
  pastEnd.replace(18, 4, Bytes(std::int32_t{5000}));
  bad.push_back(pastEnd);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    // The error text gathers across calls, so it is emptied before each file to compare the whole
    // of it.
    ErrorLog::Clear();
    ObjectDirectory d;
    EXPECT_FALSE(ReadFile(d, bad[i], true)) << i;
    EXPECT_EQ(ErrorLog::GetText(), "\nError encountered reading exported file\n") << i;
  }
}

TEST(Directory, ATextTooLongToReadBackFailsTheExport) {
  ObjectDirectory d;
  // One byte over the limit fails while writing, so that no file is made which the reader would
  // then refuse.
  d.list(List::plates).append(SObHdr(7, std::string(255, 'P'), true));
  ErrorLog::Clear();
  bool ok = true;
  WriteFile(d, porticle::kCustomerFileMagic, &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(ErrorLog::GetText().find("longer than 254 bytes"), std::string::npos) << ErrorLog::GetText();
}

TEST(Directory, CataloguesTrimAddedTextsAndFindTheFirstEntry) {
  porticle::CObCatalog c(1);
  // add returns the index of the new entry. Trailing blanks and tabs are dropped, and a null text
  // becomes an empty one.
  EXPECT_EQ(c.add(4, "K0004  \t"), 0);
  EXPECT_EQ(c.add(4, nullptr), 1);
  EXPECT_EQ(c.at(0).barCode, "K0004");
  EXPECT_EQ(c.at(1).barCode, "");
  // Both entries have id 4, and the lower index wins.
  EXPECT_EQ(c.indexOf(4), 0);
  EXPECT_EQ(c.indexOf(5), -1);
  EXPECT_EQ(c.at(1).flags, porticle::kListed);
}

TEST(Directory, LongPathsAreCarriedWhole) {
  ObjectDirectory d;
  const std::string longPath = "/" + std::string(300, 'x');
  EXPECT_TRUE(d.setFileName(longPath));
  EXPECT_EQ(d.fileName(), longPath);
}

}  // namespace
