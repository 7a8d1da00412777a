// The modal Arrayer Parameters dialog of a batch.
#include <QLayout>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
#include "processing/Processing.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "Arrayer Parameters";
constexpr int kHelpContext = 22;
// Ids for the three group boxes. Template rows carry one of them as their last value to place a
// control inside that box.
constexpr int kOrderGroup = 1100, kGeometryGroup = 1101, kFabGroup = 1102;

// Template 131.
const DialogTemplate kArrayerTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Plate Group"},
     {IDC_ARRAYER_BATCH, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Plate Set"},
     {IDC_ARRAYER_PLATESET, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Plates In This Batch"},
     {IDC_ARRAYER_PLATES, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {kOrderGroup, ControlKind::GroupBox, "KIV Order"},
     {IDC_STATIC, ControlKind::Label, "Number of KIVs", 0, kOrderGroup},
     {IDC_ARRAYER_NUMKIVS, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Date Ordered", 0, kOrderGroup},
     {IDC_ARRAYER_ORDERDATE, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Ordered By", 0, kOrderGroup},
     {IDC_ARRAYER_ORDEREDBY, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {kGeometryGroup, ControlKind::GroupBox, "KIV Geometry"},
     {IDC_STATIC, ControlKind::Label, "Number of Tips", 0, kGeometryGroup},
     {IDC_ARRAYER_TIPS, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_ARRAYER_COMPUTE, ControlKind::PushButton, "Compute", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "Rows Per Subarray", 0, kGeometryGroup},
     {IDC_ARRAYER_ROWS, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "Cols Per Subarray", 0, kGeometryGroup},
     {IDC_ARRAYER_COLS, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "Element Spacing", 0, kGeometryGroup},
     {IDC_ARRAYER_SPACING, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "Prints Per Well", 0, kGeometryGroup},
     {IDC_ARRAYER_PRINTS1, ControlKind::RadioButton, "1", platform::ui::Group, kGeometryGroup},
     {IDC_ARRAYER_PRINTS2, ControlKind::RadioButton, "2", 0, kGeometryGroup},
     {IDC_ARRAYER_PRINTS4, ControlKind::RadioButton, "4", 0, kGeometryGroup},
     {kFabGroup, ControlKind::GroupBox, "KIV Fabrication"},
     {IDC_STATIC, ControlKind::Label, "Assigned By", 0, kFabGroup},
     {IDC_ARRAYER_ASSIGNEDBY, ControlKind::ComboBox, "", 0, kFabGroup},
     {IDC_STATIC, ControlKind::Label, "Assigned Date", 0, kFabGroup},
     {IDC_ARRAYER_ASSIGNEDDATE, ControlKind::Edit, "", 0, kFabGroup},
     {IDC_STATIC, ControlKind::Label, "Fab Status", 0, kFabGroup},
     {IDC_ARRAYER_FABSTATUS, ControlKind::ReadOnlyEdit, "", 0, kFabGroup},
     {IDC_STATIC, ControlKind::Label, "Arraying Instructions", 0, kFabGroup},
     {IDC_ARRAYER_INSTRUCTIONS, ControlKind::MultiLineEdit, "", 0, kFabGroup},
     {platform::IDOK, ControlKind::DefaultButton, "OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// "login (first last)", as the user lists show users.
std::string UserText(const std::string& login, const std::string& first, const std::string& last) {
  // Each part is trimmed on its own, so padded database text does not widen the entry. With both
  // names blank the result is the login followed by "( )".
  return Trimmed(login) + " (" + Trimmed(first) + " " + Trimmed(last) + ")";
}

}  // namespace

// Collects users until GetUsers returns something other than 1. The current user is held apart
// from the rest, so that sorting cannot move that entry from the front.
std::vector<std::string> CompanyUsers() {
  std::vector<std::string> users;
  std::string current;
  ledgerin::GlobalConnectionUse global;
  std::string user, first, last;
  long userId = 0;
  while (ledgerin::GetUsers(Config().companyId, user, first, last, &userId) == 1) {
    const std::string text = UserText(user, first, last);
    if (userId == Config().userId)
      current = text;
    else
      users.push_back(text);
  }
  std::sort(users.begin(), users.end());
  // The insertion has to follow the sort. If the current user was not among the rows, current is
  // empty and the list is simply alphabetical.
  if (!current.empty()) users.insert(users.begin(), current);
  return users;
}

// Only wires up the controls; the data is loaded in OnInitDialog. The batch id is cut down to its
// leading number and kept as text for lookups and SQL. A nonzero fixedBatch ties the dialog to
// this one batch by disabling the batch list.
CArrayerParametersDlg::CArrayerParametersDlg(const std::string& batchId, int fixedBatch, QWidget* parent)
    : CBaseDlg(kArrayerTemplate, parent),
      batchId_(std::to_string(LeadingId(Trimmed(batchId)))),
      fixedBatch_(fixedBatch),
      batches_(std::make_unique<hostrel::CDBQueryResults>()),
      plateSets_(std::make_unique<hostrel::CDBQueryResults>()) {
  // batchId_ and params_.BatchID name the same batch as text and as number. They must change
  // together, as ChooseBatch does.
  params_.BatchID = Number(batchId_);
  for (int id :
       {IDC_ARRAYER_ROWS, IDC_ARRAYER_COLS, IDC_ARRAYER_ASSIGNEDDATE, IDC_ARRAYER_INSTRUCTIONS, IDC_ARRAYER_ASSIGNEDBY})
    OnChange(id, [this] {
      // loading_ is above zero while the code itself writes to controls, so only edits by the user
      // mark the dialog as modified.
      if (!loading_) SetModified(1);
    });
  // The tip count has its own handler because changing it can invalidate the subarray size and the
  // list of plate sets.
  OnChange(IDC_ARRAYER_TIPS, [this] {
    if (!loading_) OnTipsChanged();
  });
  using batch_layout::ShareRow;
  ShareRow({Item(IDC_ARRAYER_NUMKIVS), Item(IDC_ARRAYER_ORDERDATE)});
  ShareRow({Item(IDC_ARRAYER_TIPS), Item(IDC_ARRAYER_COMPUTE)});
  ShareRow({Item(IDC_ARRAYER_ROWS), Item(IDC_ARRAYER_COLS)});
  ShareRow(
      {Item(IDC_ARRAYER_SPACING), Item(IDC_ARRAYER_PRINTS1), Item(IDC_ARRAYER_PRINTS2), Item(IDC_ARRAYER_PRINTS4)});
  ShareRow({Item(IDC_ARRAYER_ASSIGNEDDATE), Item(IDC_ARRAYER_FABSTATUS)});
  // Four lines of instructions and eight plate rows keep the dialog on a 1024 x 768 screen.
  if (QWidget* notes = Item(IDC_ARRAYER_INSTRUCTIONS)) notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 5);
  // The size hint is taken after the rows are shared and the instructions box is capped, so that
  // both count in the dialog's size.
  if (layout()) resize(layout()->sizeHint());
  OnCommand(IDC_ARRAYER_COMPUTE, [this] { Compute(); });
  SetHelpContext(kHelpContext, &HelpFile);
  OnCommand(IDC_ARRAYER_PRINTS1, [this] { ChoosePrintsPerWell(1); });
  OnCommand(IDC_ARRAYER_PRINTS2, [this] { ChoosePrintsPerWell(2); });
  OnCommand(IDC_ARRAYER_PRINTS4, [this] { ChoosePrintsPerWell(4); });
  On(IDC_ARRAYER_ASSIGNEDBY, platform::ui::Notification::SelChange, [this] {
    if (loading_) return;
    FillToday();
    SetModified(1);
  });
  // Entering the date box fills it too; not for a fabricated batch, whose
  // box is read-only and whose parameters cannot be saved.
  On(IDC_ARRAYER_ASSIGNEDDATE, platform::ui::Notification::SetFocus, [this] {
    if (!loading_ && arrays_ == 0) FillToday();
  });
}

// The batch query may still be fetching when the dialog closes, since OnInitDialog waits for it
// only if the wanted batch is not among the first rows. Cancelling and then waiting lets it finish
// before batches_ is destroyed.
CArrayerParametersDlg::~CArrayerParametersDlg() {
  batches_->Cancel();
  batches_->WaitForDoneEvent();
}

// The callers test the result for null before using it, and new callers should do the same.
hostrel::CSSDBCombo* CArrayerParametersDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}
hostrel::CSSDBGrid* CArrayerParametersDlg::Plates() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_ARRAYER_PLATES);
}

void CArrayerParametersDlg::SetModified(int modified) {
  modified_ = modified != 0;
}

// Prepares the lists and the grid, starts the batch query, reads the user's privileges and then
// loads the batch. SelectBatch must run before LoadBatchParameters, which relies on the DesignID
// it sets, and EnableControls comes last because it depends on arrays_, readOnly_ and PlateSetID.
bool CArrayerParametersDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // loading_ is a counter and not a flag, because methods that raise it call each other. Handlers
  // stay silent until the outermost one has lowered it again, so each return path must undo its
  // own increment.
  ++loading_;
  // Appends one column per caption; the current column count serves as the index of the new
  // column.
  auto columns = [](hostrel::CSSDataWidget* w, std::initializer_list<const char*> captions) {
    for (const char* caption : captions) w->GetColumns().Add(w->GetColumns().GetCount()).SetCaption(caption);
  };
  if (hostrel::CSSDBCombo* batch = Combo(IDC_ARRAYER_BATCH)) {
    batch_layout::SetUpBatchList(*batch, *batches_,
                                 {"ID", "Barcode", "Type", "Name", "DesignID", "BatchTypeID", "BatchTypeName"}, this,
                                 [this](int row) { ChooseBatch(row); });
    // A typed or scanned batch barcode: OK waits for all eight characters,
    // and a found batch is chosen as a click chooses it.
    QObject::connect(batch, &hostrel::CSSDBCombo::TextChanged, this, [this, batch] {
      if (loading_) return;
      const std::string text = Trimmed(batch->GetText());
      std::string upper = text;
      // The cast to unsigned char is needed because toupper is undefined for negative char values.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The list's own "<ALL GROUPS>" text is not a barcode, so it is left alone whatever its
      // case.
      if (upper == "<ALL GROUPS>") return;
      // A partial barcode must not be confirmed with OK while the dialog still holds the previous
      // batch. With "ABC1234", seven characters, OK goes off; the eighth starts the lookup.
      if (text.size() < 8) {
        EnableItem(platform::IDOK, false);
        return;
      }
      // The lookup may change the combo's text, which would bring this handler up again, so it
      // runs with loading_ raised.
      ++loading_;
      const bool found = hostrel::ProcessSScomboScanBarcode(*batch, kCaption, true, batches_.get(),
                                                            "Requested Plate Group not found.");
      --loading_;
      EnableItem(platform::IDOK, arrays_ == 0 && !readOnly_);
      // This has to wait until loading_ is back down, because ChooseBatch returns at once while it
      // is above zero.
      if (found) ChooseBatch(static_cast<int>(hostrel::GetComboRow(batch)));
    });
  }
  if (hostrel::CSSDBCombo* sets = Combo(IDC_ARRAYER_PLATESET)) {
    columns(sets, {"ID", "Barcode", "Name", "Usage"});
    sets->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    sets->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*sets, *plateSets_);
    QObject::connect(sets->Table(), &QTableView::clicked, this,
                     [this, sets] { ChoosePlateSet(static_cast<int>(hostrel::GetComboRow(sets))); });
    // A scanned plate-set barcode is handled as a click on its row.
    QObject::connect(sets, &hostrel::CSSDBCombo::TextChanged, this, [this, sets] {
      // Works as in the batch list: the guard stops re-entry during the lookup, and ChoosePlateSet
      // is called only after loading_ has been lowered.
      if (loading_) return;
      ++loading_;
      const bool found = hostrel::ProcessSScomboScanBarcode(*sets, kCaption, true, plateSets_.get(), nullptr);
      --loading_;
      if (found) ChoosePlateSet(static_cast<int>(hostrel::GetComboRow(sets)));
    });
  }
  if (hostrel::CSSDBGrid* grid = Plates()) {
    columns(grid, {"ID", "Barcode", "Name", "Usage"});
    grid->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  }
  QueryBatchList(batches_.get(), Combo(IDC_ARRAYER_BATCH), fixedBatch_ == 0, true);
  // The batch may be past the rows the list starts with.
  if (batches_->Find(batchId_, 0, 0, false, true) < 0) batches_->WaitForDoneEvent();
  // The row count is passed on after the possible wait above, so the list covers the rows fetched
  // by then.
  if (Combo(IDC_ARRAYER_BATCH)) Combo(IDC_ARRAYER_BATCH)->SetRows(batches_->NumRows());
  EnableItem(IDC_ARRAYER_BATCH, fixedBatch_ == 0);
  {
    ledgerin::GlobalConnectionUse global;
    // Any answer other than 1 makes the dialog read-only. CheckTips is likewise turned on for
    // everyone for whom "SNP Admin" does not return 1.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
    params_.CheckTips = ledgerin::VerifyPrivilege(Config().userId, "SNP Admin") != 1;
  }
  --loading_;
  SelectBatch();
  LoadBatchParameters();
  EnableControls();
  title_ = kCaption;
  return true;
}

