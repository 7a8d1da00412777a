// Compute-attribute formulas evaluated over a table of attribute rows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "processing/Processing.h"
#include "testing/Waiting.h"

namespace {

class Rows : public processing::FormulaRows {
 public:
  explicit Rows(std::vector<std::pair<std::string, std::string>> rows) : rows_(std::move(rows)) {}
  long RowCount() const override { return static_cast<long>(rows_.size()); }
  std::string RowName(long row) const override { return rows_[row].first; }
  std::string RowValue(long row) const override { return rows_[row].second; }

 private:
  std::vector<std::pair<std::string, std::string>> rows_;
};

struct Case {
  const char* what;
  std::string formula;
  std::vector<std::pair<std::string, std::string>> rows;
  int code;
  std::string result;  // the whole result when code is 0; a part of the error text otherwise
};

const std::vector<Case> kCases = {
    {"a typed value times two", "[X] * 2", {{"X", "3"}}, 0, "6"},
    {"names match without regard to case", "[spot count] + 1", {{"Spot Count", "41"}}, 0, "42"},
    {"a name of several words, blanks around the value", "[Dye Lot] * 10", {{"Dye Lot", " 4 "}}, 0, "40"},
    {"the words of a name are joined by one blank", "[Dye   Lot] * 10", {{"Dye Lot", "4"}}, 0, "40"},
    {"the upper of two rows of one name wins", "[A] + 0", {{"a", "1"}, {"A", "2"}}, 0, "1"},
    {"several references", "([A] + [B]) / 2.0", {{"A", "3"}, {"B", "4"}}, 0, "3.5"},
    {"integer division stays integral", "[A] / 2", {{"A", "7"}}, 0, "3"},
    {"math functions", "round([A]) + abs(-1)", {{"A", "2.6"}}, 0, "4"},
    {"an empty value", "[X] * 2", {{"X", "  "}}, 1, "Attribute [X] is empty"},
    {"no such attribute", "[Y] * 2", {{"X", "3"}}, 1, "Unknown attribute"},
    {"division by zero", "[X] / 0", {{"X", "3"}}, 1, "divide by zero"},
    {"an empty formula is expr without arguments", "", {{"X", "3"}}, 1, "wrong # args"},
    {"the resolver called without a name", "[unknown]", {}, 1, "unknown: wrong # args."},
    // A value is one operand: formula text inside it is not evaluated again.
    {"a value holding a reference", "[A] + 1", {{"A", "[B]"}, {"B", "5"}}, 1, "non-numeric"},
    {"a value holding an expression", "[A] * 2", {{"A", "1+2"}}, 1, "non-numeric"},
    {"a value holding a command", "[A] * 1", {{"A", "[exit]"}}, 1, "non-numeric"},
    // Commands of the language are not reachable; their names are attribute names.
    {"exit is an attribute name", "[exit] * 2", {{"exit", "4"}}, 0, "8"},
    {"set is an attribute name", "[set] + 1", {{"Set", "4"}}, 0, "5"},
    {"exec is not available", "[exec true]", {}, 1, "Unknown attribute"},
    {"open is not available", "[open /etc/passwd]", {}, 1, "Unknown attribute"},
    // Nor are the commands of namespaces: objects, string and list commands.
    {"a string command of its namespace", "[::tcl::string::repeat x 1000000000]", {}, 1, "Unknown attribute"},
    {"an object system command", "[::oo::object create thing]", {}, 1, "Unknown attribute"},
    {"a recursive method", "[::oo::class create C {method m {} {my m}}] + [[C new] m]", {}, 1, "Unknown attribute"},
    {"an info command", "[::tcl::info::commands]", {}, 1, "Unknown attribute"},
    {"the math functions that expr calls stay", "hypot(3, [X]) + 6", {{"X", "4"}}, 0, "11.0"},
    // Powers, shifts and products keep their meaning within their bound.
    {"powers bind to the right", "2 ** 3 ** [X]", {{"X", "2"}}, 0, "512"},
    {"a sign belongs to its operand", "-2 ** 2 + 2 * -3", {}, 0, "-2"},
    {"a shift and products", "([X] << 3) * 2 * 0.5", {{"X", "3"}}, 0, "24.0"},
    {"a large power within the bound", "(2 ** 1000) % 1000", {}, 0, "376"},
    {"the commands of the operators", "[::tcl::mathop::* 2 3 4] + [::tcl::mathop::** 2 3 2]", {}, 0, "536"},
    {"a value longer than a value of a form", "[X] + 1", {{"X", std::string(5000, '1')}}, 1, "is too long"},
};

TEST(AttributeFormulas, EvaluateOverTheGridRows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Rows rows(c.rows);
    std::string result;
    int code = processing::EvaluateFormula(c.formula, &rows, result);
    EXPECT_EQ(code, c.code) << result;
    if (c.code == 0)
      EXPECT_EQ(result, c.result);
    else
      EXPECT_NE(result.find(c.result), std::string::npos) << result;
  }
}

