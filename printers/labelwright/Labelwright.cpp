// The label printer object's automation class: the members of its dual
// interface by name and dispatch id, over LabelPrinter.
#include "printers/Labelwright.h"

#include "platform/core/Exports.h"
#include "printers/labelwright/Automation.h"
#include "printers/labelwright/LabelPrinter.h"

namespace labelwright {
namespace {

using au::DispatchObject;
using au::HRESULT;
using au::IDispatch;
using au::S_OK;
using au::Variant;

// Gives automation clients the printer's settings and commands. The constructor fills the member
// table, tying every name and dispatch id to a small function. Setting properties read and write
// the LabelState that ThreadLabelState() hands out at the moment of the call, so they belong to
// the calling thread and not to this object. Commands go to printer_ instead, and their outcome
// comes back as an HRESULT, sometimes with a result value.
class Labelwright final : public DispatchObject<IDispatch> {
 public:
  Labelwright() {
    // A pointer to member picks the setting, so one pair of accessors serves all the 16-bit
    // properties. The state is looked up inside the accessors and not captured here, because a
    // call may find a different thread's state than construction did.
    auto int16Property = [this](const char* name, au::DISPID id, std::int16_t LabelState::*field) {
      Members().Property(
          name, id, [field](Variant* v) { return *v = Variant(ThreadLabelState().*field), S_OK; },
          [field](const Variant& v) {
            // The conversion goes into a local first, so a value that does not fit 16 bits returns
            // its error and leaves the old setting in place.
            std::int16_t n = 0;
            const HRESULT hr = ToInt16(v, &n);
            if (au::SUCCEEDED(hr)) ThreadLabelState().*field = n;
            return hr;
          });
    };
    auto boolProperty = [this](const char* name, au::DISPID id, bool LabelState::*field) {
      Members().Property(
          name, id, [field](Variant* v) { return *v = Variant(ThreadLabelState().*field), S_OK; },
          [field](const Variant& v) {
            HRESULT hr = S_OK;
            const bool b = v.ToBool(&hr);
            if (au::SUCCEEDED(hr)) ThreadLabelState().*field = b;
            return hr;
          });
    };
    Members().Method("TestPrint", 0x60030003, [this](std::vector<Variant>& args, Variant*) {
      std::int16_t count = 4;
      // The count is optional: no argument, an empty one or VT_ERROR, which is how automation
      // passes an omitted argument, keeps the 4 set above.
      if (!args.empty() && !args[0].IsEmpty() && args[0].Type() != au::VT_ERROR) {
        const HRESULT hr = ToInt16(args[0], &count);
        if (au::FAILED(hr)) return hr;
      }
      return printer_.TestPrint(count);
    });
    boolProperty("PrintBottomComment", 0x68030002, &LabelState::printBottomComment);
    boolProperty("PrintSideComment", 0x68030001, &LabelState::printSideComment);
    int16Property("LabelWidth", 0x68030000, &LabelState::labelWidth);
    Members().Method("Clear", 0x60030006, [this](std::vector<Variant>&, Variant*) {
      printer_.Clear();
      return S_OK;
    });
    Members().Method("AddBarcode", 0x60030007, [this](std::vector<Variant>& args, Variant*) {
      std::string barcode, note, side;
      std::int16_t count = 0;
      HRESULT hr = S_OK;
      if (au::FAILED(hr = ArgText(args, 0, &barcode)) || au::FAILED(hr = ArgText(args, 1, &note)) ||
          au::FAILED(hr = ArgText(args, 2, &side)) || au::FAILED(hr = ArgInt16(args, 3, &count))) {
        return hr;
      }
      // AddBarcode reports only true or false, so a refused label reaches the caller as an
      // overflow error.
      return printer_.AddBarcode(barcode, note, side, count) ? S_OK : au::DISP_E_OVERFLOW;
    });
    Members().Method("AddFormFeed", 0x60030008, [this](std::vector<Variant>&, Variant*) {
      return printer_.AddFormFeed() ? S_OK : au::DISP_E_OVERFLOW;
    });
    Members().Method("PrintLabels", 0x60030009,
                     [this](std::vector<Variant>&, Variant*) { return printer_.PrintLabels(); });
    Members().Method("FormFeed", 0x6003000A, [this](std::vector<Variant>&, Variant*) { return printer_.FormFeed(); });
    Members().Method("isPrinterReady", 0x6003000C, [this](std::vector<Variant>&, Variant* result) {
      *result = Variant(printer_.IsPrinterReady());
      return S_OK;
    });
    int16Property("COMPort", 0x68030011, &LabelState::comPort);
    int16Property("MaxBarcodeLength", 0x68030010, &LabelState::maxBarcodeLength);
    int16Property("BarcodeTextPosition", 0x6803000F, &LabelState::barcodeTextPosition);
    int16Property("LabelSize", 0x6803000E, &LabelState::labelSize);
    // Registered with a getter alone, since clients may read the printer type but not choose it
    // here.
    Members().Property("printerType", 0x6803000D,
                       [](Variant* v) { return *v = Variant(ThreadLabelState().printerType), S_OK; });
    Setter("SetDefaultLabelSize", 0x60030015, &LabelPrinter::SetDefaultLabelSize);
    Setter("SetDefaultCOMPort", 0x60030016, &LabelPrinter::SetDefaultCOMPort);
    Setter("SetDefaultPrinter", 0x60030017, &LabelPrinter::SetDefaultPrinter);
    int16Property("BarcodeDimension", 0x68030018, &LabelState::barcodeDimension);
  }

 private:
  // Wraps a LabelPrinter member that takes one 16-bit value. A failed HRESULT ends the call before
  // the result is touched; otherwise the bool the member filled in becomes the return value, so a
  // client has to look at both.
  void Setter(const char* name, au::DISPID id, HRESULT (LabelPrinter::*set)(std::int16_t, bool*)) {
    Members().Method(name, id, [this, set](std::vector<Variant>& args, Variant* result) {
      std::int16_t value = 0;
      HRESULT hr = ArgInt16(args, 0, &value);
      if (au::FAILED(hr)) return hr;
      bool done = false;
      hr = (printer_.*set)(value, &done);
      if (au::FAILED(hr)) return hr;
      *result = Variant(done);
      return S_OK;
    });
  }

  LabelPrinter printer_;
};

}  // namespace

au::ClassFactory LabelwrightFactory() {
  return au::FactoryOf<Labelwright>();
}

}  // namespace labelwright
