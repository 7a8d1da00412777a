// CMarkvale: the queue of objects to publish and the run of a control file.

#include "publishing/Markvale.h"

#include <sqlext.h>

#include <cstdio>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "platform/core/Odbc.h"
#include "publishing/markvale/QueryResults.h"
#include "publishing/markvale/Run.h"

namespace odbc = platform::odbc;

namespace markvale {

std::string CMarkvale::m_sBaseFilePath;

// The name lives in a function-local static, built on first use, so no other static's start-up
// order matters. The returned reference is how SetDatabase writes it, and every CMarkvale object
// in the process shares the one value.
std::string& DatabaseName() {
  static std::string name;
  return name;
}

std::string& DataSourceName() {
  static std::string name;
  return name;
}

// One flag for the whole process, set by OnWaitCancel and read by Execute after the walk. It is
// cleared both when an object is constructed and when a run starts.
std::atomic<int>& CancelFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

namespace {

constexpr const char* kJobIdNotNumber = "JobID must be a whole number";

// The queue's statements name the customer database "&1." and the
// production database "&2.".
std::string QueueDatabases() { return DatabaseName() + ",KivProduction"; }

int OnWaitCancel() {
  CancelFlag() = 1;
  return 1;
}

// Closes the wait box on every way out of a run, an abort included.
struct WaitBox {
  // Stays false unless DisplayPausewin returned 1, so a box that never opened is not closed.
  bool shown = false;
  ~WaitBox() {
    if (shown) pausewin::KillPausewin();
  }
};

// Joins the messages of all diagnostic records on the handle with single blanks; no records gives
// an empty string. Call it before the next ODBC call on the same handle, which discards the
// records.
std::string DriverText(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  for (const auto& d : odbc::Diagnostics(type, handle)) {
    if (!text.empty()) text += " ";
    text += d.message;
  }
  return text;
}

}  // namespace

CMarkvale::CMarkvale() : run_(std::make_unique<Run>()) {
  CancelFlag() = 0;
  shared::gbOracle = 0;
}

// Defaulted here because unique_ptr needs the complete Run type to delete it, and Run.h is
// included in this file.
CMarkvale::~CMarkvale() = default;

// Keeps the path ending in a backslash because Execute appends "XML\" directly: "C:\Data" is
// stored as "C:\Data\". An empty path stays empty, which makes the control file path relative. The
// value is static, so it applies to every object.
void CMarkvale::SetBaseFilePath(const std::string& path) {
  m_sBaseFilePath = path;
  if (!m_sBaseFilePath.empty() && m_sBaseFilePath.back() != '\\') m_sBaseFilePath += '\\';
}

void CMarkvale::SetDSN(const std::string& dataSource) { DataSourceName() = dataSource; }

void CMarkvale::SetDatabase(const std::string& database) { DatabaseName() = database; }

int CMarkvale::SetGlobalInfo(const std::string& name, const std::string& value) {
  std::string key = name;
  // Lowercase keys make names that differ only in case share one entry, the last value winning.
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  run_->globals[key] = value;
  return 1;
}

void CMarkvale::GetLastError(std::string& text) const { text = run_->lastError; }

// --- the queue ---

int CMarkvale::Run::ExecuteSQL(const std::string& statement) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  odbc::Handle dbc = odbc::AllocConnection();
  SQLRETURN rc = dbc ? odbc::DriverConnect(dbc.get(), connect) : SQL_ERROR;
  if (!odbc::Succeeded(rc)) {
    driverText = dbc ? DriverText(SQL_HANDLE_DBC, dbc.get()) : "";
    lastError = std::string(LoadString(kErrorConnecting)) + driverText;
    return 0;
  }
  // Locals are destroyed in reverse order, so the statement handle goes first, then the connection
  // is closed, then its handle is freed. Moving this declaration below the statement would break
  // that order.
  struct Disconnecting {
    SQLHDBC dbc;
    ~Disconnecting() { odbc::Disconnect(dbc); }
  } disconnecting{dbc.get()};
  shared::SetTransactionLocking(dbc.get(), 0);
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  odbc::Handle stmt = odbc::AllocStatement(dbc.get());
  if (!stmt) {
    driverText = DriverText(SQL_HANDLE_DBC, dbc.get());
    LogDbError("ExecuteSQL", 0, " " + driverText);
    return 0;
  }
  // The timeout is in seconds, so a statement may run for a little over an hour.
  SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(4000), 0);
  rc = odbc::ExecDirect(stmt.get(), shared::FormatSQL(statement, QueueDatabases()));
  // SQL_NO_DATA means the statement ran but touched no rows, which counts as success and goes on
  // to the commit.
  if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
    // Form 4 without a resource text: "[ExecuteSQL] " and the blank that
    // stands for the missing text.
    driverText = DriverText(SQL_HANDLE_STMT, stmt.get());
    LogDbError("ExecuteSQL", 0, " " + driverText);
    SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
    return 0;
  }
  rc = SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT);
  if (!odbc::Succeeded(rc)) {
    driverText = DriverText(SQL_HANDLE_DBC, dbc.get());
    LogDbError("ExecuteSQL", 0, " " + driverText);
    return 0;
  }
  return 1;
}

