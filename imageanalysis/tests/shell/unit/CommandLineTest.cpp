// The command line: its tokeniser and key table, the refusals with their
// message in the run log and exit code 255, the arguments joined and read
// back, the recordings it finds, and the presets chosen after it.
#include <gtest/gtest.h>

#include "../../pipeline/SyntheticSlide.h"
#include "../../run/Recordings.h"
#include "../../run/RunFixture.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

// Checks how a command line becomes the run configuration, and how applying that configuration
// fills the shared document with recordings and geometry. A line is parsed first and applied
// second; parsing already demands reachable root and scan folders, so the fixture creates them and
// most lines carry them at their end. A refused line ends the process, so refusals run in a forked
// child or in the program itself and are judged by exit code and run log. The two tests at the end
// cover the algorithm presets and the stored settings, which are process-wide as well.
class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    Modes() = RunModes();
    root_ = Folder("cmd-line");
    fs::create_directories(root_ / "scan");
    // Both folder names hold "-": quoted as the caller quotes them.
    folders_ = " -RootDir \"" + root_.string() + "/\" -ScanDir \"" + (root_ / "scan").string() + "/\"";
  }
  void TearDown() override { Modes() = RunModes(); }
  fs::path root_;
  std::string folders_;
};

TEST_F(CommandLine, TokeniserReadsValuesAsWritten) {
  struct Case {
    std::string line;
    std::string kiv, batch, database;
    int alg, border;
    bool view, design;
  };
  // Keys are read in either case while values keep theirs: "-Alg DD" gives 3 but "-Alg dd" leaves
  // 0. An unknown algorithm keeps the one set earlier on the line, so "S" then "X" stays at 2. A
  // key directly followed by another key has an empty value. The border is a flag, 5 becoming 1,
  // while view and design are set by the key's presence, even with the value 0.
  const Case cases[] = {
      {"   -Kiv K1 -Batch B2", "K1", "B2", "", 0, 0, false, false},
      {"-Kiv \"K-1 x\" -Batch B2", "K-1 x", "B2", "", 0, 0, false, false},
      {"-Kiv K1     -Batch B2", "K1", "B2", "", 0, 0, false, false},
      {"-kiv k1 -BATCH b2", "k1", "b2", "", 0, 0, false, false},
      {"-Kiv -Batch B2", "", "B2", "", 0, 0, false, false},
      {"-DataBase \"cust 01\" -Kiv K1", "K1", "", "cust 01", 0, 0, false, false},
      {"-Alg dd", "", "", "", 0, 0, false, false},
      {"-Alg DD", "", "", "", 3, 0, false, false},
      {"-Alg S -Alg X", "", "", "", 2, 0, false, false},
      {"-Alg D", "", "", "", 1, 0, false, false},
      {"-Border 0", "", "", "", 0, 0, false, false},
      {"-Border 5", "", "", "", 0, 1, false, false},
      {"-View . -Design 0", "", "", "", 0, 0, true, true},
  };
  for (const Case& c : cases) {
    // Each line starts from blank fields: cases that name no -Kiv expect it empty although an
    // earlier line had set one. The folders are appended because a line without them is refused.
    ASSERT_EQ(ParseRunArguments(c.line + folders_), 0) << c.line;
    const RunConfiguration& r = RunConfig();
    EXPECT_EQ(r.kiv, c.kiv) << c.line;
    EXPECT_EQ(r.batch, c.batch) << c.line;
    EXPECT_EQ(r.dataBase, c.database) << c.line;
    EXPECT_EQ(r.alg, c.alg) << c.line;
    EXPECT_EQ(r.border, c.border) << c.line;
    EXPECT_EQ(r.view, c.view) << c.line;
    EXPECT_EQ(r.design, c.design) << c.line;
    EXPECT_EQ(r.commandLine, c.line + folders_);
  }
}

