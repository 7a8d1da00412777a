// The criteria grid printed with the query's name and date above each page,
// and written to a tab-delimited text file (the shown columns only: the
// hidden key stays out of the file).
#include <string>

#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/core/GridOutput.h"

namespace panelry {

void CAnalysisDlg::OnPrintCriteria() {
  if (hostrel::CSSDBGrid* grid = Grid()) grid->PrintData(hostrel::CSSDBGrid::PrintAllRows, false, true);
}

void CAnalysisDlg::OnGridPrintBegin(hostrel::CSSPrintInfo* printInfo) {
  const std::string header = "Query " + QueryListText(1) + " " + QueryListText(2);
  hostrel::SetPrintHeaderAndFooter(printInfo, header.c_str(), kGridPrintFooter);
}

void CAnalysisDlg::OnExportCriteria() {
  ExportGrid(Grid(), "Query");
}

}  // namespace panelry
