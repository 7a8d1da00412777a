/*
 * Runs two windows. One shows a slide's scan data and edits its grid counts and run options,
 * reading and writing the document's geometry once recordings are loaded and the default layout
 * before that. The other shows the measurements and pictures of one grid element. Its position is
 * subarray, column and row; Step moves it for the buttons and the arrow keys, and ShowElement then
 * works out rectangle, record, texts and pictures afresh from the document and the analysis. A
 * file-level pointer, openElement, lets callers reuse the element window that is already open. An
 * unlocked developer view adds a window of pixel values.
 */
#include "imageanalysis/duroviv/InfoDialogs.h"

#include <QCryptographicHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/PixelValues.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Registry.h"
#include "platform/ui/DataExchange.h"

namespace duroviv {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;

constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

// A key that cannot be opened, a value that cannot be read and an empty value all come back as an
// empty string, so callers test empty() for "not configured".
std::string MachineValue(const char* name) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS)
    return {};
  std::string value;
  // Clearing makes the result empty whatever the failed query wrote; without an early return here,
  // the key is closed on either outcome.
  if (platform::RegQueryStringValue(key, name, &value) != platform::ERROR_SUCCESS) value.clear();
  platform::RegCloseKey(key);
  return value;
}

// Rounds to one decimal: 12.34 gives "12.3". snprintf cuts a text longer than 31 characters
// instead of running past the buffer.
std::string Fixed1(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// Adds a fixed caption and, 2 units to its right, an empty label whose id lets the text be set
// later. With the default widths a row at x = 8 has its value at 100 to 150, one at x = 165 at 257
// to 307, inside the 320 units of the KIV window.
void Row(DialogTemplate& t, const char* label, int id, int x, int y, int width = 50, int labelWidth = 90) {
  t.controls.emplace_back(platform::ui::IDC_STATIC, ControlKind::Label, label, 0, 0, DialogUnits{x, y, labelWidth, 10});
  t.controls.emplace_back(id, ControlKind::Label, "", 0, 0, DialogUnits{x + labelWidth + 2, y, width, 10});
}

DialogTemplate KivTemplate() {
  DialogTemplate t{"KIV Information", 320, 230, {}};
  const std::pair<const char*, std::pair<int, int>> counts[] = {{"Num. of sub arrays across", {kAryHorz, kAryHorzSpin}},
                                                                {"Num. of sub arrays down", {kAryVert, kAryVertSpin}},
                                                                {"Num. of elements across", {kElmHorz, kElmHorzSpin}},
                                                                {"Num. of elements down", {kElmVert, kElmVertSpin}}};
  // The four count rows start at 8, 24, 40 and 56 and leave y at 72, just above the fixed rows
  // that begin at 74. A fifth count would need those moved down.
  int y = 8;
  for (const auto& [label, ids] : counts) {
    t.controls.emplace_back(platform::ui::IDC_STATIC, ControlKind::Label, label, 0, 0, DialogUnits{8, y, 100, 10});
    t.controls.emplace_back(ids.first, ControlKind::Edit, "", platform::ui::EditNumber, 0, DialogUnits{110, y, 36, 12});
    t.controls.emplace_back(ids.second, ControlKind::UpDown, "", 0, 0, DialogUnits{146, y, 10, 12});
    y += 16;
  }
  Row(t, "Element distance across", kDistanceX, 8, 74);
  Row(t, "Element distance down", kDistanceY, 8, 86);
  Row(t, "Element size", kElementSize, 8, 98);
  Row(t, "Image 1 wavelength", kWave1, 8, 116);
  Row(t, "Image 1 PMT", kPmt1, 8, 128);
  Row(t, "Image 1 laser power", kLaser1, 8, 140);
  Row(t, "Image 2 wavelength", kWave2, 165, 116);
  Row(t, "Image 2 PMT", kPmt2, 165, 128);
  Row(t, "Image 2 laser power", kLaser2, 165, 140);
  Row(t, "Temperature", kTemperature, 8, 154);
  Row(t, "Scan resolution", kResolution, 8, 166);
  Row(t, "Arrayer element spacing", kArrayerSpacing, 165, 166);
  t.controls.emplace_back(kQueue, ControlKind::CheckBox, "Queue", 0, 0, DialogUnits{170, 8, 110, 10});
  t.controls.emplace_back(kManualGridding, ControlKind::CheckBox, "Manual Gridding", 0, 0,
                          DialogUnits{170, 22, 110, 10});
  t.controls.emplace_back(kDualDetrending, ControlKind::CheckBox, "Dual Channel Detrending", 0, 0,
                          DialogUnits{170, 36, 120, 10});
  t.controls.emplace_back(platform::IDOK, ControlKind::DefaultButton, "OK", 0, 0, DialogUnits{180, 204, 50, 14});
  t.controls.emplace_back(platform::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, DialogUnits{240, 204, 50, 14});
  return t;
}

// The element window now open, or null. It does not own the window; each place that clears it on
// closing first compares it with this, so an old window that ends late cannot wipe the pointer to
// a newer one.
ElementInfoDialog* openElement = nullptr;

}  // namespace

