/*
 * Builds a Qt dialog from a template table and gives it the behavior of a Windows dialog: controls
 * addressed by number, command and notification handlers, and messages. The constructor calls
 * Build, which makes each row's widget, records it in entries_ by id, wires its signals and lays
 * everything out. From then on signals end in Command or Notify, which look up handlers_ by id and
 * code. The flags modeless_, running_ and destroyed_ decide how a dialog ends and whether late
 * events still count. The counter quiet_ mutes selection notifications while the list methods
 * change a control themselves.
 */
#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <typeinfo>

#include "platform/core/CrashLog.h"
#include "platform/ui/DialogParts.h"
#include "platform/ui/Help.h"
#include "platform/ui/UiServices.h"

namespace platform::ui {

namespace {

// Names of dynamic widget properties. The first holds a control's text with its '&' marks, which
// ItemText falls back to; the second holds the length limit of a multi-line edit, for which Qt has
// no setting of its own.
const char* const kRawText = "arrabelText";
const char* const kMaxChars = "arrabelMaxChars";

std::mutex g_classMutex;
// The map is created at the first call, so a class can be registered during static initialization,
// whatever the order of the source files. Callers hold g_classMutex while they use it.
std::map<std::string, ControlFactory>& Classes() {
  static std::map<std::string, ControlFactory> classes;
  return classes;
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
std::string S(const QString& s) {
  return s.toStdString();
}

// The system's static texts hide a single '&' and show "&&" as '&'.
QString WithoutMnemonic(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    // Skips the mark and copies what follows: "A && &B" becomes "A & B". A '&' at the very end has
    // nothing after it and is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The kinds that a label directly before them captions when a dialog is laid out in table order.
bool IsField(ControlKind k) {
  switch (k) {
    case ControlKind::Edit:
    case ControlKind::MultiLineEdit:
    case ControlKind::ReadOnlyEdit:
    case ControlKind::ComboBox:
    case ControlKind::DropDownList:
    case ControlKind::ListBox:
    case ControlKind::Tree:
    case ControlKind::ProgressBar:
    case ControlKind::Custom:
      return true;
    default:
      return false;
  }
}

bool IsButton(ControlKind k) {
  return k == ControlKind::PushButton || k == ControlKind::DefaultButton;
}
bool IsContainer(ControlKind k) {
  return k == ControlKind::GroupBox || k == ControlKind::Panel3D || k == ControlKind::Frame;
}
// The kinds that may take extra height in the table-order layout; GrowsDown then asks the widget
// itself.
bool Grows(ControlKind k) {
  return k == ControlKind::MultiLineEdit || k == ControlKind::ListBox || k == ControlKind::Tree ||
         k == ControlKind::Custom;
}

// A custom control of one line's height (a data combo) takes no share of
// the room a dialog grows by; lists and grids do.
bool GrowsDown(const QWidget* w) {
  // Tests one bit of the policy: Expanding and MinimumExpanding contain it, Fixed and Preferred do
  // not.
  return w->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag;
}

// Multi-line edits hand their text out with the system's CR LF line ends.
QString ToCrLf(const QString& text) {
  QString out = text;
  // Existing CR LF pairs are reduced first; otherwise the next step would turn "a\r\nb" into
  // "a\r\r\nb".
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  out.replace('\n', QLatin1String("\r\n"));
  return out;
}
QString FromCrLf(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return out;
}

// Expects items already in order without regard to case. Equal texts are passed over, so a new "A"
// goes behind an existing "a", and "B" between "a" and "C" gets index 1.
int SortedIndex(const QStringList& items, const QString& text) {
  int i = 0;
  while (i < items.size() && items[i].compare(text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

QStringList ComboItems(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

QStringList ListItems(QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

}  // namespace

void RegisterControlClass(const std::string& className, ControlFactory factory) {
  std::lock_guard lock(g_classMutex);
  // Registering a class name again replaces its earlier factory.
  Classes()[className] = std::move(factory);
}

// --- Construction ---

Dialog::Dialog(const DialogTemplate& dialogTemplate, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(dialogTemplate.caption));
  Build(dialogTemplate);
  // A WM_COMMAND message takes the same way as a click. The low word of w is the control's id; the
  // high word is not looked at.
  OnMessage(WM_COMMAND, [this](WPARAM w, LPARAM) -> LRESULT {
    Command(static_cast<int>(LoWord(w)));
    return 0;
  });
  // Closing counts as Cancel, so a handler for IDCANCEL or an override of OnCancel decides whether
  // the dialog really ends.
  OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    Command(IDCANCEL);
    return 0;
  });
  OnMessage(WM_TIMER, [this](WPARAM w, LPARAM) -> LRESULT {
    OnTimer(static_cast<unsigned>(w));
    return 0;
  });
}

Dialog::~Dialog() {
  // The message handlers set in the constructor capture this, so the window is detached before the
  // object goes. After DestroyWindow this is a second call.
  DetachMessageWindow(this);
}

// Makes the widget for one template row as a child of the dialog, which then owns it. previous is
// the widget of the row before, or null for the first row; radio buttons and up-downs depend on
// it, so the order of the rows matters.
QWidget* Dialog::MakeControl(const DialogControl& row, QWidget* previous) {
  const unsigned o = row.options;
  QWidget* w = nullptr;
  switch (row.kind) {
    case ControlKind::Label: {
      auto* l = new QLabel(this);
      // Plain text keeps a caption with angle brackets from being read as rich text.
      l->setTextFormat(Qt::PlainText);
      l->setText(WithoutMnemonic(Q(row.text)));
      if (o & AlignCenter) l->setAlignment(Qt::AlignCenter);
      if (o & AlignRight) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (o & Sunken) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      // A static text placed in a rectangle wraps at its words, as the
      // templates' texts expect.
      if (!row.place.IsEmpty()) l->setWordWrap(true);
      w = l;
      break;
    }
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
      auto* e = new QLineEdit(Q(row.text), this);
      e->setReadOnly(row.kind == ControlKind::ReadOnlyEdit || (o & ReadOnly));
      if (o & Password) e->setEchoMode(QLineEdit::Password);
      // The validator governs typing, not setText. It accepts an empty field but no sign, so "-5"
      // cannot be typed.
      if (o & EditNumber) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
      if (o & AlignCenter) e->setAlignment(Qt::AlignCenter);
      if (o & AlignRight) e->setAlignment(Qt::AlignRight);
      w = e;
      break;
    }
    case ControlKind::MultiLineEdit: {
      auto* e = new QPlainTextEdit(FromCrLf(Q(row.text)), this);
      e->setReadOnly(o & ReadOnly);
      // Tab moves on to the next control instead of entering a tab character.
      e->setTabChangesFocus(true);
      w = e;
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultButton: {
      auto* b = new QPushButton(Q(row.text), this);
      b->setDefault(row.kind == ControlKind::DefaultButton);
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* c = new QCheckBox(Q(row.text), this);
      c->setChecked(o & Checked);
      w = c;
      break;
    }
    case ControlKind::RadioButton: {
      auto* r = new QRadioButton(Q(row.text), this);
      // A group runs on until a row has the Group option or a row of another kind comes between:
      // radio 10, radio 11, a label and radio 12 give the groups {10, 11} and {12}.
      bool startsGroup = (o & Group) || radioGroups_.empty() || !previous || !qobject_cast<QRadioButton*>(previous);
      // Each group needs its own QButtonGroup, since Qt would otherwise treat the radio buttons of
      // one parent as a single exclusive set.
      if (startsGroup) radioGroups_.push_back({{}, new QButtonGroup(this)});
      radioGroups_.back().first.push_back(row.id);
      radioGroups_.back().second->addButton(r);
      // Set after the button has joined its group, so that of several rows marked Checked the last
      // one wins.
      r->setChecked(o & Checked);
      w = r;
      break;
    }
    case ControlKind::GroupBox:
      w = new QGroupBox(Q(row.text), this);
      break;
    case ControlKind::ComboBox:
    case ControlKind::DropDownList: {
      auto* c = new QComboBox(this);
      c->setEditable(row.kind == ControlKind::ComboBox);
      // Without this, Enter in the edit part would add the typed text to the list.
      c->setInsertPolicy(QComboBox::NoInsert);
      if (c->isEditable()) {
        // Qt's default completer would complete the text while the user types.
        c->setCompleter(nullptr);
        c->setEditText(Q(row.text));
      }
      w = c;
      break;
    }
    case ControlKind::ListBox: {
      auto* l = new QListWidget(this);
      l->setSelectionMode((o & MultiSelect) ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
      w = l;
      break;
    }
    case ControlKind::Tree: {
      auto* t = new QTreeWidget(this);
      t->setHeaderHidden(true);
      t->setColumnCount(1);
      if (o & MultiSelect) t->setSelectionMode(QAbstractItemView::ExtendedSelection);
      w = t;
      break;
    }
    case ControlKind::TabControl: {
      auto* t = new QTabBar(this);
      t->setExpanding(false);
      t->setDrawBase(true);
      // Its tabs come later; keep the row a tab's height meanwhile.
      t->addTab(QStringLiteral("X"));
      t->setMinimumHeight(t->sizeHint().height());
      t->removeTab(0);
      w = t;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* p = new QProgressBar(this);
      p->setRange(0, 100);
      p->setValue(0);
      p->setTextVisible(false);
      w = p;
      break;
    }
    case ControlKind::UpDown: {
      auto* u = new UpDownControl(this);
      // An up-down attaches to a line edit in the row directly before it; after any other widget
      // it stays without a buddy. NoBuddyInt is a negative option, hence the inversion.
      if (auto* buddy = qobject_cast<QLineEdit*>(previous)) u->SetBuddy(buddy, !(o & NoBuddyInt));
      w = u;
      break;
    }
    case ControlKind::Panel3D:
    case ControlKind::Frame: {
      auto* f = new QFrame(this);
      if (row.kind == ControlKind::Panel3D) {
        f->setFrameStyle(QFrame::Panel | ((o & Sunken) ? QFrame::Sunken : QFrame::Raised));
        f->setLineWidth(2);
      } else {
        f->setFrameStyle(QFrame::Box | QFrame::Plain);
      }
      w = f;
      break;
    }
    case ControlKind::Custom: {
      ControlFactory factory;
      {
        // The lock covers the lookup alone. The factory is copied out and called after the
        // release, because one that registers a class or builds another dialog would otherwise
        // block on this non-recursive mutex.
        std::lock_guard lock(g_classMutex);
        auto it = Classes().find(row.className);
        if (it != Classes().end()) factory = it->second;
      }
      if (factory) w = factory(row, this);
      if (!w) {
        // An unknown class still takes its place, so the rest of the dialog works.
        auto* l = new QLabel(Q(row.className), this);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setAlignment(Qt::AlignCenter);
        w = l;
      }
      // Whatever parent the factory chose, the widget ends up as a child of this dialog.
      w->setParent(this);
      break;
    }
  }
  // Labels show their text without the marks, so the original is kept here for Build and ItemText
  // to work with.
  w->setProperty(kRawText, Q(row.text));
  // Gives id 1001 the object name "control1001". Rows with IDC_STATIC share one id and get no
  // name.
  if (row.id != IDC_STATIC) w->setObjectName(QStringLiteral("control%1").arg(row.id));
  if (o & Disabled) w->setEnabled(false);
  return w;
}

// Works in three steps: make and wire all widgets, arrange them, then hide and size. The
// arrangement comes from the template's rectangles if there are any, otherwise from the order of
// the rows.
void Dialog::Build(const DialogTemplate& t) {
  QWidget* previous = nullptr;
  std::vector<std::pair<DialogControl, QWidget*>> made;
  for (const DialogControl& row : t.controls) {
    QWidget* w = MakeControl(row, previous);
    previous = w;
    made.push_back({row, w});
    // The first row with an id owns it. A later row with the same id is kept in statics_, so Item
    // does not find it, although its signals still report that id.
    if (row.id == IDC_STATIC || entries_.count(row.id)) {
      statics_.push_back(w);
    } else {
      entries_[row.id] = {row, w};
    }
    // Comes after the entry is stored, because Wire reads the Uppercase option through Find.
    Wire(row.id, w, row.kind);
  }

  DialogBaseUnits units(font());
  QSize design(units.X(t.cx), units.Y(t.cy));
  // One row with a rectangle is enough to treat the whole template as placed.
  bool placed =
      std::any_of(t.controls.begin(), t.controls.end(), [](const DialogControl& c) { return !c.place.IsEmpty(); });
  if (placed) {
    auto* layout = new DialogUnitLayout(this, design);
    for (auto& [row, w] : made) layout->Add(w, row.place);
    // In a placed dialog frames and their contents are siblings, so a frame listed late would
    // cover its controls and take their clicks.
    for (auto& [row, w] : made)
      if (IsContainer(row.kind)) w->lower();
  } else {
    // Rows of each container in table order; the dialog itself is container 0.
    std::map<int, QWidget*> containers;
    for (auto& [row, w] : made)
      if (IsContainer(row.kind) && row.id != IDC_STATIC) containers[row.id] = w;
    std::map<int, std::vector<size_t>> rowsOf;
    for (size_t i = 0; i < made.size(); ++i) {
      int in = made[i].first.in;
      // A row that names an unknown container falls back to the dialog itself, so that it still
      // appears.
      rowsOf[containers.count(in) ? in : 0].push_back(i);
    }
    // Lays out one container and calls itself for nested ones. Column 0 holds captions, column 1
    // the fields and the spare width, column 2 the up-downs. One pass may use several rows, which
    // is why the branches advance k themselves.
    std::function<QGridLayout*(int)> layOut = [&](int container) {
      auto* grid = new QGridLayout;
      grid->setColumnStretch(1, 1);
      // The reference stays valid while nested calls index the same map, since a std::map does not
      // move its elements when it grows.
      const std::vector<size_t>& rows = rowsOf[container];
      int r = 0;
      for (size_t k = 0; k < rows.size(); ++k) {
        const DialogControl& row = made[rows[k]].first;
        QWidget* w = made[rows[k]].second;
        auto next = [&](size_t ahead) -> const std::pair<DialogControl, QWidget*>* {
          return k + ahead < rows.size() ? &made[rows[k + ahead]] : nullptr;
        };
        auto upDownAfter = [&](size_t ahead) {
          const auto* n = next(ahead);
          return n && n->first.kind == ControlKind::UpDown ? n->second : nullptr;
        };
        // For a label, an edit and an up-down at k = 0, the first two fill columns 0 and 1 and k
        // becomes 1. upDownAfter(1) then finds row 2, which goes to column 2, k becomes 2, and the
        // loop goes on with row 3.
        if (row.kind == ControlKind::Label && next(1) && IsField(next(1)->first.kind)) {
          QWidget* field = next(1)->second;
          // Beside a tall field the caption stands at the top instead of in the middle.
          grid->addWidget(w, r, 0, Grows(next(1)->first.kind) ? Qt::AlignTop : Qt::Alignment());
          grid->addWidget(field, r, 1);
          if (auto* l = qobject_cast<QLabel*>(w)) {
            // With a buddy the label handles '&' itself: it underlines the letter and Alt with
            // that letter focuses the field. It therefore gets back the text that MakeControl had
            // stripped of its marks.
            l->setBuddy(field);
            l->setText(Q(row.text));
            l->setTextFormat(Qt::PlainText);
          }
          if (Grows(next(1)->first.kind) && GrowsDown(field)) grid->setRowStretch(r, 1);
          ++k;
          if (QWidget* ud = upDownAfter(1)) {
            grid->addWidget(ud, r, 2);
            ++k;
          }
        } else if (IsField(row.kind)) {
          QWidget* ud = upDownAfter(1);
          // A field without a caption takes the full width, less the last column if an up-down
          // follows.
          grid->addWidget(w, r, 0, 1, ud ? 2 : 3);
          if (ud) {
            grid->addWidget(ud, r, 2);
            ++k;
          }
          if (Grows(row.kind) && GrowsDown(w)) grid->setRowStretch(r, 1);
        } else if (IsButton(row.kind)) {
          // Consecutive buttons share one line, pushed to the right by the stretch in front of
          // them.
          auto* line = new QHBoxLayout;
          line->addStretch(1);
          line->addWidget(w);
          while (next(1) && IsButton(next(1)->first.kind)) {
            line->addWidget(next(1)->second);
            ++k;
          }
          grid->addLayout(line, r, 0, 1, 3);
        } else if (IsContainer(row.kind) && rowsOf.count(row.id) && row.id != IDC_STATIC && container != row.id) {
          QGridLayout* inner = layOut(row.id);
          // Installing the layout makes the inner widgets children of w, so hiding or disabling a
          // group box also affects its contents.
          w->setLayout(inner);
          grid->addWidget(w, r, 0, 1, 3);
        } else {
          grid->addWidget(w, r, 0, 1, 3);
        }
        ++r;
      }
      return grid;
    };
    setLayout(layOut(0));
  }
  // Done before the size is taken, since a QGridLayout reserves no room for hidden widgets.
  for (auto& [row, w] : made)
    if (row.options & Hidden) w->setHidden(true);
  // A placed template's layout knows its size (the template's, short of a
  // band below the bottom-most control); one laid out in table order takes
  // at least the template's size.
  resize(placed ? layout()->sizeHint() : layout()->sizeHint().expandedTo(design));
}

// Returns the widget in column 0 of the field's row. The result is null if the field is not
// directly in this grid or does not start in column 1, as with a field that has no caption.
QWidget* CaptionBefore(const QGridLayout& grid, QWidget* field) {
  const int index = field ? grid.indexOf(field) : -1;
  if (index < 0) return nullptr;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid.getItemPosition(index, &row, &column, &rows, &columns);
  QLayoutItem* caption = column == 1 ? grid.itemAtPosition(row, 0) : nullptr;
  return caption ? caption->widget() : nullptr;
}

// Moves the row of control id and all rows below it into a new grid to the right of the rest. With
// first = 5, rows 5 and 6 become rows 0 and 1 of the second column. Nothing happens unless the
// dialog has a grid layout that holds the control directly.
void Dialog::MoveRowsToSecondColumn(int id) {
  auto* grid = qobject_cast<QGridLayout*>(layout());
  QWidget* w = Item(id);
  const int index = grid && w ? grid->indexOf(w) : -1;
  if (index < 0) return;
  int first = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(index, &first, &column, &rows, &columns);
  struct Moved {
    QLayoutItem* item;
    int row, column, rows, columns;
  };
  std::vector<Moved> moved;
  // takeAt shifts the indexes of later items, so the loop runs from the end. The items are thus
  // gathered in reverse, and the loop that adds them walks backwards to restore their order.
  for (int i = grid->count() - 1; i >= 0; --i) {
    int r = 0, c = 0, rs = 0, cs = 0;
    grid->getItemPosition(i, &r, &c, &rs, &cs);
    if (r >= first) moved.push_back({grid->takeAt(i), r - first, c, rs, cs});
  }
  auto* second = new QGridLayout;
  second->setColumnStretch(1, 1);
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    second->addItem(it->item, it->row, it->column, it->rows, it->columns);
    // The stretch is still stored under the old row number, hence the offset.
    const int stretch = grid->rowStretch(it->row + first);
    if (stretch > 0) second->setRowStretch(it->row, stretch);
  }
  // The emptied rows would otherwise keep claiming a share of the height.
  for (int r = first; r < grid->rowCount(); ++r) grid->setRowStretch(r, 0);
  // An extra row at the end takes the spare height and keeps the moved rows together at the top.
  second->setRowStretch(second->rowCount(), 1);
  // Column 3 is the first one that Build leaves free. The new grid spans the rows that stayed, and
  // at least one row if all of them moved.
  grid->addLayout(second, 0, 3, std::max(1, first), 1);
  grid->setColumnStretch(3, 1);
  adjustSize();
}

// Connects a widget's signals to Command or Notify under its id. The filter installed first feeds
// eventFilter, which reports focus changes and handles Enter.
void Dialog::Wire(int id, QWidget* w, ControlKind kind) {
  w->installEventFilter(this);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    connect(b, &QAbstractButton::clicked, this, [this, id] {
      if (!destroyed_) Command(id);
    });
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    connect(e, &QLineEdit::textChanged, this, [this, id] { Notify(id, Notification::Changed); });
    auto* row = Find(id);
    // The option is read from the entry stored under this id, so a row without an entry of its own
    // has none to give.
    if (row && (row->row.options & Uppercase)) {
      // textEdited comes from typing and not from setText, so replacing the text here does not
      // call this handler again. setText moves the cursor to the end, so its position is saved and
      // put back.
      connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
        QString upper = text.toUpper();
        if (upper == text) return;
        int pos = e->cursorPosition();
        e->setText(upper);
        e->setCursorPosition(pos);
      });
    }
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    connect(p, &QPlainTextEdit::textChanged, this, [this, id, p] {
      int max = p->property(kMaxChars).toInt();
      // Cutting the text raises textChanged again, and that nested pass sends the notification,
      // hence the return without one. With a limit of 5, "abcdef" becomes "abcde" with the cursor
      // at its end.
      if (max > 0 && p->toPlainText().size() > max) {
        QTextCursor c = p->textCursor();
        p->setPlainText(p->toPlainText().left(max));
        c.movePosition(QTextCursor::End);
        p->setTextCursor(c);
        return;
      }
      Notify(id, Notification::Changed);
    });
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    connect(c, &QComboBox::currentIndexChanged, this, [this, id] {
      // Selections made by the dialog's own methods raise quiet_ and are not reported; the user's
      // choices are.
      if (!quiet_) Notify(id, Notification::SelChange);
    });
    if (c->lineEdit()) {
      // The edit part of a combo box is a widget of its own that receives focus and keys, so it
      // needs the filter too.
      c->lineEdit()->installEventFilter(this);
      connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, id] { Notify(id, Notification::Changed); });
    }
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    connect(l, &QListWidget::itemSelectionChanged, this, [this, id] {
      if (!quiet_) Notify(id, Notification::SelChange);
    });
    connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { Notify(id, Notification::DoubleClicked); });
  } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
    connect(t, &QTreeWidget::currentItemChanged, this, [this, id] {
      if (!quiet_) Notify(id, Notification::SelChange);
    });
    connect(t, &QTreeWidget::itemDoubleClicked, this, [this, id] { Notify(id, Notification::DoubleClicked); });
  } else if (auto* tab = qobject_cast<QTabBar*>(w)) {
    connect(tab, &QTabBar::currentChanged, this, [this, id] {
      if (!quiet_) Notify(id, Notification::SelChange);
    });
  } else if (auto* u = qobject_cast<UpDownControl*>(w)) {
    connect(u, &UpDownControl::Moved, this, [this, id] { Notify(id, Notification::Changed); });
  }
  (void)kind;
}

