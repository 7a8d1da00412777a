// The grid file (.grd): geometry and boxes.
#include "fuzz/Input.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  duroviv::Modes().unattended = true;
  duroviv::GridRecord record;
  duroviv::LoadGrids(fuzzinput::AsFile(data, size, "slide.grd"), record);
  return 0;
}
