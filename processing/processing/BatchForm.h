#pragma once
// The batch processing form: one array batch walked through its production
// states, one tab per state, with each step's action on its tab. Private to
// the library; the export opens it and the tests drive it.

#include <string>

#include "dialogmanager/Hostrel.h"
#include "processing/Processing.h"

class QTabBar;

namespace processing {

enum BatchFormControl : int {
  IDC_BATCH_LABEL = 1001,
  IDC_BATCH = 1002,
  IDC_BATCH_CURRENT_STATE = 1003,
  IDC_BATCH_ISSUE_PENDING = 1004,
  IDC_BATCH_ISSUE_LABEL = 1005,
  IDC_BATCH_STATE_TABS = 1006,
  IDC_BATCH_GROUP_TABS = 1007,
  IDC_BATCH_GRID = 1008,
  IDC_BATCH_DROPDOWN = 1009,
  IDC_BATCH_STEP_TEXT = 1010,
  IDC_BATCH_STEP = 1011,
  IDC_BATCH_SUMMARY = 1012,
  IDC_BATCH_F3_HINT = 1013,
  IDC_BATCH_F5_HINT = 1014,
  IDC_BATCH_PRINT_BARCODE = 1015,
  IDC_BATCH_CACHE_TEMPLATE = 1016,
  IDC_BATCH_ISSUE_TRACKING = 1017,
  IDC_BATCH_APPLY = 1018,
  IDC_BATCH_CLOSE = 1019,
};

class CBatchProcessingDlg : public hostrel::CBaseDlg {
 public:
  CBatchProcessingDlg(QWidget* frameWindow, long frameId, const std::string& selection);
  ~CBatchProcessingDlg() override;

  void SetModified(int modified) override;
  // The batch list's end: its rows are handed to the combo, which lists
  // nothing until it knows how many there are.
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // What the form holds, for its callers' checks.
  bool IsModified() const { return modified_; }
  int NextStep() const { return nextStep_; }
  int StateOnView() const { return stateOnView_; }
  bool IsOnHold() const { return onHold_; }
  const SProcessingObject& Batch() const { return object_; }
  long FrameId() const { return frameId_; }
  static SKeyInfo& KeyInfo();

  // The rules of the states (see the .cpp).
  bool Editable(int code, bool back);
  bool MayEnter(int code, bool back);
  bool Record(int code, bool save, bool back);
  void AfterStep(int code);
  // "&Apply"; false when the values were refused or not stored.
  bool Apply();
  // The save check; false when the change must not go on.
  bool SaveCheck();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  hostrel::CSSDBGrid* Grid() const;
  hostrel::CSSDBDropDown* DropDown() const;
  hostrel::CSSDBCombo* Combo() const;
  QTabBar* StateTabs() const;
  QTabBar* GroupTabs() const;

  SIssueObject IssueReference() const;
  std::string BatchIdText() const;
  std::string SelectedBarcode();
  void QueryBatches(const std::string& typed);
  void SelectById(const std::string& idText);
  void LoadSelectedRow();
  void RefreshOnHold();
  void SelectStateTab(int index);
  void SelectTab(QTabBar& tabs, int index);
  void MarkStateTab();
  void BuildPage();
  void BuildAttributePage();
  void SetUpGrid();
  void SetGridEditable(bool editable);
  void LoadAttributes();
  void ShowCurrentState();
  void ShowSelectedBarcode();
  void StepText(const std::string& text);
  void StepButton(const std::string& caption, bool enabled);

  void StateTabChanged(int index);
  void GroupTabChanged(int index);
  void BatchClicked();
  void BatchTyped();
  void StepClicked();
  void CellChanged();
  void NoteEnteredValue();
  void CacheTemplate();
  void IssueTracking();
  void CloseForm();

  // A grading or approval summary; false when its dialog could not run.
  bool GradingSummary(int code, std::string& out);
  long SlideCount();

  long frameId_;
  std::string selection_;
  std::string connect_;
  std::string databaseName_;
  std::string title_ = "Batch Processing";
  long dataMode_ = 1;
  SProcessingObject object_;
  hostrel::CDBQueryResults batches_;
  long selectedRow_ = -1;
  int nextStep_ = 0;
  int stateOnView_ = 0;
  int markedTab_ = -1;
  int groupTab_ = 0;
  int groupId_ = 0;
  int reviewId_ = 0;
  long lastRow_ = -1;
  bool modified_ = false;
  bool onHold_ = false;
  bool gridSetUp_ = false;
  bool loading_ = false;
  // The grid is setting up the row just entered: its refreshes are no edits.
  bool enteringRow_ = false;
  // The value of the current row as entered or last written (row -1: not
  // known): its editor handing back the same text is no edit.
  long enteredRow_ = -1;
  std::string enteredValue_;
  bool switching_ = false;
};

}  // namespace processing
