// The orders a dialog placed together, and the store objects they use, moved
// into the ordering customer's database by the request queue: an export
// request from the store, then an import request, each listing every item.

#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "platform/core/Automation.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"
#include "receiving/receiving/RequestQueue.h"

namespace receiving {

namespace au = platform::automation;

// Collects placed orders and the store items they need, then commits or undoes them together.
// AddOrder places each order and records it in orders_, with its items in items_;
// CommitTransaction sends the items as an export and an import request, and UndoTransaction takes
// the orders back. This comparison orders the item set by kind, then by id, so two entries of
// equal kind and id are one item even if their other fields differ.
bool StoreItemOrder::operator()(const StoreItem& a, const StoreItem& b) const {
  if (!shared::_StringCompare(a.Kind, b.Kind, false)) return a.Kind < b.Kind;
  return a.ID < b.ID;
}

HybOrderTransaction::~HybOrderTransaction() {
  // Orders still recorded here were never committed, since a successful commit empties the list.
  // They are taken back before the records go.
  if (!orders_.empty()) {
    shared::Error("This will undo all previous hyb orders");
    UndoTransaction();
  }
  ClearTransaction();
}

int HybOrderTransaction::AddOrder(Hybridization& order, std::uint8_t arrayFromStore) {
  const CustomerDatabase& orderer = order.OrderCustomer;
  shared::CDatabase db;
  OpenOwnConnection(db);
  if (!order.OrderHyb()) return 0;
  // Items gather here first and join items_ only once the whole order has passed, so a rejected
  // order leaves nothing in the set.
  std::vector<StoreItem> found;
  auto item = [&](const char* kind, std::int32_t id, const std::string& barcode) {
    found.push_back({kind, id, barcode, orderer.Location, orderer.CustomerID, orderer.DatabaseName});
  };
  std::string barcode;
  bool ok = true;
  if (arrayFromStore) {
    ok = order.GetKivCustomerID() == kStoreCustomerId;
    if (ok) item("KIV", order.KivID, order.GetKivBarcode(barcode, db));
  }
  // A probe that is not from the store is passed over, as it needs no move. One from the store
  // must belong to the store customer, or the loop ends and the order is rejected.
  for (int index = 1; ok && index <= 2; ++index) {
    if (!order.GetProbeFromStore(index)) continue;
    ok = order.GetProbeCustomerID() == kStoreCustomerId;
    if (ok) item("Probe", index == 1 ? order.Probe1ID : order.Probe2ID, order.GetProbeBarcode(barcode, db, index));
  }
  if (!ok) {
    // An order the transaction cannot move would stay behind where neither
    // Finish nor Cancel reaches it: it is taken back at once.
    order.UndoOrderHyb();
    return 0;
  }
  // The set drops repeats: if one order uses array 7 and probe 12 and the next uses array 8 and
  // probe 12, three items are listed.
  items_.insert(found.begin(), found.end());
  orders_.push_back(std::make_unique<RecordedOrder>(RecordedOrder{order, arrayFromStore}));
  return 1;
}

namespace {

using request_queue::Call;
using request_queue::Put;

bool PutRequest(au::IDispatch* request, const std::string& location, const std::string& customerId,
                const std::string& database, const char* direction, bool exportOrder) {
  using request_queue::Dispid;
  // The export names its direction before the last two values, the import after them.
  const bool put = au::SUCCEEDED(Put(request, Dispid::Location, location)) &&
                   au::SUCCEEDED(Put(request, Dispid::CustomerID, customerId)) &&
                   au::SUCCEEDED(Put(request, Dispid::DatabaseName, database)) &&
                   au::SUCCEEDED(Put(request, Dispid::Flag11, std::int16_t{1})) &&
                   au::SUCCEEDED(Put(request, Dispid::Flag12, std::int16_t{1})) &&
                   (!exportOrder || au::SUCCEEDED(Put(request, Dispid::Direction, direction))) &&
                   au::SUCCEEDED(Put(request, Dispid::Flag13, std::int16_t{0})) &&
                   au::SUCCEEDED(Put(request, Dispid::Text14, std::string())) &&
                   (exportOrder || au::SUCCEEDED(Put(request, Dispid::Direction, direction)));
  // The request is added only after every property was accepted, and a result of 0 means success.
  return put && Call(request, Dispid::AddRequest) == 0;
}

bool PutItems(au::IDispatch* request, const std::set<StoreItem, StoreItemOrder>& items) {
  using request_queue::Dispid;
  // The same three properties are overwritten for each item, and AddItem takes them up before the
  // next round. The items go to the request added last, so PutRequest must come first.
  for (const StoreItem& item : items) {
    if (au::FAILED(Put(request, Dispid::ObjectKind, item.Kind)) ||
        au::FAILED(Put(request, Dispid::ObjectID, std::int32_t{item.ID})) ||
        au::FAILED(Put(request, Dispid::Barcode, item.Barcode)))
      return false;
    if (Call(request, Dispid::AddItem) != 0) return false;
  }
  return true;
}

std::string ErrorText(au::IDispatch* request) {
  std::vector<au::Variant> args;
  au::Variant value;
  if (au::FAILED(request->Invoke(request_queue::Dispid::ErrorText, au::DISPATCH_PROPERTYGET, args, &value))) return "";
  return value.ToString();
}

}  // namespace

int HybOrderTransaction::CommitTransaction() {
  // Orders that use nothing from the store need no move, so they count as committed and are only
  // forgotten.
  if (items_.empty()) {
    ClearTransaction();
    return 1;
  }
  CustomerDatabase store;
  store.Fill(kStoreCustomerId);
  au::ComPtr<au::IDispatch> request;
  if (au::FAILED(au::CreateObject(kRequestQueueProgId, &request)) || !request) {
    shared::Error("Unable to create Request object");
    return 0;
  }
  Call(request.Get(), request_queue::Dispid::Reset);
  const char* failure = nullptr;
  if (!PutRequest(request.Get(), store.Location, kStoreCustomerId, store.DatabaseName, "E", true)) {
    failure = "Could not add export request to queue.  %s";
  } else if (!PutItems(request.Get(), items_)) {
    failure = "Could not add import item to request.  %s";
  } else {
    // The import's destination is read from the first item alone, and all items go into that one
    // request.
    const StoreItem& first = *items_.begin();
    if (!PutRequest(request.Get(), first.Location, first.CustomerID, first.DatabaseName, "I", false))
      failure = "Could not add import request to queue.  %s";
    else if (!PutItems(request.Get(), items_))
      failure = "Could not add import item to request.  %s";
    else if (Call(request.Get(), request_queue::Dispid::Submit) == 0) {
      request.Reset();
      // Forgetting the orders after the submit keeps the destructor from undoing them.
      ClearTransaction();
      return 1;
    }
  }
  if (failure) {
    std::string text = failure;
    // Each failure text must hold one "%s": replace throws when find meets none.
    text.replace(text.find("%s"), 2, ErrorText(request.Get()));
    shared::Error(text);
  }
  // A failed commit keeps orders_ and items_, so the orders can still be undone.
  return 0;
}

// An order whose undo fails stays in the list for another try. With three orders and one failure,
// one remains and the result is 0.
int HybOrderTransaction::UndoTransaction() {
  for (auto it = orders_.begin(); it != orders_.end();) {
    if ((*it)->order.UndoOrderHyb())
      it = orders_.erase(it);
    else
      ++it;
  }
  return orders_.empty() ? 1 : 0;
}

// Empties the records only and takes back no order, so UndoTransaction has to run before it where
// orders are to be cancelled.
void HybOrderTransaction::ClearTransaction() {
  items_.clear();
  orders_.clear();
}

}  // namespace receiving
