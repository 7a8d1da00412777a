// The enumerators of the configuration database: one row per call on the
// layer's one enumeration statement, until a call answers 0.

#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"

namespace odbc = platform::odbc;

namespace ledgerin {

using detail::Config;
using detail::OpenGlobal;

namespace {

// kNone marks that no enumeration is open. Each public enumerator needs a value of its own, as two
// with the same value would go on reading each other's rows.
enum Enumerator { kNone, kObjects, kCompanies, kDatabases, kUsers, kUserPrivileges };

// Which enumerator the statement serves. Starting another one ends the one
// a caller left open, so that no statement is lost.
Enumerator owner = kNone;

// Works with no statement open as well, so Start can call it at any time. The reference makes the
// null reach the shared handle, which keeps it from being freed twice.
void End() {
  SQLHSTMT& st = EnumerationStatement();
  if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
  st = nullptr;
  owner = kNone;
}

void Fail(SQLHDBC dbc, const char* label, SQLRETURN rc) {
  // The diagnostics belong to the statement handle, so they must be shown before End frees it.
  shared::DbShowErrors(detail::TheSession().henv, dbc, EnumerationStatement(), label, rc);
  End();
}

// Starts the enumeration on its first call; false after a failure.
bool Start(SQLHDBC dbc, Enumerator which, const std::string& sql, const char* label) {
  // A running enumeration goes on without a look at sql: a caller repeats the same arguments until
  // it gets 0, and other ones take effect only in the next enumeration.
  if (owner == which && EnumerationStatement()) return true;
  // Frees the statement of another enumerator before the handle is overwritten.
  End();
  if (!AllocateStatement(dbc, &EnumerationStatement())) return false;
  SQLRETURN rc = odbc::ExecDirect(EnumerationStatement(), Config(sql));
  if (!odbc::Succeeded(rc)) {
    Fail(dbc, label, rc);
    return false;
  }
  // Set only once the statement has run; after a failure the owner stays kNone and the next call
  // starts afresh.
  owner = which;
  return true;
}

// 1 with a row, 0 at the end (the enumeration then ends) or on a failure.
int Next(SQLHDBC dbc, const char* label) {
  SQLRETURN rc = SQLFetch(EnumerationStatement());
  // The end of the rows is no error and must be told apart before the test for success. The call
  // after it starts again at the first row.
  if (rc == SQL_NO_DATA) {
    End();
    return 0;
  }
  if (!odbc::Succeeded(rc)) {
    Fail(dbc, label, rc);
    return 0;
  }
  return 1;
}

bool ReadText(SQLHDBC dbc, int column, std::string& out, std::size_t length, const char* label) {
  // Length counts the characters without the closing null, so 255 is the most that fits: 255 + 1
  // fills the buffer.
  char buffer[256] = {};
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(EnumerationStatement(), static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer,
                            static_cast<SQLLEN>(length + 1), &ind);
  if (!odbc::Succeeded(rc)) {
    Fail(dbc, label, rc);
    return false;
  }
  // A NULL column reads as empty text.
  out = ind == SQL_NULL_DATA ? std::string() : std::string(buffer);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return true;
}

bool ReadId(SQLHDBC dbc, int column, long* id, const char* label) {
  SQLINTEGER value = 0;
  SQLLEN ind = 0;
  SQLRETURN rc =
      SQLGetData(EnumerationStatement(), static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &value, sizeof value, &ind);
  if (!odbc::Succeeded(rc)) {
    Fail(dbc, label, rc);
    return false;
  }
  // A NULL id reads as 0; a caller that wants no id passes null.
  if (id) *id = ind == SQL_NULL_DATA ? 0 : value;
  return true;
}

// The common shape: id in column 1, one text in column 2.
int NameAndId(Enumerator which, const std::string& sql, const char* execLabel, const char* fetchLabel,
              std::string& name, long* id, std::size_t length) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!Start(dbc, which, sql, execLabel)) {
    name.clear();
    return 0;
  }
  if (!Next(dbc, fetchLabel)) {
    name.clear();
    return 0;
  }
  // Column 1 before column 2, as many ODBC drivers let SQLGetData read only in ascending order. A
  // failed read has already ended the enumeration through Fail.
  if (!ReadId(dbc, 1, id, fetchLabel) || !ReadText(dbc, 2, name, length, fetchLabel)) {
    name.clear();
    return 0;
  }
  return 1;
}

}  // namespace

