#pragma once
// Harness helpers for tests of windows (run under Qt's offscreen platform).
//
// The helpers act where a user acts: a click lands at the control's place
// through its window (a spontaneous press and release, so that the focus
// moves and the box that had it runs its focus-out handling), keys go to the
// control that holds the focus. Where no user could act (the control is
// missing, hidden, disabled, covered at that place or in a window behind a
// modal one) the helper fails the test, naming the control and the reason,
// and returns false without acting.

#include <qnamespace.h>
#include <QPoint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QAbstractItemView;
class QMenu;
class QScrollBar;
class QTabBar;
class QTabWidget;
class QWidget;

namespace platform::ui {
class CSSDBCombo;
class Dialog;
class CSSDataWidget;
}  // namespace platform::ui

namespace arrabel::testing {

// Renders a widget to a PNG file in the build tree's test-output folder and
// returns the path, so that a person can look at what the test saw.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name);

// Clicks a control with the mouse at its centre (a check box or radio button
// at its box). ClickInto is the same click, named for a box clicked into.
bool ClickOn(platform::ui::Dialog& dialog, int id, Qt::KeyboardModifiers modifiers = {});
bool ClickOn(QWidget& control, Qt::KeyboardModifiers modifiers = {});
bool ClickInto(platform::ui::Dialog& dialog, int id);
bool ClickInto(QWidget& box);
// Clicks a control at a point of its own (in its coordinates).
bool ClickAt(QWidget& control, QPoint at, Qt::KeyboardModifiers modifiers = {});

// Types the text into a box key by key, as a user would: a click into the
// box unless it holds the focus already (the caret then put at the end of
// its text), then the keys to the focused control. "\n" presses Enter, "\t"
// Tab, "\b" Backspace, so a scanned barcode is typed with its end key.
bool TypeInto(platform::ui::Dialog& dialog, int id, const std::string& text);
bool TypeInto(QWidget& box, const std::string& text);
// Clears a box the way a user would: a click into it, select all, delete.
bool ClearByKeys(platform::ui::Dialog& dialog, int id);
bool ClearByKeys(QWidget& box);
// Replaces a box's text as a user does: ClearByKeys, then TypeInto.
bool TypeOver(platform::ui::Dialog& dialog, int id, const std::string& text);
bool TypeOver(QWidget& box, const std::string& text);
// Presses one key (with modifiers) while widget, or a control inside it,
// holds the focus; the key goes to the focused control, as a keyboard's does.
bool PressKey(QWidget& widget, int qtKey, const std::string& text = "", Qt::KeyboardModifiers modifiers = {});

// Clicks a grid's cell with the mouse (QTest on the grid's viewport at the
// cell's centre; the grid scrolls the cell into view first, as a user would).
// A modifier (Qt::ControlModifier) is held down during the click.
bool ClickCell(platform::ui::CSSDataWidget& grid, int row, int column, Qt::KeyboardModifiers modifiers = {});
// Double-clicks a grid's cell, which opens its editor when the cell can be
// edited; a modifier (Qt::ControlModifier) is held down during the clicks.
bool DoubleClickCell(platform::ui::CSSDataWidget& grid, int row, int column, Qt::KeyboardModifiers modifiers = {});
// The editor open in a grid's cell, which holds the focus; null when none is open.
QWidget* CellEditor(platform::ui::CSSDataWidget& grid);
// The texts a cell's editor offers to choose from (a plain edit offers none).
std::vector<std::string> EditorChoices(QWidget* editor);
// Picks a row of a data combo with the mouse: a click on the combo's arrow,
// then on the row's cell in the (visible) column of the list that opened,
// the list scrolled to the row first.
bool PickComboRow(platform::ui::CSSDBCombo& combo, int row, int column);
// Picks an item of a plain combo box with the mouse: a click on the combo,
// then on the item in the list that opened.
bool PickComboItem(platform::ui::Dialog& dialog, int id, const std::string& text);
bool PickComboItem(QWidget& combo, const std::string& text);
// Chooses the item at index of a dialog's combo box (its list opened with
// the mouse), list box or tree (its row clicked) or tab control (its tab).
bool PickIndex(platform::ui::Dialog& dialog, int id, int index);
// Clicks a check box or radio button when its state is not checked yet.
bool ClickToCheck(platform::ui::Dialog& dialog, int id, bool checked = true);
bool ClickToCheck(QWidget& button, bool checked = true);
// Clicks a row of a list, tree or table view (scrolled into view first);
// double clicks it with DoubleClickRow. In a list box of a dialog by id.
bool ClickRow(QAbstractItemView& view, int row, int column = 0, Qt::KeyboardModifiers modifiers = {});
bool ClickRow(platform::ui::Dialog& dialog, int id, int row, Qt::KeyboardModifiers modifiers = {});
bool DoubleClickRow(QAbstractItemView& view, int row, int column = 0);
bool DoubleClickRow(platform::ui::Dialog& dialog, int id, int row);
// Clicks a tab of a tab bar (a dialog's tab control by id) at its rectangle.
bool ClickTab(QTabBar& bar, int index);
bool ClickTab(QTabWidget& tabs, int index);
bool ClickTab(platform::ui::Dialog& dialog, int id, int index);
// Chooses a menu item as a user does: the menu-bar item clicked, then each
// item of path in the menu that opened (the mouse moved onto it, clicked).
// An entry names an item by its text without the '&' or by its object name.
// window is the menu bar or a window holding one.
bool ClickMenu(QWidget& window, const std::vector<std::string>& path);
// Right-clicks widget at a point of its own and chooses path in the context
// menu that opens.
bool ClickContextMenuItem(QWidget& widget, QPoint at, const std::vector<std::string>& path);

// Runs run, which may bring up a modal window and wait in it, while act is
// tried every 20 ms until it returns true once (act finds the window shown
// and drives it).
void RunActingOnce(const std::function<void()>& run, const std::function<bool()>& act);

// Processes window events until done() holds or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Right-clicks a control at a point of its own, as a desktop delivers it
// (press, context menu request, release), where no menu is to be chosen:
// a right click on a view's empty background.
bool RightClickAt(QWidget& control, QPoint at);

// Double-clicks a control at a point of its own (press, release, double
// click, release, as a desktop delivers them).
bool DoubleClickAt(QWidget& control, QPoint at, Qt::KeyboardModifiers modifiers = {});

// Drags with the left button from one point of a control to another (its
// coordinates; the end may lie outside it), in MousePress, four MouseMoves
// on the way and MouseRelease.
bool DragFrom(QWidget& control, QPoint from, QPoint to);

// Chooses path in a menu that is open already (one a program popped up
// itself), as ClickMenu does from the menu bar's menu on.
bool ChooseInMenu(QMenu& menu, const std::vector<std::string>& path);

// Moves the mouse, no button held, to a point of a control.
bool HoverAt(QWidget& control, QPoint at);

// The middle of a part of a scroll bar (part: a QStyle::SubControl, such as
// its arrows, the trough on either side of the slider or the slider), as
// the bar's style places it, in the bar's coordinates.
QPoint ScrollBarPlace(QScrollBar& bar, int part);

}  // namespace arrabel::testing

