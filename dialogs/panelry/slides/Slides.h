#pragma once
// The slide dialogs: the modeless slides dialog of slot 12 with its record
// operations, the slide adjustments dialog of slot 13 and the slide elements
// dialog of slot 7.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysislib/Elements.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/samples/ArrivingRows.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "processing/Processing.h"

namespace panelry {

// Control ids of the slides dialog.
enum : int {
  IDC_KIVS_DESCRIPTION = 1005,
  IDC_KIVS_DELETE = 1003,
  IDC_KIVS_PLATEGROUP = 1008,
  IDC_KIVS_STATUS = 1012,
  IDC_KIVS_APPLY = 1024,
  IDC_KIVS_FIND = 1051,
  IDC_KIVS_GROUPS = 1056,
  IDC_KIVS_FABDATE = 1057,
  IDC_KIVS_FABRICATE = 1058,
  IDC_KIVS_IMAGE = 1059,
  IDC_KIVS_IMAGEDATE = 1060,
  IDC_KIVS_HYBRIDIZE = 1061,
  IDC_KIVS_HYBDATE = 1062,
  IDC_KIVS_ADJUSTMENTS = 1063,
  IDC_KIVS_COEFFICIENT = 1064,
  IDC_KIVS_GRAPH = 1065,
  IDC_KIVS_VIEWELEMENTS = 1066,
  IDC_KIVS_VIEWPLATES = 1067,
  IDC_KIVS_CLOSE = 1068,
  IDC_KIVS_ELEMENTS = 1069,
  IDC_KIVS_NUMELEMENTS = 1070,
  IDC_KIVS_EXPORTDATE = 1071,
  IDC_KIVS_NAME = 1072,
  IDC_KIVS_CREATE = 1075,
  IDC_KIVS_KIV = 1077,
  IDC_KIVS_PROBE1 = 1078,
  IDC_KIVS_PROBE1BARCODE = 1081,
  IDC_KIVS_PROBE2 = 1082,
  IDC_KIVS_PROBE1NAME = 1084,
  IDC_KIVS_PROBE2NAME = 1085,
  IDC_KIVS_PROBE1LABEL = 1086,
  IDC_KIVS_PROBE2LABEL = 1087,
  IDC_KIVS_VIEW = 1088,
  IDC_KIVS_PROBE2BARCODE = 1091,
  IDC_KIVS_SCANDATE = 1093,
  IDC_KIVS_BATCHBARCODE = 1094,
  IDC_KIVS_PLACEHOLDER = 1108,
  IDC_KIVS_KIVTYPE = 1133,
  IDC_KIVS_QCREPORT = 1250,
  IDC_KIVS_LOCATIONMAP = 1251,
};

// The modeless slides dialog: browse the slides of one of six views, scan
// slide and command barcodes, edit a slide's name and description under its
// change stamp, delete it and reach the other slide tools.
class CKivsDlg : public hostrel::CBaseDlg {
 public:
  CKivsDlg(const std::string& selection, QWidget* frameWindow, long frameId);
  ~CKivsDlg() override;

  void RestoreFocus() override;
  void ResetSelector(const std::string& selection) override;
  int Update() override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // The record operations: load (-1 failed, 1 list row corrected, else 0),
  // save (1, -201 database error, -202 changed elsewhere and not saved) and
  // delete (1 deleted, 0 cancelled or failed).
  int GetKIVInfo(const std::string& id);
  int SaveKIVData();
  int DeleteKIV(const std::string& id);

  const std::string& SelectedId() const { return selectedId_; }
  const std::string& Barcode() const { return barcode_; }
  bool IsModified() const { return modified_ != 0; }
  int DataMode() const { return dataMode_; }
  int View() const { return view_; }
  const ledgerin::CTimestamp& Stamp() const { return stamp_; }
  hostrel::CDBQueryResults& KivList() { return *list_; }

