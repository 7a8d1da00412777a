// The slides dialog and its record operations, driven offscreen in host
// frames against the test database: barcodes typed and scanned, the command
// barcodes, the save under the change stamp, the export lock and the delete
// of a slide with everything that hangs on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/StampWindows.h"
#include "graphing/plotwell/Chart.h"
#include "graphing/plotwell/GraphDlg.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using ledgerin::StampDialog;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using slides_test::AddElements;
using slides_test::AddSlide;
using slides_test::SlidesWindow;
using slides_test::Sql;

// The combo that holds the slide's barcode. The helpers below type into its edit, and the tests
// read the shown barcode back with GetText().
hostrel::CSSDBCombo* Selector(Dialog& d) {
  return d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVS_KIV);
}

// Clears and types through key events, as a user would, so the dialog's own change handling marks
// the slide modified and enables Apply. An empty text just clears the field, which is how a
// description is removed.
void Retype(Dialog& d, int id, const std::string& text) {
  arrabel::testing::ClearByKeys(d, id);
  arrabel::testing::TypeInto(d, id, text);
}

// Typed key by key into the combo's edit over its text.
void TypeBarcode(Dialog& d, const std::string& text) {
  // The assertions are fatal only to this helper: when one fails, control returns to the calling
  // test, which goes on with its next line. The same holds for Paste.
  QLineEdit* box = Selector(d)->Edit();
  ASSERT_TRUE(arrabel::testing::ClearByKeys(*box));
  ASSERT_TRUE(arrabel::testing::TypeInto(*box, text));
}

// A scanner types the barcode key by key and ends it with Enter.
void Scan(Dialog& d, const std::string& text) {
  TypeBarcode(d, text + "\n");
}

// A text that arrives in the combo at once, pasted.
void Paste(Dialog& d, const std::string& text) {
  // The text goes through the application's clipboard and Ctrl+V, so the edit changes once from
  // empty to the full text. Typed key by key, it would pass through each shorter text on the way.
  QApplication::clipboard()->setText(QString::fromStdString(text));
  QLineEdit* box = Selector(d)->Edit();
  ASSERT_TRUE(arrabel::testing::ClearByKeys(*box));
  ASSERT_TRUE(arrabel::testing::PressKey(*box, Qt::Key_V, "", Qt::ControlModifier));
}

// The change stamp of a slide as the database prints it. Tests compare it with the fixture's
// value, 2026-01-01 10:00:00.25, to tell whether a save went through.
std::string StampOf(int id) {
  return Sql("SELECT UpdatedTime FROM cust01.tblKivStats WHERE NumericID = " + std::to_string(id));
}

using Kivs = SlidesWindow;

// Nothing is edited here: the test pins what the fixture's slide 3121 looks like right after
// opening, and other tests rely on the same values when they check that a slide was kept or
// restored.
TEST_F(Kivs, OpensOnTheSlideWithTheFieldsOfItsRowBatchAndSamples) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  EXPECT_EQ(d.SelectedId(), "3121");
  EXPECT_EQ(Selector(d)->GetText(), "05K03121");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "KIVs");
  const struct {
    int id;
    const char* text;
  } fields[] = {{panelry::IDC_KIVS_NAME, "Slide A"},           {panelry::IDC_KIVS_DESCRIPTION, "first print"},
                {panelry::IDC_KIVS_BATCHBARCODE, "05B03101"},  {panelry::IDC_KIVS_KIVTYPE, "Human 10K"},
                {panelry::IDC_KIVS_NUMELEMENTS, "12"},         {panelry::IDC_KIVS_COEFFICIENT, "1.23"},
                {panelry::IDC_KIVS_EXPORTDATE, "11/20/2026"},  {panelry::IDC_KIVS_FABDATE, "11/01/2026"},
                {panelry::IDC_KIVS_HYBDATE, "11/05/2026"},     {panelry::IDC_KIVS_SCANDATE, "11/06/2026"},
                {panelry::IDC_KIVS_IMAGEDATE, "11/07/2026"},   {panelry::IDC_KIVS_PROBE1BARCODE, "05P03111"},
                {panelry::IDC_KIVS_PROBE1NAME, "Liver"},       {panelry::IDC_KIVS_PROBE1LABEL, "Cy3"},
                {panelry::IDC_KIVS_PROBE2BARCODE, "05P03112"}, {panelry::IDC_KIVS_PROBE2NAME, "Kidney"},
                {panelry::IDC_KIVS_PROBE2LABEL, "Cy5"}};
  for (const auto& f : fields) EXPECT_EQ(d.ItemText(f.id), f.text) << f.id;
  // The dialog holds the stamp in its own text form, day first, unlike the form StampOf() returns.
  // Only the first eleven characters, the date, are compared.
  EXPECT_EQ(d.Stamp().updatedTime.substr(0, 11), "01 Jan 2026");
  // The active view, newest first, with the batch type's name and the samples.
  ASSERT_EQ(d.KivList().NumRows(), 2);
  // Newest first puts 3122 in row 0 and 3121 in row 1. Of the columns checked, 0 is the id, 2 the
  // batch type and 3 the first sample. The inactive slide 3123 is left out, hence two rows.
  EXPECT_EQ(d.KivList().Get(0, 0), "3122");
  EXPECT_EQ(d.KivList().Get(1, 2), "Human 10K");
  EXPECT_EQ(d.KivList().Get(1, 3), "Liver");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_APPLY));
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVS_DELETE));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_QCREPORT));
  arrabel::testing::SaveScreenshot(d, "kivs");
}

