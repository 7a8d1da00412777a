// The experiment sheet of a terminal node with slides: the experiment row
// and its codes, then the hybridization pages with their locks, limits and
// change stamps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProjectFixture.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/slides/Slides.h"
#include "hierarchy/hierarchy/Experiment.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/DialogParts.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace hierarchy::test {
namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;

// Each test starts with tree 1 holding two terminal nodes: 501 lists slides 31 to 35, and 502
// lists nothing. A TreeDlg is open with 501 as its current item. The tests open the sheet on that
// item, act through its controls and then read the tables with Sql, so a check covers both what
// the page shows and what was written.
class ExperimentTest : public ProjectTest {
 protected:
  // The base SetUp has to run first: it empties the shared tables and inserts slides 31 and 32 and
  // probes 21 and 22, which the statements below update or refer to.
  void SetUp() override {
    ProjectTest::SetUp();
    AddTree(1, "A", "Projects");
    AddNode(501, 1, "A01", "one");
    AddNode(502, 1, "A02", "two");
    // The slides differ in what locks them: 31, 32 and 35 have Class 0 and Tag 0, 33 has Class 2,
    // and 34 has Tag 1. Slide 35 has no probes. The two stats tables are emptied here because the
    // base SetUp leaves them alone, and every slide and probe then gets a stats row, whose
    // UpdatedTime and UpdatedBy the stamp test changes later.
    Sql("DELETE FROM cust01.tblKivStats; DELETE FROM cust01.tblProbeStats;"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, Probe1ID, Probe2ID, Class, Tag, Active) VALUES"
        " (33, 'KIV033', 'third', 21, 22, 2, 0, 1), (34, 'KIV034', 'fourth', 21, NULL, 0, 1, 1),"
        " (35, 'KIV035', 'fifth', NULL, NULL, 0, 0, 1);"
        "UPDATE cust01.tblKIV SET Name = 'first', Class = 0, Tag = 0 WHERE NumericID = 31;"
        "UPDATE cust01.tblKIV SET Name = 'second', Class = 0, Tag = 0, Probe1ID = 22 WHERE NumericID = 32;"
        "INSERT INTO cust01.tblKivStats (NumericID, UpdatedBy, UpdatedTime, Tag) SELECT NumericID, 1,"
        " localtimestamp(3), 0 FROM cust01.tblKIV;"
        "INSERT INTO cust01.tblProbeStats (NumericID, UpdatedBy, UpdatedTime, Tag) VALUES"
        " (21, 1, localtimestamp(3), 0), (22, 1, localtimestamp(3), 0);"
        "DELETE FROM cust01.tblDataQCCodes; DELETE FROM cust01.tblScientificReviewCodes;"
        "INSERT INTO cust01.tblDataQCCodes VALUES (1, 'Pending'), (2, 'Passed'), (3, 'Failed');"
        "INSERT INTO cust01.tblScientificReviewCodes VALUES (1, 'Not reviewed'), (2, 'Reviewed');"
        "DELETE FROM cust01.tblBiologicsStatusCodes;");
    // The order of this list is the order the sheet is expected to number the slides in: 31 is
    // number 1, 34 is number 4 and 35 is number 5.
    AddMembers(501, kSlideMember, {31, 32, 33, 34, 35});
    // The privilege is in the table before the window is built. A test that changes it afterwards
    // has to call LoadTree, as the read member case does.
    SetPrivilege(1, kUser, kAdmin);
    window = new TreeDlg(nullptr, 0, 0);
    window->show();
    PumpUntil([&] { return window->isVisible(); });
    window->ChooseHierarchyRow(window->HierarchyRow(1));
    window->TreeControl()->setCurrentItem(window->ItemOf(501));
  }

  // KillOpenDlgs stands outside the condition, so dialogs left open are closed even when the
  // window is already gone.
  void TearDown() override {
    if (window) {
      window->SetModified(0);
      window->DestroyWindow();
      // A deletion posted with deleteLater does not run by itself here, as no event loop is
      // active. Sending it now lets the QPointer turn null if the window has been deleted, and the
      // delete below then does nothing instead of freeing it twice.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      delete window.data();
    }
    hostrel::KillOpenDlgs();
  }

  // Opens the sheet with show, not modally, so the test goes on and drives it. The caller owns the
  // sheet. The node's item is looked up at each call, so this also works after LoadTree.
  std::unique_ptr<CExpressionDatabaseTab> Sheet() {
    auto sheet = std::make_unique<CExpressionDatabaseTab>(window.data(), window->ItemOf(501));
    sheet->show();
    return sheet;
  }

  // A QPointer becomes null when Qt deletes the window, which is what TearDown relies on.
  QPointer<TreeDlg> window;
};

