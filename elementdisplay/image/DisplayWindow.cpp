// The element display window: its rows, layout, paging and sorting.

#include "elementdisplay/image/DisplayWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "analysislib/Spotline.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Pausewin.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/Options.h"
#include "elementdisplay/image/QuickInfo.h"
#include "elementdisplay/image/Reports.h"
#include "platform/core/WaitCursor.h"

namespace image {

namespace {

// The window made last. The destructor clears it only if it still points to the window being
// destroyed, so an older window cannot wipe out a newer one.
CElementDisplayDlg* g_display = nullptr;

// These colours stand ahead of kHeaders, which copies them while the file's statics are set up in
// order of definition.
const QColor kLightYellow(255, 255, 200);
const QColor kLightBlue(200, 200, 255);
const QColor kLightRed(255, 200, 200);
const QColor kLightGreen(200, 255, 200);

// Pixels per display column, 1032 in all. Columns 1, 3 and 7 are minimum widths that PlaceColumns
// stretches. The first width, 45, is also written out in ComputePositions and PlaceColumns and has
// to change there with it.
constexpr std::array<int, kDisplayColumns> kWidths = {45, 120, 65, 125, 21, 91, 21, 125,
                                                      108, 95, 45, 33, 30, 45, 33, 30};

// id becomes the header's object name. sortName has to equal an entry of the sort list exactly,
// since SortByName looks it up by its text.
struct HeaderSpec {
  int id;
  const char* text;
  const char* sortName;
  QColor brush;
};
// In the order of the display columns (the expression header spans 4-6).
const HeaderSpec kHeaders[14] = {
    {1031, "Diff Exp", "Differential Expression", kLightBlue},
    {1037, "Gene", "Gene Name", kLightBlue},
    {1046, "Time", "Sequential Order / Time", kLightBlue},
    {1032, "Probe 1", "Probe 1 Name", kLightGreen},
    {1033, "Expression", "Differential Expression", kLightYellow},
    {1034, "Probe 2", "Probe 2 Name", kLightRed},
    {1035, "KIV/Element", "Element Location", kLightBlue},
    {1039, "Plate/Well", "Plate / Well", kLightBlue},
    {1036, "Probe 1", "Probe 1 Signal", kLightGreen},
    {1041, "S/B", "Probe 1 Signal to Background", kLightGreen},
    {1042, "A%", "Probe 1 % Element Area", kLightGreen},
    {1038, "Probe 2", "Probe 2 Signal", kLightRed},
    {1043, "S/B", "Probe 2 Signal to Background", kLightRed},
    {1044, "A%", "Probe 2 % Element Area", kLightRed},
};
// The header of each display column.
constexpr int kHeaderOfColumn[kDisplayColumns] = {0, 1, 2, 3, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// The horizontal positions, rebuilt when out of date.
struct Positions {
  // Parallel lists with one entry per horizontal scroll position: the first and last display
  // column in view and the pixels they take.
  std::vector<int> start, end, used;
};
Positions& ThePositions() {
  static Positions p;
  return p;
}

void SetBrush(QWidget* w, QColor colour) {
  // Without the automatic fill a child widget would not paint its own Window colour.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
}

// Examples: "3" and "hours" give "3 hours", "1" and "hours" give "1 hour", and "2" with "<series>"
// gives "State 2".
std::string TimeText(const std::string& interval, const std::string& units) {
  if (interval.empty() && units.empty()) return {};
  if (units == "<series>") return "State " + interval;
  std::string u = units;
  // Makes the singular by cutting the last character, whatever it is, so units are expected in a
  // plural of one added letter.
  if (interval == "1" && !u.empty()) u.pop_back();
  return interval + " " + u;
}

}  // namespace

CElementDisplayDlg* TheElementDisplay() { return g_display; }

// --- Small controls ---

void CElementGraphicCell::paintEvent(QPaintEvent*) {
  // The picture of an element is drawn by the host: the shared record is filled first, this widget
  // included as the target, and callback 3 then reads it. A row without an element is painted grey
  // below instead.
  if (hasElement == 1) {
    ElementGraphicRecord& r = TheElementGraphics();
    r.channel1 = probe1Signal;
    r.channel2 = probe2Signal;
    r.difference = difference;
    r.window = this;
    ++hostPaints;
    RaiseHostCallback(3, 0);
    return;
  }
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(192, 192, 192));
  painter.drawRect(0, 1, width(), height() + 1);
}

CColumnHeader::CColumnHeader(CElementDisplayDlg* window, const QString& text, QColor brush, std::string sortName)
    : QLabel(text, window), window_(window), sortName_(std::move(sortName)) {
  SetBrush(this, brush);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
}

void CColumnHeader::mousePressEvent(QMouseEvent* event) {
  // Taken before hide(), because an invisible widget cannot take the mouse grab.
  grabMouse();
  // One sunken label serves all headers. It takes over this header's place, width and text, which
  // makes the header look pressed.
  QLabel* fb = window_->PressFeedback();
  hide();
  fb->setGeometry(geometry().x(), 0, width(), kRowHeight);
  fb->setText(text());
  fb->show();
  fb->raise();
  QLabel::mousePressEvent(event);
}

void CColumnHeader::mouseReleaseEvent(QMouseEvent* event) {
  releaseMouse();
  window_->PressFeedback()->hide();
  show();
  repaint();
  // Releasing outside the header cancels the sort. The grab is given up and the header shown again
  // beforehand, so the query runs with the window back in its normal state.
  if (rect().contains(event->position().toPoint()) && !sortName_.empty()) window_->SortByName(sortName_);
  QLabel::mouseReleaseEvent(event);
}

void CColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The swatch holds both colours of its step, and flag picks one, so a change of scheme needs
  // only a repaint.
  painter.fillRect(rect(), flag ? colourA : colourB);
  painter.setPen(Qt::black);
  // A one-pixel pen draws the right and bottom edges just outside the given rectangle; shrinking
  // it by one keeps them inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- The window ---

CElementDisplayDlg::CElementDisplayDlg(QWidget* frameWindow, long frameId)
    : hostrel::CBaseDlg(platform::ui::DialogTemplate{"Element Display", 0, 0, {}}, frameWindow), frameId_(frameId) {
  platform::WaitCursor wait;
  // Set before Create, so that code running during creation can already reach the window through
  // TheElementDisplay.
  g_display = this;
  RaiseHostCallback(1, 1);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  frameWindow->setWindowTitle("Element Display");
  SetHelpContext(kDisplayHelpTopic, &HelpFilePath);
}

CElementDisplayDlg::~CElementDisplayDlg() {
  // A newer window may have replaced the pointer already.
  if (g_display == this) g_display = nullptr;
  delete options_;
  if (session_) spotline::CloseParSession(session_);
}

bool CElementDisplayDlg::OnInitDialog() {
  QFont font("Arial");
  font.setPixelSize(14);
  setFont(font);
  // Has to come before BuildRows, which copies the session into every picture.
  session_ = spotline::OpenParSession();
  BuildRows();

  sortCombo_ = new QComboBox(this);
  sortCombo_->setGeometry(90, 486, 250, 24);
  // activated is emitted for a choice of the user and not for setCurrentIndex. RunQuery and
  // FillSortCombo can therefore set the shown entry without starting another query.
  connect(sortCombo_, &QComboBox::activated, this, [this](int index) { ChooseSort(index); });
  auto* sortLabel = new QLabel("Sort Criteria", this);
  sortLabel->setGeometry(4, 488, 84, 20);
  auto* topLabel = new QLabel("Top Record", this);
  topLabel->setGeometry(350, 488, 80, 20);
  rowBox_ = new CEnterEdit(this);
  rowBox_->setGeometry(430, 486, 70, 24);
  auto* of = new QLabel("of", this);
  of->setGeometry(504, 488, 16, 20);
  total_ = new QLabel(this);
  total_->setGeometry(522, 488, 70, 20);
  auto* increasing = new QLabel("Increasing Expression ->", this);
  increasing->setGeometry(440, 516, 150, 23);

  vbar_ = new QScrollBar(Qt::Vertical, this);
  vbar_->setGeometry(kVisibleWidth + 2, kRowHeight, 17, kScreenRows * kRowHeight);
  vbar_->setRange(0, 0);
  // Qt emits actionTriggered when the slider position has moved but the value has not been set.
  // The setValue at the end of VerticalScroll thus decides where the bar comes to rest.
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: VerticalScroll(kLineUp); break;
      case QAbstractSlider::SliderSingleStepAdd: VerticalScroll(kLineDown); break;
      case QAbstractSlider::SliderPageStepSub: VerticalScroll(kPageUp); break;
      case QAbstractSlider::SliderPageStepAdd: VerticalScroll(kPageDown); break;
      // These two need no closing kEndScroll, because kTop and kBottom fill the rows themselves.
      case QAbstractSlider::SliderToMinimum: VerticalScroll(kTop); return;
      case QAbstractSlider::SliderToMaximum: VerticalScroll(kBottom); return;
      case QAbstractSlider::SliderMove: VerticalScroll(kThumb, vbar_->sliderPosition()); return;
      default: return;
    }
    // A click ends its scroll at once; a drag ends on release.
    if (!vbar_->isSliderDown()) VerticalScroll(kEndScroll);
  });
  connect(vbar_, &QScrollBar::sliderReleased, this, [this] { VerticalScroll(kEndScroll); });

  hbar_ = new QScrollBar(Qt::Horizontal, this);
  hbar_->setGeometry(0, (kScreenRows + 1) * kRowHeight + 2, kVisibleWidth, 17);
  // A provisional range; ComputePositions sets the real one once the visible columns are known.
  hbar_->setRange(0, 1);
  connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: HorizontalScroll(kLineLeft); break;
      case QAbstractSlider::SliderSingleStepAdd: HorizontalScroll(kLineRight); break;
      case QAbstractSlider::SliderPageStepSub: HorizontalScroll(kPageLeft); break;
      case QAbstractSlider::SliderPageStepAdd: HorizontalScroll(kPageRight); break;
      case QAbstractSlider::SliderMove: HorizontalScroll(kThumbTrack, hbar_->sliderPosition()); return;
      default: return;
    }
    if (!hbar_->isSliderDown()) HorizontalScroll(kEndHScroll);
  });
  connect(hbar_, &QScrollBar::sliderReleased, this, [this] { HorizontalScroll(kEndHScroll); });

  auto* close = new QPushButton("&Close", this);
  close->setGeometry(600, 546, 80, 26);
  connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
  auto* optionsButton = new QPushButton("&Options", this);
  optionsButton->setGeometry(420, 546, 80, 26);
  optionsButton->setObjectName("1053");
  connect(optionsButton, &QPushButton::clicked, this, [this] { OpenOptions(); });
  auto* report = new QPushButton("&Report", this);
  report->setGeometry(510, 546, 80, 26);
  report->setObjectName("1062");
  connect(report, &QPushButton::clicked, this, [this] { OpenReport(); });

  // The swatches are 14 pixels wide but 11 apart, so each one overlaps its neighbour by 3 and the
  // strip has no gaps.
  for (int i = 0; i < 16; ++i) {
    auto* box = new CColorSwatch(this);
    box->setGeometry(594 + 11 * (i + 1), 516, 14, 23);
    // Both schemes are fetched once here, and ShowLegend later switches between them.
    const std::uint32_t a = spotline::GetRGBColor(1, i), b = spotline::GetRGBColor(0, i);
    // The colours are 0x00BBGGRR.
    box->colourA = QColor(a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF);
    // The lowest byte is red: 0x000000FF becomes (255, 0, 0).
    box->colourB = QColor(b & 0xFF, (b >> 8) & 0xFF, (b >> 16) & 0xFF);
    legend_[static_cast<std::size_t>(i)] = box;
  }
  // The paging keys belong to the window even where a control would take
  // them: the sort list would re-sort, the row box move its text cursor.
  for (QWidget* control : std::initializer_list<QWidget*>{sortCombo_, rowBox_, hbar_})
    control->installEventFilter(this);
  // The rows below the grid start under its horizontal scroll bar.
  setFixedSize(kVisibleWidth + 24, 578);
  SetTitle("Element Display");
  ResetColumnLayout();
  // Made here once and kept; OpenOptions replaces it if its window has been closed.
  options_ = new CDisplayOptionsDlg(this);
  return true;
}

