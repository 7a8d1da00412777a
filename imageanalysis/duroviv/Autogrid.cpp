/*
 * Locates the subarrays of a slide by their pattern of dark gaps and bright elements. Autogrid
 * estimates the layout corner from its four edges; AutogridFromPoint then walks the subarrays row
 * by row, where a line search gives a rough start, profiles are taken from there and a comb fit
 * yields the centres of the first and last elements. The functions share the channel images and
 * the document's grid record, and AutogridFromPoint must store the comb periods there before a
 * comb fit runs. Problems travel as an integer code that AutogridMessage words; the last functions
 * compare grid lists and log a gridding.
 */
#include "imageanalysis/duroviv/Autogrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

// A weak value is scaled by its partner: 500 with 200 sinks to 100, while 500 with 3000 rises to
// 1500. Since a is at most 1000 in the product, a 16-bit b cannot overflow the int.
int Mix(int a, int b) {
  return a > 1000 ? a : a * b / 1000;
}

const Geometry& Geo() {
  return Document().grid.geometry;
}

int Width() {
  return Channel1Image().Width();
}
int Height() {
  return Channel1Image().Height();
}

struct Stats {
  double mean = 0, sd = 0;
};
// Works on the half-open range from..to; an empty range gives zero mean and spread, not a division
// by zero.
Stats Of(const std::vector<int>& p, int from, int to) {
  Stats s;
  const int n = to - from;
  if (n <= 0) return s;
  double sum = 0, sq = 0;
  for (int i = from; i < to; ++i) {
    sum += p[i];
    sq += static_cast<double>(p[i]) * p[i];
  }
  s.mean = sum / n;
  // Rounding can push the variance of a flat range just below zero, and the clamp keeps the root
  // from becoming NaN.
  s.sd = std::sqrt(std::max(0.0, sq / n - s.mean * s.mean));
  return s;
}
// Pools both ranges into one sample, so a difference in level between them counts towards the
// spread.
Stats OfTwo(const std::vector<int>& p, int a0, int a1, int b0, int b1) {
  std::vector<int> v(p.begin() + a0, p.begin() + a1);
  v.insert(v.end(), p.begin() + b0, p.begin() + b1);
  return Of(v, 0, static_cast<int>(v.size()));
}

// Decides whether one comb period looks like an element with its gaps: brightness must climb from
// the edges through the ring to the centre. The spread must peak in the ring, where the flanks
// lie, while the centre stays flat.
bool IsElementWindow(const std::vector<int>& w) {
  const int n = static_cast<int>(w.size());
  // For 12 samples e8 is 2, a is 4 and b is 7: the edge is samples 0, 1, 10 and 11, the ring 2, 3,
  // 7, 8 and 9, the centre 4 to 6. Windows too short for a centre are refused below.
  const int e8 = static_cast<int>(n * 0.125 + 0.5), a = static_cast<int>(n * 0.375), b = static_cast<int>(n * 0.625);
  if (e8 > a || b > n - e8 || a >= b) return false;
  const Stats edge = OfTwo(w, 0, e8, n - e8, n), ring = OfTwo(w, e8, a, b, n - e8), centre = Of(w, a, b);
  return edge.mean * 1.01 < ring.mean && ring.mean * 1.01 < centre.mean && centre.mean > 1.2 * edge.mean &&
         edge.sd * 1.1 < ring.sd && ring.sd > 2 * centre.sd;
}

// The variant for later windows: the preceding window serves as the dark reference, and everything
// outside the centre is taken as one outer zone.
bool IsElementAfter(const Stats& reference, const std::vector<int>& w) {
  const int n = static_cast<int>(w.size());
  const int a = static_cast<int>(n * 0.375), b = static_cast<int>(n * 0.625);
  if (a >= b) return false;
  const Stats outer = OfTwo(w, 0, a, b, n), centre = Of(w, a, b);
  return reference.mean * 1.01 < outer.mean && outer.mean * 1.01 < centre.mean && centre.mean > 1.2 * reference.mean &&
         reference.sd * 1.2 < outer.sd && outer.sd > 1.8 * centre.sd;
}

struct Comb {
  double u = 0, t = 0;
};

