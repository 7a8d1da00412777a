#pragma once
// The plate quantitation job dialog and its job object. Private to the
// library; the export and the tests use them.

#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"

namespace processing {

enum PicogreenControl : int {
  IDC_PLATE_SET = 1001,
  IDC_SET_NAME = 1002,
  IDC_SET_DESIGN = 1003,
  IDC_SET_COUNT = 1004,
  IDC_JOB_PLATES = 1005,
  IDC_CREATE_JOB = 1006,
  IDC_FIND_SET = 1007,
};

// The plates of the jobs to create, each with its sampled column.
class CPicogreenJob {
 public:
  struct Entry {
    long plateId;
    std::string barcode;
    int column;  // 1 to 12
  };

  void SetCustomerId(const std::string& customerId) { customerId_ = customerId; }
  // Appends a plate with a column drawn at random.
  void AddPlate(long plateId, const std::string& barcode);
  const std::vector<Entry>& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  // Raises and reads the job counter in one transaction on a connection of
  // its own; the new id, or 0 when it could not be had.
  long NewJobId(const std::string& connect);
  // One job per twelve plates in order (the last takes the rest), each in
  // one transaction: the number of jobs written, or -1 after the message of
  // the job that failed (the jobs before it stay, nothing of it does).
  int CreateJobs(const std::string& connect);

 private:
  // Raises and reads the job counter inside the caller's transaction; 0 with
  // the reason in error.
  long ReserveJobId(shared::CDatabase& db, std::string& error);

  std::string customerId_;
  long jobId_ = 0;
  std::vector<Entry> entries_;
};

class CPicogreenDlg : public hostrel::CBaseDlg {
 public:
  explicit CPicogreenDlg(QWidget* parent = nullptr);
  ~CPicogreenDlg() override;

  long PlateSetId() const { return plateSetId_; }
  // "Create Picogreen Job": the number of jobs written (-1 after an error).
  int CreateJobs();
  hostrel::CDBQueryResults& PlateSets() { return sets_; }
  hostrel::CDBQueryResults& Plates() { return plates_; }

 protected:
  bool OnInitDialog() override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

 private:
  hostrel::CSSDBCombo* Combo() const;
  hostrel::CSSDBGrid* Grid() const;
  void LoadPlateSets();
  void RequestPlates();
  void SetChanged();
  void ShowSelection();

  std::string customerId_, databaseName_, connect_;
  hostrel::CDBQueryResults sets_, plates_;
  long plateSetId_ = 0;
  std::string setName_, designBarcode_;
  CPicogreenJob job_;
  bool showing_ = false;
};

}  // namespace processing
