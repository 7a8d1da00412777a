// The lists and job tickets that the order dialogs share.

#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/HybOrders.h"
#include "search/Seekwell.h"

namespace receiving::hyborders {

namespace au = platform::automation;

// Fills the combo and list boxes of the hybridization order dialogs from SQL queries and turns
// what the user picks back into ids and barcodes. LoadProbes, LoadHybTypes and LoadGrades empty
// their control first, so a failed connection or query leaves it empty rather than stale. Columns
// are addressed by number: TakeListedProbe reads a row in the order in which LoadProbes wrote it.
// SQL fragments from callers are pasted in as plain text, so their spacing and commas matter. The
// remaining functions build the array query, look up a batch, check ids and print a job ticket.
void FillCombo(hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache, const std::string& databases,
               const std::string& sql) {
  combo->SetText("");
  cache.ASyncOpen(databases, sql, combo);
  // The query runs asynchronously, so the row count may be read after this wait but not before it.
  cache.WaitForDoneEvent();
  combo->SetRows(cache.NumRows());
  combo->ReBind();
}

bool LoadProbes(hostrel::CSSDBCombo* probes, const std::string& customerDatabase) {
  if (!probes) return false;
  probes->SetRows(0);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return false;
  const std::string sql =
      shared::FormatSQL(std::string("SELECT NumericID, Barcode, Name, FluorescentLabel FROM "
                                    "&1.tblProbe WHERE FluorescentLabel = '") +
                            "Cy3" + "' OR FluorescentLabel = '" + "Cy5" + "' ORDER BY NumericID DESC",
                        customerDatabase);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    return false;
  }
  probes->SetRedraw(false);
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[4];
    for (short i = 0; i < 4; ++i) rs.GetFieldValue(i, v[i]);
    // Tabs part the columns: 0 id, 1 barcode, 2 name, 3 label. TakeListedProbe reads them by these
    // numbers, so both must change together.
    probes->AddItem(v[0] + "\t" + Trimmed(v[1]) + "\t" + Trimmed(v[2]) + "\t" + v[3]);
  }
  probes->SetRedraw(true);
  return true;
}

// The clause may hold one or two %d marks; a negative second value is left out. It must end in a
// space, because ORDER BY is joined straight on to it.
void LoadHybTypes(platform::ui::Dialog& dialog, int id, const std::string& whereClause, int first, int second) {
  dialog.ResetContent(id);
  std::string condition = whereClause;
  auto fill = [&condition](int value) {
    // Each call replaces the first mark still left, so with 3 and 4 the clause
    // (AnalysisObjectID=%d) OR (AnalysisObjectID=%d) becomes (AnalysisObjectID=3) OR
    // (AnalysisObjectID=4).
    const size_t at = condition.find("%d");
    if (at != std::string::npos) condition.replace(at, 2, std::to_string(value));
  };
  fill(first);
  if (second >= 0) fill(second);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT HybTypeId, Name FROM &1.tblHybType WHERE " + condition +
                                     // the key order the original server gave the list
                                     "ORDER BY HybTypeId",
                                 kProductionDatabase)))
    return;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string typeId, name;
    rs.GetFieldValue(static_cast<short>(0), typeId);
    rs.GetFieldValue(static_cast<short>(1), name);
    const int index = dialog.AddString(id, Trimmed(name));
    // The id is stored at the index AddString returned, so a type can be found by id wherever its
    // name stands.
    dialog.SetItemData(id, index, std::atol(Trimmed(typeId).c_str()));
  }
  if (dialog.GetCount(id) > 0) dialog.SetCurSel(id, 0);
}

