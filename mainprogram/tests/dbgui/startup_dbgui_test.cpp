// The whole start-up: the launcher checks the installation, creates the
// main program's object over the automation socket and invokes Logon; the
// logon form configures the database layer and the dialog library.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "launch/Launch.h"
#include "launch/Launcher.h"
#include "launch/Tarnwell.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace platform;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;

namespace {

// Drives launcher, automation server and logon form within one process: RunLauncher works in a
// second thread while the test's own thread serves the windows. Timers play the user, because a
// logon waits in its own event loop and returns only when the form is done. SetUpTestSuite
// prepares the set-up directory, registry values, company, user and database once; the StartUp
// tests share them, and settings saved by one logon remain for the next. Two further tests check
// the choice of start mode and the wait in LaunchProgram.
constexpr const char* kPassword = "Lab-Pass-7";

// RegCreateKeyEx opens the key when it already exists, so repeated calls add or replace single
// values and leave the others alone.
void SetupValue(const char* name, const std::string& value) {
  HKEY key;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, launch::kSetupKey, 0, KEY_ALL_ACCESS, &key);
  RegSetStringValue(key, name, value);
}

class StartUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    setup_ = TempDirectory() / "setup";
    std::filesystem::create_directories(setup_);
    std::filesystem::permissions(setup_, std::filesystem::perms::owner_all);
    SetupValue("SetupPath", setup_.string());
    SetupValue("Build", "310");
    ASSERT_EQ(TarnwellRegisterServer(), 0);
    // The registered path leads to no program, so the object must come from the server that the
    // test starts in this process.
    ASSERT_EQ(tessaly::RegisterApplicationClass("/no/second/copy/Tessaly"), 0);

    // A company, a user with the sample database as default.
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CompanyInfo company;
    company.name = "Sample Laboratory";
    companyId_ = ledgerin::AddCompany(company);
    userId_ = ledgerin::AddUser("jdoe", "Jane", "Doe", "", "", "", "", "", kPassword, companyId_);
    ASSERT_GT(userId_, 0);
    data_ = TempDirectory() / "Cust01";
    for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) std::filesystem::create_directories(data_ / sub);
    long db = ledgerin::AddObject("Cust01", 1, "01", data_.string(), "test", "2.6.0");
    ASSERT_GT(db, 0);
    ledgerin::AddPrivilege(userId_, db);
    ASSERT_EQ(ledgerin::SetDefaultDB(static_cast<int>(userId_), static_cast<int>(db)), 1);
    // The logon has to open its own connection from the server typed into the form, so the one
    // used for seeding is closed.
    ledgerin::CloseConnection();

    program_ = TempDirectory() / "program";
    std::filesystem::create_directories(program_);
    tessaly::InitializeProgram(program_.string() + "/", program_.string());
  }

  // Writes what the set-up directory offers. The launcher finds the directory through the
  // SetupPath value and compares this version and build with the registered ones.
  void Distributed(const char* version, const char* build) {
    WritePrivateProfileString("Auto", "Version", version, (setup_ / "Setup.ini").string());
    WritePrivateProfileString("Auto", "Build", build, (setup_ / "Setup.ini").string());
  }

  // The ids and the data path are kept because the logon test expects to find the same values in
  // the dialog library's configuration.
  static inline std::filesystem::path setup_, data_, program_;
  static inline long companyId_ = 0, userId_ = 0;
};

}  // namespace

TEST(StartMode, OnlyAutoOrTheAutomationRuntimeStartTheProgram) {
  struct Case {
    std::vector<const char*> argv;
    tessaly::StartMode mode;
  };
  // Case is ignored, but the whole argument must match: a leading space or an extra letter falls
  // back to Component, as does no argument. "-Embedding" is the switch with which COM starts a
  // local server.
  const Case cases[] = {
      {{"Tessaly", "AUTO"}, tessaly::StartMode::Auto},
      {{"Tessaly", "auto"}, tessaly::StartMode::Auto},
      {{"Tessaly"}, tessaly::StartMode::Component},
      {{"Tessaly", " auto"}, tessaly::StartMode::Component},
      {{"Tessaly", "autox"}, tessaly::StartMode::Component},
      {{"Tessaly", "-Embedding"}, tessaly::StartMode::Automation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessaly::DecideStartMode(static_cast<int>(c.argv.size()), c.argv.data()), c.mode) << c.argv.back();
  }
}

