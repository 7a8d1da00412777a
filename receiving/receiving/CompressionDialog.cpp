// The compression job dialog over four cached lists (source sets, their
// compressed sets, their jobs and their plates). The job's writes are those
// of Compression.cpp; this file holds the choosing, the enabling rule and the
// save prompt.

#include "receiving/receiving/CompressionDialog.h"

#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cctype>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

constexpr const char* kCaption = "Plate Set Compression";
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kGrid = "SSDataWidgets.SSDBGrid";
// Indexed by CompressJobState, so the order must follow that enum: kJobComplete is 3 and
// kJobStateNames[3] is "Complete". StateName, StateValue and the look-up set in LoadSourceLists
// all rely on it.
constexpr const char* kJobStateNames[] = {"New", "Start", "In Process", "Complete", "Failed"};
constexpr int kTopGroup = 1400, kSourceGroup = 1401, kJobGroup = 1402;

// Template 143.
const DialogTemplate kTemplate{"Compress 96 Well Plate Set",
                               0,
                               0,
                               {{kSourceGroup, ControlKind::GroupBox, "Source Plate Set Info"},
                                {IDC_COMPRESS_SOURCE, ControlKind::Custom, "", 0, kSourceGroup, {}, kCombo},
                                {IDC_STATIC, ControlKind::Label, "Compressed Plate Set List", 0, kSourceGroup},
                                {IDC_COMPRESS_COMPRESSED, ControlKind::Custom, "", 0, kSourceGroup, {}, kCombo},
                                {IDC_STATIC, ControlKind::Label, "96-Well Source Plates", 0, kSourceGroup},
                                {IDC_COMPRESS_PLATES, ControlKind::Custom, "", 0, kSourceGroup, {}, kGrid},
                                {kTopGroup, ControlKind::GroupBox, "Compression Job"},
                                {IDC_STATIC, ControlKind::Label, "Job ID", 0, kTopGroup},
                                {IDC_COMPRESS_JOB, ControlKind::Custom, "", 0, kTopGroup, {}, kCombo},
                                {IDC_COMPRESS_NEW, ControlKind::PushButton, "&New", 0, kTopGroup},
                                {IDC_STATIC, ControlKind::Label, "Status", 0, kTopGroup},
                                {IDC_COMPRESS_STATUS, ControlKind::ReadOnlyEdit, "", 0, kTopGroup},
                                {IDC_COMPRESS_UPDATE, ControlKind::PushButton, "&Update Status ...", 0, kTopGroup},
                                {kJobGroup, ControlKind::GroupBox, "Job Details"},
                                {IDC_STATIC, ControlKind::Label, "Number of Plate Replicates", 0, kJobGroup},
                                {IDC_COMPRESS_REPLICATES, ControlKind::Edit, "", platform::ui::EditNumber, kJobGroup},
                                {IDC_COMPRESS_REPLICATES_SPIN, ControlKind::UpDown, "", 0, kJobGroup},
                                {IDC_STATIC, ControlKind::Label, "Volume to Transfer (ml)", 0, kJobGroup},
                                {IDC_COMPRESS_VOLUME, ControlKind::Edit, "", 0, kJobGroup},
                                {IDC_COMPRESS_VOLUME_SPIN, ControlKind::UpDown, "", 0, kJobGroup},
                                {IDC_STATIC, ControlKind::Label, "Machine", 0, kJobGroup},
                                {IDC_COMPRESS_MACHINE, ControlKind::Edit, "", 0, kJobGroup},
                                {IDC_STATIC, ControlKind::Label, "Technician", 0, kJobGroup},
                                {IDC_COMPRESS_TECHNICIAN, ControlKind::Edit, "", 0, kJobGroup},
                                {IDC_STATIC, ControlKind::Label, "Notes", 0, kJobGroup},
                                {IDC_COMPRESS_NOTES, ControlKind::Edit, "", 0, kJobGroup},
                                {IDC_STATIC, ControlKind::Label, "Request File", 0, kJobGroup},
                                {IDC_COMPRESS_REQUEST, ControlKind::ReadOnlyEdit, "", 0, kJobGroup},
                                {IDC_STATIC, ControlKind::Label, "Result File", 0, kJobGroup},
                                {IDC_COMPRESS_RESULT, ControlKind::ReadOnlyEdit, "", 0, kJobGroup},
                                {IDC_COMPRESS_GENERATE, ControlKind::PushButton, "&Generate Order"},
                                {IDC_COMPRESS_PRINT, ControlKind::PushButton, "&Print..."},
                                {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

// Captions in the column order of kSetSelect. The two lists must change together, and kSetId,
// kSetBarcode and kSetPlates with them: NumPlates is the eleventh column here and is read as
// column 10.
const char* const kSetColumns[] = {"PlateSetID",  "Barcode", "PlateSet Name", "DesignID",         "Quality",  "Notes",
                                   "BatchTypeID", "Type",    "Design",        "Design ShortName", "NumPlates"};
enum { kSetId = 0, kSetBarcode = 1, kSetPlates = 10 };
// Leading columns of the job query in LoadSourceLists, which the job combo's captions and the row
// text in RefreshJobRow also follow. The volume has no name of its own and is reached as
// kJobReplicates + 1, column 4.
enum { kJobNumber = 0, kJobSource, kJobState, kJobReplicates };

std::string Str(int value) {
  return std::to_string(value);
}

// A state outside 0 to 4 gives an empty text instead of reading past the name table.
std::string StateName(int state) {
  return state >= 0 && state < 5 ? kJobStateNames[state] : "";
}

// The way back from a looked-up name to its state: "Failed" gives 4. Text that matches no name,
// the empty text included, gives 0, which is kJobNew.
int StateValue(const std::string& name) {
  for (int i = 0; i < 5; ++i)
    if (name == kJobStateNames[i]) return i;
  return 0;
}

// Prepares a plate set combo before any query has run: the columns are made once and the cache is
// attached once. Later loads only reopen the cache, then call SetRows and ReBind. The shown
// argument names the column that appears in the edit part; "Column 1" is the barcode.
void SetUpCombo(hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache, const char* shown) {
  if (!combo) return;
  for (const char* caption : kSetColumns) {
    hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
    column.SetCaption(caption);
  }
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  combo->SetDataFieldList(shown);
  combo->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*combo, cache);
}

// The common head of the source and compressed set queries. It ends before FROM, so each user must
// supply the aliases PlateSet and KivDesign and pass the production database first and the
// customer database second, as &1 and &2. NumPlates counts the plate rows of the design, not the
// plates stored for the set.
const std::string kSetSelect =
    "SELECT PlateSet.NumericID, PlateSet.Barcode, PlateSet.Name, PlateSet.DesignID, PlateSet.Quality, "
    "PlateSet.Notes, PlateSet.BatchTypeID, PlateSet.PlateSetType, KivDesign.Barcode, KivDesign.ShortName, NumPlates "
    "= (SELECT COUNT(GDTS.PlateIndex) FROM &2.tblKivDesignDtls GDTS WHERE GDTS.DesignID = KivDesign.NumericID ) ";

}  // namespace

// Finds the customer's id and database name, which the queries need, and ties the buttons to their
// methods. The four caches are created here but stay unopened until OnInitDialog, because their
// results go straight into controls.
CCompressPlateSetDlg::CCompressPlateSetDlg(QWidget* parent)
    : CBaseDlg(kTemplate, parent),
      sources_(std::make_unique<hostrel::CDBQueryResults>()),
      compressed_(std::make_unique<hostrel::CDBQueryResults>()),
      jobs_(std::make_unique<hostrel::CDBQueryResults>()),
      plates_(std::make_unique<hostrel::CDBQueryResults>()) {
  ledgerin::GetCustomerID(customerId_);
  CustomerDatabase customer;
  customer.Fill(customerId_);
  customerDatabase_ = customer.DatabaseName;
  OnCommand(IDC_COMPRESS_NEW, [this] { New(); });
  OnCommand(IDC_COMPRESS_GENERATE, [this] { Generate(); });
  OnCommand(IDC_COMPRESS_UPDATE, [this] { UpdateStatus(); });
  OnCommand(IDC_COMPRESS_PRINT, [this] { Print(); });
  for (int id : {IDC_COMPRESS_REPLICATES, IDC_COMPRESS_VOLUME})
    OnChange(id, [this] {
      // Text the program itself writes must not count as an edit, so changes are ignored while
      // loading_ is above zero. Without a job there is nothing to save, so number 0 is ignored
      // too.
      if (loading_ == 0 && job_.number != 0) job_.modified = true;
    });
}

CCompressPlateSetDlg::~CCompressPlateSetDlg() = default;

// The result may be null when the item is not such a control, so callers test it before use,
// except where it is handed on to SelectUnboundComboItem.
hostrel::CSSDBCombo* CCompressPlateSetDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}
hostrel::CSSDBGrid* CCompressPlateSetDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_COMPRESS_PLATES);
}

