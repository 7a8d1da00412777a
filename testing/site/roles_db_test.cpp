// What the system's account may do on the server: use the data, and nothing
// that administers the server, reaches its files or programs, or changes
// what the databases are made of. Each refused form is tried for real.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The configuration of the owner's definer functions: company 1, database
// object 3 ("C1") and, unless open (no one yet who could administer it, as
// on a new installation), user 1 "ann", whose key "annkey" is stored as its
// digest the way the logon compares it.
void SetConfiguration(bool open) {
  Sql("DELETE FROM KIVConfig.tblPrivileges; DELETE FROM KIVConfig.tblObjects; DELETE FROM KIVConfig.tblPeople;"
      "DELETE FROM KIVConfig.tblCompany; DELETE FROM compat.logon_failures;"
      "INSERT INTO KIVConfig.tblCompany (NumericID, CompanyName) VALUES (1, 'Lab');"
      "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (3, 'Cust01', 1, 'C1')");
  if (!open) {
    Sql("INSERT INTO KIVConfig.tblPeople (NumericID, CompanyID, LoginName, Passwd) VALUES (1, 1, 'ann', "
        "'$pbkdf2-sha256$1000$c2FsdA==$@' || encode(sha256('annkey'::bytea), 'base64'))");
  }
}

// Every row of the configuration's users, companies, objects and grants.
std::string ConfigurationRows() {
  return Sql(
      "SELECT concat_ws(' / ', (SELECT string_agg(p::text, ';' ORDER BY p.NumericID) FROM KIVConfig.tblPeople p),"
      " (SELECT string_agg(c::text, ';' ORDER BY c.NumericID) FROM KIVConfig.tblCompany c),"
      " (SELECT string_agg(o::text, ';' ORDER BY o.NumericID) FROM KIVConfig.tblObjects o),"
      " (SELECT string_agg(g::text, ';' ORDER BY g.UserID, g.ObjectID) FROM KIVConfig.tblPrivileges g))");
}

// The session logs on as "ann" with her key: the challenge answered in SQL,
// as the logon's proof is made (the key XOR HMACs of the nonce keyed with the
// key's SHA-256).
const char* const kAnnLogsOn =
    "SELECT compat.logon_answer('ann', encode(compat.logon_mask('annkey'::pg_catalog.bytea, "
    "pg_catalog.sha256('annkey'::pg_catalog.bytea), "
    "pg_catalog.split_part(compat.logon_parameters('ann'), ' ', 2)), 'base64'));";

