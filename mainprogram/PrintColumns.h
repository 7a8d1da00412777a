#pragma once
// The columns of the element display printout: fourteen descriptions built
// once per program run, each printed or not as the element display's
// printed-column setting says before every printout.
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class clsColumnDesc {
 public:
  int ID = 0;
  int DataID = 0;  // the print callback that gives the column's value
  float FieldWidth = 0;
  long FieldFormat = 0;
  std::string strFieldSQL;
  float Factor = 1;
  std::string strColName1;
  std::string strColName2;
  int connectedID = -1;
  bool Permanent = false;
  int status = 0;  // 1 printed
  std::string Desc;
};

// Column IDs the printout treats by name.
enum PrintColumnId : int {
  kColGeneName = 0,
  kColRatio = 1,
  kColProbe1Name = 2,
  kColPicture1 = 3,
  kColGraphic = 4,
  kColPicture2 = 5,
  kColProbe2Name = 6,
  kColSlideId = 7,
  kColProbe1Value = 8,
  kColProbe2Value = 9,
  kColProbe1Coverage = 10,
  kColProbe1STB = 11,
  kColProbe2Coverage = 12,
  kColProbe2STB = 13,
};
inline constexpr int kPrintColumnCount = 14;

// The collection, in the order of the printed-column setting; empty until
// BuildPrintColumns.
std::vector<clsColumnDesc>& PrintColumns();
// Builds the fourteen columns with the statuses of the stored column
// setting (every column printed while nothing is stored).
void BuildPrintColumns();
// One "0"/"1" character per column in collection order; a missing or
// non-digit character leaves that column's status as it was.
void ApplyColumnStatuses(const std::string& text);
// Builds the collection when empty and applies the element display's
// printed-column setting (PrintingFieldsStatus of Image, bound by name).
void LoadPrintedColumns();

}  // namespace tessaly
