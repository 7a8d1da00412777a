// The arrayer's layout file (.pix) into a geometry.
#include "fuzz/Input.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  duroviv::Modes().unattended = true;
  duroviv::Geometry g = duroviv::DefaultGeometry();
  if (duroviv::ReadArrayLayout(fuzzinput::AsFile(data, size, "slide.pix"), g)) {
    volatile long long positions = static_cast<long long>(g.Subarrays()) * g.PositionsPerSubarray();
    (void)positions;
  }
  return 0;
}
