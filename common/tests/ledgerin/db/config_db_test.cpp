// The configuration database: logon, users, companies, objects, grants and
// the enumerators, on a configuration database emptied for each test.

#include <algorithm>
#include <functional>
#include <map>

#include "LedgerFixture.h"
#include "common/Shared.h"
#include "common/ledgerin/ConfigDatabase.h"
#include "common/ledgerin/Services.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::Sql;

// A challenge of a new session of the account answered as the key would
// answer it (logon_db_test.cpp): the server's answer.
std::string LogonAnswerWithKey(const std::string& login, const std::string& key);

namespace {

// The tables are emptied and the counters set to 0 before each test, so ids can be written as
// plain numbers: the first company is 1, and users count from 1 in the order they are added.
class ConfigDb : public ledgertest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    ledgertest::EmptyConfiguration();
    ASSERT_EQ(OpenConnection(), 1);
  }
  // Tests here log on as other users or set the session's user directly, so the usual test user is
  // put back once the connection is closed.
  void TearDown() override {
    LedgerTest::TearDown();
    SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  }

  static CompanyInfo Company(const std::string& name) {
    CompanyInfo c;
    c.name = name;
    c.notes = "note";
    return c;
  }
  // The last name and the note contain apostrophes, so adding a user also exercises the quoting of
  // values. The result is the new user's id, or 0 when the login is taken.
  static long User(const std::string& login, long company, const std::string& password = "Secret1") {
    return AddUser(login, "Ann", "O'Hara", "", "555", "a@b", "Street", "it's me", password, company);
  }
};

