// The job-ticket workbook (.xlsx template): opened, its sheets and defined
// names read, every cell of its ranges written, cells read back, the
// picture placed, renamed, saved and opened again, as a ticket fills a
// template.
#include <string>
#include <vector>

#include "fuzz/Input.h"
#include "printers/ticketry/Workbook.h"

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
