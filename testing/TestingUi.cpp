/*
 * Acts on Qt widgets in tests as a user would, with synthetic mouse and key events. A target is
 * normally checked first by Unreachable; an action that fails its checks goes through Refuse,
 * which records a test failure and returns false, so callers can chain steps. Clicks mostly run
 * through MouseAt, which checks the place, activates the window and sends the events to the widget
 * under the point. Keys go to the widget that holds the focus, so typing first clicks into its
 * box. MousePress, MouseMove and MouseRelease belong together in that order, because they share
 * the widget the press went to.
 */
#include "testing/TestingUi.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <optional>

#include "platform/ui/Dialog.h"
#include "platform/ui/grid/CellButtons.h"
#include "platform/ui/grid/DataWidgets.h"
#include "testing/TestingCellButtons.h"

namespace arrabel::testing {

// Saves a PNG of the widget in the test-output folder of the build tree and returns its path. The
// environment's ARRABEL_BINARY_DIR goes before the compiled-in folder, and an empty value counts
// as unset.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::path dir = ARRABEL_DEFAULT_BINARY_DIR;
  if (const char* b = std::getenv("ARRABEL_BINARY_DIR"); b && *b) dir = b;
  dir /= "test-output";
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / (name + ".png");
  widget.grab().save(QString::fromStdString(file.string()), "PNG");
  return file;
}

namespace {

using platform::ui::Dialog;

// A widget as a failure names it: its dialog's control id where it is one,
// its class and object name, its window's title.
std::string Describe(const QWidget* w) {
  // Null is accepted because the focus widget, which the messages about a misplaced focus
  // describe, may be null.
  if (!w) return "nothing";
  std::string out;
  // Climbs from the widget itself through its parents and stops at the nearest dialog that lists
  // it among its items. A dialog that does not list it is passed over, so the id belongs to the
  // dialog that knows the control.
  for (const QWidget* p = w; p && out.empty(); p = p->parentWidget()) {
    const auto* dialog = qobject_cast<const Dialog*>(p);
    if (!dialog) continue;
    for (int id : dialog->ItemIds())
      if (dialog->Item(id) == w) out = "control " + std::to_string(id) + " ";
  }
  out += w->metaObject()->className();
  if (!w->objectName().isEmpty()) out += " \"" + w->objectName().toStdString() + "\"";
  // Inside a window of the main program's frames: which one.
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (const auto* dialog = qobject_cast<const Dialog*>(p); dialog && !dialog->windowTitle().isEmpty()) {
      out += " of \"" + dialog->windowTitle().toStdString() + "\"";
      break;
    }
  // With the parts together a line edit may read: control 12 QLineEdit "name" of "Inner" in
  // "Main". A part whose name or title is empty is left out.
  const QWidget* window = w->window();
  if (window && !window->windowTitle().isEmpty()) out += " in \"" + window->windowTitle().toStdString() + "\"";
  return out;
}

// ADD_FAILURE marks the running test as failed but does not leave the function. The fixed result
// of false lets a caller write "return Refuse(...)" and stop its own sequence of steps there.
bool Refuse(const std::string& what, const std::string& reason) {
  ADD_FAILURE() << "no user could act on " << what << ": " << reason;
  return false;
}

// Why no user could reach w at point at (its coordinates); empty when one
// could. hit gets the widget under the point.
std::string Unreachable(QWidget* w, QPoint at, QWidget** hit = nullptr) {
  // The checks go from the window inward, so the reason names the outer obstacle first: a control
  // in a hidden window is reported by its window, not by its own state.
  QWidget* window = w->window();
  if (!window->isVisible()) return "its window is not shown";
  if (!w->isVisible()) return "it is hidden";
  if (!w->isEnabled()) return "it is disabled";
  // A popup (a menu, a combo's list) takes the mouse above any modal window.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != window && !modal->isAncestorOf(window) && QApplication::activePopupWidget() != window)
    return "its window is blocked by the modal window " + Describe(modal);
  // The point is moved into window coordinates because childAt, asked on the window, finds what
  // really lies there, including siblings that overlap w. No child at the point means that the
  // window itself is hit.
  const QPoint inWindow = w->mapTo(window, at);
  if (!window->rect().contains(inWindow)) return "its place is outside its window";
  QWidget* under = window->childAt(inWindow);
  if (!under) under = window;
  // A child of w counts as w, for example the edit inside an editable combo box. PressKey and
  // FocusedIn compare the beginning of this text, so its first words "it is covered" must stay the
  // same here and there.
  if (under != w && !w->isAncestorOf(under)) return "it is covered at its place by " + Describe(under);
  if (hit) *hit = under;
  return {};
}

// Keys and focus changes reach only the active window, as on a desktop,
// where a click into a window brings it forward. Synchronous: no events are
// processed on the way, so a timer a test set for the window the click
// brings up does not fire before it.
void Activate(QWidget* w) {
  QWidget* window = w->window();
  // A popup (a menu, a combo's list) takes the mouse without being activated.
  if (QApplication::activeWindow() == window || window->windowType() == Qt::Popup) return;
  // activateWindow is a request to the window system that may take effect later. setActiveWindow
  // makes the window the active one for Qt at once, so the event sent next already finds it
  // active.
  window->activateWindow();
  if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
}

// Where a click on a control lands: a check box or radio button answers a
// click on its box, not anywhere in its row.
QPoint PlaceOf(QWidget* w) {
  // A check box 20 pixels high is clicked at (6, 10), near its left edge where the indicator
  // stands. Its centre could lie in the empty space to the right of a short label.
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return {6, w->height() / 2};
  return w->rect().center();
}

enum class Click { Single, Double };

// The checks, then the press and release on the widget under the point.
bool MouseAt(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton,
             Click kind = Click::Single) {
  QWidget* hit = nullptr;
  // The check comes before the activation, so a refused click leaves the active window and the
  // focus as they were.
  if (std::string why = Unreachable(w, at, &hit); !why.empty()) return Refuse(Describe(w), why);
  Activate(w);
  // QTest delivers an event to exactly the widget it is given and does not look for a child at
  // that place. The event therefore goes to the widget that Unreachable found, with the point in
  // that widget's coordinates.
  const QPoint p = hit->mapFrom(w, at);
  // QTest's events are spontaneous: the application moves the focus by the
  // control's focus policy, as for a click of the desktop's.
  QTest::mouseClick(hit, button, modifiers, p);
  if (kind == Click::Double) {
    // What a desktop delivers for a double click: press, release, double click, release.
    QTest::mouseDClick(hit, button, modifiers, p);
    QTest::mouseRelease(hit, button, modifiers, p);
  }
  return true;
}

// Looks a control up by its id and records the failure itself, so callers need only test the
// result for null and stop.
QWidget* ItemOf(Dialog& dialog, int id) {
  QWidget* w = dialog.Item(id);
  if (!w) Refuse("control " + std::to_string(id) + " of " + Describe(&dialog), "there is no such control");
  return w;
}

// Where the keys of a control go: an editable combo box types into its edit.
QWidget* KeyTarget(QWidget* w) {
  // The combo box is tested before the focus proxy, so an editable one answers with its edit in
  // either case. A null widget comes back as null.
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) return c->lineEdit();
  if (w && w->focusProxy()) return w->focusProxy();
  return w;
}