// Shows batchId_ in the batch list, reads its design, tips and plate set, and fills the plate
// grid. A batch with a design gets its plates through the plate set list; one without a design
// shows its own plates.
void CArrayerParametersDlg::SelectBatch() {
  ++loading_;
  hostrel::CSSDBCombo* batch = Combo(IDC_ARRAYER_BATCH);
  const long row = batches_->Find(batchId_, 0, 0, false, true);
  // A batch that is not in the list leaves an empty grid and a plate count of zero, so Compute
  // does not work with the plates of an earlier batch.
  if (row < 0) {
    if (Plates()) Plates()->SetRows(0);
    params_.PlateCount = 0;
    --loading_;
    return;
  }
  if (batch) hostrel::SelectUnboundComboItem(batch, static_cast<int>(row), *batches_);
  params_.PlateSetID = 0;
  std::string tipRows, tipCols;
  {
    ledgerin::GlobalConnectionUse global;
    params_.DesignID = Number(BatchAttribute(params_.BatchID, 13, "Kiv Design"));
    params_.DesignTips = static_cast<int>(Number(BatchAttribute(params_.BatchID, 13, "Kiv Design Tips")));
    // A design with no stored tip count is treated as having 4 tips.
    if (params_.DesignTips == 0) params_.DesignTips = 4;
    tipRows = BatchAttribute(params_.BatchID, 13, "Tip Rows");
    tipCols = BatchAttribute(params_.BatchID, 13, "Tip Cols");
    params_.PlateSetID = Number(BatchAttribute(params_.BatchID, 13, "Plate Set"));
  }
  std::string tips;
  MultiplyDimensions(tipRows.empty() ? "0" : tipRows, tipCols.empty() ? "0" : tipCols, tips);
  // Without a usable stored tip layout, the design's tip count is taken, or 4 if the batch has no
  // design.
  if (tips.empty()) tips = params_.DesignID != 0 ? std::to_string(params_.DesignTips) : "4";
  // Must be set before FillPlateSets, which builds its query from NumTips.
  params_.NumTips = tips;
  SetItemText(IDC_ARRAYER_TIPS, tips);
  if (params_.DesignID != 0) {
    EnableItem(IDC_ARRAYER_PLATESET, true);
    FillPlateSets();
  } else {
    // Column 6, counted from zero, is "BatchTypeName". Without a design there is no plate set to
    // choose, so the disabled box shows the type in angle brackets instead, or "<No Kiv Type>" if
    // it is blank.
    std::string type = Trimmed(batches_->Get(static_cast<int>(row), 6));
    if (Combo(IDC_ARRAYER_PLATESET))
      Combo(IDC_ARRAYER_PLATESET)->SetText("<" + (type.empty() ? "No Kiv Type" : type) + ">");
    EnableItem(IDC_ARRAYER_PLATESET, false);
    params_.PlateCount = Plates() ? FillBatchPlateGrid(*Plates(), batchId_) : 0;
  }
  --loading_;
}

