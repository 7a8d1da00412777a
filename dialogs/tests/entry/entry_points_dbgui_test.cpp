// The library's entry points as other programs reach them: through the
// export table, in host frames of a real MDI area, against the test
// database. Modeless kinds of the test's own show the restore orders that no
// built dialog uses yet.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/TitleBar.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::PumpUntil;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using platform::ui::HostFrames;

// Ends a modal window as a user does: a click on its Cancel button, or
// Escape where it has none; a window no user could reach is closed so that
// the test goes on.
void CancelByItsButton(Dialog& d) {
  const bool done = d.Item(platform::IDCANCEL) ? arrabel::testing::ClickOn(d, platform::IDCANCEL)
                                               : arrabel::testing::PressKey(d, Qt::Key_Escape);
  // A modal entry returns only when its dialog ends, so a window that took neither the click nor
  // the key would hold the test for good.
  if (!done) d.reject();
}

constexpr const char* kNotConfigured = "Database Connection Information Not Set. Use ConfigureDialogs().";

// Runs a statement through psql and returns its output without the trailing line breaks, so that a
// single value compares directly with a literal. A failed statement marks the test as failed but
// does not stop it.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The entries that check the configuration, with the privilege that each
// one's menu item checks.
struct CheckingEntry {
  const char* name;
  const char* privilege;
  std::function<int()> call;
};
// One table serves both the calls made before configuration and the privilege test, so an entry
// added here is checked in both. The lambdas bring the differing signatures to one shape.
const std::vector<CheckingEntry>& CheckingEntries() {
  static const std::vector<CheckingEntry> entries = {
      {"ProbeProcessingDialog", "Probe Processing", [] { return ProbeProcessingDialog("12", "", "", nullptr); }},
      {"PlateProcessingDialog", "Plate Processing", [] { return PlateProcessingDialog("12", "", "", nullptr); }},
      {"WebLinkDialog", "Site Configuration", [] { return WebLinkDialog(nullptr); }},
      {"TypesDialog", "Edit Classifications", [] { return TypesDialog(); }},
      {"SortBuilderDialog", "Site Configuration", [] { return SortBuilderDialog(); }},
  };
  return entries;
}

// --- Before configuration ---

// What the checking entries did before the library was configured. The
// first test that configures it does so for the rest of the process, so the
// calls are made before the first test, whatever the order of the tests.
struct UnconfiguredCall {
  std::string name;
  // Entries return 0 or 1 here, so -1 shows a call that was never made.
  int result = -1;
  std::vector<arrabel::testing::ShownBox> boxes;
  // True if the entry returned with an override cursor still set, which would leave the whole
  // application showing it.
  bool cursorLeft = false;
};
struct Unconfigured {
  // Starts as true so that the test fails, rather than passing on an empty record, if the
  // environment's SetUp did not run.
  bool configured = true;
  std::vector<UnconfiguredCall> calls;
  int openDialogs = -1;
};
// A local static is built at its first use, so the environment and the test share one record
// without depending on the order in which globals are initialised.
Unconfigured& BeforeConfiguration() {
  static Unconfigured unconfigured;
  return unconfigured;
}

// GoogleTest runs SetUp of a global environment before the first test. The results are only
// recorded here; PanelryEntryUnconfigured judges them later, under a test name of its own.
class UnconfiguredEntries : public ::testing::Environment {
 public:
  void SetUp() override {
    Unconfigured& u = BeforeConfiguration();
    u.configured = panelry::Config().configured;
    // On a configured library these calls could open real dialogs with nobody to close them, so
    // none is made and the test reports the state instead.
    if (u.configured) return;
    for (const CheckingEntry& entry : CheckingEntries()) {
      UnconfiguredCall call;
      call.name = entry.name;
      BoxScript boxes;
      boxes.Expect(kNotConfigured);
      call.result = entry.call();
      // Taken while the script still exists, since it ends with this turn of the loop.
      call.boxes = boxes.Shown();
      call.cursorLeft = QApplication::overrideCursor() != nullptr;
      u.calls.push_back(call);
    }
    u.openDialogs = GetOpenDlgCount();
  }
};
// The initialiser does the work, registering the environment before main runs; the variable itself
// is never read. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kUnconfiguredEntries =
    ::testing::AddGlobalTestEnvironment(new UnconfiguredEntries);

