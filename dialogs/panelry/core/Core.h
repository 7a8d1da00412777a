#pragma once
// The dialog library's own services that its areas share: the entry frame of
// the exports, barcodes, the common routines and list queries, the status
// windows, statistics, the sample and plate records and the small prompts.
#include <QPointer>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"

class QMenu;
class QPoint;

namespace panelry {

// How an exported dialog entry point runs (the entry frame).
struct EntryOptions {
  bool checksConfiguration = false;
  bool showsWaitCursor = false;
  bool defaultParent = false;
  // The privilege of the configured user that the menu item opening the
  // entry checks; null for none.
  const char* privilege = nullptr;
};
// Runs launch(parent) in the entry frame: refuses with the information box
// before configuration (0), refuses a user without the privilege (0, after
// saying so), frames it with the wait cursor, gives a null parent the main
// window's MDI area; the result is 1, or launch's own result when
// returnsResult.
int RunEntry(const EntryOptions& options, QWidget* parent, int (*launch)(QWidget* parent, void* context), void* context,
             bool returnsResult = false);

// The number part of an object barcode: the last four characters of a text
// longer than five, else the whole text.
std::string ShortenBarcode(const std::string& barcode);

// Command barcodes, scanned into barcode fields instead of an object barcode.
inline constexpr const char* CommandBarcodes[] = {"IGUCYVWO", "LNSVEBJ!", "XWWVMZYR", "TXOTLWOH", "JGYORMIK"};
// The position in CommandBarcodes of a scanned text of exactly eight
// characters that equals one without regard to case; -1 otherwise.
int FindCommandBarcode(const std::string& scanned);

// --- Common routines ---

// The print head's tip rows and columns for a tip count of 1, 4, 16, 24 or
// 32; 1, or 0 and two empty texts for any other count.
int GetTipLayoutStrings(const std::string& tips, std::string& tipRows, std::string& tipCols);
// The product of two decimal texts ("%ld"); 1, or 0 with an empty product
// when it is 0.
int MultiplyDimensions(const std::string& first, const std::string& second, std::string& product);
// The rows and columns of the spots one tip prints; false (after a warning
// for no plates or no tips) when they cannot be computed.
bool ComputeSubarrayDimensions(const int* plates, const int* tips, const int* wellsPerPlate, int* rows, int* cols);
// Starts the query of the array batches, newest first (number, barcode, type
// name, name, and with the design the type's design id, id and name), into
// results; window is the combo or grid the cache re-binds.
void QueryBatchList(hostrel::CDBQueryResults* results, QWidget* window, bool onlyRealBatches, bool withDesign);
// Runs the member and group statements and drops the group's change stamp
// (column NumericID of statsTable) in one transaction; 1, or 0 after a box.
int DeleteGroup(const std::string& detailSql, const std::string& headerSql, const std::string& statsTable,
                const std::string& groupId);
// Asks whether a changed group is to be saved, showing the asking dialog
// (slot, or -1) first; 1 for Yes, 0 for No or an unchanged group.
int ConfirmGroupSave(const std::string& groupName, int modified, int slot, const std::string& groupKind);
// A new row of a type table with an id from the counter; the id, or 0 after
// a box (none when the connection fails).
long CreateTypeRecord(const std::string& databases, const std::string& counter, const std::string& table,
                      const std::string& typeName, const int* designId);
// A new clone source of the configured database; its id, or 0.
long InsertCloneSource(const std::string& name);
// The first state's display order less the second's; -999 when a state is
// missing or the database cannot be read.
int CompareStateOrder(const std::string& connect, int firstState, int secondState);
inline constexpr int kStateOrderUnknown = -999;
// Whether a numeric id belongs to a user's record rather than a built-in one.
bool IsUserObjectId(const std::string& numericId);
// "( 1, 2, 3)" for use after IN.
std::string IdListToSQLSet(const int* ids, int count);
// The number of "%s" in the text.
int CountStringPlaceholders(const std::string& text);
// The occurrences of c in the trimmed text; *lastIndex the position of the
// last one there, or -1.
int CountCharOccurrences(const std::string& text, char c, int* lastIndex);
// Whether the name, in any case, holds "control plate".
bool IsControlPlateName(const std::string& name);

// --- Shared list queries and row functions ---

// A group's header row with a new id from the counter and its creation
// stamp in the statistics table, in one transaction. The statement carries
// one "%d" for the id; the rest is taken as it stands (its callers quote the
// names in it). The new id, or 0 on any failure (no message).
long CreateGroupRecord(const std::string& insertStatement, const std::string& statsTable, const std::string& counter);
// 1 when the slides (tblKiv ids) come from batches of one layout, so that
// they may form a time-series group; else 0.
int VerifySameBatchLayout(const long* slideIds, int count);
// Id, barcode, name and usage count of the batch's plates in plate order;
// the number of rows (0 for an empty or non-numeric batch id, without a query).
int QueryBatchPlates(hostrel::CDBQueryResults& results, const std::string& batchId);
// The batch's plates as grid rows "id<TAB>barcode<TAB>name"; the number added.
int FillBatchPlateGrid(hostrel::CSSDBGrid& grid, const std::string& batchId);
// Starts the list of every plate (id, barcode, name) in the given order on
// the cache's worker. The window is re-bound when it is a query-bound grid
// or combo and told WM_QUERYDONE when it is a dialog. An order that is not a
// list of column names (each optionally ASC or DESC) starts nothing.
void QueryPlateList(const std::string& databases, hostrel::CDBQueryResults& results, QWidget* window,
                    const std::string& orderBy);
// Whether the arrayer's plate list file of that name is in the data root's "\FAB\".
bool PlateListFileExists(const std::string& plateListName);
// The number of slides of the batch; 0 when none, on an error, or for a
// batch id that is not a number (without a query).
int GetBatchKivCount(const std::string& batchId);
// Deletes, one statement each and without a transaction, the rows of the
// table whose NumericID is in the id column of the grid's selected rows.
// 1 done, 0 when nothing was selected or on an error.
int DeleteSelectedRows(hostrel::CSSDBGrid& grid, int idColumn, const std::string& table, const std::string& databases);
// Single statements on a database the caller opened (it stays open): column
// 0 of the first row, or of every row. False only when reading raised a
// database error; a statement that does not open leaves the value empty.
bool QueryScalarString(shared::CDatabase& db, const std::string& sql, std::string& out);
bool QueryScalarVariant(shared::CDatabase& db, const std::string& sql, shared::CDBVariant& out);
bool QueryStringColumn(shared::CDatabase& db, const std::string& sql, std::vector<std::string>& out);
// Every column of the first row as text, the date columns given as
// "MM/DD/YYYY"; no texts when there is no row.
bool QueryFirstRowTexts(shared::CDatabase& db, const std::string& sql, std::vector<std::string>& out,
                        std::initializer_list<short> dateColumns = {});

// Control ids of the sequence transfer status window.
enum : int {
  IDC_SEQSTATUS_SEQUENCE_COUNT = 1001,
  IDC_SEQSTATUS_SEQUENCE_TOTAL = 1002,
  IDC_SEQSTATUS_STRING_COUNT = 1003,
  IDC_SEQSTATUS_STRING_TOTAL = 1004,
  IDC_SEQSTATUS_MESSAGE = 1005,
  IDC_SEQSTATUS_BAR = 1006,
  IDC_SEQSTATUS_PERCENT = 1007,
};

// The status window of a sequence transfer: the counts of the two tables
// being transferred, a status line and one bar. Not registered with the
// dialog manager; its owner destroys the window and deletes the object.
class CSequenceTransferStatusDlg : public hostrel::CBaseDlg {
 public:
  // Creates and shows the window with every counter at "0".
  explicit CSequenceTransferStatusDlg(QWidget* parent = nullptr);

