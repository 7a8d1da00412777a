// The array-layout export: the GenePix Array List file of a batch, from the
// arrayer's pix file and the genes of the batch's plate wells.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "dialogmanager/Hostrel.h"
#include "launch/Launch.h"
#include "platform/core/Profile.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace {

// Runs snprintf twice over the same arguments, first to measure and then to write. Strings must be
// passed as c_str(), since %s reads a char pointer. A failed measurement leaves an empty text.
template <class... Args>
std::string Format(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

[[noreturn]] void Raise(const std::string& text) {
  throw CImportFileException(text, kWriteFailed);
}

// The batch barcode as a quoted literal, so that it cannot change the query.
std::string Literal(const std::string& text) {
  std::string doubled;
  for (char c : text) {
    doubled += c;
    // The quote follows the copy already made, so O'Neil becomes 'O''Neil', which SQL reads back
    // as O'Neil.
    if (c == '\'') doubled += '\'';
  }
  return "'" + doubled + "'";
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The connect string without its PWD entry, for messages.
std::string WithoutPassword(const std::string& connect) {
  std::string out;
  std::size_t at = 0;
  while (at < connect.size()) {
    // One attribute: up to the next ";" outside braces.
    std::size_t end = at;
    bool braced = false;
    while (end < connect.size() && (braced || connect[end] != ';')) {
      if (connect[end] == '{')
        braced = true;
      else if (connect[end] == '}')
        braced = false;
      ++end;
    }
    const std::string entry = connect.substr(at, end - at);
    const std::string key = TrimWhite(entry.substr(0, entry.find('=')));
    // For DSN=x;PWD={a;b};UID=u the entries are DSN=x, PWD={a;b} and UID=u, and the result is
    // DSN=x;UID=u. A semicolon is put back only where the input had one, so the last entry gains
    // none.
    if (!shared::_StringCompare(key, "PWD", false)) out += entry + (end < connect.size() ? ";" : "");
    at = end + 1;
  }
  return out;
}

// The design, type and geometry queries run through the query cache on the
// caller's data source.
int OpenCache(hostrel::CDBQueryResults& cache, const DBInfo* info, const std::string& sql) {
  // With no data source name, SetConnection is left out and the query goes to Open with just the
  // database name, or an empty one when info is null.
  if (info && !info->dataSource.empty()) cache.SetConnection(info->dataSource, info->user, info->password);
  return cache.Open(info ? info->database : std::string(), sql);
}

constexpr const char* kColumnTitles = "\"Block\"\t\"Column\"\t\"Row\"\t\"Name\"\t\"ID\"\n";

}  // namespace

CGalExportFile::CGalExportFile(DBInfo* info, const char* batchBarcode, const char* fileName)
    : CDBExportFile(info, batchBarcode, fileName) {
  // The batch barcode also names the pix file: batch B100 with data folder D:\data gives
  // D:\data\FAB\B100.pix.
  pixFilePath_ = (info ? info->dataFolder : std::string()) + "\\FAB\\" + objectName_ + ".pix";
}

CGalExportFile::~CGalExportFile() = default;

// Sets the block, row and column counts that OutputColumnDataToGalFile uses to work out pixel
// numbers, so it must run first. Failure is thrown, not returned.
int CGalExportFile::GetMicroArrayDimensions() {
  if (objectName_.empty()) Raise("[CGalExportFile::GetMicroArrayDimensions] Invalid Batch Barcode\n");
  hostrel::CDBQueryResults cache;
  if (!OpenCache(cache, info_,
                 "SELECT B.TipRows, B.TipCols, B.RowsPerArray, B.ColsPerArray FROM &1.tblBatch B WHERE B.Barcode = " +
                     Literal(objectName_) + " "))
    Raise("[CGalExportFile::GetMicroArrayDimensions] Unable to retrieve MicroArray Dimensions from db\n");
  // The indexes follow the SELECT list, so both change together. 12 tip rows and 4 tip columns
  // make 48 blocks.
  blockCount_ = cache.GetInt(0, 1) * cache.GetInt(0, 0);
  rowsPerBlock_ = cache.GetInt(0, 2);
  columnsPerBlock_ = cache.GetInt(0, 3);
  cache.RemoveAll();
  return 1;
}

int CGalExportFile::GetDesignInfo(std::string& designName, std::string& batchTypeName) {
  if (objectName_.empty()) Raise("[CGalExportFile::GetDesignInfo] Invalid Batch Barcode\n");
  hostrel::CDBQueryResults cache;
  if (!OpenCache(cache, info_,
                 "SELECT D.Name, BT.Name FROM &1.tblKivDesign D, &1.tblBatchType BT, &1.tblBatch B WHERE D.Numericid = "
                 "BT.DesignID AND BT.NumericID = B.BatchTypeID AND B.Barcode = " +
                     Literal(objectName_) + " "))
    Raise("[CGalExportFile::GetDesignInfo] Unable to retrieve design data from db\n");
  designName = cache.Get(0, 0);
  batchTypeName = cache.Get(0, 1);
  cache.RemoveAll();
  return 1;
}

// Returns 1 even when the query finds no gene for the well: the three outputs then stay empty, and
// WriteFile takes an empty geneId to mean no spot. A 0 means the barcode was empty or the query or
// a field read failed, with the reason in errorText.
int CGalExportFile::GetCloneID_db(shared::CDatabase& db, int plateIndex, const std::string&, int well,
                                  std::string& geneId, std::string& geneName, std::string& cloneId,
                                  std::string& errorText) {
  geneId.clear();
  geneName.clear();
  cloneId.clear();
  if (objectName_.empty()) {
    errorText = "[CGalExportFile::GetCloneID_db] Invalid Batch Barcode\n";
    return 0;
  }
  // The plate is the batch's plate at that index, whatever the arrayer calls it.
  const std::string query = shared::FormatSQL(
      "SELECT G.NumericID, G.Name, G.CloneID, P.Barcode FROM &1.tblBatch B, &1.tblBatchDtls BD, &1.tblPlate P, "
      "&1.tblWell W, &1.tblGene G WHERE B.Barcode = " +
          Literal(objectName_) + " AND BD.BatchID = B.NumericID AND BD.PlateIndex = " + std::to_string(plateIndex) +
          " AND P.NumericID = BD.PlateID AND W.PlateID = BD.PlateID AND W.WellID = " + std::to_string(well) +
          " AND G.NumericID = W.GeneID ",
      info_ ? info_->database : std::string());
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, query) != 1) {
    errorText = "[CGalExportFile::GetCloneID_db] Unable to Open Recordset using Query " + query + "\n";
    return 0;
  }
  if (!rs.IsEOF()) {
    std::string barcode;
    if (!rs.GetFieldValue(static_cast<short>(0), geneId) || !rs.GetFieldValue(static_cast<short>(1), geneName) ||
        !rs.GetFieldValue(static_cast<short>(2), cloneId) || !rs.GetFieldValue(static_cast<short>(3), barcode)) {
      errorText =
          "[CGalExportFile::GetCloneID_db] ERROR: " + rs.LastException().m_strError + " Details: Query " + query + "\n";
      shared::CloseRs(rs);
      return 0;
    }
    geneId = TrimWhite(geneId);
    geneName = TrimWhite(geneName);
    cloneId = TrimWhite(cloneId);
  }
  shared::CloseRs(rs);
  return 1;
}