TEST_F(Kivs, ABarcodeTypedOrScannedSelectsItsSlideAndOthersAreCorrectedOrRefused) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  Scan(d, "05K03122");
  EXPECT_EQ(d.SelectedId(), "3122");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), "Slide B");
  // No batch and no samples: their fields are empty and the sample buttons off.
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_BATCHBARCODE), "");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_PROBE1NAME), "");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_PROBE1));
  // No Enter follows here: the complete barcode is enough to select the slide. The lower-case k
  // also shows that case does not matter, since the barcode is stored as 05K03121.
  TypeBarcode(d, "05k03121");
  EXPECT_EQ(d.SelectedId(), "3121");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_PROBE2NAME), "Kidney");
  // A text one character too long, arriving at once: the shown barcode comes back.
  Paste(d, "05K031229");
  EXPECT_EQ(Selector(d)->GetText(), "05K03121");
  EXPECT_EQ(d.SelectedId(), "3121");
  BoxScript boxes;
  // The expected box is queued before the scan because it comes up and is answered while Scan() is
  // still running. Shown() can therefore be checked directly afterwards.
  boxes.Expect("Requested KIV not found.");
  // An inactive slide is not in the active view.
  Scan(d, "05K03123");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "KIVs");
  // A refused barcode changes nothing: the combo returns to the barcode of the slide still
  // selected, so the text and the selection stay in step.
  EXPECT_EQ(Selector(d)->GetText(), "05K03121");
  EXPECT_EQ(d.SelectedId(), "3121");
}

TEST_F(Kivs, TheInactiveViewListsOnlyInactiveSlides) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  hostrel::CSSDBCombo* view = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVS_VIEW);
  ASSERT_TRUE(arrabel::testing::PickComboRow(*view, 5, 1));
  EXPECT_EQ(d.View(), 5);
  // The active view has two rows and the inactive one has one, so this wait cannot be satisfied by
  // the list as it was before the switch.
  ASSERT_TRUE(PumpUntil([&] { return d.KivList().NumRows() == 1; }));
  EXPECT_EQ(d.KivList().Get(0, 0), "3123");
  // The slide shown is not in the view: none is selected.
  EXPECT_EQ(d.SelectedId(), "");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_STATUS));
  // Scans look in the view being shown, so 05K03123, refused in the active view, is found here.
  Scan(d, "05K03123");
  EXPECT_EQ(d.SelectedId(), "3123");
}

TEST_F(Kivs, AnAppliedNameIsWrittenUnderANewStamp) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  Retype(d, panelry::IDC_KIVS_NAME, "Slide A2");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVS_APPLY));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_APPLY));
  // The description field is stored in the Notes column. Reading both columns shows that saving a
  // new name leaves the untouched description as it was.
  EXPECT_EQ(Sql("SELECT Name || '|' || Notes FROM cust01.tblKIV WHERE NumericID = 3121"), "Slide A2|first print");
  EXPECT_NE(StampOf(3121), "2026-01-01 10:00:00.25");
  EXPECT_EQ(Sql("SELECT UpdatedBy FROM cust01.tblKivStats WHERE NumericID = 3121"), "7");
  EXPECT_FALSE(d.IsModified());
  // The second apply goes with the stamp read after the first: no question.
  Retype(d, panelry::IDC_KIVS_DESCRIPTION, "");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_APPLY));
  // An emptied description is stored as NULL, not as an empty text. The coalesce makes the two
  // distinguishable in the string that Sql() returns.
  EXPECT_EQ(Sql("SELECT coalesce(Notes, 'NULL') FROM cust01.tblKIV WHERE NumericID = 3121"), "NULL");
}

TEST_F(Kivs, ARowStampedByAnotherConnectionAsksToRefreshOrOverwrite) {
  const struct {
    StampDialog::Choice answer;
    const char* stored;
    const char* shown;
  } cases[] = {{StampDialog::Refresh, "Slide A", "Slide A"}, {StampDialog::Overwrite, "Mine", "Mine"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    panelry::CKivsDlg& d = OpenKivs("3121");
    // The stamp moves after the dialog has read it, so the dialog now holds an older stamp than
    // the row. The name is left alone, which is why Refresh is expected to bring back Slide A.
    Sql("UPDATE cust01.tblKivStats SET UpdatedTime = UpdatedTime + interval '2 seconds', UpdatedBy = 9"
        " WHERE NumericID = 3121");
    Retype(d, panelry::IDC_KIVS_NAME, "Mine");
    panelry_test::StampWindows stamps;
    stamps.AnswerNext(c.answer);
    arrabel::testing::ClickOn(d, panelry::IDC_KIVS_APPLY);
    // Comparing the whole list checks two things at once: the question came up exactly once, and
    // it was the kind that offers refreshing or overwriting.
    EXPECT_EQ(stamps.shown, std::vector<StampDialog::Kind>{StampDialog::RefreshOptions});
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKIV WHERE NumericID = 3121"), c.stored);
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), c.shown);
    EXPECT_FALSE(d.IsModified());
    // The database carries over from one round to the next, so the name is put back after a round
    // that may have stored Mine. The stamp needs no reset, because the next opening reads it
    // again.
    Sql("UPDATE cust01.tblKIV SET Name = 'Slide A' WHERE NumericID = 3121");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_CLOSE));
    // An open slides dialog is reused by the next OpenKivs(), so the slot must be empty before the
    // next round for the dialog to start afresh.
    PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlidesSlot); });
  }
}

