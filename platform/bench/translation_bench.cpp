// What the SQL Server stand-in costs: the mean time to translate one of the
// system's SQL texts (the whole corpus, without the cache) beside the round
// trip of "SELECT 1" through the same driver to the harness's server, in the
// same run. Fails when translation costs a tenth of a round trip or more.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/sqlserver/Translator.h"
#include "platform/tests/unit/SqlCorpus.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;

namespace {

std::vector<std::string> g_texts;
SQLHDBC g_dbc = nullptr;

void TranslateStatement(benchmark::State& state) {
  size_t i = 0, chars = 0;
  for (auto _ : state) {
    platform::sqlserver::Translation t = platform::sqlserver::TranslateUncached(g_texts[i]);
    benchmark::DoNotOptimize(t.sql.data());
    chars += g_texts[i].size();
    if (++i == g_texts.size()) i = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(chars));
}
BENCHMARK(TranslateStatement)->Unit(benchmark::kMicrosecond);

void SelectOneRoundTrip(benchmark::State& state) {
  odbc::Handle st = odbc::AllocStatement(g_dbc);
  SQLCHAR sql[] = "SELECT 1";
  for (auto _ : state) {
    if (!odbc::Succeeded(SQLExecDirect(st.get(), sql, SQL_NTS)) || SQLFetch(st.get()) != SQL_SUCCESS) {
      state.SkipWithError("SELECT 1 failed");
      break;
    }
    SQLCloseCursor(st.get());
  }
}
BENCHMARK(SelectOneRoundTrip)->Unit(benchmark::kMicrosecond);

// Keeps the mean real time of each benchmark for the comparison at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        meanNs[r.benchmark_name()] = r.GetAdjustedRealTime() * 1000.0;
  }
  std::map<std::string, double> meanNs;  // the runs report microseconds
};

// The exit code that tells CTest the run was skipped.
constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
  // A ratio of timings means nothing while other work keeps the processors
  // busy (the benchmark runs alone among the tests, not alone on the machine).
  if (const double busy = arrabel::testing::BusyShare(); busy > 0.5) {
    std::printf("%.0f%% of the processors are busy with other work: not measured\n", busy * 100);
    return kSkipped;
  }
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  for (const auto& t :
       arrabel::testing::corpus::Load(arrabel::testing::SourceDir() / "platform" / "tests" / "data" / "sql-texts.txt"))
    g_texts.push_back(t.formatted);
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  {
    odbc::Handle dbc = odbc::AllocConnection();
    if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) {
      std::fprintf(stderr, "cannot connect: %s\n", odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get()).c_str());
    } else {
      g_dbc = dbc.get();
      benchmark::Initialize(&argc, argv);
      Reporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      double translate = reporter.meanNs["TranslateStatement"];
      double trip = reporter.meanNs["SelectOneRoundTrip"];
      if (translate > 0 && trip > 0) {
        std::printf("%zu texts; translation %.2f us per statement, SELECT 1 round trip %.2f us: %.3f of a round trip\n",
                    g_texts.size(), translate / 1000, trip / 1000, translate / trip);
        result = translate / trip < 0.1 ? 0 : 1;
        if (result) std::printf("translation costs a tenth of a round trip or more\n");
      }
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
