#pragma once
// Scripted stand-ins of the order service's user manager and of the label
// printer for the receiving bench tests, installed under their ProgIDs. The
// user manager answers by dispatch id only what it was given and records
// every put and call.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Automation.h"

namespace receiving_test {

namespace au = platform::automation;

// An order-service object: properties by dispatch id, methods answered by
// the given functions, every put and call recorded in the shared log.
class FakeObject : public au::Object<au::IDispatch> {
 public:
  static inline std::vector<std::string> log;
  std::map<au::DISPID, au::Variant> values;
  std::map<au::DISPID, std::function<au::Variant(std::vector<au::Variant>&)>> methods;
  std::string name;  // for the log

  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    if (flags == au::DISPATCH_PROPERTYPUT) {
      values[id] = args.at(0);
      log.push_back(name + "." + std::to_string(id) + "=" + args.at(0).ToString());
      return au::S_OK;
    }
    if (auto m = methods.find(id); m != methods.end()) {
      std::string call = name + " call " + std::to_string(id);
      for (const au::Variant& a : args) call += "|" + a.ToString();
      log.push_back(call);
      au::Variant r = m->second(args);
      if (result) *result = r;
      return au::S_OK;
    }
    if (auto v = values.find(id); v != values.end()) {
      if (result) *result = v->second;
      return au::S_OK;
    }
    return au::DISP_E_MEMBERNOTFOUND;
  }
};

inline au::ComPtr<FakeObject> NewFake(const std::string& name, std::map<au::DISPID, au::Variant> values = {}) {
  au::ComPtr<FakeObject> o = au::MakeObject<FakeObject>();
  o->name = name;
  o->values = std::move(values);
  return o;
}

// The user manager: user n is "Requester n".
class FakeUserManager : public FakeObject {
 public:
  FakeUserManager() {
    name = "users";
    methods[6] = [](std::vector<au::Variant>& args) {
      au::ComPtr<FakeObject> user = NewFake("user", {{4, au::Variant("Requester " + args.at(0).ToString())}});
      return au::Variant(au::ComPtr<au::IDispatch>(user.Get()));
    };
  }
};

// The label printer, by member name, recording its queue.
class RecordingPrinter : public au::DispatchObject<au::IDispatch> {
 public:
  static inline bool ready = true;
  static inline std::vector<std::string> calls;
  RecordingPrinter() {
    auto record = [](const char* member) {
      return [member](std::vector<au::Variant>& args, au::Variant*) {
        std::string call = member;
        for (const au::Variant& a : args) call += "|" + a.ToString();
        calls.push_back(call);
        return au::S_OK;
      };
    };
    Members()
        .Method("isPrinterReady", 1,
                [](std::vector<au::Variant>&, au::Variant* result) {
                  if (result) *result = au::Variant(ready);
                  return au::S_OK;
                })
        .Method("AddBarcode", 2, record("AddBarcode"))
        .Method("PrintLabels", 3, record("PrintLabels"))
        .Method("Clear", 4, record("Clear"))
        .Method("AddFormFeed", 5, record("AddFormFeed"));
  }
};

inline constexpr au::CLSID kFakeUsers = au::MakeGuid("{7A41C0D2-5B3E-4C6F-8D90-1E2F3A4B5C02}");
inline constexpr au::CLSID kFakePrinter = au::MakeGuid("{7A41C0D2-5B3E-4C6F-8D90-1E2F3A4B5C03}");

template <class T>
void Install(const au::CLSID& clsid, const char* progId, bool install = true) {
  au::ClassEntries e;
  e.clsid = clsid;
  e.description = progId;
  e.progId = progId;
  e.versionIndependentProgId = "";
  e.curVer = false;
  if (!install) {
    au::UnregisterClassEntries(e);
    return;
  }
  au::RegisterClassObject(clsid, au::FactoryOf<T>());
  e.inprocServer = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
}

// Both installed, the printer ready, nothing recorded.
inline void InstallShipmentFakes() {
  Install<FakeUserManager>(kFakeUsers, "Brontel.UserManager.1");
  Install<RecordingPrinter>(kFakePrinter, "Brontel.Labelwright");
  RecordingPrinter::ready = true;
  RecordingPrinter::calls.clear();
  FakeObject::log.clear();
}

}  // namespace receiving_test
