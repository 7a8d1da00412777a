/*
 * Turns the analysed slide held in Analysis() and Document() into result files, reads a .dat back
 * into the element list, and gathers the inputs of the quality control. SaveResults sets the
 * order: .dat first, then the look-up of the control plates, .wst, and the QC when it is chosen.
 * That look-up is parked in SavedLookUp so that AnalysisQcRun uses it instead of asking the
 * database again. The text files go through TextWriter, which remembers a failed write until Close
 * reports it. WriteBmp stands apart: it packs an image into two alternating bands, one being built
 * while the other is written.
 */
#include "imageanalysis/duroviv/Results.h"

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/ControlPlates.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/QcCalc.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/StatDb.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

// The "C" numbers of this thread while a writer formats or a reader parses;
// the locale itself is made once and kept.
class CNumbers {
 public:
  // uselocale changes the calling thread alone and returns what was set before, which the
  // destructor puts back. If newlocale failed, C() is null and both ends leave the locale as it
  // is.
  CNumbers() : saved_(C() ? uselocale(C()) : static_cast<locale_t>(nullptr)) {}
  ~CNumbers() {
    if (C()) uselocale(saved_);
  }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  static locale_t C() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t saved_;
};

// A missing entry reads as "1", so a file is written unless its key is set to exactly "0". The
// writers then return 1, so that switching a file off does not count as a failure.
bool SwitchedOff(const char* key) {
  return ReadUserValue(key, "DO", "1") == "0";
}

double MeanSignal(std::int32_t sum, std::int32_t count) {
  return count ? static_cast<double>(sum) / count : 0.0;
}

// The dash keeps the column from being blank: LoadDat reads it with %10s, which skips spaces and
// would otherwise take the well number for the plate.
const char* PlateText(const char* id) {
  return id[0] ? id : "-    ";
}

// Whole per cent, cut off rather than rounded: 50 pixels of a standard area of 60 give 83. An area
// of 0 gives 0 instead of a division by zero.
int Coverage(const ElementMeasurement& e) {
  const int area = Document().grid.geometry.standardArea;
  return area ? e.fgCount1 * 100 / area : 0;
}

double Spread(double variance) {
  return variance > 0 ? std::sqrt(variance) : 0.0;
}

#if defined(__SSE2__)
// The codes of eight grey levels without the table: a level's float has
// the exponent e of its highest bit, and the levels of an octave above
// 2^(e + 1/2) (no level lies on it) take code e, the others e - 1; the top
// two levels take 15. WriteBmp checks it against the table once.
inline __m128i Codes8(__m128i v) {
  // The constant is the bit pattern of a float just above the square root of 2. Subtracting it and
  // shifting out the 23 mantissa bits leaves the code. Level 3 is 0x40400000, the difference
  // 0x008AFB0C, the code 1; level 2 is 0x40000000, the difference 0x004AFB0C, the code 0.
  const __m128i zero = _mm_setzero_si128(), rootTwo = _mm_set1_epi32(0x3FB504F4);
  const auto octaves = [&](__m128i v32) {
    return _mm_srai_epi32(_mm_sub_epi32(_mm_castps_si128(_mm_cvtepi32_ps(v32)), rootTwo), 23);
  };
  __m128i k = _mm_packs_epi32(octaves(_mm_unpacklo_epi16(v, zero)), octaves(_mm_unpackhi_epi16(v, zero)));
  // Levels 0 and 1 come out negative and are raised to 0; levels from 46341 up come out as 15 and
  // are held at 14, which leaves 15 free for the top two.
  k = _mm_min_epi16(_mm_max_epi16(k, zero), _mm_set1_epi16(14));
  // SSE2 compares 16-bit lanes as signed numbers only, so both sides have their top bit flipped to
  // get an unsigned comparison with 65533. The mask is -1 where it holds, and subtracting it below
  // adds one: 14 becomes 15.
  const __m128i top = _mm_cmpgt_epi16(_mm_xor_si128(v, _mm_set1_epi16(static_cast<short>(0x8000))),
                                      _mm_set1_epi16(static_cast<short>(65533 ^ 0x8000)));
  return _mm_sub_epi16(k, top);
}

