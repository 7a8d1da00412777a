#pragma once
// The lab-processing library's exported functions and classes (module
// "processing"): production-tracking records, states and attributes, the
// processing dialogs, batch processing, grading and production issues.

#include <string>

#include "dialogmanager/Hostrel.h"

namespace processing {

// --- Production-tracking records ---

// --- Production issues ---

// --- Attribute formulas ---
//
// A Compute attribute's Data is a formula in the expression syntax of Tcl's
// "expr"; an attribute of the same grid is referred to by its name in
// brackets ("[Spot Count] * 2"), found without regard to case, the upper row
// first. Formulas run in one restricted interpreter of the process, made on
// first use: it offers the expression language and its functions only, so
// every bracketed word reaches the attribute look-up, and a value is taken as
// one operand, never read again as formula text. User-interface thread only.

// The rows a formula's references are looked up in, from the top.
class FormulaRows {
 public:
  virtual ~FormulaRows() = default;
  virtual long RowCount() const = 0;
  virtual std::string RowName(long row) const = 0;
  virtual std::string RowValue(long row) const = 0;
};

// Evaluates the formula over the rows (null: no rows to read). 0 with the
// result's text in result, or 1 with the interpreter's error text.
int EvaluateFormula(const std::string& formula, const FormulaRows* rows, std::string& result);

// F3 on a Compute row of an attribute grid: evaluates the row's Data over the
// grid's names and values and puts the result into the row's value cell; on
// an error shows "Attribute: ", "Formula: " and "Error: " lines (caption
// "Processing") and leaves the cell alone. 1 when the value was set, else 0.
int EvaluateComputeRow(hostrel::CSSDBGrid& grid, long row);

// --- Attribute grid ---

// --- Batch validation, visual grading and QC approval ---

// --- Plate quantitation jobs ---

}  // namespace processing
