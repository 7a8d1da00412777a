// The Databases tab: the revoked-access box, a user without a current
// database switched to the first, notes saved when their box loses the
// focus, the switch asking only while library dialogs are open, and deleting
// another, the current (with a dialog open) and the last database; the
// details follow the row the user moves to with the mouse or the keys, and
// Edit acts on that row.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>

#include "AdminFixture.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Registry.h"
#include "platform/ui/DialogTemplate.h"
#include "testing/LedgerinWindowsUi.h"
#include "testing/TestingUi.h"

namespace admintest {
namespace {

const platform::ui::DialogTemplate kSlidesTemplate{
    "Slides", 0, 0, {{1001, platform::ui::ControlKind::Label, "Slide Barcode:"}}};

// A library dialog hosted and registered as the libraries do it; it gives
// its frame and slot back when asked to close.
class SlideDialog : public hostrel::CBaseDlg {
 public:
  SlideDialog() : CBaseDlg(kSlidesTemplate) {
    OnMessage(platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
      long frame = frame_;
      hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SlidesSlot, "");
      hostrel::DestroyMDIFrame(frame);
      return 0;
    });
  }
  bool Open() {
    QWidget* frameWindow = nullptr;
    frame_ = hostrel::NewMDIFrame(&frameWindow, 0);
    if (frame_ <= 0 || !Create(frameWindow)) return false;
    hostrel::SetMDIChild(frame_, this);
    hostrel::RegisterDlg(hostrel::SlidesSlot, this, frameWindow);
    hostrel::SetDialogSize(this, frameWindow);
    return true;
  }

 private:
  long frame_ = 0;
};

std::string SwitchQuestion(const std::string& name) {
  return "All open windows will be closed if you switch to this database.\r\nYou will have the opportunity to save "
         "changes if any have been made.\r\n\r\nDo you wish to set the current database to " +
         name + "?";
}

class Databases : public AdminTest {
 protected:
  static GridControl& Grid() { return Control<GridControl>("sgrdDPDatabases"); }
  static std::string Box(const char* name) { return tessaly::TextOf(Control(name)); }
  static bool ApplyEnabled() { return Control("btnDBApply").isEnabledTo(Control("btnDBApply").parentWidget()); }
  static long DefaultOf(const std::string& login) {
    return std::stol("0" +
                     Sql("SELECT coalesce(DatabaseID, 0) FROM KIVConfig.tblPeople WHERE LoginName = '" + login + "'"));
  }
  static void OpenLibraryDialog() {
    auto* slides = new SlideDialog;
    ASSERT_TRUE(slides->Open());
    ASSERT_EQ(GetOpenDlgCount(), 1);
  }
  // A database whose drop script the layer can run.
  static long DroppableDatabase(const std::string& name) {
    const long id = AddDatabase(name);
    const std::filesystem::path build = platform::TempDirectory() / "admin-data" / name / "Build";
    std::filesystem::create_directories(build);
    std::ofstream(build / (name + "_drop.sql")) << "SELECT 1\ngo\n";
    return id;
  }
};

}  // namespace

TEST_F(Databases, RevokedAccessIsReportedAndAUserWithoutDatabaseGetsTheFirst) {
  const long company = AddCompany("Db Co");
  const long ivy = AddUser("ivy", company, {"Cust01", "Cust02"}, "Cust01");
  LogOn("ivy");
  ASSERT_EQ(tessaly::GetDatabaseName(), "Cust01");
  Sql("DELETE FROM KIVConfig.tblPrivileges WHERE UserID = " + std::to_string(ivy) +
      " AND ObjectID = " + std::to_string(objects_["Cust01"]));
  {
    BoxScript boxes;
    boxes.Expect(
        "Your access to the current database has been revoked by the administrator.  Please select another "
        "database.");
    Utilities(tessaly::kTabDatabases);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Database Privilege Warning");
  }
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
  EXPECT_EQ(Column(Grid(), "Name"), (std::vector<std::string>{"Cust02"}));
  // Without the privilege the tab lists and switches but creates nothing.
  EXPECT_FALSE(Control("cmdDPNew").isEnabledTo(Control("cmdDPNew").parentWidget()));

  AddUser("jay", company, {"Cust03", "Cust02"});
  LogOn("jay");
  ASSERT_EQ(tessaly::GetDatabaseNID(), 0);
  Utilities(tessaly::kTabDatabases);
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust02");
  EXPECT_EQ(DefaultOf("jay"), objects_["Cust02"]);
  EXPECT_EQ(Box("txtDPName"), "Cust02");
  EXPECT_EQ(tessaly::GetMainWindow()->StatusPanelText(5), "Cust02");
}

