// The administration of the configuration database through the server's
// definer functions: the clients' account cannot write the users,
// companies, named objects and grants itself; every change is made for the
// user that the session logged on as, who must be an administrator (or the
// user on their own row).

#include "LedgerFixture.h"
#include "common/Shared.h"
#include "common/ledgerin/ConfigDatabase.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::Sql;

namespace {

namespace odbc = platform::odbc;

// Runs one statement on a connection of the account; empty when it
// succeeded, else the diagnostics. value: the first column of the first row.
std::string AccountRun(const std::string& sql, std::string* value = nullptr) {
  odbc::Handle dbc = ledgertest::Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  const SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) return odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  if (value && odbc::Succeeded(SQLFetch(st.get()))) {
    char text[512] = {};
    SQLLEN n = 0;
    SQLGetData(st.get(), 1, SQL_C_CHAR, text, sizeof text, &n);
    *value = text;
  }
  return std::string();
}

class Administration : public ledgertest::LedgerTest {
 protected:
  // A new installation: its first company and user added before anyone
  // logged on, then its administrator "root" (user 1, holding "Create
  // User", "Create Company" and "Create Database") and a plain user "pat".
  void SetUp() override {
    LedgerTest::SetUp();
    ledgertest::EmptyConfiguration();
    ASSERT_EQ(OpenConnection(), 1);
    CompanyInfo lab;
    lab.name = "Lab";
    ASSERT_EQ(AddCompany(lab), 1);
    ASSERT_EQ(AddUser("root", "R", "Oot", "", "", "", "", "", "Root-Pass1", 1), 1);
    for (const char* name : {"Create User", "Create Company", "Create Database"}) {
      const long id = AddObject(name, 2, "XX", "", "test", "");
      ASSERT_GT(id, 0) << name;
      ASSERT_EQ(AddPrivilege(1, id), 1) << name;
    }
    ASSERT_EQ(AddUser("pat", "Pat", "Doe", "", "", "", "", "", "Pat-Pass1", 1), 2);
  }

  static int LogOn(const std::string& login, const std::string& password) {
    std::string company;
    int companyId = 0;
    return Logon(login, password, company, &companyId);
  }
};

TEST_F(Administration, TheAccountWritesNoneOfTheAdministeredTablesItself) {
  struct Case {
    const char* sql;
  };
  const Case cases[] = {
      {"INSERT INTO KIVConfig.dbo.tblPeople (NumericID, LoginName) VALUES (50, 'intruder')"},
      {"UPDATE KIVConfig.dbo.tblPeople SET CompanyID = 2 WHERE NumericID = 2"},
      {"DELETE FROM KIVConfig.dbo.tblPeople WHERE NumericID = 2"},
      {"INSERT INTO KIVConfig.dbo.tblPrivileges (UserID, ObjectID) VALUES (2, 1)"},
      {"UPDATE KIVConfig.dbo.tblPrivileges SET UserID = 2 WHERE UserID = 1"},
      {"DELETE FROM KIVConfig.dbo.tblPrivileges"},
      {"INSERT INTO KIVConfig.dbo.tblCompany (NumericID, CompanyName) VALUES (50, 'Intruders')"},
      {"UPDATE KIVConfig.dbo.tblCompany SET Notes = 'taken' WHERE NumericID = 1"},
      {"INSERT INTO KIVConfig.dbo.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (50, 'X', 1, 'ZZ')"},
      {"UPDATE KIVConfig.dbo.tblObjects SET ObjectName = 'Create User' WHERE NumericID = 1"},
      {"DELETE FROM KIVConfig.dbo.tblObjects"},
      // Nor through the functions that check the proof and who acts, and
      // bind a session to a user, which they only call.
      {"SELECT compat.config_actor('Create User')"},
      {"SELECT compat.logon_proven('root', 'x')"},
      {"SELECT compat.logon_bind(1)"},
  };
  for (const Case& c : cases) EXPECT_NE(AccountRun(c.sql).find("permission denied"), std::string::npos) << c.sql;
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPeople") + Sql("SELECT count(*) FROM KIVConfig.tblPrivileges") +
                Sql("SELECT count(*) FROM KIVConfig.tblCompany") + Sql("SELECT count(*) FROM KIVConfig.tblObjects"),
            "2313");
  // Reading stays open to the clients.
  EXPECT_EQ(AccountRun("SELECT LoginName FROM KIVConfig.dbo.tblPeople WHERE NumericID = 2"), "");
}

