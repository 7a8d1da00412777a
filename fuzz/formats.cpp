// The publishing formats list (XML\MarkvaleFormats.xml below the publishing
// folder) as the publishing window reads it, and each format's lookup.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/Input.h"
#include "publishing/Markvale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path base = [] {
    const std::filesystem::path folder = fuzzinput::Folder() / "publishing";
    std::filesystem::create_directories(folder / "XML");
    return folder;
  }();
  fuzzinput::AsFile(data, size, "MarkvaleFormats.xml", base / "XML");
  markvale::CMarkvale publisher;
  publisher.SetBaseFilePath(base.string());
  std::vector<markvale::_formatSpec> formats;
  markvale::CMarkvale::ReadOutputFormats(formats);
  for (const markvale::_formatSpec& f : formats) {
    std::string file;
    publisher.GetFormatFile(f.format, file);
  }
  return 0;
}
