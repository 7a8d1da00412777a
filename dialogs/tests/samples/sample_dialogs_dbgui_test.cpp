// The sample dialogs driven offscreen against the test database: the
// samples dialog in host frames of a real MDI area (opened through its
// entry point), New Sample, the status dialog, the annotation dictionaries,
// sample batches and sample groups.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMdiArea>
#include <QTableView>
#include <cctype>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/tests/samples/SamplesFixture.h"
#include "dialogs/tests/support/DataMode.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/SampleLabelRun.h"
#include "dialogs/tests/support/StampWindows.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using ledgerin::StampDialog;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using samples_test::AddSample;
using samples_test::Barcode;
using samples_test::Sql;

// The result is dereferenced at once by the callers, so the id has to belong to a data combo of
// that dialog.
hostrel::CSSDBCombo* Combo(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBCombo>(id);
}

// The user opens a data combo's list with its arrow and clicks a row's cell
// in the column the list shows (the names, beside their hidden ids).
void PickWithMouse(Dialog& d, int id, int row, int column = 1) {
  // Rows count from 0 and include fixed entries such as <None>. A combo whose visible text is in
  // its first column needs column 0, as the group view list does.
  hostrel::CSSDBCombo* combo = Combo(d, id);
  ASSERT_TRUE(arrabel::testing::PickComboRow(*combo, row, column));
  // The caller reads the combo's text or clicks elsewhere next, so the list has to be closed
  // first. A failed assertion here leaves this helper, not the calling test.
  ASSERT_TRUE(PumpUntil([&] { return !combo->IsDroppedDown(); }));
}

// Replaces the whole text of the control by typing, so the dialog sees the same edits as from a
// user. A failure is recorded and the test goes on.
void Retype(Dialog& d, int id, const std::string& text) {
  EXPECT_TRUE(arrabel::testing::TypeOver(d, id, text));
}

// Selects exactly these rows of a grid: a click on the first, Ctrl-clicks on the others.
void SelectRows(Dialog& d, int id, std::initializer_list<int> rows) {
  hostrel::CSSDBGrid* grid = d.ItemAs<hostrel::CSSDBGrid>(id);
  // The first click carries no modifier and so drops an earlier selection; from the second row on
  // Ctrl is held, which adds to it.
  Qt::KeyboardModifiers held = Qt::NoModifier;
  for (int row : rows) {
    // The user waits for the row to show.
    PumpUntil([grid, row] { return grid->Table()->model()->rowCount() > row; });
    // If the wait above ran out, the row is still missing and the click reports it here, with the
    // grid id and the row in the message.
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid, row, 0, held)) << id << " row " << row;
    held = Qt::ControlModifier;
  }
}

// The dialogs of these tests in frames of an MDI area.
class SampleWindows : public samples_test::SamplesDb {
 protected:
  // The order matters: SamplesDb::SetUp calls Configure, which hands over window_ and the frame
  // procedures, so the window, the host frames and the data mode are in place before it.
  void SetUp() override {
    window_.resize(1100, 850);
    // The main window takes ownership of the MDI area, which is why area_ is created with new and
    // not deleted here.
    window_.setCentralWidget(area_);
    platform::ui::InstallHostFrames(&host_);
    window_.show();
    SetDataMode(1);
    SamplesDb::SetUp();
  }
  // Dialogs are closed before the frames they live in are taken away. The data mode goes back to 1
  // so that a test which chose mode 2 does not change the next one.
  void TearDown() override {
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
    // Closing may leave a dialog object in its slot; a leftover would be found by the next test's
    // GetDlg, so occupied slots are emptied one by one.
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    // Lets events posted by the closing dialogs run while the host frames are still installed.
    QApplication::processEvents();
    // host_ is a member and dies with the fixture, so the installed pointer must be cleared before
    // that.
    platform::ui::InstallHostFrames(nullptr);
    SetDataMode(1);
  }
  void Configure() override {
    // Replaces the base version, which passes null for the window and the frame procedures. With
    // these the dialogs open inside the MDI area, and the tests can ask host_ for captions and
    // frames.
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, &window_,
                               &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
              1);
  }
  static void SetDataMode(int mode) { panelry_test::SetDataMode(mode); }
  // Opens through the exported entry point, then takes the dialog from its slot. The sample list
  // fills after the call returns, so the helper waits for a first row; the database must hold at
  // least one sample. The reference is good until the dialog is closed.
  panelry::CProbesDlg& OpenSamples(const char* id) {
    EXPECT_EQ(ProbesDialog(id, nullptr), 1);
    auto* d = dynamic_cast<panelry::CProbesDlg*>(hostrel::GetDlg(hostrel::SamplesSlot));
    EXPECT_NE(d, nullptr);
    PumpUntil([d] { return d->ProbeList().NumRows() > 0; });
    return *d;
  }
  // A scanner types its text into the selector key by key, then its end key.
  static void Scan(Dialog& d, const std::string& text) {
    // The trailing newline is the scanner's end key. TypeOver replaces the barcode already shown,
    // so the scanned text is not appended to it.
    EXPECT_TRUE(arrabel::testing::TypeOver(*Combo(d, panelry::IDC_PROBES_PROBE), text + "\n"));
  }
  // A text pasted into the selector arrives whole.
  static void Paste(Dialog& d, const std::string& text) {
    hostrel::CSSDBCombo* combo = Combo(d, panelry::IDC_PROBES_PROBE);
    // One Ctrl+V delivers the text as a single change, unlike Scan, where the selector sees it
    // grow character by character. That difference decides what happens to a text longer than a
    // barcode.
    QApplication::clipboard()->setText(QString::fromStdString(text));
    // The shown barcode is cleared first, otherwise the pasted text would join it and the length
    // under test would be wrong.
    ASSERT_TRUE(arrabel::testing::ClearByKeys(*combo));
    ASSERT_TRUE(arrabel::testing::PressKey(*combo, Qt::Key_V, "", Qt::ControlModifier));
  }

  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  // Declared after window_ and area_, so it is built with a valid area and destroyed before the
  // window deletes that area.
  platform::ui::HostFrames host_{area_};
  // The four procedures are kept in members because ConfigureDialogs is given their addresses,
  // which a function name alone could not supply.
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

