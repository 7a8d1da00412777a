// The slide groups dialog (slot 5). The group list and the list of every
// slide load asynchronously through the query cache, since either can hold
// the whole database; the shown group is read from its own row, so that it
// can be shown before its list has arrived. The member list is an ordered
// list whose position is KIVIndex; it is rewritten only when it changed, in
// the transaction of the apply that checks the group's change stamp.
#include "dialogs/panelry/slidegroups/KivGroups.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <cstdio>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slidegroups/KivCombination.h"
#include "dialogs/panelry/slidegroups/KivSeries.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "KIV Groups";
constexpr const char* kStats = "tblKivGroupStats";
constexpr const char* kCounter = "NumKivGroups";
constexpr int kGroupNameLength = 25;
constexpr int kGroupsHelp = 24;
constexpr const char* kDeletedText =
    "This KIV group has been deleted from the database.  The list of KIV groups will be refreshed.";
constexpr const char* kCreateFailed = "Database error while creating KIV group.";
// The order follows kSlideColumns. The first eight captions serve both grids, and the last three
// exist in the member grid alone, where LoadMembers selects them after the slide columns.
constexpr const char* kCaptions[] = {"ID",          "Barcode",     "KIV Type", "Probe1", "Probe1 Name", "Probe2",
                                     "Probe2 Name", "Plate Group", "Interval", "Units",  "Time"};

// The eight slide columns of both lists.
constexpr const char* kSlideColumns =
    "KIV.NumericID, KIV.Barcode, %s, Probe1.Barcode, Probe1.Name, Probe2.Barcode, Probe2.Name, Batch.Barcode";
// The joins count on the main table carrying the alias KIV. They are outer joins so that a slide
// without a batch or without one of its probes still gives a row, with those columns empty.
// FormatSQL puts the database in place of &1.
constexpr const char* kSlideJoins =
    " LEFT OUTER JOIN &1.tblBatch Batch ON Batch.NumericID = KIV.BatchID LEFT OUTER JOIN &1.tblProbe Probe1 ON "
    "Probe1.NumericID = KIV.Probe1ID LEFT OUTER JOIN &1.tblProbe Probe2 ON Probe2.NumericID = KIV.Probe2ID";

// The caller chooses the third column. The available list passes the type's number, which a lookup
// on its result set translates, while the member list passes the type's name from its own join.
// The finished text is about 120 characters long, and snprintf would cut anything beyond 255.
std::string SlideColumns(const char* typeColumn) {
  char text[256];
  std::snprintf(text, sizeof text, kSlideColumns, typeColumn);
  return text;
}

// Template 145.
const DialogTemplate kGroupsTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "View"},
     {IDC_KIVGROUPS_VIEW, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "KIV Group"},
     {IDC_KIVGROUPS_GROUP, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_KIVGROUPS_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_KIVGROUPS_COPY, ControlKind::PushButton, "Co&py"},
     {IDC_KIVGROUPS_NEW, ControlKind::PushButton, "&New"},
     {IDC_KIVGROUPS_FIND, ControlKind::PushButton, "&Find KIVs"},
     {IDC_KIVGROUPS_SHARE, ControlKind::CheckBox, "Share with Public"},
     {IDC_STATIC, ControlKind::Label, "Group Name"},
     {IDC_KIVGROUPS_NAME, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "KIV Count"},
     {IDC_KIVGROUPS_COUNT, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Available KIVs"},
     {IDC_KIVGROUPS_AVAILABLE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_KIVGROUPS_ADD, ControlKind::PushButton, "&Add >>"},
     {IDC_KIVGROUPS_REMOVE, ControlKind::PushButton, "<< &Remove"},
     {IDC_STATIC, ControlKind::Label, "KIVs in this Group"},
     {IDC_KIVGROUPS_MEMBERS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_KIVGROUPS_UP, ControlKind::PushButton, "Up"},
     {IDC_KIVGROUPS_DOWN, ControlKind::PushButton, "Down"},
     {IDC_KIVGROUPS_SERIES, ControlKind::CheckBox, "KIV Series"},
     {IDC_KIVGROUPS_SERIESDIALOG, ControlKind::PushButton, "KIV Series..."},
     {IDC_STATIC, ControlKind::Label, "Notes"},
     {IDC_KIVGROUPS_NOTES, ControlKind::Edit, ""},
     {IDC_KIVGROUPS_COMBINATION, ControlKind::PushButton, "&Combination >>>"},
     {IDC_KIVGROUPS_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_KIVGROUPS_APPLY, ControlKind::PushButton, "&Apply"}}};

// A stored number of a hidden column, or null: the columns hold what was read.
std::string NumberOrNull(const std::string& text) {
  std::string t = Trimmed(text);
  // The sign is taken off before the digit test but stays in the result. "-5" is tested as "5" and
  // goes into the SQL as -5, whereas an empty cell or a lone "-" leaves no digits and becomes the
  // SQL word null, without quotes.
  std::string digits = !t.empty() && t[0] == '-' ? t.substr(1) : t;
  return !digits.empty() && shared::IsNumber(digits, 1) == 1 ? t : "null";
}

}  // namespace

// The caller receives a dialog allocated with new. Nothing here keeps it, and its end is handled
// in PostNcDestroy.
hostrel::CBaseDlg* CreateKivGroupsDialog(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CKivGroupsDlg(selection, frameWindow, frameId);
}

int LaunchKivGroupsDialog(const std::string& selection) {
  LaunchModeless(hostrel::SlideGroupsSlot, selection);
  return 1;
}