  // The commands, as their buttons and the scanner run them.
  void Apply();
  void ScanKivBarcode();
  void ChangeKiv();
  void ChooseView();
  void Delete();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Selector() const;
  hostrel::CSSDBCombo* ViewCombo() const;
  void PutBarcodeOf(const std::string& id);
  void RequeryKivs();
  long FindListRow(int column, const std::string& value);
  void SelectCurrentKiv();
  void ClearFields();
  void ShowFields();
  void EnableControls();
  bool CorrectListRow();
  int PromptApply();
  int SaveStep();
  bool StillExists();
  void KivDeleted();
  // Whether a slide is shown that is still in the database; one deleted
  // elsewhere is said and the list refreshed.
  bool ShownKivExists();
  void RestoreBarcode();
  bool HasKiv() const;
  void OpenTool(const char* module, const char* entry, const std::string& selection, const char* what);
  void OnProbe(const std::string& sampleId);
  void OnFabricate();
  void OnHybridize();
  void OnImage();
  void OnViewElements();
  void OnViewPlates();
  void OnGraph();
  void OnAdjustments();
  void OnElements();
  void OnStatus();
  void OnFind();
  void OnCreate();
  void Close();

  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> list_;
  bool listDone_ = true;
  ArrivingRowWaits waits_;
  std::string selectedId_, barcode_, batchId_, probe1Id_, probe2Id_, tagText_;
  int shipState_ = 0, class_ = 0, tag_ = 0;
  ledgerin::CTimestamp stamp_;
  int view_ = 0;
  long listRow_ = -1;
  int modified_ = 0;
  int dataMode_ = 1;
  bool readOnly_ = true, mayCreate_ = false, mayImage_ = false, mayFabricate_ = false, mayHybridize_ = false;
  std::string batchBarcode_, kivType_, numElements_, calibCoeff_, name_, notes_, shipDate_, fabDate_, hybDate_,
      scanDate_, analyzeDate_;
  std::string probe1Barcode_, probe1Name_, probe1Label_, probe2Barcode_, probe2Name_, probe2Label_;
  int loading_ = 0;  // >0 while the code fills the fields
};

// Control ids of the slide adjustments dialog.
enum : int {
  IDC_KIVADJ_VIEW = 1056,
  IDC_KIVADJ_STB = 1057,
  IDC_KIVADJ_COEFFICIENT = 1058,
  IDC_KIVADJ_AREA = 1060,
  IDC_KIVADJ_BARCODE = 1061,
  IDC_KIVADJ_MATCHING = 1069,
  IDC_KIVADJ_CLOSE = 1085,
  IDC_KIVADJ_MULTIPLIER = 1103,
  IDC_KIVADJ_BALANCE = 1104,
  IDC_KIVADJ_MATCHINGLABEL = 1105,
  IDC_KIVADJ_APPLY = 1024,
};

// Chooses a slide's balance and element filters and applies them to every
// element of the slide; while the apply runs, Close cancels it.
class CKivAdjustmentsDlg : public hostrel::CBaseDlg {
 public:
  CKivAdjustmentsDlg(const std::string& slideId, QWidget* frameWindow, long frameId);
  ~CKivAdjustmentsDlg() override;

  void SetModified(int modified) override;

  const elements::SKIVInfo& Info() const { return info_; }
  bool Running() const { return running_ != 0; }
  void Apply();
  void ChooseBalance();
  void Close();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Balance() const;
  void SetFieldStates();
  bool ReadFields();
  void ShowValues();

  elements::SKIVInfo info_;
  long frameId_;
  int running_ = 0;
  int modified_ = 0;
};

// Control ids of the slide elements dialog.
enum : int {
  IDC_KIVELEM_CLOSE = 8,
  IDC_KIVELEM_APPLY = 1019,
  IDC_KIVELEM_BARCODE = 1061,
  IDC_KIVELEM_GRID = 1063,
};

// Lists the elements of one slide and lets the user mark elements used or
// not; Apply stores the changed validity and recomputes those elements.
class CKivElementsDlg : public hostrel::CBaseDlg {
 public:
  CKivElementsDlg(const std::string& slideId, const std::string& barcode, QWidget* frameWindow, long frameId);
  ~CKivElementsDlg() override;

  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  bool IsModified() const { return modified_ != 0; }
  const std::string& SlideId() const { return slideId_; }
  hostrel::CDBQueryResults& Elements() { return *rows_; }
  hostrel::CSSDBGrid* Grid() const;
  void Apply();
  void Close();
  // The context menu's two commands.
  void PrintElementInformation();
  void ExportElementInformation();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  void contextMenuEvent(QContextMenuEvent* event) override;
  void PostNcDestroy() override;

