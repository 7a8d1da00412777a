// Change stamps on the server: the round trip of reading, checking and
// setting a stamp, two editors of one object, release marks and the
// information about who changed an object.

#include <chrono>
#include <future>
#include <thread>

#include "LedgerFixture.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;

namespace odbc = platform::odbc;

namespace {

// Checks the stamp that guards an object against two people changing it at once. An editor reads
// the stamp, holds it while working and hands it back to UpdateTimestamp, which sets a new one
// only if the row still carries the held stamp or the caller forces it. Separate connections play
// the separate editors, and Begin and End bracket their transactions. Each test uses row numbers
// of its own in a table that SetUp empties.
const char* kDb = "Cust01";
const char* kTable = "tblPlateStats";

class Stamps : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // The flag is shared by the whole program, so its value is kept here and put back in TearDown.
    saved_ = shared::gbOracle.load();
    shared::gbOracle = 0;
    Sql("DELETE FROM Cust01.tblPlateStats");
  }
  void TearDown() override {
    shared::gbOracle = saved_;
    LedgerTest::TearDown();
  }

  // ODBC has no call to begin a transaction: with auto-commit off, the next statement starts one.
  static void Begin(SQLHDBC dbc) {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  }
  // The transaction must be ended first, because switching auto-commit on commits whatever is
  // still open, even work meant to be rolled back.
  static void End(SQLHDBC dbc, bool commit) {
    SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  // Stamps are compared to the millisecond; the next stamp must differ.
  static void NextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

  int saved_ = 0;
};

}  // namespace

TEST_F(Stamps, ObjectWithoutStampGetsOneOnItsFirstUpdate) {
  CTimestamp held;
  // There is no row 101 yet. The call still returns 1, as the read itself worked, and the empty
  // stamp says that nothing was found.
  ASSERT_EQ(GetTimestamp(kDb, kTable, "101", held), 1);
  EXPECT_TRUE(held.IsEmpty());
  odbc::Handle dbc = ledgertest::Connect();
  CTimestamp now;
  EXPECT_EQ(UpdateTimestamp(dbc.get(), kDb, kTable, "101", held, now, 0), kStampOk);
  EXPECT_FALSE(now.IsEmpty());
  EXPECT_EQ(now.updatedBy, 7);
  // A column that is null in the row comes back as -1. The row made by this first update has no
  // creator, unlike one made by InsertTimestamp.
  EXPECT_EQ(now.createdBy, -1);  // updater and time only
  EXPECT_EQ(now.tag, 0);
  EXPECT_EQ(Sql("SELECT UpdatedBy, CreatedTime IS NULL FROM Cust01.tblPlateStats WHERE NumericID = 101"), "7|t");
  // What GetTimestamp reads now is the stamp the update handed back.
  CTimestamp again;
  ASSERT_EQ(GetTimestamp(kDb, kTable, "101", again), 1);
  EXPECT_TRUE(again == now);
}

TEST_F(Stamps, InsertReadsTheNewRowBack) {
  odbc::Handle dbc = ledgertest::Connect();
  CTimestamp s;
  ASSERT_EQ(InsertTimestamp(dbc.get(), kDb, kTable, "102", 1, s), 1);
  EXPECT_EQ(s.createdBy, 7);
  EXPECT_EQ(s.updatedBy, 7);
  EXPECT_EQ(s.customerSite, -1);
  EXPECT_EQ(s.currentRelease, -1);
  EXPECT_EQ(s.createdTime, s.updatedTime);
  EXPECT_LE(s.updatedTime.size(), 24u);
  EXPECT_EQ(InsertTimestamp(dbc.get(), kDb, kTable, "102", 1, s), 0);  // the row exists
}

