// The dialog manager's slot table on real dialogs in host frames: launching
// as the libraries do, every CtrlDlg operation, closing all dialogs, and
// the base dialog's answers to the host frames' messages.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <functional>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using namespace hostrel;
using platform::ui::ControlKind;

namespace {

enum { IDC_SELECTION = 1001, IDC_NAME = 1002 };

const platform::ui::DialogTemplate kTemplate{"Plates",
                                             0,
                                             0,
                                             {{platform::ui::IDC_STATIC, ControlKind::Label, "Selection:"},
                                              {IDC_SELECTION, ControlKind::Edit},
                                              {platform::ui::IDC_STATIC, ControlKind::Label, "Name:"},
                                              {IDC_NAME, ControlKind::Edit},
                                              {platform::IDOK, ControlKind::DefaultButton, "&Close"}}};

// A modeless dialog as a library's: it closes by destroying its frame, may
// refuse while it holds changes, and frees its slot in its final clean-up.
class ObjectDlg : public CBaseDlg {
 public:
  ObjectDlg(int slot, long frameId, QWidget* frame) : CBaseDlg(kTemplate, frame), slot_(slot), frameId_(frameId) {
    OnMessage(platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
      Close();
      return 0;
    });
    OnCommand(platform::IDOK, [this] { Close(); });
  }
  ~ObjectDlg() override { ++deletions; }

  void Close() {
    if (refuseClose && shared::YesNo("Would you like to apply changes?") == platform::IDYES) return;
    DestroyMDIFrame(frameId_);
  }
  void ResetSelector(const std::string& selection) override {
    selections.push_back(selection);
    SetItemText(IDC_SELECTION, selection);
  }
  void RestoreFocus() override {
    ++focusRestores;
    FocusItem(IDC_NAME);
  }

  static int deletions;
  bool refuseClose = false;
  int updateResult = 1;
  bool overrideUpdate = false;
  std::vector<std::string> selections;
  int focusRestores = 0;
  int updates = 0;
  long FrameId() const { return frameId_; }

  void OnQueryDone(CDBQueryResults* results) override { lastDone = results; }
  CDBQueryResults* lastDone = nullptr;

  int Update() override {
    ++updates;
    return overrideUpdate ? updateResult : CBaseDlg::Update();
  }

 protected:
  void PostNcDestroy() override { CtrlDlg(CtrlDeleteDialog, slot_, ""); }

 private:
  int slot_;
  long frameId_;
};
int ObjectDlg::deletions = 0;

// The launch function every library writes for its slot.
ObjectDlg* Launch(int slot, const std::string& selection) {
  if (IsDlgActive(slot)) {
    CtrlDlg(CtrlResetSelector, slot, selection);
    CtrlDlg(CtrlRestoreFrame, slot, "");
    return static_cast<ObjectDlg*>(GetDlg(slot));
  }
  QWidget* frame = nullptr;
  long frameId = NewMDIFrame(&frame, 0);
  if (frameId <= 0) return nullptr;
  auto* dlg = new ObjectDlg(slot, frameId, frame);
  dlg->Create(frame);
  SetMDIChild(frameId, dlg);
  RegisterDlg(slot, dlg, frame);
  if (SlotIcon(slot)) SetMDIIcon(frameId, SlotIcon(slot));
  SetDialogSize(dlg, frame);
  dlg->ResetSelector(selection);
  return dlg;
}

struct MainWindow {
  MainWindow() : area(new QMdiArea), host(area) {
    window.setCentralWidget(area);
    window.resize(800, 600);
    window.show();
    platform::ui::InstallHostFrames(&host);
    NewFrameProc n = platform::ui::HostNewFrame;
    DestroyFrameProc d = platform::ui::HostDestroyFrame;
    SetChildProc c = platform::ui::HostSetChild;
    SetIconProc i = platform::ui::HostSetIcon;
    EXPECT_EQ(InitDialogManager(&n, &d, &c, &i), 1);
  }
  ~MainWindow() {
    KillOpenDlgs();
    PumpUntil([] { return CtrlDlg(CtrlCountDialogs, 0, "") == 0; }, std::chrono::milliseconds(500));
    host.DestroyAllFrames();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::ui::InstallHostFrames(nullptr);
  }
  QMainWindow window;
  QMdiArea* area;
  platform::ui::HostFrames host;
};

