#pragma once
// The dialog base: a dialog built from its template table, whose code reaches
// every control by id.
//
// A derived dialog passes its table to the constructor, registers handlers
// for commands, notifications and window messages by id, exchanges its
// members with the controls in DoDataExchange, and runs either modally
// (DoModal returns the id given to EndDialog) or modeless inside a parent
// window (Create, usually with a host frame as parent).
//
// Closing: a modal dialog ends with EndDialog. A modeless one ends with
// DestroyWindow (also what EndDialog and a host frame's destruction do); once
// its window is gone PostNcDestroy runs, which by default deletes a modeless
// dialog later. A dialog deletes itself only with deleteLater, since its own
// handler may still be on the stack.
//
// Notifications follow the system's controls: an edit reports Changed on
// every change of its text, also one made by the code; a selection or check
// state set by the code reports nothing, only the user's does.

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowMessages.h"

class QButtonGroup;
class QGridLayout;

namespace platform::ui {

enum class Notification {
  Clicked,        // a button, check box or radio button was pressed
  Changed,        // the text of an edit or combo box edit, or an up-down's position
  SelChange,      // the user chose another item of a combo, list, tree or tab control
  DoubleClicked,  // list boxes and trees
  SetFocus,
  KillFocus,
};

// Makes the controls of ControlKind::Custom rows of a class.
using ControlFactory = std::function<QWidget*(const DialogControl& row, QWidget* parent)>;
void RegisterControlClass(const std::string& className, ControlFactory factory);

// A template laid out in table order puts a field's caption in the first
// column of the field's row: the caption of field in grid, or nullptr when
// the field is not in the second column or has none.
QWidget* CaptionBefore(const QGridLayout& grid, QWidget* field);

class Dialog : public QDialog {
  Q_OBJECT

 public:
  explicit Dialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
  ~Dialog() override;

  // --- Running ---
  // Initialises and runs the dialog modally; returns the id given to EndDialog.
  int DoModal();
  // Initialises the dialog as a modeless child of parent (a top-level window
  // when parent is null); the parent shows it. True once created.
  bool Create(QWidget* parent);
  // Ends a modal dialog with the result; a modeless one is destroyed.
  void EndDialog(int result);
  // Destroys the window of a modeless dialog (see above); false when it was gone.
  bool DestroyWindow();
  // Whether the dialog's window exists (a destroyed modeless dialog: false).
  bool IsWindow() const { return !destroyed_; }
  bool IsModeless() const { return modeless_; }

  // Runs as a button of that id would: the registered command handler, or
  // OnOK for IDOK and OnCancel for IDCANCEL.
  void Command(int id);

  // --- Data exchange ---
  // Runs DoDataExchange: save true reads the controls into the members and
  // validates them, false shows the members. False when a check failed.
  bool UpdateData(bool save = true);

  // A template laid out in table order stacks its rows in one column; a tall
  // one moves the rows from the one holding control id on into a second
  // column beside the first, so that it fits the screen.
  void MoveRowsToSecondColumn(int id);

  // --- Controls by id ---
  QWidget* Item(int id) const;
  template <class T>
  T* ItemAs(int id) const {
    return qobject_cast<T*>(Item(id));
  }
  ControlKind KindOf(int id) const;
  std::vector<int> ItemIds() const;

  std::string ItemText(int id) const;
  void SetItemText(int id, const std::string& text);
  // The text as a decimal number; *ok tells whether it was one.
  int ItemInt(int id, bool* ok = nullptr) const;
  void SetItemInt(int id, int value);
  void EnableItem(int id, bool enable = true);
  bool IsItemEnabled(int id) const;
  void ShowItem(int id, bool show = true);
  bool IsItemShown(int id) const;
  void SetItemReadOnly(int id, bool readOnly = true);
  // Limits how many characters the user can type into an edit.
  void LimitText(int id, int maxChars);
  // Selects characters start to end (-1: to the end) of an edit.
  void SelectText(int id, int start = 0, int end = -1);
  // 0 unchecked, 1 checked, 2 indeterminate.
  void CheckItem(int id, int state);
  int IsItemChecked(int id) const;
  // Checks checkId and clears the other radio buttons with ids first to last.
  void CheckRadioButton(int firstId, int lastId, int checkId);
  // The checked radio button with an id from first to last, or 0.
  int GetCheckedRadioButton(int firstId, int lastId) const;
  void FocusItem(int id);
  // The control that has the keyboard focus, or 0.
  int FocusedItem() const;
  // Presses a button as the user would.
  void ClickItem(int id);

