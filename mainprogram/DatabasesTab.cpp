// The Databases tab: the customer databases the logged-on user may use,
// one database's information and notes, the switch to another database,
// and new, edit and delete of customer databases for holders of "Create
// Database".
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "mainprogram/Utilities.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/MessageBox.h"

namespace tessaly::tabDatabases {
namespace {

// The window whose controls this tab works on; null until InitDatabasesTab, which is why some
// handlers test it first.
UtilitiesWindow* form = nullptr;
// True once ShowDatabasesTab has loaded the list. While it is false, EnableApply does nothing, so
// selecting rows during the first fill leaves Apply and the changed flag alone.
bool filled = false;
// Follows the state asked for Apply: set by an edit of the notes and also by moving to a row other
// than the current database. ApplyDatabaseChanges writes only while it is set.
bool changed = false;
// Id of the database whose details are in the boxes, and so the one their notes are saved to; 0
// for none.
long shownDatabase = 0;
// Set while the details are written by the program, so that only the
// user's edits of the notes count as a change.
bool loading = false;

GridControl& Grid() {
  return FormControl<GridControl>(form, "sgrdDPDatabases");
}

std::string Box(const char* name) {
  return TextOf(FormControl<QWidget>(form, name));
}

// The order is shared: the first six names pair with labels in BuildTab, and all eight with values
// in ShowDatabaseDetails. Index 4, for example, is the box for "Version Info" and receives the
// version. Reorder all three together.
const char* const kDetails[] = {"txtDPBrontelID",   "txtDPName",     "txtDPCreatedBy", "txtDPCreatedDate",
                                "txtDPVersionInfo", "txtDPLocation", "txtDPNotes",     "txtDefaultDatabaseName"};

// Saves the notes when their box loses the focus, so no separate save button is needed.
class NotesFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) ApplyDatabaseChanges();
    // The base class answers false, so the box still handles the event itself.
    return QObject::eventFilter(watched, event);
  }
};

// The row change of the grid: the current row's database becomes the only
// selected one, its details are shown, and Apply while it is not the
// current database. A mouse click moves the current row before the view
// selects the row, so the current row is read, not the selection, and
// made the selection, which Edit, Delete and Apply act on.
void RowChanged() {
  try {
    const long row = Grid().AddItemRowIndex(Grid().GetBookmark());
    // An empty grid, or a bookmark that matches no row, leaves the details as they are.
    if (row < 0 || row >= Grid().GetRows()) return;
    platform::ui::CSSSelBookmarks selection = Grid().GetSelBookmarks();
    selection.RemoveAll();
    selection.Add(Grid().AddItemBookmark(row));
    ShowDatabaseDetails(QString::fromStdString(GetRowCellValue(Grid(), "NID", row)).toLong());
    // The comparison is by name, against the window's txtDatabase; this is why the methods that
    // switch databases update that box as well.
    EnableApply(GetRowCellValue(Grid(), "Name", row) != form->txtDatabase->text().toStdString());
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
}

}  // namespace

