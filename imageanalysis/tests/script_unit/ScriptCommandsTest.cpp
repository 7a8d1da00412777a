// The script commands evaluated through the program's interpreter: their
// registration and argument counts, the help list, the files and the
// utilities.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Datasets.h"
#include "imageanalysis/duroviv/ControlPlates.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/InfoDialogs.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "imageanalysis/tests/run/Recordings.h"
#include "platform/core/WaitCursor.h"
#include "imageanalysis/tests/run/RunFixture.h"
#include "imageanalysis/tests/script_unit/ScriptFixture.h"

namespace duroviv::script_test {
namespace {

using ScriptCommands = Script;

// The position of a command in the table is part of what is checked, so a command added or moved
// shifts the landmarks after it and the total has to be changed too.
TEST_F(ScriptCommands, AllRegisteredInOrder) {
  // The qualified name is needed because ScriptCommands alone means the fixture in this namespace.
  const auto& table = duroviv::ScriptCommands();
  ASSERT_EQ(table.size(), 67u);
  const std::pair<std::size_t, const char*> landmarks[] = {
      {0, "segmentation"}, {18, "image.resize"},          {19, "info"},
      {20, "cplate.setname.V2_1"}, {25, "log2.save"},     {33, "qc.process"},
      {34, "grid.setinfo"},        {43, "scan.open"},     {48, "verlan.speccoeff.dump"},
      {57, "testreg"},             {58, "qc.report.open"}, {66, "qc.get_calculate_save"}};
  for (const auto& [index, name] : landmarks) EXPECT_EQ(table[index].name, name) << index;
  for (const ScriptCommand& c : table) {
    Tcl_CmdInfo info;
    // Tcl answers 1 when the interpreter knows the command, so a table entry that was never
    // registered is found here.
    EXPECT_EQ(Tcl_GetCommandInfo(interp_, c.name.c_str(), &info), 1) << c.name;
  }
}

TEST_F(ScriptCommands, TooFewArgumentsAnswerWrongArgs) {
  // The minimum counts, the name included.
  const std::pair<const char*, int> minimums[] = {
      {"segmentation", 2},   {"dataset.load", 3},         {"dataset.compare", 4},   {"dataset.comparerange", 6},
      {"grid.shift", 3},     {"image.resize", 4},          {"echo", 2},              {"grid.setinfo", 5},
      {"cplate.setname", 2}, {"pixelset.loghistogram.save", 3}, {"verlan.coefficients.dump.retired", 3},
      {"verlan.coefficients.dump", 3}, {"mode.super.switch", 2}, {"info", 1},       {"qc.report.open", 1}};
  for (const auto& [name, minimum] : minimums) {
    const auto& table = duroviv::ScriptCommands();
    const auto it = std::find_if(table.begin(), table.end(), [&](const ScriptCommand& c) { return c.name == name; });
    ASSERT_NE(it, table.end()) << name;
    EXPECT_EQ(it->minimum, minimum) << name;
  }
  // Each command is called with one word fewer than its minimum. For a minimum of 4 the script is
  // the name and two arguments, three words in all.
  for (const ScriptCommand& c : duroviv::ScriptCommands()) {
    // A command with a minimum of 1 needs just its own name, so it cannot be called with too few
    // words.
    if (c.minimum < 2) continue;
    std::string script = c.name;
    for (int i = 2; i < c.minimum; ++i) script += " 1";
    EXPECT_EQ(Eval(script), TCL_ERROR) << script;
    EXPECT_EQ(Result(), c.name + ": wrong # args.") << script;
  }
}

TEST_F(ScriptCommands, InfoIsTheHelpList) {
  ASSERT_EQ(Eval("llength [info]"), TCL_OK);
  // The help list is shorter than the table of 67 commands: not every command has an entry. This
  // info takes the place of Tcl's built-in command of that name.
  EXPECT_EQ(Result(), "39");
  ASSERT_EQ(Eval("lindex [info] 0"), TCL_OK);
  EXPECT_EQ(Result(), "echo [text] - echo");
  ASSERT_EQ(Eval("lindex [info] 1"), TCL_OK);
  EXPECT_EQ(Result(), "cplate.setname.V2_1 - sets default control plate name to CONTROL PLATE V2.1");
  ASSERT_EQ(Eval("lindex [info] end"), TCL_OK);
  EXPECT_EQ(Result(),
            "qc.get_calculate_save - gets nessesary information from the db, calculates qc data, saves information "
            "into the database");
  ASSERT_EQ(Eval("info"), TCL_OK);
  const std::string all = Result();
  // Searching backwards from position 0 tests for a beginning. The entry is in braces because it
  // contains blanks and the result is a Tcl list.
  EXPECT_EQ(all.rfind("{echo [text] - echo} ", 0), 0u);
  ASSERT_EQ(Eval("info extra words"), TCL_OK);
  // Words after the name are ignored and do not select a part of the help.
  EXPECT_EQ(Result(), all);
  // An empty argument still counts as an argument, so this passes the minimum of two words and
  // gives an empty result.
  EXPECT_EQ(Eval("echo {}"), TCL_OK);
  EXPECT_EQ(Result(), "");
  EXPECT_EQ(Eval("echo hello"), TCL_OK);
  EXPECT_EQ(Result(), "hello");
}

// The set started last names the current dataset, also when it found no
// recordings to work on.
TEST_F(ScriptCommands, ASegmentationSetWithoutImagesStillBecomesCurrent) {
  // Channels without pixels let the command choose its set and then fail for want of recordings.
  Channel1Image().FreePixels();
  Channel2Image().FreePixels();
  EXPECT_EQ(Eval("segmentation 2"), TCL_ERROR);
  EXPECT_EQ(CurrentSegmentation(), &SegmentationSet(2));
  EXPECT_EQ(Eval("segmentation 1"), TCL_ERROR);
  EXPECT_EQ(CurrentSegmentation(), &SegmentationSet(1));
  // Slot 0 follows the current set, so its name changes with each segmentation command even though
  // the command fails.
  EXPECT_EQ(SelectDataset(0)->name, "Dravel");
  EXPECT_EQ(Eval("segmentation 3"), TCL_ERROR);
  EXPECT_EQ(SelectDataset(0)->name, "Wenro");
}

// A set that fails with an exception leaves no wait cursor behind.
TEST_F(ScriptCommands, ASegmentationSetThatThrowsTakesTheWaitCursorAway) {
  // Stands in for set 2 and throws from the segmentation itself, after the command has begun its
  // work.
  struct Throwing : SegmentationAlgorithm {
    Throwing() : SegmentationAlgorithm("histogram") {}
    int Segment() override { throw std::runtime_error("segmentation failed"); }
  };
  // Both channels need pixels here, otherwise the command would stop for lack of recordings and
  // never reach the throwing set.
  for (Image16* c : {&Channel1Image(), &Channel2Image()}) {
    ASSERT_TRUE(c->Allocate(64, 48));
    std::fill_n(c->Pixels(), c->PixelCount(), std::uint16_t{300});
  }
  // The replaced set is handed back to the test, which owns it until it is put back below.
  auto kept = ReplaceSegmentationSet(2, std::make_unique<Throwing>());
  // Checked beforehand so that a cursor left by earlier work is not mistaken for one left by this
  // command.
  ASSERT_FALSE(platform::IsWaitCursorShown());
  // The exception ends inside the command and becomes an ordinary script error; it must not travel
  // through the Tcl interpreter, which is C code.
  EXPECT_EQ(Eval("segmentation 2"), TCL_ERROR);
  EXPECT_FALSE(platform::IsWaitCursorShown());
  ReplaceSegmentationSet(2, std::move(kept));
  Channel1Image().FreePixels();
  Channel2Image().FreePixels();
}

TEST_F(ScriptCommands, Log2TableFile) {
  ASSERT_EQ(Eval("log2.save"), TCL_OK);
  const auto lines = Lines(folder_ / "log2.txt");
  ASSERT_EQ(lines.size(), 65536u);
  EXPECT_EQ(lines[0], "===0.000000000***");
  EXPECT_EQ(lines[1], "===1.000000000***");
  EXPECT_EQ(lines[65535], "===16.000000000***");
}

TEST_F(ScriptCommands, LogHistogramOfAChannel) {
  Image16& c1 = Channel1Image();
  Image16& c2 = Channel2Image();
  ASSERT_TRUE(c1.Allocate(10, 10));
  ASSERT_TRUE(c2.Allocate(10, 10));
  // Channel 1 holds both ends of the range, 50 pixels each, so its counts belong in the first and
  // the last bin; channel 2 holds one value throughout and fills a single bin.
  for (int i = 0; i < 100; ++i) c1.Pixels()[i] = static_cast<std::uint16_t>(i < 50 ? 0 : 65535), c2.Pixels()[i] = 3;
  BindImageFrames();
  ASSERT_EQ(Eval("pixelset.loghistogram.save 4 four.txt"), TCL_OK);
  // The commands below use 3 for channel 1 and 5 for channel 2. Another number writes no file,
  // though the command still answers TCL_OK.
  EXPECT_FALSE(fs::exists(folder_ / "four.txt"));
  ASSERT_EQ(Eval("pixelset.loghistogram.save 3 cy3.txt"), TCL_OK);
  ASSERT_EQ(Eval("pixelset.loghistogram.save 5 cy5.txt"), TCL_OK);
  const auto cy3 = Lines(folder_ / "cy3.txt"), cy5 = Lines(folder_ / "cy5.txt");
  ASSERT_EQ(cy3.size(), 100u);
  ASSERT_EQ(cy5.size(), 100u);
  EXPECT_EQ(cy3[0], "1\t50");  // a value of 0 counts in bin 0
  // Only the count after the tab is compared, since the printed edge of the last bin may be
  // rounded.
  EXPECT_EQ(cy3[99].substr(cy3[99].find('\t')), "\t50");
  EXPECT_EQ(LogHistogramEdge(99) >= 65534u, true);
  // ln 3 / (ln 65535 / 99) = 9.8: bin 9.
  EXPECT_EQ(cy5[9], std::to_string(LogHistogramEdge(9)) + "\t100");
  EXPECT_EQ(LogHistogramBin(1), 0);
  // The highest value belongs in the last of the 100 bins; an index of 100 would lie past the end.
  EXPECT_EQ(LogHistogramBin(65535), 99);
  c1.FreePixels();
  c2.FreePixels();
  // The frames refer to the channels' pixels, so they are bound again after these are freed.
  BindImageFrames();
}

TEST_F(ScriptCommands, GridParametersAndReport) {
  Geometry& g = Document().grid.geometry;
  g = Geometry();
  ASSERT_EQ(Eval("grid.elementSize 12"), TCL_OK);
  ASSERT_EQ(Eval("grid.elementDistance 20"), TCL_OK);
  ASSERT_EQ(Eval("grid.penDistanceX 300; grid.penDistanceY 310; grid.penLocationVariation 4"), TCL_OK);
  ASSERT_EQ(Eval("grid.report"), TCL_OK);
  EXPECT_EQ(Result(),
            "20 - elements distance\r\n12 - element size\r\n300 - horizontal pen distance \r\n310 - vertical pen "
            "distance\r\n4 - pen location variation\r\n");
  const GridPeriods p = GetGridPeriods();
  // The search periods come from the element distance: 20 itself, with one pixel of play on either
  // side.
  EXPECT_EQ(p.average, 20);
  EXPECT_EQ(p.maximum, 21);
  EXPECT_EQ(p.minimum, 19);
  // The counts with the values derived from them, in the document and in
  // the program-wide layout; the element records numbered for them.
  const Geometry savedLayout = DefaultLayout();
  Analysis().elements.assign(130, ElementMeasurement());
  ASSERT_EQ(Eval("grid.setinfo 2 3 10 12"), TCL_OK);
  for (const Geometry* set : {&g, &DefaultLayout()}) {
    EXPECT_EQ(set->NumAryHorz, 2);
    EXPECT_EQ(set->NumAryVert, 3);
    EXPECT_EQ(set->NumElmHorz, 10);
    EXPECT_EQ(set->NumElmVert, 12);
    // The element size, the pen variation and the subarray distances are set anew, replacing the
    // 12, 4, 300 and 310 given above, while the element distance of 20 stays.
    EXPECT_EQ(set->elSize, 13);
    EXPECT_EQ(set->penLocationVariation, 17);
    EXPECT_EQ(set->arDistanceX, 900);
    EXPECT_EQ(set->arDistanceY, 900);
  }
  EXPECT_EQ(g.elDistance, 20);
  // The order in this array is average, maximum, minimum.
  EXPECT_EQ(g.combPeriods[0], 20);
  EXPECT_EQ(g.combPeriods[1], 21);
  EXPECT_EQ(g.combPeriods[2], 19);
  // A subarray has 10 x 12 = 120 elements, so record 125 is the sixth of the second subarray: 125
  // = 1 x 120 + 0 x 10 + 5, all counted from 0.
  EXPECT_EQ(Analysis().elements[125].subarray, 1);
  EXPECT_EQ(Analysis().elements[125].row, 0);
  EXPECT_EQ(Analysis().elements[125].column, 5);
  Analysis().elements.clear();
  DefaultLayout() = savedLayout;
  EXPECT_EQ(Eval("grid.frompoint 0 0"), TCL_OK);
  g = Geometry();
}

TEST_F(ScriptCommands, WorkingFolderAndPixelFile) {
  EXPECT_EQ(Eval("cwd.set " + (folder_ / "missing").string()), TCL_ERROR);
  // The result is this bare word, so a script has to go by the return code to tell it from a
  // folder name.
  EXPECT_EQ(Result(), "error");
  fs::create_directories(folder_ / "sub");
  ASSERT_EQ(Eval("cwd.set " + (folder_ / "sub").string()), TCL_OK);
  ASSERT_EQ(Eval("cwd.get"), TCL_OK);
  const std::string here = Result();
  EXPECT_EQ(fs::path(here), folder_ / "sub");
  struct Case {
    const char* name;
    std::string expected;
  };
  // The braces keep Tcl from taking the backslashes as escapes. A name that starts with a
  // backslash, a slash or a dot is kept as it is; a bare name gets the working folder and a
  // backslash in front.
  const Case cases[] = {{"{\\abs\\e.txt}", "\\abs\\e.txt"},
                        {"./e.txt", "./e.txt"},
                        {"/tmp/e.txt", "/tmp/e.txt"},
                        {"e.txt", here + "\\e.txt"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Eval(std::string("elf.setname ") + c.name), TCL_OK) << c.name;
    EXPECT_EQ(Result(), c.expected);
    EXPECT_EQ(ElementPixelFile(), c.expected);
  }
}

TEST_F(ScriptCommands, ControlPlateNames) {
  const std::string saved = ControlPlateName();
  ASSERT_EQ(Eval("cplate.setname.V2_0"), TCL_OK);
  EXPECT_EQ(ControlPlateName(), "CONTROL PLATE V2.0");
  ASSERT_EQ(Eval("cplate.setname " + std::string(255, 'n')), TCL_OK);
  EXPECT_EQ(ControlPlateName(), std::string(255, 'n'));
  // 255 characters is the longest name taken. One more is refused and the earlier name stays in
  // force.
  EXPECT_EQ(Eval("cplate.setname " + std::string(256, 'm')), TCL_ERROR);
  EXPECT_EQ(Result(), "Name is too long");
  EXPECT_EQ(ControlPlateName(), std::string(255, 'n'));
  ASSERT_EQ(Eval("cplate.setname.V2_1"), TCL_OK);
  EXPECT_EQ(ControlPlateName(), "CONTROL PLATE V2.1");
  // The name belongs to the program and not to the test, so it is put back.
  ControlPlateName() = saved;
}

TEST_F(ScriptCommands, SettingsAndModes) {
  struct Case {
    const char* script;
    const char* value;
    const char* expected;
  };
  // The order matters: set 4 follows a stored 2, so the -1 expected after it shows that the
  // unknown set replaced the stored number.
  const Case cases[] = {
      {"setsegmentation default", "SegmentationSet", "-1"}, {"setsegmentation 2", "SegmentationSet", "2"},
      {"segmentation 4", "SegmentationSet", "-1"},          {"bn_on", "NewSegmentation", "1"},
      {"bn_off", "NewSegmentation", "0"},                   {"bn_segfill_off", "SegmentationFILL", "0"},
      {"bn_segfill_on", "SegmentationFILL", "1"},           {"image.setactive 3", "ImageForSegmentation", "3"},
  };
  for (const Case& c : cases) {
    // The return code is left aside here because one of the scripts fails and still has to store
    // its value.
    Eval(c.script);
    EXPECT_EQ(ReadUserValue("bn", c.value, "?"), c.expected) << c.script;
  }
  EXPECT_EQ(Eval("segmentation 4"), TCL_ERROR);
  // No recordings: the set is named, then cannot run.
  EXPECT_EQ(Eval("segmentation 2"), TCL_ERROR);
  EXPECT_EQ(ReadUserValue("bn", "SegmentationSet", "?"), "2");
  WriteUserValue("bn", "SegmentationSet", "-1");

  ASSERT_EQ(Eval("mode.super.switch no"), TCL_OK);
  // The word "no" switches the mode on; the 0 below switches it off.
  EXPECT_TRUE(Modes().developer);
  ASSERT_EQ(Eval("mode.super.switch 0"), TCL_OK);
  EXPECT_FALSE(Modes().developer);
  ASSERT_EQ(Eval("mode.startstop.switch 1"), TCL_OK);
  EXPECT_TRUE(Modes().stepMode);
  ASSERT_EQ(Eval("testreg"), TCL_OK);
  EXPECT_EQ(Result(), "");
  // The command gives no result of its own, so its effect is read back from the user settings.
  EXPECT_EQ(ReadUserValue("MY_KEY", "MY_VALUE", "X"), "DEFAULT_VALUE_VALUE");
  ASSERT_EQ(Eval("setbarcode K77"), TCL_OK);
  EXPECT_EQ(Result(), "K77");
  // The barcode becomes the slide's name, which other commands use to build file names.
  EXPECT_EQ(Document().slideName, "K77");
  Document().slideName.clear();
}

// The layout that checkpix reads is the element collection that the dump
// writes, the load reads back and the control plates are matched against.
TEST_F(ScriptCommands, LayoutDumpedAndLoadedAsOneCollection) {
  // Two elements from plate 1 and one from plate 2, so that a control plate matched to the first
  // must leave the last one alone.
  runtest::WritePix(folder_ / "B5.pix", {{1, "P1", 'A', 1}, {1, "P1", 'A', 2}, {2, "P2", 'A', 1}});
  std::vector<ElementMeasurement>& elements = Analysis().elements;
  elements.clear();
  ASSERT_EQ(Eval("checkpix B5.pix"), TCL_OK);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[2].plateIndex, 2);
  EXPECT_STREQ(elements[2].plateId, "P2");
  // A missing dump keeps a collection of 12000 records.
  EXPECT_EQ(Eval("analysis.data.load nothing"), TCL_ERROR);
  EXPECT_EQ(elements.size(), 12000u);
  // Read again because the failed load left 12000 records, which the dump would otherwise write.
  ASSERT_EQ(Eval("checkpix B5.pix"), TCL_OK);
  ASSERT_EQ(Eval("setbarcode K5; analysis.data.dump"), TCL_OK);
  // The dump's name is made from the slide name that setbarcode has just set.
  const auto dumped = Lines(folder_ / "K5.adump.txt");
  EXPECT_EQ(std::count_if(dumped.begin(), dumped.end(), [](const std::string& l) { return !l.empty(); }), 3);
  // Written before the load, which looks up the control plates by the slide's name. It names plate
  // 1, so the first element is a control and the third is not.
  std::ofstream(folder_ / "K5.ctrlplates.txt") << "1 3830 1\tPC1\tcontrols\tCONTROL PLATE V2.2\n";
  // Emptied so that the three records found after the load can only have come from the file.
  elements.clear();
  ASSERT_EQ(Eval("analysis.data.load K5"), TCL_OK);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_STREQ(elements[2].plateId, "P2");
  const ScriptControls& located = LocatedControls();
  EXPECT_EQ(located.plates.size(), 1u);
  EXPECT_EQ(located.controls.count(elements[0].elementIndex), 1u);
  EXPECT_EQ(located.controls.count(elements[2].elementIndex), 0u);
  elements.clear();
  Document().slideName.clear();
}

// Both channels of size w x h, channel 1 a ramp from start, channel 2 flat.
void MakeChannels(int w, int h, int start) {
  Channel1Image().Allocate(w, h);
  Channel2Image().Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Channel1Image().Row(y)[x] = static_cast<std::uint16_t>(start + 40 * x + 7 * y);
      Channel2Image().Row(y)[x] = 900;
    }
}