TEST_F(Databases, NotesSaveOnFocusLossAndTheSwitchAsksOnlyWithDialogsOpen) {
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabDatabases);
  ASSERT_EQ(tessaly::GetDatabaseName(), "Cust01");
  EXPECT_EQ(Selected(Grid(), "Name"), "Cust01");
  EXPECT_FALSE(ApplyEnabled());

  // Notes of a database that is not the current one.
  Pick(Grid(), "Name", "Cust03");
  EXPECT_EQ(Box("txtDPName"), "Cust03");
  EXPECT_TRUE(ApplyEnabled());
  // Typed into the notes, saved when the user clicks on into the name box.
  ASSERT_TRUE(arrabel::testing::TypeOver(Control<QPlainTextEdit>("txtDPNotes"), "  Lot's of data; see 'run 4'  "));
  ASSERT_TRUE(arrabel::testing::ClickInto(Control("txtDPName")));
  EXPECT_EQ(Sql("SELECT Notes FROM KIVConfig.tblObjects WHERE NumericID = " + std::to_string(objects_["Cust03"])),
            "Lot's of data; see 'run 4'");
  EXPECT_FALSE(ApplyEnabled());
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
  SaveScreenshot(w, "admin_databases_tab");

  // No library dialog open: Apply switches without asking.
  Pick(Grid(), "Name", "Cust02");
  EXPECT_TRUE(ApplyEnabled());
  {
    BoxScript none;
    Click(&w, "btnDBApply");
    EXPECT_TRUE(none.Shown().empty());
  }
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust02");
  EXPECT_EQ(w.txtDatabase->text().toStdString(), "Cust02");
  EXPECT_EQ(DefaultOf("admin"), objects_["Cust02"]);
  EXPECT_FALSE(ApplyEnabled());

  // With one open it asks; No keeps everything, and leaving the tab with
  // the switch pending asks again.
  OpenLibraryDialog();
  Pick(Grid(), "Name", "Cust01");
  {
    BoxScript boxes;
    boxes.Expect(SwitchQuestion("Cust01"), platform::IDNO);
    Click(&w, "btnDBApply");
  }
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust02");
  EXPECT_EQ(GetOpenDlgCount(), 1);
  {
    BoxScript boxes;
    boxes.Expect(SwitchQuestion("Cust01"), platform::IDYES);
    arrabel::testing::ClickTab(*w.ssUtilities, tessaly::kTabUsers);
  }
  EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }));
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
  EXPECT_EQ(DefaultOf("admin"), objects_["Cust01"]);
  EXPECT_EQ(w.ssUtilities->currentIndex(), tessaly::kTabUsers);
}

// A database row clicked on the tab and left with Close is switched to, as
// Apply would; with a library dialog open Close asks first, and No keeps the
// database as it was.
TEST_F(Databases, CloseAppliesThePickedDatabase) {
  LogOn("admin");
  ASSERT_EQ(tessaly::GetDatabaseName(), "Cust01");
  struct Case {
    const char* what;
    bool dialogOpen;
    int answer;
    const char* picked;
    const char* after;
  };
  const Case cases[] = {
      {"no dialog open", false, 0, "Cust02", "Cust02"},
      {"a dialog open, No", true, platform::IDNO, "Cust03", "Cust02"},
      {"a dialog open, Yes", true, platform::IDYES, "Cust03", "Cust03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabDatabases);
    if (c.dialogOpen) OpenLibraryDialog();
    const std::vector<std::string> names = Column(Grid(), "Name");
    const auto row = std::find(names.begin(), names.end(), c.picked);
    ASSERT_NE(row, names.end());
    ASSERT_TRUE(arrabel::testing::ClickCell(Grid(), static_cast<int>(row - names.begin()), 1));
    EXPECT_TRUE(ApplyEnabled());
    {
      BoxScript boxes;
      if (c.dialogOpen) boxes.Expect(SwitchQuestion(c.picked), c.answer);
      EXPECT_TRUE(arrabel::testing::ClickOn(*w.cmdClose));
      EXPECT_EQ(boxes.Shown().size(), c.dialogOpen ? 1u : 0u);
    }
    EXPECT_EQ(tessaly::GetUtilitiesWindow(), nullptr);
    EXPECT_EQ(tessaly::GetDatabaseName(), c.after);
    EXPECT_EQ(DefaultOf("admin"), objects_[c.after]);
    if (c.dialogOpen && c.answer == platform::IDNO) {
      EXPECT_EQ(GetOpenDlgCount(), 1);
      KillOpenDialogs();
    }
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }));
  }
}