CKivGroupsDlg::CKivGroupsDlg(const std::string& selection, QWidget* frameWindow, long frameId)
    : CBaseDlg(kGroupsTemplate, frameWindow),
      frameId_(frameId),
      available_(std::make_unique<hostrel::CDBQueryResults>()),
      groups_(std::make_unique<hostrel::CDBQueryResults>()) {
  // This stands before Create because OnInitDialog finishes with ShowGroup, which reads groupId_.
  // A selection without a leading number leaves it empty, and the dialog then opens with no group.
  if (LeadingId(selection) != 0) groupId_ = std::to_string(LeadingId(selection));
  OnCommand(IDC_KIVGROUPS_NEW, [this] { New(); });
  OnCommand(IDC_KIVGROUPS_COPY, [this] { Copy(); });
  OnCommand(IDC_KIVGROUPS_APPLY, [this] { Apply(); });
  OnCommand(IDC_KIVGROUPS_DELETE, [this] { Delete(); });
  OnCommand(IDC_KIVGROUPS_ADD, [this] { Add(); });
  OnCommand(IDC_KIVGROUPS_REMOVE, [this] { Remove(); });
  OnCommand(IDC_KIVGROUPS_UP, [this] { Move(true); });
  OnCommand(IDC_KIVGROUPS_DOWN, [this] { Move(false); });
  OnCommand(IDC_KIVGROUPS_FIND, [this] { FindKivs(); });
  OnCommand(IDC_KIVGROUPS_SERIES, [this] { OnSeriesCheck(); });
  OnCommand(IDC_KIVGROUPS_SERIESDIALOG, [this] { OpenSeries(); });
  OnCommand(IDC_KIVGROUPS_COMBINATION, [this] { OpenCombination(); });
  OnCommand(IDC_KIVGROUPS_CLOSE, [this] { Close(); });
  // Setting the box from code must not count as an edit, so the handler does nothing while
  // loading_ is above zero. The name and notes handlers below follow the same rule.
  OnCommand(IDC_KIVGROUPS_SHARE, [this] {
    if (!loading_) SetModified(1);
  });
  for (int id : {IDC_KIVGROUPS_NAME, IDC_KIVGROUPS_NOTES})
    OnChange(id, [this] {
      if (!loading_) SetModified(1);
    });
  SetHelpContext(kGroupsHelp, &HelpFile);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  SetTitle(kCaption);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CKivGroupsDlg::~CKivGroupsDlg() {
  // Both result sets were opened asynchronously with this dialog as their receiver, so they are
  // reset while the dialog still exists.
  available_->Reset();
  groups_->Reset();
}

hostrel::CSSDBGrid* CKivGroupsDlg::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

hostrel::CSSDBCombo* CKivGroupsDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

bool CKivGroupsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // loading_ is a counter and not a flag, because the methods that raise it call each other:
  // ShowGroup raises it and then calls SelectListedGroup, which raises it again. Each increment
  // needs its decrement on every path, or edits would no longer be noticed.
  ++loading_;
  SetUpRowCombo(Combo(IDC_KIVGROUPS_GROUP), {"ID", "Name", "Shared"}, "Column 1");
  if (hostrel::CSSDBCombo* group = Combo(IDC_KIVGROUPS_GROUP)) {
    // The Shared column is filled with the rest of each row but is not shown to the user.
    group->GetColumns().Item(2).SetVisible(false);
    QObject::connect(group->Table(), &QTableView::clicked, this, [this] { OnSelectGroup(); });
  }
  SetUpRowCombo(Combo(IDC_KIVGROUPS_VIEW), {"View"}, "Column 0", true);
  if (hostrel::CSSDBCombo* view = Combo(IDC_KIVGROUPS_VIEW)) {
    hostrel::SSAddItem(view, "Private Groups", -1);
    hostrel::SSAddItem(view, "Public Groups", -1);
    hostrel::SetComboRow(view, 0);
    view->SetText("Private Groups");
    QObject::connect(view->Table(), &QTableView::clicked, this, [this] { OnSelectView(); });
  }
  // view_ is the row number in the view combo, 0 for private and 1 for public, so it has to agree
  // with the row set just above.
  view_ = 0;
  for (int id : {IDC_KIVGROUPS_AVAILABLE, IDC_KIVGROUPS_MEMBERS})
    if (hostrel::CSSDBGrid* grid = Grid(id)) {
      // The member grid has three columns more than the available grid: interval, units and time.
      // Column 0 and columns 8 to 10 get 0 where the others get 1. They stay hidden, yet
      // WriteDetails reads them back, so they must be present.
      const int columns = id == IDC_KIVGROUPS_MEMBERS ? 11 : 8;
      for (int c = 0; c < columns; ++c) {
        hostrel::AddColumn(grid, kCaptions[c], c == 0 || c >= 8 ? 0 : 1, -1, -1);
        hostrel::LockGridColumn(grid, c, 1);
      }
      QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this, id] {
        // The list last used is remembered for contextMenuEvent, even when editing is not allowed
        // and the double click does nothing more.
        popupList_ = id == IDC_KIVGROUPS_MEMBERS ? 1 : 0;
        if (!EditAllowed()) return;
        if (id == IDC_KIVGROUPS_AVAILABLE)
          Add();
        else
          Remove();
      });
      grid->Table()->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(
          grid->Table(), &QTableView::customContextMenuRequested, this, [this, grid, id](const QPoint& at) {
            const int row = grid->Table()->rowAt(at.y());
            // A right click on a row makes that row the whole selection before the menu is built,
            // since BuildGridMenu takes its slide ids from the selection. A click below the last
            // row leaves the selection as it was.
            if (row >= 0) {
              hostrel::ClearSelected(grid);
              // The two grids name their rows differently. The available grid is unbound and takes
              // the plain row number, while the member grid holds its own rows and has to supply a
              // bookmark for them.
              grid->GetSelBookmarks().Add(id == IDC_KIVGROUPS_AVAILABLE ? QVariant(row) : grid->AddItemBookmark(row));
            }
            popupList_ = id == IDC_KIVGROUPS_MEMBERS ? 1 : 0;
            QMenu menu;
            BuildGridMenu(menu, popupList_ == 1);
            // The position arrives in coordinates of the table's viewport, so it is the viewport
            // that maps it to the screen. Mapping through the table itself would shift the menu by
            // the size of the headers.
            menu.exec(grid->Table()->viewport()->mapToGlobal(at));
          });
    }
  if (hostrel::CSSDBGrid* available = Grid(IDC_KIVGROUPS_AVAILABLE)) {
    available->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    // The available query returns the batch type's number in column 2, and this lookup turns it
    // into a name. That spares the query over every slide one more join.
    available_->SetLookup(2, shared::FormatSQL("SELECT NumericID, Name FROM &1.tblBatchType", Config().database));
    hostrel::ConnectUnboundControl(*available, *available_);
  }
  if (hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS))
    QObject::connect(members, &hostrel::CSSDataWidget::RowColChange, this, [this] {
      // Up and Down start out disabled and become usable once the current cell of the member grid
      // moves. SetControlStates and Remove switch them off again, so a new position has to be
      // chosen first.
      const bool movable = EditAllowed() && ItemText(IDC_KIVGROUPS_COUNT) != "0";
      EnableItem(IDC_KIVGROUPS_UP, movable);
      EnableItem(IDC_KIVGROUPS_DOWN, movable);
    });
  LimitText(IDC_KIVGROUPS_NAME, kGroupNameLength);
  LimitText(IDC_KIVGROUPS_NOTES, 255);
  {
    // The block limits the life of the global connection use to the privilege check.
    ledgerin::GlobalConnectionUse global;
    mayWrite_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") == 1;
  }
  // ViewCondition needs userId_, so it must be set before LoadGroupList and ShowGroup are called
  // below.
  userId_ = std::to_string(ledgerin::GetCurrentUserId());
  // The grid is handed over with the query, and OnQueryDone updates its row count at the end.
  // Until then available_ may hold only part of the slides, which is why Add and the output
  // entries take its row count afresh.
  available_->ASyncOpen(
      Config().database,
      "SELECT " + SlideColumns("Batch.BatchTypeID") + " FROM &1.tblKiv KIV" + kSlideJoins + " ORDER BY KIV.NumericID",
      Grid(IDC_KIVGROUPS_AVAILABLE), this);
  --loading_;
  // The list is only started here. ShowGroup then reads the one group itself, and whichever of the
  // two finishes later puts the combo right through SelectListedGroup.
  LoadGroupList();
  ShowGroup();
  return true;
}

