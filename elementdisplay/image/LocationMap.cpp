// The location map. One map exists at a time (slot 24); its element map,
// control list, shapes and remembered settings are the library's. The
// per-array counts are sized to the slide's arrays and the chi-square is
// judged on the four quadrant subarrays that it counts.

#include "elementdisplay/image/LocationMap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>

#include "analysislib/Tallyon.h"
#include "common/Shared.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/QuickInfo.h"
#include "elementdisplay/image/Rows.h"
#include "platform/core/Odbc.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/PageDevice.h"

namespace image {

namespace ui = platform::ui;
using shapery::CCVis;
using shapery::CCVisObj;
using shapery::CCVisRect;
using shapery::CRect;
using ui::ControlKind;

namespace {

// Passed as a line or fill colour where a shape has none. It lies just above the 24-bit range, so
// it cannot collide with a real colour.
constexpr std::uint32_t kNullColour = 0x1000000;

// The map's process-wide state.
struct MapState {
  // Filled by LocationDialog before Build runs; Build turns each usable entry into a square and
  // keeps the entry's address in entries. A std::map does not move its values on insertion, so an
  // address holds until its entry is erased.
  std::map<elements::ElementKey, MapElement> elements;
  std::vector<elements::ElementKey> controls;
  // The pointers do not own their shapes: Build hands the ownership to Connect and keeps only the
  // address. Grid, entries and isControl share one index and one size.
  std::vector<CCVisRect*> grid;  // [down][across][rows][cols]
  // Per grid cell: the element's entry and whether it is a control.
  std::vector<const MapElement*> entries;
  std::vector<char> isControl;
  tallyon::vector2d<tallyon::vector2d<int>> mask;
  CLocationMapOwner owner;
  shapery::CCVisToolSelect tool;
  std::unique_ptr<CCVisRect> toolFrame;
  std::unique_ptr<CCVisObj> notice;
  std::unique_ptr<CCVisRect> ground;
  // Remembered while the library is loaded.
  std::string lowText = "-1.74", highText = "1.74";
  int filters[6] = {1, 1, 1, 0, 1, 0};  // low, high, DE, accepted, invalid, rejected
  CLocationMapDlg* open = nullptr;
};

MapState& State() {
  static MapState state;
  return state;
}

// A linear search through the control list, -1 when the key is not a control. Build calls it once
// per square and stores the answer, so Recolour does not have to search.
int ControlIndex(const elements::ElementKey& key) {
  const auto& list = State().controls;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == key) return static_cast<int>(i);
  return -1;
}

std::string Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Recolour reaches the four subarray labels as kSubarray1 + q, so their ids have to stay
// consecutive.
ui::DialogTemplate MapTemplate() {
  using M = CLocationMapDlg;
  auto label = [](int id, const char* text, int x, int y, int w = 70) {
    return ui::DialogControl{id, ControlKind::Label, text, 0, 0, {x, y, w, 9}};
  };
  auto check = [](int id, const char* text, int y) {
    return ui::DialogControl{id, ControlKind::CheckBox, text, 0, 0, {424, y, 130, 10}};
  };
  return ui::DialogTemplate{
      "Element Location",
      572,
      372,
      {label(ui::IDC_STATIC, "Database", 420, 8), label(M::kDatabase, "", 490, 8),
       label(ui::IDC_STATIC, "KIV Type", 420, 20), label(M::kType, "", 490, 20),
       label(ui::IDC_STATIC, "KIV", 420, 32), label(M::kBarcode, "", 490, 32),
       label(ui::IDC_STATIC, "Location", 420, 44), label(M::kLocation, "", 490, 44),
       label(ui::IDC_STATIC, "Total Elements", 420, 56), label(M::kTotal, "0", 490, 56),
       label(ui::IDC_STATIC, "Selected Elements", 420, 68), label(M::kSelected, "0", 490, 68),
       {ui::IDC_STATIC, ControlKind::GroupBox, "Thresholds", 0, 0, {415, 82, 150, 40}},
       label(ui::IDC_STATIC, "Low", 422, 92, 40), label(ui::IDC_STATIC, "High", 472, 92, 40),
       {M::kLow, ControlKind::Edit, "", 0, 0, {422, 102, 44, 12}},
       {M::kHigh, ControlKind::Edit, "", 0, 0, {472, 102, 44, 12}},
       {M::kApply, ControlKind::PushButton, "&Apply", 0, 0, {522, 101, 38, 14}},
       {ui::IDC_STATIC, ControlKind::GroupBox, "Display Options", 0, 0, {415, 126, 150, 100}},
       check(M::kAccepted, "Accepted", 138), check(M::kRejected, "Rejected", 150),
       check(M::kDiffExpr, "Differentially Expressed", 162), check(M::kLowFilter, "Low Threshold", 174),
       check(M::kHighFilter, "High Threshold", 186), check(M::kInvalid, "Invalid", 198),
       check(M::kControls, "Controls", 210),
       {ui::IDC_STATIC, ControlKind::GroupBox, "Visible Elements", 0, 0, {415, 230, 150, 100}},
       label(ui::IDC_STATIC, "Chi Square", 420, 240), label(M::kChi, "0", 490, 240),
       label(M::kStatement, "", 490, 252), label(ui::IDC_STATIC, "Subarray 1", 420, 264),
       label(M::kSubarray1, "0", 490, 264), label(ui::IDC_STATIC, "Subarray 2", 420, 276),
       label(M::kSubarray1 + 1, "0", 490, 276), label(ui::IDC_STATIC, "Subarray 3", 420, 288),
       label(M::kSubarray1 + 2, "0", 490, 288), label(ui::IDC_STATIC, "Subarray 4", 420, 300),
       label(M::kSubarray1 + 3, "0", 490, 300), label(ui::IDC_STATIC, "Total Visible", 420, 312),
       label(M::kVisible, "0", 490, 312),
       {M::kElements, ControlKind::PushButton, "&Elements", 0, 0, {418, 340, 46, 16}},
       {M::kPrint, ControlKind::PushButton, "&Print...", 0, 0, {468, 340, 46, 16}},
       {platform::IDOK, ControlKind::PushButton, "&Close", 0, 0, {518, 340, 46, 16}}}};
}

// The printout's logo: the system's own, drawn at its screen size.
QImage MapLogo() {
  QImage logo(317, 106, QImage::Format_RGB32);
  logo.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0xE0, 0xE0, 0xE0));
  QFont font("Liberation Sans");
  font.setPixelSize(40);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 0, 317, 106), Qt::AlignCenter, "Arrabel");
  return logo;
}

