// Par sessions over hand-made element-picture files: the nibble runs
// decoded, the DIB bytes, refused headers and buffers, the selection by base
// name, and session numbers handed out again.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "platform/core/Paths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A .par file: header, offset table, then each element's coded bytes.
std::string ParFile(const std::string& folder, const std::string& name, int w, int h,
                    const std::vector<Bytes>& elements, int version = 2) {
  Bytes out(32, 0);
  std::memcpy(out.data(), "Par", 4);
  auto put16 = [&](std::size_t at, int v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(4, version);
  put16(6, 4);
  put16(12, w);
  put16(14, h);
  put16(16, static_cast<int>(elements.size()));
  std::uint32_t at = static_cast<std::uint32_t>(32 + 4 * elements.size());
  for (const Bytes& e : elements) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(at >> (8 * b)));
    at += static_cast<std::uint32_t>(e.size());
  }
  for (const Bytes& e : elements) out.insert(out.end(), e.begin(), e.end());
  const auto dir = platform::TempDirectory() / "spotline-par" / folder;
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
  return path.string();
}

// 2 x 2 boxes: a repeat run and a literal run; all sevens; a last element cut short.
std::string SmallFile(const std::string& folder = "a") {
  return ParFile(folder, "slide.par", 2, 2, {{0xA5, 0x3C, 0x12, 0x33, 0x4F}, {0xF7, 0x97}, {0xF1}});
}

struct Session {
  int number = spotline::OpenParSession();
  ~Session() { spotline::CloseParSession(number); }
};

TEST(ParSessions, NibbleRunsDecodeIntoBothChannels) {
  Session s;
  int size = -1;
  ASSERT_EQ(spotline::SelectPar(s.number, SmallFile(), &size), s.number);
  EXPECT_EQ(size, 2 * 2 + 1064 + 4);  // rows padded to 4 bytes
  EXPECT_EQ(spotline::GetNumParElements(s.number), 3);
  Bytes codes(8, 0xEE);
  ASSERT_EQ(spotline::GetElementData(s.number, 0, codes.data()), 1);
  // A5: two fives; 3C 12: the three codes 12, 1, 2; 33 4F: 3, 4, 15.
  EXPECT_EQ(codes, (Bytes{5, 5, 12, 1, 2, 3, 4, 15}));
  ASSERT_EQ(spotline::GetElementData(s.number, 1, codes.data()), 1);
  EXPECT_EQ(codes, Bytes(8, 7));
  // The last element's data end before its eight codes.
  EXPECT_EQ(spotline::GetElementData(s.number, 2, codes.data()), 0);
  EXPECT_EQ(spotline::GetElementData(s.number, 3, codes.data()), 0);
  EXPECT_EQ(spotline::GetElementData(s.number, -1, codes.data()), 0);
}

TEST(ParSessions, RunsThatOverflowTheBoxFail) {
  Session s;
  const std::string path = ParFile("overflow", "over.par", 2, 2, {{0xF7, 0xF7}, {0x73, 0x33, 0x33, 0x33, 0x30}});
  ASSERT_EQ(spotline::SelectPar(s.number, path), s.number);
  Bytes codes(8);
  EXPECT_EQ(spotline::GetElementData(s.number, 0, codes.data()), 0);
  EXPECT_EQ(spotline::GetElementData(s.number, 1, codes.data()), 0);
}

TEST(ParSessions, ElementDibsAreUprightWithTheChosenTableAndUnwrittenPadding) {
  // 10 x 7: row r of channel 1 holds code r + 1 (seven codes, then three), channel 2 all 15.
  Bytes coded;
  for (int r = 0; r < 7; ++r) {
    coded.push_back(0xF0 | static_cast<std::uint8_t>(r + 1));
    coded.push_back(static_cast<std::uint8_t>(0xB0 | (r + 1)));
  }
  for (int i = 0; i < 10; ++i) coded.push_back(0xFF);  // 70 codes of 15: ten runs of seven
  Session s;
  int size = 0;
  ASSERT_EQ(spotline::SelectPar(s.number, ParFile("wide", "wide.par", 10, 7, {coded}), &size), s.number);
  ASSERT_EQ(size, 1148);
  Bytes one(1148, 0xEE), two(1148, 0xEE);
  EXPECT_EQ(spotline::GetElementDIBs(s.number, 0, 1, 1147, one.data(), two.data()), 0);
  EXPECT_EQ(one, Bytes(1148, 0xEE));
  ASSERT_EQ(spotline::GetElementDIBs(s.number, 0, 1, 1148, one.data(), two.data()), 1);

  spotline::BITMAPINFOHEADER header;
  std::memcpy(&header, one.data(), sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 10);
  EXPECT_EQ(header.biHeight, 7);
  EXPECT_EQ(header.biBitCount, 8);
  EXPECT_EQ(header.biClrUsed, 256u);
  EXPECT_EQ(header.biClrImportant, 256u);
  EXPECT_EQ(std::memcmp(one.data() + 40, spotline::GetLutPseudo(), 64), 0);
  for (std::size_t i = 40 + 64; i < 40 + 1024; ++i) ASSERT_EQ(one[i], 0xEE) << i;
  for (int stored = 0; stored < 7; ++stored) {
    const std::uint8_t* row = one.data() + 1064 + 12 * stored;
    const std::uint8_t top = static_cast<std::uint8_t>(7 - stored);  // the bottom row comes first
    EXPECT_EQ(Bytes(row, row + 10), Bytes(10, top)) << stored;
    EXPECT_EQ(row[10], 0xEE);
    EXPECT_EQ(row[11], 0xEE);
    EXPECT_EQ(Bytes(two.data() + 1064 + 12 * stored, two.data() + 1074 + 12 * stored), Bytes(10, 15));
  }
  // The heat table, and one buffer only.
  Bytes heat(1148, 0);
  ASSERT_EQ(spotline::GetElementDIBs(s.number, 0, 0, 1148, nullptr, heat.data()), 1);
  EXPECT_EQ(std::memcmp(heat.data() + 40, spotline::GetLutHeat(), 64), 0);
}