// --- Running ---

bool Dialog::OnInitDialog() {
  // Fills the controls from the members; an override that skips this call has to fill them itself.
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  // If a check fails, the dialog stays open with the focus where the exchange put it.
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() {
  EndDialog(IDCANCEL);
}

void Dialog::OnTimer(unsigned) {}

void Dialog::PostNcDestroy() {
  // A dialog started with Create deletes itself and so must live on the heap; a modal one stays
  // with its caller. The deletion waits for the event loop, so handlers still on the stack can
  // return first.
  if (modeless_) deleteLater();
}

int Dialog::DoModal() {
  // The flags are reset so that one object can be run several times.
  modeless_ = false;
  destroyed_ = false;
  endedEarly_ = false;
  OnInitDialog();
  // OnInitDialog may already have called EndDialog. No event loop was running then, so the result
  // was stored and the dialog is never shown.
  if (endedEarly_) return earlyResult_;
  ModalCursor arrow;
  setWindowModality(Qt::ApplicationModal);
  running_ = true;
  int result = exec();
  running_ = false;
  return result;
}

// Starts the dialog without a loop of its own, as a child widget if a parent is given and as a
// window otherwise. A false result means that OnInitDialog ended the dialog, which by default is
// then due for deletion. This method does not show the window.
bool Dialog::Create(QWidget* parent) {
  modeless_ = true;
  if (parent)
    setParent(parent, Qt::Widget);
  else
    setWindowFlags(Qt::Window);
  OnInitDialog();
  return !destroyed_;
}

// Ends the dialog according to its state: a modeless one is destroyed and the result dropped, a
// running modal one leaves exec with the result, and one still in OnInitDialog stores it for
// DoModal.
void Dialog::EndDialog(int result) {
  if (modeless_) {
    DestroyWindow();
  } else if (running_) {
    done(result);
  } else {
    endedEarly_ = true;
    earlyResult_ = result;
  }
}

bool Dialog::DestroyWindow() {
  if (destroyed_) return false;
  // Set first, so that focus changes caused by hiding no longer reach the handlers and a nested
  // call returns at once.
  destroyed_ = true;
  DetachMessageWindow(this);
  hide();
  // An MDI frame holds on to its inner widget, so it must let go before the dialog leaves its
  // parent.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); frame && frame->widget() == this)
    frame->setWidget(nullptr);
  setParent(nullptr);
  // Comes last because it may arrange for the object's deletion; no member is touched afterwards.
  PostNcDestroy();
  return true;
}

namespace {

// What a crash line names: the window's class and the control's id.
void NoteHandler(const Dialog& dialog, const char* kind, int id, int code) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, "%s id %d code %d", typeid(dialog).name(), id, code);
  // snprintf returns the length the full text would have had, which can exceed the buffer; the
  // view is cut to the 159 characters that fit.
  if (n > 0) platform::NoteRunning(kind, std::string_view(text, std::min<std::size_t>(n, sizeof text - 1)));
}

}  // namespace

