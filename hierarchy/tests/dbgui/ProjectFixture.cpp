/*
 * Prepares the database, the session and the dialog library for the hierarchy tests, and drives
 * the windows these bring up. ProjectTest::SetUp configures the session, refills the shared tables
 * with known rows, grants the rights and starts the library; the Add and Set helpers then build
 * trees and nodes on top of that. They write through psql and not through the code under test, so
 * that a check does not lean on what it checks. DialogLibraryHost lends the library a main window
 * for its dialogs, and StampAnswers replies to modal stamp windows from a timer while the saving
 * call waits.
 */
#include "ProjectFixture.h"

#include <QApplication>
#include <cctype>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/Library.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace hierarchy::test {

// Runs the text through psql and returns what it prints: columns parted by '|', rows by line
// breaks, with the line breaks at the end cut off so that one row compares directly with "501|-1".
// A failing statement is recorded with its text and output, but the test goes on.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// atol gives 0 for text that is no number, so a query without rows also yields 0.
long Number(const std::string& sql) {
  return std::atol(Sql(sql).c_str());
}

// Points both ledgerin and hostrel at the test server, as each keeps its own connection settings.
// The customer id is the site that the locks on slides depend on.
void ConfigureSession(const std::string& customerId, int userId) {
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", customerId, "/data/cust01", nullptr);
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  ledgerin::SetLogonValues(userId, 1, "tester", "Test User", "P0000000077");
}

// The user's old rows are deleted first, so afterwards exactly the rights asked for exist and
// repeated calls do not pile up. 4961 is Write Access and 4962 is Edit Project Hierarchy, as
// entered by ProjectTest::SetUp.
void GrantRights(bool writeAccess, bool editHierarchy, int userId) {
  std::string sql = "DELETE FROM kivconfig.tblPrivileges WHERE UserID = " + std::to_string(userId) + ";";
  if (writeAccess) sql += "INSERT INTO kivconfig.tblPrivileges VALUES (" + std::to_string(userId) + ", 4961);";
  if (editHierarchy) sql += "INSERT INTO kivconfig.tblPrivileges VALUES (" + std::to_string(userId) + ", 4962);";
  Sql(sql);
}

// Inserts the tree together with its stats row, which holds the time and user of the last change.
// No node is inserted for the root; Root builds that one from the tree itself.
void AddTree(int id, const std::string& type, const std::string& name, int shared, int maxDepth) {
  Sql("INSERT INTO cust01.tblObjectTree (NumericID, Type, Name, MaxDepth, Shared) VALUES (" + std::to_string(id) +
      ", '" + type + "', '" + name + "', " + std::to_string(maxDepth) + ", " + std::to_string(shared) +
      "); INSERT INTO cust01.tblObjectTreeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) "
      "VALUES (" +
      std::to_string(id) + ", 1, localtimestamp(3), 1, localtimestamp(3), 0)");
}

// Derives the short label from the full one: the first letter stays, and each part between points
// loses its leading zeros. "A01.02" gives "A.1.2", and a lone "A" stays "A". The barcode is 'N'
// and the id, so node 501 has "N501".
void AddNode(int id, int treeId, const std::string& fullLabel, const std::string& description) {
  std::string nodeLabel(1, fullLabel[0]);
  std::string rest = fullLabel.substr(1);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t point = rest.find('.', start);
    // The last part has no point after it and runs to the end of the text; start then passes the
    // end and the loop stops.
    if (point == std::string::npos) point = rest.size();
    nodeLabel += "." + std::to_string(std::atoi(rest.substr(start, point - start).c_str()));
    start = point + 1;
  }
  Sql("INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode) "
      "VALUES (" +
      std::to_string(id) + ", '" + nodeLabel + "', " + std::to_string(treeId) + ", '" + fullLabel + "', '" +
      description + "', 'N" + std::to_string(id) +
      "'); INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, "
      "Tag) VALUES (" +
      std::to_string(id) + ", 1, localtimestamp(3), 1, localtimestamp(3), 0)");
}

