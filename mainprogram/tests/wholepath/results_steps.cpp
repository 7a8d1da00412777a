// Results: the analysed slide's elements in the element display, paged and
// exported to a file that is read back against the database; the same
// elements picked by the element query builder, saved as a public query
// that the second user opens; the slide's graph; a project hierarchy node
// holding the slide; the bulk block-text export and an XML publication of
// the node's experiment. Every window is the one the main program opens,
// the libraries are bound by name as their callers bind them, and the files
// land in the site's data folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/support/Modal.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Reports.h"
#include "graphing/plotwell/GraphDlg.h"
#include "hierarchy/hierarchy/Experiment.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Startup.h"
#include "mainprogram/tests/sample/SampleSetUp.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "mainprogram/tests/wholepath/production_support.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "publishing/Markvale.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace wholepath {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::PumpUntil;
using platform::ui::Dialog;
using Rows = std::vector<std::vector<std::string>>;

// The slide search's Search button and result grid.
constexpr int kSlideSearchButton = 4;
constexpr int kSlideSearchGrid = 1106;
// The export dialog's controls.
constexpr int kExportAdd = 5;
// The dialog moves slides from the available grid to the export list: BulkExport selects a row in
// the first, presses Add and then expects the slide in row 0 of the second.
constexpr int kExportAvailable = 1049;
constexpr int kExportList = 1050;
constexpr int kExportExport = 1055;
constexpr int kExportClose = 1058;
constexpr int kExportTypes = 1257;
// The bulk export's set name box.
constexpr int kSetName = 1000;

using production::Retype;
using sample_setup::Sql;

// Getline yields no part after a trailing separator, so the last empty part is added by hand.
// "a|b|" gives "a", "b" and "", while an empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // Without this a row whose last column is empty comes back one field short. "7|G|1.5|2||" yields
  // five parts from the loop and the sixth here, and StoredElements reads r[5] unchecked.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// Reads the query's text as one row per line with columns parted by '|'. Blank lines are dropped,
// so no rows gives an empty result. A value that itself contains '|' or a line break would shift
// the columns, so queries passed here must not return such text.
Rows Table(const std::string& sql) {
  Rows rows;
  for (const std::string& line : Split(Sql(sql), '\n'))
    if (!line.empty()) rows.push_back(Split(line, '|'));
  return rows;
}

// The element as the database holds it.
struct Stored {
  // Empty when the element's well is not found or the well has no gene row.
  std::string gene;
  double p1Signal = 0;
  // Rounded by the database and kept as text, so that the display's cell can be compared as it
  // stands without a second rounding rule here.
  std::string roundedP1Signal;
  // Tells a missing balanced value from a stored 0, as balanced is 0 in both cases.
  bool hasBalanced = false;
  double balanced = 0;
  std::string diffExpr;  // as the database gives it; empty for NULL
  // The same column as balanced, kept as text because ExportedExpression needs the empty string to
  // recognise a missing value.
  std::string balancedText;
};

// An expression value as the export writes it: tenths as units, limited to
// 100 either way, signed, one decimal; 0 and a missing value are "?" when
// rejected values are annotated.
std::string ExportedExpression(const std::string& stored) {
  if (stored.empty()) return "?";
  // Stored "25" becomes 2.5 and is written "+2.5"; stored "-1234" becomes -123.4, is limited to
  // -100 and is written "-100.0".
  const double units = std::clamp(std::atof(stored.c_str()) * 0.1, -100.0, 100.0);
  // The test is made before rounding, so only an exact 0 becomes "?". A stored "0.3" gives 0.03
  // units and is written "+0.0".
  if (units == 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", units);
  return text;
}

// Collects the slide's elements keyed by location. The left joins keep elements without a well or
// gene, which the callers need because the map's size is taken as the number of rows the display
// and the export must show. Locations have to be unique within a slide: a second row with the same
// one would replace the first and make the map too small.
std::map<int, Stored> StoredElements(long slideId) {
  std::map<int, Stored> elements;
  for (const auto& r :
       Table("SELECT e.Location, coalesce(g.Name, ''), e.P1Signal, round(e.P1Signal), coalesce(e.CalibDiffExpr::text, "
             "''), coalesce(e.DiffExpr::text, '') FROM cust01.tblElement e LEFT JOIN cust01.tblWell w ON w.PlateID = "
             "e.PlateID AND w.WellID = e.WellID "
             "LEFT JOIN cust01.tblGene g ON g.NumericID = w.GeneID WHERE e.KivID = " +
             std::to_string(slideId))) {
    Stored s;
    s.gene = r[1];
    s.p1Signal = std::atof(r[2].c_str());
    s.roundedP1Signal = r[3];
    // The query turns NULL into an empty text, and atof gives 0 for that, so the flag is taken
    // from the text and not from the number.
    s.hasBalanced = !r[4].empty();
    s.balanced = std::atof(r[4].c_str());
    s.balancedText = r[4];
    s.diffExpr = r[5];
    elements[std::atoi(r[0].c_str())] = s;
  }
  return elements;
}

// A data combo's row picked by the user from its list.
void Choose(Dialog& d, int id, int row) {
  hostrel::CSSDBCombo* combo = d.ItemAs<hostrel::CSSDBCombo>(id);
  // A failed ASSERT leaves only this helper and not its caller, so callers check the effect of the
  // choice themselves.
  ASSERT_NE(combo, nullptr) << id;
  // The shown column: the second, when the first holds the row's key.
  QAbstractItemModel* model = combo->Table()->model();
  // A combo with two or more columns is clicked in column 1, one with a single column in column 0.
  EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, row, model->columnCount() > 1 ? 1 : 0)) << id << " row " << row;
}

// Gives the first row whose text matches exactly, counted from 0, or -1 when there is no such row
// or no such combo. Callers must check for -1 before using the row.
int ComboRowOf(Dialog& d, int id, int column, const std::string& text) {
  hostrel::CSSDBCombo* combo = d.ItemAs<hostrel::CSSDBCombo>(id);
  for (long r = 0; combo && r < combo->GetRows(); ++r)
    if (combo->CellText(r, column) == text) return static_cast<int>(r);
  return -1;
}

// The grid counterpart of ComboRowOf, with the same -1 for a null grid or an absent text.
int GridRowOf(hostrel::CSSDBGrid* grid, int column, const std::string& text) {
  for (long r = 0; grid && r < grid->GetRows(); ++r)
    if (hostrel::GetColText(grid, static_cast<int>(r), column) == text) return static_cast<int>(r);
  return -1;
}

// The main window's list-bar item of key clicked, in the group that holds it.
void OpenFromListBar(const std::string& key) {
  // The groups are searched for the key, so a caller need not know which group holds the item.
  // When no group has it, the failure is recorded but the function returns normally; the callers
  // notice through their own null check on the window they expected.
  tessaly::ListBar& bar = *tessaly::GetMainWindow()->SSMenuBar();
  for (int group = 0; group < bar.GroupCount(); ++group) {
    const std::vector<std::string> keys = bar.ItemKeys(group);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    EXPECT_TRUE(arrabel::testing::ClickToolBoxItem(bar, group, key)) << key;
    return;
  }
  ADD_FAILURE() << "the list bar has no item " << key;
}

