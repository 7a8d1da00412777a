// A small local automation server for the tests: the class
// "ArrabelTests.Counter" served over the local socket while clients hold
// its objects. Started by the layer with "-Embedding"; ends when its last
// client has gone (or when no client comes within 30 seconds).

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/core/AutomationServer.h"
#include "platform/tests/support/AutomationTestClasses.h"

using namespace platform::automation;

namespace {

// The object that clients drive. Its members are registered in the constructor by name and number,
// as lambdas that work on this object's total and name. The property lambdas use the comma
// operator to store a value and then return S_OK.
class Counter : public DispatchObject<IDispatch> {
 public:
  Counter() {
    Members()
        .Method("Add", 1,
                [this](std::vector<Variant>& args, Variant* result) {
                  if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
                  HRESULT hr = S_OK;
                  // The sum is kept between calls: on a new object, adding 5 and then 7 returns 5
                  // and then 12.
                  total_ += args[0].ToInt32(&hr);
                  *result = Variant(total_);
                  return hr;
                })
        .Property(
            "Total", 2, [this](Variant* v) { return *v = Variant(total_), S_OK; },
            [this](const Variant& v) {
              HRESULT hr = S_OK;
              total_ = v.ToInt32(&hr);
              return hr;
            })
        .Property(
            "Name", 3, [this](Variant* v) { return *v = Variant(name_), S_OK; },
            [this](const Variant& v) { return name_ = v.ToString(), S_OK; })
        // Changes its two by-reference arguments.
        .Method("Describe", 4,
                [](std::vector<Variant>& args, Variant* result) {
                  if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
                  args[0] = Variant(args[0].ToString() + "!");
                  // The arguments are overwritten first and the result is built from the new
                  // values: "ab" and 1.5 become "ab!" and 3.
                  args[1] = Variant(args[1].ToDouble() * 2);
                  *result = Variant(args[0].ToString() + ":" + args[1].ToString());
                  return S_OK;
                })
        .Property("ProcessId", 5, [](Variant* v) { return *v = Variant(static_cast<std::int32_t>(getpid())), S_OK; })
        .Method("Child", 6,
                [](std::vector<Variant>&, Variant* result) {
                  *result = Variant(ComPtr<IDispatch>(MakeObject<Counter>().Get()));
                  // The child is a separate Counter that starts at zero and shares nothing with
                  // its parent.
                  return S_OK;
                })
        .Method("Combine", 7,
                [this](std::vector<Variant>& args, Variant* result) {
                  ComPtr<IDispatch> other = args.empty() ? nullptr : args[0].ToDispatch();
                  Variant total;
                  // Reads the other total by name through its dispatch interface, so the other
                  // object need not be a Counter of this process. With 4 here and 3 there the
                  // result is 7, and neither total changes. A missing argument or one without an
                  // object is refused.
                  if (!other || FAILED(GetProperty(other.Get(), "Total", &total))) return E_INVALIDARG;
                  *result = Variant(total_ + total.ToInt32());
                  return S_OK;
                })
        .Method("Crash", 8, [](std::vector<Variant>&, Variant*) -> HRESULT {
          // SIGKILL cannot be caught, so no destructor runs and the caller gets no reply.
          kill(getpid(), SIGKILL);
          return S_OK;
        });
  }

 private:
  std::int32_t total_ = 0;
  std::string name_;
};

}  // namespace

// Exits with 2 when not started for automation, 3 when the server cannot start, and 0 after
// serving.
int main(int argc, char** argv) {
  RegisterClassObject(kCounterClass, FactoryOf<Counter>());
  if (!StartedForAutomation(argc, argv)) return 2;
  HRESULT hr = S_OK;
  auto server = LocalServer::Start({kCounterClass}, &hr);
  if (!server) return 3;
  auto start = std::chrono::steady_clock::now();
  while (!server->Idle()) {
    server->ServeCalls(50);
    // Looked at between rounds of calls. The thirty seconds count from the start and are not
    // renewed, but they matter only while there is neither a connection nor an object.
    if (!server->ConnectionCount() && server->ObjectCount() == 0 &&
        std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      break;
    }
  }
  return 0;
}
