// The expression query and the node look-ups over a small expression
// database whose trees, releases and filed slides are laid out below.

#include "orders/tests/manager/Fixture.h"

namespace stovrel::testing {
namespace {

// Trees A and B are offered (tag 2), C is not. Label "1" holds slide 100
// (under A.1), label "3" slides 101 and the unreleased 102 (under A.2.3);
// A.2 and B.4 hold none, so they are the structure (tabs). A.6 is not
// published.
void SeedExpression() {
  Exec(
      "DELETE FROM expression.tblObjectTree; DELETE FROM expression.tblObjectTreeNode; DELETE FROM "
      "expression.tblObjectTreeNodeDtls; DELETE FROM expression.tblObjectTreeNodeStats; DELETE FROM "
      "expression.tblKiv; DELETE FROM expression.tblKivStats; DELETE FROM expression.tblProbe; DELETE FROM "
      "expression.tblExpressionRelease;"
      "INSERT INTO expression.tblObjectTree (NumericID, Name, Type, tag) VALUES (1, 'Liver study', 'A', 2), "
      "(2, 'Brain', 'B', 2), (3, 'Hidden', 'C', 1);"
      "INSERT INTO expression.tblObjectTreeNode (NumericId, TreeID, Barcode, NodeLabel, FullNodeLabel, Description) "
      "VALUES (10, 1, 'NA00001', '1', 'A.1', 'liver samples'), (11, 1, 'NA00002', '2', 'A.2', 'Bob''s liver'), "
      "(12, 1, NULL, '3', 'A.2.3', 'deep node'), (13, 2, 'NB00001', '1', 'B.1', 'brain cortex'), "
      "(14, 2, 'NB00002', '4', 'B.4', NULL), (15, 3, 'NC00001', '5', 'C.5', 'hidden liver'), "
      "(16, 1, 'NA00003', '6', 'A.6', 'unpublished liver');"
      "INSERT INTO expression.tblObjectTreeNodeStats (NumericID, CurrentRelease, InitialRelease) VALUES "
      "(10, 1, 1), (11, 1, 1), (12, 2, 1), (13, 1, 1), (14, 1, 1), (15, 1, 1), (16, NULL, 1);"
      "INSERT INTO expression.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES (100, 2, 10), "
      "(101, 2, 12), (102, 2, 12), (100, 3, 11);"
      "INSERT INTO expression.tblKIV (NumericID, Barcode, Name, Probe1ID, Probe2ID) VALUES "
      "(100, 'K100', 'slide one', 200, 201), (101, 'K101', 'heart slide', 202, NULL), (102, 'K102', 'unreleased', "
      "NULL, NULL);"
      "INSERT INTO expression.tblKivStats (NumericID, CurrentRelease, InitialRelease) VALUES (100, 1, 1), "
      "(101, 2, 1), (102, NULL, NULL);"
      "INSERT INTO expression.tblProbe (NumericID, Name) VALUES (200, 'liver ref'), (201, 'Cy5 liver'), "
      "(202, 'Heart tissue');"
      "INSERT INTO expression.tblExpressionRelease (releaseid, label) VALUES (1, 'First'), (2, 'Second')");
}

// Every row of a set from its first: the named columns joined by ":"
// ("-" for NULL), rows by ",".
std::string Rows(au::IDispatch* set, const std::vector<std::string>& columns) {
  std::string out;
  EXPECT_EQ(au::CallMethod(set, "MoveFirst"), au::S_OK);
  for (;;) {
    Variant eof;
    au::GetProperty(set, "EOF", &eof);
    if (eof.ToBool()) break;
    std::string row;
    for (const std::string& c : columns) {
      std::vector<Variant> args{Variant(c)};
      Variant v;
      EXPECT_EQ(set->Invoke(au::DISPID_VALUE, au::DISPATCH_PROPERTYGET, args, &v), au::S_OK) << c;
      row += (row.empty() ? "" : ":") + (v.Type() == au::VT_NULL ? std::string("-") : v.ToString());
    }
    out += (out.empty() ? "" : ",") + row;
    au::CallMethod(set, "MoveNext");
  }
  return out;
}

class ExpressionTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    SeedExpression();
    query_ = Create<IExpressionQuery>(kExpressionQueryProgId);
    ASSERT_TRUE(query_);
    query_->put_ExpressionDSN(t::Dsn());
  }
  ComPtr<au::IDispatch> Tabs() {
    au::IDispatch* set = nullptr;
    EXPECT_EQ(query_->GetTabs(&set), au::S_OK);
    return ComPtr<au::IDispatch>::Adopt(set);
  }
  ComPtr<au::IDispatch> Results() {
    au::IDispatch* set = nullptr;
    EXPECT_EQ(query_->GetResults(&set), au::S_OK);
    return ComPtr<au::IDispatch>::Adopt(set);
  }