// Three openings of the same row's life: inserted on the first opening, left alone by an OK
// without changes, then saved field by field through Apply.
TEST_F(ExperimentTest, TheFirstOpeningInsertsTheRowAndSavesWhatChanged) {
  auto sheet = Sheet();
  // The coalesce turns NULL into -1, so "501|-1" means that opening alone inserted the row and set
  // no QC code.
  EXPECT_EQ(Sql("SELECT NodeId, coalesce(DataQCId, -1) FROM cust01.tblExperiment"), "501|-1");
  CExperimentPage& page = sheet->ExperimentPage();
  // AddNode derives the label "A.1" from "A01" and the barcode "N501" from the id, so both texts
  // follow from SetUp.
  EXPECT_EQ(page.ItemText(IDC_EXP_ID), "A.1");
  EXPECT_EQ(page.ItemText(IDC_EXP_NAME), "one");
  EXPECT_EQ(page.ItemText(IDC_EXP_BARCODE), "N501");
  // The combo shows its first entry although the column is NULL. The check after OK proves that
  // this shown default is not written.
  EXPECT_EQ(page.GetCurSel(IDC_EXP_QC), 0);
  EXPECT_EQ(page.GetString(IDC_EXP_QC, 2), "Failed");
  // No document for the barcode.
  EXPECT_FALSE(page.IsItemEnabled(IDC_EXP_DOCUMENT));
  arrabel::testing::SaveScreenshot(*sheet, "hierarchy_experiment");
  // OK without changes writes nothing.
  sheet->Ok();
  EXPECT_EQ(Sql("SELECT coalesce(DataQCId, -1), coalesce(Description, 'null') FROM cust01.tblExperiment"), "-1|null");

  auto again = Sheet();
  CExperimentPage& p = again->ExperimentPage();
  arrabel::testing::PickIndex(p, IDC_EXP_QC, 2);
  // The flags are set by hand together with the pick, so that Apply has a changed code to save.
  // Index 2 is the third code, 'Failed', hence the 3 expected in DataQCId.
  p.qcCodeModified = p.modified = true;
  // One character more than the limit of 255.
  arrabel::testing::TypeOver(p, IDC_EXP_DESCRIPTION, std::string(256, 'd'));
  {
    // The expected box is announced before Apply, because it comes up while Apply is still
    // running.
    BoxScript boxes;
    boxes.Expect("exceeds the allowable limit of 255 characters");
    again->Apply();
  }
  // The fields are saved one by one: the refused description stays NULL while the code picked in
  // the same Apply is stored.
  EXPECT_EQ(Sql("SELECT DataQCId, coalesce(Description, 'null') FROM cust01.tblExperiment"), "3|null");
  // The refused text still counts as changed, so a later Apply tries it again.
  EXPECT_TRUE(p.descriptionModified);
  // The apostrophes would end an SQL string early if the text were not escaped on its way into the
  // statement.
  arrabel::testing::TypeOver(p, IDC_EXP_DESCRIPTION, "O'Brien's run");
  // An emptied field is stored as NULL, not as an empty string, which the coalesce in the query
  // below makes visible.
  arrabel::testing::TypeOver(p, IDC_EXP_QC_COMMENTS, "");
  again->Apply();
  EXPECT_EQ(Sql("SELECT Description, coalesce(DataQCDescription, 'null') FROM cust01.tblExperiment"),
            "O'Brien's run|null");
  // The name goes to the window's rename.
  arrabel::testing::TypeOver(p, IDC_EXP_NAME, "renamed");
  again->Apply();
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblObjectTreeNode WHERE NumericId = 501"), "renamed");
}

