#pragma once
// A request queue that accepts what it is asked, for the tests of moves of
// store objects.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
  // The members by dispatch id only, as the move reaches them; the values
  // are put, never read back.
  AcceptingQueue() {
    using receiving::request_queue::Dispid;
    for (au::DISPID id :
         {Dispid::Location, Dispid::CustomerID, Dispid::DatabaseName, Dispid::ObjectKind, Dispid::ObjectID,
          Dispid::Barcode, Dispid::Flag11, Dispid::Flag12, Dispid::Flag13, Dispid::Text14, Dispid::Direction})
      Members().Property(
          "", id, [](au::Variant*) { return au::DISP_E_MEMBERNOTFOUND; },
          [id](const au::Variant& value) {
            log.push_back(std::to_string(id) + "=" + value.ToString());
            return au::S_OK;
          });
    Members().Property("", Dispid::ErrorText, [](au::Variant* value) {
      if (value) *value = au::Variant(std::string(failSubmit ? "queue is full" : ""));
      return au::S_OK;
    });
    for (au::DISPID id : {Dispid::Reset, Dispid::AddRequest, Dispid::AddItem, Dispid::Submit})
      Members().Method("", id, [id](std::vector<au::Variant>& args, au::Variant* result) {
        if (!args.empty()) return au::DISP_E_BADPARAMCOUNT;
        log.push_back("call " + std::to_string(id));
        if (result) *result = au::Variant(std::int32_t{id == Dispid::Submit && failSubmit ? 1 : 0});
        return au::S_OK;
      });
  }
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
