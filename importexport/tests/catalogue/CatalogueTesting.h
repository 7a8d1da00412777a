#pragma once
// What the catalogue's tests share: the three sites (Cust01 of site "01",
// the store KIVStore of site "02", Cust02 of site "03", which the tests load
// from the customer template), a seeded slide, and the array object driven
// through a file as the export and import runs drive it.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "importexport/porticle/Directory.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Objects.h"
#include "importexport/porticle/State.h"
#include "importexport/tests/PorticleTesting.h"
#include "platform/core/Odbc.h"
#include "testing/CustomerDatabase.h"
#include "testing/Testing.h"

namespace catalogue_testing {

namespace odbc = platform::odbc;
using porticle::CObCatalog;
using porticle::ErrorLog;

inline constexpr char kStoreId[] = "02KIVStore";

inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  return out;
}

// The customer tables the tests write, emptied in every customer database.
inline void ClearSites() {
  std::string sql;
  for (const char* schema : {"cust01", "cust02", "kivstore"})
    for (const char* table :
         {"tblKIV", "tblElement", "tblBatch", "tblBatchDtls", "tblBatchType", "tblProbe", "tblKivGroup",
          "tblGeneGroup", "tblGeneGroupDtls", "tblGene", "tblGeneSource", "tblPlate", "tblPlateType", "tblWell",
          "tblWellValidation", "tblKivGroupDtls", "tblGeneAdvInfo", "tblSequenceHit", "tblProbeType", "tblKivDesign",
          "tblKivDesignType", "tblKivDesignDtls", "tblKivDesignElements", "tblKivDesignPlate",
          "tblKivDesignPlateSource", "tblKivDesignWell"})
      sql += std::string("DELETE FROM ") + schema + "." + table + ";";
  sql +=
      "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivproduction.tblKIVProcessing; "
      "DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM kivproduction.tblKIVStore;"
      "DELETE FROM kivproduction.tblBatchProcessing; DELETE FROM kivproduction.tblPlateProdInfo;"
      "DELETE FROM kivproduction.tblPlateProcessing; DELETE FROM kivproduction.tblProbeProdInfo;"
      "DELETE FROM kivproduction.tblProbeProcessing; UPDATE kivstore.tblMaxValues SET NumProbes = 0;";
  Sql(sql);
}

// Slide id of a customer database with its batch 7, samples 11 and 12, two
// elements and its production rows of the site (and one of another site).
inline void SeedSlide(const std::string& schema, int id, const std::string& site) {
  const std::string k = std::to_string(id), s = schema + ".";
  Sql("INSERT INTO " + s +
      "tblBatch (NumericID, Barcode, Name, NumKIVs, OrderDate, ReadyDate, Notes, Tag, BatchTypeID, NumElements, "
      "RowsOfArrays, ColsOfArrays, RowsPerArray, ColsPerArray, TipRows, TipCols) VALUES (7, 'B0000007', 'Batch "
      "seven', 2, '2026-03-04 05:06:07', NULL, 'batch notes', 0, 3, 2, 1, 2, 3, 4, 2, 2) ON CONFLICT DO NOTHING;"
      "INSERT INTO " +
      s +
      "tblProbe (NumericID, Barcode, Name, FluorescentLabel, Notes, Tag, ProbeTypeID) VALUES (11, 'P0000011', "
      "'Sample one', 'Cy3', 'first', 0, 2), (12, 'P0000012', 'Sample two', 'Cy5', NULL, 0, 2) ON CONFLICT DO "
      "NOTHING;"
      "INSERT INTO " +
      s +
      "tblKIV (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, ValidElements, AvgElementSize, "
      "CalibCoeff, CalibGeneGroupID, FabDate, HybDate, ScanDate, AnalyzeDate, ShipDate, ShipState, Class, Active, "
      "Notes, MinSTB, MinCoverage, STBMultiplier, Tag) VALUES (" +
      k +
      ", 'K0000" + k +
      "', 7, 11, 12, 2, 2, 100, 1.25, NULL, '2026-03-05 10:20:30', '2026-03-06 00:00:00', NULL, NULL, NULL, 1, 1, 1, "
      "'slide notes', 2.5, 50, 1.5, 0);"
      "INSERT INTO " +
      s +
      "tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, "
      "P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position) VALUES (" +
      k + ", 1, 5, 1, 1, 1000, 20, 90, 2000, 2100, 30, 80, 10, 12, 1, 0, 0, 1), (" + k +
      ", 2, 5, 1, 2, 1500, 25, 95, NULL, 900, 35, 85, -7, -5, 0, 2, 0, 2);"
      "INSERT INTO kivproduction.tblKIVProdInfo (NumericID, CustomerID, Barcode, Name, CurState, ReqState, "
      "Deadline, Priority, Received, Complete, SequenceID, Done, Notes, Tag, RecState, Quality, Location) VALUES "
      "(" +
      k + ", '" + site + "', 'K0000" + k +
      "', 'slide one', 3, 4, '2026-04-01 12:00:00', 2, '2026-03-07 08:30:00', NULL, 1, 0, 'prod notes', 5, 1, 7, "
      "9), (" +
      k + ", '09', 'K0000" + k +
      "', 'elsewhere', 1, 1, NULL, 1, NULL, NULL, 1, 0, NULL, 0, 1, 1, 1);"
      "INSERT INTO kivproduction.tblKIVProcessing (NumericID, CustomerID, AttributeID, Value) VALUES (" +
      k + ", '" + site + "', 1, 'value one'), (" + k + ", '" + site + "', 2, 'value two')");
}

