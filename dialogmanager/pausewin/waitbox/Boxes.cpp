/*
 * Builds and runs one small always-on-top box, either a wait box with an animated clip or a
 * progress box with a bar, driven by text lines. ParseArguments fills a BoxOptions, the
 * constructor picks the control template from it, and Start creates, places and shows the window.
 * After that Handle takes each incoming line and turns it into a change of text, bar or button, or
 * into an answer that goes out through Reply. RegisterWaitClip has to run before a wait box is
 * built, because its template names the clip's control class.
 */
#include "dialogmanager/pausewin/waitbox/Boxes.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <mutex>

#include "dialogmanager/pausewin/BoxMessages.h"

namespace waitbox {

namespace ui = platform::ui;
namespace box = pausewin::box;
using ui::ControlKind;

namespace {

constexpr int kBoxWidth = 300;  // pixels; long texts wrap inside it

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Saturates instead of wrapping: a step count of 3000000000 becomes 2147483647, not a negative
// number.
int ToInt(long long n) {
  return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The whole text has to be the number. "12x" fails because parsing stops at the x, and an empty
// text, a leading blank or a plus sign fails too. On failure value keeps what it held.
bool ParseInt(std::string_view text, long long& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Takes "x,y,width,height": "10,20,300,200" gives a rectangle at 10,20 that is 300 wide and 200
// high. A missing number, or a width or height of zero or less, gives nullopt.
std::optional<QRect> ParseRect(std::string_view text) {
  long long v[4];
  for (int i = 0; i < 4; ++i) {
    // The first three numbers end at a comma and the fourth takes all that is left, so a fifth
    // number ends up inside the fourth and makes it fail to parse.
    std::size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos || !ParseInt(text.substr(0, comma), v[i])) return std::nullopt;
    text = i < 3 ? text.substr(comma + 1) : std::string_view();
  }
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

ui::DialogTemplate WaitTemplate(bool cancel) {
  ui::DialogTemplate t{"", 0, 0, {}};
  // The clip first: a text directly before it would share its row.
  t.controls = {
      {IDC_CLIPFRAME, ControlKind::Frame},
      {IDC_ANIMATION, ControlKind::Custom, "", 0, IDC_CLIPFRAME, {}, "WaitClip"},
      {IDC_PLEASEWAIT, ControlKind::Label, "Please Wait", ui::AlignCenter, IDC_CLIPFRAME},
      {IDC_TEXTLINE, ControlKind::Label, "", ui::AlignCenter, IDC_CLIPFRAME},
  };
  // Without this the box has no such control at all, which is why DisableCancel, PressCancel and
  // State test the item before they use it.
  if (cancel) t.controls.push_back({IDC_BOXCANCEL, ControlKind::DefaultButton, "&Cancel"});
  return t;
}

ui::DialogTemplate ProgressTemplate() {
  // The bar before the texts: a text directly before a bar would share its row.
  return {"",
          0,
          0,
          {{IDC_PROGRESSBAR, ControlKind::ProgressBar},
           {IDC_PERCENT, ControlKind::Label, "100 %", ui::AlignCenter},
           {IDC_PROGRESSMESSAGE, ControlKind::Label, ""},
           {IDC_BOXCANCEL, ControlKind::PushButton, "&Cancel"}}};
}

// Centres a control in whichever layout of the dialog holds it.
bool CentreInLayout(QLayout* layout, QWidget* w) {
  if (!layout) return false;
  // setAlignment reports whether this very layout holds the widget and does not look into nested
  // ones, hence the search below.
  if (layout->setAlignment(w, Qt::AlignHCenter)) return true;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (CentreInLayout(item->layout(), w)) return true;
    // A group such as the clip's frame is a widget with a layout of its own, so the search has to
    // go through child widgets as well as child layouts.
    if (item->widget() && item->widget() != w && CentreInLayout(item->widget()->layout(), w)) return true;
  }
  return false;
}

}  // namespace

// Options read before a failure stay written, so the caller must drop them when this returns
// false. A rectangle or window number that does not parse is no failure: the box is then placed as
// if none had been given.
bool ParseArguments(const std::vector<std::string>& args, BoxOptions& o) {
  if (args.empty()) return false;
  if (args[0] == "progress")
    o.progress = true;
  else if (args[0] != "wait")
    return false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option at the very end has no value: for {"wait", "--text"} i is 1 and the size 2, so the
    // line is refused.
    bool hasValue = i + 1 < args.size();
    if (a == "--cancel") {
      o.cancel = true;
    } else if (a == "--text" && hasValue) {
      o.text = args[++i];
    } else if (a == "--parent" && hasValue) {
      o.parent = ParseRect(args[++i]);
    } else if (a == "--parent-window" && hasValue) {
      long long id = 0;
      if (ParseInt(args[++i], id) && id > 0) o.parentWindow = static_cast<unsigned long long>(id);
    } else {
      return false;
    }
  }
  return true;
}

void RegisterWaitClip() {
  // The name must stay the same as the one in WaitTemplate's animation entry.
  ui::RegisterControlClass("WaitClip",
                           [](const ui::DialogControl&, QWidget* parent) -> QWidget* { return new WaitClip(parent); });
}

void Reply(const std::string& line) {
  static std::mutex m;
  // Holds the text and its newline together when two threads answer at once.
  std::lock_guard lock(m);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Output to a pipe is buffered in blocks; without the flush an answer would wait there while the
  // reader waits for it.
  std::fflush(stdout);
}

// --- The animation ---

WaitClip::WaitClip(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(sizeHint());
  // 12 frames of 120 ms make a round of 1.44 seconds. The timer stands still until Play.
  timer_->setInterval(120);
  connect(timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % kFrames;
    update();
  });
}

