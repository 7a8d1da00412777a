// The slides dialog's record operations: the load of a slide with its batch
// and samples, the save of its name and description under the slide's
// change stamp, and the delete of a slide with its elements, group and
// hierarchy links and production tracking in one transaction.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using records::Trimmed;

// Loads, saves and deletes slides for the dialog, each operation on a database connection of its
// own. GetKIVInfo fills the dialog's fields and keeps the slide's change stamp in stamp_;
// SaveKIVData compares that stamp before it writes, so a load has to come before a save. SaveStep
// wraps the save and brings fields, list and stamp into line with the result. DeleteKIV first asks
// about the groups and hierarchy nodes that hold the slide, then removes everything in one
// transaction.
constexpr const char* kCaption = "KIVs";
// The change stamps of slides are kept under this table name; the load, the save and the delete
// must all use the same one.
constexpr const char* kStats = "tblKivStats";

// Gives the text of the connection's last error, so callers fetch it before they roll back or
// close.
std::string DriverText(const shared::CDatabase& db) {
  return db.LastException().m_strError;
}

// An id that may stand unquoted in a statement; "0" for anything else, so
// that a text that is not a slide id loads as no slide.
std::string IdOrZero(const std::string& id) {
  return records::IsIdNumber(id, false) ? Trimmed(id) : "0";
}

}  // namespace

// Empties the texts by walking a list of their addresses. A new text field is cleared only if it
// is added to this list.
void CKivsDlg::ClearFields() {
  for (std::string* text :
       {&barcode_,    &batchId_,     &batchBarcode_,  &kivType_,    &numElements_, &calibCoeff_, &name_,
        &notes_,      &probe1Id_,    &probe1Barcode_, &probe1Name_, &probe1Label_, &probe2Id_,   &probe2Barcode_,
        &probe2Name_, &probe2Label_, &shipDate_,      &fabDate_,    &hybDate_,     &scanDate_,   &analyzeDate_})
    text->clear();
}

