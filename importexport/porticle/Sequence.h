#pragma once
// The sequence object "Porticle.Sequence.1" and the sequence file: the
// distributed clone sequences of KIVSequence (the rows of tblSequence and
// tblSeqString with negative ids) written into one binary file, or replaced
// by the rows of such a file, with the progress raised to the sinks of
// IPorticleOEvent on the caller's thread.
//
// The file: F0 F0 F0 F0, "TSEQ", the row count, the tblSequence rows, "TSTR",
// the row count, the tblSeqString rows; rows and fields as in the export file.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importexport/Porticle.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Records.h"
#include "platform/core/Odbc.h"

namespace porticle {

inline constexpr std::uint32_t kSequenceFileMagic = 0xF0F0F0F0;

// What differs between the two tables of the file.
struct SequenceTableSpec {
  const char* tag;
  const char* table;
  const char* idColumn;  // the column whose negative values are distributed
  std::vector<Column> columns;
  const char* select;
  const char* insert;
  std::int32_t objectType;  // of ObjectTransfer
  const char* preparing;    // the progress texts
  const char* inserting;
  const char* fetching;
  const char* preInsertFailed;
  const char* rowReadFailed;
  const char* bindFailure;
};

// One table of the sequence file, read and inserted or fetched and written
// in batches of 1,000 rows.
class SequenceTable : public DbTable {
 public:
  void setEventSink(CQelEvent* sink) override { events_ = sink; }
  int preInsert(GeneResolutionObject* context) override;
  bool bindParameters(SQLHSTMT statement, DbRow* row) override;
  void reportStatus(const char* text) override;
  void reportProgress(int rowNumber, int rowCount) override;

  // After the table's tag: the row count and the rows, each inserted on the
  // caller's connection and transaction once its batch is read.
  bool readAndInsert(FileCursor& in, SQLHDBC connection, GeneResolutionObject* context);
  // After the table's tag: the row count and the rows, read in batches of
  // up to 1,000; insert takes each batch once read (its first rows rows
  // hold it) with the row count. False, the error logged, when the file
  // does not hold them or insert refuses.
  using Batch = std::vector<std::unique_ptr<DbRow>>;
  bool readRows(FileCursor& in, const std::function<bool(Batch& batch, int rows, std::int32_t total)>& insert);
  // The tag, the row count and the rows of the select.
  bool fetchAndWrite(FILE* file, SQLHDBC connection, std::int16_t columnCount);

  const SequenceTableSpec& spec() const { return spec_; }

 protected:
  explicit SequenceTable(const SequenceTableSpec& spec);

 private:
  const SequenceTableSpec& spec_;
  CQelEvent* events_ = nullptr;
  SQLHSTMT statement_ = nullptr;  // of the running readAndInsert
};

class DbTableSequence : public SequenceTable {
 public:
  DbTableSequence();
};

class DbTableSeqString : public SequenceTable {
 public:
  DbTableSeqString();
};

// The connection, the file name and the runs of one sequence object.
class CSequenceDirectory {
 public:
  CSequenceDirectory() = default;
  virtual ~CSequenceDirectory() = default;
  CSequenceDirectory(const CSequenceDirectory&) = delete;
  CSequenceDirectory& operator=(const CSequenceDirectory&) = delete;

  // A second call drops the first connection.
  bool Open(const std::string& dsn, const std::string& usr, const std::string& pwd, bool mode);
  void SetFileName(const std::string& path) { fileName_ = path; }
  void SetEventSink(CQelEvent* wrapper) { eventWrapper_ = wrapper; }
  bool Import();
  bool Export();
  bool Serialize(FILE* file, bool read);

 private:
  bool ReadTables(FILE* file);
  bool WriteTables(FILE* file);
  template <class Table>
  bool LoadTable(FileCursor& in);

  platform::odbc::Handle environment_;
  platform::odbc::Handle connection_;
  bool mode_ = false;
  std::string fileName_;
  std::string password_;
  std::string user_;
  std::string dataSource_;
  CQelEvent* eventWrapper_ = nullptr;
};

// The sequence object. Its failures reach the caller as status 0 and the
// process-wide error text only.
class Sequence : public automation::DispatchObject<ISequence, automation::IConnectionPointContainer>,
                 public SequenceEvents {
 public:
  Sequence();
  ~Sequence() override;

  HRESULT errorString(std::string* text) override;
  HRESULT initialize(const std::string& dataSource, const std::string& user, const std::string& password, short mode,
                     short* result) override;
  HRESULT put_SequenceFile(const std::string& path) override;
  HRESULT exportFile(short* result) override;
  HRESULT importFile(short* result) override;
  HRESULT FindConnectionPoint(const automation::IID& iid, automation::IConnectionPoint** point) override;

  void Fire_Begin(std::int32_t a, std::int32_t b) override;
  void Fire_ObjectTransfer(std::int32_t type, std::int32_t index, std::int32_t total) override;
  void Fire_Action(const std::string& text) override;
  void Fire_End() override;

 private:
  void BuildDispatch();

  CSequenceDirectory directory_;
  std::unique_ptr<CQelEvent> eventWrapper_;
  std::int32_t mode_ = 0;
  automation::ComPtr<automation::ConnectionPoint<IPorticleOEvent>> point_;
};

}  // namespace porticle
