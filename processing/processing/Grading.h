#pragma once
// The grading dialog of a batch's slides (visual grading and its QC
// approval), the batch validation and the barcode check of the batch form.
// Private to the library; the batch processing form and the tests use them.

#include <string>

#include "dialogmanager/Hostrel.h"

class QKeyEvent;

namespace processing {

// Control ids of the grading dialog.
enum GradingControl : int {
  IDC_KIV_GRID_CAPTION = 1000,
  IDC_KIV_GRID = 1001,
  IDC_GRADE_CUSTOMER = 1002,
  IDC_GRADE_RESEARCH = 1003,
  IDC_GRADE_FAIL = 1004,
  IDC_DROPOUTS = 1005,
  IDC_MERGES = 1006,
  IDC_QC_GROUP = 1007,
  IDC_VISUAL_GRADE_LABEL = 1008,
  IDC_VISUAL_GRADE = 1009,
  IDC_QC_GRADE_LABEL = 1010,
  IDC_QC_GRADE = 1011,
  IDC_REASON_LABEL = 1012,
  IDC_REASON = 1013,
  IDC_SLIDE_STATE_LABEL = 1014,
  IDC_SLIDE_STATE = 1015,
  IDC_GRADING_APPLY = 1016,
  IDC_DROPOUTS_LABEL = 1017,
  IDC_MERGES_LABEL = 1018,
};

// Columns of the slide list.
enum SlideListColumn : int {
  SlideIdCol = 0,
  RunningNumberCol = 1,
  BarcodeCol = 2,
  VisualGradeCol = 3,
  QcGradeCol = 4,
  StateCol = 5,
  DropoutsCol = 6,
  MergesCol = 7,
};

// The visual grade of a failed slide, and the production step of the slides
// whose QC grade may change.
inline constexpr int kFailedGrade = 3;
inline constexpr int kFabState = 5;

// The shared part of the grading entry and the QC approval: the slide list,
// initialisation, closing and the per-grade counts.
class CKivGradingDlg : public hostrel::CBaseDlg {
 public:
  ~CKivGradingDlg() override;

  // Takes the session's user and connect string too; the batch id must be a
  // number (anything else leaves the dialog uninitialised).
  void Initialise(const std::string& batchId, const std::string& databaseName, const std::string& customerId,
                  bool editable);
  bool IsInitialised() const { return initialised_; }
  // Whether anything was stored while the dialog ran.
  bool Changed() const { return changed_; }

  // The per-grade slide counts of the batch for the columns of a prefix
  // ("Durovived" or "Approved"): name, quality, count, greatest user id,
  // latest time. 1 when read.
  int GradeCounts(hostrel::CDBQueryResults& counts, const std::string& prefix);

  virtual void Summary(std::string& out) = 0;
  virtual void StoreGrade(const std::string& slideId, int grade) = 0;
  virtual void LoadRow(int row) = 0;

  // Closing as "Close" and the window's close do.
  void CloseDialog();

  hostrel::CDBQueryResults& SlideList() { return list_; }
  int CurrentRow() const { return currentRow_; }
  bool IsDirty() const { return dirty_; }

 protected:
  CKivGradingDlg(const char* prefix, QWidget* parent);

  virtual void SetUpControls() = 0;
  virtual bool Precondition() = 0;
  // Stores the QC grades assigned but not stored; nothing by default.
  virtual void ApplyChanges() {}
  // Before closing; nothing by default.
  virtual void BeforeClose() {}

  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;

  hostrel::CSSDBGrid* Grid() const;
  void LoadSlideList();
  // The number of the batch's grading rows; -1 when the count failed (the
  // driver's text in error).
  long CountGradingRows(std::string& error);
  // Runs an update in a transaction on a connection of its own; false with
  // the driver's text in error.
  bool RunInOwnTransaction(const std::string& sql, std::string& error);

