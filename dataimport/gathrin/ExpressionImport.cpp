// The Expression Import dialog and its four update files: scientific and QC
// review codes of experiments, and attribute updates of samples and slides.

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Odbc.h"

namespace gathrin {

namespace ui = platform::ui;
namespace odbc = platform::odbc;

// What tells the two review imports apart; CImportReviewCode runs the same steps for both. The
// code ID column serves twice: as the column the look-up returns from the code table, and as the
// column set in tblExperiment. The initializers below are positional, so a reordered member must
// be reordered in both.
struct CImportReviewCode::Names {
  const char* cls;
  const char* codeHeader;
  const char* codeTable;
  const char* codeIdColumn;
  const char* descriptionColumn;
  const char* headerError;
  // A printf format taking line number, code text and experiment label, in that order.
  const char* codeLookupFailed;
  // A printf format taking line number, numeric experiment ID, experiment label and code text. The
  // first two are integers, so the ID is converted with atoi before the call.
  const char* notFound;
};

struct CImportObjectUpdate::Kind {
  // Chooses the tables, the log texts and the error types; true also brings in the second update,
  // of the production database.
  bool probe;
  std::vector<std::pair<const char*, int>> fields;  // allowed field, 0 text or 1 number
};

namespace {

// Formats in two passes: the first call writes nothing and returns the length, the second fills a
// string of that size. "Line: %d" with 12 measures 8 characters. The extra byte in the second call
// is the string's own terminator. Arguments pass through C varargs, so a std::string must be given
// as c_str().
template <class... Args>
std::string Format(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

const CImportReviewCode::Names kScientificReview{
    "CImportScRevCodeData",
    "ScientificReviewCode",
    "tblScientificReviewCodes",
    "ScientificRevCodeId",
    "ScientificRevCodeDescription",
    "[CImportScRevCodeData::ProcessHeader] Invalid ScientificReview file  format,\n header fields 1 and 2 must be "
    "ExperimentId and ScientificReviewCode, respectively.",
    "Line: %d [CImportScRevCodeData::UpdateReviewCode] ScientificReviewCodeId lookup failed, ScRevCodeId = %s, "
    "experimentId=%s\n",
    "Line: %d [CImportScRevCodeData::UpdateReviewCode] Error: NumericId %d not found in database. Experiment %s, "
    "ReviewCode %s\n"};

// Both message formats take their arguments in the same order and types as the scientific ones,
// because UpdateReviewCode passes them without knowing which set it holds.
const CImportReviewCode::Names kQCReview{
    "CImportQCData",
    "QCCode",
    "tblDataQCCodes",
    "DataQCId",
    "DataQCDescription",
    "[CImportQCData::ProcessHeader] Invalid QCReview file  format,\n header fields 1 and 2 must be ExperimentId and "
    "QCCode, respectively.",
    "Line: %d [CImportQCData::UpdateReviewCode] DataQCId lookup failed, QCCode = %s, experimentId=%s\n",
    "Line: %d [CImportQCData::UpdateReviewCode] Error: NumericId %d not found in database. Experiment %s, QCCode "
    "%s\n"};

// Barcode is listed although it is never set, because the header check tests each column name, the
// first included, against this list. ProbeTypeID is the one number and so the one value that gets
// a CAST.
const CImportObjectUpdate::Kind kProbeUpdate{
    true, {{"Barcode", 0}, {"FluorescentLabel", 0}, {"ProbeTypeID", 1}, {"Name", 0}, {"Notes", 0}}};
const CImportObjectUpdate::Kind kKivUpdate{false, {{"Barcode", 0}, {"Name", 0}, {"Notes", 0}}};

// Serves the constructors that are given no connection string; it runs while they build their base
// class, so it has to be a free function rather than use a member.
std::string ConfiguredConnect() {
  std::string connect;
  ledgerin::GetConnectString(connect);
  return connect;
}

// A database failure inside an update; its text is the driver's.
struct DatabaseFailure {
  // Both update methods catch this, roll back, log it and raise a CImportFileException of type
  // kDatabaseError in its place, so that their callers have one exception type to handle.
  std::string text;
};

// One parameter of a statement; numbers are bound as text and converted by
// the statement (CAST), so that no value ever becomes SQL.
struct Param {
  // There is no way to pass NULL: an empty text is bound as an empty string of length 0.
  std::string text;
};

// Runs sql with its parameters on the connection; with firstRow, the first
// row's columns as text (empty when there is none). Raises DatabaseFailure.
void RunBound(shared::CDatabase& db, const std::string& sql, const std::vector<Param>& params,
              std::vector<std::string>* firstRow = nullptr) {
  odbc::Handle st = odbc::AllocStatement(db.hdbc());
  if (!st) throw DatabaseFailure{"cannot allocate a statement"};
  // SQL_NO_DATA is let through because ODBC returns it for an UPDATE that matches no row. Callers
  // that must know whether the row exists therefore have to SELECT it first, as both update
  // methods do.
  auto check = [&](SQLRETURN rc) {
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA)
      throw DatabaseFailure{shared::CDBException::FromHandle(rc, SQL_HANDLE_STMT, st.get()).m_strError};
  };
  SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(300), 0);
  check(odbc::Prepare(st.get(), sql));
  std::vector<std::vector<char>> buffers;
  // ODBC keeps the addresses given to SQLBindParameter and reads them at SQLExecute. The lengths
  // are therefore sized once, before any is bound, and they and the buffers must live until the
  // statement has run.
  std::vector<SQLLEN> lengths(params.size());
  buffers.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    buffers.emplace_back(params[i].text.begin(), params[i].text.end());
    buffers.back().push_back('\0');
    lengths[i] = static_cast<SQLLEN>(params[i].text.size());
    // The column size is at least 1, since drivers may refuse a size of zero. "abc" is bound with
    // column size 3, buffer size 4 and length 3; an empty text with 1, 1 and 0. The terminator is
    // in the buffer but not in the length.
    check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                           params[i].text.empty() ? 1 : params[i].text.size(), 0, buffers.back().data(),
                           static_cast<SQLLEN>(buffers.back().size()), &lengths[i]));
  }
  check(SQLExecute(st.get()));
  // Statements without a result set, such as the updates, must stop here; a fetch on them would be
  // an error.
  if (!firstRow) return;
  // Cleared before the fetch, so a vector reused from an earlier query ends up empty when no row
  // is found. Callers take an empty vector to mean "not found".
  firstRow->clear();
  const SQLRETURN rc = SQLFetch(st.get());
  if (rc == SQL_NO_DATA) return;
  check(rc);
  SQLSMALLINT columns = 0;
  check(SQLNumResultCols(st.get(), &columns));
  for (SQLSMALLINT c = 1; c <= columns; ++c) {
    // Room for 1023 characters and the terminator; the queries in this section fetch IDs and
    // barcodes.
    char buffer[1024];
    SQLLEN indicator = 0;
    check(SQLGetData(st.get(), static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer, &indicator));
    // A NULL column leaves the buffer unwritten, so the indicator is tested before the buffer is
    // read. The column still gets an entry, an empty one, which keeps positions in the vector
    // equal to those in the SELECT.
    firstRow->push_back(indicator == SQL_NULL_DATA ? std::string() : TrimWhite(buffer));
  }
}

