// The project hierarchy window offscreen: hosting, the permission gate, the
// save prompt, the chooser, the subfolder listing, deleted nodes, opening a
// member's own dialog, and the group and name dialogs.

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "ProjectFixture.h"
#include "common/Ledgerin.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "hierarchy/Hierarchy.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace hierarchy::test {
namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;

// Runs body on the modal dialog once it is up.
void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  // The timer fires when an event loop next runs, which is the loop of the modal dialog opened
  // afterwards. WhenShown must therefore be called before the call that opens the dialog, and the
  // body has to end the dialog, since that call does not return earlier. Calls can be nested,
  // because the active modal widget is then the inner dialog.
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
  });
}

// The user opens the hierarchy selector and clicks the tree's name.
void PickHierarchy(TreeDlg& w, int treeId) {
  // A failed ASSERT leaves just this helper and not the test that called it. The row is negative
  // when the selector does not list the tree for this user.
  auto* combo = dynamic_cast<hostrel::CSSDBCombo*>(w.Item(IDC_HIERARCHY));
  ASSERT_NE(combo, nullptr);
  const long row = w.HierarchyRow(treeId);
  ASSERT_GE(row, 0) << treeId;
  EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, static_cast<int>(row), 1)) << treeId;
}

// The fixture stores a small tree and keeps one hierarchy window in dlg. Tests call Open first,
// then Select to move through the nodes and Listed to read the member list; TearDown closes
// whatever is left.
class WindowTest : public ProjectTest {
 protected:
  void SetUp() override {
    // The base class empties the tables, so it has to run before the rows are added.
    ProjectTest::SetUp();
    // Tree 1 (type A): A01 with a plate and a slide, A02 with A02.001 (a
    // sample), A03 empty.
    AddTree(1, "A", "Projects");
    AddNode(501, 1, "A01", "one");
    AddNode(502, 1, "A02", "two");
    AddNode(521, 1, "A02.001", "two one");
    AddNode(503, 1, "A03", "three");
    AddMembers(501, kPlateMember, {11});
    AddMembers(501, kSlideMember, {31});
    AddMembers(521, kSampleMember, {21});
    // User 7 starts with the administrator level on tree 1; tests about lower levels overwrite
    // this row and load the tree again.
    SetPrivilege(1, kUser, kAdmin);
  }

  void TearDown() override {
    // The windows go first, both the one in dlg and those held in slots, and the slot is waited
    // for because closing may need the event loop. Then the installed host is cleared, so the next
    // test starts without one.
    Close();
    hostrel::KillOpenDlgs();
    PumpUntil([] { return hostrel::IsDlgActive(hostrel::ProjectHierarchySlot) == 0; });
    platform::ui::InstallHostFrames(nullptr);
  }

  // A window without a host, showing tree 1.
  TreeDlg& Open(bool chooseTree = true) {
    // A test may call Open several times; the previous window is closed first, so dlg refers to
    // one window at a time.
    Close();
    dlg = new TreeDlg(nullptr, 0, 0);
    dlg->resize(900, 600);
    dlg->show();
    PumpUntil([&] { return dlg->isVisible(); });
    if (chooseTree) PickHierarchy(*dlg, 1);
    return *dlg;
  }

  void Close() {
    if (!dlg) return;
    // The modified mark is cleared so that closing does not ask whether to save. A deletion that
    // DestroyWindow has posted is carried out at once; if that removed the window, dlg is already
    // null and the last delete does nothing.
    dlg->SetModified(0);
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dlg.data();
  }

  void Select(int nodeId) {
    // The node id 0 stands for the root. The item is made current without a mouse click, and this
    // change of selection is what starts the save prompt and the check for deleted nodes.
    QTreeWidgetItem* item = dlg->ItemOf(nodeId);
    ASSERT_NE(item, nullptr) << nodeId;
    dlg->TreeControl()->setCurrentItem(item);
  }

  std::vector<std::string> Listed(int column) {
    std::vector<std::string> texts;
    // The texts come from the model in its present row order, so the result also shows insertion
    // order and sorting.
    MemberModel& model = dlg->List()->Model();
    for (int row = 0; row < model.Count(); ++row)
      texts.push_back(model.data(model.index(row, column), Qt::DisplayRole).toString().toStdString());
    return texts;
  }

