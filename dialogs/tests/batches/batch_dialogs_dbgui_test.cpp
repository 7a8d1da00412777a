// The batch dialogs driven offscreen on the test database: the arrayer
// parameters of a design batch taken from a plate set.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/tests/batches/BatchesFixture.h"
#include "dialogs/tests/support/DataMode.h"
#include "dialogs/tests/support/HostWindows.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "dialogs/tests/support/ServerClock.h"
#include "dialogs/tests/support/StampWindows.h"
#include "platform/ui/Help.h"
#include "printers/Ticketry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using batches_test::AddBatch;
using batches_test::Attributes;
using batches_test::BatchesWindow;
using batches_test::BatchPlates;
using panelry_test::OnNextModal;
using panelry_test::RightClickMenu;
using panelry_test::ServerDate;
using plates_test::Sql;
using platform::ui::Dialog;

// The laboratory's job-ticket objects, which the batches dialog creates as
// it opens.
struct JobTickets {
  // The check is an EXPECT because a constructor cannot use the ASSERT macros, which return from
  // the function they stand in. A failed registration is therefore recorded while the test goes
  // on.
  JobTickets() { EXPECT_EQ(TicketryRegisterServer(), platform::automation::S_OK); }
  // Undoes the registration, so the next test's constructor starts from an unregistered server.
  ~JobTickets() { TicketryUnregisterServer(); }
};

// Fixture for the arrayer parameters. Batch 301 has no batch type and no plates; its tie to design
// 31 lies wholly in two processing attributes, so a test that changes these changes what the
// dialog takes as the batch's design.
class BatchDialogs : public BatchesWindow {
 protected:
  // The base set-up comes first because it empties the stamp, tracking and attribute tables. A
  // batch added before it would lose those rows.
  void SetUp() override {
    BatchesWindow::SetUp();
    AddBatch(301, "Liver run");
    // SetAttributeValue is called between OpenConnection and CloseConnection. The pair is closed
    // again here, before a test calls one of the dialog entry points.
    ledgerin::OpenConnection();
    // The attribute is stored for batch 301 of customer 05 under state 13, the state the fixture
    // names 'Ordered'. Values under state 14 are kept apart from these, which the test of a batch
    // with arrays relies on.
    ledgerin::SetAttributeValue(301, "05", 4, 13, "Kiv Design", "31");
    ledgerin::SetAttributeValue(301, "05", 4, 13, "Kiv Design Tips", "16");
    ledgerin::CloseConnection();
  }
};

// The first column a data combo's list shows, where a user clicks.
int FirstShownColumn(hostrel::CSSDBCombo& combo) {
  // The scan stops at the last column even if that one is hidden too, so the result is a valid
  // index whenever the table has columns. With columns 0 and 1 hidden out of four it returns 2;
  // with no columns at all it returns 0.
  int shown = 0;
  while (shown < combo.Table()->model()->columnCount() - 1 && combo.Table()->isColumnHidden(shown)) ++shown;
  return shown;
}

// Cancel on the arrayer parameters, its question on changes answered No.
void CancelArrayer(Dialog& d) {
  // The pointer form of the cast gives null for another kind of dialog. Such a dialog is still
  // cancelled below, but without a scripted question.
  auto* arrayer = dynamic_cast<panelry::CArrayerParametersDlg*>(&d);
  // The script has to exist before the click, because the question comes up while the click is
  // being handled. It is expected just when the dialog reports a change, since an unchanged dialog
  // closes without asking.
  BoxScript boxes;
  if (arrayer && arrayer->IsModified())
    boxes.Expect("The Arrayer parameters have changed. Do you want to save them?", platform::IDNO);
  // If Cancel cannot be clicked, the dialog is rejected directly. Otherwise its modal loop would
  // go on and the entry call that opened it would not return.
  if (!arrabel::testing::ClickOn(d, platform::IDCANCEL)) d.reject();
}

// The window fits a 1024 x 768 screen.
void ExpectFits(QWidget& w) {
  // The frame geometry counts the title bar and borders of a top-level window, so the limit
  // applies to the space really taken on the screen and not just to the contents.
  EXPECT_LE(w.frameGeometry().width(), 1024);
  EXPECT_LE(w.frameGeometry().height(), 768);
}

// Follows a design batch from the dialog to the database. The handler does the user's part while
// the entry call below is blocked in the dialog; after that call returns, the plates, batch type,
// layout and attributes are read back from the tables.
TEST_F(BatchDialogs, ArrayerParametersOfADesignBatchTakeFourTipsFromThePlateSet) {
  // Set by the handler and checked at the end. Without it the test could pass with no dialog
  // shown, as the handler's checks would not have run.
  bool acted = false;
  std::string dayBefore, dayAfter, assigned;
  // The handler must be registered before the dialog is opened, because the entry call does not
  // return until the dialog is closed.
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    // A cast to a reference throws if another dialog came up, so the lines below cannot work on
    // the wrong window.
    auto& d = dynamic_cast<panelry::CArrayerParametersDlg&>(dialog);
    ExpectFits(d);
    // Sixteen tips: the design has no compressed plate set.
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_TIPS), "16");
    // No row of tblKiv refers to batch 301, so fabrication counts as pending. One such row turns
    // the text into "Fabrication Complete", as a later test shows.
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_FABSTATUS), "Fabrication Pending");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_SPACING), "175");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_PLATESET));
    // The user selects the tips shown and types the new count over them.
    ASSERT_TRUE(arrabel::testing::ClickInto(d, panelry::IDC_ARRAYER_TIPS));
    // Ctrl+A selects the "16" already in the field, so the typed "4" replaces it and does not join
    // it.
    ASSERT_TRUE(arrabel::testing::PressKey(d, Qt::Key_A, "", Qt::ControlModifier));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_TIPS, "4"));
    // The change from 16 to 4 tips is what opens the plate-set list: it was disabled a few lines
    // above, and nothing else was edited in between.
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_ARRAYER_PLATESET));
    auto* sets = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_ARRAYER_PLATESET);
    // The fixture gives design 31 three sets, 501, 502 and 503, of which two are listed. The count
    // is asserted because the next step picks a row by its index.
    ASSERT_EQ(sets->GetRows(), 2);
    // The pick goes to a visible column, since a hidden one has no cell to click. Row 0 is set
    // 501, as its ten plates and the stored "Plate Set=501" confirm.
    ASSERT_TRUE(arrabel::testing::PickComboRow(*sets, 0, FirstShownColumn(*sets)));
    auto* plates = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_ARRAYER_PLATES);
    // Set 501 holds plates 101 to 110 at indexes 1 to 10. Grid rows count from 0, so row 1 is
    // plate 102.
    EXPECT_EQ(plates->GetRows(), 10);
    EXPECT_EQ(plates->CellText(1, 0), "102");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_PRINTS2));
    // Compute fills in the rows and columns each tip prints. The result agrees with the eight
    // plates found in the batch at the end: 8 x 96 wells over 4 tips is 192 spots a tip, which 14
    // x 14 = 196 positions can hold while 13 x 14 = 182 could not.
    arrabel::testing::ClickOn(d, panelry::IDC_ARRAYER_COMPUTE);
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_ROWS), "14");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_COLS), "14");
    arrabel::testing::SaveScreenshot(d, "arrayer_parameters");
    // Assigned By is required.
    {
      // The script has a block of its own, so the expected message belongs to this one OK click
      // and not to the second, which must succeed.
      BoxScript boxes;
      boxes.Expect("Assigned By Information is required");
      // A refused OK has to leave the dialog open with the edits still marked as changed; the
      // visible and modified checks cover both halves.
      arrabel::testing::ClickOn(d, platform::IDOK);
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(d.IsModified());
    }
    arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_ASSIGNEDBY, "tester (Test User)");
    // Entering the empty assigned date fills today's.
    dayBefore = ServerDate();
    // The server's date is read just before and just after the click. If midnight falls between
    // the two readings, the filled date may match either of them, and the test still holds.
    arrabel::testing::ClickInto(d, panelry::IDC_ARRAYER_ASSIGNEDDATE);
    dayAfter = ServerDate();
    // The text is copied out here because the dialog can no longer be asked once the entry call
    // has returned.
    assigned = d.ItemText(panelry::IDC_ARRAYER_ASSIGNEDDATE);
    arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_INSTRUCTIONS, "slow");
    // With Assigned By filled in, the same button now saves and closes, which lets the entry call
    // below return.
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  BoxScript boxes;
  // Opens the dialog and blocks; the whole handler above runs inside this call.
  EXPECT_EQ(ArrayerParametersDialog("301", 0, nullptr), 1);
  EXPECT_TRUE(acted);
  // Eight of the ten plates listed are stored. Plates 103 and 104 are left out and 102 comes last,
  // so the print order is not simply the order of the set.
  EXPECT_EQ(BatchPlates(301), "101,105,106,107,108,109,110,102");
  // Saving gives the batch a new type named after its design. The fixture sets the highest version
  // of design 31 to 8, so the next is 8 + 1 = 9, written with two digits: "Liver.09".
  EXPECT_EQ(Sql("SELECT t.Name FROM cust01.tblBatch b JOIN cust01.tblBatchType t ON t.NumericID = b.BatchTypeID"),
            "Liver.09");
  // The four tips are stored as a 2 x 2 head, next to the 14 x 14 rows and columns that Compute
  // showed.
  EXPECT_EQ(Sql("SELECT TipRows || 'x' || TipCols || ',' || RowsPerArray || 'x' || ColsPerArray FROM cust01.tblBatch"),
            "2x2,14x14");
  // All attributes come back as one text of "name=value" lines. Each check searches it for a
  // single pair, so further attributes do no harm, and a failure prints the whole text.
  const std::string attributes = Attributes(301);
  EXPECT_NE(attributes.find("Arraying Notes=slow"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("Assigned By=tester (Test User)"), std::string::npos) << attributes;
  // What is stored is the id of the plate set, 501, and not the row picked in the list.
  EXPECT_NE(attributes.find("Plate Set=501"), std::string::npos) << attributes;
  EXPECT_TRUE(assigned == dayBefore || assigned == dayAfter) << assigned;
  // The date is stored as the very text the field showed, so it is compared with the captured
  // value and not formatted again.
  EXPECT_NE(attributes.find("Assigned Date=" + assigned), std::string::npos) << attributes;
}

