/*
 * Clears, reads and writes the rows that the QC of a slide keeps in the statistics database, and
 * turns C++ values into the literals the SQL needs. The inserts append their values one after
 * another, so the order of appending must follow the column list at the head of each statement.
 * PrepareKiv belongs before them, because they add rows without looking for earlier ones of the
 * same slide. A failing statement is shown in a message and answered with 0; rows already deleted
 * or inserted are not put back here.
 */
#include "imageanalysis/duroviv/QcDb.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "common/Shared.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/UpdateDb.h"
#include "platform/core/Odbc.h"

namespace duroviv {

namespace {

// Both conditions are needed: outside the stand-alone mode a closed connection is not idle, so the
// statement is still tried and its failure reported.
bool Idle(const StatConnection& c) {
  return Modes().standAlone && !c.db.IsOpen();
}

// A text of blanks alone gives the empty string; without that test substr would get npos as its
// start and throw.
std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Runs one statement on the statistics database; on failure the driver's
// text comes first so that the box's cut keeps it, then the SQL when asked.
bool Run(StatConnection& c, const std::string& sql, const char* prefix, bool withSql) {
  // FormatSQL gets the schema name KIVStat as the argument for the &1 mark that the statements
  // carry in front of their table names.
  if (c.db.ExecuteSQL(shared::FormatSQL(sql, "KIVStat"))) return true;
  const std::string error = c.db.LastException().m_strError;
  if (withSql)
    ShowMessage("%s%s. %s", prefix, error.c_str(), sql.c_str());
  else
    ShowMessage("%s%s", prefix, error.c_str());
  return false;
}

std::string Int(long long v) {
  return std::to_string(v);
}

// The values of KivId and CustomerId, which open the column lists of the four inserts, so nothing
// may be appended before them.
std::string Key(int kivId, const std::string& customerId) {
  return Int(kivId) + ", " + shared::TickDelimString(customerId);
}

// The date is the machine's local one, so near midnight it can differ from UTC. The formatted text
// must fit 31 characters; the %m/%d/%Y used below takes 10.
std::string Today(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// A sample id as the bare number it is, null when empty or not a number.
std::string BareIdOrNull(const std::string& id) {
  // The id goes into the SQL without quotes, so one character other than a digit turns the whole
  // id into null: "4711" stays as it is, while "-5", "47a" and " 7" become null.
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return "null";
  return id;
}

}  // namespace

// std::to_chars ignores the locale, so the decimal mark is a point even where the user's locale
// writes a comma, which SQL would read as the end of the value. The buffer holds the largest
// double, 309 digits before the point, with the six decimals used here. 1234.56 with one decimal
// gives 1234.6.
std::string SqlReal(double value, int decimals) {
  if (!std::isfinite(value)) return "NULL";
  char text[400];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(text, r.ptr) : "NULL";
}

// The form of the date is not checked. Oracle gets the format spelled out because its implicit
// conversion depends on the session's date setting.
std::string SqlDate(const std::string& d, bool scanDate) {
  if (d.empty()) return "null";
  const std::string quoted = shared::TickDelimString(d);
  if (shared::gbOracle.load()) return "TO_DATE(" + quoted + (scanDate ? ", " : ",  ") + "'MM/DD/YYYY') ";
  return quoted + " ";
}

// The deletes run one by one and stop at the first failure, so the tables named earlier in the
// list may already be emptied when 0 comes back.
int PrepareKiv(StatConnection& c, int kivId, const std::string& customerId) {
  if (Idle(c)) return 1;
  const std::string where = "where KivId = " + Int(kivId) + " AND CustomerId = " + shared::TickDelimString(customerId);
  for (const char* table : {"tblWellStat", "tblAryStat", "tblKivStat", "tblKivParam", "tblRatioControls"})
    if (!Run(c, std::string("DELETE FROM &1.") + table + " " + where + " ", "PrepareKiv() : ", false)) return 0;
  return 1;
}

int GetQCThresh(StatConnection& c, QcThresholdList& list) {
  if (Idle(c)) return 1;
  // Cleared before the query, so a failed read leaves an empty list and not old thresholds; in the
  // idle case above the list keeps what it had.
  list.entries.clear();
  shared::CRecordset rs(&c.db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT Param, DisplayName, LoThresh, HiThresh, Direction, Prec FROM &1.tblQCThresh",
                                 "KIVStat"))) {
    ShowMessage("GetQCThresh(): %s", rs.LastException().m_strError.c_str());
    ShowMessage("Unable to retrieve Quality thresholds");
    return 0;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[6];
    for (short i = 0; i < 6; ++i) rs.GetFieldValue(i, v[i]);
    QcThreshold t;
    t.Param = Trim(v[0]), t.DisplayName = Trim(v[1]);
    // An empty column takes a default, but any other text must begin with a number, since stof and
    // stoi throw when they find none. The default Direction of -1 is none of the three that
    // DrawControlPlateImage turns into a specification text.
    t.LoThresh = v[2].empty() ? 0 : std::stof(v[2]);
    t.HiThresh = v[3].empty() ? 0 : std::stof(v[3]);
    t.Direction = v[4].empty() ? -1 : std::stoi(v[4]);
    t.Prec = v[5].empty() ? 0 : std::stoi(v[5]);
    list.entries.push_back(t);
  }
  // A query that succeeds but yields no rows counts as a failure too, because the QC would have
  // nothing to check against.
  if (list.entries.empty()) {
    ShowMessage("Unable to retrieve Quality thresholds");
    return 0;
  }
  return 1;
}

