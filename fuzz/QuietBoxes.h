// The readers' message boxes go nowhere while a harness runs: each box
// answers with its default button, as a user pressing Enter would.
#pragma once

#include <memory>
#include <string>

#include "platform/core/MessageBox.h"

namespace fuzzinput {

inline void QuietBoxes() {
  struct Quiet : platform::MessageBoxService {
    int Show(const std::string&, const std::string&, unsigned style) override { return platform::DefaultButton(style); }
  };
  static const bool installed = (platform::SetMessageBoxService(std::make_shared<Quiet>()), true);
  (void)installed;
}

}  // namespace fuzzinput
