// ExportBULKROW: the export set's name, its bookkeeping rows, its folder and
// the batches of the chosen slides, written batch by batch under the wait box.
//
// The slide set comes from outside the library and is pasted into SQL, so it
// is taken only as a list of whole numbers and rebuilt from them. The export
// stops at the first batch that fails: its state (0, or 3 after a cancel) is
// what the row keeps, and the files listed so far stay.

#include <filesystem>

#include "common/Ledgerin.h"
#include "dialogmanager/Pausewin.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"
#include "publishing/Bulkrow.h"
#include "publishing/bulkrow/Bulk.h"

namespace bulkrow {

namespace {

namespace fs = std::filesystem;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::IDC_STATIC;

constexpr const char* kCaption = "BULKROW Generation";
constexpr std::size_t kMaxName = 50;
constexpr int IDC_SET_NAME = 1000;

const DialogTemplate& SetNameTemplate() {
  static const DialogTemplate t{
      "BULKROW Export Set Name",
      191,
      85,
      {
          {IDC_STATIC, ControlKind::Label, "Please enter the name of this export set.", 0, 0,
           DialogUnits{22, 15, 138, 13}},
          {IDC_SET_NAME, ControlKind::Edit, "", 0, 0, DialogUnits{22, 28, 148, 15}},
          {platform::IDOK, ControlKind::DefaultButton, "&OK", 0, 0, DialogUnits{27, 56, 53, 15}},
          {platform::IDCANCEL, ControlKind::PushButton, "&Cancel Export", 0, 0, DialogUnits{112, 56, 53, 15}},
      }};
  return t;
}

// The export set's name dialog, holding the caller's name text.
class CExportSetNameDlg : public platform::ui::Dialog {
 public:
  explicit CExportSetNameDlg(std::string& name) : Dialog(SetNameTemplate()), name_(name) {}

 protected:
  bool OnInitDialog() override {
    SetItemText(IDC_SET_NAME, name_);
    FocusItem(IDC_SET_NAME);
    return false;
  }
  void OnOK() override {
    name_ = ItemText(IDC_SET_NAME);
    EndDialog(platform::IDOK);
  }