// Returns -1 on a database failure, 1 when the slide's row in the list had to be corrected, and 0
// otherwise, which includes an id that names no slide. Values are gathered in locals and moved to
// the fields only after the last query, so a failure halfway leaves the slide on display intact.
int CKivsDlg::GetKIVInfo(const std::string& idText) {
  const std::string id = IdOrZero(idText);
  if (id == "0") {
    ClearFields();
    EnableControls();
    ShowFields();
    return 0;
  }
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -1;
  const std::string& databases = Config().database;
  std::string barcode, batchId, probe1Id, probe2Id, numElements, calibCoeff, name, notes, shipDate, fabDate, hybDate,
      scanDate, analyzeDate, classText, shipStateText, tagText;
  {
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT Barcode, BatchID, Probe1ID, Probe2ID, NumElements, CalibCoeff, Name, Notes, ShipDate, FabDate, "
        "HybDate, ScanDate, AnalyzeDate, Class, ShipState, Tag FROM &1.tblKIV WHERE NumericID = " +
            id,
        databases);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      if (!rs.LastException().m_strError.empty()) shared::Error("GetKIVInfo()\nError:" + rs.LastException().m_strError);
      db.Close();
      return -1;
    }
    // Without a matching row the locals stay empty, and the fields are then shown blank.
    if (!rs.IsEOF()) {
      auto text = [&rs](short column) {
        std::string value;
        rs.GetFieldValue(column, value);
        return Trimmed(value);
      };
      // Dates are fetched as variants and turned into text by the shared conversion, unlike the
      // other columns.
      auto date = [&rs](short column) {
        shared::CDBVariant value;
        rs.GetFieldValue(column, value);
        return shared::DBVDateToString(value);
      };
      barcode = text(0);
      batchId = text(1);
      probe1Id = text(2);
      probe2Id = text(3);
      numElements = text(4);
      calibCoeff = text(5);
      name = text(6);
      notes = text(7);
      shipDate = date(8);
      fabDate = date(9);
      hybDate = date(10);
      scanDate = date(11);
      analyzeDate = date(12);
      classText = text(13);
      shipStateText = text(14);
      tagText = text(15);
    }
  }
  ledgerin::CTimestamp stamp;
  // The stamp belongs to the state just read; SaveKIVData compares it to find out whether the
  // slide has changed since.
  ledgerin::GetTimestamp(databases, kStats, id, stamp);

  std::string batchBarcode, kivType;
  // A slide without a batch skips this query and shows an empty batch barcode and type.
  if (!batchId.empty() && records::IsIdNumber(batchId, true)) {
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT Batch.Barcode, Batch.Name, BatchType.Name FROM &1.tblBatch Batch, &1.tblBatchType BatchType WHERE "
        "BatchType.NumericID (+)= Batch.BatchTypeID AND Batch.NumericID = " +
            batchId,
        databases);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      if (!rs.LastException().m_strError.empty())
        shared::Error("Database Error::GetKIVInfo()::Error occured while retrieving Batch information", kCaption);
      db.Close();
      return -1;
    }
    if (!rs.IsEOF()) {
      // The batch type's name is column 2; column 1, the batch's own name, is not used. The outer
      // join still returns the batch when its type is missing.
      rs.GetFieldValue(short{0}, batchBarcode);
      rs.GetFieldValue(short{2}, kivType);
    }
  }
  struct Sample {
    // Refers to the locals filled above, so those strings must outlive the array.
    const std::string& id;
    std::string barcode, name, label;
    const char* failure;
  } samples[] = {
      {probe1Id, "", "", "", "Database Error::GetKivInfo()\nError occured while retrieving Probe 1 information."},
      {probe2Id, "", "", "", "Database Error::GetKivInfo()\nError occured while retrieving Probe2 information"}};
  for (Sample& s : samples) {
    // Either sample may be absent; its three texts then stay empty and the other one is still
    // looked up.
    if (s.id.empty() || !records::IsIdNumber(s.id, true)) continue;
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT Barcode, Name, FluorescentLabel FROM &1.tblProbe WHERE NumericID = " + s.id, databases);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      if (!rs.LastException().m_strError.empty()) shared::Error(s.failure, kCaption);
      db.Close();
      return -1;
    }
    if (!rs.IsEOF()) {
      rs.GetFieldValue(short{0}, s.barcode);
      rs.GetFieldValue(short{1}, s.name);
      rs.GetFieldValue(short{2}, s.label);
    }
  }
  db.Close();

  barcode_ = barcode;
  batchId_ = batchId;
  probe1Id_ = probe1Id;
  probe2Id_ = probe2Id;
  numElements_ = numElements;
  name_ = name;
  notes_ = notes;
  shipDate_ = shipDate;
  fabDate_ = fabDate;
  hybDate_ = hybDate;
  scanDate_ = scanDate;
  analyzeDate_ = analyzeDate;
  // An empty text gives 0 for these numbers. The tag is also kept as text, where empty and "0"
  // remain distinct.
  class_ = std::atoi(classText.c_str());
  shipState_ = std::atoi(shipStateText.c_str());
  tag_ = std::atoi(tagText.c_str());
  tagText_ = tagText;
  stamp_ = stamp;
  batchBarcode_ = Trimmed(batchBarcode);
  kivType_ = Trimmed(kivType);
  probe1Barcode_ = Trimmed(samples[0].barcode);
  probe1Name_ = Trimmed(samples[0].name);
  probe1Label_ = Trimmed(samples[0].label);
  probe2Barcode_ = Trimmed(samples[1].barcode);
  probe2Name_ = Trimmed(samples[1].name);
  probe2Label_ = Trimmed(samples[1].label);
  calibCoeff_.clear();
  // An empty coefficient stays empty instead of turning into "0.00". Otherwise it is shown with
  // two decimals, so "1.2345" becomes "1.23".
  if (!calibCoeff.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", std::strtod(calibCoeff.c_str(), nullptr));
    calibCoeff_ = text;
  }
  // Has to follow the assignments above, because it compares the list with the new sample names.
  const int result = CorrectListRow() ? 1 : 0;
  EnableControls();
  ShowFields();
  return result;
}

