/*
 * Declares two objects that clients use through C++ interfaces or by late binding. A CKivStatus
 * client first puts its values as properties, then calls one of the four Set methods, which works
 * from the stored values and takes no arguments. The outcome is the HRESULT, S_OK or S_FALSE, with
 * the reason for a failure kept for get_Message. CRelvo instead takes the order or slide as a
 * method argument and keeps two database connections apart.
 */
#pragma once
// The two creatable classes of the server.

#include <cstdint>
#include <fstream>
#include <string>

#include "orders/Marrowen.h"
#include "orders/Stovrel.h"  // ISupportErrorInfo, the same interface for every server
#include "orders/marrowen/Statements.h"

namespace marrowen {

using stovrel::ISupportErrorInfo;

// The diagnostic trace "MarrowenLog.txt" in this user's log folder below
// ARRABEL_ROOT; a constant keeps it off.
class Trace {
 public:
  // Both Restart and Write test this before they touch the file. With true, each run would start a
  // new trace that also holds the SQL text of its statements.
  static constexpr bool kEnabled = false;
  // Starts the file anew with its heading.
  void Restart();
  void Write(const std::string& text);

 private:
  std::ofstream file_;
};

// Properties keep their values between method calls, so a client can set the customer, employee
// and connection once and run several methods. Each run checks only the values its own method
// needs.
class CKivStatus : public au::DispatchObject<IKivStatus, ISupportErrorInfo> {
 public:
  // Fills the dispatch table with rows that capture this object's pointer, so they hold good only
  // while the object stays at its address.
  CKivStatus();
  ~CKivStatus() override;

  HRESULT get_BillAmount(std::int64_t* v) override;
  HRESULT put_BillAmount(std::int64_t v) override;
  HRESULT get_BillCode(std::int16_t* v) override;
  HRESULT put_BillCode(std::int16_t v) override;
  HRESULT get_Comment(std::string* v) override;
  HRESULT put_Comment(const std::string& v) override;
  HRESULT get_Connection(std::string* v) override;
  HRESULT put_Connection(const std::string& v) override;
  HRESULT get_CustomerId(std::string* v) override;
  HRESULT put_CustomerId(const std::string& v) override;
  HRESULT get_Database(std::string* v) override;
  HRESULT put_Database(const std::string& v) override;
  HRESULT get_DataSource(std::string* v) override;
  HRESULT put_DataSource(const std::string& v) override;
  HRESULT get_Employee(std::int16_t* v) override;
  HRESULT put_Employee(std::int16_t v) override;
  HRESULT get_ExportCode(std::int16_t* v) override;
  HRESULT put_ExportCode(std::int16_t v) override;
  HRESULT get_KivBarcode(std::string* v) override;
  HRESULT put_KivBarcode(const std::string& v) override;
  HRESULT get_KivId(std::int32_t* v) override;
  HRESULT put_KivId(std::int32_t v) override;
  HRESULT get_Message(std::string* v) override;
  HRESULT put_Message(const std::string& v) override;
  HRESULT get_Password(std::string* v) override;
  HRESULT put_Password(const std::string& v) override;
  HRESULT get_Transfer(std::int32_t* v) override;
  HRESULT put_Transfer(std::int32_t v) override;
  HRESULT get_UserId(std::string* v) override;
  HRESULT put_UserId(const std::string& v) override;
  HRESULT SetBillingValues() override;
  HRESULT SetInvoiceValues() override;
  HRESULT get_ExpressionApprovalId(std::int16_t* v) override;
  HRESULT put_ExpressionApprovalId(std::int16_t v) override;
  HRESULT get_BatchID(std::int32_t* v) override;
  HRESULT put_BatchID(std::int32_t v) override;
  HRESULT get_BatchBarcode(std::string* v) override;
  HRESULT put_BatchBarcode(const std::string& v) override;
  HRESULT get_KivReviewId(std::int16_t* v) override;
  HRESULT put_KivReviewId(std::int16_t v) override;
  HRESULT get_BatchReviewId(std::int16_t* v) override;
  HRESULT put_BatchReviewId(std::int16_t v) override;
  HRESULT SetKivQualityValues() override;
  HRESULT SetBatchQualityValues() override;
  HRESULT get_KivQcNote(std::string* v) override;
  HRESULT put_KivQcNote(const std::string& v) override;
  HRESULT get_BatchQcNote(std::string* v) override;
  HRESULT put_BatchQcNote(const std::string& v) override;

  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

