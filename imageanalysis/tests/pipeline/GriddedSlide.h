#pragma once
// A synthetic slide loaded into the recordings with its nominal geometry in
// the document, and the boxes that gridding should find on it.

#include <gtest/gtest.h>

#include <vector>

#include "SyntheticSlide.h"
#include "imageanalysis/duroviv/Scans.h"

namespace duroviv::synthetic {

// A 2 x 2 layout of 10 x 8 soft spots at pitch 16.
inline Layout GriddingSlide() {
  Layout l;
  l.width = 700, l.height = 640, l.arraysAcross = 2, l.arraysDown = 2, l.elementsAcross = 10, l.elementsDown = 8;
  l.pitch = 16, l.arrayPitchX = 240, l.arrayPitchY = 220, l.originX = 150, l.originY = 130, l.radius = 5;
  l.soft = true;
  return l;
}

// A grid record's geometry reset to the layout's counts, with one box per
// subarray at its nominal place.
inline void SetNominalGrid(const Layout& l, GridRecord& grid) {
  grid.geometry = Geometry();
  Geometry& g = grid.geometry;
  g.NumAryHorz = l.arraysAcross, g.NumAryVert = l.arraysDown;
  g.NumElmHorz = l.elementsAcross, g.NumElmVert = l.elementsDown;
  grid.grids.clear();
  for (int ar = 0; ar < l.arraysDown; ++ar)
    for (int ac = 0; ac < l.arraysAcross; ++ac) {
      const double left = l.originX + ac * l.arrayPitchX, top = l.originY + ar * l.arrayPitchY;
      grid.grids.push_back(
          {left, top, left + (l.elementsAcross - 1.0) * l.pitch, top + (l.elementsDown - 1.0) * l.pitch});
    }
}

// Loads the slide with an empty grid list; the expected boxes row by row.
inline std::vector<GridBox> LoadForGridding(const Layout& l) {
  Make(l, Channel1Image(), Channel2Image());
  GridRecord& grid = Document().grid;
  grid.grids.clear();
  grid.selected = -1;
  Geometry& g = grid.geometry;
  g.NumAryHorz = l.arraysAcross, g.NumAryVert = l.arraysDown;
  g.NumElmHorz = l.elementsAcross, g.NumElmVert = l.elementsDown;
  g.elDistance = l.pitch, g.elSize = 2 * l.radius + 1;
  g.arDistanceX = l.arrayPitchX, g.arDistanceY = l.arrayPitchY;
  g.Border = 0;
  g.combPeriods[0] = g.combPeriods[1] = g.combPeriods[2] = 0;
  std::vector<GridBox> expected;
  for (int r = 0; r < l.arraysDown; ++r)
    for (int c = 0; c < l.arraysAcross; ++c) {
      const double left = l.originX + c * l.arrayPitchX, top = l.originY + r * l.arrayPitchY;
      expected.push_back(
          {left, top, left + (l.elementsAcross - 1) * l.pitch, top + (l.elementsDown - 1) * l.pitch, 0, 0});
    }
  return expected;
}

// Every box within 1 pixel of its expected place.
inline void ExpectBoxesNear(const std::vector<GridBox>& grids, const std::vector<GridBox>& expected) {
  ASSERT_EQ(grids.size(), expected.size());
  for (std::size_t i = 0; i < grids.size(); ++i) {
    EXPECT_NEAR(grids[i].left, expected[i].left, 1) << i;
    EXPECT_NEAR(grids[i].top, expected[i].top, 1) << i;
    EXPECT_NEAR(grids[i].right, expected[i].right, 1) << i;
    EXPECT_NEAR(grids[i].bottom, expected[i].bottom, 1) << i;
  }
}

}  // namespace duroviv::synthetic
