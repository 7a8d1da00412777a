#pragma once
// The quality-control figures of a slide that come from its element records
// alone (whole-slide statistics, ranges, pass counts), the threshold checks,
// the QC text report and the element dump file.

#include <set>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Messages.h"

namespace duroviv {

struct QcThreshold {
  std::string Param, DisplayName;
  float LoThresh = 0, HiThresh = 0;
  float Value = 0;
  std::int32_t Direction = 0;  // 0 below Hi, 1 above Lo, 2 within Lo..Hi
  std::int32_t Prec = 0;
  std::int32_t Passed = 0;
};
struct QcThresholdList {
  std::vector<QcThreshold> entries;
  int PassedCount() const;
  int FailedCount() const { return static_cast<int>(entries.size()) - PassedCount(); }
};

// A single-precision value rounded half-up to prec decimals on the value
// as the float holds it (2.35f, just below 2.35, gives 2.3).
float RoundToPrec(float value, int prec);
// Checks the named entry (case ignored); false when the table lacks it.
bool CheckQcThreshold(QcThresholdList& list, const std::string& param, float value);
void SetQcLowThreshold(QcThresholdList& list, const std::string& param, float lo);

// What the whole-slide pass reads besides the element records.
struct QcInputs {
  const std::vector<ElementMeasurement>* elements = nullptr;
  std::set<int> controlKeys;  // element indexes of the control map
  bool backgroundSubtraction = false;
  float stoBThreshold = 2.5f;      // StoBThreashold
  float percentAreaCutoff = 0.4f;  // PerCentAreaCutoff
  double backgroundMean1 = 0, backgroundSd1 = 0, backgroundMean2 = 0, backgroundSd2 = 0;
  float calibrationCoefficient = 0;
};

struct QcFigures {
  int P1AveFg = 0, P2AveFg = 0, P1AveBg = 0, P2AveBg = 0;
  float P1StdDevFg = 0, P2StdDevFg = 0, P1StdDevBg = 0, P2StdDevBg = 0;
  float P1StoB = 0, P2StoB = 0;
  int P1RangeMin = 0, P1RangeMax = 0, P2RangeMin = 0, P2RangeMax = 0;
  double P1DynRangeLog = 0, P2DynRangeLog = 0;
  int ElmsPass1 = 0, ElmsPass2 = 0, ElmsPass1and2 = 0;
  float BalCoeff = 0;
};
QcFigures WholeSlideFigures(const QcInputs& in);

// The 23-line text report into path; false when the file cannot be made.
bool WriteQcTextReport(const std::string& path, const std::string& rootFolder, const std::string& slide,
                       const std::string& batch, const QcFigures& f);

// The element dump: one line of 40 values per record.
LogChannel& WriteElementDumpLine(LogChannel& channel, const ElementMeasurement& e);
LogChannel& WriteElementDumpTail(LogChannel& channel, const ElementMeasurement& e);
LogChannel& WriteElementDump(LogChannel& channel, const std::vector<ElementMeasurement>& elements);
// Reads a dump into elements and their position list (entry elementIndex - 1
// = position - 1); 0 when every line was read and every index and position
// lies within the records, 1 otherwise.
int ReadElementDump(const std::string& path, std::vector<ElementMeasurement>& elements,
                    std::vector<std::int32_t>& positions);

}  // namespace duroviv