// Most reals are rounded to one decimal; the two subarray deviations and the balance coefficient
// keep two. The background averages and that coefficient come from q.figures, the rest from q
// itself.
int InsertKivParam(StatConnection& c, int kivId, const std::string& customerId, const QcResults& q) {
  if (Idle(c)) return 1;
  std::string sql =
      "INSERT INTO &1.tblKivParam (KivId, CustomerId, P1Frag6, P2Frag6, P1CarryOver, P2CarryOver, P1Crosstalk, "
      "P2Crosstalk, P1AryFgStdDev, P2AryFgStdDev, P1AveBg, P2AveBg, BalCoeff, P1TNA, P2TNA, BalCoeffYeast, "
      "P1Frag21, P2Frag21, Frag46Prcnt, Frag46BalPrcnt) VALUES (" +
      Key(kivId, customerId);
  for (double v : {q.P1Frag6, q.P2Frag6, q.P1CarryOver, q.P2CarryOver, q.P1Crosstalk, q.P2Crosstalk})
    sql += ", " + SqlReal(v, 1);
  sql += ", " + SqlReal(q.P1AryFgStdDev, 2) + ", " + SqlReal(q.P2AryFgStdDev, 2) + ", " + Int(q.figures.P1AveBg) +
         ", " + Int(q.figures.P2AveBg) + ", " + SqlReal(q.figures.BalCoeff, 2);
  for (double v : {q.P1TNA, q.P2TNA, q.BalCoeffYeast, q.P1Frag21, q.P2Frag21, q.Frag46Prcnt, q.Frag46BalPrcnt})
    sql += ", " + SqlReal(v, 1);
  return Run(c, sql + ")", "InsertKivParam() : ", false) ? 1 : 0;
}

int InsertAryStat(StatConnection& c, int kivId, const std::string& customerId, const AryStatRow& r) {
  if (Idle(c)) return 1;
  // The columns put the two channels side by side, P1 then P2, unlike the fields of AryStatRow, so
  // a new field has to be placed by the column list and not by the struct.
  std::string sql =
      "INSERT INTO &1.tblAryStat (KivId, CustomerId, AryIndex, P1AveFg, P2AveFg, P1AveBg, P2AveBg, P1StoB, P2StoB, "
      "P1StdDevFg, P2StdDevFg, P1StdDevBg, P2StdDevBg, P1Carryover, P2Carryover, BalCoeff) VALUES (" +
      Key(kivId, customerId) + ", " + Int(r.AryIndex) + ", " + Int(r.P1AveFg) + ", " + Int(r.P2AveFg) + ", " +
      Int(r.P1AveBg) + ", " + Int(r.P2AveBg);
  for (double v : {r.P1StoB, r.P2StoB, r.P1StdDevFg, r.P2StdDevFg, r.P1StdDevBg, r.P2StdDevBg, r.P1Carryover,
                   r.P2Carryover, r.BalCoeff})
    sql += ", " + SqlReal(v, 6);
  return Run(c, sql + ")", "InsertAryStat() : ", false) ? 1 : 0;
}

