#pragma once
// The gene search (multiple selection, chooser) and the gene assignment of
// one plate well, the only place of the library that writes.

#include <string>

#include "search/seekwell/SearchFrame.h"

namespace seekwell {

enum GeneSearchIds : int {
  IDC_GENE_GRID = 1079,
  IDC_GENE_GROUP = 1078,
  IDC_GENE_BATCH_TYPE = 1087,
  IDC_GENE_CLONE_SOURCE = 1086,
  IDC_GENE_TREE = 1003,
  IDC_GENE_NODE = 1085,
  IDC_GENE_FIELD = 1156,
  IDC_GENE_TEXT = 1157,
  IDC_GENE_TEXT_LABEL = 1158,
  IDC_GENE_SORT = 1159,
  IDC_GENE_SEARCH = 4,
  IDC_GENE_NAME = 1082,
  IDC_WELL_LABEL = 1021,
  IDC_WELL = 1083,
  IDC_GENE_CLEAR = 1081,
  IDC_GENE_RESET = 1084,
  IDC_GENE_APPLY = 1080,
  IDC_GENE_CANCEL = 3,
};

class CSearchGene : public CSearchFrame {
 public:
  // Multiple selection into the caller's grid or cache.
  CSearchGene(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog);
  // Chooser (assignment 0, five empty texts) or the assignment of a well.
  CSearchGene(const std::string& plateId, const std::string& wellId, const std::string& wellLabel,
              const std::string& currentGeneId, const std::string& currentGeneName, int assignment, QWidget* parent);
  ~CSearchGene() override;

  bool IsAssignment() const { return assignment_ != 0; }
  // The well's gene as stored (after the last successful Apply).
  const std::string& CurrentGeneId() const { return currentGeneId_; }

 protected:
  void SetUpSearch() override;
  void LayOutMultiple() override;
  void TakeRow() override;
  void Apply() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Wire();
  void FillNodes();
  void FieldChosen();
  void Search();
  void ApplyPressed();
  // Writes the pending gene into the well and stamps the plate; true when
  // both are committed.
  bool StoreAssignment();
  void Clear();
  void Reset();

  std::string plateId_, wellId_, wellLabel_, currentGeneId_, currentGeneName_;
  std::string pendingId_, pendingName_;
  int modified_ = 0;
  int assignment_ = 0;
  CDBQueryResults treeCache_, nodeCache_, typeCache_;
};

}  // namespace seekwell