// One connection serves all lines of a file: it is opened by the first line that needs it and kept
// while it is open. Otherwise a new object replaces the old one, so a later call after a failed
// opening tries afresh.
void Connect(std::unique_ptr<shared::CDatabase>& db, const std::string& connect) {
  if (db && db->IsOpen()) return;
  db = std::make_unique<shared::CDatabase>();
  db->SetQueryTimeout(300);
  if (!db->OpenEx(connect, shared::CDatabase::noOdbcDialog)) throw DatabaseFailure{db->LastException().m_strError};
}

void Begin(shared::CDatabase& db) {
  if (!db.BeginTrans()) throw DatabaseFailure{db.LastException().m_strError};
}

void Commit(shared::CDatabase& db) {
  if (!db.CommitTrans()) throw DatabaseFailure{db.LastException().m_strError};
}

}  // namespace

// --- Review codes

CImportReviewCode::CImportReviewCode(const Names& names, const std::string& file, const std::string& connect,
                                     const std::string& databases, int header)
    : CImportFile(file.c_str(), connect.c_str(), header, 0),
      names_(names),
      connectString_(connect),
      databases_(databases),
      log_(file.c_str()) {}

CImportReviewCode::~CImportReviewCode() = default;

// Must run before any line is updated, because it attaches the look-ups. From then on GetValue
// gives the ID found for columns 0 and 1, and GetLookupKey the text that stood in the file.
int CImportReviewCode::ProcessHeader() {
  try {
    LoadHeader();
    // The count is tested first so that the second name is not asked for in a file with a single
    // column. Further columns are not checked.
    const bool valid = GetFieldCount() >= 2 && shared::_StringCompare(GetFieldName(0), "ExperimentId", false) &&
                       shared::_StringCompare(GetFieldName(1), names_.codeHeader, false);
    if (!valid) throw CImportFileException(names_.headerError, kMissingReviewFields);
    SetFieldLookup(0, "NumericId", "NodeLabel", "tblObjectTreeNode", databases_, 0);
    SetFieldLookup(1, names_.codeIdColumn, "Description", names_.codeTable, databases_, 1);
  } catch (const CImportFileException& e) {
    // A file that could not be opened is reported by the exception alone; other header failures
    // are written to the log as well. Both go on to the caller.
    if (e.GetType() != kFileOpenFailed) log_.Write(e.GetString().c_str());
    throw;
  }
  return 1;
}

