// A customer database through the dialogs: created from the template and
// registered, listed, given a new identifier everywhere in one transaction,
// and dropped, with the catalogue and the data directory in step.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LedgerFixture.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;

namespace fs = std::filesystem;

namespace {

// Starts each test from a catalogue of known rows and a mapped share. The tests replace the
// dialogs with a presenter function, which gets the filled dialog, changes its fields as a user
// would, and returns true for OK or false for Cancel.
class Registered : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    share_ = platform::TempDirectory() / "regshare";
    fs::create_directories(share_);
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0,
                             platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, (S + "\\Arrabel").c_str(), share_.string());
    platform::RegCloseKey(key);
    // Privileges refer to objects by ObjectID, so they go first. NumObjects is set to 3 to match
    // the three rows inserted here, otherwise a newly reserved id could collide with one of them.
    // The ArrabelServer and ArrabelData rows supply the server location and data path that the
    // create dialog shows.
    Sql("DELETE FROM KIVConfig.tblPrivileges; DELETE FROM KIVConfig.tblObjects;"
        "UPDATE KIVConfig.tblMaxValues SET NumObjects = 3;"
        "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) VALUES "
        "(1, 'ArrabelServer', 0, 'XX', '" +
        S + "'), (2, 'ArrabelData', 0, 'XX', '" + share_.string() +
        "'),"
        "(3, 'KIVStat', 0, 'XX', '')");
    SetServerAdministrator(arrabel::testing::TheServer().adminUser, "");
  }
  void TearDown() override {
    // The presenters capture local variables of their test by reference. Left installed, one could
    // be called after those variables are gone.
    SetCustomerDialogPresenter(nullptr);
    LedgerTest::TearDown();
  }
  const std::string S = ServerLocation();
  fs::path share_;
};

