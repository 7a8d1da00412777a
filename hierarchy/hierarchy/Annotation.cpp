// The project annotation dialog. Each save, creation and deletion is one
// transaction on a connection of its own; annotations carry no stamps, so
// the last save wins.

#include "hierarchy/hierarchy/Annotation.h"

#include <QPlainTextEdit>
#include <QTableView>
#include <QHeaderView>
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

// Runs the dialog that lists, shows and edits the annotations of one project node. SetNode comes
// before the dialog runs; OnInitDialog then reads the user's rights, builds the grid and starts an
// asynchronous query, and OnQueryDone selects the first row when it ends. From then on a row
// change leads through MoveToRow to ShowAnnotation, which reads the text in pieces from the detail
// table. The buttons save, create or delete in the database first and then patch the cached rows,
// without a new query. The counter loading_ silences the text and row handlers while code changes
// those controls.
constexpr const char* kGridClass = "SSDataWidgets.SSDBGrid";
// The order is shared by the SELECT list in LoadAnnotations, the captions added in OnInitDialog
// and the tab-separated row built in CreateAnnotation. Moving one column means changing all of
// them.
enum AnnotationColumn : int { kNoteId = 0, kDate, kUser, kUserNumId };

const ui::DialogTemplate& AnnotationTemplate() {
  using K = ui::ControlKind;
  // Built at the first call and kept for the life of the program, so the returned reference stays
  // valid for the dialog base class.
  static const ui::DialogTemplate t{
      kAnnotationCaption,
      340,
      287,
      {
          {IDC_ANNOTATION_PANEL, K::Panel3D, "", 0, 0, {17, 14, 305, 32}},
          {ui::IDC_STATIC, K::Label, "Project Node", 0, 0, {25, 25, 41, 9}},
          {IDC_ANNOTATION_NODE, K::ReadOnlyEdit, "", 0, 0, {71, 23, 82, 14}},
          {IDC_ANNOTATION_FIND, K::PushButton, "Find...", ui::Hidden, 0, {164, 22, 46, 16}},
          {IDC_ANNOTATION_NEW, K::PushButton, "&New", 0, 0, {216, 22, 46, 16}},
          {IDC_ANNOTATION_DELETE, K::PushButton, "&Delete", 0, 0, {268, 22, 46, 16}},
          {IDC_ANNOTATION_TEXT, K::MultiLineEdit, "", ui::WantReturn, 0, {17, 53, 305, 95}},
          {IDC_ANNOTATION_LIST, K::Custom, "", 0, 0, {17, 149, 305, 94}, kGridClass},
          {IDC_ANNOTATION_CLOSE, K::PushButton, "&Close", 0, 0, {110, 257, 49, 16}},
          {IDC_ANNOTATION_APPLY, K::PushButton, "&Apply", 0, 0, {179, 257, 49, 16}},
      }};
  return t;
}

// Called in the constructor's initializer list, so the control library call runs before the base
// class receives a template that names a grid class.
const ui::DialogTemplate& PreparedTemplate() {
  hostrel::AddHOSTRELDynLinkLib();
  return AnnotationTemplate();
}

// Doubles each single quote so the text can stand inside a quoted SQL literal: it's becomes it''s.
// SaveAnnotation applies it to pieces already cut, so the added quotes do not count towards the
// 255 characters and a doubled pair is not divided between two INSERT statements.
std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

}  // namespace

std::vector<std::string> AnnotationPieces(const std::string& text) {
  // Pieces count characters, not bytes: a cut never splits one.
  const QString all = QString::fromStdString(text);
  std::vector<std::string> pieces;
  // For 600 characters this gives 600 / 255 + 1 = 3 pieces, of 255, 255 and 90. An empty text
  // still gives one piece, so saving it writes one detail row.
  const int count = static_cast<int>(all.size()) / kAnnotationPiece + 1;
  for (int i = 0; i < count; ++i) pieces.push_back(all.mid(i * kAnnotationPiece, kAnnotationPiece).toStdString());
  return pieces;
}