 private:
  std::string& name_;
};

std::string Databases() {
  std::string databases;
  ledgerin::GetDatabaseName(databases);
  return databases;
}

std::string Sql(const std::string& sql) { return shared::FormatSQL(sql, Databases()); }

int DatabaseError(shared::CDatabase& db) {
  const std::string text = db.LastException().m_strError;
  db.Rollback();
  db.Close();
  shared::Error("Database error: " + text, kCaption);
  return 0;
}

// A connection of its own for a bookkeeping step; 0 after the message.
int OpenOwn(shared::CDatabase& db) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  if (!db.OpenEx(connect)) {
    shared::Error("Database error: " + db.LastException().m_strError, kCaption);
    return 0;
  }
  db.SetQueryTimeout(300);
  return 1;
}

// Runs the statements in one transaction; 0 after the message.
int RunInTransaction(const std::vector<std::string>& statements) {
  shared::CDatabase db;
  if (!OpenOwn(db)) return 0;
  if (!db.BeginTrans()) return DatabaseError(db);
  for (const std::string& sql : statements)
    if (!db.ExecuteSQL(Sql(sql))) return DatabaseError(db);
  if (!db.CommitTrans()) return DatabaseError(db);
  return 1;
}

struct SBatchInfo {
  std::string id, barcode, slides;
};

// The name and the suffix; when that is too long, the suffix takes the place
// of the name's last characters (a 48-character name with "-Set17" keeps 42).
std::string Renamed(const std::string& name, const std::string& exportId) {
  const std::string suffix = "-Set" + exportId;
  if (Chars(name) + suffix.size() <= kMaxName) return name + suffix;
  const std::size_t keep = Chars(name) > suffix.size() ? Chars(name) - suffix.size() : 0;
  return Left(name, keep) + suffix;
}

// The name loop; false when the user cancelled.
bool AskSetName(std::string& name) {
  name.clear();
  for (;;) {
    CExportSetNameDlg dialog(name);
    if (dialog.DoModal() != platform::IDOK) return false;
    shared::Trim(name);
    // Plain boxes with the default caption.
    if (name.empty()) {
      platform::MessageBox("Experiment Name Required.", "", platform::MB_OK);
      continue;
    }
    if (Chars(name) > kMaxName) {
      platform::MessageBox("Experiment Name must be less than or equal to " + std::to_string(kMaxName) + " characters.",
                           "", platform::MB_OK);
      continue;
    }
    return true;
  }
}

// Reads the batches of the slides and each batch's slides on the run's main
// connection; 0 (after a message only for a database error while reading).
int ReadBatches(Rows& main, const std::string& slideSet, std::vector<SBatchInfo>& batches) {
  if (!main.Open("SELECT DISTINCT KIV.BatchID, Batch.Barcode FROM &1.tblKiv KIV, &1.tblBatch Batch WHERE "
                 "KIV.NumericID in " +
                 slideSet + " AND KIV.BatchID = Batch.NumericID ORDER BY KIV.BatchID"))
    return 0;
  int got = 0;
  while ((got = main.Next()) == 1) batches.push_back({main[0], main[1], ""});
  if (got < 0) {
    shared::Error("Database Error: " + main.DriverText());
    return 0;
  }
  for (SBatchInfo& batch : batches) {
    if (!main.Open("SELECT KIV.NumericID FROM &1.tblKIV KIV WHERE KIV.BatchID = " + batch.id +
                   " AND KIV.NumericID IN " + slideSet + " ORDER BY KIV.NumericID"))
      return 0;
    std::vector<std::string> ids;
    while ((got = main.Next()) == 1) ids.push_back(main[0]);
    if (got < 0) {
      shared::Error("Database Error: " + main.DriverText());
      return 0;
    }
    batch.slides = "(";
    for (std::size_t i = 0; i < ids.size(); ++i) batch.slides += (i ? ", " : "") + ids[i];
    batch.slides += ")";
  }
  return 1;
}

int ExportBatch(const SBatchInfo& batch, const std::string& exportId, const std::string& folder, BlockFile& list,
                const std::string& setName, const std::string& experimentId) {
  ClearStopMark();
  if (WriteLookupFile(batch.slides, exportId, folder, batch.id, batch.barcode, list) &&
      WriteArrayFile(batch.slides, exportId, folder, batch.id, batch.barcode, list) &&
      WriteHybFiles(batch.slides, exportId, folder, batch.barcode, list, setName, experimentId))
    return 1;
  SetExportField(exportId, "ExportState", StopMark() ? "3" : "0");
  pausewin::KillPausewin();
  return 0;
}

long Export(const std::string& slideText) {
  std::string slideSet;
  if (!ParseSlideSet(slideText, slideSet)) {
    shared::Error("The KIVs to export must be given as a list of KIV numbers.", kCaption);
    return 0;
  }
  std::string name;
  if (!AskSetName(name)) return 0;
  platform::WaitCursor wait;

  std::string exportId;
  if (!CreateExportRow(exportId)) return 0;
  // An export that fails before its first batch has written nothing: its
  // row goes, so that no set is listed that was never made.
  const auto abandon = [&exportId] {
    DeleteExportRows(exportId);
    return 0L;
  };

  std::vector<SBatchInfo> batches;
  std::string experimentId = "e" + exportId;
  std::string folder;
  {
    Rows main;
    if (!main.Connect()) return abandon();
    if (!main.Open("SELECT ExperimentID FROM &1.tblBULKROWExport WHERE ExperimentName = " +
                   shared::TickDelimString(name)))
      return abandon();
    if (main.Next() == 1) {
      const std::string existing = main[0];
      if (shared::YesNo("\"" + name + "\" already exists. \nWould you like to merge this set into it?",
                        "Export Set Name") == platform::IDYES) {
        experimentId = existing;
      } else {
        name = Renamed(name, exportId);
        shared::Info("In order to distinguish this set from the previous set,\nthe name of this set will be \"" + name +
                         "\".",
                     "Export Set Name");
      }
    }
    GetTransferFolder(folder);
    folder += "BULKROWSet" + exportId;
    // The transfer folder and its parents may not exist yet on a new
    // installation.
    const fs::path where = platform::ResolvePath(folder);
    std::error_code ec, made;
    if (!fs::create_directories(where, ec) && !fs::is_directory(where, made)) {
      // The folder as this machine names it.
      shared::Info(where.string(), "Can't create directory.");
      return abandon();
    }
    if (!ReadBatches(main, slideSet, batches)) return abandon();
  }

  BlockFile list;
  if (!OpenBlockFile(folder + "\\" + exportId + ".lst", list)) return abandon();

  CancelFlag() = 0;
  pausewin::EnableCancelCallback(OnCancelExport);
  pausewin::DisplayPausewin("Exporting KIVs to BULKROW files...", nullptr);
  bool written = true;
  for (const SBatchInfo& batch : batches)
    if (!ExportBatch(batch, exportId, folder, list, name, experimentId)) {
      written = false;
      break;
    }
  pausewin::DisableCancelCallback();
  CloseBlockFile(list);

  if (Cancelled()) {
    ledgerin::DeleteTree(folder);
    DeleteExportRows(exportId);
    pausewin::KillPausewin();
    shared::Info("BULKROW Export Cancelled.", "BULKROW Export");
    return 0;
  }
  if (!written) return 0;
  FinishExportRow(exportId, folder, name, experimentId);
  pausewin::KillPausewin();
  shared::Info("Exporting KIV(s) to BULKROW files completed.\n\nThe BULKROW files were generated in the directory\n" +
                   folder + ".",
               "Export KIVs to BULKROWs");
  return 1;
}

const platform::ExportRegistration kExport("Bulkrow", "ExportBULKROW", platform::Guarded<&ExportBULKROW>);

}  // namespace

