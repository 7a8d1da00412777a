// Plate quantitation ("Picogreen") jobs: the plates of a plate set go, twelve
// to a job, to the columns of quantitation plates, each with one of its own
// columns drawn at random.

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "platform/core/Exports.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"
#include "processing/processing/Quantitation.h"

namespace processing {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

const DialogTemplate& PicogreenTemplate() {
  static const DialogTemplate t{"Picogreen Job",
                                0,
                                0,
                                {
                                    {IDC_STATIC, ControlKind::Label, "Plate Set"},
                                    {IDC_PLATE_SET, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                                    {IDC_STATIC, ControlKind::Label, "Name"},
                                    {IDC_SET_NAME, ControlKind::ReadOnlyEdit},
                                    {IDC_STATIC, ControlKind::Label, "KIV Design"},
                                    {IDC_SET_DESIGN, ControlKind::ReadOnlyEdit},
                                    {IDC_SET_COUNT, ControlKind::Label, "? plates in set"},
                                    {IDC_STATIC, ControlKind::Label, "Job Plate List"},
                                    {IDC_JOB_PLATES, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_CREATE_JOB, ControlKind::PushButton, "Create Picogreen Job"},
                                    {IDC_FIND_SET, ControlKind::PushButton, "&Find..."},
                                    {platform::IDCANCEL, ControlKind::PushButton, "Close"},
                                }};
  return t;
}

std::string DriverText(const shared::CDBException& e) {
  std::string text = e.m_strError;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string Masked(const std::string& connect) {
  return ledgerin::MaskedConnectString(connect);
}

const std::string kProduction = "KIVProduction";

}  // namespace

// ---------------------------------------------------------------------------
// The job object

void CPicogreenJob::AddPlate(long plateId, const std::string& barcode) {
  // Seeded once per thread, so that each run of jobs draws other columns.
  thread_local std::mt19937 random{std::random_device{}()};
  entries_.push_back({plateId, barcode, std::uniform_int_distribution<int>(1, 12)(random)});
}

long CPicogreenJob::ReserveJobId(shared::CDatabase& db, std::string& error) {
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblMaxValues SET NumPlateQuantitationJobs=NumPlateQuantitationJobs+1",
                                       kProduction))) {
    error = DriverText(db.LastException());
    return 0;
  }
  shared::CRecordset rs(&db);
  std::string value;
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("Select NumPlateQuantitationJobs FROM &1.tblMaxValues", kProduction)) ||
      rs.IsEOF() || !rs.GetFieldValue(static_cast<short>(0), value)) {
    error = rs.IsEOF() && !rs.LastException().IsSet() ? "The job counter is missing." : DriverText(rs.LastException());
    rs.Close();
    return 0;
  }
  rs.Close();
  jobId_ = std::atol(value.c_str());
  return jobId_;
}

long CPicogreenJob::NewJobId(const std::string& connect) {
  shared::CDatabase db;
  if (!db.OpenEx(connect)) {
    shared::Error("Can not open " + Masked(connect));
    return 0;
  }
  if (!db.BeginTrans()) return 0;
  std::string error;
  const long id = ReserveJobId(db, error);
  if (id == 0 || !db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  return id;
}

int CPicogreenJob::CreateJobs(const std::string& connect) {
  if (entries_.empty()) return 0;
  shared::CDatabase db;
  if (!db.OpenEx(connect)) {
    shared::Error("Can not open " + Masked(connect));
    return -1;
  }
  int created = 0;
  for (std::size_t first = 0; first < entries_.size(); first += 12) {
    // A job is its id, its header and its details, or nothing: a failure
    // leaves no half job and no used-up id, and ends the run with its reason.
    auto fail = [&](const std::string& error) {
      db.Rollback();
      shared::Error(error + "\nThe quantitation job of plates " + std::to_string(first + 1) + " to " +
                    std::to_string(std::min(entries_.size(), first + 12)) + " was not created; " +
                    std::to_string(created) + " job(s) were created before it.");
      return -1;
    };
    if (!db.BeginTrans()) return fail(DriverText(db.LastException()));
    std::string error;
    const long jobId = ReserveJobId(db, error);
    if (jobId == 0) return fail(error);
    std::vector<std::string> statements;
    statements.push_back(shared::FormatSQL("INSERT INTO &1.tblPlateQuant (PlateQuantID, CustomerID, Date) VALUES (" +
                                               std::to_string(jobId) + ", '" + shared::PreProcess(customerId_.c_str()) +
                                               "', getDate())",
                                           kProduction));
    for (std::size_t i = first; i < entries_.size() && i < first + 12; ++i)
      statements.push_back(shared::FormatSQL(
          "INSERT INTO &1.tblPlateQuantDtls (PlateQuantID,PlateQuantColumn,PlateID,PlateColumn) VALUES (" +
              std::to_string(jobId) + "," + std::to_string(i - first + 1) + "," + std::to_string(entries_[i].plateId) +
              "," + std::to_string(entries_[i].column) + ")",
          kProduction));
    for (const std::string& sql : statements)
      if (!db.ExecuteSQL(sql)) return fail(DriverText(db.LastException()));
    if (!db.CommitTrans()) return fail(DriverText(db.LastException()));
    ++created;
  }
  return created;
}

// ---------------------------------------------------------------------------
// The dialog

CPicogreenDlg::CPicogreenDlg(QWidget* parent) : CBaseDlg(PicogreenTemplate(), parent) {
  auto* combo = Combo();
  for (auto [caption, visible] : {std::pair{"NumericID", 0}, {"Barcode", 1}, {"Name", 1}, {"Design", 1}}) {
    hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
    column.SetCaption(caption);
    column.SetVisible(visible != 0);
  }
  hostrel::AddColumn(Grid(), "PlateID", 1, 60, 0);
  hostrel::AddColumn(Grid(), "Barcode", 1, 100, 1);
  hostrel::ConnectUnboundControl(*combo, sets_);
  hostrel::ConnectUnboundControl(*Grid(), plates_);
  QObject::connect(combo, &hostrel::CSSDataWidget::RowColChange, this, [this] {
    if (!showing_) SetChanged();
  });
  OnCommand(IDC_CREATE_JOB, [this] { CreateJobs(); });
  OnCommand(IDC_FIND_SET, [] {});
}

CPicogreenDlg::~CPicogreenDlg() {
  sets_.WaitForDoneEvent();
  plates_.WaitForDoneEvent();
}

hostrel::CSSDBCombo* CPicogreenDlg::Combo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PLATE_SET);
}

