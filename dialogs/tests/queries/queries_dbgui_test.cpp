// The query builder's value lists, Find, barcode typing, grid editing rules,
// saved queries on the test database, the additions from other windows, and
// the criteria printed and exported, driven offscreen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "hierarchy/hierarchy/GeneTreeDlg.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "platform/core/Exports.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CAnalysisDlg;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using slides_test::Sql;
namespace p = panelry;

// Reads in binary mode so the text comes back byte for byte, line ends included. A file that
// cannot be opened gives an empty string rather than an error, so a failed read shows up in the
// caller's comparison.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses the ARRABEL_BINARY_DIR directory when it is set and the current directory otherwise; the
// null check matters because getenv returns null for an unset name. create_directories accepts a
// directory that is already there, so output from an earlier run may still lie in it and callers
// remove their own files first.
std::filesystem::path OutputDir() {
  const char* binary = std::getenv("ARRABEL_BINARY_DIR");
  const std::filesystem::path out = std::filesystem::path(binary ? binary : ".") / "test-output";
  std::filesystem::create_directories(out);
  return out;
}

// Fixture for driving one query builder window against the test database. SetUp lays down the
// rows, Open configures the user and shows the window, and the static helpers act on it as a user
// would: Entry chooses a criterion, Click a list row, Select grid rows. Stored reads the database
// back, so a test can compare what is shown with what is kept. Helpers that use ASSERT leave only
// themselves on failure; the calling test goes on.
class Queries : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    SlidesWindow::SetUp();
    // The rows are chosen so that each filter has something to keep and something to drop. User 7
    // may see gene groups 71 (own) and 73 (shared) but not 72. Slide group 41 is an experiment
    // group and 42 is not. Gene node 902 is in tree -1 and 903 in tree 5, and the value list takes
    // negative trees only. Q'1 and P'01 carry a quote so that the tests also cover quoting.
    Sql("DELETE FROM cust01.tblSQL; DELETE FROM cust01.tblSqlStmts;"
        "DELETE FROM cust01.tblGeneGroup; INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES"
        " (71, 'Housekeeping', 7, 0), (72, 'Others private', 9, 0), (73, 'Shared set', 9, 1);"
        "UPDATE cust01.tblGene SET AccessionNum = 'AA0001', CloneID = 'C1', QuorvaneCloneID = 'Q''1'"
        " WHERE NumericID = 3161;"
        "DELETE FROM cust01.tblAmplificationType; INSERT INTO cust01.tblAmplificationType (NumericID, Name)"
        " VALUES (2, 'IVT'), (4, 'PCR');"
        "INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment) VALUES"
        " (41, 'Time course', 7, 0, 1), (42, 'Plain', 7, 0, 0);"
        "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex) VALUES (41, 3121, 1), (41, 3123, 2);"
        "DELETE FROM cust01.tblGeneTreeNode; INSERT INTO cust01.tblGeneTreeNode"
        " (NumericID, NodeLabel, Description, FullNodeLabel, TreeID) VALUES"
        " (902, 'Kinase', 'enzymes', '1.1', -1), (903, 'Mine', 'own', '5.1', 5);"
        "INSERT INTO cust01.tblObjectTreeNode (NumericID, NodeLabel, Description, FullNodeLabel, TreeID) VALUES"
        " (501, 'Liver', 'study', 'P''01', 1), (502, 'Sub', 'part', 'P''01.002', 1);"
        "DELETE FROM cust01.tblObjectTree WHERE NumericID = 1; DELETE FROM cust01.tblObjectTreeStats"
        " WHERE NumericID = 1; INSERT INTO cust01.tblObjectTree (NumericID, Type, Name, MaxDepth, Shared) VALUES"
        " (1, 'P', 'Studies', 8, 1); INSERT INTO cust01.tblObjectTreeStats (NumericID, CreatedBy, CreatedTime,"
        " UpdatedBy, UpdatedTime, Tag) VALUES (1, 1, localtimestamp(3), 1, localtimestamp(3), 0);"
        "DELETE FROM cust01.tblProjectPrivilege; INSERT INTO cust01.tblProjectPrivilege (TreeID, UserID)"
        " VALUES (1, 7);"
        // The one sort order the element display offers every user.
        "DELETE FROM KIVConfig.tblSortOrderDtls; DELETE FROM KIVConfig.tblSortOrder;"
        "INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES"
        " (1, 'By location', 1, 7, '0');"
        "INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder) VALUES"
        " (1, 1, 'Element.Location', 'ASC')");
  }
  void TearDown() override {
    // The replaced exports go first, so the window closes with the real ones back in place.
    // Current() is null when the test never opened the window or has closed it already.
    overrides_.clear();
    // The tests' unsaved changes are dropped on the way out.
    if (CAnalysisDlg* d = Current()) d->EnableSave(false);
    SlidesWindow::TearDown();
  }
  // Replaces an exported function for as long as the registration stays in overrides_. Clearing
  // the vector brings the real export back, which the Find test does halfway through. A null fn
  // stands for an entry that is not installed.
  template <class F>
  void Override(const char* module, const char* name, F* fn) {
    overrides_.push_back(std::make_unique<platform::ExportRegistration>(module, name, fn));
  }
  std::vector<std::unique_ptr<platform::ExportRegistration>> overrides_;
  // Gives null both when the slot is empty and when it holds a window of another class, so waiting
  // for null is how the tests see that the builder has closed.
  static CAnalysisDlg* Current() { return dynamic_cast<CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot)); }
  // Shows the builder for a user. The dialogs are configured again only when the user differs from
  // the configured one, and the logon values follow so that both agree before the window reads its
  // lists. A test that changes user closes the earlier window first and waits until it is gone.
  CAnalysisDlg& Open(long user = 7) {
    if (user != p::Config().userId) {
      EXPECT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, user, &window_,
                                 &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
                1);
      ledgerin::SetLogonValues(user, 1, "tester", "Test User", "");
    }
    EXPECT_EQ(AnalysisDialog(nullptr), 1);
    CAnalysisDlg* d = Current();
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // The user opens the combo's list and clicks the row's cell in a shown column.
  static void Click(CAnalysisDlg& d, int id, int row, int column) {
    // The list opened with the arrow; a row below its fold is scrolled to, as the user scrolls.
    EXPECT_TRUE(arrabel::testing::PickComboRow(*d.Combo(id), row, column)) << id << " row " << row;
  }
  // The query type picked in its list; the question to save changes answered No.
  static void ChooseType(CAnalysisDlg& d, int type) {
    // The box is expected only if there are changes, since an unmodified window switches type
    // without asking. IDNO drops the changes, so nothing is written to the saved query. The series
    // type is the list's row 1, the general type row 0.
    BoxScript boxes;
    if (d.IsModified()) boxes.Expect("Do you want to save the changes?", platform::IDNO);
    Click(d, p::IDC_ANALYSIS_TYPE, type == p::kKivSeriesQuery ? 1 : 0, 0);
    EXPECT_EQ(d.QueryType(), type);
  }
  // The category and property by number, as the user's clicks.
  static void Entry(CAnalysisDlg& d, int category, int property) {
    // The category is picked before the property because a property number has its meaning within
    // a category: 15 under category 5 lists gene groups, under category 7 slide groups. Column 0
    // holds the number that is searched for, and column 1 is the cell that is clicked.
    for (int id : {p::IDC_ANALYSIS_CRITERIA, p::IDC_ANALYSIS_PROPERTY}) {
      hostrel::CSSDBCombo* combo = d.Combo(id);
      const int wanted = id == p::IDC_ANALYSIS_CRITERIA ? category : property;
      long row = 0;
      while (row < combo->GetRows() && std::atoi(combo->CellText(row, 0).c_str()) != wanted) ++row;
      // A number that is not in the list leaves row equal to GetRows(), which fails here before a
      // row past the end is clicked.
      ASSERT_LT(row, combo->GetRows()) << id << " " << wanted;
      Click(d, id, static_cast<int>(row), 1);
    }
  }
  static std::vector<std::string> Column(hostrel::CSSDBCombo* combo, int column) {
    std::vector<std::string> cells;
    for (long r = 0; r < combo->GetRows(); ++r) cells.push_back(combo->CellText(r, column));
    return cells;
  }
  static std::vector<std::string> Values(CAnalysisDlg& d) { return d.ValueList().GetColumn(0); }
  static std::string Value(CAnalysisDlg& d) { return d.Combo(p::IDC_ANALYSIS_VALUE)->GetText(); }
  // The value typed over the value box's text, key by key.
  static void Type(CAnalysisDlg& d, const std::string& text) {
    EXPECT_TRUE(arrabel::testing::TypeOver(*d.Combo(p::IDC_ANALYSIS_VALUE)->Edit(), text));
  }
  // Each row as "connector|brackets name brackets", the held connector for row 0.
  static std::vector<std::string> Rows(CAnalysisDlg& d) {
    // Column 1 holds the left brackets, 2 the name and 5 the right brackets. The first row's
    // connector is taken from HeldConnector() and set in square brackets, so a test can follow it
    // when rows change places. A first row held with "and" that opens a bracket reads "[and]|(Kiv
    // Barcode".
    std::vector<std::string> rows;
    for (long r = 0; r < d.Grid()->GetRows(); ++r) {
      const auto cell = [&](int c) { return d.Grid()->CellText(r, c); };
      rows.push_back((r == 0 ? "[" + d.HeldConnector() + "]" : cell(0)) + "|" + cell(1) + cell(2) + cell(5));
    }
    return rows;
  }
  static void Select(CAnalysisDlg& d, const std::vector<int>& rows) {
    // The grid is refilled in place for each case: none of the last case's rows stays chosen.
    hostrel::ClearSelected(d.Grid());
    // The first row with a plain click, the others added with Ctrl held.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // With no rows given, the grid stays without a selection, which is the state the "nothing to
    // move" and "remove nothing" cases need.
    for (int r : rows) {
      ASSERT_TRUE(arrabel::testing::ClickCell(*d.Grid(), r, 0, modifiers));
      modifiers = Qt::ControlModifier;
    }
  }
  // The name prompt answered with the names in turn; an empty name cancels.
  static void AnswerPrompts(CAnalysisDlg& d, std::vector<std::string> names) {
    // Ends the recursion: once the names are used up, no further handler is armed.
    if (names.empty()) return;
    // Arms a handler for the next prompt only. The handler takes the first name and arms the next
    // handler with the rest before it answers, because pressing OK on a refused name can bring the
    // next prompt up within that same click. The names are captured by value, hence mutable, as
    // the handler runs after this function has returned.
    OnNextModal(
        [&d, names](Dialog& prompt) mutable {
          const std::string name = names.front();
          names.erase(names.begin());
          AnswerPrompts(d, names);
          if (name.empty()) {
            // If the button cannot be clicked the prompt is rejected, since a prompt left open
            // would keep the modal loop, and with it the test, from ending.
            if (!arrabel::testing::ClickOn(prompt, platform::IDCANCEL)) prompt.reject();
            return;
          }
          EXPECT_TRUE(arrabel::testing::TypeOver(prompt, p::IDC_NAME_PROMPT_NAME, name));
          if (!arrabel::testing::ClickOn(prompt, platform::IDOK)) prompt.reject();
        },
        &d);
  }
  // A check box clicked by the user until it shows the state.
  static void Tick(CAnalysisDlg& d, int id, int state) {
    EXPECT_TRUE(arrabel::testing::ClickToCheck(d, id, state != 0));
    EXPECT_EQ(d.IsItemChecked(id), state);
  }
  // For a query that has no name yet. The answer is armed before the click because the prompt runs
  // inside it, and ClickOn returns only when the prompt is done. Saving a query that is already
  // stored asks for no name, so the tests click Save directly then.
  static void SaveAs(CAnalysisDlg& d, const std::string& name) {
    AnswerPrompts(d, {name});
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_SAVE));
  }
  // Two rows that form one group, as the first opens a bracket and the second closes it. The gene
  // group row shows "Housekeeping" but carries key 71, and the number row has "Float" as its key.
  // The rows are put in by code, so the change is marked with EnableSave.
  static void AddTwoRows(CAnalysisDlg& d) {
    d.AddCriteriaRow("and", "Differential Expression", "is greater than", "2.0", 1, 0, "Float", 0);
    d.AddCriteriaRow("or", "Gene Group", "is", "Housekeeping", 0, 1, "71", 0);
    d.EnableSave(true);
  }
  // Gives a stored query as "owner,shared,type,date:" and then its statements in index order,
  // parted by semicolons. A statement reads index/left and right bracket
  // counts/connector/name/operator/value, so "0/10/and/..." is row 0 with one left and no right
  // bracket. A null connector is written as NULL, because joining a null would drop the whole
  // statement. The left join keeps a query without statements, which ends at the colon. The name
  // goes into the SQL as it is, so it must hold no quote.
  static std::string Stored(const std::string& name) {
    return Sql(
        "SELECT q.OwnerID || ',' || q.Shared || ',' || q.Type || ',' || to_char(q.ChangeDate, 'MM/DD/YYYY') ||"
        " ':' || coalesce(string_agg(s.StmtIndex || '/' || s.LeftBracketCount || s.RightBracketCount || '/' ||"
        " coalesce(s.Connector, 'NULL') || '/' || s.CriteriaName || '/' || s.Operator || '/' || s.Value, ';'"
        " ORDER BY s.StmtIndex), '') FROM cust01.tblSQL q LEFT JOIN cust01.tblSqlStmts s ON s.SqlID = q.SqlID"
        " WHERE q.Name = '" +
        name + "' GROUP BY q.SqlID");
  }
  // Takes the day from the database's clock, in the format that Stored uses, so that a test
  // machine with another clock or time zone does not upset the comparison.
  static std::string Today() { return Sql("SELECT to_char(now(), 'MM/DD/YYYY')"); }
  // Writes a query straight into the tables, past the builder's own checks, so that a test can
  // store what the builder would not. Each statement is a piece of SQL with connector, name,
  // operator and value in that order, quoted by the caller. Its place in the vector becomes
  // StmtIndex, and both bracket counts are 0.
  static void StoreQuery(int id, const std::string& name, int owner, int shared,
                         const std::vector<std::string>& statements) {
    Sql("INSERT INTO cust01.tblSQL (SqlID, Name, ChangeDate, OwnerID, Shared, Type, SubType) VALUES (" +
        std::to_string(id) + ", '" + name + "', now(), " + std::to_string(owner) + ", " + std::to_string(shared) +
        ", 0, 0)");
    for (std::size_t i = 0; i < statements.size(); ++i)
      Sql("INSERT INTO cust01.tblSqlStmts (SqlID, StmtIndex, LeftBracketCount, RightBracketCount, Connector,"
          " CriteriaName, Operator, Value) VALUES (" +
          std::to_string(id) + ", " + std::to_string(i) + ", 0, 0, " + statements[i] + ")");
  }
  static void ChooseQuery(CAnalysisDlg& d, const std::string& name) {
    hostrel::CSSDBCombo* list = d.Combo(p::IDC_ANALYSIS_QUERY);
    // The name is looked up in column 1. A negative row means that it is not listed, for instance
    // a private query of someone else, and the assertion stops before the click.
    const long row = hostrel::SSFindItem(list, name, 1);
    ASSERT_GE(row, 0) << name;
    Click(d, p::IDC_ANALYSIS_QUERY, static_cast<int>(row), 1);
  }
};

