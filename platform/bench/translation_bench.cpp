// What the SQL Server stand-in costs: the mean time to translate one of the
// system's SQL texts (the whole corpus, without the cache) beside the round
// trip of "SELECT 1" through the same driver to the harness's server, in the
// same run. Fails when translation costs more than its limit's share of a round
// trip, or a text translated before (a statement run in a loop) more than
// its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/sqlserver/Translator.h"
#include "platform/tests/unit/SqlCorpus.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;

namespace {

// 0.001 to 0.002 at earlier stops (0.00047 at the last one); measured over 3
// runs here: 0.0013 to 0.0037. The limit is a quarter past the worst of the
// former; at about 100 ns against a 40 us round trip the figure is mostly
// the clock's and the scheduler's.
constexpr double kRepeatedLimit = 0.0025;

// About 0.075 at earlier stops; measured over 3 runs here: 0.071 to 0.2.
// The limit is a half past the former.
constexpr double kTranslateLimit = 0.12;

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

// A statement run in a loop: the same few texts again and again, as the
// choke point translates them (through the cache).
void TranslateRepeated(benchmark::State& state) {
  const size_t n = std::min<size_t>(g_texts.size(), 64);
  size_t i = 0;
  for (auto _ : state) {
    platform::sqlserver::Translation t = platform::sqlserver::Translate(g_texts[i]);
    benchmark::DoNotOptimize(t.sql.data());
    if (++i == n) i = 0;
  }
}
BENCHMARK(TranslateRepeated)->Unit(benchmark::kMicrosecond);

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

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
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
      const double translate = reporter.meanNs["TranslateStatement"];
      const double repeated = reporter.meanNs["TranslateRepeated"];
      const double trip = reporter.meanNs["SelectOneRoundTrip"];
      if (translate > 0 && repeated > 0 && trip > 0) {
        std::printf("%zu texts; translation %.2f us per statement, SELECT 1 round trip %.2f us: %.3f of a round trip\n",
                    g_texts.size(), translate / 1000, trip / 1000, translate / trip);
        std::printf("a repeated text: %.3f us, %.4f of a round trip\n", repeated / 1000, repeated / trip);
        const bool translateHolds =
            arrabel::testing::AtMost("translation, of a SELECT 1 round trip", translate / trip, kTranslateLimit);
        const bool repeatedHolds =
            arrabel::testing::AtMost("a repeated text, of a round trip", repeated / trip, kRepeatedLimit);
        result = translateHolds && repeatedHolds ? 0 : 1;
      }
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
