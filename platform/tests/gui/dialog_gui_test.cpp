// Dialogs declared as template tables, driven by control id under the
// offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <new>
#include <stdexcept>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogParts.h"
#include "platform/ui/Help.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace platform;
using namespace platform::ui;
using arrabel::testing::BoxScript;
using arrabel::testing::ClearByKeys;
using arrabel::testing::ClickOn;
using arrabel::testing::PressKey;
using arrabel::testing::TypeInto;

namespace {

// Builds dialogs from template tables, works them by control id with synthetic keys and clicks,
// and compares the controls, the members and the message boxes with what a user should get. The
// first tests share one order template and its dialog class, whose callback is queued during
// initialisation and so runs inside DoModal's own event loop; the callback has to end the dialog,
// or DoModal would not return. A check that brings up a message box is scripted with a BoxScript
// before the action that raises it. Later tests use small templates of their own for exchange
// checks, list behaviour and layout, where expected pixels are computed from the dialog's font
// instead of being written down.
enum {
  IDC_PANEL = 1000,
  IDC_NAME = 1001,
  IDC_CODE = 1002,
  IDC_PLATES = 1003,
  IDC_COUNT = 1004,
  IDC_SPIN = 1005,
  IDC_TYPE = 1006,
  IDC_CY3 = 1007,
  IDC_CY5 = 1008,
  IDC_URGENT = 1009,
  IDC_TABS = 1010,
  IDC_WELLS = 1011,
  IDC_NOTES = 1012,
  IDC_PROGRESS = 1013,
  IDC_APPLY = 1014,
};

using K = ControlKind;

// Gives a control the focus with the mouse; the list a drop-down opens at
// the click is closed with Escape, leaving the focus on it.
void FocusByMouse(QWidget& control) {
  // A failing ASSERT returns from this helper only, so the calling test runs on with the failure
  // recorded.
  ASSERT_TRUE(arrabel::testing::ClickInto(control));
  // The Escape goes to whichever widget has the focus while the list is open. It is sent only
  // then, because an Escape with no list to close could travel on to the dialog, where it cancels.
  if (auto* combo = qobject_cast<QComboBox*>(&control); combo && combo->view()->isVisible())
    PressKey(*QApplication::focusWidget(), Qt::Key_Escape);
  // Closing the list may take some turns of the event loop. For a control that is no combo box the
  // condition holds at once.
  ASSERT_TRUE(arrabel::testing::PumpUntil(
      [&] { return !qobject_cast<QComboBox*>(&control) || !qobject_cast<QComboBox*>(&control)->view()->isVisible(); }));
}

// A row gives id, kind, text, styles and the id of the box that holds it; rows without a holder
// lie on the dialog itself. The labels share IDC_STATIC, so no test looks them up by id. Group on
// IDC_CY3 starts the radio group that IDC_CY5 continues, which is what lets one index stand for
// both buttons.
const DialogTemplate kOrderTemplate{"New Plate Order",
                                    220,
                                    0,
                                    {
                                        {IDC_PANEL, K::Panel3D},
                                        {IDC_STATIC, K::Label, "&Name:", 0, IDC_PANEL},
                                        {IDC_NAME, K::Edit, "", 0, IDC_PANEL},
                                        {IDC_STATIC, K::Label, "Barcode:", 0, IDC_PANEL},
                                        {IDC_CODE, K::ReadOnlyEdit, "", 0, IDC_PANEL},
                                        {IDC_PLATES, K::GroupBox, "Plates"},
                                        {IDC_STATIC, K::Label, "Number of Plates:", 0, IDC_PLATES},
                                        {IDC_COUNT, K::Edit, "", EditNumber, IDC_PLATES},
                                        {IDC_SPIN, K::UpDown, "", 0, IDC_PLATES},
                                        {IDC_STATIC, K::Label, "Plate Type:", 0, IDC_PLATES},
                                        {IDC_TYPE, K::DropDownList, "", 0, IDC_PLATES},
                                        {IDC_CY3, K::RadioButton, "Cy&3", Group, IDC_PLATES},
                                        {IDC_CY5, K::RadioButton, "Cy&5", 0, IDC_PLATES},
                                        {IDC_URGENT, K::CheckBox, "&Urgent"},
                                        {IDC_TABS, K::TabControl},
                                        {IDC_STATIC, K::Label, "Wells:"},
                                        {IDC_WELLS, K::ListBox, "", Sorted},
                                        {IDC_STATIC, K::Label, "Notes:"},
                                        {IDC_NOTES, K::MultiLineEdit, "", WantReturn},
                                        {IDC_PROGRESS, K::ProgressBar},
                                        {IDOK, K::DefaultButton, "OK"},
                                        {IDCANCEL, K::PushButton, "Cancel"},
                                        {IDC_APPLY, K::PushButton, "&Apply", Disabled},
                                    }};

// Counts its notifications in public members, so a test can tell how often a handler ran and not
// just how the controls ended up. The data members supply the starting values and take the entered
// ones back through DoDataExchange.
class OrderDialog : public Dialog {
 public:
  // The handlers are in place before the controls are first filled, yet that filling is not
  // counted as a change: the modal test finds Apply still disabled at the start and exactly ten
  // name changes after ten accepted keys.
  explicit OrderDialog(QWidget* parent = nullptr) : Dialog(kOrderTemplate, parent) {
    OnChange(IDC_NAME, [this] {
      ++nameChanges;
      EnableItem(IDC_APPLY);
    });
    OnChange(IDC_TYPE, [this] { ++typeChoices; });
    On(IDC_NAME, Notification::KillFocus, [this] { ++nameLeft; });
    OnCommand(IDC_APPLY, [this] {
      // Counts only transfers that passed the checks; a refused value leaves the count as it was.
      if (UpdateData(true)) ++applied;
    });
  }

