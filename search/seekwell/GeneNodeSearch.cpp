// The gene-tree node search: nodes found by tree and by a text of their
// description, handed back as the pair (tree id, node id).

#include <QItemSelectionModel>
#include <QTableView>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

namespace {

using platform::ui::ControlKind;

enum : int {
  IDC_GENE_TREE = 1003,
  IDC_NODE_SELECTED = 1005,
  IDC_NODE_GRID = 1006,
  IDC_NODE_NAME = 1081,
  IDC_NODE_SEARCH = 1141,
  IDC_NODE_SORT = 1159,
};

// The template is built on the first call and lives until the program ends, so the reference
// passed to Dialog stays valid.
const DialogTemplate& NodeTemplate() {
  static const DialogTemplate t{"Find Gene Node",
                                0,
                                0,
                                {
                                    {platform::ui::IDC_STATIC, ControlKind::Label, "Gene Tree"},
                                    {IDC_GENE_TREE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                                    {platform::ui::IDC_STATIC, ControlKind::Label, "Node Name"},
                                    {IDC_NODE_NAME, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                                    {platform::ui::IDC_STATIC, ControlKind::Label, "Sort by"},
                                    {IDC_NODE_SORT, ControlKind::DropDownList},
                                    {IDC_NODE_SEARCH, ControlKind::DefaultButton, "&Search"},
                                    {IDC_GRID_CAPTION, ControlKind::Label, "Found Gene Nodes"},
                                    {IDC_NODE_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_SELECTED_LABEL, ControlKind::Label, "Selected Node"},
                                    {IDC_NODE_SELECTED, ControlKind::ReadOnlyEdit},
                                    {platform::IDOK, ControlKind::PushButton, "&OK"},
                                    {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
                                }};
  return t;
}

// A modal dialog whose tree choice, kept in treeIdText_, narrows both the node list that LoadNodes
// fills and the rows that Search fetches. Selecting a grid row makes TakeRow store the tree and
// node ids as plain integers, which the caller reads after DoModal returns.
class CSearchGeneNode : public platform::ui::Dialog {
 public:
  explicit CSearchGeneNode(QWidget* parent) : Dialog(NodeTemplate(), parent) {
    OnCommand(IDC_NODE_SEARCH, [this] { Search(); });
    // Column 0 of the cached tree row is its id; it must be stored before LoadNodes runs, since
    // LoadNodes builds its query from treeIdText_.
    QObject::connect(Combo(IDC_GENE_TREE)->Table(), &QTableView::clicked, this, [this] {
      treeIdText_ = trees_.Get(static_cast<int>(hostrel::GetComboRow(Combo(IDC_GENE_TREE))), 0);
      LoadNodes();
    });
    CSSDBGrid* grid = Grid();
    grid->SetDataMode(CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, results_);
    grid->Table()->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both signals lead to TakeRow. It merely reads the selected row afresh, so two calls for one
    // click give the same pair.
    QObject::connect(grid, &CSSDataWidget::RowColChange, this, [this] { TakeRow(); });
    QObject::connect(grid->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { TakeRow(); });
    QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this] {
      if (hostrel::NumItemsSelected(Grid(), nullptr, nullptr) > 0) OnOK();
    });
  }
  // The caches are reset while the dialog's controls still exist, because this body runs before
  // the members and the base class are destroyed.
  ~CSearchGeneNode() override {
    results_.Reset();
    trees_.Reset();
    nodes_.Reset();
  }

  int ChosenTreeId() const { return chosenTree_; }
  int ChosenNodeId() const { return chosenNode_; }

 protected:
  bool OnInitDialog() override;
  // Emptying the caches does not lose the choice, which TakeRow has already copied into
  // chosenTree_ and chosenNode_. With no row taken the dialog still ends with IDOK and both ids
  // are 0.
  void OnOK() override {
    results_.RemoveAll();
    trees_.RemoveAll();
    nodes_.RemoveAll();
    EndDialog(platform::IDOK);
  }

 private:
  CSSDBCombo* Combo(int id) const { return ItemAs<CSSDBCombo>(id); }
  CSSDBGrid* Grid() const { return ItemAs<CSSDBGrid>(IDC_NODE_GRID); }
  void LoadNodes();
  void Search();
  void TakeRow();

  std::string connect_, databases_;
  // Id 0 stands for all trees: Search then adds no TreeID condition.
  std::string treeIdText_ = "0";
  int chosenTree_ = 0, chosenNode_ = 0;
  CDBQueryResults trees_, nodes_, results_;
};

bool CSearchGeneNode::OnInitDialog() {
  platform::WaitCursor wait;
  Dialog::OnInitDialog();
  ledgerin::GetConnectString(connect_);
  ledgerin::GetDatabaseName(databases_);
  SetColumns(*Combo(IDC_GENE_TREE), {{"ID", false}, {"Gene Tree", true}});
  SetColumns(*Combo(IDC_NODE_NAME), {{"ID", false}, {"Node Id", true}, {"Node Name", true}});
  MakeUnboundCombo(Combo(IDC_GENE_TREE), trees_, 1);
  MakeUnboundCombo(Combo(IDC_NODE_NAME), nodes_, 2);
  for (const char* item : {"Node ID", "Node Name"}) AddString(IDC_NODE_SORT, item);
  SetCurSel(IDC_NODE_SORT, 1);
  // These columns follow the SELECT list in Search, and TakeRow reads 0, 1 and 3 by position, so a
  // change of order has to be made in all three places.
  SetColumns(*Grid(), {{"ID", false}, {"Node ID", true}, {"Node Name", true}, {"TreeID", false}});
  chosenTree_ = chosenNode_ = 0;

  FillUnboundList(trees_, Combo(IDC_GENE_TREE), databases_,
                  shared::FormatSQL("SELECT NumericID, Name FROM &1.tblGeneTree ORDER BY Name", databases_),
                  AllTreesRow());
  // No click has happened yet, so the id of the row the list starts on is fetched here before the
  // first LoadNodes.
  treeIdText_ = trees_.Get(static_cast<int>(hostrel::GetComboRow(Combo(IDC_GENE_TREE))), 0);
  LoadNodes();
  return true;
}

void CSearchGeneNode::LoadNodes() {
  const std::string sql = "SELECT NumericID, NodeLabel, Description FROM &1.tblGeneTreeNode WHERE TreeID = " +
                          shared::itos(IdOf(treeIdText_)) + " ORDER BY FullNodeLabel";
  // The extra row holds id 0, a blank label and the all-nodes text, in the order of the selected
  // columns.
  FillUnboundList(nodes_, Combo(IDC_NODE_NAME), databases_, shared::FormatSQL(sql, databases_),
                  std::string("0\t \t") + kAllNodes);
}

void CSearchGeneNode::Search() {
  SearchStatement sql(
      shared::FormatSQL("SELECT NumericID, NodeLabel, Description, TreeID FROM &1.tblGeneTreeNode", databases_));
  const int tree = IdOf(treeIdText_);
  if (tree != 0) sql.Add("TreeID = " + shared::itos(tree));
  // The search goes by the combo's text and not by the id of a picked node, so nodes sharing that
  // text can all be found. The all-nodes entry counts as no text.
  std::string text = Combo(IDC_NODE_NAME)->GetText();
  shared::Trim(text);
  if (text == kAllNodes) text.clear();
  if (!text.empty()) sql.Add(ContainsCondition("Description", TypedSearchText(text)));
  // Append comes after the last Add, since ORDER BY has to follow the WHERE conditions.
  sql.Append(GetCurSel(IDC_NODE_SORT) == 0 ? " ORDER BY FullNodeLabel" : " ORDER BY Description");
  results_.ASyncOpen(databases_, sql.Text(), Grid(), nullptr);
  // No dialog receives the end of this query: the grid takes its rows once
  // the (short) node list is in.
  results_.WaitForDoneEvent();
  results_.UpdateControlRows();
}

void CSearchGeneNode::TakeRow() {
  CSSDBGrid* grid = Grid();
  long row = hostrel::GetFirstSelectedRow(grid);
  if (row < 0) return;
  std::string label = hostrel::GetColText(grid, static_cast<int>(row), 1);
  SetItemText(IDC_NODE_SELECTED, shared::Trim(label));
  chosenNode_ = IdOf(hostrel::GetColText(grid, static_cast<int>(row), 0));
  // The tree id comes from the row and not from the combo, because with all trees chosen the rows
  // can belong to different trees.
  chosenTree_ = IdOf(hostrel::GetColText(grid, static_cast<int>(row), 3));
}

}  // namespace

int GeneNodeSearchDialog(int* treeId, int* nodeId) {
  // Both outputs are zeroed first, so a cancelled dialog leaves 0 in them and returns 0. Either
  // pointer may be null.
  if (treeId) *treeId = 0;
  if (nodeId) *nodeId = 0;
  return RunExport(0, [&]() -> int {
    CSearchGeneNode dialog(nullptr);
    if (dialog.DoModal() != platform::IDOK) return 0;
    if (treeId) *treeId = dialog.ChosenTreeId();
    if (nodeId) *nodeId = dialog.ChosenNodeId();
    return 1;
  });
}

}  // namespace seekwell
