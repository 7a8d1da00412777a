// The branch base, its menus and the command-state rule, and the branch of
// each kind: names and tree menus, the search lists' empty query and the
// group folders' counts. The lists of the other kinds come with the list
// pane's columns.

#include "navigator/navigator/Branches.h"

#include <QAction>
#include <QMenu>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "navigator/Navigator.h"
#include "navigator/navigator/BranchCommands.h"
#include "navigator/navigator/NavigatorPane.h"
#include "platform/ui/WindowMessages.h"

namespace navigator {

CNavigatorBranch::CNavigatorBranch(std::string name) : name(std::move(name)) {}

CNavigatorBranch::~CNavigatorBranch() = default;

// The index is the field's position in the branch's SELECT list: column 1 of the arrays is
// Kiv.Barcode, the second field of kArraySelect. Columns and query must therefore change together.
// The field text is also what OrderBySuffixFor sorts by.
void CNavigatorBranch::DefineColumn(int index, bool visible, const std::string& caption, const std::string& field,
                                    int style, int width, int lookupKind, const std::string& lookupSql,
                                    const std::map<int, std::string>& fixedList) {
  BranchColumn column;
  column.visible = visible;
  column.caption = caption;
  column.field = field;
  column.style = style;
  column.width = width;
  column.lookupKind = lookupKind;
  // Kind 1 turns the stored value into a name through a query, kind 2 through a fixed list. The
  // argument that does not belong to the kind is dropped.
  if (lookupKind == 1) column.lookupSql = lookupSql;
  if (lookupKind == 2) column.fixedList = fixedList;
  // Defining an index again replaces the whole column; nothing of the old one is merged in.
  columns[index] = std::move(column);
}

namespace {

// The order array holds the menu's sequence and the map holds what each id means. An id of 0 is a
// separator: it takes a slot but gets no map entry. Setting the count back to 0 starts a new
// sequence while the map keeps its entries, so a command left out of the new menu can still be
// looked up by id.
void AddCommand(std::array<int, kMenuOrderSize>& order, int& count, std::map<int, BranchCommand>& commands, int id,
                const std::string& text, BranchHandler handler, bool alwaysDisabled, bool severalRows) {
  // A full menu drops the entry silently, and the command does not reach the map either.
  if (count >= kMenuOrderSize) return;
  order[static_cast<std::size_t>(count++)] = id;
  // Adding an id twice gives it two slots, but both show the text and handler of the later call.
  if (id != 0) commands[id] = BranchCommand{text, alwaysDisabled, severalRows, handler};
}

// The commands that need an analysed array.
bool NeedsAnalysis(int id) {
  // These ids are the ones ArrayColumns gives to the element display, graph, location map, QC
  // report and element report. A new array command that needs analysis data has to be added here
  // as well.
  return id == 32782 || id == 32783 || id == 32785 || id == 32786 || id == 32787;
}

}  // namespace

// List and tree menus have separate orders, counts and maps, so one id may mean different things
// in the two.
void CNavigatorBranch::AddListCommand(int id, const std::string& text, BranchHandler handler, bool alwaysDisabled,
                                      bool severalRows) {
  AddCommand(listOrder, listCount, listCommands, id, text, handler, alwaysDisabled, severalRows);
}

void CNavigatorBranch::AddTreeCommand(int id, const std::string& text, BranchHandler handler, bool alwaysDisabled,
                                      bool severalRows) {
  AddCommand(treeOrder, treeCount, treeCommands, id, text, handler, alwaysDisabled, severalRows);
}

// Reads the branch's current sort column and direction, so a changed sort shows in the next query
// text.
std::string CNavigatorBranch::OrderBySuffix() const {
  return OrderBySuffixFor(sortColumn, sortAscending);
}

// The tests run from general to special. Without a selection every command is grey; with several
// rows those not marked for several are. The analysis test comes last and covers a single row
// only, so the element display stays enabled for several rows whether or not they are analysed.
bool CNavigatorBranch::IsGreyed(int id, const BranchCommand& command, bool rowsSelected, bool severalRows,
                                hostrel::CSSDBGrid* grid) const {
  if (command.alwaysDisabled || !rowsSelected || (severalRows && !command.severalRows)) return true;
  if (!severalRows && grid && NeedsAnalysis(id)) {
    const long row = hostrel::GetFirstSelectedRow(grid);
    // Column 8 is the Analyze Date of ArrayColumns, and an empty cell means the array is not
    // analysed. The number is fixed here, so moving that column breaks the test. A negative row is
    // not looked up.
    if (row >= 0 && hostrel::GetColText(grid, static_cast<int>(row), 8).empty()) return true;
  }
  return false;
}

// Builds a fresh popup from the order and the map of the wanted menu. Another menu number gives
// null, which ShowBranchMenu takes as nothing to show.
std::unique_ptr<QMenu> CNavigatorBranch::BuildBranchMenu(int menu, bool rowsSelected, bool severalRows,
                                                         hostrel::CSSDBGrid* grid) const {
  if (menu != kListMenu && menu != kTreeMenu) return nullptr;
  const std::vector<int> order = menu == kListMenu ? ListOrder() : TreeOrder();
  const std::map<int, BranchCommand>& commands = menu == kListMenu ? listCommands : treeCommands;
  auto popup = std::make_unique<QMenu>();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int id = order[i];
    if (id == 0) {
      popup->addSeparator();
      continue;
    }
    auto found = commands.find(id);
    if (found == commands.end()) continue;
    QAction* action = popup->addAction(QString::fromStdString(found->second.text));
    // The id travels with the action; ShowBranchMenu reads it back to know which command was
    // picked.
    action->setData(id);
    // The first slot becomes the default action. When a separator is in that slot, the menu has no
    // default.
    if (i == 0) popup->setDefaultAction(action);
    action->setEnabled(!IsGreyed(id, found->second, rowsSelected, severalRows, grid));
  }
  if (menu == kListMenu) {
    // The first entry names std::pair so that the list's element type can be deduced; bare braces
    // for both would not compile.
    for (auto [id, text] : {std::pair{ID_PRINT_GRID, "Print Grid Data..."}, {ID_EXPORT_GRID, "Export Grid Data..."}}) {
      QAction* action = popup->addAction(QString::fromUtf8(text));
      action->setData(id);
      // Printing and exporting concern the grid itself, so they skip IsGreyed and depend on a
      // selection alone.
      action->setEnabled(rowsSelected);
    }
    popup->addSeparator();
  }
  return popup;
}