void BuildTab(UtilitiesWindow& window, QWidget* container) {
  auto* grid = NewGrid("sgrdDPDatabases", {{"NID", ""}, {"Name", "Databases"}});
  // Hidden but needed: the other methods read a row's database id from the "NID" column.
  grid->GetColumns().Item(0).SetVisible(false);
  grid->setMinimumWidth(160);
  // One database is picked at a time: the details show one.
  grid->Table()->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* details = new QGroupBox("Database Information");
  auto* fields = new QGridLayout(details);
  const char* labels[] = {"Database ID", "Name", "Created By", "Date Created", "Version Info", "Location"};
  // Two boxes to a row: i = 3, "Date Created", gives row 1 and column 2. The cast relies on
  // AddTextRow making a QLineEdit when multiLine is false.
  for (int i = 0; i < 6; ++i)
    static_cast<QLineEdit*>(AddTextRow(*fields, i / 2, labels[i], kDetails[i], false, (i % 2) * 2))->setReadOnly(true);
  auto* notes = static_cast<QPlainTextEdit*>(AddTextRow(*fields, 3, "Notes", "txtDPNotes", true));
  // Placed again to span columns 1 to 3, so that the notes reach across both pairs of boxes above.
  fields->addWidget(notes, 3, 1, 1, 3);
  static_cast<QLineEdit*>(AddTextRow(*fields, 4, "Current Database", "txtDefaultDatabaseName"))->setReadOnly(true);
  PlaceListAndDetails(container, grid, details,
                      {{"cmdDPNew", "&New...", [] { NewDatabase(); }},
                       {"cmdDPEdit", "&Edit...", [] { EditDatabase(); }},
                       {"cmdDPDelete", "&Delete", [] { DeleteDatabase(); }},
                       {nullptr, nullptr, nullptr},
                       {"btnDBApply", "&Apply", nullptr}});
  auto* apply = container->findChild<QPushButton*>("btnDBApply");
  // Set directly, because EnableApply has no effect until the tab is filled.
  apply->setEnabled(false);

  // Switches to the selected database. The handler is connected here rather than in the button
  // list because it needs a window, a selected row and its own error message.
  QObject::connect(apply, &QPushButton::clicked, [] {
    try {
      if (form && HasSelectedRow(Grid()))
        form->ApplyDatabaseSwitch(QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong());
    } catch (const ArrabelError& e) {
      ShowMessage(e.Description());
    }
  });
  // Besides enabling the button, this sets the changed flag, without which leaving the box would
  // save nothing.
  QObject::connect(notes, &QPlainTextEdit::textChanged, [] {
    if (!loading) EnableApply(true);
  });
  // The notes box is the filter's parent, so the two are destroyed together.
  notes->installEventFilter(new NotesFocus(notes));
  // The grid can report a row change before InitDatabasesTab has set the window.
  QObject::connect(grid, &GridControl::RowColChange, [] {
    if (form) RowChanged();
  });
  InstallLetterKeys(*grid, [] { RowChanged(); });
  (void)window;
}

// Must run after the controls exist, and form has to be set first, since ConfigureDatabaseButtons
// finds the buttons through it.
void InitDatabasesTab(UtilitiesWindow& window) {
  form = &window;
  filled = false;
  changed = false;
  shownDatabase = 0;
  ConfigureDatabaseButtons();
}

bool Changed() {
  return changed;
}

// Makes the next ShowDatabasesTab load the list again; until then EnableApply is ignored.
void ClearFilled() {
  filled = false;
}

// On an error the three buttons keep the state they had.
void ConfigureDatabaseButtons() {
  try {
    OpenDatabase();
    const bool allowed = ledgerin::VerifyPrivilege(GetUserID(), "Create Database") != 0;
    CloseQuietly();
    for (const char* name : {"cmdDPDelete", "cmdDPNew", "cmdDPEdit"})
      FormControl<QWidget>(form, name).setEnabled(allowed);
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error verifying privileges " + e.Description());
  }
}

void ShowDatabasesTab() {
  QApplication::processEvents();
  if (filled) return;
  try {
    ClearDatabaseDetails();
    FillDatabaseGrid();
    // With a current database its row is looked up, and the user is told if it is no longer in the
    // list. Without one, the first row becomes the default. An empty list needs neither.
    if (!IsGridEmpty(Grid()) && GetDatabaseNID() != 0) {
      bool found = false;
      FindGridRow(Grid(), "NID", std::to_string(GetDatabaseNID()), found, true, true);
      if (!found)
        platform::MessageBox(
            "Your access to the current database has been revoked by the administrator.  Please select another "
            "database.",
            "Database Privilege Warning", platform::MB_OK | platform::MB_ICONSTOP);
    } else if (!IsGridEmpty(Grid())) {
      SetDefaultDatabase(QString::fromStdString(GetRowCellValue(Grid(), "NID", 0)).toLong());
    }
    // Set last, so that an error caught here leaves the tab unfilled and the next visit tries
    // again.
    filled = true;
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error showing data for databases tab: " + e.Description());
  }
}

