// The cache's rows filled by the program: typed rendering, editing and the
// changed flags, placement of inserted rows, look-ups, find and sort.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "testing/Testing.h"

using arrabel::testing::BoxScript;
using hostrel::CDBQueryResults;

namespace {

// A cache of (integer, float, text, date-time) columns holding rows given as text.
void Fill(CDBQueryResults& q, const std::vector<std::string>& rows) {
  // The kinds have to be set between Init and the first row, because SetColType refuses once the
  // cache holds rows. Column 2 is left as text, the kind Init gives.
  q.Init(4);
  q.SetColType(0, hostrel::ColInteger);
  q.SetColType(1, hostrel::ColFloat);
  q.SetColType(3, hostrel::ColDateTime);
  // Key column -1 with flag 0 appends, so the rows keep the order of the list. Fields are
  // separated by tabs.
  for (const std::string& r : rows) q.InsertRow(r, -1, 0);
}

std::vector<std::string> Column(CDBQueryResults& q, int column) {
  std::vector<std::string> out;
  // Get applies look-ups and display formats, so this collects what a user would see.
  for (int r = 0; r < q.NumRows(); ++r) out.push_back(q.Get(r, column));
  return out;
}

std::vector<int> Ints(CDBQueryResults& q, int column) {
  std::vector<int> out;
  // GetInt reads the stored number even where a look-up shows a text, which lets the sort tests
  // identify rows by their codes.
  for (int r = 0; r < q.NumRows(); ++r) out.push_back(q.GetInt(r, column));
  return out;
}

}  // namespace

TEST(QueryResultsRows, CellsRenderByKindAndWholeRowsRenderPlainly) {
  CDBQueryResults q;
  Fill(q, {"7\t1.5\tabc\t03/15/2024 02:05:09 PM", "-3\t-0.25\t  padded \t12/31/1999"});

  EXPECT_EQ(q.Get(0, 0), "7");
  // Get puts a plus sign on positive floats and rounds out to two decimals; GetRow below gives the
  // same cell as 1.50, without the sign.
  EXPECT_EQ(q.Get(0, 1), "+1.50");
  EXPECT_EQ(q.Get(1, 1), "-0.25");
  EXPECT_EQ(q.Get(1, 2), "  padded ");  // program-supplied text is kept as given
  EXPECT_EQ(q.Get(0, 3), "03/15/2024");
  // The mode affects Get, which by default shows the date alone. GetRow writes the time in the
  // default mode too, and a date given without a time reads as midnight.
  q.SetDateTimeMode(1);
  EXPECT_EQ(q.Get(0, 3), "03/15/2024 02:05:09 PM");
  EXPECT_EQ(q.GetRow(0), "7\t1.50\tabc\t03/15/2024 02:05:09 PM");
  EXPECT_EQ(q.GetRow(1), "-3\t-0.25\t  padded \t12/31/1999 12:00:00 AM");
  EXPECT_EQ(q.GetRow(2), "");

  EXPECT_FLOAT_EQ(q.GetFloat(0, 1), 1.5f);
  EXPECT_EQ(q.GetCString(0, 2), "abc");
  shared::COleDateTime dt = q.GetDateTime(0, 3);
  EXPECT_EQ(dt.GetYear(), 2024);
  EXPECT_EQ(dt.GetHour(), 14);
}

TEST(QueryResultsRows, NullAndOutOfRangeCellsGiveTheEmptyValues) {
  CDBQueryResults q;
  Fill(q, {"1\t2\tx\t01/02/2003"});
  q.InsertRow(-1);  // a row of NULL cells
  ASSERT_EQ(q.NumRows(), 2);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(q.Get(1, c), "") << c;
  // Three tabs separate four empty cells, so a NULL row still shows its column count, while a row
  // out of range gives a wholly empty text.
  EXPECT_EQ(q.GetRow(1), "\t\t\t");
  EXPECT_EQ(q.GetInt(1, 0), 0);
  EXPECT_EQ(q.GetFloat(1, 1), 0.0f);
  shared::COleDateTime zero = q.GetDateTime(1, 3);
  EXPECT_EQ(zero.GetYear(), 1899);
  EXPECT_EQ(zero.GetMonth(), 12);
  EXPECT_EQ(zero.GetDay(), 30);
  // A NULL date reads as the zero date, 12/30/1899, with a valid status, so the status cannot be
  // used to recognise NULL.
  EXPECT_EQ(zero.GetStatus(), shared::COleDateTime::valid);
  EXPECT_EQ(q.IsDirty(1), 0);  // inserted rows are not changed rows

  // The cache has rows 0 and 1 and columns 0 to 3; reads outside them give empty values and edits
  // return 0.
  EXPECT_EQ(q.Get(5, 0), "");
  EXPECT_EQ(q.Get(0, 4), "");
  EXPECT_EQ(q.GetInt(-1, 0), 0);
  EXPECT_EQ(q.Set(2, 0, "1"), 0);
  EXPECT_EQ(q.Clear(0, 9), 0);
  EXPECT_EQ(q.Swap(0, 2), 0);
  EXPECT_EQ(q.IsDirty(7), 0);
}

