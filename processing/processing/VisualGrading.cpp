// The grading dialog of a batch's slides and its visual-grading entry.

#include <QEvent>
#include <QKeyEvent>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "processing/processing/Grading.h"

namespace processing {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Built once on the first call and then shared by the grading dialogs. It holds the controls of
// both visual grading and QC; SetUpControls hides those an entry does not use.
const DialogTemplate& GradingTemplate() {
  static const DialogTemplate t{"Visual Kiv Grading",
                                330,
                                0,
                                {
                                    {IDC_KIV_GRID_CAPTION, ControlKind::Label, "Durovivion"},
                                    {IDC_KIV_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_GRADE_CUSTOMER, ControlKind::RadioButton, "&Customer", platform::ui::Group},
                                    {IDC_GRADE_RESEARCH, ControlKind::RadioButton, "&Research"},
                                    {IDC_GRADE_FAIL, ControlKind::RadioButton, "&Fail"},
                                    {IDC_DROPOUTS_LABEL, ControlKind::Label, "# Dropouts"},
                                    {IDC_DROPOUTS, ControlKind::Edit},
                                    {IDC_MERGES_LABEL, ControlKind::Label, "# Merges"},
                                    {IDC_MERGES, ControlKind::Edit},
                                    {IDC_QC_GROUP, ControlKind::GroupBox, "QC Validation"},
                                    {IDC_VISUAL_GRADE_LABEL, ControlKind::Label, "Visual Grade", 0, IDC_QC_GROUP},
                                    {IDC_VISUAL_GRADE, ControlKind::ReadOnlyEdit, "", 0, IDC_QC_GROUP},
                                    {IDC_QC_GRADE_LABEL, ControlKind::Label, "QC Grade", 0, IDC_QC_GROUP},
                                    {IDC_QC_GRADE, ControlKind::DropDownList, "", 0, IDC_QC_GROUP},
                                    {IDC_REASON_LABEL, ControlKind::Label, "Reason", 0, IDC_QC_GROUP},
                                    {IDC_REASON, ControlKind::Edit, "", 0, IDC_QC_GROUP},
                                    {IDC_SLIDE_STATE_LABEL, ControlKind::Label, "State", 0, IDC_QC_GROUP},
                                    {IDC_SLIDE_STATE, ControlKind::ReadOnlyEdit, "", 0, IDC_QC_GROUP},
                                    {IDC_GRADING_APPLY, ControlKind::PushButton, "Apply", platform::ui::Disabled},
                                    {platform::IDCANCEL, ControlKind::PushButton, "Close"},
                                }};
  return t;
}

// Indexed by the stored grade, so the order is fixed: 0 is For Review and 3 is Failed.
const char* const kVisualGradeNames[] = {"For Review", "Customer", "Research", "Failed"};

// Reads the leading number and ignores what follows; text without digits gives 0, which as a grade
// means not graded yet.
int ToInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Accepts an optional minus and then digits alone: "-12" passes, while "", "-", "+5" and "1 2" do
// not.
bool IsWholeNumber(const std::string& text) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The first message of the driver, without the line end that ends each.
std::string DriverText(const shared::CDBException& e) {
  std::string text = e.m_strError;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Names the function that replaces NULL in the connected database. The flag is read on each call,
// so a statement follows the setting in force when it is built.
const char* NullFunction() {
  return shared::gbOracle.load() ? "NVL" : "IsNull";
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared dialog

CKivGradingDlg::CKivGradingDlg(const char* prefix, QWidget* parent)
    : CBaseDlg(GradingTemplate(), parent), prefix_(prefix) {
  hostrel::CSSDBGrid* grid = Grid();
  const std::pair<const char*, float> columns[] = {{"KivID", 0},          {"#", 30},        {"Barcode", 90},
                                                   {"Duroviv Grade", 90}, {"QC Grade", 90}, {"State", 90},
                                                   {"NumDropouts", 80},   {"NumMerges", 80}};
  int index = 0;
  // The order of the captions must match the fields of the SELECT in LoadSlideList and the column
  // constants, because list and grid address a column by the same index. The id column is added
  // without width, but LoadRow still reads the slide id from it.
  for (auto [caption, width] : columns) {
    hostrel::AddColumn(grid, caption, index == SlideIdCol ? 0 : 1, width, index);
    ++index;
  }
  hostrel::ConnectUnboundControl(*grid, list_);
  OnCommand(IDC_GRADING_APPLY, [this] { ApplyChanges(); });
}

CKivGradingDlg::~CKivGradingDlg() = default;

hostrel::CSSDBGrid* CKivGradingDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_KIV_GRID);
}

// Must succeed before the dialog comes up: OnInitDialog loads nothing while initialised_ is false,
// and a batch id that is not a whole number returns before any member is set.
void CKivGradingDlg::Initialise(const std::string& batchId, const std::string& databaseName,
                                const std::string& customerId, bool editable) {
  // The id goes into the statements as a number: a text that is not one
  // could otherwise change what they do.
  std::string id = batchId;
  shared::Trim(id);
  if (!IsWholeNumber(id)) return;
  // Turning the text into a number and back leaves plain digits for the SQL, so "007" becomes "7".
  batchId_ = std::to_string(ToInt(id));
  databaseName_ = databaseName;
  customerId_ = customerId;
  editable_ = editable;
  userId_ = ledgerin::GetCurrentUserId();
  ledgerin::GetConnectString(connect_);
  dirty_ = false;
  initialised_ = true;
}

bool CKivGradingDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  if (!initialised_) return true;
  platform::WaitCursor wait;
  Grid()->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  // Comes before the list is loaded, because the visual entry creates missing grading rows here
  // and LoadSlideList can show only slides that have one.
  if (!Precondition()) {
    shared::Info("This batch has not been visually graded", "No KIVs ready for QC!");
    EndDialog(platform::IDCANCEL);
    return true;
  }
  SetUpControls();
  LoadSlideList();
  if (rows_ > 0) LoadRow(0);
  return true;
}

