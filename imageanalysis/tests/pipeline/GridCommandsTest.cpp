// The interactive gridding: the frame's autogrid command, a box placed by
// a click, and the script commands run through a real Tcl interpreter.
#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GriddedSlide.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Autogrid.h"
#include "imageanalysis/duroviv/GridCommands.h"
#include "imageanalysis/duroviv/QcReport.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/WaitCursor.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

using arrabel::testing::BoxScript;

std::vector<GridBox> Load(const synthetic::Layout& l) {
  return synthetic::LoadForGridding(l);
}

synthetic::Layout Slide() {
  return synthetic::GriddingSlide();
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const char* name)
      : path(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string Log() const { return ReadAll(path / "Arrabel" / "Automation" / "Duroviv" / "gridding.log"); }
};

// Records how often the wait cursor came up.
struct CountingCursor : platform::WaitCursorService {
  int shown = 0;
  void Show(bool waiting) override { shown += waiting; }
};

TEST(GridCommands, AutogridCommandAsksRefusesWarnsAndLogs) {
  auto cursor = std::make_shared<CountingCursor>();
  auto previousCursor = platform::SetWaitCursorService(cursor);
  TempDir root("gridcmd");
  Document().rootFolder = root.path.string() + "/";
  Document().slideName = "K31";
  RunDb().dataSource = "Arrabel";
  synthetic::Layout blank = Slide();
  blank.signal1 = blank.signal2 = 0;
  struct Case {
    const char* name;
    synthetic::Layout layout;
    int existingBoxes;
    const char* question;  // answered No when "no", else Yes
    bool invalidGeometry;
    int code;
    std::size_t boxes;
    const char* warning;
    const char* log;  // the log after the case
    int waits;        // gridding runs under the wait cursor
  };
  const Case cases[] = {
      {"grids exist, answer No", Slide(), 3, "no", false, -1, 3, nullptr, "", 0},
      {"grids exist, answer Yes", Slide(), 3, "yes", false, 0, 4, nullptr, "", 1},
      {"no grids", Slide(), 0, nullptr, false, 0, 4, nullptr, "", 1},
      {"invalid geometry", Slide(), 2, "yes", true, -1, 2, nullptr, "", 0},
      {"no corner found", blank, 0, nullptr, false, 1, 0,
       "Possible gridding error on one or more subarrays. Error code 1.\n\nPlease visually review grid placement.",
       "\nAutogrid failed.\tArrabel\tK31    ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root.path / "Arrabel");
    const auto expected = Load(c.layout);
    Document().grid.grids.assign(c.existingBoxes, GridBox{1, 2, 3, 4, 0, 0});
    if (c.invalidGeometry) Document().grid.geometry.NumElmHorz = 0;
    ReferenceGrids().clear();
    BoxScript boxes;
    if (c.question)
      boxes.Expect("Grid already exists. Do autogrid anyway?",
                   std::string(c.question) == "no" ? platform::IDNO : platform::IDYES);
    if (c.invalidGeometry) boxes.Expect("Grid parameters are invalid. Go to Info dialog");
    if (c.warning) boxes.Expect(c.warning);
    cursor->shown = 0;
    EXPECT_EQ(AutogridCommand(), c.code);
    EXPECT_EQ(cursor->shown, c.waits);
    EXPECT_FALSE(platform::IsWaitCursorShown());
    EXPECT_EQ(Document().grid.grids.size(), c.boxes);
    for (const auto& shown : boxes.Shown())
      EXPECT_EQ(shown.caption, c.warning && shown.text == c.warning ? "Duroviv Auto-Gridding" : "Autogriding");
    if (c.warning) {
      ASSERT_FALSE(boxes.Shown().empty());
      EXPECT_EQ(boxes.Shown().back().text, c.warning);  // the whole text, nothing more
      EXPECT_EQ(boxes.Shown().back().style & platform::MB_ICONMASK, platform::MB_ICONWARNING);
    }
    EXPECT_EQ(root.Log(), c.log);
    if (c.code == 0) {
      synthetic::ExpectBoxesNear(Document().grid.grids, expected);
      EXPECT_EQ(GridListChanged(Document().grid.grids, ReferenceGrids()), 0);
      EXPECT_EQ(ReferenceGrids().size(), expected.size());
    } else {
      EXPECT_TRUE(ReferenceGrids().empty());
    }
  }

  // Unattended, the question reads No and nothing is shown.
  Load(Slide());
  Document().grid.grids.assign(2, GridBox{});
  Modes().unattended = true;
  {
    BoxScript none;
    EXPECT_EQ(AutogridCommand(), -1);
    EXPECT_TRUE(none.Shown().empty());
  }
  Modes().unattended = false;
  EXPECT_EQ(Document().grid.grids.size(), 2u);

  // A box moved by a pixel after a successful autogrid is logged at the
  // analysis start; the grids as autogridded are not.
  std::filesystem::remove_all(root.path / "Arrabel");
  Load(Slide());
  ASSERT_EQ(AutogridCommand(), 0);
  EXPECT_EQ(LogManualRegridding(), 0);
  Document().grid.grids[1].left += 1;
  EXPECT_EQ(LogManualRegridding(), 1);
  EXPECT_EQ(root.Log(), "\nManually re-gridded.\tArrabel\tK31");
  platform::SetWaitCursorService(previousCursor);
}

TEST(GridCommands, ClickPlacesOneFittedBox) {
  const synthetic::Layout l = Slide();
  const auto expected = Load(l);
  // Clicks near each subarray's upper-left corner, a few pixels off.
  struct Click {
    int subarray, dx, dy;
  };
  const Click clicks[] = {{3, 0, 0}, {0, -3, 2}, {2, 4, -4}, {1, 2, 3}};
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.subarray);
    const GridBox& want = expected[c.subarray];
    const int x = static_cast<int>(want.left) - l.pitch / 2 + c.dx, y = static_cast<int>(want.top) - l.pitch / 2 + c.dy;
    const int at = PlaceSubarrayBox(x, y);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Document().grid.selected, at);
    const GridBox& got = Document().grid.grids[at];
    EXPECT_NEAR(got.left, want.left, 1);
    EXPECT_NEAR(got.top, want.top, 1);
    EXPECT_NEAR(got.right, want.right, 1);
    EXPECT_NEAR(got.bottom, want.bottom, 1);
    EXPECT_EQ(got.background1, 0);
    EXPECT_EQ(got.background2, 0);
  }
  // Every box is there: a further click places none.
  EXPECT_EQ(PlaceSubarrayBox(160, 140), -1);
  EXPECT_EQ(Document().grid.grids.size(), 4u);
  // A click too near the image's corner has no fit.
  Load(l);
  EXPECT_EQ(PlaceSubarrayBox(5, 40), -1);
  EXPECT_TRUE(Document().grid.grids.empty());
}

