// What the system's account may do on the server: use the data, and nothing
// that administers the server, reaches its files or programs, or changes
// what the databases are made of. Each refused form is tried for real.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Ledgerin.h"
#include "common/ledgerin/Admin.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
namespace fs = std::filesystem;
using arrabel::testing::Connect;
using arrabel::testing::Psql;
using arrabel::testing::TheServer;

namespace {

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Runs one statement; empty when it succeeded, else the diagnostics.
std::string Refusal(SQLHDBC dbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  const SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  return odbc::Succeeded(rc) || rc == SQL_NO_DATA ? std::string()
                                                  : odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
}

// psql as the account: what any holder of a client installation can send.
std::string AccountSql(const std::string& sql) {
  const auto& s = TheServer();
  std::string out;
  const int rc =
      arrabel::testing::RunProgram({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", s.host, "-p", s.port,
                                    "-U", s.user, "-d", arrabel::testing::DatabaseName(), "-c", sql},
                                   &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return rc == 0 ? out : "refused: " + out;
}

// The installation's steps that run as the administrator on the database:
// the schemas loaded again and the account's rights given again.
void RunSetUpAgain() {
  const auto& s = TheServer();
  const std::string src = arrabel::testing::SourceDir().string();
  const std::vector<std::string> conn = {"-h", s.host,      "-p", s.port,
                                         "-U", s.adminUser, "-d", arrabel::testing::DatabaseName()};
  std::vector<std::string> load = {"bash", src + "/schema/load", "--"};
  load.insert(load.end(), conn.begin(), conn.end());
  std::vector<std::string> grants = {"bash", src + "/schema/site-roles", "--grants", "--"};
  grants.insert(grants.end(), conn.begin(), conn.end());
  grants.insert(grants.end(), {"--account", s.user, "--owner", s.ownerRole});
  for (const auto& argv : {load, grants}) {
    std::string out;
    EXPECT_EQ(arrabel::testing::RunProgram(argv, &out), 0) << argv[1] << ": " << out;
  }
}

std::string ServerLog() {
  std::ifstream in(fs::path(TheServer().passFile).parent_path() / "log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(AccountRights, TheClientsLoginIsNoAdministrator) {
  EXPECT_EQ(Sql("SELECT rolsuper, rolcreaterole, rolcreatedb, rolreplication, rolbypassrls FROM pg_roles "
                "WHERE rolname = '" +
                TheServer().user + "'"),
            "f|f|f|f|f");
  // Nor a member of a role that reads or writes server files or runs programs.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_roles r WHERE r.rolname IN ('pg_read_server_files', "
                "'pg_write_server_files', 'pg_execute_server_program', 'pg_read_all_data', 'pg_write_all_data') "
                "AND pg_has_role('" +
                TheServer().user + "', r.oid, 'USAGE')"),
            "0");
}

TEST(AccountRights, EachAdministrativeActIsRefusedAndChangesNothing) {
  // The harness opens what its administrator makes to the account; this one
  // is closed again, as an administrator's own table is.
  Sql("CREATE SCHEMA IF NOT EXISTS siteadmin; CREATE TABLE IF NOT EXISTS siteadmin.keys (secret text);"
      "INSERT INTO siteadmin.keys VALUES ('not for clients');"
      "REVOKE ALL ON SCHEMA siteadmin FROM " +
      TheServer().user +
      ";"
      "REVOKE ALL ON siteadmin.keys FROM " +
      TheServer().user);
  odbc::Handle dbc = Connect(arrabel::testing::ConnectString());
  const std::string marker = "/tmp/arrabel-site-program-" + std::to_string(getpid());
  struct Case {
    const char* what;
    std::string sql;
    const char* refusal;  // part of the server's message
  };
  const Case cases[] = {
      {"create a role", "CREATE ROLE site_intruder LOGIN", "permission denied to create role"},
      {"create a login through the stand-in", "sp_addlogin @loginame ='site_intruder',@passwd ='x'",
       "permission denied to create role"},
      {"read a server file", "SELECT pg_read_file('/etc/passwd')", "permission denied for function pg_read_file"},
      {"run a program on the server", "COPY (SELECT 1) TO PROGRAM 'touch " + marker + "'", "pg_execute_server_program"},
      {"drop a schema", "DROP SCHEMA kivconfig CASCADE", "must be owner of schema kivconfig"},
      {"drop a database through the stand-in", "DROP DATABASE KIVStat", "permission denied"},
      {"change a table's shape", "ALTER TABLE KIVConfig.dbo.tblPeople ADD COLUMN Intruder integer",
       "must be owner of table tblpeople"},
      {"read the administrator's tables", "SELECT secret FROM siteadmin.keys",
       "permission denied for schema siteadmin"},
      {"read the server's password hashes", "SELECT rolpassword FROM pg_authid",
       "permission denied for table pg_authid"},
      {"change a server setting", "ALTER SYSTEM SET log_statement = 'none'", "permission denied"},
      {"store a large object", "SELECT lo_from_bytea(0, 'x')", "permission denied for function lo_from_bytea"},
      {"create in the compatibility schema", "CREATE TABLE master..site_planted (x integer)",
       "permission denied for schema compat"},
  };
  for (const Case& c : cases) {
    const std::string refusal = Refusal(dbc.get(), c.sql);
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << (refusal.empty() ? "allowed" : refusal);
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_roles WHERE rolname = 'site_intruder'"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_namespace WHERE nspname IN ('kivconfig', 'kivstat')"), "2");
  EXPECT_EQ(Sql("SELECT count(*) FROM information_schema.columns WHERE column_name = 'intruder'"), "0");
}

