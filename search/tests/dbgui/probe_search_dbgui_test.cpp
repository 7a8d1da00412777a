// The sample search driven as a user drives it over a small fixture: group,
// project node, type, texts, label, amplification and dates (the day ends at
// 11:59:00 PM here), the found rows compared with the fixture, and samples
// handed back as a chooser and into a caller's cache.

#include <gtest/gtest.h>

#include <algorithm>

#include "SearchDriving.h"
#include "common/Ledgerin.h"
#include "search/Seekwell.h"
#include "search/seekwell/PlateSearch.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::TypeInto;
using namespace searchtest;
using namespace seekwell;
using platform::ui::Dialog;

namespace {

using Rows = std::vector<std::string>;

// Drives the sample search dialog from start to finish over four samples that SetUp lays in the
// database before each test. A test hands its script to WhenShown first and then calls
// ProbeSearchDialog, which returns only after the script has closed the dialog, so what was handed
// back is checked last. Inside a script, Search starts a search and returns the barcodes sorted,
// which lets the expected lists ignore row order. Criteria stay set between searches, so a script
// puts each one back before it tries the next.
class ProbeSearch : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // The values sit on the edges the tests probe. Samples 501 and 502 both have "100" in Disease,
    // but only 501 has a real percent sign. On 2001-05-01 the times 00:00:00, 23:58:59 and
    // 23:59:30 lie on both sides of 23:59:00.
    Sql("INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel, TissueSource, GenerationDate, "
        "AmpTypeID, ProbeTypeID, Disease) VALUES"
        " (500, 'SA000500', 'Liver A', 'Cy3', 'liver', '2001-05-01 00:00:00', NULL, 1, 'O''Hare''s disease'),"
        " (501, 'SA000501', 'Liver B', 'Cy5', 'liver', '2001-05-01 23:59:30', 1, 1, 'flu 100%'),"
        " (502, 'SA000502', 'Heart', 'Cy5', 'heart', '2001-05-01 23:58:59', 2, 2, '1000 cases'),"
        " (503, 'SA000503', 'Brain', 'Cy3', 'brain', '2001-04-30 12:00:00', NULL, NULL, NULL);"
        "INSERT INTO cust01.tblAmplificationType (NumericID, Name) VALUES (1, 'PCR'), (2, 'T7');"
        "INSERT INTO cust01.tblProbeType (NumericID, Name) VALUES (1, 'Tissue'), (2, 'Cell line');"
        "INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (1, 'Mine', 7, 0), (2, 'Theirs', "
        "8, 0);"
        "INSERT INTO cust01.tblProbeGroupDtls (ProbeID, ProbeGroupID) VALUES (501, 1), (502, 1), (500, 2);"
        "INSERT INTO cust01.tblObjectTree (NumericID, Name) VALUES (1, 'Project');"
        "INSERT INTO cust01.tblProjectPrivilege (TreeID, UserID) VALUES (1, 7);"
        "INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID) VALUES"
        " (31, '1', 'Top', 'P.1', 1), (32, '2', 'Sub', 'P.1.2', 1), (33, '3', 'Other', 'P.2', 1);"
        // Plate 503 and sample 500 under the same node: only the sample is a sample.
        "INSERT INTO cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES (500, 3, 32), (503, 1, 31),"
        " (502, 3, 33);");
  }

  // The barcodes found, sorted: the search has no order of its own.
  static Rows Search(Dialog& d) {
    Rows rows = SearchRows(d, IDC_SEARCH, IDC_PROBE_GRID, 1);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(ProbeSearch, ChooserFindsByGroupTypeTextLabelAndAmplificationAndHandsBackTheSample) {
  bool ran = false;
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Find Probes");
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Samples");
    EXPECT_EQ(Search(d), (Rows{"SA000500", "SA000501", "SA000502", "SA000503"}));
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Probes (4)");

    // "Theirs" has owner 8 and is not shared, so it is missing from the list.
    EXPECT_EQ(ComboColumn(d, IDC_PROBE_GROUP, 1), (Rows{"<All Groups>", "Mine"}));
    Choose(d, IDC_PROBE_GROUP, 1, "Mine");
    EXPECT_EQ(Search(d), (Rows{"SA000501", "SA000502"}));
    Choose(d, IDC_PROBE_TYPE, 1, "Cell line");
    // Criteria combine: "Mine" holds 501 and 502, and of these only 502 has the type "Cell line".
    EXPECT_EQ(Search(d), (Rows{"SA000502"}));
    Choose(d, IDC_PROBE_GROUP, 1, "<All Groups>");
    Choose(d, IDC_PROBE_TYPE, 1, "<All Types>");

    // The label is matched exactly; "<None>" is a sample without amplification.
    Pick(d, IDC_PROBE_LABEL, 2);
    EXPECT_EQ(Search(d), (Rows{"SA000501", "SA000502"}));
    Pick(d, IDC_PROBE_LABEL, 0);
    EXPECT_EQ(d.GetString(IDC_PROBE_AMPLIFICATION, 2), "PCR");
    Pick(d, IDC_PROBE_AMPLIFICATION, 1);
    EXPECT_EQ(Search(d), (Rows{"SA000500", "SA000503"}));
    Pick(d, IDC_PROBE_AMPLIFICATION, 2);
    EXPECT_EQ(Search(d), (Rows{"SA000501"}));
    Pick(d, IDC_PROBE_AMPLIFICATION, 0);

    // A typed "%" and a quote are matched as typed; case is ignored.
    Pick(d, IDC_PROBE_FIELD, 18);
    EXPECT_EQ(d.ItemText(IDC_PROBE_TEXT_LABEL), "Enter Probe's Disease");
    TypeInto(d, IDC_PROBE_TEXT, "100%");
    // If "%" worked as a wildcard, "1000 cases" would match as well and bring in 502.
    EXPECT_EQ(Search(d), (Rows{"SA000501"}));
    arrabel::testing::TypeOver(d, IDC_PROBE_TEXT, "");
    TypeInto(d, IDC_PROBE_TEXT, "o'hare");
    EXPECT_EQ(Search(d), (Rows{"SA000500"}));

    // The last search left a single row, so index 0 is sure to be 500 although the grid is
    // unsorted.
    SelectGridRows(d, IDC_PROBE_GRID, {0});
    EXPECT_EQ(d.ItemText(IDC_SELECTED_PROBE), "SA000500");
    ran = true;
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  EXPECT_EQ(ProbeSearchDialog(nullptr, nullptr, nullptr), 500);
  EXPECT_TRUE(ran);
}

TEST_F(ProbeSearch, TheDayEndsAtElevenFiftyNineAndNodesTakeSamplesOnly) {
  BoxScript boxes;
  boxes.Expect("Date is invalid. Please re-enter.");
  WhenShown([&](Dialog& d) {
    Pick(d, IDC_DATE_FIELD, 1);
    arrabel::testing::TypeOver(d, IDC_DATE, "05/01/2001");
    Pick(d, IDC_DATE_RELATION, DateOn);
    // "On" runs from 00:00:00 to 23:59:00, so 500 at midnight and 502 at 23:58:59 are in.
    EXPECT_EQ(Search(d), (Rows{"SA000500", "SA000502"}));  // 11:59:30 PM is not "On"
    Pick(d, IDC_DATE_RELATION, DateAfter);
    // "After" begins where the day's end leaves off, so 501 at 23:59:30 on the same date counts as
    // after it.
    EXPECT_EQ(Search(d), (Rows{"SA000501"}));
    Pick(d, IDC_DATE_RELATION, DateBefore);
    EXPECT_EQ(Search(d), (Rows{"SA000503"}));
    arrabel::testing::TypeOver(d, IDC_DATE, "13/45/2001");
    // Clicked directly instead of through Search, because the invalid date brings up the message
    // box and there are no new rows to read.
    arrabel::testing::ClickOn(d, IDC_SEARCH);
    // Turning the date criterion off keeps the bad text left in the box from stopping the searches
    // below.
    Pick(d, IDC_DATE_FIELD, 0);
    EXPECT_FALSE(d.IsItemEnabled(IDC_DATE));

    Choose(d, IDC_PROJECT_TREE, 1, "Project");
    Choose(d, IDC_PROJECT_NODE, 2, "Top");
    // "Top" is P.1 and covers the nodes below it: 500 hangs on P.1.2 and is found. Object 503
    // hangs on P.1 itself, but with ObjectType 1 instead of 3, so it is left out.
    EXPECT_EQ(Search(d), (Rows{"SA000500"}));
    Choose(d, IDC_PROJECT_NODE, 2, "<All Nodes>");
    // The whole tree adds 502 from P.2, while 501 hangs on no node and drops out.
    EXPECT_EQ(Search(d), (Rows{"SA000500", "SA000502"}));
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(ProbeSearchDialog(nullptr, nullptr, nullptr), 0);
}

class CallerDialog : public hostrel::CBaseDlg {
 public:
  CallerDialog() : CBaseDlg(platform::ui::DialogTemplate{"Probe Group", 0, 0, {}}) {}
  // Keeps each argument in order, so a test can tell how often the caller was notified and with
  // what.
  void SetModified(int modified) override { modifiedCalls.push_back(modified); }
  std::vector<int> modifiedCalls;
};

TEST_F(ProbeSearch, MultipleSelectionSkipsSamplesTheCallerHolds) {
  CallerDialog caller;
  CDBQueryResults callerCache;
  callerCache.Init(7);
  BoxScript boxes;
  boxes.Expect("2 item(s) added.").Expect("Duplicate values are not allowed.\n1 item(s) were added.");
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Multiple Probe Selection");
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    SearchRows(d, IDC_SEARCH, IDC_PROBE_GRID, 1);
    SelectGridRows(d, IDC_PROBE_GRID, {0, 1});
    EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
    arrabel::testing::ClickOn(d, platform::IDOK);
    // This adds row 2 to the two rows still selected, so the second apply meets two samples the
    // cache already holds, skips them with the duplicate message and adds one.
    SelectGridRows(d, IDC_PROBE_GRID, {2});
    arrabel::testing::ClickOn(d, platform::IDOK);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(ProbeSearchDialog(&caller, nullptr, &callerCache), platform::IDCANCEL);
  EXPECT_EQ(callerCache.NumRows(), 3);
  // One call for each apply that added something.
  EXPECT_EQ(caller.modifiedCalls, (std::vector<int>{1, 1}));
}

}  // namespace
