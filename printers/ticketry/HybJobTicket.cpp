// The hybridization job ticket: one page on the default printer, or the
// hybridization template filled and opened in the spreadsheet program.
#include <QDateTime>
#include <QLocale>
#include <array>

#include "platform/ui/PageDevice.h"
#include "printers/Ticketry.h"
#include "printers/ticketry/Properties.h"
#include "printers/ticketry/Utilities.h"

namespace ticketry {

using namespace au;

namespace {

// The current date and time as the forms runtime wrote a general date
// ("12/15/2026 1:26:08 PM"; the time left out at midnight).
std::string GeneralDateNow() {
  // The clock is read once, so that date and time belong to the same instant; two readings around
  // midnight could pair the old day with the new time.
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale c = QLocale::c();
  QString text = c.toString(now.date(), QStringLiteral("M/d/yyyy"));
  // The C locale keeps the text the same on a machine with other regional settings. Five past nine
  // in the evening on 3 March 2026 gives "3/3/2026 9:05:00 PM", with no leading zeros in month,
  // day or hour.
  if (now.time() != QTime(0, 0)) text += QLatin1Char(' ') + c.toString(now.time(), QStringLiteral("h:mm:ss AP"));
  return text.toStdString();
}

// Indexes into fields_, and the source of the values that the two print methods look up.
// kFieldCount has to stay last: it sizes the array, and FillHybSheet also uses it as the mark for
// a write that takes the clock and not a field.
enum Field {
  kHybType,
  kSatelliteName,
  kFilePath,
  kOrderHybNumber,
  kOrderBarcode,
  kMessage,
  kKIVDesign,
  kRequestor,
  kKIVBarcode,
  kCommitDate,
  kPrintDate,
  kTechnician,
  kCustomerName,
  kSpecialInstructions,
  kCy5Probe,
  kCy3Probe,
  kBatchID,
  kFieldCount
};

// A caller sets the text properties first and then calls PrintForm or PrintToExcel, which read
// them from fields_. PrintForm answers S_OK whatever became of the page, while PrintToExcel
// returns true or false and explains a false in Message.
class HybJobTicket final : public DispatchObject<IDispatch> {
 public:
  // The table ties a property's name and dispatch id to its slot in fields_. The enumerators in
  // namespace hyb are the ids callers use and the plain ones are array indexes, so the two must
  // not be swapped.
  HybJobTicket() {
    static const struct {
      const char* name;
      DISPID id;
      Field field;
    } kProperties[] = {
        {"HybType", hyb::kHybType, kHybType},
        {"SatelliteName", hyb::kSatelliteName, kSatelliteName},
        {"FilePath", hyb::kFilePath, kFilePath},
        {"OrderHybNumber", hyb::kOrderHybNumber, kOrderHybNumber},
        {"OrderBarcode", hyb::kOrderBarcode, kOrderBarcode},
        {"Message", hyb::kMessage, kMessage},
        {"KIVDesign", hyb::kKIVDesign, kKIVDesign},
        {"Requestor", hyb::kRequestor, kRequestor},
        {"KIVBarcode", hyb::kKIVBarcode, kKIVBarcode},
        {"CommitDate", hyb::kCommitDate, kCommitDate},
        {"PrintDate", hyb::kPrintDate, kPrintDate},
        {"Technician", hyb::kTechnician, kTechnician},
        {"CustomerName", hyb::kCustomerName, kCustomerName},
        {"SpecialInstructions", hyb::kSpecialInstructions, kSpecialInstructions},
        {"Cy5Probe", hyb::kCy5Probe, kCy5Probe},
        {"Cy3Probe", hyb::kCy3Probe, kCy3Probe},
        {"BatchID", hyb::kBatchID, kBatchID},
    };
    // The accessors hold a pointer to the slot, so a value put by a caller is seen by the print
    // methods at once, with no copying step between.
    for (const auto& p : kProperties) TextProperty(Members(), p.name, p.id, &fields_[p.field]);
    Members()
        .Method("PrintForm", hyb::kPrintForm,
                [this](std::vector<Variant>&, Variant*) {
                  PrintForm();
                  return S_OK;
                })
        .Method("PrintToExcel", hyb::kPrintToExcel, [this](std::vector<Variant>&, Variant* result) {
          *result = Variant(PrintToExcel());
          return S_OK;
        });
  }

 protected:
  // The link belongs to the thread and not to this object; what is released is the workbook held
  // for the thread on which the destructor runs.
  ~HybJobTicket() override { ReleaseWorkbookLink(); }

 private:
  const std::string& F(Field f) const { return fields_[f]; }

