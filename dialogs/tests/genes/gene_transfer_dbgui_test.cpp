// The sequence transfer dialog with the real sequence object, the Porticle
// library loaded by name and registered as the set-up registers it: the
// object's events reach the dialog's sink and are shown, an export is
// written, booked and named from the server's date and the transfer number
// without ever taking a name that exists, and an import needs "Edit
// Sequences" and brings the file's sequences back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/SequenceObject.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/kivstore/RealPorticle.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace au = platform::automation;
using arrabel::testing::BoxScript;
using genes_test::Sql;
using panelry::CSequenceTransferDlg;
using panelry_test::RunModal;
using platform::ui::Dialog;

class SequenceTransfer : public genes_test::GenesDb {
 protected:
  static void SetUpTestSuite() {
    GenesDb::SetUpTestSuite();
    panelry_test::RegisterPorticle();
  }
  void SetUp() override {
    GenesDb::SetUp();
    server_ = std::filesystem::temp_directory_path() / ("genes-seq-" + std::to_string(::getpid()));
    std::filesystem::remove_all(server_);
    std::filesystem::create_directories(server_ / "Arrabel" / "Sequence");
    // Two distributed sequences (Tag 1) with three strings, and one of the
    // site's own.
    Sql("DELETE FROM kivconfig.tblObjects WHERE lower(ObjectName) = 'arrabelserver';"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, Location) VALUES (9301, 'arrabelserver',"
        " 2, '" +
        server_.string() +
        "');"
        "INSERT INTO kivsequence.tblSequence (NumericID, Notes, PValue, Direction, Tag) VALUES (-1, 'first', 0.5, "
        "'FWD', 1), (-2, 'second', NULL, 'REV', 1), (3, 'own', NULL, NULL, 0);"
        "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText, Tag) VALUES (-1, 1, 'ACGT', 1),"
        " (-1, 2, 'TTGA', 1), (-2, 1, 'GGCC', 1), (3, 1, 'AAAA', 0)");
  }
  void TearDown() override { std::filesystem::remove_all(server_); }
  static std::string Rows() {
    return Sql("SELECT string_agg(NumericID || ':' || Notes, ',' ORDER BY NumericID) FROM kivsequence.tblSequence") +
           "|" +
           Sql("SELECT string_agg(SequenceID || '.' || StringIndex || ':' || StringText, ',' ORDER BY SequenceID, "
               "StringIndex) FROM kivsequence.tblSeqString");
  }
  static au::CLSID SequenceClass() { return au::MakeGuid(porticle::kSequenceClassId); }
  // One export on the day; the dialog's file name.
  std::string Export(const char* day, const char* box = "Sequence records export complete.") {
    CSequenceTransferDlg d(1, nullptr, [day] { return std::string(day); });
    BoxScript boxes;
    if (box) boxes.Expect(box);
    std::string name;
    RunModal(d, [&](Dialog&) {
      name = d.FileName();
      EXPECT_EQ(d.Title(), "Export Sequences");
      EXPECT_FALSE(d.IsItemShown(panelry::IDC_SEQXFER_BROWSE));
      if (name == "ARDEC9812.seq") arrabel::testing::SaveScreenshot(d, "sequence_transfer");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQXFER_TRANSFER));
      EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_SEQXFER_TRANSFER));
      EXPECT_TRUE(d.IsItemEnabled(platform::IDCANCEL));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    return name;
  }
  // The sequence file's record counts, read with the format's own reader.
  static std::string Listing(const std::filesystem::path& file) {
    std::string listing;
    EXPECT_EQ(arrabel::testing::RunProgram(
                  {"python3",
                   (arrabel::testing::SourceDir() / "importexport" / "tests" / "data" / "read_sequences.py").string(),
                   file.string()},
                  &listing),
              0)
        << listing;
    return listing;
  }
  std::filesystem::path server_;
};

TEST(SequenceFileNames, MonthYearAndNumber) {
  struct Case {
    const char* date;
    long number;
    const char* name;
  };
  const Case cases[] = {
      {"12/15/1998", 12, "ARDEC9812.seq"}, {"01/02/2027", 5, "ARJAN275.seq"}, {"13/01/2026", 1, ""}, {"", 1, ""}};
  for (const Case& c : cases) EXPECT_EQ(panelry::SequenceExportFileName(c.date, c.number), c.name) << c.date;
}

