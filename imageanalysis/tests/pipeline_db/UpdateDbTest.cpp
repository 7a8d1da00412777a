// The element database update on the customer database of the test server.
#include <gtest/gtest.h>

#include <filesystem>

#include "PsqlQuery.h"
#include "analysislib/Spotline.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/UpdateDb.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;

TEST(ExpressionDifference, SignedRatioInTenths) {
  struct Case {
    int a, b, expected;
  };
  // The quotient of the larger by the smaller value in tenths, negative when the second is larger:
  // 100/200 gives -20, equal values give 10, and 104/100 is cut to 10. Quotients stop at 1000.
  // With one value 0 the result is 1000 plus a tenth of the other, so 0/250 gives -1025, beyond
  // that limit.
  const Case cases[] = {{0, 0, 0},       {0, 250, -1025}, {340, 0, 1034},    {100, 100, 10},     {200, 100, 20},
                        {100, 200, -20}, {150, 100, 15},  {100000, 1, 1000}, {1, 100000, -1000}, {104, 100, 10}};
  for (const Case& c : cases) EXPECT_EQ(ExpressionDifference(c.a, c.b), c.expected) << c.a << "/" << c.b;
}

TEST(CalibrationFactor, SumsOfTheMeasuredMeans) {
  struct Case {
    std::vector<std::array<int, 5>> elements;  // fgSum1, fgCount1, fgSum2, fgCount2, layoutStatus
    float factor;
  };
  // Each mean is a whole-number division, so 100 / 3 counts as 33. Elements of status 2 and 3 are
  // left out: in the third case the 500s would otherwise give 600 / 500 = 1.2 and not the fallback
  // 1.0. The factor is rounded to two decimals, as in 200 / 300 = 0.67.
  const Case cases[] = {
      {{{300, 3, 100, 2, 0}, {100, 1, 50, 1, 0}}, 2.0f},    // (100 + 100) / (50 + 50)
      {{{100, 3, 30, 1, 0}}, 1.1f},                         // 33 / 30 = 1.1
      {{{100, 1, 0, 0, 0}, {500, 1, 500, 1, 3}}, 1.0f},     // no channel-2 signal
      {{{500, 1, 100, 1, 2}, {200, 1, 300, 1, 0}}, 0.67f},  // short lines left out
  };
  for (const Case& c : cases) {
    std::vector<ElementMeasurement> v;
    for (const auto& e : c.elements) {
      ElementMeasurement m;
      m.fgSum1 = e[0], m.fgCount1 = e[1], m.fgSum2 = e[2], m.fgCount2 = e[3], m.layoutStatus = e[4];
      v.push_back(m);
    }
    EXPECT_FLOAT_EQ(CalibrationFactor(v), c.factor);
  }
}

