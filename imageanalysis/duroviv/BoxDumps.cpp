/*
 * Writes a box list as a mask file plus a tab-separated table, reads such a pair back, and
 * compares two lists box by box at equal indices. Saving and loading share one fixed layout, so
 * the header lines, the 26 table columns and the pixel byte order have to change on both sides
 * together. A comparison first fills the one record set behind Comparison(); the difference file
 * is printed from that set, which stays readable until the next comparison replaces it.
 */
#include "imageanalysis/duroviv/BoxDumps.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Results.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

std::string Prefix(const std::string& name, const ElementBoxList& list) {
  return name == "." ? list.baseName : name;
}

// The twelve placement values and the fourteen shape values of a box line.
void PrintBox(TextWriter& out, long number, const ElementBox& b) {
  // No line end is written here: PrintShape continues the same line with its fourteen columns and
  // closes it.
  out.Printf("%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld", number, long{b.left}, long{b.top},
             long{b.width}, long{b.height}, long{b.shiftx}, long{b.shifty}, long{b.Bg1}, long{b.Bg2}, long{b.ElSize},
             long{b.Th1}, long{b.Th2});
}

// fcircle goes out in whole hundredths, cut off rather than rounded: 0.789 * 100 = 78.9 is written
// as 78, and LoadBoxList turns that into 0.78.
void PrintShape(TextWriter& out, const BlobMeasures& m) {
  out.Printf("\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", long{m.area}, long{m.dcircle},
             static_cast<long>(m.fcircle * 100), long{m.perim}, long{m.xmax}, long{m.xmin}, long{m.ymax}, long{m.ymin},
             long{m.cgravx}, long{m.cgravy}, long{m.graym}, long{m.graysd}, long{m.graymax}, long{m.graymin});
}

// A line without its CR LF (at most 199 characters kept).
bool ReadLine(std::FILE* f, std::string& line) {
  char buffer[200];
  if (!std::fgets(buffer, sizeof buffer, f)) return false;
  line = buffer;
  // A full buffer without a newline means that the line goes on. The rest is read away so that the
  // next read starts on the next line; in the mask file the pixel bytes begin right after the
  // fourth line, so a leftover would shift the whole image.
  if (line.size() == sizeof buffer - 1 && line.back() != '\n') {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// Binary mode matters for the mask, whose pixel bytes may look like line ends and must arrive
// unchanged. ReadLine strips the CR itself for the same reason.
std::FILE* OpenForReading(const std::string& path) {
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "rb");
  if (!f) ShowMessage("Could not open file '%s'.", path.c_str());
  return f;
}

}  // namespace

// One object for the whole program: the reference stays valid, but its contents change with each
// comparison.
ListComparison& Comparison() {
  static ListComparison c;
  return c;
}

