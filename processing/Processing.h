#pragma once
// The lab-processing library's exported functions and classes (module
// "processing"): production-tracking records, states and attributes, the
// processing dialogs, batch processing, grading and production issues.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"

class QTabBar;
class QWidget;

namespace processing {

// --- Production-tracking records ---

// Object kinds of production tracking.
enum ObjectKind : int { kPlate = 1, kSlide = 2, kSample = 3, kBatch = 4 };

// One object's production-tracking row ("tbl" + type name + "ProdInfo" of
// KIVProduction) as callers keep it by value. The key is Type, NumericID and
// CustomerID; integers whose column can be NULL read and write 0 as none.
struct SProcessingObject {
  std::int32_t FirstState = 0;  // set by the state-list loader
  std::int32_t CurGroupID = 0;
  std::int32_t CurState = 0;
  std::int32_t LastState = 0;  // set by the state-list loader
  std::int32_t Location = 0;
  std::int32_t Type = 0;
  std::int32_t NumericID = 0;
  std::int32_t RecState = 0;
  std::int32_t ReqState = 0;
  std::int32_t Priority = 0;  // read only
  std::int32_t SequenceID = 0;
  std::int32_t TransferID = 0;
  std::int32_t Quality = 0;
  std::int32_t UsageCount = 0;
  std::int32_t QueueState = 0;
  std::string Barcode;
  std::string Complete;      // "MM/DD/YYYY", empty for none
  std::string DatabaseName;  // customer database list of the object table
  std::string CustomerID;
  std::string Deadline;  // "MM/DD/YYYY", empty for none
  std::string Name;
  std::string Notes;
  std::string Received;  // "MM/DD/YYYY", empty for none
  std::int32_t Done = 0;
  std::string Reserved;
  std::map<std::int32_t, std::string> StateNames;  // the kind's states, by id

