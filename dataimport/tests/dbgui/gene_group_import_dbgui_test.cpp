// Filling a gene group from a file of clone keys through the Import Gene
// Group dialog: append, replace, the report, and runs that change nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using gathrin::CImportGeneGroupDlg;
using gathrin_test::ReadBytes;
using gathrin_test::WriteFixture;
using platform::ui::Dialog;
namespace fs = std::filesystem;

// Runs a blocking modal call and drives its dialog from inside. The zero timer cannot fire until
// run enters its event loop; poll then re-arms itself every 10 ms until the active modal widget is
// a visible Dialog, hands that to act once and stops. Queued copies of poll still refer to this
// local one, so run has to show a dialog before it returns.
int RunModal(const std::function<int()>& run, const std::function<void(Dialog&)>& act) {
  std::function<void()> poll;
  poll = [&] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      act(*d);
      return;
    }
    QTimer::singleShot(10, poll);
  };
  QTimer::singleShot(0, poll);
  return run();
}

fs::path ImportFolder() {
  return platform::ArrabelRoot() / "data" / "Import";
}

fs::path ClientFolder() {
  return platform::TempDirectory() / "gene-group-client";
}

// Creates the key when it is absent. A null name stands for the key's default value, where Windows
// keeps a program's path under App Paths. A failed ASSERT leaves only this helper, so the caller
// goes on.
void SetValue(const std::string& keyPath, const char* name, const std::string& value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, keyPath, 0, platform::KEY_ALL_ACCESS, &key), 0);
  platform::RegSetStringValue(key, name, value);
  platform::RegCloseKey(key);
}

// The gene ids now in group 71, sorted so that the text does not depend on row order, as in
// "71001,71003". The newline that ends the query's output is cut off.
std::string Members() {
  std::string out;
  arrabel::testing::Psql(
      "SELECT string_agg(GeneID::text, ',' ORDER BY GeneID) FROM cust01.tblGeneGroupDtls WHERE GeneGroupID = 71", &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// All tests share group 71 and the genes 71001 to 71004, inserted once; only the group's
// membership is put back between tests.
class GeneGroupImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(ClientFolder());
    SetValue("SOFTWARE\\Brontel\\Arrabel\\Setup", "ClientPath", ClientFolder().string());
    // The viewer records what it was asked to show, written whole and then
    // named, since the test waits for the name.
    const std::string viewer =
        WriteFixture("viewer.sh", "#!/bin/sh\necho \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.shown\"\n");
    fs::permissions(viewer, fs::perms::owner_all);
    SetValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WordPad.Exe", nullptr, viewer);
    // Gene 71002 has the clone id C'2, its apostrophe doubled here for SQL, so an import that does
    // not quote its keys would fail on it.
    ASSERT_EQ(arrabel::testing::Psql(
                  "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (7101, 'GG-IMAGE'), (7102, 'GG-Riken');"
                  "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID) VALUES"
                  " (71001, 'One', 'C1', 7101), (71002, 'Two', 'C''2', 7101), (71003, 'Three', 'C3', 7102),"
                  " (71004, 'Four', 'C4', 7102);"
                  "INSERT INTO cust01.tblGeneGroup (NumericID, Name) VALUES (71, 'Kinases');"),
              0);
  }

  void SetUp() override { ResetGroup(); }

  // Leaves gene 71003 as the only member. A later "71003" from Members() therefore means that the
  // run changed nothing, and its absence that a replace removed it.
  static void ResetGroup() {
    ASSERT_EQ(arrabel::testing::Psql("DELETE FROM cust01.tblGeneGroupDtls WHERE GeneGroupID = 71;"
                                     "INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (71, 71003);"),
              0);
  }

  static gathrin::DBInfo Info() {
    gathrin::DBInfo info;
    info.connect = arrabel::testing::ConnectString();
    info.database = "Cust01";
    return info;
  }

  // Runs the dialog, pressing button; the dialog's end code and its text.
  static int Run(int button, std::string* text = nullptr) {
    CImportGeneGroupDlg dialog(Info(), "71", "Kinases");
    return RunModal([&] { return dialog.DoModal(); },
                    [&](Dialog& d) {
                      // Read before the click, while the dialog is still open.
                      if (text) *text = d.ItemText(CImportGeneGroupDlg::kText);
                      // The box starts checked, so a file imported through Run() loses its first
                      // line as a heading.
                      EXPECT_EQ(d.IsItemChecked(CImportGeneGroupDlg::kHeaders), 1);
                      EXPECT_EQ(d.Title(), "Import Gene Group");
                      if (button == CImportGeneGroupDlg::kAppend)
                        arrabel::testing::SaveScreenshot(d, "import_gene_group");
                      arrabel::testing::ClickOn(d, button);
                    });
  }
};

