// The command line read into the run configuration, the algorithm presets,
// the layout open command, the console's settings, and the matching of
// blobs to grid positions on a generated slide.
#include <gtest/gtest.h>

#include "../pipeline/GriddedSlide.h"
#include "RunFixture.h"
#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

// The parser returns 0 on success and leaves its result in RunConfig(), which the expectations
// read back. Modes() is shared by the whole process, so it is reset on entry and again at the end
// of the test.
TEST(RunConfiguration, KeysValuesAndQuotes) {
  Modes() = RunModes();
  const fs::path root = Folder("config-root");
  fs::create_directories(root / "scan");
  // Folder names hold "-", so they are quoted as the program's caller quotes them.
  const std::string r = "\"" + root.string() + "/\"", s = "\"" + (root / "scan").string() + "/\"";
  // The line starts with two blanks and mixes upper and lower case (-datasource here, -DataSource
  // further down), and both spellings have to be accepted. Values that hold a blank stand in
  // double quotes, and the quotes are not part of the stored value.
  ASSERT_EQ(ParseRunConfiguration("  -datasource DSN1 -DataBase \"cust 01\" -KIVID 7 -RootDir " + r + " -ScanDir " + s +
                                  " -Kiv K7 -Batch \"B 1\" -Border 5 -AryHorz 2 -AryVert 3 -ElmHorz 12 -ElmVert 14 "
                                  "-Coverage 35 -STB 2.75 -STBMult 1.5 -Oracle 1 -Remote grp -View 1 -Design 0"),
            0);
  const RunConfiguration& c = RunConfig();
  EXPECT_EQ(c.dataSource, "DSN1");
  EXPECT_EQ(c.dataBase, "cust 01");
  EXPECT_EQ(c.kivId, 7);
  EXPECT_EQ(c.batch, "B 1");
  // The line gives 5 and 1 is expected, so the number itself is not kept.
  EXPECT_EQ(c.border, 1);
  EXPECT_EQ(c.aryVert, 3);
  EXPECT_EQ(c.elmVert, 14);
  EXPECT_EQ(c.coverage, 35);
  EXPECT_DOUBLE_EQ(c.stb, 2.75);
  EXPECT_DOUBLE_EQ(c.stbMult, 1.5);
  EXPECT_EQ(c.oracle, 1);
  EXPECT_EQ(c.remoteGroup, "grp");
  // -Remote grp yields both the group name and this flag.
  EXPECT_TRUE(c.remote);
  EXPECT_TRUE(c.view);
  EXPECT_TRUE(c.design) << "given at all, whatever its value";
  EXPECT_EQ(c.mode, 0);
  EXPECT_FALSE(Modes().unattended);
  // The raw line is kept with its leading blanks: 2 blanks and the 11 characters of "-datasource"
  // make 13.
  EXPECT_EQ(c.commandLine.substr(0, 13), "  -datasource");
  // The Alg value is compared as written.
  struct Alg {
    const char* text;
    int alg;
  };
  // A lower-case or unknown value is not an error: it falls back to 0, the same preset as R.
  for (const Alg a : {Alg{"R", 0}, Alg{"D", 1}, Alg{"S", 2}, Alg{"DD", 3}, Alg{"dd", 0}, Alg{"X", 0}}) {
    ASSERT_EQ(ParseRunConfiguration("-RootDir " + r + " -ScanDir " + s + " -Alg " + a.text), 0);
    EXPECT_EQ(RunConfig().alg, a.alg) << a.text;
  }
  // A parse inherits nothing from an earlier one: the remote flag, true after the first line, is
  // false again here.
  ASSERT_EQ(ParseRunConfiguration("-RootDir " + r + " -ScanDir " + s), 0);
  EXPECT_EQ(RunConfig().alg, 0);
  EXPECT_FALSE(RunConfig().remote);
  // Applied: the root folder the system's way, the run database.
  ASSERT_EQ(ParseRunConfiguration("-RootDir \"" + root.string() + "\" -ScanDir " + s + " -Kiv K9 -DataSource D -KivId 4"),
            0);
  Modes().standAlone = true;
  EXPECT_EQ(ApplyRunConfiguration(), 0);
  // This root was passed without a closing separator. One is appended and the slashes are turned,
  // so /a/b is expected as \a\b\.
  std::string want = root.string() + "\\";
  for (char& ch : want)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(Document().rootFolder, want);
  EXPECT_EQ(Document().slideName, "K9");
  EXPECT_EQ(RunDb().kivId, 4);
  EXPECT_FALSE(Document().recordingsLoaded) << "no recordings of K9: nothing loaded, nothing said";
  Modes() = RunModes();
}