  std::string name = "";
  // Starts inside the 1 to 99 that DoDataExchange demands, so an untouched dialog can be accepted.
  int count = 1;
  // Zero-based index into the strings OnInitDialog adds: 0 is "96 Well", 1 is "384 Well".
  int type = 0;
  // Position within the radio group counted from IDC_CY3, so 0 is Cy3 and 1 is Cy5.
  int dye = 0;
  int urgent = 0;
  std::string notes;

  int nameChanges = 0;
  int typeChoices = 0;
  int nameLeft = 0;
  int applied = 0;
  // Must be set before DoModal, since OnInitDialog looks at it once; left empty, nothing is
  // queued.
  std::function<void()> whileShown;

 protected:
  // The strings have to be in the combo box before the type index is shown, because an index
  // selects nothing in an empty list and adding strings later selects nothing either.
  bool OnInitDialog() override {
    AddString(IDC_TYPE, "96 Well");
    AddString(IDC_TYPE, "384 Well");
    AddString(IDC_TABS, "Plates");
    AddString(IDC_TABS, "Wells");
    // The Sorted style of the list decides the order, not the order of these calls.
    for (const char* w : {"B01", "A02", "A01"}) AddString(IDC_WELLS, w);
    // The same bounds as the MinMax check on the count, so stepping with the arrows stays within
    // what OK accepts.
    SetRange(IDC_SPIN, 1, 99);
    SetRange(IDC_PROGRESS, 0, 4);
    SetPos(IDC_PROGRESS, 3);
    SetItemText(IDC_CODE, "10000017");
    // A zero timer fires once the event loop turns, which here is DoModal's, so the callback finds
    // the dialog on screen. With the dialog as context object, the call is dropped if the dialog
    // goes first.
    if (whileShown) QTimer::singleShot(0, this, whileShown);
    return Dialog::OnInitDialog();
  }

  // One routine serves both directions, members to controls and back. MinMax and MaxChars are
  // given a value but no id, so each has to follow directly after the Text call whose control it
  // judges; that is how a refused count puts the focus on IDC_COUNT.
  void DoDataExchange(DataExchange& dx) override {
    dx.Text(IDC_NAME, name);
    // Also holds while typing: nothing in the template limits the name, yet the edit stops taking
    // characters after the tenth.
    dx.MaxChars(name, 10);
    dx.Text(IDC_COUNT, count);
    dx.MinMax(count, 1, 99);
    dx.CBIndex(IDC_TYPE, type);
    // Names the first button of the group; the others follow from the template's order.
    dx.Radio(IDC_CY3, dye);
    dx.Check(IDC_URGENT, urgent);
    dx.Text(IDC_NOTES, notes);
  }
};

}  // namespace

