// The main program's data access against the harness's database: numbered
// errors for misuse of the connection, and the record set's field reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/Session.h"
#include "testing/Testing.h"

using namespace tessaly;

namespace {

// Exercises connection handling, typed field reads, enumerators and record updates against a live
// test server. The fixture sets the account and data source before a test and closes a connection
// left open after it, while ErrorOf turns a raised ArrabelError into a number that can be
// compared. The tessaly calls and the ledgerin calls work on the same connection, so a test may
// open it through one and query through the other. Some helpers open and close the connection
// themselves, and the tests close theirs before calling those.
class DataAccess : public ::testing::Test {
 protected:
  // Both settings outlive a test: one test ends with the administrator's account and another with
  // a data source that does not exist, so they are set again each time.
  void SetUp() override {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ConfigureDatabase(arrabel::testing::Dsn());
  }
  // A failed ASSERT leaves a test early with its connection open, which would make the next
  // OpenDatabase raise -7. The check is needed because closing a closed connection raises -8.
  void TearDown() override {
    if (IsDatabaseOpen()) CloseDatabase();
  }
  // Returns 0 when nothing is raised, and then leaves the description untouched. Exceptions of
  // other types pass through and fail the test.
  static int ErrorOf(const std::function<void()>& call, std::string* description = nullptr) {
    try {
      call();
    } catch (const ArrabelError& e) {
      if (description) *description = e.Description();
      return e.Number();
    }
    return 0;
  }
};

}  // namespace

TEST_F(DataAccess, OpeningTwiceOrClosingTwiceRaisesItsNumberedError) {
  std::string why;
  EXPECT_EQ(ErrorOf([] { OpenDatabase(); }), 0);
  EXPECT_EQ(ErrorOf([] { OpenDatabase(); }, &why), -7);
  EXPECT_EQ(why, "Error opening connection: The database connection is already open.");
  // The refused second open must not have disturbed the first connection.
  EXPECT_TRUE(IsDatabaseOpen());
  EXPECT_EQ(ErrorOf([] { CloseDatabase(); }), 0);
  EXPECT_EQ(ErrorOf([] { CloseDatabase(); }, &why), -8);
  EXPECT_EQ(why, "Debug Warning: The database connection is already closed.");
}

// The argument of CloseDatabase decides the outcome: 1 rolls back, so the first row is lost, and 0
// commits, so only the 2 is left.
TEST_F(DataAccess, TransactionsCommitOrRollBack) {
  ASSERT_EQ(arrabel::testing::Psql("CREATE TABLE kivconfig.tblAccessProbe (n int)"), 0);
  OpenDatabase(8);
  ASSERT_EQ(ledgerin::ExecuteQuery("INSERT INTO KIVConfig.dbo.tblAccessProbe VALUES (1)"), 1);
  CloseDatabase(1);
  OpenDatabase(8);
  ASSERT_EQ(ledgerin::ExecuteQuery("INSERT INTO KIVConfig.dbo.tblAccessProbe VALUES (2)"), 1);
  CloseDatabase(0);
  std::string rows;
  // Read through psql after the close, so only what was really committed can show up.
  arrabel::testing::Psql("SELECT n FROM kivconfig.tblAccessProbe", &rows);
  EXPECT_EQ(rows, "2\n");
}

