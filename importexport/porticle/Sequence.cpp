// The sequence object, its directory and the two tables of the sequence
// file.
//
// An import is one transaction: the removal of the old distributed rows and
// every row of both tables commit together, so that a file that fails, ends
// early or is cancelled leaves the distributed sequences as they were.

#include "importexport/porticle/Sequence.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "importexport/porticle/Directory.h"
#include "importexport/porticle/Objects.h"
#include "importexport/porticle/State.h"
#include "platform/core/Paths.h"

namespace porticle {
namespace {

namespace odbc = platform::odbc;
using automation::S_OK;
using automation::Variant;

// Exports the distributed rows of two sequence tables to a binary file, or replaces them from such
// a file, for direct and late-bound callers. Sequence hands the work to CSequenceDirectory, which
// holds the connection and the file name and runs one table object after the other over the same
// open file. The two table objects share their code and differ by a specification. Progress
// travels back through the event wrapper to Sequence, which fires it to the connected sinks. The
// file name must be set and initialize must have connected before a run; failures gather in the
// error log while the caller gets status 0.
constexpr int kBatchRows = 1000;
constexpr std::int32_t kCheckpointInterval = 1000;
constexpr char kRowTag[] = "DBR ";
constexpr char kFileReadError[] = "Error encountered reading exported file\n";
constexpr char kFileWriteError[] = "Error encountered writing to export file\n";

// The column list, the select list and the placeholders of the insert must keep the same order and
// number, here five; WriteTables passes that number again as a literal. The static object lives
// until the program ends, which matters because SequenceTable keeps a reference to it and not a
// copy.
const SequenceTableSpec& SequenceSpec() {
  static const SequenceTableSpec spec = {
      "TSEQ",
      "tblSequence",
      "NumericId",
      {{ColumnType::Int32, 0},
       {ColumnType::Text, 255},
       {ColumnType::Float64, 0},
       {ColumnType::FixedText, 4},
       {ColumnType::Int16, 0}},
      "SELECT NumericId, Notes, PValue, Direction, Tag FROM tblSequence WHERE NumericId < 0 ",
      "INSERT INTO tblSequence (NumericId, Notes, PValue, Direction, Tag ) VALUES (?,?,?,?,?) ",
      6,
      "Preparing tblSequence for bulk insertion",
      "Inserting data into tblSequence",
      "Fetching records from tblSequence ... \t",
      "Error: preInsert failed \n",
      "Error: DbRow read failed \n",
      "Bind params failed for tblSequence."};
  return spec;
}

// Four columns here, so the select, the four placeholders and the literal 4 in WriteTables change
// together. The id column is SequenceId, which preInsert uses to find the rows to delete.
const SequenceTableSpec& SeqStringSpec() {
  static const SequenceTableSpec spec = {
      "TSTR",
      "tblSeqString",
      "SequenceId",
      {{ColumnType::Int32, 0}, {ColumnType::Int32, 0}, {ColumnType::Text, 255}, {ColumnType::Int16, 0}},
      "SELECT SequenceId, StringIndex, StringText, Tag FROM tblSeqString WHERE SequenceId < 0",
      "INSERT INTO tblSeqString (SequenceId, StringIndex, StringText, Tag ) VALUES (?, ?, ?, ? )",
      7,
      "Preparing tblSeqString for bulk insertion.",
      "Inserting data into tblSeqString",
      "Fetching records from tblSeqString... \t",
      "Error: preInsert failed",
      "Error: newRow read failed",
      "Bind params failed for tblSeqString."};
  return spec;
}

// A short write fails, and so does an error flag that an earlier operation left on the stream,
// since the flag stays set until it is cleared.
bool WriteBytes(FILE* file, const void* bytes, std::size_t n) {
  return std::fwrite(bytes, 1, n, file) == n && !std::ferror(file);
}

// The statement is closed again whatever the result.
bool Execute(SQLHSTMT statement, const std::string& text) {
  // SQL_NO_DATA counts as success because a DELETE that matches no row answers with it. The first
  // import into a table without distributed rows would otherwise fail. The error text is taken
  // before the statement is closed.
  const SQLRETURN rc = odbc::ExecDirect(statement, text);
  const bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
  if (!ok) ErrorLog::AddSqlError(statement);
  SQLFreeStmt(statement, SQL_CLOSE);
  return ok;
}

// Switching autocommit on commits whatever is still open under ODBC, so the caller has to commit
// or roll back first. Called before the rollback, it would make a half-finished import permanent.
void EndTransaction(SQLHDBC connection) {
  SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                    SQL_IS_UINTEGER);
}

}  // namespace

