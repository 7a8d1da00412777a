// The groups dialog: named groups of objects owned by the user who made
// them, private or shared read-only with everyone, with members moved
// between the list of all objects and the group. The member list is
// rewritten as a whole on Apply under the group's change stamp. The kind
// (tables, texts, slot) comes from a GroupKind, so that the gene groups can
// reuse the design; the sample groups are the kind built here.
#include <QAction>
#include <QMenu>
#include <QTableView>
#include <cstdio>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {

// Edits named groups of objects, with tables, texts and variations in behaviour taken from kind_
// and one group current in groupId_, groupName_ and stamp_. ShowGroup reloads the list, settles on
// a group and starts its member query, while OnSelectGroup switches to a picked group. Adding,
// removing and searching work on members_ in memory until ApplyChanges checks the name and stores
// the whole list. CopyGroup runs CreateGroup with copyMode_ set, which decides where the new
// members come from. loading_ mutes the change handlers while controls are filled, and
// SaveQuestion comes before creating, switching or closing.
const GroupKind kSampleGroupKind{
    .word = "Probe",
    .lowerWord = "probe",
    .caption = "Probe Groups",
    .groupTable = "tblProbeGroup",
    .groupIdColumn = "GroupID",
    .detailTable = "tblProbeGroupDtls",
    .detailGroupColumn = "ProbeGroupID",
    .detailMemberColumn = "ProbeID",
    .statsTable = "tblProbeGroupStats",
    .counter = "NumProbeGroups",
    .memberTable = "tblProbe",
    .memberAlias = "Probe",
    .memberColumns = "NumericID, Barcode, Name, FluorescentLabel, TissueSource, GenerationDate",
    .memberOrder = "NumericID",
    .memberCaptions = {"ID", "Barcode", "Name", "Label", "Tissue Source", "Date Ready"},
    .memberLookup = nullptr,
    .findText = "&Find Probes...",
    .countText = "Probe Count",
    .deletedText = "This probe group has been deleted from the database.  The list of probe groups will be refreshed.",
    .addFirstText = "You must create a probe group before adding probe.",
    .stampFailText = "Probe Group Update failed: Database access error updating timestamp.",
    .search = &seekwell::ProbeSearchDialog,
    .copiesStoredMembers = false,
    .loadsAfterShow = false,
    .loadingText = nullptr,
    .takenNameEndsCreate = false,
    .deleteShowsNextGroup = false,
    .viewClickOnlyOnChange = false,
    .viewMembersText = "View Probe Information...",
    .viewAvailableText = "View Sample Information...",
    .exportAvailableText = "Export Available Samples...",
    .view = &LaunchProbesDialog,
    .exportProposesName = false,
    .extraControls = {},
    .slot = hostrel::SampleGroupsSlot,
    .helpTopic = 20};

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Limits typing in the name field, and CheckNameUnique applies the same bound before it looks the
// name up.
constexpr int kGroupNameLength = 25;