// What a pane would draw next: its bitmap, made again when it was let go.
QImage ShownBitmap(int pane) {
  // A pane that still has its bitmap keeps it, so a command that fails to let the old one go is
  // shown up by the old picture.
  EXPECT_EQ(EnsurePaneBitmaps(), 0);
  return Document().paneBitmap[pane];
}

TEST_F(ScriptCommands, GridLoadRefreshesBothDisplayedChannels) {
  SlideDocument& doc = Document();
  DeleteContents();
  MakeChannels(60, 50, 100);
  doc.recordingsLoaded = true;
  ShowChannels(&Channel1Image(), &Channel2Image());
  // Taking the bitmap also makes it, so the pane now holds a picture of the first pixels that the
  // grid load has to replace.
  const QImage before = ShownBitmap(0);
  // The recording changes under the pane (as the background correction
  // does); the pane's bitmap is that of the old pixels until it is redrawn.
  MakeChannels(60, 50, 3000);
  std::ofstream(folder_ / "S1.grd") << "[Parameters]\nNumAryHorz=1\nNumAryVert=1\nNumElmHorz=4\nNumElmVert=4\n"
                                       "Border=0\nNumGrids=1\nGrid1=10.0 10.0 40.0 40.0\n";
  int refreshes = 0, repainted[2] = {0, 0};
  // The hooks stand in for the windows and count the requests to draw them.
  View().refresh = [&] { ++refreshes; };
  View().refreshPane = [&](int pane) { ++repainted[pane]; };
  ASSERT_EQ(Eval("grid.load " + (folder_ / "S1.grd").string()), TCL_OK);
  // The hooks refer to local counters, so they are removed before these go out of scope.
  View() = ViewHooks();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(repainted[0], 1);
  EXPECT_EQ(repainted[1], 1);
  ASSERT_EQ(doc.grid.grids.size(), 1u);
  EXPECT_EQ(doc.grid.grids[0].right, 40.0);
  for (int pane = 0; pane < 2; ++pane) {
    const Image16& channel = pane == 0 ? Channel1Image() : Channel2Image();
    EXPECT_EQ(doc.paneImage[pane], &channel) << pane;
    // Compared with a fresh rendering of the channel, so a bitmap left from the earlier pixels
    // fails even when the pane points at the right image.
    EXPECT_EQ(ShownBitmap(pane), RenderImage(channel, DisplayMode())) << pane;
  }
  EXPECT_NE(ShownBitmap(0), before);
  DeleteContents();
  ClearRecordings();
}

