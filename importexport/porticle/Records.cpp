// Field, row and table records, and the table base's database side.

#include "importexport/porticle/Records.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "importexport/porticle/Logs.h"
#include "importexport/porticle/State.h"

namespace porticle {

// Moves table rows between the database and nested records of the export file: a table holds rows,
// a row holds fields, and each level has a four-byte tag and an int32 count or length. On export,
// fetch fills the rows through bound buffers and serialize appends them to the file. On import,
// readRows checks counts and lengths against the bytes left and the column catalogue before
// allocating, and insert prepares one statement and executes it per row. Rows live in their
// table's arena, whose blocks come from a cache shared by the process. The reading side expects
// its caller to have consumed the record's own tag.
static_assert(std::endian::native == std::endian::little, "the export file's integers are written as they lie");

namespace {

namespace odbc = platform::odbc;

// Four characters with the blank, the width at which tags are written and compared.
constexpr char kFieldTag[] = "FDB ";
constexpr char kRowTag[] = "DBR ";
constexpr char kReadError[] = "Error encountered reading exported file\n";
constexpr char kWriteError[] = "Error encountered writing export file\n";
// A text of n characters holds at most 4n bytes of UTF-8.
constexpr std::int64_t kUtf8BytesPerCharacter = 4;

// Puts out the integer's bytes as they lie in memory, which the assertion on byte order above
// makes the file's order.
void AppendInt(std::string& out, std::int32_t v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool ReadInt(FileCursor& in, std::int32_t* v) {
  return in.Read(v, sizeof *v);
}

bool ReadTag(FileCursor& in, char tag[4]) {
  return in.Read(tag, 4);
}

// The C type of a parameter. WideInt16 values take four bytes in a field but are bound as a short,
// which reads the low two: -2 lies as FE FF FF FF, and FE FF is -2 again. fetchEach binds such a
// column as a four-byte integer instead.
SQLSMALLINT CType(ColumnType t) {
  switch (t) {
    case ColumnType::Int32:
      return SQL_C_SLONG;
    case ColumnType::WideInt16:
    case ColumnType::Int16:
      return SQL_C_SSHORT;
    case ColumnType::Int8:
      return SQL_C_UTINYINT;
    case ColumnType::Bit:
      return SQL_C_BIT;
    case ColumnType::Float32:
      return SQL_C_FLOAT;
    case ColumnType::Float64:
      return SQL_C_DOUBLE;
    case ColumnType::Timestamp:
      return SQL_C_TYPE_TIMESTAMP;
    case ColumnType::Text:
    case ColumnType::FixedText:
      return SQL_C_CHAR;
  }
  return SQL_C_CHAR;
}

// The server keeps tiny integers and bits as smallint.
SQLSMALLINT SqlType(ColumnType t) {
  // Int8 and Bit keep their one-byte C types in CType, so the driver does the widening to
  // smallint.
  switch (t) {
    case ColumnType::Int32:
      return SQL_INTEGER;
    case ColumnType::Int16:
    case ColumnType::WideInt16:
    case ColumnType::Int8:
    case ColumnType::Bit:
      return SQL_SMALLINT;
    case ColumnType::Float32:
      return SQL_REAL;
    case ColumnType::Float64:
      return SQL_DOUBLE;
    case ColumnType::Timestamp:
      return SQL_TYPE_TIMESTAMP;
    case ColumnType::Text:
    case ColumnType::FixedText:
      return SQL_VARCHAR;
  }
  return SQL_VARCHAR;
}

std::size_t Utf8Characters(const char* text, std::size_t bytes) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, and the others begin one. The two bytes C3 A9
  // of an accented e therefore count as one.
  for (std::size_t i = 0; i < bytes; ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}


}  // namespace

SQLSMALLINT BindCType(ColumnType type) {
  return CType(type);
}

SQLSMALLINT BindSqlType(ColumnType type) {
  return SqlType(type);
}

// Returns the byte length of the first maxCharacters characters, without splitting one. For the
// bytes 61 C3 A9 62 and a limit of 2, the third character begins at index 3, so 3 is returned. A
// shorter text gives its full size.
std::size_t Utf8Prefix(const std::string& text, std::size_t maxCharacters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == maxCharacters) return i;
      ++characters;
    }
  }
  return text.size();
}

// The exact byte length of a value, in the file as well as in the bound buffers. 0 marks the text
// types, which have no fixed width, so callers test IsText first.
int ValueWidth(ColumnType type) {
  switch (type) {
    case ColumnType::Int32:
    case ColumnType::WideInt16:
    case ColumnType::Float32:
      return 4;
    case ColumnType::Int16:
      return 2;
    case ColumnType::Int8:
    case ColumnType::Bit:
      return 1;
    case ColumnType::Float64:
      return 8;
    case ColumnType::Timestamp:
      return static_cast<int>(sizeof(SQL_TIMESTAMP_STRUCT));
    case ColumnType::Text:
    case ColumnType::FixedText:
      return 0;
  }
  return 0;
}

bool IsText(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::FixedText;
}

