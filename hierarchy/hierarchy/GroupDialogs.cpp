// The Add to Group chooser and the name prompt, the group list behind the
// chooser and the project privilege look-up.

#include "hierarchy/hierarchy/GroupDialogs.h"

#include <cstdlib>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "platform/ui/grid/GridCaption.h"

namespace hierarchy {

namespace ui = platform::ui;
using shared::CDatabase;
using shared::CRecordset;

namespace {

// OnInitDialog replaces the title and the prompt text given here with caption_ and prompt_, even
// when a caller left those empty. What shows is therefore set through SetCaption and SetPrompt,
// not in this template.
const ui::DialogTemplate kNewNameTemplate{"Create New Group",
                                          157,
                                          78,
                                          {
                                              {IDC_NAME_PROMPT, ui::ControlKind::Label, "Group Name", 0, 0,
                                               {15, 12, 125, 10}},
                                              {IDC_NAME_EDIT, ui::ControlKind::Edit, "", 0, 0, {15, 23, 128, 13}},
                                              {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel", 0, 0,
                                               {21, 47, 49, 16}},
                                              {platform::IDOK, ui::ControlKind::DefaultButton, "&OK", 0, 0,
                                               {84, 47, 49, 16}},
                                          }};

// The default button carries IDC_GROUP_APPLY instead of IDOK, so pressing it runs Apply, which
// decides whether the dialog may end. The title is replaced by caption_ when the dialog opens.
const ui::DialogTemplate kAddToGroupTemplate{"Gene Groups",
                                             153,
                                             74,
                                             {
                                                 {ui::IDC_STATIC, ui::ControlKind::Label, "Group Name", 0, 0,
                                                  {14, 10, 41, 8}},
                                                 {IDC_GROUP_LIST, ui::ControlKind::DropDownList, "", 0, 0,
                                                  {14, 20, 122, 12}},
                                                 {platform::IDCANCEL, ui::ControlKind::PushButton, "&Close", 0, 0,
                                                  {19, 45, 50, 16}},
                                                 {IDC_GROUP_APPLY, ui::ControlKind::DefaultButton, "&Apply", 0, 0,
                                                  {79, 45, 50, 16}},
                                             }};

// Each text ends in an open "OwnerID = ", so the caller must append a user id before using it. The
// id column differs by table, but id and name stay in positions 0 and 1, where LoadGroupList reads
// them. An unknown kind gives null.
const char* GroupListSql(int kind) {
  switch (kind) {
    case kSlideGroups:
      return "SELECT NumericId, Name FROM &1.tblKIVGroup WHERE OwnerID = ";
    case kSampleGroups:
      return "SELECT GroupId, Name FROM &1.tblProbeGroup WHERE OwnerID = ";
    case kGeneGroups:
      return "SELECT NumericId, Name FROM &1.tblGeneGroup WHERE OwnerID = ";
    default:
      return nullptr;
  }
}

}  // namespace

// A grid's caption: a bar above its column headers.
void SetGridCaption(hostrel::CSSDBGrid* grid, const char* caption) {
  // The qualified name picks the platform's function over this one of the same name. A null
  // caption is passed on as an empty text.
  platform::ui::SetGridCaption(grid, caption ? caption : "");
}

// An unknown kind returns 0 before any connection is opened. Since 0 also stands for a user
// without groups, a caller cannot tell the two apart by the result. Rows are appended, so a caller
// that reuses its vector clears it first.
int LoadGroupList(int kind, std::vector<SGroupEntry>& entries) {
  const char* sql = GroupListSql(kind);
  if (!sql) return 0;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return 0;
  CRecordset rs(&db);
  // The &1 in the text stays a placeholder until FormatSQL gets the session's databases.
  const std::string text = std::string(sql) + shared::itos(ledgerin::GetCurrentUserId()) + " ORDER BY NAME";
  if (!rs.Open(CRecordset::forwardOnly, shared::FormatSQL(text, s.databases))) return 0;
  int read = 0;
  while (!rs.IsEOF()) {
    SGroupEntry entry;
    std::string id;
    if (!rs.GetFieldValue(0, id) || !rs.GetFieldValue(1, entry.name)) return -1;
    entry.id = std::atoi(id.c_str());
    shared::Trim(entry.name);
    entries.push_back(std::move(entry));
    ++read;
    // The row is already stored when the move is tried, so an error here keeps it in entries
    // although the result is -1. A false MoveNext without a recorded exception is no error; IsEOF
    // then ends the loop.
    if (!rs.MoveNext() && rs.LastException().IsSet()) return -1;
  }
  return read;
}

// Asks for the user's own row first and looks at the project's Shared flag only when there is
// none. Every failure to open the connection or a query returns kRead, the starting value; a
// recorded query error is also shown to the user.
int GetProjectPrivilege(int treeId, int userId) {
  int privilege = kRead;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return privilege;
  // Kept apart from the privilege because a stored 1 equals the default kRead, and only this flag
  // tells them apart. The block below also ends the first recordset's life before a second one is
  // opened on the same connection.
  bool stored = false;
  {
    CRecordset rs(&db);
    const std::string sql = "SELECT P.Privilege FROM &1.tblProjectPrivilege P WHERE P.UserID = " +
                            shared::itos(userId) + " AND P.TreeID = " + shared::itos(treeId);
    if (!rs.Open(CRecordset::forwardOnly, shared::FormatSQL(sql, s.databases))) {
      if (rs.LastException().IsSet()) shared::Error("Database Error: " + rs.LastException().m_strError);
      return privilege;
    }
    if (!rs.IsEOF()) {
      std::string value;
      rs.GetFieldValue(0, value);
      privilege = std::atoi(value.c_str());
      stored = true;
    }
  }
  // A stored privilege holds as stored, a stored Read on a shared project
  // too; only a user without a row writes a shared project.
  if (stored) return privilege;
  CRecordset rs(&db);
  const std::string sql = "SELECT OT.Shared FROM &1.tblObjectTree OT WHERE OT.NumericID = " + shared::itos(treeId);
  if (!rs.Open(CRecordset::forwardOnly, shared::FormatSQL(sql, s.databases))) {
    if (rs.LastException().IsSet()) shared::Error("Database Error: " + rs.LastException().m_strError);
    return privilege;
  }
  if (!rs.IsEOF()) {
    std::string value;
    rs.GetFieldValue(0, value);
    // Without a row of the user, Shared = 1 raises 1 (kRead) to 2 (kWrite). Any other flag value,
    // or a project that is not found, leaves 1.
    if (privilege == kRead && std::atoi(value.c_str()) == 1) privilege = kWrite;
  }
  return privilege;
}

// ---------------------------------------------------------------------------

CNewNameDlg::CNewNameDlg(QWidget* parent) : ui::Dialog(kNewNameTemplate, parent) {}

// Caption and prompt must be set before DoModal, since they are copied to the controls here. The
// edit box starts with name_, which is empty until a name has been accepted.
bool CNewNameDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetTitle(caption_);
  SetItemText(IDC_NAME_PROMPT, prompt_);
  SetItemText(IDC_NAME_EDIT, name_);
  return true;
}

