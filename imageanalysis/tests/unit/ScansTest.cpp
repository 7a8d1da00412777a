// The scan loaders on recordings the tests write: own-format files, TIFF
// written with libtiff and rewritten by tiffcp (LZW) and ImageMagick.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>

#include "analysislib/tests/tiff/TiffFixtures.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Scans.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;

// Pixel value of a fixture at (x, y): a marker that tells files apart.
std::uint16_t Value(int marker, int x, int y) {
  // The second part stays below 900, so two markers never share a value: marker 2 at (5, 9) gives
  // 2000 + 62. Markers up to 64 fit into 16 bits.
  return static_cast<std::uint16_t>(marker * 1000 + (x * 7 + y * 3) % 900);
}

// Writes four bytes of magic, the width and height as 32-bit numbers and then the 16-bit pixels,
// low byte first. The extra argument makes the pixel data that many bytes longer or shorter than
// the header promises.
void WriteOwn(const fs::path& p, int w, int h, int marker, const char* magic = "QEL", long long extra = 0) {
  std::ofstream out(p, std::ios::binary);
  // The fourth byte is the string's closing zero, so magic must have at least three letters.
  out.write(magic, 4);
  // Splitting the number by shifts gives the same file on machines of either byte order.
  auto put = [&](std::int32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(reinterpret_cast<char*>(b), 4);
  };
  put(w);
  put(h);
  // Becomes negative for a negative width, so the buffer size below is held at zero or more and
  // such a file ends after its header.
  const long long count = static_cast<long long>(w) * h * 2 + extra;
  std::vector<char> bytes(std::max(0LL, count));
  // Stops at the last whole pixel that fits. With one byte missing, the last pixel keeps a single
  // zero byte; with extra bytes, the surplus stays zero.
  for (long long i = 0; i + 1 < count && i / 2 < static_cast<long long>(w) * h; i += 2) {
    const std::uint16_t v = Value(marker, static_cast<int>((i / 2) % w), static_cast<int>((i / 2) / w));
    bytes[i] = static_cast<char>(v & 0xFF);
    bytes[i + 1] = static_cast<char>(v >> 8);
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteTiff(const fs::path& p, int w, int h, int marker, const std::string& wavelength = "", int bits = 16) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  // A fatal assertion leaves only this helper; the calling test goes on and then fails at its own
  // checks.
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  // The scanner writes the wavelength before a bracketed remark.
  if (!wavelength.empty()) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, (wavelength + "[nm]").c_str());
  std::vector<std::uint16_t> row(w);
  std::vector<std::uint8_t> row8(w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[x] = Value(marker, x, y);
    for (int x = 0; x < w; ++x) row8[x] = static_cast<std::uint8_t>(x);
    // The buffer has to match the bit depth set above: libtiff takes the row as raw bytes and
    // cannot tell one kind from the other.
    TIFFWriteScanline(t, bits == 16 ? static_cast<void*>(row.data()) : row8.data(), y, 0);
  }
  TIFFClose(t);
}

// The size is compared first, so At is never called for a pixel the image does not have.
bool HasMarker(const Image16& i, int marker, int w, int h) {
  if (i.Width() != w || i.Height() != h) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (i.At(x, y) != Value(marker, x, y)) return false;
  return true;
}

// Modes, document and recordings are shared by the whole process. SetUp resets them before it sets
// its own values, so a test starts the same whatever ran before it.
class Scans : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder named after the test keeps the tests' files apart; clearing it first removes what
    // an earlier run left.
    dir_ = platform::TempDirectory() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root" / "scan");
    scan_ = dir_ / "root" / "scan";
    Modes() = RunModes();
    Modes().standAlone = true;  // no layout file needed
    Document() = SlideDocument();
    // The folder strings end in a slash because names are appended to them directly, as in
    // scanFolder + "S".
    Document().rootFolder = (dir_ / "root").string() + "/";
    Document().scanFolder = scan_.string() + "/";
    Document().slideName = "S";
    ClearRecordings();
  }
  void TearDown() override { Modes() = RunModes(); }
  fs::path dir_, scan_;
};