// Opening a scan by script starts a new slide: nothing of the analysed one
// (its elements, its analysed mark, its report pictures) is left, whether
// or not the scan is found.
TEST_F(ScriptCommands, ScanOpenStartsANewSlide) {
  fs::create_directories(folder_ / "Scan");
  MakeChannels(64, 48, 200);
  // The two channels are written as separate files with the endings .1 and .2, but the script
  // names just the first.
  runtest::WriteOwn(folder_ / "Scan" / "N1.1", Channel1Image());
  runtest::WriteOwn(folder_ / "Scan" / "N1.2", Channel2Image());
  struct Case {
    std::string path;
    int code;
    int width;  // of the recordings shown afterwards, 0 for none
  };
  // The missing scan takes the same path up to the failure, which shows that the old slide is
  // given up before the file is found.
  const Case cases[] = {{(folder_ / "Scan" / "N1.1").string(), TCL_OK, 64},
                        {(folder_ / "Scan" / "Missing.1").string(), TCL_ERROR, 0}};
  Modes().standAlone = true;
  WriteUserValue("QC", "DO", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SlideDocument& doc = Document();
    DeleteContents();
    // An analysed slide of another size, with its report pictures made.
    MakeChannels(90, 30, 500);
    doc.recordingsLoaded = true;
    ShowChannels(&Channel1Image(), &Channel2Image());
    Analysis().elements.resize(12);
    Analysis().analysed = true;
    MakeReportThumbnails();
    // Copied because opening the scan clears the names in the document, and the test must still
    // check that the files themselves are gone.
    const std::string thumbnails[2] = {doc.thumbnailFile[0], doc.thumbnailFile[1]};
    ASSERT_FALSE(thumbnails[0].empty());
    // Makes sure there is a file to delete; without it the check after the command would pass for
    // nothing.
    ASSERT_TRUE(fs::exists(thumbnails[0]));

    EXPECT_EQ(Eval("scan.open " + c.path), c.code);
    EXPECT_TRUE(Analysis().elements.empty());
    EXPECT_FALSE(Analysis().analysed);
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(doc.thumbnailFile[k].empty()) << k;
      EXPECT_FALSE(fs::exists(thumbnails[k])) << k;
    }
    if (c.width) {
      EXPECT_EQ(doc.slideName, "N1");
      EXPECT_EQ(ShownBitmap(0).width(), c.width);
      EXPECT_EQ(ShownBitmap(0), RenderImage(Channel1Image(), DisplayMode()));
      // The next report's pictures are made from the scan just opened.
      MakeReportThumbnails();
      // The height keeps the proportions of the new scan: 1024 x 48 / 64 = 768. The slide before,
      // at 90 x 30, would give 341.
      EXPECT_EQ(doc.thumbnailHeight[0], 1024 * 48 / 64);
      DeleteReportThumbnails();
    } else {
      // After a failed open the pane shows no image, not the one of the slide before.
      EXPECT_EQ(doc.paneImage[0], nullptr);
    }
  }
  DeleteContents();
  ClearRecordings();
}