// Fills the grid from the grading rows joined to the production rows of the same slide and
// customer. It is an inner join, so a slide missing from either table does not appear.
void CKivGradingDlg::LoadSlideList() {
  hostrel::CSSDBGrid* grid = Grid();
  // Grades are held as numbers and shown as names: these lookups turn 0 to 3 into the texts of
  // kVisualGradeNames, while QC grades and states take theirs from the database.
  list_.SetLookup(VisualGradeCol, 0, kVisualGradeNames[0]);
  for (int grade = 1; grade <= 3; ++grade) list_.SetLookup(VisualGradeCol, grade, kVisualGradeNames[grade]);
  list_.SetLookup(QcGradeCol, "SELECT Quality, Name FROM KIVPRODUCTION..tblQuality WHERE ObjectTypeID=2");
  list_.SetLookup(StateCol, "SELECT StateID, Name FROM KIVPRODUCTION..tblStates WHERE Type=2");
  const std::string f = NullFunction();
  // The constant '0' only reserves the running number column, which is filled after loading. NULL
  // grades and states become 0 so that the lookups find an entry for an ungraded slide.
  const std::string sql = "SELECT GF.KivID, '0', GPI.Barcode,   " + f + "( GF.DurovivedGrade,0),  " + f +
                          "(GF.ApprovedGrade,0),  " + f +
                          "(GPI.CurState,0), GF.NumDropouts, GF.NumMerges  FROM &1.tblKIVFab GF, "
                          "&2.tblKivProdInfo GPI  WHERE GF.BatchID = " +
                          batchId_ + " AND  GF.CustomerID = '" + shared::PreProcess(customerId_.c_str()) +
                          "' AND  (GF.KivID = GPI.NumericId AND GF.CustomerID = GPI.CustomerId)  ORDER BY GF.KivID";
  // The database names replace &1 and &2 in this order, so KIVStat has to come first here;
  // GradeCounts uses them the other way round.
  list_.Open("KIVStat,KIVProduction", sql);
  rows_ = list_.NumRows();
  for (int row = 0; row < rows_; ++row) list_.Set(row, RunningNumberCol, std::to_string(row + 1));
  // Only the rows that QC approval assigns count as changed.
  list_.ResetDirty(-1);
  grid->SetRows(rows_);
  grid->ReBind();
  grid->Refresh();
}

