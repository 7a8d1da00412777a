// The SQL Server stand-in on the harness's server: SQL Server texts of the
// system's kinds, run unchanged through the choke point against a small
// fixture, give the rows and effects SQL Server gave.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/Odbc.h"
#include "platform/core/sqlserver/Translator.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

namespace odbc = platform::odbc;
using arrabel::testing::ConnectString;
using arrabel::testing::Psql;

namespace {

// The fixture: a logical database "fixture" with character columns that
// compare without regard to case, as the schema convention makes them.
const char* kFixture = R"SQL(
DROP SCHEMA IF EXISTS fixture CASCADE;
CREATE SCHEMA fixture;
SET search_path TO fixture, compat;
CREATE TABLE tblBatchType (NumericID integer PRIMARY KEY, Name citext);
CREATE TABLE tblBatch (NumericID integer PRIMARY KEY, Barcode citext, BatchTypeID integer);
CREATE TABLE tblProbe (NumericID integer PRIMARY KEY, Name citext, Barcode citext);
CREATE TABLE tblKIV (NumericID integer PRIMARY KEY, Barcode citext, BatchID integer, Probe1ID integer, Probe2ID integer);
CREATE TABLE tblWell (WellID integer PRIMARY KEY, GeneID integer);
CREATE TABLE tblSequenceHit (GeneID integer, Type integer, ExternalID citext);
CREATE TABLE tblPlateProdInfo (NumericID integer, CustomerID citext, UsageCount integer, Quality integer);
CREATE TABLE tblBatchDtls (BatchID integer, PlateIndex integer, PlateID integer);
CREATE TABLE tblStamp (ID integer, Made timestamp(3));
INSERT INTO tblBatchType VALUES (1, 'Human 10K'), (2, 'Mouse 5K');
INSERT INTO tblBatch VALUES (1, 'B-001', 1), (2, 'B-002', NULL), (3, 'B-003', 2), (4, 'B-004', 99);
INSERT INTO tblProbe VALUES (1, 'Liver', 'P1'), (2, 'Brain', 'P2'), (3, NULL, 'P3');
INSERT INTO tblKIV VALUES (1, 'K1', 1, 1, 2), (2, 'K2', 2, 3, NULL), (3, 'K3', NULL, NULL, NULL), (4, 'K4', 3, 2, 1);
INSERT INTO tblWell VALUES (1, 10), (2, 20), (3, NULL);
INSERT INTO tblSequenceHit VALUES (10, 1, 'A'), (10, 2, 'B'), (20, 2, 'C');
INSERT INTO tblPlateProdInfo VALUES (1, 'AA', 0, 1), (2, 'AA', 5, 1), (3, 'AA', NULL, 1), (1, 'BB', 0, 1), (3, 'BB', 7, 1);
INSERT INTO tblBatchDtls VALUES (7, 1, 1), (7, 2, 3), (8, 1, 2);
INSERT INTO tblStamp VALUES (1, '2026-03-04 17:06:07.891');
)SQL";

// The tables are loaded once and shared by the tests, while each test gets its own connection. A
// test that changes rows must therefore put them back, by a rollback or by deleting what it
// committed, or the expected rows of the other tests would depend on the order in which they run.
class SqlServerStandIn : public ::testing::Test {
 protected:
  // gtest calls this once, before the first test of the suite. The fixture text is PostgreSQL and
  // goes through Psql, not through the translator. It drops the schema first, so it can be loaded
  // again on a server that already has it.
  static void SetUpTestSuite() {
    std::string out;
    ASSERT_EQ(Psql(kFixture, &out), 0) << out;
    // The tests also make tables there through the account's connection.
    ASSERT_EQ(Psql("GRANT CREATE ON SCHEMA fixture TO " + arrabel::testing::TheServer().user, &out), 0) << out;
  }

