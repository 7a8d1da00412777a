// The control elements of a slide: the list file, the batch's control
// plates on the test server and the marking of the elements.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../pipeline_db/PsqlQuery.h"
#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/ControlPlates.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;

std::string WriteFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / ("qcreport-" + std::to_string(::getpid()) + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Elements: 4 on plate 1, 4 on plate 2, 2 on plate 3, one short layout line.
std::vector<ElementMeasurement> Elements() {
  std::vector<ElementMeasurement> v;
  const int plates[] = {2, 2, 1, 1, 2, 2, 1, 1, 3, 3, 1};
  for (int i = 0; i < 11; ++i) {
    ElementMeasurement e;
    e.position = 100 + i, e.plateIndex = plates[i], e.elementIndex = i + 1;
    e.layoutStatus = i == 10 ? 2 : 0;
    v.push_back(e);
  }
  return v;
}

class ControlPlates : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    Query(
        "DELETE FROM cust01.tblBatch WHERE NumericID = 3830;"
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 3830;"
        "DELETE FROM cust01.tblPlate WHERE NumericID BETWEEN 3830 AND 3833;"
        "DELETE FROM cust01.tblPlateType WHERE NumericID BETWEEN 383 AND 384;"
        "INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES (383, 'Arrabel control plate v2.0 '),"
        " (384, 'Clones');"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name) VALUES (3830, 'BA3830', 'controls');"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Class, PlateTypeID) VALUES"
        " (3830, 'PC3830  ', 'first controls', 1, 383), (3831, 'PC3831', 'second controls', 1, 383),"
        " (3832, 'PS3832', 'samples', 0, 384), (3833, 'PX3833', 'extra', 3, 384);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3830, 1, 3830), (3830, 2, 3831),"
        " (3830, 3, 3833), (3830, 4, 3832)");
  }
  void SetUp() override {
    Modes() = RunModes();
    Modes().unattended = true;
  }
  ControlSource source_{t::Dsn(), "Cust01", "BA3830", 3830};
};

TEST_F(ControlPlates, ListFileLines) {
  const std::string longName(70, 'n');
  struct Case {
    const char* what;
    std::string text;
    int result;
    std::size_t plates;
  };
  const Case cases[] = {
      {"two plates", "3 103 1\tPC1\tControls\tControl Plate V2.2\n4  104\t0\tPS2\tSamples\tStandard\n", 0, 2},
      {"a line without a number ends", "3 103 1\tPC1\tC\tT\nend\n5 105 1\tPX\tX\tY\n", 0, 1},
      {"three integers stop", "3 103 1\tPC1\tC\tT\n5 105 1\n6 106 1\tA\tB\tC\n", 2, 1},
      {"five fields stop", "3 103 1\tPC1\tC\n", 2, 0},
      {"an empty file", "", 0, 0},
      {"a long name is cut", "7 107 2\tPC7\t" + longName + "\tType\r\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchPlateMap plates;
    plates[99] = BatchPlate();
    EXPECT_EQ(ReadControlPlatesFile(WriteFile("plates.txt", c.text), plates), c.result);
    EXPECT_EQ(plates.size(), c.plates);
  }
  BatchPlateMap plates;
  ASSERT_EQ(ReadControlPlatesFile(WriteFile("plates.txt", cases[0].text), plates), 0);
  EXPECT_EQ(plates[4].numericId, 104);
  EXPECT_EQ(plates[4].plateClass, 0);
  EXPECT_EQ(plates[3].typeName, "Control Plate V2.2");
  ASSERT_EQ(ReadControlPlatesFile(WriteFile("plates.txt", cases[5].text), plates), 0);
  EXPECT_EQ(plates[7].name, std::string(63, 'n'));
  EXPECT_EQ(plates[7].typeName, "Type");

  plates[1] = BatchPlate();
  EXPECT_EQ(ReadControlPlatesFile("/nonexistent/plates.txt", plates), 1);
  EXPECT_EQ(plates.size(), 2u);  // untouched
}

TEST_F(ControlPlates, FirstVersion2PlateMetIsTheControlPlate) {
  ControlMap controls;
  controls[1] = ControlRecord{1, 1, 1, 1};
  BatchPlateMap plates;
  ASSERT_EQ(LocateControls(false, 0, source_, controls, plates, Elements()), 1);
  ASSERT_EQ(plates.size(), 3u);  // the samples plate has class 0
  EXPECT_EQ(plates[1].barcode, "PC3830");
  EXPECT_EQ(plates[3].typeName, "Clones");
  EXPECT_TRUE(LookupBatchPlate(plates, 1).second);  // mixed case, compared in upper case
  EXPECT_FALSE(LookupBatchPlate(plates, 3).second);
  EXPECT_EQ(LookupBatchPlate(plates, 4).first, 0);
  // The first element lies on plate 2: it is the control plate; plate 1 keeps
  // its class, plate 3 its own; the short layout line is left out.
  std::map<int, int> classes;
  for (const auto& [location, r] : controls) classes[location] = r.PlateClass;
  const std::map<int, int> expected = {{100, 2}, {101, 2}, {102, 1}, {103, 1}, {104, 2},
                                       {105, 2}, {106, 1}, {107, 1}, {108, 3}, {109, 3}};
  EXPECT_EQ(classes, expected);
}

TEST_F(ControlPlates, ExplicitPlateAndConfiguredName) {
  ControlMap controls;
  BatchPlateMap plates;
  ASSERT_EQ(LocateControls(false, 3, source_, controls, plates, Elements()), 1);
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[108].PlateClass, 2);
  EXPECT_EQ(controls[109].PlateIndex, 3);

  // A configured name with lower-case letters never matches.
  const std::string saved = ControlPlateName();
  ControlPlateName() = "Clones";
  EXPECT_FALSE(LookupBatchPlate(plates, 3).second);
  ControlPlateName() = "CLONES";
  EXPECT_TRUE(LookupBatchPlate(plates, 3).second);
  ControlPlateName() = saved;

  // Without the database nothing is marked.
  ControlSource nowhere = source_;
  nowhere.databaseName = "NoSuchCustomer";
  controls[5] = ControlRecord();
  EXPECT_EQ(LocateControls(false, 0, nowhere, controls, plates, Elements()), 0);
  EXPECT_TRUE(controls.empty());
}

