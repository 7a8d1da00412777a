/*
 * Runs one gene dialog in three modes: selecting several genes for a caller's grid, choosing a
 * single gene, and assigning a gene to a plate well. Search gathers the combos and the typed text
 * into criteria, has PlanGeneSearch turn them into SQL and starts the query through the base
 * frame. TakeRow then copies the selected row into pendingId_ and pendingName_. In assignment mode
 * StoreAssignment writes the pending gene to the well and, after the commit, makes it the current
 * gene, which is what the caller gets back.
 */
#include "search/seekwell/GeneSearch.h"

#include <initializer_list>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"
#include "search/seekwell/ObjectSearchSql.h"

namespace seekwell {

using platform::IDCANCEL;
using platform::IDOK;
using platform::ui::ControlKind;
using platform::ui::DialogControl;
using platform::ui::IDC_STATIC;

namespace {

const char kGrid[] = "SSDataWidgets.SSDBGrid";
const char kCombo[] = "SSDataWidgets.SSDBCombo";

// OK and Cancel start hidden; SetUpSearch shows them for the plain chooser and hides Close, Apply,
// Clear, Reset and the well fields in exchange.
const DialogTemplate kGeneTemplate{
    "Gene Assignment",
    0,
    0,
    {
        {IDC_MODE_CAPTION, ControlKind::Label, "", platform::ui::Hidden | platform::ui::AlignCenter},
        {IDC_STATIC, ControlKind::Label, "Gene Group"},
        {IDC_GENE_GROUP, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "KIV Type"},
        {IDC_GENE_BATCH_TYPE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Clone Source"},
        {IDC_GENE_CLONE_SOURCE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Gene Tree"},
        {IDC_GENE_TREE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Node Name"},
        {IDC_GENE_NODE, ControlKind::Custom, "", 0, 0, {}, kCombo},
        {IDC_STATIC, ControlKind::Label, "Search Field"},
        {IDC_GENE_FIELD, ControlKind::DropDownList},
        {IDC_GENE_TEXT_LABEL, ControlKind::Label, "Enter Gene's search info"},
        {IDC_GENE_TEXT, ControlKind::Edit},
        {IDC_STATIC, ControlKind::Label, "Sort by"},
        {IDC_GENE_SORT, ControlKind::DropDownList},
        {IDC_SELECTED_LABEL, ControlKind::Label, "Gene"},
        {IDC_GENE_NAME, ControlKind::ReadOnlyEdit},
        {IDC_WELL_LABEL, ControlKind::Label, "Well"},
        {IDC_WELL, ControlKind::ReadOnlyEdit},
        {IDC_GENE_SEARCH, ControlKind::DefaultButton, "&Search"},
        {IDC_GENE_CLEAR, ControlKind::PushButton, "C&lear"},
        {IDC_GENE_RESET, ControlKind::PushButton, "&Reset"},
        {IDC_GENE_APPLY, ControlKind::PushButton, "&Apply"},
        {IDCANCEL, ControlKind::PushButton, "&Close"},
        {IDOK, ControlKind::PushButton, "&OK", platform::ui::Hidden},
        {IDC_GENE_CANCEL, ControlKind::PushButton, "&Cancel", platform::ui::Hidden},
        {IDC_GRID_CAPTION, ControlKind::Label, "Found Genes"},
        {IDC_GENE_GRID, ControlKind::Custom, "", 0, 0, {}, kGrid},
    }};

// The assignment mode's texts are those of the gene search but for its help topic.
const SearchKind kGeneAssignment{kGeneSearch.chooserTitle,
                                 kGeneSearch.multipleTitle,
                                 kGeneSearch.multipleCaption,
                                 kGeneSearch.copyCaption,
                                 kGeneSearch.gridCaption,
                                 kGeneSearch.printHeader,
                                 12};

// A plate or well id as the caller hands it: a decimal integer, nothing else.
bool NormaliseId(std::string& id) {
  shared::Trim(id);
  std::string digits = id;
  if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
  // At most nine digits pass, so the largest value, 999999999, fits a 32-bit long and std::stol
  // cannot overflow.
  if (!shared::IsNumber(digits, 1) || digits.size() > 9) return false;
  // The text is rebuilt from the parsed number, which drops leading zeros: "-007" gives the digits
  // "007" and ends as "-7".
  id = (id[0] == '-' ? "-" : "") + std::to_string(std::stol(digits));
  return true;
}

// Works on a copy because shared::Trim changes its argument, so members such as currentGeneId_ can
// be compared trimmed without being altered.
std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

}  // namespace

CSearchGene::CSearchGene(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog)
    : CSearchFrame(kGeneTemplate, kGeneSearch, {IDC_GENE_GRID, IDC_GENE_NAME}, callerGrid, callerCache, callerDialog) {
  Wire();
}

CSearchGene::CSearchGene(const std::string& plateId, const std::string& wellId, const std::string& wellLabel,
                         const std::string& currentGeneId, const std::string& currentGeneName, int assignment,
                         QWidget* parent)
    : CSearchFrame(kGeneTemplate, assignment ? kGeneAssignment : kGeneSearch, {IDC_GENE_GRID, IDC_GENE_NAME}, parent),
      plateId_(plateId),
      wellId_(wellId),
      wellLabel_(wellLabel),
      currentGeneId_(currentGeneId),
      currentGeneName_(currentGeneName),
      assignment_(assignment ? 1 : 0) {
  chosenId_ = IdOf(currentGeneId_);
  Wire();
}

CSearchGene::~CSearchGene() {
  // The list caches' workers must be gone before the combos they re-bind.
  treeCache_.Reset();
  nodeCache_.Reset();
  typeCache_.Reset();
}

void CSearchGene::Wire() {
  applyButton_ = IDC_GENE_APPLY;
  OnCommand(IDC_GENE_SEARCH, [this] { Search(); });
  OnCommand(IDC_GENE_APPLY, [this] { ApplyPressed(); });
  OnCommand(IDC_GENE_CLEAR, [this] { Clear(); });
  OnCommand(IDC_GENE_RESET, [this] { Reset(); });
  // Cancel ends with IDCANCEL, which makes GeneSearchDialog return 0, while OnCancel ends with
  // IDOK.
  OnCommand(IDC_GENE_CANCEL, [this] {
    Results().RemoveAll();
    EndDialog(IDCANCEL);
  });
  OnChange(IDC_GENE_FIELD, [this] { FieldChosen(); });
  if (auto* tree = ItemAs<CSSDBCombo>(IDC_GENE_TREE))
    QObject::connect(tree, &CSSDataWidget::RowColChange, this, [this] { FillNodes(); });
}

void CSearchGene::SetUpSearch() {
  auto* group = ItemAs<CSSDBCombo>(IDC_GENE_GROUP);
  auto* source = ItemAs<CSSDBCombo>(IDC_GENE_CLONE_SOURCE);
  auto* type = ItemAs<CSSDBCombo>(IDC_GENE_BATCH_TYPE);
  auto* tree = ItemAs<CSSDBCombo>(IDC_GENE_TREE);
  auto* node = ItemAs<CSSDBCombo>(IDC_GENE_NODE);
  for (CSSDBCombo* combo : {group, source, type, tree}) {
    if (!combo) continue;
    SetColumns(*combo, {{"ID", false}, {"Name", true}});
    combo->SetDataFieldList("Column 1");
  }
  // Search reads the hidden Full Label, column 3, to narrow by node, so its place must match the
  // columns that ProjectNodesSql selects.
  if (node) SetColumns(*node, {{"ID", false}, {"Label", false}, {"Description", true}, {"Full Label", false}});
  MakeUnboundCombo(type, typeCache_, 1);
  MakeUnboundCombo(tree, treeCache_, 1);
  MakeUnboundCombo(node, nodeCache_, 2);
  if (CSSDBGrid* grid = ResultGrid())
    SetColumns(
        *grid,
        {{"ID", false}, {"Gene Name", true}, {"Clone ID", true}, {"Clone Source", true}, {"Accession Number", true}});

  SetItemText(IDC_GENE_TEXT_LABEL, "");
  for (const char* item : kGeneSortItems) AddString(IDC_GENE_SORT, item);
  SetCurSel(IDC_GENE_SORT, 0);
  for (const char* item : kGeneFieldItems) AddString(IDC_GENE_FIELD, item);
  // Position 0 means that no field is chosen, so the text box starts disabled until FieldChosen
  // sees a later position.
  SetCurSel(IDC_GENE_FIELD, 0);
  EnableItem(IDC_GENE_TEXT, false);
  EnableItem(IDC_GENE_APPLY, false);
  modified_ = 0;

  // The grid shows the clone source's name in place of its id.
  Results().SetLookup(3, shared::FormatSQL("SELECT NumericID, Name FROM &1.tblCloneSource", Databases()));

  FillUnboundList(treeCache_, tree, Databases(), "SELECT NumericID, Name FROM &1.tblGeneTree ORDER BY Name",
                  AllTreesRow());
  // The tree list has to be filled before this, because FillNodes takes the tree id from that
  // combo.
  FillNodes();
  FillUnboundList(typeCache_, type, Databases(), "SELECT NumericID, Name From &1.tblBatchType ORDER BY Name",
                  std::string("0\t") + kAllTypes);

  if (IsMultiple()) {
    assignment_ = 0;
  } else {
    SetItemText(IDC_WELL, wellLabel_);
    SetItemText(IDC_GENE_NAME, currentGeneName_);
    if (!assignment_) {
      ShowItem(IDOK, true);
      ShowItem(IDC_GENE_CANCEL, true);
      for (int id : std::initializer_list<int>{IDCANCEL, IDC_GENE_APPLY, IDC_GENE_CLEAR, IDC_GENE_RESET, IDC_WELL,
                                               IDC_WELL_LABEL})
        ShowItem(id, false);
      SetTitle(kGeneSearch.chooserTitle);
    }
  }

  shared::CDatabase db;
  if (!shared::OpenDb(db, Connect())) return;
  const std::string groups = "SELECT NumericID, Name FROM &1.tblGeneGroup" +
                             OfferedGroupsCondition(ledgerin::GetCurrentUserId(), false) + " ORDER BY Name";
  // The sources are loaded only if the groups were, and the connection is closed either way. The
  // leading tab leaves the id of the first row empty, which does not matter since Search turns row
  // 0 into no condition before reading an id.
  if (FillComboRows(db, group, std::string("\t") + kAllGroups, shared::FormatSQL(groups, Databases())))
    FillComboRows(db, source, std::string("\t") + kAllSources,
                  shared::FormatSQL("SELECT NumericID, Name FROM &1.tblCloneSource ORDER BY Name", Databases()));
  shared::CloseDb(db);
}

void CSearchGene::LayOutMultiple() {
  for (int id : std::initializer_list<int>{IDC_GENE_NAME, IDC_SELECTED_LABEL, IDOK, IDC_GENE_CANCEL, IDC_GENE_CLEAR,
                                           IDC_GENE_RESET, IDC_WELL, IDC_WELL_LABEL})
    ShowItem(id, false);
  ShowItem(IDCANCEL, true);
  ShowItem(IDC_GENE_APPLY, true);
  SetItemText(IDC_MODE_CAPTION, Kind().multipleCaption);
  ShowItem(IDC_MODE_CAPTION, true);
  SetTitle(Kind().multipleTitle);
}

void CSearchGene::FillNodes() {
  const int tree = IdOf(hostrel::GetComboText(ItemAs<CSSDBCombo>(IDC_GENE_TREE), 0));
  FillUnboundList(nodeCache_, ItemAs<CSSDBCombo>(IDC_GENE_NODE), Databases(), ProjectNodesSql(tree, kGeneNodes),
                  AllNodesRow());
}

void CSearchGene::FieldChosen() {
  const int position = GetCurSel(IDC_GENE_FIELD);
  SetItemText(IDC_GENE_TEXT_LABEL, position > 0 ? "Enter " + GetString(IDC_GENE_FIELD, position) : std::string());
  EnableItem(IDC_GENE_TEXT, position > 0);
  SetItemText(IDC_GENE_TEXT, "");
  FocusItem(IDC_GENE_TEXT);
}

void CSearchGene::Search() {
  platform::WaitCursor wait;
  SetItemText(IDC_GRID_CAPTION, Kind().gridCaption);
  auto chosenRow = [this](int id) -> std::optional<long> {
    auto* combo = ItemAs<CSSDBCombo>(id);
    // Row 0 is the entry for all, so it and a negative row give nullopt, meaning no restriction;
    // from row 1 on, the id in hidden column 0 is used.
    if (!combo || hostrel::GetComboRow(combo) <= 0) return std::nullopt;
    return IdOf(hostrel::GetComboText(combo, 0));
  };
  GeneSearchCriteria c;
  c.groupId = chosenRow(IDC_GENE_GROUP);
  c.batchTypeId = chosenRow(IDC_GENE_BATCH_TYPE);
  c.cloneSourceId = chosenRow(IDC_GENE_CLONE_SOURCE);
  c.field = GetCurSel(IDC_GENE_FIELD);
  c.typedText = ItemText(IDC_GENE_TEXT);
  c.treeId = IdOf(hostrel::GetComboText(ItemAs<CSSDBCombo>(IDC_GENE_TREE), 0));
  c.nodeFullLabel = hostrel::GetComboText(ItemAs<CSSDBCombo>(IDC_GENE_NODE), 3);
  c.sort = GetCurSel(IDC_GENE_SORT);
  SearchPlan plan = PlanGeneSearch(c, [this](const std::string& sql, std::string& list, const std::string& separator) {
    return CollectIds(Connect(), shared::FormatSQL(sql, Databases()), list, separator);
  });
  // A plan may decline to run, with a warning for the user or silently; StartSearch is then not
  // reached and no new query begins.
  if (!plan.run) {
    if (!plan.warning.empty()) Warn(plan.warning);
    return;
  }
  StartSearch(plan.sql);
}

void CSearchGene::TakeRow() {
  CSSDBGrid* grid = ResultGrid();
  const long row = hostrel::GetFirstSelectedRow(grid);
  // In multiple mode Apply follows the selection and goes off when it is empty. In the other modes
  // losing the selection changes nothing, so the gene taken last stays pending.
  if (IsMultiple()) {
    EnableItem(IDC_GENE_APPLY, row >= 0);
    if (row < 0) return;
  }
  if (row < 0) return;
  pendingId_ = Trimmed(hostrel::GetColText(grid, static_cast<int>(row), 0));
  pendingName_ = hostrel::GetColText(grid, static_cast<int>(row), 1);
  if (!IsMultiple()) SetItemText(IDC_GENE_NAME, pendingName_);
  // Ids are compared as trimmed text. With current gene 12, taking row 15 sets modified_ and,
  // outside multiple mode, enables Apply, while taking row 12 first leaves both as they were.
  if (pendingId_ != Trimmed(currentGeneId_)) {
    modified_ = 1;
    if (!IsMultiple()) EnableItem(IDC_GENE_APPLY, true);
  }
  chosenId_ = IdOf(pendingId_);
}

void CSearchGene::Apply() {
  // The caller's rows carry the clone source's id, not its name.
  Results().EnableLookups(false);
  CSearchFrame::Apply();
  Results().EnableLookups(true);
}

void CSearchGene::ApplyPressed() {
  platform::WaitCursor wait;
  if (IsMultiple()) {
    Apply();
    return;
  }
  if (!assignment_) return;
  // This can be reached with Apply enabled: with current gene 12, take 15, then take 12 again, and
  // the pending id equals the current one.
  if (pendingId_ == Trimmed(currentGeneId_)) {
    Warn("No new gene assignmnent was made.");
    return;
  }
  if (StoreAssignment()) EnableItem(IDC_GENE_APPLY, false);
}

// Writes the pending gene to the well in one transaction: update, check that the well exists,
// stamp the plate, commit. It returns true only after the commit; on false currentGeneId_ and
// modified_ are unchanged, so the user can try again and GeneAssignmentDialog still returns the
// old gene.
bool CSearchGene::StoreAssignment() {
  std::string plate = plateId_, well = wellId_;
  if (!NormaliseId(plate) || !NormaliseId(well)) {
    shared::Error("Gene assignment failed: no such plate well.");
    return false;
  }
  shared::CDatabase db;
  if (!shared::OpenDb(db, Connect())) return false;
  // An empty pending id, as Clear leaves it, removes the gene from the well by storing NULL; "15"
  // yields GeneID = 15.
  const std::string gene = pendingId_.empty() ? std::string("NULL") : shared::itos(IdOf(pendingId_));
  const std::string sql = shared::FormatSQL(
      "UPDATE &1.tblWell SET GeneID = " + gene + "  WHERE PlateID = " + plate + "  AND WellID = " + well, Databases());
  // Undoes the update before closing, puts chosenId_ back to the current gene and returns false so
  // that the failing step can return its result directly.
  auto fail = [&](const std::string& message) {
    shared::RollbackDb(db);
    shared::CloseDb(db);
    shared::Error(message);
    chosenId_ = IdOf(currentGeneId_);
    return false;
  };
  auto dbError = [&](const shared::CDBException& e) {
    std::string text = e.m_strError;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return fail("Database Error: " + text);
  };
  if (!db.BeginTrans()) return dbError(db.LastException());
  // An UPDATE that matches no row is not an error in SQL, so success here does not prove that the
  // well exists; the count below does.
  if (!db.ExecuteSQL(sql)) return dbError(db.LastException());
  // Only a well that exists holds the gene now.
  {
    shared::CRecordset rs(&db);
    const std::string check = shared::FormatSQL(
        "SELECT COUNT(*) FROM &1.tblWell WHERE PlateID = " + plate + " AND WellID = " + well, Databases());
    std::string count;
    if (shared::OpenRs(rs, check) != 1 || !rs.GetFieldValue(static_cast<short>(0), count))
      return dbError(rs.LastException());
    shared::CloseRs(rs);
    if (IdOf(count) == 0) return fail("Gene assignment failed: no such plate well.");
  }
  ledgerin::CTimestamp held, stamp;
  // The plate's stamp goes through the same connection before the commit, so a refusal here can
  // still roll back the change to the well.
  int result = ledgerin::UpdateTimestamp(db.hdbc(), Databases(), "tblPlateStats", plate, held, stamp, 1);
  // For a released plate or a release candidate the answer of ConfirmDataLock replaces the result
  // and is judged by the two tests below.
  if (result == ledgerin::kStampInRelease || result == ledgerin::kStampReleaseCandidate)
    result = ledgerin::ConfirmDataLock(Databases(), "tblPlateStats", plate, result, 1);
  if (result == ledgerin::kStampMustRefresh) {
    // The user chose to leave the plate alone: the well keeps its gene.
    shared::RollbackDb(db);
    shared::CloseDb(db);
    chosenId_ = IdOf(currentGeneId_);
    return false;
  }
  if (result != ledgerin::kStampOk) return fail("Gene assignment failed: Database access error updating timestamp.");
  if (!db.CommitTrans()) return dbError(db.LastException());
  shared::CloseDb(db);
  // The current values change only now that the commit has succeeded. With modified_ back to 0,
  // OnCancel closes without asking to save.
  currentGeneId_ = pendingId_;
  currentGeneName_ = pendingName_;
  modified_ = 0;
  chosenId_ = IdOf(currentGeneId_);
  return true;
}

void CSearchGene::Clear() {
  pendingName_.clear();
  if (!IsMultiple()) SetItemText(IDC_GENE_NAME, "");
  // If a gene is held, clearing it is a change to save, marked by the empty pending id that
  // StoreAssignment writes as NULL. If not, there is nothing to remove and Apply goes off.
  if (!currentGeneName_.empty()) {
    pendingId_.clear();
    modified_ = 1;
    EnableItem(IDC_GENE_APPLY, true);
  } else {
    pendingId_ = Trimmed(currentGeneId_);
    modified_ = 0;
    EnableItem(IDC_GENE_APPLY, false);
  }
  chosenId_ = 0;
}

// Returns to the gene last stored, or to the one passed in if nothing has been stored, and drops
// the pending change.
void CSearchGene::Reset() {
  if (!IsMultiple()) SetItemText(IDC_GENE_NAME, currentGeneName_);
  pendingId_ = Trimmed(currentGeneId_);
  pendingName_ = currentGeneName_;
  modified_ = 0;
  hostrel::ClearSelected(ResultGrid());
  EnableItem(IDC_GENE_APPLY, false);
}

// In multiple mode OK acts as Apply when at least one row is selected. Otherwise the dialog ends
// here and GeneSearchDialog picks up chosenId_.
void CSearchGene::OnOK() {
  if (IsMultiple()) {
    if (hostrel::NumItemsSelected(ResultGrid(), nullptr, nullptr) > 0) ApplyPressed();
    return;
  }
  Results().RemoveAll();
  EndDialog(IDOK);
}

// Offers to save an unstored change before closing. The result of StoreAssignment is not needed:
// after a failure currentGeneId_ still names the old gene, and that is what GeneAssignmentDialog
// returns.
void CSearchGene::OnCancel() {
  if (assignment_ && modified_ &&
      shared::YesNo("Would you like to save the changes?", Title().c_str()) == platform::IDYES)
    StoreAssignment();
  Results().RemoveAll();
  EndDialog(IDOK);
}

// --- Exports ---

long GeneSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache) {
  // The return value depends on the mode: the dialog's end code for multiple selection, otherwise
  // the chosen gene's id, or 0 after Cancel.
  return RunExport(0L, [&]() -> long {
    if (IsMultipleSelection(grid, cache)) {
      CSearchGene dialog(grid, cache, parent);
      return dialog.DoModal();
    }
    CSearchGene dialog("", "", "", "", "", 0, parent);
    return dialog.DoModal() == IDOK ? dialog.ChosenId() : 0;
  });
}

long GeneAssignmentDialog(std::string plateId, std::string wellId, std::string wellLabel, std::string currentGeneId,
                          std::string currentGeneName) {
  return RunExport(0L, [&]() -> long {
    shared::Trim(plateId);
    shared::Trim(wellId);
    // An id that is no number never reaches the well's update.
    if (plateId.empty() || wellId.empty() || !NormaliseId(plateId) || !NormaliseId(wellId)) {
      shared::Error("Unable to Display Gene Assignment Dialog.\nPlateID or WellID was not specified.",
                    "Gene Assignment");
      return 0;
    }
    CSearchGene dialog(plateId, wellId, wellLabel, currentGeneId, currentGeneName, 1, nullptr);
    dialog.DoModal();
    // Only the gene the well really holds goes back to the caller.
    return IdOf(dialog.CurrentGeneId());
  });
}

}  // namespace seekwell
