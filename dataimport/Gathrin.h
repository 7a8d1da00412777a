#pragma once
// The import library's exported functions and classes (module "Gathrin"):
// the delimited data-file reader, the import log, the import frame and its
// prompts, the imports themselves and the array-layout export.

namespace gathrin {

// --- Delimited data-file reader ---

// --- Import log and export file ---

// --- Import library frame and connection record ---

// --- Import progress and shared prompts ---

}  // namespace gathrin