// Sixteen codes as eight bytes (in 16-bit lanes), the first of each pair
// in the high nibble.
inline __m128i NibblePairs(__m128i first8, __m128i next8) {
  // After packing, each 16-bit lane holds the earlier pixel in its low byte and the later one in
  // its high byte. Codes 3 and 10 make 0x0A03; the left shift and mask give 0x30, the right shift
  // 0x0A, together 0x3A.
  const __m128i c = _mm_packus_epi16(first8, next8);
  return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c, 4), _mm_set1_epi16(0xF0)), _mm_srli_epi16(c, 8));
}
#endif

}  // namespace

// The result of this Close is lost, so a writer that must know whether its file is complete calls
// Close itself.
TextWriter::~TextWriter() {
  Close();
}

// A writer can be used again: the file before is closed and its failure forgotten, so its Close
// result has to be read before the next Open.
bool TextWriter::Open(const std::string& path, const char* mode) {
  Close();
  failed_ = false;
  file_ = std::fopen(platform::ResolvePath(path).c_str(), mode);
  return file_ != nullptr;
}

// Does nothing without an open file. Each "\n" of the finished text gets its CR, those inside
// string arguments too, so a format must not contain "\r\n" itself.
void TextWriter::Printf(const char* format, ...) {
  if (!file_) return;
  CNumbers c;
  va_list args;
  va_start(args, format);
  char small[512];
  // A pass of vsnprintf uses up its va_list. The first try works on a copy, so that args is still
  // whole for the second pass when the text does not fit in the small buffer.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, n);
  } else if (n >= 0) {
    // vsnprintf also writes an ending zero, hence one byte more, which the second resize cuts off
    // again.
    text.resize(n + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(n);
  }
  va_end(args);
  std::string out;
  out.reserve(text.size() + 16);
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) failed_ = true;
}

void TextWriter::Write(const void* bytes, std::size_t size) {
  if (file_ && std::fwrite(bytes, 1, size, file_) != size) failed_ = true;
}

