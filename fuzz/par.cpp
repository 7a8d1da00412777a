// The element-picture file (.par): opened, every element's pictures made.
// A picture reported as made must have a box to show: a DIB of no pixels
// made from no buffer (a zero side that opened) is a fault too.
#include <cstring>
#include <vector>

#include "analysislib/Spotline.h"
#include "fuzz/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "slide.par");
  const int session = spotline::OpenParSession();
  int bytes = 0;
  if (spotline::SelectPar(session, path, &bytes) && bytes > 0 && bytes <= (64 << 20)) {
    std::vector<std::uint8_t> one(static_cast<std::size_t>(bytes)), two(static_cast<std::size_t>(bytes));
    const int elements = spotline::GetNumParElements(session);
    for (int e = 0; e < elements && e < 64; ++e) {
      if (!spotline::GetElementDIBs(session, e, e & 1, bytes, one.data(), two.data())) continue;
      spotline::BITMAPINFOHEADER header;
      std::memcpy(&header, one.data(), sizeof header);
      if (header.biWidth <= 0 || header.biHeight <= 0) __builtin_trap();
    }
  }
  spotline::CloseParSession(session);
  return 0;
}
