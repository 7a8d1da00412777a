// The pieces every search builds its statement from: connectors, typed and
// stored texts inside LIKE patterns, date conditions and the groups and
// trees a user is offered.

#include <gtest/gtest.h>

#include "search/seekwell/SearchFrame.h"

using namespace seekwell;

namespace {

// The first Add writes WHERE and later ones AND. Passing true says that the base text already has
// its WHERE, so even the first Add writes AND. Append puts in no connector, which is why ORDER BY
// goes through it.
TEST(SearchStatements, ConnectorsStartWithWhereThenAnd) {
  SearchStatement fresh("SELECT a FROM t");
  fresh.Add("x = 1");
  fresh.Add("y = 2");
  fresh.Append(" ORDER BY a");
  EXPECT_EQ(fresh.Text(), "SELECT a FROM t WHERE x = 1 AND y = 2 ORDER BY a");

  SearchStatement joined("SELECT a FROM t, u WHERE t.k = u.k", true);
  joined.Add("x = 1");
  EXPECT_EQ(joined.Text(), "SELECT a FROM t, u WHERE t.k = u.k AND x = 1");
}

TEST(SearchStatements, TypedAndStoredTextsMatchAsWritten) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  // The escape sign ! must itself be doubled, or it would swallow the character after it. An
  // opening bracket is escaped because it starts a character set in some LIKE dialects; the
  // closing one then needs nothing.
  const Case cases[] = {
      {"O'Brien", "O''Brien"},
      {"50%", "50!%"},
      {"a_b", "a!_b"},
      {"[x]", "![x]"},
      {"hey!", "hey!!"},
      {"''", "''''"},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(LikeText(c.text), c.pattern) << c.text;

  // This step only trims and changes case. The quote stays single here and is doubled when the
  // condition is built; doing it in both places would search for two quotes.
  EXPECT_EQ(TypedSearchText("  o'brien  "), "O'BRIEN");
  EXPECT_EQ(TypedSearchText("   "), "");
  EXPECT_EQ(ContainsCondition("Kiv.Barcode", "O'B%"), "UPPER(Kiv.Barcode) LIKE '%O''B!%%' ESCAPE '!'");
  // The only wildcard is the one at the end, so the label has to match from its first character.
  EXPECT_EQ(BeginsWithCondition("FullNodeLabel", "1.2_'"), "FullNodeLabel like '1.2!_''%' ESCAPE '!'");
  // The blank label of "<All Nodes>" takes every node of the tree.
  EXPECT_EQ(ProjectNodeIdsSql(4, " ", false),
            "SELECT NumericId from &1.tblObjectTreeNode WHERE TreeID = 4 AND FullNodeLabel like '%' ESCAPE '!'");
  EXPECT_EQ(ProjectNodeIdsSql(-2, "1.2 ", false, kGeneNodes),
            "SELECT NumericId from &1.tblGeneTreeNode WHERE TreeID = -2 AND FullNodeLabel like '1.2%' ESCAPE '!'");
  // The last flag makes the match ignore case by raising both the column and the label: 1.a
  // becomes 1.A.
  EXPECT_EQ(ProjectNodeIdsSql(4, "1.a ", true),
            "SELECT NumericId from &1.tblObjectTreeNode WHERE TreeID = 4 AND UPPER(FullNodeLabel) like '1.A%' "
            "ESCAPE '!'");
}

TEST(SearchStatements, DateConditionsUseTheDayBoundsOfTheSearch) {
  // "Before" compares with the start of the day and "after" with its end, so the chosen day itself
  // falls to "on".
  EXPECT_EQ(DateCondition("AnalyzeDate", "05/01/2001", DateBefore, kDayEndMinute),
            "AnalyzeDate <'05/01/2001 12:00:00 AM'");
  EXPECT_EQ(DateCondition("AnalyzeDate", "05/01/2001", DateOn, kDayEndMinute),
            "AnalyzeDate between '05/01/2001 12:00:00 AM' and '05/01/2001 11:59:00 PM'");
  EXPECT_EQ(DateCondition("AnalyzeDate", "05/01/2001", DateAfter, kDayEndMinute),
            "AnalyzeDate >'05/01/2001 11:59:00 PM'");
  // The last argument sets where the day ends: 11:59:59 PM here, 11:59:00 PM in the cases above.
  EXPECT_EQ(DateCondition("RecvDate", "05/01/2001", DateOn, kDayEndSecond),
            "RecvDate between '05/01/2001 12:00:00 AM' and '05/01/2001 11:59:59 PM'");

  struct Case {
    const char* typed;
    DateCheck check;
    const char* after;
  };
  // A valid date is trimmed, padded to two digits and loses its time of day. Blanks shrink to an
  // empty text, while an invalid text stays as typed.
  const Case cases[] = {
      {" 5/1/2001 ", DateCheck::Valid, "05/01/2001"},
      {"05/01/2001 10:30", DateCheck::Valid, "05/01/2001"},
      {"", DateCheck::Empty, ""},
      {"   ", DateCheck::Empty, ""},
      {"abc", DateCheck::Invalid, "abc"},
  };
  for (const Case& c : cases) {
    // The check rewrites its argument, so each case works on its own copy.
    std::string text = c.typed;
    EXPECT_EQ(CheckSearchDate(text), c.check) << c.typed;
    EXPECT_EQ(text, c.after) << c.typed;
  }
}

TEST(SearchStatements, UsersAreOfferedTheirOwnAndSharedGroupsAndTheirProjectTrees) {
  EXPECT_EQ(OfferedGroupsCondition(7, true), " WHERE OwnerID = 7 OR Shared = 1");
  // The restriction falls away only when user 1 meets the flag true; user 7 with the flag, and
  // user 1 without it, both keep it.
  EXPECT_EQ(OfferedGroupsCondition(1, true), "");
  EXPECT_EQ(OfferedGroupsCondition(1, false), " WHERE OwnerID = 1 OR Shared = 1");
  EXPECT_EQ(ProjectTreesSql(7),
            "SELECT NumericId, Name FROM &1.tblObjectTree ObjectTree, &1.tblProjectPrivilege ProjectPrivilege WHERE "
            "ObjectTree.NumericID = ProjectPrivilege.TreeID AND UserID = 7 ORDER BY Name ");
  EXPECT_TRUE(IsAllChoice(""));
  // Blanks around the zero are ignored, and an empty choice counts as "all" too.
  EXPECT_TRUE(IsAllChoice(" 0 "));
  EXPECT_FALSE(IsAllChoice("12"));
  // The row's first column is the 0 that IsAllChoice accepts, and its blank second column is a
  // label that matches every node.
  EXPECT_EQ(AllNodesRow(), "0\t \t<All Nodes>\t ");
}

}  // namespace