TEST_F(Scans, OwnFormatFiles) {
  // Surplus bytes at the end are accepted, a single missing one is not. A side of 16385 is refused
  // although the file is complete, so there the size itself is the reason, and a wrong magic has
  // its own message.
  const struct {
    const char* magic;
    int w, h;
    long long extra;
    int result;
    std::string message;
  } cases[] = {
      {"QEL", 30, 20, 0, 1, ""},
      {"QEL", 30, 20, 5, 1, ""},
      {"QEX", 30, 20, 0, 0, "is not in the expected Brontel format"},
      {"QEL", 30, 20, -1, 0, "Could not read file"},
      {"QEL", 16385, 1, 0, 0, "Could not read file"},
      {"QEL", 1, 16385, 0, 0, "Could not read file"},
      {"QEL", -4, 2, 0, 0, "Could not read file"},
  };
  for (const auto& c : cases) {
    const fs::path p = scan_ / "x.1";
    WriteOwn(p, c.w, c.h, 3, c.magic, c.extra);
    BoxScript script;
    if (!c.message.empty()) script.Expect(c.message);
    Image16 image;
    EXPECT_EQ(ReadScanFile(p.string(), image), c.result) << c.w << "x" << c.h << " " << c.extra;
    if (c.result) {
      EXPECT_TRUE(HasMarker(image, 3, c.w, c.h));
    }
  }
  Image16 image;
  EXPECT_EQ(ReadScanFile((scan_ / "missing.1").string(), image), 0) << "no message for a missing file";
}

TEST_F(Scans, PairsMustHaveOneWidthAndAreCutToOneHeight) {
  // A difference in width is refused, even by two columns, while a difference in height is settled
  // by the shorter image, whichever channel that is.
  const struct {
    int w1, h1, w2, h2;
    bool ok;
    int height;
  } cases[] = {{1000, 20, 1002, 20, false, 0}, {1000, 2000, 1000, 1990, true, 1990}, {64, 30, 64, 40, true, 30}};
  for (const auto& c : cases) {
    WriteOwn(scan_ / "S.1", c.w1, c.h1, 1);
    WriteOwn(scan_ / "S.2", c.w2, c.h2, 2);
    BoxScript script;
    if (!c.ok) script.Expect("The two probe recordings must have the same widths to insure proper alignment.");
    EXPECT_EQ(LoadScanPair(), c.ok);
    if (c.ok) {
      EXPECT_EQ(Channel1Image().Height(), c.height);
      EXPECT_EQ(Channel2Image().Height(), c.height);
      // Reading the last common row shows that the surplus rows were taken from the bottom and the
      // rest did not move.
      EXPECT_EQ(Channel2Image().At(5, c.height - 1), Value(2, 5, c.height - 1));
    } else {
      // A refused pair must not leave one channel behind that later code would take as loaded.
      EXPECT_EQ(Channel1Image().Width(), 0);
    }
  }
}

TEST_F(Scans, OwnFormatIsPreferredOverTiff) {
  WriteOwn(scan_ / "S.1", 40, 10, 1);
  WriteOwn(scan_ / "S.2", 40, 10, 2);
  // Had the loader tried these first, it would have failed on them, so a successful load shows
  // that the .1 and .2 files were taken.
  std::ofstream(scan_ / "S.tif") << "not a tiff";
  std::ofstream(scan_ / "S_1.TIF") << "not a tiff";
  std::ofstream(scan_ / "S_2.TIF") << "not a tiff";
  // The path has no ending; the loader adds those of the two channels.
  EXPECT_TRUE(LoadRecordings(Document().scanFolder + "S"));
  EXPECT_TRUE(HasMarker(Channel1Image(), 1, 40, 10));
  EXPECT_TRUE(Document().recordingsLoaded);
}

