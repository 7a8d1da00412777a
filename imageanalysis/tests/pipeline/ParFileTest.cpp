// The parsed element file: code table, nibble encoder, the file's bytes
// and the element-data library reading it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {
namespace {

// The smallest grey level of each code.
const std::uint16_t kLowest[16] = {0, 3, 6, 12, 23, 46, 91, 182, 363, 725, 1449, 2897, 5793, 11586, 23171, 65534};

// Codes are fed in as the lowest grey level of each, so they must lie in 0 to 15 to index the
// table. The buffer has one byte more than there are codes, and its 0xEE fill shows up in the
// comparison if the returned length covers bytes the encoder did not write.
std::vector<std::uint8_t> Encode(const std::vector<int>& codes) {
  std::vector<std::uint16_t> values;
  for (int c : codes) values.push_back(kLowest[c]);
  std::vector<std::uint8_t> out(values.size() + 1, 0xEE);
  const int n = EncodeParBlock(values.data(), out.data(), static_cast<int>(values.size()));
  out.resize(n);
  return out;
}

TEST(ParFile, LogCodeBounds) {
  struct Case {
    int value, code;
  };
  // The values pair the last grey level of one code with the first of the next: 362 still gives 7,
  // while 363 gives 8. Code 15 is left for 65534 and 65535 alone.
  const Case cases[] = {{0, 0},      {2, 0},      {3, 1},      {5, 1},      {6, 2},      {362, 7},    {363, 8},
                        {11585, 12}, {11586, 13}, {23170, 13}, {23171, 14}, {65533, 14}, {65534, 15}, {65535, 15}};
  for (const Case& c : cases) EXPECT_EQ(LogCode(static_cast<std::uint16_t>(c.value)), c.code) << c.value;
}

TEST(ParFile, EncoderVectors) {
  struct Case {
    std::vector<int> codes;
    std::vector<std::uint8_t> bytes;
  };
  // Nibbles are packed high half first. Nine fives split into a run of seven, F5, and a run of
  // two, A5. In 1, 2, 3, 3 the literal stops before the pair, giving 2 1 2 A 3, and a zero nibble
  // fills the last byte.
  const Case cases[] = {
      {{5, 5, 5, 5, 5, 5, 5, 5, 5}, {0xF5, 0xA5}},
      {{1, 2, 3, 3}, {0x21, 0x2A, 0x30}},
      {{4}, {0x94}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x71, 0x23, 0x45, 0x67, 0x28, 0x90}},
      {{15, 15, 0}, {0xAF, 0x90}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0xF0, 0xF0, 0x90}},
      {{3, 4, 4, 4, 2}, {0x13, 0xB4, 0x92}},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.codes), c.bytes) << c.codes.size();
  std::uint8_t out[4];
  // A null source yields length 0 even though the count is 3.
  EXPECT_EQ(EncodeParBlock(nullptr, out, 3), 0);
}