// Tries each whole offset u with up to 20 periods t and keeps the pair whose teeth hit the least
// intensity, so the teeth settle in the gaps between elements, not on them. With a pitch d of 20
// the periods run from 19 to 20.9 in steps of 0.1. On equal sums the earlier pair wins.
Comb CombSearch(const std::vector<int>& profile, int n, double from, double to) {
  const int* periods = Geo().combPeriods;
  const double tmin = periods[2], tmax = periods[1], step = 0.05 * (tmax - tmin);
  Comb best;
  long long bestSum = -1;
  for (double u = from; u < to; u += 1.0)
    for (int i = 0; i < 20; ++i) {
      const double t = tmin + i * step;
      if (t >= tmax) break;
      long long sum = 0;
      for (int k = 0; k < n; ++k) {
        const int at = static_cast<int>(k * t + u);
        // Teeth beyond the profile add nothing to the sum.
        if (at >= 0 && at < static_cast<int>(profile.size())) sum += profile[at];
      }
      if (bestSum < 0 || sum < bestSum) {
        bestSum = sum;
        best = {u, t};
      }
    }
  return best;
}

// Clips to the profile and returns an empty vector when nothing remains, which both element tests
// reject.
std::vector<int> Window(const std::vector<int>& p, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(p.size()));
  return from < to ? std::vector<int>(p.begin() + from, p.begin() + to) : std::vector<int>();
}

}  // namespace

int GridIntensity1(int x, int y) {
  return Mix(Channel1Image().At(x, y), Channel2Image().At(x, y));
}
int GridIntensity2(int x, int y) {
  return Mix(Channel2Image().At(x, y), Channel1Image().At(x, y));
}

// Mean intensity of each image row across the strip. Rows outside the image are left out, so entry
// 0 belongs to row max(y0, 0).
std::vector<int> RowProfile(int y0, int h, int x0, int w) {
  std::vector<int> out;
  if (w <= 0) return out;
  for (int y = std::max(y0, 0); y < std::min(y0 + h, Height()); ++y) {
    long long sum = 0;
    for (int x = std::max(x0, 0); x < std::min(x0 + w, Width()); ++x) sum += GridIntensity2(x, y);
    // Divides by the full width even when the strip was clipped, so columns off the image count as
    // zero.
    out.push_back(static_cast<int>(sum / w));
  }
  return out;
}

std::vector<int> ColumnProfile(int x0, int w, int y0, int h) {
  std::vector<int> out;
  if (h <= 0) return out;
  for (int x = std::max(x0, 0); x < std::min(x0 + w, Width()); ++x) {
    long long sum = 0;
    for (int y = std::max(y0, 0); y < std::min(y0 + h, Height()); ++y) sum += GridIntensity2(x, y);
    out.push_back(static_cast<int>(sum / h));
  }
  return out;
}

// Takes the median of 2 half + 1 samples; the end values are repeated outwards so the first and
// last samples have full windows. Reading from the padded copy lets the result overwrite the
// input.
void MedianFilter1D(double* a, int n, int half) {
  if (n <= 0 || half <= 0) return;
  std::vector<double> padded(static_cast<std::size_t>(n) + 2 * half);
  for (int i = 0; i < half; ++i) {
    padded[i] = a[0];
    padded[half + n + i] = a[n - 1];
  }
  std::copy(a, a + n, padded.begin() + half);
  std::vector<double> w(2 * half + 1);
  for (int i = 0; i < n; ++i) {
    std::copy(padded.begin() + i, padded.begin() + i + 2 * half + 1, w.begin());
    std::nth_element(w.begin(), w.begin() + half, w.end());
    a[i] = w[half];
  }
}

namespace {
// Running minimum or maximum over 2 half - 1 samples, so a half of 4 spans 7 samples and a half of
// 1 changes nothing.
template <class Pick>
void RankFilter1D(double* a, int n, int half, Pick pick) {
  if (half < 0) half = 1;
  if (n <= 0 || half <= 1) return;
  const int r = half - 1;  // 2 half - 1 samples
  std::vector<double> padded(static_cast<std::size_t>(n) + 2 * r);
  // The padding repeats samples lying half a window inside the ends, not the end samples
  // themselves.
  const double before = a[std::min(half, n - 1)], after = a[std::max(n - half, 0)];
  for (int i = 0; i < r; ++i) {
    padded[i] = before;
    padded[r + n + i] = after;
  }
  std::copy(a, a + n, padded.begin() + r);
  for (int i = 0; i < n; ++i) {
    double v = padded[i];
    for (int k = 1; k <= 2 * r; ++k) v = pick(v, padded[i + k]);
    a[i] = v;
  }
}
}  // namespace

