// Production issues of an object: the Issue Tracking dialog that lists them,
// the dialog that adds, shows and edits one, and the on-hold test.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"
#include "processing/Processing.h"
#include "processing/processing/SqlValues.h"

namespace processing {

namespace {

using platform::ui::ControlKind;
using platform::ui::Dialog;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Every SQL statement in these dialogs and in the on-hold test is written with &1 before its table
// names, and FormatSQL is handed this name to fill it. Statements are joined together first and
// formatted last, so a table name taken from an array may carry its own &1.
constexpr const char* kProduction = "KIVProduction";

// Issue Tracking dialog (template 135).
enum : int {
  // A label with an id of its own, because its text is replaced by the object's type name when the
  // dialog opens. The plain captions share IDC_STATIC and are not addressed again.
  IDC_OBJECT_TYPE = 1053,
  IDC_BARCODE = 1019,
  IDC_CURRENT_STATE = 1054,
  IDC_ADD = 1012,
  IDC_VIEW = 1043,
  IDC_EDIT = 1044,
  IDC_DELETE = 1045,
  IDC_ISSUE_LIST = 1041,
};
// Issue edit dialog (template 137).
enum : int {
  IDC_ISSUE_CODE = 1046,
  IDC_ENTERED_BY = 1049,
  IDC_DATE_TIME = 1050,
  IDC_STATUS = 1052,
  IDC_DETAILS = 1051,
};
constexpr int kIssueTrackingHelp = 72;

// The mode picks the title, which controls are enabled and what OK does: add inserts a row, edit
// updates one, view writes nothing.
enum EditMode : int { kAddMode = 0, kViewMode = 1, kEditMode = 2 };

// The grid is a custom control found through IDC_ISSUE_LIST. Its columns are not part of the
// template but are added in OnInitDialog.
const DialogTemplate kTrackingTemplate{"Issue Tracking",
                                       0,
                                       0,
                                       {{IDC_OBJECT_TYPE, ControlKind::Label, "Object Type"},
                                        {IDC_BARCODE, ControlKind::ReadOnlyEdit},
                                        {IDC_STATIC, ControlKind::Label, "Current State"},
                                        {IDC_CURRENT_STATE, ControlKind::ReadOnlyEdit},
                                        {IDC_STATIC, ControlKind::Label, "Issue List"},
                                        {IDC_ISSUE_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                        {IDC_ADD, ControlKind::PushButton, "&Add"},
                                        {IDC_VIEW, ControlKind::PushButton, "&View"},
                                        {IDC_EDIT, ControlKind::PushButton, "&Edit"},
                                        {IDC_DELETE, ControlKind::PushButton, "&Delete"},
                                        {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                        {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// The Entered By and Date / Time boxes are read-only, yet the save code reads their text back, so
// they also carry the stamp to be stored. WantReturn lets the Return key start a new line in the
// details instead of pressing the default OK button.
const DialogTemplate kEditTemplate{"Issue",
                                   0,
                                   0,
                                   {{IDC_STATIC, ControlKind::Label, "Issue Code"},
                                    {IDC_ISSUE_CODE, ControlKind::DropDownList},
                                    {IDC_STATIC, ControlKind::Label, "Entered By"},
                                    {IDC_ENTERED_BY, ControlKind::ReadOnlyEdit},
                                    {IDC_STATIC, ControlKind::Label, "Date / Time"},
                                    {IDC_DATE_TIME, ControlKind::ReadOnlyEdit},
                                    {IDC_STATIC, ControlKind::Label, "Status"},
                                    {IDC_STATUS, ControlKind::DropDownList},
                                    {IDC_STATIC, ControlKind::Label, "Issue Details"},
                                    {IDC_DETAILS, ControlKind::MultiLineEdit, "", platform::ui::WantReturn},
                                    {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                    {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// The category whose codes each kind offers; -1: none.
int CategoryOf(int kind) {
  // These numbers are compared with tblIssueCodes.CategoryID in FillCodes, so they must match the
  // ids kept in that table.
  switch (kind) {
    case kPlate:
      return 8;
    case kSlide:
      return 2;
    case kSample:
      return 5;
    case kBatch:
      return 12;
    default:
      return -1;
  }
}

// The words shown in the list's Status column. They are display text only: the stored value is the
// number, and a number outside 0 to 2 gives an empty cell.
std::string StatusWord(int status) {
  switch (status) {
    case 0:
      return "OPEN";
    case 1:
      return "REVIEW";
    case 2:
      return "CLOSED";
    default:
      return "";
  }
}

// Reads leading decimal digits: "12" gives 12, while empty text or text without a number gives 0.
// Callers rely on that 0, for instance to treat a missing status as open or an empty grid cell as
// no issue.
int IntOf(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Takes the text by value because shared::Trim changes its argument in place; the caller's string
// stays as it was.
std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

std::string Connect() {
  std::string connect;
  ledgerin::GetConnectString(connect);
  return connect;
}

// The issue administrator is the user who logged on as "Arrabel".
bool IsIssueAdministrator() {
  // GetLoginName fills three strings at once; only the login decides here.
  std::string login, fullName, barcode;
  ledgerin::GetLoginName(login, fullName, barcode);
  return shared::_StringCompare(login, "Arrabel", false);
}

// Who stamps an issue: the full name and the login in parentheses.
std::string CurrentUserText() {
  std::string login, fullName, barcode;
  ledgerin::GetLoginName(login, fullName, barcode);
  return fullName + " (" + login + ")";
}

void ShowDriverText(const shared::CDBException& e) {
  shared::Error(e.m_strError);
}

// Shows one issue in one of three modes. OnInitDialog fills the controls, from the stored row
// unless adding, and OnOK writes them back by AddIssue or SaveIssue. The controls hold the data in
// between; the class itself keeps only the object, the mode, the issue id and the code list.
class CIssueEditDlg : public Dialog {
 public:
  // The connect string is fetched once here and reused for each connection that the dialog opens.
  CIssueEditDlg(const SIssueObject& object, int mode, bool administrator)
      : Dialog(kEditTemplate), object_(object), mode_(mode), administrator_(administrator), connect_(Connect()) {}

  // Must be called before DoModal in view and edit mode, since OnInitDialog loads the row by this
  // id and SaveIssue updates by it. Add mode leaves it at -1 and picks an id when storing.
  void SetIssueID(int id) { issueId_ = id; }

 protected:
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    SetTitle(mode_ == kAddMode ? "Add Issues" : mode_ == kViewMode ? "View Issues" : "Edit Issues");
    // The position in this list is the stored status id: 0 open, 1 review, 2 closed. LoadIssue,
    // SaveIssue and the stamps all index by it, so entries must not be reordered or sorted.
    for (const char* status : {"OPEN", "FOR REVIEW", "CLOSED"}) AddString(IDC_STATUS, status);
    int codeId = -1;
    if (mode_ == kAddMode) {
      // A new issue starts as open, and the status list is disabled in add mode, so the user can't
      // choose another.
      SetCurSel(IDC_STATUS, 0);
      SetItemText(IDC_DATE_TIME, ledgerin::GetCurDateTime());
      SetItemText(IDC_ENTERED_BY, CurrentUserText());
    } else {
      // The row is read before the codes are listed, because FillCodes needs the stored code id to
      // select its entry.
      codeId = LoadIssue();
    }
    FillCodes(codeId);
    // The code can be chosen for a new issue, but afterwards only an administrator may change it.
    // Any other user in edit mode can still change the status and the details.
    EnableItem(IDC_ISSUE_CODE, mode_ == kAddMode || (mode_ == kEditMode && administrator_));
    EnableItem(IDC_STATUS, mode_ == kEditMode);
    SetItemReadOnly(IDC_DETAILS, mode_ == kViewMode);
    return true;
  }

  // View mode passes both branches and stores nothing, but still ends with IDOK.
  void OnOK() override {
    if (mode_ == kAddMode)
      AddIssue();
    else if (mode_ == kEditMode)
      SaveIssue();
    // Closes with OK whatever was stored, so that the list is read again.
    EndDialog(platform::IDOK);
  }

 private:
  // Shows the stored issue; its code id, or -1.
  int LoadIssue() {
    // Declared before the recordset that points to it, so that it is destroyed after it on every
    // return path.
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return -1;
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT IssueID, IssueCodeID, stateID, customerID, objectID, objectTypeID, statusID, OpenDate, OpenBy, "
        "ReviewDate, ReviewBy, CloseDate, CloseBy, details FROM &1.tblProdIssues WHERE IssueID = " +
            std::to_string(issueId_),
        kProduction);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      ShowDriverText(rs.LastException());
      return -1;
    }
    if (rs.IsEOF()) return -1;
    std::string code, status, details;
    shared::CDBVariant dates[3];
    std::string by[3];
    // Fields are read by position in the SELECT: 1 is the code id and 6 the status. Once a read
    // fails, ok stops the later ones, so the error shown belongs to the first failure.
    bool ok = rs.GetFieldValue(1, code) && rs.GetFieldValue(6, status);
    // Each status has a date and a user column side by side. For i = 1 this reads columns 9 and
    // 10, ReviewDate and ReviewBy, so that dates and by are indexed by status id.
    for (short i = 0; ok && i < 3; ++i)
      ok = rs.GetFieldValue(static_cast<short>(7 + 2 * i), dates[i]) &&
           rs.GetFieldValue(static_cast<short>(8 + 2 * i), by[i]);
    ok = ok && rs.GetFieldValue(13, details);
    if (!ok) {
      ShowDriverText(rs.LastException());
      return -1;
    }
    const int statusId = IntOf(status);
    // A status outside 0 to 2 has no list entry, so nothing is selected.
    SetCurSel(IDC_STATUS, statusId >= 0 && statusId <= 2 ? statusId : -1);
    SetItemText(IDC_DETAILS, details);
    if (statusId >= 0 && statusId <= 2) {
      // Shows who set the present status and when, not who opened the issue: with status 2 these
      // are CloseBy and CloseDate.
      SetItemText(IDC_ENTERED_BY, by[statusId]);
      SetItemText(IDC_DATE_TIME, shared::DBVDateTimeToString(dates[statusId], true));
    }
    // Handed to FillCodes, which looks it up among the codes offered for the object's kind.
    return IntOf(code);
  }

  // Lists the codes of the object's kind and selects the one of codeId, or
  // else the first.
  void FillCodes(int codeId) {
    // The vector and the drop-down list are emptied and filled together, because a list position
    // is used as an index into codes_.
    codes_.clear();
    ResetContent(IDC_ISSUE_CODE);
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return;
    shared::CRecordset rs(&db);
    // SQL Server listed them in key order without being asked.
    const std::string sql = shared::FormatSQL(
        "SELECT IssueCodeID, Description FROM &1.tblIssueCodes WHERE ObjectTypeID  = " + std::to_string(object_.Type) +
            " AND CategoryID= " + std::to_string(CategoryOf(object_.Type)) + " ORDER BY IssueCodeID",
        kProduction);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      ShowDriverText(rs.LastException());
      return;
    }
    // An entry goes into the vector and the list in the same pass, keeping both in step. A failed
    // read ends the loop, but the entries already added stay usable.
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::string id, description;
      if (!rs.GetFieldValue(0, id) || !rs.GetFieldValue(1, description)) break;
      codes_.emplace_back(IntOf(id), Trimmed(description));
      AddString(IDC_ISSUE_CODE, codes_.back().second);
    }
    // Covers a failed field read as well as a failed step to the next row, since both leave
    // through the end of the loop.
    if (rs.LastException().IsSet()) ShowDriverText(rs.LastException());
    // Without codes nothing is selected; SelectedCode then gives -1, and neither AddIssue nor
    // SaveIssue writes a row.
    int selected = codes_.empty() ? -1 : 0;
    // With ids 3, 7 and 9 listed, a codeId of 7 selects position 1. A codeId of -1, as passed for
    // a new issue, finds no match and keeps position 0.
    for (std::size_t i = 0; i < codes_.size(); ++i)
      if (codes_[i].first == codeId) {
        selected = static_cast<int>(i);
        break;
      }
    SetCurSel(IDC_ISSUE_CODE, selected);
  }

  // The code id of the selected entry, or -1 when none of the listed is.
  int SelectedCode() const {
    const int index = GetCurSel(IDC_ISSUE_CODE);
    if (index < 0 || index >= static_cast<int>(codes_.size())) return -1;
    return codes_[index].first;
  }

  // The largest present id plus 1; 0 when it cannot be read.
  int NewIssueId() {
    // Opens its own connection, which leaves the last exception of AddIssue's connection untouched
    // between attempts.
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return 0;
    shared::CRecordset rs(&db);
    std::string max;
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT MAX(issueID) FROM &1.tblProdIssues", kProduction),
                 shared::CRecordset::readOnly) ||
        (!rs.IsEOF() && !rs.GetFieldValue(0, max))) {
      ShowDriverText(rs.LastException());
      return 0;
    }
    // A largest id of 41 gives 42. MAX over an empty table still returns one row, holding NULL,
    // which reads as 0 and makes the first id 1. A real id is therefore at least 1, leaving 0 free
    // to mean failure.
    return IntOf(max) + 1;
  }

  // Two users adding at once can read the same largest id: the insert that
  // meets the other's row takes the next largest id and tries again, so that
  // both keep their text.
  void AddIssue() {
    // This text was set when the dialog opened, so OpenDate is that moment and not the moment OK
    // was pressed.
    const std::string dateTime = ItemText(IDC_DATE_TIME);
    const std::string enteredBy = ItemText(IDC_ENTERED_BY);
    std::string details = ItemText(IDC_DETAILS);
    // Has to run before the statement is built, because the details are placed between quotes
    // written by hand there, while the other texts go through QuotedText.
    shared::PreProcess(details);
    const int code = SelectedCode();
    // No code selected means no insert; the dialog still closes.
    if (code < 0) return;
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return;
    constexpr int kAttempts = 20;
    // The id is read afresh on every attempt, so a retry sees the row that took the earlier one.
    // The limit of 20 ends the loop if the collisions don't stop.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const int id = NewIssueId();
      if (id <= 0) return;
      // The review and close columns start as NULL; SaveIssue fills them when the issue reaches
      // that status. The state stored is the object's current one, so the issue remembers where it
      // was raised.
      const std::string sql = shared::FormatSQL(
          "INSERT INTO &1.tblProdIssues  (issueID, issueCodeID, stateID, customerID, objectID, ObjectTypeID, "
          "statusID, openDate, openBy, reviewDate, reviewBy, closeDate, closeBy, Details) VALUES(" +
              std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(object_.CurState) + "," +
              QuotedText(object_.CustomerID) + "," + std::to_string(object_.NumericID) + "," +
              std::to_string(object_.Type) + "," + std::to_string(std::max(GetCurSel(IDC_STATUS), 0)) + "," +
              shared::ToDate(dateTime) + "," + QuotedText(enteredBy) + ",NULL,NULL,NULL,NULL,'" + details + "')",
          kProduction);
      // The normal way out: a stored row leaves without a message.
      if (db.ExecuteSQL(sql)) return;
      if (db.LastException().m_strState != "23505") break;  // not the key taken by another
    }
    // Reached after an error other than a taken key, or after the last attempt; in both cases the
    // exception is that of the latest insert.
    ShowDriverText(db.LastException());
  }

  void SaveIssue() {
    // The stamp is renewed at saving time, replacing what LoadIssue showed. It passes through the
    // two read-only boxes, which are read back when the statement is built.
    SetItemText(IDC_DATE_TIME, ledgerin::GetCurDateTime());
    SetItemText(IDC_ENTERED_BY, CurrentUserText());
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return;
    std::string details = ItemText(IDC_DETAILS);
    shared::PreProcess(details);
    const int code = SelectedCode();
    if (code < 0) return;
    // No selection gives -1, which becomes 0, so the index into kStamp stays within 0 to 2.
    const int status = std::max(GetCurSel(IDC_STATUS), 0);
    static const char* const kStamp[] = {
        " OpenDate=%s,  OpenBy=", " ReviewDate=%s,  ReviewBy=", " CloseDate=%s,  CloseBy="};
    // Only the column pair of the chosen status is written; the other stamps keep their values.
    // For status 1 the text is " ReviewDate=%s,  ReviewBy=": the date expression replaces %s here,
    // and the quoted user is appended in the UPDATE. Saving an issue that stays open therefore
    // stamps OpenDate and OpenBy anew.
    std::string stamp = kStamp[status];
    stamp.replace(stamp.find("%s"), 2, shared::ToDate(ItemText(IDC_DATE_TIME)));
    const std::string sql =
        shared::FormatSQL("UPDATE &1.tblProdIssues SET issueCodeID = " + std::to_string(code) +
                              ",  statusID= " + std::to_string(status) + ",  details = '" + details + "', " + stamp +
                              QuotedText(ItemText(IDC_ENTERED_BY)) + " WHERE issueID = " + std::to_string(issueId_),
                          kProduction);
    if (!db.ExecuteSQL(sql)) ShowDriverText(db.LastException());
  }

  SIssueObject object_;
  int mode_;
  int issueId_ = -1;
  bool administrator_;
  std::string connect_;
  // Code id and description, in the order of the drop-down list; the position there is the index
  // here.
  std::vector<std::pair<int, std::string>> codes_;
};

// Lists the issues of one object and opens CIssueEditDlg for them. FillList is the centre: it runs
// at opening and after each dialog that ended with OK or each completed deletion, reloads the grid
// from the database and sets the buttons to match. The flags given at construction limit adding,
// editing and viewing; the administrator passes all three limits and alone may delete.
class CIssueTrackingDlg : public Dialog {
 public:
  CIssueTrackingDlg(const SIssueObject& object, int flags)
      : Dialog(kTrackingTemplate),
        object_(object),
        allowAdd_((flags & kIssueAdd) != 0),
        allowEdit_((flags & kIssueEdit) != 0),
        allowView_((flags & kIssueView) != 0),
        administrator_(IsIssueAdministrator()),
        connect_(Connect()) {
    // The handlers test the rights again themselves, so they don't depend on the buttons being
    // disabled.
    OnCommand(IDC_ADD, [this] { OnAdd(); });
    OnCommand(IDC_VIEW, [this] { OnViewOrEdit(kViewMode); });
    OnCommand(IDC_EDIT, [this] { OnViewOrEdit(kEditMode); });
    OnCommand(IDC_DELETE, [this] { OnDelete(); });
    SetHelpContext(kIssueTrackingHelp, &HelpFile);
  }

 protected:
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    SetItemText(IDC_OBJECT_TYPE, object_.TypeName);
    SetItemText(IDC_BARCODE, object_.Barcode);
    if (hostrel::CSSDBGrid* grid = Grid()) {
      // In this mode the grid holds the rows given to it by SSAddItem rather than reading a data
      // source, so FillList has to remove the old ones itself.
      grid->SetDataMode(hostrel::CSSDBGrid::AddItemMode);
      // The column order must match the order in which FillList joins the cells. The first column
      // holds the issue id, whatever its caption, and SelectedIssue reads it from there.
      for (const char* caption : {"NumericID", "Status", "Category", "State", "Issue Code", "Description"})
        hostrel::AddColumn(grid, caption, 1, -1, -1);
    }
    ShowCurrentState();
    FillList();
    return true;
  }

 private:
  // May be null, so callers test the pointer before using the grid.
  hostrel::CSSDBGrid* Grid() const { return ItemAs<hostrel::CSSDBGrid>(IDC_ISSUE_LIST); }

  void ShowCurrentState() {
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return;
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT Name FROM &1.tblStates WHERE StateID = " + std::to_string(object_.CurState),
                                   kProduction),
                 shared::CRecordset::readOnly)) {
      shared::Error(rs.LastException().m_strError);
      return;
    }
    std::string name;
    for (; !rs.IsEOF(); rs.MoveNext())
      if (!rs.GetFieldValue(0, name)) break;
    if (rs.LastException().IsSet()) {
      shared::Error(rs.LastException().m_strError);
      return;
    }
    // Without a matching row the name is empty and the box is blank. After an error the function
    // has already returned and the box is left alone.
    SetItemText(IDC_CURRENT_STATE, name);
  }