TEST_F(ConfigDb, LogonRoundTripOnAFreshConfiguration) {
  const long company = AddCompany(Company("Lab"));
  ASSERT_EQ(company, 1);
  const long user = User("ann", company);
  ASSERT_EQ(user, 1);
  // Only a salted hash is stored, a different one for the same password.
  const std::string stored = Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1");
  // rfind with position 0 looks at the start of the text only, so this asks whether the stored
  // value begins with the scheme's name.
  EXPECT_EQ(stored.rfind("$pbkdf2-sha256$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("Secret1"), std::string::npos);
  ASSERT_EQ(User("bob", company), 2);
  EXPECT_NE(Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 2"), stored);
  EXPECT_EQ(Sql("SELECT Barcode || '|' || LName || '|' || Notes FROM KIVConfig.tblPeople WHERE NumericID = 1"),
            "P000000001I|O'Hara|it's me");

  std::string companyName;
  int companyId = 0;
  // The session's user is cleared first, so the id, names and barcode read below can only come
  // from the logon.
  SetLogonValues(0, 0, "", "", "");
  EXPECT_EQ(Logon("ANN", "Secret1", companyName, &companyId), 1);  // the login in another case
  EXPECT_EQ(companyName, "Lab");
  EXPECT_EQ(companyId, 1);
  EXPECT_EQ(shared::gbOracle.load(), 0);  // the stand-in's driver is the SQL Server one
  EXPECT_EQ(GetCurrentUserId(), 1);
  std::string login, fullName, barcode;
  GetLoginName(login, fullName, barcode);
  // The session keeps the login as it was typed, not in the spelling stored for the user.
  EXPECT_EQ(login, "ANN");
  EXPECT_EQ(fullName, "Ann O'Hara");
  EXPECT_EQ(barcode, "P000000001I");

  // These marker values show that a failed logon leaves the session's user alone: the id is still
  // 9 after the four attempts. A wrong password answers 0, an unknown or empty login -1.
  SetLogonValues(9, 9, "x", "y", "z");
  EXPECT_EQ(Logon("ann", "secret1", companyName, &companyId), 0);  // the password's case counts
  EXPECT_EQ(Logon("ann", "Secret1 ", companyName, &companyId), 0);
  EXPECT_EQ(Logon("nobody", "Secret1", companyName, &companyId), -1);
  EXPECT_EQ(Logon("", "Secret1", companyName, &companyId), -1);
  EXPECT_EQ(GetCurrentUserId(), 9);

  CloseConnection();
  // Without a connection the answer is -1, the same as for an unknown login, and not the 0 of a
  // wrong password.
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), -1);
}

// The account never reads a password hash: the server hands out only the
// salt and work of a login (a made-up one that stays the same for an unknown
// login), compares the key, and locks a login out after repeated failures.
TEST_F(ConfigDb, TheServerChecksThePasswordAndLocksOutRepeatedFailures) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("ann", 1), 1);
  // One connection serves all the direct calls below, because a challenge belongs to the session
  // that asked for it and must be answered there.
  platform::odbc::Handle dbc = ledgertest::Connect();
  // Returns an empty string on success and the diagnostics otherwise. Each call has its own
  // statement handle, so a result left unread does not block the next statement. With value set,
  // the first column of the first row is handed back.
  auto run = [&](const std::string& sql, std::string* value = nullptr) {
    platform::odbc::Handle st = platform::odbc::AllocStatement(dbc.get());
    if (!platform::odbc::Succeeded(platform::odbc::ExecDirect(st.get(), sql)))
      return platform::odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
    if (value && platform::odbc::Succeeded(SQLFetch(st.get()))) {
      char text[256] = {};
      SQLLEN n = 0;
      SQLGetData(st.get(), 1, SQL_C_CHAR, text, sizeof text, &n);
      *value = text;
    }
    return std::string();
  };
  for (const char* sql : {"SELECT Passwd FROM KIVConfig.dbo.tblPeople", "SELECT * FROM compat.logon_secret",
                          "DELETE FROM compat.logon_failures"})
    EXPECT_NE(run(sql).find("permission denied"), std::string::npos) << sql;
  EXPECT_EQ(run("SELECT LoginName, FName FROM KIVConfig.dbo.tblPeople"), "");

  // The parameters come with a challenge of the session's, a new one each time.
  std::string known, unknown, again, knownAgain;
  EXPECT_EQ(run("SELECT compat.logon_parameters('Ann')", &known), "");
  EXPECT_EQ(run("SELECT compat.logon_parameters('Ann')", &knownAgain), "");
  EXPECT_NE(known, knownAgain);
  // The parameters are the scheme, work and salt, then a blank and the challenge. Cutting at the
  // blank leaves the part that must stay the same between calls.
  const auto withoutChallenge = [](const std::string& p) { return p.substr(0, p.find(' ')); };
  const std::string stored = Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1");
  // What the server hands out is the stored value up to its last '$'; the part behind it, the
  // digest of the key, is held back.
  EXPECT_EQ(withoutChallenge(known), stored.substr(0, stored.rfind('$')));
  EXPECT_EQ(withoutChallenge(knownAgain), withoutChallenge(known));
  // An unknown login gets parameters of the same form and length, and the same ones in either
  // case, so the answer does not tell whether the login exists.
  EXPECT_EQ(run("SELECT compat.logon_parameters('nobody')", &unknown), "");
  EXPECT_EQ(run("SELECT compat.logon_parameters('NOBODY')", &again), "");
  EXPECT_EQ(withoutChallenge(unknown), withoutChallenge(again));
  EXPECT_EQ(unknown.size(), known.size()) << unknown;
  EXPECT_EQ(unknown.rfind("$pbkdf2-sha256$100000$", 0), 0u) << unknown;
  // The stored hash is no key: what it keeps of the key is a digest.
  const std::string storedKey = stored.substr(stored.rfind('$') + 1);
  EXPECT_EQ(storedKey.rfind('@', 0), 0u) << stored;
  // Tries the stored value whole, its last part, and that part without the '@' marker. Each answer
  // is preceded by a new challenge, so it is refused for its content and not for lack of a
  // challenge.
  for (const std::string& forged : {stored, storedKey, storedKey.substr(1)}) {
    std::string answer;
    EXPECT_EQ(run("SELECT compat.logon_parameters('ann')"), "");
    EXPECT_EQ(run("SELECT compat.logon_answer('ann', '" + forged + "')", &answer), "");
    EXPECT_EQ(answer, "0") << forged;
  }
  EXPECT_EQ(Sql("SELECT Failures FROM compat.logon_failures"), "3");
  // The three refusals above count as failures. Left in place, they would lock the login during
  // the nine wrong passwords below, since 3 + 9 is more than ten.
  Sql("DELETE FROM compat.logon_failures");

  std::string companyName;
  int companyId = 0;
  for (int i = 0; i < 9; ++i) ASSERT_EQ(Logon("ann", "wrong", companyName, &companyId), 0);
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 1) << "nine failures do not lock";
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Logon("ann", "wrong", companyName, &companyId), 0);
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 0) << "ten lock the login out";
  // Moves the last failure back past the fifteen minutes of the lockout, so the test need not wait
  // for it to end.
  Sql("UPDATE compat.logon_failures SET LastFailure = LastFailure - interval '16 minutes'");
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 1) << "for a quarter of an hour";
  // The successful logon removed the login's failures, so counting starts again from nothing.
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.logon_failures"), "0");

  // A changed password logs on; the old one no longer does.
  ASSERT_EQ(ModifyPassword(1, "Other 2"), 1);
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 0);
  EXPECT_EQ(Logon("ann", "Other 2", companyName, &companyId), 1);
}