// fclose writes out what is still buffered, so a full disk may show up only here. A second call
// returns the same answer, because failed_ stays until the next Open.
bool TextWriter::Close() {
  if (!file_) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

// Both numbers count from 1 on plates of 12 columns: row 2, column 3 is well 12 + 3 = 15.
int WellNumber(int plateRow, int plateColumn) {
  return (plateRow - 1) * 12 + plateColumn;
}

unsigned SaveDat(const std::string& path, bool progress) {
  if (SwitchedOff("DATFILE")) return 1;
  try {
    TextWriter out;
    if (!out.Open(path)) {
      ShowMessage("Could not open file '%s'.", path.c_str());
      return 0;
    }
    const auto& elements = Analysis().elements;
    ProgressDialog& bar = ProgressDialog::Instance();
    // The loop advances the stage once per printed element at most; the stage is ended by
    // SaveResults, after the .wst file.
    if (progress) bar.StartStage(kStagePictures[kStatisticsRow], 2 * static_cast<int>(elements.size()), kStatisticsRow);
    out.Printf(
        "Array  Row  Col   PlateId Well   Ratio    AveBg1    AveFg1     SdFg1    AveBg2    AveFg2     SdFg2     "
        "CntFg     Coverage\n");
    out.Printf("#\n");
    for (const ElementMeasurement& e : elements) {
      // Elements with any other status leave no line, so a line's place in the file is not the
      // element's place in the list.
      if (e.layoutStatus != 0) continue;
      // The order of these fields is the order in which LoadDat scans them; a change here needs
      // the same change there. Array, row and column are written counting from 1.
      out.Printf("%5d%5d%5d%10s%5d%8.1f%10d%10d%10.1f%10d%10d%10.1f%10d%10d\n", e.subarray + 1, e.row + 1, e.column + 1,
                 PlateText(e.plateId), WellNumber(e.plateRow, e.plateColumn), ExpressionRatio(e), e.bg1, e.fgMean1,
                 Spread(e.fgVar1), e.bg2, e.fgMean2, Spread(e.fgVar2), e.fgCount1, Coverage(e));
      if (progress) bar.AdvanceStage(1);
    }
    if (!out.Close()) return 0;
    return 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in SaveDat()");
    return 0;
  }
}

int SaveWst(const std::string& path) {
  if (SwitchedOff("WSTFILE")) return 1;
  try {
    TextWriter out;
    if (!out.Open(path)) {
      ShowMessage("Could not open file '%s'.", path.c_str());
      return 0;
    }
    const int plates = spotline::GetNPlates();
    if (plates <= 0) {
      ShowMessage("No Plates ");
      return 0;
    }
    const auto& elements = Analysis().elements;
    // One slot for each well of each plate, 96 to a plate, pointing into the element list, which
    // must not change while the file is written. A slot without an element stays null and prints
    // as 0.
    std::vector<const ElementMeasurement*> wells(static_cast<std::size_t>(plates) * 96, nullptr);
    std::set<int> skipped;
    for (const ElementMeasurement& e : elements) {
      // One element of status 3 is enough to leave its whole plate out of the file.
      if (e.layoutStatus == 3) {
        skipped.insert(e.plateIndex);
        continue;
      }
      if (e.layoutStatus == 2 || e.plateIndex < 1 || e.plateIndex > plates) continue;
      if (e.plateRow < 1 || e.plateRow > 8 || e.plateColumn < 1 || e.plateColumn > 12) continue;
      // Plate 2, row 3, column 4 goes to 96 + 24 + 3 = 123. When several elements share a well,
      // the last one in the list is the one printed.
      wells[(e.plateIndex - 1) * 96 + (e.plateRow - 1) * 12 + (e.plateColumn - 1)] = &e;
    }
    const SlideDocument& doc = Document();
    const Geometry& g = doc.grid.geometry;
    out.Printf("Kiv        : %s\n", doc.slideName.c_str());
    out.Printf("Batch      : %s\n", doc.batchName.empty() ? "n/a" : doc.batchName.c_str());
    out.Printf("Subarrays  : %d (%dx%d)\n", g.NumAryVert * g.NumAryHorz, g.NumAryVert, g.NumAryHorz);
    out.Printf("Elements   : %d (%dx%d)\n\n", g.NumElmVert * g.NumElmHorz * g.NumAryVert * g.NumAryHorz, g.NumElmVert,
               g.NumElmHorz);
    out.Printf("Average Subarray Background\n");
    out.Printf("  Probe1      Probe2\n");
    const auto& grids = doc.grid.grids;
    auto background = [&](int i, int channel) {
      // The geometry can name more subarrays than there are grids; those beyond the list show a
      // background of 0.
      if (i >= static_cast<int>(grids.size())) return 0;
      return channel == 1 ? grids[i].background1 : grids[i].background2;
    };
    // Subarray 1 is printed outside the loop, so this line appears even when the geometry is not
    // valid.
    out.Printf("  1:%-4d      1:%d\n", background(0, 1), background(0, 2));
    const int subarrays = g.IsValid() ? g.Subarrays() : 0;
    for (int s = 2; s <= subarrays; ++s)
      out.Printf("  %d:%-4d      %d:%d\n", s, background(s - 1, 1), s, background(s - 1, 2));
    static const char* const titles[5] = {
        "\n-- CY3 Background ------------------------------------------------------------------------------\n",
        "\n-- CY5 Background ------------------------------------------------------------------------------\n",
        "\n-- CY3 Signal ----------------------------------------------------------------------------------\n",
        "\n-- CY5 Signal ----------------------------------------------------------------------------------\n",
        "\n-- Differential Expression ---------------------------------------------------------------------\n"};
    for (int p = 1; p <= plates; ++p) {
      if (skipped.count(p)) continue;
      out.Printf(
          "\n\n================================================================================================\n");
      out.Printf("Plate %d\n", p);
      out.Printf("================================================================================================\n");
      for (int section = 0; section < 5; ++section) {
        out.Printf("%s", titles[section]);
        for (int r = 0; r < 8; ++r) {
          for (int c = 0; c < 12; ++c) {
            const ElementMeasurement* e = wells[(p - 1) * 96 + r * 12 + c];
            double v = 0;
            if (e) {
              // The signals are worked out anew from sum and count, not taken from the stored
              // means; a channel without foreground pixels gives 0.
              const double m1 = MeanSignal(e->fgSum1, e->fgCount1), m2 = MeanSignal(e->fgSum2, e->fgCount2);
              switch (section) {
                case 0:
                  v = e->bg1;
                  break;
                case 1:
                  v = e->bg2;
                  break;
                case 2:
                  v = m1;
                  break;
                case 3:
                  v = m2;
                  break;
                default:
                  // A ratio is shown only when both channels have a signal; otherwise the well
                  // shows 0.
                  v = m1 > 0 && m2 > 0 ? ExpressionRatio(*e) : 0;
                  break;
              }
            }
            out.Printf(section == 4 ? "%8.1f" : "%8.0f", v);
          }
          out.Printf("\n");
        }
      }
    }
    if (!out.Close()) return 0;
    return 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in SaveWst()");
    return 0;
  }
}

int SaveBalancedDat(const std::string& path) {
  TextWriter out;
  if (!out.Open(path)) {
    ShowMessage("Could not open file '%s'.", path.c_str());
    return 0;
  }
  std::vector<BatchPlate> plates;
  // Stand-alone there is no database to ask: the plate list stays empty and each line below shows
  // the dash instead of a barcode.
  if (!Modes().standAlone) {
    const RunDatabase& run = RunDb();
    StatConnection c;
    if (!OpenStatisticsDatabase(c, run.dataSource, run.databaseName) || !c.db.IsOpen()) {
      ShowMessage("Could not open database %s:%s.", run.dataSource.c_str(), run.databaseName.c_str());
      return 0;
    }
    GetPlatesInBatch(c.db, run.databaseName, Document().batchName, plates);
    c.db.Close();
  }
  out.Printf("Array  Row   Col   PlateId  Well   Oligo    Signal   Valid    Normal    Balanced\n");
  out.Printf("\n");
  for (const ElementMeasurement& e : Analysis().elements) {
    if (e.layoutStatus != 0) continue;
    // The plate index counts from 1 and is used as the place in the batch's plate list, so that
    // list's order matters. An index outside it gets the dash.
    const bool known = e.plateIndex >= 1 && e.plateIndex <= static_cast<int>(plates.size());
    const std::string barcode = known ? plates[e.plateIndex - 1].barcode : "-    ";
    out.Printf("%5d%5d%5d%10s%5d%10d%10d%5d%10.1f%10.1f\n", e.subarray + 1, e.row + 1, e.column + 1, barcode.c_str(),
               WellNumber(e.plateRow, e.plateColumn), e.fgMean1, e.fgMean2, e.type, e.balanced2, e.fgMean2Real);
  }
  return out.Close() ? 1 : 0;
}

int LoadDat(const std::string& path) {
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "rb");
  if (!f) return 1;
  CNumbers c;
  auto& elements = Analysis().elements;
  // The old elements go as soon as the file is open, so a file that ends within its two header
  // lines leaves an empty list and still returns 0.
  elements.clear();
  char line[1024];
  // The header and the "#" line.
  for (int skip = 0; skip < 2; ++skip)
    if (!std::fgets(line, sizeof line, f)) {
      std::fclose(f);
      return 0;
    }
  while (std::fgets(line, sizeof line, f)) {
    int a = 0, r = 0, col = 0, well = 0, bg1 = 0, fg1 = 0, bg2 = 0, fg2 = 0, cnt = 0, cover = 0;
    // Ten characters, the limit in the scan format, and the ending zero.
    char plate[11] = {};
    float ratio = 0, sd1 = 0, sd2 = 0;
    const int got = std::sscanf(line, "%d%d%d%10s%d%f%d%d%f%d%d%f%d%d", &a, &r, &col, plate, &well, &ratio, &bg1, &fg1,
                                &sd1, &bg2, &fg2, &sd2, &cnt, &cover);
    // The first line that does not begin with a number, a blank one included, ends the reading. A
    // line that breaks off later still makes an element, with 0 in the fields not reached. Plate,
    // well, ratio and deviations are scanned only to get past them and are not stored.
    if (got <= 0) break;
    ElementMeasurement e;
    // One-based in the file; the file's lowest int stays itself rather than wrap.
    auto zeroBased = [](int v) { return v > std::numeric_limits<int>::min() ? v - 1 : v; };
    e.subarray = zeroBased(a), e.row = zeroBased(r), e.column = zeroBased(col);
    e.fgCount1 = cnt;
    e.bg1 = bg1, e.fgMean1 = fg1, e.fgMean1Real = fg1;
    e.bg2 = bg2, e.fgMean2 = fg2, e.fgMean2Real = fg2;
    e.coverage1 = e.coverage2 = cover;
    elements.push_back(e);
  }
  std::fclose(f);
  return 0;
}

