// The commands of the project window on the project fixture: nodes,
// hierarchies, objects from a barcode file, cut and paste of objects and
// subtrees; the membership and annotation dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ProjectFixture.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/Annotation.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/Membership.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "search/Seekwell.h"
#include "search/seekwell/PlateSearch.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace hierarchy::test {
namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::PumpUntil;

// Runs body on the modal dialog once it is up.
void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  // The zero timer fires once an event loop runs, which is the nested loop of the modal dialog.
  // Tests therefore call this before the blocking call (DoModal, NewHierarchy, AddObject), not
  // after it. The body is moved into the timer's lambda because this function has returned by the
  // time it runs.
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    // Whatever modal widget is on top is taken; when none is up, or it is not a platform dialog,
    // the test is marked failed and the body does not run.
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
  });
}

// Fixture of the window tests: SetUp stores one small hierarchy, Open builds a real TreeDlg on it,
// and the helpers drive that window through its tree and member list. Tests that need more nodes
// add them before Open, so that the window loads them with the rest.
class CommandsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // Tree 1 (type A): A01 (plate 11, slide 31), A02 > A02.001 (sample 21), A03 empty.
    AddTree(1, "A", "Projects");
    // The labels alone carry the nesting: A02.001 is the child of A02 because its label extends
    // that one. The first argument is the node id that the tests use in Select and in their SQL.
    AddNode(501, 1, "A01", "one");
    AddNode(502, 1, "A02", "two");
    AddNode(521, 1, "A02.001", "two one");
    AddNode(503, 1, "A03", "three");
    AddMembers(501, kPlateMember, {11});
    AddMembers(501, kSlideMember, {31});
    AddMembers(521, kSampleMember, {21});
    SetPrivilege(1, kUser, kAdmin);
  }

  // The window goes first, through its own clean way out; KillOpenDlgs then ends dialogs a test
  // left open.
  void TearDown() override {
    Close();
    hostrel::KillOpenDlgs();
  }

  // Opens a window of mode 0 without a host frame, closing the one before it. Tree 0 skips the
  // choice of a hierarchy and leaves whatever the window selected by itself.
  TreeDlg& Open(int tree = 1) {
    Close();
    dlg = new TreeDlg(nullptr, 0, 0);
    dlg->resize(900, 600);
    dlg->show();
    PumpUntil([&] { return dlg->isVisible(); });
    if (tree) dlg->ChooseHierarchyRow(dlg->HierarchyRow(tree));
    return *dlg;
  }

  // Closes without a question: the modified flag is cleared before the window is destroyed. Posted
  // deferred deletes are then delivered at once, and if that already deleted the window, the
  // QPointer is null and the final delete does nothing.
  void Close() {
    if (!dlg) return;
    dlg->SetModified(0);
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete dlg.data();
  }

  // Making the item current takes the same path as a user's click in the tree, so with unsaved
  // members it brings up the save question, and the caller needs a BoxScript around it. A missing
  // item fails the test but returns only from this helper.
  void Select(int nodeId) {
    QTreeWidgetItem* item = dlg->ItemOf(nodeId);
    ASSERT_NE(item, nullptr) << nodeId;
    dlg->TreeControl()->setCurrentItem(item);
  }

  // Select without Clear adds each row to the selection, so after the loop the whole list is
  // selected.
  void SelectAllListed() {
    MemberModel& model = dlg->List()->Model();
    for (int row = 0; row < model.Count(); ++row)
      dlg->List()->Selection()->select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // Sorted, so that tests compare what is listed and not the order in which it was added; a new
  // member goes to the top of the list.
  std::vector<std::string> Barcodes() {
    std::vector<std::string> texts;
    MemberModel& model = dlg->List()->Model();
    for (int row = 0; row < model.Count(); ++row) texts.push_back(model.At(row).Barcode);
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  // A QPointer, as the window may delete itself; it then reads as null instead of dangling.
  QPointer<TreeDlg> dlg;
};

// Tree 2 starts without nodes, so the first child of its root must get the label B01: the
// hierarchy's type followed by a two-digit number.
TEST_F(CommandsTest, InsertingNodesUnderTheRootAndTheRefusals) {
  AddTree(2, "B", "Second");
  SetPrivilege(2, kUser, kAdmin);
  Open(2);
  // Node id 0 stands for the root item, which has no row in tblObjectTreeNode.
  Select(0);
  dlg->InsertNode(true);
  QTreeWidgetItem* made = dlg->SelectedItem();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, dlg->RootItem());
  // The tree item carries its node id in the user role of column 0.
  const int id = made->data(0, Qt::UserRole).toInt();
  EXPECT_EQ(
      Sql("SELECT FullNodeLabel, Description FROM cust01.tblObjectTreeNode WHERE NumericId = " + std::to_string(id)),
      "B01|<Untitled>");
  const std::string barcode =
      Sql("SELECT Barcode FROM cust01.tblObjectTreeNode WHERE NumericId = " + std::to_string(id));
  // The tree shows the description with the barcode in parentheses, while the edit field below
  // holds the description alone.
  EXPECT_EQ(made->text(0).toStdString(), "<Untitled> (" + barcode + ")");
  auto* edit = dlg->ItemAs<QLineEdit>(IDC_CURRENT_NODE);
  EXPECT_EQ(edit->text().toStdString(), "<Untitled>");
  // The new node's text is selected as a whole, so that the first key typed replaces <Untitled>.
  EXPECT_EQ(edit->selectedText(), edit->text());

  // Typing a description and Enter renames it.
  edit->setText("Liver");
  // Update is called directly in place of the Enter key.
  dlg->Update();
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblObjectTreeNode WHERE NumericId = " + std::to_string(id)), "Liver");
  EXPECT_EQ(made->text(0).toStdString(), "Liver (" + barcode + ")");

  Select(0);
  {
    BoxScript boxes;
    // The three texts stand in the order of the three calls below: sibling, delete, rename.
    boxes.Expect("You may not create a sibling of the root node.");
    boxes.Expect("The root node may not be deleted.");
    boxes.Expect("The root node cannot be modified.");
    dlg->InsertNode(false);
    dlg->DeleteSelectedNode();
    dlg->Rename();
  }
  // Still the one node made above, so none of the refused commands wrote anything.
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNode WHERE TreeID = 2"), 1);
}