// --- The tables ---

SequenceTable::SequenceTable(const SequenceTableSpec& spec)
    : DbTable(spec.tag, spec.columns, spec.select, spec.insert, kSequenceDatabase, false), spec_(spec) {}

DbTableSequence::DbTableSequence() : SequenceTable(SequenceSpec()) {}
DbTableSeqString::DbTableSeqString() : SequenceTable(SeqStringSpec()) {}

// Without a sink the text is dropped and the run goes on, so a table can be used with no listener,
// as WriteTables does.
void SequenceTable::reportStatus(const char* text) {
  if (events_) events_->Action(text);
}

void SequenceTable::reportProgress(int rowNumber, int rowCount) {
  if (events_) events_->ObjectTransfer(spec_.objectType, rowNumber, rowCount);
}

bool SequenceTable::bindParameters(SQLHSTMT statement, DbRow* row) {
  return bindColumns(statement, row, spec_.bindFailure);
}

// Runs on statement_, which readAndInsert sets just for this call, and leaves it closed after each
// command. 0 lets the import go on, while -1 makes readAndInsert log the table's own text and
// stop. The context argument is not used.
int SequenceTable::preInsert(GeneResolutionObject*) {
  reportStatus(spec_.preparing);
  const std::string database = databaseName();
  if (!Execute(statement_, "sp_dboption " + database + ", 'trunc. log on chkpt.', true\n ")) return -1;
  if (!Execute(statement_, "sp_dboption " + database + ", 'select into/bulkcopy', true\n ")) return -1;
  // Only the rows with a positive id stay. Inside the import's transaction a
  // delete leaves what the copy aside, truncate and copy back leave, without
  // a table made in the shared schema or a right to truncate.
  if (!Execute(statement_, std::string("DELETE FROM ") + spec_.table + " WHERE " + spec_.idColumn + " <= 0"))
    return -1;
  if (!Execute(statement_, "sp_dboption " + database + ", 'select into/bulkcopy', false\n ")) return -1;
  reportStatus(spec_.inserting);
  return 0;
}

// Clears the old rows through preInsert, prepares the insert once and then lets readRows drive the
// inserts batch by batch. One statement handle serves these steps in turn, so it is closed before
// it is given new text.
bool SequenceTable::readAndInsert(FileCursor& in, SQLHDBC connection, GeneResolutionObject* context) {
  odbc::Handle statement = odbc::AllocStatement(connection);
  SQLHSTMT s = statement.get();
  // The table names in the specification carry no database, so the connection has to be switched
  // to the right one before the DELETE and the INSERT run.
  if (!odbc::Succeeded(odbc::ExecDirect(s, "use " + databaseName()))) {
    ErrorLog::AddSqlError(s);
    return false;
  }
  SQLFreeStmt(s, SQL_CLOSE);
  // preInsert has no statement parameter, so the handle is lent to it through the member. It is
  // taken back at once, because the handle is freed when this method returns.
  statement_ = s;
  const int prepared = preInsert(context);
  statement_ = nullptr;
  if (prepared == -2) return true;
  if (prepared != 0) {
    ErrorLog::Add(spec_.preInsertFailed);
    return false;
  }
  SQLFreeStmt(s, SQL_CLOSE);
  if (!odbc::Succeeded(odbc::Prepare(s, insertSql()))) {
    ErrorLog::AddSqlError(s);
    return false;
  }
  // Lives outside the callback so that the count runs on across batches: with 2,500 rows the
  // second batch starts at 1,001 and not at 1 again.
  std::int32_t handled = 0;
  return readRows(in, [&](Batch& batch, int n, std::int32_t total) {
    for (int i = 0; i < n; ++i) {
      // The parameters are bound again for each row because the batch holds a separate DbRow for
      // each position.
      if (!bindParameters(s, batch[static_cast<std::size_t>(i)].get())) {
        ErrorLog::Add("Error: bindParameters failed \n");
        return false;
      }
      const SQLRETURN rc = SQLExecute(s);
      if (!checkpoint()) {
        ErrorLog::Add("Error: checkpoint failed \n");
        return false;
      }
      // The row is counted and reported before its result is looked at, so after a failed insert
      // the last progress number is that of the failing row.
      ++handled;
      reportProgress(handled, total);
      // Every failed row stops the import, whether the driver explained it
      // or not: a row passed over would be lost under a status of success.
      if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
        ErrorLog::AddSqlError(s);
        return false;
      }
    }
    return true;
  });
}

