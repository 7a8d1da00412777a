#pragma once
// The synchronize engine: applies a transfer package to the importing site's
// customer database table by table and row by row, with a log of every row.
// Packages carry no signature: the engine trusts what a site receives.

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Shared.h"
#include "platform/core/Odbc.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Tables.h"
#include "transfer/transfer/TransferLog.h"

namespace transfer {

class CTransferProgressDlg;

// Whether a package member is one the synchronize engine unpacks (its data,
// cleanup and slide-store files and the files it holds); others are refused.
bool IsEngineMember(const std::string& stored);

class CTransferImport : public CTransferBase {
 public:
  CTransferImport();
  ~CTransferImport() override;

  void SetConnection(const DBInfo& info, const std::string& caption);
  // 1 when the run came to its end (success tells whether every row was
  // applied), 0 when it stopped early.
  int Synchronize(const std::string& cabDirectory, const std::string& cabFileName, int& success, int ask);
  // The unpacked data file and cleanup file (empty: none) read as a run
  // reads them, against a site at database version siteVersion, with no
  // database and nothing applied: the header, the checks, every table line
  // and row into the row buffers, and the cleanup file's lines. For the
  // fuzz harness; 1 when a run would have gone on to apply every row. With
  // logFile, the run's log is written there as a run writes it (its header
  // from the package's, each table line, every row applied, the trailer).
  int ReadPackageFiles(const std::string& dataFile, const std::string& cleanupFile, const std::string& siteVersion,
                       const std::string& logFile = "");
  CTransferProgressDlg* ProgressDialog() const { return progress_.get(); }
  // Opens the run's data or cleanup file for reading (fopen by default); a
  // test stands in for a disk whose opens, reads, seeks or closes fail.
  enum class RunFile { kData, kCleanup };
  using FileOpener = std::function<std::FILE*(RunFile which, const std::string& path)>;
  void SetFileOpener(FileOpener open) { open_ = std::move(open); }
  const std::string& LastMessage() const { return lastMessage_; }

 private:
  bool ReadHeader();
  bool Checks();
  bool ReadCleanupFile();
  int ImportRows();
  bool PrepareTable(const std::string& line);
  bool ValidTableLine(const std::string& line) const;
  // The definition a table line names, its column text and column names;
  // null unless every column is one of the definition's.
  const STransferTable* ParseTableLine(const std::string& line, std::string& columns,
                                       std::vector<std::string>& names) const;
  bool ApplyRow();
  // Notes the files the export packs for the object of the row just applied.
  void NoteOwnFiles();
  void ParseRow(const std::string& line);
  void Progress(int rows);
  int Stop(const std::string& message, bool warning = false, const char* caption = nullptr);
  // False when closing the data file or the log failed (errno holds why).
  bool CloseFiles();
  std::FILE* OpenRunFile(RunFile which, const std::string& path);
  void ShowStatus(const std::string& text);
  void EndStatus();
  std::string StatementError(SQLHSTMT stmt) const;
  bool Bind(SQLHSTMT stmt, const std::vector<int>& positions);

  std::string caption_;
  shared::CDatabase insertDb_, updateDb_, testDb_;
  platform::odbc::Handle insert_, update_, test_;
  std::FILE* data_ = nullptr;
  FileOpener open_;
  CTransferLogWriter log_;
  std::unique_ptr<CTransferProgressDlg> progress_;
  std::string cabFileName_, customerId_, databaseVersion_;
  int transferId_ = -1, rowCount_ = -1;
  long long checksum_ = -1;
  float fileVersion_ = -1.0f;
  // (table index, id) of every row the cleanup file names: the object's own
  // row and the rows of the tables that hang on it by their first key.
  std::set<std::pair<int, int>> updateSet_;
  cabinet::Staging staging_;
  std::vector<cabinet::Staging::Staged> heldFiles_;
  // The files of the objects of the applied rows, by their place in lower
  // case: the export's name of each and the row that named it.
  struct OwnFile {
    std::string place;
    std::string database, table, keyColumn, id, barcode;
  };
  std::map<std::string, OwnFile> ownFiles_;
  std::string keyColumn_;  // the first key of the table being read
  // Whether another object of the site than the file's own has its barcode.
  bool BarcodeShared(const OwnFile& file);
  int barcodePosition_ = -1;
  int customerPosition_ = -1;
  std::vector<std::string> values_;
  std::vector<SQLLEN> indicators_;
  int columnCount_ = 0;
  int tagPosition_ = -1;
  bool rowFits_ = true;
  std::vector<int> keyPositions_;
  const STransferTable* table_ = nullptr;
  std::string dataPath_, cleanupPath_, storePath_, logPath_, siteVersion_;
  std::string lastMessage_;
  int percentStep_ = 0, percentCount_ = 0, percent_ = 0;
  long long startMs_ = 0;
  long long lastPump_ = 0;
};

}  // namespace transfer
