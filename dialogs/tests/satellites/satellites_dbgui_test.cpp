// The satellite customers dialogs over the database, with a recording
// "Brontel.UserManager.1" and with the receiving library's stand-in.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <map>

#include "common/Ledgerin.h"
#include "dialogs/panelry/satellites/Satellites.h"
#include "dialogs/tests/support/HostWindows.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace au = platform::automation;
namespace t = arrabel::testing;
namespace fs = std::filesystem;
using panelry::CManageSatellitesDlg;

// A user record: puts and saves are logged; a save fails for a record
// whose name is failName.
class RecordingUser : public au::Object<au::IDispatch> {
 public:
  // Shared by all records, because the manager hands out a new one on each call and the tests have
  // no hold on them. SetUp clears it between tests.
  static inline std::vector<std::string> log;
  static inline std::string failName;
  // The texts put so far, by dispatch id. In the logs the tests expect, 1 is the customer, 2 the
  // satellite's number, 3 its name and 4 its reference id.
  std::map<au::DISPID, std::string> values;
  // Names are not resolved, so this object can only be driven by fixed dispatch ids.
  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    // A put is logged as id and text, such as "3=North".
    if (flags == au::DISPATCH_PROPERTYPUT) {
      values[id] = args.at(0).ToString();
      log.push_back(std::to_string(id) + "=" + values[id]);
      return au::S_OK;
    }
    // Whatever is not a property put counts as a save.
    log.push_back("save");
    // A failed save is told by a result of 0 while the call itself still returns S_OK. With
    // failName empty, a record that was given no name also reports 0, since values[3] is then an
    // empty text.
    if (result) *result = au::Variant(std::int32_t{values[3] == failName ? 0 : 1});
    return au::S_OK;
  }
};

// Answers each call with a fresh record and writes nothing to the database. Rows that appear in
// tblSatellite under this manager therefore come from the dialog's side.
class RecordingUserManager : public au::Object<au::IDispatch> {
 public:
  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t, std::vector<au::Variant>& args, au::Variant* result) override {
    // Id 14 asks for a new record and other ids are logged as a fetch, followed by the arguments:
    // "get 05 1" is satellite 1 of customer 05.
    std::string line = id == 14 ? "new" : "get";
    for (const au::Variant& a : args) line += " " + a.ToString();
    RecordingUser::log.push_back(line);
    // Even a fetched record starts blank, so the log shows exactly what the dialog puts into it.
    au::ComPtr<au::IDispatch> user = au::MakeObject<RecordingUser>();
    if (result) *result = au::Variant(user);
    return au::S_OK;
  }
};

constexpr au::CLSID kUsersClass = au::MakeGuid("{6B2F0C41-93D7-4E15-8A2C-7D40E1F3B912}");

// The cell's editor, opened by a double click on the cell; null when the
// cell cannot be typed in.
QLineEdit* OpenCell(QTreeWidget* grid, int row, int column) {
  EXPECT_TRUE(t::DoubleClickRow(*grid, row, column));
  // Qt makes a cell's editor a child of the view's viewport; without one the search gives null.
  return grid->viewport()->findChild<QLineEdit*>();
}

