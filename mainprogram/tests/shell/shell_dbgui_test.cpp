// The main program's shell against the harness database: users with
// different privileges log on through the logon form and see their menus,
// list bar and utilities tabs; a password change, a database switch and the
// preferences tab's question on leaving it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/tests/support/Modal.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/ChangePassword.h"
#include "mainprogram/GridHelpers.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PreferencesTab.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using arrabel::testing::SaveScreenshot;

namespace {

// The fixture gives this password to each user it creates. The password test replaces it for
// "changer", so from then on that login needs "Fresh-Pass-2" instead.
constexpr const char* kPassword = "Bench-Pass-4";

// Drives the shell the way a user does. The suite set-up writes the users, their grants and two
// customer databases once, then starts the program; each test logs on through LogOnAs(), which
// first ends the session the test before it left open. The tests therefore share one program and
// one set of stored rows: a changed password stays changed, and a test that moves a user's default
// database or alters a table has to put it back for those that follow.
class Shell : public ::testing::Test {
 protected:
  // Runs once, before the first test. The rows are written over a direct connection, which is
  // closed again before InitializeProgram(), so the program itself starts with no session. A
  // failing ASSERT leaves this function at once and the remaining users are not made.
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                             platform::KEY_ALL_ACCESS, &key);
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CompanyInfo company;
    company.name = "Bench Laboratory";
    long companyId = ledgerin::AddCompany(company);
    for (const char* name : {"Cust01", "Cust02"}) {
      std::filesystem::path data = platform::TempDirectory() / name;
      for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) std::filesystem::create_directories(data / sub);
      // substr(4) cuts "Cust" off the name, so "Cust02" is stored with the code "02". The database
      // switch test reads that same "02" back through GetDatabaseID().
      databases_[name] = ledgerin::AddObject(name, 1, std::string(name).substr(4), data.string(), "test", "2.6.0");
      ASSERT_GT(databases_[name], 0);
    }
    // One login with the objects it is granted. A grant is either the name of a database created
    // above or the name of a privilege; the loop below tells them apart.
    struct User {
      const char* login;
      std::vector<const char*> grants;
      bool defaultDatabase;
    };
    // The grants are chosen so that the users differ in what they see: "labtech" and "courier"
    // hold "Transfer" and "staff" does not, "staff" alone may open Cust02, and "newbie" has
    // neither a grant nor a default database.
    const User users[] = {
        {"bench", {"Cust01"}, true},
        {"labtech", {"Cust01", "Edit Processing", "Image Analysis", "Transfer", "Create User"}, true},
        {"staff",
         {"Cust01", "Cust02", "Brontel", "Create Company", "Site Configuration", "Edit Classifications"},
         true},
        {"newbie", {}, false},
        {"changer", {"Cust01"}, true},
        {"courier", {"Cust01", "Site Configuration", "Transfer"}, true},
    };
    std::map<std::string, long> privileges;
    for (const User& u : users) {
      long id = ledgerin::AddUser(u.login, "A", u.login, "", "", "", "", "", kPassword, companyId);
      ASSERT_GT(id, 0) << u.login;
      users_[u.login] = id;
      for (const char* grant : u.grants) {
        // A database name resolves to its object from above. For other names privileges[grant]
        // yields the ID made earlier, or inserts 0 when the name is new, and 0 makes the next line
        // create the object. "Transfer" is created for "labtech" this way and found again for
        // "courier", so both hold the same object.
        long object = databases_.count(grant) ? databases_[grant] : privileges[grant];
        if (!object) object = privileges[grant] = ledgerin::AddObject(grant, 2, "", "", "test", "");
        ASSERT_GT(object, 0) << grant;
        ledgerin::AddPrivilege(id, object);
      }
      // Without this the user logs on with no current database, the state "newbie" is there to
      // show.
      if (u.defaultDatabase) ledgerin::SetDefaultDB(static_cast<int>(id), static_cast<int>(databases_["Cust01"]));
    }
    ledgerin::CloseConnection();
    program_ = platform::TempDirectory() / "shell-program";
    std::filesystem::create_directories(program_);
    tessaly::InitializeProgram(program_.string() + "/", program_.string());
  }

  // The empty user makes LogOnAs() log off and cancel the logon form that comes back, so the suite
  // does not end inside a session.
  static void TearDownTestSuite() { LogOnAs("", ""); }

  // Logs on through the logon form (after logging off when logged on); an
  // attempt that leaves the form open is cancelled. An empty user only logs
  // off. True when logged on.
  static bool LogOnAs(const std::string& user, const std::string& password) {
    // Counts the timer ticks that found the form visible. The first fills it in; a later one means
    // the attempt was refused and the form is still open, so it is cancelled.
    int step = 0;
    QTimer driver;
    // The form is worked from a timer because the calls below that bring it up do not hand back
    // control until the logon is over. Ticks before the form is visible do nothing and leave step
    // at 0.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      tessaly::LogonForm* form = tessaly::GetLogonForm();
      if (!form || !form->isVisible()) return;
      // step is raised even when the user is empty, so a plain log-off goes straight to Cancel and
      // still satisfies the wait below.
      if (step++ == 0 && !user.empty()) {
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtServer, arrabel::testing::Dsn()));
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtUser, user));
        EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtPassword, password));
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));
      } else {
        EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdCancel));
      }
    });
    driver.start(20);
    if (tessaly::IsLoggedOn()) {
      // The list bar's Logout: the logon form comes back; the sequence is
      // over once the form is unloaded again.
      EXPECT_TRUE(arrabel::testing::ClickToolBoxItem(*tessaly::GetMainWindow()->SSMenuBar(), 0, "Logout"));
      // A missing form alone would not do as the end condition, since it is also missing before
      // the logout has brought it up. step > 0 proves that it was seen first.
      EXPECT_TRUE(PumpUntil([&] { return step > 0 && !tessaly::GetLogonForm(); }, std::chrono::seconds(20)));
    } else {
      tessaly::LogonSequence();
    }
    driver.stop();
    QApplication::processEvents();
    // Reports the program's own state rather than what was clicked, so a refused and then
    // cancelled attempt gives false.
    return tessaly::IsLoggedOn();
  }

  // Opens the utilities window from the list bar of the session in progress. Returns null when
  // there is no main window or the item cannot be clicked, so callers check the result before
  // using it.
  static tessaly::UtilitiesWindow* OpenUtilities() {
    tessaly::MainWindow* main = tessaly::GetMainWindow();
    if (!main || !arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Utilities")) return nullptr;
    QApplication::processEvents();
    return tessaly::GetUtilitiesWindow();
  }

  static inline std::filesystem::path program_;
  // Object IDs by database name and user IDs by login, filled in by the suite set-up. They are
  // static because SetUpTestSuite() has no fixture instance to write to.
  static inline std::map<std::string, long> databases_, users_;
};

}  // namespace

