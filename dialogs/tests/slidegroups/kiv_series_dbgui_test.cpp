// The slide series dialog, run modally against the test database: times in
// seconds from intervals and units, the rules of a series, the owner's
// rights, the series graph that the graphing library (loaded by name) shows,
// and the gene-cluster export against the file data/make_expected.py makes
// from the export's format.

#include <gtest/gtest.h>

#include <QTableView>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/slidegroups/KivSeries.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "graphing/plotwell/GraphDlg.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CKivSeriesDlg;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;
using slides_test::AddSlide;
using slides_test::Sql;

// The interval is multiplied by the seconds in its unit: 2 weeks are 2 * 604800 = 1209600. Upper
// and lower case are alike in the unit, "<series>" counts as a factor of 1, and an unknown unit or
// an empty interval gives 0.
TEST(SeriesSeconds, IntervalTimesTheUnit) {
  const struct {
    const char *interval, *units;
    long seconds;
  } cases[] = {
      {"3", "hours", 10800},   {"4", "<series>", 4}, {"2", "MINUTES", 120},  {"1", "days", 86400},
      {"2", "weeks", 1209600}, {"7", "seconds", 7},  {"2", "fortnights", 0}, {"", "hours", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(panelry::SeriesSeconds(c.interval, c.units), c.seconds) << c.units;
}

// The stored number is ten times the value. With transform 1, 25 becomes 2.5 and then 2.5 - 1 =
// +1.5, and -25 mirrors it to -1.5. Transform 0 takes the natural logarithm of the size and keeps
// the sign: -30 gives -ln 3 = -1.099. Transform 2 writes the value itself. Sizes stop at 100, so
// 2000 gives +100.0, or ln 100 = +4.605. A stored 0 has no logarithm and stays empty under
// transform 0, but gives +1.0 under transform 1.
TEST(ClusterValues, TransformsClampAndLeaveNoValueEmpty) {
  const struct {
    const char* stored;
    int transform;
    const char* written;
  } cases[] = {
      {"25", 1, "+1.5"},     {"-25", 1, "-1.5"}, {"25", 0, "+0.916"}, {"2000", 2, "+100.0"}, {"-5000", 2, "-100.0"},
      {"0", 1, "+1.0"},      {"0", 0, ""},       {"", 0, ""},         {"", 1, ""},           {"-30", 0, "-1.099"},
      {"2000", 0, "+4.605"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(panelry::TransformClusterValue(c.stored, c.transform), c.written) << c.stored << " " << c.transform;
}

// Group 41 of user 7 with three slides in the order 3132, 3131, 3133; group
// 42 of user 9 with one slide.
class Series : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    // The base has to run first: it empties the slide and group tables, and would wipe the rows
    // added here.
    SlidesWindow::SetUp();
    // Slide 3131 has only the first sample, 3132 only the second, and 3133 has neither a sample
    // nor a batch.
    AddSlide(3131, "05K03131", "Zero hour", "BatchID = 3101, Probe1ID = 3111");
    AddSlide(3132, "05K03132", "One hour", "BatchID = 3101, Probe2ID = 3112");
    AddSlide(3133, "05K03133", "Two hours");
    // The genes come from the suite setup without clone ids; here gene 3161 gets "C3161", the id
    // that the export writes. The three slides are numbered against their id order, so a list
    // sorted by id would show up.
    Sql("UPDATE cust01.tblGene SET CloneID = 'C' || NumericID;"
        "INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment, Notes) VALUES"
        " (41, 'Time course', 7, 0, 1, 'old notes'), (42, 'Foreign', 9, 1, 1, NULL);"
        "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex) VALUES (41, 3132, 1), (41, 3131, 2),"
        " (41, 3133, 3), (42, 3131, 1)");
  }
  std::string Details() {
    // Puts the group's rows into one text, in KIVIndex order, so that a test can compare them at
    // once. concat_ws leaves out NULLs, so interval and unit are turned into the word NULL to keep
    // the fields in their places.
    return Sql(
        "SELECT string_agg(concat_ws(',', KivID, KIVIndex, coalesce(Interval::text, 'NULL'),"
        " coalesce(Units, 'NULL'), Time), ';' ORDER BY KIVIndex) FROM cust01.tblKivGroupDtls"
        " WHERE KivGroupID = 41");
  }
  static void Type(CKivSeriesDlg& d, long row, int column, const std::string& text) {
    // A failed ASSERT leaves only this helper, not the test that called it. The second check makes
    // sure the grid took the text as typed.
    ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), static_cast<int>(row), column, text));
    EXPECT_EQ(d.Grid()->CellText(row, column), text);
  }
  // Each pair is an interval and its unit, and pair 0 goes to the first grid row, the slide with
  // KIVIndex 1. Three pairs overwrite the whole series, so a test can call this again without
  // clearing first.
  static void SetRows(CKivSeriesDlg& d, const std::vector<std::pair<std::string, std::string>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      Type(d, static_cast<long>(r), panelry::kSeriesIntervalColumn, rows[r].first);
      Type(d, static_cast<long>(r), panelry::kSeriesUnitsColumn, rows[r].second);
    }
  }
  static void ChooseGeneGroup(CKivSeriesDlg& d, int row) {
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVSERIES_GENEGROUP);
    // The combo's rows may arrive after the dialog is up, so events are pumped until there is a
    // row to pick.
    ASSERT_TRUE(arrabel::testing::PumpUntil([combo] { return combo->GetRows() > 0; }));
    EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, row, 1)) << row;
  }
};