void CElementDisplayDlg::BuildRows() {
  for (int r = 0; r < kScreenRows; ++r) {
    CElementRow& row = rows_[static_cast<std::size_t>(r)];
    // The cell's index in the row is its kind, the same number that indexes the selections and the
    // texts in FillRows. It stays at zero size until PlaceColumns lays out the columns.
    auto makeCell = [&](int kind) {
      auto* cell = new CElementCell(this, r, kind);
      row.cells[static_cast<std::size_t>(kind)] = cell;
      cell->setGeometry(0, 0, 0, 0);
    };
    auto makePicture = [&](int channel) {
      auto* p = new CDisplayElementImage(this);
      p->m_session = session_;
      p->m_channel = channel;
      p->m_row = r;
      p->setGeometry(0, 0, 0, 0);
      return p;
    };
    // Widgets are made from left to right as displayed, which is also Qt's initial tab order:
    // cells 0 to 3, the picture, graphic and picture of columns 4 to 6, then the remaining cells.
    for (int k = 0; k < 4; ++k) makeCell(k);
    row.probe1 = makePicture(1);
    row.graphic = new CElementGraphicCell(this);
    row.graphic->setGeometry(0, 0, 0, 0);
    row.probe2 = makePicture(2);
    for (int k = 4; k < kRowCells; ++k) makeCell(k);
  }
  for (int h = 0; h < 14; ++h) {
    const HeaderSpec& s = kHeaders[h];
    headers_[static_cast<std::size_t>(h)] = new CColumnHeader(this, s.text, s.brush, s.sortName);
    headers_[static_cast<std::size_t>(h)]->setObjectName(QString::number(s.id));
  }
  expressionHeader_ = headers_[4];
  // Display columns 4, 5 and 6 all point to the one expression header, so code walking the columns
  // meets it three times.
  for (int c = 0; c < kDisplayColumns; ++c) columnHeader_[static_cast<std::size_t>(c)] = headers_[static_cast<std::size_t>(kHeaderOfColumn[c])];
  feedback_ = new QLabel(this);
  feedback_->setAlignment(Qt::AlignCenter);
  feedback_->setFrameShape(QFrame::Panel);
  feedback_->setFrameShadow(QFrame::Sunken);
  feedback_->hide();
}