void MinFilter1D(double* a, int n, int half) {
  RankFilter1D(a, n, half, [](double x, double y) { return std::min(x, y); });
}
void MaxFilter1D(double* a, int n, int half) {
  RankFilter1D(a, n, half, [](double x, double y) { return std::max(x, y); });
}

// Builds a profile along the scan axis that counts only pixels resembling elements of a regular
// row, smooths it, and looks from the slide's border inwards for its first convincing rise. The
// result is an image coordinate.
int FindArrayEdge(int step, int d, int side, int /*half*/) {
  const bool rows = side == 0 || side == 2;
  const bool nearSide = side == 0 || side == 1;
  const int L = rows ? Height() : Width(), A = rows ? Width() : Height();
  const int h = d / 2;
  // Near sides search the first third of the scan axis, far sides the last third without its final
  // 10 pixels.
  const int p0 = nearSide ? 0 : 2 * L / 3, p1 = nearSide ? L / 3 : L - 10;
  const int q0 = nearSide ? 100 : A / 2, q1 = nearSide ? A / 2 : A - 100;
  // The divisor 4 matches the step of 4 that EstimateArrayCorner passes.
  const int samplesAcross = (q1 - q0) / 4;
  if (p1 - p0 < 6 || samplesAcross <= 0 || step <= 0) return 0;
  const Image16& c1 = Channel1Image();
  const Image16& c2 = Channel2Image();
  // One index serves both pixel arrays, so the two recordings must have the same size.
  const int W = c1.Width(), H = c1.Height();
  // The sum of I1 over three pixels across the scan axis from (p, q); pixels
  // outside the recordings count 0.
  auto sum3 = [&](int p, int q) {
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
      const int x = rows ? q + k : p, y = rows ? p : q + k;
      if (x < 0 || y < 0 || x >= W || y >= H) continue;
      const std::size_t at = static_cast<std::size_t>(y) * W + x;
      sum += Mix(c1.Pixels()[at], c2.Pixels()[at]);
    }
    return sum;
  };
  // Every scan position is independent: the positions are spread over the threads.
  std::vector<double> s(static_cast<std::size_t>(p1 - p0));
  ForRowBands(p1 - p0, 8, [&](int a, int b) {
    for (int i = a; i < b; ++i) {
      const int p = p0 + i;
      long long acc = 0;
      for (int q = q0; q < q1; q += step) {
        // g1 and g2 lie half a pitch away on both axes, where the gaps between four elements are
        // expected; nb1 and nb2 lie a whole pitch to either side, where neighbouring elements
        // should be.
        const int c = sum3(p, q), g1 = sum3(p + h, q - h), g2 = sum3(p + h, q + h);
        const int nb1 = sum3(p, q + d), nb2 = sum3(p, q - d);
        // Sums of three pixels become means here: c = 600 with g1 = g2 = 150 gives G = 200 and T =
        // 50 + 50 = 100, so the pixel counts if a neighbour's mean also exceeds 100. This keeps
        // isolated specks out.
        const int G = c / 3, T = (g1 + g2) / 6 + (G > 50 ? 50 : 8);
        if (G > T && (nb1 / 3 > T || nb2 / 3 > T)) acc += G;
      }
      // Each band writes its own entries of s, so the threads need no lock.
      s[i] = static_cast<double>(acc / samplesAcross);
    }
  });
  const int n = static_cast<int>(s.size());
  MedianFilter1D(s.data(), n, 3);
  // Minimum passes followed by maximum passes remove narrow peaks but restore the width of broad
  // ones, so the edge stays in place.
  for (int k : {4, 2, 1}) MinFilter1D(s.data(), n, k);
  for (int k : {1, 2, 4}) MaxFilter1D(s.data(), n, k);
  double e = 0;
  // The strongest of the ten samples nearest the slide's border stands for the level outside the
  // array.
  for (int i = 0; i < std::min(10, n); ++i) e = std::max(e, nearSide ? s[i] : s[n - 1 - i]);
  const int E = static_cast<int>(e);
  long long maxSum = 0;
  int maxCount = 0;
  for (int k = 1; k <= n - 2; ++k)
    if (s[k] > s[k - 1] && s[k] >= s[k + 1]) {
      maxSum += static_cast<long long>(s[k]);
      ++maxCount;
    }
  // A profile without an interior maximum has no level of its own.
  const int M = maxCount ? static_cast<int>(maxSum / maxCount) / 2 : 0;
  const int T = std::max(M, static_cast<int>(s[0] + 10));
  const int level = std::min(5 * E, T);
  // D holds the change seen when moving inwards from the border: falls are flattened to -1 and
  // rises still below the level to 0, leaving rises that reach the array's brightness.
  std::vector<double> D(n, 0.0);
  for (int k = 1; k <= n - 2; ++k) {
    double v = nearSide ? s[k] - s[k - 1] : s[k - 1] - s[k];
    if (v < 0)
      v = -1;
    else if (v > 0 && s[k] < level)
      v = 0;
    D[k] = v;
  }
  if (nearSide) {
    const double floor = std::max(static_cast<double>(static_cast<int>(D[1] + 2)), 2.0);
    for (int k = 3; k < n - 2; ++k) {
      if (!(D[k] > floor && D[k] > D[k + 1])) continue;
      // R counts the samples until the profile next falls. A weak rise is accepted only if that
      // takes more than 3 samples but less than a pitch; one above 50 needs no such support.
      int R = 0;
      for (int j = k + 1; j < n; ++j) {
        ++R;
        if (D[j] < 0) break;
      }
      if (D[k] > 50 || (D[k] >= 0 && D[k] < 50 && R > 3 && R < d)) {
        while (k > 1 && D[k] > D[k - 1]) --k;
        // The walk back stops one sample before the rise began, hence the + 1: for changes 0, 5,
        // 20, 10 it goes from the 20 to the 0, and the sample of the 5 is returned.
        return p0 + k + 1;
      }
    }
  } else {
    // Mirror image of the near side: the scan runs from the far border downwards and the walk back
    // goes upwards.
    const double floor = std::max(static_cast<double>(static_cast<int>(D[n - 2] + 2)), 2.0);
    for (int k = n - 3; k > 2; --k) {
      if (!(D[k] > floor && D[k] > D[k - 1])) continue;
      int R = 0;
      for (int j = k - 1; j >= 0; --j) {
        ++R;
        if (D[j] < 0) break;
      }
      if (D[k] > 50 || (D[k] >= 0 && D[k] < 50 && R > 3 && R < d)) {
        while (k < n - 2 && D[k] > D[k + 1]) ++k;
        return p0 + k + 1;
      }
    }
  }
  return 0;
}

