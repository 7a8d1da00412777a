// The slide and element records against the test database: every tblKiv
// column read and inserted again, texts with quotes and empty dates, and the
// element write's limits, NULL pair and all-or-nothing transaction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/panelry/slidegroups/KivEl.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CKivEl;
using panelry::KivElmValues;
using slides_test::AddElements;
using slides_test::AddSlide;
using slides_test::Sql;

// Adds nothing to the base fixture. Each test starts with slides 3121, 3122 and 3123 in place, so
// the tests use ids from 3131 up for rows of their own.
class KivRecords : public slides_test::SlidesWindow {};

TEST_F(KivRecords, EverySlideColumnIsReadOnceForRepeatedIds) {
  AddSlide(3131, "05K03131", "Replicate",
           "BatchID = 3101, Probe1ID = 3111, Probe2ID = 3112, NumElements = 12, ValidElements = 11,"
           " AvgElementSize = 9, CalibCoeff = 1.5, CalibGeneGroupID = 4, MinSTB = 2.5, MinCoverage = 40,"
           " STBMultiplier = 1.25, QCReviewID = 3, BiologicsStatusId = 2, TechnologyTypeID = 1,"
           " TechnologyRelease = 6, Variance = 0.5, Confidence = 900, CombinationGroupID = 12, NumCombinedItems = 3,"
           " CombinationMethodID = 0, KivVarianceMethodID = 1, KivConfidenceMethodID = 2,"
           " ElementConfidenceMethodID = 3, Probe1Cutoff = 250, Notes = 'it''s fine'");
  std::vector<CKivEl> read;
  // Id 3131 is asked for twice and 3122 once, and two records come back: a repeated id must not
  // give a second CKivEl.
  ASSERT_EQ(CKivEl::ReadKivs({3131, 3131, 3122}, read), panelry::kKivElOk);
  ASSERT_EQ(read.size(), 2u);
  // The order of the records is left open, so the slide is picked by its id and not by its place.
  const CKivEl& k = read[1].NumericID == 3131 ? read[1] : read[0];
  EXPECT_EQ(k.Barcode, "05K03131");
  EXPECT_EQ(k.Notes, "it's fine");
  EXPECT_EQ(k.BatchID, 3101);
  EXPECT_EQ(k.NumElements, 12);
  EXPECT_EQ(k.ValidElements, 11);
  EXPECT_EQ(k.AvgElementSize, 9);
  EXPECT_DOUBLE_EQ(k.CalibCoeff, 1.5);
  EXPECT_DOUBLE_EQ(k.MinSTB, 2.5);
  EXPECT_DOUBLE_EQ(k.STBMultiplier, 1.25);
  EXPECT_DOUBLE_EQ(k.Variance, 0.5);
  EXPECT_EQ(k.Confidence, 900);
  EXPECT_EQ(k.TechnologyRelease, 6);
  EXPECT_EQ(k.ElementConfidenceMethodID, 3);
  EXPECT_EQ(k.Probe1Cutoff, 250);
  // ShipState is not in the column list above; the 8 comes from the insert in AddSlide.
  EXPECT_EQ(k.ShipState, 8);
  // A source group and items without a method is not a combined slide.
  EXPECT_FALSE(k.IsCombined);
}

// The flag depends on three columns together. The first case has 5, 3 and 2 and counts as
// combined; each of the others sets one of the three to 0, which is enough to clear the flag.
TEST_F(KivRecords, CombinedFlagNeedsGroupItemsAndMethod) {
  const struct {
    const char* columns;
    bool combined;
  } cases[] = {
      {"CombinationGroupID = 5, NumCombinedItems = 3, CombinationMethodID = 2", true},
      {"CombinationGroupID = 5, NumCombinedItems = 3, CombinationMethodID = 0", false},
      {"CombinationGroupID = 0, NumCombinedItems = 3, CombinationMethodID = 1", false},
      {"CombinationGroupID = 5, NumCombinedItems = 0, CombinationMethodID = 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    // Each case writes all three columns of the same slide, so nothing carries over from the case
    // before.
    Sql(std::string("UPDATE cust01.tblKIV SET ") + c.columns + " WHERE NumericID = 3122");
    std::vector<CKivEl> read;
    ASSERT_EQ(CKivEl::ReadKivs({3122}, read), panelry::kKivElOk);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].IsCombined, c.combined);
  }
}

