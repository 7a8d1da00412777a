// The experiment property sheet. CExperimentData holds what the pages show
// and runs every statement; each operation opens a connection of its own
// (time-out 300 s). The hybridizations come in one order, by slide id, for
// the overview's rows and the hybridization numbers alike.

#include "hierarchy/hierarchy/Experiment.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <filesystem>

#include "common/Shared.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "hierarchy/hierarchy/StoreSupport.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "launch/Launch.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/DialogParts.h"

namespace hierarchy {

namespace ui = platform::ui;
using shared::itos;

namespace {

// Shows one experiment node of the project tree in a three-tab sheet and writes the user's edits
// back to the database. The sheet loads CExperimentData before it builds the pages, and the pages
// share that one object by reference. Edits raise flags on a page, onModified turns Apply on, and
// Apply or OK passes the page to SaveExperiment or SaveHybridization, which write the flagged
// fields. Hybridization details are read when a row is shown; until then a row holds its slide id
// alone. Page fills run with loading_ raised so that they don't count as edits.
constexpr const char* kGridClass = "SSDataWidgets.SSDBGrid";
constexpr const char* kStateCaption = "Experiment Properties -- state";

// Makes a SQL string literal: the text is trimmed, each single quote is doubled and the whole is
// put in quotes, so O'Neil becomes 'O''Neil'. The result brings its own quotes, so a statement
// must not add more. Empty text gives a pair of quotes with nothing between them.
std::string Quoted(std::string text) {
  shared::Trim(text);
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Counts UTF-16 units rather than bytes, so the length limits below treat a letter such as é as
// one, although UTF-8 stores it in two bytes.
int Length(const std::string& text) {
  return static_cast<int>(QString::fromStdString(text).size());
}

// The rows of a statement on a database list; false after the failure box,
// "Getting KIV Data " and the driver's text unless another prefix is given.
bool Read(const std::string& sql, const std::string& databases, std::vector<std::vector<std::string>>& rows,
          const char* caption = kExperimentCaption, const char* prefix = "Getting KIV Data ") {
  // Callers that reuse a vector for a second statement clear it first, so that rows of two
  // statements can't mix. A failed open ends the call before the box below is reached.
  const StoreSession s = StoreSession::Current();
  shared::CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return false;
  db.SetQueryTimeout(store::kQueryTimeout);
  std::string error;
  if (store::ReadRows(db, shared::FormatSQL(sql, databases), rows, &error)) return true;
  shared::Error(prefix + error, caption);
  return false;
}

// A missing row, a row that is too short and an empty column all come back as empty text, so
// callers test for empty text and need no check of the row count.
std::string First(const std::vector<std::vector<std::string>>& rows, std::size_t column = 0) {
  return rows.empty() || rows[0].size() <= column ? std::string() : rows[0][column];
}

// Both global rights, and (that no Read member of the project changes its
// experiments) a project level of Write or more.
bool UserMayEdit(const TreeDlg* window) {
  // A null window skips the project-level test and leaves the two global rights to decide.
  if (window && window->Privilege() == kRead) return false;
  const int user = ledgerin::GetCurrentUserId();
  // The global connection may already be in use by a caller. It is closed below just when it was
  // not open on entry, so a caller's connection outlives this check.
  const bool wasOpen = ledgerin::GlobalConnection() != nullptr;
  ledgerin::OpenConnection();
  const bool may = ledgerin::VerifyPrivilege(user, "Edit Project Hierarchy") &&
                   ledgerin::VerifyPrivilege(user, "Write Access");
  if (!wasOpen) ledgerin::CloseConnection();
  return may;
}

// The name box starts read-only, and Activate opens it when the page may rename. The positions in
// the review and QC lists stand for stored codes; the page's constructor and SaveExperiment
// convert between the two.
const ui::DialogTemplate& ExperimentTemplate() {
  using K = ui::ControlKind;
  static const ui::DialogTemplate t{
      "Experiment",
      340,
      234,
      {
          {ui::IDC_STATIC, K::GroupBox, "Experiment Information", 0, 0, {7, 8, 324, 120}},
          {ui::IDC_STATIC, K::Label, "Barcode", 0, 0, {13, 28, 28, 8}},
          {IDC_EXP_BARCODE, K::ReadOnlyEdit, "", 0, 0, {49, 26, 54, 13}},
          {ui::IDC_STATIC, K::Label, "Experiment ID", 0, 0, {162, 28, 45, 9}},
          {IDC_EXP_ID, K::ReadOnlyEdit, "", 0, 0, {212, 26, 111, 12}},
          {ui::IDC_STATIC, K::Label, "Experiment Name", 0, 0, {13, 50, 60, 9}},
          {IDC_EXP_NAME, K::Edit, "", ui::ReadOnly, 0, {80, 48, 244, 12}},
          {ui::IDC_STATIC, K::Label, "Experiment Description", 0, 0, {13, 71, 77, 10}},
          {IDC_EXP_DESCRIPTION, K::MultiLineEdit, "", 0, 0, {13, 85, 214, 39}},
          {IDC_EXP_DOCUMENT, K::PushButton, "Experiment Properties...", 0, 0, {235, 85, 91, 19}},
          {ui::IDC_STATIC, K::GroupBox, "Tracking Status", 0, 0, {7, 140, 326, 87}},
          {ui::IDC_STATIC, K::Label, "Scientific Review", 0, 0, {12, 156, 56, 8}},
          {IDC_EXP_REVIEW, K::ComboBox, "", 0, 0, {12, 167, 90, 49}},
          {ui::IDC_STATIC, K::Label, "Review Comments", 0, 0, {120, 156, 60, 8}},
          {IDC_EXP_REVIEW_COMMENTS, K::Edit, "", 0, 0, {120, 167, 201, 12}},
          {ui::IDC_STATIC, K::Label, "Data QC", 0, 0, {12, 188, 73, 9}},
          {IDC_EXP_QC, K::DropDownList, "", 0, 0, {12, 199, 90, 53}},
          {ui::IDC_STATIC, K::Label, "Data QC Comments", 0, 0, {120, 188, 96, 10}},
          {IDC_EXP_QC_COMMENTS, K::Edit, "", 0, 0, {120, 199, 202, 12}},
      }};
  return t;
}

// The grid is a custom control made by its class name, and the page's constructor gives it its
// columns. The two set buttons are hidden and disabled, and the overview page attaches no handler
// to them.
const ui::DialogTemplate& OverviewTemplate() {
  using K = ui::ControlKind;
  static const ui::DialogTemplate t{
      "Hybridization Overview",
      340,
      234,
      {
          {IDC_OVERVIEW_GRID, K::Custom, "", 0, 0, {7, 8, 323, 171}, kGridClass},
          {ui::IDC_STATIC, K::Label,
           "Double Click on a row to bring up the  hybridization tab for that particular hybridization.", 0, 0,
           {73, 195, 184, 20}},
          {1064, K::PushButton, "Add To Set", ui::Hidden | ui::Disabled, 0, {267, 183, 62, 14}},
          {1065, K::PushButton, "Remove From Set", ui::Hidden | ui::Disabled, 0, {267, 209, 62, 14}},
      }};
  return t;
}

// The slide's name and description and the two probe names are the fields a user can change, and
// SaveHybridization writes these four. ApplyLocks makes them read-only where the slide or the
// user's rights call for it.
const ui::DialogTemplate& HybridizationTemplate() {
  using K = ui::ControlKind;
  static const ui::DialogTemplate t{
      "Hybridization",
      340,
      234,
      {
          {ui::IDC_STATIC, K::Label, "Total Number of Hybridizations", 0, 0, {16, 12, 97, 8}},
          {IDC_HYB_TOTAL, K::ReadOnlyEdit, "", 0, 0, {121, 11, 23, 12}},
          {ui::IDC_STATIC, K::Label, "Current Hybridization Number", 0, 0, {186, 12, 92, 8}},
          {IDC_HYB_NUMBER, K::ReadOnlyEdit, "", 0, 0, {284, 11, 23, 12}},
          {IDC_HYB_SPIN, K::UpDown, "", 0, 0, {305, 11, 9, 13}},
          {1038, K::GroupBox, "KIV Information", 0, 0, {7, 27, 324, 78}},
          {ui::IDC_STATIC, K::Label, "Barcode", 0, 0, {21, 41, 28, 8}},
          {IDC_HYB_BARCODE, K::ReadOnlyEdit, "", 0, 0, {65, 38, 68, 12}},
          {ui::IDC_STATIC, K::Label, "KIV Type", 0, 0, {158, 41, 35, 8}},
          {IDC_HYB_TYPE, K::ReadOnlyEdit, "", 0, 0, {201, 39, 99, 12}},
          {ui::IDC_STATIC, K::Label, "Name", 0, 0, {22, 59, 20, 8}},
          {IDC_HYB_NAME, K::Edit, "", 0, 0, {65, 57, 236, 13}},
          {ui::IDC_STATIC, K::Label, "Description", 0, 0, {22, 75, 42, 11}},
          {IDC_HYB_NOTES, K::MultiLineEdit, "", 0, 0, {66, 75, 236, 22}},
          {1048, K::GroupBox, "Probe Information", 0, 0, {7, 112, 323, 56}},
          {ui::IDC_STATIC, K::Label, "Barcode", 0, 0, {18, 122, 40, 8}},
          {ui::IDC_STATIC, K::Label, "Name", 0, 0, {68, 122, 40, 8}},
          {ui::IDC_STATIC, K::Label, "BiosourceID", 0, 0, {277, 121, 45, 8}},
          {IDC_HYB_P1_BARCODE, K::ReadOnlyEdit, "", 0, 0, {14, 131, 50, 12}},
          {IDC_HYB_P1_NAME, K::Edit, "", 0, 0, {68, 131, 200, 12}},
          {IDC_HYB_P1_REFERENCE, K::ReadOnlyEdit, "", 0, 0, {272, 131, 52, 12}},
          {IDC_HYB_P2_BARCODE, K::ReadOnlyEdit, "", 0, 0, {14, 150, 50, 12}},
          {IDC_HYB_P2_NAME, K::Edit, "", 0, 0, {68, 150, 200, 12}},
          {IDC_HYB_P2_REFERENCE, K::ReadOnlyEdit, "", 0, 0, {272, 150, 52, 12}},
          {ui::IDC_STATIC, K::Label, "KIV QC", 0, 0, {15, 175, 29, 8}},
          {IDC_HYB_QC, K::ReadOnlyEdit, "", 0, 0, {62, 172, 82, 14}},
          {ui::IDC_STATIC, K::Label, "Reviewer", 0, 0, {154, 175, 31, 8}},
          {IDC_HYB_REVIEWER, K::ReadOnlyEdit, "", 0, 0, {198, 172, 82, 14}},
          {ui::IDC_STATIC, K::Label, "Expression Approval", 0, 0, {15, 192, 41, 16}},
          {IDC_HYB_APPROVAL, K::ReadOnlyEdit, "", 0, 0, {62, 194, 82, 14}},
          {ui::IDC_STATIC, K::Label, "Collaborator", 0, 0, {154, 196, 43, 11}},
          {IDC_HYB_COLLABORATOR, K::ReadOnlyEdit, "", 0, 0, {198, 194, 82, 14}},
          {ui::IDC_STATIC, K::Label, "Biologics", 0, 0, {15, 218, 41, 10}},
          {IDC_HYB_BIOLOGICS, K::ReadOnlyEdit, "", 0, 0, {62, 216, 82, 14}},
          {1098, K::Label, "Release", 0, 0, {154, 218, 43, 11}},
          {IDC_HYB_RELEASE, K::ReadOnlyEdit, "", 0, 0, {198, 216, 82, 14}},
      }};
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// CExperimentData

namespace {
// Ten columns, at positions 0 to 9, shared by the overview and SlidesSql. LoadHybridization reads
// them by position and SlidesSql appends four more as 10 to 13, so a column added here shifts
// those indexes as well as the overview's columns.
constexpr const char* kOverviewColumns =
    "SELECT KIV.NumericID, KIV.Barcode, KIV.Name, P1.Barcode, P1.Name, P1.ReferenceID, P2.Barcode, P2.Name, "
    "P2.ReferenceID, KIV.Notes";
}

std::string CExperimentData::SlidesSql() const {
  return std::string(kOverviewColumns) + ", BT.Name, KIV.Probe1ID, KIV.Probe2ID, KIV.BiologicsStatusId" + SlidesFrom();
}

// Selects just the ten shared columns, in the order of the overview grid's captions; the further
// four of SlidesSql serve LoadHybridization.
std::string CExperimentData::OverviewSql() const {
  return kOverviewColumns + SlidesFrom();
}

// Left joins keep a slide whose batch or probe is missing: the joined columns come back null, and
// the row does not drop out. The text ends with the closed IN group of its WHERE clause, so a
// caller can append a further AND condition or an ORDER BY, as LoadHybridization and the overview
// do.
std::string CExperimentData::SlidesFrom() const {
  return " FROM &1.tblKiv KIV "
         "LEFT JOIN &1.tblBatch B ON B.NumericID = KIV.BatchID LEFT JOIN &1.tblBatchType BT ON BT.NumericID = "
         "B.BatchTypeID LEFT JOIN &1.tblProbe P1 ON P1.NumericID = KIV.Probe1ID LEFT JOIN &1.tblProbe P2 ON "
         "P2.NumericID = KIV.Probe2ID WHERE KIV.NumericID IN (SELECT D.ObjectID FROM &1.tblObjectTreeNodeDtls D, "
         "&1.tblObjectTreeNode N WHERE D.ObjectType = 2 AND D.NodeId = N.NumericId AND N.FullNodeLabel LIKE " +
         Quoted(fullLabel_ + "%") + ")";
}

// Takes the node from the tree window, finds its id by the full label, makes sure that an
// experiment record exists and then reads the texts, slides and codes. The later statements are
// built with nodeId, so it has to be found first. False means that a step up to the description
// failed; a failed slide query still returns true, with no rows.
bool CExperimentData::LoadExperiment(QTreeWidgetItem* item) {
  rows.clear();
  current = -1;
  item_ = item;
  SObjectTreeNode node;
  if (!window_ || !window_->GetNodeInfo(item, node)) return false;
  nodeLabel = node.NodeLabel;
  nodeDescription = node.Description;
  fullLabel_ = node.FullNodeLabel;
  const StoreSession s = StoreSession::Current();
  std::vector<std::vector<std::string>> found;
  if (!Read("SELECT NumericId FROM &1.tblObjectTreeNode WHERE FullNodeLabel LIKE " + Quoted(fullLabel_ + "%") + " ",
            s.databases, found))
    return false;
  nodeId = First(found);
  // A node opened for the first time gets its experiment record here, so that the updates in
  // SaveExperiment have a row to match. Both calls answer with the id as a number, and with 0 for
  // none.
  if (!ExperimentExists(nodeId) && !CreateExperiment(nodeId)) {
    shared::Warning("The expiement was not created because of a database error.", kExperimentCaption);
    return false;
  }
  found.clear();
  if (!Read("SELECT TE.Description, TON.Barcode FROM &1.tblExperiment TE, &1.tblObjectTreeNode TON WHERE TE.NodeID = " +
                nodeId + " AND TON.NumericID = " + nodeId,
            s.databases, found))
    return false;
  description = First(found, 0);
  nodeBarcode = First(found, 1);
  found.clear();
  int count = 0;
  // The count of hybridizations reports under the product's caption, and
  // loading goes on without them.
  if (Read(SlidesSql() + " ORDER BY KIV.NumericID", s.databases, found, nullptr, "Query error: ")) {
    for (const auto& row : found) slideIds.push_back(row[0]);
    count = static_cast<int>(found.size());
  }
  ReadExperimentRow();
  BuildHybridizationRows(count);
  return true;
}

void CExperimentData::ReadExperimentRow() {
  const StoreSession s = StoreSession::Current();
  std::vector<std::vector<std::string>> found;
  if (!Read("SELECT ScientificRevCodeId, ScientificRevCodeDescription, DataQCId, DataQCDescription FROM "
            "&1.tblExperiment WHERE NodeID = " +
                nodeId,
            s.databases, found))
    return;
  // A missing row leaves these texts empty, and the page's constructor turns an empty code into
  // the first entry of its list.
  reviewCode = First(found, 0);
  reviewComments = First(found, 1);
  qcCode = First(found, 2);
  qcComments = First(found, 3);
  // A stored code is a position in its list: the lists come in their codes' order.
  for (auto [sql, list] : {std::pair{"SELECT Description FROM &1.tblDataQCCodes ORDER BY DataQCId", &qcCodes},
                           std::pair{"SELECT Description FROM &1.tblScientificReviewCodes ORDER BY ScientificRevCodeId",
                                     &reviewCodes}}) {
    found.clear();
    // list points at a member of this object, so it is emptied before it is filled; otherwise a
    // second read would add the entries twice and the positions would no longer match the codes.
    list->clear();
    if (!Read(sql, s.databases, found)) return;
    for (const auto& row : found) list->push_back(row[0]);
  }
}

// Returns the stored node id as a number, or 0 for an empty id, a failed read or no matching row.
// The empty test comes first because the id is joined to the statement without quotes, and an
// empty one would leave the condition incomplete.
int CExperimentData::ExperimentExists(const std::string& id) {
  std::vector<std::vector<std::string>> found;
  if (id.empty() || !Read("SELECT NodeID FROM &1.tblExperiment WHERE NodeID = " + id,
                          StoreSession::Current().databases, found))
    return 0;
  return std::atoi(First(found).c_str());
}

int CExperimentData::CreateExperiment(const std::string& id) {
  if (id.empty()) return 0;
  const StoreSession s = StoreSession::Current();
  shared::CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return 0;
  db.SetQueryTimeout(store::kQueryTimeout);
  // The three calls are chained so that the id is returned when all have succeeded; a failure at
  // any of them falls through to the rollback below.
  if (db.BeginTrans() &&
      db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblExperiment (NodeId) VALUES (" + id + ")", s.databases)) &&
      db.CommitTrans())
    return std::atoi(id.c_str());
  // The message is copied before Rollback runs on the same connection, so that the box reports the
  // step that failed.
  const std::string error = db.LastException().m_strError;
  db.Rollback();
  shared::Error("Database Exception in Experiment Properties::CreateExperiment: " + error);
  return 0;
}

// Makes one row per slide with just the trimmed id. LoadHybridization fills in the rest when a row
// is shown, so opening the sheet needs no query per slide. The loop stops at the smaller of count
// and the list's size; a count of 0 gives no rows.
void CExperimentData::BuildHybridizationRows(int count) {
  for (int i = 0; i < count && i < static_cast<int>(slideIds.size()); ++i) {
    SHybridizationRow row;
    row.slideId = slideIds[static_cast<std::size_t>(i)];
    shared::Trim(row.slideId);
    rows.push_back(std::move(row));
  }
}

// Reads one slide afresh on each call. It returns false for an index out of range, a failed read
// or a slide that no longer hangs under this node, because the extra condition is added to the
// label test in SlidesSql and both must match.
bool CExperimentData::LoadHybridization(int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return false;
  SHybridizationRow& row = rows[static_cast<std::size_t>(index)];
  const StoreSession s = StoreSession::Current();
  std::vector<std::vector<std::string>> found;
  if (!Read(SlidesSql() + " AND KIV.NumericID = " + row.slideId, s.databases, found) || found.empty()) return false;
  const auto& f = found[0];
  // Positions 1 to 9 come from kOverviewColumns and 10 to 13 from SlidesSql. Position 0 is the
  // slide id, which the row already holds.
  row.slideBarcode = f[1];
  row.slideName = f[2];
  row.probe1Barcode = f[3];
  row.probe1Name = f[4];
  row.probe1Reference = f[5];
  row.probe2Barcode = f[6];
  row.probe2Name = f[7];
  row.probe2Reference = f[8];
  row.slideNotes = f[9];
  row.batchType = f[10];
  row.probe1Id = f[11];
  row.probe2Id = f[12];
  row.biologicsStatus = f[13];
  row.nodeId = nodeId;
  // The stamps are read along with the data shown, one for each probe and one for the slide.
  // SaveHybridization hands them to RunStampStep before it writes the matching record.
  ledgerin::GetTimestamp(s.databases, "tblProbeStats", row.probe1Id, row.probe1Stamp);
  ledgerin::GetTimestamp(s.databases, "tblProbeStats", row.probe2Id, row.probe2Stamp);
  ledgerin::GetTimestamp(s.databases, "tblKivStats", row.slideId, row.slideStamp);
  return true;
}

// Makes index the current hybridization and fills the page from its row. index counts from 0, one
// less than the number on the page. Without rows it returns early, so current keeps the -1 set by
// LoadExperiment and the page keeps its text.
void CExperimentData::ShowHybridization(int index, CHybPage& page) {
  if (rows.empty()) return;
  // ApplyLocks, the sheet's Apply and OK and the save prompt of the spin control all find their
  // row through current, so it has to move together with the texts on the page.
  current = index;
  LoadHybridization(index);
  const SHybridizationRow& row = rows[static_cast<std::size_t>(index)];
  const std::pair<int, std::string> fields[] = {
      {IDC_HYB_BARCODE, row.slideBarcode},     {IDC_HYB_TYPE, row.batchType},
      {IDC_HYB_NAME, row.slideName},           {IDC_HYB_NOTES, row.slideNotes},
      {IDC_HYB_P1_BARCODE, row.probe1Barcode}, {IDC_HYB_P1_NAME, row.probe1Name},
      {IDC_HYB_P1_REFERENCE, row.probe1Reference}, {IDC_HYB_P2_BARCODE, row.probe2Barcode},
      {IDC_HYB_P2_NAME, row.probe2Name},       {IDC_HYB_P2_REFERENCE, row.probe2Reference},
  };
  for (const auto& [id, text] : fields) page.SetItemText(id, text);
}

// Writes the flagged fields in one transaction and then renames the node as a step of its own.
// When the page holds what was loaded, for example after a text was changed and changed back, it
// leaves before a connection is opened.
void CExperimentData::SaveExperiment(CExperimentPage& page) {
  const std::string newDescription = page.ItemText(IDC_EXP_DESCRIPTION);
  // List positions start at 0 and stored codes at 1, so position 2 is saved as code 3. The page's
  // constructor converts the other way.
  const std::string newQc = itos(page.GetCurSel(IDC_EXP_QC) + 1);
  const std::string newReview = itos(page.GetCurSel(IDC_EXP_REVIEW) + 1);
  const std::string newQcComments = page.ItemText(IDC_EXP_QC_COMMENTS);
  const std::string newReviewComments = page.ItemText(IDC_EXP_REVIEW_COMMENTS);
  const std::string newName = page.ItemText(IDC_EXP_NAME);
  if (newDescription == description && newQc == qcCode && newReview == reviewCode && newQcComments == qcComments &&
      newReviewComments == reviewComments && newName == nodeDescription)
    return;
  const StoreSession s = StoreSession::Current();
  shared::CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return;
  db.SetQueryTimeout(store::kQueryTimeout);
  bool ok = db.BeginTrans();
  // ok carries the state of the transaction: once a statement has failed, the later updates are
  // skipped and the rollback below is reached.
  auto update = [&](const std::string& column, const std::string& value) {
    if (ok)
      ok = db.ExecuteSQL(shared::FormatSQL(
          "UPDATE &1.tblExperiment SET " + column + " = " + value + " WHERE NodeID = " + nodeId, s.databases));
  };
  // Saves one flagged text. 255 characters pass and 256 draw a warning; a refused text leaves ok
  // true, so the other fields are still committed.
  auto text = [&](bool& flag, const std::string& value, std::string& held, const char* column) {
    if (!flag || !ok) return;
    if (Length(value) > 255) {
      shared::Warning("The data that you entered exceeds the allowable limit of 255 characters.\nPlease try again.",
                      kExperimentCaption);
      return;
    }
    update(column, shared::TickDelimString(value));
    if (ok) {
      // The held value moves with the database, so that the comparison at the top of the next save
      // measures against what was last written.
      held = value;
      flag = false;
    }
  };
  if (page.qcCodeModified && ok) {
    update("DataQCId", newQc);
    if (ok) qcCode = newQc, page.qcCodeModified = false;
  }
  text(page.qcCommentsModified, newQcComments, qcComments, "DataQCDescription");
  if (page.reviewCodeModified && ok) {
    update("ScientificRevCodeId", newReview);
    if (ok) reviewCode = newReview, page.reviewCodeModified = false;
  }
  text(page.reviewCommentsModified, newReviewComments, reviewComments, "ScientificRevCodeDescription");
  text(page.descriptionModified, newDescription, description, "Description");
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    shared::Error("Database Error: " + error);
    return;
  }
  // The name belongs to the tree node and not to the experiment record, so it waits for the commit
  // above. A database failure returns before this point and nothing is renamed.
  if (!page.nameModified) return;
  std::string name = newName;
  shared::Trim(name);
  if (name.empty()) {
    shared::Warning("You cannot enter a blank Experiment Name.\nPlease try again.", kExperimentCaption);
    // A blank name is dropped: the flag goes down and nodeDescription keeps the former name.
    page.nameModified = false;
    return;
  }
  if (!page.mayRename) return;
  // Rename takes no argument, so the new name is put into the tree window's current-node field
  // just before the call.
  window_->SetItemText(IDC_CURRENT_NODE, name);
  window_->Rename();
  nodeDescription = name;
  page.nameModified = false;
}

// Writes the changed probe names, slide name and notes in one transaction, in the order probe 1,
// probe 2, slide. Each record's stamp goes through RunStampStep before the record is written, and
// any result but a go ends the save. The first failure keeps the later parts from running.
void CExperimentData::SaveHybridization(int index, CHybPage& page) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return;
  SHybridizationRow& row = rows[static_cast<std::size_t>(index)];
  // Both the comparison and the updates use trimmed text, so blanks added at the end do not count
  // as a change.
  auto trimmed = [&](int id) {
    std::string t = page.ItemText(id);
    shared::Trim(t);
    return t;
  };
  const std::string name = trimmed(IDC_HYB_NAME), notes = trimmed(IDC_HYB_NOTES), p1 = trimmed(IDC_HYB_P1_NAME),
                    p2 = trimmed(IDC_HYB_P2_NAME);
  if (name == row.slideName && notes == row.slideNotes && p1 == row.probe1Name && p2 == row.probe2Name) return;
  platform::WaitCursor wait;
  const StoreSession s = StoreSession::Current();
  shared::CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return;
  db.SetQueryTimeout(store::kQueryTimeout);
  if (!db.BeginTrans()) return;
  // What this save wrote before a later stamp step, written again after an overwrite.
  std::vector<std::pair<std::string, std::string>> written;
  // Keeps each statement that succeeded, with its database list and in its order, so that redo can
  // run the same work again.
  auto exec = [&](const std::string& sql, const std::string& databases) {
    const bool done = db.ExecuteSQL(shared::FormatSQL(sql, databases));
    if (done) written.emplace_back(sql, databases);
    return done;
  };
  // Calls ExecuteSQL directly and not exec: exec appends to written, and growing the vector while
  // this loop walks it would invalidate the loop. With nothing written yet the answer is true.
  auto redo = [&] {
    for (const auto& [sql, databases] : written)
      if (!db.ExecuteSQL(shared::FormatSQL(sql, databases))) return false;
    return true;
  };
  // Turns the result of the stamp step into go or stop. The caller's failure text is shown for
  // kStepFailed; any other result that is not a go stops the save without a box from here.
  auto step = [&](const char* table, const std::string& id, ledgerin::CTimestamp& stamp, const char* failure) {
    const int r =
        store::RunStampStep(db, s, store::StampStep{table, std::atoi(id.c_str()), true, true, redo}, stamp);
    if (r == store::kStepFailed) shared::Error(failure);
    return r == store::kStepGo;
  };
  std::string customer;
  ledgerin::GetCustomerID(customer);
  bool ok = true;
  // Runs for a flagged probe while nothing has failed. A blank name or one of more than 80
  // characters draws a warning and is not written, but ok stays true and the other fields go on:
  // 80 characters pass, 81 do not.
  auto probe = [&](bool& flag, const std::string& id, const std::string& value, std::string& held,
                   ledgerin::CTimestamp& stamp, const char* failure) {
    if (!flag || !ok) return;
    if (!step("tblProbeStats", id, stamp, failure)) {
      ok = false;
      return;
    }
    if (value.empty()) {
      shared::Warning("You cannot enter a blank Probe Name.\nPlease try again.", kExperimentCaption);
      return;
    }
    if (Length(value) > 80) {
      shared::Warning("The data that you entered exceeds the allowable limit of 80 characters.\nPlease try again.",
                      kExperimentCaption);
      return;
    }
    // The probe's name is kept in two places, the probe table of the session's databases and a
    // table in KIVProduction with rows per customer. If either update fails, ok turns false, so
    // the transaction is not committed with one name changed and the other not.
    if (!exec("UPDATE &1.tblProbe SET Name = " + Quoted(value) + " WHERE NumericID = " + id, s.databases) ||
        !exec("UPDATE &1.tblProbeProdInfo SET Name = " + Quoted(value) + " WHERE NumericID = " + id +
                  " AND CustomerID = " + Quoted(customer),
              "KIVProduction")) {
      ok = false;
      return;
    }
    held = value;
    flag = false;
  };
  probe(page.probe1Modified, row.probe1Id, p1, row.probe1Name, row.probe1Stamp,
        "Experiment Probe1 update failed: Database access error updating timestamp.");
  probe(page.probe2Modified, row.probe2Id, p2, row.probe2Name, row.probe2Stamp,
        "Experiment Probe2 update failed: Database access error updating timestamp.");
  // Name and notes are columns of the same slide record, so one stamp step covers both, whichever
  // of them changed.
  if (ok && (page.nameModified || page.notesModified)) {
    if (!step("tblKivStats", row.slideId, row.slideStamp,
              "Experiment KIV Update failed: Database access error updating timestamp.")) {
      ok = false;
    } else {
      if (page.nameModified) {
        // A refused name leaves ok true, so the notes below can still be saved. The limit counts
        // the text before quoting: 89 characters pass and 90 are refused.
        if (name.empty()) {
          shared::Warning("You cannot enter a blank Name.\nPlease try again.", kExperimentCaption);
        } else if (Length(name) > 89) {
          shared::Warning("The data that you entered exceeds the allowable limit of 89 characters.\nPlease try again.",
                          kExperimentCaption);
        } else if (exec("UPDATE &1.tblKiv SET Name = " + Quoted(name) + " WHERE NumericID = " + row.slideId,
                        s.databases)) {
          row.slideName = name;
          page.nameModified = false;
        } else {
          ok = false;
        }
      }
      // ok is tested again because the name update just above may have failed.
      if (ok && page.notesModified) {
        if (Length(notes) > 255) {
          shared::Warning(
              "The data that you entered exceeds the allowable limit of 255 characters.\nPlease try again.",
              kExperimentCaption);
        } else if (exec("UPDATE &1.tblKiv SET Notes = " + Quoted(notes) + " WHERE NumericID = " + row.slideId,
                        s.databases)) {
          row.slideNotes = notes;
          page.notesModified = false;
        } else {
          ok = false;
        }
      }
    }
  }
  // On a connection that is no longer open there is no transaction to commit or roll back.
  if (!db.IsOpen()) return;
  if (ok) {
    if (!db.CommitTrans()) ok = false;
  }
  // The driver's text is shown when the connection holds an error, and it is copied before the
  // rollback.
  if (!ok && db.LastException().IsSet()) {
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    shared::Error("Database Error: " + error);
    return;
  }
  // Reached without a driver error, for example when a stamp step gave no go. The rollback also
  // takes back probe names written before that step.
  if (!ok) db.Rollback();
}

// ---------------------------------------------------------------------------
// Pages

CExperimentPage::CExperimentPage(CExperimentData& data, QWidget* parent)
    : Dialog(ExperimentTemplate(), parent), data_(data) {
  // Pairs a control with the flag it raises, as a pointer to member, so that one handler body
  // serves the four text fields.
  struct Field {
    int id;
    bool CExperimentPage::*flag;
  };
  for (Field f : {Field{IDC_EXP_DESCRIPTION, &CExperimentPage::descriptionModified},
                  Field{IDC_EXP_QC_COMMENTS, &CExperimentPage::qcCommentsModified},
                  Field{IDC_EXP_NAME, &CExperimentPage::nameModified},
                  Field{IDC_EXP_REVIEW_COMMENTS, &CExperimentPage::reviewCommentsModified}}) {
    // f is captured by value, since the loop variable is gone by the time the handler runs.
    On(f.id, ui::Notification::Changed, [this, f] {
      if (loading_) return;
      this->*f.flag = true;
      modified = true;
      if (onModified) onModified();
    });
  }
  // Two flags go up: qcCodeModified tells SaveExperiment to write the code, and modified tells the
  // sheet that there is something to save.
  On(IDC_EXP_QC, ui::Notification::SelChange, [this] {
    if (loading_) return;
    qcCodeModified = modified = true;
    if (onModified) onModified();
  });
  On(IDC_EXP_REVIEW, ui::Notification::SelChange, [this] {
    if (loading_) return;
    reviewCodeModified = modified = true;
    if (onModified) onModified();
  });
  On(IDC_EXP_REVIEW, ui::Notification::Changed, [this] {
    if (loading_) return;
    modified = true;
    if (onModified) onModified();
  });
  OnCommand(IDC_EXP_DOCUMENT, [this] { OpenDocument(); });
  // While the counter is above 0 the handlers above return at once. Without it, filling the fields
  // would mark the page as edited and turn Apply on.
  ++loading_;
  SetItemText(IDC_EXP_BARCODE, data_.nodeBarcode);
  SetItemText(IDC_EXP_ID, data_.nodeLabel);
  SetItemText(IDC_EXP_NAME, data_.nodeDescription);
  SetItemText(IDC_EXP_DESCRIPTION, data_.description);
  SetItemText(IDC_EXP_QC_COMMENTS, data_.qcComments);
  SetItemText(IDC_EXP_REVIEW_COMMENTS, data_.reviewComments);
  for (const std::string& code : data_.qcCodes) AddString(IDC_EXP_QC, code);
  for (const std::string& code : data_.reviewCodes) AddString(IDC_EXP_REVIEW, code);
  // Stored code 3 selects position 2, and an empty code selects the first entry. The lists are
  // filled before this, since a selection needs its entry to be there.
  const int qc = data_.qcCode.empty() ? 0 : std::atoi(data_.qcCode.c_str()) - 1;
  const int review = data_.reviewCode.empty() ? 0 : std::atoi(data_.reviewCode.c_str()) - 1;
  SetCurSel(IDC_EXP_QC, qc);
  SetCurSel(IDC_EXP_REVIEW, review);
  --loading_;
}

// Builds the document's path from the customer data path and the barcode shown on the page:
// barcode E12 gives a path ending in \Experiment\E12.pdf. Both users of the result pass it through
// ResolvePath first.
std::string CExperimentPage::DocumentPath() const {
  std::string path;
  ledgerin::GetCustDataPath(path);
  return path + "\\Experiment\\" + ItemText(IDC_EXP_BARCODE) + ".pdf";
}

// Runs each time the tab comes to the front, so the document and the user's rights are looked up
// again. The rename right is applied first and the general edit right last, because the last step
// can just lock: in the reverse order a user without edit rights could get the name box back.
void CExperimentPage::Activate() {
  EnableItem(IDC_EXP_NAME, mayRename);
  SetItemReadOnly(IDC_EXP_NAME, !mayRename);
  std::error_code ec;
  // With an error_code, exists reports a path it can't examine as false and does not throw, so the
  // button is simply disabled.
  EnableItem(IDC_EXP_DOCUMENT, !ItemText(IDC_EXP_BARCODE).empty() &&
                                   std::filesystem::exists(platform::ResolvePath(DocumentPath()), ec));
  if (!UserMayEdit(data_.window_)) {
    EnableItem(IDC_EXP_QC, false);
    EnableItem(IDC_EXP_REVIEW, false);
    for (int id : {IDC_EXP_NAME, IDC_EXP_DESCRIPTION, IDC_EXP_REVIEW_COMMENTS, IDC_EXP_QC_COMMENTS})
      SetItemReadOnly(id, true);
  }
}

void CExperimentPage::OpenDocument() {
  // Without a barcode the path would end in a file named just .pdf.
  if (ItemText(IDC_EXP_BARCODE).empty()) return;
  // The file's own path, as one argument; nothing passes through a shell.
  const std::string argument = platform::JoinCommandLine({platform::ResolvePath(DocumentPath()).string()});
  if (ExecuteApplication("AcroRd32.exe", argument.c_str(), 1) == 0)
    shared::Error("Unable to launch Acrobat Reader.");
}

CHybOverviewPage::CHybOverviewPage(CExperimentData& data, QWidget* parent)
    : CBaseDlg(OverviewTemplate(), parent), data_(data) {
  hostrel::CSSDBGrid* grid = Grid();
  // In unbound mode the grid has no data source of its own; its rows come from results_, which is
  // connected here and opened in Activate.
  grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*grid, results_);
  // The first ten captions stand in the order of kOverviewColumns, so a change to either has to be
  // made in both.
  for (const char* caption : {"ID", "Barcode", "Name", "P1 Barcode", "P1 Name", "P1 BioSourceID", "P2 Barcode",
                              "P2 Name", "P2 BioSourceID", "Hyb Description", "Set Number"})
    hostrel::AddColumn(grid, caption, 1, -1, -1);
  // 11 is the number of captions above and has to change with them, or a new column would stay
  // unlocked.
  for (int c = 0; c < 11; ++c) hostrel::LockGridColumn(grid, c, 1);
  if (QTableView* table = grid->Table())
    QObject::connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
      // The row counts from 0; the sheet's handler adds one to get the hybridization number.
      if (onRowChosen) onRowChosen(index.row());
    });
}

