/*
 * Drives the dialogs' shared database routines against a live PostgreSQL test database: ordering
 * states, creating type records and clone sources, deleting groups and listing batches. A common
 * fixture configures the library once for each suite, and the routines take their connection from
 * that process-wide configuration. The derived fixtures reseed their tables before each test, so
 * ids and rows can be compared literally, mostly by reading them back through psql. Expected
 * message boxes are scripted before the call that shows them. A test that changes the
 * configuration puts it back at its end, because later tests rely on it.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;

// Returns what psql prints, without the trailing newlines, so a result compares as plain text with
// '|' between columns. A failing statement is recorded with its SQL and output, but the calling
// test goes on.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The library configured as after a logon on the test database.
class CommonRoutinesDb : public ::testing::Test {
 protected:
  // The account is set before the two configure calls, because the connect string held by the
  // dialogs carries its user and password.
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 1, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
  }
};

class StateOrder : public CommonRoutinesDb {
 protected:
  void SetUp() override {
    Sql("DELETE FROM kivproduction.tblStates WHERE StateID BETWEEN 501 AND 503;"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES"
        " (501, 2, 'Printed', 3), (502, 2, 'Scanned', 7), (503, 1, 'Received', NULL)");
  }
};

// The result is the first state's order minus the second's: 3 - 7 = -4, and swapping the states
// turns the sign.
TEST_F(StateOrder, IsTheDifferenceOfTheDisplayOrders) {
  const std::string& connect = panelry::Config().connect;
  EXPECT_EQ(panelry::CompareStateOrder(connect, 501, 502), -4);
  EXPECT_EQ(panelry::CompareStateOrder(connect, 502, 501), 4);
  EXPECT_EQ(panelry::CompareStateOrder(connect, 502, 502), 0);
  // A state without an order counts as order 0.
  EXPECT_EQ(panelry::CompareStateOrder(connect, 502, 503), 7);
}

// The value -999 covers a missing state on either side and a connection that cannot be opened. No
// box is shown, so the caller has only the value to go by.
TEST_F(StateOrder, MissingStateOrNoConnectionIsUnknown) {
  BoxScript boxes;
  const std::string& connect = panelry::Config().connect;
  EXPECT_EQ(panelry::CompareStateOrder(connect, 501, 99999), -999);
  EXPECT_EQ(panelry::CompareStateOrder(connect, 99999, 501), -999);
  EXPECT_EQ(panelry::CompareStateOrder("DSN=NoSuchSource;UID=x;PWD=", 501, 502), -999);
  EXPECT_TRUE(boxes.Shown().empty());
}

class TypeRecords : public CommonRoutinesDb {
 protected:
  void SetUp() override {
    // The counters hold the last id given out, so the next ids are 11 and 21.
    Sql("DELETE FROM cust01.tblBatchType; DELETE FROM cust01.tblPlateType;"
        "UPDATE cust01.tblMaxValues SET NumBatchTypes = 10, NumPlateTypes = 20");
  }
};

// The name is stored trimmed and with its apostrophe intact. A design id of 0 is stored as NULL,
// while 5 is kept.
TEST_F(TypeRecords, BatchTypeKeepsItsDesignAndTagZero) {
  const int design = 5;
  EXPECT_EQ(panelry::CreateTypeRecord("Cust01", "NumBatchTypes", "tblBatchType", "  O'Neil 384 ", &design), 11);
  const int none = 0;
  EXPECT_EQ(panelry::CreateTypeRecord("Cust01", "NumBatchTypes", "tblBatchType", "Plain", &none), 12);
  EXPECT_EQ(Sql("SELECT NumericID, Name, coalesce(DesignID::text, 'NULL'), Tag FROM cust01.tblBatchType "
                "ORDER BY NumericID"),
            "11|O'Neil 384|5|0\n12|Plain|NULL|0");
  EXPECT_EQ(Sql("SELECT NumBatchTypes FROM cust01.tblMaxValues"), "12");
}

TEST_F(TypeRecords, OtherTypeTablesGetTagOne) {
  EXPECT_EQ(panelry::CreateTypeRecord("Cust01", "NumPlateTypes", "tblPlateType", "384 Well", nullptr), 21);
  EXPECT_EQ(Sql("SELECT NumericID, Name, Tag FROM cust01.tblPlateType"), "21|384 Well|1");
}

TEST_F(TypeRecords, CounterThatGivesNoIdCreatesNothing) {
  BoxScript boxes;
  boxes.Expect("Database error while creating Type.Spotted");
  EXPECT_EQ(panelry::CreateTypeRecord("Cust01", "NumNoSuchTypes", "tblPlateType", "Spotted", nullptr), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateType"), "0");
}

// The table refuses a name of 51 characters. Counter and insert must stand or fall together: the
// counter still reads 20, so 21 is free for the next record.
TEST_F(TypeRecords, RefusedInsertRollsTheCounterBack) {
  BoxScript boxes;
  boxes.Expect("Error: ");
  EXPECT_EQ(panelry::CreateTypeRecord("Cust01", "NumPlateTypes", "tblPlateType", std::string(51, 'n'), nullptr), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateType"), "0");
  EXPECT_EQ(Sql("SELECT NumPlateTypes FROM cust01.tblMaxValues"), "20");
}

TEST_F(CommonRoutinesDb, CloneSourceTakesTheNextIdAndAQuotedName) {
  Sql("DELETE FROM cust01.tblCloneSource; UPDATE cust01.tblMaxValues SET NumCloneSources = 3");
  EXPECT_EQ(panelry::InsertCloneSource(" Folvane's lab "), 4);
  EXPECT_EQ(panelry::InsertCloneSource("Quorvane"), 5);
  EXPECT_EQ(Sql("SELECT NumericID, Name FROM cust01.tblCloneSource ORDER BY NumericID"), "4|Folvane's lab\n5|Quorvane");
  // A name the table refuses writes nothing, reports nothing, and returns 0.
  BoxScript boxes;
  EXPECT_EQ(panelry::InsertCloneSource(std::string(51, 'q')), 0);
  // The refused name has not used up id 6.
  EXPECT_EQ(Sql("SELECT NumCloneSources FROM cust01.tblMaxValues"), "5");
}

class GroupDeletion : public CommonRoutinesDb {
 protected:
  void SetUp() override {
    // Group 7 has two members and group 8 has one. Group 8 is the control that must survive when
    // group 7 is deleted.
    Sql("DELETE FROM cust01.tblProbeGroup; DELETE FROM cust01.tblProbeGroupDtls;"
        "DELETE FROM cust01.tblProbeGroupStats;"
        "INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (7, 'Liver', 1, 0), (8, 'Lung', 1, "
        "0);"
        "INSERT INTO cust01.tblProbeGroupDtls (ProbeID, ProbeGroupID) VALUES (1, 7), (2, 7), (3, 8);"
        "INSERT INTO cust01.tblProbeGroupStats (NumericID, UpdatedTime) VALUES (7, now()), (8, now())");
  }
  // Counts groups, members and stamps in that order: "2 3 2" is the seeded state, and "1 1 1" is
  // what remains once group 7 is gone.
  static std::string Remaining() {
    return Sql(
        "SELECT (SELECT count(*) FROM cust01.tblProbeGroup) || ' ' ||"
        " (SELECT count(*) FROM cust01.tblProbeGroupDtls) || ' ' ||"
        " (SELECT count(*) FROM cust01.tblProbeGroupStats)");
  }
  // DeleteGroup receives these two as complete statements, while the stamp table and the id are
  // passed separately.
  const std::string detail = "DELETE FROM Cust01.dbo.tblProbeGroupDtls WHERE ProbeGroupID = 7";
  const std::string header = "DELETE FROM Cust01.dbo.tblProbeGroup WHERE GroupID = 7";
};

TEST_F(GroupDeletion, RemovesMembersStampAndGroupTogether) {
  EXPECT_EQ(panelry::DeleteGroup(detail, header, "tblProbeGroupStats", "7"), 1);
  EXPECT_EQ(Remaining(), "1 1 1");
  EXPECT_EQ(Sql("SELECT GroupID FROM cust01.tblProbeGroup"), "8");
}

// Both statements are valid here and only the stamp table is unknown, so all three counts must
// stay as seeded.
TEST_F(GroupDeletion, StampThatCannotBeDeletedKeepsEverything) {
  BoxScript boxes;
  boxes.Expect("Failed to delete group.  DeleteGroup::DeleteTimestamp");
  EXPECT_EQ(panelry::DeleteGroup(detail, header, "tblNoSuchStats", "7"), 0);
  EXPECT_EQ(Remaining(), "2 3 2");
}

// The member statement is valid and the group statement fails. Without a common transaction, group
// 7 would remain but have lost its two members.
TEST_F(GroupDeletion, FailingGroupStatementRollsTheMembersBack) {
  BoxScript boxes;
  boxes.Expect("Failed to delete group. ");
  EXPECT_EQ(panelry::DeleteGroup(detail, "DELETE FROM Cust01.dbo.tblNoSuchGroup WHERE GroupID = 7",
                                 "tblProbeGroupStats", "7"),
            0);
  EXPECT_EQ(Remaining(), "2 3 2");
}

// The two failures are warnings, not errors: the box shows the warning icon.
TEST_F(GroupDeletion, StampAndTypeInsertFailuresAreShownAsWarnings) {
  Sql("DELETE FROM cust01.tblPlateType; UPDATE cust01.tblMaxValues SET NumPlateTypes = 20");
  struct Case {
    const char* what;
    // Deferred as a function so that the call runs in the loop, after its box has been scripted.
    std::function<long()> fail;
    const char* text;
  };
  const Case cases[] = {
      {"the group's stamp row is not deleted",
       [this] { return panelry::DeleteGroup(detail, header, "tblNoSuchStats", "7"); },
       "Failed to delete group.  DeleteGroup::DeleteTimestamp"},
      {"the type insert is refused",
       [] {
         return panelry::CreateTypeRecord("Cust01", "NumPlateTypes", "tblPlateType", std::string(51, 'n'), nullptr);
       },
       "Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxScript boxes;
    boxes.Expect(c.text);
    EXPECT_EQ(c.fail(), 0);
    const auto shown = boxes.Shown();
    // This has to be fatal, since shown[0] is read next.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind(c.text, 0), 0u) << shown[0].text;
    // The mask 0xF0 keeps the icon bits of the style and drops the button bits below them.
    EXPECT_EQ(shown[0].style & 0xF0u, static_cast<unsigned>(platform::MB_ICONWARNING));
  }
}

// Configured with a data source that does not exist, then back.
TEST_F(CommonRoutinesDb, RoutinesWithoutAConnectionChangeNothing) {
  // Only the dialogs' data source changes here; the ledgerin connection stays as the suite
  // configured it.
  ConfigureDialogs("Cust01", "05", "/data/cust01", "NoSuchSource", 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
  {
    BoxScript boxes;
    // Two boxes for three calls: the group deletion and the clone source show one each.
    boxes.Expect("Failed to establish database connection: ").Expect("Failed to establish database connection: ");
    EXPECT_EQ(panelry::DeleteGroup("DELETE FROM Cust01.dbo.tblProbeGroupDtls", "DELETE FROM Cust01.dbo.tblProbeGroup",
                                   "tblProbeGroupStats", "7"),
              0);
    EXPECT_EQ(panelry::InsertCloneSource("Dunmere"), 0);
    // The type record fails without a box of its own.
    EXPECT_EQ(panelry::CreateTypeRecord("Cust01", "NumPlateTypes", "tblPlateType", "Spotted", nullptr), 0);
    EXPECT_EQ(boxes.Shown().size(), 2u);
  }
  // The suite's set-up does not run again between its tests, so the missing source would otherwise
  // stay configured for the next one.
  ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 1, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
}

class BatchList : public CommonRoutinesDb {
 protected:
  void SetUp() override {
    Sql("DELETE FROM cust01.tblBatch; DELETE FROM cust01.tblBatchType;"
        "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID, Tag) VALUES (1, 'Standard', 5, 0);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES"
        " (0, '05400000', 'Built in', 1), (1, '054X0001', 'First', 1), (2, '054Y0002', 'Untyped', NULL)");
  }
  // Waits until the query has signalled that it is done before counting rows. Columns within a row
  // are separated by tabs.
  static std::string Rows(hostrel::CDBQueryResults& results) {
    results.WaitForDoneEvent();
    std::string rows;
    for (int r = 0; r < results.NumRows(); ++r) rows += results.GetRow(r) + "\n";
    return rows;
  }
};

// Batch 2 has no type and must still be listed, with an empty type column; an inner join to the
// types would lose it.
TEST_F(BatchList, ListsEveryBatchNewestFirstWithOrWithoutAType) {
  hostrel::CDBQueryResults results;
  panelry::QueryBatchList(&results, nullptr, false, false);
  EXPECT_EQ(Rows(results),
            "2\t054Y0002\t\tUntyped\n"
            "1\t054X0001\tStandard\tFirst\n"
            "0\t05400000\tStandard\tBuilt in\n");
  EXPECT_EQ(results.NumCols(), 4);
}

// With both flags set, batch 0 drops out and three columns follow the name. For the untyped batch
// 2 they are empty, which gives the three tabs at the end of its row.
TEST_F(BatchList, RealBatchesWithTheirDesign) {
  hostrel::CDBQueryResults results;
  panelry::QueryBatchList(&results, nullptr, true, true);
  EXPECT_EQ(Rows(results),
            "2\t054Y0002\t\tUntyped\t\t\t\n"
            "1\t054X0001\tStandard\tFirst\t5\t1\tStandard\n");
  EXPECT_EQ(results.NumCols(), 7);
}

}  // namespace

TEST(ConfiguredConnection, APasswordWithSeparatorsIsQuotedWhole) {
  const auto& server = arrabel::testing::TheServer();
  const std::string dsn = arrabel::testing::Dsn();
  // Read as attributes, the password's tail would select a database that
  // does not exist, and the connection would fail. (A login of its own has
  // that password: the server checks passwords.)
  const std::string login = "panelry_quoted_" + std::to_string(getpid());
  // Roles belong to the whole server, so the process id in the name keeps test processes running
  // side by side from colliding.
  ASSERT_EQ(arrabel::testing::Psql("CREATE ROLE " + login + " LOGIN PASSWORD 'pw;DATABASE=NoSuchDb;x}y'"), 0);
  ledgerin::SetDatabaseAccount(login, "pw;DATABASE=NoSuchDb;x}y");
  ASSERT_EQ(ledgerin::ConfigureConnection(dsn, 0, 0), 1);
  ASSERT_EQ(
      ConfigureDialogs("Cust01", "05", "/data/cust01", dsn.c_str(), 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
      1);
  // The password is spelled out to pin the quoted form: braces around the whole value, and the
  // inner '}' doubled, so x}y becomes x}}y.
  EXPECT_EQ(panelry::Config().connect, "DSN=" + platform::odbc::QuoteConnectValue(dsn) +
                                           ";UID=" + platform::odbc::QuoteConnectValue(login) +
                                           ";PWD={pw;DATABASE=NoSuchDb;x}}y}");
  shared::CDatabase db;
  EXPECT_TRUE(db.OpenEx(panelry::Config().connect)) << panelry::Config().connect;
  db.Close();
  // Unquoted, the same password would have added the attribute.
  shared::CDatabase unquoted;
  // Here the value ends at the first ';', which leaves the password pw and makes DATABASE=NoSuchDb
  // an attribute of its own.
  EXPECT_FALSE(unquoted.OpenEx("DSN=" + platform::odbc::QuoteConnectValue(dsn) +
                               ";UID=" + platform::odbc::QuoteConnectValue(login) + ";PWD=pw;DATABASE=NoSuchDb;x}y"));
  arrabel::testing::Psql("DROP ROLE " + login);

  // Puts the server's own account back, in the order used by the suite set-up, for tests that run
  // later in this process.
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(dsn, 0, 0), 1);
  ConfigureDialogs("Cust01", "05", "/data/cust01", dsn.c_str(), 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
}
