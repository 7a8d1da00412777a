// SQL texts: owner placeholders, outer-join marks, literals, date expressions.

#include <charconv>
#include <cstring>

#include "common/Shared.h"
#include "common/shared/Text.h"

namespace shared {

// Builds SQL text for two dialects, Oracle when gbOracle is non-zero and SQL Server otherwise.
// FormatSQL, ToDate and FromDate read the flag on each call, so it must be set before any text is
// built; text made earlier keeps the old dialect. The remaining helpers limit lengths, join sets,
// write numbers and check identifiers without looking at the flag.
std::atomic<int> gbOracle{0};

namespace {

constexpr int kMaxDatabases = 10;

// The names of a database list, each exactly as written between the commas.
std::vector<std::string_view> SplitDatabases(std::string_view list) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // Names after the tenth are dropped. An empty list still yields one empty name, and blanks
  // around commas stay part of the names.
  while (names.size() < kMaxDatabases) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) {
      names.push_back(list.substr(start));
      break;
    }
    names.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

}  // namespace

std::string FormatSQL(const std::string& sql, const std::string& databases) {
  const std::vector<std::string_view> names = SplitDatabases(databases);
  // Read once, so a change of the flag during the loop cannot mix dialects within one statement.
  const bool oracle = gbOracle.load() != 0;
  std::string out;
  out.reserve(sql.size() + 64);
  bool inLiteral = false;
  const std::size_t n = sql.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = sql[i];
    // A closing quote switches the state off and is copied at the end of the loop. A doubled quote
    // switches twice, so the literal goes on after it.
    if (c == '\'') inLiteral = !inLiteral;
    if (inLiteral) {
      out += c;
      continue;
    }
    // The colon follows '9' in ASCII and so serves as number ten. With the list "Main,Aux",
    // "&2.Item" becomes "Aux.dbo.Item", or "Aux.Item" for Oracle.
    if (c == '&' && i + 1 < n && sql[i + 1] >= '1' && sql[i + 1] <= ':') {
      const std::size_t number = static_cast<std::size_t>(sql[i + 1] - '1');
      // A number beyond the list stands for an empty name.
      if (number < names.size()) out += names[number];
      if (!oracle) out += ".dbo";
      ++i;
      continue;
    }
    if (c == '(' && i + 1 < n && sql[i + 1] == '+' && i + 3 < n) {
      out += oracle ? "(+)=" : "=*";
      // Together with the loop's own step this passes the four characters of "(+)=".
      i += 3;
      continue;
    }
    out += c;
  }
  return out;
}

int FormatSQL(const std::string& sql, std::string& out, const std::string& databases) {
  out = FormatSQL(sql, databases);
  return 1;
}

// Works in place. If the result and its zero byte exceed the capacity, it returns 0 and the buffer
// keeps the unformatted statement.
int FormatSQL(char* buffer, std::size_t capacity, const std::string& databases) {
  if (!buffer || capacity == 0) return 0;
  std::string result = FormatSQL(std::string(buffer, strnlen(buffer, capacity)), databases);
  if (result.size() + 1 > capacity) return 0;
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return 1;
}

// The length is measured and cut before PreProcess runs, so maxLength limits the input, not the
// processed text. A return of 0 means the text was too long, even if it was cut.
int PreProcess(std::string& text, std::size_t maxLength, bool truncate) {
  const bool fits = text.size() <= maxLength;
  if (!fits && truncate) text.resize(maxLength);
  PreProcess(text);
  return fits ? 1 : 0;
}

int CheckStrLength(std::string& text, std::size_t maxLength, bool truncate) {
  if (text.size() <= maxLength) return 1;
  if (truncate) text.resize(maxLength);
  return 0;
}

// Elements go in as they stand, so strings must already carry their quotes: "1" and "2" give "( 1,
// 2)".
std::string ArrayToSQLSet(const std::vector<std::string>& elements) {
  std::string out;
  for (std::size_t i = 0; i < elements.size(); ++i) out += (i == 0 ? "( " : ", ") + elements[i];
  return out + ")";
}

// The Oracle mask matches the form IsDateTime writes, such as "03/05/2024 14:07:00".
std::string ToDate(const std::string& dateText) {
  if (gbOracle.load()) return "TO_DATE('" + dateText + "', 'MM/DD/YYYY HH24:MI:SS')";
  return TickDelimString(dateText);
}

std::string FromDate(const std::string& column) {
  if (gbOracle.load()) return "TO_CHAR(" + column + ", 'MM/DD/YYYY HH24:MI:SS')";
  return "CONVERT(char(24), " + column + ",113)";
}

std::string dtos(double value, int decimals) {
  // Independent of the thread's locale: SQL texts always use a point.
  char buf[400];
  // Negative decimals count as 0. The buffer holds a sign, the 309 whole digits of the largest
  // double, a point and 89 decimals.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  if (r.ec != std::errc()) return std::to_string(value);
  return std::string(buf, r.ptr);
}

// With dotted set, each part between points must be an identifier of its own: "dbo.Item1" passes,
// while "dbo..Item", "dbo." and "dbo.1Item" fail.
bool IsSqlIdentifier(std::string_view text, bool dotted) {
  bool atStart = true;
  if (text.empty()) return false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '.' && dotted && !atStart) {
      atStart = true;
      continue;
    }
    const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_';
    const bool digit = u >= '0' && u <= '9';
    if (!(letter || (digit && !atStart))) return false;
    atStart = false;
  }
  return !atStart;
}

}  // namespace shared