CProjectAnnotationDlg::CProjectAnnotationDlg(QWidget* parent) : CBaseDlg(PreparedTemplate(), parent) {
  OnCommand(IDC_ANNOTATION_NEW, [this] { NewCommand(); });
  OnCommand(IDC_ANNOTATION_DELETE, [this] { DeleteCommand(); });
  OnCommand(IDC_ANNOTATION_APPLY, [this] { ApplyCommand(); });
  OnCommand(IDC_ANNOTATION_CLOSE, [this] { CloseCommand(); });
  // Setting the text from code can raise this notification too. Without the test of loading_,
  // merely showing an annotation would mark it as modified and bring up the question about
  // applying changes.
  On(IDC_ANNOTATION_TEXT, ui::Notification::Changed, [this] {
    if (!loading_) SetModified(true);
  });
  SetHelpContext(kProjectHelpTopic, ProjectHelpFile);
}

// Must be called before the dialog runs, because OnInitDialog uses these values for the heading,
// the privilege and the first query. A node id of 0 means there is no node row to look up: the
// description given here is shown, and later checks cover the tree alone.
void CProjectAnnotationDlg::SetNode(const std::string& description, int nodeId, int treeId) {
  description_ = description;
  nodeId_ = nodeId;
  treeId_ = treeId;
}

hostrel::CSSDBGrid* CProjectAnnotationDlg::List() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_ANNOTATION_LIST);
}

// Keeps the flag and the Apply button in step, so the flag should be changed through here and not
// directly.
void CProjectAnnotationDlg::SetModified(bool modified) {
  modified_ = modified;
  EnableItem(IDC_ANNOTATION_APPLY, modified_);
}

long CProjectAnnotationDlg::CurrentRow() const {
  return hostrel::GetGridRow(List());
}

bool CProjectAnnotationDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  platform::WaitCursor wait;
  SetModified(false);
  const StoreSession session = StoreSession::Current();
  connect_ = session.connect;
  databases_ = session.databases;
  const int user = ledgerin::GetCurrentUserId();
  // The privilege check needs the shared connection. It is closed again below if it was not open
  // on entry, so a caller that already had it open keeps it.
  const bool wasOpen = ledgerin::GlobalConnection() != nullptr;
  ledgerin::OpenConnection();
  noWriteAccess_ = !ledgerin::VerifyPrivilege(user, "Write Access");
  if (!wasOpen) ledgerin::CloseConnection();
  privilege_ = GetProjectPrivilege(treeId_, user);

  std::string shown = description_;
  if (nodeId_ != 0) {
    // For a real node the stored description replaces the caller's, which may be out of date. If
    // the query fails or finds no row, the heading stays empty.
    shown.clear();
    shared::CDatabase db;
    if (shared::OpenDb(db, connect_)) {
      shared::CRecordset rs(&db);
      if (rs.Open(shared::CRecordset::forwardOnly,
                  shared::FormatSQL("SELECT Description FROM &1.tblObjectTreeNode WHERE NumericID = " + itos(nodeId_),
                                    databases_))) {
        if (!rs.IsEOF()) rs.GetFieldValue(short{0}, shown);
        shared::Trim(shown);
      } else if (rs.LastException().IsSet()) {
        shared::Error("Database Error: " + rs.LastException().m_strError, kAnnotationCaption);
      }
    }
  }
  SetItemText(IDC_ANNOTATION_NODE, shown);

  hostrel::CSSDBGrid* list = List();
  SetGridCaption(list, "Annotations");
  list->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  // Ties the grid to the cache annotations_. Later code changes the cache and then has the grid
  // rebind or refresh.
  hostrel::ConnectUnboundControl(*list, annotations_);
  // Date-time values with their time of day.
  annotations_.SetDateTimeMode(1);
  for (const char* caption : {"NoteID", "Date", "User", "UserNumID"}) hostrel::AddColumn(list, caption, 1, -1, -1);
  for (int c = 0; c < 4; ++c) hostrel::LockGridColumn(list, c, 1);
  if (QTableView* table = list->Table()) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int column) { SortBy(column); });
  }
  // Setting the row from code may raise this signal as well. MoveToRow sets the row itself, so the
  // loading_ test keeps it from calling itself again.
  QObject::connect(list, &hostrel::CSSDataWidget::RowColChange, this, [this] {
    if (!loading_) MoveToRow(CurrentRow());
  });
  // Set before the load, because LoadAnnotations builds its ORDER BY from it.
  sortColumn_ = 1;
  LoadAnnotations();
  UpdateAnnotationControls();
  return true;
}

void CProjectAnnotationDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Results of another query are ignored; what follows applies to the annotation cache alone.
  if (results != &annotations_) return;
  annotations_.UpdateControlRows();
  if (const std::string error = annotations_.GetError(); !error.empty())
    shared::Error("Database Error: " + error, kAnnotationCaption);
  ShowFirstAnnotation();
}

// The row is set with the handlers silenced and ShowAnnotation is then called directly, so the
// text is read once. With an empty list only the controls are updated, which locks the text and
// the Delete button.
void CProjectAnnotationDlg::ShowFirstAnnotation() {
  if (List()->GetRows() > 0) {
    ++loading_;
    hostrel::SetGridRow(List(), 0);
    --loading_;
    ShowAnnotation();
  }
  UpdateAnnotationControls();
}

// Starts the query and returns before its rows are in; OnQueryDone does the rest. The grid is
// emptied first, so a caller that updates the controls straight afterwards finds no rows. The join
// to the people table leaves out an annotation whose user has no row there.
void CProjectAnnotationDlg::LoadAnnotations() {
  hostrel::CSSDBGrid* list = List();
  ++loading_;
  list->SetRows(0);
  std::string sql =
      "SELECT ProjectAnnotation.AnnotationID, ProjectAnnotation.UpdatedTime, People.LoginName, People.NumericID FROM "
      "&1.tblPeople People , &2.tblProjectAnnotation ProjectAnnotation WHERE ProjectAnnotation.NodeID = " +
      itos(nodeId_) + " AND ProjectAnnotation.TreeID = " + itos(treeId_) +
      " AND People.NumericID = ProjectAnnotation.UserID ";
  // The two sort orders use each other's key as the second key. For a column other than 1 or 2 no
  // ORDER BY is added, and the order is up to the database.
  if (sortColumn_ == 1) sql += " ORDER BY ProjectAnnotation.UpdatedTime DESC, People.LoginName";
  if (sortColumn_ == 2) sql += " ORDER BY People.LoginName, ProjectAnnotation.UpdatedTime DESC";
  // KivConfig is put in front of the database list, which is why the project table is &2 in this
  // statement and &1 in the others.
  annotations_.ASyncOpen("KivConfig," + databases_, sql, list, this);
  --loading_;
}

// Takes the annotation id from the grid's current row and reads its text from the database. A row
// outside the list gives id 0 and an empty text, and SaveAnnotation does nothing for id 0.
void CProjectAnnotationDlg::ShowAnnotation() {
  const long row = CurrentRow();
  hostrel::CSSDBGrid* list = List();
  current_ = row >= 0 && row < list->GetRows() ? std::atoi(list->CellText(row, kNoteId).c_str()) : 0;
  ++loading_;
  SetItemText(IDC_ANNOTATION_TEXT, current_ ? ReadAnnotationText(current_) : std::string());
  --loading_;
}

