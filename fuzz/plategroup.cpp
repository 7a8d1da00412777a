// The outside liquid-handling program's plate group result (.ft3) on the
// server share, read as the compression job reads it for its job number.
#include <memory>
#include <string>

#include "fuzz/Input.h"
#include "fuzz/QuietBoxes.h"
#include "receiving/receiving/PlateGroupFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzinput::QuietBoxes();
  receiving::PlateGroupResult result;
  if (receiving::ReadPlateGroupResultFile(fuzzinput::AsFile(data, size, "CompressionComplete41.ft3"), "41", result) &&
      result.state == 3 && result.barcodes384.size() != result.status.size() && !result.status.empty())
    __builtin_trap();  // the lists follow the groups together
  return 0;
}