hostrel::CSSDBGrid* CHybOverviewPage::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_OVERVIEW_GRID);
}

void CHybOverviewPage::Activate() {
  // The rows in the order of the experiment's slide list, so that row n is
  // hybridization n + 1.
  results_.ASyncOpen(StoreSession::Current().databases, data_.OverviewSql() + " ORDER BY KIV.NumericID", Grid(), this);
}

// Receives the end of the query that Activate started, as Activate passes this page to ASyncOpen.
// Results of another query are ignored. The grid's rows are brought up to date before the error
// text is looked at.
void CHybOverviewPage::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results != &results_) return;
  results_.UpdateControlRows();
  if (const std::string error = results_.GetError(); !error.empty())
    shared::Error("Getting KIV Data " + error, "Experiment Properties");
}

CHybPage::CHybPage(CExperimentData& data, QWidget* parent) : Dialog(HybridizationTemplate(), parent), data_(data) {
  struct Field {
    int id;
    bool CHybPage::*flag;
  };
  for (Field f : {Field{IDC_HYB_NAME, &CHybPage::nameModified}, Field{IDC_HYB_NOTES, &CHybPage::notesModified},
                  Field{IDC_HYB_P1_NAME, &CHybPage::probe1Modified}, Field{IDC_HYB_P2_NAME, &CHybPage::probe2Modified}}) {
    On(f.id, ui::Notification::Changed, [this, f] {
      if (loading_) return;
      this->*f.flag = true;
      modified = true;
      if (onModified) onModified();
    });
  }
  // With wrapping, a step past the last hybridization goes to the first, and a step back from the
  // first goes to the last.
  if (auto* spin = ItemAs<ui::UpDownControl>(IDC_HYB_SPIN)) spin->SetWrap(true);
  On(IDC_HYB_SPIN, ui::Notification::Changed, [this] {
    // shown is false until the page has been loaded and again after Reset, and loading_ covers the
    // page's own SetRange and SetPos. In neither case did the user move the spin control, so no
    // save prompt may appear.
    if (!shown || loading_) return;
    ConfirmSaveOnSwitch();
  });
}

