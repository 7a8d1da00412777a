// Attribute formulas: Compute attributes evaluated by an embedded Tcl
// interpreter whose unknown-command handler looks attribute names up in the
// grid being computed. Each formula gets an interpreter of its own, made for
// it and deleted after it, so that nothing one formula leaves behind reaches
// the next; it runs on a worker thread against a copy of the rows, so that a
// formula whose single operation never ends (a huge power) cannot hold the
// grid: the caller stops waiting after a second. The operations whose
// result grows with its operands (powers, shifts and products of integers)
// are bounded, so that every evaluation ends soon and its thread with it.

#include <tcl.h>
#include <tclTomMath.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
// The largest integer an operation may make, in bits (about 20000 digits),
// and the longest attribute value that a formula reads.
constexpr int kMaxIntegerBits = 1 << 16;
constexpr std::size_t kMaxValueLength = 4096;
constexpr const char* kTooLarge = "A number of the formula is too large";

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
    if (value.size() > kMaxValueLength) {
      SetResult(interp, "Attribute [" + name + "] is too long");
      return TCL_ERROR;
    }
    SetResult(interp, value);
    return TCL_OK;
  }
  SetResult(interp, "Unknown attribute");
  return TCL_ERROR;
}

// The bits of an integer operand; false for any other operand (a double,
// text), which the operation itself takes or refuses.
bool IntegerBits(Tcl_Obj* value, int& bits, bool& negative) {
  mp_int big;
  if (Tcl_GetBignumFromObj(nullptr, value, &big) != TCL_OK) return false;
  bits = mp_count_bits(&big);
  negative = big.sign == MP_NEG;
  mp_clear(&big);
  return true;
}

// Whether "a op b" would make an integer larger than kMaxIntegerBits.
bool TooLarge(char op, Tcl_Obj* a, Tcl_Obj* b) {
  int aBits = 0, bBits = 0;
  bool aNegative = false, bNegative = false;
  if (!IntegerBits(a, aBits, aNegative) || !IntegerBits(b, bBits, bNegative)) return false;
  if (op == '*') return aBits + bBits > kMaxIntegerBits;
  Tcl_WideInt count = 0;
  const bool wide = Tcl_GetWideIntFromObj(nullptr, b, &count) == TCL_OK;
  if (op == '<') return aBits > 0 && !bNegative && (!wide || count > kMaxIntegerBits - aBits);
  // A power of 0, 1 or -1, or a negative power, does not grow.
  if (aBits <= 1 || bNegative) return false;
  return !wide || count > kMaxIntegerBits / (aBits - 1);
}

// An operation of the expression language with the bound above: the
// operators "**", "<<" and "*" of a formula are rewritten into calls of it,
// and the commands of the same operators are replaced by it. The operation
// itself is the language's own, on its operands in two variables of the
// interpreter.
struct BoundedName {
  const char* text;  // the operator in a formula
  const char* command;
  const char* function;  // as a formula calls it
  char op;               // '*', '<', or 'p' for the power
  const char* operation;
};
constexpr BoundedName kBounded[] = {{"**", "::tcl::mathop::**", "bounded_power", 'p', "$::bounded_a ** $::bounded_b"},
                                    {"<<", "::tcl::mathop::<<", "bounded_shift", '<', "$::bounded_a << $::bounded_b"},
                                    {"*", "::tcl::mathop::*", "bounded_product", '*', "$::bounded_a * $::bounded_b"}};

// An expression evaluated as such, its value the interpreter's result.
int EvaluateExpression(Tcl_Interp* interp, const std::string& text) {
  Tcl_Obj* expression = Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size()));
  Tcl_IncrRefCount(expression);
  Tcl_Obj* value = nullptr;
  const int code = Tcl_ExprObj(interp, expression, &value);
  Tcl_DecrRefCount(expression);
  if (code == TCL_OK) {
    Tcl_SetObjResult(interp, value);
    Tcl_DecrRefCount(value);
  }
  return code;
}

int Operate(const BoundedName& b, Tcl_Interp* interp, Tcl_Obj* left, Tcl_Obj* right) {
  if (TooLarge(b.op, left, right)) {
    SetResult(interp, kTooLarge);
    return TCL_ERROR;
  }
  if (!Tcl_SetVar2Ex(interp, "::bounded_a", nullptr, left, TCL_LEAVE_ERR_MSG) ||
      !Tcl_SetVar2Ex(interp, "::bounded_b", nullptr, right, TCL_LEAVE_ERR_MSG))
    return TCL_ERROR;
  return EvaluateExpression(interp, b.operation);
}