// Runs the handler registered for a click on id. Without one, IDOK and IDCANCEL go to OnOK and
// OnCancel, and any other id does nothing.
void Dialog::Command(int id) {
  // A modal dialog that was destroyed inside exec keeps accepting commands until exec returns.
  if (destroyed_ && !running_) return;
  NoteHandler(*this, "command", id, 0);
  auto it = handlers_.find({id, Notification::Clicked});
  if (it != handlers_.end()) {
    // A copy, because the handler may replace or remove its own entry through On while it runs.
    Handler h = it->second;
    RunHandler(this, h);
  } else if (id == IDOK) {
    RunHandler(this, [this] { OnOK(); });
  } else if (id == IDCANCEL) {
    RunHandler(this, [this] { OnCancel(); });
  }
}

// Qt's own ways to accept or reject, such as Escape, become commands and so meet the same handlers
// as the buttons. EndDialog uses done instead, so ending the dialog does not lead back here.
void Dialog::accept() {
  Command(IDOK);
}
void Dialog::reject() {
  Command(IDCANCEL);
}

// --- Help ---

namespace {

// Hands F1 pressed in a control, or in a widget inside one, to the dialog
// before the control's own key handling: a grid or a combo would take the
// key and drop it.
class HelpKeyWatcher : public QObject {
 public:
  HelpKeyWatcher(QObject* parent, std::function<bool(QWidget*)> onHelpKey)
      : QObject(parent), onHelpKey_(std::move(onHelpKey)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1)
      if (auto* w = qobject_cast<QWidget*>(watched)) return onHelpKey_(w);
    return false;
  }

