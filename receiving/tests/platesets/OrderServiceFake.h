#pragma once
// A scripted order service ("Brontel.Relvo.1") for the plate set form's
// tests that close the form while FindPlate runs, which the real order
// service cannot be made to do: its inventory of ship plates found by lot
// number or barcode, every FindPlate call recorded and a hook run inside
// each FindPlate. Only FindPlate and the ship plate's members are known;
// any other name is refused.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Automation.h"

namespace receiving_test {

namespace au = platform::automation;

// The order service's inventory as the tests script it.
struct Inventory {
  struct ShipPlate {
    std::string barcode, name;
    int usage = 0;
  };
  std::map<std::string, ShipPlate> byReference;  // FindPlate by lot number
  std::vector<std::string> calls;
  std::function<void()> onFind;  // runs inside each FindPlate, as window events would
};
inline Inventory inventory;

class ShipPlateObject : public au::DispatchObject<au::IDispatch> {
 public:
  explicit ShipPlateObject(Inventory::ShipPlate* plate) {
    auto text = [this](const char* name, int id, std::string value) {
      Members().Property(name, id, [value](au::Variant* v) { return *v = au::Variant(value), au::S_OK; });
    };
    auto number = [this](const char* name, int id, int value) {
      Members().Property(name, id, [value](au::Variant* v) { return *v = au::Variant(value), au::S_OK; });
    };
    text("Barcode", 1, plate->barcode);
    number("SampleState", 5, 3);
    text("Name", 6, plate->name);
    number("NumWells", 9, 96);
    number("PlateTypeID", 16, 0);
    text("RecvDate", 19, "12/01/2026");
    Members().Property(
        "UsageCount", 17, [this](au::Variant* v) { return *v = au::Variant(usage_), au::S_OK; },
        [this](const au::Variant& v) { return usage_ = v.ToInt32(), au::S_OK; });
    usage_ = plate->usage;
    Members().Method("Update", 10, [this, plate](std::vector<au::Variant>&, au::Variant* result) {
      plate->usage = usage_;
      *result = au::Variant(1);
      return au::S_OK;
    });
  }

 private:
  int usage_ = 0;
};

class RelvoFake : public au::DispatchObject<au::IDispatch> {
 public:
  RelvoFake() {
    Members().Method("FindPlate", 100, [](std::vector<au::Variant>& args, au::Variant* result) {
      if (inventory.onFind) inventory.onFind();
      const std::string reference = args.at(1).ToString(), barcode = args.at(3).ToString();
      inventory.calls.push_back(args.at(0).ToString() + "," + reference + "," + args.at(2).ToString() + "," + barcode +
                                "," + args.at(4).ToString());
      for (auto& [lot, plate] : inventory.byReference) {
        if ((!reference.empty() && lot == reference) || (!barcode.empty() && plate.barcode == barcode)) {
          *result = au::Variant(au::ComPtr<au::IDispatch>(au::MakeObject<ShipPlateObject>(&plate)));
          return au::S_OK;
        }
      }
      return au::S_OK;
    });
  }
};

constexpr au::CLSID kRelvoClass = au::MakeGuid("{6B1D2E0F-93A4-4C57-B8E2-1F0A9C3D5E71}");
inline au::ClassEntries RelvoEntries() {
  au::ClassEntries e;
  e.clsid = kRelvoClass;
  e.description = "Order service (scripted)";
  e.progId = "Brontel.Relvo.1";
  e.versionIndependentProgId = "";
  e.curVer = false;
  return e;
}

}  // namespace receiving_test