// The result files look the slide's controls up after the .dat and before
// the .wst, with the QC switched off too: a broken design set-up is reported.
TEST_F(ControlPlates, TheResultFilesLookTheControlsUpWithoutTheQc) {
  const auto folder = std::filesystem::temp_directory_path() / ("results-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string saved = ReadUserValue("QC", "DO", "1");
  WriteUserValue("QC", "DO", "0");
  Analysis().elements = Elements();
  Analysis().analysed = true;
  Document().design = true;
  Document().batchName = "BA3830";
  RunDb().dataSource = source_.dataSource;
  RunDb().databaseName = "KIVStat";  // opens, but holds no slide tables
  RunDb().kivId = 3830;
  Modes().unattended = false;
  std::vector<t::ShownBox> shown;
  {
    t::BoxScript boxes;
    // Before the .wst, which finds no plates of a layout here.
    boxes.Expect("GetControls(): ").Expect("No Plates ");
    EXPECT_EQ(SaveResults((folder / "K3830").string()), 1);
    shown = boxes.Shown();
  }
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(folder / "K3830.dat"));
  WriteUserValue("QC", "DO", saved);
  Analysis().elements.clear();
  Analysis().analysed = false;
  Document().design = false;
  std::filesystem::remove_all(folder);
}

// With the design read, each design location keeps its well class, and an
// element printed from a batch plate takes that plate's class.
TEST_F(ControlPlates, TheDesignsControlsKeepTheirWellClassAndTakeTheBatchPlates) {
  Query(
      "DELETE FROM cust01.tblKIV WHERE NumericID = 3835; DELETE FROM cust01.tblBatchType WHERE NumericID = 3835;"
      "DELETE FROM cust01.tblKivDesign WHERE NumericID = 3835;"
      "DELETE FROM cust01.tblKivDesignElements WHERE DesignID = 3835;"
      "DELETE FROM cust01.tblKivDesignPlate WHERE NumericID = 3835;"
      "DELETE FROM cust01.tblKivDesignWell WHERE GDPlateID = 3835;"
      "INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (3835, 'controls design');"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (3835, 'with design', 3835);"
      "UPDATE cust01.tblBatch SET BatchTypeID = 3835 WHERE NumericID = 3830;"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (3835, 'K3835', 3830, 0);"
      "INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, Class) VALUES (3835, 'L1', 4);"
      "INSERT INTO cust01.tblKivDesignWell (GDPlateID, GDWellID, Class) VALUES (3835, 1, 5), (3835, 2, 0);"
      "INSERT INTO cust01.tblKivDesignElements (DesignID, Location, GDPlateID, GDWellID, PlateIndex) VALUES"
      " (3835, 102, 3835, 1, 1), (3835, 500, 3835, 2, 9)");
  ControlSource source = source_;
  source.kivId = 3835;
  ControlMap controls;
  BatchPlateMap plates;
  const int located = LocateControls(true, 0, source, controls, plates, Elements());
  Query("UPDATE cust01.tblBatch SET BatchTypeID = NULL WHERE NumericID = 3830");
  ASSERT_EQ(located, 1);
  ASSERT_EQ(controls.count(102), 1u);
  EXPECT_EQ(controls[102].WellClass, 5);
  EXPECT_EQ(controls[102].PlateClass, 1);  // element 102 lies on batch plate 1, class 1
  ASSERT_EQ(controls.count(500), 1u);      // no element there: the design's classes
  EXPECT_EQ(controls[500].WellClass, 0);
  EXPECT_EQ(controls[500].PlateClass, 4);
  EXPECT_EQ(controls[500].PlateIndex, 9);
  EXPECT_EQ(controls[100].PlateClass, 2);  // the control plate, as without the design
}

// A look-up the server refuses names its query and the driver's reason: a
// database that opens but holds no slide tables.
TEST_F(ControlPlates, ARefusedLookUpShowsTheDriversReason) {
  ControlSource nowhere = source_;
  nowhere.databaseName = "KIVStat";
  Modes().unattended = false;
  for (bool design : {true, false}) {
    SCOPED_TRACE(design ? "design" : "plates");
    const std::string prefix = design ? "GetControls(): " : "GetPlatesInBatch() : ";
    ControlMap controls;
    BatchPlateMap plates;
    std::vector<t::ShownBox> shown;
    {
      t::BoxScript boxes;
      boxes.Expect(prefix);
      EXPECT_EQ(LocateControls(design, 0, nowhere, controls, plates, Elements()), 0);
      shown = boxes.Shown();
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind(prefix, 0), 0u) << shown[0].text;
    EXPECT_GT(shown[0].text.size(), prefix.size() + 5) << shown[0].text;
  }
}

}  // namespace
}  // namespace duroviv