 private:
  std::function<bool(QWidget*)> onHelpKey_;
};

}  // namespace

void Dialog::SetHelpContext(int topic, HelpFileSource helpFile) {
  help_ = {topic, helpFile};
  // The help file is asked for when help is wanted, not now. Calling this method again replaces
  // topic and source.
  SetMessageHandler(this, WM_HELP, [this](WPARAM, LPARAM) -> LRESULT {
    if (help_.helpFile) ShowHelpTopic(help_.helpFile(), help_.topic);
    return 1;
  });
  for (auto& [id, e] : entries_) WatchForHelp(e.widget);
}

void Dialog::SetItemHelpContext(int id, int topic, HelpFileSource helpFile) {
  itemHelp_[id] = {topic, helpFile};
  if (const Entry* e = Find(id)) WatchForHelp(e->widget);
}

void Dialog::WatchForHelp(QWidget* w) {
  if (!w) return;
  if (!helpWatcher_) helpWatcher_ = new HelpKeyWatcher(this, [this](QWidget* at) { return HelpFromControl(at); });
  // Qt asks the filter installed last first, so the watcher sees F1 before the dialog's own
  // filter. Installing it again on the same widget does not make it run twice.
  w->installEventFilter(helpWatcher_);
  // Covers the inner widgets that exist now; widgets created later inside the control are not
  // watched.
  for (QWidget* inner : w->findChildren<QWidget*>()) inner->installEventFilter(helpWatcher_);
}