TEST_F(Registered, CreateListRenameAndDrop) {
  int shown = 0;
  SetCustomerDialogPresenter([&](CustomerDatabaseDialog& d) {
    ++shown;
    EXPECT_EQ(d.kind, CustomerDatabaseDialog::Create);
    EXPECT_EQ(d.serverLocation, S);
    EXPECT_EQ(d.dataPath, share_.string());
    EXPECT_EQ(d.adminUser, arrabel::testing::TheServer().adminUser);  // the setting, not a built-in login
    d.name = "CustReg1";
    d.identifier = "03";
    {
      BoxScript boxes;
      boxes.Expect("greater than '03'.");
      // The lowest allowed identifier is above '03'. A refusal leaves the dialog usable, so the
      // same presenter call goes on with a corrected value, as a user would.
      EXPECT_FALSE(d.validate(d));
    }
    // Typed in lower case on purpose: the catalogue row checked below must hold 'R1'.
    d.identifier = "r1";
    d.dataMb = "8";
    d.logMb = std::to_string(ProposedLogSize(8));
    return d.validate(d);
  });
  const long id = CreateCustomerDatabase();
  // The id goes into the statements and calls that follow, so there is no point in going on
  // without a valid one.
  ASSERT_GT(id, 0);
  EXPECT_EQ(shown, 1);
  // Joins the columns into one string to check them together. In SQL a NULL in any of them makes
  // the whole result NULL, so a column left unset fails the comparison as well.
  EXPECT_EQ(Sql("SELECT ObjectName || '|' || BrontelID || '|' || Location || '|' || VersionInfo FROM "
                "KIVConfig.tblObjects WHERE NumericID = " +
                std::to_string(id)),
            "CustReg1|R1|" + (share_ / "Data" / "CustReg1").string() + "|2.7.0");
  EXPECT_TRUE(fs::is_directory(share_ / "Data" / "CustReg1" / "KIVData"));
  // At the version this release's packages state, with its QC reports'
  // folder spelt as the report writer spells it.
  EXPECT_EQ(Sql("SELECT Version FROM CustReg1.tblDBInfo"), "2.7.0");
  EXPECT_TRUE(fs::is_directory(share_ / "Data" / "CustReg1" / "QC"));

  // Listed for the user who made it.
  ASSERT_EQ(OpenConnection(), 1);
  // GetDatabases hands out one name per call, and a result other than 1 ends the list. The 7 is
  // the id of the user logged on in these tests.
  std::string name;
  long listed = 0;
  std::vector<std::string> names;
  while (GetDatabases(7, name, &listed) == 1) names.push_back(name);
  EXPECT_NE(std::find(names.begin(), names.end(), "CustReg1"), names.end());
  CloseConnection();

  // A new identifier, everywhere the old one stood.
  Sql("DELETE FROM KIVProduction.tblPlateProcessing WHERE CustomerID IN ('R1', 'R2');"
      "INSERT INTO KIVProduction.tblPlateProcessing (NumericID, CustomerID, AttributeID, Value) VALUES (1, 'R1', 1, "
      "'x');"
      "DELETE FROM KIVStat.tblWellStat WHERE CustomerID IN ('R1', 'R2');"
      "INSERT INTO KIVStat.tblWellStat (CustomerID) VALUES ('R1')");
  SetCustomerDialogPresenter([&](CustomerDatabaseDialog& d) {
    EXPECT_EQ(d.kind, CustomerDatabaseDialog::Edit);
    EXPECT_EQ(d.identifier, "R1");
    // Editing asks for an identifier above '09', although creation accepted anything above '03'.
    // The old value stays in d.identifier while the new one is typed into its own field.
    d.newIdentifier = "09";
    EXPECT_FALSE(d.validate(d));
    d.newIdentifier = "r2";
    return d.validate(d);
  });
  {
    BoxScript boxes;
    // The first box comes from the refused value inside the dialog, the second after the rename
    // has gone through.
    boxes.Expect("greater than '09'.").Expect("The database was successfully renamed in the Arrabel System Tables.");
    EXPECT_EQ(EditCustomerDatabase(id), 1);
  }
  EXPECT_EQ(Sql("SELECT BrontelID FROM KIVConfig.tblObjects WHERE NumericID = " + std::to_string(id)), "R2");
  // Rows with 'R2' were deleted before the rename, so a count of 1 can only be the row that was
  // 'R1'.
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVProduction.tblPlateProcessing WHERE CustomerID = 'R2'"), "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVStat.tblWellStat WHERE CustomerID = 'R2'"), "1");

  // Dropped: gone from the server, the catalogue and the share.
  SetCustomerDialogPresenter([&](CustomerDatabaseDialog& d) {
    EXPECT_EQ(d.kind, CustomerDatabaseDialog::Delete);
    // The delete dialog shows the folder recorded in the catalogue when the database was created,
    // not the root that the create dialog showed.
    EXPECT_EQ(d.dataPath, (share_ / "Data" / "CustReg1").string());
    d.adminUser = arrabel::testing::TheServer().adminUser;
    return true;
  });
  EXPECT_EQ(DropCustomerDatabase(id), 1);
  // The privileges that refer to the object must go with its row, otherwise they would point to an
  // id that no longer exists.
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE NumericID = " + std::to_string(id)), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPrivileges WHERE ObjectID = " + std::to_string(id)), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'custreg1'"), "0");
  EXPECT_FALSE(fs::exists(share_ / "Data" / "CustReg1"));
}