TEST_F(KivRecords, InsertStatementStoresQuotedTextsAndEmptyDatesAsNull) {
  std::vector<CKivEl> read;
  ASSERT_EQ(CKivEl::ReadKivs({3121}, read), panelry::kKivElOk);
  ASSERT_EQ(read.size(), 1u);
  // Slide 3121 is the one with batch, samples and dates filled in, so the fields left alone below
  // show whether the insert carries them over.
  CKivEl copy = read[0];
  copy.NumericID = 3140;
  copy.Barcode = "05K03140";
  copy.Name = "O'Brien's copy";
  // If its quote were not doubled, this text would close the VALUES list and the DELETE would run.
  // The row count below shows that it stayed plain text.
  copy.Notes = "x'); DELETE FROM cust01.tblKIV; --";
  copy.HybDate.clear();
  copy.ScanDate = "";
  copy.Probe1Cutoff = 77;
  {
    shared::CDatabase db;
    ASSERT_TRUE(db.OpenEx(panelry::Config().connect));
    ASSERT_TRUE(db.ExecuteSQL(shared::FormatSQL(copy.InsertStatement(), panelry::Config().database)))
        << db.LastException().m_strError;
  }
  // Slides 3121 to 3123 plus the copy.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV"), "4");
  // A boolean joined to a text reads as true or false, so "truetrue" means both dates are NULL.
  // FabDate was not touched and keeps its day, while the 1.234 of slide 3121 reads 1.23 in the
  // copy.
  EXPECT_EQ(Sql("SELECT Name || '|' || Notes || '|' || (HybDate IS NULL) || (ScanDate IS NULL) || '|' ||"
                " to_char(FabDate, 'YYYY-MM-DD') || '|' || Probe1Cutoff || '|' || CalibCoeff"
                " FROM cust01.tblKIV WHERE NumericID = 3140"),
            "O'Brien's copy|x'); DELETE FROM cust01.tblKIV; --|truetrue|2026-11-01|77|1.23");
}

// A read the database refuses (its table moved aside here) says only that
// the slide data could not be read, with code 2, and hands back nothing.
TEST_F(KivRecords, ARefusedReadSaysSoInItsOwnWords) {
  AddSlide(3131, "05K03131", "Refused");
  AddElements(3131, 3);
  // Renames a table for as long as the object lives. The destructor puts the name back even when a
  // failed ASSERT leaves the test early; otherwise later tests would miss the table. The name
  // "aside" is fixed, so only one object may live at a time, hence the separate blocks below.
  struct Aside {
    std::string table;
    explicit Aside(std::string t) : table(std::move(t)) { Sql("ALTER TABLE cust01." + table + " RENAME TO aside"); }
    ~Aside() { Sql("ALTER TABLE cust01.aside RENAME TO " + table); }
  };
  {
    // PostgreSQL folds unquoted names to lower case, so tblKiv here is the table the fixture calls
    // tblKIV.
    Aside aside("tblKiv");
    BoxScript boxes;
    boxes.Expect("Error reading data from tblKiv");
    std::vector<CKivEl> read;
    EXPECT_EQ(CKivEl::ReadKivs({3131}, read), panelry::kKivElReadError);
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Error reading data from tblKiv");
  }
  {
    // The element read shares the box text and the return code of the slide read.
    Aside aside("tblElement");
    BoxScript boxes;
    boxes.Expect("Error reading data from tblKiv");
    CKivEl kiv;
    kiv.NumericID = 3131;
    EXPECT_EQ(kiv.ReadElements(), panelry::kKivElReadError);
    EXPECT_TRUE(kiv.Elements.empty());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Error reading data from tblKiv");
  }
  // With both tables back under their names the same read finds the three elements, so the
  // failures above came from the renames alone.
  CKivEl kiv;
  kiv.NumericID = 3131;
  EXPECT_EQ(kiv.ReadElements(), panelry::kKivElOk);
  EXPECT_EQ(kiv.Elements.size(), 3u);
}

TEST_F(KivRecords, ElementsAreReadInLocationOrder) {
  AddSlide(3131, "05K03131", "Shuffled");
  // The rows go in as 9, 2, 5, so neither insert order nor its reverse would pass the checks
  // below.
  Sql("INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P2CalibSignal, Variance) VALUES"
      " (3131, 9, 3151, 9, 90, NULL), (3131, 2, 3151, 2, 20, 4), (3131, 5, 3151, 5, 50, 1)");
  CKivEl kiv;
  kiv.NumericID = 3131;
  ASSERT_EQ(kiv.ReadElements(), panelry::kKivElOk);
  ASSERT_EQ(kiv.Elements.size(), 3u);
  EXPECT_EQ(kiv.Elements[0].Location, 2);
  EXPECT_EQ(kiv.Elements[1].Location, 5);
  EXPECT_EQ(kiv.Elements[2].Location, 9);
  // The signal is ten times the location in each inserted row, which shows that whole rows were
  // sorted and not just the location.
  EXPECT_EQ(kiv.Elements[2].P2CalibSignal, 90);
  EXPECT_DOUBLE_EQ(kiv.Elements[0].Variance, 4);
  EXPECT_DOUBLE_EQ(kiv.Elements[2].Variance, 0);  // NULL reads 0
}

