// The transfer data file's values: each tab-separated token of each line.
#include <string>

#include "transfer/transfer/TransferLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find_first_of("\t\n", from);
    if (end == std::string::npos) end = text.size();
    bool isNull = false;
    std::string value;
    transfer::ParseDataValue(text.substr(from, end - from), isNull, value);
    from = end + 1;
  }
  return 0;
}