// Logs on as one user after another and compares the list bar, the menu, the status bar and the
// utilities window with a table of expectations. Each round's logon ends the previous user's
// session; the last user's window stays open for the checks after the loop.
TEST_F(Shell, EachUserSeesTheItemsAndTabsOfTheirPrivileges) {
  const std::vector<std::string> always = {"Navigator", "Utilities", "Help", "Logout", "Exit"};
  const std::vector<std::string> objects = {"Genes", "Plates", "Probes", "KIVs", "Analysis", "Projects"};
  // Builds the expected list bar in display order: the database items when there is a current
  // database, then "Batch", then the fixed items. items(true, true) gives 6 + 1 + 5 = 12 entries,
  // items(false, false) just the 5 fixed ones. The comparison below is of whole vectors, so order
  // counts too.
  auto items = [&](bool database, bool batch) {
    std::vector<std::string> v;
    if (database) v = objects;
    if (batch) v.push_back("Batch");
    v.insert(v.end(), always.begin(), always.end());
    return v;
  };
  // What one user should find. The enabled and disabled lists name buttons by object name and need
  // not cover every button of the window.
  struct Case {
    const char* user;
    std::vector<std::string> listBar;
    bool batchesMenu;
    std::vector<std::string> tabs;
    bool laboratoryManagement;
    std::vector<const char*> enabled, disabled;
  };
  // "cmdImport" follows the "Transfer" privilege: it is enabled for "labtech", who holds it, and
  // disabled for the other three. "Batch" in the list bar and the batches menu are expected
  // together, again for "labtech" alone.
  const Case cases[] = {
      {"bench",
       items(true, false),
       false,
       {"Databases", "Users", "Preferences", "Laboratory"},
       false,
       {"cmdDownload", "cmdTransfer", "CmdHybOrder", "KivDesign"},
       {"cmdImport", "cmdImpSeq", "cmdWebLinks", "cmdTypes", "cmdPCRStatus"}},
      {"labtech",
       items(true, true),
       true,
       {"Databases", "Users", "Privileges", "Preferences", "Laboratory"},
       true,
       {"cmdImport", "cmdImpSeq", "cmdDownload", "cmdTransfer", "cmdAutoAnalyze"},
       {"cmdWebLinks", "cmdSort", "cmdTypes", "cmdCloneSources", "cmdPCRStatus"}},
      {"staff",
       items(true, false),
       false,
       {"Databases", "Companies", "Users", "Preferences", "Admin", "Laboratory", "Quorvane", "Orders"},
       false,
       {"cmdWebLinks", "cmdSort", "cmdTypes", "cmdCloneSources", "cmdPCRStatus", "cmdDownload", "cmdTransfer"},
       {"cmdImport", "cmdImpSeq"}},
      {"newbie",
       items(false, false),
       false,
       {"Databases", "Users", "Preferences", "Laboratory"},
       false,
       {"cmdDownload"},
       {"cmdImport"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    // Stays null except for "newbie". The script has to exist before the logon, because the
    // message about the missing default database can come as soon as the main window is up, and it
    // has to live until the end of the round.
    std::unique_ptr<BoxScript> boxes;
    if (std::string(c.user) == "newbie") {
      boxes = std::make_unique<BoxScript>();
      boxes->Expect("You do not have a default database selected.");
    }
    ASSERT_TRUE(LogOnAs(c.user, kPassword));
    tessaly::MainWindow* main = tessaly::GetMainWindow();
    ASSERT_NE(main, nullptr);
    if (boxes) {
      main->activateWindow();
      // The message is waited for after activating the main window instead of being checked at
      // once, since it may arrive through the event loop.
      EXPECT_TRUE(PumpUntil([&] { return boxes->Shown().size() == 1; }));
    }
    EXPECT_EQ(main->SSMenuBar()->ItemKeys(0), c.listBar);
    EXPECT_EQ(main->SSMenuBar()->GroupCount(), 1);
    EXPECT_EQ(main->MenuItem("mnuViewBatches")->isVisible(), c.batchesMenu);
    EXPECT_EQ(main->StatusPanelText(4), c.user);
    // With no default database the panel stays empty; the others were given Cust01 by the set-up.
    EXPECT_EQ(main->StatusPanelText(5), std::string(c.user) == "newbie" ? "" : "Cust01");

    tessaly::UtilitiesWindow* utilities = OpenUtilities();
    ASSERT_NE(utilities, nullptr);
    EXPECT_EQ(utilities->VisibleTabs(), c.tabs);
    EXPECT_EQ(utilities->txtName->text().toStdString(), c.user);
    // isHidden() asks for the group's own flag. isVisible() would also be false merely because the
    // group lies on a tab that is not in front.
    EXPECT_EQ(utilities->Group("Laboratory Management")->isHidden(), !c.laboratoryManagement);
    EXPECT_FALSE(utilities->Group("Order Management")->isHidden());
    // The button's own state; its tab's container is enabled only while shown.
    auto enabled = [&](const char* name) {
      QPushButton* b = utilities->Button(name);
      return b->isEnabledTo(b->parentWidget());
    };
    for (const char* name : c.enabled) EXPECT_TRUE(enabled(name)) << name;
    for (const char* name : c.disabled) EXPECT_FALSE(enabled(name)) << name;
    // The window takes a frame slot and sits at its cascade position.
    platform::ui::HostFrames& frames = main->Frames();
    ASSERT_NE(frames.Frame(utilities->Slot()), nullptr);
    // The expected position is computed from the slot the window really got, so the check does not
    // depend on which slots were free.
    EXPECT_EQ(frames.Frame(utilities->Slot())->pos(), frames.CascadePosition(utilities->Slot()));
    EXPECT_TRUE(utilities->isVisible());
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabLaboratory));
    QApplication::processEvents();
    // Bringing a tab to the front is what enables its container, which is why the button checks
    // above look at each button relative to its parent.
    EXPECT_TRUE(utilities->Container(tessaly::kTabLaboratory)->isEnabled());
    SaveScreenshot(*main, std::string("shell_") + c.user);
  }
  // A second Initialize brings the same window forward; Close gives the slot back.
  tessaly::UtilitiesWindow* utilities = tessaly::GetUtilitiesWindow();
  // Read while the window still exists: after Close the pointer must not be used, but the slot
  // number is needed to see that its frame is gone.
  long slot = utilities->Slot();
  tessaly::UtilitiesWindow::Initialize();
  EXPECT_EQ(tessaly::GetUtilitiesWindow(), utilities);
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->cmdClose));
  EXPECT_EQ(tessaly::GetUtilitiesWindow(), nullptr);
  EXPECT_EQ(tessaly::GetMainWindow()->Frames().Frame(slot), nullptr);
}