// Only ever sets code to 1 and never clears it, so the caller must initialise it.
Corner EstimateArrayCorner(int& code) {
  const Geometry& g = Geo();
  const int d = g.elDistance;
  const int left = FindArrayEdge(4, d, 1, 1), top = FindArrayEdge(4, d, 0, 1);
  const int right = FindArrayEdge(4, d, 4, 1), bottom = FindArrayEdge(4, d, 2, 1);
  const int width = right - left, height = bottom - top;
  // The measured extent may differ from the nominal one by 5 pitches: 4 subarrays 450 apart with
  // 20 elements at pitch 20 must span 1650 to 1850 pixels.
  const int wl = (g.NumAryHorz - 1) * g.arDistanceX + d * (g.NumElmHorz - 5);
  const int wh = (g.NumAryHorz - 1) * g.arDistanceX + d * (g.NumElmHorz + 5);
  const int hl = (g.NumAryVert - 1) * g.arDistanceY + d * (g.NumElmVert - 5);
  const int hh = (g.NumAryVert - 1) * g.arDistanceY + d * (g.NumElmVert + 5);
  if (width < wl || width > wh || height < hl || height > hh) code = 1;
  // Starts 10 pixels before the edge to leave the line search some margin. An edge that was not
  // found is 0, stays 0 and leads to code 1 below.
  Corner c{left > 10 ? left - 10 : left, top > 10 ? top - 10 : top};
  if (c.x <= 0 || c.y <= 0) code = 1;
  return c;
}

