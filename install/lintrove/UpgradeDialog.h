#pragma once
// The upgrade dialog: its fields, the survey that fills its list and the run
// that its Upgrade button starts (UpgradeRun.cpp).

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QTreeWidget;

namespace lintrove {

enum ControlId : int {
  IDC_DATABASES = 1000,
  IDC_STATUS = 1001,
};

// Keys of the database rows; customer databases carry their object id.
enum DatabaseKey : long {
  kConfig = -1,
  kProduction = -2,
  kAnnotation = -3,
  kSequence = -4,
  kStatistics = -5,
  kSampleData = -6,
};

class CUpgradeDlg : public platform::ui::Dialog {
 public:
  CUpgradeDlg(const std::string& targetVersion, const std::string& dataSource, const std::string& adminUser,
              const std::string& adminPassword, const std::string& scriptFolder, bool selective, int siteType,
              QWidget* parent);

  bool Succeeded() const { return succeeded_; }
  bool Finished() const { return finished_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  // Survey
  void Survey();
  void AddRow(const std::string& name, long key);
  // The version of a database's tblDBInfo read with the administrator login;
  // empty when it cannot be read (the database is then taken as missing).
  std::string ReadVersion(const std::string& database) const;
  bool IsTarget(const std::string& version) const;

  // Run
  void OnUpgrade();
  int RunUpgrade();
  bool RunAction(long key, bool exists);
  int RunScript(const std::string& database, const std::string& file, bool upgrade);
  int CreateCoreDatabase(const std::string& database, const std::string& buildScript);
  int BuildCoreDatabase(const std::string& database, const std::string& buildScript, long dataMb);
  int RebuildSampleData();
  int LoadAnnotations();
  int UpdatePrivileges(int siteType);
  int AssignPeopleBarcodes();
  int GrantAllPeople(long objectId);
  void SetBulkCopyOption(const std::string& database, bool on);
  void CorrectProductionVersion();
  // Runs one statement with the administrator login; false on a failure.
  bool RunAsAdministrator(const std::string& sql) const;
  void WriteWrongVersion(const std::string& database, const std::string& version);

  // Log
  void Log(const std::string& line);
  void LogStep(const char* format, const std::string& database);  // with date and time
  void LogResult(const std::string& database, bool ok);

  QTreeWidget* List() const;
  int RowCount() const;

  std::string target_, dataSource_, adminUser_, adminPassword_, adminConnect_, scriptFolder_;
  bool selective_ = false;
  int siteType_ = 0;
  int serverMajor_ = 0;
  std::vector<std::string> ladder_;
  int needWork_ = 0, rows_ = 0, attempted_ = 0, upgraded_ = 0;
  bool configNeedsUpgrade_ = false;
  bool productionNeedsCorrection_ = false;
  bool finished_ = false, succeeded_ = false;
  std::string current_;
  std::string log_;
};

}  // namespace lintrove