// A guess counts whatever its caller does: cancelled by a statement timeout
// or made in a transaction that is rolled back, it is counted before the key
// is compared, and the login is locked out all the same.
TEST_F(ConfigDb, CancelledAndRolledBackGuessesAreCountedAndLockTheLogin) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("ann", 1), 1);
  namespace odbc = platform::odbc;
  // With an error set, the guess must fail with that text. A null error means that both statements
  // run normally and only the rollback tries to undo the count.
  const struct {
    const char* trick;
    bool inTransaction;
    const char* setting;
    const char* error;  // what the guess answers
  } tricks[] = {
      {"cancelled by a 150 ms statement timeout", false, "SET statement_timeout = 150", "statement timeout"},
      {"inside BEGIN ... ROLLBACK", true, "SET statement_timeout = 0", nullptr},
  };
  std::string companyName;
  int companyId = 0;
  for (const auto& t : tricks) {
    Sql("DELETE FROM compat.logon_failures");
    // A new connection for each case, so the statement timeout of one does not carry over to the
    // next.
    odbc::Handle dbc = ledgertest::Connect();
    auto exec = [&](const std::string& sql) {
      odbc::Handle st = odbc::AllocStatement(dbc.get());
      if (odbc::Succeeded(odbc::ExecDirect(st.get(), sql))) return std::string();
      return odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
    };
    ASSERT_EQ(exec(t.setting), "") << t.trick;
    // Thirty guesses go well past the ten that lock the login, which shows that further guesses
    // neither raise the count nor clear it.
    for (int i = 0; i < 30; ++i) {
      if (t.inTransaction) {
        // With autocommit off the next statement opens a transaction, so the challenge and the
        // answer both fall inside the one that is rolled back.
        ASSERT_TRUE(odbc::Succeeded(
            SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
      }
      std::string answer = exec("SELECT compat.logon_parameters('ann')");
      // The key is sent only if the challenge was obtained. An error in either step stays in
      // answer and is checked below.
      if (answer.empty()) answer = exec("SELECT compat.logon_answer('ann', 'Z3Vlc3M" + std::to_string(i) + "')");
      if (t.error) {
        EXPECT_NE(answer.find(t.error), std::string::npos) << t.trick << ": " << answer;
      } else {
        EXPECT_EQ(answer, "") << t.trick;
      }
      // The rollback comes before the count is read, so the number checked is what outlived it: 1
      // after guess 0, 10 after guess 9, and still 10 after guess 29.
      if (t.inTransaction) {
        ASSERT_TRUE(odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK)));
        ASSERT_TRUE(odbc::Succeeded(
            SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)));
      }
      // Each guess up to the lockout is one failure; the login stays locked then.
      ASSERT_EQ(Sql("SELECT Failures FROM compat.logon_failures WHERE LoginName = 'ANN'"),
                std::to_string(std::min(i + 1, 10)))
          << t.trick << ", guess " << i;
    }
    // Even the right password is refused, so the count has its effect on the real logon and is not
    // just a number in the table.
    EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 0) << t.trick << ": the login is locked out";
  }
  Sql("DELETE FROM compat.logon_failures");
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 1);
}

