// The array job ticket: the batch barcode as a picture, the arrayer
// geometry and the plate list filled into the array template, which is then
// opened in the spreadsheet program.
#include <limits>
#include <variant>

#include "printers/Ticketry.h"
#include "printers/ticketry/Properties.h"
#include "printers/ticketry/Utilities.h"

namespace ticketry {

namespace {

using namespace au;

// Callers set the job's fields through dispatch properties, add plates one by one and then call
// PrintToExcel, which reads whatever the fields hold at that moment. Its steps share the workbook
// in the thread's link, so they run in a fixed order: open, place the picture, fill, show. Most
// failures come back as a false result with a text in the message field, not as an error code.
// Added plates stay for the next run until Clear empties the list.
class ArrayJobTicket final : public DispatchObject<IDispatch> {
 public:
  ArrayJobTicket() {
    TextProperty(Members(), "PlateFormat", array::kPlateFormat, &plateFormat_);
    TextProperty(Members(), "PlateSetBarcode", array::kPlateSetBarcode, &plateSetBarcode_);
    TextProperty(Members(), "PlateSetName", array::kPlateSetName, &plateSetName_);
    ShortProperty(Members(), "ColSpacing", array::kColSpacing, &colSpacing_);
    ShortProperty(Members(), "RowSpacing", array::kRowSpacing, &rowSpacing_);
    TextProperty(Members(), "RowSubarrays", array::kRowSubarrays, &rowSubarrays_);
    TextProperty(Members(), "ColSubarrays", array::kColSubarrays, &colSubarrays_);
    TextProperty(Members(), "TipCols", array::kTipCols, &tipCols_);
    TextProperty(Members(), "TipRows", array::kTipRows, &tipRows_);
    ShortProperty(Members(), "NumTips", array::kNumTips, &numTips_);
    ShortProperty(Members(), "NumPlates", array::kNumPlates, &numPlates_);
    ShortProperty(Members(), "NumArrays", array::kNumArrays, &numArrays_);
    TextProperty(Members(), "Notes", array::kNotes, &notes_);
    TextProperty(Members(), "Design", array::kDesign, &design_);
    TextProperty(Members(), "CustomerDatabase", array::kCustomerDatabase, &customerDatabase_);
    TextProperty(Members(), "FilePath", array::kFilePath, &filePath_);
    TextProperty(Members(), "Message", array::kMessage, &message_);
    TextProperty(Members(), "BatchBarcode", array::kBatchBarcode, &batchBarcode_);
    Members()
        .Method("PrintToExcel", array::kPrintToExcel,
                [this](std::vector<Variant>&, Variant* result) {
                  bool ok = false;
                  // The flag is stored whatever the HRESULT, so a missing range gives the caller
                  // both false and the error code.
                  HRESULT hr = PrintToExcel(&ok);
                  *result = Variant(ok);
                  return hr;
                })
        .Method("PrintForm", array::kPrintForm,
                [](std::vector<Variant>&, Variant* result) {
                  *result = Variant(false);
                  return S_OK;
                })
        .Method("AddPlate", array::kAddPlate,
                [this](std::vector<Variant>& args, Variant*) {
                  if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
                  HRESULT hr = S_OK;
                  // A value that cannot be turned into text returns its error here, before the
                  // list is touched.
                  std::string plate = args[0].ToString(&hr);
                  if (FAILED(hr)) return hr;
                  // The count is a 16-bit number.
                  if (plates_.size() >= static_cast<size_t>(std::numeric_limits<std::int16_t>::max()))
                    return DISP_E_OVERFLOW;
                  plates_.push_back(std::move(plate));
                  return S_OK;
                })
        .Method("Clear", array::kClear, [this](std::vector<Variant>&, Variant*) {
          Clear();
          return S_OK;
        });
  }

 private:
  // This also empties the file path and the message, so a PrintToExcel straight afterwards stops
  // at the path check. A new field has to be added here too, or its value carries over into the
  // next job.
  void Clear() {
    for (std::string* s : {&plateFormat_, &plateSetBarcode_, &plateSetName_, &rowSubarrays_, &colSubarrays_, &tipCols_,
                           &tipRows_, &notes_, &design_, &customerDatabase_, &filePath_, &message_, &batchBarcode_})
      s->clear();
    colSpacing_ = rowSpacing_ = numTips_ = numPlates_ = numArrays_ = 0;
    plates_.clear();
  }

