// What another site's transfer server sends the download window: the file
// list (an XML document) flattened and read as repeated Name, Date, Size
// triples, as the window reads it before it shows or fetches a file.
#include <memory>
#include <string>

#include "fuzz/Input.h"
#include "fuzz/QuietBoxes.h"
#include "transfer/quillent/FileList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzinput::QuietBoxes();
  quillent::ListReader reader;
  if (reader.Parse(std::string(reinterpret_cast<const char*>(data), size), "https://server/list") != 0) return 0;
  for (const quillent::ListedFile& file : quillent::ReadFileTriples(reader))
    if (file.name.empty() && file.size < 0) __builtin_trap();
  return 0;
}
