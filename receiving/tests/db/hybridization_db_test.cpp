// Hybridization orders on the test database: placing, undoing and
// cancelling with the array's states, the store's negated ids, and the
// transaction of several orders against a recording request queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Automation.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/RequestQueue.h"
#include "receiving/tests/AcceptingQueue.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"

namespace {

namespace au = platform::automation;
using arrabel::testing::BoxScript;
using receiving::HybOrderTransaction;
using receiving::Hybridization;
using receiving_test::Sql;

// Own arrays 11 and 12, store arrays 120 and 121 (each also at the other
// laboratory, which must keep its rows), own samples 31/32 with deadlines,
// store samples 41/42/43 without.
class Orders : public receiving_test::ReceivingDb {
 protected:
  // The base set-up must run first: it empties the tables these rows go into. Arrays 11 and 120
  // also exist under customer "06" in the same states, so a statement that forgot the customer
  // shows up as a changed "06" row. Sample 31 of "06" carries the later deadline 2027-03-01, which
  // would surface in the commit date if deadlines were read by id alone.
  void SetUp() override {
    ReceivingDb::SetUp();
    Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode) VALUES (11, '05K00011'), (12, '05K00012');"
        "INSERT INTO kivstore.tblKIV (NumericID, Barcode, Class) VALUES (120, '02K00120', 5), (121, '02K00121', 5);"
        "INSERT INTO kivstore.tblProbe (NumericID, Barcode) VALUES (41, '02P00041'), (42, '02P00042'),"
        " (43, '02P00043');"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, CurState, ReqState) VALUES"
        " ('05', 11, 24, 23), ('05', 12, 24, 23), ('02', 120, 24, 23), ('02', 121, 24, 23),"
        " ('06', 11, 24, 23), ('06', 120, 24, 23);"
        "INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Deadline) VALUES"
        " ('05', 31, '2026-12-20'), ('05', 32, '2026-12-24'), ('06', 31, '2027-03-01'),"
        " ('02', 41, NULL), ('02', 42, NULL), ('02', 43, NULL)");
  }

  // Fills an order in memory, always for customer "05"; no row changes until a test writes it,
  // places it or adds it to a transaction.
  static Hybridization Order(const char* kivCustomer, int kivId, const char* probeCustomer, int probe1, int probe2) {
    Hybridization h;
    h.SetOrderCustomer("05");
    h.SetKivCustomer(kivCustomer);
    h.SetProbeCustomer(probeCustomer);
    h.SetKivID(kivId);
    h.SetProbeID(1, probe1);
    h.SetProbeID(2, probe2);
    h.SetOrderedBy(7);
    return h;
  }

  // The nullable columns are coalesced because one NULL operand makes a whole SQL concatenation
  // NULL. Without a matching row the text is empty, which the tests use as "no order". The id is
  // the one the order row holds, so a store array is asked for negated, such as -120.
  static std::string Row(int kivId) {
    return Sql(
        "SELECT CustomerID || ':' || Probe1ID || ':' || Probe2ID || ':' || coalesce(to_char(CommitDate, "
        "'MM/DD/YYYY'), 'null') || ':' || coalesce(OrderHybID::text, 'null') || ':' || coalesce(RefHybID::text, "
        "'null') || ':' || coalesce(Contact, 'null') FROM kivproduction.tblHybridization WHERE KIVID = " +
        std::to_string(kivId));
  }

  // Takes customer and id together, since ids repeat between customers. The id is the array's own,
  // so store array 120 is asked for as "02", 120 although its order row says -120. The last part
  // tells whether a receipt date is set, not which one.
  static std::string State(const char* customer, int id) {
    return Sql(
        "SELECT CurState || ':' || coalesce(ReqState::text, 'null') || ':' || (Received IS NOT NULL) FROM "
        "kivproduction.tblKIVProdInfo WHERE CustomerID = '" +
        std::string(customer) + "' AND NumericID = " + std::to_string(id));
  }
};