// The encoding spelled out code by code, to hold the encoder to on blocks of
// every length, with runs and noise across its 64-code words.
std::vector<std::uint8_t> PlainEncode(const std::vector<int>& c) {
  std::vector<int> nibbles;
  const int n = static_cast<int>(c.size());
  for (int p = 0; p < n;) {
    // A run is capped at seven because its token is 8 plus the length, and 15 is the largest
    // nibble.
    int run = 1;
    while (run < 7 && p + run < n && c[p + run] == c[p]) ++run;
    // A single code left at the end is written as a run of one, token 9, and not as a literal: {4}
    // becomes 0x94.
    if (run > 1 || p + 1 == n) {
      nibbles.insert(nibbles.end(), {8 + run, c[p]});
      p += run;
      continue;
    }
    // A literal takes up to seven codes and ends early just before a code that equals its
    // successor, so that the pair can start a run. Its token is the plain length, 1 to 7, which
    // keeps it apart from the run tokens 9 to 15.
    int len = 1;
    while (len < 7 && p + len < n && !(p + len + 1 < n && c[p + len + 1] == c[p + len])) ++len;
    nibbles.push_back(len);
    for (int i = 0; i < len; ++i) nibbles.push_back(c[p + i]);
    p += len;
  }
  // Rounding up leaves room for an odd last nibble. Even positions go to the high half of a byte,
  // and the zero fill supplies the missing low half.
  std::vector<std::uint8_t> bytes((nibbles.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < nibbles.size(); ++i) bytes[i / 2] |= static_cast<std::uint8_t>(nibbles[i] << (i % 2 ? 0 : 4));
  return bytes;
}

TEST(ParFile, EncoderMatchesPlainEncodingOnRandomBlocks) {
  std::uint32_t seed = 7;
  // The fixed seed makes each run of the test use the same blocks. The shift drops the low eight
  // bits, which repeat after short periods in a generator that wraps at a power of two.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int n : {1, 2, 3, 15, 16, 17, 18, 19, 31, 33, 63, 64, 65, 127, 128, 129, 200, 1521, 3042}) {
    for (int kind = 0; kind < 5; ++kind) {
      // Noise of two codes, long runs, a mix of both, no two neighbours
      // equal (literals of seven only), and runs of six to nine codes, so
      // that tokens of every length straddle the encoder's sixteen-code steps.
      std::vector<int> codes(n);
      // Both are reset for each block. Kind 2 never changes current, so its repeated code is 0,
      // with random codes strewn in.
      int current = 0, left = 0;
      for (int i = 0; i < n; ++i) {
        int& code = codes[i];
        if (kind == 0) code = 6 + static_cast<int>(next() % 2);
        if (kind == 1) code = next() % 13 == 0 ? (current = static_cast<int>(next() % 16)) : current;
        if (kind == 2) code = next() % 3 == 0 ? static_cast<int>(next() % 16) : current;
        if (kind == 3) code = i % 2 ? 3 : 9;
        if (kind == 4) {
          // A new run gets 6 to 9 codes, and stepping the code by one modulo 16 keeps adjacent
          // runs from merging.
          if (left == 0) left = 6 + static_cast<int>(next() % 4), current = (current + 1) % 16;
          --left;
          code = current;
        }
      }
      EXPECT_EQ(Encode(codes), PlainEncode(codes)) << n << " codes, kind " << kind;
    }
  }
}

// The process id in the name keeps test processes running side by side apart. The destructor
// removes the directory also when a failed ASSERT leaves the test early.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("par-" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Bytes are combined lowest first. The top byte is widened to unsigned before the shift, so a
// value of 128 or more is not shifted into the sign bit of an int.
std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// The cast to a signed 16-bit type makes 0xFFFF read as -1.
int Read16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
}