// Row -1 means the header. Past the three picture columns the cell index lags by 3: display column
// 7 is cell 4 and column 15 is cell 12.
QWidget* CElementDisplayDlg::ColumnWindow(int column, int row) const {
  if (row < 0) return columnHeader_[static_cast<std::size_t>(column)];
  const CElementRow& r = rows_[static_cast<std::size_t>(row)];
  switch (column) {
    case 4: return r.probe1;
    case 5: return r.graphic;
    case 6: return r.probe2;
    default: return r.cells[static_cast<std::size_t>(column < 4 ? column : column - 3)];
  }
}

// Only marks the layout as out of date; nothing moves until LayOutColumns runs.
void CElementDisplayDlg::ResetColumnLayout() {
  frozen_ = true;
  positionsValid_ = false;
  hpos_ = 0;
  hposSeen_ = 0;
}

int CElementDisplayDlg::HorizontalPositions() const { return static_cast<int>(ThePositions().start.size()); }

// Overwrites the five stored settings of the shared pending query and leaves its other fields,
// such as the sort index and the display flags, as they were.
void CElementDisplayDlg::LoadSettingsIntoPending(long displayFlags) {
  DisplaySettings s;
  LoadElementDisplaySettings(s, displayFlags);
  PendingQuery& q = ThePendingQuery();
  q.colorIndex = s.colorIndex;
  q.balanced = s.balanced;
  q.sortDescending = s.sortDescending;
  q.hideElements = s.hideElements;
  q.columns = s.columns;
}

int CElementDisplayDlg::FirstShow() {
  // Copied twice on purpose: the first copy supplies the display flags that choose the settings,
  // the second takes in the settings just loaded.
  displayed_ = ThePendingQuery();
  LoadSettingsIntoPending(displayed_.displayFlags);
  displayed_ = ThePendingQuery();
  ShowLegend(displayed_.colorIndex);
  LayOutColumns();
  // Has to precede the query, since it brings a sort index that is out of range back to 0.
  FillSortCombo();
  rowCount_ = 0;
  return RunQuery(CElementPager::kRetrieving);
}

int CElementDisplayDlg::Update() {
  // Layout, legend and sort list are switched to the new query before it is known to succeed. This
  // copy lets the lines after RunQuery undo all of that; the result is 1 for the new data and 0
  // for the old.
  const PendingQuery kept = displayed_;
  LoadSettingsIntoPending(ThePendingQuery().displayFlags);
  displayed_ = ThePendingQuery();
  ShowLegend(displayed_.colorIndex);
  positionsValid_ = false;
  LayOutColumns();
  FillSortCombo();
  if (RunQuery(CElementPager::kRetrievingNew)) return 1;
  displayed_ = kept;
  ThePendingQuery() = kept;
  // The pending query has the old state again, but its settings are read anew for the old flags,
  // and the visible columns are taken from that reading.
  LoadSettingsIntoPending(kept.displayFlags);
  displayed_.columns = ThePendingQuery().columns;
  ShowLegend(displayed_.colorIndex);
  positionsValid_ = false;
  LayOutColumns();
  FillSortCombo();
  return 0;
}