// The rights of the fixture's user come back whatever a test did with them.
struct RestoreRights {
  // Removes what is left of the user's six rights before inserting 7501 to 7506 again, so it works
  // whether a test removed none, some or all of them and leaves no duplicates. As a destructor it
  // also runs when a failed ASSERT leaves the test early.
  ~RestoreRights() {
    Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) SELECT 7, generate_series(7501, 7506)");
  }
};

// Runs the same click twice, first with write access and then without. The first pass must store
// nothing, because the second one again expects to find the date empty.
TEST_F(BatchDialogs, EnteringTheEmptyAssignedDateFillsTodayUnlessReadOnly) {
  // Declared ahead of the loop so that it outlives both passes; the right removed in the second
  // pass comes back when the test ends.
  RestoreRights restore;
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "write access");
    // Right 7501 is taken away before the dialog is opened in this pass. Without it a click into
    // the date field must leave the field empty.
    if (readOnly) Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 7501");
    std::string before, shown, after;
    bool asked = false;
    OnNextModal([&](Dialog& d) {
      ASSERT_EQ(d.ItemText(panelry::IDC_ARRAYER_ASSIGNEDDATE), "");
      // These two readings enclose the click, so a change of day during it cannot fail the
      // comparison.
      before = ServerDate();
      arrabel::testing::ClickInto(d, panelry::IDC_ARRAYER_ASSIGNEDDATE);
      after = ServerDate();
      shown = d.ItemText(panelry::IDC_ARRAYER_ASSIGNEDDATE);
      BoxScript boxes;
      // The filled date counts as a change, so with write access Cancel asks about saving. The
      // answer No keeps the date out of the database.
      if (!readOnly) boxes.Expect("The Arrayer parameters have changed. Do you want to save them?", platform::IDNO);
      arrabel::testing::ClickOn(d, platform::IDCANCEL);
      // The result is copied out because the script ends with the handler, while the check comes
      // after the dialog has closed.
      asked = !boxes.Shown().empty();
    });
    ArrayerParametersDialog("301", 0, nullptr);
    if (readOnly) {
      EXPECT_EQ(shown, "");
    } else {
      EXPECT_TRUE(shown == before || shown == after) << shown;
      // Guards the comparison above: two empty server dates would match an empty field as well.
      EXPECT_FALSE(shown.empty());
    }
    // The question must come up with write access and stay away without it. Read-only use leaves
    // nothing to save.
    EXPECT_EQ(asked, !readOnly);
    // Holds for both passes: after the first because the answer was No, after the second because
    // nothing was filled in.
    EXPECT_EQ(Attributes(301).find("Assigned Date="), std::string::npos);
  }
}

// Three texts are typed in turn: a barcode that no batch has, an unfinished one, and the barcode
// of batch 302. The chosen batch may change at the last of them.
TEST_F(BatchDialogs, ATypedBatchBarcodeChoosesThatBatch) {
  AddBatch(302, "Second run");
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::CArrayerParametersDlg&>(dialog);
    auto* list = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_ARRAYER_BATCH);
    {
      BoxScript boxes;
      // The message is scripted before typing, because the lookup runs as soon as the barcode has
      // been typed.
      boxes.Expect("Requested Plate Group not found.");
      EXPECT_TRUE(arrabel::testing::TypeOver(*list, "05499999"));
      // A failed lookup must leave the parameters on batch 301, so that a later save cannot go to
      // a batch the user did not choose.
      EXPECT_EQ(d.Parameters().BatchID, 301);
    }
    EXPECT_TRUE(arrabel::testing::TypeOver(*list, "0541"));
    // While the text is an unfinished barcode, OK is disabled. It comes back two lines later, once
    // the full barcode of batch 302 has been found.
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(arrabel::testing::TypeOver(*list, panelry::Common::BuildBarcode("05", 302, "4")));
    EXPECT_EQ(d.Parameters().BatchID, 302);
    EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
    // A batch without design shows its type in the plate-set list and its own plates.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_PLATESET));
    // Batch 302 was added with no tip values and no attributes, so the 4 is what the dialog shows
    // for a batch that has none stored.
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_TIPS), "4");
    // The helper copes with both outcomes: it expects the save question if choosing the batch left
    // the dialog modified, and none if it did not.
    CancelArrayer(d);
  });
  // The entry returns 1 after Cancel just as it did after a successful OK, so the return value
  // does not tell whether anything was saved.
  EXPECT_EQ(ArrayerParametersDialog("301", 0, nullptr), 1);
  EXPECT_TRUE(acted);
}

// Once a batch has arrays, the dialog becomes a view of how they were made. The values must come
// from state 14, and both OK and Compute must be out of reach.
TEST_F(BatchDialogs, ABatchWithArraysIsReadFromItsFabricationValuesAndCannotBeSaved) {
  // This single array row naming batch 301 is what turns the batch into a fabricated one.
  Sql("INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID) VALUES (900, '05200900', 301)");
  ledgerin::OpenConnection();
  // "Tip Rows" is stored twice on purpose, as 4 under state 14 and as 2 under state 13. The dialog
  // should show 4 x 4 = 16 tips; with the value of state 13 the product would be 2 x 4 = 8.
  ledgerin::SetAttributeValue(301, "05", 4, 14, "Tip Rows", "4");
  ledgerin::SetAttributeValue(301, "05", 4, 14, "Tip Cols", "4");
  ledgerin::SetAttributeValue(301, "05", 4, 14, "Rows Per Subarray", "16");
  ledgerin::SetAttributeValue(301, "05", 4, 13, "Tip Rows", "2");
  ledgerin::CloseConnection();
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::CArrayerParametersDlg&>(dialog);
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_FABSTATUS), "Fabrication Complete");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_TIPS), "16");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_ROWS), "16");
    // No spacing was stored under state 14, so the field stays empty. The 175 offered for a
    // pending batch must not appear here as if it had been used.
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_SPACING), "");
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_COMPUTE));
    CancelArrayer(d);
  });
  EXPECT_EQ(ArrayerParametersDialog("301", 1, nullptr), 1);
  EXPECT_TRUE(acted);
}

}  // namespace