  // "Plate", "KIV", "Probe", "Batch" for kinds 1 to 4, else empty.
  std::string GetTypeName() const;
  // The name stored for the state, or the empty text.
  std::string GetStateName(std::int32_t stateId) const;
};

// "tbl" + the kind's type name, or the empty text for another kind.
std::string GetTypeTable(int kind);

// What an attribute grid's F3 and F5 keys work from.
struct SKeyInfo {
  std::string UserName;               // "login (full name)", or the login alone
  std::string CurDate;                // the text F3 last produced
  std::vector<std::string> Template;  // cached template values, one per grid row
};
// The instance of the dialog library's slide processing page.
extern SKeyInfo g_KivKeyInfo;

// Reads the object's tracking row; 1 when it exists. Without a row the
// members read from it are cleared (key, DatabaseName, FirstState,
// LastState, Reserved and StateNames stay) and 0 is returned; a missing key
// warns and leaves the record untouched.
int GetObjectInfo(const char* connect, SProcessingObject& object);
// Inserts the object's tracking row on the caller's connection (inside its
// transaction, if any); 1, or 0 with the reason in error. Shows nothing.
long InsertProdDBObj(shared::CDatabase& db, SProcessingObject& object, std::string& error);
// Writes the record back (and, for plates and samples, the object row's
// GenerationDate and RecvDate) in one transaction; 1, or 0 after a message
// when it failed or the object has no tracking row (nothing is written then).
int UpdateObjectInfo(const char* connect, SProcessingObject& object);
// The same writes on the caller's open connection, inside its transaction
// (none is begun or ended here); shows nothing. 1; 0 with the driver's text
// in error; -1 with the whole message in error when the key is missing or
// the object has no tracking row.
int StoreObjectInfo(shared::CDatabase& db, const SProcessingObject& object, std::string& error);
// Removes the object's attribute values, then its tracking row, on the
// caller's connection; 1, or 0. Shows nothing.
long DeleteProdDBObj(shared::CDatabase& db, const char* customerId, int kind, int numericId);
// The lead days of the kind's state, with deadline set to the base date
// ("MM/DD/YYYY"; empty: the server's current date) plus that many days;
// -1 with deadline empty when the state has no lead time or on a failure.
long GetObjectLeadTime(const char* connect, int kind, int stateId, const char* baseDate, std::string& deadline);

// The library's help file: the installation's directory followed by
// "\Arrabel.hlp" (empty when the directory is not known).
std::string HelpFile();
// Shows a topic of the help file through the platform's help viewer
// (platform/ui/Help.h).
void ShowHelpTopic(int topic);

// --- Production issues ---

// The object whose production issues are shown or asked about; callers fill
// it from the object's SProcessingObject.
struct SIssueObject {
  std::int32_t Type = 0;  // object kind 1 to 4
  std::int32_t NumericID = 0;
  std::int32_t CurState = 0;
  std::string TypeName;  // "Plate", "KIV", "Probe" or "Batch": the object field's label
  std::string CustomerID;
  std::string Barcode;
};

// IssueDialogEx flags.
enum IssueFlags : int { kIssueAdd = 0x1, kIssueEdit = 0x10, kIssueView = 0x100 };

// The modal Issue Tracking dialog with Add, Edit and View allowed; 1.
int IssueDialog(SIssueObject* object);
// The same with the permissions of flags (kIssueAdd, kIssueEdit,
// kIssueView); the issue administrator has them all whatever the flags. 1.
int IssueDialogEx(SIssueObject* object, int flags);
// True while the object has an open issue, whose id is then recorded in the
// object's tracking row.
bool IsObjectOnHold(const SIssueObject* object);

// --- Attribute formulas ---
//
// A Compute attribute's Data is a formula in the expression syntax of Tcl's
// "expr"; an attribute of the same grid is referred to by its name in
// brackets ("[Spot Count] * 2"), found without regard to case, the upper row
// first. Each formula runs in a restricted interpreter of its own: it offers
// the expression language and its functions only, so every bracketed word
// reaches the attribute look-up, and a value is taken as one operand, never
// read again as formula text. Command count, time and nesting are limited; a
// formula that has not ended after a second is reported as an error.

// The rows a formula's references are looked up in, from the top.
class FormulaRows {
 public:
  virtual ~FormulaRows() = default;
  virtual long RowCount() const = 0;
  virtual std::string RowName(long row) const = 0;
  virtual std::string RowValue(long row) const = 0;
};

// Evaluates the formula over the rows (null: no rows to read). 0 with the
// result's text in result, or 1 with the interpreter's error text.
int EvaluateFormula(const std::string& formula, const FormulaRows* rows, std::string& result);

// F3 on a Compute row of an attribute grid: evaluates the row's Data over the
// grid's names and values and puts the result into the row's value cell; on
// an error shows "Attribute: ", "Formula: " and "Error: " lines (caption
// "Processing") and leaves the cell alone. 1 when the value was set, else 0.
int EvaluateComputeRow(hostrel::CSSDBGrid& grid, long row);

// --- Attribute grid ---
//
// A state's attributes of one group, with one object's values, in an
// add-item grid of seven columns; the user edits the Value column only. The
// row of AttributeID -1 ("Received State", plates and samples on the first
// group tab of the first state) is no attribute: it shows the received state
// and offers the kind's states, and is never stored.

enum AttributeGridColumn : int {
  kAttributeIdColumn = 0,
  kAttributeNameColumn = 1,
  kAttributeValueColumn = 2,
  kAttributeTypeColumn = 3,
  kAttributeDataColumn = 4,
  kAttributeRequiredColumn = 5,
  kAttributeReadOnlyColumn = 6,
};

// Attribute data types (tblAttributes.DataType).
enum AttributeDataType : int {
  kTextAttribute = 0,
  kNumberAttribute = 1,
  kDateAttribute = 2,
  kUserNameAttribute = 3,
  kListAttribute = 4,
  kSqlAttribute = 5,
  kJumpAttribute = 6,
  kBarcodeAttribute = 7,
  kDateTimeAttribute = 8,
  kComputeAttribute = 9,
};

// The virtual-key codes that ProcessKeyPress handles.
inline constexpr int kKeyF3 = 114;
inline constexpr int kKeyF5 = 116;

// Gives an owner's grid the seven columns (captions "AttributeID",
// "Attribute", "Value", "DataType", "Data", "Required", "ReadOnly"; only the
// name and the value shown, the name locked) and its drop-down the two
// columns of a choice (the text, and the id of a query's second column).
void InitAttributeGrid(hostrel::CSSDBGrid& grid, hostrel::CSSDBDropDown& dropDown);

// The state's visible groups as tabs (item data the group id), or the one tab
// "Default" (item data 0) when it has none; the number of groups plus 1, 0
// when the groups cannot be read.
int GetGroupList(const char* connect, QTabBar& tabs, int stateId);
// The visible attributes of the state and group (group 0: those without
// group) as grid rows with empty values, after the received-state row where
// it belongs; 1, or 0 after a database error box.
int GetAttributeList(const char* connect, SProcessingObject& object, int stateId, hostrel::CSSDBGrid& grid, int groupId,
                     int groupTab);
// Fills the value cells with the object's stored values (the shared
// connection is opened and closed around it) and moves to the first row;
// with focus set the value column gets the keyboard focus. 1.
int GetAttributes(const char* connect, SProcessingObject& object, int stateId, hostrel::CSSDBGrid& grid, int focus);
// Checks every value, then stores them all for the object; 1 when stored, 0
// when a value was refused (after its message, with the cell selected) or a
// store failed. A Jump value "label@N" sets stateId to N; one with "@DROP"
// deletes the object's values of the state on view instead and empties the
// value cells.
int UpdateAttributes(SProcessingObject& object, int& stateId, hostrel::CSSDBGrid& grid);
// UpdateAttributes' checks alone: ends a pending cell edit, then checks every
// value; 1, or 0 after the refused value's message (caption "Processing")
// with its cell selected. A Jump value "label@N" sets stateId to N, and drop
// tells whether one holds "@DROP". Nothing is stored.
int CheckAttributes(hostrel::CSSDBGrid& grid, int& stateId, bool& drop);
// UpdateAttributes' store on the caller's open connection, inside its
// transaction: the checked grid's values of the object, or with drop the
// deletion of its values of stateOnView. The cells are left alone and
// nothing is shown; 1, or 0 with the driver's text in error.
int StoreAttributes(shared::CDatabase& db, const SProcessingObject& object, int stateOnView, bool drop,
                    hostrel::CSSDBGrid& grid, std::string& error);
// One value of the object on the caller's connection; the attribute is its
// id as decimal text or its name within the state. 1 with the value (empty
// when there is none or the state has no such name), 0 with the driver's
// text in error.
int ReadAttributeValue(shared::CDatabase& db, const SProcessingObject& object, int stateId,
                       const std::string& attribute, std::string& value, std::string& error);
// Stores one value on the caller's connection, inserting its row when there
// is none; the attribute id, or 0 with the reason in error (a name the state
// does not have is refused, never created).
long WriteAttributeValue(shared::CDatabase& db, const SProcessingObject& object, int stateId,
                         const std::string& attribute, const std::string& value, std::string& error);
// Ends the edit of the grid's cell being edited, keeping the text typed.
void CommitGridEdit(hostrel::CSSDBGrid& grid);
// F3 puts the current row's default into its value cell (by type; Compute
// evaluates the formula), F5 the row's template entry; the cursor then moves
// to the next row. The row's DataType for F3, 1 for F5, -1 when nothing was
// done.
long ProcessKeyPress(hostrel::CSSDBGrid& grid, int virtualKey, SKeyInfo& keyInfo);
// Prepares the current row for editing: List, SQL and Jump rows get the
// drop-down of their choices on the value column. The row prepared (pass it
// back next time), or -1 when the cursor is not in the value column.
long ProcessRowChange(hostrel::CSSDBGrid& grid, hostrel::CSSDBDropDown& dropDown, long lastRow);

// --- Processing dialog ---

// Runs the Processing dialog of the object of that kind and numeric id
// modally, without parent: its states, the attribute grid of the state and
// group on view, and applying, which stores the values and moves the object
// forward through its states. 1 once it has closed.
int ProcessingDialog(int kind, int numericId);

// --- Batch processing ---

// The batch processing form ("Batch Processing", dialog-manager slot 23):
// opens it for the batch whose numeric id the selection text holds (empty:
// none), or restores the open form, which keeps its batch. The parent is
// not used. 1.
int BatchProcessingDialog(const char* selection, QWidget* parent);

// The dialog library's entry points that the form binds by name in module
// "Panelry": the slide creation of a batch (its numeric id as text) and the
// label dialog of a barcode list (customer name, object type; 1 = printed).
using ProcessKivDialogProc = int(const char* batchText, QWidget* window);
using PrintLabelsDialogProc = int(const char* customerName, const char* objectType,
                                  const std::vector<std::string>* barcodes);

// --- Batch validation, visual grading and QC approval ---

// --- Plate quantitation jobs ---

// Runs the plate quantitation ("Picogreen") job dialog modally; its end code.
int PicogreenDialog();

// --- State groups editor ---
//
// The administrator's editor of the attribute groups of each state of an
// object kind: added, renamed, ordered, shown or hidden and removed. Shown
// groups are stored with display orders from 1, hidden ones from 1000.

enum StateGroupsControl : int {
  IDC_GROUP_STATES = 1062,  // the state tabs
  IDC_GROUP_GRID = 1063,
  IDC_GROUP_ADD = 1064,
  IDC_GROUP_UP = 1065,
  IDC_GROUP_DOWN = 1066,
  IDC_GROUP_REMOVE = 1067,
  IDC_GROUP_KIND = 1068,
  IDC_GROUP_APPLY = 1069,
  IDC_GROUP_CLOSE = 1070,
};

enum StateGroupsColumn : int { kGroupIdColumn = 0, kGroupNameColumn = 1, kGroupVisibleColumn = 2 };

// "Edit Groups": modal; ends with 0 from Close.
class CEditGroupsDlg : public platform::ui::Dialog {
 public:
  // Kind 0 opens on plates.
  explicit CEditGroupsDlg(int kind, QWidget* parent = nullptr);