// Names that pass are pasted into SQL text, where a parameter cannot stand for a name. Only ASCII
// letters, digits and underscores pass, and no digit in front: Lab_2 is accepted, 2Lab, Lab-2 and
// the empty name are not.
bool IsPlainDatabaseName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// --- BlockResource ---

namespace {

// Blocks given back by one table wait for the next, already mapped: a run
// fetches and reads its tables one after the other, and faulting fresh pages
// in costs more than the rows' own work. At most kCachedBytes stay mapped.
constexpr std::size_t kCachedBytes = std::size_t{512} << 20;

// Free blocks keyed by their exact size. bytes is the sum of the keys, and both change together
// under the mutex.
struct BlockCache {
  std::mutex mutex;
  std::multimap<std::size_t, void*> blocks;
  std::size_t bytes = 0;
};

BlockCache& Cache() {
  // Allocated once and not destroyed, so a table that dies during program exit can still give its
  // blocks back.
  static auto* cache = new BlockCache;
  return *cache;
}

}  // namespace

void* BlockResource::do_allocate(std::size_t bytes, std::size_t alignment) {
  // mmap returns addresses aligned to a page, so no stricter alignment than 4096 can be promised.
  if (alignment > 4096) throw std::bad_alloc();
  {
    BlockCache& c = Cache();
    std::lock_guard lock(c.mutex);
    // Only a block of exactly this size is reused. It still holds the bytes of its last user,
    // unlike a fresh mapping, which is zeroed.
    auto it = c.blocks.find(bytes);
    if (it != c.blocks.end()) {
      void* p = it->second;
      c.blocks.erase(it);
      c.bytes -= bytes;
      return p;
    }
  }
  // The mapping is made outside the lock, so a slow call does not hold up other threads.
  // MAP_POPULATE brings the pages in at once instead of one fault at a time.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void BlockResource::do_deallocate(void* p, std::size_t bytes, std::size_t) {
  BlockCache& c = Cache();
  {
    std::lock_guard lock(c.mutex);
    // bytes must be the size the block was allocated with, since it becomes the key for reuse. A
    // block that would push the total past the limit is unmapped instead.
    if (c.bytes + bytes <= kCachedBytes) {
      c.blocks.emplace(bytes, p);
      c.bytes += bytes;
      return;
    }
  }
  munmap(p, bytes);
}

// --- FileCursor ---

FileCursor::FileCursor(FILE* stream) : stream_(stream) {
  // The file's size is taken once, here, to bound later reads. If the stream is null or cannot
  // tell its position, size_ and position_ keep their initial values.
  struct stat st {};
  const long at = stream ? std::ftell(stream) : -1;
  if (at >= 0 && fstat(fileno(stream), &st) == 0) {
    size_ = st.st_size;
    position_ = at;
  }
}

bool FileCursor::Read(void* into, std::size_t bytes) {
  // A request past the end is refused before the stream is touched, so it consumes nothing. The
  // position is counted here and not asked of the stream; reading the stream by other means would
  // put this cursor out of step.
  if (static_cast<std::int64_t>(bytes) > Remaining()) return false;
  if (fread_unlocked(into, 1, bytes, stream_) != bytes) return false;
  position_ += static_cast<std::int64_t>(bytes);
  return true;
}

// --- FieldDataBase ---

FieldDataBase::FieldDataBase(char* buffer, std::int32_t length) : length_(length) {
  // Without a buffer there is no value to keep: a positive length becomes 0, while a negative one
  // stays.
  if (!buffer) {
    if (length_ > 0) length_ = 0;
    return;
  }
  // The field takes ownership of buffer, which must come from new[] and hold length + 1 bytes. A
  // short value is copied inline and the buffer freed; a longer one is kept as it is. From then on
  // capacity_ above kInline means that the heap pointer is the live member of store_.
  const std::int32_t capacity = length < 0 ? 1 : length + 1;
  if (length == -1) buffer[0] = '\0';
  if (capacity <= kInline) {
    std::memcpy(store_.inline_, buffer, static_cast<std::size_t>(capacity));
    delete[] buffer;
  } else {
    store_.heap = buffer;
    capacity_ = capacity;
  }
}

// Copies store_ raw, be it inline bytes or a pointer, then resets the source to an empty inline
// value. Without that reset both destructors would free the same buffer.
FieldDataBase::FieldDataBase(FieldDataBase&& o) noexcept
    : length_(o.length_), capacity_(o.capacity_), store_(o.store_) {
  o.length_ = 0;
  o.capacity_ = kInline;
  o.store_.inline_[0] = '\0';
}

FieldDataBase& FieldDataBase::operator=(FieldDataBase&& o) noexcept {
  if (this != &o) {
    release();
    length_ = o.length_;
    capacity_ = o.capacity_;
    store_ = o.store_;
    o.length_ = 0;
    o.capacity_ = kInline;
    o.store_.inline_[0] = '\0';
  }
  return *this;
}

FieldDataBase::~FieldDataBase() {
  release();
}

// Frees the heap buffer, if any, but leaves length_ alone; callers set the new length or store
// themselves.
void FieldDataBase::release() {
  if (capacity_ > kInline) delete[] store_.heap;
  capacity_ = kInline;
}