namespace {

using arrabel::testing::ClickOn;

// Fixture for the batches dialog. Batch 250 has a type but no design, and holds plates 115 and 114
// in that order. As the ids run downwards, a list sorted by id can be told from one in print
// order.
class BatchesDialog : public BatchesWindow {
 protected:
  void SetUp() override {
    BatchesWindow::SetUp();
    AddBatch(250, "Loose run", "7");
    Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Custom', 0);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (250, 1, 115, 0),"
        " (250, 2, 114, 0)");
  }
  // Unlike the arrayer and order dialogs, this one does not block: the entry returns while the
  // window is open, and the window is then fetched from its slot. If it is already open, the same
  // object comes back with the data it has read, so a test that changes rows and wants them read
  // anew must close it first.
  panelry::CPlateGroups& Open(const char* batchId) {
    EXPECT_EQ(PlateGroupsDialog(batchId, nullptr), 1);
    auto* d = dynamic_cast<panelry::CPlateGroups*>(hostrel::GetDlg(hostrel::PlateGroupsSlot));
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // As a member of the fixture it is built before SetUp and destroyed after TearDown, so the
  // server stays registered for the whole life of a dialog.
  JobTickets tickets_;
};

// Covers the opening state of the dialog and then New, which takes the dialog to a batch of its
// own.
TEST_F(BatchesDialog, OpeningTwiceGivesOneDialogAndNewGivesATypeFourBarcode) {
  panelry::CPlateGroups& d = Open("250");
  // Compares addresses, so a second window with the same contents would fail.
  EXPECT_EQ(&Open("250"), &d);
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "Plate Groups");
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCHES_NAME), "Loose run");
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCHES_COUNT), "2");
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCHES_ORDERSTATUS), "Order Pending");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_COPY));
  // "&Generate Order" follows the production buttons' rule.
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_GENERATE));
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_ORDER));
  // The move buttons are pictures; the production buttons have their labels.
  for (int id : {panelry::IDC_BATCHES_UP, panelry::IDC_BATCHES_DOWN}) {
    // The icon is asked of the button itself, so the lookup is asserted first; a missing button
    // would otherwise be used through a null pointer.
    auto* button = d.ItemAs<QPushButton>(id);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull()) << id;
    EXPECT_TRUE(button->text().isEmpty()) << id;
  }
  // The captions are searched among all labels of the window, so the test does not depend on their
  // ids or on where they are placed.
  std::set<std::string> labels;
  for (QLabel* label : d.findChildren<QLabel*>()) labels.insert(label->text().toStdString());
  for (const char* text :
       {"Set Number of KIVs to Fabricate", "Configure Arrayer Parameters", "Place Fabrication Request"})
    EXPECT_TRUE(labels.count(text)) << text;
  ExpectFits(d);
  // The available plates arrive in the background.
  auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_AVAILABLE);
  // Events have to be processed for the rows to arrive, so the wait pumps them. Fifteen is the
  // number of plates the fixture adds, 101 to 115.
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return available->GetRows() == 15; }));
  arrabel::testing::SaveScreenshot(d, "batches");
  BoxScript boxes;
  // The fixture sets the highest batch number to 300, so the next batch is 301 and its barcode can
  // be built before the click.
  const std::string barcode = panelry::Common::BuildBarcode("05", 301, "4");
  boxes.Expect("Batch : " + barcode + " was sucessfully created.");
  ClickOn(d, panelry::IDC_BATCHES_NEW);
  EXPECT_EQ(d.Batch().BatchID, 301);
  EXPECT_EQ(d.Batch().Barcode, barcode);
  EXPECT_EQ(Sql("SELECT Barcode FROM cust01.tblBatch WHERE NumericID = 301"), barcode);
  // The dialog has moved from batch 250 to the new one, which has no plates; the count of 2 shown
  // before must not remain.
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCHES_COUNT), "0");
}

// Each apply compares the stamp read with the batch to the one now stored. The test meets a
// foreign stamp twice, answering Refresh and then Overwrite, and ends with an apply that finds its
// own stamp and asks nothing.
TEST_F(BatchesDialog, ApplyAgainstAStampChangedByASecondConnectionShowsTheConflict) {
  panelry_test::StampWindows stamps;
  // A reference to the live list, so its size grows with each conflict window. The counts 1, 2 and
  // 2 below are running totals.
  const auto& shown = stamps.shown;
  panelry::CPlateGroups& d = Open("250");
  arrabel::testing::ClearByKeys(d, panelry::IDC_BATCHES_NAME);
  arrabel::testing::TypeInto(d, panelry::IDC_BATCHES_NAME, "Renamed");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_APPLY));
  // The other user's change must come after the dialog has read the batch. Just the stamp is
  // changed, not the name, so the stamp alone has to reveal the conflict.
  Sql("UPDATE cust01.tblBatchStats SET UpdatedBy = 9, UpdatedTime = '2026-12-15 09:00:00' WHERE NumericID = 250");
  // The answer is set up before the click, because the conflict window appears while Apply is
  // still running.
  stamps.AnswerNext(ledgerin::StampDialog::Refresh);
  ClickOn(d, panelry::IDC_BATCHES_APPLY);
  // Refresh: nothing written, the batch shown as stored.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], ledgerin::StampDialog::RefreshOptions);
  // The stored name was not touched by the other user, so "Loose run" here shows that Refresh did
  // not write the edit.
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatch WHERE NumericID = 250"), "Loose run");
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCHES_NAME), "Loose run");
  // Changed again by the other user; this time Overwrite writes the edit.
  Sql("UPDATE cust01.tblBatchStats SET UpdatedBy = 9, UpdatedTime = '2026-12-15 09:30:00' WHERE NumericID = 250");
  // Refresh dropped the first edit, so the name has to be typed again before there is something to
  // overwrite.
  arrabel::testing::ClearByKeys(d, panelry::IDC_BATCHES_NAME);
  arrabel::testing::TypeInto(d, panelry::IDC_BATCHES_NAME, "Renamed");
  stamps.AnswerNext(ledgerin::StampDialog::Overwrite);
  ClickOn(d, panelry::IDC_BATCHES_APPLY);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatch WHERE NumericID = 250"), "Renamed");
  // After Overwrite the edit is stored, so the dialog no longer counts as changed.
  EXPECT_FALSE(d.IsModified());
  // The stamp is now this user's: the next apply asks nothing.
  arrabel::testing::ClearByKeys(d, panelry::IDC_BATCHES_NAME);
  arrabel::testing::TypeInto(d, panelry::IDC_BATCHES_NAME, "Third");
  ClickOn(d, panelry::IDC_BATCHES_APPLY);
  // Still 2: the last apply opened no conflict window, since the stamp stored by the overwrite is
  // the one the dialog now holds.
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatch WHERE NumericID = 250"), "Third");
  // One entry for each of the two conflicts; Overwrite was on offer both times, including the one
  // answered with Refresh.
  EXPECT_EQ(stamps.overwriteOffered, (std::vector<bool>{true, true}));
}

// Starts from 115, 114, appends 101 and moves it up one place. The database is checked after
// Apply, so the order shown and the order stored must agree.
TEST_F(BatchesDialog, PlatesAreAddedAndMovedIntoPrintOrder) {
  panelry::CPlateGroups& d = Open("250");
  auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_AVAILABLE);
  auto* plates = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_PLATES);
  // The list fills in the background, and a click made before the rows are there would have no
  // cell to hit.
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return available->GetRows() == 15; }));
  // The first available plate (101) is added at the end.
  ASSERT_TRUE(arrabel::testing::ClickCell(*available, 0, 0));
  {
    BoxScript boxes;
    boxes.Expect("1 item(s) added.");
    ClickOn(d, panelry::IDC_BATCHES_ADD);
  }
  // Asserted because row 2, the last of three, is read and clicked next. Rows count from 0.
  ASSERT_EQ(plates->GetRows(), 3);
  EXPECT_EQ(plates->CellText(2, 0), "101");
  // Adding a plate does not choose it, so the move buttons stay disabled until a row is clicked.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_BATCHES_UP));
  // Choosing it offers the moves; up once puts it second.
  ASSERT_TRUE(arrabel::testing::ClickCell(*plates, 2, 0));
  ASSERT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_UP));
  // One step up swaps the plate with its neighbour: 115, 114, 101 becomes 115, 101, 114.
  ClickOn(d, panelry::IDC_BATCHES_UP);
  ClickOn(d, panelry::IDC_BATCHES_APPLY);
  EXPECT_EQ(BatchPlates(250), "115,101,114");
  EXPECT_FALSE(d.IsModified());
}

