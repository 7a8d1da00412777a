// The slide elements dialog (slot 7): every element of one slide with its
// plate, well and gene and whether it is used. Apply writes the changed
// validity flags and the slide's count of valid elements in one transaction,
// then recomputes the changed elements. The list prints to the grid's print
// and exports with the grid's tab-delimited writer.
#include <QContextMenuEvent>
#include <QMenu>
#include <string>

#include "analysislib/Elements.h"
#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Shows the elements of one slide in a grid fed by rows_, which an asynchronous query fills after
// OnInitDialog has started it. OnQueryDone passes the finished rows to the grid, and an edit in
// the grid enables Apply. Apply, printing and export may be asked for before the query ends, so
// each waits for it first. rows_ also records which rows were edited, and from that Apply builds
// its updates and the set of elements to recompute.
constexpr const char* kCaption = "KIV Elements";
constexpr int kElementsHelp = 28;
// Zero-based position of the flag. It must match the place of Valid in ElementsQuery and of "Use"
// among the grid captions, since rows and columns are matched by position.
constexpr int kUseColumn = 5;

// Template 143.
const DialogTemplate kElementsTemplate{
    "",
    0,
    0,
    {{1064, ControlKind::Panel3D, ""},
     {IDC_STATIC, ControlKind::Label, "KIV Barcode", 0, 1064},
     {IDC_KIVELEM_BARCODE, ControlKind::ReadOnlyEdit, "", 0, 1064},
     {1065, ControlKind::Panel3D, ""},
     {IDC_KIVELEM_GRID, ControlKind::Custom, "", 0, 1065, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_KIVELEM_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_KIVELEM_APPLY, ControlKind::DefaultButton, "&Apply"}}};

// "1" and "-1" count as used, "0" not: the last character read as a digit.
int UseValue(const std::string& text) {
  const std::string t = Trimmed(text);
  // The empty test comes first because back() must not be called on an empty string. Text ending
  // in anything but a digit gives 0.
  return !t.empty() && t.back() >= '0' && t.back() <= '9' ? t.back() - '0' : 0;
}

}  // namespace

// The selected columns stand in the order of the grid: Location is 0 and Valid is 5. The outer
// join on the gene keeps elements whose well has no gene. The slide id goes in unquoted, so the
// caller must pass a number.
std::string ElementsQuery(const std::string& slideId) {
  return "SELECT Location, Plate.Barcode PlateBarcode, PlateIndex, Element.wellID WellID, Gene.Name GeneName, Valid "
         "FROM &1.tblElement Element, &1.tblPlate Plate, &1.tblGene Gene, &1.tblWell Well WHERE Element.PlateID = "
         "Plate.NumericID AND Element.PlateID = Well.PlateID AND Element.WellID = Well.WellID AND Gene.NumericID (+)= "
         "Well.GeneID AND KivID = " +
         slideId + " ORDER BY Location";
}

// A slide id that is not a number becomes "0", so the statements built from slideId_ can take it
// unquoted. rows_ exists before Create because OnInitDialog connects it to the grid.
CKivElementsDlg::CKivElementsDlg(const std::string& slideId, const std::string& barcode, QWidget* frameWindow,
                                 long frameId)
    : CBaseDlg(kElementsTemplate, frameWindow),
      slideId_(records::IsIdNumber(slideId, false) ? Trimmed(slideId) : "0"),
      barcode_(Trimmed(barcode)),
      frameId_(frameId),
      rows_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_KIVELEM_APPLY, [this] { Apply(); });
  OnCommand(IDC_KIVELEM_CLOSE, [this] { Close(); });
  SetHelpContext(kElementsHelp, &HelpFile);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  SetTitle(kCaption);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CKivElementsDlg::~CKivElementsDlg() {
  rows_->Reset();
}

hostrel::CSSDBGrid* CKivElementsDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_KIVELEM_GRID);
}

bool CKivElementsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  modified_ = 0;
  EnableItem(IDC_KIVELEM_APPLY, false);
  bool mayEdit = false;
  {
    ledgerin::GlobalConnectionUse global;
    const long user = Config().userId;
    mayEdit = ledgerin::VerifyPrivilege(user, "Write Access") == 1 &&
              ledgerin::VerifyPrivilege(user, "Element Validation") == 1;
  }
  SetItemText(IDC_KIVELEM_BARCODE, barcode_);
  if (hostrel::CSSDBGrid* grid = Grid()) {
    for (const char* caption : {"Location", "Plate", "Index", "Well", "Gene", "Use"})
      hostrel::AddColumn(grid, caption, 1, -1, -1);
    // Columns 0 to 4 are locked for everyone; the flag in column 5 is open only to users with both
    // privileges.
    for (int column = 0; column < kUseColumn; ++column) hostrel::LockGridColumn(grid, column, 1);
    hostrel::LockGridColumn(grid, kUseColumn, mayEdit ? 0 : 1);
    hostrel::CSSColumn use = grid->GetColumns().Item(kUseColumn);
    use.SetStyle(3);
    // The choices are the two values that UseValue turns back into 1 and 0.
    use.AddItem("1");
    use.AddItem("0");
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    // The grid and rows_ are connected before the query starts, so that arriving rows already have
    // their control.
    hostrel::ConnectUnboundControl(*grid, *rows_);
    QObject::connect(grid, &hostrel::CSSDataWidget::UnboundWriteData, this, [this] { SetModified(1); });
    // Returns without the full result; the end of the query is handled in OnQueryDone.
    rows_->ASyncOpen(Config().database, ElementsQuery(slideId_), grid, this);
  }
  SetModified(0);
  return true;
}

