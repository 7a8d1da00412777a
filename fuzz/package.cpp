// A transfer package's data file and cleanup file as the synchronize engine
// reads them before it applies a row: the header, the checks (the customer,
// the versions, every table line), the rows and the cleanup file's lines,
// with the run's log written beside it. A log the engine finished must read
// back as its own. The input is the data file; bytes after its first NUL are
// the cleanup file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "fuzz/Input.h"
#include "fuzz/QuietBoxes.h"
#include "transfer/transfer/Import.h"
#include "transfer/transfer/TransferLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzinput::QuietBoxes();
  const void* nul = size ? std::memchr(data, 0, size) : nullptr;
  const std::size_t dataSize = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
  const std::string dataFile = fuzzinput::AsFile(data, dataSize, "XY0007.dat");
  const std::string cleanupFile =
      nul ? fuzzinput::AsFile(data + dataSize + 1, size - dataSize - 1, "XY0007.cln") : std::string();
  transfer::CTransferImport engine;
  transfer::DBInfo site;
  site.database = "Cust01";
  site.customerId = "XY";
  engine.SetConnection(site, "Synchronize");
  const std::string logFile = (fuzzinput::Folder() / "XY0007.log").string();
  std::remove(logFile.c_str());
  if (engine.ReadPackageFiles(dataFile, cleanupFile, "2.7.0", logFile) == 1) {
    transfer::LogHeader header;
    std::string message;
    if (!transfer::ReadLogHeader(logFile, "XY", "Cust01", header, message)) __builtin_trap();
  }
  return 0;
}