// The command of a bounded operator: "*" folds its operands from the left,
// "**" from the right, "<<" takes two.
int CallBounded(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const auto& b = *static_cast<const BoundedName*>(data);
  if (objc == 3) return Operate(b, interp, objv[1], objv[2]);
  if (b.op == '<' || (b.op == 'p' && objc < 2)) {
    Tcl_WrongNumArgs(interp, 1, objv, b.op == '<' ? "integer shift" : "?value ...?");
    return TCL_ERROR;
  }
  if (objc <= 2) {
    // No operand is the identity; one is its own result once it is a number.
    Tcl_Obj* one = Tcl_NewIntObj(1);
    Tcl_IncrRefCount(one);
    const int code = objc == 1     ? (Tcl_SetObjResult(interp, one), TCL_OK)
                     : b.op == 'p' ? Operate(b, interp, objv[1], one)
                                   : Operate(b, interp, one, objv[1]);
    Tcl_DecrRefCount(one);
    return code;
  }
  const bool right = b.op == 'p';
  Tcl_Obj* acc = objv[right ? objc - 1 : 1];
  Tcl_IncrRefCount(acc);
  int code = TCL_OK;
  for (int i = 2; i < objc && code == TCL_OK; ++i) {
    code = right ? Operate(b, interp, objv[objc - i], acc) : Operate(b, interp, acc, objv[i]);
    if (code != TCL_OK) break;
    Tcl_DecrRefCount(acc);
    acc = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(acc);
  }
  if (code == TCL_OK) Tcl_SetObjResult(interp, acc);
  Tcl_DecrRefCount(acc);
  return code;
}

// The formula with each bounded operator made a call of its function, the
// rest of the text as it was; a formula that does not parse is left for
// the evaluation to report.
std::string RewriteSubExpression(const Tcl_Token* t) {
  const Tcl_Token* end = t + 1 + t->numComponents;
  const Tcl_Token* first = t + 1;
  if (first < end && first->type == TCL_TOKEN_OPERATOR) {
    const std::string_view op(first->start, static_cast<std::size_t>(first->size));
    for (const BoundedName& b : kBounded) {
      if (op != b.text) continue;
      const Tcl_Token* left = first + 1;
      const Tcl_Token* right = left + 1 + left->numComponents;
      if (right >= end) break;
      return std::string(b.function) + "(" + RewriteSubExpression(left) + "," + RewriteSubExpression(right) + ")";
    }
  }
  std::string out;
  const char* at = t->start;
  for (const Tcl_Token* c = first; c < end;) {
    if (c->type != TCL_TOKEN_SUB_EXPR) {
      ++c;
      continue;
    }
    out.append(at, c->start);
    out += RewriteSubExpression(c);
    at = c->start + c->size;
    c += 1 + c->numComponents;
  }
  out.append(at, t->start + t->size);
  return out;
}

std::string BoundedFormula(Tcl_Interp* interp, const std::string& formula) {
  Tcl_Parse parse;
  if (Tcl_ParseExpr(interp, formula.c_str(), static_cast<int>(formula.size()), &parse) != TCL_OK) {
    Tcl_ResetResult(interp);
    return formula;
  }
  std::string out = parse.numTokens > 0 ? RewriteSubExpression(parse.tokenPtr) : formula;
  Tcl_FreeParse(&parse);
  return out;
}

// "expr" with the bounded operators: its words joined as Tcl's own "expr"
// joins them, rewritten, and evaluated.
int BoundedExpr(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc < 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "arg ?arg ...?");
    return TCL_ERROR;
  }
  Tcl_Obj* joined = objc == 2 ? objv[1] : Tcl_ConcatObj(objc - 1, objv + 1);
  Tcl_IncrRefCount(joined);
  const std::string text = BoundedFormula(interp, Tcl_GetString(joined));
  Tcl_DecrRefCount(joined);
  return EvaluateExpression(interp, text);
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
  for (const BoundedName& b : kBounded) {
    auto* data = const_cast<BoundedName*>(&b);
    Tcl_CreateObjCommand(interp, b.command, CallBounded, data, nullptr);
    Tcl_CreateObjCommand(interp, ("::tcl::mathfunc::" + std::string(b.function)).c_str(), CallBounded, data, nullptr);
  }
  Tcl_CreateObjCommand(interp, "::expr", BoundedExpr, nullptr, nullptr);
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