// The row clicked on its first shown cell, which selects it alone.
void SelectGridRow(hostrel::CSSDBGrid* grid, int row) {
  // A hidden column has no cell on screen to click, so the leading hidden ones, such as a key
  // column, are stepped over.
  int column = 0;
  while (column < grid->Table()->model()->columnCount() && grid->Table()->isColumnHidden(column)) ++column;
  EXPECT_TRUE(arrabel::testing::ClickCell(*grid, row, column)) << "row " << row;
}

// The user logs off and this one logs on at site A, typing in the logon
// form, as the main program's own user.
void LogOnAgain(const Path& path, const std::string& login, const std::string& password) {
  LogOnAt(path.a, login, password);
  // An ASSERT inside LogOnAt returns only from LogOnAt, so its failure has to be looked up here
  // before going on.
  if (::testing::Test::HasFatalFailure()) return;
  const std::string id = Sql("SELECT NumericID FROM kivconfig.tblPeople WHERE LoginName = '" + login + "'");
  // Compares the program's own idea of the current user with the database's id for the login, so a
  // logon that left the previous user in place is noticed.
  ASSERT_EQ(std::to_string(panelry::Config().userId), id) << login;
}

// Waits first for the window to exist and then for its row count. It returns the window even if
// the count is never reached, and null if no window came up, so a caller must check both the
// pointer and RowCountShown.
image::CElementDisplayDlg* WaitForDisplay(long rows) {
  PumpUntil([] { return image::TheElementDisplay() != nullptr; });
  image::CElementDisplayDlg* w = image::TheElementDisplay();
  if (w) PumpUntil([w, rows] { return w->RowCountShown() == rows; }, std::chrono::seconds(20));
  return w;
}

// Opens the display's Reports dialog and acts on it.
void OnReports(image::CElementDisplayDlg& w, std::function<void(Dialog&)> act) {
  auto* report = w.findChild<QPushButton*>("1062");
  ASSERT_NE(report, nullptr);
  // The action is registered before the click because the modal dialog runs inside the click: code
  // placed after it would run only once the dialog is closed.
  panelry_test::OnNextModal(std::move(act));
  arrabel::testing::ClickOn(*report);
}

// --- The element display of the slide ---

