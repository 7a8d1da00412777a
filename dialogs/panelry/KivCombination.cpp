// The combination of replicate slides. The slides must be single-channel
// prints of one batch with the same samples, element count, calibration
// group and biologics status; their elements are paired by location, and
// each position of the new slide holds the replicates' mean calibrated
// signal and their standard deviation. The new slide row and its element
// rows are one transaction, so a failure leaves no slide behind.
#include "dialogs/panelry/KivCombination.h"

#include <QPointer>
#include <cmath>
#include <cstdio>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "dialogs/Panelry.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// The wait message is taken down on every way out of a run.
class WaitMessage {
 public:
  WaitMessage() { pausewin::DisplayPausewin("Creating Combined KIV ...", nullptr); }
  ~WaitMessage() { Down(); }
  // The flag makes the window go down once per object, so an early call to Down leaves the
  // destructor nothing to do.
  void Down() {
    if (up_) pausewin::KillPausewin();
    up_ = false;
  }

 private:
  bool up_ = true;
};

// Template 221.
const DialogTemplate kCombinationTemplate{
    "Kiv Group Combination",
    0,
    0,
    {{IDC_KIVCOMB_GROUP, ControlKind::Label, "group name"},
     {IDC_KIVCOMB_METHOD, ControlKind::GroupBox, "Combination Method"},
     {IDC_KIVCOMB_ARITHMETIC, ControlKind::RadioButton, "Arithmetic Mean", platform::ui::Group, IDC_KIVCOMB_METHOD},
     {IDC_KIVCOMB_GEOMETRIC, ControlKind::RadioButton, "Geometrical Mean", 0, IDC_KIVCOMB_METHOD},
     {IDC_STATIC, ControlKind::Label, "KIV notes"},
     {IDC_KIVCOMB_NOTES, ControlKind::MultiLineEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Create new Kiv"},
     {IDC_KIVCOMB_CREATE, ControlKind::DefaultButton, "Create"},
     {IDC_STATIC, ControlKind::Label, "Created KIV number"},
     {IDC_KIVCOMB_CREATED, ControlKind::Label, ""},
     {IDC_KIVCOMB_DONE, ControlKind::PushButton, "Done"}}};

// Holds the one combination dialog. The QPointer turns null by itself when the dialog object is
// deleted, so the two functions at the end never work on a dangling pointer.
QPointer<CKivCombinationDlg>& TheDialog() {
  static QPointer<CKivCombinationDlg> dialog;
  return dialog;
}

}  // namespace

void CKivCombiner::SetSlides(int32_t groupId, const std::vector<int32_t>& slideIds) {
  groupId_ = groupId;
  slideIds_ = slideIds;
}

// Takes the first slide as the reference and compares the others with it, so slides_ must not be
// empty; Combine sees to that. On success it also builds the head of the new slide in result_,
// while a refusal leaves result_ untouched.
bool CKivCombiner::CheckEligible() {
  const CKivEl& ref = slides_.front();
  // Each row pairs a member pointer with the message shown when that field differs. The rows are
  // tried in order, so a slide that differs in batch and probe is reported for its batch only.
  const struct {
    int32_t CKivEl::*field;
    const char* message;
  } tests[] = {
      {&CKivEl::BatchID, "Only Kivs from the same batch may be combined"},
      {&CKivEl::Probe1ID, "Only Kivs with the same Oligo probe may be combined"},
      {&CKivEl::Probe2ID, "Only Kivs with the same Signal probe may be combined"},
      {&CKivEl::NumElements, "Only Kivs with the same number of elements may be combined"},
      {&CKivEl::CalibGeneGroupID, "Only Kivs with the same CalibGeneGroupID may be combined"},
      {&CKivEl::BiologicsStatusId, "Only Kivs with the same BiologicsStatusId may be combined"},
  };
  for (const CKivEl& kiv : slides_) {
    // Tested before the table and for the reference slide too, since comparing the slides with
    // each other would let a set of equal but unsuitable slides pass.
    if (kiv.TechnologyTypeID != 1) {
      shared::Warning("Only Single Channel Kivs may be combined");
      return false;
    }
    for (const auto& t : tests)
      if (kiv.*t.field != ref.*t.field) {
        shared::Warning(t.message);
        return false;
      }
  }
  // Only the compared fields and the group come from the input. The rest are fixed neutral values
  // such as a coefficient of 1.0, because the signals averaged later are already calibrated.
  CKivEl r;
  r.BatchID = ref.BatchID;
  r.Probe1ID = ref.Probe1ID;
  r.Probe2ID = ref.Probe2ID;
  r.NumElements = ref.NumElements;
  r.CalibGeneGroupID = ref.CalibGeneGroupID;
  r.BiologicsStatusId = ref.BiologicsStatusId;
  r.CalibCoeff = 1.0;
  r.MinSTB = 1.0;
  r.MinCoverage = 100;
  r.STBMultiplier = 1.0;
  r.Name = "no name";
  r.TechnologyTypeID = 1;
  r.TechnologyRelease = 1;
  r.Confidence = 1000;
  r.CombinationGroupID = groupId_;
  r.NumCombinedItems = static_cast<int32_t>(slides_.size());
  // The chosen method is recorded, so that the row counts as combined.
  r.CombinationMethodID = method_;
  r.IsCombined = true;
  result_ = std::move(r);
  return true;
}

