// The GenePix Array List file of a batch, written from the arrayer's pix
// file and the genes of the batch's plates.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

using gathrin::CGalExportFile;
using gathrin::CImportFileException;
using gathrin_test::ReadBytes;
using gathrin_test::WriteFixture;
namespace fs = std::filesystem;

// Exports a batch's array list and compares the file and its error log byte for byte. Each test
// writes a pix file that maps pixels to plate wells, then constructs the exporter, opens it and
// writes; the genes come from database rows inserted once for the suite. Good data gives sorted
// spots, bad data only the titles and a log entry, and a batch without blocks or an empty barcode
// an exception. In these expected first lines, 6 counts the name=value lines, three of which the
// tests append, and 5 the columns.
const char* const kHeader =
    "ATF\t1.0\r\n6\t5\r\nType=GenePix Array List v1.0\r\nSupplier=Quorvane\r\n"
    "ArrayerSoftwareName=Quorvane Arrayer Software\r\n";

class ArrayLayoutExport : public ::testing::Test {
 protected:
  // Some rows exist for one edge each: GeneA has trailing blanks, well 17 holds gene 0, the blank,
  // and well 4 names gene 999999, which is not inserted here.
  static void SetUpTestSuite() {
    // Two plates at indexes 1 and 2 of batch 91 (2 x 2 tips, 3 rows and 4
    // columns each); batch 92 has no tips. The plate import tests use the
    // same plate ids: their plates are replaced.
    ASSERT_EQ(arrabel::testing::Psql(
                  "DELETE FROM cust01.tblWell WHERE PlateID IN (9101, 9102);"
                  "DELETE FROM cust01.tblPlate WHERE NumericID IN (9101, 9102);"
                  "INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (91, 'Human 1K');"
                  "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (91, 'Rev A', 91);"
                  "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID, TipRows, TipCols, RowsPerArray,"
                  " ColsPerArray) VALUES (91, 'B0000091', 91, 2, 2, 3, 4), (92, 'B0000092', 91, 0, 2, 3, 4);"
                  "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (9101, 'P9101'), (9102, 'P9102');"
                  "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (91, 9101, 1), (91, 9102, 2),"
                  " (92, 9101, 1);"
                  "INSERT INTO cust01.tblGene (NumericID, Name, CloneID) VALUES (91001, 'GeneA  ', 'CL1'),"
                  " (91002, 'GeneB', 'CL2'), (91003, 'GeneC', 'CL3')"
                  " ON CONFLICT (NumericID) DO NOTHING;"
                  "INSERT INTO cust01.tblGene (NumericID, Name, CloneID) VALUES (0, 'Blank', '')"
                  " ON CONFLICT (NumericID) DO UPDATE SET Name = 'Blank';"
                  "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) VALUES (9101, 1, 91001), (9101, 17, 0),"
                  " (9101, 3, 91002), (9102, 5, 91003), (9101, 4, 999999);"),
              0);
  }

  void SetUp() override {
    // The log pair of an export lands in the current folder.
    fs::create_directories(Folder());
    // Remembered before the folder changes, so that TearDown can put it back; otherwise later
    // tests would run, and resolve relative paths, in this folder.
    previous_ = fs::current_path();
    fs::current_path(Folder());
    info_.connect = arrabel::testing::ConnectString();
    info_.dataSource = arrabel::testing::Dsn();
    info_.user = arrabel::testing::TheServer().user;
    info_.database = "Cust01";
    info_.dataFolder = Folder().string();
  }
  void TearDown() override { fs::current_path(previous_); }

  static fs::path Folder() { return gathrin_test::FixtureFolder() / "gal"; }

  // The parameters must bring their own line ends, since Rows=3 follows them directly. An empty
  // string leaves the Version line out.
  static void WritePix(const std::string& barcode, const std::string& parameters, const std::string& lines) {
    WriteFixture("gal/FAB/" + barcode + ".pix", "[Parameters]\r\n" + parameters + "Rows=3\r\n\r\n[Data]\r\n" +
                                                    "Pixel PlateIndex PlateID Well #\r\n" + lines);
  }

  gathrin::DBInfo info_;
  fs::path previous_;
};