TEST_F(Series, SaveStoresTheTimesInSecondsAndTheNotes) {
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSERIES_GROUP), "Time course");
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSERIES_COUNT), "3");
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSERIES_NOTES), "old notes");
    // Row 0 is slide 3132, the one with index 1. Row 1 is 3131, whose batch leads to the batch
    // type "Human 10K" and whose first sample is "Liver".
    EXPECT_EQ(d.Grid()->CellText(0, panelry::kSeriesBarcodeColumn), "05K03132");
    EXPECT_EQ(d.Grid()->CellText(1, 2), "Human 10K");
    EXPECT_EQ(d.Grid()->CellText(1, 3), "Liver");
    EXPECT_FALSE(d.IsReadOnly());
    // There is nothing to apply until something has been changed.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVSERIES_APPLY));
    // "hours" is the unit offered first; intervals from 1 in steps of 1.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_UPDATEUNITS));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_UPDATEINTERVAL));
    EXPECT_TRUE(d.IsModified());
    arrabel::testing::ClearByKeys(d, panelry::IDC_KIVSERIES_NOTES);
    // The apostrophe has to survive the update statement; the notes are read back from the table
    // below.
    arrabel::testing::TypeInto(d, panelry::IDC_KIVSERIES_NOTES, "Morning's run");
    arrabel::testing::SaveScreenshot(d, "kiv_series");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_APPLY));
    // The save clears the changed state, so the Close below needs no scripted answer to a
    // question.
    EXPECT_FALSE(d.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  // The times are the intervals in hours: 1 * 3600, 2 * 3600 and 3 * 3600.
  EXPECT_EQ(Details(), "3132,1,1,hours,3600;3131,2,2,hours,7200;3133,3,3,hours,10800");
  EXPECT_EQ(Sql("SELECT Notes FROM cust01.tblKivGroup WHERE NumericID = 41"), "Morning's run");
}

// The right button anywhere in the dialog offers the list's print and
// export, and the export writes the listed slides.
TEST_F(Series, TheRightButtonMenuServesTheWholeDialog) {
  CKivSeriesDlg d("41", "Time course", &window_);
  const std::filesystem::path file = platform::TempDirectory() / "kiv_series_menu.txt";
  // A file left by an earlier run would otherwise pass for this run's export.
  std::filesystem::remove(file);
  RunModal(d, [&](Dialog&) {
    EXPECT_EQ(panelry_test::RightClickMenu(d, panelry_test::BarePoint(d)),
              (std::vector<std::string>{"Print KIV Timeseries...=1", "Export KIV Timeseries...=1"}));
    arrabel::testing::ChooserScript choosers;
    // The answer for the file chooser has to be in place before the menu click that opens it.
    choosers.Expect("", file.string());
    ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(d, panelry_test::BarePoint(d), {"Export KIV Timeseries..."}));
    EXPECT_EQ(choosers.Shown().size(), 1u);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line stands ahead of the three slides, so index 1 is the first slide of the series.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find("05K03132"), std::string::npos);
}