TEST_F(ScriptCommands, DatFilesGiveBackTheElementData) {
  std::vector<ElementMeasurement>& elements = Analysis().elements;
  elements.clear();
  // subarray, row, column, bg1, fg1, bg2, fg2, count
  const int values[][8] = {
      {0, 0, 0, 100, 1200, 90, 800, 40}, {0, 0, 1, 110, 300, 95, 2400, 35}, {1, 3, 2, 0, 0, 0, 0, 0}};
  for (const auto& v : values) {
    ElementMeasurement e;
    e.subarray = v[0], e.row = v[1], e.column = v[2];
    e.bg1 = v[3], e.fgMean1 = v[4], e.bg2 = v[5], e.fgMean2 = v[6], e.fgCount1 = v[7];
    std::snprintf(e.plateId, sizeof e.plateId, "P1");
    elements.push_back(e);
  }
  ASSERT_EQ(Eval("dat.save S2.dat"), TCL_OK);
  // A collection of another slide, larger than the file's.
  elements.assign(40, ElementMeasurement());
  ASSERT_EQ(Eval("dat.read S2.dat"), TCL_OK);
  ASSERT_EQ(elements.size(), std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const auto& v = values[i];
    const ElementMeasurement& e = elements[i];
    SCOPED_TRACE(i);
    // The plate name is not compared here, just the position and the measured values.
    EXPECT_EQ((std::vector<int>{e.subarray, e.row, e.column, e.bg1, e.fgMean1, e.bg2, e.fgMean2, e.fgCount1}),
              std::vector<int>(v, v + 8));
  }
  EXPECT_EQ(Eval("dat.read Missing.dat"), TCL_ERROR);
  elements.clear();
}

