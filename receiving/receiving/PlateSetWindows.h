#pragma once
// The plate set windows: the management form (a modeless child in slot 27),
// the New Plate Sets dialog and the pooled plate set designer.

#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "receiving/receiving/PlateReview.h"
#include "receiving/receiving/PlateSetGeneration.h"
#include "receiving/receiving/PlateSets.h"

class QContextMenuEvent;
class QMenu;
class QPoint;

namespace receiving {

// The help topics that F1 in the plate set and design selectors opens.
inline constexpr int kPlateSetHelp = 10;
inline constexpr int kDesignHelp = 26;

enum PlateSetControl : int {
  // The form.
  IDC_PLATESET_SET = 1218,
  IDC_PLATESET_LABEL = 1057,
  IDC_PLATESET_NEW = 1056,
  IDC_PLATESET_DELETE = 1062,
  IDC_PLATESET_COPY = 1055,
  IDC_PLATESET_FIND = 1213,
  IDC_PLATESET_DESIGN = 1051,
  IDC_PLATESET_TYPE = 1183,
  IDC_PLATESET_NAME = 1216,
  IDC_PLATESET_KIVTYPE = 1064,
  IDC_PLATESET_STATUS = 1217,
  IDC_PLATESET_DESIGNNAME = 1235,
  IDC_PLATESET_NOTES = 1060,
  IDC_PLATESET_GRID = 1063,
  IDC_PLATESET_PLATEBARCODE = 1067,
  IDC_PLATESET_PASSED = 1136,
  IDC_PLATESET_FAILED = 1095,
  IDC_PLATESET_REVIEW = 1182,
  IDC_PLATESET_DEPRECIATED = 1184,
  IDC_PLATESET_STANDARD = 1226,
  IDC_PLATESET_CONTROL = 1234,
  IDC_PLATESET_GENERATE = 1065,
  IDC_PLATESET_MANUAL = 1066,
  IDC_PLATESET_DEPOOL = 1229,
  IDC_PLATESET_PARENTS = 1228,
  IDC_PLATESET_IMPORT = 1227,
  IDC_PLATESET_LABELS = 1059,
  IDC_PLATESET_APPLY = 1119,
  // The plate list's menu.
  ID_PLATESET_PRINT = 32773,
  ID_PLATESET_EXPORT = 32774,
  ID_PLATESET_VIEWPLATE = 32771,
  ID_PLATESET_VIEWPROCESSING = 32772,
  // The de-pool request dialog.
  IDC_DEPOOL_SET = 1133,
  IDC_DEPOOL_COUNT = 1135,
  // The New Plate Sets dialog.
  IDC_NEWSETS_COUNT = 1100,
  IDC_NEWSETS_SPIN = 1091,
  IDC_NEWSETS_TYPE = 1183,
  IDC_NEWSETS_DESIGN = 1051,
  // The designer.
  IDC_DESIGNER_SET = 1133,
  IDC_DESIGNER_CANDIDATES = 1126,
  IDC_DESIGNER_PARENTS = 1127,
  IDC_DESIGNER_ADD = 5,
  IDC_DESIGNER_REMOVE = 4,
};

// Loads the customer's designs with their plate counts (newest first).
void LoadDesignList(hostrel::CDBQueryResults& designs, const std::string& customerDatabase);

class CNewPlateSetsDlg : public platform::ui::Dialog {
 public:
  explicit CNewPlateSetsDlg(int designId = 0, QWidget* parent = nullptr);
  ~CNewPlateSetsDlg() override;

  int Count() const { return count_; }
  int TypeIndex() const { return typeIndex_; }
  int DesignId() const { return designId_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  void ChooseDesign();
  hostrel::CSSDBCombo* Combo() const;

  int count_ = 1;
  int typeIndex_ = 1;
  int designId_ = 0;
  std::string designBarcode_, designName_;
  int designTips_ = 0, designPlates_ = 0;
  std::string customerDatabase_;
  std::unique_ptr<hostrel::CDBQueryResults> designs_;
};

class CPooledPlateSetDesignerDlg : public hostrel::CBaseDlg {
 public:
  CPooledPlateSetDesignerDlg(int setId, const std::string& setBarcode, int designId, bool readOnly,
                             QWidget* parent = nullptr);
  ~CPooledPlateSetDesignerDlg() override;