  void SetMessage(const std::string& text);
  // phase 6: sequence rows, 7: sequence string rows; other codes move only the bar.
  void UpdateProgress(int phase, int current, int total);

  int Phase() const { return phase_; }

 protected:
  // The owner deletes the object.
  void PostNcDestroy() override {}

 private:
  void ShowTexts();

  std::string sequenceCount_ = "0", sequenceTotal_ = "0", stringCount_ = "0", stringTotal_ = "0";
  std::string message_;
  std::string percent_ = "0 %";
  int phase_ = 0;
};

// --- Statistics accumulators and histograms ---

// Running statistics of integer samples without keeping them: exact 64-bit
// sums (wrapping on overflow), and a logarithmic mode for geometric ones.
class CStatAccumulator {
 public:
  CStatAccumulator();
  // State 3 and empty sums; SampleStdDev keeps its value.
  void Reset();
  void Add(int32_t x);
  void Add64(int64_t x);
  // One sample counted n times in Count (the sums take it once).
  void AddWithCount(int32_t x, int32_t n);
  // ln(x) in units of 0.0001; x <= 0 is skipped.
  void AddLog(int32_t x);
  // Mean and deviations; Count - 1, or 0 for fewer than two samples.
  int32_t Compute();
  // Compute, then Mean and StdDev back from the logarithms (geometric mean
  // and standard deviation).
  int32_t ComputeGeometric();
  int32_t ComputeFrom(const int32_t* first, const int32_t* last);
  int32_t Merge(const CStatAccumulator& other);

