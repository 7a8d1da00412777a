#pragma once
// The experiment property sheet of a terminal project node that holds
// slides: the experiment's own row and the node's name (Experiment), the
// list of its hybridizations (Hybridization Overview) and one hybridization
// at a time with its slide's and samples' names (Hybridization).

#include <QDialog>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

class QTabWidget;
class QTreeWidgetItem;
class QPushButton;

namespace hierarchy {

class TreeDlg;
class CExperimentPage;
class CHybPage;

enum : int {
  // Experiment (form 171).
  IDC_EXP_BARCODE = 1100,
  IDC_EXP_ID = 1054,
  IDC_EXP_NAME = 1055,
  IDC_EXP_DESCRIPTION = 1056,
  IDC_EXP_DOCUMENT = 1064,
  IDC_EXP_REVIEW = 1063,
  IDC_EXP_REVIEW_COMMENTS = 1086,
  IDC_EXP_QC = 1083,
  IDC_EXP_QC_COMMENTS = 1088,
  // Hybridization Overview (form 174).
  IDC_OVERVIEW_GRID = 1050,
  // Hybridization (form 170).
  IDC_HYB_TOTAL = 1097,
  IDC_HYB_NUMBER = 1095,
  IDC_HYB_SPIN = 1096,
  IDC_HYB_BARCODE = 1036,
  IDC_HYB_TYPE = 1037,
  IDC_HYB_NAME = 1070,
  IDC_HYB_NOTES = 1077,
  IDC_HYB_P1_BARCODE = 1039,
  IDC_HYB_P1_NAME = 1040,
  IDC_HYB_P1_REFERENCE = 1041,
  IDC_HYB_P2_BARCODE = 1042,
  IDC_HYB_P2_NAME = 1043,
  IDC_HYB_P2_REFERENCE = 1044,
  IDC_HYB_QC = 1045,
  IDC_HYB_REVIEWER = 1046,
  IDC_HYB_APPROVAL = 1051,
  IDC_HYB_COLLABORATOR = 1091,
  IDC_HYB_BIOLOGICS = 1092,
  IDC_HYB_RELEASE = 1093,
};

inline constexpr const char* kExperimentCaption = "Experiment Properties";

struct SHybridizationRow {
  std::string slideId, slideBarcode, slideName, slideNotes, batchType, biologicsStatus;
  std::string nodeId;
  std::string probe1Id, probe1Barcode, probe1Name, probe1Reference;
  std::string probe2Id, probe2Barcode, probe2Name, probe2Reference;
  ledgerin::CTimestamp probe1Stamp, probe2Stamp, slideStamp;
};

class CExperimentData {
 public:
  explicit CExperimentData(TreeDlg* window) : window_(window) {}

  bool LoadExperiment(QTreeWidgetItem* item);
  int ExperimentExists(const std::string& nodeId);
  int CreateExperiment(const std::string& nodeId);
  void BuildHybridizationRows(int count);
  bool LoadHybridization(int row);
  void ShowHybridization(int row, CHybPage& page);
  void SaveExperiment(CExperimentPage& page);
  void SaveHybridization(int row, CHybPage& page);
  // The statement of the experiment's slides, in the one order of the
  // overview and the hybridization numbers (by slide id).
  std::string SlidesSql() const;
  // The overview's ten columns of the same slides.
  std::string OverviewSql() const;
  // FROM and WHERE of both.
  std::string SlidesFrom() const;

  TreeDlg* window_;
  QTreeWidgetItem* item_ = nullptr;
  std::string fullLabel_;
  std::string nodeId, nodeLabel, nodeDescription, nodeBarcode;
  std::string description, reviewCode, reviewComments, qcCode, qcComments;
  std::vector<std::string> qcCodes, reviewCodes;
  std::vector<std::string> slideIds;
  std::vector<SHybridizationRow> rows;
  int current = -1;

 private:
  void ReadExperimentRow();
};

class CExperimentPage : public platform::ui::Dialog {
 public:
  CExperimentPage(CExperimentData& data, QWidget* parent);
  void Activate();
  bool modified = false;
  bool qcCodeModified = false, qcCommentsModified = false, nameModified = false, reviewCodeModified = false,
       reviewCommentsModified = false, descriptionModified = false;
  bool mayRename = false;
  std::function<void()> onModified;

 private:
  void OpenDocument();
  std::string DocumentPath() const;
  CExperimentData& data_;
  int loading_ = 0;
};

// The overview's unbound grid reads its rows from the page's query-result
// cache, filled by an asynchronous query each time the page is shown.
class CHybOverviewPage : public hostrel::CBaseDlg {
 public:
  CHybOverviewPage(CExperimentData& data, QWidget* parent);
  void Activate();
  hostrel::CSSDBGrid* Grid() const;
  hostrel::CDBQueryResults& Results() { return results_; }
  // A double click on a row: its hybridization shown on the Hybridization page.
  std::function<void(int row)> onRowChosen;

 protected:
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

 private:
  CExperimentData& data_;
  hostrel::CDBQueryResults results_;
};

class CHybPage : public platform::ui::Dialog {
 public:
  CHybPage(CExperimentData& data, QWidget* parent);
  void LoadHybridizationPage();
  // A new number written by the up-down control.
  void ConfirmSaveOnSwitch();
  void Reset();
  std::string number = "1";
  std::string shownNumber;
  bool shown = false;
  bool modified = false;
  bool nameModified = false, notesModified = false, probe1Modified = false, probe2Modified = false;
  std::function<void()> onModified;

 private:
  void ApplyLocks();
  CExperimentData& data_;
  int loading_ = 0;
};

class CExpressionDatabaseTab : public QDialog {
 public:
  CExpressionDatabaseTab(TreeDlg* window, QTreeWidgetItem* item);
  ~CExpressionDatabaseTab() override;

  CExperimentData& Data() { return data_; }
  CExperimentPage& ExperimentPage() { return *experiment_; }
  CHybOverviewPage& OverviewPage() { return *overview_; }
  CHybPage& HybridizationPage() { return *hybridization_; }
  QTabWidget* Tabs() const { return tabs_; }
  void SetActivePage(int index);
  bool IsApplyEnabled() const;
  void Apply();
  void Ok();
  void Cancel();

 private:
  void PageChanged(int index);
  CExperimentData data_;
  QTabWidget* tabs_ = nullptr;
  CExperimentPage* experiment_ = nullptr;
  CHybOverviewPage* overview_ = nullptr;
  CHybPage* hybridization_ = nullptr;
  QPushButton* apply_ = nullptr;
  bool saveOnOk_ = true;
};

}  // namespace hierarchy
