// Print Shipment Barcodes: the company list (the demo and bio-material
// prefixes, then the user's databases by customer id), and the label run.

#include "receiving/receiving/ShippingLabels.h"

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/ShipmentObjects.h"

namespace receiving {

namespace {

namespace au = platform::automation;
using platform::ui::ControlKind;
using platform::ui::IDC_STATIC;

// Fills a company list and prints a run of barcode labels for the chosen row. OnInitDialog builds
// the list and prefixes_ side by side, so a row number is also the index of its prefix.
// PrintShipmentLabels reads the controls into the members, checks the printer and the order
// service, reserves a block of numbers and turns each into a barcode. The labels are queued on the
// printer object and sent with one Print at the end.
constexpr const char* kCaption = "Print Shipping Labels";

const platform::ui::DialogTemplate kTemplate{"Print Shipment Barcodes",
                                             0,
                                             0,
                                             {{IDC_STATIC, ControlKind::Label, "Company"},
                                              {IDC_SHIPLABELS_COMPANY, ControlKind::DropDownList},
                                              {IDC_STATIC, ControlKind::Label, "# of Labels"},
                                              {IDC_SHIPLABELS_COUNT, ControlKind::Edit},
                                              {IDC_STATIC, ControlKind::Label, "Demo ID"},
                                              {IDC_SHIPLABELS_DEMOID, ControlKind::Edit},
                                              {IDC_SHIPLABELS_DUPLICATES, ControlKind::CheckBox, "Print &Duplicates"},
                                              {IDC_SHIPLABELS_PRINT, ControlKind::PushButton, "&Print"},
                                              {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

}  // namespace

CShippingLabelsDlg::CShippingLabelsDlg(QWidget* parent) : Dialog(kTemplate, parent) {
  OnCommand(IDC_SHIPLABELS_PRINT, [this] { PrintShipmentLabels(); });
  OnChange(IDC_SHIPLABELS_COMPANY, [this] { CompanyChanged(); });
}

bool CShippingLabelsDlg::OnInitDialog() {
  AddString(IDC_SHIPLABELS_COMPANY, "<Demo>");
  SetItemData(IDC_SHIPLABELS_COMPANY, 0, -1);
  // Row 0 gets "X" and row 1 gets "B0". Any row added to the list needs its prefix added in the
  // same position.
  prefixes_ = {"X", "B0"};
  AddString(IDC_SHIPLABELS_COMPANY, "<Biomaterials>");
  SetItemData(IDC_SHIPLABELS_COMPANY, 1, -2);
  {
    // The block limits the global connection to the database queries; it ends before the dialog is
    // initialized further.
    GlobalConnectionUse global;
    std::string name;
    long id = 0;
    // The names are collected until GetDatabases stops answering 1, and the details are asked for
    // afterwards, so the two lookups do not interleave.
    std::vector<std::pair<std::string, long>> databases;
    while (ledgerin::GetDatabases(ledgerin::GetCurrentUserId(), name, &id) == 1) databases.emplace_back(name, id);
    for (const auto& [database, databaseId] : databases) {
      ledgerin::DatabaseInfo info;
      ledgerin::GetDatabaseInfo(databaseId, info);
      const int row = AddString(IDC_SHIPLABELS_COMPANY, database);
      SetItemData(IDC_SHIPLABELS_COMPANY, row, databaseId);
      // Added for every database, whatever its details hold, since a skipped entry would shift the
      // prefixes of all later rows.
      prefixes_.push_back(info.brontelId);
    }
  }
  Dialog::OnInitDialog();
  SetCurSel(IDC_SHIPLABELS_COMPANY, 0);
  CompanyChanged();
  return true;
}

void CShippingLabelsDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_SHIPLABELS_COUNT, count_);
  dx.Check(IDC_SHIPLABELS_DUPLICATES, duplicates_);
  dx.Text(IDC_SHIPLABELS_DEMOID, demoId_);
}

void CShippingLabelsDlg::CompanyChanged() {
  // Only row 0 adds the demo id to its prefix, so the edit is disabled for the other rows.
  EnableItem(IDC_SHIPLABELS_DEMOID, GetCurSel(IDC_SHIPLABELS_COMPANY) == 0);
}

bool CShippingLabelsDlg::PrintShipmentLabels() {
  if (!UpdateData(true)) return false;
  shipment::LabelPrinter printer;
  if (!printer.Create()) {
    shared::Warning("Trouble creating Barcode Printer Object.", kCaption);
    return false;
  }
  au::ComPtr<au::IDispatch> relvo;
  if (au::FAILED(au::CreateObject(shipment::kRelvoProgId, &relvo)) || !relvo) {
    shared::Warning("Trouble creating Relvo Manager.", kCaption);
    return false;
  }
  // Printer and order service are checked before any numbers are reserved, so a failure here uses
  // up no block.
  if (!printer.IsReady()) {
    shared::Warning("Trouble communicating with Barcode Printer.", kCaption);
    return false;
  }
  const int row = GetCurSel(IDC_SHIPLABELS_COMPANY);
  // With nothing selected the row is negative and no label is made.
  if (row < 0 || row >= static_cast<int>(prefixes_.size())) return false;
  std::string prefix = prefixes_[static_cast<size_t>(row)];
  // A demo id of "1" makes the prefix "X1"; the other companies use theirs unchanged.
  if (row == 0) prefix += shared::TrimRight(demoId_);
  const std::string note = GetString(IDC_SHIPLABELS_COMPANY, row);
  au::Variant first;
  shipment::Call(relvo.Get(), shipment::Relvo::ReserveShipmentLabels,
                 {au::Variant(std::int32_t{count_}), au::Variant(prefix)}, &first);
  // The answer is the first number of the block. With a start of 500 and a count of 3, the loop
  // makes barcodes for 500, 501 and 502.
  const int start = first.ToInt32();
  for (int i = 0; i < count_; ++i) {
    au::Variant barcode;
    shipment::Call(relvo.Get(), shipment::Relvo::GenerateBarcode,
                   {au::Variant(std::int32_t{start + i}), au::Variant("A"), au::Variant(prefix)}, &barcode);
    printer.AddBarcode(barcode.ToString(), note, "Ship", 1);
    // The copy follows its original directly and carries the same barcode, so 100 numbers with
    // duplicates give 200 labels.
    if (duplicates_) printer.AddBarcode(barcode.ToString(), note, "Copy", 1);
  }
  printer.Print();
  return true;
}

}  // namespace receiving