// Builds the columns and connections first, then loads data. loading_ stays raised during the
// set-up so that the text handlers do not take the initial values for user input.
bool CCompressPlateSetDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  ++loading_;
  // Qt makes push buttons in a dialog auto-default, so Return could still press one of them even
  // though OnOK does nothing. Both properties have to be turned off.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  SetUpCombo(Combo(IDC_COMPRESS_SOURCE), *sources_, "Column 1");
  SetUpCombo(Combo(IDC_COMPRESS_COMPRESSED), *compressed_, "Column 1");
  if (hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_JOB)) {
    for (const char* caption : {"Job ID", "Source", "Status", "Replicates", "Volume", "Request File", "Result File",
                                "Technician", "Start", "End", "Machine", "Notes"}) {
      hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    // Column 0 is the job number, so the combo's edit text is what TypedJob compares with the
    // listed numbers.
    combo->SetDataFieldList("Column 0");
    combo->SetListAutoValidate(false);
    hostrel::ConnectUnboundControl(*combo, *jobs_);
    QObject::connect(combo->Table(), &QTableView::clicked, this,
                     [this, combo] { ChooseJob(static_cast<int>(hostrel::GetComboRow(combo))); });
    // A click in the list gives a row directly, while typed text must first be matched to one;
    // TypedJob does that and then ends in ChooseJob as well.
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this] { TypedJob(); });
  }
  if (hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_SOURCE)) {
    QObject::connect(combo->Table(), &QTableView::clicked, this,
                     [this, combo] { ChooseSource(static_cast<int>(hostrel::GetComboRow(combo))); });
    // Typed or scanned barcodes are looked up in sources_, and only a successful look-up goes on
    // to ChooseSource. The loading_ test comes first, so barcodes set by the program during a load
    // are not looked up.
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this, combo] {
      if (loading_ == 0 && hostrel::ProcessSScomboScanBarcode(*combo, kCaption, true, sources_.get(), nullptr))
        ChooseSource(static_cast<int>(hostrel::GetComboRow(combo)));
    });
  }
  if (hostrel::CSSDBGrid* grid = Grid()) {
    for (const char* caption : {"Plate Index", "Control", "Status", "Plate ID"}) {
      hostrel::CSSColumn column = grid->GetColumns().Add(grid->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, *plates_);
    grid->setEnabled(false);
  }
  // The spin limits are the same as those of JobNumbersInRange: 1 to 4 replicates and a volume of
  // 2 to 15.
  SetRange(IDC_COMPRESS_REPLICATES_SPIN, 1, 4);
  SetPos(IDC_COMPRESS_REPLICATES_SPIN, 4);
  SetRange(IDC_COMPRESS_VOLUME_SPIN, 2, 15);
  SetPos(IDC_COMPRESS_VOLUME_SPIN, 1);
  // The values change only through the spins or the program.
  for (int id : {IDC_COMPRESS_MACHINE, IDC_COMPRESS_TECHNICIAN, IDC_COMPRESS_NOTES, IDC_COMPRESS_REPLICATES,
                 IDC_COMPRESS_VOLUME})
    SetItemReadOnly(id);
  job_.modified = false;
  Enable(false);
  // Must be lowered before the user can work, or edits would never set the modified flag. The
  // sources are then loaded, and ChooseSource(-1) brings the dialog to its state with no source
  // and no job.
  --loading_;
  LoadSources();
  ChooseSource(-1);
  return true;
}

