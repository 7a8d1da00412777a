// The query builder over the test database: the WHERE texts joined with the
// element display's FROM list and joins for their mask select the expected
// elements, and the dialog in slot 1 hands its query to the element display
// and the graph, loaded by name, whose windows show the elements it selects.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiSubWindow>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Query.h"
#include "graphing/plotwell/GraphDlg.h"
#include "platform/core/Exports.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CAnalysisDlg;
using panelry::CElementCriteria;
using panelry::SCriteriaRow;
using slides_test::Sql;

using Elements = std::set<std::pair<int, int>>;

// Puts the fields in the order of the dialog's grid columns: connector 0, name 2, operator 3,
// value 4, key 6, with columns 1 and 5 left blank. The key is the id or path of a looked-up value,
// or the word "Float", "Integer" or "Annotation" where the value is typed.
SCriteriaRow Row(const char* connector, const char* name, const char* op, const char* value, const char* key) {
  return SCriteriaRow{connector, "", name, op, value, "", key};
}

// Pairs each slide with each location, so {3121, 3122} with {1, 2} gives four elements. Being a
// set, the result has neither order nor repeats.
Elements Locations(std::initializer_list<int> slides, std::initializer_list<int> locations) {
  Elements e;
  for (int s : slides)
    for (int l : locations) e.insert({s, l});
  return e;
}

// Slides 3121 (samples 3111, 3112) and 3122 (sample 3112 twice), twelve
// elements each: DiffExpr 30 on locations 1 and 2, else -10 * location;
// P1Signal 100 * location; gene 3160 + well on wells 1 to 11.
class QueryRows : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    SlidesWindow::SetUp();
    // The elements have to exist before the script below, whose UPDATE only changes rows already
    // there.
    slides_test::AddElements(3121, 12);
    slides_test::AddElements(3122, 12);
    // DiffExpr is stored at ten times the typed value: "4.0" stands for 40, so -40 at location 4
    // fails the absolute test and -50 at location 5 passes. Slide 3121 hangs on node 502, whose
    // full label begins with that of node 501, so a query for 501 has to reach it from above. The
    // label of node 503 lacks that beginning. Doubled quotes in the script store a single one.
    Sql("UPDATE cust01.tblElement SET DiffExpr = CASE WHEN Location <= 2 THEN 30 ELSE -10 * Location END;"
        "UPDATE cust01.tblKIV SET Probe1ID = 3112, Probe2ID = 3112 WHERE NumericID = 3122;"
        "UPDATE cust01.tblProbe SET AmpTypeID = CASE NumericID WHEN 3111 THEN 4 ELSE 2 END;"
        "UPDATE cust01.tblGene SET Locus = 'O''Brien' WHERE NumericID = 3163;"
        "INSERT INTO cust01.tblObjectTreeNode (NumericID, NodeLabel, FullNodeLabel, TreeID) VALUES"
        " (501, 'It''s', '1.0''1', 1), (502, 'Sub', '1.0''1.002', 1), (503, 'Other', '1.002', 1);"
        "INSERT INTO cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeID) VALUES (3121, 2, 502),"
        " (3122, 2, 503);"
        "INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment) VALUES"
        " (41, 'Time course', 7, 0, 1);"
        "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex) VALUES (41, 3121, 1), (41, 3122, 2),"
        " (41, 3123, 3)");
  }
  // The text run as the element display runs it: its FROM list and joins
  // for the mask, " AND ", the condition, through the query cache.
  static Elements Run(const std::string& where, long mask) {
    std::string from, joins;
    // Looked up once, on the first call, and kept for later ones. The export is found by name, so
    // the signature written here has to match the library's own.
    static auto* optimize = platform::GetProcAddressAs<void(long, std::string&, std::string&)>(
        platform::LoadLibrary("Image"), "OptimizeQuery");
    EXPECT_NE(optimize, nullptr);
    if (optimize) optimize(mask, from, joins);
    // The two tests depend on their order. With joins and a condition, " AND " links them, and the
    // second test then finds joins filled and passes. With a condition alone, the second supplies
    // "WHERE ". An empty condition leaves the joins as they came.
    if (!joins.empty() && !where.empty()) joins += " AND ";
    if (joins.empty() && !where.empty()) joins = "WHERE ";
    hostrel::CDBQueryResults rows;
    // A failed query is reported with its error and condition, but the test goes on, so one bad
    // case does not hide the next.
    EXPECT_EQ(rows.Open(panelry::Config().database, "SELECT Element.KivID, Element.Location" + from + joins + where), 1)
        << rows.GetError() << "\n"
        << where;
    // Collecting into a set drops the row order and merges an element that a join returns twice.
    // Order and repeats are checked in the dialog tests, which compare rows and their count.
    Elements found;
    for (int r = 0; r < rows.NumRows(); ++r) found.insert({rows.GetInt(r, 0), rows.GetInt(r, 1)});
    return found;
  }
  // Builds the condition from the rows and runs it. The table mask is read after BuildQuery,
  // because the criteria decide which tables the FROM list needs. For a series, OR adds bits 0x20
  // and 0x01 and leaves those already set.
  static Elements Query(std::vector<SCriteriaRow> rows, int type = panelry::kGeneralQuery, int across = 0) {
    CElementCriteria q;
    q.rows = std::move(rows);
    q.queryType = type;
    q.applyAcross = across;
    std::string where;
    EXPECT_GT(q.BuildQuery(where), 0);
    // A series display adds the slide and its group details.
    return Run(where, type == panelry::kKivSeriesQuery ? q.tableMask | 0x21 : q.tableMask);
  }
};

