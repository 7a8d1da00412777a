// The gene hierarchy window offscreen: hosting and the chooser, finding the
// nodes of a gene with the real gene search, a read-only hierarchy, and the
// gene list's edits, saves, group, export and print.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GeneFixture.h"
#include "common/Ledgerin.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "hierarchy/Hierarchy.h"
#include "hierarchy/hierarchy/GeneTreeDlg.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "platform/ui/HostFrames.h"
#include "search/seekwell/GeneSearch.h"
#include "testing/TabText.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace hierarchy::test {
namespace {

using namespace hierarchy::gene;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;

// The body is only queued here and runs inside the modal dialog's own event loop, so WhenShown has
// to be called before the blocking call that opens the dialog. The body must also close the
// dialog, or that call does not return. With no platform dialog active the test fails and the body
// is skipped.
void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
  });
}

// Runs the gene search with its default criteria and takes the rows of the
// genes named (in the search's name order).
void ChooseGenes(platform::ui::Dialog& search, const std::vector<std::string>& names, int button) {
  arrabel::testing::ClickOn(search, seekwell::IDC_GENE_SEARCH);
  // The grid caption gains its "(" when the search has filled the grid, so the rows are not read
  // before that.
  ASSERT_TRUE(PumpUntil([&] { return search.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; }));
  auto* grid = search.ItemAs<hostrel::CSSDBGrid>(seekwell::IDC_GENE_GRID);
  ASSERT_NE(grid, nullptr);
  // The first click chooses its row alone; each Ctrl-click adds one.
  bool first = true;
  // The rows are the outer loop, so the clicks run down the grid whatever the order of the names.
  for (long row = 0; row < grid->GetRows(); ++row)
    for (const std::string& name : names)
      if (hostrel::GetColText(grid, row, 1) == name) {
        ASSERT_TRUE(
            arrabel::testing::ClickCell(*grid, static_cast<int>(row), 1, first ? Qt::NoModifier : Qt::ControlModifier));
        first = false;
      }
  // The button decides what follows: after IDOK the callers expect the search to be over, while
  // after IDC_GENE_APPLY they still click IDCANCEL to close it.
  arrabel::testing::ClickOn(search, button);
}

// Binary mode keeps the CR LF line ends that the export test checks. A file that cannot be opened
// reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One GeneTreeDlg at a time over a small set of hierarchies that SetUp writes afresh for each
// test. The helpers drive the window as a user would and wait for its gene query, so the tests can
// compare the shown list with what the database holds.
class GeneWindowTest : public GeneTest {
 protected:
  void SetUp() override {
    GeneTest::SetUp();
    // The tables are emptied first because tests leave genes and groups behind. Genes with odd ids
    // come from IMAGE and those with even ids from Incyte, which the checks on column 4 rely on.
    Sql("DELETE FROM cust01.tblGene; DELETE FROM cust01.tblCloneSource; DELETE FROM cust01.tblGeneGroup;"
        "DELETE FROM cust01.tblGeneGroupDtls; DELETE FROM cust01.tblGeneGroupStats;"
        "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (1, 'IMAGE'), (2, 'Incyte');"
        "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, AccessionNum) VALUES"
        " (1, 'Alpha', 'C1', 1, 'AC1'), (2, 'Beta', 'C2', 2, 'AC2'), (3, 'Gamma', 'C3', 1, 'AC3'),"
        " (4, 'Delta', 'C4', 2, 'AC4'), (5, 'Epsilon', 'C5', 1, 'AC5');");
    // Tree 1: 101 (genes 1, 2), 102 empty, 103 with 103.001 (gene 3).
    // Tree 2: 201 (gene 1). Tree -5, read-only: 501 with gene 4 by a hit.
    AddGeneTree(1, "1", "Pathways");
    AddGeneNode(101, 1, "101", "kinases");
    AddGeneNode(102, 1, "102", "empty");
    AddGeneNode(103, 1, "103", "parent");
    // Node ids and labels are separate: id 131 is the child labelled 103.001. In the window the
    // full label 101 appears as 1.1.0.0.0.
    AddGeneNode(131, 1, "103.001", "child");
    AddNodeGenes(101, {1, 2});
    AddNodeGenes(131, {3});
    AddGeneTree(2, "2", "Second");
    AddGeneNode(201, 2, "201", "elsewhere");
    AddNodeGenes(201, {1});
    AddGeneTree(-5, "5", "Supplied");
    AddGeneNode(-501, -5, "501", "supplied node");
    AddReadOnlyGene(-501, 4);
    // The node counter starts at 1000, above the node ids set up here, the highest of which is
    // 201.
    Sql("UPDATE cust01.tblMaxValues SET NumGeneGroups = 0, NumGeneTreeNodes = 1000");
  }