  // A QPointer becomes null when the window is deleted elsewhere, which Close relies on.
  QPointer<TreeDlg> dlg;
};

// Mode 0 opens the window without waiting for it and returns 0. A second call finds the slot taken
// and must not add another frame.
TEST_F(WindowTest, HostedTwiceGivesOneFrameThatFitsTheScreen) {
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  window.resize(1024, 768);
  platform::ui::HostFrames host(area);
  // The host has to be installed and its four functions handed to the dialog manager before the
  // first window is opened, as the frames are made through them.
  platform::ui::InstallHostFrames(&host);
  hostrel::NewFrameProc n = platform::ui::HostNewFrame;
  hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
  hostrel::SetChildProc c = platform::ui::HostSetChild;
  hostrel::SetIconProc i = platform::ui::HostSetIcon;
  ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);
  window.show();

  EXPECT_EQ(ObjectTreeDialog(0, nullptr), 0);
  EXPECT_EQ(ObjectTreeDialog(0, nullptr), 0);
  ASSERT_EQ(host.FrameIds().size(), 1u);
  auto* opened = dynamic_cast<TreeDlg*>(hostrel::GetDlg(hostrel::ProjectHierarchySlot));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(host.Caption(host.FrameIds()[0]), "Project Hierarchy");
  EXPECT_EQ(opened->HelpContext(), 30);  // F1 through the dialog base
  EXPECT_LE(opened->width(), 1024);
  // The main window is 768 high and 60 of that is kept free, so the hosted window may be 708 high
  // at most.
  EXPECT_LE(opened->height(), 768 - 60);
  // Nothing is chosen at start: only New... may be enabled.
  EXPECT_TRUE(opened->TreeControl()->topLevelItemCount() == 0);
  EXPECT_TRUE(opened->IsItemEnabled(IDC_NEW_HIERARCHY));
  for (int id : {IDC_INSERT_CHILD, IDC_INSERT_SIBLING, IDC_DELETE_NODE, IDC_MEMBERS, IDC_ADD_OBJECT, IDC_ANNOTATE})
    EXPECT_FALSE(opened->IsItemEnabled(id)) << id;
  // Closing the frame frees the slot.
  arrabel::testing::ClickOn(*opened, IDC_CLOSE);
  // The slot becomes free while events are handled and not necessarily within the click, hence the
  // wait.
  EXPECT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::ProjectHierarchySlot) == 0; }));
  EXPECT_TRUE(host.FrameIds().empty());
}

// The window is opened without a choice, so the tree can come only from the pick in the selector.
TEST_F(WindowTest, ChoosingAHierarchyInTheSelectorLoadsItsTree) {
  Open(false);
  auto* combo = dynamic_cast<hostrel::CSSDBCombo*>(dlg->Item(IDC_HIERARCHY));
  ASSERT_NE(combo, nullptr);
  PickHierarchy(*dlg, 1);
  EXPECT_TRUE(PumpUntil([&] { return dlg->RootItem() != nullptr; }));
  EXPECT_EQ(dlg->CurrentTreeId(), 1);
  EXPECT_EQ(dlg->ChooserTreeId(), 1);
  EXPECT_EQ(combo->GetText(), "Projects");
  // The root has the three children A01, A02 and A03; node 521 lies one level deeper, and its text
  // is the description followed by N and the id.
  EXPECT_EQ(dlg->RootItem()->childCount(), 3);
  EXPECT_EQ(dlg->ItemOf(521)->text(0).toStdString(), "two one (N521)");
}

