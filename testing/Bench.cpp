#include "testing/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testing/Testing.h"

namespace arrabel::testing {

double BusyShare() {
  auto sample = [](unsigned long long& busy, unsigned long long& total) {
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return false;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7]);
    std::fclose(f);
    if (n < 4) return false;
    total = 0;
    for (unsigned long long x : v) total += x;
    busy = total - v[3] - v[4];  // all but idle and waiting for I/O
    return true;
  };
  unsigned long long b0, t0, b1, t1;
  if (!sample(b0, t0)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (!sample(b1, t1) || t1 <= t0) return 0;
  return double(b1 - b0) / double(t1 - t0);
}

bool MachineBusy() {
  // The benchmark runs alone among the tests, not alone on the machine.
  // ARRABEL_BENCH_ANY_LOAD=1 measures anyway (a rough figure while developing).
  if (const char* any = std::getenv("ARRABEL_BENCH_ANY_LOAD"); any && std::string(any) == "1") return false;
  if (const double busy = BusyShare(); busy > 0.5) {
    std::printf("%.0f%% of the processors are busy with other work: not measured\n", busy * 100);
    return true;
  }
  return false;
}

bool WaitForQuietServer() {
  Psql("CHECKPOINT");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::string busy;
    if (Psql("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND (backend_type = 'autovacuum "
             "worker' OR (backend_type = 'client backend' AND state = 'active'))",
             &busy) != 0)
      return false;
    if (std::atoi(busy.c_str()) == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      std::printf("the test server stayed busy with %d other sessions\n", std::atoi(busy.c_str()));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

bool BestOfRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                  double& bestFirst, double& bestSecond) {
  bestFirst = bestSecond = -1;
  for (int round = 0; round < rounds; ++round) {
    const double a = first();
    const double b = a < 0 ? -1 : second();
    if (a < 0 || b < 0) return false;
    bestFirst = bestFirst < 0 ? a : std::min(bestFirst, a);
    bestSecond = bestSecond < 0 ? b : std::min(bestSecond, b);
  }
  return true;
}

double Median(std::vector<double> timings) {
  if (timings.empty()) return 0;
  std::sort(timings.begin(), timings.end());
  return timings[timings.size() / 2];
}

bool AlternatingRatio(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                      double& medianFirst, double& medianSecond, double& medianRatio) {
  std::vector<double> a, b, ratios;
  medianFirst = medianSecond = medianRatio = -1;
  for (int round = 0; round < rounds; ++round) {
    const bool firstGoesFirst = round % 2 == 0;
    const double x = firstGoesFirst ? first() : second();
    const double y = x < 0 ? -1 : (firstGoesFirst ? second() : first());
    if (x < 0 || y < 0) return false;
    a.push_back(firstGoesFirst ? x : y);
    b.push_back(firstGoesFirst ? y : x);
    ratios.push_back(b.back() > 0 ? a.back() / b.back() : 0);
  }
  medianFirst = Median(a);
  medianSecond = Median(b);
  medianRatio = Median(ratios);
  return true;
}

bool AlternatingMedians(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                        double& medianFirst, double& medianSecond) {
  double ratio = 0;
  return AlternatingRatio(rounds, first, second, medianFirst, medianSecond, ratio);
}

}  // namespace arrabel::testing