// A hash stored by an earlier installation with the key itself keeps
// logging on, and is stored with the key's digest from then on.
TEST_F(ConfigDb, AHashStoredWithItsKeyIsConvertedOnTheNextLogon) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("old", 1), 1);
  // HashPassword puts the key itself behind the last '$'. Writing that straight into the table
  // produces the earlier form, which AddUser no longer stores.
  const std::string hash = detail::HashPassword("Secret 9");
  Sql("UPDATE KIVConfig.tblPeople SET Passwd = '" + hash + "'");
  std::string companyName;
  int companyId = 0;
  EXPECT_EQ(Logon("old", "Secret 8", companyName, &companyId), 0);
  // A wrong password converts nothing; the stored value changes only once the key has been proven.
  EXPECT_EQ(Sql("SELECT Passwd FROM KIVConfig.tblPeople"), hash);
  EXPECT_EQ(Logon("old", "Secret 9", companyName, &companyId), 1);
  const std::string stored = Sql("SELECT Passwd FROM KIVConfig.tblPeople");
  // The conversion keeps scheme, work and salt, so the same password still leads to the same key.
  // Only the last part changes, from the key to '@' and its digest.
  EXPECT_EQ(stored.substr(0, stored.rfind('$')), hash.substr(0, hash.rfind('$')));
  EXPECT_EQ(stored.substr(stored.rfind('$') + 1, 1), "@") << stored;
  EXPECT_EQ(Logon("old", "Secret 9", companyName, &companyId), 1);
  // The key answers a challenge; the stored digest does not.
  EXPECT_EQ(LogonAnswerWithKey("old", hash.substr(hash.rfind('$') + 1)), "1") << "the key still logs on";
  EXPECT_EQ(LogonAnswerWithKey("old", stored.substr(stored.rfind('$') + 1)), "0");
}

TEST_F(ConfigDb, PlainPasswordOfAnEarlierInstallationIsReplacedByAHash) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("old", 1), 1);
  // The blanks at the end imitate a padded column. They are ignored in the comparison, while upper
  // and lower case still count: "plain99" fails and "Plain99" logs on.
  Sql("UPDATE KIVConfig.tblPeople SET Passwd = 'Plain99   ' WHERE NumericID = 1");
  std::string companyName;
  int companyId = 0;
  EXPECT_EQ(Logon("old", "plain99", companyName, &companyId), 0);
  EXPECT_EQ(Sql("SELECT Passwd FROM KIVConfig.tblPeople"), "Plain99   ");
  EXPECT_EQ(Logon("old", "Plain99", companyName, &companyId), 1);
  // The first successful logon replaced the plain text by a hash, and the next line logs on
  // against that hash.
  EXPECT_EQ(Sql("SELECT Passwd FROM KIVConfig.tblPeople").rfind("$pbkdf2-sha256$", 0), 0u);
  EXPECT_EQ(Logon("old", "Plain99", companyName, &companyId), 1);
  // An empty stored value admits nobody.
  Sql("UPDATE KIVConfig.tblPeople SET Passwd = NULL");
  EXPECT_EQ(Logon("old", "", companyName, &companyId), 0);
}

