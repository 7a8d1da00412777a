// Server maintenance statements on a connection of the caller. Names that
// the callers hand in become names in the statements, so only plain names
// pass.

#include <cctype>

#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"

namespace ledgerin {

using detail::Statement;

namespace {

int Run(SQLHDBC hdbc, const std::string& sql, const char* label) {
  Statement st(hdbc);
  return st.Exec(sql, label) ? 1 : 0;
}

// A text that would change what the statement does is not sent.
int Refuse(const char* label, const std::string& text) {
  shared::Error(std::string(label) + "\n\"" + text + "\" is not a valid name here.");
  return 0;
}

// The server's waitfor form: 'hh:mm:ss' or 'hh:mm:ss.mmm', quoted or not.
bool IsDelayText(const std::string& text) {
  std::string t = text;
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  if (t.empty()) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  return true;
}

}  // namespace

int UseMasterDatabase(SQLHDBC hdbc) {
  if (shared::gbOracle) return 0;
  return Run(hdbc, "use master", "UseMasterDatabase()::use master");
}

int IssueCheckpoint(SQLHDBC hdbc) {
  if (shared::gbOracle) {
    shared::Info("Issuecheckpoint() not implemented for Oracle");
    return 0;
  }
  return Run(hdbc, "checkpoint", "MyCheckpoint");
}

int WaitSQLDelay(const std::string& delay, SQLHDBC hdbc) {
  if (!IsDelayText(delay)) return Refuse("WaitSQLDelay", delay);
  std::string quoted = delay.front() == '\'' ? delay : "'" + delay + "'";
  return Run(hdbc, "waitfor delay " + quoted, "WaitSQLDelay");
}

int TruncateLog(const std::string& database, const std::string&, SQLHDBC hdbc) {
  if (!UseMasterDatabase(hdbc)) return 0;
  if (!shared::IsSqlIdentifier(database)) return Refuse("dump transaction with NO_LOG", database);
  if (!Run(hdbc, "dump transaction " + database + " with NO_LOG", "dump transaction with NO_LOG")) return 0;
  return Run(hdbc, "dump transaction " + database + " with TRUNCATE_ONLY", "dump transaction with TRUNCATE_ONLY");
}

int TruncateLogOnChkpt(const std::string& database, const std::string&, SQLHDBC hdbc) {
  const char* label = "sp_dboption DBNAME 'trunc. log on chkpt.',true";
  if (!UseMasterDatabase(hdbc)) return 0;
  if (!shared::IsSqlIdentifier(database)) return Refuse(label, database);
  return Run(hdbc, "sp_dboption " + database + ", 'trunc. log on chkpt.',true", label);
}

int ServerShutdown(SQLHDBC hdbc) {
  if (!UseMasterDatabase(hdbc)) return 0;
  Statement st(hdbc);
  st.Exec("shutdown with nowait", nullptr);  // the server may be gone before it answers
  return 1;
}

int DropTable(const std::string& table, SQLHDBC hdbc) {
  if (!shared::IsSqlIdentifier(table)) return Refuse("DropTable", table);
  return Run(hdbc, "if exists (select name from sysobjects where name = '" + table + "') drop table " + table,
             "DropTable");
}

}  // namespace ledgerin
