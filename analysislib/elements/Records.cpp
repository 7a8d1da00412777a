// The slide's settings and the loading of elements into the working map.
// Every id, threshold and gene group reaches SQL only as a checked number;
// element rows are fetched in blocks with bound columns, since a slide has
// tens of thousands of them.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysislib/Elements.h"
#include "analysislib/elements/Internal.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Odbc.h"

namespace elements {

// Keyed by location alone, so it can hold one slide at a time; RetrieveElements and
// RetrieveElementsSet empty it before they load.
ElementMap WorkingElementMap;
std::int32_t ContinueFlag = 0;

namespace detail {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// from_chars takes no leading plus, so it is dropped first. The parse has to end at the last
// character: " +42 " gives 42, while "42a", an empty text and a number past 64 bits give nothing.
// Callers rely on this to keep other text out of their SQL.
std::optional<long long> WholeNumber(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> Decimal(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Digits with at most one point: no exponent, no "nan" or "inf" in SQL.
  int digits = 0, points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else if (!(c == '-' && i == 0))
      return std::nullopt;
  }
  // A lone "-" or "." passes the scan above but has no digit.
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Text after the number is ignored, and a failed parse leaves the 0: "2.5x" gives 2.5, "n/a" gives
// 0. Unlike Decimal, this also reads exponents, "nan" and "inf".
double LeadingDecimal(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

long long LeadingWhole(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int SlideId(std::string_view text) {
  const auto id = WholeNumber(text);
  // Checked while still 64 bits wide; a plain cast would turn 4294967297 into slide 1.
  if (!id || *id < INT32_MIN || *id > INT32_MAX) return 0;
  return static_cast<int>(*id);
}

bool Open(shared::CDatabase& db) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  return shared::OpenDb(db, connect) == 1;
}

std::string Sql(const std::string& text) {
  std::string database;
  ledgerin::GetDatabaseName(database);
  return shared::FormatSQL(text, database);
}

bool Is(const std::string& text, const char* word) {
  return shared::_StringCompare(text, word, false);
}

void ShowDatabaseError(const shared::CDBException& e) {
  shared::Error("Database Error: " + e.m_strError);
}

std::set<ElementKey> Collapse(const ElementSet& set) {
  return std::set<ElementKey>(set.begin(), set.end());
}

// Comparing the first and last key is enough only because the set is sorted, and only while
// ElementKey orders by KivID before Location. False for an empty set, which also keeps an empty IN
// () list out of the queries.
bool OneSlide(const std::set<ElementKey>& keys) {
  return !keys.empty() && keys.begin()->KivID == keys.rbegin()->KivID;
}

std::string LocationList(const std::set<ElementKey>& keys) {
  std::string list;
  for (const ElementKey& k : keys) list += std::to_string(k.Location) + ", ";
  if (list.size() >= 2) list.resize(list.size() - 2);
  return list;
}

// Adds to the working map without clearing it, so callers clear it first. The query must select
// its eight columns in the order read below. Rows go in block by block, so a failure midway leaves
// the earlier blocks in the map.
bool LoadElements(shared::CDatabase& db, const std::string& sql) {
  namespace odbc = platform::odbc;
  constexpr SQLULEN kRows = 512;
  constexpr int kColumns = 8;
  odbc::Handle st = odbc::AllocStatement(db.hdbc());
  if (!st) {
    ShowDatabaseError(shared::CDBException::FromHandle(SQL_ERROR, SQL_HANDLE_DBC, db.hdbc()));
    return false;
  }
  SQLHSTMT h = st.get();
  // One run of 512 values per column, the layout ODBC uses for column-wise binding. The bound
  // addresses stay in use through the last fetch, so the vectors must not be resized.
  std::vector<SQLINTEGER> values(kRows * kColumns);
  std::vector<SQLLEN> indicators(kRows * kColumns);
  SQLULEN fetched = 0;
  SQLRETURN rc = SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{300}), 0);
  // Each step runs only when the one before it succeeded, so the first error keeps its code and
  // reaches the message at the end.
  if (odbc::Succeeded(rc)) rc = SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
  if (odbc::Succeeded(rc)) rc = SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  for (int c = 0; c < kColumns && odbc::Succeeded(rc); ++c)
    rc = SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), SQL_C_SLONG, &values[c * kRows], 0, &indicators[c * kRows]);
  if (odbc::Succeeded(rc)) rc = odbc::ExecDirect(h, sql);
  while (odbc::Succeeded(rc)) {
    rc = SQLFetch(h);
    // The only successful way out, also for a query without rows. With 1000 rows the fetches bring
    // 512, then 488, then this.
    if (rc == SQL_NO_DATA) return true;
    if (!odbc::Succeeded(rc)) break;
    for (SQLULEN r = 0; r < fetched; ++r) {
      // Row r of column c lies at c * 512 + r, so column 2 of row 3 is at 1027. NULL reads as 0,
      // which makes an element with a NULL Valid an invalid one.
      auto at = [&](int c) {
        const std::size_t i = c * kRows + r;
        return indicators[i] == SQL_NULL_DATA ? 0 : values[i];
      };
      SElementInfo e;
      e.Location = at(0);
      e.P1Signal = at(1);
      e.P1STB = at(2);
      e.P1Coverage = at(3);
      e.P2Signal = at(4);
      e.P2STB = at(5);
      e.P2Coverage = at(6);
      e.Valid = at(7);
      WorkingElementMap[e.Location] = e;
    }
  }
  ShowDatabaseError(shared::CDBException::FromHandle(rc, SQL_HANDLE_STMT, h));
  return false;
}

}  // namespace detail

