// The graph window: creation, the query and its retrieval, the type and
// style lists and the builders of the five graph types.

#include "graphing/plotwell/GraphDlg.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "graphing/plotwell/Library.h"
#include "graphing/plotwell/OptionsDlg.h"
#include "graphing/plotwell/Rules.h"
#include "platform/core/Odbc.h"
#include "platform/core/WaitCursor.h"

namespace plotwell {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogUnits;

// Set by the constructor and cleared by the destructor, so OpenGraphWindow answers null while no
// graph exists.
CGraphDlg* g_window = nullptr;

const platform::ui::DialogTemplate& GraphTemplate() {
  static const platform::ui::DialogTemplate t{
      "Data Visualization",
      // Narrow enough that its frame, at the offset of a second frame, fits
      // the workspace of a main window at its first size on a 1024x768
      // screen; the button row still shows each caption whole.
      446,
      345,
      {
          {IDC_GRAPH_AREA, ControlKind::PushButton, "", platform::ui::Disabled, 0, DialogUnits{7, 7, 432, 307}},
          {IDC_GRAPH_TYPE, ControlKind::DropDownList, "", 0, 0, DialogUnits{7, 322, 92, 12}},
          {IDC_GRAPH_STYLE, ControlKind::DropDownList, "", 0, 0, DialogUnits{102, 322, 70, 12}},
          {IDC_GRAPH_ZOOMIN, ControlKind::PushButton, "Zoom In", 0, 0, DialogUnits{176, 320, 33, 16}},
          {IDC_GRAPH_ZOOMOUT, ControlKind::PushButton, "Zoom Out", 0, 0, DialogUnits{211, 320, 38, 16}},
          {IDC_GRAPH_PRINT, ControlKind::PushButton, "&Print", 0, 0, DialogUnits{251, 320, 22, 16}},
          {IDC_GRAPH_LAYOUT, ControlKind::PushButton, "&Layout", 0, 0, DialogUnits{275, 320, 28, 16}},
          {IDC_GRAPH_OPTIONS, ControlKind::PushButton, "&Options...", 0, 0, DialogUnits{305, 320, 37, 16}},
          {IDC_GRAPH_ELEMENTS, ControlKind::PushButton, "&Elements", 0, 0, DialogUnits{344, 320, 36, 16}},
          {IDC_GRAPH_BALANCE, ControlKind::PushButton, "&Balance", 0, 0, DialogUnits{382, 320, 31, 16}},
          {IDC_GRAPH_CLOSE, ControlKind::DefaultButton, "&Close", 0, 0, DialogUnits{415, 320, 24, 16}},
      }};
  return t;
}

// The statement that the wait box's Cancel ends (from the box's thread).
struct Running {
  // Guards the handle below, which the retrieving thread sets and clears while the wait box's
  // thread may be cancelling it.
  std::mutex lock;
  SQLHSTMT statement = nullptr;
};
Running& TheRunning() {
  static Running r;
  return r;
}

int CancelRetrieval() {
  pausewin::SetPausewinMessage("Aborting Query...");
  // The flag is raised before the statement is cancelled, so a fetch that fails because of the
  // cancel already finds it set. It also stops the row loops when the driver has nothing in
  // progress to interrupt.
  CGraphDlg::cancelFlag = true;
  // The lock is held during SQLCancel. Retrieve must take the same lock to clear the handle before
  // it frees the statement, so the statement cannot disappear in the middle of the call.
  std::lock_guard guard(TheRunning().lock);
  if (TheRunning().statement) SQLCancel(TheRunning().statement);
  return 1;
}

void SetRunning(SQLHSTMT statement) {
  std::lock_guard guard(TheRunning().lock);
  TheRunning().statement = statement;
}

// Indexed directly by the graph mode, 1 to 5; the empty entry at 0 keeps the numbers aligned.
const char* const kTitles[] = {"", "Cy3/Cy5 Graph", "Differential Expression Graph",
                               "Absolute Differential Expression Graph", "Differential Expression Histogram",
                               "Series Plot"};

}  // namespace

// Atomic because the wait box's thread sets it while the retrieval loops read it.
std::atomic<bool> CGraphDlg::cancelFlag{false};

CGraphDlg* OpenGraphWindow() {
  return g_window;
}

void CGraphMarks::Reset() {
  sets = 1;
  marks = {};
  marks.resizeSets(1);
  groups.clear();
  low = -100;
  high = 100;
  showRange = true;
  markedOnly = false;
}

CGraphDlg::CGraphDlg(QWidget* frameWindow, long frameId) : CBaseDlg(GraphTemplate(), frameWindow), frameId_(frameId) {
  g_window = this;
  OnCommand(IDC_GRAPH_CLOSE, [this] { CloseWindow(); });
  OnCommand(IDC_GRAPH_PRINT, [this] { Print(); });
  OnCommand(IDC_GRAPH_ZOOMIN, [this] { ZoomIn(); });
  OnCommand(IDC_GRAPH_ZOOMOUT, [this] { ZoomOut(); });
  OnCommand(IDC_GRAPH_BALANCE, [this] { Balance(); });
  OnCommand(IDC_GRAPH_ELEMENTS, [this] { ShowElements(); });
  OnCommand(IDC_GRAPH_OPTIONS, [this] {
    if (options_) options_->show(), options_->raise();
  });
  OnCommand(IDC_GRAPH_LAYOUT, [this] { EditLayout(*this); });
  OnCommand(ID_COPY_GRAPH, [this] { CopyToClipboard(); });
  On(IDC_GRAPH_TYPE, platform::ui::Notification::SelChange, [this] {
    // The item data holds the mode number that Update stored with each entry, so the handler does
    // not depend on the position in the list. A negative selection means nothing is chosen.
    const int sel = GetCurSel(IDC_GRAPH_TYPE);
    if (sel >= 0) ChooseType(static_cast<int>(GetItemData(IDC_GRAPH_TYPE, sel)));
  });
  On(IDC_GRAPH_STYLE, platform::ui::Notification::SelChange, [this] {
    const int sel = GetCurSel(IDC_GRAPH_STYLE);
    if (sel >= 0) ChooseStyle(static_cast<int>(GetItemData(IDC_GRAPH_STYLE, sel)));
  });
  // The frame's close request, which the base would route to button 2 (Print here).
  OnMessage(platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
    CloseWindow();
    return 0;
  });
  // The handlers are all registered before the window is created, so messages that arrive during
  // creation already find them.
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle("Data Visualization");
}