// Queues only the slides attached directly to this node; nodes below it are not visited, as they
// are in ExpandAll.
int CMarkvale::Run::ExpandExperiment(const std::string& jobId, int nodeId) {
  return ExecuteSQL(Format("insert into &2.tblPublishing ( queueid, objecttype, objectid ) select distinct %s, %d, "
                           "objectid from &1.tblobjecttreenodedtls where objecttype = %d and nodeid = %d",
                           jobId.c_str(), kQueueSlide, kQueueSlide, nodeId));
}

int CMarkvale::Run::ExpandSlideGroup(const std::string& jobId, int groupId) {
  return ExecuteSQL(Format("insert into &2.tblPublishing ( queueid, objecttype, objectid ) select distinct %s, %d, "
                           "kivid from &1.tblkivgroupdtls where kivgroupid = %d",
                           jobId.c_str(), kQueueSlide, groupId));
}

// Works in layers, each reading rows that earlier layers committed to the queue: lower nodes
// first, then slides from nodes and groups, then the designs, samples and batches of those slides.
int CMarkvale::Run::ExpandAll(const std::string& jobId) {
  const char* j = jobId.c_str();
  {
    // Every node below a queued experiment node, at any depth.
    CMyDbQueryResults nodes;
    const std::string sql = Format(
        "select fullnodelabel from &1.tblObjectTreeNode where numericid in \t\t\t\t\t\t(select objectid from "
        "&2.tblPublishing where queueid=%s and objecttype=%d)",
        j, kQueueExperimentNode);
    if (!nodes.Open(QueueDatabases(), sql)) {
      LogError("Error calling MyDbQueryResults.Open in ExpandTreeAndExperimentNodes");
    } else {
      for (int row = 0; row < nodes.NumRows(); ++row) {
        const std::string quoted = DoubleQuotes(nodes.Get(row, 0));
        // Format turns "%%" into one "%". A label "A.B" thus gives the pattern 'A.B.%', which
        // matches "A.B.C" and "A.B.C.D" but neither "A.B" itself nor "A.BC", because of the dot.
        if (!ExecuteSQL(Format("insert into &2.tblPublishing ( queueid, objecttype, objectid, tag ) select %s, %d, "
                               "numericid, 0 from &1.tblObjectTreeNode where fullnodelabel like '%s.%%'",
                               j, kQueueExperimentNode, quoted.c_str()))) {
          LogDbError("ExpandTreeAndExperimentNodes", kQueryResultsError, driverText);
          return 0;
        }
      }
    }
  }
  // The order matters: the first two statements queue slides and the last three join on queued
  // slides. If group 12 holds slides 30 and 31, both must be in the queue before their batches can
  // be found.
  const std::string steps[] = {
      Format("insert into &2.tblPublishing ( queueid, objecttype, objectid, tag ) select distinct %s, %d, objectid, 0 "
             "from &1.tblobjecttreenodedtls where objecttype = %d and nodeid in (select objectid from "
             "&2.tblPublishing where queueid = %s and objecttype = %d)",
             j, kQueueSlide, kQueueSlide, j, kQueueExperimentNode),
      Format("insert into &2.tblPublishing ( queueid, objecttype, objectid, tag ) select distinct %s, %d, kivid, 0 "
             "from &1.tblkivgroupdtls where kivgroupid in (select objectid from &2.tblPublishing where queueid = %s "
             "and objecttype = %d)",
             j, kQueueSlide, j, kQueueSlideGroup),
      Format("insert into &2.tblPublishing ( queueid, objecttype, objectid, tag ) select distinct %s, %d, "
             "TGD.NumericID, 0 from &1.tblKivDesign TGD, &1.tblKiv kiv, &1.tblBatch batch, &1.tblBatchType TBT, "
             "&2.tblPublishing pub where pub.queueid = %s and pub.objecttype = %d and kiv.numericid = pub.objectid "
             "and kiv.BatchID = batch.NumericID and batch.BatchTypeID = TBT.NumericID and TBT.DesignID = "
             "TGD.NumericID ",
             j, kQueueDesign, j, kQueueSlide),
      Format("insert into &2.tblPublishing ( queueid, objecttype, objectid, tag ) select distinct %s, %d, "
             "probe.numericid, 0 from &1.tblProbe probe, &1.tblKiv kiv, &2.tblPublishing pub where pub.queueid = %s "
             "and pub.objecttype = %d and kiv.numericid = pub.objectid and (probe.numericid = kiv.probe1id or "
             "probe.numericid = kiv.probe2id)",
             j, kQueueSample, j, kQueueSlide),
      Format("insert into &2.tblPublishing ( queueid, objecttype, objectid, tag ) select distinct %s, %d, "
             "batch.numericid, 0 from &1.tblKiv kiv, &1.tblBatch batch, &2.tblPublishing pub where pub.queueid = %s "
             "and pub.objecttype = %d and kiv.numericid = pub.objectid and batch.numericid = kiv.batchid",
             j, kQueueBatch, j, kQueueSlide),
  };
  for (const std::string& step : steps)
    if (!ExecuteSQL(step)) return 0;
  return 1;
}

