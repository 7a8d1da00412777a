// Well positions on 96- and 384-well plates, and the graphing callback.

#include <gtest/gtest.h>

#include <stdexcept>

#include "mainprogram/Graph.h"
#include "mainprogram/SlideData.h"

using namespace tessaly;

TEST(WellPositions, IndexGivesRowAndColumnForBothPlateSizes) {
  struct Case {
    std::int16_t index, format;
    const char* row;
    std::int16_t column;
  };
  const Case cases[] = {
      {0, 96, "A", 1},    {11, 96, "A", 12},  {12, 96, "B", 1},   {95, 96, "H", 12}, {50, 96, "E", 3},
      {0, 384, "A", 1},   {12, 384, "A", 13}, {23, 384, "A", 24}, {24, 384, "B", 1}, {383, 384, "P", 24},
      {200, 384, "I", 9}, {30, 1536, "B", 7},  // any other format has 24 columns
  };
  for (const Case& c : cases) {
    std::string row;
    std::int16_t column = 0;
    WellIndexToRowCol(c.index, c.format, row, column);
    EXPECT_EQ(row, c.row) << c.index << " of " << c.format;
    EXPECT_EQ(column, c.column) << c.index << " of " << c.format;
  }
}

TEST(WellPositions, NextWellWalksRowByRowAndWrapsAfterH12) {
  struct Case {
    const char* row;
    std::int16_t column;
    const char* nextRow;
    std::int16_t nextColumn;
    bool wrapped;
  };
  const Case cases[] = {
      {"A", 1, "A", 2, false},  {"A", 11, "A", 12, false}, {"C", 12, "D", 1, false},
      {"G", 12, "H", 1, false}, {"H", 12, "A", 1, true},
  };
  for (const Case& c : cases) {
    WellPosition p{c.row, c.column};
    bool wrapped = !c.wrapped;
    NextWellPosition(p, wrapped);
    EXPECT_EQ(p.row, c.nextRow) << c.row << c.column;
    EXPECT_EQ(p.column, c.nextColumn) << c.row << c.column;
    EXPECT_EQ(wrapped, c.wrapped) << c.row << c.column;
  }

  // From a reset the walk meets the wells in index order and wraps once.
  WellPosition p{"F", 7};
  ResetWellPosition(p);
  bool wrapped = false;
  for (std::int16_t i = 0; i < 96; ++i) {
    std::string row;
    std::int16_t column = 0;
    WellIndexToRowCol(i, 96, row, column);
    ASSERT_EQ(p.row + std::to_string(p.column), row + std::to_string(column));
    ASSERT_FALSE(wrapped) << i;
    NextWellPosition(p, wrapped);
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(p.row, "A");
  EXPECT_EQ(p.column, 1);
}

TEST(GraphCallback, OnlyCodeOneDrawsAndNothingEscapes) {
  int drawn = 0;
  ElementGraphicRecord seen;
  SetElementGraphicDrawing([&](const ElementGraphicRecord& r) {
    ++drawn;
    seen = r;
  });
  ElementGraphicRecord record{1200, 340, -1.5f, nullptr};
  EXPECT_EQ(GraphCallback(2, &record), 1);
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(GraphCallback(1, &record), 1);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(seen.channel1, 1200);
  EXPECT_EQ(seen.channel2, 340);
  EXPECT_EQ(seen.difference, -1.5f);
  EXPECT_EQ(GraphCallback(1, nullptr), 1);

  SetElementGraphicDrawing([](const ElementGraphicRecord&) { throw std::runtime_error("no device context"); });
  EXPECT_EQ(GraphCallback(1, &record), 1);
  SetElementGraphicDrawing(nullptr);
  EXPECT_EQ(GraphCallback(1, &record), 1);  // no drawing installed yet
}

TEST(GraphCallback, HandedToTheGraphingLibraryWhenItIsThere) {
  // The graphing library of the build, loaded by name, takes it; what the
  // library then draws with it is the print reports' graph test's.
  EXPECT_TRUE(EstablishGraphCallback());
}
