// Slide layout files read into the element collection: six- and
// seven-column files, the states of complete, short and empty positions,
// the reuse of the record on short lines, the barcode cut, the location map
// and the plate count.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "platform/core/Paths.h"

namespace {

using spotline::KivElementCollection;
using spotline::SLayoutElement;

std::string Fixture(const std::string& name, const std::string& text) {
  const auto folder = platform::TempDirectory() / "spotline-pix";
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

const char* kHeader =
    "[Parameters]\r\n"
    "ColPrintSpacingMicrons=375um\r\n"
    "RowPrintSpacingMicrons=400\r\n"
    "\r\n"
    "Pixel  Plate Index  Plate ID  Sample  Plate Row  Plate Col\r\n"
    "-----  ###########  --------  ------  ---------  ---------\r\n";

struct Expected {
  int pixel, plateIndex;
  std::string plateId;
  int sample, plateRow, plateCol, location, state;
};

void ExpectElements(const KivElementCollection& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const SLayoutElement& e = got[i];
    const Expected& w = want[i];
    SCOPED_TRACE("element " + std::to_string(i));
    EXPECT_EQ(e.Pixel, w.pixel);
    EXPECT_EQ(e.PlateIndex, w.plateIndex);
    EXPECT_EQ(std::string(e.PlateID), w.plateId);
    EXPECT_EQ(e.Sample, w.sample);
    EXPECT_EQ(e.PlateRow, w.plateRow);
    EXPECT_EQ(e.PlateCol, w.plateCol);
    EXPECT_EQ(e.Location, w.location);
    EXPECT_EQ(e.State, w.state);
    EXPECT_EQ(e.PlateNumericID, 0);
    for (std::uint8_t b : e.AnalysisArea) ASSERT_EQ(b, 0);
  }
}

TEST(PixReader, SixColumnFileGivesStatesCarryOverAndAnIdentityLocationMap) {
  const std::string path = Fixture("six.pix", std::string(kHeader) +
                                                  "1 1 PL000001 1 A 1\r\n"
                                                  "2 2 PL000002 13 B 5\r\n"
                                                  "   \t \r\n"
                                                  "3 4 ABCDEFGHIJKLMNO 7 0 5\r\n"
                                                  "\r\n"
                                                  "4 9 PLSHORT 8\r\n"
                                                  "5 1 pl000001 96 H12 12\r\n");
  KivElementCollection c;
  int spacing = -1;
  ASSERT_EQ(spotline::ReadPixFile_2(path, c, spacing), 0);
  EXPECT_EQ(spacing, 375);
  ExpectElements(c, {
                        {1, 1, "PL000001", 1, 1, 1, 1, 0},
                        {2, 2, "PL000002", 13, 2, 5, 2, 0},
                        // An overlong barcode keeps its first 11 characters; row "0" is a position without a sample.
                        {3, 4, "ABCDEFGHIJK", 7, -16, 5, 3, 3},
                        // A short line keeps the row and column of the line before, and is not valid.
                        {4, 9, "PLSHORT", 8, -16, 5, 4, 2},
                        {5, 1, "pl000001", 96, 'H' - 64, 12, 5, 0},
                    });
  EXPECT_EQ(c.LocationMap, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  // The highest plate index of the valid lines: 4, not the short line's 9 nor the count of plates.
  EXPECT_EQ(spotline::GetNPlates(), 4);
}

TEST(PixReader, SevenColumnFileMapsLocationsToPixels) {
  const std::string path = Fixture("seven.pix", std::string(kHeader) +
                                                    "1 1 P1 1 A 1 3\n"
                                                    "2 1 P1 2 A 2 1\n"
                                                    "3 1 P1 3 A 3\n"
                                                    "4 2 P2 1 B 1 2\n"
                                                    "5 2 P2 2 B 2 9\n");
  KivElementCollection c;
  int spacing = -1;
  ASSERT_EQ(spotline::ReadPixFile_2(path, c, spacing), 0);
  std::vector<int> locations;
  for (const SLayoutElement& e : c) locations.push_back(e.Location);
  // A six-column line among seven-column ones has no Location.
  EXPECT_EQ(locations, (std::vector<int>{3, 1, -1, 2, 9}));
  EXPECT_EQ(c[2].State, 0);
  // Entry L - 1 names the pixel - 1 of Location L; Location 9 lies beyond the map.
  EXPECT_EQ(c.LocationMap, (std::vector<std::int32_t>{1, 3, 0, 0, 0}));
  EXPECT_EQ(spotline::GetNPlates(), 2);
}

TEST(PixReader, FilesWithoutAValidLineOrWithoutTheFileReportIt) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file
    int result;
    int spacing;
    std::size_t elements;
  } cases[] = {
      {"short.pix", std::string(kHeader) + "1 1 P1 1\n2 1\n", 3, 375, 2},
      {"noheader.pix", "[Parameters]\nColPrintSpacingMicrons=200\n1 1 P1 1 A 1\n", 3, 200, 0},
      {"missing.pix", "", 2, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path =
        k.text.empty() ? (platform::TempDirectory() / "spotline-pix" / k.name).string() : Fixture(k.name, k.text);
    KivElementCollection c;
    c.resize(3);
    c.LocationMap.assign(3, 7);
    int spacing = -1;
    EXPECT_EQ(spotline::ReadPixFile_2(path, c, spacing), k.result);
    EXPECT_EQ(spacing, k.spacing);
    EXPECT_EQ(c.size(), k.elements);
    EXPECT_EQ(c.LocationMap.size(), k.result == 2 ? 0u : k.elements);
    EXPECT_EQ(spotline::GetNPlates(), 0);
  }
}

}  // namespace
