// The checks before a package is written: dependents not marked for export,
// instrument and report files that are missing, slides without production
// rows. Findings go to the export log beside the data file.

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "launch/Launch.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/Routines.h"

namespace fs = std::filesystem;

namespace transfer {

namespace {

// Joins the ids with commas and no blanks for the IN (...) of a statement: "7" and "9" give "7,9".
// An empty list gives an empty text, which IN does not accept, so ListDependents returns before it
// gets here.
std::string JoinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& s : ids) out += (out.empty() ? "" : ",") + s;
  return out;
}

// The file is opened in binary and the text goes through WithCrLf, so callers compose with bare
// line feeds. On failure code holds the errno of the open, or EIO for a short write. With append
// false an existing log is emptied first.
bool WriteLog(const std::string& path, const std::string& text, bool append, int& code) {
  const fs::path file = platform::ResolvePath(path);
  std::FILE* f = std::fopen(file.c_str(), append ? "ab" : "wb");
  if (!f) {
    code = errno;
    return false;
  }
  const std::string crlf = WithCrLf(text);
  const bool ok = std::fwrite(crlf.data(), 1, crlf.size(), f) == crlf.size();
  std::fclose(f);
  code = ok ? 0 : EIO;
  return ok;
}

}  // namespace

// Sorts the objects that the exported KIVs depend on into dependents_ (marked) and notMarked_ (one
// barcode per line). Run calls it for kinds 0 to 2 once PrepareSlides(true) has filled slideIds_.
// CheckDependents then reads notMarked_, and the batch barcodes in dependents_[0] later name the
// PIX files.
void CTransferExport::ListDependents(int kind) {
  dependents_[kind].clear();
  notMarked_[kind].clear();
  if (slideIds_.empty()) return;
  const std::string ids = JoinIds(slideIds_);
  std::string text = dependentQueries_[kind];
  // The ids go in by text replacement, not through a fixed buffer, so their number is not bounded
  // here: IN (%s) becomes IN (7,9). FormatSQL fills in &1 afterwards.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, ids);
  shared::CRecordset rs(&db_);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(text, m_info.database))) {
    ReportError("Database Error: " + DriverMessage(rs.LastException()), caption_);
    return;
  }
  while (!rs.IsEOF()) {
    std::string barcode, tag;
    rs.GetFieldValue(short{0}, barcode);
    rs.GetFieldValue(short{1}, tag);
    shared::Trim(barcode);
    // Any tag but 0 counts as marked, including the 2 that MarkExported leaves on rows of an
    // earlier package. In mode 1 tags do not select the rows, so nothing is listed as unmarked.
    if (std::atoi(tag.c_str()) != 0 || mode_ == 1)
      dependents_[kind].push_back(barcode);
    else
      notMarked_[kind] += barcode + "\n";
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      ReportError("Database Error: " + DriverMessage(rs.LastException()), caption_);
      return;
    }
  }
}

bool CTransferExport::AppendToLog(const std::string& text) {
  int code = 0;
  if (!WriteLog(logPath_, text, true, code)) {
    ReportError("File Error: " + std::to_string(code), caption_);
    return false;
  }
  return true;
}

void CTransferExport::OpenLogInEditor() {
  const std::string file = platform::ResolvePath(logPath_).string();
  ExecuteApplication("NOTEPAD.EXE", platform::JoinCommandLine({file}).c_str(), 1);
}

// True when none of the three notMarked_ texts holds a barcode. Otherwise the findings replace the
// log, and the answer is false with or without windows; Run then undoes the KIV tags through
// Fail(9).
bool CTransferExport::CheckDependents() {
  ShowStatus("Checking KIV dependencies.");
  // The index is the kind of ListDependents: 0 batches, 1 probes, 2 plates. Both arrays here must
  // keep the order of dependentQueries_ in Init.
  static const char* const summaries[3] = {"Some Batches of exported KIVs are not marked for export.\n",
                                           "Some Probes of exported KIVs are not marked for export.\n",
                                           "Some Plates of exported Batches are not marked for export.\n"};
  static const char* const kinds[3] = {"Batch", "Probe", "Plate"};
  std::string summary, log;
  for (int k = 0; k < 3; ++k) {
    if (notMarked_[k].empty()) continue;
    summary += summaries[k];
    log += std::string("The following dependent ") + kinds[k] + "(s) are not exported:\n" + kinds[k] +
           "\n----------------------\n" + notMarked_[k] + "\n\n";
  }
  if (summary.empty()) {
    EndStatus();
    return true;
  }
  int code = 0;
  if (!WriteLog(logPath_, log, false, code)) {
    ReportError("Error opening log file.", caption_);
    return false;
  }
  if (gbInteractiveMode) {
    EndStatus();
    // The question below takes the place of ReportError's box, so lastError_ is set here in the
    // same form.
    lastError_ = summary + " (" + caption_ + ")";
    if (shared::YesNo("Export failed.\n\n" + summary + "\nDo you want to see TransferLog file?.", caption_.c_str()) ==
        platform::IDYES)
      OpenLogInEditor();
  } else {
    ReportError(summary, caption_);
  }
  return false;
}

