/*
 * Computes a slide's quality figures from its element records, judges named values against a
 * threshold table, and writes and reads the text forms of both. WholeSlideFigures makes one pass
 * over the records and fills a QcFigures, which WriteQcTextReport prints in a fixed order. The
 * threshold functions work on a list the caller owns and find entries by name through Find. The
 * dump writers and ReadElementDump share one layout of 40 values with nothing in the text to name
 * them, so a change of order or count on one side has to be made on the other.
 */
#include "imageanalysis/duroviv/QcReport.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imageanalysis/duroviv/RunningStats.h"

namespace duroviv {

namespace {

constexpr double kEpsilon = 2.220446e-16;

// The first match wins when a name occurs twice. The pointer goes into list.entries, so it holds
// only until that vector grows or shrinks.
QcThreshold* Find(QcThresholdList& list, const std::string& param) {
  for (auto& t : list.entries)
    if (strcasecmp(t.Param.c_str(), param.c_str()) == 0) return &t;
  return nullptr;
}

// Divides sum by sum: 5000 over 250 gives 20. With a denominator sum below 1 the numerator's mean
// stands in, which avoids a division by zero or by next to nothing.
float StatRatio(const RunningStats& numerator, const RunningStats& denominator) {
  return static_cast<float>(denominator.SumV < 1 ? numerator.Mean : numerator.SumV / denominator.SumV);
}

// The means of the count / 20 smallest and largest values; 0 and 0 for a
// list of fewer than 20 values.
void TrimmedRange(std::vector<int>& values, int& low, int& high) {
  // Sorts the caller's vector in place. With 45 values k is 2, so low is the mean of the two
  // smallest and high that of the two largest, both cut to whole numbers; a few outliers thus
  // weigh less than in a plain minimum and maximum.
  low = high = 0;
  std::sort(values.begin(), values.end());
  const std::size_t k = values.size() / 20;
  if (k == 0) return;
  double a = 0, b = 0;
  for (std::size_t i = 0; i < k; ++i) {
    a += values[i];
    b += values[values.size() - 1 - i];
  }
  low = static_cast<int>(a / k);
  high = static_cast<int>(b / k);
}

// A range end of 0 counts as 0 here, where std::log2 would give minus infinity and spoil the
// difference taken by WholeSlideFigures.
double Log2(double v) {
  return v <= kEpsilon ? 0 : std::log2(v);
}

std::string Real(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.11e", v);
  return b;
}

}  // namespace

// Passed starts at 0, so an entry that was never checked is not counted here and shows up in
// FailedCount.
int QcThresholdList::PassedCount() const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const QcThreshold& t) { return t.Passed; }));
}

float RoundToPrec(float value, int prec) {
  // One decimal more, 5 added, the extra decimal cut off: half-up on the
  // value as the float holds it.
  const long double p = std::pow(10.0L, prec + 1);
  // For 2.375 and prec 2, p is 1000: 2375 + 5 is 2380, the last digit is cut to 0, and 2380 / 1000
  // gives 2.38.
  long double t = std::trunc(static_cast<long double>(value) * p + 5);
  t = std::trunc(t / 10) * 10;
  return static_cast<float>(t / p);
}

bool CheckQcThreshold(QcThresholdList& list, const std::string& param, float value) {
  QcThreshold* t = Find(list, param);
  if (!t) return false;
  // The value and both limits are rounded alike before they are compared, so the verdict agrees
  // with the rounded figure kept in Value. With Prec 1 and a high limit of 2.5, a value of 2.46
  // becomes 2.5 and fails "below Hi".
  const float v = RoundToPrec(value, t->Prec);
  const float lo = RoundToPrec(t->LoThresh, t->Prec), hi = RoundToPrec(t->HiThresh, t->Prec);
  t->Value = v;
  switch (t->Direction) {
    // Directions 0 and 1 exclude the limit itself, direction 2 includes both ends; an unknown
    // direction fails.
    case 0:
      t->Passed = v < hi;
      break;
    case 1:
      t->Passed = v > lo;
      break;
    case 2:
      t->Passed = lo <= v && v <= hi;
      break;
    default:
      t->Passed = 0;
  }
  return true;
}