// The right-button menus: the batch's plates print under the batch's
// barcode and export to a file named after it; the available plates only
// export; without a chosen plate every entry is grayed.
TEST_F(BatchesDialog, TheGridMenusPrintAndExportThePlatesOfTheBatchOrTheAvailableOnes) {
  // The steps build on each other: the menu is first opened with no plate chosen, then on a row,
  // which chooses it and enables the entries used for printing and exporting.
  panelry::CPlateGroups& d = Open("250");
  auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_AVAILABLE);
  auto* plates = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_PLATES);
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return available->GetRows() == 15; }));
  // Gives the middle of a row's first cell in the coordinates of the table's viewport, which is
  // also the widget that gets the right click.
  const auto rowAt = [](hostrel::CSSDBGrid& grid, int row) {
    return grid.Table()->visualRect(grid.Table()->model()->index(row, 0)).center();
  };
  QWidget& plateCells = *plates->Table()->viewport();
  // A right click below the batch's plates, none of them chosen.
  const QPoint belowPlates(4, plateCells.height() - 3);
  ASSERT_EQ(plates->Table()->rowAt(belowPlates.y()), -1);
  ASSERT_EQ(hostrel::NumItemsSelected(plates, nullptr, nullptr), 0);
  // The helper lists each entry with "=0" for a grayed one and "=1" for one that can be used.
  EXPECT_EQ(
      RightClickMenu(plateCells, belowPlates),
      (std::vector<std::string>{"View Plate Information...=0", "Print Plate Group...=0", "Export Plate Group...=0"}));
  const std::filesystem::path folder = designs_test::WorkFolder();
  const std::filesystem::path pdf = folder / "plate-group-250.pdf", txt = folder / "plate-group-250.txt";
  // Files left by an earlier run are removed, so what is read below must have been written by this
  // one.
  std::filesystem::remove(pdf);
  std::filesystem::remove(txt);
  // Sends the printout to a PDF file, whose text can then be searched.
  plates->SetPrintOutputFile(pdf.string());
  {
    // A right click on the first plate chooses it.
    ASSERT_EQ(
        RightClickMenu(plateCells, rowAt(*plates, 0)),
        (std::vector<std::string>{"View Plate Information...=1", "Print Plate Group...=1", "Export Plate Group...=1"}));
    // With an entry named as the third argument the helper also runs it; without one it just
    // returns the menu.
    RightClickMenu(plateCells, rowAt(*plates, 0), "Print Plate Group...");
    const std::string text = panelry_test::PdfText(pdf.string());
    EXPECT_NE(text.find("Plate Group " + d.Batch().Barcode), std::string::npos) << text;
    EXPECT_NE(text.find("Generated by Quorvane Arrabel."), std::string::npos) << text;
    arrabel::testing::ChooserScript choosers;
    // The file chooser opens while the menu entry is being carried out, so its answer has to be
    // ready beforehand.
    choosers.Expect("", txt.string());
    RightClickMenu(plateCells, rowAt(*plates, 0), "Export Plate Group...");
    ASSERT_EQ(choosers.Shown().size(), 1u);
    // The name suggested to the user is the batch's barcode. The plate group detail window, in
    // contrast, suggests the batch's name.
    EXPECT_EQ(choosers.Shown()[0].request.fileName, d.Batch().Barcode);
    const std::string exported = designs_test::ReadFile(txt);
    // The line break in front of 115 shows that the plate starts a line of its own and that at
    // least one line comes before it.
    EXPECT_NE(exported.find("\r\n115\t"), std::string::npos) << exported;
  }
  EXPECT_EQ(RightClickMenu(*available->Table()->viewport(), rowAt(*available, 0)),
            (std::vector<std::string>{"View Plate Information...=1", "Export Available Plates...=1"}));
}

// Every attribute gets a value that contains its own name, so the eleven names give eleven rows to
// carry over to the copy.
TEST_F(BatchesDialog, CopyCarriesTheArrayingAttributes) {
  const char* names[] = {"Tip Rows",          "Tip Cols",          "Rows of Arrays",  "Cols of Arrays",
                         "Rows Per Subarray", "Cols Per Subarray", "Prints Per Well", "Assigned Date",
                         "Assigned By",       "Arraying Notes",    "Num KIVs Ordered"};
  ledgerin::OpenConnection();
  for (const char* name : names) ledgerin::SetAttributeValue(250, "05", 4, 13, name, std::string("x ") + name);
  // Replaces the text the loop stored for this attribute with a number.
  ledgerin::SetAttributeValue(250, "05", 4, 13, "Prints Per Well", "1");
  ledgerin::CloseConnection();
  panelry::CPlateGroups& d = Open("250");
  BoxScript boxes;
  // The boxes are expected in this order: the question with the barcode of batch 250, then the
  // message with that of the copy. The copy is 301, the fixture's highest number 300 plus 1.
  boxes.Expect("Do you want to make a copy of:\n\nPlate Group: " + panelry::Common::BuildBarcode("05", 250, "4"))
      .Expect("The new Batch is: " + panelry::Common::BuildBarcode("05", 301, "4"));
  ClickOn(d, panelry::IDC_BATCHES_COPY);
  EXPECT_EQ(d.Batch().BatchID, 301);
  // The plates are copied in print order, 115 before 114, and not sorted by id.
  EXPECT_EQ(BatchPlates(301), "115,114");
  // Eleven rows, one for each name in the list above; an attribute left behind by the copy would
  // lower the count.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblBatchProcessing WHERE NumericID = 301"), "11");
  EXPECT_EQ(Sql("SELECT Name || ':' || BatchTypeID FROM cust01.tblBatch WHERE NumericID = 301"), "Loose run:7");
}

// Three cases in turn: a slide present when the dialog opens, a slide added afterwards, and a
// database error in the middle of the delete. In each of them the batch must survive.
TEST_F(BatchesDialog, DeleteIsRefusedOnceSlidesExistAndAFailingDeleteCommitsNothing) {
  Sql("INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID) VALUES (900, '05200900', 250)");
  {
    // A batch with slides is locked: Delete is not offered.
    panelry::CPlateGroups& locked = Open("250");
    EXPECT_FALSE(locked.IsItemEnabled(panelry::IDC_BATCHES_DELETE));
    EXPECT_EQ(locked.ItemText(panelry::IDC_BATCHES_FABSTATUS), "Fabrication Complete");
    ASSERT_TRUE(ClickOn(locked, panelry::IDC_BATCHES_CLOSE));
    // Waits until the slot is empty. Otherwise the next Open would return this same locked dialog
    // and not read the batch again without its slide.
    ASSERT_TRUE(arrabel::testing::PumpUntil([] { return hostrel::GetDlg(hostrel::PlateGroupsSlot) == nullptr; }));
  }
  // Opened without slides, then given one elsewhere: Delete is offered but refused when run.
  Sql("DELETE FROM cust01.tblKiv");
  panelry::CPlateGroups& d = Open("250");
  ASSERT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_DELETE));
  // The slide arrives after the dialog has read the batch, so the Delete button is still enabled.
  // The refusal has to come from a check made when Delete runs.
  Sql("INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID) VALUES (900, '05200900', 250)");
  {
    BoxScript boxes;
    // The user confirms first and is refused afterwards, so the two boxes are expected in that
    // order.
    boxes.Expect("Are you sure you want to delete", platform::IDYES).Expect("This Plate Group can not be deleted.");
    EXPECT_TRUE(ClickOn(d, panelry::IDC_BATCHES_DELETE));
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblBatch"), "1");
  // Takes the slide away so that it no longer blocks the delete, then adds a trigger that raises
  // an error as soon as a row of tblBatch is to be deleted. Deletes already made in the other
  // tables must then be undone with it.
  Sql("DELETE FROM cust01.tblKiv;"
      "CREATE OR REPLACE FUNCTION cust01.test_fail_batch() RETURNS trigger AS $$ BEGIN"
      " RAISE EXCEPTION 'injected batch failure'; END $$ LANGUAGE plpgsql;"
      "CREATE TRIGGER test_fail_batch BEFORE DELETE ON cust01.tblBatch FOR EACH ROW EXECUTE FUNCTION "
      "cust01.test_fail_batch();");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you want to delete", platform::IDYES).Expect("injected batch failure");
    EXPECT_TRUE(ClickOn(d, panelry::IDC_BATCHES_DELETE));
  }
  // The trigger belongs to the database and not to this test, so it is dropped before other code
  // deletes batches.
  Sql("DROP TRIGGER test_fail_batch ON cust01.tblBatch; DROP FUNCTION cust01.test_fail_batch();");
  EXPECT_EQ(BatchPlates(250), "115,114");
  // One stamp row, one tracking row and one batch row make 3. A delete that committed part of its
  // work would give a smaller sum.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblBatchStats) + (SELECT count(*) FROM"
                " kivproduction.tblBatchProdInfo) + (SELECT count(*) FROM cust01.tblBatch)"),
            "3");
  // After the failure the dialog still stands on the batch, which still exists.
  EXPECT_EQ(d.Batch().BatchID, 250);
}

TEST_F(BatchesDialog, WithoutABatchFindPlatesAndAddRefuseAndChangeNothing) {
  // An empty id opens the dialog with no batch, which it holds as batch id 0.
  panelry::CPlateGroups& d = Open("");
  EXPECT_EQ(d.Batch().BatchID, 0);
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCHES_ORDERSTATUS), "");
  // Find Plates and Add are not offered without a batch.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_BATCHES_FIND));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_BATCHES_ADD));
  BoxScript boxes;
  // Copy is offered whenever no design is set; without a batch it copies nothing.
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_COPY));
  EXPECT_TRUE(ClickOn(d, panelry::IDC_BATCHES_COPY));
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_PLATES)->GetRows(), 0);
  EXPECT_FALSE(d.IsModified());
  // The two rows are the plates of batch 250, which is stored but not shown. Copy without a batch
  // must neither add to them nor take any away.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblBatchDtls"), "2");
}