  ComPtr<IExpressionQuery> query_;
};

TEST_F(ExpressionTest, TabsAreTheTreesStructureAndTheTreesThemselves) {
  ComPtr<au::IDispatch> tabs = Tabs();
  ASSERT_TRUE(tabs);
  EXPECT_EQ(Rows(tabs.Get(), {"treeId", "barcode", "nodelabel", "fullnodelabel", "description"}),
            "1:NA00002:2:A.2:Bob's liver,2:NB00002:4:B.4:-,1:A:A:A:Liver study,2:B:B:B:Brain");
  // The same set again, moved to its first row; read again after another
  // data source is chosen.
  Exec("UPDATE expression.tblObjectTree SET Name = 'Renamed' WHERE NumericID = 2");
  ComPtr<au::IDispatch> again = Tabs();
  EXPECT_EQ(again.Get(), tabs.Get());
  query_->put_ExpressionDSN("Elsewhere");
  query_->put_ExpressionDSN(t::Dsn());
  EXPECT_NE(Rows(Tabs().Get(), {"description"}).find("Renamed"), std::string::npos);
}

TEST_F(ExpressionTest, ResultsBySearchKindAndTabWithTheTabsMergedIn) {
  au::IDispatch* none = nullptr;
  EXPECT_EQ(query_->GetResults(&none), au::E_FAIL);  // the tabs come first
  Tabs();
  // The tabs that the search did not find follow the hits, KivCount NULL.
  const std::string tabsAfter = "A.2:-,B.4:-,A:-,B:-";
  struct Case {
    std::int32_t type;
    const char* keyword;
    const char* searchTab;
    std::string rows;  // fullnodelabel:KivCount
  };
  const Case cases[] = {
      {1, "LIVER", "", "A.1:1,A.2:0,B.4:-,A:-,B:-"},
      {1, "", "A.2", "A.2.3:2," + tabsAfter},  // below A.2, not A.2 itself
      {1, "", "B", "B.1:1," + tabsAfter},      // B.4 has no description
      {1, "", "0", "A.1:1,A.2:0,A.2.3:2,B.1:1,B.4:-,A:-,B:-"},
      {2, "heart", "", "A.2.3:2," + tabsAfter},
      {2, "cy5", "A", "A.1:1," + tabsAfter},
      {3, "Heart", "", "A.2.3:2," + tabsAfter},
      {7, "'s l", "", "A.2:0,B.4:-,A:-,B:-"},  // an unknown kind searches descriptions
      {1, "nothing' OR 'a'='a", "", tabsAfter},
  };
  for (const Case& c : cases) {
    query_->put_Type(c.type);
    query_->put_Keyword(c.keyword);
    query_->put_SearchTab(c.searchTab);
    ComPtr<au::IDispatch> results = Results();
    ASSERT_TRUE(results) << c.keyword;
    // A tab that the search found is not repeated.
    EXPECT_EQ(Rows(results.Get(), {"fullnodelabel", "KivCount"}), c.rows)
        << c.type << " " << c.keyword << " " << c.searchTab;
  }
  // Unchanged criteria give the same set; a client's filter on it works.
  ComPtr<au::IDispatch> kept = Results();
  EXPECT_EQ(Results().Get(), kept.Get());
  EXPECT_EQ(au::PutProperty(kept.Get(), "Filter", Variant("fullnodelabel = 'b.4'")), au::S_OK);
  EXPECT_EQ(Rows(kept.Get(), {"treeId", "barcode"}), "2:NB00002");
  std::int32_t type = 0;
  query_->put_Type(5);
  query_->get_Type(&type);
  EXPECT_EQ(type, 1);
}

