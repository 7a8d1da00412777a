// The modal search dialog that the slide, gene, plate and sample searches
// share.

#include "search/seekwell/SearchFrame.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <cstdio>

#include "common/Ledgerin.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace seekwell {

using platform::IDCANCEL;
using platform::IDOK;

// The entries follow the field order of SearchKind: chooser title, multiple title, multiple
// caption, copy caption, grid caption, print header, help topic. CSearchFrame keeps a reference to
// its kind, so a kind must outlive the dialog, as these namespace-scope objects do. The <date> and
// <time> marks are passed on unreplaced when printing starts.
const SearchKind kSlideSearch{"Find KIV",
                              "Multiple KIV Selection",
                              "Use Search to find KIV(s), then select KIV(s) to add to KIV group",
                              "KIV Selection",
                              "Found KIVs",
                              "KIV Search Results - Generated on <date>, at <time>",
                              23};
const SearchKind kGeneSearch{"Find Gene",
                             "Multiple Gene Selection",
                             "Use Search to find gene(s), then select gene(s) to add to gene group",
                             "Gene Selection",
                             "Found Genes",
                             "Gene Search Results - Generated on <date>, at <time>",
                             6};
const SearchKind kPlateSearch{"Find Plates",
                              "Multiple Plate Selection",
                              "Use Search to find plate(s), then select plate(s) to add to plate group",
                              "Plate Selection",
                              "Found Plates",
                              "Plate Search Results - Generated on <date>, at <time>",
                              13};
const SearchKind kProbeSearch{"Find Probes",
                              "Multiple Probe Selection",
                              "Use Search to find Probes(s), then select Probes(s) to add to Probe group",
                              "Probe Selection",
                              "Found Probes",
                              "Probe Search Results - Generated on <date>, at <time>",
                              18};

// Chooser form: the caller pointers keep their null defaults. Only the wiring happens here; the
// kind's own set-up waits for OnInitDialog, because a virtual call from this constructor would not
// reach the derived class's SetUpSearch.
CSearchFrame::CSearchFrame(const DialogTemplate& dialogTemplate, const SearchKind& kind, FrameControls controls,
                           QWidget* parent)
    : CBaseDlg(dialogTemplate, parent), kind_(kind), controls_(controls), multiple_(false) {
  WireGrid();
  SetHelpContext(kind_.helpTopic, &HelpFile);
}

// The caller's window serves as parent and as the dialog to notify. If it is not a CBaseDlg the
// cast gives null, and Apply then copies the rows without marking anything modified.
CSearchFrame::CSearchFrame(const DialogTemplate& dialogTemplate, const SearchKind& kind, FrameControls controls,
                           CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog)
    : CBaseDlg(dialogTemplate, callerDialog),
      callerGrid_(callerGrid),
      callerCache_(callerCache),
      callerDialog_(dynamic_cast<CBaseDlg*>(callerDialog)),
      kind_(kind),
      controls_(controls),
      multiple_(true) {
  WireGrid();
  SetHelpContext(kind_.helpTopic, &HelpFile);
}

CSearchFrame::~CSearchFrame() {
  // The cache's worker must be gone before the grid it re-binds.
  results_.Reset();
}

CSSDBGrid* CSearchFrame::ResultGrid() const {
  return ItemAs<CSSDBGrid>(controls_.grid);
}

