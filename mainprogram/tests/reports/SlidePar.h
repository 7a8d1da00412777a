#pragma once
// A slide's .par file as the analysis program writes it: one subarray of
// across x down elements at a pitch of `pitch` pixels, element l (from 1)
// the l-th in row order.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "imageanalysis/duroviv/ParFile.h"

namespace reports {

inline bool WriteSlidePar(const std::filesystem::path& file, int across, int down, int pitch = 10) {
  duroviv::GridRecord grid;
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = across;
  grid.geometry.NumElmVert = down;
  grid.geometry.Border = 0;
  grid.grids.push_back({10, 10, static_cast<double>(pitch * across), static_cast<double>(pitch * down), 0, 0});
  duroviv::Image16 ch1, ch2;
  const int width = pitch * across + 20, height = pitch * down + 20;
  ch1.Allocate(width, height);
  ch2.Allocate(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      ch1.At(x, y) = static_cast<std::uint16_t>((x * 331 + y * 1217) % 30000);
      ch2.At(x, y) = static_cast<std::uint16_t>((x + y) * 90 % 60000);
    }
  std::vector<duroviv::ElementMeasurement> elements;
  for (int r = 0; r < down; ++r)
    for (int c = 0; c < across; ++c) {
      duroviv::ElementMeasurement e;
      e.subarray = 0, e.row = r, e.column = c, e.elementIndex = r * across + c + 1, e.layoutStatus = 0;
      elements.push_back(e);
    }
  duroviv::EmptyWellElements blanks;
  return duroviv::SavePar(file.string(), blanks, {&elements, &grid, &ch1, &ch2}) == 1;
}

}  // namespace reports