// The lambda does all the driving while DoModal is still on the stack, and its last click on OK is
// what lets DoModal return. The members are checked after that, when the final transfer has filled
// them.
TEST(TemplateDialog, RunsModallyDrivenByIdAndRefusesAnOutOfRangeCount) {
  OrderDialog dlg;
  // Shows that the callback really ran; without it, a DoModal that returned early would skip the
  // checks inside the lambda unnoticed.
  bool drove = false;
  dlg.whileShown = [&] {
    drove = true;
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.ItemText(IDC_COUNT), "1");  // the members are shown at start
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_APPLY));

    // Fourteen characters are typed and the last four refused. A refused key changes nothing, so
    // it raises no change notification and the count stops at 10.
    TypeInto(dlg, IDC_NAME, "Liver sets abc");  // limited to 10 characters
    EXPECT_EQ(dlg.ItemText(IDC_NAME), "Liver sets");
    EXPECT_EQ(dlg.nameChanges, 10);
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_APPLY));

    EXPECT_EQ(dlg.nameLeft, 0);
    ClearByKeys(dlg, IDC_COUNT);
    EXPECT_EQ(dlg.nameLeft, 1);        // the focus left the name for the count
    // The x is dropped and 250 remains. The edit filters characters but does not judge the range;
    // that waits for the transfer.
    TypeInto(dlg, IDC_COUNT, "2x50");  // the number edit takes digits only
    EXPECT_EQ(dlg.ItemText(IDC_COUNT), "250");
    {
      // The box is modal, so its answer must be arranged before the click that raises it. The
      // inner block ends the script before the driving goes on.
      BoxScript boxes;
      boxes.Expect("Please enter an integer between 1 and 99.");
      ClickOn(dlg, IDOK);
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].caption, "New Plate Order");
      // The style also carries the button bits; the mask leaves the icon to compare.
      EXPECT_EQ(boxes.Shown()[0].style & MB_ICONMASK, unsigned(MB_ICONEXCLAMATION));
    }
    // A refused OK neither closes the dialog nor moves on: the focus returns to the control whose
    // value failed.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.FocusedItem(), IDC_COUNT);

    ClearByKeys(dlg, IDC_COUNT);
    TypeInto(dlg, IDC_COUNT, "12");
    // Yields null when the control is not of the type asked for, hence the check before it is
    // used.
    auto* spin = dlg.ItemAs<UpDownControl>(IDC_SPIN);
    ASSERT_NE(spin, nullptr);
    spin->Step(1);  // the arrow writes the number into its edit
    EXPECT_EQ(dlg.ItemText(IDC_COUNT), "13");

    EXPECT_EQ(dlg.GetCurSel(IDC_TYPE), 0);  // shown from the member
    FocusByMouse(*dlg.Item(IDC_TYPE));
    PressKey(*dlg.Item(IDC_TYPE), Qt::Key_Down);
    PressKey(*dlg.Item(IDC_TYPE), Qt::Key_Down);  // already the last: no change
    EXPECT_EQ(dlg.GetCurSel(IDC_TYPE), 1);
    // Two presses but a single change, from index 0 to 1. Showing the member's 0 at the start was
    // not reported either.
    EXPECT_EQ(dlg.typeChoices, 1);
    ClickOn(dlg, IDC_CY5);
    ClickOn(dlg, IDC_URGENT);
    // The line break goes into the text because the notes have WantReturn; otherwise Enter would
    // press OK here.
    TypeInto(dlg, IDC_NOTES, "line one\nline two");

    // Takes the values over as OK does, 13 now being within 1 to 99, but leaves the dialog open.
    ClickOn(dlg, IDC_APPLY);
    EXPECT_EQ(dlg.applied, 1);

    auto png = arrabel::testing::SaveScreenshot(dlg, "template_dialog_modal");
    EXPECT_TRUE(std::filesystem::exists(png));
    ClickOn(dlg, IDOK);
  };
  int result = dlg.DoModal();
  EXPECT_TRUE(drove);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.name, "Liver sets");
  EXPECT_EQ(dlg.count, 13);
  EXPECT_EQ(dlg.type, 1);
  EXPECT_EQ(dlg.dye, 1);
  EXPECT_EQ(dlg.urgent, 1);
  // A break typed as a single newline comes back as carriage return and line feed, the form the
  // text has in the members.
  EXPECT_EQ(dlg.notes, "line one\r\nline two");
}

namespace {

// Outlives the single dialogs, so each case has to clear it before it looks at what was recorded.
std::vector<std::pair<std::string, int>> g_topics;
// Takes the place of a real viewer: it notes the request and opens nothing.
void RecordTopic(const std::string& file, int topic) {
  g_topics.emplace_back(file, topic);
}
// The function itself is handed to the dialog, and its result is compared with the recorded file,
// so the path is written in one place.
std::string OrderHelpFile() {
  return "C:\\Arrabel\\Arrabel.hlp";
}

}  // namespace

