#pragma once
// The modal company form (frmNewCompany): creates a company of the
// configuration database or edits one; the name of an existing company is
// not changed.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace tessaly {

class CompanyForm : public QDialog {
 public:
  explicit CompanyForm(QWidget* owner = nullptr);
  // Fills the form (0: a new company) and shows it modally; returns when it
  // is hidden.
  void LoadCompanyForm(long companyId);
  // The form was closed by a successful OK.
  bool bOkButton = false;
  QLineEdit* txtCompanyId;
  QWidget* txtName;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

 private:
  void Ok();
  bool editMode_ = false;
  std::string storedName_;
};

// The form while LoadCompanyForm shows it; null otherwise.
CompanyForm* GetCompanyForm();

}  // namespace tessaly