TEST_F(CommandLine, RefusalsEndTheProcessWith255AndLogTheirMessage) {
  // Forked without a new start, so that the child logs where this process reads.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    std::string line, message;
  };
  // The message quotes the line from the offending word to its end. The folders are checked root
  // first, so "-Kiv K1" alone stops at the empty root, and only the last case, with a good root,
  // gets as far as the scan folder.
  const Case cases[] = {
      {"K1 -Kiv K2", "Invalid command line argument 'K1 -Kiv K2'."},
      {"-Kiv K1 -Batch", "Missing required argument for option '-Batch'."},
      {"-Kiv \"K1 -Batch B", "Missing required matching quote on the command line."},
      {"-Colour 3 -Kiv K1", "Invalid command line option '-Colour'."},
      // An inner "-" of an unquoted value would cut the line and lose the
      // keys after it.
      {"-Kiv AB-12 -Mode 1", "Invalid command line argument 'AB-12 -Mode 1'."},
      {"-Kiv \"AB\"-Mode 1", "Invalid command line argument '\"AB\"-Mode 1'."},
      {"-Kiv K1", "Could not access the root directory ''"},
      {"-Kiv K1 -RootDir \"" + root_.string() + "/\" -ScanDir /none/", "Could not access the scan directory '/none/'"},
  };
  for (const Case& c : cases) {
    // With the old log gone, a message found below can only come from this case.
    fs::remove(RunLogPath());
    // Set in the parent before the fork, so that the child inherits it and runs as an unattended
    // program.
    Modes().unattended = true;
    // The child's memory is lost when it exits; what remains to be checked is its exit code and
    // the log file on disk.
    EXPECT_EXIT(ParseRunArguments(c.line), testing::ExitedWithCode(255), "") << c.line;
    EXPECT_NE(Bytes(RunLogPath()).find(c.message), std::string::npos) << c.line << "\nlog: " << Bytes(RunLogPath());
  }
}

TEST_F(CommandLine, ArgumentsWithBlanksAndHyphensAreJoinedAndReadBack) {
  const fs::path odd = Folder("a b-c");
  fs::create_directories(odd / "scan d-e");
  const std::string rootDir = odd.string() + "/", scanDir = (odd / "scan d-e").string() + "/";
  // The array holds pointers into rootDir and scanDir, so both strings must live as long as it is
  // used.
  const char* argv[] = {"Duroviv", "-RootDir", rootDir.c_str(), "-ScanDir", scanDir.c_str(), "-Kiv", "K-7",
                        "-Batch",  "B 1",      "-STB",          "-1.5",     "-View",         ".",    "-Mode",
                        "0"};
  // The count of 15 includes the program's name, which must not get into the line: a bare word in
  // front of the first key would be refused.
  const std::string line = JoinArguments(15, argv);
  ASSERT_EQ(ParseRunArguments(line), 0) << line;
  const RunConfiguration& c = RunConfig();
  EXPECT_EQ(c.rootDir, rootDir);
  EXPECT_EQ(c.scanDir, scanDir);
  EXPECT_EQ(c.kiv, "K-7");
  EXPECT_EQ(c.batch, "B 1");
  // The value begins with a hyphen as a key does, and is still read back as a number.
  EXPECT_DOUBLE_EQ(c.stb, -1.5);
  EXPECT_TRUE(c.view);
  // The joined line marks values off with quotes, so a quote inside an argument could not be told
  // from them; this check finds such an argument beforehand.
  const char* quoted[] = {"Duroviv", "-Kiv", "K\"7"};
  EXPECT_TRUE(ArgumentsHoldQuote(3, quoted));
  EXPECT_FALSE(ArgumentsHoldQuote(15, argv));
}

TEST_F(CommandLine, BadLinesRunAsAProcessExitWith255) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-Kiv", "K1", "-Mode", "1", "-Bogus", "x"}, "Invalid command line option '-Bogus'."},
      {{"-Mode", "1", "-Kiv", "K\"1"}, "Missing required matching quote on the command line."},
      {{"-Mode", "1", "-RootDir", "/no-such-root/"}, "Could not access the root directory '/no-such-root/'"},
  };
  for (const Case& c : cases) {
    fs::remove(RunLogPath());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> argv{DUROVIV_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    // The program is started as a process of its own, so its whole start is covered, not just the
    // parser called in the forked child.
    EXPECT_EQ(t::RunProgram(argv, &out), 255) << c.message << "\n" << out;
    EXPECT_NE(Bytes(RunLogPath()).find(c.message), std::string::npos) << Bytes(RunLogPath());
  }
  // Started by hand without arguments: refused in a box that the user at
  // the program (the user library loaded into it) answers, and the log
  // says so once.
  fs::remove(RunLogPath());
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The helper library reports the boxes it answered in this file, whose name it gets through the
  // environment. The variables are removed right after the run, so that later programs start
  // without the library.
  const fs::path seen = platform::ArrabelRoot() / "command-line-user.txt";
  fs::remove(seen);
  ::setenv("ANALYSIS_USER_RECORD", seen.c_str(), 1);
  ::setenv("LD_PRELOAD", ANALYSIS_USER_LIBRARY, 1);
  std::string out;
  const int status = t::RunProgram({DUROVIV_PROGRAM}, &out);
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("ANALYSIS_USER_RECORD");
  EXPECT_EQ(status, 255) << out;
  EXPECT_NE(Bytes(seen).find("box=Image Analysis: Image Analysis can only run within Arrabel."), std::string::npos)
      << Bytes(seen);
  const std::string log = Bytes(RunLogPath());
  const std::string refusal = "Image Analysis can only run within Arrabel.";
  const std::size_t first = log.find(refusal);
  ASSERT_NE(first, std::string::npos) << log;
  // The search goes on one character past the first hit, so any second copy of the message would
  // be found.
  EXPECT_EQ(log.find(refusal, first + 1), std::string::npos) << log;
  EXPECT_EQ(log.back(), '\n') << log;
}