// Changes the limit only: Passed keeps its old verdict until CheckQcThreshold runs again, so set
// limits first. A name the table lacks is ignored.
void SetQcLowThreshold(QcThresholdList& list, const std::string& param, float lo) {
  if (QcThreshold* t = Find(list, param)) t->LoThresh = lo;
}

// in.elements must point at a list, since it is dereferenced at once. Records whose layoutStatus
// is neither 0 nor 1 enter no figure.
QcFigures WholeSlideFigures(const QcInputs& in) {
  QcFigures f;
  RunningStats signal1, signal2, background1, background2;
  std::vector<int> range1, range2;
  for (const ElementMeasurement& e : *in.elements) {
    if (e.layoutStatus != 0 && e.layoutStatus != 1) continue;
    // Both operands are int, so the mean is cut to a whole number. An element without foreground
    // pixels still counts, as a 0 that pulls the average down.
    signal1.Add(e.fgCount1 ? e.fgSum1 / e.fgCount1 : 0);
    signal2.Add(e.fgCount2 ? e.fgSum2 / e.fgCount2 : 0);
    background1.Add(e.savedBg1);
    background2.Add(e.savedBg2);
    // Control elements have already entered the signal and background statistics above; from here
    // on they are kept out of the ranges and pass counts.
    if (in.controlKeys.count(e.elementIndex)) continue;
    // With a background mean of 200 and a deviation of 30, a saved mean must exceed 230, or just
    // 30 when backgroundSubtraction is set.
    const double floor1 = in.backgroundSubtraction ? in.backgroundSd1 : in.backgroundMean1 + in.backgroundSd1;
    const double floor2 = in.backgroundSubtraction ? in.backgroundSd2 : in.backgroundMean2 + in.backgroundSd2;
    if (e.savedMean1 > floor1) range1.push_back(static_cast<int>(e.savedMean1));
    if (e.savedMean2 > floor2) range2.push_back(static_cast<int>(e.savedMean2));
    // stb is held in tenths and coverage in hundredths. With the default limits a stb of 26 (2.6)
    // and a coverage of 41 (0.41) pass, while 25 or 40 fail because the comparison is strict.
    const bool pass1 = e.stb1 * 0.1 > in.stoBThreshold && e.coverage1 * 0.01 > in.percentAreaCutoff;
    const bool pass2 = e.stb2 * 0.1 > in.stoBThreshold && e.coverage2 * 0.01 > in.percentAreaCutoff;
    f.ElmsPass1 += pass1;
    f.ElmsPass2 += pass2;
    f.ElmsPass1and2 += pass1 && pass2;
  }
  signal1.Finish();
  signal2.Finish();
  background1.Finish();
  background2.Finish();
  f.P1AveFg = static_cast<int>(signal1.Mean);
  f.P2AveFg = static_cast<int>(signal2.Mean);
  f.P1AveBg = static_cast<int>(background1.Mean);
  f.P2AveBg = static_cast<int>(background2.Mean);
  f.P1StdDevFg = static_cast<float>(signal1.PopStdDev);
  f.P2StdDevFg = static_cast<float>(signal2.PopStdDev);
  f.P1StdDevBg = static_cast<float>(background1.PopStdDev);
  f.P2StdDevBg = static_cast<float>(background2.PopStdDev);
  f.P1StoB = StatRatio(signal1, background1);
  f.P2StoB = StatRatio(signal2, background2);
  TrimmedRange(range1, f.P1RangeMin, f.P1RangeMax);
  TrimmedRange(range2, f.P2RangeMin, f.P2RangeMax);
  // A difference of logarithms is the logarithm of the ratio: a range of 100 to 1600 gives 4.
  // Lists too short for TrimmedRange leave both ends 0 and give 0.
  f.P1DynRangeLog = Log2(f.P1RangeMax) - Log2(f.P1RangeMin);
  f.P2DynRangeLog = Log2(f.P2RangeMax) - Log2(f.P2RangeMin);
  f.BalCoeff = in.calibrationCoefficient;
  return f;
}

