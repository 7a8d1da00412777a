// Numbered sample label runs through their form, and the basic label object
// for objects given by company, type and number. Both make barcodes with
// the dialog library's generator, found by name in the export table.
#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "printers/Labelwright.h"
#include "printers/labelwright/Automation.h"
#include "printers/labelwright/LabelPrinter.h"
#include "printers/labelwright/SampleLabelForm.h"

namespace labelwright {
namespace {

using au::HRESULT;
using au::S_OK;
using au::Variant;
using platform::ui::ControlKind;
using platform::ui::DialogControl;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;

// Turns sample and object data into queued barcode labels and prints them. The form's path runs
// from the automation properties through a SampleRun into the controls, and PrintRun reads the
// controls back, makes a barcode per number, queues the labels and prints them together. The basic
// class skips the form: callers add objects one at a time and print when done. Both paths share
// MakeBarcode, which binds the external generator on first need and tells a refused number from a
// missing generator or an empty result.
constexpr const char* kCaption = "Labelwright";

std::string Trimmed(std::string text) {
  return shared::Trim(text);
}

// Twips of the form's design to dialog units (15 twips a pixel, dialog
// base units of 6 x 13 pixels).
DialogUnits Place(int left, int top, int width, int height, int frameLeft = 0, int frameTop = 0) {
  // A dialog unit is a quarter of the 6-pixel base width, so twips / 15 * 4 / 6 is twips * 2 / 45,
  // and the 22 rounds to nearest. The form's 7710 twips give 15442 / 45 = 343.
  auto x = [](int twips) { return (twips * 2 + 22) / 45; };
  // Vertically a unit is an eighth of 13 pixels, hence twips * 8 / 195 with 97 for rounding: 3915
  // twips give 31417 / 195 = 161.
  auto y = [](int twips) { return (twips * 8 + 97) / 195; };
  // The frame's offset is added before rounding, so a control inside a frame is rounded once, from
  // its absolute position.
  return {x(frameLeft + left), y(frameTop + top), x(width), y(height)};
}

// Serves both the lookup by name and the object names the form gives its widgets, so a control
// missing here can be reached by neither.
const struct NamedControl {
  const char* name;
  int id;
} kNames[] = {
    {"Frame1", Frame1},
    {"txtSampleTypeCode", txtSampleTypeCode},
    {"cmbSampleTypeName", cmbSampleTypeName},
    {"chkPrintSampleType", chkPrintSampleType},
    {"Frame2", Frame2},
    {"txtCustomerID", txtCustomerID},
    {"txtCustomerName", txtCustomerName},
    {"Frame3", Frame3},
    {"chkPrintDuplex", chkPrintDuplex},
    {"txtCount", txtCount},
    {"txtStartingNumber", txtStartingNumber},
    {"txtIncrement", txtIncrement},
    {"cmdClose", cmdClose},
    {"cmdPrint", cmdPrint},
};

DialogTemplate FormTemplate() {
  using K = ControlKind;
  using namespace platform::ui;
  // Origins of the three frames; the controls inside them are placed relative to these. They
  // repeat the positions in the GroupBox rows below and must change together with them. The sample
  // code box at 1200 in Frame1 lands at 1320 twips, which is 59 units.
  const int f1l = 120, f1t = 120, f2l = 120, f2t = 1200, f3l = 120, f3t = 2280;
  return DialogTemplate{
      "Print Barcode Labels",
      (7710 * 2 + 22) / 45,
      (3915 * 8 + 97) / 195,
      {
          {Frame1, K::GroupBox, "Sample Information", 0, 0, Place(120, 120, 7455, 855)},
          {IDC_STATIC, K::Label, "Sample Code", AlignRight, 0, Place(120, 390, 975, 255, f1l, f1t)},
          {txtSampleTypeCode, K::Edit, "", Disabled, 0, Place(1200, 360, 855, 285, f1l, f1t)},
          {IDC_STATIC, K::Label, "Sample Type", AlignRight, 0, Place(2280, 390, 975, 255, f1l, f1t)},
          {cmbSampleTypeName, K::ComboBox, "", 0, 0, Place(3390, 330, 1785, 315, f1l, f1t)},
          {chkPrintSampleType, K::CheckBox, "Print Name on Labels", 0, 0, Place(5400, 360, 1815, 255, f1l, f1t)},
          {Frame2, K::GroupBox, "Customer Information", 0, 0, Place(120, 1200, 7455, 855)},
          {IDC_STATIC, K::Label, "Customer ID", AlignRight, 0, Place(120, 390, 975, 255, f2l, f2t)},
          {txtCustomerID, K::Edit, "", Disabled, 0, Place(1200, 360, 855, 285, f2l, f2t)},
          {IDC_STATIC, K::Label, "Customer Name", AlignRight, 0, Place(3360, 390, 1215, 255, f2l, f2t)},
          {txtCustomerName, K::Edit, "", 0, 0, Place(4680, 360, 2295, 285, f2l, f2t)},
          {Frame3, K::GroupBox, "Label Information", 0, 0, Place(120, 2280, 7455, 855)},
          {chkPrintDuplex, K::CheckBox, "Print Duplicates", 0, 0, Place(240, 360, 1455, 255, f3l, f3t)},
          {IDC_STATIC, K::Label, "Count", AlignRight, 0, Place(2040, 390, 495, 255, f3l, f3t)},
          {txtCount, K::Edit, "", 0, 0, Place(2640, 360, 735, 285, f3l, f3t)},
          {IDC_STATIC, K::Label, "Starting Number", AlignRight, 0, Place(3600, 390, 1215, 255, f3l, f3t)},
          {txtStartingNumber, K::Edit, "", Disabled, 0, Place(4920, 360, 735, 285, f3l, f3t)},
          {IDC_STATIC, K::Label, "Increment", AlignRight, 0, Place(5400, 390, 975, 255, f3l, f3t)},
          {txtIncrement, K::Edit, "", 0, 0, Place(6480, 360, 735, 285, f3l, f3t)},
          {cmdClose, K::PushButton, "&Close", 0, 0, Place(120, 3360, 975, 375)},
          {cmdPrint, K::PushButton, "&Print", 0, 0, Place(1560, 3360, 975, 375)},
      }};
}

using GenerateBarcodeFn = void(const char* prefix, long number, const char* type, char* out);

GenerateBarcodeFn* BarcodeGenerator() {
  // Only a successful lookup is remembered. While the library or the function is missing, every
  // call tries again, so it can still be found later without a restart. The library is not
  // released here, because the kept pointer needs it loaded.
  static GenerateBarcodeFn* generate = nullptr;
  if (!generate) {
    platform::HMODULE panelry = platform::LoadLibrary("Panelry");
    if (panelry) generate = platform::GetProcAddressAs<GenerateBarcodeFn>(panelry, "GenerateBarcode");
  }
  return generate;
}

// True when the text opens with a number as Val reads one (blanks, a sign
// and a point may come before its first digit, "&H" or "&O" before a
// radix number): Val gives 0 for every other text, which must not pass
// for a count of nothing.
bool OpensWithNumber(const std::string& text) {
  std::string squeezed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') squeezed += c;
  // The length test comes first because the digit after the radix letter, at index 2, decides:
  // "&H1F" passes on its "1", while "&H" alone is too short and falls through to fail below.
  if (squeezed.size() >= 3 && squeezed[0] == '&') return std::isxdigit(static_cast<unsigned char>(squeezed[2])) != 0;
  std::size_t i = 0;
  if (i < squeezed.size() && (squeezed[i] == '+' || squeezed[i] == '-')) ++i;
  if (i < squeezed.size() && squeezed[i] == '.') ++i;
  // What follows the digit does not matter: "-.5" and "12 labels" pass, while "", "-" and "."
  // fail.
  return i < squeezed.size() && std::isdigit(static_cast<unsigned char>(squeezed[i]));
}

void Say(const std::string& text) {
  platform::MessageBox(text, kCaption, platform::MB_OK);
}

}  // namespace

// The match is exact, including case. 0 can stand for no control because the ids start at 1001.
int SampleLabelControlId(std::string_view name) {
  for (const NamedControl& c : kNames)
    if (name == c.name) return c.id;
  return 0;
}

BarcodeResult MakeBarcode(std::string prefix, std::string type, std::int32_t number, std::string* barcode) {
  // Emptied before anything can return, so a caller never sees the barcode of an earlier call
  // after a failure.
  barcode->clear();
  prefix = Trimmed(prefix);
  type = Trimmed(type);
  // Tested before the generator is looked up, so a negative number is reported as such even when
  // the library is missing. Zero is allowed.
  if (number < 0) {
    Say("You have entered a negative Starting Number.\r\nNegative values are not valid Starting Numbers.\r\n"
        "No labels will be printed.");
    return BarcodeResult::Negative;
  }
  GenerateBarcodeFn* generate = BarcodeGenerator();
  if (!generate) return BarcodeResult::Unavailable;
  // Room for any prefix and type, not only the 20 characters that short
  // ones need: the generator writes prefix, type, check and number.
  std::vector<char> buffer(std::max<size_t>(20, prefix.size() + type.size() + 16), '\0');
  // The generator is not told the buffer's size, so the sizing above is the only bound. A
  // 2-character prefix and 1-character type would need 19 and get the minimum of 20; a
  // 10-character prefix with an 8-character type gets 34.
  generate(prefix.c_str(), number, type.c_str(), buffer.data());
  *barcode = CleanLabelText(std::string_view(buffer.data(), buffer.size()));
  // The generator returns nothing, so text that is empty after cleaning is the only sign that it
  // failed.
  return barcode->empty() ? BarcodeResult::Failed : BarcodeResult::Made;
}

// --- The form ---

SampleLabelForm::SampleLabelForm(const SampleRun& run, QWidget* parent)
    : platform::ui::Dialog(FormTemplate(), parent), run_(run) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  for (const NamedControl& c : kNames)
    if (QWidget* w = Item(c.id)) w->setObjectName(c.name);
  for (const char* name : {"PolyA", "totRNA", "Tissue", "AmpRNA"}) AddString(cmbSampleTypeName, name);
  OnCommand(cmdClose, [this] { EndDialog(platform::IDCANCEL); });
  // Print does not end the dialog; the form stays open for another run until it is closed.
  OnCommand(cmdPrint, [this] { PrintRun(); });
}

