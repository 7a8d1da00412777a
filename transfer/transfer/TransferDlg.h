#pragma once
// The transfer main dialog: exports the customer database to a numbered
// package, synchronizes a received package, or opens a returned log in the
// log viewer. It gathers the file and folder and hands the work on.

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "transfer/Transfer.h"
#include "transfer/transfer/Export.h"

namespace transfer {

enum TransferMode : int { kModeExport = 1, kModeSynchronize = 2, kModeLogView = 3 };

// A mounted volume: its mount point and file system type.
struct Volume {
  std::string root, type;
};
// The mounted volumes, for the CD-ROM entry of the synchronize mode; tests
// give their own list, null restores the machine's.
void SetVolumeSource(std::function<std::vector<Volume>()> source);
// The mount point of the first iso9660 or udf volume, empty when none.
std::string FirstOpticalRoot();

class CTransferDlg : public platform::ui::Dialog {
 public:
  enum : int {
    IDC_FILE_NAME = 1010,
    IDC_FILE_PATH = 1011,
    IDC_BROWSE = 1001,
    IDC_START = 1003,
    IDC_CLEANUP = 1006,
    IDC_CLEANUP_TEXT = 1031,
    IDC_RIGHT_TEXT = 1034,
    IDC_PROGRESS = 1022,
  };

  CTransferDlg(int mode, const DBInfo& info, std::list<ExportData*>* objects);

  const std::string& CleanupFile() const { return cleanupFile_; }
  int TransferId() const { return transferId_; }
  bool Busy() const { return busy_ != 0; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnCancel() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnStart();
  void OnBrowse();
  void OnCleanup();
  void OnFileNameChange();
  void Export();
  void SynchronizeFile();
  void ViewLog();

  int mode_;
  DBInfo info_;
  std::string title_;
  std::string fileName_, filePath_;
  std::string cleanupFile_;
  std::list<ExportData*>* objects_;
  int transferId_ = 0;
  unsigned char busy_ = 0;
  CTransferExport engine_;
};

}  // namespace transfer