TEST_F(Orders, PlacedOrdersWriteTheRowAndHybOrderStateAndUndoReturnsTheArrayToReady) {
  struct Case {
    const char* name;
    const char* kivCustomer;
    int kivId;
    const char* probeCustomer;
    int probe1, probe2, orderHybId;
    int rowKivId;
    const char* row;  // customer:probe1:probe2:commit date:order hyb id:ref hyb id:contact
  } cases[] = {
      {"own array and samples: the latest deadline", "05", 11, "05", 31, 32, 0, 11,
       "05:31:32:12/24/2026:null:null:O'Hara"},
      {"store array and samples: ids negated, store deadlines NULL", "02", 120, "02", 41, 42, 77, -120,
       "05:-41:-42:null:77:77:O'Hara"},
      {"a missing sample: no deadline", "05", 12, "05", 31, 0, 0, 12, "05:31:0:null:null:null:O'Hara"},
  };
  // The cases share one database, and each ends with an undo that is checked, so the next starts
  // from unchanged rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hybridization h = Order(c.kivCustomer, c.kivId, c.probeCustomer, c.probe1, c.probe2);
    // Zero stands for no order id and is stored as NULL; the 77 of the store case lands in both
    // the order and the reference column.
    h.SetOrderHybID(c.orderHybId);
    // The blanks around the name must be trimmed and the apostrophe must survive the SQL text,
    // giving O'Hara in the row.
    h.SetContact(" O'Hara ");
    ASSERT_EQ(h.OrderHyb(), 1);
    EXPECT_EQ(Row(c.rowKivId), c.row);
    // The production row is the array's own: the store's id as held.
    EXPECT_EQ(State(c.kivCustomer, c.kivId), "23:6:true");
    // Undo runs on the same object that placed the order. It has to remove the row and also turn
    // 23:6:true back into 24:23:false, clearing the receipt date.
    ASSERT_EQ(h.UndoOrderHyb(), 1);
    EXPECT_EQ(Row(c.rowKivId), "");
    EXPECT_EQ(State(c.kivCustomer, c.kivId), "24:23:false");
  }
  EXPECT_EQ(State("06", 11), "24:23:false");
  EXPECT_EQ(State("06", 120), "24:23:false");
  // An object that never had an order set counts as successfully undone.
  Hybridization nothing;
  EXPECT_EQ(nothing.UndoOrderHyb(), 1);
}

// Array 99 has no row in tblKIVProdInfo, so its state cannot be moved. Placing must then fail as a
// whole, as an order row without a state change would be left over.
TEST_F(Orders, AnOrderWhoseArrayHasNoProductionRowLeavesNoRowBehind) {
  Hybridization h = Order("05", 99, "05", 31, 32);
  EXPECT_EQ(h.OrderHyb(), 0);
  EXPECT_EQ(Row(99), "");
}

TEST_F(Orders, ARewriteThatFailsKeepsTheOrderThatWasThere) {
  Hybridization h = Order("05", 11, "05", 31, 32);
  h.SetContact("first");
  // Writing alone already works out the commit date: of the deadlines 12/20 and 12/24 the later
  // one is stored, as the last check shows.
  ASSERT_EQ(h.WriteHybridization(), 1);
  // A contact longer than the column: the insert fails after the delete.
  h.SetContact(std::string(300, 'x'));
  EXPECT_EQ(h.WriteHybridization(), 0);
  // The first contact is still there, so the delete was undone together with the failed insert.
  EXPECT_EQ(Row(11), "05:31:32:12/24/2026:null:null:first");
}

TEST_F(Orders, ReadingAnOrderGivesItsFieldsAndAMissingOneKeepsTheIds) {
  Hybridization h = Order("05", 11, "05", 31, 32);
  h.SetNotes("n1");
  h.SetOrderedBarcode("05T00001");
  h.SetOrderHybID(5);
  ASSERT_EQ(h.WriteHybridization(), 1);
  Hybridization read;
  ASSERT_EQ(read.ReadHybridization("05", 11), 1);
  EXPECT_EQ(read.Probe1ID, 31);
  EXPECT_EQ(read.Probe2ID, 32);
  EXPECT_EQ(read.GetNotes(), "n1");
  EXPECT_EQ(read.GetOrderedBarcode(), "05T00001");
  EXPECT_EQ(read.OrderHybID, 5);
  // Reading fills in the customer's record with its database name, not just the id.
  EXPECT_EQ(read.OrderCustomer.DatabaseName, "Cust01");
  // A read that finds nothing returns 0 but leaves the requested customer and id in the object, so
  // a caller can go on to fill in a new order.
  Hybridization missing;
  EXPECT_EQ(missing.ReadHybridization("05", 12), 0);
  EXPECT_EQ(missing.KivID, 12);
  EXPECT_EQ(missing.GetKivCustomerID(), "05");
  // The satellite of every row of one order, the barcode quote-doubled.
  EXPECT_EQ(Hybridization::UpdateOrderSatellite("05T00001", 3), 1);
  // With its quotes doubled this text is one barcode that matches no row, and updating no rows
  // still returns 1. Taken as SQL, its condition would hold for every row and the satellite would
  // become 9 instead of 3.
  EXPECT_EQ(Hybridization::UpdateOrderSatellite("x' OR ''='", 9), 1);
  EXPECT_EQ(Sql("SELECT SatelliteID FROM kivproduction.tblHybridization"), "3");
}

