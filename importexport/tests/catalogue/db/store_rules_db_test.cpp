// The rules by which each table stores a file's rows, one case each: rows
// fetched at one site, carried through a file, and stored at another.

#include <functional>

#include "importexport/porticle/Catalogue.h"
#include "importexport/porticle/Common.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"

namespace {

using namespace catalogue_testing;
using porticle::CatalogueTable;
using porticle::MessageLog;
using porticle_testing::TempPath;
using Make = std::function<std::unique_ptr<CatalogueTable>()>;

template <class T, class... Args>
Make Table(Args... args) {
  return [=] { return std::unique_ptr<CatalogueTable>(std::make_unique<T>(args...)); };
}

struct Case {
  const char* name;
  std::string seed;
  Make source;  // at Cust01 (or KIVProduction)
  Make target;
  std::string check = "";
  std::string expected = "";
  std::string targetDatabase = "Cust02";
  std::int16_t republish = 1;
  bool returning = false;
  std::string message = "";  // the message list's last line afterwards
  int setUp = 0;        // 1: the well table keeps its genes
};

std::vector<Case> Cases() {
  const std::string longSource = "Source " + std::string(41, 'x');  // 48 characters
  const std::string notes(195, 'n');
  const std::string renumbered = porticle::Common::BuildBarcode("02", 42, "3");
  std::vector<Case> cases = {
      {"a new group whose name is taken gets the prefix",
       "INSERT INTO cust01.tblKivGroup (NumericID, Name, Experiment, Notes, Tag) VALUES (31, 'Group A', 0, 'n', 0);"
       "INSERT INTO cust02.tblKivGroup (NumericID, Name) VALUES (40, 'Group A')",
       Table<porticle::DbTableKivGroup>(31, 5, false), Table<porticle::DbTableKivGroup>(31, 5, false),
       "SELECT NumericID, Name, Shared, OwnerID FROM cust02.tblKivGroup ORDER BY NumericID",
       "31|(QEL)Group A|1|1\n40|Group A||\n"},
      {"the prefix within 25 characters",
       "INSERT INTO cust01.tblKivGroup (NumericID, Name, Tag) VALUES (32, 'ABCDEFGHIJKLMNOPQRSTUVWXY', 0);"
       "INSERT INTO cust02.tblKivGroup (NumericID, Name) VALUES (41, 'ABCDEFGHIJKLMNOPQRSTUVWXY')",
       Table<porticle::DbTableKivGroup>(32, 5, false), Table<porticle::DbTableKivGroup>(32, 5, false),
       "SELECT NumericID, Name FROM cust02.tblKivGroup ORDER BY NumericID",
       "32|(QEL)ABCDEFGHIJKLMNOPQRST\n41|ABCDEFGHIJKLMNOPQRSTUVWXY\n"},
      {"a group whose id exists is left as it is",
       "INSERT INTO cust01.tblKivGroup (NumericID, Name, Tag) VALUES (40, 'New name', 0);"
       "INSERT INTO cust02.tblKivGroup (NumericID, Name) VALUES (40, 'Old name')",
       Table<porticle::DbTableKivGroup>(40, 5, false), Table<porticle::DbTableKivGroup>(40, 5, false),
       "SELECT NumericID, Name FROM cust02.tblKivGroup", "40|Old name\n"},
      {"a republished source whose name is taken gets the prefix within 50",
       "INSERT INTO cust01.tblGene (NumericID, Name, SourceID, Tag) VALUES (51, 'gene', 61, 0);"
       "INSERT INTO cust01.tblGeneSource (NumericID, Name, Tag) VALUES (61, '" +
           longSource +
           "', 0);"
           "INSERT INTO cust02.tblGeneSource (NumericID, Name) VALUES (62, '" +
           longSource + "')",
       Table<porticle::DbTableSource>(51, 10, false), Table<porticle::DbTableSource>(51, 10, false),
       "SELECT NumericID, Name FROM cust02.tblGeneSource ORDER BY NumericID",
       "61|(QEL)" + longSource.substr(0, 45) + "\n62|" + longSource + "\n"},
      {"an existing batch is updated, its Tag 0 kept, a missing date NULL, the time of day kept",
       "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, NumKIVs, OrderDate, ReadyDate, Notes, Tag, "
       "BatchTypeID, NumElements, RowsOfArrays, ColsOfArrays, RowsPerArray, ColsPerArray, TipRows, TipCols) VALUES "
       "(7, 'B0000007', 'O''Brien''s batch', 4, '2026-05-06 07:08:09', NULL, '  ', 9, 3, 500, 1, 2, 3, 4, 2, 2);"
       "INSERT INTO cust02.tblBatch (NumericID, Barcode, Name, NumKIVs, OrderDate, ReadyDate, Notes, Tag, "
       "BatchTypeID, NumElements, RowsOfArrays, TipCols) VALUES (7, 'B0000OLD', 'Old', 1, '2020-01-01', "
       "'2020-02-02', 'old', 0, 1, 100, 9, 9)",
       Table<porticle::DbTableBatch>(7, 4, false), Table<porticle::DbTableBatch>(7, 4, false),
       "SELECT Barcode, Name, NumKIVs, OrderDate, ReadyDate, Notes IS NULL, Tag, BatchTypeID, NumElements, "
       "RowsOfArrays, TipCols FROM cust02.tblBatch",
       "B0000007|O'Brien's batch|4|2026-05-06 07:08:09||t|0|3|500|9|9\n"},
      {"an existing batch's Tag above 1 becomes 1",
       "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, Tag, BatchTypeID) VALUES (7, 'B0000007', 'b', 0, 3);"
       "INSERT INTO cust02.tblBatch (NumericID, Barcode, Tag) VALUES (7, 'B0000007', 5)",
       Table<porticle::DbTableBatch>(7, 4, false), Table<porticle::DbTableBatch>(7, 4, false),
       "SELECT NumericID, Tag, count(*) OVER () FROM cust02.tblBatch", "7|1|1\n"},
      {"a batch type is replaced",
       "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES (8, 'B0000008', 3);"
       "INSERT INTO cust01.tblBatchType (NumericID, Name, Description, Tag) VALUES (3, 'New type', 'd', 0);"
       "INSERT INTO cust02.tblBatchType (NumericID, Name, Description, Tag) VALUES (3, 'Old type', 'old', 0)",
       Table<porticle::DbTableBatchType>(8, 4, false), Table<porticle::DbTableBatchType>(8, 4, false),
       "SELECT NumericID, Name, Description FROM cust02.tblBatchType", "3|New type|d\n"},
      {"a plate type is replaced",
       "INSERT INTO cust01.tblPlate (NumericID, Barcode, PlateTypeID) VALUES (5, 'L0000005', 2);"
       "INSERT INTO cust01.tblPlateType (NumericID, Name, Tag) VALUES (2, 'Type new', 0);"
       "INSERT INTO cust02.tblPlateType (NumericID, Name, Tag) VALUES (2, 'Type old', 0)",
       Table<porticle::DbTableObType>(5, 2, false), Table<porticle::DbTableObType>(5, 2, false),
       "SELECT NumericID, Name FROM cust02.tblPlateType", "2|Type new\n"},
      {"wells without their genes replace the plate's wells with NULL GeneID",
       "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (5, 'L0000005');"
       "INSERT INTO cust01.tblWell (WellID, PlateID, GeneID, PlateRow, PlateCol, Tag, PCRStateID) VALUES "
       "(1, 5, 51, 'A', 1, 0, 1), (2, 5, 52, 'A', 2, 0, 1);"
       "INSERT INTO cust02.tblWell (WellID, PlateID, GeneID, PlateRow, PlateCol) VALUES (3, 5, 99, 'H', 12)",
       Table<porticle::DbTableWell>(5, 2, false), Table<porticle::DbTableWell>(5, 2, false),
       "SELECT WellID, PlateID, GeneID, PlateRow FROM cust02.tblWell ORDER BY WellID", "1|5||A\n2|5||A\n"},
      {"wells of the store with their genes arrive under negated ids",
       "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (5, 'L0000005');"
       "INSERT INTO cust01.tblWell (WellID, PlateID, GeneID, PlateRow, PlateCol, Tag) VALUES "
       "(1, 5, 51, 'A', 1, 0), (2, 5, 52, 'A', 2, 0);"
       "INSERT INTO cust02.tblWell (WellID, PlateID, GeneID, PlateRow, PlateCol) VALUES (3, -5, 99, 'H', 12)",
       Table<porticle::DbTableWell>(5, 2, false), Table<porticle::DbTableWell>(-5, 2, true),
       "SELECT WellID, PlateID, GeneID FROM cust02.tblWell ORDER BY WellID", "1|-5|-51\n2|-5|-52\n", "Cust02", 1,
       false, "", 1},
      {"well validations are replaced",
       "INSERT INTO cust01.tblWellValidation (PlateID, WellID, StatusID, Tag) VALUES (5, 1, 2, 0);"
       "INSERT INTO cust02.tblWellValidation (PlateID, WellID, StatusID, Tag) VALUES (5, 7, 1, 0)",
       Table<porticle::DbTableWellValid>(5, 2, false), Table<porticle::DbTableWellValid>(5, 2, false),
       "SELECT PlateID, WellID, StatusID FROM cust02.tblWellValidation", "5|1|2\n"},
      {"a sample returning to the store is renumbered and its old barcode kept in its notes",
       "UPDATE kivstore.tblMaxValues SET NumProbes = 41;"
       "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, Notes, Tag, ProbeTypeID) VALUES "
       "(13, 'P0000013', 'Sample', '" +
           notes + "', 3, 2)",
       Table<porticle::DbTableProbe>(13, 3, std::string("03"), false),
       Table<porticle::DbTableProbe>(13, 3, std::string("02"), false),
       "SELECT NumericID, Barcode, Notes, Tag, ProbeTypeID IS NULL, (SELECT NumProbes FROM kivstore.tblMaxValues) "
       "FROM kivstore.tblProbe",
       "42|" + renumbered + "|(P0000013) " + notes.substr(0, 189) + "|0|t|42\n", "KIVStore", 1, true,
       "Old Probe Barcode: P0000013\tNew Probe Barcode: " + renumbered},
      {"a store sample returning replaces the store's row",
       "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, Tag, ProbeTypeID) VALUES "
       "(-14, 'P0000014', 'new name', 3, -2);"
       "INSERT INTO kivstore.tblProbe (NumericID, Barcode, Name) VALUES (14, 'P0000014', 'old name')",
       Table<porticle::DbTableProbe>(-14, 3, std::string("03"), false),
       Table<porticle::DbTableProbe>(-14, 3, std::string("02"), false),
       "SELECT NumericID, Name, Tag, ProbeTypeID FROM kivstore.tblProbe", "14|new name|0|2\n", "KIVStore", 1, true},
      {"gene group pairs already present are skipped",
       "INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID, Tag) VALUES (71, 51, 0), (71, 52, 0), (71, 53, 0);"
       "INSERT INTO cust02.tblGeneGroupDtls (GeneGroupID, GeneID, Tag) VALUES (71, 52, 8)",
       Table<porticle::DbTableGeneGroupDtls>(71, 7, false), Table<porticle::DbTableGeneGroupDtls>(71, 7, false),
       "SELECT GeneGroupID, GeneID, Tag FROM cust02.tblGeneGroupDtls ORDER BY GeneID", "71|51|0\n71|52|8\n71|53|0\n"},
      {"Republish replaces a gene by its id",
       "INSERT INTO cust01.tblGene (NumericID, Name, Tag) VALUES (51, 'new gene', 0);"
       "INSERT INTO cust02.tblGene (NumericID, Name, Tag) VALUES (51, 'old gene', 0)",
       Table<porticle::DbTableGene>(51, 10, false), Table<porticle::DbTableGene>(51, 10, false),
       "SELECT NumericID, Name FROM cust02.tblGene", "51|new gene\n"},
      {"without Republish an existing gene stays",
       "INSERT INTO cust01.tblGene (NumericID, Name, Tag) VALUES (51, 'new gene', 0);"
       "INSERT INTO cust02.tblGene (NumericID, Name, Tag) VALUES (51, 'old gene', 0)",
       Table<porticle::DbTableGene>(51, 10, false), Table<porticle::DbTableGene>(51, 10, false),
       "SELECT NumericID, Name FROM cust02.tblGene", "51|old gene\n", "Cust02", 0},
      {"production rows take the importing site's customer id",
       "INSERT INTO kivproduction.tblBatchProdInfo (NumericID, CustomerID, Name) VALUES (7, '01', 'batch')",
       Table<porticle::DbTableBatchProdInfo>(7, std::string("01"), false),
       Table<porticle::DbTableBatchProdInfo>(7, std::string("03"), false),
       "SELECT NumericID, CustomerID, Name FROM kivproduction.tblBatchProdInfo ORDER BY CustomerID",
       "7|01|batch\n7|03|batch\n"},
      {"a plate of the store arrives negated with Tag 1",
       "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, PlateTypeID) VALUES (5, 'L0000005', 'plate', 2)",
       Table<porticle::DbTablePlate>(5, 2, false), Table<porticle::DbTablePlate>(-5, 2, true),
       "SELECT NumericID, Barcode, Tag, PlateTypeID FROM cust02.tblPlate", "-5|L0000005|1|-2\n"},
  };
  return cases;
}

using StoreRules = CatalogueTest;

TEST_F(StoreRules, EachTableStoresAFilesRowsByItsRule) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ClearSites();
    Sql(c.seed);
    ErrorLog::Clear();
    porticle::Module().republish = c.republish;
    porticle::Module().currentDatabaseName = "Cust01";
    odbc::Handle dbc = arrabel::testing::Connect();
    auto source = c.source();
    ASSERT_TRUE(source->fetch(dbc.get(), static_cast<std::int16_t>(source->columnCount()))) << ErrorLog::GetText();
    ASSERT_GT(source->rowCount(), 0);
    const std::string path = TempPath("rule.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(source->serialize(f, false));
    std::fclose(f);

    porticle::Module().currentDatabaseName = c.targetDatabase;
    auto target = c.target();
    target->setReturningToStore(c.returning);
    if (auto* wells = dynamic_cast<porticle::DbTableWell*>(target.get())) {
      wells->setGenesIncluded(c.setUp == 1);
    }
    porticle_testing::OpenFile in(path, 4);
    ASSERT_TRUE(target->serialize(in.f, true)) << ErrorLog::GetText();
    SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    porticle::GeneResolutionObject context(odbc::SharedEnvironment(), dbc.get());
    EXPECT_TRUE(target->insert(dbc.get(), &context)) << ErrorLog::GetText();
    SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT);
    EXPECT_EQ(Sql(c.check), c.expected);
    if (!c.message.empty()) {
      EXPECT_EQ(MessageLog::GetAt(MessageLog::GetCount() - 1), c.message);
    }
  }
}