// Counts the batch's slides per quality. The prefix picks the column set: "Durovived" reads
// DurovivedGrade, DurovivedBy and DurovivedOn. Returns 1 when the query ran and 0 otherwise, also
// before Initialise.
int CKivGradingDlg::GradeCounts(hostrel::CDBQueryResults& counts, const std::string& prefix) {
  if (!initialised_) return 0;
  // Batch and customer are tested in the ON clause, not in WHERE, so a quality without slides
  // keeps its row. count(GF.kivid) then gives 0, as it skips NULL. A slide with a NULL grade is
  // counted under quality 0.
  const std::string sql = "SELECT Q.Name, Q.Quality, count(GF.kivid), Max(GF." + prefix + "By),Max(GF." + prefix +
                          "On) FROM &1.tblQuality Q LEFT OUTER JOIN &2.tblKIVFab GF ON Q.Quality=" + NullFunction() +
                          "(GF." + prefix + "Grade,0) AND BatchID=" + batchId_ + " AND CustomerID='" +
                          shared::PreProcess(customerId_.c_str()) + "' WHERE  Q.ObjectTypeID=2 " +
                          "GROUP BY Q.Name, Q.Quality, Q.DisplayOrder ORDER BY Q.DisplayOrder ";
  counts.SetDateTimeMode(1);
  return counts.Open("KIVProduction,KIVStat", sql) == 1 ? 1 : 0;
}

// Returns -1 with the driver's text on a failure, which keeps a count of 0 for a batch that really
// has no grading rows.
long CKivGradingDlg::CountGradingRows(std::string& error) {
  shared::CDatabase db;
  if (!db.OpenEx(connect_)) {
    error = DriverText(db.LastException());
    return -1;
  }
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL("SELECT count(*) FROM &1.tblKIVFab WHERE BatchID = " + batchId_ +
                                                " AND CustomerId = '" + shared::PreProcess(customerId_.c_str()) + "' ",
                                            "KIVStat");
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    error = DriverText(rs.LastException());
    return -1;
  }
  std::string count;
  if (rs.IsEOF() || !rs.GetFieldValue(static_cast<short>(0), count)) {
    error = DriverText(rs.LastException());
    return -1;
  }
  return std::atol(count.c_str());
}

// Opens a connection of its own for each call, so the transaction covers this statement alone and
// no other work on a shared connection is committed or rolled back with it.
bool CKivGradingDlg::RunInOwnTransaction(const std::string& sql, std::string& error) {
  shared::CDatabase db;
  if (!db.OpenEx(connect_)) {
    error = DriverText(db.LastException());
    return false;
  }
  if (!db.BeginTrans()) {
    error = DriverText(db.LastException());
    return false;
  }
  if (!db.ExecuteSQL(sql)) {
    error = DriverText(db.LastException());
    db.Rollback();
    return false;
  }
  // A statement that ran is not stored until the commit succeeds; when it fails, the caller gets
  // false and must keep treating the change as unsaved.
  if (!db.CommitTrans()) {
    error = DriverText(db.LastException());
    db.Rollback();
    return false;
  }
  return true;
}

// BeforeClose runs first so that an entry can store what is still in its fields while the dialog
// exists. Answering No to the question drops the changes but closes the dialog all the same.
void CKivGradingDlg::CloseDialog() {
  BeforeClose();
  if (dirty_ && shared::YesNo("Would you like to save changes?", "Array Grading") == platform::IDYES) ApplyChanges();
  EndDialog(platform::IDOK);
}

// Sends a cancel through CloseDialog, since ending the dialog directly would skip both BeforeClose
// and the question about changes.
void CKivGradingDlg::OnCancel() {
  CloseDialog();
}

void CKivGradingDlg::OnOK() {
  // Enter in a field does not close the dialog.
}

// ---------------------------------------------------------------------------
// The grading entry

