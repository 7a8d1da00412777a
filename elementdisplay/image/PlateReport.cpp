// The plate report. Wells are matched to their element rows by well id, so
// a missing or doubled row leaves only its own well black; the texts handed
// back to the host are cut to its 255-character buffers.

#include "elementdisplay/image/PlateReport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/QuickInfo.h"
#include "elementdisplay/image/Rows.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace image {

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// The blink state is shared by the timer and the painting: OnTimer sets g_phase, and paintEvent
// reads it through BlinkPhase. It is global to the process, not kept per window.
int g_tick = 0, g_phase = 0;

// Where a grid's pictures lie in their panel (pixels).
struct GridPlaces {
  // x and y are the grid's corner in its panel, size is the edge of one square picture, across and
  // down are the steps from well to well, and pair is how far the channel 2 picture stands to the
  // right of channel 1 in the same well.
  int x, y, size, across, down, pair;
};
// Any count other than 384 gets the 96-well places. With 96 wells side by side, a well's pictures
// cover pixels 0 to 19 and 20 to 39 and the next well starts at 50, so a gap of 10 separates the
// pairs.
GridPlaces PlacesOf(bool sideBySide, int wells) {
  const bool big = wells == 384;
  if (!sideBySide) return big ? GridPlaces{5, 53, 12, 13, 13, 0} : GridPlaces{41, 72, 20, 20, 20, 0};
  return big ? GridPlaces{10, 53, 11, 26, 14, 12} : GridPlaces{40, 53, 20, 50, 29, 20};
}

// The template carries two sets of captions in nearly the same places: 1046 to 1049 for the
// separate view, and 1032, 1033, 1042 and 1041 for the side-by-side view. The second set and all
// three picture frames start hidden; ShowView later shows those that belong to the current view.
ui::DialogTemplate ReportTemplate() {
  using P = CPlateReportDlg;
  auto edit = [](int id, int x, int y, int w, int h = 12) {
    return ui::DialogControl{id, ControlKind::ReadOnlyEdit, "", 0, 0, {x, y, w, h}};
  };
  auto label = [](int id, const char* text, int x, int y, int w, unsigned options = 0) {
    return ui::DialogControl{id, ControlKind::Label, text, options, 0, {x, y, w, 9}};
  };
  return ui::DialogTemplate{
      "Plate Report",
      473,
      311,
      {{ui::IDC_STATIC, ControlKind::GroupBox, "", 0, 0, {21, 2, 431, 34}},
       label(ui::IDC_STATIC, "Customer", 24, 21, 22), edit(1038, 46, 19, 154),
       label(ui::IDC_STATIC, "KIV", 212, 21, 14), edit(1039, 228, 19, 69),
       label(ui::IDC_STATIC, "Date Complete", 300, 21, 28), edit(1040, 329, 19, 96),
       {P::kPanel1, ControlKind::Frame, "", ui::Hidden, 0, {20, 41, 217, 193}},
       {P::kPanel2, ControlKind::Frame, "", ui::Hidden, 0, {237, 41, 215, 193}},
       {P::kPairs, ControlKind::Frame, "", ui::Hidden, 0, {20, 40, 432, 194}},
       label(1046, "Probe 1  ", 27, 48, 30), label(1047, "Name", 111, 48, 28), label(1048, "Probe 2", 241, 48, 28),
       label(1049, "Name", 324, 48, 28), label(1032, "Probe 1", 24, 48, 30, ui::Hidden),
       label(1033, "Name", 110, 48, 28, ui::Hidden), label(1042, "Probe 2", 240, 48, 28, ui::Hidden),
       label(1041, "Name", 324, 48, 28, ui::Hidden), edit(1034, 60, 45, 40, 13), edit(1035, 141, 45, 87, 14),
       edit(1036, 271, 45, 40, 13), edit(1037, 354, 45, 87, 14),
       {ui::IDC_STATIC, ControlKind::GroupBox, "", 0, 0, {20, 235, 433, 41}},
       label(ui::IDC_STATIC, "Plate Barcode:", 24, 244, 50), edit(P::kPlateBarcode, 44, 254, 52),
       label(ui::IDC_STATIC, "Plate Name:", 100, 244, 40), edit(P::kPlateName, 124, 254, 102),
       label(ui::IDC_STATIC, "Plate:", 249, 243, 20), label(P::kPosition, "0", 271, 243, 20),
       label(ui::IDC_STATIC, "of ", 300, 243, 12), label(P::kCount, "0", 314, 243, 20),
       label(P::kScaleCaption, "Increasing Expression ->", 312, 279, 90),
       {P::kFalseColour, ControlKind::CheckBox, "False Color", 0, 0, {405, 279, 47, 10}},
       {P::kSideBySide, ControlKind::CheckBox, "Side-by-Side View", 0, 0, {220, 290, 73, 10}},
       {platform::IDOK, ControlKind::DefaultButton, "&Close", 0, 0, {20, 287, 50, 16}},
       {P::kPrint, ControlKind::PushButton, "&Print", 0, 0, {90, 287, 50, 16}}}};
}

