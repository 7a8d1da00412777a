// The stand-in of the request queue: it takes every value it is given and
// answers every request, item and submission with failure, its error text
// saying why, so that a transaction never reports a move that did not happen.

#include "receiving/receiving/RequestQueue.h"

#include <map>
#include <string>
#include <vector>

#include "platform/core/Exports.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving::request_queue {

namespace au = platform::automation;

namespace {

// Stores property values in values_ by dispatch id and answers the methods with fixed numbers, so
// a caller can run its whole sequence of Puts and Calls against it and learn of the refusal from
// an answer of 1 and from ErrorText.
class StandInRequest : public au::DispatchObject<au::IDispatch> {
 public:
  StandInRequest() {
    const std::pair<const char*, au::DISPID> values[] = {
        {"Location", Dispid::Location},     {"CustomerID", Dispid::CustomerID}, {"DatabaseName", Dispid::DatabaseName},
        {"ObjectType", Dispid::ObjectKind}, {"ObjectID", Dispid::ObjectID},     {"Barcode", Dispid::Barcode},
        {"Flag11", Dispid::Flag11},         {"Flag12", Dispid::Flag12},         {"Flag13", Dispid::Flag13},
        {"Text14", Dispid::Text14},         {"Direction", Dispid::Direction}};
    for (const auto& [name, id] : values) {
      // Both handlers outlive the loop, so each keeps its own copy of id; the init-capture is
      // needed because a lambda cannot plainly capture a structured binding before C++20. Reading
      // a property that was never set inserts a default Variant and returns it.
      Members().Property(
          name, id,
          [this, id = id](au::Variant* value) {
            if (value) *value = values_[id];
            return au::S_OK;
          },
          [this, id = id](const au::Variant& value) {
            values_[id] = value;
            return au::S_OK;
          });
    }
    Members().Property("ErrorText", Dispid::ErrorText, [](au::Variant* value) {
      if (value) *value = au::Variant(std::string(kNotInstalledText));
      return au::S_OK;
    });
    // The refusal is the number 1 in the result, while the invocation itself returns S_OK. Call
    // below therefore gives 1 for AddRequest, AddItem and Submit; a failing HRESULT would come out
    // as -1 instead.
    auto refuse = [](std::vector<au::Variant>&, au::Variant* result) {
      if (result) *result = au::Variant(std::int32_t{1});
      return au::S_OK;
    };
    Members()
        .Method("Reset", Dispid::Reset,
                [](std::vector<au::Variant>&, au::Variant* result) {
                  if (result) *result = au::Variant(std::int32_t{0});
                  return au::S_OK;
                })
        .Method("AddRequest", Dispid::AddRequest, refuse)
        .Method("AddItem", Dispid::AddItem, refuse)
        .Method("Submit", Dispid::Submit, refuse);
  }

 private:
  std::map<au::DISPID, au::Variant> values_;
};

struct Factory {
  Factory() { au::RegisterClassObject(*au::Guid::Parse(kStandInClsid), au::FactoryOf<StandInRequest>()); }
} factory;

au::ClassEntries Entries() {
  au::ClassEntries e;
  // Has to be the class id that Factory registers, or the ProgID would lead to a class without a
  // factory.
  e.clsid = *au::Guid::Parse(kStandInClsid);
  e.description = "Request queue stand-in";
  e.progId = kRequestQueueProgId;
  e.versionIndependentProgId = "Ostrevan.Request";
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&ReceivingRegisterServer)).string();
  return e;
}

platform::ExportRegistration registerServer(
    "Receiving", "DllRegisterServer", platform::Guarded<&ReceivingRegisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace

au::HRESULT Put(au::IDispatch* request, au::DISPID id, au::Variant value) {
  std::vector<au::Variant> args{std::move(value)};
  return request->Invoke(id, au::DISPATCH_PROPERTYPUT, args, nullptr);
}

int Call(au::IDispatch* request, au::DISPID id) {
  std::vector<au::Variant> args;
  au::Variant result;
  if (au::FAILED(request->Invoke(id, au::DISPATCH_METHOD, args, &result))) return -1;
  return result.IsEmpty() ? 0 : result.ToInt32();
}

}  // namespace receiving::request_queue

// The library's stand-ins that callers create by name: the request queue and
// the order-service user manager.
extern "C" std::int32_t ReceivingRegisterServer() {
  // The user manager is registered only once the queue has succeeded; otherwise the queue's own
  // code is returned and the second registration does not run.
  const std::int32_t queue = platform::automation::RegisterClassEntries(receiving::request_queue::Entries());
  return queue != platform::automation::S_OK ? queue : ReceivingRegisterUserManager();
}