  int32_t State = 3;  // 3 reset, 6 computed
  double Mean = 0;
  double StdDev = 0;        // population
  double SampleStdDev = 0;  // divisor n - 1
  int64_t Sum = 0;
  int64_t SumSquares = 0;
  int32_t Count = 0;
};

class CRealStatAccumulator {
 public:
  CRealStatAccumulator();
  void Reset();
  void Add(double x);
  int32_t Compute();

  int32_t State = 3;
  double Mean = 0;
  double StdDev = 0;
  double SampleStdDev = 0;
  double Sum = 0;
  double SumSquares = 0;
  int32_t Count = 0;
};

// Integer counters over equal bins of Min..Max; bin k covers
// [Min + k*W, Min + (k+1)*W) with W = BinWidth().
class CHistogram {
 public:
  CHistogram() = default;
  CHistogram(int32_t binCount, double min, double max);
  double BinWidth() const;
  // Below Min the index is negative (-1 for the first width below it).
  int32_t BinIndex(double x) const;
  void Clear();
  // The counters from..to, both clamped to the bins; 0 for an empty range.
  int32_t RangeSum(int32_t from, int32_t to) const;

  std::vector<int32_t> Bins;
  int32_t BinCount = 0;
  double Min = 0;
  double Max = 0;
};

// Windows are (first, last) bin indexes, both included.
// The first window of width bins with the largest sum above 0; (0, width - 1)
// when none has counts, (0, -1) when width does not fit the bins. The window
// that starts at BinCount - width is never taken.
std::pair<int32_t, int32_t> FindPeakWindow(const CHistogram& h, int32_t width);
// Count-weighted mean position, in bins from Min, of the peak window of 5
// bins; 0 when that window holds no counts.
int32_t PeakWindowMeanBin(const CHistogram& h);
// The window grown evenly around center (within 0..BinCount - 1) until it
// holds 95 percent of all counts.
std::pair<int32_t, int32_t> FindCoverageWindow(const CHistogram& h, int32_t center);
// The number of failed checks of the histogram arithmetic; 0 when all pass.
int32_t HistogramSelfTest();

// Coefficient * x^(Exponent + 1).
class CPowerTerm {
 public:
  CPowerTerm(double coefficient, double exponent);
  virtual ~CPowerTerm() = default;
  virtual double Evaluate(double x);

  double Coefficient;
  double Exponent;
};

// --- Record-creation and look-up services ---

// One sample (tblProbe) as the record services and the sample dialogs
// create it. Every setter trims its text. Database and CustomerID come from
// the library's configuration, so build one only once it is configured.
struct SProbeAnnotation {
  std::string Column;  // a tblProbe column
  std::string Value;
  std::string DisplayName;
  std::string MaxLength;  // decimal text
};

class CProbeData {
 public:
  CProbeData(const std::string& name, const std::string& fluorescentLabel, const std::string& ampTypeId,
             const std::string& notes);
  virtual ~CProbeData() = default;

  void SetShipBarcode(const std::string& text);
  void SetDatabase(const std::string& text);
  void SetCustomerID(const std::string& text);
  void SetName(const std::string& text);
  void SetNotes(const std::string& text);
  void SetFluorescentLabel(const std::string& text);
  void SetReferenceID(const std::string& text);
  void SetTag(const std::string& text);
  void SetProbeTypeID(const std::string& text);  // "NULL" allowed
  void SetAmpTypeID(const std::string& text);    // "0" is written as NULL
  void SetNumericID(const std::string& text);
  void SetState(const std::string& text);
  void AddAnnotation(const std::string& column, const std::string& value, const std::string& displayName,
                     const std::string& maxLength);

  std::string GetBarcode() const { return Barcode; }
  std::string GetNumericID() const { return NumericID; }
  std::string GetName() const { return Name; }
  std::string GetFluorescentLabel() const { return FluorescentLabel; }
  const std::string& GetMessage() const { return Message; }