// Objects deleted later from code the test itself called (no event loop
// runs under it) go once the deferred deletions are delivered.
bool PumpDeletesUntil(const std::function<bool()>& done) {
  return PumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done();
  });
}

void Settle() {
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

}  // namespace

TEST(DialogManager, SlotIdsOutsideTheTableAreRefusedWithAMessage) {
  BoxScript boxes;
  boxes.Expect("DialogMananger: Invalid Dialog ID");
  EXPECT_EQ(RegisterDlg(31, nullptr, nullptr), 0);
  boxes.Expect("DialogMananger: Invalid Dialog ID");
  EXPECT_EQ(IsDlgActive(-1), 0);
  boxes.Expect("DialogMananger: Invalid Dialog ID");
  EXPECT_EQ(GetDlg(31), nullptr);
  for (int op : {CtrlRestoreFrame, CtrlDeleteDialog, CtrlSetDialogSize}) {
    boxes.Expect("DialogMananger: Invalid Dialog ID");
    EXPECT_EQ(CtrlDlg(op, 40, ""), 0) << op;
  }
  // The other operations take any id without a message.
  EXPECT_EQ(CtrlDlg(CtrlResetSelector, 40, "x"), 1);
  EXPECT_EQ(CtrlDlg(CtrlRestoreFocus, -3, ""), 1);
  EXPECT_EQ(CtrlDlg(CtrlUpdate, 99, ""), 1);
  EXPECT_EQ(boxes.Shown().size(), 6u);
}

