#pragma once
// The sample dialogs: the modeless samples dialog (slot 10), sample groups
// (slot 3) and sample batches (slot 28), and the modal New Sample, sample
// status and annotation dictionary dialogs.
#include <memory>
#include <string>

#include <initializer_list>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/samples/ArrivingRows.h"
#include "processing/Processing.h"

class QMenu;

namespace panelry {

class CProbeData;

// The 22 annotation columns of a sample in their fixed order, with their
// captions; each column's dictionary is the table "tbl" + column in the
// annotation database. The samples dialog's grid rows, the dictionary
// dialog's categories and the columns a sample update may write are this
// table and nothing else.
struct SampleAnnotationField {
  const char* column;
  const char* caption;
};
inline constexpr SampleAnnotationField kSampleAnnotationFields[] = {
    {"Organ", "Organ"},
    {"ExtrMethod", "Extraction Method"},
    {"Sex", "Sex"},
    {"MedHistory", "Medical History"},
    {"Occupation", "Occupation"},
    {"GeoLocation", "Geographic Location"},
    {"Status", "Status"},
    {"CellType", "Cell Type"},
    {"TissueSource", "Tissue Source"},
    {"Race", "Race"},
    {"Treatment", "Treatment"},
    {"BloodGroup", "Blood Group"},
    {"Genotype", "Genotype"},
    {"Species", "Species"},
    {"Disease", "Disease"},
    {"Severity", "Severity"},
    {"Medication", "Medication"},
    {"CauseOfDeath", "Cause Of Death"},
    {"SocialHistory", "Social History"},
    {"MedicalTest", "Medical Test"},
    {"MedProcedure", "Procedure"},
    {"Compound", "Compound"},
};
inline constexpr int kSampleAnnotationCount = 22;
// The field of that column (exact name); null for any other text.
const SampleAnnotationField* FindSampleAnnotation(const std::string& column);

// Export status names of a sample's Tag: 0 to 4, "Unknown" for any other.
std::string ProbeExportStatusName(int code);

// --- Launch routines of the sample dialogs ---

// The samples dialog showing the sample whose id the text starts with; 1.
int LaunchProbesDialog(const std::string& sampleIds);
// The sample groups dialog showing the group of that id; 1.
int LaunchProbeGroupsDialog(const std::string& groupId);
// The sample batch dialog showing the batch of that id; 1.
int LaunchProbeBatchDialog(const std::string& batchId);
// The modal New Sample dialog filling the record (a fresh one when null);
// the new id when it closed with OK after creating one sample, else 0.
long LaunchNewSampleDialog(CProbeData* record, QWidget* parent);
// The modal annotation dictionaries on the samples dialog's annotation
// grid; 1 when a value was applied into it, else 0.
int LaunchProbeAnnotationsDialog(hostrel::CSSDBGrid* annotationGrid, QWidget* parent);
// The modal sample status dialog of the sample id.
void LaunchProbeStatusDialog(const std::string& sampleId);

// A data combo holding rows of text: columns with these captions (the first
// hidden unless showFirst), the display column ("Column n"), typed text not
// validated against the list.
void SetUpRowCombo(hostrel::CSSDBCombo* combo, std::initializer_list<const char*> captions, const char* displayColumn,
                   bool showFirst = false);
// The barcode of the row of that numeric id (a text that may stand unquoted
// in a statement) in the table, read on a connection of its own; a failure
// is said and leaves the barcode empty.
std::string ReadBarcodeById(const std::string& table, const std::string& numericId);
// The six sample columns of the batch and group grids, read-only, fed from the cache.
void SetUpSampleGrid(hostrel::CSSDBGrid* grid, hostrel::CDBQueryResults& cache);
// The import library's connection record from the library's configuration
// (the password travels only in the record).
gathrin::DBInfo LibraryDbInfo();

// Runs the label printer's interface object "Brontel.LabelwrightInterface"
// for one label of the object (its barcode type character and word), or
// says that it cannot be created.
void PrintObjectLabel(const char* sampleCode, const char* sampleName, long numericId);

// Control ids of the samples dialog.
enum : int {
  IDC_PROBES_LABELS = 3,
  IDC_PROBES_DATE_READY = 1001,
  IDC_PROBES_NEW = 1002,
  IDC_PROBES_DELETE = 1003,
  IDC_PROBES_IMPORT = 1004,
  IDC_PROBES_NOTES = 1005,
  IDC_PROBES_SHIPBARCODE = 1006,
  IDC_PROBES_STATUS = 1012,
  IDC_PROBES_DATE_RECEIVED = 1041,
  IDC_PROBES_PROCESSING = 1042,
  IDC_PROBES_ANNOTATIONS = 1045,
  IDC_PROBES_LABEL = 1048,
  IDC_PROBES_TYPE = 1049,
  IDC_PROBES_FIND = 1051,
  IDC_PROBES_NAME = 1052,
  IDC_PROBES_REFERENCE = 1055,
  IDC_PROBES_CLOSE = 1058,
  IDC_PROBES_APPLY = 1059,
  IDC_PROBES_GROUPS = 1060,
  IDC_PROBES_PROBE = 1062,
  IDC_PROBES_AMPLIFICATION = 1131,
};

// The modeless samples dialog: the sample selector (where sample and
// command barcodes are scanned), the sample's fields and its 22 annotations
// under its change stamp, and the sample commands. Built in its host frame.
class CProbesDlg : public hostrel::CBaseDlg {
 public:
  CProbesDlg(const std::string& sampleId, QWidget* frameWindow, long frameId);
  ~CProbesDlg() override;

