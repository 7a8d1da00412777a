/*
 * Builds ODBC connect strings from the installation's account and uses them to look up a customer
 * id and store the algorithm switches of a slide. InsertAlgoritms drives the rest: it opens the
 * statistics database, asks GetDatabaseId for the customer under which the rows are filed, then
 * replaces those rows in a transaction. The data source comes from the shared RunDb() record.
 * Database failures are shown to the user and reported as 0.
 */
#include "imageanalysis/duroviv/StatDb.h"

#include <cstdio>

#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/Messages.h"

namespace duroviv {

namespace {

// A connect-string value; one holding ';', '=' or braces goes in braces,
// so it cannot start another attribute.
std::string Braced(const std::string& value) {
  // A blank also brings the braces, although it separates nothing in a connect string. A value
  // without these characters goes out unchanged.
  if (value.find_first_of(";={} ") == std::string::npos) return value;
  std::string out = "{";
  for (char ch : value) {
    out += ch;
    // A closing brace inside the value is doubled so that it does not end the braced text early:
    // "a;b}c" becomes "{a;b}}c}".
    if (ch == '}') out += '}';
  }
  return out + "}";
}

std::string Trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  // An all-blank text has no first character to cut from, and substr would throw on npos.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

std::string RunConnectString(const std::string& database) {
  return ConnectStringFor(RunDb().dataSource, database);
}

std::string ConnectStringFor(const std::string& dataSource, const std::string& database) {
  std::string user, password;
  ledgerin::GetDatabaseAccount(user, password);
  std::string s = "DSN=" + Braced(dataSource) + ";UID=" + Braced(user) + ";";
  // An empty password or database name leaves its attribute out altogether instead of sending an
  // empty one.
  if (!password.empty()) s += "PWD=" + Braced(password) + ";";
  if (!database.empty()) s += "DATABASE=" + Braced(database) + ";";
  return s;
}

int OpenStatisticsDatabase(StatConnection& c, const std::string& dataSource, const std::string& database) {
  // Stand-alone mode reports success with the connection still closed, so callers must test
  // IsOpen() before they use it.
  if (Modes().standAlone) return 1;
  c.database = database;
  // RunConnectString takes its data source from RunDb(), so the wanted one is put there just for
  // that call. It is restored before the opening, so a failed opening leaves the run's own setting
  // in place.
  const std::string saved = RunDb().dataSource;
  RunDb().dataSource = dataSource;
  const std::string connect = RunConnectString(database);
  RunDb().dataSource = saved;
  if (!c.db.OpenEx(connect)) {
    ShowMessage("StatDB Error() : %s", c.db.LastException().m_strError.c_str());
    return 0;
  }
  // The deletes and the element count of a large slide take minutes on a
  // loaded server.
  c.db.SetQueryTimeout(2400);
  return 1;
}

int GetDatabaseId(StatConnection& c, const std::string& databaseName, std::string& customerId) {
  customerId.clear();
  if (Modes().standAlone && !c.db.IsOpen()) return 1;
  // tblObjects is a table of the configuration database.
  const std::string sql = shared::FormatSQL(
      "SELECT BrontelId FROM &1.tblObjects WHERE objectName = " + shared::TickDelimString(databaseName), "KIVConfig");
  shared::CRecordset rs(&c.db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    ShowMessage("GetDatabaseId(): %s", rs.LastException().m_strError.c_str());
    return 0;
  }
  // An unregistered database gives 0 without a message, unlike a failed query.
  if (rs.IsEOF()) return 0;
  std::string id;
  if (!rs.GetFieldValue(static_cast<short>(0), id)) return 0;
  customerId = Trimmed(id);
  return 1;
}

int InsertAlgoritms(const AlgorithmSwitches& s) {
  const RunDatabase& run = RunDb();
  StatConnection c;
  // Stand-alone mode passes the first test with a closed connection; the second one stops it here,
  // with 0 and no message.
  if (!OpenStatisticsDatabase(c, run.dataSource, "KIVStat") || !c.db.IsOpen()) {
    if (!c.db.IsOpen() && !Modes().standAlone)
      ShowMessage("Could not open database %s:%s.", run.dataSource.c_str(), "KIVStat");
    return 0;
  }
  std::string customer;
  if (!GetDatabaseId(c, run.databaseName, customer)) return 0;
  const std::string quoted = shared::TickDelimString(customer);
  // The order is the numbering of AlgorithmId: the entry at index k - 1 is stored under id k, so
  // FitBalancing at index 5 gets id 6. Reordering the list would change the meaning of the stored
  // rows.
  const int values[7] = {s.BackgroundSubtraction, s.ElementBalancing, s.WriteBalancedDat, s.QuadrantMedianNormalisation,
                         s.LogBalancing,          s.FitBalancing,     s.FixedStandardArea};
  std::vector<std::string> statements;
  // The delete goes first, so that a repeated analysis replaces its rows instead of adding a
  // second set.
  statements.push_back("DELETE FROM &1.tblKivAlg WHERE KIVId = " + std::to_string(run.kivId) +
                       " AND CustomerId = " + quoted);
  for (int k = 1; k <= 7; ++k)
    statements.push_back("INSERT into &1.tblKivAlg (KIVId,CustomerId,AlgorithmId,Algorithm) Values (" +
                         std::to_string(run.kivId) + "," + quoted + "," + std::to_string(k) + "," +
                         std::to_string(values[k - 1]) + ")");
  if (!c.db.BeginTrans()) {
    ShowMessage("InsertAlgoritms(): %s", c.db.LastException().m_strError.c_str());
    return 0;
  }
  for (const std::string& text : statements)
    if (!c.db.ExecuteSQL(shared::FormatSQL(text, "KIVSTAT"))) {
      // The text is copied before the rollback, which runs on the same connection and could
      // replace the last error.
      const std::string error = c.db.LastException().m_strError;
      c.db.Rollback();
      ShowMessage("InsertAlgoritms(): %s", error.c_str());
      return 0;
    }
  if (!c.db.CommitTrans()) {
    const std::string error = c.db.LastException().m_strError;
    c.db.Rollback();
    ShowMessage("InsertAlgoritms(): %s", error.c_str());
    return 0;
  }
  return 1;
}

}  // namespace duroviv
