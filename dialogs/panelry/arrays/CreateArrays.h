#pragma once
// The modal "Create KIVs" dialog: the arrays (slides) the arrayer printed
// for a batch, taken from its position file, checked against the batch's
// plates and stored layout, and created one by one.
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"

class QWidget;

namespace panelry {

// Control ids of the Create KIVs dialog.
enum : int {
  IDC_CREATE_BATCH = 1401,
  IDC_CREATE_CREATED = 1402,
  IDC_CREATE_TOCREATE = 1403,
  IDC_CREATE_ORDERDATE = 1404,
  IDC_CREATE_ORDEREDBY = 1405,
  IDC_CREATE_FABSTATUS = 1406,
  IDC_CREATE_LOCATION = 1407,
  IDC_CREATE_TIPS = 1408,
  IDC_CREATE_ROWSOFARRAYS = 1409,
  IDC_CREATE_COLSOFARRAYS = 1410,
  IDC_CREATE_ROWSPERSUB = 1411,
  IDC_CREATE_COLSPERSUB = 1412,
  IDC_CREATE_PIXFILE = 1413,
  IDC_CREATE_BROWSE = 1414,
  IDC_CREATE_CREATEDBY = 1415,
  IDC_CREATE_CREATEDDATE = 1416,
  IDC_CREATE_ARRAYEDBY = 1417,
  IDC_CREATE_ARRAYEDDATE = 1418,
  IDC_CREATE_NOTES = 1419,
  IDC_CREATE_CLOSE = 1420,
  IDC_CREATE_CREATE = 1421,
  IDC_CREATE_LABELS = 1422,
};

// The Create KIVs dialog (template 132) of one batch, or of the batch the
// user picks when the id text is empty.
class ProcessKivs : public hostrel::CBaseDlg {
 public:
  explicit ProcessKivs(const std::string& batchId, QWidget* parent = nullptr);
  ~ProcessKivs() override;

  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  const std::string& BatchId() const { return batchId_; }

  // The commands, as their controls run them.
  // The creation sequence: the arrays created, or 0 when it stopped.
  int CreateKivs();
  void Browse();
  void PrintLabels();
  void Close();
  void ChooseBatch(int row);

 protected:
  bool OnInitDialog() override;
  void OnOK() override { CreateKivs(); }
  void OnCancel() override { Close(); }

 private:
  hostrel::CSSDBCombo* Batches() const;
  void SelectCreationBatch();
  void FillUserLists();
  void LoadBatchForCreation();
  void LocatePositionFile();
  void ShowLayout(const PositionLayout& layout);
  void ShowFabStatus();
  bool DiscardChangesPrompt(long previousRow);
  void OnBatchText();
  void FillToday(int dateId);
  bool ValidateFabricationInfo();
  bool CheckLayoutConflicts();
  bool SaveFabricationLayout();
  int CreateArrays(int elements);
  void SaveBatchInformation();

  std::string batchId_, barcode_;
  std::unique_ptr<hostrel::CDBQueryResults> batches_;
  long shownRow_ = -1;
  bool readOnly_ = true, modified_ = false;
  int loading_ = 0;
  int arrays_ = 0;
  std::string title_, userEntry_, locationName_ = "Unknown";
  long locationId_ = 0;
  PositionLayout stored_, shown_;
  std::string pixPath_, pixName_;
  std::string createdBy_, createdDate_, arrayedBy_, arrayedDate_, notes_, toCreate_;
};

}  // namespace panelry