TEST(QueryResultsRows, EditingConvertsByKindAndMarksTheRowChanged) {
  CDBQueryResults q;
  Fill(q, {"1\t1\ta\t01/01/2000", "2\t2\tb\t01/01/2000"});

  // Set returns 1 even for text that does not convert; the result only tells that the cell exists.
  EXPECT_EQ(q.Set(0, 0, "abc"), 1);  // no digits
  EXPECT_EQ(q.Get(0, 0), "0");
  EXPECT_EQ(q.Set(0, 1, ""), 1);
  EXPECT_EQ(q.Get(0, 1), "+0.00");  // empty text is zero, not NULL
  EXPECT_EQ(q.Set(0, 2, ""), 1);
  EXPECT_EQ(q.GetCString(0, 2), "");
  EXPECT_EQ(q.Set(0, 3, "not a date"), 1);
  EXPECT_EQ(q.Get(0, 3), "");
  // Leading blanks are skipped and reading stops at the first character that is not a digit,
  // giving 42.
  EXPECT_EQ(q.Set(1, 0, "  42xyz"), 1);
  EXPECT_EQ(q.GetInt(1, 0), 42);
  EXPECT_EQ(q.Set(1, 3, "10:30 PM"), 1);  // a time alone falls on the zero date
  EXPECT_EQ(q.GetDateTime(1, 3).GetYear(), 1899);
  EXPECT_EQ(q.GetDateTime(1, 3).GetHour(), 22);
  EXPECT_EQ(q.IsDirty(0), 1);
  EXPECT_EQ(q.IsDirty(1), 1);

  // The flag is reset first so that the check after Clear proves that clearing a cell marks the
  // row by itself.
  q.ResetDirty(0);
  EXPECT_EQ(q.IsDirty(0), 0);
  EXPECT_EQ(q.Clear(0, 2), 1);
  EXPECT_EQ(q.Get(0, 2), "");
  EXPECT_EQ(q.IsDirty(0), 1);

  // -1 clears every flag, also of rows that were swapped or deleted meanwhile.
  q.InsertRow("3\t3\tc\t01/01/2000", -1, 0);
  // The changed row 2 moves to row 0 by the swap, and row 1, also changed, is deleted, so the
  // flags no longer sit where they were set when -1 clears them.
  q.Set(2, 2, "z");
  q.Swap(0, 2);
  q.DeleteRow(1);
  q.ResetDirty(-1);
  for (int r = 0; r < q.NumRows(); ++r) EXPECT_EQ(q.IsDirty(r), 0) << r;
}

TEST(QueryResultsRows, RowTextFillsColumnsLeftToRightAndTheLastFieldFillsTheRest) {
  CDBQueryResults q;
  q.Init(4);
  q.InsertRow(-1);
  // Two fields for four columns: "a" goes to column 0, "b" to column 1 and again to columns 2 and
  // 3.
  EXPECT_EQ(q.UpdateRow("a\tb", 0), 1);
  EXPECT_EQ(q.GetRow(0), "a\tb\tb\tb");
  EXPECT_EQ(q.IsDirty(0), 1);

  BoxScript boxes;
  // The expected message is registered before the call that raises it. Row 1 equals the row count
  // and is therefore already out of range.
  boxes.Expect("CDBQueryResults::UpdateRow::Attempt to access invalid Row");
  EXPECT_EQ(q.UpdateRow("x", 1), 0);
  boxes.Expect("CDBQueryResults::DeleteRow::Attempt to access invalid Row");
  q.DeleteRow(3);
  EXPECT_EQ(q.NumRows(), 1);
}

