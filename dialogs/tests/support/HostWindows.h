#pragma once
// A main window with an MDI area whose host frames the library's modeless
// dialogs open in, as the main program gives them; the tests of those
// dialogs configure the library with these frames.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QProcess>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "platform/ui/HostFrames.h"
#include "testing/TestingUi.h"

namespace panelry_test {

class HostWindows {
 public:
  HostWindows() {
    window_.resize(1100, 850);
    window_.setCentralWidget(area_);
    platform::ui::InstallHostFrames(&host_);
    window_.show();
  }
  ~HostWindows() {
    KillOpenDialogs();
    arrabel::testing::PumpUntil([] { return GetOpenDlgCount() == 0; });
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    QApplication::processEvents();
    platform::ui::InstallHostFrames(nullptr);
  }
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;

  // ConfigureDialogs for the database, customer and user, with these frames.
  int Configure(const char* database, const char* customerId, const char* rootDir, const std::string& dsn,
                long userId) {
    return ConfigureDialogs(database, customerId, rootDir, dsn.c_str(), 1, userId, &window_, &newFrame_, &destroyFrame_,
                            &setChild_, &setIcon_);
  }
  platform::ui::HostFrames& Host() { return host_; }

 private:
  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

// The text of a PDF file as pdftotext reads it (layout kept); empty when it
// cannot be read.
inline std::string PdfText(const std::string& pdfPath) {
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"),
             {QStringLiteral("-layout"), QString::fromStdString(pdfPath), QStringLiteral("-")});
  if (!tool.waitForFinished(20000) || tool.exitCode() != 0) return {};
  return tool.readAllStandardOutput().toStdString();
}

}  // namespace panelry_test
