/*
 * Finds lattice neighbours of a blob through the location index and uses them to weed out isolated
 * blobs. A query turns its tolerance into a range of index cells, then tests the centroids listed
 * there against the exact distance limits. The filter runs reject and measure twice, first with a
 * wide tolerance and then with one derived from the distances found. It reads the shared blob
 * table and location index, so both must be filled from the same blobs beforehand.
 */
#include "imageanalysis/duroviv/Neighbours.h"

#include <algorithm>
#include <cmath>

#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/Scans.h"

namespace duroviv {

namespace {

// Clamping puts a coordinate on or past the outer edge into the border cell, so the result is
// always a valid index when there is at least one cell.
int CellOf(double v, double origin, double size, int cells) {
  return std::clamp(static_cast<int>(std::floor((v - origin) / size)), 0, cells - 1);
}

struct Range {
  int from, to;
};
// The cells that a tolerance around v reaches on one axis.
Range Reach(double v, double t, double origin, double size, int cells) {
  // With origin 0, cell size 40, v 100 and t 50 the limits 50 and 150 give cells 1 to 3. Clamping
  // only trims the ends; a reach wholly outside the index yields from above to, and the loops then
  // do nothing.
  return {std::max(0, static_cast<int>(std::floor((v - t - origin) / size))),
          std::min(static_cast<int>(std::floor((v + t - origin) / size)), cells - 1)};
}

// On the other axis only the blob's own cell, and the next one when the
// blob lies within 3 pixels of the border between them.
Range Band(double v, double origin, double size, int cells) {
  const int c = CellOf(v, origin, size, cells);
  const double low = origin + c * size, high = low + size;
  // With origin 0 and size 40, v 81 lies in cell 2, 1 pixel past its lower border at 80, so cells
  // 1 to 2 are searched.
  return {c > 0 && v - low < 3 ? c - 1 : c, c < cells - 1 && high - v < 3 ? c + 1 : c};
}

// Leaves out the blob itself, the background record 0 and numbers beyond the table. The rejected
// flag is read afresh, so blobs rejected after the index was built drop out without a rebuild.
bool Usable(const std::vector<ElementBlob>& blobs, int k, int s) {
  return k != s && k > 0 && static_cast<std::size_t>(k) < blobs.size() && !blobs[k].rejected;
}

}  // namespace

bool HasNeighbour(const std::vector<ElementBlob>& blobs, const BlobLocationIndex& index, int s, double t) {
  const ElementBlob& b = blobs[s];
  const int n = index.cellsPerAxis;
  const Range cx = Reach(b.x, t, index.minX, index.cellWidth, n), cy = Reach(b.y, t, index.minY, index.cellHeight, n);
  for (int i = cx.from; i <= cx.to; ++i)
    for (int j = cy.from; j <= cy.to; ++j)
      for (const std::uint16_t k : index.cells[i][j]) {
        if (!Usable(blobs, k, s)) continue;
        const double dx = std::fabs(blobs[k].x - b.x), dy = std::fabs(blobs[k].y - b.y);
        // The diagonal case needs nearly equal offsets: with t 50, offsets 20 and 22 count, while
        // 20 and 10 do not. All limits are strict.
        if ((dx < t && (dy < 3 || std::fabs(dx - dy) < 3)) || (dx < 3 && dy < t)) return true;
      }
  return false;
}

bool NearestNeighbour(const std::vector<ElementBlob>& blobs, const BlobLocationIndex& index, int s, int direction,
                      double t, double& distance) {
  const ElementBlob& b = blobs[s];
  const int n = index.cellsPerAxis;
  const bool across = direction == kAcross;
  const Range cx = across ? Reach(b.x, t, index.minX, index.cellWidth, n) : Band(b.x, index.minX, index.cellWidth, n);
  const Range cy = across ? Band(b.y, index.minY, index.cellHeight, n) : Reach(b.y, t, index.minY, index.cellHeight, n);
  // Squared, like all distances until the final root, so only blobs nearer than 1000 pixels can
  // win; with no winner distance comes out as 1000.
  double best = 1000000.0;
  bool won = false;
  for (int i = cx.from; i <= cx.to; ++i)
    for (int j = cy.from; j <= cy.to; ++j) {
      double cellBest = 4294967296.0;
      bool cellWon = false;
      for (const std::uint16_t k : index.cells[i][j]) {
        if (!Usable(blobs, k, s)) continue;
        const double dx = std::fabs(blobs[k].x - b.x), dy = std::fabs(blobs[k].y - b.y);
        if (across ? dy > 3 : dx > 3) continue;
        const double dx2 = dx * dx, dy2 = dy * dy;
        // If one squared offset alone exceeds the cell's best, the sum cannot beat it.
        if (dx2 > cellBest || dy2 > cellBest) continue;
        if (dx2 + dy2 < cellBest) {
          cellBest = dx2 + dy2;
          cellWon = true;
        }
      }
      if (cellWon && cellBest < best) {
        best = cellBest;
        won = true;
      }
    }
  distance = std::sqrt(best);
  // The tolerance only selects cells before this point, so a winner found at t or farther still
  // sets distance but returns false.
  return won && distance < t;
}

void FilterIsolatedBlobs() {
  std::vector<ElementBlob>& blobs = Blobs().blobs;
  const BlobLocationIndex& index = LocationIndex();
  ProgressDialog& progress = ProgressDialog::Instance();
  const int count = static_cast<int>(blobs.size());
  // Flags are set in place during the pass and the index is left alone, since the queries check
  // the flag themselves.
  auto reject = [&](double t) {
    for (int j = 1; j < count; ++j)
      if (!blobs[j].rejected && !HasNeighbour(blobs, index, j, t)) blobs[j].rejected = 1;
    progress.AdvanceStage(count - 1);
  };
  auto nearest = [&](double t, std::vector<double>& across, std::vector<double>& down) {
    across.clear();
    down.clear();
    for (int j = 1; j < count; ++j) {
      if (blobs[j].rejected) continue;
      double d = 0;
      if (NearestNeighbour(blobs, index, j, kAcross, t, d)) across.push_back(d);
      if (NearestNeighbour(blobs, index, j, kDown, t, d)) down.push_back(d);
    }
    progress.AdvanceStage(count - 1);
  };
  double t = 50;
  reject(t);
  std::vector<double> across, down;
  nearest(t, across, down);
  // The lower third of each direction; a direction without any distance
  // leaves the other to set the tolerance, and with neither it stays.
  auto lowerThird = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    // Nine sorted distances give index 3, the fourth smallest, which keeps gaps in the lattice
    // from inflating the tolerance. The vector must not be empty, hence the checks at the call.
    return v[v.size() / 3];
  };
  // The larger direction counts so that both spacings fit: 20 across and 22 down give a tolerance
  // of 25.
  if (!across.empty() || !down.empty())
    t = std::max(across.empty() ? 0.0 : lowerThird(across), down.empty() ? 0.0 : lowerThird(down)) + 3;
  reject(t);
  // Measured again because the first distances include blobs now rejected and gaps wider than the
  // new tolerance; a direction left without distances stores a mean of 0.
  nearest(t, across, down);
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double d : v) sum += d;
    return v.empty() ? 0.0 : sum / v.size();
  };
  Geometry& g = Document().grid.geometry;
  g.measuredDistanceX = mean(across);
  g.measuredDistanceY = mean(down);
}

}  // namespace duroviv