// User 7 has no row for trees 2 and 3. The shared tree 2 is offered and gives the write level,
// while tree 3, granted to user 3 alone, is missing from the selector.
TEST_F(WindowTest, SharedHierarchiesAreSeenByEveryoneAndAStoredReadStaysRead) {
  AddTree(2, "B", "Shared one", 1);
  AddTree(3, "C", "Private other", 0);
  SetPrivilege(3, 3, kAdmin);
  Open(false);
  EXPECT_GE(dlg->HierarchyRow(1), 0);
  EXPECT_GE(dlg->HierarchyRow(2), 0);
  EXPECT_LT(dlg->HierarchyRow(3), 0);
  PickHierarchy(*dlg, 2);
  EXPECT_EQ(dlg->Privilege(), kWrite);
  // Writing is not enough for inserting nodes, which takes the administrator level.
  EXPECT_FALSE(dlg->IsItemEnabled(IDC_INSERT_CHILD));
  SetPrivilege(2, kUser, kRead);
  // The level is read when a tree is loaded, so the new row takes effect with this call. The
  // stored read level then wins over the shared flag.
  dlg->LoadTree();
  EXPECT_EQ(dlg->Privilege(), kRead);
  EXPECT_TRUE(dlg->ItemAs<QLineEdit>(IDC_CURRENT_NODE)->isReadOnly());
}

// Two global rights and four levels give 16 combinations. The rights are granted before the window
// is opened, and the level is changed in the open window by loading the tree again.
TEST_F(WindowTest, ThePermissionGateDecidesEveryControl) {
  for (bool writeAccess : {true, false}) {
    for (bool edit : {true, false}) {
      GrantRights(writeAccess, edit);
      Open();
      for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level) + " write " + std::to_string(writeAccess) + " edit " +
                     std::to_string(edit));
        SetPrivilege(1, kUser, level);
        dlg->LoadTree();
        Select(501);
        dlg->List()->Selection()->select(dlg->List()->Model().index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // R means reading only, through level 1 or a missing write right. W allows changing
        // members and names, C allows inserting nodes. With both rights, level 2 gives W alone,
        // and level 3 gives W and C.
        const bool R = level == 1 || !writeAccess;
        const bool W = level >= 2, C = level >= 3;
        EXPECT_EQ(dlg->IsItemEnabled(IDC_ADD_OBJECT), W && edit && !R);
        EXPECT_EQ(dlg->IsItemEnabled(IDC_INSERT_CHILD), C && edit && !R);
        EXPECT_EQ(dlg->IsItemEnabled(IDC_INSERT_SIBLING), C && edit && !R);
        // Deleting a node is tied to exactly level 3; at level 4 nodes can still be inserted but
        // not deleted.
        EXPECT_EQ(dlg->IsItemEnabled(IDC_DELETE_NODE), level == 3 && edit && !R);
        // A new hierarchy does not depend on the level in the chosen tree, so the two rights
        // decide alone. The same holds for copying below.
        EXPECT_EQ(dlg->IsItemEnabled(IDC_NEW_HIERARCHY), edit && writeAccess);
        EXPECT_TRUE(dlg->IsItemEnabled(IDC_MEMBERS));
        EXPECT_TRUE(dlg->IsItemEnabled(IDC_ANNOTATE));
        EXPECT_FALSE(dlg->IsItemEnabled(IDC_DELETE_HIERARCHY));
        EXPECT_EQ(dlg->ItemAs<QLineEdit>(IDC_CURRENT_NODE)->isReadOnly(), !(W && edit && !R));
        EXPECT_EQ(dlg->ToolbarAction(ID_COPY)->isEnabled(), edit && writeAccess);
        EXPECT_TRUE(dlg->ToolbarAction(ID_MORE_INFO)->isEnabled());
        // The root: no sibling, no deletion.
        Select(0);
        EXPECT_FALSE(dlg->IsItemEnabled(IDC_INSERT_SIBLING));
        EXPECT_FALSE(dlg->IsItemEnabled(IDC_DELETE_NODE));
        EXPECT_EQ(dlg->IsItemEnabled(IDC_INSERT_CHILD), C && edit && !R);
      }
    }
  }
}