// The result is a bare condition without WHERE or AND, and it may be empty. Callers must test for
// that before joining it on, as LoadGroupList and ShowGroup do.
std::string CKivGroupsDlg::ViewCondition() const {
  if (view_ == 1) return "Shared = 1";
  // User 1 sees every group in the private view, as the system always had it.
  if (userId_ == "1") return "";
  return "OwnerID = " + std::to_string(LeadingId(userId_));
}

void CKivGroupsDlg::LoadGroupList() {
  const std::string condition = ViewCondition();
  // No grid is passed, so nothing appears until OnQueryDone copies the rows into the combo.
  groups_->ASyncOpen(Config().database,
                     "SELECT NumericID, Name, Shared FROM &1.tblKivGroup" +
                         (condition.empty() ? std::string() : " WHERE " + condition) + " ORDER BY Name",
                     nullptr, this);
}

void CKivGroupsDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Both queries report here and are told apart by their address. The available list needs no more
  // than its rows updated, while the group list goes on to refill the combo.
  if (results == available_.get()) available_->UpdateControlRows();
  if (results != groups_.get()) return;
  hostrel::CSSDBCombo* combo = Combo(IDC_KIVGROUPS_GROUP);
  if (!combo) return;
  ++loading_;
  while (combo->GetRows() > 0) combo->RemoveItem(0);
  // Tabs separate the fields in the order of the combo's columns ID, Name and Shared. Group 7
  // named Trial, not shared, becomes "7", tab, "Trial", tab, "0". SelectListedGroup later searches
  // the ID column for the bare number, hence the trimming.
  for (int r = 0; r < groups_->NumRows(); ++r)
    hostrel::SSAddItem(combo,
                       (Trimmed(groups_->Get(r, 0)) + "\t" + shared::TrimRight(groups_->Get(r, 1)) + "\t" +
                        Trimmed(groups_->Get(r, 2)))
                           .c_str(),
                       -1);
  --loading_;
  SelectListedGroup();
}

void CKivGroupsDlg::SelectListedGroup() {
  hostrel::CSSDBCombo* combo = Combo(IDC_KIVGROUPS_GROUP);
  if (!combo) return;
  ++loading_;
  // Row -1 means that no group is shown or that the list does not contain it, perhaps because it
  // has not arrived yet. The combo's row is then left alone, but its text is still set to the
  // stored name, so the shown group can be read before its list is there.
  const long row = groupId_.empty() ? -1 : hostrel::SSFindItem(combo, groupId_, 0);
  if (row >= 0) hostrel::SetComboRow(combo, static_cast<int>(row));
  combo->SetText(storedName_);
  --loading_;
}

