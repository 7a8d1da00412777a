// Batch labels, array job tickets and the Print Barcodes dialog over the
// label printer and job-ticket automation objects.
#include "dialogs/panelry/batches/BatchLabels.h"

#include <cstdint>
#include <cstdlib>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/MessageBox.h"

namespace panelry {
namespace {

namespace au = platform::automation;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Label printing goes through late-bound calls in a fixed order: create the printer object, ask
// isPrinterReady, queue with AddBarcode, then send PrintLabels once. The single batch label and
// the Print Barcodes dialog share the small helpers below for this. The job ticket takes another
// path: its caller creates the object and passes it in, and the ticket is then filled by property
// name and printed through Excel.
constexpr const char* kLabelPrinter = "Brontel.Labelwright";
constexpr const char* kJobTicket = "Ticketry.ArrayJobTicket";
constexpr const char* kWarningCaption = "Arrabel Warning";
constexpr int kInfoGroup = 1590;

// Narrows to the 16-bit integer the ticket's numeric properties are given, so the number has to
// stay within 32767.
std::int16_t Short(const std::string& text) {
  return static_cast<std::int16_t>(Number(text));
}

// A failed call counts as not ready; the answer is looked at only after the call succeeded.
bool PrinterReady(au::IDispatch* printer) {
  std::vector<au::Variant> none;
  au::Variant ready;
  return au::SUCCEEDED(au::Invoke(printer, "isPrinterReady", au::DISPATCH_METHOD, none, &ready)) && ready.ToBool();
}

// The order of the four values is the order of the arguments in the call. The callers fill the two
// notes differently: a batch label passes its type name and an empty side note, the dialog passes
// the customer name and the object type.
void AddBarcode(au::IDispatch* printer, const std::string& barcode, const std::string& note,
                const std::string& sideNote, std::int16_t count) {
  std::vector<au::Variant> label{au::Variant(barcode), au::Variant(note), au::Variant(sideNote), au::Variant(count)};
  au::Invoke(printer, "AddBarcode", au::DISPATCH_METHOD, label, nullptr);
}

void PrintQueuedLabels(au::IDispatch* printer) {
  std::vector<au::Variant> none;
  au::Invoke(printer, "PrintLabels", au::DISPATCH_METHOD, none, nullptr);
}

// Template 212.
const DialogTemplate kLabelsTemplate{"Print Barcodes",
                                     0,
                                     0,
                                     {{IDC_STATIC, ControlKind::Label, "Barcode Range:"},
                                      {IDC_LABELS_LIST, ControlKind::ListBox, ""},
                                      {kInfoGroup, ControlKind::GroupBox, "Barcode Information"},
                                      {IDC_STATIC, ControlKind::Label, "Customer Name:", 0, kInfoGroup},
                                      {IDC_LABELS_CUSTOMER, ControlKind::Label, "", 0, kInfoGroup},
                                      {IDC_STATIC, ControlKind::Label, "Label Type:", 0, kInfoGroup},
                                      {IDC_LABELS_TYPE, ControlKind::Label, "", 0, kInfoGroup},
                                      {IDC_STATIC, ControlKind::Label, "Copies:"},
                                      {IDC_LABELS_COPIES, ControlKind::Edit, "1"},
                                      {IDC_LABELS_PRINT, ControlKind::DefaultButton, "&Print"},
                                      {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"}}};

}  // namespace

void PrintBatchLabel(const std::string& barcode, const std::string& batchTypeName) {
  au::ComPtr<au::IDispatch> printer;
  // Both the result code and the pointer are tested because every later call uses the raw pointer.
  if (au::FAILED(au::CreateObject(kLabelPrinter, &printer)) || !printer) {
    platform::MessageBox("Unable to create Barcode Printer object", kWarningCaption,
                         platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  if (!PrinterReady(printer.Get())) {
    platform::MessageBox("No Printer available at this computer.", kWarningCaption,
                         platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  AddBarcode(printer.Get(), barcode, batchTypeName, "", 1);
  PrintQueuedLabels(printer.Get());
}

// Resetting on failure leaves callers a single thing to test, a null pointer.
au::ComPtr<au::IDispatch> CreateJobTicketObject() {
  au::ComPtr<au::IDispatch> ticket;
  if (au::FAILED(au::CreateObject(kJobTicket, &ticket))) ticket.Reset();
  return ticket;
}

// Works in stages: read the order's attributes, stop if a needed count is zero, clear the ticket,
// write its properties, add the plates, print. The caller keeps ownership of the ticket and must
// have checked it for null before making the reference.
void PrintJobTicket(au::IDispatch& ticket, const JobTicketBatch& batch) {
  std::string tipRows, tipCols, rowsOfArrays, colsOfArrays, rowsPerSubarray, colsPerSubarray, printsPerWell, numKivs,
      plateSet, notes, spacing, tips;
  {
    // Held for the attribute reads alone; the closing brace ends it before the plate set lookup
    // and before a message box can wait for the user.
    ledgerin::GlobalConnectionUse global;
    // The names passed to this are lookup keys, so their spelling and spacing matter.
    auto read = [&batch](const char* name, std::string& value) { value = BatchAttribute(batch.batchId, 13, name); };
    read("Tip Rows", tipRows);
    read("Tip Cols", tipCols);
    read("Rows of Arrays", rowsOfArrays);
    read("Cols of Arrays", colsOfArrays);
    read("Rows Per Subarray", rowsPerSubarray);
    read("Cols Per Subarray", colsPerSubarray);
    read("Prints Per Well", printsPerWell);
    read("Num KIVs Ordered", numKivs);
    read("Plate Set", plateSet);
    read("Arraying Notes", notes);
    read("Row Print Spacing Microns", spacing);
  }
  // The product serves only the completeness check; the NumTips property comes from the batch's
  // designTips instead.
  MultiplyDimensions(tipRows, tipCols, tips);
  std::string setBarcode, setName;
  ReadPlateSetNames(Number(plateSet), setBarcode, setName);
  // One zero among these is enough to stop, for example 4 rows of arrays with 0 prints per well.
  // Plate set, notes and spacing are not required. The return comes before Clear, so a refused
  // order leaves the ticket object as it was.
  if (Number(numKivs) == 0 || Number(rowsPerSubarray) == 0 || Number(colsPerSubarray) == 0 || Number(tips) == 0 ||
      Number(rowsOfArrays) == 0 || Number(colsOfArrays) == 0 || Number(printsPerWell) == 0) {
    shared::Warning("The order information is incomplete.\nPlease verify the KIV Order and Arrayer Parameters.",
                    batch.caption.c_str());
    return;
  }
  std::vector<au::Variant> none;
  // Has to come before the property writes and AddPlate calls, since the caller may pass the same
  // ticket object again.
  au::Invoke(&ticket, "Clear", au::DISPATCH_METHOD, none, nullptr);
  // Both spacings carry the one element spacing the arrayer parameters keep.
  const std::pair<const char*, au::Variant> properties[] = {
      {"BatchBarcode", au::Variant(batch.barcode)},
      {"Design", au::Variant(batch.designName)},
      {"CustomerDatabase", au::Variant(Config().database)},
      {"NumPlates", au::Variant(static_cast<std::int16_t>(batch.plateCount))},
      {"NumTips", au::Variant(static_cast<std::int16_t>(batch.designTips))},
      {"TipCols", au::Variant(tipCols)},
      {"TipRows", au::Variant(tipRows)},
      {"RowSubarrays", au::Variant(rowsPerSubarray)},
      {"ColSubarrays", au::Variant(colsPerSubarray)},
      {"NumArrays", au::Variant(Short(numKivs))},
      {"PlateSetBarcode", au::Variant(setBarcode)},
      {"PlateSetName", au::Variant(setName)},
      {"Notes", au::Variant(notes)},
      {"ColSpacing", au::Variant(Short(spacing))},
      {"RowSpacing", au::Variant(Short(spacing))},
      {"FilePath", au::Variant(ledgerin::GetPathToServer() + "\\Arrabel\\Templates\\ArrayJobTicket.xls")},
  };
  // The result of each write is not examined; the loop goes on to the next property, and only the
  // outcome of PrintToExcel is reported.
  for (const auto& [name, value] : properties) au::PutProperty(&ticket, name, value);
  hostrel::CDBQueryResults plates;
  QueryBatchPlates(plates, std::to_string(batch.batchId));
  // Plates go on the ticket in the query's row order. With no rows nothing is added and printing
  // still goes ahead; NumPlates was taken from batch.plateCount, not from this result.
  for (int row = 0; row < plates.NumRows(); ++row) {
    std::vector<au::Variant> plate{au::Variant(Trimmed(plates.Get(row, 1)))};
    au::Invoke(&ticket, "AddPlate", au::DISPATCH_METHOD, plate, nullptr);
  }
  au::Variant printed;
  // Printing can fail in two ways, the call itself failing or the call returning false; both lead
  // to the same message with the ticket's own reason.
  if (au::FAILED(au::Invoke(&ticket, "PrintToExcel", au::DISPATCH_METHOD, none, &printed)) || !printed.ToBool()) {
    au::Variant reason;
    au::GetProperty(&ticket, "Message", &reason);
    shared::Info("Unable to print to Excel\n" + reason.ToString(), "Excel");
  }
  plates.RemoveAll();
}

// The strings and the barcode list are copied into members, so the caller's need not outlive the
// constructor. The Print button and OnOK both end in Print.
CPrintBarcodesDlg::CPrintBarcodesDlg(const std::string& customerName, const std::string& objectType,
                                     const std::vector<std::string>& barcodes, QWidget* parent)
    : CBaseDlg(kLabelsTemplate, parent), customerName_(customerName), objectType_(objectType), barcodes_(barcodes) {
  OnCommand(IDC_LABELS_PRINT, [this] { Print(); });
}

bool CPrintBarcodesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  SetItemText(IDC_LABELS_CUSTOMER, customerName_);
  SetItemText(IDC_LABELS_TYPE, objectType_);
  // Emptying the list first keeps the barcodes from being added to earlier entries.
  ResetContent(IDC_LABELS_LIST);
  for (const std::string& barcode : barcodes_) AddString(IDC_LABELS_LIST, barcode);
  SetItemText(IDC_LABELS_COPIES, "1");
  return true;
}

void CPrintBarcodesDlg::Print() {
  // Cleared at the start so the dialog's result reflects the latest attempt: after a good print,
  // pressing Print with "abc" as copies and then Cancel returns 0.
  printed_ = 0;
  bool number = false;
  // The flag, not the returned value, tells whether the text was an integer.
  const int copies = ItemInt(IDC_LABELS_COPIES, &number);
  if (!number) {
    shared::Warning("Please enter an integer.", "Print Barcodes");
    FocusItem(IDC_LABELS_COPIES);
    return;
  }
  au::ComPtr<au::IDispatch> printer;
  if (au::FAILED(au::CreateObject(kLabelPrinter, &printer)) || !printer) {
    // Without a printer object the dialog closes with 0 and shows no message of its own; the
    // return keeps the null pointer from being used below.
    EndDialog(0);
    return;
  }
  // The dialog stays open here, so the user can try again once the printer answers.
  if (!PrinterReady(printer.Get())) {
    platform::MessageBox("Unable to communicate with the Barcode Printer", kWarningCaption,
                         platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  // Three barcodes with 2 copies make three AddBarcode calls, each with a count of 2, followed by
  // one PrintLabels for the whole queue.
  for (const std::string& barcode : barcodes_)
    AddBarcode(printer.Get(), barcode, customerName_, objectType_, static_cast<std::int16_t>(copies));
  PrintQueuedLabels(printer.Get());
  // The dialog remains open after printing; OnCancel later hands this value back as the result.
  printed_ = 1;
}

}  // namespace panelry

// Null arguments are accepted: a null name or type becomes an empty string, since std::string must
// not be built from null, and a null list opens the dialog with no barcodes.
extern "C" int PrintLabelsDialog(const char* customerName, const char* objectType,
                                 const std::vector<std::string>* barcodes) {
  const std::vector<std::string> none;
  return panelry::LaunchModal<panelry::CPrintBarcodesDlg>(std::string(customerName ? customerName : ""),
                                                          std::string(objectType ? objectType : ""),
                                                          barcodes ? *barcodes : none, nullptr);
}

// Forwards its arguments unchanged, so both exported names treat nulls alike and return the same
// result.
extern "C" int LaunchPrintLabelsDialog(const char* customerName, const char* objectType,
                                       const std::vector<std::string>* barcodes) {
  return PrintLabelsDialog(customerName, objectType, barcodes);
}
