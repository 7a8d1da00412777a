// The combination of replicate slides, run from its dialog against the test
// database: the new combined slide row and its averaged elements, both
// methods, the slides that may not be combined, and failures that must
// leave no slide behind.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/slidegroups/KivCombination.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CKivCombinationDlg;
using slides_test::AddSlide;
using slides_test::Sql;

// A single-channel replicate of batch 3101 with four elements at locations
// 1..4; location 1 carries the given calibrated signal, the others 10 * l.
void AddReplicate(int id, int signal, const std::string& more = "") {
  // The barcode is built from the id: 3131 becomes "05K03131", the form in which the messages
  // about a missing element name a slide.
  const std::string i = std::to_string(id);
  AddSlide(id, "05K0" + i, "Replicate " + i,
           "BatchID = 3101, Probe1ID = 3111, Probe2ID = 3112, NumElements = 4, TechnologyTypeID = 1,"
           " CalibGeneGroupID = 0, BiologicsStatusId = 0" +
               (more.empty() ? "" : ", " + more));
  // With signal 100 the calibrated signals are 100, 20, 30 and 40. The other columns get values of
  // their own, such as 12 for DiffExpr, so that a combination that copied them instead of storing
  // NULL would show.
  Sql("INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P2Signal,"
      " P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid) SELECT " +
      i + ", l, 3151, 1, l, 5, 7, CASE WHEN l = 1 THEN " + std::to_string(signal) +
      " ELSE 10 * l END, 12, 13, 2, 1 FROM generate_series(1, 4) l");
}

// Gives each test three replicates that agree in everything the combination compares and differ in
// the signal at location 1: 100, 110 and 121. Locations 2 to 4 are equal, so their deviation must
// come out as 0.
class Combination : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    SlidesWindow::SetUp();
    // The number of a new slide is taken from this counter, so the first combination becomes 4001.
    // That lets the tests name the new slide and tell it from the replicates by its number.
    Sql("UPDATE cust01.tblMaxValues SET NumKivs = 4000");
    AddReplicate(3131, 100);
    AddReplicate(3132, 110);
    AddReplicate(3133, 121);
  }
  void TearDown() override {
    // The library holds on to one open dialog. It has to go before the base class takes down
    // window_, which is its parent, and before the next test, which would otherwise be handed this
    // dialog with its old slides.
    if (CKivCombinationDlg* d = panelry::OpenedKivCombination()) d->DestroyWindow();
    SlidesWindow::TearDown();
  }
  CKivCombinationDlg& Open(const std::vector<int32_t>& ids) {
    CKivCombinationDlg* d = panelry::OpenKivCombination("12", "Replicates", ids, &window_);
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // Counts whatever lies above the starting counter of 4000, as text, since that is how Sql
  // answers.
  std::string NewSlides() { return Sql("SELECT count(*) FROM cust01.tblKIV WHERE NumericID > 4000"); }
};

TEST_F(Combination, ThreeReplicatesGiveTheMeanAndDeviation) {
  // A repeated member is read once.
  CKivCombinationDlg& d = Open({3133, 3131, 3132, 3131});
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVCOMB_GROUP), "Replicates");
  arrabel::testing::SaveScreenshot(d, "kiv_combination");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_CREATE));
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVCOMB_CREATED), panelry::Common::BuildBarcode("05", 4001, "2"));
  // Three combined items although four ids were passed, as 3131 was given twice. concat_ws leaves
  // NULL arguments out together with their separator, so the "|" at the end of the expected text
  // shows that Notes is stored empty rather than NULL.
  EXPECT_EQ(Sql("SELECT concat_ws('|', Barcode, substr(Barcode, 3, 1), Tag, NumCombinedItems, CombinationGroupID,"
                " CombinationMethodID, Active, Class, BatchID, Probe1ID, Probe2ID, NumElements, TechnologyTypeID,"
                " Name, Confidence, MinCoverage, FabDate IS NULL, Notes)"
                " FROM cust01.tblKIV WHERE NumericID = 4001"),
            d.ItemText(panelry::IDC_KIVCOMB_CREATED) + "|2|-10|3|12|2|1|0|3101|3111|3112|4|1|no name|1000|100|t|");
  // 100, 110, 121: mean 110.33 and population deviation 8.58, both truncated.
  EXPECT_EQ(Sql("SELECT string_agg(concat_ws(',', Location, PlateID, WellID, P2CalibSignal, Variance, Confidence,"
                " coalesce(DiffExpr::text, 'NULL'), coalesce(CalibDiffExpr::text, 'NULL')), ';' ORDER BY Location)"
                " FROM cust01.tblElement WHERE KivID = 4001"),
            "1,3151,1,110,8,1000,NULL,NULL;2,3151,2,20,0,1000,NULL,NULL;3,3151,3,30,0,1000,NULL,NULL;"
            "4,3151,4,40,0,1000,NULL,NULL");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivStats WHERE NumericID = 4001 AND CreatedBy = 7"), "1");
  // A second Create makes another slide from the same members.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_CREATE));
  // The counter has moved on with the first slide, so the second gets 4002 and the first stays in
  // place.
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVCOMB_CREATED), panelry::Common::BuildBarcode("05", 4002, "2"));
  EXPECT_EQ(NewSlides(), "2");
}