namespace {

// The bitmap writer's two bands, kept from one bitmap to the next: memory
// fresh from the system costs a page fault for every 4 KB on its first
// use, which on a loaded machine took longer than building and writing the
// bytes. A second writer at the same time uses bands of its own.
struct KeptBands {
  std::mutex lock;
  std::vector<std::uint8_t> bands[2];
};
KeptBands& BitmapBands() {
  static KeptBands kept;
  return kept;
}

}  // namespace

// An invalid image returns 0 without a message; a file that cannot be opened or memory that cannot
// be had shows one.
int WriteBmp(const Image16& image, const std::string& path, std::size_t bandBytes) {
  if (!image.IsValid()) return 0;
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "wb");
  if (!f) {
    ShowMessage("Could not open file '%s' for writing.", path.c_str());
    return 0;
  }
  const int w = image.Width(), h = image.Height();
  // Two pixels to a byte, and each row filled up to a multiple of four bytes as the format asks: a
  // width of 10 needs 5 bytes and takes 8.
  const std::size_t rowBytes = static_cast<std::size_t>((w + 7) / 8) * 4;
  const std::size_t pixelBytes = rowBytes * h;
  // The rows go out a band at a time, each band built over the threads while
  // the one before is written.
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(bandBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                                static_cast<std::size_t>(std::max(h, 1))));
  KeptBands& kept = BitmapBands();
  // The lock is tried, not waited for, and is held until the function returns. A writer that does
  // not get it works in its own two vectors.
  std::unique_lock<std::mutex> keeping(kept.lock, std::try_to_lock);
  std::vector<std::uint8_t> own[2];
  std::vector<std::uint8_t>* bands = keeping.owns_lock() ? kept.bands : own;
  try {
    // The header is built in this band first, so it has at least 118 bytes however small the image
    // is.
    bands[0].resize(std::max<std::size_t>(118, rowBytes * bandRows));
    if (bandRows < h) bands[1].resize(rowBytes * bandRows);
  } catch (...) {
    std::fclose(f);
    ShowMessage("%s: could not allocate memory.", "WriteBmp");
    return 0;
  }
  std::uint8_t* header = bands[0].data();
  std::fill_n(header, 118, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    header[at] = v & 0xFF;
    header[at + 1] = v >> 8;
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = (v >> (8 * i)) & 0xFF;
  };
  header[0] = 'B', header[1] = 'M';
  // The 118 bytes before the pixels are the file header of 14, the info header of 40 and 16
  // palette entries of 4 bytes.
  put32(2, static_cast<std::uint32_t>(pixelBytes + 64 + 40 + 14));
  put32(10, 118);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  // A positive height tells readers that the bottom row comes first, which the row loop below
  // relies on.
  put32(22, static_cast<std::uint32_t>(h));
  put16(26, 1);
  put16(28, 4);
  put32(34, static_cast<std::uint32_t>(pixelBytes));
  put32(46, 16);
  const spotline::RGBQUAD* lut = spotline::GetLutPseudo();
  for (int i = 0; i < 16; ++i) {
    header[54 + 4 * i] = lut[i].rgbBlue;
    header[55 + 4 * i] = lut[i].rgbGreen;
    header[56 + 4 * i] = lut[i].rgbRed;
    header[57 + 4 * i] = lut[i].rgbReserved;
  }
  // The header has to be out before the loop starts, because the first band of pixels overwrites
  // it.
  bool ok = std::fwrite(header, 1, 118, f) == 118;
  // The codes of all 65536 levels once, then two pixels to a byte.
  static const std::vector<std::uint8_t> codes = [] {
    std::vector<std::uint8_t> t(65536);
    for (int v = 0; v < 65536; ++v) t[v] = static_cast<std::uint8_t>(LogCode(static_cast<std::uint16_t>(v)));
    return t;
  }();
