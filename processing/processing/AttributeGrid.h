#pragma once
// The state-tab and attribute-grid operations that only the library's own
// dialogs use.

#include <string>

#include "processing/Processing.h"

namespace processing {

// The kind's states as tabs in display order (item data the state id); the
// record keeps their names, its FirstState and its LastState (0 without
// states). The number of tabs, 0 after a database error box.
int GetStateList(const char* connect, SProcessingObject& object, QTabBar& tabs);
// The position of the first tab whose item data is value, or 0.
int FindStateTab(int value, QTabBar& tabs);
// Fills the drop-down with the choices of the grid's current row: the
// comma-separated items of a List or Jump row's Data, or the rows of an SQL
// row's query (first column, a tab, the second). 0 when an SQL query has no
// usable columns or fails, else 1. An SQL row's query runs only when it is
// one reading SELECT, and at most the stored-query time-out.
int PopulateDropDown(hostrel::CSSDBGrid& grid, hostrel::CSSDBDropDown& dropDown);
// An 11-character barcode whose last character is the check character of
// the first ten and which, with a prefix, begins with it (without regard to
// case).
bool IsValidBarcode(const std::string& barcode, const std::string& prefix);
// The stored-query time-out (10 seconds unless set).
void SetStoredQueryTimeout(int milliseconds);

}  // namespace processing