// Template 134; the kind names the search button and the count and adds its own buttons.
DialogTemplate GroupsTemplate(const GroupKind& kind) {
  DialogTemplate t{"",
                   0,
                   0,
                   {{IDC_STATIC, ControlKind::Label, "View"},
                    {IDC_GROUPS_VIEW, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                    {IDC_STATIC, ControlKind::Label, "Group"},
                    {IDC_GROUPS_GROUP, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                    {IDC_GROUPS_DELETE, ControlKind::PushButton, "&Delete"},
                    {IDC_GROUPS_COPY, ControlKind::PushButton, "Co&py"},
                    {IDC_GROUPS_NEW, ControlKind::PushButton, "&New"},
                    {IDC_GROUPS_FIND, ControlKind::PushButton, kind.findText},
                    {IDC_GROUPS_SHARE, ControlKind::CheckBox, "Share with Public"},
                    {IDC_STATIC, ControlKind::Label, "Group Name"},
                    {IDC_GROUPS_NAME, ControlKind::Edit, ""},
                    {IDC_STATIC, ControlKind::Label, kind.countText},
                    {IDC_GROUPS_COUNT, ControlKind::ReadOnlyEdit, ""},
                    {IDC_GROUPS_AVAILABLE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                    {IDC_GROUPS_ADD, ControlKind::PushButton, "&Add >>"},
                    {IDC_GROUPS_REMOVE, ControlKind::PushButton, "<< &Remove"},
                    {IDC_GROUPS_MEMBERS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                    {IDC_GROUPS_CLOSE, ControlKind::PushButton, "&Close"},
                    {IDC_GROUPS_APPLY, ControlKind::PushButton, "&Apply"}}};
  // The kind's own buttons come after the shared controls; the sample kind has none, so its dialog
  // shows just the set above.
  for (const platform::ui::DialogControl& extra : kind.extraControls) t.controls.push_back(extra);
  return t;
}

}  // namespace

// The kind and the wanted group are stored before Create makes the window, since the set-up in
// OnInitDialog reads both. The id is kept as trimmed text, and an empty one means no particular
// group.
CProbeGroupsDlg::CProbeGroupsDlg(const std::string& groupId, QWidget* frameWindow, long frameId, const GroupKind& kind)
    : CBaseDlg(GroupsTemplate(kind), frameWindow),
      kind_(kind),
      frameId_(frameId),
      available_(std::make_unique<hostrel::CDBQueryResults>()),
      members_(std::make_unique<hostrel::CDBQueryResults>()),
      groupId_(Trimmed(groupId)) {
  OnCommand(IDC_GROUPS_NEW, [this] { CreateGroup(); });
  OnCommand(IDC_GROUPS_COPY, [this] { CopyGroup(); });
  OnCommand(IDC_GROUPS_APPLY, [this] {
    // After a refused apply the focus is left alone, so that the user can go on correcting the
    // entry.
    if (ApplyChanges() == 1) setFocus();
  });
  OnCommand(IDC_GROUPS_DELETE, [this] { DeleteCurrentGroup(); });
  OnCommand(IDC_GROUPS_ADD, [this] { Add(); });
  OnCommand(IDC_GROUPS_REMOVE, [this] { Remove(); });
  OnCommand(IDC_GROUPS_CLOSE, [this] { Close(); });
  OnCommand(IDC_GROUPS_SHARE, [this] {
    if (!loading_) SetModified(1);
  });
  OnCommand(IDC_GROUPS_FIND, [this] {
    // An empty groupName_ stands for "no group current": ShowGroup clears it when the list has no
    // row to select.
    if (groupName_.empty()) {
      shared::Warning(std::string("You must first create a new ") + kind_.lowerWord + " group.",
                      (std::string(kind_.word) + " Group").c_str());
      return;
    }
    kind_.search(this, Grid(IDC_GROUPS_MEMBERS), members_.get());
    SetModified(1);
  });
  OnChange(IDC_GROUPS_NAME, [this] {
    if (!loading_) SetModified(1);
  });
  const int help = kind_.helpTopic;
  SetHelpContext(help, &HelpFile);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kind_.caption));
}

// Runs ahead of the base class's destructor, so both results are reset before the dialog that
// showed them is taken down.
CProbeGroupsDlg::~CProbeGroupsDlg() {
  available_->Reset();
  members_->Reset();
}

hostrel::CSSDBCombo* CProbeGroupsDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

hostrel::CSSDBGrid* CProbeGroupsDlg::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

// For statements that run on a connection opened here. ASyncOpen and Open are given the database
// name themselves and take the text with its "&1" still in place.
std::string CProbeGroupsDlg::Statement(const std::string& text) const {
  return shared::FormatSQL(text, Config().database);
}

// Columns, look-up and connection of each grid are set up before its query starts. Privilege,
// owner and view must be known before LoadFirst, because the group query and the button states
// depend on them.
bool CProbeGroupsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  SetUpRowCombo(Combo(IDC_GROUPS_GROUP), {"ID", "Name", "Shared"}, "Column 1");
  if (hostrel::CSSDBCombo* group = Combo(IDC_GROUPS_GROUP)) {
    // The hidden third column carries the shared flag of each group; ShowGroup, EnableControls and
    // OnSelectGroup read it from there.
    group->GetColumns().Item(2).SetVisible(false);
    if (kind_.loadingText) group->SetText(kind_.loadingText);
    QObject::connect(group->Table(), &QTableView::clicked, this, [this] { OnSelectGroup(); });
  }
  for (auto [id, cache] :
       {std::pair{IDC_GROUPS_AVAILABLE, available_.get()}, std::pair{IDC_GROUPS_MEMBERS, members_.get()}})
    if (hostrel::CSSDBGrid* grid = Grid(id)) {
      int column = 0;
      for (const char* caption : kind_.memberCaptions) {
        hostrel::AddColumn(grid, caption, 1, -1, -1);
        // The cells are locked because the grids only list objects: the contents of a group change
        // by moving whole rows, not by typing into them.
        hostrel::LockGridColumn(grid, column++, 1);
      }
      // For a kind with a look-up, the fourth column holds a code that is shown as text. The
      // sample kind has none and shows the column as queried.
      if (kind_.memberLookup) cache->SetLookup(3, Statement(kind_.memberLookup));
      grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
      hostrel::ConnectUnboundControl(*grid, *cache);
    }
  for (int id : {IDC_GROUPS_AVAILABLE, IDC_GROUPS_MEMBERS})
    if (hostrel::CSSDBGrid* grid = Grid(id))
      QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this, id] {
        // A double-click is not held back by the disabled buttons, so the rule they follow is
        // tested here as well.
        if (!IsEditable()) return;
        if (id == IDC_GROUPS_AVAILABLE)
          Add();
        else
          Remove();
      });
  for (int id : {IDC_GROUPS_AVAILABLE, IDC_GROUPS_MEMBERS})
    ConnectGridMenu(Grid(id), this, [this, id](QMenu& menu) { BuildGridMenu(menu, id == IDC_GROUPS_MEMBERS); });
  SetUpRowCombo(Combo(IDC_GROUPS_VIEW), {"View"}, "Column 0", true);
  if (hostrel::CSSDBCombo* view = Combo(IDC_GROUPS_VIEW)) {
    hostrel::SSAddItem(view, "Private Groups", -1);
    hostrel::SSAddItem(view, "Public Groups", -1);
    // The row numbers of this list are the values of view_: 0 for private groups and 1 for public
    // ones. Keep the order of the rows, since the group query and IsEditable test these numbers.
    hostrel::SetComboRow(view, 0);
    QObject::connect(view->Table(), &QTableView::clicked, this, [this] { OnSelectView(); });
  }
  view_ = 0;
  LimitText(IDC_GROUPS_NAME, kGroupNameLength);
  {
    ledgerin::GlobalConnectionUse global;
    mayWrite_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") == 1;
  }
  // Compared by LoadGroupList to limit the private view, and stored by CreateGroup as the owner of
  // a new group.
  ownerId_ = std::to_string(ledgerin::GetCurrentUserId());
  copyMode_ = selectionPending_ = false;
  available_->ASyncOpen(Config().database,
                        std::string("select ") + kind_.memberColumns + " from &1." + kind_.memberTable + " " +
                            kind_.memberAlias + " ORDER BY " + kind_.memberOrder,
                        Grid(IDC_GROUPS_AVAILABLE), this);
  // The rows in so far are shown at once; the rest when the list is in.
  if (Grid(IDC_GROUPS_AVAILABLE)) Grid(IDC_GROUPS_AVAILABLE)->SetRows(available_->NumRows());
  --loading_;
  // A kind with loadsAfterShow set is left without a current group here, showing its loading text,
  // until LoadFirst is called.
  if (!kind_.loadsAfterShow) LoadFirst();
  return true;
}

