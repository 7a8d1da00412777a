/*
 * Queues labels and form feeds, finds which of the two printer models answers on the configured
 * port and hands the queue to it. Queue, settings and printer type live in the thread's label
 * state, which the objects of one thread share, while the model belongs to one object, so the
 * printing calls test both. IsPrinterReady has to find a printer first: without one, PrintLabels
 * and FormFeed return S_OK and send nothing. The setters write an accepted value to the machine
 * settings before they change the state.
 */
#include "printers/labelwright/LabelPrinter.h"

#include <limits>

#include "platform/core/MessageBox.h"
#include "printers/Labelwright.h"

namespace labelwright {

LabelPrinter::LabelPrinter() {
  ResetForNewObject(State());
}

bool LabelPrinter::AddBarcode(const std::string& barcodeText, const std::string& note, const std::string& sideNote,
                              std::int16_t count) {
  LabelState& s = State();
  // entryCount is 16 bits wide, so one more entry after 32767 would overflow it.
  if (s.entryCount == std::numeric_limits<std::int16_t>::max()) return false;
  AddEntry(
      s, LabelEntry{kBarcodeLabel, CleanLabelText(barcodeText), CleanLabelText(note), CleanLabelText(sideNote), count});
  return true;
}

bool LabelPrinter::AddFormFeed() {
  LabelState& s = State();
  if (s.entryCount == std::numeric_limits<std::int16_t>::max()) return false;
  AddEntry(s, LabelEntry{kFormFeedEntry, {}, {}, {}, 0});
  return true;
}

void LabelPrinter::Clear() {
  ClearQueue(State());
}

void LabelPrinter::DetectPrinter() {
  LabelState& s = State();
  model_ = MakeUnimark570();
  s.printerType = kUnimark570;
  if (model_->IsPrinterReady()) return;
  model_ = MakeIntermek();
  // Set before the model is asked, because the Intermec model's IsPrinterReady loads its commands
  // by printerType.
  s.printerType = kIntermec3240;
  if (model_->IsPrinterReady()) return;
  model_.reset();
  s.printerType = kNoPrinter;
}

bool LabelPrinter::IsPrinterReady() {
  if (State().printerType == kNoPrinter || !model_) DetectPrinter();
  // A printer just found by DetectPrinter is asked once more here.
  return State().printerType != kNoPrinter && model_ && model_->IsPrinterReady();
}

au::HRESULT LabelPrinter::RunModel(bool (PrinterModel::*run)(std::string*), std::string* why) {
  std::string reason;
  // model_ must not be null; both callers check it before they get here.
  if ((model_.get()->*run)(&reason)) return au::S_OK;
  if (why) *why = reason;
  return kPortFailed;
}

au::HRESULT LabelPrinter::PrintLabels(std::string* why) {
  LabelState& s = State();
  if (s.printerType == kNoPrinter || !model_) return au::S_OK;
  // Loaded anew for each run, as the label size or printer type may have changed since the last
  // one.
  LoadModelCommands(s);
  LoadLabelFormat(s);
  return RunModel(&PrinterModel::PrintLabels, why);
}

au::HRESULT LabelPrinter::FormFeed(std::string* why) {
  if (State().printerType == kNoPrinter || !model_) return au::S_OK;
  return RunModel(&PrinterModel::FormFeed, why);
}

au::HRESULT LabelPrinter::TestPrint(std::int16_t count) {
  // The printer is found, and the run's format and commands loaded, as for
  // any run; otherwise a test label would go out with the last run's format
  // (or none).
  if (!IsPrinterReady()) {
    platform::MessageBox("Printer is not ready", "Labelwright", platform::MB_OK);
    return au::S_OK;
  }
  Clear();
  // The text becomes "01234567". On tube labels the Intermec model drops the side note only above
  // eight characters, so it still shows here.
  AddBarcode(std::string("012345678901234567890").substr(0, 8), "BottomNote", "SideNote", count);
  const au::HRESULT hr = PrintLabels();
  Clear();
  return hr;
}

au::HRESULT LabelPrinter::SetDefaultLabelSize(std::int16_t size, bool* done) {
  // A value that is refused or cannot be stored leaves the current size as
  // it was: the caller keeps printing on the stock it had.
  *done = false;
  if (size < 0 || size > 3) return au::S_OK;
  if (WriteSetting("LabelSize", static_cast<std::uint32_t>(size)) != SettingWrite::Written) return au::S_OK;
  State().labelSize = size;
  *done = true;
  return au::S_OK;
}

au::HRESULT LabelPrinter::SetDefaultCOMPort(std::int16_t port, bool* done) {
  *done = false;
  if (port < 1 || port > 4) {
    // A port outside 1 to 4 is not stored, but the thread's state goes to port 2.
    State().comPort = 2;
    return au::S_OK;
  }
  switch (WriteSetting("COMPort", static_cast<std::uint32_t>(port))) {
    case SettingWrite::CannotCreateKey:
      return kCannotCreateKey;
    case SettingWrite::NotWritten:
      return au::S_OK;  // refused, and the current port kept
    case SettingWrite::Written:
      break;
  }
  State().comPort = port;
  *done = true;
  return au::S_OK;
}

au::HRESULT LabelPrinter::SetDefaultPrinter(std::int16_t printer, bool* done) {
  *done = false;
  // Widened with its sign before the cast: -1 is stored as 0xFFFFFFFF and reads back as -1.
  switch (WriteSetting("Printer", static_cast<std::uint32_t>(static_cast<std::int32_t>(printer)))) {
    case SettingWrite::CannotCreateKey:
      return kCannotCreateKey;
    case SettingWrite::NotWritten:
      return au::S_OK;
    case SettingWrite::Written:
      break;
  }
  State().printerType = printer;
  *done = true;
  return au::S_OK;
}

}  // namespace labelwright
