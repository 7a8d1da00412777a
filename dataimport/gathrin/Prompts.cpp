// The import progress window and the prompts that every import shares.

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <utility>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"

namespace gathrin {

namespace ui = platform::ui;

namespace {

// The message on top, then the percent beside the bar.
const ui::DialogTemplate kProgress{
    "Progress",
    0,
    0,
    {{CImportProgressDlg::kMessageText, ui::ControlKind::Label, "", ui::AlignCenter},
     {CImportProgressDlg::kPercentText, ui::ControlKind::Label, "100 %", ui::AlignCenter},
     {CImportProgressDlg::kProgressBar, ui::ControlKind::ProgressBar},
     {CImportProgressDlg::kCancelButton, ui::ControlKind::PushButton, "&Cancel", ui::Hidden}}};

const ui::DialogTemplate kReplacePrompt{"",
                                        0,
                                        0,
                                        {{CReplacePromptDlg::kQuestion, ui::ControlKind::Label, ""},
                                         {CReplacePromptDlg::kYes, ui::ControlKind::DefaultButton, "&Yes"},
                                         {CReplacePromptDlg::kNo, ui::ControlKind::PushButton, "&No"},
                                         {CReplacePromptDlg::kYesToAll, ui::ControlKind::PushButton, "Ye&s to All"},
                                         {CReplacePromptDlg::kNoToAll, ui::ControlKind::PushButton, "N&o to All"}}};

}  // namespace

// --- Progress window

CImportProgressDlg::CImportProgressDlg(int range, QWidget* parent) : ui::Dialog(kProgress, nullptr), range_(range) {
  OnCommand(kCancelButton, [this] { OnCancelButton(); });
  Create(nullptr);
  // A window of its own that stays above the import's window; not a Qt
  // child of it, since the import owns this object.
  setWindowFlag(Qt::Dialog);
  if (parent) {
    // While the import runs, its window takes no clicks (a second import
    // would start inside the first) and this window's Cancel takes them.
    setWindowModality(Qt::WindowModal);
    winId();
    if (QWindow* handle = windowHandle(); handle && parent->window()->windowHandle())
      handle->setTransientParent(parent->window()->windowHandle());
  }
  SetRange(range);
  SetItemText(kMessageText, "");
  SetItemText(kPercentText, "");
  // Three lines of message text.
  if (QWidget* message = Item(kMessageText)) {
    message->setMinimumHeight(3 * message->fontMetrics().lineSpacing());
    message->setMinimumWidth(40 * message->fontMetrics().averageCharWidth());
  }
  // Room for the widest percent, set empty above.
  if (QWidget* percent = Item(kPercentText))
    percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
  adjustSize();
  const QRect over =
      parent ? parent->frameGeometry()
             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
  if (!over.isEmpty()) move(over.center() - rect().center());
}

CImportProgressDlg::~CImportProgressDlg() {
  DestroyWindow();
}

void CImportProgressDlg::SetCaption(const std::string& text) {
  SetTitle(text);
  show();
}

// An import shows a line per gene or well: painting the window for every
// one of them cost more than the line's own work, so the texts change at
// once and the window is painted at most every kPaintMs.
namespace {
constexpr std::int64_t kPaintMs = 200;
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::string CImportProgressDlg::ItemText(int id) const {
  if (id == kMessageText && message_) return *message_;
  if (id == kPercentText && percent_) return *percent_;
  return ui::Dialog::ItemText(id);
}

void CImportProgressDlg::ApplyTexts() {
  if (std::exchange(barMoved_, false)) SetPos(kProgressBar, position_);
  if (message_) SetItemText(kMessageText, *std::exchange(message_, std::nullopt));
  if (percent_) SetItemText(kPercentText, *std::exchange(percent_, std::nullopt));
}

void CImportProgressDlg::PaintNow() {
  ApplyTexts();
  setUpdatesEnabled(true);
  repaint();
  lastPaint_ = NowMs();
}

void CImportProgressDlg::Paint(bool always) {
  const std::int64_t since = NowMs() - lastPaint_;
  // Once the user cancels, the import winds down without running the
  // events; a held window would stay blank all that time.
  if (always || cancel_ || since >= kPaintMs) {
    PaintNow();
    return;
  }
  setUpdatesEnabled(false);
  if (!flushPending_) FlushLater(kPaintMs - since);
}

// Whatever comes after the last line is painted once the events run again;
// not a second time when the loop has painted meanwhile (two paints for
// each one the window needs cost more than the lines they showed).
void CImportProgressDlg::FlushLater(std::int64_t delay) {
  flushPending_ = true;
  QTimer::singleShot(std::chrono::milliseconds(delay), this, [this] {
    flushPending_ = false;
    if (updatesEnabled()) return;
    if (const std::int64_t since = NowMs() - lastPaint_; since < kPaintMs) {
      FlushLater(kPaintMs - since);
      return;
    }
    PaintNow();
  });
}

void CImportProgressDlg::SetMessage(const std::string& text) {
  message_ = text;
  Paint(false);
}

void CImportProgressDlg::SetRange(int range) {
  range_ = range;
  shownPercent_ = -1;
  ui::Dialog::SetRange(kProgressBar, 0, range);
}

void CImportProgressDlg::Advance(int n) {
  shared::DoEvents(nullptr);
  position_ += n;
  if (position_ > range_) position_ = range_;
  // range + 1: a range of 0 is allowed.
  const long long percent = static_cast<long long>(position_) * 100 / (static_cast<long long>(range_) + 1);
  // The bar moves with the percentage shown beside it, when the window is
  // painted (at once at the end of the range): setting it for every line
  // cost as much as the line's parsing.
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    percent_ = std::to_string(percent) + "%";
    barMoved_ = true;
  }
  if (position_ == range_ && std::exchange(barMoved_, false)) SetPos(kProgressBar, position_);
  Paint(false);
}

void CImportProgressDlg::OnCancelButton() {
  cancel_ = 1;
  message_ = "Canceling...";
  Paint(true);
}

// Escape and the close box cancel only where the import offers cancelling;
// the window itself stays until the import ends.
void CImportProgressDlg::OnCancel() {
  if (IsItemShown(kCancelButton)) OnCancelButton();
}

// --- Replace prompt

CReplacePromptDlg::CReplacePromptDlg(std::string question, std::string caption, QWidget* parent)
    : ui::Dialog(kReplacePrompt, parent), question_(std::move(question)), caption_(std::move(caption)) {
  OnCommand(kYes, [this] { EndDialog(kAnswerYes); });
  OnCommand(kNo, [this] { EndDialog(kAnswerNo); });
  OnCommand(kYesToAll, [this] { EndDialog(kAnswerYesToAll); });
  OnCommand(kNoToAll, [this] { EndDialog(kAnswerNoToAll); });
}

bool CReplacePromptDlg::OnInitDialog() {
  SetTitle(caption_);
  SetItemText(kQuestion, question_);
  // Room for six lines of question.
  if (QWidget* text = Item(kQuestion)) {
    text->setMinimumHeight(6 * text->fontMetrics().lineSpacing());
    if (auto* label = qobject_cast<QLabel*>(text)) label->setWordWrap(true);
  }
  return ui::Dialog::OnInitDialog();
}

// --- Data-file chooser

std::string ChooseDataFile(const DBInfo* info, const std::string& pattern, const std::string& title,
                           const std::string& folderSuffix) {
  return Guarded(std::string(), [&]() -> std::string {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.title = "Open";
    request.filter = title + " (" + pattern + ")|" + pattern + "|All Files (*.*)|*.*|";
    request.defaultExtension = pattern;
    request.fileName = pattern;
    request.flags = platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR | platform::OFN_OVERWRITEPROMPT;
    if (info) request.initialFolder = platform::MapPath(info->dataFolder + folderSuffix).string();
    std::string path;
    if (!platform::ShowFileDialog(request, &path)) return {};
    if (!CanOpenFile(path)) return {};
    return path;
  });
}

int CanOpenFile(const std::string& path) {
  return Guarded(0, [&]() -> int {
    TextReader file;
    if (!file.Open(path, nullptr)) {
      shared::Error("Cannot open file " + path);
      return 0;
    }
    return 1;
  });
}

// --- Comma-separated lists

int SplitQuotedList(const std::string& input, std::vector<std::string>& fields) {
  return Guarded(0, [&]() -> int {
    fields.clear();
    std::string text = input;
    int result = 0;
    auto skipBlanks = [](std::string& t) {
      const auto first = t.find_first_not_of(" \t");
      t.erase(0, first == std::string::npos ? t.size() : first);
    };
    while (!text.empty()) {
      if (text.front() == '"') {
        std::size_t close = std::string::npos, comma = std::string::npos;
        for (std::size_t at = text.find(',', 1); at != std::string::npos; at = text.find(',', at + 1)) {
          std::size_t before = at;
          while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
          if (before > 1 && text[before - 1] == '"') {
            close = before - 1;
            comma = at;
            break;
          }
        }
        if (close != std::string::npos) {
          fields.push_back(text.substr(1, close - 1));
          text.erase(0, comma + 1);
        } else {
          if (text.back() == ',' || text == "\"") return -1;
          std::string field = text.substr(1);
          if (!field.empty() && field.back() == '"') field.pop_back();
          fields.push_back(std::move(field));
          text.clear();
          result = static_cast<int>(fields.size());
        }
      } else {
        const auto comma = text.find(',');
        if (comma == std::string::npos) {
          fields.push_back(text);
          return 1;
        }
        fields.push_back(text.substr(0, comma));
        text.erase(0, comma + 1);
      }
      skipBlanks(text);
      result = static_cast<int>(fields.size());
    }
    return result;
  });
}

// --- Replace policy

int AskReplacePolicy(const std::string& what) {
  return Guarded(static_cast<int>(kPolicyCanceled), [&]() -> int {
    CReplaceOptionsDlg dialog(
        "If we encounter " + what +
        " that already exist in the database, would you\nlike to replace their data with the data "
        "obtained from the import file?");
    return dialog.DoModal();
  });
}

// --- NumericID and Tag by name

int LookupIdAndTag(const DBInfo* info, const std::string& query, const std::string& name, std::string& id,
                   std::string& tag) {
  return Guarded(0, [&]() -> int {
    id.clear();
    tag.clear();
    shared::CDatabase db;
    db.SetQueryTimeout(300);
    if (!info || !db.OpenEx(info->connect)) {
      shared::Error("Database error: " + (info ? db.LastException().m_strError : std::string()));
      return 0;
    }
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, query + shared::TickDelimString(name),
                 shared::CRecordset::readOnly)) {
      shared::Error("Database error: " + rs.LastException().m_strError);
      return 0;
    }
    if (!rs.IsEOF()) {
      if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), tag)) {
        shared::Error("Database error: " + rs.LastException().m_strError);
        id.clear();
        tag.clear();
        return 0;
      }
      id = TrimWhite(id);
      tag = TrimWhite(tag);
    }
    return 1;
  });
}

}  // namespace gathrin