// A hierarchy's type is one character, a digit 1 to 9 or a letter A to Z, which gives 9 + 26 = 35.
// The fixture holds A; the insert below takes the other 34, with ids 2 to 35, so the next new
// hierarchy finds no free type.
TEST_F(CommandsTest, NewHierarchiesAreUniqueAndLimitedTo35) {
  Open();
  WhenShown([](platform::ui::Dialog& d) {
    // The stored name is "Projects": a difference in case does not make a name unique, and the
    // message repeats the name as typed.
    arrabel::testing::TypeOver(d, IDC_NAME_EDIT, "projects");
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  {
    BoxScript boxes;
    boxes.Expect("Type projects already exists. Hierarchy names must be unique.");
    dlg->NewHierarchy();
  }
  // Types 2 to 9 and B to Z besides A: every one of the 35 taken.
  Sql("INSERT INTO cust01.tblObjectTree (NumericID, Type, Name) SELECT 1 + n, "
      "substr('123456789BCDEFGHIJKLMNOPQRSTUVWXYZ', "
      "n, 1), 'Tree ' || n FROM generate_series(1, 34) n");
  WhenShown([](platform::ui::Dialog& d) {
    arrabel::testing::TypeOver(d, IDC_NAME_EDIT, "One too many");
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  {
    BoxScript boxes;
    boxes.Expect("Failed to create hierarchy One too many.\nA maximum of 35 custom hierarchies are supported.");
    dlg->NewHierarchy();
  }
  // The 35 are the fixture's one and the 34 inserted; neither refused name left a row.
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTree"), 35);
}

TEST_F(CommandsTest, SlidesFromABarcodeFileUpToTheFirstUnknownOne) {
  // Slide 33 has its sample in the first probe column and slide 34 in the second, so both columns
  // must be read to bring in samples 21 and 22. Slide 31 gets an eight-character barcode because a
  // shorter one, like KIV0003 in the file, is skipped.
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID) VALUES (33, 'KIV00033', 21, NULL),"
      " (34, 'KIV00034', NULL, 22), (35, 'KIV00035', NULL, NULL);"
      "UPDATE cust01.tblKIV SET Barcode = 'KIV00031' WHERE NumericID = 31");
  const auto file = platform::TempDirectory() / "hierarchy-barcodes.txt";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // window reads the file.
  std::ofstream(file) << "KIV00031\nKIV00033\nKIV0003\nKIV00034\nKIV99999\nKIV00035\n";
  Open();
  // A01 already lists plate 11 and slide 31, which makes KIV00031 the duplicate of the file.
  Select(501);
  dlg->SetPane(kListPane);
  ChooserScript choosers;
  choosers.Expect("", file.string());
  {
    BoxScript boxes;
    boxes.Expect("Would you like to add the probe associated with these KIVs to the project as well?", platform::IDYES);
    boxes.Expect("Invalid field index or no current row.");  // the database's error for KIV99999
    // The 2 counts slides alone, 33 and 34; their samples 21 and 22 are listed as well but not
    // counted.
    boxes.Expect("Duplicate entries were not added.\n2 out of 5 items were added.");
    dlg->AddSlidesFromFile();
  }
  // 33 and 34 added with their samples; 31 was listed; the 7-character
  // line ignored; 35 after the unknown barcode not read.
  EXPECT_EQ(Barcodes(), (std::vector<std::string>{"KIV00031", "KIV00033", "KIV00034", "PLT011", "PRB021", "PRB022"}));
  EXPECT_TRUE(dlg->IsModified());
  EXPECT_TRUE(dlg->IsItemEnabled(IDC_APPLY));
  // Nothing is saved yet. The added slides are noted for the next save, without the samples that
  // came with them and without slide 31, which was listed before.
  EXPECT_EQ(dlg->AddedSlides(), (std::vector<int>{33, 34}));
}

// Answers the object search that comes up next as a user does: everything
// searched, the rows of the given barcodes selected, Apply, then Close.
void PickInSearch(int searchButton, int grid, std::vector<std::string> barcodes) {
  // Captured by value, since the lambda runs after this function has returned and its barcodes are
  // gone.
  WhenShown([=](platform::ui::Dialog& d) {
    arrabel::testing::ClickOn(d, searchButton);
    // The search runs while events are pumped; an opening parenthesis in the grid's caption is the
    // sign that its result has arrived. Reading the rows earlier could find an empty grid.
    ASSERT_TRUE(PumpUntil([&] { return d.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; },
                          std::chrono::seconds(10)));
    auto* found = d.ItemAs<hostrel::CSSDBGrid>(grid);
    ASSERT_NE(found, nullptr);
    // The first click chooses its row alone; each Ctrl-click adds one.
    bool first = true;
    for (long row = 0; row < found->GetRows(); ++row)
      if (std::find(barcodes.begin(), barcodes.end(), found->CellText(row, 1)) != barcodes.end()) {
        ASSERT_TRUE(arrabel::testing::ClickCell(*found, static_cast<int>(row), 1,
                                                first ? Qt::NoModifier : Qt::ControlModifier));
        first = false;
      }
    arrabel::testing::ClickOn(d, platform::IDOK);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
}

// The three kinds share one course: choose the type, pick in that type's search, answer the boxes,
// apply. Each case works on a node of its own, so what one case saves does not disturb the next.
TEST_F(CommandsTest, AddObjectThroughEachOfTheThreeSearches) {
  // The slide search finds slides of a batch only.
  Sql("INSERT INTO cust01.tblPlate (NumericID, Name, Barcode) VALUES (13, 'plate thirteen', 'PLT013');"
      "DELETE FROM cust01.tblBatch WHERE NumericID = 5;"
      "INSERT INTO cust01.tblBatch (NumericID, Barcode) VALUES (5, 'BAT005');"
      "UPDATE cust01.tblKIV SET BatchID = 5 WHERE NumericID = 31");
  constexpr int kSlideSearchButton = 4, kSlideGrid = 1106;
  struct Case {
    int type, node, searchButton, grid;
    std::vector<std::string> picked;
    std::vector<std::string> boxes;  // after the search's own count
    std::vector<std::string> listed;
  };
  // The last list of a case is the node's whole content afterwards, in sorted order. For the
  // plates, A01 starts with KIV031 and PLT011; of the three picked, PLT011 is a duplicate, so 2 of
  // 3 are added and four objects are listed.
  const Case cases[] = {
      // Plate 11 is listed at A01 already.
      {kPlateMember,
       501,
       seekwell::IDC_SEARCH,
       seekwell::IDC_PLATE_GRID,
       {"PLT011", "PLT012", "PLT013"},
       {"Duplicate entries were not added.\n2 out of 3 items were added."},
       {"KIV031", "PLT011", "PLT012", "PLT013"}},
      // Yes: the slide's two samples come along.
      {kSlideMember,
       503,
       kSlideSearchButton,
       kSlideGrid,
       {"KIV031"},
       {"Would you like to add the probes associated with these KIVs to the project as well?"},
       {"KIV031", "PRB021", "PRB022"}},
      // Sample 21 is listed at A02.001 already.
      {kSampleMember,
       521,
       seekwell::IDC_SEARCH,
       seekwell::IDC_PROBE_GRID,
       {"PRB021", "PRB022"},
       {"Duplicate entries were not added.\n1 out of 2 items were added."},
       {"PRB021", "PRB022"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Open();
    Select(c.node);
    // Add works on the member list here, so the list pane is made the focus pane after the node is
    // selected.
    dlg->SetPane(kListPane);
    dlg->ChooseObjectType(c.type);
    // The selector shows the kind picked.
    EXPECT_EQ(dlg->ItemAs<hostrel::CSSDBCombo>(IDC_OBJECT_TYPE)->GetText(), c.type == kSlideMember    ? "KIV"
                                                                            : c.type == kSampleMember ? "Probe"
                                                                                                      : "Plate");
    // Must come before AddObject, which blocks in the search dialog until this scheduled script
    // has closed it.
    PickInSearch(c.searchButton, c.grid, c.picked);
    {
      BoxScript boxes;
      // The search's own box counts what was picked, duplicates included; the window's report of
      // what it really added follows it.
      boxes.Expect(std::to_string(c.picked.size()) + " item(s) added.");
      for (const std::string& text : c.boxes) boxes.Expect(text, platform::IDYES);
      dlg->AddObject();
    }
    EXPECT_EQ(Barcodes(), c.listed);
    EXPECT_TRUE(dlg->IsModified());
    EXPECT_TRUE(dlg->IsItemEnabled(IDC_APPLY));
    arrabel::testing::ClickOn(*dlg, IDC_APPLY);
    EXPECT_FALSE(dlg->IsModified());
    // The stored rows equal the listed ones, so the save wrote the additions and did not store the
    // members already there a second time.
    EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = " + std::to_string(c.node)),
              static_cast<long>(c.listed.size()));
  }
}

// Follows two objects through a cut, a save by leaving the node, a paste and a second save. The
// cut changes only the list and the pending notes; the database follows with the save.
TEST_F(CommandsTest, ObjectsCutFromOneNodeArePastedIntoAnotherAndSaved) {
  Open();
  Select(501);
  dlg->SetPane(kListPane);
  SelectAllListed();
  dlg->Cut();
  EXPECT_EQ(dlg->List()->Model().Count(), 0);
  EXPECT_EQ(dlg->ObjectClipboard().size(), 2u);
  // Both objects are cut but one id is noted, because this list is for slides: plate 11 is not in
  // it.
  EXPECT_EQ(dlg->RemovedSlides(), (std::vector<int>{31}));
  {
    BoxScript boxes;
    boxes.Expect("Changes have been made to", platform::IDYES);
    // Leaving the changed node asks whether to save; Yes writes the removal before the new node is
    // shown.
    Select(503);
  }
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 501"), 0);
  // The focus pane decides what Cut and Paste act on: objects in the list pane, nodes in the tree
  // pane.
  dlg->SetPane(kListPane);
  dlg->Paste();
  EXPECT_EQ(Barcodes(), (std::vector<std::string>{"KIV031", "PLT011"}));
  // A pasted member takes the name of its new node, not that of A01 where it was cut.
  EXPECT_EQ(dlg->List()->Model().At(0).NodeName, "three (N503)");
  arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  // The first number is the member type, 1 for the plate and 2 for the slide.
  EXPECT_EQ(Sql("SELECT ObjectType, ObjectID FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 503 ORDER BY 1"),
            "1|11\n2|31");
  // The clipboard keeps its items: a second paste finds them listed.
  {
    BoxScript boxes;
    boxes.Expect("Duplicate entries were not inserted.");
    dlg->Paste();
  }
  // Objects go to terminal nodes only.
  Select(502);
  dlg->SetPane(kListPane);
  // The user is Admin, yet check 1 fails: A02 has the child A02.001 and is therefore not terminal.
  EXPECT_FALSE(dlg->Gate(1, dlg->SelectedItem()));
}

// The refusals are tried with A02 cut, over A02.001 and A02.001.001. Cutting a node only marks it,
// so the stored labels must stay as they are until a paste is accepted.
TEST_F(CommandsTest, PastingANodeIsRefusedOntoItselfItsParentItsSubtreeAndSlides) {
  AddNode(522, 1, "A02.001.001", "deep");
  Open();
  Select(502);
  dlg->SetPane(kTreePane);
  dlg->Cut();
  ASSERT_EQ(dlg->CutItem(), dlg->ItemOf(502));
  struct Refusal {
    int target;
    const char* text;
  };
  // The second and third targets show that the whole subtree is barred, not just the direct child.
  // A01 is refused because it holds members; A03, equally childless but empty, accepts the same
  // node further down.
  const Refusal refusals[] = {
      {502, "You can not paste the current node onto itself."},
      {521, "You can not paste the current node onto that node's children."},
      {522, "You can not paste the current node onto that node's children."},
      {501, "You can not paste a node onto a termnal node."},
  };
  for (const Refusal& r : refusals) {
    Select(r.target);
    dlg->SetPane(kTreePane);
    // One script per round, so that each refusal has to show its own text. The cut mark outlives a
    // refusal, which lets one cut serve all four rounds.
    BoxScript boxes;
    boxes.Expect(r.text);
    dlg->Paste();
  }
  // Its parent: A02.001 cut, pasted onto A02.
  Select(521);
  dlg->SetPane(kTreePane);
  // A new cut replaces the earlier one: the node to be pasted is now A02.001 and no longer A02.
  dlg->Cut();
  Select(502);
  {
    BoxScript boxes;
    boxes.Expect("You can not paste the current node onto its parent node.");
    dlg->Paste();
  }
  EXPECT_EQ(Sql("SELECT FullNodeLabel FROM cust01.tblObjectTreeNode WHERE NumericId IN (502, 521, 522) ORDER BY 1"),
            "A02\nA02.001\nA02.001.001");

  // A move: A02 with its subtree under A03, then its Rename.
  Select(502);
  dlg->SetPane(kTreePane);
  dlg->Cut();
  Select(503);
  dlg->SetPane(kTreePane);
  dlg->Paste();
  // The moved node takes the next free label under its new parent, and its old prefix is replaced
  // through the subtree: A02.001.001 becomes A03.001.001.001. The node ids stay, so members filed
  // under them need no change.
  EXPECT_EQ(Sql("SELECT FullNodeLabel FROM cust01.tblObjectTreeNode WHERE NumericId IN (502, 521, 522) ORDER BY 1"),
            "A03.001\nA03.001.001\nA03.001.001.001");
  // The moved node ends up selected, ready for the rename, and the cut mark is gone.
  ASSERT_EQ(dlg->SelectedItem(), dlg->ItemOf(502));
  EXPECT_EQ(dlg->SelectedItem()->parent(), dlg->ItemOf(503));
  EXPECT_EQ(dlg->CutItem(), nullptr);
  // The rename that follows the move does not alter the description by itself.
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblObjectTreeNode WHERE NumericId = 502"), "two");
}

// Guards two things that reading the tree again after a node paste would lose: which items are
// open, and the object clipboard filled before the move.
TEST_F(CommandsTest, APastedNodeMovesInPlaceKeepingTheExpansionAndTheObjectClipboard) {
  AddNode(522, 1, "A02.001.001", "deep");
  AddNode(504, 1, "A04", "four");
  AddNode(541, 1, "A04.001", "four one");
  Open();
  for (int id : {502, 521, 504}) dlg->ItemOf(id)->setExpanded(true);
  // The object clipboard: the plate and the slide of A01.
  Select(501);
  dlg->SetPane(kListPane);
  SelectAllListed();
  dlg->CopyItems();
  ASSERT_EQ(dlg->ObjectClipboard().size(), 2u);
  // A02 with its subtree under A03.
  Select(502);
  dlg->SetPane(kTreePane);
  dlg->Cut();
  Select(503);
  dlg->SetPane(kTreePane);
  dlg->Paste();
  ASSERT_NE(dlg->ItemOf(502), nullptr);
  EXPECT_EQ(dlg->ItemOf(502)->parent(), dlg->ItemOf(503));
  EXPECT_EQ(dlg->ItemOf(522)->parent(), dlg->ItemOf(521));
  SObjectTreeNode record;
  // This asks for the window's own record of the node, so the relabelling must reach the records
  // in memory as well as the database.
  ASSERT_TRUE(dlg->GetNodeInfo(dlg->ItemOf(522), record));
  EXPECT_EQ(record.FullNodeLabel, "A03.001.001.001");
  // One item per node: the old ones are gone.
  int items = 0;
  for (QTreeWidgetItemIterator it(dlg->TreeControl()); *it; ++it) ++items;
  // Eight is the root item and the seven nodes 501 to 504, 521, 522 and 541; a leftover of the old
  // subtree would raise it.
  EXPECT_EQ(items, 8);
  // The tree was not read again: what was open stays open, the moved nodes too.
  for (int id : {502, 521, 504}) EXPECT_TRUE(dlg->ItemOf(id)->isExpanded()) << id;
  // A03 was not opened above; the paste opens it to show the moved node.
  EXPECT_TRUE(dlg->ItemOf(503)->isExpanded());
  EXPECT_EQ(dlg->CutItem(), nullptr);
  // Two pastes from the one object clipboard, onto two terminal nodes.
  ASSERT_EQ(dlg->ObjectClipboard().size(), 2u);
  // Applying at the end of each round keeps the next Select free of the save question. Two objects
  // on each of two nodes give the four rows counted below.
  for (int target : {541, 522}) {
    Select(target);
    dlg->SetPane(kListPane);
    dlg->Paste();
    EXPECT_EQ(Barcodes(), (std::vector<std::string>{"KIV031", "PLT011"})) << target;
    arrabel::testing::ClickOn(*dlg, IDC_APPLY);
  }
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE NodeId IN (541, 522)"), 4);
}

// --- Membership ---

class MembershipTest : public CommandsTest {
 protected:
  // Users 7 and 8 belong to company 1, users 3 and 9 to company 2. With the tester's Admin from
  // the base fixture, tree 1 starts with user 1 as Admin (3), 7 as Admin (3), 8 as Read (1) and 9
  // as Write (2); user 3 is no member.
  void SetUp() override {
    CommandsTest::SetUp();
    Sql("DELETE FROM kivconfig.tblPeople WHERE NumericID IN (3, 7, 8, 9);"
        "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName, FName, LName) VALUES"
        " (7, 1, 'tester', 'Test', 'User'), (8, 1, 'second', '', ''), (9, 2, 'other', 'Oth', 'Er'),"
        " (3, 2, 'third', '', '');"
        "INSERT INTO cust01.tblProjectPrivilege VALUES (1, 1, 3), (1, 9, 2), (1, 8, 1);");
  }

  // One line per member, as user|privilege, by user id: at the start 1|3, 7|3, 8|1, 9|2.
  std::string Stored() {
    return Sql("SELECT UserID, Privilege FROM cust01.tblProjectPrivilege WHERE TreeID = 1 ORDER BY 1");
  }

  // A row as id|name|privilege, in the grid's own order, since the tests check the sorting as
  // well.
  static std::vector<std::string> Rows(hostrel::CSSDBGrid* grid) {
    std::vector<std::string> rows;
    for (long r = 0; r < grid->GetRows(); ++r)
      rows.push_back(grid->CellText(r, 0) + "|" + grid->CellText(r, 1) + "|" + grid->CellText(r, 2));
    return rows;
  }

  // The grid's selection is its set of bookmarks; clearing it first leaves exactly this row
  // selected.
  static void SelectRow(hostrel::CSSDBGrid* grid, long row) {
    grid->GetSelBookmarks().RemoveAll();
    grid->GetSelBookmarks().Add(grid->AddItemBookmark(row));
  }
};

// <Everyone> is a row with id 0 in both grids, but it is stored as the Shared flag of the
// hierarchy and not as a privilege row.
TEST_F(MembershipTest, CompanyOneSeesEveryMemberAndEveryoneSetsShared) {
  ProjectMembershipDlg dialog;
  dialog.SetProject("Projects", 1);
  WhenShown([&](platform::ui::Dialog&) {
    EXPECT_EQ(dialog.ItemText(IDC_MEMBERSHIP_PROJECT), "Projects");
    // Each grid carries its caption above its column headers.
    for (auto [grid, caption] :
         {std::pair{dialog.Users(), "User Names"}, std::pair{dialog.MembersGrid(), "Members of this Project"}}) {
      auto* bar = grid->findChild<QLabel*>("caption");
      ASSERT_NE(bar, nullptr) << caption;
      EXPECT_EQ(bar->text().toStdString(), caption);
      EXPECT_TRUE(bar->isVisible());
      EXPECT_LT(bar->geometry().bottom(), grid->Table()->geometry().top() + 1);
    }
    EXPECT_FALSE(dialog.IsReadOnly());
    // Members of every company but user 1, by login; the users grid the same.
    EXPECT_EQ(Rows(dialog.MembersGrid()),
              (std::vector<std::string>{"9|other (Oth  Er)|Write", "8|second|Read", "7|tester (Test  User)|Admin"}));
    const auto users = Rows(dialog.Users());
    ASSERT_FALSE(users.empty());
    EXPECT_EQ(users[0], "0|<Everyone>|Read");
    SelectRow(dialog.Users(), 0);
    {
      BoxScript boxes;
      boxes.Expect("1 item(s) added.");
      arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_ADD);
    }
    // Adding changes the grid and sets the modified flag; the database is written by Apply.
    EXPECT_TRUE(dialog.IsModified());
    arrabel::testing::SaveScreenshot(dialog, "hierarchy_membership");
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_APPLY);
    EXPECT_FALSE(dialog.IsModified());
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
  });
  dialog.DoModal();
  EXPECT_EQ(Sql("SELECT Shared FROM cust01.tblObjectTree WHERE NumericID = 1"), "1");
  // The same four rows as before: sharing with everyone added no member row.
  EXPECT_EQ(Stored(), "1|3\n7|3\n8|1\n9|2");

  // Removing <Everyone> clears it again.
  ProjectMembershipDlg again;
  again.SetProject("Projects", 1);
  WhenShown([&](platform::ui::Dialog&) {
    // A fresh dialog turns the stored flag back into the first member row, which can then be
    // removed like a member.
    ASSERT_EQ(Rows(again.MembersGrid())[0], "0|<Everyone>|Read");
    SelectRow(again.MembersGrid(), 0);
    arrabel::testing::ClickOn(again, IDC_MEMBERSHIP_REMOVE);
    arrabel::testing::ClickOn(again, IDC_MEMBERSHIP_APPLY);
    arrabel::testing::ClickOn(again, IDC_MEMBERSHIP_CLOSE);
  });
  again.DoModal();
  EXPECT_EQ(Sql("SELECT Shared FROM cust01.tblObjectTree WHERE NumericID = 1"), "0");
}

// A member's privilege chosen in its cell, as a user does: a click on the
// row, a double click on the privilege cell and the choice in its list.
TEST_F(MembershipTest, APrivilegeChosenInTheMembersGridIsSavedOrAskedAbout) {
  namespace t = arrabel::testing;
  // Works on row 1, user 8, and checks that first, because the steps below address the row by its
  // position.
  auto choose = [](ProjectMembershipDlg& dialog, const std::string& privilege) {
    hostrel::CSSDBGrid* members = dialog.MembersGrid();
    ASSERT_EQ(members->CellText(1, 0), "8");
    ASSERT_TRUE(t::ClickCell(*members, 1, 1));
    ASSERT_TRUE(t::DoubleClickCell(*members, 1, 2));
    auto* box = qobject_cast<QComboBox*>(t::CellEditor(*members));
    ASSERT_NE(box, nullptr);
    const int target = box->findText(QString::fromStdString(privilege));
    ASSERT_GE(target, 0);
    // Steps through the list with the arrow keys, as a user does. A key press that does not move
    // the choice fails the test, which also keeps the loop from running forever.
    while (box->currentIndex() != target) {
      const int before = box->currentIndex();
      t::PressKey(*box, before < target ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_NE(box->currentIndex(), before);
    }
    // Return ends the editing; the events are then processed so that the cell holds the new value
    // when it is read.
    t::PressKey(*box, Qt::Key_Return, "\r");
    QApplication::processEvents();
    EXPECT_EQ(members->CellText(1, 2), privilege);
  };
  {
    ProjectMembershipDlg dialog;
    dialog.SetProject("Projects", 1);
    WhenShown([&](platform::ui::Dialog&) {
      ASSERT_FALSE(dialog.IsItemEnabled(IDC_MEMBERSHIP_APPLY));
      choose(dialog, "Admin");
      EXPECT_TRUE(dialog.IsModified());
      EXPECT_TRUE(dialog.IsItemEnabled(IDC_MEMBERSHIP_APPLY));
      t::ClickOn(dialog, IDC_MEMBERSHIP_APPLY);
      EXPECT_FALSE(dialog.IsModified());
      t::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
    });
    dialog.DoModal();
  }
  // Only user 8 changed, from Read (1) to Admin (3).
  EXPECT_EQ(Stored(), "1|3\n7|3\n8|3\n9|2");

  // Closed after a change: asked, and No keeps what is stored.
  ProjectMembershipDlg dialog;
  dialog.SetProject("Projects", 1);
  // Stands outside the dialog's script because the question comes up on Close, and its count of
  // shown boxes is checked after DoModal has returned.
  BoxScript boxes;
  boxes.Expect("Data has been Changed.\n Would you like to save your changes?", platform::IDNO);
  WhenShown([&](platform::ui::Dialog&) {
    choose(dialog, "Write");
    EXPECT_TRUE(dialog.IsModified());
    t::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
  });
  dialog.DoModal();
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Stored(), "1|3\n7|3\n8|3\n9|2");
}

// User 1 is stored as Admin too but is not shown among the members and does not count: with the
// tester's row removed, Apply still refuses. The change stays pending, so Close asks about it, and
// No drops it.
TEST_F(MembershipTest, WithoutAnAdminNothingIsWritten) {
  ProjectMembershipDlg dialog;
  dialog.SetProject("Projects", 1);
  WhenShown([&](platform::ui::Dialog&) {
    // The tester's own Admin row removed: no Admin left.
    SelectRow(dialog.MembersGrid(), 2);
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_REMOVE);
    BoxScript boxes;
    boxes.Expect("At least one member must have the Admin Privilege");
    boxes.Expect("Data has been Changed.", platform::IDNO);
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_APPLY);
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
  });
  dialog.DoModal();
  EXPECT_EQ(Stored(), "1|3\n7|3\n8|1\n9|2");
}

// A save from company 2 writes back a list in which the members of company 1 do not appear. Their
// rows must stay, so the save may not replace the members of the hierarchy as a whole.
TEST_F(MembershipTest, AnotherCompanySeesItsOwnAndTheOthersSurviveItsSave) {
  ConfigureSession("01", 9);
  ledgerin::SetLogonValues(9, 2, "other", "Oth Er", "P9");
  GrantRights(true, true, 9);
  // User 9 was a Write member; as Admin he can change the membership.
  Sql("UPDATE cust01.tblProjectPrivilege SET Privilege = 3 WHERE TreeID = 1 AND UserID = 9");
  ProjectMembershipDlg dialog;
  dialog.SetProject("Projects", 1);
  WhenShown([&](platform::ui::Dialog&) {
    EXPECT_EQ(Rows(dialog.MembersGrid()), (std::vector<std::string>{"9|other (Oth  Er)|Admin"}));
    const auto users = Rows(dialog.Users());
    // After <Everyone>, the users of company 2 by login. User 3 has no first or last name, so the
    // login stands alone, without parentheses.
    EXPECT_EQ(users, (std::vector<std::string>{"0|<Everyone>|Read", "9|other (Oth  Er)|Read", "3|third|Read"}));
    SelectRow(dialog.Users(), 2);
    {
      BoxScript boxes;
      boxes.Expect("1 item(s) added.");
      arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_ADD);
    }
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_APPLY);
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
  });
  dialog.DoModal();
  // Company 1's members 7 and 8 kept; third added as Read.
  EXPECT_EQ(Stored(), "1|3\n3|1\n7|3\n8|1\n9|3");
  // Puts the session back from user 9 to the fixture's default user.
  ConfigureSession();
}

