#pragma once
// The lab-processing library's exported functions and classes (module
// "processing"): production-tracking records, states and attributes, the
// processing dialogs, batch processing, grading and production issues.

namespace processing {

// --- Production-tracking records ---

// --- Production issues ---

// --- Attribute formulas ---

// --- Attribute grid ---

// --- Batch validation, visual grading and QC approval ---

// --- Plate quantitation jobs ---

// Runs the plate quantitation ("Picogreen") job dialog modally; its end code.
int PicogreenDialog();

}  // namespace processing
