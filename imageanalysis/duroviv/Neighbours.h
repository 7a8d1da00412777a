#pragma once
// Neighbour queries over the blob location index, and the filter that
// rejects blobs without a neighbour in the lattice's directions.

#include <vector>

#include "imageanalysis/duroviv/Localise.h"

namespace duroviv {

enum NeighbourDirection { kAcross = 1, kDown = 2 };

// Whether another accepted blob lies across, down or diagonally from blob
// s within tolerance (3 pixels off the line at most).
bool HasNeighbour(const std::vector<ElementBlob>& blobs, const BlobLocationIndex& index, int s, double tolerance);
// The nearest accepted blob across or down (at most 3 pixels off the line)
// from blob s; true when one lies nearer than tolerance. distance is
// written in every case.
bool NearestNeighbour(const std::vector<ElementBlob>& blobs, const BlobLocationIndex& index, int s, int direction,
                      double tolerance, double& distance);

// Rejects the isolated blobs of the slide (tolerance 50, then the lower
// third of the nearest distances plus 3) and stores the mean nearest
// distances across and down as the geometry's measured element spacing.
void FilterIsolatedBlobs();

}  // namespace duroviv
