#pragma once
// The preferences sheet of developer mode: four pages that edit the run's
// analysis settings. A page's values are stored when the user leaves it for
// another page and when the sheet is closed with OK; Cancel drops only the
// edits of the page on display.

#include <QDialog>
#include <array>

#include "platform/ui/Dialog.h"

class QTabWidget;

namespace duroviv {

enum PreferenceControl {
  // Preprocessing
  kMedianFilter = 1056,
  kGaussian = 1021,
  kSigma = 1009,
  kMorphological = 1029,
  kRadius = 1012,
  kRadiusSpin = 1214,
  // Localization
  kFixedCutOff = 1233,
  kCutOffLevel = 1024,
  kAutomaticCutOff = 1232,
  kBinaryOpening = 1231,
  kMajorityFilter = 1297,
  kSpeckleRemoval = 1298,
  kHaloRemoval = 1204,
  kMinSize = 1034,
  kMinSizeSpin = 1218,
  kMaxSize = 1036,
  kMaxSizeSpin = 1219,
  kAttemptAutoGrid = 1316,
  // Analysis
  kPerformAnalysis = 1296,
  kFractionFrom = 1226,
  kFractionFromSpin = 1328,
  kFractionTo = 1326,
  kFractionToSpin = 1327,
  kStandardDefault = 1125,
  kStandardDefaultSpin = 1251,
  // Display
  kShowNone = 1308,
  kShowComposite = 1302,
  kShowNoiseReduction = 1093,
  kShowLeveling = 1303,
  kShowSegmentation = 1317,
  kShowElementCleanup = 1306,
  kShowBinaryCleanup = 1305,
  kShowMasks = 1304,
  kElementSelection = 1307,
  kLinearGray = 1309,
  kLinearColor = 1310,
  kLog2Gray = 1311,
  kLog2Color = 1312,
  kCustomColor = 1314,
  kColourTableFile = 1315,
  kLoadColourTable = 1313,
};

// One page: its members are the settings' fields, exchanged both ways.
class PreferencePage : public platform::ui::Dialog {
 public:
  PreferencePage(int index);
  int Index() const { return index_; }
  // Reads the controls into the settings; false when a value is refused.
  bool Store() { return UpdateData(true); }
  void Show() { UpdateData(false); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  // Enter and Esc belong to the sheet.
  void OnOK() override;
  void OnCancel() override;

 private:
  int index_;
};

class PreferencesSheet : public QDialog {
  Q_OBJECT

 public:
  explicit PreferencesSheet(QWidget* parent = nullptr);
  // Shows every page's values and opens on the first page.
  void Prepare();
  // Prepare, then runs modally: IDOK or IDCANCEL.
  int DoModal();
  PreferencePage& Page(int index) { return *pages_[index]; }
  int CurrentPage() const;
  void SelectPage(int index);
  // The sheet's OK and Cancel buttons.
  void Ok();
  void Cancel();

 private:
  void PageChanged(int index);
  QTabWidget* tabs_;
  std::array<PreferencePage*, 4> pages_{};
  int shown_ = 0;
  int result_ = 0;
};
// The one sheet of the process.
PreferencesSheet& Preferences();

}  // namespace duroviv