TEST_F(StartUp, LauncherChecksTheInstallationThenLogsOnAndOff) {
  auto server = tessaly::StartAutomationServer();
  ASSERT_TRUE(server);

  // A newer set-up, then a client that is not installed: asked, answered
  // No, and the launcher ends without starting anything.
  SetupValue("Version", "2.5");
  Distributed("2.10", "1");
  {
    BoxScript boxes;
    boxes.Expect("A new version of Arrabel is available.", IDNO);
    EXPECT_EQ(launch::RunLauncher(), 0);
  }
  // Without a Version value the client counts as not installed, whatever the set-up directory
  // offers.
  RegDeleteValue(HKEY(RegHive::LocalMachine, launch::kSetupKey), "Version");
  {
    BoxScript boxes;
    boxes.Expect("The Arrabel Client is not currently installed on your machine.", IDNO);
    EXPECT_EQ(launch::RunLauncher(), 0);
  }
  // Neither refused run may have reached the program, which a connection to the server would show.
  EXPECT_EQ(server->ConnectionCount(), 0u);

  // Up to date: the launcher's Logon call waits in its own thread while the
  // logon form is served here.
  SetupValue("Version", "2.10");
  // The versions are equal and build 300 is below the registered 310, so nothing is newer and the
  // launcher asks nothing.
  Distributed("2.10", "300");
  // The logon form is driven from a timer: Logon runs its own pumping wait
  // on this thread, inside which the timer fires.
  BoxScript boxes;
  boxes.Expect("You must enter your user password.")
      .Expect("Unable to Logon as jdoe.\r\n\r\nMake sure that you have entered your correct user name and password.");
  int step = 0;
  QString defaultServer, selectedAfterWrongPassword;
  bool openAfterWrongPassword = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    tessaly::LogonForm* form = tessaly::GetLogonForm();
    // Ticks before the form shows or after it has gone are not counted, so step counts only the
    // visits to a visible form.
    if (!form || !form->isVisible()) return;
    // The step is raised before its action runs, so no action is repeated, even if a tick arrives
    // while a click is still being handled.
    switch (step++) {
      case 0:
        // Read before the field is typed over, since this is the only moment the default is
        // visible.
        defaultServer = form->txtServer->text();
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtServer, arrabel::testing::Dsn()));
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtUser, "jdoe"));
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));  // no password
        break;
      case 1:
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtPassword, "wrong"));
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));
        openAfterWrongPassword = form->isVisible();
        // The refused password stays in the field selected, so that typing replaces it.
        selectedAfterWrongPassword = form->txtPassword->selectedText();
        break;
      case 2:
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtPassword, kPassword));
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));
        break;
    }
  });
  driver.start(20);
  // RunLauncher gives 0 or 1 here, so -1 can stand for "still running". The value is atomic
  // because the launcher's thread writes it while this one polls.
  std::atomic<int> launcherResult{-1};
  std::thread launcher([&] { launcherResult = launch::RunLauncher(); });
  // Pumping must come before join: the launcher waits for a Logon that is served on this thread,
  // and joining at once would leave both waiting for each other.
  ASSERT_TRUE(PumpUntil([&] { return launcherResult != -1; }, std::chrono::seconds(20)));
  launcher.join();
  driver.stop();
  EXPECT_EQ(launcherResult, 1);
  // Three steps mean that the form was not seen again after the correct password.
  EXPECT_EQ(step, 3);
  EXPECT_EQ(defaultServer.toStdString(), "Arrabel");  // the preference's default
  EXPECT_TRUE(openAfterWrongPassword);
  EXPECT_EQ(selectedAfterWrongPassword.toStdString(), "wrong");
  EXPECT_EQ(boxes.Shown().size(), 2u);
  EXPECT_TRUE(tessaly::IsLoggedOn());
  ASSERT_NE(tessaly::GetMainWindow(), nullptr);
  EXPECT_TRUE(tessaly::GetMainWindow()->isVisible());
  EXPECT_EQ(tessaly::GetFormByIndex(2), static_cast<QWidget*>(tessaly::GetMainWindow()));
  EXPECT_EQ(tessaly::GetFormByIndex(3), nullptr);  // unloaded after the logon
  EXPECT_NE(tessaly::GetFormByIndex(7), nullptr);
  // The print status window and the utilities window while they are up.
  EXPECT_EQ(tessaly::GetFormByIndex(28), nullptr);
  tessaly::PrintStatusWindow* status = tessaly::LoadPrintStatus(tessaly::GetMainWindow());
  EXPECT_EQ(tessaly::GetFormByIndex(28), static_cast<QWidget*>(status));
  tessaly::UnloadPrintStatus();
  EXPECT_EQ(tessaly::GetFormByIndex(28), nullptr);
  EXPECT_EQ(tessaly::GetFormByIndex(9), nullptr);
  tessaly::UtilitiesWindow::Initialize();
  ASSERT_NE(tessaly::GetUtilitiesWindow(), nullptr);
  EXPECT_EQ(tessaly::GetFormByIndex(9), static_cast<QWidget*>(tessaly::GetUtilitiesWindow()));
  tessaly::GetUtilitiesWindow()->CloseWindow();
  EXPECT_EQ(tessaly::GetFormByIndex(9), nullptr);

  // The dialog library got the session: database, identifier, data path,
  // data source, company, user, main window and the host operations.
  const panelry::Configuration& c = panelry::Config();
  EXPECT_EQ(c.database, "Cust01");
  EXPECT_EQ(c.customerId, "01");
  EXPECT_EQ(c.rootDir, data_.string());
  EXPECT_EQ(c.dataSource, arrabel::testing::Dsn());
  EXPECT_EQ(c.companyId, companyId_);
  EXPECT_EQ(c.userId, userId_);
  EXPECT_EQ(c.mdiClient, static_cast<QWidget*>(tessaly::GetMainWindow()->Area()));
  QWidget* frame = nullptr;
  // The frame is asked for through the dialog library's host operations and must be the very one
  // that the main window keeps under the returned id. It is destroyed again before the log-off.
  long id = hostrel::NewMDIFrame(&frame, 0);
  EXPECT_GT(id, 0);
  EXPECT_EQ(static_cast<QWidget*>(tessaly::GetMainWindow()->Frames().Frame(id)), frame);
  hostrel::DestroyMDIFrame(id);
  // The logon saves the user and server as typed; the log-off below relies on this user being
  // offered again.
  EXPECT_EQ(GetPrivateProfileString("Logon", "User", "", tessaly::SettingsFilePath()), "jdoe");
  EXPECT_EQ(GetPrivateProfileString("Logon", "Server", "", tessaly::SettingsFilePath()), arrabel::testing::Dsn());

  // Log-off returns to the logon form with the user preselected; Cancel
  // leaves no window.
  QString userOffered;
  QTimer cancel;
  // The timer must run before Logout is called, because Logout shows the logon form and returns
  // only once it is answered.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    tessaly::LogonForm* again = tessaly::GetLogonForm();
    if (!again || !again->isVisible()) return;
    userOffered = again->txtUser->text();
    EXPECT_TRUE(arrabel::testing::ClickOn(*again->cmdCancel));
  });
  cancel.start(20);
  tessaly::Logout();
  cancel.stop();
  EXPECT_EQ(userOffered.toStdString(), "jdoe");
  EXPECT_FALSE(tessaly::IsLoggedOn());
  EXPECT_EQ(tessaly::GetMainWindow(), nullptr);
  EXPECT_EQ(tessaly::GetLogonForm(), nullptr);
}