TEST_F(Queries, ValueLists) {
  const struct {
    long user;
    int type, category, property;
    // The statement expected behind the value list. It is empty where the values do not come from
    // one: the fixed plate kinds, the plain numbers, and property 5/8, whose value is chosen
    // through Find.
    std::string sql;
    std::vector<std::string> operators, rows;
    // Apart from the rows themselves, the value box has a starting text, checked as shown: a
    // special entry such as "<Controls>" that stands last in the list, the first row, or a zero
    // written "0.0" or "0" depending on the property.
    std::string shown;
  } cases[] = {
      {7,
       0,
       5,
       15,
       "SELECT Name, NumericID FROM &1.tblGeneGroup GeneGroup WHERE Name is not null  AND (OwnerID = 7 OR Shared = 1)"
       " ORDER BY Name",
       {"is", "is not"},
       {"Housekeeping", "Shared set", "<Controls>"},
       "<Controls>"},
      {1,
       0,
       5,
       15,
       "SELECT Name, NumericID FROM &1.tblGeneGroup GeneGroup WHERE Name is not null  ORDER BY Name",
       {"is", "is not"},
       {"Housekeeping", "Others private", "Shared set", "<Controls>"},
       "<Controls>"},
      {7,
       0,
       8,
       25,
       "SELECT Name, NumericID FROM &1.tblAmplificationType AmplificationType WHERE Name is not null "
       " ORDER BY NumericID",
       {"is", "is not"},
       {"IVT", "PCR", "<None>"},
       "<None>"},
      {7, 0, 10, 7, "", {"is", "is not"}, {"Control Plate", "Regular Plate"}, "Regular Plate"},
      {7,
       0,
       7,
       13,
       "SELECT Barcode, NumericID FROM &1.tblKiv Kiv WHERE Barcode is not null  AND Active = 1  ORDER BY NumericID",
       {"is", "is not"},
       {"05K03121", "05K03122"},
       "05K03121"},
      {7,
       0,
       7,
       15,
       "SELECT Name, NumericID FROM &1.tblKivGroup KivGroup WHERE Name is not null  AND (OwnerID = 7 OR Shared = 1) "
       "ORDER BY Name",
       {"is", "is not"},
       {"Plain", "Time course"},
       "Plain"},
      {7,
       0,
       5,
       11,
       "SELECT RTRIM( NodeLabel )+'  '+ Description, NumericID, FullNodeLabel FROM &1.tblGeneTreeNode WHERE RTRIM( "
       "NodeLabel )+'  '+ Description is not null  AND TreeId < 0 ORDER BY FullNodeLabel",
       {"is", "is not"},
       {"Kinase  enzymes"},
       "Kinase  enzymes"},
      {7, 0, 5, 8, "", {"is", "is not"}, {}, "Use Find to select..."},
      {7, 0, 2, 0, "", {"is greater than", "is less than", "is equal to", "is not equal to"}, {}, "0.0"},
      {7, 0, 4, 3, "", {"is greater than", "is less than", "is equal to", "is not equal to"}, {}, "0.0"},
      {7, 0, 4, 1, "", {"is greater than", "is less than", "is equal to", "is not equal to"}, {}, "0"},
  };
  // No case has user 0, so the first case opens the window.
  long openAs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + std::to_string(c.category) + "/" + std::to_string(c.property));
    // The window is kept while the user stays the same and opened anew when it changes. The cases
    // run as user 7, then 1, then 7 again, which makes three openings. For user 1 the expected SQL
    // has no owner or shared condition, so "Others private" is listed too.
    if (c.user != openAs) {
      if (Current()) {
        EXPECT_TRUE(arrabel::testing::ClickOn(*Current(), p::IDC_ANALYSIS_CLOSE));
        // The close finishes in the event loop. Without the wait, Open could find the old window,
        // still filled for the previous user.
        arrabel::testing::PumpUntil([] { return Current() == nullptr; });
      }
      Open(c.user);
      openAs = c.user;
    }
    CAnalysisDlg& d = *Current();
    Entry(d, c.category, c.property);
    EXPECT_EQ(d.ValueListSql(), c.sql);
    EXPECT_EQ(Column(d.Combo(p::IDC_ANALYSIS_OPERATOR), 0), c.operators);
    EXPECT_EQ(Values(d), c.rows);
    EXPECT_EQ(Value(d), c.shown);
    // This property has no list to pick from, so Add stays off until Find has supplied a value.
    if (c.category == 5 && c.property == 8) {
      EXPECT_FALSE(d.IsItemEnabled(p::IDC_ANALYSIS_ADD));
    }
  }
  // A series query offers the experiment groups, then only the series' active slides.
  CAnalysisDlg& d = *Current();
  ChooseType(d, p::kKivSeriesQuery);
  Entry(d, 7, 16);
  EXPECT_EQ(Values(d), std::vector<std::string>{"Time course"});
  EXPECT_EQ(Column(d.Combo(p::IDC_ANALYSIS_OPERATOR), 0), std::vector<std::string>{"is"});
  // The group's row in the grid is what narrows the slide list below. Group 41 holds slides 3121
  // and 3123; 3122 is active but not in the group, and 3123 is not among the active slides, which
  // leaves 05K03121.
  d.AddCriteriaRow("", "Kiv Series Group", "is", "Time course", 0, 0, "41", 0);
  Entry(d, 7, 13);
  // Waits for the list to finish loading, so that the rows read next are those of the narrowed
  // query and not an earlier state.
  d.ValueList().WaitForDoneEvent();
  EXPECT_EQ(Values(d), std::vector<std::string>{"05K03121"});
  EXPECT_EQ(Column(d.Combo(p::IDC_ANALYSIS_OPERATOR), 0), std::vector<std::string>{"is not"});
}