TEST(DialogManager, FreeSlotsAnswerEachOperationAsTheTableSays) {
  BoxScript boxes;  // no message at all
  for (int slot = 0; slot < kDialogSlotCount; ++slot) EXPECT_EQ(IsDlgActive(slot), 0) << slot;
  EXPECT_EQ(CtrlDlg(CtrlCountDialogs, 0, ""), 0);
  EXPECT_EQ(CtrlDlg(CtrlUpdate, PlatesSlot, ""), 1);
  EXPECT_EQ(CtrlDlg(CtrlRestoreFrame, PlatesSlot, ""), 0);
  EXPECT_EQ(CtrlDlg(CtrlDeleteDialog, PlatesSlot, ""), 0);
  EXPECT_EQ(CtrlDlg(CtrlSetDialogSize, PlatesSlot, ""), 0);
  EXPECT_EQ(CtrlDlg(7, PlatesSlot, ""), 0);
  EXPECT_EQ(CtrlDlg(-1, PlatesSlot, ""), 0);
  EXPECT_EQ(SlotIcon(NavigatorSlot), 9);
  EXPECT_EQ(SlotIcon(SampleBatchSlot), 10);
  EXPECT_EQ(SlotIcon(WebLinksSlot), 0);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(DialogManager, LaunchesRegisterOnceAndReachTheOpenDialogAgain) {
  MainWindow main;
  ObjectDlg::deletions = 0;
  ObjectDlg* plates = Launch(PlatesSlot, "P0001");
  ASSERT_NE(plates, nullptr);
  EXPECT_EQ(IsDlgActive(PlatesSlot), 1);
  EXPECT_EQ(GetDlg(PlatesSlot), plates);
  EXPECT_EQ(main.host.FrameIds().size(), 1u);
  EXPECT_EQ(main.host.Child(plates->FrameId()), plates);

  // A second registration is refused and keeps the first dialog.
  EXPECT_EQ(RegisterDlg(PlatesSlot, plates, nullptr), 0);

  // Launching again hands the open dialog the selection and restores its frame.
  QMdiSubWindow* frame = main.host.Frame(plates->FrameId());
  frame->showMinimized();
  EXPECT_EQ(Launch(PlatesSlot, "P0002"), plates);
  EXPECT_FALSE(frame->isMinimized());
  EXPECT_EQ(main.host.FrameIds().size(), 1u);
  EXPECT_EQ(plates->selections, (std::vector<std::string>{"P0001", "P0002"}));
  EXPECT_EQ(plates->ItemText(IDC_SELECTION), "P0002");

  ObjectDlg* genes = Launch(GenesSlot, "");
  ObjectDlg* navigator = Launch(NavigatorSlot, "");
  EXPECT_EQ(CtrlDlg(CtrlCountDialogs, 0, ""), 3);

  // Operations 0, 1 and 2 reach the slot's dialog.
  EXPECT_EQ(CtrlDlg(CtrlResetSelector, GenesSlot, "G17"), 1);
  EXPECT_EQ(genes->selections.back(), "G17");
  EXPECT_EQ(CtrlDlg(CtrlRestoreFocus, GenesSlot, ""), 1);
  EXPECT_EQ(genes->focusRestores, 1);
  navigator->overrideUpdate = true;
  navigator->updateResult = 7;
  EXPECT_EQ(CtrlDlg(CtrlUpdate, NavigatorSlot, ""), 7);
  EXPECT_EQ(CtrlDlg(CtrlUpdate, GenesSlot, ""), 1);  // the base's answer
  ResetOpenDlgs();
  EXPECT_EQ(plates->selections.back(), "");
  EXPECT_EQ(genes->selections.back(), "");
  arrabel::testing::SaveScreenshot(main.window, "hostrel_three_dialogs");

  // Closing: the frame goes, the clean-up frees the slot, the object follows.
  QPointer<ObjectDlg> gone = plates;
  // The frame under the later two is brought forward by a click on its title bar.
  const int title = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
  ASSERT_TRUE(arrabel::testing::ClickAt(*frame, QPoint(frame->width() / 2, title / 2)));
  ASSERT_TRUE(arrabel::testing::ClickOn(*plates, platform::IDOK));
  EXPECT_EQ(IsDlgActive(PlatesSlot), 0);
  EXPECT_EQ(CtrlDlg(CtrlCountDialogs, 0, ""), 2);
  ASSERT_TRUE(PumpDeletesUntil([&] { return gone.isNull(); }));
  EXPECT_EQ(ObjectDlg::deletions, 1);

  // A new launch of the kind makes a new frame and a new dialog.
  ObjectDlg* again = Launch(PlatesSlot, "P0003");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->selections, (std::vector<std::string>{"P0003"}));
  EXPECT_EQ(main.host.FrameIds().size(), 3u);
}

TEST(DialogManager, SetDialogSizeFitsTheFrameAroundTheDialogWithoutMovingIt) {
  MainWindow main;
  ObjectDlg* dlg = Launch(SlidesSlot, "");
  ASSERT_NE(dlg, nullptr);
  QMdiSubWindow* frame = main.host.Frame(dlg->FrameId());
  frame->move(40, 30);
  const QSize decoration = frame->size() - frame->contentsRect().size();
  dlg->resize(300, 200);
  EXPECT_EQ(CtrlDlg(CtrlSetDialogSize, SlidesSlot, ""), 1);
  EXPECT_EQ(frame->size(), QSize(300, 200) + decoration);
  EXPECT_EQ(frame->pos(), QPoint(40, 30));
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(frame->isVisible());
}