// Takes the count from the pager, not from the result object passed in, and leaves the top record
// where it is.
void CElementDisplayDlg::OnQueryDone(hostrel::CDBQueryResults*) {
  rowCount_ = pager_.RowCount();
  UpdateScrollRange();
}

int CElementDisplayDlg::RunQuery(int mode) {
  platform::WaitCursor wait;
  // The list stays disabled while the query runs, so no second sort can be started from it.
  sortCombo_->setEnabled(false);
  PrepareSortedQuery();
  // The pager gets its copy only after PrepareSortedQuery has run.
  pager_.Query() = ThePendingQuery();
  // No rows counts as failure just as an error does: the window keeps its present page, and the
  // pending query returns to what is displayed.
  const long n = pager_.DoQuery(this, mode);
  bool ok = n > 0;
  if (!ok) {
    ThePendingQuery() = displayed_;
  } else {
    rowCount_ = n;
    displayed_ = ThePendingQuery();
  }
  // After a failed sort this moves the list back to the order still on screen.
  const long index = displayed_.sortIndex;
  if (index >= 0 && index < sortCombo_->count()) sortCombo_->setCurrentIndex(static_cast<int>(index));
  if (ok) {
    topRow_ = 1;
    UpdateScrollRange();
    FillRows();
    // Selections are row numbers, and a new order puts other records on those rows.
    for (int kind : {kKindGenes, kKindProbe1, kKindProbe2, kKindSlides}) selections[static_cast<std::size_t>(kind)].clear();
  }
  pausewin::KillPausewin();
  sortCombo_->setEnabled(true);
  return ok ? 1 : 0;
}

void CElementDisplayDlg::FillSortCombo() {
  sortNames_.clear();
  GetSortOrderStrings(displayed_.displayFlags, sortNames_);
  sortCombo_->clear();
  for (const std::string& name : sortNames_) sortCombo_->addItem(QString::fromStdString(name));
  // A remembered index may not fit the list for the present flags: index 9 in a list of 6 becomes
  // 0, in the displayed and the pending query alike.
  if (displayed_.sortIndex >= static_cast<long>(sortNames_.size()) || displayed_.sortIndex < 0) {
    displayed_.sortIndex = 0;
    ThePendingQuery().sortIndex = 0;
  }
  if (!sortNames_.empty()) sortCombo_->setCurrentIndex(static_cast<int>(displayed_.sortIndex));
}

void CElementDisplayDlg::ChooseSort(int index) {
  if (index < 0) return;
  ThePendingQuery().sortIndex = index;
  // Names are compared rather than indexes, so choosing the order already shown starts no query.
  // An index outside the list gives an empty name, which differs from any named entry.
  const std::string shown = displayed_.sortIndex >= 0 && displayed_.sortIndex < static_cast<long>(sortNames_.size())
                                ? sortNames_[static_cast<std::size_t>(displayed_.sortIndex)]
                                : std::string();
  if (sortCombo_->itemText(index).toStdString() != shown) RunQuery(CElementPager::kSorting);
}

void CElementDisplayDlg::SortByName(const std::string& name) {
  const int index = sortCombo_->findText(QString::fromStdString(name), Qt::MatchExactly);
  if (index < 0) {
    shared::Info("The Sorting cannot be performed because the Sort\n" + name + " was removed from the list.\n\n" +
                 "Please contact your Arrabel Administrator.");
    return;
  }
  // Setting the index emits no activated signal, so ChooseSort has to be called as well.
  sortCombo_->setCurrentIndex(index);
  ChooseSort(index);
}

void CElementDisplayDlg::UpdateScrollRange() {
  // The largest top record is the one that fills the last page: 100 rows give a range of 1 to 80,
  // and top record 80 shows rows 80 to 100.
  if (rowCount_ > kScreenRows)
    vbar_->setRange(1, static_cast<int>(rowCount_ - 20));
  else
    vbar_->setRange(0, 0);
  // Comes after the range, because the bar clamps a value to the range in force.
  if (rowCount_ > 0) {
    rowBox_->setText(QString::number(topRow_));
    vbar_->setValue(static_cast<int>(topRow_));
    total_->setText(QString::number(rowCount_));
  }
}

// Empties a screen row below the last record. The pictures only lose their file name and element
// number here; FillRows then calls LoadImage on them with the others.
void CElementDisplayDlg::ClearRow(int screenRow) {
  CElementRow& row = rows_[static_cast<std::size_t>(screenRow)];
  for (CElementCell* cell : row.cells) cell->clear();
  row.graphic->hasElement = 0;
  row.graphic->probe1Signal = row.graphic->probe2Signal = 0;
  row.graphic->difference = 0;
  row.graphic->update();
  for (CDisplayElementImage* p : {row.probe1, row.probe2}) {
    p->m_parFileName.clear();
    p->m_elementNumber = 0;
  }
  records_[static_cast<std::size_t>(screenRow)] = SQuickInfo{};
}

