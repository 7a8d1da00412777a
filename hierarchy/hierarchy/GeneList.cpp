// The gene list of the gene hierarchy window: the genes of the current node
// (or of its whole subtree), their edits, the save under the node's stamp and
// the commands that take selected genes elsewhere. A root with its subfolders
// lists tens of thousands of genes, so duplicate checks use a set of the
// listed ids rather than a scan per added row.

#include <QTableView>
#include <QTreeWidget>
#include <cstdlib>
#include <unordered_set>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "hierarchy/hierarchy/GeneTreeDlg.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/Library.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace hierarchy {

using namespace gene;
using shared::itos;

namespace {

// Fills genes_ from a background query for one node or its subtree, lets commands change those
// rows in memory, and writes the whole list back in one save. ShowNodeGenes starts the query and
// reads the node's stamp; adding, removing, cutting and pasting work on the rows and raise the
// modified flag; ControlsToDB passes the ids in column 0 to SaveNodeGenes. Since the query may
// still be running, code that needs the complete list waits for its done event first. Rows are
// tab-separated text with the gene id first and the node label second, and clipboard_ carries them
// between nodes in that form.
constexpr const char* kProduct = "Arrabel";
constexpr const char* kClipboardQuestion = "Existing genes will be removed from the clipboard.\nWould you like to proceed?";

// Gene ids compared as the list shows them, without regard to case.
std::string Key(std::string id) {
  // Trimming and lower-casing give " AB12 " and "ab12" the same key. The cast to unsigned char is
  // needed because tolower is undefined for negative char values.
  shared::Trim(id);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

std::unordered_set<std::string> ListedIds(hostrel::CDBQueryResults& results) {
  // Without the wait, a query still running could leave ids out of the set, and a gene could then
  // be added a second time.
  results.WaitForDoneEvent();
  std::unordered_set<std::string> ids;
  for (const std::string& id : results.GetColumn(0)) ids.insert(Key(id));
  return ids;
}

}  // namespace

int GeneTreeDlg::SelectedGeneCount() const {
  hostrel::CSSDBGrid* grid = GeneGrid();
  return grid ? static_cast<int>(grid->GetSelBookmarks().GetCount()) : 0;
}

std::vector<int> GeneTreeDlg::SelectedGeneRows() const {
  std::vector<int> rows;
  if (hostrel::CSSDBGrid* grid = GeneGrid()) hostrel::GetSelGridItems(*grid, rows);
  return rows;
}

void GeneTreeDlg::ShowGeneCount() {
  SetItemText(IDC_COUNT, itos(genes_.NumRows()));
}

void GeneTreeDlg::ClearGeneList() {
  SetItemText(IDC_COUNT, "");
  genes_.Reset();
  hostrel::CSSDBGrid* grid = GeneGrid();
  hostrel::ClearSelected(grid);
  grid->ReBind();
  grid->SetRows(0);
}

void GeneTreeDlg::AppendGeneRow(const std::string& row) {
  genes_.InsertRow(row, -1, 0);
}

void GeneTreeDlg::ShowNodeGenes(const SGeneTreeNode& node) {
  platform::WaitCursor wait;
  QTreeWidgetItem* item = ItemOf(node.NumericId);
  // With subfolders switched on, any node of an open tree gets a list; otherwise only a childless
  // node with a non-zero NumericId does.
  const bool listed =
      !currentTree_.empty() && (subfolders_ || (item && item->childCount() == 0 && node.NumericId != 0));
  if (!listed) {
    ClearGeneList();
    UpdateCommandStates();
    return;
  }
  std::string ids;
  // NULL keeps the IN list valid SQL and matches no row, so a failed look-up of the node ids ends
  // in an empty list rather than a broken statement.
  if (!SubtreeNodeIds(node, ids)) ids = "NULL";
  const std::string sql = shared::FormatSQL(NodeGenesSql(ids, !editable_), session_.databases);
  hostrel::CSSDBGrid* grid = GeneGrid();
  grid->update();
  // The new number of rows is not known while the query runs, so the old count is blanked instead
  // of standing beside the new rows.
  SetItemText(IDC_COUNT, "");
  hostrel::ClearSelected(grid);
  genes_.ASyncOpen(session_.databases, sql, grid, this);
  // The stamp is stored only when the shown node is also the current one. SaveNodeGenes starts
  // from the stamp in the record, so a stamp read for one node must not land on another.
  if (node.NumericId != 0 && current_) {
    if (SGeneTreeNode* record = MutableRecord(current_); record && record->NumericId == node.NumericId)
      ledgerin::GetTimestamp(session_.databases, kGeneNodeStats, itos(node.NumericId), record->Timestamp);
  }
}

void GeneTreeDlg::SelectGeneRow(long geneId) {
  // The gene can be found only after its row has arrived, so the wait comes before Find. A gene
  // that is not listed leaves the selection as it was.
  genes_.WaitForDoneEvent();
  genes_.UpdateControlRows();
  ShowGeneCount();
  const long row = genes_.Find(std::to_string(geneId), 0, 0, false, true);
  hostrel::CSSDBGrid* grid = GeneGrid();
  if (row >= 0) {
    hostrel::ClearSelected(grid);
    hostrel::SetGridRow(grid, static_cast<int>(row));
    hostrel::SelectCurrentGridRow(grid, 1);
  }
  UpdateCommandStates();
}

void GeneTreeDlg::AddGenes() {
  if (!IsCommandAllowed(IDC_ADD_GENES)) return;
  hostrel::CSSDBGrid* scratch = ScratchGrid();
  while (scratch->GetRows() > 0) scratch->RemoveItem(0);
  // The search tells its caller of every Apply; only rows added here count.
  const bool wasModified = modified_;
  seekwell::GeneSearchDialog(this, scratch, nullptr);
  SetModified(wasModified ? 1 : 0);
  const SGeneTreeNode* record = RecordOf(current_);
  if (!record) return;
  std::unordered_set<std::string> listed = ListedIds(genes_);
  int added = 0;
  for (long row = 0; row < scratch->GetRows(); ++row) {
    const std::string id = scratch->CellText(row, 0);
    // insert reports false for an id already in the list and also for one repeated within the
    // search result, because each accepted id joins the set at once.
    if (!listed.insert(Key(id)).second) continue;
    // The source as the list's look-up names it.
    std::string source = scratch->CellText(row, 3);
    if (auto named = cloneSources_.find(source); named != cloneSources_.end()) source = named->second;
    // A new row must follow the column order of NodeGenesSql, with the gene id first, because
    // ControlsToDB and the duplicate check both read column 0.
    AppendGeneRow(id + "\t" + record->NodeLabel + "\t" + scratch->CellText(row, 1) + "\t" + scratch->CellText(row, 2) +
                  "\t" + source);
    ++added;
  }
  // AppendGeneRow changes genes_ alone, so the grid is rebound and told its new row count, once
  // for the whole loop.
  GeneGrid()->ReBind();
  GeneGrid()->SetRows(genes_.NumRows());
  ShowGeneCount();
  if (added) SetModified(1);
  UpdateCommandStates();
}

void GeneTreeDlg::RemoveGenes() {
  if (!IsCommandAllowed(ID_REMOVE)) return;
  if (hostrel::RemoveGridItems(GeneGrid(), &genes_)) SetModified(1);
  ShowGeneCount();
  UpdateCommandStates();
}

void GeneTreeDlg::CopyGenes() {
  if (!IsCommandAllowed(ID_COPY)) return;
  if (!clipboard_.empty() && shared::YesNo(kClipboardQuestion, kGeneCaption) != platform::IDYES) return;
  clipboard_.clear();
  const std::vector<int> rows = SelectedGeneRows();
  if (rows.empty()) {
    shared::Info("No rows to copy.", kGeneCaption);
    return;
  }
  for (int row : rows) clipboard_.push_back(genes_.GetRow(row));
  UpdateCommandStates();
}

void GeneTreeDlg::CutGenes() {
  if (!IsCommandAllowed(ID_CUT)) return;
  const std::vector<int> rows = SelectedGeneRows();
  if (rows.empty()) {
    shared::Info("No rows to cut.", kGeneCaption);
    return;
  }
  if (!clipboard_.empty() && shared::YesNo(kClipboardQuestion, kGeneCaption) != platform::IDYES) return;
  clipboard_.clear();
  // The rows are copied before RemoveGridItems runs, because afterwards the indexes in rows would
  // no longer point at the selected genes.
  for (int row : rows) clipboard_.push_back(genes_.GetRow(row));
  hostrel::RemoveGridItems(GeneGrid(), &genes_);
  ShowGeneCount();
  UpdateCommandStates();
  SetModified(1);
}

void GeneTreeDlg::PasteGenes() {
  const SGeneTreeNode* record = RecordOf(current_);
  if (!record) return;
  // The refusals with a message come before IsCommandAllowed, whose refusal ends the paste here
  // without telling the user why.
  if (record->NumericId < 0 || !editable_) {
    shared::Warning("You may not associate genes with read-only nodes.", kGeneCaption);
    return;
  }
  if (!CurrentIsTerminal()) {
    shared::Warning("You may not associate genes with non-terminal nodes.", kGeneCaption);
    return;
  }
  if (clipboard_.empty()) {
    shared::Info("No rows to paste.", kGeneCaption);
    return;
  }
  if (!IsCommandAllowed(ID_PASTE)) return;
  std::unordered_set<std::string> listed = ListedIds(genes_);
  std::size_t duplicates = 0;
  bool failed = false;
  for (const std::string& row : clipboard_) {
    const auto tab = row.find('\t');
    if (tab == std::string::npos) {
      shared::Error("Error pasting rows.", kGeneCaption);
      failed = true;
      break;
    }
    // Only the id is taken from the front of the copied row. The label after it belongs to the
    // node the row came from and is replaced by the current node's label below.
    const std::string id = row.substr(0, tab);
    if (!listed.insert(Key(id)).second) {
      ++duplicates;
      continue;
    }
    // The copied row holds the source's code; the list takes its name.
    std::string rest;
    const auto second = row.find('\t', tab + 1);
    if (second != std::string::npos) {
      // rest starts at the tab after the old label. For the fields 17, 1.2.0, ABC, C9 and 3 it
      // holds ABC, C9 and 3, each with its leading tab; the 3 is then looked up in cloneSources_
      // and kept as it is when unknown.
      rest = row.substr(second);
      const auto last = rest.rfind('\t');
      // last is 0 when a single field follows the label, and that field is not taken for a source.
      if (auto named = cloneSources_.find(rest.substr(last + 1)); last != 0 && named != cloneSources_.end())
        rest = rest.substr(0, last + 1) + named->second;
    }
    AppendGeneRow(id + "\t" + record->NodeLabel + rest);
  }
  GeneGrid()->ReBind();
  GeneGrid()->SetRows(genes_.NumRows());
  ShowGeneCount();
  if (failed) return;
  // When every clipboard row was already listed, nothing was appended and the flag is left alone.
  if (duplicates < clipboard_.size()) SetModified(1);
  if (duplicates)
    shared::Info("Duplicate entries were not inserted.", kGeneCaption);
  else
    UpdateCommandStates();
}

// Returns 1 after a save and 0 when the node turned out to have children and the tree was
// reloaded; other results are stamp codes. The local checks come first, so the database is asked
// only about a node that looks editable and terminal here.
int GeneTreeDlg::ControlsToDB() {
  SGeneTreeNode* record = MutableRecord(current_);
  if (!record) {
    shared::Error("ControlsToDB(): Item information is invalid.", kProduct);
    return ledgerin::kStampDatabaseError;
  }
  if (record->NumericId < 0 || !editable_) {
    shared::Warning("You may not associate genes with read-only nodes.", kGeneCaption);
    return ledgerin::kStampDatabaseError;
  }
  if (!CurrentIsTerminal()) {
    shared::Error("ControlsToDB(): Item should not have children.", kGeneCaption);
    return ledgerin::kStampDatabaseError;
  }
  // CountChildNodes answers 1 for a node without children, not the number of children. The
  // database is asked again because someone else may have added a child since the tree was loaded.
  if (CountChildNodes(*record) != 1) {
    shared::Error(
        "The current node is a no longer a terminal node.\nYou may only associate objects with terminal nodes.\n\nThe "
        "current tree will be refreshed.",
        kProduct);
    SetModified(0);
    ReloadTree();
    ShowNodeGenes(rootRecord_);
    return 0;
  }
  // The save replaces all genes of the node, so saving a list that is still loading would delete
  // the genes that had not arrived yet.
  genes_.WaitForDoneEvent();
  std::vector<long> geneIds;
  geneIds.reserve(static_cast<std::size_t>(genes_.NumRows()));
  for (int row = 0; row < genes_.NumRows(); ++row) geneIds.push_back(genes_.GetInt(row, 0));
  // SaveNodeGenes works on a copy. The stored record takes over the whole copy after a save, but
  // only its stamp when the result is kStampChanged.
  SGeneTreeNode node = *record;
  const int saved = SaveNodeGenes(node, geneIds);
  if (saved == 1) {
    *record = node;
    SetModified(0);
    return 1;
  }
  if (saved == ledgerin::kStampChanged) {
    record->Timestamp = node.Timestamp;
    SetModified(0);
  }
  return saved;
}

void GeneTreeDlg::ViewMoreInfo() {
  if (!IsCommandAllowed(ID_MORE_INFO)) return;
  const std::vector<int> rows = SelectedGeneRows();
  // genesDialog may be unset, and then nothing opens. With several genes selected, only the first
  // is shown.
  if (rows.empty() || !Bound().genesDialog) return;
  Bound().genesDialog(genes_.Get(rows[0], 0).c_str(), nullptr);
}

void GeneTreeDlg::AddToGeneGroup() {
  if (!IsCommandAllowed(ID_GENE_GROUP)) return;
  CAddToGroupDlg chooser(this);
  chooser.SetCaption("Gene Group");
  chooser.SetGroupKind(kGeneGroups);
  if (chooser.DoModal() != platform::IDOK) return;
  long group = chooser.GroupId();
  const std::string name = chooser.GroupName();
  // A group id of 0 from the dialog means the group does not exist yet, so it is created under the
  // given name; 0 from CreateGeneGroup means that this failed.
  if (group == 0) {
    group = ledgerin::CreateGeneGroup(name);
    if (group == 0) {
      shared::Error("Failed to create gene group: " + name, kGeneCaption);
      return;
    }
  }
  std::vector<long> ids;
  for (int row : SelectedGeneRows()) ids.push_back(genes_.GetInt(row, 0));
  const int added = ledgerin::AddGenesToGroup(ids.data(), static_cast<int>(ids.size()), group);
  shared::Info(itos(added) + " genes added to Group: " + name, kGeneCaption);
}

void GeneTreeDlg::PrintGenes() {
  GeneGrid()->PrintData(hostrel::CSSDBGrid::PrintAllRows, false, true);
}

void GeneTreeDlg::ExportGenes() {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  char filter[256];
  // Each file type is a caption and a pattern separated by bars. The text expands to Plain Text
  // File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*| and fits well within the 256 bytes.
  std::snprintf(filter, sizeof filter, "%s (%s)|%s|All Files (*.*)|*.*|", "Plain Text File [Tab Delimited]", "*.txt",
                "*.txt");
  request.filter = filter;
  request.defaultExtension = "txt";
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT | platform::OFN_NOCHANGEDIR;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  // The export waits for the query to finish, or the file could lack rows.
  genes_.WaitForDoneEvent();
  GeneGrid()->Export(0, 0, path);
}

}  // namespace hierarchy