// Brings columns 3 and 4 of the selected row into line with the loaded sample names. Returns true
// only when something was changed; a row outside the list or with matching names gives false.
bool CKivsDlg::CorrectListRow() {
  if (listRow_ < 0 || listRow_ >= list_->NumRows()) return false;
  const int row = static_cast<int>(listRow_);
  if (shared::_StringCompare(Trimmed(list_->Get(row, 3)), probe1Name_, false) &&
      shared::_StringCompare(Trimmed(list_->Get(row, 4)), probe2Name_, false))
    return false;
  list_->Set(row, 3, probe1Name_);
  list_->Set(row, 4, probe2Name_);
  // The correction comes from the database and is not an edit, so the row must not count as
  // changed.
  list_->ResetDirty(row);
  if (Selector()) Selector()->Refresh();
  return true;
}

// Returns 1 when saved, -201 on a database error, or the result of the stamp check when that is
// not 1. SaveStep acts on the -202 among these.
int CKivsDlg::SaveKIVData() {
  const std::string name = ItemText(IDC_KIVS_NAME);
  const std::string notes = ItemText(IDC_KIVS_DESCRIPTION);
  const std::string id = IdOrZero(selectedId_);
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -201;
  const std::string& databases = Config().database;
  if (!db.BeginTrans()) {
    shared::Error("SaveKIVData()::\n" + DriverText(db));
    db.Close();
    return -201;
  }
  ledgerin::CTimestamp fresh;
  // The stamp is checked inside the transaction and before the update, so an outdated slide is not
  // overwritten.
  const int stamp = records::CheckUpdateStamp(db, databases, kStats, id, stamp_, fresh,
                                              "SaveKIVData()\nUpdate failed: \nDatabase access error.");
  if (stamp != 1) return stamp;
  // The two typed texts are quoted by TickDelimString; the id needs no quotes because IdOrZero
  // lets only a number through.
  const std::string sql = "UPDATE &1.tblKIV SET Notes = " + shared::TickDelimString(Trimmed(notes)) +
                          ", Name = " + shared::TickDelimString(Trimmed(name)) + " WHERE NumericID = " + id;
  // The commit is tried only after a successful update, and a failure of either one ends in the
  // same rollback.
  if (!db.ExecuteSQL(shared::FormatSQL(sql, databases)) || !db.CommitTrans()) {
    const std::string driver = DriverText(db);
    db.Rollback();
    db.Close();
    shared::Error("SaveKIVData()::\n" + driver);
    return -201;
  }
  db.Close();
  return 1;
}

int CKivsDlg::SaveStep() {
  const int result = SaveKIVData();
  if (result == 1) {
    name_ = Trimmed(ItemText(IDC_KIVS_NAME));
    notes_ = Trimmed(ItemText(IDC_KIVS_DESCRIPTION));
    CorrectListRow();
    // The save has changed the stamp, so the new one is fetched. With the old one, a second save
    // of the same slide would be refused.
    ledgerin::GetTimestamp(Config().database, kStats, IdOrZero(selectedId_), stamp_);
    SetModified(0);
    return 1;
  }
  // On this result the slide is loaded again, which replaces the typed text with the stored
  // values, and nothing is left to save.
  if (result == -202) {
    GetKIVInfo(selectedId_);
    SetModified(0);
  }
  // A failed save keeps what was typed and the modified state, so that
  // leaving the slide still asks before the edits are dropped.
  return 0;
}

