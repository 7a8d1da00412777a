#pragma once
// Scripted stand-ins of the order service, its user manager and the label
// printer for the receiving bench tests, installed under their ProgIDs. The
// order-service objects answer by dispatch id from what the test put into
// them and record every put and call.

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

// A transaction with its items: Item (0) by 1-based index, Count (202) and
// Save (117, answering saveResult).
struct FakeTransaction {
  au::ComPtr<FakeObject> trans;
  std::vector<au::ComPtr<FakeObject>> items;
  int saveResult = 1;
};

inline std::unique_ptr<FakeTransaction> NewTransaction(std::map<au::DISPID, au::Variant> values) {
  auto owned = std::make_unique<FakeTransaction>();
  FakeTransaction* t = owned.get();
  t->trans = NewFake("trans", std::move(values));
  t->trans->methods[0] = [t](std::vector<au::Variant>& args) -> au::Variant {
    const int i = args.at(0).ToInt32();
    if (i < 1 || i > static_cast<int>(t->items.size())) return {};
    return au::Variant(au::ComPtr<au::IDispatch>(t->items[i - 1].Get()));
  };
  t->trans->methods[202] = [t](std::vector<au::Variant>&) {
    return au::Variant(static_cast<std::int32_t>(t->items.size()));
  };
  t->trans->values[202] = au::Variant(std::int32_t{0});
  t->trans->methods[117] = [t](std::vector<au::Variant>&) { return au::Variant(std::int32_t{t->saveResult}); };
  return owned;
}

// The order service: shipments by barcode, and whatever else a test adds.
class FakeRelvo : public FakeObject {
 public:
  static inline std::map<std::string, FakeTransaction*> plateShipments, probeShipments;
  static inline std::function<void(FakeObject&)> extend;
  FakeRelvo() {
    name = "relvo";
    auto find = [](std::map<std::string, FakeTransaction*>& shipments) {
      return [&shipments](std::vector<au::Variant>& args) -> au::Variant {
        auto s = shipments.find(args.at(0).ToString());
        if (s == shipments.end()) return {};
        return au::Variant(au::ComPtr<au::IDispatch>(s->second->trans.Get()));
      };
    };
    methods[6] = find(plateShipments);
    methods[2] = find(probeShipments);
    if (extend) extend(*this);
  }
};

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

inline constexpr au::CLSID kFakeRelvo = au::MakeGuid("{7A41C0D2-5B3E-4C6F-8D90-1E2F3A4B5C01}");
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

// All three installed (the order service unless the test meets the real
// one), the printer ready, nothing recorded.
inline void InstallShipmentFakes(bool orderService = true) {
  if (orderService) Install<FakeRelvo>(kFakeRelvo, "Brontel.Relvo.1");
  Install<FakeUserManager>(kFakeUsers, "Brontel.UserManager.1");
  Install<RecordingPrinter>(kFakePrinter, "Brontel.Labelwright");
  RecordingPrinter::ready = true;
  RecordingPrinter::calls.clear();
  FakeObject::log.clear();
  FakeRelvo::extend = nullptr;
}

// Every call of the log that starts with the prefix.
inline std::vector<std::string> Logged(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : FakeObject::log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace receiving_test
