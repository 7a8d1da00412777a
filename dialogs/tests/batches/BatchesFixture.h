#pragma once
// The batch database of the batch tests, over the design tests' database:
// designs 31 "Liver" (16 tips, version 8) and 32 "Brain" (4 tips), plates
// 101 to 110 in the 10-plate set 501 of design 31, the 3-plate set 502 of
// design 31 (plates 111 to 113), loose plates 114 and 115, and the batch
// states 13 and 14.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/tests/designs/DesignsFixture.h"

namespace batches_test {

using plates_test::Sql;

// The batch's processing attributes as "name=value" lines, by name.
inline std::string Attributes(long id) {
  return Sql(
      "SELECT a.Name || '=' || v.Value FROM kivproduction.tblBatchProcessing v JOIN kivproduction.tblAttributes a"
      " ON a.AttributeID = v.AttributeID WHERE v.NumericID = " +
      std::to_string(id) + " AND v.CustomerID = '05' ORDER BY a.Name");
}

// The batch's plate ids in print order.
inline std::string BatchPlates(long id) {
  return Sql(
      "SELECT coalesce(string_agg(PlateID::text, ',' ORDER BY PlateIndex), '') FROM cust01.tblBatchDtls"
      " WHERE BatchID = " +
      std::to_string(id));
}

// A batch row with its stamp and tracking row.
inline void AddBatch(int id, const std::string& name, const std::string& type = "NULL") {
  const std::string code = panelry::Common::BuildBarcode("05", id, "4");
  Sql("INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID, Tag) VALUES (" + std::to_string(id) + ", '" +
      code + "', '" + name + "', " + type +
      ", 0);"
      "INSERT INTO cust01.tblBatchStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES (" +
      std::to_string(id) +
      ", 3, '2026-01-01', 3, '2026-01-01 10:00:00.250', 0);"
      "INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, Barcode, Name, CurState) VALUES ('05', " +
      std::to_string(id) + ", '" + code + "', '" + name + "', 12);");
}

// The batch rows of the fixture, over the design tests' rows.
inline void AddBatchData() {
  Sql("DELETE FROM cust01.tblBatchStats; DELETE FROM cust01.tblKiv; DELETE FROM kivproduction.tblBatchProdInfo;"
      "DELETE FROM kivproduction.tblBatchProcessing; DELETE FROM kivproduction.tblPlateSetRelation;"
      "DELETE FROM kivproduction.tblStates WHERE Type = 4;"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
      " (12, 4, 'Created', 1, 0), (13, 4, 'Ordered', 2, 0), (14, 4, 'Arrayed', 3, 0);"
      "UPDATE cust01.tblMaxValues SET NumBatches = 300, NumBatchTypes = 20");
  designs_test::AddDesign(31, "Liver", "LIV", "16", "12", "10");
  designs_test::AddDesign(32, "Brain", "BRN", "4");
  Sql("UPDATE cust01.tblKivDesign SET MaxBatchtypeVersion = 8 WHERE NumericID = 31");
  for (int p = 101; p <= 115; ++p) plates_test::AddPlate(p, "P" + std::to_string(p), 96);
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, UsageCount,"
      " PlateSetType, Quality) VALUES ('05', 501, '05SET501', 'Liver set', 31, 2, 1, 5),"
      " ('05', 502, '05SET502', 'Liver small', 31, 0, 1, 4), ('05', 503, '05SET503', 'Failed set', 31, 0, 1, 6);"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateID, Barcode, PlateIndex)"
      " SELECT '05', 501, p, 'B' || p, p - 100 FROM generate_series(101, 110) p;"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateID, Barcode, PlateIndex)"
      " SELECT '05', 502, p, 'B' || p, p - 110 FROM generate_series(111, 113) p");
}

class BatchesDb : public designs_test::DesignsDb {
 protected:
  void SetUp() override {
    DesignsDb::SetUp();
    AddBatchData();
  }
};

// The dialogs in host frames of a real MDI area.
class BatchesWindow : public designs_test::DesignsWindow {
 protected:
  void SetUp() override {
    DesignsWindow::SetUp();
    AddBatchData();
  }
};

}  // namespace batches_test