TEST(ParFile, WholeFileReadBackByTheLibrary) {
  TempDir dir;
  // Two subarrays of 3 x 2 elements at a pitch of 10 (the second 11 across).
  GridRecord grid;
  grid.geometry.NumAryHorz = 2;
  grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = 3;
  grid.geometry.NumElmVert = 2;
  grid.geometry.Border = 0;
  grid.grids.push_back({12, 14, 32, 24, 0, 0});
  grid.grids.push_back({52, 14, 74, 24, 0, 0});
  Image16 ch1, ch2;
  ch1.Allocate(90, 40);
  ch2.Allocate(90, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 90; ++x) {
      ch1.At(x, y) = static_cast<std::uint16_t>((x * 97 + y * 31) % 7000);
      // The corner of 65535 reaches into the first element's window, which starts at (7, 10), so
      // code 15 occurs in the file too.
      ch2.At(x, y) = static_cast<std::uint16_t>(x + y < 20 ? 65535 : (x * y) % 3000);
    }
  std::vector<ElementMeasurement> elements;
  auto add = [&](int subarray, int row, int column, int index, int status) {
    ElementMeasurement e;
    e.subarray = subarray, e.row = row, e.column = column, e.elementIndex = index, e.layoutStatus = status;
    elements.push_back(e);
  };
  // Out of order on purpose; index 0 and -1 are not stored.
  add(1, 1, 2, 6, 0);
  add(0, 0, 0, 1, 0);
  add(0, 0, 1, 2, 0);
  add(0, 1, 0, 0, 0);
  add(0, 1, 1, 3, 3);
  add(1, 0, 0, 4, 0);
  add(1, 0, 1, 5, 0);
  add(1, 1, 1, -1, 0);
  EmptyWellElements blanks;
  blanks.locations = {5};  // the fifth stored block
  const std::string path = (dir.path / "slide.par").string();
  ASSERT_EQ(SavePar(path, blanks, {&elements, &grid, &ch1, &ch2}), 1);

  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops the test before the reads below could run past the end of a short file: 32 header bytes
  // and eight 4-byte offsets.
  ASSERT_GE(bytes.size(), 32u + 4 * 8);
  const int w = 10, h = 9;  // pitches 11 across and 10 down, less one
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), std::string("Par\0", 4));
  const int header[] = {2, 2, 3, 2, w, h, 8};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Read16(bytes, 4 + 2 * i), header[i]) << i;
  // The four-byte tag and seven 16-bit numbers end at byte 18; the rest of the header is zero.
  for (int i = 18; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
  std::uint32_t expectedOffset = 32 + 4 * 8;
  std::vector<std::vector<std::uint8_t>> expectedCodes;
  // Subarray, row and column in the sorted order expected in the file. A nonzero fourth number
  // marks a block of zeros: the third has layout status 3 and the fifth is listed as a blank.
  const int stored[][4] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 3}, {1, 0, 0, 0}, {1, 0, 1, 9}, {1, 1, 2, 0}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Read32(bytes, 32 + 4 * k), expectedOffset) << k;
    const auto& s = stored[k];
    const GridBox& b = grid.grids[s[0]];
    const double across = (b.right - b.left) / 2, down = (b.bottom - b.top) / 1;
    // The cast cuts off the fraction: in the first box, column 0 gives 12 - 5.5 + 1 = 7.5, hence
    // 7. The half pitch down is a whole 5, so row 0 gives 14 - 5 + 1 = 10.
    const int x0 = static_cast<int>(b.left + s[2] * across - 11 / 2.0 + 1);
    const int y0 = static_cast<int>(b.top + s[1] * down - 10 / 2.0 + 1);
    std::vector<std::uint16_t> values(2 * w * h, 0);
    std::vector<std::uint8_t> codes(2 * w * h, 0);
    if (s[3] == 0)
      for (int c = 0; c < 2; ++c)
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x) {
            const std::uint16_t v = (c ? ch2 : ch1).At(x0 + x, y0 + r);
            // The whole first channel precedes the second, each row by row, so channel 2 starts at
            // value 90.
            values[c * w * h + r * w + x] = v;
            codes[c * w * h + r * w + x] = static_cast<std::uint8_t>(LogCode(v));
          }
    std::vector<std::uint8_t> block(values.size());
    // Only the length of the encoded block matters here; it gives the start of the next block, and
    // after the last one the file size.
    expectedOffset += EncodeParBlock(values.data(), block.data(), static_cast<int>(values.size()));
    expectedCodes.push_back(codes);
  }
  // Eight elements were added but six stored, so the last two offsets stay 0.
  EXPECT_EQ(Read32(bytes, 32 + 4 * 6), 0u);
  EXPECT_EQ(Read32(bytes, 32 + 4 * 7), 0u);
  EXPECT_EQ(bytes.size(), expectedOffset);

  const int session = spotline::OpenParSession();
  ASSERT_GT(session, 0);
  int size = 0;
  ASSERT_EQ(spotline::SelectPar(session, path, &size), session);
  EXPECT_GT(size, 0);
  for (int k = 0; k < 6; ++k) {
    // Codes are at most 15, so any byte the library leaves at 0xEE fails the comparison.
    std::vector<std::uint8_t> decoded(2 * w * h, 0xEE);
    ASSERT_NE(spotline::GetElementData(session, k, decoded.data()), 0) << k;
    EXPECT_EQ(decoded, expectedCodes[k]) << k;
  }
  spotline::CloseParSession(session);
}

TEST(ParFile, RefusedSources) {
  TempDir dir;
  Modes().unattended = true;  // the refusals' messages stay silent
  GridRecord grid;
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = grid.geometry.NumElmVert = 2;
  grid.grids.push_back({10, 10, 20, 20, 0, 0});
  Image16 ch;
  ch.Allocate(40, 40);
  // 65536 is one more than an unsigned 16-bit count can hold.
  std::vector<ElementMeasurement> one(1), tooMany(65536);
  one[0].elementIndex = 1;
  GridRecord noBoxes = grid;
  noBoxes.grids.clear();
  struct Case {
    std::string path;
    const std::vector<ElementMeasurement>* elements;
    const GridRecord* grid;
    int result;
  };
  const std::string good = (dir.path / "a.par").string();
  // The first case must succeed, which shows that each refusal below comes from the one input it
  // changes: the folder, the element count or the grid boxes.
  const Case cases[] = {
      {good, &one, &grid, 1},
      {(dir.path / "missing" / "a.par").string(), &one, &grid, 0},
      {good, &tooMany, &grid, 0},
      {good, &one, &noBoxes, 0},
  };
  for (const Case& c : cases) {
    EmptyWellElements blanks;
    EXPECT_EQ(SavePar(c.path, blanks, {c.elements, c.grid, &ch, &ch}), c.result) << c.path;
  }
  // The mode is shared by the whole process. The checks above are EXPECTs, which do not leave the
  // test, so a failed one still gets here.
  Modes().unattended = false;
}

}  // namespace
}  // namespace duroviv
