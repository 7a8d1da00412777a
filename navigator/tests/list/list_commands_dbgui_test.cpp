// What the list pane does with its rows: header sorting with the suffix the
// next query keeps, find with its end question, the tab-delimited export,
// the printed header and footer, the command states, the branch commands
// against recording stand-ins of libraries not built yet, a command whose
// library is missing, and the search lists' appended rows.

#include <QAbstractItemView>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ListFixture.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "navigator/Navigator.h"
#include "navigator/navigator/BranchCommands.h"
#include "navigator/navigator/CoolBar.h"
#include "navigator/navigator/FindDlg.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navtest;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::PumpUntil;
using platform::ui::Dialog;

namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path OutputDir() {
  std::filesystem::path dir = platform::TempDirectory() / "navigator-list";
  std::filesystem::create_directories(dir);
  return dir;
}

// The first visible cell (column 1) of each row.
std::vector<std::string> Barcodes(hostrel::CSSDBGrid* grid) {
  std::vector<std::string> out;
  for (long r = 0; r < grid->GetRows(); ++r) out.push_back(grid->CellText(r, 1));
  return out;
}

struct SortStep {
  std::vector<std::string> folder;
  std::string item;
  int click;  // -1: no click, the item is only shown
  int sortColumn;
  bool ascending;
  std::vector<std::string> firstCells;
  std::string suffix;  // how the list text ends when queried again
  bool ties = false;   // equal values: the server's order among them is its own
};

TEST_F(ListTest, HeaderClicksSortByTheIdExceptInThePlateSetPlates) {
  Open();
  const SortStep steps[] = {
      // The barcode sorts by the hidden id: sorted on it already, it reverses.
      {{"Array Designs"},
       "Human 10K",
       1,
       0,
       false,
       {"KIV00020", "KIV00015", "KIV00012", "KIV00003", "KIV00002", "KIV00001"},
       " ORDER BY Kiv.NumericID DESC "},
      // Another item of the branch keeps its order.
      {{"Array Designs"}, "Human 10K B", -1, 0, false, {}, "BatchType.DesignID = 2 ORDER BY Kiv.NumericID DESC "},
      {{"Array Designs"},
       "Human 10K",
       4,
       4,
       true,
       // Stable: equal names keep the order they had.
       {"KIV00020", "KIV00002", "KIV00015", "KIV00012", "KIV00003", "KIV00001"},
       " ORDER BY Probe1.Name ASC ",
       true},
      // The index sorts by itself.
      {{"Production", "PlateSets"},
       "PS0001",
       1,
       1,
       false,
       {"8", "7", "6", "5", "4", "3", "2", "1"},
       " ORDER BY DesignDtls.PlateIndex DESC "},
      // "Pico" holds a constant: its click sorts nothing.
      {{"Production", "PlateSets"},
       "PS0001",
       15,
       1,
       false,
       {"8", "7", "6", "5", "4", "3", "2", "1"},
       " ORDER BY DesignDtls.PlateIndex DESC "},
  };
  for (const SortStep& step : steps) {
    SCOPED_TRACE(step.item + " column " + std::to_string(step.click));
    Show(Row(step.folder, step.item));
    if (step.click >= 0) ClickHeader(step.click);
    navigator::CNavigatorBranch* branch = dlg->Pane()->CurrentBranch();
    EXPECT_EQ(branch->sortColumn, step.sortColumn);
    EXPECT_EQ(branch->sortAscending, step.ascending);
    if (!step.firstCells.empty()) {
      std::vector<std::string> cells = Barcodes(dlg->Pane()->Grid());
      EXPECT_EQ(cells, step.firstCells);
    }
    ASSERT_EQ(dlg->Pane()->Update(), 1);
    dlg->Pane()->CurrentResults()->WaitForDoneEvent();
    const std::string sql = dlg->Pane()->LastSql();
    ASSERT_GE(sql.size(), step.suffix.size());
    EXPECT_EQ(sql.substr(sql.size() - step.suffix.size()), step.suffix);
    EXPECT_EQ(dlg->Pane()->CurrentResults()->GetError(), "");
    if (!step.firstCells.empty() && !step.ties) {
      QApplication::processEvents();
      EXPECT_EQ(Barcodes(dlg->Pane()->Grid()), step.firstCells);
    }
  }
}

