#pragma once
// Marrowen: the slide status objects, an in-process automation server of two
// classes. The lab programs create them by ProgID, fill their properties and
// call one method, which answers 0 (done) or 1 (not done, the reason in
// Message); no error object is ever raised. Late-bound callers reach the
// same members through Invoke by name or dispatch id.
//
// Texts are UTF-8 std::string; currency is the amount times 10,000.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Automation.h"

namespace marrowen {

namespace au = platform::automation;
using au::HRESULT;

inline constexpr const char* kTypeLibId = "{40CC0907-2F1E-11D3-B460-0090270DD290}";
inline constexpr const char* kKivStatusProgId = "Marrowen.KivStatus.1";
inline constexpr const char* kKivStatusClsid = "{40CC0914-2F1E-11D3-B460-0090270DD290}";
inline constexpr const char* kRelvoProgId = "Marrowen.Relvo.1";
inline constexpr const char* kRelvoClsid = "{393050ED-546F-11D5-B53F-0090270DD290}";

// The QC review code that approves a batch.
inline constexpr std::int16_t kApprovingReview = 33;

// Billing, invoice and QC values of slides and batches. A method answers
// S_OK (0) when done and S_FALSE (1) when not, a late-bound call also as its
// value; properties answer S_OK unless said otherwise. Connection and
// Password are write-only for clients: their get answers the empty text.
class IKivStatus : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{40CC0913-2F1E-11D3-B460-0090270DD290}";
  virtual HRESULT get_BillAmount(std::int64_t* v) = 0;
  virtual HRESULT put_BillAmount(std::int64_t v) = 0;
  virtual HRESULT get_BillCode(std::int16_t* v) = 0;
  virtual HRESULT put_BillCode(std::int16_t v) = 0;
  virtual HRESULT get_Comment(std::string* v) = 0;
  virtual HRESULT put_Comment(const std::string& v) = 0;
  virtual HRESULT get_Connection(std::string* v) = 0;
  virtual HRESULT put_Connection(const std::string& v) = 0;
  virtual HRESULT get_CustomerId(std::string* v) = 0;
  virtual HRESULT put_CustomerId(const std::string& v) = 0;
  virtual HRESULT get_Database(std::string* v) = 0;
  virtual HRESULT put_Database(const std::string& v) = 0;
  virtual HRESULT get_DataSource(std::string* v) = 0;
  virtual HRESULT put_DataSource(const std::string& v) = 0;
  virtual HRESULT get_Employee(std::int16_t* v) = 0;
  // Below 1: S_FALSE with Message saying so, nothing stored.
  virtual HRESULT put_Employee(std::int16_t v) = 0;
  virtual HRESULT get_ExportCode(std::int16_t* v) = 0;
  // Outside 0 to 3: S_FALSE with Message saying so, nothing stored.
  virtual HRESULT put_ExportCode(std::int16_t v) = 0;
  virtual HRESULT get_KivBarcode(std::string* v) = 0;
  virtual HRESULT put_KivBarcode(const std::string& v) = 0;
  virtual HRESULT get_KivId(std::int32_t* v) = 0;
  virtual HRESULT put_KivId(std::int32_t v) = 0;
  virtual HRESULT get_Message(std::string* v) = 0;
  virtual HRESULT put_Message(const std::string& v) = 0;
  virtual HRESULT get_Password(std::string* v) = 0;
  virtual HRESULT put_Password(const std::string& v) = 0;
  virtual HRESULT get_Transfer(std::int32_t* v) = 0;
  virtual HRESULT put_Transfer(std::int32_t v) = 0;
  virtual HRESULT get_UserId(std::string* v) = 0;
  virtual HRESULT put_UserId(const std::string& v) = 0;
  virtual HRESULT SetBillingValues() = 0;
  virtual HRESULT SetInvoiceValues() = 0;
  virtual HRESULT get_ExpressionApprovalId(std::int16_t* v) = 0;
  virtual HRESULT put_ExpressionApprovalId(std::int16_t v) = 0;
  virtual HRESULT get_BatchID(std::int32_t* v) = 0;
  virtual HRESULT put_BatchID(std::int32_t v) = 0;
  virtual HRESULT get_BatchBarcode(std::string* v) = 0;
  virtual HRESULT put_BatchBarcode(const std::string& v) = 0;
  virtual HRESULT get_KivReviewId(std::int16_t* v) = 0;
  virtual HRESULT put_KivReviewId(std::int16_t v) = 0;
  virtual HRESULT get_BatchReviewId(std::int16_t* v) = 0;
  virtual HRESULT put_BatchReviewId(std::int16_t v) = 0;
  virtual HRESULT SetKivQualityValues() = 0;
  virtual HRESULT SetBatchQualityValues() = 0;
  virtual HRESULT get_KivQcNote(std::string* v) = 0;
  virtual HRESULT put_KivQcNote(const std::string& v) = 0;
  virtual HRESULT get_BatchQcNote(std::string* v) = 0;
  virtual HRESULT put_BatchQcNote(const std::string& v) = 0;

 protected:
  ~IKivStatus() = default;
};

// Writes a hybridization's outcome back to its order line and order. Not
// the order-service manager's interface of the same name. Connection and
// RelvoConnection are write-only for clients.
class IRelvo : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{393050EC-546F-11D5-B53F-0090270DD290}";
  virtual HRESULT get_KivBarcode(std::string* v) = 0;
  virtual HRESULT put_KivBarcode(const std::string& v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT UpdateOrder(std::int32_t orderNum) = 0;
  virtual HRESULT get_Message(std::string* v) = 0;
  virtual HRESULT get_Connection(std::string* v) = 0;
  virtual HRESULT put_Connection(const std::string& v) = 0;
  virtual HRESULT get_BillCode(std::int32_t* v) = 0;
  virtual HRESULT put_BillCode(std::int32_t v) = 0;
  virtual HRESULT UpdateOrderByKivId(std::int32_t kivId, const std::string& customerId) = 0;
  virtual HRESULT get_RelvoConnection(std::string* v) = 0;
  virtual HRESULT put_RelvoConnection(const std::string& v) = 0;

 protected:
  ~IRelvo() = default;
};

}  // namespace marrowen

// Self-registration of the two classes in the classes root (exported from
// module "Marrowen" as DllRegisterServer and DllUnregisterServer).
extern "C" std::int32_t MarrowenRegisterServer();
extern "C" std::int32_t MarrowenUnregisterServer();
