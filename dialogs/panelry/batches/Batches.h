#pragma once
// Array batches (plate groups): the batch record with its create, apply,
// copy and delete, the batch's plates taken from a plate set of the
// production database, and the arrayer parameters a batch is printed with.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/Automation.h"

class QContextMenuEvent;
class QMenu;

namespace panelry {

// The production database that holds plate sets and tracking rows.
inline constexpr const char* kProductionDatabase = "KIVProduction";

// The number a text starts with once the blanks around it are removed, as
// strtol reads it; 0 when there is none.
inline long Number(const std::string& text) {
  return std::strtol(records::Trimmed(text).c_str(), nullptr, 10);
}
// Results of the batch writes.
enum : int {
  kBatchWritten = 1,
  kBatchReload = -202,
  kBatchFailed = -201,
};

// --- Plate sets of a design ---

// Gives the plate set (or the plate set it was compressed from) and the
// chosen set a batch type, creating one named after the design with its
// raised version when there is none. Runs on the caller's connection inside
// its transaction, except the type row itself, which is created and
// committed on a connection of its own (so the caller must not hold the
// counter lock). The type id, or 0 with error (empty when the plate set or
// the design is not set); sourceId is the set compressed from, or 0.
long AssignPlateSetBatchType(shared::CDatabase& db, const std::string& customerId, const std::string& databases,
                             long plateSetId, long designId, long batchId, long& sourceId, std::string& error);
// Gives the batch the type and replaces its plates by the plate set's: a
// 16-tip design printed with 4 tips leaves out plates 3 and 4 and puts plate
// 2 last. On the caller's connection inside its transaction; false with error.
bool ReplaceBatchPlates(shared::CDatabase& db, const std::string& customerId, const std::string& databases,
                        long batchId, long batchTypeId, long plateSetId, int designTips, int tips, int plateCount,
                        std::string& error);
// The statement of the usable plate sets of a design for a tip count (4 or
// 16), with "&1." the production database; empty for another count.
std::string PlateSetListSql(const std::string& customerId, long designId, int tips);

// --- Arrayer geometry ---

// The rows and columns per subarray for the batch's plates: two plates fewer
// for a 16-tip design printed with fewer tips, 384 wells per plate with 16
// tips. False (after the warning) when they cannot be computed.
bool ComputeSubarrays(int plateCount, long designId, int designTips, int tips, int& rows, int& cols);

// The arrayer parameters of one batch as the Arrayer Parameters dialog
// holds them, and their save.
struct CArrayerParameters {
  long BatchID = 0;
  long DesignID = 0;
  int DesignTips = 4;
  long PlateSetID = 0;
  int PlateCount = 0;
  bool CheckTips = true;  // cleared for "SNP Admin"
  std::string NumTips = "4", RowsPerSubarray, ColsPerSubarray, ElementSpacing, PrintsPerWell = "1";
  std::string AssignedBy, AssignedDate, Instructions;
  long BatchTypeID = 0;  // set by a save with a plate set

  // Validates, asks about a geometry other than the computed one, and
  // writes the plate set with its batch type and plates (one transaction),
  // the arraying attributes and the layout columns. False after a message;
  // a failure after the plate-set step says so, and the caller keeps its
  // modified state.
  bool Save(const std::string& caption);
};

// The production order of a batch as the Order KIVs dialog holds it.
struct CBatchOrder {
  long BatchID = 0;
  std::string TypeName;  // the batch list's "Type" column
  std::string NumKivs, DateOrdered, OrderedBy, Notes;

  // Validates (the count rewritten as a plain number) and writes the order
  // date and the order attributes; false after a message, or for batch 0.
  bool SaveOrder(const std::string& caption);
  // Moves the batch's tracking row to the ordered state (13, requesting 14)
  // with the type name and order date; false after a message.
  bool PlaceProductionOrder();
};

// --- Batch records ---

// One batch as the batches dialog holds it.
class CBatchRecord {
 public:
  long BatchID = 0;
  std::string Barcode, Name, ProdNotes;
  std::string BatchTypeID = "NULL";  // a type id, or "NULL" for none
  long DesignID = 0;
  int DesignTips = 0;
  std::vector<std::string> PlateIDs;  // in print order
  ledgerin::CTimestamp Timestamp;     // as read at load or renewed by a write