  // The test's own window goes first, then whatever the dialog manager still holds. Its slot is
  // freed through the event loop, so the events are pumped until it reads inactive.
  void TearDown() override {
    Close();
    hostrel::KillOpenDlgs();
    PumpUntil([] { return hostrel::IsDlgActive(hostrel::GeneHierarchySlot) == 0; });
    // The hosted test installs the address of a local object, so the pointer must not outlive that
    // test.
    platform::ui::InstallHostFrames(nullptr);
  }

  // Closes the window before it, so a reference from an earlier Open is dead afterwards. A treeId
  // of 0 leaves the hierarchy the window chose by itself, which is needed when geneId is to decide
  // where it starts.
  GeneTreeDlg& Open(int treeId = 1, long geneId = 0) {
    Close();
    dlg = new GeneTreeDlg(nullptr, geneId, 0, 0);
    dlg->resize(1000, 640);
    dlg->show();
    PumpUntil([&] { return dlg->isVisible(); });
    if (treeId) dlg->PickHierarchyRow(dlg->HierarchyRow(treeId));
    return *dlg;
  }

  void Close() {
    if (!dlg) return;
    // Dropping the modified state first leaves no unsaved list to be asked about while the window
    // goes.
    dlg->SetModified(0);
    dlg->DestroyWindow();
    // Only the pending deferred deletions are delivered. If the window was among them, the
    // QPointer is null by now and the delete below does nothing; otherwise the delete frees it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dlg.data();
  }

  // An unknown node ends this helper only: the ASSERT returns from Select and the test itself runs
  // on.
  void Select(int nodeId) {
    QTreeWidgetItem* item = dlg->ItemOf(nodeId);
    ASSERT_NE(item, nullptr) << nodeId;
    dlg->TreeControl()->setCurrentItem(item);
    // The node's genes come from a query. The wait lets it finish, and the events after it let the
    // window take in the result before the test goes on.
    dlg->GeneResults().WaitForDoneEvent();
    QCoreApplication::processEvents();
  }

  void SelectRows(const std::vector<int>& rows) {
    hostrel::CSSDBGrid* grid = dlg->GeneGrid();
    // The first click chooses its row alone; each Ctrl-click adds one.
    bool first = true;
    for (int row : rows) {
      ASSERT_TRUE(arrabel::testing::ClickCell(*grid, row, 1, first ? Qt::NoModifier : Qt::ControlModifier));
      first = false;
    }
  }

  // Reads the query results behind the list, not the grid's cells. The columns are 0 gene id, 1
  // node label, 2 gene name, 3 clone id and 4 clone source, and the rows keep the list's order.
  std::vector<std::string> Column(int column) {
    hostrel::CDBQueryResults& results = dlg->GeneResults();
    results.WaitForDoneEvent();
    std::vector<std::string> out;
    for (int row = 0; row < results.NumRows(); ++row) out.push_back(results.Get(row, column));
    return out;
  }

  int CurrentNodeId() {
    const SGeneTreeNode* record = dlg->RecordOf(dlg->CurrentItem());
    // -9999 stands for no record. Zero or a small negative number would not do, since read-only
    // nodes have negative ids such as -501.
    return record ? record->NumericId : -9999;
  }

  // Becomes null by itself when the window is deleted, which lets Close run at any time and more
  // than once.
  QPointer<GeneTreeDlg> dlg;
};