 private:
  void ShowContextMenu(const QPoint& at);

  std::string slideId_, barcode_;
  long frameId_;
  int modified_ = 0;
  std::unique_ptr<hostrel::CDBQueryResults> rows_;
};

// Control ids of the slide status dialog.
enum : int {
  IDC_KIVSTATUS_NOTE = 1005,
  IDC_KIVSTATUS_SHIPSTATE = 1012,
  IDC_KIVSTATUS_CLASS = 1057,
  IDC_KIVSTATUS_TAG = 1058,
  IDC_KIVSTATUS_BARCODE = 1061,
  IDC_KIVSTATUS_ACTIVE = 1089,
  IDC_KIVSTATUS_EXPORT = 1118,
  IDC_KIVSTATUS_QCREVIEW = 1119,
  IDC_KIVSTATUS_APPROVAL = 1120,
  IDC_KIVSTATUS_APPROVAL_LABEL = 1241,
};

// One slide's Active flag, QC review, expression approval (customer "05"
// only), QC note and export choice; Apply runs the export-status cascade.
class CKivStatusDlg : public platform::ui::Dialog {
 public:
  explicit CKivStatusDlg(const std::string& slideId, QWidget* parent = nullptr);

  bool IsModified() const { return modified_; }
  // 1 when written (or nothing to write), 0 when refused or failed.
  int Apply();
  // Sets the slide's Active column on its own connection; 1, or 0 after a message.
  int UpdateActive(int active);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  void SetModified(bool modified);
  void Touched();
  std::string Chosen(int comboId, int column) const;
  void Select(int comboId, const std::string& code);
  void LoadKiv();
  void ChooseQcReview();

  std::string slideId_, caption_, keptNote_;
  bool customer05_ = false, noStatistics_ = false, modified_ = false;
  int keptActive_ = 0, keptTag_ = 0, keptReview_ = 0, keptApproval_ = 0;
  int loading_ = 0;
};

// The export-status cascade: the slide's Tag, then the marks of its samples,
// batch, batch type, design and plates (set for a non-zero export value,
// cleared for 0 or a negative one), then its statistics row, in one
// transaction. 1 when committed, 0 after a message.
int UpdateKivExportStatus(const std::string& slideId, int exportValue, int qcReviewId, int approvalId,
                          const std::string& note);
// The same, with a changed Active flag written in the same transaction.
int RunKivExportCascade(const std::string& slideId, int exportValue, int qcReviewId, int approvalId,
                        const std::string& note, const int* active);
void LaunchKivStatusDialog(const std::string& slideId);

// Control ids of the imaging dialog.
enum : int {
  IDC_IMAGING_STATUS = 1012,
  IDC_IMAGING_ISSUES = 1039,
  IDC_IMAGING_PENDING = 1040,
  IDC_IMAGING_SCAN = 1055,
  IDC_IMAGING_ANALYZE = 1056,
  IDC_IMAGING_PMT1 = 1057,
  IDC_IMAGING_PENDING_LABEL = 1058,
  IDC_IMAGING_PMT2 = 1060,
  IDC_IMAGING_PANEL = 1062,
  IDC_IMAGING_SOFTWARE = 1064,
  IDC_IMAGING_KIV = 1138,
  IDC_IMAGING_GRID = 1139,
  IDC_IMAGING_SCANTYPE = 1192,
  IDC_IMAGING_HYBTYPE = 1194,
  IDC_IMAGING_TECHNICIAN = 1196,
  IDC_IMAGING_CALDATE = 1197,
  IDC_IMAGING_SCANNERNAME = 1198,
  IDC_IMAGING_HYBTYPE_LABEL = 1232,
};

// The scanner program's name shown for a detected kind: 0 none, 1 KIVScan,
// 2 and 3 GenePix, 4 the Brontel scanner; "Error" before detection.
std::string ScannerKindName(int kind, bool initialized = true);
// The scanner command of a kind, as the scanner programs read it: kinds 1
// and 4 the program, "-path" with the folder and "-kivid" with the barcode;
// kind 2 the program followed by the GenePix options, kind 3 the options
// alone (the program is named apart). The Cy5 PMT goes to "/PMT1=". A
// program or folder with blanks is quoted so that it stays one argument.
std::string ScanCommandLine(int kind, const std::string& program, const std::string& folder, const std::string& barcode,
                            const std::string& pmtCy3, const std::string& pmtCy5);
// A channel's image of the slide in the scan folder: "<barcode>.1" for kind
// 4, "<barcode>_1.tif" for the others.
std::string ScanImagePath(int kind, const std::string& folder, const std::string& barcode, int channel);
// The message of refused PMTs ("ERROR:\n" and a line per PMT); empty when
// both are valid.
std::string PmtRefusal(const std::string& pmtCy3, const std::string& pmtCy5);

// The modal imaging dialog of one slide: the scanner found on the machine,
// the scan type and PMTs of the slide, the scan-step attributes; Scan starts
// the scanner and records what the new images say, Analyze the analysis.
class CImaging : public platform::ui::Dialog {
 public:
  CImaging(const std::string& slideId, const std::string& barcode, const std::string& batchId,
           const std::string& batchBarcode, CScannerInfo& scanner, QWidget* parent = nullptr);