// The node's document opens in the reader registered under App Paths: a
// program that writes each of its arguments on a line of its own.
TEST_F(ExperimentTest, TheDocumentOpensInTheRegisteredReader) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe";
  const std::filesystem::path dir = platform::UniqueTempFile("experiment-reader", "");
  // Whatever stands at the path is removed first, since a directory cannot be created where a file
  // exists.
  std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "reader.sh", out = dir / "args.txt";
  // The script writes to a ".part" file and renames it when done. The wait below looks only for
  // the final name, so it cannot read a half-written list.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << out.string() << ".part\nmv "
                        << out.string() << ".part " << out.string() << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  platform::HKEY reader;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &reader),
            platform::ERROR_SUCCESS);
  // A null value name means the key's default value, which under App Paths holds the program's
  // full path.
  platform::RegSetStringValue(reader, nullptr, script.string());
  platform::RegCloseKey(reader);

  // The node's barcode names it in the customer's data folder.
  std::string data;
  ledgerin::GetCustDataPath(data);
  const std::filesystem::path document = platform::ResolvePath(data + "\\Experiment\\N501.pdf");
  std::filesystem::create_directories(document.parent_path());
  // The document must exist before the sheet opens. The first test opens the same node without it
  // and finds the button disabled.
  std::ofstream(document) << "%PDF-1.4\n";
  auto sheet = Sheet();
  CExperimentPage& page = sheet->ExperimentPage();
  ASSERT_TRUE(page.IsItemEnabled(IDC_EXP_DOCUMENT));
  {
    BoxScript boxes;
    arrabel::testing::ClickOn(page, IDC_EXP_DOCUMENT);
    // A reader that could not be found or started would be reported in a box; none may appear.
    EXPECT_TRUE(boxes.Shown().empty());
  }
  // The reader runs as a process of its own, so its output is awaited for up to five seconds
  // instead of being read right after the click.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(out); }, std::chrono::seconds(5)));
  std::ifstream in(out);
  std::stringstream lines;
  lines << in.rdbuf();
  // Exactly one line means exactly one argument: the whole path, not split up and with no switches
  // beside it.
  EXPECT_EQ(lines.str(), document.string() + "\n");
  sheet->Cancel();
  // The document would otherwise enable the button in the test that expects no document for N501.
  std::filesystem::remove(document);
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, key);
  std::filesystem::remove_all(dir);
}

TEST_F(ExperimentTest, WithoutWriteAccessOrAsAReadMemberEverythingIsReadOnly) {
  // Each pass takes away one right and keeps the other. The first drops Write Access while the
  // user remains administrator of the tree; the second grants Write Access but lowers the tree
  // privilege to read. Either one alone must lock the pages.
  for (bool readMember : {false, true}) {
    SCOPED_TRACE(readMember ? "Read member" : "no Write Access");
    GrantRights(readMember, true);
    if (readMember) {
      SetPrivilege(1, kUser, kRead);
      // The tree is loaded again to take up the lowered privilege, and the node is then selected
      // anew.
      window->LoadTree();
      window->TreeControl()->setCurrentItem(window->ItemOf(501));
    }
    auto sheet = Sheet();
    CExperimentPage& page = sheet->ExperimentPage();
    EXPECT_FALSE(page.IsItemEnabled(IDC_EXP_QC));
    EXPECT_FALSE(page.IsItemEnabled(IDC_EXP_REVIEW));
    for (int id : {IDC_EXP_NAME, IDC_EXP_REVIEW_COMMENTS, IDC_EXP_QC_COMMENTS})
      EXPECT_TRUE(page.ItemAs<QLineEdit>(id)->isReadOnly()) << id;
    // Page 0 is the experiment, page 1 the overview and page 2 the hybridization.
    sheet->SetActivePage(2);
    EXPECT_TRUE(sheet->HybridizationPage().ItemAs<QLineEdit>(IDC_HYB_NAME)->isReadOnly());
    sheet->Cancel();
  }
}

