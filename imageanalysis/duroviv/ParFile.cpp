#include "imageanalysis/duroviv/ParFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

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
constexpr int kElementsPicture = 5;  // the "Element Images" row of the progress dialog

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

int EncodeParBlock(const std::uint16_t* values, std::uint8_t* out, int n) {
  if (!values || !out || n <= 0) return 0;
  const auto& table = CodeTable();
  thread_local std::vector<std::uint8_t> codes, nibbles;
  codes.resize(static_cast<std::size_t>(n) + 1);
  nibbles.resize(2 * static_cast<std::size_t>(n) + 2);
  for (int i = 0; i < n; ++i) codes[i] = table[values[i]];
  codes[n] = kEnd;
  const std::uint8_t* c = codes.data();
  std::size_t k = 0;
  int p = 0;
  while (c[p] != kEnd) {
    const std::uint8_t a = c[p];
    if (c[p + 1] == a) {
      int run = 1;
      while (run < 7 && c[p + run] == a) ++run;
      nibbles[k++] = static_cast<std::uint8_t>(8 + run);
      nibbles[k++] = a;
      p += run;
    } else if (c[p + 1] == kEnd) {
      nibbles[k++] = 9;
      nibbles[k++] = a;
      p += 1;
    } else {
      // A literal stops before a code that starts a run, at the end, or at seven codes.
      int len = 1;
      while (len < 7 && c[p + len] != kEnd && c[p + len + 1] != c[p + len]) ++len;
      nibbles[k++] = static_cast<std::uint8_t>(len);
      for (int i = 0; i < len; ++i) nibbles[k++] = c[p + i];
      p += len;
    }
  }
  if (p != n) {
    ShowMessage(
        "Encode failed: Invalid pixel line count [%d].\nActual line width is %d pixels.\n\nThe parsed file is corrupt, "
        "writing aborted.",
        static_cast<int>(k), n);
    return 0;
  }
  const std::size_t bytes = (k + 1) / 2;
  for (std::size_t b = 0; b < bytes; ++b) {
    const std::uint8_t hi = nibbles[2 * b];
    const std::uint8_t lo = 2 * b + 1 < k ? nibbles[2 * b + 1] : 0;
    out[b] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  return static_cast<int>(bytes);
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
  progress.StartStage(kElementsPicture, n, 0);

  const int box = w * h;
  std::vector<std::uint16_t> pixels(2 * static_cast<std::size_t>(box));
  std::vector<std::uint8_t> encoded(pixels.size());
  const Image16* channels[2] = {source.channel1, source.channel2};
  const int columns = g.NumElmHorz + 2 * g.Border, rows = g.NumElmVert + 2 * g.Border;
  std::uint32_t offset = kHeaderBytes + static_cast<std::uint32_t>(table.size());
  int ordinal = 0;
  blanks.Reset();
  for (const ElementMeasurement* e : sorted) {
    if (e->elementIndex <= 0) continue;
    ++ordinal;
    bool blank = e->layoutStatus != 0;
    if (blanks.Current() == ordinal) {
      blank = true;
      blanks.Next();
    }
    std::fill(pixels.begin(), pixels.end(), 0);
    const bool inGrid = e->subarray >= 0 && static_cast<std::size_t>(e->subarray) < grid.grids.size();
    if (!blank && inGrid) {
      const GridBox& b = grid.grids[e->subarray];
      const double across = (b.right - b.left) / (columns - 1), down = (b.bottom - b.top) / (rows - 1);
      const double cx = b.left + (e->column + g.Border) * across, cy = b.top + (e->row + g.Border) * down;
      const int x0 = static_cast<int>(cx - pitchAcross / 2 + 1), y0 = static_cast<int>(cy - pitchDown / 2 + 1);
      // Pixels beyond the recordings stay 0.
      for (int c = 0; c < 2; ++c) {
        const Image16& im = *channels[c];
        std::uint16_t* out = pixels.data() + static_cast<std::size_t>(c) * box;
        const int xa = std::max(x0, 0), xb = std::min(x0 + w, im.Width());
        for (int r = 0; r < h; ++r) {
          const int y = y0 + r;
          if (y < 0 || y >= im.Height() || xa >= xb) continue;
          std::memcpy(out + r * w + (xa - x0), im.Row(y) + xa, static_cast<std::size_t>(xb - xa) * 2);
        }
      }
    }
    Put32(table.data() + 4 * static_cast<std::size_t>(ordinal - 1), offset);
    const int bytes = EncodeParBlock(pixels.data(), encoded.data(), 2 * box);
    if (bytes && std::fwrite(encoded.data(), 1, bytes, file.get()) != static_cast<std::size_t>(bytes)) return 0;
    offset += static_cast<std::uint32_t>(bytes);
    progress.AdvanceStage(1);
  }
  if (std::fseek(file.get(), kHeaderBytes, SEEK_SET) != 0 ||
      std::fwrite(table.data(), 1, table.size(), file.get()) != table.size())
    return 0;
  if (std::fclose(file.release()) != 0) return 0;
  progress.EndStage(kElementsPicture, 0);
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
