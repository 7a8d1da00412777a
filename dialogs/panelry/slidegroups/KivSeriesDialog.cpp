// The slide series dialog: the intervals and units of a slide group's
// members, checked as one series of states or one series of times and
// stored with their times in seconds; the graph of the series and its
// gene-cluster export. The export writes one field per slide of the series
// in series order, so that a location one slide lacks keeps every other
// value under its own time.
#include "dialogs/panelry/slidegroups/KivSeries.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Loads the members of one slide group into a grid, lets the user edit each interval and unit, and
// stores them with a time in seconds. Grid order is the series order: LoadRows fills it by
// KIVIndex, Save checks state numbers against it, and Columns turns it into the export's columns.
// Programmatic changes run with loading_ raised, so that the change handlers do not count them as
// the user's edits. Graph and Export first pass through SaveQuestion, because both work from what
// the database holds.
constexpr const char* kSeriesUnits = "<series>";
constexpr const char* kExportCaption = "Time Series Export";
constexpr int kSeriesHelp = 25;

// Template 164.
const DialogTemplate kSeriesTemplate{
    "KIV Series",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "KIV Group"},
     {IDC_KIVSERIES_GROUP, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "KIV Count"},
     {IDC_KIVSERIES_COUNT, ControlKind::ReadOnlyEdit, ""},
     {IDC_KIVSERIES_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {2001, ControlKind::GroupBox, "Interval"},
     {IDC_STATIC, ControlKind::Label, "Start Time", 0, 2001},
     {IDC_KIVSERIES_START, ControlKind::Edit, "", 0, 2001},
     {IDC_STATIC, ControlKind::Label, "Time Increment", 0, 2001},
     {IDC_KIVSERIES_INCREMENT, ControlKind::Edit, "", 0, 2001},
     {IDC_KIVSERIES_UPDATEINTERVAL, ControlKind::PushButton, "Update Interval", 0, 2001},
     {2002, ControlKind::GroupBox, "Units"},
     {IDC_KIVSERIES_UNITS, ControlKind::DropDownList, "", 0, 2002},
     {IDC_KIVSERIES_UPDATEUNITS, ControlKind::PushButton, "Update Units", 0, 2002},
     {IDC_STATIC, ControlKind::Label, "Notes"},
     {IDC_KIVSERIES_NOTES, ControlKind::MultiLineEdit, ""},
     {2003, ControlKind::GroupBox, "Gene Expression Profiling"},
     {IDC_STATIC, ControlKind::Label, "Gene Group", 0, 2003},
     {IDC_KIVSERIES_GENEGROUP, ControlKind::Custom, "", 0, 2003, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_KIVSERIES_GRAPH, ControlKind::PushButton, "&Graph", 0, 2003},
     {IDC_KIVSERIES_EXPORT, ControlKind::PushButton, "&Export", 0, 2003},
     {IDC_KIVSERIES_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_KIVSERIES_APPLY, ControlKind::PushButton, "&Apply"}}};

bool SameText(const std::string& a, const std::string& b) {
  return shared::_StringCompare(a, b, false);
}

// Empty text fails too, and so do signs and decimal points. Save relies on this: a row with a unit
// but no interval is caught by the same test as a row with letters in it.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The 32 characters are ample for the callers here, since TransformClusterValue clamps its number
// to the range -100 to 100 before formatting.
std::string Formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// The number is multiplied by its unit's factor, so "2" with "hours" gives 2 * 3600 = 7200. A
// series state has factor 1 and keeps its own number: state 3 is stored as time 3, which makes
// states sort by the same Time column as real times.
long SeriesSeconds(const std::string& interval, const std::string& units) {
  const std::string i = Trimmed(interval);
  if (i.empty()) return 0;
  const struct {
    const char* unit;
    long factor;
  } factors[] = {{"seconds", 1},  {"minutes", 60},   {"hours", 3600},
                 {"days", 86400}, {"weeks", 604800}, {kSeriesUnits, 1}};
  // The table must hold every name in kSeriesUnitNames. A unit offered by the dialog but absent
  // here would fall through to the 0 below and lose its place in the time order.
  for (const auto& f : factors)
    if (SameText(Trimmed(units), f.unit)) return std::atol(i.c_str()) * f.factor;
  return 0;
}