// Each expected set follows from the seeded values. Signals above 1000 begin at location 11, since
// location 10 holds exactly 1000. "is not PCR" drops slide 3121 although only one of its two
// samples has that type. In the last case, expression and group give 1 and 2, and signals above
// 500 add 6 to 12; joining the "or" first would leave just 1 and 2.
TEST_F(QueryRows, EachPredicateKindSelectsItsElements) {
  // Deduced as std::initializer_list<int>, whose array lives as long as this variable, so it can
  // be passed to Locations in case after case.
  const auto both = {3121, 3122};
  const struct {
    const char* what;
    std::vector<SCriteriaRow> rows;
    Elements expected;
  } cases[] = {
      {"expression", {Row("", "Differential Expression", "is greater than", "2.0", "Float")}, Locations(both, {1, 2})},
      {"abs expression",
       {Row("", "Abs Diff Expression", "is greater than", "4.0", "Float")},
       Locations(both, {5, 6, 7, 8, 9, 10, 11, 12})},
      {"signal", {Row("", "Probe 1 Signal", "is greater than", "1000", "Integer")}, Locations(both, {11, 12})},
      {"clone is", {Row("", "Gene Clone ID", "is", "C1", "3161")}, Locations(both, {1})},
      // The well without a gene is not that gene either.
      {"clone is not",
       {Row("", "Gene Clone ID", "is not", "C1", "3161")},
       Locations(both, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"gene group", {Row("", "Gene Group", "is", "Housekeeping", "71")}, Locations(both, {1, 2})},
      {"slide",
       {Row("", "Kiv Barcode", "is", "05K03122", "3122")},
       Locations({3122}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"sample",
       {Row("", "Probe Barcode", "is", "05P03111", "3111")},
       Locations({3121}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"gene name", {Row("", "Gene: Name", "like", "gene 1", "Annotation")}, Locations(both, {1, 10, 11})},
      {"locus with a quote, any case", {Row("", "Gene: Locus", "like", "o'brien", "Annotation")}, Locations(both, {3})},
      {"node with a quote and below",
       {Row("", "Kiv Project Hierarchy Node", "is", "It's", "1.0'1")},
       Locations({3121}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"amplification is: either sample",
       {Row("", "Probe Amplification", "is", "PCR", "4")},
       Locations({3121}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"amplification is not: neither sample",
       {Row("", "Probe Amplification", "is not", "PCR", "4")},
       Locations({3122}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"AND before OR",
       {Row("", "Differential Expression", "is greater than", "2.0", "Float"),
        Row("and", "Gene Group", "is", "Housekeeping", "71"),
        Row("or", "Probe 1 Signal", "is greater than", "500", "Integer")},
       Locations(both, {1, 2, 6, 7, 8, 9, 10, 11, 12})},
  };
  // EXPECT rather than ASSERT, so that a failing case is named and the remaining ones still run.
  for (const auto& c : cases) EXPECT_EQ(Query(c.rows), c.expected) << c.what;
}

// On 3121 the signal passes at 5 to 12, on 3122 at 1 to 8. Applied across, a location must pass on
// both slides, which leaves 5 to 8. Otherwise passing on one slide is enough, and the location is
// then returned for both, which gives 1 to 12 twice. Slide 3123 also belongs to the group but must
// not count, or no location would pass on every slide.
TEST_F(QueryRows, SeriesKeepsLocationsOnEverySlideOrOnAny) {
  // 3122's signal falls as 3121's rises: above 400 on both only at 5 to 8.
  Sql("UPDATE cust01.tblElement SET P1Signal = 100 * (13 - Location) WHERE KivID = 3122");
  const std::vector<SCriteriaRow> rows = {Row("", "Kiv Series Group", "is", "Time course", "41"),
                                          Row("and", "Probe 1 Signal", "is greater than", "400", "Integer")};
  EXPECT_EQ(Query(rows, panelry::kKivSeriesQuery, 1), Locations({3121, 3122}, {5, 6, 7, 8}));
  EXPECT_EQ(Query(rows, panelry::kKivSeriesQuery, 0), Locations({3121, 3122}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // With 3122 excluded, the "every slide" rule must count just the slides that remain. Locations 9
  // to 12, which fail on 3122, therefore come back for 3121.
  std::vector<SCriteriaRow> excluded = rows;
  excluded.push_back(Row("and", "Kiv Barcode", "is not", "05K03122", "3122"));
  EXPECT_EQ(Query(excluded, panelry::kKivSeriesQuery, 1), Locations({3121}, {5, 6, 7, 8, 9, 10, 11, 12}));
}

// --- The dialog ---

// The saved sort orders the element display offers: two to every display,
// one to slide-series displays only; the display lists them by name.
void SeedSortOrders() {
  // The details are deleted before the orders they refer to. Sorted by name, a general query lists
  // "By location" and "By slide, last location first" at rows 0 and 1; a series query puts "By
  // series time" between them, moving the slide order to row 2.
  Sql("DELETE FROM KIVConfig.tblSortOrderDtls; DELETE FROM KIVConfig.tblSortOrder;"
      "INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES"
      " (1, 'By location', 0, 7, '0'), (2, 'By slide, last location first', 0, 7, '0'),"
      " (3, 'By series time', 0, 7, '1');"
      "INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder) VALUES"
      " (1, 1, 'Element.Location', 'ASC'), (2, 1, 'Kiv.NumericID', 'ASC'), (2, 2, 'Element.Location', 'DESC'),"
      " (3, 1, 'KivGroupDtls.Time', 'ASC'), (3, 2, 'Element.Location', 'ASC')");
  // Has to follow the inserts, so that the display reads these rows instead of orders it kept from
  // before.
  image::ForgetSortOrders();
}

// The element display's window once View Elements has opened it, read
// through its own accessors; null (and a failure) when none comes up.
image::CElementDisplayDlg* ShownElementDisplay() {
  image::CElementDisplayDlg* shown = nullptr;
  // The window comes up through the event loop, so the slot is looked up afresh on each pass.
  // Being in the slot is not enough: the wait ends when the window is also visible.
  arrabel::testing::PumpUntil([&] {
    shown = hostrel::IsDlgActive(hostrel::ElementDisplaySlot)
                ? dynamic_cast<image::CElementDisplayDlg*>(hostrel::GetDlg(hostrel::ElementDisplaySlot))
                : nullptr;
    return shown && shown->isVisible();
  });
  // This does not stop the test, so callers check the returned pointer with ASSERT before using
  // it.
  EXPECT_NE(shown, nullptr) << "no element display came up";
  return shown;
}

// Waits as ShownElementDisplay does, on the graph's slot.
plotwell::CGraphDlg* ShownGraph() {
  plotwell::CGraphDlg* shown = nullptr;
  arrabel::testing::PumpUntil([&] {
    shown = hostrel::IsDlgActive(hostrel::GraphSlot)
                ? dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot))
                : nullptr;
    return shown && shown->isVisible();
  });
  EXPECT_NE(shown, nullptr) << "no graph came up";
  return shown;
}

// The slide and location of each screen row the display fills.
Elements::value_type Shown(image::CElementDisplayDlg& display, int row) {
  // The record holds the slide id as text; it is turned into a number to compare with the pairs
  // Locations makes.
  const image::SQuickInfo& r = display.RowRecord(row);
  return {std::atoi(r.kivId.c_str()), r.location};
}
// Reads no further than one screen, even when the display counts more rows. A vector keeps the
// order and any repeats, which a set would lose.
std::vector<Elements::value_type> ShownRows(image::CElementDisplayDlg& display) {
  std::vector<Elements::value_type> rows;
  for (int r = 0; r < display.RowCountShown() && r < image::kScreenRows; ++r) rows.push_back(Shown(display, r));
  return rows;
}

// Brings a window of the host's frames forward as a user does, with a click
// on its frame's title bar where no other frame covers it.
bool BringForward(QWidget& window) {
  // The search starts at the window itself and climbs its parents. A window outside any frame ends
  // at null and gives false.
  QWidget* frame = &window;
  while (frame && !qobject_cast<QMdiSubWindow*>(frame)) frame = frame->parentWidget();
  if (!frame) return false;
  QWidget* top = frame->window();
  // Tries points 8 pixels below the frame's top edge, from the middle leftwards: a frame 400 wide
  // is tried at 200, 192 and so on down to 16. childAt returns the innermost widget at a point, so
  // it equals the frame only where neither another frame nor a child of this one lies there.
  for (int x = frame->width() / 2; x > 8; x -= 8) {
    const QPoint at(x, 8);
    if (top->childAt(frame->mapTo(top, at)) == frame) return arrabel::testing::ClickAt(*frame, at);
  }
  ADD_FAILURE() << "the frame's title bar is covered";
  return false;
}

// Runs the dialog on the same slides and elements as the query tests, so the expected sets can be
// worked out from the same values.
class QueryBuilderDialog : public QueryRows {
 protected:
  void SetUp() override {
    QueryRows::SetUp();
    SeedSortOrders();
  }
  void TearDown() override {
    // Closing a changed query asks to save it; the tests' changes are dropped.
    if (auto* d = dynamic_cast<CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot))) d->EnableSave(false);
    // Comes after the flag is cleared, since closing the dialog while its query still counts as
    // changed would bring up the question.
    QueryRows::TearDown();
  }
  static CAnalysisDlg& Open() {
    EXPECT_EQ(AnalysisDialog(nullptr), 1);
    auto* d = dynamic_cast<CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot));
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // The user opens the combo's list and clicks the row's name.
  static void Choose(CAnalysisDlg& d, int id, int row) {
    // The names in these lists are in column 1; the operator, value, sort and type lists are
    // clicked in column 0.
    EXPECT_TRUE(arrabel::testing::PickComboRow(*d.Combo(id), row, 1)) << id << " row " << row;
  }
  // A criterion through the entry combos and Add.
  static void Add(CAnalysisDlg& d, int categoryRow, int propertyRow, const char* op, const char* value,
                  const char* key = nullptr) {
    // The order matters: property rows are counted within the chosen category, so row 0 is
    // "Differential Expression" under category 2 and "Probe 1 Signal" under category 4.
    Choose(d, panelry::IDC_ANALYSIS_CRITERIA, categoryRow);
    Choose(d, panelry::IDC_ANALYSIS_PROPERTY, propertyRow);
    hostrel::CSSDBCombo* operators = d.Combo(panelry::IDC_ANALYSIS_OPERATOR);
    // Operators are found by their text because the list depends on the property. If the text is
    // missing, opRow ends one past the last row and the pick below reports the operator.
    int opRow = 0;
    while (opRow < operators->GetRows() && operators->CellText(opRow, 0) != op) ++opRow;
    EXPECT_TRUE(arrabel::testing::PickComboRow(*operators, opRow, 0)) << op;
    hostrel::CSSDBCombo* values = d.Combo(panelry::IDC_ANALYSIS_VALUE);
    // With a key, the value is picked from the look-up list, whose row numbers are also the
    // combo's. Without one, it is typed into the box.
    if (key) {
      // The property's look-up list holds the value under its key.
      const int row = hostrel::UnboundFindItem(&d, d.ValueList(), key, 1);
      EXPECT_GE(row, 0) << key;
      EXPECT_TRUE(arrabel::testing::PickComboRow(*values, row, 0)) << key;
      // Confirms that the row found by key shows the value the caller expects.
      EXPECT_EQ(values->GetText(), value);
    } else {
      EXPECT_TRUE(arrabel::testing::TypeOver(*values->Edit(), value));
    }
    // A refused criterion raises its message box during this click, so a test that expects one
    // must set up its BoxScript before calling Add.
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_ADD));
  }
  static std::string Cell(CAnalysisDlg& d, int row, int column) { return d.Grid()->CellText(row, column); }
  // No element display and no graph is open.
  static bool NothingShown() {
    // Lets a window queued by the last click come up before its absence is judged.
    QCoreApplication::processEvents();
    return !hostrel::IsDlgActive(hostrel::ElementDisplaySlot) && !hostrel::IsDlgActive(hostrel::GraphSlot);
  }
};

// Typed values are rounded to the property's type as they are added: "1.25" becomes "1.3" for a
// Float, and " 2.6" loses its blank and becomes "3" for an Integer. A blank value is refused and
// adds no row, so the signal criterion lands in row 1.
TEST_F(QueryBuilderDialog, OpensInSlotOneAndASecondCallRestoresIt) {
  CAnalysisDlg& d = Open();
  EXPECT_EQ(d.Title(), panelry::kQueryBuilderCaption);
  EXPECT_EQ(d.parentWidget()->windowTitle().toStdString(), panelry::kQueryBuilderCaption);
  Add(d, 2, 0, "is greater than", "1.25");
  ASSERT_EQ(d.Grid()->GetRows(), 1);
  EXPECT_EQ(Cell(d, 0, 2), "Differential Expression");
  EXPECT_EQ(Cell(d, 0, 4), "1.3");
  EXPECT_EQ(Cell(d, 0, 6), "Float");
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.Combo(panelry::IDC_ANALYSIS_SORT)->GetRows(), 2);
  // Comparing addresses shows that the second call returned the same dialog, not a new one with
  // equal contents.
  EXPECT_EQ(&Open(), &d);
  EXPECT_EQ(d.Grid()->GetRows(), 1);
  {
    BoxScript boxes;
    boxes.Expect("No value specified for comparison.");
    Add(d, 4, 0, "is greater than", " ");
  }
  Add(d, 4, 0, "is greater than", " 2.6");
  EXPECT_EQ(Cell(d, 1, 2), "Probe 1 Signal");
  EXPECT_EQ(Cell(d, 1, 4), "3");
  EXPECT_EQ(Cell(d, 1, 6), "Integer");
  arrabel::testing::SaveScreenshot(d, "query_builder");
  {
    BoxScript boxes;
    boxes.Expect("Do you want to save the changes?", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_CLOSE));
  }
  // The dialog leaves its slot through the event loop, after the click has returned. From here on
  // the reference d must not be used.
  arrabel::testing::PumpUntil([] { return hostrel::GetDlg(hostrel::ElementQuerySlot) == nullptr; });
  EXPECT_EQ(hostrel::GetDlg(hostrel::ElementQuerySlot), nullptr);
}