// Makes room without keeping the old value. The new buffer is allocated before the old one is
// freed, so an allocation that throws leaves the field intact.
void FieldDataBase::reserve(std::int32_t bytes) {
  if (bytes <= capacity_) return;
  char* grown = new char[static_cast<std::size_t>(bytes)]();
  release();
  store_.heap = grown;
  capacity_ = bytes;
}

// Unlike reserve, keeps the old bytes when growing and fills the rest with zeros. From length 3 to
// 5 within capacity, bytes 3 to 5 are cleared, the last being the terminator. -1 makes the field
// null; lower numbers count as 0.
void FieldDataBase::resize(std::int32_t n) {
  if (n == -1) {
    length_ = -1;
    data()[0] = '\0';
    return;
  }
  if (n < 0) n = 0;
  if (n > length_) {
    const std::int32_t keep = length_ < 0 ? 0 : length_;
    if (n + 1 > capacity_) {
      char* grown = new char[static_cast<std::size_t>(n) + 1]();
      std::memcpy(grown, data(), static_cast<std::size_t>(keep));
      release();
      store_.heap = grown;
      capacity_ = n + 1;
    } else {
      std::memset(data() + keep, 0, static_cast<std::size_t>(n + 1 - keep));
    }
  }
  length_ = n;
}

// Null is length -1, distinct from the empty text of length 0. The buffer is kept for reuse, and
// its first byte ends it as a string.
void FieldDataBase::makeNull() {
  length_ = -1;
  data()[0] = '\0';
}

void FieldDataBase::assign(const char* bytes, std::int32_t length) {
  if (!bytes || length < 0) {
    makeNull();
    return;
  }
  reserve(length + 1);
  std::memcpy(data(), bytes, static_cast<std::size_t>(length));
  data()[length] = '\0';
  length_ = length;
}

bool FieldDataBase::read(FileCursor& in, const Column* column) {
  std::int32_t n = 0;
  if (!ReadInt(in, &n)) {
    ErrorLog::Add(kReadError);
    return false;
  }
  // Null is accepted for a column of any type; other negative lengths fail the check below.
  if (n == -1) {
    makeNull();
    return true;
  }
  // Every length is checked before anything is allocated or read for it: a
  // number of another width would be read or negated past its buffer.
  bool fits = n >= 0 && n <= in.Remaining();
  // A text column of size 10 takes up to 40 bytes, while an Int32 needs exactly 4. Size 0 means no
  // declared width, so only the bytes left in the file bound it. The same holds when no column is
  // given.
  if (fits && column) {
    if (IsText(column->type))
      fits = column->size == 0 || n <= kUtf8BytesPerCharacter * column->size;
    else
      fits = n == ValueWidth(column->type);
  }
  if (!fits) {
    ErrorLog::Add(kReadError);
    return false;
  }
  // One byte more than the value, for the terminator, which is not in the file.
  reserve(n + 1);
  if (!in.Read(data(), static_cast<std::size_t>(n))) {
    ErrorLog::Add(kReadError);
    return false;
  }
  data()[n] = '\0';
  length_ = n;
  return true;
}

void FieldDataBase::appendTo(std::string& out) const {
  // A null field writes its length of -1 and no value, 8 bytes in all; an Int32 takes 12.
  const std::size_t value = length_ > 0 ? static_cast<std::size_t>(length_) : 0;
  const std::size_t at = out.size();
  out.resize(at + 8 + value);
  char* p = out.data() + at;
  std::memcpy(p, kFieldTag, 4);
  std::memcpy(p + 4, &length_, 4);
  if (value) std::memcpy(p + 8, data(), value);
}

// The two directions are not mirror images: writing puts out the tag, reading starts at the
// length, as the tag has to be read first to recognise the record.
bool FieldDataBase::serialize(FILE* stream, bool read) {
  if (read) {
    FileCursor in(stream);
    return this->read(in, nullptr);
  }
  std::string out;
  appendTo(out);
  if (std::fwrite(out.data(), 1, out.size(), stream) != out.size() || std::ferror(stream)) {
    ErrorLog::Add(kWriteError);
    return false;
  }
  return true;
}

// --- DbRow ---

DbRow::DbRow(std::int32_t fieldCount, std::pmr::memory_resource* arena) : fieldCount_(fieldCount), fields_(arena) {
  if (fieldCount > 0) fields_.reserve(static_cast<std::size_t>(fieldCount));
}

FieldDataBase* DbRow::field(std::int32_t i) {
  // Two limits apply, because the declared count and the fields held can differ. The null result
  // is read as a database null by the insert side.
  if (fieldCount_ < 1 || i < 0 || i >= fieldCount_ || i >= heldFields()) return nullptr;
  return &fields_[static_cast<std::size_t>(i)];
}

void DbRow::addField(FieldDataBase* field) {
  // Takes ownership of the pointer: the value moves into the row and the emptied field is deleted.
  // A null pointer adds nothing.
  std::unique_ptr<FieldDataBase> owned(field);
  if (owned) fields_.push_back(std::move(*owned));
}