TEST(QueryResultsRows, ColumnKindsAreSetOnlyOnAnEmptyCache) {
  CDBQueryResults q;
  q.Init(2);
  EXPECT_EQ(q.SetColType(2, hostrel::ColInteger), 0);  // equal to the column count
  EXPECT_EQ(q.SetColType(1, hostrel::ColInteger), 1);
  q.InsertRow(-1);
  // A single row, even one of NULL cells, locks the kinds; the refused call leaves column 0 as
  // text.
  EXPECT_EQ(q.SetColType(0, hostrel::ColInteger), 0);
  EXPECT_EQ(q.GetColType(0), hostrel::ColText);
  EXPECT_EQ(q.GetColType(1), hostrel::ColInteger);
  // RemoveAll drops the rows and keeps the columns, while Reset drops the columns as well.
  q.RemoveAll();
  EXPECT_EQ(q.NumCols(), 2);
  EXPECT_EQ(q.NumRows(), 0);
  q.Reset();
  EXPECT_EQ(q.NumCols(), 0);
}

// With a key column given, flag 1 means the rows ascend and 0 that they descend, and the result is
// the new row's index. Key 4 among 1, 3, 5 goes before the 5, at row 2; key 3 goes behind the
// equal 3, also at row 2. The existing rows must already be in that order.
TEST(QueryResultsRows, InsertedRowsArePlacedByTheirKeyColumn) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int key;
    int flag;
    long row;
  };
  const std::vector<Case> cases = {
      {"ascending between", {1, 3, 5}, 4, 1, 2},
      {"ascending before all", {1, 3, 5}, 0, 1, 0},
      {"ascending after equal", {1, 3, 5}, 3, 1, 2},
      {"ascending after all", {1, 3, 5}, 9, 1, 3},
      {"descending between", {5, 3, 1}, 4, 0, 1},
      {"descending after all", {5, 3, 1}, 0, 0, 3},
      {"into no rows", {}, 7, 1, 0},
  };
  for (const Case& c : cases) {
    CDBQueryResults q;
    q.Init(2);
    q.SetColType(0, hostrel::ColInteger);
    for (int k : c.keys) q.InsertRow(std::to_string(k) + "\told", -1, 0);
    EXPECT_EQ(q.InsertRow(std::to_string(c.key) + "\tnew", 0, c.flag), c.row) << c.name;
    EXPECT_EQ(q.Get(static_cast<int>(c.row), 1), "new") << c.name;
    EXPECT_EQ(q.IsDirty(static_cast<int>(c.row)), 0) << c.name;
  }

  CDBQueryResults q;
  q.Init(1);
  q.InsertRow("b", -1, 0);
  // Without a key column the flag chooses the end instead: 1 puts the row first, 0 puts it last.
  EXPECT_EQ(q.InsertRow("first", -1, 1), 0);
  EXPECT_EQ(q.InsertRow("last", -1, 0), 2);
  // The rows are now "first", "b", "last"; "B" equals "b" and goes behind it, at row 2.
  EXPECT_EQ(q.InsertRow("B", 0, 1), 2);  // texts compare without regard to case
  EXPECT_EQ(q.InsertRow(0), 0);
  // The insert is finished before NumRows is read, since the order in which the arguments of one
  // check are evaluated is not fixed.
  const long appended = q.InsertRow(99);  // beyond the rows: appended
  EXPECT_EQ(appended, q.NumRows() - 1);
}

TEST(QueryResultsRows, DeletingAndSwappingChangeOnlyTheRowOrder) {
  CDBQueryResults q;
  q.Init(1);
  for (const char* t : {"a", "b", "c"}) q.InsertRow(t, -1, 0);
  q.DeleteRow(0);
  EXPECT_EQ(q.NumRows(), 2);
  EXPECT_EQ(q.Get(0, 0), "b");
  EXPECT_EQ(q.Swap(0, 1), 1);
  EXPECT_EQ(Column(q, 0), (std::vector<std::string>{"c", "b"}));
}

