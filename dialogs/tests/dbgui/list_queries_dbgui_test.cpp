// The shared list queries against a small fixture of plates, batches and
// slides in the test database, and the grid row functions on real grids.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;

// The same id goes into the dialog configuration and the logon values, and it is the 7 that the
// creation stamps are compared with further down.
constexpr int kUserId = 7;

// A failing statement is recorded with its output but does not end the test. Trailing newlines are
// cut so that a result compares as plain text, such as "6", or "41|7|7|t" for one row of four
// columns.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The path is static, so the pointer that Configure takes from it stays valid after the call.
std::filesystem::path RootDir() {
  static const std::filesystem::path root = platform::TempDirectory() / "labroot";
  return root;
}

// Only the data source varies between calls, so a test can point the dialogs at another one
// without changing customer, root folder or user.
void Configure(const std::string& dataSource) {
  ConfigureDialogs("Cust01", "01", RootDir().c_str(), dataSource.c_str(), 1, kUserId, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
}

// Plates 1 to 6 (3 and 4 are control plates, Class 1); batches of three
// plates: 10 (1 2 3), 11 (1 2 4, written in reverse order), 12 (1 5 3),
// 14 (1 5 3), 15 (1 5 3), and batch 13 of two plates. Types: 10 and 13
// "Human.1", 12 "Human.2", 11 and 14 "Mouse.1", 15 a blank name. Slides 100 and 101
// in batch 10, 110 in 11, 120 in 12, 130 in 13, 140 in 14, 150 in 15, 199 in
// none.
void LayFixture() {
  // Every table the fixture fills is emptied first, so the batch can run before each test.
  // tblDisease is emptied but not filled, and the counters in tblMaxValues are not touched; tests
  // that use either set their own values. The usage row of customer 02 for plate 1 (99) is a decoy
  // for queries that forget to filter by customer.
  Sql("DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblBatchDtls; DELETE FROM cust01.tblBatch;"
      "DELETE FROM cust01.tblBatchType; DELETE FROM cust01.tblKIV; DELETE FROM kivproduction.tblPlateProdInfo;"
      "DELETE FROM cust01.tblKivGroup; DELETE FROM cust01.tblKivGroupStats; DELETE FROM kivannotation.tblDisease;"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Class) VALUES (1, '011A0001', 'Plate One', 0),"
      " (2, '011B0002', 'Plate Two', 0), (3, '011C0003', 'Control A', 1), (4, '011D0004', 'Control B', 1),"
      " (5, '011E0005', 'Plate Five', 0), (6, '011F0006', 'O''Neil plate', NULL);"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (10, 1, 0), (10, 2, 1), (10, 3, 2),"
      " (11, 4, 2), (11, 2, 1), (11, 1, 0), (12, 1, 0), (12, 5, 1), (12, 3, 2), (13, 1, 0), (13, 2, 1),"
      " (14, 1, 0), (14, 5, 1), (14, 3, 2), (15, 1, 0), (15, 5, 1), (15, 3, 2);"
      "INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (1, 'Human.1'), (2, 'Human.2'), (3, 'Mouse.1'),"
      " (4, '  ');"
      "INSERT INTO cust01.tblBatch (NumericID, Name, BatchTypeID) VALUES (10, 'B10', 1), (11, 'B11', 3),"
      " (12, 'B12', 2), (13, 'B13', 1), (14, 'B14', 3), (15, 'B15', 4);"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (100, 's100', 10), (101, 's101', 10),"
      " (110, 's110', 11), (120, 's120', 12), (130, 's130', 13), (140, 's140', 14), (150, 's150', 15),"
      " (199, 's199', NULL);"
      "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, UsageCount) VALUES ('01', 1, 4),"
      " ('01', 2, 5), ('01', 3, 6), ('02', 1, 99);");
}