  // Combo boxes, list boxes and tab controls. Indexes count from 0; -1 is none.
  int AddString(int id, const std::string& text);
  int InsertString(int id, int index, const std::string& text);
  bool DeleteString(int id, int index);
  void ResetContent(int id);
  int GetCount(int id) const;
  std::string GetString(int id, int index) const;
  int GetCurSel(int id) const;
  bool SetCurSel(int id, int index);
  // The first item after index `after` equal to text without regard to case, or -1.
  int FindStringExact(int id, const std::string& text, int after = -1) const;
  bool SetItemData(int id, int index, long data);
  long GetItemData(int id, int index) const;
  // Multiple-selection list boxes.
  std::vector<int> GetSelItems(int id) const;
  bool SetSel(int id, int index, bool select = true);

  // Progress bars and up-downs.
  void SetRange(int id, int low, int high);
  void SetPos(int id, int pos);
  int GetPos(int id) const;

  // --- Notifications and messages ---
  using Handler = std::function<void()>;
  void On(int id, Notification code, Handler handler);
  void OnCommand(int id, Handler handler) { On(id, Notification::Clicked, std::move(handler)); }
  // The natural change of the control: Changed for edits and up-downs,
  // SelChange for combo, list, tree and tab controls, Clicked for buttons.
  void OnChange(int id, Handler handler);
  void OnMessage(unsigned message, MessageHandler handler);
  unsigned SetTimer(unsigned id, unsigned intervalMilliseconds);
  bool KillTimer(unsigned id);

  std::string Title() const;
  void SetTitle(const std::string& title);

  // --- Help ---
  // The help file of the dialog's library, asked for when help is shown.
  using HelpFileSource = std::string (*)();
  // F1 on the dialog or in any of its controls (a grid, a list, a combo and
  // what they hold), and the help request (WM_HELP), open this topic of the
  // help file through the process's help viewer.
  void SetHelpContext(int topic, HelpFileSource helpFile);
  // F1 in the control of that id opens this topic instead (a dialog without
  // a topic of its own answers F1 only there).
  void SetItemHelpContext(int id, int topic, HelpFileSource helpFile);
  // The dialog's topic; -1 when it has none.
  int HelpContext() const { return help_.topic; }

 protected:
  // Called before the dialog is shown; the default shows the members
  // (UpdateData(false)). The result is kept for the framework's sake.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  // The default reads and checks the members, then ends with IDOK.
  virtual void OnOK();
  // The default ends with IDCANCEL.
  virtual void OnCancel();
  // WM_TIMER; the default does nothing.
  virtual void OnTimer(unsigned id);
  // After the window of a modeless dialog is gone; the default deletes it later.
  virtual void PostNcDestroy();

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // QDialog's own endings are routed to the commands.
  void accept() override;
  void reject() override;

 private:
  struct Entry {
    DialogControl row;
    QWidget* widget = nullptr;
  };

  void Build(const DialogTemplate& t);
  QWidget* MakeControl(const DialogControl& row, QWidget* buddyCandidate);
  void LayOut(const DialogTemplate& t);
  void Wire(int id, QWidget* w, ControlKind kind);
  void Notify(int id, Notification code);
  const Entry* Find(int id) const;
  int ControlOf(QWidget* w) const;
  QButtonGroup* RadioGroupOf(int id) const;
  // F1 in w (a control or a widget inside one): true when a topic answered it.
  bool HelpFromControl(QWidget* w);
  void WatchForHelp(QWidget* w);

  std::map<int, Entry> entries_;
  std::vector<QWidget*> statics_;  // controls without an id
  std::vector<std::pair<std::vector<int>, QButtonGroup*>> radioGroups_;
  std::map<std::pair<int, Notification>, Handler> handlers_;
  int quiet_ = 0;  // >0 while the code itself changes a selection
  bool modeless_ = false;
  bool destroyed_ = false;
  bool running_ = false;  // inside DoModal's loop
  bool endedEarly_ = false;
  int earlyResult_ = 0;
  struct HelpTopic {
    int topic = -1;
    HelpFileSource helpFile = nullptr;
  };
  HelpTopic help_;
  std::map<int, HelpTopic> itemHelp_;
  QObject* helpWatcher_ = nullptr;
  friend class DataExchange;
};

}  // namespace platform::ui