TEST(QueryResultsRows, LookupsRenderCodesAsTextsAndEditsStoreTheCodeOfATextExactly) {
  CDBQueryResults q;
  q.Init(2);
  q.SetColType(0, hostrel::ColInteger);
  q.InsertRow("1\tx", -1, 0);
  q.InsertRow("2\ty", -1, 0);
  q.InsertRow("3\tz", -1, 0);
  EXPECT_EQ(q.SetLookup(0, 1L, "Open"), 1);
  EXPECT_EQ(q.SetLookup(0, 2L, "Closed"), 1);

  EXPECT_EQ(Column(q, 0), (std::vector<std::string>{"Open", "Closed", ""}));  // 3 has no entry
  EXPECT_EQ(q.GetRow(0), "1\tx");                                             // rows render codes
  // Set takes the look-up's text and stores its code, here 2, so GetInt and Get differ for such a
  // column.
  EXPECT_EQ(q.Set(2, 0, "Closed"), 1);
  EXPECT_EQ(q.GetInt(2, 0), 2);
  EXPECT_EQ(q.Set(2, 0, "closed"), 1);  // letter case counts: no code
  EXPECT_EQ(q.Get(2, 0), "");
  EXPECT_EQ(q.SetLookup(0, 2L, "Shut"), 1);  // replaces the text
  EXPECT_EQ(q.Get(1, 0), "Shut");

  // With look-ups off, Get shows the stored code; the entries themselves are kept and apply again
  // once enabled.
  q.EnableLookups(false);
  EXPECT_EQ(q.Get(1, 0), "2");
  q.EnableLookups(true);
  q.RemoveAll();                  // look-ups outlive the rows
  q.InsertRow("Open\tw", -1, 0);  // row text names the code by its text
  EXPECT_EQ(q.GetInt(0, 0), 1);
  EXPECT_EQ(q.Get(0, 0), "Open");
  EXPECT_EQ(q.SetLookup(-1, 1L, "x"), 0);
  EXPECT_EQ(q.SetLookup(100, 1L, "x"), 0);
}

// The arguments of Find are text, column, start row, match on a part of the text, and forward. It
// returns the row, or -1.
TEST(QueryResultsRows, FindMatchesByKindInEitherDirection) {
  CDBQueryResults q;
  Fill(q, {"5\t2.5\txABy\t03/15/2024 08:00:00 AM", "-1\t1\tab\t03/16/2024", "7\t2.5\tAB\t03/15/2024 11:59:59 PM"});
  q.Clear(1, 0);  // NULL integer cells store -1

  // Part matching finds "ab" inside "xABy" at row 0; the whole-text search on the next line passes
  // that row and stops at row 1.
  EXPECT_EQ(q.Find("ab", 2, 0, true, true), 0);
  EXPECT_EQ(q.Find("ab", 2, 0, false, true), 1);
  EXPECT_EQ(q.Find("ab", 2, 2, false, false), 2);
  EXPECT_EQ(q.Find("xaby", 2, 1, false, false), 0);
  EXPECT_EQ(q.Find("", 2, 0, true, true), -1);
  // Row 1 was cleared above, so a search for -1 also finds NULL integer cells.
  EXPECT_EQ(q.Find("-1", 0, 0, false, true), 1);
  EXPECT_EQ(q.Find("7", 0, 0, false, true), 2);
  // Row 0 holds 2.5 as well, but the search starts at row 1 and so reaches row 2.
  EXPECT_EQ(q.Find("2.5", 1, 1, false, true), 2);
  EXPECT_EQ(q.GetRow(2), "7\t2.50\tAB\t03/15/2024 11:59:59 PM");  // cells only read
  EXPECT_EQ(q.Find("03/15/2024", 3, 1, false, true), 2);          // any time of the day
  // The time in the searched text is ignored too: row 1 holds midnight of that day and still
  // matches 5:00 PM.
  EXPECT_EQ(q.Find("03/16/2024 5:00 PM", 3, 0, false, true), 1);
  EXPECT_EQ(q.Find("the ides of March", 3, 0, false, true), -1);
  EXPECT_EQ(q.Find("AB", 9, 0, false, true), -1);

  // Forward from row 1 returns row 1 when it matches; backward from row 1
  // never looks at row 2; the ends are respected.
  EXPECT_EQ(q.Find("ab", 2, 1, false, true), 1);
  EXPECT_EQ(q.Find("7", 0, 1, false, false), -1);
  // A start row outside 0 to 2 finds nothing; it is not moved to the nearest row.
  EXPECT_EQ(q.Find("ab", 2, 3, false, true), -1);
  EXPECT_EQ(q.Find("ab", 2, -1, false, false), -1);

  // Once the column has a look-up, Find compares the shown texts, so "fiv" matches "Five".
  q.SetLookup(0, 5L, "Five");
  EXPECT_EQ(q.Find("fiv", 0, 0, true, true), 0);
  EXPECT_EQ(q.Find("7", 0, 0, false, true), -1);  // a code without an entry never matches
}

