#pragma once
// Bulkrow: writes the expression data of chosen slides as a named export set
// of block-text files (a lookup and an array file per array batch, a
// hybridization file per slide, and a list file naming them) into a new
// folder under the customer data path's "Transfer" folder, with a row per run
// in tblBULKROWExport and a row per written slide in tblBULKROWExportDtls.
//
// Ledgerin's connection and customer values must be configured first. The
// function is also in the platform's export table under the module name
// "Bulkrow". Nothing throws.

namespace bulkrow {

// slideSet: the slides' numeric ids as ArrayToSQLSet writes them,
// "( 1, 2, 3 )". Asks for the set's name, shows the wait box (whose Cancel
// ends the run and removes what it wrote) and reports the end in a box.
// 1 when the set was written; 0 when the user cancelled, when the text is
// not a set of whole numbers, or when a step failed.
long ExportBULKROW(const char* slideSet);

}  // namespace bulkrow