TEST_F(Series, RowsAgainstTheRulesAreRefusedAndNothingIsStored) {
  // The first three cases mix "<series>" with something else, and a blank row inside a series
  // counts as a mix too. The last three break the pair itself: an interval that is no number, an
  // interval without a unit, and a unit without an interval.
  const struct {
    std::vector<std::pair<std::string, std::string>> rows;
    const char* box;
  } cases[] = {
      {{{"1", "<series>"}, {"2", "minutes"}, {"3", "minutes"}}, "Series order cannot be combined with time units."},
      {{{"1", "minutes"}, {"2", "<series>"}, {"3", "<series>"}}, "Series order cannot be combined with time units."},
      {{{"1", "<series>"}, {"", ""}, {"3", "<series>"}}, "Series order cannot be combined with time units."},
      {{{"1", "hours"}, {"2a", "hours"}, {"3", "hours"}}, "One or more of the Time or Units fields are invalid."},
      {{{"1", "hours"}, {"2", ""}, {"", ""}}, "One or more of the Time or Units fields are invalid."},
      {{{"", "hours"}, {"", ""}, {"", ""}}, "One or more of the Time or Units fields are invalid."},
  };
  // The stored rows before any typing; the same text must come back after six refused saves.
  const std::string before = Details();
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.box);
      // One dialog serves all cases, since each of them overwrites all three rows.
      SetRows(d, c.rows);
      BoxScript boxes;
      boxes.Expect(c.box);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_APPLY));
      // A refused save keeps the typed rows as unsaved changes, which is why Close asks below.
      EXPECT_TRUE(d.IsModified());
    }
    BoxScript boxes;
    // Answering No drops the typed rows and lets the dialog close.
    boxes.Expect("Time Series Group \"Time course\" has changed.", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  EXPECT_EQ(Details(), before);
}

TEST_F(Series, EmptyRowsAreStoredWithoutTimeAndGapsInASeriesAreRenumbered) {
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    // Blank pairs are allowed when the whole series is blank: interval and unit are stored as NULL
    // and the time as 0.
    SetRows(d, {{"", ""}, {"", ""}, {"", ""}});
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_APPLY));
    EXPECT_EQ(Details(), "3132,1,NULL,NULL,0;3131,2,NULL,NULL,0;3133,3,NULL,NULL,0");

    // The step from 2 to 4 is a gap. It is a question and not an error, so both answers are tried
    // on the same typed rows.
    SetRows(d, {{"1", "<series>"}, {"2", "<series>"}, {"4", "<series>"}});
    {
      BoxScript boxes;
      boxes.Expect("Series intervals must be sequential.  Do you wish to update the interval?", platform::IDNO);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_APPLY));
    }
    // After No the table still holds the blank rows of the first save.
    EXPECT_EQ(Details(), "3132,1,NULL,NULL,0;3131,2,NULL,NULL,0;3133,3,NULL,NULL,0");
    {
      BoxScript boxes;
      boxes.Expect("Series intervals must be sequential.", platform::IDYES);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_APPLY));
    }
    // After Yes the 4 has become 3 in the grid as well as in the table.
    EXPECT_EQ(d.Grid()->CellText(2, panelry::kSeriesIntervalColumn), "3");
    EXPECT_FALSE(d.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  // Under "<series>" the stored time is the interval itself.
  EXPECT_EQ(Details(), "3132,1,1,<series>,1;3131,2,2,<series>,2;3133,3,3,<series>,3");
}

TEST_F(Series, UpdateIntervalChecksStartAndIncrement) {
  // A null box marks the case that must succeed: start 0 and increment 15 give 0, 15 and 30. A
  // start of 0 is allowed, an increment of 0 or below is not, and an empty field has a message of
  // its own.
  const struct {
    const char *start, *increment, *box, *intervals;
  } cases[] = {
      {"x", "1", "Start time must be an integer.", ""},
      {"1", "0", "Increment must be an integer.", ""},
      {"1", "-2", "Increment must be an integer.", ""},
      {"", "1", "Start time and increment must be specified before updating time interval information.", ""},
      {"0", "15", nullptr, "0,15,30"},
  };
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.start + std::string("/") + c.increment);
      // The rows are blanked first, so that any interval found afterwards was written by the
      // button.
      SetRows(d, {{"", ""}, {"", ""}, {"", ""}});
      arrabel::testing::ClearByKeys(d, panelry::IDC_KIVSERIES_START);
      arrabel::testing::TypeInto(d, panelry::IDC_KIVSERIES_START, c.start);
      arrabel::testing::ClearByKeys(d, panelry::IDC_KIVSERIES_INCREMENT);
      arrabel::testing::TypeInto(d, panelry::IDC_KIVSERIES_INCREMENT, c.increment);
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_UPDATEINTERVAL));
      std::string intervals;
      for (long r = 0; r < 3; ++r) intervals += (r ? "," : "") + d.Grid()->CellText(r, panelry::kSeriesIntervalColumn);
      // Three empty cells joined by commas read ",,", meaning that a refused update touched no
      // row.
      EXPECT_EQ(intervals, c.box ? ",," : c.intervals);
    }
    BoxScript boxes;
    // The blanking and the last, successful update were never applied, so Close asks.
    boxes.Expect("Time Series Group \"Time course\" has changed.", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
}

