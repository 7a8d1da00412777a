// The modal Order KIVs dialog of a batch.
#include <cstdlib>
#include <memory>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/batches/BatchLayout.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Shows the KIV order of one batch and lets the user edit it, save it and place it in production.
// A chosen list row goes through SelectOrderBatch, which fills design, plates and status, and then
// LoadOrder, which fills the edit boxes; that order matters because LoadOrder uses the order_ and
// arrays_ left by the first step. Edits set modified_, and leaving the batch or the dialog asks
// about them through AskToSave. The counter loading_ is raised while code fills controls, so that
// its own writes are not taken for edits.
constexpr const char* kCaption = "Order KIVs";
constexpr int kHelpContext = 22;
// Fields that pass this id as their last value belong to the "Order Information" box; a field
// added to the box must pass it too.
constexpr int kOrderGroup = 1290;

// Template 149.
const DialogTemplate kOrderTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Plate Group"},
     {IDC_ORDER_BATCH, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Design Plate List"},
     {IDC_ORDER_PLATES, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {kOrderGroup, ControlKind::GroupBox, "Order Information"},
     {IDC_STATIC, ControlKind::Label, "Number of KIVs", 0, kOrderGroup},
     {IDC_ORDER_NUMKIVS, ControlKind::Edit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Design", 0, kOrderGroup},
     {IDC_ORDER_DESIGN, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Date Ordered", 0, kOrderGroup},
     {IDC_ORDER_DATE, ControlKind::Edit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Ordered By", 0, kOrderGroup},
     {IDC_ORDER_BY, ControlKind::ComboBox, "", platform::ui::Sorted, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Order Notes", 0, kOrderGroup},
     {IDC_ORDER_NOTES, ControlKind::MultiLineEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Fab. Status", 0, kOrderGroup},
     {IDC_ORDER_FABSTATUS, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Order Status", 0, kOrderGroup},
     {IDC_ORDER_STATUS, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_ORDER_ARRAYER, ControlKind::PushButton, "Set Arrayer Parameters", platform::ui::Hidden},
     {IDC_ORDER_CLOSE, ControlKind::PushButton, "Close"},
     {IDC_ORDER_APPLY, ControlKind::DefaultButton, "Apply"}}};

}  // namespace

// The id text is rebuilt from the number LeadingId returns, so batchId_ starts as plain digits
// that can be looked up in column 0 of the list.
COrderKivsDlg::COrderKivsDlg(const std::string& batchId, QWidget* parent)
    : CBaseDlg(kOrderTemplate, parent),
      batchId_(std::to_string(LeadingId(Trimmed(batchId)))),
      batches_(std::make_unique<hostrel::CDBQueryResults>()) {
  for (int id : {IDC_ORDER_NUMKIVS, IDC_ORDER_DATE, IDC_ORDER_NOTES, IDC_ORDER_BY})
    OnChange(id, [this] {
      // LoadOrder writes these same boxes; without the test, showing an order would already enable
      // Apply.
      if (!loading_) SetModified(1);
    });
  // Choosing who ordered, or entering the date box, dates an undated order today.
  auto fillToday = [this] {
    // A date already in the box is kept; one of blanks counts as empty because the text is trimmed
    // first.
    if (Trimmed(ItemText(IDC_ORDER_DATE)).empty()) SetItemText(IDC_ORDER_DATE, ledgerin::GetCurDate());
    SetModified(1);
  };
  On(IDC_ORDER_BY, platform::ui::Notification::SelChange, [this, fillToday] {
    if (!loading_) fillToday();
  });
  On(IDC_ORDER_DATE, platform::ui::Notification::SetFocus, [this, fillToday] {
    if (!loading_) fillToday();
  });
  OnCommand(IDC_ORDER_APPLY, [this] { Apply(); });
  OnCommand(IDC_ORDER_CLOSE, [this] { Close(); });
  OnCommand(IDC_ORDER_ARRAYER, [this] { ArrayerParameters(); });
  SetHelpContext(kHelpContext, &HelpFile);
  // The height follows the font: with a line spacing of 16 pixels the notes box grows to 80 at
  // most.
  if (QWidget* notes = Item(IDC_ORDER_NOTES)) notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 5);
}

COrderKivsDlg::~COrderKivsDlg() {
  // The batch query can still be running. Cancelling first keeps the wait short, and waiting makes
  // sure the query has ended before batches_ is destroyed.
  batches_->Cancel();
  batches_->WaitForDoneEvent();
}

hostrel::CSSDBCombo* COrderKivsDlg::Batches() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_ORDER_BATCH);
}

// Keeps the flag and the Apply button in step; setting modified_ directly would leave the button
// in its old state.
void COrderKivsDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_ORDER_APPLY, modified_);
}