int GetObjects(long userId, long objectType, std::string& name, long* id) {
  const std::string type = std::to_string(objectType);
  // User 0 lists the objects of the type without regard to grants; any other user gets only those
  // granted to them.
  const std::string sql =
      userId != 0
          ? "SELECT NumericID, ObjectName   FROM &1.tblObjects o, &1.tblPrivileges p WHERE p.ObjectID = "
            "o.NumericID and p.UserID = " +
                std::to_string(userId) + " and o.ObjectType = " + type + " ORDER BY ObjectName"
          : "SELECT NumericID, ObjectName   FROM &1.tblObjects WHERE ObjectType = " + type + " ORDER BY ObjectName";
  return NameAndId(kObjects, sql, "ListObjects:SQLExecDirect", "ListObjects:SQLFetch", name, id, 255);
}

int GetAllCompanies(std::string& name, long* id) {
  return NameAndId(kCompanies, "SELECT NumericID, CompanyName FROM &1.tblCompany ORDER BY CompanyName",
                   "ListObjects:SQLExecDirect", "ListObjects:SQLFetch", name, id, 255);
}

int GetDatabases(int userId, std::string& name, long* id) {
  // Type 1 is what RegisterCustomerDatabase adds; type 4 is listed along with it.
  return NameAndId(kDatabases,
                   "SELECT o.NumericID, ObjectName   FROM &1.tblObjects o, &1.tblPrivileges p WHERE p.ObjectID = "
                   "o.NumericID and p.UserID = " +
                       std::to_string(userId) + " and (o.ObjectType = 1 OR o.ObjectType = 4) ORDER BY ObjectName",
                   "GetDatabases:SQLExecDirect", "GetDatabases:SQLExecDirect", name, id, 31);
}

int GetUsers(long companyId, std::string& login, std::string& firstName, std::string& lastName, long* id) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // Company 1 sees the users of all companies except user 1; any other company sees only its own.
  const std::string sql =
      companyId == 1
          ? "SELECT DISTINCT NumericID, LoginName, FName, LName FROM &1.tblPeople WHERE NumericID <> 1 ORDER BY "
            "LoginName"
          : "SELECT DISTINCT p.NumericID, p.LoginName, p.FName, p.LName  FROM &1.tblPeople p WHERE p.CompanyID = " +
                std::to_string(companyId) + " ORDER BY p.LoginName";
  const char* label = "GetUsers:SQLExecDirect";
  // Returns 0 so that each failing path, and the end of the rows, can clear the results and return
  // in one step.
  auto clear = [&] {
    login.clear();
    firstName.clear();
    lastName.clear();
    if (id) *id = 0;
    return 0;
  };
  if (!Start(dbc, kUsers, sql, label) || !Next(dbc, label)) return clear();
  if (!ReadId(dbc, 1, id, label) || !ReadText(dbc, 2, login, 31, label) || !ReadText(dbc, 3, firstName, 31, label) ||
      !ReadText(dbc, 4, lastName, 31, label))
    return clear();
  return 1;
}

int GetUserPrivileges(long userId, long* id, std::string& name) {
  const int row = NameAndId(kUserPrivileges,
                            "SELECT NumericID, ObjectName FROM &1.tblObjects, &1.tblPrivileges WHERE ObjectID = "
                            "NumericID and UserID = " +
                                std::to_string(userId),
                            "GetUserPrivileges:SQLExecDirect", "GetUserPrivileges:SQLFetch", name, id, 255);
  // NameAndId empties the name at the end or on a failure but does not reset the id, so that is
  // done here.
  if (!row && id) *id = 0;
  return row;
}

}  // namespace ledgerin
