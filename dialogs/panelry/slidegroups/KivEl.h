#pragma once
// Whole slide rows and element rows moved between the database and memory,
// for the combination of replicate slides: a slide row with every column of
// tblKiv and its elements, and one element row in database form.
#include <sql.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace shared {
class CDatabase;
}
namespace hostrel {
class CDBQueryResults;
}

namespace panelry {

// One element inside a slide record; the ratio-like values as reals.
struct KivElmValues {
  int32_t Location = 0, PlateID = 0, PlateIndex = 0, WellID = 0, P1Signal = 0;
  double P1STB = 0;
  int32_t P1Coverage = 0, P2Signal = 0;
  double P2STB = 0;
  int32_t P2Coverage = 0, P2CalibSignal = 0;
  double DiffExpr = 0, CalibDiffExpr = 0;
  int32_t Valid = 0, Type = 0, Tag = 0, Confidence = 0;
  double Variance = 0;
};

// One tblElement row as it is bound to the insert: 19 integers, then the
// length indicators of the two ratios (4 written, SQL_NULL_DATA for NULL).
struct KivElmRecord {
  int32_t KivID = 0, Location = 0, PlateID = 0, PlateIndex = 0, WellID = 0, P1Signal = 0, P1STB = 0, P1Coverage = 0,
          P2Signal = 0, P2STB = 0, P2Coverage = 0, P2CalibSignal = 0, DiffExpr = 0, CalibDiffExpr = 0, Valid = 0,
          Type = 0, Tag = 0, Confidence = 0, Variance = 0;
  SQLLEN DiffExprLength = 4, CalibDiffExprLength = 4;

  // Reals truncated toward zero; the row belongs to kivId.
  static KivElmRecord FromValues(const KivElmValues& values, int32_t kivId);
  // FromValues with the element store's limits applied and the ratio pair's
  // indicators set: the row exactly as it is written.
  static KivElmRecord Stored(const KivElmValues& values, int32_t kivId);
  KivElmValues ToValues() const;

  // The columns of the element insert, and the record's value and length
  // indicator for each of them in that order (a null length: never NULL).
  static const char* InsertColumns();
  struct Column {
    int32_t* value;
    SQLLEN* length;
  };
  static constexpr int kInsertColumnCount = 18;
  std::array<Column, kInsertColumnCount> InsertFields();
};

// Results of the element reads and writes.
enum : int {
  kKivElOk = 0,
  kKivElColumnMismatch = 1,
  kKivElReadError = 2,
  kKivElNoConnection = 1,
  kKivElDeleteFailed = 3,
  kKivElAllocFailed = 4,
  kKivElPrepareFailed = 5,
  kKivElBindFailed = 6,
  kKivElRowFailed = 7,
};

// One slide row: every column of tblKiv, and the slide's elements.
class CKivEl {
 public:
  // The column list of the reads and the insert, in field order.
  static const char* ColumnList();
  static constexpr int kColumnCount = 37;

  // Appends the slides of the ids to target (each slide once, in the order
  // the database gives them): 0, 1 when the table has other columns, 2 on
  // a read error (after its box).
  static int ReadKivs(const std::vector<int32_t>& ids, std::vector<CKivEl>& target);
  // Fills the fields from one row of the slide query.
  void ReadRow(hostrel::CDBQueryResults& results, int row);
  // The insert of the row with every value in place (owner placeholder
  // unfilled): texts quote-doubled, empty dates as NULL.
  std::string InsertStatement() const;
  // Reads the slide's elements in location order: 0, 1, 2 as ReadKivs.
  int ReadElements();
  // Replaces the slide's element rows with the element list in one
  // transaction on a connection of its own: 0, or 1, 3-7 (after the box).
  int WriteElements();
  // The same on the caller's connection inside its transaction, which the
  // caller ends; the driver's text of a failure goes to error, no box.
  int WriteElements(shared::CDatabase& db, std::string& error, std::string& state);

  int32_t NumericID = 0;
  std::string Barcode;
  int32_t BatchID = 0, Probe1ID = 0, Probe2ID = 0, NumElements = 0, ValidElements = 0, AvgElementSize = 0;
  double CalibCoeff = 0;
  int32_t CalibGeneGroupID = 0;
  std::string FabDate, HybDate, ScanDate, AnalyzeDate, ShipDate;
  int32_t ShipState = 0, Class = 0, Active = 0;
  std::string Notes;
  double MinSTB = 0;
  int32_t MinCoverage = 0;
  double STBMultiplier = 0;
  int32_t Tag = 0, QCReviewID = 0;
  std::string Name;
  int32_t BiologicsStatusId = 0, TechnologyTypeID = 0, TechnologyRelease = 0;
  double Variance = 0;
  int32_t Confidence = 0, CombinationGroupID = 0, NumCombinedItems = 0, CombinationMethodID = 0,
          KivVarianceMethodID = 0, KivConfidenceMethodID = 0, ElementConfidenceMethodID = 0, Probe1Cutoff = 0;

  // Set when a row is read: a source group, items and a method.
  bool IsCombined = false;
  std::vector<KivElmValues> Elements;
};

}  // namespace panelry