// Stored values are tenths: "20" becomes 2.0 before any transform. The sign is kept apart from the
// size in s, so that a negative ratio can be transformed like a positive one and get its sign
// back.
std::string TransformClusterValue(const std::string& stored, int transform) {
  const std::string text = Trimmed(stored);
  if (text.empty()) return {};
  // The clamp works after the scaling, so a stored "1500" is 150.0 and is written as if it were
  // 100.0.
  const double v = std::clamp(std::atof(text.c_str()) * 0.1, -100.0, 100.0);
  const double s = v > 0 ? 1.0 : -1.0;
  switch (transform) {
    case 0:
      // The logarithm of 0 has no value to write: the field stays empty.
      if (s * v <= 0) return {};
      // The natural logarithm is taken of the size and then signed: "20" gives +0.693 and "-20"
      // gives -0.693. A size below 1 flips the sign, so "5", which is 0.5, gives -0.693.
      return Formatted("%+.3f", s * std::log(s * v));
    case 1:
      // One is taken off the size on either side, so 2.0 becomes +1.0 and -2.0 becomes -1.0.
      return Formatted("%+.1f", v - s);
    default:
      return Formatted("%+.1f", v);
  }
}

// Streams one query into lines. Rows arrive sorted by location, the values of the current location
// gather in fields, and a change of location writes the finished line. The caller owns the file
// and closes it whatever is returned.
int WriteGeneClusterExport(std::FILE* file, int32_t groupId, int32_t geneGroupId,
                           const std::vector<SeriesColumn>& columns, int transform, std::string& error) {
  shared::CDatabase db;
  db.SetQueryTimeout(900);
  if (!db.OpenEx(Config().connect)) {
    error = db.LastException().m_strError;
    return -2;
  }
  // Dirty reads are asked for; the server reads committed rows.
  shared::SetTransactionLocking(db.hdbc(), 0);
  std::string sql =
      "SELECT Gene.CloneID, Element.Location, Gene.Name, Element.CalibDiffExpr, Dtls.KivID FROM &1.tblElement "
      "Element, &1.tblKivGroupDtls Dtls, &1.tblWell Well, &1.tblGene Gene";
  // The gene group's table joins the query only together with its conditions further down. Listing
  // it without them would pair each row with every row of that table.
  if (geneGroupId != 0) sql += ", &1.tblGeneGroupDtls GeneGroupDtls";
  sql += " WHERE Dtls.KivGroupID = " + std::to_string(groupId) +
         " AND Element.KivID = Dtls.KivID AND Well.PlateID = Element.PlateID AND Well.WellID = Element.WellID AND "
         "Gene.NumericID = Well.GeneID";
  if (geneGroupId != 0)
    sql += " AND GeneGroupDtls.GeneGroupID = " + std::to_string(geneGroupId) +
           " AND GeneGroupDtls.GeneID = Gene.NumericID";
  // The loop below starts a new line whenever the location changes, so the rows of one location
  // must arrive together. Without this order a location would be split over several lines.
  sql += " ORDER BY location, Time";
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, Config().database))) {
    error = rs.LastException().m_strError;
    db.Close();
    return -1;
  }
  // Each value goes under its own slide's heading: a slide without a row at
  // a location leaves its field empty rather than shifting the later ones.
  std::map<int32_t, std::size_t> columnOf;
  // emplace keeps the first entry, so a slide listed twice in columns gets its values under the
  // first of its headings.
  for (std::size_t c = 0; c < columns.size(); ++c) columnOf.emplace(columns[c].kivId, c);
  // Tested before the header is composed, so that a result without rows returns 0 with the file
  // untouched.
  if (rs.IsEOF()) {
    rs.Close();
    db.Close();
    return 0;
  }
  // The heading of a state reads "State 3" and that of a time "2 hours". The columns follow the
  // given vector, the same order in which fields is indexed.
  std::string text = "CloneID\tNAME";
  for (const SeriesColumn& c : columns)
    text += SameText(Trimmed(c.units), kSeriesUnits) ? "\tState " + c.interval : "\t" + c.interval + " " + c.units;
  text += "\r\n";
  std::string location, clone, name, value, kiv;
  std::vector<std::string> fields(columns.size());
  bool open = false;
  // Writes the line gathered so far and empties the fields for the next location, so that no value
  // carries over. It does nothing until a first row has been read.
  auto endLine = [&] {
    if (!open) return;
    text += Trimmed(clone) + "\t" + Trimmed(name);
    for (std::string& f : fields) {
      text += "\t" + f;
      f.clear();
    }
    text += "\r\n";
  };
  bool ok = true;
  // Each row is read by column index: 0 clone, 1 location, 2 gene name, 3 value, 4 slide. Changing
  // the SELECT list means changing these numbers too.
  while (!rs.IsEOF()) {
    std::string rowLocation;
    ok =
        rs.GetFieldValue(short{1}, rowLocation) && rs.GetFieldValue(short{3}, value) && rs.GetFieldValue(short{4}, kiv);
    if (!ok) break;
    if (!open || rowLocation != location) {
      // The finished line has to go out before the clone and name are read, since endLine still
      // uses those of the previous location.
      endLine();
      location = rowLocation;
      ok = rs.GetFieldValue(short{0}, clone) && rs.GetFieldValue(short{2}, name);
      if (!ok) break;
      open = true;
    }
    const auto column = columnOf.find(static_cast<int32_t>(std::atol(kiv.c_str())));
    // A row whose slide is not among the columns is passed over; its location still gets a line.
    if (column != columnOf.end()) fields[column->second] = TransformClusterValue(value, transform);
    // MoveNext returning false is normal at the end of the rows. It counts as an error only when
    // the end has not been reached.
    if (!rs.MoveNext() && !rs.IsEOF()) {
      ok = false;
      break;
    }
    // Text goes to the file in pieces of a little over 1 MiB to bound the memory used. The line
    // being gathered is unaffected, because its values sit in fields and not yet in text.
    if (text.size() > (1u << 20)) {
      std::fwrite(text.data(), 1, text.size(), file);
      text.clear();
    }
  }
  if (!ok) {
    error = rs.LastException().m_strError;
    rs.Close();
    db.Close();
    return -2;
  }
  // The last location has no following row to trigger its line, so it is written here.
  endLine();
  std::fwrite(text.data(), 1, text.size(), file);
  rs.Close();
  db.Close();
  return 1;
}