void DbRow::addField(FieldDataBase&& field) {
  fields_.push_back(std::move(field));
}

bool DbRow::read(FileCursor& in, const std::vector<Column>* columns) {
  // A cancelled run ends the read with false and no message from here.
  if (CancelRequested()) return false;
  std::int32_t count = 0;
  if (!ReadInt(in, &count)) {
    ErrorLog::Add(kReadError);
    return false;
  }
  if (count < 0) count = 0;
  // Each field record takes at least eight bytes.
  if (count > in.Remaining() / 8) {
    ErrorLog::Add(kReadError);
    return false;
  }
  fields_.clear();
  // Room for the larger of the two counts, so that neither the fields read nor the padding below
  // regrows the vector.
  fields_.reserve(static_cast<std::size_t>(std::max(count, expectedFieldCount_)));
  for (std::int32_t i = 0; i < count; ++i) {
    char tag[4];
    if (!ReadTag(in, tag)) {
      ErrorLog::Add(kReadError);
      return false;
    }
    if (std::memcmp(tag, kFieldTag, 4) != 0) {
      ErrorLog::Add("Error: Unable to locate Field Object");
      return false;
    }
    // Fields beyond the catalogue's columns get no column, so only the file's size limits them.
    const Column* column =
        columns && static_cast<std::size_t>(i) < columns->size() ? &(*columns)[static_cast<std::size_t>(i)] : nullptr;
    if (!fields_.emplace_back().read(in, column)) return false;
  }
  fieldCount_ = count;
  // A shorter row is filled up with nulls: 20 fields for a table of 23 gain three. A longer row
  // keeps its extra fields, but the insert binds only columnCount_ of them.
  while (fieldCount_ < expectedFieldCount_) {
    fields_.emplace_back().makeNull();
    ++fieldCount_;
  }
  return true;
}

void DbRow::appendTo(std::string& out) const {
  // The count written must match the fields that follow, so it is the smaller of the declared and
  // the held number.
  const std::int32_t n = std::min(fieldCount_, heldFields());
  std::size_t size = 8;
  // Eight bytes for the row's tag and count, then eight and the value for each field. An Int32 and
  // a null give 8 + 12 + 8 = 28.
  for (std::int32_t i = 0; i < n; ++i) size += 8 + static_cast<std::size_t>(std::max(0, fields_[i].length()));
  out.reserve(out.size() + size);
  out.append(kRowTag, 4);
  AppendInt(out, n);
  for (std::int32_t i = 0; i < n; ++i) fields_[static_cast<std::size_t>(i)].appendTo(out);
}

bool DbRow::serialize(FILE* stream, bool read) {
  if (read) {
    FileCursor in(stream);
    return this->read(in, nullptr);
  }
  if (CancelRequested()) return false;
  std::string out;
  appendTo(out);
  if (std::fwrite(out.data(), 1, out.size(), stream) != out.size() || std::ferror(stream)) {
    ErrorLog::Add(kWriteError);
    return false;
  }
  return true;
}

// --- DbTable ---

DbTable::DbTable(std::string tag, std::vector<Column> columns, std::string selectSql, std::string insertSql,
                 std::string databaseName, bool fromStore)
    : columnCount_(static_cast<std::int32_t>(columns.size())),
      selectSql_(std::move(selectSql)),
      insertSql_(std::move(insertSql)),
      tag_(std::move(tag)),
      databaseName_(std::move(databaseName)),
      fromStore_(fromStore),
      columns_(std::move(columns)) {
  // writeRows takes four bytes from tag_, so a shorter tag is padded with blanks and a longer one
  // cut.
  tag_.resize(4, ' ');
  // False as soon as one text column has no declared width, because a buffer shared by the rows
  // needs a known size.
  bufferedParameters_ =
      std::none_of(columns_.begin(), columns_.end(), [](const Column& c) { return IsText(c.type) && c.size == 0; });
}

DbTable::~DbTable() = default;

void DbTable::RowDelete::operator()(DbRow* row) const {
  // A row from the arena is destroyed but not freed: the arena keeps its memory, while long field
  // values sit on the heap and need the destructor.
  if (inArena)
    row->~DbRow();
  else
    delete row;
}

DbTable::Row DbTable::newRow(std::int32_t fieldCount) {
  // The row and its field vector both come from the table's arena, so a row must not outlive its
  // table.
  void* at = arena_.allocate(sizeof(DbRow), alignof(DbRow));
  return Row(new (at) DbRow(fieldCount, &arena_), RowDelete{true});
}

void DbTable::removeRow(int i) {
  if (i < 0 || i >= rowCount()) return;
  // Later rows move down by one, so a loop that removes rows must not step past the one that takes
  // the place.
  rows_.erase(rows_.begin() + i);
}

// The table keeps ownership; the pointer is good until the row is removed.
DbRow* DbTable::row(int i) {
  if (i < 0 || i >= rowCount()) return nullptr;
  return rows_[static_cast<std::size_t>(i)].get();
}

bool DbTable::serialize(FILE* stream, bool read) {
  return read ? readRows(stream) : writeRows(stream);
}