// The server's share is not there: OK is refused while the dialog is open,
// before any please-wait window, with the folder named as this machine has
// it, and what was typed stays; nothing is made.
TEST_F(Registered, AMissingShareIsNamedBeforeTheWaitAndTheTypedValuesStay) {
  const fs::path server = platform::TempDirectory() / "server-without-share";
  fs::create_directories(server);
  // The server is now a plain local folder, so its share is simply the subfolder Arrabel, which
  // does not exist yet.
  Sql("UPDATE KIVConfig.tblObjects SET Location = '" + server.string() + "' WHERE NumericID = 1");
  int waits = 0;
  // Counts how often a please-wait window is asked for. The function handed back takes the
  // progress texts and ignores them.
  ledgerin::PleaseWaitFactory previous = SetPleaseWaitFactory([&waits] {
    ++waits;
    return std::function<void(const std::string&)>([](const std::string&) {});
  });
  std::vector<std::string> shown;
  int asked = 0;
  SetCustomerDialogPresenter([&](CustomerDatabaseDialog& d) {
    ++asked;
    d.name = "CustReg5";
    d.identifier = "r5";
    d.dataMb = "8";
    d.logMb = "2";
    BoxScript boxes;
    boxes.Expect("Unable to access Arrabel server share directory.");
    EXPECT_FALSE(d.validate(d));
    for (const auto& box : boxes.Shown()) shown.push_back(box.text);
    // The refusal clears no field. The identifier is already in upper case, since that happens
    // before the share is looked at.
    EXPECT_EQ(d.name + "|" + d.identifier + "|" + d.dataMb + "|" + d.logMb, "CustReg5|R5|8|2");
    return false;  // the user gives up
  });
  EXPECT_EQ(CreateCustomerDatabase(), -1);
  // The installed factory refers to the local counter, so the previous one must be back before
  // this test ends.
  SetPleaseWaitFactory(previous);
  EXPECT_EQ(asked, 1);
  // Compares the full text and the number of boxes, since BoxScript is given only a part of the
  // message.
  EXPECT_EQ(shown, (std::vector<std::string>{"Database creation not successful.\nUnable to access Arrabel server "
                                             "share directory.\nThe folder " +
                                             (server / "Arrabel").string() + " does not exist."}));
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE ObjectName = 'CustReg5'"), "0");
  // Checking for the share must not create it.
  EXPECT_FALSE(fs::exists(server / "Arrabel"));

  // The share is there, but so are the data files of a database of that
  // name: told the same way, and the files are left alone.
  fs::create_directories(server / "Arrabel" / "Data" / "CustReg5");
  // A marker file: it shows that the refused creation neither emptied nor replaced the folder.
  std::ofstream(server / "Arrabel" / "Data" / "CustReg5" / "kept.txt") << "kept";
  SetCustomerDialogPresenter([&](CustomerDatabaseDialog& d) {
    d.name = "CustReg5";
    d.identifier = "r5";
    BoxScript boxes;
    boxes.Expect("Database creation not successful.\nData files exist in directory: " + server.string() +
                 "\\Arrabel\\Data\\CustReg5");
    EXPECT_FALSE(d.validate(d));
    return false;
  });
  EXPECT_EQ(CreateCustomerDatabase(), -1);
  EXPECT_TRUE(fs::exists(server / "Arrabel" / "Data" / "CustReg5" / "kept.txt"));
}

TEST_F(Registered, CancelledOrWithoutUserCreatesNothing) {
  EXPECT_EQ(CreateCustomerDatabase(), -1);  // no presenter: Cancel
  // Without a user the call ends with 0 and a box, while Cancel gives -1 and no box is expected.
  SetLogonValues(0, 0, "", "", "");
  {
    BoxScript boxes;
    boxes.Expect("Sorry...No User is logged on.");
    EXPECT_EQ(CreateCustomerDatabase(), 0);
  }
  // Logs the test user on again, with the id 7 that the listing above asks for.
  SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  // The three rows are those inserted by SetUp, so neither attempt registered anything.
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects"), "3");
}

