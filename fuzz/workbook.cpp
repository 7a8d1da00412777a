// The job-ticket workbook (.xlsx template): opened, its sheets and defined
// names read, every cell of its ranges written, cells read back, the
// picture placed, renamed, saved and opened again, as a ticket fills a
// template. Under libFuzzer the mutations go into the package's XML parts,
// one part at a time, and the package is zipped again, so that the reader's
// XML handling is reached rather than the zip's checks.
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/Input.h"
#include "printers/ticketry/Workbook.h"

#ifdef ARRABEL_LIBFUZZER
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);
#endif

namespace {

// A one-pixel GIF, the kind of picture a ticket places.
const std::vector<unsigned char> kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                         0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                         0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

void Read(const ticketry::Workbook& book) {
  book.FirstSheetName();
  book.SheetNames();
  for (const char* name : {"Barcode", "Sample", "Dates", "Elsewhere"}) {
    if (const auto cells = book.NamedRange(name)) {
      for (std::size_t n = 0; n < cells->size() && n < 64; ++n) book.Cell((*cells)[n]);
    }
  }
  for (int row = 1; row <= 6; ++row)
    for (int column = 1; column <= 6; ++column) book.Cell({row, column});
  book.Picture("Barcode");
  book.PictureCount("Barcode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "template.xlsx");
  std::string error;
  auto book = ticketry::Workbook::Open(path, &error);
  if (!book) return 0;
  Read(*book);
  // Every cell of a range, as a ticket writes a value or a plate list.
  for (const char* name : {"Barcode", "Sample", "Dates"})
    if (const auto cells = book->NamedRange(name))
      for (const ticketry::CellRef& cell : *cells) book->SetText(cell, "K7221");
  book->SetText({2, 2}, "It's <filled> & \"quoted\"");
  book->SetNumber({3, 2}, 384);
  book->SetDate({4, 2}, 46000.5);
  book->ClearCell({1, 1});
  book->RenameFirstSheet("K7221");
  book->PlacePicture("Barcode", kGif, "gif", 10, 20, 100, 40, &error);
  const std::string saved = (fuzzinput::Folder() / "filled.xlsx").string();
  if (book->Save(saved, &error)) {
    auto again = ticketry::Workbook::Open(saved, &error);
    if (!again) __builtin_trap();  // what it saved it must read
    Read(*again);
  }
  return 0;
}

#ifdef ARRABEL_LIBFUZZER
namespace {

struct Part {
  std::string name, bytes;
};

// The package's parts, or nothing when it is not a zip this reads.
std::vector<Part> Unzip(const std::string& path) {
  std::vector<Part> parts;
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) return parts;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && i < 64; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > (1u << 20)) continue;
    zip_file_t* f = zip_fopen_index(zip, i, 0);
    if (!f) continue;
    std::string bytes(st.size, '\0');
    const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    if (got == static_cast<zip_int64_t>(st.size)) parts.push_back({st.name, std::move(bytes)});
  }
  zip_discard(zip);
  return parts;
}

std::string Zip(const std::vector<Part>& parts, const std::string& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) return {};
  for (const Part& p : parts) {
    zip_source_t* source = zip_source_buffer(zip, p.bytes.data(), p.bytes.size(), 0);
    if (!source || zip_file_add(zip, p.name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      if (source) zip_source_free(source);
      zip_discard(zip);
      return {};
    }
    zip_set_file_compression(zip, zip_get_num_entries(zip, 0) - 1, ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsXmlPart(const std::string& name) {
  return name.size() > 4 && (name.compare(name.size() - 4, 4, ".xml") == 0 || name.compare(name.size() - 5, 5, ".rels") == 0);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::vector<Part> parts = Unzip(fuzzinput::AsFile(data, size, "mutate.xlsx"));
  std::vector<std::size_t> xml;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (IsXmlPart(parts[i].name)) xml.push_back(i);
  if (xml.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  Part& part = parts[xml[seed % xml.size()]];
  std::vector<std::uint8_t> bytes(part.bytes.begin(), part.bytes.end());
  bytes.resize(bytes.size() + 256);
  bytes.resize(LLVMFuzzerMutate(bytes.data(), part.bytes.size(), bytes.size()));
  part.bytes.assign(bytes.begin(), bytes.end());
  const std::string zipped = Zip(parts, (fuzzinput::Folder() / "mutated.xlsx").string());
  if (zipped.empty() || zipped.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, zipped.data(), zipped.size());
  return zipped.size();
}
#endif