// Reads the group named by groupId_ and resets all controls to its stored state, dropping whatever
// was typed. Callers that must keep edits have to go through LeaveGroup first. If the group cannot
// be read, the dialog falls back to showing none.
void CKivGroupsDlg::ShowGroup(bool withMembers) {
  ++loading_;
  std::string name, notes, shared, experiment;
  bool found = false;
  if (!groupId_.empty()) {
    hostrel::CDBQueryResults row;
    // The view's condition applies to the single row as well. In the public view group 7 is read
    // with "NumericID = 7 AND Shared = 1", so a group that does not belong to the view counts as
    // not found and is cleared. OnSelectView relies on this when it keeps the old groupId_.
    const std::string condition = ViewCondition();
    if (row.Open(Config().database, "SELECT Name, Notes, Shared, Experiment FROM &1.tblKivGroup WHERE NumericID = " +
                                        groupId_ + (condition.empty() ? std::string() : " AND " + condition))) {
      found = row.NumRows() > 0;
      if (found) {
        name = Trimmed(row.Get(0, 0));
        notes = Trimmed(row.Get(0, 1));
        shared = Trimmed(row.Get(0, 2));
        experiment = Trimmed(row.Get(0, 3));
      }
    } else {
      shared::Error("Database Error: " + row.GetError(), kCaption);
    }
    row.Reset();
  }
  if (!found) {
    groupId_.clear();
    storedName_.clear();
    series_ = storedSeries_ = 0;
    // An empty stamp goes with an empty groupId_, so that the stamp of the former group is not
    // left behind.
    stamp_ = ledgerin::CTimestamp();
    if (hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS))
      while (members->GetRows() > 0) members->RemoveItem(0);
  } else {
    storedName_ = name;
    // This is the stamp that Save checks before it writes and that Delete compares with the
    // current one. It must be read anew whenever the group is shown, or changes made by others in
    // between would be misjudged.
    ledgerin::GetTimestamp(Config().database, kStats, groupId_, stamp_);
    series_ = storedSeries_ = experiment == "1" ? 1 : 0;
    // During a copy the grid already holds the rows that CreateCopy has just written for the new
    // group, so they are not read again.
    if (withMembers && !copyMode_) LoadMembers();
  }
  SetItemText(IDC_KIVGROUPS_NAME, storedName_);
  SetItemText(IDC_KIVGROUPS_NOTES, notes);
  CheckItem(IDC_KIVGROUPS_SHARE, shared == "1" ? 1 : 0);
  CheckItem(IDC_KIVGROUPS_SERIES, series_);
  SelectListedGroup();
  --loading_;
  // SetControlStates and SetModified come last because both depend on groupId_ and series_ as
  // settled above. SetModified(0) also drops the mark that the member list has changed.
  SetControlStates();
  SetModified(0);
}

// Fills the member grid from the database in stored order. The grid is emptied before the
// connection is opened, so after an error it shows no old rows of another group. groupId_ must not
// be empty, since it is placed in the SQL as it stands.
void CKivGroupsDlg::LoadMembers() {
  hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS);
  if (!members) return;
  while (members->GetRows() > 0) members->RemoveItem(0);
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Failed to establish database connection: " + db.LastException().m_strError, kCaption);
    return;
  }
  shared::CRecordset rs(&db);
  // The join to tblKiv is an inner one, so a detail row whose slide no longer exists is left out.
  // The order by KIVIndex brings back the positions that WriteDetails numbered.
  const std::string sql = "SELECT " + SlideColumns("BatchType.Name") +
                          ", Dtls.Interval, Dtls.Units, Dtls.Time FROM &1.tblKivGroupDtls Dtls JOIN &1.tblKiv KIV ON "
                          "KIV.NumericID = Dtls.KivID" +
                          kSlideJoins +
                          " LEFT OUTER JOIN &1.tblBatchType BatchType ON BatchType.NumericID = Batch.BatchTypeID "
                          "WHERE Dtls.KivGroupID = " +
                          groupId_ + " ORDER BY Dtls.KIVIndex";
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, Config().database))) {
    shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
    db.Close();
    return;
  }
  // Redrawing is held back while the rows are added one by one, and it must be turned on again
  // before the method ends.
  members->SetRedraw(false);
  while (!rs.IsEOF()) {
    std::string line;
    // The eleven values are the eight slide columns followed by interval, units and time, joined
    // with tabs to fit the grid's columns. A null or blank value still keeps its place between two
    // tabs, so later columns do not move.
    for (short c = 0; c < 11; ++c) {
      std::string value;
      rs.GetFieldValue(c, value);
      line += (c ? "\t" : "") + Trimmed(value);
    }
    hostrel::SSAddItem(members, line.c_str(), -1);
    if (!rs.MoveNext()) break;
  }
  members->SetRedraw(true);
  rs.Close();
  db.Close();
  SetItemText(IDC_KIVGROUPS_COUNT, std::to_string(members->GetRows()));
}

// Editing needs write access, a shown group and the private view. The handlers that change members
// ask this again themselves, because double clicks reach Add and Remove without passing through
// the buttons' enabled state.
bool CKivGroupsDlg::EditAllowed() const {
  return mayWrite_ && !groupId_.empty() && view_ == 0;
}

void CKivGroupsDlg::SetControlStates() {
  const bool privateView = view_ == 0;
  const bool edit = EditAllowed();
  // New needs no shown group, unlike the controls below, since it is the way to get the first one.
  // Copy is open in the public view too, because it only reads the shown group and creates a
  // private one.
  EnableItem(IDC_KIVGROUPS_NEW, privateView && mayWrite_);
  EnableItem(IDC_KIVGROUPS_SHARE, privateView && mayWrite_);
  for (int id :
       {IDC_KIVGROUPS_ADD, IDC_KIVGROUPS_REMOVE, IDC_KIVGROUPS_DELETE, IDC_KIVGROUPS_FIND, IDC_KIVGROUPS_SERIES})
    EnableItem(id, edit);
  EnableItem(IDC_KIVGROUPS_COPY, mayWrite_ && !groupId_.empty());
  EnableItem(IDC_KIVGROUPS_UP, false);
  EnableItem(IDC_KIVGROUPS_DOWN, false);
  EnableItem(IDC_KIVGROUPS_SERIESDIALOG, !groupId_.empty() && series_ == 1);
  SetItemReadOnly(IDC_KIVGROUPS_NAME, !edit);
  SetItemReadOnly(IDC_KIVGROUPS_NOTES, !edit);
}

