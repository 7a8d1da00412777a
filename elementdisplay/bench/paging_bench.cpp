// The element display's paging on ten slides of 50,000 elements (loaded by
// COPY), each path against the plainest statement that does the same on
// the same server, in alternating rounds:
//  - a random page not yet read (FetchPage through every GetCell of it),
//    median of 200, within its limit times the same page statement prepared on a
//    plain connection with the same 44 keys and bound buffers;
//  - that statement within its limit times the same 22 keys read from tblElement
//    alone (what the view's joins cost);
//  - DoQuery until its first 40 keys are in within its limit times a plain fetch
//    of 40 rows of the same key query;
//  - ElementSetToTempTable of 100,000 keys at least its share of a COPY of them,
//    or, where the driver's own INSERTs cannot reach that, within its limit times
//    plain INSERTs of the same blocks.
// Each limit comes from its figures over repeated runs (at the constant).

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysislib/bench/Libpq.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Pausewin.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/bench/Slides.h"
#include "elementdisplay/image/KeyTable.h"
#include "elementdisplay/image/Pager.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

// Measured in 1 run of 3 (the others took the INSERTs branch): 0.25; the limit
// is a quarter below it.
constexpr double kKeyCopyShare = 0.2;

// Measured over 3 runs: 0.96 to 1.1; 1.4 at earlier stops, and the limit a tenth past that.
constexpr double kQueryLimit = 1.6;

// Measured over 3 runs: 1 to 1.1; the limit is a quarter past the worst.
constexpr double kPageLimit = 1.4;

using namespace elementbench;

constexpr int kPageRounds = 200, kQueryRounds = 15, kKeyRounds = 5, kKeySetSize = 100000;
// Measured over 3 runs: 2.3 to 2.6; 3.7 at earlier stops, and the limit a tenth past that.
constexpr double kViewLimit = 4.1;
// Measured over 2 runs: 1.1 to 1.1; the limit is a quarter past the worst.
constexpr double kKeyFloorLimit = 1.4;

// The first 40 rows of the key query on a plain connection.
bool FetchFirstRows(SQLHDBC dbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st || !odbc::Succeeded(arrabel::testing::PlainExecDirect(st.get(), sql))) return false;
  for (int i = 0; i < 40; ++i) {
    if (!odbc::Succeeded(SQLFetch(st.get()))) return false;
    SQLINTEGER kiv = 0, location = 0;
    SQLLEN indicator = 0;
    SQLGetData(st.get(), 1, SQL_C_SLONG, &kiv, 0, &indicator);
    SQLGetData(st.get(), 2, SQL_C_SLONG, &location, 0, &indicator);
  }
  return true;
}

bool CopyKeys(PGconn* pg, const std::string& table, const std::string& text) {
  return spotline::bench::Exec(pg, ("TRUNCATE " + table).c_str()) &&
         spotline::bench::Exec(pg, ("COPY " + table + " (KivId, Location) FROM STDIN").c_str(), PGRES_COPY_IN) &&
         spotline::bench::PutCopy(pg, text);
}

// The floor of any writer of bound integers through the driver: the same
// multi-row INSERT of 2000 keys, prepared once on a plain connection and
// executed block by block in one transaction, without the writer's classes
// or the system's statement path (the table by its server name).
bool PlainInserts(SQLHDBC dbc, const std::string& table, const elements::ElementSet& keys) {
  constexpr int kRows = 2000;
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st || !odbc::Succeeded(arrabel::testing::PlainExecDirect(st.get(), "truncate table " + table))) return false;
  std::vector<SQLINTEGER> values(2 * kRows);
  std::string insert = "INSERT INTO " + table + " (KivID, Location) VALUES ";
  for (int r = 0; r < kRows; ++r) insert += r ? ",(?,?)" : "(?,?)";
  if (!odbc::Succeeded(arrabel::testing::PlainPrepare(st.get(), insert))) return false;
  for (int i = 0; i < 2 * kRows; ++i)
    if (!odbc::Succeeded(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG,
                                          SQL_INTEGER, 0, 0, &values[static_cast<std::size_t>(i)], 0, nullptr)))
      return false;
  for (std::size_t at = 0; at + kRows <= keys.size(); at += kRows) {
    for (int r = 0; r < kRows; ++r) {
      values[2 * static_cast<std::size_t>(r)] = keys[at + static_cast<std::size_t>(r)].KivID;
      values[2 * static_cast<std::size_t>(r) + 1] = keys[at + static_cast<std::size_t>(r)].Location;
    }
    if (!odbc::Succeeded(SQLExecute(st.get()))) return false;
  }
  return odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
}