void CElementDisplayDlg::FillRows() {
  platform::WaitCursor wait;
  // The last record on the page. With 15 rows in all and top record 1 it is 15, so screen rows 0
  // to 14 are filled and the rest are cleared.
  const long last = std::min(topRow_ + 20, rowCount_);
  // The lowest flag bit decides whether the Time column gets any text.
  const bool series = (displayed_.displayFlags & 1) != 0;
  const bool balanced = displayed_.balanced != 0;
  for (int s = 0; s < kScreenRows; ++s) {
    const long r = topRow_ + s;
    if (r > last) {
      ClearRow(s);
      continue;
    }
    const int row = static_cast<int>(r);
    // Columns are numbered here as in the query result, which differs from both the display
    // columns and the cell kinds.
    auto cell = [&](int column) { return pager_.GetCell(row, column); };
    std::string diff = cell(0), calib = cell(1), p1stb = cell(12), p2stb = cell(16), p1cov = cell(13),
                p2cov = cell(17);
    // The values are formatted in place, so the cells and the quick info record below show the
    // same text.
    FormatSignedTenths(diff);
    FormatSignedTenths(calib);
    FormatTenths(p1stb);
    FormatTenths(p2stb);
    FormatPercent(p1cov);
    FormatPercent(p2cov);
    const std::string barcode = cell(18), location = cell(10), plate = cell(23), plateRow = cell(5),
                      plateCol = cell(6);
    // Balanced display takes the calibrated probe 2 signal together with the calibrated ratio; the
    // two must switch together to agree with each other.
    const std::string p2 = balanced ? cell(15) : cell(14);
    const std::string shownDiff = balanced ? calib : diff;
    const std::string time = series ? TimeText(cell(25), cell(26)) : std::string();
    // One text per cell kind, in the order of the kinds. An empty location or plate leaves out its
    // brackets: barcode "A1" at location 12 reads "A1 (12)", without a location just "A1".
    const std::string texts[kRowCells] = {
        shownDiff, cell(3), time, cell(7), cell(8),
        location.empty() ? barcode : barcode + " (" + location + ")",
        plate.empty() ? std::string() : plate + " (" + plateRow + ":" + plateCol + ")",
        cell(11), p1stb, p1cov, p2, p2stb, p2cov};
    CElementRow& screen = rows_[static_cast<std::size_t>(s)];
    for (int k = 0; k < kRowCells; ++k) {
      screen.cells[static_cast<std::size_t>(k)]->setText(QString::fromStdString(texts[k]));
      // Brings the start of a long text into view; setText leaves the cursor at the end.
      screen.cells[static_cast<std::size_t>(k)]->setCursorPosition(0);
    }
    for (CDisplayElementImage* p : {screen.probe1, screen.probe2}) {
      p->m_parFileName = barcode;
      // An empty location gives element number 0.
      p->m_elementNumber = std::atoi(location.c_str());
      p->m_colorFlag = displayed_.colorIndex;
    }
    screen.graphic->hasElement = 1;
    screen.graphic->probe1Signal = std::atoi(cell(11).c_str());
    screen.graphic->probe2Signal = std::atoi(p2.c_str());
    screen.graphic->difference = static_cast<float>(std::atof(shownDiff.c_str()));
    screen.graphic->update();

    SQuickInfo& q = records_[static_cast<std::size_t>(s)];
    // Reset first, so that a field not assigned below cannot keep the value of the record shown
    // here before.
    q = SQuickInfo{};
    q.kivId = cell(9);
    q.barcode = barcode;
    q.geneId = cell(2);
    q.geneName = cell(3);
    q.accession = cell(19);
    q.calibDiffExpr = calib;
    q.diffExpr = diff;
    q.p1Stb = p1stb;
    q.p2Stb = p2stb;
    q.p1Coverage = p1cov;
    q.p2Coverage = p2cov;
    q.p1Signal = cell(11);
    q.p2CalibSignal = cell(15);
    q.p2Signal = cell(14);
    q.wellId = cell(24);
    q.wellPosition = plateRow + plateCol;
    q.plateId = cell(4);
    q.plateBarcode = plate;
    q.location = std::atoi(location.c_str());
    q.elementType = std::atoi(cell(22).c_str());
    q.rowNumber = static_cast<std::int32_t>(r);
    q.balancedFirst = balanced ? 1 : 0;
    q.falseColour = displayed_.colorIndex;
  }
  // A second pass, after all texts and file names are set. It includes the cleared rows, whose
  // pictures would otherwise keep the previous page's image.
  for (CElementRow& screen : rows_)
    for (CDisplayElementImage* p : {screen.probe1, screen.probe2}) p->LoadImage();
  // Keeps the active row on a record when the new page is shorter. With 15 rows, top record 1 and
  // active row 18, it moves to 14, which is row 15, the last one.
  if (activeCell && activeRow >= 0 && topRow_ + activeRow > rowCount_ && rowCount_ >= topRow_)
    activeRow = static_cast<int>(rowCount_ - topRow_);
  // An open quick info window follows the page: it shows whatever record now stands on the active
  // row.
  if (activeCell && activeRow >= 0 && quickInfo_ && quickInfo_->IsWindow())
    ShowOnPage(*quickInfo_, activeColumn, records_[static_cast<std::size_t>(activeRow)], true);
  // The colour depends on the absolute row, so the same cell may gain or lose its highlight with
  // each scroll.
  for (int kind : {0, 1, 3, 4, 5}) RepaintKind(kind);
}

// column is a cell kind, not a display column. refill tells a page change apart from a double
// click, which matters for kind 5 alone: it opens on the gene and is refilled with the element.
void CElementDisplayDlg::ShowOnPage(QuickInfo& info, int column, const SQuickInfo& record, bool refill) {
  switch (column) {
    case 0:
      info.ShowElement(record);
      break;
    case 5:
      if (refill) info.ShowElement(record);
      else info.ShowGene(record);
      break;
    case 1:
      info.ShowGene(record);
      break;
    case 3:
      info.ShowProbe(record, 0);
      break;
    case 4:
      info.ShowProbe(record, 1);
      break;
    case 6:
      info.ShowPlateWell(record);
      break;
    default:
      break;
  }
}

void CElementDisplayDlg::OpenQuickInfo(int column, int screenRow) {
  // Screen rows below the last record are blank and have nothing to show.
  if (screenRow < 0 || topRow_ + screenRow > rowCount_) return;
  // Kept so that the cell active until now can lose its tint. The new active cell has to be stored
  // before any Recolour call, since Recolour compares against it.
  QWidget* previous = activeCell;
  activeRow = screenRow;
  activeColumn = column;
  // Turns the cell kind into a display column by stepping over the three picture columns: kind 4
  // becomes column 7.
  activeCell = ColumnWindow(column < 4 ? column : column + 3, screenRow);
  if (previous) previous->update();
  for (int kind : {0, 1, 3, 4, 5, 6})
    rows_[static_cast<std::size_t>(screenRow)].cells[static_cast<std::size_t>(kind)]->Recolour();
  if (auto* c = dynamic_cast<CElementCell*>(previous)) c->Recolour();
  switch (column) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
    case 6: {
      // Page per cell kind. Kinds 1 and 5 share the gene page; the entry for kind 2 is a filler,
      // as that kind does not reach this case.
      static const int pages[] = {0, 1, 0, 2, 3, 1, 4};
      QuickInfo& info = EnsureQuickInfo(quickInfo_, pages[column]);
      ShowOnPage(info, column, records_[static_cast<std::size_t>(screenRow)], false);
      break;
    }
    default:
      break;
  }
}