  // Reads the batch's row, plates, design attributes and stamp; false when
  // the batch is not there.
  bool Load(long id);
  // A new batch with its barcode (type "4"), stamp and tracking row in one
  // transaction; its id (also BatchID), or 0 with error.
  long CreateNewBatch(std::string& barcode, std::string& error);
  // Writes name, type and (unless they come from a plate set) plates under
  // the change stamp, then the tracking row and design attributes; 1, -202
  // (reload) or -201 (after a message).
  int ControlsToDatabase(const std::string& caption);
  // Writes name, type and plates into a new copy (BatchID); 1 or -201.
  int CopyControlsToDatabase(const std::string& caption);
  // The eleven arraying attributes of the source written to the copy.
  static void CopyArrayingAttributes(long sourceId, long newId);
  // Removes the batch's plates, attributes, tracking row, stamp and row in
  // one transaction; false after a message, with nothing removed.
  static bool DeleteBatch(long id, const std::string& caption);
  // Refuses a batch with slides; else DeleteBatch.
  static bool DeleteIfNoArrays(long id, const std::string& caption);

 private:
  bool WriteTracking(bool copy);
  bool InsertPlates(shared::CDatabase& db);
  bool UpdateBatchRow(shared::CDatabase& db);
  // The end of a write: commit failure said and rolled back, or the
  // tracking row written; 1 or -201.
  int FinishWrite(shared::CDatabase& db, bool written, const char* operation, bool copy, const std::string& caption);
};

// Rebuilds the grid's rows (their first three cells) for a change of prints
// per well from one value to another (1, 2 or 4): each row repeated, or only
// every n-th row kept, starting with the first.
void SpreadPlateRows(hostrel::CSSDBGrid& grid, int from, int to);
// The row of the id in column 0 of a list that may still be arriving: while
// its rows grow, the window's events are served and the list looked at again.
long FindArrivingRow(hostrel::CDBQueryResults& results, const std::string& id);

// The company's users as "login (first last)", the current user first and
// the others sorted.
std::vector<std::string> CompanyUsers();

// An attribute of a batch at a production state (13 ordered and arrayed,
// 14 fabricated), blanks around it removed; empty when it is not stored.
// The caller holds the global connection.
std::string BatchAttribute(long batchId, long state, const std::string& name);
// The "Plate Set" attribute (state 13) of a batch as a number.
long BatchPlateSet(long batchId);

// The plate set's plates as grid rows "id<TAB>barcode<TAB>name<TAB>usage"
// in plate order, first row current; the number of rows (0 after a message).
int FillPlateSetPlateGrid(const std::string& customerId, hostrel::CSSDBGrid& grid, long plateSetId);

// Control ids of the Arrayer Parameters dialog.
enum : int {
  IDC_ARRAYER_BATCH = 1001,
  IDC_ARRAYER_PLATESET = 1002,
  IDC_ARRAYER_PLATES = 1003,
  IDC_ARRAYER_NUMKIVS = 1004,
  IDC_ARRAYER_ORDERDATE = 1005,
  IDC_ARRAYER_ORDEREDBY = 1006,
  IDC_ARRAYER_TIPS = 1007,
  IDC_ARRAYER_COMPUTE = 1008,
  IDC_ARRAYER_ROWS = 1009,
  IDC_ARRAYER_COLS = 1010,
  IDC_ARRAYER_SPACING = 1011,
  IDC_ARRAYER_PRINTS1 = 1012,
  IDC_ARRAYER_PRINTS2 = 1013,
  IDC_ARRAYER_PRINTS4 = 1014,
  IDC_ARRAYER_ASSIGNEDBY = 1015,
  IDC_ARRAYER_ASSIGNEDDATE = 1016,
  IDC_ARRAYER_FABSTATUS = 1017,
  IDC_ARRAYER_INSTRUCTIONS = 1018,
};

// The modal Arrayer Parameters dialog of one batch: tips and their layout,
// subarray size, prints per well, spacing, the plate set its plates come
// from, who assigned the work and when, and the arraying instructions.
class CArrayerParametersDlg : public hostrel::CBaseDlg {
 public:
  CArrayerParametersDlg(const std::string& batchId, int fixedBatch, QWidget* parent = nullptr);
  ~CArrayerParametersDlg() override;

  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  bool IsFabricated() const { return arrays_ > 0; }
  const CArrayerParameters& Parameters() const { return params_; }
  // The commands, as their controls run them.
  void Compute();
  void ChoosePrintsPerWell(int prints);
  void ChoosePlateSet(int row);
  void ChooseBatch(int row);
  // Saves; false after a message (the dialog stays modified).
  bool Save();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Plates() const;
  void SelectBatch();
  void FillPlateSets();
  void LoadBatchParameters();
  void EnableControls();
  void ReadControls();
  void ShowValues();
  void OnTipsChanged();
  void SpreadPlateRows(int from, int to);
  void FillToday();

