// The query worker thread against the server, with the owning dialog that
// its query-done message reaches and the grid it binds: the first batch, the
// message arriving once, cancels that leave no message, and the owner going
// away mid-query.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "testing/Waiting.h"

using arrabel::testing::PumpUntil;
using hostrel::CDBQueryResults;
using namespace std::chrono_literals;

namespace {

// Enough rows that loading visibly goes on after the first batch.
constexpr int kManyRows = 200000;
const std::string kManyRowsSql =
    "SELECT g, 'row ' || g, CAST(g AS float) * 0.5 FROM generate_series(1, 200000) g ORDER BY g";

const platform::ui::DialogTemplate kOwnerTemplate{
    "Owner", 0, 0, {{platform::IDOK, platform::ui::ControlKind::DefaultButton, "OK"}}};

int g_doneAfterDeletion = 0;

// An owner as the dialogs are: its grid served from its cache, given the rows
// present once the query returns and the full count when the message comes.
class OwnerDlg : public hostrel::CBaseDlg {
 public:
  OwnerDlg() : CBaseDlg(kOwnerTemplate) {
    for (int i = 0; i < 3; ++i) grid.GetColumns().Add(grid.GetCols()).SetCaption("C" + std::to_string(i));
    grid.SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(grid, cache);
    grid.resize(400, 200);
  }
  ~OwnerDlg() override { deleted = true; }
  void OnQueryDone(CDBQueryResults* results) override {
    done.push_back(results);
    rowsWhenDone.push_back(results ? results->NumRows() : -1);
    if (deleted) ++g_doneAfterDeletion;
    if (results == &cache) cache.UpdateControlRows();
  }
  void Open(const std::string& sql) {
    cache.ASyncOpen("", sql, &grid, this);
    grid.SetRows(cache.NumRows());
  }
  // The text the grid shows in a cell.
  std::string Shown(int row, int column) {
    QAbstractItemModel* model = grid.Table()->model();
    return model->data(model->index(row, column)).toString().toStdString();
  }
  CDBQueryResults cache;
  hostrel::BoundGrid grid;
  std::vector<CDBQueryResults*> done;
  std::vector<int> rowsWhenDone;
  bool deleted = false;
};

class QueryWorker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    hostrel::SetGlobalConnection(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "");
  }
  // Lets every posted message arrive.
  static void Settle() {
    PumpUntil([] { return false; }, 300ms);
  }
};

}  // namespace

TEST_F(QueryWorker, ReturnsAfterTheFirstBatchWhileTheWorkerLoadsOnAndReportsOnce) {
  OwnerDlg owner;
  owner.grid.show();
  owner.Open(kManyRowsSql);
  // The grid shows the rows there when the call returned, and draws again.
  const int atReturn = owner.grid.GetRows();
  EXPECT_GE(atReturn, 40);
  EXPECT_LT(atReturn, kManyRows);  // the worker is still loading
  EXPECT_TRUE(owner.grid.GetRedraw());
  EXPECT_EQ(owner.Shown(0, 1), "row 1");
  EXPECT_EQ(owner.Shown(atReturn - 1, 0), std::to_string(atReturn));
  EXPECT_TRUE(owner.done.empty());  // the message is posted, never sent

  ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }, 20s));
  Settle();
  ASSERT_EQ(owner.done.size(), 1u);
  EXPECT_EQ(owner.done[0], &owner.cache);
  EXPECT_EQ(owner.rowsWhenDone[0], kManyRows);  // every row is in when it arrives
  EXPECT_EQ(owner.cache.Get(kManyRows - 1, 1), "row 200000");
  EXPECT_EQ(owner.cache.GetError(), "");
  EXPECT_EQ(owner.grid.GetRows(), kManyRows);
  EXPECT_EQ(owner.Shown(kManyRows - 1, 1), "row 200000");

  // The count is handed over once: rows the dialog sets afterwards stay.
  owner.grid.SetRows(5);
  owner.cache.UpdateControlRows();
  EXPECT_EQ(owner.grid.GetRows(), 5);
}

