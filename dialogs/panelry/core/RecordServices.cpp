/*
 * Creates probes and plates, looks up inventory parts and opens report PDFs for callers that come
 * in through registered exports. The extern "C" functions at the end catch every exception, since
 * none may cross that boundary; three of them pass their work to a Body function and return 0 on
 * failure, while the report call returns 1 whatever happens. In the two creation bodies a null
 * text counts as empty, except the customer id, without which nothing is created. New barcodes and
 * ids go out through optional pointers, and only once the creation has succeeded.
 */
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "launch/Launch.h"
#include "platform/core/Exports.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using records::Characters;
using records::Trimmed;

namespace odbc = platform::odbc;

// These objects register the entry points from their constructors, during static initialization;
// no other line here refers to them by name.
platform::ExportRegistration createProbe("Panelry", "CreateProbe", platform::Guarded<&CreateProbe>, 42);
platform::ExportRegistration createPlate("Panelry", "CreatePlate", platform::Guarded<&CreatePlate>, 46);
platform::ExportRegistration getMaterialManager("Panelry", "GetMaterialManager", platform::Guarded<&GetMaterialManager>,
                                                53);
platform::ExportRegistration displayQCReport("Panelry", "DisplayQCReport", platform::Guarded<&DisplayQCReport>, 59);

// Building a std::string from a null pointer is undefined, so optional C strings from callers go
// through here first.
std::string Text(const char* text) {
  return text ? text : "";
}

// The connect string with the value of its password item hidden, for
// messages.
std::string MaskPassword(const std::string& connect) {
  return ledgerin::MaskedConnectString(connect, "****");
}