// The index into this table is also the index into filters_ and the Filter value passed to
// FilterChanged, so the order must match that enumeration. The first six also match MapState's
// filters and are remembered; the last, the controls, is not.
constexpr int kFilterIds[7] = {CLocationMapDlg::kLowFilter, CLocationMapDlg::kHighFilter,
                               CLocationMapDlg::kDiffExpr,  CLocationMapDlg::kAccepted,
                               CLocationMapDlg::kInvalid,   CLocationMapDlg::kRejected,
                               CLocationMapDlg::kControls};

}  // namespace

const std::map<elements::ElementKey, MapElement>& TheElementMap() { return State().elements; }
CLocationMapDlg* TheLocationMap() { return State().open; }

// The sign is dropped, so -1.74 and 1.74 give the same grey: 1.74 is above 1.7 and not above 1.8,
// hence 0x858585. The ranges must stay in ascending order because the first upper bound that fits
// wins. Exactly 0 and anything above 4.0 give black.
std::uint32_t GreyOfRatio(double ratio) {
  const double r = std::abs(ratio);
  if (r == 0) return 0x000000;
  if (r <= 1.1) return 0xEEEEEE;
  static const struct {
    double upper;
    std::uint32_t grey;
  } ranges[] = {{1.2, 0xDFDFDF}, {1.3, 0xD0D0D0}, {1.4, 0xC1C1C1}, {1.5, 0xB2B2B2}, {1.6, 0xA3A3A3},
                {1.7, 0x949494}, {1.8, 0x858585}, {1.9, 0x767676}, {2.0, 0x676767}, {2.2, 0x585858},
                {2.5, 0x494949}, {3.0, 0x3A3A3A}, {4.0, 0x2B2B2B}};
  for (const auto& range : ranges)
    if (r <= range.upper) return range.grey;
  return 0x000000;
}

// --- The picture view ---

