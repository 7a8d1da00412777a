/*
 * Shows the files a server offers to a customer and downloads the selected ones into the
 * customer's Transfer folder. OnInitDialog sets up the controls and posts a message that runs
 * Begin, which loads the list into entries_ and makes one row per entry. Selecting rows sets the
 * totals; Download then takes the chosen rows in turn, and DownloadOne decrypts and writes each
 * piece as it arrives. Events are pumped during a transfer, so other handlers can run in the
 * middle of it. They are kept in step by runState_: 0 idle, 1 downloading, 2 cancel requested, 3
 * everything downloaded.
 */
#include "transfer/quillent/DownloadDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/EventPump.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/WindowMessages.h"
#include "transfer/quillent/FileList.h"
#include "transfer/quillent/Logon.h"

namespace quillent {

namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

constexpr const char* kListClass = "Quillent.ListView";
constexpr const char* kWindowsFailed = "A Windows function call failed";
constexpr const char* kWinInetFailed = "A WinInet function call failed";
// The registered message "Download.Begin" of the original, as a private number.
constexpr unsigned kBeginMessage = ui::WM_USER + 10;
// Column 0 keeps the row's index into entries_ under this role; columns 1 and 2 keep their numeric
// sort key under the next one.
constexpr int kRole = Qt::UserRole;

void RegisterListView() {
  static const bool registered = [] {
    ui::RegisterControlClass(kListClass, [](const ui::DialogControl&, QWidget* parent) -> QWidget* {
      auto* list = new QTreeWidget(parent);
      list->setRootIsDecorated(false);
      list->setItemsExpandable(false);
      list->setUniformRowHeights(true);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      font.setPixelSize(14);
      list->setFont(font);
      return list;
    });
    return true;
  }();
  (void)registered;
}

const ui::DialogTemplate kDownload{"Download From Internet", 0, 0, {
    {ui::IDC_STATIC, K::Label, "Customer ID:"},
    {IDC_CUSTOMER_ID, K::ReadOnlyEdit, ""},
    {IDC_FILES, K::Custom, "", 0, 0, {}, kListClass},
    {ui::IDC_STATIC, K::Label, "Files available:"},
    {IDC_AVAILABLE, K::ReadOnlyEdit, "0"},
    {IDC_SELECT_ALL, K::PushButton, "Select All"},
    {IDC_CHANGE_PASSWORD, K::PushButton, "Change Password"},
    {platform::IDOK, K::DefaultButton, "Download"},
    {platform::IDCANCEL, K::PushButton, "Cancel"},
    {IDC_SUMMARY, K::Custom, "", 0, 0, {}, kListClass},
    {ui::IDC_STATIC, K::Label, "Errors:"},
    {IDC_ERRORS, K::ReadOnlyEdit, ""},
    {ui::IDC_STATIC, K::Label, "Current file:"},
    {IDC_CURRENT_FILE, K::ReadOnlyEdit, ""},
    {IDC_PROGRESS, K::ProgressBar, ""},
    {IDC_PERCENT, K::Label, ""}}};

// The heading lengths also set the width to which Refresh pads the cells, so the leading blanks of
// the last one bring it to nine characters like its two neighbours.
const char* const kSummaryHeadings[] = {"Description", "Completed", "Remaining", "    Total"};

std::string Format(const char* format, long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Pads on the left, so numbers line up at the right in the fixed-width font. Text that is already
// wide enough comes back whole.
std::string PadTo(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Hours are not wrapped at a day: 3725 seconds give 01:02:05, and 360000 give 100:00:00.
std::string Clock(long long seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// A failure of the file system: the detail, the system message and the code.
std::string SystemFailure(const std::string& detail, int code) {
  char text[512];
  // Only the system part passes through the fixed buffer. The detail, which may hold a long path,
  // is joined afterwards and is not cut.
  std::snprintf(text, sizeof text, ", %s (hex=%X, dec=%d)\n", std::strerror(code), static_cast<unsigned>(code), code);
  return detail + text;
}

// Sorts by the column's key: names without regard to case, dates, sizes.
class EntryItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Dates and sizes compare by their stored numbers, because the shown text would sort wrongly:
  // "02-Jan" comes before "15-Dec" whatever the year.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant a = data(column, kRole + 1), b = other.data(column, kRole + 1);
    if (column == 0) return QString::compare(text(0), other.text(0), Qt::CaseInsensitive) < 0;
    return a.toDouble() < b.toDouble();
  }
};

}  // namespace

// Counts in units of 1000 and rounds up, so a file with content never shows as 0: 1 and 1000 bytes
// give 1, 1001 gives 2. Zero and negative sizes give 0.
std::int64_t Kilobytes(std::int64_t bytes) {
  if (bytes <= 0) return 0;
  return bytes / 1000 + (bytes % 1000 ? 1 : 0);
}

// Returns 2 for ".128", 1 for ".40" and 0 for a file that is not encrypted. Only the last
// extension counts, so "a.128.zip" gives 0.
int EncryptionKind(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return 0;
  const std::string ext = name.substr(dot);
  if (strcasecmp(ext.c_str(), ".128") == 0) return 2;
  if (strcasecmp(ext.c_str(), ".40") == 0) return 1;
  return 0;
}

// Separators and ".." could lead the target path out of the Transfer folder, a line break would
// end the request header early, and a zero byte would cut the name short in C calls. The test for
// ".." is a plain search, so "a..b" is refused too.
bool IsSafeListedName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\\r\n") == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

CDownloadDlg::CDownloadDlg(ProxyCredentials* proxy, const std::string& customerDataDirectory,
                           const std::string& webUser, const std::string& password, QWidget* parent)
    : Dialog((RegisterListView(), kDownload), parent),
      proxy_(proxy),
      dataDirectory_(customerDataDirectory),
      webUser_(webUser),
      password_(password),
      site_(ReadSiteSettings()) {}

CDownloadDlg::~CDownloadDlg() = default;

QTreeWidget* CDownloadDlg::FileList() const {
  return ItemAs<QTreeWidget>(IDC_FILES);
}

QTreeWidget* CDownloadDlg::Summary() const {
  return ItemAs<QTreeWidget>(IDC_SUMMARY);
}

bool CDownloadDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetHelpContext(2, [] { return HelpFile(); });
  SetItemText(IDC_CUSTOMER_ID, site_.AccountId());
  QTreeWidget* list = FileList();
  list->setColumnCount(3);
  list->setHeaderLabels({"Name", "Created", "     Size"});
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->header()->setSectionsClickable(true);
  QObject::connect(list->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortBy(c); });
  QObject::connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelection(); });
  QTreeWidget* summary = Summary();
  summary->setColumnCount(4);
  summary->setHeaderLabels({kSummaryHeadings[0], kSummaryHeadings[1], kSummaryHeadings[2], kSummaryHeadings[3]});
  summary->setSelectionMode(QAbstractItemView::NoSelection);
  summary->header()->setSectionResizeMode(QHeaderView::Stretch);
  for (const char* row : {"Files", "Bytes", "Time"}) summary->addTopLevelItem(new QTreeWidgetItem({row}));
  SetRange(IDC_PROGRESS, 0, 100);
  EnableItem(platform::IDOK, false);
  EnableItem(IDC_SELECT_ALL, false);
  OnCommand(IDC_SELECT_ALL, [this] { SelectAll(); });
  OnCommand(IDC_CHANGE_PASSWORD, [this] { ChangePassword(); });
  OnMessage(kBeginMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    Begin();
    return 0;
  });
  if (!site_.missing.empty()) platform::MessageBox(site_.missing, "Download From Internet", platform::MB_ICONERROR);
  // Posted rather than called, so the list is loaded from the message loop after this method has
  // returned. Download and Select All stay disabled until there is something to act on.
  ui::PostMessage(this, kBeginMessage);
  return true;
}