TEST_F(ArrayLayoutExport, SpotsAreWrittenByBlockColumnAndRowWithTheirGenes) {
  // A block has 3 x 4 = 12 spots, numbered along its rows. Pixel 5 is block 1, row 2, column 1;
  // pixel 13 opens block 2; pixel 48 is block 4, row 3, column 4. The lines are out of order on
  // purpose, and one has doubled blanks and another an extra word.
  WritePix("B0000091", "Version=3.1.2\r\n",
           "1 1 P01 1\r\n"
           "48 2 P02 5 extra\r\n"
           "5 1 P01 17\r\n"
           "2 0 P00 0\r\n"
           "7 1 P01 4\r\n"
           "13  1  P01  3\r\n");
  const std::string out = (Folder() / "B0000091.gal").string();
  {
    // The inner scope destroys the exporter before the file's bytes are compared.
    CGalExportFile gal(&info_, "B0000091", out.c_str());
    // The path is reported with backslashes, although the fixture wrote the file with forward
    // slashes.
    EXPECT_EQ(gal.PixFilePath(), Folder().string() + "\\FAB\\B0000091.pix");
    gal.OpenFile();
    EXPECT_EQ(gal.WriteFile(), 1);
    EXPECT_EQ(gal.BlockCount(), 4);
  }
  // Pixel 2, with plate index 0, and pixel 7, whose gene is unknown, give no line. The blank's ID
  // is made from the pix line's plate and well, P01:17, and GeneA loses its trailing blanks.
  EXPECT_EQ(ReadBytes(out), std::string(kHeader) +
                                "ArrayerSoftwareVersion=3.1.2\r\nArrayName=Human 1K\r\nArrayRevision=Rev A\r\n"
                                "\"Block\"\t\"Column\"\t\"Row\"\t\"Name\"\t\"ID\"\r\n"
                                "1\t1\t1\tGeneA\tCL1\r\n"
                                "1\t1\t2\tBlank\tP01:17\r\n"
                                "2\t1\t1\tGeneB\tCL2\r\n"
                                "4\t4\t3\tGeneC\tCL3\r\n");
  EXPECT_EQ(ReadBytes((Folder() / "B0000091.err").string()), "");
}

TEST_F(ArrayLayoutExport, ADuplicatePixelIsADataErrorThatLeavesOnlyTheTitles) {
  WritePix("B0000091", "", "1 1 P01 1\r\n1 1 P01 3\r\n");
  const std::string out = (Folder() / "dup.gal").string();
  arrabel::testing::BoxScript boxes;
  // The log is named after the barcode, not after dup.gal. Answering no declines the offer to view
  // it.
  boxes.Expect("ERROR : Data Errors were found in Input File. \n Do you want to see the Error Log file B0000091.err",
               platform::IDNO);
  {
    CGalExportFile gal(&info_, "B0000091", out.c_str());
    gal.OpenFile();
    EXPECT_EQ(gal.WriteFile(), 0);
  }
  // WriteFile gives 0 here instead of raising, and by then the titles are written. Without a
  // Version parameter the version stays empty.
  EXPECT_EQ(ReadBytes(out), std::string(kHeader) +
                                "ArrayerSoftwareVersion=\r\nArrayName=Human 1K\r\nArrayRevision=Rev A\r\n"
                                "\"Block\"\t\"Column\"\t\"Row\"\t\"Name\"\t\"ID\"\r\n");
  EXPECT_EQ(ReadBytes((Folder() / "B0000091.err").string()),
            "Error Line 2: Duplicate Pixel in " + Folder().string() + "\\FAB\\B0000091.pix . Data is invalid \r\n");
}

TEST_F(ArrayLayoutExport, ABatchWithoutBlocksFailsAfterThePixFileWasRead) {
  WritePix("B0000092", "", "1 1 P01 1\r\n2 1 P01 3\r\n");
  const std::string out = (Folder() / "none.gal").string();
  const std::string expected =
      "ERROR: ImportFileException - [CGalExportFile::OutputColumnDataToGalFile] Invalid Number of Sub Arrays / "
      "Blocks \n at Line 3";
  try {
    CGalExportFile gal(&info_, "B0000092", out.c_str());
    gal.OpenFile();
    gal.WriteFile();
    FAIL() << "no failure raised";
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 13u);
    EXPECT_EQ(e.GetString(), expected);
  }
  // The log holds the same message as the exception, but with CR LF for each LF and a line end
  // added.
  EXPECT_EQ(ReadBytes((Folder() / "B0000092.err").string()),
            "ERROR: ImportFileException - [CGalExportFile::OutputColumnDataToGalFile] Invalid Number of Sub Arrays / "
            "Blocks \r\n at Line 3\r\n");
}

TEST_F(ArrayLayoutExport, AnEmptyBarcodeFailsBeforeAnythingIsRead) {
  try {
    // The constructor stands inside the try as well, so the test holds whichever of the three
    // calls raises.
    CGalExportFile gal(&info_, "", (Folder() / "bad.gal").string().c_str());
    gal.OpenFile();
    gal.WriteFile();
    ADD_FAILURE() << "no failure raised";
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 13u);
    EXPECT_EQ(e.GetString(), "[CGalExportFile::GetDesignInfo] Invalid Batch Barcode\n");
  }
  // A log named after an empty barcode would be just ".err"; the failure has to come before one is
  // created.
  EXPECT_FALSE(fs::exists(Folder() / ".err"));
}

}  // namespace
