// The grid file (.grd): geometry and boxes, loaded into the slide's document
// as the grid.load command loads it, then used as the program uses a loaded
// grid (the geometry check and a shift of every box).
#include "fuzz/Input.h"
#include "imageanalysis/duroviv/Datasets.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  duroviv::Modes().unattended = true;
  duroviv::GridRecord& record = duroviv::Document().grid;
  record.Clear();
  if (duroviv::LoadGrids(fuzzinput::AsFile(data, size, "slide.grd"), record)) {
    duroviv::CheckGeometry(false);
    record.selected = -1;
    duroviv::ShiftGrid(1, 1);
  }
  return 0;
}