// Splits the strip into two halves and profiles 50 positions in each. A line is accepted when one
// half shows a rise with a matching fall and the other half supports it, so a speck in one half is
// not enough.
int FindElementLineStart(int x, int y, int extent, int lineCount, bool byColumns) {
  const int h = extent / 2, m = h - 10;
  if (m <= 0) return 0;
  // The strips must lie inside the recordings.
  const int alongEnd = (byColumns ? x : y) + 50, acrossEnd = (byColumns ? y : x) + h + m;
  if (x < 0 || y < 0 || alongEnd > (byColumns ? Width() : Height()) || acrossEnd > (byColumns ? Height() : Width()))
    return -1;
  std::vector<double> p1(50), p2(50);
  for (int k = 0; k < 50; ++k) {
    long long a = 0, b = 0;
    for (int j = 0; j < m; ++j) {
      if (byColumns) {
        a += GridIntensity1(x + k, y + j);
        b += GridIntensity1(x + k, y + h + j);
      } else {
        a += GridIntensity1(x + j, y + k);
        b += GridIntensity1(x + h + j, y + k);
      }
    }
    p1[k] = static_cast<double>(a) / m;
    p2[k] = static_cast<double>(b) / m;
  }
  const int window = lineCount == 11 ? 4 : 3;
  MedianFilter1D(p1.data(), 50, window);
  MedianFilter1D(p2.data(), 50, window);
  double s1[50] = {}, s2[50] = {};
  for (int p = 2; p <= 47; ++p) {
    s1[p] = p1[p] - p1[p - 1];
    s2[p] = p2[p] - p2[p - 1];
  }
  // Steps exist for positions 2 to 47; neighbours outside that range are treated as no objection
  // to a peak.
  auto present = [](int i) { return i >= 2 && i <= 47; };
  auto rise = [&](const double* s, int p) {
    return present(p) && (!present(p - 2) || s[p] > s[p - 2]) && (!present(p + 2) || s[p] > s[p + 2]) && s[p] > 7;
  };
  auto negative = [&](const double* s, int i) { return present(i) && s[i] < 0; };
  const int c = lineCount;
  auto passes = [&](const double* a, const double* b, int p) {
    if (!rise(a, p)) return false;
    bool fall = false;
    // The fall must come within 2 pixels of the expected line width: for a lineCount of 9, 7 to 11
    // pixels after the rise.
    for (int q = c - 2; q <= c + 2 && !fall; ++q) fall = negative(a, p + q);
    if (!fall) return false;
    for (int i = p - 2; i <= p + 2; ++i)
      if (rise(b, i) || negative(b, i + c - 1) || negative(b, i + c) || negative(b, i + c + 1)) return true;
    return false;
  };
  for (int p = 2; p <= 47; ++p)
    if (passes(s1, s2, p) || passes(s2, s1, p)) return (byColumns ? x : y) + p;
  return 0;
}

// Fits the comb over a whole pitch, then checks that its first tooth really precedes an element.
// If not, it moves on one period at a time, at most windows periods in total, and repeats the fit
// close to the confirmed start.
int FitElementComb(const std::vector<int>& profile, int n, int windows, double& first, double& last) {
  try {
    const int d = Geo().combPeriods[0];
    Comb comb = CombSearch(profile, n, 0, d + 1);
    bool confirmed = false;
    if (profile.size() >= 4) {
      Stats reference = Of(profile, 0, 4);
      const int start = std::max(static_cast<int>(comb.u) - 1, 0);
      const auto w0 = Window(profile, start, static_cast<int>(comb.u + comb.t) + 1);
      if (IsElementWindow(w0)) {
        confirmed = true;
        comb.u = start;
      } else {
        reference = Of(w0, 0, static_cast<int>(w0.size()));
        for (int i = 1; i < windows && !confirmed; ++i) {
          const int a = static_cast<int>(i * comb.t + comb.u), b = static_cast<int>((i + 1) * comb.t + comb.u);
          const auto w = Window(profile, a, b);
          if (IsElementAfter(reference, w)) {
            confirmed = true;
            comb.u = a;
          } else {
            reference = Of(w, 0, static_cast<int>(w.size()));
          }
        }
      }
    }
    if (confirmed) {
      const double u = comb.u;
      // The second search is confined to about a quarter pitch either side, so it cannot slip to a
      // neighbouring element: with d = 20 it covers u - 4 to u + 4.
      comb = CombSearch(profile, n, std::max(u - (d - 1) / 4, 0.0), u + (d + 1) / 4);
    }
    // Teeth mark gaps, so centres lie half a period later: u = 3, t = 20 and n = 10 give 13 and
    // 193.
    first = comb.u + comb.t / 2;
    last = comb.u + comb.t / 2 + (n - 1) * comb.t;
    return confirmed ? 0 : 2;
  } catch (...) {
    return 1;
  }
}