TEST_F(ListTest, FindGoesThroughTheMatchesAndOffersToTurnAtTheEnd) {
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  hostrel::CSSDBGrid* grid = dlg->Pane()->Grid();
  navigator::CNavigatorBranch* branch = dlg->Pane()->CurrentBranch();
  BoxScript boxes;
  boxes.Expect("Finished searching for 'KIV0000'.\nDo you want to change search direction ?", platform::IDYES);
  std::vector<long> found;
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Find Array");
    EXPECT_EQ(d.GetString(navigator::IDC_FIND_PROPERTY, 0), "Barcode");
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    arrabel::testing::TypeInto(d, navigator::IDC_FIND_VALUE, "  ");
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    arrabel::testing::TypeInto(d, navigator::IDC_FIND_VALUE, "KIV0000 ");
    EXPECT_EQ(d.ItemText(navigator::IDC_FIND_VALUE), "KIV0000 ");
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_WHOLE), 1);
    arrabel::testing::ClickOn(d, navigator::IDC_FIND_WHOLE);
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_DOWN), 1);
    // Down through the three matches, then the question, then up.
    for (int i = 0; i < 4; ++i) {
      arrabel::testing::ClickOn(d, platform::IDOK);
      found.push_back(hostrel::GetFirstSelectedRow(grid));
    }
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_UP), 1);
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_DOWN), 0);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  dlg->Pane()->Command(navigator::ID_LOCAL_FIND);
  EXPECT_EQ(found, (std::vector<long>{0, 1, 2, 1}));
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(branch->findColumn, 1);
  EXPECT_EQ(branch->findText, "KIV0000");
  EXPECT_FALSE(branch->findDown);
  EXPECT_TRUE(branch->findPartial);
  EXPECT_EQ(hostrel::NumItemsSelected(grid, nullptr, nullptr), 1);

  // Opened again it starts from the last search; a whole word up from the
  // second row finds nothing, and turned down it finds the fifth.
  boxes.Expect("Finished searching for 'Liver'.\nDo you want to change search direction ?", platform::IDYES);
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.ItemText(navigator::IDC_FIND_VALUE), "KIV0000");
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_UP), 1);
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_WHOLE), 0);
    d.SetCurSel(navigator::IDC_FIND_PROPERTY, d.FindStringExact(navigator::IDC_FIND_PROPERTY, "Probe2 Name"));
    arrabel::testing::ClearByKeys(d, navigator::IDC_FIND_VALUE);
    arrabel::testing::TypeInto(d, navigator::IDC_FIND_VALUE, "Liver");
    arrabel::testing::ClickOn(d, navigator::IDC_FIND_WHOLE);
    arrabel::testing::ClickOn(d, platform::IDOK);
    EXPECT_EQ(hostrel::GetFirstSelectedRow(grid), 4);  // KIV00015
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_DOWN), 1);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  dlg->Pane()->Command(navigator::ID_LOCAL_FIND);
  EXPECT_EQ(branch->findColumn, 6);
  EXPECT_TRUE(branch->findDown);
  EXPECT_EQ(boxes.Shown().size(), 2u);
}