  // The DATABASE entry makes "fixture" the current logical database, which is why tests can write
  // tblKIV as well as fixture.dbo.tblKIV.
  void SetUp() override {
    dbc_ = odbc::AllocConnection();
    ASSERT_TRUE(odbc::Succeeded(odbc::DriverConnect(dbc_.get(), ConnectString("DATABASE=fixture;"))))
        << odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc_.get());
  }

  // The rows of a text: columns joined by "|", rows by ";", NULL as "<null>".
  std::string Rows(const std::string& sql) {
    // An error is returned as text instead of failing here, so that the caller's comparison prints
    // the diagnostic next to the rows it expected.
    odbc::Handle st = odbc::AllocStatement(dbc_.get());
    SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA)
      return "error: " + odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
    // The count stays 0 for a statement without a result set; the loop is then skipped and the
    // result is an empty string.
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st.get(), &cols);
    std::string out;
    while (cols > 0 && SQLFetch(st.get()) == SQL_SUCCESS) {
      if (!out.empty()) out += ";";
      for (SQLSMALLINT c = 1; c <= cols; ++c) {
        char buf[512] = {};
        SQLLEN ind = 0;
        // Columns are read in ascending order, because ODBC drivers need not support SQLGetData in
        // any other order.
        SQLGetData(st.get(), c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (c > 1) out += "|";
        out += ind == SQL_NULL_DATA ? "<null>" : buf;
      }
    }
    return out;
  }

  // On failure the message shows the text as written, its translation and the diagnostic, which
  // tells a wrong translation from a refusal by the server. As in any gtest helper, a failed
  // ASSERT ends this method but not the test that called it.
  void Exec(const std::string& sql) {
    odbc::Handle st = odbc::AllocStatement(dbc_.get());
    SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
    ASSERT_TRUE(odbc::Succeeded(rc) || rc == SQL_NO_DATA)
        << sql << "\n -> " << platform::sqlserver::Translate(sql).sql << "\n"
        << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  }

  // Brings Psql's output into the row form that Rows uses. The newlines at the end go first, or
  // they would become trailing separators: "a\nb\n" turns into "a;b".
  static std::string PsqlRows(const std::string& sql) {
    std::string out;
    EXPECT_EQ(Psql(sql, &out), 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& c : out)
      if (c == '\n') c = ';';
    return out;
  }

  // Rows and Exec look this handle up at each call, so a test that assigns another connection, as
  // the administration test does, redirects both of them.
  odbc::Handle dbc_;
};

// The rows are written in the format of Rows and compared as one string, so a query that yields
// more than one row needs an ORDER BY to have a fixed answer.
struct QueryCase {
  const char* construct;
  const char* sql;   // as the system writes it for SQL Server
  const char* rows;  // what SQL Server answers on the fixture
};

