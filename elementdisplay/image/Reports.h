#pragma once
// The element display reports dialog: the host prints the display, the
// graphing library graphs it, the tab-delimited export writes it, or the
// location map shows it; and the export's options dialog.

#include <string>

#include "elementdisplay/image/Query.h"
#include "platform/ui/Dialog.h"

namespace image {

class CElementReportsDlg : public platform::ui::Dialog {
 public:
  enum : int { kPrint = 1008, kGraph = 1009, kExport = 1007, kLocation = 1075 };
  CElementReportsDlg(std::string slideId, std::string slideBarcode, const PendingQuery& displayed, QWidget* parent);
  void SetBalanced(int balanced) { balanced_ = balanced; }
  void SetDisplayFlags(long flags) { displayFlags_ = flags; }
  // The file name the export proposes: the slide's barcode + ".txt", or "*.txt".
  std::string ProposedFileName() const;

 protected:
  bool OnInitDialog() override;

 private:
  void Print();
  void Graph();
  void Export();
  void Location();

  std::string slideId_, slideBarcode_;
  PendingQuery displayed_;
  int balanced_ = 0;
  long displayFlags_ = 0;
};

// The Data Export dialog: the three options of the export, unchecked.
class CDataExportDlg : public platform::ui::Dialog {
 public:
  enum : int { kCatalog = 1102, kAnnotate = 1013, kDisplaySort = 1014 };
  CDataExportDlg();
  int includeCatalog = 0, annotate = 0, displaySort = 0;

 protected:
  void OnOK() override;
};

}  // namespace image