  std::string batchId_;
  int fixedBatch_;
  CArrayerParameters params_;
  std::unique_ptr<hostrel::CDBQueryResults> batches_, plateSets_;
  bool readOnly_ = true, modified_ = false;
  int arrays_ = 0;
  int storedPrints_ = 1;
  int loading_ = 0;
  std::string numKivs_, orderDate_, orderedBy_, fabStatus_, title_;
};

// Control ids of the Order KIVs dialog.
enum : int {
  IDC_ORDER_BATCH = 1201,
  IDC_ORDER_PLATES = 1202,
  IDC_ORDER_NUMKIVS = 1203,
  IDC_ORDER_DESIGN = 1204,
  IDC_ORDER_DATE = 1205,
  IDC_ORDER_BY = 1206,
  IDC_ORDER_NOTES = 1207,
  IDC_ORDER_FABSTATUS = 1208,
  IDC_ORDER_STATUS = 1209,
  IDC_ORDER_APPLY = 1210,
  IDC_ORDER_CLOSE = 1211,
  IDC_ORDER_ARRAYER = 1212,
};

// The modal Order KIVs dialog: the production order of one batch.
class COrderKivsDlg : public hostrel::CBaseDlg {
 public:
  COrderKivsDlg(const std::string& batchId, QWidget* parent = nullptr);
  ~COrderKivsDlg() override;

  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  const CBatchOrder& Order() const { return order_; }
  // Apply: saves the order and places it; false when the save failed.
  bool Apply();
  // Close: a refused save keeps the dialog open.
  void Close();
  void ChooseBatch(int row);
  // The layout's hidden "Set Arrayer Parameters" button: saves a changed
  // order, then opens the arrayer parameters of the batch.
  void ArrayerParameters();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { Apply(); }
  void OnCancel() override { Close(); }

 private:
  hostrel::CSSDBCombo* Batches() const;
  void SelectOrderBatch(long row);
  void LoadOrder();
  void UpdateOrderStatus();
  void ReadControls();
  // Saves the order (without placing it); false when the save was refused.
  bool Save();
  bool AskToSave();

  std::string batchId_, barcode_;
  CBatchOrder order_;
  std::unique_ptr<hostrel::CDBQueryResults> batches_;
  bool readOnly_ = true, modified_ = false;
  int arrays_ = 0, loading_ = 0;
  std::string title_;
};

// Control ids of the batches (Plate Groups) dialog.
enum : int {
  IDC_BATCHES_LIST = 1101,
  IDC_BATCHES_DELETE = 1102,
  IDC_BATCHES_NEW = 1103,
  IDC_BATCHES_COPY = 1104,
  IDC_BATCHES_FIND = 1105,
  IDC_BATCHES_DESIGN = 1106,
  IDC_BATCHES_TYPE = 1107,
  IDC_BATCHES_NAME = 1108,
  IDC_BATCHES_COUNT = 1109,
  IDC_BATCHES_AVAILABLE = 1110,
  IDC_BATCHES_ADD = 1111,
  IDC_BATCHES_REMOVE = 1112,
  IDC_BATCHES_UP = 1113,
  IDC_BATCHES_DOWN = 1114,
  IDC_BATCHES_PLATES = 1115,
  IDC_BATCHES_ORDER = 1116,
  IDC_BATCHES_ARRAYER = 1117,
  IDC_BATCHES_GENERATE = 1118,
  IDC_BATCHES_ORDERSTATUS = 1119,
  IDC_BATCHES_FABSTATUS = 1120,
  IDC_BATCHES_TICKET = 1121,
  IDC_BATCHES_BARCODE = 1122,
  IDC_BATCHES_NOTES = 1123,
  IDC_BATCHES_CLOSE = 1124,
  IDC_BATCHES_APPLY = 1125,
};

// The modeless batches dialog of slot 4: a batch's name, type or design,
// its plates in print order, and its order and arrayer settings.
class CPlateGroups : public hostrel::CBaseDlg {
 public:
  CPlateGroups(const std::string& selection, QWidget* frameWindow, long frameId);
  ~CPlateGroups() override;

  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  bool IsLocked() const { return locked_; }
  const CBatchRecord& Batch() const { return batch_; }

