// The helpers of both stores.

#include "hierarchy/hierarchy/StoreSupport.h"

#include <cstdlib>

#include "hierarchy/hierarchy/ProjectStore.h"

namespace hierarchy::store {

using ledgerin::CTimestamp;
using shared::CDatabase;
using shared::CRecordset;
using shared::itos;

// Turns SQL templates into queries on a session's databases, runs them on connections opened with
// the session's connect string, and guards writes with a stamp. A write calls these helpers in a
// fixed order: RunStampStep advances the stamp inside the caller's transaction, StepOutcome turns
// a stop into the caller's result code, and Commit ends the write when the step went on. When
// RunStampStep stops, it has already rolled the transaction back, so the caller must not write on
// it further.
std::string Fmt(const std::string& sql, const StoreSession& s) {
  return shared::FormatSQL(sql, s.databases);
}

bool Open(CDatabase& db, const StoreSession& s, const char* failurePrefix, bool withText) {
  if (!failurePrefix) return shared::OpenDb(db, s.connect) == 1;
  if (!db.OpenEx(s.connect)) {
    shared::Error(std::string(failurePrefix) + (withText ? db.LastException().m_strError : ""));
    return false;
  }
  db.SetQueryTimeout(kQueryTimeout);
  return true;
}

std::string LastError(const CDatabase& db) {
  return db.LastException().m_strError;
}

bool ReadRows(CDatabase& db, const std::string& sql, std::vector<std::vector<std::string>>& rows,
              std::string* error) {
  CRecordset rs(&db);
  if (!rs.Open(CRecordset::forwardOnly, sql)) {
    if (error) *error = rs.LastException().m_strError;
    return false;
  }
  const short columns = rs.GetODBCFieldCount();
  while (!rs.IsEOF()) {
    std::vector<std::string> row(static_cast<std::size_t>(columns));
    for (short c = 0; c < columns; ++c) {
      rs.GetFieldValue(c, row[static_cast<std::size_t>(c)]);
      shared::Trim(row[static_cast<std::size_t>(c)]);
    }
    rows.push_back(std::move(row));
    // A false MoveNext counts as an error only with an exception set; otherwise the EOF test ends
    // the loop. Rows read before an error stay in rows.
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      if (error) *error = rs.LastException().m_strError;
      return false;
    }
  }
  return true;
}

long CountOf(CDatabase& db, const std::string& sql, std::string* error) {
  std::vector<std::vector<std::string>> rows;
  if (!ReadRows(db, sql, rows, error)) return -1;
  // No row counts as 0, as does text that atol cannot read, which leaves -1 to mean a failed
  // query.
  return rows.empty() || rows[0].empty() ? 0 : std::atol(rows[0][0].c_str());
}

int RunStampStep(CDatabase& db, const StoreSession& s, const StampStep& step, CTimestamp& held) {
  const std::string key = itos(step.id);
  CTimestamp fresh;
  int r = ledgerin::UpdateTimestamp(db.hdbc(), s.databases, step.table, key, held, fresh, 0);
  if (r == ledgerin::kStampChanged) {
    db.Rollback();
    if (ledgerin::TimestampOptions(s.databases, step.table, key, step.offerOverwrite ? 1 : 0) == 1)
      return kStepRefresh;
    // The rollback above ended the transaction, so the forced stamp needs a new one, and redo must
    // write again what was undone.
    if (!db.BeginTrans()) return kStepFailed;
    r = ledgerin::UpdateTimestamp(db.hdbc(), s.databases, step.table, key, held, fresh, 1);
    if (r != ledgerin::kStampDatabaseError && step.redo && !step.redo()) {
      db.Rollback();
      return kStepFailed;
    }
  }
  if (r == ledgerin::kStampInRelease || r == ledgerin::kStampReleaseCandidate) {
    if (step.askOnLock &&
        ledgerin::ConfirmDataLock(s.databases, step.table, key, r, 1) == ledgerin::kStampMustRefresh) {
      db.Rollback();
      return kStepRefused;
    }
    // The caller's stamp moves on only when the step does; after a refresh, refusal or failure it
    // keeps its old value.
    held = fresh;
    return kStepGo;
  }
  if (r == ledgerin::kStampOk) {
    held = fresh;
    return kStepGo;
  }
  db.Rollback();
  return kStepFailed;
}

int StepOutcome(int step, const char* failedText) {
  if (step == kStepRefresh || step == kStepRefused) return ledgerin::kStampChanged;
  if (step == kStepFailed) {
    shared::Error(failedText);
    return ledgerin::kStampDatabaseError;
  }
  return 0;
}

int Commit(CDatabase& db) {
  if (db.CommitTrans()) return 1;
  // A failed commit is rolled back here, so the caller is not left with an open transaction.
  db.Rollback();
  return ledgerin::kStampDatabaseError;
}

}  // namespace hierarchy::store
