// Plate set files on the test database: a clean file loads plates and
// qualities and gives the set its quality; each kind of bad line is logged
// with its exact text and nothing at all is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Paths.h"
#include "receiving/receiving/PlsImport.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using receiving::PlatePositions;
using receiving_test::Sql;

// Reads in binary mode so that the "\r\n" ends of the error log reach the comparison unchanged. A
// file that cannot be opened gives an empty string, so a missing log shows up as a text mismatch.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Holds the set, its context and its grid as the import receives them, matching the rows seeded
// for set 3 on design 9. The import may change record_ and positions_ as well as the database.
class PlsImport : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    // Plates 201, 202 and 203 fit positions 1, 2 and 3: a NULL class counts as standard, " L2 "
    // matches L2 despite its blanks, and MC1x matches C1 on a control plate. 204 has failed, 205
    // is a standard plate with a control-style reference, 206 is a control plate with a standard
    // lot, and 207 belongs to laboratory "06".
    Sql("DELETE FROM cust01.tblPlate; DELETE FROM kivproduction.tblPlateProdInfo;"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, ReferenceID, Class, NumWells) VALUES"
        " (201, 'B0000201', 'L1', NULL, 96), (202, 'B0000202', ' L2 ', 0, 96), (203, 'B0000203', 'MC1x', 1, 96),"
        " (204, 'B0000204', 'L1', 0, 96), (205, 'B0000205', 'MC1', 0, 96), (206, 'B0000206', 'L2', 1, 96),"
        " (207, 'B0000207', 'L1', 0, 96);"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality) VALUES ('05', 201, 0),"
        " ('05', 202, 2), ('05', 203, NULL), ('05', 204, 1), ('05', 205, 0), ('05', 206, 0), ('06', 207, 0);"
        "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, PlateSetType,"
        " Quality) VALUES ('05', 3, 'S3', 'Three', 9, 1, 1);"
        "INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, Class) VALUES (91, 'L1', 0), (92, 'L2', 0),"
        " (93, 'C1', 1);"
        "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) VALUES (9, 1, 91), (9, 2, 92),"
        " (9, 3, 93)");
    record_ = {};
    record_.id = 3;
    record_.barcode = "S3";
    record_.name = "Three";
    record_.designId = 9;
    record_.quality = 1;
    record_.type = 1;
    context_.customerId = "05";
    context_.customerDatabase = "Cust01";
    context_.setId = 3;
    context_.setType = 1;
    context_.designId = 9;
    context_.designPlateCount = 3;
    // One entry for each of the three design plates. index counts from 1 while the vector counts
    // from 0, so position 3, the control one, is positions_[2].
    positions_ = PlatePositions(3);
    const char* lots[] = {"L1", "L2", "C1"};
    for (int i = 0; i < 3; ++i) {
      positions_[i].index = i + 1;
      positions_[i].lotNo = lots[i];
      positions_[i].plateClass = i == 2 ? 1 : 0;
    }
  }
  fs::path File(const std::string& name, const std::string& text) {
    const fs::path folder = platform::TempDirectory() / "pls";
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".pls");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import opens it. An existing file of the same name is overwritten.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Packs what an import can write into one line: the plates of sets, the plate qualities, then
  // the quality of set 3. string_agg over no rows gives NULL, hence the "-", and a NULL quality
  // reads as -1.
  static std::string Written() {
    return Sql(
        "SELECT coalesce((SELECT string_agg(PlateIndex || ':' || PlateID, ',' ORDER BY PlateIndex) FROM "
        "kivproduction.tblPlateSetPlates), '-') || ' ' || (SELECT string_agg(NumericID || ':' || "
        "coalesce(Quality, -1), ',' ORDER BY NumericID) FROM kivproduction.tblPlateProdInfo) || ' ' || (SELECT "
        "Quality FROM kivproduction.tblPlateSet WHERE NumericID = 3)");
  }
  receiving::PlateSetRecord record_;
  receiving::FillContext context_;
  PlatePositions positions_;
};