TEST_F(ConfigDb, UsersAreKeptWithoutTheirPasswords) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("ann", 1), 1);
  {
    BoxScript boxes;
    boxes.Expect("User Already Exists");
    // Logins are compared without regard to case, so "ANN" collides with "ann". The refusal also
    // leaves the counter at 1.
    EXPECT_EQ(User("ANN", 1), 0);
  }
  EXPECT_EQ(Sql("SELECT NumPeople FROM KIVConfig.tblMaxValues"), "1");  // no id used

  UserInfo info;
  ASSERT_EQ(GetUserInfo(1, info), 1);
  EXPECT_EQ(info.companyName, "Lab");
  EXPECT_EQ(info.login, "ann");
  EXPECT_EQ(info.lastName, "O'Hara");
  EXPECT_EQ(info.barcode, "P000000001I");
  EXPECT_EQ(info.defaultDatabaseId, 0);
  EXPECT_EQ(GetUserInfo(99, info), 0);

  const std::string hash = Sql("SELECT Passwd FROM KIVConfig.tblPeople");
  EXPECT_EQ(ModifyUserInfo(1, "Anne", "Lee", "M", "1", "e", "a", "n", ""), 1);
  EXPECT_EQ(Sql("SELECT Passwd FROM KIVConfig.tblPeople"), hash);  // empty password: kept
  std::string companyName;
  int companyId = 0;
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 1);
  EXPECT_EQ(ModifyPassword(1, "Other2"), 1);
  EXPECT_EQ(Logon("ann", "Secret1", companyName, &companyId), 0);
  EXPECT_EQ(Logon("ann", "Other2", companyName, &companyId), 1);
  // A password that is not empty is changed together with the details, in contrast to the call
  // above that kept the old one.
  EXPECT_EQ(ModifyUserInfo(1, "Anne", "Lee", "M", "1", "e", "a", "n", "Third3"), 1);
  EXPECT_EQ(Logon("ann", "Third3", companyName, &companyId), 1);

  // The grant is there so that the removal has something to clean up: a removed user must not
  // leave rows in tblPrivileges.
  const long object = AddObject("Write Access", 2, "XX", "", "arrabel", "");
  ASSERT_EQ(AddPrivilege(1, object), 1);
  EXPECT_EQ(RemoveUser(1), 1);
  // The two counts are joined as text, so "00" means that both tables are empty.
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPeople") + Sql("SELECT count(*) FROM KIVConfig.tblPrivileges"),
            "00");
}

TEST_F(ConfigDb, PasswordsAreStoredAsTypedAndCheckedAsTyped) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  std::string companyName;
  int companyId = 0;
  // Each way of setting a password, with blanks around it: only the entry
  // as typed logs on afterwards.
  ASSERT_EQ(User("ann", 1, " One 1 "), 1);
  // The first entry only returns 1 because the user was already added with that password above;
  // the other two change it when they are run.
  const struct {
    const char* how;
    std::function<int()> set;
    const char* password;
  } cases[] = {
      {"AddUser", [] { return 1; }, " One 1 "},
      {"ModifyPassword", [] { return ModifyPassword(1, "  Two 2"); }, "  Two 2"},
      {"ModifyUserInfo", [] { return ModifyUserInfo(1, "Ann", "O'Hara", "", "", "", "", "", "Three 3\t"); },
       "Three 3\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_EQ(c.set(), 1);
    EXPECT_EQ(Logon("ann", c.password, companyName, &companyId), 1);
    const std::string typed = c.password;
    const std::size_t first = typed.find_first_not_of(" \t");
    // Strips the outer blanks and keeps inner ones: " One 1 " has its first character at 1 and its
    // last at 5, which gives the five characters "One 1". Logging on with this must fail.
    const std::string trimmed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    EXPECT_EQ(Logon("ann", trimmed, companyName, &companyId), 0);
  }
  // Blanks alone are no new password for the user record.
  const std::string hash = Sql("SELECT Passwd FROM KIVConfig.tblPeople");
  EXPECT_EQ(ModifyUserInfo(1, "Ann", "O'Hara", "", "", "", "", "", "   "), 1);
  EXPECT_EQ(Sql("SELECT Passwd FROM KIVConfig.tblPeople"), hash);

  // No such user: nothing was changed, and the result says so.
  EXPECT_EQ(ModifyPassword(99, "Four4"), 0);
  EXPECT_EQ(Sql("SELECT Passwd FROM KIVConfig.tblPeople"), hash);
}