// The console's binding of the registered commands into an interpreter.
int Bridge(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < objc; ++i) args.emplace_back(Tcl_GetString(objv[i]));
  return static_cast<const ScriptCommand*>(data)->run(args) == 0 ? TCL_OK : TCL_ERROR;
}

struct Console {
  Tcl_Interp* interp = Tcl_CreateInterp();
  Console() {
    AddGriddingScriptCommands();
    for (const ScriptCommand& c : ScriptCommands())
      Tcl_CreateObjCommand(interp, c.name.c_str(), Bridge, const_cast<ScriptCommand*>(&c), nullptr);
  }
  ~Console() { Tcl_DeleteInterp(interp); }
  int Eval(const std::string& script) { return Tcl_Eval(interp, script.c_str()); }
};

TEST(GridCommands, ScriptCommands) {
  Console console;
  std::string help;
  for (const ScriptCommand& c : ScriptCommands()) help += c.help;
  EXPECT_NE(help.find("{grid.frompoint [x] [y] - autogrid all array starting from a point} "), std::string::npos);
  EXPECT_NE(help.find("{analysis.data.dump - dumps analysis data to intermediate files} "), std::string::npos);
  EXPECT_NE(help.find("{analysis.data.load [filename] - reads analysis data from intermediate files} "),
            std::string::npos);

  const auto expected = Load(Slide());
  struct Step {
    const char* script;
    std::size_t boxes;  // after the step
  };
  const Step steps[] = {
      {"grid.frompoint 0 0", 0},      // nothing to do
      {"grid.frompoint 140", 4},      // a missing y reads as 0: grids from the top
      {"grid.frompoint 140 120", 0},  // a second time empties the grid list
      {"grid.frompoint 140 120", 4},  // and the next grids
  };
  for (const Step& s : steps) {
    EXPECT_EQ(console.Eval(s.script), TCL_OK) << s.script;
    EXPECT_EQ(Document().grid.grids.size(), s.boxes) << s.script;
  }
  synthetic::ExpectBoxesNear(Document().grid.grids, expected);

  // The element collection dumped under the slide name and read back.
  TempDir dir("dumpcmd");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  // Records written as a dump are the collection the commands read.
  std::vector<ElementMeasurement> written(3);
  for (int i = 0; i < 3; ++i) {
    ElementMeasurement& e = written[i];
    e.subarray = i, e.fgSum1 = 1000 + i, e.fgMean1Real = 12.5 * i, e.position = i + 1, e.elementIndex = 3 - i;
    std::snprintf(e.plateId, sizeof e.plateId, "P%d", i);
  }
  {
    LogChannel channel("A");
    channel.SetNumbered(false);
    channel.SetFilePath((dir.path / "K76.adump.txt").string());
    ASSERT_TRUE(channel.SetTarget(LogChannel::File, "w"));
    WriteElementDump(channel, written);
  }
  std::vector<ElementMeasurement>& elements = Analysis().elements;
  elements.clear();
  EXPECT_EQ(console.Eval("analysis.data.load K76"), TCL_OK);
  ASSERT_EQ(elements.size(), 3u);
  Document().slideName = "K77";
  EXPECT_EQ(console.Eval("analysis.data.dump"), TCL_OK);
  ASSERT_TRUE(std::filesystem::exists(dir.path / "K77.adump.txt"));
  elements.clear();
  EXPECT_EQ(console.Eval("analysis.data.load K77"), TCL_OK);
  ASSERT_EQ(elements.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(elements[i].fgSum1, written[i].fgSum1);
    EXPECT_EQ(elements[i].fgMean1Real, written[i].fgMean1Real);
    EXPECT_STREQ(elements[i].plateId, written[i].plateId);
  }
  // A file that is missing or cut short answers an error; the dump of a
  // slide name with a folder part writes nothing and still answers OK.
  std::ofstream(dir.path / "Short.adump.txt") << "1\t2\t3\n";
  struct Failing {
    const char* script;
    int result;
  };
  const Failing failing[] = {{"analysis.data.load Nowhere", TCL_ERROR},
                             {"analysis.data.load Short", TCL_ERROR},
                             {"analysis.data.load", TCL_ERROR}};
  for (const Failing& f : failing) EXPECT_EQ(console.Eval(f.script), f.result) << f.script;
  Document().slideName = "../K78";
  EXPECT_EQ(console.Eval("analysis.data.dump"), TCL_OK);
  EXPECT_FALSE(std::filesystem::exists(dir.path.parent_path() / "K78.adump.txt"));
  std::filesystem::current_path(cwd);
  elements.clear();
}

}  // namespace
}  // namespace duroviv