// Handles the reader's current line: 1 when the experiment was updated, 0 when the line was
// skipped with a log entry. A database or memory failure is logged and thrown, which ends the
// import. Each line is its own transaction, so lines already done stay done.
int CImportReviewCode::UpdateReviewCode() {
  const int line = GetCurrentLine();
  const std::string experimentId = GetValue(0);
  const std::string label = GetLookupKey(0);
  const std::string cls = names_.cls;
  if (experimentId.empty()) {
    // The class name becomes part of the format string itself, so it must not contain a percent
    // sign. An empty ID means the look-up found nothing for the label.
    log_.Write(
        Format(("Line: %d [" + cls + "::UpdateReviewCode] NumericId  lookup failed, experimentId = %s\n").c_str(), line,
               label.c_str())
            .c_str());
    return 0;
  }
  const std::string codeId = GetValue(1);
  const std::string codeText = GetLookupKey(1);
  if (codeId.empty()) {
    log_.Write(Format(names_.codeLookupFailed, line, codeText.c_str(), label.c_str()).c_str());
    return 0;
  }
  // The optional description column, whose heading is not checked. An empty value is written too
  // and replaces the description stored for the experiment.
  const std::string description = GetValue(2);
  bool inTransaction = false;
  try {
    Connect(database_, connectString_);
    std::vector<std::string> row;
    // Needed because an UPDATE that matches no row passes as a success: without this query, an ID
    // missing from tblExperiment would be logged as updated. It runs before the transaction, so
    // the early return has nothing to undo.
    RunBound(*database_,
             shared::FormatSQL("SELECT NodeId FROM &1.tblExperiment WHERE NodeId = CAST(? AS int)", databases_),
             {{experimentId}}, &row);
    if (row.empty()) {
      log_.Write(
          Format(names_.notFound, line, std::atoi(experimentId.c_str()), label.c_str(), codeText.c_str()).c_str());
      return 0;
    }
    Begin(*database_);
    // Set once the transaction has really begun, so that a failure to connect or begin is not
    // followed by a rollback. It stays set through the commit, so a failed commit is rolled back.
    inTransaction = true;
    // The column names come from the constants above; the file's values are bound, in the order of
    // the question marks: code, description, experiment.
    RunBound(
        *database_,
        shared::FormatSQL("UPDATE &1.tblExperiment SET " + std::string(names_.codeIdColumn) + " = CAST(? AS int), " +
                              names_.descriptionColumn + " = ? WHERE NodeId = CAST(? AS int)",
                          databases_),
        {{codeId}, {description}, {experimentId}});
    Commit(*database_);
  } catch (const DatabaseFailure& failure) {
    if (inTransaction) shared::RollbackDb(*database_);
    const std::string text = Format(("Line: %d, experiment %s [" + cls + "::UpdateReviewCode] Error:%s\n").c_str(),
                                    line, label.c_str(), failure.text.c_str());
    log_.Write(text.c_str());
    throw CImportFileException(text, kDatabaseError);
  } catch (const std::bad_alloc&) {
    if (inTransaction) shared::RollbackDb(*database_);
    const std::string text = cls + "::UpdateReviewCode(): Memory error.\n";
    log_.Write(text.c_str());
    throw CImportFileException(text, kOutOfMemory);
  }
  // Written after the commit, so a line reported as updated has been stored.
  log_.Write(Format("Line: %d NumericId %s updated sucessfully with code %s for experiment %s\n", line,
                    experimentId.c_str(), codeText.c_str(), label.c_str())
                 .c_str());
  return 1;
}