TEST_F(ConfigDb, BarcodesOfUsers) {
  // The number is written in base 36, so 35 is Z and 36 is 10. The last character agrees with
  // ComputeChecksumChar: "P000000001" sums to 80 + 48 * 44 + 49 * 10 = 2682, and 2682 % 36 = 18 is
  // 'I'.
  const std::map<int, std::string> cases = {{1, "P000000001I"}, {35, "P00000000ZW"}, {36, "P000000010H"}};
  for (const auto& [n, expected] : cases) {
    std::string code;
    EXPECT_EQ(CreateElevenDigitBarcode(n, "P", code), 1);
    EXPECT_EQ(code, expected) << n;
  }
}

TEST_F(ConfigDb, CompaniesWithUsersAreNotRemoved) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  // The name is stored without its outer blanks and with its apostrophe intact, as read back
  // below.
  ASSERT_EQ(AddCompany(Company("  Other's  ")), 2);
  ASSERT_EQ(User("ann", 2), 1);
  CompanyInfo info;
  ASSERT_EQ(GetCompanyInfo(2, info), 1);
  EXPECT_EQ(info.name, "Other's");
  EXPECT_EQ(info.notes, "note");
  info.phone = "123";
  EXPECT_EQ(ModifyCompanyInfo(2, info), 1);
  ASSERT_EQ(GetCompanyInfo(2, info), 1);
  EXPECT_EQ(info.phone, "123");
  {
    BoxScript boxes;
    boxes.Expect("This company still contains active users.");
    EXPECT_EQ(RemoveCompany(2), 0);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblCompany"), "2");
  // Company 1 has no users and can go; company 2 was refused because "ann" belongs to it.
  EXPECT_EQ(RemoveCompany(1), 1);
  EXPECT_EQ(GetCompanyInfo(1, info), 0);
}

