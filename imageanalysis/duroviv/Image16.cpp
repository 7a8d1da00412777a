#include "imageanalysis/duroviv/Image16.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace duroviv {

namespace {

std::atomic<int> threadLimit{0};

// Threads kept for the filters' loops: a filter of an 8192 x 8192 slide
// runs dozens of loops, and starting threads for each costs as much as a
// loop's work. One loop holds the pool at a time; a loop started while it is
// held (from a loop's body, or from another thread) gets threads of its own.
class LoopPool {
 public:
  static LoopPool& Instance() {
    static LoopPool* pool = new LoopPool;  // its threads live as long as the process
    return *pool;
  }

  // False when the pool is held by another loop.
  bool Run(int count, int threads, const std::function<void(int)>& body) {
    bool expected = false;
    if (!held_.compare_exchange_strong(expected, true)) return false;
    {
      std::lock_guard lock(mutex_);
      while (static_cast<int>(workers_.size()) < threads - 1) workers_.emplace_back([this] { Work(); });
      body_ = &body;
      count_ = count;
      next_ = 0;
      seats_ = threads - 1;
      ++generation_;
    }
    wake_.notify_all();
    // A failure here waits for the seated threads before it goes on up:
    // they still run the caller's body.
    std::exception_ptr failure;
    try {
      for (int i = next_++; i < count; i = next_++) body(i);
    } catch (...) {
      failure = std::current_exception();
      next_ = count;
    }
    {
      // Seats nobody took stay empty; the loop ends when those who sat down are done.
      std::unique_lock lock(mutex_);
      seats_ = 0;
      done_.wait(lock, [this] { return seated_ == 0; });
      body_ = nullptr;
    }
    held_ = false;
    if (failure) std::rethrow_exception(failure);
    return true;
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = generation_;
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (seats_ == 0) continue;
      --seats_;
      ++seated_;
      const std::function<void(int)>* body = body_;
      const int count = count_;
      lock.unlock();
      for (int i = next_++; i < count; i = next_++) (*body)(i);
      lock.lock();
      if (--seated_ == 0) done_.notify_all();
    }
  }

  std::atomic<bool> held_{false};
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(int)>* body_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int seats_ = 0, seated_ = 0;
  std::uint64_t generation_ = 0;
};

// Runs body(i) for i in 0..count-1 over the filter threads.
void ParallelFor(int count, const std::function<void(int)>& body) {
  int threads = std::min(FilterThreads(), count);
  if (threads <= 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  if (LoopPool::Instance().Run(count, threads, body)) return;
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < count; i = next++) body(i);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

// Row bands of about rowsPerBand rows, at least enough for every thread.
int BandCount(int height, int minRows) {
  int bands = std::max(1, FilterThreads() * 4);
  bands = std::min(bands, std::max(1, height / std::max(1, minRows)));
  return bands;
}

void BandRange(int band, int bands, int height, int& y0, int& y1) {
  y0 = static_cast<int>(static_cast<long long>(height) * band / bands);
  y1 = static_cast<int>(static_cast<long long>(height) * (band + 1) / bands);
}

template <class T>
inline T Min3(T a, T b, T c) {
  return std::min(std::min(a, b), c);
}
template <class T>
inline T Max3(T a, T b, T c) {
  return std::max(std::max(a, b), c);
}
template <class T>
inline T Med3(T a, T b, T c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The median of the clipped neighbourhood, for the image's edges.
std::uint16_t EdgeMedian(const Image16& s, int x, int y) {
  std::uint16_t v[9];
  int n = 0;
  for (int yy = std::max(0, y - 1); yy <= std::min(s.Height() - 1, y + 1); ++yy)
    for (int xx = std::max(0, x - 1); xx <= std::min(s.Width() - 1, x + 1); ++xx) v[n++] = s.At(xx, yy);
  // At most nine values: insertion sort.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && v[j - 1] > v[j]; --j) std::swap(v[j - 1], v[j]);
  if (n % 2) return v[n / 2];
  return static_cast<std::uint16_t>((static_cast<unsigned>(v[n / 2 - 1]) + v[n / 2]) >> 1);
}

std::uint16_t EdgeSpike(const Image16& s, int x, int y) {
  std::uint16_t p = s.At(x, y);
  bool any = false;
  std::uint16_t lo = 65535, hi = 0;
  for (int yy = std::max(0, y - 1); yy <= std::min(s.Height() - 1, y + 1); ++yy)
    for (int xx = std::max(0, x - 1); xx <= std::min(s.Width() - 1, x + 1); ++xx) {
      if (xx == x && yy == y) continue;
      any = true;
      lo = std::min(lo, s.At(xx, yy));
      hi = std::max(hi, s.At(xx, yy));
    }
  if (!any) return p;
  return std::min(std::max(p, lo), hi);
}

template <class F>
void ForEachEdgePixel(int w, int h, F f) {
  for (int x = 0; x < w; ++x) {
    f(x, 0);
    if (h > 1) f(x, h - 1);
  }
  for (int y = 1; y < h - 1; ++y) {
    f(0, y);
    if (w > 1) f(w - 1, y);
  }
}

struct MinOp {
  template <class T>
  static T Of(T a, T b) {
    return std::min(a, b);
  }
};
struct MaxOp {
  template <class T>
  static T Of(T a, T b) {
    return std::max(a, b);
  }
};

// The large element works on pixels with the top bit flipped, as signed
// values, whose minimum and maximum the processor has as one instruction.
inline std::int16_t Flip(std::uint16_t v) {
  return static_cast<std::int16_t>(v ^ 0x8000u);
}
inline std::uint16_t Unflip(std::int16_t v) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) ^ 0x8000u);
}