// Focus on a widget inside w counts too, and so does focus on its key target, since a focus proxy
// need not be a child of w.
bool HoldsFocus(QWidget* w) {
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == w || w->isAncestorOf(focus) || KeyTarget(w) == focus);
}

int KeyOf(QChar c) {
  // The control characters come first because they have keys of their own. For example 'a' gives
  // the code of 'A', which is Qt::Key_A, and '5' stays '5'. A character such as 'é' gives
  // Key_unknown, and its text alone carries it to the control.
  if (c == '\n') return Qt::Key_Return;
  if (c == '\t') return Qt::Key_Tab;
  if (c == '\b') return Qt::Key_Backspace;
  // Qt's keys of the printable ASCII characters are their capitals' codes.
  if (c.unicode() >= 0x20 && c.unicode() < 0x7f) return c.toUpper().unicode();
  return Qt::Key_unknown;
}

// One key to the focused control, spontaneous as a keyboard's, so that
// shortcuts and the dialog's default button answer as they do for a user.
void KeyToFocus(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return;
  QTest::sendKeyEvent(QTest::Press, focus, Qt::Key(qtKey), text, modifiers);
  // The press may move the focus or destroy the widget, as Tab does or an Enter that closes a
  // dialog. The focus is therefore asked for again: the release goes to the widget that holds it
  // now, or is dropped when there is none.
  if (QPointer<QWidget> still = QApplication::focusWidget())
    QTest::sendKeyEvent(QTest::Release, still, Qt::Key(qtKey), text, modifiers);
}

// Clicks into a box unless it holds the focus; then its keys go to the focused control.
// The focus is where the box's keys go: the box, its edit, or a control
// inside it other than a button (a combo's arrow that Tab reached takes no
// text).
bool TakesKeys(QWidget* box) {
  QWidget* focus = QApplication::focusWidget();
  return HoldsFocus(box) && (focus == box || focus == KeyTarget(box) || !qobject_cast<QAbstractButton*>(focus));
}

bool FocusByClick(QWidget& box) {
  // A box that already takes keys is not clicked again, which keeps its caret and selection. If it
  // is not reachable, the code goes on to MouseAt, which finds the same obstacle and reports it.
  if (TakesKeys(&box) && QApplication::activeWindow() == box.window() && Unreachable(&box, PlaceOf(&box)).empty())
    return true;
  if (!MouseAt(&box, PlaceOf(&box), {})) return false;
  // The click may have been delivered and still not move the focus, for example when the focus
  // policy of the box does not accept clicks. Without this check the keys would go to another
  // control.
  if (!TakesKeys(&box)) return Refuse(Describe(&box), "a click does not give it the focus");
  return true;
}

// Chooses the item called name among actions: by its text without '&' or its object name.
QAction* ActionNamed(const QList<QAction*>& actions, const std::string& name) {
  // Ampersands are removed on both sides, so "Open" finds "&Open" and "Save & Close" finds "Save
  // && Close". Separators are skipped and the first match wins. Null means no match and records no
  // failure; that is left to the caller.
  const QString n = QString::fromStdString(name).remove('&');
  for (QAction* a : actions)
    if (!a->isSeparator() && (QString(a->text()).remove('&') == n || a->objectName() == n)) return a;
  return nullptr;
}