// Changes the password through the form, with a mismatch first, then proves the result by logging
// on: the old password is refused and the new one accepted.
TEST_F(Shell, ChangedPasswordIsTheOneThatLogsOn) {
  ASSERT_TRUE(LogOnAs("changer", kPassword));
  tessaly::UtilitiesWindow* utilities = OpenUtilities();
  ASSERT_NE(utilities, nullptr);
  BoxScript boxes;
  boxes.Expect("Passwords you entered do not match. Please re-enter");
  int step = 0;
  QTimer driver;
  // cmdChangePassword blocks while its form is open, so the form is filled in from a timer. Ticks
  // that find another modal window in front, such as the mismatch message, fail the cast and do
  // not count as a step.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* password = dynamic_cast<tessaly::ChangePasswordForm*>(form);
    if (!password) return;
    if (step++ == 0) {
      EXPECT_EQ(password->txtLogon->text().toStdString(), "changer");
      EXPECT_TRUE(arrabel::testing::TypeOver(*password->txtPasswd1, "Fresh-Pass-2"));
      EXPECT_TRUE(arrabel::testing::TypeOver(*password->txtPasswd2, "Fresh-Pass-3"));
    } else {
      // Just the second field is typed again. The OK that follows can succeed only if the form
      // kept "Fresh-Pass-2" in the first field after the mismatch.
      EXPECT_TRUE(arrabel::testing::TypeOver(*password->txtPasswd2, "Fresh-Pass-2"));
    }
    EXPECT_TRUE(arrabel::testing::ClickOn(*password->cmdOK));
  });
  driver.start(20);
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->cmdChangePassword));  // modal until the form closes
  driver.stop();
  // One refused and one accepted OK. A higher count would mean that the form stayed open after
  // matching entries.
  EXPECT_EQ(step, 2);
  EXPECT_EQ(boxes.Shown().size(), 1u);

  {
    BoxScript refused;
    refused.Expect("Unable to Logon as changer.");
    // The user is still logged on here, so this logs off first, tries the old password, and
    // cancels the form once the refusal has been shown.
    EXPECT_FALSE(LogOnAs("changer", kPassword));
  }
  EXPECT_TRUE(LogOnAs("changer", "Fresh-Pass-2"));
  EXPECT_EQ(tessaly::GetUserName(), "changer");
}