TEST_F(DataAccess, RecordSetFieldsReadAsTheirTypes) {
  OpenDatabase();
  // Fields are numbered from 1. Trailing blanks are cut from text, and a NULL reads as "" in a
  // text field but as nullopt in a number field, where 0 would look like a value.
  RunQuery("SELECT 42, 'plate  ', NULL, CAST(NULL AS int)");
  ASSERT_TRUE(FetchNextRecord());
  EXPECT_EQ(GetLongField(1), 42);
  EXPECT_EQ(GetStringField(2), "plate");
  EXPECT_EQ(GetStringField(3), "");
  EXPECT_EQ(GetLongField(4), std::nullopt);
  EXPECT_FALSE(FetchNextRecord());
  CloseQuery();
  std::string why;
  arrabel::testing::BoxScript boxes;
  boxes.Expect("syntax error");  // the layer's own diagnostics first
  // The box is expected before the call because the diagnostics appear while RunQuery runs, ahead
  // of the raised error that quotes the whole SQL string.
  EXPECT_EQ(ErrorOf([] { RunQuery("SELECT FROM nowhere at all"); }, &why), -2);
  EXPECT_EQ(why, "Error encountered opening recordset with SQL string: SELECT FROM nowhere at all.");
}

TEST_F(DataAccess, SmallIntegersRealsAndDatesReadAsTheirTypes) {
  OpenDatabase();
  RunQuery(
      "SELECT CAST(-7 AS smallint), CAST(2.5 AS real), CAST('2001-03-07 13:45:10' AS timestamp(3)), "
      "CAST(NULL AS smallint), CAST(NULL AS real), CAST(NULL AS timestamp(3)), CAST('2026-12-15' AS date)");
  // The handle exists only while a query is open: it is set here and null again after CloseQuery.
  EXPECT_NE(GetStatementHandle(), nullptr);
  ASSERT_TRUE(FetchNextRecord());
  EXPECT_EQ(GetIntegerField(1), -7);
  EXPECT_EQ(GetSingleField(2), 2.5f);
  // The time of day is dropped and the month and day lose their leading zeros, so 2001-03-07
  // 13:45:10 gives 3/7/2001. Dates come back as text, which is why a NULL one is "" and not
  // nullopt.
  EXPECT_EQ(GetDateField(3), "3/7/2001");
  EXPECT_EQ(GetIntegerField(4), std::nullopt);
  EXPECT_EQ(GetSingleField(5), std::nullopt);
  EXPECT_EQ(GetDateField(6), "");
  EXPECT_EQ(GetDateField(7), "12/15/2026");
  CloseQuery();
  EXPECT_EQ(GetStatementHandle(), nullptr);
}

