#include "dialogmanager/Pausewin.h"

#include <QWidget>
#include <memory>
#include <mutex>
#include <utility>

#include "dialogmanager/pausewin/BoxMessages.h"
#include "dialogmanager/pausewin/BoxProbe.h"
#include "dialogmanager/pausewin/BoxProgram.h"
#include "platform/core/Exports.h"
#include "platform/ui/WindowMessages.h"

namespace pausewin {

namespace {

using detail::BoxProgram;

// The process's box program, the one box it shows and the registrations.
// The program is kept between boxes, so a box costs a message rather than
// the start of a program. The lock also keeps a Cancel press from touching
// a record set after the caller has cleared it (the record-set cancel runs
// under it), and keeps each message with the box it was meant for: messages
// go out under it.
struct State {
  std::mutex mutex;
  std::shared_ptr<BoxProgram> program;
  long long shown = 0;  // the number of the box on screen, 0 for none
  long long lastBox = 0;
  bool progress = false;  // the box on screen is a progress box
  WindowHandle parent = nullptr;
  std::string text;
  shared::CRecordset* recordset = nullptr;
  CancelCallback callback = nullptr;
};

State& TheState() {
  static State* s = new State;  // the listener threads may outlive static objects
  return *s;
}

// The program while it shows a box, else null.
std::shared_ptr<BoxProgram> CurrentBox() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.shown ? s.program : nullptr;
}

// The first kMaxBoxText characters, never splitting one.
std::string BoxText(const char* text) {
  std::string t = text ? text : "";
  int count = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
    if (++count > kMaxBoxText) {
      t.resize(i);
      break;
    }
  }
  return t;
}

// Where the caller's window is, for the box to centre over it. Only the GUI
// thread may look at a window.
void AddParent(WindowHandle parent, std::vector<std::string>& args) {
  if (!parent || !platform::ui::IsGuiThread()) return;
  QWidget* window = static_cast<QWidget*>(parent)->window();
  if (!window->isVisible()) return;
  QRect r = window->frameGeometry();
  args.push_back("--parent");
  args.push_back(std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + "," +
                 std::to_string(r.height()));
  if (WId id = window->internalWinId()) {
    args.push_back("--parent-window");
    args.push_back(std::to_string(static_cast<unsigned long long>(id)));
  }
}

// A Cancel press on box number `number`, on the program's listener thread.
void OnCancelPressed(BoxProgram& program, long long number) {
  State& s = TheState();
  std::unique_lock lock(s.mutex);
  if (s.program.get() != &program || s.shown != number) return;  // a box already closed
  CancelCallback callback = nullptr;
  if (!s.progress) {
    if (s.recordset) {
      program.Send("text " + box::Escape("Canceling operation"));
      if (s.recordset->IsOpen()) s.recordset->Cancel();
      s.recordset = nullptr;
    }
    callback = std::exchange(s.callback, nullptr);
    lock.unlock();
    if (callback) callback();
  } else {
    callback = std::exchange(s.callback, nullptr);
    lock.unlock();
    if (callback) callback();
    lock.lock();
    if (s.shown == number) program.Send("text " + box::Escape("Canceling..."));
  }
}

int Display(bool progress, const char* text, WindowHandle parent) {
  State& s = TheState();
  std::unique_lock lock(s.mutex);
  s.text = BoxText(text);
  s.parent = parent;
  if (s.shown) {
    lock.unlock();
    shared::Warning("Wait Dialog in Progress.");
    return 0;
  }
  std::vector<std::string> args{progress ? "progress" : "wait"};
  // The wait box gets its Cancel button from what is registered now.
  if (!progress && (s.recordset || s.callback)) args.push_back("--cancel");
  args.push_back("--text");
  args.push_back(s.text);
  AddParent(parent, args);
  const long long number = ++s.lastBox;
  // A program that has gone since the last box is started again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!s.program || s.program->Ended()) s.program = BoxProgram::Start(&OnCancelPressed);
    if (!s.program) return 0;
    if (s.program->Open(number, args)) {
      s.shown = number;
      s.progress = progress;
      return 1;
    }
    s.program->Close();
    s.program = nullptr;
  }
  return 0;
}

int Post(const std::string& message) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.shown && s.program->Send(message) ? 1 : 0;
}

}  // namespace

int DisplayPausewin(const char* text, WindowHandle parent) {
  return Display(false, text, parent);
}

int DisplayProgressDlg(const char* text, WindowHandle parent) {
  return Display(true, text, parent);
}

int KillPausewin() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.recordset = nullptr;
  s.callback = nullptr;
  if (std::exchange(s.shown, 0)) s.program->Send("close");
  return 1;
}

int KillProgressDlg() {
  return KillPausewin();
}

int EnableRecordsetCancel(shared::CRecordset* recordset) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.recordset = recordset;
  return 1;
}

void DisableRecordsetCancel() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.recordset = nullptr;
  s.callback = nullptr;
}

