/*
 * Runs Tcl scripts typed into a modeless window and shows their result and completion code.
 * Evaluate copies the interpreter's result into raw, and the three views format raw again without
 * running the script a second time. The members input, result and status travel to and from the
 * controls through DoDataExchange, so a method that changes them ends with UpdateData(false).
 * Eight history slots keep earlier inputs while the window object lives. One console serves the
 * process: ScriptConsole makes it and DeleteScriptConsole removes it.
 */
#include "imageanalysis/duroviv/ScriptConsole.h"

#include <tcl.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/Startup.h"
#include "imageanalysis/duroviv/Utilities.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogControl;

const platform::ui::DialogTemplate& ConsoleTemplate() {
  using namespace platform::ui;
  static const DialogTemplate t{
      "Command Dialog",
      346,
      161,
      {
          {1011, ControlKind::Label, "Command Input"},
          {kConsoleInput, ControlKind::MultiLineEdit, "", WantReturn},
          {kConsoleExecute, ControlKind::DefaultButton, "Execute Command <alt-&r>"},
          {kConsoleBack, ControlKind::PushButton, "&<"},
          {kConsoleForward, ControlKind::PushButton, "&>"},
          {kConsoleSlot, ControlKind::Label, "0"},
          {1008, ControlKind::Label, "of 7"},
          {IDC_STATIC, ControlKind::Label, "Command Result"},
          {kConsoleResult, ControlKind::MultiLineEdit, "", ReadOnly},
          {IDC_STATIC, ControlKind::Label, "Command Status"},
          {kConsoleStatus, ControlKind::ReadOnlyEdit, ""},
          {kConsoleText, ControlKind::RadioButton, "&Text", Group},
          {kConsoleList, ControlKind::RadioButton, "&List"},
          {kConsoleSorted, ControlKind::RadioButton, "&Sorted List"},
          {1013, ControlKind::RadioButton, "Radio3", Hidden},
          {kConsoleExit, ControlKind::PushButton, "E&xit"},
          {platform::IDCANCEL, ControlKind::PushButton, "Cancel Command", Hidden},
          {1348, ControlKind::Label, "Static", Hidden},
          {1349, ControlKind::Label, "Static", Hidden},
      }};
  return t;
}

// An unreadable file and an empty one both give an empty string; ok tells them apart. Binary mode
// leaves the line ends as stored.
std::string ReadWhole(const std::string& path, bool& ok) {
  std::ifstream in(platform::ResolvePath(path), std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  if (ok) text << in.rdbuf();
  return text.str();
}

ScriptConsoleDialog* theConsole = nullptr;

}  // namespace

// Tcl numbers its standard codes 0 to 4 in this order; a script may return others, so the range is
// tested before indexing.
std::string CompletionText(int code) {
  static const char* const texts[5] = {"TCL_OK", "TCL_ERROR", "TCL_RETURN", "TCL_BREAK", "TCL_CONTINUE"};
  return code >= 0 && code <= 4 ? texts[code] : "unknown result";
}

std::string FormatAsList(const std::string& text) {
  std::string out;
  ListCursor cursor(text.c_str(), static_cast<int>(text.size()));
  for (;;) {
    const ListCursor::Element e = cursor.NextElement();
    if (e.kind != ListCursor::kPlain && e.kind != ListCursor::kBraced) break;
    out.append(e.start, e.length);
    out += "\r\n";
  }
  return out;
}

std::string FormatAsText(const std::string& text) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::string piece = at < text.size() ? text.substr(at, 70) : std::string();
    if (piece.empty()) {
      out += "\r\n";
      break;
    }
    // The separator stays at the head of the next line, where it is found at index 0. Cutting
    // there would advance by nothing and loop forever, so such a piece goes out whole: "a b c"
    // gives "a b", then " c", then the empty line.
    const std::size_t cut = piece.find_last_of(" \t,;");
    const std::size_t length = cut != std::string::npos && cut >= 1 ? cut : piece.size();
    out += piece.substr(0, length) + "\r\n";
    at += length;
  }
  return out;
}

ScriptConsoleDialog::ScriptConsoleDialog(Tcl_Interp* interp) : Dialog(ConsoleTemplate()), interp_(interp) {
  OnCommand(kConsoleExecute, [this] { Evaluate(); });
  OnCommand(kConsoleList, [this] {
    if (IsItemChecked(kConsoleList)) ShowAsList();
  });
  OnCommand(kConsoleText, [this] {
    if (IsItemChecked(kConsoleText)) ShowAsText();
  });
  OnCommand(kConsoleSorted, [this] {
    if (IsItemChecked(kConsoleSorted)) ShowAsSortedList();
  });
  OnCommand(kConsoleBack, [this] { HistoryBack(); });
  OnCommand(kConsoleForward, [this] { HistoryForward(); });
  OnCommand(kConsoleExit, [] { ToggleScriptConsole(); });
  setAcceptDrops(true);
}

