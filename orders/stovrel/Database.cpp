// The order-service helpers. The SQL texts the classes write are formatted
// with the value texts below; every text that comes from a client is made a
// literal by SqlValue or QuotedLiteral, never pasted as it is.

#include "orders/stovrel/Database.h"

#include <cctype>
#include <cstdio>

#include "common/Ledgerin.h"
#include "orders/stovrel/Binding.h"
#include "platform/core/Odbc.h"

namespace stovrel {

namespace {

// The fallback also covers a setting that exists but holds only blanks.
std::string Setting(const char* name, const char* fallback) {
  std::string value;
  if (shared::GetRegValue(platform::HKEY_LOCAL_MACHINE, kRelvoSettingsKey, name, value) == 1) {
    value = TrimText(value);
    if (!value.empty()) return value;
  }
  return fallback;
}

std::string ConnectTo(const std::string& dataSource) {
  // No password is built in: without the account file the login has none.
  std::string user = "kivrelvo", password;
  ledgerin::ReadInstallationAccount(kRelvoAccountFile, user, password);
  return platform::odbc::DataSourceConnectString(dataSource, user, password);
}

// The cast is needed because isspace is undefined for negative values, which a signed char gives
// for bytes above 127.
bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string GetRelvoConnect() {
  return ConnectTo(Setting("DataSource", "KIVRelvo"));
}

// Connects only to sources named in the ExpressionDataSources setting. An empty result means the
// name was blank or not listed, so callers must check for it before opening.
std::string GetExpressionConnect(const std::string& dataSource) {
  const std::string wanted = TrimText(dataSource);
  if (wanted.empty()) return "";
  const std::string list = Setting("ExpressionDataSources", "Expression");
  bool configured = false;
  // Walks pieces split at ";" or ",". For "A; B" the first is 0 to 1, "A"; the second starts at 2
  // and trims to "B"; start then becomes 5, past the size 4, and ends the loop. Empty pieces
  // cannot match, since wanted is not empty.
  for (size_t start = 0; start <= list.size() && !configured;) {
    size_t end = list.find_first_of(";,", start);
    if (end == std::string::npos) end = list.size();
    configured = shared::_StringCompare(TrimText(list.substr(start, end - start)), wanted, false);
    start = end + 1;
  }
  if (!configured) return "";
  std::string user, password;
  // Without the account file only the password is taken from the general database account; the
  // user name it returns is dropped for the fixed login.
  if (!ledgerin::ReadInstallationAccount(kExpressionAccountFile, user, password)) {
    std::string systemUser;
    ledgerin::GetDatabaseAccount(systemUser, password);
    user = "arrabel";
  }
  return platform::odbc::DataSourceConnectString(wanted, user, password);
}

// Any number but 1 falls back to the Relvo source.
std::string GetSourceConnect(int source) {
  if (source == 1) return ConnectTo(Setting("ExpressDataSource", "KIVExpress"));
  return GetRelvoConnect();
}

int OpenRelvoDatabase(shared::CDatabase& db, const std::string& connect) {
  if (!db.OpenEx(connect, shared::CDatabase::noOdbcDialog)) return 0;
  db.SetQueryTimeout(300);
  return 1;
}

int OpenQuery(shared::CRecordset& rs, const std::string& sql) {
  return shared::OpenRs(rs, sql);
}

void CloseQuery(shared::CRecordset& rs) {
  shared::CloseRs(rs);
}

void CloseDatabase(shared::CDatabase& db) {
  shared::CloseDb(db);
}

int RollbackQuietly(shared::CDatabase& db) {
  return shared::RollbackDb(db);
}

// Formats twice: the first pass only measures, the second writes into a buffer of that size. The
// first pass uses up args, hence the copy. Empty output and a format error both give "". Nothing
// is quoted here, so client texts must arrive as literals.
std::string Sql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

std::string TrimText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Advancing by 2 steps over the inserted quote and the original; by 1 it would find the original
// again and never end.
void DoubleQuotes(std::string& text) {
  for (size_t pos = 0; (pos = text.find('\'', pos)) != std::string::npos; pos += 2) text.insert(pos, 1, '\'');
}

std::string SqlValue(const std::string& text) {
  return shared::TickDelimString(text);
}

// Works on a copy because DoubleQuotes edits in place: O'Neil becomes 'O''Neil', and an empty text
// becomes ''.
std::string QuotedLiteral(const std::string& text) {
  std::string copy = text;
  DoubleQuotes(copy);
  return "'" + copy + "'";
}

std::string IntText(std::int32_t value) {
  return std::to_string(value);
}

// The caller picks the number that stands for null: with none = -1, -1 gives NULL but 0 gives 0.
std::string OptionalInt(std::int32_t value, std::int32_t none) {
  return value == none ? "NULL" : IntText(value);
}

std::string DateText(const shared::CDBVariant& value) {
  if (value.m_dwType != shared::CDBVariant::DBVT_DATE) return "";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d/%d/%d", value.m_date.month, value.m_date.day, value.m_date.year);
  return buf;
}

// Uses the 24-hour clock with padded minutes, such as 3/7/2024 9:05; seconds are dropped.
std::string DateTimeText(const shared::CDBVariant& value) {
  if (value.m_dwType != shared::CDBVariant::DBVT_DATE) return "";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d", value.m_date.month, value.m_date.day, value.m_date.year,
                value.m_date.hour, value.m_date.minute);
  return buf;
}

shared::CDBVariant ValueColumn(shared::CRecordset& rs, short index) {
  shared::CDBVariant v;
  if (!rs.GetFieldValue(index, v)) v.Clear();
  return v;
}

bool IsNullColumn(shared::CRecordset& rs, short index) {
  return ValueColumn(rs, index).m_dwType == shared::CDBVariant::DBVT_NULL;
}

// whenNull answers for every type not listed, dates included, not just null. Text that is no
// number gives 0 from strtod, not whenNull, and "12abc" gives 12.
double DoubleColumn(shared::CRecordset& rs, short index, double whenNull) {
  const shared::CDBVariant v = ValueColumn(rs, index);
  switch (v.m_dwType) {
    case shared::CDBVariant::DBVT_BOOL:
      return v.m_boolVal ? 1 : 0;
    case shared::CDBVariant::DBVT_UCHAR:
      return v.m_chVal;
    case shared::CDBVariant::DBVT_SHORT:
      return v.m_iVal;
    case shared::CDBVariant::DBVT_LONG:
      return static_cast<double>(v.m_lVal);
    case shared::CDBVariant::DBVT_SINGLE:
      return v.m_fltVal;
    case shared::CDBVariant::DBVT_DOUBLE:
      return v.m_dblVal;
    case shared::CDBVariant::DBVT_STRING:
      return std::strtod(v.m_strVal.c_str(), nullptr);
    default:
      return whenNull;
  }
}

// A double holds each 32-bit integer exactly, so the detour loses nothing. Fractions are cut
// toward zero, 2.9 to 2, and null reads as 0; use IsNullColumn where that difference matters.
std::int32_t LongColumn(shared::CRecordset& rs, short index) {
  return static_cast<std::int32_t>(DoubleColumn(rs, index, 0));
}

std::string TextColumn(shared::CRecordset& rs, short index, bool raw) {
  std::string text;
  if (!rs.GetFieldValue(index, text)) return "";
  return raw ? text : TrimText(text);
}

// Replaces &1, &2 and so on by the database at that place in the comma list: with "KIV,EXP",
// "&2.t" becomes "EXP.dbo.t". A number beyond the list leaves the text unchanged.
std::string ExpandOwnerNames(const std::string& sql, const std::string& databases) {
  // The names are local to the call: the helper keeps no state.
  std::vector<std::string> names;
  for (size_t start = 0; names.size() < 10;) {
    const size_t comma = databases.find(',', start);
    names.push_back(databases.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string out;
  out.reserve(sql.size() + 32);
  bool inLiteral = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    // A doubled quote inside a literal flips the flag twice, so the scan is still inside
    // afterwards.
    if (c == '\'') inLiteral = !inLiteral;
    // A value that holds "&" or "(+" is data, not a placeholder.
    if (!inLiteral && c == '&' && i + 1 < sql.size()) {
      const int number = sql[i + 1] - '1';
      if (number >= 0 && number < static_cast<int>(names.size())) {
        out += names[number] + ".dbo";
        ++i;
        continue;
      }
    }
    if (!inLiteral && c == '(' && i + 1 < sql.size() && sql[i + 1] == '+') {
      // Turns "a.x(+)=b.x" into "a.x=*b.x". The jump of 3 plus the loop's own step passes the four
      // characters.
      out += "=*";
      i += 3;  // "(+)=": at the end of the text only what is there
      continue;
    }
    out += c;
  }
  return out;
}

// Compares whole words outside literals, so "id" is not found within "idx". The first match is
// returned as the SQL spells it; without one, name comes back unchanged.
std::string SpelledAsWritten(const std::string& name, const std::string& sql) {
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  bool inLiteral = false;
  for (size_t i = 0; i < sql.size();) {
    if (sql[i] == '\'') {
      inLiteral = !inLiteral;
      ++i;
      continue;
    }
    if (inLiteral || !isWord(sql[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < sql.size() && isWord(sql[end])) ++end;
    if (end - i == name.size() && shared::_StringCompare(sql.substr(i, end - i), name, false)) {
      return sql.substr(i, end - i);
    }
    i = end;
  }
  return name;
}

// 0 means that no id could be drawn, which is why WriteRow treats anything below 1 as failure.
std::int32_t GetNextID(const std::string& counter, shared::CDatabase& db) {
  if (!db.IsOpen() || counter.empty()) return 0;
  return static_cast<std::int32_t>(ledgerin::GetNextIndex(db.hdbc(), counter, 1, "KIVRelvo"));
}

char BarcodeCheckChar(const std::string& text) {
  return shared::ComputeChecksumChar(text);
}

// Four base-36 digits reach 36^4 - 1 = 1679615; an index outside the range gets "0000", the same
// as index 0. Digits fill from the right: 46 gives 10, "a", then 1, so "001a", upper-cased at the
// end.
std::string MakeBarcode(std::int64_t index, const std::string& type, const std::string& company) {
  std::string number = "0000";
  if (index >= 0 && index <= 1679615) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 3; i >= 0; --i) {
      number[i] = kDigits[index % 36];
      index /= 36;
    }
  }
  // The check character is computed over company, type and number before upper-casing, then placed
  // between type and number. Upper-casing earlier would change the text it is computed from.
  const std::string weighted = company + type + number;
  std::string barcode = company + type + BarcodeCheckChar(weighted) + number;
  for (char& c : barcode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return barcode;
}

}  // namespace stovrel