using namespace detail;

// info is written only after the row has been read, so a failed call leaves it as it was and the
// caller gets no result to test. A slide without a row gets the mode "None".
void GetKIVInfo(SKIVInfo& info) {
  const int id = SlideId(info.NumericID);
  if (id == 0) return;
  shared::CDatabase db;
  if (!Open(db)) return;
  shared::CRecordset rs(&db);
  const std::string sql =
      Sql("SELECT Barcode, CalibCoeff, CalibGeneGroupID, MinSTB, MinCoverage FROM &1.tblKIV "
          "WHERE NumericID = " +
          std::to_string(id));
  std::string barcode, coeff, group, minStb, minCoverage;
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    ShowDatabaseError(rs.LastException());
    return;
  }
  if (!rs.IsEOF()) {
    if (!rs.GetFieldValue(static_cast<short>(0), barcode) || !rs.GetFieldValue(static_cast<short>(1), coeff) ||
        !rs.GetFieldValue(static_cast<short>(2), group) || !rs.GetFieldValue(static_cast<short>(3), minStb) ||
        !rs.GetFieldValue(static_cast<short>(4), minCoverage)) {
      ShowDatabaseError(rs.LastException());
      return;
    }
  }
  rs.Close();
  db.Close();
  info.Barcode = shared::Trim(barcode);
  info.MinSTB = shared::dtos(LeadingDecimal(minStb), 1);
  info.MinCoverage = minCoverage;
  // The mode is rebuilt in two steps: no group means "User", then a missing coefficient overrides
  // either mode with "None".
  info.CalibMode = group.empty() ? "User" : group;
  if (coeff.empty()) {
    info.CalibMode = "None";
    info.CalibCoeff.clear();
  } else {
    info.CalibCoeff = shared::dtos(LeadingDecimal(coeff), 2);
  }
}

// The settings become SQL text before the connection opens, and an empty string marks one that was
// refused. "User" and "None" both store a NULL group; GetKIVInfo tells them apart by whether there
// is a coefficient.
void WriteKIVInfo(SKIVInfo& info) {
  ContinueFlag = 1;
  std::string group = "NULL";
  if (!Is(info.CalibMode, "User") && !Is(info.CalibMode, "None")) {
    const auto number = WholeNumber(info.CalibMode);
    group = number ? std::to_string(*number) : "";
  }
  // A coefficient that is not a number ("n/a": no balance could be
  // computed) is stored as none rather than as a balance of 0.
  const auto coefficient = Decimal(info.CalibCoeff);
  const std::string coeff = coefficient ? shared::dtos(*coefficient, 2) : "NULL";
  auto threshold = [](std::string text, bool whole) -> std::string {
    shared::Trim(text);
    // A blank threshold means 0 and must not come back empty, since the empty result stands for a
    // refused text.
    if (text.empty()) return "0";
    if (whole) {
      const auto n = WholeNumber(text);
      return n ? std::to_string(*n) : "";
    }
    return Decimal(text) ? text : "";
  };
  const std::string minStb = threshold(info.MinSTB, false);
  const std::string minCoverage = threshold(info.MinCoverage, true);
  const int id = SlideId(info.NumericID);
  if (id == 0) {
    ContinueFlag = 0;
    return;
  }
  if (group.empty() || minStb.empty() || minCoverage.empty()) {
    shared::Error("Database Error: the balance type, the minimum STB and the minimum area must be numbers.\n");
    return;
  }
  shared::CDatabase db;
  if (!Open(db)) return;
  const std::string sql =
      Sql("Update &1.tblKIV Set CalibCoeff = " + coeff + ", CalibGeneGroupID = " + group + ", MinSTB = " + minStb +
          ", MinCoverage = " + minCoverage + ", STBMultiplier = NULL WHERE NumericID = " + std::to_string(id));
  if (!db.ExecuteSQL(sql)) {
    ShowDatabaseError(db.LastException());
    return;
  }
  // Reached only when the UPDATE succeeded; refused numbers and database errors return above with
  // the flag still at 1.
  ContinueFlag = 0;
}

