#pragma once
// The element display's pager: the element query runs for the keys alone
// (slide id and location) on the query cache's worker while the wait box
// offers Cancel; the element values are then read 22 keys at a time through
// one prepared statement joining the element view to them, kept page by page.

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "elementdisplay/image/Query.h"
#include "platform/core/Odbc.h"

namespace image {

inline constexpr int kPageSize = 22;
inline constexpr int kPageColumns = 27;
// Page column 19 stays empty: the view's columns from its 20th on move one
// place to the right.
inline constexpr int kEmptyPageColumn = 19;

struct ElementPage {
  int firstRow = 0;  // 1-based
  int lastRow = 0;
  bool read = false;  // false: the page could not be read, its cells are empty
  std::array<std::vector<std::string>, kPageColumns> columns;
};

class CElementPager {
 public:
  enum Mode { kRetrieving = 0, kSorting = 1, kRetrievingNew = 2 };
  static constexpr std::size_t kDefaultPageCap = 4096;

  CElementPager();
  ~CElementPager();
  CElementPager(const CElementPager&) = delete;
  CElementPager& operator=(const CElementPager&) = delete;

  // The query that DoQuery runs (a copy of the pending query).
  PendingQuery& Query() { return query_; }

  // The number of keys; 0 when none came back or the page statement could
  // not be prepared; -1 when cancelled or when the connection failed. The
  // wait box stays up on success: the window closes it once its first
  // screen is filled.
  long DoQuery(hostrel::CBaseDlg* window, int mode);
  // Row from 1, a page column; the empty text for a row whose page could
  // not be read.
  std::string GetCell(int row, int column);
  // Writes into a page that is cached and was read; nothing otherwise.
  void SetCell(int row, int column, const std::string& text);
  // The keys of the current key list now (the worker may still be adding).
  long RowCount();
  void ClearPages();

  // The page cache's bound: past it the page used longest ago goes first.
  void SetPageCap(std::size_t pages);
  std::size_t CachedPages() const { return pages_.size(); }
  // Executions of the page statement so far.
  long PageReads() const { return pageReads_; }
  // The page statement as prepared (owner placeholders replaced).
  const std::string& PageStatementText() const { return statementText_; }

 private:
  struct CachedPage {
    ElementPage page;
    std::list<int>::iterator use;
  };

  ElementPage FetchPage(int page);
  const ElementPage* Lookup(int page);
  bool PrepareStatement();
  void FreeStatement();

  PendingQuery query_;
  std::mutex lock_;
  std::array<std::unique_ptr<hostrel::CDBQueryResults>, 2> keyLists_;
  int current_ = 0;
  long rowCount_ = 0;

  shared::CDatabase connection_;
  platform::odbc::Handle statement_;
  std::string statementText_;
  std::array<std::array<char, 256>, 100> buffers_{};
  std::array<SQLLEN, 100> lengths_{};
  std::array<SQLINTEGER, kPageSize> kivIds_{};
  std::array<SQLINTEGER, kPageSize> locations_{};
  std::array<SQLLEN, 2 * kPageSize> indicators_{};

  std::unordered_map<int, CachedPage> pages_;
  std::list<int> uses_;  // most recently used first
  std::size_t cap_ = kDefaultPageCap;
  int currentPage_ = -1;
  long pageReads_ = 0;
};

}  // namespace image
