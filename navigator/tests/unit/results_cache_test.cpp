// The results cache as a table of cases: which entries a sequence of shows
// leaves, with pinned entries and ties of the one-second clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigator/navigator/ResultsCache.h"

namespace {

using navigator::CResultsCache;

// One show: the item, whether it is pinned, and the clock's second.
struct Show {
  // Also the cache's key, and the order in which Items lists the entries.
  int item;
  // Counts when the entry is made; a later unpinned show of the same item does not take the pin
  // away.
  bool pinned;
  long second;
};

struct CacheCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<Show> shows;
  std::vector<int> left;      // the cached items afterwards, in handle order
  std::vector<bool> created;  // whether each show made a new entry
};

class Cases : public ::testing::TestWithParam<CacheCase> {};

// Replays the shows on a fresh cache, checking every result set on the way and the surviving
// entries at the end.
TEST_P(Cases, LeaveTheEntriesTheRuleKeeps) {
  const CacheCase& c = GetParam();
  long now = 0;
  // The clock reads now by reference, so each assignment in the loop moves the cache's time. now
  // is declared first and so outlives the cache.
  CResultsCache cache([&now] { return now; });
  std::vector<bool> created;
  for (const Show& show : c.shows) {
    now = show.second;
    hostrel::CDBQueryResults* results = nullptr;
    // True means a new entry whose rows must be queried, false a reused one.
    created.push_back(cache.Acquire(show.item, &results, show.pinned));
    ASSERT_NE(results, nullptr);
    // The item number itself travels as the pointer value; nothing is stored at that address.
    EXPECT_EQ(results->GetQueryDataPtr(), reinterpret_cast<void*>(static_cast<std::intptr_t>(show.item)));
    // Making room must never drop the entry just handed out.
    EXPECT_TRUE(cache.Holds(results));
  }
  EXPECT_EQ(cache.Items(), c.left);
  EXPECT_EQ(created, c.created);
}

// A new unpinned entry first drops the oldest unpinned one if two or more entries are cached.
// Pinned entries count towards the two but are not dropped: after 11 and 12 pinned, item 1 still
// gets in, then item 2 replaces it. A new pinned entry drops nothing, so four can remain. In the
// second tie case item 4 pushes out 7, the oldest; then 3 and 4 share second 11, and 8 pushes out
// 3, the lower number.
INSTANTIATE_TEST_SUITE_P(
    ResultsCache, Cases,
    ::testing::Values(CacheCase{"ThreeUnpinnedLeaveTheLastTwo",
                                {{1, false, 10}, {2, false, 11}, {3, false, 12}},
                                {2, 3},
                                {true, true, true}},
                      CacheCase{"AnEvictedItemIsQueriedAnew",
                                {{1, false, 10}, {2, false, 11}, {3, false, 12}, {1, false, 13}},
                                {1, 3},
                                {true, true, true, true}},
                      CacheCase{"ReuseRefreshesTheLastUse",
                                {{1, false, 10}, {2, false, 11}, {1, false, 12}, {3, false, 13}},
                                {1, 3},
                                {true, true, false, true}},
                      CacheCase{"AcquiringACachedItemDropsNothing",
                                {{1, false, 10}, {2, false, 11}, {2, false, 12}, {1, false, 13}},
                                {1, 2},
                                {true, true, false, false}},
                      // Within one second the lower handle is the older entry.
                      CacheCase{"TiesGoToTheLowerHandle",
                                {{5, false, 10}, {2, false, 10}, {9, false, 10}},
                                {5, 9},
                                {true, true, true}},
                      CacheCase{"TiesAmongLaterEntriesToo",
                                {{7, false, 10}, {3, false, 11}, {4, false, 11}, {8, false, 11}},
                                {4, 8},
                                {true, true, true, true}},
                      CacheCase{"PinnedListsSurviveAndOneUnpinnedStays",
                                {{11, true, 1}, {12, true, 2}, {1, false, 3}, {2, false, 4}},
                                {2, 11, 12},
                                {true, true, true, true}},
                      CacheCase{"PinnedAdditionsDropNothing",
                                {{1, false, 1}, {2, false, 2}, {11, true, 3}, {12, true, 4}},
                                {1, 2, 11, 12},
                                {true, true, true, true}},
                      CacheCase{"AReusedEntryKeepsItsPin",
                                {{11, true, 1}, {1, false, 2}, {11, false, 3}, {2, false, 4}, {3, false, 5}},
                                {3, 11},
                                {true, true, false, true, true}}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

TEST(ResultsCache, RemoveFreesTheEntryAndIgnoresUnknownItems) {
  // The clock stands still, as no step here depends on age.
  CResultsCache cache([] { return 0L; });
  hostrel::CDBQueryResults* results = nullptr;
  cache.Acquire(4, &results, true);
  cache.Remove(99);
  EXPECT_EQ(cache.Items(), std::vector<int>{4});
  EXPECT_TRUE(cache.IsPinned(4));
  // A pin protects only against making room; an explicit Remove takes a pinned entry too.
  cache.Remove(4);
  EXPECT_TRUE(cache.Items().empty());
  EXPECT_FALSE(cache.Holds(results));
  cache.Acquire(5, &results, false);
  cache.Acquire(6, &results, false);
  // Both unpinned entries fit within the two, so Clear has two to drop.
  cache.Clear();
  EXPECT_TRUE(cache.Items().empty());
}

}  // namespace