TEST(ParSessions, SelectionByBaseNameAndRefusedFiles) {
  Session s;
  ASSERT_EQ(spotline::SelectPar(s.number, SmallFile("first")), s.number);
  // The same base name in another folder (and with another extension) is not reopened.
  const std::string other = ParFile("second", "SLIDE.par", 10, 7, {{0xF7}});
  int size = 0;
  EXPECT_EQ(spotline::SelectPar(s.number, other, &size), s.number);
  EXPECT_EQ(size, 1072);
  EXPECT_EQ(spotline::GetNumParElements(s.number), 3);

  const std::string v3 = ParFile("v3", "three.par", 2, 2, {{0xA5, 0x3C, 0x12, 0x33, 0x4F}}, 3);
  EXPECT_EQ(spotline::SelectPar(s.number, v3, &size), 0);
  EXPECT_EQ(size, 0);
  Bytes dib(1072);
  EXPECT_EQ(spotline::GetElementDIBs(s.number, 0, 1, 1072, dib.data(), nullptr), 0);
  EXPECT_EQ(spotline::GetNumParElements(s.number), 0);
  EXPECT_EQ(spotline::SelectPar(s.number, (platform::TempDirectory() / "none.par").string(), &size), 0);
  EXPECT_EQ(spotline::SelectPar(9999, v3, &size), 0);
}

// Element boxes whose pictures would not fit the sizes of the calls, and
// boxes with a side of zero (no picture to copy): refused when the file is
// opened, and no element call writes or throws.
TEST(ParSessions, BoxesBeyondTheLimitAreRefused) {
  Session s;
  Bytes dib(2000);
  for (const auto& [w, h] : {std::pair{65535, 32769}, std::pair{40000, 40000}, std::pair{65535, 65535}, std::pair{0, 4},
                             std::pair{4, 0}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const std::string path = ParFile("huge", std::to_string(w) + "x" + std::to_string(h) + ".par", w, h, {{0xF7}});
    int size = -1;
    EXPECT_EQ(spotline::SelectPar(s.number, path, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(spotline::GetElementDIBs(s.number, 0, 1, static_cast<int>(dib.size()), dib.data(), dib.data()), 0);
    EXPECT_EQ(spotline::GetNumParElements(s.number), 0);
  }
  // A box within the limit still opens.
  int size = 0;
  EXPECT_EQ(spotline::SelectPar(s.number, ParFile("huge", "4096.par", 4096, 4096, {{0xF7}}), &size), s.number);
  EXPECT_EQ(size, 4096 * 4096 + 1064);
}

TEST(ParSessions, FreedNumbersAreHandedOutAgainLowestFirst) {
  const int a = spotline::OpenParSession();
  const int b = spotline::OpenParSession();
  const int c = spotline::OpenParSession();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  EXPECT_EQ(spotline::CloseParSession(b), 1);
  EXPECT_EQ(spotline::CloseParSession(b), 0);
  EXPECT_EQ(spotline::CloseParSession(a), 1);
  EXPECT_EQ(spotline::OpenParSession(), a);
  EXPECT_EQ(spotline::OpenParSession(), b);
  EXPECT_EQ(spotline::SelectPar(c, SmallFile()), c);
  EXPECT_EQ(spotline::CloseParSession(c), 1);
  EXPECT_EQ(spotline::GetNumParElements(c), 0);
  for (int n : {a, b}) spotline::CloseParSession(n);
}

TEST(ColourTables, ColourValuesHaveRedInTheLowByte) {
  EXPECT_EQ(spotline::GetRGBColor(1, 6), 0u | (66u << 8) | (153u << 16));
  EXPECT_EQ(spotline::GetRGBColor(0, 15), 0xFFFFFFu);
  EXPECT_EQ(spotline::GetRGBColor(0, 4), 170u | (34u << 8) | (85u << 16));
  const spotline::RGBQUAD& e = spotline::GetLutPseudo()[13];
  EXPECT_EQ((std::vector<int>{e.rgbBlue, e.rgbGreen, e.rgbRed, e.rgbReserved}), (std::vector<int>{38, 94, 251, 0}));
}

}  // namespace