TEST_F(ScriptCommands, CheckpixWritesTheWorkSheetOfTheLayoutJustRead) {
  // The sheet is always written to the same path, whatever the layout file is called, so each run
  // meets the file of the one before.
  const fs::path sheet = platform::MapPath("d:\\temp\\wstfile.wst");
  struct Case {
    const char* file;
    std::vector<runtest::PixLine> layout;
    int plates;
  };
  // The smaller layout comes second, so plates left over from the first would appear as an extra
  // "Plate 2".
  const Case cases[] = {
      {"Two.pix", {{1, "P1", 'A', 1}, {1, "P1", 'A', 2}, {2, "P2", 'B', 3}}, 2},
      {"One.pix", {{1, "Q1", 'C', 4}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    runtest::WritePix(folder_ / c.file, c.layout);
    std::error_code ec;
    // The error code form lets the first run pass when there is no sheet to remove yet.
    fs::remove(sheet, ec);
    ASSERT_EQ(Eval(std::string("checkpix ") + c.file), TCL_OK);
    std::vector<std::string> plates;
    for (std::string l : Lines(sheet)) {
      // The sheet may have Windows line ends, and the carriage return would spoil the comparison
      // with the plain headings.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.rfind("Plate ", 0) == 0) plates.push_back(l);
    }
    std::vector<std::string> expected;
    // Plates are headed by their number from 1 up, not by their names: the layout with plate Q1
    // alone gives "Plate 1".
    for (int p = 1; p <= c.plates; ++p) expected.push_back("Plate " + std::to_string(p));
    EXPECT_EQ(plates, expected);
  }
  Analysis().elements.clear();
}

}  // namespace
}  // namespace duroviv::script_test