std::string SampleLabelForm::HelpFile() {
  const auto folder = platform::ModuleFileName(reinterpret_cast<const void*>(&LabelwrightRegisterServer)).parent_path();
  return folder.string() + "\\" + "Arrabel.hlp";
}

bool SampleLabelForm::OnInitDialog() {
  // The run's own name goes in ahead of the four fixed ones and is then shown. It is not compared
  // with them, so a run named "Tissue" lists that name twice.
  InsertString(cmbSampleTypeName, 0, run_.sampleName);
  SetItemText(cmbSampleTypeName, run_.sampleName);
  SetItemText(txtSampleTypeCode, run_.sampleCode);
  SetItemText(txtCustomerID, run_.customerId);
  SetItemText(txtCustomerName, run_.customerName);
  CheckItem(chkPrintSampleType, run_.printSampleName ? 1 : 0);
  CheckItem(chkPrintDuplex, run_.duplexLabels ? 1 : 0);
  SetItemText(txtCount, std::to_string(run_.labelsCount));
  SetItemText(txtStartingNumber, std::to_string(run_.startingNumber));
  SetItemText(txtIncrement, std::to_string(run_.increment));
  return true;
}

// Works from the controls and not from run_, so what the user changed counts. All input is checked
// and the printer asked before the first label is queued, and the queue is printed once, after the
// loop.
void SampleLabelForm::PrintRun() {
  LabelPrinter printer;
  std::int16_t count = 0, increment = 0;
  if (!OpensWithNumber(ItemText(txtCount))) {
    Say("The count \"" + ItemText(txtCount) + "\" is not a number.");
    return;
  }
  // Only the range is tested here. A count of 0 or less passes and the loop below then queues
  // nothing.
  if (!shared::RoundToInt16(shared::Val(ItemText(txtCount)), &count)) {
    Say("The count must be a whole number from -32768 to 32767.");
    return;
  }
  // Unlike the count, the increment need not open with a number: Val reads other text as 0, and
  // every label then carries the starting number. A negative increment counts down.
  if (!shared::RoundToInt16(shared::Val(ItemText(txtIncrement)), &increment)) {
    Say("The increment must be a whole number from -32768 to 32767.");
    return;
  }
  // The form's barcodes use one character of sample code and two of customer ID, so "Tis" and
  // "1234" become "T" and "12".
  const std::string type = Left(Trimmed(ItemText(txtSampleTypeCode)), 1);
  const std::string prefix = Left(Trimmed(ItemText(txtCustomerID)), 2);
  const std::string note = ItemText(txtCustomerName);
  // Kept as a double so that stepping past the 32-bit range can be noticed instead of overflowing:
  // 2147483647 plus 1 is held exactly as 2147483648, which RoundToInt32 then refuses.
  double number = shared::Val(Trimmed(ItemText(txtStartingNumber)));

  if (!printer.IsPrinterReady()) {
    Say("No barcode printer available.\nChoose its serial port under Barcode Printer on the Preferences tab of the "
        "Utilities window.");
    return;
  }
  LabelState& state = printer.State();
  state.printSideComment = IsItemChecked(chkPrintSampleType) == 1;
  // Two labels to a row: the Unimark 570 model goes from position 1 to 2 and ends the row after 2,
  // since 3 is more than the width.
  state.labelWidth = 2;
  const std::string sideNote = ItemText(cmbSampleTypeName);
  const bool duplicates = IsItemChecked(chkPrintDuplex) == 1;

  bool skipped = false;
  std::string stopped;  // why the run ended before its count
  for (int i = 0; i < count; ++i) {
    std::int32_t whole = 0;
    if (!shared::RoundToInt32(number, &whole)) {
      stopped = "the numbers grew beyond the largest number";
      break;
    }
    std::string barcode;
    const BarcodeResult made = MakeBarcode(prefix, type, whole, &barcode);
    if (made == BarcodeResult::Unavailable) {
      Say("The barcode generator of the dialog library (Panelry) cannot be found.\r\nNo labels will be printed.");
      return;
    }
    if (made == BarcodeResult::Failed) {
      // The generator has said why; no label goes out without its barcode.
      stopped = "the largest barcode number was reached";
      // Leaves the loop, not the method, so labels queued for earlier numbers are still printed
      // and the reason is shown afterwards.
      break;
    }
    if (made == BarcodeResult::Made) {
      printer.AddBarcode(barcode, note, sideNote, 1);
      // The duplicate follows its original directly, with "Copy" where the customer name would
      // stand; barcode and side note are the same.
      if (duplicates) printer.AddBarcode(barcode, "Copy", sideNote, 1);
    } else {
      // A negative number uses up one of the count but does not end the run. Starting at -2 with
      // increment 1 and count 4, -2 and -1 are skipped while 0 and 1 get labels.
      skipped = true;
    }
    number += increment;
  }

  std::string why;
  if (au::FAILED(printer.PrintLabels(&why))) {
    Say("The labels could not be sent to the barcode printer.\r\n" + why);
    return;
  }
  // An early stop takes precedence over skipped numbers, so at most one of these closing messages
  // appears.
  if (!stopped.empty()) {
    Say("Some or all of the barcodes weren't printed because\n\r" + stopped);
  } else if (skipped) {
    Say("Some or all of the barcodes weren't printed because\n\rnegative values were present");
  }
}

