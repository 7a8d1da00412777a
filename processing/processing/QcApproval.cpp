// The QC approval of a batch's visual grades: the second form of the grading
// dialog, which assigns QC grades to several slides at once.

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "processing/processing/Grading.h"

namespace processing {

namespace {

constexpr const char* kMultiple = "<Multiple>";

}  // namespace

CQcApprovalDlg::CQcApprovalDlg(QWidget* parent) : CKivGradingDlg("Approved", parent) {
  OnChange(IDC_QC_GRADE, [this] { AssignGrade(); });
  QObject::connect(Grid(), &hostrel::CSSDataWidget::RowColChange, this, [this] {
    const long row = hostrel::GetGridRow(Grid());
    if (row >= 0) LoadRow(static_cast<int>(row));
  });
  // A click on a row of a selection of several selects it alone only at the
  // release, after the row change was told: the fields follow the selection.
  QObject::connect(Grid()->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const long row = hostrel::GetGridRow(Grid());
    if (row >= 0 && currentRow_ >= 0) LoadRow(static_cast<int>(row));
  });
}

bool CQcApprovalDlg::Precondition() {
  std::string error;
  return CountGradingRows(error) > 0;
}

void CQcApprovalDlg::SetUpControls() {
  for (int id : {IDC_GRADE_CUSTOMER, IDC_GRADE_RESEARCH, IDC_GRADE_FAIL}) ShowItem(id, false);
  SetItemReadOnly(IDC_DROPOUTS, true);
  SetItemReadOnly(IDC_MERGES, true);
  EnableItem(IDC_QC_GRADE, editable_);
  if (editable_) {
    hostrel::CDBQueryResults qualities;
    qualities.Open("KIVProduction",
                   "Select Quality,Name from KIVProduction..tblQuality WHERE ObjectTypeID=2 ORDER BY DisplayOrder");
    for (int row = 0; row < qualities.NumRows(); ++row) {
      const int index = AddString(IDC_QC_GRADE, qualities.Get(row, 1));
      SetItemData(IDC_QC_GRADE, index, qualities.GetInt(row, 0));
    }
    // No grade is chosen until the user chooses one.
    if (auto* list = ItemAs<QComboBox>(IDC_QC_GRADE)) list->setCurrentIndex(-1);
  }
  hostrel::SetGridRow(Grid(), 0);
  SetTitle("QC Approval of Visual Grades");
}

void CQcApprovalDlg::LoadRow(int row) {
  const std::string id = list_.Get(row, SlideIdCol);
  if (id.empty()) return;
  currentRow_ = row;
  currentId_ = id;
  std::vector<int> selected;
  hostrel::GetSelGridItems(*Grid(), selected);
  if (selected.empty()) selected.push_back(row);
  const std::pair<int, int> fields[] = {{IDC_DROPOUTS, DropoutsCol},
                                        {IDC_MERGES, MergesCol},
                                        {IDC_SLIDE_STATE, StateCol},
                                        {IDC_VISUAL_GRADE, VisualGradeCol}};
  for (auto [field, column] : fields) {
    std::string text = list_.Get(selected[0], column);
    for (std::size_t i = 1; i < selected.size(); ++i)
      if (list_.Get(selected[i], column) != list_.Get(selected[i - 1], column)) text = kMultiple;
    SetItemText(field, text);
  }
}

void CQcApprovalDlg::AssignGrade() {
  const int index = GetCurSel(IDC_QC_GRADE);
  if (index < 0) return;
  const std::string name = GetString(IDC_QC_GRADE, index);
  std::vector<int> selected;
  hostrel::GetSelGridItems(*Grid(), selected);
  int notEditable = 0, edited = 0;
  for (int row : selected) {
    if (list_.GetInt(row, StateCol) != kFabState || list_.GetInt(row, VisualGradeCol) == kFailedGrade) {
      ++notEditable;
      continue;
    }
    list_.Set(row, QcGradeCol, name);
    ++edited;
  }
  if (edited > 0) dirty_ = true;
  Grid()->Refresh();
  EnableItem(IDC_GRADING_APPLY, true);
  if (notEditable > 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "There were %d Array(s) that were not in an editable state.\n %d Array(s) were successfully edited.",
                  notEditable, edited);
    shared::Info(text, "Non editable arrays");
  }
}

void CQcApprovalDlg::StoreGrade(const std::string& slideId, int grade) {
  const std::string sql = shared::FormatSQL(
      "UPDATE &1.tblKivFab SET  ApprovedOn = GetDate(), ApprovedBy = " + std::to_string(userId_) +
          ", ApprovedGrade = " + std::to_string(grade) + " WHERE  CustomerID = '" +
          shared::PreProcess(customerId_.c_str()) + "' AND KivID = " + std::to_string(std::atol(slideId.c_str())),
      "KIVStat");
  std::string error;
  if (!RunInOwnTransaction(sql, error)) shared::Error("Error: " + error);
}

void CQcApprovalDlg::Apply() {
  platform::WaitCursor wait;
  for (int row = 0; row < list_.NumRows(); ++row) {
    if (!list_.IsDirty(row) || list_.GetInt(row, StateCol) != kFabState) continue;
    StoreGrade(list_.Get(row, SlideIdCol), list_.GetInt(row, QcGradeCol));
  }
  list_.ResetDirty(-1);
  dirty_ = false;
  changed_ = true;
  EnableItem(IDC_GRADING_APPLY, false);
}

void CQcApprovalDlg::Summary(std::string& out) {
  out = "QC Grading Summary\r\n \r\n";
  hostrel::CDBQueryResults counts;
  long total = 0;
  if (GradeCounts(counts, prefix_))
    for (int row = 0; row < counts.NumRows(); ++row) total += counts.GetInt(row, 2);
  if (total <= 0) {
    out += "Visual grading has not been completed.";
    return;
  }
  out += "Number of KIVs in batch: " + std::to_string(total) + " \r\n \r\n";
  out += "Approved Grades: \r\n";
  std::string by, on;
  for (int row = 0; row < counts.NumRows(); ++row) {
    out += counts.Get(row, 0) + ": " + counts.Get(row, 2) + "\r\n";
    if (by.empty() && !counts.Get(row, 3).empty()) by = counts.Get(row, 3);
    if (on.empty() && !counts.Get(row, 4).empty()) on = counts.Get(row, 4);
  }
  std::string name;
  if (!by.empty()) ledgerin::UserIDtoUserName(std::atoi(by.c_str()), name);
  out += "Graded By: " + (by.empty() ? std::string("No changes made from visual grades") : name) + "\r\n";
  out += "Graded On: " + (on.empty() ? std::string("No changes made from visual grades") : on) + "\r\n";
}

}  // namespace processing
