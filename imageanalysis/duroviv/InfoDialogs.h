#pragma once
// The KIV information dialog (the slide's layout, measured spacing, scan
// information and three run options) and the element information dialog
// (an element's pictures and values, stepped with the arrows).

#include <memory>
#include <string>

#include "imageanalysis/duroviv/Grid.h"
#include "platform/ui/Dialog.h"

namespace duroviv {

// State of the shell that the dialogs show and change.
struct ShellState {
  bool manualGridding = false;
  int arrayerElementSpacing = 175;    // microns, after the document is cleared
  double elementX = 0, elementY = 0;  // the current element position
};
ShellState& Shell();
// The program-wide default geometry the dialog changes when no recordings
// are loaded.
Geometry& DefaultLayout();
// A value of the machine settings (SOFTWARE\Brontel\Arrabel\Setup of
// the machine); empty when missing.
std::string MachineSetupValue(const char* name);
// The remote group of the machine settings; empty when none is configured.
std::string RemoteGroup();

enum KivInfoControl {
  kAryHorz = 1080,
  kAryHorzSpin = 1081,
  kAryVert = 1082,
  kAryVertSpin = 1083,
  kElmHorz = 1084,
  kElmHorzSpin = 1085,
  kElmVert = 1086,
  kElmVertSpin = 1087,
  kDistanceX = 1105,
  kDistanceY = 1106,
  kElementSize = 1124,
  kWave1 = 1346,
  kPmt1 = 1343,
  kLaser1 = 1342,
  kWave2 = 1345,
  kPmt2 = 1340,
  kLaser2 = 1341,
  kTemperature = 1344,
  kResolution = 1350,
  kArrayerSpacing = 1351,
  kQueue = 1348,
  kManualGridding = 1349,
  kDualDetrending = 1347,
};

class KivInfoDialog : public platform::ui::Dialog {
 public:
  KivInfoDialog();
  int readOnly = 0;
  int border = 0, aryVert = 0, aryHorz = 0, elmVert = 0, elmHorz = 0;
  int queue = 0, manualGridding = 0, dualDetrending = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;
};
// The one dialog object of the process (its check boxes keep their state).
KivInfoDialog& KivInformation();

enum ElementInfoControl {
  kPicture1 = 1151,
  kPicture2 = 1153,
  kSignal1 = 1169,
  kSignalCount1 = 1172,
  kBackground1 = 1170,
  kBackgroundCount1 = 1171,
  kPlane1 = 1173,
  kSignal2 = 1174,
  kSignalCount2 = 1175,
  kBackground2 = 1176,
  kBackgroundCount2 = 1177,
  kPlane2 = 1178,
  kRatio = 1230,
  kSubarray = 1183,
  kRow = 1184,
  kColumn = 1185,
  kRight = 1179,
  kLeft = 1180,
  kDown = 1181,
  kUp = 1182,
};

class PixelValuesDialog;

class ElementInfoDialog : public platform::ui::Dialog {
 public:
  ElementInfoDialog();
  ~ElementInfoDialog() override;
  // Counted with the control ring: with a border the first real element is 1.
  int subarray = 0, column = 0, row = 0;
  bool developerView = false;
  // Moves one element (kLeft, kUp, kRight, kDown); false at the edge.
  bool Step(int direction);
  // Refreshes the values and pictures for the current element.
  void ShowElement();
  // The element record of the dialog's position; -1 when there is none.
  int RecordIndex() const;
  PixelValuesDialog* PixelValues() const { return pixelValues_.get(); }

 protected:
  bool OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void Dismiss();
  std::unique_ptr<PixelValuesDialog> pixelValues_;
  int framedColumn_ = -1, framedRow_ = -1;
};
// Opens the dialog on an element, or moves the open one there.
ElementInfoDialog* OpenElementInformation(int subarray, int column, int row, QWidget* owner = nullptr);
// The open dialog, null when none.
ElementInfoDialog* OpenElementDialog();
// The developer view is unlocked when the code typed into the user's
// setting SHOW_DLGELVAL has the SHA-256 hash kept in the machine settings.
bool DeveloperViewUnlocked();

}  // namespace duroviv