std::string MachineSetupValue(const char* name) {
  return MachineValue(name);
}

ShellState& Shell() {
  static ShellState s;
  return s;
}

// Built from DefaultGeometry on the first call and then kept for the process. Callers get a
// reference, so counts that OnOK writes here are shown again the next time the dialog opens
// without recordings.
Geometry& DefaultLayout() {
  static Geometry g = DefaultGeometry();
  return g;
}

// Cuts the configured name to its first 29 characters. Without a configured name the result is
// empty, which hides the Queue box in KivInfoDialog::OnInitDialog.
std::string RemoteGroup() {
  return MachineValue("ImageServerGroup").substr(0, 29);
}

KivInfoDialog::KivInfoDialog() : Dialog(KivTemplate()) {
  // Each click is kept at once: OK's first steps use them even when the
  // counts are refused.
  OnCommand(kQueue, [this] { queue = IsItemChecked(kQueue); });
  OnCommand(kManualGridding, [this] { manualGridding = IsItemChecked(kManualGridding); });
  OnCommand(kDualDetrending, [this] { dualDetrending = IsItemChecked(kDualDetrending); });
}

// One dialog object serves every call and is never deleted, so member values outlive a closing and
// no widget destructor runs during static teardown.
KivInfoDialog& KivInformation() {
  static KivInfoDialog* dialog = new KivInfoDialog();
  return *dialog;
}

bool KivInfoDialog::OnInitDialog() {
  SlideDocument& doc = Document();
  // A user without the setting starts with queueing on; OnOK stores "1" or "0", and any text other
  // than "1" reads as off.
  queue = ReadUserSetting("QUEUE", "1") == "1";
  manualGridding = Shell().manualGridding;
  dualDetrending = Switches().FitBalancing != 0;
  ShowItem(kQueue, !RemoteGroup().empty());
  // The same choice of geometry as in OnOK: the two must agree, or the counts shown would come
  // from one geometry and be written to the other.
  const Geometry& g = doc.recordingsLoaded ? doc.grid.geometry : DefaultLayout();
  aryHorz = g.NumAryHorz, aryVert = g.NumAryVert, elmHorz = g.NumElmHorz, elmVert = g.NumElmVert;
  border = doc.recordingsLoaded ? g.Border : 0;
  if (doc.grid.geometry.IsValid()) {
    const Geometry& d = doc.grid.geometry;
    // A measurement of 0 is not written, so the field does not present 0.0 as a measured distance.
    if (d.measuredDistanceX != 0) SetItemText(kDistanceX, Fixed1(d.measuredDistanceX));
    if (d.measuredDistanceY != 0) SetItemText(kDistanceY, Fixed1(d.measuredDistanceY));
    if (d.standardArea != 0) SetItemText(kElementSize, std::to_string(d.standardArea));
  }
  const ScanInfo& s = doc.scan;
  SetItemText(kWave1, s.wavelength1);
  SetItemText(kPmt1, s.pmt1);
  SetItemText(kLaser1, s.laser1);
  SetItemText(kWave2, s.wavelength2);
  SetItemText(kPmt2, s.pmt2);
  SetItemText(kLaser2, s.laser2);
  SetItemText(kTemperature, s.temperature);
  SetItemText(kResolution, Fixed1(s.resolution));
  SetItemText(kArrayerSpacing, std::to_string(Shell().arrayerElementSpacing));
  const bool ok = Dialog::OnInitDialog();
  SetRange(kAryHorzSpin, 0, 64);
  SetRange(kAryVertSpin, 0, 64);
  SetRange(kElmHorzSpin, 0, 250);
  SetRange(kElmVertSpin, 0, 250);
  // A read-only opening still shows everything but disables OK, the button whose handler stores
  // the values.
  EnableItem(platform::IDOK, !readOnly);
  return ok;
}

