// The project membership dialog. The users grid lists what GetUsers gives
// for the user's company; the members grid the project's privilege rows of
// those users (and "<Everyone>" for a shared project). A save replaces the
// rows of the listable users only, in one transaction, so that members the
// dialog cannot show (another company's) survive it.

#include "hierarchy/hierarchy/Membership.h"

#include <QApplication>
#include <QTableView>
#include <cstdio>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/Library.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"

namespace hierarchy {

namespace ui = platform::ui;
using shared::itos;

namespace {

constexpr const char* kGridClass = "SSDataWidgets.SSDBGrid";
// Cells are separated by tabs: id, name, privilege. Id 0 is no user; it marks the shared flag, and
// the row tests below rely on it.
constexpr const char* kEveryoneRow = "0\t<Everyone>\tRead";
constexpr const char* kUsersCaption = "User Names";
constexpr const char* kMembersCaption = "Members of this Project";

const ui::DialogTemplate& MembershipTemplate() {
  using K = ui::ControlKind;
  static const ui::DialogTemplate t{
      kMembershipCaption,
      378,
      257,
      {
          {IDC_MEMBERSHIP_PANEL, K::Panel3D, "", 0, 0, {7, 6, 364, 31}},
          {ui::IDC_STATIC, K::Label, "Project Name", 0, 0, {31, 18, 45, 8}},
          {IDC_MEMBERSHIP_PROJECT, K::ReadOnlyEdit, "", 0, 0, {86, 15, 250, 14}},
          {ui::IDC_STATIC, K::GroupBox, "", 0, 0, {7, 37, 364, 184}},
          {IDC_MEMBERSHIP_USERS, K::Custom, kUsersCaption, 0, 0, {17, 53, 125, 161}, kGridClass},
          {IDC_MEMBERSHIP_ADD, K::PushButton, "&Add >>", 0, 0, {152, 117, 41, 14}},
          {IDC_MEMBERSHIP_REMOVE, K::PushButton, "<< &Remove", 0, 0, {152, 142, 41, 14}},
          {IDC_MEMBERSHIP_MEMBERS, K::Custom, kMembersCaption, 0, 0, {203, 53, 159, 161}, kGridClass},
          {IDC_MEMBERSHIP_CLOSE, K::PushButton, "&Close", 0, 0, {123, 229, 50, 16}},
          {IDC_MEMBERSHIP_APPLY, K::PushButton, "&Apply", 0, 0, {204, 229, 50, 16}},
      }};
  return t;
}

// Called in the constructor's base initialiser, so the grid library is set up before the base
// class receives the template.
const ui::DialogTemplate& PreparedTemplate() {
  hostrel::AddHOSTRELDynLinkLib();
  return MembershipTemplate();
}

// The stored codes do not follow the order of the combo box: Admin is 3 and Change is 4. An
// unknown code is shown as it stands.
std::string PrivilegeName(const std::string& code) {
  if (code == "1") return "Read";
  if (code == "2") return "Write";
  if (code == "3") return "Admin";
  if (code == "4") return "Change";
  return code;
}

// The way back from PrivilegeName, without regard to case. Text that is none of the three gives 1,
// which is why "Read" has no test of its own.
int PrivilegeCode(const std::string& name) {
  const QString n = QString::fromStdString(name);
  if (n.compare("Write", Qt::CaseInsensitive) == 0) return 2;
  if (n.compare("Admin", Qt::CaseInsensitive) == 0) return 3;
  if (n.compare("Change", Qt::CaseInsensitive) == 0) return 4;
  return 1;
}

std::string UserName(const std::string& login, const std::string& first, const std::string& last) {
  // Login "ab" with the names "Ann" and "Lee" gives "ab (Ann  Lee)", two spaces between them; the
  // login stands alone only when both names are empty.
  if (first.empty() && last.empty()) return login;
  return login + " (" + first + "  " + last + ")";
}

}  // namespace

ProjectMembershipDlg::ProjectMembershipDlg(QWidget* parent) : Dialog(PreparedTemplate(), parent) {
  OnCommand(IDC_MEMBERSHIP_ADD, [this] { AddUsers(); });
  OnCommand(IDC_MEMBERSHIP_REMOVE, [this] { RemoveMembers(); });
  OnCommand(IDC_MEMBERSHIP_APPLY, [this] { Apply(); });
  OnCommand(IDC_MEMBERSHIP_CLOSE, [this] { CloseDialog(); });
  // The function itself is passed, not its result, so constructing the dialog does not look up the
  // help file.
  SetHelpContext(kProjectHelpTopic, ProjectHelpFile);
}

// Must come before the dialog opens, since OnInitDialog shows the name and reads the members by
// treeId_. The name is only displayed; the statements go by the id.
void ProjectMembershipDlg::SetProject(const std::string& name, int treeId) {
  name_ = name;
  treeId_ = treeId;
}

hostrel::CSSDBGrid* ProjectMembershipDlg::Users() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_MEMBERSHIP_USERS);
}

