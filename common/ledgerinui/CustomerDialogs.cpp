// The three customer-database dialogs, declared as the tables of their
// controls. Their OK checks are the database layer's; the dialog stays open
// when one fails.

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "common/ledgerinui/ApplicationHelp.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"

namespace ledgerinui {

// Builds the path of the help file beside the executable, and runs one dialog class in three forms
// that create, delete or edit a customer database. The installer at the end registers a presenter;
// each call makes a dialog over the caller's values, whose kind picks the control table. Loading
// copies the values into the controls, and OK copies the editable ones back, then asks the values'
// own validate callback whether the dialog may close. The numeric control ids link the tables to
// the copying code, so both must change together.
std::string ApplicationHelpFile() {
  return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Arrabel.hlp").string();
}

namespace {

using ledgerin::CustomerDatabaseDialog;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
namespace ui = platform::ui;

constexpr int kOk = 1, kCancel = 2, kSecurity = 1100;
constexpr int kCreateHelpTopic = 39;

// An id names the same value in all three tables, such as 1000 for the name and 1025 and 1026 for
// the administrator's login, which lets the dialog class load these without asking the kind.
// Server and data path are disabled here, and OK does not read them back.
DialogTemplate CreateTemplate() {
  return {"Create Customer Database",
          214,
          209,
          {{IDC_STATIC, ControlKind::Label, "Database/Customer:"},
           {1000, ControlKind::Edit},
           {IDC_STATIC, ControlKind::Label, "Database ID:"},
           {1003, ControlKind::Edit},
           {IDC_STATIC, ControlKind::Label, "Database Size:"},
           {1001, ControlKind::Edit, "", ui::EditNumber},
           {IDC_STATIC, ControlKind::Label, "MB"},
           {IDC_STATIC, ControlKind::Label, "LogFile Size:"},
           {1002, ControlKind::Edit, "", ui::EditNumber},
           {IDC_STATIC, ControlKind::Label, "MB"},
           {kSecurity, ControlKind::GroupBox, "Security"},
           {IDC_STATIC, ControlKind::Label, "Administrator UserID:", 0, kSecurity},
           {1025, ControlKind::Edit, "", 0, kSecurity},
           {IDC_STATIC, ControlKind::Label, "Administrator Password:", 0, kSecurity},
           {1026, ControlKind::Edit, "", ui::Password, kSecurity},
           {IDC_STATIC, ControlKind::Label, "Server:"},
           {1027, ControlKind::Edit, "", ui::Disabled},
           {IDC_STATIC, ControlKind::Label, "Data Path:"},
           {1019, ControlKind::Edit, "", ui::Disabled},
           {kOk, ControlKind::DefaultButton, "&OK"},
           {kCancel, ControlKind::PushButton, "&Cancel"}}};
}

// Name, identifier and data path are all disabled: the user confirms what is to be dropped and
// supplies the administrator login.
DialogTemplate DeleteTemplate() {
  return {"Delete Customer Database",
          218,
          190,
          {{IDC_STATIC, ControlKind::Label,
            "Warning: Dropping a database permanently erases all data.  This operation can not be reversed."},
           {IDC_STATIC, ControlKind::Label, "Database:"},
           {1000, ControlKind::Edit, "", ui::Disabled},
           {IDC_STATIC, ControlKind::Label, "Database ID:"},
           {1003, ControlKind::Edit, "", ui::Disabled},
           {IDC_STATIC, ControlKind::Label, "Data Path:"},
           {1019, ControlKind::Edit, "", ui::Disabled},
           {kSecurity, ControlKind::GroupBox, "Security"},
           {IDC_STATIC, ControlKind::Label, "Administrator UserID:", 0, kSecurity},
           {1025, ControlKind::Edit, "", 0, kSecurity},
           {IDC_STATIC, ControlKind::Label, "Administrator Password:", 0, kSecurity},
           {1026, ControlKind::Edit, "", ui::Password, kSecurity},
           {kOk, ControlKind::DefaultButton, "OK"},
           {kCancel, ControlKind::PushButton, "Cancel"}}};
}

// The current identifier in 1003 is disabled and the new one goes into 1004, a control that only
// this table has, so both can be seen together.
DialogTemplate EditTemplate() {
  return {"Edit Customer Database",
          218,
          199,
          {{IDC_STATIC, ControlKind::Label,
            "Warning: Database identifiers uniquely identify samples and microarray data.  Do not attempt to change "
            "your database identifier without contacting Quorvane technical support."},
           {IDC_STATIC, ControlKind::Label, "Database:"},
           {1000, ControlKind::Edit, "", ui::Disabled},
           {IDC_STATIC, ControlKind::Label, "Current Database ID:"},
           {1003, ControlKind::Edit, "", ui::Disabled},
           {IDC_STATIC, ControlKind::Label, "New Database ID:"},
           {1004, ControlKind::Edit},
           {kSecurity, ControlKind::GroupBox, "Security"},
           {IDC_STATIC, ControlKind::Label, "Administrator UserID:", 0, kSecurity},
           {1025, ControlKind::Edit, "", 0, kSecurity},
           {IDC_STATIC, ControlKind::Label, "Administrator Password:", 0, kSecurity},
           {1026, ControlKind::Edit, "", ui::Password, kSecurity},
           {kOk, ControlKind::DefaultButton, "OK"},
           {kCancel, ControlKind::PushButton, "Cancel"}}};
}

DialogTemplate TemplateFor(CustomerDatabaseDialog::Kind kind) {
  switch (kind) {
    case CustomerDatabaseDialog::Create:
      return CreateTemplate();
    case CustomerDatabaseDialog::Delete:
      return DeleteTemplate();
    case CustomerDatabaseDialog::Edit:
      break;
  }
  return EditTemplate();
}

class CustomerDialog : public ui::Dialog {
 public:
  explicit CustomerDialog(CustomerDatabaseDialog& values) : Dialog(TemplateFor(values.kind)), v_(values) {}