// Makes the update fail in two ways, once with a server error and once by matching no row. In both
// cases the user must be told, the stored value must stay as it was and the form must keep what
// was typed.
TEST_F(Shell, PasswordThatIsNotStoredIsReportedAndTheFormKeepsTheEntries) {
  ASSERT_TRUE(LogOnAs("staff", kPassword));
  // Returns the raw query output, line end included. That is enough because it is compared only
  // with another result of the same query.
  auto stored = [] {
    std::string out;
    EXPECT_EQ(arrabel::testing::Psql("SELECT Passwd FROM KIVConfig.tblPeople WHERE LoginName = 'staff'", &out), 0);
    return out;
  };
  const std::string before = stored();
  const std::string kNotChanged = "Unable to change the password. The password has not been changed.";
  // One attempt on a form of its own. It is opened with show(), not modally, so the fields can be
  // typed and OK clicked in sequence without a timer. The boxes to expect are passed in because
  // the two failures report differently.
  auto attempt = [&](std::vector<std::string> boxesExpected) {
    tessaly::ChangePasswordForm form;
    form.show();
    BoxScript boxes;
    for (const std::string& text : boxesExpected) boxes.Expect(text);
    // The blanks at both ends are part of the check: the fields must still hold them afterwards,
    // so an entry trimmed in place would be noticed.
    EXPECT_TRUE(arrabel::testing::TypeOver(*form.txtPasswd1, " Not-Stored-9 "));
    EXPECT_TRUE(arrabel::testing::TypeOver(*form.txtPasswd2, " Not-Stored-9 "));
    EXPECT_TRUE(arrabel::testing::ClickOn(*form.cmdOK));
    EXPECT_EQ(boxes.Shown().size(), boxesExpected.size());
    // 0 is the result a QDialog has until it is accepted, so OK did not close the form as a
    // success.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.txtPasswd1->text().toStdString(), " Not-Stored-9 ");
    EXPECT_EQ(form.txtPasswd2->text().toStdString(), " Not-Stored-9 ");
    EXPECT_EQ(stored(), before);
  };
  // The update refused by the server.
  ASSERT_EQ(arrabel::testing::Psql("CREATE FUNCTION KIVConfig.refuse_people() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
                                   "CREATE TRIGGER refuse_people BEFORE UPDATE ON KIVConfig.tblPeople "
                                   "FOR EACH ROW EXECUTE FUNCTION KIVConfig.refuse_people()"),
            0);
  // The trigger raises an exception, so the statement itself fails: first the error of the
  // database call is shown, then the plain message.
  attempt({"ModifyPassword:SQLExecDirect", kNotChanged});
  // The trigger refuses every UPDATE of tblPeople while it exists, so it has to go before the next
  // case and before other tests change a user.
  ASSERT_EQ(arrabel::testing::Psql("DROP TRIGGER refuse_people ON KIVConfig.tblPeople;"
                                   "DROP FUNCTION KIVConfig.refuse_people()"),
            0);
  // The user's row gone meanwhile: nothing was changed, and it says so.
  const int userId = tessaly::GetUserID(), companyId = tessaly::GetCompanyID();
  // Points the session at a user ID that is expected to have no row. The UPDATE then succeeds but
  // touches 0 rows, which is why the next attempt expects no database error, just the plain
  // message.
  tessaly::SetLogonInfo(tessaly::GetUserName(), 999999, companyId);
  attempt({kNotChanged});
  // Puts the real user back, as the session goes on until the next test logs off.
  tessaly::SetLogonInfo(tessaly::GetUserName(), userId, companyId);
}