hostrel::CSSDBGrid* ProjectMembershipDlg::MembersGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_MEMBERSHIP_MEMBERS);
}

// Flag and Apply button change together here, so the button is enabled just when there is
// something to save.
void ProjectMembershipDlg::SetModified(bool modified) {
  modified_ = modified;
  EnableItem(IDC_MEMBERSHIP_APPLY, modified_);
}

// The order matters: the grids get their columns before they are filled, changes are watched only
// after the fill, and the access test comes last because it reads the filled members grid.
bool ProjectMembershipDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  platform::WaitCursor wait;
  SetItemText(IDC_MEMBERSHIP_PROJECT, name_);
  SetModified(false);
  // The store is taken once at opening, so a later Apply writes to the same one the members were
  // read from.
  const StoreSession session = StoreSession::Current();
  connect_ = session.connect;
  databases_ = session.databases;
  SetGridCaption(Users(), kUsersCaption);
  SetGridCaption(MembersGrid(), kMembersCaption);
  for (hostrel::CSSDBGrid* grid : {Users(), MembersGrid()}) {
    grid->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    hostrel::AddColumn(grid, "", 0, -1, -1);
    hostrel::AddColumn(grid, "Name", 1, -1, -1);
    hostrel::AddColumn(grid, grid == Users() ? "Privlilege" : "Privilege", 1, -1, -1);
    // Every column starts locked; MemberRowClicked opens the privilege column when the current row
    // allows it.
    for (int c = 0; c < 3; ++c) hostrel::LockGridColumn(grid, c, 1);
  }
  // These words are what PrivilegeCode turns back into numbers and what Apply looks for, so a
  // change here has to be made there too.
  for (const char* name : {"Read", "Write", "Change", "Admin"}) hostrel::AddColumnComboItem(MembersGrid(), 2, name);
  // The lock holds for a whole column, not a cell, so it must be set anew whenever the row
  // changes, by a press or by a move of the current cell.
  QObject::connect(MembersGrid()->Table(), &QTableView::pressed, this,
                   [this](const QModelIndex& index) { MemberRowClicked(index.row()); });
  QObject::connect(MembersGrid(), &hostrel::CSSDataWidget::RowColChange, this,
                   [this] { MemberRowClicked(hostrel::GetGridRow(MembersGrid())); });
  FillUsers();
  FillMembers();
  // A privilege the user chose in a member's cell (its editor holds the
  // focus) is a change to save; the grid's own fills and repaints are not.
  QObject::connect(MembersGrid()->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
    QWidget* focus = QApplication::focusWidget();
    if (!readOnly_ && focus && MembersGrid()->Table()->viewport()->isAncestorOf(focus)) SetModified(true);
  });

  const int user = ledgerin::GetCurrentUserId();
  // The global connection may already be in use by a caller; it is closed again only if it was not
  // open before.
  const bool wasOpen = ledgerin::GlobalConnection() != nullptr;
  ledgerin::OpenConnection();
  const bool writeAccess = ledgerin::VerifyPrivilege(user, "Write Access") != 0;
  if (!wasOpen) ledgerin::CloseConnection();
  bool admin = false;
  hostrel::CSSDBGrid* members = MembersGrid();
  // The user's right to edit this project is read from the grid, so it counts only if the user's
  // own row is listed there.
  for (long row = 0; row < members->GetRows(); ++row)
    if (std::atoi(members->CellText(row, 0).c_str()) == user &&
        QString::fromStdString(members->CellText(row, 2)).compare("Admin", Qt::CaseInsensitive) == 0)
      admin = true;
  // User 1 can always edit; anyone else needs both the general write access and an Admin row. A
  // user with write access who is listed as "Write" gets a read-only dialog.
  readOnly_ = user != 1 && (!writeAccess || !admin);
  if (readOnly_) {
    for (int id : {IDC_MEMBERSHIP_APPLY, IDC_MEMBERSHIP_REMOVE, IDC_MEMBERSHIP_ADD}) EnableItem(id, false);
  }
  return true;
}

