// The order line update object: the slide made for a hybridization order
// line, the line's state and bill code written to the order service, and
// the order's state set to the lowest state of its lines.

#include "orders/marrowen/Classes.h"
#include "orders/marrowen/Dispatch.h"

namespace marrowen {

namespace {

inline constexpr const char* kNotOpen = "Database connection is not open. Connection string: \"%s\"";

// "database..table" as the order service and production statements name them.
std::string Named(const char* database, const char* table) {
  // The names go in unquoted, unlike in TableIn: the callers in this file pass only constants, so
  // kOrderService and "tblOrderHyb" give KIVRelvo..tblOrderHyb.
  return std::string(database) + ".." + table;
}

}  // namespace

// Fills the table through which late-bound callers reach the object by name or number. Clients may
// hold on to the numbers, so a new member needs a number of its own; 4 and 5 have no member here.
CRelvo::CRelvo() {
  au::DispatchTable& t = Members();
  t.Property("KivBarcode", 1, Getter(this, &CRelvo::get_KivBarcode), Putter(this, &CRelvo::put_KivBarcode));
  t.Property("State", 2, Getter(this, &CRelvo::get_State), Putter(this, &CRelvo::put_State));
  t.Method("UpdateOrder", 3, [this](std::vector<au::Variant>& args, au::Variant* result) {
    if (args.size() != 1) return au::DISP_E_BADPARAMCOUNT;
    std::int32_t order = 0;
    // An argument that can't be read as a number ends the call with the reader's own code, before
    // UpdateOrder touches anything.
    const HRESULT read = detail::Read(args[0], &order);
    if (au::FAILED(read)) return read;
    const HRESULT hr = UpdateOrder(order);
    // The outcome goes out twice, as the call's HRESULT and as the result value. A refusal is
    // S_FALSE, which FAILED() takes for success, so a late-bound caller sees it as the value 1.
    if (result) *result = au::Variant(static_cast<std::int32_t>(hr));
    return hr;
  });
  t.Property("Message", 6, Getter(this, &CRelvo::get_Message));
  t.Property("Connection", 7, Getter(this, &CRelvo::get_Connection), Putter(this, &CRelvo::put_Connection));
  t.Property("BillCode", 8, Getter(this, &CRelvo::get_BillCode), Putter(this, &CRelvo::put_BillCode));
  t.Method("UpdateOrderByKivId", 9, [this](std::vector<au::Variant>& args, au::Variant* result) {
    if (args.size() != 2) return au::DISP_E_BADPARAMCOUNT;
    std::int32_t kiv = 0;
    std::string customer;
    HRESULT read = detail::Read(args[0], &kiv);
    // The second read runs only when the first succeeded, so the code of the first bad argument is
    // the one returned.
    if (au::SUCCEEDED(read)) read = detail::Read(args[1], &customer);
    if (au::FAILED(read)) return read;
    const HRESULT hr = UpdateOrderByKivId(kiv, customer);
    if (result) *result = au::Variant(static_cast<std::int32_t>(hr));
    return hr;
  });
  t.Property("RelvoConnection", 10, Getter(this, &CRelvo::get_RelvoConnection),
             Putter(this, &CRelvo::put_RelvoConnection));
}

// Close rolls back a transaction still pending before it closes the connection.
CRelvo::~CRelvo() {
  orders_.Close();
  production_.Close();
}

HRESULT CRelvo::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IRelvo>() ? au::S_OK : au::S_FALSE;
}

HRESULT CRelvo::get_KivBarcode(std::string* v) {
  return Give(v, kivBarcode_);
}
HRESULT CRelvo::put_KivBarcode(const std::string& v) {
  kivBarcode_ = v;
  return au::S_OK;
}
HRESULT CRelvo::get_State(std::int32_t* v) {
  return Give(v, state_);
}
HRESULT CRelvo::put_State(std::int32_t v) {
  // Stored unchecked: a state of 0 or less is refused only when an update is asked for.
  state_ = v;
  return au::S_OK;
}
HRESULT CRelvo::get_Message(std::string* v) {
  return Give(v, message_);
}
// Connect strings hold passwords: clients may set them, never read them.
HRESULT CRelvo::get_Connection(std::string* v) {
  return Give(v, std::string());
}
HRESULT CRelvo::put_Connection(const std::string& v) {
  connection_ = v;
  // The next UpdateOrderByKivId then finds the connection closed and opens it with the new text.
  production_.Close();
  return au::S_OK;
}
HRESULT CRelvo::get_BillCode(std::int32_t* v) {
  return Give(v, billCode_);
}
HRESULT CRelvo::put_BillCode(std::int32_t v) {
  billCode_ = v;
  return au::S_OK;
}
HRESULT CRelvo::get_RelvoConnection(std::string* v) {
  return Give(v, std::string());
}
// An open order-service connection stays with the text it was opened with.
HRESULT CRelvo::put_RelvoConnection(const std::string& v) {
  relvoConnection_ = v;
  return au::S_OK;
}