// Rebuilds the plate set list for the current design and tip count, then fills the grid from
// PlateSetID. Callers set DesignID, NumTips and PlateSetID first. An empty query means the tip
// count is not supported, which is reported to the user.
void CArrayerParametersDlg::FillPlateSets() {
  ++loading_;
  hostrel::CSSDBCombo* sets = Combo(IDC_ARRAYER_PLATESET);
  const int tips = static_cast<int>(Number(params_.NumTips));
  const std::string sql = PlateSetListSql(Config().customerId, params_.DesignID, tips);
  if (sql.empty()) {
    shared::Error("The NumTips entered are not currently supported", kCaption);
  } else {
    plateSets_->RemoveAll();
    plateSets_->Open(kProductionDatabase, sql);
  }
  if (sets) {
    sets->SetRows(plateSets_->NumRows());
    sets->ReBind();
    if (plateSets_->NumRows() == 0) {
      sets->SetText("<None Available>");
      EnableItem(IDC_ARRAYER_PLATESET, false);
    } else {
      EnableItem(IDC_ARRAYER_PLATESET, true);
      // Looks for the plate set already recorded for the batch, so that rebuilding the list keeps
      // the selection if the set is still offered.
      const long row = plateSets_->Find(std::to_string(params_.PlateSetID), 0, 0, false, true);
      if (row >= 0)
        hostrel::SelectUnboundComboItem(sets, static_cast<int>(row), *plateSets_);
      else
        sets->SetText("");
    }
  }
  // PlateCount follows what was put in the grid and is what Compute later works from. With no
  // plate set it is zero, and the grid is emptied below so that no old rows remain.
  params_.PlateCount = Plates() && params_.PlateSetID != 0
                           ? FillPlateSetPlateGrid(Config().customerId, *Plates(), params_.PlateSetID)
                           : 0;
  if (params_.PlateSetID == 0 && Plates()) Plates()->SetRows(0);
  --loading_;
}

