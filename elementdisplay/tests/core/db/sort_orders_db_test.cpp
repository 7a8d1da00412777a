// Saved sort orders read from the configuration database: whose are
// offered, which items are refused, and the ORDER BY they give a query.

#include <string>
#include <vector>

#include "ElementDb.h"
#include "elementdisplay/image/Query.h"

namespace {

using elementdb::Sql;

// Checks the saved sort orders from the configuration tables through to the ORDER BY text of a
// query. The fixture replaces both tables' rows before each test and calls ForgetSortOrders, so
// that the orders are read again from the new rows. The tests then look at the names offered, the
// items accepted, and the clauses that PrepareSortedQuery builds after InitializeElementDisplay
// and OptimizeElementDisplayQuery, which have to run in that order.
class SortOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    elementdb::ConfigureSession();
    // The session is user 7. Order 3 is private to user 99 and 4 is shared by that user; -1
    // belongs to owner 0. Order 5 has one refused item and one good one, while the single item of
    // order 6 has a direction that is refused.
    Sql("DELETE FROM KIVConfig.tblSortOrderDtls; DELETE FROM KIVConfig.tblSortOrder;"
        "INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES"
        " (1, 'Diff then gene', 0, 7, '0'), (2, 'Series time', 0, 7, '1'), (3, 'Private of another', 0, 99, '0'),"
        " (4, 'Shared one', 1, 99, '0'), (-1, 'System', 0, 0, '0'), (5, 'Forged', 0, 7, '0'),"
        " (6, 'Bad direction', 0, 7, '0');"
        "INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder) VALUES"
        " (1, 1, 'Element.CalibDiffExpr', 'ASC/DESC'), (1, 2, 'Gene.Name', 'ASC'),"
        " (2, 1, 'KivGroupDtls.Time', 'ASC'), (3, 1, 'Element.Location', 'ASC'), (4, 1, 'P1STB', 'DESC'),"
        " (-1, 1, 'Element.Location', 'ASC'),"
        " (5, 1, 'Element.Location; DELETE FROM tblElement', 'ASC'), (5, 2, 'Element.P1Signal', 'DESC'),"
        " (6, 1, 'Element.Location', 'ASC; --')");
    image::ForgetSortOrders();
  }
};

TEST_F(SortOrders, TheUsersOwnSharedAndSystemOrdersAreOfferedAndSeriesOnlyToSeries) {
  // The old entry shows that the list is replaced and not added to.
  std::vector<std::string> names{"left over"};
  ASSERT_EQ(image::GetSortOrderStrings(0, names), 1);
  // "Bad direction" is missing because no item of it is left, while "Forged" keeps its second item
  // and is offered.
  EXPECT_EQ(names, (std::vector<std::string>{"Diff then gene", "Forged", "Shared one", "System"}));
  ASSERT_EQ(image::GetSortOrderStrings(1, names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"Diff then gene", "Forged", "Series time", "Shared one", "System"}));
}

TEST_F(SortOrders, AnItemThatIsNotASortFieldAndDirectionIsSkipped) {
  for (const image::SortOrderEntry& e : image::SortOrders()) {
    EXPECT_EQ(e.sortText.find(';'), std::string::npos) << e.name;
    if (e.name == "Forged") {
      EXPECT_EQ(e.sortText, "Element.P1Signal DESC");
    }
  }
}

TEST_F(SortOrders, ADescendingRawDisplaySortsTheRawDifferenceAndJoinsTheGeneForThatQueryOnly) {
  image::InitializeElementDisplay("KIV.NumericID = 5", 2, 0, 0);
  image::OptimizeElementDisplayQuery(0x1, 2);
  image::PendingQuery& q = image::ThePendingQuery();
  q.balanced = 0;
  q.sortDescending = 1;
  q.hideElements = 0;
  image::PrepareSortedQuery();
  // With balanced at 0 the saved CalibDiffExpr is replaced by DiffExpr. Gene.Name was saved as
  // plain "ASC" and stays ascending although the display is descending.
  EXPECT_EQ(q.order, " ORDER BY Element.DiffExpr DESC, Gene.Name ASC");
  EXPECT_EQ(q.from,
            " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKiv Kiv , Cust01.dbo.tblWell Well , "
            "Cust01.dbo.tblGene Gene ");
  // The outer join keeps the elements whose well has no gene.
  EXPECT_NE(q.where.find("Gene.NumericID =* Well.GeneID"), std::string::npos) << q.where;
  // The mask is unchanged: the gene table was joined for this sort alone, and the next query does
  // not inherit it.
  EXPECT_EQ(image::GetTableMask(), 0x1);

  // Balanced and ascending: the calibrated columns.
  q.balanced = 1;
  q.sortDescending = 0;
  image::PrepareSortedQuery();
  EXPECT_EQ(q.order, " ORDER BY Element.CalibDiffExpr ASC, Gene.Name ASC");
}

TEST_F(SortOrders, AFailedLoadIsTriedAgainOnTheNextCall) {
  // With the details table renamed the load fails; it gets its name back before the second call,
  // which has to read again and not keep the empty result.
  Sql("ALTER TABLE KIVConfig.tblSortOrderDtls RENAME TO tblSortOrderDtlsAway");
  std::vector<std::string> names;
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Database Error (cannot get the Sort Orders): ");
    image::GetSortOrderStrings(0, names);
  }
  EXPECT_TRUE(names.empty());
  Sql("ALTER TABLE KIVConfig.tblSortOrderDtlsAway RENAME TO tblSortOrderDtls");
  image::GetSortOrderStrings(0, names);
  // The same four names that a display without a series is offered above.
  EXPECT_EQ(names.size(), 4u);
}

}  // namespace