// --- Layout ---

void CElementDisplayDlg::ComputePositions() {
  Positions& p = ThePositions();
  p = Positions{};
  const auto& v = displayed_.columns;
  const bool fz = frozen_ && v[0];
  // Adds visible columns from the given one until the next would pass the visible width. Returns
  // the pixels used and sets end to the column before the one that failed, or to 15 when
  // everything fits.
  auto fit = [&](int from, int base, int& end) {
    int used = base;
    end = 15;
    for (int c = from; c < kDisplayColumns; ++c) {
      if (!v[static_cast<std::size_t>(c)]) continue;
      if (used + kWidths[static_cast<std::size_t>(c)] > kVisibleWidth) {
        end = c - 1;
        return used;
      }
      used += kWidths[static_cast<std::size_t>(c)];
    }
    return used;
  };
  int end = 15;
  // The first position starts at column 0, so a frozen first column is counted by its own width
  // and needs no base.
  const int used0 = fit(0, 0, end);
  // A frozen first column is placed separately and therefore left out of the scrolling range.
  int start = fz ? 1 : 0;
  while (start < kDisplayColumns && !v[static_cast<std::size_t>(start)]) ++start;
  p.start.push_back(start);
  p.end.push_back(end);
  p.used.push_back(used0);
  while (p.end.back() < 15 && p.start.size() < kDisplayColumns) {
    // The first column that did not fit. The next position has to drop enough leading columns to
    // bring it into view.
    const int n = p.end.back() + 1;
    int s = p.start.back();
    while (s < 15 && !v[static_cast<std::size_t>(s)]) ++s;
    int dropped = kWidths[static_cast<std::size_t>(s)] + (fz ? 45 : 0);
    // Example without a frozen column: for column 9, 95 wide, dropping column 2 frees 65, which is
    // too little. Column 3 adds 125 for a total of 190, and the next position starts at column 4.
    while (s + 1 < kDisplayColumns && kWidths[static_cast<std::size_t>(n)] > dropped) {
      ++s;
      dropped += kWidths[static_cast<std::size_t>(s)];
    }
    const int newStart = std::min(s + 1, 15);
    int newEnd = 15;
    const int used = fit(newStart, fz ? 45 : 0, newEnd);
    // Stops when neither end moves on; otherwise the same position would be added again and again.
    if (newEnd <= p.end.back() && newStart <= p.start.back()) break;
    p.start.push_back(newStart);
    p.end.push_back(newEnd);
    p.used.push_back(used);
  }
  const int positions = static_cast<int>(p.start.size());
  hbar_->setRange(0, positions - 1);
  // A page is one position: the handle then shows how much of the row is in
  // view and that the grid starts at its left.
  hbar_->setPageStep(1);
  hbar_->setEnabled(positions > 1);
  // The list of positions is new, so an old index would point to other columns; the grid returns
  // to its left end.
  hpos_ = 0;
  hbar_->setValue(0);
  positionsValid_ = true;
}

// The positions depend on which columns are visible, so whoever changes that has to clear
// positionsValid_ first.
void CElementDisplayDlg::LayOutColumns() {
  if (!positionsValid_) ComputePositions();
  PlaceColumns();
}

void CElementDisplayDlg::PlaceColumns() {
  const Positions& p = ThePositions();
  const auto& v = displayed_.columns;
  const bool fz = frozen_ && v[0];
  // Guards the index, since the list of positions may have become shorter than hpos_.
  const std::size_t at = static_cast<std::size_t>(std::clamp(hpos_, 0, static_cast<int>(p.start.size()) - 1));
  const int start = p.start[at], end = p.end[at];
  usedWidth_ = p.used[at];
  int names = 0;
  // The three name columns share the space left at the right. With 50 pixels free and three names
  // in view each gains 16, and 2 stay empty.
  for (int c : {1, 3, 7})
    if (v[static_cast<std::size_t>(c)] && c >= start && c <= end) ++names;
  const int extra = names ? (kVisibleWidth - usedWidth_) / names : 0;

  const bool v4 = v[4] != 0, v6 = v[6] != 0;
  // The text is cut to the width available: without the graphic the header spans only two
  // pictures, or one.
  expressionHeader_->setText(v[5] ? "Expression" : (v4 != v6 ? "Ex" : "Exp"));

  // A width of 0 hides the column. Row -1 is the header, so record rows start one row height down.
  auto place = [&](int c, int x, int w) {
    for (int r = -1; r < kScreenRows; ++r) {
      QWidget* win = ColumnWindow(c, r);
      // The shared expression header must not take the width of a single column; it is placed at
      // the end over the whole group.
      if (c >= 4 && c <= 6 && r < 0) continue;
      const int y = r < 0 ? 0 : kRowHeight * (r + 1) - (c == 5 ? 2 : 0);
      win->setGeometry(x, y, w, kRowHeight);
      win->setVisible(w > 0);
    }
  };
  // Everything is hidden first, so columns outside the present position do not linger from the one
  // before.
  for (int c = 0; c < kDisplayColumns; ++c) place(c, 0, 0);
  expressionHeader_->setGeometry(0, 0, 0, 0);
  expressionHeader_->hide();
  int x = 0;
  if (fz) {
    place(0, 0, 45);
    x = 45;
  }
  // Collects the left and right edge of those columns among 4 to 6 that are placed; -1 means none,
  // and the header then stays hidden.
  int expLeft = -1, expRight = -1;
  for (int c = start; c <= end && c < kDisplayColumns; ++c) {
    if (!v[static_cast<std::size_t>(c)] || (fz && c == 0)) continue;
    int w = kWidths[static_cast<std::size_t>(c)];
    // Must name the same columns as the count above, or the stretched widths would not add up to
    // the visible width.
    if (c == 1 || c == 3 || c == 7) w += extra;
    place(c, x, w);
    if (c >= 4 && c <= 6) {
      if (expLeft < 0) expLeft = x;
      expRight = x + w;
    }
    x += w;
  }
  if (expLeft >= 0) {
    expressionHeader_->setGeometry(expLeft, 0, expRight - expLeft, kRowHeight);
    expressionHeader_->show();
  }
  update();
}

