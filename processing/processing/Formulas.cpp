// Attribute formulas: Compute attributes evaluated by an embedded Tcl
// interpreter whose unknown-command handler looks attribute names up in the
// grid being computed. Each formula gets an interpreter of its own, made for
// it and deleted after it, so that nothing one formula leaves behind reaches
// the next; it runs on a worker thread against a copy of the rows, so that a
// formula whose single operation never ends (a huge power) cannot hold the
// grid: the caller stops waiting after a second.

#include <tcl.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/Shared.h"
#include "processing/Processing.h"

namespace processing {

namespace {

// Attribute grid columns read here.
constexpr int kNameColumn = 1;
constexpr int kValueColumn = 2;
constexpr int kDataColumn = 4;

// Bounds of one evaluation. A formula is a few references and operators; the
// limits stop what is no formula long before the caller gives up waiting.
constexpr int kCommandLimit = 10000;
constexpr int kTimeLimitMs = 500;
constexpr int kRecursionLimit = 64;
constexpr auto kWaitLimit = std::chrono::milliseconds(1000);

// The rows a formula reads, copied before the evaluation leaves the caller's
// thread; absent when the caller gave none.
struct RowCopy {
  bool present = false;
  std::vector<std::pair<std::string, std::string>> rows;  // name, value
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
int ResolveAttribute(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    SetResult(interp, std::string(argv[0]) + ": wrong # args.");
    return TCL_ERROR;
  }
  std::string name = argv[1];
  for (int i = 2; i < argc; ++i) name += std::string(" ") + argv[i];
  const auto* rows = static_cast<const RowCopy*>(data);
  if (!rows->present) {
    SetResult(interp, "Data for the interpreter are not initialized");
    return TCL_ERROR;
  }
  for (const auto& [rowName, rowValue] : rows->rows) {
    if (!shared::_StringCompare(Trimmed(rowName), name, false)) continue;
    std::string value = Trimmed(rowValue);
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

// Every command of every namespace, fully qualified.
const char* const kListCommands =
    "set out {}; set todo [list ::]\n"
    "while {[llength $todo]} {\n"
    "  set ns [lindex $todo 0]; set todo [lrange $todo 1 end]\n"
    "  lappend todo {*}[namespace children $ns]\n"
    "  lappend out {*}[info commands [string trimright $ns :]::*]\n"
    "}\n"
    "set out";

// The commands an expression needs: "expr" itself and the functions and
// operators it calls by name.
bool Kept(const std::string& command) {
  return command == "::expr" || command.rfind("::tcl::mathfunc::", 0) == 0 || command.rfind("::tcl::mathop::", 0) == 0;
}

// A safe interpreter (no files, processes, sockets or exit) in which every
// other command of every namespace is deleted as well: a bracketed word is
// then always an attribute name, even one such as "set" or "exit", and no
// object, string or list command is left to build anything with. Command
// count, time and nesting depth are limited.
Tcl_Interp* CreateInterpreter(RowCopy* rows) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (!interp) return nullptr;
  if (Tcl_MakeSafe(interp) != TCL_OK || Tcl_Eval(interp, kListCommands) != TCL_OK) {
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
  Tcl_ResetResult(interp);
  for (const std::string& command : commands)
    if (!Kept(command)) Tcl_DeleteCommand(interp, command.c_str());
  Tcl_CreateCommand(interp, "::unknown", ResolveAttribute, rows, nullptr);
  Tcl_SetRecursionLimit(interp, kRecursionLimit);
  Tcl_LimitSetCommands(interp, kCommandLimit);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);
  Tcl_Time deadline;
  Tcl_GetTime(&deadline);
  deadline.sec += kTimeLimitMs / 1000;
  deadline.usec += (kTimeLimitMs % 1000) * 1000;
  if (deadline.usec >= 1000000) {
    deadline.sec += 1;
    deadline.usec -= 1000000;
  }
  Tcl_LimitSetTime(interp, &deadline);
  Tcl_LimitSetGranularity(interp, TCL_LIMIT_TIME, 1);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
  return interp;
}

// One evaluation, shared by the caller and the worker: whichever lets go
// last frees it, so that a worker the caller stopped waiting for can finish.
struct Evaluation {
  RowCopy rows;
  std::string formula;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int code = TCL_ERROR;
  std::string result;
};

void Evaluate(const std::shared_ptr<Evaluation>& e) {
  int code = TCL_ERROR;
  std::string result;
  if (Tcl_Interp* interp = CreateInterpreter(&e->rows)) {
    // "expr" gets the formula as one word: the expression parser substitutes
    // each bracketed reference once and uses its value as an operand. An
    // empty formula leaves "expr" without arguments, which Tcl reports.
    std::vector<Tcl_Obj*> words{Tcl_NewStringObj("expr", -1)};
    if (!e->formula.empty()) words.push_back(Tcl_NewStringObj(e->formula.c_str(), static_cast<int>(e->formula.size())));
    for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
    code = Tcl_EvalObjv(interp, static_cast<int>(words.size()), words.data(), TCL_EVAL_GLOBAL) == TCL_OK ? TCL_OK
                                                                                                         : TCL_ERROR;
    for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
    result = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
  } else {
    result = "The formula interpreter is not available";
  }
  Tcl_FinalizeThread();
  std::lock_guard lock(e->mutex);
  e->code = code;
  e->result = std::move(result);
  e->done = true;
  e->finished.notify_all();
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
  static std::once_flag tclReady;
  std::call_once(tclReady, [] { Tcl_FindExecutable(nullptr); });
  auto e = std::make_shared<Evaluation>();
  e->formula = formula;
  if (rows) {
    e->rows.present = true;
    for (long row = 0; row < rows->RowCount(); ++row)
      e->rows.rows.emplace_back(rows->RowName(row), rows->RowValue(row));
  }
  std::thread worker(Evaluate, e);
  std::unique_lock lock(e->mutex);
  if (!e->finished.wait_for(lock, kWaitLimit, [&] { return e->done; })) {
    // One operation of the expression language runs on (a power of a huge
    // number, say); the worker is left to finish it on its own.
    lock.unlock();
    worker.detach();
    result = "The formula did not end within a second";
    return TCL_ERROR;
  }
  const int code = e->code;
  result = e->result;
  lock.unlock();
  worker.join();
  return code;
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