void WaitClip::Play() {
  frame_ = 0;
  timer_->start();
  update();
}

void WaitClip::paintEvent(QPaintEvent*) {
  // A slide being spotted: the spots light up one by one, then it starts over.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At 96 by 40 the slide is 92 by 28, starting at 2,6.
  QRectF slide = QRectF(rect()).adjusted(2, 6, -2, -6);
  p.setPen(QPen(Qt::darkGray, 1));
  p.setBrush(QColor(230, 236, 242));
  p.drawRoundedRect(slide, 3, 3);
  const int columns = kFrames / 2;
  // One more gap than spots keeps them off the edges. Six columns give dx = 92 / 7, about 13.1,
  // and dy = 28 / 3, about 9.3; spot 7 is column 1 of the second row, near 28.3,24.7.
  const double dx = slide.width() / (columns + 1), dy = slide.height() / 3;
  for (int i = 0; i < kFrames; ++i) {
    QPointF centre(slide.left() + dx * (i % columns + 1), slide.top() + dy * (i / columns + 1));
    p.setPen(Qt::NoPen);
    // Frame 0 lights one spot and frame 11 lights all twelve; even spots are green, odd ones red.
    p.setBrush(i <= frame_ ? QColor(i % 2 ? 200 : 40, i % 2 ? 40 : 170, 60) : QColor(190, 196, 204));
    p.drawEllipse(centre, 4.5, 4.5);
  }
}

// --- The box ---

Box::Box(const BoxOptions& options, long long number)
    : Dialog(options.progress ? ProgressTemplate() : WaitTemplate(options.cancel)), options_(options), number_(number) {
  // The box closes only when the library says so: neither Escape nor the
  // window's close box ends it.
  OnCommand(platform::IDCANCEL, [] {});
  OnCommand(IDC_BOXCANCEL, [this] { OnCancelPressed(); });
}

Box::~Box() {
  // The wrapper from fromWinId has no parent object to delete it. It is null when Place made none.
  delete foreignParent_;
}