TEST_F(Registered, RenameIsUndoneWhenAProductionTableFails) {
  // The KIVStat row gets 'Q1' so that the rename has a catalogue row to change. The trigger has no
  // FOR EACH ROW, so it fires once per statement, even when the UPDATE matches no row, and
  // tblKIVProcessing needs no data for the failure to happen.
  Sql("UPDATE KIVConfig.tblObjects SET BrontelID = 'Q1' WHERE NumericID = 3;"
      "DELETE FROM KIVProduction.tblKIVProdInfo WHERE CustomerID IN ('Q1', 'Q2');"
      "INSERT INTO KIVProduction.tblKIVProdInfo (NumericID, CustomerID) VALUES (1, 'Q1');"
      "CREATE OR REPLACE FUNCTION LedgerTest.refuse() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
      "CREATE TRIGGER refuse BEFORE UPDATE ON KIVProduction.tblKIVProcessing "
      "EXECUTE FUNCTION LedgerTest.refuse()");
  ASSERT_EQ(OpenConnection(), 1);
  {
    BoxScript boxes;
    boxes.Expect("RenameDatabaseIdentifier: KIVPRODUCTION update failed.");
    EXPECT_EQ(RenameDatabaseIdentifier("Q1", "Q2"), 0);
  }
  CloseConnection();
  // Only the trigger goes. The function stays, because the loop below attaches it to other tables.
  Sql("DROP TRIGGER refuse ON KIVProduction.tblKIVProcessing");
  // Both the catalogue row and the production row must still say 'Q1'. A failure in one production
  // table undoes the whole rename, so the identifier cannot end up different in the two places.
  EXPECT_EQ(Sql("SELECT BrontelID FROM KIVConfig.tblObjects WHERE NumericID = 3"), "Q1");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVProduction.tblKIVProdInfo WHERE CustomerID = 'Q1'"), "1");

  // The please-wait window is closed before each failure's box comes up
  // (it stays on top and would cover the box).
  struct Window {
    bool* open;
    ~Window() { *open = false; }
  };
  bool open = false;
  const PleaseWaitFactory previousFactory = SetPleaseWaitFactory([&open] {
    open = true;
    auto window = std::make_shared<Window>(Window{&open});
    return std::function<void(const std::string&)>([window](const std::string&) {});
  });
  struct Recorder : platform::MessageBoxService {
    bool* open;
    std::vector<std::pair<std::string, bool>> shown;
    explicit Recorder(bool* o) : open(o) {}
    int Show(const std::string& text, const std::string&, unsigned) override {
      shown.emplace_back(text, *open);
      return platform::IDOK;
    }
  };
  // One failure for each stage of the rename. The label tells which stage the first box has to
  // name.
  const struct {
    const char* table;
    const char* label;
  } failures[] = {{"KIVConfig.tblObjects", "RenameDatabaseIdentifier: KIVCONFIG update failed."},
                  {"KIVProduction.tblKIVProcessing", "RenameDatabaseIdentifier: KIVPRODUCTION update failed."}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.table);
    Sql(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + failure.table +
        " EXECUTE FUNCTION LedgerTest.refuse()");
    // A new recorder for each pass, so shown[0] is the first box of this failure and not one left
    // from the pass before.
    auto recorder = std::make_shared<Recorder>(&open);
    ASSERT_EQ(OpenConnection(), 1);
    platform::SetMessageBoxService(recorder);
    const int result = RenameDatabaseIdentifier("Q1", "Q2");
    // The usual responder comes back and the trigger is dropped before the first ASSERT. Leaving
    // early would otherwise keep the recorder installed and the table refusing updates.
    arrabel::testing::InstallBoxResponder();
    CloseConnection();
    Sql(std::string("DROP TRIGGER refuse ON ") + failure.table);
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(recorder->shown.empty());
    EXPECT_NE(recorder->shown[0].first.find(failure.label), std::string::npos) << recorder->shown[0].first;
    for (const auto& [text, windowOpen] : recorder->shown) EXPECT_FALSE(windowOpen) << text;
    EXPECT_EQ(Sql("SELECT BrontelID FROM KIVConfig.tblObjects WHERE NumericID = 3"), "Q1");
  }
  // The factory above refers to a local variable, so it must not stay installed after the test.
  SetPleaseWaitFactory(previousFactory);

  // Without a statistics database the rename ends after the production tables.
  Sql("DELETE FROM KIVConfig.tblObjects WHERE ObjectName = 'KIVStat'; "
      "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (4, 'Other', 1, 'Q1')");
  ASSERT_EQ(OpenConnection(), 1);
  // The KIVStat row carried 'Q1', so another object now holds it. A missing statistics database
  // counts as success, and the production rows are changed all the same.
  EXPECT_EQ(RenameDatabaseIdentifier("Q1", "Q2"), 1);
  CloseConnection();
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVProduction.tblKIVProdInfo WHERE CustomerID = 'Q2'"), "1");
}

}  // namespace
