#include "mainprogram/PrintColumns.h"

#include <cstring>

#include "mainprogram/PrintReports.h"

namespace tessaly {
namespace {

std::vector<clsColumnDesc> columns;

struct ColumnRow {
  int id, dataId;
  long format;
  float width;
  const char *name1, *name2;
  int connected;
  bool permanent;
};

// Format 138: bottom, left, row height from the font; 137: bottom, right,
// from the font; 84: middle, centre.
constexpr ColumnRow kColumns[kPrintColumnCount] = {
    {kColGeneName, 8, 138, 1.2f, "Gene", "Name", -1, true},
    {kColRatio, 9, 137, 0.5f, "Bal", "Exp", -1, true},
    {kColProbe1Name, 10, 138, 1.2f, "Probe 1", "Name1", 8, false},
    {kColPicture1, 11, 138, 0.3f, "bmp1", "P1", 5, false},
    {kColGraphic, 12, 138, 0.75f, "bmp2", "bmp2", -1, false},
    {kColPicture2, 11, 138, 0.3f, "bmp3", "P2", 3, false},
    {kColProbe2Name, 13, 138, 1.2f, "Probe 2", "Name2", 9, false},
    {kColSlideId, 22, 138, 0.65f, "KIV", "ID", -1, false},
    {kColProbe1Value, 15, 137, 0.625f, "Probe1", "Value1", 2, false},
    {kColProbe2Value, 16, 137, 0.625f, "Probe2", "Value2", 6, false},
    {kColProbe1STB, 18, 84, 0.7f, "Probe1", "S/B1", 11, false},
    {kColProbe1Coverage, 19, 84, 0.5f, "empty", "A%1", 10, false},
    {kColProbe2STB, 20, 84, 0.7f, "Probe2", "S/B2", 13, false},
    {kColProbe2Coverage, 21, 84, 0.5f, "empty", "A%2", 12, false},
};

// The stored column setting read when the columns are built: nothing
// provides one, so every column starts printed and the element display's
// own setting decides before each printout.
std::string StoredColumnStatuses() {
  return "1111111111111111111111111";
}

}  // namespace

std::vector<clsColumnDesc>& PrintColumns() {
  return columns;
}

void BuildPrintColumns() {
  columns.clear();
  for (const ColumnRow& row : kColumns) {
    clsColumnDesc c;
    c.ID = row.id;
    c.DataID = row.dataId;
    c.FieldFormat = row.format;
    c.FieldWidth = row.width;
    c.strColName1 = row.name1;
    c.strColName2 = row.name2;
    c.connectedID = row.connected;
    c.Permanent = row.permanent;
    columns.push_back(c);
  }
  ApplyColumnStatuses(StoredColumnStatuses());
}

void ApplyColumnStatuses(const std::string& text) {
  for (size_t i = 0; i < columns.size() && i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') columns[i].status = text[i] - '0';
}

void LoadPrintedColumns() {
  if (columns.empty()) BuildPrintColumns();
  char buffer[50] = {};
  if (!image_calls::PrintingFieldsStatus(buffer)) return;
  ApplyColumnStatuses(std::string(buffer, strnlen(buffer, sizeof buffer)));
}

}  // namespace tessaly