void WaitForAllKeys(image::CElementPager& pager) {
  for (int i = 0; i < 6000 && pager.RowCount() < kElements; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  int result = 1;
  PGconn* pg = spotline::bench::ConnectToTestDatabase();
  if (PQstatus(pg) != CONNECTION_OK || !Load(pg) || ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) != 1) {
    std::printf("no data or no COPY connection: %s\n", PQerrorMessage(pg));
    PQfinish(pg);
    arrabel::testing::TearDownDatabase();
    return 1;
  }
  image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", server.user.c_str(), "", "/nowhere");

  bool ok = true;
  image::CElementPager pager;
  image::PendingQuery& q = pager.Query();
  q.from = " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKiv Kiv ";
  q.where = " WHERE Kiv.NumericID = Element.KivID  AND ";
  q.condition = "Element.KivID BETWEEN 8801 AND 8810";
  q.order = " ORDER BY Element.KivID, Element.Location";
  const std::string keyQuery = image::ElementQueryText(q);
  const std::string plainKeyQuery = arrabel::testing::ServerText(keyQuery);

  // The key query, DoQuery against a plain fetch of its first 40 rows, the
  // best of each over the rounds.
  odbc::Handle plain = arrabel::testing::Connect();
  double query = 0, fetch = 0;
  if (ok) {
    std::vector<double> doQuery, firstRows;
    for (int round = 0; round < kQueryRounds && ok; ++round) {
      auto viaPager = [&] {
        const double s = Seconds([&] { ok = pager.DoQuery(nullptr, 0) >= 40 && ok; });
        pausewin::KillPausewin();
        WaitForAllKeys(pager);
        doQuery.push_back(s);
      };
      auto bare = [&] { firstRows.push_back(Seconds([&] { ok = FetchFirstRows(plain.get(), plainKeyQuery) && ok; })); };
      if (round % 2) {
        bare();
        viaPager();
      } else {
        viaPager();
        bare();
      }
    }
    if (ok) {
      query = *std::min_element(doQuery.begin(), doQuery.end());
      fetch = *std::min_element(firstRows.begin(), firstRows.end());
    }
  }
  ok = ok && pager.RowCount() == kElements;

  // Random pages not yet read, against the bare statement and tblElement alone.
  BareStatement bare, alone;
  const std::string pageText = pager.PageStatementText();
  std::string aloneText = pageText;
  for (std::size_t at = aloneText.find("element_view"); at != std::string::npos; at = aloneText.find("element_view"))
    aloneText.replace(at, 12, "tblElement");
  ok = ok && bare.Prepare(pageText) && alone.Prepare(aloneText);
  std::mt19937 random(67);
  const int pages = kElements / image::kPageSize;
  std::vector<bool> seen(static_cast<std::size_t>(pages), false);
  double page = 0, statement = 0, tableAlone = 0;
  long pageRounds = 0;
  // Pages not read before, the median of each.
  if (ok) {
    std::vector<double> paged, bareTimes, aloneTimes;
    for (int round = 0; round < kPageRounds && ok; ++round) {
      int page = 0;
      do page = static_cast<int>(random() % static_cast<unsigned>(pages));
      while (seen[static_cast<std::size_t>(page)]);
      seen[static_cast<std::size_t>(page)] = true;
      const int first = page * image::kPageSize + 1;
      std::vector<elements::ElementKey> keys;
      for (int r = 0; r < image::kPageSize; ++r) keys.push_back(KeyOfRow(first + r));
      auto viaPager = [&] {
        long cells = 0;
        paged.push_back(Seconds([&] {
          for (int r = 0; r < image::kPageSize; ++r)
            for (int c = 0; c < image::kPageColumns; ++c)
              cells += static_cast<long>(pager.GetCell(first + r, c).size());
        }));
        ok = ok && cells > 0 && pager.GetCell(first, 10) == std::to_string(keys[0].Location);
      };
      auto viaBare = [&] { bareTimes.push_back(Seconds([&] { ok = bare.Run(keys) == image::kPageSize && ok; })); };
      auto viaAlone = [&] { aloneTimes.push_back(Seconds([&] { ok = alone.Run(keys) == image::kPageSize && ok; })); };
      if (round % 2) {
        viaAlone();
        viaBare();
        viaPager();
      } else {
        viaPager();
        viaBare();
        viaAlone();
      }
    }
    pageRounds += kPageRounds;
    if (ok) {
      page = Median(paged);
      statement = Median(bareTimes);
      tableAlone = Median(aloneTimes);
    }
  }
  ok = ok && pager.PageReads() == pageRounds;

  // The key table against COPY.
  elements::ElementSet keySet;
  std::string copyText;
  for (int row = 1; row <= kKeySetSize; ++row) {
    keySet.push_back(KeyOfRow(row * 5));
    copyText += std::to_string(keySet.back().KivID) + "\t" + std::to_string(keySet.back().Location) + "\n";
  }
  std::string table;
  ok = ok && ledgerin::GetTempTableName(table) == 1;
  std::string schema;
  arrabel::testing::Psql("SELECT schemaname FROM pg_tables WHERE tablename = lower('" + table.substr(2) + "')",
                         &schema);
  while (!schema.empty() && schema.back() == '\n') schema.pop_back();
  const std::string copyTable = schema + "." + table.substr(2);
  double inserts = -1, copies = -1, floor = -1;
  odbc::Handle floorConnection = arrabel::testing::Connect();
  SQLSetConnectAttr(floorConnection.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  auto best = [](double& kept, double s) {
    if (kept < 0 || s < kept) kept = s;
  };
  if (ok) {
    for (int round = 0; round < kKeyRounds && ok; ++round) {
      std::string name;
      auto viaTable = [&] {
        best(inserts, Seconds([&] { ok = image::ElementSetToTempTable(keySet, name) == 1 && ok; }));
      };
      auto viaCopy = [&] { best(copies, Seconds([&] { ok = CopyKeys(pg, copyTable, copyText) && ok; })); };
      auto viaFloor = [&] {
        best(floor, Seconds([&] { ok = PlainInserts(floorConnection.get(), copyTable, keySet) && ok; }));
      };
      if (round % 2) {
        viaCopy();
        viaFloor();
        viaTable();
      } else {
        viaTable();
        viaFloor();
        viaCopy();
      }
    }
  }
  // The last pass leaves the writer's rows.
  ok = ok && image::ElementSetToTempTable(keySet, table) == 1;
  std::string count;
  arrabel::testing::Psql("SELECT count(*) FROM " + copyTable, &count);
  ok = ok && count.rfind(std::to_string(kKeySetSize), 0) == 0;

  if (ok) {
    const double pageRatio = page / statement, viewRatio = statement / tableAlone, queryRatio = query / fetch;
    const double keyShare = copies / inserts;
    std::printf("uncached page: %.2f ms; bare statement %.2f ms: %.2f times\n", page * 1e3, statement * 1e3, pageRatio);
    std::printf("page statement on the view %.2f ms; on tblElement alone %.2f ms: %.2f times (at most %.0f)\n",
                statement * 1e3, tableAlone * 1e3, viewRatio, kViewLimit);
    std::printf("DoQuery to its first 40 keys: %.1f ms; plain fetch of 40 rows %.1f ms: %.2f times\n", query * 1e3,
                fetch * 1e3, queryRatio);
    const double floorShare = copies / floor, floorRatio = inserts / floor;
    std::printf("ElementSetToTempTable of %d keys: %.0f keys/s; COPY %.0f keys/s: %.2f of it\n", kKeySetSize,
                kKeySetSize / inserts, kKeySetSize / copies, keyShare);
    std::printf(
        "the driver's floor, plain INSERTs of the same blocks: %.0f keys/s, %.2f of COPY; the writer takes"
        " %.2f times it\n",
        kKeySetSize / floor, floorShare, floorRatio);
    const bool pageHolds = arrabel::testing::AtMost("uncached page, times its bare statement", pageRatio, kPageLimit);
    const bool viewHolds =
        arrabel::testing::AtMost("page statement on the view, times tblElement alone", viewRatio, kViewLimit);
    const bool queryHolds =
        arrabel::testing::AtMost("DoQuery to its first 40 keys, times a plain fetch", queryRatio, kQueryLimit);
    // Where the driver's own INSERTs cannot reach the share of COPY, the
    // writer must stay at that floor.
    const bool keysHold =
        floorShare >= 0.25
            ? arrabel::testing::AtLeast("ElementSetToTempTable, share of COPY", keyShare, kKeyCopyShare)
            : arrabel::testing::AtMost("ElementSetToTempTable, times plain INSERTs", floorRatio, kKeyFloorLimit);
    result = pageHolds && viewHolds && queryHolds && keysHold ? 0 : 1;
  } else {
    std::printf("a pass failed (%ld keys, %ld page reads, %s rows in the key table)\n", pager.RowCount(),
                pager.PageReads(), count.c_str());
  }
  PQfinish(pg);
  arrabel::testing::TearDownDatabase();
  return result;
}