// Connection and logon are set once for the suite, while the dialog configuration and the tables
// are renewed before each test. Tests may therefore change data freely and run in any order.
class ListQueries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
    ledgerin::SetLogonValues(kUserId, 1, "tester", "Test User", "P0000000077");
  }
  void SetUp() override {
    Configure(arrabel::testing::Dsn());
    LayFixture();
  }
  // Puts the real data source back after a test that switched to another one, also when that test
  // failed an assertion.
  void TearDown() override { Configure(arrabel::testing::Dsn()); }
};

TEST_F(ListQueries, SlidesOfOneLayoutMayFormATimeSeries) {
  struct Case {
    std::vector<long> slides;
    int answer;
    const char* why;
  };
  // Batches are compared plate by plate. Slides 100 and 110 compare plates 1 2 3 with 1 2 4: only
  // 3 and 4 differ, both are Class 1, so Human.1 against Mouse.1 does not count. Slides 100 and
  // 120 compare 1 2 3 with 1 5 3: 2 and 5 are not control plates, so the types decide, and Human.1
  // and Human.2 agree in the part before the dot.
  const Case cases[] = {
      {{199}, 0, "no slide in a batch with plates"},
      {{100, 101}, 1, "one batch"},
      {{100, 110}, 1, "plates differ only where both are control plates (types differ)"},
      {{100, 120}, 1, "other plates, but both types are Human"},
      {{100, 130}, 0, "different plate counts"},
      {{100, 140}, 0, "other plates, Human against Mouse"},
      {{100, 150}, 0, "other plates, a blank type name"},
      {{110, 100, 101}, 1, "order of the slides does not matter"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(panelry::VerifySameBatchLayout(c.slides.data(), static_cast<int>(c.slides.size())), c.answer) << c.why;
}

TEST_F(ListQueries, BatchPlatesComeInPlateOrderWithTheirUsage) {
  hostrel::CDBQueryResults plates;
  ASSERT_EQ(panelry::QueryBatchPlates(plates, "10"), 3);
  // The last column is the usage count of customer 01. Plate 1 must show 4, not the 99 of customer
  // 02, and that second production row must not add a fourth result row.
  const std::vector<std::vector<std::string>> want = {
      {"1", "011A0001", "Plate One", "4"}, {"2", "011B0002", "Plate Two", "5"}, {"3", "011C0003", "Control A", "6"}};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) EXPECT_EQ(plates.Get(row, column), want[row][column]);

  // Batch 11 was written last plate first; plate 4 has no production row of
  // the customer and is not listed.
  ASSERT_EQ(panelry::QueryBatchPlates(plates, "11"), 2);
  // Batch 11 was inserted as 4, 2, 1, so getting 1 before 2 shows that the rows are sorted and not
  // returned as stored.
  EXPECT_EQ(plates.Get(0, 0), "1");
  EXPECT_EQ(plates.Get(1, 0), "2");
}

TEST_F(ListQueries, BatchPlatesOfNoBatchLeaveTheCacheAlone) {
  hostrel::CDBQueryResults plates;
  // One marked row makes it visible if a refused batch number clears or refills the cache.
  plates.Init(1);
  plates.InsertRow(-1);
  plates.Set(0, 0, "kept");
  // "10 OR 1=1" begins with a real batch number, so reading just the leading digits would wrongly
  // accept it.
  for (const char* batch : {"", "  ", "10 OR 1=1", "x"}) {
    EXPECT_EQ(panelry::QueryBatchPlates(plates, batch), 0) << batch;
    EXPECT_EQ(plates.NumRows(), 1);
    EXPECT_EQ(plates.Get(0, 0), "kept");
  }
}

TEST_F(ListQueries, BatchPlateGridShowsIdBarcodeAndName) {
  hostrel::CSSDBGrid grid;
  for (const char* caption : {"Id", "Barcode", "Name"}) hostrel::AddColumn(&grid, caption, 1, -1, -1);
  // A row left from before: the count of 3 below holds only if filling replaces the old content
  // instead of adding to it.
  hostrel::SSAddItem(&grid, "old\trow\there", -1);
  EXPECT_EQ(panelry::FillBatchPlateGrid(grid, "10"), 3);
  ASSERT_EQ(grid.GetRows(), 3);
  // The three checks run along the diagonal, so they touch each row and each column once.
  EXPECT_EQ(hostrel::GetColText(&grid, 0, 0), "1");
  EXPECT_EQ(hostrel::GetColText(&grid, 1, 1), "011B0002");
  EXPECT_EQ(hostrel::GetColText(&grid, 2, 2), "Control A");
  // Unlike QueryBatchPlates, which leaves its cache alone here, the grid is emptied, so plates of
  // an earlier batch do not stay on show.
  EXPECT_EQ(panelry::FillBatchPlateGrid(grid, ""), 0);
  EXPECT_EQ(grid.GetRows(), 0);
}

// Keeps the pointer handed to OnQueryDone, so a test can see both that the notice arrived and
// which result set it was for.
class QueryWatcher : public hostrel::CBaseDlg {
 public:
  QueryWatcher() : CBaseDlg(platform::ui::DialogTemplate{"Watcher", 0, 0, {}}) {}
  void OnQueryDone(hostrel::CDBQueryResults* results) override { done = results; }
  hostrel::CDBQueryResults* done = nullptr;
};

TEST_F(ListQueries, PlateListRunsOnTheWorkerAndTellsTheDialog) {
  QueryWatcher watcher;
  watcher.Create(nullptr);
  hostrel::CDBQueryResults plates;
  // The query works on these local objects in the background, so the test has to wait for the
  // notice before it reads the plates or lets them go out of scope.
  panelry::QueryPlateList("Cust01", plates, &watcher, "Barcode DESC");
  // The wait pumps messages, so that the notice can reach the dialog on this thread.
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return watcher.done == &plates; }));
  ASSERT_EQ(plates.NumRows(), 6);
  EXPECT_EQ(plates.Get(0, 1), "011F0006");
  EXPECT_EQ(plates.Get(0, 2), "O'Neil plate");
  EXPECT_EQ(plates.Get(5, 0), "1");
  watcher.DestroyWindow();
}