int OnCancelExport() {
  CancelFlag() = 1;
  pausewin::SetPausewinMessage("Cancelling BULKROW Generation...");
  return 1;
}

int CreateExportRow(std::string& exportId) {
  shared::CDatabase db;
  if (!OpenOwn(db)) return 0;
  if (!db.BeginTrans()) return DatabaseError(db);
  shared::SetSessionOption(db.hdbc(), 0, nullptr);
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumBULKROWs", 1, Databases());
  if (id == 0) return DatabaseError(db);
  if (!db.ExecuteSQL(Sql("INSERT INTO &1.tblBULKROWExport(ExportID, ExportDate, ExportState) VALUES(" +
                         std::to_string(id) + ", '" + ledgerin::GetCurDate() + "', 2)")))
    return DatabaseError(db);
  if (!db.CommitTrans()) return DatabaseError(db);
  exportId = std::to_string(id);
  return 1;
}

int AddExportDetail(const std::string& exportId, const std::string& slideId) {
  return RunInTransaction(
      {"INSERT INTO &1.tblBULKROWExportDtls(ExportID, KivID) VALUES(" + exportId + ", " + slideId + ")"});
}

int DeleteExportRows(const std::string& exportId) {
  return RunInTransaction({"DELETE FROM &1.tblBULKROWExportDtls where ExportID = " + exportId,
                           "DELETE FROM &1.tblBULKROWExport where ExportID = " + exportId});
}

int SetExportField(const std::string& exportId, const std::string& column, const std::string& value) {
  shared::CDatabase db;
  if (!OpenOwn(db)) return 0;
  if (!db.ExecuteSQL(Sql("UPDATE &1.tblBULKROWExport SET " + column + " = " + value + " WHERE ExportID = " + exportId))) {
    const std::string text = db.LastException().m_strError;
    db.Close();
    shared::Error("Database error: " + text, kCaption);
    return 0;
  }
  return 1;
}

int FinishExportRow(const std::string& exportId, const std::string& folder, const std::string& setName,
                    const std::string& experimentId) {
  SetExportField(exportId, "ExportFiles", shared::TickDelimString(folder));
  SetExportField(exportId, "ExperimentName", shared::TickDelimString(setName));
  SetExportField(exportId, "ExperimentID", shared::TickDelimString(experimentId));
  SetExportField(exportId, "ExportState", "1");
  SetExportField(exportId, "Version", "(SELECT DISTINCT Version from &1.tblDBInfo)");
  return 1;
}

int GetTransferFolder(std::string& path) {
  ledgerin::GetCustDataPath(path);
  // The folder is shown and stored as text: it continues in the data path's
  // own separator, so that a POSIX data path gives one POSIX path.
  const bool posix = path.find('\\') == std::string::npos && path.find('/') != std::string::npos;
  path += posix ? "/Transfer/" : "\\Transfer\\";
  return 1;
}

long ExportBULKROW(const char* slideSet) { return Export(slideSet ? slideSet : ""); }

}  // namespace bulkrow