// Lists the sets that can be compressed. Types 4, 5 and 6 are left out here and are exactly the
// ones the compressed list asks for, so a set never appears in both lists. Newest numbers come
// first.
void CCompressPlateSetDlg::LoadSources() {
  sources_->Open(std::string(kProductionDatabase) + "," + customerDatabase_,
                 kSetSelect +
                     "FROM &1.tblPlateSet PlateSet JOIN &2.tblKivDesign KivDesign ON KivDesign.Numericid = "
                     "PlateSet.DesignID WHERE PlateSet.CustomerID = '" +
                     Doubled(customerId_) +
                     "' AND KivDesign.NumTips >= 16 AND (PlateSet.PlateSetType != 4 AND PlateSet.PlateSetType != 5 "
                     "AND PlateSet.PlateSetType != 6) AND (PlateSet.Quality = 4 OR PlateSet.Quality = 5) ORDER BY "
                     "PlateSet.NumericID DESC ");
  if (!sources_->GetError().empty()) shared::Error(sources_->GetError(), kCaption);
  if (hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_SOURCE)) {
    combo->SetRows(sources_->NumRows());
    combo->ReBind();
  }
}

// Changes the source and everything that hangs on it: the compressed sets, the plates, the jobs
// and the job on show. A negative row clears the choice. Choosing the current source again returns
// at once, which keeps unsaved job edits and avoids the queries.
void CCompressPlateSetDlg::ChooseSource(int row) {
  if (row >= 0 && sources_->GetInt(row, kSetId) == source_.id) return;
  if (job_.modified && row >= 0 &&
      shared::YesNo("Are you sure you want to select a different Plate Set to Compress ?", kCaption) ==
          platform::IDNO) {
    // The combo already shows the refused choice, so the barcode of the source still in use is put
    // back.
    if (Combo(IDC_COMPRESS_SOURCE)) Combo(IDC_COMPRESS_SOURCE)->SetText(source_.barcode);
    return;
  }
  // Must run before LoadSourceLists: a save updates the job's row in jobs_, which still holds the
  // old source's list at this point.
  SavePrompt();
  ++loading_;
  source_ = CompressionSource{};
  if (row >= 0 && row < sources_->NumRows()) {
    hostrel::SelectUnboundComboItem(Combo(IDC_COMPRESS_SOURCE), row, *sources_);
    source_.id = sources_->GetInt(row, kSetId);
    source_.barcode = sources_->GetCString(row, kSetBarcode);
    source_.plateCount = sources_->GetInt(row, kSetPlates);
  } else if (Combo(IDC_COMPRESS_SOURCE)) {
    Combo(IDC_COMPRESS_SOURCE)->SetText("");
  }
  if (Combo(IDC_COMPRESS_SOURCE)) {
    // Selects the first eight characters from the start, so the next typed or scanned input
    // replaces them.
    Combo(IDC_COMPRESS_SOURCE)->SetSelStart(0);
    Combo(IDC_COMPRESS_SOURCE)->SetSelLength(8);
  }
  --loading_;
  LoadSourceLists();
  // The job on show stays chosen only where the new source lists it; a job
  // of another source is not offered in its place.
  const long current = job_.number != 0 ? jobs_->Find(Str(job_.number), kJobNumber, 0, false, true) : -1;
  ChooseJob(static_cast<int>(current));
}

