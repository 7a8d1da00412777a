// What the list pane does with its rows: header sorting with the suffix the
// next query keeps, find with its end question, the tab-delimited export,
// the printed header and footer, the command states, the branch commands
// opening the windows of the libraries the program loads by name, and the
// search lists' appended rows.

#include <QAbstractItemView>
#include <QApplication>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "ListFixture.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/panelry/slidegroups/KivGroups.h"
#include "dialogs/tests/support/HostWindows.h"
#include "graphing/plotwell/GraphDlg.h"
#include "navigator/Navigator.h"
#include "navigator/navigator/BranchCommands.h"
#include "navigator/navigator/CoolBar.h"
#include "navigator/navigator/FindDlg.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TabText.h"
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
    EXPECT_TRUE(arrabel::testing::TypeInto(d, navigator::IDC_FIND_VALUE, "  "));
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, navigator::IDC_FIND_VALUE, "KIV0000 "));
    EXPECT_EQ(d.ItemText(navigator::IDC_FIND_VALUE), "KIV0000 ");
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_WHOLE), 1);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, navigator::IDC_FIND_WHOLE));
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_DOWN), 1);
    // Down through the three matches, then the question, then up.
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
      found.push_back(hostrel::GetFirstSelectedRow(grid));
    }
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_UP), 1);
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_DOWN), 0);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // Local Find is the main window's View menu item, which sends its window
  // the command; this window stands without a main window.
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
    EXPECT_TRUE(arrabel::testing::PickIndex(d, navigator::IDC_FIND_PROPERTY,
                                            d.FindStringExact(navigator::IDC_FIND_PROPERTY, "Probe2 Name")));
    EXPECT_TRUE(arrabel::testing::ClearByKeys(d, navigator::IDC_FIND_VALUE));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, navigator::IDC_FIND_VALUE, "Liver"));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, navigator::IDC_FIND_WHOLE));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    EXPECT_EQ(hostrel::GetFirstSelectedRow(grid), 4);  // KIV00015
    EXPECT_EQ(d.IsItemChecked(navigator::IDC_FIND_DOWN), 1);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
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
    ASSERT_TRUE(ChooseInListMenu(0, "Export Grid Data..."));
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  ChooserScript choosers;
  choosers.Expect("Save As", "  " + file.string() + " ");
  ASSERT_TRUE(ChooseInListMenu(0, "Export Grid Data..."));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  const platform::FileDialogRequest request = choosers.Shown()[0].request;
  EXPECT_EQ(request.kind, platform::FileDialogKind::Save);
  EXPECT_EQ(request.fileName, "Human 10K");
  EXPECT_EQ(request.defaultExtension, "txt");
  EXPECT_EQ(request.filter, "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|");
  EXPECT_EQ(request.flags, platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR);
  // The shown columns by their captions, then one line per array in the
  // list's order, each line ended by CR LF and its cells separated by TAB; a
  // TAB, CR or LF inside a cell is written as a blank. The values are the
  // fixture's: the batch type's name through its look-up, dates MM/DD/YYYY.
  std::string fault;
  const auto lines = arrabel::testing::TabLines(ReadFile(file), &fault);
  EXPECT_EQ(fault, "");
  using Line = std::vector<std::string>;
  EXPECT_EQ(
      lines,
      (std::vector<Line>{
          {"Barcode", "Name", "Probe1", "Probe1 Name", "Probe2", "Probe2 Name", "Batch", "Analyze Date"},
          {"KIV00001", "Human 10K", "PRB00101", "liver  right", "PRB00102", "colon left", "BATCH010", "03/04/2026"},
          {"KIV00002", "Human 10K", "", "", "", "", "BATCH010", ""},
          {"KIV00003", "Human 10K", "PRB00101", "liver  right", "PRB00102", "colon left", "BATCH011", ""},
          {"KIV00012", "Human 10K", "PRB00101", "liver  right", "", "", "BATCH011", "05/06/2026"},
          {"KIV00015", "Human 10K", "PRB00102", "colon left", "PRB00101", "liver  right", "BATCH011", ""},
          {"KIV00020", "Human 10K", "", "", "PRB00102", "colon left", "BATCH011", "07/08/2026"},
      }));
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
  ASSERT_TRUE(ChooseInListMenu(0, "Print Grid Data..."));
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

// --- The branch commands through the libraries the program loads by name ---