void ProjectMembershipDlg::FillUsers() {
  hostrel::CSSDBGrid* users = Users();
  // These ids limit what Apply may delete, so the set must match the users put into the grid.
  listable_.clear();
  if (!ledgerin::OpenConnection()) return;
  hostrel::SSAddItem(users, kEveryoneRow, -1);
  std::string login, first, last;
  long id = 0;
  // Each call yields the next user until it returns false.
  while (ledgerin::GetUsers(ledgerin::GetCompanyID(), login, first, last, &id)) {
    listable_.insert(static_cast<int>(id));
    // The same three cells as in the members grid, so a row can be copied across with Read as its
    // starting privilege.
    hostrel::SSAddItem(users, (itos(id) + "\t" + UserName(login, first, last) + "\tRead").c_str(), -1);
  }
  ledgerin::CloseConnection();
}

void ProjectMembershipDlg::FillMembers() {
  hostrel::CSSDBGrid* members = MembersGrid();
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return;
  {
    // The block ends this recordset before the next one opens on the same database.
    shared::CRecordset rs(&db);
    char sql[256];
    std::snprintf(sql, sizeof sql, "SELECT Shared FROM &1.tblObjectTree WHERE NumericID = %d", treeId_);
    if (rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, databases_))) {
      std::string shared;
      // Any Shared value other than 0 puts the "<Everyone>" row first. A failed read is reported,
      // and the members are still listed.
      if (!rs.IsEOF() && rs.GetFieldValue(short{0}, shared) && std::atoi(shared.c_str()) != 0)
        hostrel::SSAddItem(members, kEveryoneRow, -1);
    } else if (rs.LastException().IsSet()) {
      shared::Error("Failed to establish database connection: " + rs.LastException().m_strError, kMembershipCaption);
    }
  }
  const int company = ledgerin::GetCompanyID();
  char tree[32], companyText[32];
  std::snprintf(tree, sizeof tree, "%i", treeId_);
  std::snprintf(companyText, sizeof companyText, "%i", company);
  // Company 1 sees every member but user 1, as its users grid lists them.
  const std::string sql =
      company == 1
          ? std::string("SELECT People.NumericID, People.LoginName, People.FName, People.LName, "
                        "ProjectPrivilege.Privilege FROM &1.tblPeople People , &2.tblProjectPrivilege ProjectPrivilege "
                        "WHERE ProjectPrivilege.TreeID = ") +
                tree + " AND People.NumericID = ProjectPrivilege.UserID AND People.NumericID != 1 ORDER BY People.LoginName"
          : std::string("SELECT People.NumericID, People.LoginName, People.FName, People.LName, "
                        "ProjectPrivilege.Privilege FROM &1.tblPeople People, &2.tblProjectPrivilege ProjectPrivilege "
                        "WHERE ProjectPrivilege.TreeID = ") +
                tree + " AND People.NumericID = ProjectPrivilege.UserID AND People.CompanyID = " + companyText +
                " ORDER BY People.LoginName";
  shared::CRecordset rs(&db);
  // KivConfig goes in front, so here &1 names the database of the people and &2 the project's,
  // which is &1 in the other statements.
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, "KivConfig," + databases_))) {
    if (rs.LastException().IsSet())
      shared::Error("Database Error: " + rs.LastException().m_strError, kMembershipCaption);
    return;
  }
  while (!rs.IsEOF()) {
    std::string texts[5];
    for (short c = 0; c < 5; ++c) {
      rs.GetFieldValue(c, texts[c]);
      shared::Trim(texts[c]);
    }
    // The texts follow the order of the SELECT: id, login, first name, last name, privilege code.
    // The id goes into cell 0, where the later tests and the save read it.
    hostrel::SSAddItem(
        members, (texts[0] + "\t" + UserName(texts[1], texts[2], texts[3]) + "\t" + PrivilegeName(texts[4])).c_str(),
        -1);
    // Without this exit a failed step forward could list the same row over and over.
    if (!rs.MoveNext()) break;
  }
}