bool WriteQcTextReport(const std::string& path, const std::string& rootFolder, const std::string& slide,
                       const std::string& batch, const QcFigures& f) {
  LogChannel qc("QCData");
  qc.SetNumbered(true);
  qc.SetFilePath(path);
  if (!qc.SetTarget(LogChannel::File, "w")) return false;
  qc.Add(rootFolder).Add("\t").Add("KIV:").Add(slide).Add("\tBatch:").Add(batch).EndLine();
  // The auto parameter keeps each value's own type, so Add receives an int, float or double as the
  // figure is stored.
  const auto line = [&](auto value, const char* text) { qc.Add(value).Add(text).EndLine(); };
  line(f.P1AveFg, "\tTotal ave signal Cy3");
  line(f.P2AveFg, "\tTotal ave signal Cy5");
  line(f.P1AveBg, "\tTotal ave background Cy3");
  line(f.P2AveBg, "\tTotal ave background Cy5");
  line(f.P1StdDevFg, "\tTotal ave signal deviation Cy3");
  line(f.P2StdDevFg, "\tTotal ave signal deviation Cy5");
  line(f.P1StdDevBg, "\tTotal ave background deviation Cy3");
  line(f.P2StdDevBg, "\tTotal ave background deviation Cy5");
  line(f.P1StoB, "\tSignal to Background Cy3");
  line(f.P2StoB, "\tSignal to Background Cy5");
  line(f.P1RangeMin, "\tRange min Cy3");
  line(f.P1RangeMax, "\tRange max Cy3");
  line(f.P2RangeMin, "\tRange min Cy5");
  line(f.P2RangeMax, "\tRange max Cy5");
  line(f.P1RangeMax - f.P1RangeMin, "\tDynamic range Cy3");
  line(f.P2RangeMax - f.P2RangeMin, "\tDynamic range Cy5");
  line(f.P1DynRangeLog, "\tLogarithmic Dynamic range Cy3");
  line(f.P2DynRangeLog, "\tLogarithmic Dynamic range Cy5");
  line(f.BalCoeff, "\tBalance coefficient");
  line(f.ElmsPass1, "\tPassed elements in Cy3");
  line(f.ElmsPass2, "\tPassed elements in Cy5");
  line(f.ElmsPass1and2, "\tPassed elements in both channels");
  return true;
}

LogChannel& WriteElementDumpTail(LogChannel& c, const ElementMeasurement& e) {
  std::int32_t hidden = 0;
  // The four bytes from offset 12 of plateId are dumped as a number of their own, because the text
  // of a shorter id stops before them. memcpy reads them without needing an aligned address.
  std::memcpy(&hidden, e.plateId + 12, sizeof hidden);
  // strnlen keeps within the array even when the id fills it and no terminator is present.
  const std::string id(e.plateId, strnlen(e.plateId, sizeof e.plateId));
  c.Add(e.position).Add("\t").Add(e.plateIndex).Add("\t").Add(id).Add("\t").Add(hidden);
  for (int v : {e.sample, e.plateRow, e.plateColumn, e.elementIndex, e.layoutStatus}) c.Add("\t").Add(v);
  return c;
}

LogChannel& WriteElementDumpLine(LogChannel& c, const ElementMeasurement& e) {
  auto i = [&](int v) { c.Add(v).Add("\t"); };
  auto r = [&](double v) { c.Add(Real(v)).Add("\t"); };
  // The groups alternate only because the two variances are reals among ints; the sequence must
  // match the first sscanf of ReadElementDump. 31 values are written here and 9 by the tail, and
  // the caller ends the line.
  for (int v : {e.subarray, e.row, e.column, e.label, e.fgCount1, e.fgSum1}) i(v);
  r(e.fgVar1);
  for (int v : {e.bg1, e.coverCount1, e.upper1, e.fgCount2, e.fgSum2}) i(v);
  r(e.fgVar2);
  for (int v : {e.bg2, e.coverCount2, e.upper2, e.fgMean1, e.fgMean2}) i(v);
  for (double v : {e.fgMean1Real, e.fgMean2Real, e.balanced1, e.balanced2}) r(v);
  for (int v : {e.type, e.standardElement, e.stb1, e.stb2, e.coverage1, e.coverage2,
                static_cast<int>(e.calibratedSignal2), static_cast<int>(e.diffExpr), static_cast<int>(e.calibDiffExpr)})
    i(v);
  return WriteElementDumpTail(c, e);
}