// MinMax follows the Text call of the same count because it checks the value just transferred. Its
// 0 to 250 repeats the spin ranges set in OnInitDialog; change both together.
void KivInfoDialog::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(kAryHorz, aryHorz);
  dx.Text(kAryVert, aryVert);
  dx.Text(kElmHorz, elmHorz);
  dx.MinMax(elmHorz, 0, 250);
  dx.Text(kElmVert, elmVert);
  dx.MinMax(elmVert, 0, 250);
  dx.Check(kQueue, queue);
  dx.Check(kManualGridding, manualGridding);
  dx.Check(kDualDetrending, dualDetrending);
}

// Works in two stages: the options are stored first, then the counts are read and checked, and
// only accepted counts reach the geometry.
void KivInfoDialog::OnOK() {
  // Preset 3 stands for dual channel detrending; with the box off, the algorithm already
  // configured is selected again.
  SelectAlgorithmPreset(dualDetrending ? 3 : RunConfig().alg);
  Shell().manualGridding = manualGridding != 0;
  WriteUserSetting("QUEUE", queue ? "1" : "0");
  // Refused counts end the handler before the geometry is touched and before EndDialog, so the
  // window stays open for a correction.
  if (!UpdateData(true)) return;
  SlideDocument& doc = Document();
  Geometry& g = doc.recordingsLoaded ? doc.grid.geometry : DefaultLayout();
  g.NumAryHorz = aryHorz, g.NumAryVert = aryVert, g.NumElmHorz = elmHorz, g.NumElmVert = elmVert;
  SetDefaultGeometry(g, g.elDistance);
  EndDialog(platform::IDOK);
}

// Hashes the user's code setting with SHA-256 and compares the hex text with the hash in the
// machine's setup key. Without a stored hash the view stays locked. toHex gives lower case, so
// ignoring case lets a hash stored in capitals match too.
bool DeveloperViewUnlocked() {
  const std::string stored = MachineValue("ElementViewCodeHash");
  if (stored.empty()) return false;
  const std::string code = ReadUserSetting("SHOW_DLGELVAL", "00000");
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(code), QCryptographicHash::Sha256).toHex();
  return QString::fromLatin1(hash).compare(QString::fromStdString(stored), Qt::CaseInsensitive) == 0;
}