int CGalExportFile::WriteGalHeader(const std::string& designName, const std::string& batchTypeName) {
  char version[259] = "";
  platform::GetPrivateProfileString("Parameters", "Version", "", version, sizeof version, pixFilePath_);
  WriteString("ATF\t1.0\n");
  // Six header lines follow, Type to ArrayRevision, and kColumnTitles has five titles. Adding or
  // dropping a line or a column means changing these numbers, because an ATF reader counts by
  // them.
  WriteString("6\t5\n");
  WriteString("Type=GenePix Array List v1.0\n");
  WriteString("Supplier=Quorvane\n");
  WriteString("ArrayerSoftwareName=Quorvane Arrayer Software\n");
  WriteString(std::string("ArrayerSoftwareVersion=") + version + "\n");
  WriteString("ArrayName=" + designName + "\n");
  WriteString("ArrayRevision=" + batchTypeName + "\n");
  return 1;
}

int CGalExportFile::OutputColumnDataToGalFile(const std::map<int, std::pair<std::string, std::string>>& spots) {
  if (blockCount_ == 0) Raise("[CGalExportFile::OutputColumnDataToGalFile] Invalid Number of Sub Arrays / Blocks \n");
  const int columns = columnsPerBlock_, rows = rowsPerBlock_;
  for (int b = 1; b <= blockCount_; ++b)
    for (int c = 1; c <= columns; ++c)
      for (int r = 1; r <= rows; ++r) {
        // Pixels are numbered from 1 along a row, then down the rows, then on into the next block.
        // With 2 rows and 3 columns per block, block 2, column 3, row 1 is ((2-1)*2+0)*3+3 = 9.
        // Positions without a spot get no line.
        const auto spot = spots.find(((b - 1) * rows + (r - 1)) * columns + c);
        if (spot == spots.end()) continue;
        WriteString(Format("%d\t%d\t%d\t%s\t%s", b, c, r, TrimRight(spot->second.first).c_str(),
                           TrimRight(spot->second.second).c_str()) +
                    "\n");
      }
  return 1;
}

