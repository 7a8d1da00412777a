// The Companies tab: the companies of the configuration database but
// company 1, one company's contact information, and new, edit and delete
// through the company form.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Ledgerin.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/CompanyForm.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "mainprogram/Utilities.h"
#include "mainprogram/UtilitiesWindow.h"

namespace tessaly::tabCompanies {
namespace {

// Set by InitCompaniesTab; the functions below find their controls by name under this window.
QWidget* form = nullptr;
// True once the list has been loaded, so that returning to the tab does not read the companies
// again.
bool filled = false;
// The NID of the company in the detail fields, 0 for none; EditCompany opens this one.
long shownCompany = 0;

GridControl& Grid() {
  return FormControl<GridControl>(form, "sgrdUCCompanies");
}

// The order is shared with the labels, rows and columns in BuildTab and with the values in
// ShowCompanyDetails, all matched by index; a field added or moved here must change in each of
// them.
const char* const kDetails[] = {"txtUCName",
                                "txtUCAddress",
                                "txtUCPhone",
                                "txtUCContact",
                                "txtUCContactPhone",
                                "txtUCRepresentative",
                                "txtUCRepresentativePhone",
                                "txtUCNotes"};

}  // namespace

// Builds the list with its details and buttons. The NID column stays hidden but carries each row's
// company id, which the other functions read back from the selected row.
void BuildTab(UtilitiesWindow& window, QWidget* container) {
  auto* grid = NewGrid("sgrdUCCompanies", {{"NID", ""}, {"Name", "Companies"}});
  grid->GetColumns().Item(0).SetVisible(false);
  grid->setMinimumWidth(160);
  auto* details = new QGroupBox("Company Information");
  auto* fields = new QGridLayout(details);
  const char* labels[] = {"Company Name",        "Address",       "Phone",
                          "Contact Name",        "Contact Phone", "Customer Representative",
                          "Customer Rep. Phone", "Notes"};
  // Two fields a line; address and notes take a line each.
  const int rows[] = {0, 1, 2, 3, 3, 4, 4, 5}, columns[] = {0, 0, 0, 0, 2, 0, 2, 0};
  for (int i = 0; i < 8; ++i) {
    QWidget* box = AddTextRow(*fields, rows[i], labels[i], kDetails[i], i == 1 || i == 7, columns[i]);
    // The fields only display; changes go through the company form.
    box->setEnabled(false);
    // Rows 0, 1, 2 and 5 hold a single field, so its box is placed across columns 1 to 3. Contact
    // Name (i = 3) keeps its normal width because Contact Phone (i = 4) starts at column 2 of the
    // same row.
    if (columns[i] == 0 && (i < 3 || i == 7)) fields->addWidget(box, rows[i], 1, 1, 3);
  }
  PlaceListAndDetails(container, grid, details,
                      {{"cmdCUNew", "&New...", [] { NewCompany(); }},
                       {"cmdCUEdit", "&Edit...", [] { EditCompany(); }},
                       {"cmdCUDelete", "&Delete", [] { DeleteCompany(); }},
                       {nullptr, nullptr, nullptr}});
  // The form pointer is not set here, so a row change that arrives before InitCompaniesTab is
  // ignored instead of looking up controls under a null window.
  QObject::connect(grid, &GridControl::RowColChange, [] {
    if (form) ShowCompanyDetails();
  });
  InstallLetterKeys(*grid, [] { ShowCompanyDetails(); });
  (void)window;
}

// Must run before the tab is shown or its buttons are used. The form pointer is set first because
// ConfigureCompanyButtons finds the buttons through it.
void InitCompaniesTab(UtilitiesWindow& window) {
  form = &window;
  filled = false;
  shownCompany = 0;
  ConfigureCompanyButtons();
}

// One privilege, "Create Company", governs new, edit and delete alike. If the check throws, the
// buttons keep the state they had.
void ConfigureCompanyButtons() {
  try {
    OpenDatabase();
    const bool allowed = ledgerin::VerifyPrivilege(GetUserID(), "Create Company") == 1;
    CloseQuietly();
    for (const char* name : {"cmdCUDelete", "cmdCUNew", "cmdCUEdit"})
      FormControl<QWidget>(form, name).setEnabled(allowed);
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error verifying privileges " + e.Description());
  }
}

void ShowCompaniesTab() {
  if (filled) return;
  // Lets waiting events, such as painting the tab, be handled before the database reads hold up
  // the window.
  QApplication::processEvents();
  try {
    ClearCompanyDetails();
    FillCompanyList(Grid());
    if (!IsGridEmpty(Grid())) {
      SelectRowByIndex(0, Grid());
      ShowCompanyDetails();
    }
    filled = true;
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

// Reloads the list from the database. Errors are reported here and not passed on, so callers carry
// on with whatever rows were added and test for an empty grid themselves.
void FillCompanyList(GridControl& control) {
  try {
    RemoveAllRows(control);
    OpenDatabase();
    long id = 0;
    std::string name;
    // The id starts at 0 and NextCompany advances it; an id of 0 coming back ends the list. With
    // ids 1, 2 and 5, the rows added are 2 and 5.
    for (NextCompany(id, name); id != 0; NextCompany(id, name))
      if (id != 1) control.AddItem(JoinFields({std::to_string(id), name}));
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error filling companies list: " + e.Description());
  }
}

void ClearCompanyDetails() {
  for (const char* name : kDetails) SetTextOf(FormControl<QWidget>(form, name), "");
}

void ShowCompanyDetails() {
  try {
    if (IsGridEmpty(Grid())) return;
    // Text that is not a number converts to 0, which counts as no company: the fields are then
    // left blank and the database is not opened.
    shownCompany = QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong();
    ClearCompanyDetails();
    if (shownCompany == 0) return;
    CompanyRecord record;
    OpenDatabase();
    GetCompanyRecord(shownCompany, record);
    CloseQuietly();
    const std::string* values[] = {&record.name,
                                   &record.address,
                                   &record.phone,
                                   &record.contactName,
                                   &record.contactPhone,
                                   &record.customerRepName,
                                   &record.customerRepPhone,
                                   &record.notes};
    for (int i = 0; i < 8; ++i) SetTextOf(FormControl<QWidget>(form, kDetails[i]), *values[i]);
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void NewCompany() {
  try {
    CompanyForm companyForm(form);
    // An id of 0 opens the form for a new company; bOkButton tells afterwards whether it was
    // confirmed.
    companyForm.LoadCompanyForm(0);
    if (companyForm.bOkButton) {
      FillCompanyList(Grid());
      // The list has just been rebuilt, so the new company's row is found by the id held in the
      // form, and its details are then shown.
      SelectRowByValue(Grid(), "NID", companyForm.txtCompanyId->text().toStdString());
      ShowCompanyDetails();
    }
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void EditCompany() {
  // With no company shown there is nothing to edit (the form would
  // otherwise open as a new company).
  try {
    if (shownCompany == 0 || IsGridEmpty(Grid())) return;
    CompanyForm companyForm(form);
    companyForm.LoadCompanyForm(shownCompany);
    if (companyForm.bOkButton) ShowCompanyDetails();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error editing company: " + e.Description());
  }
}

// Deletes the selected row's company after a question. Answering no still reloads the list, and
// either way the selection returns to the first row.
void DeleteCompany() {
  try {
    if (HasSelectedRow(Grid())) {
      const std::string name = GetSelectedCellText(Grid(), "Name");
      // Name and id are taken from the grid before the list is refilled, since that removes the
      // selected row.
      const long id = QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong();
      AskYesNo("Are you sure that you want to delete " + name + "?");
      if (AnswerWasYes()) {
        OpenDatabase();
        ledgerin::RemoveCompany(id);
        CloseQuietly();
      }
      FillCompanyList(Grid());
    } else {
      ShowMessage("Please select a Company to delete by clicking in the Companies list.");
    }
    // With no rows left there is nothing to select; otherwise the first row's details replace
    // those of the company shown before.
    if (!IsGridEmpty(Grid())) {
      SelectRowByIndex(0, Grid());
      MoveFirst(Grid());
      ShowCompanyDetails();
    }
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

}  // namespace tessaly::tabCompanies