TEST_F(Scans, TiffPairsInOrderOfPreference) {
  // Names with an underscore win over those without, letter case does not matter, even within a
  // pair, and .GEL is accepted like .TIF. A single channel gives code 8. The marker tells which
  // pair was read, channel 2 having the next one up.
  const struct {
    std::vector<std::pair<std::string, int>> files;  // name, marker
    int code;
    int marker1;
  } cases[] = {
      {{{"S_1.TIF", 1}, {"S_2.TIF", 2}, {"S1.TIF", 5}, {"S2.TIF", 6}}, 0, 1},
      {{{"S1.TIF", 5}, {"S2.TIF", 6}}, 0, 5},
      {{{"s_1.tif", 7}, {"s_2.Tif", 8}}, 0, 7},
      {{{"S1.GEL", 3}, {"s2.gel", 4}}, 0, 3},
      {{{"S_1.TIF", 1}}, 8, 0},
  };
  for (const auto& c : cases) {
    // Files of the case before would otherwise still be found, and might be preferred to the new
    // ones.
    for (const auto& e : fs::directory_iterator(scan_)) fs::remove(e.path());
    for (const auto& [name, marker] : c.files) WriteTiff(scan_ / name, 50, 12, marker);
    BoxScript script;
    if (c.code == 8) script.Expect("Missing data: both Cy3 and Cy5 channel data must be present");
    Document().slideName = "S";
    EXPECT_EQ(LoadTiffScans(), c.code) << c.files[0].first;
    if (c.code == 0) {
      EXPECT_TRUE(HasMarker(Channel1Image(), c.marker1, 50, 12));
      EXPECT_TRUE(HasMarker(Channel2Image(), c.marker1 + 1, 50, 12));
      EXPECT_EQ(WorkImage().Height(), 12);
      // Both working images share one buffer: the second starts where a thirteenth row of the
      // first would be.
      EXPECT_EQ(AuxImage().Pixels(), WorkImage().Row(12));
      EXPECT_TRUE(Document().recordingsLoaded);
    }
  }
}

TEST_F(Scans, CompressedAndConvertedTiffsReadAlike) {
  // The plain files stay outside the scan folder, so the loader can find only the converted ones.
  WriteTiff(dir_ / "plain1.tif", 33, 17, 4);
  WriteTiff(dir_ / "plain2.tif", 33, 17, 5);
  std::string out;
  // The program's output is kept and printed on failure, to tell a missing or failing tool from a
  // fault of the loader.
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"tiffcp", "-c", "lzw", (dir_ / "plain1.tif").string(), (scan_ / "S_1.TIF").string()}, &out),
            0)
      << out;
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"convert", (dir_ / "plain2.tif").string(), "-depth", "16", (scan_ / "S_2.TIF").string()}, &out),
            0)
      << out;
  EXPECT_EQ(LoadTiffScans(), 0);
  EXPECT_TRUE(HasMarker(Channel1Image(), 4, 33, 17));
  EXPECT_TRUE(HasMarker(Channel2Image(), 5, 33, 17));
}