TEST_F(Queries, FindChoosesThroughTheSearchesAndThePickers) {
  CAnalysisDlg& d = Open();
  // The id is the key looked for in column 0 of the search result, and shown is the text that the
  // value box must hold afterwards. Q'1 checks that a quote comes through the search unchanged.
  const struct {
    int category, property;
    const char* id;
    std::string shown;
  } searches[] = {
      {5, 8, "3161", "AA0001"},    {5, 10, "3161", "Q'1"},       {7, 13, "3121", "05K03121"},
      {8, 13, "3112", "05P03112"}, {10, 13, "3151", "05100151"},
  };
  for (const auto& s : searches) {
    SCOPED_TRACE(s.shown);
    Entry(d, s.category, s.property);
    // Set inside the handler to prove that the search really came up. An ASSERT in the lambda ends
    // only the lambda, so the flag and the value checks after the click are what tell the test how
    // it went.
    bool searched = false;
    OnNextModal(
        [&](Dialog& dialog) {
          auto* search = dynamic_cast<seekwell::CSearchFrame*>(&dialog);
          ASSERT_NE(search, nullptr);
          searched = true;
          // Only the first of the two buttons that is enabled gets clicked; the break keeps a
          // second search from starting over the first.
          for (int button : {4, 1141})
            if (search->IsItemEnabled(button)) {
              EXPECT_TRUE(arrabel::testing::ClickOn(*search, button));
              break;
            }
          // The search fills its grid while events are pumped, and the test takes a bracket in the
          // caption as the sign that the result is there. Reading the rows sooner could find the
          // grid empty.
          arrabel::testing::PumpUntil([&] { return search->GridCaption().find('(') != std::string::npos; });
          hostrel::CSSDBGrid* grid = search->ResultGrid();
          for (int r = 0; r < grid->GetRows(); ++r)
            if (hostrel::GetColText(grid, r, 0) == s.id) {
              EXPECT_TRUE(arrabel::testing::ClickCell(*grid, r, 1));  // the search still closes
            }
          // Rejecting is the way out if OK cannot be clicked, for example when no row matched;
          // otherwise the modal loop would not end.
          if (!arrabel::testing::ClickOn(*search, platform::IDOK)) search->reject();
        },
        &d);
    // Empties the box first, so that the text checked below can only have come from the search.
    EXPECT_TRUE(arrabel::testing::ClearByKeys(*d.Combo(p::IDC_ANALYSIS_VALUE)->Edit()));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_FIND));
    EXPECT_TRUE(searched);
    EXPECT_EQ(Value(d), s.shown);
    // Column 1 of the value box's current row holds the key. It has to agree with the text, since
    // the key is what ends up in the criterion.
    EXPECT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_VALUE), 1), s.id);
    EXPECT_TRUE(d.IsItemEnabled(p::IDC_ANALYSIS_ADD));
  }
  // Without the hierarchy's pickers, then with them as its module installs
  // them: null entries, then recording ones, over the real library's until
  // the test ends.
  ASSERT_NE(platform::LoadLibrary("hierarchy"), nullptr);
  // The cast gives the template a function type to deduce; a bare nullptr would not compile. With
  // null entries in place, Find has to report the module as not installed instead of calling
  // through them.
  for (const char* name : {"HierarchyDialog", "ObjectTreeDialog"})
    Override("hierarchy", name, static_cast<int (*)()>(nullptr));
  Entry(d, 5, 11);
  {
    BoxScript boxes;
    boxes.Expect("The gene hierarchy (module hierarchy) is not installed.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_FIND));
  }
  // The real gene hierarchy's chooser: the public hierarchy picked in its
  // box, the node clicked in its tree, Select.
  overrides_.clear();
  Sql("DELETE FROM cust01.tblGeneTree WHERE NumericId = -1; DELETE FROM cust01.tblGeneTreeStats WHERE NumericID = -1;"
      "INSERT INTO cust01.tblGeneTree (NumericId, Type, Name, MaxDepth) VALUES (-1, '1', 'Public genes', 8);"
      "INSERT INTO cust01.tblGeneTreeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)"
      " VALUES (-1, 1, localtimestamp(3), 1, localtimestamp(3), 0)");
  // Becomes true only if every step in the handler was passed and the chooser's button was
  // clicked, as each ASSERT there leaves the handler early.
  bool chose = false;
  OnNextModal(
      [&](Dialog& picker) {
        auto* hierarchies = picker.ItemAs<hostrel::CSSDBCombo>(hierarchy::gene::IDC_HIERARCHY);
        ASSERT_NE(hierarchies, nullptr);
        // The chooser fills its hierarchy box and then its tree while events run, so each is
        // awaited before it is used.
        ASSERT_TRUE(arrabel::testing::PumpUntil([hierarchies] { return hierarchies->GetRows() > 0; }));
        ASSERT_TRUE(arrabel::testing::PickComboRow(*hierarchies, 0, 1));
        auto* tree = picker.findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* node = nullptr;
        ASSERT_TRUE(arrabel::testing::PumpUntil([&] {
          const auto found = tree->findItems("enzymes", Qt::MatchContains | Qt::MatchRecursive);
          node = found.isEmpty() ? nullptr : found.front();
          return node != nullptr;
        }));
        // The click is aimed at the middle of the item's rectangle, which must lie inside the
        // visible part of the tree for the click to hit it.
        tree->scrollToItem(node);
        ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(node).center()));
        chose = arrabel::testing::ClickOn(picker, hierarchy::gene::IDC_CLOSE);
      },
      &d);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_FIND));
  EXPECT_TRUE(chose);
  EXPECT_EQ(Value(d), "Kinase  enzymes");
  EXPECT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_VALUE), 1), "902");
  // The real project hierarchy's chooser for slides, samples and plates:
  // the node opened under its parent with the arrow key, clicked, Select.
  for (int category : {7, 8, 10}) {
    SCOPED_TRACE(category);
    Entry(d, category, 20);
    bool chose = false;
    OnNextModal(
        [&](Dialog& picker) {
          auto* hierarchies = picker.ItemAs<hostrel::CSSDBCombo>(hierarchy::IDC_HIERARCHY);
          ASSERT_NE(hierarchies, nullptr);
          ASSERT_TRUE(arrabel::testing::PumpUntil([hierarchies] { return hierarchies->GetRows() > 0; }));
          ASSERT_TRUE(arrabel::testing::PickComboRow(*hierarchies, 0, 1));
          auto* tree = picker.findChild<QTreeWidget*>();
          ASSERT_NE(tree, nullptr);
          // Searches the whole tree, including nodes whose parent is still closed, and gives null
          // when nothing matches. PumpUntil can therefore call it again and again until the tree
          // has been filled.
          const auto item = [tree](const char* text) {
            const auto found = tree->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
            return found.isEmpty() ? nullptr : found.front();
          };
          ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return item("study") != nullptr; }));
          QTreeWidgetItem* parent = item("study");
          ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(parent).center()));
          // The Right key opens the selected node. The child's item can be found before it is laid
          // out, but its rectangle stays empty until the parent is open, so the test waits for a
          // rectangle with an area before it clicks.
          ASSERT_TRUE(arrabel::testing::PressKey(*tree, Qt::Key_Right));
          QTreeWidgetItem* node = item("part");
          ASSERT_NE(node, nullptr);
          ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return !tree->visualItemRect(node).isEmpty(); }));
          ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(node).center()));
          chose = arrabel::testing::ClickOn(picker, hierarchy::IDC_CLOSE);
        },
        &d);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_FIND));
    EXPECT_TRUE(chose);
    EXPECT_EQ(Value(d), "Sub  part");
    // For project nodes the check is on column 2, the full node label, which also leads to the
    // parent: P'01 is "Liver  study" and P'01.002 the part below it. The stored statements of
    // these criteria hold that label too, quote included.
    EXPECT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_VALUE), 2), "P'01.002");
  }
}