// Joins the stored pieces in index order, the reverse of AnnotationPieces. The ORDER BY is
// essential, since the pieces are appended as they arrive. When the database cannot be opened or
// the query fails, the result is an empty text.
std::string CProjectAnnotationDlg::ReadAnnotationText(int id) {
  std::string text;
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return text;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT AnnotationID, AnnotationIndex, Annotation FROM &1.tblProjectAnnotationDtls "
                                 "WHERE AnnotationID = " +
                                     itos(id) + " ORDER BY AnnotationIndex",
                                 databases_))) {
    if (rs.LastException().IsSet())
      shared::Error("Database Error: " + rs.LastException().m_strError, kAnnotationCaption);
    return text;
  }
  while (!rs.IsEOF()) {
    std::string piece;
    rs.GetFieldValue(short{2}, piece);
    text += piece;
    if (!rs.MoveNext()) break;
  }
  return text;
}

void CProjectAnnotationDlg::UpdateAnnotationControls() {
  // W stands for no right to write, from either the global or the project privilege; E stands for
  // an empty list.
  const bool W = noWriteAccess_ || privilege_ == kRead;
  hostrel::CSSDBGrid* list = List();
  const bool E = list->GetRows() == 0;
  const long row = CurrentRow();
  const bool own =
      row >= 0 && row < list->GetRows() && std::atoi(list->CellText(row, kUserNumId).c_str()) == ledgerin::GetCurrentUserId();
  // An administrator may edit and delete any user's annotation, while the write privilege below
  // covers just the user's own rows, judged by the UserNumID column.
  if (privilege_ == kAdmin && !W) {
    EnableItem(IDC_ANNOTATION_NEW, true);
    EnableItem(IDC_ANNOTATION_DELETE, true);
    SetItemReadOnly(IDC_ANNOTATION_TEXT, false);
  }
  if (privilege_ == kWrite) {
    if (W) {
      EnableItem(IDC_ANNOTATION_NEW, false);
    } else {
      EnableItem(IDC_ANNOTATION_NEW, true);
      SetItemReadOnly(IDC_ANNOTATION_TEXT, !own);
      EnableItem(IDC_ANNOTATION_DELETE, own);
    }
  } else if (W) {
    EnableItem(IDC_ANNOTATION_NEW, false);
  }
  // Must stay last: it overrides what was enabled above. An administrator with an empty list, for
  // example, gets Delete enabled first and disabled here.
  if (W || E) {
    SetItemReadOnly(IDC_ANNOTATION_TEXT, true);
    EnableItem(IDC_ANNOTATION_DELETE, false);
  }
}

int CProjectAnnotationDlg::CheckTreeAndNode() {
  if (!ledgerin::ObjectExists("tblObjectTree", itos(treeId_), "NumericID")) return -1;
  if (nodeId_ != 0 && !ledgerin::ObjectExists("tblObjectTreeNode", itos(nodeId_), "NumericID")) return -2;
  return 1;
}

bool CProjectAnnotationDlg::StillThere() {
  const int check = CheckTreeAndNode();
  if (check >= 0) return true;
  // The negative code becomes the dialog's result, and TreeDlg::Annotate reads it after DoModal to
  // tell a deleted hierarchy from a deleted node.
  EndDialog(check);
  return false;
}

void CProjectAnnotationDlg::ConfirmApplyAnnotation() {
  if (modified_ && shared::YesNo("You have modified this annotation.\nWould you like to apply your changes?",
                                 kAnnotationCaption) == platform::IDYES)
    SaveAnnotation();
  SetModified(false);
}