bool DbTable::writeRows(FILE* stream) {
  std::string out;
  out.append(tag_.data(), 4);
  AppendInt(out, rowCount());
  if (fwrite_unlocked(out.data(), 1, out.size(), stream) != out.size() || ferror_unlocked(stream)) {
    ErrorLog::Add(kWriteError);
    return false;
  }
  // One string is reused for the rows, so memory stays near the size of the largest. A cancel or
  // failure in between leaves the table's record incomplete in the file, with a count higher than
  // its rows.
  for (const auto& r : rows_) {
    if (CancelRequested()) return false;
    out.clear();
    r->appendTo(out);
    if (fwrite_unlocked(out.data(), 1, out.size(), stream) != out.size() || ferror_unlocked(stream)) {
      ErrorLog::Add(kWriteError);
      return false;
    }
  }
  return true;
}

bool DbTable::readRows(FILE* stream) {
  FileCursor in(stream);
  std::int32_t count = 0;
  if (!ReadInt(in, &count)) {
    ErrorLog::Add(kReadError);
    return false;
  }
  if (count < 0) count = 0;
  // A row record takes at least eight bytes.
  if (count > in.Remaining() / 8) {
    ErrorLog::Add(kReadError);
    return false;
  }
  // Rows are appended to those already held, and rows read before a failure stay in the table.
  rows_.reserve(rows_.size() + static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    char tag[4];
    if (!ReadTag(in, tag)) {
      ErrorLog::Add(kReadError);
      return false;
    }
    if (std::memcmp(tag, kRowTag, 4) != 0) {
      ErrorLog::Add("Error: Database Record object not found\n");
      return false;
    }
    auto r = newRow(columnCount_);
    // Lets the row fill itself up with nulls to the catalogue's width.
    r->setExpectedFieldCount(columnCount_);
    if (!r->read(in, &columns_)) {
      ErrorLog::Add("Error: Unable to read the newRow\n");
      return false;
    }
    rows_.push_back(std::move(r));
  }
  return true;
}

bool DbTable::useDatabase(SQLHSTMT statement) {
  // The statement is built from the name, so the name is checked first. The switch applies to the
  // whole connection, not just to this statement.
  if (!IsPlainDatabaseName(databaseName_)) {
    ErrorLog::AddFormat("Error: \"%s\" is not a database name", databaseName_.c_str());
    return false;
  }
  if (!odbc::Succeeded(odbc::ExecDirect(statement, "use " + databaseName_))) {
    ErrorLog::AddSqlError(statement);
    return false;
  }
  SQLFreeStmt(statement, SQL_CLOSE);
  return true;
}

void DbTable::describeColumns(SQLHSTMT statement, SQLSMALLINT count) {
  const auto n = static_cast<std::size_t>(count);
  // Entries begin at 0, and fetchEach takes a column size of 0 as unknown.
  sqlTypes_.assign(n, 0);
  columnSizes_.assign(n, 0);
  decimalDigits_.assign(n, 0);
  nullables_.assign(n, 0);
  for (SQLSMALLINT i = 0; i < count; ++i) {
    SQLCHAR name[65];
    SQLSMALLINT nameLength = 0;
    const auto k = static_cast<std::size_t>(i);
    SQLDescribeCol(statement, static_cast<SQLUSMALLINT>(i + 1), name, sizeof name, &nameLength, &sqlTypes_[k],
                   &columnSizes_[k], &decimalDigits_[k], &nullables_[k]);
  }
}

bool DbTable::fetch(SQLHDBC connection, std::int16_t expectedColumns) {
  // Holds the row while it is being filled. It joins rows_ only once complete, so a fetch that
  // fails midway leaves no partial row there.
  Row pending;
  return fetchEach(
      connection, expectedColumns,
      [&] {
        pending = newRow(expectedColumns);
        return pending.get();
      },
      [&](DbRow*) {
        rows_.push_back(std::move(pending));
        return true;
      });
}