// The distinct widths ascending and, per element row, the index of its width.
void DistinctWidths(const std::vector<int>& widths, std::vector<int>& distinct, std::vector<int>& index) {
  distinct = widths;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  index.clear();
  for (int w : widths)
    index.push_back(static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), w) - distinct.begin()));
}

// Horizontal runs of every distinct width of one source row, over a column
// strip padded by c on each side, with the narrower run reused for the next
// width: two shifted values when the step is below the narrower width,
// three when it is below twice that.
template <class Op>
void RowRuns(const std::uint16_t* row, int width, int xs, int sw, int c, const std::vector<int>& distinct,
             std::int16_t* a, std::int16_t* b, std::int16_t* out) {
  const int L = sw + 2 * c;
  for (int i = 0; i < L; ++i) a[i] = Flip(row[std::clamp(xs - c + i, 0, width - 1)]);
  std::int16_t* cur = a;
  std::int16_t* nxt = b;
  int u = 1;
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    const int w = distinct[k];
    while (u < w) {
      const int step = std::min(w, 3 * u);
      const int d = step - u, s = d / 2, h = step / 2;
      if (d < u) {
        for (int i = h; i < L - h; ++i) nxt[i] = Op::Of(cur[i - s], cur[i + s]);
      } else {
        for (int i = h; i < L - h; ++i) nxt[i] = Op::Of(Op::Of(cur[i - s], cur[i]), cur[i + s]);
      }
      std::swap(cur, nxt);
      u = step;
    }
    std::memcpy(out + k * sw, cur + c, sizeof(std::int16_t) * sw);
  }
}

template <class Op>
void Morphology(const Image16& src, Image16& dst, const std::vector<int>& widths) {
  const int W = src.Width(), H = src.Height();
  const int d = static_cast<int>(widths.size()), c = d / 2;
  std::vector<int> distinct, widx;
  DistinctWidths(widths, distinct, widx);
  const int D = static_cast<int>(distinct.size());
  // A strip keeps its ring of runs (D widths x d rows) within about 1 MB.
  const long long budget = 1 << 20;
  int sw = static_cast<int>(std::min<long long>(W, budget / (2LL * D * d)));
  sw = std::max(sw, std::min(W, 128));
  const int strips = (W + sw - 1) / sw;
  const int bands = std::max(1, std::min(BandCount(H, 4 * d), (FilterThreads() * 4 + strips - 1) / strips));
  ParallelFor(strips * bands, [&](int task) {
    const int strip = task % strips, band = task / strips;
    const int xs = strip * sw, xw = std::min(sw, W - xs);
    int y0, y1;
    BandRange(band, bands, H, y0, y1);
    if (y0 >= y1) return;
    const int L = sw + 2 * c;
    std::vector<std::int16_t> a(L), b(L), ring(static_cast<std::size_t>(d) * D * sw), acc(sw);
    std::vector<int> ringRow(d, -1);
    std::vector<const std::int16_t*> rows(d);
    for (int y = y0; y < y1; ++y) {
      for (int k = 0; k < d; ++k) {
        // Rows beyond the image repeat an edge row whose run is at least as
        // wide (the disc widens towards its middle), which adds nothing.
        const int r = std::clamp(y - c + k, 0, H - 1);
        const int slot = r % d;
        std::int16_t* base = ring.data() + static_cast<std::size_t>(slot) * D * sw;
        if (ringRow[slot] != r) {
          RowRuns<Op>(src.Row(r), W, xs, sw, c, distinct, a.data(), b.data(), base);
          ringRow[slot] = r;
        }
        rows[k] = base + static_cast<std::size_t>(widx[k]) * sw;
      }
      std::memcpy(acc.data(), rows[0], sizeof(std::int16_t) * xw);
      std::int16_t* __restrict a = acc.data();
      int k = 1;
      // Four rows a pass, so that the running result is read and written
      // once for every four rows.
      for (; k + 3 < d; k += 4) {
        const std::int16_t *p0 = rows[k], *p1 = rows[k + 1], *p2 = rows[k + 2], *p3 = rows[k + 3];
        for (int x = 0; x < xw; ++x) a[x] = Op::Of(Op::Of(a[x], Op::Of(p0[x], p1[x])), Op::Of(p2[x], p3[x]));
      }
      for (; k < d; ++k) {
        const std::int16_t* p = rows[k];
        for (int x = 0; x < xw; ++x) a[x] = Op::Of(a[x], p[x]);
      }
      std::uint16_t* o = dst.Row(y) + xs;
      for (int x = 0; x < xw; ++x) o[x] = Unflip(acc[x]);
    }
  });
}

// One source row's runs of 3 and of 5 around each pixel, the edge pixels
// repeated. Plain unsigned loops, which the vectoriser turns into one
// minimum or maximum per eight pixels where the processor has the unsigned
// 16-bit form (SSE4.1), and into a saturating subtraction where it has not.
template <class Op>
[[gnu::always_inline]] inline void DiscRowRuns(const std::uint16_t* __restrict s, int W, std::uint16_t* __restrict o3,
                                               std::uint16_t* __restrict o5) {
  auto at = [&](int i) { return s[std::clamp(i, 0, W - 1)]; };
  auto edge = [&](int x) {
    const std::uint16_t m3 = Op::Of(Op::Of(at(x - 1), at(x)), at(x + 1));
    o3[x] = m3;
    o5[x] = Op::Of(Op::Of(m3, at(x - 2)), at(x + 2));
  };
  const int inner = std::min(2, W);
  for (int x = 0; x < inner; ++x) edge(x);
  for (int x = 2; x < W - 2; ++x) {
    const std::uint16_t m3 = Op::Of(Op::Of(s[x - 1], s[x]), s[x + 1]);
    o3[x] = m3;
    o5[x] = Op::Of(Op::Of(m3, s[x - 2]), s[x + 2]);
  }
  for (int x = std::max(inner, W - 2); x < W; ++x) edge(x);
}

