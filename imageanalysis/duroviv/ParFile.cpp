#include "imageanalysis/duroviv/ParFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The byte shuffle is chosen when the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#define DUROVIV_BYTE_SHUFFLE 1
#include <tmmintrin.h>
#endif

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Progress.h"

namespace duroviv {

namespace {

// One code per grey level, so a block's codes come from one lookup each.
const std::array<std::uint8_t, 65536>& CodeTable() {
  static const auto table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (int v = 0; v < 65536; ++v) t[v] = static_cast<std::uint8_t>(Log2Class(static_cast<std::uint16_t>(v)));
    return t;
  }();
  return table;
}

constexpr std::uint8_t kEnd = 0xFF;
constexpr int kHeaderBytes = 32;

void Put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int LogCode(std::uint16_t value) {
  return CodeTable()[value];
}

namespace {

// Bit i of the words tells whether code i equals code i + 1, so runs and
// literals are measured by counting bits rather than comparing code by code.
void EqualNeighbours(const std::uint8_t* c, int n, std::uint64_t* words) {
  const int nwords = n / 64 + 2;
  for (int k = 0; k < nwords; ++k) words[k] = 0;
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 1));
    const auto mask = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
    words[i >> 6] |= mask << (i & 63);
  }
#endif
  for (; i < n; ++i) words[i >> 6] |= static_cast<std::uint64_t>(c[i] == c[i + 1]) << (i & 63);
}

// The 64 bits from bit q on.
inline std::uint64_t BitsFrom(const std::uint64_t* words, int q) {
  const int w = q >> 6, s = q & 63;
  return s ? words[w] >> s | words[w + 1] << (64 - s) : words[w];
}

// One token at p, its nibbles one to a byte at o: a run of up to seven
// equal codes (the last code never equals the end mark), a last lone code
// as a run of one, or a literal, which stops before a code that starts a
// run, at the end, or at seven codes. The codes consumed; o moves past the
// nibbles.
inline int TokenAt(const std::uint8_t* c, const std::uint64_t* equal, int p, int n, std::uint8_t*& o) {
  const std::uint64_t bits = BitsFrom(equal, p);
  if ((bits & 1) || p + 1 == n) {
    const int length = (bits & 1) ? std::min(7, 1 + std::countr_one(bits)) : 1;
    o[0] = static_cast<std::uint8_t>(8 + length);
    o[1] = c[p];
    o += 2;
    return length;
  }
  const int length = std::min({7, 1 + std::countr_zero(bits >> 1 | std::uint64_t{1} << 63), n - p});
  o[0] = static_cast<std::uint8_t>(length);
  std::memcpy(o + 1, c + p, 8);  // the codes are padded past the end
  o += length + 1;
  return length;
}

// A part of a block that starts and ends on token bounds, its nibbles
// written from o.
struct Segment {
  int p, end;
  std::uint8_t* o;
};

#if defined(DUROVIV_BYTE_SHUFFLE)
// The tokens that the next kWindow equal-neighbour bits settle, as one byte
// shuffle of the next sixteen codes with the token heads laid over it: the
// encoding then takes several tokens a step, with no branch.
constexpr int kWindow = 11;
struct TokenSteps {
  struct alignas(16) Step {
    std::uint8_t shuffle[16];
    std::uint8_t heads[16];
  };
  std::vector<Step> steps;
  std::vector<std::uint8_t> consumed, nibbles;
};

// The token starting at s of the window's bits: its length and whether a
// run, or 0 when bits past the window would decide it.
int SettledToken(unsigned bits, int s, bool& run) {
  if (s >= kWindow) return 0;
  run = (bits >> s & 1) != 0;
  int length = 1;
  while (length < 7) {
    // A run takes the next code while it equals the last; a literal while
    // the next code does not start a run.
    const int at = run ? s + length - 1 : s + length;
    if (at >= kWindow) return 0;
    if (((bits >> at & 1) != 0) != run) break;
    ++length;
  }
  return length;
}

