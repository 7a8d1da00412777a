// The log viewer. The package's data file is read from the cabinet beside
// the log into a private temporary file, never unpacked over the data path,
// and only the data member is taken. Tag updates are bound statements whose
// table and key names come from the log only as plain identifiers.

#include "transfer/transfer/LogViewer.h"

#include <strings.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/Shared.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "transfer/transfer/Bound.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/ProgressDlg.h"
#include "transfer/transfer/Routines.h"
#include "transfer/transfer/TransferLog.h"

namespace transfer {

namespace {

namespace fs = std::filesystem;
using platform::ui::ControlKind;
using K = platform::ui::ControlKind;

constexpr const char* kListClass = "Transfer.LogListCtrl";
// The number is the errno value of the failed open, which callers must save before another call
// can overwrite it.
std::string FileError(int cause) {
  return "Export File could not be opened " + std::to_string(cause);
}

constexpr const char* kNoCabFile =
    "Can not open the corresponding cab file.  Please make sure\nthat it resides in the same directory as the log file.";
constexpr int kGroupOptions = 9001, kGroupStatistics = 9002;

// Makes the row list's control class known to the dialog toolkit, since the template names it by
// string. The dialog's constructor calls this through a comma expression ahead of Template(), so
// the class exists before the base builds its controls. The static local makes the registration
// happen once however many viewers are opened.
void RegisterLogList() {
  static const bool registered = [] {
    platform::ui::RegisterControlClass(kListClass, [](const platform::ui::DialogControl&, QWidget* parent) {
      return static_cast<QWidget*>(new CLogListCtrl(parent));
    });
    return true;
  }();
  (void)registered;
}

const platform::ui::DialogTemplate& Template() {
  static const platform::ui::DialogTemplate t{
      "Log Viewer",
      467,
      269,
      {
          {platform::ui::IDC_STATIC, K::Label, "Customer Database", 0, 0, {7, 7, 120, 8}},
          {CLogViewerDlg::IDC_TABLES, K::ListBox, "", platform::ui::Sorted, 0, {7, 17, 150, 110}},
          {platform::ui::IDC_STATIC, K::Label, "Production Database", platform::ui::Hidden, 0, {7, 130, 120, 8}},
          {CLogViewerDlg::IDC_PRODUCTION_TABLES, K::ListBox, "", platform::ui::Hidden, 0, {7, 140, 150, 40}},
          {CLogViewerDlg::IDC_TABLE_LINE, K::Label, "tblName", 0, 0, {165, 7, 200, 8}},
          {CLogViewerDlg::IDC_ROWS, K::Custom, "", 0, 0, {165, 17, 295, 163}, kListClass},
          {kGroupOptions, K::GroupBox, " Display Options ", 0, 0, {7, 185, 150, 50}},
          {CLogViewerDlg::IDC_FAILED, K::RadioButton, "Failed", platform::ui::Group, 0, {14, 196, 60, 10}},
          {CLogViewerDlg::IDC_DUPLICATES, K::RadioButton, "Duplicates", 0, 0, {14, 208, 60, 10}},
          {CLogViewerDlg::IDC_SUCCESS, K::RadioButton, "Success", 0, 0, {14, 220, 60, 10}},
          {kGroupStatistics, K::GroupBox, "Synchronization statistics ", 0, 0, {165, 185, 180, 50}},
          {platform::ui::IDC_STATIC, K::Label, "Success", 0, 0, {172, 197, 40, 8}},
          {CLogViewerDlg::IDC_SUCCESS_TOTAL, K::ReadOnlyEdit, "", 0, 0, {212, 195, 40, 12}},
          {platform::ui::IDC_STATIC, K::Label, "Duplicate", 0, 0, {258, 197, 40, 8}},
          {CLogViewerDlg::IDC_DUPLICATE_TOTAL, K::ReadOnlyEdit, "", 0, 0, {298, 195, 40, 12}},
          {platform::ui::IDC_STATIC, K::Label, "Failure", 0, 0, {172, 215, 40, 8}},
          {CLogViewerDlg::IDC_FAILURE_TOTAL, K::ReadOnlyEdit, "", 0, 0, {212, 213, 40, 12}},
          {platform::ui::IDC_STATIC, K::Label, "Total", 0, 0, {258, 215, 40, 8}},
          {CLogViewerDlg::IDC_TOTAL, K::ReadOnlyEdit, "", 0, 0, {298, 213, 40, 12}},
          {CLogViewerDlg::IDC_STATUS, K::Label, "current\ninformation", 0, 0, {352, 188, 108, 24}},
          {CLogViewerDlg::IDC_PROGRESS, K::ProgressBar, "", platform::ui::Hidden, 0, {7, 242, 300, 10}},
          {CLogViewerDlg::IDC_PERCENT, K::Label, "", platform::ui::AlignRight, 0, {310, 242, 30, 8}},
          {CLogViewerDlg::IDC_PROCESS_LOG, K::PushButton, "&Process Log", 0, 0, {352, 220, 50, 14}},
          {CLogViewerDlg::IDC_EXPORT, K::PushButton, "&Export", platform::ui::Disabled, 0, {352, 240, 50, 14}},
          {platform::IDCANCEL, K::PushButton, "&Close", 0, 0, {410, 240, 50, 14}},
      }};
  return t;
}

// Table and key names from a log go into SQL text, where a marker cannot stand for them, so
// ProcessLog accepts just letters, digits and underscores. Empty text fails too. The unsigned char
// parameter keeps isalnum defined for bytes above 127.
bool PlainIdentifier(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
}

// Strips line ends and nothing else: trailing tabs stay, because in a data line they delimit empty
// fields.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// Splits a table line's key list at the commas: "ID, Type" gives "ID" and "Type". Blank pieces are
// dropped, so an empty list gives no names, which ProcessLog refuses and FillRowsList shows as no
// key columns.
std::vector<std::string> SplitKeys(const std::string& keys) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = keys.find(',', start);
    std::string name = TrimText(keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// A steady clock, so a change of the system time cannot make the difference in PumpSometimes
// negative and stop the pumping.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Keeps the user interface answering without paying for a pump per row.
void PumpSometimes(long long& last) {
  const long long now = NowMs();
  if (now - last < 30) return;
  last = now;
  shared::DoEvents(nullptr);
}

}  // namespace

// --- CLogListCtrl ---

CLogListCtrl::CLogListCtrl(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this)), bar_(new QScrollBar(Qt::Vertical, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(list_);
  layout->addWidget(bar_);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  // The tree holds a single page of rows at a time, so its own bar would say nothing about the
  // whole class. The separate bar stands for all rows of the class instead.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt emits actionTriggered after the slider position has moved but before the value follows, so
  // sliderPosition() is where a drag wants to go.
  QObject::connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    VScroll(action, bar_->sliderPosition());
  });
}

