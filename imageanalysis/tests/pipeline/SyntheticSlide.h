#pragma once
// A synthetic two-channel slide: a known lattice of round spots per
// subarray over a noisy background.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "imageanalysis/duroviv/Image16.h"

namespace duroviv::synthetic {

struct Layout {
  int width = 600, height = 500;
  int arraysAcross = 2, arraysDown = 2;
  int elementsAcross = 6, elementsDown = 5;
  int pitch = 16;  // element pitch
  int arrayPitchX = 150, arrayPitchY = 130;
  int originX = 60, originY = 50;  // centre of the first element
  int radius = 4;
  int background = 150, noise = 40;  // uniform noise of this width
  int signal1 = 6000, signal2 = 3000;
  unsigned seed = 7;
  // Soft spots have a flat core of 0.6 radius and fall off beyond it as a
  // Gaussian of sigma radius / 3 out to half the pitch, as scanned spots
  // do; hard spots are discs of the radius.
  bool soft = false;
};

struct Spot {
  int x, y;
};

inline std::vector<Spot> Centres(const Layout& l) {
  std::vector<Spot> spots;
  for (int ar = 0; ar < l.arraysDown; ++ar)
    for (int ac = 0; ac < l.arraysAcross; ++ac)
      for (int r = 0; r < l.elementsDown; ++r)
        for (int c = 0; c < l.elementsAcross; ++c)
          spots.push_back({l.originX + ac * l.arrayPitchX + c * l.pitch, l.originY + ar * l.arrayPitchY + r * l.pitch});
  return spots;
}

// Fills both channels; the spots' pixels lie within radius of the centre.
inline std::vector<Spot> Make(const Layout& l, Image16& ch1, Image16& ch2) {
  ch1.Allocate(l.width, l.height);
  ch2.Allocate(l.width, l.height);
  std::mt19937 rng(l.seed);
  std::uniform_int_distribution<int> noise(0, l.noise);
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) {
      ch1.At(x, y) = static_cast<std::uint16_t>(l.background + noise(rng));
      ch2.At(x, y) = static_cast<std::uint16_t>(l.background + noise(rng));
    }
  const auto spots = Centres(l);
  const int reach = l.soft ? l.pitch / 2 : l.radius;
  const double core = 0.6 * l.radius, sigma = l.radius / 3.0;
  for (const Spot& s : spots)
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int r2 = dx * dx + dy * dy;
        if (r2 > reach * reach) continue;
        const int x = s.x + dx, y = s.y + dy;
        if (x < 0 || y < 0 || x >= l.width || y >= l.height) continue;
        if (l.soft) {
          const double out = std::max(0.0, std::sqrt(static_cast<double>(r2)) - core);
          const double f = std::exp(-out * out / (2 * sigma * sigma));
          ch1.At(x, y) = static_cast<std::uint16_t>(ch1.At(x, y) + l.signal1 * f);
          ch2.At(x, y) = static_cast<std::uint16_t>(ch2.At(x, y) + l.signal2 * f);
        } else {
          ch1.At(x, y) = static_cast<std::uint16_t>(l.signal1 + noise(rng));
          ch2.At(x, y) = static_cast<std::uint16_t>(l.signal2 + noise(rng));
        }
      }
  return spots;
}

}  // namespace duroviv::synthetic