// As a modal dialog the window is a chooser: the close button selects and the apply button
// cancels. Both modes look alike and differ in the result: mode 2 returns the node and writes the
// tree id, mode 1 returns 0 and leaves the caller's variable untouched.
TEST_F(WindowTest, InModalModesNothingEditsAndTheButtonsChoose) {
  for (long mode : {1L, 2L}) {
    SCOPED_TRACE(mode);
    WhenShown([](platform::ui::Dialog& d) {
      auto& w = dynamic_cast<TreeDlg&>(d);
      EXPECT_EQ(w.Title(), "Project Hierarchy");
      PickHierarchy(w, 1);
      w.TreeControl()->setCurrentItem(w.ItemOf(501));
      EXPECT_EQ(w.ItemText(IDC_CLOSE), "&Select");
      EXPECT_EQ(w.ItemText(IDC_APPLY), "&Cancel");
      // Here the button is Cancel, so it is enabled although nothing has been modified.
      EXPECT_TRUE(w.IsItemEnabled(IDC_APPLY));
      EXPECT_FALSE(w.IsItemShown(IDC_ADD_OBJECT));
      for (int id : {IDC_INSERT_CHILD, IDC_INSERT_SIBLING, IDC_DELETE_NODE, IDC_NEW_HIERARCHY, IDC_MEMBERS})
        EXPECT_FALSE(w.IsItemEnabled(id)) << id;
      arrabel::testing::ClickOn(w, IDC_CLOSE);
    });
    long tree = -1;
    const int node = ObjectTreeDialog(mode, &tree);
    EXPECT_EQ(node, mode == 2 ? 501 : 0);
    EXPECT_EQ(tree, mode == 2 ? 1 : -1);
  }
}

// Both ways out return 0, although Cancel has a node selected. They differ in the tree id: Cancel
// writes 0 to it, while Escape leaves the -1 that the caller had put there.
TEST_F(WindowTest, TheChoosersCancelGivesZeroAndEscapeLeavesTheTreeIdAlone) {
  WhenShown([](platform::ui::Dialog& d) {
    auto& w = dynamic_cast<TreeDlg&>(d);
    PickHierarchy(w, 1);
    w.TreeControl()->setCurrentItem(w.ItemOf(503));
    arrabel::testing::ClickOn(w, IDC_APPLY);
  });
  long tree = -1;
  EXPECT_EQ(ObjectTreeDialog(2, &tree), 0);
  EXPECT_EQ(tree, 0);

  WhenShown([](platform::ui::Dialog& d) {
    auto& w = dynamic_cast<TreeDlg&>(d);
    PickHierarchy(w, 1);
    arrabel::testing::PressKey(w, Qt::Key_Escape);
  });
  tree = -1;
  EXPECT_EQ(ObjectTreeDialog(2, &tree), 0);
  EXPECT_EQ(tree, -1);
}

// The three blocks follow one another on the same data: No drops plate 12, Yes stores it, and a
// failing save brings the selection back to the node with its changes still in the window.
TEST_F(WindowTest, TheSavePromptSavesDiscardsOrKeepsTheNodeWhenTheSaveFails) {
  Open();
  Select(501);
  EXPECT_EQ(dlg->ItemText(IDC_COUNT), "2");
  const std::string prompt = "Changes have been made to one (N501)\nWould you like to save your changes?";
  // This reads the stored list, as opposed to the one shown, so each block can tell whether the
  // save took place.
  auto members = [] {
    return Sql(
        "SELECT string_agg(ObjectID || ':' || ObjectType, ',' ORDER BY ObjectID) FROM "
        "cust01.tblObjectTreeNodeDtls WHERE NodeId = 501");
  };
  {
    BoxScript boxes;
    boxes.Expect(prompt, platform::IDNO);
    EXPECT_EQ(dlg->AddMember(kPlateMember, "PLT012", "plate twelve", "one", "", 12, true), 1);
    // With the last argument true, a member already listed is refused with -1.
    EXPECT_EQ(dlg->AddMember(kPlateMember, "PLT012", "plate twelve", "one", "", 12, true), -1);
    // The test sets the modified mark itself; it enables Apply and makes the next change of
    // selection ask.
    dlg->SetModified(1);
    EXPECT_TRUE(dlg->IsItemEnabled(IDC_APPLY));
    Select(503);
    EXPECT_EQ(dlg->SelectedItem(), dlg->ItemOf(503));
    EXPECT_FALSE(dlg->IsModified());
    EXPECT_EQ(members(), "11:1,31:2");
  }
  {
    BoxScript boxes;
    boxes.Expect(prompt, platform::IDYES);
    // Coming back from node 503 loads the stored list again. Plate 12 was dropped in the first
    // block, so it can be added once more.
    Select(501);
    dlg->AddMember(kPlateMember, "PLT012", "plate twelve", "one", "", 12, true);
    dlg->SetModified(1);
    Select(503);
    EXPECT_EQ(dlg->SelectedItem(), dlg->ItemOf(503));
    EXPECT_EQ(members(), "11:1,12:1,31:2");
  }
  {
    BoxScript boxes;
    // Two messages are expected in this order: the prompt, answered with Yes, and then the error
    // of the save.
    boxes.Expect(prompt, platform::IDYES).Expect("TreeDlg::ControlsToDB() : ");
    Select(501);
    // Listed twice, the plate breaks the save.
    dlg->AddMember(kPlateMember, "PLT012", "plate twelve", "one", "", 12, false);
    dlg->SetModified(1);
    Select(503);
    EXPECT_EQ(dlg->SelectedItem(), dlg->ItemOf(501));
    // The tree control has already moved to 503 when the save fails, so its current item must be
    // set back along with the window's own selection.
    EXPECT_EQ(dlg->TreeControl()->currentItem(), dlg->ItemOf(501));
    EXPECT_TRUE(dlg->IsModified());
    EXPECT_EQ(members(), "11:1,12:1,31:2");
  }
}