  void PrintForm() {
    // No printer, or a failing one, ends the ticket silently; the document
    // is dropped with the device, never left open.
    auto page = platform::ui::PageDevice::Begin("Customer Hybridization Job Ticket");
    if (!page) return;
    page->SetFont("Helvetica", 10, true);
    // Six horizontal lines make four rows 500 units high and a last one of 1000, from 3940 to
    // 4940, which gives the special instructions room for two lines of text.
    for (int y : {1940, 2440, 2940, 3440, 3940, 4940})
      if (!page->DrawLine(1000, y, 10080, y)) return;
    for (int x : {1000, 10080})
      if (!page->DrawLine(x, 1940, x, 4940)) return;
    page->SetFontSize(20);
    if (!page->DrawText(1440, 1440, "Customer Hybridization Job Ticket")) return;
    page->SetFontSize(10);
    if (!page->DrawText(1440, 1940, "Printed:  " + GeneralDateNow())) return;
    page->SetFontSize(14);
    const struct {
      const char* label;
      int x, y;
      Field value;
      int valueX;
    } kRows[] = {
        {"Customer: ", 1440, 2440, kCustomerName, 2940}, {"Requestor:  ", 6000, 2440, kRequestor, 7500},
        {"Batch ID: ", 1440, 2940, kBatchID, 2940},      {"KIV:  ", 6000, 2940, kKIVBarcode, 7500},
        {"Cy3 Probe: ", 1440, 3440, kCy3Probe, 2940},    {"Cy5 Probe: ", 6000, 3440, kCy5Probe, 7500},
    };
    // The label is set in regular type and its value in bold, so the weight is switched twice in a
    // row. Labels and values have their own x, which lines the values up at 2940 and 7500 whatever
    // the label's width.
    for (const auto& r : kRows) {
      page->SetBold(false);
      if (!page->DrawText(r.x, r.y, r.label)) return;
      page->SetBold(true);
      if (!page->DrawText(r.valueX, r.y, F(r.value))) return;
    }
    page->SetBold(false);
    page->SetFontSize(10);
    // Splitting is done on a QString, whose positions count UTF-16 units; cutting the UTF-8 string
    // by bytes could break an accented letter in two. A text of 120 characters prints 50 beside
    // the label and 70 on the line at 4190; the second line takes up to 200.
    const QString instructions = QString::fromStdString(F(kSpecialInstructions));
    if (!page->DrawText(1440, 3940, "Special Instructions: " + instructions.left(50).toStdString())) return;
    if (instructions.size() > 50 && !page->DrawText(1440, 4190, instructions.mid(50, 200).toStdString())) return;
    page->EndDocument();
  }

  // The steps depend on one another: the template has to be in the thread's link before the sheet
  // is filled, and filled before it is saved and shown. Message is written on the failing paths
  // and left as it was on success.
  bool PrintToExcel() {
    if (F(kFilePath).empty()) {
      fields_[kMessage] = kFilePathNotSet;
      return false;
    }
    if (!OpenTemplate(F(kFilePath))) {
      fields_[kMessage] = TemplateUnavailable(kHybTemplateUnavailable, F(kFilePath));
      return false;
    }
    FillHybSheet();
    std::string message;
    if (!ShowWorkbook(&message)) {
      fields_[kMessage] = message;
      return false;
    }
    return true;
  }

  // Each write on its own: a range missing from the template, or a sheet
  // name the spreadsheet refuses, leaves that one thing undone.
  void FillHybSheet() {
    // Expects a workbook in the link, which PrintToExcel has made sure of by returning when
    // OpenTemplate fails.
    Workbook& book = *ThreadWorkbookLink().workbook;
    // The rename also rewrites the workbook's defined names, so the range lookups below still
    // match the first sheet under its new name. An empty barcode is no valid sheet name and leaves
    // the template's own.
    book.RenameFirstSheet(F(kKIVBarcode));
    const struct {
      const char* range;
      Field value;
    } kWrites[] = {
        {"KIVBarcode", kKIVBarcode},     {"Probe1Barcode", kCy3Probe},
        {"Probe2Barcode", kCy5Probe},    {"BatchBarcode", kBatchID},
        {"Customer", kCustomerName},     {"SpecialInstructions", kSpecialInstructions},
        {"Investigator", kRequestor},    {"ArrayType", kKIVDesign},
        {"OrderBarcode", kOrderBarcode}, {"HybOrderNumber", kOrderHybNumber},
        {"submitDate", kFieldCount},     {"Satellite", kSatelliteName},
        {"HybType", kHybType},
    };
    // A named range may cover several cells or areas, and the same value goes into all of its
    // cells. submitDate carries kFieldCount, which is no valid index into fields_, and so must be
    // caught before F is called.
    for (const auto& w : kWrites) {
      auto cells = book.NamedRange(w.range);
      if (!cells) continue;
      for (const CellRef& cell : *cells) {
        if (w.value == kFieldCount) {
          book.SetDate(cell, NowAsDayNumber());
        } else {
          book.SetText(cell, F(w.value));
        }
      }
    }
  }

  // The slots start as empty strings, so a property that was not set prints as an empty value.
  std::array<std::string, kFieldCount> fields_;
};

ClassRegistration hybClass(kHybJobTicketClass, FactoryOf<HybJobTicket>());

}  // namespace

}  // namespace ticketry