TEST(PanelryEntryUnconfigured, CheckingEntriesRefuseWithTheBoxAndZero) {
  const Unconfigured& u = BeforeConfiguration();
  ASSERT_FALSE(u.configured);
  // Without this check an incomplete record would pass, as the loop looks only at the calls that
  // were recorded.
  ASSERT_EQ(u.calls.size(), CheckingEntries().size());
  for (const UnconfiguredCall& call : u.calls) {
    EXPECT_EQ(call.result, 0) << call.name;
    ASSERT_EQ(call.boxes.size(), 1u) << call.name;
    EXPECT_EQ(call.boxes[0].caption, "Arrabel Dialogs") << call.name;
    EXPECT_FALSE(call.cursorLeft) << call.name;
  }
  EXPECT_EQ(u.openDialogs, 0);
}

// --- The export table ---

TEST(PanelryEntryExports, EachEntryIsFoundByNameAndByOrdinal) {
  // Resolves the library by name, as another program would, instead of calling the linked
  // functions.
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  ASSERT_NE(panelry, nullptr);
  struct Row {
    const char* name;
    unsigned ordinal;
    platform::FARPROC function;
  };
  // The table hands out the Guarded wrapper of each function, so it is the wrapper's address that
  // is compared. A caller that binds by number calls whatever stands at that ordinal, so a
  // renumbered entry would be called with a wrong signature.
  const Row rows[] = {
      {"ConfigureDialogs", 10, platform::AsExport(platform::Guarded<&ConfigureDialogs>)},
      {"GathrinPCRStatus", 11, platform::AsExport(platform::Guarded<&GathrinPCRStatus>)},
      {"ProbeProcessingDialog", 16, platform::AsExport(platform::Guarded<&ProbeProcessingDialog>)},
      {"PlateProcessingDialog", 17, platform::AsExport(platform::Guarded<&PlateProcessingDialog>)},
      {"EstablishCallback", 24, platform::AsExport(platform::Guarded<&EstablishCallback>)},
      {"GetNextIndex", 26, platform::AsExport(platform::Guarded<&ledgerin::GetNextIndex>)},
      {"WebLinkDialog", 28, platform::AsExport(platform::Guarded<&WebLinkDialog>)},
      {"KillOpenDialogs", 33, platform::AsExport(platform::Guarded<&KillOpenDialogs>)},
      {"GetOpenDlgCount", 34, platform::AsExport(platform::Guarded<&GetOpenDlgCount>)},
      {"TypesDialog", 35, platform::AsExport(platform::Guarded<&TypesDialog>)},
      {"SortBuilderDialog", 36, platform::AsExport(platform::Guarded<&SortBuilderDialog>)},
      {"ResetOpenDialogs", 60, platform::AsExport(platform::Guarded<&ResetOpenDialogs>)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::GetProcAddress(panelry, row.name), row.function) << row.name;
    EXPECT_EQ(platform::GetProcAddress(panelry, row.ordinal), row.function) << row.name;
  }
}

// The main program's calls of these entries: each listed shape is the
// export's own signature, so the typed call reaches it.
TEST(PanelryEntryExports, TheMainProgramsCallsHaveTheExportsShapes) {
  namespace oc = panelry::open_calls;
  // These checks fix the C++ signatures at compile time, and the loop below checks the shape the
  // open-call table records for each. Both are needed, because a call through an untyped export
  // address cannot notice a mismatch. None still returns an int, NoResult returns nothing, and
  // Parent passes a widget.
  static_assert(std::is_same_v<decltype(&GathrinPCRStatus), void (*)()>);
  static_assert(std::is_same_v<decltype(&WebLinkDialog), int (*)(QWidget*)>);
  static_assert(std::is_same_v<decltype(&TypesDialog), int (*)()>);
  static_assert(std::is_same_v<decltype(&SortBuilderDialog), int (*)()>);
  const std::pair<const char*, oc::Shape> rows[] = {{"GathrinPCRStatus", oc::Shape::NoResult},
                                                    {"WebLinkDialog", oc::Shape::Parent},
                                                    {"TypesDialog", oc::Shape::None},
                                                    {"SortBuilderDialog", oc::Shape::None}};
  for (const auto& [name, shape] : rows) {
    const oc::OpenCall* row = oc::Find("Panelry", name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->shape, shape) << name;
    EXPECT_TRUE(oc::IsAvailable("Panelry", name)) << name;
  }
}