TEST_F(Series, OnlyTheOwnerOrUserOneMayEdit) {
  {
    // Group 42 belongs to user 9. User 7 holds all the rights the fixture grants and the group is
    // marked shared, yet the dialog still opens read-only.
    CKivSeriesDlg d("42", "Foreign", &window_);
    RunModal(d, [&](Dialog&) {
      EXPECT_TRUE(d.IsReadOnly());
      EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVSERIES_UPDATEUNITS));
      EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVSERIES_UPDATEINTERVAL));
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
    });
  }
  // The fixture grants rights to user 7 only, so user 1 needs a row for "Write Access" before
  // logging on here.
  Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (1, 7601)");
  // This changes the logon for the whole process; the next test's SetUp logs user 7 on again
  // through Configure.
  ledgerin::SetLogonValues(1, 1, "admin", "Administrator", "");
  {
    CKivSeriesDlg d("42", "Foreign", &window_);
    RunModal(d, [&](Dialog&) {
      EXPECT_FALSE(d.IsReadOnly());
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
    });
  }
  // The fixture clears only the privileges of user 7, so this row has to be removed here.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 1");
}

TEST_F(Series, ExportWritesOneFieldPerSlideInSeriesOrder) {
  // 3131 lacks location 2 and has no value at 3; 3122 is not in the group.
  Sql("UPDATE cust01.tblKivGroupDtls SET Interval = KIVIndex, Units = 'hours', Time = 3600 * KIVIndex"
      " WHERE KivGroupID = 41;"
      "INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, CalibDiffExpr) VALUES"
      " (3132, 1, 3151, 1, 25), (3132, 2, 3151, 2, -25), (3132, 3, 3151, 3, 0),"
      " (3131, 1, 3151, 1, 50), (3131, 3, 3151, 3, NULL),"
      " (3133, 1, 3151, 1, 1000), (3133, 2, 3151, 2, 2000), (3133, 3, 3151, 3, -30),"
      " (3122, 1, 3151, 1, 77)");
  const std::filesystem::path file = platform::TempDirectory() / "series_cluster.txt";
  std::filesystem::remove(file);
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    // Export stays disabled until a gene group has been chosen in the combo.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVSERIES_EXPORT));
    ChooseGeneGroup(d, 0);
    EXPECT_EQ(d.GeneGroupId(), "");
    // Graph is still disabled with the first row chosen, although Export now works; the next test
    // finds it enabled for group 71.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVSERIES_GRAPH));
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("", file.string());
    // The options dialog runs inside the Export click, which does not return before it ends, so
    // its handler has to be set up beforehand.
    OnNextModal(
        [](Dialog& options) {
          EXPECT_EQ(options.IsItemChecked(panelry::IDC_CLUSTER_LOG), 1);
          ASSERT_TRUE(arrabel::testing::ClickOn(options, platform::IDOK));
        },
        &d);
    BoxScript boxes;
    boxes.Expect("Gene Cluster Export completed successfully.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_EXPORT));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  // Both files are opened in binary mode so that the line ends are compared too.
  std::ifstream written(file, std::ios::binary),
      golden(arrabel::testing::SourceDir() / "dialogs/tests/data/slidegroups/series_cluster_export.txt",
             std::ios::binary);
  std::stringstream a, b;
  a << written.rdbuf();
  b << golden.rdbuf();
  EXPECT_EQ(a.str(), b.str());
}

TEST_F(Series, ExportOfAGeneGroupCancelledAtTheOptionsLeavesAnEmptyFile) {
  // Location 1 is gene 3161 and location 5 is gene 3165; slide 3133 gets no elements at all.
  Sql("INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, CalibDiffExpr) VALUES"
      " (3132, 1, 3151, 1, 25), (3132, 5, 3151, 5, 30), (3131, 1, 3151, 1, 50)");
  const std::filesystem::path file = platform::TempDirectory() / "series_cancelled.txt";
  {
    // Old contents make the effect of a cancelled export visible: without them an empty file would
    // prove nothing.
    std::ofstream old(file);
    old << "old contents";
  }
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    // The newest group first after "<All genes>": 72 is another user's private one.
    ChooseGeneGroup(d, 1);
    EXPECT_EQ(d.GeneGroupId(), "71");
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVSERIES_GRAPH));
    {
      arrabel::testing::ChooserScript choosers;
      choosers.Expect("", file.string());
      OnNextModal([](Dialog& options) { ASSERT_TRUE(arrabel::testing::ClickOn(options, platform::IDCANCEL)); }, &d);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_EXPORT));
    }
    // The file is emptied although the options were cancelled, so the old contents are lost once a
    // path has been chosen.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // The gene group keeps only its genes (3161, 3162): location 5 is not written.
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("", file.string());
    OnNextModal(
        [](Dialog& options) {
          // Linear is transform 1 in the terms of the ClusterValues test.
          ASSERT_TRUE(arrabel::testing::ClickOn(options, panelry::IDC_CLUSTER_LINEAR));
          ASSERT_TRUE(arrabel::testing::ClickOn(options, platform::IDOK));
        },
        &d);
    BoxScript boxes;
    boxes.Expect("Gene Cluster Export completed successfully.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_EXPORT));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The fields follow the series: slide 3132 stores 25 and gives +1.5, 3131 stores 50 and gives 5
  // - 1 = +4.0, and 3133 has no element and leaves its field empty. Gene 3162 has no element on
  // these slides and gets no line. No times are stored for the group, and each slide's heading is
  // a single blank.
  EXPECT_EQ(text.str(), "CloneID\tNAME\t \t \t \r\nC3161\tGene 1\t+1.5\t+4.0\t\r\n");
}

