#pragma once
// The session of the window's tests: the harness's data source as customer
// database "Cust01" (id "01", or another id), a user, and a small customer
// and production fixture; a window built without a host, and its tree read
// by labels.

#include <gtest/gtest.h>

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "dialogmanager/brisklist/BrisklistCtrl.h"
#include "navigator/navigator/NavigatorDlg.h"
#include "navigator/navigator/NavigatorPane.h"
#include "platform/ui/Dialog.h"

namespace navtest {

// Configures the session for the customer id and user (again on every call).
void ConfigureSession(const std::string& customerId, int userId);
std::string Sql(const std::string& sql);
// The fixture's rows (every table the tree and the slide search read is emptied first).
void LayFixture();

// Runs body on the modal dialog once it is up.
void WhenShown(std::function<void(platform::ui::Dialog&)> body);
// Once the slide search is up: searches, picks the rows of its result and
// confirms, then closes it.
void PickInSlideSearch(std::vector<int> rows);

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new window (the previous one closed), shown at 800 x 500.
  navigator::CNavigatorDlg& Open(navigator::CResultsCache::Clock clock = {});
  void Close();

  brisklist::CBrisklistCtrl* Control() const;
  // The item at the path of labels from the top level ({"Data Groups", "Array Groups"}).
  std::int32_t Item(const std::vector<std::string>& path) const;
  std::vector<std::string> ChildLabels(std::int32_t parent) const;
  // Opens the folders above the item, each with a click on its button, and
  // scrolls the item into view.
  void Reveal(std::int32_t item);
  // Expands the folder with a click on its button (the folders above first).
  void Expand(std::int32_t item);
  // Clicks the item's label, which selects it.
  void ClickLabel(std::int32_t item);
  // Right-clicks the item's label and chooses the entry (its text, '&' or
  // not) of the menu that comes up; false when that could not be done.
  bool ChooseInTreeMenu(std::int32_t item, const std::string& entry);

  QPointer<navigator::CNavigatorDlg> dlg;
};

}  // namespace navtest