TEST_F(Queries, TypedBarcodes) {
  CAnalysisDlg& d = Open();
  Entry(d, 7, 13);
  d.ValueList().WaitForDoneEvent();
  // One character short of a barcode: Add goes off, but no message appears while the user may
  // still be typing.
  Type(d, "05K0312");
  EXPECT_FALSE(d.IsItemEnabled(p::IDC_ANALYSIS_ADD));
  Type(d, "05K03122");
  EXPECT_TRUE(d.IsItemEnabled(p::IDC_ANALYSIS_ADD));
  EXPECT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_VALUE), 1), "3122");
  {
    // A barcode of full length that is in no list is reported at once. The box then goes back to
    // 05K03122, yet Add stays off.
    BoxScript boxes;
    boxes.Expect("Requested Barcode not found.");
    Type(d, "05K03129");
  }
  EXPECT_FALSE(d.IsItemEnabled(p::IDC_ANALYSIS_ADD));
  EXPECT_EQ(Value(d), "05K03122");
  // A ninth character is not taken. The text stays at the eight characters of 05K03122, which is a
  // known slide, so Add comes on again and the row gets key 3122.
  Type(d, "05K031221");
  EXPECT_EQ(Value(d), "05K03122");
  EXPECT_TRUE(d.IsItemEnabled(p::IDC_ANALYSIS_ADD));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_ADD));
  ASSERT_EQ(d.Grid()->GetRows(), 1);
  EXPECT_EQ(d.Grid()->CellText(0, 6), "3122");
}