void ElementDisplay(Path& path, const std::map<int, Stored>& stored) {
  // Goes from the slide list to the element display, sorts and pages it, exports it and reads the
  // file back, then opens the graph and sends a selection back to the same display. The order the
  // rows were seen in while paging is kept and later compared with the order in the file.
  OpenFromListBar("KIVs");
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  arrabel::testing::TypeInto(*slides, panelry::IDC_KIVS_KIV, path.slideBarcode);
  // The typed barcode has to have selected the slide before the elements button is pressed;
  // otherwise the elements of whatever slide was selected before could be opened.
  ASSERT_TRUE(PumpUntil([&] { return slides->SelectedId() == std::to_string(path.slideId); }))
      << "typed " << path.slideBarcode << ", shown " << slides->SelectedId();
  arrabel::testing::ClickOn(*slides, panelry::IDC_KIVS_VIEWELEMENTS);
  const long total = static_cast<long>(stored.size());
  image::CElementDisplayDlg* w = WaitForDisplay(total);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->RowCountShown(), total);
  EXPECT_EQ(w->TotalText()->text().toStdString(), std::to_string(total));
  // Sorted by expression, as the user picks it from the display's own list.
  const int byExpression = w->SortCombo()->findText("Differential Expression");
  ASSERT_GE(byExpression, 0);
  // Nothing is done when the list already stands on this entry, since the arrow keys below would
  // have no move to make.
  if (w->SortCombo()->currentIndex() != byExpression) {
    // Moved to with the arrow keys in the focused list, as each move picks the
    // entry: a click gives it the focus and opens its list, Escape closes it.
    QComboBox* sort = w->SortCombo();
    ASSERT_TRUE(arrabel::testing::ClickOn(*sort));
    ASSERT_TRUE(PumpUntil([sort] { return sort->view()->isVisible(); }));
    ASSERT_TRUE(arrabel::testing::PressKey(*sort->view(), Qt::Key_Escape));
    ASSERT_TRUE(PumpUntil([sort] { return !sort->view()->isVisible(); }));
    // Each key press moves one entry towards the target, so going from entry 5 to entry 2 takes
    // three presses of Up. The check that the index changed ends the test if a press has no
    // effect; without it the loop would never finish.
    while (sort->currentIndex() != byExpression) {
      const int before = sort->currentIndex();
      arrabel::testing::PressKey(*sort, sort->currentIndex() < byExpression ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_NE(sort->currentIndex(), before) << "the sort list does not move";
    }
    // The row count alone cannot show that the sort is done, as it is the same before and after,
    // so the top row is awaited as well.
    ASSERT_TRUE(PumpUntil([w, total] { return w->RowCountShown() == total && w->TopRow() == 1; }));
  }
  arrabel::testing::SaveScreenshot(*w, "wholepath_element_display");

  // Page by page to the last: every element once, each row as stored, in
  // the display's order (balanced expression, highest first).
  std::vector<int> order;
  // The set decides whether a location is new; order keeps the sequence of first sightings.
  std::set<int> seen;
  // The top row of the last full screen. With 50 elements and a screen of 20 rows it would be 50 -
  // 20 + 1 = 31. With fewer elements than a screen the sum is 0 or less and the limit makes it 1,
  // so there is a single page.
  const long lastTop = std::max<long>(1, total - image::kScreenRows + 1);
  for (long top = 1;;) {
    // Both the scroll position and the number of the first loaded record must match, so that the
    // rows read below belong to the new page and not to the one before it.
    ASSERT_TRUE(PumpUntil([w, top] { return w->TopRow() == top && w->RowRecord(0).rowNumber == top; }))
        << "top " << w->TopRow() << ", wanted " << top;
    // The second condition stops at the last element when the slide fills less than a screen.
    for (int r = 0; r < image::kScreenRows && top + r <= total; ++r) {
      const image::SQuickInfo& shown = w->RowRecord(r);
      ASSERT_EQ(shown.kivId, std::to_string(path.slideId));
      ASSERT_EQ(shown.rowNumber, top + r);
      // Looked up with find, as a location the database does not hold must fail here and not
      // create an entry.
      const auto it = stored.find(shown.location);
      ASSERT_NE(it, stored.end()) << shown.location;
      const auto cell = [w, r](int k) {
        return w->ScreenRow(r).cells[static_cast<std::size_t>(k)]->text().toStdString();
      };
      EXPECT_EQ(cell(1), it->second.gene) << shown.location;
      EXPECT_EQ(cell(7), it->second.roundedP1Signal) << shown.location;
      EXPECT_EQ(cell(5), path.slideBarcode + " (" + std::to_string(shown.location) + ")");
      // The last page overlaps the one before it unless the total is a multiple of the screen's
      // rows. With 50 elements and 20 rows the tops are 1, 21 and 31, so rows 31 to 40 are shown
      // twice and must enter the order once.
      if (seen.insert(shown.location).second) order.push_back(shown.location);
    }
    if (top == lastTop) break;
    arrabel::testing::PressKey(*w, Qt::Key_PageDown);
    // Limited to lastTop so that the loop meets its end condition: after 21 comes the lesser of 41
    // and 31, and at 31 the loop breaks.
    top = std::min(top + image::kScreenRows, lastTop);
  }
  // Every location seen was found in stored and the set holds no repeats, so equal sizes mean that
  // no element was left out.
  EXPECT_EQ(seen.size(), stored.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    const Stored& before = stored.at(order[i - 1]);
    const Stored& after = stored.at(order[i]);
    // Neighbours are compared only when both have a balanced value. Where the rows without one
    // stand is not checked here.
    if (before.hasBalanced && after.hasBalanced) {
      EXPECT_GE(before.balanced, after.balanced) << order[i - 1] << " before " << order[i];
    }
  }
  arrabel::testing::PressKey(*w, Qt::Key_Home);
  EXPECT_TRUE(PumpUntil([w] { return w->TopRow() == 1; }));

  // Report, Export: the file goes where the user points the chooser, below
  // the site's export folder, with the slide's catalog header, rejected
  // expression marked and the display's order.
  const fs::path file = path.a.dataFolder / "Export" / (path.slideBarcode + ".txt");
  // Any file left by an earlier run is removed, so that finding the file afterwards shows that
  // this run wrote it.
  fs::remove(file);
  {
    // Both scripts must be in place before the Reports dialog is opened, as the chooser and the
    // message box come up while OnReports is still running.
    ChooserScript choosers;
    choosers.Expect("Generate Report File", file.string());
    BoxScript boxes;
    boxes.Expect("Your results were successfully exported to:\n" + file.string());
    OnReports(*w, [](Dialog& reports) {
      arrabel::testing::SaveScreenshot(reports, "wholepath_element_reports");
      // The options dialog opens on top of the Reports dialog, so its handler is registered from
      // within the first handler and before the Export click that brings it up.
      panelry_test::OnNextModal(
          [](Dialog& options) {
            // The checks on the file depend on all three options: the header lines looked for, the
            // "?" that ExportedExpression returns, and the position by position comparison with
            // the display.
            for (int option : {image::CDataExportDlg::kCatalog, image::CDataExportDlg::kAnnotate,
                               image::CDataExportDlg::kDisplaySort})
              arrabel::testing::ClickOn(options, option);
            arrabel::testing::SaveScreenshot(options, "wholepath_element_export_options");
            arrabel::testing::ClickOn(options, platform::IDOK);
          },
          &reports);
      arrabel::testing::ClickOn(reports, image::CElementReportsDlg::kExport);
    });
    // Exactly one chooser is required before its request is read, which also keeps the index below
    // in range.
    ASSERT_EQ(choosers.Shown().size(), 1u);
    EXPECT_EQ(choosers.Shown()[0].request.fileName, path.slideBarcode + ".txt");
    EXPECT_EQ(fs::path(choosers.Shown()[0].request.initialFolder), path.a.dataFolder / "Export");
  }
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  // Read back: the site's header, the column names, one record per element
  // with its values as stored.
  const std::string written = sample_setup::ReadText(file);
  // The text is searched with the line end before and after it, so it has to be a line of its own
  // and not part of a longer one.
  EXPECT_NE(written.find("\r\nClient:\t" + path.a.database + "\r\n"), std::string::npos) << written.substr(0, 400);
  EXPECT_NE(written.find("\r\nKIV: \t" + path.slideBarcode + "\t"), std::string::npos) << written.substr(0, 400);
  std::vector<std::string> names;
  std::set<int> exported;
  std::vector<int> exportOrder;
  for (std::string line : Split(written, '\n')) {
    // Splitting at the line feed leaves the carriage return on the line, where it would become
    // part of the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = Split(line, '\t');
    // The names stay empty until the line starting with KIVID is found, so the header lines above
    // it are skipped without being counted or parsed.
    if (names.empty()) {
      if (!fields.empty() && fields[0] == "KIVID") names = fields;
      continue;
    }
    if (line.empty()) continue;
    // The loop below indexes the fields by the number of names, so a short record must stop the
    // test here. Split keeps an empty last field, which would otherwise make the counts differ.
    ASSERT_EQ(fields.size(), names.size()) << line;
    // Fields are looked up by column name, so the checks do not depend on where a column stands.
    std::map<std::string, std::string> record;
    for (std::size_t i = 0; i < names.size(); ++i) record[names[i]] = fields[i];
    EXPECT_EQ(record["KIVID"], path.slideBarcode);
    const int location = std::atoi(record["Location"].c_str());
    const auto it = stored.find(location);
    ASSERT_NE(it, stored.end()) << line;
    EXPECT_TRUE(exported.insert(location).second) << "twice: " << location;
    exportOrder.push_back(location);
    EXPECT_EQ(record["GeneName"], it->second.gene) << location;
    // Allows for a signal written as a whole number: 1234.5 may appear as 1234 or 1235, half a
    // unit off, and 0.51 leaves a little room above that half.
    EXPECT_NEAR(std::atof(record["P1Signal"].c_str()), it->second.p1Signal, 0.51) << location;
    EXPECT_EQ(record["DiffExpr"], ExportedExpression(it->second.diffExpr)) << location;
    EXPECT_EQ(record["BalancedDiffExpr"], ExportedExpression(it->second.balancedText)) << location;
  }
  ASSERT_FALSE(names.empty()) << "no column names in " << file;
  // The last column's name is checked as well, which shows that the line of names was read to its
  // end.
  EXPECT_EQ(names.back(), "#");
  EXPECT_EQ(exported.size(), stored.size());
  // The display's order, up to elements of equal expression.
  ASSERT_EQ(exportOrder.size(), order.size());
  // Compares the values at each position and not the locations, so two elements that both have 12
  // may change places. The flag is compared too, or a missing value would pass for a stored 0.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Stored& shown = stored.at(order[i]);
    const Stored& inFile = stored.at(exportOrder[i]);
    EXPECT_TRUE(shown.hasBalanced == inFile.hasBalanced && shown.balanced == inFile.balanced)
        << "position " << i << ": shown " << order[i] << ", exported " << exportOrder[i];
  }

  // Report, Graph: the graphing library, bound by name by the display,
  // draws the slide's elements.
  OnReports(*w, [](Dialog& reports) { arrabel::testing::ClickOn(reports, image::CElementReportsDlg::kGraph); });
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::GraphSlot) == 1; }, std::chrono::seconds(20)));
  auto* graph = dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot));
  ASSERT_NE(graph, nullptr);
  // The graph window can be active before its points have arrived, so the rows are awaited
  // separately; the result is judged by the check that follows.
  PumpUntil([graph, total] { return graph->Rows() == total; }, std::chrono::seconds(20));
  EXPECT_EQ(graph->Rows(), total);
  EXPECT_EQ(graph->SingleSlide(), path.slideId);
  EXPECT_EQ(graph->parentWidget()->windowTitle().toStdString(), "Data Visualization");
  arrabel::testing::SaveScreenshot(*graph, "wholepath_graph");

  // The brighter half of the Cy3 channel, framed in the graph, goes back
  // to the element display through the session's key table.
  const double median = std::atof(
      Sql("SELECT percentile_disc(0.5) WITHIN GROUP (ORDER BY P1Signal) FROM cust01.tblElement WHERE KivID = " +
          std::to_string(path.slideId))
          .c_str());
  // Moves the frame's edge off the median itself. For signals 100, 200, 300 and 400
  // percentile_disc gives the stored value 200, the threshold is 200.5 and two elements lie above
  // it.
  const double threshold = median + 0.5;
  long brighter = 0;
  for (const auto& [location, element] : stored) brighter += element.p1Signal > threshold ? 1 : 0;
  // The selection must be neither empty nor the whole slide. If it were everything, the display's
  // row count would already match and the wait below would prove nothing.
  ASSERT_GT(brighter, 0);
  ASSERT_LT(brighter, total);
  // Only the threshold is meant to select. The other bounds, 1 and 1e9, are set wide, as the
  // expected count looks at the first channel's signal alone.
  graph->AddRectangleInData(threshold, 1, 1e9, 1e9);
  ASSERT_FALSE(graph->Rectangles().empty());
  EXPECT_EQ(graph->Rectangles().back().count, brighter);
  EXPECT_EQ(static_cast<long>(graph->SelectedRows().size()), brighter);
  arrabel::testing::SaveScreenshot(*graph, "wholepath_graph_selection");
  arrabel::testing::ClickOn(*graph, plotwell::IDC_GRAPH_ELEMENTS);
  // The selection arrives in the display window that is already open, so the same pointer is used
  // and the change of its row count shows that the new rows are in.
  ASSERT_TRUE(PumpUntil([w, brighter] { return w->RowCountShown() == brighter; }, std::chrono::seconds(20)))
      << w->RowCountShown() << " shown, " << brighter << " framed";
  for (int r = 0; r < image::kScreenRows && r < brighter; ++r) {
    const image::SQuickInfo& shown = w->RowRecord(r);
    EXPECT_EQ(shown.kivId, std::to_string(path.slideId));
    EXPECT_GT(stored.at(shown.location).p1Signal, threshold) << shown.location;
  }
  arrabel::testing::SaveScreenshot(*w, "wholepath_element_display_from_graph");
}