// The index travels with the row when the list is sorted, so it still finds the right entry. The
// pointer stays good only while entries_ keeps its size; Begin is where it gets filled.
FileEntry* CDownloadDlg::EntryOf(QTreeWidgetItem* item) const {
  const int index = item->data(0, kRole).toInt();
  return const_cast<FileEntry*>(&entries_[static_cast<std::size_t>(index)]);
}

// The kind picks the basic icon, and a finished state replaces it: 1 means downloaded, 2 means
// failed.
void CDownloadDlg::SetIcon(QTreeWidgetItem* item, const FileEntry& entry) {
  QStyle* s = style();
  QStyle::StandardPixmap icon = entry.kind ? QStyle::SP_DriveNetIcon : QStyle::SP_FileIcon;
  if (entry.state == 1) icon = QStyle::SP_DialogApplyButton;
  if (entry.state == 2) icon = QStyle::SP_MessageBoxCritical;
  item->setIcon(0, s->standardIcon(icon));
}

void CDownloadDlg::Begin() {
  platform::WaitCursor wait;
  QTreeWidget* list = FileList();
  const int width = list->viewport()->width();
  list->header()->resizeSection(0, width * 50 / 100);
  list->header()->resizeSection(1, width * 30 / 100);
  list->header()->resizeSection(2, width * 20 / 100);
  ListReader reader;
  const std::string url =
      site_.PageUrl("/Transfer/ListFiles.asp?CustomerId=" + QueryEncode(site_.AccountId()));
  std::vector<ListedFile> files;
  // If loading fails, files stays empty; the list then shows no rows and Select All remains
  // disabled.
  if (reader.Load(url, webUser_, password_, proxy_) == 0) files = ReadFileTriples(reader);
  entries_.clear();
  entries_.reserve(files.size());
  for (const ListedFile& f : files) {
    FileEntry e;
    e.date = f.date;
    e.size = f.size;
    e.sizeK = Kilobytes(f.size);
    e.kind = EncryptionKind(f.name);
    e.name = f.name.substr(0, 263);
    entries_.push_back(e);
  }
  quiet_ = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const FileEntry& e = entries_[i];
    // The date is a count of days from 30 December 1899, with the time of day as the fraction. A
    // value of 2.25 adds 194,400,000 ms, that is two days and six hours; the 0.5 rounds to the
    // nearest millisecond.
    const QDateTime when =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(static_cast<qint64>(e.date * 86400000.0 + 0.5));
    auto* item = new EntryItem(QStringList{QString::fromStdString(e.name),
                                           when.toString("dd-MMM-yyyy HH:mm"),
                                           QString::fromStdString(Format("%8.1lluK", e.sizeK))});
    item->setData(0, kRole, static_cast<int>(i));
    item->setData(1, kRole + 1, e.date);
    item->setData(2, kRole + 1, static_cast<double>(e.size));
    SetIcon(item, e);
    list->addTopLevelItem(item);
  }
  quiet_ = false;
  UpdateAvailable();
  Refresh();
}