void FillDatabaseGrid() {
  try {
    RemoveAllRows(Grid());
    OpenDatabase();
    long id = 0;
    std::string name;
    // The same call starts and continues the list: ids 7, 9, 0 add two rows and stop. The loop for
    // type 4 then goes on with id and name as reset at the end of this one.
    for (NextCustomerDatabase(id, name); id != 0; NextCustomerDatabase(id, name))
      Grid().AddItem(JoinFields({std::to_string(id), name}));
    for (NextType4Database(id, name); id != 0; NextType4Database(id, name))
      Grid().AddItem(JoinFields({std::to_string(id), name}));
    CloseQuietly();
    // Comes after the close on purpose: a row change leads to ShowDatabaseDetails, which opens the
    // connection itself and would fail with -7 if it were still open.
    SelectRowByIndex(0, Grid());
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error filling database list: " + e.Description());
  }
}

void ClearDatabaseDetails() {
  // Blanking the notes would otherwise count as a user's edit. The flag is off again on return, so
  // ShowDatabaseDetails has to set it anew before it writes.
  loading = true;
  for (const char* name : kDetails) SetTextOf(FormControl<QWidget>(form, name), "");
  loading = false;
}

void ShowDatabaseDetails(long id) {
  try {
    ClearDatabaseDetails();
    // Set even when the id is 0 or the read fails, so later notes are not saved to the database
    // shown before.
    shownDatabase = id;
    if (id == 0) return;
    DatabaseRecord r;
    OpenDatabase();
    GetDatabaseRecord(id, r);
    CloseQuietly();
    loading = true;
    const std::string* values[] = {&r.identifier, &r.name,     &r.createdBy, &r.dateCreated,
                                   &r.version,    &r.location, &r.notes,     &r.name};
    for (int i = 0; i < 8; ++i) SetTextOf(FormControl<QWidget>(form, kDetails[i]), *values[i]);
    loading = false;
  } catch (const ArrabelError& e) {
    // Without this reset, an error while writing the boxes would leave the user's later edits
    // unnoticed.
    loading = false;
    CloseQuietly();
    ShowMessage("Error showing data for databases tab: " + e.Description());
  }
}

// Returns 1 to go on and 0 to stop. With no library dialog open it goes on without asking.
int ConfirmCloseWindows() {
  if (GetOpenDlgCount() <= 0) return 1;
  const int answer = platform::MessageBox(
      "All open windows will be closed if you choose to edit this database.\r\nYou will have the opportunity to save "
      "changes if any have been made.\r\n\r\nDo you wish to edit the current database " +
          Box("txtDefaultDatabaseName") + "?",
      "Databases", platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer != platform::IDYES) return 0;
  KillOpenDialogs();
  return 1;
}