// Strips and tiles, every compression and byte order the tools write: the
// pair loads pixel for pixel. A damaged first scan stops the load with a
// message that names the file (and, for rows, libtiff's reason).
TEST_F(Scans, TiffFormsOfTheToolsLoadAndDamagedOnesStopTheLoad) {
  const auto forms = tifffixtures::GoodScans(dir_ / "forms");
  for (const auto& [name, path] : forms) {
    SCOPED_TRACE(name);
    // An empty path means the tool produced nothing, which must not pass as a loader result.
    ASSERT_FALSE(path.empty()) << "the tool could not write the form";
    // The same file serves as both channels, so each form is read twice within one load.
    fs::copy_file(path, scan_ / "S_1.TIF", fs::copy_options::overwrite_existing);
    fs::copy_file(path, scan_ / "S_2.TIF", fs::copy_options::overwrite_existing);
    Document().slideName = "S";
    ASSERT_EQ(LoadTiffScans(), 0);
    // Wrong pixels are counted over both channels and reported once, not with a message for each
    // pixel.
    int wrong = 0;
    for (const Image16* image : {&Channel1Image(), &Channel2Image()}) {
      ASSERT_EQ(image->Width(), tifffixtures::kWidth);
      ASSERT_EQ(image->Height(), tifffixtures::kHeight);
      for (int y = 0; y < tifffixtures::kHeight; ++y)
        for (int x = 0; x < tifffixtures::kWidth; ++x)
          if (image->At(x, y) != tifffixtures::Pixel(y, x)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
  const std::string good = forms[0].path;
  for (const auto& [name, path] : tifffixtures::DamagedScans(dir_ / "damaged")) {
    SCOPED_TRACE(name);
    fs::copy_file(path, scan_ / "S_1.TIF", fs::copy_options::overwrite_existing);
    // The second channel is a good file, so the failure can come only from the first.
    fs::copy_file(good, scan_ / "S_2.TIF", fs::copy_options::overwrite_existing);
    Document().slideName = "S";
    std::vector<arrabel::testing::ShownBox> shown;
    {
      BoxScript script;
      // Two boxes come in this order: one names the damaged file, the other the slide as a whole.
      script.Expect("S_1.TIF").Expect("Could not read file 'S'.");
      EXPECT_NE(LoadTiffScans(), 0);
      // The boxes are copied out because the script ends with this block while the texts are
      // checked after it.
      shown = script.Shown();
    }
    // The rfind call tests whether the name starts with "cut-". For these kinds of damage the
    // first box must also say that reading a row failed; for the others the file name is enough.
    if (name.rfind("cut-", 0) == 0 || name == "garbled-lzw" || name == "offset-past-the-end") {
      ASSERT_FALSE(shown.empty());
      EXPECT_NE(shown[0].text.find("Error reading row "), std::string::npos) << shown[0].text;
    }
  }
}

TEST_F(Scans, WavelengthsInTheWrongOrderAreRefused) {
  // The first channel must have the shorter wavelength: 635 before 532 gives code 10. If either
  // wavelength is unknown or absent there is nothing to compare, and the pair loads.
  const struct {
    std::string w1, w2;
    int code;
  } cases[] = {{"635", "532", 10}, {"532", "635", 0}, {"Unknown", "532", 0}, {"635", "", 0}};
  for (const auto& c : cases) {
    WriteTiff(scan_ / "S_1.TIF", 20, 8, 1, c.w1);
    WriteTiff(scan_ / "S_2.TIF", 20, 8, 2, c.w2);
    // Clears the wavelengths read in the case before, so they cannot stand in for a missing one in
    // the last case.
    Document().scan = ScanInfo();
    BoxScript script;
    if (c.code == 10) script.Expect("Wavelength of the first channel is higher that wavelenth of the second channel.");
    EXPECT_EQ(LoadTiffScans(), c.code) << c.w1 << " " << c.w2;
    // A refusal for the wavelengths leaves no image loaded, although both files could be read.
    EXPECT_EQ(Channel1Image().Width(), c.code ? 0 : 20);
  }
}

TEST_F(Scans, EightBitTiffIsRefused) {
  // Only the first channel has 8 bits, so one unsuitable file is enough to stop the pair. The box
  // with the reason comes before the general one.
  WriteTiff(scan_ / "S_1.TIF", 20, 8, 1, "", 8);
  WriteTiff(scan_ / "S_2.TIF", 20, 8, 2);
  BoxScript script;
  script.Expect("Invalid bits/pixel value. 16-bit gray scale images are supported only")
      .Expect("Could not read file 'S'.");
  EXPECT_EQ(LoadTiffScans(), 103);
}

TEST_F(Scans, GelSetHalvesAreJoined) {
  // P/B.DIR/B_L_n.GEL on the left, P/BB.DIR/B_R_n.GEL on the right.
  const fs::path left = dir_ / "root" / "slide.DIR", right = dir_ / "root" / "slideB.DIR";
  fs::create_directories(left);
  fs::create_directories(right);
  // Each half has its own size, 30 x 500 and 25 x 520, and names in mixed case. The joined image
  // is 55 wide and as high as the taller half.
  WriteTiff(left / "slide_L_1.GEL", 30, 500, 1, "532");
  WriteTiff(right / "slide_R_1.gel", 25, 520, 2, "532");
  WriteTiff(left / "slide_l_2.GEL", 30, 500, 3, "635");
  WriteTiff(right / "SLIDE_R_2.GEL", 25, 520, 4, "635");
  // The slide name holds the part before the channel number. Both spellings of the L must lead to
  // the same four files.
  for (const std::string& name : {std::string("slide_L_"), std::string("slide_l_")}) {
    Document().scanFolder = left.string() + "/";
    Document().slideName = name;
    EXPECT_EQ(LoadTiffScans(), 0) << name;
    const Image16& c1 = Channel1Image();
    ASSERT_EQ(c1.Width(), 55);
    ASSERT_EQ(c1.Height(), 520);
    EXPECT_EQ(c1.At(3, 499), Value(1, 3, 499));
    EXPECT_EQ(c1.At(3, 500), 0) << "rows the left half lacks are zero";
    EXPECT_EQ(c1.At(29, 519), 0);
    // The right half begins at column 30, directly after the left one, so its column 4 is at 34.
    EXPECT_EQ(c1.At(30 + 4, 519), Value(2, 4, 519));
    EXPECT_EQ(Channel2Image().At(30 + 4, 10), Value(4, 4, 10));
  }
  // Now channel 2 lacks its right half. An incomplete set of halves returns 1, while a missing
  // channel of a plain pair returns 8.
  fs::remove(right / "SLIDE_R_2.GEL");
  BoxScript script;
  script.Expect("Missing data: both Cy3 and Cy5 channel data must be present");
  EXPECT_EQ(LoadTiffScans(), 1);
}

TEST_F(Scans, OpeningAFileDerivesRootScanFolderAndName) {
  BoxScript script;
  script.Expect("The requested file does not appear to\nbe located in a \\SCAN directory.");
  EXPECT_FALSE(OpenRecordingsFile("c:\\data\\scan\\abc_2.tif"));
  EXPECT_EQ(Document().rootFolder, "c:\\data\\");
  EXPECT_EQ(Document().scanFolder, "c:\\data\\scan\\");
  EXPECT_FALSE(Document().foundInScanFolder);
}

TEST_F(Scans, AMissingLayoutFailsUnlessStandAlone) {
  Modes().standAlone = false;
  Document().batchName = "B7";
  // Both recordings are complete, so the failure below can come only from the layout file.
  WriteOwn(scan_ / "S.1", 40, 10, 1);
  WriteOwn(scan_ / "S.2", 40, 10, 2);
  {
    BoxScript script;
    script.Expect("Could not read file");
    EXPECT_FALSE(LoadScanPair());
  }
  fs::create_directories(dir_ / "root" / "Fab");
  // The layout is looked up in the Fab folder under the root by the batch name, without regard to
  // case: batch B7 finds b7.PIX.
  std::ofstream(dir_ / "root" / "Fab" / "b7.PIX") << "[Parameters]\nNumberOfTips=4\nColsOfArrays=2\nRowsOfArrays=2\n";
  // Set to 1 first, so that the 2 checked below must have come from the file.
  Document().grid.geometry.NumAryHorz = Document().grid.geometry.NumAryVert = 1;
  EXPECT_TRUE(LoadScanPair());
  EXPECT_EQ(Document().grid.geometry.NumAryHorz, 2);
}

TEST_F(Scans, OpenCommandRemembersTheChoice) {
  WriteTiff(scan_ / "S_1.TIF", 20, 8, 1);
  WriteTiff(scan_ / "S_2.TIF", 20, 8, 2);
  // Outside the stand-alone mode the layout file is required (a failed load
  // of the Open command would end the program).
  fs::create_directories(dir_ / "root" / "Fab");
  std::ofstream(dir_ / "root" / "Fab" / "B1.pix") << "[Parameters]\nRowsPerSubarray=3\n";
  // With neither mode set, the command returns 0 and shows no chooser. A cancelled choice returns
  // 2 and a finished load 1, so a caller must not take just any nonzero result as success.
  const struct {
    bool standAlone, developer, choose;
    int result;
  } cases[] = {{false, false, true, 0}, {true, false, false, 2}, {false, true, true, 1}};
  for (const auto& c : cases) {
    Modes().standAlone = c.standAlone;
    Modes().developer = c.developer;
    // The fresh document has no folders; they have to come from the chosen file, and the layout is
    // then found through the root derived from it.
    Document() = SlideDocument();
    Document().batchName = "B1";
    ClearRecordings();
    arrabel::testing::ChooserScript choosers;
    if (c.result && c.choose) choosers.Expect("Open", (scan_ / "S_1.TIF").string());
    if (c.result && !c.choose) choosers.ExpectCancel("Open");
    BoxScript boxes;
    EXPECT_EQ(ChooseAndOpenRecordings(), c.result);
    if (c.result == 1) {
      // Folder and file name are remembered as two settings, the folder with its closing slash,
      // ready for the name to follow.
      EXPECT_EQ(ReadUserSetting("FILE_OPEN_DIR", ""), scan_.string() + "/");
      EXPECT_EQ(ReadUserSetting("FILE_OPEN_FILENAME", ""), "S_1.TIF");
      EXPECT_EQ(Document().slideName, "S");
      EXPECT_TRUE(Document().recordingsLoaded);
      EXPECT_TRUE(Document().foundInScanFolder);
      // The 3 is the RowsPerSubarray of the layout file, which shows that the Open command read it
      // along with the recordings.
      EXPECT_EQ(Document().grid.geometry.NumElmVert, 3);
      ASSERT_EQ(choosers.Shown().size(), 1u);
      EXPECT_EQ(choosers.Shown()[0].request.defaultExtension, ".1");
    }
  }
}

TEST_F(Scans, LoadGridsCommand) {
  const std::string good = (dir_ / "good.grd").string(), bad = (dir_ / "bad.grd").string();
  // The grid on the right, at 500, is listed first on purpose, so that the order after loading
  // shows the sorting.
  std::ofstream(good) << "[Parameters]\nNumAryHorz=2\nNumAryVert=1\nNumElmHorz=5\nNumElmVert=5\nBorder=0\n"
                         "NumGrids=2\nGrid1=500 10 600 100\nGrid2=10 12 100 100\n";
  std::ofstream(bad) << "[Parameters]\nNumAryHorz=2\n";
  // This grid must be gone after the load: the file's two grids replace the list and are not added
  // to it.
  Document().grid.grids.push_back({1, 1, 2, 2, 0, 0});
  {
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("Load grids", good);
    LoadGridsCommand();
    ASSERT_EQ(Document().grid.grids.size(), 2u);
    EXPECT_EQ(Document().grid.grids[0].left, 10) << "sorted into grid order";
    EXPECT_EQ(choosers.Shown()[0].request.fileName, "S");
  }
  {
    arrabel::testing::ChooserScript choosers;
    // The second file breaks off before any grids. The failed load also empties the list, so the
    // two grids loaded above are lost and not kept.
    choosers.Expect("Load grids", bad);
    BoxScript boxes;
    boxes.Expect("Error reading grids from file '" + bad + "'.");
    LoadGridsCommand();
    EXPECT_TRUE(Document().grid.grids.empty());
  }
}

TEST_F(Scans, AutogridIsOfferedOnlyForLoadedUnanalysedSlides) {
  // The first row meets all the conditions; each row after it breaks exactly one of them, so each
  // condition is shown to matter by itself.
  const struct {
    bool loaded, analysed, analysing, viewOnly, enabled;
  } cases[] = {{true, false, false, false, true},
               {false, false, false, false, false},
               {true, true, false, false, false},
               {true, false, true, false, false},
               {true, false, false, true, false}};
  for (const auto& c : cases) {
    Document().recordingsLoaded = c.loaded;
    EXPECT_EQ(AutogridEnabled(c.analysed, c.analysing, c.viewOnly), c.enabled);
  }
}

TEST_F(Scans, FramesOverThePool) {
  WriteTiff(scan_ / "S_1.TIF", 20, 8, 1);
  WriteTiff(scan_ / "S_2.TIF", 20, 8, 2);
  ASSERT_EQ(LoadTiffScans(), 0);
  // The frames point into the images, so they are bound after the load, when the sizes and
  // addresses are known.
  BindImageFrames();
  const PoolFrames& f = Frames();
  EXPECT_EQ(f.channel1.rows, 8);
  EXPECT_EQ(f.channel1.columns, 20);
  EXPECT_EQ(f.channel1.ownsPixels, 0);
  EXPECT_EQ(f.channel2.rowTable[3], Channel2Image().Row(3));
  // The images have 8 rows, so row 8 of the work image is the first of the auxiliary one; the
  // frame follows the shared buffer.
  EXPECT_EQ(f.aux.rowTable[0], WorkImage().Row(8));
  ASSERT_EQ(f.labelRows.size(), 8u);
  // Labels take four bytes each, so neighbouring rows lie 4 x 20 = 80 bytes apart with no gap
  // between them.
  EXPECT_EQ(reinterpret_cast<char*>(f.labelRows[1]) - reinterpret_cast<char*>(f.labelRows[0]), 4 * 20);
  EXPECT_EQ(RotateFrame(Frames().channel1, 90), 2) << "pool frames own nothing";
}

TEST_F(Scans, RecordingsOfTheFullHeightGetTheirWorkImages) {
  // 16384 is the greatest height the loaders' tests accept, one less than the size refused above;
  // three columns keep the files small.
  WriteTiff(scan_ / "S_1.TIF", 3, 16384, 1);
  WriteTiff(scan_ / "S_2.TIF", 3, 16384, 2);
  ASSERT_EQ(LoadTiffScans(), 0);
  EXPECT_EQ(WorkImage().Height(), 16384);
  EXPECT_EQ(AuxImage().Height(), 16384);
  // The shared buffer must hold two images of the full height: the second starts 3 x 16384 = 49152
  // pixels in.
  EXPECT_EQ(AuxImage().Pixels(), WorkImage().Pixels() + 3 * 16384);
  AuxImage().At(2, 16383) = 7;  // the last pixel of the buffer is there to write
  EXPECT_EQ(AuxImage().At(2, 16383), 7);
}

}  // namespace
}  // namespace duroviv
