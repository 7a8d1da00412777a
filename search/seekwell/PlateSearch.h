#pragma once
// The plate search and the sample search: chooser or multiple selection.

#include <optional>
#include <string>

#include "search/seekwell/ObjectSearchSql.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

enum PlateSearchIds : int {
  IDC_PLATE_GRID = 1139,
  IDC_PLATE_GROUP = 1095,
  IDC_PLATE_TYPE = 1000,
  IDC_PROJECT_TREE = 1004,
  IDC_PROJECT_NODE = 1005,
  IDC_PLATE_FIELD = 1145,
  IDC_PLATE_TEXT = 1144,
  IDC_PLATE_TEXT_LABEL = 1148,
  IDC_DATE_FIELD = 1146,
  IDC_DATE_RELATION = 1147,
  IDC_DATE = 1091,
  IDC_SEARCH = 1141,
  IDC_SELECTED_PLATE = 1138,
  IDC_PLATE_CLEAR = 1143,
};

enum ProbeSearchIds : int {
  IDC_PROBE_GRID = 1119,
  IDC_PROBE_GROUP = 1095,
  IDC_PROBE_TYPE = 1000,
  IDC_PROBE_FIELD = 1149,
  IDC_PROBE_TEXT = 1150,
  IDC_PROBE_TEXT_LABEL = 1152,
  IDC_PROBE_LABEL = 1151,
  IDC_PROBE_AMPLIFICATION = 1153,
  IDC_SELECTED_PROBE = 1126,
  IDC_PROBE_CLEAR = 1081,
};

// What the plate and sample searches share beyond the frame: the project
// tree and node lists, the field and date choices.
class CProjectObjectSearch : public CSearchFrame {
 public:
  using CSearchFrame::CSearchFrame;
  ~CProjectObjectSearch() override;

 protected:
  // The tree and node lists (trees the user holds a privilege on).
  void SetUpProjectTree();
  void FillNodes();
  // The date choice lists and today's date from the server.
  void SetUpDates();
  void DateChosen();
  // The field list's choice: its label reads prefix and the item.
  void FieldChosen(int list, int label, int edit, const std::string& prefix);
  long TreeId();
  std::string NodeFullLabel();
  std::optional<long> ChosenRowId(int comboId);
  IdReader Reader();
  // Starts the plan, or shows its warning; the checked date goes back into its edit.
  void RunPlan(const SearchPlan& plan, int dateField, const std::string& date);

  CDBQueryResults treeCache_, nodeCache_;
};

class CSearchPlate : public CProjectObjectSearch {
 public:
  explicit CSearchPlate(QWidget* parent);
  CSearchPlate(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog);

 protected:
  void SetUpSearch() override;

 private:
  void Wire();
  void Search();
};

class CSearchProbe : public CProjectObjectSearch {
 public:
  explicit CSearchProbe(QWidget* parent);
  CSearchProbe(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog);

 protected:
  void SetUpSearch() override;

 private:
  void Wire();
  void Search();
};

}  // namespace seekwell
