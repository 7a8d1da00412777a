// The batch validation (QC review code and notes of a batch), its summary,
// and the barcode check of the batch form's attribute grid with its blinking
// warning.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "processing/processing/AttributeGrid.h"
#include "processing/processing/Grading.h"

namespace processing {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Built on the first call and shared by all later dialogs. The review list is empty here;
// OnInitDialog fills it, since its entries come from the database.
const DialogTemplate& ValidationTemplate() {
  static const DialogTemplate t{"Validation",
                                0,
                                0,
                                {
                                    {IDC_STATIC, ControlKind::Label, "Batch Validation"},
                                    {IDC_REVIEW_LIST, ControlKind::DropDownList},
                                    {IDC_STATIC, ControlKind::Label, "Notes"},
                                    {IDC_REVIEW_NOTES, ControlKind::MultiLineEdit, "", platform::ui::WantReturn},
                                    {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                    {platform::IDCANCEL, ControlKind::PushButton, "Cancel"},
                                }};
  return t;
}

const DialogTemplate& WarningTemplate() {
  static const DialogTemplate t{"Warning",
                                0,
                                0,
                                {
                                    {IDC_WARNING_TEXT, ControlKind::Label, "", platform::ui::AlignCenter},
                                    {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
                                }};
  return t;
}

// Line ends are cut only at the end, so the text can close a message; line breaks inside it stay.
std::string DriverText(const shared::CDBException& e) {
  std::string text = e.m_strError;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Empty text, a sign or an inner blank fails: "12" passes, "-12" and "1 2" do not. The unsigned
// char parameter matters, because isdigit is undefined for negative char values.
bool IsWholeNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The batch's review and its summary

bool ReadBatchReview(const std::string& batchId, const std::string& customerId, BatchReview& review) {
  // Trimmed in a copy, so " 12 " passes the digit check and the caller's string stays as it was.
  std::string id = batchId;
  shared::Trim(id);
  // The id goes into the statement as a number.
  if (!IsWholeNumber(id)) return false;
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!db.OpenEx(connect)) return false;
  shared::CRecordset rs(&db);
  // The id goes through atol and back, so "0012" is compared as 12. The customer id is text and
  // goes through PreProcess before it is put between the quotes.
  const std::string sql = shared::FormatSQL(
      "SELECT QCReviewID, QCNotes, GradedBy, GradedOn FROM &1.tblBatchStat "
      "WHERE (BatchID=" +
          std::to_string(std::atol(id.c_str())) + " AND CustomerID ='" + shared::PreProcess(customerId.c_str()) + "')",
      "KIVStat");
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) return false;
  // No row is a success, not a failure: the batch has no review yet, so the code is 0 and the
  // current user and date stand in as validator. False is kept for an id that is no number and for
  // database failures.
  if (rs.IsEOF()) {
    review.reviewCode = 0;
    review.notes.clear();
    review.validatorId = ledgerin::GetCurrentUserId();
    review.validatedOn = ledgerin::GetCurDate();
    return true;
  }
  std::string code, notes, by;
  shared::CDBVariant on;
  // The fields are read by position, so the order must match the SELECT list. The review is filled
  // only after all four reads succeed; a failure leaves the caller's structure untouched.
  if (!rs.GetFieldValue(static_cast<short>(0), code) || !rs.GetFieldValue(static_cast<short>(1), notes) ||
      !rs.GetFieldValue(static_cast<short>(2), by) || !rs.GetFieldValue(static_cast<short>(3), on))
    return false;
  review.reviewCode = std::atoi(code.c_str());
  review.notes = notes;
  review.validatorId = by.empty() ? 0 : std::atoi(by.c_str());
  review.validatedOn = shared::DBVDateToString(on);
  return true;
}

// Returns false, with a single blank in out, only when the review cannot be read. Once it is read
// the result is true: a failed lookup of the state name is reported and costs only its own line.
bool ValidationSummary(const std::string& batchId, const std::string& customerId, std::string& out) {
  out = " ";
  BatchReview review;
  if (!ReadBatchReview(batchId, customerId, review)) return false;
  out = "Batch Validation Summary \r\n \r\n";
  // Code 0 covers both a batch without a row and a row whose stored code is 0, which the dialog
  // lists as "For Review".
  if (review.reviewCode == 0) {
    out += "Batch validation has not been performed on this batch.";
    return true;
  }
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  std::string name;
  bool named = false;
  if (!db.OpenEx(connect)) {
    shared::Error("Database Error: " + DriverText(db.LastException()));
  } else {
    shared::CRecordset rs(&db);
    // Looked up by NumericID alone, whereas the dialog lists only states of Type 2, so a code of
    // another type still gets its name here. A code without a row raises no error; its line is
    // left out.
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL(
                     "SELECT State from  &1.tblQCReview WHERE NumericID = " + std::to_string(review.reviewCode),
                     "KIVStat"))) {
      shared::Error("Database Error: " + DriverText(rs.LastException()));
    } else if (!rs.IsEOF() && rs.GetFieldValue(static_cast<short>(0), name)) {
      named = true;
    }
  }
  if (named) out += "Review code: " + RightTrimmed(name) + " \r\n";
  out += "Notes: " + review.notes + " \r\n";
  std::string validator;
  if (ledgerin::UserIDtoUserName(review.validatorId, validator)) out += "Validated by: " + validator + " \r\n";
  out += "Validated on: " + review.validatedOn + " \r\n";
  return true;
}