// The group id is reduced to its leading number and written back as decimal text, the form in
// which the queries below append it. An id of 0 becomes empty text, which LoadRows,
// SetControlStates and Save take as "no group".
CKivSeriesDlg::CKivSeriesDlg(const std::string& groupId, const std::string& groupName, QWidget* parent)
    : CBaseDlg(kSeriesTemplate, parent),
      groupId_(std::to_string(LeadingId(groupId))),
      groupName_(groupName),
      geneGroups_(std::make_unique<hostrel::CDBQueryResults>()) {
  if (groupId_ == "0") groupId_.clear();
  // The changed mark is cleared only after a successful Save; a refused one leaves Apply enabled
  // for another try.
  OnCommand(IDC_KIVSERIES_APPLY, [this] {
    if (Save()) SetModified(0);
  });
  OnCommand(IDC_KIVSERIES_CLOSE, [this] { Close(); });
  OnCommand(IDC_KIVSERIES_UPDATEINTERVAL, [this] { UpdateInterval(); });
  OnCommand(IDC_KIVSERIES_UPDATEUNITS, [this] { UpdateUnits(); });
  OnCommand(IDC_KIVSERIES_GRAPH, [this] { Graph(); });
  OnCommand(IDC_KIVSERIES_EXPORT, [this] { Export(); });
  // LoadRows sets the notes itself while loading_ is raised, and that must not count as an edit.
  OnChange(IDC_KIVSERIES_NOTES, [this] {
    if (!loading_) SetModified(1);
  });
  SetHelpContext(kSeriesHelp, &HelpFile);
}