bool COrderKivsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  if (hostrel::CSSDBCombo* list = Batches()) {
    // The caption order is the column order of batches_: SelectOrderBatch reads column 0 as the
    // id, 1 as the barcode and 2 as the type name.
    batch_layout::SetUpBatchList(*list, *batches_, {"ID", "Barcode", "Type", "Name", "DesignID", "BatchTypeID"}, this,
                                 [this](int row) { ChooseBatch(row); });
  }
  if (hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_ORDER_PLATES)) {
    for (const char* caption : {"ID", "Barcode", "Name", "UsageCount"})
      grid->GetColumns().Add(grid->GetColumns().GetCount()).SetCaption(caption);
    grid->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  }
  {
    ledgerin::GlobalConnectionUse global;
    // Any answer other than 1 makes the dialog read-only, so a check that does not succeed locks
    // the fields as well.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  QueryBatchList(batches_.get(), Batches(), true, false);
  // The batch may be past the rows the list starts with.
  if (batches_->Find(batchId_, 0, 0, false, true) < 0) batches_->WaitForDoneEvent();
  // Tells the list how many rows have arrived by now, after the possible wait above.
  if (Batches()) Batches()->SetRows(batches_->NumRows());
  --loading_;
  // Searched again because the wait may have brought the row in. A negative result selects
  // nothing, but the status is still updated.
  SelectOrderBatch(batches_->Find(batchId_, 0, 0, false, true));
  LoadOrder();
  title_ = kCaption;
  return true;
}