// Without a grid this returns before the print and export commands are registered as well.
void CSearchFrame::WireGrid() {
  CSSDBGrid* grid = ResultGrid();
  if (!grid) return;
  grid->SetDataMode(CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*grid, results_);
  QObject::connect(grid, &CSSDataWidget::RowColChange, this, [this] { TakeRow(); });
  // One click can reach TakeRow through both signals; that does no harm, since it only reads the
  // current selection again. This connection belongs to the present selection model, and Qt
  // installs a new one when the view's model is set, so a later model change would need it made
  // again.
  QObject::connect(grid->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { TakeRow(); });
  // In the chooser OnOK closes without looking at the selection, so the check keeps a double-click
  // with no row selected from ending the dialog.
  QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this] {
    if (hostrel::NumItemsSelected(ResultGrid(), nullptr, nullptr) > 0) OnOK();
  });
  QObject::connect(grid, &CSSDBGrid::PrintBegin, this, [this](hostrel::CSSPrintInfo* info) {
    hostrel::SetPrintHeaderAndFooter(info, kind_.printHeader, kPrintFooter);
  });
  OnCommand(ID_PRINT_RESULTS, [this] { PrintResults(); });
  // The flag is read when the command runs, not when it is wired, so a derived class can still set
  // it after this constructor.
  OnCommand(ID_EXPORT_RESULTS, [this] { ExportResults(exportWaitsFirst_); });
}