// Returns the quality number of the row it selects, or 1 when nothing can be loaded. The qualities
// are pasted into an IN list, so they must be comma-separated and not empty.
int LoadGrades(hostrel::CSSDBCombo* grades, const std::string& qualities) {
  if (!grades) return 1;
  grades->SetRows(0);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 1;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               "Select Quality,Name from KIVProduction..tblQuality WHERE ObjectTypeID=2 AND Quality IN (" + qualities +
                   ") ORDER BY DisplayOrder"))
    return 1;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string quality, name;
    rs.GetFieldValue(static_cast<short>(0), quality);
    rs.GetFieldValue(static_cast<short>(1), name);
    grades->AddItem(Trimmed(name) + "\t" + Trimmed(quality));
  }
  if (grades->GetRows() == 0) return 1;
  // The row named Customer is preferred; failing that the first row is taken, which exists because
  // an empty list has already returned.
  long row = hostrel::SSFindItem(grades, "Customer", 0);
  if (row < 0) row = 0;
  hostrel::SetComboRow(grades, static_cast<int>(row));
  grades->SetText(hostrel::GetComboText(grades, 0));
  return std::atoi(hostrel::GetComboText(grades, 1).c_str());
}

// The result still holds the marks &1., &2. and &3., which the caller must replace with the
// customer, store and production databases. batchColumn has to be empty or end in a comma, as the
// next column follows it directly.
std::string ArrayListSql(const std::string& batchColumn, std::int32_t customerDesignId, const std::string& customerId,
                         int grade, long location) {
  auto part = [&](const char* head, const char* owner, std::int32_t design, const std::string& customer) {
    const std::string o = owner;
    return std::string(head) + "KIVProd.NumericID, KIVProd.Barcode, " + (o == "&1." ? "0" : "1") + " AS TYPE, " +
           batchColumn + "CustKiv.FabDate FROM " + o + "tblBatch CustBatch, " + o +
           "tblKiv CustKiv, &3.tblKIVProdInfo KIVProd, " + o +
           "tblBatchType CustBatchType WHERE CustBatch.NumericID = CustKiv.BatchID AND CustKiv.NumericID = "
           "KIVProd.NumericID AND CustBatchType.NumericID = CustBatch.BatchTypeID AND (KIVProd.CurState = " +
           std::to_string(kStateReadyToHyb) + ") AND   (CustBatchType.DesignID = " + std::to_string(design) +
           ") AND   (KIVProd.CustomerID = '" + Doubled(customer) +
           "') AND   (CustKiv.Class = 0) AND   (KIVProd.Quality = " + std::to_string(grade) +
           ") AND   (KIVProd.Location = " + std::to_string(location) + ") ";
  };
  std::string sql = part("SELECT ", "&1.", customerDesignId, customerId);
  // A negative design id also stands for a store design: -12 searches the customer's database for
  // -12 and the store for 12. TYPE is 0 for customer rows and 1 for store rows, so customer rows
  // sort first.
  if (customerDesignId < 0) sql += part("UNION SELECT ", "&2.", -customerDesignId, kStoreCustomerId);
  return sql + "ORDER BY TYPE, KIVProd.NumericID ASC ";
}

std::string TemplatePath(const std::string& templateName) {
  return platform::MapPath(ledgerin::GetPathToServer() + "\\Arrabel\\Templates\\" + templateName).string();
}

// The properties are put in the order given, before the ticket prints. False with an empty message
// means there was no ticket or it gave no text; otherwise the message is the ticket's own.
bool PrintTicket(au::IDispatch* ticket, const std::vector<std::pair<std::string, std::string>>& properties,
                 std::string& message) {
  message.clear();
  if (!ticket) return false;
  for (const auto& [name, value] : properties) au::PutProperty(ticket, name, au::Variant(value));
  au::Variant printed;
  if (au::SUCCEEDED(au::CallMethod(ticket, "PrintToExcel", {}, &printed)) && printed.ToBool()) return true;
  au::Variant text;
  if (au::SUCCEEDED(au::GetProperty(ticket, "Message", &text))) message = text.ToString();
  return false;
}