TEST(RunConfiguration, ArgumentsJoinedAsOneCommandLine) {
  // The program name in the first place is dropped. An argument that is empty or holds a blank
  // needs quotes, or it would be lost or split when the joined line is parsed.
  const char* argv[] = {"Duroviv", "-Kiv", "K 7", "-Batch", "", "-Mode", "1"};
  EXPECT_EQ(JoinArguments(7, argv), "-Kiv \"K 7\" -Batch \"\" -Mode 1");
  EXPECT_EQ(JoinArguments(1, argv), "");
}

TEST(AlgorithmPresets, SwitchesOfEachPreset) {
  struct Case {
    int alg;
    bool startOn;
    std::array<int, 7> want;
  };
  const Case cases[] = {
      {1, false, {1, 0, 1, 1, 0, 0, 0}}, {1, true, {1, 0, 1, 1, 0, 1, 0}},  {2, false, {1, 1, 1, 1, 0, 0, 0}},
      {2, true, {1, 1, 1, 1, 0, 1, 0}},  {3, false, {0, 0, 0, 0, 0, 1, 0}}, {3, true, {1, 0, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const int v = c.startOn ? 1 : 0;
    // Starting once from all off and once from all on shows which switches a preset leaves alone:
    // those differ between its two rows. Presets 1 and 2 leave FitBalancing as it was and force
    // the other six; preset 3 forces ElementBalancing to 0 and FitBalancing to 1 and leaves the
    // rest.
    Switches() = AlgorithmSwitches{v, v, v, v, v, v, v};
    SelectAlgorithmPreset(c.alg);
    const AlgorithmSwitches& s = Switches();
    const std::array<int, 7> got = {
        s.BackgroundSubtraction, s.ElementBalancing, s.WriteBalancedDat, s.QuadrantMedianNormalisation,
        s.LogBalancing,          s.FitBalancing,     s.FixedStandardArea};
    EXPECT_EQ(got, c.want) << c.alg << (c.startOn ? " from all on" : " from all off");
  }
  // Preset 0 reads the stored switches.
  const char* stored[7] = {"BG_SUBTRACT",          "SINGLE_CHANNEL\\DO", "SINGLE_CHANNEL\\OUT_LOG",
                           "SINGLE_CHANNEL\\QUAD_BALANCE", "SINGLE_CHANNEL\\LOGSPACE", "PLANE BALANCE",
                           "ELMSIZE REAL"};
  // Odd k stores "1" and even k "0", so the first and seventh settings are on and the second is
  // off.
  for (int k = 1; k <= 7; ++k) WriteUserSetting(stored[k - 1], k % 2 ? "1" : "0");
  SelectAlgorithmPreset(0);
  EXPECT_EQ(Switches().BackgroundSubtraction, 1);
  EXPECT_EQ(Switches().ElementBalancing, 0);
  EXPECT_EQ(Switches().FixedStandardArea, 1);
  // The call returns the previously selected preset, here the 0 from above, not the one just asked
  // for.
  EXPECT_EQ(SelectAlgorithmPreset(2), 0) << "the preset selected before";
  Switches() = AlgorithmSwitches();
}

TEST(LayoutOpen, OnlyStandAloneOrDeveloperAndCancelMakesZeroedRecords) {
  // OpenLayoutFile returns 0 when neither mode allows it, 2 when the chooser is cancelled and 1
  // when a file was read.
  Modes() = RunModes();
  EXPECT_EQ(OpenLayoutFile(), 0);
  Modes().standAlone = true;
  Geometry& g = Document().grid.geometry;
  g = Geometry();
  // 2 x 2 arrays of 10 x 10 elements give the 400 records expected below.
  g.NumAryHorz = g.NumAryVert = 2, g.NumElmHorz = g.NumElmVert = 10;
  {
    t::ChooserScript choosers;
    choosers.ExpectCancel("Open");
    EXPECT_EQ(OpenLayoutFile(), 2);
  }
  // A reference to the collection itself, so it also shows the records after the second open.
  const auto& e = Analysis().elements;
  ASSERT_EQ(e.size(), 400u);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(e[i].position, i + 1);
    ASSERT_EQ(e[i].elementIndex, i + 1);
    ASSERT_EQ(e[i].plateIndex, 0);
  }
  // Position and element index count from 1, but subarray and row count from 0: index 399 is 3 *
  // 100 + 99, the last row of the fourth array.
  EXPECT_EQ(e[399].subarray, 3);
  EXPECT_EQ(e[399].row, 9);
  const fs::path dir = Folder("layout-open");
  WritePix(dir / "BATCH7.pix", PlateLayout(400));
  {
    t::ChooserScript choosers;
    choosers.Expect("Open", (dir / "BATCH7.pix").string());
    EXPECT_EQ(OpenLayoutFile(), 1);
  }
  // The batch takes the file name without its extension, while the stored settings keep the full
  // name and the folder with a closing slash.
  EXPECT_EQ(Document().batchName, "BATCH7");
  EXPECT_EQ(ReadUserSetting("PIXFILE_OPEN_FILENAME", ""), "BATCH7.pix");
  EXPECT_EQ(ReadUserSetting("PIXFILE_OPEN_DIR", ""), dir.string() + "/");
  // Index 95 is the 96th well, the last of the first plate; plate rows count from 1.
  EXPECT_EQ(e[95].plateRow, 8);
  Modes() = RunModes();
}

// A generated slide localised the way the run does it.
void Localised(const synthetic::Layout& l) {
  // The order matters: the images must exist before the composite is made from them, and the grid
  // must be set before the layout, preprocessing and localisation that work on it.
  Modes() = RunModes();
  Modes().unattended = true;
  synthetic::Make(l, Channel1Image(), Channel2Image());
  ASSERT_TRUE(SizeWorkImage());
  CompositeMaximum(Channel1Image(), Channel2Image(), AuxImage());
  synthetic::SetNominalGrid(l, Document().grid);
  SynthesiseLayout();
  ASSERT_EQ(Preprocess(), 1);
  ASSERT_EQ(Localise(0), 1);
}

TEST(Matching, BlobsBecomeElementsUnlessTheyFailTheSizeTests) {
  synthetic::Layout l;
  l.radius = 5;
  struct Case {
    int minFraction, maxFraction;
    bool wideSpot;
    int standard;  // elements that get a standard disc
  };
  const Case cases[] = {{20, 90, false, 0}, {30, 30, false, 120}, {20, 90, true, 1}, {0, 10, false, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minFraction << ".." << c.maxFraction << (c.wideSpot ? " wide" : ""));
    // Matching marks blobs as rejected and appends records, so each case starts from a freshly
    // localised slide.
    Localised(l);
    if (c.wideSpot) {
      // The first element's blob stretched to 1.5 pitches across.
      const int j = BlobAt(l.originX, l.originY);
      // Blob numbers start at 1; entry 0 is no candidate, which is why the rejection count below
      // also starts at 1.
      ASSERT_GT(j, 0);
      Blobs().blobs[j].maxX = Blobs().blobs[j].minX + static_cast<int>(1.5 * l.pitch);
    }
    Settings().MinBoxFraction = c.minFraction;
    Settings().MaxBoxFraction = c.maxFraction;
    // Taken before matching, because the standard elements append their own records and the
    // rejection count must cover just the localised blobs.
    const std::size_t blobsBefore = Blobs().blobs.size();
    ASSERT_TRUE(MatchElements(false));
    int standard = 0;
    for (const ElementMeasurement& e : Analysis().elements) standard += e.standardElement;
    EXPECT_EQ(standard, c.standard);
    EXPECT_EQ(Blobs().blobs.size(), blobsBefore + c.standard) << "a blob record per standard element";
    if (c.wideSpot) {
      EXPECT_EQ(Analysis().elements[0].standardElement, 1);
      EXPECT_NE(Analysis().elements[0].label, 0);
    }
    if (c.standard == 120) {
      int rejected = 0;
      for (std::size_t i = 1; i < blobsBefore; ++i) rejected += Blobs().blobs[i].rejected;
      EXPECT_GE(rejected, 120) << "every failed candidate is rejected";
    }
    // A standard element's disc is in the label image at its centre.
    for (std::size_t k = 0; k < Analysis().elements.size(); ++k) {
      const auto& e = Analysis().elements[k];
      const auto s = synthetic::Centres(l)[k];
      // The label image is stored row by row, so a centre lies at y * width + x. The cast comes
      // first so that the product is computed in the wide type.
      ASSERT_EQ(LabelImage()[static_cast<std::size_t>(s.y) * l.width + s.x], e.label) << k;
    }
  }
  // The settings outlive the test, so the limits of the first case are put back.
  Settings().MinBoxFraction = 20;
  Settings().MaxBoxFraction = 90;
}

TEST(Matching, GridsOutsideTheRecordingStopTheAnalysis) {
  synthetic::Layout l;
  l.radius = 5;
  Localised(l);
  // The fourth grid now runs from 30 pixels inside the right edge to 40 pixels beyond it. Being
  // partly outside is enough for matching to return false.
  Document().grid.grids[3].right = l.width + 40.0;
  Document().grid.grids[3].left = l.width - 30.0;
  EXPECT_FALSE(MatchElements(false));
}

}  // namespace
}  // namespace duroviv