// The control's own topic comes before the dialog's. An entry without a help file still uses up
// the key. A negative dialog topic means there is none, and false lets the control handle F1
// itself.
bool Dialog::HelpFromControl(QWidget* w) {
  if (destroyed_) return false;
  auto it = itemHelp_.find(ControlOf(w));
  if (it != itemHelp_.end()) {
    if (it->second.helpFile) ShowHelpTopic(it->second.helpFile(), it->second.topic);
    return true;
  }
  if (help_.topic < 0) return false;
  SendMessage(this, WM_HELP);
  return true;
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    SendMessage(this, WM_HELP);
    return;
  }
  QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  // The close box asks the dialog, as WM_CLOSE does; the handler decides.
  event->ignore();
  if (!destroyed_) SendMessage(this, WM_CLOSE);
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type type = event->type();
  if (type == QEvent::FocusIn || type == QEvent::FocusOut || type == QEvent::KeyPress) {
    // Maps an inner widget to its control, for instance the edit part of a combo box to the
    // combo's id. The result is 0 for the dialog itself and for controls without an entry.
    int control = ControlOf(qobject_cast<QWidget*>(watched));
    if (const Entry* found = control ? Find(control) : nullptr) {
      const int id = control;
      const Entry& e = *found;
      if (type == QEvent::KeyPress) {
        // Enter in a multi-line edit without WantReturn presses the default button.
        auto* key = static_cast<QKeyEvent*>(event);
        if (e.row.kind == ControlKind::MultiLineEdit && !(e.row.options & WantReturn) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ControlModifier)) {
          // If no default button is visible and enabled, the key goes on to the edit and starts a
          // new line, as it does with Ctrl held.
          for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault() && b->isEnabled() && b->isVisible()) {
              b->click();
              return true;
            }
        }
        return false;
      }
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Opening a popup, such as a combo's list or a context menu, moves the focus for a moment
      // and does not count as leaving the control.
      if (reason == Qt::PopupFocusReason) return false;
      Notify(id, type == QEvent::FocusIn ? Notification::SetFocus : Notification::KillFocus);
      return false;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool Dialog::UpdateData(bool save) {
  // Each call uses a fresh exchange, so an earlier failure does not carry over.
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.Failed();
}

