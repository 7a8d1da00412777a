#pragma once
// A recording "Pellion.Request.1" for tests: it logs every put, get and call
// by dispatch id in order ("put 3=05", "get 8", "call 16") and answers gets
// and calls from a script; a get without a scripted answer gives back the
// value put last. Use() registers it under the ProgID for this test program,
// Drop() takes the ProgID away, as on a machine without the component.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Automation.h"
#include "transfer/PellionRequest.h"

namespace transfer_test {

class RecordingRequest : public platform::automation::Object<platform::automation::IDispatch> {
 public:
  using DISPID = platform::automation::DISPID;
  using Variant = platform::automation::Variant;

  static inline std::vector<std::string> log;
  static inline std::map<DISPID, Variant> answers;  // gets and method results by id
  static inline int created = 0;

  static constexpr platform::automation::CLSID kClass =
      platform::automation::MakeGuid("{3B8E61C5-90A2-4C7D-B5E1-6F02A9D47C38}");

  static void Reset() {
    log.clear();
    answers.clear();
    created = 0;
  }
  static platform::automation::ClassEntries Entries() {
    platform::automation::ClassEntries e;
    e.clsid = kClass;
    e.description = "recording request";
    e.progId = transfer::pellion::kProgId;
    e.versionIndependentProgId = "";
    e.curVer = false;
    e.inprocServer = std::filesystem::read_symlink("/proc/self/exe").string();
    return e;
  }
  static void Use() {
    Reset();
    platform::automation::RegisterClassObject(kClass, [](const platform::automation::IID& iid, void** object) {
      ++created;
      return platform::automation::MakeObject<RecordingRequest>()->QueryInterface(iid, object);
    });
    platform::automation::RegisterClassEntries(Entries());
  }
  static void Drop() {
    platform::automation::UnregisterClassEntries(Entries());
    platform::automation::RevokeClassObject(kClass);
  }

  platform::automation::HRESULT GetIDsOfNames(const std::string&, DISPID*) override {
    return platform::automation::DISP_E_UNKNOWNNAME;
  }
  platform::automation::HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args,
                                       Variant* result) override {
    if (flags == platform::automation::DISPATCH_PROPERTYPUT) {
      values_[id] = args.at(0);
      log.push_back("put " + std::to_string(id) + "=" + args.at(0).ToString());
      return platform::automation::S_OK;
    }
    log.push_back((flags == platform::automation::DISPATCH_PROPERTYGET ? "get " : "call ") + std::to_string(id));
    auto it = answers.find(id);
    if (result) {
      if (it != answers.end())
        *result = it->second;
      else if (flags == platform::automation::DISPATCH_PROPERTYGET)
        *result = values_[id];
      else
        *result = Variant(std::int32_t{0});
    }
    return platform::automation::S_OK;
  }

 private:
  std::map<DISPID, Variant> values_;
};

}  // namespace transfer_test