TEST_F(ListTest, TheExportWritesTheShownColumnsAsTabDelimitedText) {
  // A TAB and a line break in cells, written as blanks.
  Sql("UPDATE cust01.tblProbe SET Name = E'colon\\tleft' WHERE NumericID = 102;"
      "UPDATE cust01.tblProbe SET Name = E'liver\\r\\nright' WHERE NumericID = 101;");
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  const std::filesystem::path file = OutputDir() / "design.txt";
  std::filesystem::remove(file);
  {
    ChooserScript choosers;
    choosers.ExpectCancel("Save As");
    dlg->Pane()->Command(navigator::ID_EXPORT_GRID);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  ChooserScript choosers;
  choosers.Expect("Save As", "  " + file.string() + " ");
  dlg->Pane()->Command(navigator::ID_EXPORT_GRID);
  ASSERT_EQ(choosers.Shown().size(), 1u);
  const platform::FileDialogRequest request = choosers.Shown()[0].request;
  EXPECT_EQ(request.kind, platform::FileDialogKind::Save);
  EXPECT_EQ(request.fileName, "Human 10K");
  EXPECT_EQ(request.defaultExtension, "txt");
  EXPECT_EQ(request.filter, "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|");
  EXPECT_EQ(request.flags, platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR);
  EXPECT_EQ(ReadFile(file), ReadFile(arrabel::testing::SourceDir() / "navigator/tests/list/data/design_arrays.tsv"));
}

TEST_F(ListTest, ThePrintedPagesCarryTheItemInTheHeaderAndThePageInTheFooter) {
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  const std::filesystem::path pdf = OutputDir() / "design.pdf";
  std::filesystem::remove(pdf);
  hostrel::CSSDBGrid* grid = dlg->Pane()->Grid();
  std::string header, footer;
  QObject::connect(grid, &hostrel::CSSDBGrid::PrintBegin, grid, [&](hostrel::CSSPrintInfo* info) {
    header = info->GetPageHeader();
    footer = info->GetPageFooter();
  });
  grid->SetPrintOutputFile(pdf.string());
  dlg->Pane()->Command(navigator::ID_PRINT_GRID);
  EXPECT_EQ(header, "Array properties for  (Human 10K)");
  EXPECT_EQ(footer, "Generated by Quorvane Arrabel.   Page <page number>");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string text;
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0) << text;
  // The text read back from the page has its runs of blanks as one.
  EXPECT_NE(text.find("Array properties for (Human 10K)"), std::string::npos) << text;
  EXPECT_NE(text.find("Generated by Quorvane Arrabel. Page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("KIV00020"), std::string::npos) << text;
}

// --- Recording stand-ins of the element display and the graph ---

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "|") + p;
  return out;
}

int InitializeElementDisplay(const char* condition, long options, long sort, long value) {
  Calls().push_back(Join(
      {"InitializeElementDisplay", condition, std::to_string(options), std::to_string(sort), std::to_string(value)}));
  return 1;
}
int OptimizeElementDisplayQuery(long mask, long flags) {
  Calls().push_back(Join({"OptimizeElementDisplayQuery", std::to_string(mask), std::to_string(flags)}));
  return 1;
}
int ShowElementDisplay(long value) {
  Calls().push_back(Join({"ShowElementDisplay", std::to_string(value)}));
  return 1;
}
int LocationDialog(const char* text, QWidget* parent) {
  Calls().push_back(Join({"LocationDialog", text, parent ? "window" : "none"}));
  return 1;
}
int InitializeGraphDisplay(const char* dataSource, const char* database, const char* user, const char* password,
                           const char* dataPath, const char* condition, long mode, long value) {
  Calls().push_back(Join({"InitializeGraphDisplay", dataSource, database, user, password, dataPath, condition,
                          std::to_string(mode), std::to_string(value)}));
  return 1;
}
int OptimizeGraphQuery(long mask, long mode) {
  Calls().push_back(Join({"OptimizeGraphQuery", std::to_string(mask), std::to_string(mode)}));
  return 1;
}
int KivGroupsDialog(const char* selection, QWidget* parent) {
  Calls().push_back(Join({"KivGroupsDialog", selection, parent ? "window" : "none"}));
  return 1;
}
int ShowGraphDisplay() {
  Calls().push_back("ShowGraphDisplay");
  return 1;
}
int ObjectTreeDialog(long mode, long*) {
  Calls().push_back(Join({"ObjectTreeDialog", std::to_string(mode)}));
  return 0;
}

