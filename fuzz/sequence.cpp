// The sequence file: its magic, then each table's tag and rows as an import
// reads them, every field of every batch looked at; nothing is inserted.
#include <strings.h>

#include <cstdio>

#include "fuzz/Input.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "clones.seq");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::uint32_t magic = 0;
  // A file shorter than four bytes or with another magic goes straight to the close.
  if (std::fread(&magic, 1, 4, file) == 4 && magic == porticle::kSequenceFileMagic) {
    porticle::FileCursor in(file);
    porticle::DbTableSequence sequences;
    porticle::DbTableSeqString strings;
    // Both tables read through the same cursor, so the strings must start where the sequence rows
    // stopped. A wrong tag or failed rows therefore ends the loop.
    for (porticle::SequenceTable* table :
         {static_cast<porticle::SequenceTable*>(&sequences), static_cast<porticle::SequenceTable*>(&strings)}) {
      char tag[4];
      // The four bytes carry no terminator, hence the bounded compare, which also ignores case.
      if (!in.Read(tag, 4) || strncasecmp(tag, table->spec().tag, 4) != 0) break;
      const bool read = table->readRows(in, [](porticle::SequenceTable::Batch& batch, int rows, std::int32_t) {
        std::size_t bytes = 0;
        for (int r = 0; r < rows; ++r) {
          porticle::DbRow& row = *batch[static_cast<std::size_t>(r)];
          for (std::int32_t f = 0; f < row.fieldCount(); ++f) {
            porticle::FieldDataBase* field = row.field(f);
            // Touching the last byte that length() claims lets a sanitizer catch a length running
            // past the field's data.
            if (field && !field->isNull() && field->length() > 0)
              bytes += static_cast<unsigned char>(field->data()[field->length() - 1]);
          }
        }
        // The volatile store keeps the compiler from dropping those reads as unused.
        volatile std::size_t sink = bytes;
        (void)sink;
        return true;
      });
      if (!read) break;
    }
  }
  std::fclose(file);
  // The log is shared by the whole process, so it is emptied before the next input runs.
  porticle::ErrorLog::Clear();
  return 0;
}