// Reading starts at the very first character, so a blank or a minus sign already ends it and gives
// 0. The largest int is accepted; one more gives 0 instead of wrapping or being cut to the limit.
// Zero thus means that no usable id was given.
TEST(PanelryEntryExports, ProcessingIdsAreTheLeadingDigits) {
  const std::pair<const char*, int> cases[] = {{"12", 12},        {"12a", 12},
                                               {"x", 0},          {"", 0},
                                               {"007", 7},        {" 12", 0},
                                               {"-3", 0},         {"2147483647", 2147483647},
                                               {"2147483648", 0}, {"99999999999999999999", 0}};
  for (const auto& [text, id] : cases) EXPECT_EQ(panelry::LeadingId(text), id) << '"' << text << '"';
}

// --- Configured, over real host frames ---

const platform::ui::DialogTemplate kRecordingTemplate{
    "Recording", 0, 0, {{1001, platform::ui::ControlKind::Label, "A dialog of the test's own kind"}}};

// Shared by the recording dialogs and FirstLoad, in the order things happen. SetUp empties it, and
// a test clears it again before the step it wants to watch.
std::vector<std::string> g_log;

// A modeless kind of the test's own: it logs its selections, and its frame
// logs being restored.
class RecordingDlg : public hostrel::CBaseDlg {
 public:
  // Logs its creation, creates its window, places it in the frame and then watches that frame. The
  // filter sits on the frame because it is the frame, not the dialog inside it, that is minimised
  // and restored.
  RecordingDlg(QWidget* frameWindow, long frameId, int slot, const std::string& selection)
      : CBaseDlg(kRecordingTemplate, frameWindow), frameId_(frameId), slot_(slot) {
    g_log.push_back("created:" + selection);
    // Closing goes by way of the host, which takes the frame down with the dialog in it. Only when
    // the host has no such frame does the dialog destroy its own window.
    OnMessage(platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
      if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
      return 0;
    });
    Create(frameWindow);
    hostrel::SetMDIChild(frameId_, this);
    if (frameWindow) frameWindow->installEventFilter(this);
  }
  // Called when a launch finds the kind already open, so a "select:" entry shows that the existing
  // dialog was reused.
  void ResetSelector(const std::string& selection) override { g_log.push_back("select:" + selection); }

 protected:
  // Logs a restore and passes each event on, so the frame behaves as without the filter. The type
  // is tested first because the cast to a state-change event is valid only after that.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Activation changes the state too; only leaving the minimised state counts.
    if (event->type() == QEvent::WindowStateChange &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) &&
        !static_cast<QWidget*>(watched)->isMinimized())
      g_log.push_back("restore");
    return CBaseDlg::eventFilter(watched, event);
  }
  // While the slot still holds this dialog, it is deleted through the slot, which frees the slot
  // too. If the registration was refused, the slot belongs to another dialog and deleting through
  // it would hit that one, so the base class finishes the job.
  void PostNcDestroy() override {
    if (hostrel::GetDlg(slot_) == this)
      hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot_, "");
    else
      CBaseDlg::PostNcDestroy();
  }

 private:
  long frameId_;
  int slot_;
};

// A kind's creation function is not told its slot, so each slot used here needs a function of its
// own to bind it.
hostrel::CBaseDlg* CreatePlateGroupsLike(QWidget* frame, long frameId, const std::string& selection) {
  return new RecordingDlg(frame, frameId, hostrel::PlateGroupsSlot, selection);
}
hostrel::CBaseDlg* CreateGeneGroupsLike(QWidget* frame, long frameId, const std::string& selection) {
  return new RecordingDlg(frame, frameId, hostrel::GeneGroupsSlot, selection);
}
// Logs whether the dialog is already on view when its first load is asked for. The restore test
// expects "shown", which fixes the order: show, then load.
void FirstLoad(hostrel::CBaseDlg& dialog) {
  g_log.push_back(dialog.isVisible() ? "first load:shown" : "first load:hidden");
}