// The four lists an array names its dependencies in.
struct Lists {
  CObCatalog batches{4}, probes{3}, geneGroups{7}, parFiles{8};

  // The lists as a reader finds them in the file: the same entries, none
  // selected.
  std::unique_ptr<Lists> AsRead() const {
    auto read = std::make_unique<Lists>();
    auto copy = [](const CObCatalog& from, CObCatalog& to) {
      for (int i = 0; i < from.count(); ++i) to.append(porticle::SObHdr(from.at(i).id, from.at(i).barCode, false));
    };
    copy(batches, read->batches);
    copy(probes, read->probes);
    copy(geneGroups, read->geneGroups);
    copy(parFiles, read->parFiles);
    return read;
  }
};

class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool loaded = false;
    if (!loaded) {
      std::string out;
      ASSERT_EQ(arrabel::testing::LoadCustomerDatabase("Cust02", &out), 0) << out;
      loaded = true;
    }
  }
  void SetUp() override {
    ClearSites();
    ErrorLog::Clear();
    porticle::Module().storeSiteCode = "02";
    porticle::Module().republish = 1;
    dbc_ = arrabel::testing::Connect();
  }

  // The slide's record written by the array object at a site; false with
  // the error text in *why.
  bool Export(const std::string& database, const std::string& site, int id, Lists& lists, const std::string& path,
              bool production = true) {
    porticle::Module().currentDatabaseName = database;
    porticle::KIVObject slide(dbc_.get(), id, site, lists.batches, lists.probes, lists.geneGroups, lists.parFiles);
    if (!slide.fetch(true, production)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = slide.serialize(f, false);
    std::fclose(f);
    return ok;
  }

  // Reads the record (after its tag) at a site from a file of fileSite and
  // stores it; the object stays for looking at.
  bool Import(const std::string& database, const std::string& site, const std::string& fileSite, Lists& lists,
              const std::string& path) {
    porticle::Module().currentDatabaseName = database;
    porticle::fileSiteCode() = fileSite;
    const bool fromStore = fileSite == porticle::Module().storeSiteCode;
    imported_ = std::make_unique<porticle::KIVObject>(dbc_.get(), site, lists.batches, lists.probes,
                                                      lists.geneGroups, lists.parFiles, fromStore);
    porticle_testing::OpenFile in(path, 4);
    if (!imported_->serialize(in.f, true)) return false;
    porticle::GeneResolutionObject context(odbc::SharedEnvironment(), dbc_.get());
    return imported_->insert(&context);
  }

  odbc::Handle dbc_;
  std::unique_ptr<porticle::KIVObject> imported_;
};

}  // namespace catalogue_testing
