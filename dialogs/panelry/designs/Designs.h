#pragma once
// Array designs: the design record with its design-plate (".dsg") and
// gene-layout (".gen") files, the copy of design genes onto batch plates,
// and the plate status dialog.
#include <map>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

class QContextMenuEvent;
class QMenu;
class QPoint;
class QWidget;

namespace panelry {

// One array design as the design dialog holds it, and the database work on
// it. The file readers run inside the caller's transaction: on success it
// is still open for the caller to stamp and commit; on failure they have
// rolled it back and closed the connection.
class CKivDesign {
 public:
  explicit CKivDesign(QWidget* parent = nullptr) : parent_(parent) {}

  int DesignID = 0;
  std::string Barcode, Name, ShortName, Description;
  std::string NumTips = "4", RowsPerSubArray, ColsPerSubArray, NumElements;
  int StatusIndex = 0;  // 0 no status, else the status value + 1
  int DesignTypeID = 0, PlateTypeID = 0, PrintsPerWell = 1;
  int NumDesignPlates = 106;  // sizes the progress bars only
  int WellsPerPlate = 96;
  ledgerin::CTimestamp Timestamp;  // as read when the design was loaded

  // Reads the design's row and stamp; false when it is not there.
  bool Load(int designId);

  // The plate type named after the design, found or created on its own
  // connection (so the caller must not yet hold a counter lock); false
  // after a box.
  bool EnsurePlateType();
  // Whether no other design has the name or short name (without regard to
  // case); false with reason.
  bool CheckNames(shared::CDatabase& db, std::string& reason);
  // Checks the names and writes the design's columns; false with reason.
  bool WriteDesign(shared::CDatabase& db, std::string& reason);
  // The stamp check of a save against the stamp read at load, on the
  // caller's connection inside its transaction: 1 to go on (fresh becomes
  // the design's stamp once the caller commits), else the transaction is
  // rolled back and the connection closed.
  int CheckStamp(shared::CDatabase& db, ledgerin::CTimestamp& fresh);

  bool ImportDesignPlates(shared::CDatabase& db, const std::string& file);
  bool ImportGeneLayout(shared::CDatabase& db, const std::string& file);
  bool ExportGeneLayout(const std::string& path);
  bool ExportDesignPlates(const std::string& path);

  // The element location - 1 of a well (plate index - 1, row and column
  // from 0) in a 4-tip design; -1 after a warning without a layout.
  int ComputeElementLocation(int plate, int row, int column) const;
  // The element location of a well of plate index P (from 1).
  int ElementLocation(int plateIndex, int row, int column) const;

  // Design-plate entries by plate index and well entries by well key.
  struct PlateEntry {
    std::string lotNo;
    std::string lotSource;  // tblKivDesignPlateSource id
    int plateClass = 0, numWells = 96, numClones = 0;
  };
  struct WellEntry {
    int plateId = 0, wellId = 0;
    std::string geneId;  // empty: no gene
    int elementType = 0;
  };

 private:
  bool FindDesignPlate(shared::CDatabase& db, const std::string& lotNo, const std::string& lotSource, int& plateId,
                       std::string& error);
  bool InsertDesignPlate(shared::CDatabase& db, int plateIndex, const PlateEntry& plate, std::string& error);
  bool CreateDesignPlates(shared::CDatabase& db, const std::map<int, PlateEntry>& plates, std::string& error);
  bool UpdateDesignWells(shared::CDatabase& db, const std::map<long, WellEntry>& wells, std::string& error);
  bool DeleteDesignLayout(shared::CDatabase& db, std::string& error);
  bool UpdateElementCount(shared::CDatabase& db, std::string& error);
  void FailedImport(shared::CDatabase& db, const std::string& errFile);

  QWidget* parent_;
};

// Copies the genes of the design wells onto the wells of every plate of the
// batches made from the design (all wells, or only those without a gene),
// in one transaction; false after a box.
bool UpdateBatchWells(int designId, bool allBatches);

// The connect string with its password value left out, for messages.
std::string ConnectStringForDisplay(const std::string& connect);
// The error box of the design dialogs for a configured database that cannot
// be opened, naming the connect string without its password.
void ShowConnectFailure();

// Control ids of the Plate Status dialog.
enum : int {
  IDC_PLATESTATUS_QUALITY = 1262,
  IDC_PLATESTATUS_NOTES = 1263,
};

// The production quality and notes of one plate, kept in its tracking row
// of the production database; a plate of a plate set is not changed.
class CPlateStatusDlg : public platform::ui::Dialog {
 public:
  explicit CPlateStatusDlg(const std::string& plateId, QWidget* parent = nullptr);

  void SetModified(int modified);
  bool IsModified() const { return modified_; }
  bool IsReadOnly() const { return readOnly_; }
  // 1 loaded, 0 after a message.
  int LoadStatus();
  // 1 written or refused for a plate-set member, 0 after a message.
  int SaveStatus();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { SaveStatus(); }
  void OnCancel() override;

