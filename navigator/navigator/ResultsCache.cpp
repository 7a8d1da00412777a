// The cache's least-recently-used rule: ties within one second of the clock
// go to the lower item handle, as the walk in handle order finds it first.

#include "navigator/navigator/ResultsCache.h"

#include <ctime>

namespace navigator {

CResultsCache::CResultsCache(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return static_cast<long>(std::time(nullptr)); };
}

CResultsCache::~CResultsCache() {
  Clear();
}

void CResultsCache::Drop(Entry& entry) {
  if (!entry.results) return;
  // A query still running is stopped without its query-done message, and
  // the destructor waits for its worker before the rows go.
  entry.results->Cancel();
  entry.results->RemoveAll();
  entry.results.reset();
}

bool CResultsCache::Acquire(std::int32_t item, hostrel::CDBQueryResults** results, bool pinned) {
  const long now = clock_();
  auto found = entries_.find(item);
  if (found != entries_.end()) {
    found->second.lastUse = now;
    if (results) *results = found->second.results.get();
    return false;
  }
  if (!pinned && entries_.size() >= 2) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.pinned) continue;
      if (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest != entries_.end()) {
      Drop(oldest->second);
      entries_.erase(oldest);
    }
  }
  Entry entry;
  entry.lastUse = now;
  entry.pinned = pinned;
  entry.results = std::make_unique<hostrel::CDBQueryResults>();
  entry.results->SetQueryDataPtr(reinterpret_cast<void*>(static_cast<std::intptr_t>(item)));
  hostrel::CDBQueryResults* made = entry.results.get();
  entries_.emplace(item, std::move(entry));
  if (results) *results = made;
  return true;
}

void CResultsCache::Remove(std::int32_t item) {
  auto found = entries_.find(item);
  if (found == entries_.end()) return;
  Drop(found->second);
  entries_.erase(found);
}

void CResultsCache::Clear() {
  for (auto& [item, entry] : entries_) Drop(entry);
  entries_.clear();
}

bool CResultsCache::Holds(const hostrel::CDBQueryResults* results) const {
  if (!results) return false;
  for (const auto& [item, entry] : entries_)
    if (entry.results.get() == results) return true;
  return false;
}

std::vector<std::int32_t> CResultsCache::Items() const {
  std::vector<std::int32_t> items;
  for (const auto& [item, entry] : entries_) items.push_back(item);
  return items;
}

bool CResultsCache::IsPinned(std::int32_t item) const {
  auto found = entries_.find(item);
  return found != entries_.end() && found->second.pinned;
}

}  // namespace navigator