// Follows one slide from the overview's grid to its page, then steps through the others to see
// which are locked.
TEST_F(ExperimentTest, HybridizationsByNumberWithTheirLocks) {
  auto sheet = Sheet();
  sheet->SetActivePage(1);
  hostrel::CSSDBGrid* grid = sheet->OverviewPage().Grid();
  // The unbound grid reads the rows of the page's cache, filled by its
  // asynchronous query; the row count comes with the query's end.
  EXPECT_EQ(grid->GetDataMode(), hostrel::CSSDataWidget::UnboundMode);
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return grid->GetRows() == 5; })) << grid->GetRows();
  EXPECT_EQ(sheet->OverviewPage().Results().NumRows(), 5);
  // Rows and columns count from 0, so row 3 is the fourth slide, 34, and column 1 is its barcode.
  EXPECT_EQ(sheet->OverviewPage().Results().Get(3, 1), "KIV034");
  EXPECT_EQ(grid->CellText(3, 1), "KIV034");
  // Row 0 is slide 31, whose Probe1ID is 21, so column 3 shows that probe's barcode.
  EXPECT_EQ(grid->CellText(0, 3), "PRB021");
  // A double click on the fourth row shows number 4.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 3, 1));
  CHybPage& page = sheet->HybridizationPage();
  EXPECT_EQ(sheet->Tabs()->currentIndex(), 2);
  EXPECT_EQ(page.ItemText(IDC_HYB_NUMBER), "4");
  EXPECT_EQ(page.ItemText(IDC_HYB_TOTAL), "5");
  EXPECT_EQ(page.ItemText(IDC_HYB_BARCODE), "KIV034");
  // This text is expected although SetUp leaves the table of biologics status codes empty.
  EXPECT_EQ(page.ItemText(IDC_HYB_BIOLOGICS), "For Review");
  // Tag 1 at site "01": read-only.
  EXPECT_TRUE(page.ItemAs<QLineEdit>(IDC_HYB_NAME)->isReadOnly());
  arrabel::testing::SaveScreenshot(*sheet, "hierarchy_hybridization");
  // Class 2: read-only; the up-down goes from the last to the first.
  auto* spin = page.ItemAs<platform::ui::UpDownControl>(IDC_HYB_SPIN);
  spin->Step(-1);
  EXPECT_EQ(page.ItemText(IDC_HYB_BARCODE), "KIV033");
  EXPECT_TRUE(page.ItemAs<QLineEdit>(IDC_HYB_NAME)->isReadOnly());
  // Two steps lead from number 3 past the locked 34 to number 5, the last one.
  spin->Step(1);
  spin->Step(1);
  EXPECT_EQ(page.ItemText(IDC_HYB_NUMBER), "5");
  // One more step from 5 of 5 wraps round to 1.
  spin->Step(1);
  EXPECT_EQ(page.ItemText(IDC_HYB_NUMBER), "1");
  EXPECT_EQ(page.ItemText(IDC_HYB_BARCODE), "KIV031");
  // Slide 31 has Class 0 and Tag 0, so neither lock applies. This also shows that the read-only
  // state is worked out again for each slide and not carried over from the one before.
  EXPECT_FALSE(page.ItemAs<QLineEdit>(IDC_HYB_NAME)->isReadOnly());
  sheet->Cancel();

  // At site "05" a Tag of 1 may be edited.
  ConfigureSession("05");
  auto at05 = Sheet();
  // The number is set before the page is activated, so that the page comes up on slide 34, the one
  // with Tag 1.
  at05->HybridizationPage().number = "4";
  at05->SetActivePage(2);
  EXPECT_FALSE(at05->HybridizationPage().ItemAs<QLineEdit>(IDC_HYB_NAME)->isReadOnly());
  at05->Cancel();
  // Returns to the default site before TearDown closes the window.
  ConfigureSession();
}

// When the slides of the experiment cannot be counted, the failure says
// "Query error: " with the driver's text under the product's caption, and
// the sheet opens with no hybridizations.
TEST_F(ExperimentTest, AFailedHybridizationCountIsAQueryErrorAndTheSheetOpensWithNone) {
  const std::string account = arrabel::testing::TheServer().user;
  // Gives the table-wide right back in its destructor, so a failed ASSERT that leaves the test
  // early cannot spoil the tests that follow. The REVOKE comes first because in PostgreSQL it also
  // removes the grants on single columns made below.
  struct Regrant {
    std::string account;
    ~Regrant() {
      Sql("REVOKE SELECT ON cust01.tblKIV FROM \"" + account + "\"; GRANT SELECT ON cust01.tblKIV TO \"" + account +
          "\"");
    }
  } regrant{account};
  // Only the slide count reads the slides' biologics state.
  Sql("DO $$ DECLARE readable text; BEGIN"
      " SELECT string_agg(quote_ident(attname), ', ') INTO readable FROM pg_attribute WHERE attrelid ="
      " 'cust01.tblkiv'::regclass AND attnum > 0 AND NOT attisdropped AND attname <> 'biologicsstatusid';"
      " EXECUTE format('REVOKE SELECT ON cust01.tblKIV FROM %I', '" +
      account + "'); EXECUTE format('GRANT SELECT (%s) ON cust01.tblKIV TO %I', readable, '" + account + "'); END $$");
  // The script is set up before the sheet is built, since the count fails during the opening
  // itself.
  BoxScript boxes;
  boxes.Expect("Query error: ");
  auto sheet = Sheet();
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  // rfind with position 0 can only match at the start, so this checks that the text begins with
  // the prefix.
  EXPECT_EQ(shown[0].text.rfind("Query error: ", 0), 0u) << shown[0].text;
  EXPECT_NE(shown[0].text.find("permission denied"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].caption, "Arrabel");
  sheet->SetActivePage(2);
  EXPECT_EQ(sheet->HybridizationPage().ItemText(IDC_HYB_TOTAL), "0");
}