int EnableCancelCallback(CancelCallback callback) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.callback = callback;
  return 1;
}

int DisableCancelCallback() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.callback = nullptr;
  if (s.shown) s.program->Send("nocancel");
  return 1;
}

int SetPausewinMessage(const char* text) {
  // The text travels in the message, so the caller may free it at once.
  return Post(text ? "text " + box::Escape(text) : std::string("repaint"));
}

int SetProgressDlgMessage(const char* text) {
  return SetPausewinMessage(text);
}

int AdvanceProgressDlg(int steps) {
  return Post("step " + std::to_string(steps));
}

int SetProgressDlgRange(int range) {
  return Post("range " + std::to_string(range));
}

// --- Probes ---

namespace probe {

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return f;
    start = tab + 1;
  }
}

int Number(const std::string& s, int fallback) {
  try {
    return s.empty() ? fallback : std::stoi(s);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

std::optional<BoxState> QueryBox(std::chrono::milliseconds timeout) {
  std::shared_ptr<BoxProgram> box = CurrentBox();
  if (!box) return std::nullopt;
  std::optional<std::string> answer = box->Ask("state", "state", timeout);
  if (!answer) return std::nullopt;
  std::vector<std::string> f = Fields(*answer);
  if (f.size() != box::kStateFieldCount) return std::nullopt;
  BoxState st;
  st.progress = f[box::kStateKind] == "progress";
  st.visible = f[box::kStateVisible] == "1";
  st.hasCancel = f[box::kStateHasCancel] == "1";
  st.cancelEnabled = f[box::kStateCancelEnabled] == "1";
  st.text = box::Unescape(f[box::kStateText]);
  st.caption = box::Unescape(f[box::kStateCaption]);
  st.position = Number(f[box::kStatePosition], 0);
  st.range = Number(f[box::kStateRange], 0);
  st.percent = box::Unescape(f[box::kStatePercent]);
  st.frame = Number(f[box::kStateFrame], -1);
  st.repaints = Number(f[box::kStateRepaints], 0);
  int* frame[] = {&st.x, &st.y, &st.width, &st.height};
  std::string g = f[box::kStateGeometry];
  for (int*& v : frame) {
    std::size_t comma = g.find(',');
    *v = Number(g.substr(0, comma), 0);
    g = comma == std::string::npos ? std::string() : g.substr(comma + 1);
  }
  return st;
}

bool PressCancel() {
  std::shared_ptr<BoxProgram> box = CurrentBox();
  return box && box->Send("press-cancel");
}

bool SaveBoxScreenshot(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  std::shared_ptr<BoxProgram> box = CurrentBox();
  if (!box) return false;
  std::optional<std::string> answer = box->Ask("screenshot " + box::Escape(file.string()), "screenshot", timeout);
  return answer && *answer == "1";
}

int BoxProgramId() {
  std::shared_ptr<BoxProgram> box = CurrentBox();
  return box ? static_cast<int>(box->ProgramId()) : 0;
}

std::optional<int> ShownWindows(std::chrono::milliseconds timeout) {
  std::shared_ptr<BoxProgram> program;
  {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    program = s.program;
  }
  if (!program) return std::nullopt;
  std::optional<std::string> answer = program->Ask("windows", "windows", timeout);
  if (!answer) return std::nullopt;
  int n = Number(*answer, -1);
  return n < 0 ? std::nullopt : std::optional<int>(n);
}

}  // namespace probe

// The export table, by name and by the fixed ordinals.
namespace {
const platform::ExportRegistration kExports[] = {
    {"Pausewin", "DisplayPausewin", platform::Guarded<&DisplayPausewin>, 1},
    {"Pausewin", "KillPausewin", platform::Guarded<&KillPausewin>, 2},
    {"Pausewin", "EnableRecordsetCancel", platform::Guarded<&EnableRecordsetCancel>, 3},
    {"Pausewin", "DisableRecordsetCancel", platform::Guarded<&DisableRecordsetCancel>, 4},
    {"Pausewin", "EnableCancelCallback", platform::Guarded<&EnableCancelCallback>, 5},
    {"Pausewin", "SetPausewinMessage", platform::Guarded<&SetPausewinMessage>, 6},
    {"Pausewin", "DisplayProgressDlg", platform::Guarded<&DisplayProgressDlg>, 7},
    {"Pausewin", "AdvanceProgressDlg", platform::Guarded<&AdvanceProgressDlg>, 8},
    {"Pausewin", "KillProgressDlg", platform::Guarded<&KillPausewin>, 9},  // the same function as ordinal 2
    {"Pausewin", "DisableCancelCallback", platform::Guarded<&DisableCancelCallback>, 10},
    {"Pausewin", "SetProgressDlgMessage", platform::Guarded<&SetProgressDlgMessage>, 11},
    {"Pausewin", "SetProgressDlgRange", platform::Guarded<&SetProgressDlgRange>, 12},
};
}  // namespace

}  // namespace pausewin