// Moves the mouse over a menu's item, as a hand does (a menu opened under
// the mouse takes a release only after the mouse moved), then clicks it.
bool ClickMenuItem(QMenu* menu, const std::string& name) {
  QAction* action = ActionNamed(menu->actions(), name);
  const std::string what = "the menu item \"" + name + "\" of " + Describe(menu);
  if (!action) return Refuse(what, "there is no such item");
  if (!action->isVisible()) return Refuse(what, "it is hidden");
  if (!action->isEnabled()) return Refuse(what, "it is disabled");
  // The place is in the menu's own coordinates, which is what Unreachable and the mouse events
  // below expect.
  const QPoint at = menu->actionGeometry(action).center();
  if (std::string why = Unreachable(menu, at); !why.empty()) return Refuse(what, why);
  // Eight moves alternate between the centre and one pixel to its right, so that each event
  // differs in position from the one before it.
  for (int i = 0; i < 8; ++i) {
    const QPoint step = at + QPoint(i % 2, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(step), QPointF(menu->mapToGlobal(step)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(menu, &move);
  }
  // An item with a submenu is done when that submenu is visible. The moves above may already have
  // opened it, so the click is sent only while it is still closed.
  if (QMenu* sub = action->menu()) {
    if (!sub->isVisible()) QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    if (!PumpUntil([sub] { return sub->isVisible(); })) return Refuse(what, "its menu does not open");
    return true;
  }
  // A handler connected directly to the action runs inside this call. If it opens a dialog with
  // exec, the call returns only after that dialog has closed, so a test has to arrange beforehand
  // for someone to answer it.
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  return true;
}

// The rest of a path once its first menu is open.
bool ClickThrough(QMenu* menu, const std::vector<std::string>& path, size_t from) {
  // For the path File, Recent, a.txt with from = 1, the File menu is already open: the first round
  // clicks Recent in it and moves on to the submenu, the second clicks a.txt there. Waiting at the
  // start of a round gives a menu time to appear.
  for (size_t i = from; i < path.size(); ++i) {
    if (!PumpUntil([menu] { return menu->isVisible(); }))
      return Refuse("the menu " + Describe(menu), "it does not open");
    if (!ClickMenuItem(menu, path[i])) return false;
    // The menu is looked at again only when more of the path remains. After the last item its
    // handler may already have destroyed the menu.
    if (i + 1 < path.size()) menu = ActionNamed(menu->actions(), path[i])->menu();
    if (!menu && i + 1 < path.size()) return Refuse("the menu item \"" + path[i] + "\"", "it opens no menu");
  }
  return true;
}

}  // namespace

bool ClickOn(Dialog& dialog, int id, Qt::KeyboardModifiers modifiers) {
  QWidget* w = ItemOf(dialog, id);
  return w && ClickOn(*w, modifiers);
}

bool ClickOn(QWidget& control, Qt::KeyboardModifiers modifiers) {
  return MouseAt(&control, PlaceOf(&control), modifiers);
}

// Does the same as ClickOn; the separate name lets a test say that it means to put the focus into
// a box.
bool ClickInto(Dialog& dialog, int id) {
  return ClickOn(dialog, id);
}
bool ClickInto(QWidget& box) {
  return ClickOn(box);
}

bool ClickAt(QWidget& control, QPoint at, Qt::KeyboardModifiers modifiers) {
  return MouseAt(&control, at, modifiers);
}

bool PressKey(QWidget& widget, int qtKey, const std::string& text, Qt::KeyboardModifiers modifiers) {
  // A covered widget is let through, since something lying over it stops the mouse but not the
  // keyboard. The other obstacles, such as a hidden window or a disabled widget, still refuse the
  // key.
  if (std::string why = Unreachable(&widget, PlaceOf(&widget)); !why.empty() && why.rfind("it is covered", 0) != 0)
    return Refuse(Describe(&widget), why);
  Activate(&widget);
  // Tested after the activation, which can itself move the focus. The key is not preceded by a
  // click: the test must have put the focus there, or the call is refused.
  if (!HoldsFocus(&widget))
    return Refuse(Describe(&widget), "the focus is in " + Describe(QApplication::focusWidget()) + ", not there");
  KeyToFocus(qtKey, QString::fromStdString(text), modifiers);
  return true;
}

bool TypeInto(Dialog& dialog, int id, const std::string& text) {
  QWidget* w = ItemOf(dialog, id);
  return w && TypeInto(*w, text);
}

bool TypeInto(QWidget& box, const std::string& text) {
  // Read before the click, which gives the box the focus and would hide whether it had it already.
  // A box that had it keeps its caret where the test left it.
  const bool had = HoldsFocus(&box);
  if (!FocusByClick(box)) return false;
  // A click lands the caret where it hits; a user typing on goes to the end first.
  if (!had) {
    QWidget* focus = QApplication::focusWidget();
    // End is not pressed while the line edit has text selected, as after a focus change that
    // selects everything. It would drop the selection, and the new text would be added to the old
    // instead of replacing it.
    if (auto* e = qobject_cast<QLineEdit*>(focus); e && !e->hasSelectedText())
      KeyToFocus(Qt::Key_End, {}, {});
    else if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus))
      KeyToFocus(Qt::Key_End, {}, Qt::ControlModifier);
  }
  // The characters go one by one to whichever control has the focus at that moment. In "ab\tcd"
  // the tab may move it on, and "cd" then lands in the next control.
  for (QChar c : QString::fromStdString(text)) {
    const int key = KeyOf(c);
    // Return carries "\r" as its text, as the key of a keyboard does, and Backspace carries none,
    // so that an edit takes it as a command and not as a character.
    QString t = c == '\n' ? QString("\r") : c == '\b' ? QString() : QString(c);
    KeyToFocus(key, t, {});
  }
  return true;
}

bool ClearByKeys(Dialog& dialog, int id) {
  QWidget* w = ItemOf(dialog, id);
  return w && ClearByKeys(*w);
}

bool ClearByKeys(QWidget& box) {
  if (!FocusByClick(box)) return false;
  // Selecting and deleting by keys takes the way of the control's own key handling, so its signals
  // and filters act as for a user, which setting the text from code would bypass.
  KeyToFocus(Qt::Key_A, {}, Qt::ControlModifier);
  KeyToFocus(Qt::Key_Delete, {}, {});
  return true;
}

bool TypeOver(Dialog& dialog, int id, const std::string& text) {
  QWidget* w = ItemOf(dialog, id);
  return w && TypeOver(*w, text);
}

bool TypeOver(QWidget& box, const std::string& text) {
  // The clearing leaves the focus in the box, so TypeInto normally neither clicks again nor
  // presses End before it types.
  return ClearByKeys(box) && TypeInto(box, text);
}

bool PickComboRow(platform::ui::CSSDBCombo& combo, int row, int column) {
  QToolButton* arrow = combo.findChild<QToolButton*>();
  if (!arrow) return Refuse(Describe(&combo), "it has no arrow");
  // A list that is already open is used as it stands; the arrow is clicked only to open it.
  if (!combo.IsDroppedDown() && !ClickOn(*arrow)) return false;
  if (!PumpUntil([&] { return combo.IsDroppedDown(); })) return Refuse(Describe(&combo), "its list does not open");
  QTableView* table = combo.Table();
  const QModelIndex index = table->model()->index(row, column);
  // A hidden column still has valid indexes in the model but no place on the screen to click.
  if (!index.isValid() || table->isColumnHidden(column))
    return Refuse(Describe(&combo),
                  "its list has no row " + std::to_string(row) + " in column " + std::to_string(column));
  // A user scrolls the list to a row below its shown part before clicking it.
  table->scrollTo(index);
  // The rectangle is asked for after the scrolling, since it is in the viewport's coordinates and
  // moves with the rows. Its centre has to lie within the viewport, or the click would miss the
  // row.
  const QRect cell = table->visualRect(index);
  if (cell.isEmpty() || !table->viewport()->rect().contains(cell.center()))
    return Refuse(Describe(&combo), "row " + std::to_string(row) + " is not shown in its list");
  // True tells that the click was delivered. The value the combo box takes from it is for the test
  // to check.
  return MouseAt(table->viewport(), cell.center(), {});
}