// Forgets what the page shows. An empty shownNumber differs from the text of any number, so the
// next load reads from the database even for number 1.
void CHybPage::Reset() {
  shown = false;
  number = "1";
  shownNumber.clear();
}

void CHybPage::ConfirmSaveOnSwitch() {
  const std::string wanted = itos(GetPos(IDC_HYB_SPIN));
  if (modified) {
    if (shared::YesNo("Changes have been made to the current hybridization page. \nWould you like to save your "
                      "changes?") == platform::IDYES) {
      data_.SaveHybridization(data_.current, *this);
    }
    // The flags go down after No as well as after Yes; otherwise the old slide's edits would count
    // as changes to the next one.
    modified = nameModified = notesModified = probe1Modified = probe2Modified = false;
  }
  number = wanted;
  LoadHybridizationPage();
}

// Shows the hybridization that number names. If it is already on the page, nothing is read and the
// fields are left alone, so unsaved edits survive a visit to another tab. The total and the spin
// control are refreshed in either case.
void CHybPage::LoadHybridizationPage() {
  shown = true;
  int n = std::atoi(number.c_str());
  ++loading_;
  if (itos(n) != shownNumber) {
    // atoi gives 0 for empty text or text that is not a number, which becomes hybridization 1
    // here.
    if (n < 1) {
      n = 1;
      number = "1";
    }
    shownNumber = itos(n);
    // Number 3 is row index 2. This call comes before ApplyLocks, which works on the current row
    // and on the biologics status loaded with it.
    data_.ShowHybridization(n - 1, *this);
    ApplyLocks();
  }
  const int total = static_cast<int>(data_.rows.size());
  SetItemText(IDC_HYB_TOTAL, itos(total));
  // Without hybridizations the range is 1 to 1 and not the inverted 1 to 0.
  SetRange(IDC_HYB_SPIN, 1, std::max(total, 1));
  SetItemText(IDC_HYB_NUMBER, number);
  SetPos(IDC_HYB_SPIN, std::atoi(number.c_str()));
  --loading_;
}