#if defined(__SSE2__)
  // Sixteen pixels at a time in arithmetic where it gives the table's code
  // of every level.
  static const bool arithmetic = [] {
    alignas(16) std::uint16_t level[8], got[8];
    // One level that differs from the table turns the arithmetic off for the whole run of the
    // program, and the rows are then packed from the table alone.
    for (int v = 0; v < 65536; v += 8) {
      for (int i = 0; i < 8; ++i) level[i] = static_cast<std::uint16_t>(v + i);
      _mm_store_si128(reinterpret_cast<__m128i*>(got), Codes8(_mm_load_si128(reinterpret_cast<const __m128i*>(level))));
      for (int i = 0; i < 8; ++i)
        if (got[i] != codes[v + i]) return false;
    }
    return true;
  }();
#endif
  // Declared after the lock and the bands, so it is destroyed before them: a future from
  // std::async waits for its task, and no write can outlive the memory it reads.
  std::future<bool> written;
  // k switches between the two bands. With 1000 rows and 400 to a band, rows 0, 400 and 800 start
  // bands 0, 1 and 0, the last with 200 rows. Band 0 is built again only after its first write has
  // been waited for.
  for (int first = 0, k = 0; ok && first < h; first += bandRows, k ^= 1) {
    std::vector<std::uint8_t>& band = bands[k];
    const int rows = std::min(bandRows, h - first);
    ForRowBands(rows, 16, [&](int r0, int r1) {
      // Locals: the byte stores could otherwise alias the captured width and
      // the table's address, which would be read again for every pixel.
      const std::uint8_t* lut = codes.data();
      const int width = w;
      for (int r = r0; r < r1; ++r) {
        // File row first + r is image row h - 1 - (first + r): bottom row first.
        const std::uint16_t* src = image.Row(h - 1 - (first + r));
        std::uint8_t* dst = band.data() + rowBytes * r;
        std::uint8_t* end = dst + rowBytes;
        int x = 0;
#if defined(__SSE2__)
        // 32 pixels become 16 bytes in each step; the pairs below take what is left, or the full
        // row without the arithmetic.
        if (arithmetic)
          for (; x + 32 <= width; x += 32, dst += 16) {
            const __m128i* q = reinterpret_cast<const __m128i*>(src + x);
            const __m128i first = NibblePairs(Codes8(_mm_loadu_si128(q)), Codes8(_mm_loadu_si128(q + 1)));
            const __m128i second = NibblePairs(Codes8(_mm_loadu_si128(q + 2)), Codes8(_mm_loadu_si128(q + 3)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(first, second));
          }
#endif
        for (; x + 1 < width; x += 2) *dst++ = static_cast<std::uint8_t>(lut[src[x]] << 4 | lut[src[x + 1]]);
        // An odd last pixel takes the high nibble and leaves the low one 0.
        if (x < width) *dst++ = static_cast<std::uint8_t>(lut[src[x]] << 4);
        // The bands keep the bytes of earlier rows and bitmaps, so the filling at the row's end
        // has to be cleared each time.
        std::fill(dst, end, 0);
      }
    });
    // The other band's write has ended before this one starts, so that the
    // file keeps the bands' order and that band can be built again.
    if (written.valid()) ok = written.get();
    if (!ok) break;
    const std::size_t bytes = rowBytes * rows;
    // The last band has nothing to overlap: it is written here.
    if (first + rows >= h) {
      ok = std::fwrite(band.data(), 1, bytes, f) == bytes;
      break;
    }
    written =
        std::async(std::launch::async, [f, &band, bytes] { return std::fwrite(band.data(), 1, bytes, f) == bytes; });
  }
  if (written.valid()) ok = written.get() && ok;
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? 1 : 0;
}