  void FillList() {
    hostrel::CSSDBGrid* grid = Grid();
    if (!grid) return;
    while (grid->GetRows() > 0) grid->RemoveItem(0);
    rows_ = 0;
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) return;
    shared::CRecordset rs(&db);
    // The (+) marks an outer join on the state table, so an issue whose state has no row there is
    // still listed, with an empty state. Codes and categories are joined plainly, so an issue
    // needs both to appear. Sorting by status puts open issues before reviewed and closed ones.
    const std::string sql = shared::FormatSQL(
        "SELECT PI.IssueID, PI.StatusID, CATS.Name, STATE.Name, CODES.Description, PI.Details FROM &1.tblIssueCodes "
        "CODES, &1.tblIssueCategories CATS, &1.tblProdIssues PI, &1.tblStates STATE WHERE STATE.StateID  (+)= "
        "PI.StateID AND   STATE.Type     (+)= PI.ObjectTypeID AND   PI.ObjectID= " +
            std::to_string(object_.NumericID) + " AND   PI.ObjectTypeID= " + std::to_string(object_.Type) +
            " AND   PI.CustomerID = " + QuotedText(object_.CustomerID) +
            " AND   PI.IssueCodeID = CODES.IssueCodeID AND   CATS.CategoryID= CODES.CategoryID ORDER BY PI.StatusID "
            "ASC",
        kProduction);
    if (rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string cell[6];
        bool ok = true;
        for (short i = 0; ok && i < 6; ++i) ok = rs.GetFieldValue(i, cell[i]);
        if (!ok) break;
        // The tab characters separate the grid's cells. The status number is turned into its word
        // here, so the number itself is not in the grid.
        const std::string row = cell[0] + "\t" + StatusWord(IntOf(cell[1])) + "\t" + cell[2] + "\t" + cell[3] + "\t" +
                                Trimmed(cell[4]) + "\t" + Trimmed(cell[5]);
        hostrel::SSAddItem(grid, row.c_str(), -1);
        ++rows_;
      }
    }
    // One test for a failed open, field read or row step. Rows added before a failure stay in the
    // grid and count for the buttons.
    if (rs.LastException().IsSet()) shared::Error(rs.LastException().m_strError);
    const bool any = rows_ > 0;
    // Adding needs no row, so it doesn't depend on the list; the other three act on a selected
    // issue and need at least one.
    EnableItem(IDC_ADD, allowAdd_ || administrator_);
    EnableItem(IDC_VIEW, any && (allowView_ || administrator_));
    EnableItem(IDC_EDIT, any && (allowEdit_ || administrator_));
    EnableItem(IDC_DELETE, any && administrator_);
  }

  // The issue id in the first cell of the current row; 0 after the warning
  // when none is selected.
  int SelectedIssue() {
    hostrel::CSSDBGrid* grid = Grid();
    const long row = grid ? hostrel::GetGridRow(grid) : -1;
    const int id = row < 0 ? 0 : IntOf(hostrel::GetColText(grid, static_cast<int>(row), 0));
    // NewIssueId gives ids from 1 up, so 0 or less covers both an unselected row and a cell
    // without a number.
    if (id <= 0) {
      platform::MessageBox("No issue was selected.\n", "WARNING!", platform::MB_OK);
      return 0;
    }
    return id;
  }

  void OnAdd() {
    if (!(allowAdd_ || administrator_)) return;
    CIssueEditDlg dialog(object_, kAddMode, administrator_);
    if (dialog.DoModal() == platform::IDOK) FillList();
  }

  // Serves two buttons; the mode decides which right is tested and how the edit dialog behaves.
  void OnViewOrEdit(int mode) {
    if (!((mode == kViewMode ? allowView_ : allowEdit_) || administrator_)) return;
    const int id = SelectedIssue();
    if (id <= 0) return;
    CIssueEditDlg dialog(object_, mode, administrator_);
    // Must come before DoModal, which loads the issue by this id.
    dialog.SetIssueID(id);
    if (dialog.DoModal() == platform::IDOK) FillList();
  }

  void OnDelete() {
    if (!administrator_) return;
    const int id = SelectedIssue();
    if (id <= 0) return;
    // The row is deleted for good, so anything but Yes leaves without touching the database.
    if (platform::MessageBox("Are you certain that you want\nto permanently remove this issue?", "WARNING!",
                             platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
      return;
    shared::CDatabase db;
    if (!shared::OpenDb(db, connect_)) {
      platform::MessageBox("Could not remove issue.\nFailed to connect to database.", "WARNING!", platform::MB_OK);
      return;
    }
    if (!db.ExecuteSQL(
            shared::FormatSQL("DELETE FROM &1.tblProdIssues WHERE IssueID = " + std::to_string(id), kProduction))) {
      shared::Error(db.LastException().m_strError);
      return;
    }
    // Closed before the reload, because FillList opens a connection of its own.
    shared::CloseDb(db);
    FillList();
  }

  // A copy, so the dialog doesn't change the caller's object.
  SIssueObject object_;
  bool allowAdd_, allowEdit_, allowView_;
  bool administrator_;
  std::string connect_;
  // Rows added by the latest FillList; tells whether there is an issue to view, edit or delete.
  int rows_ = 0;
};

// Records the open issue on the object's tracking row.
void RecordIssue(const SIssueObject& o, int issueId) {
  static const char* const kTables[] = {"&1.tblPlateProdInfo", "&1.tblKIVProdInfo", "&1.tblProbeProdInfo",
                                        "&1.tblBatchProdInfo"};
  // Keeps the index below within the four tables: type 3 uses kTables[2], tblProbeProdInfo. Any
  // other type is reported and nothing is written.
  if (o.Type < 1 || o.Type > 4) {
    shared::Warning("Unkown Object Type", "WARNING");
    return;
  }
  shared::CDatabase db;
  if (!shared::OpenDb(db, Connect())) return;
  const std::string sql = shared::FormatSQL(
      std::string("UPDATE ") + kTables[o.Type - 1] + " SET issueID = " + std::to_string(issueId) +
          " WHERE Barcode = " + QuotedText(o.Barcode) + " AND CustomerID= " + QuotedText(o.CustomerID),
      kProduction);
  if (!db.ExecuteSQL(sql)) shared::Error(db.LastException().m_strError);
}

}  // namespace