// Position j of every slide must hold the reference slide's j-th location;
// a slide without it is refused rather than averaged with another element.
bool CKivCombiner::PairElements() {
  // The reference slide decides how many positions are compared. ComputeElements works out the
  // same number in the same way, and the two must stay alike because it indexes the other slides
  // without a check.
  const CKivEl& ref = slides_.front();
  // The smaller of the rows read and the stated count is used: 96 rows with a count of 90 give 90
  // positions. A negative count is turned into 0 first, as the cast to size_t would make it huge.
  const std::size_t positions =
      std::min(ref.Elements.size(), static_cast<std::size_t>(ref.NumElements > 0 ? ref.NumElements : 0));
  for (const CKivEl& kiv : slides_)
    for (std::size_t j = 0; j < positions; ++j)
      if (j >= kiv.Elements.size() || kiv.Elements[j].Location != ref.Elements[j].Location) {
        // snprintf cuts the text at the buffer's size, so a long barcode shortens the message and
        // can't overrun it.
        char text[160];
        std::snprintf(text, sizeof text, "KIV %s has no element at location %d.", kiv.Barcode.c_str(),
                      static_cast<int>(ref.Elements[j].Location));
        shared::Warning(text);
        return false;
      }
  return true;
}

// Must run after CheckEligible, which replaces result_, and after PairElements, which proves that
// every slide has an element at each position used here.
void CKivCombiner::ComputeElements() {
  const CKivEl& ref = slides_.front();
  const std::size_t positions =
      std::min(ref.Elements.size(), static_cast<std::size_t>(ref.NumElements > 0 ? ref.NumElements : 0));
  result_.Elements.reserve(positions);
  CStatAccumulator stats;
  for (std::size_t j = 0; j < positions; ++j) {
    const KivElmValues& key = ref.Elements[j];
    // One accumulator serves all positions, so it is emptied before each; otherwise the replicates
    // of earlier positions would enter the mean.
    stats.Reset();
    for (const CKivEl& kiv : slides_) {
      const int32_t signal = kiv.Elements[j].P2CalibSignal;
      if (method_ == kCombineGeometric)
        stats.AddLog(signal);
      else
        stats.Add(signal);
    }
    if (method_ == kCombineGeometric)
      stats.ComputeGeometric();
    else
      stats.Compute();
    KivElmValues e;
    // Location and plate origin are copied from the reference slide. Only the location has been
    // compared across the slides, so the plate and well are those of the first one.
    e.Location = key.Location;
    e.PlateID = key.PlateID;
    e.PlateIndex = key.PlateIndex;
    e.WellID = key.WellID;
    // The mean is cut toward zero, not rounded: signals 100 and 101 give 100.5 and are stored as
    // 100. A position where nothing was counted gets 0.
    e.P2CalibSignal = static_cast<int32_t>(std::trunc(stats.Count > 0 ? stats.Mean : 0.0));
    e.Confidence = 1000;
    // Despite its name, this field receives the standard deviation, not its square.
    e.Variance = stats.Count > 0 ? stats.StdDev : 0.0;
    result_.Elements.push_back(e);
  }
}

// Writes the slide row, its timestamp and its elements in one transaction. The result codes tell a
// failure up to the timestamp from one while writing elements or committing.
int CKivCombiner::CreateSlide() {
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) return kCombineSlideNotCreated;
  const std::string& databases = Config().database;
  // The wait window is taken down before the error box opens, so that it does not stay up while
  // the user reads the message.
  auto fail = [&db](const std::string& text, int code) {
    db.Rollback();
    db.Close();
    pausewin::KillPausewin();
    shared::Error(text, "Arrabel");
    return code;
  };
  auto aborted = [&db, &fail] {
    // The database's message is copied into the argument before fail runs, so the rollback can't
    // replace it.
    return fail("Creation of KIVs failed. Aborted.\n" + db.LastException().m_strError, kCombineSlideNotCreated);
  };
  if (!db.BeginTrans()) return aborted();
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumKivs", 1, databases);
  if (id <= 0) return aborted();
  // The number and barcode go into a copy. result_ receives them only after the commit, so
  // Result() gives no barcode for a slide that was rolled back.
  CKivEl row = result_;
  row.NumericID = static_cast<int32_t>(id);
  row.Barcode = Common::BuildBarcode(Config().customerId, id, "2");
  row.Active = 1;
  row.Class = 0;
  row.Tag = -10;
  if (!db.ExecuteSQL(shared::FormatSQL(row.InsertStatement(), databases))) return aborted();
  ledgerin::CTimestamp stamp;
  if (ledgerin::InsertTimestamp(db.hdbc(), databases, "tblKivStats", std::to_string(id), 1, stamp) != 1)
    return fail("KIV Record Insert failed: Database access error inserting timestamp.", kCombineSlideNotCreated);
  pausewin::KillPausewin();
  std::string error, state;
  if (row.WriteElements(db, error, state) != kKivElOk) {
    db.Rollback();
    db.Close();
    shared::Error(error, state.empty() ? nullptr : state.c_str());
    return kCombineElementsNotWritten;
  }
  if (!db.CommitTrans()) {
    // Saved first, because the rollback that follows may change the last exception.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error(text);
    return kCombineElementsNotWritten;
  }
  db.Close();
  result_.NumericID = row.NumericID;
  result_.Barcode = row.Barcode;
  result_.Active = 1;
  result_.Tag = -10;
  return kCombineOk;
}

