// The statement layer on the global connection, and SQL scripts.

#include <cstring>
#include <fstream>

#include "LedgerFixture.h"
#include "platform/core/Paths.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;

namespace {

// Runs statements, record sets, transactions and script files over the one global connection,
// which SetUp opens for every test. The calls share that connection, so a transaction begun by one
// covers the statements that follow until EndTransaction. Results are often checked through Sql,
// which works in a session of its own and therefore sees only what has been committed. TearDown
// rolls back whatever a test left open before the base class clears up.
class Statements : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    ASSERT_EQ(OpenConnection(), 1);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave its transaction open. The argument 1 rolls it
    // back, so its locks do not get in the way of later tests.
    EndTransaction(1);
    LedgerTest::TearDown();
  }
};

// Binary mode keeps the mix of line ends exactly as given. The stream is a temporary that closes
// at the end of its statement, so the file is complete when the path is returned.
std::string WriteScript(const std::string& text) {
  std::string path = platform::UniqueTempFile("script", ".sql").string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

TEST_F(Statements, ExecuteQueryCountsAnUpdateOfNoRowsAsDone) {
  BoxScript boxes;
  EXPECT_EQ(ExecuteQuery("CREATE TABLE LedgerTest.tblQuery (ID integer, Name varchar(20))"), 1);
  // The table is still empty. ODBC answers an update or delete that touches no row with
  // SQL_NO_DATA, which must not be taken for an error.
  EXPECT_EQ(ExecuteQuery("UPDATE LedgerTest.tblQuery SET Name = 'x' WHERE ID = 1"), 1);
  EXPECT_EQ(ExecuteQuery("DELETE FROM LedgerTest.tblQuery WHERE ID = 1"), 1);
  boxes.Expect("ExecuteQuery::SQLExecDirect");
  EXPECT_EQ(ExecuteQuery("INSERT INTO LedgerTest.tblQuery VALUES ('no number')"), 0);
}

TEST_F(Statements, FieldValuesAsTheMainProgramReadsThem) {
  SQLHSTMT st = nullptr;
  ASSERT_EQ(OpenRecordSet(&st,
                          "SELECT CAST(NULL AS varchar(10)), CAST('abc   ' AS char(6)), CAST('2001-03-07' AS date), "
                          "42, CAST(7 AS smallint), CAST(2.5 AS real), CAST('2001-03-07' AS date)",
                          1),
            1);
  ASSERT_EQ(GetRecord(st), 1);
  char buf[255];
  SQLLEN ind = 0;
  // Old content in the buffer shows that a null column really empties it. The negative indicator
  // is what tells null from an empty text.
  std::strcpy(buf, "old");
  EXPECT_EQ(GetFieldValue(st, 1, SQL_C_CHAR, buf, &ind), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_LT(ind, 0);
  EXPECT_EQ(GetFieldValue(st, 2, SQL_C_CHAR, buf, &ind), 1);
  EXPECT_STREQ(buf, "abc");
  // char(6) pads the value to six characters. The indicator gives the length after trimming, not
  // the stored one.
  EXPECT_EQ(ind, 3);
  // Despite the date type asked for, the buffer receives text and not a date structure:
  // month/day/year without leading zeros, here eight characters.
  EXPECT_EQ(GetFieldValue(st, 3, SQL_C_TYPE_DATE, buf, &ind), 1);
  EXPECT_STREQ(buf, "3/7/2001");
  EXPECT_EQ(ind, 8);
  SQLINTEGER i = 0;
  EXPECT_EQ(GetFieldValue(st, 4, SQL_C_SLONG, &i, &ind), 1);
  EXPECT_EQ(i, 42);
  SQLSMALLINT s = 0;
  EXPECT_EQ(GetFieldValue(st, 5, SQL_C_SSHORT, &s, &ind), 1);
  EXPECT_EQ(s, 7);
  SQLREAL f = 0;
  EXPECT_EQ(GetFieldValue(st, 6, SQL_C_FLOAT, &f, &ind), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  // The older date code gives the same text.
  EXPECT_EQ(GetFieldValue(st, 7, SQL_C_DATE, buf, &ind), 1);
  EXPECT_STREQ(buf, "3/7/2001");
  EXPECT_EQ(GetRecord(st), 0);
  EXPECT_EQ(CloseRecordSet(st), 1);
}

TEST_F(Statements, LongTextIsCutToTheFieldBuffer) {
  SQLHSTMT st = nullptr;
  ASSERT_EQ(OpenRecordSet(&st, "SELECT repeat('x', 300)", 1), 1);
  ASSERT_EQ(GetRecord(st), 1);
  char buf[255];
  SQLLEN ind = 0;
  EXPECT_EQ(GetFieldValue(st, 1, SQL_C_CHAR, buf, &ind), 1);
  // GetFieldValue is given no buffer size, so text callers must provide 255 bytes. The 300
  // characters are cut to 254 plus the terminator, and the indicator reports the cut length.
  EXPECT_EQ(ind, 254);
  CloseRecordSet(st);
}

TEST_F(Statements, FailuresShowTheirLabels) {
  BoxScript boxes;
  boxes.Expect("DbOpenRecordSet:SQLExecDirect");
  // A value that is not null, to show that a failed open resets the handle and leaves nothing to
  // close by mistake.
  SQLHSTMT st = reinterpret_cast<SQLHSTMT>(1);
  EXPECT_EQ(OpenRecordSet(&st, "SELECT * FROM no_such_table", 1), 0);
  EXPECT_EQ(st, nullptr);
  boxes.Expect("GetFieldValue::SQLGetData");
  ASSERT_EQ(OpenRecordSet(&st, "SELECT 1", 1), 1);
  ASSERT_EQ(GetRecord(st), 1);
  char buf[255];
  SQLLEN ind = 0;
  EXPECT_EQ(GetFieldValue(st, 5, SQL_C_CHAR, buf, &ind), 0);
  CloseRecordSet(st);
}

TEST_F(Statements, OneTransactionAtATime) {
  Sql("CREATE TABLE LedgerTest.tblTx (ID integer)");
  ASSERT_EQ(BeginTransaction(), 1);
  {
    BoxScript boxes;
    boxes.Expect("BeginTransaction()::A transaction is already in progess.");
    // The refusal does not disturb the transaction already running: the insert that follows still
    // belongs to it and vanishes with the rollback.
    EXPECT_EQ(BeginTransaction(), 0);
  }
  EXPECT_EQ(ExecuteQuery("INSERT INTO LedgerTest.tblTx VALUES (1)"), 1);
  // The argument reads the other way round from what one may expect: 1 rolls back and 0 commits.
  EXPECT_EQ(EndTransaction(1), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM LedgerTest.tblTx"), "0");
  ASSERT_EQ(BeginTransaction(), 1);
  EXPECT_EQ(ExecuteQuery("INSERT INTO LedgerTest.tblTx VALUES (2)"), 1);
  EXPECT_EQ(EndTransaction(0), 1);
  EXPECT_EQ(Sql("SELECT string_agg(ID::text, ',') FROM LedgerTest.tblTx"), "2");
  // Auto-commit is on again.
  EXPECT_EQ(ExecuteQuery("INSERT INTO LedgerTest.tblTx VALUES (3)"), 1);
  // Row 3 is visible to another session without any EndTransaction, which proves that it was
  // committed by itself.
  EXPECT_EQ(Sql("SELECT count(*) FROM LedgerTest.tblTx"), "2");
}

TEST_F(Statements, CountsAndColumnTexts) {
  Sql("CREATE TABLE LedgerTest.tblCol (Name varchar(10)); INSERT INTO LedgerTest.tblCol VALUES ('A  '), ('B')");
  EXPECT_EQ(NumRecords("LedgerTest", "tblCol", ""), 2);
  // NumRecords wants the word WHERE in its condition, while GetColumnTxt further down takes the
  // bare condition.
  EXPECT_EQ(NumRecords("LedgerTest", "tblCol", "WHERE Name = 'B'"), 1);
  {
    BoxScript boxes;
    boxes.Expect("NumRecords::SQLExecDirect");
    EXPECT_EQ(NumRecords("LedgerTest", "tblNone", ""), -1);
  }
  EXPECT_EQ(NumRecords("LedgerTest", "tblCol; DROP TABLE LedgerTest.tblCol", ""), -1);

  std::string out;
  int count = 0;
  // The limit counts the separators: A;B; is exactly four characters, so 4 succeeds and 3 fails.
  // The blanks stored after A are trimmed before it is added.
  EXPECT_EQ(GetColumnTxt(nullptr, out, 4, "LedgerTest.tblCol", "Name", "", &count), 1);
  EXPECT_EQ(out, "A;B;");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GetColumnTxt(nullptr, out, 3, "LedgerTest.tblCol", "Name", "", &count), 0);
  EXPECT_EQ(GetColumnTxt(nullptr, out, 10, "LedgerTest.tblCol", "Name", "Name = 'B'", &count), 1);
  EXPECT_EQ(out, "B;");
  EXPECT_EQ(count, 1);
}

TEST_F(Statements, ScriptRunsEveryBatchBetweenGoLines) {
  // Covers what may end a batch: go in any case, either kind of line end, and a tab with a comment
  // behind it. The blank line between GO and Go forms an empty batch, which is skipped.
  const std::string good = WriteScript(
      "CREATE TABLE LedgerTest.tblScript (ID integer)\n"
      "go\n"
      "INSERT INTO LedgerTest.tblScript VALUES (1);\r\n"
      "INSERT INTO LedgerTest.tblScript VALUES (2)\r\n"
      "GO\t-- a comment after the go\r\n"
      "\n"
      "Go\n"
      "INSERT INTO LedgerTest.tblScript VALUES (3)\n");
  BoxScript boxes;
  EXPECT_EQ(RunQueryFromFile(good, GlobalConnection()), 1);
  // The last batch, with no "go" after it, ran too.
  EXPECT_EQ(Sql("SELECT string_agg(ID::text, ',' ORDER BY ID) FROM LedgerTest.tblScript"), "1,2,3");

  // Here the file ends right after go, with no line end to mark it.
  const std::string finalGo = WriteScript("INSERT INTO LedgerTest.tblScript VALUES (4)\ngo");
  EXPECT_EQ(RunQueryFromFile(finalGo, GlobalConnection()), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM LedgerTest.tblScript WHERE ID = 4"), "1");
}

TEST_F(Statements, ScriptStopsAtTheFirstFailingBatch) {
  const std::string path = WriteScript(
      "CREATE TABLE LedgerTest.tblStop (ID integer)\ngo\n"
      "INSERT INTO LedgerTest.tblStop VALUES ('x')\ngo\n"
      "INSERT INTO LedgerTest.tblStop VALUES (1)\ngo\n");
  BoxScript boxes;
  boxes.Expect("RunQuery");
  EXPECT_EQ(RunQueryFromFile(path, GlobalConnection()), 0);
  // The count works because the first batch stays done: a failing script is not undone as a whole.
  // The 0 shows that the third batch never ran.
  EXPECT_EQ(Sql("SELECT count(*) FROM LedgerTest.tblStop"), "0");
  EXPECT_EQ(RunQueryFromFile("/no/such/script.sql", GlobalConnection()), 0);
  EXPECT_EQ(RunQueryFromFile(WriteScript("\n  \ngo\n"), GlobalConnection()), 0);  // nothing to run
}

TEST_F(Statements, UseDatabaseTakesOnlyAName) {
  BoxScript boxes;
  boxes.Expect("No SQL error information could be obtained");  // refused before it reached the server
  EXPECT_EQ(UseDatabase("x; DROP TABLE y"), 0);
  EXPECT_EQ(UseDatabase("LedgerTest"), 1);
}