TEST_F(QueryWorker, ASmallQueryIsCompleteWhenAsyncOpenReturns) {
  OwnerDlg owner;
  owner.cache.ASyncOpen("", "SELECT g FROM generate_series(1, 10) g", nullptr, &owner);
  EXPECT_EQ(owner.cache.NumRows(), 10);
  ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }));
  EXPECT_EQ(owner.done[0], &owner.cache);

  CDBQueryResults unowned;  // no owner: rows, but nothing posted
  unowned.ASyncOpen("", "SELECT g FROM generate_series(1, 100) g");
  unowned.WaitForDoneEvent();
  EXPECT_EQ(unowned.NumRows(), 100);
}

TEST_F(QueryWorker, CancelDuringLoadingLeavesTheRowsAndNoMessage) {
  OwnerDlg owner;
  owner.grid.show();
  owner.Open(kManyRowsSql);
  const int shown = owner.grid.GetRows();
  owner.cache.Cancel();
  owner.cache.WaitForDoneEvent();
  const int kept = owner.cache.NumRows();
  EXPECT_GE(kept, 40);
  EXPECT_LT(kept, kManyRows);
  Settle();
  EXPECT_TRUE(owner.done.empty());
  owner.cache.UpdateControlRows();
  EXPECT_EQ(owner.grid.GetRows(), shown);  // no count handed over
  EXPECT_EQ(owner.cache.NumRows(), kept);
  EXPECT_EQ(owner.Shown(shown - 1, 1), "row " + std::to_string(shown));

  // Starting again cancels the running query first: only the second reports.
  owner.cache.ASyncOpen("", kManyRowsSql, nullptr, &owner);
  owner.cache.ASyncOpen("", "SELECT 1", nullptr, &owner);
  ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }));
  Settle();
  EXPECT_EQ(owner.done.size(), 1u);
  EXPECT_EQ(owner.rowsWhenDone[0], 1);
}

TEST_F(QueryWorker, AMessagePostedBeforeTheNextQueryStillArrivesWithTheSameCache) {
  OwnerDlg owner;
  owner.cache.ASyncOpen("", "SELECT 1", nullptr, &owner);
  owner.cache.WaitForDoneEvent();  // posted, not yet handled
  owner.cache.ASyncOpen("", "SELECT 2 UNION ALL SELECT 3", nullptr, &owner);
  ASSERT_TRUE(PumpUntil([&] { return owner.done.size() == 2; }));
  EXPECT_EQ(owner.done[0], &owner.cache);
  EXPECT_EQ(owner.done[1], &owner.cache);
}

TEST_F(QueryWorker, DestroyingTheOwnerDuringAQueryStopsTheWorkerAndPostsNothing) {
  auto owner = std::make_unique<OwnerDlg>();
  owner->cache.ASyncOpen("", kManyRowsSql, nullptr, owner.get());
  owner.reset();  // the cache's destructor cancels and waits for the worker
  Settle();
  EXPECT_EQ(g_doneAfterDeletion, 0);
}

TEST_F(QueryWorker, AFailedQueryOnTheWorkerIsReportedLikeAnyOther) {
  OwnerDlg owner;
  owner.cache.ASyncOpen("", "SELECT * FROM no_such_table", nullptr, &owner);
  ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }));
  EXPECT_EQ(owner.cache.NumRows(), 0);
  EXPECT_EQ(owner.cache.GetError().rfind("SQLERROR: Executing Query in DoQueryODBC ", 0), 0u) << owner.cache.GetError();
}

TEST_F(QueryWorker, ACancelFromAnotherThreadEndsAnExecutingStatement) {
  OwnerDlg owner;
  std::thread canceller([&] {
    EXPECT_TRUE(arrabel::testing::WaitForStatement("SELECT pg_sleep(20)"));
    owner.cache.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  owner.cache.ASyncOpen("", "SELECT pg_sleep(20)", nullptr, &owner);
  canceller.join();
  // Ended before the statement would have.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  Settle();
  EXPECT_TRUE(owner.done.empty());
}