// --- The element query builder ---

// A criterion through the builder's entry combos and Add; key names the
// value's row in the property's look-up list.
void AddCriterion(panelry::CAnalysisDlg& d, const std::string& category, const std::string& property,
                  const std::string& op, const std::string& value, const std::string& key = "") {
  // The choices are made from left to right: the property's row is looked up only after the
  // category has been chosen, and the operator and value follow the property. A failed ASSERT
  // returns before Add is pressed, which the caller notices by the number of criteria.
  const int categoryRow = ComboRowOf(d, panelry::IDC_ANALYSIS_CRITERIA, 1, category);
  ASSERT_GE(categoryRow, 0) << category;
  Choose(d, panelry::IDC_ANALYSIS_CRITERIA, categoryRow);
  const int propertyRow = ComboRowOf(d, panelry::IDC_ANALYSIS_PROPERTY, 1, property);
  ASSERT_GE(propertyRow, 0) << property;
  Choose(d, panelry::IDC_ANALYSIS_PROPERTY, propertyRow);
  Retype(d, panelry::IDC_ANALYSIS_OPERATOR, op);
  hostrel::CSSDBCombo* values = d.Combo(panelry::IDC_ANALYSIS_VALUE);
  if (!key.empty()) {
    // The key is searched in column 1 of the value list. For the slide the key is its numeric id,
    // while the text typed afterwards is its barcode.
    const int row = hostrel::UnboundFindItem(&d, d.ValueList(), key, 1);
    ASSERT_GE(row, 0) << key;
    // The click needs a visible column: column 0 if it is shown, otherwise the one the combo
    // displays.
    const int shown = values->Table()->isColumnHidden(0) ? hostrel::ComboDisplayColumn(*values) : 0;
    ASSERT_TRUE(arrabel::testing::PickComboRow(*values, row, shown)) << key;
  }
  Retype(d, panelry::IDC_ANALYSIS_VALUE, value);
  arrabel::testing::ClickOn(d, panelry::IDC_ANALYSIS_ADD);
}

// Keeps the list's order, as the caller compares it entry by entry with the element display's sort
// orders. A missing combo gives an empty list.
std::vector<std::string> SortNames(panelry::CAnalysisDlg& d) {
  std::vector<std::string> names;
  hostrel::CSSDBCombo* sort = d.Combo(panelry::IDC_ANALYSIS_SORT);
  for (long r = 0; sort && r < sort->GetRows(); ++r) names.push_back(sort->CellText(r, 0));
  return names;
}

void ChooseSort(panelry::CAnalysisDlg& d, const std::string& name) {
  const int row = ComboRowOf(d, panelry::IDC_ANALYSIS_SORT, 0, name);
  ASSERT_GE(row, 0) << name;
  Choose(d, panelry::IDC_ANALYSIS_SORT, row);
}

// Returns null when the window did not open or is of another type, so callers must check the
// result.
panelry::CAnalysisDlg* OpenQueryBuilder() {
  OpenFromListBar("Analysis");
  return dynamic_cast<panelry::CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot));
}

// Joins columns 2 to 4 of each row into one text, such as "Kiv Barcode is" followed by the
// barcode. The same form is used before saving and after reopening, so the two lists can be
// compared directly.
std::vector<std::string> Criteria(panelry::CAnalysisDlg& d) {
  std::vector<std::string> rows;
  for (long r = 0; r < d.Grid()->GetRows(); ++r)
    rows.push_back(d.Grid()->CellText(r, 2) + " " + d.Grid()->CellText(r, 3) + " " + d.Grid()->CellText(r, 4));
  return rows;
}