TEST_F(MembershipTest, AReadMemberCannotChangeAndUserOneAlwaysCan) {
  SetPrivilege(1, kUser, kRead);
  {
    ProjectMembershipDlg dialog;
    dialog.SetProject("Projects", 1);
    WhenShown([&](platform::ui::Dialog&) {
      EXPECT_TRUE(dialog.IsReadOnly());
      // The three controls that change something are off; Close is still used to leave the dialog.
      for (int id : {IDC_MEMBERSHIP_ADD, IDC_MEMBERSHIP_REMOVE, IDC_MEMBERSHIP_APPLY})
        EXPECT_FALSE(dialog.IsItemEnabled(id)) << id;
      arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
    });
    dialog.DoModal();
  }
  // The tester's privilege is still Read here; with user 1 logged on, the same project opens for
  // changes.
  ledgerin::SetLogonValues(1, 1, "admin", "Admin", "P1");
  ProjectMembershipDlg dialog;
  dialog.SetProject("Projects", 1);
  WhenShown([&](platform::ui::Dialog&) {
    EXPECT_FALSE(dialog.IsReadOnly());
    arrabel::testing::ClickOn(dialog, IDC_MEMBERSHIP_CLOSE);
  });
  dialog.DoModal();
  ConfigureSession();
}