// Adds the members in the order given, all with the same object type, in a single call of psql.
void AddMembers(int nodeId, int type, const std::vector<int>& ids) {
  std::string sql;
  for (int id : ids)
    sql += "INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectID, ObjectType) VALUES (" + std::to_string(nodeId) +
           ", " + std::to_string(id) + ", " + std::to_string(type) + ");";
  Sql(sql);
}

// Replaces the user's privilege on the tree, so a test can lower it after SetUp has set it.
void SetPrivilege(int treeId, int userId, int privilege) {
  Sql("DELETE FROM cust01.tblProjectPrivilege WHERE TreeID = " + std::to_string(treeId) +
      " AND UserID = " + std::to_string(userId) + "; INSERT INTO cust01.tblProjectPrivilege VALUES (" +
      std::to_string(treeId) + ", " + std::to_string(userId) + ", " + std::to_string(privilege) + ")");
}

// Reads the node as it now stands in the table, including its current stamp, so that a test can
// hand it to code that checks for changes.
SObjectTreeNode Node(int id) {
  const std::string row = Sql(
      "SELECT NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode FROM cust01.tblObjectTreeNode WHERE "
      "NumericId = " +
      std::to_string(id));
  SObjectTreeNode node;
  std::vector<std::string> f;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = row.find('|', start);
    f.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // An id without a row gives an empty text and so a single empty field; the default node is
  // returned then, without a stamp.
  if (f.size() < 6) return node;
  node.NumericId = std::atoi(f[0].c_str());
  node.NodeLabel = f[1];
  node.TreeId = std::atoi(f[2].c_str());
  node.FullNodeLabel = f[3];
  node.Description = f[4];
  node.Barcode = f[5];
  ledgerin::GetTimestamp("Cust01", kNodeStats, std::to_string(id), node.Stamp);
  return node;
}

// A failed read is recorded by the check, and the tree is returned all the same.
SObjectTree Tree(int treeId) {
  SObjectTree tree;
  EXPECT_EQ(ReadTree(treeId, tree), 1);
  return tree;
}

// The root has no row among the nodes, so it is put together from the tree: type "A" and name
// "Projects" give the label "A" and the description "Projects". NumericId keeps its default.
SObjectTreeNode Root(int treeId) {
  const SObjectTree tree = Tree(treeId);
  SObjectTreeNode root;
  root.TreeId = treeId;
  root.NodeLabel = root.FullNodeLabel = tree.Type;
  root.Description = tree.Name;
  return root;
}

// Works out a barcode independently of the code under test: prefix, type, a check character, then
// the digits. For "A", "B" and 7 the text is "AB0007". Each character code times its position,
// counted from 1, adds up to 1103; the remainder by 36 is 23, which is 'N', so the result is
// "ABN0007".
std::string ExpectedBarcode(const std::string& prefix, long number, const std::string& type) {
  constexpr const char* kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string digits;
  if (number < 10000) {
    digits = std::to_string(number);
    digits.insert(0, 4 - digits.size(), '0');
  } else {
    // From 10000 on the number is written in base 36. The offset makes 10000 become 466560, which
    // is 10 times 36 cubed and reads "A000", so these codes begin with a letter and cannot meet
    // the plain ones that end at "9999".
    for (long rest = number + 456560; rest > 0; rest /= 36) digits.insert(digits.begin(), kDigits[rest % 36]);
  }
  std::string text = prefix + type + digits;
  // Upper case comes before the sum, because the check character depends on the character codes.
  // The cast to unsigned char is needed as toupper is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  long sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i) sum += static_cast<unsigned char>(text[i]) * static_cast<long>(i + 1);
  return text.substr(0, prefix.size() + type.size()) + kDigits[sum % 36] + digits;
}

// The module's name has to be set before StartLibrary, which loads the library under it.
void StartDialogLibrary() {
  SetDialogLibraryModule("Panelry");
  ASSERT_TRUE(StartLibrary());
}