// Delete, Add and Order are checked together for each tag, because the lock is meant to close all
// three. The limit lies between 1, still editable, and 2, locked; a missing tag counts as
// editable.
TEST_F(BatchesDialog, ForCustomerFiveOnlyATagOfTwoOrMoreLocksTheBatch) {
  struct Case {
    const char* tag;
    bool editable;
  };
  const Case cases[] = {{"NULL", true}, {"0", true}, {"1", true}, {"2", false}, {"3", false}};
  for (const Case& c : cases) {
    // The tag is set before the dialog opens, since the dialog is expected to show the lock from
    // the data it reads on opening.
    Sql(std::string("UPDATE cust01.tblBatch SET Tag = ") + c.tag);
    panelry::CPlateGroups& d = Open("250");
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_BATCHES_DELETE), c.editable) << c.tag;
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_BATCHES_ADD), c.editable) << c.tag;
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_BATCHES_ORDER), c.editable) << c.tag;
    // Each pass has to close the dialog. If it stayed open, the next Open would return it with the
    // state it had read for the previous tag.
    EXPECT_TRUE(ClickOn(d, panelry::IDC_BATCHES_CLOSE));
    EXPECT_EQ(hostrel::GetDlg(hostrel::PlateGroupsSlot), nullptr);
  }
}

TEST_F(BatchesDialog, OrderArraysSavesAndAFailedSaveKeepsTheDialogOnTheBatch) {
  // A second batch gives the order dialog's list something to change to.
  AddBatch(251, "Other run");
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::COrderKivsDlg&>(dialog);
    ExpectFits(d);
    EXPECT_EQ(d.ItemText(panelry::IDC_ORDER_DESIGN), "<User Defined>");
    EXPECT_EQ(d.ItemText(panelry::IDC_ORDER_STATUS), "Order Pending");
    // An order of 0 arrays is refused on saving. It is typed first so that the change of batch
    // below runs into that refusal.
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_NUMKIVS, "0");
    // Entering the empty box dates the order today; the user types another date over it.
    arrabel::testing::ClearByKeys(d, panelry::IDC_ORDER_DATE);
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_DATE, "12/15/2026");
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_BY, "tester (Test User)");
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_NOTES, "rush");
    arrabel::testing::SaveScreenshot(d, "order_arrays");
    {
      // A refused save on a batch change stays on the batch, edits kept.
      BoxScript boxes;
      // Picking another batch first asks about the unsaved order. The answer Yes starts the save,
      // which fails on the count of 0, and the change of batch has to be given up.
      boxes.Expect("Your KIV Order has changed. Do  you want to save it?", platform::IDYES)
          .Expect("Number of Kivs must be greater than 0");
      auto* batches = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_ORDER_BATCH);
      EXPECT_TRUE(arrabel::testing::PickComboRow(*batches, 0, FirstShownColumn(*batches)));  // the newest, 251
      // The dialog must still be on batch 250 with the 0 in its field, so the user can correct the
      // number and lose nothing.
      EXPECT_EQ(d.Order().BatchID, 250);
      EXPECT_EQ(d.ItemText(panelry::IDC_ORDER_NUMKIVS), "0");
      EXPECT_TRUE(d.IsModified());
    }
    arrabel::testing::ClearByKeys(d, panelry::IDC_ORDER_NUMKIVS);
    // The number is saved as a value and not as typed text, so "007" comes back as "7" in the
    // field and in the stored attribute.
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_NUMKIVS, "007");
    ClickOn(d, panelry::IDC_ORDER_APPLY);
    EXPECT_FALSE(d.IsModified());
    EXPECT_EQ(d.ItemText(panelry::IDC_ORDER_NUMKIVS), "7");
    ClickOn(d, panelry::IDC_ORDER_CLOSE);
  });
  BoxScript boxes;
  EXPECT_EQ(LaunchOrderKivsDialog("250", nullptr), 1);
  EXPECT_TRUE(acted);
  EXPECT_EQ(Sql("SELECT to_char(OrderDate, 'MM/DD/YYYY') FROM cust01.tblBatch WHERE NumericID = 250"), "12/15/2026");
  // The lines come sorted by name. The order date is absent here because it is kept in the batch
  // row, as the check above reads it.
  EXPECT_EQ(Attributes(250), "Notes=rush\nNum KIVs Ordered=7\nOrdered By=tester (Test User)");
  // Apply places the order: the tracking row, which started in state 12, now stands at 13 with 14
  // as the requested state. Its name has changed as well, from the batch's "Loose run" to the
  // type's "Custom".
  EXPECT_EQ(Sql("SELECT Name || ':' || CurState || ':' || RecState || ':' || ReqState FROM"
                " kivproduction.tblBatchProdInfo WHERE NumericID = 250"),
            "Custom:13:13:14");
}

// A barcode typed into the design list acts like a choice from it. An unknown one must leave the
// batch as it was; the barcode of design 32 sets the design and clears the plates.
TEST_F(BatchesDialog, ADesignBarcodeTypedIntoTheDesignListChoosesThatDesign) {
  AddBatch(252, "Untyped run");
  Sql("INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (252, 1, 113, 0), (252, 2, 112, 0)");
  panelry::CPlateGroups& d = Open("252");
  auto* plates = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCHES_PLATES);
  ASSERT_EQ(plates->GetRows(), 2);
  // Checked at the start so that the later results have a clear cause: the list can be used, and
  // Apply is still disabled because nothing has changed.
  ASSERT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_DESIGN));
  ASSERT_FALSE(d.IsItemEnabled(panelry::IDC_BATCHES_APPLY));
  auto* design = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_BATCHES_DESIGN);
  {
    // A barcode no design has: the list goes back to what it showed.
    const std::string shown = design->GetText();
    BoxScript boxes;
    boxes.Expect("Requested Barcode not found.");
    arrabel::testing::ClearByKeys(d, panelry::IDC_BATCHES_DESIGN);
    // Built with type "6" like the real design barcode below, but for number 99, which the fixture
    // does not add.
    arrabel::testing::TypeInto(d, panelry::IDC_BATCHES_DESIGN, panelry::Common::BuildBarcode("05", 99, "6"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(design->GetText(), shown);
    EXPECT_EQ(d.Batch().DesignID, 0);
    // The failed lookup must also leave the plate grid alone, because a successful choice empties
    // it.
    EXPECT_EQ(plates->GetRows(), 2);
  }
  const std::string brain = panelry::Common::BuildBarcode("05", 32, "6");
  arrabel::testing::ClearByKeys(d, panelry::IDC_BATCHES_DESIGN);
  arrabel::testing::TypeInto(d, panelry::IDC_BATCHES_DESIGN, brain);
  EXPECT_EQ(d.Batch().DesignID, 32);
  EXPECT_EQ(design->GetText(), brain);
  // The batch held plates 113 and 112, which the fixture puts in a set of design 31. Choosing
  // design 32 leaves none of them in the grid.
  EXPECT_EQ(plates->GetRows(), 0);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCHES_APPLY));
  // Drops the modified mark, so the dialog holds no pending edit when the test ends.
  d.SetModified(0);
}

// Saving through the question on closing differs from Apply. Both store the date and the
// attributes, but Apply also moves the production row on, and closing must leave that row alone.
TEST_F(BatchesDialog, EnteringTheEmptyDateOrderedFillsTodayAndTheCloseQuestionOnlySaves) {
  // The columns that may be NULL are wrapped in coalesce, because in SQL joining a NULL into a
  // text makes the whole result NULL, which would hide a change in the other columns.
  const std::string production =
      "SELECT Name || ':' || CurState || ':' || coalesce(RecState::text, '') || ':' || coalesce(ReqState::text, '') ||"
      " ':' || coalesce(Received::text, '') FROM kivproduction.tblBatchProdInfo WHERE NumericID = 250";
  // Taken before the dialog opens and compared with the same query at the end.
  const std::string tracked = Sql(production);
  std::string before, shown, after;
  bool applyEnabled = false;
  OnNextModal([&](Dialog& d) {
    ASSERT_EQ(d.ItemText(panelry::IDC_ORDER_DATE), "");
    // Apply starts disabled, so its being enabled after the click shows that the filled date
    // counts as an edit.
    ASSERT_FALSE(d.IsItemEnabled(panelry::IDC_ORDER_APPLY));
    before = ServerDate();
    arrabel::testing::ClickInto(d, panelry::IDC_ORDER_DATE);
    after = ServerDate();
    shown = d.ItemText(panelry::IDC_ORDER_DATE);
    // Read inside the handler, as the dialog is gone once the entry call returns.
    applyEnabled = d.IsItemEnabled(panelry::IDC_ORDER_APPLY);
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_BY, "tester (Test User)");
    arrabel::testing::TypeInto(d, panelry::IDC_ORDER_NOTES, "closing");
    BoxScript boxes;
    boxes.Expect("Your KIV Order has changed. Do  you want to save it?", platform::IDYES);
    ClickOn(d, panelry::IDC_ORDER_CLOSE);
  });
  EXPECT_EQ(LaunchOrderKivsDialog("250", nullptr), 1);
  EXPECT_TRUE(shown == before || shown == after) << shown;
  // An empty field could otherwise pass the comparison above if the server's date came back empty
  // too.
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(applyEnabled);
  const std::string attributes = Attributes(250);
  EXPECT_NE(attributes.find("Notes=closing"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("Ordered By=tester (Test User)"), std::string::npos) << attributes;
  // The date in the batch row, formatted as the field formats it, must be the day that was shown
  // to the user.
  EXPECT_EQ(Sql("SELECT to_char(OrderDate, 'MM/DD/YYYY') FROM cust01.tblBatch WHERE NumericID = 250"), shown);
  // Saved, not placed: the production row is as it was.
  EXPECT_EQ(Sql(production), tracked);
}

}  // namespace

