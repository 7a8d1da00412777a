// The outside liquid-handling program's plate group result (.ft3) on the
// server share, read as the compression job reads it for its job number.
#include <memory>
#include <string>

#include "fuzz/Input.h"
#include "platform/core/MessageBox.h"
#include "receiving/receiving/PlateGroupFile.h"

namespace {

class Quiet : public platform::MessageBoxService {
 public:
  int Show(const std::string&, const std::string&, unsigned style) override { return platform::DefaultButton(style); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::SetMessageBoxService(std::make_shared<Quiet>()), true);
  (void)quiet;
  receiving::PlateGroupResult result;
  if (receiving::ReadPlateGroupResultFile(fuzzinput::AsFile(data, size, "CompressionComplete41.ft3"), "41", result) &&
      result.state == 3 && result.barcodes384.size() != result.status.size() && !result.status.empty())
    __builtin_trap();  // the lists follow the groups together
  return 0;
}