// The results are relative to (x, y), and the caller must add the corner. A negative corner
// returns before the outputs are written.
int FitSubarrayBox(int x, int y, int windows, double& top, double& bottom, double& left, double& right) {
  if (x < 0 || y < 0) return 100;
  const Geometry& g = Geo();
  const int d = g.elDistance;
  // One pixel more per element than the pitch, to hold the widest comb period.
  const int w = g.NumElmHorz * (d + 1), h = g.NumElmVert * (d + 1);
  const int a = FitElementComb(RowProfile(y, h, x, w), g.NumElmVert, windows, top, bottom);
  const int b = FitElementComb(ColumnProfile(x, w, y, h), g.NumElmHorz, windows, left, right);
  return a + b;
}

// Acts as a toggle: when the record already has grids it clears them and returns without gridding,
// so a new layout takes a second call.
int AutogridFromPoint(int x, int y, int& code) {
  GridRecord& record = Document().grid;
  Geometry& g = record.geometry;
  const int d = g.elDistance;
  g.combPeriods[0] = d;
  g.combPeriods[1] = d + 1;
  g.combPeriods[2] = d - 1;
  if (!record.grids.empty()) {
    record.grids.clear();
    if (View().refresh) View().refresh();
    return code;
  }
  const int W = Width(), H = Height();
  const int lc = g.elSize == 13 ? 11 : 9;
  const int wsa = g.NumElmHorz * d, hsa = g.NumElmVert * d;
  std::vector<GridBox> boxes(static_cast<std::size_t>(std::max(0, g.NumAryHorz * g.NumAryVert)));
  bool stopped = false;
  try {
    int x1 = FindElementLineStart(x, y, hsa, lc, true);
    if (x1 <= 0) x1 = x;
    int y1 = FindElementLineStart(x1, y, wsa, lc, false);
    if (y1 <= 0) y1 = y;
    double t = 0, b = 0, l = 0, r = 0;
    code = FitSubarrayBox(x1 - d / 2, y1 - d / 2, 2, t, b, l, r);
    // This first box anchors the nominal positions of the others; it is replaced once subarray 0
    // has been fitted in the loop.
    GridBox box0{x1 - d / 2 + l, y1 - d / 2 + t, x1 - d / 2 + r, y1 - d / 2 + b, 0, 0};
    std::vector<int> rightOf(g.NumAryHorz, 0), bottomOf(g.NumAryHorz, 0);
    for (int row = 0; row < g.NumAryVert && !stopped; ++row) {
      int previousRight = 0;
      for (int col = 0; col < g.NumAryHorz; ++col) {
        const int px = static_cast<int>(col * g.arDistanceX + box0.left);
        const int py = static_cast<int>(row * g.arDistanceY + box0.top);
        if (px >= W || py >= H) {
          code = 7;
          stopped = true;
          break;
        }
        // The search starts one and a half pitches before the nominal position, but at least 3
        // pixels beyond the previous box in the row and the one above, so it cannot catch their
        // elements again.
        int sx = std::max(px - (d + d / 2), 1), sy = std::max(py - (d + d / 2), 1);
        if (col > 0) sx = std::max(sx, previousRight + 3);
        if (row > 0) sy = std::max(sy, bottomOf[col] + 3);
        // Codes 4 and 2 are set only while code is 0, so the first warning survives; codes 7 and 8
        // overwrite it and stop the walk.
        if (code == 0 && ((col > 0 && px + d < previousRight + d / 2) || (row > 0 && py + d < bottomOf[col] + d / 2)))
          code = 4;
        if (sx + wsa >= W || sy + hsa >= H) {
          code = 8;
          stopped = true;
          break;
        }
        int fx = FindElementLineStart(sx, sy, hsa, lc, true);
        int fy = FindElementLineStart(sx, sy, wsa, lc, false);
        // A failed line search falls back to just before the nominal position, near enough not to
        // raise code 2 below.
        if (fx <= 0) fx = px - d / 2 - 3;
        if (fy <= 0) fy = py - d / 2 - 3;
        if (code == 0 && (std::abs(d / 2 + fx - px) > d + d / 4 || std::abs(d / 2 + fy - py) > d + d / 4)) code = 2;
        // Keeping the corner at 1 or more means FitSubarrayBox cannot refuse it.
        const int ox = std::max(fx - d / 2, 1), oy = std::max(fy - d / 2, 1);
        FitSubarrayBox(ox, oy, 2, t, b, l, r);
        GridBox box{ox + l, oy + t, ox + r, oy + b, 0, 0};
        boxes[static_cast<std::size_t>(col + row * g.NumAryHorz)] = box;
        if (row == 0 && col == 0) box0 = box;
        previousRight = static_cast<int>(box.right);
        rightOf[col] = previousRight;
        bottomOf[col] = static_cast<int>(box.bottom);
      }
    }
  } catch (...) {
    code = 5;
  }
  // A stopped walk stores nothing and the record's list stays empty. After an exception the boxes
  // are stored, those not reached with their default values.
  if (!stopped) record.grids = boxes;
  if (View().refresh) View().refresh();
  return code;
}

