#pragma once
// Marking of the 8-connected regions of the pixels equal to 1 from the runs
// of each row: the runs of a row band are found sixty-four pixels at a time
// and joined with the runs above them on the band's thread, then the bands
// are joined at their edges, so that no pixel is visited one at a time.

#include "imageanalysis/duroviv/Frames.h"

namespace duroviv {

struct RegionRunsResult {
  int kept = 0;
  // Of the last region kept in scan order, the first pixel of it
  // (row * width + column of the region), -1 when none is kept.
  long long lastKept = -1;
};

// Keeps the regions of r with minArea < area < maxArea when keepInside, the
// others when not, and sets the pixels of the rest to 0; pixels other than
// 1 only separate regions. False, with nothing written, when a pixel of r is
// 255.
bool MarkRegionRuns(const FrameRegion& r, int minArea, int maxArea, bool keepInside, RegionRunsResult& result);

}  // namespace duroviv