// Column 1-based of the fetched row as text; false on a driver failure.
bool ColumnText(SQLHSTMT st, SQLUSMALLINT column, std::string& out) {
  out.clear();
  char buffer[512];
  SQLLEN indicator = 0;
  // SQLGetData hands out a long value in pieces, each call going on where the last one stopped. A
  // piece holds at most 511 characters plus the terminator: a value of 1200 arrives as 511, 511
  // and 178, and the last call returns SQL_SUCCESS, which ends the loop. A database NULL leaves
  // out empty and still counts as success.
  while (true) {
    const SQLRETURN rc = SQLGetData(st, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;
    if (!odbc::Succeeded(rc)) return false;
    if (indicator == SQL_NULL_DATA) return true;
    // The indicator tells what was left before this call, not what fits the buffer, so anything of
    // 512 or more means a full piece. SQL_NO_TOTAL is negative and must be caught here, before the
    // cast to an unsigned size.
    const std::size_t got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)
                                ? sizeof buffer - 1
                                : static_cast<std::size_t>(indicator);
    out.append(buffer, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

long CreateProbeBody(const char* name, const char* fluorescentLabel, const char* referenceId, const char* notes,
                     int productionState, const char* customerId, const char* shipBarcode, const char* amount,
                     int numberOrdered, std::string* barcode, int nonHuman, int crossSpecies,
                     const char* sampleTreatment, const char* productionNotes, int ampTypeId) {
  platform::WaitCursor wait;
  // Taken once at the start, so that the received time, the completion time, the lead time's
  // starting point and the "Date" attribute all carry the same moment.
  const std::string created = ledgerin::GetCurDateTime();
  if (!customerId) return 0;

  CProbeData probe("", "", "", "");
  const std::string ampType = std::to_string(ampTypeId);
  ledgerin::DatabaseInfo info;
  int found = 0;
  {
    // The inner block ends this use of the global connection right after the look-up; the
    // attribute writes at the end open their own.
    ledgerin::GlobalConnectionUse global;
    found = ledgerin::GetDatabaseInfoByBrontelID(customerId, info, nullptr);
  }
  if (!found) return 0;

  probe.SetShipBarcode(Text(shipBarcode));
  probe.SetDatabase(info.name);
  probe.SetCustomerID(customerId);
  probe.SetName(Text(name));
  probe.SetNotes(Text(notes));
  probe.SetFluorescentLabel(Text(fluorescentLabel));
  probe.SetReferenceID(Text(referenceId));
  probe.SetTag("0");
  probe.SetProbeTypeID("NULL");
  probe.SetAmpTypeID(ampType);
  // The id ties the later steps together: the processing object and all the attributes are stored
  // under it. Zero means that no probe was made, so the function stops before either is written.
  const long id = probe.CreateProbe_Db();
  if (id == 0) return 0;
  if (barcode) *barcode = probe.GetBarcode();

  std::string login, fullName, userBarcode;
  ledgerin::GetLoginName(login, fullName, userBarcode);
  // The user's barcode identifies the technician when there is one. Otherwise the login is used,
  // with the full name in brackets if it is not blank: login "lab1" and full name "Bench One" give
  // "lab1 (Bench One)".
  std::string technician = userBarcode;
  if (technician.empty()) {
    technician = login;
    const std::string full = Trimmed(fullName);
    if (!full.empty()) technician += " (" + full + ")";
  }

  processing::SProcessingObject object;
  object.Type = processing::kSample;
  object.NumericID = static_cast<std::int32_t>(id);
  object.CurState = object.RecState = productionState;
  object.CustomerID = customerId;
  object.DatabaseName = info.name;
  object.Name = probe.GetName();
  object.Notes = Text(productionNotes);
  object.Received = created;
  // A probe that enters in state 12 is recorded as done from the start, with its completion time
  // equal to its received time.
  if (productionState == 12) {
    object.Complete = created;
    object.Done = 1;
  }
  const char* connect = Config().connect.c_str();
  // Comes before UpdateObjectInfo, so that the object handed over there already has the deadline
  // filled in from the production state and the creation time.
  processing::GetObjectLeadTime(connect, processing::kSample, productionState, created.c_str(), object.Deadline);
  processing::UpdateObjectInfo(connect, object);

  ledgerin::GlobalConnectionUse global;
  const std::pair<const char*, std::string> attributes[] = {
      {"Number Ordered", std::to_string(numberOrdered)},
      {"Amount", Text(amount)},
      {"NonHuman", nonHuman ? "True" : "False"},
      {"Cross Species", crossSpecies ? "True" : "False"},
      {"Technician", technician},
      {"Sample Treatment", Text(sampleTreatment)},
      {"Date", created},
  };
  // Each value is stored as text under its attribute name, the two flags as the words "True" and
  // "False". The global connection use declared above lasts until the function returns and so
  // covers the whole loop.
  for (const auto& [attribute, value] : attributes)
    ledgerin::SetAttributeValue(id, customerId, processing::kSample, 9, attribute, value);
  return id;
}

int CreatePlateBody(int* plateId, std::string* barcode, std::string* error, int numWells, int plateClass,
                    int plateTypeId, const char* referenceId, int recvState, const char* recvDate,
                    const char* customerId, const char* extraText, int primerOrderItem, const char* shipBarcode,
                    const char* name, const char* notes, const char* productionNotes, int quality, int usageCount,
                    int plateSrcId, int curGroupId, int copyFromPlateId) {
  std::string ignored;
  // A caller may pass no error string; the messages then go to a local one, and the code below can
  // write errorText without testing.
  std::string& errorText = error ? *error : ignored;
  if (!customerId) {
    errorText = "Customer ID is not Valid";
    return 0;
  }
  CPlateData plate(customerId);
  // Zero means that the plate belongs to no primer order, and the step is skipped. It runs before
  // the database is opened, so a failure here has nothing to close.
  if (primerOrderItem != 0 && !plate.SetPrimerDataValues(primerOrderItem)) {
    errorText = "Set PrimerDataValues failed!";
    return 0;
  }
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) {
    errorText = "Db Open Failed!";
    return 0;
  }
  plate.SetNumWells(std::to_string(numWells));
  plate.SetRecvState(recvState);
  plate.PlateTypeID = plateTypeId;
  plate.SetReferenceID(Text(referenceId));
  plate.SetRecvDate(Text(recvDate));
  plate.SetExtraText(Text(extraText));
  plate.SetClass(plateClass);
  plate.ProdNotes = Text(productionNotes);
  plate.SetShipBarcode(Text(shipBarcode));
  plate.SetName(Text(name));
  plate.SetNotes(Text(notes));
  plate.SetQuality(quality);
  plate.SetUsageCount(usageCount);
  plate.SetPlateSrcID(plateSrcId);
  plate.SetCurGroupID(curGroupId);
  plate.SetCopyFromPlateID(copyFromPlateId);

  // Shared exit for a failed begin or commit. The message is copied out of the connection before
  // the rollback and close, and the zero it returns becomes the function's result.
  auto exception = [&] {
    errorText = "Db Exception in CreatePlates : " + db.LastException().m_strError;
    db.Rollback();
    db.Close();
    return 0;
  };
  if (!db.BeginTrans()) return exception();
  std::string cause;
  // CreatePlate_Db reports its reason through cause and not through the connection's last
  // exception, so this failure builds its own message. The transaction is rolled back and the
  // connection closed here as well.
  if (!plate.CreatePlate_Db(db, cause)) {
    db.Rollback();
    db.Close();
    errorText = "CreatePlate_Db failed: " + cause;
    return 0;
  }
  if (!db.CommitTrans()) return exception();
  db.Close();
  // Barcode and id are handed out only after the commit, so a caller does not receive them for a
  // plate that was rolled back.
  if (barcode) *barcode = plate.GetBarcode();
  if (plateId) *plateId = plate.NumericID;
  return 1;
}

// results must point to three strings: 0 gets the part's barcode, 1 the lot barcode and 2 the
// description. They are emptied first, so a failure leaves no old values behind. A lot barcode
// takes precedence over a part barcode. When no row matches, the result is still 1 with all three
// empty, so callers have to look at the strings to tell whether a part was found.
int GetMaterialManagerBody(const char* lotBarcode, const char* partBarcode, std::string* results) {
  for (int i = 0; i < 3; ++i) results[i].clear();
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!db.OpenEx(connect)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + MaskPassword(connect) + "' ");
    return 0;
  }
  db.SetQueryTimeout(300);
  const bool byLot = lotBarcode && *lotBarcode;
  const std::string sql = byLot
                              ? "SELECT p.Description, p.Barcode FROM Inventory.dbo.tblPart p, Inventory.dbo.tblLot l "
                                "WHERE l.partid = p.partid AND l.Barcode = ?"
                              : "SELECT Description, Barcode FROM Inventory.dbo.tblPart WHERE Barcode = ?";
  const std::string key = byLot ? lotBarcode : Text(partBarcode);

  // Declared after db, so it is destroyed first and the statement is released while the connection
  // object still exists.
  odbc::Handle st = odbc::AllocStatement(db.hdbc());
  // A failed allocation is turned into SQL_ERROR, so that it skips the binding and execution and
  // ends in the same error message as a failed prepare.
  SQLRETURN rc = st ? odbc::Prepare(st.get(), sql) : SQL_ERROR;
  // SQLBindParameter only notes the addresses; the driver reads the buffer and the length in
  // SQLExecute. Both must therefore stay alive and unmoved until then. The length leaves out the
  // terminator, and an empty key is declared with column size 1 because a size of zero can be
  // refused.
  std::vector<char> parameter(key.begin(), key.end());
  parameter.push_back('\0');
  SQLLEN length = static_cast<SQLLEN>(key.size());
  if (odbc::Succeeded(rc)) {
    SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(300), 0);
    rc = SQLBindParameter(st.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, key.empty() ? 1 : key.size(), 0,
                          parameter.data(), static_cast<SQLLEN>(parameter.size()), &length);
  }
  if (odbc::Succeeded(rc)) rc = SQLExecute(st.get());
  if (!odbc::Succeeded(rc)) {
    shared::Error("ERROR: Unable to Open Recordset using Query " + sql);
    return 0;
  }
  rc = SQLFetch(st.get());
  if (rc != SQL_NO_DATA) {
    std::string description, part;
    if (!odbc::Succeeded(rc) || !ColumnText(st.get(), 1, description) || !ColumnText(st.get(), 2, part)) {
      std::string text;
      for (const odbc::Diagnostic& d : odbc::Diagnostics(SQL_HANDLE_STMT, st.get())) text += d.message + "\n";
      shared::Error("Error: " + text + " Details: Query " + sql);
      return 0;
    }
    results[0] = Trimmed(part);
    results[2] = Trimmed(description);
    // Slot 1 is filled only for a look-up by lot that found its part; after a look-up by part it
    // stays empty.
    if (byLot) results[1] = lotBarcode;
  }
  return 1;
}

}  // namespace
}  // namespace panelry

