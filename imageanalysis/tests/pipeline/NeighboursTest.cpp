// Neighbour queries over the blob location index and the filter of
// isolated blobs.
#include <gtest/gtest.h>

#include "imageanalysis/duroviv/Neighbours.h"
#include "imageanalysis/duroviv/Scans.h"

namespace duroviv {
namespace {

struct At {
  double x, y;
};

// A blob table of accepted blobs at the given centroids, indexed.
std::vector<ElementBlob>& Place(const std::vector<At>& centres) {
  auto& blobs = Blobs().blobs;
  blobs.assign(centres.size() + 1, ElementBlob());
  for (std::size_t j = 0; j < centres.size(); ++j) {
    blobs[j + 1].x = centres[j].x;
    blobs[j + 1].y = centres[j].y;
    blobs[j + 1].area = 20;
    blobs[j + 1].label = static_cast<int>(j + 1);
  }
  LocationIndex().Build(blobs);
  return blobs;
}

TEST(Neighbours, DirectionsAndTolerance) {
  // Blob 1 at (300, 300) and one other blob; far filler blobs spread the
  // index over several cells.
  struct Case {
    const char* name;
    At other;
    bool has;           // HasNeighbour at tolerance 50
    bool across, down;  // found nearest neighbours
    double distance;    // across when found, else down
  };
  const Case cases[] = {
      {"2 pixels off the line, 40 away", {340, 302}, true, true, false, std::hypot(40, 2)},
      {"straight down, 30 away", {301, 330}, true, false, true, std::hypot(1, 30)},
      {"45 degrees only", {330, 331}, true, false, false, 0},
      {"4 pixels off the line", {320, 304}, false, false, false, 0},
      {"beyond the tolerance", {351, 300}, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& blobs = Place({{300, 300}, c.other, {20, 20}, {900, 20}, {20, 900}, {900, 900}});
    const auto& index = LocationIndex();
    ASSERT_GT(index.cellsPerAxis, 2);
    EXPECT_EQ(HasNeighbour(blobs, index, 1, 50), c.has);
    double across = 0, down = 0;
    EXPECT_EQ(NearestNeighbour(blobs, index, 1, kAcross, 50, across), c.across);
    EXPECT_EQ(NearestNeighbour(blobs, index, 1, kDown, 50, down), c.down);
    if (c.across) {
      EXPECT_NEAR(across, c.distance, 1e-9);
    }
    if (c.down) {
      EXPECT_NEAR(down, c.distance, 1e-9);
    }
  }
  // A rejected blob is nobody's neighbour.
  auto& blobs = Place({{300, 300}, {340, 300}});
  blobs[2].rejected = 1;
  double d = 0;
  EXPECT_FALSE(HasNeighbour(blobs, LocationIndex(), 1, 50));
  EXPECT_FALSE(NearestNeighbour(blobs, LocationIndex(), 1, kAcross, 50, d));
}

TEST(Neighbours, NearestAcrossCellBorders) {
  // A lattice at pitch 12 across and 22 down, over several index cells:
  // every blob's nearest neighbours lie at the pitch, wherever the cell
  // borders fall.
  std::vector<At> lattice;
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 40; ++c) lattice.push_back({100.0 + 12 * c, 100.0 + 22 * r});
  const auto& blobs = Place(lattice);
  ASSERT_GT(LocationIndex().cellsPerAxis, 3);
  for (std::size_t j = 1; j < blobs.size(); ++j) {
    double across = 0, down = 0;
    ASSERT_TRUE(NearestNeighbour(blobs, LocationIndex(), static_cast<int>(j), kAcross, 50, across)) << j;
    ASSERT_TRUE(NearestNeighbour(blobs, LocationIndex(), static_cast<int>(j), kDown, 50, down)) << j;
    EXPECT_DOUBLE_EQ(across, 12) << j;
    EXPECT_DOUBLE_EQ(down, 22) << j;
  }
}

TEST(Neighbours, FilterRejectsIsolatedBlobsAndMeasuresThePitch) {
  // A 3 x 4 lattice at 12 across and 22 down sets the second tolerance to
  // 22 + 3; a pair 26 apart then loses its blobs, a pair 24 apart keeps
  // them, and a lone blob goes in the first pass.
  std::vector<At> centres;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) centres.push_back({100.0 + 12 * c, 100.0 + 22 * r});
  const std::size_t lattice = centres.size();
  centres.push_back({400, 400});  // lone
  centres.push_back({600, 300});  // pair 24 apart
  centres.push_back({624, 300});
  centres.push_back({600, 600});  // pair 26 apart
  centres.push_back({626, 600});
  auto& blobs = Place(centres);
  blobs[0].rejected = 0;
  FilterIsolatedBlobs();
  for (std::size_t j = 1; j <= lattice; ++j) EXPECT_EQ(blobs[j].rejected, 0) << j;
  const int expected[] = {1, 0, 0, 1, 1};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(blobs[lattice + 1 + k].rejected, expected[k]) << k;
  const Geometry& g = Document().grid.geometry;
  EXPECT_DOUBLE_EQ(g.measuredDistanceX, (12.0 * 12 + 24 * 2) / 14);
  EXPECT_DOUBLE_EQ(g.measuredDistanceY, 22);
  // Blobs without any neighbour: all go, and the spacing is 0.
  Place({{100, 100}, {300, 300}});
  FilterIsolatedBlobs();
  EXPECT_EQ(Blobs().blobs[1].rejected, 1);
  EXPECT_EQ(Blobs().blobs[2].rejected, 1);
  EXPECT_EQ(Document().grid.geometry.measuredDistanceX, 0);
  EXPECT_EQ(Document().grid.geometry.measuredDistanceY, 0);
}

}  // namespace
}  // namespace duroviv