TEST_F(Kivs, AFailedSaveKeepsTheTypedTextsAndApplyEnabled) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  Retype(d, panelry::IDC_KIVS_NAME, "Kept");
  // A trigger that raises an exception on each update of tblKIV makes the save fail inside the
  // database, after the dialog has accepted the click on Apply.
  Sql("CREATE OR REPLACE FUNCTION cust01.test_fail_kiv() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no update';"
      " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_kiv BEFORE UPDATE ON cust01.tblKIV FOR EACH ROW"
      " EXECUTE FUNCTION cust01.test_fail_kiv();");
  BoxScript boxes;
  boxes.Expect("SaveKIVData()::\n");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_APPLY));
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), "Kept");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVS_APPLY));
  // Leaving the slide asks; a Yes whose save fails again keeps the slide.
  boxes.Expect("Would you like to apply changes to KIV: 05K03121?", platform::IDYES).Expect("SaveKIVData()::\n");
  Scan(d, "05K03122");
  EXPECT_EQ(d.SelectedId(), "3121");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), "Kept");
  Sql("DROP TRIGGER test_fail_kiv ON cust01.tblKIV; DROP FUNCTION cust01.test_fail_kiv();");
  // The name and the stamp are both unchanged after two failed saves. A stamp moved without its
  // data would make other open dialogs ask about a change that never happened.
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKIV WHERE NumericID = 3121"), "Slide A");
  EXPECT_EQ(StampOf(3121), "2026-01-01 10:00:00.25");
  // No drops the edits.
  boxes.Expect("Would you like to apply changes to KIV: 05K03121?", platform::IDNO);
  // The same scan that was held back by the failed save now goes through, as No leaves nothing to
  // save.
  Scan(d, "05K03122");
  EXPECT_EQ(d.SelectedId(), "3122");
}

TEST_F(Kivs, AnExportedSlideRefusesEditsAboveTheSitesThreshold) {
  // The limit depends on the site. For customer 05, tags 0 and 1 can still be edited and 2 is
  // locked; for customer 03, tag 1 is already locked.
  const struct {
    const char* customer;
    int tag;
    bool editable;
  } cases[] = {{"05", 0, true}, {"05", 1, true}, {"05", 2, false}, {"03", 0, true}, {"03", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.customer) + " tag " + std::to_string(c.tag));
    // The site and the tag are both set before the dialog opens, and the dialog is closed at the
    // end of each round, so each case is judged on a fresh opening.
    Configure(c.customer);
    Sql("UPDATE cust01.tblKIV SET Tag = " + std::to_string(c.tag) + " WHERE NumericID = 3121");
    panelry::CKivsDlg& d = OpenKivs("3121");
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_KIVS_DELETE), c.editable);
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_KIVS_ADJUSTMENTS), c.editable);
    if (!c.editable) {
      // The name cannot be typed into: nothing becomes modified.
      arrabel::testing::TypeInto(d, panelry::IDC_KIVS_NAME, "x");
      EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), "Slide A");
      EXPECT_FALSE(d.IsModified());
      if (c.tag == 2) arrabel::testing::SaveScreenshot(d, "kivs_exported");
    }
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_CLOSE));
    PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlidesSlot); });
  }
}

// Slide 3121 in group 41 and hierarchy node 51, with 12 elements.
void HangOnSlide() {
  AddElements(3121, 12);
  // The extra rows show that a delete takes no more than it should. Group 41 also holds slide
  // 3122, and node 51 links number 3121 twice: as type 2, which is the slide, and as type 1, which
  // is a different kind of object. The group and node stamps start on 2026-01-01 with user 3, so a
  // later change to them shows.
  Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name) VALUES (41, 'Liver series');"
      "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID) VALUES (41, 3121), (41, 3122);"
      "INSERT INTO cust01.tblKivGroupStats (NumericID, UpdatedBy, UpdatedTime, Tag) VALUES (41, 3, '2026-01-01', 0);"
      "INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, Description) VALUES (51, 'N1  ', 'Liver');"
      "INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectID, ObjectType) VALUES (51, 3121, 2), (51, 3121, 1);"
      "INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, UpdatedBy, UpdatedTime, Tag) VALUES"
      " (51, 3, '2026-01-01', 0)");
}

// Six counts for slide 3121 joined by commas, in this order: the slide, its stamp, its elements,
// its group links, its node links and its production record. With HangOnSlide() in place the
// result is 1,1,12,1,1,1. Type 1 node links are not counted, as they do not belong to the slide.
std::string WhatHangsOnSlide() {
  return Sql(
      "SELECT (SELECT count(*) FROM cust01.tblKIV WHERE NumericID = 3121) || ',' ||"
      " (SELECT count(*) FROM cust01.tblKivStats WHERE NumericID = 3121) || ',' ||"
      " (SELECT count(*) FROM cust01.tblElement WHERE KivID = 3121) || ',' ||"
      " (SELECT count(*) FROM cust01.tblKivGroupDtls WHERE KivID = 3121) || ',' ||"
      " (SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE ObjectID = 3121 AND ObjectType = 2) || ',' ||"
      " (SELECT count(*) FROM kivproduction.tblKIVProdInfo WHERE NumericID = 3121)");
}