TEST_F(ConfigDb, PrivilegesGrantedAndChecked) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("admin", 1), 1);
  ASSERT_EQ(User("ann", 1), 2);
  const long write = AddObject("Write Access", 2, "XX", "", "arrabel", "");
  const long create = AddObject("Create Database", 2, "XX", "", "arrabel", "");
  ASSERT_GT(write, 0);
  ASSERT_GT(create, 0);
  EXPECT_EQ(GetObjectID("Write Access"), write);
  EXPECT_EQ(GetObjectID("Nothing"), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE DateCreated IS NOT NULL"), "2");

  EXPECT_EQ(VerifyPrivilege(2, "Write Access"), 0);
  EXPECT_EQ(AddPrivilege(2, write), 1);
  EXPECT_EQ(AddPrivilege(2, create), 1);
  EXPECT_EQ(VerifyPrivilege(2, "Write Access"), 1);
  // Object names are matched without regard to case.
  EXPECT_EQ(VerifyPrivilege(2, "write access"), 1);
  // The quotes are part of the name that is looked up, so the condition behind them is not run as
  // SQL and no object matches.
  EXPECT_EQ(VerifyPrivilege(2, "Write Access' OR 'a'='a"), 0);
  EXPECT_EQ(VerifyPrivilege(1, "Write Access"), 0);
  EXPECT_EQ(RemovePrivilege(2, write), 1);
  EXPECT_EQ(VerifyPrivilege(2, "Write Access"), 0);
  EXPECT_EQ(VerifyPrivilege(2, "Create Database"), 1);
  EXPECT_EQ(AddPrivilege(2, write), 1);
  EXPECT_EQ(RemovePrivilege(2, -1), 1);  // every grant of the user
  EXPECT_EQ(VerifyPrivilege(2, "Create Database"), 0);

  EXPECT_EQ(AddPrivilege(2, write), 1);
  // Removing the object takes the grants on it along, so none is left pointing to a missing id.
  EXPECT_EQ(RemoveObject(write), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPrivileges"), "0");

  // The user really holds this grant, so the 0 from VerifyPrivilege below comes from the closed
  // connection and not from a missing privilege.
  AddPrivilege(2, create);
  CloseConnection();
  BoxScript boxes;  // no box
  EXPECT_EQ(VerifyPrivilege(2, "Create Database"), 0);
  // -1 tells a failed lookup from the 0 of a name that does not exist.
  EXPECT_EQ(GetObjectID("Create Database"), -1);
  EXPECT_EQ(AddObject("x", 2, "XX", "", "", ""), 0);
  // Removing a grant is the one operation that reports the closed connection.
  boxes.Expect("RemovePrivilege:SQLExecDirect");
  EXPECT_EQ(RemovePrivilege(2, -1), 0);
}

TEST_F(ConfigDb, DatabasesDefaultsAndVersions) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(User("admin", 1), 1);
  ASSERT_EQ(User("ann", 1), 2);
  // The registration below is recorded under the session's user, which is why createdBy reads
  // "ann".
  SetLogonValues(2, 1, "ann", "Ann O'Hara", "");
  std::string version;
  ASSERT_EQ(GetDatabaseVersion("KIVConfig", version), 1);
  EXPECT_FALSE(version.empty());
  const long db = RegisterCustomerDatabase("Cust01", "C1", "/data/Cust01", 1);
  ASSERT_GT(db, 0);
  // Registering also grants the database: both the logged-on user 2 and user 1 hold it without a
  // call to AddPrivilege.
  EXPECT_EQ(VerifyPrivilege(2, "Cust01"), 1);
  EXPECT_EQ(VerifyPrivilege(1, "Cust01"), 1);

  DatabaseInfo info;
  ASSERT_EQ(GetDatabaseInfo(db, info), 1);
  EXPECT_EQ(info.name, "Cust01");
  EXPECT_EQ(info.brontelId, "C1");
  EXPECT_EQ(info.location, "/data/Cust01");
  EXPECT_EQ(info.createdBy, "ann");
  // A newly registered database starts with the version of the configuration database.
  EXPECT_EQ(info.version, version);
  EXPECT_FALSE(info.dateCreated.empty());
  EXPECT_EQ(UpdateDatabaseInfo(db, "9.9", "it's new"), 1);
  ASSERT_EQ(GetDatabaseInfo(db, info), 1);
  EXPECT_EQ(info.notes, "it's new");
  EXPECT_EQ(info.version, "9.9");

  EXPECT_EQ(GetDefaultDB(2), 0);
  EXPECT_EQ(SetDefaultDB(2, static_cast<int>(db)), 1);
  EXPECT_EQ(GetDefaultDB(2), db);
  // The ids arrive as text, and one that is not a number is refused.
  EXPECT_EQ(UpdateDefaultDB("2", "x7"), 0);
  EXPECT_EQ(UpdateDefaultDB("1", std::to_string(db)), 1);
  EXPECT_EQ(GetDefaultDB(1), db);

  // Makes Cust01 the database in use. Unregistering it must then clear three things: the defaults
  // of its users, its object row and the name of the current database.
  ConfigureLedgerin("Cust01", "C1", "/data/Cust01", nullptr);
  EXPECT_EQ(UnregisterCustomerDatabase(db), 1);
  EXPECT_EQ(GetDefaultDB(1), 0);
  EXPECT_EQ(GetObjectID("Cust01"), 0);
  std::string name;
  GetDatabaseName(name);
  EXPECT_EQ(name, "");
}

