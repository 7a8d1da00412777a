#pragma once
// Harness helpers for tests of windows (run under Qt's offscreen platform).

#include <qnamespace.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// Types the text into a dialog's control key by key, as a user would (the
// control gets the focus first). "\n" presses Enter, "\b" Backspace.
void TypeInto(platform::ui::Dialog& dialog, int id, const std::string& text);
// Clears an edit the way a user would: select all, then delete.
void ClearByKeys(platform::ui::Dialog& dialog, int id);
// Clicks a dialog's control with the mouse (press and release at its centre).
void ClickOn(platform::ui::Dialog& dialog, int id);
// The same for a control of a window that is no dialog of the layer (the
// main program's logon form).
void TypeInto(QWidget& control, const std::string& text);
void ClearByKeys(QWidget& control);
void ClickOn(QWidget& control);
// A click into a box as the desktop delivers it (the window activated, the
// press seen as the user's), so that the box takes the focus and its focus
// handling runs; ClickOn's press and release reach the control alone and
// move no focus.
void ClickInto(platform::ui::Dialog& dialog, int id);
void ClickInto(QWidget& box);
// Clicks a grid's cell with the mouse (QTest on the grid's viewport at the
// cell's centre; the grid scrolls the cell into view first, as a user would).
// False when the grid has no such cell.
// A modifier (Qt::ControlModifier) is held down during the click.
bool ClickCell(platform::ui::CSSDataWidget& grid, int row, int column, Qt::KeyboardModifiers modifiers = {});
// Double-clicks a grid's cell, which opens its editor when the cell can be edited.
bool DoubleClickCell(platform::ui::CSSDataWidget& grid, int row, int column);
// The editor open in a grid's cell, which holds the focus; null when none is open.
QWidget* CellEditor(platform::ui::CSSDataWidget& grid);
// The texts a cell's editor offers to choose from (a plain edit offers none).
std::vector<std::string> EditorChoices(QWidget* editor);
// Picks a row of a data combo with the mouse: a click on the combo's arrow,
// then on the row's cell in the (visible) column of the list that opened,
// the list scrolled to the row first.
// False when the list did not open or the row is not in it.
bool PickComboRow(platform::ui::CSSDBCombo& combo, int row, int column);
// Sends one key press and release to a widget.
void PressKey(QWidget& widget, int qtKey, const std::string& text = "");

// Runs run, which may bring up a modal window and wait in it, while act is
// tried every 20 ms until it returns true once (act finds the window shown
// and drives it).
void RunActingOnce(const std::function<void()>& run, const std::function<bool()>& act);

// Processes window events until done() holds or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace arrabel::testing
