// An in-process automation server for the tests: registers its one class
// when it is loaded, and does nothing else at load.

#include "platform/tests/support/AutomationTestClasses.h"

using namespace platform::automation;

namespace {

class Probe : public DispatchObject<IDispatch> {
 public:
  Probe() {
    Members().Property("Answer", 1, [](Variant* v) { return *v = Variant(std::int32_t{42}), S_OK; });
  }
};

ClassRegistration probe(kProbeClass, FactoryOf<Probe>());

}  // namespace