// --- Annotations ---

TEST(AnnotationPieces, CutInto255CharacterPieces) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieces;
  };
  // The number of pieces is length / 255 + 1, so the last piece is always shorter than 255: 600
  // gives 255, 255 and 90, while 510 ends with an empty piece and an empty text is one empty
  // piece.
  for (const Case& c : {Case{600, {255, 255, 90}}, Case{510, {255, 255, 0}}, Case{0, {0}}, Case{254, {254}}}) {
    const auto pieces = AnnotationPieces(std::string(c.length, 'x'));
    std::vector<std::size_t> sizes;
    for (const auto& p : pieces) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.pieces) << c.length;
  }
  // Characters, not bytes; blanks at the borders stay.
  const std::string text = std::string(254, 'a') + " \xc3\xa9" + std::string(10, 'b') + " ";
  // The accented letter is two bytes but one character. The cut falls after character 255, the
  // blank, so the second piece starts with the whole letter and keeps its closing blank: 12
  // characters in 13 bytes.
  const auto pieces = AnnotationPieces(text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(254, 'a') + " ");
  EXPECT_EQ(pieces[1], "\xc3\xa9" + std::string(10, 'b') + " ");
}

class AnnotationTest : public CommandsTest {
 protected:
  // Annotation 91 is anna's and a day newer than 92, which is the tester's and stored in two
  // pieces. The counter is set to 100, so the next annotation gets the id 101.
  void SetUp() override {
    CommandsTest::SetUp();
    Sql("DELETE FROM kivconfig.tblPeople WHERE NumericID IN (7, 8);"
        "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName) VALUES (7, 1, 'tester'), (8, 1, 'anna');"
        "INSERT INTO cust01.tblProjectAnnotation (TreeID, NodeID, AnnotationID, UserID, UpdatedTime) VALUES"
        " (1, 501, 91, 8, '2026-01-02 10:00:00'), (1, 501, 92, 7, '2026-01-01 09:00:00');"
        "INSERT INTO cust01.tblProjectAnnotationDtls VALUES (91, 0, 'by anna'), (92, 0, 'mine, '), (92, 1, 'in two');"
        "UPDATE cust01.tblMaxValues SET NumAnnotations = 100;");
  }

