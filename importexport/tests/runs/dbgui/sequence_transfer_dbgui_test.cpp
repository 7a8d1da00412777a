// The sequence transfer dialogs of the dialog library against the real
// sequence object, both ways: an export written into the server's sequence
// folder and booked, then imports of that file, of a cut copy and of a
// cancelled run, each shown to the user, the failures leaving the database
// as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "importexport/Porticle.h"
#include "importexport/porticle/State.h"
#include "importexport/tests/PorticleTesting.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace au = platform::automation;
using arrabel::testing::BoxScript;
using genes_test::Sql;
using panelry::CSequenceTransferDlg;
using panelry_test::RunModal;
using platform::ui::Dialog;

class SequenceDialogs : public genes_test::GenesDb {
 protected:
  void SetUp() override {
    GenesDb::SetUp();
    ASSERT_EQ(PorticleRegisterServer(), au::S_OK);
    porticle::CancelEvent()->Reset();
    server_ = std::filesystem::path(porticle_testing::TempPath("sequence-server"));
    std::filesystem::remove_all(server_);
    std::filesystem::create_directories(server_ / "Arrabel" / "Sequence");
    std::filesystem::create_directories(server_ / "media");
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
  void TearDown() override {
    porticle::CancelEvent()->Reset();
    std::filesystem::remove_all(server_);
  }
  static std::string Rows() {
    return Sql("SELECT string_agg(NumericID || ':' || Notes, ',' ORDER BY NumericID) FROM kivsequence.tblSequence") +
           "|" +
           Sql("SELECT string_agg(SequenceID || '.' || StringIndex || ':' || StringText, ',' ORDER BY SequenceID, "
               "StringIndex) FROM kivsequence.tblSeqString");
  }
  // An import of the media folder's file through the dialog; box is the
  // text of the last message.
  void Import(const std::string& box) {
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("", (server_ / "media" / "ARDEC9812.seq").string());
    BoxScript boxes;
    boxes.Expect("We recommend that you make a backup", platform::IDYES);
    boxes.Expect(box);
    CSequenceTransferDlg d(2);
    RunModal(d, [&](Dialog&) {
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQXFER_BROWSE));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQXFER_TRANSFER));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
  }
  std::filesystem::path server_;
};

TEST_F(SequenceDialogs, AnExportIsWrittenAndBookedAndItsFileImportsBack) {
  const std::string before = Rows();
  {
    CSequenceTransferDlg d(1, nullptr, [] { return std::string("12/15/1998"); });
    BoxScript boxes;
    boxes.Expect("Sequence records export complete.");
    RunModal(d, [&](Dialog&) {
      EXPECT_EQ(d.FileName(), "ARDEC9812.seq");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQXFER_TRANSFER));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
  }
  EXPECT_EQ(CSequenceTransferDlg::LastAction(), "Fetching Records from tblSeqString ");
  const std::filesystem::path file = server_ / "Arrabel" / "Sequence" / "ARDEC9812.seq";
  std::string listing;
  ASSERT_EQ(arrabel::testing::RunProgram({"python3", porticle_testing::DataPath("read_sequences.py"), file.string()},
                                         &listing),
            0)
      << listing;
  EXPECT_NE(listing.find("TSEQ 2\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TSTR 3\n"), std::string::npos) << listing;
  EXPECT_EQ(Sql("SELECT FileName FROM kivproduction.tblSequenceTransfer"), "ARDEC9812.seq");

  // The file travels to another site's media; there the distributed rows
  // differ and the site has a sequence of its own.
  std::filesystem::copy_file(file, server_ / "media" / "ARDEC9812.seq");
  Sql("DELETE FROM kivsequence.tblSequence WHERE NumericID < 0; DELETE FROM kivsequence.tblSeqString WHERE "
      "SequenceID < 0; INSERT INTO kivsequence.tblSequence (NumericID, Notes) VALUES (-9, 'stale'), (4, 'mine')");
  Import("Sequence records import complete.");
  EXPECT_EQ(CSequenceTransferDlg::LastAction(), "Inserting data into tblSeqString");
  std::string expected = before;
  expected.replace(expected.find("3:own"), 5, "3:own,4:mine");
  EXPECT_EQ(Rows(), expected);
}

// A failed import says why and leaves the distributed rows; so does one
// cancelled through the transfer's cancel event before its first row.
TEST_F(SequenceDialogs, AFailedOrCancelledImportIsShownAndChangesNothing) {
  const std::string good = porticle_testing::DataFile("empty_sequences.seq");
  struct Case {
    const char* name;
    std::string bytes;
    bool cancel;
    const char* box;
  };
  const std::string seqOnly = good.substr(0, 12);  // the magic, "TSEQ" and no rows: cut before "TSTR"
  for (const Case& c : {Case{"cut", seqOnly, false, "Error transferring sequences: \nInvalid file format."},
                        Case{"cancelled", good.substr(0, 8) + std::string("\1\0\0\0", 4) + "DBR " + good.substr(8),
                             true, "\nError: DbRow read failed \n\nSequenceTable read failed"}}) {
    SCOPED_TRACE(c.name);
    porticle_testing::WriteAll((server_ / "media" / "ARDEC9812.seq").string(), c.bytes);
    const std::string before = Rows();
    if (c.cancel) porticle::CancelEvent()->Set();
    Import(c.box);
    porticle::CancelEvent()->Reset();
    EXPECT_EQ(Rows(), before);
  }
}

}  // namespace
