#pragma once
// The export dialog (template 202): the user chooses slides and exports them
// as the bulk block-text files of Bulkrow or as a transfer package of the
// transfer library, which is bound by name and said to be missing while it
// is not installed. Run modally; it registers under no slot.
#include <memory>
#include <string>

#include "dialogmanager/Hostrel.h"

namespace panelry {

class CExportDlg : public hostrel::CBaseDlg {
 public:
  explicit CExportDlg(QWidget* parent = nullptr);
  ~CExportDlg() override;

  // The two export types, in the combo's order (each ends in a blank).
  static constexpr const char* kBulkrowType = "Calvexa RNA File (*.bulkrow) ";
  static constexpr const char* kTransferType = "Arrabel Export File (*.cab) ";

 protected:
  bool OnInitDialog() override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

 private:
  hostrel::CSSDBGrid* Grid(int id) const;
  void UpdateCount();
  void Find();
  void Add();
  void Remove();
  void Export();
  void Close();

  std::unique_ptr<hostrel::CDBQueryResults> available_;
  std::string caption_;
};

}  // namespace panelry

extern "C" {
// Shows the wait cursor while the dialog is built, runs it modally without a
// parent window; 1. Also exported as ExportBulkrowDialog, the name the
// utilities window calls.
int ExportBULKROWDialog();
}