TEST_F(CommandLine, RecordingsAreFoundInTheirOrderOfPreference) {
  synthetic::Layout l;
  // Small and unequal sides keep the files quick to write, and the width of 64 tells a loaded
  // recording from the width of 0 of a cleared one.
  l.width = 64, l.height = 48;
  Image16 c1, c2;
  synthetic::Make(l, c1, c2);
  struct Case {
    std::vector<std::string> files;
    bool loaded;
  };
  const Case cases[] = {
      {{"S1.1", "S1.2"}, true}, {{"S1_1.tif", "S1_2.tif"}, true}, {{"S11.tif", "S12.tif"}, true}, {{}, false}};
  for (const Case& c : cases) {
    // The folder is emptied for each case, so the files of the case before cannot be found in
    // place of its own.
    fs::remove_all(root_ / "scan");
    fs::create_directories(root_ / "scan");
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const fs::path p = root_ / "scan" / c.files[i];
      if (p.extension() == ".tif")
        WriteTiff(p, i == 0 ? c1 : c2, i == 0 ? "532" : "635");
      else
        WriteOwn(p, i == 0 ? c1 : c2);
    }
    // Document and images are process-wide; without this reset the case with no files would still
    // see the recordings loaded before it.
    Document() = SlideDocument();
    ClearRecordings();
    Modes().standAlone = true;
    ASSERT_EQ(ParseRunArguments("-Kiv S1" + folders_), 0);
    ApplyRunConfiguration();
    const std::string what = c.files.empty() ? "none" : c.files[0];
    EXPECT_EQ(Document().recordingsLoaded, c.loaded) << what;
    EXPECT_EQ(Channel1Image().Width(), c.loaded ? 64 : 0) << what;
    // The mark is set even when no recordings are found.
    EXPECT_TRUE(Document().fromCommandLine);
  }
  ClearRecordings();
}

// The derived geometry of a 4 x 12 layout: distance 13, size 10, pen
// variation 9, subarray distance 225, comb periods 13, 14 and 12.
TEST_F(CommandLine, TheCountsDeriveTheGeometryAlsoWithoutALayoutFile) {
  Document() = SlideDocument();
  ClearRecordings();
  Modes().standAlone = false;
  Modes().unattended = true;
  ASSERT_EQ(ParseRunArguments("-Kiv S1 -Batch NOPIX -AryHorz 4 -AryVert 12 -ElmHorz 16 -ElmVert 14" + folders_), 0);
  // The missing layout file gives the error code 7, yet the geometry checked below has been
  // derived already, from the counts on the command line.
  EXPECT_EQ(ApplyRunConfiguration(), 7) << "no Fab/NOPIX.pix";
  const Geometry& g = Document().grid.geometry;
  EXPECT_EQ(g.NumAryHorz, 4);
  EXPECT_EQ(g.NumAryVert, 12);
  EXPECT_EQ(g.elDistance, 13);
  EXPECT_EQ(g.elSize, 10);
  EXPECT_EQ(g.penLocationVariation, 9);
  EXPECT_EQ(g.arDistanceX, 225);
  EXPECT_EQ(g.arDistanceY, 225);
  // The first period is the element distance itself, 13, followed by one more and one less.
  EXPECT_EQ(g.combPeriods[0], 13);
  EXPECT_EQ(g.combPeriods[1], 14);
  EXPECT_EQ(g.combPeriods[2], 12);
}