bool PickComboItem(Dialog& dialog, int id, const std::string& text) {
  QWidget* w = ItemOf(dialog, id);
  return w && PickComboItem(*w, text);
}

bool PickComboItem(QWidget& widget, const std::string& text) {
  auto* combo = qobject_cast<QComboBox*>(&widget);
  if (!combo) return Refuse(Describe(&widget), "it is no combo box");
  // findText compares the whole text and its case by default. Among equal texts it gives the
  // first.
  const int index = combo->findText(QString::fromStdString(text));
  if (index < 0) return Refuse(Describe(combo), "it offers no item \"" + text + "\"");
  QAbstractItemView* view = combo->view();
  if (!view->isVisible()) {
    // An editable combo opens its list from the arrow at its right end.
    const QPoint at = combo->lineEdit() ? QPoint(combo->width() - 6, combo->height() / 2) : combo->rect().center();
    if (!MouseAt(combo, at, {})) return false;
  }
  if (!PumpUntil([view] { return view->isVisible(); })) return Refuse(Describe(combo), "its list does not open");
  // A combo box may show another column or a subtree of its model, so the index is built from the
  // same column and root that findText searched.
  const QModelIndex item = view->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
  view->scrollTo(item);
  const QPoint at = view->visualRect(item).center();
  QWidget* viewport = view->viewport();
  // The list takes a release only once the mouse moved away from where it opened.
  for (QPoint p : {QPoint(1, 1), QPoint(viewport->width() - 2, viewport->height() - 2), at}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(viewport->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  if (!MouseAt(viewport, at, {})) return false;
  // The click reaches the list through its viewport, and the closing of the list is the sign that
  // it was taken as a choice. A list that stays open would also take the mouse of the next step.
  if (!PumpUntil([view] { return !view->isVisible(); })) return Refuse(Describe(combo), "its list stays open");
  return true;
}

namespace {

bool PickComboIndex(QComboBox* combo, int index) {
  // The range is checked here because the item is then looked up by its text. The index therefore
  // decides only where the texts of the combo box differ.
  if (index < 0 || index >= combo->count()) return Refuse(Describe(combo), "it has no item " + std::to_string(index));
  return PickComboItem(*combo, combo->itemText(index).toStdString());
}

}  // namespace

bool ClickToCheck(Dialog& dialog, int id, bool checked) {
  QWidget* w = ItemOf(dialog, id);
  return w && ClickToCheck(*w, checked);
}

bool ClickToCheck(QWidget& widget, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(&widget);
  if (!button || !button->isCheckable()) return Refuse(Describe(&widget), "it is no check box or radio button");
  // A box already in the wanted state is left alone, since a click would switch it away from that
  // state.
  if (button->isChecked() == checked) return true;
  if (!ClickOn(*button)) return false;
  // The state is read again because a click need not change it: a radio button that is checked in
  // its group stays checked when clicked, so asking for checked = false there is refused.
  if (button->isChecked() != checked)
    return Refuse(Describe(button), checked ? "a click does not check it" : "a click does not clear it");
  return true;
}

namespace {

std::optional<QPoint> RowCentre(QAbstractItemView& view, int row, int column) {
  // Rows count from the view's root index, so row 0 is the first row the view shows even when its
  // root is a subtree of the model. A view without a model is treated like one without that row.
  const QModelIndex index = view.model() ? view.model()->index(row, column, view.rootIndex()) : QModelIndex();
  if (!index.isValid()) {
    Refuse(Describe(&view), "it has no row " + std::to_string(row) + " in column " + std::to_string(column));
    return std::nullopt;
  }
  // Scrolling comes first because the rectangle is in viewport coordinates, and a row outside the
  // shown part could not be clicked. An empty result means that the failure is already recorded.
  view.scrollTo(index);
  const QRect rect = view.visualRect(index);
  if (rect.isEmpty()) {
    Refuse(Describe(&view), "row " + std::to_string(row) + " is not shown");
    return std::nullopt;
  }
  return rect.center();
}

QAbstractItemView* ViewOf(Dialog& dialog, int id) {
  QWidget* w = ItemOf(dialog, id);
  if (!w) return nullptr;
  auto* view = qobject_cast<QAbstractItemView*>(w);
  if (!view) Refuse(Describe(w), "it is no list");
  return view;
}

}  // namespace

bool ClickRow(QAbstractItemView& view, int row, int column, Qt::KeyboardModifiers modifiers) {
  const std::optional<QPoint> at = RowCentre(view, row, column);
  // The rows of an item view are drawn and clicked on its viewport, and the centre is in the
  // viewport's coordinates; the view itself also holds the headers and scroll bars.
  return at && MouseAt(view.viewport(), *at, modifiers);
}

bool PickIndex(Dialog& dialog, int id, int index) {
  QWidget* w = ItemOf(dialog, id);
  if (!w) return false;
  // The kind of the control decides what an index means: an item of a combo box, a row of a list
  // or table in its first column, or a tab. Each branch checks the range itself.
  if (auto* combo = qobject_cast<QComboBox*>(w)) return PickComboIndex(combo, index);
  if (auto* view = qobject_cast<QAbstractItemView*>(w)) return ClickRow(*view, index);
  if (auto* bar = qobject_cast<QTabBar*>(w)) return ClickTab(*bar, index);
  return Refuse(Describe(w), "it has no items to choose");
}

bool ClickRow(Dialog& dialog, int id, int row, Qt::KeyboardModifiers modifiers) {
  QAbstractItemView* view = ViewOf(dialog, id);
  return view && ClickRow(*view, row, 0, modifiers);
}

bool DoubleClickRow(QAbstractItemView& view, int row, int column) {
  const std::optional<QPoint> at = RowCentre(view, row, column);
  return at && MouseAt(view.viewport(), *at, {}, Qt::LeftButton, Click::Double);
}

bool DoubleClickRow(Dialog& dialog, int id, int row) {
  QAbstractItemView* view = ViewOf(dialog, id);
  return view && DoubleClickRow(*view, row, 0);
}

// Checks the index and the tab's state, then clicks its centre without scrolling the bar.
// ScrollToTabAndClick first brings a tab into view.
bool ClickTab(QTabBar& bar, int index) {
  if (index < 0 || index >= bar.count()) return Refuse(Describe(&bar), "it has no tab " + std::to_string(index));
  if (!bar.isTabEnabled(index)) return Refuse(Describe(&bar), "its tab " + std::to_string(index) + " is disabled");
  if (!bar.isTabVisible(index)) return Refuse(Describe(&bar), "its tab " + std::to_string(index) + " is hidden");
  return MouseAt(&bar, bar.tabRect(index).center(), {});
}

bool ClickTab(QTabWidget& tabs, int index) {
  return ClickTab(*tabs.tabBar(), index);
}

bool ClickTab(Dialog& dialog, int id, int index) {
  QWidget* w = ItemOf(dialog, id);
  if (!w) return false;
  if (auto* bar = qobject_cast<QTabBar*>(w)) return ClickTab(*bar, index);
  if (auto* tabs = qobject_cast<QTabWidget*>(w)) return ClickTab(*tabs, index);
  return Refuse(Describe(w), "it has no tabs");
}

bool ClickMenu(QWidget& window, const std::vector<std::string>& path) {
  // The caller may pass the menu bar itself or a window that contains one.
  auto* bar = qobject_cast<QMenuBar*>(&window);
  if (!bar) bar = window.findChild<QMenuBar*>();
  if (!bar) return Refuse(Describe(&window), "it has no menu bar");
  if (path.empty()) return true;
  QAction* top = ActionNamed(bar->actions(), path[0]);
  const std::string what = "the menu \"" + path[0] + "\" of " + Describe(bar);
  if (!top) return Refuse(what, "there is no such menu");
  if (!top->isVisible()) return Refuse(what, "it is hidden");
  if (!top->isEnabled()) return Refuse(what, "it is disabled");
  QMenu* menu = top->menu();
  if (!menu) {
    // An item of the bar itself runs at its click.
    return path.size() == 1 ? MouseAt(bar, bar->actionGeometry(top).center(), {}) : Refuse(what, "it opens no menu");
  }
  // The bar is not clicked when the menu is already open, since that click would close it. With a
  // path of one name the call ends with the menu open, because ClickThrough then has nothing left
  // to choose.
  if (!menu->isVisible() && !MouseAt(bar, bar->actionGeometry(top).center(), {})) return false;
  return ClickThrough(menu, path, 1);
}

bool ClickContextMenuItem(QWidget& widget, QPoint at, const std::vector<std::string>& path) {
  QWidget* hit = nullptr;
  if (std::string why = Unreachable(&widget, at, &hit); !why.empty()) return Refuse(Describe(&widget), why);
  Activate(&widget);
  // The menu may run its own loop (exec): its items are chosen from within it.
  bool opened = false, chose = false;
  // A menu run by exec holds the sendEvent below until it closes, so the path is clicked by this
  // timer from within the menu's own loop. For a menu that is merely shown, the PumpUntil after
  // the release lets the timer fire.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // ClickThrough processes events while it waits, so the flag and the stopped timer make sure
    // that the path is followed once. A tick before the menu appears does nothing.
    if (opened || !menu) return;
    opened = true;
    driver.stop();
    chose = ClickThrough(menu, path, 0);
    // After a failed step the menu is closed, because a menu run by exec would otherwise keep the
    // whole call from returning.
    if (!chose && menu->isVisible()) menu->close();
  });
  driver.start(10);
  const QPoint p = hit->mapFrom(&widget, at);
  QTest::mousePress(hit, Qt::RightButton, {}, p);
  // QTest's press sends just the mouse event. The context menu event that a desktop adds to a
  // right click is therefore built and sent here.
  QContextMenuEvent event(QContextMenuEvent::Mouse, p, hit->mapToGlobal(p));
  QApplication::sendEvent(hit, &event);
  QTest::mouseRelease(hit, Qt::RightButton, {}, p);
  PumpUntil([&] { return opened; });
  driver.stop();
  if (!opened) return Refuse(Describe(&widget), "a right click opens no menu");
  return chose;
}