// The progress text fits the fixed form and is gone before a message of
// the attempt shows, whether the entries or the logon refused it.
TEST_F(StartUp, ProgressTextFitsAndGoesBeforeTheMessage) {
  // Stands in for the message boxes and notes what the progress field holds at the moment each one
  // would show. It answers at once, so no box waits for a user. "no form" keeps a missing form
  // apart from an empty field.
  struct AtBox : MessageBoxService {
    std::vector<std::pair<std::string, std::string>> seen;  // message, progress text
    int Show(const std::string& text, const std::string&, unsigned) override {
      tessaly::LogonForm* form = tessaly::GetLogonForm();
      seen.emplace_back(text, form ? form->txtConnecting->text().toStdString() : "no form");
      return IDOK;
    }
  };
  auto boxes = std::make_shared<AtBox>();
  auto previous = SetMessageBoxService(boxes);
  int step = 0;
  bool fits = false;
  // A starting text that fails the last check if the step that reads the field is never reached.
  QString afterwards = "not read";
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    tessaly::LogonForm* form = tessaly::GetLogonForm();
    if (!form || !form->isVisible()) return;
    switch (step++) {
      case 0: {
        const QString text = "Establishing Connection...Please Wait.";
        // The text must fit the field's inner width, and the field must end inside the form.
        fits =
            form->txtConnecting->contentsRect().width() >= form->txtConnecting->fontMetrics().horizontalAdvance(text) &&
            form->txtConnecting->geometry().right() < form->width();
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtServer, arrabel::testing::Dsn()));
        // An earlier logon may have left its user name to be offered here, so the field is emptied
        // to provoke the message.
        EXPECT_TRUE(arrabel::testing::ClearByKeys(*form->txtUser));
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));  // no user name
        break;
      }
      case 1:
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtUser, "jdoe"));
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtPassword, "wrong"));
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));
        // By the time the click returns, the attempt has been made and refused, so the progress
        // text must be gone.
        afterwards = form->txtConnecting->text();
        break;
      // Every later tick cancels the form; without this LogonSequence would go on waiting.
      default:
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdCancel));
    }
  });
  driver.start(20);
  EXPECT_FALSE(tessaly::LogonSequence());
  driver.stop();
  // The service is global to the process, so the earlier one is put back before the checks, where
  // an ASSERT could leave the test early.
  SetMessageBoxService(previous);
  EXPECT_TRUE(fits);
  ASSERT_EQ(boxes->seen.size(), 2u);
  EXPECT_EQ(boxes->seen[0].first, "You must enter your user name.");
  EXPECT_EQ(boxes->seen[0].second, "");
  EXPECT_NE(boxes->seen[1].first.find("Unable to Logon as jdoe."), std::string::npos);
  EXPECT_EQ(boxes->seen[1].second, "");
  EXPECT_EQ(afterwards.toStdString(), "");
}