  std::string prefix_;
  std::string batchId_, databaseName_, customerId_, connect_;
  int userId_ = 0;
  bool editable_ = false;
  bool initialised_ = false;
  hostrel::CDBQueryResults list_;
  int rows_ = 0;
  int currentRow_ = -1;
  std::string currentId_;
  int storedGrade_ = 0;
  int storedDropouts_ = 0, storedMerges_ = 0;
  bool pendingEdit_ = false;
  bool dirty_ = false;
  bool changed_ = false;
};

// The grading entry of the batch's grading step.
class CVisualGradingDlg : public CKivGradingDlg {
 public:
  explicit CVisualGradingDlg(QWidget* parent = nullptr);

  void Summary(std::string& out) override;
  void StoreGrade(const std::string& slideId, int grade) override;
  void LoadRow(int row) override;
  // True (and the dialog changed) when the selected grade or a count differs
  // from what is stored for the current slide; false unless editable.
  bool ChangeTest();
  // Moves to the next (1) or previous (-1) slide; nothing beyond the ends.
  void MoveBy(int step);

 protected:
  void SetUpControls() override;
  bool Precondition() override;
  void BeforeClose() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int SelectedGrade() const;
  void GradeClicked(int grade);
  void MoveTo(int row);
  bool loading_ = false;
};

// The QC approval of the visual grades.
class CQcApprovalDlg : public CKivGradingDlg {
 public:
  explicit CQcApprovalDlg(QWidget* parent = nullptr);

  void Summary(std::string& out) override;
  void StoreGrade(const std::string& slideId, int grade) override;
  void LoadRow(int row) override;
  // The QC grade chosen in the list goes to every editable selected slide.
  void AssignGrade();
  void Apply();

 protected:
  void SetUpControls() override;
  bool Precondition() override;
  void ApplyChanges() override { Apply(); }
};

// --- Batch validation ---

// A batch's QC review.
struct BatchReview {
  int reviewCode = 0;
  std::string notes;
  int validatorId = 0;
  std::string validatedOn;
};

// Reads the review of a batch (its id as the batch list's column 0 holds it);
// false when the id is empty or not a number, the connection fails or the
// row cannot be read.
bool ReadBatchReview(const std::string& batchId, const std::string& customerId, BatchReview& review);
// The validation summary of a batch; false (and out a single blank) when the
// review could not be read.
bool ValidationSummary(const std::string& batchId, const std::string& customerId, std::string& out);

enum ValidationControl : int {
  IDC_REVIEW_LIST = 1001,
  IDC_REVIEW_NOTES = 1002,
};

class CValidationDlg : public platform::ui::Dialog {
 public:
  explicit CValidationDlg(QWidget* parent = nullptr);
  void Initialise(const std::string& connect, int reviewCode, const std::string& notes);
  int ReviewCode() const { return reviewCode_; }
  const std::string& Notes() const { return notes_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string connect_;
  int reviewCode_ = 0;
  std::string notes_;
  bool initialised_ = false;
};

// The validation step of the batch form: reads the batch's review (the form's
// last review code and empty notes when that fails), runs the validation
// dialog and hands back what was chosen; the dialog's end code.
int ValidateBatch(const std::string& batchId, const std::string& customerId, int lastReviewCode, int& reviewCode,
                  std::string& notes, QWidget* parent = nullptr);

// --- Barcode check ---

// Checks the barcode typed into the grid's current row (a Barcode attribute):
// a complete valid one moves on to the next row's value, an invalid one is
// cleared after the blinking warning.
void CheckBarcodeCell(hostrel::CSSDBGrid& grid);

inline constexpr int IDC_WARNING_TEXT = 1001;

// The "Invalid Barcode" warning that closes by itself after 1.5 seconds.
class CInvalidBarcodeDlg : public platform::ui::Dialog {
 public:
  explicit CInvalidBarcodeDlg(QWidget* parent = nullptr);
  // How often the caption flashed.
  int Flashes() const { return flashes_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(unsigned id) override;

 private:
  std::string caption_;
  int flashes_ = 0;
};

}  // namespace processing