// Keeps the modified state, the member count and the two buttons that depend on that state in
// step. A value of 1 does not say that members changed, so code that alters the list must set
// membersChanged_ itself, or Save leaves the detail rows as they are.
void CKivGroupsDlg::SetModified(int modified) {
  if (modified == 0) membersChanged_ = false;
  modified_ = modified;
  if (hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS))
    SetItemText(IDC_KIVGROUPS_COUNT, std::to_string(members->GetRows()));
  EnableItem(IDC_KIVGROUPS_APPLY, modified_ != 0);
  // The combination works on the stored group, so it waits for the apply.
  EnableItem(IDC_KIVGROUPS_COMBINATION, modified_ == 0 && !groupId_.empty());
}

// Must be called before the shown group is replaced or the dialog closes. It returns 0 when the
// user chose to save and the apply was refused or failed, and the caller then has to stay with the
// current group. Any other answer lets the caller go on.
int CKivGroupsDlg::LeaveGroup() {
  if (ConfirmGroupSave(storedName_, modified_, hostrel::SlideGroupsSlot, "KIV") == 1) return Apply();
  return 1;
}

void CKivGroupsDlg::OnSelectGroup() {
  hostrel::CSSDBCombo* combo = Combo(IDC_KIVGROUPS_GROUP);
  if (!combo || loading_ || hostrel::GetComboRow(combo) < 0) return;
  // The id is copied out of the combo now, because SelectListedGroup below sets the combo back to
  // the current group before the question is asked.
  const std::string picked = Trimmed(hostrel::GetComboText(combo, 0));
  if (picked == groupId_) return;
  // The list may be older than the database, so the chosen group is looked up before the current
  // one is left.
  if (ledgerin::ObjectExists("tblKivGroup", std::to_string(LeadingId(picked)), "NumericID",
                             Config().database.c_str()) != 1) {
    shared::Info(kDeletedText, kCaption);
    LoadGroupList();
    ShowGroup();
    return;
  }
  // The list shows the current group while the question is open.
  SelectListedGroup();
  if (LeaveGroup() == 0) return;
  groupId_ = picked;
  ShowGroup();
}

void CKivGroupsDlg::OnSelectView() {
  const int chosen = static_cast<int>(hostrel::GetComboRow(Combo(IDC_KIVGROUPS_VIEW)));
  if (chosen < 0 || chosen == view_) return;
  // view_ still has its old value here. An apply started by LeaveGroup can call ShowGroup, which
  // reads the group under the view's condition, so the new view may take effect only afterwards.
  // If leaving is refused, the combo goes back to the row of view_.
  if (LeaveGroup() == 0) {
    ++loading_;
    hostrel::SetComboRow(Combo(IDC_KIVGROUPS_VIEW), view_);
    --loading_;
    return;
  }
  view_ = chosen;
  LoadGroupList();
  ShowGroup();
}

void CKivGroupsDlg::New() {
  if (LeaveGroup() == 0) return;
  // A name already in use brings the prompt up again. Cancelling the prompt, a database failure or
  // a created group ends the loop.
  for (;;) {
    CCreateNewGroupDlg prompt(this);
    if (prompt.DoModal() != platform::IDOK) return;
    std::string name = prompt.GetGroupName();
    // The name is prepared once for use between quotes. The uniqueness check, CreateCopy and the
    // plain insert all use this prepared text, so none of them may prepare it a second time.
    shared::PreProcess(name);
    // Names compare without regard to case (the column's text type).
    if (ledgerin::ObjectExists("tblKivGroup", "'" + name + "'", "Name", Config().database.c_str()) == 1) {
      shared::Warning("The group was not created. Group names must be unique.", kCaption);
      continue;
    }
    long id = 0;
    if (copyMode_) {
      if (!CreateCopy(name, id)) {
        shared::Warning(kCreateFailed, kCaption);
        return;
      }
    } else {
      // Only the id marker is replaced; a percent sign in the name stays.
      id = CreateGroupRecord("INSERT INTO &1.tblKivGroup (NumericID, Name, Experiment, OwnerID, Shared) VALUES (%d, '" +
                                 name + "', null, " + std::to_string(LeadingId(userId_)) + ", 0)",
                             kStats, kCounter);
      if (id == 0) {
        shared::Warning(kCreateFailed, kCaption);
        return;
      }
    }
    groupId_ = std::to_string(id);
    // The copy is stored with Shared 0, so it would fail the public view's condition and ShowGroup
    // would clear it at once. The view therefore changes to private first, with loading_ raised
    // while the combo follows.
    if (copyMode_ && view_ == 1) {
      view_ = 0;
      ++loading_;
      hostrel::SetComboRow(Combo(IDC_KIVGROUPS_VIEW), 0);
      --loading_;
    }
    LoadGroupList();
    ShowGroup();
    return;
  }
}

// New does the work for both commands. The flag makes it store the grid's rows through CreateCopy
// and keeps ShowGroup from loading them again. It is cleared after New returns, whether or not a
// copy was made.
void CKivGroupsDlg::Copy() {
  copyMode_ = true;
  New();
  copyMode_ = false;
}