TEST_F(GeneWindowTest, HostedTwiceGivesOneFrameAndTheSecondCallHandsOnItsGene) {
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  window.resize(1100, 760);
  platform::ui::HostFrames host(area);
  platform::ui::InstallHostFrames(&host);
  // The dialog manager takes the addresses of these pointers, hence the named variables in place
  // of the functions themselves.
  hostrel::NewFrameProc n = platform::ui::HostNewFrame;
  hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
  hostrel::SetChildProc c = platform::ui::HostSetChild;
  hostrel::SetIconProc i = platform::ui::HostSetIcon;
  ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);
  window.show();

  std::string label = "kept", description = "kept";
  // Mode 0 opens the window without waiting for a choice: the call returns 0 at once and leaves
  // both strings as they were. Gene 3 is only in node 131, so that node must be the current one.
  EXPECT_EQ(HierarchyDialog(3, 0, &label, &description), 0);
  auto* opened = dynamic_cast<GeneTreeDlg*>(hostrel::GetDlg(hostrel::GeneHierarchySlot));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->CurrentTreeId(), 1);
  EXPECT_EQ(opened->RecordOf(opened->CurrentItem())->NumericId, 131);
  EXPECT_EQ(opened->parentWidget()->windowTitle().toStdString(), kGeneCaption);
  // The gene list carries its caption above its column headers.
  auto* bar = opened->GeneGrid()->findChild<QLabel*>("caption");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text().toStdString(), "Genes");
  EXPECT_TRUE(bar->isVisible());
  // The + 1 makes this "at most": the caption's last pixel row may reach the top of the table but
  // not go below it.
  EXPECT_LT(bar->geometry().bottom(), opened->GeneGrid()->Table()->geometry().top() + 1);
  EXPECT_EQ(opened->HelpContext(), 58);  // F1 through the dialog base
  // The second call asks for gene 1. The window already open moves to node 101, and no second
  // frame appears.
  EXPECT_EQ(HierarchyDialog(1, 0, &label, &description), 0);
  EXPECT_EQ(host.FrameIds().size(), 1u);
  EXPECT_EQ(hostrel::GetDlg(hostrel::GeneHierarchySlot), opened);
  EXPECT_EQ(opened->RecordOf(opened->CurrentItem())->NumericId, 101);
  EXPECT_EQ(label, "kept");
  arrabel::testing::SaveScreenshot(window, "gene_hierarchy_window");
  opened->SetModified(0);
}

TEST_F(GeneWindowTest, TheChooserHandsBackTheNodeOrNothingOnCancel) {
  for (long mode : {1L, 2L, 3L}) {
    std::string label, description;
    WhenShown([mode](platform::ui::Dialog& d) {
      auto& chooser = dynamic_cast<GeneTreeDlg&>(d);
      EXPECT_EQ(d.ItemText(IDC_CLOSE), "&Select");
      EXPECT_EQ(d.ItemText(IDC_APPLY), "&Cancel");
      EXPECT_FALSE(d.IsItemShown(IDC_ADD_GENES));
      EXPECT_FALSE(d.IsItemEnabled(IDC_INSERT_CHILD));
      // Mode 2 lists the editable hierarchies only.
      EXPECT_EQ(chooser.HierarchyRow(-5) >= 0, mode == 1) << mode;
      chooser.PickHierarchyRow(chooser.HierarchyRow(1));
      EXPECT_EQ(chooser.ItemAs<hostrel::CSSDBCombo>(IDC_HIERARCHY)->GetText(), "Pathways");
      chooser.TreeControl()->setCurrentItem(chooser.ItemOf(101));
      chooser.GeneResults().WaitForDoneEvent();
      QCoreApplication::processEvents();
      if (mode == 1) arrabel::testing::SaveScreenshot(d, "gene_hierarchy_chooser");
      arrabel::testing::ClickOn(d, IDC_CLOSE);
    });
    // Modes 1 and 2 return the node's id with its full label and description. Mode 3 returns 0 and
    // two empty strings although the dialog was closed with the same button.
    const int node = HierarchyDialog(0, mode, &label, &description);
    EXPECT_EQ(node, mode > 2 ? 0 : 101) << mode;
    EXPECT_EQ(label, mode > 2 ? "" : "101") << mode;
    EXPECT_EQ(description, mode > 2 ? "" : "kinases") << mode;
  }
  // Cancelling empties both strings, unlike mode 0, which keeps them. The "kept" values are there
  // to show that difference.
  std::string label = "kept", description = "kept";
  WhenShown([](platform::ui::Dialog& d) {
    auto& chooser = dynamic_cast<GeneTreeDlg&>(d);
    chooser.PickHierarchyRow(chooser.HierarchyRow(1));
    chooser.TreeControl()->setCurrentItem(chooser.ItemOf(101));
    arrabel::testing::ClickOn(d, IDC_APPLY);
  });
  EXPECT_EQ(HierarchyDialog(0, 1, &label, &description), 0);
  EXPECT_EQ(label, "");
  EXPECT_EQ(description, "");
  // The root hands back 0 with the hierarchy's type and name.
  WhenShown([](platform::ui::Dialog& d) {
    auto& chooser = dynamic_cast<GeneTreeDlg&>(d);
    // No node is chosen after the hierarchy, so the root is still the current item when the dialog
    // closes.
    chooser.PickHierarchyRow(chooser.HierarchyRow(2));
    arrabel::testing::ClickOn(d, IDC_CLOSE);
  });
  EXPECT_EQ(HierarchyDialog(0, 1, &label, &description), 0);
  EXPECT_EQ(label, "2");
  EXPECT_EQ(description, "Second");
}