// Returns 0 only for a null object. The 1 says that the dialog was run, not that the user pressed
// OK or changed something.
int IssueDialogEx(SIssueObject* object, int flags) {
  if (!object) return 0;
  CIssueTrackingDlg dialog(*object, flags);
  dialog.DoModal();
  return 1;
}

int IssueDialog(SIssueObject* object) {
  // All bits set allows adding, editing and viewing; deletion still needs the administrator.
  return IssueDialogEx(object, ~0);
}

// An object is on hold when one of its issues is open. The test also writes: it stores the id of
// the open issue it found on the object's tracking row. A failed connection or query gives false,
// the same answer as no open issue.
bool IsObjectOnHold(const SIssueObject* object) {
  if (!object) return false;
  const SIssueObject& o = *object;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Connect())) return false;
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT PI.StatusID, PI.IssueID FROM &1.tblProdIssues PI WHERE PI.ObjectID= " + std::to_string(o.NumericID) +
          " AND   PI.ObjectTypeID= " + std::to_string(o.Type) + " AND   PI.CustomerID = " + QuotedText(o.CustomerID) +
          " ORDER BY StatusID ASC",
      kProduction);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    shared::Error(rs.LastException().m_strError);
    return false;
  }
  // Statuses 1 and 2 give false; 0 and 2 give true at the first row. The loop doesn't stop at a
  // first row with another status, since a NULL status counts as open and some servers, Oracle
  // among them, sort NULL last.
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string status, issue;
    if (!rs.GetFieldValue(0, status) || !rs.GetFieldValue(1, issue)) break;
    // A NULL or unreadable status counts as open.
    if (IntOf(status) == 0) {
      // Recordset before connection, and both before RecordIssue, which opens a connection of its
      // own.
      shared::CloseRs(rs);
      shared::CloseDb(db);
      // The tracking row is found by barcode and customer, so without a customer the update is
      // left out; the answer is true either way.
      if (!o.CustomerID.empty()) RecordIssue(o, IntOf(issue));
      return true;
    }
  }
  if (rs.LastException().IsSet()) shared::Error(rs.LastException().m_strError);
  return false;
}

namespace {

const platform::ExportRegistration kExports[] = {
    {"processing", "IsObjectOnHold", platform::Guarded<&IsObjectOnHold>, 15},
    {"processing", "IssueDialog", platform::Guarded<&IssueDialog>, 16},
    {"processing", "IssueDialogEx", platform::Guarded<&IssueDialogEx>, 17},
};

}  // namespace

}  // namespace processing
