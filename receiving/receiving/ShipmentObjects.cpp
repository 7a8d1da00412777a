// Late-bound calls by dispatch id on the order-service objects, and the two
// other components the receiving bench creates by ProgID.

#include "receiving/receiving/ShipmentObjects.h"

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/UserManager.h"

namespace receiving::shipment {

// The Invoke result is dropped: with a null object or a failed read the caller gets the Variant as
// it was constructed, and cannot tell the two cases apart.
au::Variant Get(au::IDispatch* object, au::DISPID id) {
  au::Variant value;
  std::vector<au::Variant> none;
  if (object) object->Invoke(id, au::DISPATCH_PROPERTYGET, none, &value);
  return value;
}

std::string GetText(au::IDispatch* object, au::DISPID id) {
  const au::Variant value = Get(object, id);
  // A database null is turned into empty text here, before ToString sees it.
  return value.Type() == au::VT_NULL ? std::string() : value.ToString();
}

int GetInt(au::IDispatch* object, au::DISPID id) {
  return Get(object, id).ToInt32();
}

au::HRESULT Put(au::IDispatch* object, au::DISPID id, au::Variant value) {
  if (!object) return au::E_POINTER;
  std::vector<au::Variant> args{std::move(value)};
  return object->Invoke(id, au::DISPATCH_PROPERTYPUT, args, nullptr);
}

au::HRESULT Call(au::IDispatch* object, au::DISPID id, std::vector<au::Variant> args, au::Variant* result) {
  if (!object) return au::E_POINTER;
  return object->Invoke(id, au::DISPATCH_METHOD, args, result);
}

bool Saved(au::IDispatch* object, au::DISPID id) {
  au::Variant result;
  return au::SUCCEEDED(Call(object, id, {}, &result)) && result.ToInt32() == 1;
}

au::ComPtr<au::IDispatch> Item(au::IDispatch* trans, int index) {
  au::Variant item;
  std::vector<au::Variant> args{au::Variant(std::int32_t{index})};
  // Both flags are passed because a late-bound object may offer Item as a method or as a property
  // with an argument. A null transaction and a failed call both give a null item.
  if (!trans || au::FAILED(trans->Invoke(Trans::Item, au::DISPATCH_METHOD | au::DISPATCH_PROPERTYGET, args, &item)))
    return nullptr;
  return item.ToDispatch();
}

// Items are numbered from 1. An item that cannot be fetched counts as unhandled, and a transaction
// with a count of 0 counts as handled. States 4 and above pass, so one item in state 3 is enough
// for false.
bool AllHandled(au::IDispatch* trans, au::DISPID itemState) {
  const int count = GetInt(trans, Trans::Count);
  for (int i = 1; i <= count; ++i) {
    au::ComPtr<au::IDispatch> item = Item(trans, i);
    if (!item || GetInt(item.Get(), itemState) < 4) return false;
  }
  return true;
}

std::string StateName(int state) {
  switch (state) {
    case 1:
      return "New";
    case 2:
      return "Submitted";
    case 3:
      return "Received - Open";
    case 4:
      return "Received";
    case 5:
    case 20:
      return "Deleted By Receiver";
    case 6:
      return "Shipped";
    case 7:
      return "Received - Carrier";
    case 8:
      return "Received - Customer";
    default:
      return std::to_string(state);
  }
}

std::string CustomerDatabaseName(const std::string& companyId) {
  ledgerin::DatabaseInfo info;
  // Declared before the lookup and held to the end of the function, so it outlives the query that
  // follows.
  GlobalConnectionUse global;
  const int found = ledgerin::GetDatabaseInfoByBrontelID(companyId, info, nullptr);
  return found ? info.name : std::string();
}

bool RequestingUserName(int createdBy, const char* caption, std::string* name) {
  std::string found;
  bool created = false;
  user_manager::UserName(createdBy, found, &created);
  // Only a user manager that could not be created is a failure; an empty name still returns true.
  // Callers may pass a null name to make just this check.
  if (!created) {
    shared::Warning(user_manager::kCreateFailed, caption);
    return false;
  }
  if (name) *name = found;
  return true;
}

// State 4 is what StateName calls "Received". The three properties are set before Save, whose
// answer alone decides the result.
bool MarkTransactionReceived(au::IDispatch* trans) {
  Put(trans, Trans::State, au::Variant(std::int32_t{4}));
  Put(trans, Trans::DateReceived, au::Variant(ledgerin::GetCurDateTime()));
  Put(trans, Trans::ReceivedBy, au::Variant(std::int32_t{ledgerin::GetCurrentUserId()}));
  return Saved(trans, Trans::Save);
}

bool LabelPrinter::Create() {
  // Dropping the old object first means a failed Create leaves none behind; IsReady then gives
  // false and the other methods do nothing.
  object_.Reset();
  return au::SUCCEEDED(au::CreateObject(kLabelPrinterProgId, &object_)) && object_;
}

bool LabelPrinter::IsReady() {
  if (!object_) return false;
  std::vector<au::Variant> none;
  au::Variant ready;
  return au::SUCCEEDED(au::Invoke(object_.Get(), "isPrinterReady", au::DISPATCH_METHOD, none, &ready)) &&
         ready.ToBool();
}

void LabelPrinter::Clear() {
  if (object_) au::CallMethod(object_.Get(), "Clear");
}

void LabelPrinter::AddBarcode(const std::string& text, const std::string& note, const std::string& sideNote,
                              int count) {
  // The count is passed as a 16-bit integer, so it must not exceed 32767.
  if (object_)
    au::CallMethod(
        object_.Get(), "AddBarcode",
        {au::Variant(text), au::Variant(note), au::Variant(sideNote), au::Variant(static_cast<std::int16_t>(count))});
}

void LabelPrinter::AddFormFeed() {
  if (object_) au::CallMethod(object_.Get(), "AddFormFeed");
}

void LabelPrinter::Print() {
  if (object_) au::CallMethod(object_.Get(), "PrintLabels");
}

}  // namespace receiving::shipment