CVisualGradingDlg::CVisualGradingDlg(QWidget* parent) : CKivGradingDlg("Durovived", parent) {
  const std::pair<int, int> buttons[] = {{IDC_GRADE_CUSTOMER, 1}, {IDC_GRADE_RESEARCH, 2}, {IDC_GRADE_FAIL, 3}};
  for (auto [id, grade] : buttons) {
    // The init-capture copies the number into the handler, because C++17 does not let a lambda
    // capture a structured binding by name.
    OnCommand(id, [this, grade = grade] { GradeClicked(grade); });
    // Lets eventFilter see the arrow keys before the button does; the count fields below get the
    // same filter.
    Item(id)->installEventFilter(this);
  }
  for (int id : {IDC_DROPOUTS, IDC_MERGES}) {
    OnChange(id, [this] {
      // LoadRow writes these fields too, and loading_ keeps its writes from being taken for
      // typing.
      if (!loading_) pendingEdit_ = true;
    });
    Item(id)->installEventFilter(this);
  }
  QObject::connect(Grid(), &hostrel::CSSDataWidget::RowColChange, this, [this] {
    const long row = hostrel::GetGridRow(Grid());
    // The signal also comes for a change of column and when LoadRow itself sets the grid row.
    // Testing the row and loading_ keeps those from storing or loading a slide again.
    if (!loading_ && row >= 0 && row != currentRow_) MoveTo(static_cast<int>(row));
  });
}

// Makes sure the batch has rows to grade. It returns true in each case, so the message in
// OnInitDialog about a batch that is not graded does not come up for this entry.
bool CVisualGradingDlg::Precondition() {
  std::string error;
  long count = CountGradingRows(error);
  if (count < 0) {
    shared::Error(error);
    count = 0;
  }
  if (count == 0) {
    // Creates one grading row for each slide the customer's database lists under the batch,
    // without a grade. Later, StoreGrade only updates rows and so depends on these.
    const std::string sql = shared::FormatSQL(
        "INSERT into &1.tblKivFab ( KivId, CustomerId, BatchId ) SELECT "
        "NumericID, '" +
            shared::PreProcess(customerId_.c_str()) + "', " + batchId_ +
            "  FROM &2.tblKIV WHERE &2.tblKIV.BatchID = " + batchId_ + " ",
        "KivStat," + databaseName_);
    shared::CDatabase db;
    if (db.OpenEx(connect_)) db.ExecuteSQL(sql);
  }
  return true;
}

// Reduces the shared dialog to visual grading. Apply is hidden because a grade is stored as soon
// as it is clicked.
void CVisualGradingDlg::SetUpControls() {
  for (int id : {IDC_QC_GROUP, IDC_VISUAL_GRADE_LABEL, IDC_VISUAL_GRADE, IDC_QC_GRADE_LABEL, IDC_QC_GRADE,
                 IDC_REASON_LABEL, IDC_REASON, IDC_SLIDE_STATE_LABEL, IDC_SLIDE_STATE})
    ShowItem(id, false);
  SetItemReadOnly(IDC_DROPOUTS, !editable_);
  SetItemReadOnly(IDC_MERGES, !editable_);
  hostrel::CSSDBGrid* grid = Grid();
  for (int column : {QcGradeCol, DropoutsCol, MergesCol}) hostrel::ShowGridColumn(grid, column, 0);
  for (int id : {IDC_GRADE_CUSTOMER, IDC_GRADE_RESEARCH, IDC_GRADE_FAIL}) EnableItem(id, editable_);
  ShowItem(IDC_GRADING_APPLY, false);
  pendingEdit_ = false;
}

