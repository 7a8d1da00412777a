// The element pager. The key query runs on the query cache's worker; the
// wait box's Cancel comes on a thread of its own and reaches the running
// key list under one library-wide lock, which DoQuery also takes to see
// whether a cancel came before it removed the callback.
//
// The page statement joins the element view to the page's 22 keys, given as
// selects of one bound key each joined by UNION ALL. A key listed twice must
// give its row twice, so the keys are not folded into one IN list; each
// carries its position and the statement is ordered by it, since the server
// promises no order without an ORDER BY, and rows are matched to keys by
// position.

#include "elementdisplay/image/Pager.h"

#include <algorithm>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "dialogmanager/Pausewin.h"

namespace odbc = platform::odbc;

namespace image {

namespace {

constexpr const char* kKivDataMissing =
    "Unable to retrieve KIV data.\nData associated with the KIV may be missing.\nPlease contact Customer Services.";

// The current key list and the cancel flag, guarded against the wait box's thread.
struct CancelState {
  std::mutex lock;
  hostrel::CDBQueryResults* current = nullptr;
  bool cancelled = false;
};

CancelState& Cancelling() {
  static CancelState state;
  return state;
}

int CancelKeyQuery() {
  CancelState& c = Cancelling();
  std::lock_guard guard(c.lock);
  pausewin::SetPausewinMessage("Aborting Query...");
  if (c.current) c.current->Cancel();
  c.cancelled = true;
  return 1;
}

void MakeCurrent(hostrel::CDBQueryResults* list) {
  CancelState& c = Cancelling();
  std::lock_guard guard(c.lock);
  c.current = list;
}

const char* WaitText(int mode) {
  switch (mode) {
    case CElementPager::kSorting:
      return "Sorting Element Data...";
    case CElementPager::kRetrievingNew:
      return "Retrieving New Element Data...";
    default:
      return "Retrieving Element Data...";
  }
}

}  // namespace

CElementPager::CElementPager() {
  for (auto& list : keyLists_) list = std::make_unique<hostrel::CDBQueryResults>();
  pages_.reserve(6997);
}

CElementPager::~CElementPager() {
  ClearPages();
  FreeStatement();
  shared::CloseDb(connection_);
  {
    CancelState& c = Cancelling();
    std::lock_guard guard(c.lock);
    for (auto& list : keyLists_)
      if (c.current == list.get()) c.current = nullptr;
  }
  for (auto& list : keyLists_) list->RemoveAll();
}

long CElementPager::DoQuery(hostrel::CBaseDlg* window, int mode) {
  std::lock_guard guard(lock_);
  const int previous = current_;
  current_ = 1 - current_;
  hostrel::CDBQueryResults& keys = *keyLists_[static_cast<std::size_t>(current_)];
  MakeCurrent(&keys);
  auto restore = [&] {
    current_ = previous;
    MakeCurrent(keyLists_[static_cast<std::size_t>(previous)].get());
  };

  pausewin::EnableCancelCallback(&CancelKeyQuery);
  pausewin::DisplayPausewin(WaitText(mode), ledgerin::GetMainWindow());

  const Login& login = TheLogin();
  {
    std::lock_guard c(Cancelling().lock);
    Cancelling().cancelled = false;
  }
  keys.SetConnection(login.dataSource, login.user, login.password);
  keys.ASyncOpen(login.databases, ElementQueryText(query_), nullptr, window);

  {
    CancelState& c = Cancelling();
    std::lock_guard cancelGuard(c.lock);
    pausewin::DisableCancelCallback();
    if (c.cancelled) {
      c.current = keyLists_[static_cast<std::size_t>(previous)].get();
      current_ = previous;
      pausewin::KillPausewin();
      return -1;
    }
  }

  if (keys.NumRows() == 0) {
    pausewin::KillPausewin();
    const std::string error = keys.GetError();
    if (!error.empty())
      shared::Error("Element Query Failed.\n" + error);
    else
      shared::Error("The query did not return any elements.", "Arrabel");
    restore();
    return 0;
  }

  ClearPages();
  FreeStatement();
  shared::CloseDb(connection_);
  if (!shared::OpenDb(connection_, login.connect)) return -1;
  shared::SetTransactionLocking(connection_.hdbc(), 0);
  if (!PrepareStatement()) return 0;
  rowCount_ = keys.NumRows();
  return rowCount_;
}

bool CElementPager::PrepareStatement() {
  const Login& login = TheLogin();
  // One join of the view walked 22 times: 22 copies of the view's joins,
  // one per key, cost the server several times as much.
  std::string keys;
  for (int i = 0; i < kPageSize; ++i) {
    if (i) keys += "\nUNION ALL\n";
    keys += i ? "SELECT CAST(? AS integer), CAST(? AS integer), " + std::to_string(i)
              : std::string("SELECT CAST(? AS integer) AS KivID, CAST(? AS integer) AS Location, 0 AS PagePosition");
  }
  std::string sql;
  if (query_.displayFlags & 1) {
    sql = "SELECT ev.*, KivGroupDtls.Interval, KivGroupDtls.Units, k.PagePosition FROM (" + keys +
          ") k, &1.element_view ev, &1.tblKivGroupDtls KivGroupDtls WHERE ev.KivID = k.KivID AND ev.Location = "
          "k.Location AND ev.KivID = KivGroupDtls.KivID AND KivGroupDtls.KivGroupId = " +
          std::to_string(query_.groupId);
  } else {
    sql = "SELECT ev.*, k.PagePosition FROM (" + keys +
          ") k, &1.element_view ev WHERE ev.KivID = k.KivID AND ev.Location = k.Location";
  }
  sql = shared::FormatSQL(sql, login.databases) + "\nORDER BY k.PagePosition";
  statementText_ = sql;

  statement_ = odbc::AllocStatement(connection_.hdbc());
  if (!statement_) {
    shared::Error("DoQuery::Database connection failure.");
    return false;
  }
  bool ok = odbc::Succeeded(odbc::Prepare(statement_.get(), sql));
  for (int i = 0; ok && i < kPageSize; ++i) {
    const auto k = static_cast<std::size_t>(i);
    indicators_[2 * k] = indicators_[2 * k + 1] = 4;
    ok = odbc::Succeeded(SQLBindParameter(statement_.get(), static_cast<SQLUSMALLINT>(2 * i + 1), SQL_PARAM_INPUT,
                                          SQL_C_SLONG, SQL_INTEGER, 0, 0, &kivIds_[k], 0, &indicators_[2 * k])) &&
         odbc::Succeeded(SQLBindParameter(statement_.get(), static_cast<SQLUSMALLINT>(2 * i + 2), SQL_PARAM_INPUT,
                                          SQL_C_SLONG, SQL_INTEGER, 0, 0, &locations_[k], 0, &indicators_[2 * k + 1]));
  }
  if (!ok) {
    FreeStatement();
    shared::Error("DoQuery::Unable to Prepare Database Query.");
    return false;
  }
  return true;
}

void CElementPager::FreeStatement() {
  statement_.Reset();
}

long CElementPager::RowCount() {
  std::lock_guard guard(lock_);
  rowCount_ = keyLists_[static_cast<std::size_t>(current_)]->NumRows();
  return rowCount_;
}

void CElementPager::ClearPages() {
  pages_.clear();
  uses_.clear();
  currentPage_ = -1;
}

void CElementPager::SetPageCap(std::size_t pages) {
  cap_ = std::max<std::size_t>(pages, 1);
  while (pages_.size() > cap_) {
    pages_.erase(uses_.back());
    uses_.pop_back();
  }
}

const ElementPage* CElementPager::Lookup(int page) {
  hostrel::CDBQueryResults& keys = *keyLists_[static_cast<std::size_t>(current_)];
  auto it = pages_.find(page);
  if (it != pages_.end()) {
    const ElementPage& cached = it->second.page;
    // A page read short while the key query was still adding keys is read
    // again once they are in.
    const bool grown =
        cached.read && cached.lastRow - cached.firstRow + 1 < kPageSize && keys.NumRows() > cached.lastRow;
    if (!grown) {
      uses_.splice(uses_.begin(), uses_, it->second.use);
      return &cached;
    }
    uses_.erase(it->second.use);
    pages_.erase(it);
  }
  ElementPage fetched = FetchPage(page);
  // Rows beyond the keys read so far have nothing to keep.
  if (fetched.firstRow > rowCount_) return nullptr;
  if (pages_.size() >= cap_) {
    pages_.erase(uses_.back());
    uses_.pop_back();
  }
  uses_.push_front(page);
  auto [at, inserted] = pages_.emplace(page, CachedPage{std::move(fetched), uses_.begin()});
  return &at->second.page;
}

std::string CElementPager::GetCell(int row, int column) {
  if (row < 1 || column < 0 || column >= kPageColumns) return {};
  const int page = (row - 1) / kPageSize;
  const ElementPage* p = Lookup(page);
  currentPage_ = page;
  if (!p || !p->read || row > p->lastRow) return {};
  return p->columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(row - p->firstRow)];
}