namespace {

using ConfigureDialogsFn = int(const char*, const char*, const char*, const char*, long, long, QWidget*,
                               platform::ui::NewFrameProc*, platform::ui::DestroyFrameProc*,
                               platform::ui::SetChildProc*, platform::ui::SetIconProc*);

// Looks the function up in the loaded library at each call. If it is missing, the failure is
// recorded here and the callers only skip their call on null.
ConfigureDialogsFn* ConfigureDialogs() {
  auto* configure =
      platform::GetProcAddressAs<ConfigureDialogsFn>(platform::LoadLibrary("Panelry"), "ConfigureDialogs");
  EXPECT_NE(configure, nullptr) << "the dialog library has no ConfigureDialogs";
  return configure;
}

}  // namespace

// The frames are installed before the library is configured, because from then on it may call the
// frame functions passed to it.
DialogLibraryHost::DialogLibraryHost() {
  window_.resize(1100, 820);
  window_.setCentralWidget(area_);
  platform::ui::InstallHostFrames(&host_);
  window_.show();
  if (ConfigureDialogsFn* configure = ConfigureDialogs()) {
    EXPECT_EQ(configure("Cust01", "01", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, kUser, &window_, &newFrame_,
                        &destroyFrame_, &setChild_, &setIcon_),
              1);
  }
}

// Undoes the constructor in reverse: the dialogs are closed while their frames still exist, then
// the library is configured without a window, and the frames are taken away last.
DialogLibraryHost::~DialogLibraryHost() {
  if (auto* kill = platform::GetProcAddressAs<int()>(platform::LoadLibrary("Panelry"), "KillOpenDialogs")) kill();
  // Closing may need events to be processed, so the slots are awaited until all are empty.
  arrabel::testing::PumpUntil([] { return OpenSlots().empty(); });
  // The library keeps neither this main window nor its frames.
  if (ConfigureDialogsFn* configure = ConfigureDialogs())
    configure("Cust01", "01", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, kUser, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  platform::ui::InstallHostFrames(nullptr);
}

// Waits for a dialog to come up in the slot and be visible. The pointer is fetched anew in each
// round, so one closed meanwhile is not kept. If the slot is empty to the end, the failure is
// recorded and null returned.
platform::ui::Dialog* DialogLibraryHost::Shown(int slot) {
  platform::ui::Dialog* shown = nullptr;
  arrabel::testing::PumpUntil([&] {
    shown = hostrel::IsDlgActive(slot) ? hostrel::GetDlg(slot) : nullptr;
    return shown && shown->isVisible();
  });
  EXPECT_NE(shown, nullptr) << "no window came up in slot " << slot;
  return shown;
}

// The caption belongs to the frame around the dialog, so it is asked of the host by the frame's
// id.
std::string DialogLibraryHost::Caption(platform::ui::Dialog& window) const {
  return host_.Caption(host_.FrameIdOf(&window));
}

std::string DialogLibraryHost::ComboText(platform::ui::Dialog& window, int id) {
  auto* combo = window.ItemAs<hostrel::CSSDBCombo>(id);
  EXPECT_NE(combo, nullptr) << id;
  return combo ? combo->GetText() : std::string();
}

// Presses the dialog's own close button as a user would, then waits for the slot to become free.
// If no dialog is there, Shown has already recorded the failure.
void DialogLibraryHost::CloseByButton(int slot, int closeId) {
  platform::ui::Dialog* window = Shown(slot);
  if (!window) return;
  EXPECT_TRUE(arrabel::testing::ClickOn(*window, closeId));
  EXPECT_TRUE(arrabel::testing::PumpUntil([slot] { return hostrel::IsDlgActive(slot) == 0; })) << slot;
}

// Lists the slots in use in ascending order, so a test can compare the result with a plain list.
std::vector<int> DialogLibraryHost::OpenSlots() {
  std::vector<int> open;
  for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
    if (hostrel::IsDlgActive(slot)) open.push_back(slot);
  return open;
}

StampAnswers::StampAnswers(std::vector<int> choices) : choices_(std::move(choices)) {
  // The windows run modally inside the store's call; they are looked for
  // while it waits in them.
  QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerShown(); });
  // Ticks every 10 milliseconds, also within a modal window's event loop, which is what allows the
  // answer to be given from outside the blocked call.
  timer_.start(10);
}