// Writes the header first, then collects the spots of the whole pix file in a map, and writes rows
// only at the end, because one bad line is enough to hold back all of them. Returns 1 on success
// and 0 when data errors were logged; other failures are thrown.
int CGalExportFile::WriteFile() {
  platform::WaitCursor wait;
  auto progress = std::make_unique<CImportProgressDlg>(10368);
  progress->SetCaption("Exporting GenePix Format Data");

  std::unique_ptr<CImportLog> log;
  CImportFile pix;
  try {
    std::string designName, batchTypeName;
    GetDesignInfo(designName, batchTypeName);
    GetMicroArrayDimensions();
    WriteGalHeader(designName, batchTypeName);
    log = std::make_unique<CImportLog>(objectName_.c_str());
    pix.Initialize(pixFilePath_.c_str(), info_ ? info_->connect.c_str() : "", 0, 1);
    pix.SetIniDelimiter('#');
    pix.SetDelimiter(' ');
    pix.SetPixIni(1);
    pix.SetFieldNames({"Pixel", "Plate Index", "Plate ID", "Sample[WellID]"});
  } catch (const CImportFileException&) {
    throw;
  } catch (const std::exception& e) {
    std::string text = e.what();
    if (text.size() > 255) text.resize(255);
    Raise(Format("[CGalExportFile::WriteFile] %s\n", text.c_str()));
  }

  std::map<int, std::pair<std::string, std::string>> spots;
  shared::CDatabase db;
  int done = 0;
  bool failed = false;
  // Shared by both handlers and the normal way out, so that each closes the database and takes
  // down the progress window.
  auto cleanUp = [&] {
    shared::CloseDb(db);
    progress->DestroyWindow();
    spots.clear();
  };
  try {
    const int lines = pix.GetLineCount();
    progress->SetMessage(Format("Processing Pix File Line: %d of %d", 1, lines));
    pix.MoveFirst();
    db.SetQueryTimeout(300);
    if (!info_ || !db.OpenEx(info_->connect))
      Raise("[CGalExportFile::WriteFile] Unable to a Connection to the Database - Check the ConnectString - " +
            WithoutPassword(info_ ? info_->connect : std::string()) + "\n");
    while (pix.MoveNext()) {
      // Lines count from 1. done moves on only at the end of a pass, so done + 1 in the handlers
      // names the line that was being worked on.
      const int k = done + 1;
      progress->SetMessage(Format("Processing Pix File Line: %d of %d", k, lines));
      progress->Advance(1);
      const int pixel = std::atoi(pix.GetValue(0).c_str());
      const int plateIndex = std::atoi(pix.GetValue(1).c_str());
      const std::string plateId = pix.GetValue(2);
      const int well = std::atoi(pix.GetValue(3).c_str());
      // atoi gives 0 for blank or non-numeric text, so such lines are passed over just like a
      // plate index of 0.
      if (plateIndex != 0) {
        std::string geneId, geneName, cloneId, errorText;
        if (!GetCloneID_db(db, plateIndex, plateId, well, geneId, geneName, cloneId, errorText)) {
          log->Write(kErrFile, Format("Error Line %d: Data in %s is invalid \n Description %s ", k,
                                      pixFilePath_.c_str(), errorText.c_str())
                                   .c_str());
          // Reading goes on, so that later failing lookups reach the log as well. From here on no
          // more spots are collected and duplicate pixels are no longer looked for.
          failed = true;
        } else if (!failed && !geneId.empty()) {
          if (spots.count(pixel)) {
            log->Write(
                kErrFile,
                Format("Error Line %d: Duplicate Pixel in %s . Data is invalid ", k, pixFilePath_.c_str()).c_str());
            failed = true;
          } else {
            // The pair is name, then ID, the order the row writer expects. A gene with id 0 is
            // identified by its place instead of its clone: plate P7, well 12 gives P7:12.
            spots[pixel] = {geneName, geneId == "0" ? plateId + ":" + std::to_string(well) : cloneId};
          }
        }
      }
      done = k;
    }
    progress->SetCaption("Writing Gene Pix File...");
    shared::CloseDb(db);
    WriteString(kColumnTitles);
    // After a data error the file keeps its header and column titles but gets no spot rows.
    if (!failed) OutputColumnDataToGalFile(spots);
  } catch (const CImportFileException& e) {
    const std::string text = Format("ERROR: ImportFileException - %s at Line %d", e.GetString().c_str(), done + 1);
    cleanUp();
    try {
      // A failure to write the log is swallowed, so that the error thrown below is the original
      // one.
      log->Write(kErrFile, text.c_str());
    } catch (...) {
    }
    Raise(text);
  } catch (...) {
    const std::string text = Format("ERROR: Unhandled Exception at Line %d", done + 1);
    cleanUp();
    try {
      log->Write(kErrFile, text.c_str());
    } catch (...) {
    }
    Raise(text);
  }
  cleanUp();
  if (!failed) return 1;
  // The name is fetched while the log is still open, and the log is closed before Notepad opens
  // it. The quotes keep a path with spaces in one argument.
  const std::string errFile = log->GetErrFileName();
  log->Close();
  if (shared::YesNo("ERROR : Data Errors were found in Input File. \n Do you want to see the Error Log file " +
                    errFile) == platform::IDYES)
    ExecuteApplication("Notepad.exe", ("\"" + errFile + "\"").c_str(), 1);
  return 0;
}

}  // namespace gathrin
