// Compression jobs on the test database: a job from New to Complete with its
// files on the server share, the compressed sets each replicate makes (the
// other laboratory's sets of the same numbers untouched), and the refusals
// that leave everything as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "receiving/receiving/Compression.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using receiving::CompressionJob;
using receiving::PlateGroupResult;
using receiving_test::Sql;

// Runs compression jobs from first insert to finished sets against the test database and a mapped
// file share, calling the job functions directly. The fixture resets rows and counter; a test then
// passes one CompressionJob from call to call and reads the rows back through Sql, which joins
// columns with "|" and rows with line breaks. WriteResult plays the laboratory's side by writing
// the result file that UpdateCompressionStatus reads. A BoxScript must hold the expected message
// boxes before the call that raises them. Customer "06" owns clashing numbers, so a query without
// its customer condition shows up as a changed row.
const char* const kShare = "\\\\labserver\\arrabel";
// Customer "06" holds sets numbered as the new compressed sets of "05" will be.
const char* const kOtherLab =
    "06|4|0670000004|Other|2|5|31|\n06|5|0670000005|Other 5|0|1|32|\n06|6|0670000006||1|0|33|";

// Customer "05" starts with source set 4 only, and "06" already owns a job 41. With the counter at
// 40 the first job made for "05" is 41 too, so job numbers have to be unique per customer, not
// overall.
class Compression : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    // The trigger is created by the refusal test and outlives it, so it is dropped here; otherwise
    // later tests could not insert plate Q0000003. The counter is only updated, never inserted, so
    // its row must already exist.
    Sql("DELETE FROM kivproduction.tblCompressionJob; UPDATE kivproduction.tblMaxValues SET NumCompressionJobs = 40;"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblPlateSetPlates;"
        "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, PlateSetType, Quality)"
        " VALUES ('05', 4, '0570000004', 'Pool A', 9, 2, 4),"
        " ('06', 4, '0670000004', 'Other', 31, 2, 5), ('06', 5, '0670000005', 'Other 5', 32, 0, 1),"
        " ('06', 6, '0670000006', NULL, 33, 1, 0);"
        "INSERT INTO kivproduction.tblCompressionJob (CustomerID, NumericID, SrcPlateSetID, Status) VALUES "
        "('06', 41, 4, 1)");
    // WriteResult opens its file without creating folders, so they must exist first. Files survive
    // from test to test: a leftover result for job 41 would complete the job at the check that
    // expects no result yet.
    for (const char* folder : {"ReadyToCompress", "CompressionComplete"})
      fs::create_directories(platform::MapPath(std::string(kShare) + "\\Arrabel\\Automation\\Compression\\" + folder));
    // The compression dialog's tests share the job's files.
    fs::remove(ResultFile(41));
  }
  // One string for all sets of "06", in number order, so a single comparison catches an added,
  // lost or altered row. Set 6 has a NULL name, which reads as nothing between two bars.
  static std::string OtherLab() {
    return Sql(
        "SELECT CustomerID, NumericID, Barcode, Name, PlateSetType, Quality, DesignID, coalesce(Notes, '') FROM "
        "kivproduction.tblPlateSet WHERE CustomerID = '06' ORDER BY 2");
  }
  // The path stored in a job's ResultFile column, with the share put in front and mapped to a
  // local path.
  static fs::path ResultFile(int job) {
    return platform::MapPath(std::string(kShare) + "\\Arrabel\\Automation\\Compression\\CompressionComplete\\" +
                             std::to_string(job) + ".ft3");
  }
  // Barcodes are listed replicate by replicate, and their count must be a non-zero multiple of
  // replicates: with fewer barcodes than replicates, groups is 0 and the division below fails.
  static void WriteResult(int job, const std::vector<std::string>& barcodes, int replicates, bool breakOne = false) {
    // Binary mode keeps the CRLF line ends exactly as written, and trunc replaces the result of an
    // earlier case.
    std::ofstream out(ResultFile(job), std::ios::binary | std::ios::trunc);
    out << "[PREFERENCES]\r\nJOBID=" << job << "\r\nSTATE=3\r\nREPLICATES=" << replicates
        << "\r\nBATCHES_MADE=" << barcodes.size() << "\r\nTRANSFER_VOLUME=7.25\r\n"
        << "\r\n[JOB INFORMATION]\r\nJOB_COMMENTS=done at last\r\n";
    const size_t groups = barcodes.size() / static_cast<size_t>(replicates);
    for (size_t i = 0; i < barcodes.size(); ++i) {
      // With 4 barcodes and 2 replicates, groups is 2, so i = 2 gives r = 2 and g = 1: section
      // S2_1 with the value 1_2. The value puts the plate before the replicate, the reverse of the
      // section name.
      const size_t r = i / groups + 1, g = i % groups + 1;
      // breakOne drops the closing bracket of the second header only, while BATCHES_MADE still
      // counts every barcode.
      out << "\r\n[S" << r << "_" << g << (breakOne && i == 1 ? "" : "]") << "\r\nPlateSetAndReplicateNumber=" << g
          << "_" << r << "\r\n384=" << barcodes[i] << "\r\nTECH=tech" << r << "\r\nMACHINE=robot" << r << "\r\n";
    }
  }
};

