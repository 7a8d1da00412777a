// The annotation dictionaries: text files of one description a line, loaded
// into their tables through one prepared insert with bound values, each
// dictionary in one transaction.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Admin.h"
#include "Session.h"
#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace odbc = platform::odbc;

namespace ledgerin {
namespace {

std::string Trimmed(const std::string& line) {
  const char* blanks = " \t\r\n\f\v";
  const std::size_t b = line.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  return line.substr(b, line.find_last_not_of(blanks) - b + 1);
}

}  // namespace

const std::vector<std::string>& AnnotationTables() {
  static const std::vector<std::string> tables = {
      "tblBloodGroup",  "tblCauseOfDeath", "tblCellType",    "tblDisease",    "tblExtrMethod",    "tblGenotype",
      "tblGeoLocation", "tblMedHistory",   "tblMedicalTest", "tblMedication", "tblMedProcedure",  "tblOccupation",
      "tblOrgan",       "tblRace",         "tblSeverity",    "tblSex",        "tblSocialHistory", "tblSpecies",
      "tblStatus",      "tblTissueSource", "tblTreatment"};
  return tables;
}

int BcpIntoTable(const std::string& table, const std::string& path, const std::string& database, int append) {
  const std::string local = platform::ResolvePath(path).string();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(local.c_str(), "r"), &std::fclose);
  if (!file) {
    shared::Error("Cannot open file: " + path);
    return -1;
  }
  std::vector<std::string> descriptions;
  char line[1023];
  while (std::fgets(line, sizeof line, file.get())) {
    std::string text = Trimmed(line);
    if (!text.empty()) descriptions.push_back(text.substr(0, 255));
  }
  file.reset();
  if (descriptions.empty()) return -1;

  SQLHDBC dbc = detail::OpenGlobal();
  if (!dbc) return 0;
  // Table and database names become part of the statements: only plain names.
  if (!shared::IsSqlIdentifier(table) || !detail::IsDatabaseName(database)) return 0;

  {
    // Server options cannot be changed inside a transaction, so this comes
    // before the load's own.
    odbc::Handle st = odbc::AllocStatement(dbc);
    if (!st) return 0;
    odbc::ExecDirect(st.get(), "sp_dboption " + database + ",'trunc. log on chkpt.', true");
    SQLFreeStmt(st.get(), SQL_CLOSE);
    odbc::ExecDirect(st.get(), "CHECKPOINT");
  }

  // Emptying the table, numbering and inserting are one transaction: a load
  // that fails part way leaves the dictionary as it was, not half replaced.
  if (!BeginTransaction()) return 0;
  auto fail = [] {
    EndTransaction(1);
    return 0;
  };
  if (!append) {
    odbc::Handle st = odbc::AllocStatement(dbc);
    if (!st) return fail();
    SQLRETURN rc = odbc::ExecDirect(st.get(), shared::FormatSQL("delete &1." + table, database));
    // A replace whose old rows stay would become an append: the load fails
    // whole instead, and the counter starts again only once they are gone.
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
      shared::DbShowErrors(nullptr, dbc, st.get(), "Delete Annotations", rc);
      return fail();
    }
    SQLFreeStmt(st.get(), SQL_CLOSE);
    odbc::ExecDirect(st.get(), shared::FormatSQL("UPDATE &1.tblMaxValues SET " + table + " = 0", database));
  }
  long id = GetNextIndex(dbc, table, static_cast<int>(descriptions.size()), database);
  if (id <= 0) {
    shared::Error("BcpIntoTable::GetNextIndex()");
    return fail();
  }

  std::string sql = "INSERT INTO &1." + table + " (NumericID, Description) VALUES (?, ?)";
  FormatSQLa(sql, database);
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st) return fail();
  SQLRETURN rc = odbc::Prepare(st.get(), sql);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(nullptr, dbc, st.get(), "Insert Annotations", rc);
    return fail();
  }
  SQLINTEGER idValue = 0;
  char description[256] = {};
  SQLLEN descriptionLength = SQL_NTS;
  rc = SQLBindParameter(st.get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &idValue, 0, nullptr);
  if (odbc::Succeeded(rc))
    rc = SQLBindParameter(st.get(), 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, description,
                          sizeof description, &descriptionLength);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(nullptr, dbc, st.get(), "Insert Annotations:SQLBindParameter", rc);
    return fail();
  }
  for (const std::string& text : descriptions) {
    idValue = static_cast<SQLINTEGER>(id);
    std::snprintf(description, sizeof description, "%s", text.c_str());
    rc = SQLExecute(st.get());
    if (!odbc::Succeeded(rc)) {
      shared::DbShowErrors(nullptr, dbc, st.get(), "Insert Annotations", rc);
      return fail();
    }
    ++id;
  }
  st.Reset();
  if (!EndTransaction(0)) {
    shared::Error("BcpIntoTable::EndTransaction()");
    return 0;
  }
  return 1;
}

int BcpAnnotations(const BcpAnnotationsArgs& args) {
  platform::BeginWaitCursor();
  int result = 1;
  for (const std::string& table : AnnotationTables()) {
    if (BcpIntoTable(table, args.directory + table + ".txt", args.database, args.append) == 0) {
      result = 0;
      break;
    }
  }
  platform::EndWaitCursor();
  return result;
}

}  // namespace ledgerin
