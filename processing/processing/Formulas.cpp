// Attribute formulas: Compute attributes evaluated by an embedded Tcl
// interpreter whose unknown-command handler looks attribute names up in the
// grid being computed.

#include <tcl.h>

#include <string>
#include <vector>

#include "common/Shared.h"
#include "processing/Processing.h"

namespace processing {

namespace {

// Attribute grid columns read here.
constexpr int kNameColumn = 1;
constexpr int kValueColumn = 2;
constexpr int kDataColumn = 4;

// The rows of the evaluation under way; null outside an evaluation, so that
// the look-up never reads a grid that has gone.
const FormulaRows* g_currentRows = nullptr;

class CurrentRows {
 public:
  explicit CurrentRows(const FormulaRows* rows) { g_currentRows = rows; }
  ~CurrentRows() { g_currentRows = nullptr; }
  CurrentRows(const CurrentRows&) = delete;
  CurrentRows& operator=(const CurrentRows&) = delete;
};

std::string Trimmed(std::string text) {
  return shared::Trim(text);
}

void SetResult(Tcl_Interp* interp, const std::string& text) {
  Tcl_ResetResult(interp);
  Tcl_AppendResult(interp, text.c_str(), static_cast<char*>(nullptr));
}

// "unknown": called with the words of every command the interpreter does not
// offer, which in a formula are the words of a bracketed attribute name.
int ResolveAttribute(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    SetResult(interp, std::string(argv[0]) + ": wrong # args.");
    return TCL_ERROR;
  }
  std::string name = argv[1];
  for (int i = 2; i < argc; ++i) name += std::string(" ") + argv[i];
  if (!g_currentRows) {
    SetResult(interp, "Data for the interpreter are not initialized");
    return TCL_ERROR;
  }
  const long rows = g_currentRows->RowCount();
  for (long row = 0; row < rows; ++row) {
    if (!shared::_StringCompare(Trimmed(g_currentRows->RowName(row)), name, false)) continue;
    std::string value = Trimmed(g_currentRows->RowValue(row));
    if (value.empty()) {
      SetResult(interp, "Attribute [" + name + "] is empty");
      return TCL_ERROR;
    }
    SetResult(interp, value);
    return TCL_OK;
  }
  SetResult(interp, "Unknown attribute");
  return TCL_ERROR;
}

// A safe interpreter (no files, processes, sockets or exit) in which every
// global command but "expr" is hidden as well: a bracketed word is then
// always an attribute name, even one such as "set" or "exit".
Tcl_Interp* CreateInterpreter() {
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (!interp) return nullptr;
  if (Tcl_MakeSafe(interp) != TCL_OK || Tcl_Eval(interp, "info commands") != TCL_OK) {
    Tcl_DeleteInterp(interp);
    return nullptr;
  }
  int count = 0;
  const char** names = nullptr;
  if (Tcl_SplitList(interp, Tcl_GetStringResult(interp), &count, &names) != TCL_OK) {
    Tcl_DeleteInterp(interp);
    return nullptr;
  }
  std::vector<std::string> commands(names, names + count);
  Tcl_Free(reinterpret_cast<char*>(names));
  for (const std::string& command : commands)
    if (command != "expr") Tcl_HideCommand(interp, command.c_str(), command.c_str());
  Tcl_CreateCommand(interp, "unknown", ResolveAttribute, nullptr, nullptr);
  Tcl_ResetResult(interp);
  return interp;
}

// One interpreter for the process, kept until it ends.
Tcl_Interp* Interpreter() {
  static Tcl_Interp* const interp = CreateInterpreter();
  return interp;
}

class GridRows : public FormulaRows {
 public:
  explicit GridRows(hostrel::CSSDBGrid& grid) : grid_(grid) {}
  long RowCount() const override { return grid_.GetRows(); }
  std::string RowName(long row) const override {
    return hostrel::GetColText(&grid_, static_cast<int>(row), kNameColumn);
  }
  std::string RowValue(long row) const override {
    return hostrel::GetColText(&grid_, static_cast<int>(row), kValueColumn);
  }

 private:
  hostrel::CSSDBGrid& grid_;
};

}  // namespace

int EvaluateFormula(const std::string& formula, const FormulaRows* rows, std::string& result) {
  Tcl_Interp* interp = Interpreter();
  if (!interp) {
    result = "The formula interpreter is not available";
    return TCL_ERROR;
  }
  CurrentRows current(rows);
  // "expr" gets the formula as one word: the expression parser substitutes
  // each bracketed reference once and uses its value as an operand. An empty
  // formula leaves "expr" without arguments, which Tcl reports.
  std::vector<Tcl_Obj*> words{Tcl_NewStringObj("expr", -1)};
  if (!formula.empty()) words.push_back(Tcl_NewStringObj(formula.c_str(), static_cast<int>(formula.size())));
  for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
  const int code = Tcl_EvalObjv(interp, static_cast<int>(words.size()), words.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
  result = Tcl_GetStringResult(interp);
  Tcl_ResetResult(interp);
  return code == TCL_OK ? TCL_OK : TCL_ERROR;
}

int EvaluateComputeRow(hostrel::CSSDBGrid& grid, long row) {
  const std::string formula = Trimmed(hostrel::GetColText(&grid, static_cast<int>(row), kDataColumn));
  GridRows rows(grid);
  std::string result;
  if (EvaluateFormula(formula, &rows, result) != TCL_OK) {
    const std::string name = Trimmed(hostrel::GetColText(&grid, static_cast<int>(row), kNameColumn));
    shared::Error("Attribute: " + name + "\n" + "Formula: " + formula + "\n" + "Error: " + result, "Processing");
    return 0;
  }
  hostrel::SetCellText(&grid, result.c_str(), static_cast<int>(row), kValueColumn);
  return 1;
}

}  // namespace processing
