// The New Plates, Well Verification and plates dialogs, driven offscreen
// against the test database; the plates dialog in host frames of a real MDI
// area, opened through its entry point.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QTableView>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/tests/plates/PlatesFixture.h"
#include "dialogs/tests/support/DataMode.h"
#include "dialogs/tests/support/DependentsList.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/SampleLabelRun.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"
#include "platform/ui/Help.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using plates_test::AddPlate;
using plates_test::PlatesDb;
using plates_test::Sql;
using platform::ui::Dialog;

hostrel::CSSDBCombo* Combo(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBCombo>(id);
}

// The user picks a row of a data combo's list.
void Choose(Dialog& d, int id, int row) {
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and its
  // next checks run against the old choice.
  ASSERT_TRUE(arrabel::testing::PickComboRow(*Combo(d, id), row, 1));
}

void Retype(Dialog& d, int id, const std::string& text) {
  EXPECT_TRUE(arrabel::testing::TypeOver(d, id, text));
}

// A scanner types its text into the selector key by key, then its end key.
void Scan(Dialog& d, const std::string& text) {
  // The line end after the text stands for the scanner's end key, which makes the selector act on
  // what was typed.
  EXPECT_TRUE(arrabel::testing::TypeOver(*Combo(d, panelry::IDC_PLATES_PLATE), text + "\n"));
}

// A text pasted into the selector arrives whole.
void Paste(Dialog& d, const std::string& text) {
  hostrel::CSSDBCombo* combo = Combo(d, panelry::IDC_PLATES_PLATE);
  QApplication::clipboard()->setText(QString::fromStdString(text));
  // The selector still shows the current barcode. It is emptied first so that it receives just the
  // pasted text and not a mixture of the two.
  ASSERT_TRUE(arrabel::testing::ClearByKeys(*combo));
  ASSERT_TRUE(arrabel::testing::PressKey(*combo, Qt::Key_V, "", Qt::ControlModifier));
}

using NewPlates = PlatesDb;