// Runs UpdateDB for slide 3801. A test fills elements_ through Slide(), takes the matching Input()
// and compares the stored rows through Rows(). The batch, plate, wells and slide row are made once
// for the suite.
class UpdateDb : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    // Old rows go first, those of elements and wells ahead of the slide, batch and plate they
    // belong to. Well 5 gets gene 0 and the other wells their own number, which makes element 5
    // the one to be blanked.
    Query(
        "DELETE FROM cust01.tblElement WHERE KivID = 3801;"
        "DELETE FROM cust01.tblKIV WHERE NumericID = 3801;"
        "DELETE FROM cust01.tblWell WHERE PlateID = 3801;"
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 3801;"
        "DELETE FROM cust01.tblBatch WHERE NumericID = 3801;"
        "DELETE FROM cust01.tblPlate WHERE NumericID = 3801;"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name) VALUES (3801, 'BA3801', 'update');"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (3801, 'PU3801');"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3801, 1, 3801);"
        "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) SELECT 3801, w, CASE WHEN w = 5 THEN 0 ELSE w END"
        " FROM generate_series(1, 96) w;"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (3801, 'K3801', 3801, 0);");
  }
  void SetUp() override {
    // Clears flags such as unattended or standAlone that a stopped test may have left in the
    // shared modes.
    Modes() = RunModes();
    dir_ = std::filesystem::temp_directory_path() / ("update-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // One subarray of 4 x 2 gives eight positions, enough for the longest slide below, which has
    // seven elements.
    grid_.geometry.NumAryHorz = grid_.geometry.NumAryVert = 1;
    grid_.geometry.NumElmHorz = 4;
    grid_.geometry.NumElmVert = 2;
    grid_.grids.push_back({20, 20, 50, 30, 0, 0});
    ch_.Allocate(80, 60);
    // An even image will do, since the expected signals come from the element values.
    std::fill(ch_.Pixels(), ch_.Pixels() + ch_.PixelCount(), 500);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Elements in order: values fgMean1, fgMean2, bg1, bg2, cover1, cover2, status.
  void Slide(const std::vector<std::array<int, 7>>& values) {
    elements_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto& v = values[i];
      ElementMeasurement e;
      // Positions fill row by row: the sixth element (i = 5) lies in row 1, column 1, with element
      // index, position and sample 6.
      e.subarray = 0, e.row = static_cast<int>(i) / 4, e.column = static_cast<int>(i) % 4;
      e.fgMean1 = v[0], e.fgMean2 = v[1], e.bg1 = v[2], e.bg2 = v[3];
      // A count of 1 makes the sum equal to the mean, so the calibration factor can be worked out
      // from the values passed in.
      e.fgSum1 = v[0], e.fgCount1 = 1, e.fgSum2 = v[1], e.fgCount2 = 1;
      e.coverCount1 = v[4], e.coverCount2 = v[5], e.layoutStatus = v[6];
      e.elementIndex = static_cast<int>(i) + 1;
      e.position = static_cast<int>(i) + 1;
      e.plateIndex = 1;
      std::snprintf(e.plateId, sizeof e.plateId, "PU3801");
      e.sample = static_cast<int>(i) + 1;
      elements_.push_back(e);
    }
  }
  // The input points at the fixture's members. A test can therefore refill elements_ through
  // Slide() and go on using the same input.
  UpdateInput Input() {
    UpdateInput in;
    in.elements = &elements_;
    in.par = {&elements_, &grid_, &ch_, &ch_};
    in.dataSource = t::Dsn();
    in.databases = "Cust01";
    in.kivName = "K3801";
    in.batchName = "BA3801";
    in.kivId = 3801;
    // The area that coverage is measured against: 40 covered pixels of 50 are stored as 80.
    in.standardArea = 50;
    // Stands in for a channel-1 background of 0, as in the second element of the first test.
    in.backgroundMean1 = 100;
    in.backgroundMean2 = 0;
    return in;
  }
  // NULL is turned into the text 'NULL', because psql would print it as an empty column.
  std::string Rows() {
    return Query(
        "SELECT Location, P1Signal, P1STB, P1Coverage, P2Signal, P2STB, P2Coverage, P2CalibSignal,"
        " coalesce(DiffExpr::text, 'NULL'), coalesce(CalibDiffExpr::text, 'NULL'), Type, Valid"
        " FROM cust01.tblElement WHERE KivID = 3801 ORDER BY Location");
  }

  std::filesystem::path dir_;
  GridRecord grid_;
  Image16 ch_;
  std::vector<ElementMeasurement> elements_;
};