TEST_F(ConfigDb, EnumeratorsHandBackOneRowPerCall) {
  ASSERT_EQ(AddCompany(Company("Lab")), 1);
  ASSERT_EQ(AddCompany(Company("Beta")), 2);
  ASSERT_EQ(User("admin", 1), 1);
  ASSERT_EQ(User("zed", 1), 2);
  ASSERT_EQ(User("amy", 2), 3);
  const long write = AddObject("Write Access", 2, "XX", "", "", "");
  const long create = AddObject("Create Database", 2, "XX", "", "", "");
  const long cust = AddObject("Cust01", 1, "C1", "", "", "");
  AddPrivilege(3, write);
  AddPrivilege(3, cust);

  // Calls GetObjects until it answers 0 and joins the rows. User 0 stands for no restriction to a
  // user's grants; at the end the name must have been emptied.
  auto objects = [](long user, long type) {
    std::string out, name;
    long id = -5;
    while (GetObjects(user, type, name, &id)) out += name + "=" + std::to_string(id) + ";";
    EXPECT_EQ(name, "");
    return out;
  };
  EXPECT_EQ(objects(0, 2),
            "Create Database=" + std::to_string(create) + ";Write Access=" + std::to_string(write) + ";");
  EXPECT_EQ(objects(3, 2), "Write Access=" + std::to_string(write) + ";");
  EXPECT_EQ(objects(2, 2), "");

  std::string name, first, last, out;
  long id = 0;
  while (GetAllCompanies(name, &id)) out += name + ";";
  // The order is by name and not by id: "Lab" was added first but comes second.
  EXPECT_EQ(out, "Beta;Lab;");
  out.clear();
  while (GetDatabases(3, name, &id)) out += name + ";";
  EXPECT_EQ(out, "Cust01;");
  out.clear();
  while (GetUsers(1, name, first, last, &id)) out += name + ";";
  EXPECT_EQ(out, "amy;zed;");  // company 1: every user but user 1
  EXPECT_EQ(id, 0);
  out.clear();
  while (GetUsers(2, name, first, last, &id)) out += name + "," + first + "," + last + ";";
  EXPECT_EQ(out, "amy,Ann,O'Hara;");
  out.clear();
  while (GetUserPrivileges(3, &id, name)) out += name + ";";
  // Only the length is compared, 13 + 7 = 20 characters, so the two grants may come in either
  // order.
  EXPECT_EQ(out.size(), std::string("Write Access;Cust01;").size());
  EXPECT_EQ(id, 0);

  // One left open is ended by the next one; its arguments stay fixed.
  ASSERT_EQ(GetUsers(1, name, first, last, &id), 1);
  // Starting the companies ends the user list opened just before, and the first row is the first
  // company.
  ASSERT_EQ(GetAllCompanies(name, &id), 1);
  EXPECT_EQ(name, "Beta");
  ASSERT_EQ(GetAllCompanies(name, &id), 1);
  EXPECT_EQ(name, "Lab");
  EXPECT_EQ(GetAllCompanies(name, &id), 0);
  ASSERT_EQ(GetObjects(3, 2, name, &id), 1);
  // The new arguments are ignored while an enumeration is open. The first one, user 3 and type 2,
  // had a single row and is now finished; a new one for user 0 and type 1 would have found
  // "Cust01".
  EXPECT_EQ(GetObjects(0, 1, name, &id), 0);  // still the first enumeration
  // Closing the connection ends an open enumeration.
  ASSERT_EQ(GetAllCompanies(name, &id), 1);
  CloseConnection();
  EXPECT_EQ(GetAllCompanies(name, &id), 0);
  ASSERT_EQ(OpenConnection(), 1);
  // After reconnecting the enumeration starts from the first row again instead of going on after
  // "Beta".
  ASSERT_EQ(GetAllCompanies(name, &id), 1);
  EXPECT_EQ(name, "Beta");
  // Reads to the end so that no enumeration is left open when the test finishes.
  while (GetAllCompanies(name, &id)) {
  }
}

}  // namespace