// The texts reach the query builder the Analysis object opens: each clone
// ID that a gene carries and each barcode that a sample carries becomes a
// criterion row.
TEST_F(Shell, AnalysisObjectHandsItsTextsToTheDialogLibrary) {
  namespace au = platform::automation;
  // The rows are deleted before they are inserted, so leftovers of a run that stopped before its
  // clean-up cannot clash with the fixed IDs. They go into cust01, the current database of
  // "staff".
  ASSERT_EQ(arrabel::testing::Psql(
                "DELETE FROM cust01.tblGene WHERE NumericID IN (9601, 9602); DELETE FROM cust01.tblProbe WHERE "
                "NumericID = 9603; INSERT INTO cust01.tblGene (NumericID, Name, QuorvaneCloneID) VALUES "
                "(9601, 'Clone gene', 'IMG-12345'), (9602, 'Number gene', '77');"
                "INSERT INTO cust01.tblProbe (NumericID, Name, Barcode) VALUES (9603, 'Sample', 'S0000042')"),
            0);
  ASSERT_TRUE(LogOnAs("staff", kPassword));
  au::ComPtr<au::IDispatch> application;
  ASSERT_EQ(au::CoCreateInstance(tessaly::kApplicationClass, au::CLSCTX_INPROC_SERVER, &application), au::S_OK);
  au::Variant result;
  ASSERT_EQ(au::CallMethod(application.Get(), "Analysis", {}, &result), au::S_OK);
  au::ComPtr<au::IDispatch> analysis = result.ToDispatch();
  ASSERT_TRUE(analysis);
  // The "Analysis" call opens the query builder as a side effect; it is fetched from its dialog
  // slot to read the grid that the automation calls fill.
  auto* builder = dynamic_cast<panelry::CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot));
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(au::CallMethod(analysis.Get(), "AddCloneID", {au::Variant("IMG-12345")}), au::S_OK);
  EXPECT_EQ(au::CallMethod(analysis.Get(), "AddProbeBarcode", {au::Variant("S0000042")}), au::S_OK);
  // A number is passed instead of a text. It has to find the gene whose clone ID is stored as
  // '77'.
  EXPECT_EQ(au::CallMethod(analysis.Get(), "AddCloneID", {au::Variant(std::int32_t{77})}), au::S_OK);
  // An ID that no gene carries is not an error to the caller: the call returns S_OK, and the row
  // comparison below shows that nothing was added.
  EXPECT_EQ(au::CallMethod(analysis.Get(), "AddCloneID", {au::Variant("NOT-A-CLONE")}), au::S_OK);
  EXPECT_EQ(au::CallMethod(analysis.Get(), "AddCloneID", {}), au::DISP_E_BADPARAMCOUNT);
  std::vector<std::string> rows;
  // Each row is reduced to its link word, field and value. The first row has no link word, the
  // barcode is joined with "and", and the second clone ID, whose field is already in the grid,
  // with "or". Rows stand in the order of the calls.
  for (int r = 0; r < builder->Grid()->GetRows(); ++r)
    rows.push_back(builder->Grid()->CellText(r, 0) + "|" + builder->Grid()->CellText(r, 2) + "|" +
                   builder->Grid()->CellText(r, 4));
  EXPECT_EQ(rows, (std::vector<std::string>{"|Gene Quorvane Clone ID|IMG-12345", "and|Probe Barcode|S0000042",
                                            "or|Gene Quorvane Clone ID|77"}));
  // The rows are dropped with the window.
  builder->EnableSave(false);
  hostrel::KillOpenDlgs();
  // The count is polled because the dialogs need not be gone by the time KillOpenDlgs() returns.
  EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }));
  arrabel::testing::Psql(
      "DELETE FROM cust01.tblGene WHERE NumericID IN (9601, 9602);"
      "DELETE FROM cust01.tblProbe WHERE NumericID = 9603");
}

