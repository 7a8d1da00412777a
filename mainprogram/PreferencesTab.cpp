/*
 * Builds the Preferences tab, fills it from the stored settings and writes the edited values back.
 * ShowPreferencesTab loads the fields, user edits then mark the tab modified and enable Apply, and
 * both Apply and Cancel end by loading the fields again. While filling_ is set, the change
 * handlers ignore the signals that filling itself causes, and until filled_ is set, edits and
 * Apply have no effect. The picked label size and port live in the preferences module, whereas the
 * data mode and a pending device path stay in the tab until Apply.
 */
#include "mainprogram/PreferencesTab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Preferences.h"
#include "platform/core/Automation.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Registry.h"
#include "platform/core/SerialPorts.h"
#include "platform/ui/grid/DataWidgets.h"

namespace tessaly {

namespace au = platform::automation;
using platform::ui::CSSDBCombo;

namespace {

constexpr const char* kSetupKey = "Software\\Brontel\\Arrabel\\Setup";

// The number in its usual decimal text ("0.1", "100").
std::string NumberText(double v) {
  std::ostringstream out;
  // Keeps the decimal point whatever the global locale is, so the limits in the messages read
  // "0.1" and not "0,1".
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

// The text as a number when all of it is one (blanks around allowed).
std::optional<double> ToNumber(const std::string& text) {
  au::HRESULT hr = au::S_OK;
  double v = au::Variant(text).ToDouble(&hr);
  // Infinities and NaN are refused here, so the range checks in SavePreferences only meet ordinary
  // numbers.
  if (au::FAILED(hr) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Selects the first row whose cell equals id, else the first that equals fallback, else row 0. For
// the port list, id "7" with fallback "2" finds no "7" and selects the row of port 2. An empty
// list is left alone.
void SelectRow(CSSDBCombo* combo, int column, const std::string& id, const std::string& fallback) {
  long found = -1, fallbackRow = -1;
  for (long row = 0; row < combo->GetRows(); ++row) {
    std::string cell = combo->CellText(row, column);
    if (cell == id && found < 0) found = row;
    if (cell == fallback && fallbackRow < 0) fallbackRow = row;
  }
  long row = found >= 0 ? found : fallbackRow >= 0 ? fallbackRow : 0;
  if (row >= combo->GetRows()) return;
  combo->SetBookmark(combo->AddItemBookmark(row));
  combo->SetText(combo->CellText(row, 0));
}

// Replaces the columns in the given order. A hidden second column carries the id that the pick
// handlers read with CellText(row, 1), so its position must stay 1.
void SetColumns(CSSDBCombo* combo, std::initializer_list<std::pair<const char*, bool>> columns) {
  platform::ui::CSSColumns cols = combo->GetColumns();
  cols.RemoveAll();
  short index = 0;
  for (const auto& [caption, visible] : columns) {
    platform::ui::CSSColumn c = cols.Add(index++);
    c.SetCaption(caption);
    c.SetVisible(visible);
  }
}

void RemoveRows(CSSDBCombo* combo) {
  while (combo->GetRows() > 0) combo->RemoveItem(0);
}

}  // namespace

// --- The tab ---

PreferencesTab::PreferencesTab(QWidget* parent)
    : QWidget(parent),
      txtSTB(new QLineEdit),
      txtCoverage(new QLineEdit),
      scmbWebBrowser(new CSSDBCombo),
      scmbLabelSize(new CSSDBCombo),
      scmbCOMPort(new CSSDBCombo),
      optLaboratoryMode(new QRadioButton("Laboratory Mode")),
      optBrowseMode(new QRadioButton("Browse Mode")),
      chkDebugMode(new QCheckBox("Debug Mode")),
      txtPlateReportPictureSize(new QLineEdit),
      btnApply(new QPushButton("&Apply")),
      cmdCancelPref(new QPushButton("Ca&ncel")) {
  setObjectName("tabPrefs");
  txtSTB->setObjectName("txtSTB");
  txtCoverage->setObjectName("txtCoverage");
  scmbWebBrowser->setObjectName("scmbWebBrowser");
  scmbLabelSize->setObjectName("scmbLabelSize");
  scmbCOMPort->setObjectName("scmbCOMPort");
  chkDebugMode->setObjectName("chkDebugMode");
  txtPlateReportPictureSize->setObjectName("txtPlateReportPictureSize");
  btnApply->setObjectName("btnApply");
  cmdCancelPref->setObjectName("cmdCancelPref");

  SetColumns(scmbWebBrowser, {{"Browser", true}});
  // The desktop's opener stands in for the two Windows browsers.
  scmbWebBrowser->AddItem(kSystemBrowser);
  SetColumns(scmbLabelSize, {{"Label Size", true}, {"LabelSizeID", false}});
  SetColumns(scmbCOMPort, {{"COM Port", true}, {"ID", false}});
  scmbLabelSize->SetListAutoValidate(true);
  scmbCOMPort->SetListAutoValidate(true);

  auto group = [](const char* caption) {
    auto* g = new QGroupBox(caption);
    new QGridLayout(g);
    return g;
  };
  auto row = [](QGroupBox* g, const char* label, QWidget* field, const char* after = nullptr) {
    auto* grid = static_cast<QGridLayout*>(g->layout());
    int line = grid->rowCount();
    grid->addWidget(new QLabel(label), line, 0);
    grid->addWidget(field, line, 1);
    if (after) grid->addWidget(new QLabel(after), line, 2);
  };
  QGroupBox* adjustment = group("Default Adjustment Parameters");
  row(adjustment, "Signal to Background Minimum", txtSTB);
  row(adjustment, "Element Area Minimum %", txtCoverage);
  QGroupBox* browser = group("Web Browser");
  row(browser, "Preferred Browser", scmbWebBrowser);
  QGroupBox* printer = group("Barcode Printer");
  row(printer, "Label Size", scmbLabelSize);
  row(printer, "Serial Port", scmbCOMPort);
  auto* mode = new QGroupBox(" Barcode Data Mode ");
  auto* modeLayout = new QVBoxLayout(mode);
  modeLayout->addWidget(optLaboratoryMode);
  modeLayout->addWidget(optBrowseMode);
  // The button ids 0 and 1 are not the stored modes: Laboratory is mode 2 and Browse is mode 1 in
  // dataMode_.
  auto* scanMode = new QButtonGroup(this);
  scanMode->addButton(optLaboratoryMode, 0);
  scanMode->addButton(optBrowseMode, 1);
  QGroupBox* client = group("Client Configuration");
  // Hiding the group does not take its picture size out of use: the field is still filled, and
  // checked and saved on Apply.
  client->setVisible(false);
  static_cast<QGridLayout*>(client->layout())->addWidget(chkDebugMode, 0, 0);
  row(client, "Plate Report Picture Size", txtPlateReportPictureSize, "Inches");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnApply);
  buttons->addWidget(cmdCancelPref);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(adjustment);
  layout->addWidget(browser);
  layout->addWidget(printer);
  layout->addWidget(mode);
  layout->addWidget(client);
  layout->addStretch();
  layout->addLayout(buttons);

  for (QLineEdit* edit : {txtSTB, txtCoverage, txtPlateReportPictureSize})
    connect(edit, &QLineEdit::textChanged, this, [this] { Edited(); });
  connect(scmbWebBrowser, &CSSDBCombo::RowColChange, this, [this] { Edited(); });
  connect(scmbWebBrowser, &CSSDBCombo::TextChanged, this, [this] { Edited(); });
  connect(scmbLabelSize, &CSSDBCombo::RowColChange, this, [this] {
    if (!filling_) LabelSizePicked();
  });
  connect(scmbCOMPort, &CSSDBCombo::RowColChange, this, [this] {
    if (!filling_) COMPortPicked();
  });
  // A device path typed into the box stands for the current port's device.
  connect(scmbCOMPort, &CSSDBCombo::TextChanged, this, [this] {
    // Filling sets this box's text to a row caption such as "COM 2  ...". Without the guard that
    // caption would be taken for a typed device path.
    if (filling_) return;
    pendingDevice_ = scmbCOMPort->GetText();
    SetModified(true);
  });
  connect(chkDebugMode, &QCheckBox::clicked, this, [this] { Edited(); });
  connect(optLaboratoryMode, &QRadioButton::clicked, this, [this] {
    // Clicking the mode that is already active must not enable Apply.
    if (filling_ || dataMode_ == 2) return;
    dataMode_ = 2;
    SetModified(true);
  });
  connect(optBrowseMode, &QRadioButton::clicked, this, [this] {
    if (filling_ || dataMode_ == 1) return;
    dataMode_ = 1;
    SetModified(true);
  });
  connect(btnApply, &QPushButton::clicked, this, [this] { SavePreferences(); });
  connect(cmdCancelPref, &QPushButton::clicked, this, [this] { CancelPreferences(); });
}

std::int16_t PreferencesTab::LabelSize() const {
  return CurrentLabelSize();
}

std::int16_t PreferencesTab::COMPort() const {
  return CurrentCOMPort();
}

void PreferencesTab::Edited() {
  if (!filling_) SetModified(true);
}

// Returns the tab to its unfilled state. The button is disabled directly because SetModified does
// nothing once filled_ is false.
void PreferencesTab::InitPreferencesTab() {
  filled_ = false;
  modified_ = false;
  btnApply->setEnabled(false);
}

// Ignored until the tab has been filled, so Apply cannot become enabled over fields that hold no
// loaded values.
void PreferencesTab::SetModified(bool modified) {
  if (!filled_) return;
  modified_ = modified;
  btnApply->setEnabled(modified);
}

void PreferencesTab::ShowPreferencesTab() {
  // Set before the first field changes, because the text, row and selection changes below raise
  // the same signals as a user's edits.
  filling_ = true;
  // A stored single that does not convert reads as its default (see the
  // preference table), so one bad key cannot keep the tab from showing.
  txtPlateReportPictureSize->setText(QString::fromStdString(GetPreference(kPrefPlateReportPictureSize).ToString()));
  txtSTB->setText(QString::fromStdString(GetPreference(kPrefSTBThreshold).ToString()));
  txtCoverage->setText(QString::fromStdString(GetPreference(kPrefAreaThreshold).ToString()));
  scmbWebBrowser->SetText(GetPreference(kPrefBrowser).ToString());

  RemoveRows(scmbLabelSize);
  for (const char* r : {"3/4 in X 5/8 in\t0", "2 in X 1 in\t1", "2 in X 1/4 in\t2", "3/4 X 5/8 w/ circles\t3"})
    scmbLabelSize->AddItem(r);
  // The fallbacks 0 and 2 equal the fallback ids given to SelectRow below. Both loads must come
  // before those calls, which select by the current values.
  if (!LoadDefaultLabelSize()) SetCurrentLabelSize(0);
  if (!LoadDefaultCOMPort()) SetCurrentCOMPort(2);
  // The ports 1 to 4, the ports the label printer takes, each with its
  // device and marked when this machine lacks it. Then every other serial
  // device of the machine: picked, it becomes the current port's device.
  RemoveRows(scmbCOMPort);
  // Filling again drops a device that was picked or typed but not applied.
  pendingDevice_.clear();
  std::vector<std::string> shownDevices;
  for (int port = 1; port <= 4; ++port) {
    const bool present = platform::SerialPortPresent(port);
    // Remembered so that the loop over the machine's devices does not list the device of port 1 to
    // 4 a second time.
    shownDevices.push_back(platform::SerialDevicePath(port));
    scmbCOMPort->AddItem("COM " + std::to_string(port) + "  " + shownDevices.back() +
                         (present ? "" : " (not present)") + "\t" + std::to_string(port));
  }
  // These rows use the device path as their id too, and COMPortPicked tells them from the numbered
  // ports by the leading slash.
  for (const std::string& device : platform::ListSerialDevices(deviceFolder_))
    if (std::find(shownDevices.begin(), shownDevices.end(), device) == shownDevices.end())
      scmbCOMPort->AddItem(device + "\t" + device);
  SelectRow(scmbLabelSize, 1, std::to_string(CurrentLabelSize()), "0");
  SelectRow(scmbCOMPort, 1, std::to_string(CurrentCOMPort()), "2");

  // A value of any type counts as present; only a number gives a mode.
  const platform::HKEY& root = platform::HKEY_LOCAL_MACHINE;
  bool present = !GetRegistryValue(root, kSetupKey, "DataMode", kRegText, au::Variant("")).ToString().empty() ||
                 !GetRegistryValue(root, kSetupKey, "DataMode", kRegNumber, au::Variant()).IsEmpty();
  // Without a numeric value the mode is 1. A number other than 1 shows as Laboratory Mode but
  // stays in dataMode_ as read, so a stored 3 is written back as 3 unless a mode is clicked.
  dataMode_ = present ? GetRegistryValue(root, kSetupKey, "DataMode", kRegNumber, au::Variant(1)).ToInt32() : 1;
  (dataMode_ == 1 ? optBrowseMode : optLaboratoryMode)->setChecked(true);
  filling_ = false;
  // Set last, so that SetModified and SavePreferences work only once the fields hold loaded
  // values.
  filled_ = true;
}

// Checks and stores each field in turn, then sends the label size, device, port and data mode to
// their own stores, reporting each failure by itself. The closing refill shows what is really
// stored, so a refused entry gives way to the earlier value.
void PreferencesTab::SavePreferences() {
  if (!filled_) return;
  try {
    // Each check stands alone: a refused value does not keep the others.
    const std::string size = txtPlateReportPictureSize->text().toStdString();
    std::optional<double> pictureSize = ToNumber(size);
    // Compared as float so that the limits themselves pass: 0.1f is slightly above the double 0.1,
    // so a typed "0.1" would fail the lower limit if compared as a double.
    if (pictureSize && static_cast<float>(*pictureSize) >= 0.1f && static_cast<float>(*pictureSize) <= 0.3f) {
      SetPreference(au::Variant(size), kPrefPlateReportPictureSize);
    } else {
      // One message serves a number out of range, the other a text that is no number.
      ShowMessage(std::string(pictureSize
                                  ? "The setting for plate report picture sizes must range from "
                                  : "The setting for plate report picture sizes must be a number ranging from ") +
                  NumberText(0.1) + " to " + NumberText(0.3) + ".");
    }
    const std::string stb = txtSTB->text().toStdString();
    std::optional<double> stbValue = ToNumber(stb);
    // Zero is accepted, and there is no upper limit.
    if (stbValue && *stbValue >= 0) {
      SetPreference(au::Variant(stb), kPrefSTBThreshold);
    } else {
      ShowMessage(stbValue ? "The signal to background value must be greater or equal to 0."
                           : "The signal to background value must be a number greater or equal to 0.");
      txtSTB->setFocus();
    }
    const std::string coverage = txtCoverage->text().toStdString();
    std::optional<double> coverageValue = ToNumber(coverage);
    if (coverageValue && *coverageValue >= 0 && *coverageValue <= 100) {
      SetPreference(au::Variant(coverage), kPrefAreaThreshold);
    } else {
      ShowMessage(std::string(coverageValue ? "The element area coverage percentage value must range from "
                                            : "The element area coverage percentage value must be a number ranging "
                                              "from ") +
                  NumberText(0) + " to " + NumberText(100) + ".");
      // Runs after the same step for txtSTB, so when both values are refused the focus is asked
      // for here last.
      txtCoverage->setFocus();
    }
    SetPreference(au::Variant(scmbWebBrowser->GetText()), kPrefBrowser);
    // Stores the size that LabelSizePicked already made current; the combo box is not read again.
    if (std::string r = SaveDefaultLabelSize(); !r.empty())
      platform::MessageBox("Problem saving Label Size.\r" + r, ProgramTitle(), platform::MB_OK);
    std::string typed = pendingDevice_;
    // An empty or blank entry leaves the port's device as it is. A path such as /dev/ttyUSB1 with
    // port 2 current becomes the device of port 2, while the port number is saved separately
    // below.
    const std::string device = shared::Trim(typed);
    if (!device.empty() && device.front() != '/')
      ShowMessage("The serial port must be a device path such as /dev/ttyUSB0.");
    else if (!device.empty() && !platform::SetSerialDevicePath(CurrentCOMPort(), device))
      ShowMessage("Unable to update the Registry settings.\r\nPlease contact the system adminstrator.");
    if (std::string r = SaveDefaultCOMPort(); !r.empty())
      platform::MessageBox("Problem saving COM Port setting.\r" + r, ProgramTitle(), platform::MB_OK);
    // The open dialogs are reset only after the new mode has been stored. The write fails if the
    // setup key does not exist, since SetRegistryValue does not create it.
    if (SetRegistryValue(platform::HKEY_LOCAL_MACHINE, kSetupKey, "DataMode", kRegNumber,
                         au::Variant(static_cast<std::int32_t>(dataMode_))))
      ResetOpenDialogs();
    else
      ShowMessage("Unable to update the Registry settings.\r\nPlease contact the system adminstrator.");
  } catch (...) {
  }
  // Must come before SetModified, because the refill replaces the fields while only the call after
  // it disables Apply.
  ShowPreferencesTab();
  SetModified(false);
}

// Loading again also undoes picks in the label size and port lists: those changed the current
// values at once, and the fill replaces them with the printer's defaults or the fallbacks.
void PreferencesTab::CancelPreferences() {
  ShowPreferencesTab();
  SetModified(false);
}

void PreferencesTab::LabelSizePicked() {
  QVariant bookmark = scmbLabelSize->GetBookmark();
  if (bookmark.isNull()) return;
  long row = scmbLabelSize->AddItemRowIndex(bookmark);
  // The leading "0" makes an empty cell read as 0 instead of making stoi throw, and does not alter
  // a number: "3" becomes "03", still 3.
  std::int16_t picked = static_cast<std::int16_t>(std::stoi("0" + scmbLabelSize->CellText(row, 1)));
  // Picking the current size again is no change, so Apply stays as it was.
  if (picked == CurrentLabelSize()) return;
  SetCurrentLabelSize(picked);
  SetModified(true);
}

void PreferencesTab::COMPortPicked() {
  QVariant bookmark = scmbCOMPort->GetBookmark();
  if (bookmark.isNull()) return;
  long row = scmbCOMPort->AddItemRowIndex(bookmark);
  const std::string id = scmbCOMPort->CellText(row, 1);
  // A row with a device path keeps the port number; only the device that Apply will assign to that
  // port changes.
  if (!id.empty() && id.front() == '/') {
    pendingDevice_ = id;
    SetModified(true);
    return;
  }
  // Cleared before the comparison below, so picking the current port again still drops a device
  // chosen earlier.
  pendingDevice_.clear();
  std::int16_t picked = static_cast<std::int16_t>(std::stoi("0" + id));
  if (picked == CurrentCOMPort()) return;
  SetCurrentCOMPort(picked);
  SetModified(true);
}

}  // namespace tessaly