// Reads the count and then the rows in portions, calling insert after each full portion. A count
// of 0 succeeds without a call to insert. A false from insert ends the reading at once, and the
// texts for that failure are left to the callback.
bool SequenceTable::readRows(FileCursor& in, const std::function<bool(Batch&, int, std::int32_t)>& insert) {
  std::int32_t total = 0;
  if (!in.Read(&total, sizeof total)) {
    ErrorLog::Add(kFileReadError);
    return false;
  }
  // The batch's rows are made once and read into again.
  Batch batch;
  std::int32_t read = 0;
  while (read < total) {
    // A count of 2,500 gives portions of 1,000, 1,000 and 500. The last one fills just the first
    // 500 rows of the batch, and the others still hold old data, which is why insert is told n and
    // must not go by the size of the batch.
    const int n = std::min<std::int32_t>(kBatchRows, total - read);
    // The batch grows to the size of the first portion and no further, so a large count in the
    // file never makes more than 1,000 rows in memory.
    while (static_cast<int>(batch.size()) < n) {
      batch.push_back(std::make_unique<DbRow>(columnCount()));
      batch.back()->setExpectedFieldCount(columnCount());
    }
    for (int i = 0; i < n; ++i) {
      char tag[4];
      if (!in.Read(tag, 4)) {
        ErrorLog::Add(kFileReadError);
        return false;
      }
      // Compares four bytes because the tag in the file has no terminator. A mismatch means that
      // the reading is no longer at the start of a row, and nothing after it could be read
      // correctly.
      if (std::memcmp(tag, kRowTag, 4) != 0) {
        ErrorLog::Add("Error: Database Record object not found");
        return false;
      }
      if (!batch[static_cast<std::size_t>(i)]->read(in, &columns())) {
        ErrorLog::Add(spec_.rowReadFailed);
        return false;
      }
    }
    if (!insert(batch, n, total)) return false;
    read += n;
  }
  return true;
}

// The number of rows is not known until the fetch ends, so a placeholder is written first and
// replaced at the end. columnCount must match the number of columns in the table's select.
bool SequenceTable::fetchAndWrite(FILE* file, SQLHDBC connection, std::int16_t columnCount) {
  char tag[4];
  std::memcpy(tag, spec_.tag, 4);
  if (!WriteBytes(file, &tag, 4)) {
    ErrorLog::Add(kFileWriteError);
    return false;
  }
  // In a new export this is 8 for the first table: four bytes of file mark and four of table tag
  // come before it. The tag is written a second time merely to fill the four bytes of the count.
  const long countAt = std::ftell(file);
  if (countAt < 0 || !WriteBytes(file, &tag, 4)) {
    ErrorLog::Add(kFileWriteError);
    return false;
  }
  // One row object takes each fetched record in turn. Its content has to be appended to out before
  // the next fetch overwrites it.
  DbRow row(columnCount);
  std::string out;
  std::int32_t total = 0;
  auto flush = [&] {
    reportStatus((std::string(spec_.fetching) + std::to_string(total)).c_str());
    if (!WriteBytes(file, out.data(), out.size())) {
      ErrorLog::Add(kFileWriteError);
      return false;
    }
    out.clear();
    return true;
  };
  const bool fetched = fetchEach(
      connection, columnCount, [&] { return &row; },
      [&](DbRow* r) {
        // A cancelled row fails without a text of its own.
        if (CancelRequested()) return false;
        r->appendTo(out);
        // Flushes at each full thousand and otherwise just goes on. With 2,500 rows it writes at
        // 1,000 and 2,000, and the last 500 are left for the flush after the loop; with 2,000 rows
        // out is empty there and nothing more is written.
        return ++total % kBatchRows != 0 || flush();
      });
  if (!fetched || (!out.empty() && !flush())) return false;
  // The second seek puts the position back behind the rows. Without it the next table's tag would
  // be written over the first rows of this one.
  if (std::fseek(file, countAt, SEEK_SET) != 0 || !WriteBytes(file, &total, 4) ||
      std::fseek(file, 0, SEEK_END) != 0) {
    ErrorLog::Add(kFileWriteError);
    return false;
  }
  return true;
}