// --- Notifications ---

void Dialog::On(int id, Notification code, Handler handler) {
  // There is one handler per id and code: a new one replaces the old, and an empty one removes it.
  if (handler)
    handlers_[{id, code}] = std::move(handler);
  else
    handlers_.erase({id, code});
}

// Registers for the code that Wire sends when a control of this kind changes. Typing in an
// editable combo box is sent as Changed and is not covered here. An unknown id counts as Custom
// and gets Changed.
void Dialog::OnChange(int id, Handler handler) {
  Notification code = Notification::Changed;
  switch (KindOf(id)) {
    case ControlKind::ComboBox:
    case ControlKind::DropDownList:
    case ControlKind::ListBox:
    case ControlKind::Tree:
    case ControlKind::TabControl:
      code = Notification::SelChange;
      break;
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      code = Notification::Clicked;
      break;
    default:
      break;
  }
  On(id, code, std::move(handler));
}

void Dialog::Notify(int id, Notification code) {
  if (destroyed_ || id == IDC_STATIC) return;
  auto it = handlers_.find({id, code});
  if (it == handlers_.end()) return;
  NoteHandler(*this, "notification", id, static_cast<int>(code));
  Handler h = it->second;
  RunHandler(this, h);
}

void Dialog::OnMessage(unsigned message, MessageHandler handler) {
  SetMessageHandler(this, message, std::move(handler));
}

unsigned Dialog::SetTimer(unsigned id, unsigned ms) {
  return platform::ui::SetTimer(this, id, ms);
}
bool Dialog::KillTimer(unsigned id) {
  return platform::ui::KillTimer(this, id);
}

std::string Dialog::Title() const {
  return S(windowTitle());
}
void Dialog::SetTitle(const std::string& title) {
  setWindowTitle(Q(title));
}

// --- Controls by id ---

const Dialog::Entry* Dialog::Find(int id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

QWidget* Dialog::Item(int id) const {
  const Entry* e = Find(id);
  return e ? e->widget : nullptr;
}

ControlKind Dialog::KindOf(int id) const {
  const Entry* e = Find(id);
  return e ? e->row.kind : ControlKind::Custom;
}

std::vector<int> Dialog::ItemIds() const {
  std::vector<int> ids;
  for (auto& [id, e] : entries_) ids.push_back(id);
  return ids;
}

// Reads the text in the way of each widget type. A type without a branch of its own, such as a
// label, returns the stored text, '&' marks included.
std::string Dialog::ItemText(int id) const {
  QWidget* w = Item(id);
  if (!w) return "";
  if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return S(ToCrLf(p->toPlainText()));
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return S(g->title());
  if (auto* c = qobject_cast<QComboBox*>(w)) return S(c->currentText());
  // Takes the current item, which in a list is not necessarily a selected one.
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentItem() ? S(l->currentItem()->text()) : "";
  if (auto* t = qobject_cast<QTabBar*>(w)) return t->currentIndex() >= 0 ? S(t->tabText(t->currentIndex())) : "";
  if (auto* u = qobject_cast<UpDownControl*>(w)) return std::to_string(u->Pos());
  return S(w->property(kRawText).toString());
}

void Dialog::SetItemText(int id, const std::string& text) {
  QWidget* w = Item(id);
  if (!w) return;
  QString t = Q(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    p->setPlainText(FromCrLf(t));
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    ++quiet_;
    // In a drop-down list the text selects the item equal to it without regard to case; if there
    // is none, findText returns -1 and the selection is cleared.
    if (c->isEditable())
      c->setEditText(t);
    else
      c->setCurrentIndex(c->findText(t, Qt::MatchFixedString));
    --quiet_;
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    // A label with a buddy interprets the marks itself; others must show the text without them.
    l->setText(l->buddy() ? t : WithoutMnemonic(t));
  } else if (auto* u = qobject_cast<UpDownControl*>(w)) {
    u->SetPos(t.trimmed().toInt());
  }
  w->setProperty(kRawText, t);
}

// Returns 0 for text that is not a number, so ok is needed to tell it from a real 0: " 42 " gives
// 42 and "4x" gives 0 with ok false.
int Dialog::ItemInt(int id, bool* ok) const {
  bool good = false;
  int v = QString::fromStdString(ItemText(id)).trimmed().toInt(&good);
  if (ok) *ok = good;
  return good ? v : 0;
}

void Dialog::SetItemInt(int id, int value) {
  SetItemText(id, std::to_string(value));
}

void Dialog::EnableItem(int id, bool enable) {
  if (QWidget* w = Item(id)) w->setEnabled(enable);
}

bool Dialog::IsItemEnabled(int id) const {
  QWidget* w = Item(id);
  // Judged relative to the dialog: a disabled group box disables the controls inside it, but a
  // dialog that is itself disabled does not.
  return w && w->isEnabledTo(const_cast<Dialog*>(this));
}

void Dialog::ShowItem(int id, bool show) {
  if (QWidget* w = Item(id)) w->setHidden(!show);
}

bool Dialog::IsItemShown(int id) const {
  QWidget* w = Item(id);
  // Asks for the control's own hidden flag, so the answer also holds before the dialog is on the
  // screen.
  return w && !w->isHidden();
}

void Dialog::SetItemReadOnly(int id, bool readOnly) {
  QWidget* w = Item(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(readOnly);
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setReadOnly(readOnly);
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) c->lineEdit()->setReadOnly(readOnly);
}

void Dialog::LimitText(int id, int maxChars) {
  QWidget* w = Item(id);
  // Zero or less lifts the limit by restoring 32767, the default of QLineEdit.
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(maxChars > 0 ? maxChars : 32767);
  // This stores the number and no more. The textChanged handler from Wire applies it, so text
  // already present is cut at its next change.
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setProperty(kMaxChars, maxChars);
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
    c->lineEdit()->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

// Selects from start to end, where a negative or too large end means the end of the text. For
// "hello" with start 2 and end -1, to is 5 and the three characters "llo" are selected. A
// drop-down list has no edit part and is left alone.
void Dialog::SelectText(int id, int start, int end) {
  QWidget* w = Item(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    int len = static_cast<int>(e->text().size());
    int to = end < 0 || end > len ? len : end;
    e->setSelection(std::min(start, to), to - std::min(start, to));
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    QTextCursor c = p->textCursor();
    // A QTextDocument counts a final paragraph separator that is not part of the text.
    int len = p->document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, len));
    c.setPosition(end < 0 || end > len ? len : end, QTextCursor::KeepAnchor);
    p->setTextCursor(c);
  }
}