void COrderKivsDlg::SelectOrderBatch(long row) {
  ++loading_;
  if (row >= 0) {
    if (Batches()) hostrel::SelectUnboundComboItem(Batches(), static_cast<int>(row), *batches_);
    batchId_ = Trimmed(batches_->Get(static_cast<int>(row), 0));
    barcode_ = Trimmed(batches_->Get(static_cast<int>(row), 1));
    // Starts from an empty order so that no value of the previously shown batch stays behind;
    // LoadOrder fills in the rest.
    order_ = CBatchOrder{};
    order_.BatchID = Number(batchId_);
    order_.TypeName = Trimmed(batches_->Get(static_cast<int>(row), 2));
    long design = 0;
    {
      ledgerin::GlobalConnectionUse global;
      design = Number(BatchAttribute(order_.BatchID, 13, "Kiv Design"));
    }
    hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_ORDER_PLATES);
    if (grid) grid->SetRows(0);
    // A batch with a design takes its plates from the design tables; a design number of 0 means
    // the plates are the batch's own, and the grid is filled from batchId_ instead.
    if (design != 0) {
      shared::CDatabase db;
      if (db.OpenEx(Config().connect)) {
        std::string name;
        QueryScalarString(db,
                          shared::FormatSQL("SELECT Design.Name FROM &1.tblKivDesign Design WHERE Design.NumericID = " +
                                                std::to_string(design) + " ",
                                            Config().database),
                          name);
        SetItemText(IDC_ORDER_DESIGN, Trimmed(name));
        shared::CRecordset rs(&db);
        if (grid &&
            shared::OpenRs(rs, shared::FormatSQL("SELECT Plate.NumericID, Plate.LotNo, PlateSource.Name FROM "
                                                 "&1.tblKivDesignDtls DesignDtls INNER JOIN "
                                                 "&1.tblKivDesignPlate Plate ON Plate.NumericID = "
                                                 "DesignDtls.GDPlateID INNER JOIN &1.tblKivDesignPlateSource "
                                                 "PlateSource ON PlateSource.NumericID = Plate.PlateSrcID WHERE "
                                                 "DesignDtls.DesignID = " +
                                                     std::to_string(design) + " ORDER BY PlateIndex ",
                                                 Config().database)) == 1) {
          while (!rs.IsEOF()) {
            std::string id, lot, source;
            rs.GetFieldValue(short{0}, id);
            rs.GetFieldValue(short{1}, lot);
            rs.GetFieldValue(short{2}, source);
            // Tabs separate the cells of a row: id 12, lot L7 and source S1 are added as 12, L7
            // and S1 in the first three columns.
            hostrel::SSAddItem(grid, (Trimmed(id) + "\t" + Trimmed(lot) + "\t" + Trimmed(source)).c_str(), -1);
            if (!rs.MoveNext()) break;
          }
        }
        shared::CloseRs(rs);
        db.Close();
      } else {
        shared::Error("Unable to Open a Connection to the db!", kCaption);
      }
    } else {
      SetItemText(IDC_ORDER_DESIGN, "<User Defined>");
      if (grid) FillBatchPlateGrid(*grid, batchId_);
    }
  }
  --loading_;
  UpdateOrderStatus();
}

// An order can be edited while the batch has no arrays and the user may write. Once arrays exist
// the fields are locked, and dropping the modified mark disables Apply with them.
void COrderKivsDlg::UpdateOrderStatus() {
  arrays_ = GetBatchKivCount(batchId_);
  const bool locked = arrays_ > 0 || readOnly_;
  for (int id : {IDC_ORDER_DATE, IDC_ORDER_NUMKIVS, IDC_ORDER_NOTES, IDC_ORDER_BY}) EnableItem(id, !locked);
  if (locked) SetModified(0);
  ++loading_;
  SetItemText(IDC_ORDER_FABSTATUS, arrays_ > 0 ? "Fabrication Complete" : "Fabrication Pending");
  // The condition reads as (arrays exist or the plate list file exists). With 0 arrays and a file
  // present, the dialog shows "Fabrication Pending" beside "Order Placed".
  SetItemText(IDC_ORDER_STATUS, arrays_ > 0 || PlateListFileExists(barcode_) ? "Order Placed" : "Order Pending");
  --loading_;
}

void COrderKivsDlg::LoadOrder() {
  // Without a batch id there is nothing to read, and the boxes stay as they are.
  if (order_.BatchID == 0) return;
  ++loading_;
  shared::CDatabase db;
  std::vector<std::string> row;
  if (db.OpenEx(Config().connect)) {
    QueryFirstRowTexts(
        db,
        shared::FormatSQL("SELECT Name, NumKIVs, OrderDate, ReadyDate FROM &1.tblBatch WHERE NumericID = " + batchId_,
                          Config().database),
        row, {2, 3});
    db.Close();
  }
  // Guarantees four entries, so that the reads of row[1] and row[2] are valid even when the
  // connection failed or no row came back.
  row.resize(4);
  order_.DateOrdered = Trimmed(row[2]);
  {
    ledgerin::GlobalConnectionUse global;
    auto attribute = [this](const char* name) { return BatchAttribute(order_.BatchID, 13, name); };
    order_.OrderedBy = attribute("Ordered By");
    order_.Notes = attribute("Notes");
    // After fabrication the number comes from the batch record; before it, from the number
    // ordered. With arrays_ at 0 the "Num KIVs Ordered" attribute is shown.
    order_.NumKivs = arrays_ > 0 ? Trimmed(row[1]) : attribute("Num KIVs Ordered");
  }
  // The dialog loads an order for each batch chosen, so the names are cleared first or they would
  // pile up.
  ResetContent(IDC_ORDER_BY);
  for (const std::string& user : CompanyUsers()) AddString(IDC_ORDER_BY, user);
  SetItemText(IDC_ORDER_NUMKIVS, order_.NumKivs);
  SetItemText(IDC_ORDER_DATE, order_.DateOrdered);
  SetItemText(IDC_ORDER_BY, order_.OrderedBy);
  SetItemText(IDC_ORDER_NOTES, order_.Notes);
  --loading_;
  // What the boxes show now is what was read, so Apply starts disabled.
  SetModified(0);
}