CKivSeriesDlg::~CKivSeriesDlg() {
  // The gene group query was started with this dialog as its receiver, so its results are reset
  // while the dialog's members still exist.
  geneGroups_->Reset();
}

hostrel::CSSDBGrid* CKivSeriesDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_KIVSERIES_GRID);
}

// The whole setup runs with loading_ raised. It is a counter rather than a flag because LoadRows
// raises and lowers it again inside.
bool CKivSeriesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  caption_ = Title();
  hostrel::CSSDBGrid* grid = Grid();
  if (grid) {
    // The captions follow the SELECT list of LoadRows, which joins its eight fields in the same
    // order. Interval and Units must stay at 5 and 6, the values of kSeriesIntervalColumn and
    // kSeriesUnitsColumn.
    int column = 0;
    for (const char* caption :
         {"ID", "Barcode", "KIV Type", "Probe1 Name", "Probe2 Name", "Interval", "Units", "Batch ID"}) {
      hostrel::AddColumn(grid, caption, column == 0 || column == 7 ? 0 : 1, -1, -1);
      // The first five columns describe the slide and stay locked. SetControlStates locks or opens
      // Interval and Units later, once the user's rights are known.
      if (column < kSeriesIntervalColumn) hostrel::LockGridColumn(grid, column, 1);
      ++column;
    }
    QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
      if (!loading_) SetModified(1);
    });
  }
  SetUpRowCombo(ItemAs<hostrel::CSSDBCombo>(IDC_KIVSERIES_GENEGROUP), {"ID", "Name"}, "Column 1");
  if (hostrel::CSSDBCombo* genes = ItemAs<hostrel::CSSDBCombo>(IDC_KIVSERIES_GENEGROUP))
    QObject::connect(genes->Table(), &QTableView::clicked, this, [this] { ChooseGeneGroup(); });
  // Both buttons wait for ChooseGeneGroup, which enables them according to the row picked.
  EnableItem(IDC_KIVSERIES_GRAPH, false);
  EnableItem(IDC_KIVSERIES_EXPORT, false);
  const std::string user = std::to_string(ledgerin::GetCurrentUserId());
  // The list of the user's own and the shared gene groups loads in the background; OnQueryDone
  // fills the combo when it arrives.
  geneGroups_->ASyncOpen(
      Config().database,
      "SELECT NumericID, Name FROM &1.tblGeneGroup WHERE OwnerID = " + user + " OR Shared = 1 ORDER BY NumericID DESC",
      nullptr, this);
  LoadRows();
  SetItemText(IDC_KIVSERIES_GROUP, groupName_);
  LimitText(IDC_KIVSERIES_NOTES, 255);
  LimitText(IDC_KIVSERIES_START, 8);
  LimitText(IDC_KIVSERIES_INCREMENT, 8);
  for (const char* unit : kSeriesUnitNames) AddString(IDC_KIVSERIES_UNITS, unit);
  // Index 2 in kSeriesUnitNames is "hours", the unit proposed at first.
  SetCurSel(IDC_KIVSERIES_UNITS, 2);
  SetItemText(IDC_KIVSERIES_START, "1");
  SetItemText(IDC_KIVSERIES_INCREMENT, "1");
  // Stays false when there is no group or its owner cannot be read, so a failed query leaves the
  // dialog read-only for anyone but user 1.
  bool owner = false;
  if (!groupId_.empty()) {
    shared::CDatabase db;
    std::string ownerId;
    if (!db.OpenEx(Config().connect) ||
        !QueryScalarString(
            db,
            shared::FormatSQL("SELECT OwnerID FROM &1.tblKivGroup WHERE NumericID = " + groupId_, Config().database),
            ownerId))
      shared::Error("Database Error: " + db.LastException().m_strError, caption_.c_str());
    else
      owner = std::atol(Trimmed(ownerId).c_str()) == ledgerin::GetCurrentUserId();
    db.Close();
  }
  bool mayWrite = false;
  {
    ledgerin::GlobalConnectionUse global;
    mayWrite = ledgerin::VerifyPrivilege(Config().userId, "Write Access") == 1;
  }
  // User 1 counts as every group's owner, as the system always had it.
  readOnly_ = !mayWrite || !(owner || ledgerin::GetCurrentUserId() == 1);
  // Needs readOnly_, so it follows the two checks above.
  SetControlStates();
  --loading_;
  SetModified(0);
  return true;
}

