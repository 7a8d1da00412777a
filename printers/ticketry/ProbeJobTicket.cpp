// The probe job ticket (received samples as a paged list on the default
// printer), the printer and invoice placeholders, and the class entries of
// the module.
#include <limits>

#include "platform/core/Exports.h"
#include "platform/core/Process.h"
#include "platform/ui/PageDevice.h"
#include "printers/Ticketry.h"
#include "printers/ticketry/Properties.h"
#include "printers/ticketry/Utilities.h"

namespace ticketry {

namespace {

using namespace au;

// The members follow the order of Add's storing, not that of its arguments: customer arrives
// second but is held third. field4 and field5 are printed under the heads "Probe1" and "Probe2".
struct ProbeTicketRow {
  std::string barcode, arrivalState, customer, field4, field5;
};

// Rows gather through Add until Clear empties them; PrintForm reads them without removing any, so
// a second call prints the same list again.
class ProbeJobTicket final : public DispatchObject<IDispatch> {
 public:
  ProbeJobTicket() {
    TextProperty(Members(), "Message", probe::kMessage, &message_);
    Members()
        .Method("PrintForm", probe::kPrintForm, [this](std::vector<Variant>&, Variant*) { return PrintForm(); })
        .Method("Add", probe::kAdd,
                [this](std::vector<Variant>& args, Variant*) {
                  // All five arguments must be there and must convert to text before a row is
                  // made, so a call that fails leaves the list as it was.
                  if (args.size() != 5) return DISP_E_BADPARAMCOUNT;
                  std::string t[5];
                  for (int i = 0; i < 5; ++i) {
                    HRESULT hr = S_OK;
                    t[i] = args[i].ToString(&hr);
                    if (FAILED(hr)) return hr;
                  }
                  // At most 32767 rows are held; the next Add is refused with the overflow code
                  // and the rows already there stay.
                  if (rows_.size() >= static_cast<size_t>(std::numeric_limits<std::int16_t>::max()))
                    return DISP_E_OVERFLOW;  // the count is a 16-bit number
                  // Arguments: barcode, customer, arrival state, field 4, field 5.
                  rows_.push_back(ProbeTicketRow{t[0], t[2], t[1], t[3], t[4]});
                  return S_OK;
                })
        .Method("Clear", probe::kClear, [this](std::vector<Variant>&, Variant*) {
          rows_.clear();
          return S_OK;
        });
  }

 private:
  // The first page holds lines 3 to 40 under the title and the heads, every
  // later page lines 0 to 40; lines are 300 twips apart from 1440.
  HRESULT PrintForm() {
    // Any drawing step that fails ends the job with DISP_E_EXCEPTION. With no rows the loop is not
    // entered, and the page carries the title and the heads but no page number.
    std::string why;
    auto page = platform::ui::PageDevice::Begin("Probe Job Ticket", &why);
    if (!page) return DISP_E_EXCEPTION;
    page->SetFont("Courier", 10, true);
    if (!page->DrawText(1440, 1440, "Probe Job Ticket")) return DISP_E_EXCEPTION;
    // The heads and the cells of a row share these positions, so the order of the heads here and
    // of the cell pointers below must stay the same.
    const int columns[] = {1440, 2640, 3840, 5040, 6240};
    const char* heads[] = {"Barcode", "Customer", "State", "Probe1", "Probe2"};
    for (int i = 0; i < 5; ++i)
      if (!page->DrawText(columns[i], 2040, heads[i])) return DISP_E_EXCEPTION;
    page->SetFont("Courier", 10, false);
    int line = 3, pageNumber = 0;
    for (size_t j = 0; j < rows_.size(); ++j) {
      const ProbeTicketRow& row = rows_[j];
      const int y = 1440 + 300 * line;
      const std::string* cells[] = {&row.barcode, &row.customer, &row.arrivalState, &row.field4, &row.field5};
      for (int i = 0; i < 5; ++i)
        if (!page->DrawText(columns[i], y, *cells[i])) return DISP_E_EXCEPTION;
      ++line;
      const bool last = j + 1 == rows_.size();
      // A page is closed when it is full or when the list ends. Its number is drawn before
      // NewPage, since after that call the drawing goes to the next page.
      if (last || line > 40) {
        ++pageNumber;
        if (!page->DrawText(6000, 15000, "Page " + std::to_string(pageNumber))) return DISP_E_EXCEPTION;
        // No page is begun after the last row, so a list that fills a page exactly, such as one of
        // 38 rows, does not end in an empty sheet.
        if (!last && !page->NewPage()) return DISP_E_EXCEPTION;
        line = 0;
      }
    }
    return page->EndDocument() ? S_OK : DISP_E_EXCEPTION;
  }