// Makes a row the current slide and reads its grade and counts afresh from the database instead of
// from the list. An empty id leaves the current slide as it was.
void CVisualGradingDlg::LoadRow(int row) {
  const std::string id = list_.Get(row, SlideIdCol);
  if (id.empty()) return;
  currentRow_ = row;
  currentId_ = std::to_string(ToInt(id));
  // Has to be set before the grid row, the fields and the buttons are touched, as their change
  // handlers would otherwise run in the middle of loading.
  loading_ = true;
  hostrel::CSSDBGrid* grid = Grid();
  hostrel::SetGridRow(grid, row);
  hostrel::ClearSelected(grid);
  hostrel::SelectCurrentGridRow(grid, 1);

  storedGrade_ = 0;
  int dropouts = 0, merges = 0;
  shared::CDatabase db;
  if (db.OpenEx(connect_)) {
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT DurovivedGrade, NumDropouts, NumMerges  FROM &1.tblKivFab "
        "WHERE KivId = " +
            currentId_ + " AND CustomerId = '" + shared::PreProcess(customerId_.c_str()) +
            "' AND BatchID = " + batchId_ + " ",
        "KIVStat");
    if (rs.Open(shared::CRecordset::forwardOnly, sql) && !rs.IsEOF()) {
      std::string grade, d, m;
      rs.GetFieldValue(static_cast<short>(0), grade);
      rs.GetFieldValue(static_cast<short>(1), d);
      rs.GetFieldValue(static_cast<short>(2), m);
      storedGrade_ = ToInt(grade);
      dropouts = ToInt(d);
      merges = ToInt(m);
    }
  }
  // Values outside 1 to 3 count as ungraded, which also keeps the index storedGrade_ - 1 below
  // within the three buttons.
  if (storedGrade_ < 1 || storedGrade_ > 3) storedGrade_ = 0;
  if (!pendingEdit_) {
    storedDropouts_ = dropouts;
    storedMerges_ = merges;
    SetItemInt(IDC_DROPOUTS, dropouts);
    SetItemInt(IDC_MERGES, merges);
  }
  const int buttons[] = {IDC_GRADE_CUSTOMER, IDC_GRADE_RESEARCH, IDC_GRADE_FAIL};
  // Button i stands for grade i + 1: a stored 2 checks Research and clears the other two, and 0
  // clears all three.
  for (int i = 0; i < 3; ++i) CheckItem(buttons[i], storedGrade_ == i + 1 ? 1 : 0);
  FocusItem(storedGrade_ == 0 ? IDC_GRADE_CUSTOMER : buttons[storedGrade_ - 1]);
  loading_ = false;
}

// Works only while the three button ids are consecutive in grade order: Customer gives 1, Research
// one id further gives 2, Fail gives 3. No checked button gives 0.
int CVisualGradingDlg::SelectedGrade() const {
  return GetCheckedRadioButton(IDC_GRADE_CUSTOMER, IDC_GRADE_FAIL) == 0
             ? 0
             : GetCheckedRadioButton(IDC_GRADE_CUSTOMER, IDC_GRADE_FAIL) - IDC_GRADE_CUSTOMER + 1;
}

// Compares the controls with the values last loaded or stored. GradeClicked, MoveTo and
// BeforeClose all ask here before they store, so a read-only dialog writes nothing.
bool CVisualGradingDlg::ChangeTest() {
  if (!editable_) return false;
  bool ok = false;
  const int dropouts = ItemInt(IDC_DROPOUTS, &ok);
  const int merges = ItemInt(IDC_MERGES, &ok);
  if (SelectedGrade() != storedGrade_ || dropouts != storedDropouts_ || merges != storedMerges_) {
    changed_ = true;
    return true;
  }
  return false;
}

// Writes the grade together with both counts, so a click on a grade also saves counts typed before
// it. The same grade goes into ApprovedGrade, and the user and the database's time are recorded.
void CVisualGradingDlg::StoreGrade(const std::string& slideId, int grade) {
  if (slideId.empty()) return;
  bool ok = false;
  int dropouts = ItemInt(IDC_DROPOUTS, &ok);
  // A field that does not hold a number is stored as 0.
  if (!ok) dropouts = 0;
  int merges = ItemInt(IDC_MERGES, &ok);
  if (!ok) merges = 0;
  const std::string sql = shared::FormatSQL(
      "UPDATE &1.tblKivFab SET  DurovivedOn = GetDate(), DurovivedBy = " + std::to_string(userId_) +
          ", DurovivedGrade = " + std::to_string(grade) + ",  ApprovedGrade = " + std::to_string(grade) +
          ", NumDropouts = " + std::to_string(dropouts) + ", NumMerges = " + std::to_string(merges) +
          "  WHERE  CustomerID = '" + shared::PreProcess(customerId_.c_str()) +
          "' AND KivID = " + std::to_string(ToInt(slideId)),
      "KIVStat");
  std::string error;
  // On a failure the stored values stay as they were, so ChangeTest still reports the change and a
  // later click or move can try again.
  if (!RunInOwnTransaction(sql, error)) {
    shared::Error("Error: " + error);
    return;
  }
  pendingEdit_ = false;
  // The stored values describe the current slide, so they follow the update only when that slide
  // was written.
  if (slideId == currentId_) {
    storedGrade_ = grade;
    storedDropouts_ = dropouts;
    storedMerges_ = merges;
  }
}