// The print and export of the list, from anywhere in the dialog.
void CKivSeriesDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  GridOutputEntries entries;
  entries.grid = Grid();
  entries.printText = "Print KIV Timeseries...";
  entries.exportText = "Export KIV Timeseries...";
  AddGridOutputEntries(menu, entries);
  menu.exec(event->globalPos());
}

// Rebuilds the grid from the database in KIVIndex order. That order gives the row numbers their
// meaning, since Save expects state 1 in the first row, state 2 in the second and so on.
void CKivSeriesDlg::LoadRows() {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  ++loading_;
  while (grid->GetRows() > 0) grid->RemoveItem(0);
  std::string notes;
  if (!groupId_.empty()) {
    hostrel::CDBQueryResults rows;
    const std::string sql =
        "SELECT KIV.NumericID, KIV.Barcode, BatchType.Name, Probe1.Name, Probe2.Name, Dtls.Interval, Dtls.Units, "
        "Batch.Barcode FROM &1.tblKivGroupDtls Dtls JOIN &1.tblKiv KIV ON KIV.NumericID = Dtls.KivID LEFT OUTER JOIN "
        "&1.tblBatch Batch ON Batch.NumericID = KIV.BatchID LEFT OUTER JOIN &1.tblBatchType BatchType ON "
        "BatchType.NumericID = Batch.BatchTypeID LEFT OUTER JOIN &1.tblProbe Probe1 ON Probe1.NumericID = "
        "KIV.Probe1ID LEFT OUTER JOIN &1.tblProbe Probe2 ON Probe2.NumericID = KIV.Probe2ID WHERE Dtls.KivGroupID = " +
        groupId_ + " ORDER BY Dtls.KIVIndex";
    if (rows.Open(Config().database, sql)) {
      for (int r = 0; r < rows.NumRows(); ++r) {
        std::string line;
        // Fields are joined by tabs, which separate the cells of an added row. An empty field
        // still adds its tab and keeps the later cells in their columns.
        for (int c = 0; c < 8; ++c) line += (c ? "\t" : "") + Trimmed(rows.Get(r, c));
        hostrel::SSAddItem(grid, line.c_str(), -1);
      }
    } else {
      shared::Error("Database Error: " + rows.GetError(), caption_.c_str());
    }
    rows.Reset();
    shared::CDatabase db;
    if (db.OpenEx(Config().connect))
      QueryScalarString(
          db, shared::FormatSQL("SELECT Notes FROM &1.tblKivGroup WHERE NumericID = " + groupId_, Config().database),
          notes);
    db.Close();
  }
  SetItemText(IDC_KIVSERIES_COUNT, std::to_string(grid->GetRows()));
  SetItemText(IDC_KIVSERIES_NOTES, Trimmed(notes));
  --loading_;
}

// One condition governs every editing control: a reader, or a dialog without a group, may look at
// the series but not change it.
void CKivSeriesDlg::SetControlStates() {
  const bool locked = readOnly_ || groupId_.empty();
  SetItemReadOnly(IDC_KIVSERIES_NOTES, locked);
  SetItemReadOnly(IDC_KIVSERIES_START, locked);
  SetItemReadOnly(IDC_KIVSERIES_INCREMENT, locked);
  for (int id : {IDC_KIVSERIES_UPDATEUNITS, IDC_KIVSERIES_UPDATEINTERVAL, IDC_KIVSERIES_UNITS}) EnableItem(id, !locked);
  if (hostrel::CSSDBGrid* grid = Grid()) {
    hostrel::LockGridColumn(grid, kSeriesIntervalColumn, locked ? 1 : 0);
    hostrel::LockGridColumn(grid, kSeriesUnitsColumn, locked ? 1 : 0);
    hostrel::CSSColumn units = grid->GetColumns().Item(kSeriesUnitsColumn);
    // The list is emptied before it is filled, so that a second call does not offer each unit
    // twice.
    hostrel::RemoveColumnComboItems(grid, kSeriesUnitsColumn);
    units.SetStyle(locked ? 0 : 3);
    if (!locked)
      for (const char* unit : kSeriesUnitNames) units.AddItem(unit);
  }
}