namespace {

DialogTemplate ElementTemplate() {
  DialogTemplate t{"Element Information", 260, 200, {}};
  t.controls.emplace_back(kPicture1, ControlKind::Label, "", 0, 0, DialogUnits{8, 8, 80, 80});
  t.controls.emplace_back(kPicture2, ControlKind::Label, "", 0, 0, DialogUnits{96, 8, 80, 80});
  const std::pair<const char*, int> values[] = {{"Cy3 signal", kSignal1},
                                                {"Cy3 pixels", kSignalCount1},
                                                {"Cy3 background", kBackground1},
                                                {"Cy3 bg pixels", kBackgroundCount1},
                                                {"Cy3 plane", kPlane1},
                                                {"Cy5 signal", kSignal2},
                                                {"Cy5 pixels", kSignalCount2},
                                                {"Cy5 background", kBackground2},
                                                {"Cy5 bg pixels", kBackgroundCount2},
                                                {"Cy5 plane", kPlane2}};
  // The first five entries fill the left column and the last five the right: i = 7 lands at x =
  // 130, y = 120. The bound 10 and the split at 5 follow the table above and must change with it.
  for (int i = 0; i < 10; ++i) {
    const int x = i < 5 ? 8 : 130, y = 96 + 12 * (i % 5);
    t.controls.emplace_back(platform::ui::IDC_STATIC, ControlKind::Label, values[i].first, 0, 0,
                            DialogUnits{x, y, 60, 10});
    t.controls.emplace_back(values[i].second, ControlKind::Label, "", 0, 0, DialogUnits{x + 62, y, 50, 10});
  }
  Row(t, "Ratio", kRatio, 8, 160, 50, 60);
  Row(t, "Subarray", kSubarray, 8, 172, 20, 40);
  Row(t, "Row", kRow, 74, 172, 20, 20);
  Row(t, "Col", kColumn, 120, 172, 20, 20);
  t.controls.emplace_back(kUp, ControlKind::PushButton, "^", 0, 0, DialogUnits{206, 20, 16, 14});
  t.controls.emplace_back(kLeft, ControlKind::PushButton, "<", 0, 0, DialogUnits{190, 36, 16, 14});
  t.controls.emplace_back(kRight, ControlKind::PushButton, ">", 0, 0, DialogUnits{222, 36, 16, 14});
  t.controls.emplace_back(kDown, ControlKind::PushButton, "v", 0, 0, DialogUnits{206, 52, 16, 14});
  t.controls.emplace_back(platform::IDCANCEL, ControlKind::PushButton, "Dismiss", 0, 0, DialogUnits{200, 180, 50, 14});
  return t;
}

// The element rectangle of a pane's display picture, in the colours the
// pane shows, stretched to the control; beyond the picture the table's
// first colour.
QPixmap ElementPicture(const QImage& bitmap, int x0, int y0, int w, int h, QSize size) {
  // The size test matters beyond speed: a width and height of 0 form a null rectangle, for which
  // QImage::copy returns the whole picture.
  if (w <= 0 || h <= 0 || bitmap.isNull()) return {};
  // scaled with its defaults ignores the aspect ratio and takes the nearest pixel, so source
  // pixels stay visible as blocks of unmixed colour.
  return QPixmap::fromImage(bitmap.copy(x0, y0, w, h).convertToFormat(QImage::Format_RGB32).scaled(size));
}

}  // namespace

ElementInfoDialog::ElementInfoDialog() : Dialog(ElementTemplate()) {
  // id is captured by value because the handlers run long after the loop variable is gone.
  for (int id : {kLeft, kUp, kRight, kDown}) OnCommand(id, [this, id] { Step(id); });
}

ElementInfoDialog::~ElementInfoDialog() {
  if (openElement == this) openElement = nullptr;
}

bool ElementInfoDialog::OnInitDialog() {
  // Tested once per opening and before ShowElement, which reads it; a setting changed later takes
  // effect with the next window.
  developerView = DeveloperViewUnlocked();
  const bool ok = Dialog::OnInitDialog();
  ShowElement();
  return ok;
}

// Searches the records in order and returns the first match, or -1. The window counts the border
// elements, the records do not: with Border 1, row 1 here is row 0 in the record.
int ElementInfoDialog::RecordIndex() const {
  const Geometry& g = Document().grid.geometry;
  const auto& elements = Analysis().elements;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ElementMeasurement& e = elements[i];
    if (e.subarray == subarray && e.row == row - g.Border && e.column == column - g.Border) return static_cast<int>(i);
  }
  return -1;
}

// Moves one element within the subarray. At an edge or for an unknown direction it returns false
// and leaves position and display as they were.
bool ElementInfoDialog::Step(int direction) {
  const Geometry& g = Document().grid.geometry;
  // With 10 rows the allowed rows are 0 to 9 without a border and 1 to 10 with one; the term 1 -
  // Border in the down and right cases shifts the upper limit to match.
  const int first = g.Border ? 1 : 0;
  switch (direction) {
    case kUp:
      if (row <= first) return false;
      --row;
      break;
    case kLeft:
      if (column <= first) return false;
      --column;
      break;
    case kDown:
      if (row + (1 - g.Border) >= g.NumElmVert) return false;
      ++row;
      break;
    case kRight:
      if (column + (1 - g.Border) >= g.NumElmHorz) return false;
      ++column;
      break;
    default:
      return false;
  }
  if (View().refresh) View().refresh();
  ShowElement();
  return true;
}