namespace {

// --- The automation classes ---

class LabelwrightInterface final : public au::DispatchObject<au::IDispatch> {
 public:
  // Property setters fill run_ directly, except the two check box values, which are kept as the
  // numbers the client gave and become booleans only when the form is opened. A client that sets
  // DuplexLabels to 5 reads back 5 and finds the box ticked.
  LabelwrightInterface() {
    Text("SampleName", 0x40030000, &SampleRun::sampleName);
    Text("SampleCode", 0x40030001, &SampleRun::sampleCode);
    Number("PrintSampleName", 0x40030002, &printSampleName_);
    Text("CustomerID", 0x40030003, &SampleRun::customerId);
    Text("CustomerName", 0x40030004, &SampleRun::customerName);
    Number("DuplexLabels", 0x40030005, &duplexLabels_);
    Number("LabelsCount", 0x40030006, &run_.labelsCount);
    Number("StartingNumber", 0x40030007, &run_.startingNumber);
    Number("Increment", 0x40030008, &run_.increment);
    Number("Port", 0x40030009, &port_);
    Members().Method("PrintBarcodeLabels", 0x60030000, [this](std::vector<Variant>&, Variant*) {
      // Any value but 0 ticks the box.
      run_.printSampleName = printSampleName_ != 0;
      run_.duplexLabels = duplexLabels_ != 0;
      // The form takes its own copy of run_, so edits made in it do not come back into the
      // properties, and the next call opens with the values the client set.
      SampleLabelForm form(run_, QApplication::activeWindow());
      form.DoModal();
      return S_OK;
    });
  }

