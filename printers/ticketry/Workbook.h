#pragma once
// A spreadsheet workbook (.xlsx, Office Open XML) held in memory, edited in
// place: the job tickets write named cells of its first worksheet, rename
// that sheet and put a picture on it, and save the result under a new name.
// Parts that are not edited are written back byte for byte, so whatever the
// template carries beyond its cells (styles, print settings, other sheets)
// stays as it was. No spreadsheet program runs while a workbook is filled.
//
// The reader side (cell values, names, the picture's place) serves the
// checks of a filled workbook.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ticketry {

struct CellRef {
  int row = 0;     // 1-based
  int column = 0;  // 1-based
  bool operator==(const CellRef&) const = default;
};

// "B12" → {12, 2}; "$B$12" too. nullopt when the text is no cell reference.
std::optional<CellRef> ParseCellRef(const std::string& text);
std::string CellName(const CellRef& ref);

struct CellValue {
  enum Kind { kEmpty, kNumber, kText, kBoolean, kError };
  Kind kind = kEmpty;
  double number = 0;
  std::string text;   // texts and errors
  bool date = false;  // a number shown in a date or time format
};

// Where a picture sits on the sheet, in points.
struct PicturePlace {
  double left = 0, top = 0, width = 0, height = 0;
  std::string contentType;  // of its image part, "image/gif"
  std::size_t bytes = 0;    // size of the image part
};

class Workbook {
 public:
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Reads the workbook file; null with *error when it cannot be read or is
  // not a workbook with a worksheet.
  static std::unique_ptr<Workbook> Open(const std::string& path, std::string* error);

  // The first worksheet in tab order: its name, and renaming it. A name
  // that spreadsheet programs refuse (empty, longer than 31 characters, one
  // of []:*?/\, a leading or trailing apostrophe, another sheet's name) is
  // refused and the sheet keeps its name. Defined names and the sheet's own
  // formulas that refer to the sheet follow the new name.
  std::string FirstSheetName() const;
  std::vector<std::string> SheetNames() const;
  bool RenameFirstSheet(const std::string& name);

  // The cells of a defined name on the first worksheet, row by row, left to
  // right (areas of a union one after the other). nullopt when the workbook
  // has no such name, or the name lies elsewhere or refers to nothing.
  // Names are matched without regard to case; a name local to the first
  // sheet wins over a workbook-wide one.
  std::optional<std::vector<CellRef>> NamedRange(const std::string& name) const;

  // Writing cells of the first worksheet; a formula in the cell is dropped.
  // Texts go in as inline strings, numbers as numbers; a date is the
  // spreadsheet's day number (days since 30 December 1899) shown in a date
  // and time format unless the cell's own format already shows dates.
  void SetText(const CellRef& ref, const std::string& text);
  void SetNumber(const CellRef& ref, double value);
  void SetDate(const CellRef& ref, double dayNumber);
  void ClearCell(const CellRef& ref);
  CellValue Cell(const CellRef& ref) const;

  // Puts the image (its bytes, and its type as "gif", "png") on the first
  // worksheet as the picture named name, embedded in the workbook, at left
  // and top with the given size (points). A drawing of that name on the
  // sheet is replaced.
  bool PlacePicture(const std::string& name, const std::vector<unsigned char>& image, const std::string& type,
                    double left, double top, double width, double height, std::string* error);
  std::optional<PicturePlace> Picture(const std::string& name) const;
  // How many drawings of that name the sheet holds.
  int PictureCount(const std::string& name) const;

  // Writes the workbook to path (replacing the file); false with *error.
  bool Save(const std::string& path, std::string* error);

  struct Impl;

 private:
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ticketry