int SaveBoxList(const std::string& name, ElementBoxList& list) {
  if (list.boxes.empty() || !list.image) return 0;
  const std::string prefix = Prefix(name, list);
  const std::string bin = prefix + "_" + list.name + ".bin", qlt = prefix + "_" + list.name + ".qlt";
  const Image16& image = *list.image;
  {
    TextWriter out;
    if (!out.Open(bin)) {
      ShowMessage("Could not open file '%s'.", bin.c_str());
      return 0;
    }
    // The height line comes before the width line, and the pixels follow the fourth newline
    // without a gap; LoadBoxList relies on both.
    out.Printf("%s\n%s\n%i\n%i\n", list.baseName.c_str(), list.name.c_str(), image.Height(), image.Width());
    // The pixels as they are: 2 bytes each, low byte first.
    std::vector<std::uint8_t> row(2 * static_cast<std::size_t>(image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
      const std::uint16_t* p = image.Row(y);
      // A pixel 0x1234 becomes the bytes 0x34, 0x12 whatever the byte order of the machine, and
      // the loader joins them as 0x34 | 0x12 << 8.
      for (int x = 0; x < image.Width(); ++x) row[2 * x] = p[x] & 0xFF, row[2 * x + 1] = p[x] >> 8;
      out.Write(row.data(), row.size());
    }
    // The mask has to be closed without an error before the table is begun, so a failed mask
    // leaves the table file untouched.
    if (!out.Close()) return 0;
  }
  TextWriter out;
  if (!out.Open(qlt)) {
    ShowMessage("Could not open file '%s'.", qlt.c_str());
    return 0;
  }
  out.Printf("COUNT:%d\n", static_cast<int>(list.boxes.size()));
  out.Printf(
      "number\tleft\ttop\twidth\theight\tshift "
      "x\tshifty\tBg1\tBg2\tElSize\tTh1\tTh2\tarea\tdcircle\tfcircle\tperim\txmax\txmin\tymax\tymin\tcgravx\tcgravy\tgr"
      "aym\t"
      "graysd\tgraymax\tgraymin\n");
  // list.averages is read further down for the avr line, hence this call before anything is taken
  // from it.
  list.AverageBoxes();
  for (std::size_t i = 0; i < list.boxes.size(); ++i) {
    PrintBox(out, static_cast<long>(i), list.boxes[i]);
    PrintShape(out, list.boxes[i]);
  }
  const BoxAverages& a = list.averages;
  // The averages are copied into a BlobMeasures so that PrintShape can put them into the same
  // columns as the boxes.
  BlobMeasures m;
  m.area = a.area, m.dcircle = a.dcircle, m.fcircle = a.fcircle, m.perim = a.perim;
  m.xmax = a.xmax, m.xmin = a.xmin, m.ymax = a.ymax, m.ymin = a.ymin;
  m.cgravx = a.cgravx, m.cgravy = a.cgravy, m.graym = a.graym, m.graysd = a.graysd;
  m.graymax = a.graymax, m.graymin = a.graymin;
  out.Printf("avr");
  // The word avr and eleven zeros fill the twelve placement columns, which lines the averages up
  // under their shape columns. LoadBoxList stops after the COUNT box lines and does not read this
  // one.
  for (int i = 0; i < 11; ++i) out.Printf("\t0");
  PrintShape(out, m);
  return out.Close() ? 1 : 0;
}

// The header and the image size are checked before the list's names or pixels change. Later
// failures are not rolled back: a short mask leaves the rows read so far, and a bad table line
// leaves the boxes before it.
int LoadBoxList(ElementBoxList& list, const std::string& name) {
  const std::string bin = name + ".bin", qlt = name + ".qlt";
  std::FILE* f = OpenForReading(bin);
  if (!f) return 0;
  std::string base, listName, heightText, widthText;
  if (!ReadLine(f, base) || !ReadLine(f, listName) || !ReadLine(f, heightText) || !ReadLine(f, widthText)) {
    std::fclose(f);
    ShowMessage("Could not read file '%s'.", bin.c_str());
    return 0;
  }
  const int h = std::atoi(heightText.c_str()), w = std::atoi(widthText.c_str());
  // The sides are bounded before they are multiplied or used for an allocation. Text that is no
  // number has become 0 in atoi and passes as an empty side.
  if (w < 0 || h < 0 || w > kMaxImageSide || h > kMaxImageSide) {
    std::fclose(f);
    ShowMessage("Could not read file '%s'.", bin.c_str());
    return 0;
  }
  // A list without an image gets one of the file's size and owns it. A list that has an image is
  // written in place, so both sides must match.
  if (!list.image) {
    list.owned = std::make_unique<Image16>();
    if (w * h > 0 && !list.owned->Allocate(w, h)) {
      std::fclose(f);
      ShowMessage("%s: could not allocate memory.", "LoadBoxList");
      return 0;
    }
    list.image = list.owned.get();
  } else if (list.image->Width() != w || list.image->Height() != h) {
    std::fclose(f);
    ShowMessage("The mask of '%s' is %d x %d, not %d x %d like the image.", bin.c_str(), w, h, list.image->Width(),
                list.image->Height());
    return 0;
  }
  list.baseName = base;
  list.name = listName;
  std::vector<std::uint8_t> row(2 * static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
      std::fclose(f);
      ShowMessage("Could not read file '%s'.", bin.c_str());
      return 0;
    }
    std::uint16_t* p = list.image->Row(y);
    for (int x = 0; x < w; ++x) p[x] = static_cast<std::uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
  }
  std::fclose(f);
  f = OpenForReading(qlt);
  if (!f) return 0;
  std::string line;
  int count = -1;
  // The second ReadLine skips the row of column names. Until both lines have been read the old
  // boxes stay in the list.
  if (!ReadLine(f, line) || std::sscanf(line.c_str(), "COUNT:%d", &count) != 1 || count < 0 || !ReadLine(f, line)) {
    std::fclose(f);
    ShowMessage("Could not read file '%s'.", qlt.c_str());
    return 0;
  }
  list.boxes.clear();
  for (int i = 0; i < count; ++i) {
    // Twelve placement columns and fourteen shape columns. The box number in v[0] is read but not
    // used: a box's index is its position in the file.
    long v[26];
    if (!ReadLine(f, line) ||
        std::sscanf(
            line.c_str(),
            "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%"
            "ld\t%ld\t%ld\t%ld\t%ld\t%ld",
            &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13],
            &v[14], &v[15], &v[16], &v[17], &v[18], &v[19], &v[20], &v[21], &v[22], &v[23], &v[24], &v[25]) != 26) {
      std::fclose(f);
      ShowMessage("Could not read file '%s'.", qlt.c_str());
      return 0;
    }
    ElementBox b;
    // The pointers follow PrintBox's column order, so v[1] goes to left and v[11] to Th2.
    std::int32_t* placement[11] = {&b.left, &b.top, &b.width,  &b.height, &b.shiftx, &b.shifty,
                                   &b.Bg1,  &b.Bg2, &b.ElSize, &b.Th1,    &b.Th2};
    for (int k = 0; k < 11; ++k) *placement[k] = static_cast<std::int32_t>(v[1 + k]);
    b.area = static_cast<std::int32_t>(v[12]);
    b.dcircle = static_cast<std::int32_t>(v[13]);
    b.fcircle = v[14] * 0.01;
    // The rest of PrintShape's order, v[15] for perim up to v[25] for graymin. The three values
    // before them are set singly because fcircle has to be scaled back from hundredths.
    std::int32_t* shape[11] = {&b.perim,  &b.xmax,  &b.xmin,   &b.ymax,    &b.ymin,   &b.cgravx,
                               &b.cgravy, &b.graym, &b.graysd, &b.graymax, &b.graymin};
    for (int k = 0; k < 11; ++k) *shape[k] = static_cast<std::int32_t>(v[15 + k]);
    list.boxes.push_back(b);
  }
  std::fclose(f);
  return 1;
}

