#pragma once
// The records of the export file (field "FDB ", row "DBR ", table) and the
// table base: a table fetches its rows with its select, writes and reads
// them as a table record, and inserts them with its prepared insert after
// its own preInsert step. All integers little-endian, nothing padded.
//
// Values are fetched and bound by the column types of the table's catalogue,
// not the driver's default C types, so that the bytes are those of the file
// format on any server: int8 one unsigned byte, bit one byte, timestamps the
// 16-byte ODBC structure, texts UTF-8 (a CHAR column blank-padded to its
// width in the file, trimmed again when bound).

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "platform/core/Odbc.h"

namespace porticle {

class CQelEvent;
class GeneResolutionObject;

class BaseStream {
 public:
  virtual bool serialize(FILE* stream, bool read) = 0;
  virtual ~BaseStream() = default;
};

class BaseDb {
 public:
  virtual bool insert(GeneResolutionObject* context) = 0;
  virtual bool fetch(bool exportGenes, bool exportProduction) = 0;
  virtual ~BaseDb() = default;
};

// WideInt16: a 16-bit column that its select converts to int32, so that the
// file carries four bytes; bound as int16 from the low-order half.
enum class ColumnType : std::uint8_t { Int32, Int16, Int8, Bit, Float32, Timestamp, Text, FixedText, WideInt16, Float64 };

struct Column {
  ColumnType type = ColumnType::Int32;
  std::uint32_t size = 0;  // characters of a text column (CHAR(n) or VARCHAR(n))
};

// The bytes of a value of the type; 0 for texts.
int ValueWidth(ColumnType type);
bool IsText(ColumnType type);
// The bytes of the first maxCharacters characters of a UTF-8 text.
std::size_t Utf8Prefix(const std::string& text, std::size_t maxCharacters);
// The C and SQL types a value of the type is bound with.
SQLSMALLINT BindCType(ColumnType type);
SQLSMALLINT BindSqlType(ColumnType type);

// A file being read: its size and the position, so that no length read
// from it reaches past its end. The size is taken once.
class FileCursor {
 public:
  explicit FileCursor(FILE* stream);
  bool Read(void* into, std::size_t bytes);
  std::int64_t Remaining() const { return size_ - position_; }
  FILE* Stream() const { return stream_; }

 private:
  FILE* stream_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

// The field record: length -1 for NULL, then the value bytes. The value is
// always followed by a zero byte; short values live inside the field. Not a
// BaseStream like the other records: a table holds millions of fields, and
// sixteen bytes each keep a large table's rows in memory at twice a plain
// buffer's size instead of four times.
class FieldDataBase {
 public:
  FieldDataBase() = default;
  // Takes the buffer (made with new[]); for length -1 its first byte is zeroed.
  FieldDataBase(char* buffer, std::int32_t length);
  FieldDataBase(FieldDataBase&& o) noexcept;
  FieldDataBase& operator=(FieldDataBase&& o) noexcept;
  ~FieldDataBase();

  char* data() { return capacity_ > kInline ? store_.heap : store_.inline_; }
  const char* data() const { return capacity_ > kInline ? store_.heap : store_.inline_; }
  std::int32_t length() const { return length_; }
  bool isNull() const { return length_ == -1; }
  // -1: NULL (the buffer kept, its first byte zero); longer: a new zeroed
  // buffer keeping the old bytes; otherwise only the length changes.
  void resize(std::int32_t n);
  void makeNull();
  // The value bytes (length bytes), or NULL for a null pointer.
  void assign(const char* bytes, std::int32_t length);

  bool serialize(FILE* stream, bool read);
  // A column's type decides which lengths a read accepts: the width (or -1)
  // for numbers, up to the column's size for texts; none: any that the
  // file holds.
  bool read(FileCursor& in, const Column* column);
  // The record into out.
  void appendTo(std::string& out) const;

 private:
  static constexpr std::int32_t kInline = 8;
  void reserve(std::int32_t bytes);
  void release();
  std::int32_t length_ = 0;
  // Bytes that data() holds, the terminator included; above kInline the
  // value lives on the heap.
  std::int32_t capacity_ = kInline;
  union Store {
    char* heap;
    char inline_[kInline];
  } store_ = {};
};

// The row record: "DBR ", the field count, the fields.
class DbRow : public BaseStream {
 public:
  // The fields' storage comes from arena (a table's, for its many rows).
  explicit DbRow(std::int32_t fieldCount, std::pmr::memory_resource* arena = std::pmr::get_default_resource());
  FieldDataBase* field(std::int32_t i);
  void addField(FieldDataBase* field);  // takes it
  void addField(FieldDataBase&& field);
  // A new empty field at the end, made in place.
  FieldDataBase& appendField() { return fields_.emplace_back(); }
  void setExpectedFieldCount(std::int32_t n) { expectedFieldCount_ = n; }
  std::int32_t fieldCount() const { return fieldCount_; }
  std::int32_t heldFields() const { return static_cast<std::int32_t>(fields_.size()); }
  // Drops the fields, keeping their storage, so that the row can be filled again.
  void clearFields() { fields_.clear(); }

  bool serialize(FILE* stream, bool read) override;
  // After the tag; the columns check the lengths of the first fields.
  bool read(FileCursor& in, const std::vector<Column>* columns);
  void appendTo(std::string& out) const;

 private:
  std::int32_t fieldCount_;
  std::pmr::vector<FieldDataBase> fields_;
  std::int32_t expectedFieldCount_ = 0;
};

// Memory for a table's rows straight from the system, in blocks that are
// given back whole: the rows never share the heap with the driver's many
// small allocations, which would slow both.
class BlockResource : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// One database table that travels in the export file. The catalogue's
// classes give the tag, the statements, the columns and the import rules.
class DbTable : public BaseStream {
 public:
  ~DbTable() override;

