#pragma once
// The compression job dialog: choose a validated or active 96-well plate set,
// make jobs for it, send the request to the liquid-handling program and read
// its result into compressed plate sets.

#include <memory>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "receiving/receiving/Compression.h"

namespace receiving {

enum CompressionControl : int {
  IDC_COMPRESS_JOB = 1053,
  IDC_COMPRESS_NEW = 1106,
  IDC_COMPRESS_STATUS = 1107,
  IDC_COMPRESS_UPDATE = 1099,
  IDC_COMPRESS_SOURCE = 1218,
  IDC_COMPRESS_COMPRESSED = 1219,
  IDC_COMPRESS_REPLICATES = 1100,
  IDC_COMPRESS_REPLICATES_SPIN = 1091,
  IDC_COMPRESS_VOLUME = 1094,
  IDC_COMPRESS_VOLUME_SPIN = 1093,
  IDC_COMPRESS_MACHINE = 1108,
  IDC_COMPRESS_TECHNICIAN = 1006,
  IDC_COMPRESS_NOTES = 1005,
  IDC_COMPRESS_REQUEST = 1007,
  IDC_COMPRESS_RESULT = 1097,
  IDC_COMPRESS_PLATES = 1101,
  IDC_COMPRESS_GENERATE = 1130,
  IDC_COMPRESS_PRINT = 1102,
};

class CCompressPlateSetDlg : public hostrel::CBaseDlg {
 public:
  explicit CCompressPlateSetDlg(QWidget* parent = nullptr);
  ~CCompressPlateSetDlg() override;

  const CompressionJob& Job() const { return job_; }
  const CompressionSource& Source() const { return source_; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Grid() const;
  void LoadSources();
  void ChooseSource(int row);
  void LoadSourceLists();
  void ChooseJob(int row);
  void TypedJob();
  void ShowJob();
  void Enable(bool editable);
  void SavePrompt();
  void RefreshJobRow();
  void New();
  void Generate();
  void UpdateStatus();
  void Print();

  std::string customerId_, customerDatabase_, serverPath_;
  CompressionSource source_;
  CompressionJob job_;
  int loading_ = 0;
  std::unique_ptr<hostrel::CDBQueryResults> sources_, compressed_, jobs_, plates_;
};

// Runs the dialog modally; its result.
int RunCompressPlateSetDialog(QWidget* parent);

}  // namespace receiving