// Types a cell's text and leaves the cell with Enter.
void TypeCell(QTreeWidget* grid, int row, int column, const std::string& text) {
  QLineEdit* editor = OpenCell(grid, row, column);
  // An ASSERT leaves only this helper and not the test that called it, so the test goes on with
  // the failure recorded.
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(t::TypeOver(*editor, text));
  ASSERT_TRUE(t::PressKey(*editor, Qt::Key_Return, "\r"));
  // The view commits the editor's text on its next round of events.
  QApplication::processEvents();
  // The closed editor is deleted by a deferred event, which processEvents may leave pending.
  // Without this line the next OpenCell could find the old editor.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the output of psql as text, columns parted by | and rows by line breaks, without the
// trailing breaks so that it compares directly. A failing statement is reported with its output.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::Psql(sql, &out), 0) << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The suite registers the recording manager and grants the right to write once; each test then
// starts with no satellites for customer 05, no data folder and an empty log. Tests drive the
// dialog through Run and afterwards compare the database, the folders and the log.
class Satellites : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The factory and the class entries below must carry the same class id, or the name would not
    // lead to the recording manager.
    au::RegisterClassObject(kUsersClass, au::FactoryOf<RecordingUserManager>());
    au::ClassEntries e;
    e.clsid = kUsersClass;
    e.description = e.progId = "Brontel.UserManager.1";
    e.versionIndependentProgId = "";
    e.curVer = false;
    // The running test program is entered as the server. Its path is read through /proc, which
    // ties this to Linux.
    e.inprocServer = fs::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
    // User 7 is granted object 7631, "Write Access". User 8 gets no such row here, which the
    // read-only test relies on. Conflicts are ignored because the rows may already be there from
    // another suite.
    Query(
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7631, 'Write Access', 3) "
        "ON CONFLICT DO NOTHING;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7631) ON CONFLICT DO NOTHING");
  }
  void SetUp() override {
    Query("DELETE FROM kivproduction.tblSatellite WHERE CustomerID = '05'");
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(t::Dsn(), 0, 0), 1);
    data_ = platform::TempDirectory() / "cust05";
    // Folders left by an earlier test would spoil the checks on which folders exist after a
    // rename.
    fs::remove_all(data_);
    // The last argument is the user, here 7, who may write.
    ASSERT_EQ(host_.Configure("Cust01", "05", data_.c_str(), t::Dsn(), 7), 1);
    ledgerin::ConfigureLedgerin("Cust01", "05", data_.string(), nullptr);
    // The log and failName are static and would otherwise carry over from the test before.
    RecordingUser::log.clear();
    RecordingUser::failName.clear();
  }
  // Runs the dialog; act drives it, then Close is pressed, its "Save
  // changes?" answered No.
  void Run(const std::function<void(CManageSatellitesDlg&)>& act) {
    // Each Run builds a new dialog, so a second Run in a test sees what was stored and not what
    // the first one held in memory.
    CManageSatellitesDlg dlg;
    panelry_test::RunModal(dlg, [&](platform::ui::Dialog&) {
      act(dlg);
      // The act may have closed the dialog itself; then there is nothing left to press.
      if (!dlg.isVisible()) return;
      t::BoxScript boxes;
      // The question is only expected with changes pending. Answering No lets a test leave refused
      // edits behind without saving them.
      if (dlg.Modified()) boxes.Expect("Save changes?", platform::IDNO);
      // If the button cannot be clicked the dialog is ended directly, since otherwise the modal
      // loop would not return.
      if (!t::ClickOn(dlg, platform::IDCANCEL)) dlg.EndDialog(platform::IDCANCEL);
    });
  }
  // Adds a satellite to the dialog's list only; it is stored when Apply is pressed. The handler is
  // armed before the click, because the click does not return until the inner dialog has closed.
  // For the same reason the captured references stay valid.
  static void AddNew(CManageSatellitesDlg& dlg, const std::string& name, const std::string& reference) {
    panelry_test::OnNextModal(
        [&](platform::ui::Dialog& d) {
          EXPECT_TRUE(t::TypeInto(d, panelry::IDC_SATELLITE_NAME, name));
          EXPECT_TRUE(t::TypeInto(d, panelry::IDC_SATELLITE_REFERENCE, reference));
          EXPECT_TRUE(t::ClickOn(d, platform::IDOK));
        },
        &dlg);
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_NEW));
  }
  panelry_test::HostWindows host_;
  fs::path data_;
};