const TokenSteps& Steps() {
  static const TokenSteps table = [] {
    TokenSteps t;
    const std::size_t keys = std::size_t{1} << kWindow;
    t.steps.resize(keys);
    t.consumed.resize(keys);
    t.nibbles.resize(keys);
    for (unsigned key = 0; key < keys; ++key) {
      TokenSteps::Step& step = t.steps[key];
      std::memset(step.shuffle, 0x80, 16);
      std::memset(step.heads, 0, 16);
      int s = 0, out = 0;
      for (;;) {
        bool run = false;
        const int length = SettledToken(key, s, run);
        const int nibbles = run ? 2 : length + 1;
        if (length == 0 || s + length > 16 || out + nibbles > 16) break;
        step.heads[out] = static_cast<std::uint8_t>(run ? 8 + length : length);
        for (int k = 0; k < nibbles - 1; ++k) step.shuffle[out + 1 + k] = static_cast<std::uint8_t>(s + k);
        out += nibbles;
        s += length;
      }
      t.consumed[key] = static_cast<std::uint8_t>(s);
      t.nibbles[key] = static_cast<std::uint8_t>(out);
    }
    return t;
  }();
  return table;
}

// One step of the shuffle: the tokens the window at q settles.
__attribute__((target("ssse3"), always_inline)) inline void ShuffleStep(const TokenSteps& t, const std::uint8_t* c,
                                                                         const std::uint8_t* bits, int& q,
                                                                         std::uint8_t*& w) {
  std::uint32_t window;
  std::memcpy(&window, bits + (q >> 3), 4);
  const unsigned key = window >> (q & 7) & ((1u << kWindow) - 1);
  const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + q));
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(t.steps[key].shuffle));
  const __m128i heads = _mm_load_si128(reinterpret_cast<const __m128i*>(t.steps[key].heads));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_or_si128(_mm_shuffle_epi8(codes, shuffle), heads));
  w += t.nibbles[key];
  q += t.consumed[key];
}

// The tokens of both segments while the window and sixteen codes stay short
// of each one's end, the two taken in turns so that one's step waits less on
// the last; p and o move on.
__attribute__((target("ssse3"))) void ShuffledTokens(const std::uint8_t* c, const std::uint64_t* equal,
                                                     Segment& first, Segment& second) {
  const TokenSteps& t = Steps();
  const auto* bits = reinterpret_cast<const std::uint8_t*>(equal);
  int q0 = first.p, q1 = second.p;
  std::uint8_t *w0 = first.o, *w1 = second.o;
  while (q0 + 17 <= first.end && q1 + 17 <= second.end) {
    ShuffleStep(t, c, bits, q0, w0);
    ShuffleStep(t, c, bits, q1, w1);
  }
  while (q0 + 17 <= first.end) ShuffleStep(t, c, bits, q0, w0);
  while (q1 + 17 <= second.end) ShuffleStep(t, c, bits, q1, w1);
  first.p = q0, first.o = w0;
  second.p = q1, second.o = w1;
}

bool HasByteShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Packs nibbles held one to a byte two to a byte, the first in the high half.
void PackNibbles(const std::uint8_t* nibbles, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (; i + 32 <= count; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles + i + 16));
    const __m128i pa = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, low), 4), _mm_srli_epi16(a, 8));
    const __m128i pb = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, low), 4), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i / 2), _mm_packus_epi16(pa, pb));
  }
#endif
  for (; i + 1 < count; i += 2) out[i / 2] = static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]);
  if (i < count) out[i / 2] = static_cast<std::uint8_t>(nibbles[i] << 4);
}

}  // namespace

int EncodeParBlock(const std::uint16_t* values, std::uint8_t* out, int n) {
  if (!values || !out || n <= 0) return 0;
  const auto& table = CodeTable();
  thread_local std::vector<std::uint8_t> codes;
  thread_local std::vector<std::uint64_t> equal;
  thread_local std::vector<std::uint8_t> nibbles;
  // Padded for the sixteen-code loads and the bits read past the end.
  if (codes.size() < static_cast<std::size_t>(n) + 17) codes.resize(static_cast<std::size_t>(n) + 17);
  if (equal.size() < static_cast<std::size_t>(n) / 64 + 3) equal.resize(static_cast<std::size_t>(n) / 64 + 3);
  // Two halves of at most 8 nibbles for 7 codes, each with room for a
  // step's sixteen-byte store.
  if (nibbles.size() < 4 * static_cast<std::size_t>(n) + 64) nibbles.resize(4 * static_cast<std::size_t>(n) + 64);
  std::uint8_t* c = codes.data();
  for (int i = 0; i < n; ++i) c[i] = table[values[i]];
  c[n] = kEnd;
  c[n + 1] = kEnd;
  EqualNeighbours(c, n, equal.data());
  // A code that differs from the one before and equals the one after always
  // starts a token, so the block can be encoded as two halves split there.
  int split = n;
  if (n >= 64) {
    const std::uint64_t bits = BitsFrom(equal.data(), n / 2 - 1);
    const std::uint64_t starts = ~bits & bits >> 1;
    if (starts) split = n / 2 + std::countr_zero(starts);
  }
  Segment parts[2] = {{0, split, nibbles.data()}, {split, n, nibbles.data() + 2 * static_cast<std::size_t>(n) + 32}};
#if defined(DUROVIV_BYTE_SHUFFLE)
  if (HasByteShuffle()) ShuffledTokens(c, equal.data(), parts[0], parts[1]);
#endif
  for (Segment& part : parts)
    while (part.p < part.end) part.p += TokenAt(c, equal.data(), part.p, n, part.o);
  const std::uint8_t* second = nibbles.data() + 2 * static_cast<std::size_t>(n) + 32;
  std::memmove(parts[0].o, second, static_cast<std::size_t>(parts[1].o - second));
  const auto count = static_cast<std::size_t>(parts[0].o + (parts[1].o - second) - nibbles.data());
  PackNibbles(nibbles.data(), count, out);
  return static_cast<int>((count + 1) / 2);
}