TEST_F(Queries, CriteriaGrid) {
  // What differs between the rows of a case. Operator and value are the same for each row, since
  // grouping and moving go by brackets, connector and the kind of criterion.
  struct Row {
    const char* connector;
    int left, right;
    const char* name;
    const char* key;
  };
  const Row kiv{"and", 0, 0, "Kiv Barcode", "3121"}, kiv2{"and", 0, 0, "Kiv Barcode", "3122"},
      gene{"or", 0, 0, "Gene Group", "71"}, gene2{"and", 0, 0, "Gene Clone ID", "3161"},
      real{"or", 0, 0, "Differential Expression", "Float"}, plate{"and", 0, 0, "Plate Barcode", "3151"};
  // Takes the row by value, so the shared rows above stay without brackets for the other cases.
  const auto with = [](Row r, int left, int right) {
    r.left = left;
    r.right = right;
    return r;
  };
  // The button the user clicks for a case.
  const auto press = [](int button) {
    // Wrapped in a std::function so that the table can hold a button press and, in its last case,
    // a direct call of AppendCriterion side by side.
    return std::function<void(CAnalysisDlg&)>(
        [button](CAnalysisDlg& d) { EXPECT_TRUE(arrabel::testing::ClickOn(d, button)); });
  };
  // Each case is a starting grid, a selection, an action and the outcome. An empty message means
  // that the edit is accepted. In "ungroup a row opening two brackets" the rows open 2, 1, 0, 0
  // and close 0, 0, 1, 2; one bracket leaves the first row and its partner leaves the last, giving
  // 1, 1, 0, 0 and 0, 0, 1, 1, so the grid stays balanced.
  const struct {
    const char* what;
    int type;
    std::vector<Row> rows;
    std::vector<int> selected;
    std::function<void(CAnalysisDlg&)> act;
    std::string message;
    std::vector<std::string> after;  // empty: as before
  } cases[] = {
      {"group whose last row opens a bracket",
       0,
       {real, gene, gene2, with(real, 1, 0), with(gene, 0, 1)},
       {1, 2, 3},
       press(p::IDC_ANALYSIS_GROUP),
       "Invalid grouping!",
       {}},
      {"series: gene with real number",
       1,
       {kiv, gene, real},
       {1, 2},
       press(p::IDC_ANALYSIS_GROUP),
       "Only criteria of the same type can be grouped together",
       {}},
      {"series: two slides",
       1,
       {kiv, kiv2, gene},
       {0, 1},
       press(p::IDC_ANALYSIS_GROUP),
       "Kiv criteria cannot be part of any group.",
       {}},
      {"series: plate between two genes",
       1,
       {gene, plate, gene2},
       {0, 2},
       press(p::IDC_ANALYSIS_GROUP),
       "Only criteria of the same type",
       {}},
      {"general: any two rows",
       0,
       {kiv, real, gene},
       {0, 1},
       press(p::IDC_ANALYSIS_GROUP),
       "",
       {"[and]|(Kiv Barcode", "or|Differential Expression)", "or|Gene Group"}},
      {"fewer than two rows", 0, {kiv, real}, {1}, press(p::IDC_ANALYSIS_GROUP), "Please select at least 2 rows", {}},
      {"ungroup a row opening two brackets",
       0,
       {with(kiv, 2, 0), with(real, 1, 0), with(gene, 0, 1), with(gene2, 0, 2)},
       {0},
       press(p::IDC_ANALYSIS_UNGROUP),
       "",
       {"[and]|(Kiv Barcode", "or|(Differential Expression", "or|Gene Group)", "and|Gene Clone ID)"}},
      {"ungroup the closing row",
       0,
       {with(kiv, 1, 0), real, with(gene, 0, 1)},
       {2},
       press(p::IDC_ANALYSIS_UNGROUP),
       "",
       {"[and]|Kiv Barcode", "or|Differential Expression", "or|Gene Group"}},
      {"ungroup without brackets",
       0,
       {kiv, real},
       {0, 1},
       press(p::IDC_ANALYSIS_UNGROUP),
       "Please select matching grouped item(s) to ungroup.",
       {}},
      {"second row up exchanges connectors",
       0,
       {kiv, real, gene},
       {1},
       press(p::IDC_ANALYSIS_UP),
       "",
       {"[or]|Differential Expression", "and|Kiv Barcode", "or|Gene Group"}},
      {"first row down exchanges connectors",
       0,
       {kiv, real, gene},
       {0},
       press(p::IDC_ANALYSIS_DOWN),
       "",
       {"[or]|Differential Expression", "and|Kiv Barcode", "or|Gene Group"}},
      {"plain row past a bracketed one",
       0,
       {with(kiv, 1, 0), with(real, 0, 1), gene},
       {2},
       press(p::IDC_ANALYSIS_UP),
       "",
       {"[and]|(Kiv Barcode", "or|Gene Group", "or|Differential Expression)"}},
      {"bracketed past bracketed, up",
       0,
       {with(kiv, 1, 0), with(real, 0, 1)},
       {1},
       press(p::IDC_ANALYSIS_UP),
       "Cannot move.  The above item contains grouping information.",
       {}},
      {"bracketed past bracketed, down",
       0,
       {with(kiv, 1, 0), with(real, 0, 1)},
       {0},
       press(p::IDC_ANALYSIS_DOWN),
       "Cannot move.  The below item contains grouping information.",
       {}},
      {"series: across types",
       1,
       {kiv, gene},
       {1},
       press(p::IDC_ANALYSIS_UP),
       "Cannot move.  An item can be moved only within its criteria type.",
       {}},
      {"two rows to move",
       0,
       {kiv, real},
       {0, 1},
       press(p::IDC_ANALYSIS_UP),
       "You can move only one item at a time.",
       {}},
      {"nothing to move", 0, {kiv, real}, {}, press(p::IDC_ANALYSIS_DOWN), "Please select an item to move.", {}},
      {"remove grouped rows",
       0,
       {with(kiv, 1, 0), with(real, 0, 1), gene},
       {1, 2},
       press(p::IDC_ANALYSIS_REMOVE),
       "Cannot remove.  The selected items contain grouping information.",
       {}},
      {"remove with groups elsewhere",
       0,
       {kiv, with(real, 1, 0), with(gene, 0, 1)},
       {0},
       press(p::IDC_ANALYSIS_REMOVE),
       "",
       {"[or]|(Differential Expression", "or|Gene Group)"}},
      {"remove nothing", 0, {kiv}, {}, press(p::IDC_ANALYSIS_REMOVE), "Please select item(s) to remove.", {}},
      {"series re-sort on add",
       1,
       {real, gene, kiv},
       {},
       [](CAnalysisDlg& d) { d.AppendCriterion("and", "Plate Barcode", "is", "05100151", "3151"); },
       "",
       {"[and]|Kiv Barcode", "and|Plate Barcode", "or|Gene Group", "or|Differential Expression"}},
  };
  CAnalysisDlg& d = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Changing the type only when needed saves reloading the window. The case before may have left
    // it modified, and ChooseType answers that question.
    if (d.QueryType() != c.type) ChooseType(d, c.type);
    d.Grid()->SetRows(0);
    for (const Row& r : c.rows) d.AddCriteriaRow(r.connector, r.name, "is", "v", r.left, r.right, r.key, 0);
    Select(d, c.selected);
    // Filling the grid must not count as an edit. With the flag cleared here, IsModified() below
    // tells about the action alone.
    d.EnableSave(false);
    const std::vector<std::string> before = Rows(d);
    {
      BoxScript boxes;
      if (!c.message.empty()) boxes.Expect(c.message);
      c.act(d);
    }
    // A refused edit has to leave each row, connector and bracket as it was. An accepted one is
    // compared in full: moving the second row up gives "[or]|Differential Expression" above
    // "and|Kiv Barcode", so each connector travels with its row, into and out of the held place.
    EXPECT_EQ(Rows(d), c.after.empty() ? before : c.after);
    // The edit is refused exactly when a message is expected, and a refused edit must not offer
    // the user a save.
    EXPECT_EQ(d.IsModified(), c.message.empty());
  }
  // The added row is the one selected in its block.
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 1);
}

