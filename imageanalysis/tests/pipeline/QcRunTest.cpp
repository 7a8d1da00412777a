// The QC wrapper: the registry values of the key QC choose the QC and its
// text report, and the report service decides the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "imageanalysis/duroviv/QcCalc.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

// Sets (or, with nullptr, removes) a value of the user's key QC.
void SetQcValue(const char* name, const char* value) {
  // A null value deletes the entry, so a missing value and an empty one stay two different cases.
  // The result of the delete is ignored, because the entry may be absent already.
  platform::HKEY key;
  // ASSERT_EQ leaves this helper only: on a failure the calling test goes on with the value as it
  // was.
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "SOFTWARE\\BRONTEL\\DUROVIV\\QC", 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  if (value)
    platform::RegSetStringValue(key, name, value);
  else
    platform::RegDeleteValue(key, name);
  platform::RegCloseKey(key);
}

std::string QcValue(const char* name) {
  platform::HKEY key;
  std::string value;
  if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "SOFTWARE\\BRONTEL\\DUROVIV\\QC", 0, platform::KEY_READ,
                             &key) != platform::ERROR_SUCCESS)
    return "<no key>";
  if (platform::RegQueryStringValue(key, name, &value) != platform::ERROR_SUCCESS) value = "<none>";
  platform::RegCloseKey(key);
  return value;
}

// Moves the process into a private folder for the length of a test. The process id in the name
// keeps parallel runs apart.
struct InTempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("qcrun-" + std::to_string(::getpid()));
  // Initialised before the constructor body runs, so it holds the folder from before the move.
  std::filesystem::path previous = std::filesystem::current_path();
  InTempDir() {
    // The working directory lies one level below path, so a slide name such as "../K14" would
    // still write inside path, where the file count finds it.
    std::filesystem::create_directories(path / "sub");
    std::filesystem::current_path(path / "sub");
  }
  ~InTempDir() {
    // Leaves the folder first, since the working directory lies within the tree that is removed
    // next.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
};

TEST(QcRun, RegistryValuesChooseTheQcAndItsTextReport) {
  InTempDir dir;
  // Modes() is shared by the whole process, so the flag is put back after the cases.
  Modes().standAlone = true;
  std::vector<ElementMeasurement> elements(40);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    ElementMeasurement& e = elements[i];
    // With 10 pixels each, the channel-1 means run from 100 for the first element to 139 for the
    // last, over a background of 50.
    e.fgCount1 = e.fgCount2 = 10, e.fgSum1 = 1000 + 10 * i, e.fgSum2 = 800, e.savedBg1 = 50, e.savedBg2 = 40;
    e.elementIndex = static_cast<int>(i) + 1, e.subarray = static_cast<int>(i % 4);
  }
  QcRun run;
  run.figures.elements = &elements;
  // 2 x 2 arrays of 2 rows by 5 columns make up the 40 elements above.
  run.arraysAcross = run.arraysDown = 2, run.elementRows = 2, run.elementColumns = 5;
  run.kivId = 12;
  run.rootFolder = "/data/", run.batchName = "B9";

  int reports = 0;
  struct Case {
    const char* name;
    const char* textReport;  // value of "Text Report", nullptr: missing
    const char* slide;
    int report;  // what the report answers; -1 throws; 2 not installed
    int result;
    int complete;
    const char* file;  // the text report written, relative to the working directory
    const char* box;
  };
  // Complete is 1 only where the value is missing or "0". A report that answers 0 or throws turns
  // the result to 0 but leaves Complete at 1, and without a report service the result stays 1.
  const Case cases[] = {
      {"missing value: the figures are stored", nullptr, "K12", 1, 1, 1, nullptr, nullptr},
      {"text report only", "1", "K12", 1, 1, 0, "K12.txt", nullptr},
      {"any value but 0 chooses it", "yes", "K13", 1, 1, 0, "K13.txt", nullptr},
      {"a slide name with a folder gets no report", "1", "../K14", 1, 1, 0, nullptr, nullptr},
      {"the report fails", "0", "K12", 0, 0, 1, nullptr, nullptr},
      {"the report throws", "0", "K12", -1, 0, 1, nullptr, "Execution interrupted !!! Fatal Error #2 in DoQC()"},
      {"no report service yet", "0", "K12", 2, 1, 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetQcValue("Text Report", c.textReport);
    run.slideName = c.slide;
    reports = 0;
    if (c.report == 2)
      Later().printQcReport = nullptr;
    else
      Later().printQcReport = [&, answer = c.report] {
        // Counts through a reference to the local counter, so the service is cleared after the
        // loop, while that counter still exists.
        ++reports;
        if (answer < 0) throw std::runtime_error("printer gone");
        return answer;
      };
    arrabel::testing::BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    EXPECT_EQ(RunQC(run), c.result);
    EXPECT_EQ(Qc().Complete, c.complete);
    EXPECT_EQ(reports, c.report == 2 ? 0 : 1);  // the report runs after the text report too
    // A missing value is "0" after the run, because reading it writes the default; "yes" stays as
    // it was set.
    EXPECT_EQ(QcValue("Text Report"), c.textReport ? c.textReport : "0");
    // Counts below the whole temporary folder, so a report written outside the working directory
    // fails the case too. Each written file is removed below, which lets the next case start from
    // none.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
      if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, c.file ? 1u : 0u);
    if (c.file) {
      std::ifstream in(c.file);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find("KIV:" + std::string(c.slide) + "\tBatch:B9"), std::string::npos);
      EXPECT_NE(text.str().find("\tPassed elements in both channels"), std::string::npos);
      std::filesystem::remove(c.file);
    }
  }
  Later().printQcReport = nullptr;
  Modes().standAlone = false;

  // "DO": missing reads as "1" and is written so, empty stays empty (a
  // named value); "0" turns the QC off.
  struct Choice {
    const char* value;
    bool chosen;
    const char* stored;
  };
  const Choice choices[] = {{nullptr, true, "1"}, {"", true, ""}, {"0", false, "0"}, {"2", true, "2"}};
  for (const Choice& c : choices) {
    SetQcValue("DO", c.value);
    // Has to run before the value is read back, since this call is what stores the default "1".
    EXPECT_EQ(QcChosen(), c.chosen) << (c.value ? c.value : "missing");
    EXPECT_EQ(QcValue("DO"), c.stored);
  }
}

}  // namespace
}  // namespace duroviv