bool ScriptConsoleDialog::OnInitDialog() {
  // The checked button has to agree with mode, which starts as 1 (text).
  CheckRadioButton(kConsoleText, kConsoleSorted, kConsoleText);
  LoadScript(ConsoleTextPath());
  return true;
}

void ScriptConsoleDialog::LoadScript(const std::string& path) {
  bool ok = false;
  const std::string text = ReadWhole(path, ok);
  // A file that cannot be read leaves the input member as it was.
  if (ok) input = text;
  UpdateData(false);
}

void ScriptConsoleDialog::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(kConsoleInput, input);
  dx.Text(kConsoleResult, result);
  dx.Text(kConsoleStatus, status);
  dx.MaxChars(status, 512);
}

void ScriptConsoleDialog::Evaluate() {
  if (!UpdateData(true)) return;
  std::string script = input;
  if (auto* edit = ItemAs<QPlainTextEdit>(kConsoleInput)) {
    const QTextCursor c = edit->textCursor();
    if (c.hasSelection()) {
      const QString all = edit->toPlainText();
      // The cursor counts UTF-16 units, so the selection is cut from the QString; the same
      // positions in the UTF-8 input would be wrong after any non-ASCII character.
      script = all.mid(c.selectionStart(), c.selectionEnd() - c.selectionStart()).toStdString();
    }
  }
  // A break, continue or return at the top level is reported as its own
  // code, not turned into an error.
  Tcl_AllowExceptions(interp_);
  const int code = Tcl_EvalEx(interp_, script.c_str(), -1, 0);
  status = CompletionText(code);
  // Copied at once, because sorting below evaluates lsort in the same interpreter and replaces its
  // result.
  raw = Tcl_GetStringResult(interp_);
  if (mode == 0)
    result = FormatAsList(raw);
  else if (mode == 2)
    result = SortedRaw();
  else
    result = raw;
  UpdateData(false);
}

void ScriptConsoleDialog::ShowAsList() {
  mode = 0;
  result = FormatAsList(raw);
  UpdateData(false);
}

void ScriptConsoleDialog::ShowAsText() {
  mode = 1;
  result = FormatAsText(raw);
  UpdateData(false);
}

void ScriptConsoleDialog::ShowAsSortedList() {
  mode = 2;
  result = SortedRaw();
  UpdateData(false);
}

// The raw result goes to lsort as one word, never pasted into a script: a
// result holding braces would otherwise run its rest as commands. A result
// that is no list shows lsort's error.
std::string ScriptConsoleDialog::SortedRaw() {
  // New Tcl objects start with no references, and Tcl_EvalObjv needs its caller to hold one on
  // each word during the call. Releasing them afterwards frees the words, while the result belongs
  // to the interpreter.
  Tcl_Obj* words[2] = {Tcl_NewStringObj("lsort", -1), Tcl_NewStringObj(raw.data(), static_cast<int>(raw.size()))};
  for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
  const int code = Tcl_EvalObjv(interp_, 2, words, 0);
  for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
  const std::string sorted = Tcl_GetStringResult(interp_);
  return code == TCL_OK ? FormatAsList(sorted) : sorted;
}

// The current input is stored in its slot before the slot changes, so edits survive moving about.
// Adding 8 makes the ring close at both ends: from 0 a step of -1 gives 7 % 8 = 7, and from 7 a
// step of 1 gives 16 % 8 = 0.
void ScriptConsoleDialog::Move(int step) {
  if (!UpdateData(true)) return;
  history[slot] = input;
  slot = (slot + 8 + step) % 8;
  input = history[slot];
  SetItemText(kConsoleSlot, std::to_string(slot));
  UpdateData(false);
}

void ScriptConsoleDialog::HistoryBack() {
  Move(-1);
}

void ScriptConsoleDialog::HistoryForward() {
  Move(1);
}

void ScriptConsoleDialog::OnCancel() {
  ToggleScriptConsole();
}

void ScriptConsoleDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only to a widget that accepted the drag on entry.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ScriptConsoleDialog::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  DropFile(urls.front().toLocalFile().toStdString());
  event->acceptProposedAction();
}

void ScriptConsoleDialog::DropFile(const std::string& name) {
  // The limit counts UTF-8 bytes. The name is empty when the dropped URL is not a local file, and
  // then the input stays.
  if (!name.empty() && name.size() <= 256) LoadScript(name);
}

ScriptConsoleDialog* ScriptConsole(bool make) {
  // Making the console also makes the interpreter if none exists yet; with make false the call
  // just looks. The console borrows the interpreter and must not evaluate after its deletion.
  if (!theConsole && make) theConsole = new ScriptConsoleDialog(ScriptInterpreter());
  return theConsole;
}

void DeleteScriptConsole() {
  delete theConsole;
  theConsole = nullptr;
}

}  // namespace duroviv