// Edits a name and two annotation cells and applies them by a scan, then applies again with the
// button. The database is read after both, so the test covers storing as well as display.
TEST_F(SampleWindows, TheApplyBarcodeStoresTheFieldsAndTheAnnotationGrid) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  panelry::CProbesDlg& d = OpenSamples("51");
  EXPECT_EQ(d.NumericId(), "51");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "Probes");
  EXPECT_EQ(Combo(d, panelry::IDC_PROBES_PROBE)->GetText(), Barcode(51));
  EXPECT_EQ(d.ItemText(panelry::IDC_PROBES_NAME), "Alpha");
  hostrel::CSSDBGrid* grid = d.AnnotationGrid();
  // Row 0 has its label in column 1 and the last row, 21, has its label in column 2; the editable
  // value is in column 3.
  ASSERT_EQ(grid->GetRows(), 22);
  EXPECT_EQ(grid->CellText(0, 1), "Organ");
  EXPECT_EQ(grid->CellText(0, 3), "Heart");
  EXPECT_EQ(grid->CellText(21, 2), "Compound");
  // Apply stays disabled until something is edited, which is checked again after the edits below.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_PROBES_APPLY));
  // Newest first.
  EXPECT_EQ(d.ProbeList().Get(0, 0), "52");
  arrabel::testing::SaveScreenshot(d, "samples");

  Retype(d, panelry::IDC_PROBES_NAME, "Alpha 2");
  // A double click on a value opens the dictionaries: the cells are edited after F2.
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*grid, 14, 3, "Flu", arrabel::testing::OpenCell::ClickAndF2));  // Disease
  // Emptying the cell must store NULL and not an empty string: the query below turns NULL into the
  // word 'NULL', and an empty string would leave nothing after the last bar.
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*grid, 0, 3, "", arrabel::testing::OpenCell::ClickAndF2));
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_PROBES_APPLY));
  // This text is a command, not a sample's barcode: it applies the pending edits, and the selector
  // then goes back to the barcode of the sample shown.
  Scan(d, "lnsvebj!");
  EXPECT_EQ(Sql("SELECT Name || '|' || Disease || '|' || coalesce(Organ, 'NULL') FROM cust01.tblProbe WHERE"
                " NumericID = 51"),
            "Alpha 2|Flu|NULL");
  EXPECT_EQ(Combo(d, panelry::IDC_PROBES_PROBE)->GetText(), Barcode(51));
  EXPECT_FALSE(d.IsModified());
  // Sample 51 is in row 1 because 52, the newer one, comes first. The list must show the new name
  // without being opened again.
  EXPECT_EQ(d.ProbeList().Get(1, 2), "Alpha 2");
  // A second apply goes with the stamp read again after the first.
  Retype(d, panelry::IDC_PROBES_NAME, "Alpha 3");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PROBES_APPLY));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbe WHERE NumericID = 51"), "Alpha 3");
}

TEST_F(SampleWindows, TheProcessingBarcodeOpensProcessingAndKeepsTheBarcode) {
  AddSample(51, "Alpha");
  panelry::CProbesDlg& d = OpenSamples("51");
  // Filled inside the modal handler, so a title that is still empty afterwards shows that no
  // processing window came up.
  std::string title;
  // The handler has to be queued before the scan, because the scan does not return until the modal
  // window is closed.
  OnNextModal([&title](Dialog& p) {
    title = p.windowTitle().toStdString();
    // The processing window has no Cancel: Escape leaves it.
    if (!arrabel::testing::PressKey(p, Qt::Key_Escape)) p.reject();
  });
  Scan(d, "igucyvwo");
  EXPECT_FALSE(title.empty());
  EXPECT_EQ(Combo(d, panelry::IDC_PROBES_PROBE)->GetText(), Barcode(51));
  EXPECT_EQ(d.NumericId(), "51");
  // Seven characters do nothing; nine arriving at once put the shown barcode back.
  Scan(d, Barcode(52).substr(0, 7));
  // The seven characters were followed by the end key as well, so even a finished but short text
  // must not change the sample.
  EXPECT_EQ(d.NumericId(), "51");
  // Eight characters of a valid barcode plus one more: sample 52 must not be loaded from the first
  // eight.
  Paste(d, Barcode(52) + "9");
  EXPECT_EQ(Combo(d, panelry::IDC_PROBES_PROBE)->GetText(), Barcode(51));
  BoxScript boxes;
  boxes.Expect("Requested Probe not found.");
  // Eight characters long like a real barcode, so it is looked up, but no sample has it. The
  // message box is expected before the scan because it opens during it.
  Scan(d, "05Q00000");
  EXPECT_EQ(boxes.Shown().at(0).caption, "Probes");
}

TEST_F(SampleWindows, CalledTwiceOneSamplesDialogShowsTheSecondSample) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  // Checks the numbered exports first. Other modules look the functions up by these numbers, so
  // 22, 8 and 62 must keep pointing at the guarded wrappers of these three entry points.
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  EXPECT_EQ(platform::GetProcAddress(panelry, 22), platform::AsExport(platform::Guarded<&ProbesDialog>));
  EXPECT_EQ(platform::GetProcAddress(panelry, 8), platform::AsExport(platform::Guarded<&ProbeGroupsDialog>));
  EXPECT_EQ(platform::GetProcAddress(panelry, 62), platform::AsExport(platform::Guarded<&ProbeBatchDialog>));
  // The first opening goes by module and function name, the way another window makes the call; the
  // second, below, calls the entry point directly.
  ASSERT_TRUE(panelry::open_calls::CallWithSelection("Panelry", "ProbesDialog", "51", nullptr));
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SamplesSlot) != 0; }));
  panelry::CProbesDlg& d = OpenSamples("52");
  // The second call must reuse the dialog: one open dialog and one MDI window, now showing sample
  // 52.
  EXPECT_EQ(GetOpenDlgCount(), 1);
  EXPECT_EQ(d.NumericId(), "52");
  EXPECT_EQ(d.ItemText(panelry::IDC_PROBES_NAME), "Beta");
  EXPECT_EQ(area_->subWindowList().size(), 1);
}