// Two output rows from the runs of rows y-2..y+3: the middle pair's runs of
// 5 are combined once for both.
template <class Op>
[[gnu::always_inline]] inline void DiscRowPair(const std::uint16_t* const* r3, const std::uint16_t* const* r5,
                                               std::uint16_t* __restrict o0, std::uint16_t* __restrict o1,
                                               int W) {
  const std::uint16_t *a0 = r3[0], *a1 = r3[1], *a4 = r3[4], *a5 = r3[5];
  const std::uint16_t *b1 = r5[1], *b2 = r5[2], *b3 = r5[3], *b4 = r5[4];
  for (int x = 0; x < W; ++x) {
    const std::uint16_t m = Op::Of(b2[x], b3[x]);
    o0[x] = Op::Of(Op::Of(a0[x], a4[x]), Op::Of(b1[x], m));
    o1[x] = Op::Of(Op::Of(a1[x], a5[x]), Op::Of(b4[x], m));
  }
}

template <class Op>
[[gnu::always_inline]] inline void DiscRow(const std::uint16_t* const* r3, const std::uint16_t* const* r5,
                                           std::uint16_t* __restrict o, int W) {
  const std::uint16_t *a0 = r3[0], *a4 = r3[4], *b1 = r5[1], *b2 = r5[2], *b3 = r5[3];
  for (int x = 0; x < W; ++x) o[x] = Op::Of(Op::Of(Op::Of(a0[x], a4[x]), Op::Of(b1[x], b2[x])), b3[x]);
}

// The 21-pixel disc over rows y0..y1 as the union of a 5 x 3 and a 3 x 5
// rectangle: each source row's runs once into a ring of six rows.
template <class Op>
[[gnu::always_inline]] inline void DiscBandOf(const Image16& src, Image16& dst, int y0, int y1) {
  const int W = src.Width(), H = src.Height();
  constexpr int kRing = 6;
  std::vector<std::uint16_t> runs(2 * kRing * static_cast<std::size_t>(W));
  int slotRow[kRing] = {-1, -1, -1, -1, -1, -1};
  const std::uint16_t *r3[kRing], *r5[kRing];
  for (int y = y0; y < y1; y += 2) {
    const int rows = std::min(2, y1 - y) + 4;
    for (int k = 0; k < rows; ++k) {
      const int r = std::clamp(y - 2 + k, 0, H - 1), slot = r % kRing;
      std::uint16_t* o3 = runs.data() + static_cast<std::size_t>(slot) * 2 * W;
      if (slotRow[slot] != r) {
        DiscRowRuns<Op>(src.Row(r), W, o3, o3 + W);
        slotRow[slot] = r;
      }
      r3[k] = o3;
      r5[k] = o3 + W;
    }
    if (rows == 6) {
      DiscRowPair<Op>(r3, r5, dst.Row(y), dst.Row(y + 1), W);
    } else {
      DiscRow<Op>(r3, r5, dst.Row(y), W);
    }
  }
}

template <class Op>
void DiscBand(const Image16& src, Image16& dst, int y0, int y1) {
  DiscBandOf<Op>(src, dst, y0, y1);
}

#if defined(__x86_64__) || defined(__i386__)
template <class Op>
__attribute__((target("sse4.1"))) void DiscBandSse41(const Image16& src, Image16& dst, int y0, int y1) {
  DiscBandOf<Op>(src, dst, y0, y1);
}
#endif

template <class Op>
void Disc21(const Image16& src, Image16& dst) {
  auto band = &DiscBand<Op>;
#if defined(__x86_64__) || defined(__i386__)
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  if (sse41) band = &DiscBandSse41<Op>;
#endif
  ForRowBands(src.Height(), 32, [&](int y0, int y1) { band(src, dst, y0, y1); });
}

// A small square: D rows combined down each column, then D columns across,
// the edge rows and columns repeated.
template <class Op, int D>
void SmallSquare(const Image16& src, Image16& dst) {
  const int W = src.Width(), H = src.Height(), c = D / 2;
  ForRowBands(H, 4 * D, [&](int y0, int y1) {
    std::vector<std::int16_t> column(static_cast<std::size_t>(W) + 2 * c);
    std::int16_t* __restrict v = column.data() + c;
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* r[D];
      for (int k = 0; k < D; ++k) r[k] = src.Row(std::clamp(y - c + k, 0, H - 1));
      for (int x = 0; x < W; ++x) {
        std::int16_t m = Flip(r[0][x]);
        for (int k = 1; k < D; ++k) m = Op::Of(m, Flip(r[k][x]));
        v[x] = m;
      }
      for (int i = 1; i <= c; ++i) {
        v[-i] = v[0];
        v[W - 1 + i] = v[W - 1];
      }
      const std::int16_t* p = column.data();
      std::uint16_t* __restrict o = dst.Row(y);
      for (int x = 0; x < W; ++x) {
        std::int16_t m = p[x];
        for (int j = 1; j < D; ++j) m = Op::Of(m, p[x + j]);
        o[x] = Unflip(m);
      }
    }
  });
}