// The first slide shown in the value box, before its list is opened, is the
// value Add takes, with its key.
TEST_F(QueryBuilderDialog, TheFirstValueShownIsAddedWithItsKey) {
  CAnalysisDlg& d = Open();
  Choose(d, panelry::IDC_ANALYSIS_CRITERIA, 7);
  Choose(d, panelry::IDC_ANALYSIS_PROPERTY, 0);
  hostrel::CSSDBCombo* values = d.Combo(panelry::IDC_ANALYSIS_VALUE);
  // The list is filled after the property is chosen, so the test waits for the first barcode to
  // appear before it clicks Add.
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return values->GetText() == "05K03121"; })) << values->GetText();
  {
    // No box is expected here; one saying that no value was specified would mean that Add did not
    // see the value shown.
    BoxScript boxes;
    arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_ADD);
    EXPECT_TRUE(boxes.Shown().empty());
  }
  ASSERT_EQ(d.Grid()->GetRows(), 1);
  EXPECT_EQ(Cell(d, 0, 2), "Kiv Barcode");
  EXPECT_EQ(Cell(d, 0, 4), "05K03121");
  // The key is the slide's NumericID, not the barcode shown to the user.
  EXPECT_EQ(Cell(d, 0, 6), "3121");
}

// The first row has nothing to connect to, so its cell stays blank and the dialog holds its
// connector aside. Removing it moves "Gene Group" to row 0, whose "and" then replaces the held
// "or".
TEST_F(QueryBuilderDialog, RemovingRowZeroHoldsTheNextRowsConnector) {
  CAnalysisDlg& d = Open();
  // Added straight to the grid, because the connector has to be given for the first row as well.
  d.AddCriteriaRow("or", "Differential Expression", "is greater than", "2.0", 0, 0, "Float", 0);
  d.AddCriteriaRow("and", "Gene Group", "is", "Housekeeping", 0, 0, "71", 0);
  EXPECT_EQ(d.HeldConnector(), "or");
  EXPECT_EQ(Cell(d, 0, 0), "");
  EXPECT_EQ(Cell(d, 1, 0), "and");
  // Remove works on the selected row, and the click selects it.
  ASSERT_TRUE(arrabel::testing::ClickCell(*d.Grid(), 0, 0));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_REMOVE));
  ASSERT_EQ(d.Grid()->GetRows(), 1);
  EXPECT_EQ(Cell(d, 0, 2), "Gene Group");
  EXPECT_EQ(Cell(d, 0, 0), "");
  EXPECT_EQ(d.HeldConnector(), "and");
}