namespace {

// Fixture for the plate group detail window. It has the same batch 250 as the batches tests, plus
// a print layout of 2 x 2 tips with 8 x 6 spots each, and a data folder of its own.
class PlateGroupDetail : public BatchesWindow {
 protected:
  void SetUp() override {
    BatchesWindow::SetUp();
    AddBatch(250, "Loose run", "7");
    // Plate 115 has index 1 and plate 114 has index 2. The exports are expected to follow this
    // index and not the plate ids.
    Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Custom', 0);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (250, 1, 115, 0),"
        " (250, 2, 114, 0);"
        "UPDATE cust01.tblBatch SET TipRows = 2, TipCols = 2, RowsPerArray = 8, ColsPerArray = 6, RowsOfArrays = 1,"
        " ColsOfArrays = 1");
  }
  // The data root is a folder of the test's own, for the arrayer's files.
  void Configure() override {
    // The folder is made before the dialogs are configured with this root; the array list test
    // later puts the arrayer's file into it.
    std::filesystem::create_directories(Root() / "FAB");
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", Root().string().c_str(), arrabel::testing::Dsn().c_str(), 1, 7, &window_,
                               &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
              1);
  }
  static std::filesystem::path Root() { return designs_test::WorkFolder() / "root"; }
  panelry::CPlateListDlg& Open(const char* batchId) {
    EXPECT_EQ(PlateListDialog(batchId, nullptr), 1);
    auto* d = dynamic_cast<panelry::CPlateListDlg*>(hostrel::GetDlg(hostrel::PlateListSlot));
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // The field is cleared by key presses before typing, because it already shows the stored text
  // and typing alone would not replace it.
  void Retype(Dialog& d, int id, const std::string& text) {
    arrabel::testing::ClearByKeys(d, id);
    arrabel::testing::TypeInto(d, id, text);
  }
  JobTickets tickets_;
};

// First a save that succeeds, then one the database refuses, and last a close that gives the edits
// up. The refused save must leave the window, the edits and the stored row as they were.
TEST_F(PlateGroupDetail, NameAndNotesAreAppliedUnderTheStampAndARefusedSaveKeepsTheEdits) {
  panelry::CPlateListDlg& d = Open("250");
  EXPECT_EQ(&Open("250"), &d);
  ExpectFits(d);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_TYPE), "Custom");
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_DESCRIPTION), "Loose run");
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_PLATELIST_GRID)->GetRows(), 2);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_PLATELIST_EXPORT));
  arrabel::testing::SaveScreenshot(d, "plate_group_detail");
  Retype(d, panelry::IDC_PLATELIST_DESCRIPTION, "Described");
  Retype(d, panelry::IDC_PLATELIST_NOTES, "noted");
  ClickOn(d, panelry::IDC_PLATELIST_APPLY);
  EXPECT_EQ(Sql("SELECT Name || ':' || Notes FROM cust01.tblBatch"), "Described:noted");
  EXPECT_FALSE(d.IsModified());

  // A save the database refuses keeps the dialog open with the edits.
  Sql("ALTER TABLE cust01.tblBatch ADD CONSTRAINT test_notes CHECK (Notes IS NULL OR Notes <> 'refused')");
  // This value breaks the constraint just added, so the dialog accepts the text and the database
  // rejects it on saving.
  Retype(d, panelry::IDC_PLATELIST_NOTES, "refused");
  {
    BoxScript boxes;
    // Closing with edits first asks whether to apply them. The Yes leads to the failing save,
    // whose error comes second.
    boxes
        .Expect("Would you like to apply changes to Plate Group: " + panelry::Common::BuildBarcode("05", 250, "4"),
                platform::IDYES)
        .Expect("Database Error: ");
    ClickOn(d, panelry::IDC_PLATELIST_CLOSE);
  }
  // The constraint is part of the shared table and would outlive this test, so it goes as soon as
  // the refusal has been seen.
  Sql("ALTER TABLE cust01.tblBatch DROP CONSTRAINT test_notes");
  // The slot must still hold the very same window: a failed save cancels the close.
  ASSERT_EQ(hostrel::GetDlg(hostrel::PlateListSlot), &d);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_NOTES), "refused");
  EXPECT_EQ(Sql("SELECT Notes FROM cust01.tblBatch"), "noted");
  {
    BoxScript boxes;
    // The answer No drops the edits, and this time the window does close.
    boxes.Expect("Would you like to apply changes to Plate Group", platform::IDNO);
    ClickOn(d, panelry::IDC_PLATELIST_CLOSE);
  }
  EXPECT_EQ(hostrel::GetDlg(hostrel::PlateListSlot), nullptr);
}

// The cell of the list's row of the batch, as its drop-down shows it.
std::string ListCell(panelry::CPlateListDlg& d, const std::string& batchId, int column) {
  auto* list = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_PLATELIST_LIST);
  // The list's arrow opens it and closes it again.
  QToolButton* arrow = list->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  // The list is opened like a user would do it, so that the cells read are those of the drop-down
  // as it stands when shown.
  EXPECT_TRUE(arrabel::testing::ClickOn(*arrow));
  arrabel::testing::PumpUntil([list] { return list->IsDroppedDown(); });
  // Stays in place if no row has the id, so a missing batch shows up as "no row" in the failed
  // comparison.
  std::string cell = "no row";
  QAbstractItemModel* shown = list->Table()->model();
  for (int row = 0; row < shown->rowCount(); ++row)
    if (shown->index(row, 0).data().toString().trimmed().toStdString() == batchId)
      cell = shown->index(row, column).data().toString().toStdString();
  EXPECT_TRUE(arrabel::testing::ClickOn(*arrow));
  // Waits until the list is really closed. The arrow opens and closes in turn, so a second call
  // made too early would close the list when it meant to open it.
  arrabel::testing::PumpUntil([list] { return !list->IsDroppedDown(); });
  return cell;
}

TEST_F(PlateGroupDetail, TheListRowFollowsANameOrTypeChangedByAnApply) {
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (8, 'Standard', 0)");
  panelry::CPlateListDlg& d = Open("250");
  // Column 3 of the list holds the name and column 2 the type. Each is checked before its change,
  // so the later value must come from the apply.
  ASSERT_EQ(ListCell(d, "250", 3), "Loose run");
  Retype(d, panelry::IDC_PLATELIST_DESCRIPTION, "Described");
  ClickOn(d, panelry::IDC_PLATELIST_APPLY);
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatch WHERE NumericID = 250"), "Described");
  EXPECT_EQ(ListCell(d, "250", 3), "Described");

  // A type changed in the batches dialog reaches the open detail dialog.
  ASSERT_EQ(ListCell(d, "250", 2), "Custom");
  // Opened while the detail window stays open, since the change has to reach a window that is
  // already showing the batch.
  ASSERT_EQ(PlateGroupsDialog("250", nullptr), 1);
  auto* batches = dynamic_cast<panelry::CPlateGroups*>(hostrel::GetDlg(hostrel::PlateGroupsSlot));
  ASSERT_NE(batches, nullptr);
  auto* type = batches->ItemAs<hostrel::CSSDBCombo>(panelry::IDC_BATCHES_TYPE);
  // The row is searched by how its text begins, so the test depends neither on the order of the
  // types nor on what follows the name. The value -1 means not found and stops the test below.
  int standard = -1;
  for (long row = 0; row < type->GetRows(); ++row)
    if (type->CellText(row, 1).rfind("Standard", 0) == 0) standard = static_cast<int>(row);
  ASSERT_GE(standard, 0);
  ASSERT_TRUE(arrabel::testing::PickComboRow(*type, standard, 1));
  ASSERT_TRUE(batches->IsModified());
  ClickOn(*batches, panelry::IDC_BATCHES_APPLY);
  EXPECT_EQ(Sql("SELECT BatchTypeID FROM cust01.tblBatch WHERE NumericID = 250"), "8");
  // The detail window shows the new type without having been opened again, so the apply in the
  // other window must have reached it.
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_TYPE), "Standard");
  // The batches window covers the detail window: a click on its title bar brings it forward.
  QWidget* frame = d.parentWidget();
  while (frame && !frame->inherits("QMdiSubWindow")) frame = frame->parentWidget();
  ASSERT_NE(frame, nullptr);
  // The click lands halfway down the strip above the window's contents. If the contents start 30
  // pixels below the frame's top, it goes to y = 15, inside the title bar.
  ASSERT_TRUE(arrabel::testing::ClickAt(*frame, QPoint(frame->width() / 2, d.mapTo(frame, QPoint(0, 0)).y() / 2)));
  EXPECT_EQ(ListCell(d, "250", 2), "Standard");
}