// One row per construct class, each modelled on a text of the system.
const QueryCase kQueries[] = {
    {"three-part name, owner dropped", "SELECT Name FROM fixture.dbo.tblBatchType WHERE NumericID = 1", "Human 10K"},
    {"db..tbl and bracketed names", "SELECT [Name] FROM fixture..[tblBatchType] WHERE [NumericID] = 2", "Mouse 5K"},
    {"=* outer join keeps batches without a type",
     "SELECT  Batch.NumericID, Batch.Barcode, BatchType.Name  FROM fixture.dbo.tblBatch Batch, "
     "fixture.dbo.tblBatchType "
     "BatchType  WHERE BatchType.NumericID =* Batch.BatchTypeId   ORDER BY Batch.NumericID ",
     "1|B-001|Human 10K;2|B-002|<null>;3|B-003|Mouse 5K;4|B-004|<null>"},
    {"(+)= with several optional tables",
     "SELECT KIV.NumericID, KIV.Barcode, Batch.BatchTypeID, Probe1.Name P1, Probe2.Name P2 FROM fixture.dbo.tblKIV "
     "KIV, "
     "fixture.dbo.tblBatch Batch, fixture.dbo.tblProbe Probe1, fixture.dbo.tblProbe Probe2 WHERE Batch.NumericID (+)= "
     "KIV.BatchID AND Probe1.NumericID (+)= KIV.Probe1ID  AND Probe2.NumericID (+)= KIV.Probe2ID  ORDER BY "
     "KIV.NumericID",
     "1|K1|1|Liver|Brain;2|K2|<null>|<null>|<null>;3|K3|<null>|<null>|<null>;4|K4|2|Brain|Liver"},
    {"(+) col without =",
     "SELECT b.Barcode, bt.Name FROM fixture.dbo.tblBatch b, fixture.dbo.tblBatchType bt WHERE b.NumericID > 1 AND  "
     "bt.NumericID (+) b.BatchTypeID ORDER BY b.Barcode",
     "B-002|<null>;B-003|Mouse 5K;B-004|<null>"},
    {"filter on the optional table joins before the outer join",
     "SELECT w.WellID, s.ExternalID FROM fixture.dbo.tblWell w, fixture.dbo.tblSequenceHit s WHERE s.GeneID =* "
     "w.GeneID "
     "AND (s.Type = 1 or s.Type is null) ORDER BY w.WellID",
     "1|A;2|<null>;3|<null>"},
    {"parenthesised join group with a required join",
     "SELECT K.Barcode, B.Barcode, P.Name FROM fixture.dbo.tblKIV K, fixture.dbo.tblBatch B, fixture.dbo.tblProbe P "
     "WHERE (P.NumericID =* K.Probe2ID AND B.NumericID = K.BatchID) ORDER BY K.Barcode",
     "K1|B-001|Brain;K2|B-002|<null>;K4|B-003|Liver"},
    {"NULLs first ascending", "SELECT Barcode, Name FROM fixture.dbo.tblProbe ORDER BY Name",
     "P3|<null>;P2|Brain;P1|Liver"},
    {"NULLs last descending", "SELECT Barcode FROM fixture.dbo.tblProbe ORDER BY Name DESC", "P1;P2;P3"},
    {"TOP n", "SELECT TOP 2 NumericID FROM fixture.dbo.tblKIV ORDER BY NumericID DESC", "4;3"},
    {"CONVERT styles 113, 101 and 1",
     "SELECT CONVERT(char(24), Made,113), CONVERT(char(10), Made, 101), CONVERT(varchar(8), Made, 1), CONVERT(int, "
     "'42') "
     "FROM fixture..tblStamp",
     "04 Mar 2026 17:06:07:891|03/04/2026|03/04/26|42"},
    {"style 113 text reads back as the same time",
     "SELECT ID FROM fixture..tblStamp WHERE Made = '04 Mar 2026 17:06:07:891'", "1"},
    {"ISNULL and + between texts",
     "SELECT ISNULL(Name, '<none>') + ' (' + Barcode + ')' FROM fixture.dbo.tblProbe ORDER BY NumericID",
     "Liver (P1);Brain (P2);<none> (P3)"},
    {"number glued to a keyword",
     "SELECT NumericID FROM fixture.dbo.tblKIV WHERE ISNULL(Probe2ID,0)=0ORDER BY NumericID", "2;3"},
    {"number glued to AND", "SELECT NumericID FROM fixture.dbo.tblKIV WHERE NumericID > 1AND NumericID < 4", "2;3"},
    {"ORDER BY a qualified column after UNION",
     "SELECT 0 AS TYPE, K.NumericID FROM fixture.dbo.tblKIV K WHERE K.NumericID < 3 UNION SELECT 1 AS TYPE, "
     "B.NumericID FROM fixture.dbo.tblBatch B WHERE B.NumericID > 2 ORDER BY TYPE, K.NumericID DESC",
     "0|2;0|1;1|4;1|3"},
    {"alias = expression in a select list", "SELECT Total = count(*), Named = max(Name) FROM fixture.dbo.tblProbe",
     "3|Liver"},
    {"table and query hints", "SELECT count(*) FROM fixture.dbo.tblKIV WITH (NOLOCK) OPTION (MAXDOP 1)", "4"},
    {"N'...' literal and case-insensitive comparison", "SELECT Barcode FROM fixture..tblProbe WHERE Name = N'LIVER'",
     "P1"},
    {"LIKE without regard to case", "SELECT count(*) FROM fixture..tblBatchType WHERE Name LIKE 'human%'", "1"},
    {"VALUES derived table in a FROM list",
     "SELECT b.Barcode, v.Label FROM fixture.dbo.tblBatch b, (VALUES (1, 'one'), (3, 'three')) AS v (ID, Label) "
     "WHERE b.NumericID = v.ID ORDER BY b.NumericID",
     "B-001|one;B-003|three"},
    {"VALUES derived table on the optional side of an old-style outer join",
     "SELECT b.Barcode, v.Label FROM fixture.dbo.tblBatch b, (VALUES (1, 'one'), (3, 'three')) v (ID, Label) "
     "WHERE b.NumericID *= v.ID AND b.NumericID < 4 ORDER BY b.NumericID",
     "B-001|one;B-002|<null>;B-003|three"},
    {"compatibility functions", "SELECT LEN('ab  '), CHARINDEX('K', 'tenk'), SUBSTRING('abc', 0, 2), ISNULL(NULL, 3)",
     "2|4|a|3"},
};

}  // namespace

// The cases only read, so they need no transaction. Some answers depend on SQL Server rules that
// PostgreSQL does not share: NULL sorts lowest, LEN ignores trailing blanks (LEN('ab  ') is 2),
// and SUBSTRING('abc', 0, 2) starts one place before the text and so gives only 'a'.
TEST_F(SqlServerStandIn, QueriesGiveTheRowsSqlServerGave) {
  // The case that filters the optional table shows why the place of a condition matters. Well 2
  // has gene 20, whose only hit is of type 2. Tested inside the join, the filter leaves no match
  // and the well stays as 2|<null>; tested after the join, it would remove the well from the
  // result.
  for (const QueryCase& c : kQueries) {
    SCOPED_TRACE(c.construct);
    // EXPECT, not ASSERT, lets the remaining cases run after a mismatch.
    EXPECT_EQ(Rows(c.sql), c.rows) << c.sql << "\n -> " << platform::sqlserver::Translate(c.sql).sql;
  }
}

