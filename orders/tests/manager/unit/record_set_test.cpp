// The in-memory record set that the expression query hands out: walked,
// filtered and appended to as a client walks a detached record set, through
// its interface and late-bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/core/RecordSet.h"

namespace {

namespace au = platform::automation;
using au::ComPtr;
using au::Variant;

// Tests the in-memory record set on four small rows, chosen so that two labels differ only in
// case, one holds an apostrophe and one kiv is NULL. Nodes builds a fresh set for a test, and Walk
// turns the rows visible under the current filter into one comma-separated text. The tests cover
// filtering, the cursor at both ends, appending between filters, and the same steps by dispatch.
// Filter and cursor are state of the set, so the order of calls matters throughout.
ComPtr<au::RecordSet> Nodes() {
  ComPtr<au::RecordSet> rs = au::MakeObject<au::RecordSet>(std::vector<std::string>{"treeId", "fullnodelabel", "kiv"});
  rs->AppendRow({Variant(std::int32_t{1}), Variant("A"), Variant(std::int32_t{3})});
  rs->AppendRow({Variant(std::int32_t{1}), Variant("A.1"), Variant::Null()});
  rs->AppendRow({Variant(std::int32_t{2}), Variant("B.it's"), Variant(std::int32_t{0})});
  rs->AppendRow({Variant(std::int32_t{2}), Variant("a.1"), Variant(std::int32_t{3})});
  return rs;
}

// The fullnodelabel of every row the cursor walks from the first.
std::string Walk(au::RecordSet* rs) {
  std::string out;
  rs->MoveFirst();
  // EOF is asked before the first read, so a set without visible rows gives an empty text and no
  // value is read without a row.
  for (std::int16_t eof = 0; rs->get_EOF(&eof) == au::S_OK && !eof; rs->MoveNext()) {
    Variant v;
    // The column was created as fullnodelabel; the different case here checks that column names
    // are matched without regard to it.
    EXPECT_EQ(rs->get_Collect(Variant("FullNodeLabel"), &v), au::S_OK);
    out += (out.empty() ? "" : ",") + v.ToString();
  }
  return out;
}

TEST(RecordSet, FiltersByCriteriaAndClearsAgain) {
  struct Case {
    Variant criteria;
    au::HRESULT result;
    const char* rows;  // the rows seen afterwards
  };
  // A refused criteria returns E_INVALIDARG and leaves the new set unfiltered. Both an empty text
  // and the number 0 stand for no filter.
  const Case cases[] = {
      {Variant("fullnodelabel = 'A.1'"), au::S_OK, "A.1,a.1"},  // texts without regard to case
      {Variant("FULLNODELABEL='b.IT''S'"), au::S_OK, "B.it's"},
      {Variant("treeId = 2"), au::S_OK, "B.it's,a.1"},
      {Variant("treeId = 2 AND kiv = 3"), au::S_OK, "a.1"},
      {Variant("kiv <> 3"), au::S_OK, "B.it's"},  // NULL is not different from anything
      {Variant("fullnodelabel = 'none'"), au::S_OK, ""},
      {Variant(""), au::S_OK, "A,A.1,B.it's,a.1"},
      {Variant(std::int32_t{0}), au::S_OK, "A,A.1,B.it's,a.1"},
      {Variant("nosuch = 'A'"), au::E_INVALIDARG, "A,A.1,B.it's,a.1"},
      {Variant("fullnodelabel = 'open"), au::E_INVALIDARG, "A,A.1,B.it's,a.1"},
      {Variant("treeId = 2 OR kiv = 3"), au::E_INVALIDARG, "A,A.1,B.it's,a.1"},
  };
  for (const Case& c : cases) {
    ComPtr<au::RecordSet> rs = Nodes();
    EXPECT_EQ(rs->put_Filter(c.criteria), c.result) << c.criteria.ToString();
    EXPECT_EQ(Walk(rs.Get()), c.rows) << c.criteria.ToString();
    std::int32_t count = -1;
    rs->get_RecordCount(&count);
    // The expected count comes from the commas: "B.it's,a.1" has one, so two rows. The empty text
    // is treated apart, as it would otherwise count as one row.
    EXPECT_EQ(count, static_cast<std::int32_t>(
                         std::string(c.rows).empty() ? 0 : std::count(c.rows, c.rows + std::strlen(c.rows), ',') + 1))
        << c.criteria.ToString();
  }
}

TEST(RecordSet, CursorAtTheEndsAndOnAnEmptySet) {
  ComPtr<au::RecordSet> empty = au::MakeObject<au::RecordSet>(std::vector<std::string>{"x"});
  std::int16_t eof = 0, bof = 0;
  empty->get_EOF(&eof);
  empty->get_BOF(&bof);
  EXPECT_TRUE(eof && bof);
  Variant v;
  // The column exists, so E_FAIL stands for the missing current row; an unknown column gives
  // E_INVALIDARG instead.
  EXPECT_EQ(empty->get_Collect(Variant("x"), &v), au::E_FAIL);
  EXPECT_EQ(empty->MoveNext(), au::E_FAIL);

  ComPtr<au::RecordSet> rs = Nodes();
  // Numeric columns count from 0: 1 is fullnodelabel, and 3 is already one past the last.
  EXPECT_EQ(rs->get_Collect(Variant(std::int32_t{1}), &v), au::S_OK);
  EXPECT_EQ(v.ToString(), "A");
  EXPECT_EQ(rs->get_Collect(Variant(std::int32_t{3}), &v), au::E_INVALIDARG);
  rs->MoveLast();
  rs->get_Collect(Variant("kiv"), &v);
  EXPECT_EQ(v.ToInt32(), 3);
  // Stepping off the last row succeeds and lands on EOF; only the next step from there fails.
  // MovePrevious from the first row reaches BOF in the same way.
  EXPECT_EQ(rs->MoveNext(), au::S_OK);
  rs->get_EOF(&eof);
  EXPECT_TRUE(eof);
  EXPECT_EQ(rs->MoveNext(), au::E_FAIL);
  rs->MoveFirst();
  EXPECT_EQ(rs->MovePrevious(), au::S_OK);
  rs->get_BOF(&bof);
  EXPECT_TRUE(bof);
}

TEST(RecordSet, AppendedRowsAreFoundByTheNextFilter) {
  // As the query merges rows in: filter, no match, clear, append, fill.
  ComPtr<au::RecordSet> rs = Nodes();
  // "C" and "C.1" are new and get appended. "A" is there already, and "c" matches the "C" added
  // two rounds before, so four rows become six.
  for (const char* label : {"C", "A", "C.1", "c"}) {
    ASSERT_EQ(rs->put_Filter(Variant(std::string("fullnodelabel = '") + label + "'")), au::S_OK);
    std::int32_t found = 0;
    rs->get_RecordCount(&found);
    // The filter is cleared before AddNew, so the new row is added to the whole set and not under
    // a filter that matched nothing.
    rs->put_Filter(Variant(std::int32_t{0}));
    if (found > 0) continue;
    ASSERT_EQ(rs->AddNew(), au::S_OK);
    // AddNew makes the new row the current one, so the value goes there. Columns not filled stay
    // NULL, as kiv shows.
    ASSERT_EQ(rs->put_Collect(Variant("fullnodelabel"), Variant(label)), au::S_OK);
    Variant kiv;
    rs->get_Collect(Variant("kiv"), &kiv);
    EXPECT_EQ(kiv.Type(), au::VT_NULL);
  }
  EXPECT_EQ(Walk(rs.Get()), "A,A.1,B.it's,a.1,C,C.1");
  // A value changed after a filter moves the row to its new key.
  rs->put_Filter(Variant("fullnodelabel = 'C.1'"));
  // Setting the filter puts the cursor on its first match, so this changes the C.1 row without a
  // MoveFirst.
  rs->put_Collect(Variant("fullnodelabel"), Variant("D"));
  rs->put_Filter(Variant("fullnodelabel = 'C.1'"));
  EXPECT_EQ(Walk(rs.Get()), "");
  rs->put_Filter(Variant("fullnodelabel = 'd'"));
  EXPECT_EQ(Walk(rs.Get()), "D");
}

TEST(RecordSet, LateBoundAsAClientWalksIt) {
  ComPtr<au::RecordSet> rs = Nodes();
  au::IDispatch* d = static_cast<au::IRecordSet*>(rs.Get());
  std::vector<Variant> filter{Variant("treeId = 1")};
  EXPECT_EQ(au::Invoke(d, "Filter", au::DISPATCH_PROPERTYPUT, filter), au::S_OK);
  Variant count, eof, value;
  EXPECT_EQ(au::GetProperty(d, "RecordCount", &count), au::S_OK);
  EXPECT_EQ(count.ToInt32(), 2);
  // rs("fullnodelabel") and rs("fullnodelabel") = ...
  std::vector<Variant> column{Variant("fullnodelabel")};
  // DISPID_VALUE is the default member, which a script reaches by writing rs(...) without a name;
  // the column is its argument.
  EXPECT_EQ(d->Invoke(au::DISPID_VALUE, au::DISPATCH_PROPERTYGET, column, &value), au::S_OK);
  EXPECT_EQ(value.ToString(), "A");
  // The column comes first and the new value last.
  std::vector<Variant> put{Variant("fullnodelabel"), Variant("Z")};
  EXPECT_EQ(d->Invoke(au::DISPID_VALUE, au::DISPATCH_PROPERTYPUT, put, nullptr), au::S_OK);
  EXPECT_EQ(au::CallMethod(d, "MoveNext"), au::S_OK);
  // Two rows have treeId 1 and the cursor starts on the first, so the second step reaches EOF.
  EXPECT_EQ(au::CallMethod(d, "MoveNext"), au::S_OK);
  EXPECT_EQ(au::GetProperty(d, "EOF", &eof), au::S_OK);
  EXPECT_EQ(eof.Type(), au::VT_BOOL);
  EXPECT_TRUE(eof.ToBool());
  std::vector<Variant> index{Variant(std::int32_t{2})};
  EXPECT_EQ(au::CallMethod(d, "FieldName", index, &value), au::S_OK);
  EXPECT_EQ(value.ToString(), "kiv");
  EXPECT_EQ(au::GetProperty(d, "FieldCount", &count), au::S_OK);
  EXPECT_EQ(count.ToInt32(), 3);
  // Read directly at row 0, column 1, to show that the late-bound put changed the object's own
  // data.
  EXPECT_EQ(rs->Value(0, 1).ToString(), "Z");
}

}  // namespace
