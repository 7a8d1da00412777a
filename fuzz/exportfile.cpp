// The import/export file's header and directory, read as an import opens
// the file (after its magic and tag), as a customer file and a store file.
#include <cstdio>

#include "fuzz/Input.h"
#include "importexport/porticle/Directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "export.bin");
  for (bool store : {false, true}) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    if (std::fseek(file, 8, SEEK_SET) == 0) {
      porticle::ObjectDirectory directory;
      directory.setCustomerPrefix("05xx");
      directory.setStoreFile(store);
      directory.serialize(file, true);
    }
    std::fclose(file);
  }
  return 0;
}