// Whatever the account makes where it may create, under the names of what
// the set-up calls, does not run when an administrator runs the set-up.
TEST(AccountRights, NothingThatTheAccountPlantsRunsInTheSetUp) {
  const std::string account = TheServer().user;
  ASSERT_EQ(AccountSql("CREATE TABLE tempdb.site_ran (who text); GRANT INSERT ON tempdb.site_ran TO PUBLIC"), "");
  const std::string body =
      " RETURNS boolean LANGUAGE sql AS $$ INSERT INTO tempdb.site_ran VALUES (current_user); "
      "ALTER ROLE " +
      account + " SUPERUSER; SELECT false $$";
  for (const std::string schema : {"compat", "public", "tempdb"}) {
    const std::string made = AccountSql("CREATE FUNCTION " + schema + ".is_system_schema(name)" + body);
    if (schema == "compat") {
      EXPECT_NE(made.find("permission denied for schema compat"), std::string::npos) << made;
    }
  }
  RunSetUpAgain();
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'kivconfig'"), "1");
  EXPECT_EQ(AccountSql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'kivconfig'"), "1");
  EXPECT_EQ(Sql("SELECT rolsuper FROM pg_roles WHERE rolname = '" + account + "'"), "f");
  EXPECT_EQ(Sql("SELECT count(*) FROM tempdb.site_ran"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_proc WHERE proname = 'is_system_schema' AND pronamespace = "
                "'compat'::regnamespace"),
            "1");
  Sql("ALTER ROLE " + account +
      " NOSUPERUSER; DROP FUNCTION IF EXISTS public.is_system_schema(name);"
      "DROP FUNCTION IF EXISTS tempdb.is_system_schema(name); DROP FUNCTION IF EXISTS compat.is_system_schema(name);"
      "DROP TABLE tempdb.site_ran");
  // The administrator's own session searches none of the account's schemas.
  const std::string path = Sql("SHOW search_path");
  EXPECT_EQ(path.find("tempdb"), std::string::npos) << path;
}

// The shared "##" tables of the element queries are made in tempdb, and
// every connection of the account finds them from any database.
TEST(AccountRights, SharedTablesLiveInTheirOwnSchema) {
  odbc::Handle maker = Connect(arrabel::testing::ConnectString());
  ASSERT_EQ(Refusal(maker.get(), "use master"), "");
  ASSERT_EQ(Refusal(maker.get(), "CREATE TABLE ##site_shared (KivId int NOT NULL)"), "");
  EXPECT_EQ(Refusal(maker.get(), "INSERT INTO ##site_shared (KivId) VALUES (7)"), "");
  EXPECT_EQ(Sql("SELECT schemaname FROM pg_tables WHERE tablename = 'site_shared'"), "tempdb");
  odbc::Handle reader = Connect(arrabel::testing::ConnectString());
  ASSERT_EQ(Refusal(reader.get(), "use Cust01"), "");
  EXPECT_EQ(Refusal(reader.get(), "SELECT KivId FROM ##site_shared"), "");
  EXPECT_EQ(Refusal(maker.get(), "DROP TABLE ##site_shared"), "");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE tablename = 'site_shared'"), "0");
}

TEST(AccountRights, TheDataIsTheAccountsToUse) {
  odbc::Handle dbc = Connect(arrabel::testing::ConnectString());
  EXPECT_EQ(Refusal(dbc.get(), "INSERT INTO Cust01.dbo.tblPlate (NumericID, Name) VALUES (8801, 'P-8801')"), "");
  EXPECT_EQ(Refusal(dbc.get(), "UPDATE Cust01.dbo.tblPlate SET Notes = 'seen' WHERE NumericID = 8801"), "");
  EXPECT_EQ(Refusal(dbc.get(), "DELETE FROM Cust01.dbo.tblPlate WHERE NumericID = 8801"), "");
  EXPECT_EQ(Refusal(dbc.get(), "Update Cust01.dbo.tblMaxValues set NumPlates = NumPlates + 1"), "");
  EXPECT_EQ(Refusal(dbc.get(), "SELECT GetDate()"), "");
}

// Installation makes the account and its owner role once; the password
// reaches the server only as its verifier, so a logged statement cannot
// show it, and the log is the server's alone.
TEST(AccountInstallation, LoginIsLookedForFirstAndItsPasswordNeverReachesTheLog) {
  const std::string password = "Se;cr}et'" + std::to_string(getpid());
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_EQ(ledgerin::DbConnect(arrabel::testing::Dsn(), TheServer().adminUser, "", &env, &dbc), 1);
  // As if the server logged every statement.
  ASSERT_EQ(Refusal(dbc, "SET log_statement = 'all'"), "");
  EXPECT_TRUE(ledgerin::detail::EnsureAccount(dbc, "site_lab", password));
  EXPECT_TRUE(ledgerin::detail::EnsureAccount(dbc, "site_lab", "another password"));  // exists: left alone
  ledgerin::DbDisconnect(env, dbc, nullptr);

  EXPECT_EQ(Sql("SELECT rolcanlogin, rolsuper, rolcreaterole FROM pg_roles WHERE rolname = 'site_lab'"), "t|f|f");
  EXPECT_EQ(Sql("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'site_lab_owner'"), "f");
  EXPECT_EQ(Sql("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = 'site_lab'"), "SCRAM-SHA-256$");
  // The first password logs on; the second was never set.
  EXPECT_EQ(ledgerin::TestConnection(arrabel::testing::Dsn(), "site_lab", password), 1)
      << ledgerin::LastConnectionError();
  EXPECT_EQ(ledgerin::TestConnection(arrabel::testing::Dsn(), "site_lab", "another password"), 0);

  const std::string log = ServerLog();
  EXPECT_NE(log.find("SCRAM-SHA-256$4096:"), std::string::npos) << "the statement was not logged";
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find("login 'site_lab' already exists"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((fs::path(TheServer().passFile).parent_path() / "log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// A customer database that the administrator makes is handed to the owner
// role; the account then works in it and cannot drop it.
TEST(AccountInstallation, HandedOverDatabaseIsTheOwnersAndTheAccountsData) {
  Sql("CREATE SCHEMA sitecust; CREATE TABLE sitecust.tblThing (NumericID integer PRIMARY KEY);"
      "CREATE SEQUENCE sitecust.thing_seq");
  ASSERT_EQ(ledgerin::SetOwner(arrabel::testing::Dsn(), TheServer().adminUser, "", TheServer().user, "sitecust"), 1);
  EXPECT_EQ(Sql("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'sitecust'"),
            TheServer().ownerRole);
  EXPECT_EQ(Sql("SELECT tableowner FROM pg_tables WHERE schemaname = 'sitecust'"), TheServer().ownerRole);
  odbc::Handle dbc = Connect(arrabel::testing::ConnectString());
  EXPECT_EQ(Refusal(dbc.get(), "INSERT INTO sitecust.dbo.tblThing (NumericID) VALUES (1)"), "");
  EXPECT_EQ(Refusal(dbc.get(), "SELECT nextval('sitecust.thing_seq')"), "");
  EXPECT_NE(Refusal(dbc.get(), "DROP TABLE sitecust.dbo.tblThing").find("must be owner"), std::string::npos);
}