// F1 asks the focused control for a topic first and then the dialog. With both set, the combo box
// gives 41 and the name edit 40; with just the combo's set, the name edit gives none, as a
// neighbour's topic is not borrowed.
TEST(TemplateDialog, FOneOpensTheDialogsTopicFromAnyControlAndAControlsOwnWhereItHasOne) {
  // The viewer is shared by the whole program, so the earlier one is kept and put back at the end
  // for the tests that follow.
  const HelpViewer previous = SetHelpViewer(&RecordTopic);
  struct Case {
    const char* where;
    int control;  // 0: the dialog itself
    bool dialogTopic, typeTopic;
    int want;  // -1: no help
  } cases[] = {
      {"dialog", 0, true, false, 40},
      {"edit", IDC_NAME, true, false, 40},
      {"list", IDC_WELLS, true, false, 40},
      {"combo with its own", IDC_TYPE, true, true, 41},
      {"edit beside it", IDC_NAME, true, true, 40},
      {"only the combo's", IDC_TYPE, false, true, 41},
      {"no topic elsewhere", IDC_NAME, false, true, -1},
      {"no topic at all", 0, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    g_topics.clear();
    OrderDialog dlg;
    // The topics are set before DoModal, because the key is pressed inside it.
    if (c.dialogTopic) dlg.SetHelpContext(40, &OrderHelpFile);
    if (c.typeTopic) dlg.SetItemHelpContext(IDC_TYPE, 41, &OrderHelpFile);
    dlg.whileShown = [&] {
      QWidget* target = c.control ? dlg.Item(c.control) : &dlg;
      // An editable combo box receives its keys in the line edit inside it, so the key must go
      // there. A drop-down list has no such edit and is pressed itself.
      if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->lineEdit()) target = combo->lineEdit();
      if (c.control) FocusByMouse(*target);
      PressKey(*target, Qt::Key_F1);
      // Ends the loop without a transfer, so no value check can interfere with the help result.
      dlg.EndDialog(IDCANCEL);
    };
    dlg.DoModal();
    if (c.want < 0) {
      EXPECT_TRUE(g_topics.empty());
    } else {
      ASSERT_EQ(g_topics.size(), 1u);
      EXPECT_EQ(g_topics[0].first, OrderHelpFile());
      EXPECT_EQ(g_topics[0].second, c.want);
    }
  }
  // The help request of the window opens the dialog's topic.
  g_topics.clear();
  OrderDialog dlg;
  dlg.SetHelpContext(40, &OrderHelpFile);
  // This dialog is never shown: the message is sent, so its handler has run by the time the call
  // returns, and the topic can be checked without an event loop.
  SendMessage(&dlg, WM_HELP);
  ASSERT_EQ(g_topics.size(), 1u);
  EXPECT_EQ(g_topics[0].second, 40);
  SetHelpViewer(previous);
}