// Fills the status fields of the current slide and then decides whether its four editable fields
// are read-only. The lookups run in chains: a first statement gives ids for the slide, and further
// ones turn the ids into the texts shown.
void CHybPage::ApplyLocks() {
  const SHybridizationRow* row =
      data_.current >= 0 && data_.current < static_cast<int>(data_.rows.size()) ? &data_.rows[data_.current] : nullptr;
  // The id goes into the statements without quotes, so -1 keeps them complete when there is no
  // current row or the row has no id.
  const std::string slide = row && !row->slideId.empty() ? row->slideId : "-1";
  std::string customer;
  ledgerin::GetCustomerID(customer);
  const std::string site = Quoted(customer);
  std::vector<std::vector<std::string>> f;
  if (!Read("SELECT QCReviewID, GradedBy, ExpressionApprovalID FROM &1.tblKivStat WHERE  KivID = " + slide +
                " AND CustomerID = " + site,
            "KIVStat", f, kStateCaption))
    return;
  std::string review = First(f, 0), gradedBy = First(f, 1), approval = First(f, 2);
  // An empty review or approval id is looked up as 1, so a slide without a status record gets the
  // texts of id 1. An empty grader becomes -1.
  if (review.empty()) review = "1";
  if (approval.empty()) approval = "1";
  if (gradedBy.empty()) gradedBy = "-1";
  // Puts the first row of a lookup into a field. False means a failed read; finding no row is true
  // and leaves the field's text as it was. With join, the first two columns are shown with a blank
  // between them, as for a first and a last name.
  auto lookUp = [&](const std::string& sql, const char* databases, const char* caption, int id, bool join = false) {
    std::vector<std::vector<std::string>> rows;
    if (!Read(sql, databases, rows, caption)) return false;
    if (!rows.empty()) SetItemText(id, join ? rows[0][0] + " " + rows[0][1] : rows[0][0]);
    return true;
  };
  if (!lookUp("SELECT QC.State FROM &1.tblQCReview QC WHERE QC.NumericID = " + review, "KIVStat", kStateCaption,
              IDC_HYB_QC))
    return;
  if (!lookUp("SELECT Description FROM &1.tblExpressionApproval TEA WHERE TEA.ExpressionApprovalID = " + approval,
              "KIVStat", "Experiment Properties -- Expresssion Approval", IDC_HYB_APPROVAL))
    return;
  // Cleared first because lookUp leaves the field alone when it finds no row, and the former
  // slide's reviewer would stay on the page.
  SetItemText(IDC_HYB_REVIEWER, "");
  if (!lookUp("SELECT FName, LName FROM &1.tblPeople WHERE NumericID = " + gradedBy, "KIVConfig",
              "Experiment Properties -- people", IDC_HYB_REVIEWER, true))
    return;
  f.clear();
  if (!Read("SELECT SatelliteID FROM &1.tblHybridization WHERE  KIVID =" + slide + " AND CustomerID = " + site,
            "KIVProduction", f, kStateCaption))
    return;
  const std::string satellite = First(f).empty() ? "-1" : First(f);
  // Cleared for the same reason as the reviewer: a slide without a satellite finds no row.
  SetItemText(IDC_HYB_COLLABORATOR, "");
  if (!lookUp("SELECT SatelliteName FROM &1.tblSatellite WHERE  CustomerID = " + site + " AND SatelliteID = " + satellite,
              "KIVProduction", kStateCaption, IDC_HYB_COLLABORATOR))
    return;
  f.clear();
  const std::string biologics = row && !row->biologicsStatus.empty() ? row->biologicsStatus : "-1";
  if (!Read("SELECT Description FROM &1.tblBiologicsStatusCodes WHERE BiologicsStatusId = " + biologics,
            StoreSession::Current().databases, f))
    return;
  // A status id that is empty or finds no description is shown as For Review.
  SetItemText(IDC_HYB_BIOLOGICS, First(f).empty() ? "For Review" : First(f));
  // No release id of a slide is read anywhere: the field stays empty.
  SetItemText(IDC_HYB_RELEASE, "");
  f.clear();
  if (!Read("SELECT Class, Tag FROM &1.tblKiv WHERE NumericId = " + slide, StoreSession::Current().databases, f,
            kStateCaption))
    return;
  // Missing values become large negative numbers. They equal neither class 1 nor 2 and lie below
  // the tag limits, so a missing value does not lock the fields by itself.
  const int cls = f.empty() || First(f, 0).empty() ? -100000 : std::atoi(First(f, 0).c_str());
  const int tag = f.empty() || First(f, 1).empty() ? -10000 : std::atoi(First(f, 1).c_str());
  // The tests after this line can turn readOnly on but not off, so one reason is enough to lock
  // the fields and the order of the tests does not matter.
  bool readOnly = cls == 1 || cls == 2 || slide == "0";
  // At tag 1, customer 05 can still edit (1 > 1 is false) while the others can't (1 >= 1 is true).
  // From tag 2 on the fields are locked for all.
  if (customer == "05" ? tag > 1 : tag >= 1) readOnly = true;
  if (!UserMayEdit(data_.window_)) readOnly = true;
  for (int id : {IDC_HYB_NAME, IDC_HYB_NOTES, IDC_HYB_P1_NAME, IDC_HYB_P2_NAME}) SetItemReadOnly(id, readOnly);
}

