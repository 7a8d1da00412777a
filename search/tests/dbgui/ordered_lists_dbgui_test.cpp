// The ordered lists of the searches and the Navigator are read in index
// order: the SQL layer orders ascending nulls first (descending nulls last),
// as the original server does, so an index must keep that order or every
// list is sorted anew, which over tens of thousands of citext names costs
// seconds. Each statement is translated as the system sends it and planned
// with sorting made a last resort: no sort may remain in its plan.
#include <gtest/gtest.h>

#include <string>

#include "common/Shared.h"
#include "platform/core/sqlserver/Translator.h"
#include "search/seekwell/ObjectSearchSql.h"
#include "search/tests/dbgui/SearchFixture.h"

namespace {

using searchtest::Sql;

// The plan of a statement of the system, translated, with sorts and
// sequential reads disabled: the planner then sorts only where no index
// gives the order.
std::string PlanOf(const std::string& sqlServerText) {
  const platform::sqlserver::Translation t =
      platform::sqlserver::Translate(shared::FormatSQL(sqlServerText, "Cust01,KIVProduction"));
  EXPECT_TRUE(t.ok) << t.error;
  return Sql("SET search_path = compat, public; SET enable_sort = off; SET enable_seqscan = off; EXPLAIN (COSTS OFF) " + t.sql);
}

// True when some node of the plan sorts (an incremental sort on top of an
// index's order is no full sort).
bool Sorts(const std::string& plan) {
  for (std::size_t at = plan.find("Sort"); at != std::string::npos; at = plan.find("Sort", at + 4)) {
    const bool incremental = at >= 12 && plan.compare(at - 12, 12, "Incremental ") == 0;
    const bool key = plan.compare(at, 8, "Sort Key") == 0;
    if (!incremental && !key) return true;
  }
  return false;
}

TEST(OrderedLists, TheSearchesAreReadInIndexOrder) {
  const auto noIds = [](const std::string&, std::string&, const std::string&) { return true; };
  for (int sort = 0; sort < 3; ++sort) {
    seekwell::GeneSearchCriteria genes;
    genes.sort = sort;
    const std::string plan = PlanOf(seekwell::PlanGeneSearch(genes, noIds).sql);
    EXPECT_FALSE(Sorts(plan)) << "gene search sorted by " << seekwell::kGeneSortItems[sort] << ":\n" << plan;
  }
  seekwell::PlateSearchCriteria plates;
  // Its rows are distinct over every column: read in the order of the ids'
  // index, only the rows of one id are left to sort.
  const std::string platePlan = PlanOf(seekwell::PlanPlateSearch(plates, noIds).sql);
  EXPECT_NE(platePlan.find("Index Scan using tblplate_numericid_ordered"), std::string::npos) << platePlan;
  seekwell::PlateSearchCriteria batchPlates;
  batchPlates.batchId = 12;
  EXPECT_FALSE(Sorts(PlanOf(seekwell::PlanPlateSearch(batchPlates, noIds).sql))) << "a batch's plates";
  seekwell::ProbeSearchCriteria samples;
  EXPECT_FALSE(Sorts(PlanOf(seekwell::PlanProbeSearch(samples, noIds).sql))) << "sample search";
}

TEST(OrderedLists, TheSlideSearchAndTheNavigatorsListsAreReadInIndexOrder) {
  // The slide search's list and the Navigator's folder lists, as those
  // windows send them.
  const char* const lists[] = {
      "SELECT kiv.NumericID, kiv.Barcode FROM &1.tblKIV kiv WHERE kiv.NumericID > 0 ORDER BY Kiv.NumericID",
      "SELECT Name, Numericid from &1.tblKivGroup WHERE OwnerID = 7 ORDER BY Name",
      "SELECT Name, Numericid from &1.tblKivGroup WHERE Shared = 1 ORDER BY Name",
      "SELECT Barcode, Numericid from &1.tblBatch WHERE Numericid > 0 ORDER BY NumericID",
      "SELECT Barcode, Numericid from &1.tblBatch WHERE Numericid < 0 ORDER BY NumericID",
      "SELECT Name, GroupID from &1.tblProbeGroup WHERE Shared = 1 ORDER BY Name",
      "SELECT Name, Numericid from &1.tblGeneGroup WHERE OwnerID = 7 ORDER BY Name",
      "SELECT Barcode, NumericID FROM &2.tblPlateSet WHERE CustomerID = '01' ORDER BY DesignID, BatchTypeID",
      // Read backwards, an index of nulls first gives descending nulls last.
      "SELECT Name FROM &1.tblGene Gene ORDER BY Gene.Name DESC",
  };
  for (const char* list : lists) {
    const std::string plan = PlanOf(list);
    EXPECT_FALSE(Sorts(plan)) << list << ":\n" << plan;
  }
}

}  // namespace