// The seeded state as Written() prints it; a change to the qualities seeded in SetUp must be
// carried over here.
constexpr const char* kUntouched = "- 201:0,202:2,203:-1,204:1,205:0,206:0,207:0 1";

TEST_F(PlsImport, ACleanFileLoadsPlatesAndQualitiesAndTheSetsQuality) {
  // Index " 1 " carries blanks and still means position 1. The empty quality on the second data
  // row is stored as 0, pending review, and replaces the 2 that plate 202 had.
  const fs::path path =
      File("clean", "Index\tBarcode\tQuality\n 1 \tB0000201\tPassed\n2\tB0000202\t\n3\tB0000203\tPassed\n");
  ChooserScript choosers;
  choosers.Expect("Import Plate Set File", path.string());
  receiving::PlsImportOutcome outcome;
  ASSERT_TRUE(receiving::ImportPlateSetFile(context_, record_, true, positions_, outcome));
  EXPECT_TRUE(outcome.recordModified);
  EXPECT_EQ(positions_[0].barcode, "B0000201");
  EXPECT_EQ(positions_[1].quality, "Pending Review");
  EXPECT_EQ(positions_[2].plateId, 203);
  // A control plate may carry "M" before the lot number; position 2 is still
  // pending, so the set is incomplete.
  EXPECT_EQ(Written(), "1:201,2:202,3:203 201:2,202:0,203:2,204:1,205:0,206:0,207:0 2");
  EXPECT_EQ(record_.quality, 2);
}

// Passing false as the third argument keeps the plates out of tblPlateSetPlates and leaves the
// set's quality at 1. Plate 201 still goes from 0 to 1, Failed, in tblPlateProdInfo.
TEST_F(PlsImport, QualitiesAloneFillTheGridButNotTheSetsPlates) {
  const fs::path path = File("qualities", "Index\tBarcode\tQuality\n1\tB0000201\tFailed\n");
  ChooserScript choosers;
  choosers.Expect("Import Plate Set File", path.string());
  receiving::PlsImportOutcome outcome;
  ASSERT_TRUE(receiving::ImportPlateSetFile(context_, record_, false, positions_, outcome));
  EXPECT_EQ(positions_[0].barcode, "B0000201");
  EXPECT_EQ(Written(), "- 201:1,202:2,203:-1,204:1,205:0,206:0,207:0 1");
}