TEST_F(ListQueries, PlateListOrderMustBeColumnNames) {
  hostrel::CDBQueryResults plates;
  // Without a dialog there is no notice to pump for, so the test waits on the result set's own
  // event. The order text shows what is accepted: several columns, a table prefix and a direction
  // in lower case.
  panelry::QueryPlateList("Cust01", plates, nullptr, "Name, tblPlate.Barcode asc");
  plates.WaitForDoneEvent();
  EXPECT_EQ(plates.NumRows(), 6);
  EXPECT_EQ(plates.Get(0, 2), "Control A");
  for (const char* order : {"Name; DELETE FROM Cust01.tblPlate", "Name DESC, (SELECT 1)", "", "Name sideways"}) {
    hostrel::CDBQueryResults refused;
    panelry::QueryPlateList("Cust01", refused, nullptr, order);
    // A refused order must signal the event too, otherwise this wait would not end.
    refused.WaitForDoneEvent();
    EXPECT_EQ(refused.NumRows(), 0) << order;
  }
  // All six plates are still there, so the DELETE hidden in the first order text did not run.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "6");
}

TEST_F(ListQueries, PlateListFileIsLookedForInTheDataRootsFabFolder) {
  std::filesystem::create_directories(RootDir() / "Fab");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // lookup. Callers pass the name without ".PLT".
  std::ofstream(RootDir() / "Fab" / "Run7.PLT") << "1\n";
  EXPECT_TRUE(panelry::PlateListFileExists("Run7"));
  EXPECT_FALSE(panelry::PlateListFileExists("Run8"));
}

TEST_F(ListQueries, SlideCountOfABatch) {
  EXPECT_EQ(panelry::GetBatchKivCount("10"), 2);
  // Blanks around the number are ignored; batch 12 holds only slide 120.
  EXPECT_EQ(panelry::GetBatchKivCount(" 12 "), 1);
  EXPECT_EQ(panelry::GetBatchKivCount("77"), 0);
}