TEST(DialogManager, KillOpenDlgsClosesEveryDialogThatAgrees) {
  MainWindow main;
  ObjectDlg::deletions = 0;
  Launch(GenesSlot, "");
  ObjectDlg* stubborn = Launch(SamplesSlot, "");
  Launch(GraphSlot, "");
  stubborn->refuseClose = true;

  BoxScript boxes;
  boxes.Expect("Would you like to apply changes?", platform::IDYES);
  KillOpenDlgs();
  EXPECT_EQ(IsDlgActive(GenesSlot), 0);
  EXPECT_EQ(IsDlgActive(GraphSlot), 0);
  EXPECT_EQ(IsDlgActive(SamplesSlot), 1);  // it asked and stayed open
  EXPECT_EQ(CtrlDlg(CtrlCountDialogs, 0, ""), 1);
  EXPECT_EQ(main.host.FrameIds().size(), 1u);
  ASSERT_TRUE(PumpDeletesUntil([] { return ObjectDlg::deletions == 2; }));

  stubborn->refuseClose = false;
  KillOpenDlgs();
  EXPECT_EQ(CtrlDlg(CtrlCountDialogs, 0, ""), 0);
}

TEST(DialogManager, TheBaseDialogAnswersTheHostFramesMessagesWithOne) {
  MainWindow main;
  ObjectDlg* dlg = Launch(PlateSetSlot, "");
  ASSERT_NE(dlg, nullptr);
  const long id = dlg->FrameId();
  EXPECT_EQ(main.host.SendToChild(id, WM_REFRESHDLG), 1);
  EXPECT_EQ(dlg->updates, 1);
  dlg->overrideUpdate = true;
  dlg->updateResult = 0;
  EXPECT_EQ(main.host.SendToChild(id, WM_REFRESHDLG), 1);  // Update's result is not passed on
  EXPECT_EQ(main.host.SendToChild(id, WM_LOCALFIND), 1);
  // The query-done message hands OnQueryDone the address it carries.
  CDBQueryResults cache;
  EXPECT_EQ(platform::ui::SendMessage(dlg, WM_QUERYDONE, 0, reinterpret_cast<platform::ui::LPARAM>(&cache)), 1);
  EXPECT_EQ(dlg->lastDone, &cache);

  // A modal child disables the dialog's own window meanwhile.
  dlg->BeginModalState();
  EXPECT_FALSE(dlg->isEnabled());
  dlg->EndModalState();
  EXPECT_TRUE(dlg->isEnabled());

  // The user's close of the frame (its title bar's close button) asks the
  // dialog, which destroys the frame.
  QMdiSubWindow* frame = main.host.Frame(id);
  ASSERT_NE(frame, nullptr);
  QStyleOptionTitleBar bar;
  bar.initFrom(frame);
  bar.subControls = QStyle::SC_All;
  bar.titleBarFlags = frame->windowFlags();
  bar.titleBarState = frame->windowState();
  bar.text = frame->windowTitle();
  bar.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame));
  const QRect close = frame->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, frame);
  ASSERT_FALSE(close.isEmpty());
  // The mouse comes onto the button before it presses, as a hand's does.
  ASSERT_TRUE(arrabel::testing::HoverAt(*frame, close.center()));
  ASSERT_TRUE(arrabel::testing::ClickAt(*frame, close.center()));
  ASSERT_TRUE(PumpUntil([] { return IsDlgActive(PlateSetSlot) == 0; }));
  Settle();
  EXPECT_TRUE(main.host.FrameIds().empty());
}

TEST(DialogManager, FrameOperationsDoNothingBeforeTheHostIsInstalled) {
  EXPECT_EQ(InitDialogManager(nullptr, nullptr, nullptr, nullptr), 1);
  QWidget* frame = reinterpret_cast<QWidget*>(1);
  EXPECT_EQ(NewMDIFrame(&frame, 0), 0);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(DestroyMDIFrame(1), 0);
  EXPECT_EQ(SetMDIChild(1, nullptr), 0);
  EXPECT_EQ(SetMDIIcon(1, 2), 0);
  AddHOSTRELDynLinkLib();
}