  // The commands, as their buttons run them.
  void New();
  void Copy();
  void Delete();
  // 1 applied (or nothing to apply), 0 failed (the edits stay).
  int ApplyChanges();
  void Apply();
  void Close();
  void AddPlates();
  void RemovePlates();
  void ArrayerSettings();
  void OrderKivs();
  // "&Generate Order": the arrayer's files of the stored batch, once pending
  // changes are saved (a failed save writes nothing).
  void WriteArrayerOrderFile();
  // "Barcode" and "Ticket...".
  void PrintLabel();
  void PrintTicket();
  // The user picked a row of a list.
  void ChooseBatch(int row);
  void ChooseType(int row);
  void ChooseDesign(int row);
  // The right-button menu of the batch's plates or of the available plates.
  void BuildGridMenu(QMenu& menu, bool batchPlates);

 protected:
  bool OnInitDialog() override;
  void OnOK() override { Close(); }
  void OnCancel() override { Close(); }
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Grid(int id) const;
  long FindBatchRow(const std::string& id);
  void RequeryBatches();
  void FillTypes();
  void ShowCurrentBatch();
  void LoadBatch();
  void UpdateControlStates();
  void ReadControls();
  bool ConfirmSave();
  void ReportBatchDeleted();
  void ReadGridPlates();
  void SetMoveIcons();
  void SpreadPlateRows(int from, int to);

  long frameId_;
  std::string batchId_;
  CBatchRecord batch_;
  std::unique_ptr<hostrel::CDBQueryResults> batches_, designs_, available_, types_;
  // Null when the job-ticket object could not be created.
  platform::automation::ComPtr<platform::automation::IDispatch> jobTicket_;
  bool writeAccess_ = false, modified_ = false, locked_ = true, tagged_ = false, manyPrints_ = false;
  int arrays_ = 0;
  int loading_ = 0;
  std::string tag_, caption_;
};

// Control ids of the plate group detail dialog.
enum : int {
  IDC_PLATELIST_LIST = 1301,
  IDC_PLATELIST_TYPE = 1302,
  IDC_PLATELIST_DESCRIPTION = 1303,
  IDC_PLATELIST_NOTES = 1304,
  IDC_PLATELIST_FORMAT = 1305,
  IDC_PLATELIST_EXPORT = 1306,
  IDC_PLATELIST_GRID = 1307,
  IDC_PLATELIST_CLOSE = 1308,
  IDC_PLATELIST_APPLY = 1309,
};

// The modeless plate group detail dialog of slot 22: one batch's type,
// description, notes and plates, and its array list file.
class CPlateListDlg : public hostrel::CBaseDlg {
 public:
  CPlateListDlg(const std::string& selection, QWidget* frameWindow, long frameId);
  ~CPlateListDlg() override;

  void ResetSelector(const std::string& selection) override;
  int Update() override;
  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  const std::string& BatchId() const { return batchId_; }

  // The commands, as their buttons run them.
  void Apply();
  void Close();
  void ExportLayout();
  void ChooseBatch(int row);
  // The dialog's context menu and its two commands on the plate grid.
  void BuildMenu(QMenu& menu);
  void PrintPlates();
  void ExportPlates();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { Close(); }
  void OnCancel() override { Close(); }
  void PostNcDestroy() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  hostrel::CSSDBCombo* List() const;
  // Data mode 2 lists only the batch whose barcode the list holds.
  void ReadDataMode();
  void RequeryBatches();
  void BarcodeTyped();
  std::string LookupBarcode(long id);
  long LookupBatchId(const std::string& barcode);
  void ShowBatch();
  // Makes the batch of the id current: its own row read, then shown. False,
  // with the dialog left on the batch it showed, when no connection opens or
  // the row cannot be read.
  bool LoadBatch(const std::string& id);
  bool LoadBatchDetails(long listRow);
  void ReportBatchDeleted();
  // Whether the caller may go on: false when a save was refused or failed.
  bool ConfirmSave();
  // 1, -202 or -201.
  int ApplyBatchUpdate();

  long frameId_;
  std::string batchId_, barcode_, typeName_, name_, notes_;
  ledgerin::CTimestamp stamp_;
  std::unique_ptr<hostrel::CDBQueryResults> batches_;
  bool writeAccess_ = false, modified_ = false;
  int loading_ = 0, dataMode_ = 1;
};

}  // namespace panelry