// Goes through the limits on names first, then through a conflict of stamps answered by Refresh,
// by Overwrite and finally not met at all.
TEST_F(ExperimentTest, NamesWithinTheirLimitsAreSavedUnderTheStamps) {
  auto sheet = Sheet();
  sheet->SetActivePage(2);
  CHybPage& page = sheet->HybridizationPage();
  ASSERT_EQ(page.ItemText(IDC_HYB_BARCODE), "KIV031");
  {
    BoxScript boxes;
    boxes.Expect("exceeds the allowable limit of 80 characters");
    boxes.Expect("exceeds the allowable limit of 89 characters");
    // Both names are one character too long, 81 against 80 and 90 against 89. Two boxes in a
    // single Apply show that the first refusal does not keep the second field from being checked.
    arrabel::testing::TypeOver(page, IDC_HYB_P1_NAME, std::string(81, 'p'));
    arrabel::testing::TypeOver(page, IDC_HYB_NAME, std::string(90, 's'));
    sheet->Apply();
  }
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbe WHERE NumericID = 21"), "liver");
  {
    BoxScript boxes;
    boxes.Expect("You cannot enter a blank Probe Name.");
    // Exactly at the limit of 80, so this name is saved in the same Apply that refuses the blank
    // name of the second probe.
    arrabel::testing::TypeOver(page, IDC_HYB_P1_NAME, std::string(80, 'p'));
    arrabel::testing::TypeOver(page, IDC_HYB_P2_NAME, "");
    // 88 letters and an apostrophe make 89 characters, the limit. Doubling the apostrophe for SQL
    // must not count towards the length.
    arrabel::testing::TypeOver(page, IDC_HYB_NAME, std::string(88, 's') + "'");
    arrabel::testing::TypeOver(page, IDC_HYB_NOTES, "");
    sheet->Apply();
  }
  EXPECT_EQ(Sql("SELECT length(Name) FROM cust01.tblProbe WHERE NumericID = 21"), "80");
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbe WHERE NumericID = 22"), "colon");
  EXPECT_EQ(Sql("SELECT length(Name), right(Name, 1), Notes FROM cust01.tblKIV WHERE NumericID = 31"), "89|'|");
  // The refused name keeps its flag: the next Apply tries it again.
  EXPECT_TRUE(page.probe2Modified);
  // A valid name replaces the blank one, or each later Apply would bring up the blank name's box
  // again.
  arrabel::testing::TypeOver(page, IDC_HYB_P2_NAME, "colon");

  // Another user changes the slide: Refresh writes nothing and keeps the page.
  Sql("UPDATE cust01.tblKivStats SET UpdatedTime = localtimestamp(3) + interval '1 hour', UpdatedBy = 3 WHERE "
      "NumericID = 31");
  arrabel::testing::TypeOver(page, IDC_HYB_NAME, "changed twice");
  {
    // The stamp window is modal inside Apply, so its answer has to be lined up beforehand.
    StampAnswers answers({ledgerin::StampDialog::Refresh});
    sheet->Apply();
  }
  EXPECT_EQ(Sql("SELECT length(Name) FROM cust01.tblKIV WHERE NumericID = 31"), "89");
  EXPECT_EQ(page.ItemText(IDC_HYB_NAME), "changed twice");
  // Overwrite writes it; a second Apply meets no conflict.
  page.nameModified = page.modified = true;
  {
    StampAnswers answers({ledgerin::StampDialog::Overwrite});
    sheet->Apply();
  }
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKIV WHERE NumericID = 31"), "changed twice");
  arrabel::testing::TypeOver(page, IDC_HYB_NAME, "third time");
  {
    // With an empty list any stamp window fails the test. This proves that the page took over the
    // new stamp when it overwrote.
    StampAnswers answers({});
    sheet->Apply();
  }
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKIV WHERE NumericID = 31"), "third time");
  sheet->Cancel();
}