// ---------------------------------------------------------------------------
// The validation dialog

CValidationDlg::CValidationDlg(QWidget* parent) : Dialog(ValidationTemplate(), parent) {}

// Must be called before DoModal, as OnInitDialog reads these values. The code and notes are also
// the baseline that OnOK compares with to tell whether anything changed.
void CValidationDlg::Initialise(const std::string& connect, int reviewCode, const std::string& notes) {
  connect_ = connect;
  reviewCode_ = reviewCode;
  notes_ = notes;
  initialised_ = true;
}

bool CValidationDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (!initialised_) return true;
  ResetContent(IDC_REVIEW_LIST);
  // Added before the query, so the list has an entry even when the database fails. The item data
  // carries the review code, which OnOK reads back.
  SetItemData(IDC_REVIEW_LIST, AddString(IDC_REVIEW_LIST, "For Review"), 0);
  shared::CDatabase db;
  std::string error;
  if (!db.OpenEx(connect_)) {
    error = DriverText(db.LastException());
  } else {
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT State, NumericID from  &1.tblQCReview WHERE Type=2", "KIVStat"))) {
      error = DriverText(rs.LastException());
    } else {
      while (!rs.IsEOF()) {
        std::string name, code;
        if (!rs.GetFieldValue(static_cast<short>(0), name) || !rs.GetFieldValue(static_cast<short>(1), code)) {
          error = DriverText(rs.LastException());
          break;
        }
        SetItemData(IDC_REVIEW_LIST, AddString(IDC_REVIEW_LIST, RightTrimmed(name)), std::atol(code.c_str()));
        // MoveNext also returns false at the end of the rows, so only a set exception counts as an
        // error. Entries added before a failure stay in the list.
        if (!rs.MoveNext()) {
          if (rs.LastException().IsSet()) error = DriverText(rs.LastException());
          break;
        }
      }
    }
  }
  // Entry 0 is the fallback for code 0, after an error and for a code not in the list. With item
  // data 0, 3 and 7, code 7 selects index 2.
  int selected = 0;
  if (error.empty() && reviewCode_ != 0) {
    for (int i = 0; i < GetCount(IDC_REVIEW_LIST); ++i)
      if (GetItemData(IDC_REVIEW_LIST, i) == reviewCode_) {
        selected = i;
        break;
      }
  }
  SetCurSel(IDC_REVIEW_LIST, selected);
  SetItemText(IDC_REVIEW_NOTES, notes_);
  // Reported last, when the selection and the notes are already in place.
  if (!error.empty()) shared::Error("Database Error: " + error);
  return true;
}

// Closes with IDOK only when the code or the notes differ from the baseline; OK without a change
// ends as IDCANCEL, so the caller can take IDOK as "there is something to store". The notes are
// taken over first, because a changed code returns early.
void CValidationDlg::OnOK() {
  bool notesChanged = false;
  const std::string text = ItemText(IDC_REVIEW_NOTES);
  if (!shared::_StringCompare(text, notes_, false)) {
    notes_ = text;
    notesChanged = true;
  }
  const int index = GetCurSel(IDC_REVIEW_LIST);
  // No selection counts as code 0.
  const int code = index < 0 ? 0 : static_cast<int>(GetItemData(IDC_REVIEW_LIST, index));
  if (code != reviewCode_) {
    reviewCode_ = code;
    EndDialog(platform::IDOK);
    return;
  }
  EndDialog(notesChanged ? platform::IDOK : platform::IDCANCEL);
}