namespace {

// The thirteen compared values of a box (the centre of its region).
void Measures(const ElementBox& b, double xor0, double out[13]) {
  // The halving is done in integers: xmin 10 and xmax 15 give 12, not 12.5.
  const double cx = b.xmin + (b.xmax - b.xmin) / 2, cy = b.ymin + (b.ymax - b.ymin) / 2;
  // The position in this array is the index used for the records, the summary rows and
  // DifferenceTexts: 0 the differing pixels, 1 area, 2 dcircle, 7 fcircle, 8 and 9 the centre, 12
  // the grey mean.
  const double v[13] = {xor0,
                        double(b.area),
                        double(b.dcircle),
                        double(b.xmax),
                        double(b.xmin),
                        double(b.ymax),
                        double(b.ymin),
                        b.fcircle,
                        cx,
                        cy,
                        double(b.cgravx),
                        double(b.cgravy),
                        double(b.graym)};
  std::copy(v, v + 13, out);
}

// Mask pixels of the first box whose bit 0 differs from the second's box,
// moved by the difference of their shifts.
long XorArea(const ElementBoxList& first, const ElementBox& a, const ElementBoxList& second, const ElementBox& b) {
  const Image16& i1 = *first.image;
  const Image16& i2 = *second.image;
  // With a.shiftx 3 and b.shiftx 5, dx is 2, so the pixel at a.left is held against the one at
  // b.left + 2. The area walked is the first box's; the second box's size plays no part.
  const int dx = b.shiftx - a.shiftx, dy = b.shifty - a.shifty;
  long count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const int x1 = a.left + x, y1 = a.top + y, x2 = b.left + dx + x, y2 = b.top + dy + y;
      // Pixels outside either image are passed over, so a box hanging over an edge is compared on
      // the common part alone.
      if (x1 < 0 || y1 < 0 || x1 >= i1.Width() || y1 >= i1.Height()) continue;
      if (x2 < 0 || y2 < 0 || x2 >= i2.Width() || y2 >= i2.Height()) continue;
      if ((i1.At(x1, y1) ^ i2.At(x2, y2)) & 1) ++count;
    }
  return count;
}

