#pragma once
// The statistics-database side of the QC of a slide: the slide's earlier
// QC rows removed, the threshold table read and the new rows inserted.
// Every operation answers 1 and touches nothing in the stand-alone mode
// while the connection is not open.

#include <sql.h>

#include <string>

#include "imageanalysis/duroviv/QcCalc.h"
#include "imageanalysis/duroviv/StatDb.h"

namespace duroviv {

// Deletes the slide's rows of tblWellStat, tblAryStat, tblKivStat,
// tblKivParam and tblRatioControls; 0 at the first failing statement.
int PrepareKiv(StatConnection& c, int kivId, const std::string& customerId);
// Replaces list by the rows of tblQCThresh (texts trimmed); 1 when at least
// one row was read, else 0 after "Unable to retrieve Quality thresholds".
int GetQCThresh(StatConnection& c, QcThresholdList& list);

// What the summary row takes besides the QC results.
struct KivStatRecord {
  int kivId = 0;
  std::string customerId, barcode;
  int numArys = 0, medianSegmentedElsArea = 0, nSegmentedEls = 0;
};
int InsertKivParam(StatConnection& c, int kivId, const std::string& customerId, const QcResults& q);
int InsertAryStat(StatConnection& c, int kivId, const std::string& customerId, const AryStatRow& r);
int InsertKivStat(StatConnection& c, const KivStatRecord& record, const QcResults& q);
int InsertRatioCtrls(StatConnection& c, int kivId, const std::string& customerId, const QcResults& q);

// A real number for the SQL text in the C locale with the given decimals;
// the word NULL for a value that is not finite.
std::string SqlReal(double value, int decimals);
// A date column: the MM/DD/YYYY text quoted (TO_DATE on Oracle, the scan
// date's form with one blank less), the word null for an empty text.
std::string SqlDate(const std::string& mmddyyyy, bool scanDate);

// Whether the run's slide already has element rows; its own connection,
// 0 on any failure and in the stand-alone mode.
int KivHasElements(const RunDatabase& run);

// The message of the statement's first diagnostic record (at most 511
// characters), or "No SQL error information could be obtained"; text is
// left alone for a null handle. Always 0.
int GetStatementErrorText(SQLHSTMT statement, std::string& text);

}  // namespace duroviv
