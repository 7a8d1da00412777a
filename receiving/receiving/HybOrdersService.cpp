// The order service's hybridization orders. An order (a hybridization
// transaction of "Brontel.Relvo.1") is read by its barcode; each line is
// confirmed with an array ready to hybridize, which writes its order row and
// marks the line in the order service; saving moves the confirmed store
// arrays to the customer through the request queue and marks the order
// received, open or closed.

#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/HybOrders.h"
#include "receiving/receiving/RequestQueue.h"
#include "receiving/receiving/UserManager.h"

namespace receiving {

namespace au = platform::automation;

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Doubles as the window title and, through Title(), as the caption of many of the warnings below.
constexpr const char* kTitle = "Hybridization Ordering";
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kRelvoProgId = "Brontel.Relvo.1";
// The barcode field is limited to this length, and reaching it is what starts an action: LoadOrder
// and ScanArray both run on each change of text and do nothing until eight characters are there.
constexpr int kBarcodeLength = 8;
constexpr const char* kSaveFailed =
    "There was a problem saving your transaction.\nPlease contact your system administrator.";
constexpr int kOrderGroup = 1300, kLineGroup = 1301;
// These values are written to the order service for the lines, and SaveOrder writes kConfirmed and
// kClosed for the order itself too. Comparisons such as State < kConfirmed and state > kClosed
// depend on the numeric order, so the numbers can't be rearranged.
enum LineState : int { kSubmitted = 2, kConfirmed = 3, kClosed = 4, kFulfilled = 5, kShipped = 6, kDeleted = 20 };

// Template 133.
const DialogTemplate kServiceTemplate{
    kTitle,
    0,
    0,
    {{kOrderGroup, ControlKind::GroupBox, "Order"},
     {IDC_STATIC, ControlKind::Label, "Order Barcode", 0, kOrderGroup},
     {IDC_SERVICE_BARCODE, ControlKind::Edit, "", platform::ui::Uppercase, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Customer Database", 0, kOrderGroup},
     {IDC_SERVICE_DATABASE, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Date Created", 0, kOrderGroup},
     {IDC_SERVICE_CREATED, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "PO Status", 0, kOrderGroup},
     {IDC_SERVICE_PO_STATUS, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Order Status", 0, kOrderGroup},
     {IDC_SERVICE_STATUS, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Satellite", 0, kOrderGroup},
     {IDC_SERVICE_SATELLITE, ControlKind::Custom, "", 0, kOrderGroup, {}, kCombo},
     {IDC_SERVICE_PO_OVERRIDE, ControlKind::PushButton, "PO &Override", platform::ui::Disabled, kOrderGroup},
     {IDC_STATIC, ControlKind::Label, "Hybridization Order"},
     {IDC_SERVICE_LINES, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {kLineGroup, ControlKind::GroupBox, "Order Line"},
     {IDC_STATIC, ControlKind::Label, "Cy3", 0, kLineGroup},
     {IDC_SERVICE_CY3_BARCODE, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
     {IDC_SERVICE_CY3_NAME, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
     {IDC_STATIC, ControlKind::Label, "Cy5", 0, kLineGroup},
     {IDC_SERVICE_CY5_BARCODE, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
     {IDC_SERVICE_CY5_NAME, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
     {IDC_STATIC, ControlKind::Label, "Requested Product", 0, kLineGroup},
     {IDC_SERVICE_REQUESTED, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
     {IDC_STATIC, ControlKind::Label, "Selected Product", 0, kLineGroup},
     {IDC_SERVICE_PRODUCT, ControlKind::Custom, "", platform::ui::Disabled, kLineGroup, {}, kCombo},
     {IDC_SERVICE_PRODUCT_LABEL, ControlKind::Label, "", 0, kLineGroup},
     {IDC_STATIC, ControlKind::Label, "Batch", 0, kLineGroup},
     {IDC_SERVICE_BATCH, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
     {IDC_STATIC, ControlKind::Label, "Grade", 0, kLineGroup},
     {IDC_SERVICE_GRADE, ControlKind::Custom, "", 0, kLineGroup, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "Hybridize to Array", 0, kLineGroup},
     {IDC_SERVICE_ARRAY, ControlKind::Custom, "", 0, kLineGroup, {}, kCombo},
     {IDC_SERVICE_CONFIRM, ControlKind::PushButton, "Con&firm", platform::ui::Disabled},
     {IDC_SERVICE_CLEAR, ControlKind::PushButton, "C&lear", platform::ui::Disabled},
     {IDC_SERVICE_DELETE, ControlKind::PushButton, "&Delete", platform::ui::Disabled},
     {IDC_SERVICE_JOB_TICKET, ControlKind::PushButton, "&Job Ticket", platform::ui::Disabled},
     {IDC_SERVICE_SAVE, ControlKind::PushButton, "&Save", platform::ui::Disabled},
     {IDC_SERVICE_CANCEL, ControlKind::PushButton, "&Cancel"},
     {IDC_SERVICE_REDO, ControlKind::PushButton, "ReDo", platform::ui::Hidden}}};

// Late-bound members of the order-service objects, by name.
au::Variant Get(au::IDispatch* object, const char* member) {
  // A null object and a failed read both come back as an empty Variant, so a caller can chain
  // conversions without testing each step, but can't tell a failure from a missing value.
  au::Variant value;
  if (!object || au::FAILED(au::GetProperty(object, member, &value))) return {};
  return value;
}
// A null object counts as a failed write. ConfirmLine depends on this, because LineItem returns a
// null pointer when the service doesn't hand over the line.
bool Put(au::IDispatch* object, const char* member, au::Variant value) {
  return object && au::SUCCEEDED(au::PutProperty(object, member, std::move(value)));
}
std::string Text(au::IDispatch* object, const char* member) {
  // Trimming matters where emptiness decides something: a CompanyID made up of blanks must count
  // as no company when ReadOrder sets HasCompany.
  std::string text = Get(object, member).ToString();
  shared::Trim(text);
  return text;
}

// The request queue's error text.
std::string QueueError(au::IDispatch* request) {
  std::vector<au::Variant> args;
  au::Variant text;
  request->Invoke(request_queue::Dispid::ErrorText, au::DISPATCH_PROPERTYGET, args, &text);
  return text.ToString();
}

// A product name as the prefix of a LIKE pattern: quotes doubled and the
// pattern's own characters escaped, so that a name matches only itself.
std::string LikePrefix(const std::string& name) {
  // The caller adds the closing wildcard and the ESCAPE clause. The name A_5 becomes A\_5 here and
  // A\_5% in the query, which finds A_5 and A_5-B but not AX5; without the escape the underscore
  // would match any character.
  std::string out;
  for (char c : Doubled(name)) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Serves both order and line states, which share one numbering. It covers values that LineState
// has no name for (1, 7 and 8), and a state outside the list is shown as its number, so 12 reads
// "12" instead of a blank.
std::string HybOrderDlg::StateText(int state) {
  switch (state) {
    case 1:
      return "New";
    case 2:
      return "Submitted";
    case 3:
      return "Received - Open";
    case 4:
      return "Received - Closed";
    case 5:
      return "Fulfilled";
    case 6:
      return "Shipped";
    case 7:
      return "Received - Carrier";
    case 8:
      return "Received - Customer";
    case 20:
      return "Deleted By Receiver";
    default:
      return std::to_string(state);
  }
}

HybOrderDlg::HybOrderDlg(QWidget* parent)
    : Dialog(kServiceTemplate, parent),
      satellites_(std::make_unique<hostrel::CDBQueryResults>()),
      products_(std::make_unique<hostrel::CDBQueryResults>()),
      arrays_(std::make_unique<hostrel::CDBQueryResults>()) {
  // Stacked in one column the dialog would not fit a 1024 x 768 screen.
  MoveRowsToSecondColumn(kLineGroup);
  // Room for 500 lines up front keeps the list from being moved in memory while an order of usual
  // size is read.
  lines_.reserve(500);
  // loading_ is a counter and not a flag, because guarded sections nest. While it is above zero
  // the code itself is changing the controls, and the change handlers must not take that for
  // typing.
  OnChange(IDC_SERVICE_BARCODE, [this] {
    if (loading_ == 0) LoadOrder();
  });
  OnCommand(IDC_SERVICE_CONFIRM, [this] { ConfirmLine(); });
  // Clear and Delete do the same work and differ only in the state left behind: a cleared line is
  // Submitted and can be confirmed again at once, a deleted one is marked 20.
  OnCommand(IDC_SERVICE_CLEAR, [this] { ClearLine(kSubmitted); });
  OnCommand(IDC_SERVICE_DELETE, [this] { ClearLine(kDeleted); });
  OnCommand(IDC_SERVICE_PO_OVERRIDE, [this] {
    // Working an order whose purchase order is not approved is a right, not a button.
    if (!HoldsBrontelPrivilege()) return;
    // Mode 2 lifts the read-only flag and drops the current line, so the first line has to be
    // selected again afterwards. That selection is what enables the buttons and lists that fit the
    // line's state.
    SetLineMode(2);
    EnableItem(IDC_SERVICE_PO_OVERRIDE, false);
    if (!lines_.empty()) SelectLine(0);
  });
  OnCommand(IDC_SERVICE_JOB_TICKET, [this] { PrintJobTicket(); });
  OnCommand(IDC_SERVICE_REDO, [this] {
    HybOrderEntryDlg redo(this);
    redo.DoModal();
  });
  // SaveOrder has already shown what went wrong in most of its failing steps; this general message
  // follows it.
  OnCommand(IDC_SERVICE_SAVE, [this] {
    if (!SaveOrder()) shared::Warning(kSaveFailed);
  });
  OnCommand(IDC_SERVICE_CANCEL, [this] { OnCancel(); });
}

HybOrderDlg::~HybOrderDlg() = default;

// Sets up the grid and the four lists, connects their handlers, and then looks up the store
// customer, the user's location and the job ticket printer. The loading_ guard stays up for the
// whole of it, so filling the controls starts no order or array lookup.
bool HybOrderDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  ++loading_;
  // In a Qt dialog, Enter pressed in a field triggers an auto-default button. With both properties
  // off, an Enter after a barcode can't set off Confirm, Delete or Save.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  SetTitle(kTitle);
  LimitText(IDC_SERVICE_BARCODE, kBarcodeLength);
  FocusItem(IDC_SERVICE_BARCODE);
  hostrel::CSSDBGrid* grid = Grid();
  for (const char* caption : {"Line#", "Cy3 (Barcode - Name)", "Cy5 (Barcode - Name)", "KIV Microarray Product",
                              "Hyb To KIV", "Hyb-Order Status"})
    hostrel::AddColumn(grid, caption, 1, 100, -1);
  grid->Table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows of the grid and entries of lines_ share the same index, so the clicked row can be passed
  // straight to SelectLine.
  QObject::connect(grid->Table(), &QTableView::clicked, this,
                   [this] { SelectLine(static_cast<int>(hostrel::GetGridRow(Grid()))); });
  // Prepares a combo that takes its rows from a result cache held by the dialog. The cache has to
  // outlive the combo's use of it, and code that empties the cache must also reset the combo's
  // rows, as ArraySelection and ClearOrder do.
  auto unbound = [](hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache, int columns, const char* field) {
    for (int c = 0; c < columns; ++c) combo->GetColumns().Add(static_cast<short>(c));
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    combo->SetDataFieldList(field);
    // Typed text isn't checked against the list by the control; the handlers below look it up in
    // the cache themselves.
    combo->SetListAutoValidate(false);
    hostrel::ConnectUnboundControl(*combo, cache);
  };
  // The column counts must match the queries that fill the caches. Satellites and products have an
  // id and a name; arrays have source, id, barcode, batch type and fabrication date, which makes
  // column 2, the displayed one, the barcode.
  unbound(Combo(IDC_SERVICE_SATELLITE), *satellites_, 2, "Column 1");
  unbound(Combo(IDC_SERVICE_PRODUCT), *products_, 2, "Column 1");
  unbound(Combo(IDC_SERVICE_ARRAY), *arrays_, 5, "Column 2");
  hostrel::CSSDBCombo* grades = Combo(IDC_SERVICE_GRADE);
  grades->GetColumns().Add(0);
  grades->GetColumns().Add(1);
  grades->SetDataFieldList("Column 0");
  // The returned grade is the starting filter for LoadArrays, which compares it with the arrays'
  // Quality.
  grade_ = hyborders::LoadGrades(grades, "1,4,5");
  ArraySelection(false);

  QObject::connect(Combo(IDC_SERVICE_SATELLITE)->Table(), &QTableView::clicked, this, [this] { ChangeSatellite(); });
  QObject::connect(Combo(IDC_SERVICE_PRODUCT)->Table(), &QTableView::clicked, this, [this] {
    // The combo may report no row, or one past a list that has since been emptied, so the index is
    // checked before the cache is read.
    const long row = hostrel::GetComboRow(Combo(IDC_SERVICE_PRODUCT));
    if (row < 0 || row >= products_->NumRows()) return;
    selectedProduct_ = products_->Get(static_cast<int>(row), 1);
    LoadArrays(selectedProduct_);
  });
  QObject::connect(Combo(IDC_SERVICE_PRODUCT), &hostrel::CSSDBCombo::TextChanged, this, [this] {
    if (loading_ != 0) return;
    const std::string typed = shared::TrimRight(Combo(IDC_SERVICE_PRODUCT)->GetText());
    const long row = products_->Find(typed, 1, 0, false, true);
    // Typing reaches the database only when the text finds a product different from the chosen
    // one. Partial names that find nothing and repeated changes for the same product stop here.
    if (row < 0 || products_->Get(static_cast<int>(row), 1) == selectedProduct_) return;
    // Selecting the row sets the combo's own text, which could bring control back into this
    // handler; the guard stops that.
    ++loading_;
    hostrel::SelectUnboundComboItem(Combo(IDC_SERVICE_PRODUCT), static_cast<int>(row), *products_);
    --loading_;
    selectedProduct_ = products_->Get(static_cast<int>(row), 1);
    LoadArrays(selectedProduct_);
  });
  QObject::connect(Combo(IDC_SERVICE_ARRAY), &hostrel::CSSDBCombo::TextChanged, this, [this] {
    if (loading_ == 0) ScanArray();
  });
  // Connected to both the click and the text change, which may both arrive for one choice. The
  // comparison with grade_ lets the first reload the arrays and turns the second into a no-op.
  auto takeGrade = [this, grades] {
    if (hostrel::GetComboRow(grades) < 0) return;
    const int grade = std::atoi(hostrel::GetComboText(grades, 1).c_str());
    if (grade == grade_) return;
    grade_ = grade;
    // A new grade changes which arrays qualify, so the list is fetched again, but only while an
    // array may be chosen and a product is known. Otherwise the grade is just kept for the next
    // LoadArrays.
    if (arraySelection_ && !selectedProduct_.empty()) LoadArrays(selectedProduct_);
  };
  QObject::connect(grades->Table(), &QTableView::clicked, this, takeGrade);
  QObject::connect(grades, &hostrel::CSSDBCombo::TextChanged, this, takeGrade);

  // An empty database name after Fill means that the customer wasn't found; the same test is used
  // for the order's customer in ReadOrder.
  store_.Fill(kStoreCustomerId);
  if (!store_.DatabaseName.empty()) {
    EnableItem(IDC_SERVICE_SAVE, false);
    EnableItem(IDC_SERVICE_CANCEL, true);
    // The default location limits LoadArrays to arrays whose Location equals it.
    ledgerin::GetDefaultLocation(locationName_, &location_);
    // The ticket printer is optional. Without it the dialog works as usual and PrintJobTicket
    // answers with a message, guided by this flag.
    jobTicketFlag_ = au::SUCCEEDED(au::CreateObject("Ticketry.HybJobTicket", &jobTicket_)) && jobTicket_;
    if (!jobTicketFlag_)
      shared::Warning("Unable to create Job Ticket object.\nJob Tickets will not be available.", "Job Ticket");
  } else {
    shared::Warning(std::string("Error::\nCustomer '") + kStoreCustomerId +
                    "' is not a valid customer.\n\nPlease contact technical support.");
  }
  --loading_;
  return true;
}

// Keeps the Save button in step with the flag. Callers that disable Save for another reason must
// do so after this call.
void HybOrderDlg::SetModified(bool modified) {
  modified_ = modified;
  EnableItem(IDC_SERVICE_SAVE, modified_);
}

// Switching off also empties the array list, so an array offered for one line can't be confirmed
// for another. Switching on just enables the controls; LoadArrays fills them.
void HybOrderDlg::ArraySelection(bool on) {
  arraySelection_ = on;
  EnableItem(IDC_SERVICE_ARRAY, on);
  EnableItem(IDC_SERVICE_GRADE, on);
  if (!on) {
    // Clearing the text would otherwise reach ScanArray as if somebody had typed.
    ++loading_;
    arrays_->RemoveAll();
    Combo(IDC_SERVICE_ARRAY)->SetRows(0);
    Combo(IDC_SERVICE_ARRAY)->ReBind();
    Combo(IDC_SERVICE_ARRAY)->SetText("");
    --loading_;
  }
}

// Runs on each change of the barcode field. It offers to save the order on show, then reads the
// new one, and on failure decides which barcode the dialog should go on using.
void HybOrderDlg::LoadOrder() {
  std::string typed = ItemText(IDC_SERVICE_BARCODE);
  // Besides short input, this skips the barcode already loaded, so scanning the same order twice
  // doesn't read it again and lose unsaved work.
  if (typed.size() < kBarcodeLength || shared::_StringCompare(typed, orderBarcode_, false)) return;
  // The field shows text again, focused with its barcode selected.
  auto showInField = [this](const std::string& text) {
    ++loading_;
    SetItemText(IDC_SERVICE_BARCODE, text);
    --loading_;
    FocusItem(IDC_SERVICE_BARCODE);
    SelectText(IDC_SERVICE_BARCODE, 0, kBarcodeLength);
  };
  // The conditions run from left to right: the question is asked only for a changed order, and the
  // save is tried only after a Yes. Answering No goes on to the new order and drops the changes.
  if (transaction_ && modified_ &&
      shared::YesNo("Do you want to save the Order " + orderBarcode_ + " ?", Title().c_str()) == platform::IDYES &&
      !SaveOrder()) {
    // The order that could not be saved stays on show with its changes,
    // for another try, instead of giving way to the one scanned.
    shared::Warning(kSaveFailed);
    showInField(orderBarcode_);
    return;
  }
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char can hold.
  for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string shownBarcode = orderBarcode_;
  // Remembered just for comparison. ReadOrder replaces transaction_ partway through, so after a
  // failure an unchanged pointer means the former order is still on show, and a changed one means
  // the new order was only partly read.
  const au::IDispatch* shown = transaction_.Get();
  orderBarcode_ = typed;
  if (!ReadOrder(shared::TrimRight(typed.substr(0, kBarcodeLength)))) {
    shared::Warning("No Hybridization Order was found with this barcode.", Title().c_str());
    // An order still on show keeps its barcode: saving it (its satellite
    // is set on the rows of that barcode) and leaving it name that order.
    orderBarcode_ = transaction_ && transaction_.Get() == shown ? shownBarcode : std::string();
    showInField("");
  }
}

// Empties the display and the per-order fields but leaves transaction_ and the barcode alone.
// ReadOrder calls it after a transaction has been found, so a barcode that finds nothing doesn't
// wipe the order on show.
void HybOrderDlg::ClearOrder() {
  hostrel::CSSDBGrid* grid = Grid();
  while (grid->GetRows() > 0) grid->RemoveItem(grid->GetRows() - 1);
  lines_.clear();
  current_ = -1;
  for (int id : std::initializer_list<int>{IDC_SERVICE_DATABASE, IDC_SERVICE_CREATED, IDC_SERVICE_PO_STATUS,
                                           IDC_SERVICE_STATUS, IDC_SERVICE_CY3_BARCODE, IDC_SERVICE_CY3_NAME,
                                           IDC_SERVICE_CY5_BARCODE, IDC_SERVICE_CY5_NAME, IDC_SERVICE_REQUESTED,
                                           IDC_SERVICE_BATCH, IDC_SERVICE_PRODUCT_LABEL})
    SetItemText(id, "");
  readOnly_ = false;
  modified_ = false;
  selectedProduct_.clear();
  ArraySelection(false);
  // The product box has a text handler that looks names up in this cache, so it is kept quiet
  // while both are being emptied.
  ++loading_;
  products_->RemoveAll();
  Combo(IDC_SERVICE_PRODUCT)->SetRows(0);
  Combo(IDC_SERVICE_PRODUCT)->ReBind();
  Combo(IDC_SERVICE_PRODUCT)->SetText("");
  --loading_;
  EnableItem(IDC_SERVICE_PRODUCT, false);
  EnableItem(IDC_SERVICE_CONFIRM, false);
  EnableItem(IDC_SERVICE_SAVE, false);
}

// Fetches the transaction by barcode, then rebuilds the dialog from it: status, customer,
// satellites, lines. A false result before transaction_ is assigned leaves the former order
// untouched; a later one leaves the new transaction in place with an incomplete display, and
// LoadOrder tells the two cases apart.
bool HybOrderDlg::ReadOrder(const std::string& barcode) {
  platform::WaitCursor wait;
  au::ComPtr<au::IDispatch> relvo;
  if (au::FAILED(au::CreateObject(kRelvoProgId, &relvo)) || !relvo) {
    shared::Warning("Trouble creating Online Relvo Manager.", Title().c_str());
    return false;
  }
  au::Variant found;
  // The call itself failing and the call succeeding without an object are both treated as not
  // found.
  if (au::FAILED(au::CallMethod(relvo.Get(), "GetHybTransaction", {au::Variant(barcode)}, &found))) return false;
  au::ComPtr<au::IDispatch> transaction = found.ToDispatch();
  relvo.Reset();
  if (!transaction) return false;
  transaction_ = transaction;
  ClearOrder();
  au::IDispatch* t = transaction_.Get();
  // Approval is a threshold: any OMState of 6 or more counts as approved.
  const bool approved = Get(t, "OMState").ToInt32() >= 6;
  SetItemText(IDC_SERVICE_PO_STATUS, approved ? "Approved" : "Pending Approval");
  const int state = Get(t, "State").ToInt32();
  // Must follow ClearOrder, which resets the read-only flag. An approved order in state 4 can
  // still be worked; one in state 5, or one in state 2 whose purchase order is pending, opens
  // read-only.
  SetLineMode(state > kClosed || !approved ? 1 : 2);
  SetItemText(IDC_SERVICE_STATUS, StateText(state));
  customer_.CustomerID = Text(t, "CompanyID");
  record_.SetOrderCustomer(customer_.CustomerID);
  // Read before LoadSatellites, which uses the id both to build its query and to select the row.
  satelliteId_ = Get(t, "SatelliteID").ToInt32();
  LoadSatellites();
  record_.SetSatelliteID(satelliteId_);
  customer_.Fill(customer_.CustomerID);
  if (customer_.DatabaseName.empty()) {
    shared::Warning("Error::\nCustomer '" + customer_.CustomerID +
                    "' is not a valid customer.\n\nPlease contact technical support.");
    return false;
  }
  SetItemText(IDC_SERVICE_DATABASE, customer_.DatabaseName);
  const int count = Get(t, "Count").ToInt32();
  // The service counts its items from 1 while lines_ and the grid count from 0. The lines must be
  // added in this order without gaps, because LineItem finds a line's item again as its index plus
  // one.
  for (int i = 1; i <= count; ++i) {
    au::Variant itemValue;
    if (au::FAILED(au::CallMethod(t, "Item", {au::Variant(std::int32_t{i})}, &itemValue))) return false;
    au::ComPtr<au::IDispatch> item = itemValue.ToDispatch();
    if (!item) return false;
    OrderLine line;
    // The samples' barcodes of this system, as the order line names them.
    line.Probe1Barcode = Text(item.Get(), "Probe1ARBarcode");
    line.Probe2Barcode = Text(item.Get(), "Probe2ARBarcode");
    line.Probe1Name = Text(item.Get(), "Probe1Name");
    line.Probe2Name = Text(item.Get(), "Probe2Name");
    line.KivBarcode = Text(item.Get(), "KIVBarcode");
    line.State = Get(item.Get(), "State").ToInt32();
    line.LineID = Get(item.Get(), "ID").ToInt32();
    line.Confirmed = line.State == kConfirmed ? 1 : 0;
    // A line missing either sample barcode can't be hybridized. Its zero TargetProductID makes
    // SelectLine skip the step that enables confirming, and the word Deleted takes the place of
    // the missing barcode in the grid.
    if (!line.Probe1Barcode.empty() && !line.Probe2Barcode.empty()) {
      line.TargetProductID = Get(item.Get(), "TargetProductID").ToInt32();
      line.RequestedProduct = Text(item.Get(), "KivType");
      line.HasCompany = Text(item.Get(), "CompanyID").empty() ? 0 : 1;
    } else {
      line.RequestedProduct = "Deleted";
      line.TargetProductID = 0;
      if (line.Probe1Barcode.empty()) line.Probe1Barcode = "Deleted";
      if (line.Probe2Barcode.empty()) line.Probe2Barcode = "Deleted";
    }
    lines_.push_back(line);
    // The blank row has to exist before ShowLine can fill it, and the line must already be in
    // lines_, since ShowLine reads it from there.
    hostrel::SSAddItem(Grid(), "", -1);
    ShowLine(static_cast<int>(lines_.size()) - 1, false);
    if (line.State == kConfirmed) {
      // The service gives only the array's barcode; the id and whether it came from the store are
      // looked up here, as ClearLine and QueueStoreArrays need them. The entry in lines_ is
      // passed, not the local copy, because FindArray writes into it. An error is shown but the
      // remaining lines are still read.
      const std::string error = FindArray(lines_.back());
      if (!error.empty()) shared::Error(error);
    }
  }
  EnableItem(IDC_SERVICE_PO_OVERRIDE, !approved && !lines_.empty() && HoldsBrontelPrivilege());
  if (!lines_.empty()) SelectLine(0);
  SetItemText(IDC_SERVICE_CREATED, Text(t, "DateCreated"));
  // Confirmed lines that were not yet closed still have to go through a save, so an order reopened
  // with such lines counts as changed from the start.
  SetModified(std::any_of(lines_.begin(), lines_.end(), [](const OrderLine& l) { return l.State == kConfirmed; }));
  return true;
}

// The choice depends on the order. Type 1 offers all the customer's satellites and <None>; other
// types offer just the satellite already set, or just <None> when the id is 0, so there is nothing
// else to switch to.
void HybOrderDlg::LoadSatellites() {
  const std::string base = "SELECT SatelliteID, SatelliteName FROM &1.tblSatellite WHERE CustomerId = " +
                           shared::TickDelimString(customer_.CustomerID) + " ";
  std::string sql;
  if (Get(transaction_.Get(), "OrderType").ToInt32() == 1)
    sql = "SELECT 0 as SatelliteID, '<None>' as SatelliteName UNION " + base + "ORDER BY SatelliteName";
  else if (satelliteId_ != 0)
    sql = base + "AND SatelliteID = " + std::to_string(satelliteId_);
  else
    sql = "SELECT 0 as SatelliteID, '<None>' as SatelliteName";
  hostrel::CSSDBCombo* combo = Combo(IDC_SERVICE_SATELLITE);
  ++loading_;
  hyborders::FillCombo(combo, *satellites_, kProductionDatabase, sql);
  // If the order's satellite isn't in the list no row is selected here, and ChosenSatellite then
  // falls back on the order's own id.
  const long row = satellites_->Find(std::to_string(satelliteId_), 0, 0, false, true);
  if (row >= 0) hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), *satellites_);
  --loading_;
}

// With no valid row this returns the order's present satellite, so an empty box reads as no change
// and neither ChangeSatellite nor SaveOrder acts on it.
std::int32_t HybOrderDlg::ChosenSatellite() const {
  const long row = hostrel::GetComboRow(Combo(IDC_SERVICE_SATELLITE));
  return row >= 0 && row < satellites_->NumRows() ? satellites_->GetInt(static_cast<int>(row), 0) : satelliteId_;
}

void HybOrderDlg::ShowLine(int line, bool select) {
  const OrderLine& l = lines_[static_cast<size_t>(line)];
  const std::string text = std::to_string(l.LineID) + "\t" + l.Probe1Barcode + " - " + l.Probe1Name + "\t" +
                           l.Probe2Barcode + " - " + l.Probe2Name + "\t" + l.RequestedProduct + "\t" + l.KivBarcode +
                           "\t" + StateText(l.State);
  hostrel::UpdateGridRow(Grid(), line, text, select ? 1 : 0);
}

// Modes 1 and 2 set up the whole order, read-only or open. The others are chosen by SelectLine
// from the line's state: 3 confirmed, 4 submitted, 5 closed, 9 deleted, 13 fulfilled. Any other
// number, such as the 0 SelectLine passes for the remaining states, changes nothing.
void HybOrderDlg::SetLineMode(int mode) {
  // Taken before the switch, because mode 2 resets current_.
  const bool lineState4 = current_ >= 0 && lines_[static_cast<size_t>(current_)].State == kClosed;
  switch (mode) {
    case 1:
      readOnly_ = true;
      ArraySelection(false);
      for (int id : std::initializer_list<int>{IDC_SERVICE_CLEAR, IDC_SERVICE_DELETE, IDC_SERVICE_SAVE,
                                               IDC_SERVICE_PO_OVERRIDE, IDC_SERVICE_JOB_TICKET})
        EnableItem(id, false);
      break;
    case 2:
      readOnly_ = false;
      // No line is current after this mode, so ConfirmLine and ClearLine refuse to work until
      // SelectLine has been called.
      current_ = -1;
      for (int id : std::initializer_list<int>{IDC_SERVICE_SAVE, IDC_SERVICE_CLEAR, IDC_SERVICE_DELETE})
        EnableItem(id, false);
      EnableItem(IDC_SERVICE_JOB_TICKET, true);
      break;
    case 3:
      // A confirmed line has an array to give back, so it can be cleared or deleted, but another
      // array can't be chosen until it has been cleared.
      EnableItem(IDC_SERVICE_CLEAR, true);
      EnableItem(IDC_SERVICE_DELETE, true);
      ArraySelection(false);
      EnableItem(IDC_SERVICE_JOB_TICKET, true);
      EnableItem(IDC_SERVICE_SAVE, modified_);
      break;
    case 4:
      EnableItem(IDC_SERVICE_CONFIRM, true);
      FocusItem(IDC_SERVICE_CONFIRM);
      // A submitted line has no array yet, so there is nothing to clear.
      EnableItem(IDC_SERVICE_CLEAR, false);
      EnableItem(IDC_SERVICE_DELETE, true);
      ArraySelection(true);
      EnableItem(IDC_SERVICE_JOB_TICKET, false);
      EnableItem(IDC_SERVICE_SAVE, modified_);
      break;
    case 5:
      EnableItem(IDC_SERVICE_CLEAR, false);
      EnableItem(IDC_SERVICE_DELETE, true);
      ArraySelection(false);
      EnableItem(IDC_SERVICE_JOB_TICKET, true);
      EnableItem(IDC_SERVICE_SAVE, modified_);
      break;
    case 9:
      // Clear is the way back for a deleted line: it sets the state to Submitted, after which the
      // line can be confirmed.
      EnableItem(IDC_SERVICE_CLEAR, true);
      EnableItem(IDC_SERVICE_DELETE, false);
      ArraySelection(false);
      EnableItem(IDC_SERVICE_JOB_TICKET, false);
      EnableItem(IDC_SERVICE_SAVE, modified_);
      break;
    case 13:
      EnableItem(IDC_SERVICE_SAVE, modified_);
      EnableItem(IDC_SERVICE_CLEAR, !lineState4);
      EnableItem(IDC_SERVICE_DELETE, !lineState4);
      ArraySelection(false);
      break;
    default:
      break;
  }
}

// Shows the line's details and then opens just what its state allows. The steps are ordered:
// everything is closed first, SetLineMode opens by state, the product and array lists are loaded,
// and the last block closes again whatever the state doesn't permit.
void HybOrderDlg::SelectLine(int row) {
  if (row < 0 || row >= static_cast<int>(lines_.size())) return;
  current_ = row;
  hostrel::SetGridRow(Grid(), row);
  const OrderLine& line = lines_[static_cast<size_t>(row)];
  SetItemText(IDC_SERVICE_CY3_BARCODE, line.Probe1Barcode);
  SetItemText(IDC_SERVICE_CY3_NAME, line.Probe1Name);
  SetItemText(IDC_SERVICE_CY5_BARCODE, line.Probe2Barcode);
  SetItemText(IDC_SERVICE_CY5_NAME, line.Probe2Name);
  SetItemText(IDC_SERVICE_REQUESTED, line.RequestedProduct);
  // The looked-up batch barcode stays in batchBarcode_, which PrintJobTicket prints, so a ticket
  // depends on the line having been selected through here.
  hyborders::LookUpBatchBarcode(customer_.DatabaseName, line.KivBarcode, batchBarcode_);
  SetItemText(IDC_SERVICE_BATCH, batchBarcode_);
  EnableItem(IDC_SERVICE_CONFIRM, false);
  EnableItem(IDC_SERVICE_CLEAR, false);
  ArraySelection(false);
  // Lines with deleted samples have a zero target product and stay closed, as do all lines of a
  // read-only order.
  if (!readOnly_ && line.TargetProductID != 0) {
    const int mode = line.State == kConfirmed   ? 3
                     : line.State == kSubmitted ? 4
                     : line.State == kClosed    ? 5
                     : line.State == kDeleted   ? 9
                     : line.State == kFulfilled ? 13
                                                : 0;
    SetLineMode(mode);
    current_ = row;
    // A line with a company lets the user choose among the customer's products, starting with the
    // requested one. A line without a company is fixed to the requested product, shown as a label.
    if (line.HasCompany) {
      // Lists are loaded for lines not yet confirmed. Later states already have their array and
      // would gain nothing from the queries.
      if (line.State < kConfirmed) {
        LoadProducts();
        const long found = products_->Find(line.RequestedProduct, 1, 0, false, true);
        if (found >= 0) {
          ++loading_;
          hostrel::SelectUnboundComboItem(Combo(IDC_SERVICE_PRODUCT), static_cast<int>(found), *products_);
          --loading_;
          Combo(IDC_SERVICE_PRODUCT)->SetSelStart(0);
          Combo(IDC_SERVICE_PRODUCT)->SetSelLength(static_cast<long>(line.RequestedProduct.size()));
          Combo(IDC_SERVICE_PRODUCT)->setFocus();
          selectedProduct_ = products_->Get(static_cast<int>(found), 1);
          LoadArrays(selectedProduct_);
        }
      }
    } else {
      selectedProduct_ = line.RequestedProduct;
      SetItemText(IDC_SERVICE_PRODUCT_LABEL, selectedProduct_);
      if (line.State < kConfirmed) LoadArrays(selectedProduct_);
    }
  }
  // LoadArrays enables array choice and Confirm by itself. A line in state 1 passes the test below
  // kConfirmed above and gets its lists loaded, so this step has to come afterwards to close them
  // again.
  if (line.State != kSubmitted && line.State != kConfirmed && line.State != kDeleted) {
    ArraySelection(false);
    EnableItem(IDC_SERVICE_CONFIRM, false);
    EnableItem(IDC_SERVICE_CLEAR, false);
  } else {
    // The product combo and the label stand for the same information, and exactly one of them is
    // shown, depending on HasCompany.
    ShowItem(IDC_SERVICE_PRODUCT, line.HasCompany != 0);
    EnableItem(IDC_SERVICE_PRODUCT, line.HasCompany != 0);
    ShowItem(IDC_SERVICE_PRODUCT_LABEL, line.HasCompany == 0);
  }
  EnableItem(IDC_SERVICE_SAVE, modified_);
}

void HybOrderDlg::LoadProducts() {
  hostrel::CSSDBCombo* combo = Combo(IDC_SERVICE_PRODUCT);
  ++loading_;
  // The databases are given in the order of the placeholders: &1 is the customer's database and &2
  // the production one. Swapping the names in the list would send each table lookup to the wrong
  // database.
  hyborders::FillCombo(combo, *products_, customer_.DatabaseName + "," + kProductionDatabase,
                       "SELECT DISTINCT BatchType.NumericID, BatchType.Name FROM &2.tblBatchProdInfo BatchProd, "
                       "&1.tblBatch Batch, &1.tblBatchType BatchType WHERE BatchProd.NumericID = Batch.NumericID AND "
                       "Batch.BatchTypeID = BatchType.NumericID AND (BatchProd.CustomerID = '" +
                           Doubled(customer_.CustomerID) +
                           "') AND (BatchProd.CurState = 21) AND (BatchProd.Quality = 1) AND (BatchProd.NumericID > 0) "
                           // The order the original server gave a DISTINCT list.
                           "ORDER BY BatchType.NumericID, BatchType.Name");
  --loading_;
}

// Lists the arrays that are ready to hybridize and match the product prefix, the current grade and
// the user's location. Lines with a company draw on the customer's own arrays; other lines draw on
// the customer's copies of store products and on the store itself.
void HybOrderDlg::LoadArrays(const std::string& product) {
  hostrel::CSSDBCombo* combo = Combo(IDC_SERVICE_ARRAY);
  ArraySelection(true);
  const bool company = current_ >= 0 && lines_[static_cast<size_t>(current_)].HasCompany;
  const std::string like = LikePrefix(product);
  const std::string customer = Doubled(customer_.CustomerID);
  // The leading parenthesis closes the Class condition that part() leaves open at its end, so the
  // two strings have to be changed together.
  const std::string tail = ") AND (KIVProd.Quality = " + std::to_string(grade_) +
                           ") AND (KIVProd.Location = " + std::to_string(location_) + ")";
  // Builds one SELECT. The sign picks the kind of batch type by its id: greater than 0 for types
  // the database owns, less than 0 for those copied into a customer's database. The first column
  // carries the source, 0 for customer and 1 for store, which ConfirmLine reads back.
  auto part = [&](const char* source, const char* owner, const char* production, const char* sign,
                  const std::string& who) {
    const std::string o = owner;
    return std::string("SELECT ") + source +
           " KIVProd.NumericID, KIVProd.Barcode, CustBatchType.Name AS BatchType, "
           "CustKiv.FabDate FROM " +
           o + "tblBatchType CustBatchType, " + o + "tblBatch CustBatch, " + o + "tblKiv CustKiv, " + production +
           "tblKIVProdInfo AS KIVProd WHERE CustBatchType.NumericID = CustBatch.BatchTypeID AND "
           "CustBatch.NumericID = CustKiv.BatchID AND CustKiv.NumericID = KIVProd.NumericID AND (KIVProd.CurState = " +
           std::to_string(kStateReadyToHyb) + ") AND (CustBatchType.Name LIKE '" + like +
           "%' ESCAPE '\\') AND (CustBatchType.NumericID " + sign + " 0) AND (KIVProd.CustomerID = '" + who +
           "') AND (CustKIV.Class = 0" + tail;
  };
  std::string databases, sql;
  if (company) {
    // Production is the second database here but the third in the other branch, which is why the
    // placeholder for it is passed to part() and not fixed inside it.
    databases = customer_.DatabaseName + "," + kProductionDatabase;
    sql = part("0,", "&1.", "&2.", ">", customer) + " ORDER BY KIVProd.NumericID ASC";
  } else {
    databases = customer_.DatabaseName + "," + kStoreDatabase + "," + kProductionDatabase;
    // Sorting by TYPE first puts the customer's copies ahead of the store's arrays. As the first
    // row is preselected below, the store is drawn on only when the customer has no match or the
    // user picks one.
    sql = part("0 AS TYPE,", "&1.", "&3.", "<", customer) + " UNION " +
          part("1 AS TYPE,", "&2.", "&3.", ">", kStoreCustomerId) + " ORDER BY TYPE, KIVProd.NumericID ASC";
  }
  // The preselection sets a complete barcode as the box's text; the guard keeps ScanArray from
  // handling it as a scan.
  ++loading_;
  hyborders::FillCombo(combo, *arrays_, databases, sql);
  if (arrays_->NumRows() > 0) {
    hostrel::SelectUnboundComboItem(combo, 0, *arrays_);
    EnableItem(IDC_SERVICE_CONFIRM, true);
  }
  --loading_;
}

// Lets a scanned barcode confirm the line without a click. The text must be complete and belong to
// an array in the loaded list, so state, product, grade and location have been checked by the
// query in LoadArrays.
void HybOrderDlg::ScanArray() {
  hostrel::CSSDBCombo* combo = Combo(IDC_SERVICE_ARRAY);
  if (!combo) return;
  const std::string typed = shared::TrimRight(combo->GetText());
  // A refused barcode, or one too long to be any, leaves an empty box with
  // no array chosen, ready for the next scan.
  const auto empty = [this, combo] {
    ++loading_;
    hostrel::SetComboRow(combo, -1);
    combo->SetText("");
    --loading_;
    combo->setFocus();
  };
  if (typed.size() > static_cast<std::size_t>(kBarcodeLength)) {
    empty();
    return;
  }
  // Shorter text is an entry still in progress and is left alone.
  if (typed.size() < static_cast<std::size_t>(kBarcodeLength)) return;
  const long chosen = hostrel::GetComboRow(combo);
  // When the text is that of the row already chosen, as after a pick from the list, it isn't taken
  // as a scan, and the user still has to press Confirm.
  if (chosen >= 0 && chosen < arrays_->NumRows() &&
      shared::_StringCompare(typed, shared::TrimRight(arrays_->Get(static_cast<int>(chosen), 2)), false))
    return;
  const long row = arrays_->Find(typed, 2, 0, false, true);
  if (row < 0) {
    shared::Warning("Requested KIV was not found.", "Hybridization");
    empty();
    return;
  }
  ++loading_;
  // ConfirmLine takes the array from the combo's row and not from its text, so the row must be set
  // first.
  hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), *arrays_);
  --loading_;
  combo->SetSelStart(0);
  combo->SetSelLength(kBarcodeLength);
  ConfirmLine();
}

// Writes the production order first and changes the line and the order service only if that
// worked, so a failed write leaves the line in its former state. At the end it moves on to the
// next line waiting for an array.
void HybOrderDlg::ConfirmLine() {
  platform::WaitCursor wait;
  if (current_ < 0) return;
  const long row = hostrel::GetComboRow(Combo(IDC_SERVICE_ARRAY));
  const bool any = row >= 0 && row < arrays_->NumRows();
  // Column 0 is the source that LoadArrays put in the query, where 1 stands for the store; column
  // 1 is the array's id and column 2 its barcode.
  const int source = any ? arrays_->GetInt(static_cast<int>(row), 0) : 0;
  const std::int32_t arrayId = any ? arrays_->GetInt(static_cast<int>(row), 1) : 0;
  const std::string barcode = any ? Trimmed(arrays_->Get(static_cast<int>(row), 2)) : "";
  if (arrayId == 0 || barcode.empty()) {
    shared::Warning("Invalid KIV Barcode", Title().c_str());
    return;
  }
  OrderLine& line = lines_[static_cast<size_t>(current_)];
  // Filled in before WriteLineOrder, which takes the array id and the owner from the line.
  line.ArrayID = arrayId;
  line.ArrayFromStore = source == 1 ? 1 : 0;
  line.KivBarcode = barcode;
  line.SelectedProduct = selectedProduct_;
  if (!WriteLineOrder(line)) {
    shared::Warning(
        "Confirm::\nThere was an error writing Hyb Order information to the Production Database.\n\nPlease "
        "contact the Database Administrator.");
    return;
  }
  line.State = kConfirmed;
  line.Confirmed = 1;
  // Set before the order service is updated: the production row exists by now, so the order has to
  // be saved even if one of the writes below fails.
  SetModified(true);
  au::ComPtr<au::IDispatch> item = LineItem(current_);
  if (!Put(item.Get(), "State", au::Variant(std::int32_t{kConfirmed})) ||
      !Put(item.Get(), "KIVBarcode", au::Variant(barcode))) {
    shared::Warning(
        "Confirm::\nThere was an error setting the Hyb Order State.\n\nPlease contact the Database "
        "Administrator.");
    return;
  }
  ShowLine(current_, true);
  const int count = static_cast<int>(lines_.size());
  int next = current_;
  for (int step = 1; step <= count; ++step) {
    next = (current_ + step) % count;
    if (lines_[static_cast<size_t>(next)].State == kSubmitted) break;
  }
  SelectLine(next);
}

// Fills record_ with everything the order row needs and writes it. The satellite isn't set here;
// it carries over from ReadOrder or from the last change in SaveOrder. A false result means that
// no order is taken as written, whichever step failed.
bool HybOrderDlg::WriteLineOrder(const OrderLine& line) {
  au::IDispatch* t = transaction_.Get();
  record_.SetProbeCustomer(customer_.CustomerID);
  // The array may belong to the store while the probes and the order belong to the customer, so
  // the owners are set separately.
  record_.SetKivCustomer(line.ArrayFromStore ? kStoreCustomerId : customer_.CustomerID);
  record_.SetOrderCustomer(customer_.CustomerID);
  record_.KivID = line.ArrayID;
  record_.OrderHybID = line.LineID;
  record_.SetNotes(Text(t, "Notes"));
  bool created = false;
  std::string contact;
  user_manager::UserName(Get(t, "CreatedBy").ToInt32(), contact, &created);
  if (!created) {
    shared::Warning(user_manager::kCreateFailed, Title().c_str());
    return false;
  }
  record_.SetContact(contact);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return false;
  std::int32_t ids[2] = {0, 0};
  const std::string barcodes[2] = {line.Probe1Barcode, line.Probe2Barcode};
  // The service names samples by barcode, but the order row needs their production ids. The search
  // includes the customer, so the same barcode under another customer isn't picked up. A failed
  // query and an absent row both leave the id at 0, and a single missing probe stops the order.
  for (int i = 0; i < 2; ++i) {
    shared::CRecordset rs(&db);
    if (rs.Open(shared::CRecordset::forwardOnly,
                shared::FormatSQL("SELECT NumericID FROM &1.tblProbeProdInfo WHERE Barcode='" + Doubled(barcodes[i]) +
                                      "' AND CustomerID = '" + Doubled(customer_.CustomerID) + "'",
                                  kProductionDatabase)) &&
        !rs.IsEOF()) {
      std::string id;
      rs.GetFieldValue(static_cast<short>(0), id);
      ids[i] = static_cast<std::int32_t>(std::atol(id.c_str()));
    }
    if (ids[i] == 0) {
      shared::Error("Could not get the unique ID for Probe " + barcodes[i] +
                        ".\n\nThis probe should have been created when the probe shipment was received.",
                    "Online Relvo Hybridization Order Error");
      return false;
    }
  }
  record_.Probe1ID = ids[0];
  record_.Probe2ID = ids[1];
  record_.SetOrderedBarcode(orderBarcode_);
  record_.SetHybTypeID(1);
  record_.SetOrderedBy(0);
  // OrderHyb signals success with 1; any other result counts as a failure.
  return record_.OrderHyb() == 1;
}

// Looks up the array's id and owner from its barcode and stores them in the line. The returned
// text is empty on success and also when no row matches, so a caller that needs the array has to
// check ArrayID too, as ClearLine does.
std::string HybOrderDlg::FindArray(OrderLine& line) {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return " Could not open Database";
  // The lowest id comes first and is the one used. If a barcode has rows with ids -12 and 12, the
  // line gets -12, the customer's copy, and not the positive original.
  const std::string sql = shared::FormatSQL(
      "SELECT NumericID , CustomerId , CurState FROM &1.tblKIVProdInfo WHERE "
      "Barcode = '" +
          Doubled(line.KivBarcode) + "' ORDER BY NumericID ASC",
      kProductionDatabase);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    const std::string driver = rs.LastException().m_strError;
    return driver.empty() ? "ERROR: Unable to Open Recordset using Query " + sql
                          : "Error: " + driver + " Details: Query " + sql;
  }
  if (rs.IsEOF()) return {};
  std::string id, customer;
  rs.GetFieldValue(static_cast<short>(0), id);
  rs.GetFieldValue(static_cast<short>(1), customer);
  line.ArrayID = static_cast<std::int32_t>(std::atol(id.c_str()));
  line.ArrayFromStore = IsStoreCustomer(Trimmed(customer)) ? 1 : 0;
  return {};
}

// Takes the array off the current line and leaves the line in the given state. Checks come first,
// then the production rows are undone, and the line and the order service are changed last, so an
// early return leaves the line still holding its array.
void HybOrderDlg::ClearLine(int newState) {
  if (current_ < 0) {
    selectedProduct_.clear();
    return;
  }
  OrderLine& line = lines_[static_cast<size_t>(current_)];
  // The array's state is read before anything changes: an array already in
  // production keeps its order, and only an array that came from the store
  // goes back there.
  bool known = false;
  if (!line.KivBarcode.empty()) {
    // Both 0 and -1 stand for an id not known, for instance when the lookup failed while the order
    // was read. The lookup is tried once more, and without an id nothing is cleared.
    if (line.ArrayID == -1 || line.ArrayID == 0) {
      const std::string error = FindArray(line);
      if (line.ArrayID == -1 || line.ArrayID == 0) {
        shared::Warning("Information for Array not available:\n" + error);
        return;
      }
    }
    processing::SProcessingObject array;
    array.Type = 2;
    array.NumericID = line.ArrayID;
    array.CustomerID = line.ArrayFromStore ? kStoreCustomerId : customer_.CustomerID;
    CustomerDatabase owner;
    owner.Fill(array.CustomerID);
    // The array's details are read from its owner's database, so for a store array the store's
    // database name is filled in.
    array.DatabaseName = owner.DatabaseName;
    known = processing::GetObjectInfo(ConnectString().c_str(), array) == 1;
    // Ready to hybridize and hybridization ordered are the two states that can still be undone. If
    // the state couldn't be read the undo below is still tried, but the cancel step after it is
    // skipped.
    if (known && array.CurState != kStateReadyToHyb && array.CurState != kStateHybOrder) {
      shared::Warning("This hybridization is already in production and cannot be deleted.");
      return;
    }
  }
  record_.SetProbeCustomer(customer_.CustomerID);
  record_.SetKivCustomer(line.ArrayFromStore ? kStoreCustomerId : customer_.CustomerID);
  record_.SetOrderCustomer(customer_.CustomerID);
  record_.KivID = line.ArrayID;
  record_.OrderHybID = line.LineID;
  // A line without an array has no production data, so the undo is skipped and just the state
  // changes. This is the path taken when a submitted line is deleted.
  if (!line.KivBarcode.empty() && !record_.UndoOrderHyb()) {
    shared::Warning("There was an error clearing production data for the microarray.");
    return;
  }
  if (known) {
    Hybridization cancel;
    cancel.SetKivCustomer(customer_.CustomerID);
    // A store array not moved yet is back in the store with the undo; the
    // customer's copy of a moved one (negative id) is returned; the
    // customer's own array stays where it is.
    if (line.ArrayID < 0)
      cancel.CancelHybOrder(line.ArrayID, 1);
    else if (!line.ArrayFromStore)
      cancel.CancelHybOrder(line.ArrayID, 0);
  }
  line.SelectedProduct.clear();
  line.KivBarcode.clear();
  line.ArrayID = 0;
  line.ArrayFromStore = 0;
  // The state has to be set before the line is shown and selected again below, since both calls
  // read it from lines_.
  line.State = newState;
  au::ComPtr<au::IDispatch> item = LineItem(current_);
  Put(item.Get(), "State", au::Variant(std::int32_t{newState}));
  Put(item.Get(), "KIVBarcode", au::Variant(std::string()));
  line.Confirmed = 0;
  SetModified(true);
  ShowLine(current_, true);
  SelectLine(current_);
  selectedProduct_.clear();
}

// Only asks and marks the order as changed. The new id isn't stored here: SaveOrder reads it from
// the combo, so satelliteId_ keeps naming what is written for the order until then.
void HybOrderDlg::ChangeSatellite() {
  const std::int32_t chosen = ChosenSatellite();
  if (chosen == satelliteId_) return;
  // One line fulfilled or shipped is enough to refuse, because the satellite applies to the whole
  // order.
  if (std::any_of(lines_.begin(), lines_.end(),
                  [](const OrderLine& l) { return l.State == kFulfilled || l.State == kShipped; })) {
    shared::Info("Data in this order has already been delivered./nThe Satellite cannot be changed.");
    return;
  }
  if (shared::YesNo("This will change the Satellite customer.\nOrder modification must be updated manually in order "
                    "management.\nAre you sure you want to modify the satellite?",
                    "Satellite Warning") != platform::IDYES) {
    // After a No the combo is put back to the order's satellite; otherwise the next save would
    // still pick up the refused choice.
    const long row = satellites_->Find(std::to_string(satelliteId_), 0, 0, false, true);
    ++loading_;
    if (row >= 0) hostrel::SelectUnboundComboItem(Combo(IDC_SERVICE_SATELLITE), static_cast<int>(row), *satellites_);
    --loading_;
    return;
  }
  SetModified(true);
}

// Saves in a fixed order: satellite, store arrays, line states, then the order itself. A false
// result leaves modified_ set, so the save can be tried again.
bool HybOrderDlg::SaveOrder() {
  platform::WaitCursor wait;
  if (!modified_) return true;
  au::IDispatch* t = transaction_.Get();
  const std::int32_t chosen = ChosenSatellite();
  if (chosen != satelliteId_) {
    // Taken as the order's only once written, so that a failed save is
    // tried again with the next one.
    if (!Hybridization::UpdateOrderSatellite(orderBarcode_, chosen)) {
      shared::Warning("There was an error saving Satellite information.");
      return false;
    }
    satelliteId_ = chosen;
    // Lines confirmed from now on are written for the order's new satellite.
    record_.SetSatelliteID(satelliteId_);
  }
  // Has to run before the lines are closed, because it picks lines in the confirmed state. For the
  // same reason a retry after a failure further down doesn't queue the arrays again: their lines
  // are closed by then.
  if (!QueueStoreArrays()) {
    shared::Warning("There was an error generating the KIVStore Order.");
    return false;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    OrderLine& line = lines_[i];
    if (line.State != kConfirmed && !(line.State == kClosed && line.Confirmed)) continue;
    au::ComPtr<au::IDispatch> item = LineItem(static_cast<int>(i));
    if (!item) break;
    Put(item.Get(), "State", au::Variant(std::int32_t{kClosed}));
    line.State = kClosed;
    line.Confirmed = 0;
    ShowLine(static_cast<int>(i), false);
  }
  // Computed after the loop, so lines just closed no longer count. With two lines confirmed and
  // one still submitted the order becomes Received - Open; with the third deleted it becomes
  // Received - Closed.
  const bool waiting = std::any_of(lines_.begin(), lines_.end(),
                                   [](const OrderLine& l) { return l.State == kSubmitted || l.State == kConfirmed; });
  const int state = waiting ? kConfirmed : kClosed;
  Put(t, "State", au::Variant(std::int32_t{state}));
  Put(t, "DateReceived", au::Variant(ledgerin::GetCurDateTime()));
  Put(t, "ReceivedBy", au::Variant(static_cast<std::int32_t>(ledgerin::GetCurrentUserId())));
  Put(t, "SatelliteID", au::Variant(satelliteId_));
  au::Variant saved;
  // Success takes both a call that went through and a returned value of 1.
  if (au::FAILED(au::CallMethod(t, "Save", {}, &saved)) || saved.ToInt32() != 1) {
    shared::Warning(state == kClosed
                        ? "HybOrderDlg::SaveCurrentTransaction\nThere was a problem marking the transaction "
                          "received_closed."
                        : "HybOrderDlg::SaveCompletedTransaction\nThere was a problem marking the transaction "
                          "received_open.");
    return false;
  }
  SetItemText(IDC_SERVICE_STATUS, StateText(state));
  // With the old barcode selected, the next scan simply replaces it.
  FocusItem(IDC_SERVICE_BARCODE);
  SelectText(IDC_SERVICE_BARCODE, 0, kBarcodeLength);
  SetModified(false);
  return true;
}

// Moves store arrays with a pair of requests carrying the same items: an export for the store and
// an import for the customer. Both are built up in one queue object and submitted together at the
// end, so returning early on an error skips Submit.
bool HybOrderDlg::QueueStoreArrays() {
  using request_queue::Dispid;
  // The pointers refer into lines_, which must not grow or be cleared while this method runs.
  std::vector<const OrderLine*> moving;
  for (const OrderLine& line : lines_)
    if (line.ArrayFromStore && line.State == kConfirmed) moving.push_back(&line);
  // An order without confirmed store arrays needs no move, and the queue object isn't even
  // created.
  if (moving.empty()) return true;
  au::CoInitialize();
  au::ComPtr<au::IDispatch> request;
  if (au::FAILED(au::CreateObject(kRequestQueueProgId, &request)) || !request) {
    shared::Info("Unable to create Ostrevan object", Title().c_str());
    return false;
  }
  au::IDispatch* r = request.Get();
  // The queue's own error text is added to the message, so it has to be read while the request
  // object still exists.
  auto fail = [&](const char* text) {
    shared::Info(std::string(text) + QueueError(r), Title().c_str());
    return false;
  };
  // The properties are set first and AddRequest then takes them as one request; a result other
  // than 0 is a failure.
  auto putRequest = [&](const CustomerDatabase& who, const char* direction) {
    const std::pair<au::DISPID, au::Variant> puts[] = {
        {Dispid::Location, who.Location},         {Dispid::CustomerID, who.CustomerID},
        {Dispid::DatabaseName, who.DatabaseName}, {Dispid::Flag11, std::int16_t{1}},
        {Dispid::Flag12, std::int16_t{1}},        {Dispid::Direction, direction},
        {Dispid::Flag13, std::int16_t{0}},        {Dispid::Text14, std::string()}};
    for (const auto& [id, value] : puts) request_queue::Put(r, id, value);
    return request_queue::Call(r, Dispid::AddRequest) == 0;
  };
  // Called once after each request, so each one gets its own full set of items.
  auto putItems = [&] {
    for (const OrderLine* line : moving) {
      request_queue::Put(r, Dispid::ObjectKind, std::string("KIV"));
      request_queue::Put(r, Dispid::ObjectID, std::int32_t{line->ArrayID});
      request_queue::Put(r, Dispid::Barcode, line->KivBarcode);
      if (request_queue::Call(r, Dispid::AddItem) != 0) return false;
    }
    return true;
  };
  // Starts from an empty queue object before the first request is put together.
  request_queue::Call(r, Dispid::Reset);
  if (!putRequest(store_, "E")) return fail("Could not add export request to queue.  ");
  if (!putItems()) return fail("Could not add import item to request.  ");
  if (!putRequest(customer_, "I")) return fail("Could not add import request to queue.  ");
  if (!putItems()) return fail("Could not add import item to request.  ");
  if (request_queue::Call(r, Dispid::Submit) != 0) return fail("Could not add import item to request.  ");
  return true;
}

// Asks only when the order has changes and lines that are submitted or confirmed. A No keeps the
// dialog open; a Yes saves what is there, so the order can be taken up again later.
void HybOrderDlg::ExitCheck() {
  const bool waiting = std::any_of(lines_.begin(), lines_.end(),
                                   [](const OrderLine& l) { return l.State == kSubmitted || l.State == kConfirmed; });
  if (modified_ && waiting) {
    if (shared::YesNo(
            "Do you wish to exit order " + orderBarcode_ + " ?\nYou may return to this open order at a later time.\n",
            Title().c_str()) != platform::IDYES)
      return;
    SaveOrder();
  }
  // The ticket object is released and its flag dropped together, since PrintJobTicket trusts the
  // flag before using the object.
  jobTicket_.Reset();
  jobTicketFlag_ = false;
  EndDialog(platform::IDCANCEL);
}

// The Cancel button comes through here as well, so both ways of leaving get the same question.
void HybOrderDlg::OnCancel() {
  ExitCheck();
}

// Prints the current line from what the dialog holds at the moment: the batch barcode found by
// SelectLine, the product last selected and the satellite shown in the combo, even if that choice
// hasn't been saved yet.
void HybOrderDlg::PrintJobTicket() {
  if (!jobTicketFlag_) {
    shared::Info("The form printer was not properly loaded.\nUnable to print.");
    return;
  }
  if (current_ < 0) return;
  const OrderLine& line = lines_[static_cast<size_t>(current_)];
  const long row = hostrel::GetComboRow(Combo(IDC_SERVICE_SATELLITE));
  const std::string satellite =
      row >= 0 && row < satellites_->NumRows() ? satellites_->Get(static_cast<int>(row), 1) : "";
  std::string message;
  if (!hyborders::PrintTicket(jobTicket_.Get(),
                              {{"FilePath", hyborders::TemplatePath("HybTicket.xls")},
                               {"KIVBarcode", line.KivBarcode},
                               {"BatchID", batchBarcode_},
                               {"CustomerName", customer_.DatabaseName},
                               {"Cy3Probe", line.Probe1Barcode},
                               {"Cy5Probe", line.Probe2Barcode},
                               {"KIVDesign", selectedProduct_},
                               {"OrderBarcode", orderBarcode_},
                               {"OrderHybNumber", std::to_string(line.LineID)},
                               {"SatelliteName", satellite}},
                              message))
    shared::Info("Unable to print to Excel.\n" + message, "Hyb Orders");
}

au::ComPtr<au::IDispatch> HybOrderDlg::LineItem(int line) const {
  au::Variant item;
  if (!transaction_ ||
      au::FAILED(au::CallMethod(transaction_.Get(), "Item", {au::Variant(std::int32_t{line + 1})}, &item)))
    return {};
  return item.ToDispatch();
}

}  // namespace receiving