  bool IsModified() const { return modified_; }
  int Kind() const { return kind_; }
  // The state whose groups are on view.
  int StateOnView() const;

  // What the buttons do (the tests press them through ClickItem as well).
  void AddGroup();
  void MoveGroups(bool up);
  void RemoveGroup();
  // Validates and stores; false when a name was refused or the store failed
  // (the edits and the modified flag then stay).
  bool Apply();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  hostrel::CSSDBGrid* Grid() const;
  QTabBar* States() const;
  void LoadStates();
  void LoadGroups();
  void MarkStateTab();
  void StateTabChanged();
  void KindChanged();
  void CloseEditor();
  // The save question; false when the change must not go on.
  bool SaveQuestion();
  bool Validate();
  // All rows in one transaction; false (after its message) when nothing was stored.
  bool Store();
  bool NewGroupId(shared::CDatabase& db, int stateId, int& groupId, std::string& error);
  void SetModified(bool modified);

  int kind_;
  std::string connect_;
  std::string title_ = "Edit Groups";
  int stateTab_ = 0;
  std::string stateName_;
  bool modified_ = false;
  bool loading_ = false;
};

enum NewNameControl : int { IDC_NEW_NAME_LABEL = 1001, IDC_NEW_NAME = 1000 };

// Asks for the name of a new thing ("Group", "Attribute") that column 1 of
// the grid must not hold yet; IDOK with the trimmed name handed back.
class CNewNameDlg : public platform::ui::Dialog {
 public:
  CNewNameDlg(hostrel::CSSDBGrid* grid, std::string* name, const std::string& word, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  hostrel::CSSDBGrid* grid_;
  std::string* name_;
  std::string word_;
};

// --- Attribute definitions editor ---
//
// The administrator's editor of the attributes of each state of an object
// kind: names, data types, defaults, lists, queries or formulas, group,
// visibility and order, and whether a value is required.

enum AttributeEditorControl : int {
  IDC_ATTR_GROUP_DROPDOWN = 1004,
  IDC_ATTR_UP = 1053,
  IDC_ATTR_DOWN = 1054,
  IDC_ATTR_KIND = 1110,
  IDC_ATTR_STATES = 1111,
  IDC_ATTR_ADD = 1112,
  IDC_ATTR_EDIT_GROUPS = 1113,
  IDC_ATTR_APPLY = 1114,
  IDC_ATTR_CLOSE = 1115,
  IDC_ATTR_GRID = 1139,
};

enum AttributeEditorColumn : int {
  kDefIdColumn = 0,
  kDefNameColumn = 1,
  kDefTypeColumn = 2,
  kDefDataColumn = 3,
  kDefGroupColumn = 4,  // the group's name, "<Default>" for none
  kDefVisibleColumn = 5,
  kDefRequiredColumn = 6,
  kDefReadOnlyColumn = 7,
};

// The type's name ("Text" ... "Compute"), and the code of a name (0 for any
// other text).
std::string AttributeTypeName(int code);
int AttributeTypeCode(const std::string& name);

// "Processing": modal; ends with 0 from Close.
class CEditStatesDlg : public platform::ui::Dialog {
 public:
  explicit CEditStatesDlg(int kind = 1, QWidget* parent = nullptr);