  // The chosen parents in grid order, after OK.
  const std::vector<int>& ParentIds() const { return parents_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  hostrel::CSSDBGrid* Grid(int id) const;
  void Add();
  void Remove();
  void LoadParents();

  int setId_, designId_;
  std::string setBarcode_;
  bool readOnly_;
  bool applied_ = false;
  std::string customerId_;
  std::unique_ptr<hostrel::CDBQueryResults> candidates_;
  std::vector<int> parents_;
};

class CPlateSetDlg : public hostrel::CBaseDlg {
 public:
  CPlateSetDlg(const std::string& setIdText, QWidget* frameWindow, long frameId);
  ~CPlateSetDlg() override;

  const PlateSetRecord& Record() const { return record_; }
  bool RecordModified() const { return recordModified_; }
  // Saves pending changes; 1, or -1 when the save failed (after its message).
  int SavePlateSet(bool reset);

  // Fills the grid's empty or failed standard positions from inventory; 1.
  virtual int RetrieveStandardPlates();

  // The design positions as the plate grid shows them.
  PlatePositions Positions();
  const PlateOnShow& ShownPlate() const { return shown_; }
  bool QualitiesModified() const { return qualitiesModified_; }
  // Where the plate list's print goes instead of a printer (tests, PDF).
  void SetPlateListPrintFile(const std::string& pdfPath);
  // The form's right-button menu at a point of the form; over the grid the
  // row under the point is selected first. False when no menu is shown.
  bool BuildFormMenu(QMenu& menu, const QPoint& at);

 protected:
  bool OnInitDialog() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void OnCancel() override;
  void OnOK() override;
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Grid() const;
  void Refresh();
  void ResetFlags();
  void LoadSetList();
  void LoadPlateSet();
  void LoadDesign();
  // Gives a selector the focus with its first 8 characters selected, when it can take it.
  void FocusSelector(int id);
  void LoadPlates();
  void FillControls();
  void UpdateControls();
  void SetModifiedFlag();
  void ChooseSet();
  void ChooseDesign(int row);
  void UpdatePlatesetCombo();
  bool UpdatePlatesQuality(shared::CDatabase& db, std::string& error);
  bool CreatePlateSet(bool copy);
  void New();
  void Copy();
  void Delete();
  void Find();
  void CloseForm();
  // Filling, review and labels (PlateSetFormFill.cpp).
  void WireFilling();
  FillContext Context();
  void StorePositions(const PlatePositions& positions);
  void Retrieve(bool controls);
  void GenerateCommand();
  int GeneratePlatesForSet(shared::CDatabase& db, std::string& error);
  bool GenerateInTransaction();
  void ImportCommand(bool loadPlates);
  void ParentsCommand();
  void DePoolCommand();
  std::vector<int> SelectedRows() const;
  void ShowCurrentPlate();
  void ReviewQuality(int code);
  void GridKey(char key);
  void PrintPlateList();
  void ExportPlateList();
  void CloseIfAsked();
  void ViewPlate(bool processing);

  long frameId_;
  std::string connect_, customerId_, customerDatabase_;
  bool privileged_ = false;
  bool recordModified_ = false, qualitiesModified_ = false, platesChanged_ = false;
  bool cancel_ = false;
  int busy_ = 0;  // a filling loop runs and serves window events
  bool closeRequested_ = false;
  int loading_ = 0;
  int setRow_ = -1;
  PlateSetRecord record_;
  PlateOnShow shown_;
  std::unique_ptr<hostrel::CDBQueryResults> sets_, designs_, plates_;
};

// The de-pool request: how many de-pooled sets to make from a pooled set.
class CDePoolRequestDlg : public platform::ui::Dialog {
 public:
  explicit CDePoolRequestDlg(const std::string& setBarcode, QWidget* parent = nullptr);
  int Count() const { return count_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  std::string barcode_;
  int count_ = 0;
};

}  // namespace receiving