// Escape in the logon form cancels it like the Cancel button: the form goes
// and the waiting logon returns without a main window.
TEST_F(StartUp, EscapeInTheLogonFormCancelsTheLogon) {
  bool pressed = false, rescued = false;
  int hiddenTicks = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    tessaly::LogonForm* form = tessaly::GetLogonForm();
    if (!form) return;
    if (!pressed) {
      // The key goes to the widget that has the focus, as from a keyboard, so the press waits
      // until the form has one.
      if (!form->isVisible() || !form->focusWidget()) return;
      arrabel::testing::PressKey(*form->focusWidget(), Qt::Key_Escape);
      pressed = true;
    } else if (!form->isVisible() && ++hiddenTicks == 250) {
      // Only when Escape left the wait hanging: end it so that the test
      // can report the fault.
      rescued = true;
      form->Cancel();
    }
  });
  driver.start(20);
  EXPECT_FALSE(tessaly::LogonSequence());
  driver.stop();
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(rescued) << "Escape hid the form but the logon kept waiting";
  EXPECT_FALSE(tessaly::IsLoggedOn());
  EXPECT_EQ(tessaly::GetMainWindow(), nullptr);
  EXPECT_EQ(tessaly::GetLogonForm(), nullptr);
}

TEST(LaunchProgram, WaitKeepsTheWindowsServed) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  // The call waits for the program and returns its exit code, here 3. In 0.4 seconds a 20 ms timer
  // can fire about twenty times; asking for more than three leaves room for a slow machine, yet
  // fails if the wait blocks the event loop.
  EXPECT_EQ(LaunchProgram("sh -c \"sleep 0.4; exit 3\"", 0, 0, ""), 3);
  EXPECT_GT(ticks, 3);
}