TEST_F(QueryBuilderDialog, ViewElementsAndGraphHandOverTheQuery) {
  CAnalysisDlg& d = Open();
  Add(d, 2, 0, "is greater than", "2");
  Add(d, 5, 3, "is", "Housekeeping", "71");
  EXPECT_EQ(Cell(d, 1, 2), "Gene Group");
  EXPECT_EQ(Cell(d, 1, 0), "and");
  // Row 1 is the slide order here, since a general query does not list the series order.
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d.Combo(panelry::IDC_ANALYSIS_SORT), 1, 0));
  EXPECT_EQ(d.Combo(panelry::IDC_ANALYSIS_SORT)->GetText(), "By slide, last location first");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_VIEW));
  // Expression above 2.0 on the group's genes (wells 1 and 2) of both
  // slides, in the chosen order: by slide, the last location first.
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->RowCountShown(), 4);
  EXPECT_EQ(ShownRows(*display), (std::vector<Elements::value_type>{{3121, 2}, {3121, 1}, {3122, 2}, {3122, 1}}));
  // The index is the position in the offered list, not the order's NumericID, which is 2.
  EXPECT_EQ(display->Displayed().sortIndex, 1);
  EXPECT_EQ(display->Displayed().groupId, 0);
  EXPECT_EQ(display->Displayed().displayFlags & 1, 0);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_ANALYSIS_VIEW));
  // The element display has come up over the query builder, whose buttons must be uncovered before
  // they can be clicked.
  ASSERT_TRUE(BringForward(d));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_GRAPH));
  // The same four elements, as the graph of one slide's expression (mode 1).
  plotwell::CGraphDlg* graph = ShownGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Mode(), 1);
  EXPECT_EQ(graph->Rows(), 4);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_ANALYSIS_GRAPH));
}