void CProjectAnnotationDlg::SaveAnnotation() {
  platform::WaitCursor wait;
  if (!StillThere() || current_ == 0) return;
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return;
  db.SetQueryTimeout(300);
  const std::string id = itos(current_);
  const std::string time = ledgerin::GetCurDateTime();
  bool ok = db.BeginTrans();
  // All old pieces go before the new ones are written, because the number of pieces may change. A
  // text cut from 600 to 100 characters goes from three rows to one, and leftover rows would be
  // read back as part of the text.
  if (ok) ok = db.ExecuteSQL(shared::FormatSQL("DELETE from &1.tblProjectAnnotationDtls WHERE AnnotationID = " + id,
                                               databases_));
  if (ok) {
    shared::SetSessionOption(db.hdbc(), 0, nullptr);
    ok = db.ExecuteSQL(shared::FormatSQL(
        "UPDATE &1.tblProjectAnnotation SET UpdatedTime = '" + time + "' WHERE AnnotationID = " + id, databases_));
  }
  const std::vector<std::string> pieces = AnnotationPieces(ItemText(IDC_ANNOTATION_TEXT));
  for (std::size_t i = 0; ok && i < pieces.size(); ++i) {
    char head[160];
    // Only the fixed head with its two numbers goes through the buffer. The piece is appended as a
    // string, so its length is not bound by the 160 bytes.
    std::snprintf(head, sizeof head,
                  "INSERT INTO &1.tblProjectAnnotationDtls (AnnotationID, AnnotationIndex, Annotation) VALUES ( %d, "
                  "%d, '",
                  current_, static_cast<int>(i));
    ok = db.ExecuteSQL(shared::FormatSQL(std::string(head) + Doubled(pieces[i]) + "')", databases_));
  }
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    // The message is copied before the rollback, which runs on the same database object.
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    shared::Warning("Error: " + error, kAnnotationCaption);
    return;
  }
  const long row = CurrentRow();
  hostrel::CSSDBGrid* list = List();
  if (row >= 0 && row < list->GetRows()) {
    ++loading_;
    // The stored time is put into the cached row, so the list shows it without a new query. The
    // row keeps its place even when the list is sorted by date.
    annotations_.Set(static_cast<int>(row), kDate, time);
    list->Refresh();
    --loading_;
  }
}

void CProjectAnnotationDlg::CreateAnnotation() {
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return;
  db.SetQueryTimeout(300);
  if (!db.BeginTrans()) return;
  // The id is drawn on this connection, inside the open transaction. Zero means that none was
  // obtained.
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumAnnotations", 1, databases_);
  if (id == 0) {
    db.Rollback();
    shared::Error("Database error while creating Annotation.", kAnnotationCaption);
    return;
  }
  const std::string time = ledgerin::GetCurDateTime();
  shared::SetSessionOption(db.hdbc(), 0, nullptr);
  char sql[400];
  std::snprintf(sql, sizeof sql,
                "INSERT INTO &1.tblProjectAnnotation (TreeID, NodeID, AnnotationID, UserID, UpdatedTime) VALUES ( %d, "
                "%d, %d, %d, '%s')",
                treeId_, nodeId_, static_cast<int>(id), ledgerin::GetCurrentUserId(), time.c_str());
  if (!db.ExecuteSQL(shared::FormatSQL(sql, databases_)) || !db.CommitTrans()) {
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    shared::Warning("Error: " + error, kAnnotationCaption);
    return;
  }
  // Set after the commit, so a failed creation leaves the previous annotation current.
  current_ = static_cast<int>(id);
  std::string login, fullName, barcode;
  ledgerin::GetLoginName(login, fullName, barcode);
  // Newest first by date; by login name when the list is sorted by user.
  hostrel::CSSDBGrid* list = List();
  long at = 0;
  // Stops at the first login name that is not smaller. With rows ann, carl, carl and the login
  // carl, the new row goes to index 1, ahead of the user's older ones, as the query's date order
  // within a user would have it.
  if (sortColumn_ == 2) {
    while (at < list->GetRows() && QString::fromStdString(list->CellText(at, kUser))
                                           .compare(QString::fromStdString(login), Qt::CaseInsensitive) < 0)
      ++at;
  } else if (sortColumn_ != 1) {
    at = list->GetRows();
  }
  ++loading_;
  // A position past the last cached row is passed as -1. The row that InsertRow returns, not the
  // wanted position, is used from here on.
  const long row = annotations_.InsertRow(static_cast<int>(at) < annotations_.NumRows() ? static_cast<int>(at) : -1);
  annotations_.UpdateRow(itos(id) + "\t" + time + "\t" + login + "\t" + itos(ledgerin::GetCurrentUserId()),
                         static_cast<int>(row));
  list->ReBind();
  list->SetRows(annotations_.NumRows());
  hostrel::SetGridRow(list, static_cast<int>(row));
  --loading_;
}