// Each block has its own dialog, since each ends it by another route: the close box, Escape, Enter
// in an edit, and an end before the window appears.
TEST(TemplateDialog, CloseBoxAndEscapeCancelAndAnEndDuringInitialisationReturnsAtOnce) {
  {
    OrderDialog dlg;
    // Closing the window from code takes the same road as the close box and must count as Cancel,
    // not as OK.
    dlg.whileShown = [&] { dlg.close(); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  {
    OrderDialog dlg;
    dlg.whileShown = [&] { PressKey(*dlg.Item(IDC_NAME), Qt::Key_Escape); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  {
    // Enter in a multi-line edit presses the default button unless the edit wants it.
    const DialogTemplate t{"Notes", 0, 0, {{300, K::MultiLineEdit}, {IDOK, K::DefaultButton, "OK"}}};
    Dialog dlg(t);
    // A plain Dialog has no callback member, so the timer is set here, ahead of DoModal, and waits
    // for its loop. Without WantReturn the newline presses OK and is not added to the text, which
    // stays "one".
    QTimer::singleShot(0, &dlg, [&] { TypeInto(dlg, 300, "one\n"); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.ItemText(300), "one");
  }
  {
    // Ends itself while still initialising and does not call the base class. DoModal has to notice
    // the end before it shows the window or waits; the 0 it returns is the value given to
    // EndDialog, not that of a button.
    class Refusing : public Dialog {
     public:
      Refusing() : Dialog(kOrderTemplate) {}
      bool OnInitDialog() override {
        EndDialog(0);
        return true;
      }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_FALSE(dlg.isVisible());
  }
}

// An exception a window's handler lets out is shown, and the window stays
// with what the user had typed: a click, a keystroke's change, a posted
// message, the OK button's own handler.
TEST(TemplateDialog, AHandlerThatThrowsShowsWhyAndTheWindowStays) {
  enum { IDC_WRITE = 301, IDC_ODD = 302, IDC_FIELD = 303 };
  const DialogTemplate t{"Handlers",
                         0,
                         0,
                         {{IDC_WRITE, K::PushButton, "&Write"},
                          {IDC_ODD, K::PushButton, "&Odd"},
                          {IDC_FIELD, K::Edit},
                          {IDOK, K::DefaultButton, "OK"},
                          {IDCANCEL, K::PushButton, "Cancel"}}};
  // Throws from each kind of handler a dialog can register, and from the overridden OnOK, with
  // exceptions of different types.
  class Throwing : public Dialog {
   public:
    explicit Throwing(const DialogTemplate& t) : Dialog(t) {
      OnCommand(IDC_WRITE, [] { throw std::runtime_error("the disk is full"); });
      // An int has no what() to show, so the box has to fall back on a fixed wording.
      OnCommand(IDC_ODD, [] { throw 42; });
      OnChange(IDC_FIELD, [this] {
        // Runs after the edit has changed, so the field already holds "ab" when this throws and
        // keeps it. The first key, which gives "a", passes quietly.
        if (ItemText(IDC_FIELD) == "ab") throw std::out_of_range("no row 2");
      });
      OnMessage(WM_USER + 7, [](WPARAM, LPARAM) -> LRESULT { throw std::bad_alloc(); });
    }
    int okPresses = 0;

   protected:
    // The first press throws before the base class can end the dialog; the second gets through and
    // ends it with IDOK.
    void OnOK() override {
      if (++okPresses == 1) throw std::logic_error("not yet");
      Dialog::OnOK();
    }
  } dlg(t);
  // The cases run in this order on one dialog, so the field carries over from one to the next: "a"
  // is typed before the loop, the third case makes it "ab", and it stays so.
  const struct {
    const char* name;
    std::function<void()> act;
    std::string box;
    std::string typed;  // what the field shows after it
  } cases[] = {
      {"click", [&] { ClickOn(dlg, IDC_WRITE); }, "Unexpected error: the disk is full", "a"},
      {"not a std::exception", [&] { ClickOn(dlg, IDC_ODD); }, "Unexpected error: an exception of unknown type", "a"},
      {"keystroke", [&] { TypeInto(dlg, IDC_FIELD, "b"); }, "Unexpected error: no row 2", "ab"},
      {"posted message",
       [&] {
         ASSERT_TRUE(PostMessage(&dlg, WM_USER + 7));
         // Delivers the queued message now, while the case's BoxScript is still there to answer
         // the box.
         QCoreApplication::sendPostedEvents(&dlg);
       },
       "Unexpected error: std::bad_alloc", "ab"},
      {"OK", [&] { ClickOn(dlg, IDOK); }, "Unexpected error: not yet", "ab"},
  };
  bool drove = false;
  QTimer::singleShot(0, &dlg, [&] {
    drove = true;
    TypeInto(dlg, IDC_FIELD, "a");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // A new script for each case, so that the single box counted below belongs to this case
      // alone.
      BoxScript boxes;
      boxes.Expect(c.box);
      c.act();
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text, c.box);
      EXPECT_EQ(boxes.Shown()[0].caption, "Handlers");
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(dlg.ItemText(IDC_FIELD), c.typed);
    }
    ClickOn(dlg, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(drove);
  // One press was refused in the last case and one ended the dialog after the loop.
  EXPECT_EQ(dlg.okPresses, 2);
}

// Runs a single transfer by hand on a dialog that is never shown. Blanks around a number are
// accepted, while empty text, trailing letters and a number too large for an int, such as
// 99999999999, all get the same integer message.
TEST(TemplateDialog, DataExchangeChecksWithTheFrameworkMessages) {
  const DialogTemplate t{"Checks", 0, 0, {{100, K::Edit}, {101, K::Edit}}};
  struct Case {
    const char* text;
    const char* check;    // "int", "range", "long", "double", "drange", "max"
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"12", "int", nullptr},
      {" 12\t", "int", nullptr},
      {"-7", "int", nullptr},
      {"", "int", "Please enter an integer."},
      {"1x", "int", "Please enter an integer."},
      {"99999999999", "int", "Please enter an integer."},
      {"0", "range", "Please enter an integer between 1 and 99."},
      {"99", "range", nullptr},
      {"-3000000000", "long", nullptr},
      {"2.5", "double", nullptr},
      {"1e3", "double", nullptr},
      {"2,5", "double", "Please enter a number."},
      {"10.5", "drange", "Please enter a number between 0.5 and 10."},
      {"abcdefghij", "max", nullptr},
      {"abcdefghijk", "max", "Enter no more than 10 characters."},
      {"\xC3\x84\xC3\x84\xC3\x84", "max3", nullptr},  // characters, not bytes, count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.check) + " of \"" + c.text + "\"");
    Dialog dlg(t);
    dlg.SetItemText(100, c.text);
    // A valid value in a second field shows whether the transfer still writes after the first has
    // failed.
    dlg.SetItemText(101, "5");
    BoxScript boxes;
    // Only a case that should fail announces a box; the accepted ones expect none.
    if (c.message) boxes.Expect(c.message);
    // True selects the direction from the controls to the variables.
    DataExchange dx(dlg, true);
    std::string check = c.check;
    if (check == "int" || check == "range") {
      int v = 0;
      dx.Text(100, v);
      if (check == "range") dx.MinMax(v, 1, 99);
    } else if (check == "long") {
      // The case's -3000000000 lies below the range of 32 bits, so it is accepted where a long has
      // 64.
      long v = 0;
      dx.Text(100, v);
    } else if (check == "double" || check == "drange") {
      double v = 0;
      dx.Text(100, v);
      if (check == "drange") dx.MinMax(v, 0.5, 10.0);
    } else {
      std::string v;
      dx.Text(100, v);
      // The three umlauts take six bytes in UTF-8 but count as three characters, so they just fit
      // a limit of 3.
      dx.MaxChars(v, check == "max3" ? 3 : 10);
    }
    // A value the field does not hold, so an untouched variable can be told from one that received
    // the 5.
    int later = -1;
    dx.Text(101, later);
    EXPECT_EQ(dx.Failed(), c.message != nullptr);
    // A failed exchange leaves the later members alone.
    EXPECT_EQ(later, c.message ? -1 : 5);
    if (c.message) {
      // Exactly one box: the second Text call on a failed exchange must not report again.
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].caption, "Checks");
    }
  }
}

// Works the list functions by code on a dialog not yet shown, then shows it for the part that
// needs real keys.
TEST(TemplateDialog, ListControlsKeepTheSystemRules) {
  const DialogTemplate t{"Lists",
                         0,
                         0,
                         {{200, K::DropDownList, "", Sorted},
                          {201, K::ListBox, "", MultiSelect},
                          {202, K::ComboBox, "typed"},
                          {203, K::TabControl},
                          {204, K::CheckBox, "Hold"},
                          {205, K::RadioButton, "A"},
                          {206, K::RadioButton, "B"},
                          {207, K::RadioButton, "C", Group},
                          {208, K::Label, "&Ready && waiting"}}};
  Dialog dlg(t);
  int selChanges = 0;
  dlg.OnChange(200, [&] { ++selChanges; });
  dlg.OnChange(203, [&] { ++selChanges; });

  // AddString returns the place the entry took: "plate" goes to 0, "Array" moves ahead of it to 0,
  // and "gene" lands between them at 1.
  EXPECT_EQ(dlg.AddString(200, "plate"), 0);
  EXPECT_EQ(dlg.AddString(200, "Array"), 0);  // sorted without regard to case
  EXPECT_EQ(dlg.AddString(200, "gene"), 1);
  EXPECT_EQ(dlg.GetCurSel(200), -1);  // adding selects nothing
  EXPECT_EQ(dlg.ItemText(200), "");
  // Case is ignored, but the whole text must match, so "gen" does not find "gene".
  EXPECT_EQ(dlg.FindStringExact(200, "GENE"), 1);
  EXPECT_EQ(dlg.FindStringExact(200, "gen"), -1);
  // The search begins after the given entry, so from 0 it tries 1 and 2 before coming back to 0,
  // where "Array" is.
  EXPECT_EQ(dlg.FindStringExact(200, "array", 0), 0);  // the search wraps round
  EXPECT_TRUE(dlg.SetItemData(200, 1, 42));
  EXPECT_EQ(dlg.GetItemData(200, 1), 42);
  dlg.SetCurSel(200, 2);
  EXPECT_EQ(dlg.ItemText(200), "plate");
  dlg.AddString(203, "States");
  dlg.AddString(203, "Groups");
  dlg.SetCurSel(203, 1);
  EXPECT_EQ(selChanges, 0);  // the code's own selections are not reported
  dlg.show();
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return dlg.isVisible(); }));
  FocusByMouse(*dlg.Item(200));
  // From "plate" at 2 up to "gene" at 1. The same kind of change that went unreported when made by
  // code is reported when a key makes it.
  PressKey(*dlg.Item(200), Qt::Key_Up);
  EXPECT_EQ(selChanges, 1);
  EXPECT_EQ(dlg.GetCurSel(200), 1);

  for (const char* s : {"a", "b", "c"}) dlg.AddString(201, s);
  // On a multi-select list each call adds to the selection, so 0 and 2 end up selected together.
  dlg.SetSel(201, 0);
  dlg.SetSel(201, 2);
  EXPECT_EQ(dlg.GetSelItems(201), (std::vector<int>{0, 2}));
  dlg.ResetContent(201);
  EXPECT_EQ(dlg.GetCount(201), 0);

  EXPECT_EQ(dlg.ItemText(202), "typed");
  // New entries leave the text in the edit part alone, even though it matches none of them.
  dlg.AddString(202, "other");
  EXPECT_EQ(dlg.ItemText(202), "typed");

  // 2 is the undetermined state of a check box and must come back as 2, not merely as checked.
  dlg.CheckItem(204, 2);
  EXPECT_EQ(dlg.IsItemChecked(204), 2);
  dlg.CheckRadioButton(205, 206, 206);
  // Group on 207 separates it from the two before it, so checking it leaves 206 checked.
  dlg.CheckItem(207, 1);
  EXPECT_EQ(dlg.GetCheckedRadioButton(205, 206), 206);
  EXPECT_EQ(dlg.GetCheckedRadioButton(207, 207), 207);  // its own group
  // In Qt the checked button of an exclusive group ignores setChecked(false), yet here the group
  // must be able to end up with none checked, which is reported as 0.
  dlg.CheckItem(206, 0);
  EXPECT_EQ(dlg.GetCheckedRadioButton(205, 206), 0);  // all may be clear

  // The text read back keeps the template's marks. The label on screen drops the single ampersand
  // and shows the doubled one as one.
  EXPECT_EQ(dlg.ItemText(208), "&Ready && waiting");
  EXPECT_EQ(dlg.ItemAs<QLabel>(208)->text(), "Ready & waiting");
  // An unknown id gives null or empty text, so asking for it is no error.
  EXPECT_EQ(dlg.Item(999), nullptr);
  EXPECT_EQ(dlg.ItemText(999), "");
}

// Rectangles are left, top, width and height in dialog units, which scale with the font.
TEST(TemplateDialog, PlacesInDialogUnitsPositionTheControls) {
  const DialogTemplate t{"Project Annotation",
                         340,
                         287,
                         {
                             {1033, K::Panel3D, "", 0, 0, {17, 14, 305, 32}},
                             {IDC_STATIC, K::Label, "Project Node", 0, 0, {25, 25, 41, 9}},
                             {1029, K::ReadOnlyEdit, "", 0, 0, {71, 23, 82, 14}},
                             {1027, K::PushButton, "Find...", Hidden, 0, {164, 22, 46, 16}},
                             {1002, K::PushButton, "&New", 0, 0, {216, 22, 46, 16}},
                             {1005, K::PushButton, "&Delete", 0, 0, {268, 22, 46, 16}},
                             {1028, K::MultiLineEdit, "", WantReturn, 0, {17, 53, 305, 95}},
                             {1123, K::Custom, "Annotations", 0, 0, {17, 149, 305, 94}, "SSDBGrid"},
                             {1085, K::PushButton, "&Close", 0, 0, {110, 257, 49, 16}},
                             {1003, K::PushButton, "&Apply", 0, 0, {179, 257, 49, 16}},
                             // Combos whose rectangles count their lists in.
                             {1040, K::ComboBox, "", 0, 0, {17, 262, 80, 60}},
                             {1041, K::DropDownList, "", 0, 0, {240, 262, 80, 60}},
                         }};
  Dialog dlg(t);
  dlg.show();
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return dlg.isVisible(); }));
  // Taken from the font the dialog really uses, so the expected pixels hold whichever font the
  // machine has.
  DialogBaseUnits units(dlg.font());
  // The template's width; its height stops at the margin below the lowest
  // control, the combo boxes' fields (their lists do not count) or the
  // buttons, whichever ends lower.
  const int lowest = std::max(units.Y(257) + units.Y(16), units.Y(262) + dlg.Item(1040)->sizeHint().height());
  EXPECT_EQ(dlg.size(), QSize(units.X(340), lowest + units.Y(7)));
  EXPECT_EQ(dlg.Item(1002)->geometry(), units.Rect({216, 22, 46, 16}));
  EXPECT_EQ(dlg.Item(1028)->geometry(), units.Rect({17, 53, 305, 95}));
  EXPECT_FALSE(dlg.IsItemShown(1027));
  // A combo keeps its place and width and is one line tall.
  for (const int combo : {1040, 1041}) {
    const QRect placed = units.Rect({combo == 1040 ? 17 : 240, 262, 80, 60});
    EXPECT_EQ(dlg.Item(combo)->geometry(),
              QRect(placed.topLeft(), QSize(placed.width(), dlg.Item(combo)->sizeHint().height())))
        << combo;
  }
  // The panel lies beneath the controls placed over it.
  EXPECT_EQ(dlg.childAt(units.Rect({71, 23, 82, 14}).center()), dlg.Item(1029));
  arrabel::testing::SaveScreenshot(dlg, "template_dialog_placed");
  dlg.hide();
}