  virtual void setEventSink(CQelEvent* sink) { eventSink_ = sink; }
  // 0 insert every row, -2 insert nothing (done), -1 failure.
  virtual int preInsert(GeneResolutionObject* context) = 0;
  virtual bool bindParameters(SQLHSTMT statement, DbRow* row) = 0;
  virtual void reportStatus(const char*) {}
  virtual void reportProgress(int, int) {}

  int rowCount() const { return static_cast<int>(rows_.size()); }
  DbRow* row(int i);
  void addRow(std::unique_ptr<DbRow> row) { rows_.push_back(Row(row.release(), RowDelete{false})); }
  const std::string& tag() const { return tag_; }
  const std::string& databaseName() const { return databaseName_; }
  int columnCount() const { return columnCount_; }

  // Appends the rows of the select.
  bool fetch(SQLHDBC connection, std::int16_t expectedColumns);
  // Inserts the rows on the caller's connection and transaction.
  bool insert(SQLHDBC connection, GeneResolutionObject* context);
  // Writing: the tag, the row count, the rows. Reading starts after the tag,
  // which the owning object has read and compared.
  bool serialize(FILE* stream, bool read) override;

  bool opencheckpoint(SQLHENV environment, const std::string& dataSource, const std::string& user,
                      const std::string& password, std::int32_t interval);
  bool checkpoint();
  bool closecheckpoint();
  // The checkpoint statements run so far.
  int checkpointsRun() const { return checkpointsRun_; }

  void setReturningToStore(bool value) { returningToStore_ = value; }

 protected:
  DbTable(std::string tag, std::vector<Column> columns, std::string selectSql, std::string insertSql,
          std::string databaseName, bool fromStore);

  // Binds the first columnCount fields of the row by the columns' types; on
  // a failing bind the line goes to the message list with the diagnostics.
  bool bindColumns(SQLHSTMT statement, DbRow* row, const char* failureLine);

  const std::vector<Column>& columns() const { return columns_; }
  // Runs the select and fills the rows that next hands out one by one (a
  // row may be handed out again: its fields are made anew); took sees each
  // filled row, and its false ends the fetch as a failure.
  bool fetchEach(SQLHDBC connection, std::int16_t expectedColumns, const std::function<DbRow*()>& next,
                 const std::function<bool(DbRow*)>& took);
  const std::string& selectSql() const { return selectSql_; }
  const std::string& insertSql() const { return insertSql_; }
  // The statement of a running fetch or insert (preInsert runs on it).
  SQLHSTMT statement() const { return statement_.get(); }
  // Removes row i (preInsert drops rows already present).
  void removeRow(int i);
  bool fromStore() const { return fromStore_; }
  bool returningToStore() const { return returningToStore_; }
  int currentRow() const { return currentRow_; }

  std::string deleteSql_;
  std::string customerId_;

 private:
  bool readRows(FILE* stream);
  bool writeRows(FILE* stream);
  bool useDatabase(SQLHSTMT statement);
  bool bindBuffers(SQLHSTMT statement, const char* failureLine);
  bool copyIntoBuffers(DbRow* row, const char* failureLine);
  void describeColumns(SQLHSTMT statement, SQLSMALLINT count);

  std::int32_t checkpointCounter_ = 0;
  // The rows' fields in a few large blocks: one allocation per row among a
  // driver's many small ones costs more than the row's whole fetch.
  BlockResource blocks_;
  std::pmr::monotonic_buffer_resource arena_{std::size_t{1} << 20, &blocks_};
  // Rows made by the table live in its arena, with their fields.
  struct RowDelete {
    bool inArena = true;
    void operator()(DbRow* row) const;
  };
  using Row = std::unique_ptr<DbRow, RowDelete>;
  Row newRow(std::int32_t fieldCount);
  std::vector<Row> rows_;
  std::int32_t columnCount_;
  std::vector<SQLSMALLINT> sqlTypes_;
  std::vector<SQLULEN> columnSizes_;
  std::vector<SQLSMALLINT> decimalDigits_;
  std::vector<SQLSMALLINT> nullables_;
  std::string selectSql_;
  std::string insertSql_;
  platform::odbc::Handle statement_;
  std::string tag_;
  std::string databaseName_;
  bool fromStore_;
  int currentRow_ = 0;
  bool checkpointEnabled_ = false;
  std::int32_t checkpointInterval_ = 0;
  platform::odbc::Handle checkpointConnection_;
  platform::odbc::Handle checkpointStatement_;
  bool returningToStore_ = false;
  CQelEvent* eventSink_ = nullptr;
  std::vector<Column> columns_;
  std::vector<SQLLEN> indicators_;  // the bound rows' lengths
  bool bufferedParameters_ = false;
  bool parametersBound_ = false;
  std::vector<std::vector<char>> parameterBuffers_;
  int checkpointsRun_ = 0;
};

// The first of n new ids of a tblMaxValues counter, on the caller's
// statement and transaction; 0 on failure.
std::int32_t reserveIds(SQLHSTMT statement, const char* counterName, std::int32_t n);

// "(QEL)" before the field's text, the whole cut to maxLength characters.
void prefixDuplicateName(DbRow* row, std::int32_t fieldIndex, std::int32_t maxLength);

// The databases that tables other than the customer's live in.
inline constexpr char kProductionDatabase[] = "KIVProduction";
inline constexpr char kSequenceDatabase[] = "KIVSequence";

// True for a database name that can stand in a "use" statement as it is.
bool IsPlainDatabaseName(const std::string& name);

}  // namespace porticle
