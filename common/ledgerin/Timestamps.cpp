// Change stamps: one row per object in the statistics table of its kind.

#include <cstdio>
#include <mutex>

#include "common/Ledgerin.h"
#include "common/ledgerin/Session.h"
#include "common/shared/Text.h"
#include "platform/core/Odbc.h"

namespace odbc = platform::odbc;

namespace ledgerin {

// Keeps a stamp row for each object and uses it to notice that someone else has saved the object
// meanwhile. A caller holds the stamp it got from GetTimestamp or InsertTimestamp and gives it
// back to UpdateTimestamp, which reports a change if the held time no longer matches, unless
// forced. ConfirmDataLock and TimestampOptions put the choice to the user through the installed
// presenter. GetTimestamp opens a connection of its own, while the writing functions use the
// caller's and so take part in its transaction. Stamps compare equal on updatedTime alone,
// ignoring case.
bool CTimestamp::operator==(const CTimestamp& other) const {
  return shared::EqualsNoCase(updatedTime, other.updatedTime);
}

namespace {

// An id or key as the statements take it: a decimal number, or a quoted
// literal whose quotes are doubled.
bool IsKeyValue(const std::string& v) {
  // Accepts -12 and 'O''Brien', but not 12a, a lone minus sign or 'a'b'. The value goes into the
  // SQL text unchanged, so it must not be able to end its own literal.
  if (v.empty()) return false;
  if (v.front() == '\'') {
    // A single quote mark on its own would pass as both the first and the last character, hence
    // the length check.
    if (v.size() < 2 || v.back() != '\'') return false;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '\'') {
        // The second quote of a pair must come before the closing one. In 'a'' the inner quote at
        // index 2 has only the closing quote after it, and 2 + 2 reaches the size of 4, so the
        // value is refused.
        if (i + 2 >= v.size() || v[i + 1] != '\'') return false;
        ++i;
      }
    }
    return true;
  }
  std::size_t i = v[0] == '-' ? 1 : 0;
  if (i == v.size()) return false;
  for (; i < v.size(); ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

// Gives SQL text, not a time: the server evaluates it, so stamps follow the server's clock
// whichever machine writes them.
std::string Now() {
  return shared::gbOracle.load() ? "SYSDATE" : "GetDate()";
}

// A null column becomes nullValue. ReadStamp passes -1 for the user, site and release columns and
// 0 for the tag.
bool ReadInt(SQLHSTMT st, SQLUSMALLINT col, int nullValue, int& out) {
  SQLINTEGER v = 0;
  SQLLEN ind = 0;
  if (!odbc::Succeeded(SQLGetData(st, col, SQL_C_SLONG, &v, sizeof v, &ind))) return false;
  out = ind == SQL_NULL_DATA ? nullValue : static_cast<int>(v);
  return true;
}

bool ReadTime(SQLHSTMT st, SQLUSMALLINT col, std::string& out) {
  char buf[25] = {};
  SQLLEN ind = 0;
  if (!odbc::Succeeded(SQLGetData(st, col, SQL_C_CHAR, buf, sizeof buf, &ind))) return false;
  out = ind == SQL_NULL_DATA ? std::string() : std::string(buf);
  shared::TrimTrailingBlanks(out);
  return true;
}

// Reads the object's stamp row; an absent row gives an empty stamp.
bool ReadStamp(SQLHDBC dbc, const std::string& databases, const std::string& table, const std::string& id,
               CTimestamp& stamp) {
  // Table and id go into the statement unchecked here; callers run Valid first.
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st) return false;
  std::string sql = "Select CustomerSite,CreatedBy, UpdatedBy, " + shared::FromDate("CreatedTime") + ", " +
                    shared::FromDate("UpdatedTime") + ", Tag, CurrentRelease,InitialRelease FROM &1." + table +
                    " where NumericID = " + id + " ";
  FormatSQLa(sql, databases);
  if (!odbc::Succeeded(odbc::ExecDirect(st.get(), sql))) return false;
  SQLRETURN rc = SQLFetch(st.get());
  if (rc == SQL_NO_DATA) {
    // Only updatedTime is cleared; the other fields keep what the caller had in them. An absent
    // row still counts as a successful read.
    stamp.updatedTime.clear();
    return true;
  }
  if (!odbc::Succeeded(rc)) return false;
  // Filled separately, so a read that fails halfway leaves the caller's stamp as it was.
  CTimestamp s;
  // The numbers follow the select list above and rise from 1 to 8, because a driver need not
  // support SQLGetData out of column order. A change to the list must be made here too.
  if (!ReadInt(st.get(), 1, -1, s.customerSite) || !ReadInt(st.get(), 2, -1, s.createdBy) ||
      !ReadInt(st.get(), 3, -1, s.updatedBy) || !ReadTime(st.get(), 4, s.createdTime) ||
      !ReadTime(st.get(), 5, s.updatedTime) || !ReadInt(st.get(), 6, 0, s.tag) ||
      !ReadInt(st.get(), 7, -1, s.currentRelease) || !ReadInt(st.get(), 8, -1, s.initialRelease))
    return false;
  stamp = s;
  return true;
}

// Names and ids can't be passed as parameters in statements that are built as text, so each public
// function that builds one checks them before anything is sent.
bool Valid(const std::string& table, const std::string& id) {
  return shared::IsSqlIdentifier(table) && IsKeyValue(id);
}

// Executes one statement; the number of rows it changed in *rows.
bool Exec(SQLHDBC dbc, const std::string& sql, bool noDataIsSuccess, SQLLEN* rows = nullptr) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st) return false;
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  if (rows) {
    *rows = 0;
    // After SQL_NO_DATA the count stays 0, which UpdateTimestamp reads as no row matched.
    if (odbc::Succeeded(rc)) SQLRowCount(st.get(), rows);
  }
  return odbc::Succeeded(rc) || (noDataIsSuccess && rc == SQL_NO_DATA);
}

