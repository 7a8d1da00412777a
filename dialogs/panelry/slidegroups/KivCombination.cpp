// The combination of replicate slides. The slides must be single-channel
// prints of one batch with the same samples, element count, calibration
// group and biologics status; their elements are paired by location, and
// each position of the new slide holds the replicates' mean calibrated
// signal and their standard deviation, computed by the server from the
// stored rows (reading them through the driver would take many times as
// long as writing the result). The new slide row and its element rows are
// one transaction, so a failure leaves no slide behind.
#include "dialogs/panelry/slidegroups/KivCombination.h"

#include <QPointer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

// The combined slide's computed element rows before they are stored.
constexpr const char* kCombinedTable = "#CombinedElements";

QPointer<CKivCombinationDlg>& TheDialog() {
  static QPointer<CKivCombinationDlg> dialog;
  return dialog;
}

}  // namespace

void CKivCombiner::SetSlides(int32_t groupId, const std::vector<int32_t>& slideIds) {
  groupId_ = groupId;
  slideIds_ = slideIds;
}

bool CKivCombiner::CheckEligible() {
  const CKivEl& ref = slides_.front();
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

// Every slide must hold each of the reference slide's positions (its first
// NumElements locations); a slide without one is refused rather than
// averaged with another element. Locations the reference lacks are not
// combined. Both element lists are in location order.
bool CKivCombiner::PairElements() {
  const CKivEl& ref = slides_.front();
  const std::size_t positions =
      std::min(ref.Elements.size(), static_cast<std::size_t>(ref.NumElements > 0 ? ref.NumElements : 0));
  for (const CKivEl& kiv : slides_) {
    std::size_t k = 0;
    for (std::size_t j = 0; j < positions; ++j) {
      const int32_t location = ref.Elements[j].Location;
      while (k < kiv.Elements.size() && kiv.Elements[k].Location < location) ++k;
      if (k >= kiv.Elements.size() || kiv.Elements[k].Location != location) {
        char text[160];
        std::snprintf(text, sizeof text, "KIV %s has no element at location %d.", kiv.Barcode.c_str(),
                      static_cast<int>(location));
        shared::Warning(text);
        return false;
      }
    }
  }
  return true;
}

// The slides' elements could not be paired (or read, with the driver's
// text): the elements are read here to name the first slide and location
// that differ.
int CKivCombiner::RefusePairing(const std::string& error) {
  if (!error.empty()) {
    shared::Error("Error reading data from tblKiv\n" + error);
    return kCombineElementsNotRead;
  }
  for (CKivEl& kiv : slides_)
    if (kiv.ReadElements() != kKivElOk) return kCombineElementsNotRead;
  // Rows that changed meanwhile leave nothing to name.
  if (PairElements()) shared::Error("Error reading data from tblKiv");
  for (CKivEl& kiv : slides_) kiv.Elements.clear();
  return kCombineElementsNotRead;
}

// The positions are the reference slide's first NumElements locations, up
// to lastLocation_. Whether every slide holds them all shows in the row
// count of the combined elements, which join the slides by location.
// kCombineOk, or kCombineElementsNotRead with the driver's text.
int CKivCombiner::CheckPositions(shared::CDatabase& db, std::string& error) {
  positions_ = 0;
  lastLocation_ = 0;
  const CKivEl& ref = slides_.front();
  if (ref.NumElements <= 0) return kCombineOk;
  const std::string& databases = Config().database;
  const std::string refId = std::to_string(ref.NumericID);
  long long count = 0;
  // The count and the highest location that sql answers; false with the
  // driver's text.
  auto read = [&](const std::string& sql) {
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
      error = rs.LastException().m_strError;
      return false;
    }
    if (rs.IsEOF()) return true;
    std::string total, last;
    if (!rs.GetFieldValue(0, total) || !rs.GetFieldValue(1, last)) {
      error = rs.LastException().m_strError;
      return false;
    }
    count = std::atoll(total.c_str());
    lastLocation_ = static_cast<int32_t>(std::atol(last.c_str()));
    return true;
  };
  // Usually every element row is a position; otherwise the last position is
  // the NumElements-th location.
  if (!read(shared::FormatSQL("SELECT COUNT(*), MAX(Location) FROM &1.tblElement WHERE KivID = " + refId, databases)))
    return kCombineElementsNotRead;
  if (count > ref.NumElements &&
      !read(shared::FormatSQL("SELECT COUNT(*), MAX(Location) FROM (SELECT TOP " + std::to_string(ref.NumElements) +
                                  " Location FROM &1.tblElement WHERE KivID = " + refId + " ORDER BY Location) t",
                              databases)))
    return kCombineElementsNotRead;
  positions_ = count;
  return kCombineOk;
}