TEST_F(Compression, AJobGoesFromNewToCompleteAndMakesOneSetPerReplicate) {
  CompressionJob job;
  std::string error;
  // The counter goes from 40 to 41. The new row's Status stays NULL, read as -1 below, until the
  // first save writes 0.
  ASSERT_TRUE(receiving::InsertCompressionJob_Db("05", 4, job, error)) << error;
  EXPECT_EQ(job.number, 41);
  EXPECT_EQ(Sql("SELECT NumericID, SrcPlateSetID, coalesce(Status, -1), RequestFile, ResultFile FROM "
                "kivproduction.tblCompressionJob WHERE CustomerID = '05'"),
            "41|4|-1|\\Arrabel\\Automation\\Compression\\ReadyToCompress\\41.ft1|"
            "\\Arrabel\\Automation\\Compression\\CompressionComplete\\41.ft3");
  ASSERT_TRUE(receiving::SaveCompressionJob("05", job, error)) << error;
  EXPECT_EQ(Sql("SELECT Status, Num384WellPlateSets, TransferVolume FROM kivproduction.tblCompressionJob WHERE "
                "CustomerID = '05'"),
            "0|1|5");

  // The source claims 5 plates but the loop adds 6, so P0000006 proves the cut. Plate 3 alone is
  // flagged, which makes it the control at location 3.
  receiving::CompressionSource source{4, "0570000004", 5, {}};
  for (int p = 1; p <= 6; ++p) source.plates.push_back({"P000000" + std::to_string(p), p == 3 ? 1 : 0});
  job.replicates = "2";
  {
    BoxScript boxes;
    boxes.Expect("Do you want to generate a new order for this CompressJob 41 ?", platform::IDYES);
    ASSERT_TRUE(receiving::GenerateCompressionOrder("05", kShare, source, job));
  }
  // Only the source's plate count of plates is sent.
  std::ifstream request(
      platform::MapPath(std::string(kShare) + "\\Arrabel\\Automation\\Compression\\ReadyToCompress\\41.ft1"));
  const std::string text((std::istreambuf_iterator<char>(request)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("CONTROL_HOLDER=P0000003\r\nCONTROL_PLATE_LOCATION=3\r\n"), std::string::npos);
  EXPECT_NE(text.find("96A1=P0000005\r\n"), std::string::npos);
  EXPECT_EQ(text.find("P0000006"), std::string::npos);
  // The 2 was set only on the job object after the last save, so generating the order must also
  // store the replicates.
  EXPECT_EQ(Sql("SELECT Status, Num384WellPlateSets, StartTime IS NOT NULL FROM kivproduction.tblCompressionJob "
                "WHERE CustomerID = '05'"),
            "1|2|t");

  // Starting from true shows that the call itself clears the flag. A missing result is no failure:
  // it returns true and only the job object moves to In Process.
  bool created = true;
  ASSERT_TRUE(receiving::UpdateCompressionStatus("05", kShare, 4, job, created));
  EXPECT_FALSE(created);
  EXPECT_EQ(job.state, receiving::kJobInProcess);
  // The order was saved with the job: without pending edits the record keeps its state.
  EXPECT_EQ(Sql("SELECT Status FROM kivproduction.tblCompressionJob WHERE CustomerID = '05'"), "1");

  // Two replicates of two plates each, so two new sets, numbered 5 and 6.
  WriteResult(41, {"Q0000001", "Q0000002", "Q0000003", "Q0000004"}, 2);
  {
    BoxScript boxes;
    boxes.Expect("The following compressed Plate Set(s) were created \n05760005\n057D0006\n");
    ASSERT_TRUE(receiving::UpdateCompressionStatus("05", kShare, 4, job, created));
  }
  EXPECT_TRUE(created);
  // The file's 7.25 replaces the volume of 5, and the technician and machine come from the first
  // replicate, not from tech2 and robot2.
  EXPECT_EQ(Sql("SELECT Status, Num384WellPlateSets, TransferVolume, Technician, Machine, Notes, EndTime IS NOT NULL "
                "FROM kivproduction.tblCompressionJob WHERE CustomerID = '05'"),
            "3|2|7.25|tech1|robot1|done at last|t");
  // Name, design and quality are copied from the source set, while type 2 becomes 5. The numbers
  // follow the highest of "05", although "06" already uses 5 and 6.
  EXPECT_EQ(Sql("SELECT NumericID, Name, DesignID, PlateSetType, Quality FROM kivproduction.tblPlateSet WHERE "
                "CustomerID = '05' AND NumericID > 4 ORDER BY 1"),
            "5|Pool A|9|5|4\n6|Pool A|9|5|4");
  // Compressed plates are known by barcode alone, with a NULL PlateID, and PlateIndex starts again
  // at 1 in each set.
  EXPECT_EQ(Sql("SELECT PlateSetID, PlateIndex, coalesce(PlateID, -1), Barcode FROM kivproduction.tblPlateSetPlates "
                "WHERE CustomerID = '05' ORDER BY 1, 2"),
            "5|1|-1|Q0000001\n5|2|-1|Q0000002\n6|1|-1|Q0000003\n6|2|-1|Q0000004");
  EXPECT_EQ(Sql("SELECT SourceID, DestinationID FROM kivproduction.tblPlateSetRelation WHERE CustomerID = '05' "
                "ORDER BY 2"),
            "4|5\n4|6");
  EXPECT_EQ(OtherLab(), kOtherLab);
  EXPECT_EQ(Sql("SELECT Status FROM kivproduction.tblCompressionJob WHERE CustomerID = '06'"), "1");
}

TEST_F(Compression, TheSourceTypeGivesTheCompressedType) {
  // Types 0 and 1 both give 4; the others tried here give three more than the source, such as 7 to
  // 10.
  const struct { int sourceType, compressedType; } cases[] = {{0, 4}, {1, 4}, {2, 5}, {3, 6}, {7, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sourceType);
    // Removing the sets of the previous case lets every case create number 5 again, and so the
    // same barcode.
    Sql("UPDATE kivproduction.tblPlateSet SET PlateSetType = " + std::to_string(c.sourceType) +
        " WHERE CustomerID = '05' AND NumericID = 4; DELETE FROM kivproduction.tblPlateSet WHERE CustomerID = '05' "
        "AND NumericID > 4; DELETE FROM kivproduction.tblPlateSetRelation; DELETE FROM "
        "kivproduction.tblPlateSetPlates");
    // The result is built in memory, so no file is read. Job 50 has no row either, and the sets
    // are still made.
    PlateGroupResult result;
    result.state = 3;
    result.replicates = 1;
    result.barcodes384 = {"Q0000009"};
    CompressionJob job;
    job.number = 50;
    std::vector<std::string> created;
    BoxScript boxes;
    boxes.Expect("The following compressed Plate Set(s) were created");
    ASSERT_TRUE(receiving::CreateCompressedPlateSets("05", 4, result, job, created));
    EXPECT_EQ(created, std::vector<std::string>{"05760005"});
    EXPECT_EQ(Sql("SELECT PlateSetType, Name, Quality FROM kivproduction.tblPlateSet WHERE CustomerID = '05' AND "
                  "NumericID = 5"),
              std::to_string(c.compressedType) + "|Pool A|4");
  }
  EXPECT_EQ(OtherLab(), kOtherLab);
}

TEST_F(Compression, ARefusedResultWritesNothingAndKeepsTheJob) {
  // The trigger refuses the first plate of the second replicate, when the first set has already
  // been written. The zero counts below therefore prove that earlier inserts are undone as well.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.Barcode "
      "= 'Q0000003' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;"
      "CREATE TRIGGER refuse BEFORE INSERT ON kivproduction.tblPlateSetPlates FOR EACH ROW EXECUTE FUNCTION "
      "kivproduction.refuse();"
      "INSERT INTO kivproduction.tblCompressionJob (CustomerID, NumericID, SrcPlateSetID, Status, "
      "Num384WellPlateSets, TransferVolume, ResultFile) VALUES ('05', 60, 4, 2, 2, 5, "
      "'\\Arrabel\\Automation\\Compression\\CompressionComplete\\60.ft3')");
  // The first case uses Q0000005 in place of Q0000003, so the trigger stays out of it and only the
  // broken header can cause the refusal.
  const struct {
    const char* name;
    std::vector<std::string> barcodes;
    int replicates;
    bool breakOne;
    const char* warning;
  } cases[] = {
      {"a section header without its bracket",
       {"Q0000001", "Q0000002", "Q0000005", "Q0000004"},
       2,
       true,
       "Invalid Number of 384 Well Plates"},
      {"the second set's plates refused",
       {"Q0000001", "Q0000002", "Q0000003", "Q0000004"},
       2,
       false,
       "ERROR: Unable to INSERT a new Plate into the tblPlateSetPlates table - Details: Query was - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteResult(60, c.barcodes, c.replicates, c.breakOne);
    CompressionJob job;
    job.number = 60;
    job.sourceId = 4;
    job.state = receiving::kJobInProcess;
    job.replicates = "2";
    job.volume = "5";
    job.resultFile = "\\Arrabel\\Automation\\Compression\\CompressionComplete\\60.ft3";
    bool created = true;
    BoxScript boxes;
    boxes.Expect(c.warning);
    EXPECT_FALSE(receiving::UpdateCompressionStatus("05", kShare, 4, job, created));
    EXPECT_FALSE(created);
    EXPECT_EQ(job.state, receiving::kJobInProcess);
    // The one set left is the source itself.
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSet WHERE CustomerID = '05'"), "1");
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetPlates WHERE CustomerID = '05'"), "0");
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetRelation WHERE CustomerID = '05'"), "0");
    // The file names tech1, yet Technician is still NULL, shown as "-": no job detail is stored
    // when the sets fail.
    EXPECT_EQ(Sql("SELECT Status, coalesce(Technician, '-') FROM kivproduction.tblCompressionJob WHERE NumericID = 60"),
              "2|-");
  }
}

TEST_F(Compression, OnlyNumbersInTheirRangesReachTheJobRow) {
  // Two separate checks: inRange is the answer of JobNumbersInRange, plain that of
  // SaveCompressionJob. A volume of 16 is out of range but still saves, while "5,0" fails both, so
  // a caller has to check the range before saving.
  const struct {
    const char *replicates, *volume;
    bool inRange, plain;
  } cases[] = {
      {"1", "5", true, true},     {"4", "15", true, true},         {"2", "2.5", true, true},
      {"0", "5", false, true},    {"5", "5", false, true},         {"2", "1.9", false, true},
      {"2", "16", false, true},   {"", "5", false, false},         {"1;DROP", "5", false, false},
      {"1", "5,0", false, false}, {"1", "5 OR 1=1", false, false},
  };
  Sql("INSERT INTO kivproduction.tblCompressionJob (CustomerID, NumericID, SrcPlateSetID, Status) VALUES ('05', 70, "
      "4, 0)");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.replicates) + " / " + c.volume);
    std::string error;
    EXPECT_EQ(receiving::JobNumbersInRange(c.replicates, c.volume, error), c.inRange) << error;
    CompressionJob job;
    job.number = 70;
    job.sourceId = 4;
    job.replicates = c.replicates;
    job.volume = c.volume;
    // The apostrophe must survive the trip into the row, which the query after the loop confirms.
    job.notes = "it's noted";
    job.modified = true;
    EXPECT_EQ(receiving::SaveCompressionJob("05", job, error), c.plain) << error;
  }
  EXPECT_EQ(Sql("SELECT Notes FROM kivproduction.tblCompressionJob WHERE NumericID = 70"), "it's noted");
  // Job 41 of "06" and job 70: saving updates a row and never adds one.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblCompressionJob"), "2");
}

TEST_F(Compression, WithoutACounterNoJobIsMade) {
  Sql("DELETE FROM kivproduction.tblMaxValues");
  CompressionJob job;
  std::string error;
  EXPECT_FALSE(receiving::InsertCompressionJob_Db("05", 4, job, error));
  EXPECT_EQ(error, "ERROR: Unable to RETRIEVE a valid new CompressionJobID from the tblMaxValues table");
  // Puts the counter row back, because the fixture's UPDATE would find nothing to reset for the
  // tests that follow.
  Sql("INSERT INTO kivproduction.tblMaxValues DEFAULT VALUES");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblCompressionJob WHERE CustomerID = '05'"), "0");
}

}  // namespace