TEST_F(ListQueries, NoBatchAndNoSelectionNeedNoDatabase) {
  // With a data source that does not exist any connection would fail with a
  // message; these answer 0 without one.
  Configure("NoSuchDataSource");
  BoxScript boxes;
  // "00" shows that zero is recognised by its value and not by comparing with the text "0".
  for (const char* batch : {"0", "", "abc", "00"}) EXPECT_EQ(panelry::GetBatchKivCount(batch), 0) << batch;
  hostrel::CSSDBGrid grid;
  hostrel::AddColumn(&grid, "Id", 1, -1, -1);
  hostrel::SSAddItem(&grid, "1", -1);
  // The grid has a row but none is selected, so there is nothing to delete.
  EXPECT_EQ(panelry::DeleteSelectedRows(grid, 0, "tblDisease", "KIVAnnotation"), 0);
  EXPECT_TRUE(boxes.Shown().empty());

  // The counter-check: a real batch number does try to connect and brings up the message. This
  // proves that the data source is unusable and that the zeros above came without a connection.
  boxes.Expect("Failed to establish database connection: ");
  EXPECT_EQ(panelry::GetBatchKivCount("10"), 0);
}

TEST_F(ListQueries, DeleteSelectedRowsDeletesEachSelectedId) {
  Sql("INSERT INTO kivannotation.tblDisease (NumericID, Description) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
  hostrel::CSSDBGrid grid;
  hostrel::AddColumn(&grid, "Name", 1, -1, -1);
  hostrel::AddColumn(&grid, "Id", 1, -1, -1);
  // The id " 3 " has blanks around it and must still delete record 3.
  for (const char* row : {"a\t1", "b\t2", "c\t 3 ", "d\t4"}) hostrel::SSAddItem(&grid, row, -1);
  // Rows are selected out of order, row 2 (id 3) before row 0 (id 1); ids 2 and 4 must remain.
  grid.GetSelBookmarks().Add(grid.AddItemBookmark(2));
  grid.GetSelBookmarks().Add(grid.AddItemBookmark(0));
  // The result 1 means success and is not a count: two records are deleted here.
  EXPECT_EQ(panelry::DeleteSelectedRows(grid, 1, "tblDisease", "KIVAnnotation"), 1);
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM kivannotation.tblDisease"), "2,4");
}

TEST_F(ListQueries, DeleteStopsAtAnIdThatIsNotANumber) {
  Sql("INSERT INTO kivannotation.tblDisease (NumericID, Description) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  hostrel::CSSDBGrid grid;
  hostrel::AddColumn(&grid, "Id", 1, -1, -1);
  // The bad id stands between two good ones. Id 1 is deleted, the second row stops the run, and id
  // 3 is never reached, which leaves 2 and 3. Had the text gone into the statement, its OR 1=1
  // would have emptied the table.
  for (const char* row : {"1", "2 OR 1=1", "3"}) hostrel::SSAddItem(&grid, row, -1);
  for (int row = 0; row < 3; ++row) grid.GetSelBookmarks().Add(grid.AddItemBookmark(row));
  BoxScript boxes;
  boxes.Expect("Error occured while deleting records");
  EXPECT_EQ(panelry::DeleteSelectedRows(grid, 0, "tblDisease", "KIVAnnotation"), 0);
  // This has to be an ASSERT, because the next line reads the first box.
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Delete Rows");
  // No transaction: the row deleted before the failure stays deleted.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM kivannotation.tblDisease"), "2,3");
}

TEST_F(ListQueries, GroupRecordGetsANewIdAndItsCreationStamp) {
  // The counter holds the last id given out, so with 40 the new record gets 41 and the counter
  // moves to 41.
  Sql("UPDATE cust01.tblMaxValues SET NumKivGroups = 40");
  // &1 becomes the customer's schema and %d the new id. The other percent sign, in "100% of", must
  // reach the table unchanged, so the statement cannot simply be used as a printf format.
  const long id = panelry::CreateGroupRecord(
      "INSERT INTO &1.tblKivGroup (NumericID, Name, OwnerID) VALUES (%d, '100% of O''Neil', 7)", "tblKivGroupStats",
      "NumKivGroups");
  EXPECT_EQ(id, 41);
  EXPECT_EQ(Sql("SELECT NumericID, Name FROM cust01.tblKivGroup"), "41|100% of O'Neil");
  EXPECT_EQ(Sql("SELECT NumericID, CreatedBy, UpdatedBy, CreatedTime IS NOT NULL FROM cust01.tblKivGroupStats"),
            "41|7|7|t");
  EXPECT_EQ(Sql("SELECT NumKivGroups FROM cust01.tblMaxValues"), "41");
}

TEST_F(ListQueries, FailedGroupRecordRollsBackItsId) {
  Sql("UPDATE cust01.tblMaxValues SET NumKivGroups = 40");
  BoxScript boxes;  // reported through the result only
  // Here the counter exists but the insert fails. The counter must read 40 again afterwards, so
  // raising it and inserting belong to one transaction.
  EXPECT_EQ(panelry::CreateGroupRecord("INSERT INTO &1.tblNoSuchGroup (NumericID) VALUES (%d)", "tblKivGroupStats",
                                       "NumKivGroups"),
            0);
  // Here the insert would work but the counter column does not exist, so no id can be drawn and
  // neither the group nor its stamp may be written.
  EXPECT_EQ(panelry::CreateGroupRecord("INSERT INTO &1.tblKivGroup (NumericID) VALUES (%d)", "tblKivGroupStats",
                                       "NoSuchCounter"),
            0);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(Sql("SELECT NumKivGroups FROM cust01.tblMaxValues"), "40");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupStats"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroup"), "0");
}