std::mutex g_presenterMutex;
StampDialogPresenter g_presenter;

StampDialog::Choice Present(const StampDialog& dialog) {
  StampDialogPresenter presenter;
  {
    // The presenter is copied and called after the lock is released, so it can stay open for long,
    // or call SetStampDialogPresenter itself, without a deadlock.
    std::lock_guard lock(g_presenterMutex);
    presenter = g_presenter;
  }
  // With nobody to ask, Refresh is the answer that overwrites nothing.
  if (!presenter) return StampDialog::Refresh;
  return presenter(dialog);
}

const char* kRefreshText = "Cancel your changes and refresh the object with the latest information in the database.";
const char* kOverwriteText = "Apply your changes and overwrite the latest information in the database.";
const char* kMoreInformationText = "Check when and by whom the changes were made.";

// Who changed the object last, and when.
void ShowModifier(const std::string& database, const std::string& table, const std::string& id) {
  std::string connect;
  GetConnectString(connect);
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) return;
  if (!Valid(table, id)) return;
  // The database list follows the order of the marks: KIVConfig for &1, where the people are, and
  // the object's own database for &2.
  const std::string sql =
      shared::FormatSQL("SELECT People.LoginName, UpdatedTime FROM &1.tblPeople People, &2." + table + " T " +
                            "WHERE T.NumericID = " + id + " AND People.NumericID = T.UpdatedBy",
                        "KIVConfig, " + database);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    // The error text is copied before the database is closed, and the message comes after, so no
    // connection is held while it is shown.
    std::string error = rs.LastException().m_strError;
    db.Close();
    shared::Error("Database Error: " + error);
    return;
  }
  // The join finds nothing if the object has no stamp or its last user is not in tblPeople; then
  // no message appears.
  if (rs.IsEOF()) return;
  std::string login, time;
  if (!rs.GetFieldValue(short{0}, login) || !rs.GetFieldValue(short{1}, time)) {
    std::string error = rs.LastException().m_strError;
    db.Close();
    shared::Error("Database Error: " + error);
    return;
  }
  shared::TrimWhite(login);
  shared::TrimWhite(time);
  shared::Info("This object was modified by " + login + " at " + time + ".");
}

}  // namespace