// --- The directory ---

bool CSequenceDirectory::Open(const std::string& dsn, const std::string& usr, const std::string& pwd, bool mode) {
  // The login is kept as well as the connection because LoadTable passes it to opencheckpoint for
  // each table.
  dataSource_ = dsn;
  user_ = usr;
  password_ = pwd;
  mode_ = mode;
  const bool connected = ConnectDataSource(environment_, connection_, dsn, usr, pwd);
  // Whatever the connect gave: the import/export object sets it again.
  Module().currentDatabaseName = kSequenceDatabase;
  return connected;
}

bool CSequenceDirectory::Export() {
  FILE* file = std::fopen(platform::ResolvePath(fileName_).c_str(), "wb");
  if (fileName_.empty() || !file) {
    if (file) std::fclose(file);
    ErrorLog::Add("Failed to create output file");
    return false;
  }
  const std::uint32_t magic = kSequenceFileMagic;
  if (!WriteBytes(file, &magic, 4)) {
    ErrorLog::Add("Error writing to output file");
    std::fclose(file);
    return false;
  }
  bool result = Serialize(file, false);
  // Buffered data may not reach the disk until the close, so a failing close turns a good export
  // into a failed one. The text is logged just when no earlier step had failed.
  if (std::fclose(file) != 0 && result) {
    ErrorLog::Add("Error writing to output file");
    result = false;
  }
  return result;
}

bool CSequenceDirectory::Import() {
  FILE* file = fileName_.empty() ? nullptr : std::fopen(platform::ResolvePath(fileName_).c_str(), "rb");
  if (!file) {
    ErrorLog::Add("Failed to open sequence file");
    return false;
  }
  std::uint32_t magic = 0;
  // The four bytes of the mark are equal, so this test passes under either byte order and says
  // nothing about the order of the numbers that follow.
  if (std::fread(&magic, 1, 4, file) != 4 || magic != kSequenceFileMagic) {
    ErrorLog::Add("Invalid file format");
    std::fclose(file);
    return false;
  }
  const bool result = Serialize(file, true);
  std::fclose(file);
  return result;
}

// Expects the file to stand just behind the mark, which Import has read and Export has written by
// then.
bool CSequenceDirectory::Serialize(FILE* file, bool read) {
  return read ? ReadTables(file) : WriteTables(file);
}

template <class Table>
bool CSequenceDirectory::LoadTable(FileCursor& in) {
  Table table;
  table.setEventSink(eventWrapper_);
  // A missing connection is reported like a failed opencheckpoint. This is also what stops an
  // import without a connection, since ReadTables then skips the transaction and goes straight on
  // to the tables.
  if (!connection_ || !table.opencheckpoint(environment_.get(), dataSource_, user_, password_, kCheckpointInterval)) {
    ErrorLog::Add("SequenceTable opencheckpoint failed");
    return false;
  }
  if (!table.readAndInsert(in, connection_.get(), nullptr)) {
    ErrorLog::Add("SequenceTable read failed");
    return false;
  }
  if (!table.closecheckpoint()) {
    ErrorLog::Add("SequenceTable closecheckpoint failed");
    return false;
  }
  return true;
}