TEST_F(StoreRules, ASampleWithoutANewIdIsNotStored) {
  Sql("INSERT INTO cust01.tblProbe (NumericID, Barcode, Tag) VALUES (13, 'P0000013', 0);"
      "UPDATE kivstore.tblMaxValues SET NumProbes = -1");
  odbc::Handle dbc = arrabel::testing::Connect();
  porticle::Module().currentDatabaseName = "Cust01";
  porticle::DbTableProbe source(13, 3, "03", false);
  ASSERT_TRUE(source.fetch(dbc.get(), 32)) << ErrorLog::GetText();
  const std::string path = TempPath("noid.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(source.serialize(f, false));
  std::fclose(f);
  porticle::Module().currentDatabaseName = "KIVStore";
  porticle::DbTableProbe target(13, 3, "02", false);
  target.setReturningToStore(true);
  porticle_testing::OpenFile in(path, 4);
  ASSERT_TRUE(target.serialize(in.f, true));
  // The counter gives 0 as the first new id: no sample may take it.
  EXPECT_FALSE(target.insert(dbc.get(), nullptr));
  EXPECT_NE(ErrorLog::GetText().find("Error: no new id could be reserved for probe P0000013"), std::string::npos)
      << ErrorLog::GetText();
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblProbe"), "0\n");
  Sql("UPDATE kivstore.tblMaxValues SET NumProbes = 0");
}

}  // namespace