QButtonGroup* Dialog::RadioGroupOf(int id) const {
  for (auto& [ids, group] : radioGroups_)
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return group;
  return nullptr;
}

void Dialog::CheckItem(int id, int state) {
  QWidget* w = Item(id);
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    // The third state has to be allowed before it can be set, and it stays available to the user
    // afterwards.
    if (state == 2) c->setTristate(true);
    c->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
  } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
    QButtonGroup* g = RadioGroupOf(id);
    if (!state && g && r->isChecked()) {
      // An exclusive group keeps one button checked; the system's radio buttons may all be clear.
      g->setExclusive(false);
      r->setChecked(false);
      g->setExclusive(true);
    } else {
      r->setChecked(state != 0);
    }
  }
}

// Returns 2 for a partly checked box, 1 for checked and 0 otherwise, also for an unknown id or a
// control that is not a button.
int Dialog::IsItemChecked(int id) const {
  QWidget* w = Item(id);
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    return c->checkState() == Qt::PartiallyChecked ? 2 : c->isChecked() ? 1 : 0;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
  return 0;
}

void Dialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  // Goes by the range of ids, both ends included, and not by the template's radio groups. Ids in
  // the range that are not radio buttons are skipped.
  for (auto& [id, e] : entries_)
    if (id >= firstId && id <= lastId && qobject_cast<QRadioButton*>(e.widget)) CheckItem(id, id == checkId ? 1 : 0);
}

int Dialog::GetCheckedRadioButton(int firstId, int lastId) const {
  for (auto& [id, e] : entries_)
    if (id >= firstId && id <= lastId && qobject_cast<QRadioButton*>(e.widget) && IsItemChecked(id)) return id;
  // 0 stands for no checked button in the range.
  return 0;
}

void Dialog::FocusItem(int id) {
  if (QWidget* w = Item(id)) w->setFocus(Qt::OtherFocusReason);
}

int Dialog::ControlOf(QWidget* w) const {
  // The innermost control: an edit inside a group box is the edit.
  for (; w && w != this; w = w->parentWidget())
    for (auto& [id, e] : entries_)
      if (e.widget == w) return id;
  return 0;
}

int Dialog::FocusedItem() const {
  return ControlOf(focusWidget());
}

void Dialog::ClickItem(int id) {
  // Uses a real click, so the button changes its state and the command handler runs as for the
  // user.
  if (auto* b = qobject_cast<QAbstractButton*>(Item(id)); b && b->isEnabled()) b->click();
}

// --- Lists ---

int Dialog::AddString(int id, const std::string& text) {
  QWidget* w = Item(id);
  const Entry* e = Find(id);
  bool sorted = e && (e->row.options & Sorted);
  QString t = Q(text);
  ++quiet_;
  int index = -1;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    // In a sorted control the place depends on the text, so callers must use the returned index
    // rather than expect the last one.
    index = sorted ? SortedIndex(ComboItems(c), t) : c->count();
    int before = c->currentIndex();
    // Qt selects the first item added to an empty combo box, which overwrites the text in its edit
    // part. The text is saved here and put back after the selection is cleared.
    QString editText = c->isEditable() ? c->currentText() : QString();
    c->insertItem(index, t);
    // Adding an item selects nothing, as with the system's combo boxes.
    if (before < 0) {
      c->setCurrentIndex(-1);
      if (c->isEditable()) c->setEditText(editText);
    }
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    index = sorted ? SortedIndex(ListItems(l), t) : l->count();
    l->insertItem(index, t);
  } else if (auto* tab = qobject_cast<QTabBar*>(w)) {
    index = tab->addTab(t);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{t}));
    index = tree->topLevelItemCount() - 1;
  }
  --quiet_;
  return index;
}

// Inserts at the given place even in a sorted control. A negative index or one past the end
// appends. Trees are not handled and give -1.
int Dialog::InsertString(int id, int index, const std::string& text) {
  QWidget* w = Item(id);
  QString t = Q(text);
  ++quiet_;
  int at = -1;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    at = index < 0 || index > c->count() ? c->count() : index;
    int before = c->currentIndex();
    c->insertItem(at, t);
    if (before < 0) c->setCurrentIndex(-1);
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    at = index < 0 || index > l->count() ? l->count() : index;
    l->insertItem(at, t);
  } else if (auto* tab = qobject_cast<QTabBar*>(w)) {
    at = tab->insertTab(index < 0 ? tab->count() : index, t);
  }
  --quiet_;
  return at;
}

bool Dialog::DeleteString(int id, int index) {
  QWidget* w = Item(id);
  // GetCount is 0 for an unknown id or a control without items, so this test refuses those as
  // well.
  if (index < 0 || index >= GetCount(id)) return false;
  ++quiet_;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->removeItem(index);
  // takeItem hands the item over to the caller, which has to delete it.
  if (auto* l = qobject_cast<QListWidget*>(w)) delete l->takeItem(index);
  if (auto* t = qobject_cast<QTabBar*>(w)) t->removeTab(index);
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) delete tree->takeTopLevelItem(index);
  --quiet_;
  return true;
}

void Dialog::ResetContent(int id) {
  QWidget* w = Item(id);
  ++quiet_;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->clear();
  if (auto* l = qobject_cast<QListWidget*>(w)) l->clear();
  if (auto* t = qobject_cast<QTabBar*>(w))
    while (t->count()) t->removeTab(0);
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) tree->clear();
  --quiet_;
}