// The main window's host of frames, the dialog library configured as the
// program configures it after logon (which hands the element display its
// login by name).
class HostedListTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    ASSERT_EQ(hosts_.Configure("Cust01", "01", "/data/cust01", arrabel::testing::Dsn(), 7), 1);
  }
  void TearDown() override {
    hostrel::KillOpenDlgs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ListTest::TearDown();
  }

  // The frame's caption of the window in the slot, empty when none is open.
  std::string Caption(int slot) {
    QWidget* w = hostrel::IsDlgActive(slot) ? hostrel::GetDlg(slot) : nullptr;
    return w ? hosts_.Host().Caption(hosts_.Host().FrameIdOf(w)) : "";
  }
  static platform::ui::Dialog* Window(int slot) {
    return hostrel::IsDlgActive(slot) ? dynamic_cast<platform::ui::Dialog*>(hostrel::GetDlg(slot)) : nullptr;
  }
  static void CloseWindow(int slot) {
    if (platform::ui::Dialog* w = Window(slot)) platform::ui::PostMessage(w, platform::ui::WM_CLOSE);
    PumpUntil([slot] { return hostrel::IsDlgActive(slot) == 0; });
  }

  panelry_test::HostWindows hosts_;
};

// Arrays 12 and 20 analysed: two and one elements on plate 201, genes
// TP53 and BRCA1, in a batch of one array of 2 x 2 elements; array 15 has
// none.
void LayElements() {
  Sql(R"(
UPDATE cust01.tblKIV SET Probe1ID = 101, Probe2ID = 102 WHERE NumericID IN (12, 20);
UPDATE cust01.tblKIV SET NumElements = 4 WHERE NumericID IN (12, 20);
UPDATE cust01.tblBatch SET RowsOfArrays = 1, ColsOfArrays = 1, RowsPerArray = 2, ColsPerArray = 2, TipRows = 1,
  TipCols = 1 WHERE NumericID = 11;
DELETE FROM cust01.tblElement; DELETE FROM cust01.tblWell;
INSERT INTO cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol) VALUES (201, 1, 1, 'A', 1), (201, 2, 2, 'A', 2);
INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,
  P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid) VALUES
  (12, 1, 201, 1, 1000, 20, 50, 2000, 2000, 30, 60, 120, 120, 2, 1),
  (12, 2, 201, 2, 1500, 20, 50, 500, 500, 30, 60, -150, -150, 2, 1),
  (20, 1, 201, 1, 800, 20, 50, 900, 900, 30, 60, 10, 10, 2, 1);
)");
}

// The texts the window shows in its labels and boxes.
std::vector<std::string> ShownTexts(QWidget* w) {
  std::vector<std::string> out;
  for (QLabel* label : w->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
  for (QLineEdit* box : w->findChildren<QLineEdit*>()) out.push_back(box->text().toStdString());
  return out;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The graph's chart title and the graph types it offers for its rows.
std::string GraphShown(platform::ui::Dialog* w) {
  std::string out;
  for (QChartView* view : w->findChildren<QChartView*>()) out += view->chart()->title().toStdString();
  for (int i = 0; i < w->GetCount(plotwell::IDC_GRAPH_TYPE); ++i)
    out += "|" + w->GetString(plotwell::IDC_GRAPH_TYPE, i);
  return out;
}

TEST_F(HostedListTest, TheArrayCommandsOpenTheirWindowsOnTheSelectedArrays) {
  LayElements();
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  const std::vector<int> all = {32780, 32782, 32783, 32785, 32786, 32787, 32788};
  hostrel::CSSDBGrid* grid = dlg->Pane()->Grid();
  auto select = [&](const std::vector<int>& rows) {
    hostrel::ClearSelected(grid);
    for (std::size_t i = 0; i < rows.size(); ++i) ClickRow(rows[i], i > 0);
    EXPECT_EQ(hostrel::NumItemsSelected(grid, nullptr, nullptr), static_cast<int>(rows.size()));
    std::vector<int> enabled;
    for (int id : all)
      if (dlg->Pane()->CoolBar()->IsButtonEnabled(id)) enabled.push_back(id);
    return enabled;
  };
  // Rows 3, 4 and 5 are the arrays 12, 15 and 20; 15 is not analysed.
  EXPECT_EQ(select({}), std::vector<int>{});
  EXPECT_EQ(select({4}), std::vector<int>{32780});
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::ElementDisplaySlot), 0);

  // The element display of the three arrays: the elements of 12 and 20.
  EXPECT_EQ(select({3, 4, 5}), (std::vector<int>{32782, 32783}));
  PressButton(32782);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::ElementDisplaySlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::ElementDisplaySlot), "Element Display");
  {
    const std::vector<std::string> texts = ShownTexts(Window(hostrel::ElementDisplaySlot));
    for (const char* cell : {"KIV00012 (1)", "KIV00012 (2)", "KIV00020 (1)", "TP53", "BRCA1"})
      EXPECT_TRUE(Has(texts, cell)) << cell << " in " << ::testing::PrintToString(texts);
    EXPECT_FALSE(Has(texts, "KIV00015 (1)"));
  }

  // The graph of the same arrays' elements (none of them left out, or it
  // would say so and close).
  PressButton(32783);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::GraphSlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::GraphSlot), "Data Visualization");
  EXPECT_EQ(GraphShown(Window(hostrel::GraphSlot)),
            "Cy3/Cy5 Graph|Cy3 vs. Cy5|Differential Expression|Absolute "
            "Differential Expression|Differential Expression Histogram");

  // The location map of one array.
  EXPECT_EQ(select({3}), (std::vector<int>{32780, 32782, 32783, 32785, 32786, 32787}));
  PressButton(32785);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::LocationMapSlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::LocationMapSlot), "Element Location");
  {
    const std::vector<std::string> texts = ShownTexts(Window(hostrel::LocationMapSlot));
    for (const char* shown : {"KIV00012", "Human 10K", "4"})
      EXPECT_TRUE(Has(texts, shown)) << shown << " in " << ::testing::PrintToString(texts);
  }
  EXPECT_EQ(dlg->Pane()->SelectionText(true), "12");
}