void CProbeGroupsDlg::LoadFirst() {
  platform::WaitCursor wait;
  ShowGroup(true);
  EnableControls();
}

// Refills the list of groups for the current view and returns the row it selected, or -1 when
// there is none, the query failed or the combo is missing. ShowGroup relies on this to tell
// whether a group can be current.
int CProbeGroupsDlg::LoadGroupList(const std::string& wantedId) {
  std::string sql = std::string("SELECT ") + kind_.groupIdColumn + ", Name, Shared from &1." + kind_.groupTable;
  if (view_ == 1)
    sql += " WHERE Shared = 1 ORDER BY Name";
  else if (ownerId_ == "1")
    sql += " ORDER BY Name";  // user 1 sees every group as its own, as the system always had it
  else
    sql += " WHERE OwnerID = " + std::to_string(LeadingId(ownerId_)) + " ORDER BY Name";
  hostrel::CSSDBCombo* combo = Combo(IDC_GROUPS_GROUP);
  if (!combo) return -1;
  // Emptying, filling and selecting must not look like the user's own choice. loading_ is a
  // counter because ShowGroup already holds it raised when it calls this method, and each exit
  // below lowers it once.
  ++loading_;
  while (combo->GetRows() > 0) combo->RemoveItem(0);
  hostrel::CDBQueryResults rows;
  if (!rows.Open(Config().database, sql)) {
    shared::Error("Database Error: " + rows.GetError(), kind_.caption);
    --loading_;
    return -1;
  }
  // The first row is the fallback when the wanted group is not listed. With the ids 4, 7 and 9, a
  // wanted 7 selects row 1, while a wanted 5 keeps row 0.
  int selected = rows.NumRows() > 0 ? 0 : -1;
  for (int r = 0; r < rows.NumRows(); ++r) {
    std::string name = rows.Get(r, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string id = Trimmed(rows.Get(r, 0));
    hostrel::SSAddItem(combo, (id + "\t" + name + "\t" + Trimmed(rows.Get(r, 2))).c_str(), -1);
    if (!wantedId.empty() && id == Trimmed(wantedId)) selected = r;
  }
  if (selected >= 0) hostrel::SetComboRow(combo, selected);
  --loading_;
  return selected;
}

// LeadingId turns the id into a number before it enters the statement. For sample group 12, the
// condition reads ProbeGroupDtls.ProbeGroupID = 12 and Probe.NumericID = ProbeGroupDtls.ProbeID.
// The rows arrive later and are announced through OnQueryDone.
void CProbeGroupsDlg::QueryMembers(const std::string& id) {
  const std::string details = std::string(kind_.memberAlias) + "GroupDtls";
  members_->ASyncOpen(Config().database,
                      std::string("select ") + kind_.memberColumns + " from &1." + kind_.memberTable + " " +
                          kind_.memberAlias + ", &1." + kind_.detailTable + " " + details + " where " + details + "." +
                          kind_.detailGroupColumn + " = " + std::to_string(LeadingId(id)) + " and " +
                          kind_.memberAlias + ".NumericID = " + details + "." + kind_.detailMemberColumn +
                          " ORDER BY " + kind_.memberOrder,
                      Grid(IDC_GROUPS_MEMBERS), this);
}

// Makes groupId_ current if the fresh list has it, otherwise the first group listed, otherwise
// none. It ends with the modified mark cleared, so pending edits must be dealt with before the
// call. With withMembers false, the rows in members_ stay as they are.
void CProbeGroupsDlg::ShowGroup(bool withMembers) {
  ++loading_;
  hostrel::CSSDBCombo* combo = Combo(IDC_GROUPS_GROUP);
  if (combo) combo->SetText("");
  const int index = LoadGroupList(groupId_);
  if (index < 0) {
    // With nothing to show, members, id, name, count and stamp are cleared together, so that no
    // later step can act on the group shown before.
    members_->RemoveAll();
    if (Grid(IDC_GROUPS_MEMBERS)) Grid(IDC_GROUPS_MEMBERS)->SetRows(0);
    groupId_.clear();
    groupName_.clear();
    SetItemText(IDC_GROUPS_COUNT, "");
    stamp_ = ledgerin::CTimestamp();
  } else {
    groupId_ = Trimmed(hostrel::GetComboText(combo, 0));
    groupName_ = Trimmed(hostrel::GetComboText(combo, 1));
    // The combo shows the group it is on.
    combo->SetText(groupName_);
    // During a copy that does not use the stored members, members_ already holds the rows just
    // inserted for the new group, so querying them again is not needed.
    if (withMembers && (!copyMode_ || kind_.copiesStoredMembers)) QueryMembers(groupId_);
    // Read at each reload, so that the next save or delete compares the stored stamp with the
    // state shown from now on.
    ledgerin::GetTimestamp(Config().database, kind_.statsTable, groupId_, stamp_);
    CheckItem(IDC_GROUPS_SHARE, Trimmed(hostrel::GetComboText(combo, 2)) == "1" ? 1 : 0);
  }
  editedName_ = groupName_;
  SetItemText(IDC_GROUPS_NAME, editedName_);
  --loading_;
  EnableControls();
  // Cleared after the controls are filled, so the group starts out unmodified with Apply disabled.
  modified_ = 0;
  EnableItem(IDC_GROUPS_APPLY, false);
}

// The count is written along with the mark, because Add and Remove have changed the rows by the
// time they call this.
void CProbeGroupsDlg::SetModified(int modified) {
  modified_ = modified;
  EnableItem(IDC_GROUPS_APPLY, modified_ != 0);
  SetItemText(IDC_GROUPS_COUNT, std::to_string(members_->NumRows()));
}

void CProbeGroupsDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // The whole list of objects is shown once it is in; only the members
  // give the count.
  if (results == available_.get()) available_->UpdateControlRows();
  // The end of the long list of all objects must not touch the member count, so only the member
  // query gets past this line.
  if (results != members_.get()) return;
  members_->UpdateControlRows();
  SetItemText(IDC_GROUPS_COUNT, std::to_string(members_->NumRows()));
}