// Choosing the series type changes what the dialog offers and requires a series group before any
// other criterion. The group's id, 41, then goes to the display with the query. Times are in
// seconds, so the two slides lie at 3600 and 7200.
TEST_F(QueryBuilderDialog, SeriesQueriesHandOverTheirGroup) {
  // The series' slides at one hour apart, so that the graph can lay them out.
  Sql("UPDATE cust01.tblKivGroupDtls SET Interval = KIVIndex, Units = 'hours', Time = 3600 * KIVIndex"
      " WHERE KivGroupID = 41");
  CAnalysisDlg& d = Open();
  EXPECT_EQ(d.Combo(panelry::IDC_ANALYSIS_SORT)->GetRows(), 2);
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d.Combo(panelry::IDC_ANALYSIS_TYPE), 1, 0));
  // A series display offers its own sort orders too.
  EXPECT_EQ(d.Combo(panelry::IDC_ANALYSIS_SORT)->GetRows(), 3);
  EXPECT_EQ(d.Combo(panelry::IDC_ANALYSIS_SORT)->CellText(1, 0), "By series time");
  // Switching the type also preselects the category and property of the series group, the
  // criterion that must come first.
  EXPECT_EQ(hostrel::GetComboText(d.Combo(panelry::IDC_ANALYSIS_CRITERIA), 1), "Kiv");
  EXPECT_EQ(hostrel::GetComboText(d.Combo(panelry::IDC_ANALYSIS_PROPERTY), 1), "Series Group");
  EXPECT_TRUE(d.IsItemShown(panelry::IDC_ANALYSIS_ACROSS));
  {
    BoxScript boxes;
    boxes.Expect("Please add a Kiv Time Series Group first.");
    Add(d, 2, 0, "is greater than", "1");
  }
  // The refused criterion left nothing behind, so the group added next becomes row 0.
  EXPECT_EQ(d.Grid()->GetRows(), 0);
  Add(d, 7, 1, "is", "Time course", "41");
  Add(d, 2, 0, "is greater than", "1");
  ASSERT_TRUE(arrabel::testing::ClickToCheck(d, panelry::IDC_ANALYSIS_ACROSS));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_VIEW));
  // Expression above 1.0 on every active slide of the series (the inactive
  // 3123 left out): locations 1 and 2 of both.
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Displayed().groupId, 41);
  EXPECT_EQ(display->Displayed().displayFlags & 1, 1);
  const std::vector<Elements::value_type> rows = ShownRows(*display);
  // Compared as sets because no order is asserted here; the count below makes sure that no element
  // was shown twice.
  EXPECT_EQ(Elements(rows.begin(), rows.end()), Locations({3121, 3122}, {1, 2}));
  EXPECT_EQ(rows.size(), 4u);
  ASSERT_TRUE(BringForward(d));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_GRAPH));
  plotwell::CGraphDlg* graph = ShownGraph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Mode(), 5);
  EXPECT_EQ(graph->Rows(), 4);
}