// Runs the whole dialog once: refused counts, two ordinary plates, then a control plate whose lot
// is refused three times before it is accepted. Since one dialog object serves all of it, the
// later steps also show that a refusal leaves the dialog usable.
TEST_F(NewPlates, CountOutsideOneTo99IsRefusedAndControlPlatesNeedTheirInventoryLot) {
  Sql("DELETE FROM inventory.tblPart; DELETE FROM inventory.tblLot;"
      "INSERT INTO inventory.tblPart (Description, Barcode, partid) VALUES ('Control Plate 96 wells', 'PT-1', 1),"
      " ('Slides', 'PT-2', 2);"
      "INSERT INTO inventory.tblLot (Barcode, partid) VALUES ('LOT-1', 1), ('LOT-2', 2)");
  // The dialog object outlives its modal run, so the last id and barcode can still be read from it
  // after it was closed.
  panelry::CNewPlatesDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    EXPECT_EQ(d.ItemText(panelry::IDC_NEWPLATES_COUNT), "1");
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_NEWPLATES_COUNT));
    EXPECT_EQ(d.IsItemChecked(panelry::IDC_NEWPLATES_96), 1);
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_NEWPLATES_CREATE));
    EXPECT_EQ(Combo(d, panelry::IDC_NEWPLATES_STATE)->GetText(), "Received");
    // Types by name: "Control Plate 96", then "Standard".
    Choose(d, panelry::IDC_NEWPLATES_TYPE, 1);
    EXPECT_EQ(Combo(d, panelry::IDC_NEWPLATES_TYPE)->GetText(), "Standard");
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_NEWPLATES_CREATE));
    EXPECT_EQ(d.IsItemChecked(panelry::IDC_NEWPLATES_CONTROL), 0);
    // The two nearest values outside the range 1 to 99. Each expected box is announced before the
    // click, because it comes up while the click is still being handled and has to be answered
    // there.
    for (const char* count : {"0", "100"}) {
      Retype(d, panelry::IDC_NEWPLATES_COUNT, count);
      boxes.Expect("Please enter an integer between 1 and 99.");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_NEWPLATES_CREATE));
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "0");
    Retype(d, panelry::IDC_NEWPLATES_COUNT, "2");
    // This choice stays for the rest of the run, which is why the control plate further down gets
    // 384 wells although its type is named for 96.
    EXPECT_TRUE(arrabel::testing::ClickToCheck(d, panelry::IDC_NEWPLATES_384));
    boxes.Expect("2 plates with 384 wells were created.");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_NEWPLATES_CREATE));

    Choose(d, panelry::IDC_NEWPLATES_TYPE, 0);
    EXPECT_EQ(Combo(d, panelry::IDC_NEWPLATES_TYPE)->GetText(), "Control Plate 96");
    // Choosing the control type ticks the control box by itself; with the standard type above it
    // was clear.
    EXPECT_EQ(d.IsItemChecked(panelry::IDC_NEWPLATES_CONTROL), 1);
    Retype(d, panelry::IDC_NEWPLATES_COUNT, "1");
    // One row for each way the lot check can end, in the order a user might meet them. LOT-2
    // belongs to the part "Slides", so its name does not fit the chosen type. LOT-1 belongs to
    // "Control Plate 96 wells", which is longer than the type name "Control Plate 96" and still
    // counts as a match. The blanks around the last entry show that the reference is trimmed
    // before the lookup.
    struct Lot {
      const char* reference;
      const char* box;
    } lots[] = {{"", "Please select a Valid ReferenceID/LotNo"},
                {"LOT-404", "LotNo Doesn't Exist in Inventory."},
                {"LOT-2", "Plate Type Name Doesn't Match Inventory's Name: 'Slides' "},
                {" LOT-1 ", "One plate was created with 384 wells: "}};
    for (const Lot& lot : lots) {
      Retype(d, panelry::IDC_NEWPLATES_REFERENCE, lot.reference);
      boxes.Expect(lot.box);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_NEWPLATES_CREATE));
    }
    arrabel::testing::SaveScreenshot(d, "new_plates");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_NEWPLATES_CLOSE));
  });
  // Two refused counts, one box for the two plates, three refused lots and one for the control
  // plate make seven; an unexpected extra box would show up here.
  EXPECT_EQ(boxes.Shown().size(), 7u);
  // The counter starts at 70, the first creation takes 71 and 72, and the control plate gets 73.
  // The refused attempts in between use up no number.
  EXPECT_EQ(dialog.LastId(), 73);
  EXPECT_EQ(dialog.LastBarcode(), panelry::Common::BuildBarcode("05", 73, "1"));
  // Joining a NULL with text gives NULL in SQL, and string_agg leaves NULL rows out, so without
  // coalesce the plates that have no class or reference would vanish from the list. The result
  // also shows the lot stored without its blanks.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || NumWells || ':' || PlateTypeID || ':' ||"
                " coalesce(Class::text, '-') || ':' || coalesce(ReferenceID, '-'), ',' ORDER BY NumericID)"
                " FROM cust01.tblPlate"),
            "71:384:1:-:-,72:384:1:-:-,73:384:2:1:LOT-1");
}

TEST_F(NewPlates, APresetSizeIsLockedAndClosingWithoutCreatingHandsBackNothing) {
  // Both start with values that the call has to replace, so the 0 and the empty text checked at
  // the end can only come from the call itself.
  int lastId = -1;
  std::string lastBarcode = "unchanged";
  // The handler is set up before the call, because the entry point runs the dialog modally and
  // returns only after it was closed.
  OnNextModal([](Dialog& d) {
    EXPECT_EQ(d.ItemText(panelry::IDC_NEWPLATES_COUNT), "5");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_NEWPLATES_COUNT));
    EXPECT_EQ(d.IsItemChecked(panelry::IDC_NEWPLATES_384), 1);
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_NEWPLATES_96));
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_NEWPLATES_384));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_NEWPLATES_CLOSE));
  });
  EXPECT_TRUE(CreateNewPlatesDialog(lastId, lastBarcode, 5, 384, nullptr));
  EXPECT_EQ(lastId, 0);
  EXPECT_EQ(lastBarcode, "");
}