// The copy's header, stamp and details are one transaction, so that a
// failed copy leaves no empty group.
bool CKivGroupsDlg::CreateCopy(const std::string& name, long& id) {
  const std::string& databases = Config().database;
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) return false;
  // Every failure after the connection is open ends here, so that the transaction is rolled back
  // and the connection closed before New reports the error.
  auto fail = [&db] {
    db.Rollback();
    db.Close();
    return false;
  };
  if (!db.BeginTrans()) return fail();
  // The new number is drawn on the copy's own connection. Zero means that none was obtained, and
  // id may be relied on only when the method returns true.
  id = ledgerin::GetNextIndex(db.hdbc(), kCounter, 1, databases);
  if (id == 0) return fail();
  const std::string key = std::to_string(id);
  // The series box supplies the flag, 1 if checked and 0 if not. Notes are not part of the insert,
  // so the copy starts without them.
  if (!db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblKivGroup (NumericID, Name, Experiment, OwnerID, Shared) "
                                       "VALUES (" +
                                           key + ", '" + name + "', " +
                                           std::to_string(IsItemChecked(IDC_KIVGROUPS_SERIES) == 1 ? 1 : 0) + ", " +
                                           std::to_string(LeadingId(userId_)) + ", 0)",
                                       databases)))
    return fail();
  ledgerin::CTimestamp stamp;
  if (ledgerin::InsertTimestamp(db.hdbc(), databases, kStats, key, 1, stamp) != 1) return fail();
  std::string error;
  if (!WriteDetails(db, key, error) || !db.CommitTrans()) return fail();
  db.Close();
  return true;
}

// Writes the grid's rows as the details of groupId. It neither deletes old rows nor opens a
// transaction: the caller must have done both where needed and must roll back when false is
// returned, since some rows may already be written.
bool CKivGroupsDlg::WriteDetails(shared::CDatabase& db, const std::string& groupId, std::string& error) {
  hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS);
  if (!members) return false;
  for (long row = 0; row < members->GetRows(); ++row) {
    // The position comes from the grid row and counts from 1, so rows 0, 1 and 2 are stored with
    // KIVIndex 1, 2 and 3. Moving rows in the grid is thus enough to change the stored order.
    // Blank intervals and times are stored as null.
    const std::string sql =
        "INSERT INTO &1.tblKivGroupDtls (KivGroupID, KivID, KIVIndex, Interval, Units, Time) VALUES (" + groupId +
        ", " + std::to_string(LeadingId(members->CellText(row, 0))) + ", " + std::to_string(row + 1) + ", " +
        NumberOrNull(members->CellText(row, kKivGroupIntervalColumn)) + ", " +
        shared::TickDelimString(members->CellText(row, kKivGroupUnitsColumn)) + ", " +
        NumberOrNull(members->CellText(row, kKivGroupTimeColumn)) + ")";
    if (!db.ExecuteSQL(shared::FormatSQL(sql, Config().database))) {
      error = db.LastException().m_strError;
      return false;
    }
  }
  return true;
}

// Returns 0 only if another name was typed and that name was found in the database. An unchanged
// name is accepted without a query, as it would otherwise find the group itself.
int CKivGroupsDlg::CheckName() {
  const std::string name = Trimmed(ItemText(IDC_KIVGROUPS_NAME));
  if (shared::_StringCompare(name, storedName_, false)) return 1;
  shared::CDatabase db;
  // A failed connection does not refuse the name. Save opens a connection of its own next and
  // reports the error if that fails too.
  if (!db.OpenEx(Config().connect)) return 1;
  std::string found;
  QueryScalarString(db,
                    shared::FormatSQL("SELECT Name FROM &1.tblKIVGroup WHERE Name = " + shared::TickDelimString(name),
                                      Config().database),
                    found);
  db.Close();
  if (Trimmed(found).empty()) return 1;
  shared::Warning("A KIV Group with the same name already exists in database.\nKIV Group names must be unique.",
                  kCaption);
  return 0;
}

// 1 saved, -202 to be shown again from the database, -201 failed.
int CKivGroupsDlg::Save() {
  const std::string name = Trimmed(ItemText(IDC_KIVGROUPS_NAME));
  if (name.empty()) {
    shared::Warning("Group name was not specified. ", kCaption);
    return -201;
  }
  hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS);
  // The box is read again here because members may have been added since it was checked. The
  // layout test in OnSeriesCheck covered only the rows present at that moment.
  series_ = IsItemChecked(IDC_KIVGROUPS_SERIES) == 1 ? 1 : 0;
  if (series_ && members && members->GetRows() > 0) {
    std::vector<long> ids;
    for (long row = 0; row < members->GetRows(); ++row) ids.push_back(LeadingId(members->CellText(row, 0)));
    if (VerifySameBatchLayout(ids.data(), static_cast<int>(ids.size())) == 0) {
      shared::Warning(
          "You may not create a time series group with the selected KIVs.\nThese KIVs do not possess the "
          "same geometry or plate composition.",
          kCaption);
      return -201;
    }
  }
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError, kCaption);
    return -201;
  }
  // The message is put together before this runs, so the text of the database error is read before
  // Rollback and Close can touch the connection's last error.
  auto fail = [&db](const std::string& text) {
    db.Rollback();
    db.Close();
    shared::Error(text, kCaption);
    return -201;
  };
  if (!db.BeginTrans()) return fail("Database Error: " + db.LastException().m_strError);
  ledgerin::CTimestamp fresh;
  // The stamp check comes first in the transaction, before any row is changed. Its result other
  // than 1 is passed straight on to Apply, which shows the group again for -202 and keeps the
  // typed text for -201.
  if (const int stamp =
          records::CheckUpdateStamp(db, Config().database, kStats, groupId_, stamp_, fresh,
                                    "KIV Group update failed: Database access error updating timestamp.", kCaption);
      stamp != 1)
    return stamp;
  // The list is replaced as a whole, because adding, removing or moving a row can shift the index
  // of many others. The delete and the inserts share one transaction, so a failure brings the old
  // list back.
  if (membersChanged_) {
    std::string error;
    if (!db.ExecuteSQL(
            shared::FormatSQL("DELETE FROM &1.tblKivGroupDtls WHERE KivGroupID = " + groupId_, Config().database)) ||
        !WriteDetails(db, groupId_, error))
      return fail("Database Error Saving KIV Group.");
  }
  // The prepared copies are only for the SQL text. name itself stays as typed.
  std::string notes = ItemText(IDC_KIVGROUPS_NOTES), quotedName = name;
  shared::PreProcess(notes);
  shared::PreProcess(quotedName);
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblKivGroup SET Notes = '" + notes +
                                           "', Experiment = " + std::to_string(series_) + ", Name = '" + quotedName +
                                           "', Shared = " + (IsItemChecked(IDC_KIVGROUPS_SHARE) == 1 ? "1" : "0") +
                                           " WHERE NumericID = " + groupId_,
                                       Config().database)) ||
      !db.CommitTrans())
    return fail("Database Error: " + db.LastException().m_strError);
  // The new stamp is taken over only after the commit. After a failure stamp_ still belongs to the
  // state in the database, so the apply can be tried again.
  stamp_ = fresh;
  db.Close();
  return 1;
}