// The slide's elements above its median expression, run as the display's
// query, saved and shared; the second user opens the public query and
// sees the same elements.
void QueryBuilder(Path& path, const std::map<int, Stored>&) {
  const std::string slide = std::to_string(path.slideId);
  // Differential expression is stored in tenths; the criterion is typed in units.
  const long median = std::lround(std::atof(
      Sql("SELECT percentile_disc(0.5) WITHIN GROUP (ORDER BY DiffExpr) FROM cust01.tblElement WHERE KivID = " + slide)
          .c_str()));
  // Whole units only, as the division drops the remainder: a median of 37 gives 3, typed as "3",
  // and the count below uses DiffExpr > 30. Counting with the rounded threshold and not with the
  // median itself keeps the expected number equal to what the criterion selects.
  const long threshold = median / 10;
  const long expected = std::atol(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = " + slide +
                                      " AND DiffExpr > " + std::to_string(threshold * 10))
                                      .c_str());
  // The query must select something, or an empty display would agree with the expected count.
  ASSERT_GT(expected, 0);
  // The saved query is found again by this name, both in the database and in the second user's
  // list, so it has to be unique; the slide's barcode serves for that.
  const std::string name = "Whole path " + path.slideBarcode;

  panelry::CAnalysisDlg* d = OpenQueryBuilder();
  ASSERT_NE(d, nullptr);
  AddCriterion(*d, "Kiv", "Barcode", "is", path.slideBarcode, slide);
  AddCriterion(*d, "Differential Expression", "Value", "is greater than", std::to_string(threshold));
  const std::vector<std::string> criteria = Criteria(*d);
  // Both criteria must have reached the grid before the first is read, as AddCriterion cannot stop
  // this function when it fails.
  ASSERT_EQ(criteria.size(), 2u);
  EXPECT_EQ(criteria[0], "Kiv Barcode is " + path.slideBarcode);
  // The sort orders are the element display's own; the one chosen here
  // orders the display.
  std::vector<std::string> offered;
  ASSERT_EQ(image::GetSortOrderStrings(0, offered), 1);
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(SortNames(*d), offered);
  ChooseSort(*d, "Element Location");
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_VIEW);
  image::CElementDisplayDlg* w = WaitForDisplay(expected);
  ASSERT_NE(w, nullptr);
  // Needed although the count was awaited, because WaitForDisplay also returns the window when the
  // wait runs out.
  EXPECT_EQ(w->RowCountShown(), expected);
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), "Element Location");
  for (int r = 0; r < image::kScreenRows && r < expected; ++r) {
    EXPECT_EQ(w->RowRecord(r).kivId, slide) << r;
    if (r > 0) {
      // Strictly rising, as two elements of one slide do not share a location.
      EXPECT_LT(w->RowRecord(r - 1).location, w->RowRecord(r).location) << r;
    }
  }
  arrabel::testing::SaveScreenshot(*d, "wholepath_query_builder");
  // Graph: the same elements in the graphing library.
  production::BringForward(*d);
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_GRAPH);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::GraphSlot) == 1; }, std::chrono::seconds(20)));
  auto* graph = dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot));
  ASSERT_NE(graph, nullptr);
  PumpUntil([graph, expected] { return graph->Rows() == expected; }, std::chrono::seconds(20));
  EXPECT_EQ(graph->Rows(), expected);
  EXPECT_EQ(graph->SingleSlide(), path.slideId);
  arrabel::testing::SaveScreenshot(*graph, "wholepath_query_builder_graph");

  // Saved under a name, then shared with the public.
  panelry_test::OnNextModal(
      [&](Dialog& prompt) {
        arrabel::testing::TypeInto(prompt, panelry::IDC_NAME_PROMPT_NAME, name);
        arrabel::testing::ClickOn(prompt, platform::IDOK);
      },
      d);
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_SAVE);
  const std::string id = Sql("SELECT SqlID FROM cust01.tblSQL WHERE Name = '" + name + "'");
  // An empty result means that no row has the name; the id is needed by each check on the saved
  // query from here on.
  ASSERT_FALSE(id.empty()) << "not saved";
  EXPECT_EQ(d->CurrentQueryId(), id);
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_SHARE);
  // Sharing only marks the query as changed. The second Save writes it, and no prompt is scripted
  // for it because the query already has its name.
  EXPECT_TRUE(d->IsModified());
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_SAVE);
  EXPECT_FALSE(d->IsModified());
  // Flag and owner are read as one text, so "1|" followed by the first login confirms both that
  // the query is shared and that it still belongs to its author.
  EXPECT_EQ(Sql("SELECT q.Shared || '|' || p.LoginName FROM cust01.tblSQL q, kivconfig.tblPeople p WHERE q.SqlID = " +
                id + " AND p.NumericID = q.OwnerID"),
            "1|" + path.firstLogin);
  // One stored statement for each of the two criteria.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblSqlStmts WHERE SqlID = " + id), "2");
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_CLOSE);
  // The builder and the remaining windows must be gone before the user changes, so that the second
  // user's windows are opened afresh.
  PumpUntil([] { return hostrel::GetDlg(hostrel::ElementQuerySlot) == nullptr; });
  KillOpenDialogs();
  PumpUntil([] { return GetOpenDlgCount() == 0; });

  // The second user finds it among the public queries and runs it.
  LogOnAgain(path, path.secondLogin, path.secondPassword);
  if (::testing::Test::HasFatalFailure()) return;
  // Logs the first user on again however the function is left, including by a failed ASSERT
  // further down. The parts that run afterwards rely on this: ProjectHierarchy picks a project
  // that the first user may change.
  struct LogBack {
    Path& path;
    ~LogBack() { LogOnAgain(path, path.firstLogin, path.firstPassword); }
  } logBack{path};
  d = OpenQueryBuilder();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->HasWriteAccess());
  const int publicRow = ComboRowOf(*d, panelry::IDC_ANALYSIS_VIEWKIND, 0, "Public Queries");
  ASSERT_GE(publicRow, 0);
  // The kind of view is chosen first, since the query list is searched for the shared query only
  // once the public view is on.
  Choose(*d, panelry::IDC_ANALYSIS_VIEWKIND, publicRow);
  ASSERT_TRUE(d->IsPublicView());
  const int row = ComboRowOf(*d, panelry::IDC_ANALYSIS_QUERY, 1, name);
  ASSERT_GE(row, 0) << "not among the public queries";
  Choose(*d, panelry::IDC_ANALYSIS_QUERY, row);
  EXPECT_EQ(d->CurrentQueryId(), id);
  // The reopened query must show the same rows as the ones read before it was saved.
  EXPECT_EQ(Criteria(*d), criteria);
  EXPECT_FALSE(d->IsItemEnabled(panelry::IDC_ANALYSIS_SAVE));
  EXPECT_EQ(SortNames(*d), offered);
  // A different order from the first user's, so the display's sort entry shows that the choice
  // made here was taken over.
  ChooseSort(*d, "Gene Name");
  arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_VIEW);
  w = WaitForDisplay(expected);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->RowCountShown(), expected);
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), "Gene Name");
  for (int r = 0; r < image::kScreenRows && r < expected; ++r) EXPECT_EQ(w->RowRecord(r).kivId, slide) << r;
  arrabel::testing::SaveScreenshot(*d, "wholepath_query_builder_second_user");
  // Windows opened by the second user are closed here, before logBack's destructor changes the
  // user at the end of the function.
  KillOpenDialogs();
  PumpUntil([] { return GetOpenDlgCount() == 0; });
}

// --- The project hierarchy ---