  // One line per stored piece, as index|length; empty when the annotation has no pieces.
  std::string Pieces(int id) {
    return Sql("SELECT AnnotationIndex, length(Annotation) FROM cust01.tblProjectAnnotationDtls WHERE AnnotationID = " +
               std::to_string(id) + " ORDER BY 1");
  }
};

TEST_F(AnnotationTest, AWriteUserEditsOnlyHisOwnAndTextsAreStoredInPieces) {
  SetPrivilege(1, kUser, kWrite);
  CProjectAnnotationDlg dialog;
  dialog.SetNode("one", 501, 1);
  WhenShown([&](platform::ui::Dialog&) {
    hostrel::CSSDBGrid* list = dialog.List();
    // The unbound list on the dialog's cache: its rows come with the query's end.
    EXPECT_EQ(list->GetDataMode(), hostrel::CSSDataWidget::UnboundMode);
    ASSERT_TRUE(PumpUntil([&] { return list->GetRows() == 2; })) << list->GetRows();
    EXPECT_EQ(dialog.ItemText(IDC_ANNOTATION_NODE), "one");
    // Newest first: anna's, read-only for a Write user.
    EXPECT_EQ(list->CellText(0, 2), "anna");
    // The first row's text appears without a click on the list.
    EXPECT_EQ(dialog.ItemText(IDC_ANNOTATION_TEXT), "by anna");
    EXPECT_TRUE(dialog.ItemAs<QPlainTextEdit>(IDC_ANNOTATION_TEXT)->isReadOnly());
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_ANNOTATION_DELETE));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_ANNOTATION_NEW));
    dialog.MoveToRow(1);
    // The pieces are joined by their index with nothing put between them: "mine, " and "in two".
    EXPECT_EQ(dialog.ItemText(IDC_ANNOTATION_TEXT), "mine, in two");
    EXPECT_FALSE(dialog.ItemAs<QPlainTextEdit>(IDC_ANNOTATION_TEXT)->isReadOnly());
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_ANNOTATION_DELETE));
    // By user: anna, tester.
    dialog.SortBy(2);
    ASSERT_TRUE(PumpUntil([&] { return list->GetRows() == 2; }));
    EXPECT_EQ(list->CellText(0, 2), "anna");
    EXPECT_EQ(list->CellText(1, 2), "tester");
    // Back to the order by time, in which the newest, 91, comes first again.
    dialog.SortBy(1);
    ASSERT_TRUE(PumpUntil([&] { return list->GetRows() == 2; }));
    EXPECT_EQ(list->CellText(0, 0), "91");

    // A new one: listed at once, 600 characters applied as 255, 255, 90.
    arrabel::testing::ClickOn(dialog, IDC_ANNOTATION_NEW);
    // The counter stood at 100, and the new annotation, now the current one, is listed in the
    // first row.
    EXPECT_EQ(dialog.CurrentAnnotation(), 101);
    EXPECT_EQ(list->CellText(0, 2), "tester");
    // 599 letters and an apostrophe make 600 characters. The apostrophe ends up last in the third
    // piece, which shows that a quote in the text survives the SQL that stores it.
    arrabel::testing::TypeOver(dialog, IDC_ANNOTATION_TEXT, std::string(599, 'y') + "'");
    EXPECT_TRUE(dialog.IsModified());
    arrabel::testing::ClickOn(dialog, IDC_ANNOTATION_APPLY);
    arrabel::testing::SaveScreenshot(dialog, "hierarchy_annotation");
    arrabel::testing::ClickOn(dialog, IDC_ANNOTATION_CLOSE);
  });
  dialog.DoModal();
  EXPECT_EQ(Pieces(101), "0|255\n1|255\n2|90");
  EXPECT_EQ(Sql("SELECT right(Annotation, 1) FROM cust01.tblProjectAnnotationDtls WHERE AnnotationID = 101 AND "
                "AnnotationIndex = 2"),
            "'");
  EXPECT_EQ(Sql("SELECT UserID FROM cust01.tblProjectAnnotation WHERE AnnotationID = 101"), "7");
}