// The combined slide's element rows (key, signal, deviation) computed by
// the server, into the temporary table or, for exactSquares, as a query:
// each position joins the reference slide's element with every other
// slide's element at its location (a slide without it drops the position,
// which the caller sees in the row count). The mean and deviation repeat
// CStatAccumulator's arithmetic in double precision: sums of integers are
// exact while the squares stay below 2^53, which the fast form keeps to;
// the other form sums the squares exactly and wraps them as the
// accumulator's 64-bit sums do.
std::string CKivCombiner::CombinedElements(bool exactSquares) const {
  const bool geometric = method_ == kCombineGeometric;
  std::string joins, values, count, sum, squares, exact;
  for (std::size_t k = 0; k < slides_.size(); ++k) {
    const std::string id = std::to_string(slides_[k].NumericID);
    const std::string e = "e" + std::to_string(k), v = "v" + std::to_string(k), x = "x" + std::to_string(k);
    const std::string plus = k ? " + " : "";
    if (k)
      joins += " JOIN &1.tblElement " + e + " ON " + e + ".KivID = " + id + " AND " + e + ".Location = e0.Location";
    const std::string signal = e + ".P2CalibSignal";
    if (geometric) {
      // ln(x) in units of 0.0001 truncated (x >= 1), only for x above 0.
      values += ", CASE WHEN " + signal + " > 0 THEN FLOOR(LN(CAST(" + signal + " AS float)) * 10000) END AS " + v;
      count += plus + "CASE WHEN " + v + " IS NULL THEN 0 ELSE 1 END";
      sum += plus + "COALESCE(" + v + ", 0)";
      squares += plus + "COALESCE(" + v + " * " + v + ", 0)";
    } else {
      values += ", CAST(COALESCE(" + signal + ", 0) AS float) AS " + v;
      sum += plus + v;
      squares += plus + v + " * " + v;
      if (exactSquares) {
        values += ", CAST(COALESCE(" + signal + ", 0) AS decimal(38, 0)) AS " + x;
        exact += plus + x + " * " + x;
      }
    }
  }
  if (!geometric) count = std::to_string(slides_.size());
  const std::string q =
      exactSquares ? "CAST((" + exact + " + 9223372036854775808) % 18446744073709551616 - 9223372036854775808 AS float)"
                   : squares;
  const std::string pairs =
      "SELECT e0.Location, COALESCE(e0.PlateID, 0) AS PlateKey, COALESCE(e0.PlateIndex, 0) AS IndexKey, "
      "COALESCE(e0.WellID, 0) AS WellKey" +
      values + " FROM &1.tblElement e0" + joins + " WHERE e0.KivID = " + std::to_string(slides_.front().NumericID) +
      " AND e0.Location <= " + std::to_string(lastLocation_);
  const std::string sums = "SELECT Location, PlateKey, IndexKey, WellKey, CAST(" + count + " AS float) AS n, " + sum +
                           " AS s, " + q + " AS q, " + squares + " AS fq FROM (" + pairs + ") p";
  const std::string mean =
      "SELECT Location, PlateKey, IndexKey, WellKey, n, q, CASE WHEN n > 0 THEN s / n ELSE 0 END AS m FROM (" + sums +
      ") g" +
      (geometric      ? ""
       : exactSquares ? " WHERE fq >= 9007199254740992"
                      : " WHERE fq < 9007199254740992");
  const std::string moments =
      "SELECT Location, PlateKey, IndexKey, WellKey, n, m, CASE WHEN n > 0 THEN SQRT(CASE WHEN q / n - m * m > 0 "
      "THEN q / n - m * m ELSE 0 END) ELSE 0 END AS d FROM (" +
      mean + ") h";
  const std::string signal =
      geometric ? "CAST(FLOOR(CASE WHEN n > 0 THEN EXP(m * CAST(0.0001 AS float)) ELSE 0 END) AS integer)"
                : "CAST(CASE WHEN m < 0 THEN CEILING(m) ELSE FLOOR(m) END AS integer)";
  const std::string deviation =
      geometric ? "CAST(FLOOR(CASE WHEN n > 0 THEN EXP(d * CAST(0.0001 AS float)) ELSE 0 END) AS integer)"
                : "CAST(FLOOR(d) AS integer)";
  return "SELECT Location, PlateKey, IndexKey, WellKey, " + signal + " AS Signal, " + deviation + " AS Deviation" +
         (exactSquares ? " FROM (" : " INTO " + std::string(kCombinedTable) + " FROM (") + moments + ") i";
}