TEST_F(Stamps, SecondEditorOfTheSameObjectIsToldOfTheChange) {
  odbc::Handle first = ledgertest::Connect(), second = ledgertest::Connect();
  CTimestamp created;
  ASSERT_EQ(InsertTimestamp(first.get(), kDb, kTable, "103", 1, created), 1);
  CTimestamp heldByFirst, heldBySecond, s1, s2;
  ASSERT_EQ(GetTimestamp(kDb, kTable, "103", heldByFirst), 1);
  ASSERT_EQ(GetTimestamp(kDb, kTable, "103", heldBySecond), 1);
  // Without the pause the first editor's new stamp could equal the held one, and the second
  // editor's check would see no change.
  NextTick();

  Begin(first.get());
  EXPECT_EQ(UpdateTimestamp(first.get(), kDb, kTable, "103", heldByFirst, s1, 0), kStampOk);
  End(first.get(), true);
  EXPECT_TRUE(s1 != heldByFirst);

  Begin(second.get());
  EXPECT_EQ(UpdateTimestamp(second.get(), kDb, kTable, "103", heldBySecond, s2, 0), kStampChanged);
  // A refused update hands back the stamp now in the row, here the one set by the first editor.
  EXPECT_TRUE(s2 == s1);  // nothing was updated
  End(second.get(), false);

  NextTick();
  Begin(second.get());
  // The held stamp is still the outdated one. The last argument 1 overrides the check, where 0
  // above refused.
  EXPECT_EQ(UpdateTimestamp(second.get(), kDb, kTable, "103", heldBySecond, s2, 1), kStampOk);
  End(second.get(), true);
  EXPECT_TRUE(s2 != s1);
}