// Joins three sources: the identity and segmentation counts from k, the slide's information from
// q.info and the figures from q. The failure message carries the SQL as well, after the driver's
// text.
int InsertKivStat(StatConnection& c, const KivStatRecord& k, const QcResults& q) {
  if (Idle(c)) return 1;
  const QcFigures& f = q.figures;
  const KivQcInfo& info = q.info;
  std::string product, file;
  GetVersionStrings(product, file);
  std::string sql =
      "INSERT INTO &1.tblKivStat (KivId, CustomerId, Barcode, P1AveFg, P2AveFg, P1AveBg, P2AveBg, P1StdDevFg, "
      "P2StdDevFg, P1StdDevBg, P2StdDevBg, P1StoB, P2StoB, NumElements, NumArys, P1RangeMin, P1RangeMax, "
      "P2RangeMin, P2RangeMax, fabDate, HybDate, ScanDate, AnalyzeDate, BatchBarcode, BatchType, BatchID, "
      "QCReviewID, P1ProbeID, P2ProbeID, numFail, numPass, MedianSegmentedElsArea, nSegmentedEls, nChiSquare1, "
      "nChiSquare2, ChiSquare1, ChiSquare2, ElmsPass1, ElmsPass2, ElmsPass1and2, AnalysisVersion, ArrabelVersion, "
      "P1DynRangeLog, P2DynRangeLog, RawBalCoeffYeast) VALUES (" +
      Key(k.kivId, k.customerId) + ", " + shared::TickDelimString(k.barcode);
  for (int v : {f.P1AveFg, f.P2AveFg, f.P1AveBg, f.P2AveBg}) sql += ", " + Int(v);
  for (double v : {f.P1StdDevFg, f.P2StdDevFg, f.P1StdDevBg, f.P2StdDevBg, f.P1StoB, f.P2StoB})
    sql += ", " + SqlReal(v, 6);
  for (int v : {info.numElements, k.numArys, f.P1RangeMin, f.P1RangeMax, f.P2RangeMin, f.P2RangeMax})
    sql += ", " + Int(v);
  sql += ", " + SqlDate(info.fabDate, false) + ", " + SqlDate(info.hybDate, false) + ", " +
         SqlDate(info.scanDate, true) + ", " + SqlDate(Today("%m/%d/%Y"), false);
  // A batch type of 0 is written as null, whereas a batch id of 0 is written as 0. The literal
  // null fills QCReviewID.
  sql += ", " + shared::TickDelimString(info.batchBarcode) + ", " +
         (info.batchTypeId ? Int(info.batchTypeId) : std::string("null")) + ", " + Int(info.batchId) + ", null, " +
         BareIdOrNull(info.probe1Id) + ", " + BareIdOrNull(info.probe2Id);
  for (int v : {q.numFail, q.numPass, k.medianSegmentedElsArea, k.nSegmentedEls, q.nChiSquare1, q.nChiSquare2})
    sql += ", " + Int(v);
  sql += ", " + SqlReal(q.ChiSquare1, 6) + ", " + SqlReal(q.ChiSquare2, 6);
  for (int v : {f.ElmsPass1, f.ElmsPass2, f.ElmsPass1and2}) sql += ", " + Int(v);
  sql += ", " + shared::TickDelimString(product) + ", " + shared::TickDelimString(file);
  for (double v : {f.P1DynRangeLog, f.P2DynRangeLog, q.RawBalCoeffYeast}) sql += ", " + SqlReal(v, 6);
  return Run(c, sql + ")", "InsertKivStat() : ", true) ? 1 : 0;
}

int InsertRatioCtrls(StatConnection& c, int kivId, const std::string& customerId, const QcResults& q) {
  if (Idle(c)) return 1;
  std::string sql =
      "INSERT INTO &1.tblRatioControls (KivId, CustomerId, RatioCRaw31, RatioCRaw101, RatioCRaw251, RatioCRaw13, "
      "RatioCRaw110, RatioCRaw125, RatioCBal31, RatioCBal101, RatioCBal251, RatioCBal13, RatioCBal110, "
      "RatioCBal125) VALUES (" +
      Key(kivId, customerId);
  // The six places of each array must stay in the order of the columns, 31, 101, 251, 13, 110,
  // 125, raw ratios first and balanced ones after.
  for (double v : q.ratioRaw) sql += ", " + SqlReal(v, 6);
  for (double v : q.ratioBal) sql += ", " + SqlReal(v, 6);
  return Run(c, sql + ")", "InsertRatioCtrls() : ", true) ? 1 : 0;
}

// An answer of 0 does not prove that the slide has no elements: it also stands for a connection
// that could not be opened.
int KivHasElements(const RunDatabase& run) {
  if (Modes().standAlone) return 0;
  StatConnection c;
  if (!OpenStatisticsDatabase(c, run.dataSource, run.databaseName) || !c.db.IsOpen()) return 0;
  return CountKivElements(&c.db, run.kivId, run.databaseName) > 0 ? 1 : 0;
}

// As the result is 0 in every case, a caller learns something only from text, and should set it
// beforehand if the handle may be null.
int GetStatementErrorText(SQLHSTMT statement, std::string& text) {
  if (!statement) return 0;
  const std::vector<platform::odbc::Diagnostic> records = platform::odbc::Diagnostics(SQL_HANDLE_STMT, statement);
  text = records.empty() ? "No SQL error information could be obtained" : records.front().message.substr(0, 511);
  return 0;
}

}  // namespace duroviv