// A batch chosen in the list is read by its own statement before it is
// shown. One whose row cannot be read is not chosen: the dialog stays on the
// batch it shows. When only the details that follow cannot be read (here the
// account may no longer see the barcode column), the failure is reported as
// such, not as a deleted batch, and the dialog shows and saves the chosen
// batch's values, under its stamp, never the values of the batch shown before.
TEST_F(PlateGroupDetail, AChosenBatchIsReadByItsOwnStatementBeforeItIsShown) {
  AddBatch(251, "Other run", "8");
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (8, 'Standard', 0);"
      "UPDATE cust01.tblBatch SET Notes = 'second notes' WHERE NumericID = 251");
  panelry::CPlateListDlg& d = Open("250");
  auto* list = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_PLATELIST_LIST);
  // The list may still be filling when the window opens, so the test waits for both batches before
  // picking one by its row.
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return list->GetRows() == 2; }));
  const std::string account = arrabel::testing::TheServer().user;
  struct Regrant {
    std::string account;
    // Removes what rights are left on the table and grants the full one again. In PostgreSQL the
    // REVOKE on the table also takes back grants on single columns, so this undoes both
    // restrictions made below, even when the test ends early.
    ~Regrant() {
      Sql("REVOKE SELECT ON cust01.tblBatch FROM \"" + account + "\"; GRANT SELECT ON cust01.tblBatch TO \"" + account +
          "\"");
    }
  } regrant{account};
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_PLATELIST_GRID);
  // The list is in descending id order: batch 251 comes first.
  ASSERT_EQ(list->GetRows(), 2);
  // Used for both failures, so they differ just in the rights taken away. Each time one database
  // error is expected, and row 0 is batch 251.
  auto chooseSecond = [&] {
    BoxScript boxes;
    boxes.Expect("Database Error: ");
    EXPECT_TRUE(arrabel::testing::PickComboRow(*list, 0, 0));
  };
  // With no right to read the table at all, the row of batch 251 itself cannot be fetched. This is
  // the case in which the choice must be taken back.
  Sql("REVOKE SELECT ON cust01.tblBatch FROM \"" + account + "\"");
  chooseSecond();
  EXPECT_EQ(d.BatchId(), "250");
  // Row 1 is batch 250 in the descending list, so the selection has gone back along with the text
  // and the fields.
  EXPECT_EQ(hostrel::GetComboRow(list), 1);
  EXPECT_EQ(list->GetText(), panelry::Common::BuildBarcode("05", 250, "4"));
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_DESCRIPTION), "Loose run");
  EXPECT_EQ(grid->GetRows(), 2);

  // Collects the column names from the catalog, without system columns, dropped columns and the
  // barcode, and grants reading on those alone. The batch's own row can then be read, while a
  // statement that uses the barcode still fails.
  Sql("DO $$ DECLARE readable text; BEGIN"
      " SELECT string_agg(quote_ident(attname), ', ') INTO readable FROM pg_attribute WHERE attrelid ="
      " 'cust01.tblbatch'::regclass AND attnum > 0 AND NOT attisdropped AND attname <> 'barcode';"
      " EXECUTE format('REVOKE SELECT ON cust01.tblBatch FROM %I', '" +
      account + "'); EXECUTE format('GRANT SELECT (%s) ON cust01.tblBatch TO %I', readable, '" + account +
      "'); END $$");
  chooseSecond();
  // The same pick now succeeds in spite of the error box, and each field below must show batch
  // 251. A value left over from 250 could otherwise be saved into the wrong batch.
  EXPECT_EQ(d.BatchId(), "251");
  EXPECT_EQ(list->GetText(), panelry::Common::BuildBarcode("05", 251, "4"));
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_DESCRIPTION), "Other run");
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_NOTES), "second notes");
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_TYPE), "Standard");
  EXPECT_EQ(grid->GetRows(), 0);  // 250's two plates gone
  Retype(d, panelry::IDC_PLATELIST_NOTES, "edited");
  {
    BoxScript boxes;
    // Apply still reports the unreadable barcode column, but the edit itself is written, as the
    // next check shows.
    boxes.Expect("Database Error: ");
    ClickOn(d, panelry::IDC_PLATELIST_APPLY);
  }
  // Lists both batches to show where the edit went: 251 has the new notes, and 250 keeps its name
  // and has none, written as "-".
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || '=' || Name || ':' || coalesce(Notes, '-'), ',' ORDER BY NumericID) "
                "FROM cust01.tblBatch"),
            "250=Loose run:-,251=Other run:edited");
  EXPECT_FALSE(d.IsModified());
}

TEST_F(PlateGroupDetail, InDataModeTwoTheListHoldsOnlyTheBatchOfTheBarcode) {
  AddBatch(251, "Other run", "7");
  // The mode is set before the window opens, since the contents of the list depend on it.
  panelry_test::SetDataMode(2);
  struct ModeOne {
    // The mode outlives the window, so it is put back to 1 however the test ends.
    ~ModeOne() { panelry_test::SetDataMode(1); }
  } restore;
  panelry::CPlateListDlg& d = Open("250");
  auto* list = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_PLATELIST_LIST);
  const std::string first = panelry::Common::BuildBarcode("05", 250, "4");
  const std::string second = panelry::Common::BuildBarcode("05", 251, "4");
  // Two batches are stored, but the list holds the one whose barcode was asked for.
  EXPECT_EQ(list->GetRows(), 1);
  EXPECT_EQ(list->GetText(), first);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_DESCRIPTION), "Loose run");

  // An edit of the shown batch is saved to that batch, never to the one typed next.
  Retype(d, panelry::IDC_PLATELIST_DESCRIPTION, "Edited first");
  {
    BoxScript boxes;
    // The question names the first batch, although the barcode of the second has already been
    // typed. The save belongs to the batch that was edited.
    boxes.Expect("Would you like to apply changes to Plate Group: " + first, platform::IDYES);
    EXPECT_TRUE(arrabel::testing::TypeOver(*list, second));
  }
  // Both names are read, so an edit written to batch 251 by mistake would be seen too.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || '=' || Name, ',' ORDER BY NumericID) FROM cust01.tblBatch"),
            "250=Edited first,251=Other run");
  EXPECT_EQ(d.BatchId(), "251");
  EXPECT_EQ(list->GetRows(), 1);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_DESCRIPTION), "Other run");

  // A barcode no batch has leaves no batch shown.
  {
    BoxScript boxes;
    boxes.Expect("Requested Plate Group not found.");
    EXPECT_TRUE(arrabel::testing::TypeOver(*list, panelry::Common::BuildBarcode("05", 999, "4")));
  }
  // After the failed lookup nothing may remain of batch 251: the list is empty, the batch id is an
  // empty text and Export is disabled.
  EXPECT_EQ(list->GetRows(), 0);
  EXPECT_EQ(d.BatchId(), "");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_PLATELIST_EXPORT));

  // A new selection from another window lists that batch alone.
  EXPECT_EQ(PlateListDialog("250", nullptr), 1);
  // The window is still open, so this call reuses it; the list pointer stays valid and now shows
  // batch 250 alone.
  EXPECT_EQ(list->GetRows(), 1);
  EXPECT_EQ(list->GetText(), first);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATELIST_DESCRIPTION), "Edited first");
  ClickOn(d, panelry::IDC_PLATELIST_CLOSE);
}

TEST_F(PlateGroupDetail, ThePlateListIsExportedAsTabDelimitedText) {
  panelry::CPlateListDlg& d = Open("250");
  const std::filesystem::path file = designs_test::WorkFolder() / "plates-250.txt";
  std::filesystem::remove(file);
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", file.string());
  // A right click on the window's background.
  const std::vector<std::string> items = RightClickMenu(d, panelry_test::BarePoint(d));
  // Asserted because the second entry is read by its index next.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1], "Export Plate Information...=1");
  RightClickMenu(d, panelry_test::BarePoint(d), "Export Plate Information...");
  ASSERT_EQ(choosers.Shown().size(), 1u);
  // The suggested file name is the batch's name, not its barcode.
  EXPECT_EQ(choosers.Shown()[0].request.fileName, "Loose run");
  const std::string text = designs_test::ReadFile(file);
  // A line holds the plate's id, barcode and name with tabs between them. Plate barcodes are built
  // with type "1", batch barcodes with "4".
  EXPECT_NE(text.find("115\t" + panelry::Common::BuildBarcode("05", 115, "1") + "\tP115"), std::string::npos) << text;
  EXPECT_LT(text.find("115\t"), text.find("114\t"));
  EXPECT_NE(text.find("\r\n"), std::string::npos);
}

