// The group picker: every group of one kind listed, the selected ones added
// to the caller's grid (and through it to the caller's cache).

#include <QTableView>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

namespace {

using platform::ui::ControlKind;

enum : int { IDC_INSTRUCTION = 1030, IDC_GROUPS = 1003, IDC_GROUP_OK = 1031, IDC_GROUP_CANCEL = 1032 };

const DialogTemplate& GroupTemplate() {
  static const DialogTemplate t{"Find Groups",
                                0,
                                0,
                                {
                                    {IDC_INSTRUCTION, ControlKind::Label, ""},
                                    {IDC_GRID_CAPTION, ControlKind::Label, ""},
                                    {IDC_GROUPS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_GROUP_OK, ControlKind::PushButton, "&OK"},
                                    {IDC_GROUP_CANCEL, ControlKind::PushButton, "&Cancel"},
                                }};
  return t;
}

// The table of each kind; the kind text is compared with its letter case.
std::string GroupTable(const std::string& kind) {
  // The kind must match one of these two texts exactly. Any other spelling, "gene group" for
  // instance, ends in an empty table name and so leaves the SELECT in OnInitDialog without a
  // table.
  if (kind == "Gene Group") return "&1.tblgenegroup";
  if (kind == "KIV Group") return "&1.tblkivgroup";
  return {};
}

// Modal list of the groups of one kind. OnInitDialog fills the grid from the table GroupTable
// names, and both OK and a double click end in AddAndClose, which copies the selection out. Cancel
// leaves the caller's grid as it was.
class CGroupSearch : public platform::ui::Dialog {
 public:
  CGroupSearch(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, std::string kind, QWidget* parent)
      : Dialog(GroupTemplate(), parent), callerGrid_(callerGrid), callerCache_(callerCache), kind_(std::move(kind)) {
    OnCommand(IDC_GROUP_OK, [this] { AddAndClose(); });
    OnCommand(IDC_GROUP_CANCEL, [this] { EndDialog(platform::IDCANCEL); });
    if (CSSDBGrid* grid = Grid())
      QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this] {
        // A double click counts as OK only while at least one row is selected.
        if (hostrel::NumItemsSelected(Grid(), nullptr, nullptr) > 0) AddAndClose();
      });
  }

 protected:
  bool OnInitDialog() override;
  void OnOK() override { AddAndClose(); }

 private:
  CSSDBGrid* Grid() const { return ItemAs<CSSDBGrid>(IDC_GROUPS); }
  void AddAndClose();

  // Neither pointer is owned here. The grid may be null, in which case AddAndClose copies nothing.
  CSSDBGrid* callerGrid_;
  CDBQueryResults* callerCache_;
  std::string kind_;
  // Both are read in OnInitDialog: the first opens the connection, the second fills the "&1"
  // placeholder of the SELECT.
  std::string connect_, databases_;
};

bool CGroupSearch::OnInitDialog() {
  platform::WaitCursor wait;
  Dialog::OnInitDialog();
  ledgerin::GetConnectString(connect_);
  ledgerin::GetDatabaseName(databases_);
  CSSDBGrid* grid = Grid();
  grid->setEnabled(true);
  grid->SetDataMode(CSSDataWidget::AddItemMode);
  SetColumns(*grid, {{"ID", false}, {"Name", true}});
  // The plural is just an added "s", so "Gene Group" shows as "Gene Groups" here, in the title and
  // in the caption.
  SetItemText(IDC_INSTRUCTION, "Select one or more " + kind_ + "s and click OK to add them to the list.");
  SetTitle("Find " + kind_ + "s");
  SetItemText(IDC_GRID_CAPTION, kind_ + "s");

  shared::CDatabase db;
  // Without a connection the dialog still opens, with an empty list.
  if (!shared::OpenDb(db, connect_)) return true;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL("SELECT NumericID, Name from " + GroupTable(kind_), databases_)) == 1) {
    // Redrawing stays off while the rows change. The loop below leaves with break rather than
    // return so that the SetRedraw(true) after it is reached on errors too.
    grid->SetRedraw(false);
    while (grid->GetRows() > 0) grid->RemoveItem(grid->GetRows() - 1);
    bool ok = true;
    while (!rs.IsEOF()) {
      std::string id, name;
      if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name)) {
        ok = false;
        break;
      }
      // A tab separates the grid columns, so id 12 named Kinase becomes "12\tKinase", in the order
      // SetColumns gave them.
      const std::string row = shared::Trim(id) + "\t" + shared::Trim(name);
      hostrel::SSAddItem(grid, row.c_str(), -1);
      // MoveNext may also fail without an exception, which is not reported as an error. Only a
      // recorded exception ends the loop as one, and the rows added so far stay in the grid.
      if (!rs.MoveNext() && rs.LastException().IsSet()) {
        ok = false;
        break;
      }
    }
    grid->SetRedraw(true);
    if (!ok) {
      // Trailing line breaks are cut so that the box doesn't end in blank lines.
      std::string message = rs.LastException().m_strError;
      while (!message.empty() && message.back() == '\n') message.pop_back();
      shared::Error("Database Error: " + message);
    }
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  return true;
}

void CGroupSearch::AddAndClose() {
  // The caller re-reads its grid after the call; it is not told here.
  if (callerGrid_) hostrel::CopyGridItems(Grid(), callerGrid_, 0, callerCache_, nullptr);
  // The dialog ends with IDOK even when no row was selected or there is no caller grid.
  EndDialog(platform::IDOK);
}

}  // namespace

long GroupSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache, std::string groupKind) {
  return RunExport(-1L, [&]() -> long {
    CGroupSearch dialog(grid, cache, groupKind, parent);
    return dialog.DoModal();
  });
}

}  // namespace seekwell