// Editing needs write access, a group with a non-zero id and the private view. In the public view
// a group is read-only even for the user who owns it.
bool CProbeGroupsDlg::IsEditable() const {
  return mayWrite_ && !groupId_.empty() && LeadingId(groupId_) != 0 && view_ == 0;
}

void CProbeGroupsDlg::EnableControls() {
  const bool privateView = view_ == 0;
  const bool current = !groupId_.empty() && LeadingId(groupId_) != 0;
  const bool editing = IsEditable();
  EnableItem(IDC_GROUPS_NEW, mayWrite_ && privateView);
  EnableItem(IDC_GROUPS_SHARE, mayWrite_ && privateView);
  for (int id : {IDC_GROUPS_ADD, IDC_GROUPS_REMOVE, IDC_GROUPS_DELETE, IDC_GROUPS_FIND}) EnableItem(id, editing);
  // Copy asks for less than the other buttons: a group in the public view can be copied too, as
  // the copy becomes the user's own.
  EnableItem(IDC_GROUPS_COPY, mayWrite_ && current);
  SetItemReadOnly(IDC_GROUPS_NAME, !editing);
  // Setting the box from the stored flag would otherwise run the Share handler's SetModified and
  // mark an untouched group as edited.
  ++loading_;
  CheckItem(IDC_GROUPS_SHARE, current && Trimmed(hostrel::GetComboText(Combo(IDC_GROUPS_GROUP), 2)) == "1" ? 1 : 0);
  --loading_;
}

// A 0 means that the user chose to save and the save was refused, so the caller must stop where it
// is. With nothing to save, or when the user declines, the answer is 1.
int CProbeGroupsDlg::SaveQuestion() {
  if (ConfirmGroupSave(groupName_, modified_, kind_.slot, kind_.word) == 1) return ApplyChanges();
  return 1;
}