// The dialog's result tells its caller what has disappeared: -2 for the node, -1 for the
// hierarchy.
TEST_F(AnnotationTest, AnAdminDeletesAnyAndAVanishedNodeEndsTheDialog) {
  SetPrivilege(1, kUser, kAdmin);
  CProjectAnnotationDlg dialog;
  dialog.SetNode("one", 501, 1);
  WhenShown([&](platform::ui::Dialog&) {
    ASSERT_TRUE(PumpUntil([&] { return dialog.List()->GetRows() == 2; }));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_ANNOTATION_DELETE));
    // The current row is anna's annotation; an Admin may delete it although a Write user could
    // not.
    arrabel::testing::ClickOn(dialog, IDC_ANNOTATION_DELETE);
    EXPECT_EQ(dialog.List()->GetRows(), 1);
    // After the deletion the dialog moves on to the annotation that is left and shows its text.
    EXPECT_EQ(dialog.ItemText(IDC_ANNOTATION_TEXT), "mine, in two");
    // The node is removed behind the open dialog, which finds out at the next command, here New,
    // and ends by itself; no Close is needed.
    Sql("DELETE FROM cust01.tblObjectTreeNode WHERE NumericId = 501");
    arrabel::testing::ClickOn(dialog, IDC_ANNOTATION_NEW);
  });
  EXPECT_EQ(dialog.DoModal(), -2);
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblProjectAnnotation WHERE AnnotationID = 91"), 0);
  // The pieces of the deleted annotation went with it.
  EXPECT_EQ(Pieces(91), "");

  Sql("DELETE FROM cust01.tblObjectTree WHERE NumericID = 1");
  CProjectAnnotationDlg gone;
  gone.SetNode("one", 501, 1);
  WhenShown([&](platform::ui::Dialog&) {
    PumpUntil([&] { return gone.List()->GetRows() > 0; });
    arrabel::testing::ClickOn(gone, IDC_ANNOTATION_DELETE);
  });
  // Node 501 is gone by now as well, yet the answer is -1: the missing hierarchy outranks the
  // missing node.
  EXPECT_EQ(gone.DoModal(), -1);
}