TEST_F(ExperimentTest, TheWindowOpensTheSheetOnlyForATerminalNodeWithSlides) {
  // Node 502 is terminal but has no members, so the call returns without a sheet and without
  // inserting a row.
  window->TreeControl()->setCurrentItem(window->ItemOf(502));
  window->ExperimentProperties();
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblExperiment"), 0);
  window->TreeControl()->setCurrentItem(window->ItemOf(501));
  // ExperimentProperties does not return until its sheet is closed. The timer is queued before the
  // call and fires inside the sheet's own event loop, where it cancels it.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sheet = dynamic_cast<CExpressionDatabaseTab*>(w); sheet && sheet->isVisible()) sheet->Cancel();
  });
  window->ExperimentProperties();
  // The row stays although the sheet was cancelled, because it is inserted on opening.
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblExperiment"), 1);
}

// The tool bar's View More Info follows the focus pane: with the tree focused
// by a click on a terminal node that lists slides, the node's experiment
// sheet; with the list focused by a click on one member, that member's own
// dialog.
TEST_F(ExperimentTest, ViewMoreInfoOnTheToolBarFollowsTheFocusPane) {
  // Supplies the main window and frames for the library's dialogs. As a local it is destroyed
  // before TearDown deletes the tree window.
  DialogLibraryHost library;
  QToolBar* bar = window->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  // Clicks the real button of an action. The ASSERT leaves only this lambda, not the test, so the
  // checks after each call still decide.
  auto clickTool = [&](int id) {
    QWidget* button = bar->widgetForAction(window->ToolbarAction(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(arrabel::testing::ClickOn(*button)) << id;
  };
  QTreeWidget* tree = window->TreeControl();
  QTreeWidgetItem* node = window->ItemOf(501);
  // The item's rectangle is relative to the viewport, so the item must be scrolled into view
  // before its centre can be clicked.
  tree->scrollToItem(node);
  ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(node).center()));
  ASSERT_EQ(window->Pane(), kTreePane);
  std::string title;
  // The click blocks in the modal sheet. The second function is therefore tried while it runs,
  // answers false until the sheet is visible, and then notes the title and cancels. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  arrabel::testing::RunActingOnce([&] { clickTool(ID_MORE_INFO); },
                                  [&] {
                                    auto* sheet =
                                        dynamic_cast<CExpressionDatabaseTab*>(QApplication::activeModalWidget());
                                    if (!sheet || !sheet->isVisible()) return false;
                                    title = sheet->windowTitle().toStdString();
                                    auto* buttons = sheet->findChild<QDialogButtonBox*>();
                                    EXPECT_NE(buttons, nullptr);
                                    if (buttons) arrabel::testing::ClickOn(*buttons->button(QDialogButtonBox::Cancel));
                                    return true;
                                  });
  EXPECT_EQ(title, "Experiment Properties");
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblExperiment"), 1);
  // The node's own sheet, no window of the dialog library.
  EXPECT_EQ(DialogLibraryHost::OpenSlots(), std::vector<int>{});

  // The details view gives each member a row of its own to click on.
  clickTool(ID_VIEW_DETAILS);
  QTreeView* details = window->List()->Details();
  MemberModel& model = window->List()->Model();
  // The row is looked up by object id, so the test does not depend on how the list is sorted.
  int row = 0;
  while (row < model.Count() && model.At(row).ObjectId != 33) ++row;
  // Stops here if slide 33 is not listed, before a row past the end is clicked.
  ASSERT_LT(row, model.Count());
  ASSERT_TRUE(arrabel::testing::ClickRow(*details, row));
  ASSERT_EQ(window->Pane(), kListPane);
  clickTool(ID_MORE_INFO);
  // The slide's own window, on that slide.
  platform::ui::Dialog* kivs = library.Shown(hostrel::SlidesSlot);
  ASSERT_NE(kivs, nullptr);
  EXPECT_EQ(library.Caption(*kivs), "KIVs");
  EXPECT_EQ(DialogLibraryHost::ComboText(*kivs, panelry::IDC_KIVS_KIV), "KIV033");
  EXPECT_EQ(kivs->ItemText(panelry::IDC_KIVS_NAME), "third");
  // Waits until the slot is free, so the library has no window left when the host is destroyed.
  library.CloseByButton(hostrel::SlidesSlot, panelry::IDC_KIVS_CLOSE);
}

}  // namespace
}  // namespace hierarchy::test