// Reads the stored values of the batch into params_ and the display fields, then shows them.
// Whether arrays already exist decides where the values come from and whether defaults are filled
// in: a fabricated batch shows just what is stored, a pending one gets suggestions.
void CArrayerParametersDlg::LoadBatchParameters() {
  if (params_.BatchID == 0) return;
  ++loading_;
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    std::vector<std::string> row;
    QueryFirstRowTexts(
        db,
        shared::FormatSQL("select NumKIVs, OrderDate, ReadyDate from &1.tblBatch where NumericID = " + batchId_,
                          Config().database),
        row, {1, 2});
    // Guarantees that the elements read below exist even if the query returned no row; they are
    // then blank.
    row.resize(3);
    numKivs_ = Trimmed(row[0]);
    orderDate_ = Trimmed(row[1]);
    db.Close();
  } else {
    shared::Error("Unable to Open a Connection to the db!", kCaption);
  }
  arrays_ = GetBatchKivCount(batchId_);
  std::string tipRows, tipCols, assignedBy;
  {
    ledgerin::GlobalConnectionUse global;
    const long id = params_.BatchID;
    orderedBy_ = BatchAttribute(id, 13, "Ordered By");
    params_.AssignedDate = BatchAttribute(id, 13, "Assigned Date");
    assignedBy = BatchAttribute(id, 13, "Assigned By");
    // Once arrays exist, the notes, tip layout, subarray size, prints and spacing are read under
    // 14 instead of 13. The order and assignment values are read under 13 in both cases.
    const long state = arrays_ > 0 ? 14 : 13;
    params_.Instructions = BatchAttribute(id, state, "Arraying Notes");
    tipRows = BatchAttribute(id, state, "Tip Rows");
    tipCols = BatchAttribute(id, state, "Tip Cols");
    params_.RowsPerSubarray = BatchAttribute(id, state, "Rows Per Subarray");
    params_.ColsPerSubarray = BatchAttribute(id, state, "Cols Per Subarray");
    params_.PrintsPerWell = BatchAttribute(id, state, "Prints Per Well");
    params_.ElementSpacing = BatchAttribute(id, state, "Row Print Spacing Microns");
    if (arrays_ > 0) {
      fabStatus_ = "Fabrication Complete";
    } else {
      // A default spacing is offered only while the batch is pending. For such a batch the KIV
      // count from tblBatch is also replaced by the number ordered.
      if (params_.ElementSpacing.empty()) params_.ElementSpacing = "175";
      numKivs_ = BatchAttribute(id, 13, "Num KIVs Ordered");
      fabStatus_ = "Fabrication Pending";
    }
  }
  std::string tips;
  MultiplyDimensions(tipRows.empty() ? "0" : tipRows, tipCols.empty() ? "0" : tipCols, tips);
  // Only a pending batch without a tip layout gets defaults. With a design, the tips and subarray
  // size come together from its record, replacing the rows and columns read above; without one,
  // the tips become 4.
  if (tips.empty() && arrays_ == 0) {
    if (params_.DesignID != 0) {
      shared::CDatabase design;
      if (design.OpenEx(Config().connect)) {
        std::vector<std::string> parts;
        QueryFirstRowTexts(design,
                           shared::FormatSQL("SELECT NumTips, RowsperSubArray, ColsperSubArray FROM &1.tblKivDesign "
                                             "where NumericID = " +
                                                 std::to_string(params_.DesignID),
                                             Config().database),
                           parts);
        design.Close();
        if (parts.size() == 3) {
          tips = Trimmed(parts[0]);
          params_.RowsPerSubarray = Trimmed(parts[1]);
          params_.ColsPerSubarray = Trimmed(parts[2]);
        }
      } else {
        shared::Error("Could not Open Database", kCaption);
      }
    } else {
      tips = "4";
    }
  }
  params_.NumTips = tips;
  storedPrints_ = static_cast<int>(Number(params_.PrintsPerWell));
  // A blank value is shown and saved as one print per well.
  if (params_.PrintsPerWell.empty()) params_.PrintsPerWell = "1";
  if (storedPrints_ == 0) storedPrints_ = 1;
  // The users of the company, the current user first.
  ResetContent(IDC_ARRAYER_ASSIGNEDBY);
  for (const std::string& u : CompanyUsers()) AddString(IDC_ARRAYER_ASSIGNEDBY, u);
  // The list is refilled before ShowValues writes the stored name, since clearing the combo
  // afterwards could lose it.
  params_.AssignedBy = assignedBy;
  ShowValues();
  --loading_;
  // Comes last so that defaults filled in during loading, such as the 175 spacing, do not count as
  // changes by the user.
  SetModified(0);
}