// The file mixes a heading, a blank line, spaces round the fields, a gene already in the group and
// an unknown clone. Neither heading nor blank line is counted, which leaves four lines, and
// "Already Exists" counts as a success: C1, C'2 and C3 make 3 out of 4.
TEST_F(GeneGroupImport, AppendAddsKnownClonesAndReportsEveryLine) {
  const std::string file = WriteFixture(
      "kinases.grp",
      "Clone ID\tClone Source\r\nC1\tGG-IMAGE\r\n\r\n C'2 \t GG-IMAGE \r\nC3\tGG-Riken\r\nNOPE\tGG-Riken\r\n");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open Gene Group Data File", file);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("3 out of 4 genes were successfully updated.\nWould you like to view the report?", platform::IDYES);
  std::string text;
  // The 3 is the dialog's end code for a finished run, not the number of genes: the replace test
  // gets the same 3 for two genes.
  EXPECT_EQ(Run(CImportGeneGroupDlg::kAppend, &text), 3);
  EXPECT_EQ(text,
            "File must contain two tab delimited columns:\nFormat: Clone ID <tab> Clone Source\n\nGene Group: Kinases");
  EXPECT_EQ(boxes.Shown().at(0).caption, "Import Gene Group");
  EXPECT_EQ(Members(), "71001,71002,71003");

  const auto shown = chooser.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(
      shown[0].request.filter,
      "Gene Group Import Data Files (*.grp)|*.grp|Text Files - Tab delimited (*.txt)|*.txt|All Files (*.*)|*.*||");
  EXPECT_EQ(fs::path(shown[0].request.initialFolder), ImportFolder());
  EXPECT_TRUE(fs::is_directory(ImportFolder()));

  // The report takes the data file's name and lists the fields trimmed, so " C'2 " appears as C'2.
  const fs::path report = ImportFolder() / "kinases.log";
  EXPECT_EQ(ReadBytes(report.string()),
            "Gene Group: Kinases\r\n\r\nClone ID\tClone Source\tImport Status\r\n"
            "C1\tGG-IMAGE\tInserted\r\nC'2\tGG-IMAGE\tInserted\r\nC3\tGG-Riken\tAlready Exists\r\n"
            "NOPE\tGG-Riken\tNot Found\r\n");
  // The viewer is a process of its own and may still be at work after the dialog has returned,
  // hence the wait.
  EXPECT_TRUE(
      arrabel::testing::PumpUntil([] { return fs::exists(gathrin_test::FixtureFolder() / "viewer.sh.shown"); }));
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "viewer.sh.shown").string()), report.string() + "\n");
}

TEST_F(GeneGroupImport, ReplaceLeavesOnlyTheFilesGenesWithoutAReportWhenDeclined) {
  const std::string file = WriteFixture("replace.grp", "C4\tGG-Riken\nC1\tGG-IMAGE\n");
  // Another test's import of the same file may have left its report.
  fs::remove(ImportFolder() / "replace.log");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open Gene Group Data File", file);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("2 out of 2 genes were successfully updated.", platform::IDNO);
  // Run() cannot clear the headings box, so the dialog is driven directly here. With the box
  // checked, C4's line would be taken for a heading and gene 71004 would be missing.
  CImportGeneGroupDlg dialog(Info(), "71", "Kinases");
  const int result = RunModal([&] { return dialog.DoModal(); },
                              [&](Dialog& d) {
                                EXPECT_TRUE(arrabel::testing::ClickToCheck(d, CImportGeneGroupDlg::kHeaders, false));
                                arrabel::testing::ClickOn(d, CImportGeneGroupDlg::kReplace);
                              });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(Members(), "71001,71004");
  EXPECT_FALSE(fs::exists(ImportFolder() / "replace.log"));
}