TEST_F(Series, GraphAsksToSaveEndsTheDialogAndHandsTheSeriesToTheGraph) {
  // Three elements on each slide of the series; the group's genes (3161,
  // 3162) sit in wells 1 and 2.
  for (int slide : {3131, 3132, 3133}) slides_test::AddElements(slide, 3);
  CKivSeriesDlg d("41", "Time course", &window_);
  // There is no click on Close here: Graph itself ends the dialog, and the code it ends with is
  // checked below.
  const int end = RunModal(d, [&](Dialog&) {
    ChooseGeneGroup(d, 1);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_UPDATEUNITS));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_UPDATEINTERVAL));
    BoxScript boxes;
    boxes.Expect("Changes have been made.Would you like to save your changes?", platform::IDYES);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_GRAPH));
  });
  EXPECT_EQ(end, platform::IDOK);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupDtls WHERE KivGroupID = 41 AND Units = 'hours'"), "3");
  // The graphing library's window shows the series graph of the group's
  // genes: two locations on each of the three slides.
  plotwell::CGraphDlg* graph = nullptr;
  // The graph window comes up on its own after the dialog has ended, so the slot is looked up
  // again on each pass until it holds a visible graph.
  arrabel::testing::PumpUntil([&] {
    graph = hostrel::IsDlgActive(hostrel::GraphSlot)
                ? dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot))
                : nullptr;
    return graph && graph->isVisible();
  });
  ASSERT_NE(graph, nullptr) << "no graph came up";
  EXPECT_EQ(graph->Mode(), 5);
  // Two genes on three slides give 6 rows. The third element of each slide is gene 3163, which is
  // not in group 71.
  EXPECT_EQ(graph->Rows(), 6);
  // Each gene may occur once per slide, so a set drops the repeats and the order.
  std::set<int> genes(graph->GeneIds().begin(), graph->GeneIds().end());
  EXPECT_EQ(genes, (std::set<int>{3161, 3162}));
}

TEST_F(Series, CloseWithChangesAsksAndAFailedSaveKeepsTheDialog) {
  CKivSeriesDlg d("41", "Time course", &window_);
  RunModal(d, [&](Dialog&) {
    // A series row next to an hours row breaks the rules, so the save that follows the Yes is
    // bound to fail.
    SetRows(d, {{"1", "<series>"}, {"2", "hours"}, {"", ""}});
    {
      BoxScript boxes;
      boxes.Expect("Time Series Group \"Time course\" has changed.", platform::IDYES);
      // Both boxes come from the one click on Close: first the question, then the refusal of the
      // save.
      boxes.Expect("Series order cannot be combined with time units.");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
    }
    // A failed save has to cancel the closing, or the typed rows would be lost.
    EXPECT_TRUE(d.isVisible());
    BoxScript boxes;
    boxes.Expect("Time Series Group \"Time course\" has changed.", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSERIES_CLOSE));
  });
  // Neither the refused save nor the final No stored a unit.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupDtls WHERE Units IS NOT NULL"), "0");
}

}  // namespace