// Copies params_ and the display fields to the controls without waking their handlers. It
// overwrites whatever was typed, so edits to be kept must first be taken over with ReadControls.
void CArrayerParametersDlg::ShowValues() {
  ++loading_;
  SetItemText(IDC_ARRAYER_NUMKIVS, numKivs_);
  SetItemText(IDC_ARRAYER_ORDERDATE, orderDate_);
  SetItemText(IDC_ARRAYER_ORDEREDBY, orderedBy_);
  SetItemText(IDC_ARRAYER_TIPS, params_.NumTips);
  SetItemText(IDC_ARRAYER_ROWS, params_.RowsPerSubarray);
  SetItemText(IDC_ARRAYER_COLS, params_.ColsPerSubarray);
  SetItemText(IDC_ARRAYER_SPACING, params_.ElementSpacing);
  SetItemText(IDC_ARRAYER_ASSIGNEDBY, params_.AssignedBy);
  SetItemText(IDC_ARRAYER_ASSIGNEDDATE, params_.AssignedDate);
  SetItemText(IDC_ARRAYER_FABSTATUS, fabStatus_);
  SetItemText(IDC_ARRAYER_INSTRUCTIONS, params_.Instructions);
  const int prints = static_cast<int>(Number(params_.PrintsPerWell));
  // Any count other than 2 or 4, including blank, checks the button for 1.
  CheckRadioButton(IDC_ARRAYER_PRINTS1, IDC_ARRAYER_PRINTS4,
                   prints == 2   ? IDC_ARRAYER_PRINTS2
                   : prints == 4 ? IDC_ARRAYER_PRINTS4
                                 : IDC_ARRAYER_PRINTS1);
  --loading_;
}

