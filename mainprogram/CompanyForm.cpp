/*
 * Builds a modal form from a table of text fields and uses it to add a company or change an
 * existing one. LoadCompanyForm copies a record into the boxes, remembers the mode and the stored
 * name, and runs the dialog until it is hidden. Ok copies the boxes back into a record, checks the
 * name and writes the record over a connection of its own. The outcome reaches the caller through
 * bOkButton and txtCompanyId, which can still be read after the form is hidden.
 */
#include "mainprogram/CompanyForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Ledgerin.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/DataAccess.h"
#include "platform/core/MessageBox.h"

namespace tessaly {
namespace {

CompanyForm* shown = nullptr;

// One row of the form: the member pointer ties a box, found by its object name, to the record
// field it loads and saves.
struct Field {
  const char* name;
  const char* label;
  bool multiLine;
  std::string ledgerin::CompanyInfo::*member;
};

// The order here is the order of the rows on screen. The constructor, LoadCompanyForm and Ok all
// walk this table, so a new entry is shown, filled and read back without further code.
const Field kFields[] = {
    {"txtName", "Company Name", false, &ledgerin::CompanyInfo::name},
    {"txtAddress", "Address", true, &ledgerin::CompanyInfo::address},
    {"txtPhone", "Company Phone", false, &ledgerin::CompanyInfo::phone},
    {"txtContact", "Contact Name", false, &ledgerin::CompanyInfo::contactName},
    {"txtContactPhone", "Contact Phone", false, &ledgerin::CompanyInfo::contactPhone},
    {"txtRepresentative", "Customer Representative", false, &ledgerin::CompanyInfo::customerRepName},
    {"txtRepresentativePhone", "Customer Rep. Phone", false, &ledgerin::CompanyInfo::customerRepPhone},
    {"txtNotes", "Notes", true, &ledgerin::CompanyInfo::notes},
};

}  // namespace

CompanyForm* GetCompanyForm() {
  return shown;
}

CompanyForm::CompanyForm(QWidget* owner)
    : QDialog(owner),
      txtCompanyId(new QLineEdit),
      cmdOK(new QPushButton("&OK")),
      cmdCancel(new QPushButton("&Cancel")) {
  setObjectName("frmNewCompany");
  setWindowTitle("New Company");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  txtCompanyId->setObjectName("txtCompanyId");
  // Kept off the screen: it carries the id from LoadCompanyForm to Ok, and a new company's id back
  // to the caller.
  txtCompanyId->setVisible(false);
  cmdOK->setObjectName("cmdOK");
  cmdCancel->setObjectName("cmdCancel");
  cmdOK->setDefault(true);
  auto* frame = new QGroupBox("Company Information");
  auto* grid = new QGridLayout(frame);
  int row = 0;
  for (const Field& f : kFields) AddTextRow(*grid, row++, f.label, f.name, f.multiLine);
  txtName = frame->findChild<QWidget*>("txtName");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(txtCompanyId);
  layout->addLayout(buttons);
  resize(420, sizeHint().height());
  connect(cmdOK, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    bOkButton = false;
    hide();
  });
}

void CompanyForm::LoadCompanyForm(long companyId) {
  // Cleared first, so that any end of the dialog other than a successful OK reads as cancelled.
  bOkButton = false;
  ledgerin::CompanyInfo info;
  if (companyId != 0) {
    setWindowTitle("Edit Company");
    txtName->setEnabled(false);
    // The connection only around the read: OK opens it again.
    OpenDatabase();
    ledgerin::GetCompanyInfo(companyId, info);
    CloseQuietly();
  } else {
    setWindowTitle("New Company");
  }
  txtCompanyId->setText(QString::number(companyId));
  for (const Field& f : kFields) SetTextOf(FormControl<QWidget>(this, f.name), info.*f.member);
  editMode_ = companyId != 0;
  storedName_ = info.name;
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
  shown = this;
  // Hiding the dialog is what ends exec. Ok returns without hiding when a check fails, which
  // leaves the form open for correction.
  exec();
  shown = nullptr;
}

void CompanyForm::Ok() {
  ledgerin::CompanyInfo info;
  for (const Field& f : kFields) info.*f.member = CutCharacters(TextOf(FormControl<QWidget>(this, f.name)), 255);
  const long id = txtCompanyId->text().toLong();
  // An edit keeps the company's name, whatever the (disabled) box holds.
  if (editMode_) info.name = storedName_;
  const std::string& name = info.name;
  if (QString::fromStdString(name).trimmed().isEmpty()) {
    platform::MessageBox("Company name was not specified.", "New Company", platform::MB_OK);
    return;
  }
  try {
    OpenDatabase();
  } catch (const ArrabelError& e) {
    platform::MessageBox(e.Description(), "New Company", platform::MB_OK);
    return;
  }
  if (editMode_) {
    ledgerin::ModifyCompanyInfo(id, info);
  } else {
    const long created = ledgerin::AddCompany(info);
    // An id of 0 or less means that no company was added. The connection is closed before the
    // message, so that another OK can open it again.
    if (created <= 0) {
      CloseQuietly();
      platform::MessageBox("Company was not Created.  Check that the name is unique.", "New Company", platform::MB_OK);
      return;
    }
    txtCompanyId->setText(QString::number(created));
  }
  bOkButton = true;
  CloseQuietly();
  hide();
}

}  // namespace tessaly