// Failed entries still count as available, so they can be selected and tried again. While a
// download runs, Select All stays disabled even though this is called after each file.
void CDownloadDlg::UpdateAvailable() {
  const auto available = std::count_if(entries_.begin(), entries_.end(), [](const FileEntry& e) { return e.state != 1; });
  SetItemText(IDC_AVAILABLE, std::to_string(available));
  EnableItem(IDC_SELECT_ALL, available > 0 && runState_ != 1);
}

void CDownloadDlg::OnSelection() {
  if (quiet_) return;
  QTreeWidget* list = FileList();
  // Unselecting a row raises the selection signal again; quiet_ makes that nested call return at
  // once. Rows already downloaded are refused here with a beep, so the sums below cover only files
  // still to fetch.
  quiet_ = true;
  for (QTreeWidgetItem* item : list->selectedItems()) {
    if (EntryOf(item)->state == 1) {
      QApplication::beep();
      item->setSelected(false);
    }
  }
  quiet_ = false;
  totalFiles_ = totalBytes_ = totalK_ = 0;
  for (QTreeWidgetItem* item : list->selectedItems()) {
    const FileEntry* e = EntryOf(item);
    ++totalFiles_;
    totalBytes_ += e->size;
    totalK_ += e->sizeK;
  }
  doneFiles_ = doneBytes_ = doneK_ = 0;
  SetItemText(IDC_CURRENT_FILE, "");
  SetItemText(IDC_ERRORS, "");
  // In state 3 the button serves as "Close" and must stay enabled with nothing selected.
  if (runState_ != 3) EnableItem(platform::IDOK, totalFiles_ > 0);
  Refresh();
}