class Cancel : public Orders {
 protected:
  // Relies on the rows of the base set-up. The UPDATE names no customer, so array 11 of "06" and
  // array 120 of "06" are put in the ordered state too and can reveal a cancel that reaches too
  // far.
  void SetUp() override {
    Orders::SetUp();
    // The customer's copy -120 of store array 120, ordered.
    Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode) VALUES (-120, '02K00120');"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23, ReqState = 6 WHERE NumericID IN (11, 120);"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, CurState, ReqState) VALUES"
        " ('05', -120, 23, 6), ('06', -120, 23, 6);"
        "INSERT INTO kivproduction.tblKIVProcessing (CustomerID, NumericID, AttributeID, Value) VALUES"
        " ('05', -120, 1, 'a'), ('06', -120, 1, 'b');"
        "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID) VALUES ('05', -120), ('05', 11),"
        " ('06', -120), ('06', 11)");
  }
  // Five tables in one text, parted by bars: orders, production states as current/requested,
  // processing rows, store arrays with their class, and the customer's arrays. Each list is sorted
  // so that texts compare exactly. A table with no rows would make its list, and with it the whole
  // text, NULL.
  static std::string World() {
    return Sql(
        "SELECT (SELECT string_agg(CustomerID || KIVID, ',' ORDER BY CustomerID, KIVID) FROM "
        "kivproduction.tblHybridization) || ' | ' || (SELECT string_agg(CustomerID || NumericID || '=' || CurState || "
        "'/' || coalesce(ReqState::text, '-'), ',' ORDER BY CustomerID, NumericID) FROM kivproduction.tblKIVProdInfo) "
        "|| ' | ' || (SELECT string_agg(CustomerID || NumericID, ',' ORDER BY CustomerID) FROM "
        "kivproduction.tblKIVProcessing) || ' | ' || (SELECT string_agg(NumericID || '=' || coalesce(Class::text, "
        "'-'), ',' ORDER BY NumericID) FROM kivstore.tblKIV) || ' | ' || (SELECT string_agg(NumericID::text, ',' "
        "ORDER BY NumericID) FROM cust01.tblKIV)");
  }
};

