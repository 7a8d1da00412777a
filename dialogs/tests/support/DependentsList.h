#pragma once
// The dependents list of the delete prompt as its callers fill it and as a
// user works it: rows clicked, a row's right-button menu item chosen.

#include <gtest/gtest.h>

#include <QTableView>
#include <string>
#include <utility>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/core/Core.h"
#include "testing/TestingUi.h"

namespace panelry_test {

// Dependents as a caller lists them: id and name or barcode.
inline void FillDependents(hostrel::CDBQueryResults& cache,
                           const std::vector<std::pair<std::string, std::string>>& rows) {
  cache.Init(2);
  for (const auto& [id, name] : rows) {
    const long row = cache.InsertRow(-1);
    cache.Set(static_cast<int>(row), 0, id);
    cache.Set(static_cast<int>(row), 1, name);
  }
}

inline hostrel::CSSDBGrid* DependentsList(platform::ui::Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_DELETE_OBJECT_LIST);
}

// Chooses an item of the list's right-button menu on a row.
inline bool ChooseOnDependent(platform::ui::Dialog& d, int row, const std::string& item) {
  QTableView* table = DependentsList(d)->Table();
  const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
  return arrabel::testing::ClickContextMenuItem(*table->viewport(), at, {item});
}

inline void SelectDependent(platform::ui::Dialog& d, int row) {
  ASSERT_TRUE(arrabel::testing::ClickCell(*DependentsList(d), row, 0));
}

}  // namespace panelry_test