// Returns 0 if the user has to stay with the group, and 1 if the caller may go on. The latter
// includes cases where nothing was written: no group shown, a group deleted meanwhile, and a group
// that was shown again from the database.
int CKivGroupsDlg::Apply() {
  if (groupId_.empty()) return 1;
  platform::WaitCursor wait;
  if (ledgerin::ObjectExists("tblKivGroup", groupId_, "NumericID", Config().database.c_str()) != 1) {
    shared::Info(kDeletedText, kCaption);
    LoadGroupList();
    ShowGroup();
    return 1;
  }
  if (CheckName() == 0) return 0;
  const int rc = Save();
  // A refused or failed apply keeps what was typed and the modified state.
  if (rc == -201) return 0;
  if (rc == -202) {
    ShowGroup();
    return 1;
  }
  // The stored name has to be renewed before the list is loaded, because OnQueryDone ends in
  // SelectListedGroup, which writes storedName_ into the combo.
  storedName_ = Trimmed(ItemText(IDC_KIVGROUPS_NAME));
  storedSeries_ = series_;
  LoadGroupList();
  SetControlStates();
  SetModified(0);
  return 1;
}

void CKivGroupsDlg::Delete() {
  if (!EditAllowed()) return;
  ledgerin::CTimestamp now;
  // The current stamp is read just for the question. If its update time differs from the one read
  // when the group was shown, the user is told that the group was modified since, and can still
  // decide to delete it.
  ledgerin::GetTimestamp(Config().database, kStats, groupId_, now);
  const std::string detail =
      shared::FormatSQL("DELETE FROM &1.tblKivGroupDtls WHERE KivGroupID = " + groupId_, Config().database);
  const std::string header =
      shared::FormatSQL("DELETE FROM &1.tblKivGroup WHERE NumericID = " + groupId_, Config().database);
  std::string question;
  if (!shared::_StringCompare(now.updatedTime, stamp_.updatedTime, false)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "KIV Group %s has been modified in the database. Are you sure you would like to delete it?",
                  storedName_.c_str());
    question = text;
  } else {
    question = "Are you sure you want to delete\nKIV Group " + storedName_ + "?";
  }
  if (shared::YesNo(question, kCaption) != platform::IDYES) return;
  if (DeleteGroup(detail, header, kStats, groupId_) != 1) return;
  // The next group of the list is shown; after the last one, none.
  hostrel::CSSDBCombo* combo = Combo(IDC_KIVGROUPS_GROUP);
  std::string next;
  if (combo) {
    const long row = hostrel::SSFindItem(combo, groupId_, 0);
    // The combo still contains the deleted group, because its list is reloaded only below. With
    // groups 4, 7 and 9 listed, deleting 7 leads to 9, and deleting 9 leaves next empty, so that
    // ShowGroup shows no group.
    if (row >= 0 && row + 1 < combo->GetRows()) next = Trimmed(combo->CellText(row + 1, 0));
  }
  groupId_ = next;
  modified_ = 0;
  LoadGroupList();
  ShowGroup();
}

void CKivGroupsDlg::Add() {
  if (groupId_.empty()) {
    shared::Warning("You must create a Kiv Group before adding KIVs.", kCaption);
    return;
  }
  if (!EditAllowed()) return;
  // The list may have grown since the grid last counted its rows.
  if (hostrel::CSSDBGrid* available = Grid(IDC_KIVGROUPS_AVAILABLE)) available->SetRows(available_->NumRows());
  // Only a result of 1 marks the list as changed, so a call that copied nothing does not make Save
  // rewrite the details.
  if (hostrel::CopyGridItems(Grid(IDC_KIVGROUPS_AVAILABLE), Grid(IDC_KIVGROUPS_MEMBERS), 0, nullptr, kCaption) == 1) {
    membersChanged_ = true;
    SetModified(1);
  }
}

void CKivGroupsDlg::Remove() {
  if (!EditAllowed()) return;
  if (hostrel::RemoveGridItems(Grid(IDC_KIVGROUPS_MEMBERS), nullptr) == 1) {
    membersChanged_ = true;
    SetModified(1);
    EnableItem(IDC_KIVGROUPS_UP, false);
    EnableItem(IDC_KIVGROUPS_DOWN, false);
  }
}

// A move changes no row's content, only the order, but the order is what WriteDetails turns into
// KIVIndex. The list therefore counts as changed.
void CKivGroupsDlg::Move(bool up) {
  if (!EditAllowed()) return;
  hostrel::MoveGridItems(Grid(IDC_KIVGROUPS_MEMBERS), up ? 1 : 0);
  membersChanged_ = true;
  SetModified(1);
}

void CKivGroupsDlg::FindKivs() {
  if (storedName_.empty()) {
    shared::Warning("You must first create a new KIV group.", "KIV Group");
    return;
  }
  hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS);
  const long before = members ? members->GetRows() : 0;
  seekwell::KivSearchDialog(this, members, nullptr);
  if (members && members->GetRows() != before) membersChanged_ = true;
  SetModified(1);
}