bool Box::OnInitDialog() {
  if (options_.progress) {
    SetRange(IDC_PROGRESSBAR, 0, 100);
    SetPos(IDC_PROGRESSBAR, 0);
    SetItemText(IDC_PERCENT, "");
    SetItemText(IDC_PROGRESSMESSAGE, "");
    if (auto* message = ItemAs<QLabel>(IDC_PROGRESSMESSAGE)) {
      message->setWordWrap(true);
      message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      message->setMinimumHeight(message->fontMetrics().lineSpacing() * 3);
    }
    // The opening text is the caption here, but the text line in the wait box; the progress
    // message starts empty.
    SetTitle(options_.text);
  } else {
    if (auto* line = ItemAs<QLabel>(IDC_TEXTLINE)) line->setWordWrap(true);
    SetItemText(IDC_TEXTLINE, options_.text);
    if (auto* clip = dynamic_cast<WaitClip*>(Item(IDC_ANIMATION))) {
      CentreInLayout(layout(), clip);
      clip->Play();
    }
  }
  // With the width fixed, wrapped labels can only grow downwards when Place adjusts the size.
  setFixedWidth(kBoxWidth);
  return true;
}

void Box::Start() {
  Create(nullptr);
  Qt::WindowFlags flags = Qt::Dialog | Qt::WindowStaysOnTopHint;
  if (options_.progress)
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;  // a caption, no close box
  else
    flags |= Qt::FramelessWindowHint;
  // Changing the flags can hide the widget and remake its native window, so this comes before
  // Place, which ties that window to its parent, and before show.
  setWindowFlags(flags);
  Place();
  show();  // a new window comes up on top, and the hint keeps it there
}

