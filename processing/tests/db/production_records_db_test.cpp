// Reading, inserting, updating and deleting production-tracking rows, and
// deadlines from lead days, against the harness's database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/Shared.h"
#include "processing/Processing.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;
using processing::SProcessingObject;

// Runs the statement through Psql and returns its output without the trailing newlines, so that a
// single value compares directly with a literal. Newlines between rows stay, as in "1|02\n2|01".
std::string Sql(const std::string& sql) {
  std::string out;
  // EXPECT is used because the fatal ASSERT forms need a function returning void. A failed
  // statement therefore marks the test as failed, but the function still returns whatever output
  // came back.
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Fills just the parts that identify an object and leaves the other fields as the constructor sets
// them. DatabaseName stays Cust01 even when another customer is passed, as the delete test does
// with "02".
SProcessingObject Key(int kind, int id, const std::string& customer = "01") {
  SProcessingObject o;
  o.Type = kind;
  o.NumericID = id;
  o.CustomerID = customer;
  o.DatabaseName = "Cust01";
  return o;
}

// Holds the connect string and empties the tables before each test instead of after it, so the
// rows of a failed test can still be looked at and never reach the next one.
class ProductionRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    connect_ = arrabel::testing::ConnectString();
    std::string sql;
    // Each kind has two tracking tables, so "Plate" adds deletes for tblPlateProdInfo and
    // tblPlateProcessing. The names must match what GetTypeName gives for kinds 1 to 4.
    for (const char* kind : {"Plate", "KIV", "Probe", "Batch"})
      sql += std::string("DELETE FROM kivproduction.tbl") + kind + "ProdInfo; DELETE FROM kivproduction.tbl" + kind +
             "Processing;";
    // The states go too, because the deadline test inserts fixed StateIDs. In cust01 just the
    // plate and sample tables are emptied, the two whose dates an update also writes.
    sql += "DELETE FROM kivproduction.tblStates; DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblProbe;";
    Sql(sql);
  }

  // Opens a connection of its own for each call, so the row is committed and visible to Sql when
  // it returns. Tests about transactions call InsertProdDBObj on their own connection instead. The
  // error text is copied out only when the caller passes a pointer.
  long Insert(SProcessingObject o, std::string* error = nullptr) {
    shared::CDatabase db;
    EXPECT_EQ(shared::OpenDb(db, connect_), 1);
    std::string err;
    long result = processing::InsertProdDBObj(db, o, err);
    if (error) *error = err;
    return result;
  }

  std::string connect_;
};

// Kinds 1 to 4 have a name and a table. 0 and 5 lie just outside that range on either side and
// must give empty strings for both.
TEST(ProductionKinds, TypeNamesAndTablesFollowTheKind) {
  const struct {
    int kind;
    const char* name;
    const char* table;
  } cases[] = {{1, "Plate", "tblPlate"}, {2, "KIV", "tblKIV"}, {3, "Probe", "tblProbe"},
               {4, "Batch", "tblBatch"}, {0, "", ""},          {5, "", ""}};
  for (const auto& c : cases) {
    SProcessingObject o;
    o.Type = c.kind;
    EXPECT_EQ(o.GetTypeName(), c.name) << c.kind;
    EXPECT_EQ(processing::GetTypeTable(c.kind), c.table) << c.kind;
  }
  SProcessingObject o;
  o.StateNames[7] = "Received";
  EXPECT_EQ(o.GetStateName(7), "Received");
  // Asking for a state that has no entry gives an empty name.
  EXPECT_EQ(o.GetStateName(8), "");
}

