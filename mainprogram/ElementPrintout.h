#pragma once
// The element display printout: the element display's current query as a
// report of one row per element with the chosen columns (texts, the two
// element pictures, the element graphic), a header with the banner, title,
// database and column headings, a footer with product, date and page. When
// the columns are wider than the page, every page of elements is printed in
// two passes, the second with the remaining columns of the same elements.
#include <string>

namespace tessaly {

class clsElementList;

// Host callback code 5: the print-options word (bit 0x01 balanced values).
void PrintElementDisplay(int options);
// The FROM and WHERE part of the display's current query; "" after a
// message when the display cannot give one.
std::string BuildElementQueryText();
// The printout, behind the print entry's dialog and status window.
void PrintElementDisplayReport(const std::string& query, int options);

// Installs the printout's print routines and its report body; called by
// InstallReportPrintouts.
void InstallElementPrintout();

// The printout's own pieces, open to the tests.
// Widens the gene name and probe name columns over the spare width of a
// page with few columns (7.35 inches portrait, 9.85 wide).
void SpreadSpareWidth(bool wide);
// The element list of the printouts (made on first use).
clsElementList& ElementPrintList();

}  // namespace tessaly