TEST_F(Combination, GeometricMeanIsRecordedAsItsMethod) {
  CKivCombinationDlg& d = Open({3131, 3132, 3133});
  ASSERT_TRUE(arrabel::testing::ClickToCheck(d, panelry::IDC_KIVCOMB_GEOMETRIC));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_CREATE));
  // The geometric method is recorded as 1; the test above shows 2 for the arithmetic one, which is
  // what the dialog uses when no method is chosen.
  EXPECT_EQ(Sql("SELECT CombinationMethodID FROM cust01.tblKIV WHERE NumericID = 4001"), "1");
  // exp of the mean of the logarithms in units of 0.0001: 109.99; the
  // geometric deviation factor 1.08.
  EXPECT_EQ(Sql("SELECT P2CalibSignal || '|' || Variance FROM cust01.tblElement WHERE KivID = 4001 AND Location = 1"),
            "109|1");
}

// A single slide is allowed: the mean is its own signal and the deviation 0, for example 110:0 at
// location 1.
TEST_F(Combination, OneSlideKeepsItsValuesWithoutDeviation) {
  CKivCombinationDlg& d = Open({3132});
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_CREATE));
  EXPECT_EQ(Sql("SELECT string_agg(P2CalibSignal || ':' || Variance, ',' ORDER BY Location) FROM cust01.tblElement"
                " WHERE KivID = 4001"),
            "110:0,20:0,30:0,40:0");
  EXPECT_EQ(Sql("SELECT NumCombinedItems FROM cust01.tblKIV WHERE NumericID = 4001"), "1");
}