TEST_F(ListQueries, DirectQueriesReadColumnZero) {
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(panelry::Config().connect));
  // The old value shows that the call overwrites the text, even when no row is found, as with
  // plate 99 below.
  std::string text = "stale";
  EXPECT_TRUE(panelry::QueryScalarString(db, "SELECT Name, Barcode FROM Cust01.tblPlate WHERE NumericID = 6", text));
  EXPECT_EQ(text, "O'Neil plate");
  text = "stale";
  EXPECT_TRUE(panelry::QueryScalarString(db, "SELECT Name FROM Cust01.tblPlate WHERE NumericID = 99", text));
  EXPECT_EQ(text, "");

  shared::CDBVariant value;
  EXPECT_TRUE(panelry::QueryScalarVariant(db, "SELECT NumericID FROM Cust01.tblPlate WHERE NumericID = 5", value));
  // The variant keeps the column's type, so the type is checked before the member that belongs to
  // it is read.
  EXPECT_EQ(value.m_dwType, shared::CDBVariant::DBVT_LONG);
  EXPECT_EQ(value.m_lVal, 5);

  std::vector<std::string> names = {"stale"};
  EXPECT_TRUE(panelry::QueryStringColumn(db, "SELECT Barcode FROM Cust01.tblPlate ORDER BY NumericID", names));
  EXPECT_EQ(names, (std::vector<std::string>{"011A0001", "011B0002", "011C0003", "011D0004", "011E0005", "011F0006"}));
  EXPECT_TRUE(panelry::QueryStringColumn(db, "SELECT Barcode FROM Cust01.tblPlate WHERE NumericID < 0", names));
  EXPECT_TRUE(names.empty());
  // A statement that does not run leaves the values empty.
  names = {"stale"};
  // The result is true here as well, so a caller cannot tell a failed statement from one that
  // found no rows.
  EXPECT_TRUE(panelry::QueryStringColumn(db, "SELECT Barcode FROM Cust01.tblNoSuchTable", names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(db.IsOpen());  // the caller's database stays open
}

}  // namespace