TEST_F(GeneWindowTest, FindGeneWithTheRealSearchAndFindNextSwitchesHierarchies) {
  // Opened for gene 1: the first node in label order, then the other tree.
  GeneTreeDlg& w = Open(0, 1);
  EXPECT_EQ(w.CurrentTreeId(), 1);
  EXPECT_EQ(CurrentNodeId(), 101);
  EXPECT_EQ(hostrel::GetFirstSelectedRow(w.GeneGrid()) >= 0, true);
  EXPECT_TRUE(w.IsCommandAllowed(IDC_NEXT));
  w.FindNextGene();
  EXPECT_EQ(w.CurrentTreeId(), 2);
  EXPECT_EQ(CurrentNodeId(), 201);
  EXPECT_FALSE(w.IsCommandAllowed(IDC_NEXT));

  w.PickHierarchyRow(w.HierarchyRow(1));
  WhenShown([](platform::ui::Dialog& d) { ChooseGenes(d, {"Gamma"}, platform::IDOK); });
  w.FindGene();
  EXPECT_EQ(CurrentNodeId(), 131);
  EXPECT_EQ(Column(2), std::vector<std::string>{"Gamma"});
  {
    BoxScript boxes;
    boxes.Expect("Gene not found in current hierarchy.");
    // Epsilon is gene 5, which SetUp puts in no node. FindGene reports that for the current
    // hierarchy, while ResetSelector below gives a message of its own for the same gene.
    WhenShown([](platform::ui::Dialog& d) { ChooseGenes(d, {"Epsilon"}, platform::IDOK); });
    w.FindGene();
  }
  BoxScript boxes;
  boxes.Expect("Selected gene was not found in the Genes Hierarchy");
  w.ResetSelector("5");
}

// Find next gene checks the node it goes to: when another user deleted it,
// the box names that node, not the one selected before, and the tree is
// read again without it.
TEST_F(GeneWindowTest, FindNextGeneNamesTheDeletedNodeItSought) {
  // Gene 5 goes into two nodes, so the window opens on 101 and has 102 as its next stop.
  AddNodeGenes(101, {5});
  AddNodeGenes(102, {5});
  GeneTreeDlg& w = Open(0, 5);
  ASSERT_EQ(CurrentNodeId(), 101);
  ASSERT_TRUE(w.IsCommandAllowed(IDC_NEXT));
  // The box names the node as the tree shows it.
  ASSERT_NE(w.ItemOf(102), nullptr);
  // The text has to be taken before the deletion, because the refresh removes the item it comes
  // from.
  const std::string shown = w.ItemOf(102)->text(0).toStdString();
  ASSERT_NE(shown.find("empty"), std::string::npos);
  const std::string expected = "Node " + shown + " has been deleted from the database.\n\nThe tree will be refreshed.";
  // Deleting straight in the database leaves the open window unaware: its tree still shows node
  // 102 and the command stays enabled.
  Sql("DELETE FROM cust01.tblGeneTreeNode WHERE NumericID = 102");
  {
    BoxScript boxes;
    boxes.Expect(expected);
    // The real toolbar button is clicked rather than FindNextGene called, so the button's link to
    // the command is tested too.
    QToolBar* bar = w.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* next = bar->widgetForAction(w.ToolbarAction(IDC_NEXT));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->isEnabled());
    arrabel::testing::ClickOn(*next);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, expected);
  }
  EXPECT_EQ(w.ItemOf(102), nullptr);
  EXPECT_NE(w.ItemOf(101), nullptr);
  EXPECT_NE(w.ItemOf(103), nullptr);
}