 protected:
  bool OnInitDialog() override {
    if (v_.kind == CustomerDatabaseDialog::Create) SetHelpContext(kCreateHelpTopic, &ApplicationHelpFile);
    SetItemText(1000, v_.name);
    SetItemText(1003, v_.identifier);
    SetItemText(1025, v_.adminUser);
    SetItemText(1026, v_.adminPassword);
    if (v_.kind == CustomerDatabaseDialog::Create) {
      SetItemText(1001, v_.dataMb);
      SetItemText(1002, v_.logMb);
      SetItemText(1027, v_.serverLocation);
      SetItemText(1019, v_.dataPath);
      // Keeps typing to the 19 characters that OnOK also cuts the name to.
      LimitText(1000, 19);
      // Hooked up after the loaded sizes are set, so the log size passed in is not replaced by a
      // proposal on opening. Later changes of the data size overwrite the log size, even one typed
      // by hand; an empty field counts as 0, since atol finds no digits.
      OnChange(1001, [this] {
        SetItemText(1002, std::to_string(ledgerin::ProposedLogSize(std::atol(ItemText(1001).c_str()))));
      });
    } else if (v_.kind == CustomerDatabaseDialog::Delete) {
      SetItemText(1019, v_.dataPath);
    } else {
      SetItemText(1004, v_.newIdentifier);
    }
    return Dialog::OnInitDialog();
  }

  // Copies the input into the caller's values before validation, since validate receives that same
  // object. A refused OK therefore leaves the values changed, and nothing here restores them on a
  // later Cancel.
  void OnOK() override {
    v_.adminUser = ItemText(1025);
    v_.adminPassword = ItemText(1026);
    if (v_.kind == CustomerDatabaseDialog::Create) {
      v_.name = ItemText(1000).substr(0, 19);
      v_.identifier = ItemText(1003).substr(0, 254);
      v_.dataMb = ItemText(1001);
      v_.logMb = ItemText(1002);
    } else if (v_.kind == CustomerDatabaseDialog::Edit) {
      v_.newIdentifier = ItemText(1004).substr(0, 254);
    }
    if (!v_.validate || v_.validate(v_)) EndDialog(kOk);
  }

 private:
  CustomerDatabaseDialog& v_;
};

}  // namespace

void InstallCustomerDatabaseDialogs() {
  ledgerin::SetCustomerDialogPresenter([](CustomerDatabaseDialog& values) {
    // The dialog lives on the stack of the presenter call, so its reference to the caller's values
    // cannot outlast that call. A result other than kOk is reported as false.
    CustomerDialog dialog(values);
    return dialog.DoModal() == kOk;
  });
}

}  // namespace ledgerinui
