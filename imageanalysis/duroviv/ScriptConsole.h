#pragma once
// The script console ("Command Dialog"): a modeless window in which a
// developer types Tcl scripts and runs them against the program's
// interpreter and commands; the result as text, as a list or as a sorted
// list, the completion code, and eight history slots.

#include <string>

#include "platform/ui/Dialog.h"

struct Tcl_Interp;

namespace duroviv {

// Control ids of the console's template.
enum ConsoleControl {
  kConsoleResult = 1000,
  kConsoleStatus = 1002,
  kConsoleInput = 1003,
  kConsoleExecute = 1004,
  kConsoleBack = 1005,
  kConsoleForward = 1006,
  kConsoleSlot = 1007,
  kConsoleList = 1009,
  kConsoleText = 1010,
  kConsoleSorted = 1012,
  kConsoleExit = 1014,
};

// "TCL_OK" ... "TCL_CONTINUE", else "unknown result".
std::string CompletionText(int code);
// One element a line ("\r\n"), braces removed, up to the first malformed one.
std::string FormatAsList(const std::string& text);
// Lines of at most 70 characters, cut before the last blank, tab, comma or
// semicolon among them; always ending with an empty line.
std::string FormatAsText(const std::string& text);

class ScriptConsoleDialog : public platform::ui::Dialog {
 public:
  explicit ScriptConsoleDialog(Tcl_Interp* interp);

  // Evaluates the input's selection, or the whole input when none.
  void Evaluate();
  void ShowAsList();
  void ShowAsText();
  void ShowAsSortedList();
  void HistoryBack();
  void HistoryForward();
  // Reads the script file into the input when it opens.
  void LoadScript(const std::string& path);
  // The first file dropped on the window (a name of at most 256 characters).
  void DropFile(const std::string& name);

  std::string input, result, status, raw;
  int mode = 1;  // 0 list, 1 text, 2 sorted list
  std::string history[8];
  unsigned slot = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override {}
  void OnCancel() override;
  void PostNcDestroy() override {}
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Move(int step);
  std::string SortedRaw();
  Tcl_Interp* interp_;
};

// The process's console, made on first use; null before.
ScriptConsoleDialog* ScriptConsole(bool make = true);
void DeleteScriptConsole();

}  // namespace duroviv
