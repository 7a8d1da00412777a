// Sample shipment receiving. An item counts as received only when each of
// its samples was created: a sample the database refused leaves the item
// open, and its partner, once created, is not created again on the re-scan.

#include "receiving/receiving/ReceiveSamples.h"

#include <QTableView>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "platform/core/WaitCursor.h"

namespace receiving {

namespace {

namespace au = platform::automation;
using platform::ui::ControlKind;
using platform::ui::IDC_STATIC;
using shipment::GetInt;
using shipment::GetText;
using shipment::Probe;
using shipment::Trans;

constexpr const char* kTitle = "Probe Shipment Receiving";
// The values are positional and must keep the order of ShipmentKind's members. The shared base
// dialog gets its properties, texts and control ids from here, and ReceiveProbeItem takes its
// closing question from allReceived.
const ShipmentKind kKind{kTitle,
                         shipment::Relvo::GetProbeTransaction,
                         Probe::State,
                         Probe::Update,
                         "All Probes have been received.\nWould you like to mark this Probe Shipment as received?",
                         "All probes in this shipment have not been marked received.",
                         "The order service did not save this Probe Shipment as received.",
                         IDC_PROBERECV_SHIPMENT,
                         IDC_PROBERECV_STATUS,
                         IDC_PROBERECV_ITEM,
                         IDC_PROBERECV_APPLY,
                         IDC_PROBERECV_DELETE,
                         IDC_PROBERECV_UNDELETE,
                         IDC_PROBERECV_BOGUS,
                         IDC_PROBERECV_CUSTOMER,
                         IDC_PROBERECV_CREATED,
                         IDC_PROBERECV_ITEMSTATUS,
                         IDC_PROBERECV_REPRINT};

// The item field, the grid and the buttons from Delete to Add start disabled, because there is
// nothing to act on before a shipment is loaded. LoadProbeShipment enables the item field and the
// grid.
const platform::ui::DialogTemplate kTemplate{
    kTitle,
    380,
    0,
    {{IDC_STATIC, ControlKind::Label, "Barcode"},
     {IDC_PROBERECV_SHIPMENT, ControlKind::Edit},
     {IDC_STATIC, ControlKind::Label, "Customer Database"},
     {IDC_PROBERECV_CUSTOMER, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Date Created"},
     {IDC_PROBERECV_CREATED, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Status"},
     {IDC_PROBERECV_STATUS, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "PO Status"},
     {IDC_PROBERECV_POSTATUS, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Barcode"},
     {IDC_PROBERECV_ITEM, ControlKind::Edit, "", platform::ui::Disabled},
     {IDC_STATIC, ControlKind::Label, "Status"},
     {IDC_PROBERECV_ITEMSTATUS, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Cy3"},
     {IDC_PROBERECV_CY3, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Cy5"},
     {IDC_PROBERECV_CY5, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Probe Shipment info"},
     {IDC_PROBERECV_GRID, ControlKind::Custom, "", platform::ui::Disabled, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_PROBERECV_DELETE, ControlKind::PushButton, "&Delete", platform::ui::Disabled},
     {IDC_PROBERECV_UNDELETE, ControlKind::PushButton, "&UnDelete", platform::ui::Hidden},
     {IDC_PROBERECV_REPRINT, ControlKind::PushButton, "Re-&Print", platform::ui::Disabled},
     {IDC_PROBERECV_APPLY, ControlKind::PushButton, "&Apply", platform::ui::Disabled},
     {IDC_PROBERECV_ADD, ControlKind::PushButton, "&Add", platform::ui::Disabled},
     {IDC_PROBERECV_BOGUS, ControlKind::PushButton, "Bogus Default Button", platform::ui::Hidden},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

// Its control ids overlap those of the receiving dialog: 1021 is the Cy3 field here and Re-Print
// there, 1022 the Cy5 field here and UnDelete there. That works because each id is looked up
// within its own dialog, so the two templates must not be merged as they stand.
const platform::ui::DialogTemplate kExtraTemplate{"Print Extra Barcodes",
                                                  0,
                                                  0,
                                                  {{IDC_STATIC, ControlKind::Label, "Cy3"},
                                                   {IDC_EXTRA_CY3, ControlKind::ReadOnlyEdit},
                                                   {IDC_STATIC, ControlKind::Label, "Copies"},
                                                   {IDC_EXTRA_CY3COPIES, ControlKind::Edit},
                                                   {IDC_STATIC, ControlKind::Label, "Cy5"},
                                                   {IDC_EXTRA_CY5, ControlKind::ReadOnlyEdit},
                                                   {IDC_STATIC, ControlKind::Label, "Copies"},
                                                   {IDC_EXTRA_CY5COPIES, ControlKind::Edit},
                                                   {platform::IDOK, ControlKind::PushButton, "&Print"},
                                                   {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// A state without a name is shown as its number, so 10 gives "totRNA" and 7 gives "7". The same
// numbers drive the thresholds in QueueProbeLabels, and 12 decides the name shown by RowText.
std::string SampleStateName(int state) {
  switch (state) {
    case 1:
      return "Cell";
    case 9:
      return "Tissue";
    case 10:
      return "totRNA";
    case 11:
      return "PolyA";
    case 12:
      return "Probe";
    default:
      return std::to_string(state);
  }
}

}  // namespace

// --- Print Extra Barcodes ---

CExtraBarcodesDlg::CExtraBarcodesDlg(const std::string& cy3, const std::string& cy5, int cy3Copies, int cy5Copies,
                                     QWidget* parent)
    : Dialog(kExtraTemplate, parent), cy3_(cy3), cy5_(cy5), cy3Copies_(cy3Copies), cy5Copies_(cy5Copies) {}

// The two copy counts are both the proposal shown and the answer. Reprint reads them after the
// dialog closes with OK, so the edited numbers have to come back through this exchange.
void CExtraBarcodesDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_EXTRA_CY3, cy3_);
  dx.Text(IDC_EXTRA_CY5, cy5_);
  dx.Text(IDC_EXTRA_CY3COPIES, cy3Copies_);
  dx.Text(IDC_EXTRA_CY5COPIES, cy5Copies_);
}

// --- The receiving dialog ---

CProbeReceivingDlg::CProbeReceivingDlg(QWidget* parent) : CShipmentReceivingDlg(kTemplate, kKind, parent) {
  OnCommand(IDC_PROBERECV_REPRINT, [this] { Reprint(); });
}

// OnInitDialog may already have released the printer when it was not ready, so Release has to bear
// a second call.
CProbeReceivingDlg::~CProbeReceivingDlg() {
  printer_.Release();
}

bool CProbeReceivingDlg::OnInitDialog() {
  CShipmentReceivingDlg::OnInitDialog();
  // The six captions follow the order of the tab-separated fields built by RowText. The shipping
  // barcode must stay in the first column, because ItemChanged searches column 0 for the scanned
  // text.
  SetUpGrid({"Shipping Barcode", "Name", "Sample State", "Status", "Arrabel Barcode", "Cy5"}, [this] { ChooseItem(); });
  // Readiness is tested once, when the dialog opens. Later steps go by the flag, so a printer
  // connected afterwards is not noticed until the dialog is opened again.
  printerAvailable_ = printer_.Create() && printer_.IsReady();
  if (!printerAvailable_) printer_.Release();
  return true;
}

// Runs as the text changes and acts at exactly eight characters, so a barcode typed by hand does
// nothing up to its seventh character.
void CProbeReceivingDlg::ShipmentChanged() {
  const std::string text = ItemText(IDC_PROBERECV_SHIPMENT);
  if (text.size() != 8) return;
  // Received items of the current shipment must be settled before another shipment replaces it.
  // When MarkReceived returns false, the new barcode is not loaded and the current shipment stays.
  if (pending_ && !MarkReceived()) return;
  if (LoadProbeShipment(text)) {
    loaded_ = true;
    FocusItem(IDC_PROBERECV_ITEM);
    // The whole field is selected so that the next scan replaces the text instead of being
    // appended to it.
    SelectText(IDC_PROBERECV_ITEM, 0, 8);
  } else {
    shared::Warning("No Probe Shipment was found with this barcode.", kTitle);
    FocusItem(IDC_PROBERECV_SHIPMENT);
    SelectText(IDC_PROBERECV_SHIPMENT, 0, 8);
  }
}

// TakeShipment comes first, since the reads of trans_ below depend on it and a failure must leave
// the fields cleared here untouched. The rows are added last, and their result is the result of
// the load.
bool CProbeReceivingDlg::LoadProbeShipment(const std::string& barcode) {
  if (!TakeShipment(barcode)) return false;
  // No row is current until an item is chosen or scanned. Keeping the old index would point into
  // the previous shipment's rows.
  row_ = -1;
  ClearItems();
  SetItemText(IDC_PROBERECV_CY3, "");
  SetItemText(IDC_PROBERECV_CY5, "");
  ShowCustomer();
  // A proxy order is marked received without a question, both through MarksWithoutAsking and at
  // the end of ReceiveProbeItem. The flag must therefore be set before AutoReceiveProbes runs.
  proxy_ = GetInt(trans_.Get(), Trans::OrderType) == 1;
  // The limit is 6: a value of 5 still shows as pending, 6 and above as approved. The text is for
  // display and does not hold up receiving here.
  SetItemText(IDC_PROBERECV_POSTATUS, GetInt(trans_.Get(), Trans::OMState) < 6 ? "Pending PO Approval" : "PO Approved");
  Grid()->setEnabled(true);
  EnableItem(IDC_PROBERECV_ITEM, true);
  ShowShipmentState();
  // Automatic receiving runs before AddItemRows, so the rows are built from the states and
  // barcodes it leaves behind and need no refresh one by one.
  if (proxy_ && GetInt(trans_.Get(), Trans::State) == 2 &&
      shared::YesNo("Auto receive all probes in this proxy order?") == platform::IDYES)
    AutoReceiveProbes();
  return AddItemRows();
}

// Builds one grid row, with fields separated by tabs in the order of the captions in OnInitDialog.
// The second name is joined on for sample state 12 alone: names A and B show as "A:B" there, and
// as "A" for other states.
std::string CProbeReceivingDlg::RowText(au::IDispatch* item) const {
  const int sampleState = GetInt(item, Probe::SampleState);
  std::string name = GetText(item, Probe::Probe1Name);
  if (sampleState == 12) name += ":" + GetText(item, Probe::Probe2Name);
  return GetText(item, Probe::Barcode) + "\t" + name + "\t" + SampleStateName(sampleState) + "\t" +
         shipment::StateName(GetInt(item, Probe::State)) + "\t" + GetText(item, Probe::Probe1Barcode) + "\t" +
         GetText(item, Probe::Probe2Barcode);
}

// Receives the open items in one pass and gathers their labels into one print run. The question
// about a missing printer is asked once for the shipment, not for each item.
void CProbeReceivingDlg::AutoReceiveProbes() {
  if (!printerAvailable_ &&
      shared::YesNo("There is no barcode printer avaliable.\nDo you still wish to receive all probes?\n\nNo Labels "
                    "will be printed.",
                    kTitle) != platform::IDYES)
    return;
  // Labels left from an earlier scan must not be printed again with this run. The queue is cleared
  // before the loop and not inside it, so that the labels of all items add up.
  printer_.Clear();
  const int count = GetInt(trans_.Get(), Trans::Count);
  // Shipment items are counted from 1 and grid rows from 0, so item 1 belongs to row 0. ChooseItem
  // and ItemChanged make the same shift in the other direction.
  for (int i = 1; i <= count; ++i) {
    item_ = shipment::Item(trans_.Get(), i);
    if (!item_) return;
    row_ = i - 1;
    // States from 4 up are already handled and are passed over. The result is not tested, so an
    // item that fails gives its own warning and the loop goes on to the next.
    if (GetInt(item_.Get(), Probe::State) < 4) ReceiveProbeItem(false);
  }
  if (printerAvailable_) printer_.Print();
}

// A click in the grid makes the item current for display and reprinting. It does not receive the
// item; that takes a scan into the item field.
void CProbeReceivingDlg::ChooseItem() {
  if (!trans_) return;
  const long row = hostrel::GetGridRow(Grid());
  if (row < 0) return;
  item_ = shipment::Item(trans_.Get(), static_cast<int>(row) + 1);
  row_ = static_cast<int>(row);
  if (item_) RefreshItem();
}

// Receives the scanned item once its barcode has eight characters. Shorter text is left alone as
// unfinished, and longer text is replaced by the last barcode that was matched.
void CProbeReceivingDlg::ItemChanged() {
  const std::string text = ItemText(IDC_PROBERECV_ITEM);
  if (text.size() < 8) return;
  if (text.size() > 8) {
    PutBack(IDC_PROBERECV_ITEM, lastItem_);
    return;
  }
  const long row = hostrel::SSFindItem(Grid(), text, 0);
  if (row < 0) {
    shared::Warning("No Probes matching that barcode were found in the current transaction.", kTitle);
    FocusItem(IDC_PROBERECV_ITEM);
    return;
  }
  if (!printerAvailable_ &&
      shared::YesNo("No barcode printer available.\nReceive anyway?", "Printer not available") != platform::IDYES)
    return;
  // quiet_ is a counter held up while the code itself moves the grid row. The raise and the drop
  // must stay paired, with no return between them.
  ++quiet_;
  hostrel::SetGridRow(Grid(), static_cast<int>(row));
  --quiet_;
  item_ = shipment::Item(trans_.Get(), static_cast<int>(row) + 1);
  row_ = static_cast<int>(row);
  lastItem_ = text;
  // An item in state 4 or above becomes the current one but is not received again, so a repeated
  // scan creates no samples and prints no labels.
  if (!item_ || GetInt(item_.Get(), Probe::State) > 3) {
    SelectText(IDC_PROBERECV_ITEM, 0, 8);
    return;
  }
  SetPending(true);
  // Each scan prints its own labels alone, so the queue is emptied before ReceiveProbeItem fills
  // it and printed after it returns.
  printer_.Clear();
  ReceiveProbeItem(true);
  if (printerAvailable_) printer_.Print();
  SelectText(IDC_PROBERECV_ITEM, 0, 8);
}

// Creates the samples, saves the item in state 4, then queues its labels; the caller clears and
// prints the queue. The result tells whether the item was received, and a failure to queue labels
// does not change it. Pass refresh as false while the grid has no rows yet.
bool CProbeReceivingDlg::ReceiveProbeItem(bool refresh) {
  const int oldState = GetInt(item_.Get(), Probe::State);
  {
    platform::WaitCursor wait;
    if (!CreateLocalProbes()) {
      shared::Warning("There was a problem trying to insert the probe(s).", kTitle);
      if (refresh) RefreshItem();
      return false;
    }
    shipment::Put(item_.Get(), Probe::State, au::Variant(std::int32_t{4}));
    if (!shipment::Saved(item_.Get(), Probe::Update)) {
      // The old state is put back so that a new scan gets past the state test in ItemChanged. The
      // sample barcodes stay on the item, so that scan does not create the same samples again.
      shipment::Put(item_.Get(), Probe::State, au::Variant(std::int32_t{oldState}));
      shared::Warning("The order service did not take the received probes of " + GetText(item_.Get(), Probe::Barcode) +
                          ".\nScan them again to receive them.",
                      kTitle);
      if (refresh) RefreshItem();
      return false;
    }
  }
  if (refresh) RefreshItem();
  // Two copies are queued for each dye whose sample count is above zero. With counts of 3 and 0
  // the call is QueueProbeLabels(2, 0): the number of samples does not multiply the labels.
  QueueProbeLabels(GetInt(item_.Get(), Probe::NumProbe1) > 0 ? 2 : 0,
                   GetInt(item_.Get(), Probe::NumProbe2) > 0 ? 2 : 0);
  // The last open item completes the shipment. A proxy order is then marked at once, while other
  // orders ask first, and a refusal still leaves this item received.
  if (AllItemsHandled() && (proxy_ || shared::YesNo(kKind.allReceived, kTitle) == platform::IDYES)) MarkReceived();
  return true;
}

// Creates the Cy3 and Cy5 samples that are still lacking and returns true when none was refused.
// An item with both counts at zero also returns true, since there is nothing to create.
bool CProbeReceivingDlg::CreateLocalProbes() {
  au::IDispatch* item = item_.Get();
  std::string requester;
  // The requester's name goes into each sample, so a failed lookup ends the method before anything
  // is created.
  if (!shipment::RequestingUserName(GetInt(trans_.Get(), Trans::CreatedBy), kTitle, &requester)) return false;
  const std::string companyId = GetText(trans_.Get(), Trans::CompanyID);
  const std::string shipBarcode = GetText(item, Probe::Barcode);
  const std::string notes = GetText(item, Probe::Notes);
  const std::string amount = GetText(item, Probe::SampleAmount);
  const std::string treatment = GetText(item, Probe::TreatmentText);
  const int sampleState = GetInt(item, Probe::SampleState);
  const int nonHuman = GetInt(item, Probe::IsNonHuman) != 0;
  const int crossSpecies = GetInt(item, Probe::IsCrossSpecies) != 0;
  const int amplification = GetInt(item, Probe::Amplification);
  struct Sample {
    au::DISPID name, reference, count, barcode;
    const char* label;
  };
  bool all = true;
  for (const Sample& s :
       {Sample{Probe::Probe1Name, Probe::Probe1ReferenceID, Probe::NumProbe1, Probe::Probe1Barcode, "Cy3"},
        Sample{Probe::Probe2Name, Probe::Probe2ReferenceID, Probe::NumProbe2, Probe::Probe2Barcode, "Cy5"}}) {
    const int count = GetInt(item, s.count);
    // A sample created by an earlier scan of this item keeps its barcode.
    if (count <= 0 || !GetText(item, s.barcode).empty()) continue;
    std::string barcode;
    const long id =
        CreateProbe(GetText(item, s.name).c_str(), s.label, GetText(item, s.reference).c_str(), notes.c_str(),
                    sampleState, companyId.c_str(), shipBarcode.c_str(), amount.c_str(), count, &barcode, nonHuman,
                    crossSpecies, treatment.c_str(), requester.c_str(), amplification);
    // A refused sample does not stop its partner. If Cy3 is created and Cy5 refused, the Cy3
    // barcode is saved and the result is false; on the next scan Cy3 is skipped and Cy5 is tried
    // again.
    if (id == 0 || barcode.empty()) {
      all = false;
      continue;
    }
    // When both samples succeed, this barcode is saved by the caller in the same update that sets
    // state 4.
    shipment::Put(item, s.barcode, au::Variant(barcode));
  }
  // The samples that were created are kept with the item even when it stays open.
  if (!all) shipment::Saved(item, Probe::Update);
  return all;
}

// Adds the labels of the current item to the queue without printing them. False means that there
// is no printer, that a wanted barcode is missing or that no copies were asked for.
bool CProbeReceivingDlg::QueueProbeLabels(int cy3Copies, int cy5Copies) {
  if (!printerAvailable_) return false;
  const int sampleState = GetInt(item_.Get(), Probe::SampleState);
  struct Side {
    int copies;
    au::DISPID barcode;
    const char* label;
  };
  for (const Side& side :
       {Side{cy3Copies, Probe::Probe1Barcode, "Cy3"}, Side{cy5Copies, Probe::Probe2Barcode, "Cy5"}}) {
    if (side.copies <= 0) continue;
    const std::string barcode = GetText(item_.Get(), side.barcode);
    if (barcode.empty()) {
      shared::Warning("Unable to print label(s).\nBarcode is not present.", kTitle);
      return false;
    }
    printer_.AddBarcode(barcode, customerDatabase_, side.label, side.copies);
    // The tests build up, so material that arrives at an early stage gets a label for that stage
    // and the later ones. With two copies, state 10 queues the dye, PolyA and totRNA labels, six
    // in all; state 9 adds Tissue and makes eight; state 12 queues the two dye labels alone.
    if (sampleState <= 11) printer_.AddBarcode(barcode, customerDatabase_, "PolyA", side.copies);
    if (sampleState <= 10) printer_.AddBarcode(barcode, customerDatabase_, "totRNA", side.copies);
    if (sampleState <= 9) printer_.AddBarcode(barcode, customerDatabase_, "Tissue", side.copies);
  }
  // Without copies for either dye, no form feed may be queued, or blank labels would come out.
  if (cy3Copies <= 0 && cy5Copies <= 0) return false;
  printer_.AddFormFeed();
  printer_.AddFormFeed();
  return true;
}

void CProbeReceivingDlg::ShowItemDetails(int /*state*/) {
  SetItemText(IDC_PROBERECV_CY3, std::to_string(GetInt(item_.Get(), Probe::NumProbe1)));
  SetItemText(IDC_PROBERECV_CY5, std::to_string(GetInt(item_.Get(), Probe::NumProbe2)));
}

std::string CProbeReceivingDlg::ItemBarcode() const {
  return GetText(item_.Get(), Probe::Barcode);
}

// Prints labels again from the barcodes stored on the item, without creating samples or changing
// its state. The copies start at the numbers used on receipt, and zero leaves a dye out.
void CProbeReceivingDlg::Reprint() {
  if (!printerAvailable_) {
    shared::Info("The barcode Printer is not available", "Printer");
    return;
  }
  if (!item_) return;
  CExtraBarcodesDlg extra(GetText(item_.Get(), Probe::Probe1Barcode), GetText(item_.Get(), Probe::Probe2Barcode),
                          GetInt(item_.Get(), Probe::NumProbe1) > 0 ? 2 : 0,
                          GetInt(item_.Get(), Probe::NumProbe2) > 0 ? 2 : 0, this);
  if (extra.DoModal() != platform::IDOK) return;
  printer_.Clear();
  if (QueueProbeLabels(extra.Cy3Copies(), extra.Cy5Copies())) printer_.Print();
}

}  // namespace receiving
