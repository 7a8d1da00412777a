/*
 * Stands in for an automation server that callers reach by ProgID and late binding.
 * UseFakeOrderService registers the class and empties the shared state, so it has to run before
 * AddOrder fills the static order map. A caller then asks FakeRelvo for a barcode and gets the
 * FakeObject stored there, whose lines are FakeObjects too, reached through Item and Count. Puts
 * change the stored values and are read back by later gets, while one static log keeps the calls
 * of all objects in the order they happened.
 */
#pragma once
// A scripted order service under "Brontel.Relvo.1": hybridization
// transactions by barcode, each with its line items, every member reached
// by name; every put and call is logged ("T.State=4", "2.KIVBarcode=...").

#include <map>
#include <string>
#include <vector>

#include "receiving/tests/hyb/HybFakes.h"

namespace receiving_hyb_test {

class FakeObject : public au::Object<au::IDispatch> {
 public:
  static inline std::vector<std::string> log;
  // Tells objects apart in the shared log: AddOrder gives "T" to the transaction and "1", "2" and
  // so on to its lines.
  std::string prefix;
  std::map<std::string, au::Variant> values;
  std::vector<au::ComPtr<FakeObject>> items;
  // What Save answers; a test can change it through the pointer AddOrder returns.
  std::int32_t saveResult = 1;

  // Accepts every name and gives a new one the next id, so a name the object lacks fails only when
  // Invoke reads it. The third distinct name asked for gets index 2 and id 1002.
  au::HRESULT GetIDsOfNames(const std::string& name, au::DISPID* id) override {
    auto& n = Names();
    auto it = std::find(n.begin(), n.end(), name);
    if (it == n.end()) it = n.insert(n.end(), name);
    *id = static_cast<au::DISPID>(it - n.begin()) + 1000;
    return au::S_OK;
  }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    // Ids are valid across all FakeObjects because the name table is shared and only grows; at()
    // throws for an id that was never handed out.
    const std::string& name = Names().at(static_cast<size_t>(id - 1000));
    // Comes before the special names, so a put to any name is stored and logged, even one that
    // does not exist yet.
    if (flags == au::DISPATCH_PROPERTYPUT) {
      values[name] = args.at(0);
      log.push_back(prefix + "." + name + "=" + args.at(0).ToString());
      return au::S_OK;
    }
    if (name == "Item") {
      const size_t index = static_cast<size_t>(args.at(0).ToInt32());
      // Item counts from 1: with two lines, 1 and 2 are valid, while 0 and 3 give S_FALSE and
      // leave the result untouched.
      if (index < 1 || index > items.size()) return au::S_FALSE;
      if (result) *result = au::Variant(au::ComPtr<au::IDispatch>(items[index - 1]));
      return au::S_OK;
    }
    if (name == "Count") {
      if (result) *result = au::Variant(static_cast<std::int32_t>(items.size()));
      return au::S_OK;
    }
    if (name == "Save") {
      log.push_back(prefix + ".Save");
      if (result) *result = au::Variant(saveResult);
      return au::S_OK;
    }
    auto found = values.find(name);
    if (found == values.end()) return au::DISP_E_MEMBERNOTFOUND;
    if (result) *result = found->second;
    return au::S_OK;
  }

 private:
  // A function-local static, so ids stay the same for the whole test program; clearing the log
  // does not reset them.
  static std::vector<std::string>& Names() {
    static std::vector<std::string> n;
    return n;
  }
};

// The order service's transactions by barcode.
class FakeRelvo : public au::Object<au::IDispatch> {
 public:
  // Static, so tests can fill it without holding the instance that the class factory creates.
  static inline std::map<std::string, au::ComPtr<FakeObject>> orders;
  au::HRESULT GetIDsOfNames(const std::string& name, au::DISPID* id) override {
    if (name != "GetHybTransaction") return au::DISP_E_UNKNOWNNAME;
    *id = 10;
    return au::S_OK;
  }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t, std::vector<au::Variant>& args, au::Variant* result) override {
    if (id != 10) return au::DISP_E_MEMBERNOTFOUND;
    // Logged before the lookup, so requests for unknown barcodes show up too.
    FakeObject::log.push_back("GetHybTransaction " + args.at(0).ToString());
    auto found = orders.find(args.at(0).ToString());
    // An unknown barcode still succeeds, but with an empty Variant instead of an object.
    if (result) *result = found == orders.end() ? au::Variant() : au::Variant(au::ComPtr<au::IDispatch>(found->second));
    return au::S_OK;
  }
};

inline constexpr au::CLSID kRelvoClass = au::MakeGuid("{5A7C1E05-3D4B-4F61-8A2E-9C0B1D2E3F41}");

struct FakeLine {
  std::int32_t id;
  const char* probe1;
  const char* probe2;
  const char* product;
  std::int32_t state;
  const char* array;
};

// A transaction of customer "05" with its lines.
inline au::ComPtr<FakeObject> AddOrder(const std::string& barcode, std::int32_t state, std::int32_t omState,
                                       std::int32_t satellite, std::int32_t orderType,
                                       const std::vector<FakeLine>& lines) {
  auto t = au::MakeObject<FakeObject>();
  t->prefix = "T";
  // CreatedBy 501 is the id for which FixedUsers returns its special name.
  t->values = {{"State", au::Variant(state)},         {"OMState", au::Variant(omState)},
               {"CompanyID", au::Variant("05")},      {"SatelliteID", au::Variant(satellite)},
               {"OrderType", au::Variant(orderType)}, {"CreatedBy", au::Variant(std::int32_t{501})},
               {"Notes", au::Variant("rush")},        {"DateCreated", au::Variant("12/01/2026")}};
  int n = 0;
  for (const FakeLine& l : lines) {
    auto item = au::MakeObject<FakeObject>();
    // Numbering starts at 1, so a line's log prefix equals its Item index.
    item->prefix = std::to_string(++n);
    item->values = {{"Probe1GTBarcode", au::Variant(l.probe1)},
                    {"Probe2GTBarcode", au::Variant(l.probe2)},
                    {"Probe1Name", au::Variant("Liver")},
                    {"Probe2Name", au::Variant("Brain")},
                    {"KivType", au::Variant(l.product)},
                    {"TargetProductID", au::Variant(std::int32_t{3})},
                    {"State", au::Variant(l.state)},
                    {"KIVBarcode", au::Variant(l.array)},
                    {"ID", au::Variant(l.id)},
                    {"CompanyID", au::Variant("")}};
    t->items.push_back(item);
  }
  // The map and the caller share one object, so later changes through the returned pointer reach
  // the service; a repeated barcode replaces the earlier order.
  FakeRelvo::orders[barcode] = t;
  return t;
}

inline void UseFakeOrderService() {
  UseClass(kRelvoClass, "Brontel.Relvo.1", au::FactoryOf<FakeRelvo>());
  FakeRelvo::orders.clear();
  FakeObject::log.clear();
}

}  // namespace receiving_hyb_test
