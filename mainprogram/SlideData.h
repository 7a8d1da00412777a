#pragma once
// The slide and plate queries that the plate report and element prints
// rely on, and the arithmetic of well positions on 96- and 384-well plates.
#include <cstdint>
#include <string>

namespace tessaly {

// SQL texts for the current customer database.
std::string BuildElementLocationSQL(std::int32_t plateId, std::int32_t plateIndex, std::int32_t slideId);
std::string BuildPlateListSQL(std::int32_t slideId);

// The slide's fabrication, hybridization, scan, analysis and ship dates as
// date texts ("" for none). Without a row for the slide the texts keep
// their values. Raises the data-access module's errors.
void GetKivProcessDates(std::int32_t slideId, std::string& fabDate, std::string& hybDate, std::string& scanDate,
                        std::string& analyzeDate, std::string& shipDate);

// A walk over the 96 wells of a plate, row by row.
struct WellPosition {
  std::string row = "A";    // "A" to "H"
  std::int16_t column = 1;  // 1 to 12
};

// Row letter and column of a zero-based well index: 12 columns for the
// format 96, 24 for any other.
void WellIndexToRowCol(std::int16_t wellIndex, std::int16_t plateFormat, std::string& row, std::int16_t& column);
// The next well; after H12 back to A1 with wrapped set.
void NextWellPosition(WellPosition& position, bool& wrapped);
void ResetWellPosition(WellPosition& position);

}  // namespace tessaly