// Traces one spot through the export. The pixel file says that pixel 1 comes from well 1 of plate
// index 1, the batch has plate 115 at that index, and the test gives that well gene 501, whose
// name must appear in the array list.
TEST_F(PlateGroupDetail, TheArrayListIsWrittenToANewFile) {
  // The arrayer's pixel file of the batch: plate 115 at index 1, plate 114 at 2.
  Sql("UPDATE cust01.tblBatchType SET DesignID = 31 WHERE NumericID = 7;"
      "UPDATE cust01.tblWell SET GeneID = 501 WHERE PlateID = 115 AND WellID = 1");
  const std::string barcode = panelry::Common::BuildBarcode("05", 250, "4");
  {
    // The file is named after the batch's barcode and opened in binary mode, so the line ends are
    // written exactly as given. The block closes the stream, and with it the file is complete
    // before the window opens.
    std::ofstream pix(Root() / "FAB" / (barcode + ".pix"), std::ios::binary);
    pix << "[Parameters]\r\nVersion=3.1.2\r\nRows=3\r\n\r\n[Data]\r\nPixel PlateIndex PlateID Well #\r\n"
           "1 1 P01 1\r\n2 2 P02 5\r\n";
  }
  // The working directory belongs to the whole process, so the old one is kept and put back after
  // the export. Meanwhile a relative path would resolve inside the test's own folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(designs_test::WorkFolder());
  panelry::CPlateListDlg& d = Open("250");
  const std::filesystem::path folder = designs_test::WorkFolder() / "gal";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "new-layout.gal";
  // The folder exists but the file does not, so the export has to create it.
  std::filesystem::remove(file);
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("Export Format: GenePix Array List v1.0", file.string());
  BoxScript boxes;
  boxes.Expect("Data was Successfully Exported to " + file.string());
  ClickOn(d, panelry::IDC_PLATELIST_EXPORT);
  ASSERT_EQ(choosers.Shown().size(), 1u);
  // With this flag set, the chooser would accept just files that already exist, and a new array
  // list could not be named.
  EXPECT_EQ(choosers.Shown()[0].request.flags & platform::OFN_FILEMUSTEXIST, 0u);
  std::filesystem::current_path(previous);
  const std::string gal = designs_test::ReadFile(file);
  // The first line is nine characters long: seven for "ATF", the tab and "1.0", and two for the
  // line end.
  EXPECT_EQ(gal.substr(0, 9), "ATF\t1.0\r\n");
  // The array name is that of design 31, reached through the batch's type, to which the test gave
  // this design. The revision is the name of the type itself.
  EXPECT_NE(gal.find("ArrayName=Liver\r\nArrayRevision=Custom\r\n"), std::string::npos) << gal;
  EXPECT_NE(gal.find("\tAlpha gene\tC-1\r\n"), std::string::npos) << gal;
}

}  // namespace

namespace {

// RecordTopic is a plain function with no object to keep its result in, so the topic last asked
// for is passed to the test through this variable.
int g_topic = 0;
void RecordTopic(const std::string&, int topic) {
  g_topic = topic;
}

// F1 in each batch window opens its own help topic.
TEST_F(PlateGroupDetail, FOneOpensEachWindowsHelpTopic) {
  // The viewer is set for the whole process. The previous one is kept and put back at the end,
  // after each window has been tried.
  platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  auto pressHelp = [](Dialog& d, int topic, const char* name) {
    // Reset before each key press, so a topic left by the window tried before cannot pass for this
    // one's. That matters here, as two windows share topic 26 and two share 22.
    g_topic = 0;
    arrabel::testing::PressKey(d, Qt::Key_F1);
    EXPECT_EQ(g_topic, topic) << name;
  };
  pressHelp(Open("250"), 26, "plate group detail");
  ClickOn(Open("250"), panelry::IDC_PLATELIST_CLOSE);
  ASSERT_EQ(PlateGroupsDialog("250", nullptr), 1);
  auto* groups = dynamic_cast<panelry::CPlateGroups*>(hostrel::GetDlg(hostrel::PlateGroupsSlot));
  ASSERT_NE(groups, nullptr);
  pressHelp(*groups, 26, "batches");
  ClickOn(*groups, panelry::IDC_BATCHES_CLOSE);
  // The last two windows are modal, so F1 is pressed from a handler, which must also close the
  // window to let the entry call return.
  OnNextModal([&](Dialog& d) {
    pressHelp(d, 22, "arrayer parameters");
    CancelArrayer(d);
  });
  EXPECT_EQ(ArrayerParametersDialog("250", 0, nullptr), 1);
  OnNextModal([&](Dialog& d) {
    pressHelp(d, 22, "order");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ORDER_CLOSE));
  });
  EXPECT_EQ(LaunchOrderKivsDialog("250", nullptr), 1);
  platform::ui::SetHelpViewer(previous);
}

// The order window's hidden arrayer button saves the changed order before the
// arrayer parameters, which read it from the database, come up.
TEST_F(PlateGroupDetail, TheOrdersArrayerButtonSavesTheOrderFirst) {
  // Set by the inner handler, to prove that the arrayer parameters really came up from within the
  // order window.
  bool arrayer = false;
  OnNextModal([&](Dialog& dialog) {
    auto& order = dynamic_cast<panelry::COrderKivsDlg&>(dialog);
    EXPECT_TRUE(order.Item(panelry::IDC_ORDER_ARRAYER)->isHidden());
    arrabel::testing::TypeInto(order, panelry::IDC_ORDER_NUMKIVS, "3");
    arrabel::testing::ClearByKeys(order, panelry::IDC_ORDER_DATE);
    arrabel::testing::TypeInto(order, panelry::IDC_ORDER_DATE, "12/15/2026");
    arrabel::testing::TypeInto(order, panelry::IDC_ORDER_BY, "tester (Test User)");
    // Registered from inside the first handler and before the command runs, because the command
    // does not return until the arrayer parameters are closed again.
    OnNextModal(
        [&](Dialog& d) {
          arrayer = dynamic_cast<panelry::CArrayerParametersDlg*>(&d) != nullptr;
          // Read from the database while the arrayer window is open, so the order must have been
          // stored before that window appeared and not after it closed.
          EXPECT_NE(Attributes(250).find("Num KIVs Ordered=3"), std::string::npos) << Attributes(250);
          CancelArrayer(d);
        },
        &order);
    // The button is hidden, so no click reaches it: its command is run as the window's own code would.
    order.Command(panelry::IDC_ORDER_ARRAYER);
    // The save has cleared the mark, so the Close below has no question to ask.
    EXPECT_FALSE(order.IsModified());
    EXPECT_TRUE(arrabel::testing::ClickOn(order, panelry::IDC_ORDER_CLOSE));
  });
  BoxScript boxes;
  EXPECT_EQ(LaunchOrderKivsDialog("250", nullptr), 1);
  EXPECT_TRUE(arrayer);
}

// Needs no database, so it does without the fixtures. The plates stand one after another as often
// as each well is printed, and the cases change that number from one value to another.
TEST(PrintsPerWell, SpreadingThePlateRows) {
  struct Case {
    int from, to;
    const char* rows;  // the plate ids after the change of 1 to 8 (or what the grid held)
  };
  // Going up, each row is repeated to / from times in place: from 1 to 2 gives 1,1,2,2. Going
  // down, the first row of each group of from / to is kept: from 4 to 1 that is rows 1 and 5 of
  // eight, and from 4 to 2 every second row. Equal numbers change nothing.
  const Case cases[] = {
      {1, 4, "1,1,1,1,2,2,2,2,3,3,3,3,4,4,4,4,5,5,5,5,6,6,6,6,7,7,7,7,8,8,8,8"},
      {1, 2, "1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8"},
      {4, 1, "1,5"},
      {2, 1, "1,3,5,7"},
      {4, 2, "1,3,5,7"},
      {2, 2, "1,2,3,4,5,6,7,8"},
  };
  for (const Case& c : cases) {
    // A new grid for each case, so the rows left by one change are not the start of the next.
    hostrel::CSSDBGrid grid;
    for (const char* caption : {"ID", "Barcode", "Name"})
      grid.GetColumns().Add(grid.GetColumns().GetCount()).SetCaption(caption);
    // In this mode the grid holds rows added by hand, so it needs no query behind it.
    grid.SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    for (int p = 1; p <= 8; ++p)
      hostrel::SSAddItem(&grid, (std::to_string(p) + "\tB" + std::to_string(p) + "\tP").c_str(), -1);
    // The function changes the grid in place; the rows are read back from the same object below.
    panelry::SpreadPlateRows(grid, c.from, c.to);
    std::string ids;
    for (long r = 0; r < grid.GetRows(); ++r) ids += (r ? "," : "") + grid.CellText(r, 0);
    EXPECT_EQ(ids, c.rows) << c.from << " to " << c.to;
    // The barcode travels with its plate.
    if (grid.GetRows() > 1) {
      // Row 1 is compared with its own id, whatever that is by now. From 4 to 1 it holds plate 5,
      // so the barcode must be "B5".
      EXPECT_EQ(grid.CellText(1, 1), "B" + grid.CellText(1, 0));
    }
  }
}

}  // namespace