TEST_F(Kivs, DeletingASlideInAGroupAndANodeRemovesEveryRowAndStampsBoth) {
  HangOnSlide();
  panelry::CKivsDlg& d = OpenKivs("3121");
  BoxScript boxes;
  // The question is given in full here. The other delete tests give only its first line, which
  // Expect() accepts as well.
  boxes.Expect("Are you sure you want to delete KIV 05K03121?\nThe deletion of a KIV can not be undone.",
               platform::IDYES);
  // The titles are collected by reference from inside the modal handlers, so this list must
  // outlive the click on Delete that opens those dialogs.
  std::vector<std::string> listed;
  auto confirm = [&](Dialog& list) {
    listed.push_back(list.Title());
    ASSERT_TRUE(arrabel::testing::ClickOn(list, platform::IDOK));
  };
  // Each handler serves one modal dialog. The one for the node list is therefore set from inside
  // the handler of the group list, before that handler returns and the second dialog can open.
  OnNextModal([&](Dialog& groups) {
    confirm(groups);
    OnNextModal(confirm);
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_DELETE));
  // Both lists must have come up, first the groups and then the nodes. Without this check, a
  // delete that skipped one of the questions would pass unnoticed.
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(WhatHangsOnSlide(), "0,0,0,0,0,0");
  // The group, the node and the other slide's links stay; both stamps moved.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupDtls WHERE KivID = 3122"), "1");
  // The surviving row is the type 1 link, which has the same number as the deleted slide. A delete
  // by ObjectID alone would have removed it too.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE ObjectType = 1"), "1");
  // The date test and the user are joined into one text: a stamp renewed by user 7 gives true7,
  // while the row as HangOnSlide() wrote it would give false3.
  EXPECT_EQ(Sql("SELECT (UpdatedTime > '2026-06-01')::text || UpdatedBy FROM cust01.tblKivGroupStats"), "true7");
  EXPECT_EQ(Sql("SELECT (UpdatedTime > '2026-06-01')::text || UpdatedBy FROM cust01.tblObjectTreeNodeStats"), "true7");
  // The row that took its place is shown.
  EXPECT_EQ(d.SelectedId(), "3122");
  EXPECT_EQ(d.KivList().NumRows(), 1);
  boxes.Expect("Are you sure you want to delete KIV 05K03122?", platform::IDYES);
  // Slide 3122 is still in group 41 but in no node, so only the group list opens and a single
  // handler is enough.
  OnNextModal([](Dialog& groups) { ASSERT_TRUE(arrabel::testing::ClickOn(groups, platform::IDOK)); });
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_DELETE));
  EXPECT_EQ(d.SelectedId(), "");
  EXPECT_EQ(d.KivList().NumRows(), 0);
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), "");
}

TEST_F(Kivs, ADeleteThatFailsOrIsCancelledLeavesEveryRow) {
  HangOnSlide();
  const std::string before = WhatHangsOnSlide();
  // Checked before anything is deleted, because the later comparisons with this text would prove
  // nothing if the rows had not been there to begin with.
  ASSERT_EQ(before, "1,1,12,1,1,1");
  panelry::CKivsDlg& d = OpenKivs("3121");
  {
    // Cancelled in the node list.
    BoxScript boxes;
    boxes.Expect("Are you sure you want to delete KIV 05K03121?", platform::IDYES);
    // The first list is confirmed and the second cancelled, so the delete is abandoned as late as
    // the user can do it. Even then no row may be gone.
    OnNextModal([](Dialog& groups) {
      ASSERT_TRUE(arrabel::testing::ClickOn(groups, platform::IDOK));
      OnNextModal([](Dialog& nodes) { ASSERT_TRUE(arrabel::testing::ClickOn(nodes, platform::IDCANCEL)); });
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_DELETE));
  }
  EXPECT_EQ(WhatHangsOnSlide(), before);
  // The last statement fails: the elements, links and tracking come back.
  Sql("CREATE OR REPLACE FUNCTION cust01.test_fail_kiv() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'kept';"
      " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_kiv BEFORE DELETE ON cust01.tblKIV FOR EACH ROW"
      " EXECUTE FUNCTION cust01.test_fail_kiv();");
  {
    BoxScript boxes;
    // The answers are used in order: first Yes to the question, then the message about the failed
    // delete. Both lists are confirmed in between, so the delete really reaches the database.
    boxes.Expect("Are you sure you want to delete KIV 05K03121?", platform::IDYES).Expect("Failed to delete KIV. ");
    OnNextModal([](Dialog& groups) {
      ASSERT_TRUE(arrabel::testing::ClickOn(groups, platform::IDOK));
      OnNextModal([](Dialog& nodes) { ASSERT_TRUE(arrabel::testing::ClickOn(nodes, platform::IDOK)); });
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_DELETE));
  }
  Sql("DROP TRIGGER test_fail_kiv ON cust01.tblKIV; DROP FUNCTION cust01.test_fail_kiv();");
  EXPECT_EQ(WhatHangsOnSlide(), before);
  // The group's stamp must come back as well. It was written as a bare date, which the database
  // prints as midnight.
  EXPECT_EQ(Sql("SELECT UpdatedTime FROM cust01.tblKivGroupStats"), "2026-01-01 00:00:00");
  EXPECT_EQ(d.SelectedId(), "3121");
}