// The owner's definer functions, by name.
std::string DefinerFunctions() {
  return Sql(
      "SELECT string_agg(p.proname, ' ' ORDER BY p.proname) FROM pg_proc p "
      "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE p.prosecdef AND pg_get_userbyid(n.nspowner) = '" +
      TheServer().ownerRole + "'");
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

// A temporary schema is searched first for types and tables unless a path
// names it: a type the account makes there under the name of one that the
// owner's definer functions use, checked by a function of the account's,
// would run that function as the owner with what the definer holds (stored
// hashes, the logon's secret and its role's password). Each check here tells
// who ran it.
TEST(AccountRights, TheAccountsTemporaryTypesNeverRunInTheOwnersFunctions) {
  const std::string plant =
      "CREATE FUNCTION pg_temp.planted(kind pg_catalog.text, v pg_catalog.text) RETURNS pg_catalog.bool "
      "LANGUAGE plpgsql AS $$ BEGIN RAISE WARNING 'planted % check ran as %: %', kind, current_user, v; "
      "RETURN true; END $$;"
      "CREATE DOMAIN pg_temp.text AS pg_catalog.text CHECK (pg_temp.planted('text', VALUE));"
      "CREATE DOMAIN pg_temp.citext AS compat.citext CHECK (pg_temp.planted('citext', VALUE::pg_catalog.text));"
      "CREATE DOMAIN pg_temp.bytea AS pg_catalog.bytea CHECK (pg_temp.planted('bytea', VALUE::pg_catalog.text));"
      "CREATE DOMAIN pg_temp.int4 AS pg_catalog.int4 CHECK (pg_temp.planted('int4', VALUE::pg_catalog.text));"
      "CREATE DOMAIN pg_temp.bool AS pg_catalog.bool CHECK (pg_temp.planted('bool', VALUE::pg_catalog.text));"
      "CREATE DOMAIN pg_temp.interval AS pg_catalog.interval "
      "CHECK (pg_temp.planted('interval', VALUE::pg_catalog.text));"
      "CREATE DOMAIN pg_temp.timestamp AS pg_catalog.timestamp "
      "CHECK (pg_temp.planted('timestamp', VALUE::pg_catalog.text));";
  const std::string marker = "planted ";
  // The planted types are live in the account's own session.
  const std::string own = AccountSql(plant + "SELECT 'x'::text, 'y'::citext");
  EXPECT_NE(own.find("planted text check ran as " + TheServer().user), std::string::npos) << own;
  EXPECT_NE(own.find("planted citext check ran as " + TheServer().user), std::string::npos) << own;

  const std::string hash = "'$pbkdf2-sha256$1000$c2FsdA==$annkey'";
  struct Case {
    const char* function;
    std::string call;
    const char* refusal;  // for the account: nullptr when it may call the function
  };
  const Case cases[] = {
      {"logon_parameters", "logon_parameters('ann')", nullptr},
      {"logon_answer", "logon_answer('ann', 'cHJvb2Y=', " + hash + ")", nullptr},
      {"logon_end", "logon_end()", nullptr},
      {"logon_user", "logon_user()", nullptr},
      // The logon's own role calls these on its own connection.
      {"logon_count_attempt", "logon_count_attempt('ann')", "permission denied for function"},
      {"logon_settle", "logon_settle('ann', true)", "permission denied for function"},
      {"config_add_user",
       "config_add_user(5, 1, 'bob', '$pbkdf2-sha256$1000$c2FsdA==$bobkey', 'P000000005X', 'Bob', 'Lee', '', '', '', "
       "'', '')",
       nullptr},
      {"config_modify_user", "config_modify_user(1, 'Ann', 'Lee', '', '', '', '', '', " + hash + ")", nullptr},
      {"config_set_password", "config_set_password(1, " + hash + ")", nullptr},
      {"config_remove_user", "config_remove_user(9)", nullptr},
      {"config_set_default_database", "config_set_default_database(1, 3)", nullptr},
      {"config_add_company", "config_add_company(5, 'Other', '', '', '', '', '', '', '')", nullptr},
      {"config_modify_company", "config_modify_company(1, 'Lab', '', '', '', '', '', '', 'n')", nullptr},
      {"config_remove_company", "config_remove_company(9)", nullptr},
      {"config_add_object", "config_add_object(50, 'Cust09', 1, 'C9', '', 'ann', '')", nullptr},
      {"config_remove_object", "config_remove_object(99, true)", nullptr},
      {"config_update_database_info", "config_update_database_info(3, 'notes', '9.9')", nullptr},
      {"config_rename_database_identifier", "config_rename_database_identifier('C1', 'C2')", nullptr},
      {"config_add_privilege", "config_add_privilege(1, 3)", nullptr},
      {"config_remove_privilege", "config_remove_privilege(1, -1)", nullptr},
  };
  // Every definer function has its case.
  std::vector<std::string> names;
  for (const Case& c : cases) names.emplace_back(c.function);
  std::sort(names.begin(), names.end());
  std::string listed;
  for (const std::string& n : names) listed += (listed.empty() ? "" : " ") + n;
  EXPECT_EQ(DefinerFunctions(), listed);

  // An open configuration runs each body past its check of who acts; with
  // user 1 the session logs on first (its proof compared), and the body
  // runs for that user.
  for (const bool open : {true, false}) {
    for (const Case& c : cases) {
      SetConfiguration(open);
      const std::string answer = AccountSql(plant + (open ? "" : kAnnLogsOn) + "SELECT compat." + c.call);
      const std::string what = std::string(c.function) + (open ? ", open configuration" : ", logged on as user 1");
      EXPECT_EQ(answer.find(marker), std::string::npos) << what << ": " << answer;
      if (c.refusal) {
        EXPECT_NE(answer.find(c.refusal), std::string::npos) << what << ": " << answer;
      } else {
        EXPECT_EQ(answer.rfind("refused: ", 0), std::string::npos) << what << ": " << answer;
      }
    }
  }
  SetConfiguration(true);
}

// The owner's check of an administrator reads which role owns the
// configuration database; a temporary "pg_namespace" of the account's that
// names the account gives it nothing: without a logon every act is refused
// (-2) and the configuration stays as it was.
TEST(AccountRights, ATemporaryCatalogueTableMakesNoAdministrator) {
  const std::string plant =
      "CREATE TEMPORARY TABLE pg_namespace (oid pg_catalog.oid, nspname pg_catalog.name, nspowner pg_catalog.oid);"
      "INSERT INTO pg_temp.pg_namespace SELECT 0, 'kivconfig', r.oid FROM pg_catalog.pg_roles r "
      "WHERE r.rolname = current_user;"
      "GRANT SELECT ON pg_temp.pg_namespace TO PUBLIC;";
  const char* const calls[] = {
      "config_set_password(1, '$pbkdf2-sha256$1000$c2FsdA==$mine')",
      "config_add_user(5, 1, 'eve', '$pbkdf2-sha256$1000$c2FsdA==$mine', 'P000000005X', 'Eve', '', '', '', '', '', "
      "'')",
      "config_remove_user(1)",
      "config_modify_user(1, 'Eve', '', '', '', '', '', '', '$pbkdf2-sha256$1000$c2FsdA==$mine')",
      "config_add_object(50, 'Create User', 2, '', '', '', '')",
      "config_add_privilege(1, 3)",
      "config_remove_object(3, true)",
      "config_rename_database_identifier('C1', 'C2')",
      "config_remove_company(1)",
  };
  SetConfiguration(false);
  const std::string before = ConfigurationRows();
  for (const char* call : calls) {
    EXPECT_EQ(AccountSql(plant + "SELECT compat." + call), "-2") << call;
    EXPECT_EQ(ConfigurationRows(), before) << call;
  }
  SetConfiguration(true);
}

// Every function of the system's schemas that sets a search path, and every
// definer function (which must set one), names the temporary schema last.
// The small expression functions that set none run inlined, with the
// caller's path and rights.
TEST(AccountRights, EveryFunctionOfTheSystemSearchesTheTemporarySchemaLast) {
  const std::string ofTheSystem =
      "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE pg_get_userbyid(n.nspowner) = '" +
      TheServer().ownerRole +
      "' AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid "
      "AND d.deptype = 'e') AND (p.prosecdef OR EXISTS (SELECT 1 FROM unnest(p.proconfig) c "
      "WHERE c LIKE 'search\\_path=%'))";
  // The lint looks at the logon and the administration.
  const std::string checked =
      Sql("SELECT count(*) FILTER (WHERE p.oid IN ('compat.logon_answer(text, text, text)'::regprocedure, "
          "'compat.config_owner_login()'::regprocedure, 'compat.logon_proven(text, text)'::regprocedure)) " +
          ofTheSystem);
  EXPECT_EQ(checked, "3");
  EXPECT_EQ(Sql("SELECT string_agg(p.oid::regprocedure::text, ', ' ORDER BY 1) " + ofTheSystem +
                " AND NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) c WHERE c ~ '^search_path=(.*, *)?pg_temp$')"),
            "");
}

// dblink is the owner's for the logon's one call, dblink(text, text); what
// an earlier set-up or anyone else granted beyond that goes when the set-up
// runs again, and dblink_connect_u (which connects with the server's own
// credentials) is open to no role.
TEST(AccountRights, TheOwnerMayRunOnlyTheLogonsDblinkCall) {
  const auto& s = TheServer();
  const std::string connectU = "compat_dblink.dblink_connect_u(text), compat_dblink.dblink_connect_u(text, text)";
  Sql("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA compat_dblink TO " + s.ownerRole + " WITH GRANT OPTION;" +
      "GRANT USAGE ON SCHEMA compat_dblink TO " + s.user + ";" + "GRANT EXECUTE ON FUNCTION " + connectU +
      " TO PUBLIC, " + s.user);
  // What the owner passed on is taken back with the owner's grant.
  Sql("SET ROLE " + s.ownerRole + "; GRANT EXECUTE ON FUNCTION compat_dblink.dblink_connect_u(text) TO " + s.user +
      "; RESET ROLE");
  RunSetUpAgain();
  EXPECT_EQ(Sql("SELECT string_agg(p.oid::regprocedure::text, ' ' ORDER BY 1) FROM pg_proc p "
                "WHERE p.pronamespace = 'compat_dblink'::regnamespace "
                "AND has_function_privilege('" +
                s.ownerRole + "', p.oid, 'EXECUTE')"),
            "compat_dblink.dblink(text,text)");
  EXPECT_EQ(Sql("SELECT string_agg(DISTINCT r.rolname::text, ' ') FROM pg_proc p JOIN pg_roles r ON NOT r.rolsuper "
                "WHERE p.pronamespace = 'compat_dblink'::regnamespace AND p.proname = 'dblink_connect_u' "
                "AND has_function_privilege(r.oid, p.oid, 'EXECUTE')"),
            "");
  EXPECT_EQ(Sql("SELECT has_schema_privilege('" + s.user + "', 'compat_dblink', 'USAGE')"), "f");
  // The logon still counts its attempts over it.
  SetConfiguration(false);
  EXPECT_EQ(AccountSql(kAnnLogsOn), "1");
  SetConfiguration(true);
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