TEST_F(KivRecords, WrittenElementsKeepTheStoreLimits) {
  AddSlide(3131, "05K03131", "Written");
  // These four old rows have the same locations 1 to 4 as the rows written below, so the write has
  // to replace them.
  AddElements(3131, 4);
  // The first case traces the limits: 2500 is cut to 1000, and 12.9 loses its fraction to give 12.
  // In the second, 40000 stops at 32767; in the third, negative STB and coverage become 0. Types 1
  // and 3 are kept, while 7 and -1 become 2. A CalibDiffExpr of 0 makes both expression columns
  // NULL, even with a DiffExpr of 15.
  const struct {
    double diff, calib, stb;
    int32_t type, coverage;
    const char* stored;  // DiffExpr|CalibDiffExpr|P1STB|P2STB|P1Coverage|Type
  } cases[] = {
      {2500, 30, 12.9, 1, 50, "1000|30|12|12|50|1"},
      {-2500, -30, 40000, 3, 40000, "-1000|-30|32767|32767|32767|3"},
      {0, 0, -5, 7, -3, "NULL|NULL|0|0|0|2"},
      {15, 0, 5, -1, 5, "NULL|NULL|5|5|5|2"},
  };
  CKivEl kiv;
  kiv.NumericID = 3131;
  int32_t location = 0;
  for (const auto& c : cases) {
    KivElmValues v;
    v.Location = ++location;
    v.PlateID = 3151;
    v.WellID = location;
    v.DiffExpr = c.diff;
    v.CalibDiffExpr = c.calib;
    v.P1STB = v.P2STB = c.stb;
    v.P1Coverage = v.P2Coverage = c.coverage;
    v.Type = c.type;
    v.Confidence = 1000;
    v.Variance = 8.58;
    kiv.Elements.push_back(v);
  }
  ASSERT_EQ(kiv.WriteElements(), panelry::kKivElOk);
  // The count starts over so that case n is compared with the row at location n.
  location = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Sql("SELECT concat_ws('|', coalesce(DiffExpr::text, 'NULL'), coalesce(CalibDiffExpr::text, 'NULL'),"
                  " P1STB, P2STB, P1Coverage, Type) FROM cust01.tblElement WHERE KivID = 3131 AND Location = " +
                  std::to_string(++location)),
              c.stored);
  }
  // Four rows and not eight: the old ones are gone. The variance 8.58 is stored as 8, cut and not
  // rounded.
  EXPECT_EQ(Sql("SELECT count(*) || '|' || min(Variance) || '|' || min(Confidence) FROM cust01.tblElement"
                " WHERE KivID = 3131"),
            "4|8|1000");
  // An empty list leaves the slide without elements.
  kiv.Elements.clear();
  ASSERT_EQ(kiv.WriteElements(), panelry::kKivElOk);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3131"), "0");
}

TEST_F(KivRecords, AFailedRowLeavesTheOldElements) {
  AddSlide(3131, "05K03131", "Kept");
  AddElements(3131, 6);
  // A fingerprint of the old rows in location order. A lost, added or changed row gives another
  // hash, so one comparison at the end covers all six.
  const std::string before =
      Sql("SELECT md5(string_agg(concat_ws(',', Location, P2CalibSignal), ';' ORDER BY Location))"
          " FROM cust01.tblElement WHERE KivID = 3131");
  // NOT VALID skips the check of rows already stored; new rows are still checked.
  Sql("ALTER TABLE cust01.tblElement ADD CONSTRAINT test_no_777 CHECK (P2CalibSignal <> 777) NOT VALID");
  CKivEl kiv;
  kiv.NumericID = 3131;
  // The refused value stands in the last of the three rows, with two acceptable rows ahead of it
  // in the list.
  for (int32_t l = 1; l <= 3; ++l) {
    KivElmValues v;
    v.Location = l;
    v.P2CalibSignal = l == 3 ? 777 : 10;
    kiv.Elements.push_back(v);
  }
  // Declared outside the block so that the result can be checked after the constraint has been
  // dropped.
  int rc = 0;
  {
    BoxScript boxes;
    // The box has to carry the constraint's name, so the database's own message reaches the user.
    boxes.Expect("test_no_777");
    rc = kiv.WriteElements();
  }
  // Dropped before the checks, because the table outlives this test and the constraint would stay
  // on it.
  Sql("ALTER TABLE cust01.tblElement DROP CONSTRAINT test_no_777");
  EXPECT_EQ(rc, panelry::kKivElRowFailed);
  EXPECT_EQ(Sql("SELECT md5(string_agg(concat_ws(',', Location, P2CalibSignal), ';' ORDER BY Location))"
                " FROM cust01.tblElement WHERE KivID = 3131"),
            before);
}

}  // namespace