// The order matters: the connect string and database list must be there before SetUpSearch, whose
// list fills and queries draw on them.
bool CSearchFrame::OnInitDialog() {
  platform::WaitCursor wait;
  CBaseDlg::OnInitDialog();
  ledgerin::GetConnectString(connect_);
  ledgerin::GetDatabaseName(databases_);
  CSSDBGrid* grid = ResultGrid();
  if (grid)
    grid->Table()->setSelectionMode(multiple_ ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
  if (multiple_) LayOutMultiple();
  SetUpSearch();
  // Taken last, so that warnings carry the title as LayOutMultiple and SetUpSearch left it.
  warningCaption_ = Title();
  return true;
}

// Runs before SetUpSearch, so a search with its own apply button must have set applyButton_ by
// then. That button stays disabled until TakeRow finds a selected row.
void CSearchFrame::LayOutMultiple() {
  SetItemText(IDCANCEL, "&Close");
  SetItemText(IDOK, "&Apply");
  EnableItem(applyButton_, false);
  ShowItem(IDC_SELECTED_LABEL, false);
  ShowItem(controls_.selectedField, false);
  SetItemText(IDC_MODE_CAPTION, kind_.multipleCaption);
  ShowItem(IDC_MODE_CAPTION, true);
  SetTitle(kind_.multipleTitle);
}

// Only starts the query. The caption goes back to its plain text here, and OnQueryDone adds the
// row count once the rows are in.
void CSearchFrame::StartSearch(const std::string& sql) {
  SetItemText(IDC_GRID_CAPTION, kind_.gridCaption);
  if (multiple_) EnableItem(applyButton_, false);
  CSSDBGrid* grid = ResultGrid();
  // The rows are replaced: a selection of the old ones means nothing now.
  hostrel::ClearSelected(grid);
  results_.ASyncOpen(databases_, sql, grid, this);
  // Needed besides clearing the grid's selection: TakeRow leaves the chosen id alone when no row
  // is selected, so the old id would otherwise survive into the new search.
  ClearChosen();
}

void CSearchFrame::OnQueryDone(CDBQueryResults* results) {
  // Derived searches own further caches, such as those of the tree and node lists; a completion
  // from one of them must not touch the result caption.
  if (results != &results_) return;
  results_.UpdateControlRows();
  char count[32];
  std::snprintf(count, sizeof count, "%d", results_.NumRows());
  // With 12 rows in a plate search the caption reads "Found Plates (12)".
  SetItemText(IDC_GRID_CAPTION, std::string(kind_.gridCaption) + " (" + count + ")");
}

void CSearchFrame::ClearChosen() {
  SetItemText(controls_.selectedField, "");
  chosenId_ = 0;
}

// Expects the id in column 0 and the text to show in column 1, so every search statement must
// select them in that order. A negative row means no selection: the apply button goes off in
// multiple selection, while the last chosen id and text remain.
void CSearchFrame::TakeRow() {
  CSSDBGrid* grid = ResultGrid();
  long row = hostrel::GetFirstSelectedRow(grid);
  if (multiple_) {
    EnableItem(applyButton_, row >= 0);
    if (row < 0) return;
  }
  if (row < 0) return;
  chosenId_ = IdOf(hostrel::GetColText(grid, static_cast<int>(row), 0));
  SetItemText(controls_.selectedField, hostrel::GetColText(grid, static_cast<int>(row), 1));
}

// The button goes off first and comes back when TakeRow next sees a selected row. A caller's grid
// takes precedence as the target; without one the rows go into the caller's cache. The caller is
// marked modified only if something was added.
void CSearchFrame::Apply() {
  EnableItem(applyButton_, false);
  int added;
  if (callerGrid_)
    added = hostrel::CopyGridItems(ResultGrid(), callerGrid_, allowDuplicates_, callerCache_, kind_.copyCaption);
  else
    added = hostrel::CopyDBQueryItems(ResultGrid(), &results_, allowDuplicates_, callerCache_, kind_.copyCaption);
  if (added && callerDialog_) callerDialog_->SetModified(1);
}

// In multiple selection this never ends the dialog, so the user can apply several times and leave
// through OnCancel. The chooser ends with IDOK even if no row was taken, and ChosenId is then 0.
void CSearchFrame::OnOK() {
  if (multiple_) {
    if (hostrel::NumItemsSelected(ResultGrid(), nullptr, nullptr) > 0) Apply();
    return;
  }
  EndDialog(IDOK);
}

void CSearchFrame::OnCancel() {
  EndDialog(IDCANCEL);
}

void CSearchFrame::PrintResults() {
  CSSDBGrid* grid = ResultGrid();
  if (!grid) return;
  platform::WaitCursor wait;
  // Blocks until the running search is finished, so that the printout covers all its rows.
  results_.WaitForDoneEvent();
  results_.UpdateControlRows();
  grid->PrintData(CSSDBGrid::PrintAllRows, false, true);
}

void CSearchFrame::ExportResults(bool waitFirst) {
  CSSDBGrid* grid = ResultGrid();
  if (!grid) return;
  // The inner scope ends the wait cursor before the file chooser opens.
  if (waitFirst) {
    platform::WaitCursor wait;
    results_.WaitForDoneEvent();
    results_.UpdateControlRows();
  }
  char filter[256];
  // Gives label and pattern pairs split by bars: "Plain Text File [Tab Delimited]
  // (*.txt)|*.txt|All Files (*.*)|*.*|".
  std::snprintf(filter, sizeof filter, "%s (%s)|%s|All Files (*.*)|*.*|", "Plain Text File [Tab Delimited]", "*.txt",
                "*.txt");
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.filter = filter;
  request.defaultExtension = "txt";
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  platform::WaitCursor wait;
  // Waits in either mode; without waitFirst this is the only wait, and the search can go on while
  // the user picks a file.
  results_.WaitForDoneEvent();
  results_.UpdateControlRows();
  grid->Export(0, 39, path);
}

int CSearchFrame::Warn(const std::string& text) {
  return shared::Warning(text, warningCaption_.c_str());
}

// Both entries send the command ids that WireGrid registers, so the menu has no print or export
// path of its own.
void CSearchFrame::BuildSearchMenu(QMenu& menu) {
  QAction* print = menu.addAction(QStringLiteral("Print Search Results..."));
  QAction* exportFile = menu.addAction(QStringLiteral("Export Search Results..."));
  print->setEnabled(true);
  exportFile->setEnabled(true);
  QObject::connect(print, &QAction::triggered, this, [this] { Command(ID_PRINT_RESULTS); });
  QObject::connect(exportFile, &QAction::triggered, this, [this] { Command(ID_EXPORT_RESULTS); });
}

void CSearchFrame::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  BuildSearchMenu(menu);
  // Blocks until the menu closes, so the menu on the stack outlives any choice made from it.
  menu.exec(event->globalPos());
}

}  // namespace seekwell