// A kind outside 1..3 is held as 1, yet writing it is a change: with kind 1
// already set, writing 5 rebuilds the results, so a node filed since shows.
TEST_F(ExpressionTest, AnOutOfRangeTypeIsHeldAsOneAndStillSearchesAgain) {
  Tabs();
  query_->put_Type(1);
  query_->put_Keyword("LIVER");
  query_->put_SearchTab("");
  EXPECT_EQ(Rows(Results().Get(), {"fullnodelabel"}), "A.1,A.2,B.4,A,B");
  Exec(
      "INSERT INTO expression.tblObjectTreeNode (NumericId, TreeID, Barcode, NodeLabel, FullNodeLabel, Description) "
      "VALUES (17, 1, 'NA00007', '7', 'A.7', 'fresh liver');"
      "INSERT INTO expression.tblObjectTreeNodeStats (NumericID, CurrentRelease, InitialRelease) VALUES (17, 1, 1)");
  query_->put_Type(5);
  std::int32_t type = 0;
  query_->get_Type(&type);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(Rows(Results().Get(), {"fullnodelabel"}), "A.1,A.2,A.7,B.4,A,B");
  // Writing the kind held is no change: the set stays as it was.
  Exec("DELETE FROM expression.tblObjectTreeNode WHERE NumericId = 17");
  query_->put_Type(1);
  EXPECT_EQ(Rows(Results().Get(), {"fullnodelabel"}), "A.1,A.2,A.7,B.4,A,B");
}

TEST_F(ExpressionTest, ReleasesNewestFirstAndOnlyOnConfiguredSources) {
  au::IDispatch* raw = nullptr;
  ASSERT_EQ(query_->GetReleases(&raw), au::S_OK);
  ComPtr<au::IDispatch> releases = ComPtr<au::IDispatch>::Adopt(raw);
  EXPECT_EQ(Rows(releases.Get(), {"releaseid", "label"}), "2:Second,1:First");

  // The installation's expression login goes to its own data sources only.
  ComPtr<IExpressionQuery> other = Create<IExpressionQuery>(kExpressionQueryProgId);
  other->put_ExpressionDSN("SomeoneElsesServer");
  raw = reinterpret_cast<au::IDispatch*>(0x1);
  EXPECT_EQ(other->GetReleases(&raw), au::E_FAIL);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(other->GetTabs(&raw), au::E_FAIL);
}

TEST_F(ExpressionTest, NodeLooksUpItsDescriptionAndSlideCountOnce) {
  struct Case {
    const char* label;
    const char* description;
    std::int32_t count;
  };
  const Case cases[] = {
      {"0", "Calvexa RNA", 2},   {"A", "Liver study", 2}, {"A.2", "Bob's liver", 1},
      {"a.2.3", "deep node", 1}, {"B", "Brain", 0},       {"X.9", "", 0},
  };
  for (const Case& c : cases) {
    ComPtr<IExpressionNode> node = Create<IExpressionNode>(kExpressionNodeProgId);
    node->put_ExpressionDSN(t::Dsn());
    node->put_FullNodeLabel(c.label);
    std::string description;
    std::int32_t count = -2;
    EXPECT_EQ(node->get_Description(&description), au::S_OK);
    EXPECT_EQ(description, c.description) << c.label;
    EXPECT_EQ(node->get_KivCount(&count), au::S_OK);
    EXPECT_EQ(count, c.count) << c.label;
  }
  ComPtr<IExpressionNode> node = Create<IExpressionNode>(kExpressionNodeProgId);
  node->put_ExpressionDSN(t::Dsn());
  node->put_FullNodeLabel("A");
  std::string description;
  node->get_Description(&description);
  Exec("UPDATE expression.tblObjectTree SET Name = 'Changed' WHERE NumericID = 1");
  node->get_Description(&description);
  EXPECT_EQ(description, "Liver study");  // cached
  std::int32_t count = 0;
  node->put_KivCount(7);
  node->get_KivCount(&count);
  EXPECT_EQ(count, 7);
  // A data source that the installation does not name is not asked.
  ComPtr<IExpressionNode> elsewhere = Create<IExpressionNode>(kExpressionNodeProgId);
  elsewhere->put_ExpressionDSN("SomeoneElsesServer");
  elsewhere->put_FullNodeLabel("A");
  elsewhere->get_Description(&description);
  EXPECT_EQ(description, "");
  elsewhere->get_KivCount(&count);
  EXPECT_EQ(count, -1);
}

}  // namespace
}  // namespace stovrel::testing