void EditDatabase() {
  try {
    if (ConfirmCloseWindows() == 0) return;
    if (!HasSelectedRow(Grid())) return;
    const long id = QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong();
    // Qualified because within this namespace the plain name means the tab's own method, which
    // takes no id.
    tessaly::EditDatabase(id);
    ShowDatabaseDetails(id);
    // The edited database becomes the current one, even if another was current before.
    SetDefaultDatabase(id);
    form->txtDatabase->setText(QString::fromStdString(GetDatabaseName()));
    EnableApply(false);
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void NewDatabase() {
  try {
    bool created = false;
    long id = 0;
    CreateDatabase(created, id);
    if (!created) return;
    tabPriveleges::InvalidatePrivilegesTab();
    FillDatabaseGrid();
    // FillDatabaseGrid leaves the first row selected, so the new one is picked by its id to match
    // the details that SetDefaultDatabase shows next.
    SelectRowByValue(Grid(), "NID", std::to_string(id));
    SetDefaultDatabase(id);
    form->txtDatabase->setText(QString::fromStdString(GetDatabaseName()));
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error creating new database: " + e.Description());
  }
}

void DeleteDatabase() {
  try {
    if (!HasSelectedRow(Grid())) {
      ShowMessage("Please select a database to delete by clicking in the database list.");
      return;
    }
    // Name and id are read before anything changes, as the refill further down empties the grid.
    const std::string name = GetSelectedCellText(Grid(), "Name");
    const long id = QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong();
    AskYesNo("Are you sure that you want to delete " + name + "?");
    if (!AnswerWasYes()) return;
    const bool current = id == GetDatabaseNID();
    // The library dialogs work on the current database: before it goes they
    // are closed, asking first as the switch does.
    if (current && GetOpenDlgCount() > 0) {
      // Finds the name for the question: the first row that is not being deleted. With ids 5, 8
      // and 12, deleting 5 names the database with id 8, while deleting 8 names the one with id 5.
      std::string next;
      for (long row = 0; row < Grid().GetRows() && next.empty(); ++row)
        if (GetRowCellValue(Grid(), "NID", row) != std::to_string(id)) next = GetRowCellValue(Grid(), "Name", row);
      const int answer = platform::MessageBox(
          "All open windows will be closed if you switch to this database.\r\nYou will have the opportunity to save "
          "changes if any have been made.\r\n\r\nDo you wish to set the current database to " +
              next + "?",
          "Databases", platform::MB_YESNO | platform::MB_ICONQUESTION);
      // Any answer but Yes ends here, before dialogs are closed or the database is dropped.
      if (answer != platform::IDYES) return;
      KillOpenDialogs();
    }
    // Raises -10 if the database was not dropped, which skips the refill and the switch below.
    DropDatabase(id);
    tabPriveleges::InvalidatePrivilegesTab();
    FillDatabaseGrid();
    MoveFirst(Grid());
    // Whichever database was deleted, the first remaining one becomes the
    // user's default and the current one.
    if (!IsGridEmpty(Grid())) {
      SetDefaultDatabase(QString::fromStdString(GetRowCellValue(Grid(), "NID", 0)).toLong());
      // Has to follow SetDefaultDatabase, which has just written the new name into that box
      // through ShowDatabaseDetails.
      form->txtDatabase->setText(QString::fromStdString(Box("txtDefaultDatabaseName")));
      EnableApply(false);
    } else {
      // No database is left, so the session, the boxes and the window's display are all emptied.
      ClearCurrentDatabase();
      ClearDatabaseDetails();
      form->txtDatabase->setText("");
      form->UpdateStatus();
    }
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error deleting database: " + e.Description());
  }
}

void EnableApply(bool on) {
  if (!filled) return;
  changed = on;
  try {
    FormControl<QWidget>(form, "btnDBApply").setEnabled(on);
  } catch (const ArrabelError&) {
  }
}

void SetDefaultDatabase(long id) {
  // The selection is only a precondition; the database that is set is the one passed as id.
  if (!HasSelectedRow(Grid())) {
    ShowMessage("Select a database to set as your default.");
    return;
  }
  form->SetDefaultDatabase(id);
  ShowDatabaseDetails(id);
}

void ApplyDatabaseChanges() {
  if (!changed || !form) return;
  try {
    DatabaseRecord r;
    // The id comes from shownDatabase and not from the grid, whose current row may already be
    // another one when the notes lose the focus.
    r.id = shownDatabase;
    r.name = Box("txtDefaultDatabaseName");
    r.identifier = Box("txtDPBrontelID");
    r.location = Box("txtDPLocation");
    r.createdBy = Box("txtDPCreatedBy");
    r.dateCreated = Box("txtDPCreatedDate");
    r.version = Box("txtDPVersionInfo");
    // Outer blanks go first and do not count towards the limit: 300 characters are stored as the
    // first 255.
    r.notes = CutCharacters(QString::fromStdString(Box("txtDPNotes")).trimmed().toStdString(), 255);
    SaveDatabaseRecord(r);
    // Clears the changed flag too, so leaving the box again without an edit does not write a
    // second time.
    EnableApply(false);
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
}

}  // namespace tessaly::tabDatabases