// Works as a toggle. If a row not yet downloaded is unselected, all such rows become selected;
// otherwise the whole selection is cleared. Signals are held back during the loop, and one
// OnSelection call at the end works out the totals.
void CDownloadDlg::SelectAll() {
  QTreeWidget* list = FileList();
  bool someUnselected = false;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if (EntryOf(item)->state != 1 && !item->isSelected()) someUnselected = true;
  }
  quiet_ = true;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    item->setSelected(someUnselected && EntryOf(item)->state != 1);
  }
  quiet_ = false;
  OnSelection();
}

void CDownloadDlg::ChangePassword() {
  CPasswordDlg dlg(site_, proxy_, this);
  // The new password replaces the old one only after OK, and the requests made from then on use
  // it.
  if (dlg.DoModal() == platform::IDOK) password_ = dlg.newPassword;
}

void CDownloadDlg::SortBy(int column) {
  FileList()->sortItems(column, Qt::AscendingOrder);
}

void CDownloadDlg::Refresh() {
  // Progress is measured in kilobytes: 250 of 1000 gives 25. With no total the result is 0, which
  // also avoids dividing by zero.
  const int percent = totalK_ > 0 ? static_cast<int>(doneK_ * 100 / totalK_) : 0;
  SetPos(IDC_PROGRESS, percent);
  SetItemText(IDC_PERCENT, runState_ == 1 ? Format("%lld%%", percent) : "");
  QTreeWidget* summary = Summary();
  if (!summary || summary->topLevelItemCount() < 3) return;
  auto cell = [&](int row, int column, const std::string& text) {
    summary->topLevelItem(row)->setText(column, QString::fromStdString(
        text.empty() ? text : PadTo(text, std::strlen(kSummaryHeadings[column]))));
  };
  // Blanking the cells first matters because the code below fills some of them only under a
  // condition; old remaining and total figures would otherwise stay on screen.
  for (int r = 0; r < 3; ++r)
    for (int c = 1; c < 4; ++c) cell(r, c, "");
  if (totalFiles_ == 0) return;
  const std::int64_t remainingFiles = totalFiles_ - doneFiles_;
  cell(0, 1, Format("%9.1lld", doneFiles_));
  if (remainingFiles > 0) {
    cell(0, 2, Format("%9.1lld", remainingFiles));
    cell(0, 3, Format("%9.1lld", totalFiles_));
  }
  const std::int64_t remainingK = totalK_ - doneK_;
  cell(1, 1, Format("%8.1lluK", doneK_));
  if (remainingK > 0) {
    cell(1, 2, Format("%8.1lluK", remainingK));
    cell(1, 3, Format("%8.1lluK", totalK_));
  }
  if (start_ != 0 && doneK_ > 0) {
    const long long elapsed = static_cast<long long>(std::time(nullptr) - start_);
    cell(2, 1, Clock(elapsed));
    if (elapsed > 0 && remainingK > 0) {
      // The estimate assumes the average speed so far. With 500 K of 2000 K done after 10 seconds,
      // the rate is 50 K per second, the total 40 seconds and the remainder 30.
      const double rate = static_cast<double>(doneK_) / static_cast<double>(elapsed);
      const long long total = static_cast<long long>(static_cast<double>(totalK_) / rate);
      cell(2, 2, Clock(std::max(0LL, total - elapsed)));
      cell(2, 3, Clock(total));
    }
  }
}

void CDownloadDlg::Fail(const std::string& caption, const std::string& text) {
  DebugOutput(text);
  platform::MessageBox(text, caption, platform::MB_OK | platform::MB_ICONERROR);
}

// Handles waiting events, which is how a click on Cancel gets through during a transfer. False
// means that a cancel was requested and the caller should stop.
bool CDownloadDlg::Pump() {
  platform::PumpEvents(0);
  return runState_ != 2;
}

void CDownloadDlg::OnOK() {
  if (runState_ == 3) return EndDialog(platform::IDOK);
  if (runState_ != 0) return;
  Download();
}

void CDownloadDlg::OnCancel() {
  if (runState_ == 0 || runState_ == 3) return EndDialog(platform::IDCANCEL);
  // Download is still on the call stack here, so the dialog is not closed; the request is only
  // noted, and the transfer sees it at its next Pump. A further Cancel in state 2 has no effect.
  if (runState_ == 1) runState_ = 2;
}