TEST_F(Queries, SavedQueries) {
  // A private query of user 9 that serves three checks: user 7 does not see it in the list, its
  // name is refused all the same when renaming, and user 1 does see it.
  StoreQuery(90, "Held by another", 9, 0, {});
  CAnalysisDlg& d = Open();
  EXPECT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_QUERY), 1), p::kNewQueryName);
  EXPECT_EQ(d.Combo(p::IDC_ANALYSIS_QUERY)->GetRows(), 1);
  AddTwoRows(d);
  Tick(d, p::IDC_ANALYSIS_SHARE, 1);
  // The day is read before and after the save, and either is accepted.
  const std::string before = Today();
  SaveAs(d, "Liver set");
  const std::string today = Today();
  // The query is dated the day it is saved, which may turn meanwhile.
  const std::string criteria =
      ":0/10/and/Differential Expression/is greater than/2.0;"
      "1/01/or/Gene Group/is/71";
  EXPECT_THAT(Stored("Liver set"), ::testing::AnyOf("7,0,0," + before + criteria, "7,0,0," + today + criteria));
  // The box was ticked before the first save, but a new query is stored private and the box goes
  // back to off. Sharing takes a second save, made below.
  EXPECT_EQ(d.IsItemChecked(p::IDC_ANALYSIS_SHARE), 0);
  EXPECT_THAT(d.ItemText(p::IDC_ANALYSIS_DATE), ::testing::AnyOf(before, today));
  EXPECT_FALSE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(p::IDC_ANALYSIS_DELETE));
  Tick(d, p::IDC_ANALYSIS_SHARE, 1);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_SAVE));
  // The first six characters are owner, shared and type. Cutting there keeps the date out of the
  // comparison.
  EXPECT_EQ(Stored("Liver set").substr(0, 6), "7,1,0,");

  // Rename: the same name in another case asks again; a name held by any query is refused.
  {
    BoxScript boxes;
    boxes.Expect("This query name already exists in the database. Please use another name.");
    // Three prompts in a row. "LIVER SET" is the query's own name and brings the prompt back
    // without a message, "held by ANOTHER" is refused with one, and the empty name cancels. Hence
    // one expected box for three answers.
    AnswerPrompts(d, {"LIVER SET", "held by ANOTHER", ""});
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_RENAME));
  }
  EXPECT_EQ(Sql("SELECT string_agg(Name, ',' ORDER BY Name) FROM cust01.tblSQL"), "Held by another,Liver set");

  // A second row without its connector stores nothing, not even the share change.
  Tick(d, p::IDC_ANALYSIS_SHARE, 0);
  // A connector no user can clear (its cell offers "or" and "and" only), as
  // a stored query may hold it.
  d.Grid()->SetCellText(1, 0, "");
  {
    BoxScript boxes;
    boxes.Expect("Please specify either AND or OR for criteria.\n(Click on the cell to modify).");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_SAVE));
  }
  // The share box was already off when the save was refused. Finding 1 still stored shows that the
  // connectors are checked before anything is written.
  EXPECT_EQ(Stored("Liver set").substr(0, 6), "7,1,0,");
  EXPECT_EQ(Stored("Liver set").find("1/01/or/Gene Group") != std::string::npos, true);
  EXPECT_TRUE(d.IsModified());
  // The row at fault is selected, so the user sees which connector the message is about.
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 1);
  // The connector chosen in its cell's list.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*d.Grid(), 1, 0));
  QWidget* connector = arrabel::testing::CellEditor(*d.Grid());
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(arrabel::testing::EditorChoices(connector), (std::vector<std::string>{"or", "and"}));
  ASSERT_TRUE(arrabel::testing::PickComboItem(*connector, "and"));
  // Clicking another cell closes the editor, and its choice must then be in the grid.
  ASSERT_TRUE(arrabel::testing::ClickCell(*d.Grid(), 0, 2));
  EXPECT_EQ(d.Grid()->CellText(1, 0), "and");

  // Copy: a new private query with the grid as it stands; the source stays.
  AnswerPrompts(d, {"Copy set"});
  ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_COPY));
  // The copy has the "and" just chosen, while the source keeps its stored "or": copying writes the
  // grid to the new query and does not save the old one.
  EXPECT_EQ(Stored("Copy set"), "7,0,0," + today +
                                    ":0/10/and/Differential Expression/is greater than/2.0;"
                                    "1/01/and/Gene Group/is/71");
  EXPECT_EQ(Stored("Liver set").find("1/01/or/Gene Group") != std::string::npos, true);

  // New from a saved query: an empty query under a new name; an empty grid saves no rows.
  AnswerPrompts(d, {"Empty one"});
  ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_NEW));
  EXPECT_EQ(Stored("Empty one"), "7,0,0," + today + ":");
  EXPECT_EQ(d.Grid()->GetRows(), 0);
  ChooseQuery(d, "Copy set");
  EXPECT_EQ(d.Grid()->GetRows(), 2);
  // The table holds key 71; loading the query looks it up and shows the group's name again in
  // column 4.
  EXPECT_EQ(d.Grid()->CellText(1, 4), "Housekeeping");
  ChooseQuery(d, "Empty one");
  EXPECT_EQ(d.Grid()->GetRows(), 0);

  // Delete of the first query by name: <New Query> becomes current, the grid empty.
  ChooseQuery(d, "Copy set");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you want to delete this query?", platform::IDYES);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_DELETE));
  }
  // "-1" is the id that stands for the unsaved new query, so a save after a delete cannot write to
  // the query that is gone.
  EXPECT_EQ(d.CurrentQueryId(), "-1");
  EXPECT_EQ(d.Grid()->GetRows(), 0);
  // Deleting a query has to take its statements along; a statement whose query no longer exists
  // would be counted here.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblSqlStmts WHERE SqlID NOT IN (SELECT SqlID FROM cust01.tblSQL)"), "0");
  EXPECT_EQ(Column(d.Combo(p::IDC_ANALYSIS_QUERY), 1),
            (std::vector<std::string>{p::kNewQueryName, "Empty one", "Liver set"}));

  // The public view lists the shared query, read-only.
  Click(d, p::IDC_ANALYSIS_VIEWKIND, 1, 0);
  EXPECT_EQ(Column(d.Combo(p::IDC_ANALYSIS_QUERY), 1), std::vector<std::string>{"Liver set"});
  EXPECT_EQ(d.Grid()->GetRows(), 2);
  for (int id : {p::IDC_ANALYSIS_NEW, p::IDC_ANALYSIS_SAVE, p::IDC_ANALYSIS_DELETE, p::IDC_ANALYSIS_RENAME,
                 p::IDC_ANALYSIS_SHARE})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  EXPECT_TRUE(d.IsItemEnabled(p::IDC_ANALYSIS_COPY));
  // The change is made by code because the public view is read-only. It must not mark the window
  // as modified, or the type change that follows would ask to save a query that belongs to the
  // public list.
  d.Grid()->SetCellText(0, 4, "3.0");
  EXPECT_FALSE(d.IsModified());
  ChooseType(d, p::kKivSeriesQuery);
  // With no query of the type, the list holds a line of text in place of a name, so Copy must be
  // off as well.
  EXPECT_EQ(Column(d.Combo(p::IDC_ANALYSIS_QUERY), 1),
            std::vector<std::string>{"No public queries (of type Kiv Series) available"});
  EXPECT_FALSE(d.IsItemEnabled(p::IDC_ANALYSIS_COPY));

  // Closing with changes asks to save them.
  ChooseType(d, p::kGeneralQuery);
  Click(d, p::IDC_ANALYSIS_VIEWKIND, 0, 0);
  // The row is added in the private view, where changes can be saved; that is what brings up the
  // question on closing.
  d.AddCriteriaRow("", "Differential Expression", "is greater than", "1.0", 0, 0, "Float", 0);
  d.EnableSave(true);
  {
    BoxScript boxes;
    boxes.Expect("Do you want to save the changes?", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, p::IDC_ANALYSIS_CLOSE));
  }
  arrabel::testing::PumpUntil([] { return Current() == nullptr; });
  EXPECT_EQ(Current(), nullptr);

  // User 1's private view holds every query of the type.
  CAnalysisDlg& admin = Open(1);
  // User 1 gets the queries of users 7 and 9 alike, in order of name behind the new-query entry.
  EXPECT_EQ(Column(admin.Combo(p::IDC_ANALYSIS_QUERY), 1),
            (std::vector<std::string>{p::kNewQueryName, "Empty one", "Held by another", "Liver set"}));
}