// The Databases tab: the database's row clicked with the mouse, then Apply.
void SwitchInTheWindow(tessaly::UtilitiesWindow& utilities, const std::string& name) {
  ASSERT_TRUE(arrabel::testing::ClickTab(*utilities.ssUtilities, tessaly::kTabDatabases));
  auto& grid = tessaly::FormControl<tessaly::GridControl>(&utilities, "sgrdDPDatabases");
  // Looks the row up by name, so the grid's order does not matter. If the name is missing, row
  // ends equal to GetRows() and the ASSERT_LT below reports it instead of clicking past the end.
  long row = 0;
  while (row < grid.GetRows() && tessaly::GetRowCellValue(grid, "Name", row) != name) ++row;
  ASSERT_LT(row, grid.GetRows()) << name;
  ASSERT_TRUE(arrabel::testing::ClickCell(grid, static_cast<int>(row), 1));
  QApplication::processEvents();
  ASSERT_TRUE(arrabel::testing::ClickOn(tessaly::FormControl<QPushButton>(&utilities, "btnDBApply")));
}

// Answers the switch question with No and then with Yes, and checks each place that holds the
// current database. The open genes window is what makes the question appear; the switch back at
// the end, with no such window, is done without one.
TEST_F(Shell, SwitchingDatabaseClosesTheOpenLibraryDialogs) {
  ASSERT_TRUE(LogOnAs("staff", kPassword));
  tessaly::MainWindow* main = tessaly::GetMainWindow();
  // The dialog library's genes window, opened from the list bar, then the
  // utilities window in front of it.
  ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Genes"));
  // The utilities window opened next is not part of this count, which is still 1 after the refused
  // switch.
  ASSERT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 1; }));
  tessaly::UtilitiesWindow* utilities = OpenUtilities();
  ASSERT_NE(utilities, nullptr);

  const std::string question =
      "All open windows will be closed if you switch to this database.\r\nYou will have the opportunity to save "
      "changes if any have been made.\r\n\r\nDo you wish to set the current database to Cust02?";
  {
    BoxScript boxes;
    boxes.Expect(question, platform::IDNO);
    SwitchInTheWindow(*utilities, "Cust02");
    // An ASSERT, because the next line reads the first entry and must not do so on an empty list.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Databases");
  }
  // After No both the open dialog and the current database are as before.
  EXPECT_EQ(GetOpenDlgCount(), 1);
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");

  {
    BoxScript boxes;
    boxes.Expect(question, platform::IDYES);
    SwitchInTheWindow(*utilities, "Cust02");
  }
  EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }));
  // The switch has to reach the session, the status bar, the utilities window, the dialog
  // library's configuration and the user's stored default; each is checked on its own.
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust02");
  EXPECT_EQ(tessaly::GetDatabaseID(), "02");
  EXPECT_EQ(main->StatusPanelText(5), "Cust02");
  EXPECT_EQ(utilities->txtDatabase->text().toStdString(), "Cust02");
  EXPECT_EQ(panelry::Config().database, "Cust02");
  // The stored default is read over a connection opened for this purpose, so the check does not
  // rely on what the program remembers. It is closed again before the program goes on.
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  EXPECT_EQ(ledgerin::GetDefaultDB(users_["staff"]), databases_["Cust02"]);
  ledgerin::CloseConnection();

  // The download client logs on to the transfer server first.
  {
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabAdmin));
    std::string title;
    // Registered before the click, because the click does not return while the modal dialog is
    // open. The handler takes the title and presses Escape, which lets the click come back.
    panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
      title = d.Title();
      EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
    });
    EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button("cmdDownload")));
    EXPECT_EQ(title, "Connect to Web Server");
  }
  // The transfer library's four buttons open its dialogs.
  const struct {
    int tab;
    const char* button;
    const char* title;
  } transfers[] = {{tessaly::kTabQuorvane, "cmdExport", "Create Export Request"},
                   {tessaly::kTabQuorvane, "cmdSend", "Send File To Web Server"},
                   {tessaly::kTabQuorvane, "cmdLog", "Log View"}};
  for (const auto& t : transfers) {
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, t.tab));
    // Starts empty for each button, so one that opens nothing fails the comparison and cannot pass
    // on the title of the button before it.
    std::string title;
    panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
      title = d.Title();
      EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
    });
    EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button(t.button)));
    EXPECT_EQ(title, t.title) << t.button;
  }
  // Synchronize stays behind the "Transfer" privilege, which this user lacks.
  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabAdmin));
  EXPECT_FALSE(utilities->Button("cmdImport")->isEnabled());

  // With no library dialog open the switch asks nothing.
  SwitchInTheWindow(*utilities, "Cust01");
  // The switch back also leaves Cust01 as the default of "staff", which later logons of that user
  // start from.
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
  EXPECT_EQ(main->StatusPanelText(5), "Cust01");
}

