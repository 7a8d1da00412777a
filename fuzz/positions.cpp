// The arrayer's position file (.pix of a 24-tip batch): its parameters and
// its element lines. Every plate the scan names comes from an element line,
// by a positive index in ascending order, with an id no longer than a token.
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "fuzz/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "batch.pix");
  panelry::ReadPositionParameters(path);
  const panelry::PositionElements elements = panelry::ScanPositionFile(path);
  if (!elements.opened) __builtin_trap();
  if (elements.plates.size() > static_cast<std::size_t>(elements.count)) __builtin_trap();
  int last = 0;
  for (const auto& [index, plate] : elements.plates) {
    if (index <= last || plate.empty() || plate.size() > 259) __builtin_trap();
    last = index;
  }
  return 0;
}