hostrel::CSSDBGrid* CPicogreenDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_JOB_PLATES);
}

bool CPicogreenDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  SetTitle("Picogreen");
  ledgerin::GetCustomerID(customerId_);
  job_.SetCustomerId(customerId_);
  ledgerin::GetConnectString(connect_);
  ledgerin::OpenConnection();
  ledgerin::DatabaseInfo info;
  if (ledgerin::GetDatabaseInfoByBrontelID(customerId_, info, nullptr)) databaseName_ = info.name;
  ledgerin::CloseConnection();

  auto* combo = Combo();
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  combo->SetDataFieldList("Column 1");
  combo->SetListAutoValidate(false);
  Grid()->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  Grid()->Table()->verticalHeader()->setDefaultSectionSize(17);
  LoadPlateSets();
  RequestPlates();
  ShowSelection();
  return true;
}

void CPicogreenDlg::LoadPlateSets() {
  sets_.ASyncOpen(kProduction + "," + databaseName_,
                  "SELECT PlateSet.NumericID, PlateSet.Barcode, PlateSet.Name, KivDesign.Barcode FROM "
                  "&1.tblPlateSet PlateSet , &2.tblKivDesign KivDesign WHERE PlateSet.CustomerID = '" +
                      shared::PreProcess(customerId_.c_str()) + "' AND PlateSet.DesignID = -KIVDesign.Numericid",
                  Combo(), this);
}

void CPicogreenDlg::RequestPlates() {
  plates_.ASyncOpen(
      kProduction,
      "Select plateid, barcode FROM &1.tblPlateSetPlates WHERE PlateSetID = " + std::to_string(plateSetId_) +
          " AND CustomerID = '" + shared::PreProcess(customerId_.c_str()) + "'",
      Grid(), this);
}

void CPicogreenDlg::SetChanged() {
  const long row = hostrel::GetComboRow(Combo());
  if (row < 0) return;
  const long id = sets_.GetInt(static_cast<int>(row), 0);
  if (id == plateSetId_) return;
  plateSetId_ = id;
  ShowSelection();
}

void CPicogreenDlg::ShowSelection() {
  showing_ = true;
  auto* combo = Combo();
  const long row = plateSetId_ == 0 ? -1 : sets_.Find(std::to_string(plateSetId_), 0, 0, false, true);
  if (row >= 0) {
    hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), sets_);
    setName_ = sets_.Get(static_cast<int>(row), 2);
    designBarcode_ = sets_.Get(static_cast<int>(row), 3);
  } else {
    combo->SetText("");
    setName_.clear();
    designBarcode_.clear();
  }
  SetItemText(IDC_SET_DESIGN, designBarcode_);
  SetItemText(IDC_SET_NAME, setName_);
  if (plateSetId_ != 0) RequestPlates();
  combo->SetSelStart(0);
  combo->SetSelLength(8);
  combo->setFocus();
  showing_ = false;
}

void CPicogreenDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results == &sets_) {
    sets_.UpdateControlRows();
  } else if (results == &plates_) {
    plates_.UpdateControlRows();
    // The plates of the chosen set, as the caption beside its fields says.
    if (plateSetId_ != 0) SetItemText(IDC_SET_COUNT, std::to_string(plates_.NumRows()) + " plates");
  }
}

int CPicogreenDlg::CreateJobs() {
  platform::WaitCursor wait;
  plates_.WaitForDoneEvent();
  for (int row = 0; row < plates_.NumRows(); ++row) job_.AddPlate(plates_.GetInt(row, 0), plates_.Get(row, 1));
  const int created = job_.CreateJobs(connect_);
  // The plates are in their jobs now; another press must not queue them again.
  job_.Clear();
  return created;
}

}  // namespace processing

// ---------------------------------------------------------------------------
// The export

namespace processing {

int PicogreenDialog() {
  try {
    hostrel::AddHOSTRELDynLinkLib();
    CPicogreenDlg dialog;
    return dialog.DoModal();
  } catch (...) {
    return 0;
  }
}

namespace {
const platform::ExportRegistration kPicogreenExport("processing", "PicogreenDialog",
                                                    platform::Guarded<&PicogreenDialog>, 18);
}  // namespace

}  // namespace processing