// The square of that diameter through SmallSquare; false for a larger one.
template <class Op>
bool SmallSquareOf(const Image16& src, Image16& dst, int diameter) {
  switch (diameter) {
    case 1: SmallSquare<Op, 1>(src, dst); return true;
    case 3: SmallSquare<Op, 3>(src, dst); return true;
    case 5: SmallSquare<Op, 5>(src, dst); return true;
    case 7: SmallSquare<Op, 7>(src, dst); return true;
    case 9: SmallSquare<Op, 9>(src, dst); return true;
    default: return false;
  }
}

// A private copy of the source when the filter writes over it.
const Image16& SourceFor(const Image16& source, const Image16& target, Image16& copy, bool& ok) {
  ok = true;
  if (&source != &target) return source;
  if (source.PixelCount() == 0) return source;
  if (!copy.Allocate(source.Width(), source.Height())) {
    ok = false;
    return source;
  }
  copy.CopyFrom(source);
  return copy;
}

// Erosion or dilation over the 21-pixel disc, through a copy when in place.
template <class Op>
int Disc21Filter(const Image16& source, Image16& target) {
  Image16 copy;
  bool ok;
  const Image16& src = SourceFor(source, target, copy, ok);
  if (!ok) return 0;
  if (src.PixelCount()) Disc21<Op>(src, target);
  return 1;
}

}  // namespace

int FilterThreads() {
  int limit = threadLimit.load();
  if (limit > 0) return limit;
  // The processors this process may run on, which a container or taskset
  // can make fewer than the machine's: more threads than those only queue.
  static const unsigned usable = [] {
    unsigned n = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
      n = std::min(n ? n : 1u, static_cast<unsigned>(CPU_COUNT(&set)));
#endif
    return n;
  }();
  return static_cast<int>(std::max(1u, std::min(16u, usable)));
}

void SetFilterThreads(int n) {
  threadLimit = std::max(0, n);
}

void ForRowBands(int height, int minRows, const std::function<void(int, int)>& body) {
  const int bands = BandCount(height, minRows);
  ParallelFor(bands, [&](int band) {
    int y0, y1;
    BandRange(band, bands, height, y0, y1);
    if (y0 < y1) body(y0, y1);
  });
}

Image16::~Image16() {
  FreePixels();
}

bool Image16::Allocate(int width, int height) {
  return AllocateRows(width, height, 1);
}

bool Image16::AllocateDouble(int width, int height) {
  return AllocateRows(width, height, 2);
}

bool Image16::AllocateRows(int width, int height, int buffers) {
  FreePixels();
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
  auto* p = static_cast<std::uint16_t*>(
      std::malloc(sizeof(std::uint16_t) * static_cast<std::size_t>(width) * height * buffers));
  if (!p) return false;
  pixels_ = p;
  width_ = width;
  height_ = height;
  owns_ = true;
  return true;
}

void Image16::FreePixels() {
  if (owns_) std::free(pixels_);
  pixels_ = nullptr;
  width_ = height_ = 0;
  owns_ = false;
}

int Image16::IsValid() const {
  if (width_ < 0 || height_ < 0 || width_ > kMaxImageSide || height_ > kMaxImageSide) return 0;
  return (pixels_ != nullptr) || PixelCount() == 0;
}

void Image16::CopyFrom(const Image16& other) {
  if (!other.IsValid() || !SameSize(other) || PixelCount() == 0 || this == &other) return;
  std::memcpy(pixels_, other.pixels_, sizeof(std::uint16_t) * PixelCount());
}

void Image16::SubtractClip(const Image16& other) {
  if (!other.IsValid() || !SameSize(other) || PixelCount() == 0) return;
  ForRowBands(height_, 16, [&](int y0, int y1) {
    const std::size_t from = static_cast<std::size_t>(y0) * width_, to = static_cast<std::size_t>(y1) * width_;
    std::uint16_t* p = pixels_;
    const std::uint16_t* q = other.pixels_;
    for (std::size_t i = from; i < to; ++i) p[i] = static_cast<std::uint16_t>(p[i] > q[i] ? p[i] - q[i] : 0);
  });
}

int Image16::Resize(int width, int height) {
  if (!IsValid() || width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) return 0;
  if (width == width_ && height == height_) return 1;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (count == 0) {
    FreePixels();
    return 1;
  }
  void* p = owns_ ? std::realloc(pixels_, sizeof(std::uint16_t) * count) : std::malloc(sizeof(std::uint16_t) * count);
  if (!p) {
    FreePixels();
    return 0;
  }
  pixels_ = static_cast<std::uint16_t*>(p);
  owns_ = true;
  width_ = width;
  height_ = height;
  return 1;
}

int Image16::EnsurePixels() {
  if (pixels_) return 1;
  if (PixelCount() == 0) return 2;
  const int w = width_, h = height_;
  width_ = height_ = 0;
  return Allocate(w, h) ? 0 : 2;
}

void Image16::Attach(std::uint16_t* pixels, int width, int height) {
  FreePixels();
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  owns_ = false;
}

void Image16::Detach() {
  pixels_ = nullptr;
  width_ = height_ = 0;
  owns_ = false;
}

void Image16::CutHeight(int height) {
  if (height >= 0 && height < height_) height_ = height;
}

int Image16::Merge_Horizontally(const Image16& left, const Image16& right, int fill) {
  if (owns_) return 1;
  const int w = left.Width() + right.Width(), h = std::max(left.Height(), right.Height());
  if (w > kMaxImageSide || !Allocate(w, h)) return 1;
  const std::uint8_t byte = static_cast<std::uint8_t>(fill & 0xFF);
  std::memset(pixels_, byte, sizeof(std::uint16_t) * PixelCount());
  for (int y = 0; y < h; ++y) {
    if (y < left.Height() && left.Width() > 0) std::memcpy(Row(y), left.Row(y), sizeof(std::uint16_t) * left.Width());
    if (y < right.Height() && right.Width() > 0)
      std::memcpy(Row(y) + left.Width(), right.Row(y), sizeof(std::uint16_t) * right.Width());
  }
  return 0;
}