// The counterpart to the disabled button of "staff": "courier" holds "Site Configuration", which
// brings the Admin tab, and "Transfer", which enables the button on it.
TEST_F(Shell, SynchronizeOpensTheTransferDialogForAUserWithTheTransferPrivilege) {
  ASSERT_TRUE(LogOnAs("courier", kPassword));
  tessaly::UtilitiesWindow* utilities = OpenUtilities();
  ASSERT_NE(utilities, nullptr);
  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabAdmin));
  QApplication::processEvents();
  QPushButton* synchronize = utilities->Button("cmdImport");
  ASSERT_TRUE(synchronize->isEnabled());
  std::string title;
  std::vector<std::string> buttons;
  panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
    title = d.Title();
    // The texts are copied while the dialog is alive; its buttons cannot be relied on after Escape
    // has closed it.
    for (const QPushButton* b : d.findChildren<QPushButton*>()) buttons.push_back(b->text().toStdString());
    EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(*synchronize));
  EXPECT_EQ(title, "Synchronize");
  // The transfer dialog in its synchronize mode.
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "&Start"), buttons.end());
}

// Follows one changed field, the STB threshold, through three ways of leaving the tab: No discards
// it, Yes writes it to the settings file, and closing the window by its frame asks as well.
TEST_F(Shell, LeavingPreferencesWithAChangeAsksToSaveIt) {
  ASSERT_TRUE(LogOnAs("bench", kPassword));
  tessaly::UtilitiesWindow* utilities = OpenUtilities();
  ASSERT_NE(utilities, nullptr);
  tessaly::PreferencesTab* prefs = utilities->Preferences();
  auto stored = [] {
    return platform::GetPrivateProfileString("UserPreferences", "STBThreshold", "<none>", tessaly::SettingsFilePath());
  };
  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabPreferences));
  EXPECT_TRUE(utilities->Container(tessaly::kTabPreferences)->isEnabled());
  EXPECT_TRUE(arrabel::testing::TypeOver(*prefs->txtSTB, "4.5"));
  {
    BoxScript boxes;
    boxes.Expect("Would you like to save your changes?", platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabLaboratory));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Preferences");
  }
  EXPECT_EQ(stored(), "<none>");
  // No refuses the saving, not the change of tab: the clicked tab comes to the front all the same.
  EXPECT_EQ(utilities->ssUtilities->currentIndex(), tessaly::kTabLaboratory);
  EXPECT_FALSE(utilities->Container(tessaly::kTabPreferences)->isEnabled());

  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabPreferences));
  EXPECT_EQ(prefs->txtSTB->text().toStdString(), "2.5");  // refilled
  EXPECT_TRUE(arrabel::testing::TypeOver(*prefs->txtSTB, "4.5"));
  SaveScreenshot(*utilities, "shell_utilities_preferences_tab");
  {
    BoxScript boxes;
    // Yes saves the settings one by one. The label size and the COM port report a problem here,
    // yet the threshold is stored, so one failing setting does not hold back the others.
    boxes.Expect("Would you like to save your changes?", platform::IDYES)
        .Expect("Problem saving Label Size.")
        .Expect("Problem saving COM Port setting.");
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabUsers));
  }
  EXPECT_EQ(stored(), "4.5");

  // The frame's close box closes the window the way its Close button does:
  // a pending change is offered for saving first.
  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabPreferences));
  // Differs from the stored 4.5, so there is a change pending when the frame is closed. The file
  // must still say 4.5 afterwards.
  EXPECT_TRUE(arrabel::testing::TypeOver(*prefs->txtSTB, "7"));
  {
    BoxScript boxes;
    boxes.Expect("Would you like to save your changes?", platform::IDNO);
    tessaly::GetMainWindow()->Frames().Frame(utilities->Slot())->close();
    // The window may go a little after close() returns, so its end is waited for. utilities and
    // prefs must not be used from here on.
    EXPECT_TRUE(PumpUntil([] { return tessaly::GetUtilitiesWindow() == nullptr; }));
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  EXPECT_EQ(stored(), "4.5");
}