// Asks for a name until one is free, the user cancels or the database fails; a kind with
// takenNameEndsCreate gets only one try. CopyGroup comes through here too, and the copyMode_
// branch then fills the new group.
void CProbeGroupsDlg::CreateGroup() {
  for (;;) {
    if (SaveQuestion() == 0) return;
    CCreateNewGroupDlg prompt(this);
    if (prompt.DoModal() != platform::IDOK) return;
    ++loading_;
    CheckItem(IDC_GROUPS_SHARE, 0);
    --loading_;
    // This copy is prepared for the SQL text by PreProcess, so the name to show is fetched from
    // the prompt a second time once the group exists.
    std::string name = prompt.GetGroupName();
    shared::PreProcess(name);
    // Names are case-insensitive text, so the plain comparison ignores case
    // as the upper-cased one did (and the look-up takes only plain column names).
    if (ledgerin::ObjectExists(kind_.groupTable, "'" + name + "'", "Name", Config().database.c_str()) == 1) {
      shared::Warning("The group was not created. Group names must be unique.", kind_.caption);
      if (kind_.takenNameEndsCreate) return;
      continue;
    }
    // CreateGroupRecord puts the id in place of the marker alone; a percent
    // sign in the name stays as typed.
    const std::string header = std::string("INSERT INTO &1.") + kind_.groupTable + " (" + kind_.groupIdColumn +
                               ", Name, OwnerID, Shared) VALUES (%d, '" + name + "'," +
                               std::to_string(LeadingId(ownerId_)) + ",0)";
    const long id = CreateGroupRecord(header, kind_.statsTable, kind_.counter);
    const std::string failure = std::string("Database error while creating ") + kind_.lowerWord + " group.";
    // An id of 0 means that no group was made; groupId_ and groupName_ are still those of the
    // previous group at this point.
    if (id == 0) {
      shared::Warning(failure, kind_.caption);
      return;
    }
    // Must be set before the lines below: InsertCopiedMembers writes its rows for groupId_, and
    // ShowGroup selects it in the reloaded list.
    groupId_ = std::to_string(id);
    groupName_ = prompt.GetGroupName();
    if (copyMode_) {
      // Either the server copies the stored rows of the source group, or the rows held in the
      // window are inserted one by one. The second way takes members_ as it stands, which is why
      // ShowGroup leaves it alone while copyMode_ is set.
      if (kind_.copiesStoredMembers ? !CopyStoredMembers(copySourceId_, groupId_) : !InsertCopiedMembers()) {
        shared::Warning(failure, kind_.caption);
        return;
      }
      // The copy is created with Shared = 0, so the public list would not contain it and ShowGroup
      // would fall back to another group. The view is therefore switched to the private groups
      // first.
      if (view_ == 1) {
        view_ = 0;
        hostrel::SetComboRow(Combo(IDC_GROUPS_VIEW), 0);
      }
    }
    ShowGroup(true);
    modified_ = 0;
    EnableItem(IDC_GROUPS_APPLY, false);
    return;
  }
}

// The source id is put aside because CreateGroup overwrites groupId_ with that of the new group.
// copyMode_ is reset however CreateGroup ends, also after a cancel; left set, the next plain "New"
// would make a copy.
void CProbeGroupsDlg::CopyGroup() {
  copySourceId_ = groupId_;
  copyMode_ = true;
  CreateGroup();
  copyMode_ = false;
}

// The source group's stored members, copied by the server in one statement.
bool CProbeGroupsDlg::CopyStoredMembers(const std::string& sourceId, const std::string& newId) {
  // Without a usable source or target there is nothing to copy, and that counts as success.
  if (LeadingId(sourceId) == 0 || LeadingId(newId) == 0) return true;
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  // The new id is selected as a constant beside each member: copying sample group 12 to 31 selects
  // 31 and ProbeID from the rows whose ProbeGroupID is 12.
  const std::string sql = std::string("INSERT INTO &1.") + kind_.detailTable + " (" + kind_.detailGroupColumn + ", " +
                          kind_.detailMemberColumn + ") SELECT " + std::to_string(LeadingId(newId)) + ", " +
                          kind_.detailMemberColumn + " FROM &1." + kind_.detailTable + " WHERE " +
                          kind_.detailGroupColumn + " = " + std::to_string(LeadingId(sourceId));
  if (!db.OpenEx(Config().connect) || !db.ExecuteSQL(Statement(sql))) {
    shared::Error("Failed to establish database connection: " + db.LastException().m_strError, kind_.caption);
    db.Close();
    return false;
  }
  db.Close();
  return true;
}

// Writes the rows of members_ for the group that CreateGroup has just made current. It stops at
// the first insert that fails and returns false; an empty list succeeds without an insert.
bool CProbeGroupsDlg::InsertCopiedMembers() {
  if (LeadingId(groupId_) == 0) return true;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Failed to establish database connection: " + db.LastException().m_strError, kind_.caption);
    return false;
  }
  for (int row = 0; row < members_->NumRows(); ++row) {
    const std::string sql = std::string("insert into &1.") + kind_.detailTable + " (" + kind_.detailGroupColumn + ", " +
                            kind_.detailMemberColumn + ") values ( " + std::to_string(LeadingId(groupId_)) + ", " +
                            std::to_string(LeadingId(Trimmed(members_->Get(row, 0)))) + ")";
    if (!db.ExecuteSQL(Statement(sql))) {
      // Taken before the connection is closed, so that the message carries the error of the
      // insert.
      const std::string text = db.LastException().m_strError;
      db.Close();
      shared::Error("Failed to establish database connection: " + text, kind_.caption);
      return false;
    }
  }
  db.Close();
  return true;
}

