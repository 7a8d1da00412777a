// The checks of a criteria row before it is translated: the connector rule,
// the series group rule, stale and forged keys, numeric values and the value
// limits of the element table.
#include <cmath>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"

namespace panelry {
namespace {

constexpr const char* kStaleMessage = "The highlighted statement has a value that no longer exists in the database.";

bool Is(const std::string& a, const char* b) {
  return shared::_StringCompare(a, b, false);
}

// Criteria whose key is pasted into the text as a number.
bool TakesNumericKey(const std::string& name, const std::string& value) {
  if (Is(name, "Gene Group")) return !Is(value, "<Controls>");
  if (Is(name, "Probe Amplification")) return !Is(value, "<None>");
  for (const char* n : {"Gene Accession Number", "Gene Quorvane Clone ID", "Gene Clone ID", "Kiv Barcode", "Kiv Group",
                        "Kiv Series Group", "Probe Barcode", "Probe Ship Barcode", "Probe Group", "Plate Barcode",
                        "Plate Group", "Kiv Type", "Plate Type", "Probe Type"})
    if (Is(name, n)) return true;
  return false;
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

bool IsConnectorWord(const std::string& connector) {
  return Is(connector, "AND") || Is(connector, "OR");
}

// A bracket cell as the builder writes it: the one bracket, a few times.
bool IsBracketRun(const std::string& text, char bracket) {
  if (text.size() > static_cast<std::size_t>(kMaxBracketCount)) return false;
  for (char c : text)
    if (c != bracket) return false;
  return true;
}

// The operators that the value list offers for a criterion.
std::vector<const char*> OperatorsOf(const std::string& name) {
  for (const char* n :
       {"Differential Expression", "Abs Diff Expression", "Balanced Diff Expression", "Abs Balanced Diff Expression",
        "Probe 1 Signal", "Probe 1 Area %", "Probe 1 S/B", "Probe 2 Signal", "Probe 2 Area %", "Probe 2 S/B"})
    if (Is(name, n)) return {"is greater than", "is less than", "is equal to", "is not equal to"};
  if (IsGeneFieldName(name) || IsProbeFieldName(name) || IsKivFieldName(name)) return {"like", "not like"};
  return {"is", "is not"};
}

}  // namespace

bool CElementCriteria::IsStoredConnector(const std::string& connector, bool first) {
  const std::string c = Trimmed(connector);
  return IsConnectorWord(c) || (first && c.empty());
}

bool CElementCriteria::IsStoredBracketCount(int count, int rowCount) {
  return count >= 0 && count <= kMaxBracketCount && count <= rowCount;
}

bool CElementCriteria::IsWellFormedStoredRow(const std::string& connector, bool first, const std::string& name,
                                             const std::string& op, int left, int right, int rowCount) {
  bool known = false;
  for (const char* o : OperatorsOf(Trimmed(name))) known = known || Is(Trimmed(op), o);
  return known && IsStoredConnector(connector, first) && IsStoredBracketCount(left, rowCount) &&
         IsStoredBracketCount(right, rowCount);
}

bool IsWholeNumber(const std::string& text) {
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  if (at >= text.size()) return false;
  for (; at < text.size(); ++at)
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

void CElementCriteria::Refuse(int row, bool disableSave, const std::string& message) {
  if (highlight) highlight(row, disableSave);
  shared::Error(message, kQueryBuilderCaption);
}

int CElementCriteria::SeriesGroupRow() const {
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (Is(Trimmed(rows[r].CriteriaName), "Kiv Series Group")) return static_cast<int>(r);
  return -1;
}

int CElementCriteria::CheckSeriesGroupRule(const std::string& name) const {
  const bool isGroup = Is(name, "Kiv Series Group");
  if (isGroup && SeriesGroupRow() >= 0) {
    shared::Error("Time Series Group cannot be combined with other Kiv Groups.", kQueryBuilderCaption);
    return 0;
  }
  if (queryType == kKivSeriesQuery && !isGroup && SeriesGroupRow() < 0) {
    shared::Error("Please add a Kiv Time Series Group first.", kQueryBuilderCaption);
    return 0;
  }
  return 1;
}

int CElementCriteria::CheckConnector(std::string& connector, int row) {
  if (Trimmed(connector).empty() && row == 0) connector = heldConnector;
  // The connector enters the text as it stands: nothing but AND or OR.
  if (IsConnectorWord(Trimmed(connector)) || (row == 0 && Trimmed(connector).empty())) return 1;
  // A stale row (whose stored connector may have been left out) says so.
  const bool stale = row >= 0 && static_cast<std::size_t>(row) < rows.size() &&
                     Trimmed(rows[static_cast<std::size_t>(row)].Value) == kStaleValue;
  if (!Trimmed(connector).empty() || stale) {
    Refuse(row, false, kStaleMessage);
    return 0;
  }
  Refuse(row, false, "Please specify either AND or OR for criteria.\n(Click on the cell to modify).");
  return 0;
}

int CElementCriteria::ReadCriteriaRow(int row, std::string& left, std::string& name, std::string& op,
                                      std::string& value, std::string& right, std::string& key) {
  const SCriteriaRow& r = rows[static_cast<std::size_t>(row)];
  left = Trimmed(r.LeftBracket);
  name = Trimmed(r.CriteriaName);
  op = Trimmed(r.Operator);
  value = Trimmed(r.Value);
  right = Trimmed(r.RightBracket);
  key = Trimmed(r.ID);
  // The brackets enter the text as they stand too.
  if (!IsBracketRun(left, '(') || !IsBracketRun(right, ')')) {
    Refuse(row, false, kStaleMessage);
    return 0;
  }
  if (!CheckRowValue(row, value, key)) return 0;
  return CheckValueLimit(name, value) ? 0 : 1;
}

int CElementCriteria::CheckRowValue(int row, std::string& value, const std::string& key) {
  const std::string name = Trimmed(rows[static_cast<std::size_t>(row)].CriteriaName);
  // A key pasted into the text must be a number: a saved query may carry any
  // text there, and it is refused as a value that no longer resolves.
  const bool forged = TakesNumericKey(name, value) && !IsWholeNumber(key);
  if (value == kStaleValue || forged) {
    Refuse(row, false, kStaleMessage);
    return 0;
  }
  if (IsNumericKind(key)) {
    if (!IsNumericText(value)) {
      Refuse(row, true, "Please enter a valid numeric value for the highlighted statement.");
      return 0;
    }
    value = NormalizeRowValue(row);
  } else if (!IsAnnotationKind(key)) {
    value = key;
  }
  return 1;
}

std::string CElementCriteria::NormalizeRowValue(int row) {
  SCriteriaRow& r = rows[static_cast<std::size_t>(row)];
  const double number = NumericValue(r.Value);
  const std::string normal =
      shared::_StringCompare(Trimmed(r.ID), "Integer", false) ? shared::dtos(number, 0) : FloatCriteriaValue(number);
  if (normal != r.Value) r.Value = normal;
  return normal;
}

int CElementCriteria::CheckValueLimit(const std::string& name, const std::string& value) {
  double tested = 0;
  const char* limit = nullptr;
  if (Is(name, "Probe 1 Area %") || Is(name, "Probe 2 Area %")) {
    tested = std::fabs(NumericValue(value));
    limit = "32767";
  } else {
    for (const char* n : {"Differential Expression", "Abs Diff Expression", "Balanced Diff Expression",
                          "Abs Balanced Diff Expression", "Probe 1 S/B", "Probe 2 S/B"})
      if (Is(name, n)) {
        tested = std::fabs(NumericValue(value)) * 10;
        limit = "3276.7";
      }
  }
  // The values carry one decimal: the margin only absorbs the product's rounding.
  if (!limit || tested <= 32767 + 1e-6) return 0;
  shared::Warning(name + " value exceeds the possible limit " + limit, kQueryBuilderCaption);
  return 1;
}

}  // namespace panelry
