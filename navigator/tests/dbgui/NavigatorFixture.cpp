/*
 * Sets up and drives the navigator window for GUI tests against a real database. Before each test
 * the session is configured and the tables are refilled with known rows; Open then shows a fresh
 * dialog and Close tears it down. The tree helpers find items by their labels and act on them
 * through simulated clicks, opening closed folders on the way. Modal dialogs are handled by a
 * callback that must be scheduled before the action that opens them.
 */
#include "NavigatorFixture.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace navtest {

// A failed ASSERT_EQ returns from this function alone, so the global connection and the logon
// values are then left unset while the caller goes on.
void ConfigureSession(const std::string& customerId, int userId) {
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", customerId, "/data/cust01", nullptr);
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  ledgerin::SetLogonValues(userId, 1, "tester", "Test User", "P0000000077");
}

// Returns what psql printed without its trailing newlines, so a single value can be compared
// directly. A failing statement is recorded as a test failure and the output is still returned.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Deletes before inserting, so rows left by an earlier test don't collide or show up in lists.
// Tests rely on these details: designs are inserted out of order, owner 7 is the user SetUp logs
// on, and 'Q''' is SQL quoting for Q', an ID that itself holds a quote.
void LayFixture() {
  Sql(R"(
DELETE FROM kivconfig.tblObjects WHERE NumericID BETWEEN 4900 AND 4999;
INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES
  (4901, 'Cust01', 1, '01'), (4902, 'Cust01', 1, 'Q''');
DELETE FROM cust01.tblKivDesign; DELETE FROM cust01.tblKivGroup; DELETE FROM cust01.tblGeneGroup;
DELETE FROM cust01.tblProbeGroup; DELETE FROM cust01.tblBatch; DELETE FROM cust01.tblBatchType;
DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblProbe; DELETE FROM cust01.tblKivGroupDtls;
DELETE FROM kivproduction.tblPlateSet;
INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (3, 'Mouse 5K'), (1, 'Human 10K'), (2, 'Human 10K B');
INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES
  (1, 'Mine', 7, 0), (2, 'Shared one', 3, 1), (3, 'Private other', 3, 0), (4, 'Also mine', 7, 1);
INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (1, 'Kinases', 7, 0), (2, 'Everyone', 3, 1);
INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (5, 'Livers', 9, 0);
INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (1, 'Human 10K');
INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES
  (10, 'BATCH010', 1), (11, 'BATCH011', 1), (-2, 'STD00002', 1);
INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (101, 'PRB00101', 'liver'), (102, 'PRB00102', 'colon');
INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Probe1ID, Probe2ID) VALUES
  (1, 'KIV00001', 'first', 10, 101, 102), (2, 'KIV00002', 'second', 10, NULL, NULL), (3, 'KIV00003', 'third', 11, 101, 102);
INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, BatchTypeID) VALUES
  ('01', 2, 'PS0002', 1, 2), ('01', 1, 'PS0001', 1, 1), ('02', 3, 'PS0003', 1, 1), ('Q''', 4, 'PSQUOTE', 1, 1);
)");
}