namespace {
struct LocatedControls {
  ControlMap controls;
  BatchPlateMap plates;
};
// The look-up of the result files, kept for their QC.
std::optional<LocatedControls>& SavedLookUp() {
  // An empty optional means that no look-up is parked; one holding empty maps means that the
  // look-up was made and found nothing.
  static std::optional<LocatedControls> located;
  return located;
}

// Stand-alone no look-up is made and both maps come back empty, so no element counts as a control.
LocatedControls LookUpControls() {
  const SlideDocument& doc = Document();
  LocatedControls located;
  const ControlSource source{RunDb().dataSource, RunDb().databaseName, doc.batchName, RunDb().kivId};
  if (!Modes().standAlone)
    LocateControls(doc.design, 0, source, located.controls, located.plates, Analysis().elements);
  return located;
}

// The QC's inputs from the analysed document; false after the failure's message.
bool AnalysisQcRun(QcRun& run) {
  SlideDocument& doc = Document();
  SlideAnalysis& a = Analysis();
  try {
    // A pointer to the live list, not a copy: the elements must stay in place as long as the run
    // is used.
    run.figures.elements = &a.elements;
    run.figures.backgroundSubtraction = Switches().BackgroundSubtraction != 0;
    run.figures.backgroundMean1 = a.mean1;
    run.figures.backgroundSd1 = a.spread1;
    run.figures.backgroundMean2 = a.mean2;
    run.figures.backgroundSd2 = a.spread2;
    const Geometry& g = doc.grid.geometry;
    run.arraysAcross = g.NumAryHorz;
    run.arraysDown = g.NumAryVert;
    run.elementRows = g.NumElmVert;
    run.elementColumns = g.NumElmHorz;
    run.geometryValid = g.IsValid();
    run.rootFolder = doc.rootFolder;
    run.slideName = doc.slideName;
    run.batchName = doc.batchName;
    run.kivId = RunDb().kivId;
    run.dataSource = RunDb().dataSource;
    run.databaseName = RunDb().databaseName;
    run.medianSegmentedElsArea = g.standardArea;
    // The element at each position number (1-based), and the control map:
    // elements printed from a control plate of the batch.
    int maxIndex = 0;
    for (const ElementMeasurement& e : a.elements) maxIndex = std::max(maxIndex, e.elementIndex);
    // Turns a position number into a place in the element list: an element numbered 3 at place 0
    // sets positions[2] to 0. Numbers that no element has keep 0 as well, and of two elements with
    // one number the later counts.
    run.positions.assign(maxIndex, 0);
    for (std::size_t i = 0; i < a.elements.size(); ++i)
      if (a.elements[i].elementIndex >= 1) run.positions[a.elements[i].elementIndex - 1] = static_cast<int>(i);
    // The control elements by their design location; a failed look-up
    // marks none.
    const LocatedControls located = SavedLookUp() ? *SavedLookUp() : LookUpControls();
    const ControlMap& controls = located.controls;
    const BatchPlateMap& plates = located.plates;
    for (const auto& [index, plate] : plates) run.controlPlates.insert(index);
    for (const ElementMeasurement& e : a.elements) {
      // Only status 0 counts as segmented, but a control may have any status except 2, so the two
      // sets need not match.
      if (e.layoutStatus == 0) ++run.nSegmentedEls;
      if (e.layoutStatus == 2) continue;
      const auto it = controls.find(e.position);
      // The look-up goes by the element's position, while the marks below are stored under its
      // elementIndex. Plate class 0 is treated as no control.
      if (it == controls.end() || it->second.PlateClass == 0) continue;
      run.controlMap[e.elementIndex] = {e.plateIndex, it->second.PlateClass};
      run.figures.controlKeys.insert(e.elementIndex);
    }
  } catch (...) {
    ShowMessage("Execution interrupted !!! Fatal Error #1 in DoQC()");
    return false;
  }
  return true;
}
}  // namespace