// Writes at most 254 bytes and a terminator, so out must have room for 255: a text of 300 bytes
// leaves its first 254 and a zero in out[254]. A null out is skipped, which lets a caller leave
// out texts it does not want.
void CutCopy(char* out, const std::string& text) {
  if (!out) return;
  const std::size_t n = std::min<std::size_t>(text.size(), 254);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

// One record serves the whole process. PlateReport fills it, the window reads it again at each
// load, and GetPlateReportInfo hands it back, so a later call's texts reach a window that is
// already open.
PlateReportData& ThePlateReportData() {
  static PlateReportData data;
  return data;
}

int CPlateReportDlg::BlinkPhase() { return g_phase; }

// Channel 2 blinks in red and the other channel in green. The phase swaps which of white and the
// colour is the pen and which fills the gaps between the dots, so the frame seems to move.
HighlightColours HighlightColoursOf(int channel, int phase) {
  if (channel == 2) return phase ? HighlightColours{QColor(200, 0, 0), Qt::white} : HighlightColours{Qt::white, QColor(255, 0, 0)};
  return phase ? HighlightColours{QColor(0, 150, 0), Qt::white} : HighlightColours{Qt::white, QColor(0, 200, 0)};
}

// --- A grid of wells ---

namespace {

std::string ParPath(const std::string& parFile) {
  return platform::ResolvePath(TheLogin().dataPath + "\\Analysis\\" + parFile + ".par").string();
}

}  // namespace

// In the side-by-side grid both channels are drawn and channel_ is not consulted; in a separate
// grid it picks the one channel that is read, drawn and hit.
CWellGrid::CWellGrid(CPlateReportDlg* owner, QWidget* parent, bool sideBySide, int channel)
    : QWidget(parent), owner_(owner), sideBySide_(sideBySide), channel_(channel) {}

// Starts the grid over with empty wells, so SetElements and Reload must follow before pictures
// show. The widget is made just large enough for its pictures plus 2 pixels: 96 wells in the
// separate view give a width of 11 * 20 + 0 + 20 + 2 = 242.
void CWellGrid::SetLayout(int wells) {
  rows_ = wells == 384 ? 16 : 8;
  columns_ = wells == 384 ? 24 : 12;
  wells_.assign(static_cast<std::size_t>(rows_ * columns_), Well{});
  // Session -1 differs from what OpenParSession's failure value 0 or a real session gives, so the
  // next Reload sees a change and goes through every well.
  heldSession_ = -1;
  const GridPlaces g = PlacesOf(sideBySide_, wells);
  setGeometry(g.x, g.y, (columns_ - 1) * g.across + g.pair + g.size + 2, (rows_ - 1) * g.down + g.size + 2);
}

QRect CWellGrid::PictureRect(int row, int column, int channel) const {
  const GridPlaces g = PlacesOf(sideBySide_, rows_ == 16 ? 384 : 96);
  const int x = column * g.across + (sideBySide_ && channel == 2 ? g.pair : 0);
  return QRect(x, row * g.down, g.size, g.size);
}

// Tests the same rectangles that paintEvent draws, so hits and pictures cannot drift apart. A
// point in a gap between pictures returns false and leaves row, column and channel as the caller
// set them.
bool CWellGrid::WellAt(QPoint p, int& row, int& column, int* channel) const {
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      for (int ch : {1, 2})
        if ((sideBySide_ || ch == channel_) && PictureRect(r, c, ch).contains(p)) {
          row = r, column = c;
          if (channel) *channel = ch;
          return true;
        }
  return false;
}

// Elements come row by row, the place being row * columns + column, and 0 means no element; wells
// beyond the end of a short list get 0 too. Only the numbers change here: the old pictures stay
// until Reload compares them with heldElement.
void CWellGrid::SetElements(const std::vector<int>& elements) {
  for (std::size_t i = 0; i < wells_.size(); ++i) wells_[i].element = i < elements.size() ? elements[i] : 0;
}

// The element is tested as well as the picture, because after SetElements a well can still hold
// the picture of its former element. The channel must be 1 or 2.
bool CWellGrid::HasPicture(int row, int column, int channel) const {
  const Well& w = wells_[static_cast<std::size_t>(row * columns_ + column)];
  return w.element > 0 && !w.picture[static_cast<std::size_t>(channel - 1)].isNull();
}

// Reads only what is out of date. A new session, colour or file renews every well, otherwise just
// the wells whose element differs from the one last tried, so moving between plates or switching
// views does not read the same pictures again.
void CWellGrid::Reload(int session, const std::string& parFile, int colour) {
  const bool changed = session != heldSession_ || colour != heldColour_ || parFile != heldFile_;
  heldSession_ = session, heldColour_ = colour, heldFile_ = parFile;
  int par = 0, size = 0;
  bool selected = false;
  std::vector<std::uint8_t> dib;
  for (Well& w : wells_)
    for (int ch : {1, 2}) {
      if (!sideBySide_ && ch != channel_) continue;
      const auto k = static_cast<std::size_t>(ch - 1);
      if (!changed && w.heldElement[k] == w.element) continue;
      // The element is noted before the read is tried, so a well whose picture cannot be read
      // stays black and is not tried again until its element, the session, the file or the colour
      // changes.
      w.heldElement[k] = w.element;
      w.picture[k] = QImage();
      if (w.element <= 0 || session == 0 || parFile.empty()) continue;
      // The file is selected when the first well needs it and once per call. The flag is set
      // before the result is known, so a failed selection is not repeated for each of up to 384
      // wells.
      if (!selected) {
        selected = true;
        par = spotline::SelectPar(session, ParPath(parFile), &size);
      }
      if (par == 0 || size <= 0) continue;
      if (dib.size() != static_cast<std::size_t>(size)) dib.resize(static_cast<std::size_t>(size));
      // Locations count from 1 and the picture index from 0, hence element - 1. The channel that
      // is not wanted gets a null pointer, so one buffer serves both.
      if (spotline::GetElementDIBs(par, w.element - 1, colour, size, ch == 1 ? dib.data() : nullptr,
                                   ch == 2 ? dib.data() : nullptr)) {
        w.picture[k] = PictureImage(dib);
        ++picturesRead;
      }
    }
  update();
}

// Switching off takes effect only for the well that is marked now. Switching on for the marked
// well again changes nothing but asks for a repaint, which is how the timer makes the frame blink.
void CWellGrid::SetHighlight(int row, int column, bool on) {
  if (on) {
    highlightRow_ = row, highlightColumn_ = column;
  } else if (row == highlightRow_ && column == highlightColumn_) {
    highlightRow_ = highlightColumn_ = -1;
  }
  // Both channels' places are repainted, since a side-by-side well has two frames; in a separate
  // grid the two rectangles are the same. A moved mark does not repaint the well it left, so the
  // caller switches that one off first.
  if (row >= 0 && column >= 0) update(PictureRect(row, column, 1).united(PictureRect(row, column, 2)).adjusted(-2, -2, 2, 2));
}

void CWellGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      const Well& w = wells_[static_cast<std::size_t>(r * columns_ + c)];
      for (int ch : {1, 2}) {
        if (!sideBySide_ && ch != channel_) continue;
        const QRect at = PictureRect(r, c, ch);
        const QImage& picture = w.picture[static_cast<std::size_t>(ch - 1)];
        if (picture.isNull()) {
          // A well without an image shows black, without a frame.
          p.fillRect(at, Qt::black);
          continue;
        }
        p.drawImage(at, picture);
        // This comes after the early exit for missing pictures, so a selected well without a
        // picture stays plain black and shows no blinking frame.
        if (r == highlightRow_ && c == highlightColumn_) {
          const HighlightColours colours = HighlightColoursOf(ch, CPlateReportDlg::BlinkPhase());
          QPen pen(colours.pen, 1, Qt::DotLine);
          pen.setCosmetic(true);
          p.setPen(pen);
          p.setBrush(Qt::NoBrush);
          // In opaque mode the gaps between the pen's dots are filled with the background colour,
          // which keeps the frame visible on dark and bright pictures alike.
          p.setBackgroundMode(Qt::OpaqueMode);
          p.setBackground(colours.background);
          // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's width and
          // height, so it is drawn one smaller to stay on the picture, inside the area
          // SetHighlight repaints.
          p.drawRect(at.adjusted(0, 0, -1, -1));
          p.setBackgroundMode(Qt::TransparentMode);
        }
      }
    }
}

void CWellGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  int row = -1, column = -1;
  if (WellAt(e->position().toPoint(), row, column)) owner_->SelectWell(row, column);
}

// The wells keep only the finished QImage, so the raw bytes needed for a GIF are read again with
// the session, file and colour of the last Reload. The result is empty when there is no element or
// any step fails.
std::vector<std::uint8_t> CWellGrid::ReadPicture(int element, int channel) const {
  std::vector<std::uint8_t> dib;
  // The test for <= 0 covers both a session that failed to open (0) and a grid that has not been
  // loaded since SetLayout (-1).
  if (element <= 0 || heldSession_ <= 0 || heldFile_.empty()) return dib;
  int size = 0;
  const int par = spotline::SelectPar(heldSession_, ParPath(heldFile_), &size);
  if (par == 0 || size <= 0) return dib;
  dib.resize(static_cast<std::size_t>(size));
  if (!spotline::GetElementDIBs(par, element - 1, heldColour_, size, channel == 1 ? dib.data() : nullptr,
                                channel == 2 ? dib.data() : nullptr))
    dib.clear();
  return dib;
}

// The menu appears only over a picture's place, black ones included. What lies under the mouse is
// worked out before the menu runs, so the choice applies to the well that was clicked.
void CWellGrid::contextMenuEvent(QContextMenuEvent* e) {
  int row = -1, column = -1, channel = 1;
  if (!WellAt(e->pos(), row, column, &channel)) return;
  const bool held = HasPicture(row, column, channel);
  const int element = wells_[static_cast<std::size_t>(row * columns_ + column)].element;
  std::unique_ptr<QMenu> menu = CElementImage::ImageMenu(this, held);
  QAction* chosen = menu->exec(e->globalPos());
  if (!chosen) return;
  switch (chosen->data().toInt()) {
    case CElementImage::kCopyToClipboard:
      // The picture as it is drawn in the well.
      if (QClipboard* clipboard = QApplication::clipboard(); clipboard && held)
        clipboard->setImage(grab(PictureRect(row, column, channel)).toImage());
      break;
    case CElementImage::kCreateGif:
      // A well without a picture passes an empty buffer rather than skipping the call, so WriteGif
      // decides what happens then.
      CElementImage::WriteGif(held ? ReadPicture(element, channel) : std::vector<std::uint8_t>(), heldFile_, element,
                              channel, heldColour_);
      break;
    case CElementImage::kSelectGifDirectory:
      CElementImage::ChooseGifDirectory();
      break;
    default:
      break;
  }
}

// --- The panels' labels ---

void CPlatePanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The labels are switched on when the panel is shown with its well flag set, which is done for
  // plates other than 384; until then paintEvent stops after the background and frame.
  if (!labels_ && flag_) labels_ = true;
}

void CPlatePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A colour with alpha 0 counts as no colour of its own, and the panel then takes the desktop's
  // window colour.
  p.fillRect(rect(), colour.alpha() ? colour : palette().color(QPalette::Window));
  p.setPen(Qt::gray);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!labels_) return;
  p.setPen(Qt::black);
  // The label places repeat the 96-well numbers of PlacesOf: columns 20 apart from x = 40 and rows
  // 20 apart here, columns 50 and rows 29 apart in the other view. If the grid's places change,
  // these must change with them.
  if (!sideBySide_) {
    for (int i = 0; i < 12; ++i) p.drawText(QRect(40 + 20 * i, 52, 20, 13), Qt::AlignCenter, QString::number(i + 1));
    for (int r = 0; r < 8; ++r)
      p.drawText(QRect(25, 74 + 20 * r, 10, 13), Qt::AlignRight | Qt::AlignVCenter, QString(QChar('A' + r)));
    return;
  }
  QFont arial("Arial");
  arial.setPixelSize(14);
  arial.setWeight(QFont::Light);
  // Each well's pair has Cy3 under channel 1 at 40 + 50 * i and Cy5 20 pixels further, under
  // channel 2. The last row of pictures ends at 53 + 7 * 29 + 20 = 276, so the captions at 280 lie
  // just below it.
  for (int i = 0; i < 12; ++i) {
    p.setFont(arial);
    p.setPen(QColor(0, 160, 0));
    p.drawText(QRect(40 + 50 * i, 280, 18, 12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, "Cy3");
    p.setPen(QColor(210, 0, 0));
    p.drawText(QRect(60 + 50 * i, 280, 18, 12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, "Cy5");
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(QRect(46 + 50 * i, 36, 25, 14), Qt::AlignCenter, QString::number(i + 1));
  }
  for (int r = 0; r < 8; ++r)
    p.drawText(QRect(18, 54 + 29 * r, 15, 25), Qt::AlignRight | Qt::AlignVCenter, QString(QChar('A' + r)));
}

// --- The window ---

CPlateReportDlg::CPlateReportDlg(QWidget* frameWindow, long frameId)
    : hostrel::CBaseDlg(ReportTemplate(), frameWindow), frameId_(frameId) {
  OnCommand(kPrint, [this] { RaiseHostCallback(10, IsItemChecked(kSideBySide)); });
  OnCommand(kFalseColour, [this] { FalseColourToggled(); });
  OnCommand(kSideBySide, [this] { SideBySideToggled(); });
  // Closing the window takes the same way out as cancelling, so the details window and the MDI
  // frame go with it.
  OnMessage(ui::WM_CLOSE, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    OnCancel();
    return 0;
  });
  SetHelpContext(kPlateReportHelpTopic, &HelpFilePath);
  SetTitle("Plate Report");
  frameWindow->setWindowTitle("Plate Report");
  RaiseHostCallback(6, 1);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
}

CPlateReportDlg::~CPlateReportDlg() {
  // PostNcDestroy sets session_ to 0 once it has closed the session, so this closes it only when
  // the window went away without passing through there.
  if (session_) spotline::CloseParSession(session_);
}

// grids_[0] and grids_[1] are the separate view's channels 1 and 2, and grids_[2] holds both
// channels of the side-by-side view, for which the channel argument is ignored.
CWellGrid* CPlateReportDlg::Grid(bool sideBySide, int channel) const {
  return sideBySide ? grids_[2] : grids_[channel == 2 ? 1 : 0];
}

CPlatePanel* CPlateReportDlg::Panel(int id) const {
  return id == kPanel1 ? panels_[0] : id == kPanel2 ? panels_[1] : panels_[2];
}