namespace {

// The cell's centre on the grid's viewport, the cell scrolled into view; null when there is no such cell.
std::optional<QPoint> CellCentre(platform::ui::CSSDataWidget& grid, int row, int column) {
  QTableView* table = grid.Table();
  const QModelIndex cell = table->model()->index(row, column);
  // A hidden column has a valid index but no place to click, so it is refused like a missing cell.
  if (!cell.isValid() || table->isColumnHidden(column)) {
    Refuse(Describe(&grid), "it has no cell at row " + std::to_string(row) + ", column " + std::to_string(column));
    return std::nullopt;
  }
  table->scrollTo(cell);
  const QRect rect = table->visualRect(cell);
  if (rect.isEmpty()) {
    Refuse(Describe(&grid),
           "its cell at row " + std::to_string(row) + ", column " + std::to_string(column) + " is not shown");
    return std::nullopt;
  }
  return rect.center();
}

}  // namespace

bool ClickCell(platform::ui::CSSDataWidget& grid, int row, int column, Qt::KeyboardModifiers modifiers) {
  const std::optional<QPoint> at = CellCentre(grid, row, column);
  return at && MouseAt(grid.Table()->viewport(), *at, modifiers);
}

bool ClickCellButton(platform::ui::CSSDBGrid& grid, int row, int column) {
  // Called for its checks and for scrolling the cell into view; the centre itself is not used. The
  // button's rectangle has to be asked for afterwards, when the cell stands in its final place.
  if (!CellCentre(grid, row, column)) return false;
  const QRect button = platform::ui::CellButtonRect(grid, row, column);
  // A cell without a button gives false and records no failure, unlike a cell that does not exist.
  // A test can thus check that a cell has none.
  if (button.isEmpty()) return false;
  QTest::mouseClick(grid.Table()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  return true;
}


QWidget* CellEditor(platform::ui::CSSDataWidget& grid) {
  QWidget* viewport = grid.Table()->viewport();
  QWidget* focus = QApplication::focusWidget();
  // An editor is recognised by the focus inside the viewport; the viewport's own focus does not
  // count. The climb then goes from the focused widget, perhaps an inner edit, to the direct child
  // of the viewport that is the whole editor.
  if (!focus || !viewport->isAncestorOf(focus)) return nullptr;
  while (focus->parentWidget() != viewport) focus = focus->parentWidget();
  return focus;
}

std::vector<std::string> EditorChoices(QWidget* editor) {
  std::vector<std::string> out;
  // A null editor or one that is no combo box gives an empty list, since qobject_cast answers null
  // for both.
  if (auto* box = qobject_cast<QComboBox*>(editor))
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
  return out;
}

void RunActingOnce(const std::function<void()>& run, const std::function<bool()>& act) {
  bool acted = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // While act returns false it is tried again at the next tick, so it can report that the
    // awaited window is not there yet. After the first true it is not called again.
    if (!acted) acted = act();
  });
  driver.start(20);
  // The timer fires only while events are processed, so run has to enter an event loop, as a modal
  // dialog's exec does. If it processes none, act is not called.
  run();
  driver.stop();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before any event is processed, so one that already holds returns at
  // once and changes nothing.
  while (!done()) {
    // The condition gets a last look when the time is up, as the events just processed may have
    // fulfilled it. A timeout is reported by the result alone; the caller decides whether it is a
    // failure.
    if (clock.elapsed() > timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

bool RightClickAt(QWidget& control, QPoint at) {
  QWidget* hit = nullptr;
  if (std::string why = Unreachable(&control, at, &hit); !why.empty()) return Refuse(Describe(&control), why);
  Activate(&control);
  const QPoint p = hit->mapFrom(&control, at);
  QTest::mousePress(hit, Qt::RightButton, {}, p);
  QContextMenuEvent event(QContextMenuEvent::Mouse, p, hit->mapToGlobal(p));
  // If the control answers with a menu run by exec, this call returns only when that menu closes.
  // A test that wants to choose from such a menu in one step uses ClickContextMenuItem.
  QApplication::sendEvent(hit, &event);
  QTest::mouseRelease(hit, Qt::RightButton, {}, p);
  return true;
}

bool DoubleClickAt(QWidget& control, QPoint at, Qt::KeyboardModifiers modifiers) {
  return MouseAt(&control, at, modifiers, Qt::LeftButton, Click::Double);
}

bool ChooseInMenu(QMenu& menu, const std::vector<std::string>& path) {
  // Starts at the first name of the path, because the menu is given directly. ClickThrough waits
  // for it to become visible.
  return ClickThrough(&menu, path, 0);
}

bool DragFrom(QWidget& control, QPoint from, QPoint to) {
  if (!MousePress(control, from)) return false;
  constexpr int kSteps = 4;
  // From (0, 0) to (40, 20) the moves go to (10, 5), (20, 10), (30, 15) and (40, 20). Several
  // moves are sent because widgets commonly start a drag only after some distance; multiplying
  // before dividing makes the last one land exactly on the end.
  for (int i = 1; i <= kSteps; ++i) MouseMove(control, from + (to - from) * i / kSteps);
  return MouseRelease(control, to);
}

bool HoverAt(QWidget& control, QPoint at) {
  QWidget* hit = nullptr;
  if (std::string why = Unreachable(&control, at, &hit); !why.empty()) return Refuse(Describe(&control), why);
  // The window is not activated here, unlike for a click, since moving the mouse over a window
  // does not bring it forward.
  QTest::mouseMove(hit, hit->mapFrom(&control, at));
  return true;
}

QPoint ScrollBarPlace(QScrollBar& bar, int part) {
  QStyleOptionSlider option;
  // The option is filled by hand because the scroll bar's own initStyleOption is protected. The
  // style works out the places from these values, so the range, page step and slider position must
  // be those of the bar.
  option.initFrom(&bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar.orientation();
  if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.upsideDown = bar.invertedAppearance();
  // The part is a QStyle::SubControl value passed as an int. The centre is in the bar's own
  // coordinates, ready for calls such as ClickAt or DragFrom.
  return bar.style()
      ->subControlRect(QStyle::CC_ScrollBar, &option, static_cast<QStyle::SubControl>(part), &bar)
      .center();
}

}  // namespace arrabel::testing

namespace arrabel::testing {

bool TypeIntoCell(platform::ui::CSSDataWidget& grid, int row, int column, const std::string& text, OpenCell open) {
  // The editor is opened by a double click or by a click and F2. The key is pressed only if the
  // click succeeded, because F2 needs the focus in the table.
  if (open == OpenCell::DoubleClick ? !DoubleClickCell(grid, row, column)
                                    : !ClickCell(grid, row, column) || !PressKey(*grid.Table(), Qt::Key_F2))
    return false;
  QWidget* editor = CellEditor(grid);
  const std::string cell = "its cell at row " + std::to_string(row) + ", column " + std::to_string(column);
  if (!editor) return Refuse(Describe(&grid), cell + " opens no editor");
  // The old content is cleared first, so the text replaces it, and the added line break is typed
  // as Return to finish the edit.
  if (!ClearByKeys(*editor) || !TypeInto(*editor, text + "\n")) return false;
  // CellEditor goes by the focus, so this waits until the focus is no longer in a child of the
  // viewport. An editor that rejects the text and stays open ends in the refusal.
  if (!PumpUntil([&grid] { return CellEditor(grid) == nullptr; }))
    return Refuse(Describe(&grid), "Enter leaves the editor of " + cell + " open");
  return true;
}

std::vector<MenuEntry> ContextMenuEntries(QWidget& widget, QPoint at) {
  std::vector<MenuEntry> entries;
  QWidget* hit = nullptr;
  if (std::string why = Unreachable(&widget, at, &hit); !why.empty()) {
    Refuse(Describe(&widget), why);
    return entries;
  }
  Activate(&widget);
  bool opened = false;
  // The menu may run its own loop (exec): it is read and closed from within it.
  auto read = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The reading may be started by the timer and again by the direct call below. The flag keeps
    // the entries from being listed twice.
    if (opened || !menu) return;
    opened = true;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isVisible()) entries.push_back({a->text().toStdString(), a->isEnabled()});
    // Escape closes the menu without choosing, which also lets an exec around it return.
    QTest::keyClick(menu, Qt::Key_Escape);
  };
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, read);
  driver.start(10);
  const QPoint p = hit->mapFrom(&widget, at);
  QTest::mousePress(hit, Qt::RightButton, {}, p);
  QContextMenuEvent event(QContextMenuEvent::Mouse, p, hit->mapToGlobal(p));
  QApplication::sendEvent(hit, &event);
  QTest::mouseRelease(hit, Qt::RightButton, {}, p);
  QApplication::processEvents();
  read();  // a menu shown without a loop of its own
  driver.stop();
  return entries;
}

