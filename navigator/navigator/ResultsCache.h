#pragma once
// The list pane's results per tree item: the rows of a recently shown item
// are shown again without a query. At most one unpinned entry survives an
// unpinned addition; pinned entries (the search lists) stay until their item
// goes. Each results object carries its tree item as its query data, so a
// finished query can label the item.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "dialogmanager/Hostrel.h"

namespace navigator {

class CResultsCache {
 public:
  // Seconds; the default reads the system clock.
  using Clock = std::function<long()>;
  explicit CResultsCache(Clock clock = {});
  ~CResultsCache();
  CResultsCache(const CResultsCache&) = delete;
  CResultsCache& operator=(const CResultsCache&) = delete;

  // True when a new entry was made (its query is still to run); the
  // entry's results in either case.
  bool Acquire(std::int32_t item, hostrel::CDBQueryResults** results, bool pinned);
  // Cancels the entry's query, waits for its worker and frees the results.
  void Remove(std::int32_t item);
  void Clear();

  // Whether the results belong to an entry now (a query-done message of a
  // dropped entry is not).
  bool Holds(const hostrel::CDBQueryResults* results) const;
  std::vector<std::int32_t> Items() const;
  bool IsPinned(std::int32_t item) const;

 private:
  struct Entry {
    long lastUse = 0;
    std::unique_ptr<hostrel::CDBQueryResults> results;
    bool pinned = false;
  };
  static void Drop(Entry& entry);

  std::map<std::int32_t, Entry> entries_;
  Clock clock_;
};

}  // namespace navigator
