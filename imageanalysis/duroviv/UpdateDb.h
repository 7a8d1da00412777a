#pragma once
// The element database update of an analysed slide: element values and
// types from the measurements, then in one transaction the element rows,
// the blanking of elements from empty wells, the slide row and the parsed
// element file.

#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/ParFile.h"

namespace shared {
class CDatabase;
}

namespace duroviv {

inline constexpr int kUnset = -999;

// The status of every library call of one update, for the report.
struct UpdateCounters {
  int nGetSize = kUnset, nPDCOpenCon = kUnset, nConstructKIV = kUnset, nPrepElemStmt = kUnset;
  std::vector<int> UpdateElem1;
  int nCloseElemtStmt1 = kUnset, nPDCCloseConn1 = kUnset, nElvalid = kUnset, bCalcToBeDel = kUnset;
  std::vector<int> UpdateElem2;
  int nCloseElemtStmt2 = kUnset, nPDCCloseConn2 = kUnset, nCloseElemtStmt3 = kUnset, nPDCCloseConn3 = kUnset;
  int dbPDCGetConn = kUnset, bBlankEmptyElem = kUnset, nSavePar1 = kUnset, nUpdateKIV = kUnset, nSavePar2 = kUnset;
  int nPDCCloseConn4 = kUnset, nPDCCloseConn5 = kUnset, nPDCCloseConn6 = kUnset, nPDCCloseConn7 = kUnset;
  std::string sMsg;
};
std::string FormatCounters(const UpdateCounters& c);

// What the update reads besides the element records.
struct UpdateInput {
  std::vector<ElementMeasurement>* elements = nullptr;
  ParSource par;  // its elements are the same records
  std::string dataSource, databases, kivName, batchName;
  int kivId = 0;
  int standardArea = 0;
  double backgroundMean1 = 0, backgroundMean2 = 0;
  bool elementBalancing = false;
  float stbThreshold = 2.5f;
  int coverageThreshold = 40;
};

// The signed ratio of two levels in tenths.
int ExpressionDifference(int a, int b);
// The channel-1 over channel-2 sum of the measured elements' mean levels,
// to two decimals; 1.0 when channel 2 has no signal at all.
float CalibrationFactor(const std::vector<ElementMeasurement>& elements);
// Fills the list with the slide's elements from wells without a gene and
// blanks their values; true when some were found and the update was sent.
bool BlankEmptyWellElements(EmptyWellElements& list, shared::CDatabase* db, const std::string& databases);

// 1 when the slide has element rows; 0 otherwise or when the query fails.
int CountKivElements(shared::CDatabase* db, int kivId, const std::string& databases);

// 1 stored; 6 failed and try again; 7 failed and given up (or no elements);
// 0 an element type inconsistency.
int UpdateDB(const std::string& parPath, UpdateInput& input, UpdateCounters& counters);

}  // namespace duroviv