TEST(QueryResultsRows, SortIsStableByKindAndDescendingIsTheExactReverse) {
  CDBQueryResults q;
  q.Init(4);
  q.SetColType(0, hostrel::ColInteger);
  q.SetColType(1, hostrel::ColFloat);
  q.SetColType(3, hostrel::ColDateTime);
  q.InsertRow("3\t0.5\tb\t02/01/2020", -1, 0);
  q.InsertRow("1\t-2\tA\t01/31/2020 11:00 PM", -1, 0);
  q.InsertRow("2\t10\ta\t01/31/2020 10:00 AM", -1, 0);

  EXPECT_EQ(q.Sort(2, true), 1);
  EXPECT_EQ(Column(q, 2), (std::vector<std::string>{"A", "a", "b"}));
  // "A" and "a" compare as equal and keep their order when ascending. Descending turns equal rows
  // round as well, giving b, a, A and not b, A, a.
  EXPECT_EQ(q.Sort(2, false), 1);
  EXPECT_EQ(Column(q, 2), (std::vector<std::string>{"b", "a", "A"}));
  q.Sort(0, true);
  EXPECT_EQ(Ints(q, 0), (std::vector<int>{1, 2, 3}));
  q.Sort(1, false);
  EXPECT_EQ(Ints(q, 0), (std::vector<int>{2, 3, 1}));  // 10, 0.5, -2
  // The rows with 2 and 1 share the day 01/31/2020, so 10:00 AM against 11:00 PM decides between
  // them.
  q.Sort(3, true);
  EXPECT_EQ(Ints(q, 0), (std::vector<int>{2, 1, 3}));  // by time, not only by day
  EXPECT_EQ(q.Sort(4, true), 0);

  // Deleted rows stay out, every other row stays in.
  q.DeleteRow(0);
  // The last sort left 2, 1, 3, so deleting row 0 removed the 2, and sorting again must not bring
  // it back.
  q.Sort(0, false);
  EXPECT_EQ(Ints(q, 0), (std::vector<int>{3, 1}));

  // A look-up column sorts by its texts; codes without an entry count as empty.
  CDBQueryResults l;
  l.Init(1);
  l.SetColType(0, hostrel::ColInteger);
  for (const char* c : {"1", "2", "3", "4"}) l.InsertRow(c, -1, 0);
  l.SetLookup(0, 1L, "zebra");
  l.SetLookup(0, 2L, "Apple");
  l.SetLookup(0, 3L, "mango");
  l.Sort(0, true);
  // Code 4 has no text and comes first, followed by Apple (2), mango (3) and zebra (1).
  EXPECT_EQ(Ints(l, 0), (std::vector<int>{4, 2, 3, 1}));

  // NULL floats come before every number.
  CDBQueryResults f;
  f.Init(1);
  f.SetColType(0, hostrel::ColFloat);
  f.InsertRow("1", -1, 0);
  f.InsertRow(-1);
  f.InsertRow("-5", -1, 0);
  f.Sort(0, true);
  // The NULL row was inserted between 1 and -5 and moves to the top, ahead of the negative number.
  EXPECT_EQ(f.GetRow(0), "");
  EXPECT_EQ(f.Get(1, 0), "-5.00");
}

TEST(QueryResultsRows, TheCallersDataPointerIsKept) {
  CDBQueryResults q;
  EXPECT_EQ(q.GetQueryDataPtr(), nullptr);
  int item = 0;
  q.SetQueryDataPtr(&item);
  // Reset drops the columns, but the pointer belongs to the caller and stays set. The address of a
  // local serves as a recognisable value.
  q.Reset();
  EXPECT_EQ(q.GetQueryDataPtr(), &item);
}