void CKivSeriesDlg::SetModified(int modified) {
  modified_ = modified;
  EnableItem(IDC_KIVSERIES_APPLY, modified_ != 0);
}

void CKivSeriesDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Only the gene group query belongs to the combo; results of another query are ignored.
  if (results != geneGroups_.get()) return;
  hostrel::CSSDBCombo* combo = ItemAs<hostrel::CSSDBCombo>(IDC_KIVSERIES_GENEGROUP);
  if (!combo) return;
  while (combo->GetRows() > 0) combo->RemoveItem(0);
  // The row for all genes has an empty id before its tab. ChooseGeneGroup reads that as no group,
  // and the export then leaves out the restriction to one.
  hostrel::SSAddItem(combo, "\t<All genes>", -1);
  for (int r = 0; r < geneGroups_->NumRows(); ++r)
    hostrel::SSAddItem(combo, (Trimmed(geneGroups_->Get(r, 0)) + "\t" + Trimmed(geneGroups_->Get(r, 1))).c_str(), -1);
}

void CKivSeriesDlg::ChooseGeneGroup() {
  hostrel::CSSDBCombo* combo = ItemAs<hostrel::CSSDBCombo>(IDC_KIVSERIES_GENEGROUP);
  if (!combo || hostrel::GetComboRow(combo) < 0) return;
  geneGroupId_ = Trimmed(hostrel::GetComboText(combo, 0));
  // The graph needs a real gene group, while the export also works for all genes.
  EnableItem(IDC_KIVSERIES_GRAPH, LeadingId(geneGroupId_) != 0);
  EnableItem(IDC_KIVSERIES_EXPORT, true);
}

// Checks the form of what was typed first and missing entries last, so that a wrong entry gets its
// own message. A start of 0 is accepted but an increment of 0 is not, as it would give each row
// the same interval. The two results are set only on success.
bool CKivSeriesDlg::TakeStartAndIncrement(long& start, long& increment) {
  const std::string s = Trimmed(ItemText(IDC_KIVSERIES_START));
  const std::string i = Trimmed(ItemText(IDC_KIVSERIES_INCREMENT));
  if (!s.empty() && !AllDigits(s)) {
    shared::Warning("Start time must be an integer.", caption_.c_str());
    return false;
  }
  if (!i.empty() && (!AllDigits(i) || std::atol(i.c_str()) == 0)) {
    shared::Warning("Increment must be an integer.", caption_.c_str());
    return false;
  }
  if (s.empty() || i.empty()) {
    shared::Warning("Start time and increment must be specified before updating time interval information.",
                    caption_.c_str());
    return false;
  }
  start = std::atol(s.c_str());
  increment = std::atol(i.c_str());
  return true;
}

// Numbers the rows from the top: a start of 0 with an increment of 15 gives 0, 15, 30. It leaves
// the changed mark to its callers, because Save also uses it while storing.
void CKivSeriesDlg::Renumber(long start, long increment) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  long interval = start;
  for (long row = 0; row < grid->GetRows(); ++row, interval += increment)
    grid->SetCellText(row, kSeriesIntervalColumn, std::to_string(interval));
  hostrel::SetGridRow(grid, 0);
}

void CKivSeriesDlg::UpdateInterval() {
  long start = 0, increment = 0;
  if (!TakeStartAndIncrement(start, increment)) return;
  Renumber(start, increment);
  SetModified(1);
}