using WellVerification = PlatesDb;

TEST_F(WellVerification, AValidatedWellShowsItsGenesSequenceReadOnlyAndOthersOnlyTheirStatus) {
  AddPlate(81, "Verified", 96);
  // The well reaches its sequence through its gene: well 17 has gene 50, whose hit names sequence
  // 900. The two pieces are inserted in reverse on purpose of the check: only reading them by
  // StringIndex gives "ACGT AC" followed by "GT".
  Sql("DELETE FROM cust01.tblSequenceHit; DELETE FROM kivsequence.tblSequence; DELETE FROM kivsequence.tblSeqString;"
      "UPDATE cust01.tblWell SET GeneID = 50 WHERE PlateID = 81 AND WellID = 17;"
      "INSERT INTO cust01.tblSequenceHit (GeneID, Type, SequenceID) VALUES (50, 0, 900);"
      "INSERT INTO kivsequence.tblSequence (NumericID, PValue) VALUES (900, 0.456);"
      "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText) VALUES (900, 2, 'GT'),"
      " (900, 1, 'ACGT AC')");
  const std::string barcode = panelry::Common::BuildBarcode("05", 81, "1");
  {
    panelry::CWellVerificationDlg dialog;
    // Well 17 of a 96 well plate lies at B5, the row and column passed here. The last argument
    // goes with the status: 2 for the validated well, and 1 for the failed one further down.
    dialog.SetWell("81", barcode, "17", "B", "5", "Validated (Self-Match)", 2);
    EXPECT_EQ(RunModal(dialog,
                       [&](Dialog& d) {
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_LOCATION), barcode + " / B5");
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_STATUS), "Validated (Self-Match)");
                         EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WELLVERIFY_DIRECTION));
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_SEQUENCE), "ACGT ACGT");
                         // The shown text has nine characters, but the blank is not counted as
                         // part of the sequence, so the length is 8.
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_LENGTH), "8");
                         // The stored 0.456 is rounded to two decimals. The field is filled
                         // although it is hidden, so its text can be checked while the next line
                         // finds it not shown.
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_PVALUE), "0.46");
                         EXPECT_FALSE(d.IsItemShown(panelry::IDC_WELLVERIFY_PVALUE));
                         arrabel::testing::SaveScreenshot(d, "well_verification");
                         // No 5' sequence: the fields empty.
                         EXPECT_TRUE(arrabel::testing::PickIndex(d, panelry::IDC_WELLVERIFY_DIRECTION, 1));
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_SEQUENCE), "");
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_LENGTH), "");
                         EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WELLVERIFY_DIRECTION));
                         // Going back to the first direction brings the sequence back, so an empty
                         // result neither locks the choice nor loses the well.
                         EXPECT_TRUE(arrabel::testing::PickIndex(d, panelry::IDC_WELLVERIFY_DIRECTION, 0));
                         EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_LENGTH), "8");
                         EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                       }),
              platform::IDOK);
  }
  panelry::CWellVerificationDlg dialog;
  // The same well, whose gene and sequence are still in the database. The empty sequence field
  // therefore comes from the status passed in and not from missing data.
  dialog.SetWell("81", barcode, "17", "B", "5", "Failed", 1);
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_STATUS), "Failed");
                       EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_WELLVERIFY_DIRECTION));
                       EXPECT_EQ(d.ItemText(panelry::IDC_WELLVERIFY_SEQUENCE), "");
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDOK);
}

