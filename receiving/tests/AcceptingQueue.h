#pragma once
// A request queue that accepts what it is asked, for the tests of moves of
// store objects.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Automation.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/Hybridization.h"
#include "receiving/receiving/RequestQueue.h"

namespace receiving_test {

namespace au = platform::automation;

// The request queue, which the system serves with a stand-in that refuses
// every request, in the place of the outside queue that accepts them: the
// export from the store and the import into the customer's database that a
// move of store objects asks for can only be read from a queue that takes
// them. It knows the members the move uses and refuses every other; each
// put and call is logged by dispatch id. Its submission fails when asked
// to, which the system's queue cannot be made to do after accepting the
// requests.
class AcceptingQueue : public au::DispatchObject<au::IDispatch> {
 public:
  static inline std::vector<std::string> log;
  static inline bool failSubmit = false;
  AcceptingQueue() {
    using receiving::request_queue::Dispid;
    const std::pair<const char*, au::DISPID> values[] = {
        {"Location", Dispid::Location},     {"CustomerID", Dispid::CustomerID}, {"DatabaseName", Dispid::DatabaseName},
        {"ObjectType", Dispid::ObjectKind}, {"ObjectID", Dispid::ObjectID},     {"Barcode", Dispid::Barcode},
        {"Flag11", Dispid::Flag11},         {"Flag12", Dispid::Flag12},         {"Flag13", Dispid::Flag13},
        {"Text14", Dispid::Text14},         {"Direction", Dispid::Direction}};
    for (const auto& [name, id] : values) {
      Members().Property(
          name, id,
          [this, id = id](au::Variant* value) {
            if (value) *value = values_[id];
            return au::S_OK;
          },
          [this, id = id](const au::Variant& value) {
            values_[id] = value;
            log.push_back(std::to_string(id) + "=" + value.ToString());
            return au::S_OK;
          });
    }
    Members().Property("ErrorText", Dispid::ErrorText, [](au::Variant* value) {
      if (value) *value = au::Variant(std::string(failSubmit ? "queue is full" : ""));
      return au::S_OK;
    });
    const std::pair<const char*, au::DISPID> methods[] = {{"Reset", Dispid::Reset},
                                                          {"AddRequest", Dispid::AddRequest},
                                                          {"AddItem", Dispid::AddItem},
                                                          {"Submit", Dispid::Submit}};
    for (const auto& [name, id] : methods) {
      Members().Method(name, id, [id = id](std::vector<au::Variant>& args, au::Variant* result) {
        if (!args.empty()) return au::DISP_E_BADPARAMCOUNT;
        log.push_back("call " + std::to_string(id));
        if (result) *result = au::Variant(std::int32_t{id == Dispid::Submit && failSubmit ? 1 : 0});
        return au::S_OK;
      });
    }
  }

 private:
  std::map<au::DISPID, au::Variant> values_;
};

inline constexpr au::CLSID kAcceptingQueueClass = au::MakeGuid("{5A7C1E03-3D4B-4F61-8A2E-9C0B1D2E3F41}");

// Puts the accepting queue under the request queue's ProgID, its log empty
// and its submission succeeding, until the system's own is registered again.
inline void UseAcceptingQueue() {
  au::RegisterClassObject(kAcceptingQueueClass, au::FactoryOf<AcceptingQueue>());
  au::ClassEntries e;
  e.clsid = kAcceptingQueueClass;
  e.description = "Accepting request queue";
  e.progId = receiving::kRequestQueueProgId;
  e.versionIndependentProgId = "";
  e.curVer = false;
  e.inprocServer = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
  AcceptingQueue::log.clear();
  AcceptingQueue::failSubmit = false;
}

}  // namespace receiving_test
