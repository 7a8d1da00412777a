// The scanner TIFF reader: header, scanner tags and every row.
#include <vector>

#include "analysislib/Spotline.h"
#include "fuzz/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "scan_1.tif");
  spotline::CTiffInterface tiff;
  if (tiff.Initialize(path) && tiff.ReadTiffHeader()) {
    const std::int64_t bytes = std::int64_t{tiff.ScanlineBytes} * tiff.Height;
    // The caller sizes the buffer; a scan is at most 16384 x 16384 x 2.
    if (bytes >= 0 && bytes <= (64 << 20)) {
      std::vector<std::uint8_t> rows(static_cast<std::size_t>(bytes) + 1);
      tiff.ReadTiffData(rows.data());
    }
  }
  tiff.UnInitialize();
  return 0;
}