// The plates dialog in frames of an MDI area, plates 81 "Alpha" (96 wells)
// and 82 "Beta" (384).
class PlatesWindow : public PlatesDb {
 protected:
  // The order matters. The base setup calls Configure, which hands over the window and the frame
  // procedures, so the host frames are installed before it; it also empties the plate tables, so
  // the two plates are added after it.
  void SetUp() override {
    window_.resize(1000, 800);
    window_.setCentralWidget(area_);
    platform::ui::InstallHostFrames(&host_);
    window_.show();
    SetDataMode(1);
    PlatesDb::SetUp();
    AddPlate(81, "Alpha", 96);
    AddPlate(82, "Beta", 384);
  }
  // Takes the dialogs down while their host still exists: it asks the open ones to close, waits
  // until none is counted, deletes whatever is left in a slot and lets queued events run. Only
  // then are the host frames removed, since they are a member that dies with the fixture. The data
  // mode goes back to 1 because a test may have changed it.
  void TearDown() override {
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    QApplication::processEvents();
    platform::ui::InstallHostFrames(nullptr);
    SetDataMode(1);
  }
  void Configure() override {
    // The frame procedures are passed by address, which is why they are kept in members of the
    // fixture and not in local variables.
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, &window_,
                               &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
              1);
  }
  static void SetDataMode(int mode) { panelry_test::SetDataMode(mode); }
  // Goes through the exported entry point and then fetches the dialog from its slot, as the call
  // itself returns only a result code. The list fills while events are handled, so the test gets
  // the dialog only after rows have arrived or the wait has run out.
  panelry::CPlatesDlg& Open(const char* plateId) {
    EXPECT_EQ(PlatesDialog(plateId, nullptr), 1);
    auto* d = dynamic_cast<panelry::CPlatesDlg*>(hostrel::GetDlg(hostrel::PlatesSlot));
    EXPECT_NE(d, nullptr);
    PumpUntil([d] { return d->PlateList().NumRows() > 0; });
    return *d;
  }
  static std::string Barcode(int id) { return panelry::Common::BuildBarcode("05", id, "1"); }

  QMainWindow window_;
  // The window takes ownership of the area when it becomes the central widget, so nothing here
  // deletes it. It has to be declared before the host frames, which are built from this pointer,
  // as members are initialised in the order of their declaration.
  QMdiArea* area_ = new QMdiArea;
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

TEST_F(PlatesWindow, OpensOnThePlateWithItsFieldsAndEditsAreApplied) {
  panelry::CPlatesDlg& d = Open("81");
  EXPECT_EQ(d.PlateId(), 81);
  EXPECT_EQ(Combo(d, panelry::IDC_PLATES_PLATE)->GetText(), Barcode(81));
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_NAME), "Alpha");
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_NUMWELLS), "96");
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_RECEIVED), "11/02/2026");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "Plates");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_PLATES_APPLY));
  // Newest first.
  EXPECT_EQ(d.PlateList().Get(0, 0), "82");
  arrabel::testing::SaveScreenshot(d, "plates");

  Retype(d, panelry::IDC_PLATES_NAME, "Alpha 2");
  Retype(d, panelry::IDC_PLATES_NOTES, "rinsed");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_PLATES_APPLY));
  // The apply command barcode, scanned in lower case.
  Scan(d, "lnsvebj!");
  EXPECT_EQ(Sql("SELECT Name, Notes FROM cust01.tblPlate WHERE NumericID = 81"), "Alpha 2|rinsed");
  // The scanned command was typed over the barcode in the selector; once it has been carried out,
  // the barcode of the plate is shown again.
  EXPECT_EQ(Combo(d, panelry::IDC_PLATES_PLATE)->GetText(), Barcode(81));
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(d.PlateList().Get(1, 2), "Alpha 2");

  // A second apply goes with the stamp read again after the first.
  Retype(d, panelry::IDC_PLATES_NAME, "Alpha 3");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_APPLY));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblPlate WHERE NumericID = 81"), "Alpha 3");
}

