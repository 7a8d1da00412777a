// The arrayer's layout file (.pix) into a geometry. The first two bytes are
// the subarrays across and down that the slide's geometry holds before the
// layout is read (the program multiplies them by the layout's counts); the
// rest is the file. A layout taken must leave at most 100 subarrays to a
// side, the bound its count checks keep.
#include "fuzz/Input.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  duroviv::Modes().unattended = true;
  duroviv::Geometry g = duroviv::DefaultGeometry();
  g.NumAryHorz = data[0];
  g.NumAryVert = data[1];
  const bool before = g.NumAryHorz <= 100 && g.NumAryVert <= 100;
  if (duroviv::ReadArrayLayout(fuzzinput::AsFile(data + 2, size - 2, "slide.pix"), g)) {
    if (before && (g.NumAryHorz > 100 || g.NumAryVert > 100 || g.NumAryHorz < 0 || g.NumAryVert < 0)) __builtin_trap();
    if (g.IsValid()) {
      volatile long long positions = static_cast<long long>(g.Subarrays()) * g.PositionsPerSubarray();
      (void)positions;
    }
  }
  return 0;
}