TEST(Settings, PresetsAfterAnotherKeepOrReadTheirFlags) {
  const char* names[7] = {"BG_SUBTRACT",
                          "SINGLE_CHANNEL\\DO",
                          "SINGLE_CHANNEL\\OUT_LOG",
                          "SINGLE_CHANNEL\\QUAD_BALANCE",
                          "SINGLE_CHANNEL\\LOGSPACE",
                          "PLANE BALANCE",
                          "ELMSIZE REAL"};
  // Only the fourth and fifth stored flags are 1, a pattern unlike that of the other presets here,
  // so reading the stored values shows clearly in the result.
  for (int k = 0; k < 7; ++k) WriteUserSetting(names[k], k == 3 || k == 4 ? "1" : "0");
  auto flags = [] {
    const AlgorithmSwitches& s = Switches();
    return std::array<int, 8>{
        s.BackgroundSubtraction, s.ElementBalancing, s.WriteBalancedDat,  s.QuadrantMedianNormalisation,
        s.LogBalancing,          s.FitBalancing,     s.FixedStandardArea, s.Kind};
  };
  SelectAlgorithmPreset(2);
  // The return value is the kind that was active before the call, here the 2 selected just above.
  EXPECT_EQ(SelectAlgorithmPreset(0), 2);
  EXPECT_EQ(flags(), (std::array<int, 8>{0, 0, 0, 1, 1, 0, 0, 0})) << "kind 0: the stored flags";
  SelectAlgorithmPreset(2);
  // Cleared by hand so that the 1 expected for it after the next call must have been set by preset
  // 3 itself.
  Switches().FitBalancing = 0;
  EXPECT_EQ(SelectAlgorithmPreset(3), 2);
  EXPECT_EQ(flags(), (std::array<int, 8>{1, 0, 1, 1, 0, 1, 0, 3})) << "kind 3 after 2";
  // The return value is again the kind in force, 3, which an unknown number leaves as it is.
  EXPECT_EQ(SelectAlgorithmPreset(7), 3) << "an unknown kind changes nothing";
  EXPECT_EQ(Switches().Kind, 3);
  Switches() = AlgorithmSwitches{1, 0, 1, 1, 0, 0, 0, 0};
}

TEST(Settings, DefaultsRegistryValuesAndGridFileParameters) {
  const AnalysisSettings s;
  EXPECT_DOUBLE_EQ(s.GaussianSigma, 0.75);
  EXPECT_EQ(s.LevelingRadius, 17);
  EXPECT_TRUE(s.FixedCutoff);
  EXPECT_EQ(s.FixedCutoffLevel, 500);
  EXPECT_EQ(s.MinElementSize, 50);
  EXPECT_EQ(s.MaxElementSize, 375);
  EXPECT_EQ(s.ColourMode, 3);
  // An empty unnamed value counts as missing, an empty named one does not.
  WriteUserSetting("EMPTYKEY", "");
  EXPECT_EQ(ReadUserSetting("EMPTYKEY", "d"), "d");
  // Asks with another default to show that the first read stored its own: "x" would come back if
  // the value were still missing.
  EXPECT_EQ(ReadUserSetting("EMPTYKEY", "x"), "d") << "the default was written back";
  WriteUserValue("EMPTYKEY", "Named", "");
  EXPECT_EQ(ReadUserValue("EMPTYKEY", "Named", "d"), "");
  EXPECT_EQ(ReadUserValue("EMPTYKEY", "Missing", "m"), "m");
  EXPECT_EQ(GetGridPeriods().average, 17);
  // The arguments come as average, then the upper and the lower period; the minimum read back is
  // the third, 18.
  SetGridPeriods(20, 22, 18);
  EXPECT_EQ(GetGridPeriods().minimum, 18);
  const fs::path file = Folder("params") / "g.grd";
  ASSERT_TRUE(WriteParameter("Name", "value 1", file.string()));
  ASSERT_TRUE(WriteIntParameter("Count", -3, file.string()));
  // The second write adds to the file and keeps the first entry, and both stand under a single
  // section header in the order written.
  EXPECT_EQ(Bytes(file), "[Parameters]\nName=value 1\nCount=-3\n");
  std::string product, version;
  EXPECT_EQ(GetVersionStrings(product, version), 1);
  EXPECT_FALSE(product.empty());
  EXPECT_LE(version.size(), 15u);
  EXPECT_TRUE(RemoteSwitch()) << "remote processing is on at start";
}

}  // namespace
}  // namespace duroviv
