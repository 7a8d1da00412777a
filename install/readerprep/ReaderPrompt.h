#pragma once
// The reader prompt of Readerprep: dialog 102, which offers to start the PDF
// reader's installer from the client's set-up folder.

#include "platform/ui/Dialog.h"

namespace readerprep {

class CReaderprepDlg : public platform::ui::Dialog {
 public:
  explicit CReaderprepDlg(QWidget* parent = nullptr);
  // The folder read from "SetupPath" at initialisation.
  const std::string& SetupFolder() const { return setupFolder_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;  // Yes

 private:
  std::string setupFolder_;
};

// Shows the prompt modally; the dialog's end code.
int RunReaderPrompt(QWidget* parent = nullptr);

}  // namespace readerprep