TEST_F(Administration, EachOperationWorksForTheLoggedOnAdministrator) {
  ASSERT_EQ(LogOn("root", "Root-Pass1"), 1);
  CompanyInfo c;
  c.name = "Partner";
  c.phone = "555";
  const long company = AddCompany(c);
  ASSERT_EQ(company, 2);
  c.notes = "changed";
  EXPECT_EQ(ModifyCompanyInfo(company, c), 1);
  EXPECT_EQ(Sql("SELECT Phone || '|' || Notes FROM KIVConfig.tblCompany WHERE NumericID = 2"), "555|changed");

  const long user = AddUser("kim", "Kim", "Roe", "", "", "", "", "", "Kim-Pass1", company);
  ASSERT_EQ(user, 3);
  EXPECT_EQ(ModifyUserInfo(user, "Kim", "Lee", "", "1", "k@lab", "", "n", ""), 1);
  EXPECT_EQ(Sql("SELECT LName FROM KIVConfig.tblPeople WHERE NumericID = 3"), "Lee");
  EXPECT_EQ(ModifyPassword(user, "Kim-Pass2"), 1);
  const long database = RegisterCustomerDatabase("Cust07", "07", "/data/Cust07", 1);
  ASSERT_GT(database, 0);
  EXPECT_EQ(AddPrivilege(user, database), 1);
  EXPECT_EQ(VerifyPrivilege(user, "Cust07"), 1);
  EXPECT_EQ(SetDefaultDB(static_cast<int>(user), static_cast<int>(database)), 1);
  EXPECT_EQ(UpdateDefaultDB(std::to_string(user), std::to_string(database)), 1);
  EXPECT_EQ(GetDefaultDB(user), database);
  EXPECT_EQ(UpdateDatabaseInfo(database, "2.6.1", "kept here"), 1);
  EXPECT_EQ(Sql("SELECT VersionInfo || '|' || Notes FROM KIVConfig.tblObjects WHERE ObjectName = 'Cust07'"),
            "2.6.1|kept here");
  EXPECT_EQ(RemovePrivilege(user, database), 1);
  EXPECT_EQ(VerifyPrivilege(user, "Cust07"), 0);
  const long other = AddObject("Transfer", 2, "XX", "", "root", "");
  ASSERT_GT(other, 0);
  EXPECT_EQ(AddPrivilege(user, other), 1);
  EXPECT_EQ(RemovePrivilege(user, -1), 1);
  EXPECT_EQ(RemoveObject(other), 1);
  EXPECT_EQ(UnregisterCustomerDatabase(database), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblObjects WHERE NumericID IN (" + std::to_string(other) + ", " +
                std::to_string(database) + ")"),
            "0");
  EXPECT_EQ(Sql("SELECT DatabaseID IS NULL FROM KIVConfig.tblPeople WHERE NumericID = 3"), "t");
  EXPECT_EQ(RemoveUser(user), 1);
  EXPECT_EQ(RemoveCompany(company), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPeople") + Sql("SELECT count(*) FROM KIVConfig.tblCompany"), "21");
  // No key was refused on the way.
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.logon_failures"), "0");
}

TEST_F(Administration, AWrongKeyOrAUserWithoutThePrivilegeChangesNothing) {
  // The account calling the functions itself on a session that did not log
  // on: refused.
  std::string answer;
  EXPECT_EQ(AccountRun("SELECT compat.config_add_company(9, 'Intruders', '', '', '', '', '', '', '')", &answer), "");
  EXPECT_EQ(answer, std::to_string(detail::kNotProven));
  EXPECT_EQ(AccountRun("SELECT compat.config_add_privilege(2, 1)", &answer), "");
  EXPECT_EQ(answer, std::to_string(detail::kNotProven));
  // A locked-out administrator's right password is refused.
  Sql("INSERT INTO compat.logon_failures (LoginName, Failures, LastFailure) VALUES ('ROOT', 10, localtimestamp)");
  ASSERT_EQ(LogOn("root", "Root-Pass1"), 0);
  Sql("DELETE FROM compat.logon_failures");

  // A plain user proves their key but holds no privilege.
  ASSERT_EQ(LogOn("pat", "Pat-Pass1"), 2);
  CompanyInfo c;
  c.name = "Pat's";
  {
    BoxScript boxes;
    boxes.Expect("may not make this change");
    EXPECT_EQ(AddCompany(c), 0);
    boxes.Expect("may not make this change");
    EXPECT_EQ(AddPrivilege(2, 1), 0);
    boxes.Expect("may not make this change");
    EXPECT_EQ(ModifyPassword(1, "Taken-1"), 0);
    boxes.Expect("may not make this change");
    EXPECT_EQ(RemoveUser(1), 0);
  }
  // A logon that no longer holds (the password was changed elsewhere).
  ASSERT_EQ(LogOn("root", "Root-Pass1"), 1);
  Sql("UPDATE KIVConfig.tblPeople SET Passwd = (SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 2) "
      "WHERE NumericID = 1");
  {
    BoxScript boxes;
    boxes.Expect("did not accept the password");
    EXPECT_EQ(AddCompany(c), 0);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblCompany") + Sql("SELECT count(*) FROM KIVConfig.tblPrivileges") +
                Sql("SELECT count(*) FROM KIVConfig.tblPeople"),
            "132");
  EXPECT_EQ(Sql("SELECT NumCompanies FROM KIVConfig.tblMaxValues"), "1");  // a refused add keeps no id
}

TEST_F(Administration, AUserChangesTheirOwnPasswordAndDetailsOnTheirLogon) {
  ASSERT_EQ(LogOn("pat", "Pat-Pass1"), 2);
  ASSERT_EQ(ModifyPassword(2, "Pat-Pass2"), 1);
  // The session goes on acting for the user after their own change.
  EXPECT_EQ(ModifyUserInfo(2, "Pat", "Moss", "", "", "", "", "", "Pat-Pass3"), 1);
  EXPECT_EQ(SetDefaultDB(2, 0), 1);
  EXPECT_EQ(LogOn("pat", "Pat-Pass2"), 0);
  EXPECT_EQ(LogOn("pat", "Pat-Pass3"), 2);
  EXPECT_EQ(Sql("SELECT LName FROM KIVConfig.tblPeople WHERE NumericID = 2"), "Moss");
  // Another user's row is not theirs to change.
  BoxScript boxes;
  boxes.Expect("may not make this change");
  EXPECT_EQ(SetDefaultDB(1, 0), 0);
}

}  // namespace