// Takes the slot while the launch builds its dialog, as another opening of
// the kind would: the launch's own registration is then refused.
QPointer<RecordingDlg> g_built;
// Builds the launch's dialog and then registers a second one in the same slot before returning.
// g_built is a QPointer, so it turns null by itself once the refused dialog is destroyed.
hostrel::CBaseDlg* CreateAndLoseTheSlot(QWidget* frame, long frameId, const std::string& selection) {
  g_built = new RecordingDlg(frame, frameId, hostrel::PlateGroupsSlot, selection);
  auto* intruder = new hostrel::CBaseDlg(kRecordingTemplate);
  // A result of 1 means the slot was free and now belongs to the intruder; otherwise the test
  // would not produce the refusal it is about.
  EXPECT_EQ(hostrel::RegisterDlg(hostrel::PlateGroupsSlot, intruder, nullptr), 1);
  return g_built;
}

// Plays a host that cannot supply a frame: the window pointer is cleared and the frame id is 0.
long NoFrame(QWidget** frameWindow, long) {
  if (frameWindow) *frameWindow = nullptr;
  return 0;
}

// Steps of 30 degrees give the ten icons hues from 30 to 300, all different, so a single pixel
// tells which icon a frame got.
QColor IconColour(int index) {
  return QColor::fromHsv(index * 30 % 360, 255, 255);
}

const std::filesystem::path& EntryRoot() {
  static const std::filesystem::path root = platform::TempDirectory() / "entryroot";
  return root;
}

// Gives each test a main window with an MDI area and host frames, and a library configured for
// user 7. The suite makes the connection and the privilege rows once; the windows are new for each
// test.
class PanelryEntry : public ::testing::Test {
 protected:
  // The rows are deleted before they are inserted, so the suite can run again on the same
  // database. User 8 loses any earlier privileges and gets none.
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
    // User 7 holds the privileges of the menu items; user 8 none of them.
    Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID IN (7, 8);"
        "DELETE FROM kivconfig.tblObjects WHERE NumericID BETWEEN 7401 AND 7409;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES"
        " (7401, 'Site Configuration', 3), (7402, 'Edit Classifications', 3), (7403, 'Brontel', 3),"
        " (7404, 'Plate Processing', 3), (7405, 'Probe Processing', 3);"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7401), (7, 7402), (7, 7403), (7, 7404),"
        " (7, 7405);");
  }

  void SetUp() override {
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
    g_log.clear();
    window_.resize(1000, 800);
    // The window takes ownership of the area here, which is why no test deletes it.
    window_.setCentralWidget(area_);
    std::vector<QIcon> icons;
    // Position 0 of the list holds colour 1, so the icon check in the restore test counts icon
    // numbers from 1.
    for (int k = 1; k <= 10; ++k) {
      QPixmap pixmap(16, 16);
      pixmap.fill(IconColour(k));
      icons.emplace_back(pixmap);
    }
    host_.SetImageList(icons);
    // The frame procedures are plain functions without an object argument, so the host they work
    // on has to be installed before the library is configured and can ask for a frame.
    platform::ui::InstallHostFrames(&host_);
    window_.show();
    Configure(7);
  }

  // Closes what a test left open, in stages: first as the main program would, then slot by slot
  // for dialogs that did not go that way. The events are processed while the host is still
  // installed, since closing dialogs call back into it.
  void TearDown() override {
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    // Takes out kinds a test may have added for these two slots.
    // EachKindOfTheLibraryRestoresInItsOrder must still find the library's own kinds there,
    // whatever ran before it.
    panelry::RemoveModelessKind(hostrel::PlateGroupsSlot);
    panelry::RemoveModelessKind(hostrel::GeneGroupsSlot);
    QApplication::processEvents();
    platform::ui::InstallHostFrames(nullptr);
  }

  // Passes the addresses of the fixture's procedure members. To change a host procedure, a test
  // assigns the member and calls this again, as WithoutAFrameNothingIsCreated does.
  void Configure(long userId) {
    ConfigureDialogs("Cust01", "01", EntryRoot().c_str(), arrabel::testing::Dsn().c_str(), 1, userId, &window_,
                     &newFrame_, &destroyFrame_, &setChild_, &setIcon_);
  }

  // Counts only frames on view, since a closed one can stay in the area's list until it is
  // deleted. ExpectNothingLeft is stricter and wants the list itself empty.
  std::vector<QMdiSubWindow*> Frames() const {
    std::vector<QMdiSubWindow*> shown;
    for (QMdiSubWindow* frame : area_->subWindowList())
      if (frame->isVisible()) shown.push_back(frame);
    return shown;
  }

  // Goes from the slot to its dialog, from the dialog to its frame id, and from there to the
  // window.
  QMdiSubWindow* FrameOf(int slot) const { return host_.Frame(host_.FrameIdOf(hostrel::GetDlg(slot))); }

  // No frame, no dialog of the library anywhere, and the slot free.
  void ExpectNothingLeft(int slot) {
    // Frames may go only when events are processed, so this waits instead of looking once.
    EXPECT_TRUE(PumpUntil([this] { return area_->subWindowList().empty(); }));
    // Processing events by hand does not carry out deleteLater, so the deferred deletions are sent
    // explicitly. Otherwise dialogs already given up would still be among the widgets below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* dialog = dynamic_cast<hostrel::CBaseDlg*>(widget);
      // A dialog object whose window is gone is accepted. The message is built only on failure,
      // and the pointer cannot be null then.
      EXPECT_FALSE(dialog && dialog->IsWindow()) << "a dialog was left: " << dialog->windowTitle().toStdString();
    }
    EXPECT_EQ(hostrel::IsDlgActive(slot), 0);
    EXPECT_EQ(GetOpenDlgCount(), 0);
  }

  // Declared before the host, so it is destroyed after it: members go in reverse order, and the
  // area that the host refers to dies with this window.
  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

