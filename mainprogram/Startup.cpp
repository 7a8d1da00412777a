/*
 * Carries the program from its preparation through the logon to the main window, and back to the
 * logon form at log-off. LogonSequence shows the form and pumps events until the logon event is
 * set. A successful attempt configures the session and creates the main window before it sets that
 * event, so the waiting code only has to show the window. The forms, the event and the logon flags
 * are shared through one Program record. Other processes reach the same logon through an
 * automation object whose calls are queued to the GUI thread.
 */
#include "mainprogram/Startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <deque>
#include <mutex>
#include <optional>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/GridHelpers.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/Session.h"
#include "mainprogram/SuppressableMsg.h"
#include "mainprogram/UserForm.h"
#include "mainprogram/Utilities.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/Event.h"
#include "platform/core/EventPump.h"
#include "platform/core/MessageBox.h"

namespace tessaly {
namespace {

namespace au = platform::automation;

constexpr const char* kConnectingText = "Establishing Connection...Please Wait.";

// The QPointers turn null by themselves when their form is deleted, so a plain test tells whether
// a form is loaded. logonEvent is made for one logon wait and reset after it.
struct Program {
  std::string directory;
  bool loggedOn = false;
  bool relogon = false;
  std::unique_ptr<platform::Event> logonEvent;
  QPointer<LogonForm> logonForm;
  QPointer<MainWindow> mainWindow;
  QPointer<SuppressableMsg> suppressableMsg;
  // A count rather than a flag, because a second Logon call can also arrive and return while the
  // first one is still waiting.
  int logonsRunning = 0;
};
Program program;

// Marks a logon or log-off as running for its whole length (nested for a
// log-off, which runs a logon).
class LogonRunning {
 public:
  LogonRunning() { ++program.logonsRunning; }
  ~LogonRunning() { --program.logonsRunning; }
  LogonRunning(const LogonRunning&) = delete;
  LogonRunning& operator=(const LogonRunning&) = delete;
};

void LoadLogonForm() {
  if (!program.logonForm) program.logonForm = new LogonForm();
}

void UnloadLogonForm() {
  if (program.logonForm) {
    program.logonForm->hide();
    delete program.logonForm.data();
  }
}

// Does nothing when no logon waits, so each way of leaving the form may call it.
void SignalLogonEvent() {
  if (program.logonEvent) program.logonEvent->Set();
}

// The text argument of a method handed to the dialog library's entry point
// of that name.
au::HRESULT PassTextToDialogs(const char* entry, std::vector<au::Variant>& args) {
  if (args.size() != 1) return au::DISP_E_BADPARAMCOUNT;
  au::HRESULT hr = au::S_OK;
  const std::string text = args[0].ToString(&hr);
  // A text that cannot be converted is reported to the caller before any dialog entry is called.
  if (hr != au::S_OK) return hr;
  panelry::open_calls::CallWithText("Panelry", entry, text);
  return au::S_OK;
}

// The automation class: Logon, and the two objects it hands out once
// logged on.
class Analysis : public au::DispatchObject<au::IDispatch> {
 public:
  Analysis() {
    Members()
        .Method(
            "AddCloneID", 1,
            [](std::vector<au::Variant>& args, au::Variant*) { return PassTextToDialogs("AnalysisAddCloneID", args); })
        .Method("AddProbeBarcode", 2,
                [](std::vector<au::Variant>& args, au::Variant*) {
                  return PassTextToDialogs("AnalysisAddProbeBarcode", args);
                })
        .Method("Submit", 3, [](std::vector<au::Variant>&, au::Variant*) {
          platform::MessageBox("Submit", ProgramTitle(), platform::MB_OK);
          return au::S_OK;
        });
  }
};

class Gene : public au::DispatchObject<au::IDispatch> {
 public:
  Gene() {
    Members().Method("CloneID", 1, [](std::vector<au::Variant>&, au::Variant*) { return au::S_OK; });
  }
};

class Application : public au::DispatchObject<au::IDispatch> {
 public:
  Application() {
    Members()
        .Method("Logon", 1,
                [](std::vector<au::Variant>&, au::Variant* result) {
                  // The outcome travels in the result, not in the return code: a cancelled logon
                  // returns S_OK with false.
                  bool ok = LogonSequence();
                  if (result) *result = au::Variant(ok);
                  return au::S_OK;
                })
        .Method("Analysis", 2,
                [](std::vector<au::Variant>&, au::Variant* result) {
                  // The result is emptied first, so a caller who is not logged on gets an empty
                  // value with S_OK instead of an error.
                  if (result) *result = au::Variant();
                  if (!IsLoggedOn()) return au::S_OK;
                  panelry::open_calls::CallDialogEntry("Panelry", "AnalysisDialog", nullptr);
                  if (result) *result = au::Variant(au::ComPtr<au::IDispatch>(au::MakeObject<Analysis>()));
                  return au::S_OK;
                })
        .Method("Gene", 3, [](std::vector<au::Variant>&, au::Variant* result) {
          if (result) *result = au::Variant();
          if (!IsLoggedOn()) return au::S_OK;
          panelry::open_calls::CallWithSelection("Panelry", "GenesDialog", "", nullptr);
          if (result) *result = au::Variant(au::ComPtr<au::IDispatch>(au::MakeObject<Gene>()));
          return au::S_OK;
        });
  }
};

// Constructed during static initialization; it ties the class id that StartAutomationServer serves
// to the factory for Application.
au::ClassRegistration applicationClass(kApplicationClass, au::FactoryOf<Application>());

}  // namespace

LogonForm::LogonForm()
    : txtServer(new QLineEdit(this)),
      txtUser(new QLineEdit(this)),
      txtPassword(new QLineEdit(this)),
      txtConnecting(new QLabel(this)),
      cmdOK(new QPushButton("&OK", this)),
      cmdCancel(new QPushButton("&Cancel", this)) {
  setObjectName("frmLogon");
  txtServer->setObjectName("txtServer");
  txtUser->setObjectName("txtUser");
  txtPassword->setObjectName("txtPassword");
  txtPassword->setEchoMode(QLineEdit::Password);
  txtConnecting->setObjectName("txtConnecting");
  cmdOK->setObjectName("cmdOK");
  cmdCancel->setObjectName("cmdCancel");
  cmdOK->setDefault(true);
  auto* form = new QFormLayout;
  form->addRow("DataSource", txtServer);
  form->addRow("User", txtUser);
  form->addRow("Password", txtPassword);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(txtConnecting);
  layout->addLayout(buttons);
  // The fixed size holds the whole progress text.
  txtConnecting->setMinimumWidth(txtConnecting->fontMetrics().horizontalAdvance(kConnectingText) + 8);
  // sizeHint takes the label's minimum width into account, so this must follow the line that sets
  // it.
  setFixedSize(sizeHint());
  setWindowTitle(QString::fromStdString(LongTitle() + " Logon"));
  setWindowIcon(ResourceIcon(GetBranding().brandIcon));
  // Server and user come from the preferences that the last successful attempt stored; the
  // password is not among them.
  txtServer->setText(QString::fromStdString(GetPreference(kPrefServer).ToString()));
  txtUser->setText(QString::fromStdString(GetPreference(kPrefUser).ToString()));
  SUCCESS = false;
  connect(cmdOK, &QPushButton::clicked, this, [this] { AttemptLogon(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

// A form unloaded while a logon waits on it ends that wait.
LogonForm::~LogonForm() {
  SignalLogonEvent();
}

void LogonForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Both centers are subtracted to get the top left corner: on a 1920 by 1080 screen at the
  // origin, a form of 300 by 200 moves to (959 - 149, 539 - 99) = (810, 440).
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  raise();
  activateWindow();
  // After a log-off the user name is selected, so that typing replaces it. Otherwise the focus
  // goes to the first of user and password that still needs input.
  if (program.relogon) {
    txtUser->selectAll();
    txtUser->setFocus();
  } else if (!txtUser->text().isEmpty()) {
    txtPassword->setFocus();
  } else {
    txtUser->setFocus();
  }
}

// SUCCESS stays as it is, so closing an untried form ends the wait as a failed logon. QDialog's
// handler rejects a visible dialog, which leads to Cancel and a second, harmless signal.
void LogonForm::closeEvent(QCloseEvent* event) {
  SignalLogonEvent();
  QDialog::closeEvent(event);
}

// Checks the three fields, verifies the user against the database and, on success, prepares the
// session and ends the wait. A refused attempt sets no event: the form stays up, RunLogon goes on
// waiting and the user can try again.
void LogonForm::AttemptLogon() {
  txtConnecting->setText(kConnectingText);
  HourglassOn();
  // Gives the progress text a chance to be painted before the database calls keep the GUI thread
  // busy.
  QApplication::processEvents();
  const std::string server = txtServer->text().toStdString();
  const std::string user = txtUser->text().toStdString();
  const std::string password = txtPassword->text().toStdString();
  // A message ends the attempt: the progress text goes before it shows.
  auto refuse = [this](const std::string& text) {
    ClearProgress();
    ShowMessage(text);
  };
  try {
    if (server.empty()) {
      refuse("You must specify a DataSource name.");
    } else if (user.empty()) {
      refuse("You must enter your user name.");
    } else if (password.empty()) {
      refuse("You must enter your user password.");
    } else {
      ConfigureDatabase(server);
      // ConfigureSession later reads this name back to pass it to the dialogs.
      SetDataSource(server);
      OpenDatabase();
      bool ok = false;
      // Once opened, the database is closed on failure as well; the rethrow leaves the message to
      // the outer handler.
      try {
        ok = LogonUser(user, password);
      } catch (...) {
        CloseDatabase();
        throw;
      }
      CloseDatabase();
      if (ok) {
        SetPreference(platform::automation::Variant(server), kPrefServer);
        SetPreference(platform::automation::Variant(user), kPrefUser);
        // SUCCESS is set and PostLogon run before the signal, because RunLogon, once released,
        // reads SUCCESS and shows the main window that PostLogon has made.
        SUCCESS = true;
        PostLogon();
        hide();
        SignalLogonEvent();
      }
    }
  } catch (const ArrabelError& e) {
    refuse("Logon Failed: " + e.Description());
  } catch (...) {
  }
  // This also runs after a success. The form still exists then, since the wait in RunLogon
  // resumes, and the form is unloaded, only after this handler has returned.
  txtPassword->selectAll();
  ClearProgress();
  txtPassword->setFocus();
  HourglassOff();
}

void LogonForm::ClearProgress() {
  txtConnecting->clear();
  txtConnecting->repaint();
}

void LogonForm::Cancel() {
  hide();
  SignalLogonEvent();
}

void LogonForm::reject() {
  Cancel();
}

// The automation test comes first and wins over any command line text.
StartMode DecideStartMode(int argc, const char* const* argv) {
  if (au::StartedForAutomation(argc, argv)) return StartMode::Automation;
  // The whole command line, as the program received it.
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  // The joined line must equal "auto" as a whole: "AUTO" gives Auto, while "auto x" gives
  // Component.
  return QString::fromStdString(line).compare("auto", Qt::CaseInsensitive) == 0 ? StartMode::Auto
                                                                                : StartMode::Component;
}

// The order matters: the constructor of the logon form reads the branding and the preferences, so
// the form is loaded last.
void InitializeProgram(const std::string& programDirectory, const std::string& settingsDirectory) {
  program.directory = programDirectory;
  SetUpBranding();
  InitPreferences(settingsDirectory);
  InitFormTable();
  InitMessages();
  InitFieldSeparator();
  program.relogon = false;
  LoadLogonForm();
}

void InitFormTable() {
  // The test keeps a repeated call from creating a second form.
  if (!program.suppressableMsg) program.suppressableMsg = new SuppressableMsg();
}

QWidget* GetFormByIndex(int index) {
  switch (index) {
    case 2:
      return program.mainWindow.data();
    case 3:
      return program.logonForm.data();
    case 7:
      return program.suppressableMsg.data();
    case 9:
      return GetUtilitiesWindow();
    case 26:
      return GetUserForm();
    case 28:
      return GetPrintStatus();
    default:
      return nullptr;
  }
}

bool IsLoggedOn() {
  return program.loggedOn;
}

bool LogonInProgress() {
  return program.logonsRunning > 0;
}

LogonForm* GetLogonForm() {
  return program.logonForm.data();
}

MainWindow* GetMainWindow() {
  return program.mainWindow.data();
}

namespace {

// Steps 1 to 6 of the logon sequence; nullopt when a second logon must not
// start (the form is already up).
std::optional<bool> RunLogon() {
  // A user who is already logged on is not asked again: the main window comes to the front and the
  // call succeeds. showNormal is limited to a minimized window, so that a maximized one keeps its
  // size.
  if (program.loggedOn && program.mainWindow) {
    if (program.mainWindow->isMinimized()) program.mainWindow->showNormal();
    program.mainWindow->activateWindow();
    program.mainWindow->setFocus();
    return true;
  }
  LoadLogonForm();
  // The first logon pumps events while it waits, so a second call can get here. Going on would
  // replace the event that the first one waits on, hence the nullopt.
  if (program.logonForm->isVisible()) {
    program.logonForm->raise();
    program.logonForm->activateWindow();
    return std::nullopt;
  }
  program.logonEvent = std::make_unique<platform::Event>(platform::Event::Create("", true, false));
  if (!*program.logonEvent) {
    ShowMessage("Unable to connect to Arrabel Connection automation object.");
    return false;
  }
  program.logonForm->SUCCESS = false;
  program.logonForm->show();
  // Served meanwhile: the form, the other windows and incoming automation
  // calls.
  while (program.logonEvent->Wait(0) != platform::WAIT_OBJECT_0) platform::PumpEvents(20);
  // The form may have been deleted during the wait, as its destructor also sets the event, so the
  // pointer is tested before SUCCESS is read.
  if (program.logonForm && program.logonForm->SUCCESS) {
    ShowMainWindow();
    return true;
  }
  return false;
}

}  // namespace

// Blocks its caller, while events are still served, until the form succeeds, is cancelled or goes
// away. An exception from the logon is turned into a message and the result false.
bool LogonSequence() {
  LogonRunning running;
  std::optional<bool> result;
  try {
    result = RunLogon();
    // Returns without touching loggedOn, the event or the form, which still belong to the logon
    // that is waiting.
    if (!result) return false;
    program.loggedOn = *result;
  } catch (...) {
    program.loggedOn = false;
    ShowMessage("Unable to connect to Arrabel Connection automation object.");
  }
  // The event goes before the form, so the signal from the form's destructor finds nothing to set.
  program.logonEvent.reset();
  UnloadLogonForm();
  return program.loggedOn;
}

void PostLogon() {
  ConfigureSession();
  // The folder check needs the database that ConfigureSession has just chosen, and is skipped when
  // there is none.
  if (HasDatabase()) CheckCustomerDirectories();
  if (!program.mainWindow) program.mainWindow = new MainWindow();
}

void ShowMainWindow() {
  if (program.mainWindow) program.mainWindow->show();
}

void Logout() {
  LogonRunning running;
  ledgerin::Logoff();
  // From here on IsLoggedOn is false, so the automation object hands out no Analysis or Gene while
  // the windows are closing.
  program.loggedOn = false;
  // Set before the form is shown, because showEvent reads it to select the old user name. It stays
  // set until InitializeProgram runs again.
  program.relogon = true;
  LoadLogonForm();
  if (program.mainWindow) {
    // The dialogs were given this main window by ConfigureDialogs, so they are ended before it is
    // deleted.
    KillOpenDialogs();
    program.mainWindow->close();
    // The delete turns the QPointer null, so ConfigureSession creates a new window at the next
    // logon.
    delete program.mainWindow.data();
  }
  LogonSequence();
}

// Makes the user's default database current if its data can be read and the user has the privilege
// for it; otherwise no database is current. Either way the outcome is passed on to Ledgerin and to
// the dialogs. SetLogonInfo must have stored the user before, as the queries use GetUserID.
void ConfigureSession() {
  ledgerin::OpenConnection();
  long dbId = ledgerin::GetDefaultDB(GetUserID());
  // Zero stands for no default database and gives no message.
  if (dbId == 0) {
    ClearCurrentDatabase();
  } else {
    ledgerin::DatabaseInfo info;
    if (ledgerin::GetDatabaseInfo(dbId, info) != 1) {
      ShowMessage(
          "Unable to get information for your default database.\r\nPlease select another using the "
          "utilities form.");
      ClearCurrentDatabase();
    } else {
      std::string name = TrimNullString(info.name);
      // The privilege is checked before the database becomes current; a user without it ends up
      // with no database and no message from here.
      if (ledgerin::VerifyPrivilege(GetUserID(), name) == 1) {
        SetCurrentDatabase(static_cast<int>(dbId), name, TrimNullString(info.brontelId), TrimNullString(info.location));
      } else {
        ClearCurrentDatabase();
      }
    }
  }
  // Both configuration calls below take the window's pointer, so it has to exist by now, though
  // still hidden on a first logon.
  if (!program.mainWindow) program.mainWindow = new MainWindow();
  ledgerin::ConfigureLedgerin(GetDatabaseName(), GetDatabaseID(), GetDataPath(), program.mainWindow.data());
  HostCallbacks& cb = Callbacks();
  // The c_str() pointers belong to temporaries that live only until this call returns.
  ConfigureDialogs(GetDatabaseName().c_str(), GetDatabaseID().c_str(), GetDataPath().c_str(), GetDataSource().c_str(),
                   GetCompanyID(), GetUserID(), program.mainWindow.data(), &cb.newFrame, &cb.destroyFrame, &cb.setChild,
                   &cb.setIcon);
  ledgerin::CloseConnection();
}

namespace {

std::mutex postedCallsMutex;
std::deque<std::function<void()>> postedCalls;

// Runs one call for each wake-up, in the order of posting. The call is moved out and the lock
// released before it runs: a Logon call pumps events and can re-enter this function, and other
// threads must be able to post meanwhile, which a held std::mutex would block.
void RunPostedCall() {
  std::function<void()> call;
  {
    std::lock_guard lock(postedCallsMutex);
    if (postedCalls.empty()) return;
    call = std::move(postedCalls.front());
    postedCalls.pop_front();
  }
  call();
}

}  // namespace

// Returns null when the server does not start; hr is handed to Start for the reason.
std::unique_ptr<au::LocalServer> StartAutomationServer(au::HRESULT* hr) {
  auto server = au::LocalServer::Start({kApplicationClass}, hr);
  if (server) {
    // The calls wait in a queue of our own and Qt only carries a wake-up
    // without state: a call is then made, run and destroyed on the GUI
    // thread alone, whichever thread posted it.
    server->SetExecutor([](std::function<void()> call) {
      {
        std::lock_guard lock(postedCallsMutex);
        postedCalls.push_back(std::move(call));
      }
      // The call is already in the queue when its wake-up is posted, so RunPostedCall finds it.
      // The queued connection defers the run even if the poster is the GUI thread.
      QMetaObject::invokeMethod(qApp, &RunPostedCall, Qt::QueuedConnection);
    });
  }
  return server;
}

au::HRESULT RegisterApplicationClass(const std::string& programFile) {
  au::ClassEntries e;
  e.clsid = kApplicationClass;
  // The class id is the one that StartAutomationServer serves, so a client that looks up the name
  // is led to this program file.
  e.description = "Arrabel Application";
  e.progId = "Arrabel.Application";
  e.versionIndependentProgId = "";
  e.curVer = false;
  e.localServer = programFile;
  return au::RegisterClassEntries(e);
}

}  // namespace tessaly
