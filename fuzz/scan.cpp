// The image analysis program's scan loaders: its own format (.1) and the
// TIFF scan, as a slide's recordings are read.
#include "fuzz/Input.h"
#include "imageanalysis/duroviv/Image16.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Scans.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  duroviv::Modes().unattended = true;  // no message boxes
  {
    duroviv::Image16 image;
    duroviv::ReadScanFile(fuzzinput::AsFile(data, size, "S.1"), image);
  }
  {
    duroviv::Image16 image;
    duroviv::ReadTiffScan(fuzzinput::AsFile(data, size, "S_1.TIF"), image);
  }
  return 0;
}