// The whole import in one call, without a window. The dialog does not use it but runs the same
// steps itself, to show progress and allow a cancel. The result is 1 even when lines were skipped;
// the log tells which.
int CImportReviewCode::ProcessData() {
  // The look-ups are attached by the header check.
  ProcessHeader();
  MoveFirst();
  while (MoveNext()) UpdateReviewCode();
  return 1;
}

CImportScRevCodeData::CImportScRevCodeData(const std::string& file, const std::string& connect,
                                           const std::string& databases, int header)
    : CImportReviewCode(kScientificReview, file, connect, databases, header) {}
// Without a connection string, the configured one is used. Mind the argument order: the second
// string is the databases here, but the connection in the longer constructor.
CImportScRevCodeData::CImportScRevCodeData(const std::string& file, const std::string& databases, int header)
    : CImportReviewCode(kScientificReview, file, ConfiguredConnect(), databases, header) {}
CImportScRevCodeData::~CImportScRevCodeData() = default;

CImportQCData::CImportQCData(const std::string& file, const std::string& connect, const std::string& databases,
                             int header)
    : CImportReviewCode(kQCReview, file, connect, databases, header) {}
CImportQCData::CImportQCData(const std::string& file, const std::string& databases, int header)
    : CImportReviewCode(kQCReview, file, ConfiguredConnect(), databases, header) {}
CImportQCData::~CImportQCData() = default;

// --- Sample and slide updates

CImportObjectUpdate::CImportObjectUpdate(const Kind& kind, const std::string& file, const std::string& connect,
                                         const std::string& databases, int header)
    : CImportFile(file.c_str(), connect.c_str(), header, 0),
      kind_(kind),
      connectString_(connect),
      databases_(databases),
      log_(file.c_str()) {
  // The map has two uses: its keys are the column names a header may contain, and its values
  // decide whether a column needs a CAST in the SET clause.
  for (const auto& [name, type] : kind_.fields) validFields_[name] = type;
}

CImportObjectUpdate::~CImportObjectUpdate() = default;

// Must run before UpdateObject, which builds its statements from the field names collected here.
// Failures are thrown without a log entry of their own.
int CImportObjectUpdate::ValidateHeader() {
  const std::string cls = kind_.probe ? "CImportProbeUpdate" : "CImportKIVUpdate";
  GetFieldNames(fieldNames_);
  if (fieldNames_.empty() || !shared::_StringCompare(fieldNames_[0], "Barcode", false))
    throw CImportFileException(
        "[" + cls + "::ValidateHeader] Invalid header,  " + (kind_.probe ? "barcode" : "Barcode") + " must be column 1",
        kHeaderRejected);
  // Header names become column names in the text of the UPDATE, where they cannot be bound as
  // parameters. This list is what limits them to known columns.
  for (const std::string& name : fieldNames_)
    if (!validFields_.count(name))
      throw CImportFileException(
          Format(("[" + cls + "::ValidateHeader] Invalid header,  field \"%s\" is not allowed").c_str(), name.c_str()),
          kind_.probe ? kBadUpdateField : kHeaderRejected);
  // Only a probe import starts its counts again here; a KIV import validated a second time goes on
  // from its earlier counts.
  if (kind_.probe) counted_ = updated_ = 0;
  return 1;
}