// Reloads the three lists that belong to source_.id. Besides ChooseSource, UpdateStatus calls it
// for an unchanged source once new compressed sets exist, so it must be able to run repeatedly on
// the same source.
void CCompressPlateSetDlg::LoadSourceLists() {
  const std::string customer = Doubled(customerId_);
  compressed_->Open(std::string(kProductionDatabase) + "," + customerDatabase_,
                    kSetSelect +
                        "FROM &1.tblPlateSetRelation PlateSetRelation JOIN &1.tblPlateSet PlateSet ON "
                        "PlateSet.NumericID = PlateSetRelation.DestinationID AND PlateSet.CustomerID = "
                        "PlateSetRelation.CustomerID JOIN &2.tblKivDesign KivDesign ON KivDesign.Numericid = "
                        "PlateSet.DesignID WHERE PlateSetRelation.CustomerID = '" +
                        customer + "' AND PlateSetRelation.SourceID = " + Str(source_.id) +
                        " AND KivDesign.NumTips >= 16 AND (PlateSet.PlateSetType = 4 OR PlateSet.PlateSetType = 5 "
                        "OR PlateSet.PlateSetType = 6) AND (PlateSet.Quality = 4 OR PlateSet.Quality = 5) ORDER BY "
                        "PlateSet.NumericID DESC ");
  if (hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_COMPRESSED)) {
    combo->SetText("");
    combo->SetRows(compressed_->NumRows());
    combo->ReBind();
    // The query sorts by descending number, so row 0 is the newest compressed set; after a
    // finished job that brings a new set into view.
    if (compressed_->NumRows() > 0) hostrel::SelectUnboundComboItem(combo, 0, *compressed_);
    combo->SetSelStart(0);
    combo->SetSelLength(8);
  }
  // The databases are passed the other way round than in the plate set queries: here &1 is the
  // customer database and &2 is production.
  plates_->Open(customerDatabase_ + "," + kProductionDatabase,
                "SELECT PlateSetPlates.PlateIndex, Plate.Class,PlateProdInfo.Quality,PlateSetPlates.Barcode FROM "
                "&2.tblPlateSetPlates PlateSetPlates INNER JOIN &1.tblPlate Plate ON PlateSetPlates.PlateID = "
                "Plate.NumericID INNER JOIN &2.tblPlateProdInfo PlateProdInfo ON (PlateProdInfo.CustomerID = '" +
                    customer + "' AND PlateProdInfo.NumericID = Plate.NumericID) WHERE PlateSetPlates.PlateSetID = " +
                    Str(source_.id) + " AND PlateSetPlates.CustomerID = '" + customer +
                    "' ORDER BY PlateSetPlates.PlateIndex ASC ");
  for (int code = 0; code < 4; ++code) plates_->SetLookup(2, code, panelry::ProductionPlateQualityNames[code]);
  if (hostrel::CSSDBGrid* grid = Grid()) {
    grid->SetRows(plates_->NumRows());
    grid->ReBind();
    grid->setEnabled(true);
  }
  // Without the clear, a reload for the same source would append its plates again: 4 plates would
  // become 8, and Generate would send that doubled list in its request.
  source_.plates.clear();
  for (int r = 0; r < plates_->NumRows(); ++r)
    source_.plates.push_back({plates_->GetCString(r, 3), plates_->GetInt(r, 1)});
  // The column order is a contract with ChooseJob, which reads by position, and with
  // RefreshJobRow, which writes a row by position.
  jobs_->Open(kProductionDatabase,
              "SELECT NumericID, SrcPlateSetID, Status, Num384WellPlateSets,TransferVolume,RequestFile,ResultFile,"
              "Technician, StartTime,EndTime,Machine,Notes FROM &1.tblCompressionJob WHERE CustomerID = '" +
                  customer + "' AND SrcPlateSetID = " + Str(source_.id) + " ORDER BY NumericID DESC ");
  // From here on Get returns the state's name, not its number, which is why ChooseJob converts it
  // back with StateValue.
  for (int code = 0; code < 5; ++code) jobs_->SetLookup(kJobState, code, kJobStateNames[code]);
  if (hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_JOB)) {
    combo->SetRows(jobs_->NumRows());
    combo->ReBind();
  }
}