int Median3x3(const Image16& s, Image16& t) {
  const int W = s.Width(), H = s.Height();
  if (W <= 0 || H <= 0) return 1;
  if (W >= 3 && H >= 3) {
    ForRowBands(H - 2, 16, [&](int y0, int y1) {
      // Sorted down each column, as signed values (see Flip).
      std::vector<std::int16_t> lo(W), mid(W), hi(W);
      for (int y = y0 + 1; y < y1 + 1; ++y) {
        const std::uint16_t *a = s.Row(y - 1), *b = s.Row(y), *c = s.Row(y + 1);
        for (int x = 0; x < W; ++x) {
          const std::int16_t p = Flip(a[x]), q = Flip(b[x]), r = Flip(c[x]);
          const std::int16_t mn = std::min(p, q), mx = std::max(p, q);
          lo[x] = std::min(mn, r);
          hi[x] = std::max(mx, r);
          mid[x] = std::max(mn, std::min(mx, r));
        }
        std::uint16_t* o = t.Row(y);
        for (int x = 1; x < W - 1; ++x)
          o[x] = Unflip(Med3(Max3(lo[x - 1], lo[x], lo[x + 1]), Med3(mid[x - 1], mid[x], mid[x + 1]),
                             Min3(hi[x - 1], hi[x], hi[x + 1])));
      }
    });
  }
  ForEachEdgePixel(W, H, [&](int x, int y) { t.At(x, y) = EdgeMedian(s, x, y); });
  return 1;
}

int SpikeFilter(const Image16& s, Image16& t) {
  const int W = s.Width(), H = s.Height();
  if (W <= 0 || H <= 0) return 1;
  if (W >= 3 && H >= 3) {
    ForRowBands(H - 2, 16, [&](int y0, int y1) {
      std::vector<std::uint16_t> lo(W), hi(W);
      for (int y = y0 + 1; y < y1 + 1; ++y) {
        const std::uint16_t *a = s.Row(y - 1), *b = s.Row(y), *c = s.Row(y + 1);
        for (int x = 0; x < W; ++x) {
          lo[x] = std::min(a[x], c[x]);
          hi[x] = std::max(a[x], c[x]);
        }
        std::uint16_t* o = t.Row(y);
        for (int x = 1; x < W - 1; ++x) {
          const std::uint16_t mn = std::min(Min3(lo[x - 1], lo[x], lo[x + 1]), std::min(b[x - 1], b[x + 1]));
          const std::uint16_t mx = std::max(Max3(hi[x - 1], hi[x], hi[x + 1]), std::max(b[x - 1], b[x + 1]));
          o[x] = std::min(std::max(b[x], mn), mx);
        }
      }
    });
  }
  ForEachEdgePixel(W, H, [&](int x, int y) { t.At(x, y) = EdgeSpike(s, x, y); });
  return 1;
}

std::vector<int> DiscRowWidths(int diameter) {
  const int c = diameter / 2;
  std::vector<int> rows(static_cast<std::size_t>(2 * c + 1), 1);
  int x = 0, y = c, d = 3 - 2 * c;
  while (y >= x) {
    rows[c - x] = rows[c + x] = 2 * y + 1;
    rows[c - y] = rows[c + y] = 2 * x + 1;
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  return rows;
}

int GreyMorphology(const Image16& source, Image16& target, int diameter, int operation, int shape) {
  if (diameter <= 0 || diameter % 2 == 0) return 0;
  if (source.PixelCount() == 0) return 1;
  std::vector<int> widths = shape == 1 ? std::vector<int>(diameter, diameter) : DiscRowWidths(diameter);
  Image16 copy;
  bool ok;
  const Image16& src = SourceFor(source, target, copy, ok);
  if (!ok) return 0;
  try {
    if (shape == 1 && (operation == 1 ? SmallSquareOf<MaxOp>(src, target, diameter)
                                      : SmallSquareOf<MinOp>(src, target, diameter)))
      return 1;
    if (operation == 1)
      Morphology<MaxOp>(src, target, widths);
    else
      Morphology<MinOp>(src, target, widths);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int Erode5x5(const Image16& source, Image16& target) {
  return Disc21Filter<MinOp>(source, target);
}

int Dilate5x5(const Image16& source, Image16& target) {
  return Disc21Filter<MaxOp>(source, target);
}

int Log2Class(std::uint16_t v) {
  static const std::uint16_t upper[15] = {2, 5, 11, 22, 45, 90, 181, 362, 724, 1448, 2896, 5792, 11585, 23170, 65533};
  for (int k = 0; k < 15; ++k)
    if (v <= upper[k]) return k;
  return 15;
}

GaussKernel MakeGaussKernel(double sigma) {
  GaussKernel k;
  if (!(sigma > 0)) return k;
  std::vector<double> g;
  const double norm = sigma * std::sqrt(6.283185307078);
  auto weight = [&](int i) { return std::exp(-static_cast<double>(i) * i / (2 * sigma * sigma)) / norm; };
  g.push_back(weight(0));
  double area = 0;
  do {
    const int i = static_cast<int>(g.size());
    g.push_back(weight(i));
    area += (g[i - 1] + g[i]) / 2;
  } while (area < 0.495 && g.size() < 4096);
  if (!(g.back() > 0)) return k;
  k.scale = std::ceil(1 / g.back());
  const int n = static_cast<int>(g.size());
  k.taps.resize(2 * n - 1);
  for (int i = 0; i < n; ++i) {
    const double v = std::trunc(g[i] * k.scale);
    const auto tap = static_cast<std::uint16_t>(std::min(v, 65535.0));
    k.taps[n - 1 + i] = k.taps[n - 1 - i] = tap;
  }
  return k;
}

namespace {

// Division by the fixed sum of the taps through a reciprocal: with 32 bits
// when that is exact for every dividend up to sum x 65535 (the error of the
// reciprocal times the dividend stays below 2^32), else with 48 bits.
struct Divider {
  explicit Divider(std::uint32_t d) : divisor(d) {
    const std::uint64_t m32 = (std::uint64_t{1} << 32) / d + 1;
    const std::uint64_t e = m32 * d - (std::uint64_t{1} << 32);
    shift = (static_cast<std::uint64_t>(d) * 65535 * e < (std::uint64_t{1} << 32)) ? 32 : 48;
    m = ((std::uint64_t{1} << shift) / d) + 1;
    exact = shift == 32 || d < 4096;
  }
  std::uint32_t operator()(std::uint32_t x) const {
    return exact ? static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * m) >> shift) : x / divisor;
  }
  std::uint32_t divisor;
  std::uint64_t m;
  int shift;
  bool exact;
};

#if defined(__SSE2__)
// Eight sums of at most 32 bits times a 32-bit reciprocal, shifted down by
// 32: the high halves of the products of the even and the odd lanes, and
// the quotients (below 65536) packed through signed saturation after taking
// 32768 off, which leaves them flipped; unflip is 0x8000 in every lane to
// undo that, or nought to keep them so.
inline __m128i Quotients8(__m128i lo, __m128i hi, __m128i mm, __m128i unflip) {
  const __m128i high = _mm_set_epi32(-1, 0, -1, 0), half = _mm_set1_epi32(32768);
  const auto quotients = [&](__m128i a) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, mm), 32);
    const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(a, 32), mm), high);
    return _mm_sub_epi32(_mm_or_si128(even, odd), half);
  };
  return _mm_xor_si128(_mm_packs_epi32(quotients(lo), quotients(hi)), unflip);
}
#endif

