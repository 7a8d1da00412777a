/*
 * Prepares the database rows and the call arguments that the transfer tests start from. FixtureSql
 * builds one script that empties the tables, inserts a slide with its chain of samples, batch,
 * design, plates and genes, and refills the production rows. A test runs the script through Psql,
 * hands the result of FixtureInfo to the code under test and reads the outcome back with Value.
 * Script and info must agree on customer XY and database Cust01. Because the script deletes before
 * it inserts, each run begins again from the same rows.
 */
#pragma once
// A customer database with one slide and everything it depends on (ids
// 7100-7299), the production rows of two customers and the data folders.

#include <gtest/gtest.h>

#include <string>

#include "testing/Testing.h"
#include "transfer/Transfer.h"
#include "transfer/tests/TransferTesting.h"

namespace transfer_testing {

// FixtureSql empties these one by one. A table that a test fills but that is not listed here would
// carry its rows into the next test.
inline const char* const kExportTables[] = {
    "tblCloneSource", "tblGeneSource", "tblGene", "tblGeneAdvInfo", "tblGeneGroup", "tblGeneGroupDtls",
    "tblSequenceHit", "tblGeneTree", "tblGeneTreeNode", "tblROGeneTreeNodeDtls", "tblPlateType", "tblPlate",
    "tblWell", "tblWellValidation", "tblKIVDesignType", "tblKIVDesign", "tblKIVDesignPlateSource",
    "tblKIVDesignPlate", "tblKIVDesignWell", "tblKIVDesignElements", "tblKIVDesignDtls", "tblBatchType", "tblBatch",
    "tblBatchDtls", "tblProbeType", "tblProbe", "tblKiv", "tblElement", "tblObjectTree", "tblObjectTreeNode",
    "tblObjectTreeNodeDtls", "tblExperiment", "tblObjectTreeStats", "tblObjectTreeNodeStats", "tblProjectPrivilege",
    "tblProjectAnnotation", "tblProjectAnnotationDtls"};

// The tag becomes the export mark of the customer rows: tests pass 1 for rows waiting to be
// exported and 0 for nothing marked. A finished export leaves 2 on the rows it marks.
inline std::string FixtureSql(int tag) {
  const std::string t = std::to_string(tag);
  // The unqualified names that follow resolve to the customer schema first, until the path is
  // switched to the production schema further down.
  std::string sql = "SET search_path = cust01, compat, public;\n";
  for (const char* table : kExportTables) sql += std::string("DELETE FROM ") + table + ";\n";
  // An UPDATE, so tblDBInfo must already have its row. Exports accept 2.7.0 and refuse 2.6.0.
  sql += "UPDATE tblDBInfo SET Version = '2.7.0';\n";
  sql += "INSERT INTO tblCloneSource (NumericID, Name, Tag) VALUES (7191, 'IMAGE', " + t + ");\n";
  sql += "INSERT INTO tblGeneSource (NumericId, Name, Tag) VALUES (7192, 'GenBank', " + t + ");\n";
  // The two genes are reached by different ways: 7181 through the design's well, 7182 through the
  // well of the plate. An export of the slide that follows both has two genes.
  sql += "INSERT INTO tblGene (NumericID, Name, SourceId, CloneSrcID, Tag) VALUES (7181, 'ACTB', 7192, 7191, " + t + ");\n";
  sql += "INSERT INTO tblGene (NumericID, Name, Tag) VALUES (7182, 'GAPDH', " + t + ");\n";
  sql += "INSERT INTO tblPlateType (NumericID, Name, Tag) VALUES (7161, '384', " + t + ");\n";
  sql += "INSERT INTO tblPlate (NumericID, Barcode, Name, NumWells, RecvDate, PlateTypeID, Tag) VALUES "
         "(7171, 'PL7171', 'Plate one', 384, '2001-03-07 13:45:00', 7161, " + t + ");\n";
  sql += "INSERT INTO tblWell (WellId, PlateId, GeneId, PlateRow, PlateCol, Tag) VALUES (1, 7171, 7182, 'A', 1, " + t + ");\n";
  sql += "INSERT INTO tblKIVDesignType (NumericID, Name, Tag) VALUES (7121, 'Standard', " + t + ");\n";
  sql += "INSERT INTO tblKIVDesign (NumericID, Name, barcode, KivDesignTypeID, Tag) VALUES (7131, 'Design A', 'D7131', 7121, " + t + ");\n";
  sql += "INSERT INTO tblKIVDesignPlateSource (NumericID, Name, Tag) VALUES (7211, 'Source', " + t + ");\n";
  sql += "INSERT INTO tblKIVDesignPlate (NumericID, LotNo, PlateSrcID, Tag) VALUES (7201, 'L1', 7211, " + t + ");\n";
  sql += "INSERT INTO tblKIVDesignWell (GDPlateID, GDWellID, PlateRow, PlateCol, GeneID, Tag) VALUES (7201, 1, 'B', 2, 7181, " + t + ");\n";
  sql += "INSERT INTO tblKIVDesignElements (DesignID, Location, GDPlateID, GDWellID, PlateIndex, Tag) VALUES (7131, 1, 7201, 1, 0, " + t + ");\n";
  sql += "INSERT INTO tblKIVDesignDtls (DesignID, PlateIndex, GDPlateID, Tag) VALUES (7131, 0, 7201, " + t + ");\n";
  sql += "INSERT INTO tblBatchType (NumericID, Name, DesignID, Tag) VALUES (7141, 'Type B', 7131, " + t + ");\n";
  // The doubled quote is one quote in the stored note, so the data file has to cope with quotes
  // inside text.
  sql += "INSERT INTO tblBatch (NumericID, Barcode, Name, NumKIVs, Notes, BatchTypeID, Tag) VALUES "
         "(7151, 'B7151', 'Batch one', 1, 'It''s ready', 7141, " + t + ");\n";
  sql += "INSERT INTO tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (7151, 0, 7171, " + t + ");\n";
  sql += "INSERT INTO tblProbeType (NumericID, Name, Tag) VALUES (7101, 'Total RNA', " + t + ");\n";
  // The E prefix makes PostgreSQL turn \r\n into a real line break, so this note has quotes and a
  // line break to be carried in a file of one line per row.
  sql += "INSERT INTO tblProbe (NumericID, Barcode, Name, FluorescentLabel, Notes, ProbeTypeID, Tag) VALUES "
         "(7111, 'P7111', 'Liver', 'Cy3', E'O''Brien''s\\r\\nsample', 7101, " + t + ");\n";
  sql += "INSERT INTO tblProbe (NumericID, Barcode, Name, FluorescentLabel, Tag) VALUES (7112, 'P7112', 'Kidney', 'Cy5', " + t + ");\n";
  // The slide from which the rest is reached: batch 7151 leads to type, design and plate, and the
  // two probes are its samples. NumElements 2 agrees with the two elements below.
  sql += "INSERT INTO tblKiv (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, FabDate, Tag) VALUES "
         "(7221, 'K7221', 7151, 7111, 7112, 2, '2001-03-07', " + t + ");\n";
  // Elements get Tag 0 whatever tag is passed; they travel with their slide and not by a mark of
  // their own.
  sql += "INSERT INTO tblElement (KivID, Location, PlateID, PlateIndex, WellID, Tag) VALUES (7221, 1, 7171, 0, 1, 0), "
         "(7221, 2, 7171, 0, 1, 0);\n";
  sql += "SET search_path = kivproduction, compat, public;\n";
  sql += "DELETE FROM tblDBTransfer; DELETE FROM tblDBTransferItems; DELETE FROM tblDBTransferDetails;\n";
  sql += "DELETE FROM tblKIVProdInfo; DELETE FROM tblProbeProdInfo; DELETE FROM tblPlateProdInfo; DELETE FROM tblBatchProdInfo;\n";
  // Customer ZZ has the same slide number and barcode. An export for XY that forgot to limit by
  // customer would change its TransferID 3 or its Tag -1.
  sql += "INSERT INTO tblKIVProdInfo (CustomerID, NumericID, Barcode, TransferID, Tag) VALUES ('XY', 7221, 'K7221', NULL, " + t + "), "
         "('ZZ', 7221, 'K7221', 3, -1);\n";
  sql += "INSERT INTO tblProbeProdInfo (CustomerID, NumericID, Barcode) VALUES ('XY', 7111, 'P7111'), ('XY', 7112, 'P7112');\n";
  // The exports run as transfer 7 of XY, which has no state yet. ZZ's higher number 11 must not
  // influence the numbering of XY.
  sql += "INSERT INTO tblDBTransfer (CustomerId, TransferId, TransferState) VALUES ('ZZ', 11, 1), ('XY', 6, 1), ('XY', 7, NULL);\n";
  return sql;
}

// One value of the test database; empty for NULL or no row.
inline std::string Value(const std::string& sql) {
  // A failed statement fails the test but does not end it; the caller gets whatever output there
  // was. Line ends are cut at the end only, so several rows come back as several lines.
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The path is not checked here and need not exist: the numbering tests pass one just to see it in
// the result. Fields not set here keep the defaults of DBInfo.
inline transfer::DBInfo FixtureInfo(const std::filesystem::path& dataPath) {
  transfer::DBInfo info;
  info.dataSource = arrabel::testing::Dsn();
  info.database = "Cust01";
  info.user = arrabel::testing::TheServer().user;
  info.customerId = "XY";
  info.dataPath = dataPath.string();
  return info;
}

}  // namespace transfer_testing