void CElementDisplayDlg::OnCancel() {
  // Without a host the window closes itself.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CElementDisplayDlg::PostNcDestroy() {
  // If the host holds this window in its slot, the host deletes it; otherwise the base class
  // finishes the destruction. Only one of the two may run.
  if (hostrel::GetDlg(hostrel::ElementDisplaySlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::ElementDisplaySlot, "");
  else
    hostrel::CBaseDlg::PostNcDestroy();
}

void CElementDisplayDlg::HorizontalScroll(int code, int position) {
  // Could be -1 before the first layout, which is why the tracking case limits its upper bound to
  // 0.
  const int last = HorizontalPositions() - 1;
  switch (code) {
    case kLineLeft:
    case kPageLeft:
      if (hpos_ > 0) --hpos_;
      break;
    case kLineRight:
    case kPageRight:
      if (hpos_ < last) ++hpos_;
      break;
    case kThumbTrack:
      hpos_ = std::clamp(position, 0, std::max(last, 0));
      break;
    case kEndHScroll:
      // The steps above change only the index. The columns are moved here, once, and only if the
      // position differs from the one last laid out.
      if (hpos_ != hposSeen_) PlaceColumns();
      hposSeen_ = hpos_;
      break;
    default:
      break;
  }
  hbar_->setValue(hpos_);
}

// --- Vertical paging ---

void CElementDisplayDlg::VerticalScroll(int code, int position) {
  // Everything fits on one screen, so there is nowhere to scroll.
  if (rowCount_ <= kScreenRows) {
    vbar_->setValue(0);
    return;
  }
  const long n = rowCount_;
  switch (code) {
    case kLineUp:
      topRow_ = std::max(topRow_ - 1, 1L);
      break;
    case kLineDown:
      // With 100 rows the last page starts at 80: a step from 79 or from 80 both ends at 80.
      topRow_ = topRow_ + 1 > n - 21 ? n - 20 : topRow_ + 1;
      break;
    case kPageUp:
      topRow_ = topRow_ > 21 ? topRow_ - 21 : 1;
      break;
    case kPageDown:
      // A page is 21 rows. With 100 rows, 50 goes to 71, while 60 would reach 81 and is held at
      // 80.
      topRow_ = topRow_ + 21 > n - 21 ? n - 20 : topRow_ + 21;
      break;
    case kThumb:
      // While dragging, only the number in the box follows; the rows are read on release.
      topRow_ = std::clamp<long>(position, 1, n - 20);
      rowBox_->setText(QString::number(topRow_));
      break;
    case kTop:
      topRow_ = 1;
      FillRows();
      break;
    case kBottom:
      topRow_ = std::max(n - 20, 1L);
      FillRows();
      break;
    case kEndScroll: {
      // The pager may know of more rows than at the last count. The range has to grow before the
      // page is filled, as FillRows stops at rowCount_.
      const long now = pager_.RowCount();
      if (now > rowCount_) {
        rowCount_ = now;
        UpdateScrollRange();
      }
      rowBox_->setText(QString::number(topRow_));
      FillRows();
      break;
    }
    default:
      break;
  }
  // The bar is brought in line with topRow_ without emitting a change of its own.
  const QSignalBlocker block(vbar_);
  vbar_->setValue(static_cast<int>(topRow_));
}

void CElementDisplayDlg::GoToTypedRow() {
  const std::string typed = rowBox_->text().trimmed().toStdString();
  // Empty input counts as 1. Text that is not a number converts to 0 and is raised to 1 on the
  // next line.
  long top = std::atol(typed.empty() ? "1" : typed.c_str());
  top = std::max(top, 1L);
  // Keeps the last page full: of 100 rows, typing 95 goes to 80. With less than a screenful the
  // top is 1.
  if (rowCount_ < kScreenRows)
    top = 1;
  else if (top >= rowCount_ - 21)
    top = rowCount_ - 20;
  topRow_ = top;
  char text[32];
  std::snprintf(text, sizeof text, "%ld", topRow_);
  // Shows the record actually used, which may differ from the one typed.
  rowBox_->setText(text);
  {
    const QSignalBlocker block(vbar_);
    vbar_->setValue(static_cast<int>(topRow_));
  }
  FillRows();
}

void CElementDisplayDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return means something only in the row box; elsewhere it is swallowed, so it does not
      // reach the dialog base.
      if (focusWidget() == rowBox_) GoToTypedRow();
      return;
    case Qt::Key_PageUp:
      // Moves the focus off the row box, so a later Return is not taken for a typed row.
      vbar_->setFocus();
      VerticalScroll(kPageUp);
      return;
    case Qt::Key_PageDown:
      vbar_->setFocus();
      VerticalScroll(kPageDown);
      return;
    case Qt::Key_Up:
      vbar_->setFocus();
      VerticalScroll(kLineUp);
      return;
    case Qt::Key_Down:
      vbar_->setFocus();
      VerticalScroll(kLineDown);
      return;
    case Qt::Key_End:
      // Fills the rows at once, so End and Home need nothing from keyReleaseEvent.
      VerticalScroll(kBottom);
      return;
    case Qt::Key_Home:
      VerticalScroll(kTop);
      return;
    case Qt::Key_Delete:
      return;
    default:
      // F1 included: the dialog base opens the window's help topic.
      hostrel::CBaseDlg::keyPressEvent(event);
  }
}

