#pragma once
// What every order-service class shares: the connect strings of the
// installation's order-service logins, connections that report failure by
// result instead of a message box, the value texts of the SQL the classes
// write, the id counter and the order-service barcode.

#include <cstdint>
#include <string>

#include "common/Shared.h"

namespace stovrel {

// --- Logins ---

// The installation's settings: the data source names under the machine key
// "SOFTWARE\Brontel\Arrabel\Relvo" ("DataSource", default "KIVRelvo";
// "ExpressDataSource", default "KIVExpress") and the account of both in the
// private file "order-service-account" below ARRABEL_ROOT (user, then
// password; the user "kivrelvo" and no password without it). Read at each
// call, so a changed setting applies to the next operation.
inline constexpr const char* kRelvoSettingsKey = "SOFTWARE\\Brontel\\Arrabel\\Relvo";
inline constexpr const char* kRelvoAccountFile = "order-service-account";

std::string GetRelvoConnect();

// The expression database: the client names its data source, which must be
// one of the installation's (value "ExpressionDataSources" of the settings
// key, names separated by ";" or ",", default "Expression"), so that the
// installation's expression login is never sent anywhere else. The login is
// the private file "expression-account" (user, then password); without it
// the user "arrabel" with the password of the system's database login.
// Empty text for a data source that is not configured.
inline constexpr const char* kExpressionAccountFile = "expression-account";
std::string GetExpressionConnect(const std::string& dataSource);
// 1: the expression-side data source; any other value the main one.
std::string GetSourceConnect(int source);

// --- Connections and result sets ---

// Opens without a prompt or a message, query time-out 300 s; 1 or 0.
int OpenRelvoDatabase(shared::CDatabase& db, const std::string& connect);
// 1 open, 0 failed, -1 cancelled (treated as open without rows).
int OpenQuery(shared::CRecordset& rs, const std::string& sql);
void CloseQuery(shared::CRecordset& rs);
void CloseDatabase(shared::CDatabase& db);
// 1 when the open transaction was rolled back, else 0.
int RollbackQuietly(shared::CDatabase& db);

// --- Value texts ---

std::string TrimText(const std::string& text);
void DoubleQuotes(std::string& text);
// 'trimmed text with quotes doubled', or NULL when nothing is left.
std::string SqlValue(const std::string& text);
// A text literal of the text as it is, quotes doubled (for look-ups).
std::string QuotedLiteral(const std::string& text);
std::string IntText(std::int32_t value);
// NULL for the "none" value, else the number.
std::string OptionalInt(std::int32_t value, std::int32_t none);

// "m/d/yyyy" of a date column, else empty.
std::string DateText(const shared::CDBVariant& value);
// "m/d/yyyy h:mm" of a date column (no seconds), else empty.
std::string DateTimeText(const shared::CDBVariant& value);

// Column readers: a NULL column reads as 0 or as empty text; texts are
// trimmed unless raw.
std::int32_t LongColumn(shared::CRecordset& rs, short index);
double DoubleColumn(shared::CRecordset& rs, short index, double whenNull);
std::string TextColumn(shared::CRecordset& rs, short index, bool raw = false);
shared::CDBVariant ValueColumn(shared::CRecordset& rs, short index);
bool IsNullColumn(shared::CRecordset& rs, short index);

// Owner placeholders "&1" to "&:" of the comma-separated database list
// become "<name>.dbo", and "(+)=" becomes "=*"; quoted literals are copied
// unchanged, and so is a placeholder that names no entry of the list.
std::string ExpandOwnerNames(const std::string& sql, const std::string& databases);

// A result column's name as the statement spells it: the server may give
// it back folded to lower case, SQL Server gives it as written. The name
// itself when the text does not hold it.
std::string SpelledAsWritten(const std::string& name, const std::string& sql);

// --- Counter and barcode ---

// The new value of a counter of tblMaxValues, raised on the caller's
// connection inside its transaction; 0 on any failure.
std::int32_t GetNextID(const std::string& counter, shared::CDatabase& db);

// Company + type + check character + the index in four base-36 digits
// ("0000" above 1,679,615), in upper case.
std::string MakeBarcode(std::int64_t index, const std::string& type, const std::string& company);
char BarcodeCheckChar(const std::string& text);

}  // namespace stovrel