  // 1, or 0 after the error box for the first field that is too long.
  int Validate();
  // The new sample's id (its barcode in Barcode), or 0 after a message. The
  // id, row, change stamp and production-tracking row go in one transaction
  // on a connection of its own.
  long CreateProbe_Db();

  void SetTimestamp(const ledgerin::CTimestamp& stamp) { Timestamp = stamp; }
  std::string GetReferenceID() const { return ReferenceID; }
  std::string GetNotes() const { return Notes; }
  std::string GetAmpTypeID() const { return AmpTypeID; }
  std::string GetShipBarcode() const { return ShipBarcode; }
  std::string GetTag() const { return Tag; }
  // Reads the sample of that barcode (any case) into the fields; 1 found,
  // 0 not found or unreadable (the fields stay as they were).
  int LoadProbe_Db(const std::string& barcode);
  // Writes the fields and the annotations under the stamp read at load,
  // then renames the production-tracking row: 1 saved, -202 not saved
  // (changed elsewhere and refreshed, or held), -201 invalid or failed.
  int UpdateProbe_Db();
  // Deletes the sample unless a slide uses it or the user declines for its
  // groups or hierarchy nodes; its memberships go with it and those groups
  // and nodes are stamped, all in one transaction. 1 deleted, else 0.
  int DeleteProbe(const std::string& numericId);

 private:
  std::string Database, CustomerID, NumericID, ReferenceID, Barcode, ShipBarcode, Name, FluorescentLabel, AmpTypeID,
      State, Notes, Tag, Message, ProbeTypeID;
  ledgerin::CTimestamp Timestamp;
  std::vector<SProbeAnnotation> Annotations;
};

// The PCR primer values of a plate, each stored as a processing attribute.
struct CPcrPrimerData {
  std::string Primer1Name, Primer2Name, Sequence1, Sequence2, ShippingConcentration, MgConcentration, dNTPConcentration,
      ReactionConcentration, CycleInfo, DenaturingProfile, AnnealingProfile, ExtensionProfile, Notes;
};

// One plate (tblPlate) with its wells, as the record services and the plate
// dialogs create it.
class CPlateData {
 public:
  // The configured customer's record, the technician the current user.
  CPlateData();
  // The record of a customer found by its id (empty Database when unknown).
  explicit CPlateData(const std::string& customerId);
  virtual ~CPlateData() = default;

  void Clear();
  void SetCustomerID(const std::string& customerId);
  void SetShipBarcode(const std::string& text);
  void SetName(const std::string& text);
  void SetRecvDate(const std::string& text);  // MM/DD/YYYY
  void SetNotes(const std::string& text);
  void SetReferenceID(const std::string& text);
  void SetNumWells(const std::string& text);
  void SetExtraText(const std::string& text);
  void SetNumericID(int value) { NumericID = value; }
  void SetRecvState(int value) { RecvState = value; }
  void SetClass(int value) { Class = value; }
  void SetQuality(int value) { Quality = value; }
  void SetUsageCount(int value) { UsageCount = value; }
  void SetPlateSrcID(int value) { PlateSrcID = value; }
  void SetCurGroupID(int value) { CurGroupID = value; }
  void SetCopyFromPlateID(int value) { CopyFromPlateID = value; }
  std::string GetBarcode() const { return Barcode; }

  // Takes the primer values of a PCR primer order item from the order
  // service; false (after a warning when the service is missing) otherwise.
  bool SetPrimerDataValues(int primerId);
  // 1, or 0 after the error box for the first field that is too long.
  int Validate();
  // Creates the plate on the caller's open connection, inside the caller's
  // transaction (it begins and ends none): id, row, wells, change stamp and
  // production-tracking row, then the attributes. 1, or 0 with the reason in
  // error.
  int CreatePlate_Db(shared::CDatabase& db, std::string& error);
  void SetTimestamp(const ledgerin::CTimestamp& stamp) { Timestamp = stamp; }
  // Writes the editable columns under the change stamp read at load, then
  // renames the production-tracking row: 1 updated, -202 not updated (the
  // user chose to refresh, or a hold refused it), -201 failed after a box.
  int Update();
  // Deletes the plate, its wells, node links, tracking row and stamp in one
  // transaction unless a plate set or batch holds it or the user declines
  // for its hierarchy nodes; 1 deleted, else 0.
  int DeletePlate(int plateId);

