#pragma once
// The download dialog ("Download From Internet"): lists what the transfer
// server holds for the site, downloads the chosen files into the customer
// data directory's "Transfer" folder (decrypting encrypted ones on the fly),
// confirms each complete file and shows progress and estimates.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "transfer/quillent/Decryptor.h"
#include "transfer/quillent/Http.h"
#include "transfer/quillent/Site.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace quillent {

enum : int {
  IDD_DOWNLOAD = 403,
  IDC_CHANGE_PASSWORD = 502,
  IDC_CURRENT_FILE = 503,
  IDC_ERRORS = 505,
  IDC_CUSTOMER_ID = 506,
  IDC_FILES = 510,
  IDC_PERCENT = 515,
  IDC_PROGRESS = 516,
  IDC_AVAILABLE = 517,
  IDC_SELECT_ALL = 518,
  IDC_SUMMARY = 519,
};

struct FileEntry {
  double date = 0;
  std::int64_t size = 0;
  std::int64_t sizeK = 0;
  int kind = 0;   // 0 plain, 1 standard (".40"), 2 enhanced (".128")
  int state = 0;  // 0 not yet, 1 completed, 2 failed
  std::string name;
};

// Kilobytes as the dialog counts them: a remainder counts as one more.
std::int64_t Kilobytes(std::int64_t bytes);
// The encryption kind of a listed name.
int EncryptionKind(const std::string& name);
// Whether a listed name may become a file name, a header and a query value.
bool IsSafeListedName(const std::string& name);

class CDownloadDlg : public platform::ui::Dialog {
 public:
  CDownloadDlg(ProxyCredentials* proxy, const std::string& customerDataDirectory, const std::string& webUser,
               const std::string& password, QWidget* parent = nullptr);
  ~CDownloadDlg() override;

  int RunState() const { return runState_; }
  const std::vector<FileEntry>& Entries() const { return entries_; }
  QTreeWidget* FileList() const;
  QTreeWidget* Summary() const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Begin();
  void OnSelection();
  void SelectAll();
  void ChangePassword();
  void SortBy(int column);
  void Download();
  // Downloads one entry; true when it completed.
  bool DownloadOne(FileEntry& entry);
  bool Pump();
  void Refresh();
  void UpdateAvailable();
  void Fail(const std::string& caption, const std::string& text);
  FileEntry* EntryOf(QTreeWidgetItem* item) const;
  void SetIcon(QTreeWidgetItem* item, const FileEntry& entry);

  ProxyCredentials* proxy_;
  std::string dataDirectory_;
  std::string webUser_;
  std::string password_;
  SiteSettings site_;
  Decryptor decryptor_;
  std::vector<FileEntry> entries_;

  std::int64_t totalFiles_ = 0, totalBytes_ = 0, totalK_ = 0;
  std::int64_t doneFiles_ = 0, doneBytes_ = 0, doneK_ = 0;
  int errors_ = 0;
  std::time_t start_ = 0;
  int runState_ = 0;
  bool quiet_ = false;
};

}  // namespace quillent