// The stage is ended only when the QC succeeded. Called outside SaveResults, it finds no parked
// look-up and AnalysisQcRun makes its own.
int RunAnalysisQC() {
  QcRun run;
  if (!AnalysisQcRun(run) || !RunQC(run)) return 0;
  ProgressDialog::Instance().EndStage(kStagePictures[kQcRow], kStageTimes[kQcRow]);
  return 1;
}

// Takes the same inputs as RunAnalysisQC but calls DoQC directly and leaves the progress stages
// alone.
int CalculateAnalysisQc() {
  QcRun run;
  return AnalysisQcRun(run) && DoQC(run) ? 1 : 0;
}

// Returns 0 for a slide that is not analysed or has no elements, when the .dat fails, or when a
// chosen QC fails. With the QC not chosen, a written .dat is enough for 1.
int SaveResults(const std::string& basePath) {
  SlideAnalysis& a = Analysis();
  if (!a.analysed || a.elements.empty()) return 0;
  if (!SaveDat(basePath + ".dat")) return 0;
  // The slide's control plates are looked up after its result file, with
  // the QC switched off too, so that a broken design or plate set-up is
  // reported; the QC then uses what was found.
  SavedLookUp() = LookUpControls();
  // The result is not passed on: a .wst that could not be written does not stop the QC or change
  // the return value.
  SaveWst(basePath + ".wst");
  ProgressDialog::Instance().EndStage(kStagePictures[kStatisticsRow], kStageTimes[kStatisticsRow]);
  const int done = QcChosen() && !RunAnalysisQC() ? 0 : 1;
  // Dropped at once, so that a later QC, perhaps of another slide, looks up its own controls.
  SavedLookUp().reset();
  return done;
}

}  // namespace duroviv
