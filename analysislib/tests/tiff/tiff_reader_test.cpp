// Scanner TIFF images made here with libtiff, rewritten by tiffcp (LZW) and
// ImageMagick: the header fields, the scanner settings of the text tags,
// the pixel size from both resolution units, and the pixel rows.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/tests/tiff/TiffFixtures.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;

struct Tags {
  std::string host = "PMT=650;LaserPower=80;";
  std::string artist = "Temperature=21.5 C";
  std::string description = "Cy5 scan [line 2]";
  std::string dateTime = "2026:12:15 10:20:30 [local]";
  std::string model = "Arrayscan 5000 [AS-5000] rev";
  int unit = RESUNIT_INCH;  // 0: no unit tag
  float x = 2540, y = 2540;
  int samples = 1;
};

std::uint16_t Pixel(int row, int col) {
  return static_cast<std::uint16_t>(row * 31 + col * 7);
}

std::string MakeTiff(const std::string& name, int w, int h, const Tags& t = {}) {
  const fs::path dir = platform::TempDirectory() / "spotline-tiff";
  fs::create_directories(dir);
  const std::string path = (dir / name).string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.samples);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  if (!t.host.empty()) TIFFSetField(tif, TIFFTAG_HOSTCOMPUTER, t.host.c_str());
  if (!t.artist.empty()) TIFFSetField(tif, TIFFTAG_ARTIST, t.artist.c_str());
  if (!t.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, t.description.c_str());
  if (!t.dateTime.empty()) TIFFSetField(tif, TIFFTAG_DATETIME, t.dateTime.c_str());
  if (!t.model.empty()) TIFFSetField(tif, TIFFTAG_MODEL, t.model.c_str());
  if (t.unit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, t.unit);
  if (t.x > 0) TIFFSetField(tif, TIFFTAG_XRESOLUTION, t.x);
  if (t.y > 0) TIFFSetField(tif, TIFFTAG_YRESOLUTION, t.y);
  std::vector<std::uint16_t> row(static_cast<std::size_t>(w) * t.samples);
  for (int r = 0; r < h; ++r) {
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = Pixel(r, static_cast<int>(c));
    TIFFWriteScanline(tif, row.data(), r, 0);
  }
  TIFFClose(tif);
  return path;
}

std::string Rewrite(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_EQ(arrabel::testing::RunProgram(argv, &out), 0) << out;
  return argv.back();
}

// Reads the header (and the rows when rows is given), then closes.
spotline::CTiffInterface Read(const std::string& path, std::vector<std::uint16_t>* rows = nullptr) {
  spotline::CTiffInterface t;
  EXPECT_EQ(t.Initialize(path), 1) << path;
  EXPECT_EQ(t.ReadTiffHeader(), 1);
  if (rows) {
    rows->assign(static_cast<std::size_t>(t.Height) * t.ScanlineBytes / 2, 0);
    EXPECT_EQ(t.ReadTiffData(rows->data()), 1);
  }
  spotline::CTiffInterface copy = t;
  t.UnInitialize();
  return copy;
}