// Commits the object's own row first, then expands if asked. Only experiment nodes and slide
// groups have anything to expand; for other kinds the flag has no effect.
int CMarkvale::AddObject(int kind, int id, int expand) {
  const std::string jobId = run_->JobId();
  if (jobId.empty()) {
    run_->LogError(kJobIdMissing);
    return 0;
  }
  // The job id goes into the statements as a number; any other text could
  // change what they do.
  if (!IsWholeNumber(jobId)) {
    run_->LogError(kJobIdNotNumber);
    return 0;
  }
  if (!run_->ExecuteSQL(Format("insert into &2.tblPublishing ( queueid, objecttype, objectid ) values (%s, %d, %d)",
                               jobId.c_str(), kind, id)))
    return 0;
  if (expand) {
    if (kind == kQueueExperimentNode) run_->ExpandExperiment(jobId, id);
    if (kind == kQueueSlideGroup) run_->ExpandSlideGroup(jobId, id);
  }
  return 1;
}

// Returns the result of WalkTree, or 0 when the job id is malformed, the control file does not
// load or has no root element, or the user cancels.
int CMarkvale::Execute(const std::string& controlFile, int expand, int showWait) {
  Run& run = *run_;
  const std::string jobId = run.JobId();
  // Unlike in AddObject, an empty job id is accepted here.
  if (!jobId.empty() && !IsWholeNumber(jobId)) {
    run.LogError(kJobIdNotNumber);
    return 0;
  }
  run.showWait = showWait != 0;
  // Cleared before the callback is installed, so a cancel from an earlier run cannot end this one
  // and a new cancel is not wiped out.
  CancelFlag() = 0;
  WaitBox box;
  if (run.showWait) {
    pausewin::EnableCancelCallback(OnWaitCancel);
    box.shown = pausewin::DisplayPausewin("Loading export specification.", nullptr) == 1;
  }
  // The expansion is committed before the control file is loaded, so its queue rows remain even if
  // loading fails.
  if (expand) run.ExpandAll(jobId);

  // The previous run's state goes; the object's values stay.
  run.output.reset();
  run.replacedOutputs.clear();
  run.stylesheet.reset();
  run.stylesheetPath.clear();
  run.scopes.clear();
  std::string message;
  // With base path "C:\Data\" and control file "job.xml" this loads "C:\Data\XML\job.xml".
  run.controlFile = LoadDocument(m_sBaseFilePath + "XML\\" + controlFile, message);
  if (!run.controlFile) {
    run.LogError(message);
    return 0;
  }
  if (run.showWait) pausewin::SetPausewinMessage("Exporting data.");
  // libxml2 gives xmlDoc and xmlNode the same leading fields, so the document can be walked as a
  // node. The walk starts at the document, one level above the root element.
  xmlNode* root = reinterpret_cast<xmlNode*>(run.controlFile.get());
  if (!xmlDocGetRootElement(run.controlFile.get())) {
    run.LogError("Error querying interface to XML document to get root node");
    return 0;
  }
  const int result = run.WalkTree(root, nullptr);
  // The cancel callback is installed only together with the wait box, so without one there is no
  // cancel to check.
  if (!run.showWait) return result;
  if (CancelFlag()) {
    run.LogError("Operation cancelled by user.");
    pausewin::SetPausewinMessage("Export cancelled.");
    return 0;
  }
  pausewin::SetPausewinMessage("Export complete.");
  return result;
}

}  // namespace markvale