const platform::ExportRegistration kStandIns[] = {
    {"Image", "InitializeElementDisplay", &InitializeElementDisplay},
    {"Image", "OptimizeElementDisplayQuery", &OptimizeElementDisplayQuery},
    {"Image", "ShowElementDisplay", &ShowElementDisplay},
    {"Image", "LocationDialog", &LocationDialog},
    {"Plotwell", "InitializeGraphDisplay", &InitializeGraphDisplay},
    {"Plotwell", "OptimizeGraphQuery", &OptimizeGraphQuery},
    {"Plotwell", "ShowGraphDisplay", &ShowGraphDisplay},
    {"Panelry", "KivGroupsDialog", &KivGroupsDialog},
    {"hierarchy", "ObjectTreeDialog", &ObjectTreeDialog},
};

struct CommandCase {
  std::vector<int> rows;  // grid rows clicked, the later ones with Ctrl
  std::vector<int> enabled;
  int command;  // 0: none pressed
  std::vector<std::string> calls;
};

TEST_F(ListTest, TheArrayCommandsHandTheSelectedIdsToTheirLibraries) {
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  const navigator::NavigatorConnection& c = navigator::Connection();
  const std::vector<int> all = {32780, 32782, 32783, 32785, 32786, 32787, 32788};
  // Rows 3, 4 and 5 are the arrays 12, 15 and 20; 15 is not analysed.
  const CommandCase cases[] = {
      {{}, {}, 0, {}},
      {{4}, {32780}, 0, {}},
      {{3, 4, 5},
       {32782, 32783},
       32782,
       {"InitializeElementDisplay|KIV.NumericID in (12, 15, 20)|2|-1|0", "OptimizeElementDisplayQuery|1|2",
        "ShowElementDisplay|0"}},
      {{3, 4, 5},
       {32782, 32783},
       32783,
       {Join({"InitializeGraphDisplay", c.dataSource, c.databaseName, c.userName, c.password, c.custDataPath,
              "KIV.NumericID in (12, 15, 20) AND Element.CalibDiffExpr IS NOT NULL ", "1", "0"}),
        "OptimizeGraphQuery|1|1", "ShowGraphDisplay"}},
      {{3},
       {32780, 32782, 32783, 32785, 32786, 32787},
       32785,
       {"LocationDialog|FROM Cust01.dbo.tblElement Element WHERE Element.KivID = 12|window"}},
  };
  hostrel::CSSDBGrid* grid = dlg->Pane()->Grid();
  for (const CommandCase& k : cases) {
    SCOPED_TRACE("command " + std::to_string(k.command) + " on " + std::to_string(k.rows.size()) + " rows");
    hostrel::ClearSelected(grid);
    for (std::size_t i = 0; i < k.rows.size(); ++i) ClickRow(k.rows[i], i > 0);
    EXPECT_EQ(hostrel::NumItemsSelected(grid, nullptr, nullptr), static_cast<int>(k.rows.size()));
    std::vector<int> enabled;
    for (int id : all)
      if (dlg->Pane()->CoolBar()->IsButtonEnabled(id)) enabled.push_back(id);
    EXPECT_EQ(enabled, k.enabled);
    Calls().clear();
    if (k.command) PressButton(k.command);
    EXPECT_EQ(Calls(), k.calls);
  }
  EXPECT_EQ(dlg->Pane()->SelectionText(true), "12");
}

// The count row's first cell is the folder's name, which is no id: the group
// dialog opens without a selection, from the button and from a double-click.
TEST_F(ListTest, TheGroupCountOpensItsGroupDialogWithoutASelection) {
  Open();
  Show(Row({"Data Groups"}, "Array Groups"));
  Calls().clear();
  PressButton(32780);
  EXPECT_TRUE(Calls().empty());  // no row chosen
  ClickRow(0);
  PressButton(32780);
  QTableView* table = dlg->Pane()->Grid()->Table();
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                     table->visualRect(table->model()->index(0, 1)).center());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"KivGroupsDialog||window", "KivGroupsDialog||window"}));
}