 private:
  void Text(const char* name, au::DISPID id, std::string SampleRun::*field) {
    Members().Property(
        name, id, [this, field](Variant* v) { return *v = Variant(run_.*field), S_OK; },
        [this, field](const Variant& v) {
          HRESULT hr = S_OK;
          std::string text = v.ToString(&hr);
          if (au::SUCCEEDED(hr)) run_.*field = std::move(text);
          return hr;
        });
  }
  // Takes a plain pointer and not a pointer to member because its targets lie partly in run_ and
  // partly in this class. The accessors keep that address, so the object must stay where it was
  // built.
  void Number(const char* name, au::DISPID id, std::int32_t* field) {
    Members().Property(
        name, id, [field](Variant* v) { return *v = Variant(*field), S_OK; },
        [field](const Variant& v) {
          HRESULT hr = S_OK;
          const std::int32_t n = v.ToInt32(&hr);
          if (au::SUCCEEDED(hr)) *field = n;
          return hr;
        });
  }

  SampleRun run_;
  std::int32_t printSampleName_ = 1;
  std::int32_t duplexLabels_ = 0;
  std::int32_t port_ = 2;
};

class BasicLabelwright final : public au::DispatchObject<au::IDispatch> {
 public:
  // Sets the layout once for the labels to come: two to a row, with both comments printed. Clients
  // then call Add for each object and PrintLabels at the end.
  BasicLabelwright() {
    LabelState& state = printer_.State();
    state.labelWidth = 2;
    state.printBottomComment = true;
    state.printSideComment = true;
    Members().Method("Add", 0x60030002, [this](std::vector<Variant>& args, Variant*) {
      // All six arguments are required and read by position: number, type, name, company, company
      // name and count. Every one is converted before a barcode is made, so a bad argument queues
      // nothing.
      if (args.size() != 6) return au::DISP_E_BADPARAMCOUNT;
      HRESULT hr = S_OK;
      const std::int32_t number = args[0].ToInt32(&hr);
      if (au::FAILED(hr)) return hr;
      std::string type, name, company, companyName;
      std::int16_t count = 0;
      if (au::FAILED(hr = ArgText(args, 1, &type)) || au::FAILED(hr = ArgText(args, 2, &name)) ||
          au::FAILED(hr = ArgText(args, 3, &company)) || au::FAILED(hr = ArgText(args, 4, &companyName)) ||
          au::FAILED(hr = ArgInt16(args, 5, &count))) {
        return hr;
      }
      std::string barcode;
      // The company serves as the barcode's prefix, and it and the type are passed whole, not
      // shortened as the form does. The company name becomes the note and the object's name the
      // side note.
      switch (MakeBarcode(company, type, number, &barcode)) {
        case BarcodeResult::Made:
          return printer_.AddBarcode(barcode, companyName, name, count) ? S_OK : au::DISP_E_OVERFLOW;
        case BarcodeResult::Unavailable:
          return kBarcodeUnavailable;
        case BarcodeResult::Negative:
        // The user has already seen a message for these two, so the call succeeds and the client
        // can go on to its next object.
        case BarcodeResult::Failed:
          return S_OK;  // said why; nothing queued
      }
      return S_OK;
    });
    Members().Method("PrintLabels", 0x60030003, [this](std::vector<Variant>&, Variant*) {
      // Printing asks for the printer first: without it nothing would go
      // out and the caller would not know.
      if (printer_.PrinterType() == kNoPrinter || !ready_) {
        ready_ = printer_.IsPrinterReady();
        if (!ready_) return kPortUnavailable;
      }
      return printer_.PrintLabels();
    });
  }

 private:
  LabelPrinter printer_;
  bool ready_ = false;
};

}  // namespace

au::ClassFactory LabelwrightInterfaceFactory() {
  return au::FactoryOf<LabelwrightInterface>();
}

au::ClassFactory BasicLabelwrightFactory() {
  return au::FactoryOf<BasicLabelwright>();
}

}  // namespace labelwright
