// GIF files of element DIBs read back by two independent decoders, giflib
// and ImageMagick: the same size, colour table and pixel in every place,
// also for a picture large enough to fill the string table and clear it.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A bottom-up, row-padded 8-bit DIB of a top-down picture.
Bytes Dib(int w, int h, const Bytes& topDown) {
  // Rows are padded to a multiple of four bytes: widths 1, 10 and 12 give 4, 12 and 12.
  const int stride = (w + 3) / 4 * 4;
  // The pixels start at 1064, after a 40-byte header and 256 colour entries of 4 bytes. The 0xCC
  // filler stays in the colour table and the padding, so a writer that used either would fail the
  // comparisons.
  Bytes dib(1064 + static_cast<std::size_t>(stride) * h, 0xCC);
  spotline::BITMAPINFOHEADER header;
  header.biWidth = w;
  header.biHeight = h;
  header.biClrUsed = header.biClrImportant = 256;
  std::memcpy(dib.data(), &header, sizeof header);
  // Picture row 0 goes last: in a 10 x 7 picture it lands at 1064 + 12 * 6 = 1136. Only w bytes
  // are copied, so the padding keeps its filler.
  for (int r = 0; r < h; ++r) std::memcpy(dib.data() + 1064 + stride * (h - 1 - r), topDown.data() + r * w, w);
  return dib;
}

// A small generator with wrapping unsigned arithmetic, so a seed gives the same picture on each
// call. The code is taken from bit 16 upwards because the low bits of such a generator repeat
// quickly. Codes run from 0 to 15.
Bytes Picture(int w, int h, unsigned seed) {
  Bytes p(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < p.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    p[i] = static_cast<std::uint8_t>((seed >> 16) % 16);
  }
  return p;
}

// Files of earlier runs are kept, so a name that a test expects to be absent must not be written
// by another test.
fs::path Folder() {
  const fs::path dir = platform::TempDirectory() / "spotline-gif";
  fs::create_directories(dir);
  return dir;
}

struct Decoded {
  int width = 0, height = 0;
  Bytes colours;  // r, g, b of the global table
  Bytes pixels;
};

// If the file cannot be read, or has no global table or not exactly one image, the result stays
// empty with size 0 x 0, and the caller's comparisons fail.
Decoded ReadWithGiflib(const std::string& path) {
  Decoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return d;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      d.colours.insert(d.colours.end(), {c.Red, c.Green, c.Blue});
    }
    const SavedImage& image = gif->SavedImages[0];
    // One byte per pixel, copied out before DGifCloseFile releases the raster.
    d.pixels.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return d;
}