// Call this before the step that opens the dialog: a modal dialog runs its own event loop, and the
// body is run from a timer inside it.
void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  // Looked for until it is up: a menu chosen first runs its own loop.
  auto tries = std::make_shared<int>(0);
  // The function holds itself weakly, as a strong pointer would form a cycle and never be freed.
  // The pending timer's strong copy keeps it alive between tries.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [body = std::move(body), tries, weak = std::weak_ptr<std::function<void()>>(poll)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->isVisible()) {
      body(*dialog);
      return;
    }
    // With 10 ms between tries, the search gives up after roughly five seconds.
    if (++*tries > 500) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    if (auto self = weak.lock()) QTimer::singleShot(10, [self] { (*self)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Schedules the picking and returns at once; the rows are copied because the caller's vector may
// be gone when the dialog appears.
void PickInSlideSearch(std::vector<int> rows) {
  WhenShown([rows](platform::ui::Dialog& d) {
    EXPECT_EQ(d.Title(), "Multiple KIV Selection");
    // The search's end shows the count beside the caption.
    EXPECT_EQ(d.ItemText(seekwell::IDC_GRID_CAPTION).find('('), std::string::npos);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, 4));  // Search
    // The search runs on after the click, so the rows can't be clicked until the count's
    // parenthesis appears in the caption.
    ASSERT_TRUE(arrabel::testing::PumpUntil(
        [&] { return d.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; },
        std::chrono::seconds(10)));
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(1106);
    ASSERT_NE(grid, nullptr);
    // The first row clicked, the others added with Ctrl held down.
    bool first = true;
    for (int row : rows) {
      EXPECT_TRUE(arrabel::testing::ClickCell(*grid, row, 1, first ? Qt::NoModifier : Qt::ControlModifier));
      first = false;
    }
    // Several slides: Apply adds them, Close ends the search.
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
}

void NavigatorTest::SetUp() {
  ConfigureSession("01", 7);
  LayFixture();
}

void NavigatorTest::TearDown() {
  Close();
}

// Closes any earlier dialog first, so one is open at a time. A test can pass its own clock to
// control the times the results cache compares.
navigator::CNavigatorDlg& NavigatorTest::Open(navigator::CResultsCache::Clock clock) {
  Close();
  dlg = new navigator::CNavigatorDlg(nullptr, 0, std::move(clock));
  dlg->resize(800, 500);
  dlg->show();
  arrabel::testing::PumpUntil([&] { return dlg->isVisible(); });
  return *dlg;
}

// Deferred deletions normally wait for an event loop, so they are flushed here. If that already
// destroyed the dialog, dlg has become null and the delete does nothing.
void NavigatorTest::Close() {
  if (!dlg) return;
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete dlg.data();
}

brisklist::CBrisklistCtrl* NavigatorTest::Control() const {
  return dlg ? dynamic_cast<brisklist::CBrisklistCtrl*>(dlg->Tree().Window()) : nullptr;
}

// Walks down from the root, handle 0, one label per level. A missing label gives 0, and so does an
// empty path, so callers can test the result for 0.
std::int32_t NavigatorTest::Item(const std::vector<std::string>& path) const {
  std::int32_t item = 0;
  for (const std::string& label : path) {
    item = dlg->ChildByLabel(item, label);
    if (!item) return 0;
  }
  return item;
}

std::vector<std::string> NavigatorTest::ChildLabels(std::int32_t parent) const {
  std::vector<std::string> labels;
  for (std::int32_t child : dlg->Children(parent)) labels.push_back(Control()->ItemText(child));
  return labels;
}

// Opens the closed ancestors from the outermost inwards, since an inner folder has no clickable
// row until those above it are open. Handles are collected because a QModelIndex may not survive
// changes to the model.
void NavigatorTest::Reveal(std::int32_t item) {
  brisklist::CBrisklistCtrl* tree = Control();
  std::vector<std::int32_t> closed;
  for (QModelIndex parent = tree->Item(item).parent(); parent.isValid(); parent = parent.parent())
    if (!tree->isExpanded(parent)) closed.insert(closed.begin(), tree->Handle(parent));
  for (std::int32_t folder : closed) Expand(folder);
  tree->scrollTo(tree->Item(item));
}

// Reveal and Expand call each other, but the recursion ends: Reveal passes the outermost closed
// folder first, so the nested Reveal finds nothing left to open.
void NavigatorTest::Expand(std::int32_t item) {
  brisklist::CBrisklistCtrl* tree = Control();
  ASSERT_TRUE(tree->Item(item).isValid()) << "no item " << item;
  Reveal(item);
  const QModelIndex index = tree->Item(item);
  if (tree->isExpanded(index)) return;
  // The folder's button sits in the indentation just left of its row.
  const QRect row = tree->visualRect(index);
  // For example, a row starting at x 40 with an indentation of 20 is clicked at x 30.
  ASSERT_TRUE(
      arrabel::testing::ClickAt(*tree->viewport(), QPoint(row.left() - tree->indentation() / 2, row.center().y())));
  EXPECT_TRUE(tree->isExpanded(tree->Item(item))) << tree->ItemText(item);
}

// The item is scrolled into view before its label is measured, as the rectangle is in viewport
// coordinates and changes with scrolling.
void NavigatorTest::ClickLabel(std::int32_t item) {
  brisklist::CBrisklistCtrl* tree = Control();
  ASSERT_TRUE(tree->Item(item).isValid()) << "no item " << item;
  Reveal(item);
  const QRect label = tree->LabelRect(item);
  ASSERT_FALSE(label.isEmpty()) << tree->ItemText(item);
  ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), label.center()));
}

// Reports a missing item with ADD_FAILURE and returns false, because the ASSERT macros can't be
// used in a function that returns a value.
bool NavigatorTest::ChooseInTreeMenu(std::int32_t item, const std::string& entry) {
  brisklist::CBrisklistCtrl* tree = Control();
  if (!tree->Item(item).isValid()) {
    ADD_FAILURE() << "no item " << item;
    return false;
  }
  Reveal(item);
  // The label's middle, where a right click raises the context menu.
  const bool chosen =
      arrabel::testing::ClickContextMenuItem(*tree->viewport(), tree->LabelRect(item).center(), {entry});
  EXPECT_TRUE(chosen) << entry;
  return chosen;
}

}  // namespace navtest