  bool IsModified() const { return modified_; }
  int StateOnView() const;

  void AddAttribute();
  void MoveAttribute(bool up);
  void EditGroups();
  // Validates and stores; false when a row was refused or the store failed
  // (the edits and the modified flag then stay).
  bool Apply();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  hostrel::CSSDBGrid* Grid() const;
  QTabBar* States() const;
  void LoadStates();
  void LoadPage();
  void MarkStateTab();
  void StateTabChanged();
  void KindChanged();
  // A changed cell; typeRow is the row whose type changed, or -1.
  void CellChanged(int typeRow);
  void RememberTypes();
  void RowColChanged();
  void CloseEditor();
  bool SaveQuestion();
  bool Validate();
  // All rows in one transaction; false (after its message) when nothing was stored.
  bool Store();
  void SetModified(bool modified);
  // The group look-up of the Group column: the state's groups and "<Default>" (-1).
  void LoadGroupLookup(shared::CDatabase& db, const std::string& state);
  std::string GroupName(int id, const std::string& otherwise) const;
  int GroupId(const std::string& cell) const;

  int kind_;
  std::string connect_;
  std::string title_;
  std::vector<std::pair<int, std::string>> groupLookup_;
  int stateTab_ = 0;
  std::string stateName_;
  bool modified_ = false;
  bool loading_ = false;
  std::vector<std::string> lastTypes_;  // each row's type text, to tell a type change
};

// Runs the attribute definitions editor for plates; the value it ended with.
int EditStatesDialog();

}  // namespace processing