// The count row's first cell is the folder's name, which is no id: the group
// window opens without a group chosen, from the button and from a double-click.
TEST_F(HostedListTest, TheGroupCountOpensTheGroupWindowWithoutAGroup) {
  Open();
  Show(Row({"Data Groups"}, "Array Groups"));
  // No row chosen: the button is greyed, and nothing opens.
  EXPECT_FALSE(dlg->Pane()->CoolBar()->IsButtonEnabled(32780));
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::SlideGroupsSlot), 0);
  ClickRow(0);
  PressButton(32780);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlideGroupsSlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::SlideGroupsSlot), "KIV Groups");
  platform::ui::Dialog* groups = Window(hostrel::SlideGroupsSlot);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->ItemText(panelry::IDC_KIVGROUPS_NAME), "");
  EXPECT_EQ(groups->ItemAs<hostrel::CSSDBGrid>(panelry::IDC_KIVGROUPS_MEMBERS)->GetRows(), 0);
  CloseWindow(hostrel::SlideGroupsSlot);
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*dlg->Pane()->Grid(), 0, 1));
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlideGroupsSlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::SlideGroupsSlot), "KIV Groups");
}

// The folder menu's Info item of the project hierarchies opens the project
// window, nothing chosen in it yet.
TEST_F(HostedListTest, TheProjectsInfoOpensTheProjectWindow) {
  Open();
  ChooseInTreeMenu(Item({"Hierarchy", "Projects"}), "Project Hierarchy &Info...");
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::ProjectHierarchySlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::ProjectHierarchySlot), "Project Hierarchy");
  QTreeWidget* tree = Window(hostrel::ProjectHierarchySlot)->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// The texts of the modal window the command brings up, read while it is
// shown; the window is then closed with its Cancel or Close.
struct ModalSeen {
  std::string title;
  std::vector<std::string> texts;
  std::string item;  // the text of the item asked for
};
ModalSeen WhileModal(const std::function<void()>& command, int item = 0) {
  ModalSeen seen;
  arrabel::testing::RunActingOnce(command, [&] {
    auto* d = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return false;
    seen.title = d->Title();
    seen.texts = ShownTexts(d);
    if (item) seen.item = d->ItemText(item);
    // Closed with Escape, as a user leaves it.
    EXPECT_TRUE(arrabel::testing::PressKey(*d, Qt::Key_Escape));
    if (d->isVisible()) {
      ADD_FAILURE() << "Escape leaves \"" << seen.title << "\" open";
      d->EndDialog(platform::IDCANCEL);
    }
    return true;
  });
  return seen;
}