bool CloseByTitleBar(QWidget& widget) {
  QWidget* window = widget.window();
  if (!window->isVisible()) return Refuse(Describe(window), "it is not shown");
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != window && !modal->isAncestorOf(window))
    return Refuse(Describe(window), "it is blocked by the modal window " + Describe(modal));
  // The window system's window exists only once the widget has been created as a native one, so a
  // missing handle is refused before it is used.
  QWindow* handle = window->windowHandle();
  if (!handle) return Refuse(Describe(window), "it has no window of the window system");
  Activate(window);
  // The platform's close, as for the title bar's button: a spontaneous close event.
  handle->close();
  // True tells that the closing was asked for. The window may still decline it in its close event,
  // so a test checks the window itself for the outcome.
  return true;
}

bool DoubleClickCell(platform::ui::CSSDataWidget& grid, int row, int column, Qt::KeyboardModifiers modifiers) {
  const std::optional<QPoint> at = CellCentre(grid, row, column);
  return at && MouseAt(grid.Table()->viewport(), *at, modifiers, Qt::LeftButton, Click::Double);
}

bool ScrollToTabAndClick(QTabBar& bar, int index) {
  if (index < 0 || index >= bar.count()) return Refuse(Describe(&bar), "it has no tab " + std::to_string(index));
  // These are the object names Qt gives the arrows of a tab bar. Either may be missing or hidden,
  // which the code below allows for.
  QToolButton* left = bar.findChild<QToolButton*>("ScrollLeftButton");
  QToolButton* right = bar.findChild<QToolButton*>("ScrollRightButton");
  // Shown whole: inside the bar and clear of its arrows.
  auto shown = [&] {
    const QRect tab = bar.tabRect(index);
    if (!bar.rect().contains(tab)) return false;
    for (QToolButton* arrow : {left, right})
      if (arrow && arrow->isVisible() && arrow->geometry().intersects(tab)) return false;
    return true;
  };
  // One click on an arrow is expected to move the tabs on by a step, so as many clicks as there
  // are tabs are enough. The limit ends the loop when the arrows bring no change.
  for (int step = 0; step < bar.count() && !shown(); ++step) {
    // In a bar 200 pixels wide, a tab whose right edge is at 230 lies past the middle at 100 and
    // needs the right arrow. One scrolled off to the left, with its edge at -20, needs the left
    // arrow.
    const bool towardsRight = bar.tabRect(index).right() > bar.width() / 2;
    QToolButton* arrow = towardsRight ? right : left;
    if (!arrow || !arrow->isVisible())
      return Refuse(Describe(&bar), "its tab " + std::to_string(index) + " is not shown and it has no arrow to it");
    if (!ClickOn(*arrow)) return false;
  }
  if (!shown()) return Refuse(Describe(&bar), "its arrows do not bring tab " + std::to_string(index) + " into view");
  return ClickTab(bar, index);
}