void CNavigatorBranch::ShowBranchMenu(int menu, QPoint screenPoint, bool rowsSelected, bool severalRows, QWidget* owner,
                                      CNavigatorPane* pane) const {
  // One popup serves every branch; it is made anew for each menu shown.
  static std::unique_ptr<QMenu> popup;
  // The new menu is built before the old one is replaced, so a wrong menu number leaves the
  // previous popup as it was. Without a pane the grid is null and the analysis test is skipped.
  std::unique_ptr<QMenu> next = BuildBranchMenu(menu, rowsSelected, severalRows, pane ? pane->Grid() : nullptr);
  if (!next) return;
  popup = std::move(next);
  // Waits until the menu closes and gives null when it was dismissed. The action belongs to the
  // popup, which is why the popup has to live on while its data is read.
  QAction* chosen = popup->exec(screenPoint);
  // The handler is not called here: the owner receives the id as a command message.
  if (chosen && owner) platform::ui::SendMessage(owner, platform::ui::WM_COMMAND, chosen->data().toUInt());
}

// Gives the id in the first slot, the same entry BuildBranchMenu marks as default. The result is 0
// for an empty menu and also when the first slot holds a separator, so callers can treat 0 as no
// command.
int CNavigatorBranch::DefaultTreeCommand() const {
  return treeCount > 0 ? treeOrder[0] : 0;
}

// Null for an unknown id, and for 0, since separators are not stored. The pointer leads into the
// branch's own map and stays valid while the entry does; adding the id again changes the entry in
// place.
const BranchCommand* CNavigatorBranch::TreeCommand(int id) const {
  auto found = treeCommands.find(id);
  return found == treeCommands.end() ? nullptr : &found->second;
}

