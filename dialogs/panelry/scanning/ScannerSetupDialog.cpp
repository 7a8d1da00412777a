// Scanner Setup: edits the PMTs of every scan type, the scanner's name and
// whether PMTs may change at scan time, and records who calibrated when; or,
// for a slide whose hybridization type is not set, lets the user pick the
// scan type whose PMTs the scan uses. Rows match scan types by position.
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/scanning/Scanner.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using records::Trimmed;

// Shows the scan types with their PMTs in a grid and, depending on mode_, edits them or picks one.
// OnInitDialog fills the grid from CScannerInfo in ScanTypes() order and then hides the controls
// the mode does not need. In mode 0, OnOK passes through UpdateData and DoDataExchange, which
// validate, and then Save, which writes to the registry. In any other mode OnOK only copies the
// selected row into pmt1_ and pmt2_. Save stores row i under scan type i, so the rows must keep
// the order they were added in.
constexpr const char* kCaption = "Scanner Setup";

// Template 216.
const DialogTemplate kScannerTemplate{
    kCaption,
    0,
    0,
    {{IDC_SCANNER_GRID, ControlKind::Custom, "PMT Settings", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_SCANNER_NOTE, ControlKind::Label,
      "The hybridization type of this KIV is not set, and therefore the PMTs could not be determined.  To set the "
      "PMTs for this KIV, select a scan type from the list above.  \r\n\r\nAlso, click on the \"Issue Tracking\" "
      "button to report this problem.",
      platform::ui::Hidden},
     {IDC_SCANNER_ALLOWEDIT, ControlKind::CheckBox, "Allow editing of PMTs at scan time."},
     {IDC_SCANNER_NAME_LABEL, ControlKind::Label, "Scanner Name"},
     {IDC_SCANNER_NAME, ControlKind::Edit},
     {IDC_SCANNER_UPDATE_GROUP, ControlKind::GroupBox, " Last Update "},
     {IDC_SCANNER_DATE_LABEL, ControlKind::Label, "Date", 0, IDC_SCANNER_UPDATE_GROUP},
     {IDC_SCANNER_DATE, ControlKind::ReadOnlyEdit, "", 0, IDC_SCANNER_UPDATE_GROUP},
     {IDC_SCANNER_CALNAME_LABEL, ControlKind::Label, "Name", 0, IDC_SCANNER_UPDATE_GROUP},
     {IDC_SCANNER_CALNAME, ControlKind::ReadOnlyEdit, "", 0, IDC_SCANNER_UPDATE_GROUP},
     {platform::IDOK, ControlKind::DefaultButton, "OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// A cell still being edited holds its text in the editor until it loses the focus.
void CommitPendingEdit() {
  if (QWidget* editor = QApplication::focusWidget()) editor->clearFocus();
}

}  // namespace

CScannerSetupDlg::CScannerSetupDlg(QWidget* parent, int mode) : Dialog(kScannerTemplate, parent), mode_(mode) {}

bool CScannerSetupDlg::OnInitDialog() {
  hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_SCANNER_GRID);
  if (grid) {
    grid->setEnabled(true);
    // The order here fixes the column numbers used with Cell: 0 is the type, 1 and 2 are the PMTs.
    for (const char* caption : {"Type", "PMT1 (Cy3)", "PMT2 (Cy5)"})
      grid->GetColumns().Add(grid->GetColumns().GetCount()).SetCaption(caption);
    grid->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    // The type names are the registry's key names, not edited here.
    hostrel::LockGridColumn(grid, 0, 1);
    // Wide enough for the three columns; the note wraps to the same width.
    grid->setMinimumWidth(grid->fontMetrics().averageCharWidth() * 56);
  }
  if (auto* note = ItemAs<QLabel>(IDC_SCANNER_NOTE)) note->setWordWrap(true);
  // Customer and slide id can be empty because this dialog never asks for the slide's
  // hybridization type. If this fails, the dialog still opens, with no rows and no date.
  if (info_.Initialize(Config().connect, "", "")) {
    for (int i = 0; i < static_cast<int>(info_.ScanTypes().size()); ++i) {
      std::string name, pmt1, pmt2;
      // Tabs separate the cells. A type without both PMTs is added by name alone, which keeps the
      // text "Not Set" out of the cells, where validation would refuse it as not a number.
      const std::string row = info_.GetScanTypePMTs(i, name, pmt1, pmt2) == 1 ? name + "\t" + pmt1 + "\t" + pmt2 : name;
      if (grid) hostrel::SSAddItem(grid, row.c_str(), -1);
    }
    date_ = info_.CalibrationDate(false);
  }
  if (mode_ == 0) {
    ShowItem(IDC_SCANNER_NOTE, false);
    scannerName_ = info_.ScannerName();
    calibrationName_ = info_.CalibrationName();
    // An unset value shows the box ticked.
    allowEditing_ = info_.AllowPMTEditing(-1) != 0 ? 1 : 0;
    // Copies the fields into the controls, so it has to follow the assignments above.
    UpdateData(false);
  } else {
    for (int id : {IDC_SCANNER_DATE, IDC_SCANNER_NAME, IDC_SCANNER_CALNAME, IDC_SCANNER_ALLOWEDIT,
                   IDC_SCANNER_DATE_LABEL, IDC_SCANNER_NAME_LABEL, IDC_SCANNER_CALNAME_LABEL, IDC_SCANNER_UPDATE_GROUP})
      ShowItem(id, false);
    ShowItem(IDC_SCANNER_NOTE, true);
    if (grid) {
      // Picking must not change PMTs, so all three columns are locked here, not just the type.
      for (int column = 0; column < 3; ++column) hostrel::LockGridColumn(grid, column, 1);
      grid->Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
      grid->Table()->setSelectionBehavior(QAbstractItemView::SelectItems);
      grid->Table()->setSelectionMode(QAbstractItemView::SingleSelection);
      // The first row is selected in advance so that OK has a row to work on; an empty grid has
      // none to select.
      if (grid->GetRows() > 0) {
        hostrel::SetGridRow(grid, 0);
        hostrel::SelectCurrentGridRow(grid, 1);
      }
    }
  }
  return true;
}

std::string CScannerSetupDlg::Cell(int row, int column) const {
  hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_SCANNER_GRID);
  return grid ? grid->CellText(row, column) : std::string();
}