TEST_F(PlatesWindow, ThreeTrackingButtonsCarryTheirLabelBesideThem) {
  panelry::CPlatesDlg& d = Open("81");
  // A fixed size and a round of events let the layout settle before positions are compared.
  d.window()->resize(1000, 800);
  QApplication::processEvents();
  const struct {
    int button;
    const char* label;
  } expected[] = {{panelry::IDC_PLATES_PROCESSING, "View Processing Progress"},
                  {panelry::IDC_PLATES_LABELS, "Print Barcode Labels"},
                  {panelry::IDC_PLATES_IMPORT, "Import Gene Assignment File"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.label);
    QWidget* button = d.Item(e.button);
    ASSERT_NE(button, nullptr);
    QLabel* label = nullptr;
    // The label is found by its text, since it has no item id to ask for.
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(e.label)) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // Beside: on the button's line, to its right.
    const QRect b(button->mapTo(&d, QPoint(0, 0)), button->size());
    const QRect l(label->mapTo(&d, QPoint(0, 0)), label->size());
    EXPECT_GE(l.left(), b.right());
    EXPECT_GE(l.center().y(), b.top());
    EXPECT_LE(l.center().y(), b.bottom());
  }
}

namespace {
// The viewer is a plain function that can capture nothing, so it notes the topics in this global;
// the test empties it before use.
std::vector<int> g_topics;
void RecordTopic(const std::string&, int topic) {
  g_topics.push_back(topic);
}
}  // namespace

// F1 on the window, in the plate selector and in the wells grid opens the
// plates topic.
TEST_F(PlatesWindow, FOneInTheWindowTheSelectorAndTheWellsGridOpensThePlatesTopic) {
  panelry::CPlatesDlg& d = Open("81");
  const platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  g_topics.clear();
  // The first of three presses, sent to the window itself. Each should add one entry, so a press
  // that is lost, or handled twice on its way up through the parents, changes the length of the
  // list.
  arrabel::testing::PressKey(d, Qt::Key_F1);
  // F1 in a control once a click put the focus there.
  ASSERT_TRUE(arrabel::testing::ClickInto(*Combo(d, panelry::IDC_PLATES_PLATE)->Edit()));
  arrabel::testing::PressKey(*Combo(d, panelry::IDC_PLATES_PLATE), Qt::Key_F1);
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_PLATES_WELLS);
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickInto(*grid->Table()));
  arrabel::testing::PressKey(*grid->Table(), Qt::Key_F1);
  // The former viewer is put back before the result is checked, so later tests do not go on
  // writing to the list.
  platform::ui::SetHelpViewer(previous);
  EXPECT_EQ(g_topics, (std::vector<int>{10, 10, 10}));
}

TEST_F(PlatesWindow, ScannedTextsSelectRestoreOrAreNotFound) {
  panelry::CPlatesDlg& d = Open("81");
  // Nine characters arriving at once put the shown barcode back.
  Paste(d, Barcode(82) + "9");
  EXPECT_EQ(Combo(d, panelry::IDC_PLATES_PLATE)->GetText(), Barcode(81));
  EXPECT_EQ(d.PlateId(), 81);
  Scan(d, Barcode(82));
  EXPECT_EQ(d.PlateId(), 82);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_NAME), "Beta");
  BoxScript boxes;
  boxes.Expect("Requested plate not found.");
  // Eight characters, but no plate has this barcode. Unlike the pasted text it is looked up and
  // reported, and afterwards the selector shows plate 82, the last one found, and not the plate
  // the dialog was opened with.
  Scan(d, "05Q00000");
  EXPECT_EQ(boxes.Shown().at(0).caption, "Plates");
  EXPECT_EQ(Combo(d, panelry::IDC_PLATES_PLATE)->GetText(), Barcode(82));
  EXPECT_EQ(d.PlateId(), 82);
}