// Updates the object whose barcode stands on the current line. Gives 1 when it was stored, 0 when
// the barcode was not found or the line has no values, and otherwise the code from
// UpdateTimestamp. Database, reader and memory failures are logged, rolled back and thrown.
long CImportObjectUpdate::UpdateObject() {
  const bool probe = kind_.probe;
  const char* what = probe ? "Probe" : "KIV";
  const int line = GetCurrentLine();
  std::string barcode;
  bool inTransaction = false;
  try {
    Connect(database_, connectString_);
    // Counted before the barcode is looked up, so lines that change nothing are included: of 10
    // lines with 2 unknown barcodes, the summary reads 8 out of 10.
    ++counted_;
    barcode = GetValue(0);

    std::vector<std::string> row;
    RunBound(*database_,
             shared::FormatSQL(probe ? "SELECT NumericID, Barcode FROM &1.tblProbe WHERE Barcode = ?"
                                     : "SELECT numericId, barcode FROM &1.tblKIV WHERE barcode = ?",
                               databases_),
             {{barcode}}, &row);
    if (row.empty()) {
      log_.Write(Format(probe ? "Line: %d Probe Barcode %s not found in tblProbe\n"
                              : "Line: %d KIV Barcode %s not found in tblKIV\n",
                        line, barcode.c_str())
                     .c_str());
      return 0;
    }
    std::string numericId = row[0];
    // A probe must exist in both databases before anything is changed. The production table's ID
    // then replaces the first one and is the ID used for the timestamp.
    if (probe) {
      RunBound(*database_, "SELECT NumericID FROM KIVProduction.dbo.tblProbeProdInfo WHERE Barcode = ?", {{barcode}},
               &row);
      if (row.empty()) {
        log_.Write(Format("Line: %d Probe Barcode %s not found in tblProbeProdInfo\n", line, barcode.c_str()).c_str());
        return 0;
      }
      numericId = row[0];
    }

    // Only the fields with a value on this line are set.
    std::string sets, productionSets;
    std::vector<Param> values, productionValues;
    for (std::size_t i = 1; i < fieldNames_.size(); ++i) {
      const std::string value = GetValue(static_cast<int>(i));
      // An empty cell means "leave this column alone", so a file cannot blank a stored value.
      if (value.empty()) continue;
      const std::string& name = fieldNames_[i];
      // For a header of Barcode, Name, ProbeTypeID with both values given, this builds "Name = ?,
      // ProbeTypeID = CAST(? AS int)". Values are collected in the same pass, so their order
      // matches the question marks.
      sets += (sets.empty() ? "" : ", ") + name + (validFields_[name] ? " = CAST(? AS int)" : " = ?");
      values.push_back({value});
      // Name and Notes are also held in the production table, so they are gathered into a second
      // SET clause with its own values.
      if (probe && (name == "Name" || name == "Notes")) {
        productionSets += (productionSets.empty() ? "" : ", ") + name + " = ?";
        productionValues.push_back({value});
      }
    }
    // A line without values leaves the object alone, unstamped.
    if (sets.empty()) return 0;

    // Begun before the timestamp is touched, and on the same connection, so the stamp and the new
    // values are stored together or not at all.
    Begin(*database_);
    inTransaction = true;
    ledgerin::CTimestamp none, stamp;
    const int stamped = ledgerin::UpdateTimestamp(database_->hdbc(), databases_,
                                                  probe ? "tblProbeStats" : "tblKivStats", numericId, none, stamp, 1);
    bool update = stamped == ledgerin::kStampOk;
    if (stamped == ledgerin::kStampReleaseCandidate) {
      // Zero means that no answer for the whole file has been given yet. The "to all" answers are
      // kept in the object and spare the user the prompt on later lines; a plain Yes or No holds
      // for this line.
      int answer = answerForAll_;
      if (!answer) {
        CReplacePromptDlg prompt(
            Format(probe ? "Line: %d Probe Barcode %s is a candidate for publishing.\n"
                         : "Line: %d KIV Barcode %s is a candidate for publishing.\n",
                   line, barcode.c_str()) +
                (probe ? "Do you wish to overwrite the information already in the database for this Probe?"
                       : "Do you wish to overwrite the information already in the database for this KIV?"),
            probe ? "Update Probes" : "Update KIVs");
        answer = prompt.DoModal();
        if (answer == CReplacePromptDlg::kAnswerYesToAll || answer == CReplacePromptDlg::kAnswerNoToAll)
          answerForAll_ = answer;
      }
      // Anything but the two forms of Yes leaves the object as it was.
      update = answer == CReplacePromptDlg::kAnswerYes || answer == CReplacePromptDlg::kAnswerYesToAll;
      if (!update) {
        shared::RollbackDb(*database_);
        log_.Write(Format("Line: %d %s Barcode %s is was not updated because the user chose not to update this %s.\n",
                          line, what, barcode.c_str(), what)
                       .c_str());
        // RunImport does not count this code as a failure, so a refusal by the user does not turn
        // the final message into a timestamp error.
        return ledgerin::kStampReleaseCandidate;
      }
    }
    // Reached for the stamp results that allow no update. The rollback ends the transaction, which
    // the next line needs, as the connection is shared. The code goes back to RunImport, which
    // decides whether it counts as a failure.
    if (!update) {
      shared::RollbackDb(*database_);
      if (stamped == ledgerin::kStampInRelease)
        log_.Write(
            (Format("Line: %d %s Barcode %s is locked because it is the process of\n", line, what, barcode.c_str()) +
             "of being published. No updates are allowed.\n")
                .c_str());
      else
        log_.Write(Format("Line: %d %s Barcode %s failed on %s update.\n", line, what, barcode.c_str(),
                          probe ? "tblProbeStats" : "tblKIVStats")
                       .c_str());
      return stamped;
    }
    if (probe) {
      // The barcode goes last because the question mark in the WHERE clause follows those of the
      // SET clause. Probes are matched by barcode, since the ID held here is the production
      // table's.
      values.push_back({barcode});
      RunBound(*database_, shared::FormatSQL("UPDATE &1.tblProbe SET " + sets + " WHERE Barcode = ?", databases_),
               values);
      // Skipped when neither Name nor Notes has a value, as an UPDATE with an empty SET clause is
      // not valid SQL. It runs in the same transaction as the update above.
      if (!productionSets.empty()) {
        productionValues.push_back({barcode});
        RunBound(*database_, "UPDATE KIVProduction.dbo.tblProbeProdInfo SET " + productionSets + " WHERE Barcode = ?",
                 productionValues);
      }
    } else {
      values.push_back({numericId});
      RunBound(*database_,
               shared::FormatSQL("UPDATE &1.tblKiv SET " + sets + " WHERE NumericID = CAST(? AS int)", databases_),
               values);
    }
    Commit(*database_);
    ++updated_;
    log_.Write(Format(probe ? "Line: %d barcode=%s updated %d probes out of %d\n"
                            : "Line: %d KIV Barcode %s updated %d KIVs out of %d\n",
                      line, barcode.c_str(), static_cast<int>(updated_), static_cast<int>(counted_))
                   .c_str());
    return 1;
  } catch (const DatabaseFailure& failure) {
    if (inTransaction) shared::RollbackDb(*database_);
    const std::string text = Format(probe ? "Line: %d, barcode %s [CImportProbeUpdate::UpdateProbe] Error:%s\n"
                                          : "Line: %d, Barcode %s [CImportKIVUpdate::UpdateKIV] Error:%s\n",
                                    line, barcode.c_str(), failure.text.c_str());
    log_.Write(text.c_str());
    throw CImportFileException(text, kDatabaseError);
  } catch (const CImportFileException& e) {
    // Passed on unchanged, so the caller still sees the original error type. The barcode in the
    // log is empty when the failure came before it was read.
    if (inTransaction) shared::RollbackDb(*database_);
    log_.Write(Format("Line: %d, barcode %s Error:%s\n", line, barcode.c_str(), e.GetString().c_str()).c_str());
    throw;
  } catch (const std::bad_alloc&) {
    if (inTransaction) shared::RollbackDb(*database_);
    const std::string text = probe ? "CImportProbeUpdate::UpdateProbe(): Memory error.\n"
                                   : "CImportKIVUpdate::UpdateProbe(): Memory error.\n";
    log_.Write(text.c_str());
    throw CImportFileException(text, kOutOfMemory);
  }
}

