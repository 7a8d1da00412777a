#pragma once
// What the stores of both hierarchy kinds share: opening a connection of
// the session, reading rows as trimmed texts, and the stamp step that every
// write of a tree or a node runs on its own transaction.

#include <functional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"

namespace hierarchy {

struct StoreSession;

namespace store {

inline constexpr int kQueryTimeout = 300;

std::string Fmt(const std::string& sql, const StoreSession& s);
// Opens with the system's connection box on failure, or, with a prefix,
// with the prefix (and the driver's text when withText) in an error box.
bool Open(shared::CDatabase& db, const StoreSession& s, const char* failurePrefix = nullptr, bool withText = true);
std::string LastError(const shared::CDatabase& db);
// The rows of a query as trimmed texts; false on an error (text in *error).
bool ReadRows(shared::CDatabase& db, const std::string& sql, std::vector<std::vector<std::string>>& rows,
              std::string* error = nullptr);
// The first column of the first row as a number; -1 on an error.
long CountOf(shared::CDatabase& db, const std::string& sql, std::string* error = nullptr);

// The stamp step: advances the held stamp on the caller's transaction. On
// a change by someone else it rolls back and asks; any answer but Refresh
// starts a new transaction, forces the stamp and carries out again (redo)
// what the operation wrote before the step.
enum StampStepResult { kStepGo = 1, kStepRefresh = -3, kStepRefused = -202, kStepFailed = -201 };

struct StampStep {
  const char* table;
  int id;
  bool offerOverwrite;
  bool askOnLock;
  std::function<bool()> redo;
};

int RunStampStep(shared::CDatabase& db, const StoreSession& s, const StampStep& step, ledgerin::CTimestamp& held);

// What a write gives when its stamp step did not go on (0 when it did): the
// user's Refresh and a refused lock leave the change unwritten; a failed
// step is reported with the operation's text.
int StepOutcome(int step, const char* failedText);

// The commit of a write whose stamp step went on.
int Commit(shared::CDatabase& db);

}  // namespace store
}  // namespace hierarchy