TEST_F(PlatesWindow, InDataMode2TheListHoldsOnlyTheScannedPlate) {
  // Set before the dialog is opened, so that it comes up in this mode; the teardown sets it back.
  SetDataMode(2);
  panelry::CPlatesDlg& d = Open("81");
  EXPECT_EQ(d.DataMode(), 2);
  EXPECT_EQ(d.PlateList().NumRows(), 1);
  EXPECT_EQ(d.PlateId(), 81);
  std::string scanned = Barcode(82);
  // The cast to unsigned char is needed because tolower is defined only for values of that range
  // and EOF, while a plain char may be negative.
  for (char& c : scanned) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Scan(d, scanned);
  EXPECT_EQ(d.PlateId(), 82);
  EXPECT_EQ(d.PlateList().NumRows(), 1);
  EXPECT_EQ(d.PlateList().Get(0, 0), "82");
}

TEST_F(PlatesWindow, APlateDeletedElsewhereIsReportedAndTheListReRead) {
  panelry::CPlatesDlg& d = Open("81");
  Retype(d, panelry::IDC_PLATES_NAME, "Gone");
  // Only the plate's own row goes. Its stamp row stays, so the report does not depend on the stamp
  // being missing.
  Sql("DELETE FROM cust01.tblPlate WHERE NumericID = 81");
  BoxScript boxes;
  boxes.Expect("This plate has been deleted.  The list of plates will be refreshed.");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_APPLY));
  // No plate is selected after the report, which is also why the buttons checked below are
  // disabled. The list is read again while events are handled, so the test waits until only plate
  // 82 is left in it.
  EXPECT_EQ(d.PlateId(), 0);
  EXPECT_TRUE(PumpUntil([&] { return d.PlateList().NumRows() == 1; }));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_PLATES_DELETE));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_PLATES_FIND));
}

TEST_F(PlatesWindow, AFailedApplyKeepsTheEditsAndTheModifiedState) {
  panelry::CPlatesDlg& d = Open("81");
  Retype(d, panelry::IDC_PLATES_NAME, "Kept");
  // A trigger that raises an exception on an update makes the database itself refuse the write,
  // while reading the plate still works.
  Sql("CREATE OR REPLACE FUNCTION cust01.test_fail_plate() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no update';"
      " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_plate BEFORE UPDATE ON cust01.tblPlate FOR EACH ROW"
      " EXECUTE FUNCTION cust01.test_fail_plate();");
  BoxScript boxes;
  boxes.Expect("Database Error: ");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_APPLY));
  // Removed straight after the click, so that neither the rest of this test nor a later one runs
  // into it.
  Sql("DROP TRIGGER test_fail_plate ON cust01.tblPlate; DROP FUNCTION cust01.test_fail_plate();");
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_NAME), "Kept");
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblPlate WHERE NumericID = 81"), "Alpha");
  // Leaving the plate asks again; No drops the edits.
  boxes.Expect("Would you like to apply changes to Plate: " + Barcode(81) + "?", platform::IDNO);
  Scan(d, Barcode(82));
  EXPECT_EQ(d.PlateId(), 82);
}

TEST_F(PlatesWindow, CalledTwiceOneDialogShowsTheSecondPlate) {
  // Callers that bind it by name or ordinal reach the entry point.
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  EXPECT_EQ(platform::GetProcAddress(panelry, 32), platform::AsExport(platform::Guarded<&PlatesDialog>));
  EXPECT_EQ(platform::GetProcAddress(panelry, 29), platform::AsExport(platform::Guarded<&CreateNewPlatesDialog>));
  ASSERT_TRUE(panelry::open_calls::CallWithSelection("Panelry", "PlatesDialog", "81", nullptr));
  // Waits until the first dialog is active, so that the second call meets an open window and has
  // to reuse it.
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::PlatesSlot) != 0; }));
  panelry::CPlatesDlg& d = Open("82");
  EXPECT_EQ(GetOpenDlgCount(), 1);
  EXPECT_EQ(d.PlateId(), 82);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_NAME), "Beta");
  EXPECT_EQ(area_->subWindowList().size(), 1);
}