CGraphDlg::~CGraphDlg() {
  // The pointer is cleared only if it still names this window; a newer graph may have taken its
  // place before the old one is destroyed.
  if (g_window == this) g_window = nullptr;
  delete options_;
}

bool CGraphDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  SetHelpContext(38, [] {
    std::string directory;
    return ledgerin::GetArrabelDirectory(directory) ? directory + "\\Arrabel.hlp" : std::string();
  });
  ledgerin::OpenConnection();
  // The database connection is open only for this check. The result is stored negated and later
  // keeps the editing flag off in UpdateEnableFlags.
  readOnly_ = !ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), "Write Access");
  ledgerin::CloseConnection();
  QWidget* area = Item(IDC_GRAPH_AREA);
  area->show();
  options_ = new CGraphOptionsDlg(*this);
  // The disabled button of the template only reserves the place; the view is laid over it with the
  // same geometry, and its callbacks forward painting and mouse events to this window.
  view_ = new GraphView(this);
  view_->setGeometry(area->geometry());
  view_->show();
  // The placeholder gets its place when the dialog is laid out; the graph follows it.
  area->installEventFilter(this);
  view_->overlay = [this](QPainter& p) { DrawOverlays(p); };
  view_->button = [this](QPointF at, Qt::KeyboardModifiers modifiers, bool pressed) {
    if (pressed)
      PressAt(at, modifiers);
    else
      ReleaseAt(at);
  };
  view_->moved = [this](QPointF at) { MoveTo(at); };
  view_->rightButton = [this](QPoint screen) { ShowPopupMenu(screen); };
  SetMessageCaption("Data Visualization");
  marks_.Reset();
  return true;
}

