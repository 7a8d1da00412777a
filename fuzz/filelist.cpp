// What another site's transfer server sends the download window: the file
// list (an XML document) flattened and read as repeated Name, Date, Size
// triples, as the window reads it before it shows or fetches a file.
#include <memory>
#include <string>

#include "fuzz/Input.h"
#include "platform/core/MessageBox.h"
#include "transfer/quillent/FileList.h"

namespace {

// The reader's messages go nowhere; each box answers with its default button.
class Quiet : public platform::MessageBoxService {
 public:
  int Show(const std::string&, const std::string&, unsigned style) override { return platform::DefaultButton(style); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::SetMessageBoxService(std::make_shared<Quiet>()), true);
  (void)quiet;
  quillent::ListReader reader;
  if (reader.Parse(std::string(reinterpret_cast<const char*>(data), size), "https://server/list") != 0) return 0;
  for (const quillent::ListedFile& file : quillent::ReadFileTriples(reader))
    if (file.name.empty() && file.size < 0) __builtin_trap();
  return 0;
}