TEST_F(UpdateDb, StoresRowsWithLimitsNullsAndBlankWells) {
  Slide({
      {1000, 500, 100, 100, 40, 30, 0},   // both channels pass
      {0, 250, 0, 100, 0, 30, 0},         // mean 1 of 0: -1025 stored as -1000; bg 0 takes the slide mean
      {50, 50, 100, 100, 40, 40, 0},      // neither passes: NULL differences
      {900, 100, 100, 0, 40, 0, 2},       // short line: no row
      {800, 400, 100, 100, 40, 40, 0},    // from well 5, whose gene is 0: blanked
      {0, 0, 0, 0, 0, 0, 3},              // empty position: blank row
      {300000, 3, 1, 100, 60000, 50, 0},  // limits of STB and coverage
  });
  UpdateInput in = Input();
  UpdateCounters counters;
  ASSERT_EQ(UpdateDB((dir_ / "K3801.par").string(), in, counters), 1) << FormatCounters(counters);
  // STB is stored in tenths as (signal + background) / background: (1000 + 100) / 100 gives 110. A
  // channel passes from the limits 2.5 and 40 in the slide row. Type is 2 when both pass, 0 for
  // channel 1 alone, 1 for channel 2 alone and 3 for neither. Location 7 shows the cap of 32767,
  // and location 4, the short line, has no row.
  EXPECT_EQ(Rows(),
            // factor 301850 / 1203 = 250.91; the library limits DiffExpr, not CalibDiffExpr
            "1|1000|110|80|500|60|60|125455|20|-1000|2|1\n"
            "2|0|10|0|250|35|60|62728|-1000|-7272|1|1\n"
            "3|50|15|80|50|15|80|12546|NULL|NULL|3|1\n"
            "5|0|0|0|0|0|0|0|NULL|NULL|3|1\n"
            "6|0|0|0|0|0|0|0|NULL|NULL|3|0\n"
            "7|300000|32767|32767|3|10|100|753|1000|1000|0|1");
  // The slide row takes the standard area, the rounded factor and the limits used for the run.
  EXPECT_EQ(Query("SELECT AvgElementSize, CalibCoeff, MinSTB, MinCoverage FROM cust01.tblKIV WHERE NumericID = 3801"),
            "50|250.91|2.5|40");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "K3801.par"));
  // After a commit the parsed file stands under its final name and no pending one is left beside
  // it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "K3801.par.pending"));
  EXPECT_EQ(counters.nPDCCloseConn7, 1);
  EXPECT_EQ(counters.bBlankEmptyElem, 1);
  // The short line and the empty position are not among the five.
  EXPECT_NE(FormatCounters(counters).find("UpdateElem2 Size\t= 5\tOf 7\n"), std::string::npos);

  // A connection of its own, so it sees the rows only once the update has been committed.
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(t::ConnectString()));
  struct Case {
    int kiv, result;
  };
  // The slide has six rows but the answer is 1, so the result is not the number of rows. An
  // unknown slide and a null database both give 0.
  const Case cases[] = {{3801, 1}, {3899, 0}};
  for (const Case& c : cases) EXPECT_EQ(CountKivElements(&db, c.kiv, "Cust01"), c.result) << c.kiv;
  EXPECT_EQ(CountKivElements(nullptr, 3801, "Cust01"), 0);
}