TEST_F(SampleWindows, ATagOfTwoLocksTheSampleForCustomer05AndATagOfOneDoesNot) {
  struct Case {
    int tag;
    bool locked;
  } cases[] = {{0, false}, {1, false}, {2, true}};
  // Sample 53 is inserted again with another tag in each round, so the tables are emptied first
  // and the dialog is closed at the end; otherwise the insert would add to the old rows and the
  // dialog could show the old state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Sql("DELETE FROM cust01.tblProbe; DELETE FROM cust01.tblProbeStats; DELETE FROM kivproduction.tblProbeProdInfo");
    AddSample(53, "Tagged", c.tag);
    panelry::CProbesDlg& d = OpenSamples("53");
    // Asking again for the sample already shown must leave the lock as the tag sets it.
    EXPECT_EQ(ProbesDialog("53", nullptr), 1);
    EXPECT_EQ(d.IsLocked(), c.locked);
    // A locked sample can be neither deleted nor relabelled, so both controls follow the lock.
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_PROBES_DELETE), !c.locked);
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_PROBES_LABEL), !c.locked);
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
  }
}

TEST_F(SampleWindows, InDataMode2TheRequestedSampleIsListedAndLoaded) {
  // Set before the dialog opens, and after SetUp, which has put the mode to 1.
  SetDataMode(2);
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  panelry::CProbesDlg& d = OpenSamples("51");
  EXPECT_EQ(d.DataMode(), 2);
  // Two samples exist but one row is expected: in this mode the list holds the requested sample,
  // not the whole table.
  EXPECT_EQ(d.ProbeList().NumRows(), 1);
  EXPECT_EQ(d.NumericId(), "51");
  EXPECT_EQ(d.ItemText(panelry::IDC_PROBES_NAME), "Alpha");
  std::string scanned = Barcode(52);
  // The barcode is scanned in lower case to show that the lookup ignores case. The cast to
  // unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : scanned) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Scan(d, scanned);
  EXPECT_EQ(d.NumericId(), "52");
  // The scanned sample replaces the earlier one in the list instead of being added to it.
  EXPECT_EQ(d.ProbeList().NumRows(), 1);
}

TEST_F(SampleWindows, AFailedApplyKeepsTheEditsAndADeleteRereadsTheList) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  panelry::CProbesDlg& d = OpenSamples("52");
  Retype(d, panelry::IDC_PROBES_NAME, "Kept");
  // The trigger makes the database refuse an update of this table, which gives a real failure in
  // the middle of Apply without changing the dialog.
  Sql("CREATE OR REPLACE FUNCTION cust01.test_fail_probe() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no update';"
      " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_probe BEFORE UPDATE ON cust01.tblProbe FOR EACH ROW"
      " EXECUTE FUNCTION cust01.test_fail_probe();");
  {
    BoxScript boxes;
    boxes.Expect("Database Error: ");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PROBES_APPLY));
  }
  // Dropped straight after the failed apply, since the fixture resets rows but not triggers, and a
  // leftover would break updates in later tests.
  Sql("DROP TRIGGER test_fail_probe ON cust01.tblProbe; DROP FUNCTION cust01.test_fail_probe();");
  EXPECT_EQ(d.ItemText(panelry::IDC_PROBES_NAME), "Kept");
  // The edit must survive the failure and still count as unsaved, so the user can try again; the
  // stored name is still the old one.
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbe WHERE NumericID = 52"), "Beta");

  // Sample 51 went elsewhere meanwhile: the re-read list holds neither.
  Sql("DELETE FROM cust01.tblProbe WHERE NumericID = 51");
  BoxScript boxes;
  boxes.Expect("Are you sure you would like to delete Probe: " + Barcode(52) + " ?", platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PROBES_DELETE));
  // Sample 51 was removed by the statement above and 52 by the dialog. An empty list therefore
  // proves that it was read again, as dropping the deleted row from the old list would leave 51.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbe"), "0");
  EXPECT_EQ(d.ProbeList().NumRows(), 0);
  EXPECT_EQ(d.NumericId(), "");
  // With no sample left there is nothing for these buttons to work on, so they must be disabled.
  for (int id : {panelry::IDC_PROBES_DELETE, panelry::IDC_PROBES_APPLY, panelry::IDC_PROBES_PROCESSING,
                 panelry::IDC_PROBES_STATUS, panelry::IDC_PROBES_FIND, panelry::IDC_PROBES_GROUPS})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
}

TEST_F(SampleWindows, NewSampleWithCountThreeMakesThreeConsecutiveSamplesInState9) {
  // Id 40 matches the counter's start value, so the samples made below are exactly those with an
  // id above 40.
  AddSample(40, "Existing");
  panelry::CProbesDlg& d = OpenSamples("40");
  // Queued before New is clicked, because that click returns after the modal dialog has closed.
  OnNextModal([](Dialog& n) {
    EXPECT_EQ(n.windowTitle().toStdString(), "New Sample");
    EXPECT_EQ(n.ItemText(panelry::IDC_NEWSAMPLE_COUNT), "1");
    EXPECT_EQ(Combo(n, panelry::IDC_NEWSAMPLE_TYPE)->GetText(), "<To be Assigned>");
    EXPECT_EQ(Combo(n, panelry::IDC_NEWSAMPLE_AMPLIFICATION)->GetText(), "<None>");
    Retype(n, panelry::IDC_NEWSAMPLE_COUNT, "3");
    Retype(n, panelry::IDC_NEWSAMPLE_NAME, "Triplet");
    // Row 2 of the label list is Cy5, as the stored rows below show; the next test picks row 1,
    // which is Cy3.
    PickWithMouse(n, panelry::IDC_NEWSAMPLE_LABEL, 2);
    // Row 0 is <None>, so row 2 is Linear, whose id is 4. The ids and the order by name differ, so
    // storing the row number would be noticed.
    PickWithMouse(n, panelry::IDC_NEWSAMPLE_AMPLIFICATION, 2);  // by name: Exponential, Linear
    arrabel::testing::SaveScreenshot(n, "new_sample");
    EXPECT_TRUE(arrabel::testing::ClickOn(n, platform::IDOK));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PROBES_NEW));
  // The counter stands at 40, so a count of three gives 41, 42 and 43, each with its own barcode
  // but the same name and label. The type was left at <To be Assigned> and must be stored as NULL.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Barcode || ':' || Name || ':' || FluorescentLabel || ':' ||"
                " AmpTypeID || ':' || coalesce(ProbeTypeID::text, 'NULL'), ',' ORDER BY NumericID) FROM"
                " cust01.tblProbe WHERE NumericID > 40"),
            "41:" + Barcode(41) + ":Triplet:Cy5:4:NULL,42:" + Barcode(42) + ":Triplet:Cy5:4:NULL,43:" + Barcode(43) +
                ":Triplet:Cy5:4:NULL");
  // Both the current state and the received state must be 9 in the tracking rows.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || CurState || ':' || RecState, ',' ORDER BY NumericID) FROM"
                " kivproduction.tblProbeProdInfo WHERE NumericID > 40"),
            "41:9:9,42:9:9,43:9:9");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbeStats WHERE NumericID > 40"), "3");
  // The samples dialog was shown the last one.
  EXPECT_EQ(d.NumericId(), "43");
}