// Members belong to nodes without children. When another user has added a child in the meantime,
// Apply drops the change with a message, loads the tree again and selects the root; plate 11 is
// not stored.
TEST_F(WindowTest, ApplySavesAndANodeThatGotChildrenElsewhereReloadsTheTree) {
  Open();
  Select(503);
  dlg->AddMember(kSampleMember, "PRB022", "Cy5", "colon", "three", 22, true);
  dlg->SetModified(1);
  arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  EXPECT_FALSE(dlg->IsModified());
  EXPECT_EQ(Sql("SELECT ObjectID FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 503"), "22");

  // The child is written straight to the tables, so the open window still shows node 503 as a node
  // without children.
  AddNode(531, 1, "A03.001", "three one");
  dlg->AddMember(kPlateMember, "PLT011", "plate eleven", "three", "", 11, true);
  dlg->SetModified(1);
  BoxScript boxes;
  boxes.Expect("The current node is a no longer a terminal node.");
  arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  EXPECT_FALSE(dlg->IsModified());
  ASSERT_NE(dlg->ItemOf(531), nullptr);
  EXPECT_EQ(dlg->SelectedItem(), dlg->RootItem());
  EXPECT_EQ(Sql("SELECT ObjectID FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 503"), "22");
}

// Without the option a node with children lists nothing; with it the members of all nodes below
// are collected, each with the description of the node it belongs to.
TEST_F(WindowTest, TheSubfolderOptionListsTheWholeSubtreeWithEachMembersNode) {
  Open();
  EXPECT_EQ(dlg->List()->Model().Count(), 0);  // the root has children
  arrabel::testing::ClickOn(*dlg, IDC_SUBFOLDERS);
  EXPECT_EQ(dlg->ItemText(IDC_COUNT), "3");
  // Each read row goes on top: the slides first, then plates, then samples.
  EXPECT_EQ(Listed(kBarcodeColumn), (std::vector<std::string>{"KIV031", "PLT011", "PRB021"}));
  EXPECT_EQ(Listed(kTypeColumn), (std::vector<std::string>{"KIV", "Plate", "Probe"}));
  EXPECT_EQ(Listed(kDescriptionColumn),
            (std::vector<std::string>{"Cy3: liver   Cy5: colon", "plate eleven", "Cy3: liver"}));
  EXPECT_EQ(Listed(kNodeNameColumn), (std::vector<std::string>{"one", "one", "two one"}));
  Select(502);
  // Node 502 has no members of its own; the row comes from its child 521. The chooser still
  // reports the selected node 502 and not the one that holds the member.
  EXPECT_EQ(Listed(kBarcodeColumn), (std::vector<std::string>{"PRB021"}));
  EXPECT_EQ(dlg->ChooserNodeId(), 502);
  // A column's header sorts by its texts.
  Select(0);
  dlg->List()->Model().Sort(kNodeNameColumn);
  EXPECT_EQ(Listed(kNodeNameColumn).back(), "two one");
  const auto shot = arrabel::testing::SaveScreenshot(*dlg, "project-hierarchy-window");
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// The row is deleted after the tree was loaded, so the item is still there to be selected. The
// selection then finds the node missing, tells the user once and loads the tree again.
TEST_F(WindowTest, ANodeDeletedElsewhereIsNoticedOnSelection) {
  Open();
  Sql("DELETE FROM cust01.tblObjectTreeNode WHERE NumericId = 503");
  BoxScript boxes;
  boxes.Expect("Node three (N503) has been deleted from the database.\n\nThe tree will be refreshed.");
  Select(503);
  EXPECT_EQ(dlg->ItemOf(503), nullptr);
  EXPECT_NE(dlg->ItemOf(501), nullptr);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Project Hierarchy");
}

TEST_F(WindowTest, ADoubleClickOnAMemberOpensItsOwnWindowOnIt) {
  // The dialog library must be configured before a member is opened, as the member windows come
  // from it.
  DialogLibraryHost library;
  Open();
  QTreeWidget* tree = dlg->TreeControl();
  QTreeWidgetItem* node = dlg->ItemOf(501);
  ASSERT_NE(node, nullptr);
  // The click is aimed at a position in the viewport, so the item has to be scrolled into view
  // first.
  tree->scrollToItem(node);
  ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(node).center()));
  QTreeView* details = dlg->List()->Details();
  MemberModel& model = dlg->List()->Model();
  ASSERT_EQ(model.Count(), 2);
  // One row for each member window to check. A nameId of 0 means that no name field is compared,
  // as for the slide.
  const struct {
    int type;
    int slot;
    const char* caption;
    int selector;
    const char* barcode;
    int nameId;
    const char* name;
    int closeId;
  } members[] = {
      {kSlideMember, hostrel::SlidesSlot, "KIVs", panelry::IDC_KIVS_KIV, "KIV031", 0, "", panelry::IDC_KIVS_CLOSE},
      {kPlateMember, hostrel::PlatesSlot, "Plates", panelry::IDC_PLATES_PLATE, "PLT011", panelry::IDC_PLATES_NAME,
       "plate eleven", panelry::IDC_PLATES_CLOSE},
  };
  for (const auto& m : members) {
    // The row is searched by object type, so the test does not depend on the order of the list.
    int row = 0;
    while (row < model.Count() && model.At(row).ObjectType != m.type) ++row;
    ASSERT_LT(row, model.Count()) << m.caption;
    ASSERT_TRUE(arrabel::testing::DoubleClickRow(*details, row)) << m.caption;
    platform::ui::Dialog* shown = library.Shown(m.slot);
    ASSERT_NE(shown, nullptr) << m.caption;
    EXPECT_EQ(library.Caption(*shown), m.caption);
    EXPECT_EQ(DialogLibraryHost::ComboText(*shown, m.selector), m.barcode) << m.caption;
    if (m.nameId) {
      EXPECT_EQ(shown->ItemText(m.nameId), m.name) << m.caption;
    }
    library.CloseByButton(m.slot, m.closeId);
    // The hierarchy window was created directly and holds no slot, so the list must be empty once
    // the member window is closed.
    EXPECT_EQ(DialogLibraryHost::OpenSlots(), std::vector<int>{}) << m.caption;
  }
  // Opening a member must not switch the hierarchy window away from its list pane.
  EXPECT_EQ(dlg->Pane(), kListPane);
  // A sample member of another node opens the samples window on it.
  QTreeWidgetItem* other = dlg->ItemOf(521);
  ASSERT_NE(other, nullptr);
  tree->scrollToItem(other);
  ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(other).center()));
  ASSERT_EQ(model.Count(), 1);
  ASSERT_EQ(model.At(0).ObjectType, kSampleMember);
  ASSERT_TRUE(arrabel::testing::DoubleClickRow(*details, 0));
  platform::ui::Dialog* samples = library.Shown(hostrel::SamplesSlot);
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(library.Caption(*samples), "Probes");
  EXPECT_EQ(DialogLibraryHost::ComboText(*samples, panelry::IDC_PROBES_PROBE), "PRB021");
  EXPECT_EQ(samples->ItemText(panelry::IDC_PROBES_NAME), "liver");
  library.CloseByButton(hostrel::SamplesSlot, panelry::IDC_PROBES_CLOSE);
}