// Makes a listed job the current one, or clears the job for a negative row. Picking the job
// already on show returns early, so its unsaved edits survive.
void CCompressPlateSetDlg::ChooseJob(int row) {
  if (row >= 0 && jobs_->GetInt(row, kJobNumber) == job_.number && job_.number != 0) return;
  // Clearing asks nothing: ChooseSource has already prompted before it gets here with -1, and the
  // user would otherwise be asked twice about the same job.
  if (row >= 0) SavePrompt();
  // Starting from an empty job also drops the modified flag, so edits the user declined to save do
  // not carry over to the next job.
  job_ = CompressionJob{};
  if (row >= 0 && row < jobs_->NumRows()) {
    hostrel::SelectUnboundComboItem(Combo(IDC_COMPRESS_JOB), row, *jobs_);
    job_.number = jobs_->GetInt(row, kJobNumber);
    job_.sourceId = jobs_->GetInt(row, kJobSource);
    job_.state = StateValue(jobs_->Get(row, kJobState));
    std::string* texts[] = {&job_.replicates, &job_.volume,  &job_.requestFile, &job_.resultFile, &job_.technician,
                            &job_.startTime,  &job_.endTime, &job_.machine,     &job_.notes};
    // The nine texts are columns 3 to 11 in query order: c = 0 reads the replicates from column 3
    // and c = 8 the notes from column 11. Reordering either list alone would mix up the fields.
    for (int c = 0; c < 9; ++c) *texts[c] = jobs_->GetCString(row, 3 + c);
    // The replicates and the volume are number columns, which have no text of
    // their own: they read as the numbers a save writes back.
    if (!jobs_->Get(row, kJobReplicates).empty()) job_.replicates = Str(jobs_->GetInt(row, kJobReplicates));
    // An empty column keeps its empty text; converting it would show a number that was never
    // stored. SavePrompt relies on empty texts to ask for the missing value.
    if (!jobs_->Get(row, kJobReplicates + 1).empty())
      job_.volume = shared::dtos(jobs_->GetFloat(row, kJobReplicates + 1), 2);
  } else if (Combo(IDC_COMPRESS_JOB)) {
    Combo(IDC_COMPRESS_JOB)->SetText("");
  }
  ShowJob();
  // Only New and Failed jobs can be changed and ordered; Start, In Process and Complete jobs are
  // locked.
  Enable(job_.number != 0 && (job_.state == kJobNew || job_.state == kJobFailed));
}

