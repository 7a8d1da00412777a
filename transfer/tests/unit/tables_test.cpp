#include <gtest/gtest.h>

#include "transfer/transfer/Tables.h"

namespace transfer {
namespace {

TEST(TransferTables, DefinitionsInOrder) {
  const auto& t = ExportTables();
  ASSERT_EQ(t.size(), 37u);
  for (size_t n = 0; n < t.size(); ++n) EXPECT_EQ(t[n].Index, static_cast<int>(n));
  EXPECT_EQ(TransferRelations().size(), 38u);
}

}  // namespace
}  // namespace transfer