// A click on a row, the arrow keys and a click again: each time the details,
// the highlighted row and Apply are those of the row moved to, and Edit
// edits the row the details show.
TEST_F(Databases, TheDetailsFollowTheRowClickedOrReachedByKeysAndEditActsOnIt) {
  AddUser("lee", 1, {"Cust01", "Cust02", "Cust03", "Create Database"}, "Cust01");
  LogOn("lee");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabDatabases);
  ASSERT_EQ(tessaly::GetDatabaseName(), "Cust01");
  ASSERT_EQ(Column(Grid(), "Name"), (std::vector<std::string>{"Cust01", "Cust02", "Cust03"}));
  QTableView* table = Grid().Table();
  ASSERT_TRUE(table->isVisible());
  auto click = [&](int row) {
    ASSERT_TRUE(arrabel::testing::ClickCell(Grid(), row, 1)) << row;
    QApplication::processEvents();
  };
  const struct {
    const char* what;
    std::function<void()> act;
    const char* shown;
    bool apply;
  } steps[] = {
      {"click on Cust03", [&] { click(2); }, "Cust03", true},
      {"key Up", [&] { arrabel::testing::PressKey(*table, Qt::Key_Up); }, "Cust02", true},
      {"key Up again", [&] { arrabel::testing::PressKey(*table, Qt::Key_Up); }, "Cust01", false},
      {"key Down", [&] { arrabel::testing::PressKey(*table, Qt::Key_Down); }, "Cust02", true},
      {"click on Cust01", [&] { click(0); }, "Cust01", false},
      {"click on Cust03 again", [&] { click(2); }, "Cust03", true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Box("txtDPName"), step.shown);
    EXPECT_EQ(Box("txtDefaultDatabaseName"), step.shown);
    EXPECT_EQ(Box("txtDPBrontelID"), std::string(step.shown).substr(4));
    EXPECT_EQ(Selected(Grid(), "Name"), step.shown);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(ApplyEnabled(), step.apply);
  }

  // The program's own Edit Customer Database window, cancelled by a click.
  std::vector<std::string> edited;
  arrabel::testing::LedgerinWindows windows;
  panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
    edited.push_back(d.Title() + ": " + d.ItemText(1000));
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(Control<QPushButton>("cmdDPEdit")));
  QApplication::processEvents();
  EXPECT_EQ(edited, (std::vector<std::string>{"Edit Customer Database: Cust03"}));
  // Edit makes the edited database the current one.
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust03");
  EXPECT_EQ(w.txtDatabase->text().toStdString(), "Cust03");
  EXPECT_EQ(Box("txtDPName"), "Cust03");
}

TEST_F(Databases, DeletingAnotherTheCurrentAndTheLastDatabase) {
  ledgerin::SetServerAdministrator(arrabel::testing::TheServer().adminUser, "");
  // Each delete is confirmed in the program's own Delete Customer Database
  // window: the administrator's login typed in, then OK clicked.
  arrabel::testing::LedgerinWindows windows;
  std::vector<std::string> confirmed;
  auto confirmNext = [&confirmed] {
    panelry_test::OnNextModal([&confirmed](platform::ui::Dialog& d) {
      confirmed.push_back(d.Title() + ": " + d.ItemText(1000));
      arrabel::testing::ClearByKeys(d, 1025);
      arrabel::testing::TypeInto(d, 1025, arrabel::testing::TheServer().adminUser);
      arrabel::testing::ClickOn(d, platform::IDOK);
    });
  };
  const long delA = DroppableDatabase("DelA"), delB = DroppableDatabase("DelB"), delC = DroppableDatabase("DelC");
  AddUser("kay", 1, {"DelA", "DelB", "DelC", "Create Database"}, "DelB");
  LogOn("kay");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabDatabases);
  auto gone = [](long id) {
    return Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE NumericID = " + std::to_string(id)) == "0";
  };

  // Another database: the first remaining one becomes the default and the
  // current one all the same.
  Pick(Grid(), "Name", "DelC");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete DelC?", platform::IDYES);
    confirmNext();
    Click(&w, "cmdDPDelete");
  }
  EXPECT_TRUE(gone(delC));
  EXPECT_EQ(tessaly::GetDatabaseName(), "DelA");
  EXPECT_EQ(w.txtDatabase->text().toStdString(), "DelA");
  EXPECT_EQ(DefaultOf("kay"), delA);
  EXPECT_EQ(Selected(Grid(), "Name"), "DelA");
  EXPECT_EQ(Column(Grid(), "Name"), (std::vector<std::string>{"DelA", "DelB"}));

  // The current one with a library dialog open: asked first, the dialog is
  // closed, and the first remaining database becomes current.
  OpenLibraryDialog();
  Pick(Grid(), "Name", "DelA");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete DelA?", platform::IDYES)
        .Expect(SwitchQuestion("DelB"), platform::IDYES);
    confirmNext();
    Click(&w, "cmdDPDelete");
  }
  EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }));
  EXPECT_TRUE(gone(delA));
  EXPECT_EQ(tessaly::GetDatabaseName(), "DelB");
  EXPECT_EQ(w.txtDatabase->text().toStdString(), "DelB");
  EXPECT_EQ(DefaultOf("kay"), delB);

  // The last one: no current database is left.
  Pick(Grid(), "Name", "DelB");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete DelB?", platform::IDYES);
    confirmNext();
    Click(&w, "cmdDPDelete");
  }
  EXPECT_TRUE(gone(delB));
  EXPECT_TRUE(tessaly::IsGridEmpty(Grid()));
  EXPECT_EQ(tessaly::GetDatabaseNID(), 0);
  EXPECT_EQ(w.txtDatabase->text().toStdString(), "");
  EXPECT_EQ(tessaly::GetMainWindow()->StatusPanelText(5), "");
  EXPECT_EQ(confirmed, (std::vector<std::string>{"Delete Customer Database: DelC", "Delete Customer Database: DelA",
                                                 "Delete Customer Database: DelB"}));
}