// Returns 1 only after the commit. An invalid id, a refusal by the user and any failure all give
// 0. The questions are asked before the transaction begins, so none is held open while the user
// decides.
int CKivsDlg::DeleteKIV(const std::string& idText) {
  const std::string id = IdOrZero(idText);
  if (id == "0") return 0;
  const std::string& databases = Config().database;
  struct Holders {
    std::string sql;
    const char* message;
    int kind;
  };
  // Both queries must return the holder's id in column 0, because the ids collected below are
  // taken from there. Entry 0 finds the groups and entry 1 the hierarchy nodes, and ids uses the
  // same order.
  const Holders holders[] = {
      {"SELECT KIVGroupID, KIVGroup.Name FROM &1.tblKIVGroupDtls KIVGroupDtls, &1.tblKIVGroup KIVGroup WHERE "
       "KIVGroupID = KIVGroup.NumericID AND KIVID = " +
           id + " ORDER BY KIVGroup.Name",
       "The following KIV groups contain the KIV you have chosen to delete. Do you wish to delete this KIV and remove "
       "it from the listed groups?",
       8},
      {"SELECT NodeId, RTRIM(ObjectTreeNode.NodeLabel) + ' ' + ObjectTreeNode.Description FROM "
       "&1.tblObjectTreeNodeDtls ObjectTreeNodeDtls, &1.tblObjectTreeNode ObjectTreeNode WHERE NodeId = "
       "ObjectTreeNode.NumericId AND ObjectID = " +
           id + " AND ObjectType = " + std::to_string(processing::kSlide) + " ORDER BY NodeId",
       "The following project hierarchy nodes contain the KIV you have chosen to delete. Do you wish to delete this "
       "KIV and remove it from the listed nodes?",
       4},
  };
  std::vector<std::string> ids[2];
  for (int h = 0; h < 2; ++h) {
    hostrel::CDBQueryResults rows;
    // Without knowing what holds the slide it is not deleted.
    if (!rows.Open(databases, holders[h].sql)) {
      shared::Error("Failed to delete KIV. " + rows.GetError());
      return 0;
    }
    // A slide held by nothing of this kind needs no question, and its id list stays empty.
    if (rows.NumRows() == 0) continue;
    CDeleteObjectDlg list(&rows, holders[h].message, "KIV", holders[h].kind, true, this);
    // Declining either list abandons the delete before anything has been written.
    if (list.DoModal() != platform::IDOK) return 0;
    for (int r = 0; r < rows.NumRows(); ++r) ids[h].push_back(Trimmed(rows.Get(r, 0)));
  }

  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  // Undoes the work, closes the connection and returns 0, so that each failing step can leave with
  // a single return. An empty message shows nothing.
  auto stop = [&db](const std::string& message) {
    db.Rollback();
    db.Close();
    if (!message.empty()) shared::Error(message);
    return 0;
  };
  // The driver's text is fetched while the argument is built, and so before stop rolls back.
  auto failed = [&db, &stop]() { return stop("Failed to delete KIV. " + DriverText(db)); };
  auto execute = [&db, &databases](const std::string& sql) { return db.ExecuteSQL(shared::FormatSQL(sql, databases)); };
  if (!db.BeginTrans()) return failed();
  if (ledgerin::DeleteTimestamp(db.hdbc(), databases, kStats, id, "NumericID") == 0)
    return stop("Failed to delete KIV.  DeleteKIV::DeleteTimestamp");
  if (!execute("DELETE FROM &1.tblElement WHERE KivID = " + id)) return failed();
  // The groups lose a member, so their stamps are renewed in the same transaction. An empty list
  // is skipped.
  if (!ids[0].empty() && ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), databases, "tblKivGroupStats", ids[0]) != 1)
    return stop("");
  if (!execute("DELETE FROM &1.tblKivGroupDtls WHERE KivID = " + id)) return failed();
  if (!ids[1].empty() &&
      ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), databases, "tblObjectTreeNodeStats", ids[1]) != 1)
    return stop("");
  // The object type is part of the condition because the id alone does not say what kind of object
  // a node holds.
  if (!execute("DELETE FROM &1.tblObjectTreeNodeDtls where ObjectID = " + id +
               " AND ObjectType = " + std::to_string(processing::kSlide)))
    return failed();
  if (processing::DeleteProdDBObj(db, Config().customerId.c_str(), processing::kSlide, std::atoi(id.c_str())) == 0)
    return stop("DeleteKIV::DeleteProdDBObj()\nDelete failed.");
  // The slide's own row goes last, after the elements and links that refer to it by id.
  if (!execute("DELETE FROM &1.tblKIV WHERE NumericID = " + id)) return failed();
  if (!db.CommitTrans()) return failed();
  db.Close();
  return 1;
}

}  // namespace panelry