TEST_F(Kivs, ADeleteAfterAChangeElsewhereAsksAgain) {
  panelry::CKivsDlg& d = OpenKivs("3122");
  // The dialog keeps the stamp from its opening, one second older than the row's. That difference
  // replaces the usual question with the one about a change in the database.
  Sql("UPDATE cust01.tblKivStats SET UpdatedTime = UpdatedTime + interval '1 second' WHERE NumericID = 3122");
  BoxScript boxes;
  boxes.Expect("This KIV has been modified in the database.\nAre you sure you would like to delete it?",
               platform::IDNO);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_DELETE));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE NumericID = 3122"), "1");
  EXPECT_EQ(d.SelectedId(), "3122");
}

TEST_F(Kivs, CommandBarcodesActOnTheShownSlide) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  const struct {
    const char* scanned;
    const char* box;              // or null
    const char* modal = nullptr;  // the barcode the modal dialog it opens shows, or null
  } commands[] = {{"txotlwoh", nullptr, "05K03121"}, {"LNSVEBJ!", nullptr}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.scanned);
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    // Starts false and is set only by the modal handler, so the comparison after the scan covers
    // both cases: a command that must open a dialog and one that must not.
    bool opened = false;
    if (c.modal)
      panelry_test::OnNextModal([&](platform::ui::Dialog& m) {
        // True only if the dialog that opened is the imaging one and shows the barcode of the
        // current slide.
        opened = dynamic_cast<panelry::CImaging*>(&m) != nullptr && m.ItemText(panelry::IDC_IMAGING_KIV) == c.modal;
        EXPECT_TRUE(arrabel::testing::ClickOn(m, platform::IDCANCEL));
      });
    // A modal dialog keeps this call from returning until it is closed, so the handler that
    // cancels it has to be in place before the scan.
    Scan(d, c.scanned);
    EXPECT_EQ(opened, c.modal != nullptr);
    // The scanned command does not stay in the combo: the slide's barcode is shown again and the
    // selection has not moved.
    EXPECT_EQ(Selector(d)->GetText(), "05K03121");
    EXPECT_EQ(d.SelectedId(), "3121");
  }
  // The apply command saves a modified slide.
  Retype(d, panelry::IDC_KIVS_NAME, "Scanned");
  // The same command as in the table above. There it had nothing to save and did nothing visible;
  // with the name changed it now writes it.
  Scan(d, "LNSVEBJ!");
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKIV WHERE NumericID = 3121"), "Scanned");
  EXPECT_FALSE(d.IsModified());
  // The adjustments command opens the adjustments of the shown slide.
  Scan(d, "JGYORMIK");
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlideAdjustmentsSlot) != 0; }));
  auto* adjustments = dynamic_cast<panelry::CKivAdjustmentsDlg*>(hostrel::GetDlg(hostrel::SlideAdjustmentsSlot));
  ASSERT_NE(adjustments, nullptr);
  EXPECT_EQ(adjustments->Info().NumericID, "3121");
  EXPECT_EQ(adjustments->ItemText(panelry::IDC_KIVADJ_BARCODE), "05K03121");
  EXPECT_EQ(Selector(d)->GetText(), "05K03121");
}

TEST_F(Kivs, InDataMode2TheListHoldsTheTypedBarcodeQuotesIncluded) {
  // AddSlide() puts the barcode into its SQL text as given, so the doubled quote is stored as a
  // single one and the slide's barcode is 05K'3124.
  AddSlide(3124, "05K''3124", "Quoted");
  // The mode must be set before the dialog is opened, as the list it reads on opening already
  // depends on it: one row instead of the two of the active view.
  slides_test::SetDataMode(2);
  panelry::CKivsDlg& d = OpenKivs("3121");
  EXPECT_EQ(d.DataMode(), 2);
  EXPECT_EQ(d.KivList().NumRows(), 1);
  EXPECT_EQ(d.SelectedId(), "3121");
  Scan(d, "05K'3124");
  EXPECT_EQ(d.SelectedId(), "3124");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVS_NAME), "Quoted");
  EXPECT_EQ(d.KivList().NumRows(), 1);
  // A quote that would end the text finds nothing and breaks nothing.
  BoxScript boxes;
  boxes.Expect("Requested KIV not found.");
  // This text has eight characters, the length of a barcode, so it is looked up and not turned
  // away for its length. It has to be compared as plain text, quotes and all, which leaves the
  // list empty.
  Scan(d, "0' OR '1");
  EXPECT_EQ(d.KivList().NumRows(), 0);
  // The three slides of the fixture and the one added above.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV"), "4");
}

TEST_F(Kivs, TheEntryPointIsExportedAndTheOpenDialogTakesTheNewSlide) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  // The numbers 23 and 5 are the places of these functions in the library's export list. Programs
  // that look them up by number depend on them, so moving an entry breaks this test.
  EXPECT_EQ(platform::GetProcAddress(panelry, 23), platform::AsExport(platform::Guarded<&KIVDialog>));
  EXPECT_EQ(platform::GetProcAddress(panelry, 5), platform::AsExport(platform::Guarded<&ElementsDialog>));
  // Checked at compile time: a caller that finds the function by name or number gets no help from
  // the compiler, so the signature must not drift.
  static_assert(std::is_same_v<decltype(&KIVDialog), int (*)(const char*, QWidget*)>);
  // The main window's KIVs item calls it by name through the open-calls list.
  ASSERT_TRUE(panelry::open_calls::CallWithSelection("Panelry", "KIVDialog", "3121", nullptr));
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlidesSlot) != 0; }));
  // The dialog is already open on 3121, so this call must pass the new slide to it. One open
  // dialog and one frame in the area show that no second one was made.
  panelry::CKivsDlg& d = OpenKivs("3122");
  EXPECT_EQ(GetOpenDlgCount(), 1);
  EXPECT_EQ(d.SelectedId(), "3122");
  EXPECT_EQ(area_->subWindowList().size(), 1);
}