void CKivElementsDlg::SetModified(int modified) {
  modified_ = modified;
  EnableItem(IDC_KIVELEM_APPLY, modified_ == 1);
}

void CKivElementsDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Results of any other query are ignored.
  if (results == rows_.get()) rows_->UpdateControlRows();
}

void CKivElementsDlg::Apply() {
  platform::WaitCursor wait;
  // Every row counts toward the valid elements: an early Apply waits for the
  // rest of the slide to arrive.
  rows_->WaitForDoneEvent();
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  const std::string& databases = Config().database;
  long valid = 0;
  elements::ElementSet changed;
  std::vector<std::string> updates;
  for (int row = 0; row < rows_->NumRows(); ++row) {
    const int use = UseValue(rows_->Get(row, kUseColumn));
    // Counted before the test for changes, because ValidElements covers the whole slide. With
    // flags 1, 1, 0, 1 and only the third row edited, the count is 3, and two statements are run:
    // one for that element and one for the slide.
    valid += use;
    if (!rows_->IsDirty(row)) continue;
    const int location = rows_->GetInt(row, 0);
    // An element is identified by its slide and its location, here and in the update below.
    changed.push_back({LeadingId(slideId_), location});
    updates.push_back("UPDATE &1.tblElement SET Valid = " + std::to_string(use) + " WHERE KIVID = " + slideId_ +
                      " AND Location = " + std::to_string(location));
  }
  // With no edited row the flags and the stored count stay as they are, so nothing is written.
  if (changed.empty()) {
    db.Close();
    return;
  }
  updates.push_back("UPDATE &1.tblKiv SET ValidElements = " + std::to_string(valid) + " WHERE NumericID = " + slideId_);
  // The flags and the count are one change: all written or none.
  bool written = db.BeginTrans();
  for (const std::string& sql : updates) {
    if (!written) break;
    written = db.ExecuteSQL(shared::FormatSQL(sql, databases));
  }
  if (written) written = db.CommitTrans();
  if (!written) {
    // Read before the rollback, which could replace the text of the error that caused it.
    const std::string driver = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + driver);
    return;
  }
  db.Close();
  // The change marks are cleared only after the commit. When the transaction fails the rows stay
  // marked, and the next Apply sends them again.
  rows_->ResetDirty(-1);
  // The recompute reads the elements from the database, so it has to follow the commit of the new
  // flags.
  if (!elements::RetrieveElementsSet(changed)) {
    shared::Error("KIV Adjustments\nFailed to retreive the elements from the database.\n", "ERROR!");
    return;
  }
  elements::AdjustElementSet(changed);
  // UpdateElements needs the slide's settings as well; they are loaded afresh by the slide id.
  elements::SKIVInfo info;
  info.NumericID = slideId_;
  elements::GetKIVInfo(info);
  if (elements::UpdateElements(info, static_cast<elements::WindowHandle>(static_cast<QWidget*>(this))) != 1) {
    shared::Error("KIV Adjustments\nFailed to update element information to the database.\n", "ERROR!");
    return;
  }
  SetModified(0);
}

void CKivElementsDlg::Close() {
  // The question is asked only when there are edits. Answering no closes the dialog without
  // writing them.
  if (modified_ && shared::YesNo("The element values have been changed. Do you want to save the changes?", kCaption) ==
                       platform::IDYES) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::SlideElementsSlot, "");
    Apply();
  }
  rows_->RemoveAll();
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// The menu serves the whole dialog, the list included.
void CKivElementsDlg::contextMenuEvent(QContextMenuEvent* event) {
  ShowContextMenu(event->globalPos());
}

void CKivElementsDlg::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  QAction* print = menu.addAction("Print Element Information...");
  QAction* exportList = menu.addAction("Export Element Information...");
  // Dismissing the menu gives a null action, which matches neither entry, so nothing happens.
  QAction* chosen = menu.exec(at);
  if (chosen == print)
    PrintElementInformation();
  else if (chosen == exportList)
    ExportElementInformation();
}

void CKivElementsDlg::PrintElementInformation() {
  // Without the wait, a list still loading would be printed in part. The rows are then passed to
  // the grid, because it is the grid that prints.
  rows_->WaitForDoneEvent();
  rows_->UpdateControlRows();
  if (hostrel::CSSDBGrid* grid = Grid()) grid->PrintData(hostrel::CSSDBGrid::PrintAllRows, false, true);
}

void CKivElementsDlg::ExportElementInformation() {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.filter = "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*||";
  request.defaultExtension = "txt";
  // The user is asked before an existing file is replaced, and the program's working directory
  // stays as it was.
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR;
  std::string path;
  // Cancelling ends here, before any waiting for the query.
  if (!platform::ShowFileDialog(request, &path)) return;
  rows_->WaitForDoneEvent();
  rows_->UpdateControlRows();
  if (hostrel::CSSDBGrid* grid = Grid()) grid->Export(0, 39, path);
}

void CKivElementsDlg::PostNcDestroy() {
  rows_->RemoveAll();
  // Decides who finishes the dialog: the host when its slot holds this object, otherwise the base
  // class.
  const bool registered = hostrel::GetDlg(hostrel::SlideElementsSlot) == this;
  hostrel::CtrlDlg(hostrel::CtrlRestoreFocus, hostrel::SlidesSlot, "");
  if (registered)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SlideElementsSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