bool CTransferExport::CheckFilesPresent(const std::string& extension, const std::string& directory,
                                        const std::vector<std::string>& names) {
  std::string missing;
  for (const std::string& n : names) {
    // The error_code overload answers false instead of throwing, so a file that cannot be examined
    // is listed as missing.
    std::error_code ec;
    if (!fs::is_regular_file(platform::ResolvePath(m_info.dataPath + "\\" + directory + "\\" + n), ec))
      missing += n + "\n";
  }
  if (missing.empty()) return true;
  char head[1024];
  // snprintf cuts a head longer than 1023 characters. The names are appended to it as a string
  // afterwards, so the list itself is not cut.
  std::snprintf(head, sizeof head, "The following %s files were not found in the directory\n%s%s:\n\n",
                extension.c_str(), (m_info.dataPath + "\\").c_str(), directory.c_str());
  AppendToLog(head + missing + "\n");
  return false;
}

// Works over a connection of its own. A failed query also answers false, which Run treats like
// missing data and puts to AskContinueWithMissingData.
bool CTransferExport::CheckProductionObjects(const std::string& kind) {
  shared::CDatabase db;
  if (!db.OpenEx(connect_)) {
    ReportError("Database error: " + DriverMessage(db.LastException()), caption_);
    return false;
  }
  db.SetQueryTimeout(kQueryTimeout);
  char sub[512], sql[2048];
  // This subselect becomes the last %s of either statement below. It filters on the customer, so a
  // production row of another customer does not count as present.
  std::snprintf(sub, sizeof sub, " SELECT NumericID FROM &2.tbl%sProdInfo WHERE CustomerId = '%s' ", kind.c_str(),
                m_info.customerId.c_str());
  if (mode_ == 1)
    std::snprintf(sql, sizeof sql,
                  "SELECT T1.Barcode FROM &1.tbl%s T1, &2.tblDBTransferDetails TransferDtls WHERE "
                  "TransferDtls.ObjectID = T1.Numericid  AND TransferDtls.ObjectType = %d  AND TransferDtls.TransferID "
                  "= %d  AND TransferDtls.CustomerID = '%s'  AND T1.NumericID NOT IN (%s) ",
                  kind.c_str(), kSlideTableIndex, transferId_, m_info.customerId.c_str(), sub);
  else
    std::snprintf(sql, sizeof sql, "SELECT T1.Barcode FROM &1.tbl%s T1 WHERE T1.TAG = -1 AND T1.NumericID NOT IN (%s) ",
                  kind.c_str(), sub);
  shared::CRecordset rs(&db);
  const std::string statement = shared::FormatSQL(sql, m_info.database + ",KivProduction");
  if (!rs.Open(shared::CRecordset::forwardOnly, statement)) {
    ReportError("Database error: " + statement, caption_);
    return false;
  }
  std::string missing;
  while (!rs.IsEOF()) {
    std::string barcode;
    rs.GetFieldValue(short{0}, barcode);
    missing += shared::Trim(barcode) + "\n";
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      ReportError("Database error: " + DriverMessage(rs.LastException()), caption_);
      return false;
    }
  }
  if (missing.empty()) return true;
  AppendToLog("The following " + kind + " Production Objects were not found:\n\n" + missing + "\n");
  return false;
}

// Without windows nobody can accept the gap, so the export stops.
bool CTransferExport::AskContinueWithMissingData() {
  if (gbInteractiveMode) {
    EndStatus();
    if (shared::YesNo("Some dependent data was not found.\nDo you want to view the log?", caption_.c_str()) ==
        platform::IDYES)
      OpenLogInEditor();
    if (shared::YesNo("Do you wish to continue export\nand ignore missing data?", caption_.c_str()) != platform::IDNO)
      return true;
  } else {
    ReportError("Some dependent data was not found.", dataPath_);
  }
  // PrepareSlides(false) needs the open connection, so db_ closes after it. The transfer ends in
  // state 4, not the 3 that Fail sets, which is why Run returns 0 directly after a false.
  ClearTransferDetails(false);
  CloseAndRemoveFile();
  PrepareSlides(false);
  db_.Close();
  stopped_ = true;
  std::string error;
  if (!UpdateTransferState(m_info, transferId_, 4, error, "")) ReportError(error, caption_);
  return false;
}

}  // namespace transfer