  void ResetSelector(const std::string& selection) override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  const std::string& NumericId() const { return numericId_; }
  const std::string& Barcode() const { return barcode_; }
  bool IsModified() const { return modified_ != 0; }
  bool IsLocked() const { return locked_; }
  int DataMode() const { return dataMode_; }
  hostrel::CDBQueryResults& ProbeList() { return *probes_; }
  hostrel::CSSDBGrid* AnnotationGrid() const;

  // The commands, as their buttons run them; Apply answers 1 when saved.
  int Apply();
  void New();
  void Delete();
  void Find();
  void Processing();
  void Labels();
  void Status();
  void ProbeGroups();
  void ImportAnnotations();
  // The button of a value cell of the annotation grid (its current row).
  void AnnotationButton();
  void ScanProbeBarcode();
  void ChangeProbe();
  void Close();
  // The right-button menu: "Print Probe Information..." and "Export Probe
  // Information..." of the annotation grid.
  void BuildGridMenu(QMenu& menu);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { Close(); }
  void OnOK() override {}
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Selector() const;
  hostrel::CSSDBCombo* Combo(int id) const;
  void RequeryProbes();
  long FindListRow(int column, const std::string& value);
  void PutBarcodeOf(const std::string& id);
  void SelectProbe(const std::string& id);
  int LoadProbe();
  void LoadAnnotations();
  void ShowFields();
  void SetControlStates();
  void ProbeDeleted();
  void RestoreBarcode();
  int ClosePrompt();
  int ApplyChanges();
  bool StillExists();
  void DeleteCurrentProbe();

  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> probes_, types_;
  std::string numericId_, barcode_, listName_;
  long listRow_ = -1;
  ledgerin::CTimestamp stamp_;
  std::string tag_, typeId_, ampTypeId_;
  std::string name_, label_, notes_, referenceId_, received_, ready_, shipBarcode_;
  int modified_ = 0;
  bool readOnly_ = true, mayProcess_ = false, mayCreate_ = false, mayPrintLabels_ = false, locked_ = false;
  bool listDone_ = true;
  ArrivingRowWaits waits_;
  int dataMode_ = 1;
  int loading_ = 0;
};

// Control ids of the New Sample dialog.
enum : int {
  IDC_NEWSAMPLE_NAME = 1001,
  IDC_NEWSAMPLE_REFERENCE = 1003,
  IDC_NEWSAMPLE_NOTES = 1005,
  IDC_NEWSAMPLE_LABEL = 1018,
  IDC_NEWSAMPLE_TYPE = 1019,
  IDC_NEWSAMPLE_AMPLIFICATION = 1131,
  IDC_NEWSAMPLE_COUNT = 1272,
};

// Creates "Number of Probes" samples with the same fields, each in its own
// transaction; OK closes once the last creation succeeded.
class CNewSampleDlg : public platform::ui::Dialog {
 public:
  CNewSampleDlg(CProbeData* record, QWidget* parent = nullptr);
  ~CNewSampleDlg() override;
  // The id of the last sample created; 0 after several (the samples dialog
  // was then shown the last) or none.
  long Result() const { return result_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;

  CProbeData* record_;
  long result_ = 0;
  int count_ = 1;
  std::string name_, notes_, referenceId_;
  std::unique_ptr<hostrel::CDBQueryResults> types_, amplifications_, labels_;
};

// Control ids of the sample status dialog.
enum : int {
  IDC_PROBESTATUS_EXPORT = 1058,
  IDC_PROBESTATUS_CANDIDATE = 1098,
  IDC_PROBESTATUS_PROBE = 1110,
  IDC_PROBESTATUS_DEADLINE = 1184,
};

// A sample's export status and the deadline of its production-tracking row.
class CProbeStatusDlg : public platform::ui::Dialog {
 public:
  explicit CProbeStatusDlg(const std::string& sampleId, QWidget* parent = nullptr);
  bool IsModified() const { return modified_; }
  int Code() const { return code_; }
  void LoadProbeStatus();
  // Writes the code into the sample's Tag; 1, or 0 after a message.
  int UpdateProbeExportStatus(const std::string& sampleId, int code);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void SetModifiedFlag(bool modified);

