#pragma once
// The analysis geometry of a slide, its grids, the arrayer's layout file
// (.pix) and the grid file (.grd).

#include <cstdint>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/RunningStats.h"

namespace duroviv {

struct Geometry {
  std::int32_t plateColumns = 12;
  std::int32_t plateRows = 8;
  std::int32_t NumAryHorz = 0;
  std::int32_t NumAryVert = 0;
  std::int32_t NumElmHorz = 0;
  std::int32_t NumElmVert = 0;
  std::int32_t elDistance = 0;
  std::int32_t elSize = 0;
  std::int32_t penLocationVariation = 0;
  std::int32_t arDistanceX = 0;
  std::int32_t arDistanceY = 0;
  double measuredDistanceX = 0;
  double measuredDistanceY = 0;
  std::int32_t standardArea = 0;
  std::int32_t Border = 0;
  IntRunningStats elementSizes;
  std::int32_t combPeriods[3] = {0, 0, 0};

  bool IsValid() const;
  int Subarrays() const { return NumAryHorz * NumAryVert; }
  // Element positions of one subarray, control ring included.
  int PositionsPerSubarray() const { return (NumElmHorz + 2 * Border) * (NumElmVert + 2 * Border); }
};

struct GridBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t background1 = 0, background2 = 0;
};

struct GridRecord {
  Geometry geometry;
  std::vector<GridBox> grids;
  int selected = -1;

  void Clear();
};

// The spacing fields by the subarray counts (pitch: the element pitch of
// the layout file), then the comb periods.
void SetDefaultGeometry(Geometry& g, int pitch = 0);
// The program-wide default geometry (zero, then the defaults for fewer than
// four subarray rows with pitch 0).
const Geometry& DefaultGeometry();

// Sorts the boxes row by row: a box joins the row of the boxes above it when
// it overlaps the row's first box by at least half the smaller height; rows
// are ordered by top, boxes within a row by left.
void SortGrids(std::vector<GridBox>& grids);

// Reads key of section "Parameters" into buffer (at least 80 characters;
// at most 79 are read); the characters read, 0 when missing.
int ReadParameter(const char* key, char* buffer, const std::string& path);

// 1 when the layout file exists and its tip count is acceptable.
int ReadArrayLayout(const std::string& path, Geometry& g);
// True when the grid file was taken into the record.
bool LoadGrids(const std::string& path, GridRecord& record);
// True when every key was written.
bool SaveGrids(const std::string& path, GridRecord& record);

}  // namespace duroviv