// The order matters: LoadPlateList settles wells_, which the grids need for their layout; the
// grids must exist before LoadPlate, which takes the number of wells from them; and the swatches
// and scroll bar must exist before PlaceOwnControls.
bool CPlateReportDlg::OnInitDialog() {
  session_ = spotline::OpenParSession();
  // With session 0 the grids' Reload skips reading, so every well is drawn black.
  if (session_ == 0) shared::Error("OpenParSession() failed");
  LoadPlateList();
  for (int i = 0; i < 16; ++i) {
    auto* s = new CColorSwatch(this);
    // GetRGBColor packs red in the lowest byte, then green, then blue, so the bytes are taken
    // apart in that order. Each swatch holds both colour tables, and its flag tells it which is in
    // use.
    s->colourA = QColor::fromRgb(spotline::GetRGBColor(1, i) & 0xFF, (spotline::GetRGBColor(1, i) >> 8) & 0xFF,
                                 (spotline::GetRGBColor(1, i) >> 16) & 0xFF);
    s->colourB = QColor::fromRgb(spotline::GetRGBColor(0, i) & 0xFF, (spotline::GetRGBColor(0, i) >> 8) & 0xFF,
                                 (spotline::GetRGBColor(0, i) >> 16) & 0xFF);
    s->resize(16, 25);
    s->show();
    swatches_[static_cast<std::size_t>(i)] = s;
  }
  const int ids[3] = {kPanel1, kPanel2, kPairs};
  for (int k = 0; k < 3; ++k) {
    QWidget* frame = Item(ids[k]);
    panels_[k] = new CPlatePanel(frame, k == 2);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panels_[k]);
    panels_[k]->SetWellFlag(wells_ != 384 ? 1 : 0);
    // The third grid is the side-by-side one; of the others the second shows channel 2. A grid is
    // a child of its panel but not in a layout, because SetLayout places it by pixels to match the
    // panel's labels.
    grids_[k] = new CWellGrid(this, panels_[k], k == 2, k == 1 ? 2 : 1);
    grids_[k]->SetLayout(wells_);
  }
  panels_[0]->colour = QColor(180, 210, 180);
  panels_[1]->colour = QColor(210, 180, 180);
  // The read-only texts stand on white, whatever the desktop's colours.
  for (int id : {1038, 1039, 1040, 1034, 1035, 1036, 1037, int(kPlateBarcode), int(kPlateName)})
    if (QWidget* edit = Item(id)) {
      QPalette palette = edit->palette();
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Window, Qt::white);
      }
      edit->setPalette(palette);
    }
  // The separate view's captions stand on their probe's colour.
  for (int id : {1046, 1047, 1048, 1049})
    if (QWidget* caption = Item(id)) {
      QPalette palette = caption->palette();
      // 1046 and 1047 belong to probe 1 and take the first panel's colour, 1048 and 1049 to probe
      // 2.
      palette.setColor(QPalette::Window, id < 1048 ? panels_[0]->colour : panels_[1]->colour);
      caption->setPalette(palette);
      caption->setAutoFillBackground(true);
    }
  scroll_ = new QScrollBar(Qt::Horizontal, this);
  // The range is at least 1 to 1, so an empty plate list still gives the bar a valid position.
  scroll_->setRange(1, std::max(1, PlateCount()));
  scroll_->setPageStep(1);
  scroll_->setValue(1);
  // Arrow and page clicks both move by one plate. Dragging ends in the default case here, because
  // sliderMoved and sliderReleased below deal with it: the first shows the number, the second
  // loads the plate.
  connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
      case QAbstractSlider::SliderPageStepSub:
        Navigate(kLineLeft);
        break;
      case QAbstractSlider::SliderSingleStepAdd:
      case QAbstractSlider::SliderPageStepAdd:
        Navigate(kLineRight);
        break;
      case QAbstractSlider::SliderToMinimum:
        Navigate(kFirst);
        break;
      case QAbstractSlider::SliderToMaximum:
        Navigate(kLast);
        break;
      default:
        break;
    }
  });
  connect(scroll_, &QScrollBar::sliderReleased, this, [this] { Navigate(kThumb, scroll_->sliderPosition()); });
  // Without the filter the scroll bar, which gets the focus after each move, would use up the
  // arrow, Home and End keys itself.
  scroll_->installEventFilter(this);
  connect(scroll_, &QScrollBar::sliderMoved, this, [this](int at) { Navigate(kTrack, at); });
  CheckItem(kFalseColour, ThePlateReportData().falseColour);
  for (CColorSwatch* s : swatches_) s->flag = ThePlateReportData().falseColour;
  LoadPlate();
  ShowView();
  PlaceOwnControls();
  // Each tick flips the blink phase, so a full blink takes one second.
  SetTimer(1, 500);
  return true;
}

// The scroll bar under the plate line and the colour scale under its
// caption, 13 pixels apart, wherever the template's layout put those.
void CPlateReportDlg::PlaceOwnControls() {
  // A resize can arrive before OnInitDialog has made these controls. The scroll bar is made after
  // the swatches, so testing scroll_ covers them as well.
  if (!scroll_ || !Item(kPosition) || !Item(kScaleCaption)) return;
  const QRect position = Item(kPosition)->geometry(), count = Item(kCount)->geometry();
  // The bar starts 30 pixels left of the plate number, and the width works out so that it ends
  // about 90 pixels right of the plate count.
  scroll_->setGeometry(position.x() - 30, position.bottom() + 4, count.right() + 120 - position.x(), 17);
  const QRect caption = Item(kScaleCaption)->geometry();
  for (int i = 0; i < 16; ++i)
    swatches_[static_cast<std::size_t>(i)]->move(caption.x() + 13 * i, caption.bottom() + 2);
}

void CPlateReportDlg::resizeEvent(QResizeEvent* e) {
  hostrel::CBaseDlg::resizeEvent(e);
  PlaceOwnControls();
}

// Reads the plates of the current slide and goes back to the first. If the connection does not
// open or no plate comes back, the list is empty, the display reads 0 of 0 and the layout is the
// 96-well one.
void CPlateReportDlg::LoadPlateList() {
  platform::WaitCursor wait;
  const PlateReportData& d = ThePlateReportData();
  plates_.clear();
  {
    OwnConnection c;
    if (c.IsOpen()) ReadTextRows(c.Db(), d.plateListQuery, plates_);
  }
  position_ = 1;
  // The first call comes from OnInitDialog before the scroll bar exists; later calls come from
  // Update and must fit the bar to the new list.
  if (scroll_) {
    scroll_->setRange(1, std::max(1, PlateCount()));
    scroll_->setValue(1);
  }
  wells_ = 96;
  SetItemText(kCount, std::to_string(PlateCount()));
  SetItemText(kPosition, PlateCount() ? "1" : "0");
  if (plates_.empty()) return;
  const int ids[7] = {1038, 1039, 1040, 1034, 1035, 1036, 1037};
  // These are places in PlateReportData::texts, paired by order with the controls in ids: text 6
  // goes to 1034 beside Probe 1 and text 5 to 1035 beside its Name.
  const int texts[7] = {0, 2, 3, 6, 5, 9, 8};
  for (int i = 0; i < 7; ++i) SetItemText(ids[i], d.texts[static_cast<std::size_t>(texts[i])]);
  // The fifth column of the plate query is NumWells. The first plate decides the layout for the
  // whole list, and anything but 384 counts as 96.
  const int count = plates_[0].size() > 4 ? std::atoi(plates_[0][4].c_str()) : 0;
  wells_ = count == 384 ? 384 : 96;
}