TEST_F(UpdateDb, FailureAfterTheElementRowsKeepsTheOldRows) {
  Slide({{1000, 500, 100, 100, 40, 30, 0}, {200, 400, 100, 100, 40, 40, 0}});
  UpdateInput in = Input();
  UpdateCounters first;
  ASSERT_EQ(UpdateDB((dir_ / "K3801.par").string(), in, first), 1);
  // The committed state that each failing run below has to leave in place.
  const std::string before = Rows();
  const auto parBefore = std::filesystem::file_size(dir_ / "K3801.par");

  struct Case {
    const char* name;
    bool unattended;
    int answer, result;
  };
  // 6 tells the caller to try again and 7 to give up. An unattended run is not asked and gives 7.
  const Case cases[] = {
      {"declined", false, platform::IDNO, 7}, {"try again", false, platform::IDYES, 6}, {"unattended", true, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One element more and other values than the stored slide, so a row left over from the failed
    // run would show in the comparison.
    Slide({{5, 5, 5, 5, 5, 5, 0}, {6, 6, 6, 6, 6, 6, 0}, {7, 7, 7, 7, 7, 7, 0}});
    // The parsed file cannot be written: its folder does not exist.
    Modes().unattended = c.unattended;
    t::BoxScript boxes;
    if (!c.unattended) {
      boxes.Expect("Unable to to open parsed file");
      boxes.Expect("Unable to save the parsed file for KIV 'K3801'", c.answer);
    }
    UpdateCounters counters;
    EXPECT_EQ(UpdateDB((dir_ / "missing" / "K3801.par").string(), in, counters), c.result);
    EXPECT_EQ(counters.nSavePar2, 0);
    EXPECT_EQ(Rows(), before);
    Modes().unattended = false;
  }
  // A commit that cannot take place leaves the earlier file as it was.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "K3801.par"), parBefore);
}

TEST_F(UpdateDb, FailedBlankingDoesNotAbortTheCommit) {
  // Elements 2 and 4 are empty positions and element 5 comes from well 5 with gene 0, so there is
  // blanking to do for both reasons.
  Slide({{1000, 500, 100, 100, 40, 30, 0},
         {0, 0, 0, 0, 0, 0, 3},
         {900, 450, 100, 100, 40, 40, 0},
         {0, 0, 0, 0, 0, 0, 3},
         {800, 400, 100, 100, 40, 40, 0}});
  // The server refuses the blanking update of the empty well's element.
  Query(
      "CREATE OR REPLACE FUNCTION cust01.refuse_blank() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "RAISE EXCEPTION 'refused blanking'; END $$; "
      "DROP TRIGGER IF EXISTS refuse_blank ON cust01.tblElement; "
      "CREATE TRIGGER refuse_blank BEFORE UPDATE ON cust01.tblElement FOR EACH ROW "
      "EXECUTE FUNCTION cust01.refuse_blank()");
  UpdateInput in = Input();
  UpdateCounters counters;
  // The trigger refuses updates only, so the element rows still go in. In PostgreSQL a failed
  // statement spoils the whole transaction unless a savepoint is rolled back; a result of 1
  // therefore means that the refusal was contained.
  const int result = UpdateDB((dir_ / "K3801.par").string(), in, counters);
  Query("DROP TRIGGER refuse_blank ON cust01.tblElement");
  EXPECT_EQ(result, 1) << FormatCounters(counters);
  // The counter is 1 even though the server refused the blanking.
  EXPECT_EQ(counters.bBlankEmptyElem, 1);
  EXPECT_EQ(counters.nPDCCloseConn7, 1);
  // Location 5 keeps its measured values; the slide row was updated after it.
  EXPECT_EQ(Query("SELECT Location, P1Signal, Type FROM cust01.tblElement WHERE KivID = 3801 AND Location = 5"),
            "5|800|2");
  // The five rows include those of the two empty positions, which were inserted before the refused
  // update.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3801"), "5");
}

TEST_F(UpdateDb, AFailedLastBlockAsksWhetherToTryAgain) {
  Slide({{1000, 500, 100, 100, 40, 30, 0}, {200, 400, 100, 100, 40, 40, 0}});
  UpdateInput in = Input();
  UpdateCounters first;
  ASSERT_EQ(UpdateDB((dir_ / "K3801.par").string(), in, first), 1);
  const std::string before = Rows();
  struct Case {
    const char* name;
    bool unattended;
    int answer, result;
  };
  const Case cases[] = {
      {"try again", false, platform::IDYES, 6}, {"declined", false, platform::IDNO, 7}, {"unattended", true, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two rows of one location: the server refuses the block that holds them.
    Slide({{5, 5, 5, 5, 5, 5, 0}, {6, 6, 6, 6, 6, 6, 0}});
    // Gives both rows location 1. The location follows elementIndex; position still differs
    // between the two.
    elements_[1].elementIndex = 1;
    Modes().unattended = c.unattended;
    UpdateCounters counters;
    // Outlives the box script, whose block ends before the checks.
    std::vector<t::ShownBox> shown;
    {
      t::BoxScript boxes;
      if (!c.unattended)
        boxes.Expect("The database update of elements failed.\nBulk updated failed in the last block", c.answer);
      EXPECT_EQ(UpdateDB((dir_ / "K3801.par").string(), in, counters), c.result);
      shown = boxes.Shown();
    }
    Modes().unattended = false;
    EXPECT_EQ(counters.nCloseElemtStmt3, 0);
    // The old rows are back, although the update had begun to replace them when the block failed.
    EXPECT_EQ(Rows(), before);
    // Has to stop the test on a wrong count, since shown[0] is read next. One box per call also
    // shows that UpdateDB leaves the new attempt to its caller.
    ASSERT_EQ(shown.size(), c.unattended ? 0u : 1u);
    if (!c.unattended) {
      EXPECT_EQ(shown[0].text, "The database update of elements failed.\nBulk updated failed in the last block");
      // The low four bits of a message box style hold the choice of buttons; the bits above them,
      // such as the icon, are left out of the comparison.
      EXPECT_EQ(shown[0].style & 0xF, static_cast<unsigned>(platform::MB_YESNO));
    }
  }
}

// A refused update of the slide row asks with the product's question box
// whether to try again; an unattended run gives up without a box.
TEST_F(UpdateDb, AFailedSlideUpdateAsksWhetherToTryAgain) {
  Slide({{1000, 500, 100, 100, 40, 30, 0}, {200, 400, 100, 100, 40, 40, 0}});
  UpdateInput in = Input();
  // Inserts and updates of the element rows still work with this trigger, so the run gets as far
  // as the slide row. It stays in place for the three cases and is dropped after them.
  Query(
      "CREATE OR REPLACE FUNCTION cust01.refuse_slide() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "RAISE EXCEPTION 'refused slide'; END $$; "
      "DROP TRIGGER IF EXISTS refuse_slide ON cust01.tblKIV; "
      "CREATE TRIGGER refuse_slide BEFORE UPDATE ON cust01.tblKIV FOR EACH ROW "
      "EXECUTE FUNCTION cust01.refuse_slide()");
  const std::string text = "Updating the KIV information failed.\nAll changes were undone.\n\nDo you want to try again?";
  struct Case {
    const char* name;
    bool unattended;
    int answer, result;
  };
  const Case cases[] = {
      {"try again", false, platform::IDYES, 6}, {"declined", false, platform::IDNO, 7}, {"unattended", true, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modes().unattended = c.unattended;
    UpdateCounters counters;
    std::vector<t::ShownBox> shown;
    {
      t::BoxScript boxes;
      if (!c.unattended) boxes.Expect(text, c.answer);
      // The same input and elements serve each case, because a refused run changes nothing in them
      // that the next one needs.
      EXPECT_EQ(UpdateDB((dir_ / "K3801.par").string(), in, counters), c.result);
      shown = boxes.Shown();
    }
    Modes().unattended = false;
    // The step did not succeed in any of the cases, whatever the answer to the question was.
    EXPECT_EQ(counters.nUpdateKIV, 0);
    ASSERT_EQ(shown.size(), c.unattended ? 0u : 1u);
    if (!c.unattended) {
      EXPECT_EQ(shown[0].text, text);
      EXPECT_EQ(shown[0].caption, "Arrabel");
      EXPECT_EQ(shown[0].style & 0xF, static_cast<unsigned>(platform::MB_YESNO));
    }
  }
  Query("DROP TRIGGER refuse_slide ON cust01.tblKIV");
}

TEST_F(UpdateDb, StandAloneWritesOnlyTheParsedFile) {
  Slide({{1000, 500, 100, 100, 40, 30, 0}, {0, 0, 0, 0, 0, 0, 3}});
  Modes().standAlone = true;
  UpdateInput in = Input();
  // A source that does not exist: an attempt to connect could not succeed, so the result 1 depends
  // on the database being left alone.
  in.dataSource = "NoSuchSource";
  UpdateCounters counters;
  EXPECT_EQ(UpdateDB((dir_ / "alone.par").string(), in, counters), 1);
  // The counter still has its starting value, which shows that the step of opening a connection
  // was not reached.
  EXPECT_EQ(counters.nPDCOpenCon, kUnset);
  EXPECT_EQ(counters.nSavePar1, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "alone.par"));
  Modes().standAlone = false;
  UpdateCounters none;
  std::vector<ElementMeasurement> empty;
  // An empty list, not a null pointer. With stand-alone mode off again the call gives up with 7.
  in.elements = &empty;
  EXPECT_EQ(UpdateDB((dir_ / "none.par").string(), in, none), 7);
}

}  // namespace
}  // namespace duroviv
