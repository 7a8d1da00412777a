// The branch commands. The selection texts are the NumericID cells of the
// chosen rows; what reaches another library's SQL is rebuilt from the whole
// numbers among them, so that no cell text becomes part of a statement.

#include "navigator/navigator/BranchCommands.h"

#include <vector>

#include "common/Shared.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "navigator/Navigator.h"
#include "navigator/navigator/NavigatorPane.h"
#include "platform/core/MessageBox.h"

namespace navigator {

namespace oc = panelry::open_calls;

namespace {

// As the main window's menus say it of an entry point that is not there.
int NotInstalled(const char* module, const char* name) {
  // For ("Image", "LocationDialog") the text reads "LocationDialog is not installed (module
  // Image).".
  platform::MessageBox(std::string(name) + " is not installed (module " + module + ").", "Arrabel", platform::MB_OK);
  // The 0 lets a command end with a single return of this call. QCReport and its neighbours return
  // the same 0 when SelectedRow fails, so 0 alone does not say that a message was shown.
  return 0;
}

// Shared by the commands whose entry point takes the selection text and the window and hands back
// a number. The text is passed on as it came, without NumericSelection, because no SQL is built
// from it here.
int OpenWithSelection(const char* module, const char* name, const std::string& selection, QWidget* window) {
  // Starts at 1, so a call that succeeds without writing a result still counts as done.
  int result = 1;
  if (!oc::CallWithSelectionResult(module, name, selection, window, &result)) return NotInstalled(module, name);
  return result;
}

// The barcode (column 1) and name (column 2) of the first selected row, or
// of the second when several are selected; false without a pane or rows.
bool SelectedRow(CNavigatorPane* pane, std::string& barcode, std::string& name) {
  // Both the results and the grid are dereferenced below, so each has to be there, not just the
  // pane.
  if (!pane || !pane->CurrentResults() || !pane->Grid()) return false;
  std::vector<int> rows;
  hostrel::GetSelGridItems(*pane->Grid(), rows);
  hostrel::CDBQueryResults& results = *pane->CurrentResults();
  // Each pass overwrites the one before: selected rows 4, 7 and 9 leave the barcode and name of
  // row 7, and row 9 is not read.
  for (std::size_t i = 0; i < rows.size() && i < 2; ++i) {
    barcode = results.Get(rows[i], 1);
    name = results.Get(rows[i], 2);
  }
  return true;
}

}  // namespace

// The index i starts behind an optional minus. "-12" passes; "", "-", "+5", " 12" and "12a" do
// not, so callers trim first if blanks may occur. The ten-digit limit is on length and not on
// value.
bool IsNumericId(const std::string& text) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  // An empty text and a lone minus both leave i at the end of the text, and without this test the
  // digit loop would accept them.
  if (i >= text.size() || text.size() - i > 10) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Cuts the text at its commas, keeps the pieces that pass IsNumericId and joins them in their old
// order, duplicates included. "12, x, 20" gives "12, 20"; an empty text, or one without a whole
// number, gives "", which the callers must test before they build an IN list.
std::string NumericSelection(const std::string& selection) {
  std::string out;
  std::size_t start = 0;
  // The last piece has no comma behind it, so its end is set to the text's size and start then
  // becomes size + 1, which ends the loop. An empty text makes one pass over one empty piece,
  // which is dropped.
  while (start <= selection.size()) {
    std::size_t comma = selection.find(',', start);
    if (comma == std::string::npos) comma = selection.size();
    std::string id = selection.substr(start, comma - start);
    // In "12, 15" the second piece is " 15", and IsNumericId would refuse it for the blank.
    shared::Trim(id);
    if (IsNumericId(id)) out += (out.empty() ? "" : ", ") + id;
    start = comma + 1;
  }
  return out;
}

int ArrayDesignInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "KivDesignDialog", selection, window);
}

int ArrayInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "KIVDialog", selection, window);
}

int ArrayGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "KivGroupsDialog", selection, window);
}

int GeneInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "GenesDialog", selection, window);
}

int GeneGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "GeneGroupsDialog", selection, window);
}

int PlateInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "PlatesDialog", selection, window);
}

int PlateGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "PlateListDialog", selection, window);
}

// No result is asked for, so 1 means just that the entry point was called. The window is not
// handed on either.
int PlateStatus(const std::string& selection, QWidget*, CNavigatorPane*) {
  if (!oc::CallWithTextResult("Panelry", "CreatePlateStatusDialog", selection, nullptr))
    return NotInstalled("Panelry", "CreatePlateStatusDialog");
  return 1;
}

int SampleInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "ProbesDialog", selection, window);
}

int SampleGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Panelry", "ProbeGroupsDialog", selection, window);
}

int PlateSetInformation(const std::string& selection, QWidget* window, CNavigatorPane*) {
  return OpenWithSelection("Receiving", "PlateSetDialog", selection, window);
}

// Opens the whole tree whatever is selected, so the selection text is ignored.
int ProjectHierarchyInformation(const std::string&, QWidget*, CNavigatorPane*) {
  if (!oc::CallWithModeOut("hierarchy", "ObjectTreeDialog", 0, nullptr))
    return NotInstalled("hierarchy", "ObjectTreeDialog");
  return 1;
}