int ValidateBatch(const std::string& batchId, const std::string& customerId, int lastReviewCode, int& reviewCode,
                  std::string& notes, QWidget* parent) {
  BatchReview review;
  // When the stored review cannot be read, the dialog still opens, with the caller's last known
  // code and empty notes.
  if (!ReadBatchReview(batchId, customerId, review)) {
    review.reviewCode = lastReviewCode;
    review.notes.clear();
  }
  std::string connect;
  ledgerin::GetConnectString(connect);
  CValidationDlg dialog(parent);
  dialog.Initialise(connect, review.reviewCode, review.notes);
  const int result = dialog.DoModal();
  // Set whatever the result, so the caller must look at the result to know whether they changed.
  // Nothing is written to the database here.
  reviewCode = dialog.ReviewCode();
  notes = dialog.Notes();
  return result;
}

// ---------------------------------------------------------------------------
// The barcode check

void CheckBarcodeCell(hostrel::CSSDBGrid& grid) {
  const long row = hostrel::GetGridRow(&grid);
  if (row < 0) return;
  // Only barcode rows are checked; atoi turns an empty type cell into 0.
  if (std::atoi(hostrel::GetColText(&grid, static_cast<int>(row), kAttributeTypeColumn).c_str()) != kBarcodeAttribute)
    return;
  std::string text = hostrel::GetActiveText(&grid);
  std::string prefix = hostrel::GetColText(&grid, static_cast<int>(row), kAttributeDataColumn);
  shared::Trim(text);
  shared::Trim(prefix);
  // A barcode has 8 characters without a prefix and 11 with one. Shorter text returns silently, so
  // typing is not disturbed: with a prefix, 10 characters do nothing and 13 are cut to the first
  // 11.
  const std::size_t needed = prefix.empty() ? 8 : 11;
  if (text.size() < needed) return;
  text.resize(needed);
  hostrel::SetCellText(&grid, text.c_str(), static_cast<int>(row), kAttributeValueColumn);
  if (IsValidBarcode(text, prefix)) {
    // A valid barcode moves on to the next row and wraps at the end: of 5 rows, row 2 leads to 3
    // and row 4 to 0.
    const long next = row + 1 < grid.GetRows() ? row + 1 : 0;
    hostrel::SetGridRow(&grid, static_cast<int>(next));
    grid.SetCol(kAttributeValueColumn);
    grid.setFocus();
    return;
  }
  // The rejected text is cleared before the modal warning; afterwards the same cell is selected
  // again and the grid gets the focus back, so the barcode can be entered anew.
  hostrel::SetCellText(&grid, "", static_cast<int>(row), kAttributeValueColumn);
  CInvalidBarcodeDlg warning(&grid);
  warning.DoModal();
  hostrel::SetGridRow(&grid, static_cast<int>(row));
  grid.SetCol(kAttributeValueColumn);
  grid.setFocus();
}

CInvalidBarcodeDlg::CInvalidBarcodeDlg(QWidget* parent) : Dialog(WarningTemplate(), parent) {}

bool CInvalidBarcodeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // Kept before the timers start, since OnTimer blanks the title and needs the text to restore it.
  caption_ = Title();
  // Timer 1 closes the warning after 1.5 seconds; timer 2 blinks the caption every quarter of a
  // second until then.
  SetTimer(1, 1500);
  SetTimer(2, 250);
  if (auto* text = ItemAs<QLabel>(IDC_WARNING_TEXT)) {
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(45);
    font.setWeight(QFont::Normal);
    text->setFont(font);
    text->setStyleSheet("color: rgb(255, 0, 0);");
    // A label takes no focus by default; without this policy the setFocus call in OnTimer would
    // have no effect.
    text->setFocusPolicy(Qt::StrongFocus);
  }
  SetItemText(IDC_WARNING_TEXT, "Invalid Barcode");
  QApplication::beep();
  return true;
}

// Both timers arrive here and both count as a flash: odd counts blank the caption, even counts
// show it.
void CInvalidBarcodeDlg::OnTimer(unsigned id) {
  // The caption blinks by showing and hiding its text.
  ++flashes_;
  SetTitle(flashes_ % 2 ? std::string() : caption_);
  QApplication::alert(this);
  if (QWidget* text = Item(IDC_WARNING_TEXT)) text->setFocus();
  if (id == 1) {
    // Both timers are stopped before the dialog ends, so that no further tick reaches it while it
    // closes.
    KillTimer(1);
    KillTimer(2);
    EndDialog(platform::IDOK);
  }
}

}  // namespace processing
