// The small modal prompts that many object dialogs open: the list of the
// objects that still depend on an object, the new group name and the name
// prompt; and the library's help file.

#include <QMenu>
#include <QTableView>
#include <string>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "platform/ui/Help.h"

namespace panelry {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

constexpr int kNewGroupHelp = 98;
constexpr int kQueryNameHelp = 36;
constexpr int kGroupNameLength = 25;
constexpr int kNameLength = 50;

// Template 55.
const DialogTemplate kDeleteObjectTemplate{
    "Delete Object",
    0,
    0,
    {{IDC_DELETE_OBJECT_MESSAGE, ControlKind::Label, ""},
     {IDC_DELETE_OBJECT_CAPTION, ControlKind::Label, "Objects"},
     {IDC_DELETE_OBJECT_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {platform::IDOK, ControlKind::DefaultButton, "&Delete"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"}}};

// Template 144.
const DialogTemplate kNewGroupTemplate{"Create New Group",
                                       0,
                                       0,
                                       {{IDC_STATIC, ControlKind::Label, "Group Name"},
                                        {IDC_NEW_GROUP_NAME, ControlKind::Edit},
                                        {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                        {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// Template 158.
const DialogTemplate kNamePromptTemplate{"New Analysis",
                                         0,
                                         0,
                                         {{IDC_NAME_PROMPT_LABEL, ControlKind::Label, ""},
                                          {IDC_NAME_PROMPT_NAME, ControlKind::Edit},
                                          {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                          {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// One row per kind of dependent object. FindKind looks rows up by code, so their order in the
// table does not matter; caption heads the list, and dialog is the entry point that
// ViewMoreInformation calls with the selected id. A null dialog, as for code 3, means that no call
// is made.
struct DependentKind {
  int code;
  const char* caption;
  const char* dialog;  // the library's own entry point; null: none
};
constexpr DependentKind kDependentKinds[] = {
    {1, "Plates", "PlatesDialog"},
    {2, "KIVs", "KIVDialog"},
    {3, "Gene Hierarchy Nodes", nullptr},
    {4, "Project Hierarchy Nodes", nullptr},
    {5, "Gene Groups", "GeneGroupsDialog"},
    {6, "Batches", "PlateListDialog"},
    {7, "Probe Groups", "ProbeGroupsDialog"},
    {8, "KIV Groups", "KivGroupsDialog"},
    {9, "Probes", "ProbesDialog"},
    {10, "Genes", "GenesDialog"},
    {11, "KIV Designs", nullptr},
    {12, "Plate Sets", nullptr},
};

// The result points into the static table, so it stays valid and nobody frees it. An unknown code
// gives null, which each caller must test: ListCaption falls back to "Objects" and
// ViewMoreInformation does nothing.
const DependentKind* FindKind(int code) {
  for (const DependentKind& kind : kDependentKinds)
    if (kind.code == code) return &kind;
  return nullptr;
}

// Title and label that CNamePromptDlg shows for one mode number. A mode without a row here keeps
// the template's own title, "New Analysis", and its empty label.
struct NameMode {
  int mode;
  const char* title;
  const char* label;
};
constexpr NameMode kNameModes[] = {
    {1, "New Query", "Query Name"},           {2, "Rename Query", "Query Name"},     {3, "Source Name", "Source Name"},
    {4, "Web Link Name", "Link Name"},        {5, "Upgrade Query", "Database Name"}, {6, "New Type", "Type Name"},
    {7, "New Sort Order", "Sort Order Name"},
};

// Takes its argument by value because shared::Trim edits the string in place; the caller's text
// stays as it was.
std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

}  // namespace

// The path is put together from the configuration on each call, so nothing is cached here. The
// prompts hand this function's address to SetHelpContext instead of a finished path.
std::string HelpFile() {
  return Config().clientDir + "\\Arrabel.hlp";
}

void ShowHelpTopic(int topic) {
  platform::ui::ShowHelpTopic(HelpFile(), topic);
}

// --- Delete Object ---

CDeleteObjectDlg::CDeleteObjectDlg(hostrel::CDBQueryResults* dependents, const std::string& message,
                                   const std::string& kindWord, int kindCode, bool allowDelete, QWidget* parent,
                                   bool modify)
    : Dialog(kDeleteObjectTemplate, parent),
      dependents_(dependents),
      message_(message),
      kindWord_(kindWord),
      kindCode_(kindCode),
      allowDelete_(allowDelete),
      modify_(modify) {}

std::string CDeleteObjectDlg::ListCaption(int kindCode) {
  const DependentKind* kind = FindKind(kindCode);
  return kind ? kind->caption : "Objects";
}

hostrel::CSSDBGrid* CDeleteObjectDlg::List() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_DELETE_OBJECT_LIST);
}

// The words come from kindWord_: with "Plate" the title reads "Delete Plate", or "Modify Plate"
// when modify_ is set, and the button "Delete this Plate".
bool CDeleteObjectDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetTitle((modify_ ? "Modify " : "Delete ") + kindWord_);
  SetItemText(IDC_DELETE_OBJECT_MESSAGE, message_);
  SetItemText(IDC_DELETE_OBJECT_CAPTION, ListCaption(kindCode_));
  if (hostrel::CSSDBGrid* grid = List()) {
    hostrel::AddColumn(grid, "ID", 1, -1, -1);
    hostrel::AddColumn(grid, "Name", 1, -1, -1);
    for (int column = 0; column < 2; ++column) hostrel::LockGridColumn(grid, column, 1);
    grid->SetDataMode(hostrel::CSSDBGrid::UnboundMode);
    // Null dependents leave the grid with its two columns and no rows. Otherwise the grid is
    // connected to the caller's own result object, which this class holds by plain pointer and
    // does not delete, so the caller has to keep it alive while the dialog is in use.
    if (dependents_) {
      hostrel::ConnectUnboundControl(*grid, *dependents_);
      grid->SetRows(dependents_->NumRows());
    }
    QTableView* table = grid->Table();
    // Qt emits customContextMenuRequested only under this policy, so ShowListMenu depends on it.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QTableView::customContextMenuRequested, this,
                     [this](const QPoint& at) { ShowListMenu(at); });
    QObject::connect(table, &QTableView::doubleClicked, this, [this] { ViewMoreInformation(); });
  }
  // With nothing to confirm, the default button turns into "Close" and Cancel is hidden. The
  // button keeps the id IDOK, so that id alone does not tell a caller that a deletion was wanted;
  // it must also look at the allowDelete it passed.
  if (allowDelete_) {
    SetItemText(platform::IDOK, "&Delete this " + kindWord_);
  } else {
    SetItemText(platform::IDOK, "&Close");
    ShowItem(platform::IDCANCEL, false);
  }
  return true;
}

// The point is in coordinates of the table's viewport, as Qt delivers it for scroll areas, which
// is why both rowAt and mapToGlobal work from the viewport.
void CDeleteObjectDlg::ShowListMenu(const QPoint& at) {
  hostrel::CSSDBGrid* grid = List();
  if (!grid) return;
  // The row under the pointer becomes the current and only selected row.
  const int row = grid->Table()->rowAt(at.y());
  // rowAt gives -1 below the last row; the earlier selection then stays and the menu acts on it.
  // Otherwise the old selection is cleared first, and the row is made current before the current
  // row is selected.
  if (row >= 0) {
    hostrel::ClearSelected(grid);
    hostrel::SetGridRow(grid, row);
    hostrel::SelectCurrentGridRow(grid, 1);
  }
  QMenu menu(this);
  BuildListMenu(menu);
  menu.exec(grid->Table()->viewport()->mapToGlobal(at));
}

void CDeleteObjectDlg::BuildListMenu(QMenu& menu) {
  QAction* view = menu.addAction(QStringLiteral("View More Information..."));
  // Print and export of this list do nothing.
  menu.addAction(QStringLiteral("Print..."));
  menu.addAction(QStringLiteral("Export To File..."));
  hostrel::CSSDBGrid* grid = List();
  const long row = hostrel::GetFirstSelectedRow(grid);
  const bool hierarchyNode = kindCode_ == 3 || kindCode_ == 4;
  // The tests run left to right, so GetColText is reached only with a real row. The entry stays
  // grey without a selection, for hierarchy nodes (kinds 3 and 4), and when the row's Name is
  // blank.
  view->setEnabled(row >= 0 && !hierarchyNode && !Trimmed(hostrel::GetColText(grid, static_cast<int>(row), 1)).empty());
  QObject::connect(view, &QAction::triggered, this, [this] { ViewMoreInformation(); });
}

// Reached from the menu and also from a double click, which does not pass through the menu's
// enabled state, so the row, the id and the dialog are tested again here. For kind 1 and a row
// whose ID is "57" it calls PlatesDialog with "57".
void CDeleteObjectDlg::ViewMoreInformation() {
  hostrel::CSSDBGrid* grid = List();
  const long row = hostrel::GetFirstSelectedRow(grid);
  if (row < 0) return;
  const std::string id = Trimmed(hostrel::GetColText(grid, static_cast<int>(row), 0));
  if (id.empty()) return;
  const DependentKind* kind = FindKind(kindCode_);
  if (kind && kind->dialog) open_calls::CallWithSelection("Panelry", kind->dialog, id, nullptr);
}

// --- Create New Group ---

CCreateNewGroupDlg::CCreateNewGroupDlg(QWidget* parent) : Dialog(kNewGroupTemplate, parent) {
  setContextMenuPolicy(Qt::PreventContextMenu);
  SetHelpContext(kNewGroupHelp, &HelpFile);
}

bool CCreateNewGroupDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  LimitText(IDC_NEW_GROUP_NAME, kGroupNameLength);
  SetItemText(IDC_NEW_GROUP_NAME, name_);
  return true;
}

void CCreateNewGroupDlg::OnOK() {
  // The field is stored before it is tested, so a refused entry leaves name_ empty. A text of
  // blanks only trims to nothing and counts as missing; the dialog then stays open with the focus
  // back in the field.
  name_ = Trimmed(ItemText(IDC_NEW_GROUP_NAME));
  if (name_.empty()) {
    shared::Error("Group Name was not specified", Title().c_str());
    FocusItem(IDC_NEW_GROUP_NAME);
    return;
  }
  EndDialog(platform::IDOK);
}

// --- Name prompt ---

CNamePromptDlg::CNamePromptDlg(const std::string& initialName, int mode, QWidget* parent)
    : Dialog(kNamePromptTemplate, parent), name_(initialName), mode_(mode) {
  setContextMenuPolicy(Qt::PreventContextMenu);
  // Only the query names have a topic.
  if (mode_ == 1 || mode_ == 2) SetHelpContext(kQueryNameHelp, &HelpFile);
}

bool CNamePromptDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  LimitText(IDC_NAME_PROMPT_NAME, kNameLength);
  SetItemText(IDC_NAME_PROMPT_NAME, name_);
  // Mode 2, for example, sets the title "Rename Query" and the label "Query Name".
  for (const NameMode& m : kNameModes)
    if (m.mode == mode_) {
      SetTitle(m.title);
      SetItemText(IDC_NAME_PROMPT_LABEL, m.label);
    }
  return true;
}

// The entry is checked in a local copy, so name_ keeps the initial name until a non-blank one is
// accepted. Cancelling after a refused entry therefore leaves the initial name in place.
void CNamePromptDlg::OnOK() {
  const std::string name = Trimmed(ItemText(IDC_NAME_PROMPT_NAME));
  if (name.empty()) {
    shared::Warning("Name was not specified.", Title().c_str());
    return;
  }
  name_ = name;
  EndDialog(platform::IDOK);
}

}  // namespace panelry