// ImageMagick's reading of the file as r, g, b bytes.
Bytes ReadWithImageMagick(const std::string& path) {
  const std::string out = path + ".rgb";
  std::string messages;
  EXPECT_EQ(arrabel::testing::RunProgram({"convert", path, "-depth", "8", "rgb:" + out}, &messages), 0) << messages;
  std::ifstream in(out, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes TableColours(int flag) {
  Bytes c;
  const spotline::RGBQUAD* t = flag ? spotline::GetLutPseudo() : spotline::GetLutHeat();
  // The sixteen colours repeat through all 256 entries, so entry 17 equals entry 1.
  for (int k = 0; k < 256; ++k) c.insert(c.end(), {t[k % 16].rgbRed, t[k % 16].rgbGreen, t[k % 16].rgbBlue});
  return c;
}

TEST(GifWriter, DecodersReadBackEveryPixel) {
  Bytes tenBySeven = Picture(10, 7, 3);
  // Picture yields no code above 15. The decoded index must stay 17, while its colour is that of
  // entry 1.
  tenBySeven[5] = 17;  // shows the colour of entry 1
  struct Case {
    const char* name;
    int w, h;
    Bytes picture;
    int flag;
  } cases[] = {
      {"one.gif", 1, 1, {9}, 1},
      {"ten.gif", 10, 7, tenBySeven, 0},
      {"twelve.gif", 12, 5, Picture(12, 5, 8), 1},
      {"flat.gif", 64, 64, Bytes(64 * 64, 4), 1},
      // Far more strings than the table holds: coded across several clear codes.
      {"large.gif", 403, 301, Picture(403, 301, 11), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Bytes dib = Dib(k.w, k.h, k.picture);
    spotline::CBmpToGif gif;
    ASSERT_EQ(gif.Initialize(dib.data(), dib.size()), 1);
    const std::string path = (Folder() / k.name).string();
    ASSERT_EQ(gif.Convert(dib.data(), path, k.flag), 1);

    const Decoded d = ReadWithGiflib(path);
    EXPECT_EQ(d.width, k.w);
    EXPECT_EQ(d.height, k.h);
    EXPECT_EQ(d.colours, TableColours(k.flag));
    EXPECT_EQ(d.pixels, k.picture);

    // ImageMagick returns colours instead of indexes, so each pixel is looked up first: code 17
    // takes bytes 51 to 53 of the table.
    Bytes expected;
    const Bytes table = TableColours(k.flag);
    for (std::uint8_t p : k.picture) expected.insert(expected.end(), &table[3 * p], &table[3 * p] + 3);
    EXPECT_EQ(ReadWithImageMagick(path), expected);
  }
}

TEST(GifWriter, TheFileLayout) {
  const Bytes dib = Dib(1, 1, {3});
  spotline::CBmpToGif gif;
  ASSERT_EQ(gif.Initialize(dib.data(), dib.size()), 1);
  Bytes room(2000, 0xEE);
  std::uint8_t* at = room.data() + 10;
  // Starting at 5 shows that the byte count is added to the caller's value, not set.
  long count = 5;
  ASSERT_EQ(gif.ConvertToStream(dib.data(), at, room.size() - 10, 1, count), 1);
  const std::size_t n = static_cast<std::size_t>(at - room.data() - 10);
  EXPECT_EQ(count, static_cast<long>(n) + 5);
  const std::uint8_t* g = room.data() + 10;
  EXPECT_EQ(std::string(g, g + 6), "GIF87a");
  // Width and height are 1, low byte first. The low three bits of 0xE7 are 7, which means 2^8 =
  // 256 global colours, hence the 768 table bytes skipped below.
  EXPECT_EQ(Bytes(g + 6, g + 13), (Bytes{1, 0, 1, 0, 0xE7, 0, 0}));
  const std::uint8_t* image = g + 13 + 768;
  EXPECT_EQ(Bytes(image, image + 11), (Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x07, 8}));
  // Clear (256), the pixel (3), end (257) in 9 bits each, lowest bit first: 27 bits in 4 bytes.
  EXPECT_EQ(Bytes(image + 11, g + n), (Bytes{4, 0x00, 0x07, 0x04, 0x04, 0x00, 0x3B}));
  // The byte after the file still has its filler, so nothing was written past the 13 + 768 + 11 +
  // 7 = 799 bytes.
  EXPECT_EQ(room[10 + n], 0xEE);

  // No room for the picture: nothing written, nothing moved.
  std::uint8_t* small = room.data();
  long none = 0;
  // One byte less than the file needs is already refused.
  EXPECT_EQ(gif.ConvertToStream(dib.data(), small, n - 1, 1, none), 0);
  EXPECT_EQ(small, room.data());
  EXPECT_EQ(none, 0);
}

TEST(GifWriter, AFileThatCannotBeCreatedLeavesTheObjectNotReady) {
  const Bytes dib = Dib(10, 7, Picture(10, 7, 1));
  spotline::CBmpToGif gif;
  ASSERT_EQ(gif.Initialize(dib.data(), dib.size()), 1);
  EXPECT_EQ(gif.Convert(dib.data(), (Folder() / "no-such-folder" / "x.gif").string(), 1), 0);
  const std::string good = (Folder() / "after.gif").string();
  // The failed conversion has used up the object: even a path that could be created is refused and
  // no file appears.
  EXPECT_EQ(gif.Convert(dib.data(), good, 1), 0);
  EXPECT_FALSE(fs::exists(good));
  // A DIB that is not an 8-bit bottom-up picture is refused.
  Bytes four = dib;
  // Byte 14 is the low byte of the bit count, so this turns the 8-bit header into a 4-bit one.
  four[14] = 4;
  spotline::CBmpToGif other;
  EXPECT_EQ(other.Initialize(four.data(), four.size()), 0);
  // 100 bytes cannot hold even the header and colour table.
  EXPECT_EQ(other.Initialize(dib.data(), 100), 0);
}

TEST(GifWriter, TheFirstDibFixesTheGeometry) {
  const Bytes small = Dib(10, 7, Picture(10, 7, 5));
  const Bytes large = Dib(20, 9, Picture(20, 9, 6));
  spotline::CBmpToGif gif;
  ASSERT_EQ(gif.Initialize(small.data(), small.size()), 1);
  // Accepted, but the 10 x 7 geometry stays. A 20 x 9 picture would need 1064 + 180 bytes, more
  // than the 1148 of the small DIB converted next.
  ASSERT_EQ(gif.Initialize(large.data(), large.size()), 1);
  const std::string path = (Folder() / "geometry.gif").string();
  ASSERT_EQ(gif.Convert(small.data(), path, 1), 1);
  EXPECT_EQ(ReadWithGiflib(path).width, 10);
  // A copy converts on its own buffer.
  spotline::CBmpToGif copy(gif);
  // Flag 0 changes only the colour table, so the decoded indexes are the same as before.
  ASSERT_EQ(copy.Convert(small.data(), path, 0), 1);
  EXPECT_EQ(ReadWithGiflib(path).pixels, Picture(10, 7, 5));
}

TEST(GifWriter, FileNames) {
  spotline::CBmpToGif gif;
  std::string name;
  struct Case {
    int number, channel2;
    const char* expected;
  } cases[] = {{42, 1, "D:\\pictures\\slide_00042b.gif"},
               {-7, 0, "D:\\pictures\\slide_-0007a.gif"},
               {123456, 0, "D:\\pictures\\slide_123456a.gif"}};
  // The number is padded with zeros to five characters, the minus sign included, and a longer one
  // is not cut. Channel 2 gives the letter b, otherwise a. No Initialize is needed for this.
  for (const Case& k : cases) {
    EXPECT_EQ(gif.CreateGifFileName("D:\\pictures", "slide", k.number, k.channel2, name), 1);
    EXPECT_EQ(name, k.expected);
  }
}

}  // namespace
