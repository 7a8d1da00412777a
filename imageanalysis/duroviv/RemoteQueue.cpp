/*
 * Puts analysis requests for slides into a database queue table, with one row sought per slide
 * barcode and database name. QueueAnalysisRequest prepares the command line and the insert, then
 * runs Check, the insert and Commit inside one serializable transaction, which it repeats once if
 * the database reports a serialization conflict. CheckExistingRequest runs the same Check alone on
 * a connection the caller has opened. The helpers pass errors up in a Failure, and the two public
 * functions turn it into the message shown.
 */
#include "imageanalysis/duroviv/RemoteQueue.h"

#include <vector>

#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/StatDb.h"
#include "platform/core/Odbc.h"

namespace duroviv {

namespace odbc = platform::odbc;

namespace {

constexpr const char* kQueueDatabase = "KIVProduction";
// ODBC takes this in seconds, so a statement may wait up to 40 minutes.
constexpr int kQueueTimeout = 2400;

// A statement's failure: the driver's text and the first record's state.
struct Failure {
  std::string text, state;
  // 40001 is the standard SQLSTATE for a transaction that lost a serialization conflict and can be
  // run again.
  bool Serialization() const { return state == "40001"; }
};

// Call it before the handle is used again or released, as the next ODBC call on a handle discards
// its diagnostics.
Failure FailureOf(SQLSMALLINT type, SQLHANDLE handle) {
  Failure f;
  for (const odbc::Diagnostic& d : odbc::Diagnostics(type, handle)) {
    if (f.state.empty()) f.state = d.state;
    if (!f.text.empty()) f.text += "\n";
    f.text += d.message;
  }
  return f;
}

// Executes sql with its values bound as text; the statement stays open
// for fetching. False with the failure filled.
bool Execute(shared::CDatabase& db, const std::string& sql, const std::vector<std::string>& values, odbc::Handle& st,
             Failure& failure) {
  st = odbc::AllocStatement(db.hdbc());
  if (!st) {
    // There is no statement handle to ask at this point, so the reason is read from the
    // connection.
    failure = FailureOf(SQL_HANDLE_DBC, db.hdbc());
    return false;
  }
  SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kQueueTimeout)), 0);
  SQLRETURN rc = odbc::Prepare(st.get(), shared::FormatSQL(sql, kQueueDatabase));
  // SQLBindParameter stores addresses that the driver reads in SQLExecute, so lengths gets its
  // full size first and must not be resized. It ends with this function: the statement may be
  // fetched from afterwards but not executed again.
  std::vector<SQLLEN> lengths(values.size());
  for (std::size_t i = 0; odbc::Succeeded(rc) && i < values.size(); ++i) {
    lengths[i] = static_cast<SQLLEN>(values[i].size());
    // An empty value is declared with a column size of 1, since a size of 0 can be refused; its
    // length is still passed as 0.
    rc = SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                          values[i].empty() ? 1 : values[i].size(), 0, const_cast<char*>(values[i].data()),
                          static_cast<SQLLEN>(values[i].size()), &lengths[i]);
  }
  if (odbc::Succeeded(rc)) rc = SQLExecute(st.get());
  // SQL_NO_DATA is what an update that matched no row returns, which is no failure.
  if (odbc::Succeeded(rc) || rc == SQL_NO_DATA) return true;
  failure = FailureOf(SQL_HANDLE_STMT, st.get());
  return false;
}

// opened tells the callers whether the select itself ran, and so whether they show the driver's
// text or the general message. Only the first matching row is looked at.
ExistingRequest Check(shared::CDatabase& db, const std::string& databaseName, const std::string& slideBarcode,
                      Failure& failure, bool& opened) {
  opened = false;
  odbc::Handle st;
  if (!Execute(db, "SELECT ID, Status FROM &1.tblImageProcQueue WHERE KivBarcode = ? AND DBName = ?",
               {slideBarcode, databaseName}, st, failure))
    return ExistingRequest::Failed;
  opened = true;
  SQLRETURN rc = SQLFetch(st.get());
  if (rc == SQL_NO_DATA) return ExistingRequest::None;
  char id[32] = {};
  SQLINTEGER status = 0;
  SQLLEN idLength = 0, statusLength = 0;
  if (!odbc::Succeeded(rc) || !odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, id, sizeof id, &idLength)) ||
      !odbc::Succeeded(SQLGetData(st.get(), 2, SQL_C_SLONG, &status, 0, &statusLength))) {
    failure = FailureOf(SQL_HANDLE_STMT, st.get());
    return ExistingRequest::Failed;
  }
  // The select is released before the update, because a connection may refuse a second statement
  // while a result set is open.
  st = odbc::Handle();
  // A row with status 2 is set back to 0 and loses its server; a row with another status or a null
  // one is left alone. Either way the caller learns that the request exists.
  if (statusLength != SQL_NULL_DATA && status == 2) {
    odbc::Handle update;
    if (!Execute(db, "UPDATE &1.tblImageProcQueue SET Status=0, Server = null WHERE ID=?", {id}, update, failure))
      return ExistingRequest::Failed;
  }
  return ExistingRequest::Exists;
}