TEST_F(SqlServerStandIn, UpdateWithTheTargetRepeatedInFromChangesOnlyTheJoinedRows) {
  // The three updates build on each other inside one transaction: each check reads the uncommitted
  // state, and the rollback at the end restores the fixture.
  Exec("BEGIN TRANSACTION");
  // The target named again in FROM (with an alias) is that instance, not a second copy of the table.
  Exec(
      "UPDATE fixture.dbo.tblPlateProdInfo SET UsageCount = ISNULL(UsageCount,0) + 1 FROM fixture.dbo.tblPlateProdInfo "
      "Prod, fixture.dbo.tblBatchDtls BatchDtls WHERE Prod.CustomerID = 'AA' AND BatchDtls.BatchID = 7 AND "
      "Prod.NumericID = BatchDtls.PlateID ");
  // Batch 7 holds plates 1 and 3. For customer AA their counts go from 0 to 1 and from NULL, taken
  // as 0, to 1. Plate 2 and the BB rows must not move; if the target were joined as a separate
  // copy, nothing would tie it to the conditions and they would be counted up too.
  EXPECT_EQ(
      Rows("SELECT NumericID, CustomerID, UsageCount FROM fixture..tblPlateProdInfo ORDER BY CustomerID, NumericID"),
      "1|AA|1;2|AA|5;3|AA|1;1|BB|0;3|BB|7");
  // The same with the target in an inner-join chain.
  Exec(
      "UPDATE tblPlateProdInfo SET Quality = 9 FROM tblPlateProdInfo PlateProdInfo INNER JOIN tblBatchDtls BD ON "
      "PlateProdInfo.NumericID = BD.PlateID WHERE PlateProdInfo.CustomerID = 'BB' AND BD.BatchID = 7");
  // Plates 1 and 3 of BB get 9, while the AA rows with the same numbers keep 1, so the condition
  // on the alias must reach the updated table.
  EXPECT_EQ(Rows("SELECT NumericID, CustomerID, Quality FROM tblPlateProdInfo ORDER BY CustomerID, NumericID"),
            "1|AA|1;2|AA|1;3|AA|1;1|BB|9;3|BB|9");
  // The target given as the alias of one of two instances.
  Exec(
      "UPDATE Child SET Quality = Parent.Quality + 1 FROM fixture.dbo.tblPlateProdInfo Child, "
      "fixture.dbo.tblPlateProdInfo Parent WHERE Child.CustomerID = 'AA' AND Child.NumericID = 2 AND Parent.CustomerID "
      "= 'BB' AND Parent.NumericID = 1");
  // The parent row, BB plate 1, already has quality 9 from the update before, so AA plate 2
  // becomes 9 + 1 = 10.
  EXPECT_EQ(Rows("SELECT NumericID, CustomerID, Quality FROM tblPlateProdInfo ORDER BY CustomerID, NumericID"),
            "1|AA|1;2|AA|10;3|AA|1;1|BB|9;3|BB|9");
  Exec("ROLLBACK TRANSACTION");
}

