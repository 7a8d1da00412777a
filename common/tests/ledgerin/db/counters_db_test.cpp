// Id counters, alone and under concurrent callers on separate connections.

#include <algorithm>
#include <thread>

#include "LedgerFixture.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;

namespace odbc = platform::odbc;

namespace {

// Each test starts with NumPeople at 41 and the other two counters at 0, so the expected ids are
// plain arithmetic: the next person is 42, the first company 1.
class Counters : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    Sql("UPDATE KIVConfig.tblMaxValues SET NumPeople = 41, NumCompanies = 0, NumObjects = 0");
  }
};

// The column name is pasted into the statement unquoted, so pass literals only. The value comes
// back as text, which is why the tests compare it with strings.
std::string Counter(const char* column) {
  return Sql(std::string("SELECT ") + column + " FROM KIVConfig.tblMaxValues");
}

}  // namespace

TEST_F(Counters, NextIndexReservesTheLastIdsCounted) {
  odbc::Handle dbc = ledgertest::Connect();
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumPeople", 1, "KIVConfig"), 42);
  EXPECT_EQ(Counter("NumPeople"), "42");
  // Back to 41, so that the second call differs only in its count. The counter moves by the whole
  // block, 41 + 10 = 51, and the caller gets the block's first id, 51 - 10 + 1 = 42.
  Sql("UPDATE KIVConfig.tblMaxValues SET NumPeople = 41");
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumPeople", 10, "KIVConfig"), 42);
  EXPECT_EQ(Counter("NumPeople"), "51");
}

TEST_F(Counters, UnknownOrMalformedCounterGivesZeroWithoutAMessage) {
  BoxScript boxes;
  odbc::Handle dbc = ledgertest::Connect();
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumNothing", 1, "KIVConfig"), 0);
  // This name carries an assignment of its own. Pasted into an UPDATE it would set NumPeople to 0,
  // so the reads below check both columns it mentions.
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumPeople = 0, NumCompanies", 1, "KIVConfig"), 0);
  EXPECT_EQ(Counter("NumPeople"), "41");
  EXPECT_EQ(Counter("NumCompanies"), "0");
  // The connection is back in auto-commit mode and usable.
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumPeople", 1, "KIVConfig"), 42);
}

TEST_F(Counters, RollingBackTheCallersTransactionReturnsTheIds) {
  odbc::Handle dbc = ledgertest::Connect();
  // With auto-commit off both reservations stay in the caller's transaction. The second sees the
  // first: 41 + 5 = 46, so its id is 47.
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumPeople", 5, "KIVConfig"), 42);
  EXPECT_EQ(GetNextIndex(dbc.get(), "NumPeople", 1, "KIVConfig"), 47);
  SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
  EXPECT_EQ(Counter("NumPeople"), "41");
}

TEST_F(Counters, ReserveIndexOnTheGlobalConnection) {
  ASSERT_EQ(OpenConnection(), 1);
  // A count of 0 reserves nothing. The next call still starts at 42, so the counter has not moved.
  EXPECT_EQ(ReserveIndex("NumPeople", 0, "KIVConfig"), 0);
  EXPECT_EQ(ReserveIndex("NumPeople", 100, "KIVConfig"), 42);
  EXPECT_EQ(Counter("NumPeople"), "141");
  {
    // ReserveIndex needs a transaction of its own and refuses to run inside an open one.
    // EndTransaction has to close this one, or the reservations further down would be refused too.
    ASSERT_EQ(BeginTransaction(), 1);
    BoxScript boxes;
    boxes.Expect("already in progess");
    EXPECT_EQ(ReserveIndex("NumPeople", 1, "KIVConfig"), 0);
    EndTransaction(1);
  }
  {
    BoxScript boxes;
    // The same unknown column makes GetNextIndex return 0 quietly, while ReserveIndex also shows
    // the failing call in a box.
    boxes.Expect("ReserveIndex:SQLExecDirect");
    EXPECT_EQ(ReserveIndex("NumNothing", 1, "KIVConfig"), 0);
  }
  // The failed reservation rolled back and ended its transaction.
  EXPECT_EQ(ReserveIndex("NumPeople", 1, "KIVConfig"), 142);
}

TEST_F(Counters, ConcurrentReservationsNeverShareAnId) {
  ASSERT_EQ(OpenConnection(), 1);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 400;
  struct Range {
    long first;
    long count;
  };
  // One list for each thread and a last one for the main thread. The outer vector is sized before
  // any thread starts and each writer appends to its own list, so no lock is needed.
  std::vector<std::vector<Range>> taken(kThreads + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &taken] {
      odbc::Handle dbc = ledgertest::Connect();
      // Half the callers reserve inside transactions of their own making.
      const bool ownTransaction = t % 2 == 1;
      if (ownTransaction)
        SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
      for (int i = 0; i < kPerThread; ++i) {
        // Counts run 1, 2, 3, 1 and so on. In 400 calls that is 134 * 1 + 133 * 2 + 133 * 3 = 799
        // ids for each thread.
        const int count = 1 + (i % 3);
        long first = GetNextIndex(dbc.get(), "NumCompanies", count, "KIVConfig");
        // Committed after each reservation, so that a caller's transaction never spans two of them
        // and keeps the others waiting.
        if (ownTransaction) SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT);
        taken[t].push_back({first, count});
      }
    });
  }
  // The main thread competes through the global connection while the workers run. The lists may be
  // read only after the joins that follow.
  for (int i = 0; i < 200; ++i) taken[kThreads].push_back({ReserveIndex("NumCompanies", 2, "KIVConfig"), 2});
  for (std::thread& th : threads) th.join();

  std::vector<long> ids;
  long total = 0;
  for (const auto& list : taken) {
    for (const Range& r : list) {
      // A failed reservation gives 0. Stopping here keeps it from being counted as a range of ids.
      ASSERT_GT(r.first, 0);
      for (long k = 0; k < r.count; ++k) ids.push_back(r.first + k);
      total += r.count;
    }
  }
  // Sorted, without duplicates, starting at 1 and ending at the total, the ids must be exactly 1
  // to total with no gap. Here that is 8 * 799 + 200 * 2 = 6792.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
  EXPECT_EQ(static_cast<long>(ids.size()), total);
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), total);
  EXPECT_EQ(Counter("NumCompanies"), std::to_string(total));
}