TEST_F(Queries, StaleValuesOnLoad) {
  // Gene group 75 is not in the table, amplification type 4 is PCR, and "<Controls>" is no table
  // row but a special entry with the key "Annotation". So one statement of the three is stale,
  // which calls for the message in the singular.
  StoreQuery(91, "One stale", 7, 0,
             {"NULL, 'Gene Group', 'is', '75'", "'and', 'Probe Amplification', 'is', '4'",
              "'and', 'Gene Group', 'is', '<Controls>'"});
  // A key that would select every slide if it ran as SQL, and one with a quote.
  StoreQuery(92, "Two stale", 9, 1,
             {"NULL, 'Differential Expression', 'is greater than', '2.0'", "'and', 'Kiv Barcode', 'is', '7 OR 1=1'",
              "'or', 'Kiv Project Hierarchy Node', 'is', 'P''01'", "'and', 'Kiv Barcode', 'is', '3122'",
              "'and', 'Gene Quorvane Hierarchy Node', 'is', 'x'' OR ''1''=''1'"});
  CAnalysisDlg& d = Open();
  {
    BoxScript boxes;
    boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
    ChooseQuery(d, "One stale");
  }
  EXPECT_EQ(d.Grid()->CellText(0, 4), p::kStaleValue);
  EXPECT_EQ(d.Grid()->CellText(1, 4), "PCR");
  EXPECT_EQ(d.Grid()->CellText(2, 6), "Annotation");
  // The first stale row is selected, matching "the highlighted statement" in the message.
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 0);
  {
    // The public view's first query is loaded at once.
    BoxScript boxes;
    boxes.Expect("2 statements in this query have values that no longer exist in the database.");
    Click(d, p::IDC_ANALYSIS_VIEWKIND, 1, 0);
  }
  EXPECT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_QUERY), 1), "Two stale");
  // The first row is read by its key in column 6, as a number has no name to look up; the other
  // rows are read by the text in column 4. P'01 has to come back as "Liver  study", which shows
  // that a value with a quote in it is still looked up correctly.
  const std::vector<std::string> shown = {d.Grid()->CellText(0, 6), d.Grid()->CellText(1, 4), d.Grid()->CellText(2, 4),
                                          d.Grid()->CellText(3, 4), d.Grid()->CellText(4, 4)};
  EXPECT_EQ(shown, (std::vector<std::string>{"Float", p::kStaleValue, "Liver  study", "05K03122", p::kStaleValue}));
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 1);
}

// Every cell of a stored query is checked as a typed one is: a row with a
// connector, an operator, a value or a bracket count that the builder does
// not write is shown as stale, without its connector and brackets, and no
// text is built from it.
TEST_F(Queries, StoredCellsThatTheBuilderDoesNotWriteAreStale) {
  // Inserted here rather than through StoreQuery, which writes 0 for both bracket counts; these
  // rows need counts of their own.
  Sql("INSERT INTO cust01.tblSQL (SqlID, Name, ChangeDate, OwnerID, Shared, Type, SubType) VALUES "
      "(93, 'Planted', now(), 9, 1, 0, 0)");
  const struct {
    const char* what;
    const char* cells;  // connector, name, operator, value, left and right bracket counts
    bool stale;
    // A stale row loses its brackets. Its connector stays when it is "and" or "or", and the
    // planted one becomes blank. The first row's connector is null, so nothing stands between the
    // square brackets.
    const char* shown;  // as Rows() shows it
  } rows[] = {
      {"a good first row", "NULL, 'Differential Expression', 'is greater than', '2.0', 1, 0", false,
       "[]|(Differential Expression"},
      {"a planted connector",
       "'OR (SELECT count(*) FROM compat.sysdatabases) < 0 OR', 'Kiv Barcode', 'is', '3122', 0, 0", true,
       "|Kiv Barcode"},
      {"a huge bracket count", "'and', 'Kiv Barcode', 'is', '3122', 2000000000, 0", true, "and|Kiv Barcode"},
      {"more brackets than rows", "'and', 'Kiv Barcode', 'is', '3122', 0, 10", true, "and|Kiv Barcode"},
      {"an operator of no criterion", "'and', 'Kiv Barcode', 'is) OR (1=1', '3122', 0, 0", true, "and|Kiv Barcode"},
      {"another kind's operator", "'and', 'Kiv Barcode', 'like', '3122', 0, 0", true, "and|Kiv Barcode"},
      {"a number that is none", "'or', 'Probe 1 S/B', 'is less than', '1) OR (1=1', 0, 0", true, "or|Probe 1 S/B"},
      {"a field of no catalogue", "'or', 'Gene: Name) OR (1=1', 'like', 'x', 0, 0", true, "or|Gene: Name) OR (1=1"},
      {"a good last row", "'or', 'Kiv Barcode', 'is', '3122', 0, 1", false, "or|Kiv Barcode)"},
  };
  // Numbers the statements in table order, so that row i of the grid can be compared with rows[i]
  // below.
  int index = 0;
  for (const auto& r : rows)
    Sql("INSERT INTO cust01.tblSqlStmts (SqlID, StmtIndex, Connector, CriteriaName, Operator, Value, LeftBracketCount,"
        " RightBracketCount) VALUES (93, " +
        std::to_string(index++) + ", " + r.cells + ")");
  CAnalysisDlg& d = Open();
  {
    BoxScript boxes;
    // Seven of the nine rows are stale. The count of 10 right brackets is one of them because it
    // exceeds the nine rows of the query, while the single brackets of the first and last rows
    // make a pair and are kept.
    boxes.Expect("7 statements in this query have values that no longer exist in the database.");
    Click(d, p::IDC_ANALYSIS_VIEWKIND, 1, 0);
  }
  ASSERT_EQ(hostrel::GetComboText(d.Combo(p::IDC_ANALYSIS_QUERY), 1), "Planted");
  ASSERT_EQ(d.Grid()->GetRows(), static_cast<long>(std::size(rows)));
  const std::vector<std::string> shown = Rows(d);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(d.Grid()->CellText(static_cast<long>(i), 4) == p::kStaleValue, rows[i].stale) << rows[i].what;
    EXPECT_EQ(shown[i], rows[i].shown) << rows[i].what;
  }
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 1);
  // No text is built while a stale row is there.
  std::string where;
  {
    BoxScript boxes;
    boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
    // Here -1 means that the query was not built. The text is looked at as well, because a refused
    // build must not leave part of a stored cell behind in it.
    EXPECT_EQ(d.BuildQuery(where), -1);
  }
  EXPECT_EQ(where.find("sysdatabases"), std::string::npos) << where;
}