// New cancelled shows nothing and changes nothing, as does a creation the
// layer refuses with its own box; a drop that did not happen says so with
// the database's id.
TEST_F(Databases, NewCancelledOrFailedAndADropThatDidNotHappen) {
  ledgerin::SetServerAdministrator(arrabel::testing::TheServer().adminUser, "");
  const long kept = DroppableDatabase("KeptDb");
  AddUser("lee_db", 1, {"Cust01", "KeptDb", "Create Database"}, "Cust01");
  LogOn("lee_db");
  Utilities(tessaly::kTabDatabases);
  const std::vector<std::string> listed = Column(Grid(), "Name");
  const std::string objects = Sql("SELECT count(*) FROM KIVConfig.tblObjects");
  ASSERT_TRUE(Control("cmdDPNew").isEnabled());

  // The program's own customer-database windows.
  arrabel::testing::LedgerinWindows windows;
  using arrabel::testing::AnswerCustomerWindow;
  auto click = [](const char* button) { return [button] { arrabel::testing::ClickOn(Control(button)); }; };

  // Cancel: no box, nothing changed.
  {
    BoxScript boxes;
    const auto seen = AnswerCustomerWindow(click("cmdDPNew"), {{}, platform::IDCANCEL});
    EXPECT_EQ(seen.title, "Create Customer Database");
    EXPECT_EQ(boxes.Shown().size(), 0u);
  }
  EXPECT_EQ(Column(Grid(), "Name"), listed);
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects"), objects);

  // An administrator login the server does not know: the window says so
  // and stays open with what was typed; cancelled, the tab adds nothing.
  {
    BoxScript boxes;
    boxes.Expect("Unable to connect to database using Security Information provided.");
    const auto seen = AnswerCustomerWindow(
        click("cmdDPNew"), {{{1000, "NeverMade"}, {1003, "n7"}, {1001, "8"}, {1002, "2"}, {1025, "nosuchadmin"}}});
    EXPECT_TRUE(seen.refused);
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  EXPECT_EQ(Column(Grid(), "Name"), listed);
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE ObjectName = 'NeverMade'"), "0");

  // The drop's window cancelled: the database stays and the box says why.
  ClickRow(Grid(), "Name", "KeptDb");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete KeptDb?", platform::IDYES);
    boxes.Expect("Error deleting database: Unable to delete customer database (NID = " + std::to_string(kept) +
                 ").\rPlease verify that the administrator userid and password were correct.");
    const auto seen = AnswerCustomerWindow(click("cmdDPDelete"), {{}, platform::IDCANCEL});
    EXPECT_EQ(seen.title + ": " + seen.name, "Delete Customer Database: KeptDb");
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE NumericID = " + std::to_string(kept)), "1");
  EXPECT_EQ(Column(Grid(), "Name"), listed);

  // The selected row clicked away with Ctrl held: Delete asks for a row.
  ClickRow(Grid(), "Name", Selected(Grid(), "Name"), Qt::ControlModifier);
  ASSERT_EQ(Selected(Grid(), "Name"), "<none>");
  {
    BoxScript boxes;
    boxes.Expect("Please select a database to delete by clicking in the database list.");
    arrabel::testing::ClickOn(Control("cmdDPDelete"));
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  EXPECT_EQ(Column(Grid(), "Name"), listed);
}

// A database that cannot be registered is not made, and the tab says so; a
// database created through New is listed, picked, and becomes the user's
// default and the current database; deleted again through the tab.
TEST_F(Databases, NewListsAndSwitchesToTheCreatedDatabase) {
  const std::string server = ledgerin::ServerLocation();
  const std::filesystem::path share = platform::TempDirectory() / "admin-share";
  std::filesystem::create_directories(share);
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetStringValue(key, (server + "\\Arrabel").c_str(), share.string());
  platform::RegCloseKey(key);
  ledgerin::SetServerAdministrator(arrabel::testing::TheServer().adminUser, "");
  AddUser("mia_db", 1, {"Cust01", "Cust02", "Create Database"}, "Cust01");
  LogOn("mia_db");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabDatabases);
  // The program's own window, which shows the server and its data folder
  // and takes the new database's name, identifier and sizes.
  arrabel::testing::LedgerinWindows windows;
  std::string name = "Cust00Refused";
  auto create = [&] {
    const auto seen = arrabel::testing::AnswerCustomerWindow([] { arrabel::testing::ClickOn(Control("cmdDPNew")); },
                                                             {{{1000, name}, {1003, "n6"}, {1001, "8"}, {1002, "2"}}});
    EXPECT_EQ(seen.title, "Create Customer Database");
    EXPECT_EQ(seen.serverLocation, server);
    EXPECT_EQ(seen.dataPath, share.string());
    EXPECT_EQ(seen.adminUser, arrabel::testing::TheServer().adminUser);
    EXPECT_FALSE(seen.refused);
  };
  // Built, but its registration refused: no database, and the tab says so.
  const std::vector<std::string> listed = Column(Grid(), "Name");
  Sql("CREATE FUNCTION KIVConfig.refuse_object() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.ObjectName = 'Cust00Refused' THEN RAISE EXCEPTION 'object refused'; END IF; RETURN NEW; END$$;"
      "CREATE TRIGGER refuse_object BEFORE INSERT ON KIVConfig.tblObjects "
      "FOR EACH ROW EXECUTE FUNCTION KIVConfig.refuse_object()");
  {
    BoxScript boxes;
    // The layer's own diagnostics of the refused row, then the tab's.
    boxes.Expect("object refused");
    boxes.Expect(
        "Database creation was not successful.\rPlease verify that the administrator userid and password "
        "were correct.");
    create();
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown().back().text,
              "Database creation was not successful.\rPlease verify that the administrator userid and password were "
              "correct.");
  }
  Sql("DROP TRIGGER refuse_object ON KIVConfig.tblObjects; DROP FUNCTION KIVConfig.refuse_object()");
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'cust00refused'"), "0");
  EXPECT_FALSE(std::filesystem::exists(share / "Data" / "Cust00Refused"));
  EXPECT_EQ(Column(Grid(), "Name"), listed);
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");

  name = "Cust00New";
  {
    BoxScript boxes;
    create();
    EXPECT_EQ(boxes.Shown().size(), 0u);
  }
  const long made = std::stol("0" + Sql("SELECT NumericID FROM KIVConfig.tblObjects WHERE ObjectName = 'Cust00New'"));
  ASSERT_GT(made, 0);
  EXPECT_EQ(Column(Grid(), "Name"), (std::vector<std::string>{"Cust00New", "Cust01", "Cust02"}));
  EXPECT_EQ(Selected(Grid(), "Name"), "Cust00New");
  EXPECT_EQ(Box("txtDPName"), "Cust00New");
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust00New");
  EXPECT_EQ(w.txtDatabase->text().toStdString(), "Cust00New");
  EXPECT_EQ(DefaultOf("mia_db"), made);

  // Gone again through the tab: the first remaining database is current.
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete Cust00New?", platform::IDYES);
    const auto seen = arrabel::testing::AnswerCustomerWindow([] { arrabel::testing::ClickOn(Control("cmdDPDelete")); },
                                                             {{{1025, arrabel::testing::TheServer().adminUser}}});
    EXPECT_EQ(seen.title + ": " + seen.name, "Delete Customer Database: Cust00New");
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE NumericID = " + std::to_string(made)), "0");
  EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
}

}  // namespace admintest