TEST_F(ProductionRecords, AnInsertedRowReadsBackWithQuotesNullsAndDates) {
  SProcessingObject o = Key(1, 42);
  // The blanks around the barcode and those after the notes are there to be trimmed: the row holds
  // "011A0042" and "it's". The quotes in the name and notes must come through unchanged.
  o.Barcode = " 011A0042 ";
  o.Name = "O'Neil's plate";
  o.Notes = "it's  ";
  o.RecState = 3;
  o.ReqState = 4;
  o.Received = "12/01/2026";
  o.Deadline = "12/06/2026";
  o.UsageCount = 2;
  o.Done = 0;
  ASSERT_EQ(Insert(o), 1);
  // None-valued ids are NULL, while a quality of 0 is a value.
  EXPECT_EQ(Sql("SELECT Barcode, Name, Notes, CurState IS NULL, Location IS NULL, Quality, CurGroupID IS NULL, "
                "QueueState IS NULL, Complete IS NULL, to_char(Received, 'YYYY-MM-DD') FROM "
                "kivproduction.tblPlateProdInfo WHERE NumericID = 42 AND CustomerID = '01'"),
            "011A0042|O'Neil's plate|it's|t|t|0|t|t|t|2026-12-01");

  // A fresh object with only the key is read, so each value checked below comes from the row. The
  // state range and state names are set beforehand because the read has to leave them alone.
  SProcessingObject read = Key(1, 42);
  read.FirstState = 3;
  read.LastState = 9;
  read.StateNames[3] = "Received";
  ASSERT_EQ(processing::GetObjectInfo(connect_.c_str(), read), 1);
  EXPECT_EQ(read.Barcode, "011A0042");
  EXPECT_EQ(read.Name, "O'Neil's plate");
  EXPECT_EQ(read.Notes, "it's");
  // CurState was stored as NULL and reads back as 0. NULL and 0 therefore look the same in the
  // object, just as a NULL Complete date reads back as an empty string.
  EXPECT_EQ(read.CurState, 0);
  EXPECT_EQ(read.RecState, 3);
  EXPECT_EQ(read.ReqState, 4);
  EXPECT_EQ(read.Received, "12/01/2026");
  EXPECT_EQ(read.Complete, "");
  EXPECT_EQ(read.Deadline, "12/06/2026");
  EXPECT_EQ(read.UsageCount, 2);
  EXPECT_EQ(read.FirstState, 3);
  EXPECT_EQ(read.LastState, 9);
  EXPECT_EQ(read.GetStateName(3), "Received");
}

TEST_F(ProductionRecords, ReadingAnObjectWithoutARowClearsWhatTheRowWouldGive) {
  SProcessingObject o = Key(2, 7);
  o.Barcode = "B";
  o.Name = "N";
  o.Notes = "x";
  o.Received = o.Complete = o.Deadline = "01/01/2026";
  // Every number that the row would supply starts at 5, so one that the read left alone would show
  // in the sum below.
  o.CurState = o.RecState = o.ReqState = o.Priority = o.SequenceID = o.TransferID = 5;
  o.Done = o.CurGroupID = o.Location = o.Quality = o.UsageCount = o.QueueState = 5;
  o.FirstState = 11;
  o.LastState = 19;
  o.Reserved = "kept";
  o.StateNames[11] = "First";
  EXPECT_EQ(processing::GetObjectInfo(connect_.c_str(), o), 0);
  // The joined text is empty only if each of the six strings was cleared.
  EXPECT_EQ(o.Barcode + o.Name + o.Notes + o.Received + o.Complete + o.Deadline, "");
  EXPECT_EQ(o.CurState + o.RecState + o.ReqState + o.Priority + o.SequenceID + o.TransferID + o.Done + o.CurGroupID +
                o.Location + o.Quality + o.UsageCount + o.QueueState,
            0);
  // The key, the state range, Reserved and the state names are not part of the row's values and
  // survive a read that finds nothing.
  EXPECT_EQ(o.Type, 2);
  EXPECT_EQ(o.NumericID, 7);
  EXPECT_EQ(o.CustomerID, "01");
  EXPECT_EQ(o.DatabaseName, "Cust01");
  EXPECT_EQ(o.FirstState, 11);
  EXPECT_EQ(o.LastState, 19);
  EXPECT_EQ(o.Reserved, "kept");
  EXPECT_EQ(o.GetStateName(11), "First");
}