// acc / divisor into out, for a whole row.
void DivideRow(const std::uint32_t* acc, std::uint16_t* out, int from, int to, const Divider& div) {
  if (div.exact && div.shift == 32) {
    const std::uint64_t m = div.m;
    int x = from;
#if defined(__SSE2__)
    const __m128i mm = _mm_set1_epi32(static_cast<int>(m)), flip = _mm_set1_epi16(static_cast<short>(0x8000));
    // A divisor of 1 has a factor beyond 32 bits.
    for (; m <= 0xFFFFFFFFu && x + 8 <= to; x += 8) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + x));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + x + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Quotients8(lo, hi, mm, flip));
    }
#endif
    for (; x < to; ++x) out[x] = static_cast<std::uint16_t>((static_cast<std::uint64_t>(acc[x]) * m) >> 32);
  } else {
    for (int x = from; x < to; ++x) out[x] = static_cast<std::uint16_t>(div(acc[x]));
  }
}

// out[x] = sum of taps[j] * rows[j][x] over the T rows, for x < count, the
// sum kept in a register: one pass over the output instead of one per tap.
template <int T>
void WeightRowsOf(const std::uint16_t* const* rows, const std::uint16_t* taps, std::uint32_t* __restrict out,
                  int count) {
  // 16-bit factors, so that the multiply widens 16 to 32 bits.
  std::uint16_t t[T];
  const std::uint16_t* r[T];
  for (int j = 0; j < T; ++j) {
    t[j] = taps[j];
    r[j] = rows[j];
  }
  for (int x = 0; x < count; ++x) {
    std::uint32_t sum = 0;
    for (int j = 0; j < T; ++j) sum += std::uint32_t{t[j]} * std::uint32_t{r[j][x]};
    out[x] = sum;
  }
}

#if defined(__SSE2__)
constexpr int kPairedTaps = 64;

// The same, two taps per multiply-add of signed 16-bit pairs: the pixels
// enter flipped, as value - 32768 (Flipped: the rows hold them so already),
// and 32768 times the taps' sum is added back. Exact while every tap is
// below 32768 and the taps' sum times 65535 fits 32 bits (as the plain sum
// needs too); the sums wrap as it does. Divided: each sum goes on, while
// still in a register, to its quotient through the 32-bit reciprocal m, as
// DivideRow takes it, into out16, flipped when flipOut. Pairs, when not
// nought, is (T + 1) / 2 fixed, so that the taps stay in registers.
template <bool Flipped, bool Divided, int Pairs>
void WeightRowsPairedOf(int T, const std::uint16_t* const* rows, const std::uint16_t* taps, std::uint32_t* out,
                      std::uint16_t* out16, std::uint32_t m, bool flipOut, int count) {
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000)), mm = _mm_set1_epi32(static_cast<int>(m));
  std::uint32_t tapSum = 0;
  for (int j = 0; j < T; ++j) tapSum += taps[j];
  const __m128i bias = _mm_set1_epi32(static_cast<int>(tapSum * 32768u));
  const int pairs = Pairs ? Pairs : (T + 1) / 2;
  __m128i pairTaps[kPairedTaps / 2];
  // A missing second row is the last row again, whose tap there is nought.
  const std::uint16_t* r[kPairedTaps];
  for (int p = 0; p < pairs; ++p) {
    const std::uint32_t second = 2 * p + 1 < T ? taps[2 * p + 1] : 0;
    pairTaps[p] = _mm_set1_epi32(static_cast<int>(taps[2 * p] | second << 16));
    r[2 * p] = rows[2 * p];
    r[2 * p + 1] = rows[std::min(2 * p + 1, T - 1)];
  }
  const auto load = [&](const std::uint16_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return Flipped ? v : _mm_xor_si128(v, flip);
  };
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    __m128i lo = bias, hi = bias;
    for (int p = 0; p < pairs; ++p) {
      const __m128i a = load(r[2 * p] + x), b = load(r[2 * p + 1] + x);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairTaps[p]));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairTaps[p]));
    }
    if constexpr (Divided) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out16 + x), Quotients8(lo, hi, mm, flipOut ? _mm_setzero_si128() : flip));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), hi);
    }
  }
  const std::uint16_t unflip = Flipped ? 0x8000 : 0;
  for (; x < count; ++x) {
    std::uint32_t sum = 0;
    for (int j = 0; j < T; ++j) sum += std::uint32_t{taps[j]} * std::uint32_t{static_cast<std::uint16_t>(rows[j][x] ^ unflip)};
    if constexpr (Divided) {
      out16[x] = static_cast<std::uint16_t>(((static_cast<std::uint64_t>(sum) * m) >> 32) ^ (flipOut ? 0x8000u : 0u));
    } else {
      out[x] = sum;
    }
  }
}