TEST_F(SqlServerStandIn, UpdateFromAValuesListChangesTheRowsItNames) {
  Exec("BEGIN TRANSACTION");
  // Rows of values written in one statement, as the multi-row blocks of the imports do.
  Exec(
      "UPDATE fixture.dbo.tblPlateProdInfo SET Quality = v.Quality, UsageCount = v.Used FROM (VALUES (1, 'AA', 4, "
      "11), (3, 'BB', 6, 12)) AS v (ID, Customer, Quality, Used) WHERE tblPlateProdInfo.NumericID = v.ID AND "
      "tblPlateProdInfo.CustomerID = v.Customer");
  // A row changes only when both number and customer match the list: (1, 'AA') and (3, 'BB') take
  // their new values, while (1, 'BB') and (3, 'AA') share just the number and stay as they were.
  EXPECT_EQ(Rows("SELECT NumericID, CustomerID, Quality, UsageCount FROM tblPlateProdInfo ORDER BY CustomerID, "
                 "NumericID"),
            "1|AA|4|11;2|AA|1|5;3|AA|1|<null>;1|BB|1|0;3|BB|6|12");
  // Bound values, the target repeated in FROM with an alias and joined to the list.
  // The server types a list's columns from its rows, so the first row casts
  // its markers; the later ones follow.
  odbc::Handle st = odbc::AllocStatement(dbc_.get());
  ASSERT_TRUE(odbc::Succeeded(odbc::Prepare(
      st.get(),
      "UPDATE fixture.dbo.tblKIV SET Probe1ID = v.Probe FROM fixture.dbo.tblKIV K INNER JOIN (VALUES (CAST(? AS int), "
      "CONVERT(int, ?)), (?, ?)) v(ID, Probe) ON K.NumericID = v.ID WHERE K.NumericID > 1")))
      << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  // Two pairs of ID and Probe in the order of the markers: row 1 is to get probe 7, row 2 probe 8.
  SQLINTEGER values[4] = {1, 7, 2, 8};
  // ODBC numbers parameters from 1, hence p + 1. The binding keeps the address and the value is
  // read at SQLExecute, so the array must live until then.
  for (SQLUSMALLINT p = 0; p < 4; ++p)
    ASSERT_TRUE(odbc::Succeeded(
        SQLBindParameter(st.get(), p + 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &values[p], 0, nullptr)));
  ASSERT_TRUE(odbc::Succeeded(SQLExecute(st.get()))) << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  // Row 1 is in the list but fails K.NumericID > 1 and keeps probe 1. Row 2 changes from 3 to 8.
  // Rows 3 and 4 are not in the list.
  EXPECT_EQ(Rows("SELECT NumericID, Probe1ID FROM tblKIV ORDER BY NumericID"), "1|1;2|8;3|<null>;4|2");
  Exec("ROLLBACK TRANSACTION");
}

TEST_F(SqlServerStandIn, DeleteWithoutFromAndDeleteWithAJoin) {
  Exec("BEGIN TRAN");
  Exec("DELETE fixture.dbo.tblProbe WHERE NumericID = 3");
  // Three probes less the one deleted leaves 2.
  EXPECT_EQ(Rows("SELECT count(*) FROM fixture..tblProbe"), "2");
  // The table is named once as the target and again in FROM as P; both must mean the same
  // instance, or the conditions on P would not limit what is deleted.
  Exec(
      "DELETE fixture.dbo.tblPlateProdInfo FROM fixture.dbo.tblBatchDtls BD, fixture.dbo.tblPlateProdInfo P WHERE "
      "BD.BatchID = 7 AND P.NumericID = BD.PlateID AND P.CustomerID = 'AA'");
  // Plates 1 and 3 of batch 7 are gone for AA only. Plate 2 is not in the batch, and the BB rows
  // belong to another customer.
  EXPECT_EQ(Rows("SELECT NumericID, CustomerID FROM fixture..tblPlateProdInfo ORDER BY CustomerID, NumericID"),
            "2|AA;1|BB;3|BB");
  Exec("ROLLBACK TRAN");
}

TEST_F(SqlServerStandIn, BatchOfStatementsOnLinesAndSelectInto) {
  // Only line ends separate the three statements, so the translator has to find where each one
  // starts. The result depends on all of them: the copy brings probes 2 and 3, the truncate
  // removes them, and the insert adds probe 1.
  Exec(
      "SELECT * INTO fixture.dbo.tblProbe_A FROM fixture.dbo.tblProbe WHERE NumericID > 1\n"
      "truncate table fixture.dbo.tblProbe_A\n"
      "INSERT INTO fixture.dbo.tblProbe_A SELECT * FROM fixture.dbo.tblProbe WHERE NumericID = 1\n");
  EXPECT_EQ(Rows("SELECT NumericID, Name FROM fixture..tblProbe_A"), "1|Liver");
  // The copy was made outside a transaction, so no rollback removes it.
  Exec("DROP TABLE fixture..tblProbe_A");
  Exec("BEGIN TRAN");
  Exec("Update tblKIV Set Probe1Id = 9 WHERE Probe1Id = 1\nUpdate tblKIV Set Probe2Id = 9 WHERE Probe2Id = 1\n");
  // Row 1 had probe 1 in its first column and row 4 had it in its second, so finding both shows
  // that each of the two updates ran.
  EXPECT_EQ(Rows("SELECT NumericID FROM tblKIV WHERE Probe1ID = 9 OR Probe2ID = 9 ORDER BY 1"), "1;4");
  Exec("ROLLBACK TRAN");
}