// Web links are a restore-only kind: the second call must bring back the minimised frame and leave
// the counts of frames and open dialogs at one.
TEST_F(PanelryEntry, WebLinksTwiceOpensOneFrameAndRestoresIt) {
  Sql("DELETE FROM kivconfig.tblExternalDB; DELETE FROM kivconfig.tblExtDBLinkTypes;"
      "INSERT INTO kivconfig.tblExtDBLinkTypes VALUES (2, 'Nucleotide');"
      "INSERT INTO kivconfig.tblExternalDB VALUES (10, 2, 'GenBank', 'http://www.ncbi.nlm.nih.gov/entrez/',"
      " 'query.fcgi?db=nucleotide&term=%s', 'Gene.AccessionNum', 0, 'Nucleotide records', 0);");
  EXPECT_EQ(WebLinkDialog(nullptr), 1);
  ASSERT_EQ(Frames().size(), 1u);
  QMdiSubWindow* frame = Frames()[0];
  EXPECT_EQ(frame->windowTitle().toStdString(), "Web Links");
  EXPECT_TRUE(frame->windowIcon().isNull()) << "the web links frame gets no icon";
  // The slot must hold the library's real dialog class, not merely some window with the right
  // title.
  EXPECT_NE(dynamic_cast<panelry::CWebLinksDlg*>(hostrel::GetDlg(hostrel::WebLinksSlot)), nullptr);
  EXPECT_EQ(GetOpenDlgCount(), 1);
  arrabel::testing::SaveScreenshot(window_, "web-links-entry");

  // Minimised through the title bar, as a user does it, so the restore that follows has a real
  // state to undo.
  ASSERT_TRUE(panelry_test::MinimizeByTitleBar(*frame));
  // The main program's button, through its open call.
  EXPECT_TRUE(panelry::open_calls::CallWithParent("Panelry", "WebLinkDialog", &window_));
  EXPECT_FALSE(frame->isMinimized());
  EXPECT_EQ(Frames().size(), 1u);
  // Restoring alone would not be enough; the frame must also become the active one.
  EXPECT_EQ(area_->activeSubWindow(), frame);
  EXPECT_EQ(GetOpenDlgCount(), 1);
}

