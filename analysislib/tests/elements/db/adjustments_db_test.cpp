// The element adjustments on the harness's server: settings written and
// read back, the balance over all elements and over a gene group, loading
// sets of elements, validity, and the bulk write of the computed values
// with its limits, NULLs and roll back.

#include <gtest/gtest.h>

#include <string>

#include "analysislib/Elements.h"
#include "analysislib/tests/elements/db/Fixture.h"
#include "testing/Testing.h"

namespace {

using elements::ElementKey;
using elements::ElementSet;
using elements::SKIVInfo;
using elements_test::ElementsDb;
using elements_test::Query;
using elements_test::SeedSlide;

// Runs the element functions against seeded slides and checks both the in-memory working map and
// the rows left in the database. The usual path is to seed a slide, write its settings and read
// them back, retrieve its elements into WorkingElementMap, adjust them there and write the
// computed values with UpdateElements. That map is shared by the library's calls, so a retrieval
// has to come before an adjustment or a bulk write, and the fixture empties it before each test.
// Each test seeds the slides whose rows it relies on, which keeps them independent of the order
// they run in.
SKIVInfo Info(int slide) {
  SKIVInfo info;
  info.NumericID = std::to_string(slide);
  return info;
}

// The expected coefficient is the sum of channel 1 over the sum of channel 2. For all ten elements
// channel 1 adds up to 100 * 55 = 5500, and channel 2 to 30 * 6 + 50 * 49 = 2630, which gives
// 2.09. Group 291 holds the genes of wells 1 to 3 only.
TEST_F(ElementsDb, BalanceCoefficientOverAllElementsOrAGeneGroup) {
  SeedSlide(2901, 10);
  struct Case {
    const char* mode;
    const char* coeff;
    const char* count;
  } cases[] = {
      {"291", "3.33", "3"},  // wells 1..3: 600 / 180
      {"0", "2.09", "10"},   // 5500 / 2630
      {"292", "n/a", ""},    // a group whose gene is on no element
      {"None", "", ""},     {"user", "1.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SKIVInfo info = Info(2901);
    info.CalibMode = c.mode;
    // A leftover text shows that the count is replaced even in the cases that compute no balance
    // and expect it empty.
    info.CalibCount = "stale";
    ASSERT_EQ(elements::ComputeBalanceCoeff(info), 1);
    EXPECT_EQ(info.CalibCoeff, c.coeff);
    EXPECT_EQ(info.CalibCount, c.count);
  }
  // Nothing was written.
  EXPECT_EQ(Query("SELECT coalesce(CalibCoeff::text, 'NULL') FROM cust01.tblKIV WHERE NumericID = 2901"), "NULL");
}

// The mode read back follows from two columns: a NULL coefficient reads as "None" whatever the
// group, a coefficient without a group reads as "User", and otherwise the group number is the
// mode. That is why mode "12" with an empty coefficient is stored as group 12 but comes back as
// "None".
TEST_F(ElementsDb, SettingsWrittenReadBackFromTheSlideRow) {
  SeedSlide(2902, 1);
  struct Case {
    const char *mode, *coeff, *minStb, *minCoverage;
    const char* row;  // CalibCoeff|CalibGeneGroupID|MinSTB|MinCoverage
    const char *readMode, *readCoeff, *readStb;
  } cases[] = {
      {"291", "3.333", "2.5", "40", "3.33|291|2.5|40", "291", "3.33", "2.5"},
      {"user", "1.234", "3", "7", "1.23|NULL|3|7", "User", "1.23", "3.0"},
      {"0", "0.5", "", "", "0.5|0|0|0", "0", "0.50", "0.0"},
      // No balance could be computed: stored as none, not as 0.00.
      {"0", "n/a", "2.5", "40", "NULL|0|2.5|40", "None", "", "2.5"},
      {"12", "", "2.5", "40", "NULL|12|2.5|40", "None", "", "2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.coeff);
    SKIVInfo info = Info(2902);
    info.CalibMode = c.mode;
    info.CalibCoeff = c.coeff;
    info.MinSTB = c.minStb;
    info.MinCoverage = c.minCoverage;
    elements::WriteKIVInfo(info);
    EXPECT_EQ(elements::ContinueFlag, 0);
    // concat_ws skips NULL arguments, so the nullable columns are turned into the text 'NULL' to
    // keep the four positions fixed.
    EXPECT_EQ(Query("SELECT concat_ws('|', coalesce(CalibCoeff::text, 'NULL'), coalesce(CalibGeneGroupID::text, "
                    "'NULL'), MinSTB, MinCoverage) FROM cust01.tblKIV WHERE NumericID = 2902"),
              c.row);
    SKIVInfo read = Info(2902);
    // Marks two fields that reading the settings has to leave alone.
    read.Reserved1 = "kept";
    read.CalibCount = "kept";
    elements::GetKIVInfo(read);
    // The seeded barcode has a space on either side, so this also checks that it is read trimmed.
    EXPECT_EQ(read.Barcode, "K2902");
    EXPECT_EQ(read.CalibMode, c.readMode);
    EXPECT_EQ(read.CalibCoeff, c.readCoeff);
    EXPECT_EQ(read.MinSTB, c.readStb);
    EXPECT_EQ(read.Reserved1, "kept");
    EXPECT_EQ(read.CalibCount, "kept");
  }
  // A slide id that is not one leaves the record as it was.
  for (const char* id : {"0", "abc", "2902 OR 1=1"}) {
    SKIVInfo read = Info(0);
    read.NumericID = id;
    read.Barcode = "same";
    elements::GetKIVInfo(read);
    EXPECT_EQ(read.Barcode, "same") << id;
  }
  // A slide without a row reads as empty settings.
  SKIVInfo none = Info(2999);
  elements::GetKIVInfo(none);
  EXPECT_EQ(none.MinSTB, "0.0");
  EXPECT_EQ(none.CalibMode, "None");
}

// Each case spoils one of the three texts and keeps the other two valid, so the refusal can be
// traced to that field. A refused write shows a database error box and leaves ContinueFlag at 1,
// and the stored thresholds must equal those read before the loop.
TEST_F(ElementsDb, TextsThatAreNotNumbersNeverReachTheStatement) {
  SeedSlide(2903, 1);
  const std::string before =
      Query("SELECT concat_ws('|', MinSTB, MinCoverage) FROM cust01.tblKIV WHERE NumericID = 2903");
  struct Case {
    const char *mode, *minStb, *minCoverage;
  } cases[] = {
      {"0", "2.5, MinCoverage = 99", "4"},
      {"0", "2.5", "4; DELETE FROM cust01.tblKIV"},
      {"0 OR 1=1", "2.5", "4"},
  };
  for (const Case& c : cases) {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Database Error: ");
    SKIVInfo info = Info(2903);
    info.CalibMode = c.mode;
    info.MinSTB = c.minStb;
    info.MinCoverage = c.minCoverage;
    elements::WriteKIVInfo(info);
    EXPECT_EQ(elements::ContinueFlag, 1);
  }
  EXPECT_EQ(Query("SELECT concat_ws('|', MinSTB, MinCoverage) FROM cust01.tblKIV WHERE NumericID = 2903"), before);
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Database Error: ");
    SKIVInfo info = Info(0);
    // Retrieval has the same rule for the slide id: it returns 0 and leaves the working map empty.
    info.NumericID = "2903 OR 1=1";
    EXPECT_EQ(elements::RetrieveElements(info), 0);
    EXPECT_TRUE(elements::WorkingElementMap.empty());
  }
}

// The working map is keyed by location. Location 4 was seeded with 100 * 4 = 400 in channel 1 and
// 50 * 4 = 200 in channel 2, while its DiffExpr is 0 in memory although the row holds 7.
TEST_F(ElementsDb, RetrievalLoadsTheSlideOrTheDistinctKeysOfASet) {
  SeedSlide(2904, 10);
  SKIVInfo info = Info(2904);
  ASSERT_EQ(elements::RetrieveElements(info), 1);
  ASSERT_EQ(elements::WorkingElementMap.size(), 10u);
  const auto& e = elements::WorkingElementMap.at(4);
  EXPECT_EQ(e.Location, 4);
  EXPECT_EQ(e.P1Signal, 400);
  EXPECT_EQ(e.P2Signal, 200);
  EXPECT_EQ(e.P1STB, 30);
  EXPECT_EQ(e.P2Coverage, 50);
  EXPECT_EQ(e.Valid, 1);
  EXPECT_EQ(e.DiffExpr, 0);  // computed fields are not loaded

  // A slide without elements is no error: the call returns 1 and the ten elements loaded before
  // are gone.
  SKIVInfo empty = Info(2998);
  EXPECT_EQ(elements::RetrieveElements(empty), 1);
  EXPECT_TRUE(elements::WorkingElementMap.empty());

  // Location 2 is named twice and 77 has no row, so four keys load two elements.
  ElementSet set{{2904, 5}, {2904, 2}, {2904, 2}, {2904, 77}};
  ASSERT_TRUE(elements::RetrieveElementsSet(set));
  EXPECT_EQ(elements::WorkingElementMap.size(), 2u);
  EXPECT_EQ(elements::WorkingElementMap.count(5), 1u);
  EXPECT_EQ(elements::WorkingElementMap.count(2), 1u);

  // The list's elements are const, hence the cast for the call. The map still holds two elements
  // from the set above, so the check for an empty map shows that a refused set clears it as well.
  for (const ElementSet& bad : {ElementSet{{2904, 1}, {2905, 1}}, ElementSet{}}) {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Element sets must be from a single KIV.");
    EXPECT_FALSE(elements::RetrieveElementsSet(const_cast<ElementSet&>(bad)));
    EXPECT_TRUE(elements::WorkingElementMap.empty());
    EXPECT_EQ(boxes.Shown().at(0).caption, "Retreve Elements Error");
  }

  // Keys are appended without clearing the set or dropping duplicates: 1 already there plus 10 for
  // each of two calls makes 21, with the second run starting at index 11.
  ElementSet keys{{1, 1}};
  ASSERT_TRUE(elements::CreateElementSetFromKIVID(2904, keys));
  ASSERT_TRUE(elements::CreateElementSetFromKIVID(2904, keys));
  ASSERT_EQ(keys.size(), 21u);
  EXPECT_EQ(keys[1], (ElementKey{2904, 1}));
  EXPECT_EQ(keys[10], (ElementKey{2904, 10}));
  EXPECT_EQ(keys[11], (ElementKey{2904, 1}));
}

// AdjustElementSet is given only the keys, so the coefficient 2 and the thresholds have to come
// from the slide's stored row.
TEST_F(ElementsDb, SetAdjustmentUsesTheSlidesOwnSettings) {
  SeedSlide(2905, 10);
  SKIVInfo settings = Info(2905);
  settings.CalibMode = "User";
  settings.CalibCoeff = "2";
  settings.MinSTB = "3.0";
  settings.MinCoverage = "40";
  elements::WriteKIVInfo(settings);
  // STB is held in tenths: 29 lies just below the threshold of 3.0, while the seeded 30 of channel
  // 1 meets it.
  Query("UPDATE cust01.tblElement SET P2STB = 29 WHERE KivID = 2905 AND Location = 6");

  ElementSet set{{2905, 6}, {2905, 4}, {2905, 6}};
  ASSERT_TRUE(elements::RetrieveElementsSet(set));
  // The set names a location the working map does not hold.
  set.push_back({2905, 9});
  // Location 9 must be skipped, not added, so the map stays at two elements.
  elements::AdjustElementSet(set);
  const auto& m = elements::WorkingElementMap;
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(4).P2CalibSignal, 400);
  EXPECT_EQ(m.at(4).Type, elements::PassBoth);
  EXPECT_EQ(m.at(4).DiffExpr, 20);        // 400 / 200
  EXPECT_EQ(m.at(4).CalibDiffExpr, -10);  // 400 / 400
  EXPECT_EQ(m.at(6).Type, elements::PassChannel1Only);
  // Channel 2 failed its threshold but is still calibrated, 300 * 2 = 600 against 600 in channel
  // 1, and equal signals give -10.
  EXPECT_EQ(m.at(6).CalibDiffExpr, -10);

  arrabel::testing::BoxScript boxes;
  boxes.Expect("Multiple KIVs have been selected.\nAll elements must be from a single KIV source.\n");
  ElementSet two{{2905, 4}, {2906, 4}};
  elements::AdjustElementSet(two);
  EXPECT_EQ(boxes.Shown().at(0).caption, "KIV Adjustments Error");
  EXPECT_EQ(m.size(), 2u);
}

// A validity change empties the working map, here holding a planted entry, so elements have to be
// retrieved again before further adjustments. The key listed twice is harmless, and a set spanning
// two slides is refused with a box.
TEST_F(ElementsDb, ValidityOfASetIsStoredInOneStatement) {
  SeedSlide(2906, 10);
  elements::WorkingElementMap[1] = {};
  ElementSet set{{2906, 3}, {2906, 8}, {2906, 3}};
  ASSERT_TRUE(elements::SetElementValidity(set, false));
  EXPECT_TRUE(elements::WorkingElementMap.empty());
  EXPECT_EQ(Query("SELECT string_agg(Location::text, ',' ORDER BY Location) FROM cust01.tblElement"
                  " WHERE KivID = 2906 AND Valid = 0"),
            "3,8");
  ASSERT_TRUE(elements::SetElementValidity(set, true));
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblElement WHERE KivID = 2906 AND Valid = 0"), "0");

  arrabel::testing::BoxScript boxes;
  boxes.Expect("Element sets must be from a single KIV.");
  ElementSet two{{2906, 3}, {2905, 3}};
  EXPECT_FALSE(elements::SetElementValidity(two, false));
  EXPECT_EQ(boxes.Shown().at(0).caption, "Error");
}

// Retrieves, adjusts with the settings and writes back, as the graphs do.
int Apply(int slide, const std::string& coeff) {
  // UpdateElements takes its values from the working map, so this slide's retrieval and adjustment
  // must come first.
  SKIVInfo info = elements_test::Adjusted(slide, coeff);
  return elements::UpdateElements(info, nullptr);
}

// Location 2 shows the one-channel rule: 0 against 60 gives -1000 - 6, and against the calibrated
// 90 it gives -1000 - 9. At location 5 the ratio 500 / 375 = 1.33 becomes 13. Where both ratios
// are 0, as at locations 3 and 4, both columns are stored as NULL.
TEST_F(ElementsDb, BulkUpdateWritesEveryElementAsComputed) {
  SeedSlide(2907, 250);
  // One-channel ratios past 1000, no ratio, an invalid element, a channel
  // failing its threshold.
  Query(
      "UPDATE cust01.tblElement SET P2Signal = 0 WHERE KivID = 2907 AND Location = 1;"
      "UPDATE cust01.tblElement SET P1Signal = 0 WHERE KivID = 2907 AND Location = 2;"
      "UPDATE cust01.tblElement SET P1Signal = 0, P2Signal = 0 WHERE KivID = 2907 AND Location = 3;"
      "UPDATE cust01.tblElement SET Valid = 0 WHERE KivID = 2907 AND Location = 4;"
      "UPDATE cust01.tblElement SET P1Coverage = 10 WHERE KivID = 2907 AND Location = 5;");
  SeedSlide(2908, 3);
  const std::string other = elements_test::SlideRows(2908);
  ASSERT_EQ(Apply(2907, "1.5"), 1);
  EXPECT_EQ(elements::WorkingElementMap.at(1).DiffExpr, 1010);  // kept whole in memory
  EXPECT_EQ(Query("SELECT concat_ws('|', Location, P2CalibSignal, coalesce(DiffExpr::text, 'NULL'),"
                  " coalesce(CalibDiffExpr::text, 'NULL'), Type) FROM cust01.tblElement WHERE KivID = 2907"
                  " AND Location IN (1, 2, 3, 4, 5, 6, 250) ORDER BY Location"),
            "1|0|1010|1010|2\n"
            "2|90|-1006|-1009|2\n"
            "3|0|NULL|NULL|2\n"
            "4|300|NULL|NULL|2\n"
            "5|375|20|13|1\n"
            "6|450|20|13|2\n"
            "250|18750|20|13|2");
  // Rows are seeded with 7, a value no calibration here produces, so a remaining 7 would be an
  // element the write missed.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblElement WHERE KivID = 2907 AND P2CalibSignal = 7"), "0");
  EXPECT_EQ(elements_test::SlideRows(2908), other);

  // Nothing to write, or no slide to write it to.
  SKIVInfo noSlide = Info(0);
  noSlide.NumericID = "2907 OR 1=1";
  EXPECT_EQ(elements::UpdateElements(noSlide, nullptr), 0);
  EXPECT_EQ(elements::ContinueFlag, 0);
  elements::WorkingElementMap.clear();
  SKIVInfo info = Info(2907);
  EXPECT_EQ(elements::UpdateElements(info, nullptr), 0);
  EXPECT_EQ(elements::ContinueFlag, 0);
}

// NULL is stored only when both ratios are 0; a zero beside a real ratio stays 0, as at location
// 1. Ratios outside the column's range are held at its ends, so 41000 is stored as 32767 and
// -41000 as -32768.
TEST_F(ElementsDb, BulkUpdateKeepsARatioBesideAZeroCalibratedOneAndHoldsTheColumnLimit) {
  SeedSlide(2911, 3);
  Query(
      "UPDATE cust01.tblElement SET P1Signal = 0 WHERE KivID = 2911 AND Location = 1;"
      "UPDATE cust01.tblElement SET P1Signal = 400000, P2Signal = 0 WHERE KivID = 2911 AND Location = 2;"
      "UPDATE cust01.tblElement SET P1Signal = 0, P2Signal = 400000 WHERE KivID = 2911 AND Location = 3;");
  // No balance: the calibrated channel 2 is 0.
  SKIVInfo info;
  info.NumericID = "2911";
  info.CalibMode = "None";
  info.MinSTB = "2.5";
  info.MinCoverage = "40";
  elements::WriteKIVInfo(info);
  elements::GetKIVInfo(info);
  ASSERT_EQ(elements::RetrieveElements(info), 1);
  elements::AdjustElements(info);
  ASSERT_EQ(elements::UpdateElements(info, nullptr), 1);
  // 0 against 30: -1000 - 3; 400000 against 0: 1000 + 40000, past the
  // 16-bit column; 0 against 400000: -1000 - 40000.
  EXPECT_EQ(Query("SELECT string_agg(concat_ws('|', Location, P2CalibSignal, coalesce(DiffExpr::text, 'NULL'),"
                  " coalesce(CalibDiffExpr::text, 'NULL')), ',' ORDER BY Location) FROM cust01.tblElement"
                  " WHERE KivID = 2911"),
            "1|0|-1003|0,2|0|32767|32767,3|0|-32768|0");
}

TEST_F(ElementsDb, AFailingBlockRollsBackTheWholeRun) {
  SeedSlide(2909, 250);
  // With coefficient 100 the calibrated signal is 5000 * location, so location 220 reaches 1100000
  // and breaks the check, while the locations before it are exempt. NOT VALID skips checking
  // existing rows but still applies to updates. Dropping a leftover constraint first lets the test
  // run again after an interrupted run.
  Query(
      "ALTER TABLE cust01.tblElement DROP CONSTRAINT IF EXISTS elements_test_limit;"
      "ALTER TABLE cust01.tblElement ADD CONSTRAINT elements_test_limit CHECK (KivID <> 2909 OR Location < 220"
      " OR P2CalibSignal < 1000000) NOT VALID");
  const std::string before = elements_test::SlideRows(2909);
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("KIV Adjustments rc=-1");
    EXPECT_EQ(Apply(2909, "100"), 0);
  }
  EXPECT_EQ(elements::ContinueFlag, 0);
  Query("ALTER TABLE cust01.tblElement DROP CONSTRAINT elements_test_limit");
  // Equal texts mean that the earlier locations, which satisfy the constraint, were not kept
  // either.
  EXPECT_EQ(elements_test::SlideRows(2909), before);
}

TEST_F(ElementsDb, AConnectionThatCannotBeMadeFailsWithoutAMessage) {
  SeedSlide(2910, 5);
  // The slide is prepared while the connection still works, because these steps use the database
  // themselves.
  SKIVInfo info = elements_test::Adjusted(2910, "2");
  const std::string before = elements_test::SlideRows(2910);
  // Configuring an unknown source still returns 1; the failure appears only when UpdateElements
  // needs the connection.
  ASSERT_EQ(ledgerin::ConfigureConnection("ElementsNoSuchSource", 0, 0), 1);
  {
    arrabel::testing::BoxScript boxes;  // no box
    EXPECT_EQ(elements::UpdateElements(info, nullptr), 0);
  }
  elements_test::Configure();
  EXPECT_EQ(elements_test::SlideRows(2910), before);
  // The same record and working map are written without another retrieval, so the failed attempt
  // must have left the map intact.
  EXPECT_EQ(elements::UpdateElements(info, nullptr), 1);
  EXPECT_NE(elements_test::SlideRows(2910), before);
}

}  // namespace