int Autogrid() {
  int code = 0;
  const Corner c = EstimateArrayCorner(code);
  // With both coordinates 0 there is no starting point, and code is already 1.
  if (c.x > 0 || c.y > 0) return AutogridFromPoint(c.x, c.y, code);
  return code;
}

// The first box's fit code, a sum over two axes, also arrives here: two unconfirmed axes give 4,
// and the 100 of a negative corner gets the default text.
std::string AutogridMessage(int code) {
  switch (code) {
    case 0:
      return "Autogrid successful";
    case 1:
      return "Possible gridding error on one or more subarrays. Error code 1.";
    case 2:
      return "Possible error in top left corner calculation.";
    case 3:
      return "Possible displacement of pens.";
    case 4:
      return "Possible gridding error on one or more subarrays. Error code 4.";
    case 5:
      return "Autogrid Internal error.";
    case 6:
      return "Error gridding a subarray.";
    case 7:
      return "Wrong grid parameters.";
    case 8:
      return "Possible gridding error on one or more subarrays. Check grid parameters. Error code 8.";
    default:
      return "Autogrid unknown error.";
  }
}

// Compares at most the first four boxes, exactly and without tolerance. Differing list lengths do
// not count as a change, nor does an empty list on either side.
int GridListChanged(const std::vector<GridBox>& grids, const std::vector<GridBox>& reference) {
  if (grids.empty() || reference.empty()) return 0;
  const std::size_t n = std::min({grids.size(), reference.size(), std::size_t{4}});
  for (std::size_t i = 0; i < n; ++i)
    if (grids[i].left != reference[i].left || grids[i].top != reference[i].top ||
        grids[i].right != reference[i].right || grids[i].bottom != reference[i].bottom)
      return 1;
  return 0;
}

std::string GriddingLogFolder(const std::string& rootFolder) {
  std::string base = rootFolder;
  const bool network = rootFolder.size() > 2 && (rootFolder[0] == '\\' || rootFolder[0] == '/') &&
                       (rootFolder[1] == '\\' || rootFolder[1] == '/');
  if (network) {
    // The search starts behind the two leading separators, so \\server\slides is cut to \\server;
    // without a further separator the whole root is kept.
    const auto end = rootFolder.find_first_of("\\/", 2);
    base = rootFolder.substr(0, end);
  }
  // A local root keeps the log below itself rather than at the top of its
  // drive: on this platform the top of the file system is no folder a lab
  // user may write to, and the log then stays with the slides it names.
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base + "/Arrabel/Automation/Duroviv";
}

bool LogGridding(bool failed, const std::string& rootFolder, const std::string& dataSource, const std::string& slide) {
  const std::string folder = GriddingLogFolder(rootFolder);
  std::error_code ec;
  std::filesystem::create_directories(platform::ResolvePath(folder), ec);
  LogChannel log("autogrid");
  log.SetNumbered(false);
  log.SetFilePath(folder + "\\gridding.log");
  // An existing folder is no error for create_directories. In unattended mode the message box is
  // skipped, since nobody is there to close it, and the false result alone reports the failure.
  if (ec || !log.SetTarget(LogChannel::File, "a")) {
    if (!Modes().unattended)
      platform::MessageBox("Can not save grid into the duroviv.log", " Inform an engineer !", platform::MB_OK);
    return false;
  }
  log.Add(failed ? "Autogrid failed.\t" : "Manually re-gridded.\t").Add(dataSource).Add("\t").Add(slide).EndLine();
  return true;
}

}  // namespace duroviv