bool CGraphDlg::eventFilter(QObject* watched, QEvent* event) {
  // The view copies the placeholder's geometry on both moves and resizes. The event is then passed
  // on to the base, so the placeholder handles it as well.
  if (view_ && watched == Item(IDC_GRAPH_AREA) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    view_->setGeometry(Item(IDC_GRAPH_AREA)->geometry());
  return CBaseDlg::eventFilter(watched, event);
}

void CGraphDlg::RestoreFocus() {
  if (parentWidget()) parentWidget()->setFocus();
}

void CGraphDlg::CloseWindow() {
  // Destroying the frame is tried first. If that does not succeed, the window destroys itself.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CGraphDlg::PostNcDestroy() {
  if (options_) {
    delete options_;
    // The destructor deletes the same pointer, so it is set to null here to keep the options
    // window from being deleted twice.
    options_ = nullptr;
  }
  // A window registered in the graph slot is removed through the slot, so the slot does not keep a
  // pointer to it. A window that was never registered, or was replaced there, goes the base
  // class's way.
  if (hostrel::GetDlg(hostrel::GraphSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::GraphSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

int CGraphDlg::Update() {
  platform::WaitCursor wait;
  // Everything that belongs to the previous query is reset before the new rows arrive: drag modes,
  // rectangles, zoom levels and the prepared series. Balanced values are shown first, which
  // matches Retrieve, since it takes the channel 2 extremes from the balanced column.
  tracking_ = rectMode_ = lineMode_ = false;
  balanced_ = true;
  flip_ = false;
  rects_.clear();
  current_ = -1;
  zoom_.assign(1, GraphView4{});
  seriesPrepared_ = false;
  mode_ = Settings().graphMode;
  seriesAvailable_ = mode_ == 5;
  const int rows = Retrieve();
  if (rows < 0) {
    // The close is posted instead of carried out here, because the caller is still using the
    // window and has to get the 0 back first. The empty and the oversized result do the same.
    platform::ui::PostMessage(this, platform::ui::WM_CLOSE);
    return 0;
  }
  if (rows == 0) {
    Warn("No records were returned by query. Please re-query");
    platform::ui::PostMessage(this, platform::ui::WM_CLOSE);
    return 0;
  }
  // The count includes rows that Retrieve did not store, so the message can give the true size of
  // the result.
  if (rows > kMaxGraphPoints) {
    Warn(Format("The graphing utility can display a maximum of %d data points.  %d data points were returned by "
                "your query.\n\n  Please re-structure your query to reduce the size of your dataset.",
                kMaxGraphPoints, rows));
    platform::ui::PostMessage(this, platform::ui::WM_CLOSE);
    return 0;
  }
  ResetContent(IDC_GRAPH_TYPE);
  const char* const names[] = {"", "Cy3 vs. Cy5", "Differential Expression", "Absolute Differential Expression",
                               "Differential Expression Histogram", "KIV Series Plot"};
  for (int m = 1; m <= (seriesAvailable_ ? 5 : 4); ++m) {
    const int index = AddString(IDC_GRAPH_TYPE, names[m]);
    SetItemData(IDC_GRAPH_TYPE, index, m);
  }
  // Entries are added in mode order from 1, so mode m stands at index m - 1. Without series data a
  // mode above 4 is cut to 4, which selects index 3.
  SetCurSel(IDC_GRAPH_TYPE, std::clamp(mode_, 1, seriesAvailable_ ? 5 : 4) - 1);
  ChooseType(mode_);
  // Drawing a series can close the window, when the user declines the gene limit or the data is
  // inconsistent, so its existence is checked before success is reported.
  return IsWindow() ? 1 : 0;
}

int CGraphDlg::Retrieve() {
  for (auto* v : {&kiv_, &location_, &p1_, &p2_, &p2bal_, &de_, &debal_, &gene_}) v->clear();
  time_.clear();
  interval_.clear();
  unit_.clear();
  cancelFlag = false;
  pausewin::EnableCancelCallback(&CancelRetrieval);
  pausewin::DisplayPausewin("Retrieving Element Data", ledgerin::GetMainWindow());
  // Blocks of rows into bound integer arrays: the values go straight into
  // the element arrays, without a text or cell form of each value, and the
  // driver is called once a block instead of once a row.
  namespace odbc = platform::odbc;
  odbc::Handle connection = odbc::AllocConnection();
  odbc::Handle statement;
  bool opened = connection && odbc::Succeeded(odbc::DriverConnect(connection.get(), GraphConnectString()));
  if (opened) {
    statement = odbc::AllocStatement(connection.get());
    opened = static_cast<bool>(statement);
  }
  const bool series = mode_ == 5;
  constexpr int kIntColumns = 11;
  constexpr std::size_t kBlock = 512;
  constexpr SQLLEN kUnitText = 64;
  // Column-wise: column c's values at values[c * kBlock + row].
  std::vector<SQLINTEGER> values(kIntColumns * kBlock);
  // One column more than the integer values: the last block, from 11 * 512 = 5632 on, holds the
  // indicators of the unit text, which has a buffer of its own.
  std::vector<SQLLEN> indicators((kIntColumns + 1) * kBlock);
  std::vector<char> unitText(static_cast<std::size_t>(kUnitText) * kBlock);
  SQLULEN fetched = 0;
  std::size_t block = kBlock;
  if (opened) {
    // The timeout is in seconds. ODBC takes integer attributes in the pointer argument, hence the
    // cast.
    SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(300), 0);
    // The handle is published before execution starts, so Cancel can interrupt a long-running
    // query and not just the fetching.
    SetRunning(statement.get());
    opened = odbc::Succeeded(odbc::ExecDirect(statement.get(), GraphStatement()));
    if (opened && !(odbc::Succeeded(SQLSetStmtAttr(statement.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                                   reinterpret_cast<SQLPOINTER>(kBlock), 0)) &&
                    odbc::Succeeded(SQLSetStmtAttr(statement.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))) {
      // A driver without row arrays: one row at a time into the first slots.
      block = 1;
      // Both attributes are put back, since one of them may have been accepted before the other
      // failed. The fetched counter is then no longer written, which is why the loop below assumes
      // one row when block is 1.
      SQLSetStmtAttr(statement.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
      SQLSetStmtAttr(statement.get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }
    const int columns = series ? 11 : 8;
    for (int c = 0; opened && c < columns; ++c) {
      // Index 9 is result column 10, the unit text. Its place in the integer array stays unused so
      // that the other columns keep the simple offset c * kBlock.
      if (c == 9) {
        SQLBindCol(statement.get(), 10, SQL_C_CHAR, unitText.data(), kUnitText, &indicators[kIntColumns * kBlock]);
        continue;
      }
      // With column-wise binding the driver writes row r of the block r elements after the bound
      // address. The distance between columns stays 512 even in single-row mode, so value() works
      // the same for both.
      SQLBindCol(statement.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_SLONG, &values[c * kBlock], 0,
                 &indicators[c * kBlock]);
    }
  }
  std::size_t row = 0;  // within the block
  // Reads column c of the current row and turns NULL into 0. Column 2 of row 5, for example, is at
  // 2 * 512 + 5 = 1029.
  auto value = [&](int c) {
    const std::size_t at = static_cast<std::size_t>(c) * kBlock + row;
    return indicators[at] == SQL_NULL_DATA ? 0 : static_cast<int>(values[at]);
  };
  bool first = true;
  int slide = 0;
  bool oneSlide = true;
  auto updateExtremes = [&](int c1, int c2) {
    if (first) {
      minP1_ = maxP1_ = c1;
      minP2_ = maxP2_ = c2;
      // Zero here means that no nonzero value has been seen yet; the two tests at the end of the
      // lambda rely on it.
      minNzP1_ = minNzP2_ = 0;
      first = false;
    }
    maxP1_ = std::max(maxP1_, c1);
    minP1_ = std::min(minP1_, c1);
    minP2_ = std::min(minP2_, c2);
    maxP2_ = std::max(maxP2_, c2);
    if (c1 != 0 && (minNzP1_ == 0 || c1 < minNzP1_)) minNzP1_ = c1;
    if (c2 != 0 && (minNzP2_ == 0 || c2 < minNzP2_)) minNzP2_ = c2;
  };
  // Rows beyond the limit are only counted: the window refuses them anyway.
  int counted = 0;
  for (auto* v : {&kiv_, &location_, &p1_, &p2_, &p2bal_, &de_, &debal_, &gene_}) v->reserve(kMaxGraphPoints);
  while (opened && !cancelFlag) {
    const SQLRETURN rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) {
      opened = false;
      break;
    }
    const std::size_t rows = block == 1 ? 1 : std::min<std::size_t>(fetched, block);
    for (row = 0; row < rows && !cancelFlag; ++row) {
      const int c1 = value(2), c2 = value(3);
      // Rows without a positive signal in either channel are left out and not counted, so a query
      // that returns only such rows is treated as empty.
      if (c1 <= 0 && c2 <= 0) continue;
      if (++counted > kMaxGraphPoints) continue;
      const int id = value(0);
      // The id of the first stored row is the reference; a single differing id later is enough to
      // clear oneSlide.
      if (kiv_.empty()) slide = id;
      if (id != slide) oneSlide = false;
      kiv_.push_back(id);
      location_.push_back(value(1));
      p1_.push_back(c1);
      p2_.push_back(c2);
      const int balanced = value(4);
      p2bal_.push_back(balanced);
      // Expression values are kept in tenths, so the limit of 1000 is shown as 100. A value of
      // 1534 is stored as 1000 and plotted as 100.
      de_.push_back(std::clamp(value(5), -1000, 1000));
      debal_.push_back(std::clamp(value(6), -1000, 1000));
      gene_.push_back(value(7));
      if (series) {
        time_.push_back(value(8));
        const std::size_t unit = kIntColumns * kBlock + row;
        unit_.push_back(indicators[unit] == SQL_NULL_DATA
                            ? std::string()
                            : shared::TrimRight(std::string(&unitText[row * static_cast<std::size_t>(kUnitText)])));
        interval_.push_back(value(10));
      }
      updateExtremes(c1, balanced);
    }
  }
  // The handle is withdrawn before the function returns and frees the statement, so a late Cancel
  // finds null and leaves it alone.
  SetRunning(nullptr);
  pausewin::DisableCancelCallback();
  pausewin::KillPausewin();
  if (!opened && !cancelFlag) return -1;
  // Holds the common id when all stored rows share one, and 0 otherwise: 7, 7, 7 gives 7, while 7,
  // 7, 8 gives 0. UpdateEnableFlags tests it before it sets the balance state.
  singleSlide_ = oneSlide && !kiv_.empty() ? slide : 0;
  // A channel without nonzero values borrows the other's minimum, so its 0 does not win. With 0
  // and 40 both operands become 40; the result is 0 only when both channels are zero throughout.
  minNonzero_ = std::min(minNzP1_ ? minNzP1_ : minNzP2_, minNzP2_ ? minNzP2_ : minNzP1_);
  if (cancelFlag) {
    cancelFlag = false;
    return -1;
  }
  return counted;
}

void CGraphDlg::ChooseType(int mode) {
  RestoreFocus();
  mode_ = mode;
  rects_.clear();
  current_ = -1;
  zoom_.assign(1, GraphView4{});
  title_ = kTitles[std::clamp(mode, 1, 5)];
  // FillStyles must run before Draw, because it replaces the style of the previous type with the
  // first one of the new type and the builders branch on it.
  FillStyles();
  Draw();
}

void CGraphDlg::FillStyles() {
  ResetContent(IDC_GRAPH_STYLE);
  std::vector<std::pair<const char*, int>> styles;
  switch (mode_) {
    case 1: styles = {{"Log/Log", kLogLog}, {"Scatter", kScatter}}; break;
    case 2:
    case 3: styles = {{"Scatter", kScatter}}; break;
    case 4: styles = {{"Bar2D", kBar2D}}; break;
    default:
      styles = {{"Line", kLine},         {"Tape (3D)", kTape}, {"2D-Bar by Index", kBarByIndex},
                {"2D-Bar by Gene", kBarByGene}, {"3D-Bar", kBar3D},   {"Intensity", kIntensity}};
  }
  // AddString returns the new index and the style code is attached to it, so the selection handler
  // can read the code back whatever the order of the entries.
  for (const auto& [text, data] : styles) SetItemData(IDC_GRAPH_STYLE, AddString(IDC_GRAPH_STYLE, text), data);
  SetCurSel(IDC_GRAPH_STYLE, 0);
  style_ = styles.front().second;
}

void CGraphDlg::ChooseStyle(int style) {
  RestoreFocus();
  style_ = style;
  rects_.clear();
  current_ = -1;
  zoom_.assign(1, GraphView4{});
  Draw();
  RestoreFocus();
}

void CGraphDlg::SetBalanced(bool balanced) {
  if (balanced == balanced_) return;
  balanced_ = balanced;
  // The extremes of channel 2 depend on which column is shown, and the scatter axes are built from
  // them, so they are recomputed before drawing. The rectangles are dropped, but the zoom levels
  // above the first stay.
  ComputeExtremes();
  rects_.clear();
  current_ = -1;
  Draw();
}

void CGraphDlg::SetFlipAxes(bool flip) {
  flip_ = flip;
  // The setting is stored in any case but redraws only the two bar styles it is offered for; it
  // takes effect when another style that uses it is drawn.
  if (mode_ == 5 && (style_ == kBarByIndex || style_ == kBarByGene)) Draw();
}

// Repeats the extremes of Retrieve over the stored rows, this time for the column of channel 2
// that is shown. The limits for channel 2 start from row 0, so an empty set has to return first.
void CGraphDlg::ComputeExtremes() {
  if (kiv_.empty()) return;
  minP1_ = *std::min_element(p1_.begin(), p1_.end());
  maxP1_ = *std::max_element(p1_.begin(), p1_.end());
  minP2_ = maxP2_ = ShownChannel2(0);
  minNzP1_ = minNzP2_ = 0;
  for (int r = 0; r < Rows(); ++r) {
    const int c2 = ShownChannel2(r);
    minP2_ = std::min(minP2_, c2);
    maxP2_ = std::max(maxP2_, c2);
    if (p1_[r] != 0 && (minNzP1_ == 0 || p1_[r] < minNzP1_)) minNzP1_ = p1_[r];
    if (c2 != 0 && (minNzP2_ == 0 || c2 < minNzP2_)) minNzP2_ = c2;
  }
  minNonzero_ = std::min(minNzP1_ ? minNzP1_ : minNzP2_, minNzP2_ ? minNzP2_ : minNzP1_);
}

double CGraphDlg::ShownValue(int row) const {
  return balanced_ ? debal_[row] : de_[row];
}

int CGraphDlg::ShownChannel2(int row) const {
  return balanced_ ? p2bal_[row] : p2_[row];
}

// The intensity graph uses the raw channel 2 value, the others convert tenths to units. A stored
// -25 is plotted as -2.5 in the differential graph and as 2.5 in the absolute one.
double CGraphDlg::PlottedY(int row) const {
  switch (mode_) {
    case 1: return ShownChannel2(row);
    case 3: return std::fabs(ShownValue(row)) / 10.0;
    default: return ShownValue(row) / 10.0;
  }
}

void CGraphDlg::Draw() {
  platform::WaitCursor wait;
  if (!view_) return;
  view_->Clear();
  balanceState_ = 0;
  // The full view is zeroed before a builder runs. The scatter and series builders fill it in; the
  // expression builder leaves it zero, which stands for axes fitted to the data.
  zoom_[0] = GraphView4{};
  enabled_.marking = mode_ >= 1 && mode_ <= 3;
  switch (mode_) {
    case 1: BuildScatter(); break;
    case 2:
    case 3: BuildExpression(); break;
    case 4: BuildHistogram(); break;
    case 5:
      // A false result means there is nothing to draw, and the window may already have been
      // closed, so no further step may touch it.
      if (!PrepareSeries()) return;
      BuildSeries();
      break;
    default: Warn("Unknown graph type specified");
  }
  if (!IsWindow()) return;
  // The builders set the axes to the full range, so the innermost zoom level is applied again
  // afterwards. This keeps a zoomed view across a redraw.
  if ((mode_ == 2 || mode_ == 3 || mode_ == 5) && zoom_.size() > 1) ApplyView(zoom_.back(), false);
  // The chart lays itself out on a posted request; the plot area must be
  // known now, since selections and overlays map through it.
  view_->chart()->resize(view_->viewport()->size());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  UpdateEnableFlags();
  if (options_) options_->FollowGraph();
  view_->viewport()->update();
  RestoreFocus();
}

void CGraphDlg::UpdateEnableFlags() {
  const bool write = !readOnly_;
  EnableFlags f;
  f.marking = mode_ >= 1 && mode_ <= 3;
  switch (mode_) {
    case 1:
      f = {true, true, write, true, true, false};
      // Balancing is prepared only for an unbalanced linear scatter whose rows come from one
      // slide. Drawing leaves the state at 0 or 1, so the Balance button, which needs 2, is off
      // after each redraw.
      balanceState_ = style_ == kScatter && !balanced_ && singleSlide_ != 0 ? 1 : 0;
      break;
    case 2:
    case 3: f = {true, true, write, true, false, false}; break;
    case 4: f = {false, false, false, false, false, false}; break;
    default:
      f = {false, style_ == kLine, write && style_ == kLine, false, false,
           style_ == kBarByIndex || style_ == kBarByGene};
  }
  enabled_ = f;
  for (int id : {IDC_GRAPH_ZOOMIN, IDC_GRAPH_ZOOMOUT, IDC_GRAPH_ELEMENTS}) EnableItem(id, f.selection);
  EnableItem(IDC_GRAPH_BALANCE, balanceState_ == 2);
}

void CGraphDlg::BuildScatter() {
  const bool log = style_ == kLogLog;
  view_->SetAxes(log, log);
  const int n = Rows();
  // At least one set is kept even if the count is zero, because set 0 is written for each row just
  // below.
  marks_.marks.resizeSets(std::max(marks_.sets, 1));
  marks_.marks.resizeEls(n);
  view_->sets.assign(1, PaintedSet{{}, EngineColour(9), 13});
  auto& points = view_->sets[0].points;
  points.resize(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    points[r] = QPointF(p1_[r], ShownChannel2(r));
    marks_.marks[0][r] = 0;
  }
  if (log) {
    // A logarithmic axis cannot show zero, so the lower end comes from the smallest nonzero
    // signal. Both axes share one range, which keeps equal signals on the diagonal.
    const long low = LeadingDigitFloor(minNonzero_);
    const long high = LeadingDigitCeiling(std::max(maxP1_, maxP2_));
    view_->SetXRange(low, high);
    view_->SetYRange(low, high);
    zoom_[0] = {double(high), double(low), double(low), double(high)};
  } else {
    // The top is rounded up to a multiple of 10000: 23456 gives 30000, and exactly 30000 stays. If
    // the largest value is not positive, 10000 is used so that the axis does not collapse. Six
    // ticks make five equal steps, here of 6000.
    const double m = std::ceil(std::max(maxP1_, maxP2_) / 10000.0) * 10000.0;
    const double top = m > 0 ? m : 10000;
    view_->SetXRange(0, top);
    view_->SetYRange(0, top);
    static_cast<QValueAxis*>(view_->xAxis)->setTickCount(6);
    static_cast<QValueAxis*>(view_->yAxis)->setTickCount(6);
    zoom_[0] = {top, 0, 0, top};
  }
  view_->SetTitles(title_, "Cy3 Signal Value", "Cy5 Signal Value");
  // The marks are rebuilt last, since they need the new points and the attributes that were just
  // reset.
  RebuildMarks();
}

void CGraphDlg::BuildExpression() {
  view_->SetAxes(false, false);
  const int n = Rows();
  marks_.marks.resizeSets(std::max(marks_.sets, 1));
  marks_.marks.resizeEls(n);
  view_->sets.assign(1, PaintedSet{{}, EngineColour(9), 13});
  auto& points = view_->sets[0].points;
  points.resize(static_cast<std::size_t>(n));
  // Starting from 0 keeps the zero line in view even when all values lie on one side of it.
  double low = 0, high = 0;
  for (int r = 0; r < n; ++r) {
    const double y = PlottedY(r);
    points[r] = QPointF(r + 1, y);
    // An element with no differential expression gets attribute 2 in the base set, the others 0.
    marks_.marks[0][r] = ShownValue(r) == 0 ? 2 : 0;
    low = std::min(low, y);
    high = std::max(high, y);
  }
  // The full view is all zero: the axes fit the data.
  view_->SetXRange(0, n + 1);
  // Rounds outwards and adds one unit at each end: values from -3.2 to 7.5 give an axis from -5 to
  // 9. On the x axis the elements stand at 1 to n within 0 to n + 1, so the first and last are not
  // on the border.
  view_->SetYRange(std::floor(low) - 1, std::ceil(high) + 1);
  view_->SetTitles(title_, "Element Index",
                   mode_ == 3 ? "Absolute Differential Expression" : "Differential Expression");
  RebuildMarks();
}

void CGraphDlg::BuildHistogram() {
  std::vector<long> counts(kHistogramBars, 0);
  for (int r = 0; r < Rows(); ++r) {
    const int bar = HistogramBar(static_cast<int>(ShownValue(r)));
    // A negative bar index means that the value belongs to no bar; it is left out of the counts.
    if (bar >= 0) ++counts[static_cast<std::size_t>(bar)];
  }
  auto* set = new QBarSet("");
  set->setColor(EngineColour(9));
  QStringList labels;
  for (int b = 0; b < kHistogramBars; ++b) {
    *set << counts[static_cast<std::size_t>(b)];
    labels << QString::fromStdString(HistogramBarLabel(b));
  }
  auto* series = new QBarSeries;
  series->append(set);
  series->setLabelsVisible(true);
  // The chart takes ownership of the series here and of the axes below. Both must be part of the
  // chart before they can be attached to each other.
  view_->chart()->addSeries(series);
  auto* x = new QBarCategoryAxis;
  x->append(labels);
  x->setLabelsAngle(-90);
  QFont small = x->labelsFont();
  small.setPointSize(7);
  x->setLabelsFont(small);
  // The chart kit cuts turned labels to an ellipsis at the window's size;
  // whole, they say which range a bar counts.
  x->setTruncateLabels(false);
  auto* y = new QValueAxis;
  y->setRange(0, HistogramMaximum(*std::max_element(counts.begin(), counts.end())));
  view_->chart()->addAxis(x, Qt::AlignBottom);
  view_->chart()->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
  view_->xAxis = x;
  view_->yAxis = y;
  view_->SetTitles(title_, "Differential Expression Range", "Number of Elements");
  QObject::connect(set, &QBarSet::clicked, view_, [this](int index) { PointClicked(index, 0); });
}

bool CGraphDlg::PrepareSeries() {
  if (seriesPrepared_) return true;
  const int all = SeriesGeneCount(time_);
  int limit = 0;
  if (all > kMaxSeriesGenes) {
    if (!Ask(Format("The maximum number of genes that can be displayed at once is %d.The number of genes requested is "
                    "%d.\nWould you like to display data for the first %d genes?",
                    kMaxSeriesGenes, all, kMaxSeriesGenes))) {
      CloseWindow();
      return false;
    }
    // The limit stays 0 when all genes fit. Only after the user agrees to a partial display is the
    // layout cut to the maximum.
    limit = kMaxSeriesGenes;
  }
  const SeriesLayout layout = LayOutSeries(time_, location_, unit_, limit);
  if (!layout.consistent || layout.times == 0) {
    Warn("Inconsistencies were found in the composition of your data-set.\nPlease review the series information "
         "associated with this KIV Group");
    CloseWindow();
    return false;
  }
  times_ = layout.times;
  genes_ = layout.genes;
  timeTitle_ = layout.xTitle;
  // The times are scaled in place, so a second pass would divide them again; the prepared flag
  // keeps later redraws from coming here. With a divisor of 60, for example, 120 becomes 2.
  for (long& t : time_) t /= layout.divisor;
  geneNames_.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, GraphConnectString())) return false;
  for (int g = 0; g < genes_; ++g) {
    shared::CRecordset rs(&db);
    // The rows are grouped by gene with times_ rows each, so the first row of gene g is at g *
    // times_. With 5 times, gene 2 starts at row 10.
    const int gene = gene_[static_cast<std::size_t>(g) * times_];
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL(Format("SELECT Name FROM &1.tblGene WHERE NumericId = %d", gene),
                                   Settings().databases))) {
      Warn("CGraphDlg::GetGeneNames():" + rs.LastException().m_strError);
      return false;
    }
    std::string name = "No Gene";
    if (!rs.IsEOF()) {
      rs.GetFieldValue(short{0}, name);
      shared::Trim(name);
      // Long names are cut to 25 characters plus three dots, 28 in all, to keep legend and axis
      // readable.
      if (name.size() > 25) name = name.substr(0, 25) + "...";
    }
    geneNames_.push_back(name);
  }
  seriesPrepared_ = true;
  return true;
}

void CGraphDlg::BuildSeries() {
  marks_.Reset();
  const int n = genes_, m = times_;
  auto value = [&](int row) { return ShownValue(row) / 10.0; };
  double low = 0, high = 0;
  // Only the first n * m rows are scanned, so genes beyond an accepted limit do not stretch the
  // axis. The extremes start at 0, which keeps zero within the range.
  for (int r = 0; r < n * m; ++r) {
    low = std::min(low, ShownValue(r));
    high = std::max(high, ShownValue(r));
  }
  const double yLow = std::floor(low / 10.0), yHigh = std::ceil(high / 10.0);
  // The order is top, bottom, left, right, with the y values in tenths like the data. Stored
  // values from -23 to 41 give axis limits of -3 and 5, kept here as 50 and -30.
  zoom_[0] = {yHigh * 10, yLow * 10, double(time_.front()), double(time_[static_cast<std::size_t>(m) - 1])};
  auto attach = [&](QAbstractSeries* series) {
    view_->chart()->addSeries(series);
    if (view_->xAxis) series->attachAxis(view_->xAxis);
    if (view_->yAxis) series->attachAxis(view_->yAxis);
  };
  view_->chart()->legend()->setVisible(true);
  if (style_ == kLine || style_ == kTape) {
    view_->SetAxes(false, false);
    const double xFirst = time_.front(), xLast = time_[static_cast<std::size_t>(m) - 1];
    // The tape's depth: each set drawn a step further right and up.
    const double dx = style_ == kTape ? (xLast - xFirst + 1) / (4.0 * n) : 0;
    // The added 1 keeps the step above zero when the values are flat. With 4 genes and a range of
    // -3 to 5 the step is 9 / 16 = 0.5625, so the last gene is raised by 1.6875. The axes below
    // are extended by n steps to make room.
    const double dy = style_ == kTape ? (yHigh - yLow + 1) / (4.0 * n) : 0;
    for (int g = 0; g < n; ++g) {
      auto* line = new QLineSeries;
      line->setName(QString::fromStdString(geneNames_[g]));
      line->setColor(EngineColour(SeriesColour(g)));
      line->setPointsVisible(style_ == kLine);
      for (int t = 0; t < m; ++t)
        line->append(time_[static_cast<std::size_t>(g * m + t)] + dx * g, value(g * m + t) + dy * g);
      attach(line);
      QObject::connect(line, &QLineSeries::clicked, view_, [this, g, line](const QPointF& p) {
        // The click reports a position and not a point index, so the nearest point by x is
        // searched. On a tie the earlier point is kept.
        int best = 0;
        for (int i = 1; i < line->count(); ++i)
          if (std::fabs(line->at(i).x() - p.x()) < std::fabs(line->at(best).x() - p.x())) best = i;
        PointClicked(best, g);
      });
    }
    view_->SetXRange(xFirst, xLast + dx * n);
    view_->SetYRange(yLow, yHigh + dy * n);
    view_->SetTitles(title_, timeTitle_, "Differential Expression");
    return;
  }
  if (style_ == kIntensity) {
    view_->SetAxes(false, false);
    marks_.marks.resizeSets(17);
    marks_.marks.resizeEls(n * m);
    // Each of the 17 bins has a slot for each row, so a row number means the same element in every
    // set. All slots start with attribute 2, and each row then gets 0 in the one bin that holds
    // its value.
    marks_.marks.setAll(2);
    view_->sets.assign(17, PaintedSet{});
    for (int b = 0; b < 17; ++b) {
      view_->sets[b].points.resize(static_cast<std::size_t>(n * m));
      view_->sets[b].colour = EngineColour(IntensityColour(b));
      view_->sets[b].symbol = b == 0 ? 1 : 13;
      view_->AddLegendEntry(IntensityLegend(b), view_->sets[b].colour);
    }
    for (int g = 0; g < n; ++g)
      for (int t = 0; t < m; ++t) {
        const int row = g * m + t;
        const int bin = IntensityBin(static_cast<int>(ShownValue(row)));
        // Genes run along x and times along y, both counted from 1. The ranges from 0.5 to n + 0.5
        // and m + 0.5 leave half a cell around the outer points.
        view_->sets[bin].points[row] = QPointF(g + 1, t + 1);
        marks_.marks[bin][row] = 0;
      }
    view_->attributes = &marks_.marks;
    view_->SetXRange(0.5, n + 0.5);
    view_->SetYRange(0.5, m + 0.5);
    view_->SetTitles(title_, "Element", "KIV");
    return;
  }
  // The bar styles; the 3-D bars are drawn as the bars by index.
  const bool byGene = style_ == kBarByGene;
  QAbstractBarSeries* series = flip_ ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
  QStringList categories;
  if (byGene) {
    for (const std::string& name : geneNames_) categories << QString::fromStdString(name);
    // An unnamed set of zeros comes first in each gene's group and acts as a gap between the
    // groups. It takes index 0, so time t is bar set t + 1, and the colour index is shifted to
    // match.
    auto* blank = new QBarSet("  ");
    blank->setColor(EngineColour(15));
    for (int g = 0; g < n; ++g) *blank << 0;
    series->append(blank);
    for (int t = 0; t < m; ++t) {
      auto* set = new QBarSet(QString::number(time_[static_cast<std::size_t>(t)]));
      set->setColor(EngineColour(SeriesColour(t + 1)));
      for (int g = 0; g < n; ++g) *set << value(g * m + t);
      series->append(set);
    }
  } else {
    for (int t = 0; t < m; ++t) categories << QString::number(time_[static_cast<std::size_t>(t)]);
    // Here each gene is one bar set and no blank set is added, so the set number passed to
    // PointClicked is the gene index itself.
    for (int g = 0; g < n; ++g) {
      auto* set = new QBarSet(QString::fromStdString(geneNames_[g]));
      set->setColor(EngineColour(SeriesColour(g)));
      for (int t = 0; t < m; ++t) *set << value(g * m + t);
      series->append(set);
    }
  }
  for (int s = 0; s < static_cast<int>(series->barSets().size()); ++s)
    QObject::connect(series->barSets()[s], &QBarSet::clicked, view_, [this, s](int index) { PointClicked(index, s); });
  view_->chart()->addSeries(series);
  auto* categoryAxis = new QBarCategoryAxis;
  categoryAxis->append(categories);
  auto* valueAxis = new QValueAxis;
  valueAxis->setRange(yLow, yHigh);
  view_->chart()->addAxis(categoryAxis, flip_ ? Qt::AlignLeft : Qt::AlignBottom);
  view_->chart()->addAxis(valueAxis, flip_ ? Qt::AlignBottom : Qt::AlignLeft);
  series->attachAxis(categoryAxis);
  series->attachAxis(valueAxis);
  // xAxis always names the horizontal axis and yAxis the vertical one. When the graph is flipped
  // the values run horizontally, so the two change places, and the titles below are swapped with
  // them.
  view_->xAxis = flip_ ? static_cast<QAbstractAxis*>(valueAxis) : categoryAxis;
  view_->yAxis = flip_ ? static_cast<QAbstractAxis*>(categoryAxis) : valueAxis;
  const std::string categoryTitle = byGene ? "Gene Group" : timeTitle_;
  view_->SetTitles(title_, flip_ ? "Differential Expression" : categoryTitle,
                   flip_ ? categoryTitle : "Differential Expression");
}

void CGraphDlg::keyPressEvent(QKeyEvent* event) {
  // Keys are ignored during a drag, so the mode cannot change or the graph be redrawn halfway
  // through it.
  if (tracking_) return;
  switch (event->key()) {
    case Qt::Key_Control:
      // Control starts the rectangle mode and Shift the line mode; whichever is held first blocks
      // the other. The line mode is available only while unbalanced values are shown.
      if (!rectMode_ && !lineMode_) rectMode_ = true, view_->setCursor(Qt::CrossCursor);
      return;
    case Qt::Key_Shift:
      if (!rectMode_ && !lineMode_ && !balanced_) lineMode_ = true, view_->setCursor(Qt::CrossCursor);
      return;
    case Qt::Key_Delete: DeleteCurrentRectangle(); return;
    case Qt::Key_Escape:
    case Qt::Key_F5: Draw(); return;
    case Qt::Key_C:
      if (event->modifiers() & Qt::ControlModifier) {
        CopyToClipboard();
        return;
      }
      break;
    default: break;
  }
  CBaseDlg::keyPressEvent(event);
}

void CGraphDlg::keyReleaseEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift) && !tracking_) {
    // The band's state is saved before it is cleared, because the overlays must be redrawn without
    // it, and only if one was visible. Releasing either key ends both modes.
    const bool band = bandShown_;
    rectMode_ = lineMode_ = false;
    bandShown_ = false;
    if (view_) view_->unsetCursor();
    if (band) RedrawOverlays();
    return;
  }
  CBaseDlg::keyReleaseEvent(event);
}

// --- The export that opens the window ---

int ShowGraphDisplay() {
  platform::WaitCursor wait;
  if (hostrel::IsDlgActive(hostrel::GraphSlot)) {
    // An open graph is reused: it is updated with the new query, and its frame is restored only if
    // that update succeeds.
    if (hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::GraphSlot, ""))
      hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::GraphSlot, "");
    return 1;
  }
  QWidget* frameWindow = nullptr;
  const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
  if (!frameWindow) {
    if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
    return 1;
  }
  auto* window = new CGraphDlg(frameWindow, frameId);
  hostrel::SetMDIIcon(frameId, 4);
  if (!hostrel::RegisterDlg(hostrel::GraphSlot, window, frameWindow)) {
    // If the frame could not be destroyed, the window would be left without an owner, so it is
    // destroyed directly, provided it still exists.
    if (!hostrel::DestroyMDIFrame(frameId) && window->IsWindow()) window->DestroyWindow();
    return 1;
  }
  // The size is set only after a successful update. After a failed one the window is closing or
  // already closed.
  if (window->Update())
    hostrel::SetDialogSize(window, frameWindow);
  return 1;
}

}  // namespace plotwell