// next supplies the row to fill and took receives it when it is full; returning false from took
// ends the fetch as failed. Fields are cleared before filling, so next may hand out the same row
// again. Rows already taken are not recalled when a later one fails.
bool DbTable::fetchEach(SQLHDBC connection, std::int16_t expectedColumns, const std::function<DbRow*()>& next,
                        const std::function<bool(DbRow*)>& took) {
  statement_ = odbc::AllocStatement(connection);
  if (!statement_) {
    ErrorLog::AddSqlError(nullptr);
    return false;
  }
  SQLHSTMT s = statement_.get();
  // The diagnostics hang on the statement handle, so they are read before Reset gives it up.
  auto fail = [&](bool diagnostics) {
    if (diagnostics) ErrorLog::AddSqlError(s);
    statement_.Reset();
    return false;
  };
  if (!useDatabase(s)) return fail(false);
  if (!odbc::Succeeded(odbc::ExecDirect(s, selectSql_))) return fail(true);
  SQLSMALLINT count = 0;
  if (!odbc::Succeeded(SQLNumResultCols(s, &count))) return fail(true);
  // Columns are matched to the catalogue by position alone, so the count must agree with both the
  // caller's number and the catalogue.
  if (count != expectedColumns || count != columnCount_) {
    ErrorLog::Add("Error: Fetch failed, column count mismatch");
    return fail(false);
  }
  describeColumns(s, count);

  // Bound buffers of the catalogue's types, one row at a time.
  const auto n = static_cast<std::size_t>(count);
  // The driver keeps the addresses of these buffers and of lengths, so neither may be resized
  // between the binding and the last SQLFetch.
  std::vector<std::vector<char>> buffers(n);
  std::vector<SQLLEN> lengths(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Column& c = columns_[i];
    std::size_t capacity = static_cast<std::size_t>(ValueWidth(c.type));
    if (IsText(c.type)) {
      // A text of 10 characters gets 41 bytes: 40 for UTF-8 and one for the terminator. Without a
      // declared width the driver's size is used, or 8000 when it gives none.
      const std::size_t described = columnSizes_[i] == 0 ? 8000 : columnSizes_[i];
      capacity = (c.size ? static_cast<std::size_t>(kUtf8BytesPerCharacter) * c.size : described) + 1;
    }
    buffers[i].assign(capacity, 0);
    // A converted 16-bit column arrives as the int32 of its select.
    const SQLSMALLINT fetchType = c.type == ColumnType::WideInt16 ? SQL_C_SLONG : CType(c.type);
    if (!odbc::Succeeded(SQLBindCol(s, static_cast<SQLUSMALLINT>(i + 1), fetchType, buffers[i].data(),
                                    static_cast<SQLLEN>(capacity), &lengths[i])))
      return fail(true);
  }
  std::string padded;
  for (;;) {
    const SQLRETURN rc = SQLFetch(s);
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) return fail(true);
    DbRow* r = next();
    r->clearFields();
    for (std::size_t i = 0; i < n; ++i) {
      const Column& c = columns_[i];
      FieldDataBase& f = r->appendField();
      if (lengths[i] == SQL_NULL_DATA) {
        f.makeNull();
      } else if (!IsText(c.type)) {
        f.assign(buffers[i].data(), ValueWidth(c.type));
      } else {
        const SQLLEN length = lengths[i];
        // The driver cuts a value that is too long and reports its full length, with a warning and
        // not an error. With a buffer of 41 bytes a length of 40 is whole, and 41 has lost a byte
        // to the terminator.
        if (length == SQL_NO_TOTAL || length < 0 || static_cast<std::size_t>(length) >= buffers[i].size()) {
          ErrorLog::AddFormat("Error: Fetch failed, a value of column %zu is longer than the column", i + 1);
          return fail(false);
        }
        if (c.type == ColumnType::FixedText) {
          // The file carries CHAR columns at their width, as the original
          // server kept them; the server here keeps no padding.
          padded.assign(buffers[i].data(), static_cast<std::size_t>(length));
          // The width counts characters, not bytes: a text of two characters in three bytes gains
          // three blanks in a column of 5 and ends at six bytes.
          const std::size_t characters = Utf8Characters(padded.data(), padded.size());
          if (characters < c.size) padded.append(c.size - characters, ' ');
          f.assign(padded.data(), static_cast<std::int32_t>(padded.size()));
        } else {
          f.assign(buffers[i].data(), static_cast<std::int32_t>(length));
        }
      }
    }
    if (!took(r)) return fail(false);
  }
  statement_.Reset();
  return true;
}

bool DbTable::bindColumns(SQLHSTMT statement, DbRow* row, const char* failureLine) {
  // With every text's width known, the parameters are bound once to the
  // table's own buffers and each row's values copied in: the same bytes go
  // to the server as bound fresh, without twenty driver calls a row.
  if (bufferedParameters_) {
    if (!parametersBound_) {
      if (!bindBuffers(statement, failureLine)) return false;
      parametersBound_ = true;
    }
    return copyIntoBuffers(row, failureLine);
  }
  // Here the driver is given the fields' own memory, so the row and indicators_ must stay put
  // until SQLExecute, and each row is bound anew.
  indicators_.resize(static_cast<std::size_t>(columnCount_));
  for (std::int32_t j = 0; j < columnCount_; ++j) {
    const Column& c = columns_[static_cast<std::size_t>(j)];
    FieldDataBase* f = row->field(j);
    SQLLEN& indicator = indicators_[static_cast<std::size_t>(j)];
    char* value = f ? f->data() : nullptr;
    SQLLEN bufferLength = 0;
    SQLULEN columnSize = 0;
    if (!f || f->isNull()) {
      indicator = SQL_NULL_DATA;
    } else if (IsText(c.type)) {
      std::int32_t n = f->length();
      // The padding that the fetch added is not sent to the server. The field itself is left
      // unchanged.
      if (c.type == ColumnType::FixedText)
        while (n > 0 && value[n - 1] == ' ') --n;
      indicator = n;
      bufferLength = f->length() + 1;
    } else {
      indicator = ValueWidth(c.type);
      bufferLength = indicator;
    }
    if (IsText(c.type)) {
      // An unbounded text is declared at its own length, but at least 1, so that a null or empty
      // value does not announce a width of 0.
      columnSize = c.size ? c.size : static_cast<SQLULEN>(indicator > 0 ? indicator : 1);
    } else if (c.type == ColumnType::Timestamp) {
      // 23 characters are a timestamp with three decimals, as in yyyy-mm-dd hh:mm:ss.fff, matching
      // the 3 digits passed below.
      columnSize = 23;
    }
    static char empty[1] = {0};
    const SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(j + 1), SQL_PARAM_INPUT, CType(c.type),
                                          SqlType(c.type), columnSize, c.type == ColumnType::Timestamp ? 3 : 0,
                                          value ? value : empty, bufferLength, &indicator);
    if (!odbc::Succeeded(rc)) {
      MessageLog::Add("%s", failureLine);
      ErrorLog::AddSqlError(statement);
      return false;
    }
  }
  return true;
}