TEST_F(ProductionRecords, AMissingKeyIsRefusedWithoutTouchingTheRecord) {
  // Each entry leaves out one part of the key: the kind, the id, or the customer.
  const struct {
    int kind, id;
    const char* customer;
  } keys[] = {{0, 5, "01"}, {1, 0, "01"}, {1, 5, ""}};
  for (const auto& k : keys) {
    SProcessingObject o = Key(k.kind, k.id, k.customer);
    o.Name = "untouched";
    {
      // Reading and updating report a missing key in a message box, so the expected boxes are
      // listed here, each before the call that shows it.
      BoxScript boxes;
      boxes.Expect(
          "Processing::GetObjectInfo Unable to update Production Database.\nNo ObjectID, Type or CustomerID were "
          "given.");
      EXPECT_EQ(processing::GetObjectInfo(connect_.c_str(), o), 0);
      boxes.Expect("Processing::UpdateObjectInfo Unable to update Production Database.");
      EXPECT_EQ(processing::UpdateObjectInfo(connect_.c_str(), o), 0);
    }
    EXPECT_EQ(o.Name, "untouched");
    std::string error;
    // Insert reports the same condition through its error argument instead of a box, which is why
    // it runs after the box script has gone out of scope.
    EXPECT_EQ(Insert(o, &error), 0);
    EXPECT_EQ(error,
              "Processing::InsertProdDBObj Unable to update Production Database.\nNo ObjectID, Type or CustomerID "
              "were given.");
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateProdInfo"), "0");
}

TEST_F(ProductionRecords, AKindWithoutTablesIsReportedAsADatabaseError) {
  // Kind 5 passes the key check, since neither the kind, the id nor the customer is empty, but
  // GetTypeTable gives no name for it. The statement then fails in the database.
  SProcessingObject o = Key(5, 1);
  o.Name = "kept";
  {
    BoxScript boxes;
    boxes.Expect("GetObjectInfo: ");
    EXPECT_EQ(processing::GetObjectInfo(connect_.c_str(), o), 0);
  }
  // A failed read keeps the object as it was, unlike a read that merely finds no row, which clears
  // the values.
  EXPECT_EQ(o.Name, "kept");
  std::string error;
  EXPECT_EQ(Insert(o, &error), 0);
  EXPECT_FALSE(error.empty());
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  EXPECT_EQ(processing::DeleteProdDBObj(db, "01", 5, 1), 0);
}

TEST_F(ProductionRecords, InsertRunsInTheCallersTransactionAndReportsTheDriversText) {
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  SProcessingObject o = Key(3, 9);
  std::string error;
  // The insert must not commit by itself: if it did, the rollback would leave the row behind and
  // the count would be 1.
  ASSERT_TRUE(db.BeginTrans());
  EXPECT_EQ(processing::InsertProdDBObj(db, o, error), 1);
  ASSERT_TRUE(db.Rollback());
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblProbeProdInfo"), "0");

  // Without an open transaction the insert takes effect at once, and success leaves the error text
  // empty. The second insert of the same key then fails and fills it.
  EXPECT_EQ(processing::InsertProdDBObj(db, o, error), 1);
  EXPECT_EQ(error, "");
  EXPECT_EQ(processing::InsertProdDBObj(db, o, error), 0);  // the same key again
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblProbeProdInfo"), "1");
}

TEST_F(ProductionRecords, UpdateWritesTheRowAndThePlateAndSampleDatesOnly) {
  // Plate 6 is there to catch an update that misses its key condition; its dates must stay empty.
  // The sample starts with a RecvDate so that writing NULL over it can be seen.
  Sql("INSERT INTO cust01.tblPlate (NumericID, Name) VALUES (5, 'p'), (6, 'other');"
      "INSERT INTO cust01.tblProbe (NumericID, Name, RecvDate) VALUES (5, 's', '2020-01-01');");
  for (int kind : {1, 2, 3, 4}) {
    SProcessingObject o = Key(kind, 5);
    o.Barcode = "ORIG";
    ASSERT_EQ(Insert(o), 1);
    const std::string table = "kivproduction.tbl" + o.GetTypeName() + "ProdInfo";
    // Priority is set by SQL to 3 and then to 9 in the object, so the 3 read back below proves
    // that the update skips the column.
    Sql("UPDATE " + table + " SET Priority = 3");  // no export writes it
    o.Barcode = "CHANGED";
    o.Priority = 9;
    o.Name = "D'Arcy";
    o.CurState = 12;
    o.Location = 4;
    o.Quality = 0;
    o.Done = 1;
    o.SequenceID = 8;
    // A TransferID of 0 is written as NULL, whereas the Quality of 0 set above is written as 0.
    o.TransferID = 0;
    o.Complete = "03/04/2026";
    // Only the sample gets an empty Received, which must replace its 2020 date by NULL. The plate
    // gets a real one and shows it as RecvDate.
    o.Received = kind == 3 ? "" : "03/01/2026";
    ASSERT_EQ(processing::UpdateObjectInfo(connect_.c_str(), o), 1) << kind;
    // Barcode and Priority are never written back.
    EXPECT_EQ(Sql("SELECT Barcode, Priority, Name, CurState, Location, Quality, Done, SequenceID, TransferID IS NULL, "
                  "to_char(Complete, 'MM/DD/YYYY') FROM " +
                  table + " WHERE NumericID = 5"),
              "ORIG|3|D'Arcy|12|4|0|1|8|t|03/04/2026")
        << kind;
  }
  // Complete ends up in GenerationDate and Received in RecvDate of the customer's table. The line
  // "6||" is the other plate with both dates still NULL.
  EXPECT_EQ(Sql("SELECT NumericID, to_char(GenerationDate, 'MM/DD/YYYY'), to_char(RecvDate, 'MM/DD/YYYY') FROM "
                "cust01.tblPlate ORDER BY NumericID"),
            "5|03/04/2026|03/01/2026\n6||");
  // An empty date is written as NULL.
  EXPECT_EQ(Sql("SELECT to_char(GenerationDate, 'MM/DD/YYYY'), RecvDate IS NULL FROM cust01.tblProbe"), "03/04/2026|t");
}

TEST_F(ProductionRecords, UpdatingAnObjectWithoutARowFailsAndChangesNothing) {
  // The plate exists in the customer's table but has no tracking row, so a GenerationDate written
  // despite the failure would show up at the end.
  Sql("INSERT INTO cust01.tblPlate (NumericID, Name) VALUES (77, 'p')");
  for (int kind : {2, 1}) {
    SProcessingObject o = Key(kind, 77);
    o.Name = "ghost";
    o.Complete = "03/04/2026";
    BoxScript boxes;
    boxes.Expect("Processing::UpdateObjectInfo The object has no production-tracking row.");
    EXPECT_EQ(processing::UpdateObjectInfo(connect_.c_str(), o), 0) << kind;
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProdInfo"), "0");
  EXPECT_EQ(Sql("SELECT GenerationDate IS NULL FROM cust01.tblPlate"), "t");
}

TEST_F(ProductionRecords, AFailedUpdateRollsBackTheObjectRowAndSaysSo) {
  Sql("INSERT INTO cust01.tblPlate (NumericID, Name) VALUES (5, 'p')");
  SProcessingObject o = Key(1, 5);
  ASSERT_EQ(Insert(o), 1);
  o.Complete = "03/04/2026";
  // The overlong name makes the tracking update fail, while the Complete date alone would have
  // been acceptable for the plate. Both writes have to stand or fall together.
  o.Name = std::string(81, 'x');  // longer than the column takes
  BoxScript boxes;
  boxes.Expect("Database Error: ");
  EXPECT_EQ(processing::UpdateObjectInfo(connect_.c_str(), o), 0);
  EXPECT_EQ(Sql("SELECT GenerationDate IS NULL FROM cust01.tblPlate"), "t");
}

TEST_F(ProductionRecords, TheRecordStoredOnTheCallersConnectionIsUndoneByItsRollback) {
  Sql("INSERT INTO cust01.tblPlate (NumericID, Name) VALUES (5, 'p')");
  SProcessingObject o = Key(1, 5);
  ASSERT_EQ(Insert(o), 1);
  o.CurState = 12;
  o.Complete = "03/04/2026";
  // Sql does not use the connection db, so this sees only what that connection has committed. NULL
  // is shown as "-", which makes an untouched pair read "-|-".
  const auto stored = [] {
    return Sql(
        "SELECT coalesce(I.CurState::text, '-') || '|' || coalesce(to_char(P.GenerationDate, 'MM/DD/YYYY'), '-') FROM "
        "kivproduction.tblPlateProdInfo I, cust01.tblPlate P WHERE I.NumericID = 5 AND P.NumericID = 5");
  };
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  // The rollback pass comes first because it must leave the rows as they were; the commit pass
  // then starts from the same "-|-" with the same object.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    // No box is expected here: StoreObjectInfo hands its message to the caller through the error
    // argument, and the check at the end of the loop confirms that none was shown.
    BoxScript boxes;
    std::string error;
    ASSERT_TRUE(db.BeginTrans());
    EXPECT_EQ(processing::StoreObjectInfo(db, o, error), 1) << error;
    EXPECT_EQ(stored(), "-|-");  // not seen outside the transaction before its end
    ASSERT_TRUE(commit ? db.CommitTrans() : db.Rollback());
    EXPECT_EQ(stored(), commit ? "12|03/04/2026" : "-|-");
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

TEST_F(ProductionRecords, TheRecordStoredOnTheCallersConnectionTellsWhyItFailed) {
  Sql("INSERT INTO cust01.tblPlate (NumericID, Name) VALUES (5, 'p')");
  ASSERT_EQ(Insert(Key(1, 5)), 1);
  SProcessingObject tooLong = Key(1, 5);
  tooLong.Name = std::string(81, 'x');
  // The result tells two failures apart: -1 when the key is incomplete or no tracking row exists,
  // and 0 when the database refuses the statement.
  const struct {
    const char* what;
    SProcessingObject object;
    int result;
    std::string error;  // its start
  } cases[] = {
      {"no key", Key(1, 0), -1, "Processing::UpdateObjectInfo Unable to update Production Database."},
      {"no tracking row", Key(1, 6), -1, "Processing::UpdateObjectInfo The object has no production-tracking row."},
      {"a value the column refuses", tooLong, 0, "ERROR"},
  };
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoxScript boxes;
    std::string error;
    ASSERT_TRUE(db.BeginTrans());
    EXPECT_EQ(processing::StoreObjectInfo(db, c.object, error), c.result);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the text may differ, as the database's wording does.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // PostgreSQL refuses further statements in a transaction after an error, so each case ends its
    // own before the next one begins.
    db.Rollback();
    EXPECT_TRUE(boxes.Shown().empty());
  }
  EXPECT_EQ(Sql("SELECT Name FROM kivproduction.tblPlateProdInfo"), "");
}

TEST_F(ProductionRecords, DeleteRemovesTheValuesAndTheRowOfThatObjectOnly) {
  ASSERT_EQ(Insert(Key(4, 1)), 1);
  ASSERT_EQ(Insert(Key(4, 2)), 1);
  ASSERT_EQ(Insert(Key(4, 1, "02")), 1);
  // Object 1 of customer 01 has two values. The rows for object 2 and for customer 02 each differ
  // from it in one part of the key, so a delete that ignores either part removes too much.
  Sql("INSERT INTO kivproduction.tblBatchProcessing (NumericID, CustomerID, AttributeID, Value) VALUES "
      "(1, '01', 1, 'a'), (1, '01', 2, 'b'), (2, '01', 1, 'c'), (1, '02', 1, 'd')");
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  // A kind of 0, an empty customer and a null customer are each refused with 0, and all four
  // values are still there afterwards.
  EXPECT_EQ(processing::DeleteProdDBObj(db, "01", 0, 1), 0);
  EXPECT_EQ(processing::DeleteProdDBObj(db, "", 4, 1), 0);
  EXPECT_EQ(processing::DeleteProdDBObj(db, nullptr, 4, 1), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblBatchProcessing"), "4");

  EXPECT_EQ(processing::DeleteProdDBObj(db, "01", 4, 1), 1);
  EXPECT_EQ(Sql("SELECT NumericID, CustomerID FROM kivproduction.tblBatchProdInfo ORDER BY 1, 2"), "1|02\n2|01");
  EXPECT_EQ(Sql("SELECT Value FROM kivproduction.tblBatchProcessing ORDER BY 1"), "c\nd");

  // A connection that was never opened gives the result 0 as well.
  shared::CDatabase closed;
  EXPECT_EQ(processing::DeleteProdDBObj(closed, "01", 4, 2), 0);
}

TEST_F(ProductionRecords, TheDeadlineIsTheBaseDatePlusTheStatesLeadDays) {
  Sql("INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES "
      "(10, 1, 'Received', 1, 5), (11, 1, 'Open', 2, NULL), (20, 2, 'Slide', 1, 3)");
  const std::string c = connect_;
  std::string deadline = "stale";
  EXPECT_EQ(processing::GetObjectLeadTime(c.c_str(), 1, 10, "12/30/2026", deadline), 5);
  // Five days from 12/30/2026 pass the end of the month and the year: 12/31, 01/01, 01/02, 01/03,
  // 01/04.
  EXPECT_EQ(deadline, "01/04/2027");
  // Without a base date the count starts today, which may turn meanwhile.
  const std::string before = Sql("SELECT to_char(current_date + 5, 'MM/DD/YYYY')");
  EXPECT_EQ(processing::GetObjectLeadTime(c.c_str(), 1, 10, "", deadline), 5);
  EXPECT_THAT(deadline, ::testing::AnyOf(before, Sql("SELECT to_char(current_date + 5, 'MM/DD/YYYY')")));
  const struct {
    int kind, state;
  } none[] = {{1, 11}, {1, 20}, {1, 99}};  // no lead days, another kind's state, no state
  for (const auto& n : none) {
    // The text is reset for each case, so the empty result shows that the function cleared it and
    // did not just leave it unset.
    deadline = "stale";
    EXPECT_EQ(processing::GetObjectLeadTime(c.c_str(), n.kind, n.state, "12/30/2026", deadline), -1) << n.state;
    EXPECT_EQ(deadline, "");
  }
  BoxScript boxes;
  boxes.Expect("GetObjectLeadTime::");
  // A base date that is not a plain date gives an error box, the same -1 as a state without lead
  // days, and an empty deadline.
  EXPECT_EQ(processing::GetObjectLeadTime(c.c_str(), 1, 10, "12/30/2026') --", deadline), -1);
  EXPECT_EQ(deadline, "");
}

}  // namespace