TEST_F(QueryBuilderDialog, NoCriteriaAsksBeforeShowingEveryElement) {
  CAnalysisDlg& d = Open();
  // The first sort name is chosen until the user picks another.
  EXPECT_EQ(d.Combo(panelry::IDC_ANALYSIS_SORT)->GetText(), "By location");
  {
    BoxScript boxes;
    boxes.Expect("No criteria was specified. All elements will be displayed.\nWould you like to continue?",
                 platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_VIEW));
  }
  EXPECT_TRUE(NothingShown());
  {
    BoxScript boxes;
    // The beginning of the message is enough to match the same box as above.
    boxes.Expect("No criteria was specified.", platform::IDYES);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_VIEW));
  }
  // Every element of both slides, by location.
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  // Two slides with twelve elements each.
  EXPECT_EQ(display->RowCountShown(), 24);
  EXPECT_EQ(display->Displayed().sortIndex, 0);
  const std::vector<Elements::value_type> rows = ShownRows(*display);
  // Both slides have the same locations, so neighbouring rows may be equal; hence "not greater"
  // rather than "less". This covers the rows on the first screen.
  for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_LE(rows[r - 1].second, rows[r].second) << r;
}

// A row is checked before anything opens. A key that is not a plain number is refused and never
// reaches the SQL, and a Float criterion needs a numeric value.
TEST_F(QueryBuilderDialog, RefusedRowsHandNothingOver) {
  CAnalysisDlg& d = Open();
  d.AddCriteriaRow("", "Kiv Barcode", "is", "05K03121", 0, 0, "7) OR (1=1", 0);
  {
    BoxScript boxes;
    boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_VIEW));
  }
  // The refusal selects the offending row, so Remove below needs no click in the grid first.
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 0);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_REMOVE));
  ASSERT_EQ(d.Grid()->GetRows(), 0);
  d.AddCriteriaRow("", "Differential Expression", "is greater than", "abc", 0, 0, "Float", 0);
  // Marks the query as changed, so that the checks below show the refused Graph click clearing
  // that state and disabling Save.
  d.EnableSave(true);
  {
    BoxScript boxes;
    boxes.Expect("Please enter a valid numeric value for the highlighted statement.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_GRAPH));
  }
  EXPECT_FALSE(d.IsModified());
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ANALYSIS_SAVE));
  EXPECT_TRUE(NothingShown());
}