void CProjectAnnotationDlg::DeleteAnnotation() {
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return;
  const std::string id = itos(current_);
  bool ok = db.BeginTrans();
  // Detail rows go before the annotation they belong to, in one transaction, so a failure leaves
  // both in place.
  if (ok) ok = db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblProjectAnnotationDtls WHERE AnnotationID = " + id,
                                               databases_));
  if (ok)
    ok = db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblProjectAnnotation WHERE AnnotationID = " + id, databases_));
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    shared::Error("Failed to delete Annotation. " + error, kAnnotationCaption);
    return;
  }
  hostrel::CSSDBGrid* list = List();
  const long row = CurrentRow();
  ++loading_;
  if (row >= 0 && row < list->GetRows()) {
    annotations_.DeleteRow(static_cast<int>(row));
    list->ReBind();
    list->SetRows(annotations_.NumRows());
  }
  --loading_;
  if (list->GetRows() == 0) {
    current_ = 0;
    ++loading_;
    SetItemText(IDC_ANNOTATION_TEXT, "");
    --loading_;
  } else {
    ++loading_;
    // The row that moved up into the gap becomes current, or the new last row if the last one was
    // deleted: with five rows, deleting row 4 leaves four and selects min(4, 3) = 3.
    hostrel::SetGridRow(list, static_cast<int>(std::min<long>(row, list->GetRows() - 1)));
    --loading_;
    ShowAnnotation();
  }
}

void CProjectAnnotationDlg::NewCommand() {
  platform::WaitCursor wait;
  if (!StillThere()) return;
  // Pending changes must be dealt with before CreateAnnotation, because SaveAnnotation writes to
  // current_, which the creation replaces with the new id.
  ConfirmApplyAnnotation();
  CreateAnnotation();
  ++loading_;
  SetItemText(IDC_ANNOTATION_TEXT, "");
  --loading_;
  SetItemReadOnly(IDC_ANNOTATION_TEXT, false);
  FocusItem(IDC_ANNOTATION_TEXT);
  UpdateAnnotationControls();
  SetModified(false);
}

void CProjectAnnotationDlg::DeleteCommand() {
  platform::WaitCursor wait;
  if (List()->GetRows() == 0) return;
  if (!StillThere()) return;
  DeleteAnnotation();
  UpdateAnnotationControls();
  SetModified(false);
}

void CProjectAnnotationDlg::ApplyCommand() {
  if (modified_) SaveAnnotation();
  SetModified(false);
}

void CProjectAnnotationDlg::SortBy(int column) {
  sortColumn_ = column;
  LoadAnnotations();
  UpdateAnnotationControls();
}

// Settles pending changes while current_ still names the annotation being left; ShowAnnotation at
// the end replaces both current_ and the text.
void CProjectAnnotationDlg::MoveToRow(long row) {
  ConfirmApplyAnnotation();
  ++loading_;
  hostrel::SetGridRow(List(), static_cast<int>(row));
  --loading_;
  UpdateAnnotationControls();
  ShowAnnotation();
}

void CProjectAnnotationDlg::CloseCommand() {
  ConfirmApplyAnnotation();
  EndDialog(platform::IDOK);
}

void CProjectAnnotationDlg::OnCancel() {
  // Escape closes without the question.
  EndDialog(platform::IDCANCEL);
}

}  // namespace hierarchy