// Numbers are given per customer. The first satellite gets 1; with 1 and 7 present the next is 8,
// so gaps are not filled, and number 40 of customer 06 does not count.
TEST_F(Satellites, NewOnesAreNumberedFromOneThenAfterTheHighest) {
  Run([](CManageSatellitesDlg& dlg) {
    // SetUp removed the data folder, so this one has been made anew by the time the dialog is up.
    EXPECT_TRUE(fs::is_directory(platform::TempDirectory() / "cust05" / "Satellite"));
    AddNew(dlg, "North", "AB-1");
    EXPECT_TRUE(dlg.Modified());
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    // A successful save leaves nothing pending, which disables Apply.
    EXPECT_FALSE(dlg.IsItemEnabled(panelry::IDC_SATELLITE_APPLY));
  });
  EXPECT_EQ(Query("SELECT SatelliteID, SatelliteName, ReferenceID, Internet, Suspend FROM kivproduction.tblSatellite "
                  "WHERE CustomerID = '05'"),
            "1|North|AB-1|0|0");
  Query(
      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName) VALUES ('05', 7, 'West'),"
      " ('06', 40, 'Elsewhere')");
  Run([](CManageSatellitesDlg& dlg) {
    // North and West; the satellite of customer 06 is not listed.
    ASSERT_EQ(dlg.Rows().size(), 2u);
    AddNew(dlg, "South", "AB-2");
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    t::SaveScreenshot(dlg, "panelry_kivstore_satellites");
  });
  EXPECT_EQ(Query("SELECT SatelliteID FROM kivproduction.tblSatellite WHERE SatelliteName = 'South'"), "8");
  // Covers both runs. The number is put last, after name and reference id, and North is not sent
  // again in the second run because it did not change.
  const std::vector<std::string> expected = {"new", "1=05", "3=North", "4=AB-1", "2=1", "save",
                                             "new", "1=05", "3=South", "4=AB-2", "2=8", "save"};
  EXPECT_EQ(RecordingUser::log, expected);
}

TEST_F(Satellites, NewSatelliteChecks) {
  // The form is two parts of letters, digits or underscores joined by a single dash. The bad ones
  // have no dash, an empty part on one side, or two dashes.
  for (const char* ok : {"AB-12", "x_1-Y"}) EXPECT_TRUE(panelry::IsReferenceIdForm(ok)) << ok;
  for (const char* bad : {"AB12", "-AB", "AB-", "A-B-C"}) EXPECT_FALSE(panelry::IsReferenceIdForm(bad)) << bad;
  Query(
      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, ReferenceID) VALUES "
      "('05', 1, 'North', 'AB-1')");
  // Each case breaks one rule and keeps the fields checked before it valid, so one box is
  // expected. "NORTH" and "ab-1" clash with the stored North and AB-1, so both comparisons ignore
  // case.
  const struct {
    const char* name;
    const char* reference;
    const char* box;
  } cases[] = {
      {"", "AB-2", "Name was not specified."},
      {"no way", "AB-2", "Only letters, numbers, underscores and dashes allowed."},
      {"NORTH", "AB-2", "A Satellite with the same name already exists."},
      {"East", "", "Reference ID was not specified."},
      {"East", "AB2", "Incorrect Reference ID."},
      {"East", "ab-1", "A Satellite with the same Reference ID already exists"},
  };
  Run([&](CManageSatellitesDlg& dlg) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.box);
      t::BoxScript boxes;
      boxes.Expect(c.box);
      panelry_test::OnNextModal(
          [&](platform::ui::Dialog& d) {
            EXPECT_TRUE(t::TypeInto(d, panelry::IDC_SATELLITE_NAME, c.name));
            EXPECT_TRUE(t::TypeInto(d, panelry::IDC_SATELLITE_REFERENCE, c.reference));
            EXPECT_TRUE(t::ClickOn(d, platform::IDOK));
            // A refusal keeps the dialog open for correction. It must then be cancelled here, or
            // the click on New below would not return.
            EXPECT_TRUE(d.isVisible());
            if (!t::ClickOn(d, platform::IDCANCEL)) d.reject();
          },
          &dlg);
      ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_NEW));
    }
    // Only the stored North is left; no refused entry slipped into the list.
    EXPECT_EQ(dlg.Rows().size(), 1u);
  });
}

