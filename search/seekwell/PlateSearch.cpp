/*
 * Runs the plate and the sample search dialogs, each either as a chooser that returns one id or as
 * a multiple selection into a caller's grid. CProjectObjectSearch holds what both share: the
 * project tree and node lists, the date controls and the step that carries out a finished plan. A
 * Search press copies the controls into a criteria struct, has PlanPlateSearch or PlanProbeSearch
 * build the statement, and passes the plan to RunPlan. The two exports at the end choose the mode
 * from the caller's arguments.
 */
#include "search/seekwell/PlateSearch.h"

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace seekwell {

using platform::IDCANCEL;
using platform::IDOK;
using platform::ui::ControlKind;
using platform::ui::IDC_STATIC;

namespace {

const char kGrid[] = "SSDataWidgets.SSDBGrid";
const char kCombo[] = "SSDataWidgets.SSDBCombo";

// The mode caption and the Clear button start out hidden. Labels that the code never addresses
// share IDC_STATIC; a label whose text changes needs an id of its own.
const DialogTemplate kPlateTemplate{
    "Find Plates",
    0,
    0,
    {
        {IDC_MODE_CAPTION, ControlKind::Label, "", platform::ui::Hidden | platform::ui::AlignCenter},
        {IDC_STATIC, ControlKind::Label, "Plate Group"},
        {IDC_PLATE_GROUP, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Plate Type"},
        {IDC_PLATE_TYPE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Project Tree"},
        {IDC_PROJECT_TREE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Project Node Name"},
        {IDC_PROJECT_NODE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Search Field"},
        {IDC_PLATE_FIELD, ControlKind::DropDownList},
        {IDC_PLATE_TEXT_LABEL, ControlKind::Label, "Enter Plate's search information"},
        {IDC_PLATE_TEXT, ControlKind::Edit},
        {IDC_STATIC, ControlKind::Label, "Date"},
        {IDC_DATE_FIELD, ControlKind::DropDownList},
        {IDC_STATIC, ControlKind::Label, ""},
        {IDC_DATE_RELATION, ControlKind::DropDownList},
        {IDC_STATIC, ControlKind::Label, ""},
        {IDC_DATE, ControlKind::Edit},
        {IDC_SELECTED_LABEL, ControlKind::Label, "Selected Plate"},
        {IDC_SELECTED_PLATE, ControlKind::ReadOnlyEdit},
        {IDC_SEARCH, ControlKind::DefaultButton, "&Search"},
        {IDC_PLATE_CLEAR, ControlKind::PushButton, "C&lear", platform::ui::Hidden},
        {IDOK, ControlKind::PushButton, "&OK"},
        {IDCANCEL, ControlKind::PushButton, "&Cancel"},
        {IDC_GRID_CAPTION, ControlKind::Label, "Found Plates"},
        {IDC_PLATE_GRID, ControlKind::Custom, "", 0, 0, {}, kGrid},
    }};

// Laid out like the plate template, with the label and amplification lists added. The project,
// date, caption and Search controls keep the same ids in both templates, which lets
// CProjectObjectSearch handle them for either dialog.
const DialogTemplate kProbeTemplate{
    "Find Probes",
    0,
    0,
    {
        {IDC_MODE_CAPTION, ControlKind::Label, "", platform::ui::Hidden | platform::ui::AlignCenter},
        {IDC_STATIC, ControlKind::Label, "Probe Group"},
        {IDC_PROBE_GROUP, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Probe Type"},
        {IDC_PROBE_TYPE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Project Tree"},
        {IDC_PROJECT_TREE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Project Node Name"},
        {IDC_PROJECT_NODE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Search Field"},
        {IDC_PROBE_FIELD, ControlKind::DropDownList},
        {IDC_PROBE_TEXT_LABEL, ControlKind::Label, "Enter Probe's search information"},
        {IDC_PROBE_TEXT, ControlKind::Edit},
        {IDC_STATIC, ControlKind::Label, "Fluorescent Label"},
        {IDC_PROBE_LABEL, ControlKind::DropDownList},
        {IDC_STATIC, ControlKind::Label, "Amplification "},
        {IDC_PROBE_AMPLIFICATION, ControlKind::DropDownList},
        {IDC_STATIC, ControlKind::Label, "Date"},
        {IDC_DATE_FIELD, ControlKind::DropDownList},
        {IDC_STATIC, ControlKind::Label, ""},
        {IDC_DATE_RELATION, ControlKind::DropDownList},
        {IDC_STATIC, ControlKind::Label, ""},
        {IDC_DATE, ControlKind::Edit},
        {IDC_SELECTED_LABEL, ControlKind::Label, "Selected Probes"},
        {IDC_SELECTED_PROBE, ControlKind::ReadOnlyEdit},
        {IDC_SEARCH, ControlKind::DefaultButton, "&Search"},
        {IDC_PROBE_CLEAR, ControlKind::PushButton, "C&lear", platform::ui::Hidden},
        {IDOK, ControlKind::PushButton, "&OK"},
        {IDCANCEL, ControlKind::PushButton, "&Cancel"},
        {IDC_GRID_CAPTION, ControlKind::Label, "Found Samples"},
        {IDC_PROBE_GRID, ControlKind::Custom, "", 0, 0, {}, kGrid},
    }};

}  // namespace

// --- What the plate and sample searches share ---

CProjectObjectSearch::~CProjectObjectSearch() {
  // The list caches' workers must be gone before the combos they re-bind.
  treeCache_.Reset();
  nodeCache_.Reset();
}

// Sets the columns first, then fills the lists. The order of the columns matters to the readers
// below: TreeId takes column 0 of the tree, and NodeFullLabel takes column 3 of the node list.
void CProjectObjectSearch::SetUpProjectTree() {
  auto* tree = ItemAs<CSSDBCombo>(IDC_PROJECT_TREE);
  auto* node = ItemAs<CSSDBCombo>(IDC_PROJECT_NODE);
  if (tree) SetColumns(*tree, {{"ID", false}, {"Name", true}});
  if (node) SetColumns(*node, {{"ID", false}, {"Label", false}, {"Description", true}, {"Full Label", false}});
  // The last argument is the position of the column meant for the user: Name in the tree list,
  // Description in the node list.
  MakeUnboundCombo(tree, treeCache_, 1);
  MakeUnboundCombo(node, nodeCache_, 2);
  // Each move to another tree refills the node list, so the nodes offered belong to the tree
  // shown.
  if (tree) QObject::connect(tree, &CSSDataWidget::RowColChange, this, [this] { FillNodes(); });
  FillUnboundList(treeCache_, tree, Databases(), ProjectTreesSql(ledgerin::GetCurrentUserId()), AllTreesRow());
  // Fills the nodes for the starting tree directly instead of relying on a RowColChange from the
  // fill above.
  FillNodes();
}

// Reads the tree id from the combo at the time of the call, so the tree must be set before this
// runs.
void CProjectObjectSearch::FillNodes() {
  FillUnboundList(nodeCache_, ItemAs<CSSDBCombo>(IDC_PROJECT_NODE), Databases(),
                  ProjectNodesSql(static_cast<int>(TreeId())), AllNodesRow());
}

// The lists are filled in the order of kDateItems and kDateRelationItems, because Search passes
// their positions on as numbers. The date starts as today, but it and the relation stay disabled
// until a date field is chosen.
void CProjectObjectSearch::SetUpDates() {
  for (const char* item : kDateItems) AddString(IDC_DATE_FIELD, item);
  SetCurSel(IDC_DATE_FIELD, 0);
  for (const char* item : kDateRelationItems) AddString(IDC_DATE_RELATION, item);
  SetCurSel(IDC_DATE_RELATION, DateBefore);
  SetItemText(IDC_DATE, ledgerin::GetCurDate());
  EnableItem(IDC_DATE, false);
  EnableItem(IDC_DATE_RELATION, false);
  OnChange(IDC_DATE_FIELD, [this] { DateChosen(); });
}

// Position 0 is "<All Dates>", so the date and its relation can be edited only from position 1 on.
void CProjectObjectSearch::DateChosen() {
  const bool date = GetCurSel(IDC_DATE_FIELD) > 0;
  EnableItem(IDC_DATE, date);
  EnableItem(IDC_DATE_RELATION, date);
}

// The label is made from the prefix and the list item: choosing "Barcode" in the plate dialog
// gives "Enter Plate's Barcode". Position 0 empties the label and disables the edit. The typed
// text is dropped on every change, so it can't be searched in a field it wasn't meant for.
void CProjectObjectSearch::FieldChosen(int list, int label, int edit, const std::string& prefix) {
  const int position = GetCurSel(list);
  SetItemText(label, position > 0 ? prefix + GetString(list, position) : std::string());
  EnableItem(edit, position > 0);
  SetItemText(edit, "");
  FocusItem(edit);
}

long CProjectObjectSearch::TreeId() {
  return IdOf(hostrel::GetComboText(ItemAs<CSSDBCombo>(IDC_PROJECT_TREE), 0));
}

// The full label is a hidden column. The planner uses it to find the nodes whose own full label
// begins with it, which brings in the branches below the chosen node.
std::string CProjectObjectSearch::NodeFullLabel() {
  return hostrel::GetComboText(ItemAs<CSSDBCombo>(IDC_PROJECT_NODE), 3);
}

// Row 0 is the "<All ...>" entry and a negative row means none is current; both give nullopt,
// which the planners take as no criterion. From row 1 on, the id comes from the hidden first
// column.
std::optional<long> CProjectObjectSearch::ChosenRowId(int comboId) {
  auto* combo = ItemAs<CSSDBCombo>(comboId);
  if (!combo || hostrel::GetComboRow(combo) <= 0) return std::nullopt;
  return IdOf(hostrel::GetComboText(combo, 0));
}

// The plans carry "&1" placeholders, and this is where they are replaced for the id look-ups. The
// returned function holds this dialog's pointer, so it must not be kept longer than the dialog;
// both Search methods use it only during the call.
IdReader CProjectObjectSearch::Reader() {
  return [this](const std::string& sql, std::string& list, const std::string& separator) {
    return CollectIds(Connect(), shared::FormatSQL(sql, Databases()), list, separator);
  };
}

// The date goes back into its control before anything else, so the user sees the normalised form
// even when the search ends in a warning. With "<All Dates>" the control is left alone.
void CProjectObjectSearch::RunPlan(const SearchPlan& plan, int dateField, const std::string& date) {
  if (dateField > 0) SetItemText(IDC_DATE, date);
  if (!plan.run) {
    if (!plan.warning.empty()) Warn(plan.warning);
    return;
  }
  // The statement is handed over with its placeholders still in it, unlike those that go through
  // Reader.
  StartSearch(plan.sql);
}

// --- Plates ---

CSearchPlate::CSearchPlate(QWidget* parent)
    : CProjectObjectSearch(kPlateTemplate, kPlateSearch, {IDC_PLATE_GRID, IDC_SELECTED_PLATE}, parent) {
  Wire();
}

// Multiple selection: the caller's grid and cache go to the base class. Apart from that the dialog
// is wired exactly like the chooser.
CSearchPlate::CSearchPlate(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog)
    : CProjectObjectSearch(kPlateTemplate, kPlateSearch, {IDC_PLATE_GRID, IDC_SELECTED_PLATE}, callerGrid, callerCache,
                           callerDialog) {
  Wire();
}

// Called from both constructors, so a handler added here works in both modes. Lists and columns
// are filled later, in SetUpSearch.
void CSearchPlate::Wire() {
  OnCommand(IDC_SEARCH, [this] { Search(); });
  OnCommand(IDC_PLATE_CLEAR, [this] { ClearChosen(); });
  exportWaitsFirst_ = true;
  OnChange(IDC_PLATE_FIELD,
           [this] { FieldChosen(IDC_PLATE_FIELD, IDC_PLATE_TEXT_LABEL, IDC_PLATE_TEXT, "Enter Plate's "); });
  if (auto* group = ItemAs<CSSDBCombo>(IDC_PLATE_GROUP)) {
    // Typing in the group box is checked as a barcode, and the check is given the id of the Search
    // button.
    QObject::connect(group, &CSSDBCombo::TextChanged, this,
                     [this, group] { BatchBarcodeTyped(*this, group, IDC_SEARCH, kAllGroups, "Find Plate"); });
    // Moving to a row of the list enables Search again, whatever the typed text did to it before.
    QObject::connect(group, &CSSDataWidget::RowColChange, this, [this] { EnableItem(IDC_SEARCH, true); });
  }
}

// Prepares everything that needs no connection of its own first. The group and type lists come
// last, so a failed connection costs only those two.
void CSearchPlate::SetUpSearch() {
  auto* group = ItemAs<CSSDBCombo>(IDC_PLATE_GROUP);
  auto* type = ItemAs<CSSDBCombo>(IDC_PLATE_TYPE);
  if (group) {
    SetColumns(*group, {{"ID", false}, {"Barcode", true}, {"Type", true}});
    group->SetDataFieldList("Column 1");
  }
  if (type) {
    SetColumns(*type, {{"ID", false}, {"Name", true}, {"Type", false}});
    type->SetDataFieldList("Column 1");
  }
  // The columns must keep the order of the SELECT in PlanPlateSearch: id, barcode, name, the two
  // dates and the number of wells.
  if (CSSDBGrid* grid = ResultGrid())
    SetColumns(*grid, {{"ID", false},
                       {"Barcode", true},
                       {"Name", true},
                       {"Generation Date", true},
                       {"Receive Date", true},
                       {"Wells", true}});
  EnableItem(IDC_PLATE_TEXT, false);
  for (const char* item : kPlateFieldItems) AddString(IDC_PLATE_FIELD, item);
  SetCurSel(IDC_PLATE_FIELD, 0);
  SetUpDates();
  SetItemText(IDC_PLATE_TEXT_LABEL, "");
  SetUpProjectTree();

  shared::CDatabase db;
  if (!shared::OpenDb(db, Connect())) return;
  // The outer join keeps batches that have no batch type; their Type column stays empty.
  const std::string batches =
      "SELECT  Batch.NumericID, Batch.Barcode, BatchType.Name  FROM &1.tblBatch Batch, &1.tblBatchType BatchType  "
      "WHERE BatchType.NumericID (+)= Batch.BatchTypeId   ORDER BY Batch.NumericID ";
  // The text is the first row of the list. Its leading tab leaves the ID column empty, and as row
  // 0 it is the entry ChosenRowId reads as no choice. The plate types are read only when the
  // groups could be.
  if (FillComboRows(db, group, std::string("\t") + kAllGroups + "\t" + kAllTypes,
                    shared::FormatSQL(batches, Databases())))
    FillComboRows(db, type, std::string("\t") + kAllTypes + "\t" + kAllTypes,
                  shared::FormatSQL("SELECT NumericID, Name FROM &1.tblPlateType ORDER BY Name", Databases()));
  shared::CloseDb(db);
}

// Only collects the controls; which of them count is decided in PlanPlateSearch. The typed text,
// for instance, is read even when "<All Plates>" is chosen and ignored there.
void CSearchPlate::Search() {
  platform::WaitCursor wait;
  SetItemText(IDC_GRID_CAPTION, Kind().gridCaption);
  PlateSearchCriteria c;
  c.batchId = ChosenRowId(IDC_PLATE_GROUP);
  c.treeId = TreeId();
  c.nodeFullLabel = NodeFullLabel();
  c.plateTypeId = ChosenRowId(IDC_PLATE_TYPE);
  c.field = GetCurSel(IDC_PLATE_FIELD);
  c.typedText = ItemText(IDC_PLATE_TEXT);
  c.dateField = GetCurSel(IDC_DATE_FIELD);
  c.dateRelation = GetCurSel(IDC_DATE_RELATION);
  c.date = ItemText(IDC_DATE);
  // Planning must come before RunPlan and on the same struct, because it may rewrite c.date, which
  // RunPlan then shows.
  SearchPlan plan = PlanPlateSearch(c, Reader());
  RunPlan(plan, c.dateField, c.date);
}

// --- Samples ---

CSearchProbe::CSearchProbe(QWidget* parent)
    : CProjectObjectSearch(kProbeTemplate, kProbeSearch, {IDC_PROBE_GRID, IDC_SELECTED_PROBE}, parent) {
  Wire();
}

CSearchProbe::CSearchProbe(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog)
    : CProjectObjectSearch(kProbeTemplate, kProbeSearch, {IDC_PROBE_GRID, IDC_SELECTED_PROBE}, callerGrid, callerCache,
                           callerDialog) {
  Wire();
}

void CSearchProbe::Wire() {
  OnCommand(IDC_SEARCH, [this] { Search(); });
  OnCommand(IDC_PROBE_CLEAR, [this] { ClearChosen(); });
  exportWaitsFirst_ = true;
  OnChange(IDC_PROBE_FIELD,
           [this] { FieldChosen(IDC_PROBE_FIELD, IDC_PROBE_TEXT_LABEL, IDC_PROBE_TEXT, "Enter Probe's "); });
}

// Same order as in the plate dialog: controls and fixed lists first, then the project tree, then
// the group and type lists that need a connection.
void CSearchProbe::SetUpSearch() {
  auto* group = ItemAs<CSSDBCombo>(IDC_PROBE_GROUP);
  auto* type = ItemAs<CSSDBCombo>(IDC_PROBE_TYPE);
  if (group) {
    SetColumns(*group, {{"ID", false}, {"Name", true}});
    group->SetDataFieldList("Column 1");
  }
  if (type) {
    SetColumns(*type, {{"ID", false}, {"Name", true}, {"Type", false}});
    type->SetDataFieldList("Column 1");
  }
  // Seven columns in the order of the SELECT in PlanProbeSearch, with the fluorescent label as
  // "Label" and the tissue source as "Source".
  if (CSSDBGrid* grid = ResultGrid())
    SetColumns(*grid, {{"ID", false},
                       {"Barcode", true},
                       {"Name", true},
                       {"Label", true},
                       {"Source", true},
                       {"Generation Date", true},
                       {"Receive Date", true}});
  chosenId_ = 0;
  SetUpDates();
  for (const char* item : kProbeFieldItems) AddString(IDC_PROBE_FIELD, item);
  SetCurSel(IDC_PROBE_FIELD, 0);
  EnableItem(IDC_PROBE_TEXT, false);
  for (const char* item : kProbeLabelItems) AddString(IDC_PROBE_LABEL, item);
  SetCurSel(IDC_PROBE_LABEL, 0);

  // "<All Types>" must stay at position 0 and "<None>" must keep item data 0, because
  // PlanProbeSearch tells the cases apart by exactly these values. Every later entry carries the
  // id of its type.
  AddString(IDC_PROBE_AMPLIFICATION, kAllTypes);
  SetItemData(IDC_PROBE_AMPLIFICATION, AddString(IDC_PROBE_AMPLIFICATION, "<None>"), 0);
  {
    // The block releases the query result as soon as the list is filled. If the query fails, the
    // list offers just the two fixed entries.
    CDBQueryResults types;
    if (types.Open(Databases(), "SELECT NumericID, Name, Description FROM &1.tblAmplificationType ORDER BY NumericID "))
      for (int row = 0; row < types.NumRows(); ++row)
        SetItemData(IDC_PROBE_AMPLIFICATION, AddString(IDC_PROBE_AMPLIFICATION, types.Get(row, 1)),
                    types.GetInt(row, 0));
  }
  SetCurSel(IDC_PROBE_AMPLIFICATION, 0);
  SetItemText(IDC_PROBE_TEXT_LABEL, "");
  SetUpProjectTree();

  shared::CDatabase db;
  if (!shared::OpenDb(db, Connect())) return;
  // The condition is set directly between the table name and the ORDER BY, so it has to bring its
  // own leading blank and its own WHERE.
  const std::string groups = "SELECT GroupID, Name FROM &1.tblProbeGroup" +
                             OfferedGroupsCondition(ledgerin::GetCurrentUserId(), false) + " ORDER BY Name";
  if (FillComboRows(db, group, std::string("\t") + kAllGroups, shared::FormatSQL(groups, Databases())))
    FillComboRows(db, type, std::string("\t") + kAllTypes + "\t" + kAllTypes,
                  shared::FormatSQL("SELECT NumericID, Name FROM &1.tblProbeType", Databases()));
  shared::CloseDb(db);
}

// Mirrors the plate search. The tree, node and date values come from the shared controls, the rest
// from the sample dialog's own.
void CSearchProbe::Search() {
  platform::WaitCursor wait;
  SetItemText(IDC_GRID_CAPTION, Kind().gridCaption);
  ProbeSearchCriteria c;
  c.groupId = ChosenRowId(IDC_PROBE_GROUP);
  c.treeId = TreeId();
  c.nodeFullLabel = NodeFullLabel();
  c.probeTypeId = ChosenRowId(IDC_PROBE_TYPE);
  c.field = GetCurSel(IDC_PROBE_FIELD);
  c.typedText = ItemText(IDC_PROBE_TEXT);
  c.labelPosition = GetCurSel(IDC_PROBE_LABEL);
  // The label is searched by its text, not by its position. At "<All Labels>" the text is left
  // empty so that the entry itself can't be taken for a label.
  c.label = c.labelPosition > 0 ? GetString(IDC_PROBE_LABEL, c.labelPosition) : std::string();
  c.ampPosition = GetCurSel(IDC_PROBE_AMPLIFICATION);
  // Item data is read only for a real choice. A 0 here may mean "<All Types>" or "<None>", which
  // is why the position is passed on as well.
  c.ampTypeId = c.ampPosition > 0 ? GetItemData(IDC_PROBE_AMPLIFICATION, c.ampPosition) : 0;
  c.dateField = GetCurSel(IDC_DATE_FIELD);
  c.dateRelation = GetCurSel(IDC_DATE_RELATION);
  c.date = ItemText(IDC_DATE);
  SearchPlan plan = PlanProbeSearch(c, Reader());
  RunPlan(plan, c.dateField, c.date);
}

// --- Exports ---

long PlateSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache, bool allowDuplicates) {
  // The meaning of the result depends on the mode. A multiple selection returns how the dialog
  // ended, IDOK or IDCANCEL, while the chooser returns the id of the plate, or 0 when it wasn't
  // closed with OK.
  return RunExport(0L, [&]() -> long {
    if (IsMultipleSelection(grid, cache)) {
      CSearchPlate dialog(grid, cache, parent);
      // Has to be set before DoModal, as the selection is made while that call runs. The chooser
      // has no use for the flag, so it is ignored there.
      dialog.SetAllowDuplicates(allowDuplicates);
      return dialog.DoModal();
    }
    CSearchPlate dialog(parent);
    return dialog.DoModal() == IDOK ? dialog.ChosenId() : 0;
  });
}

long ProbeSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache) {
  // Returns the same two kinds of result as PlateSearchDialog: the dialog's end code for a
  // multiple selection, the sample's id or 0 for the chooser.
  return RunExport(0L, [&]() -> long {
    if (IsMultipleSelection(grid, cache)) {
      CSearchProbe dialog(grid, cache, parent);
      return dialog.DoModal();
    }
    CSearchProbe dialog(parent);
    return dialog.DoModal() == IDOK ? dialog.ChosenId() : 0;
  });
}

}  // namespace seekwell