TEST_F(SequenceTransfer, AnExportIsWrittenBookedAndTheNextOneOfTheDayTakesAnotherName) {
  EXPECT_EQ(Export("12/15/1998"), "ARDEC9812.seq");
  // The object's last event as the dialog's sink showed it.
  EXPECT_EQ(CSequenceTransferDlg::LastAction(), "Fetching Records from tblSeqString ");
  const std::string listing = Listing(server_ / "Arrabel" / "Sequence" / "ARDEC9812.seq");
  EXPECT_NE(listing.find("TSEQ 2\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TSTR 3\n"), std::string::npos) << listing;
  EXPECT_EQ(Sql("SELECT NumericID || '|' || FileName || '|' || UserID || '|' || (Date IS NOT NULL) FROM"
                " kivproduction.tblSequenceTransfer"),
            "12|ARDEC9812.seq|7|true");
  // The counter moved on; a file left by another export of the day is not overwritten.
  std::ofstream(server_ / "Arrabel" / "Sequence" / "ARDEC9813.seq") << "kept\n";
  EXPECT_EQ(Export("12/15/1998"), "ARDEC9814.seq");
  std::ifstream kept(server_ / "Arrabel" / "Sequence" / "ARDEC9813.seq");
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "kept");
  EXPECT_NE(Listing(server_ / "Arrabel" / "Sequence" / "ARDEC9814.seq").find("TSEQ 2\n"), std::string::npos);
  EXPECT_EQ(Sql("SELECT string_agg(FileName::text, ',' ORDER BY NumericID) FROM kivproduction.tblSequenceTransfer"),
            "ARDEC9812.seq,ARDEC9814.seq");
}

// Without the library installed, or when the object cannot write the file
// (its folder is taken by a file).
TEST_F(SequenceTransfer, WithoutTheObjectOrWhenItRefusesNothingIsBooked) {
  panelry_test::RemovePorticle(SequenceClass());
  EXPECT_EQ(Export("12/15/1998", "Could not connect to the Sequence transfer component."), "ARDEC9812.seq");
  panelry_test::RestorePorticle(SequenceClass());
  std::filesystem::remove_all(server_ / "Arrabel" / "Sequence");
  std::ofstream(server_ / "Arrabel" / "Sequence") << "not a folder\n";
  EXPECT_EQ(Export("12/15/1998", "Error transferring sequences: \nFailed to create output file"), "ARDEC9812.seq");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblSequenceTransfer"), "0");
}

TEST_F(SequenceTransfer, AnImportNeedsEditSequencesThenReadsTheChosenFileWithItsStatusWindow) {
  // A file the object exported, brought to the media folder; here the
  // distributed sequences are gone.
  ASSERT_EQ(Export("12/15/1998"), "ARDEC9812.seq");
  const std::string exported = Rows();
  const std::filesystem::path media = server_ / "media";
  std::filesystem::create_directories(media);
  std::filesystem::copy_file(server_ / "Arrabel" / "Sequence" / "ARDEC9812.seq", media / "ARDEC9812.SEQ");
  Sql("DELETE FROM kivsequence.tblSequence WHERE NumericID < 0; DELETE FROM kivsequence.tblSeqString WHERE "
      "SequenceID < 0");
  const std::string without = Rows();
  ASSERT_NE(without, exported);
  struct Case {
    bool mayEdit;
    const char* box;
    int result;
  };
  for (const Case c : {Case{false, "You do not have the privilege to import sequences", 0},
                       Case{true, "Sequence records import complete.", 1}}) {
    SCOPED_TRACE(c.mayEdit);
    genes_test::SetRight(genes_test::kEditSequences, c.mayEdit);
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("", (media / "ARDEC9812.SEQ").string());
    BoxScript boxes;
    if (c.mayEdit) boxes.Expect("We recommend that you make a backup", platform::IDYES);
    boxes.Expect(c.box);
    CSequenceTransferDlg d(2);
    RunModal(d, [&](Dialog&) {
      EXPECT_EQ(d.Title(), "Import Sequences");
      arrabel::testing::ClickOn(d, panelry::IDC_SEQXFER_BROWSE);
      EXPECT_EQ(d.FileName(), "ARDEC9812.SEQ");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQXFER_TRANSFER));
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_SEQXFER_TRANSFER), c.result == 0);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    EXPECT_EQ(Rows(), c.mayEdit ? exported : without);
    // The chooser starts in the location: the server's sequence folder.
    ASSERT_EQ(choosers.Shown().size(), 1u);
    std::error_code error;
    EXPECT_TRUE(
        std::filesystem::equivalent(choosers.Shown()[0].request.initialFolder, server_ / "Arrabel" / "Sequence", error))
        << choosers.Shown()[0].request.initialFolder;
    EXPECT_EQ(CSequenceTransferDlg::LastAction(),
              c.mayEdit ? "Inserting data into tblSeqString" : "Fetching Records from tblSeqString ");
  }
}

}  // namespace