void EncodeParBlocks(int n, int blocks, const std::function<void(int, std::uint16_t*)>& fill,
                     std::vector<std::uint8_t>& out, std::vector<int>& sizes) {
  out.resize(static_cast<std::size_t>(n) * blocks);
  sizes.assign(blocks, 0);
  // A block takes at most 8 nibbles for 7 values, so n bytes always hold it.
  ForRowBands(blocks, 8, [&](int b0, int b1) {
    thread_local std::vector<std::uint16_t> values;
    if (values.size() < static_cast<std::size_t>(n)) values.resize(static_cast<std::size_t>(n));
    for (int b = b0; b < b1; ++b) {
      fill(b, values.data());
      sizes[b] = EncodeParBlock(values.data(), out.data() + static_cast<std::size_t>(b) * n, n);
    }
  });
}

bool ParBoxSize(const GridRecord& grid, double& pitchAcross, double& pitchDown, int& w, int& h) {
  const Geometry& g = grid.geometry;
  const int columns = g.NumElmHorz + 2 * g.Border, rows = g.NumElmVert + 2 * g.Border;
  if (columns < 2 || rows < 2 || grid.grids.empty()) return false;
  pitchAcross = 0;
  pitchDown = 0;
  for (const GridBox& b : grid.grids) {
    pitchAcross = std::max(pitchAcross, (b.right - b.left) / (columns - 1));
    pitchDown = std::max(pitchDown, (b.bottom - b.top) / (rows - 1));
  }
  w = static_cast<int>(pitchAcross + 0.5) - 1;
  h = static_cast<int>(pitchDown + 0.5) - 1;
  return w > 0 && h > 0;
}