  // The commands of the buttons. Scan: 1 when the scan was recorded.
  int Scan();
  void Analyze();
  void IssueTracking();
  void Close();
  // The command for the scanner and whether the images were there before;
  // false after a message (or the set-up dialog cancelled) when refused.
  bool ScanCommand(std::string& command);
  // Records technician, date and scanner name, then what the TIFF headers
  // say; 1 when both headers were read and recorded.
  int RecordScanAttributes();

  const std::string& SlideTag() const { return slideTag_; }
  bool WriteAccess() const { return writeAccess_; }
  bool LockedTag() const { return lockedTag_; }
  bool ScanTypeUnknown() const { return scanTypeUnknown_; }
  bool PmtEditing() const { return pmtEditing_; }
  const processing::SProcessingObject& ProductionRecord() const { return productionRecord_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }

 private:
  processing::SIssueObject IssueKey() const;
  void ShowOnHold();
  void ShowPMTs(const std::string& scanType);
  void SetBusy(const char* status);

  std::string slideId_, barcode_, batchId_, batchBarcode_;
  std::string slideTag_, customerId_, database_, scanType_;
  processing::SProcessingObject productionRecord_;
  CScannerInfo& scanner_;
  bool writeAccess_ = false, lockedTag_ = false, scanTypeUnknown_ = false, pmtEditing_ = false;
  bool imagesExisted_ = false;
  std::filesystem::file_time_type imageTimeBefore_{};
};

// Runs the imaging dialog of the slide modally with a scanner configuration
// of its own.
void LaunchImagingDialog(const std::string& slideId, const std::string& barcode, const std::string& batchId,
                         const std::string& batchBarcode);

// Control ids of the hybridization dialog.
enum : int {
  IDC_HYB_PROBE1_LABEL = 1001,
  IDC_HYB_CLEAR1 = 1000,
  IDC_HYB_CLEAR2 = 1002,
  IDC_HYB_PROBE2_NAME = 1003,
  IDC_HYB_PROBE2_LABEL = 1004,
  IDC_HYB_DROPDOWN = 1007,
  IDC_HYB_BATCH = 1008,
  IDC_HYB_CACHE_TEMPLATE = 1009,
  IDC_HYB_PROBES = 1013,
  IDC_HYB_KIV = 1018,
  IDC_HYB_PROBE1_NAME = 1019,
  IDC_HYB_COMMIT_DATE = 1020,
  IDC_HYB_ORDER_DATE = 1021,
  IDC_HYB_PROBE1_BARCODE = 1024,
  IDC_HYB_PROBE2_BARCODE = 1025,
  IDC_HYB_ORDERED1 = 1026,
  IDC_HYB_ORDERED2 = 1027,
  IDC_HYB_ISSUE_TRACKING = 1039,
  IDC_HYB_ISSUE_PENDING = 1040,
  IDC_HYB_FIND = 1051,
  IDC_HYB_ISSUE_LABEL = 1056,
  IDC_HYB_INSTITUTION = 1057,
  IDC_HYB_CONTACT = 1058,
  IDC_HYB_APPLY = 1059,
  IDC_HYB_PANEL = 1062,
  IDC_HYB_GRID = 1139,
  IDC_HYB_TABS = 1230,
};

// Records the Cy3 and Cy5 samples hybridized onto one slide, the attributes
// of its hybridization step and the production state that follows; with a
// hybridization order only the ordered samples are offered.
class CHybridizationDlg : public hostrel::CBaseDlg {
 public:
  CHybridizationDlg(const std::string& slideId, const std::string& barcode, const std::string& batchBarcode,
                    QWidget* parent = nullptr);
  ~CHybridizationDlg() override;

