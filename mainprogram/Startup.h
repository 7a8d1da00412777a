#pragma once
// The main program from the start of its process to the main window: the
// start routine, the automation class "Arrabel.Application", the logon form
// and its message-pumping wait, the post-logon configuration and log-off.
#include <QDialog>
#include <memory>
#include <string>

#include "platform/core/Automation.h"
#include "platform/core/AutomationServer.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaly {

class MainWindow;

inline constexpr platform::automation::CLSID kApplicationClass =
    platform::automation::MakeGuid("{5F7A07F8-FBFA-11D1-89F0-00A0C94BA4E8}");

class LogonForm : public QDialog {
 public:
  LogonForm();
  ~LogonForm() override;
  QLineEdit* txtServer;
  QLineEdit* txtUser;
  QLineEdit* txtPassword;
  QLabel* txtConnecting;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
  bool SUCCESS = false;

  void AttemptLogon();
  void Cancel();
  // Clears the progress text at once (also before a message of the attempt).
  void ClearProgress();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape rejects the form: it cancels, so that the waiting logon returns.
  void reject() override;
};

enum class StartMode { Automation, Auto, Component };
// How the process was started: by the automation runtime, by hand with the
// command line "auto" (any case), or otherwise.
StartMode DecideStartMode(int argc, const char* const* argv);

// The start routine's preparation (program folder, preferences, messages,
// the logon form loaded hidden). The settings file lies in settingsDirectory
// (the installation's root, where every program of the workstation finds it).
void InitializeProgram(const std::string& programDirectory, const std::string& settingsDirectory);

bool LogonSequence();
void PostLogon();
void ShowMainWindow();
void Logout();
void ConfigureSession();
bool IsLoggedOn();
// True from the start of a logon or log-off until its window (the main
// window, or none after Cancel) is shown: the program must not end in the
// gap between the logon form and the main window.
bool LogonInProgress();

LogonForm* GetLogonForm();  // null when not loaded

// The program's single-instance forms by their fixed numbers: 2 main
// window, 3 logon form, 7 suppressible message, 9 utilities window, 26 user
// form, 28 print status window; null for a number without a form or whose
// form is not loaded (8, the common dialogs form, is not built).
void InitFormTable();
QWidget* GetFormByIndex(int index);

MainWindow* GetMainWindow();  // null when not loaded

// Serves "Arrabel.Application" to other processes; calls run on the GUI
// thread (also while it is inside the logon wait).
std::unique_ptr<platform::automation::LocalServer> StartAutomationServer(platform::automation::HRESULT* hr = nullptr);
// The registration entries of "Arrabel.Application" for this program file.
platform::automation::HRESULT RegisterApplicationClass(const std::string& programFile);

}  // namespace tessaly