// Returns 0 only when another group has the name. If the connection fails it answers 1, and
// UpdateGroup_Db, which opens one of its own next, reports the trouble.
int CProbeGroupsDlg::CheckNameUnique() {
  std::string edited = ItemText(IDC_GROUPS_NAME);
  if (records::Characters(edited) > kGroupNameLength) edited = edited.substr(0, kGroupNameLength);
  // The group's own present name has to be let through, or a save without renaming would clash
  // with itself. If "Liver" is unchanged, the row found equals compareWith and passes; renaming it
  // to "Kidney" is refused when a "Kidney" exists. During a switch of groups the name comes from
  // groupName_ instead of the combo.
  const std::string compareWith =
      selectionPending_ ? groupName_ : Trimmed(hostrel::GetComboText(Combo(IDC_GROUPS_GROUP), 1));
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 1;
  std::string found;
  QueryScalarString(db,
                    Statement(std::string("SELECT Name FROM &1.") + kind_.groupTable +
                              " WHERE Name = " + shared::TickDelimString(edited)),
                    found);
  db.Close();
  found = Trimmed(found);
  if (!found.empty() && !shared::_StringCompare(found, compareWith, false)) {
    shared::Warning(std::string("A ") + kind_.lowerWord + " group with the same name already exists in database.\n" +
                        kind_.word + " group names must be unique.",
                    kind_.caption);
    return 0;
  }
  return 1;
}

// Stores members, name and shared flag in one transaction and returns 1 when it is committed. A
// missing name, a missing id and database errors give -201; when the stamp check fails, its own
// code is passed on, and ApplyChanges tells the two apart.
int CProbeGroupsDlg::UpdateGroup_Db(const std::string& id) {
  const std::string name = Trimmed(ItemText(IDC_GROUPS_NAME));
  if (name.empty()) {
    shared::Warning("Group name was not specified. ", kind_.caption);
    return -201;
  }
  if (LeadingId(id) == 0) return -201;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Failed to establish database connection: " + db.LastException().m_strError, kind_.caption);
    return -201;
  }
  db.SetQueryTimeout(300);
  const std::string key = std::to_string(LeadingId(id));
  auto driverFail = [&db] {
    // The error text has to be saved before the rollback and the close, which use the same
    // connection.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + text);
    return -201;
  };
  if (!db.BeginTrans()) return driverFail();
  ledgerin::CTimestamp fresh;
  // Comes before the delete, so that a group changed elsewhere keeps its stored members instead of
  // being replaced by the list in this window.
  if (const int stamp = records::CheckUpdateStamp(db, Config().database, kind_.statsTable, key, stamp_, fresh,
                                                  kind_.stampFailText, kind_.caption);
      stamp != 1)
    return stamp;
  // The old rows go first and the current ones follow as single inserts, all inside the
  // transaction: if an insert fails, the rollback brings the old members back. An empty list
  // simply leaves the group without members.
  if (!db.ExecuteSQL(Statement(std::string("delete from &1.") + kind_.detailTable + " where " +
                               kind_.detailGroupColumn + " = " + key)))
    return driverFail();
  for (int row = 0; row < members_->NumRows(); ++row)
    if (!db.ExecuteSQL(Statement(std::string("insert into &1.") + kind_.detailTable + " (" + kind_.detailGroupColumn +
                                 ", " + kind_.detailMemberColumn + ") values ( " + key + ", " +
                                 std::to_string(LeadingId(Trimmed(members_->Get(row, 0)))) + ")")))
      return driverFail();
  std::string quoted = name;
  shared::PreProcess(quoted);
  if (!db.ExecuteSQL(Statement(std::string("update &1.") + kind_.groupTable + " set Name = '" + quoted +
                               "',Shared = " + (IsItemChecked(IDC_GROUPS_SHARE) == 1 ? "1" : "0") + " where " +
                               kind_.groupIdColumn + " = " + key)))
    return driverFail();
  if (!db.CommitTrans()) return driverFail();
  // Adopted only after the commit, because until then the stored stamp is still the old one.
  stamp_ = fresh;
  db.Close();
  return 1;
}

// Returns 0 when the name clashes or the update gives -201, and the edits then stay in the window.
// It returns 1 when the group was saved, was found deleted or had to be reloaded, so SaveQuestion
// lets its caller go on.
int CProbeGroupsDlg::ApplyChanges() {
  platform::WaitCursor wait;
  if (ledgerin::ObjectExists(kind_.groupTable, std::to_string(LeadingId(groupId_)), kind_.groupIdColumn,
                             Config().database.c_str()) != 1) {
    shared::Info(kind_.deletedText, kind_.caption);
    ShowGroup(true);
  } else {
    if (CheckNameUnique() == 0) return 0;
    const int rc = UpdateGroup_Db(groupId_);
    // A refused or failed apply keeps the edits and the modified state.
    if (rc == -201) return 0;
    // After a normal save the member rows on screen are the ones just written, so only list, name
    // and stamp are read again. The code -202 asks for the stored members as well.
    ShowGroup(rc == -202);
  }
  modified_ = 0;
  EnableItem(IDC_GROUPS_APPLY, false);
  return 1;
}