// A row picked with the mouse shows in its box, and what is shown is stored.
TEST_F(SampleWindows, NewSampleShowsTheLabelAndTypePickedWithTheMouse) {
  AddSample(40, "Existing");
  panelry::CProbesDlg& d = OpenSamples("40");
  // The test does not fix which type is in row 2; it remembers what the box showed and compares
  // the stored id with that.
  std::string shownType;
  OnNextModal([&](Dialog& n) {
    Retype(n, panelry::IDC_NEWSAMPLE_NAME, "Picked");
    PickWithMouse(n, panelry::IDC_NEWSAMPLE_LABEL, 1);
    EXPECT_EQ(Combo(n, panelry::IDC_NEWSAMPLE_LABEL)->GetText(), "Cy3");
    PickWithMouse(n, panelry::IDC_NEWSAMPLE_TYPE, 2);
    shownType = Combo(n, panelry::IDC_NEWSAMPLE_TYPE)->GetText();
    EXPECT_NE(shownType, "<To be Assigned>");
    EXPECT_TRUE(arrabel::testing::ClickOn(n, platform::IDOK));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PROBES_NEW));
  // Turns the shown name back into the id given by the fixture. Another text gives "?", which
  // cannot match a stored id, so the comparison fails.
  const std::string typeName = shownType == "Total RNA" ? "1" : shownType == "mRNA" ? "2" : "?";
  EXPECT_EQ(Sql("SELECT FluorescentLabel || ':' || coalesce(ProbeTypeID::text, 'NULL') FROM cust01.tblProbe"
                " WHERE NumericID = 41"),
            "Cy3:" + typeName);
}

TEST_F(SampleWindows, TheStatusDialogShowsTheExportStatusAndWritesOnlyAValidDeadline) {
  // Tag 3 is the value the dialog has to show as "Confirmed"; tag 5, further down, has no name and
  // must show as "Unknown".
  AddSample(54, "Timed", 3);
  Sql("UPDATE kivproduction.tblProbeProdInfo SET Deadline = '2027-01-15' WHERE NumericID = 54");
  OnNextModal([](Dialog& s) {
    EXPECT_EQ(s.windowTitle().toStdString(), "Probe Status");
    EXPECT_EQ(s.ItemText(panelry::IDC_PROBESTATUS_PROBE), Barcode(54));
    EXPECT_EQ(s.ItemText(panelry::IDC_PROBESTATUS_EXPORT), "Confirmed");
    EXPECT_EQ(s.ItemText(panelry::IDC_PROBESTATUS_DEADLINE), "01/15/2027");
    // OK is disabled until the deadline is edited.
    EXPECT_FALSE(s.IsItemEnabled(platform::IDOK));
    arrabel::testing::SaveScreenshot(s, "sample_status");
    Retype(s, panelry::IDC_PROBESTATUS_DEADLINE, "02/20/2027");
    // OK writes the date and leaves the dialog open, so the same window is used for the refused
    // dates below and is left with Cancel.
    EXPECT_TRUE(arrabel::testing::ClickOn(s, platform::IDOK));
    EXPECT_EQ(Sql("SELECT to_char(Deadline, 'MM/DD/YYYY') FROM kivproduction.tblProbeProdInfo WHERE NumericID = 54"),
              "02/20/2027");
    // A quote in the typed text reaches the statement quoted; the write fails.
    for (const char* bad : {"31/31/2027", "02/21/2027'; DELETE FROM kivproduction.tblProbeProdInfo; --", ""}) {
      SCOPED_TRACE(bad);
      BoxScript boxes;
      // A text that is not empty goes to the database and fails there, so its error comes before
      // the format message. An empty text shows the format message alone.
      if (*bad) boxes.Expect("Database Error: ");
      boxes.Expect("Date must be in MM/DD/YYYY format");
      Retype(s, panelry::IDC_PROBESTATUS_DEADLINE, bad);
      EXPECT_TRUE(arrabel::testing::ClickOn(s, platform::IDOK));
      // After a refusal the box returns to the last stored date and does not keep the rejected
      // text.
      EXPECT_EQ(s.ItemText(panelry::IDC_PROBESTATUS_DEADLINE), "02/20/2027");
    }
    // One row with the old date shows that the text after the quote was treated as part of the
    // value and not run as a statement.
    EXPECT_EQ(Sql("SELECT count(*) || '|' || to_char(max(Deadline), 'MM/DD/YYYY') FROM"
                  " kivproduction.tblProbeProdInfo WHERE NumericID = 54"),
              "1|02/20/2027");
    EXPECT_TRUE(arrabel::testing::ClickOn(s, platform::IDCANCEL));
  });
  // Returns after the handler has closed the dialog, so the checks inside the handler have run by
  // then.
  panelry::LaunchProbeStatusDialog("54");

  // Without a tracking row; an unknown code.
  AddSample(55, "Untracked", 5);
  // AddSample makes a tracking row, so it is removed to reach the case without one. The dialog
  // must then show a text in place of a date and lock the field, as there is no row to write to.
  Sql("DELETE FROM kivproduction.tblProbeProdInfo WHERE NumericID = 55");
  OnNextModal([](Dialog& s) {
    EXPECT_EQ(s.ItemText(panelry::IDC_PROBESTATUS_EXPORT), "Unknown");
    EXPECT_EQ(s.ItemText(panelry::IDC_PROBESTATUS_DEADLINE), "Deadline is not set");
    EXPECT_FALSE(s.IsItemEnabled(panelry::IDC_PROBESTATUS_DEADLINE));
    EXPECT_TRUE(arrabel::testing::ClickOn(s, platform::IDCANCEL));
  });
  panelry::LaunchProbeStatusDialog("55");
}