// Unlike an unknown clone, which is only reported, these faults end the run: a missing tab, a
// source in the wrong case, an empty clone id, an unknown source and a file with nothing but its
// heading. Where a good C1 line comes first, the unchanged group also shows that no part of the
// file was kept.
TEST_F(GeneGroupImport, AFaultyFileFailsTheWholeRunAndLeavesTheGroupAsItWas) {
  struct Case {
    const char* bytes;
    const char* message;
  };
  const Case cases[] = {
      {"Clone ID\tClone Source\nC1\tGG-IMAGE\nC4 GG-Riken\n", "File is not properly formatted!"},
      {"Clone ID\tClone Source\nC1\tgg-image\n", "File is not properly formatted!"},
      {"Clone ID\tClone Source\nC1\tGG-IMAGE\n\tGG-Riken\n", "File is not properly formatted!"},
      {"Clone ID\tClone Source\nC1\tNo Such Source\n", "File is not properly formatted!"},
      {"Clone ID\tClone Source\r\n\r\n", "File is Empty "},
  };
  for (const Case& c : cases) {
    const std::string file = WriteFixture("faulty.grp", c.bytes);
    arrabel::testing::ChooserScript chooser;
    chooser.Expect("Open Gene Group Data File", file);
    arrabel::testing::BoxScript boxes;
    boxes.Expect(c.message);
    // Replace is the harder choice here, since the old member 71003 must survive as well.
    EXPECT_EQ(Run(CImportGeneGroupDlg::kReplace), platform::IDCANCEL) << c.bytes;
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u) << c.bytes;
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(shown[0].caption, "Import Gene Group Error");
    EXPECT_EQ(Members(), "71003") << c.bytes;
  }
}

TEST_F(GeneGroupImport, CancelOnTheProgressWindowRollsTheReplaceBack) {
  std::string bytes;
  // One hundred lines, so that the progress window stays up long enough to be cancelled.
  for (int i = 0; i < 50; ++i) bytes += "C4\tGG-Riken\nC1\tGG-IMAGE\n";
  const std::string file = WriteFixture("cancel.grp", bytes);
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open Gene Group Data File", file);
  QTimer watcher;
  // With interval 0 the timer fires whenever the event loop is idle, so it gets its turn while the
  // import pumps events.
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&watcher] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<gathrin::CImportProgressDlg*>(w);
          p && p->isVisible() && p->IsItemShown(gathrin::CImportProgressDlg::kCancelButton)) {
        EXPECT_EQ(p->Title(), "Importing Gene Group");
        EXPECT_EQ(p->ItemText(gathrin::CImportProgressDlg::kMessageText), "Inserting Genes into Gene Group.");
        EXPECT_TRUE(arrabel::testing::ClickOn(*p, gathrin::CImportProgressDlg::kCancelButton));
        watcher.stop();
      }
  });
  watcher.start();
  EXPECT_EQ(Run(CImportGeneGroupDlg::kReplace), platform::IDCANCEL);
  // The watcher stops only after its click, so this proves that the progress window was seen and
  // cancelled.
  EXPECT_FALSE(watcher.isActive());
  EXPECT_EQ(Members(), "71003");
}

// Giving up the file choice ends the whole dialog instead of going back to it.
TEST_F(GeneGroupImport, CancellingTheFileChoiceCancelsTheDialog) {
  arrabel::testing::ChooserScript chooser;
  chooser.ExpectCancel("Open Gene Group Data File");
  EXPECT_EQ(Run(CImportGeneGroupDlg::kAppend), platform::IDCANCEL);
  EXPECT_EQ(Members(), "71003");
}

TEST_F(GeneGroupImport, AGroupIdThatIsNoNumberNeverReachesTheDatabase) {
  const std::string file = WriteFixture("any.grp", "C1\tGG-IMAGE\n");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open Gene Group Data File", file);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("is not a number");
  // Pasted into a DELETE, this id would match every group's rows. The importer is called without
  // the dialog, and its 0 means that the run failed.
  gathrin::CGeneGroupImport importer(Info(), "71 OR 1=1", "Kinases");
  EXPECT_EQ(importer.Run(CImportGeneGroupDlg::kReplace, 0), 0);
  EXPECT_EQ(Members(), "71003");
}

// Both kinds of slash end the folder part, and a full stop in a folder's name does not count:
// "/data.d/kinases" has none in its file name, which leaves just "log".
TEST(GeneGroupReport, IsNamedAfterTheDataFileUpToItsLastFullStop) {
  EXPECT_EQ(gathrin::GeneGroupReportName("C:\\Data\\set1.grp"), "set1.log");
  EXPECT_EQ(gathrin::GeneGroupReportName("/data/set.v2.grp"), "set.v2.log");
  EXPECT_EQ(gathrin::GeneGroupReportName("/data.d/kinases"), "log");
}

}  // namespace