// A placed dialog ends at the margin of seven dialog units below its lowest
// control: a template taller than that (several of the libraries' are)
// leaves no empty band at the dialog's foot, nor does a combo box's dropped
// list; a template shorter than that keeps its own height, and a hidden
// control keeps its room.
TEST(TemplateDialog, APlacedDialogEndsAtTheMarginBelowItsLowestControl) {
  struct Case {
    const char* name;
    DialogTemplate t;
    int lowestTop;     // dialog units
    int lowestHeight;  // dialog units; 0: the field height of the combo box lowestId
    int lowestId;
    int height;  // the template's own height, when it is below the margin's
  };
  // Worked in units: "Members" ends at 229 + 16 + 7 = 252, not at its 257. "Export" ends at 80 +
  // 14 + 7 = 101, although its combo's list would reach 130. "Hybridization" would need 326 + 16 +
  // 7 = 349 but keeps its 346. "Find" counts its hidden button and ends at 60 + 14 + 7 = 81.
  const Case cases[] = {
      {"taller than its controls",
       {"Members",
        340,
        257,
        {{1100, K::GroupBox, "Users", 0, 0, {7, 40, 326, 160}},
         {IDCANCEL, K::PushButton, "&Close", 0, 0, {110, 229, 49, 16}},
         {IDOK, K::PushButton, "&Apply", 0, 0, {179, 229, 49, 16}}}},
       229,
       16,
       IDOK,
       0},
      {"its own size, a combo box lowest",
       {"Format",
        0,
        0,
        {{IDC_STATIC, K::Label, "Format", 0, 0, {7, 7, 100, 8}}, {1002, K::DropDownList, "", 0, 0, {7, 18, 120, 80}}}},
       18,
       0,
       1002,
       0},
      {"a combo box's list below the buttons",
       {"Export",
        200,
        120,
        {{IDOK, K::DefaultButton, "OK", 0, 0, {7, 80, 50, 14}}, {1004, K::ComboBox, "", 0, 0, {70, 70, 100, 60}}}},
       80,
       14,
       IDOK,
       0},
      {"shorter than the margin needs",
       {"Hybridization",
        363,
        346,
        {{1100, K::Panel3D, "", 0, 0, {7, 7, 349, 22}}, {IDOK, K::PushButton, "&Apply", 0, 0, {296, 326, 60, 16}}}},
       326,
       16,
       IDOK,
       346},
      {"a hidden control lowest",
       {"Find",
        180,
        120,
        {{1001, K::Edit, "", 0, 0, {7, 7, 120, 12}}, {1002, K::PushButton, "More", Hidden, 0, {7, 60, 50, 14}}}},
       60,
       14,
       1002,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dlg(c.t);
    dlg.show();
    ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return dlg.isVisible(); }));
    DialogBaseUnits units(dlg.font());
    const int lowest =
        units.Y(c.lowestTop) + (c.lowestHeight ? units.Y(c.lowestHeight) : dlg.Item(c.lowestId)->sizeHint().height());
    // A height in the case means the template's own wins; 0 means the margin decides.
    const int expected = c.height ? units.Y(c.height) : lowest + units.Y(7);
    EXPECT_EQ(dlg.contentsRect().height(), expected);
    // QRect's bottom is the last row inside the rectangle, one less than top plus height, hence
    // the 1.
    EXPECT_EQ(dlg.Item(c.lowestId)->geometry().bottom() + 1, lowest);
    // A width of 0 leaves the choice to the dialog, so there is nothing to compare.
    if (c.t.cx) {
      EXPECT_EQ(dlg.width(), units.X(c.t.cx));
    }
    dlg.hide();
  }
}