void CDownloadDlg::Download() {
  QTreeWidget* list = FileList();
  std::vector<QTreeWidgetItem*> chosen;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) chosen.push_back(list->topLevelItem(i));
  if (chosen.empty()) return;
  // With the list disabled, the user cannot change the selection or the order of rows while events
  // are pumped.
  list->setEnabled(false);
  EnableItem(platform::IDOK, false);
  EnableItem(IDC_SELECT_ALL, false);
  doneFiles_ = doneBytes_ = doneK_ = 0;
  runState_ = 1;
  start_ = std::time(nullptr);
  errors_ = 0;
  SetItemText(IDC_ERRORS, "0");
  Refresh();
  std::vector<const FileEntry*> done;
  for (QTreeWidgetItem* item : chosen) {
    FileEntry* entry = EntryOf(item);
    const bool complete = DownloadOne(*entry);
    // Leaves before the state is changed, so the interrupted entry keeps its earlier state and can
    // be selected again.
    if (runState_ == 2) break;
    done.push_back(entry);
    entry->state = complete ? 1 : 2;
    if (!complete) SetItemText(IDC_ERRORS, std::to_string(++errors_));
    SetIcon(item, *entry);
    UpdateAvailable();
    doneFiles_ = static_cast<std::int64_t>(done.size());
    // Recounts from the listed sizes, which replaces the running figure of the last file, so a
    // failed file also advances the bar by its full size. Adding up sizeK matches how totalK_ was
    // made: two files of 1500 bytes count as 4 K, whereas their 3000 bytes together would give 3
    // and never reach 100 percent.
    doneBytes_ = doneK_ = 0;
    for (const FileEntry* e : done) {
      doneBytes_ += e->size;
      doneK_ += e->sizeK;
    }
    Refresh();
  }
  const bool cancelled = runState_ == 2;
  SetItemText(IDC_CURRENT_FILE, cancelled ? "Cancelled" : "");
  runState_ = 0;
  // Without quiet_, clearing the selection would run OnSelection, which blanks the "Cancelled"
  // text and the error count just shown.
  quiet_ = true;
  list->clearSelection();
  quiet_ = false;
  totalFiles_ = totalBytes_ = totalK_ = 0;
  start_ = 0;
  SetPos(IDC_PROGRESS, 0);
  SetItemText(IDC_PERCENT, "");
  EnableItem(platform::IDOK, false);
  const bool all = std::all_of(entries_.begin(), entries_.end(), [](const FileEntry& e) { return e.state == 1; });
  // all_of is true for an empty range, so an empty list has to be ruled out before the button
  // turns into "Close".
  if (all && !entries_.empty()) {
    runState_ = 3;
    SetItemText(platform::IDOK, "Close");
    EnableItem(platform::IDOK, true);
  }
  // Comes after runState_ has left 1, as otherwise Select All would stay disabled with files
  // remaining.
  UpdateAvailable();
  list->setEnabled(true);
}

