/*
 * Computes the quality figures of one slide, compares them with stored limits and writes them to
 * the statistics database. RunQC starts the last progress stage, calls DoQC and then hands over to
 * the report if one is installed. DoQC reads slide, batch and threshold data, sorts elements into
 * a regulation grid, gathers statistics per subarray and, when a complete control plate is
 * present, derives the control figures from fixed well numbers. Results collect in the shared Qc()
 * object, which each DoQC call resets first. The database changes of a run form one transaction
 * that is rolled back unless the end is reached.
 */
#include "imageanalysis/duroviv/QcCalc.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "analysislib/Tallyon.h"
#include "common/Shared.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/QcDb.h"
#include "imageanalysis/duroviv/RunningStats.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/StatDb.h"

namespace duroviv {

namespace {

constexpr double kEpsilon = 2.220446e-16;

bool Tiny(double v) {
  return -kEpsilon < v && v < kEpsilon;
}
double SafeDivide(double a, double b) {
  return Tiny(b) ? 0 : a / b;
}
// Divides the totals rather than averaging single ratios. With a denominator total below 1 the
// numerator's mean is returned instead, so the result is then a signal level and not a ratio.
double StatRatio(const RunningStats& numerator, const RunningStats& denominator) {
  return denominator.SumV < 1 ? numerator.Mean : numerator.SumV / denominator.SumV;
}
// The background is added back to the foreground before dividing, so a foreground of 0 gives 1,
// and 300 over a background of 100 gives 4. A zero background is replaced by 1 in the divisor,
// which leaves the foreground value itself.
double ControlStoB1(const ElementMeasurement& e) {
  return (e.fgMean1Real + e.bg1) / (e.bg1 ? e.bg1 : 1);
}
double ControlStoB2(const ElementMeasurement& e) {
  return (e.fgMean2Real + e.bg2) / (e.bg2 ? e.bg2 : 1);
}
// With no channel-2 signal the channel-1 value is returned undivided, so one empty spot cannot put
// an infinity into a mean.
double ChannelRatio12(const ElementMeasurement& e) {
  return Tiny(e.fgMean2Real) ? e.fgMean1Real : e.fgMean1Real / e.fgMean2Real;
}
double ChannelRatio21(const ElementMeasurement& e) {
  return Tiny(e.fgMean1Real) ? e.fgMean2Real : e.fgMean2Real / e.fgMean1Real;
}

// A date column as the slide's texts carry it (MM/DD/YYYY), empty for NULL.
std::string DateText(const std::string& v) {
  // The length test comes first so that v[4] and the substrings stay in range. "2004-03-15
  // 10:00:00" becomes "03/15/2004".
  if (v.size() < 10 || v[4] != '-') return "";
  return v.substr(5, 2) + "/" + v.substr(8, 2) + "/" + v.substr(0, 4);
}

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Rolls back unless committed; nothing to do without a connection.
class QcTransaction {
 public:
  explicit QcTransaction(StatConnection& c) : c_(c) {
    if (!c_.db.IsOpen()) return;
    open_ = c_.db.BeginTrans();
    if (!open_) ShowMessage("PrepareKiv() : %s", c_.db.LastException().m_strError.c_str());
  }
  ~QcTransaction() {
    if (open_) c_.db.Rollback();
  }
  // Also true without a connection, so that DoQC can go on and compute its figures when there is
  // no database to write to.
  bool Begun() const { return open_ || !c_.db.IsOpen(); }
  int Commit() {
    if (!open_) return 1;
    // Cleared before the attempt, because a failed commit is rolled back right here and the
    // destructor must not do it a second time.
    open_ = false;
    if (c_.db.CommitTrans()) return 1;
    ShowMessage("QC: %s", c_.db.LastException().m_strError.c_str());
    c_.db.Rollback();
    return 0;
  }