// The plate commands act on the plate clicked in a plate group's list: its
// processing window and its status window.
TEST_F(HostedListTest, ThePlateCommandsActOnTheClickedPlate) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE ObjectID = 4950;"
      "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (4950, 'Plate Processing', 3);"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 4950);"
      "UPDATE kivproduction.tblPlateProdInfo SET Notes = 'second plate' WHERE CustomerID = '01' AND NumericID = 202");
  Open();
  Show(Row({"Data Groups", "Plate Groups", "Custom"}, "BATCH010"));
  ASSERT_EQ(Barcodes(dlg->Pane()->Grid()), (std::vector<std::string>{"PLT00201", "PLT00202"}));
  ClickRow(1);
  const ModalSeen processing = WhileModal([&] { PressButton(32790); });
  EXPECT_EQ(processing.title, "Plate Processing");
  EXPECT_TRUE(Has(processing.texts, "PLT00202")) << ::testing::PrintToString(processing.texts);
  const ModalSeen status = WhileModal([&] { PressButton(32792); }, panelry::IDC_PLATESTATUS_NOTES);
  EXPECT_EQ(status.title, "Plate Status");
  EXPECT_EQ(status.item, "second plate");
}

// The array element report opens on the clicked array's barcode.
TEST_F(HostedListTest, TheElementReportOpensOnTheClickedArray) {
  LayElements();
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  ClickRow(3);  // array 12
  PressButton(32787);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlideElementsSlot) == 1; }));
  const std::vector<std::string> texts = ShownTexts(Window(hostrel::SlideElementsSlot));
  EXPECT_TRUE(Has(texts, "KIV00012")) << ::testing::PrintToString(texts);
  EXPECT_EQ(Caption(hostrel::SlideElementsSlot), "KIV Elements");
}

// The QC report of the clicked array opens in the registered reader: a
// program that writes its arguments, one a line.
TEST_F(HostedListTest, TheQcReportOpensOnTheClickedArray) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe";
  const std::filesystem::path dir = platform::UniqueTempFile("navigator-reader", "");
  std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "reader.sh", out = dir / "args.txt";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << out.string() << ".part\nmv "
                        << out.string() << ".part " << out.string() << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  platform::HKEY reader;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &reader),
            platform::ERROR_SUCCESS);
  platform::RegSetStringValue(reader, nullptr, script.string());
  platform::RegCloseKey(reader);
  LayElements();
  Open();
  Show(Row({"Array Designs"}, "Human 10K"));
  ClickRow(3);  // array 12
  {
    BoxScript boxes;
    PressButton(32786);
    EXPECT_TRUE(boxes.Shown().empty());
  }
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(out); }, std::chrono::seconds(5)));
  const std::string argument = ReadFile(out);
  const std::string report = "QCKIV00012.pdf\n";
  EXPECT_TRUE(argument.size() > report.size() && argument.ends_with(report)) << argument;
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, key);
  std::filesystem::remove_all(dir);
}

// A handler that reads the selected row does nothing without a list pane,
// nor before the pane has a list.
TEST_F(HostedListTest, RowHandlersWithoutAPaneOrAListDoNothing) {
  Open();
  ASSERT_EQ(dlg->Pane()->CurrentResults(), nullptr);
  for (auto handler : {&navigator::QCReport, &navigator::ArrayElementReport, &navigator::PlateProcessing,
                       &navigator::SampleProcessing}) {
    EXPECT_EQ(handler("12", dlg, nullptr), 0);
    EXPECT_EQ(handler("12", dlg, dlg->Pane()), 0);
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::SlideElementsSlot), 0);
}

// The gene function folder's Info item opens the gene hierarchy at its root.
TEST_F(HostedListTest, TheGeneFunctionInfoOpensTheGeneHierarchy) {
  Open();
  ChooseInTreeMenu(Item({"Hierarchy", "Gene Function"}), "Gene Hierarchy &Info...");
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::GeneHierarchySlot) == 1; }));
  EXPECT_EQ(Caption(hostrel::GeneHierarchySlot), "Genes Hierarchy");
}

TEST_F(ListTest, TheFoundArraysShowTheRowsAppendedBySearches) {
  Open();
  const std::int32_t arrays = Item({"Find", "Arrays"});
  Show(arrays);
  EXPECT_TRUE(GridRows().empty());
  BoxScript boxes;
  boxes.Expect("2 item(s) added.");
  PickInSlideSearch({1, 3});
  ASSERT_TRUE(ChooseInTreeMenu(arrays, "Find Arrays"));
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
