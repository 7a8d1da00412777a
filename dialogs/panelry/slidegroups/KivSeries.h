#pragma once
// The time series of a slide group: each member's interval and unit with
// its time in seconds, the group's notes, the expression graph of the series
// and its gene-cluster export file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"

namespace panelry {

// Control ids of the series dialog.
enum : int {
  IDC_KIVSERIES_GROUP = 1067,
  IDC_KIVSERIES_COUNT = 1068,
  IDC_KIVSERIES_GRID = 1050,
  IDC_KIVSERIES_START = 1070,
  IDC_KIVSERIES_INCREMENT = 1071,
  IDC_KIVSERIES_UPDATEINTERVAL = 1074,
  IDC_KIVSERIES_UNITS = 1073,
  IDC_KIVSERIES_UPDATEUNITS = 1072,
  IDC_KIVSERIES_NOTES = 1005,
  IDC_KIVSERIES_GENEGROUP = 1112,
  IDC_KIVSERIES_GRAPH = 1055,
  IDC_KIVSERIES_EXPORT = 1063,
  IDC_KIVSERIES_CLOSE = 1058,
  IDC_KIVSERIES_APPLY = 1059,
};

// Columns of the series grid.
enum : int {
  kSeriesIdColumn = 0,
  kSeriesBarcodeColumn = 1,
  kSeriesIntervalColumn = 5,
  kSeriesUnitsColumn = 6,
};

// The units in the order the dialog offers them; "<series>" orders states.
inline constexpr const char* kSeriesUnitNames[] = {"seconds", "minutes", "hours", "days", "weeks", "<series>"};

// The time of an interval in seconds; 0 for an empty interval or another unit.
long SeriesSeconds(const std::string& interval, const std::string& units);

// How the gene-cluster export writes a stored value: 0 log, 1 linear, 2 unchanged.
// The text of one value; empty for NULL and for a logarithm of 0.
std::string TransformClusterValue(const std::string& stored, int transform);

// One slide of the series, in series order: a column of the export.
struct SeriesColumn {
  int32_t kivId = 0;
  std::string interval, units;
};

// Writes the gene-cluster lines of the group (restricted to the gene group
// when it is not 0) into an open file: the header, then one line per
// location with one field per column, empty where a slide has no value.
// 1 written, 0 when the group's elements give no row (nothing written), -1
// when the query did not open, -2 on a database error (its text in error).
int WriteGeneClusterExport(std::FILE* file, int32_t groupId, int32_t geneGroupId,
                           const std::vector<SeriesColumn>& columns, int transform, std::string& error);

// The modal series dialog of one slide group.
class CKivSeriesDlg : public hostrel::CBaseDlg {
 public:
  CKivSeriesDlg(const std::string& groupId, const std::string& groupName, QWidget* parent);
  ~CKivSeriesDlg() override;

  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // Apply: checks and stores every row and the notes; false when refused.
  bool Save();
  void UpdateInterval();
  void UpdateUnits();
  void ChooseGeneGroup();
  void Graph();
  void Export();
  void Close();

  bool IsModified() const { return modified_ != 0; }
  bool IsReadOnly() const { return readOnly_; }
  hostrel::CSSDBGrid* Grid() const;
  hostrel::CDBQueryResults& GeneGroups() { return *geneGroups_; }
  const std::string& GeneGroupId() const { return geneGroupId_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { EndDialog(platform::IDCANCEL); }
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void LoadRows();
  void SetControlStates();
  bool TakeStartAndIncrement(long& start, long& increment);
  void Renumber(long start, long increment);
  int SaveQuestion();
  std::vector<SeriesColumn> Columns() const;

  std::string groupId_, groupName_, caption_, geneGroupId_;
  int modified_ = 0;
  bool readOnly_ = true;
  int loading_ = 0;
  std::unique_ptr<hostrel::CDBQueryResults> geneGroups_;
};

}  // namespace panelry