// ---------------------------------------------------------------------------
// The sheet

CExpressionDatabaseTab::CExpressionDatabaseTab(TreeDlg* window, QTreeWidgetItem* item) : data_(window) {
  setWindowTitle(kExperimentCaption);
  setModal(true);
  // Loaded before the pages are built, because CExperimentPage copies its texts and code lists
  // from data_ in its constructor.
  data_.LoadExperiment(item);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  experiment_ = new CExperimentPage(data_, tabs_);
  // Set before the PageChanged call at the end of this constructor, whose Activate applies it to
  // the name box.
  experiment_->mayRename = window && window->CanRename();
  overview_ = new CHybOverviewPage(data_, tabs_);
  hybridization_ = new CHybPage(data_, tabs_);
  // The order here fixes the tab indexes: 0 experiment, 1 overview, 2 hybridization. PageChanged,
  // Apply and the row handler below rely on these numbers.
  for (ui::Dialog* page : std::initializer_list<ui::Dialog*>{experiment_, overview_, hybridization_}) {
    page->Create(tabs_);
    tabs_->addTab(page, QString::fromStdString(page->Title()));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  layout->addWidget(buttons);
  apply_ = buttons->button(QDialogButtonBox::Apply);
  // Off until a page reports an edit through onModified.
  apply_->setEnabled(false);
  QObject::connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { Ok(); });
  QObject::connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { Cancel(); });
  QObject::connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  experiment_->onModified = hybridization_->onModified = [this] { apply_->setEnabled(true); };
  // A double click on row 4 asks for hybridization 5. number is set before the tab changes,
  // because the change of tab loads the page from it.
  overview_->onRowChosen = [this](int row) {
    hybridization_->number = itos(row + 1);
    SetActivePage(2);
  };
  // Connected after the tabs were added, since QTabWidget emits currentChanged when its first tab
  // goes in. The first page is thus activated once, by the direct call below.
  QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
  saveOnOk_ = true;
  PageChanged(0);
}