 private:
  hostrel::CSSDBCombo* Quality() const;

  std::string plateId_;
  std::string customer_;  // quoted for SQL
  bool modified_ = false, readOnly_ = true;
  int loading_ = 0;
};

// Control ids of the two design prompts.
enum : int {
  IDC_WHICHFILE_GENES = 1001,
  IDC_WHICHFILE_PLATES = 1002,
  IDC_WHICHFILE_BOTH = 1003,
  IDC_UPDATEBATCHES_ALL = 1001,
  IDC_UPDATEBATCHES_NONANNOTATED = 1002,
};

// Which of a design's files to export: 0 genes, 1 plates, 2 both.
class CWhichDataFileDlg : public platform::ui::Dialog {
 public:
  explicit CWhichDataFileDlg(QWidget* parent = nullptr);
  int Choice() const { return choice_; }

 protected:
  bool OnInitDialog() override;

 private:
  void Choose(int choice);
  int choice_ = 0;
};

// Whether design genes go onto every well of the batches' plates or only
// onto wells without a gene.
class CUpdateBatchesDlg : public platform::ui::Dialog {
 public:
  explicit CUpdateBatchesDlg(QWidget* parent = nullptr);
  bool AllBatches() const { return all_; }

 protected:
  bool OnInitDialog() override;

 private:
  void Show();
  bool all_ = false;
};

// Control ids of the array design dialog.
enum : int {
  IDC_DESIGN_SELECTOR = 1001,
  IDC_DESIGN_NEW = 1002,
  IDC_DESIGN_DELETE = 1003,
  IDC_DESIGN_NAME = 1004,
  IDC_DESIGN_DESCRIPTION = 1005,
  IDC_DESIGN_SHORTNAME = 1006,
  IDC_DESIGN_TYPE = 1007,
  IDC_DESIGN_STATUS = 1008,
  IDC_DESIGN_ELEMENTS = 1009,
  IDC_DESIGN_PLATETYPE = 1010,
  IDC_DESIGN_TIPS = 1011,
  IDC_DESIGN_ROWS = 1012,
  IDC_DESIGN_COLS = 1013,
  IDC_DESIGN_PRINTS1 = 1014,
  IDC_DESIGN_PRINTS2 = 1015,
  IDC_DESIGN_PRINTS4 = 1016,
  IDC_DESIGN_TYPECOUNT = 1017,
  IDC_DESIGN_BATCHCOUNT = 1018,
  IDC_DESIGN_LOADPLATES = 1019,
  IDC_DESIGN_LOADGENES = 1020,
  IDC_DESIGN_ANNOTATE = 1021,
  IDC_DESIGN_GRID = 1022,
  IDC_DESIGN_CLOSE = 1023,
  IDC_DESIGN_APPLY = 1024,
  IDC_DESIGN_EXPORT = 1025,
};

// The modeless array design dialog of slot 26: create, edit, save, delete
// designs, read and write their files and annotate their batches' plates.
class CKivDesignDlg : public hostrel::CBaseDlg {
 public:
  CKivDesignDlg(const std::string& selection, QWidget* frameWindow, long frameId);
  ~CKivDesignDlg() override;

  void ResetSelector(const std::string& selection) override;
  void SetModified(int modified) override;

  const CKivDesign& Design() const { return design_; }
  bool IsModified() const { return modified_; }
  const std::string& BatchCount() const { return batchCount_; }
  hostrel::CDBQueryResults& Designs() { return *designs_; }

  // The commands, as their buttons run them.
  void Apply();
  void New();
  void Delete();
  void LoadFile(bool genes);
  void ExportDesignFiles();
  void UpdatePlateAnnotations();
  void Close();
  // The user picked row of the selector.
  void ChooseDesign(int row);
  // The menu of the element grid for a click at a point of the dialog (none
  // outside the grid), and its print command.
  bool BuildGridMenu(QMenu& menu, const QPoint& at);
  void PrintElements();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  void PostNcDestroy() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  hostrel::CSSDBCombo* Selector() const;
  hostrel::CSSDBCombo* TypeCombo() const;
  hostrel::CSSDBGrid* Grid() const;
  void RequeryDesigns();
  void SelectDesign();
  void ShowFields();
  void EnableControls();
  bool ReadControls();
  // The save procedure: true to go on, false to stop.
  bool SaveProcedure();
  void RefreshSelectorRow();
  void OnNameLeft();

  long frameId_;
  CKivDesign design_;
  std::unique_ptr<hostrel::CDBQueryResults> designs_, types_, details_;
  std::string typeCount_, batchCount_;
  bool readOnly_ = true, modified_ = false;
  int loading_ = 0;
};

}  // namespace panelry