// Returns true once the whole file has been received and written. A failure shows its own message
// and returns false; a cancel returns false without one.
bool CDownloadDlg::DownloadOne(FileEntry& entry) {
  SetItemText(IDC_CURRENT_FILE, entry.name);
  if (!Pump()) return false;
  // The name becomes a file name, a request header and a query value.
  if (!IsSafeListedName(entry.name)) {
    Fail(kWindowsFailed, "GetWebFile, invalid file name, " + entry.name);
    return false;
  }
  const std::size_t dot = entry.name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? entry.name : entry.name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : entry.name.substr(dot);
  // Encrypted files swap their last extension for ".cab", so "list.128" is stored as "list.cab",
  // while "list.txt" keeps its name.
  const std::string target = dataDirectory_ + "\\Transfer\\" + stem + (entry.kind ? ".cab" : ext);
  const std::filesystem::path path = platform::ResolvePath(target);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    const int code = errno;
    Fail(kWindowsFailed, SystemFailure("GetWebFile, cannot open target, " + target, code));
    return false;
  }
  std::string passPhrase;
  ReadPassPhrase(passPhrase);
  bool prepared = false, failed = false;
  std::int64_t received = 0;
  // Bytes of the files before this one, so the bar continues from there: 3000 before plus 500
  // received shows as 4 K.
  const std::int64_t doneBefore = doneBytes_;
  HttpRequest request;
  request.url = site_.PageUrl("/Transfer/Shuttle.dll");
  request.user = webUser_;
  request.password = password_;
  request.headers = {"Command: Download", "FileName: " + entry.name, "FilePath: " + site_.AccountId()};
  request.onIdle = [this] { return Pump(); };
  request.onPiece = [&](char* data, std::size_t length) {
    if (!Pump()) return false;
    if (entry.kind) {
      // The key is set up once, at the first piece, and then serves the whole file. Preparing
      // again for a later piece would restart the key stream and garble the rest.
      if (!prepared) {
        decryptor_.SetStrength(entry.kind == 2);
        if (decryptor_.Prepare(passPhrase, site_.AccountId()) != 0) {
          Fail("Decryption error",
               "You do not have the appropriate level of encryption available.\nPlease install the 128-bit version "
               "of Internet Explorer.");
          failed = true;
          return false;
        }
        prepared = true;
      }
      if (decryptor_.DecryptData(reinterpret_cast<unsigned char*>(data), length) != 0) {
        Fail("Decryption error", decryptor_.LastErrorText());
        failed = true;
        return false;
      }
    }
    const std::size_t written = std::fwrite(data, 1, length, file);
    if (written != length) {
      char text[128];
      std::snprintf(text, sizeof text, "WriteFile, attempt %u bytes, actual %u bytes", static_cast<unsigned>(length),
                    static_cast<unsigned>(written));
      Fail(kWindowsFailed, std::string(text) + "\nGetWebFile, write error, " + target);
      failed = true;
      return false;
    }
    received += static_cast<std::int64_t>(length);
    doneBytes_ = doneBefore + received;
    doneK_ = Kilobytes(doneBytes_);
    Refresh();
    return true;
  };
  const HttpReply reply = HttpGet(request, proxy_);
  // Closing flushes what is still buffered, so a full disk may show up only here. The error number
  // is saved at once, before another call can change it.
  const bool closed = std::fclose(file) == 0;
  const int closeError = closed ? 0 : errno;
  decryptor_.Release();
  // In these cases the user has already seen a message or asked to stop, so the reply's own error
  // is not reported on top.
  if (failed || runState_ == 2) return false;
  if (!reply.completed) {
    Fail(kWinInetFailed, "SendRequest, " + reply.error);
    return false;
  }
  if (reply.status != 200) {
    char text[1024];
    std::snprintf(text, sizeof text, "StatusCode %u, %s, %s", static_cast<unsigned>(reply.status),
                  reply.statusText.c_str(), "/Transfer/Shuttle.dll");
    Fail(kWinInetFailed, text);
    return false;
  }
  if (!closed) {
    Fail(kWindowsFailed, SystemFailure("GetWebFile, write error, " + target, closeError));
    return false;
  }
  // A reply can end normally and still be short. Decryption keeps the length, so the received
  // count can be held against the listed size for encrypted files too.
  if (received != entry.size) {
    char text[1024];
    std::snprintf(text, sizeof text, "File \"%s\"\n\nExpected %lld bytes, received %lld.", entry.name.c_str(),
                  static_cast<long long>(entry.size), static_cast<long long>(received));
    Fail("File was not completely received.", text);
    return false;
  }
  const std::string confirm =
      "/Transfer/Confirm.asp?File=" + QueryEncode(entry.name) + "&ID=" + QueryEncode(site_.AccountId());
  HttpRequest ask;
  ask.url = site_.PageUrl(confirm);
  ask.user = webUser_;
  ask.password = password_;
  ask.onIdle = [this] { return Pump(); };
  const HttpReply answer = HttpGet(ask, proxy_);
  DebugOutput(answer.body);
  // The file is already complete on disk at this point, so a failed confirmation is reported but
  // the result stays true.
  if (!answer.completed || answer.status != 200) {
    char text[1024];
    std::snprintf(text, sizeof text, "StatusCode %u, %s, %s", static_cast<unsigned>(answer.status),
                  answer.statusText.c_str(), confirm.c_str());
    Fail(kWinInetFailed, text);
  }
  return true;
}

}  // namespace quillent
