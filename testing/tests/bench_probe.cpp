// A benchmark that the harness's own test runs under ctest: what each of its
// runs does is read from a script of outcomes, one a run ("fail", "skip" or
// "pass"), with the run's number kept in a state file beside it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "testing/Bench.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string state = argv[1];
  int run = 0;
  std::ifstream(state) >> run;
  std::ofstream(state) << run + 1;
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const std::string outcome = run + 2 < argc ? argv[run + 2] : argv[argc - 1];
  if (outcome == "skip") return arrabel::testing::Skipped("the probe's scripted skip");
  return arrabel::testing::AtMost("probe ratio", outcome == "pass" ? 1.2 : 2.0, 1.5) ? 0 : 1;
}
