#pragma once
// The satellite sites of the current customer: "Manage Satellite Customers"
// and "Create New Satellite". Each satellite is a row of tblSatellite, a
// record of the user manager ("Brontel.UserManager.1") and a folder below
// the customer data path's "Satellite\".

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QTreeWidget;

extern "C" {
// Runs the dialog modally: 1 for OK, 2 for cancel.
int EditSatellites();
}

namespace panelry {

enum : int {
  IDD_MANAGE_SATELLITES = 213,
  IDD_NEW_SATELLITE = 215,
  IDC_SATELLITE_NAME = 1001,
  IDC_SATELLITE_NEW = 1002,
  IDC_SATELLITE_REFERENCE = 1004,
  IDC_SATELLITE_APPLY = 1024,
  IDC_SATELLITE_DELETE = 1025,
  IDC_SATELLITE_GRID = 1160,
};

// Letters, digits, underscores and dashes only.
bool IsSatelliteText(const std::string& text);
// Exactly one dash, neither first nor last.
bool IsReferenceIdForm(const std::string& text);

class CNewSatelliteDlg : public platform::ui::Dialog {
 public:
  CNewSatelliteDlg(std::vector<std::string> names, std::vector<std::string> referenceIds, QWidget* parent = nullptr);
  std::string name, referenceId;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::vector<std::string> names_, referenceIds_;
};

class CManageSatellitesDlg : public platform::ui::Dialog {
 public:
  explicit CManageSatellitesDlg(QWidget* parent = nullptr);

  struct Row {
    std::string id;  // empty for a row added here
    std::string name;
    std::string referenceId;
  };
  const std::vector<Row>& Rows() const { return rows_; }
  bool Modified() const { return modified_; }
  bool ReadOnly() const { return readOnly_; }
  QTreeWidget* Grid() const;
  // Selects a row as a click does: an edited row is committed first, and a
  // refused commit keeps it current.
  void SelectRow(int row);
  int CurrentRow() const { return current_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Load();
  void Rebind();
  void ShowRow(int row);
  void UpdateEnabled();
  void OnEdit(int id);
  void OnCellEdit(int row, int column);
  // The checks of the grid's commit of the edited current row; false (after
  // the message) refuses it.
  bool CommitRow();
  void OnNew();
  bool Apply();
  bool CheckNames();
  bool CheckReferenceIds();
  bool Save();
  bool Changed(const Row& row) const;
  std::string SatelliteFolder() const;

  std::vector<Row> rows_;
  std::vector<std::string> loadedIds_, loadedNames_, loadedReferences_;
  int current_ = -1;
  bool rowEdited_ = false;  // the current row took an edit since it became current
  bool modified_ = false;
  bool readOnly_ = false;
  int quiet_ = 0;
};

}  // namespace panelry