// Follows the text as it is typed. With jobs 125 and 12 listed, "1" begins both and waits, "12"
// matches in full and is chosen at once, and a further "5" chooses 125. Text with a character
// other than a digit skips the search and gets the warning directly.
void CCompressPlateSetDlg::TypedJob() {
  hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_JOB);
  if (loading_ > 0 || !combo) return;
  const std::string text = shared::TrimRight(combo->GetText());
  // An empty text is no request: ChooseJob empties the box itself when it clears the job, and that
  // must not bring up the warning.
  if (text.empty()) return;
  // Numbers are typed a digit at a time: one that is still the beginning of
  // a listed job's number waits for the next digit.
  const bool digits = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  bool started = false;
  for (int row = 0; digits && row < jobs_->NumRows(); ++row) {
    const std::string number = Str(jobs_->GetInt(row, kJobNumber));
    if (number == text) {
      // RefreshJobRow also puts the current job's number into the combo. This test keeps such a
      // change from choosing the job again.
      if (jobs_->GetInt(row, kJobNumber) != job_.number) ChooseJob(row);
      return;
    }
    started = started || number.rfind(text, 0) == 0;
  }
  if (started) return;
  shared::Warning("Requested CompressJob not found.", kCaption);
  // The number of the job still in use goes back into the box; loading_ is raised so that this
  // text is not handled as typed input.
  ++loading_;
  combo->SetText(job_.number != 0 ? Str(job_.number) : "");
  --loading_;
}

