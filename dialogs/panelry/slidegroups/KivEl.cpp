// Slide and element records. Slide rows are read by id list and inserted
// with every column in one statement; element rows are read in location
// order (callers pair the elements of several slides by position) and
// written through one prepared insert with bound integers, re-executed per
// row inside the transaction that first deletes the slide's old rows.
#include "dialogs/panelry/slidegroups/KivEl.h"

#include <cmath>
#include <cstdio>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "platform/core/Odbc.h"

namespace panelry {
namespace {

namespace odbc = platform::odbc;

// ReadElements takes these columns by position, so a change here needs the same change in its run
// of reads. Valid comes before Type here, the reverse of the insert list.
constexpr const char* kElementColumns =
    "Location,PlateID,PlateIndex,WellID,P1Signal,P1STB,P1Coverage,P2Signal,P2STB,P2Coverage,P2CalibSignal,DiffExpr,"
    "CalibDiffExpr,Valid,Type,Tag,Confidence,Variance";
// Counts the names in kElementColumns; the two must change together.
constexpr int kElementColumnCount = 18;

// Differs from the read list: KivId is added and Tag is left out, so an element's Tag is read but
// not stored by the insert. The order must match KivElmRecord::InsertFields, since values reach
// the columns by parameter number alone.
constexpr const char* kElementInsertColumns =
    "KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, P2Signal, P2STB, P2Coverage, "
    "P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Confidence, Variance";

// Drops the fraction without rounding: 2.9 gives 2 and -2.9 gives -2. The truncated value must fit
// in int32_t, because converting a larger one is undefined.
int32_t Truncated(double value) {
  return static_cast<int32_t>(std::trunc(value));
}

// The format decides how many decimals reach the SQL text: "%.2f" turns 1.256 into 1.26, while
// "%f" writes six decimals.
std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The library's quote doubling (which also trims) between quotes.
std::string Quoted(const std::string& text) {
  return "'" + shared::PreProcess(text.c_str()) + "'";
}

// An empty date is no date: '' is not a timestamp.
std::string QuotedDate(const std::string& text) {
  std::string copy = text;
  // A date of blanks counts as empty too, as the test comes after the trim. NULL goes out without
  // quotes, so the insert reads it as the keyword and not as a text.
  return shared::Trim(copy).empty() ? "NULL" : Quoted(copy);
}

// Joins the messages of all the statement's diagnostics, a line for each. The state is taken from
// the first diagnostic that has one, and only while the caller's string is empty, so pass an empty
// state to get the one of this failure.
std::string StatementDiagnostics(SQLHSTMT statement, std::string& state) {
  std::string text;
  for (const odbc::Diagnostic& d : odbc::Diagnostics(SQL_HANDLE_STMT, statement)) {
    if (state.empty()) state = d.state;
    text += d.message + "\n";
  }
  return text;
}

}  // namespace

// Truncates the two STB values, the two ratios and the variance; the other fields are integers
// already and are copied. The length indicators keep their default of 4, so a record made here
// holds no NULL until Stored decides on it.
KivElmRecord KivElmRecord::FromValues(const KivElmValues& v, int32_t kivId) {
  KivElmRecord r;
  r.KivID = kivId;
  r.Location = v.Location;
  r.PlateID = v.PlateID;
  r.PlateIndex = v.PlateIndex;
  r.WellID = v.WellID;
  r.P1Signal = v.P1Signal;
  r.P1STB = Truncated(v.P1STB);
  r.P1Coverage = v.P1Coverage;
  r.P2Signal = v.P2Signal;
  r.P2STB = Truncated(v.P2STB);
  r.P2Coverage = v.P2Coverage;
  r.P2CalibSignal = v.P2CalibSignal;
  r.DiffExpr = Truncated(v.DiffExpr);
  r.CalibDiffExpr = Truncated(v.CalibDiffExpr);
  r.Valid = v.Valid;
  r.Type = v.Type;
  r.Tag = v.Tag;
  r.Confidence = v.Confidence;
  r.Variance = Truncated(v.Variance);
  return r;
}

// Truncation comes first, so the limits are applied to the integers that go to the table and not
// to the reals they came from.
KivElmRecord KivElmRecord::Stored(const KivElmValues& values, int32_t kivId) {
  KivElmRecord r = FromValues(values, kivId);
  // The element store's limits, so that every writer stores a value alike.
  spotline::SElementValues limits;
  limits.P1STB = r.P1STB;
  limits.P2STB = r.P2STB;
  limits.P1Coverage = r.P1Coverage;
  limits.P2Coverage = r.P2Coverage;
  limits.DiffExpr = r.DiffExpr;
  limits.CalibDiffExpr = r.CalibDiffExpr;
  limits.Type = r.Type;
  // The call works on limits in place and answers whether the ratio pair is to be stored as NULL.
  const bool nullPair = spotline::ClampElementValues(limits);
  r.P1STB = limits.P1STB;
  r.P2STB = limits.P2STB;
  r.P1Coverage = limits.P1Coverage;
  r.P2Coverage = limits.P2Coverage;
  r.DiffExpr = limits.DiffExpr;
  r.Type = limits.Type;
  // Both ratios become NULL together or not at all. The parameters are bound as SQL_C_SLONG, a
  // fixed-size type for which ODBC ignores a plain length, so 0 means "value present" just as the
  // default 4 does; SQL_NULL_DATA makes the driver send NULL whatever the value holds.
  r.DiffExprLength = r.CalibDiffExprLength = nullPair ? SQL_NULL_DATA : 0;
  return r;
}

const char* KivElmRecord::InsertColumns() {
  return kElementInsertColumns;
}

// The pointers lead into this very record, so it must stay alive and in place for as long as they
// are bound. A new column needs an entry here, its name at the same place in
// kElementInsertColumns, and a higher kInsertColumnCount.
std::array<KivElmRecord::Column, KivElmRecord::kInsertColumnCount> KivElmRecord::InsertFields() {
  // The insert's column order: Type before Valid.
  return {{{&KivID, nullptr},
           {&Location, nullptr},
           {&PlateID, nullptr},
           {&PlateIndex, nullptr},
           {&WellID, nullptr},
           {&P1Signal, nullptr},
           {&P1STB, nullptr},
           {&P1Coverage, nullptr},
           {&P2Signal, nullptr},
           {&P2STB, nullptr},
           {&P2Coverage, nullptr},
           {&P2CalibSignal, nullptr},
           {&DiffExpr, &DiffExprLength},
           {&CalibDiffExpr, &CalibDiffExprLength},
           {&Type, nullptr},
           {&Valid, nullptr},
           {&Confidence, nullptr},
           {&Variance, nullptr}}};
}

// The way back from the row form: integers become reals without loss, but fractions cut by
// FromValues do not return. KivID and the two length indicators have no counterpart in
// KivElmValues and are dropped.
KivElmValues KivElmRecord::ToValues() const {
  KivElmValues v;
  v.Location = Location;
  v.PlateID = PlateID;
  v.PlateIndex = PlateIndex;
  v.WellID = WellID;
  v.P1Signal = P1Signal;
  v.P1STB = P1STB;
  v.P1Coverage = P1Coverage;
  v.P2Signal = P2Signal;
  v.P2STB = P2STB;
  v.P2Coverage = P2Coverage;
  v.P2CalibSignal = P2CalibSignal;
  v.DiffExpr = DiffExpr;
  v.CalibDiffExpr = CalibDiffExpr;
  v.Valid = Valid;
  v.Type = Type;
  v.Tag = Tag;
  v.Confidence = Confidence;
  v.Variance = Variance;
  return v;
}

// One list serves the SELECT, ReadRow and InsertStatement, and the latter two match it by position
// only. A new column must go in at the same place in all three, with kColumnCount raised.
const char* CKivEl::ColumnList() {
  return "NumericID,Barcode,BatchID,Probe1ID,Probe2ID,NumElements,ValidElements,AvgElementSize,CalibCoeff,"
         "CalibGeneGroupID,FabDate,HybDate,ScanDate,AnalyzeDate,ShipDate,ShipState,Class,Active,Notes,MinSTB,"
         "MinCoverage,STBMultiplier,Tag,QCReviewID,Name,BiologicsStatusId,TechnologyTypeID,TechnologyRelease,Variance,"
         "Confidence,CombinationGroupID,NumCombinedItems,CombinationMethodID,KivVarianceMethodID,"
         "KivConfidenceMethodID,ElementConfidenceMethodID,Probe1Cutoff";
}

// The target is not cleared first. An id without a row adds nothing and is no error, so a caller
// that needs all its slides must compare the counts; the order follows NumericID and not the order
// of ids.
int CKivEl::ReadKivs(const std::vector<int32_t>& ids, std::vector<CKivEl>& target) {
  std::string list;
  for (int32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  // "IN ()" is not valid SQL, so an empty id list succeeds without a query.
  if (list.empty()) return kKivElOk;
  hostrel::CDBQueryResults results;
  results.SetDateTimeMode(1);
  const std::string sql =
      std::string("SELECT ") + ColumnList() + " FROM &1.tblKiv WHERE NumericID IN (" + list + ") ORDER BY NumericID";
  if (!results.Open(Config().database, sql)) {
    shared::Error("Error reading data from tblKiv");
    results.Reset();
    return kKivElReadError;
  }
  if (results.NumCols() > kColumnCount) {
    shared::Error("tblKiv and CKivEl do not match");
    results.Reset();
    return kKivElColumnMismatch;
  }
  for (int row = 0; row < results.NumRows(); ++row) {
    CKivEl kiv;
    kiv.ReadRow(results, row);
    target.push_back(std::move(kiv));
  }
  results.Reset();
  return kKivElOk;
}

// Each helper reads column c and moves on by one, so the order of the assignments is the mapping
// to ColumnList. A line added, dropped or moved shifts the fields after it to the wrong columns.
void CKivEl::ReadRow(hostrel::CDBQueryResults& r, int row) {
  int c = 0;
  auto i = [&] { return static_cast<int32_t>(r.GetInt(row, c++)); };
  auto f = [&] { return static_cast<double>(r.GetFloat(row, c++)); };
  auto s = [&] { return r.GetCString(row, c++); };
  // Dates stay as text, the form in which InsertStatement writes them back.
  auto d = [&] { return r.Get(row, c++); };
  NumericID = i();
  Barcode = s();
  BatchID = i();
  Probe1ID = i();
  Probe2ID = i();
  NumElements = i();
  ValidElements = i();
  AvgElementSize = i();
  CalibCoeff = f();
  CalibGeneGroupID = i();
  FabDate = d();
  HybDate = d();
  ScanDate = d();
  AnalyzeDate = d();
  ShipDate = d();
  ShipState = i();
  Class = i();
  Active = i();
  Notes = s();
  MinSTB = f();
  MinCoverage = i();
  STBMultiplier = f();
  Tag = i();
  QCReviewID = i();
  Name = s();
  BiologicsStatusId = i();
  TechnologyTypeID = i();
  TechnologyRelease = i();
  Variance = f();
  Confidence = i();
  CombinationGroupID = i();
  NumCombinedItems = i();
  CombinationMethodID = i();
  KivVarianceMethodID = i();
  KivConfidenceMethodID = i();
  ElementConfidenceMethodID = i();
  Probe1Cutoff = i();
  // Derived and not a column, so InsertStatement leaves it out. Group 12 with 3 items and method 2
  // is combined; the same group with 0 items is not.
  IsCombined = CombinationGroupID != 0 && NumCombinedItems > 0 && CombinationMethodID > 0;
}

// The values stand in the order of ColumnList, and the &1 before the table name is left for the
// caller to fill.
std::string CKivEl::InsertStatement() const {
  auto n = [](int32_t value) { return std::to_string(value); };
  const std::string values[] = {n(NumericID),
                                Quoted(Barcode),
                                n(BatchID),
                                n(Probe1ID),
                                n(Probe2ID),
                                n(NumElements),
                                n(ValidElements),
                                n(AvgElementSize),
                                Number("%.2f", CalibCoeff),
                                n(CalibGeneGroupID),
                                QuotedDate(FabDate),
                                QuotedDate(HybDate),
                                QuotedDate(ScanDate),
                                QuotedDate(AnalyzeDate),
                                QuotedDate(ShipDate),
                                n(ShipState),
                                n(Class),
                                n(Active),
                                Quoted(Notes),
                                Number("%f", MinSTB),
                                n(MinCoverage),
                                Number("%f", STBMultiplier),
                                n(Tag),
                                n(QCReviewID),
                                Quoted(Name),
                                n(BiologicsStatusId),
                                n(TechnologyTypeID),
                                n(TechnologyRelease),
                                Number("%f", Variance),
                                n(Confidence),
                                n(CombinationGroupID),
                                n(NumCombinedItems),
                                n(CombinationMethodID),
                                n(KivVarianceMethodID),
                                n(KivConfidenceMethodID),
                                n(ElementConfidenceMethodID),
                                n(Probe1Cutoff)};
  // Stops the build when a value is added or lost, but cannot notice two values that have changed
  // places.
  static_assert(sizeof values / sizeof values[0] == kColumnCount);
  std::string sql = std::string("INSERT into &1.tblKIV (") + ColumnList() + ") VALUES (";
  for (int c = 0; c < kColumnCount; ++c) sql += (c ? "," : "") + values[c];
  return sql + ")";
}

int CKivEl::ReadElements() {
  hostrel::CDBQueryResults results;
  // Without an order the rows of two slides need not pair by position.
  const std::string sql = std::string("SELECT ") + kElementColumns +
                          " FROM &1.tblElement WHERE KivId=" + std::to_string(NumericID) + " ORDER BY Location";
  if (!results.Open(Config().database, sql)) {
    results.Reset();
    shared::Error("Error reading data from tblKiv");
    return kKivElReadError;
  }
  if (results.NumCols() > kElementColumnCount + 1) {
    results.Reset();
    shared::Error("tblElement and KivElmRecord class do not match");
    return kKivElColumnMismatch;
  }
  // Cleared only after the query has succeeded, so a failed read leaves the earlier elements as
  // they were.
  Elements.clear();
  Elements.reserve(static_cast<std::size_t>(results.NumRows()));
  for (int row = 0; row < results.NumRows(); ++row) {
    KivElmRecord r;
    int c = 0;
    auto i = [&] { return static_cast<int32_t>(results.GetInt(row, c++)); };
    // The query does not select the slide's id; it is known from the WHERE clause.
    r.KivID = NumericID;
    r.Location = i();
    r.PlateID = i();
    r.PlateIndex = i();
    r.WellID = i();
    r.P1Signal = i();
    r.P1STB = i();
    r.P1Coverage = i();
    r.P2Signal = i();
    r.P2STB = i();
    r.P2Coverage = i();
    r.P2CalibSignal = i();
    r.DiffExpr = i();
    r.CalibDiffExpr = i();
    r.Valid = i();
    r.Type = i();
    r.Tag = i();
    r.Confidence = i();
    r.Variance = i();
    Elements.push_back(r.ToValues());
  }
  results.Reset();
  return kKivElOk;
}

// Does not commit or roll back. After a failure the old rows are already deleted and some new ones
// may be in, all still inside the caller's transaction, so the caller must roll back on any code
// but kKivElOk.
int CKivEl::WriteElements(shared::CDatabase& db, std::string& error, std::string& state) {
  const std::string& databases = Config().database;
  if (!db.ExecuteSQL(
          shared::FormatSQL("DELETE FROM &1.tblElement WHERE  KivID=" + std::to_string(NumericID), databases))) {
    error = db.LastException().m_strError;
    state = db.LastException().m_strState;
    return kKivElDeleteFailed;
  }
  odbc::Handle statement = odbc::AllocStatement(db.hdbc());
  if (!statement) {
    // Without a statement handle the reason can only be asked of the connection; state stays
    // untouched here.
    error = odbc::DescribeDiagnostics(SQL_HANDLE_DBC, db.hdbc());
    return kKivElAllocFailed;
  }
  SQLHSTMT st = statement.get();
  std::string insert = std::string("INSERT INTO &1.tblElement (") + kElementInsertColumns + ") VALUES (";
  for (int m = 0; m < KivElmRecord::kInsertColumnCount; ++m) insert += m ? ", ?" : "?";
  if (!odbc::Succeeded(odbc::Prepare(st, shared::FormatSQL(insert + ")", databases)))) {
    error = StatementDiagnostics(st, state);
    return kKivElPrepareFailed;
  }
  // Binding hands the driver addresses and not values: r and present must outlive the last
  // SQLExecute, and each row is written by filling this same r again.
  KivElmRecord r;
  // Shared by the columns that are never NULL; its 0 only says that a value is there.
  SQLLEN present = 0;
  int m = 0;
  // ODBC numbers parameters from 1, hence the increment before use.
  for (const KivElmRecord::Column& column : r.InsertFields())
    if (!odbc::Succeeded(SQLBindParameter(st, static_cast<SQLUSMALLINT>(++m), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                                          0, 0, column.value, 0, column.length ? column.length : &present))) {
      error = StatementDiagnostics(st, state);
      return kKivElBindFailed;
    }
  for (const KivElmValues& element : Elements) {
    // The assignment overwrites the members in place, so the bound addresses stay valid and the
    // ratio indicators change along with the values.
    r = KivElmRecord::Stored(element, NumericID);
    // Stricter than a mere success test: SQL_SUCCESS_WITH_INFO, a row taken with a warning, also
    // ends the write as a failure.
    if (SQLExecute(st) != SQL_SUCCESS) {
      error = StatementDiagnostics(st, state);
      return kKivElRowFailed;
    }
  }
  return kKivElOk;
}

int CKivEl::WriteElements() {
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Error Opening Database Connection.\nContact your site administrator.");
    return kKivElNoConnection;
  }
  if (!db.BeginTrans()) {
    shared::Error(db.LastException().m_strError);
    db.Close();
    // A transaction that cannot begin is reported with the code of a failed delete.
    return kKivElDeleteFailed;
  }
  std::string error, state;
  const int rc = WriteElements(db, error, state);
  if (rc != kKivElOk) {
    // The rollback brings back the deleted rows. It and the close come before the box, so that no
    // transaction stays open while the user reads the message.
    db.Rollback();
    db.Close();
    shared::Error(error, rc == kKivElDeleteFailed || state.empty() ? nullptr : state.c_str());
    return rc;
  }
  if (!db.CommitTrans()) {
    // The text is copied before the rollback and the close, so that neither can replace the reason
    // for the failed commit.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error(text);
    return kKivElRowFailed;
  }
  db.Close();
  return kKivElOk;
}

}  // namespace panelry