TEST(TiffReader, AScanAndItsRewritesReadTheSame) {
  const std::string made = MakeTiff("scan_1.tif", 2000, 3000);
  const std::string lzw = Rewrite({"tiffcp", "-c", "lzw", made, made.substr(0, made.size() - 6) + "lzw_1.tif"});
  const std::string magick =
      Rewrite({"convert", made, "-depth", "16", made.substr(0, made.size() - 6) + "magick_2.tif"});
  std::vector<std::uint16_t> first;
  for (const std::string& path : {made, lzw, magick}) {
    SCOPED_TRACE(path);
    std::vector<std::uint16_t> rows;
    const spotline::CTiffInterface t = Read(path, &rows);
    EXPECT_EQ(t.Width, 2000);
    EXPECT_EQ(t.Height, 3000);
    EXPECT_EQ(t.BitsPerSample, 16);
    EXPECT_EQ(t.BitsPerPixel, 16);
    EXPECT_EQ(t.ScanlineBytes, 4000);
    EXPECT_EQ(t.Photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(t.Channel, path == magick ? 2 : 1);
    EXPECT_NEAR(t.PixelSize, 10.0, 1e-9);
    EXPECT_NE(t.StripOffsets, nullptr);
    EXPECT_EQ(t.FileName, path);
    if (path == lzw) {
      EXPECT_EQ(t.Compression, COMPRESSION_LZW);
    }
    if (path != magick) {
      // tiffcp keeps the scanner's text tags.
      EXPECT_EQ(t.PMT, "650");
      EXPECT_EQ(t.LaserPower, "80");
      EXPECT_EQ(t.Temperature, "21.5 C");
      EXPECT_EQ(t.Description, "Cy5 scan ");
      EXPECT_EQ(t.DateTime, "2026:12:15 10:20:30 ");
      EXPECT_EQ(t.Model, "AS-5000");
    }
    ASSERT_EQ(rows.size(), 2000u * 3000u);
    EXPECT_EQ(rows[0], Pixel(0, 0));
    EXPECT_EQ(rows[2999 * 2000 + 1999], Pixel(2999, 1999));
    if (first.empty()) {
      first = rows;
    } else {
      EXPECT_TRUE(rows == first);
    }
  }
}

TEST(TiffReader, HeaderFieldsFromTheTags) {
  struct Case {
    const char* name;
    std::function<void(Tags&)> change;
    std::function<void(const spotline::CTiffInterface&)> check;
  } cases[] = {
      {"cm.tif",
       [](Tags& t) {
         t.unit = RESUNIT_CENTIMETER;
         t.x = 1000;
         t.y = 500;
       },
       [](const auto& t) { EXPECT_NEAR(t.PixelSize, 20.0, 1e-9); }},
      {"cmx0.tif",
       [](Tags& t) {
         t.unit = RESUNIT_CENTIMETER;
         t.x = 0;
         t.y = 500;
       },
       [](const auto& t) { EXPECT_NEAR(t.PixelSize, 20.0, 1e-9); }},
      {"nounit.tif", [](Tags& t) { t.unit = 0; }, [](const auto& t) { EXPECT_EQ(t.PixelSize, -1.0); }},
      {"none.tif", [](Tags& t) { t.unit = RESUNIT_NONE; }, [](const auto& t) { EXPECT_EQ(t.PixelSize, -1.0); }},
      {"pmt.tif",
       [](Tags& t) {
         t.host = "PMT=650";
         t.description = "no bracket";
         t.model = "Plain";
       },
       [](const auto& t) {
         EXPECT_EQ(t.PMT, "");
         EXPECT_EQ(t.LaserPower, "");
         EXPECT_EQ(t.Description, "");
         EXPECT_EQ(t.Model, "");
       }},
      {"notags.tif", [](Tags& t) { t.host = t.artist = t.description = t.dateTime = t.model = ""; },
       [](const auto& t) {
         EXPECT_EQ(t.PMT + t.LaserPower + t.Temperature + t.Description + t.DateTime + t.Model, "");
       }},
      {"rgb.tif", [](Tags& t) { t.samples = 3; },
       [](const auto& t) {
         EXPECT_EQ(t.BitsPerPixel, 48);
         EXPECT_EQ(t.ScanlineBytes, 8 * 2);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tags tags;
    k.change(tags);
    k.check(Read(MakeTiff(k.name, 8, 4, tags)));
  }
}

TEST(TiffReader, OneFileIsOpenPerProcess) {
  const std::string a = MakeTiff("a_1.tif", 6, 3);
  const std::string b = MakeTiff("b_2.tif", 9, 5);
  spotline::CTiffInterface first, second;
  ASSERT_EQ(first.Initialize(a), 1);
  // The second object shares the open file until it is closed.
  ASSERT_EQ(second.Initialize(b), 1);
  ASSERT_EQ(second.ReadTiffHeader(), 1);
  EXPECT_EQ(second.Width, 6);
  EXPECT_EQ(second.ReadTiffData(), 1);
  first.UnInitialize();
  ASSERT_EQ(second.Initialize(b), 1);
  ASSERT_EQ(second.ReadTiffHeader(), 1);
  EXPECT_EQ(second.Width, 9);
  second.UnInitialize();

  spotline::CTiffInterface missing;
  EXPECT_EQ(missing.Initialize((platform::TempDirectory() / "none.tif").string()), 0);
  EXPECT_EQ(missing.ReadTiffHeader(), 0);
  EXPECT_EQ(missing.ReadTiffData(), 0);
  missing.IsOpen = 1;
  EXPECT_EQ(missing.ReadTiffData(), 0);
  EXPECT_EQ(missing.GetErrorMessage(), "Error opening file " + missing.FileName);
  EXPECT_EQ(missing.IsOpen, 0);
}

// Every form the tools write reads to the same pixels; tiles as well as strips.
TEST(TiffReader, EveryToolsFormReadsPixelForPixel) {
  for (const auto& [name, path] : tifffixtures::GoodScans(platform::TempDirectory() / "spotline-tiff-forms")) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(path.empty()) << "the tool could not write the form";
    spotline::CTiffInterface t;
    ASSERT_EQ(t.Initialize(path), 1);
    ASSERT_EQ(t.ReadTiffHeader(), 1) << t.GetErrorMessage();
    ASSERT_EQ(t.Width, tifffixtures::kWidth);
    ASSERT_EQ(t.Height, tifffixtures::kHeight);
    ASSERT_EQ(t.ScanlineBytes, 2 * tifffixtures::kWidth);
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(t.Width) * t.Height, 0);
    EXPECT_EQ(t.ReadTiffData(rows.data()), 1) << t.GetErrorMessage();
    t.UnInitialize();
    int wrong = 0;
    for (int r = 0; r < tifffixtures::kHeight; ++r)
      for (int c = 0; c < tifffixtures::kWidth; ++c)
        if (rows[static_cast<std::size_t>(r) * tifffixtures::kWidth + c] != tifffixtures::Pixel(r, c)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

// A damaged file is refused at open, at its header or at its rows, never
// read as a scan; a refused read names the file and libtiff's reason.
TEST(TiffReader, DamagedFilesAreRefused) {
  for (const auto& [name, path] : tifffixtures::DamagedScans(platform::TempDirectory() / "spotline-tiff-damaged")) {
    SCOPED_TRACE(name);
    spotline::CTiffInterface t;
    int refusedAt = 0;
    std::vector<std::uint16_t> rows;
    if (!t.Initialize(path)) {
      refusedAt = 1;
    } else if (!t.ReadTiffHeader()) {
      refusedAt = 2;
      EXPECT_NE(t.GetErrorMessage().find(path), std::string::npos) << t.GetErrorMessage();
    } else {
      ASSERT_LE(static_cast<std::int64_t>(t.ScanlineBytes) * t.Height, 64 << 20) << "the test would not read this";
      rows.assign(static_cast<std::size_t>(t.ScanlineBytes) * t.Height / 2 + 1, 0);
      if (!t.ReadTiffData(rows.data())) {
        refusedAt = 3;
        EXPECT_NE(t.GetErrorMessage().find("of file " + path + ": "), std::string::npos) << t.GetErrorMessage();
      }
    }
    t.UnInitialize();
    EXPECT_NE(refusedAt, 0);
    // libtiff itself refuses the claim of 2^31 - 1 rows; the rows of 46608
    // samples of 65535 bits come to the header check.
    if (name == "huge-row") {
      EXPECT_EQ(refusedAt, 2);
    }
    if (name.rfind("cut-", 0) == 0 || name == "garbled-lzw" || name == "offset-past-the-end") {
      EXPECT_EQ(refusedAt, 3);
    }
  }
}

// A little-endian TIFF of the given directory entries, laid out by hand so
// that it may hold what libtiff's writer refuses: each entry's values follow
// the directory when they do not fit the entry, then the pixel bytes.
struct Entry {
  std::uint16_t tag, type;  // 3 SHORT, 4 LONG
  std::vector<std::uint32_t> values;
};
std::string HandMadeTiff(std::vector<Entry> entries, const std::string& pixels, std::uint16_t offsetsTag) {
  std::string f;
  auto u16 = [&](std::uint16_t v) { f += static_cast<char>(v & 0xFF), f += static_cast<char>(v >> 8); };
  auto u32 = [&](std::uint32_t v) { u16(static_cast<std::uint16_t>(v)), u16(static_cast<std::uint16_t>(v >> 16)); };
  auto size = [](const Entry& e) { return static_cast<std::uint32_t>(e.values.size()) * (e.type == 3 ? 2 : 4); };
  const auto count = static_cast<std::uint32_t>(entries.size());
  std::uint32_t arrays = 8 + 2 + count * 12 + 4, data = arrays;
  for (const Entry& e : entries) data += size(e) > 4 ? size(e) : 0;
  // The pixel offsets point past the directory and its arrays.
  for (Entry& e : entries)
    if (e.tag == offsetsTag)
      for (std::uint32_t& v : e.values) v += data;
  f += "II";
  u16(42);
  u32(8);
  u16(static_cast<std::uint16_t>(count));
  std::string values;
  for (const Entry& e : entries) {
    u16(e.tag), u16(e.type), u32(static_cast<std::uint32_t>(e.values.size()));
    std::string packed;
    for (std::uint32_t v : e.values) {
      for (std::uint32_t b = 0; b < (e.type == 3 ? 2u : 4u); ++b) packed += static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    if (packed.size() > 4) {
      u32(arrays + static_cast<std::uint32_t>(values.size()));
      values += packed;
    } else {
      f += packed + std::string(4 - packed.size(), '\0');
    }
  }
  u32(0);
  return f + values + pixels;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const fs::path dir = platform::TempDirectory() / "spotline-tiff-crafted";
  fs::create_directories(dir);
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Files whose rows the reader's buffers cannot take as they claim: refused
// at their header or their rows, with no byte written outside the buffers
// (the address sanitizer build runs this test too).
TEST(TiffReader, RowsLargerThanTheirBuffersAreRefused) {
  // 4096 x 1 pixels of one bit in tiles one pixel wide: each tile's row is
  // rounded up to a byte, 4096 of them for a scanline of 512.
  std::vector<std::uint32_t> offsets(4096), counts(4096, 1);
  for (std::uint32_t n = 0; n < 4096; ++n) offsets[n] = n;
  const std::string narrowTiles = HandMadeTiff({{256, 4, {4096}},
                                                {257, 4, {1}},
                                                {258, 3, {1}},
                                                {259, 3, {1}},
                                                {262, 3, {1}},
                                                {277, 3, {1}},
                                                {322, 4, {1}},
                                                {323, 4, {1}},
                                                {324, 4, offsets},
                                                {325, 4, counts}},
                                               std::string(4096, '\x55'), 324);
  // One row of pixels of samples of 65535 bits in one strip of 4 bytes.
  auto wideSamples = [](std::uint32_t width, std::uint32_t samples) {
    return HandMadeTiff({{256, 4, {width}},
                         {257, 4, {1}},
                         {258, 3, {65535}},
                         {259, 3, {1}},
                         {262, 3, {1}},
                         {273, 4, {0}},
                         {277, 3, {samples}},
                         {278, 4, {1}},
                         {279, 4, {4}},
                         {284, 3, {1}}},
                        std::string(4, '\0'), 273);
  };
  // A scanline of 137 GB, with 2748 samples a pixel, where the row the
  // caller gives is 50 MB: 138 bytes of file.
  const std::string hugeStrip = wideSamples(6104, 2748);
  // Bits a pixel past what an int holds.
  const std::string widePixels = wideSamples(1, 65535);
  const struct {
    const char* name;
    std::string bytes;
    int refusedAt;  // 2 the header, 3 the rows
    std::int32_t scanlineBytes;
  } cases[] = {
      {"narrow-tiles_1.tif", narrowTiles, 3, 512},
      {"huge-strip_1.tif", hugeStrip, 3, 50003205},
      {"wide-pixels_1.tif", widePixels, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(c.name, c.bytes);
    spotline::CTiffInterface t;
    ASSERT_EQ(t.Initialize(path), 1);
    int refusedAt = 0;
    if (!t.ReadTiffHeader()) {
      refusedAt = 2;
      EXPECT_NE(t.GetErrorMessage().find("more than a scan can hold"), std::string::npos) << t.GetErrorMessage();
    } else {
      EXPECT_EQ(t.ScanlineBytes, c.scanlineBytes);
      // The caller's buffer exactly as the header sizes it, so that a byte
      // written past it is the sanitizer's to see.
      std::vector<std::uint8_t> rows(static_cast<std::size_t>(t.ScanlineBytes) * t.Height);
      if (!t.ReadTiffData(rows.data())) {
        refusedAt = 3;
        EXPECT_NE(t.GetErrorMessage().find("Error reading row 0 of file " + path), std::string::npos)
            << t.GetErrorMessage();
      }
    }
    t.UnInitialize();
    EXPECT_EQ(refusedAt, c.refusedAt);
  }
}

}  // namespace
