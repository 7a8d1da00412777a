#pragma once
// The billing report without its windows: the one query that lists a date
// range's shipped slides with their element counts, the list's sort order
// and the export file's layout.

#include <array>
#include <string>
#include <vector>

#include "common/Shared.h"

namespace billing {

// One listed slide: the ten shown columns and an eleventh, empty one.
enum Column {
  kSlide = 0,
  kShipDate = 1,
  kProbe1 = 2,
  kProbe1Name = 3,
  kProbe2 = 4,
  kProbe2Name = 5,
  kElements = 6,
  kBillable = 7,
  kRejected = 8,
  kControls = 9,
  kColumnCount = 11,
};
using Row = std::array<std::string, kColumnCount>;

struct Totals {
  long elements = 0;
  long billable = 0;
};

// The statement for the slides of the database shipped from the start of
// the "from" day to the end of the "to" day, one row per slide that has
// elements, with its count of elements on control plates (PlateID 9000 and
// above).
std::string ListStatement(const std::string& database, const std::string& from, const std::string& to);

// Runs the statement and fills the rows as the list shows them (billable
// already less the controls) and the totals; false with the driver's text.
bool ReadRows(shared::CDatabase& db, const std::string& sql, std::vector<Row>* rows, Totals* totals,
              std::string* error);

// Whether a sorts before b by the column: texts without regard to case, the
// ship date as a date, the counts as numbers.
bool SortsBefore(const Row& a, const Row& b, int column);

// The chosen path with the rule for a name typed without an extension: a
// path holding "*" is cut before the character in front of it.
std::string WithoutAppendedPattern(const std::string& path);

// The export text of the rows in list order (LF line ends).
std::string ExportText(const std::string& database, const std::string& from, const std::string& to,
                       const std::vector<Row>& rows, const Totals& totals);

}  // namespace billing