TEST_F(SampleWindows, DictionarySearchIgnoresCaseAndAChosenValueIsAppliedIntoTheGrid) {
  AddSample(51, "Alpha");
  panelry::CProbesDlg& d = OpenSamples("51");
  ASSERT_TRUE(arrabel::testing::ClickCell(*d.AnnotationGrid(), 0, 3));  // Organ
  OnNextModal([](Dialog& a) {
    // The cast to a reference throws if another kind of dialog opened, so the rest of the handler
    // does not run against the wrong window.
    auto& dlg = dynamic_cast<panelry::CProbeAnnotationsDlg&>(a);
    EXPECT_EQ(dlg.CurrentTable(), "tblOrgan");
    // The text starts with the value of the cell that was opened, and the results start with the
    // complete dictionary of three organs.
    EXPECT_EQ(a.ItemText(panelry::IDC_ANNOT_TEXT), "Heart");
    EXPECT_EQ(dlg.Results().NumRows(), 3);
    // Searches: text in any case, a quote doubled, the source filter.
    struct Search {
      const char* text;
      int sourceRow;  // 0 <All>, 1 Atlas
      // The expected descriptions joined by commas in the order of the results; an empty string
      // means nothing was found.
      const char* found;
    } searches[] = {{"liver", 0, "Liver"}, {"o'", 0, ""}, {"", 1, "Liver,Lung"}, {"LU", 1, "Lung"}};
    // The quote in "o'" would break the statement if it were not doubled, so an empty result
    // without an error is the right outcome. An empty text with source Atlas lists Liver and Lung
    // but not Heart, which has no source.
    for (const Search& s : searches) {
      SCOPED_TRACE(s.text);
      Retype(a, panelry::IDC_ANNOT_SEARCHTEXT, s.text);
      PickWithMouse(a, panelry::IDC_ANNOT_SOURCE, s.sourceRow);
      EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_SEARCH));
      std::string found;
      // Joining the rows in grid order checks the sorting along with the content.
      for (int r = 0; r < dlg.Results().NumRows(); ++r) found += (r ? "," : "") + dlg.Results().Get(r, 0);
      EXPECT_EQ(found, s.found);
    }
    Retype(a, panelry::IDC_ANNOT_SEARCHTEXT, "liver");
    PickWithMouse(a, panelry::IDC_ANNOT_SOURCE, 0);
    EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_SEARCH));
    SelectRows(a, panelry::IDC_ANNOT_RESULTS, {0});
    EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_APPEND));
    // Append adds the selected value after a comma, while Assign, next, replaces the whole text
    // with it.
    EXPECT_EQ(a.ItemText(panelry::IDC_ANNOT_TEXT), "Heart, Liver");
    EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_ASSIGN));
    EXPECT_EQ(a.ItemText(panelry::IDC_ANNOT_TEXT), "Liver");
    // OK hands the text to the grid and clears the dirty state, but the window stays open and is
    // used further.
    EXPECT_TRUE(arrabel::testing::ClickOn(a, platform::IDOK));
    EXPECT_FALSE(dlg.IsDirty());

    // A new value, refused when empty or already shown, then added.
    {
      BoxScript boxes;
      boxes.Expect("This annotation already exists");
      // The text is still "Liver", which the search left in the results, so Add must refuse it as
      // a duplicate.
      EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_ADD));
      boxes.Expect("Cannot add an empty string.");
      // Two spaces count as empty, so the text is trimmed before the check.
      Retype(a, panelry::IDC_ANNOT_TEXT, "  ");
      EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_ADD));
    }
    Retype(a, panelry::IDC_ANNOT_TEXT, "Kidney's");
    EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_ADD));
    // The organ counter was set to 3, so the new entry gets id 4. The quote in the name must be
    // stored as typed, and the fields the user did not give must be NULL.
    EXPECT_EQ(Sql("SELECT NumericID || '|' || coalesce(SourceID::text, 'NULL') || coalesce(ExternalID, 'NULL') ||"
                  " coalesce(Notes, 'NULL') FROM kivannotation.tblOrgan WHERE Description = 'Kidney''s'"),
              "4|NULLNULLNULL");
    EXPECT_EQ(dlg.Results().NumRows(), 4);
    arrabel::testing::SaveScreenshot(a, "sample_annotations");
    // Deleted again: the results are by description, "Kidney's" second.
    SelectRows(a, panelry::IDC_ANNOT_RESULTS, {1});
    {
      BoxScript boxes;
      boxes.Expect("This will delete the selected annotation(s) permanently. Continue?", platform::IDYES);
      EXPECT_TRUE(arrabel::testing::ClickOn(a, panelry::IDC_ANNOT_DELETE));
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM kivannotation.tblOrgan"), "3");
    // Cancel does not take back the earlier OK: the grid still receives "Liver", as checked below.
    EXPECT_TRUE(arrabel::testing::ClickOn(a, platform::IDCANCEL));
  });
  // A double click on the Organ row's value opens the dictionaries.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*d.AnnotationGrid(), 0, 3));
  EXPECT_EQ(d.AnnotationGrid()->CellText(0, 3), "Liver");
  // The dictionary changes the grid and not the sample row, so the sample counts as modified until
  // Apply stores it.
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PROBES_APPLY));
  EXPECT_EQ(Sql("SELECT Organ FROM cust01.tblProbe WHERE NumericID = 51"), "Liver");
}

TEST_F(SampleWindows, ReturnInTheSearchTextSearchesTheDictionary) {
  AddSample(51, "Alpha");
  panelry::CProbesDlg& d = OpenSamples("51");
  // Set at the end of the search and checked after the modal window, so a handler that did not run
  // is noticed.
  bool searched = false;
  OnNextModal([&searched](Dialog& a) {
    auto& dlg = dynamic_cast<panelry::CProbeAnnotationsDlg&>(a);
    hostrel::CSSDBGrid* results = a.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_ANNOT_RESULTS);
    // The opening query must be in before the search is typed; otherwise its rows could be
    // mistaken for the result of the search.
    PumpUntil([results] { return results->Table()->model()->rowCount() == 3; });
    // The newline is the Return key. In this field it must start the search and not press a
    // default button, which is why the dialog is checked to be still visible and unchanged below.
    arrabel::testing::TypeInto(a, panelry::IDC_ANNOT_SEARCHTEXT, "LIV\n");
    PumpUntil([results] { return results->Table()->model()->rowCount() == 1; });
    // The wait gives up after a time without failing the test, so the count is read again for the
    // real check.
    searched = results->Table()->model()->rowCount() == 1;
    EXPECT_TRUE(searched);
    EXPECT_EQ(results->CellText(0, 0), "Liver");
    EXPECT_EQ(a.ItemText(panelry::IDC_ANNOT_TEXT), "Heart");
    EXPECT_FALSE(dlg.IsDirty());
    EXPECT_TRUE(a.isVisible());
    EXPECT_TRUE(arrabel::testing::ClickOn(a, platform::IDCANCEL));
  });
  // A double click on the Organ row's value opens the dictionaries.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*d.AnnotationGrid(), 0, 3));
  EXPECT_TRUE(searched);
  EXPECT_EQ(d.AnnotationGrid()->CellText(0, 3), "Heart");
}