// Two kinds that differ in their restore order are opened once and then launched again with a new
// selection. The log shows which came first, the selection or the restore.
TEST_F(PanelryEntry, ModelessKindsRestoreInTheirOrder) {
  panelry::AddModelessKind(
      {hostrel::PlateGroupsSlot, panelry::RestoreOrder::SelectionThenRestore, &CreatePlateGroupsLike, nullptr});
  panelry::AddModelessKind(
      {hostrel::GeneGroupsSlot, panelry::RestoreOrder::RestoreThenSelection, &CreateGeneGroupsLike, &FirstLoad});

  ASSERT_EQ(panelry::LaunchModeless(hostrel::PlateGroupsSlot, "a"), 1);
  ASSERT_EQ(panelry::LaunchModeless(hostrel::GeneGroupsSlot, "a"), 1);
  // Three entries for two launches, because the first kind was added without a first-load
  // function.
  EXPECT_EQ(g_log, (std::vector<std::string>{"created:a", "created:a", "first load:shown"}));
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_EQ(GetOpenDlgCount(), 2);
  for (int slot : {hostrel::PlateGroupsSlot, hostrel::GeneGroupsSlot}) {
    QWidget* frame = FrameOf(slot);
    // The icon is filled with one colour, so its corner pixel identifies it.
    const QRgb colour = frame->windowIcon().pixmap(16).toImage().pixel(0, 0);
    EXPECT_EQ(colour, IconColour(hostrel::SlotIcon(slot)).rgb()) << "slot " << slot;
  }

  const std::pair<int, std::vector<std::string>> orders[] = {
      {hostrel::PlateGroupsSlot, {"select:b", "restore"}},
      {hostrel::GeneGroupsSlot, {"restore", "select:b"}},
  };
  for (const auto& [slot, expected] : orders) {
    QWidget* frame = FrameOf(slot);
    ASSERT_TRUE(panelry_test::MinimizeByTitleBar(*frame));
    // Cleared after minimising, so the log holds only what the second launch does.
    g_log.clear();
    EXPECT_EQ(panelry::LaunchModeless(slot, "b"), 1);
    EXPECT_EQ(g_log, expected) << "slot " << slot;
    EXPECT_FALSE(frame->isMinimized());
  }
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_EQ(GetOpenDlgCount(), 2);
}

TEST_F(PanelryEntry, EachKindOfTheLibraryRestoresInItsOrder) {
  using panelry::RestoreOrder;
  // The previous test shows what the two selecting orders do; this table fixes which order each
  // slot uses. RestoreOnly kinds are brought back without being given the new selection.
  const std::pair<int, RestoreOrder> kinds[] = {
      {hostrel::GenesSlot, RestoreOrder::SelectionThenRestore},
      {hostrel::PlateGroupsSlot, RestoreOrder::SelectionThenRestore},
      {hostrel::SamplesSlot, RestoreOrder::SelectionThenRestore},
      {hostrel::PlatesSlot, RestoreOrder::SelectionThenRestore},
      {hostrel::SlidesSlot, RestoreOrder::SelectionThenRestore},
      {hostrel::SlideDesignSlot, RestoreOrder::SelectionThenRestore},
      {hostrel::PlateListSlot, RestoreOrder::RestoreThenSelection},
      {hostrel::SampleBatchSlot, RestoreOrder::RestoreThenSelection},
      {hostrel::SampleGroupsSlot, RestoreOrder::RestoreThenSelection},
      {hostrel::SlideGroupsSlot, RestoreOrder::RestoreThenSelection},
      {hostrel::GeneGroupsSlot, RestoreOrder::RestoreThenSelection},
      {hostrel::WebLinksSlot, RestoreOrder::RestoreOnly},
      {hostrel::SlideElementsSlot, RestoreOrder::RestoreOnly},
      {hostrel::SlideAdjustmentsSlot, RestoreOrder::RestoreOnly},
  };
  for (const auto& [slot, order] : kinds) {
    const panelry::ModelessKind* kind = panelry::FindModelessKind(slot);
    ASSERT_NE(kind, nullptr) << "slot " << slot;
    EXPECT_EQ(kind->order, order) << "slot " << slot;
  }
}

// The entry returns 1 even though nothing could be opened, so its result does not tell a caller
// that a dialog is there. The second half shows that the failed try did not keep the slot
// occupied.
TEST_F(PanelryEntry, WithoutAFrameNothingIsCreated) {
  newFrame_ = &NoFrame;
  Configure(7);
  EXPECT_EQ(WebLinkDialog(nullptr), 1);
  ExpectNothingLeft(hostrel::WebLinksSlot);

  newFrame_ = &platform::ui::HostNewFrame;
  Configure(7);
  EXPECT_EQ(WebLinkDialog(nullptr), 1);
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_EQ(GetOpenDlgCount(), 1);
}