void CVisualGradingDlg::GradeClicked(int grade) {
  if (loading_ || currentRow_ < 0) return;
  // Clicking the grade already stored writes nothing unless a count has changed as well.
  if (!ChangeTest()) return;
  StoreGrade(currentId_, grade);
  // StoreGrade returns no result; a new grade that failed to store leaves storedGrade_ different,
  // and the list then keeps the old name.
  if (storedGrade_ == grade) {
    list_.Set(currentRow_, VisualGradeCol, kVisualGradeNames[grade]);
    Grid()->Refresh();
  }
}

// Saves the slide being left before LoadRow replaces currentId_ and the fields. The grade can be 0
// here when only counts were typed, and the list then shows For Review.
void CVisualGradingDlg::MoveTo(int row) {
  if (currentRow_ >= 0 && ChangeTest()) {
    const int grade = SelectedGrade();
    StoreGrade(currentId_, grade);
    if (storedGrade_ == grade) {
      list_.Set(currentRow_, VisualGradeCol, kVisualGradeNames[grade]);
      Grid()->Refresh();
    }
  }
  LoadRow(row);
}

void CVisualGradingDlg::MoveBy(int step) {
  const int row = currentRow_ + step;
  // Moving stops at both ends without wrapping: with three rows, Down on row 2 would give 3 and is
  // ignored. Without a current slide nothing moves.
  if (currentRow_ < 0 || row < 0 || row >= rows_) return;
  MoveTo(row);
}

void CVisualGradingDlg::BeforeClose() {
  // Counts typed for the last slide would otherwise be lost, as only moving
  // to another slide stores them.
  if (currentRow_ >= 0 && ChangeTest()) StoreGrade(currentId_, SelectedGrade());
}

// Up and Down change the slide, where radio buttons would otherwise use them to change the
// selection and with it the grade. The key is consumed even when there is no further slide.
bool CVisualGradingDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      MoveBy(key == Qt::Key_Down ? 1 : -1);
      return true;
    }
  }
  return CKivGradingDlg::eventFilter(watched, event);
}

void CVisualGradingDlg::Summary(std::string& out) {
  out = "Visual Grading Summary\r\n \r\n";
  hostrel::CDBQueryResults counts;
  long total = 0;
  // A failed query leaves the total at 0 and so gives the same text as a batch without grading
  // rows. Ungraded slides are part of the total.
  if (GradeCounts(counts, prefix_))
    for (int row = 0; row < counts.NumRows(); ++row) total += counts.GetInt(row, 2);
  if (total <= 0) {
    out += "This batch has not been visually graded.";
    return;
  }
  out += "Number of KIVs in batch: " + std::to_string(total) + " \r\n \r\n";
  out += "Visual Grades: \r\n";
  std::string by, on;
  for (int row = 0; row < counts.NumRows(); ++row) {
    out += counts.Get(row, 0) + ": " + counts.Get(row, 2) + "\r\n";
    // Takes the first user found in display order, not the latest over all grades. With no user
    // for For Review and user 7 for Customer, 7 is named; the date is picked separately in the
    // same way.
    if (by.empty() && !counts.Get(row, 3).empty()) by = counts.Get(row, 3);
    if (on.empty() && !counts.Get(row, 4).empty()) on = counts.Get(row, 4);
  }
  std::string name;
  if (!by.empty()) ledgerin::UserIDtoUserName(ToInt(by), name);
  out += "Graded By: " + name + "\r\n";
  out += "Graded On: " + on + "\r\n";
}

}  // namespace processing