// A combo box's template height counts its dropped list, as the system's
// templates have it: closed, both kinds take the height of their field and
// leave the label and the edit below them in view.
TEST(TemplateDialog, APlacedComboBoxTakesItsFieldHeightAndCoversNothingBelow) {
  const DialogTemplate t{"Output Format",
                         200,
                         120,
                         {
                             {IDC_STATIC, K::Label, "Select desired output format:", 0, 0, {7, 7, 184, 8}},
                             {1002, K::ComboBox, "", 0, 0, {7, 18, 184, 69}},
                             {1010, K::Label, "Enter export description:", 0, 0, {7, 41, 185, 8}},
                             {1003, K::Edit, "", 0, 0, {7, 54, 184, 12}},
                             {1004, K::DropDownList, "", 0, 0, {7, 72, 184, 60}},
                             {1005, K::Edit, "", 0, 0, {7, 90, 184, 12}},
                             // A template height below the field's keeps the template's.
                             {1006, K::DropDownList, "", 0, 0, {7, 106, 90, 6}},
                         }};
  Dialog dlg(t);
  dlg.AddString(1002, "Tree");
  dlg.show();
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return dlg.isVisible(); }));
  DialogBaseUnits units(dlg.font());
  for (int combo : {1002, 1004}) {
    SCOPED_TRACE(combo);
    // With its list counted in, the first combo would reach from 18 to 87 and lie over the label
    // at 41 and the edit at 54; the second, from 72 to 132, would cover the edit at 90.
    const QRect placed = units.Rect(combo == 1002 ? DialogUnits{7, 18, 184, 69} : DialogUnits{7, 72, 184, 60});
    const QRect shown = dlg.Item(combo)->geometry();
    EXPECT_EQ(shown.topLeft(), placed.topLeft());
    EXPECT_EQ(shown.width(), placed.width());
    EXPECT_EQ(shown.height(), dlg.Item(combo)->sizeHint().height());
  }
  for (int below : {1010, 1003, 1005}) {
    EXPECT_FALSE(dlg.Item(1002)->geometry().intersects(dlg.Item(below)->geometry())) << below;
    // Looks from the other side: the control found at its own centre is itself, so nothing lies
    // over it.
    EXPECT_EQ(dlg.childAt(dlg.Item(below)->geometry().center()), dlg.Item(below)) << below;
  }
  EXPECT_FALSE(dlg.Item(1004)->geometry().intersects(dlg.Item(1005)->geometry()));
  // Of the template's height and the field's, the smaller is taken, so 6 units stay 6 units.
  EXPECT_EQ(dlg.Item(1006)->geometry(), units.Rect({7, 106, 90, 6}));
  arrabel::testing::SaveScreenshot(dlg, "template_dialog_combo_boxes");
  dlg.hide();
}