// How many rows fit below the header, at least 1. With no row to measure, the height is guessed
// from the font plus 4 pixels. For example, 205 pixels of room and rows of 20 give 10.
int CLogListCtrl::ItemsPerPage() const {
  int rowHeight = list_->fontMetrics().height() + 4;
  if (list_->topLevelItemCount() > 0) rowHeight = std::max(1, list_->visualItemRect(list_->topLevelItem(0)).height());
  // From the control's own height: the list inside may not be laid out yet.
  const int room = height() - list_->header()->sizeHint().height() - 2 * list_->frameWidth();
  return std::max(1, room / rowHeight);
}

// Moves the first visible row. m_scrollPos is an index among the rows of the chosen class and
// m_scrollMax is the last such index. With 50 rows and a page of 10, m_scrollMax is 49 and
// stepping down stops at 40, which leaves the last page full.
void CLogListCtrl::VScroll(int action, int trackPosition) {
  const int n = ItemsPerPage();
  int p = m_scrollPos;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      if (p > 0) --p;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      p = p < m_scrollMax - n + 1 ? p + 1 : m_scrollMax - n + 1;
      break;
    case QAbstractSlider::SliderPageStepSub:
      p = std::max(0, p - n);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      // In the example of 50 rows and a page of 10, a page down from 29 goes to 39, while from 30
      // on it goes straight to 40.
      p = p < m_scrollMax - 2 * n + 1 ? p + n : m_scrollMax - n + 1;
      break;
    case QAbstractSlider::SliderMove:
      p = trackPosition;
      break;
    default:
      return;
  }
  // When the class is shorter than a page, m_scrollMax - n + 1 is negative, and this clamp brings
  // the position back to 0.
  m_scrollPos = std::max(0, p);
  SetScrollRange();
  if (m_owner) m_owner->FillRowsList();
}

void CLogListCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new height changes how many rows fit, so the page is filled again. Resizes can come before
  // OnInitDialog has set the owner, hence the test.
  if (m_owner) m_owner->FillRowsList();
}

void CLogListCtrl::SetScrollRange() {
  // Setting the slider position of a tracking bar triggers a slider-move action. Without the
  // blocker that would call VScroll, which calls this method again.
  const QSignalBlocker quiet(bar_);
  // An empty class has m_scrollMax at -1, which becomes the range 0 to 0.
  bar_->setRange(0, std::max(0, m_scrollMax));
  bar_->setPageStep(ItemsPerPage());
  bar_->setSliderPosition(m_scrollPos);
  bar_->setValue(m_scrollPos);
}

// --- CLogViewerDlg ---

CLogViewerDlg::CLogViewerDlg() : Dialog((RegisterLogList(), Template())) {
  On(IDC_TABLES, platform::ui::Notification::SelChange, [this] { SelectTable(); });
  // The radio id is captured by value because the loop variable is gone by the time a button is
  // clicked.
  for (int radio : {IDC_FAILED, IDC_DUPLICATES, IDC_SUCCESS}) OnCommand(radio, [this, radio] { SetClass(radio); });
  OnCommand(IDC_PROCESS_LOG, [this] { ProcessLog(); });
  // FillRowsList posts this message when it has filled the page. Handling it later lets the bar's
  // page step be measured from rows that exist.
  OnMessage(kScrollMessage, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
    if (CLogListCtrl* list = RowList()) list->SetScrollRange();
    return 0;
  });
}

CLogViewerDlg::~CLogViewerDlg() = default;

// Stores the inputs and reads nothing. It must be called before the dialog is shown, because
// OnInitDialog loads the log from them.
void CLogViewerDlg::SetLog(const std::string& logPath, const DBInfo& info) {
  logPath_ = logPath;
  info_ = info;
}

CLogListCtrl* CLogViewerDlg::RowList() const {
  return dynamic_cast<CLogListCtrl*>(Item(IDC_ROWS));
}

bool CLogViewerDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  platform::WaitCursor wait;
  SetItemText(IDC_STATUS, "To update Database\npush \"Process Log\" Button");
  CLogListCtrl* list = RowList();
  // FillRowsList and the scroll handlers reach each other through this pointer, so it is set
  // before Load and FillStatistics run.
  list->m_owner = this;
  list->List()->setIconSize(QSize(16, 16));
  CheckRadioButton(IDC_FAILED, IDC_SUCCESS, IDC_FAILED);
  filter_ = IDC_FAILED;
  // Kept before Load puts the file name in the window title, so message boxes go on using the
  // plain title.
  caption_ = Title();
  // Load has already shown a reason if it has one, so the dialog just ends with -1 and the
  // statistics are not filled.
  if (!Load()) {
    EndDialog(-1);
    return true;
  }
  FillStatistics();
  return true;
}