// Like the review import's ProcessData, runs the file without progress or cancel. The release
// prompt can still appear, since UpdateObject raises it.
int CImportObjectUpdate::ProcessData() {
  ValidateHeader();
  MoveFirst();
  while (MoveNext()) UpdateObject();
  return 1;
}

CImportProbeUpdate::CImportProbeUpdate(const std::string& file, const std::string& connect,
                                       const std::string& databases, int header)
    : CImportObjectUpdate(kProbeUpdate, file, connect, databases, header) {}
CImportProbeUpdate::CImportProbeUpdate(const std::string& file, const std::string& databases, int header)
    : CImportObjectUpdate(kProbeUpdate, file, ConfiguredConnect(), databases, header) {}
CImportProbeUpdate::~CImportProbeUpdate() = default;

CImportKIVUpdate::CImportKIVUpdate(const std::string& file, const std::string& connect, const std::string& databases,
                                   int header)
    : CImportObjectUpdate(kKivUpdate, file, connect, databases, header) {}
CImportKIVUpdate::CImportKIVUpdate(const std::string& file, const std::string& databases, int header)
    : CImportObjectUpdate(kKivUpdate, file, ConfiguredConnect(), databases, header) {}
CImportKIVUpdate::~CImportKIVUpdate() = default;

// --- Dialog