TEST_F(Cancel, CancellingChangesOnlyTheOrderingCustomersRowsAndReturningMovesTheArrayBack) {
  const std::string before = World();
  ASSERT_EQ(before,
            "05-120,0511,06-120,0611 | 02120=23/6,02121=24/23,05-120=23/6,0511=23/6,0512=24/23,06-120=23/6,"
            "0611=23/6,06120=23/6 | 05-120,06-120 | 120=5,121=5 | -120,11,12");
  // The second case runs on what the first left, so its expected text already holds 0511=24/- and
  // lacks order 0511. Returning -120 removes the customer's order, production, processing and
  // array rows, then finds the store's array by the positive id: 02120 goes from 23/6 to 24/- and
  // its class from 5 to 0.
  struct Case {
    const char* name;
    int kivId;
    int returnToStore;
    const char* after;
  } cases[] = {
      {"kept by the customer", 11, 0,
       "05-120,06-120,0611 | 02120=23/6,02121=24/23,05-120=23/6,0511=24/-,0512=24/23,06-120=23/6,0611=23/6,"
       "06120=23/6 | 05-120,06-120 | 120=5,121=5 | -120,11,12"},
      {"returned to the store", -120, 1,
       "06-120,0611 | 02120=24/-,02121=24/23,0511=24/-,0512=24/23,06-120=23/6,0611=23/6,06120=23/6 | 06-120 | "
       "120=0,121=5 | 11,12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hybridization h;
    h.SetKivCustomer("05");
    EXPECT_EQ(h.CancelHybOrder(c.kivId, c.returnToStore), Hybridization::kCancelDone);
    EXPECT_EQ(World(), c.after);
  }
}

// The trigger refuses the update of the store's array, which a return needs. The equal texts
// before and after show that the earlier changes are rolled back with it. The next test's set-up
// drops the trigger.
TEST_F(Cancel, ACancelThatFailsInItsThirdStatementChangesNothing) {
  Sql("CREATE OR REPLACE FUNCTION kivstore.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
      "'refused'; END $$;"
      "CREATE TRIGGER refuse BEFORE UPDATE ON kivstore.tblKIV FOR EACH ROW EXECUTE FUNCTION kivstore.refuse()");
  const std::string before = World();
  Hybridization h;
  h.SetKivCustomer("05");
  // The script has to stand before the call, which reports the database error in a message box.
  BoxScript boxes;
  boxes.Expect("Database Error: ");
  EXPECT_EQ(h.CancelHybOrder(-120, 1), Hybridization::kCancelDatabaseError);
  EXPECT_EQ(World(), before);
}

TEST_F(Cancel, WithoutACustomerOrAConnectionNothingIsCancelledAndTheResultSaysSo) {
  const std::string before = World();
  Hybridization h;
  EXPECT_EQ(h.CancelHybOrder(11, 0), Hybridization::kCancelNotPossible);
  // The account takes effect through the ConfigureConnection after it, in the same order as in the
  // suite's set-up.
  ledgerin::SetDatabaseAccount("nobody", "wrong");
  ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
  // With the customer now given, only the failing connection can account for the second result.
  h.KivCustomer.CustomerID = "05";
  const int result = h.CancelHybOrder(11, 0);
  // The suite sets its account once, not before each test, so it is put back here before anything
  // is checked; tests that follow would otherwise connect as the wrong user.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
  EXPECT_EQ(result, Hybridization::kCancelNotPossible);
  EXPECT_EQ(World(), before);
}

// --- The transaction and the request queue ---

class Transaction : public Orders {
 protected:
  // Registered anew for each test because one of them puts the system's own queue back under the
  // ProgID. This also empties the log and clears a failure asked for earlier.
  void SetUp() override {
    Orders::SetUp();
    receiving_test::UseAcceptingQueue();
  }
  // Three orders: store array 121 with store samples 42 and 41, store array
  // 120 with own samples, own array 11 with store samples 41 (again) and 43.
  static void PlaceThree(HybOrderTransaction& t) {
    Hybridization a = Order("02", 121, "02", 42, 41);
    a.SetProbeFromStore(1, 1);
    a.SetProbeFromStore(2, 1);
    ASSERT_EQ(t.AddOrder(a, 1), 1);
    Hybridization b = Order("02", 120, "05", 31, 32);
    ASSERT_EQ(t.AddOrder(b, 1), 1);
    Hybridization c = Order("05", 11, "02", 41, 43);
    c.SetProbeFromStore(1, 1);
    c.SetProbeFromStore(2, 1);
    ASSERT_EQ(t.AddOrder(c, 0), 1);
    ASSERT_EQ(t.GetCount(), 3);
  }
  static std::string States() {
    return Sql(
        "SELECT string_agg(CustomerID || NumericID || '=' || CurState, ',' ORDER BY CustomerID, NumericID) "
        "FROM kivproduction.tblKIVProdInfo WHERE CustomerID <> '06'");
  }
};

TEST_F(Transaction, ThreeOrdersAreMovedByAnExportThenAnImportOfTheStoreObjectsArraysFirstIdsAscending) {
  HybOrderTransaction t;
  PlaceThree(t);
  // Each store object is put as kind, id and barcode, closed by call 19. Sample 41 appears once
  // although two orders use it, and the ids are the store's positive ones, not the negated ones of
  // the order rows.
  const std::vector<std::string> items = {"6=KIV",      "7=120",      "8=02K00120", "call 19",    "6=KIV",
                                          "7=121",      "8=02K00121", "call 19",    "6=Probe",    "7=41",
                                          "8=02P00041", "call 19",    "6=Probe",    "7=42",       "8=02P00042",
                                          "call 19",    "6=Probe",    "7=43",       "8=02P00043", "call 19"};
  std::vector<std::string> expected = {"call 18", "2=Store Room", "3=02", "4=KIVStore", "11=1",
                                       "12=1",    "16=E",         "13=0", "14=",        "call 17"};
  expected.insert(expected.end(), items.begin(), items.end());
  // The import names the customer's place and database where the export named the store's. Its
  // direction (16) is put after 13 and 14, while the export puts it before them; the log is
  // compared entry by entry, so that order counts.
  for (const char* s : {"2=Lab A", "3=05", "4=Cust01", "11=1", "12=1", "13=0", "14=", "16=I", "call 17"})
    expected.push_back(s);
  expected.insert(expected.end(), items.begin(), items.end());
  expected.push_back("call 22");
  ASSERT_EQ(t.CommitTransaction(), 1);
  EXPECT_EQ(receiving_test::AcceptingQueue::log, expected);
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_TRUE(t.StoreItems().empty());
  // Committing empties the transaction but keeps the order rows. Array 12 was not ordered and
  // stays at 24.
  EXPECT_EQ(Sql("SELECT string_agg(KIVID::text, ',' ORDER BY KIVID) FROM kivproduction.tblHybridization"),
            "-121,-120,11");
  EXPECT_EQ(States(), "02120=23,02121=23,0511=23,0512=24");
}

TEST_F(Transaction, AFailedSubmissionKeepsTheOrdersAndUndoingThemReturnsEveryArray) {
  receiving_test::AcceptingQueue::failSubmit = true;
  HybOrderTransaction t;
  PlaceThree(t);
  EXPECT_EQ(t.CommitTransaction(), 0);  // a failed submission shows nothing
  EXPECT_EQ(t.GetCount(), 3);
  // Two arrays and three different samples: the repeated sample 41 counts once. Keeping orders and
  // items after the failure is what lets the undo below work.
  EXPECT_EQ(t.StoreItems().size(), 5u);
  EXPECT_EQ(t.UndoTransaction(), 1);
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblHybridization"), "0");
  EXPECT_EQ(States(), "02120=24,02121=24,0511=24,0512=24");
}

TEST_F(Transaction, OrdersWithoutStoreObjectsCommitWithoutTheQueue) {
  HybOrderTransaction t;
  Hybridization own = Order("05", 11, "05", 31, 32);
  ASSERT_EQ(t.AddOrder(own, 0), 1);
  EXPECT_EQ(t.CommitTransaction(), 1);
  // No store object means no request, so the queue is not called at all, not even to reset it.
  EXPECT_TRUE(receiving_test::AcceptingQueue::log.empty());
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(Row(11), "05:31:32:12/24/2026:null:null:null");
}

TEST_F(Transaction, AnOrderMarkedFromTheStoreWhoseArrayIsNotTheStoresIsTakenBack) {
  HybOrderTransaction t;
  Hybridization own = Order("05", 11, "05", 31, 32);
  // The order itself is valid; the wrong store mark makes AddOrder fail. The checks below show
  // that neither a row nor a changed state remains.
  EXPECT_EQ(t.AddOrder(own, 1), 0);
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(Row(11), "");
  EXPECT_EQ(State("05", 11), "24:23:false");
}

TEST_F(Transaction, TheStandInRefusesTheMoveWithItsReasonAndTheOrdersStay) {
  // Replaces the accepting queue under the same ProgID, so it must come before the commit.
  receiving_test::RegisterLibrary("Receiving");
  HybOrderTransaction t;
  PlaceThree(t);
  BoxScript boxes;
  boxes.Expect("Could not add export request to queue.  store transfer is not installed");
  EXPECT_EQ(t.CommitTransaction(), 0);
  EXPECT_EQ(t.GetCount(), 3);
  // Undone explicitly, because a transaction destroyed with orders shows a message that this
  // script does not expect.
  EXPECT_EQ(t.UndoTransaction(), 1);
}

TEST_F(Transaction, ATransactionDestroyedWithOrdersUndoesThemAfterSayingSo) {
  {
    // Declared before the transaction and therefore destroyed after it, so the script is still in
    // place when the destructor shows its message. The inner block ends the transaction before the
    // rows are counted.
    BoxScript boxes;
    boxes.Expect("This will undo all previous hyb orders");
    HybOrderTransaction t;
    PlaceThree(t);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblHybridization"), "0");
}

}  // namespace