 private:
  StatConnection& c_;
  bool open_ = false;
};

}  // namespace

int GetReptInfo(shared::CDatabase& db, const std::string& databaseName, int kivId, KivQcInfo& info) {
  // A stand-alone run without a database counts as success, but info keeps its defaults and valid
  // is not set.
  if (!db.IsOpen()) return Modes().standAlone ? 1 : 0;
  shared::CRecordset rs(&db);
  // The inner join on the batch means a slide without one yields no row and fails, while the left
  // joins let a slide with a missing probe through. The column order is the index order of v
  // below, so the two must change together.
  const std::string sql = shared::FormatSQL(
      "SELECT g.barcode, g.hybdate, g.fabdate, g.scandate, p1.name, p1.barcode, p2.name, p2.barcode, b.barcode, "
      "g.batchid, g.numelements, g.calibcoeff, g.probe1id, g.probe2id, p1.generationdate, p2.generationdate, "
      "b.batchtypeid FROM &1.tblKiv g INNER JOIN &1.tblBatch b ON g.batchid = b.numericid "
      "LEFT JOIN &1.tblProbe p1 ON p1.numericid = g.probe1id LEFT JOIN &1.tblProbe p2 ON p2.numericid = g.probe2id "
      "WHERE g.numericid = " +
          std::to_string(kivId),
      databaseName);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    ShowMessage("GetReptInfo(): %s", rs.LastException().m_strError.c_str());
    return 0;
  }
  if (rs.IsEOF()) return 0;
  std::string v[17];
  for (short i = 0; i < 17; ++i) rs.GetFieldValue(i, v[i]);
  for (auto& t : v) t = Trim(t);
  info.barcode = v[0], info.hybDate = DateText(v[1]), info.fabDate = DateText(v[2]), info.scanDate = DateText(v[3]);
  info.probe1Name = v[4], info.probe1Barcode = v[5], info.probe2Name = v[6], info.probe2Barcode = v[7];
  info.batchBarcode = v[8];
  // Empty numeric columns read as 0. Text that is not a number makes std::stoi throw, which DoQC
  // turns into a failed run.
  info.batchId = v[9].empty() ? 0 : std::stoi(v[9]);
  info.numElements = v[10].empty() ? 0 : std::stoi(v[10]);
  info.calibCoeff = v[11].empty() ? 0 : std::stof(v[11]);
  info.probe1Id = v[12], info.probe2Id = v[13];
  info.probe1Date = DateText(v[14]), info.probe2Date = DateText(v[15]);
  info.batchTypeId = v[16].empty() ? 0 : std::stoi(v[16]);
  // A batch without a type skips the name lookup, but a type whose row cannot be read fails the
  // whole call before valid is set.
  if (info.batchTypeId) {
    shared::CRecordset names(&db);
    if (!names.Open(shared::CRecordset::forwardOnly,
                    shared::FormatSQL("SELECT bt.name, gd.name FROM &1.tblBatchType bt LEFT JOIN &1.tblKivDesign gd ON "
                                      "gd.NumericID = bt.designid WHERE bt.NumericID = " +
                                          std::to_string(info.batchTypeId),
                                      databaseName)) ||
        names.IsEOF())
      return 0;
    names.GetFieldValue(static_cast<short>(0), info.batchTypeName);
    names.GetFieldValue(static_cast<short>(1), info.designName);
    info.batchTypeName = Trim(info.batchTypeName), info.designName = Trim(info.designName);
  }
  info.databaseName = databaseName;
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The year has two digits here, unlike the four-digit dates that DateText produces.
  std::strftime(today, sizeof today, "%m/%d/%y", &local);
  info.analysisDate = today;
  info.parFile = RunConfig().rootDir + "/Analysis/" + info.barcode + ".par";
  // A default that DoQC replaces with the plate's own name once it has recognised the control
  // plate in the batch.
  info.controlPlateName = "Control Plate";
  info.valid = 1;
  return 1;
}