template <bool Flipped, bool Divided>
void WeightRowsPaired(int T, const std::uint16_t* const* rows, const std::uint16_t* taps, std::uint32_t* out,
                      std::uint16_t* out16, std::uint32_t m, bool flipOut, int count) {
  switch ((T + 1) / 2) {
    case 3: WeightRowsPairedOf<Flipped, Divided, 3>(T, rows, taps, out, out16, m, flipOut, count); break;
    case 4: WeightRowsPairedOf<Flipped, Divided, 4>(T, rows, taps, out, out16, m, flipOut, count); break;
    case 5: WeightRowsPairedOf<Flipped, Divided, 5>(T, rows, taps, out, out16, m, flipOut, count); break;
    case 6: WeightRowsPairedOf<Flipped, Divided, 6>(T, rows, taps, out, out16, m, flipOut, count); break;
    case 7: WeightRowsPairedOf<Flipped, Divided, 7>(T, rows, taps, out, out16, m, flipOut, count); break;
    default: WeightRowsPairedOf<Flipped, Divided, 0>(T, rows, taps, out, out16, m, flipOut, count); break;
  }
}

bool PairedTaps(int T, const std::uint16_t* taps) {
  return T > 0 && T <= kPairedTaps && std::all_of(taps, taps + T, [](std::uint16_t t) { return t < 32768; });
}

// Whether WeightRowsDivided takes these taps and this divider: the paired
// form and a 32-bit reciprocal.
bool DividedForm(int T, const std::uint16_t* taps, const Divider& div) {
  return PairedTaps(T, taps) && div.exact && div.shift == 32 && div.m <= 0xFFFFFFFFu;
}

// The rows' weighted sums divided straight into out, the rows and out
// flipped or not; false when DividedForm does not hold.
bool WeightRowsDivided(int T, const std::uint16_t* const* rows, bool flippedIn, const std::uint16_t* taps,
                       std::uint16_t* out, bool flipOut, int count, const Divider& div) {
  if (!DividedForm(T, taps, div)) return false;
  const auto m = static_cast<std::uint32_t>(div.m);
  if (flippedIn) {
    WeightRowsPaired<true, true>(T, rows, taps, nullptr, out, m, flipOut, count);
  } else {
    WeightRowsPaired<false, true>(T, rows, taps, nullptr, out, m, flipOut, count);
  }
  return true;
}
#endif

// The same for any number of taps: false when no fixed form has T taps.
bool WeightRows(int T, const std::uint16_t* const* rows, const std::uint16_t* taps, std::uint32_t* out, int count) {
#if defined(__SSE2__)
  if (PairedTaps(T, taps)) {
    WeightRowsPaired<false, false>(T, rows, taps, out, nullptr, 0, false, count);
    return true;
  }
#endif
  using Fixed = void (*)(const std::uint16_t* const*, const std::uint16_t*, std::uint32_t*, int);
  static constexpr Fixed fixed[] = {nullptr, nullptr,          nullptr, WeightRowsOf<3>, nullptr, WeightRowsOf<5>,
                                    nullptr, WeightRowsOf<7>,  nullptr, WeightRowsOf<9>, nullptr, WeightRowsOf<11>,
                                    nullptr, WeightRowsOf<13>, nullptr, WeightRowsOf<15>};
  if (T < 0 || T >= static_cast<int>(std::size(fixed)) || !fixed[T]) return false;
  fixed[T](rows, taps, out, count);
  return true;
}

}  // namespace