TEST_F(Satellites, RenamesMoveTheFolderAndCaseDuplicatesAreRefused) {
  Query(
      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, ReferenceID) VALUES "
      "('05', 1, 'North', 'AB-1'), ('05', 2, 'South', 'AB-2')");
  // Only North gets a folder. South changes just its reference id, and the check at the end shows
  // that this does not create one.
  fs::create_directories(data_ / "Satellite" / "North");
  Run([](CManageSatellitesDlg& dlg) {
    ASSERT_EQ(dlg.Rows().size(), 2u);
    ASSERT_TRUE(t::ClickRow(*dlg.Grid(), 0));  // North, by name
    {
      // The inner block ends this script before the valid edits that follow, where no box is
      // expected.
      t::BoxScript boxes;
      boxes.Expect("Only letters, numbers, underscores and dashes allowed.");
      ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_NAME, "Nor th"));
      // The refused text is not kept: the field shows the old name again.
      EXPECT_EQ(dlg.ItemText(panelry::IDC_SATELLITE_NAME), "North");
    }
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_NAME, "Norte"));
    // Moving to the other row leaves the edited one, whose new name must pass the checks and stay
    // pending until Apply.
    ASSERT_TRUE(t::ClickRow(*dlg.Grid(), 1));
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_REFERENCE, "AB-3"));
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    EXPECT_FALSE(dlg.Modified());
    // Unchanged rows are left alone; a name equal to another but for case is refused.
    ASSERT_TRUE(t::ClickRow(*dlg.Grid(), 1));
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_NAME, "NORTE"));
    t::BoxScript boxes;
    boxes.Expect("Cannot have duplicate satellite names");
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    // The refused name stays pending, so Run has to answer "Save changes?" when it closes the
    // dialog.
    EXPECT_TRUE(dlg.Modified());
  });
  EXPECT_TRUE(fs::is_directory(data_ / "Satellite" / "Norte"));
  EXPECT_FALSE(fs::exists(data_ / "Satellite" / "North"));
  EXPECT_FALSE(fs::exists(data_ / "Satellite" / "South"));
  EXPECT_EQ(Query("SELECT SatelliteID, SatelliteName, ReferenceID FROM kivproduction.tblSatellite WHERE CustomerID = "
                  "'05' ORDER BY 1"),
            "1|Norte|AB-1\n2|South|AB-3");
  // Both fields are put for each changed row, even if only one was edited: South is sent with its
  // old name. The refused NORTE adds nothing to the log.
  const std::vector<std::string> expected = {"get 05 1", "4=AB-1", "3=Norte", "save",
                                             "get 05 2", "4=AB-3", "3=South", "save"};
  EXPECT_EQ(RecordingUser::log, expected);
}

// Two new satellites are applied together and the second one fails. The first must keep its number
// and must not be created again when Apply is pressed a second time.
TEST_F(Satellites, AFailedSaveKeepsWhatWasSavedAndIsNotRepeated) {
  RecordingUser::failName = "Second";
  Run([](CManageSatellitesDlg& dlg) {
    AddNew(dlg, "First", "AB-1");
    AddNew(dlg, "Second", "AB-2");
    {
      t::BoxScript boxes;
      boxes.Expect("Unable to save satellite.");
      ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    }
    // The second satellite is still waiting to be saved.
    EXPECT_TRUE(dlg.Modified());
    // The first one already has its number although Apply as a whole reported a failure.
    EXPECT_EQ(dlg.Rows()[0].id, "1");
    RecordingUser::failName.clear();
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    EXPECT_FALSE(dlg.Modified());
  });
  EXPECT_EQ(Query("SELECT SatelliteID, SatelliteName FROM kivproduction.tblSatellite WHERE CustomerID = '05' ORDER "
                  "BY 1"),
            "1|First\n2|Second");
  // First was created once and Second twice, once failing and once succeeding. A repeated save of
  // First would make it 4.
  EXPECT_EQ(std::count(RecordingUser::log.begin(), RecordingUser::log.end(), "new"), 3);
}