// The list is used here by itself, without the hierarchy window around it.
TEST_F(WindowTest, TheListHasFourViewsAndDeletesRowsFromTheLast) {
  MemberListView list;
  // Each insertion goes on top, so the barcodes are given in falling order, P7 first and P0 last,
  // and row n ends up holding Pn.
  for (int i = 0; i < 8; ++i)
    list.Model().Insert(MakeMemberItem(kPlateMember, "P" + std::to_string(7 - i), "", "", "", i), true);
  std::vector<int> rows = {2, 7, 4};
  // The rows are sorted in falling order, 7, 4, 2, in the caller's vector before they are removed.
  // Removed in the given order, row 2 would shift the others up and the wrong ones would go.
  EXPECT_EQ(DeleteListItems(list, rows), 3);
  EXPECT_EQ(rows, (std::vector<int>{7, 4, 2}));
  std::vector<std::string> left;
  for (int row = 0; row < list.Model().Count(); ++row) left.push_back(list.Model().At(row).Barcode);
  EXPECT_EQ(left, (std::vector<std::string>{"P0", "P1", "P3", "P5", "P6"}));
  for (int mode : {kLargeIcons, kSmallIcons, kListView, kDetailsView}) {
    list.SetViewMode(mode);
    EXPECT_EQ(list.ViewMode(), mode);
  }
  // The Select flag adds to the selection without clearing it, and Rows takes in the whole row, so
  // two rows are selected and each is counted once.
  list.Selection()->select(list.Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.Selection()->select(list.Model().index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(CountSelectedListItems(list), 2);
  EXPECT_EQ(GetSelectedListItems(list, rows), 2);
  // The vector still held 7, 4, 2 from the deletion; it is replaced by the selected rows in rising
  // order.
  EXPECT_EQ(rows, (std::vector<int>{1, 3}));
}

// --- The group and name dialogs ---

std::vector<std::string> Entries(platform::ui::Dialog& d) {
  std::vector<std::string> texts;
  for (int i = 0; i < d.GetCount(IDC_GROUP_LIST); ++i) texts.push_back(d.GetString(IDC_GROUP_LIST, i));
  return texts;
}

// The chooser offers the user's own groups of one kind, sorted by name after the entry for a new
// one. The shared group of user 3 is not listed. Names are checked in two places: the prompt
// refuses blank ones and the chooser refuses those already taken.
TEST_F(WindowTest, AddToGroupListsTheUsersGroupsAndAsksForANewName) {
  Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES (1, 'Mine', 7, 0), (2, 'Theirs', 3, "
      "1), "
      "(3, 'Also Mine', 7, 0)");
  {
    // No sample groups of the user: only "<New>".
    CAddToGroupDlg group;
    group.SetCaption("Probe Group");
    // The kind decides which groups are read. The three groups above are slide groups, so the
    // sample kind finds none.
    group.SetGroupKind(kSampleGroups);
    WhenShown([](platform::ui::Dialog& d) {
      EXPECT_EQ(d.Title(), "Probe Group");
      EXPECT_EQ(Entries(d), std::vector<std::string>{"<New>"});
      arrabel::testing::ClickOn(d, platform::IDCANCEL);
    });
    EXPECT_EQ(group.DoModal(), platform::IDCANCEL);
  }
  CAddToGroupDlg group;
  group.SetCaption("KIV Group");
  group.SetGroupKind(kSlideGroups);
  BoxScript boxes;
  // The messages must come in this order: the first while the prompt is still open, the second
  // after it has accepted MINE.
  boxes.Expect("Name may not be zero characters.").Expect("Group MINE exists.  Please specify a different name.");
  WhenShown([](platform::ui::Dialog& d) {
    EXPECT_EQ(Entries(d), (std::vector<std::string>{"<New>", "Also Mine", "Mine"}));
    // A blank name is refused in the prompt; a case-blind duplicate by the chooser.
    WhenShown([](platform::ui::Dialog& prompt) {
      EXPECT_EQ(prompt.Title(), "New Group");
      EXPECT_EQ(prompt.ItemText(IDC_NAME_PROMPT), "Enter group name");
      arrabel::testing::TypeOver(prompt, IDC_NAME_EDIT, "   ");
      arrabel::testing::ClickOn(prompt, platform::IDOK);
      EXPECT_TRUE(prompt.isVisible());
      arrabel::testing::TypeOver(prompt, IDC_NAME_EDIT, "MINE");
      arrabel::testing::ClickOn(prompt, platform::IDOK);
    });
    // The click opens the prompt and returns when the prompt has ended, so what to do in the
    // prompt is arranged before it. No entry has been picked, so Apply works on the entry for a
    // new group.
    arrabel::testing::ClickOn(d, IDC_GROUP_APPLY);
    EXPECT_TRUE(d.isVisible());
    // Cancelling the prompt comes back here.
    WhenShown([](platform::ui::Dialog& prompt) { arrabel::testing::ClickOn(prompt, platform::IDCANCEL); });
    arrabel::testing::ClickOn(d, IDC_GROUP_APPLY);
    EXPECT_TRUE(d.isVisible());
    // The beginning of a name is a new name; blanks around it go.
    WhenShown([](platform::ui::Dialog& prompt) {
      arrabel::testing::TypeOver(prompt, IDC_NAME_EDIT, "  Min  ");
      arrabel::testing::ClickOn(prompt, platform::IDOK);
    });
    arrabel::testing::ClickOn(d, IDC_GROUP_APPLY);
  });
  EXPECT_EQ(group.DoModal(), platform::IDOK);
  // The id 0 tells the caller that the name belongs to no stored group. Min must not be completed
  // to the existing group Mine.
  EXPECT_EQ(group.GroupId(), 0);
  EXPECT_EQ(group.GroupName(), "Min");

  CAddToGroupDlg existing;
  existing.SetGroupKind(kSlideGroups);
  WhenShown([](platform::ui::Dialog& d) {
    // Index 2 is Mine, after the new entry and Also Mine, so its stored id 1 comes back together
    // with the name and no prompt is needed.
    arrabel::testing::PickIndex(d, IDC_GROUP_LIST, 2);
    arrabel::testing::ClickOn(d, IDC_GROUP_APPLY);
  });
  EXPECT_EQ(existing.DoModal(), platform::IDOK);
  EXPECT_EQ(existing.GroupId(), 1);
  EXPECT_EQ(existing.GroupName(), "Mine");
}

// A member is identified by its id together with its type, so slide 1 may stand beside plate 1. A
// checked insertion refuses keys already listed and those repeated in the same call.
TEST_F(WindowTest, AnInsertionOfManyRefusesWhatIsListedOrCameBeforeAndKeepsTheKeysOfDuplicates) {
  MemberListView list;
  MemberModel& model = list.Model();
  auto plate = [](int id) { return MakeMemberItem(kPlateMember, "P" + std::to_string(id), "", "", "", id); };
  model.Fill({plate(1), plate(2)});
  ASSERT_TRUE(model.Contains(1, kPlateMember));
  std::vector<bool> inserted;
  // Plate 3 goes in, plate 1 is already listed, the second plate 3 repeats the first and slide 1
  // is new, so two rows are added. The flags keep the order of the input, while the rows end up
  // with the last one on top.
  EXPECT_EQ(model.InsertAll({plate(3), plate(1), plate(3), MakeMemberItem(kSlideMember, "K1", "", "", "", 1)}, true,
                            &inserted),
            2);
  EXPECT_EQ(inserted, (std::vector<bool>{true, false, false, true}));
  std::vector<std::string> rows;
  for (int row = 0; row < model.Count(); ++row) rows.push_back(model.At(row).Barcode);
  EXPECT_EQ(rows, (std::vector<std::string>{"K1", "P3", "P2", "P1"}));
  EXPECT_EQ(list.Details()->model()->rowCount(), 4);

  // An unchecked duplicate: removing one of the two leaves the key listed.
  EXPECT_EQ(model.InsertAll({plate(2)}, false), 1);
  model.Remove(0);
  EXPECT_TRUE(model.Contains(2, kPlateMember));
  EXPECT_FALSE(model.Insert(plate(2), true));
  model.Remove(2);
  // The key is given up when the last row with it goes, and then a checked insertion works again.
  EXPECT_FALSE(model.Contains(2, kPlateMember));
  EXPECT_TRUE(model.Insert(plate(2), true));
}

}  // namespace
}  // namespace hierarchy::test