// Sets the chosen unit in each row and leaves the intervals as they are. Changing all rows at once
// avoids the mix of states and times that Save refuses.
void CKivSeriesDlg::UpdateUnits() {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  const std::string units = GetString(IDC_KIVSERIES_UNITS, GetCurSel(IDC_KIVSERIES_UNITS));
  for (long row = 0; row < grid->GetRows(); ++row) grid->SetCellText(row, kSeriesUnitsColumn, units);
  hostrel::SetGridRow(grid, 0);
  SetModified(1);
}

// Works in two passes: the first checks all rows without touching the database, the second writes
// them and the notes in one transaction. It does not clear the changed mark; the callers that stay
// open do that.
bool CKivSeriesDlg::Save() {
  platform::WaitCursor wait;
  hostrel::CSSDBGrid* grid = Grid();
  if (groupId_.empty() || !grid) return false;
  if (readOnly_) return false;
  bool outOfSequence = false;
  bool previousSeries = false;
  for (long row = 0; row < grid->GetRows(); ++row) {
    const std::string interval = Trimmed(grid->CellText(row, kSeriesIntervalColumn));
    const std::string units = Trimmed(grid->CellText(row, kSeriesUnitsColumn));
    const bool series = SameText(units, kSeriesUnits);
    // Each row is compared with the one before it, so a single row of the other kind is enough to
    // refuse. A row without a unit counts as a time and cannot stand among states.
    if (row > 0 && series != previousSeries) {
      shared::Warning("Series order cannot be combined with time units.", caption_.c_str());
      return false;
    }
    previousSeries = series;
    // States must read 1, 2, 3 from the top. The comparison is by text, so "01" in the first row
    // is also out of sequence. Times may have gaps or repeat.
    if (series && interval != std::to_string(row + 1)) outOfSequence = true;
    // A row may be left wholly empty; otherwise it needs both a whole number and a unit. A state
    // without a number is refused here and does not reach the offer to renumber.
    if ((!interval.empty() || !units.empty()) && (!AllDigits(interval) || units.empty())) {
      shared::Warning("One or more of the Time or Units fields are invalid.\n", caption_.c_str());
      return false;
    }
  }
  if (outOfSequence) {
    if (shared::YesNo("Series intervals must be sequential.  Do you wish to update the interval?  ",
                      caption_.c_str()) != platform::IDYES)
      return false;
    // The renumbering is part of the save and not a new edit, so the change handler is held off.
    ++loading_;
    SetItemText(IDC_KIVSERIES_START, "1");
    SetItemText(IDC_KIVSERIES_INCREMENT, "1");
    Renumber(1, 1);
    --loading_;
  }
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  auto fail = [&] {
    // The error text is taken before the rollback and the close, which could replace the last
    // exception.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error Saving Timeseries information.\n" + text, caption_.c_str());
    return false;
  };
  if (!db.OpenEx(Config().connect) || !db.BeginTrans()) return fail();
  for (long row = 0; row < grid->GetRows(); ++row) {
    // The cells are read again, since the renumbering above may have changed them.
    const std::string interval = Trimmed(grid->CellText(row, kSeriesIntervalColumn));
    const std::string units = Trimmed(grid->CellText(row, kSeriesUnitsColumn));
    const std::string kiv = std::to_string(LeadingId(grid->CellText(row, kSeriesIdColumn)));
    // An empty interval is stored as null with time 0. "3" with "hours" is stored as 3, its unit
    // and time 10800, so the time always agrees with the two fields beside it.
    const std::string sql = "UPDATE &1.tblKivGroupDtls SET Interval = " + (interval.empty() ? "null" : interval) +
                            ", Units = " + shared::TickDelimString(units) +
                            ", Time = " + std::to_string(SeriesSeconds(interval, units)) +
                            " WHERE KivGroupID = " + groupId_ + " AND KivID = " + kiv;
    if (!db.ExecuteSQL(shared::FormatSQL(sql, Config().database))) return fail();
  }
  std::string notes = ItemText(IDC_KIVSERIES_NOTES);
  shared::PreProcess(notes);
  if (!db.ExecuteSQL(shared::FormatSQL(
          "UPDATE &1.tblKivGroup SET Notes = '" + notes + "' WHERE NumericID = " + groupId_, Config().database)) ||
      !db.CommitTrans())
    return fail();
  db.Close();
  return true;
}