int RetrieveElements(SKIVInfo& info) {
  ContinueFlag = 1;
  WorkingElementMap.clear();
  shared::CDatabase db;
  if (!Open(db)) return 0;
  const auto id = WholeNumber(info.NumericID);
  if (!id) {
    ContinueFlag = 0;
    shared::Error("Database Error: the slide id \"" + info.NumericID + "\" is not a number.\n");
    return 0;
  }
  const std::string sql =
      Sql("SELECT Location, P1Signal, P1STB, P1Coverage, P2Signal, P2STB, P2Coverage, Valid FROM &1.tblElement WHERE "
          "KivID = " +
          std::to_string(*id));
  if (!LoadElements(db, sql)) {
    ContinueFlag = 0;
    return 0;
  }
  return 1;
}

// Locations the table does not have are missing from the map afterwards, and AdjustElementSet
// passes over them.
bool RetrieveElementsSet(ElementSet& set) {
  ContinueFlag = 1;
  WorkingElementMap.clear();
  const std::set<ElementKey> keys = Collapse(set);
  if (!OneSlide(keys)) {
    shared::Error("Element sets must be from a single KIV.", "Retreve Elements Error");
    return false;
  }
  shared::CDatabase db;
  if (!Open(db)) return false;
  char head[256];
  std::snprintf(head, sizeof head,
                "SELECT Location, P1Signal, P1STB, P1Coverage,  P2Signal, P2STB, P2Coverage, Valid  FROM "
                "&1.tblElement  WHERE KivID = %d AND Location IN (",
                keys.begin()->KivID);
  if (!LoadElements(db, Sql(head + LocationList(keys) + ")"))) {
    ContinueFlag = 0;
    return false;
  }
  return true;
}

bool CreateElementSetFromKIVID(int slideId, ElementSet& set) {
  ContinueFlag = 1;
  shared::CDatabase db;
  if (!Open(db)) return false;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               Sql("SELECT Location FROM &1.tblElement  WHERE KivID = " + std::to_string(slideId)),
               shared::CRecordset::readOnly)) {
    ContinueFlag = 0;
    ShowDatabaseError(rs.LastException());
    return false;
  }
  // Keys gather here first, so a failure halfway leaves the caller's set untouched and duplicate
  // rows drop out. Entries already in the caller's set stay, so the two together can still repeat
  // a key.
  std::set<ElementKey> keys;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string location;
    if (!rs.GetFieldValue(static_cast<short>(0), location)) {
      ContinueFlag = 0;
      ShowDatabaseError(rs.LastException());
      return false;
    }
    keys.insert({slideId, static_cast<std::int32_t>(LeadingWhole(location))});
  }
  // The loop does not look at errors from MoveNext; without this test a list cut short by one
  // would pass as the whole slide.
  if (rs.LastException().IsSet()) {
    ContinueFlag = 0;
    ShowDatabaseError(rs.LastException());
    return false;
  }
  set.insert(set.end(), keys.begin(), keys.end());
  return true;
}

// The map's keys carry no slide, so slideId is taken as given and has to be the slide that was
// loaded.
void CreateElementSetFromElementMap(int slideId, ElementSet& set) {
  set.reserve(set.size() + WorkingElementMap.size());
  for (const auto& [location, record] : WorkingElementMap) set.push_back({slideId, location});
}

// Merges into the caller's map: equal locations are overwritten, others stay.
void GetElementMap(ElementMap& map) {
  for (const auto& [location, record] : WorkingElementMap) map[location] = record;
}

}  // namespace elements
