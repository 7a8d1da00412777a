// The stand-in served under "Pellion.Request.1" until the transfer server's
// queue exists: it keeps every value it is given and refuses every request,
// with an error text that says why, so that no dialog reports a queued
// request that nobody will process.

#include <map>
#include <string>
#include <vector>

#include "platform/core/Exports.h"
#include "transfer/PellionRequest.h"

// Sets up, from static objects, a class factory for an automation object and the export that
// writes that object's class entries. A caller sets properties, which land in one map keyed by
// dispatch id, calls a method, which answers 1 whatever was set, and reads ErrorText for the
// reason. No order of calls is needed, since the methods do not look at the map.
extern "C" std::int32_t TransferRegisterServer();

namespace transfer::pellion {

namespace au = platform::automation;

namespace {

class StandInRequest : public au::DispatchObject<au::IDispatch> {
 public:
  StandInRequest() {
    const std::pair<const char*, au::DISPID> values[] = {
        {"CleanupFile", Dispid::CleanupFile},
        {"DataPath", Dispid::DataPath},
        {"CustomerID", Dispid::CustomerID},
        {"DatabaseName", Dispid::DatabaseName},
        {"Password", Dispid::Password},
        {"UserName", Dispid::UserName},
        {"Encryption", Dispid::Encryption},
        {"QueueStatus", Dispid::QueueStatus},
        {"FileName", Dispid::FileName},
        {"ServerURL", Dispid::ServerURL},
        {"QueueOption", Dispid::QueueOption},
        {"SendFileRequest", Dispid::SendFileRequest},
        {"SatelliteID", Dispid::SatelliteID},
        {"ItemType", Dispid::ItemType},
        {"ItemID", Dispid::ItemID},
        {"ItemName", Dispid::ItemName},
        {"Selective", Dispid::Selective},
        {"QCExport", Dispid::QCExport},
        {"AnnotationRequest", Dispid::AnnotationRequest},
    };
    for (const auto& [name, id] : values) {
      // The handlers run long after this loop has ended, so each keeps its own copy of the id;
      // they also hold this, which ties them to this one object.
      Members().Property(
          name, id,
          [this, id = id](au::Variant* value) {
            // Reading a property that was never set puts a default Variant into the map and
            // returns it, so the read still succeeds.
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
    // Builds a handler that keeps its code by value. The call itself returns S_OK and the refusal
    // travels in the result, so a caller that checks only the status would miss it.
    auto answer = [](std::int32_t code) {
      return [code](std::vector<au::Variant>&, au::Variant* result) {
        if (result) *result = au::Variant(code);
        return au::S_OK;
      };
    };
    Members()
        .Method("AddToQueue", Dispid::AddToQueue, answer(1))
        .Method("Resubmit", Dispid::Resubmit, answer(1))
        .Method("IncludeItem", Dispid::IncludeItem, answer(1))
        .Method("BeginItems", Dispid::BeginItems, answer(1))
        .Method("RequestComplete", Dispid::RequestComplete, answer(1));
  }

 private:
  std::map<au::DISPID, au::Variant> values_;
};

// Constructed during static initialization, with the same class id that TransferRegisterServer
// writes, so the entries lead to this factory.
struct Factory {
  Factory() { au::RegisterClassObject(*au::Guid::Parse(kStandInClsid), au::FactoryOf<StandInRequest>()); }
} factory;

const platform::ExportRegistration registerServer(
    "Transfer", "DllRegisterServer", platform::Guarded<&TransferRegisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace

}  // namespace transfer::pellion

// Writes the class entries of the stand-in, so that callers find it by ProgID.
extern "C" std::int32_t TransferRegisterServer() {
  namespace au = platform::automation;
  au::ClassEntries e;
  e.clsid = *au::Guid::Parse(transfer::pellion::kStandInClsid);
  e.description = "Transfer request stand-in";
  e.progId = transfer::pellion::kProgId;
  e.versionIndependentProgId = "Pellion.Request";
  // The address of a function in this module picks out the module's own file, not that of the
  // program that loaded it.
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&TransferRegisterServer)).string();
  return au::RegisterClassEntries(e);
}