TEST_F(SampleWindows, ASampleBatchIsCreatedAppliedRefusedOnAStaleStampAndDeleted) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  ASSERT_EQ(ProbeBatchDialog("", nullptr), 1);
  // The class of the sample batch dialog is CProbeGroups; the sample groups dialog, tested further
  // down, is CProbeGroupsDlg.
  auto* found = dynamic_cast<panelry::CProbeGroups*>(hostrel::GetDlg(hostrel::SampleBatchSlot));
  ASSERT_NE(found, nullptr);
  panelry::CProbeGroups& d = *found;
  PumpUntil([&d] { return d.Samples().NumRows() == 2; });
  // The left list shows every sample once the query is in.
  auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCH_AVAILABLE);
  ASSERT_TRUE(PumpUntil([available] { return available->GetRows() == 2; }));
  EXPECT_EQ(available->CellText(1, 2), "Beta");
  // 0 stands for no batch shown, the state before the first New and again after the last delete.
  EXPECT_EQ(d.BatchId(), 0);
  // Without a batch there is nothing to add samples to.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_BATCH_ADD));
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_BATCH_NEW));
  // The batch counter starts at 10, so the first batch is 11. New stores the row at once, with a
  // NULL name until the user applies one.
  EXPECT_EQ(d.BatchId(), 11);
  EXPECT_EQ(d.Barcode(), panelry::Common::BuildBarcode("05", 11, "B"));
  EXPECT_EQ(d.Barcode().substr(2, 1), "B");
  EXPECT_EQ(Sql("SELECT Barcode || '|' || coalesce(Name, 'NULL') FROM cust01.tblProbeBatch"), d.Barcode() + "|NULL");

  Retype(d, panelry::IDC_BATCH_NAME, "Run 1");
  // Both rows are selected before one click on Add, so the message must count 2.
  SelectRows(d, panelry::IDC_BATCH_AVAILABLE, {0, 1});
  {
    BoxScript boxes;
    boxes.Expect("2 item(s) added.");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_BATCH_ADD));
  }
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCH_COUNT), "2");
  // Adding samples changes the dialog but not the database; the members are read from the table
  // after Apply.
  EXPECT_TRUE(d.IsModified());
  arrabel::testing::SaveScreenshot(d, "sample_batch");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_BATCH_APPLY));
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbeBatch WHERE NumericID = 11"), "Run 1");
  EXPECT_EQ(Sql("SELECT string_agg(ProbeID::text, ',' ORDER BY ProbeID) FROM cust01.tblProbeBatchDtls"), "51,52");

  // Changed by a second connection: Refresh keeps the edits and the modified state.
  Sql("UPDATE cust01.tblProbeBatchStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 11");
  Retype(d, panelry::IDC_BATCH_NAME, "Run 2");
  {
    panelry_test::StampWindows stamps;
    // The stored stamp is now two seconds later than the one the dialog read, so Apply has to ask
    // before it writes. Refresh is the answer given here.
    stamps.AnswerNext(StampDialog::Refresh);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_BATCH_APPLY));
    EXPECT_EQ(stamps.shown.size(), 1u);
  }
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCH_NAME), "Run 2");
  // The refused apply must not have written anything, so the first name is still stored.
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbeBatch WHERE NumericID = 11"), "Run 1");
  {
    // An empty name is refused too, and a Close that asked stays open.
    BoxScript boxes;
    Retype(d, panelry::IDC_BATCH_NAME, " ");
    boxes.Expect("has changed.\nDo you want to save these changes?", platform::IDYES);
    boxes.Expect("Sample Batch name was not specified. ");
    // Answering Yes starts a save, and the save is refused for the blank name. The dialog must
    // then stay open, or the edits would be lost.
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_BATCH_CLOSE));
    EXPECT_TRUE(hostrel::IsDlgActive(hostrel::SampleBatchSlot));
  }
  Retype(d, panelry::IDC_BATCH_NAME, "Run 1");
  BoxScript boxes;
  // The stamp still differs after Refresh, so the question is the one for a batch changed in the
  // database and not the plain one.
  boxes.Expect("Sample Batch " + d.Barcode() +
                   " has been modified in the database. Are you sure you would like to "
                   "delete it?",
               platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_BATCH_DELETE));
  // Adds up the rows of the batch, member and stamp tables, so 0 means nothing of the batch was
  // left behind.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblProbeBatch) + (SELECT count(*) FROM cust01.tblProbeBatchDtls)"
                " + (SELECT count(*) FROM cust01.tblProbeBatchStats)"),
            "0");
  EXPECT_EQ(d.BatchId(), 0);
  EXPECT_EQ(d.Batches().NumRows(), 0);
}