// Binds each parameter to a buffer large enough for the longest value of its column. The driver
// reads buffers and indicators at SQLExecute, so copying new values in is enough for the next row.
// Neither vector may be resized while the statement is in use.
bool DbTable::bindBuffers(SQLHSTMT statement, const char* failureLine) {
  const auto n = static_cast<std::size_t>(columnCount_);
  parameterBuffers_.assign(n, {});
  indicators_.assign(n, SQL_NULL_DATA);
  for (std::size_t j = 0; j < n; ++j) {
    const Column& c = columns_[j];
    const std::size_t capacity = IsText(c.type) ? static_cast<std::size_t>(kUtf8BytesPerCharacter) * c.size + 1
                                                : static_cast<std::size_t>(ValueWidth(c.type));
    parameterBuffers_[j].assign(capacity, 0);
    const SQLULEN columnSize = IsText(c.type) ? c.size : c.type == ColumnType::Timestamp ? 23 : 0;
    const SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(j + 1), SQL_PARAM_INPUT, CType(c.type),
                                          SqlType(c.type), columnSize, c.type == ColumnType::Timestamp ? 3 : 0,
                                          parameterBuffers_[j].data(), static_cast<SQLLEN>(capacity), &indicators_[j]);
    if (!odbc::Succeeded(rc)) {
      MessageLog::Add("%s", failureLine);
      ErrorLog::AddSqlError(statement);
      return false;
    }
  }
  return true;
}

bool DbTable::copyIntoBuffers(DbRow* row, const char* failureLine) {
  for (std::int32_t j = 0; j < columnCount_; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const Column& c = columns_[k];
    FieldDataBase* f = row->field(j);
    if (!f || f->isNull()) {
      // The indicator alone marks the null; the bytes of an earlier row may stay in the buffer
      // unread.
      indicators_[k] = SQL_NULL_DATA;
      continue;
    }
    std::int32_t n = IsText(c.type) ? f->length() : ValueWidth(c.type);
    if (c.type == ColumnType::FixedText)
      while (n > 0 && f->data()[n - 1] == ' ') --n;
    // Lengths were checked when the row was read or fetched; a row built
    // otherwise that does not fit is refused, never cut.
    if (n < 0 || static_cast<std::size_t>(n) >= parameterBuffers_[k].size() + (IsText(c.type) ? 0 : 1) ||
        (!IsText(c.type) && f->length() != n)) {
      // The limit follows from the buffers: a text column of 10 has 41 bytes, so 40 pass and 41
      // are refused, while a value of fixed width must match exactly.
      MessageLog::Add("%s", failureLine);
      ErrorLog::AddFormat("Error: the value of column %d does not fit the column", j + 1);
      return false;
    }
    // No terminator is copied, since the indicator carries the length.
    std::memcpy(parameterBuffers_[k].data(), f->data(), static_cast<std::size_t>(n));
    indicators_[k] = n;
  }
  return true;
}

// Inserts the held rows on the caller's connection without starting or ending a transaction. A
// failure leaves earlier rows in place, for the caller to roll back.
bool DbTable::insert(SQLHDBC connection, GeneResolutionObject* context) {
  statement_ = odbc::AllocStatement(connection);
  if (!statement_) {
    ErrorLog::AddSqlError(nullptr);
    return false;
  }
  SQLHSTMT s = statement_.get();
  auto release = [&](bool result) {
    statement_.Reset();
    return result;
  };
  // Comes before the test for rows, so a table without rows still fails when its database cannot
  // be used.
  if (!useDatabase(s)) return release(false);
  if (rows_.empty()) return release(true);
  const int r = preInsert(context);
  // 0 goes on with the insert, -2 ends it as a success without inserting, and other values end it
  // as a failure.
  if (r != 0) return release(r == -2);
  SQLFreeStmt(s, SQL_CLOSE);
  // The statement handle is new, so bindings from an earlier insert of this table do not apply to
  // it.
  parametersBound_ = false;
  if (!odbc::Succeeded(odbc::Prepare(s, insertSql_))) {
    ErrorLog::AddSqlError(s);
    return release(false);
  }
  for (currentRow_ = 0; currentRow_ < rowCount(); ++currentRow_) {
    if (!bindParameters(s, rows_[static_cast<std::size_t>(currentRow_)].get())) return release(false);
    const SQLRETURN rc = SQLExecute(s);
    // Every failed row fails the insert, whether the driver explained it or
    // not: a row passed over would be lost with a status of success.
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
      ErrorLog::AddSqlError(s);
      return release(false);
    }
    checkpoint();
    reportProgress(currentRow_ + 1, rowCount());
  }
  return release(true);
}