// A conflict may surface only at commit, so the state is copied too and the caller can decide on
// another attempt.
bool Commit(shared::CDatabase& db, Failure& failure) {
  if (db.CommitTrans()) return true;
  failure.text = db.LastException().m_strError;
  failure.state = db.LastException().m_strState;
  return false;
}

}  // namespace

// Replaces whatever stands between -Alg and the next dash: "-a 1 -Alg XX -b 2" becomes "-a 1 -Alg
// DD -b 2". Without -Alg the switch is appended.
std::string WithPlaneBalanceAlgorithm(const std::string& commandLine) {
  const std::size_t at = commandLine.find("-Alg");
  if (at == std::string::npos) return commandLine + " -Alg DD";
  const std::size_t after = at + 4;
  const std::size_t next = commandLine.find('-', after);
  if (next == std::string::npos) return commandLine.substr(0, after) + " DD";
  return commandLine.substr(0, after) + " DD " + commandLine.substr(next);
}

// Makes a single attempt and starts no transaction itself. It is not a pure query, since Check may
// reset the row it finds.
ExistingRequest CheckExistingRequest(shared::CDatabase& db, const std::string& databaseName,
                                     const std::string& slideBarcode) {
  Failure failure;
  bool opened = false;
  const ExistingRequest r = Check(db, databaseName, slideBarcode, failure, opened);
  if (r == ExistingRequest::Failed)
    shared::Error(opened ? "Database Error: " + failure.text : std::string("Database Error: Can not create request."));
  return r;
}

// Returns 1 when a row was inserted, 2 when one was already there and 0 on failure.
int QueueAnalysisRequest(const std::string& dataSource, const std::string& serverGroup, const std::string& commandLine,
                         const std::string& databaseName, const std::string& slideBarcode) {
  const std::string line = Switches().FitBalancing ? WithPlaneBalanceAlgorithm(commandLine) : commandLine;
  std::vector<std::string> values{databaseName, slideBarcode, serverGroup};
  // A line of 300 characters is stored as 255 and 45; one of exactly 255 still fits the first
  // column. The order of values must follow that of columns, where Status comes first and is the
  // literal 0.
  const bool split = line.size() >= 256;
  values.push_back(split ? line.substr(0, 255) : line);
  if (split) values.push_back(line.substr(255));
  const std::string columns = std::string("Status, DBName, KivBarcode, ServerGroup, CmdLine1") + (split ? ", CmdLine2" : "");
  const std::string marks = split ? "?, ?, ?, ?, ?" : "?, ?, ?, ?";
  const std::string insert =
      shared::gbOracle ? "INSERT INTO &1.tblImageProcQueue (ID, Queued, " + columns +
                             ") VALUES (&1.ImageProcQueue_ID.NEXTVAL, Sysdate, 0, " + marks + ")"
                       : "INSERT INTO &1.tblImageProcQueue (Queued, " + columns + ") VALUES (GetDate(), 0, " + marks + ")";

  shared::CDatabase db;
  if (!shared::OpenDb(db, ConnectStringFor(dataSource, kQueueDatabase))) return 0;
  db.SetQueryTimeout(kQueueTimeout);
  // Two requests for one slide at once: the check and the insert are one
  // serializable transaction, so one of them fails to serialise, runs
  // again and then finds the other's row.
  // Set before the transaction starts: the level holds for the
  // connection's transactions that follow.
  if (!db.ExecuteSQL("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE")) {
    shared::Error("Automation,Image Analysis:Server Failure: " + db.LastException().m_strError);
    shared::CloseDb(db);
    return 0;
  }
  for (int attempt = 0;; ++attempt) {
    const bool lastTry = attempt > 0;
    if (!db.BeginTrans()) {
      shared::Error("Automation,Image Analysis:Server Failure: " + db.LastException().m_strError);
      shared::CloseDb(db);
      return 0;
    }
    // Declared inside the loop so that a second attempt does not judge by the state left from the
    // first.
    Failure failure;
    bool opened = false;
    const ExistingRequest existing = Check(db, databaseName, slideBarcode, failure, opened);
    if (existing == ExistingRequest::Failed) {
      db.Rollback();
      if (failure.Serialization() && !lastTry) continue;
      shared::Error(opened ? "Database Error: " + failure.text : std::string("Database Error: Can not create request."));
      shared::CloseDb(db);
      return 0;
    }
    odbc::Handle st;
    // An existing row skips the insert but still goes on to Commit, as Check may have updated it.
    const bool written = existing == ExistingRequest::Exists || Execute(db, insert, values, st, failure);
    st = odbc::Handle();
    if (written && Commit(db, failure)) {
      shared::CloseDb(db);
      return existing == ExistingRequest::Exists ? 2 : 1;
    }
    // Ends the failed transaction before the loop begins another or the connection is closed.
    db.Rollback();
    if (failure.Serialization() && !lastTry) continue;
    shared::Error("Automation,Image Analysis:Server Failure: " + failure.text);
    shared::CloseDb(db);
    return 0;
  }
}

}  // namespace duroviv
