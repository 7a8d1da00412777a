/*
 * Provides the helpers that the administration tabs share: text rows, grids and the
 * list-with-details layout, moving through a grid by letter keys, filling the privilege list and
 * creating a database. Widgets are made without a parent and get one when their layout is set on a
 * container. Text boxes are handed around as plain QWidget, and TextOf and SetTextOf find out the
 * kind again. Where the database or a grid search raises an ArrabelError, it is shown as a message
 * here and not passed on to the caller.
 */
#include "mainprogram/AdminTabs.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/Ledgerin.h"
#include "mainprogram/Messages.h"

namespace tessaly {
namespace {

class LetterKeys : public QObject {
 public:
  // The grid is the parent, so Qt deletes the filter together with it and the reference in grid_
  // does not outlive the grid.
  LetterKeys(GridControl& grid, std::function<void()> after) : QObject(&grid), grid_(grid), after_(std::move(after)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt numbers the letter keys in one run and gives the same key with or without Shift, so "c"
    // and "C" both arrive as Key_C.
    if (key < Qt::Key_A || key > Qt::Key_Z) return QObject::eventFilter(watched, event);
    bool found = false;
    try {
      // Key_C lies 2 above Key_A, which gives "C". The value of found is not used: a letter
      // without a match is not reported.
      FindGridRow(grid_, "Name", std::string(1, static_cast<char>('A' + (key - Qt::Key_A))), found, false, false);
    } catch (const ArrabelError& e) {
      // Caught here because an exception must not pass through Qt's event handling.
      ShowMessage(e.Description());
    }
    // Runs after a failed search as well, so the caller can bring its details in line with the
    // current row in every case.
    if (after_) after_();
    // Stops the event here; otherwise the table would run its own keyboard search on the same
    // letter.
    return true;
  }

 private:
  GridControl& grid_;
  std::function<void()> after_;
};

}  // namespace

void InstallLetterKeys(GridControl& grid, std::function<void()> after) {
  // The filter sits on the inner table view, which is where the key events arrive.
  grid.Table()->installEventFilter(new LetterKeys(grid, std::move(after)));
}

void CloseQuietly() {
  try {
    // Does nothing when no connection is open, so it can be called from a catch block whether or
    // not the opening had succeeded.
    if (IsDatabaseOpen()) CloseDatabase();
  } catch (const ArrabelError&) {
  }
}

// The label takes the given column and the box the next one, so a second pair in the same row
// starts at column 2. Without a label the box keeps its place and the label's cell stays empty.
QWidget* AddTextRow(QGridLayout& layout, int row, const char* label, const char* name, bool multiLine, int column) {
  QWidget* box = nullptr;
  if (multiLine) {
    auto* edit = new QPlainTextEdit;
    // Tab moves on to the next control as it does in a single-line box, instead of being typed
    // into the text.
    edit->setTabChangesFocus(true);
    edit->setMaximumHeight(48);
    box = edit;
  } else {
    box = new QLineEdit;
  }
  box->setObjectName(name);
  if (label && *label) layout.addWidget(new QLabel(label), row, column);
  layout.addWidget(box, row, column + 1);
  return box;
}

std::string TextOf(QWidget& box) {
  if (auto* line = qobject_cast<QLineEdit*>(&box)) return line->text().toStdString();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(&box)) return plain->toPlainText().toStdString();
  // A widget of another kind reads as empty, and SetTextOf leaves it alone.
  return "";
}

void SetTextOf(QWidget& box, const std::string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(&box)) line->setText(QString::fromStdString(text));
  if (auto* plain = qobject_cast<QPlainTextEdit*>(&box)) plain->setPlainText(QString::fromStdString(text));
}

std::string CutCharacters(const std::string& text, int length) {
  const QString q = QString::fromStdString(text);
  // Counted in code points, so a character outside the basic plane is one.
  const QList<uint> points = q.toUcs4();
  if (points.size() <= length) return text;
  // With three characters, the middle one outside the basic plane, the text has four UTF-16 units
  // but three code points; a length of 2 keeps the first two characters whole.
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), length).toStdString();
}

platform::ui::CSSDBGrid* NewGrid(const char* name, const std::vector<std::pair<std::string, std::string>>& columns,
                                 bool multiSelect) {
  auto* grid = new platform::ui::CSSDBGrid;
  grid->setObjectName(name);
  // The grids take the room their tab has; their own wish would make the
  // window too wide for a small screen.
  grid->setMinimumSize(150, 110);
  grid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  SetGridColumns(*grid, columns);
  grid->Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->Table()->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
  return grid;
}

void PlaceListAndDetails(QWidget* container, QWidget* grid, QWidget* details, const std::vector<TabButton>& buttons) {
  auto* row = new QHBoxLayout;
  for (const TabButton& b : buttons) {
    if (!b.name) {
      row->addStretch();
      continue;
    }
    auto* button = new QPushButton(b.caption);
    button->setObjectName(b.name);
    // A button without a click handler stays unconnected and can be wired later by its object
    // name.
    if (b.click) QObject::connect(button, &QPushButton::clicked, b.click);
    row->addWidget(button);
  }
  auto* right = new QVBoxLayout;
  right->addWidget(details);
  right->addLayout(row);
  right->addStretch();
  auto* layout = new QHBoxLayout(container);
  // The stretches 1 and 2 give the list a third of the spare width and the details two thirds.
  layout->addWidget(grid, 1);
  layout->addLayout(right, 2);
}

void FillPrivilegeObjects(GridControl& grid, bool withMark) {
  // The old rows go before the database is opened, so after an error the list is empty or partly
  // filled, not out of date.
  RemoveAllRows(grid);
  try {
    OpenDatabase();
    for (int type = 1; type <= 5; ++type) {
      long id = 0;
      std::string name;
      // The id carries the position: each type starts from 0, every call replaces it with the next
      // object's id, and 0 coming back ends the type.
      for (NextPrivilegeObject(id, name, type); id != 0; NextPrivilegeObject(id, name, type)) {
        std::vector<std::string> cells = {std::to_string(id), name, std::to_string(type)};
        if (withMark) cells.push_back("0");
        grid.AddItem(JoinFields(cells));
      }
    }
    CloseQuietly();
  } catch (const ArrabelError& e) {
    // Closes first, so the connection is not held open while the message is on the screen.
    CloseQuietly();
    ShowMessage("Error filling Available Priveleges list: " + e.Description());
  }
}

void CreateDatabase(bool& created, long& id) {
  // One number carries three outcomes: -1 for cancelled, 0 for failed, and otherwise the new id,
  // so an answer of 12 sets created to true and id to 12.
  const long answer = ledgerin::CreateCustomerDatabase();
  if (answer == -1) return;
  if (answer == 0) {
    ShowMessage(std::string("Database creation was not successful.") + "\r" +
                "Please verify that the administrator userid and password were correct.");
    created = false;
    id = 0;
    return;
  }
  created = true;
  id = answer;
}

}  // namespace tessaly
