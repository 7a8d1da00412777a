#pragma once
// The plate dialogs: New Plates (modal), well verification (modal) and the
// modeless plates dialog of slot 15.
#include <memory>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/samples/ArrivingRows.h"

class QContextMenuEvent;
class QMenu;
class QPoint;

namespace panelry {

// Control ids of the New Plates dialog.
enum : int {
  IDC_NEWPLATES_96 = 1113,
  IDC_NEWPLATES_384 = 1114,
  IDC_NEWPLATES_COUNT = 1115,
  IDC_NEWPLATES_STATE = 1120,
  IDC_NEWPLATES_TYPE = 1179,
  IDC_NEWPLATES_CONTROL = 1185,
  IDC_NEWPLATES_REFERENCE = 1264,
  IDC_NEWPLATES_CREATE = 1055,
  IDC_NEWPLATES_CLOSE = 1085,
};

// Creates one to 99 empty plates of one size, type and received state per
// press of "Create &Plates"; stays open for further creations.
class CNewPlatesDlg : public platform::ui::Dialog {
 public:
  explicit CNewPlatesDlg(QWidget* parent = nullptr);
  ~CNewPlatesDlg() override;

  // Presets the count and disables its field.
  void SetNumPlates(int count);
  // 384 selects 384 wells, anything else 96; a size other than 0 locks them.
  void SetPlateSize(int size);

  int LastId() const { return lastId_; }
  const std::string& LastBarcode() const { return lastBarcode_; }
  bool LastResult() const { return result_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override {}

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  void OnTypeChosen();
  void OnStateChosen();
  void EnableCreate();
  bool LotNoMatches(const std::string& typeName);
  void OnCreate();

  int numPlates_ = -1;
  int sizeChoice_ = 0;
  bool sizeLocked_ = false;
  int wells_ = 96;
  int plateClass_ = 0;
  std::string referenceId_;
  int selection_ = 0;
  int lastId_ = 0;
  std::string lastBarcode_;
  bool result_ = false;
  std::unique_ptr<hostrel::CDBQueryResults> types_, states_;
};

// Control ids of the Well Verification dialog.
enum : int {
  IDC_WELLVERIFY_LOCATION = 1001,
  IDC_WELLVERIFY_STATUS = 1002,
  IDC_WELLVERIFY_DIRECTION = 1003,
  IDC_WELLVERIFY_LENGTH = 1004,
  IDC_WELLVERIFY_PVALUE = 1005,
  IDC_WELLVERIFY_SEQUENCE = 1006,
};

// One well's location and verification status and, for a well validated by
// a self-match (status 2), the 3' or 5' sequence of its gene, read only.
class CWellVerificationDlg : public platform::ui::Dialog {
 public:
  explicit CWellVerificationDlg(QWidget* parent = nullptr);

  void SetWell(const std::string& plateId, const std::string& barcode, const std::string& wellId,
               const std::string& row, const std::string& column, const std::string& statusName, int statusCode);

 protected:
  bool OnInitDialog() override;
  void OnOK() override { EndDialog(platform::IDOK); }
  void OnCancel() override { EndDialog(platform::IDOK); }

 private:
  void ShowWell();
  void LoadSequence();
  void OnDirectionChanged();

  std::string plateId_, barcode_, wellId_, row_, column_, statusName_;
  int statusCode_ = 0;
  int direction_ = 0;
  std::string sequenceId_;
};

// Control ids of the plates dialog.
enum : int {
  IDC_PLATES_LABELS = 3,
  IDC_PLATES_NEW = 1002,
  IDC_PLATES_DELETE = 1003,
  IDC_PLATES_UNUSED = 1004,
  IDC_PLATES_STATUS = 1012,
  IDC_PLATES_CLOSE = 1039,
  IDC_PLATES_PROCESSING = 1042,
  IDC_PLATES_WELLS = 1045,
  IDC_PLATES_TYPE = 1049,
  IDC_PLATES_FIND = 1051,
  IDC_PLATES_IMPORT = 1055,
  IDC_PLATES_NUMWELLS = 1057,
  IDC_PLATES_APPLY = 1059,
  IDC_PLATES_RECEIVED = 1064,
  IDC_PLATES_READY = 1070,
  IDC_PLATES_NOTES = 1076,
  IDC_PLATES_PLATE = 1110,
  IDC_PLATES_NAME = 1111,
  IDC_PLATES_GROUPS = 1112,
  IDC_PLATES_REFERENCE = 1147,
  IDC_PLATES_SHIPBARCODE = 1149,
  IDC_PLATES_CONTROL = 1185,
};

// The modeless plates dialog: browse, scan, edit and apply a plate, and
// reach the plate commands. Built inside its host frame.
class CPlatesDlg : public hostrel::CBaseDlg {
 public:
  CPlatesDlg(int plateId, QWidget* frameWindow, long frameId);
  ~CPlatesDlg() override;

  void ResetSelector(const std::string& selection) override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  int PlateId() const { return plateId_; }
  const std::string& Barcode() const { return barcode_; }
  bool IsModified() const { return modified_ != 0; }
  int DataMode() const { return dataMode_; }
  hostrel::CDBQueryResults& PlateList() { return *plates_; }

  // The commands, as their buttons run them.
  void Apply();
  void ScanPlateBarcode();
  void ChangePlate();

  // The wells grid: its rows, the button of a cell (gene name 4,
  // verification status 7), its menu for a click at a point of the dialog
  // (none outside the grid) and the menu's commands.
  hostrel::CDBQueryResults& Wells() { return *wells_; }
  void OnWellButton(int row, int column);
  bool BuildWellsMenu(QMenu& menu, const QPoint& at);
  void ViewGeneInformation();
  void ViewSampleInformation();
  void PrintWells();
  void ExportWells();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  void PostNcDestroy() override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  hostrel::CSSDBCombo* Selector() const;
  hostrel::CSSDBCombo* TypeCombo() const;
  hostrel::CSSDBGrid* WellsGrid() const;
  void LoadWells(int plateId);
  void SetGeneCells(int row, long geneId);
  void PutBarcodeOf(int plateId);
  void RequeryPlates();
  long FindListRow(int column, const std::string& value);
  void SelectPlate(int plateId);
  int LoadPlate(int plateId);
  void PlateDeleted();
  void EnableControls();
  void ShowFields();
  void ResetFields();
  int PromptApply();
  int ApplyChanges();
  bool StillExists();
  void RestoreBarcode();
  void OnTypeChosen();
  void Delete();
  void DeleteCurrentPlate();
  void New();
  void Find();
  void Import();
  void Labels();
  void Processing();
  void PlateGroups();
  void Status();
  void Close();

  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> plates_, wells_, types_;
  bool listDone_ = true;
  ArrivingRowWaits waits_;
  int plateId_ = 0;
  std::string barcode_, listName_, typeId_, tag_;
  ledgerin::CTimestamp stamp_;
  long listRow_ = -1;
  int modified_ = 0;
  bool readOnly_ = true, mayProcess_ = false, mayAssignGenes_ = false, noCreation_ = true, mayImport_ = false,
       mayPrintLabels_ = false;
  // The Gene Name cells carry their button: the user may assign genes to
  // this plate (write access, a real plate, not locked by its tag).
  bool geneButton_ = false;
  int dataMode_ = 1;
  std::string name_, wells_text_, notes_, referenceId_, received_, ready_, shipBarcode_;
  int control_ = 0;
  int loading_ = 0;  // >0 while the code fills the fields
};

}  // namespace panelry