int GaussianSmooth(const Image16& source, Image16& destination, double sigma, const std::function<void(int)>& rowsDone) {
  if (!source.IsValid() || !destination.IsValid() || !source.SameSize(destination)) return 0;
  const GaussKernel kernel = MakeGaussKernel(sigma);
  if (kernel.taps.empty()) return 0;
  const int W = source.Width(), H = source.Height();
  if (W == 0 || H == 0) return 1;
  std::vector<std::uint32_t> taps(kernel.taps.begin(), kernel.taps.end());
  std::uint32_t sum = 0;
  for (auto t : taps) sum += t;
  if (sum == 0) sum = 1;
  const Divider div(sum);
  const int T = static_cast<int>(taps.size()), n = T / 2;
  Image16 copy;
  bool ok;
  const Image16& src = SourceFor(source, destination, copy, ok);
  if (!ok) return 0;
  // Near an edge only the taps inside count, divided by their own sum.
  auto edge = [&](auto get, int i, int count) {
    std::uint32_t acc = 0, used = 0;
    for (int j = -n; j <= n; ++j) {
      const int p = i + j;
      if (p < 0 || p >= count) continue;
      acc += taps[j + n] * get(p);
      used += taps[j + n];
    }
    return static_cast<std::uint16_t>(used ? acc / used : 0);
  };
  // The ring holds its rows flipped where both passes take the divided
  // form, which loads them so.
#if defined(__SSE2__)
  const bool flippedRing = DividedForm(T, kernel.taps.data(), div);
#else
  const bool flippedRing = false;
#endif
  const std::uint16_t ringFlip = flippedRing ? 0x8000 : 0;
  // One tick per output row, counted by whichever thread made it and passed
  // on by the calling thread (the only one that may move a progress bar).
  std::atomic<int> pendingRows{0};
  const std::thread::id caller = std::this_thread::get_id();
  auto rowDone = [&] {
    if (!rowsDone) return;
    pendingRows.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() == caller) rowsDone(pendingRows.exchange(0));
  };
  ForRowBands(H, 4 * T, [&](int y0, int y1) {
    // A ring of T rows smoothed across, then combined down.
    std::vector<std::uint16_t> ring(static_cast<std::size_t>(T) * W);
    std::vector<int> ringRow(T, -1);
    std::vector<std::uint32_t> acc(W), down(W);
    // The taps' rows of one row across, and of one row down.
    std::vector<const std::uint16_t*> rowPointers(T), ringPointers(T);
    std::vector<std::uint16_t> flipped;
    // One row across straight into its quotients, from a copy of the row
    // flipped once rather than at each of its T loads, into the ring flipped.
    auto acrossDivided = [&](const std::uint16_t* s, std::uint16_t* o) {
#if defined(__SSE2__)
      if (!flippedRing) return false;
      flipped.resize(W);
      for (int x = 0; x < W; ++x) flipped[x] = static_cast<std::uint16_t>(s[x] ^ 0x8000u);
      for (int j = 0; j < T; ++j) rowPointers[j] = flipped.data() + j;
      return WeightRowsDivided(T, rowPointers.data(), true, kernel.taps.data(), o, true, W - 2 * n, div);
#else
      return false;
#endif
    };
    auto across = [&](int r) -> const std::uint16_t* {
      std::uint16_t* o = ring.data() + static_cast<std::size_t>(r % T) * W;
      if (ringRow[r % T] == r) return o;
      ringRow[r % T] = r;
      const std::uint16_t* s = src.Row(r);
      if (W > 2 * n && !acrossDivided(s, o + n)) {
        for (int j = 0; j < T; ++j) rowPointers[j] = s + j;
        if (!WeightRows(T, rowPointers.data(), kernel.taps.data(), acc.data() + n, W - 2 * n)) {
          std::fill(acc.begin(), acc.end(), 0);
          for (int j = 0; j < T; ++j) {
            // 16-bit factors, so that the multiply widens 16 to 32 bits.
            const std::uint16_t t = kernel.taps[j];
            const std::uint16_t* sj = s + j;
            std::uint32_t* a = acc.data() + n;
            // Local bounds: the stores through a could otherwise alias them.
            const int count = W - 2 * n;
            for (int x = 0; x < count; ++x) a[x] += std::uint32_t{t} * std::uint32_t{sj[x]};
          }
        }
        DivideRow(acc.data(), o, n, W - n, div);
      }
      const auto edgeOf = [&](int x) { return static_cast<std::uint16_t>(edge([&](int p) { return s[p]; }, x, W) ^ ringFlip); };
      for (int x = 0; x < std::min(n, W); ++x) o[x] = edgeOf(x);
      for (int x = std::max(n, W - n); x < W; ++x) o[x] = edgeOf(x);
      return o;
    };
    for (int y = y0; y < y1; ++y) {
      rowDone();
      std::uint16_t* o = destination.Row(y);
      if (y >= n && y < H - n) {
        for (int j = 0; j < T; ++j) ringPointers[j] = across(y - n + j);
#if defined(__SSE2__)
        if (WeightRowsDivided(T, ringPointers.data(), flippedRing, kernel.taps.data(), o, false, W, div)) continue;
#endif
        if (WeightRows(T, ringPointers.data(), kernel.taps.data(), down.data(), W)) {
          DivideRow(down.data(), o, 0, W, div);
          continue;
        }
      }
      std::fill(down.begin(), down.end(), 0);
      std::uint32_t used = 0;
      for (int j = 0; j < T; ++j) {
        const int r = y - n + j;
        if (r < 0 || r >= H) continue;
        const std::uint16_t* a = across(r);
        const std::uint16_t t = kernel.taps[j];
        used += t;
        std::uint32_t* d = down.data();
        const int count = W;
        for (int x = 0; x < count; ++x) d[x] += std::uint32_t{t} * std::uint32_t{static_cast<std::uint16_t>(a[x] ^ ringFlip)};
      }
      if (y >= n && y < H - n) {
        DivideRow(down.data(), o, 0, W, div);
      } else {
        for (int x = 0; x < W; ++x) o[x] = static_cast<std::uint16_t>(used ? down[x] / used : 0);
      }
    }
  });
  if (rowsDone)
    if (const int left = pendingRows.exchange(0)) rowsDone(left);
  return 1;
}

}  // namespace duroviv