TEST_F(GeneWindowTest, AReadOnlyHierarchyIsBrowsedAndSearchedWithoutEditing) {
  GeneTreeDlg& w = Open(-5);
  EXPECT_FALSE(w.IsEditable());
  Select(-501);
  EXPECT_EQ(Column(2), std::vector<std::string>{"Delta"});
  EXPECT_EQ(Column(4), std::vector<std::string>{"Incyte"});
  // With a row chosen, cut and remove cannot be refused merely for want of a selection; what
  // refuses them is the read-only hierarchy.
  SelectRows({0});
  // Of these commands IDC_NEW alone stays allowed in a read-only hierarchy. Without the edit
  // right, checked further down, it is refused as well.
  for (int id : {IDC_NEW, IDC_DELETE, IDC_INSERT_CHILD, IDC_INSERT_SIBLING, IDC_DELETE_NODE, IDC_RENAME, IDC_ADD_GENES,
                 ID_CUT, ID_REMOVE, ID_PASTE})
    EXPECT_EQ(w.IsCommandAllowed(id), id == IDC_NEW) << id;
  EXPECT_TRUE(w.IsCommandAllowed(IDC_FIND_GENE));
  EXPECT_TRUE(w.IsCommandAllowed(ID_MORE_INFO));
  w.ResetSelector("4");
  EXPECT_EQ(CurrentNodeId(), -501);
  // A user without "Edit Gene Hierarchy" edits nothing in any hierarchy.
  GrantGeneRights(true, false);
  // Open destroys the first window, so w must not be used from here on.
  GeneTreeDlg& other = Open(1);
  Select(101);
  for (int id : {IDC_NEW, IDC_DELETE, IDC_INSERT_CHILD, IDC_RENAME, IDC_ADD_GENES})
    EXPECT_FALSE(other.IsCommandAllowed(id)) << id;
}

TEST_F(GeneWindowTest, NodesInsertedRenamedAndDeleted) {
  GeneTreeDlg& w = Open(1);
  Select(102);
  w.InsertSibling();
  // The siblings are 101 to 103, so the new node gets number 4: full label 104 and node label
  // 1.4.0.0.0.
  EXPECT_EQ(Sql("SELECT NodeLabel || '|' || Description FROM cust01.tblGeneTreeNode WHERE FullNodeLabel = '104'"),
            "1.4.0.0.0|<Untitled>");
  // The blanks around the name are typed on purpose: Rename stores it without them.
  arrabel::testing::TypeOver(*dlg, IDC_CURRENT_NODE, " Renamed ");
  w.Rename();
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblGeneTreeNode WHERE FullNodeLabel = '104'"), "Renamed");
  EXPECT_EQ(w.CurrentItem()->text(0).toStdString(), "1.4.0.0.0  Renamed");
  {
    BoxScript boxes;
    // Node 101 holds genes 1 and 2, and a node with genes takes no children.
    boxes.Expect("You may not create a child node of 1.1.0.0.0 kinases");
    Select(101);
    w.InsertChild();
  }
  BoxScript boxes;
  boxes.Expect("will cause all child items to be deleted", platform::IDYES);
  Select(103);
  w.DeleteNode();
  // The pattern covers both 103 and its child 103.001, so the whole branch must be gone.
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblGeneTreeNode WHERE FullNodeLabel LIKE '103%'"), 0);
  EXPECT_EQ(w.ItemOf(131), nullptr);
}

