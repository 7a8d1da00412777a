#pragma once
// The plate set form's tests: a main window with an MDI area whose host
// frames the library's modeless dialogs open in, set up before the test
// database and taken down with every dialog left open.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "dialogmanager/Hostrel.h"
#include "platform/ui/HostFrames.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/PlateSetWindows.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/TestingUi.h"

namespace receiving_test {

class PlateSetHost : public ReceivingDb {
 protected:
  void SetUp() override {
    window_.resize(1200, 900);
    window_.setCentralWidget(area_);
    platform::ui::InstallHostFrames(&host_);
    hostrel::InitDialogManager(&newFrame_, &destroyFrame_, &setChild_, &setIcon_);
    window_.show();
    ReceivingDb::SetUp();
  }
  void TearDown() override {
    hostrel::KillOpenDlgs();
    arrabel::testing::PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; });
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    QApplication::processEvents();
    platform::ui::InstallHostFrames(nullptr);
  }
  // The form of the plate set opened through its export.
  receiving::CPlateSetDlg& Open(const char* set = "1") {
    EXPECT_EQ(PlateSetDialog(set, nullptr), 1);
    auto* form = dynamic_cast<receiving::CPlateSetDlg*>(hostrel::GetDlg(hostrel::PlateSetSlot));
    EXPECT_NE(form, nullptr);
    return *form;
  }

  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

}  // namespace receiving_test
