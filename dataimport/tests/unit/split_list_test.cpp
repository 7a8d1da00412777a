// Splitting comma-separated lists with quoted fields.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataimport/Gathrin.h"

namespace {

// Runs SplitQuotedList over a table of texts, each with the return value and the fields it must
// give; the list starts with a stale entry, so every row also shows that old content is cleared.
struct SplitCase {
  std::string text;
  int result;
  std::vector<std::string> fields;
};

class SplitQuotedList : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitQuotedList, GivesItsFieldsAndResult) {
  const SplitCase& c = GetParam();
  std::vector<std::string> fields{"stale"};
  EXPECT_EQ(gathrin::SplitQuotedList(c.text, fields), c.result) << c.text;
  EXPECT_EQ(fields, c.fields) << c.text;
}

// An opening quote may lack its partner at the end of the text, but not when a comma follows: then
// the result is -1 with no fields. Blanks around an unquoted first field are kept.
INSTANTIATE_TEST_SUITE_P(Cases, SplitQuotedList,
                         ::testing::Values(SplitCase{"a, \"b,c\" , d", 1, {"a", "b,c", "d"}},
                                           SplitCase{"\"a\",b", 1, {"a", "b"}}, SplitCase{"\"abc", 1, {"abc"}},
                                           SplitCase{"\"abc,", -1, {}}, SplitCase{"\"", -1, {}}, SplitCase{"", 0, {}},
                                           SplitCase{"\"a\",\"b\"", 2, {"a", "b"}}, SplitCase{"a,b,", 2, {"a", "b"}},
                                           SplitCase{"\"say \"hi\"\",x", 1, {"say \"hi\"", "x"}},
                                           SplitCase{" a ,b", 1, {" a ", "b"}}));

}  // namespace