bool CSequenceDirectory::ReadTables(FILE* file) {
  if (eventWrapper_) eventWrapper_->Begin(mode_, 2);
  FileCursor in(file);
  SQLHDBC connection = connection_.get();
  if (connection && !kinds::BeginTransaction(connection)) return false;
  // Rolls back before autocommit is restored, for the reason given at EndTransaction, and returns
  // false so that a failed step can leave with one return.
  auto fail = [&] {
    if (connection) {
      kinds::RollBack(connection);
      EndTransaction(connection);
    }
    return false;
  };
  auto tableTag = [&](const char* expected) {
    char tag[4];
    // Tells a file that ends too early, which is a format error, from one whose bytes are there
    // but cannot be read.
    if (in.Remaining() < 4) {
      ErrorLog::Add("Invalid file format.");
      return false;
    }
    if (!in.Read(tag, 4)) {
      ErrorLog::Add("Error reading from sequence file.");
      return false;
    }
    // Letter case is ignored here, so "tseq" passes as well, unlike the row tag, which has to
    // match exactly.
    if (strncasecmp(tag, expected, 4) != 0) {
      ErrorLog::Add("Invalid file format.");
      return false;
    }
    return true;
  };
  // The order is that of the file. Both tables are loaded through the same cursor, so the second
  // tag is looked for exactly where the first table's rows ended.
  if (!tableTag("TSEQ") || !LoadTable<DbTableSequence>(in)) return fail();
  if (!tableTag("TSTR") || !LoadTable<DbTableSeqString>(in)) return fail();
  if (connection) {
    const bool committed = kinds::Commit(connection);
    EndTransaction(connection);
    if (!committed) return false;
  }
  if (eventWrapper_) eventWrapper_->End();
  return true;
}

bool CSequenceDirectory::WriteTables(FILE* file) {
  if (eventWrapper_) eventWrapper_->Begin(mode_, 2);
  {
    // The inner block ends this table object's life before the second one is made. Both append to
    // the same file, so their order fixes the layout that ReadTables expects.
    DbTableSequence table;
    if (eventWrapper_) eventWrapper_->Action("Fetching Records from tblSequence ");
    if (!table.fetchAndWrite(file, connection_.get(), 5)) {
      ErrorLog::Add("SequenceTable write failed");
      return false;
    }
  }
  {
    DbTableSeqString table;
    if (eventWrapper_) eventWrapper_->Action("Fetching Records from tblSeqString ");
    if (!table.fetchAndWrite(file, connection_.get(), 4)) {
      ErrorLog::Add("SequenceTable write failed");
      return false;
    }
  }
  if (eventWrapper_) eventWrapper_->End();
  return true;
}

// --- The object ---

Sequence::Sequence()
    : eventWrapper_(std::make_unique<CQelEvent>()),
      point_(automation::MakeObject<automation::ConnectionPoint<IPorticleOEvent>>()) {
  // The directory gets a plain pointer while this object keeps ownership. The wrapper in turn is
  // given this object, to which it passes the progress on.
  directory_.SetEventSink(eventWrapper_.get());
  eventWrapper_->AttachSequence(this);
  CancelEvent();
  ObjectCreated();
  BuildDispatch();
}

Sequence::~Sequence() {
  ObjectDestroyed();
}

HRESULT Sequence::FindConnectionPoint(const automation::IID& iid, automation::IConnectionPoint** point) {
  if (!point) return automation::E_POINTER;
  *point = nullptr;
  if (iid != automation::IidOf<IPorticleOEvent>()) return automation::CONNECT_E_NOCONNECTION;
  // The caller receives a counted reference of its own and has to release it; the one held by
  // point_ stays.
  point_->AddRef();
  *point = point_.Get();
  return S_OK;
}

HRESULT Sequence::errorString(std::string* text) {
  if (!text) return automation::E_POINTER;
  *text = ErrorLog::GetText();
  return S_OK;
}