namespace arrabel::testing {

// Types text into a grid's cell as a user does: a double click opens the
// cell's editor (or, where a double click does something else, a click on
// the cell and F2), its text is cleared by keys, the text typed and Enter
// ends the edit. Fails when the cell opens no editor or Enter leaves it open.
enum class OpenCell { DoubleClick, ClickAndF2 };
bool TypeIntoCell(platform::ui::CSSDataWidget& grid, int row, int column, const std::string& text,
                  OpenCell open = OpenCell::DoubleClick);

// Right-clicks widget at a point of its own and reads the context menu that
// opens, each item's text (with its '&') and whether it is enabled, then
// closes it with Escape, as a user who only looks. Empty when no menu opens.
struct MenuEntry {
  std::string text;
  bool enabled = false;
};
std::vector<MenuEntry> ContextMenuEntries(QWidget& widget, QPoint at);

// Closes widget's window as a click on its title bar's close button does:
// the window system's close request, which the window may refuse. Fails
// when no user could reach the title bar (the window not shown, or behind
// a modal window).
bool CloseByTitleBar(QWidget& widget);


// Clicks a tab of a bar too narrow for all its tabs as a user does: the
// bar's scroll arrow towards the tab clicked until the tab shows whole, then
// the tab. A tab already shown is clicked at once.
bool ScrollToTabAndClick(QTabBar& bar, int index);

// Drags with the left button held, as a hand does: pressed at from (in the
// control's coordinates), moved through each point of path, released at the
// last one; held, when given, runs before the release, to read what the
// window shows while the button is down.
bool DragAcross(QWidget& control, QPoint from, const std::vector<QPoint>& path, const std::function<void()>& held = {});

// Clicks a scroll bar's arrow once: forward the one at its end (right or
// down), else the one at its start.
bool ClickScrollArrow(QScrollBar& bar, bool forward = true);

// Right-clicks a window at a place of its own, between its controls, and
// chooses path in the window's context menu that opens.
bool ClickWindowContextMenuItem(QWidget& window, const std::vector<std::string>& path);

}  // namespace arrabel::testing

class QToolBox;

namespace arrabel::testing {

// Clicks an item of a tool box's page, as of a list bar's group: the page's
// caption clicked first when another page is open, then the item's row in
// the page's list, named by its text or its key (its Qt::UserRole data).
bool ClickToolBoxItem(QToolBox& box, int page, const std::string& item);

// The parts of a drag, at points of a control's own: a mouse button
// pressed (refused where no user could reach the point), the mouse moved
// with it held, the button let go. The moves and the release go to the
// widget the press went to, which holds the mouse while a button is down.
bool MousePress(QWidget& control, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = {});
bool MouseMove(QWidget& control, QPoint at, Qt::KeyboardModifiers modifiers = {});
bool MouseRelease(QWidget& control, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = {});
// A key pressed and held down, and let go, while widget or a control inside
// it holds the focus (Ctrl held over a drag).
bool HoldKey(QWidget& widget, int qtKey, Qt::KeyboardModifiers modifiers = {});
bool LetGoKey(QWidget& widget, int qtKey, Qt::KeyboardModifiers modifiers = {});

}  // namespace arrabel::testing