void CProbeGroupsDlg::DeleteCurrentGroup() {
  if (groupId_.empty()) return;
  const std::string id = std::to_string(LeadingId(groupId_));
  ledgerin::CTimestamp now;
  ledgerin::GetTimestamp(Config().database, kind_.statsTable, id, now);
  const std::string detail =
      Statement(std::string("DELETE FROM &1.") + kind_.detailTable + " WHERE " + kind_.detailGroupColumn + " = " + id);
  const std::string header =
      Statement(std::string("DELETE FROM &1.") + kind_.groupTable + " WHERE " + kind_.groupIdColumn + " = " + id);
  // The stamps differ when the group was saved elsewhere after it was shown here, and the question
  // then says so.
  if (!shared::_StringCompare(now.updatedTime, stamp_.updatedTime, false)) {
    char question[256];
    std::snprintf(question, sizeof question,
                  "%s Group %s has been modified in the database. Are you sure you would like to delete it?",
                  kind_.word, groupName_.c_str());
    if (shared::YesNo(question, kind_.caption) != platform::IDYES) {
      // The user has just learned that the group on screen is out of date, so it is reloaded,
      // unless the kind moves on to the next group after a delete.
      if (!kind_.deleteShowsNextGroup) ShowGroup(true);
      return;
    }
  } else if (shared::YesNo(std::string("Are you sure you want to delete\n") + kind_.word + " Group " + groupName_ + "?",
                           kind_.caption) != platform::IDYES) {
    return;
  }
  // The row that follows the deleted one in the list (the one before it
  // when it was the last) is the group shown next.
  std::string next;
  if (kind_.deleteShowsNextGroup)
    if (hostrel::CSSDBCombo* combo = Combo(IDC_GROUPS_GROUP)) {
      const long row = hostrel::GetComboRow(combo);
      const long rows = combo->GetRows();
      // With five rows, deleting row 2 picks row 3 and deleting row 4, the last, picks row 3 as
      // well. A single row gives -1, so next stays empty. The id has to be read before the delete,
      // while the list still has the old rows.
      const long following = row + 1 < rows ? row + 1 : row - 1;
      if (row >= 0 && following >= 0) next = Trimmed(combo->CellText(following, 0));
    }
  const int deleted = DeleteGroup(detail, header, kind_.statsTable, id);
  if (kind_.deleteShowsNextGroup) {
    // A failed delete keeps the group and what the user was doing with it.
    if (deleted == 0) return;
    groupId_ = next;
  }
  // For kinds that do not pick the next group, groupId_ still holds the deleted id; the fresh list
  // no longer has it, and ShowGroup falls back to the first group.
  ShowGroup(true);
}

void CProbeGroupsDlg::Add() {
  if (groupId_.empty()) {
    shared::Warning(kind_.addFirstText, kind_.caption);
    return;
  }
  // The list may have grown since the grid last counted its rows.
  if (hostrel::CSSDBGrid* available = Grid(IDC_GROUPS_AVAILABLE)) available->SetRows(available_->NumRows());
  if (kind_.memberLookup) {
    // The codes behind the looked-up column are copied, not the texts shown.
    if (hostrel::CopyDBQueryItems(Grid(IDC_GROUPS_AVAILABLE), available_.get(), 0, members_.get(), kind_.caption) ==
        1) {
      // CopyDBQueryItems is given members_ but not its grid, so the grid has to be told of the new
      // rows here. CopyGridItems below is handed the grid itself.
      if (hostrel::CSSDBGrid* members = Grid(IDC_GROUPS_MEMBERS)) {
        members->SetRows(members_->NumRows());
        members->ReBind();
      }
      SetModified(1);
    }
    return;
  }
  if (hostrel::CopyGridItems(Grid(IDC_GROUPS_AVAILABLE), Grid(IDC_GROUPS_MEMBERS), 0, members_.get(), kind_.caption) ==
      1)
    SetModified(1);
}

void CProbeGroupsDlg::Remove() {
  if (hostrel::RemoveGridItems(Grid(IDC_GROUPS_MEMBERS), members_.get()) == 1) SetModified(1);
}