// A launch can lose its slot after its dialog and frame exist. It must then return 0 and take both
// down, while the dialog that holds the slot stays registered.
TEST_F(PanelryEntry, ARefusedRegistrationLeavesNoWindowAndTheSlotFree) {
  panelry::AddModelessKind(
      {hostrel::PlateGroupsSlot, panelry::RestoreOrder::SelectionThenRestore, &CreateAndLoseTheSlot, nullptr});
  EXPECT_EQ(panelry::LaunchModeless(hostrel::PlateGroupsSlot, "a"), 0);
  EXPECT_TRUE(PumpUntil([] {
    // The refused dialog goes by deferred deletion, which has to be sent within the waiting loop
    // or g_built might never turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return g_built.isNull();
  })) << "the refused dialog was not destroyed";
  EXPECT_TRUE(PumpUntil([this] { return area_->subWindowList().empty(); })) << "its frame was left behind";
  // Once the other holder is gone, the next launch finds the slot free.
  hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::PlateGroupsSlot, "");
  ExpectNothingLeft(hostrel::PlateGroupsSlot);

  // Adding a kind for the same slot replaces the earlier one, so this launch uses the ordinary
  // creation function.
  panelry::AddModelessKind(
      {hostrel::PlateGroupsSlot, panelry::RestoreOrder::SelectionThenRestore, &CreatePlateGroupsLike, nullptr});
  EXPECT_EQ(panelry::LaunchModeless(hostrel::PlateGroupsSlot, "b"), 1);
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_EQ(GetOpenDlgCount(), 1);
}

TEST_F(PanelryEntry, ConfigurationDialogsRunModallyAndAreNeverCounted) {
  const std::pair<const char*, const char*> dialogs[] = {{"TypesDialog", "Object Types"},
                                                         {"SortBuilderDialog", "Sort Builder"}};
  for (const auto& [entry, title] : dialogs) {
    std::string shown;
    int counted = -1;
    // The callback runs inside the dialog's own event loop, the only time at which a wrongly
    // counted modal dialog would show in the count. The locals it refers to outlive it, because
    // Call returns after the dialog has ended.
    OnNextModal([&](Dialog& d) {
      shown = d.windowTitle().toStdString();
      counted = GetOpenDlgCount();
      CancelByItsButton(d);
    });
    // The main program's buttons, through their open calls.
    EXPECT_TRUE(panelry::open_calls::Call("Panelry", entry));
    EXPECT_NE(shown.find(title), std::string::npos) << entry << ": " << shown;
    // The starting value -1 makes this fail as well if no dialog came up.
    EXPECT_EQ(counted, 0) << entry;
  }
  using Fn = int();
  OnNextModal(CancelByItsButton);
  // Ordinal 35 is TypesDialog. The typed call returns 1 although the dialog was cancelled, so the
  // result says that it ran and not what the user chose.
  EXPECT_EQ(platform::GetProcAddressAs<Fn>(platform::LoadLibrary("Panelry"), 35u)(), 1);
}

// The id text goes through the leading-digits rule: "007x" opens object 7, while "x12" gives 0 and
// opens the dialog with no object. Plates and samples share the ids 12 and 7, so the barcode also
// proves that the right table was read.
TEST_F(PanelryEntry, ProcessingEntriesOpenTheObjectTheIdTextStartsWith) {
  Sql("DELETE FROM cust01.tblPlate WHERE NumericID IN (12, 7);"
      "DELETE FROM cust01.tblProbe WHERE NumericID IN (12, 7);"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name) VALUES (12, '01000012', 'Plate twelve'),"
      " (7, '01000007', 'Plate seven');"
      "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (12, '01300012', 'Sample twelve'),"
      " (7, '01300007', 'Sample seven');");
  using Entry = int (*)(const char*, const char*, const char*, QWidget*);
  struct Case {
    Entry entry;
    const char* idText;
    const char* title;
    const char* barcode;  // of the object on view; empty for none
  };
  const Case cases[] = {
      {&PlateProcessingDialog, "12", "Plate Processing", "01000012"},
      {&PlateProcessingDialog, "007x", "Plate Processing", "01000007"},
      {&PlateProcessingDialog, "x12", "Plate Processing", ""},
      {&ProbeProcessingDialog, "12a", "Sample Processing", "01300012"},
      {&ProbeProcessingDialog, "7", "Sample Processing", "01300007"},
      {&ProbeProcessingDialog, "x", "Sample Processing", ""},
  };
  for (const Case& c : cases) {
    // A new script for each case, so the cases with an object allow no box at all.
    BoxScript boxes;
    // The Processing dialog's own word for an id that names no object.
    if (!*c.barcode) boxes.Expect("No ObjectID, Type or CustomerID were given.");
    std::string title, barcode;
    OnNextModal([&](Dialog& d) {
      title = d.windowTitle().toStdString();
      // Control 1110 shows the barcode of the loaded object, read before the dialog is cancelled
      // because its controls go with it.
      barcode = d.ItemAs<hostrel::CSSDBCombo>(1110)->GetText();
      CancelByItsButton(d);
    });
    // The result is 1 with or without an object; only the title, the barcode and the box tell the
    // cases apart.
    EXPECT_EQ(c.entry(c.idText, "ignored", "ignored", nullptr), 1) << c.idText;
    EXPECT_EQ(title, c.title) << c.idText;
    EXPECT_EQ(barcode, c.barcode) << c.idText;
  }
}