// The cells that reach the text are checked when the text is built, too.
TEST_F(Queries, OnlyAndOrAndBracketsReachTheText) {
  CAnalysisDlg& d = Open();
  ChooseType(d, p::kGeneralQuery);
  d.AddCriteriaRow("", "Differential Expression", "is greater than", "2.0", 1, 0, "Float", 0);
  d.AddCriteriaRow("or", "Probe 1 S/B", "is less than", "1.0", 0, 1, "Float", 0);
  std::string where;
  // The result is the number of criteria, here 2. In the text the numbers stand ten times as large
  // as typed: 2.0 becomes 20.0 and 1.0 becomes 10.0. The row's brackets enclose both conditions.
  ASSERT_EQ(d.BuildQuery(where), 2);
  EXPECT_EQ(where, "  (  ((DiffExpr > 20.0) OR (P1STB  < 10.0)))");
  // Column 0 is the connector, 1 the left and 5 the right brackets. These cells go into the text
  // as they are and not as a looked-up key, so each must be refused when it holds anything else.
  for (const auto& [column, text] :
       std::vector<std::pair<int, std::string>>{{0, "OR 1=1 OR"}, {1, "(1=1 OR"}, {5, ") OR 1=1"}}) {
    hostrel::CSSDBGrid* grid = d.Grid();
    const std::string before = grid->CellText(1, column);
    grid->SetCellText(1, column, text);
    BoxScript boxes;
    boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
    EXPECT_EQ(d.BuildQuery(where), -1) << text;
    // Puts the good cell back, so that each round has a single bad cell and the message can be due
    // to that one alone.
    grid->SetCellText(1, column, before);
  }
}

TEST_F(Queries, AdditionsFromOtherWindows) {
  // With no builder window open, both calls give 0 and there is no grid to add to.
  EXPECT_EQ(AnalysisAddCloneID("Q'1"), 0);
  EXPECT_EQ(AnalysisAddProbeBarcode("05P03112"), 0);
  CAnalysisDlg& d = Open();
  EXPECT_EQ(AnalysisAddCloneID("Q'1"), 1);
  // The result 1 says that the window is there, not that a row was added: neither the unknown
  // clone nor the barcode with a quote leaves a row. Four calls make the two rows checked below.
  EXPECT_EQ(AnalysisAddCloneID("unknown"), 1);
  EXPECT_EQ(AnalysisAddProbeBarcode("05P03112"), 1);
  EXPECT_EQ(AnalysisAddProbeBarcode("05P0'999"), 1);
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"[or]|Gene Quorvane Clone ID", "and|Probe Barcode"}));
  // The other window passes a name or barcode, and the row holds the key found for it: 3161 for
  // Q'1 and 3112 for 05P03112.
  EXPECT_EQ(d.Grid()->CellText(0, 6), "3161");
  EXPECT_EQ(d.Grid()->CellText(1, 6), "3112");
  EXPECT_EQ(hostrel::GetFirstSelectedRow(d.Grid()), 1);
  EXPECT_TRUE(d.IsModified());
}

TEST_F(Queries, CriteriaOutput) {
  CAnalysisDlg& d = Open();
  AddTwoRows(d);
  SaveAs(d, "Liver set");
  arrabel::testing::SaveScreenshot(d, "query_builder_saved");
  const std::filesystem::path out = OutputDir();
  const std::filesystem::path pdf = out / "query_criteria.pdf";
  // Removes the output of an earlier run, so that finding the file afterwards proves that this run
  // printed it.
  std::filesystem::remove(pdf);
  d.Grid()->SetPrintOutputFile(pdf.string());
  const std::string printedFrom = Today();
  ASSERT_TRUE(arrabel::testing::ClickWindowContextMenuItem(d, {"Print Search Criteria..."}));
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = (out / "query_criteria.txt").string();
  // Needs pdftotext on the path; a result other than 0 stops the test before it reads a text file
  // that was not written. The -layout option keeps words of one line together, which the title
  // check relies on.
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf.string() + "' '" + text + "'").c_str()), 0);
  const std::string printed = ReadFile(text);
  // pdftotext joins the footer's blanks and sets "ff" as one glyph.
  // The title is dated the day it prints, which may turn meanwhile.
  EXPECT_TRUE(printed.find("Query Liver set " + printedFrom) != std::string::npos ||
              printed.find("Query Liver set " + Today()) != std::string::npos)
      << printed;
  for (const std::string& part : {std::string("Generated by Quorvane Arrabel. Page 1"), std::string("Expression"),
                                  std::string("is greater than"), std::string("Housekeeping")})
    EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;

  // The export through the right-button menu.
  const std::filesystem::path exported = out / "query_criteria_export.txt";
  std::filesystem::remove(exported);
  // The menu is built apart from the window to check its entries without showing it. The clicks
  // below go through the window's own menu.
  QMenu menu;
  d.BuildCriteriaMenu(menu);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Print Search Criteria...");
  {
    arrabel::testing::ChooserScript choosers;
    // Cancelling the file chooser must end the export without creating a file.
    choosers.ExpectCancel("");
    EXPECT_TRUE(arrabel::testing::ClickWindowContextMenuItem(d, {"Export Search Criteria..."}));
  }
  EXPECT_FALSE(std::filesystem::exists(exported));
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", exported.string());
  ASSERT_TRUE(arrabel::testing::ClickWindowContextMenuItem(d, {"Export Search Criteria..."}));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  EXPECT_EQ(choosers.Shown()[0].request.filter, "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|");
  EXPECT_EQ(choosers.Shown()[0].request.fileName, "Query");
  const std::string rows = out.string() + "/query_criteria_rows.txt";
  // Reads the export with Python's csv module, an independent reader, so tabs and quoting are
  // undone as another program would undo them. Cells are then joined with "|" to make empty ones
  // visible. A failing script gives a result other than 0 and stops the test.
  ASSERT_EQ(std::system(("python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], newline='', "
                         "encoding='utf-8'), delimiter='\\t')); open(sys.argv[2], 'w').write('\\n'.join('|'.join(x) "
                         "for x in r))\" '" +
                         exported.string() + "' '" + rows + "'")
                            .c_str()),
            0);
  // The connector and bracket columns have empty headings. The first row shows no connector,
  // although one is held for it, and the group's brackets stand in cells of their own in the
  // second and the last column.
  EXPECT_EQ(ReadFile(rows),
            "||Criteria|Operator|Value|\n|(|Differential Expression|is greater than|2.0|\nor||Gene "
            "Group|is|Housekeeping|)");
}

}  // namespace