// Shows the plate at position_, which counts from 1: its name and barcode, then the element of
// each well, then the pictures. All three grids share one layout, so the first one's size stands
// for them all.
void CPlateReportDlg::LoadPlate() {
  const PlateReportData& d = ThePlateReportData();
  const int wells = grids_[0] ? grids_[0]->Rows() * grids_[0]->Columns() : 0;
  if (PlateCount() > 0) {
    const std::vector<std::string>& plate = plates_[static_cast<std::size_t>(position_ - 1)];
    // The fields follow the column order of plateListQuery: PlateIndex, PlateID, Name, Barcode, so
    // the two must be changed together.
    plateIndex_ = plate[0];
    plateId_ = plate[1];
    SetItemText(kPlateName, plate[2]);
    SetItemText(kPlateBarcode, plate[3]);
    // Both probes' shared picture records are told which plate is shown now, before the elements
    // are read.
    for (ProbePictureInfo* info : {&TheProbe1PictureInfo(), &TheProbe2PictureInfo()}) {
      info->plateId = std::atoi(plateId_.c_str());
      info->plateIndex = std::atoi(plateIndex_.c_str());
    }
    OwnConnection c;
    std::vector<TextRow> rows;
    if (!c.IsOpen() ||
        !ReadBoundRows(c.Db(),
                       "SELECT Location, Element.WellId FROM &1.tblElement Element, &1.tblWell Well WHERE  KIVID = ? "
                       "AND  Well.WellId = Element.WellId AND  Element.PlateId = Well.PlateId AND  Well.PlateId = ? "
                       "AND  Element.PlateIndex = ? ORDER BY Element.WellId ",
                       {std::atol(d.texts[1].c_str()), std::atol(plateId_.c_str()), std::atol(plateIndex_.c_str())},
                       rows))
      return;
    // By well id: a well without its row stays black.
    elements_.assign(static_cast<std::size_t>(wells), 0);
    for (const TextRow& row : rows) {
      const int well = std::atoi(row[1].c_str());
      // A row with location 57 and well id 13 sets elements_[12] = 57, which on a 96-well plate is
      // row B, column 1. Ids outside the plate are ignored, and of two rows for one well the later
      // one counts.
      if (well >= 1 && well <= wells) elements_[static_cast<std::size_t>(well - 1)] = std::atoi(row[0].c_str());
    }
  } else {
    elements_.assign(static_cast<std::size_t>(wells), 0);
  }
  for (CWellGrid* g : grids_)
    if (g) g->SetElements(elements_);
  ReloadWellImages();
}

// Only the grids of the view in use are loaded. The hidden ones may fall behind, and catch up when
// SideBySideToggled calls this again, since Reload compares what each grid holds.
void CPlateReportDlg::ReloadWellImages() {
  const PlateReportData& d = ThePlateReportData();
  if (sideBySide_) {
    if (grids_[2]) grids_[2]->Reload(session_, d.texts[2], d.falseColour);
  } else {
    for (int k = 0; k < 2; ++k)
      if (grids_[k]) grids_[k]->Reload(session_, d.texts[2], d.falseColour);
  }
}

void CPlateReportDlg::ShowView() {
  ShowItem(kPanel1, !sideBySide_);
  ShowItem(kPanel2, !sideBySide_);
  ShowItem(kPairs, sideBySide_);
  for (int id : {1032, 1033, 1042, 1041}) ShowItem(id, sideBySide_);
  for (int id : {1046, 1047, 1048, 1049}) ShowItem(id, !sideBySide_);
}

// Does nothing while no well is selected, so the timer can call it freely. It acts on the grids of
// the view that sideBySide_ names at that moment.
void CPlateReportDlg::Highlight(bool on) {
  if (selectedRow_ < 0) return;
  if (sideBySide_) {
    grids_[2]->SetHighlight(selectedRow_, selectedColumn_, on);
  } else {
    grids_[0]->SetHighlight(selectedRow_, selectedColumn_, on);
    grids_[1]->SetHighlight(selectedRow_, selectedColumn_, on);
  }
}

void CPlateReportDlg::SelectWell(int row, int column) {
  // The old well must be switched off before the selection moves, or its frame would stay painted.
  Highlight(false);
  selectedRow_ = row, selectedColumn_ = column;
  Highlight(true);
  ShowWellInfo(row, column);
}