TEST_F(QueryBuilderDialog, WithoutWriteAccessTheQueryCommandsStayDisabled) {
  {
    CAnalysisDlg& d = Open();
    EXPECT_TRUE(d.HasWriteAccess());
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_ANALYSIS_NEW));
    // An unchanged query closes without a question, so no BoxScript is needed. The dialog must be
    // gone before the next Open, which would otherwise restore it with the access it already had.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_CLOSE));
    arrabel::testing::PumpUntil([] { return hostrel::GetDlg(hostrel::ElementQuerySlot) == nullptr; });
  }
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 7601");
  CAnalysisDlg& d = Open();
  EXPECT_FALSE(d.HasWriteAccess());
  for (int id : {panelry::IDC_ANALYSIS_NEW, panelry::IDC_ANALYSIS_SAVE, panelry::IDC_ANALYSIS_COPY,
                 panelry::IDC_ANALYSIS_DELETE, panelry::IDC_ANALYSIS_RENAME})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  // Criteria can still be added without write access, but the query does not count as changed and
  // Save stays disabled.
  Add(d, 2, 0, "is greater than", "2");
  EXPECT_EQ(d.Grid()->GetRows(), 1);
  EXPECT_FALSE(d.IsModified());
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ANALYSIS_SAVE));
  // Puts the privilege back for later tests. The checks since its removal are all EXPECT, because
  // a failed ASSERT would leave the test before this line.
  Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7601)");
}

}  // namespace