bool DbTable::opencheckpoint(SQLHENV environment, const std::string& dataSource, const std::string& user,
                             const std::string& password, std::int32_t interval) {
  // Checkpoints run on a connection of their own, apart from the transaction that inserts the
  // rows. The enabled flag is set last, so a failed opening leaves checkpoint without effect.
  checkpointConnection_ = odbc::AllocConnection(environment);
  if (!checkpointConnection_ ||
      !odbc::Succeeded(odbc::DriverConnect(checkpointConnection_.get(),
                                           odbc::DataSourceConnectString(dataSource, user, password)))) {
    checkpointConnection_.Reset();
    ErrorLog::Add("Error allocating connection handle for checkpoints.");
    return false;
  }
  checkpointStatement_ = odbc::AllocStatement(checkpointConnection_.get());
  if (!checkpointStatement_) {
    checkpointConnection_.Reset();
    ErrorLog::Add("Error allocating statement handle for checpoints.");
    return false;
  }
  checkpointInterval_ = interval;
  checkpointCounter_ = 0;
  checkpointEnabled_ = true;
  return true;
}

bool DbTable::checkpoint() {
  if (!checkpointEnabled_) return true;
  ++checkpointCounter_;
  // The first run comes at twice the interval: with 100, row 100 is not above 100, so the command
  // goes out at rows 200, 300 and so on. An interval of 0 or less switches it off, and the first
  // test keeps the remainder from dividing by zero.
  if (checkpointInterval_ > 0 && checkpointCounter_ > checkpointInterval_ &&
      checkpointCounter_ % checkpointInterval_ == 0 && IsPlainDatabaseName(databaseName_)) {
    // The result is not looked at, so a checkpoint that fails does not stop the insert.
    odbc::ExecDirect(checkpointStatement_.get(), "USE " + databaseName_ + "\ncheckpoint");
    SQLFreeStmt(checkpointStatement_.get(), SQL_CLOSE);
    ++checkpointsRun_;
  }
  return true;
}

bool DbTable::closecheckpoint() {
  // The statement belongs to the connection, so it is released first.
  checkpointStatement_.Reset();
  checkpointConnection_.Reset();
  checkpointEnabled_ = false;
  return true;
}

// --- Shared routines ---

std::int32_t reserveIds(SQLHSTMT statement, const char* counterName, std::int32_t n) {
  // Reserves n consecutive ids and returns the first, or 0 on failure. The counter holds the last
  // id given out.
  const std::string counter = counterName ? counterName : "";
  if (!IsPlainDatabaseName(counter)) {
    ErrorLog::AddFormat("Error: \"%s\" is not an id counter", counter.c_str());
    return 0;
  }
  char sql[1024];
  // Updating before reading matters: inside a transaction the update locks the row, so another
  // connection cannot take the same ids in between.
  std::snprintf(sql, sizeof sql, "Update tblMaxValues set %s = %s + %d", counter.c_str(), counter.c_str(), n);
  if (!odbc::Succeeded(odbc::ExecDirect(statement, sql))) {
    ErrorLog::AddSqlError(statement);
    SQLFreeStmt(statement, SQL_CLOSE);
    return 0;
  }
  SQLFreeStmt(statement, SQL_CLOSE);
  std::snprintf(sql, sizeof sql, "SELECT %s FROM tblMaxValues", counter.c_str());
  SQLINTEGER value = 0;
  SQLLEN indicator = 0;
  // A null counter stays null after the addition, so it is refused here and not taken for 0.
  const bool ok = odbc::Succeeded(odbc::ExecDirect(statement, sql)) && odbc::Succeeded(SQLFetch(statement)) &&
                  odbc::Succeeded(SQLGetData(statement, 1, SQL_C_SLONG, &value, sizeof value, &indicator)) &&
                  indicator != SQL_NULL_DATA;
  SQLFreeStmt(statement, SQL_CLOSE);
  if (!ok) return 0;
  // A counter of 100 with n = 5 becomes 105, and 105 - 5 + 1 gives 101: the caller owns 101 to
  // 105.
  return value - n + 1;
}

void prefixDuplicateName(DbRow* row, std::int32_t fieldIndex, std::int32_t maxLength) {
  FieldDataBase* f = row ? row->field(fieldIndex) : nullptr;
  if (!f) return;
  // Built in a string of its own, because assign may replace the field's buffer while copying. A
  // null name becomes the bare prefix.
  std::string text = "(QEL)";
  if (!f->isNull()) text.append(f->data(), static_cast<std::size_t>(f->length()));
  // The limit counts characters and includes the prefix: with 8, Liver becomes (QEL)Liv. The end
  // of the name is lost, not the prefix, unless the limit is below 5.
  text.resize(Utf8Prefix(text, maxLength < 0 ? 0 : static_cast<std::size_t>(maxLength)));
  f->assign(text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace porticle
