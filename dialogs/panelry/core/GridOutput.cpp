// Grid print and export for the object dialogs' menus. The header is set
// only for the one print it belongs to, so a grid printed from several
// menus never keeps another menu's header.
#include "dialogs/panelry/core/GridOutput.h"

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <cstdio>

#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"

namespace panelry {

// Returns what PrintData gives, or 0 without a grid.
int PrintGrid(hostrel::CSSDBGrid* grid, const std::string& header) {
  if (!grid) return 0;
  // The handler holds its own copy of the header, and because the grid is also the context object,
  // Qt drops the connection if the grid is destroyed.
  const QMetaObject::Connection once =
      QObject::connect(grid, &hostrel::CSSDBGrid::PrintBegin, grid, [header](hostrel::CSSPrintInfo* info) {
        hostrel::SetPrintHeaderAndFooter(info, header.c_str(), kGridPrintFooter);
      });
  const int printed = grid->PrintData(hostrel::CSSDBGrid::PrintAllRows, false, true);
  // Each call makes a connection of its own, so without this a second print would run two
  // handlers.
  QObject::disconnect(once);
  return printed;
}

int ExportGrid(hostrel::CSSDBGrid* grid, const std::string& proposedName) {
  if (!grid) return 0;
  char filter[256];
  // Bars separate each shown text from its pattern, so the first pair reads "Plain Text File [Tab
  // Delimited] (*.txt)" and then "*.txt".
  std::snprintf(filter, sizeof filter, "%s (%s)|%s|All Files (*.*)|*.*|", "Plain Text File [Tab Delimited]", "*.txt",
                "*.txt");
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.filter = filter;
  request.defaultExtension = "txt";
  request.fileName = proposedName;
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
  std::string path;
  if (!platform::ShowFileDialog(request, &path) || path.empty()) return 0;
  platform::WaitCursor wait;
  return grid->Export(0, 39, path);
}

// Connections add up: a second call for the same grid would open two menus, one after the other.
// The connection ends with the context object or the table.
void ConnectGridMenu(hostrel::CSSDBGrid* grid, QObject* context, std::function<void(QMenu&)> build) {
  if (!grid) return;
  // Qt emits customContextMenuRequested only under this policy.
  grid->Table()->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(grid->Table(), &QTableView::customContextMenuRequested, context,
                   [grid, build = std::move(build)](const QPoint& at) {
                     // rowAt gives -1 below the last row; the selection then stays as it was.
                     const int row = grid->Table()->rowAt(at.y());
                     if (row >= 0) {
                       hostrel::ClearSelected(grid);
                       grid->GetSelBookmarks().Add(QVariant(row));
                     }
                     QMenu menu;
                     build(menu);
                     // The position is in viewport coordinates. exec blocks until the menu closes,
                     // so the local menu outlives the handlers of its entries.
                     menu.exec(grid->Table()->viewport()->mapToGlobal(at));
                   });
}

void AddGridOutputEntries(QMenu& menu, const GridOutputEntries& entries) {
  if (!entries.printText.empty()) {
    QAction* print = menu.addAction(QString::fromStdString(entries.printText));
    // The entries are copied into the handler, so the caller's struct need not live as long as the
    // menu. beforeOutput runs first, so the header text is built from the state it leaves.
    QObject::connect(print, &QAction::triggered, &menu, [entries] {
      if (entries.beforeOutput) entries.beforeOutput();
      PrintGrid(entries.grid, entries.header ? entries.header() : std::string());
    });
  }
  if (!entries.exportText.empty()) {
    QAction* exportAction = menu.addAction(QString::fromStdString(entries.exportText));
    QObject::connect(exportAction, &QAction::triggered, &menu, [entries] {
      if (entries.beforeOutput) entries.beforeOutput();
      ExportGrid(entries.grid, entries.proposedName ? entries.proposedName() : std::string());
    });
  }
}

}  // namespace panelry