// Keeps the reason for get_Message. S_FALSE is not an error to FAILED(), so a caller has to
// compare with S_OK.
HRESULT CRelvo::Failed(const std::string& message) {
  message_ = message;
  return au::S_FALSE;
}

// Writes one order line and then its order in a single transaction. The number is the NumericID of
// the line, not of the order.
HRESULT CRelvo::UpdateOrder(std::int32_t orderNum) {
  std::string error;
  if (!orders_.IsOpen()) orders_.Open(relvoConnection_, &error);
  // Cleared on each call, so that after a success no older failure text is left to read.
  message_.clear();
  if (!orders_.IsOpen()) return Failed(Format(kNotOpen, relvoConnection_.c_str()));
  // These checks come before Begin, so a refused value leaves no transaction to undo.
  if (kivBarcode_.empty()) return Failed("Kiv barcode is empty");
  if (state_ <= 0) return Failed("Incorrect state");
  if (billCode_ <= 0) return Failed("Incorrect bill code");

  const std::string line = Named(kOrderService, "tblOrderHyb");
  const std::string orderOfLine = Format("(SELECT TransactionID FROM %s WHERE NumericID = %d)", line.c_str(), orderNum);
  long rows = 0;
  // The chain stops at the first failing step, and that step has put the driver's text into error.
  const bool done = orders_.Begin(&error) &&
                    orders_.Execute("UPDATE " + line + " SET KIVBarcode = " + TextOrNull(kivBarcode_) +
                                        Format(", State = %d, BillCode = %d, OMTag = 1, Tag = 1 WHERE NumericID = %d",
                                               state_, billCode_, orderNum),
                                    &error, &rows);
  if (done && rows == 0) {
    // An order line that does not exist is no success.
    orders_.RollbackQuietly();
    return Failed(Format("Order line %d not found", orderNum));
  }
  // Must follow the line's update in the same transaction, so that MIN sees the new state: with
  // lines at 5, 7 and 3, setting the last to 4 makes the order 4.
  if (!done ||
      !orders_.Execute("UPDATE " + Named(kOrderService, "tblTransaction") +
                           " SET Tag = 1, OMTag = 1, State = (SELECT MIN(State) FROM " + line +
                           " WHERE TransactionID = " + orderOfLine + ") WHERE NumericID = " + orderOfLine,
                       &error) ||
      !orders_.Commit(&error)) {
    // Takes back the line's update too, so line and order never disagree because of a half-done
    // call.
    orders_.RollbackQuietly();
    if (production_.IsOpen()) production_.RollbackQuietly();
    return Failed(std::string(kUpdateFailed) + " " + error);
  }
  return au::S_OK;
}

HRESULT CRelvo::UpdateOrderByKivId(std::int32_t kivId, const std::string& customerId) {
  std::string error;
  if (!production_.IsOpen()) production_.Open(connection_, &error);
  message_.clear();
  if (!production_.IsOpen()) return Failed(Format(kNotOpen, connection_.c_str()));
  // The barcode is not checked here, since it is about to be read from the slide's production row.
  if (state_ <= 0) return Failed("Incorrect state");
  if (billCode_ <= 0) return Failed("Incorrect bill code");

  // Joined on slide id and customer together, because the same slide id can occur under several
  // customers.
  const std::string sql = "SELECT P.Barcode, H.OrderHybId FROM " + Named(kProduction, "tblKivProdInfo") + " P, " +
                          Named(kProduction, "tblHybridization") +
                          " H WHERE P.NumericID = H.KivID AND P.CustomerID = H.CustomerID AND " +
                          Format("H.KivID = %d AND H.CustomerID = ", kivId) + TextOrNull(customerId);
  shared::CRecordset rs(&production_.Database());
  const bool opened = rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly);
  // A statement the database refused is a database error, told with the
  // driver's text; only a query that could not be run at all is not.
  if (!opened && !rs.LastException().IsSet()) return Failed("Can not execute query " + sql + "\r\n");
  std::string barcode, order;
  const bool read = opened && !rs.IsEOF() && rs.GetFieldValue(0, barcode) && rs.GetFieldValue(1, order);
  if (!read) {
    // The driver's text is taken before the recordset is closed. With no exception set, the query
    // ran and simply found no row.
    const std::string driver = rs.LastException().IsSet() ? DriverText(rs.LastException())
                                                          : std::string("The slide has no hybridization row.");
    rs.Close();
    production_.RollbackQuietly();
    if (orders_.IsOpen()) orders_.RollbackQuietly();
    return Failed(std::string(kSelectFailed) + " " + driver + "\n" + sql);
  }
  rs.Close();
  // Replaces whatever put_KivBarcode set, even when no order line follows.
  kivBarcode_ = Trimmed(barcode);
  // An empty or zero order field means the slide has no order line. That counts as done, and the
  // order service is not even opened.
  const std::int32_t orderHybId = order.empty() ? 0 : std::atoi(order.c_str());
  if (orderHybId == 0) return au::S_OK;
  return UpdateOrder(orderHybId);
}

}  // namespace marrowen