// Returns 1 when a probe was taken, 0 when there was nothing to take, and -1 when the probe is
// gone from the database and the list needs reloading. The ids are written in the first case
// alone.
int TakeListedProbe(platform::ui::Dialog& dialog, hostrel::CSSDBCombo* probes, int row, const std::string& database,
                    std::int32_t& probe1Id, std::int32_t& probe2Id) {
  if (!probes || row < 0) return 0;
  hostrel::SetComboRow(probes, row);
  std::int32_t probeId = 0;
  if (!IdFromText(hostrel::GetComboText(probes, 0), probeId) ||
      !ledgerin::ObjectExists("tblProbe", std::to_string(probeId), "NumericID", database.c_str())) {
    shared::Info("This probe has been deleted from the database.\nThe list of probes will be refreshed.");
    return -1;
  }
  const std::string label = hostrel::GetComboText(probes, 3);
  const bool cy3 = shared::_StringCompare(label, "Cy3", false), cy5 = shared::_StringCompare(label, "Cy5", false);
  if (!cy3 && !cy5) return 0;
  dialog.SetItemText(cy3 ? IDC_HYBORDER_PROBE1_ID : IDC_HYBORDER_PROBE2_ID, hostrel::GetComboText(probes, 1));
  dialog.SetItemText(cy3 ? IDC_HYBORDER_PROBE1_NAME : IDC_HYBORDER_PROBE2_NAME, hostrel::GetComboText(probes, 2));
  dialog.SetItemText(cy3 ? IDC_HYBORDER_PROBE1_LABEL : IDC_HYBORDER_PROBE2_LABEL, label);
  (cy3 ? probe1Id : probe2Id) = probeId;
  return 1;
}

// Returns the selected row, or -1 when no probe was chosen or it is not in the list;
// TakeListedProbe answers 0 to a row of -1.
int FindListedProbe(hostrel::CSSDBCombo* probes) {
  const long id = seekwell::ProbeSearchDialog(nullptr, nullptr, nullptr);
  if (id == 0 || !probes) return -1;
  const long row = hostrel::SSFindItem(probes, std::to_string(id), 0);
  if (row < 0) return -1;
  hostrel::SetComboRow(probes, static_cast<int>(row));
  // The found sample shows as the combo's text, as if it had been picked;
  // the scan handler sees its own row's barcode and leaves it alone.
  probes->SetText(probes->CellText(row, hostrel::ComboDisplayColumn(*probes)));
  probes->SetSelStart(0);
  probes->SetSelLength(8);
  probes->setFocus();
  return static_cast<int>(row);
}

// Returns 0 with the barcode cleared if the query could not run, and 1 otherwise, even when no
// batch matched. One query covers the customer and store databases, and its first row is used.
int LookUpBatchBarcode(const std::string& customerDatabase, const std::string& arrayBarcode,
                       std::string& batchBarcode) {
  shared::CDatabase db;
  if (customerDatabase.empty() || !OpenOwnConnection(db)) {
    batchBarcode.clear();
    return 0;
  }
  // The barcode is scanned or typed: it enters the text quote-doubled.
  const std::string barcode = Doubled(arrayBarcode);
  const std::string sql = shared::FormatSQL(
      "SELECT Batch.Barcode FROM &1.tblKIV Kiv, &1.tblBatch Batch WHERE Kiv.BatchID=Batch.NumericID AND Kiv.Barcode='" +
          barcode +
          "' UNION SELECT Batch.Barcode FROM &2.tblKIV Kiv, &2.tblBatch Batch WHERE Kiv.BatchID=Batch.NumericID AND "
          "Kiv.Barcode='" +
          barcode + "'",
      customerDatabase + "," + kStoreDatabase);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    batchBarcode.clear();
    return 0;
  }
  std::string value;
  if (rs.IsEOF())
    batchBarcode = "<Not available>";
  else if (rs.GetFieldValue(0, value))
    batchBarcode = value;
  return 1;
}

bool IdFromText(const std::string& text, std::int32_t& id) {
  const std::string t = Trimmed(text);
  size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
  // At most nine digits pass, so the value fits 32 bits: 999999999 is accepted, 1234567890 is not.
  // The start offset also turns away a lone minus sign.
  if (t.size() <= start || t.size() - start > 9) return false;
  for (size_t i = start; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  id = static_cast<std::int32_t>(std::atol(t.c_str()));
  return true;
}

}  // namespace receiving::hyborders