// Each case edits a row, leaves it in one of four ways and checks where the dialog ends up. A
// refusal must bring the user back to the row with the typed text intact; an accepted row lets the
// move go through.
TEST_F(Satellites, LeavingAnEditedRowChecksItAndARefusalKeepsIt) {
  // West has no reference id, which serves the case of a row that would fail the checks but was
  // not changed.
  Query(
      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, ReferenceID) VALUES "
      "('05', 1, 'North', 'AB-1'), ('05', 2, 'South', 'AB-2'), ('05', 3, 'West', NULL)");
  // The ways to leave a row: a click on another row, the Down key in the grid, Apply, and New.
  enum Leave { kClick, kDownKey, kApply, kNew };
  struct Edit {
    int column;  // 1 name, 2 reference id
    const char* text;
    bool inGrid;  // typed in the cell, else in the edit field
  };
  // The edits of a case are made in order. In the West case the second edit undoes the first, so
  // the row equals its stored state again.
  const struct {
    const char* box;  // null: the row is committed
    int row;
    std::vector<Edit> edits;
    Leave leave;
  } cases[] = {
      {"Only letters, numbers, underscores and dashes allowed.", 0, {{1, "No rth", true}}, kClick},
      {"Cannot have empty satellite name", 0, {{1, "", true}}, kClick},
      {"Cannot have empty reference ID", 0, {{2, "", false}}, kClick},
      {"Incorrect Reference ID.\nPlease contact Customer Service", 0, {{2, "AB1", true}}, kDownKey},
      {"Incorrect Reference ID.", 1, {{2, "A-B-2", false}}, kClick},
      {"Cannot have duplicate satellite names", 0, {{1, "SOUTH", true}}, kClick},
      {"Cannot have duplicate reference ID", 0, {{2, "ab-2", true}}, kApply},
      {"Cannot have empty satellite name", 0, {{1, "", false}}, kNew},
      {nullptr, 2, {{1, "Wes", false}, {1, "West", true}}, kClick},  // unchanged: no reference id needed
      {nullptr, 0, {{1, "Norte", true}, {2, "CD-1", false}}, kDownKey},
  };
  for (const auto& c : cases) {
    // The box text may be null, so accepted cases are named by their first edit instead.
    SCOPED_TRACE(c.box ? c.box : c.edits.front().text);
    // A new dialog per case, closed without saving, so each one starts from the same three stored
    // rows.
    Run([&](CManageSatellitesDlg& dlg) {
      QTreeWidget* grid = dlg.Grid();
      ASSERT_EQ(grid->topLevelItemCount(), 3);
      ASSERT_TRUE(t::ClickRow(*grid, c.row));
      ASSERT_EQ(dlg.CurrentRow(), c.row);
      // What each column should show, indexed by column number, with slot 0 unused. It starts from
      // the grid's texts, so a column that is not edited is expected unchanged.
      std::string typed[3] = {"", grid->topLevelItem(c.row)->text(1).toStdString(),
                              grid->topLevelItem(c.row)->text(2).toStdString()};
      for (const Edit& e : c.edits) {
        if (e.inGrid)
          TypeCell(grid, c.row, e.column, e.text);
        else
          ASSERT_TRUE(
              t::TypeOver(dlg, e.column == 1 ? panelry::IDC_SATELLITE_NAME : panelry::IDC_SATELLITE_REFERENCE, e.text));
        typed[e.column] = e.text;
      }
      // The edit field and the grid must agree wherever the typing was done.
      EXPECT_EQ(dlg.ItemText(panelry::IDC_SATELLITE_NAME), typed[1]);
      EXPECT_EQ(grid->topLevelItem(c.row)->text(2).toStdString(), typed[2]);
      // The row to move to: the next one, or row 0 from the last. For the Down key, used from row
      // 0, this is also the row the key leads to.
      const int other = c.row == 2 ? 0 : c.row + 1;
      // Armed after the typing, because the box is expected on leaving the row.
      t::BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      bool opened = false;
      switch (c.leave) {
        case kClick:
          ASSERT_TRUE(t::ClickRow(*grid, other));
          break;
        case kDownKey:
          // From the edit field the user first clicks back into the row.
          if (!grid->hasFocus()) {
            ASSERT_TRUE(t::ClickRow(*grid, c.row));
          }
          ASSERT_TRUE(t::PressKey(*grid, Qt::Key_Down));
          break;
        case kApply:
          ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
          break;
        case kNew:
          // A "Create New Satellite" that comes up is recorded and cancelled.
          QTimer::singleShot(0, [&] {
            // The timer fires inside whatever modal loop the click starts. If that is the
            // refusal's message box and not a second dialog of ours, opened stays false.
            if (auto* d = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget()); d && d != &dlg) {
              opened = true;
              if (!t::ClickOn(*d, platform::IDCANCEL)) d->reject();
            }
          });
          ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_NEW));
          break;
      }
      if (!c.box) {
        EXPECT_EQ(dlg.CurrentRow(), other);
        // Ends the case for accepted rows; what follows holds for refusals only.
        return;
      }
      EXPECT_EQ(boxes.Shown().size(), 1u);
      EXPECT_FALSE(opened);
      // The dialog's own current row and the grid's are both checked, since a click or key moves
      // the grid first and it has to be brought back.
      EXPECT_EQ(dlg.CurrentRow(), c.row);
      EXPECT_EQ(grid->indexOfTopLevelItem(grid->currentItem()), c.row);
      EXPECT_EQ(dlg.Rows().size(), 3u);
      // The refused text is already in the dialog's rows; the refusal only keeps the user there
      // and does not undo the edit.
      EXPECT_EQ(dlg.Rows()[c.row].name, typed[1]);
      EXPECT_EQ(dlg.Rows()[c.row].referenceId, typed[2]);
      EXPECT_EQ(dlg.ItemText(panelry::IDC_SATELLITE_NAME), typed[1]);
      EXPECT_EQ(dlg.ItemText(panelry::IDC_SATELLITE_REFERENCE), typed[2]);
      EXPECT_TRUE(dlg.Modified());
    });
  }
  // No case reached the user manager: the one that presses Apply is refused first, and the others
  // are closed without saving.
  EXPECT_TRUE(RecordingUser::log.empty());
  // Without COALESCE the missing reference id would make West's whole entry null, and string_agg
  // would leave it out of the list.
  EXPECT_EQ(Query("SELECT string_agg(SatelliteName || ':' || COALESCE(ReferenceID, ''), ',' ORDER BY SatelliteID) "
                  "FROM kivproduction.tblSatellite WHERE CustomerID = '05'"),
            "North:AB-1,South:AB-2,West:");
}