// Pairs the boxes by index up to the end of the shorter list. The result is 1 when no compared
// pair differs in a mask pixel, also when no pair was compared; differing measures alone do not
// change it.
int Compare(ElementBoxList& first, ElementBoxList& second, int lo, int hi) {
  ListComparison& c = Comparison();
  // Emptied before the image test, so a refused comparison leaves no records of the previous one
  // behind.
  c = ListComparison();
  if (!first.image || !second.image) return 0;
  double squares[13] = {}, means[13] = {};
  bool same = true;
  const std::size_t n = std::min(first.boxes.size(), second.boxes.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ElementBox& a = first.boxes[i];
    const ElementBox& b = second.boxes[i];
    const bool all = lo == 0 && hi == 0;
    // Both grey means have to lie within the limits, ends included; one outside drops the pair
    // from the records and the sums.
    if (!all && !(a.graym >= lo && a.graym <= hi && b.graym >= lo && b.graym <= hi)) continue;
    DifferenceRecord r;
    r.number = static_cast<long>(i);
    r.inFirst = a.area > 0;
    r.inSecond = b.area > 0;
    c.regionsFirst += r.inFirst;
    c.regionsSecond += r.inSecond;
    const long x = XorArea(first, a, second, b);
    if (x) same = false;
    double va[13], vb[13];
    Measures(a, static_cast<double>(x), va);
    Measures(b, 0, vb);
    for (int k = 0; k < 13; ++k) {
      r.values[k] = k == 0 ? va[0] : va[k] - vb[k];
      // The centres are listed without sign. The squares summed below come out the same either
      // way.
      if (k == 8 || k == 9) r.values[k] = std::fabs(r.values[k]);
      squares[k] += r.values[k] * r.values[k];
      if (k > 0) means[k] += (va[k] + vb[k]) / 2;
    }
    c.records.push_back(r);
    ++c.compared;
  }
  means[0] = means[1];  // the differing pixels against the regions' area
  for (int k = 0; k < 13; ++k) {
    // The int row is the root of the summed squares, avr divides it by the number of pairs, and
    // proc by the summed pair means. Two boxes with area differences 3 and 4 and mean areas of 50
    // each give int 5, avr 2.5 and proc 5 / 100 = 0.05, a fraction.
    c.intRow[k] = std::sqrt(squares[k]);
    c.avrRow[k] = c.compared ? c.intRow[k] / c.compared : 0;
    c.procRow[k] = means[k] != 0 ? c.intRow[k] / means[k] : 0;
  }
  return same ? 1 : 0;
}

}  // namespace

int CompareBoxLists(ElementBoxList& first, ElementBoxList& second) {
  return Compare(first, second, 0, 0);
}

int CompareBoxLists(ElementBoxList& first, ElementBoxList& second, const std::string& name, int lo, int hi) {
  // The comparison runs before the file is opened, so Comparison() is filled even when the file
  // cannot be made.
  const int same = Compare(first, second, lo, hi);
  const ListComparison& c = Comparison();
  const std::string path = Prefix(name, first) + "_" + first.name + "_" + second.name + ".dif";
  TextWriter out;
  if (!out.Open(path)) {
    ShowMessage("Could not open file '%s'.", path.c_str());
    return 0;
  }
  out.Printf(
      "number\t  index   \txorarea   \tarea      \tdcircle   \tfcircle   \txmax      \txmin      \tymax      \tymin    "
      "  "
      "\tcenterx   \tcentery   \tCgravx    \tCgravy    \tGraym     \n");
  // The file's columns: xorarea, area, dcircle, fcircle, xmax, xmin, ymax,
  // ymin, centres, gravity centres, grey mean.
  static const int order[13] = {0, 1, 2, 7, 3, 4, 5, 6, 8, 9, 10, 11, 12};
  // Box lines pass an empty lead because their number is already printed; the summary leads start
  // with a newline and so get a blank line above them. The records keep the index order of
  // Measures, and order picks the column, so the fourth value printed is v[7], fcircle.
  auto row = [&](const char* lead, long a, long b, const double* v) {
    out.Printf("%s\t%4ld,%4ld", lead, a, b);
    for (int k : order) out.Printf("\t%10g", v[k]);
    out.Printf("\n");
  };
  for (const DifferenceRecord& r : c.records) {
    out.Printf("%ld", r.number);
    row("", r.inFirst, r.inSecond, r.values);
  }
  // The int row shows the region counts themselves, the avr and proc rows only 0 or 1 for whether
  // a list had any region.
  const long anyFirst = c.regionsFirst > 0, anySecond = c.regionsSecond > 0;
  row("\nint", c.regionsFirst, c.regionsSecond, c.intRow);
  row("\navr", anyFirst, anySecond, c.avrRow);
  row("\nproc", anyFirst, anySecond, c.procRow);
  if (!out.Close()) return 0;
  return same;
}

// The length of a decides: a missing entry of b is written as 0, and surplus entries of b are
// dropped.
void WritePairList(const std::vector<unsigned>& a, const std::vector<unsigned>& b, const std::string& path) {
  TextWriter out;
  if (!out.Open(path)) return;
  for (std::size_t i = 0; i < a.size(); ++i) out.Printf("%u\t%u\n", a[i], i < b.size() ? b[i] : 0u);
}

}  // namespace duroviv
