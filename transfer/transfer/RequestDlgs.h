#pragma once
// The export request and send file dialogs: requests for the transfer
// server's export queue through the outside request object. The database
// password goes only into the request object, never onto the screen.

#include <memory>
#include <string>

#include "common/Shared.h"
#include "platform/core/Automation.h"
#include "platform/ui/Dialog.h"
#include "transfer/Transfer.h"

namespace transfer {

// The path as "\\server\share\..." when it lies below a share root of the
// platform's path roots (or is written so already); empty otherwise.
std::string UncPathOf(const std::string& path);

inline constexpr const char* kUncMessage =
    "Path name must be in UNC format\n(\\\\server\\share\\file)\nso that the server can locate it.";

class CRequestDlgBase : public platform::ui::Dialog {
 public:
  enum : int { IDC_DATABASE = 1005, IDC_BROWSE = 1001, IDC_STATUS = 1020 };
  int RequestState() const { return state_; }

 protected:
  CRequestDlgBase(const platform::ui::DialogTemplate& t, const DBInfo& info);
  ~CRequestDlgBase() override;
  bool Connect();
  void SetStatus(const std::string& text);
  // The request with the five connection members put; null with the status set.
  platform::automation::ComPtr<platform::automation::IDispatch> NewRequest();
  // The server's URL, or empty after the missing-server message.
  bool ServerUrl(std::string& url);
  // Asks what to do with an existing request (queue status 2 or 3).
  void ExistingRequest(int queueStatus);
  // A chosen file that obeys the UNC rule, or empty after its message.
  std::string Browse(const std::string& folder, const std::string& filter, const std::string& initialName);

  DBInfo info_;
  shared::CDatabase db_;
  platform::automation::ComPtr<platform::automation::IDispatch> request_;
  int state_ = 0;
};

class CExportRequestDlg : public CRequestDlgBase {
 public:
  enum : int { IDC_POST = 1021, IDC_CLEANUP = 1007, IDC_EXPORT_FILE = 1015 };
  explicit CExportRequestDlg(const DBInfo& info);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::int16_t encryption_ = 0;
  bool qcExport_ = false;
  bool post_ = false;
  std::string cleanupFile_, exportFile_;
};

class CSendFileDlg : public CRequestDlgBase {
 public:
  enum : int { IDC_FILE = 1016, IDC_SATELLITE = 1076, IDC_NONE = 1077, IDC_STANDARD = 1078, IDC_ENHANCED = 1079 };
  explicit CSendFileDlg(const DBInfo& info);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void SatelliteChanged();
  void ShowEncryption();
  std::int16_t customerEncryption_ = 0;
  bool customerMayPost_ = false, mayPost_ = false;
  int encryption_ = 0;
  int satelliteId_ = 0;
  std::string file_;
  struct Satellite {
    int id = 0;
    std::int16_t encryption = 0;
  };
  std::vector<Satellite> satellites_;
};

}  // namespace transfer
