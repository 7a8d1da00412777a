#pragma once
// The parsed element file (.par): for every element a small picture of its
// surroundings in both channels, as 4-bit logarithmic codes in a nibble
// run-length code.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

// The locations (storing ordinals) of the elements spotted from empty
// wells, walked by a cursor.
struct EmptyWellElements {
  std::int32_t kivId = 0;
  std::vector<std::int32_t> locations;
  std::size_t cursor = 0;

  void Reset() { cursor = 0; }
  // Advances while below the count; whether it moved.
  bool Next() {
    if (cursor >= locations.size()) return false;
    ++cursor;
    return true;
  }
  std::int32_t Current() const { return cursor < locations.size() ? locations[cursor] : 0; }
};

// The 4-bit code of a pixel value (15: saturated).
int LogCode(std::uint16_t value);
// Encodes n values into out (at least n bytes); the bytes written, 0 on failure.
int EncodeParBlock(const std::uint16_t* values, std::uint8_t* out, int n);
// Encodes blocks blocks of n values, block b's values written by fill(b,
// buffer), spread over the filter threads (gathering included): block b's
// bytes start at b x n in out, sizes[b] their count (0 for a failed block).
void EncodeParBlocks(int n, int blocks, const std::function<void(int, std::uint16_t*)>& fill,
                     std::vector<std::uint8_t>& out, std::vector<int>& sizes);

// What the writer reads: the slide's element records, its grids and recordings.
struct ParSource {
  const std::vector<ElementMeasurement>* elements = nullptr;
  const GridRecord* grid = nullptr;
  const Image16* channel1 = nullptr;
  const Image16* channel2 = nullptr;
};

// The element box size w x h of a grid record (the largest pitches less one).
bool ParBoxSize(const GridRecord& grid, double& pitchAcross, double& pitchDown, int& w, int& h);

// Writes the file; 1 written, 0 when it cannot be created, a write failed,
// or the source cannot be stored (message shown).
int ViewPar(const std::string& path, EmptyWellElements& blanks, const ParSource& source);
// ViewPar with any other error reported; 1 written, 0 otherwise.
int SavePar(const std::string& path, EmptyWellElements& blanks, const ParSource& source);

}  // namespace duroviv