// An answer left over means that an expected stamp window did not come up, and that fails the
// test.
StampAnswers::~StampAnswers() {
  timer_.stop();
  EXPECT_TRUE(choices_.empty()) << "stamp answers left unused";
}

// Runs at each tick and handles at most one window. Other modal windows, such as message boxes,
// have different titles and are left to their own handlers. A window already answered is skipped
// while it is still closing.
void StampAnswers::AnswerShown() {
  auto* d = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
  if (!d || !d->isVisible() || d == answered_) return;
  const std::string title = d->Title();
  if (title != "Refresh Options..." && title != "Data Security Options...") return;
  // Noted before the click, so that a tick arriving during it does not answer the same window
  // again.
  answered_ = d;
  // The two lists grow together: entry i of each describes the i-th stamp window, its kind and
  // whether Overwrite was enabled.
  kinds.push_back(title == "Refresh Options..." ? ledgerin::StampDialog::RefreshOptions
                                                : ledgerin::StampDialog::DataSecurityOptions);
  overwriteOffered.push_back(d->IsItemEnabled(ledgerinui::kStampOverwrite));
  // No answer is left for this window. The failure is recorded with the window's message, and
  // Refresh is pressed so that the waiting call returns and the test does not hang.
  if (choices_.empty()) {
    ADD_FAILURE() << "an unexpected stamp window: " << d->ItemText(ledgerinui::kStampMessage);
    arrabel::testing::ClickOn(*d, ledgerinui::kStampRefresh);
    return;
  }
  const int choice = choices_.front();
  // The answer is used up before the click, so a second window that follows finds the next one at
  // the front.
  choices_.erase(choices_.begin());
  if (choice == ledgerin::StampDialog::Closed) {
    arrabel::testing::PressKey(*d, Qt::Key_Escape);
    return;
  }
  // Every choice other than Closed and Overwrite presses Refresh.
  const int button =
      choice == ledgerin::StampDialog::Overwrite ? ledgerinui::kStampOverwrite : ledgerinui::kStampRefresh;
  // A button no user could press fails the test; Refresh then ends the
  // window so that the store's call returns.
  if (!arrabel::testing::ClickOn(*d, button)) arrabel::testing::ClickOn(*d, ledgerinui::kStampRefresh);
}

// The rights come after the tables, since they refer to objects 4961 and 4962 entered there, and
// the library is started last, when session and data are in place.
void ProjectTest::SetUp() {
  ConfigureSession();
  // Everything is deleted before it is inserted, so the ids can be the same in each test and rows
  // left by an earlier one do not collide. Slide 31 starts with both probes and slide 32 with
  // none.
  Sql(R"(
DELETE FROM kivconfig.tblObjects WHERE NumericID IN (4961, 4962);
INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES
  (4961, 'Write Access', 2), (4962, 'Edit Project Hierarchy', 2);
DELETE FROM cust01.tblObjectTree; DELETE FROM cust01.tblObjectTreeNode; DELETE FROM cust01.tblObjectTreeNodeDtls;
DELETE FROM cust01.tblObjectTreeStats; DELETE FROM cust01.tblObjectTreeNodeStats;
DELETE FROM cust01.tblProjectPrivilege; DELETE FROM cust01.tblProjectAnnotation;
DELETE FROM cust01.tblProjectAnnotationDtls; DELETE FROM cust01.tblExperiment;
DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblProbe;
DELETE FROM cust01.tblKivGroup; DELETE FROM cust01.tblProbeGroup;
UPDATE cust01.tblMaxValues SET NumObjectTrees = 0, NumObjectTreeNodes = 100;
INSERT INTO cust01.tblPlate (NumericID, Name, Barcode) VALUES (11, 'plate eleven', 'PLT011'), (12, 'plate twelve', 'PLT012');
INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel) VALUES
  (21, 'PRB021', 'liver', 'Cy3'), (22, 'PRB022', 'colon', 'Cy5');
INSERT INTO cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID, Active) VALUES
  (31, 'KIV031', 21, 22, 1), (32, 'KIV032', NULL, NULL, 1);
)");
  GrantRights(true, true);
  StartDialogLibrary();
}

}  // namespace hierarchy::test