// Copies job_ into the boxes. The replicate and volume boxes report changes, so loading_ must be
// raised or merely showing a job would mark it modified.
void CCompressPlateSetDlg::ShowJob() {
  ++loading_;
  // An empty job has state 0, which is also New, so the number decides whether a status is shown
  // at all.
  SetItemText(IDC_COMPRESS_STATUS, job_.number != 0 ? StateName(job_.state) : "");
  SetItemText(IDC_COMPRESS_REPLICATES, job_.replicates);
  SetItemText(IDC_COMPRESS_VOLUME, job_.volume);
  SetItemText(IDC_COMPRESS_MACHINE, job_.machine);
  SetItemText(IDC_COMPRESS_TECHNICIAN, job_.technician);
  SetItemText(IDC_COMPRESS_NOTES, job_.notes);
  SetItemText(IDC_COMPRESS_REQUEST, job_.requestFile);
  SetItemText(IDC_COMPRESS_RESULT, job_.resultFile);
  --loading_;
}

// Reads job_ as well as its argument, so job_ must be current before the call.
void CCompressPlateSetDlg::Enable(bool editable) {
  // The two values stay readable and read-only; only their spins change them.
  if (editable) {
    EnableItem(IDC_COMPRESS_REPLICATES, true);
    EnableItem(IDC_COMPRESS_VOLUME, true);
  }
  EnableItem(IDC_COMPRESS_REPLICATES_SPIN, editable);
  EnableItem(IDC_COMPRESS_VOLUME_SPIN, editable);
  EnableItem(IDC_COMPRESS_GENERATE, editable);
  EnableItem(IDC_COMPRESS_PRINT, job_.number != 0);
  // True for states 1, 2 and 4: Start, In Process and Failed. A New job has not been ordered yet,
  // and a Complete one has already had its plate sets created. A Failed job can therefore be both
  // updated and ordered again.
  EnableItem(IDC_COMPRESS_UPDATE, job_.number != 0 && job_.state > kJobNew && job_.state != kJobComplete);
}

// Offers to save before the current job is left. Any answer but Yes leaves job_ and its modified
// flag as they are; the caller then replaces the job or closes the dialog.
void CCompressPlateSetDlg::SavePrompt() {
  if (!job_.modified) return;
  if (shared::YesNo("Do you want to save the CompressJob " + Str(job_.number) + " ?", kCaption) != platform::IDYES)
    return;
  // job_ keeps the values last loaded or saved, while the spins change only the boxes, so the
  // boxes are read before anything is checked.
  job_.replicates = ItemText(IDC_COMPRESS_REPLICATES);
  job_.volume = ItemText(IDC_COMPRESS_VOLUME);
  std::string error;
  // Empty values are caught before the range check so that the message names the field and the
  // focus goes to it.
  if (job_.replicates.empty()) {
    shared::Error("Please enter a Number of Replicates", kCaption);
    FocusItem(IDC_COMPRESS_REPLICATES);
  } else if (job_.volume.empty()) {
    shared::Error("Please enter the Transfer Volume", kCaption);
    FocusItem(IDC_COMPRESS_VOLUME);
  } else if (!JobNumbersInRange(job_.replicates, job_.volume, error) || !SaveCompressionJob(customerId_, job_, error)) {
    shared::Warning(error, kCaption);
  } else {
    RefreshJobRow();
  }
}