// Returns the number of plates, ordered by plate index. A closed database, a failed query and an
// empty batch all give 0, so the result alone does not tell them apart.
int GetPlatesInBatch(shared::CDatabase& db, const std::string& databaseName, const std::string& batchBarcode,
                     std::vector<BatchPlate>& plates) {
  plates.clear();
  if (!db.IsOpen()) return 0;
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT bd.PlateIndex, p.NumericId, p.Barcode, p.Name, p.Class, pt.Name FROM &1.tblBatch b INNER JOIN "
      "&1.tblBatchDtls bd ON bd.BatchId = b.NumericId INNER JOIN &1.tblPlate p ON bd.PlateId = p.NumericId LEFT "
      "JOIN &1.tblPlateType pt ON pt.NumericId = p.PlateTypeId WHERE b.Barcode = " +
          shared::TickDelimString(batchBarcode) + " ORDER BY bd.PlateIndex",
      databaseName);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    ShowMessage("GetPlatesInBatch() : %s", rs.LastException().m_strError.c_str());
    return 0;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[6];
    for (short i = 0; i < 6; ++i) rs.GetFieldValue(i, v[i]);
    BatchPlate p;
    p.plateIndex = v[0].empty() ? 0 : std::stoi(v[0]);
    p.numericId = v[1].empty() ? 0 : std::stoi(v[1]);
    p.barcode = Trim(v[2]).substr(0, 63), p.name = Trim(v[3]).substr(0, 63), p.typeName = Trim(v[5]).substr(0, 63);
    p.plateClass = v[4].empty() ? 0 : std::stoi(v[4]);
    plates.push_back(p);
  }
  return static_cast<int>(plates.size());
}

QcResults& Qc() {
  static QcResults results;
  return results;
}

tallyon::vector2d<tallyon::vector2d<int>>& ExpressionLocationGrid() {
  // Replaced near the end of a full DoQC run. A run that stops earlier or writes the text report
  // leaves the previous slide's grid in place.
  static tallyon::vector2d<tallyon::vector2d<int>> grid;
  return grid;
}

namespace {
// The text report lies in the working directory; a slide name with a folder
// part gets none (an empty path) rather than one written elsewhere.
std::string TextReportPath(const QcRun& run) {
  if (!run.textReportPath.empty()) return run.textReportPath;
  const std::string& slide = run.slideName;
  return slide.empty() || slide.find_first_of("/\\") != std::string::npos ? std::string() : slide + ".txt";
}
}  // namespace

// Turns a ratio into a signed fold change: 2 stays 2 and 0.5 becomes -2. A ratio of practically
// zero gives 0, as it has no finite fold.
double FoldRatio(double x) {
  if (Tiny(x)) return 0;
  return x >= 1 ? x : -1 / x;
}