void ProjectHierarchy(Path& path, const std::map<int, Stored>&) {
  // The lowest id among the projects where the first user's privilege is at least 3. Min over no
  // rows gives NULL, which arrives as an empty text.
  const std::string tree =
      Sql("SELECT min(TreeID) FROM cust01.tblProjectPrivilege p, kivconfig.tblPeople u WHERE "
          "p.UserID = u.NumericID AND u.LoginName = '" +
          path.firstLogin + "' AND p.Privilege >= 3");
  ASSERT_FALSE(tree.empty()) << "no project the first user may change";
  OpenFromListBar("Projects");
  auto* d = dynamic_cast<hierarchy::TreeDlg*>(hostrel::GetDlg(hostrel::ProjectHierarchySlot));
  ASSERT_NE(d, nullptr);
  // The row is -1 or less until the selector's list holds the project, so it is awaited before it
  // is used for the pick.
  ASSERT_TRUE(PumpUntil([&] { return d->HierarchyRow(std::atoi(tree.c_str())) >= 0; }));
  // The hierarchy picked by its name in the selector's list.
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d->ItemAs<hostrel::CSSDBCombo>(hierarchy::IDC_HIERARCHY),
                                             static_cast<int>(d->HierarchyRow(std::atoi(tree.c_str()))), 1));
  ASSERT_TRUE(PumpUntil([&] { return d->CurrentTreeId() == std::atoi(tree.c_str()); }));
  // A new folder under the root, named by typing and Enter.
  const auto itemPlace = [d](QTreeWidgetItem* item) {
    // The item's rectangle is in the viewport's coordinates, so an item scrolled out of view must
    // be brought in first or the click would land outside the visible area.
    d->TreeControl()->scrollToItem(item);
    return d->TreeControl()->visualItemRect(item).center();
  };
  // The root is selected first, because the new folder is inserted below the selected item.
  ASSERT_TRUE(arrabel::testing::ClickAt(*d->TreeControl()->viewport(), itemPlace(d->RootItem())));
  ASSERT_EQ(d->SelectedItem(), d->RootItem());
  arrabel::testing::ClickOn(*d, hierarchy::IDC_INSERT_CHILD);
  QTreeWidgetItem* made = d->SelectedItem();
  ASSERT_NE(made, nullptr);
  // If the insertion had failed, the root could still be selected, and its id would be taken for
  // the new folder's.
  ASSERT_NE(made, d->RootItem());
  // The item carries its database id as user data, which is used to look up its rows and is later
  // handed to the XML publication.
  const long node = made->data(0, Qt::UserRole).toInt();
  ASSERT_GT(node, 0);
  const std::string folder = "Whole path " + path.slideBarcode;
  arrabel::testing::ClearByKeys(*d, hierarchy::IDC_CURRENT_NODE);
  // The line feed at the end is the Enter key that commits the name. The database is read right
  // after it, before Apply is pressed.
  arrabel::testing::TypeInto(*d, hierarchy::IDC_CURRENT_NODE, folder + "\n");
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblObjectTreeNode WHERE NumericId = " + std::to_string(node)), folder);

  // Add Object: the slide found in the slide search, with its samples. KIV
  // is the type selector's first row.
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d->ItemAs<hostrel::CSSDBCombo>(hierarchy::IDC_OBJECT_TYPE), 0, 1));
  panelry_test::OnNextModal(
      [&](Dialog& search) {
        arrabel::testing::ClickOn(search, kSlideSearchButton);
        // The caption gains a "(" when the search has its result, so this is the sign that the
        // grid can be read.
        ASSERT_TRUE(
            PumpUntil([&] { return search.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; },
                      std::chrono::seconds(10)));
        auto* found = search.ItemAs<hostrel::CSSDBGrid>(kSlideSearchGrid);
        const int row = GridRowOf(found, 1, path.slideBarcode);
        ASSERT_GE(row, 0) << "the search does not find " << path.slideBarcode;
        SelectGridRow(found, row);
        arrabel::testing::SaveScreenshot(search, "wholepath_slide_search");
        // OK hands over the selected row but leaves the search open for more, so Cancel is needed
        // to close it.
        arrabel::testing::ClickOn(search, platform::IDOK);
        arrabel::testing::ClickOn(search, platform::IDCANCEL);
      },
      d);
  {
    // The two boxes are expected in this order. Answering Yes to the second brings in the samples,
    // which appear below as members of type 3.
    BoxScript boxes;
    boxes.Expect("1 item(s) added.");
    boxes.Expect("Would you like to add the probes associated with these KIVs to the project as well?",
                 platform::IDYES);
    arrabel::testing::ClickOn(*d, hierarchy::IDC_ADD_OBJECT);
  }
  EXPECT_TRUE(d->IsModified());
  arrabel::testing::ClickOn(*d, hierarchy::IDC_APPLY);
  EXPECT_FALSE(d->IsModified());
  arrabel::testing::SaveScreenshot(*d, "wholepath_project_hierarchy");
  // Both lists are built in a fixed order so that they can be compared as text. Slide 17 with
  // samples 4 and 9 reads "2:17,3:4,3:9".
  const std::string members =
      Sql("SELECT string_agg(ObjectType || ':' || ObjectID, ',' ORDER BY ObjectType, ObjectID) FROM "
          "cust01.tblObjectTreeNodeDtls WHERE NodeId = " +
          std::to_string(node));
  // DISTINCT counts a sample used in both channels once, and the NULL of an unused channel is
  // dropped. With no samples at all the result is empty, which is why the comma below is added
  // only when there is something to follow it.
  const std::string samples =
      Sql("SELECT string_agg('3:' || p, ',' ORDER BY p) FROM (SELECT DISTINCT unnest(ARRAY["
          "Probe1ID, Probe2ID]) p FROM cust01.tblKIV WHERE NumericID = " +
          std::to_string(path.slideId) + ") s WHERE p IS NOT NULL");
  EXPECT_EQ(members, "2:" + std::to_string(path.slideId) + (samples.empty() ? "" : "," + samples));
  // The node's experiment sheet lists the slide among its hybridizations.
  std::vector<std::string> overview;
  std::string shownBarcode, shownTotal;
  // Scheduled before the double click, because the sheet is modal and the click does not return
  // until it is closed. The timer fires in the sheet's own event loop and stores what it reads in
  // the locals above, which are checked after the click.
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<hierarchy::CExpressionDatabaseTab*>(QApplication::activeModalWidget());
    if (!sheet) {
      ADD_FAILURE() << "no experiment sheet came up";
      // Another modal window must be closed here, or the double click would never return and the
      // test would hang.
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    EXPECT_TRUE(arrabel::testing::ClickTab(*sheet->Tabs(), 1));
    hostrel::CSSDBGrid* grid = sheet->OverviewPage().Grid();
    PumpUntil([grid] { return grid->GetRows() > 0; });
    for (long r = 0; r < grid->GetRows(); ++r) overview.push_back(grid->CellText(r, 1));
    arrabel::testing::SaveScreenshot(*sheet, "wholepath_experiment_overview");
    EXPECT_TRUE(arrabel::testing::ClickTab(*sheet->Tabs(), 2));
    shownBarcode = sheet->HybridizationPage().ItemText(hierarchy::IDC_HYB_BARCODE);
    shownTotal = sheet->HybridizationPage().ItemText(hierarchy::IDC_HYB_TOTAL);
    // Closes the sheet without saving and so ends the modal loop in which this function runs.
    EXPECT_TRUE(arrabel::testing::ClickOn(*sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)));
  });
  // A double click on the folder opens its experiment sheet.
  ASSERT_TRUE(arrabel::testing::DoubleClickAt(*d->TreeControl()->viewport(), itemPlace(made)));
  EXPECT_EQ(overview, std::vector<std::string>{path.slideBarcode});
  EXPECT_EQ(shownBarcode, path.slideBarcode);
  EXPECT_EQ(shownTotal, "1");
  // Set only when this part has come to its end; XmlPublication requires it.
  path.projectNodeId = node;
  hostrel::DestroyMDIFrame(d->FrameId());
  PumpUntil([] { return hostrel::IsDlgActive(hostrel::ProjectHierarchySlot) == 0; });
}