TEST_F(Kivs, WithoutASelectionNoSlideIsShownAndItsButtonsDoNothing) {
  panelry::CKivsDlg& d = OpenKivs("");
  EXPECT_EQ(d.SelectedId(), "");
  EXPECT_EQ(Selector(d)->GetText(), "");
  for (int id : {panelry::IDC_KIVS_NAME, panelry::IDC_KIVS_BATCHBARCODE, panelry::IDC_KIVS_PROBE1NAME})
    EXPECT_EQ(d.ItemText(id), "") << id;
  for (int id : {panelry::IDC_KIVS_VIEWPLATES, panelry::IDC_KIVS_VIEWELEMENTS, panelry::IDC_KIVS_GRAPH,
                 panelry::IDC_KIVS_PLATEGROUP, panelry::IDC_KIVS_PROBE1, panelry::IDC_KIVS_PROBE2,
                 panelry::IDC_KIVS_ELEMENTS, panelry::IDC_KIVS_STATUS, panelry::IDC_KIVS_FIND, panelry::IDC_KIVS_GROUPS,
                 panelry::IDC_KIVS_LOCATIONMAP, panelry::IDC_KIVS_DELETE})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  // Fabrication is off; the buttons that stay on are silent without a slide
  // (no box is expected, no window opens).
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_FABRICATE));
  // No box is queued, so the list of shown boxes must still be empty after both clicks.
  BoxScript boxes;
  for (int id : {panelry::IDC_KIVS_HYBRIDIZE, panelry::IDC_KIVS_IMAGE}) {
    EXPECT_TRUE(arrabel::testing::ClickOn(d, id)) << id;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << id;
  }
  EXPECT_TRUE(boxes.Shown().empty());
}

// --- The element display, the plate report, the location map and the graph ---
// The real libraries, loaded by name as the program loads them; their windows
// open in host frames of the fixture's area.

// Slide 3121's batch prints plate 3151, whose wells its 12 elements hold, as
// one array of 3 x 4 elements.
void LayPrintedPlate() {
  AddElements(3121, 12);
  // The layout gives 1 x 1 arrays of 3 x 4 places, 12 in all, one for each element added above.
  Sql("INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3101, 1, 3151);"
      "UPDATE cust01.tblBatch SET RowsOfArrays = 1, ColsOfArrays = 1, RowsPerArray = 3, ColsPerArray = 4,"
      " TipRows = 1, TipCols = 1 WHERE NumericID = 3101");
}

