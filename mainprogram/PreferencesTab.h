#pragma once
// The Preferences tab of the utilities window: the element thresholds of the
// analysis prints, the preferred browser, the label printer's default label
// size and serial port, and the barcode data mode. Filled from the settings
// file, the label printer object and the registry; checked and written back
// on Apply.
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform::ui {
class CSSDBCombo;
}

namespace tessaly {

class PreferencesTab : public QWidget {
 public:
  explicit PreferencesTab(QWidget* parent = nullptr);

  QLineEdit* txtSTB;
  QLineEdit* txtCoverage;
  platform::ui::CSSDBCombo* scmbWebBrowser;
  platform::ui::CSSDBCombo* scmbLabelSize;
  platform::ui::CSSDBCombo* scmbCOMPort;
  QRadioButton* optLaboratoryMode;  // ScanMode index 0
  QRadioButton* optBrowseMode;      // ScanMode index 1
  QCheckBox* chkDebugMode;
  QLineEdit* txtPlateReportPictureSize;
  QPushButton* btnApply;
  QPushButton* cmdCancelPref;

  // Binding to the window: both flags cleared, Apply disabled.
  void InitPreferencesTab();
  void ShowPreferencesTab();
  void SavePreferences();
  void CancelPreferences();
  void SetModified(bool modified);
  void LabelSizePicked();
  void COMPortPicked();

  bool Filled() const { return filled_; }
  bool Modified() const { return modified_; }
  void ClearFilled() { filled_ = false; }
  long DataMode() const { return dataMode_; }
  // The current label size and serial port (kept with the preferences).
  std::int16_t LabelSize() const;
  std::int16_t COMPort() const;
  // Where the serial devices are listed from; "/dev" unless a test gives
  // a folder of its own.
  void SetDeviceFolder(std::filesystem::path folder) { deviceFolder_ = std::move(folder); }

 private:
  void Edited();
  bool filled_ = false;
  bool modified_ = false;
  bool filling_ = false;
  long dataMode_ = 1;
  std::filesystem::path deviceFolder_ = "/dev";
  // A device picked or typed for the current port, written on Apply.
  std::string pendingDevice_;
};

}  // namespace tessaly