// The counterpart of ShowValues for the boxes that can be typed in. Prints per well and the plate
// set are not read here, because their own handlers keep params_ current. The instructions are not
// trimmed, so their spacing and line breaks survive.
void CArrayerParametersDlg::ReadControls() {
  params_.NumTips = Trimmed(ItemText(IDC_ARRAYER_TIPS));
  params_.RowsPerSubarray = Trimmed(ItemText(IDC_ARRAYER_ROWS));
  params_.ColsPerSubarray = Trimmed(ItemText(IDC_ARRAYER_COLS));
  params_.ElementSpacing = Trimmed(ItemText(IDC_ARRAYER_SPACING));
  params_.AssignedBy = Trimmed(ItemText(IDC_ARRAYER_ASSIGNEDBY));
  params_.AssignedDate = Trimmed(ItemText(IDC_ARRAYER_ASSIGNEDDATE));
  params_.Instructions = ItemText(IDC_ARRAYER_INSTRUCTIONS);
}

void CArrayerParametersDlg::EnableControls() {
  // Existing arrays lock the parameters even for a user with write access.
  const bool locked = arrays_ > 0 || readOnly_;
  for (int id : {static_cast<int>(platform::IDOK), static_cast<int>(IDC_ARRAYER_COMPUTE),
                 static_cast<int>(IDC_ARRAYER_ASSIGNEDBY)})
    EnableItem(id, !locked);
  for (int id : {IDC_ARRAYER_PRINTS1, IDC_ARRAYER_PRINTS2, IDC_ARRAYER_PRINTS4})
    EnableItem(id, !locked && params_.PlateSetID == 0);
  for (int id : {IDC_ARRAYER_TIPS, IDC_ARRAYER_ROWS, IDC_ARRAYER_COLS, IDC_ARRAYER_ASSIGNEDDATE})
    SetItemReadOnly(id, locked);
  // The instructions depend on the write privilege alone, so existing arrays do not lock this box.
  SetItemReadOnly(IDC_ARRAYER_INSTRUCTIONS, readOnly_);
}