TEST_F(GeneWindowTest, PastedRowsTakeTheTargetsLabelAndASecondPasteInsertsNothing) {
  GeneTreeDlg& w = Open(1);
  Select(101);
  EXPECT_EQ(dlg->ItemText(IDC_COUNT), "2");
  SelectRows({0, 1});
  // Cutting moves the rows to the clipboard and changes the list in the window only. The database
  // keeps genes 1 and 2 in node 101 until a save.
  w.CutGenes();
  EXPECT_TRUE(w.IsModified());
  EXPECT_EQ(w.ClipboardRows(), 2u);
  EXPECT_TRUE(Column(0).empty());
  {
    BoxScript boxes;
    // Answering No drops the cut, so node 101 still has both genes in the database. The clipboard
    // keeps its rows, which makes the paste into 102 possible.
    boxes.Expect("Changes have been made to 1.1.0.0.0  kinases.", platform::IDNO);
    Select(102);
  }
  EXPECT_FALSE(w.IsModified());
  EXPECT_EQ(NodeGenes(101), "1,2");
  w.PasteGenes();
  // The rows were cut under 1.1.0.0.0. Pasting rewrites the label column to that of node 102 and
  // leaves the other columns alone.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1.2.0.0.0", "1.2.0.0.0"}));
  EXPECT_EQ(Column(4), (std::vector<std::string>{"IMAGE", "Incyte"}));
  EXPECT_EQ(dlg->ItemText(IDC_COUNT), "2");
  EXPECT_TRUE(w.IsModified());
  {
    BoxScript boxes;
    boxes.Expect("Duplicate entries were not inserted.");
    w.PasteGenes();
  }
  EXPECT_EQ(Column(0).size(), 2u);
  arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  EXPECT_FALSE(w.IsModified());
  EXPECT_EQ(NodeGenes(102), "1,2");

  // Adding genes the list holds already leaves it unmodified.
  BoxScript added;
  // The count is that of the genes chosen, not of the rows gained: the first round adds nothing
  // new and the second only Epsilon, yet both report 2.
  added.Expect("2 item(s) added.").Expect("2 item(s) added.");
  WhenShown([](platform::ui::Dialog& d) {
    ChooseGenes(d, {"Alpha", "Beta"}, seekwell::IDC_GENE_APPLY);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);  // Close
  });
  w.AddGenes();
  EXPECT_FALSE(w.IsModified());
  WhenShown([](platform::ui::Dialog& d) {
    ChooseGenes(d, {"Alpha", "Epsilon"}, seekwell::IDC_GENE_APPLY);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);  // Close
  });
  w.AddGenes();
  EXPECT_TRUE(w.IsModified());
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Alpha", "Beta", "Epsilon"}));
  EXPECT_EQ(Column(4).back(), "IMAGE");
}

TEST_F(GeneWindowTest, SavesMeetAnotherUsersChildAnOverwriteAndAnEmptyList) {
  GeneTreeDlg& w = Open(1);
  Select(102);
  {
    Select(101);
    SelectRows({0});
    w.CopyGenes();
    Select(102);
  }
  w.PasteGenes();
  ASSERT_TRUE(w.IsModified());
  // The child is written behind the window's back after the paste, so node 102 stops being a
  // terminal node before its list is saved.
  AddGeneNode(121, 1, "102.001", "their child");
  {
    BoxScript boxes;
    boxes.Expect("The current node is a no longer a terminal node.");
    arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  }
  // The refused list is given up, not kept for another try: the window is unmodified, the tree
  // shows the new child, and nothing was stored for node 102.
  EXPECT_FALSE(w.IsModified());
  EXPECT_NE(w.ItemOf(121), nullptr);
  EXPECT_EQ(NodeGenes(102), "");

  // Another user's save first: Overwrite writes this list.
  Select(101);
  SelectRows({1});
  w.RemoveGenes();
  EXPECT_EQ(Column(2), std::vector<std::string>{"Alpha"});
  SGeneTreeNode theirs = GeneNode(101);
  // Saving gene 5 through a freshly read record makes the window's own record of node 101 out of
  // date, so its next save meets a conflict. After Overwrite the node holds gene 1 alone, and gene
  // 5 is gone.
  ASSERT_EQ(SaveNodeGenes(theirs, {5}), 1);
  {
    StampAnswers answers({ledgerin::StampDialog::Overwrite});
    arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  }
  EXPECT_EQ(NodeGenes(101), "1");
  EXPECT_EQ(Column(2), std::vector<std::string>{"Alpha"});

  // A save the database refuses keeps the list and its modified state.
  w.GeneResults().InsertRow("1\t1.1.0.0.0\tAlpha\tC1\tIMAGE", -1, 0);
  // The grid shows the planted row too, as after a paste, so it can be clicked.
  w.GeneGrid()->ReBind();
  w.GeneGrid()->SetRows(w.GeneResults().NumRows());
  w.SetModified(1);
  {
    BoxScript boxes;
    boxes.Expect("TreeDlg::ControlsToDB() : ");
    arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  }
  EXPECT_TRUE(w.IsModified());
  EXPECT_EQ(Column(2), (std::vector<std::string>{"Alpha", "Alpha"}));
  EXPECT_EQ(NodeGenes(101), "1");

  SelectRows({0, 1});
  w.RemoveGenes();
  arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  EXPECT_FALSE(w.IsModified());
  EXPECT_EQ(NodeGenes(101), "");
}