const BranchCommand* CNavigatorBranch::ListCommand(int id) const {
  auto found = listCommands.find(id);
  return found == listCommands.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
// The branches of the kinds

namespace {

// The same ids serve every branch, and each branch's own map gives them a text and a handler.
// ID_LIST_INFO, for example, opens genes in one list and plates in another.
enum : int {
  ID_INFO = 32891,
  ID_FIND_OBJECTS = 32894,
  ID_OPEN = 32893,
  ID_REFRESH = 32895,
  ID_FIND_ITEM = 32896,
  ID_CLEAR_ITEMS = 32897,
  ID_LIST_INFO = 32780,
};

// A branch of a fixed text; a sorted one ends it with the ORDER BY suffix.
class FixedBranch : public CNavigatorBranch {
 public:
  // The separator is the whole list menu of a branch that gets no commands, such as "Find". The
  // column functions and GroupCount set the list count back to 0, which removes it again before
  // they add their own entries.
  FixedBranch(std::string name, std::string sql, bool sorted = false)
      : CNavigatorBranch(std::move(name)), sql_(std::move(sql)), sorted_(sorted) {
    AddListCommand(0, "");
  }
  // The placeholders &1 and %s are still in the text returned, so it has to be filled in before it
  // can run. The suffix comes last, behind the WHERE clause.
  std::string GetSQL() const override { return sorted_ ? sql_ + OrderBySuffix() : sql_; }

 private:
  std::string sql_;
  bool sorted_;
};

// The tree menu of a folder whose rows are loaded from the database.
void FolderTreeMenu(CNavigatorBranch& b, const std::string& info, BranchHandler handler, const std::string& plural,
                    const std::string& singular) {
  // Starts the tree menu afresh, so calling this for a branch that has one replaces its sequence.
  // The information command comes first and is therefore the default; the other three are given
  // without a handler.
  b.treeCount = 0;
  b.AddTreeCommand(ID_INFO, info, handler);
  b.AddTreeCommand(0, "");
  b.AddTreeCommand(ID_OPEN, "&Open");
  b.AddTreeCommand(ID_REFRESH, "&Refresh " + plural);
  b.AddTreeCommand(ID_FIND_ITEM, "&Find " + singular + "...");
}

// The tree menu of a search list, in place of its group's.
void FoundTreeMenu(CNavigatorBranch& b, const std::string& find, const std::string& info, BranchHandler handler) {
  // Here the find command takes the first slot, so DefaultTreeCommand gives the search and not the
  // information window.
  b.treeCount = 0;
  b.AddTreeCommand(ID_FIND_OBJECTS, find);
  b.AddTreeCommand(ID_OPEN, "&Open");
  b.AddTreeCommand(0, "");
  b.AddTreeCommand(ID_INFO, info, handler);
  b.AddTreeCommand(0, "");
  b.AddTreeCommand(ID_CLEAR_ITEMS, "&Clear Items");
}

// Shared by the design and group queries. The nine fields stand in the order of ArrayColumns'
// indexes 0 to 8, and Probe1 and Probe2 are two aliases of one table, for the two samples of an
// array.
constexpr const char* kArraySelect =
    "SELECT Kiv.NumericID, Kiv.Barcode, Batch.BatchTypeID, Probe1.Barcode, Probe1.Name,Probe2.Barcode, "
    "Probe2.Name, Batch.Barcode, Kiv.AnalyzeDate FROM ";

// An array reaches its design through its batch and the batch's type. The (+) mark on the probe
// side is an outer join: an array without a matching Probe1 or Probe2 stays in the list with those
// cells empty.
const std::string kDesignQuery = std::string(kArraySelect) +
                                 "&1.tblKiv Kiv, &1.tblBatch Batch, &1.tblBatchType BatchType, &1.tblProbe Probe1, "
                                 "&1.tblProbe Probe2 WHERE Kiv.BatchID = Batch.NumericID AND Batch.BatchTypeID = "
                                 "BatchType.NumericID AND Probe1.NumericID (+)= Kiv.Probe1ID AND Probe2.NumericID (+)= "
                                 "Kiv.Probe2ID AND BatchType.DesignID = %s";

// Ends inside the WHERE clause without choosing a group, so that the two queries below can each
// add a condition with AND. It must stay above them, since they are built from it in order of
// definition.
const std::string kGroupArrays = std::string(kArraySelect) +
                                 "&1.tblKivGroupDtls KivGroupDtls, &1.tblKiv Kiv, &1.tblBatch Batch, &1.tblProbe "
                                 "Probe1, &1.tblProbe Probe2 WHERE Kiv.BatchID = Batch.NumericID AND "
                                 "KivGroupDtls.KIVID = Kiv.NumericID AND Probe1.NumericID (+)= Kiv.Probe1ID AND "
                                 "Probe2.NumericID (+)= Kiv.Probe2ID";

// The arrays' columns without rows: what the search list of arrays starts
// from and returns to when cleared.
const std::string kEmptyArraysQuery = kGroupArrays + " AND 1=0 ";
// The %s takes the key of the group; kEmptyArraysQuery has none and needs no key.
const std::string kGroupQuery = kGroupArrays + " AND KivGroupDtls.KivGroupID = %s";

// DISTINCT folds a gene that is entered twice in one group into a single row.
const std::string kGeneQuery =
    "SELECT DISTINCT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.CloneSrcID, Gene.AccessionNum FROM &1.tblGene "
    "Gene, &1.tblGeneGroupDtls GeneGroupDtls WHERE \tGene.NumericID = GeneGroupDtls.GeneID AND "
    "GeneGroupDtls.GeneGroupID = %s";

// A plate group is a batch here: its members come from tblBatchDtls, and the Plate Groups folder
// counts tblBatch.
const std::string kPlateQuery =
    "SELECT Plate.NumericID, Plate.Barcode, Plate.Name, Plate.GenerationDate, Plate.RecvDate, Plate.NumWells FROM "
    "&1.tblPlate Plate, &1.tblBatchDtls BatchDtls WHERE Plate.NumericID = BatchDtls.PlateID AND BatchDtls.BatchID = %s";

// As with genes, DISTINCT shows a sample once even if its group lists it more than once.
const std::string kSampleQuery =
    "SELECT DISTINCT Probe.NumericID, Probe.Barcode, Probe.Name, Probe.FluorescentLabel, "
    "Probe.TissueSource,Probe.GenerationDate, Probe.RecvDate FROM &1.tblProbe Probe, &1.tblProbeGroupDtls "
    "ProbeGroupDtls WHERE Probe.NumericID = ProbeGroupDtls.ProbeID AND ProbeGroupDtls.ProbeGroupID = %s";

// Sets the columns, the list menu and the sorting of an array list. Other code reads some columns
// by number: SelectedRow takes 1 and 2, and IsGreyed takes 8, so these must keep their places.
void ArrayColumns(CNavigatorBranch& b) {
  b.DefineColumn(0, false, "NumericID", "Kiv.NumericID", 0, 130);
  b.DefineColumn(1, true, "Barcode", "Kiv.Barcode", 0, 55);
  // The field holds a type id and the lookup turns it into a name for display. Sorting by this
  // column uses the field, so the rows come in the order of the ids and not of the names.
  b.DefineColumn(2, true, "Name", "Batch.BatchTypeID", 0, 130, 1, "SELECT NumericID, Name from &1.tblBatchType");
  b.DefineColumn(3, true, "Probe1", "Probe1.Barcode", 0, 55);
  b.DefineColumn(4, true, "Probe1 Name", "Probe1.Name", 0, 130);
  b.DefineColumn(5, true, "Probe2", "Probe2.Barcode", 0, 55);
  b.DefineColumn(6, true, "Probe2 Name", "Probe2.Name", 0, 130);
  b.DefineColumn(7, true, "Batch", "Batch.Barcode", 0, 55);
  b.DefineColumn(8, true, "Analyze Date", "Kiv.AnalyzeDate", 0, 60);
  // Drops the separator from FixedBranch's constructor, so that the information command gets the
  // first slot and becomes the default.
  b.listCount = 0;
  b.AddListCommand(ID_LIST_INFO, "&Array Information...", &ArrayInformation);
  b.AddListCommand(0, "");
  // The two flags are always disabled and several rows. The element and graph displays accept
  // several arrays because their conditions use an IN list; the location map below takes one.
  b.AddListCommand(32782, "&Element Display...", &ElementDisplay, false, true);
  b.AddListCommand(32783, "G&raph Display...", &GraphDisplay, false, true);
  b.AddListCommand(32785, "&Location Map...", &LocationMap);
  b.AddListCommand(32786, "&QC Report...", &QCReport);
  b.AddListCommand(32787, "Array E&lement Report...", &ArrayElementReport);
  // The true here marks the command as always disabled, so it is shown grey whatever is selected.
  b.AddListCommand(32788, "&Plates Display...", &PlatesDisplay, true);
  b.AddListCommand(0, "");
  b.toolBarBitmap = 255;
  // Sorts by the hidden NumericID column; a column need not be visible to be sorted by.
  b.sortColumn = 0;
}

// Gives a gene list its columns in the order of kGeneQuery's fields. The clone source is stored as
// an id and shown by name through a lookup.
void GeneColumns(CNavigatorBranch& b) {
  b.DefineColumn(0, false, "NumericID", "Gene.NumericID", 0, 130);
  b.DefineColumn(1, true, "Name", "Gene.Name", 0, 130);
  b.DefineColumn(2, true, "CloneID", "Gene.CloneID", 0, 60);
  b.DefineColumn(3, true, "Clone Source", "Gene.CloneSrcID", 0, 130, 1,
                 "SELECT NumericID, Name FROM &1.tblCloneSource");
  b.DefineColumn(4, true, "AccessionNum", "Gene.AccessionNum", 0, 60);
  b.listCount = 0;
  b.AddListCommand(ID_LIST_INFO, "&Gene Information...", &GeneInformation);
  b.AddListCommand(0, "");
  b.toolBarBitmap = 8010;
  // Genes are sorted by name at first: the suffix becomes " ORDER BY Gene.Name ASC " when the
  // order is ascending.
  b.sortColumn = 1;
}

// The indexes follow kPlateQuery's fields. No sort column is set here, so the branch keeps the one
// it already has. PlateSetPlatesBranch also calls this, for the list menu and the bitmap.
void PlateColumns(CNavigatorBranch& b) {
  b.DefineColumn(0, false, "NumericID", "Plate.NumericID", 0, 130);
  b.DefineColumn(1, true, "Barcode", "Plate.Barcode", 0, 55);
  b.DefineColumn(2, true, "Name", "Plate.Name", 0, 130);
  b.DefineColumn(3, true, "GenerationDate", "Plate.GenerationDate", 0, 60);
  b.DefineColumn(4, true, "RecvDate", "Plate.RecvDate", 0, 60);
  b.DefineColumn(5, true, "NumWells", "Plate.NumWells", 0, 40);
  b.listCount = 0;
  b.AddListCommand(ID_LIST_INFO, "&Plate Information...", &PlateInformation);
  b.AddListCommand(0, "");
  b.AddListCommand(32790, "Plate P&rocessing", &PlateProcessing);
  b.AddListCommand(32792, "&Plate Status", &PlateStatus);
  b.AddListCommand(0, "");
  b.toolBarBitmap = 8009;
}

// The indexes follow kSampleQuery's fields, and as with plates the sort column is left as it was.
void SampleColumns(CNavigatorBranch& b) {
  b.DefineColumn(0, false, "NumericID", "Probe.NumericID", 0, 130);
  b.DefineColumn(1, true, "Barcode", "Probe.Barcode", 0, 55);
  b.DefineColumn(2, true, "Name", "Probe.Name", 0, 130);
  b.DefineColumn(3, true, "Label", "Probe.FluorescentLabel", 0, 40);
  b.DefineColumn(4, true, "TissueSource", "Probe.TissueSource", 0, 130);
  b.DefineColumn(5, true, "GenerationDate", "Probe.GenerationDate", 0, 60);
  b.DefineColumn(6, true, "RecvDate", "Probe.RecvDate", 0, 60);
  b.listCount = 0;
  b.AddListCommand(ID_LIST_INFO, "&Sample Information...", &SampleInformation);
  b.AddListCommand(0, "");
  b.AddListCommand(32793, "Probe P&rocessing", &SampleProcessing);
  b.AddListCommand(0, "");
  b.toolBarBitmap = 254;
}

// Makes a sorted branch for the members of a group. The column function also fills the list menu,
// so the caller has just the tree menu left to add.
std::unique_ptr<CNavigatorBranch> Members(const std::string& name, const std::string& sql,
                                          void (*columns)(CNavigatorBranch&)) {
  auto b = std::make_unique<FixedBranch>(name, sql, true);
  columns(*b);
  return b;
}

// The query gives a single row, the folder's name and its count: for "Gene Groups" it is "SELECT
// 'Gene Groups', COUNT(*) FROM &1.tblGeneGroup ". The name stands between quotes as it is, so it
// must not contain an apostrophe.
std::unique_ptr<CNavigatorBranch> GroupCount(const std::string& name, const std::string& table, const std::string& info,
                                             BranchHandler handler, int bitmap) {
  auto b = std::make_unique<FixedBranch>(name, "SELECT '" + name + "', COUNT(*) FROM &1." + table + " ");
  // Both columns have an empty field because a literal and a count are no table columns;
  // OrderBySuffixFor gives no ORDER BY for them.
  b->DefineColumn(0, true, "Object Type", "", 0, 130);
  b->DefineColumn(1, true, "Count", "", 0, 40);
  b->listCount = 0;
  b->AddListCommand(ID_LIST_INFO, info, handler);
  b->AddListCommand(0, "");
  // The same handler is entered under two ids, one for the list menu and one for the tree menu.
  b->AddTreeCommand(ID_INFO, info, handler);
  b->AddTreeCommand(0, "");
  b->AddTreeCommand(ID_OPEN, "&Open");
  b->toolBarBitmap = bitmap;
  return b;
}

// Numbers the names from 0, so a stored value of 2 shows the third name. The order of the array
// therefore has to match the values in the database.
std::map<int, std::string> Names(const char* const* names, int count) {
  std::map<int, std::string> list;
  for (int i = 0; i < count; ++i) list[i] = names[i];
  return list;
}

// The customer's plate sets in the production database.
class PlateSetsBranch : public CNavigatorBranch {
 public:
  // Derived from CNavigatorBranch directly, so no separator has to be cleared from the list menu
  // first. The indexes follow the SELECT list in GetSQL.
  PlateSetsBranch() : CNavigatorBranch("PlateSets") {
    DefineColumn(0, false, "PlateSetID", "PlateSet.NumericID", 0, 130);
    DefineColumn(1, true, "Barcode", "PlateSet.Barcode", 0, 55);
    DefineColumn(2, true, "Name", "PlateSet.Name", 0, 60);
    DefineColumn(3, true, "Design", "PlateSet.DesignID", 0, 130, 1, "SELECT NumericID, Name FROM &1.tblKIVDesign");
    DefineColumn(4, true, "BatchType", "PlateSet.BatchTypeID", 0, 130, 1,
                 "SELECT NumericID, Name FROM &1.tblBatchType");
    // The type is a small number in the table, turned into text by the fixed list. That is lookup
    // kind 2, so the lookup SQL is left empty.
    DefineColumn(5, true, "Type", "PlateSet.PlateSetType", 0, 60, 2, {},
                 Names(std::data(panelry::PlateSetTypeNames), static_cast<int>(std::size(panelry::PlateSetTypeNames))));
    DefineColumn(
        6, true, "Quality", "PlateSet.Quality", 0, 130, 2, {},
        Names(std::data(panelry::PlateSetQualityNames), static_cast<int>(std::size(panelry::PlateSetQualityNames))));
    DefineColumn(7, true, "Use", "PlateSet.UsageCount", 0, 40);
    DefineColumn(8, true, "Notes", "PlateSet.Notes", 0, 130);
    AddListCommand(ID_LIST_INFO, "&PlateSet Information...", &PlateSetInformation);
    AddListCommand(0, "");
    FolderTreeMenu(*this, "Plate Set &Info...", &PlateSetInformation, "Plate Sets", "Plate Set");
    toolBarBitmap = 8014;
    sortColumn = 0;
  }
  // Made anew at each call, so it uses the customer and sorting of that moment. There is no %s:
  // the list depends on the customer and not on a tree key. The plate sets come from &2, the
  // designs from &1.
  std::string GetSQL() const override {
    // The customer id is the session's, but text: its quotes are doubled.
    return "SELECT PlateSet.NumericID, PlateSet.Barcode, PlateSet.Name, PlateSet.DesignID,  PlateSet.BatchTypeID, "
           "PlateSet.PlateSetType, PlateSet.Quality, PlateSet.UsageCount, PlateSet.Notes FROM &2.tblPlateSet PlateSet "
           "LEFT OUTER JOIN &1.tblKivDesign KivDesign ON KivDesign.Numericid = PlateSet.DesignID WHERE "
           "PlateSet.CustomerID = '" +
           shared::PreProcess(Connection().customerId.c_str()) + "' " + OrderBySuffix();
  }
};

// The positions of a plate set's design with the plates that fill them.
class PlateSetPlatesBranch : public CNavigatorBranch {
 public:
  PlateSetPlatesBranch() : CNavigatorBranch("Plate") {
    // Called for the list menu and the toolbar bitmap. Its columns do not fit this query, so they
    // are cleared next and defined again; the clearing must come after this call.
    PlateColumns(*this);
    columns.clear();
    DefineColumn(0, false, "Plate's Numericid", "Plate.Numericid", 0, 130);
    DefineColumn(1, true, "Index", "DesignDtls.PlateIndex", 0, 40);
    DefineColumn(2, true, "Lot", "DesignPlate.LotNo", 0, 55);
    DefineColumn(3, true, "ShipID", "Plate.ShipBarcode", 0, 55);
    DefineColumn(4, true, "Plate", "PlateSetPlates.Barcode", 0, 55);
    DefineColumn(5, true, "Status", "PlateProdInfo.Quality", 0, 60, 2, {},
                 Names(std::data(panelry::ProductionPlateQualityNames),
                       static_cast<int>(std::size(panelry::ProductionPlateQualityNames))));
    DefineColumn(6, false, "Name", "Plate.Name", 0, 130);
    DefineColumn(7, false, "NumWells", "Plate.NumWells", 0, 130);
    DefineColumn(8, false, "PlateType ID", "Plate.PlateTypeID", 0, 130);
    DefineColumn(9, false, "RecvDate", "Plate.RecvDate", 0, 130);
    DefineColumn(10, false, "RecvState", "Plate.RecvState", 0, 130);
    // The query wraps this field to turn null into 0, but sorting uses the plain field named here.
    DefineColumn(11, true, "Control", "DesignPlate.Class", 2, 40);
    DefineColumn(12, true, "Use", "PlateProdInfo.UsageCount", 0, 40);
    DefineColumn(13, true, "PCR", "PlateProcess1.Value", 0, 40);
    DefineColumn(14, true, "RTA", "PlateProcess2.Value", 0, 40);
    // The query has a literal NULL in this place, which keeps the later columns at their
    // positions. OrderBySuffixFor knows the field text "NULL" and leaves the sorting out.
    DefineColumn(15, true, "Pico", "NULL", 0, 40);
    DefineColumn(16, false, "PlateStateName", "State.Name", 0, 130);
    DefineColumn(17, false, "CurState", "PlateProdInfo.CurState", 0, 130);
    DefineColumn(18, true, "RefID", "Plate.ReferenceID", 0, 55);
    DefineColumn(19, false, "CurGroupID", "PlateProdInfo.CurGroupID", 0, 130);
    FolderTreeMenu(*this, "Plate Set &Info...", &PlateSetInformation, "Plate Sets", "Plate Set");
    // Sorts by DesignDtls.PlateIndex, so the plates appear in the order of the design's positions.
    sortColumn = 1;
  }
  // Starts from the positions of the design and joins the plates with outer joins, so a position
  // that has no plate yet still gives a row, with empty plate cells. The %s takes the key of the
  // plate set.
  std::string GetSQL() const override {
    // The function that replaces a null has a different name on each server: NVL on Oracle, IsNull
    // otherwise.
    const std::string nullFunction = shared::gbOracle.load() ? "NVL" : "IsNull";
    const std::string& connect = Connection().connectString;
    // Named variables and not literals, because GetAttributeID takes their addresses.
    const short pcrState = 16, rtaState = 27;
    // Both ids are looked up again for each query text. The first selects the values shown in the
    // PCR column, the second those in the RTA column.
    const long id1 = ledgerin::GetAttributeID(connect, "ReviewCode", &pcrState);
    const long id2 = ledgerin::GetAttributeID(connect, "ReviewCode", &rtaState);
    return "SELECT Plate.Numericid, DesignDtls.PlateIndex,DesignPlate.LotNo,Plate.ShipBarcode,PlateSetPlates.Barcode,"
           "PlateProdInfo.Quality, Plate.Name, Plate.NumWells, Plate.PlateTypeID,Plate.RecvDate, Plate.RecvState, " +
           nullFunction +
           "(DesignPlate.Class,0),PlateProdInfo.UsageCount,Left(PlateProcess1.Value,20), "
           "Left(PlateProcess2.Value,20), NULL,State.Name, PlateProdInfo.CurState, "
           "Plate.ReferenceID,PlateProdInfo.CurGroupID FROM &2.tblPlateSet PlateSet INNER JOIN &1.tblKivDesignDtls "
           "DesignDtls ON DesignDtls.DesignID = PlateSet.DesignID LEFT OUTER JOIN &1.tblKivDesignPlate DesignPlate ON "
           "(DesignDtls.GDPlateID = DesignPlate.NumericID) LEFT OUTER JOIN &2.tblPlateSetPlates PlateSetPlates ON "
           "(PlateSetPlates.PlateSetID = PlateSet.NumericID AND PlateSetPlates.CustomerID = PlateSet.CustomerID AND "
           "PlateSetPlates.PlateIndex = DesignDtls.PlateIndex) LEFT OUTER JOIN &1.tblPlate Plate ON "
           "PlateSetPlates.PlateID  = Plate.NumericID LEFT OUTER JOIN &2.tblPlateProdInfo PlateProdInfo ON "
           "(PlateProdInfo.CustomerID = PlateSetPlates.CustomerID AND PlateProdInfo.NumericID = Plate.NumericID) LEFT "
           "OUTER JOIN KivProduction..tblStates State ON PlateProdInfo.CurState = State.StateID AND State.Type = 1 "
           "LEFT OUTER JOIN &2.tblPlateProcessing PlateProcess1 ON PlateProcess1.NumericID=Plate.NumericID AND "
           "PlateProcess1.CustomerID = PlateProdInfo.CustomerID AND PlateProcess1.AttributeID = " +
           std::to_string(id1) +
           " LEFT OUTER JOIN &2.tblPlateProcessing PlateProcess2 ON PlateProcess2.NumericID=Plate.NumericID AND "
           "PlateProcess2.CustomerID = PlateProcess1.CustomerID AND PlateProcess2.AttributeID = " +
           std::to_string(id2) + " WHERE PlateSet.NumericID = %s AND PlateSet.CustomerID = '" +
           shared::PreProcess(Connection().customerId.c_str()) + "'" + OrderBySuffix();
  }
};

}  // namespace

// The suffix begins with a blank so that it can be put straight behind a query. Column 1 of the
// genes, descending, gives " ORDER BY Gene.Name DESC ".
std::string CNavigatorBranch::OrderBySuffixFor(int column, bool ascending) const {
  auto found = columns.find(column);
  // A column of -1 means unsorted, and an index that was not defined is treated the same way.
  if (column == -1 || found == columns.end()) return "";
  // A constant orders nothing, and some servers refuse it.
  if (found->second.field.empty() || found->second.field == "NULL") return "";
  return " ORDER BY " + found->second.field + (ascending ? " ASC " : " DESC ");
}

// Makes the branches once and enters each under the kinds of node it serves. Kinds that share a
// branch also share its state: sorting the private array groups sorts the public ones and the
// series too.
BranchSet::BranchSet() {
  auto add = [this](std::unique_ptr<CNavigatorBranch> b, std::initializer_list<int> kinds) {
    // The table keeps plain pointers while branches_ owns the objects. The pointer has to be taken
    // before the move below; it stays good when the vector grows, because only the owning pointers
    // are moved.
    for (int kind : kinds) byKind_[static_cast<std::size_t>(kind)] = b.get();
    branches_.push_back(std::move(b));
  };
  auto designs = Members("Array", kDesignQuery, &ArrayColumns);
  // The tree menu is added before the branch is handed over, since designs is null after the move.
  // The same order holds for the branches that follow.
  FolderTreeMenu(*designs, "Array Design &Info...", &ArrayDesignInformation, "Array Designs", "Array Design");
  add(std::move(designs), {kArrayDesigns});
  auto arrayGroups = Members("Array", kGroupQuery, &ArrayColumns);
  FolderTreeMenu(*arrayGroups, "Array Group &Info...", &ArrayGroupInformation, "Array Groups", "Array Group");
  add(std::move(arrayGroups), {kPrivateArrayGroups, kPublicArrayGroups, kArraySeries});
  auto geneGroups = Members("Gene", kGeneQuery, &GeneColumns);
  FolderTreeMenu(*geneGroups, "Gene Group &Info...", &GeneGroupInformation, "Gene Groups", "Gene Group");
  add(std::move(geneGroups), {kPrivateGeneGroups, kPublicGeneGroups});
  auto plateGroups = Members("Plate", kPlateQuery, &PlateColumns);
  FolderTreeMenu(*plateGroups, "Plate Group &Info...", &PlateGroupInformation, "Plate Groups", "Plate Group");
  add(std::move(plateGroups), {kCustomPlateGroups, kStandardPlateGroups});
  auto sampleGroups = Members("Probe", kSampleQuery, &SampleColumns);
  FolderTreeMenu(*sampleGroups, "Sample Group &Info...", &SampleGroupInformation, "Sample Groups", "Sample Group");
  add(std::move(sampleGroups), {kPrivateSampleGroups, kPublicSampleGroups});
  // The query is empty: the folder has no rows of its own, and its list menu holds just the grid
  // commands.
  add(std::make_unique<FixedBranch>("Find", ""), {kFindFolder});
  // The search list of arrays has no key: it is its empty query, unsorted.
  auto foundArrays = std::make_unique<FixedBranch>("Array", kEmptyArraysQuery);
  // Made without Members because that would mark the branch as sorted. The columns and list menu
  // are the same as for the groups.
  ArrayColumns(*foundArrays);
  FoundTreeMenu(*foundArrays, "&Find Arrays", "Array &Info...", &ArrayInformation);
  add(std::move(foundArrays), {kFoundArrays});
  // Unlike the arrays, the gene, plate and sample searches use the query of their groups, with its
  // %s for a key and with sorting.
  auto foundGenes = Members("Gene", kGeneQuery, &GeneColumns);
  FoundTreeMenu(*foundGenes, "&Find Genes", "Gene &Info...", &GeneInformation);
  add(std::move(foundGenes), {kFoundGenes});
  auto foundPlates = Members("Plate", kPlateQuery, &PlateColumns);
  FoundTreeMenu(*foundPlates, "&Find Plates", "Plate &Info...", &PlateInformation);
  add(std::move(foundPlates), {kFoundPlates});
  auto foundSamples = Members("Probe", kSampleQuery, &SampleColumns);
  FoundTreeMenu(*foundSamples, "&Find Probes", "Probe &Info...", &SampleInformation);
  add(std::move(foundSamples), {kFoundSamples});
  add(std::make_unique<FixedBranch>("Groups", ""), {kDataGroups});
  // The bitmap number is the one ArrayColumns sets, so the folder and its lists match; the three
  // folders below follow their lists in the same way.
  add(GroupCount("Array Groups", "tblKivGroup", "Array Group &Info...", &ArrayGroupInformation, 255),
      {kArrayGroupsFolder});
  add(GroupCount("Gene Groups", "tblGeneGroup", "Gene Group &Info...", &GeneGroupInformation, 8010),
      {kGeneGroupsFolder});
  add(GroupCount("Plate Groups", "tblBatch", "Plate Group &Info...", &PlateGroupInformation, 8009),
      {kPlateGroupsFolder});
  add(GroupCount("Probe Groups", "tblProbeGroup", "Probe Group &Info...", &SampleGroupInformation, 254),
      {kSampleGroupsFolder});
  add(std::make_unique<FixedBranch>("Hierarchy", ""), {kHierarchyFolder});
  auto geneHierarchy = std::make_unique<FixedBranch>("Hierarchy", "");
  // This branch has no query; what it offers is the command that opens the hierarchy window. Being
  // first, it is also the default.
  geneHierarchy->AddTreeCommand(ID_INFO, "Gene Hierarchy &Info...", &GeneHierarchyInformation);
  geneHierarchy->AddTreeCommand(0, "");
  add(std::move(geneHierarchy), {kGeneFunction});
  auto projects = std::make_unique<FixedBranch>("Hierarchy", "");
  projects->AddTreeCommand(ID_INFO, "Project Hierarchy &Info...", &ProjectHierarchyInformation);
  projects->AddTreeCommand(0, "");
  add(std::move(projects), {kProjects});
  add(std::make_unique<FixedBranch>("Production", ""), {kProductionFolder});
  add(std::make_unique<PlateSetsBranch>(), {kPlateSetsFolder});
  // The plate sets folder above lists the sets, and this branch lists the plates of one of them.
  add(std::make_unique<PlateSetPlatesBranch>(), {kPlateSet});
}

BranchSet::~BranchSet() = default;

// Gives null for a number outside 0 to kNodeKindCount - 1, so callers have to test the result. The
// branch stays the property of the set and must not be deleted or kept beyond it.
CNavigatorBranch* BranchSet::GetBranch(int kind) const {
  if (kind < 0 || kind >= kNodeKindCount) return nullptr;
  return byKind_[static_cast<std::size_t>(kind)];
}

}  // namespace navigator
