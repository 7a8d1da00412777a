// The arrayer's element layout (.pix) as the element libraries read it: the
// print spacing from its parameters, then one element a line and the map
// from print location to pixel order.
#include "analysislib/Spotline.h"
#include "fuzz/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spotline::KivElementCollection collection;
  int spacing = 0;
  spotline::ReadPixFile_2(fuzzinput::AsFile(data, size, "slide.pix"), collection, spacing);
  return 0;
}
