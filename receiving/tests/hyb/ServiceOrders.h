#pragma once
// Hybridization orders of the order service as rows of its tables, read by
// the real order-service objects the dialogs create: an order of customer
// "05" with its lines, each line with its own shipped sample pair (samples
// "Liver" and "Brain") and its own product, named as the line asks.

#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"
#include "receiving/Receiving.h"
#include "receiving/tests/RealOrderService.h"
#include "testing/TestingUi.h"

namespace receiving_hyb_test {

struct ServiceLine {
  int id;
  const char* probe1;  // empty: the sample pair is gone
  const char* probe2;
  const char* product;
  int state;
  const char* array;
  const char* company = "";  // the product's company
};

// Replaces the order of that barcode; the transaction's id is the order's
// number, so that tests can name it.
inline void AddOrder(const std::string& barcode, int state, int omState, int satellite, int orderType,
                     const std::vector<ServiceLine>& lines) {
  const std::string transaction = std::to_string(std::stoi(barcode.substr(2)));
  std::string sql = "DELETE FROM kivrelvo.tblOrderHyb WHERE TransactionID = " + transaction +
                    "; DELETE FROM kivrelvo.tblTransaction WHERE NumericID = " + transaction + ";" +
                    receiving_test::TransactionInsert(
                        {std::stoi(transaction), barcode.c_str(), 11, state, "05", omState, satellite, orderType});
  for (const ServiceLine& l : lines) {
    const std::string id = std::to_string(l.id), pair = std::to_string(l.id + 1000);
    const bool gone = std::string(l.probe1).empty();
    sql += "DELETE FROM kivrelvo.tblShipProbe WHERE NumericID = " + pair +
           "; DELETE FROM kivrelvo.tblProduct WHERE NumericID = " + pair +
           "; DELETE FROM kivrelvo.tblOrderHyb WHERE NumericID = " + id +
           "; INSERT INTO kivrelvo.tblShipProbe (NumericID, Barcode, Probe1Name, Probe2Name, Probe1Barcode,"
           " Probe2Barcode) VALUES (" +
           pair + ", 'SP" + id + "', 'Liver', 'Brain', '" + l.probe1 + "', '" + l.probe2 +
           "'); INSERT INTO kivrelvo.tblProduct (NumericID, Name, InternalName, CompanyID) VALUES (" + pair +
           ", 'Product " + id + "', '" + shared::PreProcess(l.product) + "', NULLIF('" + l.company +
           "', '')); INSERT INTO kivrelvo.tblOrderHyb (NumericID, TransactionID, Probe1ID, Probe2ID, TargetProductID,"
           " State, KIVBarcode) VALUES (" +
           id + ", " + transaction + ", " + (gone ? "-1" : pair) + ", " + (gone ? "-1" : pair) + ", " + pair + ", " +
           std::to_string(l.state) + ", NULLIF('" + l.array + "', ''));";
  }
  receiving_test::Sql(sql);
}

// The order dialog's line grid and a row of it as shown, cells joined by "|".
inline hostrel::CSSDBGrid* Lines(platform::ui::Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_SERVICE_LINES);
}
inline std::string LineRow(platform::ui::Dialog& d, int row) {
  std::string out;
  for (int c = 0; c < 6; ++c) out += (c ? "|" : "") + Lines(d)->CellText(row, c);
  return out;
}
// A line clicked in the grid.
inline void ClickLine(platform::ui::Dialog& d, int row) {
  EXPECT_TRUE(arrabel::testing::ClickCell(*Lines(d), row, 0));
}

// What the order service holds of an order: "state:received by:satellite"
// and each line's "id:state:array".
inline std::string Stored(const std::string& barcode) {
  const std::string transaction = std::to_string(std::stoi(barcode.substr(2)));
  return receiving_test::Sql(
             "SELECT State || ':' || coalesce(ReceivedBy::text, '-') || ':' || "
             "coalesce(SatelliteID::text, '-') FROM kivrelvo.tblTransaction WHERE NumericID = " +
             transaction) +
         " " +
         receiving_test::Sql(
             "SELECT string_agg(NumericID || ':' || State || ':' || coalesce(KIVBarcode, '-'), ','"
             " ORDER BY NumericID) FROM kivrelvo.tblOrderHyb WHERE TransactionID = " +
             transaction);
}

}  // namespace receiving_hyb_test