TEST_F(GeneWindowTest, MoreInfoOpensTheGenesWindowOnTheChosenGene) {
  DialogLibraryHost library;
  GeneTreeDlg& w = Open(1);
  QTreeWidget* tree = w.TreeControl();
  QTreeWidgetItem* node = w.ItemOf(101);
  ASSERT_NE(node, nullptr);
  // The item's rectangle is relative to the viewport, so the item must be scrolled into view
  // before its centre can be clicked.
  tree->scrollToItem(node);
  ASSERT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), tree->visualItemRect(node).center()));
  const std::vector<std::string> names = Column(2);
  ASSERT_EQ(names.size(), 2u);
  // The node's genes reach the grid once their query is done.
  ASSERT_TRUE(PumpUntil([&] { return w.GeneGrid()->GetRows() == 2; }));
  SelectRows({1});
  QToolBar* bar = w.findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  QWidget* more = bar->widgetForAction(w.ToolbarAction(ID_MORE_INFO));
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickOn(*more));
  platform::ui::Dialog* genes = library.Shown(hostrel::GenesSlot);
  ASSERT_NE(genes, nullptr);
  EXPECT_EQ(library.Caption(*genes), "Genes");
  EXPECT_EQ(genes->ItemText(panelry::IDC_GENES_NAME), names[1]);
  library.CloseByButton(hostrel::GenesSlot, panelry::IDC_GENES_CLOSE);
}

TEST_F(GeneWindowTest, GeneGroupExportAndPrint) {
  GeneTreeDlg& w = Open(1);
  Select(101);
  SelectRows({0, 1});
  BoxScript boxes;
  boxes.Expect("2 genes added to Group: Picked");
  WhenShown([](platform::ui::Dialog& d) {
    // Clicking IDC_GROUP_APPLY brings up the name prompt as a second modal dialog and blocks until
    // it closes, so the answer to the prompt is queued before the click.
    WhenShown([](platform::ui::Dialog& prompt) {
      arrabel::testing::TypeOver(prompt, IDC_NAME_EDIT, "Picked");
      arrabel::testing::ClickOn(prompt, platform::IDOK);
    });
    arrabel::testing::ClickOn(d, IDC_GROUP_APPLY);
  });
  w.AddToGeneGroup();
  EXPECT_EQ(Sql("SELECT string_agg(d.GeneID::text, ',' ORDER BY d.GeneID) FROM cust01.tblGeneGroupDtls d JOIN "
                "cust01.tblGeneGroup g ON g.NumericID = d.GeneGroupID WHERE g.Name = 'Picked'"),
            "1,2");

  const char* binary = std::getenv("ARRABEL_BINARY_DIR");
  const std::filesystem::path out = std::filesystem::path(binary ? binary : ".") / "test-output";
  std::filesystem::create_directories(out);
  const std::filesystem::path exported = out / "gene_list_export.txt";
  // An export left by an earlier run would otherwise pass for the result of this one.
  std::filesystem::remove(exported);
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", exported.string());
  w.ExportGenes();
  ASSERT_EQ(choosers.Shown().size(), 1u);
  EXPECT_EQ(choosers.Shown()[0].request.filter, "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|");
  // The list's columns by their captions ("Gene " with its blank), then one
  // line per gene of the node: its id, the node's label, name, clone id and
  // the clone source's name; lines end in CR LF, cells are separated by TAB.
  std::string fault;
  const auto lines = arrabel::testing::TabLines(ReadFile(exported), &fault);
  EXPECT_EQ(fault, "");
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{{"NID", "Node ID", "Gene ", "Clone ID", "Clone Source"},
                                                          {"1", "1.1.0.0.0", "Alpha", "C1", "IMAGE"},
                                                          {"2", "1.1.0.0.0", "Beta", "C2", "Incyte"}}));

  const std::filesystem::path pdf = out / "gene_list_print.pdf";
  std::filesystem::remove(pdf);
  // Sends the print to a PDF file so that its text can be read back. The check needs the pdftotext
  // program on the path and looks for the cells' text, not their positions.
  w.GeneGrid()->SetPrintOutputFile(pdf.string());
  w.PrintGenes();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = out.string() + "/gene_list_print.txt";
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf.string() + "' '" + text + "'").c_str()), 0);
  const std::string printed = ReadFile(text);
  for (const char* cell : {"NID", "Node ID", "Clone Source", "Alpha", "Beta", "1.1.0.0.0", "Incyte"})
    EXPECT_NE(printed.find(cell), std::string::npos) << cell;
}

}  // namespace
}  // namespace hierarchy::test