  std::string sampleId_, barcode_;
  int code_ = 0;
  int candidate_ = 0;
  bool modified_ = false;
  int loading_ = 0;
  std::string caption_;
  processing::SProcessingObject record_;
};

// Control ids of the annotation dictionaries dialog.
enum : int {
  IDC_ANNOT_IMPORT = 3,
  IDC_ANNOT_RESULTS = 1034,
  IDC_ANNOT_TEXT = 1052,
  IDC_ANNOT_CLEAR = 1053,
  IDC_ANNOT_ADD = 1054,
  IDC_ANNOT_SOURCE = 1065,
  IDC_ANNOT_CATEGORY = 1066,
  IDC_ANNOT_SEARCH = 1141,
  IDC_ANNOT_ASSIGN = 1142,
  IDC_ANNOT_APPEND = 1143,
  IDC_ANNOT_DELETE = 1144,
  IDC_ANNOT_SEARCHTEXT = 1160,
};

// Searches and edits the annotation dictionaries and puts chosen values
// into the caller's annotation grid (column 3 of its rows). Modal; ends
// with OK when a value was applied.
class CProbeAnnotationsDlg : public platform::ui::Dialog {
 public:
  CProbeAnnotationsDlg(hostrel::CSSDBGrid* callerGrid, QWidget* parent = nullptr);
  ~CProbeAnnotationsDlg() override;

  hostrel::CDBQueryResults& Results() { return *results_; }
  const std::string& CurrentTable() const { return table_; }
  bool IsDirty() const { return dirty_; }
  // Searches the current dictionary with the condition (empty or " WHERE ...").
  void SearchAnnotations(const std::string& condition);
  void OnSelectCategory();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  hostrel::CSSDBGrid* ResultsGrid() const;
  hostrel::CSSDBCombo* Combo(int id) const;
  void Search();
  std::string SelectedDescriptions();
  void Assign(bool append);
  void ApplyText();
  void AddToList();
  void DeleteValues();
  void Import();
  void EnableResultCommands();
  void SetDirtyText(const std::string& text);