TEST_F(Stamps, EditorWaitingOnTheFirstEditorsLockIsToldOfTheChange) {
  odbc::Handle first = ledgertest::Connect(), second = ledgertest::Connect();
  CTimestamp created, s1;
  ASSERT_EQ(InsertTimestamp(first.get(), kDb, kTable, "104", 1, created), 1);
  NextTick();
  // The first editor's update keeps the row locked until End is called for it below.
  Begin(first.get());
  ASSERT_EQ(UpdateTimestamp(first.get(), kDb, kTable, "104", created, s1, 0), kStampOk);
  // The second editor reads the row before the first commits and then waits
  // on its lock.
  auto secondResult = std::async(std::launch::async, [&] {
    CTimestamp s2;
    Begin(second.get());
    int r = UpdateTimestamp(second.get(), kDb, kTable, "104", created, s2, 0);
    End(second.get(), r == kStampOk);
    return r;
  });
  // Still running after 300 ms means that the second update is held up by the lock and has not
  // answered from the old row.
  EXPECT_EQ(secondResult.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  End(first.get(), true);
  EXPECT_EQ(secondResult.get(), kStampChanged);
}

TEST_F(Stamps, EmptyHeldStampAgainstAStampedObject) {
  odbc::Handle dbc = ledgertest::Connect();
  CTimestamp created, empty, s;
  ASSERT_EQ(InsertTimestamp(dbc.get(), kDb, kTable, "105", 1, created), 1);
  // An empty held stamp says that the object had none when it was read, so a stamp found now
  // counts as a change.
  EXPECT_EQ(UpdateTimestamp(dbc.get(), kDb, kTable, "105", empty, s, 0), kStampChanged);
  NextTick();
  EXPECT_EQ(UpdateTimestamp(dbc.get(), kDb, kTable, "105", empty, s, 1), kStampOk);
  EXPECT_TRUE(s != created);
}

TEST_F(Stamps, ReleaseMarksAreReportedAfterTheStampIsSet) {
  // The two rows differ only in their number and Tag: 1 is reported as a release candidate and -1
  // as in release.
  Sql("INSERT INTO Cust01.tblPlateStats (NumericID, UpdatedBy, UpdatedTime, Tag, CurrentRelease) VALUES "
      "(107, 1, '2001-03-07 14:05:00.123', 1, 3), (108, 1, '2001-03-07 14:05:00.123', -1, 3)");
  odbc::Handle dbc = ledgertest::Connect();
  CTimestamp held, s;
  ASSERT_EQ(GetTimestamp(kDb, kTable, "107", held), 1);
  EXPECT_EQ(held.tag, 1);
  EXPECT_EQ(held.currentRelease, 3);
  EXPECT_EQ(UpdateTimestamp(dbc.get(), kDb, kTable, "107", held, s, 0), kStampReleaseCandidate);
  EXPECT_EQ(s.currentRelease, -1);  // set to null by the update
  ASSERT_EQ(GetTimestamp(kDb, kTable, "108", held), 1);
  EXPECT_EQ(UpdateTimestamp(dbc.get(), kDb, kTable, "108", held, s, 0), kStampInRelease);
  // Both rows carry the new user, so these two results are notices about an update that was made,
  // not refusals.
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblPlateStats WHERE UpdatedBy = 7"), "2");
}

TEST_F(Stamps, DeletingAndForcingSeveralStamps) {
  Sql("INSERT INTO Cust01.tblPlateStats (NumericID, UpdatedBy, UpdatedTime) VALUES "
      "(201, 1, '2001-01-01'), (202, 1, '2001-01-01'), (203, 1, '2001-01-01')");
  odbc::Handle dbc = ledgertest::Connect();
  // An empty list counts as done and must not widen to the whole table; the next check finds only
  // 201 and 202 changed.
  EXPECT_EQ(ForceUpdateMultiTimestamp(dbc.get(), kDb, kTable, {}), 1);
  EXPECT_EQ(ForceUpdateMultiTimestamp(dbc.get(), kDb, kTable, {"201", "202"}), 1);
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM Cust01.tblPlateStats "
                "WHERE UpdatedBy = 7"),
            "201,202");
  // Joined into a list in brackets, this text would close the bracket and match every row, so it
  // is refused before it can do so.
  EXPECT_EQ(ForceUpdateMultiTimestamp(dbc.get(), kDb, kTable, {"201) OR (1=1"}), kStampDatabaseError);
  EXPECT_EQ(DeleteMultiTimestamp(dbc.get(), kDb, kTable, {}, "NumericID"), 1);
  EXPECT_EQ(DeleteMultiTimestamp(dbc.get(), kDb, kTable, {"201", "203"}, "NumericID"), 1);
  EXPECT_EQ(DeleteTimestamp(dbc.get(), kDb, kTable, "202", "NumericID"), 1);
  EXPECT_EQ(DeleteTimestamp(dbc.get(), kDb, kTable, "999", "NumericID"), 1);  // nothing to delete
  EXPECT_EQ(DeleteTimestamp(dbc.get(), kDb, kTable, "1 OR 1=1", "NumericID"), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblPlateStats"), "0");
}

TEST_F(Stamps, MoreInformationNamesWhoChangedTheObject) {
  // Person 7 may already be there from another test. The login name is what the box shows for the
  // stamp's user.
  Sql("INSERT INTO KIVConfig.tblPeople (NumericID, LoginName) VALUES (7, 'tester') ON CONFLICT DO NOTHING");
  odbc::Handle dbc = ledgertest::Connect();
  CTimestamp s;
  ASSERT_EQ(InsertTimestamp(dbc.get(), kDb, kTable, "109", 1, s), 1);
  // Stands in for the dialog: it asks for more information, which raises the box, and then answers
  // Refresh. The previous presenter is returned and has to be put back, since the setting outlives
  // this test.
  StampDialogPresenter saved = SetStampDialogPresenter([](const StampDialog& d) {
    d.moreInformation();
    return StampDialog::Refresh;
  });
  BoxScript boxes;
  boxes.Expect("This object was modified by tester at ");
  EXPECT_EQ(TimestampOptions(kDb, kTable, "109", 1), 1);
  SetStampDialogPresenter(saved);
}