void CPlateReportDlg::ShowWellInfo(int row, int column) {
  // Navigate passes the selection as it stands, which is -1 when no well has been chosen.
  if (row < 0 || column < 0) return;
  const PlateReportData& d = ThePlateReportData();
  // This has to be asked before EnsureQuickInfo, after which a window exists in either case; it
  // decides below between opening the window for the gene and refreshing the one already there.
  const bool isNew = !details_ || !details_->IsWindow();
  const int columns = grids_[0]->Columns();
  const int location = elements_.empty() ? 0 : elements_[static_cast<std::size_t>(row * columns + column)];
  // The well table is searched by row letter and by a column counted from 1: row 2, column 6
  // becomes C and 7, shown as C7.
  const std::string rowLetter(1, static_cast<char>('A' + row));
  const int plateColumn = column + 1;
  OwnConnection c;
  std::vector<TextRow> gene, element;
  if (!c.IsOpen() ||
      !ReadBoundRows(c.Db(),
                     "SELECT NumericID, Name, AccessionNum FROM &1.tblGene Gene WHERE NumericID = (SELECT GeneID FROM "
                     "&1.tblWell Well WHERE PlateID = ? AND PlateRow = ? AND PlateCol = ?)",
                     {std::atol(plateId_.c_str()), rowLetter, static_cast<long>(plateColumn)}, gene) ||
      !ReadBoundRows(c.Db(),
                     "SELECT CalibDiffExpr, DiffExpr, Type, P1STB, P2STB, P1Coverage, P2Coverage, P1Signal, P2Signal, "
                     "P2CalibSignal  FROM &1.tblElement Element  WHERE KivID = ?  AND Location = ? ",
                     {std::atol(d.texts[1].c_str()), static_cast<long>(location)}, element))
    return;
  // A missing row is replaced by empty texts, as many as the SELECT has columns, so the indexes
  // below stay valid and the window shows blanks.
  const TextRow g = gene.empty() ? TextRow(3) : gene[0];
  const TextRow e = element.empty() ? TextRow(10) : element[0];
  SQuickInfo& q = record_;
  // The record is cleared first so that nothing of the previous well remains. It is a member
  // because FalseColourToggled passes it to the details window again later.
  q = SQuickInfo{};
  q.kivId = d.texts[1];
  q.barcode = d.texts[2];
  q.geneId = g[0], q.geneName = g[1], q.accession = g[2];
  q.calibDiffExpr = e[0], q.diffExpr = e[1];
  FormatSignedTenths(q.calibDiffExpr);
  FormatSignedTenths(q.diffExpr);
  q.p1Stb = e[3], q.p2Stb = e[4];
  FormatTenths(q.p1Stb);
  FormatTenths(q.p2Stb);
  q.p1Coverage = e[5], q.p2Coverage = e[6], q.p1Signal = e[7], q.p2Signal = e[8], q.p2CalibSignal = e[9];
  q.wellPosition = rowLetter + std::to_string(plateColumn);
  q.plateId = plateId_;
  q.plateBarcode = ItemText(kPlateBarcode);
  q.location = location;
  q.elementType = std::atoi(e[2].c_str());
  q.falseColour = d.falseColour;
  QuickInfo& info = EnsureQuickInfo(details_, 1);
  if (isNew)
    info.ShowGene(q);
  else
    info.Refresh(q);
}

void CPlateReportDlg::OnTimer(unsigned id) {
  if (id != 1) return;
  g_phase = g_tick % 2;
  // Wrapping at 100, an even number, keeps the phases alternating: tick 99 gives phase 1 and the
  // next, 0, gives phase 0.
  g_tick = (g_tick + 1) % 100;
  Highlight(true);
}

// The shared record is changed first, because ReloadWellImages takes the colour from it. The host
// is told through callback 8, and the pictures are read again since the colour is part of what
// Reload compares.
void CPlateReportDlg::FalseColourToggled() {
  PlateReportData& d = ThePlateReportData();
  d.falseColour = IsItemChecked(kFalseColour);
  record_.falseColour = d.falseColour;
  if (details_ && details_->IsWindow()) details_->SetImages(record_);
  for (CColorSwatch* s : swatches_) {
    s->flag = d.falseColour;
    s->update();
  }
  RaiseHostCallback(8, d.falseColour);
  ReloadWellImages();
}

void CPlateReportDlg::SideBySideToggled() {
  // The frame is taken off the old view's grids before sideBySide_ changes and put on the new
  // view's after, as Highlight goes by that flag. The pictures are loaded before ShowView brings
  // up the panel, so it does not appear with outdated ones.
  Highlight(false);
  sideBySide_ = IsItemChecked(kSideBySide) != 0;
  Highlight(true);
  ReloadWellImages();
  ShowView();
}

// The one way to change plates, used by the scroll bar and the keys alike. The position argument
// counts only for kThumb and kTrack; every target is kept within 1 and the number of plates.
void CPlateReportDlg::Navigate(int code, int position) {
  const int count = std::max(PlateCount(), 1);
  int p = position_;
  switch (code) {
    case kLineLeft:
      p = std::max(1, p - 1);
      break;
    case kLineRight:
      p = std::min(count, p + 1);
      break;
    case kThumb:
      p = std::clamp(position, 1, count);
      break;
    case kFirst:
      p = 1;
      break;
    case kLast:
      p = count;
      break;
    case kTrack:
      // The thumb's place is shown; the plate stays until it is let go.
      if (scroll_) scroll_->setFocus();
      SetItemText(kPosition, std::to_string(std::clamp(position, 1, count)));
      return;
    default:
      break;
  }
  const bool moved = p != position_;
  position_ = p;
  if (scroll_) {
    // Setting the value from code emits neither actionTriggered nor sliderReleased, so this does
    // not lead back into Navigate.
    scroll_->setValue(p);
    scroll_->setFocus();
  }
  SetItemText(kPosition, std::to_string(p));
  // A step that goes nowhere, such as left on the first plate, ends here without reading the
  // database.
  if (!moved || PlateCount() == 0) return;
  LoadPlate();
  // The quick information follows the selected well, except for Home and End.
  if (code != kFirst && code != kLast && details_ && details_->IsWindow()) ShowWellInfo(selectedRow_, selectedColumn_);
}