void CElementPager::SetCell(int row, int column, const std::string& text) {
  if (row < 1 || column < 0 || column >= kPageColumns) return;
  auto it = pages_.find((row - 1) / kPageSize);
  if (it == pages_.end()) return;
  ElementPage& p = it->second.page;
  if (!p.read || row > p.lastRow) return;
  p.columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(row - p.firstRow)] = text;
}

ElementPage CElementPager::FetchPage(int page) {
  ElementPage result;
  result.firstRow = kPageSize * page + 1;
  hostrel::CDBQueryResults& keys = *keyLists_[static_cast<std::size_t>(current_)];
  // Keys that the worker has added since the last count are complete too.
  if (result.firstRow + kPageSize - 1 > rowCount_) rowCount_ = std::max<long>(rowCount_, keys.NumRows());
  result.lastRow = static_cast<int>(std::min<long>(result.firstRow + kPageSize - 1, rowCount_));
  if (result.firstRow > result.lastRow || !statement_) return result;
  const int rows = result.lastRow - result.firstRow + 1;

  for (int i = 0; i < kPageSize; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int row = result.firstRow + i - 1;
    kivIds_[k] = i < rows ? keys.GetInt(row, 0) : 0;
    locations_[k] = i < rows ? keys.GetInt(row, 1) : 0;
  }
  SQLHSTMT st = statement_.get();
  ++pageReads_;
  SQLRETURN rc = SQLExecute(st);
  if (!odbc::Succeeded(rc)) {
    pausewin::KillPausewin();
    shared::DbShowErrors(nullptr, connection_.hdbc(), st, "Execute Fetch KIV Page", rc);
    return result;
  }
  auto fail = [&](const char* text) {
    SQLFreeStmt(st, SQL_CLOSE);
    shared::Error(text);
    return result;
  };
  SQLSMALLINT count = 0;
  if (!odbc::Succeeded(SQLNumResultCols(st, &count)) || count < 1) {
    pausewin::KillPausewin();
    return fail("Database access error.");
  }
  // The last column is the branch's position.
  const int columns = std::min<int>(count, static_cast<int>(buffers_.size()));
  for (int c = 0; c < columns; ++c) {
    const auto k = static_cast<std::size_t>(c);
    if (!odbc::Succeeded(SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffers_[k].data(),
                                    static_cast<SQLLEN>(buffers_[k].size()), &lengths_[k]))) {
      pausewin::KillPausewin();
      return fail("Database access error.");
    }
  }
  ElementPage filled = result;
  for (auto& column : filled.columns) column.assign(static_cast<std::size_t>(rows), std::string());
  for (int r = 0; r < rows; ++r) {
    rc = SQLFetch(st);
    const bool positioned = odbc::Succeeded(rc) && lengths_[static_cast<std::size_t>(columns - 1)] != SQL_NULL_DATA &&
                            std::atoi(buffers_[static_cast<std::size_t>(columns - 1)].data()) == r;
    if (!positioned) return fail(kKivDataMissing);
    for (int c = 0; c + 1 < columns; ++c) {
      const auto k = static_cast<std::size_t>(c);
      const int pageColumn = c < kEmptyPageColumn ? c : c + 1;
      if (pageColumn >= kPageColumns) break;
      std::string& cell = filled.columns[static_cast<std::size_t>(pageColumn)][static_cast<std::size_t>(r)];
      if (lengths_[k] == SQL_NULL_DATA) continue;
      const std::size_t length =
          std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLLEN>(lengths_[k], 0)), buffers_[k].size() - 1);
      cell.assign(buffers_[k].data(), length);
      shared::Trim(cell);
    }
  }
  SQLFreeStmt(st, SQL_CLOSE);
  SQLFreeStmt(st, SQL_UNBIND);
  filled.read = true;
  return filled;
}

}  // namespace image