// Returns 1 when the caller may go on and 0 when it must stop. Answering no also gives 1: the
// edits stay in the dialog, still marked as unsaved.
int CKivSeriesDlg::SaveQuestion() {
  if (!modified_) return 1;
  const int answer = shared::YesNo("Changes have been made.Would you like to save your changes? ", caption_.c_str());
  if (answer != platform::IDYES) return 1;
  if (!Save()) return 0;
  SetModified(0);
  return 1;
}

// Takes the slides, intervals and units as the grid shows them, so the export's headings follow
// the rows on view.
std::vector<SeriesColumn> CKivSeriesDlg::Columns() const {
  std::vector<SeriesColumn> columns;
  if (hostrel::CSSDBGrid* grid = Grid())
    for (long row = 0; row < grid->GetRows(); ++row)
      columns.push_back({static_cast<int32_t>(LeadingId(grid->CellText(row, kSeriesIdColumn))),
                         grid->CellText(row, kSeriesIntervalColumn), grid->CellText(row, kSeriesUnitsColumn)});
  return columns;
}

void CKivSeriesDlg::Graph() {
  if (SaveQuestion() == 0) return;
  // The ids are copied before the dialog ends; from there on the graph works with these copies and
  // the configuration.
  const std::string group = groupId_, geneGroup = std::to_string(LeadingId(geneGroupId_));
  EndDialog(platform::IDOK);
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  const open_calls::GraphLogin login{Config().dataSource,
                                     Config().database,
                                     user,
                                     password,
                                     Config().rootDir,
                                     "KivGroupId = " + group + " AND GeneGroupId = " + geneGroup};
  // The graph's own login comes first. Without it the two calls below are skipped.
  if (!open_calls::CallGraphLogin("Plotwell", "InitializeGraphDisplay", login, 5, LeadingId(group))) {
    shared::Info("The expression graph is not installed.", "KIV Series");
    return;
  }
  open_calls::CallWithTwoModes("Plotwell", "OptimizeGraphQuery", 160, 5);
  open_calls::Call("Plotwell", "ShowGraphDisplay");
}

void CKivSeriesDlg::Export() {
  if (SaveQuestion() == 0) return;
  char filter[256];
  std::snprintf(filter, sizeof filter, "%s (%s)|%s|All Files (*.*)|*.*|", "Plain Text File [Tab Delimited]", "*.txt",
                "*.txt");
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.filter = filter;
  request.defaultExtension = "txt";
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
  std::string path;
  if (!platform::ShowFileDialog(request, &path) || path.empty()) return;
  // Binary mode keeps the "\\r\\n" line ends as written; text mode on Windows would turn each into
  // "\\r\\r\\n". Opening before the options dialog reports an unusable path before more is asked.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    shared::Error("Error opening export file", kExportCaption);
    return;
  }
  CGeneClusterExportDlg options(this);
  // The file is already open here, so a cancel has to close it before leaving.
  if (options.DoModal() != platform::IDOK) {
    std::fclose(file);
    return;
  }
  platform::WaitCursor wait;
  pausewin::DisplayPausewin("Exporting Gene Cluster Data...", nullptr);
  std::string error;
  const int rc = WriteGeneClusterExport(file, LeadingId(groupId_), LeadingId(geneGroupId_), Columns(),
                                        options.Normalization(), error);
  std::fclose(file);
  pausewin::KillPausewin();
  if (rc == -1)
    shared::Error("Error retrieving data", kExportCaption);
  else if (rc == -2)
    shared::Error("Gene Cluster Export Error: " + error, kExportCaption);
  else if (rc == 1)
    shared::Info("Gene Cluster Export completed successfully.", kExportCaption);
}

void CKivSeriesDlg::Close() {
  // When the user wants to save but Save refuses, the dialog stays open with the edits in place.
  if (ConfirmGroupSave(groupName_, modified_, -1, "Time Series") == 1 && !Save()) return;
  EndDialog(platform::IDOK);
}

}  // namespace panelry