// The stand-in hierarchy module has the project window only, so the gene
// hierarchy's window is not installed whatever the build holds.
TEST_F(ListTest, ACommandOfALibraryNotInstalledSaysSo) {
  Open();
  const std::int32_t projects = Item({"Hierarchy", "Projects"});
  Calls().clear();
  dlg->OnRClickTree(0, 0, projects);
  dlg->Command(32891);  // the folder menu's Info item
  EXPECT_EQ(Calls(), std::vector<std::string>{"ObjectTreeDialog|0"});
  const std::int32_t genes = Item({"Hierarchy", "Gene Function"});
  BoxScript boxes;
  boxes.Expect("HierarchyDialog is not installed (module hierarchy).");
  dlg->OnRClickTree(0, 0, genes);
  dlg->Command(32891);
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(ListTest, TheFoundArraysShowTheRowsAppendedBySearches) {
  Open();
  const std::int32_t arrays = Item({"Find", "Arrays"});
  Show(arrays);
  EXPECT_TRUE(GridRows().empty());
  BoxScript boxes;
  boxes.Expect("2 item(s) added.");
  PickInSlideSearch({1, 3});
  dlg->OnRClickTree(0, 0, arrays);
  dlg->Command(navigator::ID_TREE_FIND_OBJECTS);
  // Up to the analysis date, which the search hands over as the zero date
  // where the array has none.
  auto withoutDate = [this] {
    std::vector<std::string> rows = GridRows();
    for (std::string& row : rows) row.erase(row.rfind('|'));
    return rows;
  };
  const std::vector<std::string> appended = {"KIV00002|Human 10K|||||BATCH010",
                                             "KIV00012|Human 10K|PRB00101|liver|||BATCH011"};
  EXPECT_EQ(withoutDate(), appended);
  Show(Row({"Array Designs"}, "Human 10K"));
  Show(Row({"Production"}, "PlateSets"));
  Show(arrays);
  EXPECT_EQ(withoutDate(), appended);
  EXPECT_EQ(dlg->Pane()->GridCaption(), "Array Details for (Arrays)");
}

TEST_F(ListTest, AScreenshotOfAPlateSet) {
  Open();
  Show(Row({"Production", "PlateSets"}, "PS0001"));
  ClickRow(0);
  // The tool bar lays its new buttons out once events are processed.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  const std::filesystem::path file = arrabel::testing::SaveScreenshot(*dlg, "navigator-list-plate-set");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace

namespace {

// Only whole numbers of a selection reach a command's SQL.
TEST(NumericSelection, KeepsTheIdsAndDropsAnythingElse) {
  const std::pair<const char*, const char*> cases[] = {
      {"12, 15, 20", "12, 15, 20"}, {"12", "12"},          {"-3,4", "-3, 4"},    {"", ""},
      {"12, 15) OR (1=1", "12"},    {" 0 AND 1=0 ", ""},   {"Array Groups", ""}, {"12, , 20", "12, 20"},
      {"99999999999", ""},          {"1e5, 0x10, 7", "7"},
  };
  for (const auto& [selection, ids] : cases) EXPECT_EQ(navigator::NumericSelection(selection), ids) << selection;
}

// The navigator's calls of the dialog library's built entries have the
// exports' own shapes, so the typed calls reach them.
TEST(NavigatorOpenCalls, TheBuiltEntriesHaveTheListedShapes) {
  namespace oc = panelry::open_calls;
  static_assert(std::is_same_v<decltype(&DisplayQCReport), int (*)(const char*)>);
  static_assert(
      std::is_same_v<decltype(&PlateProcessingDialog), int (*)(const char*, const char*, const char*, QWidget*)>);
  static_assert(
      std::is_same_v<decltype(&ProbeProcessingDialog), int (*)(const char*, const char*, const char*, QWidget*)>);
  const std::pair<const char*, oc::Shape> rows[] = {{"DisplayQCReport", oc::Shape::Text},
                                                    {"PlateProcessingDialog", oc::Shape::Processing},
                                                    {"ProbeProcessingDialog", oc::Shape::Processing},
                                                    {"PlatesDialog", oc::Shape::SelectionParent}};
  for (const auto& [name, shape] : rows) {
    const oc::OpenCall* row = oc::Find("Panelry", name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->shape, shape) << name;
    EXPECT_TRUE(oc::IsAvailable("Panelry", name)) << name;
  }
}

}  // namespace