bool DragAcross(QWidget& control, QPoint from, const std::vector<QPoint>& path, const std::function<void()>& held) {
  QWidget* hit = nullptr;
  if (std::string why = Unreachable(&control, from, &hit); !why.empty()) return Refuse(Describe(&control), why);
  // The whole path is checked before the press, so a refusal does not leave the mouse button held
  // down for the steps that follow. The points are in the control's coordinates.
  for (const QPoint& p : path)
    if (!control.window()->rect().contains(control.mapTo(control.window(), p)))
      return Refuse(Describe(&control), "the drag leaves its window");
  Activate(&control);
  QTest::mousePress(hit, Qt::LeftButton, {}, hit->mapFrom(&control, from));
  // QTest holds the pressed button in the moves that follow.
  for (const QPoint& p : path) QTest::mouseMove(hit, hit->mapFrom(&control, p));
  // Runs while the button is still down, so a test can look at what is shown only during the drag,
  // such as a drop mark.
  if (held) held();
  // The release goes to the widget that took the press, as the moves did, at the last point of the
  // path or at the start when the path is empty.
  QTest::mouseRelease(hit, Qt::LeftButton, {}, hit->mapFrom(&control, path.empty() ? from : path.back()));
  return true;
}

bool ClickScrollArrow(QScrollBar& bar, bool forward) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.upsideDown = bar.invertedAppearance();
  if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  // The add-line arrow is the one towards the maximum and the sub-line arrow the one towards the
  // minimum. A style without arrows gives an empty rectangle, which is refused.
  const QRect arrow = bar.style()->subControlRect(
      QStyle::CC_ScrollBar, &option, forward ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine, &bar);
  if (arrow.isEmpty()) return Refuse(Describe(&bar), "it shows no arrow");
  return ClickAt(bar, arrow.center());
}

bool ClickWindowContextMenuItem(QWidget& window, const std::vector<std::string>& path) {
  // Tries the points (4, 4), (8, 4) and so on, row by row, until one has no child widget on it and
  // can be reached. The first such point gets the right click, so the window's own menu opens and
  // not a control's.
  for (int y = 4; y < window.height(); y += 4)
    for (int x = 4; x < window.width(); x += 4)
      if (!window.childAt(x, y) && Unreachable(&window, {x, y}).empty())
        return ClickContextMenuItem(window, {x, y}, path);
  return Refuse(Describe(&window), "no place of its own is free of controls");
}

}  // namespace arrabel::testing

#include <QToolBox>
#include <algorithm>