// An object without a stamp row also gives 1, with an empty updatedTime; 0 means a refused name or
// id, or a database failure.
int GetTimestamp(const std::string& databases, const std::string& table, const std::string& id, CTimestamp& stamp) {
  if (!Valid(table, id)) return 0;
  std::string dsn, user, password;
  GetConnectionAttributes(dsn, user, password);
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  if (!DbConnect(dsn, user, password, &env, &dbc)) return 0;
  const bool ok = ReadStamp(dbc, databases, table, id, stamp);
  DbDisconnect(env, dbc, nullptr);
  return ok ? 1 : 0;
}

// With created set, the creation columns get the same user as the update columns; otherwise they
// are left out of the insert.
int InsertTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table, const std::string& id,
                    int created, CTimestamp& stamp) {
  if (!Valid(table, id)) return 0;
  const std::string user = std::to_string(GetCurrentUserId());
  std::string sql = created ? "insert into &1." + table +
                                  " (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime) values(" + id + ", " +
                                  user + ", " + Now() + ", " + user + ", " + Now() + ")"
                            : "insert into &1." + table + " (NumericID, UpdatedBy, UpdatedTime) values(" + id + ", " +
                                  user + ", " + Now() + ")";
  FormatSQLa(sql, databases);
  if (!Exec(hdbc, sql, false)) return 0;
  // The server set the time, so the row is read back to give the caller the exact text to hold for
  // the next update.
  return ReadStamp(hdbc, databases, table, id, stamp) ? 1 : 0;
}

// If held says 10:00 and the row says 10:05, the update matches no row, kStampChanged is returned
// and stamp carries the 10:05 values. With force the time is not compared and the row is
// overwritten.
int UpdateTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table, const std::string& id,
                    const CTimestamp& held, CTimestamp& stamp, int force) {
  if (!Valid(table, id)) return kStampDatabaseError;
  CTimestamp current;
  // Read before the update, because the old time and the tag are both needed after it.
  if (!ReadStamp(hdbc, databases, table, id, current)) return kStampDatabaseError;
  const std::string set = "Update &1." + table + " Set UpdatedTime = " + Now() +
                          ", CurrentRelease = NULL, UpdatedBy = " + std::to_string(GetCurrentUserId()) +
                          " Where NumericID = " + id;
  if (!held.IsEmpty() || !current.IsEmpty()) {
    // The caller knew of no stamp, yet there is one now, so another user must have saved the
    // object first.
    if (held.IsEmpty() && !force) return kStampChanged;
    std::string sql = set;
    // The comparison is part of the update itself, so no other change can slip in between checking
    // and writing.
    if (!held.IsEmpty() && !force) sql += " And UpdatedTime = " + shared::ToDate(held.updatedTime);
    FormatSQLa(sql, databases);
    SQLLEN rows = 0;
    // Finding no row is no database error here; the row count decides below.
    if (!Exec(hdbc, sql, true, &rows)) return kStampDatabaseError;
    if (!ReadStamp(hdbc, databases, table, id, stamp)) return kStampDatabaseError;
    // Nothing matched, or the new time is the old one: someone else's change
    // (or one within the same clock tick) stands.
    if (!held.IsEmpty() && !force && (rows == 0 || shared::EqualsNoCase(current.updatedTime, stamp.updatedTime)))
      return kStampChanged;
  } else {
    // Neither side has a stamp, so this is the first save, and the row is added without creation
    // data.
    if (!InsertTimestamp(hdbc, databases, table, id, 0, stamp)) return kStampDatabaseError;
  }
  // The tag comes from the row as it was before this call. By this point the new stamp is already
  // written, so both codes report a success that the caller still has to put before the user.
  if (current.tag == 1) return kStampReleaseCandidate;
  if (current.tag == -1) return kStampInRelease;
  return kStampOk;
}

// The key column need not be NumericID. Deleting a stamp that does not exist counts as success.
int DeleteTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table, const std::string& key,
                    const std::string& keyColumn) {
  if (!Valid(table, key) || !shared::IsSqlIdentifier(keyColumn)) return 0;
  std::string sql = "DELETE FROM &1." + table + " where " + keyColumn + " = " + key;
  FormatSQLa(sql, databases);
  return Exec(hdbc, sql, true) ? 1 : 0;
}

int DeleteMultiTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table,
                         const std::vector<std::string>& keys, const std::string& keyColumn) {
  // An empty list would make an empty IN set, which is not valid SQL, so it is treated as done.
  if (keys.empty()) return 1;
  if (!shared::IsSqlIdentifier(table) || !shared::IsSqlIdentifier(keyColumn)) return 0;
  // All keys are checked before the single statement is sent, so one bad key means that nothing is
  // deleted.
  for (const std::string& k : keys)
    if (!IsKeyValue(k)) return 0;
  std::string sql = "Delete FROM &1." + table + " where " + keyColumn + " IN " + shared::ArrayToSQLSet(keys);
  FormatSQLa(sql, databases);
  return Exec(hdbc, sql, true) ? 1 : 0;
}

// Stamps the rows without comparing held times, and adds none for ids that have no row yet.
// Failure is kStampDatabaseError here, not 0 as in DeleteMultiTimestamp.
int ForceUpdateMultiTimestamp(SQLHDBC hdbc, const std::string& databases, const std::string& table,
                              const std::vector<std::string>& ids) {
  if (ids.empty()) return 1;
  if (!shared::IsSqlIdentifier(table)) return kStampDatabaseError;
  for (const std::string& id : ids)
    if (!IsKeyValue(id)) return kStampDatabaseError;
  std::string sql = "Update &1." + table + " Set UpdatedTime = " + Now() +
                    ", CurrentRelease = NULL, UpdatedBy = " + std::to_string(GetCurrentUserId()) +
                    " Where NumericID in " + shared::ArrayToSQLSet(ids);
  FormatSQLa(sql, databases);
  return Exec(hdbc, sql, true) ? 1 : kStampDatabaseError;
}

// The three texts are ignored. Codes other than the two release ones return kStampOk without a
// dialog.
int ConfirmDataLock(const std::string&, const std::string&, const std::string&, int code, int allowOverwrite) {
  if (code != kStampInRelease && code != kStampReleaseCandidate) return kStampOk;
  StampDialog d;
  d.kind = StampDialog::DataSecurityOptions;
  d.caption = "Data Security Options...";
  d.message = code == kStampReleaseCandidate
                  ? "The object that you wish to modify is a candidate for release.\nPlease select an option below:"
                  : "The object that you wish to modify is being processed for release.\nYou must select the Refresh "
                    "Option below:";
  d.refreshText = kRefreshText;
  d.overwriteText = kOverwriteText;
  // Overwriting is offered only for a candidate; an object already being released can only be
  // refreshed, whatever allowOverwrite says.
  d.overwriteOffered = allowOverwrite && code == kStampReleaseCandidate;
  const StampDialog::Choice choice = Present(d);
  // If overwriting was not offered, the presenter's answer is not consulted, so a dialog closed in
  // another way still means refresh.
  if (!d.overwriteOffered) return kStampMustRefresh;
  // Escape closes the dialog as Overwrite does.
  return choice == StampDialog::Refresh ? kStampMustRefresh : kStampOk;
}

// Returns 1 when the caller must refresh and 0 when it may overwrite. If overwriting is not
// offered, the result is 1 whatever was chosen.
int TimestampOptions(const std::string& database, const std::string& table, const std::string& id, int allowOverwrite) {
  StampDialog d;
  d.kind = StampDialog::RefreshOptions;
  d.caption = "Refresh Options...";
  d.message = "Changes were made to this object in the database.  Please select an option below:";
  d.refreshText = kRefreshText;
  d.overwriteText = kOverwriteText;
  d.moreInformationText = kMoreInformationText;
  d.overwriteOffered = allowOverwrite != 0;
  d.moreInformationOffered = true;
  d.helpTopic = 44;
  // Captures copies, so the presenter may keep the function and call it after the arguments are
  // gone. The query runs only if the user asks for more.
  d.moreInformation = [database, table, id]() { ShowModifier(database, table, id); };
  const StampDialog::Choice choice = Present(d);
  if (!d.overwriteOffered) return 1;
  return choice == StampDialog::Refresh ? 1 : 0;
}

StampDialogPresenter SetStampDialogPresenter(StampDialogPresenter presenter) {
  std::lock_guard lock(g_presenterMutex);
  // The swap leaves the former presenter in the parameter, and it is returned so that the caller
  // can put it back later. Setting an empty one makes Present answer Refresh.
  std::swap(g_presenter, presenter);
  return presenter;
}

}  // namespace ledgerin