void CArrayerParametersDlg::FillToday() {
  // A date already present is never replaced, so both choosing an assigner and entering the date
  // box can call this freely.
  if (readOnly_ || !Trimmed(ItemText(IDC_ARRAYER_ASSIGNEDDATE)).empty()) return;
  SetItemText(IDC_ARRAYER_ASSIGNEDDATE, ledgerin::GetCurDate());
  SetModified(1);
}

// Handles an edit of the tip count. With a design, a new count discards the subarray size and the
// plate set, since both depend on it; without one, 16 is refused.
void CArrayerParametersDlg::OnTipsChanged() {
  // Saved first because ReadControls overwrites NumTips, and the old value is needed both for
  // comparing and for undoing.
  const std::string previous = params_.NumTips;
  ReadControls();
  if (params_.DesignID != 0) {
    // A "1" reloads nothing. If the text goes from "8" to "1" to "16", the first step only stores
    // "1"; the second differs from "1", so the size is cleared and the plate sets for 16 tips are
    // loaded.
    if (params_.NumTips != previous && params_.NumTips != "1") {
      params_.RowsPerSubarray.clear();
      params_.ColsPerSubarray.clear();
      ShowValues();
      // Cleared before FillPlateSets so that it selects no set and empties the grid.
      params_.PlateCount = 0;
      params_.PlateSetID = 0;
      FillPlateSets();
    }
  } else if (params_.NumTips == "16") {
    shared::Error("16 Pen Plate Groups can only be created from a Kiv Design", kCaption);
    params_.NumTips = previous;
    // Putting the old text back is itself a change of the box; the raised counter keeps it from
    // calling this method again.
    ++loading_;
    SetItemText(IDC_ARRAYER_TIPS, previous);
    --loading_;
    return;
  }
  SetModified(1);
}

// Works out the subarray size from the plate count, the design and the tips. The controls are read
// first, so that the ShowValues at the end does not undo typed text. If no size can be computed,
// both boxes go blank.
void CArrayerParametersDlg::Compute() {
  ReadControls();
  int rows = 0, cols = 0;
  const bool computed = ComputeSubarrays(params_.PlateCount, params_.DesignID, params_.DesignTips,
                                         static_cast<int>(Number(params_.NumTips)), rows, cols);
  const std::string r = computed ? std::to_string(rows) : "", c = computed ? std::to_string(cols) : "";
  // Compared before the assignment, while params_ still holds what was in the boxes. A result
  // equal to it leaves the dialog unmodified.
  if (r != params_.RowsPerSubarray || c != params_.ColsPerSubarray) SetModified(1);
  params_.RowsPerSubarray = r;
  params_.ColsPerSubarray = c;
  ShowValues();
}