// The whole text must be one id. "12" opens node 12, while "12, 15" fails the test because of its
// comma and gives node 0, as an empty selection does.
int GeneHierarchyInformation(const std::string& selection, QWidget*, CNavigatorPane*) {
  const long node = IsNumericId(selection) ? std::stol(selection) : 0;
  int result = 0;
  if (!oc::CallWithNode("hierarchy", "HierarchyDialog", node, 0, nullptr, nullptr, &result))
    return NotInstalled("hierarchy", "HierarchyDialog");
  return result;
}

int PlatesDisplay(const std::string&, QWidget*, CNavigatorPane*) {
  return 1;
}

// Three calls in a fixed order: hand over the condition, set up the query, show the window. For
// the selection "12, 15" the condition is "KIV.NumericID in (12, 15)".
int ElementDisplay(const std::string& selection, QWidget*, CNavigatorPane*) {
  const std::string ids = NumericSelection(selection);
  // Without ids the condition would end in "in ()", which is not valid SQL, so the command ends
  // quietly.
  if (ids.empty()) return 1;
  const std::string condition = "KIV.NumericID in (" + ids + ")";
  if (!oc::CallWithCondition("Image", "InitializeElementDisplay", condition, 2, -1, 0))
    return NotInstalled("Image", "InitializeElementDisplay");
  // Only the first call decides whether the message about a missing module appears; the outcome of
  // this one and the next is ignored.
  oc::CallWithTwoModes("Image", "OptimizeElementDisplayQuery", 1, 2);
  oc::CallWithMode("Image", "ShowElementDisplay", 0);
  return 1;
}

// Same sequence as ElementDisplay, but the condition travels inside the login record and also
// leaves out elements whose CalibDiffExpr is null.
int GraphDisplay(const std::string& selection, QWidget*, CNavigatorPane*) {
  const std::string ids = NumericSelection(selection);
  if (ids.empty()) return 1;
  const NavigatorConnection& c = Connection();
  // The password goes to the graph's own login and nowhere else.
  const oc::GraphLogin login{c.dataSource,   c.databaseName,
                             c.userName,     c.password,
                             c.custDataPath, "KIV.NumericID in (" + ids + ") AND Element.CalibDiffExpr IS NOT NULL "};
  if (!oc::CallGraphLogin("Plotwell", "InitializeGraphDisplay", login, 1, 0))
    return NotInstalled("Plotwell", "InitializeGraphDisplay");
  oc::CallWithTwoModes("Plotwell", "OptimizeGraphQuery", 1, 1);
  oc::Call("Plotwell", "ShowGraphDisplay");
  return 1;
}

// The comma test runs on the filtered text, where a comma stands between two ids. "12, x" is
// therefore one array and is mapped, while "12, 15" is not.
int LocationMap(const std::string& selection, QWidget* window, CNavigatorPane*) {
  const std::string id = NumericSelection(selection);
  // One array: a selection of several (or of none) maps nothing.
  if (id.empty() || id.find(',') != std::string::npos) return 1;
  // What is passed on is a FROM clause with its condition and not a full statement. FormatSQL gets
  // the database name for &1.
  const std::string text =
      shared::FormatSQL("FROM &1.tblElement Element WHERE Element.KivID = " + id, Connection().databaseName);
  if (!oc::CallWithSelectionResult("Image", "LocationDialog", text, window, nullptr))
    return NotInstalled("Image", "LocationDialog");
  return 1;
}

// Works from the barcode in the list and not from the selection text, so it needs a pane; without
// one it returns 0 and shows no message.
int QCReport(const std::string&, QWidget*, CNavigatorPane* pane) {
  std::string barcode, name;
  if (!SelectedRow(pane, barcode, name)) return 0;
  int result = 0;
  if (!oc::CallWithTextResult("Panelry", "DisplayQCReport", barcode, &result))
    return NotInstalled("Panelry", "DisplayQCReport");
  return result;
}

// Hands on both the ids as selected and the barcode read from the list, so the two come from
// different sources.
int ArrayElementReport(const std::string& selection, QWidget* window, CNavigatorPane* pane) {
  std::string barcode, name;
  if (!SelectedRow(pane, barcode, name)) return 0;
  int result = 0;
  if (!oc::CallWithBarcode("Panelry", "ElementsDialog", selection, barcode, window, &result))
    return NotInstalled("Panelry", "ElementsDialog");
  return result;
}

// Barcode and name come from list columns 1 and 2, the positions PlateColumns gives them;
// renumbering those columns changes what the dialog receives.
int PlateProcessing(const std::string& selection, QWidget* window, CNavigatorPane* pane) {
  std::string barcode, name;
  if (!SelectedRow(pane, barcode, name)) return 0;
  int result = 0;
  if (!oc::CallProcessing("Panelry", "PlateProcessingDialog", selection, barcode, name, window, &result))
    return NotInstalled("Panelry", "PlateProcessingDialog");
  return result;
}

// Relies on SampleColumns keeping barcode and name at columns 1 and 2, as PlateProcessing does for
// plates.
int SampleProcessing(const std::string& selection, QWidget* window, CNavigatorPane* pane) {
  std::string barcode, name;
  if (!SelectedRow(pane, barcode, name)) return 0;
  int result = 0;
  if (!oc::CallProcessing("Panelry", "ProbeProcessingDialog", selection, barcode, name, window, &result))
    return NotInstalled("Panelry", "ProbeProcessingDialog");
  return result;
}

}  // namespace navigator