// Clicks each receiving and ordering button and compares what comes up with a table. It shows that
// a button is wired to the right entry point; every dialog is left with Escape and nothing is
// entered.
TEST_F(Shell, EachReceivingButtonReachesItsEntryPointInTheReceivingLibrary) {
  ASSERT_TRUE(LogOnAs("staff", kPassword));
  tessaly::UtilitiesWindow* utilities = OpenUtilities();
  ASSERT_NE(utilities, nullptr);
  // What each entry point shows: its dialog's title, or the box it asks first.
  struct Case {
    int tab;
    const char* button;
    const char* title;
    const char* box;
  } cases[] = {
      {tessaly::kTabOrders, "cmdReceiveProbes", "Probe Shipment Receiving", nullptr},
      {tessaly::kTabOrders, "cmdPlateShipments", "Plate Shipment Receiving", nullptr},
      {tessaly::kTabOrders, "cmdShippingLabels", "Print Shipment Barcodes", nullptr},
      {tessaly::kTabOrders, "cmdLocation", "Inventory Managment", nullptr},
      {tessaly::kTabOrders, "cmdShipPlateQuality", nullptr,
       "You are about to manually load Quality Values for Inventory Plates. Are you sure?"},
      {tessaly::kTabOrders, "cmdOrderHybridizations", "Hybridization Ordering", "Unable to create Job Ticket object."},
      {tessaly::kTabOrders, "cmdRedoOrder", "Hybridization Order Entry", "Unable to create Job Ticket object."},
      {tessaly::kTabOrders, "cmdEditOrder", "Edit Order", nullptr},
      {tessaly::kTabOrders, "cmdManualOrder", "Manual Hybridization Order", "Unable to create Job Ticket object."},
      {tessaly::kTabOrders, "cmdQCHybOrder", "QC Hybridization Order", "Unable to create Job Ticket object."},
      {tessaly::kTabOrders, "cmdCompressPlateSet", "Compress 96 Well Plate Set", nullptr},
      {tessaly::kTabLaboratory, "CmdHybOrder", "Manual Hybridization Order", "Unable to create Job Ticket object."},
      {tessaly::kTabLaboratory, "cmdEditHybOrder", "Edit Order", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, c.tab));
    QApplication::processEvents();
    BoxScript boxes;
    std::string title;
    if (c.title)
      panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
        title = d.Title();
        EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
      });
    // For "cmdShipPlateQuality" No declines the manual load, so the click ends there. The job
    // ticket message does not stop its entry point: the dialog still follows it.
    if (c.box) boxes.Expect(c.box, platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button(c.button)));
    if (c.title) {
      // rfind(c.title, 0) can match at position 0 only, so this tests for a prefix and lets a
      // longer title pass.
      EXPECT_EQ(title.rfind(c.title, 0), 0u) << title;  // some add the customer
    }
  }
  // The plate set form opens as the main window's child.
  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tessaly::kTabOrders));
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button("cmdPlateSetPr")));
  // This form is not modal, so the click returns and the form is looked for in its dialog slot
  // instead of by a modal handler.
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) != nullptr; }));
  hostrel::KillOpenDlgs();
  // Waits until the slot is empty again, so that no library dialog is left open when the test
  // ends.
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; }));
}
