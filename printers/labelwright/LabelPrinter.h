#pragma once
// The label printer object's behaviour, used by its automation class and,
// directly, by the sample-label classes of the deliverable.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Automation.h"
#include "printers/Labelwright.h"
#include "printers/labelwright/LabelState.h"

namespace labelwright {

class LabelPrinter {
 public:
  // Resets the thread's label state as a new object does.
  LabelPrinter();
  LabelPrinter(const LabelPrinter&) = delete;
  LabelPrinter& operator=(const LabelPrinter&) = delete;

  LabelState& State() const { return ThreadLabelState(); }

  // False (and nothing queued) when the queue holds the most entries it can.
  bool AddBarcode(const std::string& barcodeText, const std::string& note, const std::string& sideNote,
                  std::int16_t count);
  bool AddFormFeed();
  void Clear();
  bool IsPrinterReady();
  // S_OK, or kPortUnavailable / kPortFailed with the port's reason in *why.
  au::HRESULT PrintLabels(std::string* why = nullptr);
  au::HRESULT FormFeed(std::string* why = nullptr);
  // A test label on the detected printer; "Printer is not ready" otherwise.
  au::HRESULT TestPrint(std::int16_t count);

  // The three settings: S_OK with *done telling whether the value was
  // stored, or kCannotCreateKey for a settings key that cannot be made.
  au::HRESULT SetDefaultLabelSize(std::int16_t size, bool* done);
  au::HRESULT SetDefaultCOMPort(std::int16_t port, bool* done);
  au::HRESULT SetDefaultPrinter(std::int16_t printer, bool* done);

  std::int16_t PrinterType() const { return State().printerType; }

 private:
  void DetectPrinter();
  au::HRESULT RunModel(bool (PrinterModel::*run)(std::string*), std::string* why);

  std::unique_ptr<PrinterModel> model_;
};

}  // namespace labelwright