namespace arrabel::testing {

bool ClickToolBoxItem(QToolBox& box, int page, const std::string& item) {
  if (page < 0 || page >= box.count()) return Refuse(Describe(&box), "it has no page " + std::to_string(page));
  if (!box.isItemEnabled(page)) return Refuse(Describe(&box), "its page " + std::to_string(page) + " is disabled");
  // The caption of the page that is already open is not clicked.
  if (box.currentIndex() != page) {
    // The captions stand in the pages' order, top to bottom.
    std::vector<QAbstractButton*> captions;
    // The name is the one Qt gives the caption buttons. The test of the parent leaves out the
    // captions of another tool box that lies inside a page.
    for (QAbstractButton* b : box.findChildren<QAbstractButton*>("qt_toolbox_toolboxbutton"))
      if (b->parentWidget() == &box && b->isVisible()) captions.push_back(b);
    std::sort(captions.begin(), captions.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->y() < b->y(); });
    if (page >= static_cast<int>(captions.size()))
      return Refuse(Describe(&box), "the caption of its page " + std::to_string(page) + " is not shown");
    if (!ClickOn(*captions[page])) return false;
    // Both conditions are needed: the index tells which page was chosen, and the visible page that
    // its list can be clicked.
    if (!PumpUntil([&] { return box.currentIndex() == page && box.widget(page)->isVisible(); }))
      return Refuse(Describe(&box), "its page " + std::to_string(page) + " does not open");
  }
  QWidget* content = box.widget(page);
  // The page may be the list itself or a container around it; in a container the first item view
  // found is used.
  auto* view = qobject_cast<QAbstractItemView*>(content);
  if (!view) view = content->findChild<QAbstractItemView*>();
  if (!view || !view->model()) return Refuse(Describe(content), "its page holds no list");
  const QString name = QString::fromStdString(item);
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
    // An item matches by its shown text or by the text in its user data, so a test can name items
    // whose caption is empty or translated. The first match is clicked.
    if (index.data(Qt::DisplayRole).toString() == name || index.data(Qt::UserRole).toString() == name)
      return ClickRow(*view, row);
  }
  return Refuse(Describe(view), "it has no item \"" + item + "\"");
}

namespace {

// The widget a press went to, which takes the moves and the release.
QPointer<QWidget> grabbed;

// The widget under a point of control's, or null after a refusal.
QWidget* Under(QWidget& control, QPoint at, QPoint& local) {
  QWidget* hit = nullptr;
  if (std::string why = Unreachable(&control, at, &hit); !why.empty()) {
    Refuse(Describe(&control), why);
    return nullptr;
  }
  // The local point is set only on success, so a caller may use it only when the returned widget
  // is not null.
  local = hit->mapFrom(&control, at);
  return hit;
}

bool FocusedIn(QWidget& widget) {
  // As in PressKey, a widget that is merely covered still takes keys, so that one reason is let
  // through.
  if (std::string why = Unreachable(&widget, PlaceOf(&widget)); !why.empty() && why.rfind("it is covered", 0) != 0)
    return Refuse(Describe(&widget), why);
  Activate(&widget);
  if (!HoldsFocus(&widget))
    return Refuse(Describe(&widget), "the focus is in " + Describe(QApplication::focusWidget()) + ", not there");
  return true;
}

}  // namespace

bool MousePress(QWidget& control, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  QPoint local;
  QWidget* hit = Under(control, at, local);
  if (!hit) return false;
  Activate(&control);
  // Set before the press is sent, so that moves made from within a handler of the press already go
  // to this widget. The guarded pointer becomes null if the widget is destroyed during the drag.
  grabbed = hit;
  QTest::mousePress(hit, button, modifiers, local);
  return true;
}

bool MouseMove(QWidget& control, QPoint at, Qt::KeyboardModifiers modifiers) {
  // The moves follow the widget that took the press, even when the point lies outside it, as a
  // desktop does while a button is held. Hence there is no check of reach here. Without a press
  // the control itself gets the move.
  QWidget* target = grabbed ? grabbed.data() : &control;
  const QPoint local = target->mapFrom(&control, at);
  // The buttons QTest's press holds down, with the keys the user holds.
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::NoButton,
                   QTestPrivate::qtestMouseButtons, modifiers);
  // Marks the event as one from the window system, so that Qt and the widgets treat it like a real
  // move.
  QSpontaneKeyEvent::setSpontaneous(&move);
  QApplication::sendEvent(target, &move);
  return true;
}

bool MouseRelease(QWidget& control, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  QWidget* target = grabbed ? grabbed.data() : &control;
  // Cleared before the release is sent, since its handler may run a dialog in which a new press
  // begins. The target was taken before this line.
  grabbed = nullptr;
  QTest::mouseRelease(target, button, modifiers, target->mapFrom(&control, at));
  return true;
}

namespace {

// QTest presses and lets go the keys of the modifiers around a key: a
// modifier key held or let go itself goes without its own modifier, so that
// it is pressed once.
Qt::KeyboardModifiers BesidesItself(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Holding Control with ControlModifier thus sends the key without a modifier, while holding
  // Shift with ControlModifier keeps Control, as does any key that is no modifier.
  switch (qtKey) {
    case Qt::Key_Control:
      return modifiers & ~Qt::ControlModifier;
    case Qt::Key_Shift:
      return modifiers & ~Qt::ShiftModifier;
    case Qt::Key_Alt:
      return modifiers & ~Qt::AltModifier;
    case Qt::Key_Meta:
      return modifiers & ~Qt::MetaModifier;
    default:
      return modifiers;
  }
}

}  // namespace

bool HoldKey(QWidget& widget, int qtKey, Qt::KeyboardModifiers modifiers) {
  // The key stays down until LetGoKey is called, so the two belong together. The widget must
  // already hold the focus; no click is made to give it.
  if (!FocusedIn(widget)) return false;
  QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key(qtKey), QString(),
                      BesidesItself(qtKey, modifiers));
  return true;
}

bool LetGoKey(QWidget& widget, int qtKey, Qt::KeyboardModifiers modifiers) {
  // The focus is checked anew for the release. The key must therefore be let go on a widget that
  // holds the focus at that time, which can be another than the one it was pressed on.
  if (!FocusedIn(widget)) return false;
  QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key(qtKey), QString(),
                      BesidesItself(qtKey, modifiers));
  return true;
}

}  // namespace arrabel::testing
