// Runs one data-source call in a process of its own, since unixODBC keeps
// the configuration folders it first saw for the life of a process:
//   install_datasource_call install DSN SERVER   exit code 100 + the result
//   install_datasource_call setup                exit code 100 + the result
//   install_datasource_call connect DSN UID      0 when a query ran through it

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>

#include "install/Pemberlin.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "install" && argc == 4) return 100 + pemberlin::InstallDatasource(argv[2], argv[3], "");
  if (what == "setup") return 100 + pemberlin::SetupODBC("");
  if (what == "connect" && argc == 4) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT st = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::string connect = std::string("DSN=") + argv[2] + ";UID=" + argv[3] + ";";
    SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      SQLCHAR state[6] = {}, text[512] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length);
      std::fprintf(stderr, "%s %s\n", state, text);
      return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    rc = SQLExecDirect(st, (SQLCHAR*)"SELECT Version FROM KIVConfig.tblDbInfo", SQL_NTS);
    return SQL_SUCCEEDED(rc) ? 0 : 2;
  }
  return 99;
}