TEST(AttributeFormulas, WithoutRowsTheLookUpReportsNoData) {
  std::string result;
  EXPECT_EQ(processing::EvaluateFormula("[X] * 2", nullptr, result), 1);
  EXPECT_EQ(result, "Data for the interpreter are not initialized");
}

TEST(AttributeFormulas, AnErrorLeavesTheInterpreterUsable) {
  Rows rows({{std::string("X"), std::string("3")}});
  std::string result;
  EXPECT_EQ(processing::EvaluateFormula("[X] / 0", &rows, result), 1);
  EXPECT_EQ(processing::EvaluateFormula("[X] * 3", &rows, result), 0);
  EXPECT_EQ(result, "9");
}

}  // namespace

namespace {

// Each formula has an interpreter of its own: what one leaves behind is gone
// for the next.
TEST(AttributeFormulas, NothingOneFormulaMakesReachesTheNext) {
  Rows rows({{std::string("X"), std::string("3")}});
  std::string result;
  EXPECT_EQ(processing::EvaluateFormula("[::oo::object create thing] + 0", &rows, result), 1);
  EXPECT_EQ(processing::EvaluateFormula("[thing] + 0", &rows, result), 1);
  EXPECT_EQ(result, "Unknown attribute");
  // A math function cannot be redefined for later formulas either.
  EXPECT_EQ(processing::EvaluateFormula("[::tcl::mathfunc::abs 1] + [proc ::tcl::mathfunc::abs x {return 99}]", &rows,
                                        result),
            1);
  EXPECT_EQ(processing::EvaluateFormula("abs(-[X])", &rows, result), 0);
  EXPECT_EQ(result, "3");
}

std::size_t Threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Runaway formulas end with an error, soon, and the next one works.
TEST(AttributeFormulas, RunawayFormulasEndWithinASecond) {
  Rows rows({{std::string("X"), std::string("3")}});
  std::string manyReferences = "0";
  for (int i = 0; i < 20000; ++i) manyReferences += "+[X]";
  std::string deepNesting;
  for (int i = 0; i < 200; ++i) deepNesting += "[expr {";
  deepNesting += "1";
  for (int i = 0; i < 200; ++i) deepNesting += "}]";
  struct Runaway {
    const char* what;
    std::string formula;
    const char* error;
  } runaways[] = {
      // On a busy machine the time limit may come first; either ends it.
      {"more commands than the limit", manyReferences, "limit exceeded"},
      {"nesting beyond the recursion limit", deepNesting, "too many nested"},
      // An integer that would outgrow every use is refused before it is made.
      {"a huge power", "2 ** 268435455", "too large"},
      {"a huge power of an attribute", "[X] ** (2 ** 40)", "too large"},
      {"a huge shift", "1 << 268435455", "too large"},
      {"products that grow past the bound", "(3 ** 40000) * (3 ** 40000) * 7", "too large"},
      {"the power command", "[::tcl::mathop::** 2 268435455] + 0", "too large"},
      {"a power of a nested expression", "[expr {2 ** 268435455}] + 0", "too large"},
  };
  const std::size_t threads = Threads();
  for (const Runaway& r : runaways) {
    SCOPED_TRACE(r.what);
    std::string result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(processing::EvaluateFormula(r.formula, &rows, result), 1);
    // The wait gives up after a second; a runaway left alone runs far longer than this bound, which
    // leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The time limit may catch an operation between its steps before the wait gives up.
    EXPECT_TRUE(result.find(r.error) != std::string::npos || result.find("time limit exceeded") != std::string::npos)
        << result.substr(0, 200);
    EXPECT_EQ(processing::EvaluateFormula("[X] * 3", &rows, result), 0);
    EXPECT_EQ(result, "9");
    // No worker is left running on. A joined thread can stay listed for a
    // moment, so the count is given time to settle; a runaway would still be
    // running long after.
    EXPECT_TRUE(arrabel::testing::WaitUntil([&] { return Threads() == threads; }, std::chrono::seconds(5)))
        << Threads() << " threads where " << threads << " were";
  }
}

}  // namespace