LogChannel& WriteElementDump(LogChannel& c, const std::vector<ElementMeasurement>& elements) {
  for (const auto& e : elements) {
    WriteElementDumpLine(c, e);
    c.EndLine();
  }
  return c;
}

// A file that cannot be opened leaves both lists as they were. A bad line ends the reading, but
// the records before it stay in elements and still get their positions.
int ReadElementDump(const std::string& path, std::vector<ElementMeasurement>& elements,
                    std::vector<std::int32_t>& positions) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 1;
  elements.clear();
  int result = 0;
  // Line by line: a line with a value missing or too many is refused, not
  // read on into the next line's values.
  std::string line;
  // ch becomes EOF only after the last line is gathered, so a final line without a newline is
  // parsed too.
  for (int ch = 0; ch != EOF;) {
    line.clear();
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') line += static_cast<char>(ch);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ElementMeasurement e;
    int calibrated = 0, diff = 0, calibDiff = 0, hidden = 0, used = 0, got = 0;
    const char* text = line.c_str();
    // %n stores how many characters were consumed and is not counted in the result, so 33 means
    // all values up to plateIndex were read and used is valid.
    got = std::sscanf(text, "%d%d%d%d%d%d%le%d%d%d%d%d%le%d%d%d%d%d%le%le%le%le%d%d%d%d%d%d%d%d%d%d%d%n", &e.subarray,
                      &e.row, &e.column, &e.label, &e.fgCount1, &e.fgSum1, &e.fgVar1, &e.bg1, &e.coverCount1, &e.upper1,
                      &e.fgCount2, &e.fgSum2, &e.fgVar2, &e.bg2, &e.coverCount2, &e.upper2, &e.fgMean1, &e.fgMean2,
                      &e.fgMean1Real, &e.fgMean2Real, &e.balanced1, &e.balanced2, &e.type, &e.standardElement, &e.stb1,
                      &e.stb2, &e.coverage1, &e.coverage2, &calibrated, &diff, &calibDiff, &e.position, &e.plateIndex,
                      &used);
    if (got == 33) {
      text += used;
      // The plate id is read with a width: a longer one is refused, not run past its field.
      if (std::sscanf(text, "%15s%n", e.plateId, &used) == 1 && (text[used] == ' ' || text[used] == '\t')) {
        ++got;
        text += used;
        int n = std::sscanf(text, "%d%d%d%d%d%d%n", &hidden, &e.sample, &e.plateRow, &e.plateColumn, &e.elementIndex,
                            &e.layoutStatus, &used);
        // Text left after the sixth number voids all six, so the total stays at 34 and the line is
        // refused.
        if (n == 6 && std::string(text + used).find_first_not_of(" \t\r") != std::string::npos) n = 0;
        // sscanf returns EOF, a negative number, when nothing is left to read; that must not lower
        // the count.
        got += std::max(n, 0);
      }
    }
    if (got != 40) {
      result = 1;
      break;
    }
    e.calibratedSignal2 = calibrated;
    e.diffExpr = diff;
    e.calibDiffExpr = calibDiff;
    // Puts the number back behind the id. An id longer than 12 characters occupies these bytes
    // itself and would be overwritten.
    if (std::strlen(e.plateId) <= 12) std::memcpy(e.plateId + 12, &hidden, sizeof hidden);
    elements.push_back(e);
  }
  std::fclose(f);
  // The list is indexed by elementIndex and points at records by position:
  // a record whose index or position lies outside the records is refused.
  positions.assign(elements.size(), 0);
  for (const auto& e : elements) {
    // A record with elementIndex 5 and position 3 sets entry 4 to 2. Indexes below 1 get no entry,
    // a repeated index keeps the last record, and an entry no record names stays 0.
    if (e.elementIndex < 1) continue;
    if (static_cast<std::size_t>(e.elementIndex) > positions.size() || e.position < 1 ||
        static_cast<std::size_t>(e.position) > elements.size()) {
      result = 1;
      continue;
    }
    positions[e.elementIndex - 1] = e.position - 1;
  }
  return result;
}

}  // namespace duroviv