// Reads the log and the package's data file side by side, one line from each per step. A log line
// gives a row's status and the data line at the same place gives its keys, so the two files must
// stay in step from their first table line on. The results are tables_ and rows_, where each table
// owns the run of rows starting at firstRow with length total.
bool CLogViewerDlg::Load() {
  CTransferProgressDlg progress;
  progress.Create();
  progress.SetTitleText("Loading data... ");
  progress.SetFileText("Preparing files for process.");
  progress.StartClock();
  // The window text taken at initialisation: the title set below does not
  // change the boxes' caption.
  const std::string caption = caption_;

  if (logPath_.empty()) {
    shared::Error("File Location String is Empty.", caption.c_str());
    return false;
  }
  const fs::path logFile = platform::ResolvePath(logPath_);
  // Cleared so that a leftover value is not reported as the cause if the open fails without
  // setting errno; 0 is then treated like a missing file.
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::fopen(logFile.c_str(), "rb"), &std::fclose);
  if (!log) {
    // A log that is not there is the plain text; any other cause is named.
    const int cause = errno;
    shared::Error(cause == ENOENT || cause == 0 ? std::string("Can not open the log file.") : FileError(cause),
                  caption.c_str());
    return false;
  }
  LogHeader header;
  std::string message;
  // The header is read by path, apart from the stream opened above. An empty message on failure
  // means there is nothing to show, and loading still stops.
  if (!ReadLogHeader(logPath_, info_.customerId, info_.database, header, message)) {
    if (!message.empty()) shared::Error(message, caption.c_str());
    return false;
  }
  cabFileName_ = header.cabFileName;
  customerId_ = header.customerId;
  transferId_ = header.transferId;
  rowCount_ = header.rowCount;
  integrated_ = header.integrated;
  currentForm_ = header.currentForm;

  // The package: the log's name with ".cab", else the header's cab file in
  // the log's folder.
  const size_t slash = logPath_.find_last_of("\\/");
  // The folder keeps its trailing separator, so a file name can be appended directly.
  // "out/run.log" splits into "out/" and "run.log", and either kind of slash counts.
  const std::string folder = slash == std::string::npos ? std::string() : logPath_.substr(0, slash + 1);
  const std::string logName = logPath_.substr(folder.size());
  const size_t dot = logPath_.rfind('.');
  // A dot inside the folder part is not an extension: "v1.2/run" becomes "v1.2/run.cab", while
  // "out/run.log" becomes "out/run.cab".
  std::string package = (dot == std::string::npos || dot < folder.size() ? logPath_ : logPath_.substr(0, dot)) + ".cab";
  std::error_code ec;
  if (!fs::is_regular_file(platform::ResolvePath(package), ec)) {
    package = header.cabFileName.empty() ? std::string() : folder + header.cabFileName;
    if (package.empty() || !fs::is_regular_file(platform::ResolvePath(package), ec)) {
      shared::Error(kNoCabFile, caption.c_str());
      return false;
    }
  }
  const fs::path dataFile = platform::UniqueTempFile("viewer-", ".dat");
  std::string why;
  if (!cabinet::ExtractMember(package, 0, dataFile.string(), why)) {
    // A failed extraction may have left part of a file, and the guard that deletes the temporary
    // file is not set up until further down.
    fs::remove(dataFile, ec);
    shared::Error(kNoCabFile, caption.c_str());
    return false;
  }
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> data(std::fopen(dataFile.c_str(), "rb"), &std::fclose);
  // Saved at once, since later calls may change errno before the message is built.
  const int dataCause = errno;
  // Deletes the temporary data file on every way out of Load from here on, including the early
  // returns for corrupted files.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code e;
      fs::remove(path, e);
    }
  } removeData{dataFile};
  if (!data) {
    shared::Error(dataCause == ENOENT || dataCause == 0 ? std::string(kNoCabFile) : FileError(dataCause),
                  caption.c_str());
    return false;
  }

  progress.StopClock();
  SetTitle("Log Viewer.  File: " + logName);
  progress.SetFileText("Processing file: " + logName);
  if (rowCount_ > 0)
    progress.ShowPercent(0);
  else
    progress.ShowCount(0);

  // Both files are read with the bounded line reader: a line longer than any
  // row makes is a corrupted file, never a whole file's worth of memory.
  bool tooLong = false;
  // Returns false both at the end of a file and at an overlong line; tooLong records which it was,
  // and is checked after the loop.
  const auto next = [&tooLong](std::FILE* in, std::string& line) {
    const LineRead read = ReadDataLine(in, line);
    if (read == LineRead::kTooLong) tooLong = true;
    return read == LineRead::kLine;
  };
  const auto corrupted = [&] {
    progress.DestroyWindow();
    shared::Error("Log or Transfer file is corrupted.\nCould not be processed", caption.c_str());
    return false;
  };
  std::string logLine, dataLine;
  // Skips the header lines up to the first one containing '<', which brings both files to their
  // first table line.
  auto advance = [&next](std::FILE* in, std::string& line) {
    while (next(in, line)) {
      if (line.find('<') != std::string::npos) return true;
    }
    return false;
  };
  // A log or data file without any table line counts as corrupted, because there would be nothing
  // to pair up.
  if (!advance(log.get(), logLine) || !advance(data.get(), dataLine)) return corrupted();
  TableRecord* table = nullptr;
  int previous = kRowSucceeded, read = 0;
  const int step = rowCount_ / 100;  // 0 below 100 rows: the bar then waits for the end
  long long lastPump = 0;
  // The first pass handles the two table lines found above. In a do-while loop, continue jumps to
  // the condition, so a table line also moves both files on by one line. The loop ends with the
  // shorter file.
  do {
    logLine = Trimmed(logLine);
    dataLine = Trimmed(dataLine);
    if (!logLine.empty() && logLine[0] == '<') {
      TableRecord record;
      // Takes a table line apart: "<Site.tblA>(ID,Type)" gives database "Site", name "tblA" and
      // keys "ID,Type", so keyCount is 2. A part whose delimiters are missing or out of order
      // stays empty.
      const size_t dotAt = logLine.find('.'), close = logLine.find('>');
      if (dotAt != std::string::npos) record.database = logLine.substr(1, dotAt - 1);
      if (dotAt != std::string::npos && close != std::string::npos && close > dotAt)
        record.name = logLine.substr(dotAt + 1, close - dotAt - 1);
      const size_t open = logLine.find('('), end = logLine.find(')');
      if (open != std::string::npos && end != std::string::npos && end > open)
        record.keys = logLine.substr(open + 1, end - open - 1);
      record.keyCount = TrimText(record.keys).empty() ? 0 : static_cast<int>(std::count(record.keys.begin(), record.keys.end(), ',')) + 1;
      // An index rather than a pointer, since rows_ goes on growing while it is loaded.
      record.firstRow = static_cast<int>(rows_.size());
      tables_.push_back(record);
      // Taken again after every push, because adding a record may move the earlier ones.
      table = &tables_.back();
      continue;
    }
    if (!table) continue;  // body lines before any table have nothing to count against
    RowRecord row;
    // The status of the row before is passed in as well. It starts as kRowSucceeded and carries
    // over from one table to the next.
    row.status = RowStatus(logLine, previous);
    previous = row.status;
    // The data line begins with the first key, and atoi stops at the tab after it. Text with no
    // leading number gives 0.
    row.id = std::atoi(dataLine.c_str());
    size_t start = 0;
    // The key values are the first fields of the data line: with two keys, "12\tA\tx" gives "12"
    // and "A". At least one field is taken even when the table names no key. A short line leaves
    // fewer values than keys, so readers of row.keys check its size.
    for (int k = 0; k < std::max(1, table->keyCount); ++k) {
      const size_t tab = dataLine.find('\t', start);
      row.keys.push_back(dataLine.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows_.push_back(std::move(row));
    const int status = rows_.back().status;
    // These classes must agree with CountedOut, because FillRowsList uses the counts to know when
    // it has shown the last row of a class. A negative status or one above 2 is a failure.
    if (status == 0 || status == 1)
      ++table->successes;
    else if (status == 2)
      ++table->duplicates;
    else
      ++table->failures;
    ++table->total;
    ++read;
    if (rowCount_ > 0) {
      // With 1000 rows the step is 10, and row 250 shows 25 percent. The test for 0 also prevents
      // a division by zero, and the cap at 100 covers a file with more rows than its header
      // announced.
      if (step > 0 && read % step == 0) {
        const int percent = std::min(100, read * 100 / rowCount_);
        progress.SetPos(percent);
        progress.ShowPercent(percent);
      }
    } else if (read % 500 == 0) {
      // Without a row count in the header there is no percentage, so the bar moves and the count
      // is shown every 500 rows.
      progress.StepIt();
      progress.ShowCount(read);
    }
    PumpSometimes(lastPump);
  } while (next(log.get(), logLine) && next(data.get(), dataLine));
  // An overlong line ends the loop just as the end of a file does, so it has to be told apart here
  // before the load counts as complete.
  if (tooLong) return corrupted();
  progress.DestroyWindow();
  loaded_ = true;
  return true;
}

// In the table list, S includes duplicates, while the totals keep them apart. A table with 5
// successes, 2 duplicates and 1 failure reads S=7 F=1, and adds 5, 2 and 1 to the totals.
void CLogViewerDlg::FillStatistics() {
  int successes = 0, duplicates = 0, failures = 0;
  for (const TableRecord& t : tables_) {
    char line[256];
    std::snprintf(line, sizeof line, "%-16s S=%-5i F=%-5i", t.name.c_str(), t.successes + t.duplicates, t.failures);
    AddString(IDC_TABLES, line);
    successes += t.successes;
    duplicates += t.duplicates;
    failures += t.failures;
  }
  SetItemInt(IDC_SUCCESS_TOTAL, successes);
  SetItemInt(IDC_DUPLICATE_TOTAL, duplicates);
  SetItemInt(IDC_FAILURE_TOTAL, failures);
  SetItemInt(IDC_TOTAL, successes + duplicates + failures);
  if (GetCount(IDC_TABLES) == 0) return;
  SetCurSel(IDC_TABLES, 0);
  lastIndex_ = 0;
  // The list box is sorted, so its first line need not be the first entry of tables_. The table is
  // therefore identified by the name at the start of the line, which ends at the first space.
  const std::string line = GetString(IDC_TABLES, 0);
  SetItemText(IDC_TABLE_LINE, line);
  selectedTable_ = line.substr(0, line.find(' '));
  FillRowsList();
}

void CLogViewerDlg::SelectTable() {
  const int index = GetCurSel(IDC_TABLES);
  // Choosing the current table again keeps the scroll position instead of jumping back to the top.
  if (index < 0 || index == lastIndex_) return;
  lastIndex_ = index;
  const std::string line = GetString(IDC_TABLES, index);
  SetItemText(IDC_TABLE_LINE, line);
  selectedTable_ = line.substr(0, line.find(' '));
  // The position counts rows of the table shown before and may lie beyond the end of the new one.
  RowList()->m_scrollPos = 0;
  FillRowsList();
}

void CLogViewerDlg::SetClass(int radio) {
  filter_ = radio;
  RowList()->m_scrollPos = 0;
  FillRowsList();
}

// Despite its name, true means the row belongs to the wanted class: status 2 with IDC_DUPLICATES
// gives true, status 1 with IDC_FAILED gives false. Any id other than failed or success is taken
// as duplicates.
bool CLogViewerDlg::CountedOut(int status, int wanted) const {
  if (wanted == IDC_FAILED) return status < 0 || status > 2;
  if (wanted == IDC_SUCCESS) return status == 0 || status == 1;
  return status == 2;
}

// Rebuilds the visible page from the selected table, the class filter and the scroll position.
// Creating items for one page keeps large logs quick to browse. Without a matching table it leaves
// the list as it is, which also covers calls made before loading.
void CLogViewerDlg::FillRowsList() {
  auto found = std::find_if(tables_.begin(), tables_.end(), [&](const TableRecord& t) {
    return strcasecmp(t.name.c_str(), selectedTable_.c_str()) == 0;
  });
  if (found == tables_.end()) return;
  const TableRecord& table = *found;
  CLogListCtrl* control = RowList();
  QTreeWidget* list = control->List();
  list->clear();
  const std::vector<std::string> keyNames = SplitKeys(table.keys);
  QStringList headers{"RETCODE"};
  for (const std::string& k : keyNames) headers << QString::fromStdString(k);
  headers << "Ret String";
  list->setColumnCount(static_cast<int>(headers.size()));
  list->setHeaderLabels(headers);
  for (int c = 0; c < headers.size(); ++c) list->setColumnWidth(c, 80);

  const char* className = filter_ == IDC_SUCCESS ? "Success" : filter_ == IDC_DUPLICATES ? "Duplicates" : "Failed";
  const int classCount = filter_ == IDC_SUCCESS ? table.successes : filter_ == IDC_DUPLICATES ? table.duplicates : table.failures;
  const QIcon success = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
  const QIcon failure = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const int page = control->ItemsPerPage();
  int skipped = 0, added = 0;
  for (int r = table.firstRow; r < table.firstRow + table.total && r < static_cast<int>(rows_.size()); ++r) {
    // Stops when the page is full or the class has no more rows. With 25 failures, position 20 and
    // a page of 10, it ends after 5 rows without scanning the rest of the table.
    if (added >= page || added + control->m_scrollPos >= classCount) break;
    const RowRecord& row = rows_[static_cast<size_t>(r)];
    if (!CountedOut(row.status, filter_)) continue;
    // The scroll position counts rows of the class: the scroll range is the
    // class count, so counting every row of the table would leave the last
    // rows of a class that follows many rows of other classes out of reach.
    if (skipped < control->m_scrollPos) {
      ++skipped;
      continue;
    }
    // The tree is the item's parent and owns it, so clear() on the next fill deletes it.
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::number(row.status));
    // Duplicates carry the same icon as successes; just the failed class gets the critical one.
    item->setIcon(0, filter_ == IDC_FAILED ? failure : success);
    item->setText(1, QString::number(row.id));
    // Key 0 is already shown as the row's id, so this begins at key 1, and key k goes into column
    // k + 1 because the status has column 0.
    for (size_t k = 1; k < keyNames.size() && k < row.keys.size(); ++k)
      item->setText(static_cast<int>(k + 1), QString::fromStdString(row.keys[k]));
    item->setText(static_cast<int>(headers.size() - 1), className);
    ++added;
  }
  // The last index of the class, so -1 when it is empty.
  control->m_scrollMax = classCount - 1;
  platform::ui::PostMessage(this, kScrollMessage);
}