// No to the plain delete question leaves the batch as the user has edited it.
TEST_F(SampleWindows, NoToDeletingASampleBatchKeepsItsEdits) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  ASSERT_EQ(ProbeBatchDialog("", nullptr), 1);
  auto* found = dynamic_cast<panelry::CProbeGroups*>(hostrel::GetDlg(hostrel::SampleBatchSlot));
  ASSERT_NE(found, nullptr);
  panelry::CProbeGroups& d = *found;
  auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_BATCH_AVAILABLE);
  ASSERT_TRUE(PumpUntil([available] { return available->GetRows() == 2; }));
  arrabel::testing::ClickOn(d, panelry::IDC_BATCH_NEW);
  ASSERT_EQ(d.BatchId(), 11);
  Retype(d, panelry::IDC_BATCH_NAME, "Run 1");
  SelectRows(d, panelry::IDC_BATCH_AVAILABLE, {0});
  {
    BoxScript boxes;
    boxes.Expect("1 item(s) added.");
    arrabel::testing::ClickOn(d, panelry::IDC_BATCH_ADD);
  }
  // Stores "Run 1" with one sample, which gives the later comparison a saved state that differs
  // from the edits.
  arrabel::testing::ClickOn(d, panelry::IDC_BATCH_APPLY);
  ASSERT_EQ(Sql("SELECT Name FROM cust01.tblProbeBatch WHERE NumericID = 11"), "Run 1");

  // A new name and a second sample are now pending, so an answer of No has both kinds of edit to
  // preserve.
  Retype(d, panelry::IDC_BATCH_NAME, "Run 2");
  SelectRows(d, panelry::IDC_BATCH_AVAILABLE, {1});
  {
    BoxScript boxes;
    boxes.Expect("1 item(s) added.");
    arrabel::testing::ClickOn(d, panelry::IDC_BATCH_ADD);
  }
  {
    BoxScript boxes;
    // No other connection has touched the batch, so its stamp still matches and the plain question
    // appears.
    boxes.Expect("Are you sure you want to delete\nSample Batch " + d.Barcode() + "?", platform::IDNO);
    arrabel::testing::ClickOn(d, panelry::IDC_BATCH_DELETE);
  }
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCH_NAME), "Run 2");
  EXPECT_EQ(d.ItemText(panelry::IDC_BATCH_COUNT), "2");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_BATCH_APPLY));
  // The table still has the old name and one member while the dialog shows the new name and two,
  // so No neither saved nor dropped the edits.
  EXPECT_EQ(Sql("SELECT Name || '|' || (SELECT count(*) FROM cust01.tblProbeBatchDtls WHERE ProbeBatchID = 11)"
                " FROM cust01.tblProbeBatch WHERE NumericID = 11"),
            "Run 1|1");
  // The edits are still offered on closing.
  BoxScript boxes;
  // No at this point drops the edits and lets the dialog close, unlike the Yes with a blank name
  // in the previous test.
  boxes.Expect("has changed.\nDo you want to save these changes?", platform::IDNO);
  arrabel::testing::ClickOn(d, panelry::IDC_BATCH_CLOSE);
  EXPECT_TRUE(PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SampleBatchSlot); }));
}

// The Create New Group prompt, given a name (or cancelled for an empty one).
void AnswerGroupName(const std::string& name, std::function<void()> next = {}) {
  // The name and the follow-up are captured by value, because the handler runs after this function
  // has returned.
  OnNextModal([name, next](Dialog& p) {
    if (name.empty()) {
      EXPECT_TRUE(arrabel::testing::ClickOn(p, platform::IDCANCEL));
    } else {
      EXPECT_TRUE(arrabel::testing::TypeOver(p, panelry::IDC_NEW_GROUP_NAME, name));
      EXPECT_TRUE(arrabel::testing::ClickOn(p, platform::IDOK));
    }
    // Runs after the prompt was answered, which lets the caller queue an answer for the next
    // prompt when the first name is refused.
    if (next) next();
  });
}

TEST_F(SampleWindows, GroupNamesAreUniqueInAnyCaseAnotherUsersPublicGroupIsReadOnlyAndCopied) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  // Both groups belong to user 8 while the tests run as user 7. Group 15 is shared and must show
  // in the public view; group 16 is not.
  Sql("INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (15, 'Theirs', 8, 1),"
      " (16, 'Hidden', 8, 0);"
      "INSERT INTO cust01.tblProbeGroupDtls (ProbeGroupID, ProbeID) VALUES (15, 51), (15, 52);"
      "INSERT INTO cust01.tblProbeGroupStats (NumericID, UpdatedTime) VALUES (15, '2020-01-01'),"
      " (16, '2020-01-01');");
  ASSERT_EQ(ProbeGroupsDialog("", nullptr), 1);
  auto* found = dynamic_cast<panelry::CProbeGroupsDlg*>(hostrel::GetDlg(hostrel::SampleGroupsSlot));
  ASSERT_NE(found, nullptr);
  panelry::CProbeGroupsDlg& d = *found;
  // Another user's groups are not in the private view.
  EXPECT_EQ(d.GroupId(), "");

  // The %d must come through unchanged, which would fail if the name were used as a format string
  // somewhere on the way.
  AnswerGroupName("Liver %d set");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_NEW));
  EXPECT_EQ(d.GroupId(), "21");
  // The group counter starts at 20, so the new group is 21. It belongs to the current user and is
  // not shared.
  EXPECT_EQ(Sql("SELECT Name || '|' || OwnerID || '|' || Shared FROM cust01.tblProbeGroup WHERE GroupID = 21"),
            "Liver %d set|7|0");
  {
    BoxScript boxes;
    boxes.Expect("The group was not created. Group names must be unique.");
    // The same name in capitals is refused and the prompt comes up again, where the empty name
    // makes the second answer a Cancel.
    AnswerGroupName("LIVER %D SET", [] { AnswerGroupName(""); });
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_NEW));
  }
  // Groups 15, 16 and 21: the refused name left no row.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbeGroup"), "3");

  // The public view: the other user's shared group, read-only but copyable.
  PickWithMouse(d, panelry::IDC_GROUPS_VIEW, 1, 0);
  EXPECT_EQ(d.View(), 1);
  EXPECT_EQ(d.GroupName(), "Theirs");
  PumpUntil([&d] { return d.Members().NumRows() == 2; });
  // What would change the group, and the New button, are disabled in this view; Copy, checked
  // next, is the one way to work with the content.
  for (int id : {panelry::IDC_GROUPS_NEW, panelry::IDC_GROUPS_ADD, panelry::IDC_GROUPS_REMOVE,
                 panelry::IDC_GROUPS_DELETE, panelry::IDC_GROUPS_FIND, panelry::IDC_GROUPS_SHARE})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_GROUPS_COPY));
  arrabel::testing::SaveScreenshot(d, "sample_groups");
  AnswerGroupName("Mine now");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_COPY));
  // Copying goes back to the private view, since the copy belongs to the user and can be edited
  // there.
  EXPECT_EQ(d.View(), 0);
  EXPECT_EQ(d.GroupName(), "Mine now");
  // The copy is group 22 and has taken over both members of group 15.
  EXPECT_EQ(Sql("SELECT string_agg(ProbeID::text, ',' ORDER BY ProbeID) FROM cust01.tblProbeGroupDtls WHERE"
                " ProbeGroupID = 22"),
            "51,52");
  EXPECT_EQ(Sql("SELECT OwnerID || '|' || Shared FROM cust01.tblProbeGroup WHERE GroupID = 22"), "7|0");

  // Changing only the case of its own name is accepted; taking another's is not.
  PumpUntil([&d] { return d.Members().NumRows() == 2; });
  Retype(d, panelry::IDC_GROUPS_NAME, "MINE NOW");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_APPLY));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbeGroup WHERE GroupID = 22"), "MINE NOW");
  {
    BoxScript boxes;
    // "theirs" differs from the other user's "Theirs" in case alone and must still be refused,
    // with the edit kept as pending.
    boxes.Expect("A probe group with the same name already exists in database.\nProbe group names must be unique.");
    Retype(d, panelry::IDC_GROUPS_NAME, "theirs");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_APPLY));
    EXPECT_TRUE(d.IsModified());
  }

  // Changed by a second connection: Overwrite replaces the members with the dialog's.
  Retype(d, panelry::IDC_GROUPS_NAME, "Overwritten");
  // Removes the first member, sample 51, in the dialog; the statement below adds 99 behind its
  // back and moves the stamp on.
  SelectRows(d, panelry::IDC_GROUPS_MEMBERS, {0});
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_REMOVE));
  Sql("UPDATE cust01.tblProbeGroupStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 22;"
      "INSERT INTO cust01.tblProbeGroupDtls (ProbeGroupID, ProbeID) VALUES (22, 99)");
  panelry_test::StampWindows stamps;
  stamps.AnswerNext(StampDialog::Overwrite);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_APPLY));
  EXPECT_FALSE(d.IsModified());
  // The stamp window must have been shown once, in the form that offers a choice.
  EXPECT_EQ(stamps.shown, std::vector<StampDialog::Kind>{StampDialog::RefreshOptions});
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbeGroup WHERE GroupID = 22"), "Overwritten");
  // 51 was removed in the dialog and 99 came from the other connection, so a result of just 52
  // proves that the stored members were replaced and not merged.
  EXPECT_EQ(Sql("SELECT string_agg(ProbeID::text, ',') FROM cust01.tblProbeGroupDtls WHERE ProbeGroupID = 22"), "52");
}