void COrderKivsDlg::ReadControls() {
  order_.NumKivs = ItemText(IDC_ORDER_NUMKIVS);
  order_.DateOrdered = ItemText(IDC_ORDER_DATE);
  order_.OrderedBy = ItemText(IDC_ORDER_BY);
  order_.Notes = ItemText(IDC_ORDER_NOTES);
}

// Copies the boxes into order_ and stores it. When SaveOrder refuses, modified_ stays set, so the
// edits remain and Apply stays enabled.
bool COrderKivsDlg::Save() {
  ReadControls();
  if (!order_.SaveOrder(title_)) return false;
  ++loading_;
  // Shows the number as order_ holds it after the save; loading_ keeps this write from marking the
  // order changed again.
  SetItemText(IDC_ORDER_NUMKIVS, order_.NumKivs);
  --loading_;
  SetModified(0);
  return true;
}

// Production gets the order only after a successful save.
bool COrderKivsDlg::Apply() {
  if (!Save()) return false;
  order_.PlaceProductionOrder();
  SetModified(0);
  return true;
}

// True tells the caller to go on: nothing was changed, the user declined, or the save worked.
// Declining leaves modified_ set; when another batch is chosen, LoadOrder clears it.
bool COrderKivsDlg::AskToSave() {
  if (!modified_) return true;
  if (shared::YesNo("Your KIV Order has changed. Do  you want to save it?", title_.c_str()) != platform::IDYES)
    return true;
  // The question saves the order only; placing it in production is Apply's.
  return Save();
}

void COrderKivsDlg::Close() {
  if (!AskToSave()) return;
  EndDialog(platform::IDCANCEL);
}

void COrderKivsDlg::ArrayerParameters() {
  // The arrayer dialog reads the order from the database: a changed order is
  // saved first, and its own message tells when that save was refused.
  if (modified_) Save();
  LaunchArrayerParametersDialog(batchId_.c_str(), 0, nullptr);
}

void COrderKivsDlg::ChooseBatch(int row) {
  // Selecting a row from code may call back into this method; loading_ stops that, and the range
  // test guards the reads from batches_.
  if (loading_ || row < 0 || row >= batches_->NumRows()) return;
  // A refused save keeps the user on the edited batch.
  if (!AskToSave()) {
    ++loading_;
    const long shown = batches_->Find(batchId_, 0, 0, false, true);
    // The list already shows the new choice, so it is moved back to the batch whose order is still
    // in the boxes.
    if (shown >= 0 && Batches()) hostrel::SelectUnboundComboItem(Batches(), static_cast<int>(shown), *batches_);
    --loading_;
    return;
  }
  SelectOrderBatch(row);
  LoadOrder();
}

}  // namespace panelry

extern "C" int LaunchOrderKivsDialog(const char* batchId, QWidget* parent) {
  // A null id becomes an empty string, because a std::string must not be built from a null
  // pointer.
  panelry::LaunchModal<panelry::COrderKivsDlg>(std::string(batchId ? batchId : ""), parent);
  return 1;
}