CSPicture::CSPicture(CLocationMapDlg* map, QWidget* parent) : QAbstractScrollArea(parent), map_(map) {
  // With tracking on, Qt reports mouse moves without a pressed button, which the location label
  // under the pointer depends on.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the background before a paint event, so PaintClient has to cover the whole
  // update area.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

CSPicture::~CSPicture() { Destroyed(); }

int CSPicture::Create() {
  if (Created(*this) != 0) return -1;
  return 0;
}

// A range is the part of the picture that does not fit: 605 wide in a viewport of 500 scrolls from
// 0 to 105. A picture that fits gives 0 instead of a negative range. Call it again whenever the
// picture's extent changes, as Build does.
void CSPicture::InitScrollSizes(int cx, int cy) {
  horizontalScrollBar()->setRange(0, std::max(0, cx - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, cy - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
}

void CSPicture::paintEvent(QPaintEvent* e) {
  const QRect update = e->rect();
  PaintClient(*viewport(), &update);
}

void CSPicture::scrollContentsBy(int, int) {
  // The scroll bar positions become the scene's origin and the whole viewport is repainted; no
  // pixels are shifted. Without a manager there is no scene to move.
  if (Manager()) Manager()->SetOrigin({horizontalScrollBar()->value(), verticalScrollBar()->value()});
  viewport()->update();
}

// Follows the chain from element to plate, well and gene, each query using ids from the earlier
// rows, then fills the quick information. A query that fails ends the method without showing
// anything, while a query without rows only leaves its fields empty.
void CSPicture::ShowElementDetails(int location) {
  OwnConnection c;
  if (!c.IsOpen()) return;
  const long slide = map_->SlideId();
  TextRow element, plate, well, gene;
  std::vector<TextRow> rows;
  if (!ReadBoundRows(c.Db(),
                     "SELECT PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, P2CalibSignal, P2STB, "
                     "P2Coverage, DiffExpr, CalibDiffExpr, Type  FROM &1.tblElement  WHERE KivID=?  AND Location=?",
                     {slide, static_cast<long>(location)}, rows))
    return;
  element = rows.empty() ? TextRow(13) : rows[0];
  if (!ReadBoundRows(c.Db(), "SELECT Barcode FROM &1.tblPlate WHERE NumericId=?", {std::atol(element[0].c_str())},
                     rows))
    return;
  plate = rows.empty() ? TextRow(1) : rows[0];
  if (!ReadBoundRows(c.Db(), "SELECT GeneID, PlateRow, PlateCol FROM &1.tblWell WHERE WellId=? AND PlateId=?",
                     {std::atol(element[2].c_str()), std::atol(element[0].c_str())}, rows))
    return;
  well = rows.empty() ? TextRow(3) : rows[0];
  // A well without a gene is shown as such.
  gene = TextRow(2);
  if (!well[0].empty()) {
    if (!ReadBoundRows(c.Db(), "SELECT Name, AccessionNum FROM &1.tblGene WHERE NumericId=?",
                       {std::atol(well[0].c_str())}, rows))
      return;
    if (!rows.empty()) gene = rows[0];
  }
  SQuickInfo q;
  q.kivId = std::to_string(slide);
  q.barcode = map_->Barcode();
  q.geneId = well[0];
  q.geneName = gene[0];
  q.accession = gene[1];
  q.calibDiffExpr = element[11];
  q.diffExpr = element[10];
  q.p1Stb = element[4];
  q.p2Stb = element[8];
  q.p1Coverage = element[5];
  q.p2Coverage = element[9];
  q.p1Signal = element[3];
  q.p2CalibSignal = element[7];
  q.p2Signal = element[6];
  q.wellId = element[2];
  // Row and column of the well joined without a separator, so "B" and "7" would read "B7".
  q.wellPosition = well[1] + well[2];
  q.plateId = element[0];
  q.plateBarcode = plate[0];
  // The formats work in place on the database's texts, so they run after the copying. A coverage
  // of "130" becomes "100" and a ratio of "23" becomes "+2.3". The signals are passed on as read.
  FormatPercent(q.p1Coverage);
  FormatPercent(q.p2Coverage);
  FormatSignedTenths(q.calibDiffExpr);
  FormatSignedTenths(q.diffExpr);
  FormatTenths(q.p1Stb);
  FormatTenths(q.p2Stb);
  q.location = location;
  q.elementType = std::atoi(element[12].c_str());
  q.balancedFirst = ReadElementDisplayNumber("Balanced", 0);
  q.falseColour = ReadElementDisplayNumber("Color Index", 0);
  EnsureQuickInfo(details_, 0).ShowElement(q);
}

// --- Events of the map's objects ---

void* CLocationMapOwner::owcb_f(void* sender, void*, void*, short msg, short, void* point) {
  // Connect names the owner as receiver, and the user data that Build put on each square is its
  // location. That is how one handler serves every square without a lookup.
  auto* obj = static_cast<CCVisObj*>(sender);
  MapState& s = State();
  switch (msg) {
    case 512:  // mouse move
      if (obj && point && dialog) {
        const long location = obj->getUsrData();
        // Moves within one square repeat the same location, so the label is only rewritten when it
        // changes. The rectangle test drops moves whose point lies outside the object's mouse
        // area.
        if (location != lastShown && obj->MouseRect().PtInRect(*static_cast<shapery::CPoint*>(point))) {
          lastShown = location;
          dialog->SetItemText(CLocationMapDlg::kLocation, std::to_string(static_cast<unsigned>(location)));
        }
      }
      break;
    case 515:  // double click
      if (obj && view) view->ShowElementDetails(static_cast<int>(obj->getUsrData()));
      break;
    case shapery::SYSM_STOP:
      // The old selection is dropped when a new one begins, so the keys collected at its end do
      // not add to earlier ones.
      if (dialog) dialog->SelectedKeys().clear();
      break;
    case shapery::SYSM_STOPPED:
      if (dialog && view && view->Manager()) {
        // The selection is rebuilt from the highlight state of the shapes rather than tracked
        // click by click. GetNext advances pos itself, so the loop has no step of its own. Each
        // key pairs the dialog's slide with the location kept in the shape.
        shapery::CCVisObjList& middle = view->Manager()->Middleground();
        for (auto pos = middle.GetHeadPosition(); pos;)
          if (CCVisObj* o = middle.GetNext(pos); o && o->Has(shapery::VOS_HIGHLIGHTED))
            dialog->SelectedKeys().push_back(
                {static_cast<std::int32_t>(dialog->SlideId()), static_cast<std::int32_t>(o->getUsrData())});
        dialog->SetItemText(CLocationMapDlg::kSelected,
                            std::to_string(static_cast<unsigned>(dialog->SelectedKeys().size())));
      }
      break;
    default:
      break;
  }
  (void)s;
  return nullptr;
}

// --- The dialog ---

CLocationMapDlg::CLocationMapDlg(QWidget* frameWindow, long frameId)
    : hostrel::CBaseDlg(MapTemplate(), frameWindow), frameId_(frameId) {
  MapState& s = State();
  // Thresholds and the six remembered filters come from the last map shown while the library was
  // loaded. The controls filter starts switched off every time.
  low_ = std::atof(s.lowText.c_str());
  high_ = std::atof(s.highText.c_str());
  for (int f = 0; f < 6; ++f) filters_[f] = s.filters[f];
  filters_[kFControls] = 0;
  OnCommand(kApply, [this] { Apply(); });
  OnCommand(kElements, [this] { OpenSelectedElements(); });
  OnCommand(kPrint, [this] { Print(); });
  for (int f = 0; f < 7; ++f) OnCommand(kFilterIds[f], [this, f] { FilterChanged(static_cast<Filter>(f), kFilterIds[f]); });
  // Closing goes through OnCancel so that the frame around the dialog goes with it; the 0 marks
  // the message as handled. The close that LocationDialog posts after a failed build takes this
  // path too.
  OnMessage(ui::WM_CLOSE, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    OnCancel();
    return 0;
  });
  SetHelpContext(kLocationMapHelpTopic, &HelpFilePath);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  frameWindow->setWindowTitle("Element Location");
  s.open = this;
}

CLocationMapDlg::~CLocationMapDlg() {
  if (State().open == this) State().open = nullptr;
}

bool CLocationMapDlg::OnInitDialog() {
  SetTitle("Element Location");
  view_ = new CSPicture(this, this);
  view_->setGeometry(6, 6, 609, 554);
  view_->setObjectName("123");
  // A view that could not be created is deleted and left null. The dialog still opens, but Build
  // tests view_ first and returns false, so no scene is set up without a view.
  if (view_->Create() != 0) {
    delete view_;
    view_ = nullptr;
  } else {
    view_->show();
    view_->InitScrollSizes(0, 0);
  }
  MapState& s = State();
  // The owner outlives each dialog because it belongs to the process-wide state, so it is pointed
  // at the current one here and set back to null in PostNcDestroy.
  s.owner.view = view_;
  s.owner.dialog = this;
  for (int f = 0; f < 7; ++f) CheckItem(kFilterIds[f], filters_[f]);
  SetItemText(kLow, s.lowText);
  SetItemText(kHigh, s.highText);
  low_ = std::atof(s.lowText.c_str());
  high_ = std::atof(s.highText.c_str());
  return true;
}

void CLocationMapDlg::OnCancel() {
  // Destroying the frame is tried first; the dialog destroys its own window only when that reports
  // failure.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CLocationMapDlg::PostNcDestroy() {
  // The settings are read from the edit fields first, before the map is taken apart. TearDown
  // needs view_ and its manager to release the tool, so it precedes the reset of the owner's
  // pointers.
  SaveSettings();
  TearDown();
  slideDb_.Close();
  State().owner.view = nullptr;
  State().owner.dialog = nullptr;
  if (State().open == this) State().open = nullptr;
  // A dialog registered in the slot is removed through the slot, so that the slot does not keep a
  // pointer to it. One that is not registered takes the base class's way. Only one of the two may
  // run.
  if (hostrel::GetDlg(hostrel::LocationMapSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::LocationMapSlot, "");
  else
    hostrel::CBaseDlg::PostNcDestroy();
}

// Remembers the threshold texts as typed, even when Apply was not pressed. The filters come from
// filters_, which FilterChanged keeps in step with the check boxes.
void CLocationMapDlg::SaveSettings() {
  MapState& s = State();
  s.lowText = ItemText(kLow);
  s.highText = ItemText(kHigh);
  for (int f = 0; f < 6; ++f) s.filters[f] = filters_[f];
}

void CLocationMapDlg::FilterChanged(Filter f, int id) {
  filters_[f] = IsItemChecked(id);
  Recolour();
}

void CLocationMapDlg::Apply() {
  MapState& s = State();
  s.lowText = ItemText(kLow);
  s.highText = ItemText(kHigh);
  // atof reads text without a leading number as 0, so an emptied field sets its threshold to 0.
  // The texts are remembered as typed and come back unchanged in the next map.
  low_ = std::atof(s.lowText.c_str());
  high_ = std::atof(s.highText.c_str());
  Recolour();
}

// Searches all cells by location, because the grid is ordered by position and the two numbers may
// differ. Cells without an element are null and are skipped; an unknown location gives nullptr.
shapery::CCVisRect* CLocationMapDlg::ShapeOf(long location) const {
  for (CCVisRect* r : State().grid)
    if (r && r->getUsrData() == location) return r;
  return nullptr;
}

bool CLocationMapDlg::ReadSlideInformation() {
  const Login& login = TheLogin();
  shared::CDatabase& db = slideDb_;
  // The connection stays open between builds, so a map that is refilled with another slide does
  // not connect again. PostNcDestroy closes it.
  if (!db.IsOpen() && !db.OpenEx(login.connect)) {
    // The connect string holds the password: the data source names it.
    shared::Error("Could not connect to database using '" + login.dataSource + "', " +
                  db.LastException().m_strError);
    return false;
  }
  databases_ = login.databases;
  // Returns 1 with the first row in row, 0 when the query found nothing and -1 when it failed. The
  // callers go on only with 1, so row is filled whenever it is read.
  auto run = [&](const std::string& sql, TextRow& row) {
    std::vector<TextRow> rows;
    if (!ReadTextRows(db, sql, rows)) {
      // The statement is opened a second time only to obtain the driver's message for the box,
      // since the first attempt returns just a success flag.
      shared::CRecordset probe(&db);
      probe.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, databases_));
      platform::MessageBox("Failure when executing: " + sql + ", " + probe.LastException().m_strError,
                           "Element Location", platform::MB_OK);
      return -1;
    }
    if (rows.empty()) return 0;
    row = rows[0];
    return 1;
  };
  TextRow row;
  if (run("SELECT G.Barcode, G.BatchId, G.NumElements, T.Name FROM  &1.tblKiv G, &1.tblBatch B, &1.tblBatchType T "
          "Where B.NumericId = G.BatchId AND T.NumericId = B.BatchTypeId AND G.NumericId = " +
              std::to_string(slideId_),
          row) != 1)
    return false;
  // Everything needed from this row has to be copied now: the batch query below reuses the same
  // variable and needs batchId_.
  barcode_ = row[0];
  batchId_ = std::atol(row[1].c_str());
  totalElements_ = std::atol(row[2].c_str());
  typeName_ = row[3];
  if (run("Select RowsOfArrays,ColsOfArrays,RowsPerArray,ColsPerArray,TipRows,TipCols From &1.tblBatch Where "
          "NumericID = " +
              std::to_string(batchId_),
          row) != 1)
    return false;
  auto n = [&](int i) { return std::atoi(row[static_cast<std::size_t>(i)].c_str()); };
  // The arrays of the layout are multiplied by the tips: 2 rows of arrays with 2 tip rows give 4
  // arrays down. The indexes follow the SELECT list, 0 and 1 for the arrays, 4 and 5 for the tips.
  arraysDown_ = n(0) * n(4);
  arraysAcross_ = n(1) * n(5);
  rowsPerArray_ = n(2);
  colsPerArray_ = n(3);
  // Build and Recolour divide by the product and by the columns per array, so a layout with a zero
  // here is refused before either of them computes a cell.
  if (rowsPerArray_ == 0 || colsPerArray_ == 0) {
    char text[160];
    std::snprintf(text, sizeof text, "Unknown geometry: Batch ID = %d, KIV size = %d", static_cast<int>(batchId_),
                  static_cast<int>(totalElements_));
    platform::MessageBox(text, "Element Location", platform::MB_OK);
    return false;
  }
  SetItemText(kDatabase, databases_);
  SetItemText(kType, typeName_);
  SetItemText(kBarcode, barcode_);
  SetItemText(kTotal, std::to_string(totalElements_));
  return true;
}

// Sets up the grid, the scene and the selection tool for one slide, then places a square per
// element and a frame per array and lets Recolour fill in colours and counts. The map entries and
// the control list must be loaded beforehand, and an earlier scene must have been taken down.
// False leaves the closing to the caller.
bool CLocationMapDlg::Build(long slideId) {
  slideId_ = slideId;
  if (slideId == 0 || !view_ || !ReadSlideInformation() || arraysDown_ <= 0 || arraysAcross_ <= 0) return false;
  MapState& s = State();
  FocusItem(kApply);
  const int perArray = rowsPerArray_ * colsPerArray_;
  // One cell per possible place, with the first factor widened to size_t so that the product is
  // not computed in int. All parallel arrays are sized here, and Recolour relies on their equal
  // lengths.
  s.grid.assign(static_cast<std::size_t>(arraysDown_) * arraysAcross_ * perArray, nullptr);
  s.entries.assign(s.grid.size(), nullptr);
  s.isControl.assign(s.grid.size(), 0);
  tallyon::resize(s.mask, arraysDown_, arraysAcross_, rowsPerArray_, colsPerArray_, 0);
  counts_.assign(static_cast<std::size_t>(arraysDown_) * arraysAcross_, 0);
  // More elements than places means that the layout does not belong to this slide's data, so the
  // map is refused.
  if (s.grid.size() < s.elements.size()) return false;
  // With exactly two arrays down there is room for a wide spacing; any other number uses about
  // half of it.
  const int pitchAcross = arraysDown_ == 2 ? 255 : 135, pitchDown = arraysDown_ == 2 ? 260 : 130;
  shapery::CCVisMgr* mgr = view_->Manager();
  mgr->state_offscreen_back(1);
  mgr->state_offscreen_midl(1);
  mgr->state_offscreen_fore(1);
  // The white ground covers the scene's full 605 by 550 area, the same size that Print renders.
  // Because it is locked against selection, it does not join the selected elements.
  s.ground = std::make_unique<CCVisRect>(CRect{0, 0, 605, 550}, 0xFFFFFF, kNullColour, 0, 0, 13);
  s.ground->SetState(shapery::VOS_ACTIVE, 1);
  s.ground->SetState(shapery::VOS_VISIBLE, 1);
  s.ground->SetState(shapery::VOS_SELECTLOCK, 1);
  // Ground and notice are passed as plain pointers and stay owned by the state, unlike the squares
  // below, which are moved into Connect. TearDown has to treat the two groups differently for that
  // reason.
  CCVis::Connect(&s.owner, mgr, s.ground.get(), 1);
  s.notice = std::make_unique<CCVisObj>();
  s.notice->SetState(shapery::VOS_ACTIVE, 0);
  s.notice->SetState(shapery::VOS_VISIBLE, 0);
  CCVis::Connect(&s.owner, mgr, s.notice.get(), 10000);
  s.tool.SetNoticeReceiver(s.notice.get());
  // One frame for the tool while the library is loaded: the tool keeps it.
  if (!s.toolFrame) s.toolFrame = std::make_unique<CCVisRect>(CRect{0, 0, 2, 2}, kNullColour, 0, 1, 0, 13);
  s.tool.Init(QCursor(Qt::ArrowCursor), QCursor(Qt::ArrowCursor), 1);
  shapery::CCVisTool::State st = s.tool.CurrentState();
  st.flags = (st.flags | 0x100) & ~0x004u;
  s.tool.setState(st);
  CCVis::EnableTool(&s.tool, mgr, s.toolFrame.get(), 1);
  try {
    for (const auto& [key, e] : s.elements) {
      const int p = e.position;
      // Positions count from 1, so anything lower has no place on the slide.
      if (p < 1 || perArray == 0) continue;
      // With 20 by 20 elements per array, 2 arrays across and 2 down, position 425 gives inArray
      // 24 and array 1, hence column 4, row 1 in the array at across 1, down 0.
      const int inArray = (p - 1) % perArray, array = (p - 1) / perArray;
      const int ec = inArray % colsPerArray_, er = inArray / colsPerArray_;
      const int ac = array % arraysAcross_, ar = array / arraysAcross_;
      // A place beyond the slide's arrays has no square.
      if (ar >= arraysDown_) continue;
      // Squares are 4 wide at a step of 5, which leaves a gap of 1. Position 425 from the example
      // lands at left 40 + 255 + 20 = 315 and top 20 + 0 + 5 = 25.
      const int left = 40 + ac * pitchAcross + ec * 5, top = 20 + ar * pitchDown + er * 5;
      auto rect = std::make_unique<CCVisRect>(CRect{left, top, left + 4, top + 4}, GreyOfRatio(e.ratio), kNullColour,
                                              0, 0, 13);
      rect->setUsrData(key.Location);
      for (auto flag : {shapery::VOS_MOUSEMOVE, shapery::VOS_DBLCLICK, shapery::VOS_NOSELFRAME,
                        shapery::VOS_HIGHLIGHTABLE})
        rect->SetState(flag, 1);
      // Row by row within an array and array by array, which comes to position - 1: ((0 * 2 + 1) *
      // 20 + 1) * 20 + 4 = 424 for the example. Recolour takes the index apart in the same way.
      const std::size_t at = ((static_cast<std::size_t>(ar) * arraysAcross_ + ac) * rowsPerArray_ + er) *
                                 colsPerArray_ + ec;
      // The address has to be taken before the move below, after which rect is null.
      s.grid[at] = rect.get();
      s.entries[at] = &e;
      s.isControl[at] = ControlIndex(key) >= 0 ? 1 : 0;
      CCVis::Connect(&s.owner, mgr, std::move(rect), 2);
    }
    for (int r = 0; r < arraysDown_; ++r)
      for (int c = 0; c < arraysAcross_; ++c) {
        const int left = 40 + c * pitchAcross, top = 20 + r * pitchDown;
        // The frame stands 2 outside the first squares and clears the last ones: 20 columns
        // starting at 40 end at 139, and the frame runs from 38 to 143.
        CRect frame{left - 2, top - 2, left + colsPerArray_ * 5 + 3, top + rowsPerArray_ * 5 + 3};
        CCVis::Connect(&s.owner, mgr, std::make_unique<CCVisRect>(frame, kNullColour, 0x4000000, 1, 0, 13), 1);
      }
  } catch (...) {
    return false;
  }
  CRect middle, back;
  mgr->GetBoundRect(&middle, 2);
  mgr->GetBoundRect(&back, 1);
  // The union of both layers, so that neither the frames nor the squares are cut off. Its right
  // and bottom edges serve as the extent to scroll over.
  CRect all{std::min(middle.left, back.left), std::min(middle.top, back.top), std::max(middle.right, back.right),
            std::max(middle.bottom, back.bottom)};
  view_->SetPictureRect(all);
  view_->InitScrollSizes(all.right, all.bottom);
  Recolour();
  return true;
}

void CLocationMapDlg::Recolour() {
  MapState& s = State();
  // The filters can be used while no map is built, and the grid is empty then.
  if (!view_ || s.grid.empty()) return;
  std::fill(counts_.begin(), counts_.end(), 0u);
  const int perArray = rowsPerArray_ * colsPerArray_;
  for (std::size_t at = 0; at < s.grid.size(); ++at) {
    CCVisRect* shape = s.grid[at];
    if (!shape) continue;
    if (const MapElement* entry = s.entries[at]) {
      const double r = entry->ratio;
      const bool control = s.isControl[at] != 0;
      std::uint32_t fill = 0;
      bool shown = true;
      // The order of the cases decides which colour wins: controls first, then invalid elements,
      // then ratio 0, then the thresholds, and grey for the rest. With thresholds of -1.74 and
      // 1.74 a valid ratio of 2.3 is filled with 0x00DF00; with the differential filter off it
      // falls through to the grey 0x494949 and shows only when Accepted is checked.
      if (control && filters_[kFControls]) {
        fill = 0xFFC864;
      } else if (filters_[kFInvalid] && !entry->valid) {
        fill = 0xFF00FF;
      } else if (r == 0) {
        fill = 0x00AFAF;
        shown = filters_[kFRejected] != 0;
      } else if (r >= high_ && filters_[kFHigh] && filters_[kFDiffExpr] && !control) {
        fill = 0x00DF00;
      } else if (r <= low_ && filters_[kFLow] && filters_[kFDiffExpr] && !control) {
        fill = 0x0000DF;
      } else {
        fill = GreyOfRatio(r);
        shown = filters_[kFAccepted] != 0;
      }
      shape->SetFillColor(fill);
      // Hidden squares also lose their active and highlightable states, so a selection cannot pick
      // up elements that the user does not see.
      for (auto flag : {shapery::VOS_ACTIVE, shapery::VOS_VISIBLE, shapery::VOS_HIGHLIGHTABLE})
        shape->SetState(flag, shown ? 1 : 0);
    }
    // Visibility is read back from the shape, so the counts and the mask describe what is on the
    // screen. Cells without a shape were skipped above and keep the 0 that Build gave them.
    const bool visible = shape->Has(shapery::VOS_VISIBLE);
    const std::size_t array = at / static_cast<std::size_t>(perArray), inArray = at % static_cast<std::size_t>(perArray);
    const int ar = static_cast<int>(array) / arraysAcross_, ac = static_cast<int>(array) % arraysAcross_;
    if (visible) ++counts_[array];
    s.mask[ar][ac][static_cast<int>(inArray) / colsPerArray_][inArray % static_cast<std::size_t>(colsPerArray_)] =
        visible ? 1 : 0;
  }
  view_->viewport()->update();
  const double chi = tallyon::ChiSquare(s.mask, 1);
  const int visible = tallyon::Quantity(s.mask, 1);
  SetItemText(kChi, Formatted("%.3f", chi));
  SetItemText(kVisible, std::to_string(visible));
  // Subarrays 1 to 4: the four quadrant arrays that the chi-square counts.
  const int quadrants[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int q = 0; q < 4; ++q) {
    const int r = quadrants[q][0], c = quadrants[q][1];
    // The bounds are tested before the index is formed, so a slide with a single array shows 0 for
    // subarrays 2 to 4. With 4 arrays across, quadrant {1, 0} is counts_[4].
    const unsigned n = r < arraysDown_ && c < arraysAcross_ ? counts_[static_cast<std::size_t>(r * arraysAcross_ + c)] : 0;
    SetItemText(kSubarray1 + q, std::to_string(n));
  }
  std::string statement;
  // A statement appears only from 21 visible elements on; with 20 or fewer the label is cleared,
  // including a text left from an earlier filter.
  if (visible > 20)
    statement = tallyon::doesChiSquareConfirmNonRandom(0.95, chi, 4) == tallyon::kNonRandom ? "(Non-random)" : "(Random)";
  SetItemText(kStatement, statement);
}

// Takes the scene apart so that Build can start again or the dialog can go. The element map and
// the control list stay, because LocationDialog has already loaded the next ones when it calls
// this for an open map.
void CLocationMapDlg::TearDown() {
  MapState& s = State();
  selected_.clear();
  // The tool is switched off and released first, while the objects it refers to, its frame and the
  // notice, still exist.
  if (view_ && view_->Manager()) CCVis::EnableTool(&s.tool, view_->Manager(), nullptr, 0);
  s.tool.UnInit();
  // The state's unique_ptrs own the notice and the ground, so both leave the scene before
  // DestroyConnected handles what is still connected to the owner. Resetting them afterwards
  // deletes each just once.
  if (s.notice) CCVis::Disconnect(s.notice.get(), 1);
  if (s.ground) CCVis::Disconnect(s.ground.get(), 1);
  CCVis::DestroyConnected(&s.owner);
  s.notice.reset();
  s.ground.reset();
  // The grid's pointers refer to shapes that are gone by now. The empty grid also makes Recolour
  // return at once until the next Build.
  s.grid.clear();
  s.entries.clear();
  s.isControl.clear();
}

void CLocationMapDlg::OpenSelectedElements() {
  if (selected_.empty()) {
    shared::Error("No data points selected.");
    return;
  }
  platform::WaitCursor wait;
  elements::ElementSet keys(selected_.begin(), selected_.end());
  std::string t;
  // The selected keys go into a temporary table whose name comes back in t, which keeps the
  // condition short however many elements are selected. If that fails, no element display is
  // opened.
  if (ElementSetToTempTable(keys, t) != 1) return;
  // The condition refers to the tables by the names Kiv and Element, so the query it is added to
  // has to use these names too.
  const std::string condition = " ( EXISTS (SELECT * FROM " + t + " WHERE " + t + ".KivId = Kiv.NumericId AND " + t +
                                ".Location = Element.Location ) )";
  InitializeElementDisplay(condition.c_str(), 0, -1, slideId_);
  OptimizeElementDisplayQuery(1, 0);
  ShowElementDisplay(0);
}

void CLocationMapDlg::Print() {
  const std::time_t now = std::time(nullptr);
  std::string error;
  std::unique_ptr<ui::PageDevice> device = ui::PageDevice::Begin(barcode_, &error);
  if (!device) {
    // Begin may return no device without an error text; the method then ends without a message.
    if (!error.empty()) shared::Error(error, "Element Location");
    return;
  }
  if (!(device->Caps().rasterCaps & ui::RC_BITBLT)) {
    platform::MessageBox("Printer cannot display graphics.", "Element Location", platform::MB_OK);
    device->Abort();
    return;
  }
  // The dialog takes no input while the page is drawn, so neither filters nor thresholds change
  // between the picture and the lines below it. Both calls are undone at the end.
  EnableItem(kPrint, false);
  setEnabled(false);
  QPainter& p = *device->Painter();
  const int dpi = device->DotsPerInch();
  const int W = static_cast<int>(device->ToDevice(device->PrintableWidth()));
  const int H = static_cast<int>(device->ToDevice(device->PrintableHeight()));
  QFont bold("Liberation Mono");
  // Points become device dots by dpi / 72: at 300 dpi the bold font is 48 dots high, from 48.75,
  // and the light one 37, from 37.5.
  bold.setPixelSize(static_cast<int>(1.3 * 9 * dpi / 72.0));
  bold.setBold(true);
  QFont light("Liberation Mono");
  light.setPixelSize(9 * dpi / 72);
  light.setWeight(QFont::Light);
  p.setFont(light);
  const QFontMetrics lm(light);
  const int L = lm.height() + lm.leading();
  const int x = 4 * lm.averageCharWidth();
  // The top 15 percent of the page holds the header; the black bar is centred on this height, and
  // the picture begins 10 dots below it.
  const int y0 = static_cast<int>(0.15 * H);
  p.fillRect(QRect(x, y0 - 4, W - 2 * x, 8), Qt::black);
  p.setFont(bold);
  const QFontMetrics bm(bold);
  const int top = static_cast<int>(0.25 * y0);
  // drawText places the baseline, so the ascent is added to turn the top of a line into its
  // baseline. The same holds for every text line on this page.
  p.drawText(x, top + bm.ascent(), QString::fromStdString(barcode_));
  p.drawText(x, top + 2 * (bm.height() + bm.leading()) + bm.ascent(), QString::fromStdString(databases_));
  p.setFont(light);
  char when[64];
  std::strftime(when, sizeof when, "%c", std::localtime(&now));
  int line = top + 4 * (bm.height() + bm.leading());
  p.drawText(x, line + lm.ascent(), QString("Printed : ") + when);
  line += static_cast<int>(1.5 * L);
  p.drawText(x, line + lm.ascent(), QString::fromStdString("Type    : " + typeName_));
  const QImage logo = MapLogo();
  const int logoHeight = static_cast<int>(0.6 * y0);
  // Multiplied before the division so that integer rounding does not spoil the proportions: a
  // height of 200 gives 200 * 317 / 106 = 598.
  const int logoWidth = logoHeight * logo.width() / logo.height();
  p.drawImage(QRect(W - x - logoWidth, top, logoWidth, logoHeight), logo);
  // The scene at its own size, scaled onto the page with its aspect kept.
  QImage scene(605, 550, QImage::Format_RGB32);
  scene.fill(Qt::white);
  {
    QPainter sp(&scene);
    // The view may be scrolled, so the origin is set to zero for this one painting and then
    // restored. Without that the printout would show the scene shifted, and the screen would lose
    // its scroll position.
    const shapery::CPoint origin = view_->Manager()->Origin();
    view_->Manager()->SetOrigin({0, 0});
    view_->Manager()->makePaint(&sp, nullptr);
    view_->Manager()->SetOrigin(origin);
  }
  // Three quarters of the smaller of the space below the header and the width between the margins.
  // The width is 1.1 times the height, so at most 0.825 of the space between the margins is used
  // and the picture does not reach the right one.
  const int height = static_cast<int>(0.75 * std::min(H - y0, W - 8 * lm.averageCharWidth()));
  const int width = height * 605 / 550;
  const QRect picture(x, y0 + 10, width, height);
  p.drawImage(picture, scene);
  auto shown = [this](Filter f) { return filters_[f] ? std::string("Displayed") : std::string("-"); };
  unsigned sums[4], sum = 0;
  // Taken from the labels, so the printed counts are those the dialog shows. The inner assignment
  // runs first and its value is added to the sum.
  for (int q = 0; q < 4; ++q) sum += sums[q] = static_cast<unsigned>(std::atoi(ItemText(kSubarray1 + q).c_str()));
  char thresholds[96], visibleLine[160], elementsLine[64];
  // Numbers in the C locale, whatever the user's.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  // The locale belongs to the whole process, so it is changed for this one call only. The previous
  // name was copied into a string because a later setlocale may overwrite the text it returned.
  std::setlocale(LC_NUMERIC, "C");
  std::snprintf(thresholds, sizeof thresholds, "Thresholds      : Low %.2f  High %.2f", low_, high_);
  std::setlocale(LC_NUMERIC, previous.c_str());
  std::snprintf(visibleLine, sizeof visibleLine, "Visible elements: S1 = %i, S2 = %i, S3 = %i, S4 = %i, sum = %i",
                sums[0], sums[1], sums[2], sums[3], sum);
  std::snprintf(elementsLine, sizeof elementsLine, "Elements        : %i", static_cast<int>(totalElements_));
  const std::string lines[] = {thresholds,
                               "Rejected        : " + shown(kFRejected),
                               "Accepted        : " + shown(kFAccepted),
                               "DE              : " + shown(kFDiffExpr),
                               "Threshold1      : " + shown(kFLow),
                               "Threshold2      : " + shown(kFHigh),
                               "Invalid         : " + shown(kFInvalid),
                               "Chi Square      : " + ItemText(kChi) + " " + ItemText(kStatement),
                               visibleLine,
                               elementsLine};
  int y = picture.bottom() + static_cast<int>(1.2 * L) + 10;
  for (const std::string& text : lines) {
    p.drawText(x, y + lm.ascent(), QString::fromStdString(text));
    y += static_cast<int>(1.2 * L);
  }
  device->EndDocument();
  setEnabled(true);
  EnableItem(kPrint, true);
}

// --- The entry ---

int LocationDialog(const char* queryTail, QWidget*) {
  // An exception gives 13, the same result as a map that could not be shown. The other results are
  // 0 for success, 2 for rows of several slides and 3 when the database cannot be opened or read.
  return Guard(13, [queryTail] {
    platform::WaitCursor wait;
    MapState& s = State();
    shared::CDatabase db;
    if (!db.OpenEx(TheLogin().connect)) {
      shared::Error("Could not read location map data.\n" + db.LastException().m_strError, "");
      return 3;
    }
    // The rows straight into bound integers: a slide's map reads tens of
    // thousands of them.
    namespace odbc = platform::odbc;
    // The caller's tail has to supply the FROM clause and the conditions, and its tables must be
    // known as Element there. A null tail adds nothing.
    const std::string sql =
        "SELECT Element.KivID, Element.Location, Element.CalibDiffExpr, Element.Valid, Element.Position " +
        std::string(queryTail ? queryTail : "");
    odbc::Handle st = odbc::AllocStatement(db.hdbc());
    if (!st || !odbc::Succeeded(odbc::ExecDirect(st.get(), shared::FormatSQL(sql, TheLogin().databases)))) {
      shared::Error("Could not read location map data.\n" +
                        (st ? odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get()) : std::string()),
                    "");
      return 3;
    }
    SQLINTEGER v[5] = {};
    SQLLEN indicators[5] = {};
    // The driver writes each fetched row into v and indicators, so both must stay in place until
    // the last fetch. SQLBindCol counts columns from 1, the arrays from 0.
    for (SQLUSMALLINT col = 0; col < 5; ++col)
      SQLBindCol(st.get(), col + 1, SQL_C_SLONG, &v[col], 0, &indicators[col]);
    s.elements.clear();
    // Stays 0 when the query returns no rows; Build refuses slide 0, and the user then gets the
    // failure message.
    long slide = 0;
    while (odbc::Succeeded(SQLFetch(st.get()))) {
      for (int col = 0; col < 5; ++col)
        if (indicators[col] == SQL_NULL_DATA) v[col] = 0;
      const long kiv = v[0];
      // One map shows one slide. At the first row of a second slide the entries read so far are
      // dropped and nothing is opened.
      if (slide != 0 && kiv != slide) {
        s.elements.clear();
        shared::Error("Cannot display element locations when multiple KIVs are selected.  Please revise your query.",
                      "Element Display");
        return 2;
      }
      slide = kiv;
      // A stored ratio of 23 becomes 2.3, and a position of 0 or NULL falls back on the location:
      // location 17 without a position is placed at 17. The hint at the end only saves time when
      // rows come in key order; other orders still sort correctly, and a repeated key keeps its
      // first entry.
      s.elements.emplace_hint(s.elements.end(), elements::ElementKey{static_cast<std::int32_t>(kiv), v[1]},
                              MapElement{v[2] * 0.1, static_cast<int>(v[3]), v[4] == 0 ? v[1] : v[4]});
    }
    st.Reset();
    // Controls are the elements whose plate has class 1. If they cannot be read, the user is told
    // and the map is still shown, with no element marked as a control.
    s.controls.clear();
    {
      shared::CDatabase controls;
      std::vector<TextRow> rows;
      std::string error;
      if (!controls.OpenEx(TheLogin().connect)) {
        shared::Error("Could not connect to database, " + controls.LastException().m_strError);
      } else if (!ReadBoundRows(controls,
                                "SELECT Kiv.NumericId,Element.Location FROM &1.tblElement Element, &1.tblKiv Kiv, "
                                "&1.tblPlate Plate WHERE Kiv.NumericID = Element.KivID AND Plate.NumericId = "
                                "Element.PlateID AND KIV.NumericID = ? AND Plate.Class = 1",
                                {slide}, rows, {}, &error)) {
        shared::Error("Could not read from database, " + error);
      } else {
        for (const TextRow& row : rows)
          s.controls.push_back({std::atoi(row[0].c_str()), std::atoi(row[1].c_str())});
      }
    }
    // The close is posted instead of carried out here, so the dialog is still there when this
    // function returns 13 and goes away once the message is handled.
    auto failed = [](CLocationMapDlg* dlg) {
      shared::Error("Can not show the Location map.\nContact your database admintrator.");
      ui::PostMessage(dlg, ui::WM_CLOSE);
      return 13;
    };
    // An open map is reused: the old scene is taken down before the new slide is built, and the
    // dialog keeps its window, thresholds and filters.
    if (hostrel::IsDlgActive(hostrel::LocationMapSlot)) {
      auto* dlg = static_cast<CLocationMapDlg*>(hostrel::GetDlg(hostrel::LocationMapSlot));
      dlg->TearDown();
      if (!dlg->Build(slide)) return failed(dlg);
      hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::LocationMapSlot, "");
      hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::LocationMapSlot, "");
      return 0;
    }
    QWidget* frameWindow = nullptr;
    const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
    if (!frameWindow) {
      // An id without a window still stands for a frame, so it is given back before the call
      // fails.
      if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
      return 13;
    }
    auto* dlg = new CLocationMapDlg(frameWindow, frameId);
    // Registered before Build, because a failed build closes the dialog, and PostNcDestroy then
    // looks in the slot to decide how the dialog is removed.
    hostrel::RegisterDlg(hostrel::LocationMapSlot, dlg, frameWindow);
    hostrel::SetMDIIcon(frameId, 4);
    if (!dlg->Build(slide)) return failed(dlg);
    hostrel::SetDialogSize(dlg, frameWindow);
    return 0;
  });
}

}  // namespace image
