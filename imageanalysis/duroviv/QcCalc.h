#pragma once
// The quality-control calculation of an analysed slide: whole-slide and
// per-subarray statistics, the control-element figures, the threshold
// checks, and the rows of the statistics database.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysislib/Tallyon.h"
#include "common/Shared.h"
#include "imageanalysis/duroviv/QcReport.h"

namespace duroviv {

struct ControlEntry {
  int plateIndex = 0;
  int kind = 0;  // 2: printed from a control plate
};

// What the calculation reads besides the statistics database.
struct QcRun {
  QcInputs figures;                        // elements, switches, thresholds, slide backgrounds
  std::vector<std::int32_t> positions;     // entry key - 1: the element's index in the records
  std::map<int, ControlEntry> controlMap;  // by elementIndex
  std::set<int> controlPlates;             // plate indexes of the batch's control plates
  int arraysAcross = 0, arraysDown = 0, elementRows = 0, elementColumns = 0;
  bool geometryValid = true;
  std::string textReportPath;  // empty: <slide>.txt in the working directory
  std::string rootFolder, slideName, batchName;
  int kivId = 0;
  std::string dataSource, databaseName;
  int medianSegmentedElsArea = 0, nSegmentedEls = 0;
};

// The slide's information from its row, its batch and its two samples.
struct KivQcInfo {
  std::string barcode, hybDate, fabDate, scanDate;
  std::string probe1Name, probe1Barcode, probe2Name, probe2Barcode, batchBarcode;
  std::string probe1Id, probe2Id, probe1Date, probe2Date;
  std::string batchTypeName, designName, controlPlateBarcode, controlPlateName;
  std::string databaseName, analysisDate, parFile;  // the run database, MM/DD/YY, the slide's .par
  int valid = 0;
  int batchId = 0, numElements = 0, batchTypeId = 0;
  float calibCoeff = 0;
};
// Reads the slide's information from the run's customer database; 1 when
// the slide row (and a batch type's names) were found.
int GetReptInfo(shared::CDatabase& db, const std::string& databaseName, int kivId, KivQcInfo& info);

struct BatchPlate {
  int plateIndex = 0, numericId = 0, plateClass = 0;
  std::string barcode, name, typeName;
};
// The batch's plates in plate-index order; their count, 0 on failure or none.
int GetPlatesInBatch(shared::CDatabase& db, const std::string& databaseName, const std::string& batchBarcode,
                     std::vector<BatchPlate>& plates);

struct AryStatRow {
  int AryIndex = 0, P1AveFg = 0, P1AveBg = 0, P2AveFg = 0, P2AveBg = 0;
  double P1StdDevFg = 0, P1StdDevBg = 0, P2StdDevFg = 0, P2StdDevBg = 0, P1StoB = 0, P2StoB = 0;
  double P1Carryover = 0, P2Carryover = 0, BalCoeff = 0;
};

struct QcResults {
  int Complete = 0;
  KivQcInfo info;
  std::vector<BatchPlate> plates;
  QcFigures figures;
  QcThresholdList thresholds;
  std::vector<AryStatRow> arrays;
  std::vector<int> controlWells = std::vector<int>(97, -1);  // element index per well 1..96, -1 none
  int ControlCount = 0, ControlPlateIndex = -1, ControlPlateFound = 0;
  double P1Frag6 = 0, P2Frag6 = 0, P1CarryOver = 0, P2CarryOver = 0, P1Crosstalk = 0, P2Crosstalk = 0;
  double P1AryFgStdDev = 0, P2AryFgStdDev = 0, P1TNA = 0, P2TNA = 0, BalCoeffYeast = 0, RawBalCoeffYeast = 0;
  double P1Frag21 = 0, P2Frag21 = 0, Frag46Prcnt = 0, Frag46BalPrcnt = 0;
  double ratioRaw[6] = {}, ratioBal[6] = {};  // 31, 101, 251, 13, 110, 125
  int numPass = 0, numFail = 0, nChiSquare1 = 0, nChiSquare2 = 0;
  double ChiSquare1 = 0, ChiSquare2 = 0;
};
QcResults& Qc();
// The slide's element codes per subarray, filled by the QC calculation: -1
// none, 0 ordinary, 1 negatively and 2 positively regulated, 3 control.
tallyon::vector2d<tallyon::vector2d<int>>& ExpressionLocationGrid();

double FoldRatio(double x);
// 1 done; 0 after a database step failed (rows already written stay).
// When the value "Text Report" of the user's key QC is not "0" only the
// text report is written.
int DoQC(const QcRun& run);

// Whether an analysis runs the QC: the value "DO" of the user's key QC is
// not "0" (default "1").
bool QcChosen();
// The QC of a slide with its report: the "QC Report" stage, DoQC, then the
// QC report printed from the QC records. 1 done, 0 failed.
int RunQC(const QcRun& run);

}  // namespace duroviv