  void SetModified(int modified) override;

  bool IsModified() const { return modified_; }
  bool IsLocked() const { return locked_; }
  bool MayWrite() const { return writeAccess_; }
  bool OrderKnown() const { return orderKnown_; }
  const std::string& Tag() const { return tag_; }
  const std::string& Probe1Id() const { return probe_[0].id; }
  const std::string& Probe2Id() const { return probe_[1].id; }
  const processing::SProcessingObject& Record() const { return record_; }
  hostrel::CDBQueryResults& Probes() { return probes_; }
  hostrel::CSSDBGrid* Grid() const;
  hostrel::CSSDBCombo* Combo() const;
  QTabBar* Tabs() const;

  // Writes the samples, the attribute values, the hybridization date, the
  // ship state and the production state in one transaction; 1 when
  // committed, 0 when a value was refused or the write failed (nothing is
  // written then and the dialog stays modified).
  int Apply();
  void Find();
  void ClearProbe(int which);
  void CacheTemplate();
  void IssueTracking();
  void Close();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Probe {
    std::string id, barcode, name, label;
  };
  hostrel::CSSDBDropDown* DropDown() const;
  void ReadTag();
  void ReadCurrentProbes();
  void ReadOrder();
  void LoadProbeList();
  void ShowProbes();
  void ShowOnHold();
  void ChooseRow(long row);
  void ProbeTyped();
  void ProbeClicked();
  void TabChanged(int index);
  void SelectTab(int index);
  void FillGrid(int focus);
  processing::SIssueObject IssueKey() const;
  bool WriteApply(shared::CDatabase& db, bool drop, const processing::SProcessingObject& record, std::string& error);

  std::string slideId_, barcode_, batchBarcode_, tag_, title_;
  bool locked_ = false, writeAccess_ = false, orderKnown_ = false, modified_ = false, onHold_ = false;
  Probe probe_[2];
  int orderedId_[2] = {0, 0};
  std::string orderedBarcode_[2], orderDate_, commitDate_, institution_, contact_;
  int currentGroup_ = 0, tabIndex_ = -1;
  long lastRow_ = -1;
  processing::SProcessingObject record_;
  hostrel::CDBQueryResults probes_;
  int loading_ = 0;
};

// Opens the hybridization dialog modally on the slide; the id and the
// barcode are both needed (a warning otherwise).
void LaunchHybridizationDialog(std::string slideId, std::string barcode, const std::string& batchBarcode,
                               QWidget* parent);

// The element list of the slide, by location (owner placeholders unfilled).
std::string ElementsQuery(const std::string& slideId);

// The slides dialog (slot 12) on the slide id, or the open one handed it; 1.
int LaunchKivDialog(const std::string& slideId);
// The adjustments dialog (slot 13) on the slide; one already open is only
// brought forward and keeps its slide. 1.
int LaunchKivAdjustmentsDialog(const std::string& slideId);
// The elements dialog (slot 7) of the slide; as the adjustments. 1.
int LaunchElementsDialog(const std::string& slideId, const std::string& barcode);

}  // namespace panelry
