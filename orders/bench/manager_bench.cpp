// The expression search as a client waits for it: GetResults of a query
// object, from opening its connection to the results merged with the tabs,
// against a plain fetch of the same statement's rows into memory on a
// connection that is already open. Over 10,000 published nodes the search
// may take its limit times the fetch; it fails beyond that. The grouped
// tabs statement is timed too.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "orders/Stovrel.h"
#include "orders/stovrel/Database.h"
#include "orders/stovrel/Orders.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

namespace au = platform::automation;
namespace odbc = platform::odbc;
namespace t = arrabel::testing;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kNodes = 10000;
// Measured over 3 runs: 1 to 1.5; the limit is a quarter past the worst.
constexpr double kLimit = 1.9;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ten trees of 1,000 published nodes each, two levels deep; every
// twentieth node holds a slide, so most nodes are tabs that the merge
// looks up in the results.
bool Seed() {
  const std::string n = std::to_string(kNodes);
  return t::Psql(
             "DELETE FROM expression.tblObjectTree; DELETE FROM expression.tblObjectTreeNode; DELETE FROM "
             "expression.tblObjectTreeNodeDtls; DELETE FROM expression.tblObjectTreeNodeStats; DELETE FROM "
             "expression.tblKiv; DELETE FROM expression.tblKivStats;"
             "INSERT INTO expression.tblObjectTree (NumericID, Name, Type, tag) SELECT g, 'tree ' || g, "
             "chr(64 + g), 2 FROM generate_series(1, 10) g;"
             "INSERT INTO expression.tblObjectTreeNode (NumericId, TreeID, Barcode, NodeLabel, FullNodeLabel, "
             "Description) SELECT g, 1 + g % 10, 'N' || g, g::text, chr(65 + g % 10) || '.' || (g / 100) || '.' || g, "
             "'node ' || md5(g::text) FROM generate_series(1, " +
             n +
             ") g;"
             "INSERT INTO expression.tblObjectTreeNodeStats (NumericID, CurrentRelease, InitialRelease) SELECT g, 1, 1 "
             "FROM generate_series(1, " +
             n +
             ") g;"
             "INSERT INTO expression.tblKIV (NumericID, Barcode, Name) SELECT g, 'K' || g, 'slide ' || g FROM "
             "generate_series(1, " +
             n +
             " / 20) g;"
             "INSERT INTO expression.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) SELECT g, 2, g * 20 FROM "
             "generate_series(1, " +
             n +
             " / 20) g;"
             "ANALYZE expression.tblObjectTreeNode; ANALYZE expression.tblObjectTreeNodeDtls; ANALYZE "
             "expression.tblKiv; ANALYZE expression.tblObjectTreeNodeStats;") == 0;
}

void PointSettingsAtTheTestDatabase() {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, stovrel::kRelvoSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
  platform::RegSetStringValue(key, "DataSource", t::Dsn());
  platform::RegSetStringValue(key, "ExpressionDataSources", t::Dsn());
  platform::RegCloseKey(key);
  for (const char* name : {stovrel::kRelvoAccountFile, stovrel::kExpressionAccountFile}) {
    const auto file = platform::ArrabelRoot() / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << t::TheServer().user << "\n\n";
    ::chmod(file.c_str(), 0600);
  }
}

// The best time of the plain fetch of a statement's rows on an open
// connection; its row count.
double FetchSeconds(const std::string& sql, size_t& rows) {
  const std::string plainSql = arrabel::testing::ServerText(sql);
  odbc::Handle dbc = t::Connect(stovrel::GetExpressionConnect(t::Dsn()));
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    odbc::Handle stmt = odbc::AllocStatement(dbc.get());
    if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(stmt.get(), plainSql))) return -1;
    constexpr int kColumns = 6;
    char cells[kColumns][300];
    SQLLEN indicators[kColumns];
    for (SQLUSMALLINT c = 0; c < kColumns; ++c)
      SQLBindCol(stmt.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &indicators[c]);
    std::vector<std::vector<std::string>> kept;
    while (odbc::Succeeded(SQLFetch(stmt.get()))) {
      std::vector<std::string> row;
      for (int c = 0; c < kColumns; ++c) row.emplace_back(indicators[c] == SQL_NULL_DATA ? "" : cells[c]);
      kept.push_back(std::move(row));
    }
    rows = kept.size();
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main(int, char** argv) {
  if (t::MachineBusy()) return t::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  t::SetUpDatabase(argv[0]);
  int result = 1;
  if (StovrelRegisterServer() == au::S_OK && Seed()) {
    PointSettingsAtTheTestDatabase();
    au::ComPtr<stovrel::ExpressionQuery> query = au::MakeObject<stovrel::ExpressionQuery>();
    query->put_ExpressionDSN(t::Dsn());
    au::IDispatch* set = nullptr;
    auto start = Clock::now();
    const bool tabs = query->GetTabs(&set) == au::S_OK;
    const double tabsSeconds = Seconds(start);
    if (set) set->Release();
    double search = 1e9;
    std::int32_t found = 0;
    for (int run = 0; tabs && run < kRuns; ++run) {
      query->put_Keyword(run % 2 ? "node" : "");  // a changed keyword builds the results again
      start = Clock::now();
      set = nullptr;
      if (query->GetResults(&set) != au::S_OK) break;
      search = std::min(search, Seconds(start));
      au::ComPtr<au::IDispatch> owned = au::ComPtr<au::IDispatch>::Adopt(set);
      au::Variant count;
      au::GetProperty(owned.Get(), "RecordCount", &count);
      found = count.ToInt32();
    }
    size_t rows = 0;
    const double fetch = FetchSeconds(query->SearchSql(), rows);
    const double ratio = fetch > 0 ? search / fetch : -1;
    std::printf("tabs of %d nodes: %.3f s\n", kNodes, tabsSeconds);
    std::printf("results: %d rows (%zu found, the rest tabs) in %.3f s; plain fetch %.3f s; ratio %.2f (limit %.1f)\n",
                found, rows, search, fetch, ratio, kLimit);
    const bool holds = arrabel::testing::AtMost("order search results, times a plain fetch", ratio, kLimit);
    result = tabs && holds ? 0 : 1;
  }
  t::TearDownDatabase();
  return result;
}