 private:
  // Tells IsInitialized which values are required, since the four methods share Run but not their
  // preconditions.
  enum class Method { Billing, Invoice, KivQuality, BatchQuality };
  // Derived from the export code in put_ExportCode and read by UpdateParts; None lasts until a
  // valid code has been put.
  enum class ExportMode { None, Mark, ReleaseToZero, ReleaseToMinusTen };

  void BuildDispatchTable();
  // Runs the method's checks, connection, transaction and statements; the
  // body runs the statements and answers false at the first failure.
  HRESULT Run(Method method, bool (CKivStatus::*body)());
  bool IsInitialized(Method method);
  bool FetchKivId();
  bool Connect();
  // Answers false in every case, so a step can report and leave with a single return statement.
  bool Fail(const std::string& message);
  bool Missing(const char* name);
  // One statement; a failure says failedText and the driver's text.
  bool UpdateRecord(const std::string& sql, const char* failedText = kUpdateFailed);

  bool BillingStatements();
  bool InvoiceStatements();
  bool KivQualityStatements();
  bool BatchQualityStatements();
  bool UpdateParts();
  // The grade is 0 for no review, 1 for approval and 2 for another review; it indexes a table of
  // three texts, so no other value may be passed.
  bool UpdateBatchProdInfo(const std::string& customer, std::int32_t batch, int grade);
  bool UpdateKivInfoForBatch(const std::string& customer, std::int32_t batch, int grade);

  std::int64_t billAmount_ = 0;
  std::int16_t billCode_ = 0;
  std::string comment_, connection_, customerId_, database_, dataSource_;
  std::int16_t employee_ = 0;
  // -1 means not yet set; put_ExportCode lets in only 0 to 3, which makes the code usable as an
  // array index.
  std::int16_t exportCode_ = -1;
  ExportMode exportMode_ = ExportMode::None;
  std::string kivBarcode_;
  std::int32_t kivId_ = 0;
  std::string message_, password_;
  std::int32_t transfer_ = 0;
  std::string userId_;
  // Wider than its 16-bit property, but put_ExpressionApprovalId is the only writer, so the
  // narrowing in the getter loses nothing.
  std::int32_t expressionApprovalId_ = 0;
  std::int32_t batchId_ = 0;
  std::string batchBarcode_;
  // Starts at -1 because 0 is an accepted review id; the check before a run treats a negative
  // value as missing.
  std::int16_t kivReviewId_ = -1;
  std::int16_t batchReviewId_ = -1;
  std::string kivQcNote_, batchQcNote_;

  // Opened from connection_ at each run and closed when a new connect string is put or the object
  // ends.
  marrowen::Connection db_;
  Trace trace_;
};

// Unlike CKivStatus it offers Message for reading only, and its BillCode is 32 bits wide, so a
// late-bound put accepts values beyond the 16-bit range.
class CRelvo : public au::DispatchObject<IRelvo, ISupportErrorInfo> {
 public:
  CRelvo();
  ~CRelvo() override;

  HRESULT get_KivBarcode(std::string* v) override;
  HRESULT put_KivBarcode(const std::string& v) override;
  HRESULT get_State(std::int32_t* v) override;
  HRESULT put_State(std::int32_t v) override;
  HRESULT UpdateOrder(std::int32_t orderNum) override;
  HRESULT get_Message(std::string* v) override;
  HRESULT get_Connection(std::string* v) override;
  HRESULT put_Connection(const std::string& v) override;
  HRESULT get_BillCode(std::int32_t* v) override;
  HRESULT put_BillCode(std::int32_t v) override;
  HRESULT UpdateOrderByKivId(std::int32_t kivId, const std::string& customerId) override;
  HRESULT get_RelvoConnection(std::string* v) override;
  HRESULT put_RelvoConnection(const std::string& v) override;

  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

 private:
  HRESULT Failed(const std::string& message);

  std::string kivBarcode_;
  std::int32_t state_ = 0;
  std::int32_t billCode_ = 0;
  std::string message_, connection_, relvoConnection_;
  marrowen::Connection orders_;      // from RelvoConnection
  marrowen::Connection production_;  // from Connection
};

}  // namespace marrowen