int ViewPar(const std::string& path, EmptyWellElements& blanks, const ParSource& source) {
  if (!source.elements || !source.grid || !source.channel1 || !source.channel2) return 0;
  const GridRecord& grid = *source.grid;
  const Geometry& g = grid.geometry;
  // The header counts records in 16 bits and the writer needs every grid box.
  if (source.elements->size() > 65535) {
    ShowMessage("ViewPar: %d elements are more than a parsed file can hold (65535).",
                static_cast<int>(source.elements->size()));
    return 0;
  }
  double pitchAcross = 0, pitchDown = 0;
  int w = 0, h = 0;
  if (!g.IsValid() || grid.grids.size() < static_cast<std::size_t>(g.Subarrays()) ||
      !ParBoxSize(grid, pitchAcross, pitchDown, w, h)) {
    ShowMessage("ViewPar: the grids of the slide are incomplete; the parsed file %s is not written.", path.c_str());
    return 0;
  }
  std::vector<const ElementMeasurement*> sorted;
  sorted.reserve(source.elements->size());
  for (const auto& e : *source.elements) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const ElementMeasurement* a, const ElementMeasurement* b) {
    return a->elementIndex < b->elementIndex;
  });

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    ShowMessage("ViewPar: Unable to to open parsed file %s", path.c_str());
    return 0;
  }
  const int n = static_cast<int>(sorted.size());
  std::uint8_t header[kHeaderBytes] = {};
  std::memcpy(header, "Par", 4);
  Put16(header + 4, 2);
  Put16(header + 6, static_cast<std::int16_t>(g.NumAryHorz * g.NumAryVert));
  Put16(header + 8, g.NumElmHorz);
  Put16(header + 10, g.NumElmVert);
  Put16(header + 12, w);
  Put16(header + 14, h);
  Put16(header + 16, n);
  std::vector<std::uint8_t> table(4 * static_cast<std::size_t>(n), 0);
  if (std::fwrite(header, 1, kHeaderBytes, file.get()) != kHeaderBytes ||
      std::fwrite(table.data(), 1, table.size(), file.get()) != table.size())
    return 0;
  ProgressDialog& progress = ProgressDialog::Instance();
  progress.StartStage(kStagePictures[kElementImagesRow], n, kElementImagesRow);

  const int box = w * h;
  const int blockValues = 2 * box;
  const Image16* channels[2] = {source.channel1, source.channel2};
  const int columns = g.NumElmHorz + 2 * g.Border, rows = g.NumElmVert + 2 * g.Border;
  // One element's box of both channels; pixels beyond the recordings stay 0.
  auto gather = [&](const ElementMeasurement& e, bool blank, std::uint16_t* out) {
    std::fill(out, out + blockValues, 0);
    if (blank || e.subarray < 0 || static_cast<std::size_t>(e.subarray) >= grid.grids.size()) return;
    const GridBox& b = grid.grids[e.subarray];
    const double across = (b.right - b.left) / (columns - 1), down = (b.bottom - b.top) / (rows - 1);
    const double cx = b.left + (e.column + g.Border) * across, cy = b.top + (e.row + g.Border) * down;
    const int x0 = static_cast<int>(cx - pitchAcross / 2 + 1), y0 = static_cast<int>(cy - pitchDown / 2 + 1);
    for (int c = 0; c < 2; ++c) {
      const Image16& im = *channels[c];
      std::uint16_t* dst = out + static_cast<std::size_t>(c) * box;
      const int xa = std::max(x0, 0), xb = std::min(x0 + w, im.Width());
      for (int r = 0; r < h; ++r) {
        const int y = y0 + r;
        if (y < 0 || y >= im.Height() || xa >= xb) continue;
        std::memcpy(dst + r * w + (xa - x0), im.Row(y) + xa, static_cast<std::size_t>(xb - xa) * 2);
      }
    }
  };
  // Elements are gathered and encoded a chunk at a time (the encoding spread
  // over threads), then written in storing order.
  constexpr int kChunk = 1024;
  std::vector<std::uint8_t> encoded;
  std::vector<int> sizes;
  std::vector<const ElementMeasurement*> stored;
  for (const ElementMeasurement* e : sorted)
    if (e->elementIndex > 0) stored.push_back(e);
  // The blank marks follow the storing order, so they are taken first.
  std::vector<char> blanked(stored.size(), 0);
  blanks.Reset();
  for (std::size_t k = 0; k < stored.size(); ++k) {
    blanked[k] = stored[k]->layoutStatus != 0;
    if (blanks.Current() == static_cast<int>(k) + 1) {
      blanked[k] = 1;
      blanks.Next();
    }
  }
  std::uint32_t offset = kHeaderBytes + static_cast<std::uint32_t>(table.size());
  for (std::size_t first = 0; first < stored.size(); first += kChunk) {
    const int count = static_cast<int>(std::min<std::size_t>(kChunk, stored.size() - first));
    EncodeParBlocks(
        blockValues, count,
        [&](int i, std::uint16_t* out) { gather(*stored[first + i], blanked[first + i] != 0, out); }, encoded, sizes);
    for (int i = 0; i < count; ++i) {
      Put32(table.data() + 4 * (first + i), offset);
      const std::size_t bytes = static_cast<std::size_t>(sizes[i]);
      if (bytes &&
          std::fwrite(encoded.data() + static_cast<std::size_t>(i) * blockValues, 1, bytes, file.get()) != bytes)
        return 0;
      offset += static_cast<std::uint32_t>(bytes);
    }
    progress.AdvanceStage(count);
  }
  if (std::fseek(file.get(), kHeaderBytes, SEEK_SET) != 0 ||
      std::fwrite(table.data(), 1, table.size(), file.get()) != table.size())
    return 0;
  if (std::fclose(file.release()) != 0) return 0;
  progress.EndStage(kStagePictures[kElementImagesRow], kStageTimes[kElementImagesRow]);
  return 1;
}

int SavePar(const std::string& path, EmptyWellElements& blanks, const ParSource& source) {
  try {
    return ViewPar(path, blanks, source);
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in SavePar()");
    return 0;
  }
}

}  // namespace duroviv