TEST_F(Combination, SlidesThatDifferAreRefusedAndNothingIsWritten) {
  // Each change breaks one property of slide 3133 while the other two replicates still agree, so
  // the box names exactly that property.
  const struct {
    const char* change;
    const char* box;
  } cases[] = {
      {"TechnologyTypeID = 2", "Only Single Channel Kivs may be combined"},
      {"BatchID = 3102", "Only Kivs from the same batch may be combined"},
      {"Probe1ID = 3119", "Only Kivs with the same Oligo probe may be combined"},
      {"Probe2ID = 3119", "Only Kivs with the same Signal probe may be combined"},
      {"NumElements = 5", "Only Kivs with the same number of elements may be combined"},
      {"CalibGeneGroupID = 3", "Only Kivs with the same CalibGeneGroupID may be combined"},
      {"BiologicsStatusId = 1", "Only Kivs with the same BiologicsStatusId may be combined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    Sql(std::string("UPDATE cust01.tblKIV SET ") + c.change + " WHERE NumericID = 3133");
    // The combiner runs without its dialog here, which gives the test its result code as well as
    // the message.
    panelry::CKivCombiner combiner;
    combiner.SetSlides(12, {3131, 3132, 3133});
    {
      BoxScript boxes;
      boxes.Expect(c.box);
      EXPECT_EQ(combiner.Combine(), panelry::kCombineNotEligible);
    }
    EXPECT_EQ(NewSlides(), "0");
    // Restores every property the cases change, not just the last one. A leftover difference could
    // be reported in place of the one the next case is about.
    Sql("UPDATE cust01.tblKIV SET TechnologyTypeID = 1, BatchID = 3101, Probe1ID = 3111, Probe2ID = 3112,"
        " NumElements = 4, CalibGeneGroupID = 0, BiologicsStatusId = 0 WHERE NumericID = 3133");
  }
  // Slides that are not in the database are not read.
  panelry::CKivCombiner missing;
  // Two ids without a slide row. The combination ends at reading, before any comparison, with a
  // result code of its own.
  missing.SetSlides(12, {9991, 9992});
  BoxScript boxes;
  boxes.Expect("Error reading data from tblKiv");
  EXPECT_EQ(missing.Combine(), panelry::kCombineNotRead);
}

TEST_F(Combination, ASlideWithoutALocationIsRefused) {
  // Location 3 is replaced by 7, so the slide still has four elements, as NumElements says.
  // Counting them would not reveal the gap; it shows only when the locations are compared.
  Sql("DELETE FROM cust01.tblElement WHERE KivID = 3132 AND Location = 3;"
      "INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P2CalibSignal) VALUES (3132, 7, 3151, 7, 70)");
  panelry::CKivCombiner combiner;
  combiner.SetSlides(12, {3131, 3132, 3133});
  BoxScript boxes;
  boxes.Expect("KIV 05K03132 has no element at location 3.");
  // The slides passed the comparison of their properties and failed at the elements, hence this
  // code and not kCombineNotEligible.
  EXPECT_EQ(combiner.Combine(), panelry::kCombineElementsNotRead);
  EXPECT_EQ(NewSlides(), "0");
}

// Signals of the three replicates at one location (nullopt: NULL).
struct Signals {
  // Stored for slides 3131, 3132 and 3133 in this order; the first of them is the reference, whose
  // key the combined element takes.
  std::optional<int> a, b, c;
};

// The element a combination must store for the signals: the accumulator's
// mean truncated and its deviation truncated, a NULL signal read as 0.
std::string Expected(const Signals& s, bool geometric) {
  // Feeds the same accumulator that the combination is held against, so the comparison covers what
  // is read, paired, truncated and stored. The accumulator's own arithmetic is pinned by the
  // literal numbers in the tests above.
  panelry::CStatAccumulator stats;
  for (const std::optional<int>& x : {s.a, s.b, s.c}) {
    const int32_t v = x.value_or(0);
    if (geometric)
      stats.AddLog(v);
    else
      stats.Add(v);
  }
  if (geometric)
    stats.ComputeGeometric();
  else
    stats.Compute();
  // The logarithms skip values that are not above 0, so three zeros leave the count at 0 in the
  // geometric case. There is no mean then, and 0 is stored for both numbers.
  const double mean = stats.Count > 0 ? stats.Mean : 0.0;
  const double deviation = stats.Count > 0 ? stats.StdDev : 0.0;
  // Truncates toward zero instead of rounding: -7, -8 and -10 have the mean -8.33, which is stored
  // as -8.
  return std::to_string(static_cast<int32_t>(std::trunc(mean))) + ":" +
         std::to_string(static_cast<int32_t>(std::trunc(deviation)));
}

TEST_F(Combination, StoredStatisticsAreTheAccumulatorsForEveryKindOfSignal) {
  const Signals cases[] = {
      {100, 110, 121},
      {-7, -8, -10},                          // a negative mean truncates toward zero
      {5, -5, 1},                             //
      {0, 0, 0},                              // nothing above 0 for the logarithms
      {0, 1, 1000},                           // 0 is skipped by the logarithms
      {-3, 20, 400},                          //
      {std::nullopt, 50, 60},                 // NULL counts as 0
      {1, 2, 2},                              //
      {65535, 65534, 1},                      //
      {40000000, 40000001, 39999999},         // squares near 2^53
      {2000000000, -2000000000, 1999999999},  // sums of squares past 2^63 wrap
      {2147483647, 2147483647, 2147483646},   //
      {123456789, 98765432, 1},               //
  };
  // One location for each case: location l holds cases[l - 1].
  const int n = static_cast<int>(std::size(cases));
  // The element count has to follow the number of cases, as the combination goes no further than
  // the reference's count; left at 4, the later cases would not be combined.
  Sql("DELETE FROM cust01.tblElement WHERE KivID IN (3131, 3132, 3133);"
      "UPDATE cust01.tblKIV SET NumElements = " +
      std::to_string(n) + " WHERE NumericID IN (3131, 3132, 3133)");
  // Writes a missing signal as the SQL word NULL, so that the database really holds NULL and not
  // 0.
  auto text = [](const std::optional<int>& x) { return x ? std::to_string(*x) : std::string("NULL"); };
  for (int l = 1; l <= n; ++l) {
    const Signals& c = cases[l - 1];
    const std::string loc = std::to_string(l);
    // The three slides get different plates, plate indexes and wells at the same location. A
    // combined element that took its key from another slide than 3131 would carry 3152 or 3153
    // instead of 3151.
    Sql("INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P2CalibSignal) VALUES (3131, " +
        loc + ", 3151, 1, " + loc + ", " + text(c.a) + "), (3132, " + loc + ", 3152, 2, 99, " + text(c.b) +
        "), (3133, " + loc + ", 3153, 3, 98, " + text(c.c) + ")");
  }
  // Both methods run over the same elements. The first run's slide stays, so the second gets
  // another number, and the checks ask the combiner's result for it instead of assuming one.
  for (const bool geometric : {false, true}) {
    SCOPED_TRACE(geometric ? "geometric" : "arithmetic");
    panelry::CKivCombiner combiner;
    combiner.SetSlides(12, {3131, 3132, 3133});
    combiner.SetMethod(geometric ? panelry::kCombineGeometric : panelry::kCombineArithmetic);
    ASSERT_EQ(combiner.Combine(), panelry::kCombineOk);
    const std::string id = std::to_string(combiner.Result().NumericID);
    for (int l = 1; l <= n; ++l) {
      SCOPED_TRACE(l);
      // The key is the reference slide's.
      EXPECT_EQ(Sql("SELECT P2CalibSignal || ':' || Variance || '|' || PlateID || ',' || PlateIndex || ',' || WellID"
                    " FROM cust01.tblElement WHERE KivID = " +
                    id + " AND Location = " + std::to_string(l)),
                Expected(cases[l - 1], geometric) + "|3151,1," + std::to_string(l));
    }
    // As many rows as locations: the checks above would not notice an extra row at a location of
    // its own.
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = " + id), std::to_string(n));
  }
}

TEST_F(Combination, ElementsArePairedByLocationUpToTheReferencesElementCount) {
  // The reference, slide 3131, decides which locations are combined. What another slide has beyond
  // these is ignored, while a location it lacks among them is refused.
  const struct {
    const char* change;
    const char* box;  // empty: combined
  } cases[] = {
      // A location the reference lacks is not combined, before its first
      // position as after its last.
      {"INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P2CalibSignal) VALUES (3132, 0, 3151, 9, 9)",
       ""},
      {"INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P2CalibSignal) VALUES (3133, 9, 3151, 9, 9)",
       ""},
      // Nor are the reference's own past its element count.
      {"INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P2CalibSignal) VALUES (3131, 5, 3151, 5, 5)",
       ""},
      // The last replicate lacks the reference's last position.
      {"DELETE FROM cust01.tblElement WHERE KivID = 3133 AND Location = 4",
       "KIV 05K03133 has no element at location 4."},
      // Named by the location that is missing, whatever else the slide holds.
      {"INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P2CalibSignal) VALUES (3132, 0, 3151, 9, 9);"
       "DELETE FROM cust01.tblElement WHERE KivID = 3132 AND Location = 2",
       "KIV 05K03132 has no element at location 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Back to the replicates' four elements (location 1: 100, 110, 121).
    Sql("DELETE FROM cust01.tblElement WHERE KivID IN (3131, 3132, 3133) AND Location NOT BETWEEN 1 AND 4;"
        "DELETE FROM cust01.tblElement WHERE KivID > 4000");
    // Refills just what the case before removed, as the rows still there conflict and are skipped.
    // Location 1 therefore keeps 100, 110 and 121 instead of becoming 10, and a deleted location 4
    // comes back as 40.
    Sql("INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P2CalibSignal) SELECT k, l,"
        " 3151, 1, l, 10 * l FROM generate_series(3131, 3133) k, generate_series(1, 4) l ON CONFLICT DO NOTHING");
    Sql(c.change);
    panelry::CKivCombiner combiner;
    combiner.SetSlides(12, {3131, 3132, 3133});
    BoxScript boxes;
    if (*c.box) {
      boxes.Expect(c.box);
      EXPECT_EQ(combiner.Combine(), panelry::kCombineElementsNotRead);
      // NewSlides() would not do here, because the slide rows of the cases combined earlier
      // remain. The number the next slide would get is looked up instead, and no slide may have
      // it.
      EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE NumericID = " +
                    Sql("SELECT NumKivs + 1 FROM cust01.tblMaxValues")),
                "0");
    } else {
      ASSERT_EQ(combiner.Combine(), panelry::kCombineOk);
      // The same four elements for every case that combines: the added locations 0, 9 and 5 leave
      // no trace in the result, neither as rows nor in the means.
      EXPECT_EQ(Sql("SELECT string_agg(Location || ':' || P2CalibSignal, ',' ORDER BY Location) FROM"
                    " cust01.tblElement WHERE KivID = " +
                    std::to_string(combiner.Result().NumericID)),
                "1:110,2:20,3:30,4:40");
    }
  }
}

