#pragma once
// The inside of a query-result cache, shared by its row operations and its
// query execution.

#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "platform/core/Event.h"
#include "platform/core/Odbc.h"

namespace hostrel {

// {kind, value}: NULL -1, an integer, a float's bits, or a pool position.
struct Cell {
  std::uint8_t kind = CellNull;
  std::int32_t value = -1;
};

// The texts of the cells, end to end in one block: one allocation per
// growth rather than one string per cell.
class TextPool {
 public:
  std::int32_t Add(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
    return static_cast<std::int32_t>(ends_.size() - 1);
  }
  std::string_view At(std::int32_t k) const {
    const std::size_t i = static_cast<std::size_t>(k);
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_.data() + begin, ends_[i] - begin);
  }
  bool Has(std::int32_t k) const { return k >= 0 && static_cast<std::size_t>(k) < ends_.size(); }
  std::size_t size() const { return ends_.size(); }
  std::size_t Bytes() const { return bytes_.size(); }
  void Reserve(std::size_t texts, std::size_t bytes) {
    ends_.reserve(texts);
    bytes_.reserve(bytes);
  }
  void Clear() {
    std::vector<char>().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
  }

 private:
  std::vector<char> bytes_;
  std::vector<std::size_t> ends_;
};

inline constexpr int kLookupColumns = 100;
inline constexpr int kFirstBatchRows = 40;
inline constexpr std::size_t kDefaultGrowth = 1024;

// One result column of the running statement and its bind buffer.
struct BoundColumn {
  SQLSMALLINT sqlType = 0;
  std::uint8_t kind = ColText;
  SQLSMALLINT cType = SQL_C_CHAR;
  // Wide columns are read with SQLGetData after each fetch instead of being
  // bound, so that a text column does not bind a buffer of the driver's
  // maximum size.
  bool readAfterFetch = false;
  // One value of width bytes and one indicator per row of a fetched block.
  // Left uninitialised: a wide text column's block is mostly never
  // touched, and zeroing it would fault in every page.
  std::unique_ptr<char[]> buffer;
  std::size_t width = 0;
  std::vector<SQLLEN> indicators = std::vector<SQLLEN>(1);
  std::string wide;  // the value read after the fetch
};

// Rows fetched at once when every column is bound: one driver call and one
// lock of the cache per block rather than per row.
inline constexpr std::size_t kBlockRows = 256;

// The database handles of one query; released at its end (in row-at-a-time
// mode when the cache closes).
struct QueryHandles {
  platform::odbc::Handle env, dbc, stmt;
  std::vector<BoundColumn> columns;
};

struct CDBQueryResults::State {
  State();

  platform::Event firstBatch;
  platform::Event done;
  // Guards the columns, kinds, changed flags, pools, row order and counts.
  mutable std::recursive_mutex data;
  // Orders Cancel against the published statement and the worker's report.
  std::mutex cancelLock;

  std::vector<std::vector<Cell>> columns;
  std::vector<std::uint8_t> kinds;
  std::vector<std::uint8_t> changed;
  TextPool texts;
  // Date-times as the driver delivers them (checked when stored), converted
  // when read.
  std::vector<SQL_TIMESTAMP_STRUCT> dates;
  std::vector<int> order;

  std::array<std::unordered_map<std::int32_t, std::string>, kLookupColumns> lookups;
  std::array<std::uint8_t, kLookupColumns> lookupActive{};
  bool lookupsEnabled = false;

  bool rowAtATime = false;
  std::atomic<int> numCols{0};
  std::atomic<int> numRows{0};
  std::size_t growth = kDefaultGrowth;

  std::string dataSource, user, password;
  std::string asyncSql, asyncDatabases;
  std::string error;  // guarded by cancelLock

  std::atomic<bool> cancelled{false};
  int state = 0;  // bit 1: the worker has reported; bit 2: ASyncOpen has returned

  CBaseDlg* owner = nullptr;
  QWidget* ownerWindow = nullptr;  // only posted to, never touched by the worker
  QPointer<QWidget> gridWidget, comboWidget;
  QueryBoundControl* grid = nullptr;
  QueryBoundControl* combo = nullptr;

  void* userData = nullptr;
  int dateTimeMode = 0;

  SQLHSTMT published = nullptr;  // guarded by cancelLock
  std::unique_ptr<QueryHandles> handles;
  std::thread worker;

  // --- Used by both halves; the data lock is taken inside where needed ---

  // Empties the cells, pools, changed flags and row order.
  void ClearRows();
  // Also removes the columns.
  void ClearRowsAndColumns();
  void SetError(const std::string& text);
  // Cancel, wait for the worker, release the handles, forget owner and controls.
  void Close(CDBQueryResults& self);
  void CancelQuery();
  void WaitDone();
  // Frees the query's handles and buffers and signals the first-batch event.
  void Release();
  // Release for a statement whose rows are all in: the handles are freed
  // on the choke point's thread while the caller goes on.
  void ReleaseLater();
  // Runs the query; 1, or 0 with the error text set.
  int Run(const std::string& databases, const std::string& sql);
  // Appends one fetched row (physical row = rows fetched so far).
  // Stores the first rows of the fetched block (one row unless every column is bound).
  void StoreRows(QueryHandles& h, std::size_t rows);
  // Reads the columns read after the fetch into their strings.
  bool ReadWideColumns(QueryHandles& h);
  Cell CellOf(BoundColumn& c, std::size_t row = 0);
};

// Connect string with brace-quoted values.
std::string ConnectStringOf(const std::string& dataSource, const std::string& user, const std::string& password);
void GlobalConnection(std::string& dataSource, std::string& user, std::string& password);

// Date-time helpers shared by rendering, conversion, find and sort.
double DateSerial(const shared::COleDateTime& dt);
bool ParseDateText(const std::string& text, shared::COleDateTime& out);
// A stored date-time as the cache hands it out, and back.
shared::COleDateTime DateOf(const SQL_TIMESTAMP_STRUCT& raw);
SQL_TIMESTAMP_STRUCT RawDateOf(const shared::COleDateTime& dt);
// Whether the driver's value is one the cache keeps (others are NULL).
bool KeepsDate(const SQL_TIMESTAMP_STRUCT& raw);

}  // namespace hostrel