  std::string message_;
  std::vector<ProbeTicketRow> rows_;
};

// Kept for the callers that create them; they do nothing.
class Printer final : public DispatchObject<IDispatch> {
 public:
  Printer() {
    Members().Method("showPrintDialog", kShowPrintDialog, [](std::vector<Variant>&, Variant*) { return S_OK; });
  }
};

class Invoice final : public DispatchObject<IDispatch> {
 public:
  Invoice() {
    Members().Method("PrintForm", kInvoicePrintForm, [](std::vector<Variant>&, Variant*) { return S_OK; });
  }
};

// Namespace-scope objects, constructed when the module's static data is initialised; they tie a
// class id to the factory that makes its objects.
ClassRegistration probeClass(kProbeJobTicketClass, FactoryOf<ProbeJobTicket>());
ClassRegistration printerClass(kPrinterClass, FactoryOf<Printer>());
ClassRegistration invoiceClass(kInvoiceClass, FactoryOf<Invoice>());

// The one list that both registering and unregistering walk; a class added to the module needs a
// row here to be entered under its ProgID.
std::vector<ClassEntries> TicketryEntries() {
  // The address of a function inside this module identifies the library file, so the path entered
  // is that of the module itself and not of the program that loaded it.
  const std::string library = platform::ModuleFileName(reinterpret_cast<const void*>(&TicketryRegisterServer)).string();
  const struct {
    CLSID clsid;
    const char* progId;
    const char* description;
  } kClasses[] = {
      {kHybJobTicketClass, kHybJobTicketProgId, "Hybridization Job Ticket"},
      {kArrayJobTicketClass, kArrayJobTicketProgId, "Array Job Ticket"},
      {kProbeJobTicketClass, kProbeJobTicketProgId, "Probe Job Ticket"},
      {kPrinterClass, kPrinterProgId, "Ticket Printer"},
      {kInvoiceClass, kInvoiceProgId, "Invoice"},
  };
  std::vector<ClassEntries> entries;
  for (const auto& c : kClasses) {
    ClassEntries e;
    e.clsid = c.clsid;
    e.description = c.description;
    e.progId = c.progId;
    e.versionIndependentProgId = "";
    e.curVer = false;
    e.inprocServer = library;
    // An apartment-threaded COM object receives its calls on one thread. The tickets that fill a
    // workbook need this, because the link they share is thread-local and would be another one on
    // another thread.
    e.threadingModel = "Apartment";
    entries.push_back(e);
  }
  return entries;
}

// DllRegisterServer and DllUnregisterServer are the names COM registration tools look for in a
// library; the functions behind them have names of their own.
platform::ExportRegistration registerServer(
    "Ticketry", "DllRegisterServer", platform::Guarded<&TicketryRegisterServer, platform::automation::E_UNEXPECTED>);
platform::ExportRegistration unregisterServer(
    "Ticketry", "DllUnregisterServer",
    platform::Guarded<&TicketryUnregisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace

}  // namespace ticketry

// Stops at the first class that fails and returns its code. The classes entered before it stay
// registered; a failure at the third leaves the first two in place.
extern "C" std::int32_t TicketryRegisterServer() {
  for (const auto& e : ticketry::TicketryEntries()) {
    ticketry::au::HRESULT hr = ticketry::au::RegisterClassEntries(e);
    if (ticketry::au::FAILED(hr)) return hr;
  }
  return ticketry::au::S_OK;
}

// Goes on after a failure, so that one class that cannot be removed does not keep the others
// registered. With several failures the code of the last one is returned.
extern "C" std::int32_t TicketryUnregisterServer() {
  ticketry::au::HRESULT result = ticketry::au::S_OK;
  for (const auto& e : ticketry::TicketryEntries()) {
    ticketry::au::HRESULT hr = ticketry::au::UnregisterClassEntries(e);
    if (ticketry::au::FAILED(hr)) result = hr;
  }
  return result;
}