void ElementInfoDialog::ShowElement() {
  SlideDocument& doc = Document();
  const Geometry& g = doc.grid.geometry;
  // An unknown subarray leaves pitch and origin at 0. The rectangle then has no size, and
  // ElementPicture returns an empty picture.
  double pa = 0, pd = 0, left = 0, top = 0;
  if (subarray >= 0 && subarray < static_cast<int>(doc.grid.grids.size())) {
    const GridBox& box = doc.grid.grids[subarray];
    GridPitch(box, g, pa, pd);
    left = box.left, top = box.top;
  }
  // The rectangle is one pitch wide and high, centred on the grid point. With pitch 20, left 100
  // and column 3 the centre is 160, x0 is 150 and w is 20.
  const int x0 = static_cast<int>(pa * (column - 0.5) + left), y0 = static_cast<int>(pd * (row - 0.5) + top);
  const int w = static_cast<int>(pa + 0.5), h = static_cast<int>(pd + 0.5);
  Shell().elementX = left + pa * column;
  Shell().elementY = top + pd * row;
  const int index = RecordIndex();
  if (developerView && index >= 0) {
    // The second variant needs both the setting and a segmentation with at least one box. When the
    // answer differs from the window's variant, that window is replaced.
    const bool second = ReadUserValue("bn", "NewSegmentation", "0") != "0" && CurrentSegmentation() &&
                        !CurrentSegmentation()->list.boxes.empty();
    if (!pixelValues_ || pixelValues_->Second() != second) {
      pixelValues_ = std::make_unique<PixelValuesDialog>(second);
      // A window of its own, kept above this one: it is larger than this
      // window, and as a child inside it its lower part and its Accumulate
      // button lay beyond this window's edge, out of the user's reach.
      pixelValues_->Create(nullptr);
      pixelValues_->setParent(this, Qt::Tool);
      // setParent hides a widget in Qt, so show has to come after it.
      pixelValues_->show();
      // A new window holds no frames yet; -1 makes the comparison below fail, so it gets filled
      // even when the element has not moved.
      framedColumn_ = framedRow_ = -1;
    }
    if (column != framedColumn_ || row != framedRow_) {
      PixelFrames frames;
      Image16* images[4] = {&Channel1Image(), &Channel2Image(), &WorkImage(), &AuxImage()};
      // Collected over the loop so that several images that miss the element lead to one message.
      // An image without pixels counts as missed, since its width is 0; its frame keeps its
      // default.
      bool outside = false;
      for (int i = 0; i < 5; ++i) {
        Image16& im = i < 4 ? *images[i] : WorkImage();
        if (x0 < 0 || y0 < 0 || x0 >= im.Width() || y0 >= im.Height()) {
          outside = true;
          continue;
        }
        frames.frames[i] = ViewAtRect(im, x0, y0, w, h);
      }
      if (WorkImage().Pixels() && x0 >= 0 && y0 >= 0 && x0 < WorkImage().Width() && y0 < WorkImage().Height()) {
        frames.labels = LabelImage();
        frames.labelStride = WorkImage().Width();
        frames.labelX = x0, frames.labelY = y0;
        // Cut at the image edge: in an image 1000 wide, x0 = 990 and w = 20 leave 10 labels per
        // row. The stride stays the full image width, as labels points into the whole image.
        frames.labelWidth = std::min(w, WorkImage().Width() - x0);
        frames.labelHeight = std::min(h, WorkImage().Height() - y0);
      }
      if (outside) platform::MessageBox("Error setting an element frame", "Duroviv", platform::MB_OK);
      pixelValues_->SetElement(index, subarray, column, row, frames, Analysis().elements[index].label);
      framedColumn_ = column, framedRow_ = row;
    }
  }
  // The pictures are those the panes draw, made first when a pane has none;
  // without panes, the recordings drawn as the panes would draw them.
  const bool panes = EnsurePaneBitmaps() == 0;
  const Image16* channels[2] = {&Channel1Image(), &Channel2Image()};
  for (const auto& [id, pane] : {std::pair{kPicture1, 0}, std::pair{kPicture2, 1}})
    if (auto* p = ItemAs<QLabel>(id)) {
      p->setMinimumSize(120, 120);
      // A display mode of 0 falls back to the logarithmic colours when the recordings are drawn
      // directly.
      const QImage bitmap = panes ? Document().paneBitmap[pane]
                                  : RenderImage(*channels[pane], DisplayMode() ? DisplayMode() : kLog2Colour);
      p->setPixmap(ElementPicture(bitmap, x0, y0, w, h, QSize(120, 120)));
    }
  // Measurements need a finished analysis as well as a record for this element; border elements
  // have no record and show "n/a".
  const bool analysed = Analysis().analysed && index >= 0;
  const ElementMeasurement* e = analysed ? &Analysis().elements[index] : nullptr;
  auto text = [&](int id, const std::string& value) { SetItemText(id, analysed ? value : "n/a"); };
  if (e) {
    // The mean of the signal pixels. An element without signal pixels shows 0, which also avoids a
    // division by zero.
    text(kSignal1, std::to_string(e->fgCount1 ? e->fgSum1 / e->fgCount1 : 0));
    text(kSignalCount1, std::to_string(e->fgCount1));
    text(kBackground1, std::to_string(e->bg1));
    text(kBackgroundCount1, "-");
    text(kSignal2, std::to_string(e->fgCount2 ? e->fgSum2 / e->fgCount2 : 0));
    text(kSignalCount2, std::to_string(e->fgCount2));
    text(kBackground2, std::to_string(e->bg2));
    text(kBackgroundCount2, "-");
    text(kRatio, Fixed1(ExpressionRatio(*e)));
  } else {
    for (int id : {kSignal1, kSignalCount1, kBackground1, kBackgroundCount1, kPlane1, kSignal2, kSignalCount2,
                   kBackground2, kBackgroundCount2, kPlane2, kRatio})
      SetItemText(id, "n/a");
  }
  SetItemText(kSubarray, std::to_string(subarray));
  SetItemText(kRow, std::to_string(row));
  SetItemText(kColumn, std::to_string(column));
  update();
}