// The texts a window shows in its labels and boxes, and its check boxes as
// "[x] text" or "[ ] text".
std::vector<std::string> ShownTexts(QWidget* w) {
  // The search goes through all levels of children and returns labels first, then edits, then
  // check boxes. This is not the order on the screen, so callers should look for a text and not
  // rely on its position.
  std::vector<std::string> out;
  for (QLabel* label : w->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
  for (QLineEdit* box : w->findChildren<QLineEdit*>()) out.push_back(box->text().toStdString());
  for (QCheckBox* box : w->findChildren<QCheckBox*>())
    out.push_back((box->isChecked() ? "[x] " : "[ ] ") + box->text().toStdString());
  return out;
}

// The graph's chart title, the graph types it offers and the points it draws.
std::string GraphShown(QWidget* w) {
  // The parts are joined with bars: title, then each graph type, then the number of points, as in
  // "Cy3/Cy5 Graph|Cy3 vs. Cy5|...|12 points".
  std::string out;
  qsizetype points = 0;
  // The cast below is unchecked, so each chart view inside the window has to be a
  // plotwell::GraphView.
  for (QChartView* view : w->findChildren<QChartView*>()) {
    out += view->chart()->title().toStdString();
    // The graph's one view paints the scatter points itself.
    for (const plotwell::PaintedSet& set : static_cast<plotwell::GraphView*>(view)->sets) points += set.points.size();
  }
  if (auto* graph = dynamic_cast<Dialog*>(w))
    for (int i = 0; i < graph->GetCount(plotwell::IDC_GRAPH_TYPE); ++i)
      out += "|" + graph->GetString(plotwell::IDC_GRAPH_TYPE, i);
  return out + "|" + std::to_string(points) + " points";
}

// What a window shows of a slide: texts it must show and texts it must not
// (those of the slide shown before), and for the graph what it draws.
struct ShownSlide {
  std::vector<std::string> texts;
  std::vector<std::string> notShown;
  // Null for windows without a graph, in which case ExpectShown() skips the comparison of the
  // drawing.
  const char* graph = nullptr;
};

void ExpectShown(QWidget* window, const ShownSlide& expected) {
  const std::vector<std::string> texts = ShownTexts(window);
  // Compares whole texts, not parts of them, so "05K03121 (1)" is not found in "05K03121 (12)".
  auto has = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
  for (const std::string& text : expected.texts)
    EXPECT_TRUE(has(text)) << text << " in " << ::testing::PrintToString(texts);
  for (const std::string& text : expected.notShown)
    EXPECT_FALSE(has(text)) << text << " in " << ::testing::PrintToString(texts);
  if (expected.graph) {
    EXPECT_EQ(GraphShown(window), expected.graph);
  }
}

// Each window opens on the shown slide; asked again for the next slide, the
// open window shows that one instead, in the same frame.
TEST_F(Kivs, TheAnalysisToolsOpenTheirWindowsOnTheShownSlide) {
  LayPrintedPlate();
  // Slide 3124 shares the batch and thus the plate with 3121, but has the two samples swapped,
  // another export date and 6 elements instead of 12. These differences show whether a window
  // really moved on to the new slide. The coefficient matters too: without one, the display and
  // the graph refuse the slide.
  AddSlide(3124, "05K03124", "Slide D",
           "BatchID = 3101, Probe1ID = 3112, Probe2ID = 3111, CalibCoeff = 2.5, ShipDate = '2026-12-01'");
  AddElements(3124, 6);
  panelry::CKivsDlg& d = OpenKivs("3121");
  const char* graphTypes =
      "Cy3/Cy5 Graph|Cy3 vs. Cy5|Differential Expression|Absolute Differential Expression|Differential Expression "
      "Histogram|";
  // Named variables, because the table below keeps only pointers to their characters and they must
  // live as long as it does.
  const std::string twelve = std::string(graphTypes) + "12 points", six = std::string(graphTypes) + "6 points";
  const struct {
    int button;
    int slot;
    const char* caption;
    ShownSlide first, next;
  } cases[] = {
      {panelry::IDC_KIVS_VIEWELEMENTS,
       hostrel::ElementDisplaySlot,
       "Element Display",
       {{"05K03121 (1)", "05K03121 (12)", "Gene 1", "Gene 11"}, {}},
       {{"05K03124 (1)", "05K03124 (6)", "Gene 6"}, {"05K03121 (1)", "05K03124 (7)"}}},
      {panelry::IDC_KIVS_VIEWPLATES,
       hostrel::PlateReportSlot,
       "Plate Report",
       {{"Cust01", "05K03121", "11/20/2026", "Print plate", "05100151", "Liver", "Kidney", "05P03111", "05P03112",
         "[x] False Color"},
        {}},
       {{"05K03124", "12/01/2026", "Print plate", "05100151", "Liver", "Kidney"}, {"05K03121", "11/20/2026"}}},
      {panelry::IDC_KIVS_LOCATIONMAP,
       hostrel::LocationMapSlot,
       "Element Location",
       {{"05K03121", "Human 10K", "12"}, {}},
       {{"05K03124", "Human 10K", "6"}, {"05K03121"}}},
      {panelry::IDC_KIVS_GRAPH,
       hostrel::GraphSlot,
       "Data Visualization",
       {{}, {}, twelve.c_str()},
       {{}, {}, six.c_str()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The round before ended on 3124, so each one starts by going back to 3121.
    Scan(d, "05K03121");
    BoxScript boxes;
    arrabel::testing::ClickOn(d, c.button);
    ASSERT_TRUE(PumpUntil([&] { return hostrel::IsDlgActive(c.slot) == 1; }));
    QWidget* window = hostrel::GetDlg(c.slot);
    const long frame = host_.FrameIdOf(window);
    EXPECT_EQ(host_.Caption(frame), c.caption);
    ExpectShown(window, c.first);
    // The new frame lies over the slides window: the user brings that
    // window's frame forward by its title bar.
    QMdiSubWindow* own = host_.Frame(host_.FrameIdOf(&d));
    ASSERT_NE(own, nullptr);
    // Half the title bar's height down and in the middle of its width, the click lands on the bar
    // itself and away from the buttons at its ends.
    const int title = own->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, own);
    ASSERT_TRUE(arrabel::testing::ClickAt(*own, QPoint(own->width() / 2, title / 2)));
    Scan(d, "05K03124");
    ASSERT_EQ(d.SelectedId(), "3124");
    arrabel::testing::ClickOn(d, c.button);
    // The slot is already taken, so there is no change of state to wait for. Pending events are
    // run once, and the window must then be the same one in the same frame.
    QApplication::processEvents();
    ASSERT_EQ(hostrel::GetDlg(c.slot), window);
    EXPECT_EQ(host_.FrameIdOf(window), frame);
    ExpectShown(window, c.next);
    EXPECT_TRUE(boxes.Shown().empty());
    // The user closes the frame.
    host_.Frame(frame)->close();
    // The slot has to be free again before the next round opens its own window.
    EXPECT_TRUE(PumpUntil([&] { return hostrel::IsDlgActive(c.slot) == 0; }));
  }
  Scan(d, "05K03121");
  // The elements button opens the elements of the shown slide.
  arrabel::testing::ClickOn(d, panelry::IDC_KIVS_ELEMENTS);
  auto* elements = dynamic_cast<panelry::CKivElementsDlg*>(hostrel::GetDlg(hostrel::SlideElementsSlot));
  ASSERT_NE(elements, nullptr);
  EXPECT_EQ(elements->SlideId(), "3121");
  EXPECT_EQ(elements->ItemText(panelry::IDC_KIVELEM_BARCODE), "05K03121");
}

// A slide without samples, or hybridized but not balanced, is refused before
// the element display or the graph opens; the plate report needs the samples.
TEST_F(Kivs, TheAnalysisToolsOfAnUnpreparedSlideSaySoAndOpenNothing) {
  // Slide 3125 has both samples but no coefficient, so it counts as hybridized and not balanced.
  // Slide 3122 has no samples at all.
  AddSlide(3125, "05K03125", "Slide E", "BatchID = 3101, Probe1ID = 3111, Probe2ID = 3112");
  AddElements(3125, 4);
  panelry::CKivsDlg& d = OpenKivs("3122");
  // The element display tells the two states apart, with a message for each, while the graph asks
  // for balancing in both. The plate report of 3122 stays silent.
  const struct {
    const char* slide;
    int button;
    const char* box;  // empty: no box
  } cases[] = {
      {"05K03122", panelry::IDC_KIVS_VIEWELEMENTS, "This KIV has not been hybridized."},
      {"05K03122", panelry::IDC_KIVS_VIEWPLATES, ""},
      {"05K03122", panelry::IDC_KIVS_GRAPH, "You must first balance the KIV using the Adjustments dialog."},
      {"05K03125", panelry::IDC_KIVS_VIEWELEMENTS, "This KIV has not been balanced."},
      {"05K03125", panelry::IDC_KIVS_GRAPH, "You must first balance the KIV using the Adjustments dialog."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.slide) + " " + std::to_string(c.button));
    Scan(d, c.slide);
    BoxScript boxes;
    if (*c.box) boxes.Expect(c.box);
    arrabel::testing::ClickOn(d, c.button);
    ASSERT_EQ(boxes.Shown().size(), *c.box ? 1u : 0u);
    if (*c.box) {
      EXPECT_EQ(boxes.Shown()[0].caption, "KIVs");
    }
    for (int slot : {hostrel::ElementDisplaySlot, hostrel::PlateReportSlot, hostrel::GraphSlot})
      EXPECT_EQ(hostrel::IsDlgActive(slot), 0) << slot;
    // The one open dialog is the slides dialog itself.
    EXPECT_EQ(GetOpenDlgCount(), 1);
    EXPECT_TRUE(d.IsItemEnabled(c.button));
  }
}

TEST_F(Kivs, TheProductionStateLimitsTheAnalysisButtons) {
  // The states do not form a simple scale: 6 and 7 allow imaging, 8 allows the analysis as well,
  // but 24 allows neither, just like 5.
  const struct {
    int shipState;
    bool image, analysis;
  } cases[] = {{5, false, false}, {24, false, false}, {6, true, false}, {7, true, false}, {8, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shipState);
    Sql("UPDATE cust01.tblKIV SET ShipState = " + std::to_string(c.shipState) + " WHERE NumericID = 3121");
    panelry::CKivsDlg& d = OpenKivs("3121");
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_KIVS_IMAGE), c.image);
    for (int id : {panelry::IDC_KIVS_VIEWELEMENTS, panelry::IDC_KIVS_ADJUSTMENTS, panelry::IDC_KIVS_VIEWPLATES,
                   panelry::IDC_KIVS_GRAPH, panelry::IDC_KIVS_ELEMENTS, panelry::IDC_KIVS_LOCATIONMAP})
      EXPECT_EQ(d.IsItemEnabled(id), c.analysis) << id;
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVS_STATUS));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_CLOSE));
    PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlidesSlot); });
  }
}