TEST_F(SampleWindows, ACallWithoutAGroupOrWithTheGroupShownKeepsThePendingEdit) {
  AddSample(51, "Alpha");
  AddSample(52, "Beta");
  // Two private groups of the user, with old stamps.
  for (const auto& [id, name] : {std::pair{15, "Another"}, std::pair{16, "Mine"}})
    Sql("INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (" + std::to_string(id) + ", '" +
        name + "', 7, 0); INSERT INTO cust01.tblProbeGroupStats (NumericID, UpdatedTime) VALUES (" +
        std::to_string(id) + ", '2020-01-01')");
  ASSERT_EQ(ProbeGroupsDialog("16", nullptr), 1);
  auto* d = dynamic_cast<panelry::CProbeGroupsDlg*>(hostrel::GetDlg(hostrel::SampleGroupsSlot));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GroupId(), "16");
  auto* available = d->ItemAs<hostrel::CSSDBGrid>(panelry::IDC_GROUPS_AVAILABLE);
  ASSERT_TRUE(PumpUntil([available] { return available->Table()->model()->rowCount() == 2; }));
  // The member query runs in the background and must be finished before a sample is added, so that
  // the count of 1 below comes from the edit.
  d->Members().WaitForDoneEvent();
  {
    BoxScript boxes;
    boxes.Expect("1 item(s) added.");
    // A double click in the available list adds the sample without the Add button and shows the
    // same message.
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*available, 0, 2));  // Alpha
  }
  ASSERT_EQ(d->Members().NumRows(), 1);
  ASSERT_TRUE(d->IsModified());

  // The samples dialog's button passes no group; another window passes the
  // group shown. Neither asks nor shows a group afresh.
  panelry::CProbesDlg& samples = OpenSamples("51");
  // No box is expected in this part; a question about unsaved changes would show up in its list.
  BoxScript none;
  arrabel::testing::ClickOn(samples, panelry::IDC_PROBES_GROUPS);
  ASSERT_EQ(ProbeGroupsDialog("16", nullptr), 1);
  // Lets work posted by the two calls run before the state is checked.
  QApplication::processEvents();
  EXPECT_TRUE(none.Shown().empty());
  EXPECT_EQ(d->GroupId(), "16");
  EXPECT_EQ(d->GroupName(), "Mine");
  // The added sample 51 was not saved, so a fresh read of group 16 would show no members.
  ASSERT_EQ(d->Members().NumRows(), 1);
  EXPECT_EQ(d->Members().Get(0, 0), "51");
  EXPECT_TRUE(d->IsModified());
  EXPECT_TRUE(d->IsItemEnabled(panelry::IDC_GROUPS_APPLY));
  // Close drops the edit when its question is answered No.
  BoxScript closing;
  closing.Expect("has changed.\nDo you want to save these changes?", platform::IDNO);
  EXPECT_TRUE(arrabel::testing::ClickOn(*d, panelry::IDC_GROUPS_CLOSE));
  // The slot is emptied a little after the click, so the test waits for it.
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::SampleGroupsSlot) == nullptr; }));
}

TEST_F(SampleWindows, UserOneSeesEveryGroupInThePrivateView) {
  // The group belongs to user 8 and is not shared, so an ordinary user would not find it in the
  // private view.
  Sql("INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (16, 'Hidden', 8, 0);"
      "INSERT INTO cust01.tblProbeGroupStats (NumericID, UpdatedTime) VALUES (16, '2020-01-01');");
  // Replaces the logon that SetUp made for user 7, and must come before the dialog opens. The next
  // test's SetUp logs user 7 on again.
  ledgerin::SetLogonValues(1, 1, "admin", "Admin", "");
  ASSERT_EQ(ProbeGroupsDialog("16", nullptr), 1);
  auto* d = dynamic_cast<panelry::CProbeGroupsDlg*>(hostrel::GetDlg(hostrel::SampleGroupsSlot));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GroupName(), "Hidden");
}

namespace au = platform::automation;

// The window hands its object to the real label object's "Print Barcode
// Labels" form, which prints on a Unimark 570 on the port.
TEST_F(SampleWindows, LabelsGoToThePrinterObjectOrSayItIsMissing) {
  // The id fixes the barcode expected on the label, so changing it means working out a new check
  // character.
  AddSample(51, "Alpha");
  panelry::CProbesDlg& d = OpenSamples("51");
  // Sample 51 of customer 05: type 3, check character W (the weighted sum 1400 of "0530051" modulo 36).
  panelry_test::ExpectSampleLabelRun(d, panelry::IDC_PROBES_LABELS, "51", "Probe", "053W0051");
}

}  // namespace