// Arrow keys are used up here even when Step refuses at an edge; other keys go on to the base
// class.
void ElementInfoDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      Step(kLeft);
      return;
    case Qt::Key_Up:
      Step(kUp);
      return;
    case Qt::Key_Right:
      Step(kRight);
      return;
    case Qt::Key_Down:
      Step(kDown);
      return;
    default:
      Dialog::keyPressEvent(event);
  }
}

bool ElementInfoDialog::eventFilter(QObject* watched, QEvent* event) {
  // A push button that a click gave the focus would take the arrow keys to
  // move the focus on; in this window they step the element wherever the
  // focus is, also after the arrow buttons were clicked.
  if (event->type() == QEvent::KeyPress && qobject_cast<QPushButton*>(watched)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      // True ends the delivery, so the button itself never sees the key.
      return true;
    }
  }
  return Dialog::eventFilter(watched, event);
}

void ElementInfoDialog::OnCancel() {
  Dismiss();
}

// Closes the window and the pixel value window it parents. openElement is cleared first, so a
// later request builds a new window; DestroyWindow comes last, and no member is used after it.
void ElementInfoDialog::Dismiss() {
  if (View().refresh) View().refresh();
  // The values are read back: the view lets any subarray be shown, the
  // dialog keeps them to 0..15 and 0..250.
  subarray = std::clamp(subarray, 0, 15);
  column = std::clamp(column, 0, 250);
  row = std::clamp(row, 0, 250);
  if (openElement == this) openElement = nullptr;
  if (pixelValues_) pixelValues_->DestroyWindow();
  DestroyWindow();
}

// Clears the pointer again for a window that is destroyed without passing through Dismiss.
void ElementInfoDialog::PostNcDestroy() {
  if (openElement == this) openElement = nullptr;
  Dialog::PostNcDestroy();
}

// Returns null also for an object whose window no longer exists, so callers can use the result
// without a test of their own beyond null.
ElementInfoDialog* OpenElementDialog() {
  return openElement && openElement->IsWindow() ? openElement : nullptr;
}

// Shows an element in the open window, or in a new one if there is none. owner counts only for a
// new window. Returns null when the window cannot be created.
ElementInfoDialog* OpenElementInformation(int subarray, int column, int row, QWidget* owner) {
  ElementInfoDialog* d = OpenElementDialog();
  const bool fresh = !d;
  if (fresh) d = new ElementInfoDialog();
  // The position is set before Create, because OnInitDialog calls ShowElement, which reads it.
  d->subarray = subarray, d->column = column, d->row = row;
  if (fresh) {
    openElement = d;
    if (!d->Create(owner)) {
      // The pointer is cleared before the object goes, so it never refers to a deleted dialog.
      openElement = nullptr;
      delete d;
      return nullptr;
    }
    d->show();
  } else {
    d->ShowElement();
  }
  return d;
}

}  // namespace duroviv