  std::string Database, CustomerID, Barcode, ShipBarcode, Name, NumWells, RecvDate, Notes, ErrorText, ReferenceID,
      ProdNotes, Technician, ExtraText;
  ledgerin::CTimestamp Timestamp;
  int RecvState = 0, PlateTypeID = 0, Class = 0, NumericID = 0, Quality = 0, UsageCount = 0, PlateSrcID = 0,
      CurGroupID = 0, CopyFromPlateID = 0;
  CPcrPrimerData PrimerData;

 private:
  int InsertPlate_Db(shared::CDatabase& db, int id, std::string& error);
  int InsertWells_Db(shared::CDatabase& db, int id, std::string& error);
  int CopyWells_Db(shared::CDatabase& db, int id, int sourceId, std::string& error);
  int UpdateWellAnnotations_Db(shared::CDatabase& db, int id, int plateSrcId, const std::string& lotNo,
                               std::string& error);
  void WriteAttributes(int id, const std::string& recvDate, const std::string& customerId);

  bool deadlineKnown_ = false;
  int deadlineState_ = 0;
  std::string deadlineDate_, deadline_;
};

// Creates count plates of the configured customer, each in a transaction of
// its own that is committed before the next begins; the first failure rolls
// that plate back and stops with its message, the plates before it stay.
// The last plate's id and barcode go to lastId and lastBarcode. False when
// a plate failed or no connection could be opened.
bool CreateNewPlates(int& lastId, std::string& lastBarcode, int count, int wells, int plateTypeId, int plateClass,
                     int recvState, const std::string& referenceId, const std::string& notes);

// The row and column of a well (WellID from 1, row by row) on a plate of
// 96 (12 columns) or 384 (24 columns) wells; false for another size.
bool WellPosition(int wells, int wellId, char* row, int* column);

// --- Shared prompt dialogs ---

// Control ids of the Delete Object dialog.
enum : int {
  IDC_DELETE_OBJECT_MESSAGE = 1001,
  IDC_DELETE_OBJECT_CAPTION = 1002,
  IDC_DELETE_OBJECT_LIST = 1003,
};

// Lists the objects that still depend on an object the user wants to delete
// or change. The caller owns the dependents (column 0 the id, column 1 the
// name or barcode) and deletes or gives up by the result: OK for the action
// button (Delete, or Close when deleting is not allowed), Cancel otherwise.
// The dialog changes nothing in the database.
class CDeleteObjectDlg : public platform::ui::Dialog {
 public:
  CDeleteObjectDlg(hostrel::CDBQueryResults* dependents, const std::string& message, const std::string& kindWord,
                   int kindCode, bool allowDelete, QWidget* parent = nullptr, bool modify = false);

  // The list's caption for a kind code ("Plates", ..., "Objects").
  static std::string ListCaption(int kindCode);
  // The list menu ("View More Information...", "Print...", "Export To File...")
  // for the list's selected row, as the right button shows it.
  void BuildListMenu(QMenu& menu);
  // Opens the selected row's object in its own dialog (double click and the menu).
  void ViewMoreInformation();

 protected:
  bool OnInitDialog() override;

 private:
  hostrel::CSSDBGrid* List() const;
  void ShowListMenu(const QPoint& at);

  hostrel::CDBQueryResults* dependents_;
  std::string message_, kindWord_;
  int kindCode_;
  bool allowDelete_, modify_;
};

// Control ids of the Create New Group prompt and the name prompt.
enum : int {
  IDC_NEW_GROUP_NAME = 1001,
  IDC_NAME_PROMPT_LABEL = 1001,
  IDC_NAME_PROMPT_NAME = 1002,
};

// Asks for the name of a new group (at most 25 characters).
class CCreateNewGroupDlg : public platform::ui::Dialog {
 public:
  explicit CCreateNewGroupDlg(QWidget* parent = nullptr);
  // The trimmed name, after OK.
  std::string GetGroupName() const { return name_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string name_;
};

// Asks for a name (at most 50 characters); the mode sets the title and the
// label: 1 "New Query", 2 "Rename Query", 3 "Source Name", 4 "Web Link
// Name", 5 "Upgrade Query", 6 "New Type", 7 "New Sort Order".
class CNamePromptDlg : public platform::ui::Dialog {
 public:
  CNamePromptDlg(const std::string& initialName, int mode, QWidget* parent = nullptr);
  // The trimmed name, after OK.
  std::string GetName() const { return name_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string name_;
  int mode_;
};

}  // namespace panelry