TEST_F(SqlServerStandIn, UseAndTheDatabaseAttributeSetTheSearchPath) {
  EXPECT_EQ(odbc::CurrentDatabase(dbc_.get()), "fixture");
  EXPECT_TRUE(odbc::TranslatesSqlServer(dbc_.get()));
  EXPECT_EQ(Rows("SELECT count(*) FROM tblKIV"), "4");
  // The switch has to show in two places: in the database that the connection reports, and in
  // where unqualified names such as sysdatabases are found.
  Exec("use master");
  EXPECT_EQ(odbc::CurrentDatabase(dbc_.get()), "master");
  // The name is asked for in capitals although the schema is in lower case, so the catalogue has
  // to compare names without regard to case.
  EXPECT_EQ(Rows("SELECT count(*) FROM sysdatabases WHERE name = 'FIXTURE'"), "1");
  Exec("use Fixture");
  EXPECT_EQ(Rows("SELECT count(*) FROM tblBatch"), "4");

  // The completed connect string names the logical database, not the server's.
  odbc::Handle dbc = odbc::AllocConnection();
  std::string completed;
  ASSERT_TRUE(odbc::Succeeded(odbc::DriverConnect(dbc.get(), ConnectString("DATABASE=fixture;"), &completed)));
  EXPECT_NE(completed.find("DATABASE=fixture;"), std::string::npos) << completed;
  // The name of the PostgreSQL database behind the connection must not show up in the string
  // handed to the caller.
  EXPECT_EQ(completed.find(arrabel::testing::DatabaseName()), std::string::npos) << completed;

  // An unknown database fails the connection, as SQL Server refuses it.
  odbc::Handle bad = odbc::AllocConnection();
  EXPECT_EQ(odbc::DriverConnect(bad.get(), ConnectString("DATABASE=NoSuchDb;")), SQL_ERROR);
  std::vector<odbc::Diagnostic> d = odbc::Diagnostics(SQL_HANDLE_DBC, bad.get());
  // Guards the reads of d[0] below.
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].state, "42000");
  EXPECT_NE(d[0].message.find("NoSuchDb"), std::string::npos) << d[0].message;
}