// Switches to the group clicked in the list. The combo already shows the new group while groupId_
// still names the old one, so the selection is moved back, the save question is asked for the old
// group, and only then is the new one made current.
void CProbeGroupsDlg::OnSelectGroup() {
  hostrel::CSSDBCombo* combo = Combo(IDC_GROUPS_GROUP);
  if (!combo || loading_) return;
  const long row = hostrel::GetComboRow(combo);
  if (row < 0) return;
  // Id, name and shared flag are copied now, because the selection moves back below and a save may
  // rebuild the whole list.
  const std::string picked = Trimmed(hostrel::GetComboText(combo, 0));
  const std::string pickedName = Trimmed(hostrel::GetComboText(combo, 1));
  const std::string pickedShared = Trimmed(hostrel::GetComboText(combo, 2));
  // A click on the current group changes nothing, so its pending edits are left alone.
  if (LeadingId(picked) == LeadingId(groupId_)) return;
  if (ledgerin::ObjectExists(kind_.groupTable, std::to_string(LeadingId(picked)), kind_.groupIdColumn,
                             Config().database.c_str()) != 1) {
    shared::Info(kind_.deletedText, kind_.caption);
    ShowGroup(true);
    return;
  }
  ++loading_;
  // Until the question is answered, the combo must show the group being edited. If the save is
  // refused, the method ends with list, name and members still belonging together.
  hostrel::SelectComboItem(combo, groupName_, 1);
  --loading_;
  // Tells CheckNameUnique to compare with groupName_, the name of the group being left, for the
  // time of the question.
  selectionPending_ = true;
  const int go = SaveQuestion();
  selectionPending_ = false;
  if (go == 0) return;
  ++loading_;
  // Selected by name and not by the earlier row number, since a save in between can have reordered
  // the list.
  hostrel::SelectComboItem(combo, pickedName, 1);
  --loading_;
  QueryMembers(picked);
  groupId_ = picked;
  groupName_ = pickedName;
  ledgerin::GetTimestamp(Config().database, kind_.statsTable, groupId_, stamp_);
  editedName_ = groupName_;
  // The name and the share box are filled by code here, and their handlers would otherwise mark
  // the new group as modified.
  ++loading_;
  SetItemText(IDC_GROUPS_NAME, editedName_);
  CheckItem(IDC_GROUPS_SHARE, pickedShared == "1" ? 1 : 0);
  --loading_;
  modified_ = 0;
  EnableItem(IDC_GROUPS_APPLY, false);
  EnableControls();
}

// A kind with viewClickOnlyOnChange ignores a click on the view already shown. For the others such
// a click reloads the list and the current group.
void CProbeGroupsDlg::OnSelectView() {
  platform::WaitCursor wait;
  const int chosen = static_cast<int>(hostrel::GetComboRow(Combo(IDC_GROUPS_VIEW)));
  if (kind_.viewClickOnlyOnChange) {
    if (chosen < 0 || chosen == view_) return;
    view_ = chosen;
    if (SaveQuestion() == 0) return;
    ShowGroup(true);
    EnableControls();
    return;
  }
  if (chosen >= 0 && chosen != view_) view_ = chosen;
  if (ConfirmGroupSave(groupName_, modified_, kind_.slot, kind_.word) == 1) {
    if (ApplyChanges() == 1) EnableControls();
    return;
  }
  ShowGroup(true);
  EnableControls();
}

void CProbeGroupsDlg::BuildGridMenu(QMenu& menu, bool members) {
  hostrel::CSSDBGrid* grid = Grid(members ? IDC_GROUPS_MEMBERS : IDC_GROUPS_AVAILABLE);
  hostrel::CDBQueryResults* cache = members ? members_.get() : available_.get();
  const long first = hostrel::GetFirstSelectedRow(grid);
  // An entry without an id cannot be viewed, so an empty grid or a blank row leaves the menu item
  // disabled.
  const bool chosen = first >= 0 && !Trimmed(cache->Get(static_cast<int>(first), 0)).empty();
  QAction* view = menu.addAction(QString::fromUtf8(members ? kind_.viewMembersText : kind_.viewAvailableText));
  view->setEnabled(chosen);
  QObject::connect(view, &QAction::triggered, this,
                   [this, grid, cache] { kind_.view(hostrel::GetSelGridRowsValue(grid, 0, cache)); });
  GridOutputEntries entries;
  entries.grid = grid;
  if (members) entries.printText = std::string("Print ") + kind_.word + " Group...";
  entries.exportText = members ? std::string("Export ") + kind_.word + " Group..." : kind_.exportAvailableText;
  // The name comes from the edit field at the time of output, so a name not yet applied appears in
  // the header as well.
  entries.header = [this] { return std::string(kind_.word) + " Group " + ItemText(IDC_GROUPS_NAME); };
  if (kind_.exportProposesName)
    entries.proposedName = [this] { return Trimmed(hostrel::GetComboText(Combo(IDC_GROUPS_GROUP), 1)); };
  // Every row of the list is printed or written, also those still arriving.
  entries.beforeOutput = [cache, grid] {
    platform::WaitCursor wait;
    cache->WaitForDoneEvent();
    if (grid) grid->SetRows(cache->NumRows());
  };
  AddGridOutputEntries(menu, entries);
}

// When the user wants to save and the save is refused, the window stays open. Otherwise both lists
// are emptied first, and the dialog destroys itself only if no frame was destroyed for it.
void CProbeGroupsDlg::Close() {
  if (SaveQuestion() == 0) return;
  available_->RemoveAll();
  members_->RemoveAll();
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CProbeGroupsDlg::ResetSelector(const std::string& selection) {
  // A caller without a group, or with the group shown, leaves the dialog
  // and its pending edits as they are.
  if (selection.empty() || selection == groupId_) return;
  if (SaveQuestion() == 0) return;
  // A group that the current view does not list is not found by ShowGroup, which then shows the
  // first group of the view.
  groupId_ = Trimmed(selection);
  ShowGroup(true);
}

// As long as the kind's slot refers to this dialog, its removal is left to the slot's delete
// command; the base class takes over when the slot does not hold it.
void CProbeGroupsDlg::PostNcDestroy() {
  if (hostrel::GetDlg(kind_.slot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, kind_.slot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