extern "C" long CreateProbe(const char* name, const char* fluorescentLabel, const char* referenceId, const char* notes,
                            int productionState, const char* customerId, const char* shipBarcode, const char* amount,
                            int numberOrdered, std::string* barcode, int nonHuman, int crossSpecies,
                            const char* sampleTreatment, const char* productionNotes, int ampTypeId) {
  try {
    return panelry::CreateProbeBody(name, fluorescentLabel, referenceId, notes, productionState, customerId,
                                    shipBarcode, amount, numberOrdered, barcode, nonHuman, crossSpecies,
                                    sampleTreatment, productionNotes, ampTypeId);
  } catch (...) {
    return 0;
  }
}

// The two unnamed parameters hold their places in the argument list that callers use and are not
// passed on. Removing either would shift the arguments after it.
extern "C" int CreatePlate(int* plateId, std::string* barcode, std::string* error, int numWells, int plateClass,
                           int plateTypeId, const char* referenceId, int recvState, const char* recvDate,
                           const char* customerId, const char* extraText, const char* /*unused1*/, int primerOrderItem,
                           const char* shipBarcode, const char* name, const char* notes, const char* /*unused2*/,
                           const char* productionNotes, int quality, int usageCount, int plateSrcId, int curGroupId,
                           int copyFromPlateId) {
  try {
    return panelry::CreatePlateBody(plateId, barcode, error, numWells, plateClass, plateTypeId, referenceId, recvState,
                                    recvDate, customerId, extraText, primerOrderItem, shipBarcode, name, notes,
                                    productionNotes, quality, usageCount, plateSrcId, curGroupId, copyFromPlateId);
  } catch (...) {
    return 0;
  }
}