// Turning the series on requires that all members share one batch layout. An empty group passes
// without a test, and Save tests again once there are members.
void CKivGroupsDlg::OnSeriesCheck() {
  platform::WaitCursor wait;
  series_ = IsItemChecked(IDC_KIVGROUPS_SERIES) == 1 ? 1 : 0;
  hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS);
  if (series_ && members && members->GetRows() > 0) {
    std::vector<long> ids;
    for (long row = 0; row < members->GetRows(); ++row) ids.push_back(LeadingId(members->CellText(row, 0)));
    if (VerifySameBatchLayout(ids.data(), static_cast<int>(ids.size())) == 0) {
      shared::Warning(
          "You may not create a time series group with the selected KIVs.\nThe KIVs you have chosen do "
          "not have the same plate composition.\n",
          kCaption);
      series_ = 0;
      // The box is set back without counting as an edit, and the method returns before
      // SetModified, so a refused check leaves the modified state as it was.
      ++loading_;
      CheckItem(IDC_KIVGROUPS_SERIES, 0);
      --loading_;
      EnableItem(IDC_KIVGROUPS_SERIESDIALOG, false);
      return;
    }
  }
  EnableItem(IDC_KIVGROUPS_SERIESDIALOG, series_ == 1);
  SetModified(1);
}

void CKivGroupsDlg::OpenSeries() {
  if (groupId_.empty()) return;
  hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS);
  if (!members || members->GetRows() == 0) {
    shared::Warning("The group does not contain any KIVs.\nPlease add the KIVs first.", kCaption);
    return;
  }
  // The series dialog receives only the group's id and name, so changes still held in the controls
  // must be applied first. Declining the question or a failed apply leaves the dialog closed.
  if (modified_) {
    if (shared::YesNo("Changes have been made to " + storedName_ +
                          "\nYou must save your changes before viewing time series information.\n\nWould you like to "
                          "save your changes?",
                      kCaption) != platform::IDYES)
      return;
    if (Apply() == 0) return;
  }
  LaunchModal<CKivSeriesDlg>(groupId_, storedName_, this);
  // The group is read again after the dialog closes, which brings its members, their interval
  // values and the change stamp up to date.
  ShowGroup();
}

void CKivGroupsDlg::OpenCombination() {
  if (groupId_.empty()) return;
  std::vector<int32_t> ids;
  if (hostrel::CSSDBGrid* members = Grid(IDC_KIVGROUPS_MEMBERS))
    for (long row = 0; row < members->GetRows(); ++row) ids.push_back(LeadingId(members->CellText(row, 0)));
  // The ids are passed in grid order. SetModified enables this command only while nothing is
  // waiting to be applied, so that order is also the stored one.
  OpenKivCombination(groupId_, ItemText(IDC_KIVGROUPS_NAME), ids, this);
}

// Outside the two lists the menu keeps its plain titles and acts on the list
// whose menu or double click was used last.
void CKivGroupsDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  BuildGridMenu(menu, popupList_ == 1, false);
  menu.exec(event->globalPos());
}

void CKivGroupsDlg::BuildGridMenu(QMenu& menu, bool members, bool titled) {
  hostrel::CSSDBGrid* grid = Grid(members ? IDC_KIVGROUPS_MEMBERS : IDC_KIVGROUPS_AVAILABLE);
  // The available grid is unbound, so its values have to come from the result set. The member grid
  // holds its own rows and needs no cache.
  hostrel::CDBQueryResults* cache = members ? nullptr : available_.get();
  const std::string ids = hostrel::GetSelGridRowsValue(grid, 0, cache);
  QAction* view = menu.addAction(titled ? "View KIV Information..." : "View More Information...");
  view->setEnabled(!Trimmed(ids).empty());
  // The ids are captured by value, so the action still has them after this method has returned and
  // the menu is shown.
  QObject::connect(view, &QAction::triggered, this, [ids] { LaunchKivDialog(ids); });
  GridOutputEntries entries;
  entries.grid = grid;
  entries.printText = !titled ? "Print..." : members ? "Print KIV Group..." : "Print Available KIVs...";
  entries.exportText = !titled ? "Export To File..." : members ? "Export KIV Group..." : "Export Available KIVs...";
  if (members) entries.header = [this] { return "KIV Group " + ItemText(IDC_KIVGROUPS_NAME); };
  entries.proposedName = [this] { return ItemText(IDC_KIVGROUPS_NAME); };
  if (!members)
    entries.beforeOutput = [this, grid] {
      platform::WaitCursor wait;
      // Printing or exporting waits until the asynchronous query is done and then gives the grid
      // its full row count. Without this the output could end at the rows loaded so far.
      available_->WaitForDoneEvent();
      if (grid) grid->SetRows(available_->NumRows());
    };
  AddGridOutputEntries(menu, entries);
}

void CKivGroupsDlg::Close() {
  if (LeaveGroup() == 0) return;
  // Only a combination window opened from this dialog is closed with it. One that belongs to
  // another parent stays open.
  if (CKivCombinationDlg* combination = OpenedKivCombination())
    if (combination->parentWidget() == this) combination->DestroyWindow();
  available_->RemoveAll();
  // The surrounding frame is destroyed if there is one, and otherwise the dialog's own window is.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// Lets an open dialog change to another group. A selection without a leading number, or the group
// already shown, is ignored, so edits in progress are not questioned for nothing.
void CKivGroupsDlg::ResetSelector(const std::string& selection) {
  const std::string wanted = LeadingId(selection) != 0 ? std::to_string(LeadingId(selection)) : "";
  if (wanted.empty() || wanted == groupId_) return;
  if (LeaveGroup() == 0) return;
  groupId_ = wanted;
  ShowGroup();
}

void CKivGroupsDlg::PostNcDestroy() {
  // The dialog's end is left to exactly one side: the slot if this dialog is registered there, and
  // the base class if it is not. Doing both would end the same object twice.
  if (hostrel::GetDlg(hostrel::SlideGroupsSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SlideGroupsSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
