// The analysis program's element result file (.dat), read back as the
// dat.read command reads it into the slide's measurements.
#include "fuzz/Input.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  duroviv::Modes().unattended = true;
  duroviv::LoadDat(fuzzinput::AsFile(data, size, "slide.dat"));
  return 0;
}
