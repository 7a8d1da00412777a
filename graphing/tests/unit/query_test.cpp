// The graph query of each mode and its rebuilding for a table mask by the
// element display; the joining of the condition to any WHERE part, an empty
// one too (which the element display never gives), against a stand-in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphing/Plotwell.h"
#include "graphing/plotwell/Library.h"
#include "platform/core/Exports.h"

namespace plotwell {
namespace {

// The WHERE part the stand-in gives, an empty one too.
struct Recorded {
  std::string from = " FROM &1.tblElement Element , &1.tblWell Well ";
  std::string where = " WHERE Element.WellID = Well.WellID";
};
Recorded& Recording() {
  static Recorded r;
  return r;
}

void RecordingOptimizeQuery(long, std::string& from, std::string& where) {
  from = Recording().from;
  where = Recording().where;
}

const platform::ExportRegistration kRecorder[] = {
    {"GraphQueryRecorder", "OptimizeQuery", &RecordingOptimizeQuery},
};

class GraphQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    SetElementDisplayModule("GraphQueryRecorder");
    Recording() = Recorded{};
  }
  void TearDown() override { SetElementDisplayModule("Image"); }
  static void Init(long mode, const char* condition) {
    InitializeGraphDisplay("dsn", "Cust01", "user", "pw", "/data", condition, mode, 3);
  }
};

TEST_F(GraphQuery, ModesOutsideOneToFiveTakeTheElementQuery) {
  Init(1, "Kiv.NumericID = 4");
  const std::string modeOne = GraphStatement();
  for (long mode : {0L, 7L, -1L}) {
    Init(mode, "Kiv.NumericID = 4");
    EXPECT_EQ(Settings().graphMode, 1);
    EXPECT_EQ(GraphStatement(), modeOne);
  }
  EXPECT_EQ(Settings().select,
            "SELECT Element.KivID, Location, P1Signal,P2Signal, P2CalibSignal, DiffExpr, CalibDiffExpr, Well.GeneID ");
  // The elements of each slide in location order, the points' index order.
  EXPECT_EQ(Settings().order, " ORDER BY Element.KivID, Location ");
  EXPECT_EQ(Settings().from.find("&1."), std::string::npos);  // the owners are filled in
  EXPECT_EQ(Settings().elementDisplayOption, 3);
  Init(5, "");
  EXPECT_NE(Settings().select.find("Time, Units, Interval "), std::string::npos);
  EXPECT_EQ(Settings().order, " ORDER BY Location, Time ");
}

// The tables the real element display joins for the mask the graph hands
// it: the wells always, the slide and its group details for a series.
TEST_F(GraphQuery, TheMaskIsJoinedBitwiseWithTheWellAndTheSeriesTables) {
  SetElementDisplayModule("Image");
  const auto joins = [](const char* table) { return Settings().from.find(table) != std::string::npos; };
  Init(5, "x = 1");
  OptimizeGraphQuery(0x4, 5);
  EXPECT_EQ(Settings().tableMask, 0x25);  // 0x4 | 0x21, no carry into the plate bit
  for (const char* table : {"tblElement Element", "tblWell Well", "tblKiv Kiv", "tblKivGroupDtls KivGroupDtls"})
    EXPECT_TRUE(joins(table)) << table << " in" << Settings().from;
  for (const char* table : {"tblPlate", "tblGene"}) EXPECT_FALSE(joins(table)) << table << " in" << Settings().from;
  EXPECT_NE(Settings().where.find("Kiv.NumericID = KivGroupDtls.KivID"), std::string::npos) << Settings().where;
  Init(1, "x = 1");
  OptimizeGraphQuery(0x11, 1);
  EXPECT_EQ(Settings().tableMask, 0x11);
  for (const char* table : {"tblElement Element", "tblWell Well", "tblKiv Kiv", "tblGene Gene"})
    EXPECT_TRUE(joins(table)) << table << " in" << Settings().from;
  for (const char* table : {"tblPlate", "tblKivGroupDtls"})
    EXPECT_FALSE(joins(table)) << table << " in" << Settings().from;
  EXPECT_EQ(Settings().from.find("&1."), std::string::npos);  // the owners are filled in
  EXPECT_NE(Settings().where.find("Gene.NumericID = Well.GeneID"), std::string::npos) << Settings().where;
  EXPECT_NE(GraphStatement().find(" AND x = 1"), std::string::npos) << GraphStatement();
}

TEST_F(GraphQuery, TheConditionFollowsTheRebuiltWherePart) {
  struct Case {
    const char* where;
    const char* condition;
    std::string expected;
  } cases[] = {
      {" WHERE Element.WellID = Well.WellID", "Kiv.NumericID = 4",
       " WHERE Element.WellID = Well.WellID AND Kiv.NumericID = 4"},
      {" WHERE Element.WellID = Well.WellID", "", " WHERE Element.WellID = Well.WellID"},
      {"", "Kiv.NumericID = 4", "WHERE Kiv.NumericID = 4"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    Recording().where = c.where;
    Init(1, c.condition);
    OptimizeGraphQuery(0, 1);
    EXPECT_EQ(Settings().where + Settings().condition, c.expected) << c.where << "|" << c.condition;
    EXPECT_EQ(GraphStatement(),
              Settings().select + Settings().from + c.expected + " ORDER BY Element.KivID, Location ");
  }
}

TEST_F(GraphQuery, WithoutTheElementDisplayTheFixedTextsStand) {
  SetElementDisplayModule("NoSuchElementDisplay");
  Init(1, "Kiv.NumericID = 4");
  const std::string from = Settings().from, where = Settings().where;
  OptimizeGraphQuery(0x10, 1);
  EXPECT_EQ(Settings().from, from);
  EXPECT_EQ(Settings().where, where + " AND ");
  EXPECT_NE(GraphStatement().find("Well.GeneID  AND Kiv.NumericID = 4 "), std::string::npos);
}

std::int32_t NoDrawing(std::int32_t, ElementGraphicRecord*) {
  return 1;
}

TEST(GraphExports, ByNameAndOrdinalAndTheCallbackVariable) {
  platform::HMODULE module = platform::LoadLibrary("Plotwell");
  ASSERT_NE(module, nullptr);
  const char* names[] = {"ShowGraphDisplay", "EstablishCallback", "InitializeGraphDisplay", "OptimizeGraphQuery"};
  for (unsigned ordinal = 1; ordinal <= 4; ++ordinal) {
    ASSERT_NE(platform::GetProcAddress(module, names[ordinal - 1]), nullptr);
    EXPECT_EQ(platform::GetProcAddress(module, names[ordinal - 1]), platform::GetProcAddress(module, ordinal));
  }
  GraphCallbackProc variable = &NoDrawing;
  auto* establish = platform::GetProcAddressAs<std::int32_t(GraphCallbackProc*)>(module, "EstablishCallback");
  EXPECT_EQ(establish(&variable), 1);
  EXPECT_EQ(HostCallback(), &NoDrawing);
  EXPECT_EQ(establish(nullptr), 1);
  EXPECT_EQ(HostCallback(), nullptr);
}

}  // namespace
}  // namespace plotwell