void ProjectMembershipDlg::MemberRowClicked(long row) {
  hostrel::CSSDBGrid* members = MembersGrid();
  // Row -1, a row past the end and the "<Everyone>" row with id 0 all lock the column; sharing is
  // stored as a flag, so it has no privilege to choose.
  const bool editable = !readOnly_ && row >= 0 && row < members->GetRows() &&
                        std::atoi(members->CellText(row, 0).c_str()) != 0;
  hostrel::LockGridColumn(members, 2, editable ? 0 : 1);
}

void ProjectMembershipDlg::AddUsers() {
  if (readOnly_) return;
  // Only a copy that reports success marks the data as changed, so pressing Add to no effect
  // leaves Apply disabled.
  if (hostrel::CopyGridItems(Users(), MembersGrid(), 0, nullptr, kMembershipCaption)) SetModified(true);
}

void ProjectMembershipDlg::RemoveMembers() {
  if (readOnly_) return;
  if (hostrel::RemoveGridItems(MembersGrid(), nullptr)) SetModified(true);
}

// Returns 1 when the data is saved or nothing had changed, and 0 when the save was refused or
// failed; modified_ then stays set, so the user can try again. CloseDialog depends on this result.
int ProjectMembershipDlg::Apply() {
  if (!modified_) return 1;
  if (readOnly_) return 0;
  hostrel::CSSDBGrid* members = MembersGrid();
  bool admin = false;
  bool everyone = false;
  for (long row = 0; row < members->GetRows(); ++row) {
    if (members->CellText(row, 2) == "Admin") admin = true;
    if (std::atoi(members->CellText(row, 0).c_str()) == 0) everyone = true;
  }
  // Apart from user 1, OnInitDialog lets only Admin members edit, so a list without one is refused
  // before the database is touched.
  if (!admin) {
    shared::Error("At least one member must have the Admin Privilege", kMembershipCaption);
    return 0;
  }
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return 0;
  std::string listed;
  // Ids 4 and 9 give "4, 9". An empty set skips the DELETE, because "IN ()" is not valid SQL.
  for (int id : listable_) listed += (listed.empty() ? "" : ", ") + itos(id);
  const std::string tree = itos(treeId_);
  // From here ok carries the state: each step runs only if the ones before it succeeded, and the
  // first failure ends in the rollback.
  bool ok = db.BeginTrans();
  // Only the rows of users this dialog lists are replaced.
  if (ok && !listed.empty())
    ok = db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblProjectPrivilege WHERE TreeID = " + tree +
                                             " AND UserID != 1 AND UserID IN (" + listed + ")",
                                         databases_));
  for (long row = 0; ok && row < members->GetRows(); ++row) {
    const int user = std::atoi(members->CellText(row, 0).c_str());
    // Id 0 is saved as the shared flag below, and the row of user 1 was spared by the DELETE, so
    // neither is inserted here.
    if (user == 0 || user == 1) continue;
    ok = db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblProjectPrivilege (TreeID, UserID, Privilege) VALUES (" +
                                             tree + "," + itos(user) + "," +
                                             itos(PrivilegeCode(members->CellText(row, 2))) + ")",
                                         databases_));
  }
  char update[128];
  // The text stays below 70 characters even with the longest id, so the buffer holds it; FormatSQL
  // puts in the database name afterwards.
  std::snprintf(update, sizeof update, "UPDATE &1.tblObjectTree SET shared = %d WHERE NumericID = %d", everyone ? 1 : 0,
                treeId_);
  if (ok) ok = db.ExecuteSQL(shared::FormatSQL(update, databases_));
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    // Copied before the rollback, which could replace the exception that explains the failure.
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    shared::Error("Failed to establish database connection: " + error, kMembershipCaption);
    return 0;
  }
  // Reached only after the commit, so the flag never drops while changes are unsaved.
  SetModified(false);
  return 1;
}

void ProjectMembershipDlg::CloseDialog() {
  if (modified_) {
    const int answer =
        shared::YesNo("Data has been Changed.\n Would you like to save your changes?", kMembershipCaption);
    // After Yes, a failed save keeps the dialog open with its changes; with any other answer they
    // are dropped.
    if (answer == platform::IDYES && !Apply()) return;
  }
  // The result is IDCANCEL even after a save, so a caller cannot tell from it whether anything was
  // written.
  EndDialog(platform::IDCANCEL);
}

void ProjectMembershipDlg::OnCancel() {
  // Cancelling takes the same way as the Close button, so unsaved changes are asked about here
  // too.
  CloseDialog();
}

}  // namespace hierarchy
