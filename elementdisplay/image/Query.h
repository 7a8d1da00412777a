#pragma once
// The pending element query that callers set and the display window copies,
// the saved sort orders and the ORDER BY built from them.

#include <array>
#include <string>
#include <vector>

#include "elementdisplay/image/Library.h"

namespace image {

struct PendingQuery {
  std::string condition;  // the caller's own test, placeholders replaced; may be empty
  std::string where;      // built by OptimizeElementDisplayQuery
  std::string filter;     // empty, or " AND"/" WHERE" and the hide test
  std::string from;
  std::string order;  // " ORDER BY " and the sort text; empty without a sort
  long sortIndex = 0;
  int colorIndex = 1;
  int balanced = 1;
  int sortDescending = 1;
  int hideElements = 0;
  std::array<int, kDisplayColumns> columns{};
  long displayFlags = 0;
  long tableMask = 0;
  long groupId = 0;
  std::string exportPath;  // the element export's file, chosen in the reports dialog
};
PendingQuery& ThePendingQuery();

// "SELECT Element.KivId, Element.Location " and the query's parts.
std::string ElementQueryText(const PendingQuery& query);

// Builds the pending query's filter and ORDER BY from its options and its
// sort index, and rebuilds its FROM and WHERE with the sort's tables for this
// query only (GetTableMask still reports the caller's tables).
void PrepareSortedQuery();

struct SortOrderEntry {
  std::string name;
  std::string sortText;  // "field order, field order"
  std::string series;    // "0": offered to every display, else only to slide-group displays
  long mask = 0;
};
// The saved sort orders, loaded on first use (at most 100); empty while
// they cannot be loaded.
const std::vector<SortOrderEntry>& SortOrders();
// Forgets them, so that the next use loads them again.
void ForgetSortOrders();

}  // namespace image