// Brings the cached row of job_ up to date after a write, without a new query, then selects it and
// sets the buttons for its state. The tab-separated text must hold the twelve columns in the order
// of the job query.
void CCompressPlateSetDlg::RefreshJobRow() {
  const std::string text = Str(job_.number) + "\t" + Str(job_.sourceId) + "\t" + Str(job_.state) + "\t" +
                           job_.replicates + "\t" + job_.volume + "\t" + job_.requestFile + "\t" + job_.resultFile +
                           "\t" + job_.technician + "\t" + job_.startTime + "\t" + job_.endTime + "\t" + job_.machine +
                           "\t" + job_.notes;
  const long row = jobs_->Find(Str(job_.number), kJobNumber, 0, false, true);
  // The state goes in as its number and shows through the name look-up.
  jobs_->EnableLookups(false);
  if (row >= 0) {
    jobs_->UpdateRow(text, static_cast<int>(row));
  } else {
    // A new row carries the number and source, leaves columns 2 to 4 (status, replicates and
    // volume) empty, and puts the two paths in columns 5 and 6. The empty status reads back as New
    // through StateValue.
    jobs_->InsertRow(
        Str(job_.number) + "\t" + Str(job_.sourceId) + "\t\t\t\t" + job_.requestFile + "\t" + job_.resultFile + "\t",
        kJobNumber, 0);
  }
  // Must be turned on again before anything reads a state: with look-ups off a completed job would
  // give "3", StateValue would find no such name and return New, and the job would become
  // editable.
  jobs_->EnableLookups(true);
  if (hostrel::CSSDBCombo* combo = Combo(IDC_COMPRESS_JOB)) {
    combo->SetRows(jobs_->NumRows());
    combo->ReBind();
    // Searched again because an inserted row had no position at the first search.
    const long shown = jobs_->Find(Str(job_.number), kJobNumber, 0, false, true);
    if (shown >= 0) hostrel::SelectUnboundComboItem(combo, static_cast<int>(shown), *jobs_);
  }
  Enable(job_.state == kJobNew || job_.state == kJobFailed);
}

// The old job is offered for saving first, since job_ is overwritten below. If the insert fails,
// the old job stays current.
void CCompressPlateSetDlg::New() {
  SavePrompt();
  platform::WaitCursor wait;
  CompressionJob job;
  std::string error;
  if (!InsertCompressionJob_Db(customerId_, source_.id, job, error)) {
    shared::Warning(error, kCaption);
    return;
  }
  // The job comes back with its modified flag set, so leaving it prompts for a save even when
  // nothing was edited. It must be in job_ before RefreshJobRow and ShowJob, which both read it
  // from there.
  job_ = job;
  RefreshJobRow();
  ShowJob();
}

// Takes the values from the boxes, so spin changes count without a separate save. On success the
// job is in state Start, and RefreshJobRow locks the spins and this button and enables Update
// Status. The boxes are shown again from job_ on failure too.
void CCompressPlateSetDlg::Generate() {
  job_.replicates = ItemText(IDC_COMPRESS_REPLICATES);
  job_.volume = ItemText(IDC_COMPRESS_VOLUME);
  if (GenerateCompressionOrder(customerId_, ledgerin::GetPathToServer(), source_, job_)) RefreshJobRow();
  ShowJob();
}

void CCompressPlateSetDlg::UpdateStatus() {
  // Pending edits are saved with the state as the boxes show them.
  if (job_.modified) {
    job_.replicates = ItemText(IDC_COMPRESS_REPLICATES);
    job_.volume = ItemText(IDC_COMPRESS_VOLUME);
  }
  bool created = false;
  // On failure the lists and boxes stay as they were.
  if (!UpdateCompressionStatus(customerId_, ledgerin::GetPathToServer(), source_.id, job_, created)) return;
  RefreshJobRow();
  // The new sets are in the database but not in the open caches, so the lists are read again.
  if (created) LoadSourceLists();
  ShowJob();
  Enable(job_.state == kJobNew || job_.state == kJobFailed);
}

// Prints all rows of the source plate grid, not the job's details.
void CCompressPlateSetDlg::Print() {
  if (hostrel::CSSDBGrid* grid = Grid()) grid->PrintData(hostrel::CSSDBGrid::PrintAllRows, false, true);
}

// Reached by Close, whose button has the id IDCANCEL. The dialog closes whatever the answer to the
// prompt.
void CCompressPlateSetDlg::OnCancel() {
  SavePrompt();
  CBaseDlg::OnCancel();
}

// Return presses no button: a scanner ends every barcode with it.
void CCompressPlateSetDlg::OnOK() {}

// The dialog lives only for this call, so job and source choices do not carry over to the next
// one.
int RunCompressPlateSetDialog(QWidget* parent) {
  CCompressPlateSetDlg dialog(parent);
  return dialog.DoModal();
}

}  // namespace receiving
