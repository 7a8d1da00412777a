// The billing report's query, sort order and export layout.
//
// The counts come from one grouped query: each slide's element rows are
// counted once, by the slide's own id, instead of a COUNT per listed slide
// keyed on the end of its barcode. The range takes in the whole "to" day.

#include "orders/billing/Report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace billing {

namespace {

// A typed date as an SQL text literal (the date boxes take only digits and
// slashes, but the quotes are doubled all the same).
std::string DateLiteral(const std::string& date) {
  std::string out = "'";
  for (char c : date) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// Reading stops at the first character that is not part of a number, and a text without digits
// gives 0. Leading blanks do no harm.
long Number(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

// Month, day and year of "m/d/y"; a two-digit year of 80 or less is 20yy.
std::tuple<long, long, long> DateKey(const std::string& text) {
  // Parts that sscanf does not reach stay 0, so an empty text becomes the year 2000 with month and
  // day 0 and still compares.
  long month = 0, day = 0, year = 0;
  std::sscanf(text.c_str(), "%ld/%ld/%ld", &month, &day, &year);
  if (year < 100) year += year <= 80 ? 2000 : 1900;
  // The year goes first so that comparing tuples follows the calendar: "12/31/25" gives 2025, 12,
  // 31 and sorts before "01/02/26".
  return {year, month, day};
}

std::string LowerCase(const std::string& text) {
  std::string out = text;
  // The unsigned char matters: tolower is undefined for the negative values a plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The text padded with 17 blanks and cut to width characters.
std::string Field(const std::string& text, size_t width) {
  // The 17 blanks cover the widest column in use, 16, even for an empty text; a wider column needs
  // more. "kidney cortex sample two" cut to 16 is "kidney cortex sa".
  return (text + std::string(17, ' ')).substr(0, width);
}

}  // namespace

std::string ListStatement(const std::string& database, const std::string& from, const std::string& to) {
  // Adding 1 to a datetime moves it on a day. With "03/31/26" as the end, a slide shipped that day
  // at 23:30 is in, and one at midnight on April 1st is out.
  const std::string range = "ShipDate >= CONVERT(datetime, " + DateLiteral(from) +
                            ") AND ShipDate < CONVERT(datetime, " + DateLiteral(to) + ") + 1";
  // ReadRows fetches by position, so the first eight columns must match Column from kSlide to
  // kBillable, with Controls ninth. The range stands in the inner query to limit the grouping, and
  // again outside, where "Kiv." qualifies only its first ShipDate; the second needs that column
  // name to be unique among the joined tables. The join on E drops slides without elements.
  const std::string sql =
      "SELECT Kiv.Barcode, CONVERT(char(10),Kiv.ShipDate,1), A.Barcode, A.Name, B.Barcode, B.Name, "
      "Kiv.NumElements, Kiv.ValidElements, E.Controls "
      "FROM &1.tblKiv Kiv, &1.tblProbe A, &1.tblProbe B, "
      "(SELECT KivID, SUM(CASE WHEN PlateID >= 9000 THEN 1 ELSE 0 END) AS Controls FROM &1.tblElement "
      "WHERE KivID IN (SELECT NumericID FROM &1.tblKiv WHERE " +
      range +
      ") GROUP BY KivID) E "
      "WHERE E.KivID = Kiv.NumericID AND Kiv.Probe1ID = A.NumericID AND Kiv.Probe2ID = B.NumericID AND Kiv." +
      range + " ORDER BY Kiv.Barcode, Kiv.NumericID";
  return shared::FormatSQL(sql, database);
}

bool ReadRows(shared::CDatabase& db, const std::string& sql, std::vector<Row>* rows, Totals* totals,
              std::string* error) {
  // Both outputs start afresh, so repeated calls with the same variables, as in the benchmark, do
  // not add up.
  rows->clear();
  *totals = Totals();
  shared::CRecordset rs(&db);
  // Keeps the driver's text without its trailing line breaks and returns false, so each failing
  // step can return it directly. Rows read before the failure stay in the vector.
  auto failed = [&](const shared::CDBException& e) {
    *error = e.m_strError;
    while (!error->empty() && (error->back() == '\n' || error->back() == '\r')) error->pop_back();
    return false;
  };
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) return failed(rs.LastException());
  while (!rs.IsEOF()) {
    Row row;
    std::string controls;
    for (short i = 0; i < 8; ++i) {
      if (!rs.GetFieldValue(i, row[i])) return failed(rs.LastException());
    }
    // Field 8 is the control count, but index 8 of a Row is kRejected, so it goes into its own
    // variable first.
    if (!rs.GetFieldValue(8, controls)) return failed(rs.LastException());
    // With no valid count given, all the slide's elements count as valid. This has to come before
    // kBillable is overwritten with the final figure.
    if (row[kBillable].empty()) row[kBillable] = row[kElements];
    for (int i : {kSlide, kShipDate, kProbe1, kProbe1Name, kProbe2Name, kElements}) row[i] = Trimmed(row[i]);
    // With 6 elements, 5 valid and 2 controls, 1 is rejected and 3 are billable; rejected,
    // controls and billable add up to the 6 again.
    const long elements = Number(row[kElements]), valid = Number(row[kBillable]), control = Number(controls);
    row[kRejected] = std::to_string(elements - valid);
    row[kControls] = std::to_string(control);
    row[kBillable] = std::to_string(valid - control);
    totals->elements += elements;
    totals->billable += valid - control;
    rows->push_back(std::move(row));
    // A false MoveNext is an error only if an exception is set; otherwise the loop's IsEOF test
    // decides.
    if (!rs.MoveNext() && rs.LastException().IsSet()) return failed(rs.LastException());
  }
  return true;
}

bool SortsBefore(const Row& a, const Row& b, int column) {
  switch (column) {
    case kShipDate:
      return DateKey(a[column]) < DateKey(b[column]);
    case kElements:
    case kBillable:
    case kRejected:
    case kControls:
      // Compared as numbers, 9 comes before 10; as texts it would come after.
      return Number(a[column]) < Number(b[column]);
    default:
      return LowerCase(a[column]) < LowerCase(b[column]);
  }
}

std::string WithoutAppendedPattern(const std::string& path) {
  const size_t star = path.find('*');
  if (star == std::string::npos) return path;
  // Cuts the star and the dot before it: in "march.*.TXT" the star is at 6, so five characters
  // remain. A star at 0 gives an empty path, as 0 - 1 would wrap around.
  return path.substr(0, star == 0 ? 0 : star - 1);
}

std::string ExportText(const std::string& database, const std::string& from, const std::string& to,
                       const std::vector<Row>& rows, const Totals& totals) {
  // Holds only the fixed headings and totals; texts of unknown length go through Field or straight
  // into the string.
  char line[256];
  std::string out = "CUSTOMER: " + database + "\n";
  out += "TIME      From: " + from + "  To: " + to + "\n\n";
  std::snprintf(line, sizeof line, "%-12s%-12s%-12s%-16s%-12s%-16s%-12s%-12s\n", "Kiv ID", "Ship Date", "Probe1",
                "Description", "Probe2", "Description", "Billable", "Non-Billable");
  out += line;
  // The widths place each word under the start of its heading: the first Description begins at
  // column 37, and "(Probe1)" fills 37 to 44.
  std::snprintf(line, sizeof line, "%44s%28s%16s%12s\n", "(Probe1)", "(Probe2)", "Elements", "Elements");
  out += line;
  out += std::string(104, '-') + "\n";
  for (const Row& row : rows) {
    // The widths repeat those of the heading line, 16 for names and 12 for the rest, so change
    // both together.
    for (int i = kSlide; i <= kProbe2Name; ++i) out += Field(row[i], i == kProbe1Name || i == kProbe2Name ? 16 : 12);
    out += Field(row[kBillable], 12);
    out += std::to_string(Number(row[kElements]) - Number(row[kBillable])) + "\n";
  }
  out += "\n";
  // The totals come from the caller and are not summed from the rows here.
  std::snprintf(line, sizeof line, "TOTAL ELEMENTS:       %8li\n", totals.elements);
  out += line;
  std::snprintf(line, sizeof line, "TOTAL BILLABLE:       %8li\n", totals.billable);
  out += line;
  std::snprintf(line, sizeof line, "TOTAL NON-BILLABLE:   %8li\n", totals.elements - totals.billable);
  out += line;
  return out;
}

}  // namespace billing