  hostrel::CSSDBGrid* caller_;
  std::unique_ptr<hostrel::CDBQueryResults> results_;
  int row_ = -1;
  std::string table_;
  bool readOnly_ = true, applied_ = false, dirty_ = false;
  int filling_ = 0;
  std::string caption_ = "Probe Annotations";
};

// Control ids of the sample batch dialog.
enum : int {
  IDC_BATCH_REMOVE = 4,
  IDC_BATCH_ADD = 5,
  IDC_BATCH_NEW = 1002,
  IDC_BATCH_DELETE = 1003,
  IDC_BATCH_COPY = 1004,
  IDC_BATCH_MEMBERS = 1048,
  IDC_BATCH_AVAILABLE = 1049,
  IDC_BATCH_FIND = 1051,
  IDC_BATCH_COUNT = 1057,
  IDC_BATCH_CLOSE = 1058,
  IDC_BATCH_APPLY = 1059,
  IDC_BATCH_FIND_SAMPLE = 1270,
  IDC_BATCH_BATCH = 1273,
  IDC_BATCH_SAMPLE_BARCODE = 1274,
  IDC_BATCH_NAME = 1275,
};

// The modeless sample batch dialog (slot 28): named, barcoded lists of
// samples, created, filled from the list of all samples, renamed, applied
// under the batch's change stamp and deleted.
class CProbeGroups : public hostrel::CBaseDlg {
 public:
  CProbeGroups(const std::string& batchId, QWidget* frameWindow, long frameId);
  ~CProbeGroups() override;

  void ResetSelector(const std::string& selection) override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  long BatchId() const { return batchId_; }
  const std::string& Barcode() const { return barcode_; }
  bool IsModified() const { return modified_ != 0; }
  hostrel::CDBQueryResults& Batches() { return *batches_; }
  hostrel::CDBQueryResults& Samples() { return *samples_; }
  hostrel::CDBQueryResults& Members() { return *members_; }

  // The commands, as their buttons run them; Apply answers 1 when saved.
  int Apply();
  void New();
  void Copy();
  void Delete();
  void Add();
  void Remove();
  void ChangeBatch();
  void Close();
  // The right-button menu of the batch's grid (members) or of all samples.
  void BuildGridMenu(QMenu& menu, bool members);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { Close(); }
  void OnOK() override {}
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Selector() const;
  hostrel::CSSDBGrid* Grid(int id) const;
  void LoadBatchList();
  void SelectBatch(long id);
  void LoadMembers();
  void SetControlStates();
  // 1 to go on (saved, unchanged or not to be saved), 0 to stop.
  int SaveQuestion(const char* word);
  bool UpdateBatch();
  bool CreateNew(std::string& reason);
  void CheckSampleBarcode();
  void Find(bool needsBatch);

  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> batches_, samples_, members_;
  long batchId_ = 0;
  std::string barcode_, name_;
  ledgerin::CTimestamp stamp_;
  int modified_ = 0;
  bool mayWrite_ = false;
  int loading_ = 0;
  std::string caption_;
};

// What the groups dialog keeps groups of: its tables, statements' columns,
// texts and slot. The sample groups are one kind; the gene groups reuse
// the design with their own.
struct GroupKind {
  const char* word;           // "Probe": "Probe Group", the save question, the delete questions
  const char* lowerWord;      // "probe": "probe group" in the messages
  const char* caption;        // frame and message caption
  const char* groupTable;     // id, Name, OwnerID, Shared
  const char* groupIdColumn;  // the group table's id column
  const char* detailTable;    // one row per member
  const char* detailGroupColumn;
  const char* detailMemberColumn;
  const char* statsTable;
  const char* counter;
  const char* memberTable;    // the objects that can be members
  const char* memberAlias;    // the member table's name in the statements
  const char* memberColumns;  // the columns listed for each member
  const char* memberOrder;    // the order of both lists
  std::initializer_list<const char*> memberCaptions;
  // A look-up (code, text) shown in the fourth member column; null for none.
  const char* memberLookup;
  const char* findText;  // the search button
  const char* countText;
  const char* deletedText;    // a group deleted by someone else
  const char* addFirstText;   // Add without a group
  const char* stampFailText;  // the change stamp could not be written
  long (*search)(QWidget* parent, hostrel::CSSDBGrid* grid, hostrel::CDBQueryResults* cache);
  // Copy takes the source group's stored members (else the members shown).
  bool copiesStoredMembers;
  // The first load waits for the launcher (after the frame is shown).
  bool loadsAfterShow;
  // Shown in the group combo until that first load; null for none.
  const char* loadingText;
  // A name already taken ends New (else the name prompt comes again).
  bool takenNameEndsCreate;
  // Delete shows the group that follows in the list, and a No to its
  // questions leaves the dialog as it is (else the group is shown afresh).
  bool deleteShowsNextGroup;
  // A click on the view already shown does nothing (else it asks the save
  // question and shows the group again).
  bool viewClickOnlyOnChange;
  // The right-button menus: view entries of the members and the available
  // grid, the available grid's export, the dialog that shows members (with
  // the selected ids) and whether an export proposes the group's name.
  const char* viewMembersText;
  const char* viewAvailableText;
  const char* exportAvailableText;
  int (*view)(const std::string& ids);
  bool exportProposesName;
  // Further buttons of the kind, below the group's own.
  std::initializer_list<platform::ui::DialogControl> extraControls;
  int slot;
  int helpTopic;
};
extern const GroupKind kSampleGroupKind;

// Control ids of the groups dialog.
enum : int {
  IDC_GROUPS_REMOVE = 4,
  IDC_GROUPS_ADD = 5,
  IDC_GROUPS_NEW = 1002,
  IDC_GROUPS_DELETE = 1003,
  IDC_GROUPS_COPY = 1029,
  IDC_GROUPS_MEMBERS = 1048,
  IDC_GROUPS_AVAILABLE = 1049,
  IDC_GROUPS_FIND = 1051,
  IDC_GROUPS_GROUP = 1056,
  IDC_GROUPS_COUNT = 1057,
  IDC_GROUPS_CLOSE = 1058,
  IDC_GROUPS_APPLY = 1059,
  IDC_GROUPS_VIEW = 1060,
  IDC_GROUPS_SHARE = 1061,
  IDC_GROUPS_NAME = 1116,
};

// The modeless groups dialog: private and public named groups with an
// owner and a share flag; New, Copy, Apply under the group's change stamp
// and Delete. Built in its host frame.
class CProbeGroupsDlg : public hostrel::CBaseDlg {
 public:
  CProbeGroupsDlg(const std::string& groupId, QWidget* frameWindow, long frameId,
                  const GroupKind& kind = kSampleGroupKind);
  ~CProbeGroupsDlg() override;