// Returns the message for the first bad row, or an empty string when the grid is valid. Two blank
// PMTs are allowed, "600" with a blank is refused, and "600" with "1200" gives the type followed
// by " must be between 200 and 1000".
std::string CScannerSetupDlg::ValidatePMTGrid() const {
  hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_SCANNER_GRID);
  const long rows = grid ? grid->GetRows() : 0;
  for (int row = 0; row < rows; ++row) {
    const std::string type = Trimmed(Cell(row, 0));
    const std::string pmt1 = Trimmed(Cell(row, 1));
    const std::string pmt2 = Trimmed(Cell(row, 2));
    if (pmt1.empty() && pmt2.empty()) continue;
    if (pmt1.empty() || pmt2.empty()) return type + " must either have both \nPMT values set or no values set.";
    std::string suffix;
    // Evaluation stops at the first value that fails, so suffix holds that value's message.
    if (!ValidatePMTValue(pmt1, suffix) || !ValidatePMTValue(pmt2, suffix)) return type + suffix;
  }
  return {};
}

void CScannerSetupDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_SCANNER_DATE, date_);
  dx.Text(IDC_SCANNER_NAME, scannerName_);
  dx.Text(IDC_SCANNER_CALNAME, calibrationName_);
  dx.Check(IDC_SCANNER_ALLOWEDIT, allowEditing_);
  // Runs only when data is read from the controls. The open cell is committed first, or the check
  // would see its old text.
  if (dx.SaveAndValidate()) {
    CommitPendingEdit();
    const std::string message = ValidatePMTGrid();
    if (!message.empty()) dx.Fail(message);
  }
}

bool CScannerSetupDlg::Save() {
  const std::string stored = info_.ScannerName();
  // Asks only when a stored name would be replaced by a different one. Answering no keeps the
  // stored name, and the rest is still saved.
  if (stored.empty() || stored == scannerName_ ||
      shared::YesNo("You have changed the scanner name \nfrom " + stored + " to " + scannerName_ +
                        "\n\nWould you like to save the new name?",
                    "WARNING") == platform::IDYES)
    info_.ScannerName(&scannerName_);
  CommitPendingEdit();
  for (int i = 0; i < static_cast<int>(info_.ScanTypes().size()); ++i) {
    // Blank cells are written as empty values, which read back as not set. The loop stops at the
    // first failure, and rows already written stay written.
    if (info_.SetScanTypePMTs(i, Cell(i, 1), Cell(i, 2)) != 1) {
      // Saying nothing would close the dialog as if the PMTs were stored.
      shared::Warning("The PMTs of " + info_.ScanTypes()[static_cast<std::size_t>(i)] + " could not be saved.",
                      kCaption);
      return false;
    }
  }
  // Date and user are recorded only after every row was stored, so a failed save leaves the
  // previous calibration record in place.
  date_ = info_.CalibrationDate(true);
  std::string login, fullName, barcode;
  ledgerin::GetLoginName(login, fullName, barcode);
  shared::Trim(fullName);
  // Gives "login (full name)", or the login alone when the full name is blank.
  const std::string calibratedBy = fullName.empty() ? login : login + " (" + fullName + ")";
  info_.CalibrationName(&calibratedBy);
  // Passes 1 or 0 explicitly, because -1 would read the setting without storing it.
  info_.AllowPMTEditing(allowEditing_ ? 1 : 0);
  return true;
}

void CScannerSetupDlg::OnOK() {
  if (mode_ != 0) {
    CommitPendingEdit();
    hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_SCANNER_GRID);
    // Stays -1 without a grid, which leads to the same warning as a row with invalid PMTs.
    const long row = grid ? hostrel::GetGridRow(grid) : -1;
    std::string ignored;
    if (row >= 0) {
      pmt1_ = Cell(static_cast<int>(row), 1);
      pmt2_ = Cell(static_cast<int>(row), 2);
      // On success the dialog closes with the accepted texts left in pmt1_ and pmt2_.
      if (ValidatePMTValue(pmt1_, ignored) && ValidatePMTValue(pmt2_, ignored)) {
        EndDialog(platform::IDOK);
        return;
      }
    }
    // Cleared so that the values of a refused row are not left behind if the user then cancels.
    pmt1_.clear();
    pmt2_.clear();
    shared::Warning("Selected scan type does not have valid PMTs", kCaption);
    return;
  }
  // A failed validation or a failed save leaves the dialog open, so the entries can be corrected.
  if (!UpdateData(true)) return;
  if (Save()) EndDialog(platform::IDOK);
}

}  // namespace panelry