// A delete prompt's dependents list opens a listed plate in the plates
// window, by its id, from the row's menu or by a double click; a row
// without an id opens nothing.
TEST_F(PlatesWindow, ADependentsViewMoreInformationOpensThePlateInThePlatesWindow) {
  hostrel::CDBQueryResults dependents;
  // Each row is an id and the text shown for it. The prompt gets only a pointer to these results,
  // so they are declared before it and outlive it.
  panelry_test::FillDependents(dependents, {{"81", Barcode(81)}, {"", "no id"}, {"82", Barcode(82)}});
  panelry::CDeleteObjectDlg prompt(&dependents, "Used by", "Object Type", 1, false);
  std::vector<long> shown;
  // Notes the plate shown after each step, or 0 if there is no plates window or its list stays
  // empty.
  const auto shownPlate = [&shown] {
    auto* plates = dynamic_cast<panelry::CPlatesDlg*>(hostrel::GetDlg(hostrel::PlatesSlot));
    shown.push_back(plates && PumpUntil([plates] { return plates->PlateList().NumRows() > 0; }) ? plates->PlateId()
                                                                                                : 0);
  };
  RunModal(prompt, [&](platform::ui::Dialog& d) {
    panelry_test::SelectDependent(d, 0);
    ASSERT_TRUE(panelry_test::ChooseOnDependent(d, 0, "View More Information..."));
    shownPlate();
    panelry_test::SelectDependent(d, 1);
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*panelry_test::DependentsList(d), 1, 0));
    // The row without an id opens nothing, but the window from the first step is still there. It
    // is therefore noted as showing 81 again, and not as 0.
    shownPlate();
    panelry_test::SelectDependent(d, 2);
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*panelry_test::DependentsList(d), 2, 0));
    shownPlate();
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  EXPECT_EQ(shown, (std::vector<long>{81, 81, 82}));
  auto* plates = dynamic_cast<panelry::CPlatesDlg*>(hostrel::GetDlg(hostrel::PlatesSlot));
  ASSERT_NE(plates, nullptr);
  EXPECT_EQ(Combo(*plates, panelry::IDC_PLATES_PLATE)->GetText(), Barcode(82));
  EXPECT_EQ(GetOpenDlgCount(), 1);
}

TEST_F(PlatesWindow, DeletingTheShownPlateShowsItsNeighbour) {
  panelry::CPlatesDlg& d = Open("82");
  BoxScript boxes;
  boxes.Expect("Are you sure you would like to delete Plate: " + Barcode(82) + " ?", platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_DELETE));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate WHERE NumericID = 82"), "0");
  // The list held 82 and then 81. With the first row gone the dialog moves to the one that is
  // left; after the second deletion there is no neighbour, so the id becomes 0 and the fields are
  // emptied.
  EXPECT_EQ(d.PlateId(), 81);
  EXPECT_EQ(d.PlateList().NumRows(), 1);
  boxes.Expect("Are you sure you would like to delete Plate: " + Barcode(81) + " ?", platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_DELETE));
  EXPECT_EQ(d.PlateId(), 0);
  EXPECT_EQ(d.ItemText(panelry::IDC_PLATES_NAME), "");
}

namespace au = platform::automation;

// The window hands its object to the real label object's "Print Barcode
// Labels" form, which prints on a Unimark 570 on the port.
TEST_F(PlatesWindow, LabelsGoToThePrinterObjectOrSayItIsMissing) {
  // The form is expected to start with the plate that the window shows, so the id and barcode
  // passed below are those of plate 81.
  panelry::CPlatesDlg& d = Open("81");
  // Plate 81 of customer 05: type 1, check character 8 (the weighted sum 1412 of "0510081" modulo 36).
  panelry_test::ExpectSampleLabelRun(d, panelry::IDC_PLATES_LABELS, "81", "Plate", "05180081");
}

}  // namespace