// Hands the four navigation keys to the dialog's own handler and returns true so that the scroll
// bar does not act on them a second time. Other keys and events take the usual way.
bool CPlateReportDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == scroll_ && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Right) {
      keyPressEvent(static_cast<QKeyEvent*>(e));
      return true;
    }
  }
  return hostrel::CBaseDlg::eventFilter(watched, e);
}

void CPlateReportDlg::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_End:
      Navigate(kLast);
      return;
    case Qt::Key_Home:
      Navigate(kFirst);
      return;
    case Qt::Key_Left:
      Navigate(kLineLeft);
      return;
    case Qt::Key_Right:
      Navigate(kLineRight);
      return;
    default:
      hostrel::CBaseDlg::keyPressEvent(e);
  }
}

int CPlateReportDlg::Update() {
  RaiseHostCallback(6, 0);
  // LoadPlateList overwrites wells_, so the old value is kept to see whether the layout changed.
  const int before = wells_;
  LoadPlateList();
  // A slide of the other layout gets its own grids.
  if (wells_ != before) {
    for (int k = 0; k < 3; ++k) {
      panels_[k]->SetWellFlag(wells_ != 384 ? 1 : 0);
      grids_[k]->SetLayout(wells_);
    }
    // A well selected on a 384-well plate, such as row 15, may not exist on a 96-well one.
    // SetLayout has to come before LoadPlate, which sizes its element list by the grid.
    selectedRow_ = selectedColumn_ = -1;
  }
  LoadPlate();
  ShowView();
  return 1;
}

void CPlateReportDlg::OnCancel() {
  // The details window is released first, while this window still exists. If the MDI frame cannot
  // be destroyed, the dialog destroys itself instead.
  details_.reset();
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CPlateReportDlg::PostNcDestroy() {
  KillTimer(1);
  if (session_) spotline::CloseParSession(session_);
  // Set to 0 so that the destructor does not close the session a second time.
  session_ = 0;
  // A dialog that is registered in the plate report slot is deleted through that slot; one that is
  // not is left to the base class.
  if (hostrel::GetDlg(hostrel::PlateReportSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::PlateReportSlot, "");
  else
    hostrel::CBaseDlg::PostNcDestroy();
}

// --- The exports ---

int PlateReport(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5, const char* t6,
                const char* t7, const char* t8, const char* t9, const char* t10, const char* t11, long falseColour) {
  return Guard(1, [&] {
    PlateReportData& d = ThePlateReportData();
    const char* in[11] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11};
    // Null texts become empty ones, so the rest of the code can use every entry without a check.
    // This happens before the test for an open window, whose update reads these texts.
    for (int i = 0; i < 11; ++i) d.texts[static_cast<std::size_t>(i)] = in[i] ? in[i] : "";
    d.falseColour = falseColour ? 1 : 0;
    // The slide's numeric id goes into the statement as the number it is.
    d.plateListQuery =
        "SELECT PlateIndex, PlateID, Plate.Name, Plate.Barcode, Plate.NumWells FROM &1.tblKIV KIV, &1.tblBatchDtls "
        "BatchDtls, &1.tblPlate Plate WHERE KIV.NumericID = " +
        std::to_string(std::atol(d.texts[1].c_str())) +
        " AND KIV.BatchID = BatchDtls.BatchID AND BatchDtls.PlateID = Plate.NumericID ORDER BY PlateIndex";
    // There is one plate report at a time: if it is open, its frame is restored and it is updated
    // with the new data, and no second window is made.
    if (hostrel::IsDlgActive(hostrel::PlateReportSlot)) {
      hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::PlateReportSlot, "");
      hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::PlateReportSlot, "");
      return 1;
    }
    QWidget* frameWindow = nullptr;
    const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
    if (!frameWindow) {
      // A frame may have been given an id although no window came back, so it is removed rather
      // than left behind.
      if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
      return 1;
    }
    // Nothing here keeps the pointer: the dialog is registered in its slot and goes when its
    // window is destroyed, by way of PostNcDestroy.
    auto* dlg = new CPlateReportDlg(frameWindow, frameId);
    hostrel::RegisterDlg(hostrel::PlateReportSlot, dlg, frameWindow);
    hostrel::SetMDIIcon(frameId, 4);
    hostrel::SetDialogSize(dlg, frameWindow);
    return 1;
  });
}

// Hands back the texts last given to PlateReport. Any argument may be null and is then skipped;
// ids are read with atoi, so an empty text gives 0. Each character buffer must hold 255 bytes, as
// CutCopy is not told its size.
std::int32_t GetPlateReportInfo(std::int32_t* slideId, char* slideBarcode, std::int32_t* probe1Id,
                                std::int32_t* probe2Id, char* probe1Barcode, char* probe2Barcode, char* probe1Name,
                                char* probe2Name, char* dateComplete, char* description) {
  const auto& t = ThePlateReportData().texts;
  if (slideId) *slideId = std::atoi(t[1].c_str());
  if (probe1Id) *probe1Id = std::atoi(t[4].c_str());
  if (probe2Id) *probe2Id = std::atoi(t[7].c_str());
  CutCopy(slideBarcode, t[2]);
  CutCopy(probe1Barcode, t[6]);
  CutCopy(probe2Barcode, t[9]);
  CutCopy(probe1Name, t[5]);
  CutCopy(probe2Name, t[8]);
  CutCopy(dateComplete, t[3]);
  CutCopy(description, t[10]);
  return 1;
}

}  // namespace image