// The element rows of the new slide, on the slide row's connection inside
// its transaction: kCombineOk; kCombineElementsNotWritten with the driver's
// text; kCombineElementsNotRead when a slide lacks a position's location.
// The rows are computed into a temporary table first: the server may
// compute a query that only creates a table with its parallel workers, and
// the element rows then go in in location order, which the key's index
// takes fastest.
int CKivCombiner::WriteElements(shared::CDatabase& db, int32_t slideId, std::string& error, std::string& state) {
  if (positions_ == 0) return kCombineOk;
  const std::string& databases = Config().database;
  auto failed = [&] {
    error = db.LastException().m_strError;
    state = db.LastException().m_strState;
    return kCombineElementsNotWritten;
  };
  if (!db.ExecuteSQL(shared::FormatSQL(CombinedElements(false), databases))) return failed();
  long long computed = db.LastRowCount();
  if (computed < positions_ && method_ != kCombineGeometric) {
    if (!db.ExecuteSQL(
            shared::FormatSQL("INSERT INTO " + std::string(kCombinedTable) + " " + CombinedElements(true), databases)))
      return failed();
    computed += db.LastRowCount();
  }
  if (computed != positions_) return kCombineElementsNotRead;
  // Every column but the key and the two statistics is the stored form of
  // the combined element's fixed values.
  KivElmValues fixed;
  fixed.Confidence = 1000;
  KivElmRecord row = KivElmRecord::Stored(fixed, slideId);
  std::string select;
  for (const KivElmRecord::Column& c : row.InsertFields()) {
    std::string value;
    if (c.value == &row.Location)
      value = "Location";
    else if (c.value == &row.PlateID)
      value = "PlateKey";
    else if (c.value == &row.PlateIndex)
      value = "IndexKey";
    else if (c.value == &row.WellID)
      value = "WellKey";
    else if (c.value == &row.P2CalibSignal)
      value = "Signal";
    else if (c.value == &row.Variance)
      value = "Deviation";
    else
      value = c.length && *c.length == SQL_NULL_DATA ? "NULL" : std::to_string(*c.value);
    select += (select.empty() ? "" : ", ") + value;
  }
  if (!db.ExecuteSQL(shared::FormatSQL(std::string("INSERT INTO &1.tblElement (") + KivElmRecord::InsertColumns() +
                                           ") SELECT " + select + " FROM " + kCombinedTable + " ORDER BY Location",
                                       databases)) ||
      !db.ExecuteSQL(std::string("DROP TABLE ") + kCombinedTable))
    return failed();
  return kCombineOk;
}

int CKivCombiner::CreateSlide() {
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) return kCombineSlideNotCreated;
  const std::string& databases = Config().database;
  // The reference's positions first; a slide lacking one of them is found
  // by the element insert, whose transaction is then rolled back.
  std::string error, state;
  if (CheckPositions(db, error) != kCombineOk) {
    db.Close();
    return RefusePairing(error);
  }
  auto fail = [&db](const std::string& text, int code) {
    db.Rollback();
    db.Close();
    pausewin::KillPausewin();
    shared::Error(text, "Arrabel");
    return code;
  };
  auto aborted = [&db, &fail] {
    return fail("Creation of KIVs failed. Aborted.\n" + db.LastException().m_strError, kCombineSlideNotCreated);
  };
  if (!db.BeginTrans()) return aborted();
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumKivs", 1, databases);
  if (id <= 0) return aborted();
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
  const int written = WriteElements(db, row.NumericID, error, state);
  if (written != kCombineOk) {
    db.Rollback();
    db.Close();
    if (written == kCombineElementsNotRead) return RefusePairing(error);
    shared::Error(error, state.empty() ? nullptr : state.c_str());
    return written;
  }
  if (!db.CommitTrans()) {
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

int CKivCombiner::Combine() {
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
  combiner_.SetMethod(GetCheckedRadioButton(IDC_KIVCOMB_ARITHMETIC, IDC_KIVCOMB_GEOMETRIC) == IDC_KIVCOMB_GEOMETRIC
                          ? kCombineGeometric
                          : kCombineArithmetic);
  const int rc = combiner_.Combine();
  SetItemText(IDC_KIVCOMB_CREATED, rc == kCombineOk ? combiner_.Result().Barcode : "failed");
}

CKivCombinationDlg* OpenKivCombination(const std::string& groupId, const std::string& groupName,
                                       const std::vector<int32_t>& slideIds, QWidget* owner) {
  QPointer<CKivCombinationDlg>& dialog = TheDialog();
  if (!dialog || !dialog->IsWindow()) {
    dialog = new CKivCombinationDlg(groupName, owner);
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
