/*
 * Builds the slide and plate queries for the current customer database, reads a slide's process
 * dates, and converts or advances well positions. Each query text is written with a &1 marker
 * before its table names and passes through ForCurrentDatabase together with the database name.
 * The well functions are plain arithmetic and touch neither the session nor the database.
 */
#include "mainprogram/SlideData.h"

#include "common/Ledgerin.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/Session.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

// The name is read at each call, so a finished text belongs to the database that was current when
// it was built.
std::string ForCurrentDatabase(std::string sql) {
  ledgerin::FormatSQLa(sql, GetDatabaseName());
  return TrimNullString(sql);
}

std::string Number(std::int32_t n) {
  return std::to_string(n);
}

}  // namespace

std::string BuildElementLocationSQL(std::int32_t plateId, std::int32_t plateIndex, std::int32_t slideId) {
  return ForCurrentDatabase(
      "SELECT Element.WellID, Element.Location FROM &1.tblElement Element WHERE Element.PlateID = " + Number(plateId) +
      " AND Element.PlateIndex = " + Number(plateIndex) + " AND Element.KivID = " + Number(slideId) +
      " ORDER BY Element.WellID ASC");
}

std::string BuildPlateListSQL(std::int32_t slideId) {
  return ForCurrentDatabase(
      "SELECT BatchDtls.PlateIndex, BatchDtls.PlateID, Plate.Name, Plate.Barcode FROM &1.tblKiv Kiv, "
      "&1.tblBatchDtls BatchDtls, &1.tblPlate Plate WHERE Kiv.NumericID = " +
      Number(slideId) + " AND Kiv.BatchID = BatchDtls.BatchID AND BatchDtls.PlateID = Plate.NumericID");
}

void GetKivProcessDates(std::int32_t slideId, std::string& fabDate, std::string& hybDate, std::string& scanDate,
                        std::string& analyzeDate, std::string& shipDate) {
  const std::string sql = ForCurrentDatabase(
      "SELECT Kiv.FabDate, Kiv.HybDate, Kiv.ScanDate, Kiv.AnalyzeDate, Kiv.ShipDate FROM &1.tblKiv Kiv WHERE "
      "Kiv.NumericID = " +
      Number(slideId));
  ReadQuery(sql, [&] {
    if (!FetchNextRecord()) return;
    // Field numbers count from 1 in the order of the SELECT list; the two must change together.
    fabDate = GetDateField(1);
    hybDate = GetDateField(2);
    scanDate = GetDateField(3);
    analyzeDate = GetDateField(4);
    shipDate = GetDateField(5);
  });
}

void WellIndexToRowCol(std::int16_t wellIndex, std::int16_t plateFormat, std::string& row, std::int16_t& column) {
  const int columns = plateFormat == 96 ? 12 : 24;
  // Index 13 gives row 13 / 12 = 1 and column 13 % 12 + 1 = 2, so B2, on a 96-well plate, but A14
  // with 24 columns.
  row = std::string(1, static_cast<char>('A' + wellIndex / columns));
  column = static_cast<std::int16_t>(wellIndex % columns + 1);
}

void NextWellPosition(WellPosition& position, bool& wrapped) {
  wrapped = false;
  if (position.column < 12) {
    ++position.column;
    return;
  }
  position.column = 1;
  if (!position.row.empty() && position.row[0] >= 'H') {
    position.row = "A";
    wrapped = true;
  } else {
    // An empty row counts as the one before "A", so it steps to "A" without setting wrapped.
    position.row = std::string(1, static_cast<char>((position.row.empty() ? 'A' - 1 : position.row[0]) + 1));
  }
}

void ResetWellPosition(WellPosition& position) {
  position.row = "A";
  position.column = 1;
}

}  // namespace tessaly
