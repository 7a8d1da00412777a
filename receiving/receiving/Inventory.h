#pragma once
// Inventory management: arrays collected through the array search, shown
// with their batch, state, location, grade and batch QC, and moved to a
// storage location of the production database. Between the two site
// locations (a setting of the installation) an array at the other site
// cannot be moved from this workstation; the rule is applied again where the
// locations are written.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"

namespace receiving {

enum InventoryControl : int {
  IDC_INVENTORY_TYPE = 1131,
  IDC_INVENTORY_FIND = 1051,
  IDC_INVENTORY_LOCATION = 1016,
  IDC_INVENTORY_LIST = 1135,
  IDC_INVENTORY_FOUND = 1137,
  IDC_INVENTORY_REMOVEALL = 1004,
  IDC_INVENTORY_REMOVE = 1003,
  IDC_INVENTORY_SELECTALL = 1006,
  IDC_INVENTORY_CLOSE = 1085,
  IDC_INVENTORY_APPLY = 12321,
};

// The two site locations: their names under the machine's set-up key
// ("InventorySite1", "InventorySite2") and their LocationIDs, -1 unknown.
struct InventorySites {
  long first = -1, second = -1;
  // Whether an array at arrayLocation stays where it is when moved from a
  // workstation at workstationLocation.
  bool Blocks(long workstationLocation, long arrayLocation) const;
};
inline constexpr const char* kInventorySiteKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";
// Reads the ids of the two sites; both -1 unless the setting names two locations.
InventorySites ReadInventorySites();

struct ArrayMove {
  std::vector<std::string> moved, missing, blocked;  // NumericIDs
  std::string error;
};
// Moves the arrays of the customer to the target location in one transaction,
// reading each array's production row where it is written: an array without
// one goes to missing, one the site rule keeps where it is to blocked. False
// with the reason in error, and then nothing is moved.
bool MoveArraysToLocation(const std::vector<std::string>& ids, long target, const std::string& customerId,
                          long workstationLocation, const InventorySites& sites, ArrayMove& result);

class InventoryManagerDlg : public hostrel::CBaseDlg {
 public:
  explicit InventoryManagerDlg(QWidget* parent = nullptr);
  ~InventoryManagerDlg() override;

  // The arrays of the hidden grid (NumericID, barcode) added to the list.
  void AddFoundArrays();
  void Apply();

 protected:
  bool OnInitDialog() override;

 private:
  hostrel::CSSDBGrid* Grid(int id) const;
  hostrel::CSSDBCombo* Locations() const;
  void LoadLocations();
  void Find();
  void SelectAll();
  long LocationIdOf(const std::string& name) const;

  std::map<long, std::string> locations_, grades_;
  std::string defaultLocation_, databaseName_, customerId_;
  long defaultLocationId_ = -1;
  InventorySites sites_;
  int objectType_ = 0;
  std::unique_ptr<hostrel::CDBQueryResults> results_;
};

}  // namespace receiving