namespace {

const ui::DialogTemplate kExpressionImport{
    "Expression Import Dialog",
    0,
    0,
    {{CExpressionImportDlg::kText, ui::ControlKind::Label,
      "Select the type of expression data to be imported, then click import button to select file."},
     {ui::IDC_STATIC, ui::ControlKind::Label, "Expression Data Type"},
     {CExpressionImportDlg::kDataType, ui::ControlKind::DropDownList},
     {platform::IDOK, ui::ControlKind::DefaultButton, "OK"},
     {CExpressionImportDlg::kImport, ui::ControlKind::PushButton, "Import"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "Cancel"}}};

// The texts for one entry of the drop-down list. The filter holds a description and a pattern
// separated by a bar and ends with two; the step text takes the current line and the total.
struct ImportKind {
  const char* entry;
  const char* filter;
  const char* title;
  const char* step;  // "... %d of %d"
};

// The order is fixed: the selected position in the list indexes this array and is also compared
// with kScientificReview, kQCReview and kUpdateProbes in RunImport. A new kind must be added in
// all of these places.
const ImportKind kKinds[] = {
    {"Scientific Review", "Import Scientifc Review (*.src)|*.src||", "Importing Scientific Reviews",
     "Updating experiment %d of %d"},
    {"QC Review", "Import QC Review (*.qcr)|*.qcr||", "Importing Experiment QC Reviews",
     "Updating experiment %d of %d"},
    {"Update Probes", "Import Probe Updates (*.pru)|*.pru||", "Importing Probe updates", "Updating Probe %d of %d"},
    {"Update KIVS", "Import KIV Updates (*.gmu)|*.gmu||", "Importing KIV updates", "Updating KIV %d of %d"},
};

}  // namespace