CExpressionDatabaseTab::~CExpressionDatabaseTab() = default;

// QTabWidget emits currentChanged when the index really changes, so a tab already in front is
// refreshed by a direct call.
void CExpressionDatabaseTab::SetActivePage(int index) {
  if (tabs_->currentIndex() == index)
    PageChanged(index);
  else
    tabs_->setCurrentIndex(index);
}

// Refreshes the page that came to the front: rights and document for the first, a new query for
// the overview, and the wanted number for the hybridization.
void CExpressionDatabaseTab::PageChanged(int index) {
  if (index == 0) experiment_->Activate();
  if (index == 1) overview_->Activate();
  if (index == 2) hybridization_->LoadHybridizationPage();
}

bool CExpressionDatabaseTab::IsApplyEnabled() const {
  return apply_->isEnabled();
}

// Saves just the page in front; the overview has nothing to save. The button stays enabled while
// the other editable page is still marked as modified.
void CExpressionDatabaseTab::Apply() {
  const int index = tabs_->currentIndex();
  if (index == 2) {
    hybridization_->modified = false;
    data_.SaveHybridization(data_.current, *hybridization_);
  } else if (index == 0) {
    experiment_->modified = false;
    data_.SaveExperiment(*experiment_);
  }
  apply_->setEnabled(experiment_->modified || hybridization_->modified);
}

// Asks once for both pages and saves each one that is modified. After No the flags are cleared and
// the edits go with the sheet. saveOnOk_ goes down so that a second call would not ask again.
void CExpressionDatabaseTab::Ok() {
  if (saveOnOk_ && (experiment_->modified || hybridization_->modified)) {
    if (shared::YesNo("Changes have been made. \nWould you like to save your changes?") == platform::IDYES) {
      if (experiment_->modified) data_.SaveExperiment(*experiment_);
      if (hybridization_->modified) data_.SaveHybridization(data_.current, *hybridization_);
    }
    experiment_->modified = hybridization_->modified = false;
  }
  saveOnOk_ = false;
  hybridization_->Reset();
  accept();
}

// Closes without a question and writes nothing; what an earlier Apply committed stays in the
// database.
void CExpressionDatabaseTab::Cancel() {
  hybridization_->Reset();
  reject();
}

}  // namespace hierarchy