TEST_F(AnnotationTest, AReadMemberReadsButCannotWrite) {
  SetPrivilege(1, kUser, kRead);
  CProjectAnnotationDlg dialog;
  dialog.SetNode("one", 501, 1);
  WhenShown([&](platform::ui::Dialog&) {
    // Expectations rather than assertions from here on: an assertion would leave the lambda before
    // the click on Close, and DoModal would not return.
    EXPECT_TRUE(PumpUntil([&] { return dialog.List()->GetRows() == 2; }));
    // The list carries its caption above its column headers.
    auto* bar = dialog.List()->findChild<QLabel*>("caption");
    EXPECT_NE(bar, nullptr);
    if (bar) {
      EXPECT_EQ(bar->text().toStdString(), "Annotations");
      EXPECT_TRUE(bar->isVisible());
      EXPECT_LT(bar->geometry().bottom(), dialog.List()->Table()->geometry().top() + 1);
    }
    EXPECT_EQ(dialog.ItemText(IDC_ANNOTATION_TEXT), "by anna");
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_ANNOTATION_NEW));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_ANNOTATION_DELETE));
    EXPECT_TRUE(dialog.ItemAs<QPlainTextEdit>(IDC_ANNOTATION_TEXT)->isReadOnly());
    arrabel::testing::ClickOn(dialog, IDC_ANNOTATION_CLOSE);
  });
  dialog.DoModal();
}

}  // namespace
}  // namespace hierarchy::test