TEST_F(Combination, AFailedElementRowLeavesNoSlideRow) {
  // Taken before the attempt, to show at the end that a failed combination uses up no slide
  // number. The rule added next is NOT VALID, so PostgreSQL skips the rows already there but
  // checks new ones, and a combined element has the confidence 1000 it forbids.
  const std::string counter = Sql("SELECT NumKivs FROM cust01.tblMaxValues");
  // The first element row of the new slide breaks a rule of the table.
  Sql("ALTER TABLE cust01.tblElement ADD CONSTRAINT test_combined CHECK (Confidence IS DISTINCT FROM 1000) NOT VALID");
  CKivCombinationDlg& d = Open({3131, 3132, 3133});
  {
    BoxScript boxes;
    // The database's message names the violated constraint, which shows that the failure is the
    // intended one.
    boxes.Expect("test_combined");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_CREATE));
  }
  // The rule would outlast this test and make later combinations fail, so it is dropped as soon as
  // the attempt is over.
  Sql("ALTER TABLE cust01.tblElement DROP CONSTRAINT test_combined");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVCOMB_CREATED), "failed");
  // The slide, its statistics, its elements and the counter are all as before. A slide row left
  // without elements would look like a finished combination.
  EXPECT_EQ(NewSlides(), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivStats WHERE NumericID > 4000"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID > 4000"), "0");
  EXPECT_EQ(Sql("SELECT NumKivs FROM cust01.tblMaxValues"), counter);
}

