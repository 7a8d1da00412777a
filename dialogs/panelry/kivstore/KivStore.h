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

// --- The slide-store transfer dialog ---

#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "importexport/Porticle.h"
#include "platform/core/Automation.h"

extern "C" {
// Runs the slide-store transfer dialog modally: mode 0 from the store
// button, 1 from the transfer button. 1.
int ImportExportDialog(int mode);
}

namespace panelry {

enum : int {
  IDD_KIVSTORE_TRANSFER = 200,
  IDC_TRANSFER_REMOVE = 1003,
  IDC_TRANSFER_REMOVE_ALL = 1004,
  IDC_TRANSFER_FIND = 1051,
  IDC_TRANSFER_CLOSE = 1085,
  IDC_TRANSFER_TYPE = 1131,
  IDC_TRANSFER_RUN = 1134,
  IDC_TRANSFER_OBJECTS = 1135,
  IDC_TRANSFER_DESTINATIONS = 1136,
  IDC_TRANSFER_FOUND = 1137,
  IDC_TRANSFER_TO_FILE = 1245,
};

// The database name of the slide store.
inline constexpr const char* kKivStoreDatabase = "KIVStore";

// Moves chosen slides, samples, plates and groups out of the current
// customer database: into other databases of the user, into the slide
// store, or into a satellite's transfer cabinet, at once through the
// import/export object or queued through "Ostrevan.Request.1".
class CKivStoreTransferDlg : public hostrel::CBaseDlg {
 public:
  struct TargetDatabase {
    std::string name;
    long id = 0;
    std::string siteCode;
    std::string location;
  };

  CKivStoreTransferDlg(std::string dataSource, std::string user, std::string password, int mode,
                       QWidget* parent = nullptr);
  ~CKivStoreTransferDlg() override;

  bool OnInitDialog() override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  bool SatelliteMode() const { return satelliteMode_; }
  bool QueueAllowed() const { return queueAllowed_; }
  const TargetDatabase& Current() const { return current_; }
  const std::vector<TargetDatabase>& Targets() const { return targets_; }
  // The cabinet tool's program name ("CABARC.EXE").
  void SetCabinetTool(const std::string& tool) { cabinetTool_ = tool; }

 private:
  hostrel::CSSDBGrid* Grid(int id) const { return ItemAs<hostrel::CSSDBGrid>(id); }
  void LoadDatabases();
  void LoadSatellites();
  void OnWriteToFile();
  void OnTypeClick();
  void OnFind();
  void OnTransfer();
  void OnClose();
  void EnableControls(bool enable);
  std::vector<std::string> SoldIds(const std::string& set, const char* soldClass);
  struct Destination {
    const TargetDatabase* target;
    bool satellite;
    long satelliteId;
    std::string satelliteName;
  };
  bool Destinations(std::vector<Destination>& out);
  void QueuedTransfer(const std::vector<Destination>& destinations);
  void DirectTransfer(const std::vector<Destination>& destinations);
  bool ExportToFile(const std::string& file);
  bool ImportIntoTarget(const Destination& d, const std::string& file);
  bool WriteSatelliteCabinet(const std::string& folder, const std::string& siteCode, const std::string& file);
  bool Create(platform::automation::ComPtr<porticle::IPorticleO>& object);
  bool Check(platform::automation::ComPtr<porticle::IPorticleO>& object, platform::automation::HRESULT hr,
             std::int16_t status);
  bool AddItems(char direction);

  TargetDatabase current_;
  std::string dataSource_, user_, password_;
  int mode_;
  bool satelliteMode_ = false;
  bool queueAllowed_ = false;
  int objectType_ = -1;
  std::vector<TargetDatabase> targets_;
  platform::automation::ComPtr<platform::automation::IDispatch> request_;
  std::string caption_;
  std::string cabinetTool_ = "CABARC.EXE";
  std::unique_ptr<hostrel::CDBQueryResults> destinations_;
};

}  // namespace panelry