// The steps depend on each other: read the slides, check them, read their elements, pair, compute,
// write. The checks come before the element read so that unsuitable slides are refused without
// loading their elements.
int CKivCombiner::Combine() {
  // Cleared before anything can fail, so that a second run from the same dialog does not show the
  // number, barcode or elements of the first.
  result_.Elements.clear();
  result_.NumericID = 0;
  result_.Barcode.clear();
  WaitMessage wait;
  slides_.clear();
  if (CKivEl::ReadKivs(slideIds_, slides_) != kKivElOk) return kCombineNotRead;
  if (slides_.empty()) {
    shared::Error("Error reading data from tblKiv");
    return kCombineNotRead;
  }
  if (!CheckEligible()) return kCombineNotEligible;
  for (CKivEl& kiv : slides_)
    if (kiv.ReadElements() != kKivElOk) return kCombineElementsNotRead;
  if (!PairElements()) return kCombineElementsNotRead;
  ComputeElements();
  return CreateSlide();
}

CKivCombinationDlg::CKivCombinationDlg(const std::string& groupName, QWidget* owner)
    : platform::ui::Dialog(kCombinationTemplate, owner), groupName_(groupName) {
  OnCommand(IDC_KIVCOMB_CREATE, [this] { CreateCombined(); });
  OnCommand(IDC_KIVCOMB_DONE, [this] { DestroyWindow(); });
}

bool CKivCombinationDlg::OnInitDialog() {
  platform::ui::Dialog::OnInitDialog();
  SetItemText(IDC_KIVCOMB_GROUP, groupName_);
  CheckRadioButton(IDC_KIVCOMB_ARITHMETIC, IDC_KIVCOMB_GEOMETRIC, IDC_KIVCOMB_ARITHMETIC);
  return true;
}

void CKivCombinationDlg::CreateCombined() {
  if (combiner_.SlideIds().empty()) {
    shared::Info("No kivs in the group to combine");
    return;
  }
  platform::WaitCursor wait;
  // Anything but the geometric button counts as arithmetic, which is also the choice preset in
  // OnInitDialog.
  combiner_.SetMethod(GetCheckedRadioButton(IDC_KIVCOMB_ARITHMETIC, IDC_KIVCOMB_GEOMETRIC) == IDC_KIVCOMB_GEOMETRIC
                          ? kCombineGeometric
                          : kCombineArithmetic);
  const int rc = combiner_.Combine();
  // Every failure code shows as the same word here; the checks and the write steps in the combiner
  // show their own messages.
  SetItemText(IDC_KIVCOMB_CREATED, rc == kCombineOk ? combiner_.Result().Barcode : "failed");
}

// Group name and slides are taken over only when a dialog is created. While one is open, the call
// brings it to the front as it is.
CKivCombinationDlg* OpenKivCombination(const std::string& groupId, const std::string& groupName,
                                       const std::vector<int32_t>& slideIds, QWidget* owner) {
  QPointer<CKivCombinationDlg>& dialog = TheDialog();
  if (!dialog || !dialog->IsWindow()) {
    dialog = new CKivCombinationDlg(groupName, owner);
    // atol reads the leading digits and gives 0 for text without any. The slides are set before
    // the window is created, so they are there when Create can first be pressed.
    dialog->Combiner().SetSlides(static_cast<int32_t>(std::atol(groupId.c_str())), slideIds);
    dialog->Create(owner);
  }
  dialog->show();
  dialog->raise();
  return dialog;
}

CKivCombinationDlg* OpenedKivCombination() {
  QPointer<CKivCombinationDlg>& dialog = TheDialog();
  return dialog && dialog->IsWindow() ? dialog.data() : nullptr;
}

}  // namespace panelry