// Writes the log's outcome back to the site: each row of the tables not skipped gets an UPDATE
// that changes its Tag from 2 to 3 or 4. When all have run, the log is marked and renamed and the
// transfer's state is updated. Cancelling or a failed statement ends the run before those last
// steps.
void CLogViewerDlg::ProcessLog() {
  const char* caption = caption_.c_str();
  if (integrated_ != 0 &&
      shared::YesNo("The log was already integrated into the database. Would you like to continue?", caption) !=
          platform::IDYES)
    return;
  platform::WaitCursor wait;
  // The loop below pumps events, so an enabled button could start a second run inside this one.
  // The failure paths enable it again.
  EnableItem(IDC_PROCESS_LOG, false);
  cancel_ = false;
  shared::CDatabase db;
  if (!db.OpenEx(ConnectString(info_))) {
    shared::Error("Open Database Failed: " + DriverMessage(db.LastException()), caption);
    EnableItem(IDC_PROCESS_LOG, true);
    return;
  }
  db.SetQueryTimeout(kQueryTimeout);

  auto skipped = [](const std::string& name) {
    return strcasecmp(name.c_str(), "tblMaxValues") == 0 || strcasecmp(name.c_str(), "tblElement") == 0 ||
           strcasecmp(name.c_str(), "tblGeneGroupDtls") == 0;
  };
  int counted = 0;
  for (const TableRecord& t : tables_) {
    if (strcasecmp(t.name.c_str(), "tblElement") != 0 && strcasecmp(t.name.c_str(), "tblGeneGroupDtls") != 0)
      counted += t.total;
  }
  const int step = counted / 100;  // 0 below 100 rows: the bar then waits for the end
  ShowItem(IDC_PROGRESS, true);
  SetRange(IDC_PROGRESS, 0, 100);
  SetPos(IDC_PROGRESS, 0);
  SetItemText(IDC_PERCENT, "0%");
  SetItemText(platform::IDCANCEL, "&Cancel");
  // While this is set, OnCancel asks for a stop instead of clearing the tables that the loop is
  // reading.
  busy_ = true;

  auto stopCancelled = [&] {
    db.Close();
    busy_ = false;
    EndDialog(platform::IDCANCEL);
  };
  int done = 0, percent = 0;
  for (const TableRecord& t : tables_) {
    if (cancel_) return stopCancelled();
    if (skipped(t.name)) continue;
    SetItemText(IDC_STATUS, "Updating Table:\n" + t.name);
    const std::vector<std::string> keys = SplitKeys(t.keys);
    // Rows of the production tables lie in the production database; every
    // other table line names the customer database.
    const std::string database =
        strcasecmp(t.database.c_str(), kProductionDatabase) == 0 ? std::string(kProductionDatabase) : info_.database;
    // A table without keys is refused along with names that are not plain, since the statement
    // needs a key to pick out its row.
    bool plain = PlainIdentifier(t.name) && !keys.empty();
    for (const std::string& k : keys) plain = plain && PlainIdentifier(k);
    std::string sql, message;
    if (plain) {
      // For tblA with keys ID and Type this becomes UPDATE &1.tblA SET Tag = ? WHERE ID = ? AND
      // Type = ? AND Tag = 2, with the database put in for &1. The condition on Tag leaves alone
      // rows that an earlier run has already changed.
      sql = "UPDATE &1." + t.name + " SET Tag = ? WHERE " + keys[0] + " = ?";
      // Every key of a table with several keys: one row line names one row.
      if (keys.size() >= 2) {
        for (size_t k = 1; k < keys.size(); ++k) sql += " AND " + keys[k] + " = ?";
      }
      sql += " AND Tag = 2";
      sql = shared::FormatSQL(sql, database);
    } else {
      message = "The log names a table or key that is not a plain name: " + t.name + " (" + t.keys + ")";
    }
    // A refused name skips this loop and a failed statement leaves it with plain set to false, so
    // both end in the error branch below.
    for (int r = t.firstRow; plain && r < t.firstRow + t.total; ++r) {
      if (cancel_) return stopCancelled();
      const RowRecord& row = rows_[static_cast<size_t>(r)];
      // Failed rows get 4; successes and duplicates both get 3.
      const int tag = row.status < 0 || row.status > 2 ? 4 : 3;
      // The order must match the markers in the statement: the tag, the first key, then the other
      // keys in the order of the table line.
      std::vector<BoundValue> values{tag, row.id};
      for (size_t k = 1; k < keys.size(); ++k) {
        bool isNull = false;
        std::string value;
        if (k < row.keys.size()) ParseDataValue(row.keys[k], isNull, value);
        // A whole number goes as one, so that it compares with an integer key.
        const bool number = !value.empty() && value.size() < 10 &&
                            std::all_of(value.begin() + (value[0] == '-' ? 1 : 0), value.end(),
                                        [](unsigned char c) { return std::isdigit(c); }) &&
                            value != "-";
        // Null is decided first, then number, then text. "42" and "-12" are bound as integers, "-"
        // and "4A" as text. The limit of nine characters keeps atoi within the range of int.
        values.push_back(isNull ? BoundValue() : number ? BoundValue(std::atoi(value.c_str())) : BoundValue(value));
      }
      if (!ExecuteBound(db, sql, values, message)) {
        plain = false;
        break;
      }
      // Lets a click on Cancel reach OnCancel, whose flag is read before the next row.
      shared::DoEvents(nullptr);
      // With 250 rows counted the step is 2, so 100 percent is reached after 200 rows and the
      // limit holds it there.
      if (step > 0 && ++done % step == 0 && percent < 100) {
        ++percent;
        SetPos(IDC_PROGRESS, percent);
        SetItemText(IDC_PERCENT, std::to_string(percent) + "%");
      }
    }
    if (!plain) {
      shared::Error("Execute Query Failed: " + message, caption);
      db.Close();
      SetItemText(IDC_STATUS, "Updating " + t.name + "\nFailed");
      EnableItem(IDC_PROCESS_LOG, true);
      busy_ = false;
      SetItemText(platform::IDCANCEL, "&Close");
      return;
    }
  }
  // A cancel made during the very last row has no further pass to notice it, so it is checked once
  // more before the log is marked as done.
  if (cancel_) return stopCancelled();
  db.Close();
  busy_ = false;
  SetItemText(platform::IDCANCEL, "&Close");
  SetItemText(IDC_PERCENT, "");
  ShowItem(IDC_PROGRESS, false);
  SetItemText(IDC_STATUS, "Done");

  std::string error;
  // Must come before the rename, because it opens the log under its old name. Logs in the current
  // form, and those already integrated, are not marked.
  if (!currentForm_ && integrated_ == 0 && !MarkLogIntegrated(logPath_, error)) shared::Error(error, caption);
  // "run.log" becomes "run.log_processed", replacing a file left there by an earlier run. A path
  // that already contains the suffix is left alone. A failed rename is reported, and the
  // transfer's state is still updated.
  if (logPath_.find("_processed") == std::string::npos) {
    const std::string processed = logPath_ + "_processed";
    DeleteFileIfPresent(processed);
    std::error_code ec;
    fs::rename(platform::ResolvePath(logPath_), platform::MapPath(processed), ec);
    if (ec) shared::Error("Can not rename the log file: " + ec.message(), caption);
  }
  if (transferId_ != 0) UpdateTransferState(info_, transferId_, 2, error, "");
}

// During a run this just raises the flag after a confirmation. ProcessLog then closes the database
// and ends the dialog at its next check, because clearing the tables here would pull them from
// under its loop.
void CLogViewerDlg::OnCancel() {
  if (busy_) {
    if (shared::YesNo("Are you sure that you want to stop processing the log?", caption_.c_str()) == platform::IDYES)
      cancel_ = true;
    return;
  }
  tables_.clear();
  rows_.clear();
  if (CLogListCtrl* list = RowList()) list->List()->clear();
  ResetContent(IDC_TABLES);
  EndDialog(platform::IDCANCEL);
}

}  // namespace transfer