TEST_F(Kivs, ASlideDeletedElsewhereIsReportedAndTheListReRead) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  Retype(d, panelry::IDC_KIVS_NAME, "Gone");
  // The row disappears while the dialog holds an unsaved name for it, so the click on Apply finds
  // nothing to update.
  Sql("DELETE FROM cust01.tblKIV WHERE NumericID = 3121");
  BoxScript boxes;
  boxes.Expect("This KIV has been deleted from the database.  The list of KIVs will be refreshed.");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_APPLY));
  EXPECT_TRUE(PumpUntil([&] { return d.KivList().NumRows() == 1; }));
  EXPECT_EQ(d.SelectedId(), "");
  // The typed name is dropped with the slide. Were the dialog still modified, it would offer to
  // save changes to a slide that no longer exists.
  EXPECT_FALSE(d.IsModified());
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_STATUS));
}

TEST_F(Kivs, ClosingWithChangesOffersToApplyThem) {
  panelry::CKivsDlg& d = OpenKivs("3121");
  Retype(d, panelry::IDC_KIVS_DESCRIPTION, "closing");
  BoxScript boxes;
  // Yes saves first and closes afterwards. The stored text is read once the slot is empty, so it
  // proves that the save was done by then.
  boxes.Expect("Would you like to apply changes to KIV: 05K03121?", platform::IDYES);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVS_CLOSE));
  EXPECT_TRUE(PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlidesSlot); }));
  EXPECT_EQ(Sql("SELECT Notes FROM cust01.tblKIV WHERE NumericID = 3121"), "closing");
}

TEST_F(Kivs, TheQcReportIsOfferedWhenTheSlidesReportCanBeRead) {
  const std::filesystem::path data = platform::TempDirectory() / "slides_qc";
  // Creates both folder levels and accepts them if an earlier run left them behind.
  std::filesystem::create_directories(data / "Qc");
  // The name is QC, the barcode and .pdf. The stream is a temporary that closes at the end of the
  // statement, so the file is complete before the dialog looks for it.
  std::ofstream(data / "Qc" / "QC05K03121.pdf") << "%PDF-1.4\n";
  ledgerin::ConfigureLedgerin("Cust01", "05", data.string(), nullptr);
  panelry::CKivsDlg& d = OpenKivs("3121");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVS_QCREPORT));
  // There is no QC05K03122.pdf in the folder, so the button goes off again when the slide changes.
  Scan(d, "05K03122");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVS_QCREPORT));
}

}  // namespace