TEST_F(Satellites, WithoutWriteAccessNothingCanChange) {
  Query(
      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, ReferenceID) VALUES "
      "('05', 1, 'North', 'AB-1')");
  // Repeats the set-up's call with user 8, who was not granted write access. It has to come before
  // the dialog is built.
  ASSERT_EQ(host_.Configure("Cust01", "05", data_.c_str(), t::Dsn(), 8), 1);
  Run([](CManageSatellitesDlg& dlg) {
    EXPECT_TRUE(dlg.ReadOnly());
    EXPECT_EQ(dlg.Rows().size(), 1u);
    EXPECT_FALSE(dlg.IsItemEnabled(panelry::IDC_SATELLITE_NEW));
    EXPECT_FALSE(dlg.IsItemEnabled(panelry::IDC_SATELLITE_APPLY));
    // The typing itself goes through, but the field must still show the old name afterwards.
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_NAME, "Changed"));
    EXPECT_EQ(dlg.ItemText(panelry::IDC_SATELLITE_NAME), "North");
    // Null means that a double click on the cell opens no editor.
    EXPECT_EQ(OpenCell(dlg.Grid(), 0, 1), nullptr);
    EXPECT_FALSE(dlg.Modified());
  });
  EXPECT_TRUE(RecordingUser::log.empty());
}

}  // namespace