TEST_F(DataAccess, EnumeratorsListWhatTheLoggedOnUserMaySee) {
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  ledgerin::CompanyInfo company;
  company.name = "Every User's Company";  // company 1 lists every user
  ASSERT_GT(ledgerin::AddCompany(company), 0);
  company.name = "Enumerated Labs";
  const long companyId = ledgerin::AddCompany(company);
  // Company 1 would list the users of other companies too, and the exact list of four expected
  // below would no longer match.
  ASSERT_GT(companyId, 1);
  // The four users cover the ways a name can be filled in: both parts, first only, last only and
  // neither.
  const long ann = ledgerin::AddUser("ann", "Ann", "Lee", "", "", "", "", "", "pw-ann-1", companyId);
  ASSERT_GT(ledgerin::AddUser("bob", "Bob", "", "", "", "", "", "", "pw-bob-1", companyId), 0);
  ASSERT_GT(ledgerin::AddUser("cy", "", "Moss", "", "", "", "", "", "pw-cy-1", companyId), 0);
  ASSERT_GT(ledgerin::AddUser("dee", "", "", "", "", "", "", "", "pw-dee-1", companyId), 0);
  const long custA = ledgerin::AddObject("EnumCustA", 1, "EA", "", "test", "1");
  const long custB = ledgerin::AddObject("EnumCustB", 1, "EB", "", "test", "1");
  const long type4 = ledgerin::AddObject("EnumType4", 4, "E4", "", "test", "1");
  const long privilege = ledgerin::AddObject("EnumPrivilege", 2, "", "", "test", "1");
  for (long object : {custA, type4, privilege}) ASSERT_EQ(ledgerin::AddPrivilege(ann, object), 1);
  ASSERT_GT(custB, 0);  // not granted: not listed
  // The enumerators take no user argument; they list for the user and company set here.
  SetLogonInfo("ann", static_cast<int>(ann), static_cast<int>(companyId));

  // Walks an enumerator to its end. The id passed in is the last one seen, starting with 0, and
  // the call replaces it with the next; an id of 0 coming back means the end, with empty text. The
  // limit of 50 stops an enumerator that never ends, and the text check then fails because the
  // last text is not empty.
  auto all = [](auto next) {
    std::vector<std::string> seen;
    long id = 0;
    std::string text;
    do {
      next(id, text);
      if (id != 0) seen.push_back(text);
    } while (id != 0 && seen.size() < 50);
    EXPECT_EQ(text, "");
    return seen;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(all([](long& id, std::string& t) { NextCustomerDatabase(id, t); }), V{"EnumCustA"});
  EXPECT_EQ(all([](long& id, std::string& t) { NextType4Database(id, t); }), V{"EnumType4"});
  EXPECT_EQ(all([](long& id, std::string& t) { NextPrivilegeObject(id, t, 2); }), V{"EnumPrivilege"});
  // A first name puts the full name in brackets after four spaces, a last name alone follows the
  // login after one space, and a user with neither shows just the login.
  EXPECT_EQ(all([](long& id, std::string& t) { NextUser(id, t); }),
            (V{"ann    (Ann Lee)", "bob    (Bob)", "cy Moss", "dee"}));
  // Companies made elsewhere may be listed as well, so this looks for one name instead of
  // comparing the whole list.
  V companies = all([](long& id, std::string& t) { NextCompany(id, t); });
  EXPECT_NE(std::find(companies.begin(), companies.end(), "Enumerated Labs"), companies.end());
  ledgerin::CloseConnection();
}

TEST_F(DataAccess, DatabaseAndCompanyRecordsRoundTrip) {
  // Made and changed with the server administrator's login: the user logged
  // on by an earlier test may not add or change databases.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().adminUser, "");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  // The server's time in its own text form, read by psql around the insert;
  // those texts order as the times do.
  const auto serverTime = [] {
    // The psql output ends with a line break, which has to go before the text can be compared with
    // a stored time.
    std::string out;
    EXPECT_EQ(arrabel::testing::Psql("SELECT statement_timestamp()::timestamp(3)::text", &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  const std::string before = serverTime();
  const long db = ledgerin::AddObject("RecordCust", 1, "RC", "/data/RecordCust", "maker", "2.1");
  const std::string after = serverTime();
  ledgerin::CompanyInfo company{"Record Labs", "1 Bench Road", "555-0100", "Ann Lee",
                                "555-0101",    "Rep Name",     "555-0102", "notes here"};
  const long companyId = ledgerin::AddCompany(company);
  DatabaseRecord record;
  ASSERT_TRUE(GetDatabaseRecord(db, record));
  CompanyRecord firm;
  ASSERT_TRUE(GetCompanyRecord(companyId, firm));
  ledgerin::CloseConnection();
  EXPECT_EQ(record.id, db);
  EXPECT_EQ(record.name, "RecordCust");
  EXPECT_EQ(record.identifier, "RC");
  EXPECT_EQ(record.location, "/data/RecordCust");
  EXPECT_EQ(record.createdBy, "maker");
  // The creation time is set by the server, so it can't be known exactly; it must lie between the
  // two readings taken around the insert.
  EXPECT_LE(before, record.dateCreated);
  EXPECT_LE(record.dateCreated, after);
  EXPECT_EQ(record.version, "2.1");
  EXPECT_EQ(firm.name, "Record Labs");
  EXPECT_EQ(firm.contactName, "Ann Lee");
  EXPECT_EQ(firm.customerRepPhone, "555-0102");
  EXPECT_EQ(firm.notes, "notes here");

  record.version = "2.2";
  record.notes = "it's moved";  // a quote reaches the database as text
  // Called with the connection closed: it opens its own and must leave it closed, as the next
  // check confirms.
  SaveDatabaseRecord(record);
  EXPECT_FALSE(IsDatabaseOpen());
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  // A fresh record, so the values compared below can only have come from the database.
  DatabaseRecord again;
  ASSERT_TRUE(GetDatabaseRecord(db, again));
  // An unknown id is reported by false, not by a raised error.
  EXPECT_FALSE(GetDatabaseRecord(999999, record));
  ledgerin::CloseConnection();
  EXPECT_EQ(again.version, "2.2");
  EXPECT_EQ(again.notes, "it's moved");
}

TEST_F(DataAccess, AddedUserTextsButThePasswordAreTrimmedAndTheDefaultDatabaseIsSet) {
  // Made with the server administrator's login, in a company of its own: the
  // user logged on by an earlier test may not add users or set their
  // database, and no company need exist before.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().adminUser, "");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  ledgerin::CompanyInfo company;
  company.name = "Kim's Company";
  const long companyId = ledgerin::AddCompany(company);
  ASSERT_GT(companyId, 0);
  // Login and names carry outer blanks that must be gone when read back; the password carries two
  // on each side that must stay.
  const long user = AddUserRecord("  kim  ", " Kim ", " Park ", "", "", "", "", "", "  pw-kim-7  ", companyId);
  ASSERT_GT(user, 0);
  const long db = ledgerin::AddObject("DefaultCust", 1, "DC", "", "test", "1");
  ledgerin::CloseConnection();
  SetUserDefaultDatabase(user, db);
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");

  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  EXPECT_EQ(ledgerin::GetDefaultDB(user), db);
  ledgerin::UserInfo info;
  ASSERT_EQ(ledgerin::GetUserInfo(user, info), 1);
  EXPECT_EQ(info.login, "kim");
  EXPECT_EQ(info.lastName, "Park");
  std::string companyName;
  int loggedCompany = 0;
  // The password is the one exception: kept as typed, as the logon checks it.
  EXPECT_EQ(ledgerin::Logon("kim", "pw-kim-7", companyName, &loggedCompany), 0);
  EXPECT_EQ(ledgerin::Logon("kim", "  pw-kim-7  ", companyName, &loggedCompany), user);
  ledgerin::CloseConnection();

  // Without a reachable data source the change is reported, not raised.
  ConfigureDatabase("NoSuchDataSource");
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Problem setting default database (" + std::to_string(db) + ").");
  // Called without ErrorOf, so an exception here would fail the test.
  SetUserDefaultDatabase(user, db);
}

TEST_F(DataAccess, AFieldThatCannotBeReadRaisesTheErrorOfItsType) {
  struct Case {
    std::function<void()> read;
    int number;
    std::string description;
  };
  // Each reader raises its own number and wording; the date reader reports a string field, since
  // it reads the date as text.
  const Case cases[] = {
      {[] { GetIntegerField(2); }, -16, "Error encountered getting integer (16 bit) field value (field num = 2)."},
      {[] { GetLongField(2); }, -9, "Error encountered getting long (32 bit) field value (field num = 2)."},
      {[] { GetSingleField(2); }, -22,
       "Error encountered getting real (single precision) field value (field num = 2)."},
      {[] { GetDateField(2); }, -3, "Error encountered getting string field value (field num = 2)."},
  };
  for (const Case& c : cases) {
    // Opened anew for each case, so nothing left by a failed read reaches the next one.
    OpenDatabase();
    RunQuery("SELECT 1");  // no second column to read
    // The row itself is fetched successfully, so the error can only come from reading the missing
    // column.
    ASSERT_TRUE(FetchNextRecord());
    arrabel::testing::BoxScript boxes;
    boxes.Expect("GetFieldValue::SQLGetData");  // the layer's diagnostics first
    std::string why;
    EXPECT_EQ(ErrorOf(c.read, &why), c.number);
    EXPECT_EQ(why, c.description);
    CloseQuery();
    CloseDatabase();
  }
}