bool CElementDisplayDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_End:
      case Qt::Key_Home:
        // Press and release both have to be passed on: one moves the top record, the other reads
        // the rows. Returning true keeps the control from acting on the key as well.
        if (event->type() == QEvent::KeyPress)
          keyPressEvent(key);
        else
          keyReleaseEvent(key);
        return true;
      default:
        break;
    }
  }
  return hostrel::CBaseDlg::eventFilter(watched, event);
}

void CElementDisplayDlg::ShowLegend(int colorIndex) {
  for (CColorSwatch* box : legend_) {
    // Entries are null until OnInitDialog has made the swatches.
    if (!box) continue;
    box->flag = colorIndex;
    box->update();
  }
}

void CElementDisplayDlg::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The focused scroll bar ends its scroll when the key comes up.
      VerticalScroll(kEndScroll);
      return;
    default:
      hostrel::CBaseDlg::keyReleaseEvent(event);
  }
}

// --- Options and selection ---

void CElementDisplayDlg::ApplyDisplayOptions(int balanced, int colorIndex, int sortDescending, int hideElements) {
  PendingQuery& q = ThePendingQuery();
  // The colour scheme concerns only the drawing, so the page is refilled without a new query.
  if (colorIndex != displayed_.colorIndex) {
    q.colorIndex = displayed_.colorIndex = colorIndex;
    ShowLegend(colorIndex);
    RaiseHostCallback(2, colorIndex);
    FillRows();
  }
  // These three change the rows or their order and need the query to run again. They go into the
  // pending query alone: RunQuery copies them to displayed_ on success and discards them on
  // failure.
  if (balanced != displayed_.balanced || sortDescending != displayed_.sortDescending ||
      hideElements != displayed_.hideElements) {
    q.balanced = balanced;
    q.sortDescending = sortDescending;
    q.hideElements = hideElements;
    // RunQuery replaces displayed_ as a whole; the visible columns are kept aside so that this
    // change cannot alter them.
    const auto columns = displayed_.columns;
    q.columns = columns;
    // On failure an open options dialog is set back, so it does not show choices that are not in
    // force.
    if (!RunQuery(CElementPager::kSorting) && options_ && options_->isVisible()) options_->RevertDataDisplay();
    displayed_.columns = columns;
  }
}

void CElementDisplayDlg::CollectSelection(const std::set<unsigned>& rows, int kind) {
  platform::WaitCursor wait;
  // Only the collection of the requested kind is emptied; the others keep their last content.
  switch (kind) {
    case kKindElements: elementKeys.clear(); locationRows.clear(); break;
    case kKindGenes: geneIds.clear(); break;
    case kKindProbe1: probe1Ids.clear(); break;
    case kKindProbe2: probe2Ids.clear(); break;
    case kKindSlides: slideIds.clear(); break;
    default: return;
  }
  for (unsigned r : rows) {
    // Row numbers count from 1 and may stem from a longer result, so those outside the present one
    // are skipped.
    if (static_cast<long>(r) > rowCount_ || r == 0) continue;
    const int row = static_cast<int>(r);
    switch (kind) {
      case kKindElements: {
        const int location = std::atoi(pager_.GetCell(row, 10).c_str());
        elementKeys.push_back({std::atoi(pager_.GetCell(row, 9).c_str()), location});
        // Lets Validate find the pager row of an element again. If two rows share a location, the
        // later one is kept.
        locationRows[location] = row;
        break;
      }
      case kKindGenes: {
        const std::string id = pager_.GetCell(row, 2);
        // An empty id would convert to 0 and be collected as a gene. The set also folds repeats:
        // three rows of one gene give one id.
        if (!id.empty()) geneIds.insert(std::atoi(id.c_str()));
        break;
      }
      case kKindProbe1: probe1Ids.insert(std::atoi(pager_.GetCell(row, 20).c_str())); break;
      case kKindProbe2: probe2Ids.insert(std::atoi(pager_.GetCell(row, 21).c_str())); break;
      case kKindSlides: slideIds.insert(std::atoi(pager_.GetCell(row, 9).c_str())); break;
      default: break;
    }
  }
}

// Returns a reference to the window's own set, whose content changes with the next
// CollectSelection of that kind. Kinds not named here get the slide ids.
const std::set<int>& CElementDisplayDlg::CollectedIds(int kind) const {
  switch (kind) {
    case kKindGenes: return geneIds;
    case kKindProbe1: return probe1Ids;
    case kKindProbe2: return probe2Ids;
    default: return slideIds;
  }
}

void CElementDisplayDlg::RepaintKind(int kind) {
  // Kind is used as an index into the row's cells, so values outside them are ignored.
  if (kind < 0 || kind >= kRowCells) return;
  for (CElementRow& row : rows_) row.cells[static_cast<std::size_t>(kind)]->Recolour();
}

void CElementDisplayDlg::OpenOptions() {
  // A dialog whose window was closed is made again, with the window's state.
  if (!options_->IsWindow()) {
    delete options_;
    options_ = new CDisplayOptionsDlg(this);
  }
  options_->ShowFor(this);
}

void CElementDisplayDlg::OpenReport() {
  // The second flag bit ties the report to one slide, taken from the record on the first screen
  // row; otherwise both names are passed empty.
  const bool chosen = (displayed_.displayFlags & 2) != 0;
  CElementReportsDlg dlg(chosen ? records_[0].kivId : std::string(), chosen ? records_[0].barcode : std::string(),
                         pager_.Query(), this);
  dlg.SetBalanced(displayed_.balanced);
  dlg.SetDisplayFlags(displayed_.displayFlags);
  dlg.DoModal();
}

}  // namespace image