int DoQC(const QcRun& run) {
  QcResults& q = Qc();
  // Reset before anything can fail, so a failed run does not leave the previous slide's figures
  // behind. References from Qc() stay valid because the object itself is kept.
  q = QcResults();
  try {
    StatConnection c;
    if (!OpenStatisticsDatabase(c, run.dataSource, "KIVStat")) {
      ShowMessage("Could not open database %s:%s.", run.dataSource.c_str(), run.databaseName.c_str());
      return 0;
    }
    std::string customer;
    if (!GetDatabaseId(c, run.databaseName, customer)) return 0;
    // The old rows go and the new ones come in one transaction, so a failed
    // insert leaves the slide's previous rows.
    QcTransaction transaction(c);
    // From here on, a return without Commit or an exception rolls the changes back through the
    // destructor of transaction, which runs before the connection c is destroyed.
    if (!transaction.Begun() || !PrepareKiv(c, run.kivId, customer)) {
      ShowMessage("Could not open database %s:%s.", "QC", "QC");
      return 0;
    }
    if (!GetReptInfo(c.db, run.databaseName, run.kivId, q.info)) return 0;
    if (!GetQCThresh(c, q.thresholds)) return 0;
    // Its result is not checked: a batch without plates has no control plate.
    GetPlatesInBatch(c.db, run.databaseName, q.info.batchBarcode, q.plates);
    std::set<int> controlPlates = run.controlPlates;
    // With a database the batch's own plates decide which ones are control plates, and the
    // caller's set counts only when there is no connection.
    if (c.db.IsOpen()) {
      controlPlates.clear();
      for (const BatchPlate& p : q.plates)
        if (p.plateClass != 0) controlPlates.insert(p.plateIndex);
    }
    const std::vector<ElementMeasurement>& elements = *run.figures.elements;
    // With invalid geometry this is 0, so cell finds no place for any element and the per-subarray
    // loops do nothing.
    const int numArys = run.geometryValid ? run.arraysAcross * run.arraysDown : 0;

    // Regulation grid: subarray rows x columns of element rows x columns.
    tallyon::vector2d<tallyon::vector2d<int>> regulation;
    tallyon::resize(regulation, run.arraysDown, run.arraysAcross, run.elementRows, run.elementColumns, -1);
    auto cell = [&](const ElementMeasurement& e) -> int* {
      // Checked before the division and the indexing below. With 4 subarrays across, subarray 6
      // lies in grid row 1, column 2. Callers must test for null, which stands for an element
      // outside the layout.
      if (run.arraysAcross <= 0 || e.subarray < 0 || e.subarray >= numArys) return nullptr;
      auto& inner = regulation[e.subarray / run.arraysAcross][e.subarray % run.arraysAcross];
      if (e.row < 0 || e.row >= run.elementRows || e.column < 0 || e.column >= run.elementColumns) return nullptr;
      return &inner[e.row][e.column];
    };
    for (const auto& e : elements) {
      if (e.layoutStatus == 2 || e.layoutStatus == 3) continue;
      // Cell codes are 1 for below -17, 2 for above 17 and 0 for values between, with both limits
      // counting as 0. Cells no element reaches keep -1, and controls are set to 3 further down.
      if (int* r = cell(e)) *r = e.calibDiffExpr < -17 ? 1 : e.calibDiffExpr > 17 ? 2 : 0;
    }

    QcInputs in = run.figures;
    for (const auto& [key, entry] : run.controlMap) in.controlKeys.insert(key);
    q.figures = WholeSlideFigures(in);
    // Set after WholeSlideFigures, whose result would otherwise overwrite it. The slide's stored
    // coefficient is used when there is a database, the caller's when there is none.
    q.figures.BalCoeff = c.db.IsOpen() ? q.info.calibCoeff : run.figures.calibrationCoefficient;
    // This setting ends the run early: after the text report the transaction is committed, and the
    // subarray statistics, control checks and inserts below are not reached.
    if (ReadUserValue("QC", "Text Report", "0") != "0") {
      WriteQcTextReport(TextReportPath(run), run.rootFolder, run.slideName, run.batchName, q.figures);
      return transaction.Commit();
    }

    // Per-subarray statistics; a subarray index beyond the layout is left out.
    std::vector<RunningStats> s1(numArys), s2(numArys), b1(numArys), b2(numArys);
    for (const auto& e : elements) {
      if (e.layoutStatus == 2 || e.layoutStatus == 3 || e.subarray < 0 || e.subarray >= numArys) continue;
      // An element without foreground pixels enters as 0 and still counts in the mean, rather than
      // being left out.
      s1[e.subarray].Add(e.fgCount1 ? e.fgSum1 / e.fgCount1 : 0);
      s2[e.subarray].Add(e.fgCount2 ? e.fgSum2 / e.fgCount2 : 0);
      b1[e.subarray].Add(e.savedBg1);
      b2[e.subarray].Add(e.savedBg2);
    }
    IntRunningStats fg1, fg2;
    for (int i = 0; i < numArys; ++i) {
      for (auto* st : {&s1[i], &s2[i], &b1[i], &b2[i]}) st->Finish();
      AryStatRow r;
      // Stored subarray numbers start at 1. The means are cut to whole numbers, so 812.9 is kept
      // as 812, while the ratios below use the unrounded totals.
      r.AryIndex = i + 1;
      r.P1AveFg = static_cast<int>(s1[i].Mean), r.P1StdDevFg = static_cast<float>(s1[i].PopStdDev);
      r.P1AveBg = static_cast<int>(b1[i].Mean), r.P1StdDevBg = static_cast<float>(b1[i].PopStdDev);
      r.P2AveFg = static_cast<int>(s2[i].Mean), r.P2StdDevFg = static_cast<float>(s2[i].PopStdDev);
      r.P2AveBg = static_cast<int>(b2[i].Mean), r.P2StdDevBg = static_cast<float>(b2[i].PopStdDev);
      r.P1StoB = StatRatio(s1[i], b1[i]), r.P2StoB = StatRatio(s2[i], b2[i]);
      // A subarray without channel-2 signal has no balance of its own.
      r.BalCoeff = SafeDivide(s1[i].SumV, s2[i].SumV);
      // Collects the truncated subarray means, whose spread later gives the variation between
      // subarrays.
      fg1.Add(r.P1AveFg);
      fg2.Add(r.P2AveFg);
      q.arrays.push_back(r);
    }
    fg1.Finish();
    fg2.Finish();

    // Control registration; wells outside 1..96 are not controls of the plate.
    for (const auto& [key, entry] : run.controlMap) {
      if (entry.kind != 2 || key < 1 || static_cast<std::size_t>(key) > run.positions.size()) continue;
      // Control keys count from 1 and positions from 0. The entry found is an index into elements,
      // which is checked separately because a position may have no element.
      const int index = run.positions[key - 1];
      if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) continue;
      const int well = elements[index].sample;
      if (well < 1 || well > 96) continue;
      q.controlWells[well] = index;
      ++q.ControlCount;
      q.ControlPlateIndex = entry.plateIndex;
    }
    // Runs after the regulation pass so that 3 replaces the code set there, which keeps controls
    // of whatever nonzero kind out of the counts for codes 1 and 2.
    for (const auto& [key, entry] : run.controlMap) {
      if (entry.kind == 0 || key < 1 || static_cast<std::size_t>(key) > run.positions.size()) continue;
      const int index = run.positions[key - 1];
      if (index >= 0 && static_cast<std::size_t>(index) < elements.size())
        if (int* r = cell(elements[index])) *r = 3;
    }

    // The well numbers below assume a full plate of 96 controls. Without one the control figures
    // keep their defaults, no threshold is checked here and InsertKivParam is skipped, but the
    // other rows are still stored.
    if (q.ControlCount == 96 && controlPlates.count(q.ControlPlateIndex)) {
      q.ControlPlateFound = 1;
      for (const BatchPlate& p : q.plates)
        if (p.plateIndex == q.ControlPlateIndex && p.plateClass != 0) {
          q.info.controlPlateBarcode = p.barcode;
          q.info.controlPlateName = p.name;
        }
      auto el = [&](int well) -> const ElementMeasurement& { return elements[q.controlWells[well]]; };
      auto mean = [&](std::initializer_list<int> wells, double (*f)(const ElementMeasurement&)) {
        RunningStats st;
        for (int w : wells) st.Add(f(el(w)));
        st.Finish();
        // The mean is narrowed to single precision on purpose of the cast, so the figures built on
        // it carry float accuracy although they are stored as double.
        return static_cast<double>(static_cast<float>(st.Mean));
      };
      double sum1 = 0, sum2 = 0, raw1 = 0, raw2 = 0;
      RunningStats yeast1;
      for (int w : {25, 26, 27, 28, 29, 30, 31, 32, 37, 38, 39, 40, 41, 42, 43, 44}) {
        sum1 += el(w).fgMean1Real, sum2 += el(w).fgMean2Real;
        raw1 += el(w).savedMean1, raw2 += el(w).savedMean2;
        yeast1.Add(el(w).fgMean1Real);
      }
      yeast1.Finish();
      q.BalCoeffYeast = Tiny(sum2) ? yeast1.Mean : sum1 / sum2;
      // The 16 is the number of wells in the list above, so the fallback is their mean raw signal,
      // like yeast1.Mean for the line before. A change to the list must change it too.
      q.RawBalCoeffYeast = Tiny(raw2) ? raw1 / 16 : raw1 / raw2;
      // Carry-over per quadrant: the threshold is compared in tenths as stored.
      const int pairs[4][2] = {{33, 31}, {34, 32}, {45, 43}, {46, 44}};
      const double threshold = tallyon::StoBThreashold;
      // The cast keeps the fraction, so 25 over 10 gives 2.5. A first value at or below the
      // threshold, or a second one that is not positive, gives 0.
      auto carry = [&](int a, int b) { return a > threshold && b > 0 ? static_cast<double>(a) / b : 0.0; };
      // Each pair belongs to the subarray of the same index, and a layout with fewer than four
      // subarrays uses just the first pairs.
      for (int k = 0; k < 4 && k < static_cast<int>(q.arrays.size()); ++k) {
        q.arrays[k].P1Carryover = carry(el(pairs[k][0]).stb1, el(pairs[k][1]).stb1);
        q.arrays[k].P2Carryover = carry(el(pairs[k][0]).stb2, el(pairs[k][1]).stb2);
      }
      q.P1Crosstalk = mean({53, 54, 65, 66}, ControlStoB1);
      q.P2Crosstalk = mean({49, 50, 61, 62}, ControlStoB2);
      q.P1CarryOver = mean({51, 52, 63, 64}, ControlStoB1);
      q.P2CarryOver = mean({55, 56, 67, 68}, ControlStoB2);
      q.P1TNA = mean({73, 74, 75, 76, 77, 78, 85, 86, 87, 88, 89, 90}, ControlStoB1);
      q.P2TNA = mean({73, 74, 75, 76, 77, 78, 85, 86, 87, 88, 89, 90}, ControlStoB2);
      q.P1Frag6 = mean({27, 28, 39, 40}, ControlStoB1);
      q.P2Frag6 = mean({27, 28, 39, 40}, ControlStoB2);
      const std::initializer_list<int> groups[6] = {{3, 4, 15, 16}, {7, 8, 19, 20}, {11, 12, 23, 24},
                                                    {1, 2, 13, 14}, {5, 6, 17, 18}, {9, 10, 21, 22}};
      for (int g = 0; g < 6; ++g) {
        const double m = mean(groups[g], ChannelRatio12);
        q.ratioRaw[g] = FoldRatio(m);
        // Balanced before folding, since folded values cannot be scaled: a mean of 0.5 with a
        // coefficient of 0.25 gives 2, whereas dividing the folded -2 would give -8.
        q.ratioBal[g] = Tiny(q.BalCoeffYeast) ? 0 : FoldRatio(m / q.BalCoeffYeast);
      }
      q.P1Frag21 = mean({57, 58, 69, 70}, [](const ElementMeasurement& e) { return e.fgMean1Real; });
      q.P2Frag21 = mean({57, 58, 69, 70}, [](const ElementMeasurement& e) { return e.fgMean2Real; });
      const double m46 = mean({59, 60, 71, 72}, ChannelRatio21);
      q.Frag46Prcnt = m46 * 100;
      // The ratio is channel 2 over channel 1, so balancing multiplies here instead of dividing. A
      // mean of 0.25 with a coefficient of 2 gives 25 and 50 percent. The coefficient is the whole
      // slide's, not the yeast one.
      q.Frag46BalPrcnt = m46 * q.figures.BalCoeff * 100;

      // Relative spread of the subarray means, for example 50 over 1000 gives 0.05. A mean of zero
      // gives 0.
      q.P1AryFgStdDev = SafeDivide(fg1.SampleStdDev, fg1.Mean);
      q.P2AryFgStdDev = SafeDivide(fg2.SampleStdDev, fg2.Mean);
      // These two lower limits depend on the slide itself: a Frag6 value of 4 demands a TNA value
      // of 12. They must be set before the loop below checks the same names.
      SetQcLowThreshold(q.thresholds, "Cy3 Ave TNA", static_cast<float>(3 * q.P1Frag6));
      SetQcLowThreshold(q.thresholds, "Cy5 Ave TNA", static_cast<float>(3 * q.P2Frag6));
      const std::pair<const char*, double> checks[] = {{"Cy3 Frag6", q.P1Frag6},
                                                       {"Cy5 Frag6", q.P2Frag6},
                                                       {"Cy3 Ave TNA", q.P1TNA},
                                                       {"Cy5 Ave TNA", q.P2TNA},
                                                       {"Cy3 CarryOver", q.P1CarryOver},
                                                       {"Cy5 CarryOver", q.P2CarryOver},
                                                       {"Cy3 CrossTalk", q.P1Crosstalk},
                                                       {"Cy5 CrossTalk", q.P2Crosstalk},
                                                       {"Cy3 SubAry Var", q.P1AryFgStdDev},
                                                       {"Cy5 SubAry Var", q.P2AryFgStdDev},
                                                       {"Cy3 Ave Bg", q.figures.P1AveBg},
                                                       {"Cy5 Ave Bg", q.figures.P2AveBg},
                                                       {"Balance Coefficient", q.figures.BalCoeff},
                                                       {"Yeast Bal Coeff.", q.BalCoeffYeast}};
      for (const auto& [name, value] : checks) CheckQcThreshold(q.thresholds, name, static_cast<float>(value));
      if (!InsertKivParam(c, run.kivId, customer, q)) return 0;
    }

    // Counted after the checks above, so that their outcomes are included.
    q.numFail = q.thresholds.FailedCount();
    q.numPass = q.thresholds.PassedCount();
    // The numbering is crossed: the first pair of figures is for code 2, above the upper limit,
    // and the second for code 1, below the lower limit.
    q.nChiSquare1 = tallyon::Quantity(regulation, 2);
    q.nChiSquare2 = tallyon::Quantity(regulation, 1);
    q.ChiSquare1 = tallyon::ChiSquare(regulation, 2);
    q.ChiSquare2 = tallyon::ChiSquare(regulation, 1);
    ExpressionLocationGrid() = regulation;

    // Set before the inserts because InsertKivStat and InsertRatioCtrls are handed q. Whether the
    // rows were really stored is told by the return value.
    q.Complete = 1;
    for (const AryStatRow& r : q.arrays)
      if (!InsertAryStat(c, run.kivId, customer, r)) return 0;
    KivStatRecord record;
    record.kivId = run.kivId, record.customerId = customer, record.barcode = run.slideName;
    record.numArys = numArys;
    record.medianSegmentedElsArea = run.medianSegmentedElsArea, record.nSegmentedEls = run.nSegmentedEls;
    if (!InsertKivStat(c, record, q) || !InsertRatioCtrls(c, run.kivId, customer, q)) return 0;
    return transaction.Commit();
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in QC calculation");
    return 0;
  }
}

// The check runs unless the user setting is exactly "0", because a missing value is read as "1".
bool QcChosen() {
  return ReadUserValue("QC", "DO", "1") != "0";
}

int RunQC(const QcRun& run) {
  // Row 6 is the last of the seven, so its base on the run bar is 600 points. The row is not ended
  // in this function.
  ProgressDialog::Instance().StartStage(kStagePictures[6], 7, 6);
  int done = 0;
  try {
    done = DoQC(run);
  } catch (...) {
    ShowMessage("Execution interrupted !!! Fatal Error #1 in DoQC()");
    return 0;
  }
  if (!done) return 0;
  try {
    if (!Later().printQcReport) {
      // Until the report is built the figures stand stored, and the run goes on.
      NotInstalled("QC report");
      return 1;
    }
    // The report's first page shows the two recordings from these files.
    MakeReportThumbnails();
    return Later().printQcReport();
  } catch (...) {
    ShowMessage("Execution interrupted !!! Fatal Error #2 in DoQC()");
    return 0;
  }
}

}  // namespace duroviv