int Dialog::GetCount(int id) const {
  QWidget* w = Item(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
  if (auto* t = qobject_cast<QTabBar*>(w)) return t->count();
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) return tree->topLevelItemCount();
  return 0;
}

std::string Dialog::GetString(int id, int index) const {
  QWidget* w = Item(id);
  if (index < 0 || index >= GetCount(id)) return "";
  if (auto* c = qobject_cast<QComboBox*>(w)) return S(c->itemText(index));
  if (auto* l = qobject_cast<QListWidget*>(w)) return S(l->item(index)->text());
  if (auto* t = qobject_cast<QTabBar*>(w)) return S(t->tabText(index));
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) return S(tree->topLevelItem(index)->text(0));
  return "";
}

int Dialog::GetCurSel(int id) const {
  QWidget* w = Item(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    // A list can have a current row with nothing selected, so with single selection the selected
    // item counts. With multiple selection the current row is returned, selected or not.
    if (l->selectionMode() == QAbstractItemView::SingleSelection) {
      QList<QListWidgetItem*> sel = l->selectedItems();
      return sel.isEmpty() ? -1 : l->row(sel.first());
    }
    return l->currentRow();
  }
  if (auto* t = qobject_cast<QTabBar*>(w)) return t->currentIndex();
  // An item below the top level is not found among the top-level items and also gives -1.
  if (auto* tree = qobject_cast<QTreeWidget*>(w))
    return tree->currentItem() ? tree->indexOfTopLevelItem(tree->currentItem()) : -1;
  return -1;
}

bool Dialog::SetCurSel(int id, int index) {
  QWidget* w = Item(id);
  // An index past the end clears the selection and makes the method return false.
  if (index >= GetCount(id)) index = -1;
  ++quiet_;
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(index);
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    l->clearSelection();
    l->setCurrentRow(index);
    if (index >= 0) l->item(index)->setSelected(true);
  }
  // A tab bar keeps its current tab when the selection would be cleared.
  if (auto* t = qobject_cast<QTabBar*>(w); t && index >= 0) t->setCurrentIndex(index);
  if (auto* tree = qobject_cast<QTreeWidget*>(w))
    tree->setCurrentItem(index >= 0 ? tree->topLevelItem(index) : nullptr);
  --quiet_;
  return index >= 0;
}

// Starts behind after and wraps around, so the item at after is looked at last. With four items
// and after = 1 the order is 2, 3, 0, 1; after = -1 starts at 0. An empty list skips the loop and
// with it the division by zero.
int Dialog::FindStringExact(int id, const std::string& text, int after) const {
  int n = GetCount(id);
  QString t = Q(text);
  for (int k = 1; k <= n; ++k) {
    int i = (after + k) % n;
    // In C++ the remainder of a negative number is not positive: after = -3 with four items gives
    // -2 first, which becomes 2.
    if (i < 0) i += n;
    if (Q(GetString(id, i)).compare(t, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

bool Dialog::SetItemData(int id, int index, long data) {
  QWidget* w = Item(id);
  if (index < 0 || index >= GetCount(id)) return false;
  // Stored as a 64-bit value, because the width of long differs between platforms.
  QVariant v = QVariant::fromValue<qlonglong>(data);
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setItemData(index, v);
  if (auto* l = qobject_cast<QListWidget*>(w)) l->item(index)->setData(Qt::UserRole, v);
  if (auto* t = qobject_cast<QTabBar*>(w)) t->setTabData(index, v);
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) tree->topLevelItem(index)->setData(0, Qt::UserRole, v);
  return true;
}

long Dialog::GetItemData(int id, int index) const {
  QWidget* w = Item(id);
  // A bad index gives -1, which can also be stored data; an item that never got data gives 0.
  if (index < 0 || index >= GetCount(id)) return -1;
  QVariant v;
  if (auto* c = qobject_cast<QComboBox*>(w)) v = c->itemData(index);
  if (auto* l = qobject_cast<QListWidget*>(w)) v = l->item(index)->data(Qt::UserRole);
  if (auto* t = qobject_cast<QTabBar*>(w)) v = t->tabData(index);
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) v = tree->topLevelItem(index)->data(0, Qt::UserRole);
  return v.isValid() ? static_cast<long>(v.toLongLong()) : 0;
}

std::vector<int> Dialog::GetSelItems(int id) const {
  std::vector<int> rows;
  if (auto* l = qobject_cast<QListWidget*>(Item(id))) {
    for (QListWidgetItem* item : l->selectedItems()) rows.push_back(l->row(item));
    // Qt does not promise an order for selectedItems, so the rows are sorted upwards.
    std::sort(rows.begin(), rows.end());
  }
  return rows;
}

bool Dialog::SetSel(int id, int index, bool select) {
  auto* l = qobject_cast<QListWidget*>(Item(id));
  if (!l) return false;
  ++quiet_;
  // A negative index means all rows. One past the end changes nothing and returns false.
  if (index < 0) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select);
  } else if (index < l->count()) {
    l->item(index)->setSelected(select);
  }
  --quiet_;
  return index < l->count();
}

// --- Progress bars and up-downs ---

void Dialog::SetRange(int id, int low, int high) {
  QWidget* w = Item(id);
  if (auto* p = qobject_cast<QProgressBar*>(w)) p->setRange(low, high);
  if (auto* u = qobject_cast<UpDownControl*>(w)) u->SetRange(low, high);
}

void Dialog::SetPos(int id, int pos) {
  QWidget* w = Item(id);
  // QProgressBar ignores a value outside its range, so the value is clamped first: 120 in a range
  // of 0 to 100 shows a full bar instead of leaving the old position.
  if (auto* p = qobject_cast<QProgressBar*>(w)) p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
  if (auto* u = qobject_cast<UpDownControl*>(w)) u->SetPos(pos);
}

int Dialog::GetPos(int id) const {
  QWidget* w = Item(id);
  if (auto* p = qobject_cast<QProgressBar*>(w)) return p->value();
  if (auto* u = qobject_cast<UpDownControl*>(w)) return u->Pos();
  return 0;
}

}  // namespace platform::ui
