#pragma once
// The administration tests' fixture: one configuration schema with company
// 1 and its administrators, customer databases and named privileges; users
// of each test are its own. The program logs on without its logon form and
// the utilities window is driven by its controls' object names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace admintest {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using arrabel::testing::SaveScreenshot;
using tessaly::GridControl;

inline constexpr const char* kPassword = "Admin-Pass-7";

// One value (or rows joined by newlines) of a query run as the administrator.
inline std::string Sql(const std::string& query) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(query, &out), 0) << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class AdminTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ready_) return;
    ready_ = true;
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                             platform::KEY_ALL_ACCESS, &key);
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CompanyInfo home;
    home.name = "Home Lab";
    ASSERT_EQ(ledgerin::AddCompany(home), 1);
    // The installation's first two objects, the server and its data folder,
    // which the Create Customer Database window shows.
    const std::string share = (platform::TempDirectory() / "admin-share").string();
    ASSERT_EQ(AsServerAdministrator([] {
                return ledgerin::AddObject("ArrabelServer", 0, "XX", ledgerin::ServerLocation(), "Arrabel", "");
              }),
              1);
    ASSERT_EQ(AsServerAdministrator([&] { return ledgerin::AddObject("ArrabelData", 0, "XX", share, "Arrabel", ""); }),
              2);
    for (const char* name : {"Cust01", "Cust02", "Cust03"}) AddDatabase(name);
    for (const char* name : {"Create User", "Create Company", "Create Database", "Transfer"})
      objects_[name] = ledgerin::AddObject(name, 2, "XX", "", "test", "");
    ledgerin::CloseConnection();
    const std::vector<std::string> all = {"Cust01",         "Cust02",          "Cust03",  "Create User",
                                          "Create Company", "Create Database", "Transfer"};
    ASSERT_EQ(AddUser("root", 1, all, "Cust01"), 1);
    ASSERT_EQ(AddUser("admin", 1, all, "Cust01"), 2);
    const std::filesystem::path program = platform::TempDirectory() / "admin-program";
    std::filesystem::create_directories(program);
    tessaly::InitializeProgram(program.string() + "/", program.string());
  }

  // Every test starts with the administrators on their first database,
  // whichever one a test before switched to.
  void SetUp() override {
    Sql("UPDATE KIVConfig.tblPeople SET DatabaseID = " + std::to_string(objects_.at("Cust01")) +
        " WHERE LoginName IN ('root', 'admin')");
  }

  void TearDown() override {
    if (tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow()) w->CloseWindow();
    QApplication::processEvents();
  }

  // Test data is made with the server administrator's own login, which may
  // change the configuration database whoever is logged on.
  template <class Make>
  static long AsServerAdministrator(Make make) {
    const bool open = ledgerin::GlobalConnection() != nullptr;
    if (open) ledgerin::CloseConnection();
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().adminUser, "");
    ledgerin::OpenConnection();
    const long id = make();
    ledgerin::CloseConnection();
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    if (open) ledgerin::OpenConnection();
    return id;
  }

  // A customer database object with its folders, granted to nobody yet.
  static long AddDatabase(const std::string& name) {
    const std::filesystem::path data = platform::TempDirectory() / "admin-data" / name;
    for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) std::filesystem::create_directories(data / sub);
    const long id = AsServerAdministrator(
        [&] { return ledgerin::AddObject(name, 1, name.substr(name.size() - 2), data.string(), "test", "2.6.0"); });
    objects_[name] = id;
    return id;
  }

  static long AddCompany(const std::string& name) {
    return AsServerAdministrator([&] {
      ledgerin::CompanyInfo c;
      c.name = name;
      return ledgerin::AddCompany(c);
    });
  }

  static long AddUser(const std::string& login, long companyId, const std::vector<std::string>& grants,
                      const std::string& defaultDatabase = "", const std::string& first = "",
                      const std::string& last = "") {
    return AsServerAdministrator([&] {
      const long id = ledgerin::AddUser(login, first.empty() ? "A" : first, last.empty() ? login : last, "", "", "", "",
                                        "", kPassword, companyId);
      for (const std::string& g : grants) ledgerin::AddPrivilege(id, objects_.at(g));
      if (!defaultDatabase.empty())
        ledgerin::SetDefaultDB(static_cast<int>(id), static_cast<int>(objects_.at(defaultDatabase)));
      return id;
    });
  }

  static long Id(const std::string& login) {
    return std::stol("0" + Sql("SELECT NumericID FROM KIVConfig.tblPeople WHERE LoginName = '" + login + "'"));
  }

  // The names of the objects the user holds.
  static std::set<std::string> Held(long userId) {
    std::set<std::string> names;
    std::string rows =
        Sql("SELECT ObjectName FROM KIVConfig.tblPrivileges p JOIN KIVConfig.tblObjects o ON "
            "o.NumericID = p.ObjectID WHERE p.UserID = " +
            std::to_string(userId));
    size_t start = 0;
    while (!rows.empty() && start <= rows.size()) {
      size_t end = rows.find('\n', start);
      names.insert(rows.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return names;
  }

  // Tried as a logon of its own; the session then acts for the user logged
  // on before again (every user of these tests but the one tried has
  // kPassword).
  static bool PasswordLogsOn(const std::string& login, const std::string& password) {
    std::string before, fullName, barcode;
    ledgerin::GetLoginName(before, fullName, barcode);
    ledgerin::OpenConnection();
    std::string company;
    int companyId = 0;
    const int user = ledgerin::Logon(login, password, company, &companyId);
    if (!before.empty() && before != login) ledgerin::Logon(before, kPassword, company, &companyId);
    ledgerin::CloseConnection();
    return user > 0;
  }

  // Logs on as the user the way the logon form does, after it the main
  // window is shown; a utilities window left open is closed first.
  static void LogOn(const std::string& login) {
    if (!activated_) {
      // The main window's first activation warns a user without a current
      // database; it happens once, with a user who has one.
      activated_ = true;
      LogOn("admin");
      tessaly::GetMainWindow()->activateWindow();
      PumpUntil([] { return QApplication::activeWindow() == tessaly::GetMainWindow(); }, std::chrono::seconds(2));
    }
    if (tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow()) w->CloseWindow();
    KillOpenDialogs();
    QApplication::processEvents();
    tessaly::ConfigureDatabase(arrabel::testing::Dsn());
    tessaly::SetDataSource(arrabel::testing::Dsn());
    tessaly::OpenDatabase();
    const bool ok = tessaly::LogonUser(login, kPassword);
    tessaly::CloseDatabase();
    ASSERT_TRUE(ok) << login;
    tessaly::PostLogon();
    tessaly::ShowMainWindow();
    QApplication::processEvents();
  }

  static tessaly::UtilitiesWindow& Utilities(int tab) {
    tessaly::UtilitiesWindow::Initialize();
    tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow();
    EXPECT_TRUE(arrabel::testing::ClickTab(*w->ssUtilities, tab));
    QApplication::processEvents();
    return *w;
  }

  template <class T = QWidget>
  static T& Control(const char* name) {
    return tessaly::FormControl<T>(tessaly::GetUtilitiesWindow(), name);
  }

  static void Click(QWidget* form, const char* name) {
    EXPECT_TRUE(arrabel::testing::ClickOn(tessaly::FormControl<QAbstractButton>(form, name))) << name;
  }

  static std::vector<std::string> Column(GridControl& grid, const std::string& column) {
    std::vector<std::string> out;
    for (long r = 0; r < grid.GetRows(); ++r) out.push_back(tessaly::GetRowCellValue(grid, column, r));
    return out;
  }

  static std::string Selected(GridControl& grid, const std::string& column) {
    if (!tessaly::HasSelectedRow(grid)) return "<none>";
    return tessaly::GetSelectedCellText(grid, column);
  }

  // Picks the row whose column holds the text with a click on it.
  static void Pick(GridControl& grid, const std::string& column, const std::string& text) {
    ClickRow(grid, column, text);
  }

  // Clicks the row whose column holds the text, on its first shown cell,
  // as a user does (Ctrl held adds it to the selection).
  static void ClickRow(GridControl& grid, const std::string& column, const std::string& text,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const std::vector<std::string> values = Column(grid, column);
    const auto at = std::find(values.begin(), values.end(), text);
    ASSERT_NE(at, values.end()) << text;
    int shown = 0;
    while (grid.Table()->isColumnHidden(shown)) ++shown;
    ASSERT_TRUE(arrabel::testing::ClickCell(grid, static_cast<int>(at - values.begin()), shown, modifiers));
  }

  // An account the server refuses, for the session's connections; the
  // fixture's account is set again at the end.
  struct RefusedAccount {
    RefusedAccount() { ledgerin::SetDatabaseAccount("no_such_account", ""); }
    ~RefusedAccount() { ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, ""); }
  };
  static inline const std::string kRefused = "Unable to connect to ODBC DataSource.";
  // What opening the window shows with that account before its tab's own
  // boxes: the window's and its tabs' privilege checks, then the first list
  // it fills (the description alone).
  static void ExpectRefusedOpening(BoxScript& boxes) {
    for (int i = 0; i < 6; ++i) boxes.Expect("Error verifying privileges " + kRefused);
    boxes.Expect(kRefused);
  }

  // Runs open (which shows a modal form of type Form) and acts on the form
  // each time it is up: act gets the form and the number of the step.
  template <class Form>
  static int WhileModal(const std::function<void()>& open, const std::function<void(Form&, int)>& act) {
    int step = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* form = dynamic_cast<Form*>(QApplication::activeModalWidget());
      if (form && form->isVisible()) act(*form, step++);
    });
    driver.start(15);
    open();
    driver.stop();
    return step;
  }

  static inline bool ready_ = false;
  static inline bool activated_ = false;
  static inline std::map<std::string, long> objects_;
};

}  // namespace admintest