// Cancelling the file chooser is enough to show that the entry reached the import with the
// configured root, and the row counts before and after show that nothing was stored.
TEST_F(PanelryEntry, PcrStatusReachesTheImportWithTheConfiguration) {
  const std::string before =
      Sql("SELECT (SELECT count(*) FROM kivproduction.tblPlateProdInfo) || '|' ||"
          " (SELECT count(*) FROM kivproduction.tblPlateProcessing)");
  ChooserScript choosers;
  choosers.ExpectCancel("Open");
  {
    // No box is expected: cancelling is an ordinary way out and must not be reported as an error.
    BoxScript boxes;
    EXPECT_TRUE(panelry::open_calls::Call("Panelry", "GathrinPCRStatus"));
    EXPECT_TRUE(boxes.Shown().empty());
  }
  // Checked with ASSERT because the next line reads the first element.
  ASSERT_EQ(choosers.Shown().size(), 1u);
  const platform::FileDialogRequest request = choosers.Shown()[0].request;
  EXPECT_EQ(request.filter.rfind("PCR File (*.pcr)", 0), 0u) << request.filter;
  // The record's data folder is the configured root; the chooser starts in its "\Fab\".
  EXPECT_EQ(request.initialFolder, platform::MapPath(EntryRoot().string() + "\\Fab\\").string());
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM kivproduction.tblPlateProdInfo) || '|' ||"
                " (SELECT count(*) FROM kivproduction.tblPlateProcessing)"),
            before);
}

// Each entry checks the privilege its menu item checks, whoever calls it.
TEST_F(PanelryEntry, EntriesRefuseAUserWithoutTheMenuItemsPrivilege) {
  // User 8 has no rows in the privilege table, so each entry must stop at its check.
  Configure(8);
  std::vector<CheckingEntry> entries = CheckingEntries();
  // This entry returns nothing, so the lambda supplies the 0 that the loop compares. For it, only
  // the box and the unused chooser prove the refusal.
  entries.push_back({"GathrinPCRStatus", "Brontel", [] {
                       GathrinPCRStatus();
                       return 0;
                     }});
  // A dialog that came up in spite of the refusal fails the test and is closed.
  QTimer guard;
  // A modal dialog would block entry.call(), but its event loop still serves timers, so this one
  // can find the dialog and end it.
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "a dialog came up: " << d->windowTitle().toStdString();
      d->reject();
    }
  });
  guard.start(50);
  ChooserScript choosers;
  for (const CheckingEntry& entry : entries) {
    BoxScript boxes;
    // The box must name the privilege, so an entry that checked the wrong one fails here even
    // though it refused.
    boxes.Expect(std::string("This user doesn't have the Required Privilege \"") + entry.privilege + "\".");
    EXPECT_EQ(entry.call(), 0) << entry.name;
  }
  // No chooser was expected, so this shows that the PCR entry stopped before asking for a file.
  EXPECT_TRUE(choosers.Shown().empty());
  EXPECT_TRUE(area_->subWindowList().empty());
  EXPECT_EQ(GetOpenDlgCount(), 0);
}

}  // namespace