// A name of blanks only is refused and the dialog stays open with name_ unchanged, so Name()
// changes only together with an IDOK ending.
void CNewNameDlg::OnOK() {
  std::string name = ItemText(IDC_NAME_EDIT);
  shared::Trim(name);
  if (name.empty()) {
    shared::Warning("Name may not be zero characters.");
    FocusItem(IDC_NAME_EDIT);
    return;
  }
  name_ = name;
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------------------

CAddToGroupDlg::CAddToGroupDlg(QWidget* parent) : ui::Dialog(kAddToGroupTemplate, parent) {
  OnCommand(IDC_GROUP_APPLY, [this] { Apply(); });
}

// LoadGroupList's result is not needed: whatever it read is listed, and after a failure "<New>"
// can still be chosen.
bool CAddToGroupDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetTitle(caption_);
  entries_.clear();
  LoadGroupList(kind_, entries_);
  ResetContent(IDC_GROUP_LIST);
  // Item data 0 marks "<New>" and is what Apply tests; the other rows carry their group id.
  SetItemData(IDC_GROUP_LIST, AddString(IDC_GROUP_LIST, "<New>"), 0);
  SetCurSel(IDC_GROUP_LIST, 0);
  for (const SGroupEntry& entry : entries_)
    SetItemData(IDC_GROUP_LIST, AddString(IDC_GROUP_LIST, entry.name), entry.id);
  return true;
}

// Ends the dialog with either an existing group's id and name or id 0 and a new name. No group is
// created here; that is left to the caller.
void CAddToGroupDlg::Apply() {
  const int selected = GetCurSel(IDC_GROUP_LIST);
  if (selected < 0) return;
  const long data = GetItemData(IDC_GROUP_LIST, selected);
  if (data != 0) {
    groupId_ = static_cast<int>(data);
    groupName_ = GetString(IDC_GROUP_LIST, selected);
    EndDialog(platform::IDOK);
    return;
  }
  CNewNameDlg prompt;
  prompt.SetCaption("New Group");
  prompt.SetPrompt("Enter group name");
  // Cancelling the prompt returns to the open chooser with nothing changed.
  if (prompt.DoModal() != platform::IDOK) return;
  const std::string& name = prompt.Name();
  // The search covers the whole list, so "<New>" itself is refused as a group name too.
  if (FindStringExact(IDC_GROUP_LIST, name) >= 0) {
    shared::Warning("Group " + name + " exists.  Please specify a different name.");
    return;
  }
  groupId_ = 0;
  groupName_ = name;
  EndDialog(platform::IDOK);
}

}  // namespace hierarchy
