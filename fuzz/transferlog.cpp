// The transfer log: its header (either form) and every body line's status.
#include <fstream>

#include "fuzz/Input.h"
#include "transfer/transfer/TransferLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "transfer.log");
  transfer::LogHeader header;
  std::string message;
  transfer::ReadLogHeader(path, "XY", "Cust01", header, message);
  std::ifstream in(path, std::ios::binary);
  int status = 0;
  for (std::string line; std::getline(in, line);) status = transfer::RowStatus(line, status);
  return 0;
}