namespace {

// The same dialog with the user manager the programs get: the receiving
// library's stand-in, registered as the set-up registers it.
class SatellitesThroughTheStandIn : public Satellites {
 protected:
  // Hides the function of the base, which is then not called for this suite. Hence the grants are
  // repeated here, and the recording manager is not registered.
  static void SetUpTestSuite() {
    Query(
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7631, 'Write Access', 3) "
        "ON CONFLICT DO NOTHING;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7631) ON CONFLICT DO NOTHING");
    platform::HMODULE module = platform::LoadLibrary("Receiving");
    ASSERT_NE(module, nullptr);
    auto* registerServer = platform::GetProcAddressAs<std::int32_t()>(module, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    // The library enters its own class when this function is called; 0 is success.
    ASSERT_EQ(registerServer(), 0);
    Query(
        "DELETE FROM kivconfig.tblObjects WHERE NumericID = 9651;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES "
        "(9651, 'Cust05', 1, '05')");
  }
  // The customer's row is taken out again so that suites running later do not find it.
  static void TearDownTestSuite() { Query("DELETE FROM kivconfig.tblObjects WHERE NumericID = 9651"); }
  static std::string Stored() {
    // With no rows string_agg gives null, which psql prints as nothing, so an empty text means
    // that no satellite is stored.
    return Query(
        "SELECT string_agg(SatelliteID || ':' || SatelliteName || ':' || COALESCE(ReferenceID, ''), ',' "
        "ORDER BY SatelliteID) FROM kivproduction.tblSatellite WHERE CustomerID = '05'");
  }
};

// Three runs in sequence: create, then reload and rename, then change a record that has vanished.
// Each works on what the run before it stored.
TEST_F(SatellitesThroughTheStandIn, ASatelliteIsSavedReloadedRenamedAndAGoneOneIsRefused) {
  Run([](CManageSatellitesDlg& dlg) {
    AddNew(dlg, "North", "AB-1");
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    EXPECT_FALSE(dlg.Modified());
  });
  EXPECT_EQ(Stored(), "1:North:AB-1");
  // Gives the rename in the next run a folder to move.
  fs::create_directories(data_ / "Satellite" / "North");
  Run([](CManageSatellitesDlg& dlg) {
    ASSERT_EQ(dlg.Rows().size(), 1u);
    EXPECT_EQ(dlg.Rows()[0].name, "North");
    ASSERT_TRUE(t::ClickRow(*dlg.Grid(), 0));
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_NAME, "Norte"));
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_REFERENCE, "AB-7"));
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    EXPECT_FALSE(dlg.Modified());
  });
  EXPECT_EQ(Stored(), "1:Norte:AB-7");
  EXPECT_TRUE(fs::is_directory(data_ / "Satellite" / "Norte"));
  // Deleted behind the dialog's back: the user manager has no record of it,
  // the change rolls back and stays in the dialog.
  Run([](CManageSatellitesDlg& dlg) {
    ASSERT_EQ(dlg.Rows().size(), 1u);
    // Runs after the dialog has loaded its row, so the dialog still shows a satellite that the
    // database no longer has.
    Query("DELETE FROM kivproduction.tblSatellite WHERE CustomerID = '05'");
    ASSERT_TRUE(t::ClickRow(*dlg.Grid(), 0));
    ASSERT_TRUE(t::TypeOver(dlg, panelry::IDC_SATELLITE_NAME, "Nord"));
    t::BoxScript boxes;
    boxes.Expect("Unable to save satellite information.\nSave to relvo failed.");
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    EXPECT_TRUE(dlg.Modified());
    // The new name is kept in the dialog although nothing was stored.
    EXPECT_EQ(dlg.Rows()[0].name, "Nord");
  });
  EXPECT_EQ(Stored(), "");
  // The failed change to Nord must not leave the folder moved.
  EXPECT_TRUE(fs::is_directory(data_ / "Satellite" / "Norte"));
}

// A customer the configuration does not know gets no satellite records.
TEST_F(SatellitesThroughTheStandIn, ACustomerTheConfigurationDoesNotKnowSavesNothing) {
  // Takes away the row the suite's set-up made, so customer 05 is unknown for this test.
  Query("DELETE FROM kivconfig.tblObjects WHERE NumericID = 9651");
  Run([](CManageSatellitesDlg& dlg) {
    AddNew(dlg, "North", "AB-1");
    t::BoxScript boxes;
    boxes.Expect("Unable to save satellite.");
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_SATELLITE_APPLY));
    // The new satellite stays pending after the failure, and Run then discards it.
    EXPECT_TRUE(dlg.Modified());
  });
  // Puts the row back for the other test of this suite, which may run after this one.
  Query(
      "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (9651, 'Cust05', 1, "
      "'05')");
  EXPECT_EQ(Stored(), "");
}

}  // namespace