  // The message is written only on failure, so success has to be read from the flag and not from
  // an empty message.
  HRESULT PrintToExcel(bool* ok) {
    *ok = false;
    if (filePath_.empty()) {
      message_ = kFilePathNotSet;
      return S_OK;
    }
    if (!OpenTemplate(filePath_)) {
      message_ = TemplateUnavailable(kArrayTemplateUnavailable, filePath_);
      return S_OK;
    }
    // A failure here returns before any cell is filled and before the workbook is shown.
    if (!PlaceBarcodePicture(batchBarcode_)) {
      message_ = kBarcodeNotWritten;
      return S_OK;
    }
    std::string missing = FillArraySheet();
    // What was written stays: the user gets the workbook as far as it went.
    std::string shown;
    // A failure to show wins over a missing range: its text becomes the message and the missing
    // name is not reported.
    if (!ShowWorkbook(&shown)) {
      message_ = shown;
      return S_OK;
    }
    if (!missing.empty()) {
      message_ = "The template has no range named \"" + missing + "\".";
      return DISP_E_EXCEPTION;
    }
    *ok = true;
    return S_OK;
  }

  // The name of the first range missing from the template, or empty.
  std::string FillArraySheet() {
    Workbook& book = *ThreadWorkbookLink().workbook;
    using Value = std::variant<const std::string*, std::int16_t>;
    // The variant's type picks the cell call: texts, held by pointer to avoid copies, go through
    // SetText even when they are all digits, and the 16-bit values go through SetNumber.
    const std::pair<const char*, Value> kWrites[] = {
        {"BatchBarcode", &batchBarcode_},
        {"Design", &design_},
        {"CustomerDatabase", &customerDatabase_},
        {"NumArrays", numArrays_},
        {"NumTips", numTips_},
        {"TipRows", &tipRows_},
        {"TipCols", &tipCols_},
        {"ColsPerSubarray", &colSubarrays_},
        {"RowsPerSubarray", &rowSubarrays_},
        {"PlateSetName", &plateSetName_},
        {"PlateSetBarcode", &plateSetBarcode_},
        {"ElementSpacingRow", rowSpacing_},
        {"ElementSpacingCol", colSpacing_},
        {"NumPlates", numPlates_},
        {"Notes", &notes_},
    };
    for (const auto& [range, value] : kWrites) {
      auto cells = book.NamedRange(range);
      // The first missing name ends the filling. Without "TipRows", for example, the ranges from
      // "BatchBarcode" to "NumTips" are already written, while "TipCols" and everything after it,
      // plates included, stay as the template had them.
      if (!cells) return range;
      // A name may cover several cells, and each gets the same value.
      for (const CellRef& cell : *cells) {
        if (auto text = std::get_if<const std::string*>(&value)) {
          book.SetText(cell, **text);
        } else {
          book.SetNumber(cell, std::get<std::int16_t>(value));
        }
      }
    }
    auto plates = book.NamedRange("Plates");
    if (!plates) return "Plates";
    // The loop runs over the cells, not the plates. With 3 plates and 5 cells, the first three are
    // filled and the last two cleared, so no template content remains there.
    for (size_t k = 0; k < plates->size(); ++k) {
      if (k < plates_.size()) {
        book.SetText((*plates)[k], plates_[k]);
      } else {
        book.ClearCell((*plates)[k]);
      }
    }
    // This range is sized on its own, apart from "Plates". Numbers start at 1, so 3 plates give 1,
    // 2 and 3 and the remaining cells are cleared.
    auto numbers = book.NamedRange("PlateNumeration");
    if (!numbers) return "PlateNumeration";
    for (size_t k = 0; k < numbers->size(); ++k) {
      if (k < plates_.size()) {
        book.SetNumber((*numbers)[k], static_cast<double>(k + 1));
      } else {
        book.ClearCell((*numbers)[k]);
      }
    }
    return {};
  }

  std::string plateFormat_, plateSetBarcode_, plateSetName_, rowSubarrays_, colSubarrays_, tipCols_, tipRows_, notes_,
      design_, customerDatabase_, filePath_, message_, batchBarcode_;
  // AddPlate does not change numPlates_; the sheet gets the number the caller set.
  std::int16_t colSpacing_ = 0, rowSpacing_ = 0, numTips_ = 0, numPlates_ = 0, numArrays_ = 0;
  // Kept in the order added, which decides both the cell and the number a plate gets.
  std::vector<std::string> plates_;
};

ClassRegistration arrayClass(kArrayJobTicketClass, FactoryOf<ArrayJobTicket>());

}  // namespace

}  // namespace ticketry
