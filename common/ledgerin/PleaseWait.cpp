// The please-wait window of long server work. Ledgerin has no windows of
// its own: the windowed layer installs the function that shows one.

#include "common/Ledgerin.h"

namespace ledgerin {

namespace {

PleaseWaitFactory& Factory() {
  static PleaseWaitFactory factory;
  return factory;
}

}  // namespace

PleaseWaitFactory SetPleaseWaitFactory(PleaseWaitFactory factory) {
  PleaseWaitFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

CPleaseWait::CPleaseWait() {
  if (Factory()) setText_ = Factory()();
}

CPleaseWait::~CPleaseWait() = default;

void CPleaseWait::SetText(const std::string& text) {
  text_ = text;
  if (setText_) setText_(text);
}

void CPleaseWait::Close() {
  // The setter owns the window.
  setText_ = nullptr;
}

}  // namespace ledgerin