TEST_F(SqlServerStandIn, ServerStatementsWithoutAPostgreSqlFormRunHarmlessly) {
  Exec("CHECKPOINT");
  Exec("dump transaction fixture with NO_LOG");
  Exec("waitfor delay '00:00:00.05'");
  Exec("UPDATE STATISTICS fixture.dbo.tblKIV");
  Exec("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
  Exec("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
  // Exec has already failed the test if any statement gave an error; the count shows that the
  // table still has its four rows.
  EXPECT_EQ(Rows("SELECT count(*) FROM fixture.dbo.tblKIV"), "4");
}

TEST_F(SqlServerStandIn, TextsItCannotTranslateFailWithADiagnosticNamingTheConstruct) {
  struct Bad {
    const char* sql;
    const char* names;
  } cases[] = {
      {"SELECT TOP 10 PERCENT NumericID FROM tblKIV", "TOP ... PERCENT"},
      {"SELECT a.x FROM tblKIV a WHERE NumericID =* Probe1ID", "unqualified column"},
      {"EXEC sp_who", "sp_who"},
      {"SELECT @@ROWCOUNT", "@@ROWCOUNT"},
  };
  // The second case selects a column x that tblKIV does not have, yet the message must be about
  // the unqualified column: the text is refused by the translator before the server could object
  // to it.
  for (const Bad& c : cases) {
    odbc::Handle st = odbc::AllocStatement(dbc_.get());
    EXPECT_EQ(odbc::ExecDirect(st.get(), c.sql), SQL_ERROR) << c.sql;
    std::vector<odbc::Diagnostic> d = odbc::Diagnostics(SQL_HANDLE_STMT, st.get());
    // Exactly one record is expected, and its state is the one set aside for untranslatable texts,
    // so that a caller can tell a refusal from a server error.
    ASSERT_EQ(d.size(), 1u) << c.sql;
    EXPECT_EQ(d[0].state, odbc::kUntranslatableState);
    EXPECT_NE(d[0].message.find(c.names), std::string::npos) << d[0].message;
    // The next statement on the handle starts clean.
    EXPECT_TRUE(odbc::Succeeded(odbc::ExecDirect(st.get(), "SELECT 1")));
    // The handle is the one that has just failed, so a record left over from the refusal would
    // show here.
    EXPECT_TRUE(odbc::Diagnostics(SQL_HANDLE_STMT, st.get()).empty());
  }
}

TEST_F(SqlServerStandIn, CancelledQueryReportsOperationCanceled) {
  odbc::Handle st = odbc::AllocStatement(dbc_.get());
  // The thread gets the raw handle, while st keeps ownership and must outlive the join below.
  SQLHSTMT h = st.get();
  std::thread canceller([h] {
    // Cancelling too early would find nothing to cancel, and the query would then run its full 30
    // seconds. The thread therefore waits until the statement is seen running.
    EXPECT_TRUE(arrabel::testing::WaitForStatement("SELECT pg_sleep(30)"));
    SQLCancel(h);
  });
  auto start = std::chrono::steady_clock::now();
  SQLRETURN rc = odbc::ExecDirect(h, "SELECT pg_sleep(30)");
  // The join comes before the checks, because an ASSERT that returned with the thread still
  // joinable would end the whole program.
  canceller.join();
  EXPECT_EQ(rc, SQL_ERROR);
  // Ended before the statement would have.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  std::vector<odbc::Diagnostic> d = odbc::Diagnostics(SQL_HANDLE_STMT, h);
  ASSERT_FALSE(d.empty());
  // HY008 is the ODBC state for a cancelled operation.
  EXPECT_EQ(d[0].state, "HY008");
  EXPECT_EQ(d[0].message, "Operation Canceled");
}

TEST_F(SqlServerStandIn, QueryTimeOutReportsItsState) {
  odbc::Handle st = odbc::AllocStatement(dbc_.get());
  // ODBC takes this attribute as a number passed in the pointer argument, in seconds. The limit of
  // 1 second is well below the 5 seconds that the statement waits.
  ASSERT_TRUE(odbc::Succeeded(SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0)));
  EXPECT_EQ(odbc::ExecDirect(st.get(), "waitfor delay '00:00:05'"), SQL_ERROR);
  std::vector<odbc::Diagnostic> d = odbc::Diagnostics(SQL_HANDLE_STMT, st.get());
  ASSERT_FALSE(d.empty());
  // HYT00 is the ODBC state for an expired timeout, distinct from the HY008 of a cancel.
  EXPECT_EQ(d[0].state, "HYT00") << d[0].message;
}

TEST_F(SqlServerStandIn, FailedStatementInsideATransactionLeavesItUsable) {
  ASSERT_TRUE(odbc::Succeeded(
      SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  Exec("INSERT INTO fixture.dbo.tblProbe (NumericID, Name, Barcode) VALUES (50, 'Kidney', 'P50')");
  {
    odbc::Handle st = odbc::AllocStatement(dbc_.get());
    // Probe 1 is already in the fixture, so the insert breaks the primary key.
    EXPECT_EQ(odbc::ExecDirect(st.get(), "INSERT INTO fixture.dbo.tblProbe (NumericID) VALUES (1)"), SQL_ERROR);
  }
  Exec("INSERT INTO fixture.dbo.tblProbe (NumericID, Name, Barcode) VALUES (51, 'Heart', 'P51')");
  ASSERT_TRUE(odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_COMMIT)));
  EXPECT_EQ(PsqlRows("SELECT string_agg(NumericID::text, ',' ORDER BY 1) FROM fixture.tblProbe WHERE NumericID >= 50"),
            "50,51");
  // The rows were committed, so they have to be deleted for the tests that count or list probes.
  // Psql does it because the test's connection still has autocommit off, and a delete there would
  // need a commit of its own.
  ASSERT_EQ(Psql("DELETE FROM fixture.tblProbe WHERE NumericID >= 50"), 0);
}

TEST_F(SqlServerStandIn, GetDateIsTheStatementsTimeToTheMillisecond) {
  // With autocommit off both selects run in one transaction. PostgreSQL's now() stands still for
  // the length of a transaction, so two different values show that GetDate follows the statement
  // instead.
  ASSERT_TRUE(odbc::Succeeded(
      SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  std::string first = Rows("Select GetDate()");
  // The pause is far longer than a millisecond, so the two values differ even after being cut to
  // that precision.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string second = Rows("SELECT GetDate()");
  SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_COMMIT);
  EXPECT_NE(first, second);
  // The sample has 23 characters, which leaves room for three digits of fraction. Shorter is
  // allowed, since trailing zeros may be missing.
  EXPECT_LE(first.size(), std::string("2026-03-04 05:06:07.891").size()) << first;
}

TEST_F(SqlServerStandIn, ServerAdministrationHasTheEffectsTheSystemObserves) {
  // Administration is done with the administrator's login.
  dbc_ = odbc::AllocConnection();
  ASSERT_TRUE(
      odbc::Succeeded(odbc::DriverConnect(dbc_.get(), arrabel::testing::AdminConnectString("DATABASE=fixture;"))))
      << odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc_.get());
  // Devices: a catalogue row whose number the device query reads back.
  Exec("use master");
  Exec("DISK INIT\nNAME = 'Cust42_dev1',\nPHYSNAME = '/srv/arrabel/Cust42_dev1.dat',\nVDEVNO = 7,\nSIZE = 51200\n");
  // The query takes one byte out of the device's low value, at the position that spt_values
  // supplies, and must get back the 7 given as VDEVNO.
  EXPECT_EQ(
      Rows("select device_name = d.name, device_number = convert(tinyint, substring(convert(binary(4), d.low), "
           "v.low, 1)) from master.dbo.sysdevices d, master.dbo.spt_values v where v.type = 'E' and v.number = 3"),
      "Cust42_dev1|7");
  // A database is a schema, its size the one it was given.
  Exec("create database Cust42 on Cust42_dev1 = 10");
  // Only the first 20 characters are compared: the name, in lower case as the schema has it, and
  // the size padded to its column.
  EXPECT_EQ(Rows("sp_helpdb 'Cust42'").substr(0, 20), "cust42|     10.00 MB");
  // The division turns pages into megabytes at 512 pages each: 10 MB is 5120 pages, and (5120 + 1)
  // / 512 is 10 in whole numbers.
  EXPECT_EQ(Rows("select sum ((u.size)+1)/512 from sysdatabases d, sysusages u, sysdevices v where d.dbid = u.dbid "
                 "and u.vstart between v.low and v.high and cntrltype = 0 and v.name = 'Cust42_dev1'"),
            "10");
  // The procedure is called in two ways, with EXEC and quoted arguments and then without EXEC and
  // with a bare name and value; both must be understood.
  Exec("EXEC sp_dboption 'Cust42', 'autoclose', 'FALSE'");
  Exec("sp_dboption Cust42,'trunc. log on chkpt.',true");
  EXPECT_NE(Rows("sp_helpdb 'Cust42'").find("autoclose=FALSE"), std::string::npos);
  // A login is a role; the database can be handed to it.
  Exec("sp_addlogin @loginame ='arrabel_probe',@passwd ='it''s secret',@deflanguage = 'us_english'");
  EXPECT_EQ(PsqlRows("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'arrabel_probe'"), "t");
  Exec("use Cust42");
  Exec("CREATE TABLE tblThing (NumericID int, Name varchar(5))");
  Exec("sp_changedbowner 'arrabel_probe', true");
  // The database was created as Cust42, but its schema is looked up in lower case, because
  // pg_namespace compares names exactly.
  EXPECT_EQ(PsqlRows("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'cust42'"), "arrabel_probe");
  // A character column of a table the system creates compares without regard to case and keeps its length.
  Exec("INSERT INTO tblThing VALUES (1, 'Abc')");
  EXPECT_EQ(Rows("SELECT NumericID FROM tblThing WHERE Name = 'ABC'"), "1");
  {
    odbc::Handle st = odbc::AllocStatement(dbc_.get());
    // 'toolong' has 7 characters and the column holds 5; the server must refuse the text, not cut
    // it.
    EXPECT_EQ(odbc::ExecDirect(st.get(), "INSERT INTO tblThing VALUES (2, 'toolong')"), SQL_ERROR);
  }
  // Configuration values: configured by sp_configure, running after RECONFIGURE.
  Exec("use master");
  Exec("sp_configure 'allow updates', 1");
  Exec("RECONFIGURE WITH OVERRIDE");
  Exec("update sysconfigures set value = 16384 where config = 104");
  // The running value is read only after RECONFIGURE, and from syscurconfigs; the check below
  // reads the configured value from sysconfigures.
  EXPECT_EQ(Rows("SELECT value FROM syscurconfigs WHERE config = 102"), "1");
  EXPECT_EQ(Rows("SELECT value FROM sysconfigures WHERE config = 104"), "16384");
  // The setting is put back so that it does not stay on for whatever uses the server next.
  Exec("sp_configure 'allow updates', 0");
  Exec("RECONFIGURE WITH OVERRIDE");
  // Dropping: the database, then its device.
  Exec("DROP DATABASE Cust42");
  EXPECT_EQ(Rows("SELECT count(*) FROM sysdatabases WHERE name = 'Cust42'"), "0");
  Exec("sp_dropdevice Cust42_dev1, DELFILE");
  EXPECT_EQ(Rows("SELECT count(*) FROM sysdevices"), "0");
  // A role belongs to the whole server, so dropping the database does not remove it. PostgreSQL
  // refuses to drop a role that still owns something, so the schema it was given has to be gone
  // first.
  ASSERT_EQ(Psql("DROP ROLE arrabel_probe"), 0);
}