  void ResetSelector(const std::string& selection) override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  const std::string& GroupId() const { return groupId_; }
  const std::string& GroupName() const { return groupName_; }
  bool IsModified() const { return modified_ != 0; }
  int View() const { return view_; }
  hostrel::CDBQueryResults& Available() { return *available_; }
  hostrel::CDBQueryResults& Members() { return *members_; }

  // The commands, as their controls run them; ApplyChanges answers 1 when
  // the dialog may go on.
  void CreateGroup();
  void CopyGroup();
  int ApplyChanges();
  void DeleteCurrentGroup();
  void Add();
  void Remove();
  void OnSelectGroup();
  void OnSelectView();
  void Close();
  // The right-button menu of the members grid or of the available grid.
  void BuildGridMenu(QMenu& menu, bool members);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { Close(); }
  void OnOK() override {}
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Grid(int id) const;
  int LoadGroupList(const std::string& wantedId);
  void QueryMembers(const std::string& id);
  int UpdateGroup_Db(const std::string& id);
  int CheckNameUnique();
  bool InsertCopiedMembers();
  // 1 to go on, 0 when the apply that the user asked for failed.
  int SaveQuestion();
  std::string Statement(const std::string& text) const;

  bool CopyStoredMembers(const std::string& sourceId, const std::string& newId);

 protected:
  // The first load: the group list, the current group and its members.
  void LoadFirst();
  virtual void EnableControls();
  void ShowGroup(bool withMembers);
  bool IsEditable() const;

  const GroupKind& kind_;
  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> available_, members_;
  std::string groupId_, groupName_, editedName_, ownerId_, copySourceId_;
  ledgerin::CTimestamp stamp_;
  int modified_ = 0;
  bool mayWrite_ = false, copyMode_ = false, selectionPending_ = false;
  int view_ = 0;
  int loading_ = 0;
};

}  // namespace panelry
