#include "testing/TestingUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <optional>

#include "platform/ui/Dialog.h"
#include "platform/ui/grid/CellButtons.h"
#include "platform/ui/grid/DataWidgets.h"
#include "testing/TestingCellButtons.h"

namespace arrabel::testing {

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

// Where the keys of a control go: an editable combo box types into its edit.
QWidget* KeyTarget(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) return c->lineEdit();
  if (w && w->focusProxy()) return w->focusProxy();
  return w;
}

// Keys and focus changes reach only the active window, as on a desktop.
void Activate(QWidget* w) {
  QWidget* window = w->window();
  if (QApplication::activeWindow() == window) return;
  window->activateWindow();
  PumpUntil([window] { return QApplication::activeWindow() == window; }, std::chrono::seconds(1));
}

int KeyOf(QChar c) {
  if (c >= 'a' && c <= 'z') return Qt::Key_A + (c.unicode() - 'a');
  if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c.unicode() - 'A');
  if (c >= '0' && c <= '9') return Qt::Key_0 + (c.unicode() - '0');
  if (c == ' ') return Qt::Key_Space;
  return Qt::Key_unknown;
}

}  // namespace

void PressKey(QWidget& widget, int qtKey, const std::string& text) {
  QString t = QString::fromStdString(text);
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, t);
  QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, t);
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
}

void TypeInto(platform::ui::Dialog& dialog, int id, const std::string& text) {
  if (QWidget* w = dialog.Item(id)) TypeInto(*w, text);
}

void TypeInto(QWidget& widget, const std::string& text) {
  QWidget* w = KeyTarget(&widget);
  if (!w) return;
  Activate(w);
  w->setFocus(Qt::OtherFocusReason);
  for (QChar c : QString::fromStdString(text)) {
    if (c == '\n')
      PressKey(*w, Qt::Key_Return, "\r");
    else if (c == '\b')
      PressKey(*w, Qt::Key_Backspace);
    else
      PressKey(*w, KeyOf(c), QString(c).toStdString());
  }
}

void ClearByKeys(platform::ui::Dialog& dialog, int id) {
  if (QWidget* w = dialog.Item(id)) ClearByKeys(*w);
}

void ClearByKeys(QWidget& widget) {
  QWidget* w = KeyTarget(&widget);
  if (!w) return;
  Activate(w);
  w->setFocus(Qt::OtherFocusReason);
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(w, &all);
  PressKey(*w, Qt::Key_Delete);
}

namespace {

void ClickAt(QWidget* w, QPointF at) {
  QPointF global = QPointF(w->mapToGlobal(at.toPoint()));
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

}  // namespace

void ClickOn(platform::ui::Dialog& dialog, int id) {
  if (QWidget* w = dialog.Item(id)) ClickOn(*w);
}

void ClickOn(QWidget& widget) {
  QWidget* w = &widget;
  Activate(w);
  QPointF centre = QPointF(w->rect().center());
  // A check box or radio button answers a click on its box, not anywhere in its row.
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) centre = QPointF(6, w->height() / 2.0);
  ClickAt(w, centre);
}

void ClickInto(platform::ui::Dialog& dialog, int id) {
  if (QWidget* w = dialog.Item(id)) ClickInto(*w);
}

void ClickInto(QWidget& box) {
  Activate(&box);
  QTest::mouseClick(&box, Qt::LeftButton);
}

bool PickComboRow(platform::ui::CSSDBCombo& combo, int row, int column) {
  QToolButton* arrow = combo.findChild<QToolButton*>();
  if (!arrow) return false;
  if (!combo.IsDroppedDown()) ClickAt(arrow, QPointF(arrow->rect().center()));
  if (!PumpUntil([&] { return combo.IsDroppedDown(); })) return false;
  QTableView* table = combo.Table();
  const QModelIndex index = table->model()->index(row, column);
  if (!index.isValid() || table->isColumnHidden(column)) return false;
  // A user scrolls the list to a row below its shown part before clicking it.
  table->scrollTo(index);
  const QRect cell = table->visualRect(index);
  if (cell.isEmpty() || !table->viewport()->rect().contains(cell.center())) return false;
  ClickAt(table->viewport(), QPointF(cell.center()));
  return true;
}

namespace {

// The cell's centre on the grid's viewport, the cell scrolled into view; null when there is no such cell.
std::optional<QPoint> CellCentre(platform::ui::CSSDataWidget& grid, int row, int column) {
  QTableView* table = grid.Table();
  const QModelIndex cell = table->model()->index(row, column);
  if (!cell.isValid() || table->isColumnHidden(column)) return std::nullopt;
  Activate(table->viewport());
  table->scrollTo(cell);
  const QRect rect = table->visualRect(cell);
  if (rect.isEmpty()) return std::nullopt;
  return rect.center();
}

}  // namespace

bool ClickCell(platform::ui::CSSDataWidget& grid, int row, int column, Qt::KeyboardModifiers modifiers) {
  const std::optional<QPoint> at = CellCentre(grid, row, column);
  if (!at) return false;
  QTest::mouseClick(grid.Table()->viewport(), Qt::LeftButton, modifiers, *at);
  return true;
}

bool ClickCellButton(platform::ui::CSSDBGrid& grid, int row, int column) {
  if (!CellCentre(grid, row, column)) return false;
  const QRect button = platform::ui::CellButtonRect(grid, row, column);
  if (button.isEmpty()) return false;
  QTest::mouseClick(grid.Table()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  return true;
}

bool DoubleClickCell(platform::ui::CSSDataWidget& grid, int row, int column) {
  const std::optional<QPoint> at = CellCentre(grid, row, column);
  if (!at) return false;
  QWidget* viewport = grid.Table()->viewport();
  // What a desktop delivers for a double click: press, release, double click, release.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, *at);
  QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, *at);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, *at);
  return true;
}

QWidget* CellEditor(platform::ui::CSSDataWidget& grid) {
  QWidget* viewport = grid.Table()->viewport();
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !viewport->isAncestorOf(focus)) return nullptr;
  while (focus->parentWidget() != viewport) focus = focus->parentWidget();
  return focus;
}

std::vector<std::string> EditorChoices(QWidget* editor) {
  std::vector<std::string> out;
  if (auto* box = qobject_cast<QComboBox*>(editor))
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
  return out;
}

void RunActingOnce(const std::function<void()>& run, const std::function<bool()>& act) {
  bool acted = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!acted) acted = act();
  });
  driver.start(20);
  run();
  driver.stop();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace arrabel::testing