// --- The bulk block-text export ---

void BulkExport(Path& path, const std::map<int, Stored>& stored) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  ASSERT_NE(panelry, nullptr);
  // The name the utilities window calls.
  auto* exportDialog = platform::GetProcAddressAs<int()>(panelry, "ExportBulkrowDialog");
  // The function is looked up by its exported name, so a missing or renamed export shows up here
  // at run time and not when linking.
  ASSERT_NE(exportDialog, nullptr);
  const std::string setName = "Whole path " + path.slideBarcode;
  BoxScript boxes;
  boxes.Expect("1 item(s) added.").Expect("The BULKROW files were generated in the directory");
  panelry_test::OnNextModal([&](Dialog& d) {
    // Closes the dialog however the handler is left, including by a failed ASSERT, since
    // exportDialog returns only when the dialog is gone. The visibility check skips the click if
    // it is already closed.
    struct Closer {
      Dialog& d;
      ~Closer() {
        if (d.isVisible()) arrabel::testing::ClickOn(d, kExportClose);
      }
    } closer{d};
    auto* available = d.ItemAs<hostrel::CSSDBGrid>(kExportAvailable);
    // The grid is awaited until it lists the slide, whose id stands in column 0; selecting earlier
    // could pass -1 as the row.
    ASSERT_TRUE(PumpUntil([&] { return GridRowOf(available, 0, std::to_string(path.slideId)) >= 0; }));
    SelectGridRow(available, GridRowOf(available, 0, std::to_string(path.slideId)));
    arrabel::testing::ClickOn(d, kExportAdd);
    ASSERT_EQ(hostrel::GetColText(d.ItemAs<hostrel::CSSDBGrid>(kExportList), 0, 1), path.slideBarcode);
    production::PickByKeys(d, kExportTypes, 0);
    arrabel::testing::SaveScreenshot(d, "wholepath_export");
    // The prompt for the set's name opens from the Export click, so its handler is registered
    // before that.
    panelry_test::OnNextModal(
        [&](Dialog& name) {
          Retype(name, kSetName, setName);
          arrabel::testing::ClickOn(name, platform::IDOK);
        },
        &d);
    arrabel::testing::ClickOn(d, kExportExport);
  });
  // Runs the whole dialog through the handler above and returns after it is closed, so the
  // database and the files can be read from here on.
  EXPECT_EQ(exportDialog(), 1);
  const Rows runs = Table(
      "SELECT ExportID, ExportState, ExperimentID FROM cust01.tblBULKROWExport WHERE "
      "ExperimentName = '" +
      setName + "'");
  // The set name identifies the run, so exactly one row must carry it before its columns are read.
  ASSERT_EQ(runs.size(), 1u);
  const std::string id = runs[0][0];
  EXPECT_EQ(runs[0][1], "1");
  // The experiment id is derived from the run's own id: run 12 has "e12".
  EXPECT_EQ(runs[0][2], "e" + id);
  EXPECT_EQ(Sql("SELECT string_agg(KivID::text, ',') FROM cust01.tblBULKROWExportDtls WHERE ExportID = " + id),
            std::to_string(path.slideId));
  // The set's files: the list names the lookup, the array and the slide's
  // hybridization file of its batch, each there in the folder.
  const fs::path set = path.a.dataFolder / "Transfer" / ("BULKROWSet" + id);
  std::string batch =
      Sql("SELECT b.Barcode FROM cust01.tblKIV k, cust01.tblBatch b WHERE b.NumericID = k.BatchID AND "
          "k.NumericID = " +
          std::to_string(path.slideId));
  // The files carry the batch barcode in lower case. The unsigned char parameter matters because
  // tolower is undefined for negative values, which a plain char may hold.
  std::transform(batch.begin(), batch.end(), batch.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> listed;
  for (std::string line : Split(sample_setup::ReadText(set / (id + ".lst")), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) listed.push_back(line);
  }
  // For batch "B7" and slide 42 this is "b7_42.hyb", next to "b7.lkp" and "b7.ary".
  const std::string hyb = batch + "_" + std::to_string(path.slideId) + ".hyb";
  EXPECT_EQ(listed, (std::vector<std::string>{batch + ".lkp", batch + ".ary", hyb}));
  for (const std::string& f : listed) EXPECT_TRUE(fs::is_regular_file(set / f)) << f;
  // The hybridization file: an intensity record per element of a gene in
  // each channel, the first channel's with the stored Cy3 signals.
  const std::string text = sample_setup::ReadText(set / hyb);
  // A doubled carriage return would mean that line ends were translated twice while writing.
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  std::vector<std::string> lines;
  for (std::string line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Gives the text after the key when the line starts with exactly four tabs, the key and "==",
  // and "?" for any other line, so a record with its fields out of place is not read as valid.
  const auto value = [](const std::string& line, const std::string& key) {
    const std::string head = "\t\t\t\t" + key + "==";
    return line.rfind(head, 0) == 0 ? line.substr(head.size()) : std::string("?");
  };
  std::vector<std::pair<std::string, std::string>> intensities;
  // A record is recognised by its opening line and read from the two lines after it, so the loop
  // stops two lines before the end to stay in range.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i] == "\t\t\tSummarizedIntensity=={{")
      intensities.emplace_back(value(lines[i + 1], "SummaryElementID"), value(lines[i + 2], "SummarizedIntensity"));
  // Only a gene id of 0 is left out; a NULL is turned into -1 and therefore counted. Elements
  // without a matching well are dropped by the join.
  const std::size_t withGenes = static_cast<std::size_t>(std::atol(
      Sql("SELECT count(*) FROM cust01.tblElement e, cust01.tblWell w WHERE e.KivID = " + std::to_string(path.slideId) +
          " AND w.PlateID = e.PlateID AND w.WellID = e.WellID AND coalesce(w.GeneID, -1) <> 0")
          .c_str()));
  ASSERT_GT(withGenes, 0u);
  // One record per element and channel, with the first channel's records in the first half: 300
  // elements give 600 records, of which 0 to 299 are compared with the stored first signal below.
  ASSERT_EQ(intensities.size(), 2 * withGenes);
  std::set<int> located;
  for (std::size_t i = 0; i < withGenes; ++i) {
    const int location = std::atoi(intensities[i].first.c_str());
    ASSERT_EQ(stored.count(location), 1u) << intensities[i].first;
    // Together with the count, the check for repeats shows that the first half names as many
    // different elements as have genes.
    EXPECT_TRUE(located.insert(location).second) << location;
    EXPECT_NEAR(std::atof(intensities[i].second.c_str()), stored.at(location).p1Signal, 0.01) << location;
  }
  path.bulkExportId = std::atol(id.c_str());
}

// --- The XML publication of the experiment ---

void XmlPublication(Path& path, const std::map<int, Stored>&) {
  // Depends on the folder made by ProjectHierarchy, so that part has to run first.
  ASSERT_GT(path.projectNodeId, 0);
  const std::string node = std::to_string(path.projectNodeId);
  const std::string tree = Sql("SELECT TreeID FROM cust01.tblObjectTreeNode WHERE NumericId = " + node);
  // One above the highest job in the queue, or 1 when the queue is empty. It names the output
  // folder and is passed on as the job id, so a queue that ends at 7 gives "Publication8".
  const std::string job =
      std::to_string(std::atol(Sql("SELECT coalesce(max(queueid), 0) FROM KivProduction.tblPublishing").c_str()) + 1);
  const fs::path out = path.a.dataFolder / "Export" / ("Publication" + job);
  fs::create_directories(out);
  // The tests' own publication of slides and experiment trees.
  const fs::path base = arrabel::testing::SourceDir() / "publishing/tests/data";
  markvale::CMarkvale publication;
  publication.SetBaseFilePath(base.string());
  publication.SetDatabase(path.a.database);
  publication.SetDSN(arrabel::testing::Dsn());
  // The user picks the format and the destination in the format dialog.
  std::string format, control, description, destination = (path.a.dataFolder / "Export").string();
  int method = -1;
  panelry_test::OnNextModal([&](Dialog& d) {
    // Holds the position of the format in the list and hides the outer project id of the same
    // name; -1 means that the format is not offered.
    int tree = -1;
    for (int i = 0; i < d.GetCount(1002); ++i)
      if (d.GetString(1002, i) == "Tree") tree = i;
    ASSERT_GE(tree, 0) << "no format Tree";
    // Picked as a user picks it, so the dialog shows the format's file.
    production::PickByKeys(d, 1002, tree);
    EXPECT_EQ(d.ItemText(1004), "tree.xml");
    Retype(d, 1011, out.string());
    arrabel::testing::SaveScreenshot(d, "wholepath_publication_format");
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  // The dialog's choices come back through the reference arguments, and control is then what
  // Execute runs.
  ASSERT_EQ(publication.UserOptionDialog(format, control, description, method, destination), 1);
  EXPECT_EQ(format, "Tree");
  EXPECT_EQ(method, 0);  // published at once
  EXPECT_EQ(destination, out.string());
  // The job id and the output folder are set before any object is added and before the run.
  publication.SetGlobalInfo("jobid", job);
  publication.SetGlobalInfo("outdir", destination);
  std::string error;
  // The project, the folder's node and the node's experiment are added as three separate objects;
  // the last two share the same node id and differ in their kind.
  ASSERT_EQ(publication.AddObject(markvale::kQueueObjectTree, std::atoi(tree.c_str()), 0), 1);
  ASSERT_EQ(publication.AddObject(markvale::kQueueTreeNode, static_cast<int>(path.projectNodeId), 0), 1);
  // The experiment node brings its slide along.
  ASSERT_EQ(publication.AddObject(markvale::kQueueExperimentNode, static_cast<int>(path.projectNodeId), 1), 1);
  // Stays 0 if Execute throws its int code, so the check below still fails and shows the last
  // error text along with the code.
  int result = 0;
  try {
    result = publication.Execute(control, 0, 1);
  } catch (int code) {
    ADD_FAILURE() << "the run aborted with " << code;
  }
  publication.GetLastError(error);
  ASSERT_EQ(result, 1) << error;
  const fs::path document = out / "identity.xml";
  ASSERT_TRUE(fs::is_regular_file(document));
  std::string output;
  // The exit code 0 of xmllint stands for a document that is valid against the DTD; its messages
  // are kept in output and shown on failure. The program has to be installed where the tests run.
  EXPECT_EQ(
      arrabel::testing::RunProgram(
          {"xmllint", "--noout", "--dtdvalid", (base / "XML/publication.dtd").string(), document.string()}, &output),
      0)
      << output;
  // The folder's own barcode, used in the XPath below to pick its experiment out of any others in
  // the document.
  const std::string nodeBarcode = Sql("SELECT Barcode FROM cust01.tblObjectTreeNode WHERE NumericId = " + node);
  // XPath's string() gives an empty text for a missing node, so an absent slide or experiment
  // shows as a mismatch with the expected value and not as an error of the tool.
  const struct {
    std::string xpath, expected;
  } facts[] = {
      {"string(/publication/job/@slides)", "1"},
      {"string(/publication/slide/@barcode)", path.slideBarcode},
      {"string(//experiment[@barcode='" + nodeBarcode + "']/@name)", "Whole path " + path.slideBarcode},
      {"string(//experiment[@barcode='" + nodeBarcode + "']/kiv/@barcode)", path.slideBarcode},
  };
  for (const auto& fact : facts) {
    std::string value;
    EXPECT_EQ(arrabel::testing::RunProgram({"xmllint", "--xpath", fact.xpath, document.string()}, &value), 0) << value;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    // The whole document is added to the message, as a mismatch alone does not show where the
    // value went.
    EXPECT_EQ(value, fact.expected) << fact.xpath << "\n" << sample_setup::ReadText(document);
  }
}

}  // namespace

// Reads the stored elements once and hands them to five parts that run in a fixed order: the bulk
// export and the publication follow the hierarchy part, whose node id the publication needs
// through path.
void Results(Path& path) {
  ASSERT_FALSE(path.slideBarcode.empty()) << "no analysed slide handed on by the steps before";
  ASSERT_GT(path.slideId, 0) << "no analysed slide handed on by the steps before";
  const std::map<int, Stored> stored = StoredElements(path.slideId);
  // An empty map would let the comparisons over all elements pass without checking anything.
  ASSERT_FALSE(stored.empty()) << "no elements of " << path.slideBarcode;
  const struct {
    const char* name;
    void (*run)(Path&, const std::map<int, Stored>&);
  } parts[] = {
      {"element display", ElementDisplay}, {"query builder", QueryBuilder},     {"project hierarchy", ProjectHierarchy},
      {"bulk export", BulkExport},         {"XML publication", XmlPublication},
  };
  for (const auto& part : parts) {
    // Adds the part's name to failures reported while it runs, including those from the shared
    // helpers.
    SCOPED_TRACE(part.name);
    part.run(path, stored);
    // Each part starts with no windows open, as the parts fetch their windows from shared slots
    // and could otherwise pick up one left by the part before.
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
    // Stops after the first part with any failure, fatal or not, because the later parts build on
    // what the earlier ones left behind.
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace wholepath