TEST_F(Combination, EmptyGroupSaysSo) {
  // The dialog does open for an empty group; the message comes when Create is clicked, and nothing
  // is written.
  CKivCombinationDlg& d = Open({});
  BoxScript boxes;
  boxes.Expect("No kivs in the group to combine");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_CREATE));
  EXPECT_EQ(NewSlides(), "0");
}

TEST_F(Combination, OneDialogServesTheLibrary) {
  CKivCombinationDlg& d = Open({3131});
  // Open again: the same window, its slides kept.
  EXPECT_EQ(panelry::OpenKivCombination("13", "Other", {3132, 3133}, &window_), &d);
  // The second call asked for another group and other slides, but an open dialog keeps its own;
  // the caller gets that window back unchanged.
  EXPECT_EQ(d.Combiner().SlideIds(), (std::vector<int32_t>{3131}));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVCOMB_DONE));
  // Done also clears the library's record of the open dialog. Without that the next call would
  // hand out a window that is gone, instead of making one for the new slides.
  EXPECT_EQ(panelry::OpenedKivCombination(), nullptr);
  CKivCombinationDlg* next = panelry::OpenKivCombination("13", "Other", {3132, 3133}, &window_);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Combiner().SlideIds(), (std::vector<int32_t>{3132, 3133}));
}

}  // namespace