TEST_F(PlsImport, EveryBadLineIsLoggedAndNothingIsWritten) {
  const struct Case {
    const char* name;
    const char* lines;
    const char* log;
  } cases[] = {
      {"duplicate index", "1\tB0000201\n2\tB0000202\n1\tB0000201\n",
       "ERROR: Duplicate Data found for PlateIndex 1 at Line 4 \r\n"},
      {"plate not found", "1\tB0000299\n",
       "ERROR: Plate B0000299 with PlateIndex 1 does not exist or may exist with a Failed Quality \r\n"},
      {"failed plate", "1\tB0000204\tPassed\n",
       "ERROR: Plate B0000204 with PlateIndex 1 does not exist or may exist with a Failed Quality \r\n"},
      {"another laboratory's plate", "1\tB0000207\n",
       "ERROR: Plate B0000207 with PlateIndex 1 does not exist or may exist with a Failed Quality \r\n"},
      {"control plate at a standard position", "2\tB0000206\n",
       "ERROR: Plate B0000206 with PlateIndex 2 does not match the Design's Plate Class (Control?)\r\n"},
      {"standard plate with an \"M\" reference", "1\tB0000205\n",
       "ERROR: Plate B0000205 with PlateIndex 1 ReferenceID MC1 does not match the Design Plate's LotNo L1\r\n"},
      {"a bad quality name", "1\tB0000201\tPassd\n",
       "ERROR: Plate B0000201 with PlateIndex 1 has the Quality Passd, which is not a Production Plate Quality\r\n"},
      {"blank barcode and index", "1\t\n\tB0000202\n",
       "ERROR: Barcode Data on Line 2 in the input file is invalid/blank\r\n"
       "ERROR: Index Data on Line 3 in the input file is invalid/blank\r\n"},
      {"a position the design lacks", "4\tB0000201\n",
       "ERROR: Index Data on Line 2 in the input file is invalid/blank\r\n"},
      {"one bad line among good ones", "1\tB0000201\tPassed\n3\tB0000202\n",
       "ERROR: Plate B0000202 with PlateIndex 3 does not match the Design's Plate Class (Control?)\r\n"},
  };
  // The cases share one SetUp, so a case that wrote something would also upset those after it. The
  // counter gives them separate files, bad1.pls to bad10.pls.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = File("bad" + std::to_string(++n), std::string("Index\tBarcode\tQuality\n") + c.lines);
    ChooserScript choosers;
    choosers.Expect("Import Plate Set File", path.string());
    BoxScript boxes;
    boxes.Expect("ERROR : Data Errors were found in Input File. \nDo you want to see the Error Log file ",
                 platform::IDNO);
    receiving::PlsImportOutcome outcome;
    const PlatePositions before = positions_;
    EXPECT_FALSE(receiving::ImportPlateSetFile(context_, record_, true, positions_, outcome));
    EXPECT_EQ(ReadText(outcome.errorFile), c.log);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find(outcome.errorFile + "\n Plate Set will revert to previous state."),
              std::string::npos);
    // In the last case the row for plate 201 is good and would turn its quality from 0 to 2; that
    // it stays 0 shows that one bad line holds back the good ones.
    EXPECT_EQ(Written(), kUntouched);
    EXPECT_EQ(positions_[0].barcode, before[0].barcode);
    EXPECT_EQ(record_.quality, 1);
  }
}

// A line the reader cannot take (more fields than the header names) ends
// the import: nothing is written, and the error is shown and written to the
// error file beside the imported one.
TEST_F(PlsImport, AReaderErrorIsShownAndLoggedAndNothingIsWritten) {
  const fs::path path = File("toomany", "Index\tBarcode\tQuality\n1\tB0000201\tPassed\n2\tB0000202\tPassed\textra\n");
  fs::path errorFile = path;
  errorFile.replace_extension(".err");
  // Clears a log left by an earlier run, which could otherwise satisfy the comparison below even
  // if nothing was written now. Removing a file that is not there is no error.
  fs::remove(errorFile);
  ChooserScript choosers;
  choosers.Expect("Import Plate Set File", path.string());
  BoxScript boxes;
  boxes.Expect("ERROR: ImportFileException - ");
  receiving::PlsImportOutcome outcome;
  const PlatePositions before = positions_;
  EXPECT_FALSE(receiving::ImportPlateSetFile(context_, record_, true, positions_, outcome));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const std::string shown = boxes.Shown()[0].text;
  EXPECT_NE(shown.find("more data fields than header fields"), std::string::npos) << shown;
  const std::string tail = " for PlateSet S3 at Line 3";
  // Without this check a shorter message would make the unsigned subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
  // The error file holds the same text, its line ends as the log writes them.
  std::string logged;
  for (char ch : shown) logged += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(ReadText(errorFile), logged + "\r\n");
  EXPECT_EQ(Written(), kUntouched);
  EXPECT_EQ(positions_[0].barcode, before[0].barcode);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetPlates"), "0");
}

TEST_F(PlsImport, ACancelledChooserImportsNothing) {
  ChooserScript choosers;
  choosers.ExpectCancel("Import Plate Set File");
  receiving::PlsImportOutcome outcome;
  EXPECT_FALSE(receiving::ImportPlateSetFile(context_, record_, true, positions_, outcome));
  EXPECT_EQ(Written(), kUntouched);
}

}  // namespace
