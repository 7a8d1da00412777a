// The slide status object: billing, invoice and QC values of slides and
// batches, each method one database transaction on the object's own
// connection. Every failure rolls back and leaves its reason in Message.

#include <filesystem>

#include "orders/marrowen/Classes.h"
#include "orders/marrowen/Dispatch.h"
#include "platform/core/Paths.h"

namespace marrowen {

// --- Trace ---

void Trace::Restart() {
  if (!kEnabled) return;
  const std::filesystem::path folder = platform::PrivateRootFolder("logs");
  // Without a folder nothing is opened, and Write drops its text unless an earlier run left a file
  // open.
  if (folder.empty()) return;
  // Opening a stream that is already open fails, so the last run's file is closed first. On a
  // stream never opened, close sets the fail bit, which a successful open clears again.
  file_.close();
  // Binary mode keeps the "\r\n" in the texts as written; truncation leaves only the latest run in
  // the file.
  file_.open(folder / "MarrowenLog.txt", std::ios::binary | std::ios::trunc);
  Write("CKivStatus log file\r\n");
}

void Trace::Write(const std::string& text) {
  if (!kEnabled || !file_.is_open()) return;
  file_ << text;
  // Flushed at each entry, so the trace reaches as far as the last step even if the process ends
  // abruptly.
  file_.flush();
}

// --- Object ---

CKivStatus::CKivStatus() {
  BuildDispatchTable();
}

CKivStatus::~CKivStatus() {
  db_.Close();
}

HRESULT CKivStatus::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IKivStatus>() ? au::S_OK : au::S_FALSE;
}