// A null array is refused here because the body writes to it at once, without a test.
extern "C" int GetMaterialManager(const char* lotBarcode, const char* partBarcode, std::string* results) {
  if (!results) return 0;
  try {
    return panelry::GetMaterialManagerBody(lotBarcode, partBarcode, results);
  } catch (...) {
    return 0;
  }
}

// Builds the path from the object's name: "P12" gives the file QCP12.pdf in the Qc folder of the
// customer data path. Trouble with launching the reader is shown to the user and not returned.
extern "C" int DisplayQCReport(const char* objectName) {
  try {
    std::string dataPath;
    ledgerin::GetCustDataPath(dataPath);
    const std::string report = dataPath + "\\Qc\\QC" + (objectName ? objectName : "") + ".pdf";
    // The reader is a program of this machine: it gets the file's own path, as
    // one argument whatever the object's name holds.
    const std::string file = platform::ResolvePath(report).string();
    const std::string argument = platform::JoinCommandLine({file});
    // With an error code the file test does not throw; a path that cannot be examined simply
    // counts as no report.
    std::error_code ec;
    if (ExecuteApplication("AcroRd32.exe", argument.c_str(), 1) == 0) {
      // A report that is there but has no program to show it: the user can
      // still open it by hand.
      if (std::filesystem::is_regular_file(file, ec))
        shared::Error("No program is set to open PDF files; the report is at " + file);
      else
        shared::Error("Unable to launch Acrobat Reader.");
    }
  } catch (...) {
  }
  return 1;
}