// Import leaves the dialog open, so several files can be imported in turn. Without a selection the
// type is negative and nothing runs, which keeps RunImport from indexing before the array.
CExpressionImportDlg::CExpressionImportDlg(QWidget* parent) : ui::Dialog(kExpressionImport, parent) {
  OnCommand(kImport, [this] {
    const int type = GetCurSel(kDataType);
    if (type >= 0) RunImport(type);
  });
}

bool CExpressionImportDlg::OnInitDialog() {
  for (const ImportKind& kind : kKinds) AddString(kDataType, kind.entry);
  SetCurSel(kDataType, 0);
  return ui::Dialog::OnInitDialog();
}

// Asks for a file, then drives the chosen import line by line. The type must be a valid position
// in kKinds.
void CExpressionImportDlg::RunImport(int type) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Open";
  request.filter = kKinds[type].filter;
  request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  std::string connect, databases;
  ledgerin::GetConnectString(connect);
  ledgerin::GetDatabaseName(databases);
  try {
    CImportProgressDlg progress(0, this);
    // Just one of the two is created, and it owns the import; the plain pointer below refers to
    // that same object as its base reader, so the loop can move through either kind.
    std::unique_ptr<CImportReviewCode> review;
    std::unique_ptr<CImportObjectUpdate> update;
    CImportFile* file = nullptr;
    if (type == kScientificReview)
      review = std::make_unique<CImportScRevCodeData>(path, connect, databases, 1);
    else if (type == kQCReview)
      review = std::make_unique<CImportQCData>(path, connect, databases, 1);
    else if (type == kUpdateProbes)
      update = std::make_unique<CImportProbeUpdate>(path, connect, databases, 1);
    else
      update = std::make_unique<CImportKIVUpdate>(path, connect, databases, 1);
    // The header is checked before the progress window is set up and before any update, so a wrong
    // file is refused with nothing changed.
    if (review) {
      review->ProcessHeader();
      file = review.get();
    } else {
      update->ValidateHeader();
      file = update.get();
    }
    const int lines = file->GetLineCount();
    progress.SetCaption(kKinds[type].title);
    progress.SetMessage("Updating to Database from File");
    progress.ShowItem(CImportProgressDlg::kCancelButton);
    progress.SetRange(lines);
    // Set after the line count has been taken, so that the loop starts from the first data line.
    file->MoveFirst();
    int done = 0;
    long failures = 0;
    // Cancel is looked at between lines: the line in hand is finished, lines already committed
    // stay, and the closing message below is still shown.
    while (!progress.CancelFlag() && file->MoveNext()) {
      ++done;
      progress.Advance(1);
      progress.SetMessage(Format(kKinds[type].step, done, lines));
      if (review) {
        review->UpdateReviewCode();
      } else {
        const long result = update->UpdateObject();
        // Only these two results count as timestamp failures. Unknown barcodes, locked objects and
        // refusals are found in the log and show as a gap between the two numbers of the summary.
        if (result == ledgerin::kStampDatabaseError || result == ledgerin::kStampChanged) ++failures;
      }
    }
    if (review) {
      shared::Info("File imported sucessfully");
    } else if (failures) {
      shared::Error(
          Format("Timestamp update failed %ld times out of %d,  please check log for details\n", failures, lines));
    } else if (type == kUpdateProbes) {
      shared::Info(Format("Updated %d probes out of %d", static_cast<int>(update->Updated()),
                          static_cast<int>(update->Counted())));
    } else {
      shared::Info(Format("Updated %d KIVs out of %d total\n", static_cast<int>(update->Updated()),
                          static_cast<int>(update->Counted())));
    }
  } catch (const CImportFileException& e) {
    // Receives header, database and memory failures from either kind of import. The progress
    // window is already gone by then, as leaving the try block destroys it.
    shared::Error(e.GetString());
  } catch (...) {
    shared::Error("Caught misc exception");
  }
}

}  // namespace gathrin