HRESULT CKivStatus::get_BillAmount(std::int64_t* v) {
  return Give(v, billAmount_);
}
HRESULT CKivStatus::put_BillAmount(std::int64_t v) {
  billAmount_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_BillCode(std::int16_t* v) {
  return Give(v, billCode_);
}
HRESULT CKivStatus::put_BillCode(std::int16_t v) {
  billCode_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_Comment(std::string* v) {
  return Give(v, comment_);
}
HRESULT CKivStatus::put_Comment(const std::string& v) {
  comment_ = Trimmed(v);
  return au::S_OK;
}
// The connect string holds the password: clients may set it, never read it.
HRESULT CKivStatus::get_Connection(std::string* v) {
  return Give(v, std::string());
}
HRESULT CKivStatus::put_Connection(const std::string& v) {
  // The open session belongs to the old connect string. It is closed here, and the next run's
  // Connect opens one with the new string.
  db_.Close();
  connection_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_CustomerId(std::string* v) {
  return Give(v, customerId_);
}
HRESULT CKivStatus::put_CustomerId(const std::string& v) {
  customerId_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_Database(std::string* v) {
  return Give(v, database_);
}
HRESULT CKivStatus::put_Database(const std::string& v) {
  database_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_DataSource(std::string* v) {
  return Give(v, dataSource_);
}
HRESULT CKivStatus::put_DataSource(const std::string& v) {
  dataSource_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_Employee(std::int16_t* v) {
  return Give(v, employee_);
}
HRESULT CKivStatus::put_Employee(std::int16_t v) {
  // A refused value leaves the earlier employee in place, so employee_ is 0 only while no valid id
  // has been put. S_FALSE counts as a success code, so a caller must compare the result with S_OK
  // to notice the refusal.
  if (v < 1) {
    message_ = Format("Employee ID %d", v) + ", " + kInvalidValue;
    return au::S_FALSE;
  }
  employee_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_ExportCode(std::int16_t* v) {
  return Give(v, exportCode_);
}
HRESULT CKivStatus::put_ExportCode(std::int16_t v) {
  // Indexed by the export code: 0 and 2 release the slide's parts to 0, 1 marks them, and 3
  // releases them to -10. Codes 0 and 2 still differ in what KivQualityStatements writes for the
  // slide itself.
  static constexpr ExportMode kModes[] = {ExportMode::ReleaseToZero, ExportMode::Mark, ExportMode::ReleaseToZero,
                                          ExportMode::ReleaseToMinusTen};
  // This test guards the index into kModes and, later, the three tables in KivQualityStatements. A
  // new code needs an entry in all four tables as well as a wider range here.
  if (v < 0 || v > 3) {
    message_ = Format("ExportCode, %d (range 0-3)", v) + ", " + kInvalidValue;
    return au::S_FALSE;
  }
  // Code and mode are set together, so a code of 0 or more implies a mode other than None.
  exportCode_ = v;
  exportMode_ = kModes[v];
  return au::S_OK;
}
HRESULT CKivStatus::get_KivBarcode(std::string* v) {
  return Give(v, kivBarcode_);
}
HRESULT CKivStatus::put_KivBarcode(const std::string& v) {
  kivBarcode_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_KivId(std::int32_t* v) {
  return Give(v, kivId_);
}
HRESULT CKivStatus::put_KivId(std::int32_t v) {
  kivId_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_Message(std::string* v) {
  return Give(v, message_);
}
HRESULT CKivStatus::put_Message(const std::string& v) {
  // Text put by a client lasts only until the next run, which clears Message at its start.
  message_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_Password(std::string* v) {
  // Answers an empty text for the same reason as get_Connection; the call still succeeds, so
  // clients that read all properties don't fail here.
  return Give(v, std::string());
}
HRESULT CKivStatus::put_Password(const std::string& v) {
  password_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_Transfer(std::int32_t* v) {
  return Give(v, transfer_);
}
HRESULT CKivStatus::put_Transfer(std::int32_t v) {
  transfer_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_UserId(std::string* v) {
  return Give(v, userId_);
}
HRESULT CKivStatus::put_UserId(const std::string& v) {
  userId_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_ExpressionApprovalId(std::int16_t* v) {
  return Give(v, static_cast<std::int16_t>(expressionApprovalId_));
}
HRESULT CKivStatus::put_ExpressionApprovalId(std::int16_t v) {
  expressionApprovalId_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_BatchID(std::int32_t* v) {
  return Give(v, batchId_);
}
HRESULT CKivStatus::put_BatchID(std::int32_t v) {
  batchId_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_BatchBarcode(std::string* v) {
  return Give(v, batchBarcode_);
}
HRESULT CKivStatus::put_BatchBarcode(const std::string& v) {
  batchBarcode_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_KivReviewId(std::int16_t* v) {
  return Give(v, kivReviewId_);
}
HRESULT CKivStatus::put_KivReviewId(std::int16_t v) {
  kivReviewId_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_BatchReviewId(std::int16_t* v) {
  return Give(v, batchReviewId_);
}
HRESULT CKivStatus::put_BatchReviewId(std::int16_t v) {
  batchReviewId_ = v;
  return au::S_OK;
}
HRESULT CKivStatus::get_KivQcNote(std::string* v) {
  return Give(v, kivQcNote_);
}
HRESULT CKivStatus::put_KivQcNote(const std::string& v) {
  kivQcNote_ = Trimmed(v);
  return au::S_OK;
}
HRESULT CKivStatus::get_BatchQcNote(std::string* v) {
  return Give(v, batchQcNote_);
}
HRESULT CKivStatus::put_BatchQcNote(const std::string& v) {
  batchQcNote_ = Trimmed(v);
  return au::S_OK;
}

// The numbers are dispatch ids, by which late-bound clients call the members. Keep them as they
// are and unique when adding a row; the gaps, such as 14 and 17, don't matter to the others.
void CKivStatus::BuildDispatchTable() {
  au::DispatchTable& t = Members();
  // The amount is a 64-bit count of ten-thousandths and needs the currency pair to travel as
  // VT_CY. A late-bound 12.5 arrives as 125000.
  t.Property("BillAmount", 1, CurrencyGetter(this, &CKivStatus::get_BillAmount),
             CurrencyPutter(this, &CKivStatus::put_BillAmount));
  t.Property("BillCode", 2, Getter(this, &CKivStatus::get_BillCode), Putter(this, &CKivStatus::put_BillCode));
  t.Property("Comment", 3, Getter(this, &CKivStatus::get_Comment), Putter(this, &CKivStatus::put_Comment));
  t.Property("Connection", 4, Getter(this, &CKivStatus::get_Connection), Putter(this, &CKivStatus::put_Connection));
  t.Property("CustomerId", 5, Getter(this, &CKivStatus::get_CustomerId), Putter(this, &CKivStatus::put_CustomerId));
  t.Property("Database", 6, Getter(this, &CKivStatus::get_Database), Putter(this, &CKivStatus::put_Database));
  t.Property("DataSource", 7, Getter(this, &CKivStatus::get_DataSource), Putter(this, &CKivStatus::put_DataSource));
  t.Property("Employee", 8, Getter(this, &CKivStatus::get_Employee), Putter(this, &CKivStatus::put_Employee));
  t.Property("ExportCode", 9, Getter(this, &CKivStatus::get_ExportCode), Putter(this, &CKivStatus::put_ExportCode));
  t.Property("KivBarcode", 10, Getter(this, &CKivStatus::get_KivBarcode), Putter(this, &CKivStatus::put_KivBarcode));
  t.Property("KivId", 11, Getter(this, &CKivStatus::get_KivId), Putter(this, &CKivStatus::put_KivId));
  t.Property("Message", 12, Getter(this, &CKivStatus::get_Message), Putter(this, &CKivStatus::put_Message));
  t.Property("Password", 13, Getter(this, &CKivStatus::get_Password), Putter(this, &CKivStatus::put_Password));
  t.Property("Transfer", 15, Getter(this, &CKivStatus::get_Transfer), Putter(this, &CKivStatus::put_Transfer));
  t.Property("UserId", 16, Getter(this, &CKivStatus::get_UserId), Putter(this, &CKivStatus::put_UserId));
  // ResultMethod also hands the HRESULT back as the return value, so a script sees 0 for success
  // and 1 for failure.
  t.Method("SetBillingValues", 18, ResultMethod(this, &CKivStatus::SetBillingValues));
  t.Method("SetInvoiceValues", 19, ResultMethod(this, &CKivStatus::SetInvoiceValues));
  t.Property("ExpressionApprovalId", 20, Getter(this, &CKivStatus::get_ExpressionApprovalId),
             Putter(this, &CKivStatus::put_ExpressionApprovalId));
  t.Property("BatchID", 23, Getter(this, &CKivStatus::get_BatchID), Putter(this, &CKivStatus::put_BatchID));
  t.Property("BatchBarcode", 24, Getter(this, &CKivStatus::get_BatchBarcode),
             Putter(this, &CKivStatus::put_BatchBarcode));
  t.Property("KivReviewId", 25, Getter(this, &CKivStatus::get_KivReviewId), Putter(this, &CKivStatus::put_KivReviewId));
  t.Property("BatchReviewId", 26, Getter(this, &CKivStatus::get_BatchReviewId),
             Putter(this, &CKivStatus::put_BatchReviewId));
  t.Method("SetKivQualityValues", 27, ResultMethod(this, &CKivStatus::SetKivQualityValues));
  t.Method("SetBatchQualityValues", 28, ResultMethod(this, &CKivStatus::SetBatchQualityValues));
  t.Property("KivQcNote", 29, Getter(this, &CKivStatus::get_KivQcNote), Putter(this, &CKivStatus::put_KivQcNote));
  t.Property("BatchQcNote", 30, Getter(this, &CKivStatus::get_BatchQcNote), Putter(this, &CKivStatus::put_BatchQcNote));
}

// --- The steps every method runs ---

bool CKivStatus::Fail(const std::string& message) {
  // The message is stored before the rollback, so the reason kept is the one that stopped the run.
  message_ = message;
  trace_.Write("Handle Error: " + message + " \r\n");
  // Checks made before Begin end here too, so this call must also cope with no transaction being
  // open.
  db_.RollbackPending();
  return false;
}

bool CKivStatus::Missing(const char* name) {
  return Fail(std::string(name) + ", " + kNoValue);
}

HRESULT CKivStatus::Run(Method method, bool (CKivStatus::*body)()) {
  // Cleared first, so that after a successful run Message doesn't still show the reason of an
  // earlier failure.
  message_.clear();
  // The checks run before Connect because an empty connect string must be reported as a missing
  // value, not as a failed connection. Both steps have already called Fail when they answer false.
  if (!IsInitialized(method) || !Connect()) return au::S_FALSE;
  std::string error;
  if (!db_.Begin(&error)) {
    Fail(std::string(kCannotBegin) + " " + error);
    return au::S_FALSE;
  }
  // A body that answers false got there through Fail, so the transaction is already rolled back
  // and Message is set. A new body must keep to this, or its transaction would stay open.
  if (!(this->*body)()) return au::S_FALSE;
  if (!db_.Commit(&error)) {
    Fail(std::string(kCannotCommit) + " " + error);
    return au::S_FALSE;
  }
  if (method == Method::BatchQuality) trace_.Write("Exiting CKivStatus::SetBatchQualityValues\r\n");
  return au::S_OK;
}

// Reports the first missing value only, in the order of the tests. It isn't a pure check: it
// starts the trace anew and, for slide quality, may connect and look up the slide id.
bool CKivStatus::IsInitialized(Method method) {
  trace_.Restart();
  trace_.Write("CKivStatus::IsInitialized\r\n");
  const bool billing = method == Method::Billing, invoice = method == Method::Invoice;
  const bool kiv = method == Method::KivQuality, batch = method == Method::BatchQuality;
  if (customerId_.empty()) return Missing("Customer ID");
  if (employee_ == 0) return Missing("Employee ID");
  if (connection_.empty()) return Missing("Connection");
  if (billing && kivId_ == 0) return Missing("KIV ID");
  if (invoice && transfer_ == 0) return Missing("Transfer ID");
  // Must come before the slide lookup below, which reads tblKiv in this database; the lookup
  // likewise needs the connect string tested above.
  if ((kiv || batch) && database_.empty()) return Missing("Database name");
  // A barcode can stand in for the id here, but not for billing. Whatever made the lookup fail,
  // Message ends up naming the KIV ID, since Missing replaces any text from Connect.
  if (kiv && kivId_ == 0 && !FetchKivId()) return Missing("KIV ID");
  if (kiv && exportCode_ < 0) return Missing("Export Code");
  if (kiv && kivReviewId_ < 0) return Missing("Kiv Review ID");
  // Only 0 counts as missing, so a negative batch id passes.
  if (batch && batchId_ == 0) return Missing("Batch ID");
  if (batch && batchReviewId_ < 0) return Missing("Batch Review ID");
  if (batch && batchBarcode_.empty()) return Missing("Batch Barcode");
  return true;
}

bool CKivStatus::FetchKivId() {
  if (kivBarcode_.empty()) return false;
  // The lookup runs during the checks, before Run reaches its own Connect, so it has to open the
  // connection itself.
  if (!Connect()) return false;
  std::int64_t id = 0;
  std::string error;
  const std::string sql =
      "SELECT NumericId FROM " + TableIn(database_, "tblKiv") + " WHERE Barcode = " + TextOrNull(kivBarcode_);
  // ReadNumber answers below 0 for an error, 0 for no row and 1 for a value read. An id of 0 is
  // refused as well, because 0 in kivId_ means not set.
  if (db_.ReadNumber(sql, &id, &error) != 1 || id == 0) return false;
  // The id stays in the object: KivId then returns it, and later runs use it without another
  // lookup.
  kivId_ = static_cast<std::int32_t>(id);
  return true;
}

bool CKivStatus::Connect() {
  trace_.Write("CKivStatus::Connect\r\n");
  std::string error;
  // Nothing is rolled back or begun here; Run starts the transaction only after this has
  // succeeded.
  if (db_.Open(connection_, &error)) return true;
  return Fail(std::string(kCannotConnect) + " " + error);
}

bool CKivStatus::UpdateRecord(const std::string& sql, const char* failedText) {
  // The trace and the driver get the same text, so a traced statement is exactly the one that was
  // run.
  const std::string text = ShortenBlanks(sql);
  trace_.Write("UpdateRecord Query:\r\n\t" + text + "\r\n");
  std::string error;
  // Success means the statement ran. How many rows it touched isn't asked, so callers that need a
  // row to exist must look first, as BillingStatements does.
  if (db_.Execute(text, &error)) return true;
  return Fail(std::string(failedText) + " " + error);
}

// --- Billing and invoice ---

HRESULT CKivStatus::SetBillingValues() {
  return Run(Method::Billing, &CKivStatus::BillingStatements);
}

bool CKivStatus::BillingStatements() {
  const std::string hyb = TableIn(kProduction, "tblHybridization");
  const std::string customer = TextOrNull(customerId_);
  // Slide ids are paired with the customer in this condition, which the existence test, the update
  // and the subquery below share so that all three mean the same row.
  const std::string thisRow = Format(" WHERE KivID = %d AND CustomerID = ", kivId_) + customer;
  std::int64_t found = 0;
  std::string error;
  const int read = db_.ReadNumber("SELECT KivId FROM " + hyb + thisRow, &found, &error);
  if (read < 0) return Fail(std::string(kSelectFailed) + " " + error);
  // Creates the row with its keys and the probe ids copied from the slide in the client's
  // database. The billing values aren't part of it; the update that follows writes them for new
  // and existing rows alike.
  if (read == 0 && !UpdateRecord("INSERT INTO " + hyb + " (KivId, CustomerId, Probe1ID, Probe2ID) SELECT NumericId, " +
                                     customer + ", Probe1ID, Probe2ID FROM " + TableIn(database_, "tblKiv") +
                                     Format(" WHERE NumericID = %d", kivId_),
                                 kInsertFailed)) {
    return false;
  }
  if (!UpdateRecord("UPDATE " + hyb +
                    Format(" SET BillCode = %d, BilledBy = %d, BilledOn = %s, ", billCode_, employee_, CurrentDate()) +
                    "BillComment = " + TextOrNull(comment_) + thisRow)) {
    return false;
  }
  // A second billing takes the order line away from any other slide.
  return UpdateRecord("UPDATE " + hyb + " SET OrderHybID = NULL WHERE OrderHybID IS NOT NULL AND OrderHybID = " +
                      "(SELECT OrderHybID FROM " + hyb + thisRow + ")" + Format(" AND KivID <> %d", kivId_));
}

HRESULT CKivStatus::SetInvoiceValues() {
  return Run(Method::Invoice, &CKivStatus::InvoiceStatements);
}

bool CKivStatus::InvoiceStatements() {
  const std::string customer = TextOrNull(customerId_);
  // Both statements use the same text, so the transfer and its slides get the same state and
  // employee.
  const std::string values =
      Format(" SET InvoiceState = 1, InvoicedBy = %d, InvoicedOn = %s", employee_, CurrentDate());
  if (!UpdateRecord("UPDATE " + TableIn(kProduction, "tblDbTransfer") + values +
                    Format(" WHERE TransferId = %d AND CustomerId = ", transfer_) + customer)) {
    return false;
  }
  // tblHybridization is reached through tblKivProdInfo, which links slides to the transfer. The
  // customer is tested inside and outside the subquery, so an equal KivId of another customer is
  // left alone.
  return UpdateRecord("UPDATE " + TableIn(kProduction, "tblHybridization") + values + " WHERE CustomerId = " +
                      customer + " AND KivId IN (SELECT NumericId FROM " + TableIn(kProduction, "tblKivProdInfo") +
                      " WHERE CustomerId = " + customer + Format(" AND TransferId = %d)", transfer_));
}

// --- Slide quality ---

HRESULT CKivStatus::SetKivQualityValues() {
  return Run(Method::KivQuality, &CKivStatus::KivQualityStatements);
}

bool CKivStatus::KivQualityStatements() {
  // All three tables are indexed by the export code. Code 0 gives tag -10, not exported, grade
  // again; code 1 gives tag 1, exported; code 2 gives tag 0, not exported; code 3 is exported
  // without a new tag.
  static constexpr int kSlideTag[] = {-10, 1, 0, 0};
  static constexpr int kExported[] = {0, 1, 0, 1};
  static constexpr int kGradeAgain[] = {1, 0, 0, 0};
  trace_.Write("Entering UpdateKiv\r\n");
  // Code 3 leaves the slide's own tag as it is, so the last entry of kSlideTag is not read; only
  // its parts are released, to -10.
  if (exportCode_ != 3 && !UpdateRecord(Format("UPDATE %s SET Tag=%d WHERE NumericId=%d",
                                               TableIn(database_, "tblKiv").c_str(), kSlideTag[exportCode_], kivId_))) {
    return false;
  }
  if (!UpdateParts()) return false;
  // The review values go in last, in the same transaction, so a failure here also takes back the
  // tags set above.
  return UpdateRecord(
      "UPDATE " + TableIn(kStatistics, "tblKivStat") +
      Format(" SET Exported = %d, GradeAgain = %d, QCReviewID = ", kExported[exportCode_], kGradeAgain[exportCode_]) +
      NumberOrNull(kivReviewId_) + Format(", GradedBy = %d, GradedOn = %s, ", employee_, CurrentDate()) +
      "ExpressionApprovalID = " + NumberOrNull(expressionApprovalId_) + ", QCNote = " + TextOrNull(kivQcNote_) +
      Format(" WHERE KivId = %d AND CustomerID = ", kivId_) + TextOrNull(customerId_));
}

// The marks of what the slide is made of. Marking sets the unmarked parts;
// releasing clears a part only while no other marked object holds it,
// written with NOT EXISTS so that a NULL key can never keep every row.
bool CKivStatus::UpdateParts() {
  const std::string kiv = TableIn(database_, "tblKiv"), probe = TableIn(database_, "tblProbe"),
                    batch = TableIn(database_, "tblBatch"), type = TableIn(database_, "tblBatchType"),
                    design = TableIn(database_, "tblKivDesign"), plate = TableIn(database_, "tblPlate"),
                    details = TableIn(database_, "tblBatchDtls");
  // The id is a number turned into digits, so it can be joined into the SQL below without quoting.
  const std::string k = std::to_string(kivId_);
  // In rows and holds the table being updated is named bare, as in tblProbe.NumericId, which ties
  // each subquery to the row under test; G is this slide and O an object that may hold the part.
  struct Part {
    const char* trace;
    std::string table;
    std::string rows;   // which rows are the slide's part
    std::string holds;  // an object that keeps the part marked
  };
  // The order matters on release. The batch is cleared first, so the test for its type no longer
  // finds it marked; the type goes before the design, and the batch before the plates, for the
  // same reason. With the type first, the slide's own batch would still hold it.
  const Part parts[] = {
      {"Entering UpdateProbe\r\n", probe,
       "EXISTS (SELECT 1 FROM " + kiv + " G WHERE G.NumericId = " + k +
           " AND (G.Probe1Id = tblProbe.NumericId OR G.Probe2Id = tblProbe.NumericId))",
       "EXISTS (SELECT 1 FROM " + kiv + " O WHERE O.Tag > 0 AND O.NumericId <> " + k +
           " AND (O.Probe1Id = tblProbe.NumericId OR O.Probe2Id = tblProbe.NumericId))"},
      {"", batch, "NumericId IN (SELECT G.BatchId FROM " + kiv + " G WHERE G.NumericId = " + k + ")",
       "EXISTS (SELECT 1 FROM " + kiv + " O WHERE O.Tag > 0 AND O.NumericId <> " + k +
           " AND O.BatchId = tblBatch.NumericId)"},
      {"", type,
       "NumericId IN (SELECT B.BatchTypeID FROM " + batch + " B, " + kiv + " G WHERE B.NumericId = G.BatchID AND " +
           "G.NumericId = " + k + ")",
       "EXISTS (SELECT 1 FROM " + batch + " O WHERE O.Tag > 0 AND O.BatchTypeID = tblBatchType.NumericId)"},
      {"", design,
       "NumericId IN (SELECT T.DesignID FROM " + type + " T, " + batch + " B, " + kiv +
           " G WHERE T.NumericId = B.BatchTypeID AND B.NumericId = G.BatchID AND G.NumericId = " + k + ")",
       "EXISTS (SELECT 1 FROM " + type + " O WHERE O.Tag > 0 AND O.DesignID = tblKivDesign.NumericId)"},
      {"", plate,
       "NumericId IN (SELECT D.PlateId FROM " + details + " D, " + kiv +
           " G WHERE D.BatchId = G.BatchId AND G.NumericId = " + k + ")",
       "EXISTS (SELECT 1 FROM " + details + " D, " + batch +
           " O WHERE D.PlateId = tblPlate.NumericId AND O.NumericId = D.BatchId AND O.Tag > 0)"},
  };
  for (const Part& p : parts) {
    // Only the probe step has its own heading; the statements themselves are traced by
    // UpdateRecord.
    if (*p.trace) trace_.Write(p.trace);
    std::string sql;
    switch (exportMode_) {
      // Only parts at 0 or NULL are marked, so a part released to -10 stays at -10 when a slide
      // using it is marked later.
      case ExportMode::Mark:
        sql = "UPDATE " + p.table + " SET Tag = 1 WHERE (Tag = 0 OR Tag IS NULL) AND " + p.rows;
        break;
      case ExportMode::ReleaseToZero:
      case ExportMode::ReleaseToMinusTen:
        // Only parts at exactly 1 are released. NOT applies just to what follows it, so each holds
        // text must remain a single EXISTS condition.
        sql = "UPDATE " + p.table + " SET Tag = " + (exportMode_ == ExportMode::ReleaseToZero ? "0" : "-10") +
              " WHERE Tag = 1 AND " + p.rows + " AND NOT " + p.holds;
        break;
      // Leaves at the first part with nothing changed and counts as success. Run doesn't get here
      // without a mode, because a missing export code is refused earlier.
      case ExportMode::None:
        return true;
    }
    if (!UpdateRecord(sql)) return false;
  }
  return true;
}

// --- Batch quality ---

HRESULT CKivStatus::SetBatchQualityValues() {
  return Run(Method::BatchQuality, &CKivStatus::BatchQualityStatements);
}

// The sites "02" and "03" keep each other's batches under the negated id.
bool CKivStatus::BatchQualityStatements() {
  trace_.Write("Entering CKivStatus::SetBatchQualityValues\r\n");
  // Turns the review id into the three cases used below: the approving review gives 1, review 0
  // gives 0, and another id gives 2. Negative ids were refused before the run began.
  const int grade = batchReviewId_ == kApprovingReview ? 1 : batchReviewId_ == 0 ? 0 : 2;
  // For customer "03" and batch 45 this first writes batch -45 of "02", then the common line below
  // writes batch 45 of "03". Customer "02" does the mirror image, and other customers write one
  // batch only.
  if (customerId_ == "03" && !UpdateBatchProdInfo("02", -batchId_, grade)) return false;
  if (customerId_ == "02" && !UpdateBatchProdInfo("03", -batchId_, grade)) return false;
  if (!UpdateBatchProdInfo(customerId_, batchId_, grade)) return false;
  // For "03" the slides are moved under "02" and the negated id alone, while "02" moves those
  // under its own id.
  if (customerId_ == "03") return UpdateKivInfoForBatch("02", -batchId_, grade);
  return UpdateKivInfoForBatch(customerId_, batchId_, grade);
}

bool CKivStatus::UpdateBatchProdInfo(const std::string& customer, std::int32_t batch, int grade) {
  trace_.Write("\r\nEntering CKivStatus::UpdateBatchProdInfo\r\n");
  // Indexed by grade: 0 reopens the batch at state 20 without a completion date, while 1 and 2
  // both finish it at state 21 and differ only in Quality.
  const std::string values[] = {
      "Quality = NULL, CurState = 20, Done = 0, Complete = NULL",
      std::string("Quality = 1, CurState = 21, Done = 1, Complete = ") + CurrentDate(),
      std::string("Quality = 0, CurState = 21, Done = 1, Complete = ") + CurrentDate(),
  };
  const std::string c = TextOrNull(customer);
  if (!UpdateRecord("UPDATE " + TableIn(kProduction, "tblBatchProdInfo") + " SET " + values[grade] +
                    " WHERE CustomerID = " + c + Format(" AND NumericID = %d", batch))) {
    return false;
  }
  const std::string stat = TableIn(kStatistics, "tblBatchStat");
  std::int64_t count = 0;
  std::string error;
  // COUNT gives a number even when no row matches, so only a negative answer needs handling here.
  if (db_.ReadNumber("SELECT COUNT(*) FROM " + stat + Format(" WHERE BatchID = %d AND CustomerID = ", batch) + c,
                     &count, &error) < 0) {
    return Fail(std::string(kSelectFailed) + " " + error);
  }
  // Review 0 is stored as NULL, so a batch set back to no review keeps no review id in the
  // statistics.
  const std::string review = grade == 0 ? std::string("NULL") : std::to_string(batchReviewId_);
  const std::string notes = TextOrNull(batchQcNote_);
  bool ok;
  // The count decides between update and insert, so repeating a review changes the existing row
  // and adds no second one. The barcode is written only on insert.
  if (count != 0) {
    ok = UpdateRecord("UPDATE " + stat + " SET QCReviewID = " + review +
                      Format(", GradedBy = %d, GradedOn = %s, GradeAgain = 0, QCNotes = ", employee_, CurrentDate()) +
                      notes + Format(" WHERE BatchID = %d AND CustomerID = ", batch) + c);
  } else {
    ok = UpdateRecord("INSERT INTO " + stat +
                          " (BatchID, CustomerID, Barcode, QCReviewID, GradedBy, GradedOn, GradeAgain, QCNotes) " +
                          Format("VALUES (%d, ", batch) + c + ", " + TextOrNull(batchBarcode_) + ", " + review +
                          Format(", %d, %s, 0, ", employee_, CurrentDate()) + notes + ")",
                      kInsertFailed);
  }
  if (ok) trace_.Write("Exiting CKivStatus::UpdateBatchProdInfo\r\n");
  return ok;
}

// Approval moves the batch's slides from FAB (5) to RTH (24) with their
// approved grades; any other review moves them back.
bool CKivStatus::UpdateKivInfoForBatch(const std::string& customer, std::int32_t batch, int grade) {
  trace_.Write("Entering CKivStatus::UpdateKivInfoForBatch\r\n");
  const std::string c = TextOrNull(customer);
  const std::string fab = TableIn(kStatistics, "tblKivFab"), info = TableIn(kProduction, "tblKivProdInfo");
  // The slides are found through tblKivFab, which none of the statements below changes, so all of
  // them work on the same set.
  const std::string slides =
      "(SELECT KivID FROM " + fab + Format(" WHERE BatchID = %d AND CustomerId = ", batch) + c + ")";
  // Approval moves 5 to 24; the other two grades swap the pair and move 24 to 5.
  const int to = grade == 1 ? 24 : 5, from = grade == 1 ? 5 : 24;
  std::string first;
  // The approved grades must be in place before the move below, which tests them: a slide whose
  // ApprovedGrade is 3 keeps state 5, while one without a grade moves to 24.
  if (grade == 1) {
    first = "UPDATE " + info + " SET Quality = (SELECT F.ApprovedGrade FROM " + fab +
            " F WHERE F.KivID = tblKivProdInfo.NumericID AND F.CustomerId = " + c + ") WHERE CustomerID = " + c +
            " AND NumericID IN " + slides;
  } else {
    // A rejecting review marks the slides with quality 3 and no review clears it. The state is set
    // in the same statement, and slides in states other than 5 and 24 are left untouched.
    first = "UPDATE " + info + " SET Quality = " + (grade == 2 ? "3" : "NULL") +
            ", CurState = 5 WHERE CustomerID = " + c + " AND CurState IN (5, 24) AND NumericID IN " + slides;
  }
  if (!UpdateRecord(first)) return false;
  // This does the move on approval. For the other grades the statement before has already brought
  // the slides to 5, so none is left at 24 for it to change.
  if (!UpdateRecord("UPDATE " + info + Format(" SET CurState = %d WHERE CustomerID = ", to) + c +
                    Format(" AND CurState = %d AND (Quality IS NULL OR Quality <> 3) AND NumericID IN ", from) +
                    slides)) {
    return false;
  }
  // The client's own slide table follows with the same pair of numbers, here in ShipState. A slide
  // moves only if it stands at the starting value, so repeating the same review changes nothing.
  if (!UpdateRecord("UPDATE " + TableIn(database_, "tblKiv") +
                    Format(" SET ShipState = %d WHERE ShipState = %d AND NumericID IN ", to, from) + slides)) {
    return false;
  }
  trace_.Write("Exiting CKivStatus::UpdateKivInfoForBatch\r\n");
  return true;
}

}  // namespace marrowen
