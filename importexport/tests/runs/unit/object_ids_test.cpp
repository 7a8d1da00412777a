// The id at the head of an object record: a store file's ids become the
// negative ids of the receiving database, and the one id without a negative
// is refused rather than overflowed.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "importexport/porticle/Kinds.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Objects.h"
#include "importexport/tests/PorticleTesting.h"

namespace {

using porticle::ErrorLog;
using porticle_testing::Bytes;
using porticle_testing::TempPath;
using porticle_testing::WriteAll;

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

TEST(ObjectIds, AStoreFileIdIsNegatedAndOneWithoutANegativeIsRefused) {
  porticle::CObCatalog batches(4), probes(3), geneGroups(7), parFiles(8), genes(5);
  const struct {
    std::int32_t inFile;
    bool fromStore;
    bool refused;
    std::int32_t id;
  } cases[] = {
      {7, true, false, -7},
      {-7, true, false, 7},
      {kLowest + 1, true, false, std::numeric_limits<std::int32_t>::max()},
      {kLowest, true, true, 0},
      {kLowest, false, false, kLowest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inFile);
    SCOPED_TRACE(c.fromStore);
    // The head: id, genes flag, production flag; no tables follow.
    const std::string path = TempPath("object-id.bin");
    WriteAll(path, Bytes(c.inFile) + Bytes(std::int32_t{1}) + Bytes(std::int32_t{0}));
    auto check = [&](porticle::BaseStream& object, const std::function<std::int32_t()>& id) {
      ErrorLog::Clear();
      porticle_testing::OpenFile in(path);
      EXPECT_FALSE(object.serialize(in.f, true));  // the record ends after its head
      const bool refused = ErrorLog::GetText().find("cannot be taken from a store file") != std::string::npos;
      EXPECT_EQ(refused, c.refused) << ErrorLog::GetText();
      if (!c.refused) {
        EXPECT_EQ(id(), c.id);
      }
    };
    {
      SCOPED_TRACE("array");
      porticle::KIVObject o(nullptr, "03", batches, probes, geneGroups, parFiles, c.fromStore);
      check(o, [&] { return o.numericId(); });
    }
    {
      SCOPED_TRACE("batch");
      porticle::CObCatalog designs(11), plates(2), pixes(9);
      porticle::BatchObject o(nullptr, "03", designs, plates, pixes, c.fromStore);
      check(o, [&] { return o.numericId(); });
    }
    {
      SCOPED_TRACE("plate");
      porticle::PlateObject o(nullptr, "03", genes, c.fromStore);
      check(o, [&] { return o.numericId(); });
    }
    {
      SCOPED_TRACE("design");
      porticle::KivDesignObject o(nullptr, "03", c.fromStore);
      check(o, [&] { return o.numericId(); });
    }
  }
}

}  // namespace
