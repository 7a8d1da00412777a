#pragma once
// What the two classes of the server share: the message texts, the names of
// the tables they write (database and table, the database bracket-quoted so
// that a caller's database name can only ever name a database), the value
// texts, and the object's one ODBC connection with its pending transaction.

#include <cstdint>
#include <string>

#include "common/Shared.h"

namespace marrowen {

inline constexpr const char* kCannotBegin = "Cannot begin transaction.";
inline constexpr const char* kCannotCommit = "Cannot commit transaction.";
inline constexpr const char* kCannotConnect = "Cannot connect to database server.";
inline constexpr const char* kInsertFailed = "Error executing SQL INSERT.";
inline constexpr const char* kSelectFailed = "Error executing SQL SELECT.";
inline constexpr const char* kUpdateFailed = "Error executing SQL UPDATE.";
inline constexpr const char* kInvalidValue = "Invalid value specified.";
inline constexpr const char* kNoValue = "No value specified.";

inline constexpr const char* kProduction = "KIVProduction";
inline constexpr const char* kStatistics = "KIVStat";
inline constexpr const char* kOrderService = "KIVRelvo";

// "[database]..table"; the table alone when the database is empty (the
// connection's current database).
std::string TableIn(const std::string& database, const char* table);

// 'text' with single quotes doubled, or NULL for an empty text.
std::string TextOrNull(const std::string& text);
// The number, or NULL when it is 0.
std::string NumberOrNull(std::int32_t value);

// Blanks at both ends (and other white space) removed.
std::string Trimmed(const std::string& text);

// Runs of blanks outside quoted literals shortened to one, so that notes and
// comments keep the blanks their writer typed.
std::string ShortenBlanks(const std::string& sql);

// The driver's text of a failed call, without its line ends.
std::string DriverText(const shared::CDBException& e);

// The server's current date in a statement: "SYSDATE" when the shared
// Oracle flag is set, else "GetDate()".
const char* CurrentDate();

// Sees every statement a connection runs, before it runs; nullptr for none.
// Tests set it to read the texts written (the trace is compiled out).
using StatementObserver = void (*)(const std::string& sql);
void ObserveStatements(StatementObserver observer);

// printf into a text, for the statements with their %d fields.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One ODBC connection of an object, opened on first use without a prompt,
// and its transaction.
class Connection {
 public:
  bool IsOpen() const { return db_.IsOpen(); }
  // Opens with the connect string unless open; false with the driver's text.
  bool Open(const std::string& connect, std::string* error);
  void Close();
  // Begins a transaction and marks it pending.
  bool Begin(std::string* error);
  // Commits a pending transaction; nothing when none is.
  bool Commit(std::string* error);
  // Rolls a pending transaction back, ignoring errors.
  void RollbackPending();
  // Rolls back whatever the connection holds, ignoring errors.
  void RollbackQuietly();

  // Runs a statement that returns no rows; false with the driver's text.
  // *rows (when given) the rows it changed.
  bool Execute(const std::string& sql, std::string* error, long* rows = nullptr);
  // The first column of the first row as a number: 1 with *value, 0 when
  // there is no row (*value 0), -1 with the driver's text on an error.
  // *isNull (when given) tells whether the column was NULL.
  int ReadNumber(const std::string& sql, std::int64_t* value, std::string* error, bool* isNull = nullptr);

  shared::CDatabase& Database() { return db_; }

 private:
  shared::CDatabase db_;
  bool pending_ = false;
};

}  // namespace marrowen