void CArrayerParametersDlg::ChoosePrintsPerWell(int prints) {
  if (loading_) return;
  // A blank or zero count stands for one print, so the spreading below starts from at least 1.
  const int previous = std::max(1, static_cast<int>(Number(params_.PrintsPerWell)));
  const std::string question =
      prints == 1 ? "Are you sure you want to select the 1 print per well?"
                  : "Are you sure you want to select the " + std::to_string(prints) + " prints per well?";
  // The click has already moved the radio button. On a refusal, ShowValues sets it back according
  // to the unchanged PrintsPerWell.
  if (shared::YesNo(question, title_.c_str()) != platform::IDYES) {
    ShowValues();
    return;
  }
  // Stored before Compute, because Compute ends in ShowValues, which sets the radio button from
  // this value.
  params_.PrintsPerWell = std::to_string(prints);
  SpreadPlateRows(previous, prints);
  Compute();
  if (prints != previous) SetModified(1);
  ShowValues();
}

void CArrayerParametersDlg::SpreadPlateRows(int from, int to) {
  // The qualifier is needed: inside the class the plain name finds this two-argument member and
  // hides the function of the namespace.
  if (Plates()) panelry::SpreadPlateRows(*Plates(), from, to);
}

// Takes over the plate set in the given list row and loads its plates. Rows outside the list are
// ignored, and choosing the current set again changes nothing and does not mark the dialog as
// modified.
void CArrayerParametersDlg::ChoosePlateSet(int row) {
  if (loading_ || row < 0 || row >= plateSets_->NumRows()) return;
  const long id = Number(plateSets_->Get(row, 0));
  if (id == params_.PlateSetID) return;
  params_.PlateSetID = id;
  // Selecting the item changes the combo's text, which would otherwise be handled as a scanned
  // barcode.
  ++loading_;
  if (Combo(IDC_ARRAYER_PLATESET)) hostrel::SelectUnboundComboItem(Combo(IDC_ARRAYER_PLATESET), row, *plateSets_);
  --loading_;
  params_.PlateCount = Plates() ? FillPlateSetPlateGrid(Config().customerId, *Plates(), id) : 0;
  SetModified(1);
  // PlateSetID has changed, and the prints per well buttons depend on it.
  EnableControls();
}

// Switches the dialog to another batch, offering first to save pending changes. Saving must come
// before batchId_ and params_ are replaced, since it writes the old batch.
void CArrayerParametersDlg::ChooseBatch(int row) {
  if (loading_ || row < 0 || row >= batches_->NumRows()) return;
  EnableItem(platform::IDOK, true);
  if (modified_ &&
      shared::YesNo("The Arrayer parameters have changed. Do you want to save them?", title_.c_str()) ==
          platform::IDYES &&
      !Save()) {
    // The save failed, so the dialog stays with the old batch. batchId_ is still unchanged, and
    // SelectBatch uses it to put the list back. Answering No goes on and drops the changes.
    SelectBatch();
    return;
  }
  SetModified(0);
  const std::string id = Trimmed(batches_->Get(row, 0));
  if (id == batchId_) return;
  batchId_ = id;
  // Starts from fresh parameters so that nothing of the old batch carries over. This also wipes
  // BatchID and CheckTips, which are therefore set again before loading.
  params_ = CArrayerParameters{};
  params_.BatchID = Number(id);
  {
    ledgerin::GlobalConnectionUse global;
    params_.CheckTips = ledgerin::VerifyPrivilege(Config().userId, "SNP Admin") != 1;
  }
  SelectBatch();
  LoadBatchParameters();
  EnableControls();
}

// Takes over the typed values and has params_ store them. On failure it returns false and leaves
// the modified mark, so the callers keep the dialog open or stay with the batch.
bool CArrayerParametersDlg::Save() {
  ReadControls();
  if (!params_.Save(title_.empty() ? kCaption : title_)) return false;
  SetModified(0);
  return true;
}

void CArrayerParametersDlg::OnOK() {
  // A failed save leaves the dialog open with the entries intact.
  if (Save()) EndDialog(platform::IDOK);
}

void CArrayerParametersDlg::OnCancel() {
  if (modified_) {
    const int answer = shared::YesNo("The Arrayer parameters have changed. Do you want to save them?", title_.c_str());
    // Only a wanted but failed save keeps the dialog open. After a successful one it still ends
    // with IDCANCEL, so callers cannot conclude from that result that nothing was saved.
    if (answer == platform::IDYES && !Save()) return;
  }
  EndDialog(platform::IDCANCEL);
}

}  // namespace panelry