// Answers S_OK even when the connect fails, so the caller has to look at result. The full mode is
// kept for Fire_Begin, while the directory learns just whether it is zero.
HRESULT Sequence::initialize(const std::string& dataSource, const std::string& user, const std::string& password,
                             short mode, short* result) {
  mode_ = mode;
  const bool opened = directory_.Open(dataSource, user, password, mode != 0);
  if (result) *result = opened ? 1 : 0;
  return S_OK;
}

HRESULT Sequence::put_SequenceFile(const std::string& path) {
  directory_.SetFileName(path);
  return S_OK;
}

HRESULT Sequence::exportFile(short* result) {
  const bool done = directory_.Export();
  if (result) *result = done ? 1 : 0;
  return S_OK;
}

HRESULT Sequence::importFile(short* result) {
  const bool done = directory_.Import();
  if (result) *result = done ? 1 : 0;
  return S_OK;
}

// The sinks are called in the order they were connected, up to the first
// that answers anything but S_OK.
void Sequence::Fire_Begin(std::int32_t, std::int32_t) {
  // The arguments of the call are ignored. The sinks get the mode as it was given to initialize,
  // so a mode of 3 arrives as 3 and not as the directory's true.
  const auto read = static_cast<short>(mode_);
  point_->Fire([read](IPorticleOEvent* sink) { return sink->Begin(read, 2); });
}

void Sequence::Fire_ObjectTransfer(std::int32_t type, std::int32_t index, std::int32_t total) {
  point_->Fire([&](IPorticleOEvent* sink) { return sink->ObjectTransfer(static_cast<short>(type), index, total); });
}

void Sequence::Fire_Action(const std::string& text) {
  point_->Fire([&](IPorticleOEvent* sink) { return sink->Action(text); });
}

void Sequence::Fire_End() {
  point_->Fire([](IPorticleOEvent* sink) { return sink->End(); });
}

void Sequence::BuildDispatch() {
  using Args = std::vector<Variant>;
  // Statuses are 1 or 0, not VARIANT_TRUE.
  auto status = [](short s) { return Variant::FromRaw(automation::VT_BOOL, std::int64_t{s}); };
  // The inner function copies this, the member pointer and status, because it is called long after
  // the locals of BuildDispatch are gone.
  auto run = [this, status](HRESULT (Sequence::*member)(short*)) {
    return [this, member, status](Args& a, Variant* result) -> HRESULT {
      if (!a.empty()) return automation::DISP_E_BADPARAMCOUNT;
      short s = 0;
      const HRESULT hr = (this->*member)(&s);
      if (result) *result = status(s);
      return hr;
    };
  };
  Members()
      .Property("errorString", 1,
                [this](Variant* v) {
                  std::string text;
                  const HRESULT hr = errorString(&text);
                  *v = Variant(text);
                  return hr;
                })
      .Method("initialize", 2,
              [this, status](Args& a, Variant* result) -> HRESULT {
                if (a.size() != 4) return automation::DISP_E_BADPARAMCOUNT;
                HRESULT hr = S_OK;
                std::string text[3];
                // Stops at the first text that cannot be converted, so hr keeps that error; the
                // mode is then not converted and initialize is not called.
                for (int i = 0; i < 3 && automation::SUCCEEDED(hr); ++i)
                  text[i] = a[static_cast<std::size_t>(i)].ToString(&hr);
                const std::int32_t mode = automation::SUCCEEDED(hr) ? a[3].ToInt32(&hr) : 0;
                if (automation::FAILED(hr)) return hr;
                short s = 0;
                hr = initialize(text[0], text[1], text[2], static_cast<short>(mode), &s);
                if (result) *result = status(s);
                return hr;
              })
      .Property("SequenceFile", 3, nullptr,
                [this](const Variant& v) {
                  HRESULT hr = S_OK;
                  const std::string path = v.ToString(&hr);
                  return automation::FAILED(hr) ? hr : put_SequenceFile(path);
                })
      .Method("export", 4, run(&Sequence::exportFile))
      .Method("importFile", 5, run(&Sequence::importFile));
}

}  // namespace porticle
