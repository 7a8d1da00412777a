// The delimited data file of the imports: header, then every line's fields.
#include "dataimport/Gathrin.h"
#include "fuzz/Input.h"

// The input is written once and parsed twice, first split at tabs and then at commas. Each pass
// builds its own reader, so no state carries over between them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "data.txt");
  for (char delimiter : {'\t', ','}) {
    try {
      // The size test comes first because an empty input has no data[0].
      gathrin::CImportFile file(path.c_str(), "", 1, size > 0 && data[0] == '[');
      file.SetDelimiter(delimiter);
      if (!file.LoadHeader()) continue;
      for (int line = 0; line < 10000 && file.MoveNext(); ++line)
        for (int f = 0; f < file.GetFieldCount(); ++f) {
          std::string text;
          int whole = 0;
          double number = 0;
          file.GetValue(f, text);
          file.GetValue(f, whole);
          file.GetValue(f, number);
        }
    } catch (const gathrin::CImportFileException&) {
    }
  }
  return 0;
}
