#pragma once
// The slide store's transfers: the status callback of the import/export
// object with its status window, and the import of a whole export file.

#include <cstdint>

#include "platform/ui/Dialog.h"

extern "C" {
// The import/export object's progress: operation 0 builds the status window,
// 1 resets it (kind nonzero: "Import Status", else "Export Status"), 2 sets
// a kind's total, 4 counts one object of a kind (kind 10 closes the window),
// 5 closes it. 1, or 0 for 1, 2 and 4 without a window.
int KivStoreStatusCallback(std::int32_t operation, std::int32_t kind, std::int32_t value);

// Imports every object of the export file (the seventh text) into the
// customer database: data source, user, password, customer id, database
// name, customer data folder, file. 0 when imported or when the file does
// not exist; 1 when a step failed or the user cancelled.
int ImportKivStore(const char* dataSource, const char* user, const char* password, const char* customerId,
                   const char* database, const char* dataFolder, const char* file);
}

namespace panelry {

// The name of the event that cancels the import/export object's run.
inline constexpr const char* kKivStoreCancelEvent = "RvuvWmucijsmXwdjbukufiAwnpldPeftbhFxkaeblfg405701712012080408";

enum : int {
  IDD_TRANSFER_STATUS = 165,
  IDC_STATUS_CANCEL = 1055,
  IDC_STATUS_PROGRESS = 1071,
  IDC_STATUS_PERCENT = 1076,
};

// The status window of the import/export object's runs ("KIVStore Transfer
// Status"): modeless, without parent; at most one is current.
class CTransferStatusDlg : public platform::ui::Dialog {
 public:
  CTransferStatusDlg();
  ~CTransferStatusDlg() override;

  static CTransferStatusDlg* Current();

  void ResetCounts(bool import);
  // Kinds 1-9 and 11; others are ignored.
  void SetTotal(int kind, int value);
  void Count(int kind);
  void Update();
  // The done and total controls of a kind; 0 for other kinds.
  static int DoneControl(int kind);
  static int TotalControl(int kind);

 protected:
  void PostNcDestroy() override;

 private:
  void OnCancelButton();
  int done_[12] = {};
  struct Handle;
  Handle* event_;
};

}  // namespace panelry
