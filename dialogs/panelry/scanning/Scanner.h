#pragma once
// The workstation's slide scanner: its configuration in the machine's
// registry (PMT voltages per scan type, calibration, scanner name, which
// scanner program is installed) and the Scanner Setup dialog that edits it
// or, for the imaging dialog, picks a scan type's PMTs.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace panelry {

// The scanner configuration of this machine. Initialize runs once before
// the scan-type operations; every operation opens and closes what it uses.
class CScannerInfo {
 public:
  CScannerInfo() = default;

  // Keeps the texts, reads the scan types (trailing blanks removed) and
  // detects the scanner program; false with an empty list when the
  // database cannot be read (the registry operations work all the same).
  bool Initialize(const std::string& connect, const std::string& customerId, const std::string& slideId);

  // The index-th scan type and its two stored PMTs ("Not Set" when missing
  // or empty, blanks kept); 1 only when both were stored.
  int GetScanTypePMTs(int index, std::string& name, std::string& pmt1, std::string& pmt2) const;
  // Writes both PMTs of the index-th scan type (empty ones too), stopping at
  // the first write that fails; 1 written, 0 when a write failed or there is
  // no such scan type.
  int SetScanTypePMTs(int index, const std::string& pmt1, const std::string& pmt2);
  // PMT1 and PMT2 of the scan type, trimmed, or "Not Set"; 1 when both are set.
  int LoadScanTypePMTs(const std::string& scanType);

  // The PMT last typed at scan time: channel 1 "PMT1", any other "PMT2".
  std::string CustomPMT(int channel, const std::string* newValue = nullptr);
  // With stamp, stores the server's date first; the stored date or "Not Set".
  std::string CalibrationDate(bool stamp);
  std::string ScannerName(const std::string* newName = nullptr);
  std::string CalibrationName(const std::string* newName = nullptr);
  // -1 only reads, 0 stores "0", any other value "1". -1 when nothing is
  // stored, 0 for "0", 1 for any other text.
  int AllowPMTEditing(int setting);
  // A value below the configuration's key, written when a new value is
  // given, then read (empty when missing).
  std::string RegistryValue(const std::string& subkey, const std::string& valueName,
                            const std::string* newValue = nullptr);

  // The slide's hybridization type; false when the slide has none.
  bool GetHybType(int& hybTypeId, std::string& name) const;
  bool GetScanTypeForHybType(int hybTypeId, int& scanTypeId, std::string& name) const;

  // The installed scanner program: 3 GenePix (App Paths), 2 GenePix (its own
  // key or its fixed folder), 1 KIVScan, 4 "scanner.exe" in the client
  // folder, 0 none (path then the last one tried).
  static int DetectScanner(std::string& path);

  const std::vector<std::string>& ScanTypes() const { return scanTypes_; }
  bool Initialized() const { return initialized_ != 0; }
  bool PMTsSet() const { return pmtsSet_ != 0; }
  const std::string& PMT1() const { return pmt1_; }
  const std::string& PMT2() const { return pmt2_; }
  int ScannerKind() const { return scannerKind_; }
  const std::string& ScannerPath() const { return scannerPath_; }

 private:
  bool WriteValue(const std::string& subkey, const std::string& valueName, const std::string& value);
  std::string ReadValue(const std::string& subkey, const std::string& valueName) const;

  std::vector<std::string> scanTypes_;
  int initialized_ = 0;
  int pmtsSet_ = 0;
  std::string connect_, customerId_, slideId_;
  std::string pmt1_, pmt2_;
  int scannerKind_ = -1;
  std::string scannerPath_;
};

// Whether a PMT text is a voltage from 200 to 1000; the suffix to put after
// the value's name: " is okay.", " must be a number" or " must be between
// 200 and 1000".
bool ValidatePMTValue(const std::string& text, std::string& suffix);

// Control ids of the Scanner Setup dialog.
enum : int {
  IDC_SCANNER_GRID = 1001,
  IDC_SCANNER_ALLOWEDIT = 1002,
  IDC_SCANNER_NAME_LABEL = 1003,
  IDC_SCANNER_NAME = 1004,
  IDC_SCANNER_UPDATE_GROUP = 1005,
  IDC_SCANNER_DATE_LABEL = 1006,
  IDC_SCANNER_DATE = 1007,
  IDC_SCANNER_CALNAME_LABEL = 1008,
  IDC_SCANNER_CALNAME = 1009,
  IDC_SCANNER_NOTE = 1010,
};

// Scanner Setup (modal). Mode 0 edits the configuration and saves it on OK;
// mode 1 lets the imaging dialog pick a scan type, whose PMTs PMT1 and PMT2
// hold after OK.
class CScannerSetupDlg : public platform::ui::Dialog {
 public:
  explicit CScannerSetupDlg(QWidget* parent = nullptr, int mode = 0);

  const std::string& PMT1() const { return pmt1_; }
  const std::string& PMT2() const { return pmt2_; }
  int Mode() const { return mode_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  // The message of the first row whose PMTs are refused; empty when all pass.
  std::string ValidatePMTGrid() const;
  std::string Cell(int row, int column) const;
  bool Save();

  std::string date_, pmt1_, pmt2_;
  std::string scannerName_, calibrationName_;
  int allowEditing_ = 0;
  CScannerInfo info_;
  int mode_;
};

}  // namespace panelry
