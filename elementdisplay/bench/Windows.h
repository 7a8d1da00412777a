#pragma once
// What the element display's window benchmarks share: the host frames of an
// MDI area that the windows open in, and a slide's .par file of one array.

#include <QMdiArea>
#include <filesystem>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "platform/ui/HostFrames.h"

namespace elementbench {

// The host's frames in an MDI area, handed to the dialog manager while it lives.
class BenchHost {
 public:
  BenchHost() : frames_(&area_) {
    area_.resize(1300, 900);
    area_.show();
    platform::ui::InstallHostFrames(&frames_);
    hostrel::NewFrameProc n = platform::ui::HostNewFrame;
    hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
    hostrel::SetChildProc c = platform::ui::HostSetChild;
    hostrel::SetIconProc i = platform::ui::HostSetIcon;
    hostrel::InitDialogManager(&n, &d, &c, &i);
  }
  ~BenchHost() { platform::ui::InstallHostFrames(nullptr); }

 private:
  QMdiArea area_;
  platform::ui::HostFrames frames_;
};

// A .par file of across x down elements at a pitch, in one array.
inline bool WriteGridPar(const std::filesystem::path& file, int across, int down, int pitch) {
  duroviv::GridRecord grid;
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = across;
  grid.geometry.NumElmVert = down;
  grid.geometry.Border = 0;
  const double p = pitch;
  grid.grids.push_back({p, p, p * across, p * down, 0, 0});
  duroviv::Image16 ch1, ch2;
  const int w = pitch * (across + 2), h = pitch * (down + 2);
  ch1.Allocate(w, h);
  ch2.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ch1.At(x, y) = static_cast<std::uint16_t>((x * 331 + y * 1217) % 30000);
      ch2.At(x, y) = static_cast<std::uint16_t>((x + y) * 37 % 40000);
    }
  std::vector<duroviv::ElementMeasurement> elements;
  elements.reserve(static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
  for (int r = 0; r < down; ++r)
    for (int c = 0; c < across; ++c) {
      duroviv::ElementMeasurement e;
      e.subarray = 0, e.row = r, e.column = c, e.elementIndex = r * across + c + 1, e.layoutStatus = 0;
      elements.push_back(e);
    }
  duroviv::EmptyWellElements blanks;
  return duroviv::SavePar(file.string(), blanks, {&elements, &grid, &ch1, &ch2}) == 1;
}

}  // namespace elementbench