void Box::Place() {
  // Transient for the caller's window where the windowing system can say so.
  if (options_.parentWindow && QGuiApplication::platformName() == QLatin1String("xcb")) {
    foreignParent_ = QWindow::fromWinId(static_cast<WId>(options_.parentWindow));
    // Called for its effect: it creates the native window, without which windowHandle() would be
    // null.
    winId();
    if (foreignParent_ && windowHandle()) windowHandle()->setTransientParent(foreignParent_);
  }
  // The size has to be final before the centring below uses it.
  adjustSize();
  QRect area;
  if (options_.parent)
    area = *options_.parent;
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  // On an area of 1920 by 1080 at 0,0 the centre is 959,539, so a box of 300 by 100 goes to
  // 809,489.
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

// Unknown words and numbers that do not parse are dropped without an answer. Step and range
// messages have no effect on a wait box.
void Box::Handle(std::string_view line) {
  auto [word, arg] = box::SplitMessage(line);
  long long n = 0;
  if (word == "text") {
    SetText(box::Unescape(arg));
  } else if (word == "repaint") {
    Repaint();
  } else if (word == "step" && ParseInt(arg, n)) {
    if (options_.progress) AdvanceProgress(ToInt(n));
  } else if (word == "range" && ParseInt(arg, n)) {
    if (options_.progress) SetProgressRange(ToInt(n));
  } else if (word == "nocancel") {
    DisableCancel();
  } else if (word == "state") {
    Reply("state\t" + State());
  } else if (word == "press-cancel") {
    PressCancel();
  } else if (word == "screenshot") {
    Reply(std::string("screenshot ") + (SaveScreenshot(box::Unescape(arg)) ? "1" : "0"));
  }
}

void Box::SetText(const std::string& text) {
  SetItemText(options_.progress ? IDC_PROGRESSMESSAGE : IDC_TEXTLINE, text);
  Repaint();
}

void Box::Repaint() {
  // Counts explicit repaints and text changes, which State reports; progress steps repaint without
  // passing here.
  ++repaints_;
  repaint();
}

void Box::AdvanceProgress(int steps) {
  // Added in 64 bits, so a huge step cannot overflow before the clamp. Negative steps move back,
  // down to 0 at the lowest.
  long long position = static_cast<long long>(position_) + steps;
  position_ = static_cast<int>(std::clamp<long long>(position, 0, std::max(range_, 0)));
  SetPos(IDC_PROGRESSBAR, position_);
  // An empty range has nothing left to do.
  long long percent = range_ > 0 ? static_cast<long long>(position_) * 100 / range_ : 100;
  char text[32];
  // Rounded down: position 30 of 250 gives 12%, and 2 of 3 gives 66%.
  std::snprintf(text, sizeof text, "%lld%%", percent);
  SetItemText(IDC_PERCENT, text);
  repaint();
}

void Box::SetProgressRange(int range) {
  range_ = range;
  // A bar without steps shows full rather than Qt's busy indicator.
  if (range > 0)
    SetRange(IDC_PROGRESSBAR, 0, range);
  else
    SetRange(IDC_PROGRESSBAR, 0, 1);
  // Only the bar is limited here. With position_ at 80 and a new range of 50 the bar shows 50,
  // while position_ and the percent text change with the next step.
  SetPos(IDC_PROGRESSBAR, range > 0 ? std::min(position_, range) : 1);
}

void Box::DisableCancel() {
  if (Item(IDC_BOXCANCEL)) EnableItem(IDC_BOXCANCEL, false);
}

void Box::OnCancelPressed() {
  // What a press does (cancelling the record set, calling the callback,
  // the texts that follow) is the library's: the box only reports it.
  Reply("cancel " + std::to_string(number_));
}

void Box::PressCancel() {
  // A press with the mouse, as a user makes it: a disabled button takes none.
  QWidget* button = Item(IDC_BOXCANCEL);
  if (!button) return;
  QPointF centre = QPointF(button->rect().center());
  QPointF global = QPointF(button->mapToGlobal(button->rect().center()));
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  // A button clicks on the release, so both events are needed. sendEvent delivers them before it
  // returns.
  QApplication::sendEvent(button, &release);
}

bool Box::SaveScreenshot(const std::string& file) {
  // grab renders the widget itself, so windows lying over the box do not show in the picture.
  return !file.empty() && grab().save(Q(file), "PNG");
}

// Puts each value at its box index and joins them with tabs. Fields that do not fit the kind of
// box stay empty but keep their place: the percent in a wait box, the frame in a progress box.
std::string Box::State() const {
  std::string f[box::kStateFieldCount];
  QWidget* cancel = Item(IDC_BOXCANCEL);
  f[box::kStateKind] = options_.progress ? "progress" : "wait";
  f[box::kStateVisible] = isVisible() ? "1" : "0";
  f[box::kStateHasCancel] = cancel ? "1" : "0";
  f[box::kStateCancelEnabled] = cancel && cancel->isEnabled() ? "1" : "0";
  f[box::kStateText] = box::Escape(ItemText(options_.progress ? IDC_PROGRESSMESSAGE : IDC_TEXTLINE));
  f[box::kStateCaption] = box::Escape(Title());
  f[box::kStatePosition] = std::to_string(position_);
  f[box::kStateRange] = std::to_string(range_);
  f[box::kStatePercent] = options_.progress ? box::Escape(ItemText(IDC_PERCENT)) : "";
  auto* clip = dynamic_cast<WaitClip*>(Item(IDC_ANIMATION));
  f[box::kStateFrame] = clip ? std::to_string(clip->Frame()) : "";
  f[box::kStateRepaints] = std::to_string(repaints_);
  // Includes the window's frame, in the same x, y, width, height order that ParseRect reads.
  QRect g = frameGeometry();
  f[box::kStateGeometry] = std::to_string(g.x()) + "," + std::to_string(g.y()) + "," + std::to_string(g.width()) + "," +
                           std::to_string(g.height());
  std::string line;
  for (int i = 0; i < box::kStateFieldCount; ++i) {
    if (i) line += '\t';
    line += f[i];
  }
  return line;
}

}  // namespace waitbox
