#pragma once
// The "Print Barcode Labels" form (frmLabelwrightInterface) of the sample
// label runs, and the barcode maker both sample classes use.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace labelwright {

// The form's controls, reached by their names.
enum SampleLabelControl : int {
  Frame1 = 1001,
  txtSampleTypeCode,
  cmbSampleTypeName,
  chkPrintSampleType,
  Frame2,
  txtCustomerID,
  txtCustomerName,
  Frame3,
  chkPrintDuplex,
  txtCount,
  txtStartingNumber,
  txtIncrement,
  cmdClose,
  cmdPrint,
};
// The id of a control by its name; 0 for none.
int SampleLabelControlId(std::string_view name);

struct SampleRun {
  std::string sampleName;
  std::string sampleCode;
  bool printSampleName = true;
  std::string customerId;
  std::string customerName;
  bool duplexLabels = false;
  std::int32_t labelsCount = 1;
  std::int32_t startingNumber = 1;
  std::int32_t increment = 1;
};

class SampleLabelForm : public platform::ui::Dialog {
 public:
  // Loads the form: the four fixed sample type names, then the run's values.
  explicit SampleLabelForm(const SampleRun& run, QWidget* parent = nullptr);

  // The Print button: queues the run's labels and prints them.
  void PrintRun();

  // The help file the form names (the deliverable's folder, "Arrabel.hlp").
  static std::string HelpFile();

 protected:
  bool OnInitDialog() override;

 private:
  SampleRun run_;
};

enum class BarcodeResult { Made, Negative, Unavailable, Failed };

// The barcode of (prefix, type, number) from the dialog library's
// GenerateBarcode, bound by name at the first call. A negative number
// shows why it has none; Unavailable when the library or the function
// cannot be found; Failed when the generator made none (its own message
// said why).
BarcodeResult MakeBarcode(std::string prefix, std::string type, std::int32_t number, std::string* barcode);

}  // namespace labelwright
