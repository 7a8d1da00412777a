// The schema of every logical database as the loader builds it: loading,
// the checked-in list of tables and columns, counters, versions, change
// stamps, text semantics and the system's own SQL texts against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
namespace fs = std::filesystem;
using arrabel::testing::ConnectString;
using arrabel::testing::Psql;
using arrabel::testing::SourceDir;
using arrabel::testing::TheServer;

namespace {

// Checks the loaded PostgreSQL schema from outside: through psql for questions to the catalogue,
// through ODBC where locks, diagnostics or translated SQL Server texts matter. The manifest gives
// the schemas to list, the listing is built as one text, and that text is compared with the
// checked-in one. Apart from the load test, which creates and drops a database of its own, the
// tests work on a shared database, so those that write undo it with an update, a delete or a
// rollback. The helpers report a failed command as a non-fatal failure and still return, so a test
// goes on with whatever came back.
struct ManifestLine {
  std::string file;
  std::string schema;  // as PostgreSQL folds it
};

// The cast to unsigned char is needed because std::tolower is undefined for a negative char, which
// a byte above 127 can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Takes the first two words of a line as file and schema and ignores words after them. Blank
// lines, lines with a single word and lines whose first word starts with '#' are skipped. A
// manifest that cannot be opened gives an empty list.
std::vector<ManifestLine> Manifest() {
  std::vector<ManifestLine> lines;
  std::ifstream in(SourceDir() / "schema" / "manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    ManifestLine m;
    // The test of file[0] comes second on purpose: it is reached once both words were read, so
    // file has at least one character.
    if (!(words >> m.file >> m.schema) || m.file[0] == '#') continue;
    // The catalogue queries compare the schema as a quoted string, which PostgreSQL does not fold.
    // "Cust01" from the manifest would match nothing there, while "cust01" does.
    m.schema = Lower(m.schema);
    lines.push_back(m);
  }
  return lines;
}

// One schema per schema file (the first it is loaded into): a file loaded
// under two names defines the same tables twice.
std::vector<std::string> ListedSchemas() {
  std::vector<std::string> schemas;
  std::set<std::string> files;
  // insert().second is true for a file's first appearance alone, so lines "a.sql X" and "a.sql Y"
  // give just "x". The manifest's order is kept, and it becomes the order of the sections in the
  // catalogue. A compat line is turned away before its file is recorded.
  for (const ManifestLine& m : Manifest())
    if (m.schema != "compat" && files.insert(m.file).second) schemas.push_back(m.schema);
  return schemas;
}

// Returns psql's output unchanged, with the newline that ends a row, so callers compare with "1\n"
// and not "1". A failing statement is reported here with its text and output, and the caller's
// comparison then usually fails as well.
std::string PsqlOut(const std::string& sql) {
  std::string out;
  int rc = Psql(sql, &out);
  EXPECT_EQ(rc, 0) << sql << "\n" << out;
  return out;
}

// Reads in binary mode so that the bytes compare exactly with a text built in memory. A file that
// cannot be opened gives an empty string, which the catalogue test then shows as a listing made up
// of additions.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The newline ends a line and does not start another: "a\nb\n" gives two lines and an empty text
// gives none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Every table's columns (type, NOT NULL), then its checks and indexes, one
// line each, grouped by schema.
std::string Catalogue() {
  // The result is compared byte for byte with a checked-in file, so each query below carries an
  // ORDER BY; without it the server could return the same rows in another order and the comparison
  // would fail.
  std::string text;
  for (const std::string& schema : ListedSchemas()) {
    text += "== " + schema + "\n";
    // Tables and views are listed with their columns in table order. attnum > 0 leaves out
    // PostgreSQL's system columns, and attisdropped leaves out columns that were dropped but still
    // have their row in pg_attribute.
    text += PsqlOut(
        "SELECT c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod)"
        " || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END"
        " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = '" +
        schema +
        "' AND c.relkind IN ('r', 'v') AND a.attnum > 0 AND NOT a.attisdropped"
        " ORDER BY c.relname, a.attnum");
    // Contype 'c' picks the check constraints. They are printed by definition and not by
    // constraint name, so renaming a check does not change the listing.
    text += PsqlOut(
        "SELECT c.relname || ' ' || pg_get_constraintdef(k.oid) FROM pg_constraint k"
        " JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = '" +
        schema + "' AND k.contype = 'c' ORDER BY 1");
    // pg_indexes also holds the indexes behind primary keys and unique constraints, so those
    // appear here although the query above lists checks alone.
    text += PsqlOut("SELECT indexdef FROM pg_indexes WHERE schemaname = '" + schema + "' ORDER BY indexname");
  }
  return text;
}

// Opens a connection with the test account; extra is handed to ConnectString, for example
// "DATABASE=Cust01;". A failed connect is reported with its diagnostics, and the handle is
// returned all the same, so later calls on it fail too.
odbc::Handle Connect(const std::string& extra = "") {
  odbc::Handle dbc = odbc::AllocConnection();
  SQLRETURN rc = odbc::DriverConnect(dbc.get(), ConnectString(extra));
  EXPECT_TRUE(odbc::Succeeded(rc)) << odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get());
  return dbc;
}

// The statement's first column of its first row, as text.
std::string QueryText(SQLHDBC dbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  EXPECT_TRUE(odbc::Succeeded(rc)) << sql << ": " << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  // Anything but plain success, be it no data or an error, gives the marker "<no row>", which a
  // comparison with an expected value then shows.
  if (SQLFetch(st.get()) != SQL_SUCCESS) return "<no row>";
  // Holds 255 characters and the terminating zero. Longer values are cut off by SQLGetData, so the
  // helper suits short values such as ids and counters.
  char buf[256] = {};
  SQLLEN ind = 0;
  SQLGetData(st.get(), 1, SQL_C_CHAR, buf, sizeof buf, &ind);
  // A null column leaves the buffer empty, so the indicator is what tells it from an empty string.
  return ind == SQL_NULL_DATA ? "<null>" : buf;
}

// Returns the result code without judging it, because several tests expect the statement to fail.
// The diagnostics are read here since they belong to the statement handle, which is local to this
// call; they replace what the string held before, after a success too.
SQLRETURN Exec(SQLHDBC dbc, const std::string& sql, std::string* diagnostics = nullptr) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  if (diagnostics) *diagnostics = odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  return rc;
}

// The databases whose id counters the system reserves from.
const std::vector<std::string> kCounterSchemas = {"kivconfig", "kivproduction", "kivannotation", "kivsequence",
                                                  "kivstat",   "cust01",        "kivstore",      "kivrelvo"};

// The databases whose version the logon and the upgrade read.
const std::vector<std::string> kVersionSchemas = {"kivconfig", "kivproduction", "kivannotation", "kivsequence",
                                                  "kivstat",   "cust01",        "kivstore"};

}  // namespace

TEST(SchemaLoad, EveryFileLoadsOnAnEmptyDatabaseAndAgainWithoutChange) {
  const auto& s = TheServer();
  // The process id keeps two test programs running at once on the same server from creating the
  // same database.
  const std::string db = "schema_empty_" + std::to_string(getpid());
  // Connects to the postgres database, because a session can neither create the database it is in
  // nor drop it. -X keeps a user's psqlrc from changing the behaviour, and the trailing -c takes
  // the statement that admin appends.
  std::vector<std::string> base = {"psql", "-X", "-q",        "-h", s.host,     "-p",
                                   s.port, "-U", s.adminUser, "-d", "postgres", "-c"};
  auto admin = [&](const std::string& sql) {
    std::vector<std::string> argv = base;
    argv.push_back(sql);
    std::string out;
    EXPECT_EQ(arrabel::testing::RunProgram(argv, &out), 0) << sql << "\n" << out;
  };
  // template0 is the server's unmodified template, so objects someone added to template1 cannot
  // make the new database less than empty.
  admin("CREATE DATABASE " + db + " TEMPLATE template0");
  std::vector<std::string> load = {
      "bash", (SourceDir() / "schema" / "load").string(), "--", "-h", s.host, "-p", s.port, "-U", s.adminUser, "-d",
      db};
  // -A and -t reduce the output to the bare value and its newline, which can be compared and
  // converted to a number. The statement has to stay the last element, because the row count below
  // replaces it through back().
  std::vector<std::string> count = {"psql",
                                    "-X",
                                    "-A",
                                    "-t",
                                    "-h",
                                    s.host,
                                    "-p",
                                    s.port,
                                    "-U",
                                    s.adminUser,
                                    "-d",
                                    db,
                                    "-c",
                                    "SELECT count(*) FROM information_schema.tables WHERE table_schema NOT IN "
                                    "('pg_catalog', 'information_schema', 'compat')"};
  // The checks that follow are EXPECTs and not ASSERTs: an ASSERT would leave the test at once and
  // the temporary database would stay on the server.
  std::string out, first, second;
  EXPECT_EQ(arrabel::testing::RunProgram(load, &out), 0) << out;
  EXPECT_EQ(arrabel::testing::RunProgram(count, &first), 0) << first;
  // The second load runs over the tables of the first, so the files must accept that their tables
  // exist. The table counts before and after it are compared as text.
  EXPECT_EQ(arrabel::testing::RunProgram(load, &out), 0) << "second load: " << out;
  EXPECT_EQ(arrabel::testing::RunProgram(count, &second), 0) << second;
  EXPECT_EQ(first, second);
  // Equal counts alone would also hold if nothing had been loaded, 0 against 0; the lower bound
  // rules that out.
  EXPECT_GT(std::stoi(first), 200);
  // Starting rows are not inserted twice.
  std::vector<std::string> rows = count;
  // One row in each table makes 1 + 1 = 2. A second load that inserted either starting row again
  // would give 3 or more.
  rows.back() = "SELECT (SELECT count(*) FROM kivconfig.tblMaxValues) + (SELECT count(*) FROM cust01.tblDBInfo)";
  EXPECT_EQ(arrabel::testing::RunProgram(rows, &out), 0) << out;
  EXPECT_EQ(out, "2\n");
  // WITH (FORCE) ends sessions that are still connected; without it one such session would make
  // the server refuse the drop.
  admin("DROP DATABASE " + db + " WITH (FORCE)");
}

// Compares the whole text first, order included, and works out a line-by-line difference just when
// that fails.
TEST(SchemaCatalogue, TablesColumnsChecksAndIndexesAreThoseOfTheCheckedInList) {
  const fs::path expectedPath = SourceDir() / "schema" / "tests" / "data" / "catalogue.txt";
  std::string actual = Catalogue();
  std::string expected = ReadFile(expectedPath);
  if (actual == expected) return;

  // Keep the listing for review; copying it over the checked-in list makes a
  // schema change visible in the commit.
  const char* bin = std::getenv("ARRABEL_BINARY_DIR");
  fs::path actualPath = fs::path(bin ? bin : ".") / "schema-catalogue.txt";
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // listing is complete before the failure message names it.
  std::ofstream(actualPath, std::ios::binary) << actual;
  // The vectors keep the order in which the lines are reported; the sets answer whether the other
  // side has a line.
  std::vector<std::string> a = SplitLines(actual), e = SplitLines(expected);
  std::set<std::string> as(a.begin(), a.end()), es(e.begin(), e.end());
  std::string report;
  // Lines marked "-" are in the checked-in list alone, lines marked "+" in the loaded schema
  // alone. A column changed from integer to bigint thus shows as one of each.
  for (const std::string& l : e)
    if (!as.count(l)) report += "  - " + l + "\n";
  for (const std::string& l : a)
    if (!es.count(l)) report += "  + " + l + "\n";
  if (report.empty()) report = "  (same lines in another order)\n";
  ADD_FAILURE() << "the schema differs from " << expectedPath << " (the loaded schema is listed in " << actualPath
                << "):\n"
                << report;
}

TEST(SchemaCounters, EachDatabaseHasOneCounterRowStartingAtZeroAndRefusesASecond) {
  for (const std::string& schema : kCounterSchemas) {
    SCOPED_TRACE(schema);
    EXPECT_EQ(PsqlOut("SELECT count(*) FROM " + schema + ".tblMaxValues"), "1\n");
    // Every counter starts at 0, so the first id given out is 1.
    EXPECT_EQ(PsqlOut("SELECT count(*) FROM information_schema.columns c WHERE c.table_schema = '" + schema +
                      "' AND c.table_name = 'tblmaxvalues' AND (c.column_default IS DISTINCT FROM '0'"
                      " OR c.is_nullable = 'YES' OR c.data_type <> 'integer')"),
              "0\n");
    // The insert uses defaults alone, so no value in it can be at fault: the table itself has to
    // refuse the second row, and psql has to end with an error.
    std::string out;
    EXPECT_NE(Psql("INSERT INTO " + schema + ".tblMaxValues DEFAULT VALUES", &out), 0) << out;
  }
  // The check above reads the column defaults; this one reads stored values. A null in one of the
  // five would make the sum null and print an empty line, which differs from "0\n".
  EXPECT_EQ(PsqlOut("SELECT NumPeople + NumCompanies + NumObjects + NumSortOrders + NumWebLinks"
                    " FROM kivconfig.tblMaxValues"),
            "0\n");
}

TEST(SchemaCounters, AReservationAddsToTheCounterAndAnotherTransactionWaitsForIt) {
  odbc::Handle dbc = Connect();
  // Sets a known start value while autocommit is still on, so 41 is committed and is what the
  // rollback below must bring back.
  ASSERT_TRUE(odbc::Succeeded(Exec(dbc.get(), "UPDATE cust01.tblMaxValues SET NumPlates = 41")));
  ASSERT_TRUE(odbc::Succeeded(
      SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  // With autocommit off this update opens a transaction and keeps the row's lock. The same
  // connection then reads its own uncommitted value, 41 + 10 = 51.
  ASSERT_TRUE(odbc::Succeeded(Exec(dbc.get(), "Update cust01.tblMaxValues set NumPlates = NumPlates + 10")));
  EXPECT_EQ(QueryText(dbc.get(), "SELECT NumPlates FROM cust01.tblMaxValues"), "51");

  // The counter row stays locked until the reserving transaction ends.
  odbc::Handle other = Connect();
  // The setting is in milliseconds. Without it the second update would wait for the first
  // transaction, which this same thread ends further down, and the test would hang.
  ASSERT_TRUE(odbc::Succeeded(Exec(other.get(), "SET lock_timeout = 200")));
  std::string diag;
  EXPECT_EQ(Exec(other.get(), "Update cust01.tblMaxValues set NumPlates = NumPlates + 1", &diag), SQL_ERROR);
  // 55P03 is PostgreSQL's SQLSTATE for a lock that could not be obtained. Looking for it keeps an
  // unrelated error, such as a misspelt column, from counting as the expected wait.
  EXPECT_NE(diag.find("55P03"), std::string::npos) << diag;

  // The rollback takes back the 10 reserved ids. psql then reads from a session of its own, so it
  // sees the committed 41.
  ASSERT_TRUE(odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK)));
  EXPECT_EQ(PsqlOut("SELECT NumPlates FROM cust01.tblMaxValues"), "41\n");
  // The 41 was committed, so it has to be set back to the starting 0 by hand.
  PsqlOut("UPDATE cust01.tblMaxValues SET NumPlates = 0");
}

TEST(SchemaVersion, EveryDatabaseWhoseVersionIsReadHoldsItInItsFirstRow) {
  for (const std::string& schema : kVersionSchemas) {
    SCOPED_TRACE(schema);
    // The whole output is compared, so a second row in the table would fail the test just as a
    // different version would.
    EXPECT_EQ(PsqlOut("SELECT Version FROM " + schema + ".tblDbInfo"), "2.6.0\n");
  }
}

TEST(SchemaChangeStamps, EveryStatsTableHasTheOneStampShape) {
  // Columns in table order, separated by commas, each as name, type and YES or NO for nullable.
  // Names are in lower case because PostgreSQL folds unquoted identifiers, and the query below has
  // to build exactly this form.
  const std::string shape =
      "numericid integer NO,customersite integer YES,createdby integer YES,"
      "createdtime timestamp without time zone(3) YES,updatedby integer YES,"
      "updatedtime timestamp without time zone(3) YES,tag integer YES,currentrelease integer YES,"
      "initialrelease integer YES\n";
  std::string tables = PsqlOut(
      "SELECT table_schema || '.' || table_name FROM information_schema.tables WHERE table_name LIKE '%stats'"
      " AND table_schema IN ('cust01', 'kivstore', 'expression') ORDER BY 1");
  std::vector<std::string> names = SplitLines(tables);
  // 14 * 2 + 2 = 30 tables must be found. The count also keeps the loop from passing because the
  // query returned no names.
  EXPECT_EQ(names.size(), 14u * 2 + 2) << tables;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Splits "cust01.tblplatestats" at position 6 into "cust01" and "tblplatestats".
    auto dot = name.find('.');
    // The CASE yields an empty string and not null for columns that are not timestamps:
    // concatenating a null would make the whole item null, and string_agg leaves nulls out, so the
    // column would vanish from the result.
    EXPECT_EQ(PsqlOut("SELECT string_agg(column_name || ' ' || data_type || CASE WHEN datetime_precision IS NOT NULL"
                      " AND data_type LIKE 'timestamp%' THEN '(' || datetime_precision || ')' ELSE '' END || ' ' ||"
                      " is_nullable, ',' ORDER BY ordinal_position) FROM information_schema.columns WHERE table_schema"
                      " = '" +
                      name.substr(0, dot) + "' AND table_name = '" + name.substr(dot + 1) + "'"),
              shape);
  }
}

TEST(SchemaText, CharacterColumnsCompareWithoutCaseAndRefuseTextBeyondTheirLength) {
  // The users' table is written by the administration's definer functions
  // only; its columns are tried as its owner writes them.
  odbc::Handle dbc = arrabel::testing::Connect(arrabel::testing::AdminConnectString());
  // The ordinary test account, opened beside the administrator's connection to show what that
  // account is refused.
  odbc::Handle account = Connect();
  ASSERT_TRUE(odbc::Succeeded(Exec(dbc.get(),
                                   "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName, Passwd, Barcode)"
                                   " VALUES (901, 1, 'JSmith', 'Secret', 'P0000000PZ1')")));
  // The stored value is 'JSmith' and the query asks for 'jsmith', so the row is found just when
  // the column's comparison ignores case.
  EXPECT_EQ(QueryText(dbc.get(), "SELECT NumericID FROM kivconfig.tblPeople WHERE LoginName = 'jsmith'"), "901");
  // A login that differs only in case is the same login.
  std::string diag;
  EXPECT_EQ(Exec(dbc.get(), "INSERT INTO kivconfig.tblPeople (NumericID, LoginName) VALUES (902, 'JSMITH')", &diag),
            SQL_ERROR);
  // 23505 is the SQLSTATE of a unique violation. It shows that the insert failed on the login name
  // and not on some other column.
  EXPECT_NE(diag.find("23505"), std::string::npos) << diag;
  // The stored hash is compared exactly (by the server: the account reads no hash).
  EXPECT_EQ(PsqlOut("SELECT count(*) FROM kivconfig.tblPeople WHERE Passwd = 'secret'"), "0\n");
  EXPECT_EQ(Exec(account.get(), "SELECT Passwd FROM kivconfig.tblPeople", &diag), SQL_ERROR);
  // An eleven-character barcode column takes no twelfth character.
  EXPECT_EQ(Exec(dbc.get(), "UPDATE kivconfig.tblPeople SET Barcode = 'P0000000PZ12' WHERE NumericID = 901", &diag),
            SQL_ERROR);
  // 23514 is the SQLSTATE of a check violation, so the length is kept by a check on the column; a
  // value too long for a varchar(n) type would raise a different code.
  EXPECT_NE(diag.find("23514"), std::string::npos) << diag;
  // Frees id 901 and the login name, so that the inserts above can succeed again on the same
  // database.
  Exec(dbc.get(), "DELETE FROM kivconfig.tblPeople WHERE NumericID = 901");
}

// One SQL text of each subsystem, as the system hands it to the choke point:
// owner placeholders resolved for SQL Server ("db.dbo."), outer-join marks
// in the SQL Server form, printf markers filled.
struct SubsystemText {
  // Names the entry in the trace of a failure and takes no part in the statement.
  const char* subsystem;
  const char* database;  // the connect string's DATABASE=
  // Is prepared and described but not executed, so it may contain unbound ? parameters, and the
  // INSERT and UPDATE texts leave no trace in the tables.
  const char* sql;
};

// The texts keep their mixed spellings, such as KIVCONFIG beside KIVConfig, because names must
// resolve whatever their case. The import/export entry names tblElement without an owner, so it
// depends on DATABASE= having chosen the schema.
const SubsystemText kTexts[] = {
    {"shared helpers: logon", "KIVConfig", "SELECT compat.logon_parameters('admin')"},
    {"shared helpers: logon's user", "KIVConfig",
     "SELECT FName, LName, Barcode, CompanyName, CompanyID FROM KIVConfig.dbo.tblPeople People, "
     "KIVConfig.dbo.tblCompany Company WHERE People.NumericID = 1 AND CompanyID = Company.NumericID"},
    {"shared helpers: counters", "Cust01", "Update Cust01.dbo.tblMaxValues set NumPlates = NumPlates + 1"},
    {"shared helpers: change stamps", "Cust01",
     "Select CustomerSite,CreatedBy, UpdatedBy, CONVERT(char(24), CreatedTime, 113), CONVERT(char(24), UpdatedTime, "
     "113), Tag, CurrentRelease,InitialRelease FROM Cust01.dbo.tblPlateStats where NumericID = 7 "},
    {"shared helpers: annotation load", "KIVAnnotation",
     "INSERT INTO KIVAnnotation.dbo.tblSex (NumericID, Description) VALUES (?, ?)"},
    {"main program", "Cust01",
     "SELECT Kiv.FabDate, Kiv.HybDate, Kiv.ScanDate, Kiv.AnalyzeDate, Kiv.ShipDate FROM Cust01.dbo.tblKiv Kiv WHERE "
     "Kiv.NumericID = 7"},
    {"object search", "Cust01",
     "SELECT  Batch.NumericID, Batch.Barcode, BatchType.Name  FROM Cust01.dbo.tblBatch Batch, Cust01.dbo.tblBatchType "
     "BatchType  WHERE BatchType.NumericID =* Batch.BatchTypeId   ORDER BY Batch.NumericID "},
    {"lab processing", "KIVProduction",
     "SELECT AttributeID, Name, DataType, Data, Required, ReadOnly FROM KIVProduction.dbo.tblAttributes Where StateID "
     "= 1 AND GroupID = 2 AND DisplayOrder < 1000 AND DisplayOrder IS NOT NULL ORDER by DisplayOrder"},
    {"data-file import", "Cust01",
     "SELECT NumericID, Name, AccessionNum, Description, Comments, AlternateName, QuorvaneCloneID, Locus, KeyWords, "
     "GeneFamilies, SourceId, DataSource, ReferenceID FROM Cust01.dbo.tblGene WHERE CloneID = 'IMAGE:1' AND "
     "CloneSrcID = 3"},
    {"dialog library core", "Cust01",
     "select PLATE.NumericID, PLATE.Barcode, PLATE.Name, PlateProdInfo.UsageCount FROM Cust01.dbo.tblPlate PLATE JOIN "
     "Cust01.dbo.tblBatchDtls BatchDtls ON PLATE.NumericID = BatchDtls.PlateID LEFT OUTER JOIN "
     "KIVProduction.dbo.tblPlateProdInfo PlateProdInfo ON PlateProdInfo.NumericID = PLATE.NumericID WHERE "
     "BatchDtls.BatchID = 4"},
    {"samples and genes", "Cust01",
     "SELECT ProbeGroup.GroupID, ProbeGroup.Name FROM Cust01.dbo.tblProbeGroupDtls probegroupdetails, "
     "Cust01.dbo.tblProbeGroup probegroup WHERE probegroupdetails.ProbeGroupID = probegroup.GroupID AND "
     "probegroupDetails.ProbeID = 5"},
    {"sequences", "KIVSequence",
     "INSERT INTO KIVSequence.dbo.tblSequence (NumericID, Direction, Notes, Tag) VALUES (1, '3''', NULL, 0)"},
    {"plates and array designs", "KIVProduction",
     "SELECT DISTINCT t1.NumericID, t1.Barcode FROM KIVProduction.dbo.tblPlateSetPlates t2, "
     "KIVProduction.dbo.tblPlateSet t1 WHERE t1.NumericID = t2.PlateSetID AND t1.CustomerID = t2.CustomerID AND "
     "t2.PlateID = 9"},
    {"array production", "Cust01",
     "UPDATE Cust01.dbo.tblBatch SET RowsOfArrays = 1, ColsOfArrays = 1,RowsPerArray = 20,ColsPerArray = 20,TipRows = "
     "4, TipCols = 4 WHERE NumericID = 4"},
    {"analysis libraries", "Cust01",
     "INSERT INTO Cust01.dbo.tblElement (KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, "
     "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position ) VALUES ( ?, ?, ?, "
     "?, ?, ?,?,?,?, ?, ?, ?, ?, ?, ?, ?,? )"},
    {"slides and hybridization", "Cust01",
     "SELECT KIV.NumericID, KIV.Barcode, Batch.BatchTypeID, Probe1.Name P1, Probe2.Name P2 FROM Cust01.dbo.tblKIV KIV, "
     "Cust01.dbo.tblBatch Batch, Cust01.dbo.tblProbe Probe1, Cust01.dbo.tblProbe Probe2 WHERE Batch.NumericID =* "
     "KIV.BatchID AND Probe1.NumericID =* KIV.Probe1ID  AND Probe2.NumericID =* KIV.Probe2ID "},
    {"order service", "KIVRelvo",
     "INSERT INTO KIVRelvo.dbo.tblTransactionLink(Tag,TransactionID,TransactionLink,TransactionType)VALUES(1,2,3,4)"},
    {"expression database", "Expression",
     "select releaseid,label from Expression.dbo.tblExpressionRelease order by releaseid desc"},
    {"receiving", "KIVProduction",
     "SELECT Max(Deadline) FROM KIVProduction.dbo.tblProbeProdInfo WHERE CustomerID = '01' AND ( NumericID = 1 OR "
     "NumericID = 2)"},
    {"image analysis", "KIVStat",
     "SELECT Param, DisplayName, LoThresh, HiThresh, Direction, Prec FROM KIVStat.dbo.tblQCThresh"},
    {"element display", "KIVConfig",
     "SELECT NumericID, Name, Shared, Series, FieldName, SortOrder from KIVConfig.dbo.tblSortOrder SortOrder, "
     "KIVConfig.dbo.tblSortOrderDtls SortOrderDtls WHERE NumericID = SortOrderID AND (OwnerID = 1 OR Shared = 1) "
     "ORDER BY Name, SeqOrder"},
    {"hierarchies", "Cust01", "SELECT Type from Cust01.dbo.tblObjectTree WHERE NumericId > 0 ORDER BY Type DESC "},
    {"graphing", "KIVConfig",
     "SELECT ExternalDB.NumericID, ExtDBLinkTypes.Name, ExternalDB.Name FROM KIVConfig.dbo.tblExternalDB ExternalDB, "
     "KIVConfig.dbo.tblExtDBLinkTypes ExtDBLinkTypes WHERE ExternalDB.LinkTypeID = ExtDBLinkTypes.NumericID ORDER BY "
     "ExtDBLinkTypes.Name, ExternalDB.Name"},
    {"import/export object", "Cust01",
     "SELECT KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, P2CalibSignal, "
     "P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position FROM tblElement WHERE KivID = 7"},
    {"database transfer", "KIVProduction",
     "SELECT MAX(TransferId) FROM KIVProduction.dbo.tblDBTransfer WHERE CustomerId = '01'"},
    {"data publishing", "Cust01",
     "INSERT INTO Cust01.dbo.tblBULKROWExport(ExportID, ExportDate, ExportState) VALUES(1, '03/04/2026', 2)"},
    {"element query builder", "Cust01",
     "SELECT SqlID, Name, ChangeDate, Shared, Subtype FROM Cust01.dbo.tblSQL WHERE Type = 1"},
    {"navigator", "Cust01", "SELECT Name, Numericid from Cust01.dbo.tblKivGroup WHERE Shared = 1 ORDER BY Name"},
    {"user and database administration", "KIVConfig",
     "SELECT CompanyName, Address, Phone, ContactName, ContactPhone, CustomerRepName, CustomerRepPhone, Notes FROM "
     "KIVConfig.dbo.tblCompany WHERE NumericID = 1"},
    {"installation helpers", "KIVConfig",
     "INSERT INTO KIVCONFIG.dbo.tblprivileges (userid, objectid) SELECT numericID, 3 FROM KIVCONFIG.dbo.tblPeople "
     "People WHERE People.NumericID NOT IN (SELECT UserID FROM KIVCONFIG.dbo.tblPrivileges WHERE objectID = 3) "},
};

// The choke point's SQL Server stand-in: the connect string's DATABASE=
// choosing the schema and the translation of the texts above. Either one
// missing is a failure of this test, never a reason to pass it by.
TEST(SchemaSqlServerTexts, OneTextOfEachSubsystemPreparesAgainstTheLoadedSchema) {
  {
    // Tries the two things the texts below rely on, the choice of database and the translated
    // names, with a minimal query. A failed ASSERT ends the test here with that one cause, before
    // the loop could report it again for the texts. The block closes its scope before the loop
    // opens further connections.
    odbc::Handle dbc = odbc::AllocConnection();
    SQLRETURN rc = odbc::DriverConnect(dbc.get(), ConnectString("DATABASE=KIVConfig;"));
    ASSERT_TRUE(odbc::Succeeded(rc)) << "DATABASE= in the connect string does not select a database: "
                                     << odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get());
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    SQLSMALLINT cols = 0;
    // The column count is asked for only after a successful prepare, and the request makes the
    // server look at the translated name.
    ASSERT_TRUE(odbc::Succeeded(odbc::Prepare(st.get(), "SELECT NumericID FROM KIVConfig.dbo.tblPeople")) &&
                odbc::Succeeded(SQLNumResultCols(st.get(), &cols)))
        << "three-part names are not translated: " << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
    EXPECT_EQ(cols, 1);
  }
  for (const SubsystemText& t : kTexts) {
    SCOPED_TRACE(t.subsystem);
    // A connection per text, since the database is chosen in the connect string and differs
    // between entries.
    odbc::Handle dbc = Connect(std::string("DATABASE=") + t.database + ";");
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    SQLRETURN rc = odbc::Prepare(st.get(), t.sql);
    // A text that cannot be prepared ends the test, whereas a failed description below is recorded
    // and the loop goes on to the next text.
    ASSERT_TRUE(odbc::Succeeded(rc)) << t.sql << ": " << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
    // The driver prepares on the server when the result is described, so an
    // unknown table or column shows here.
    SQLSMALLINT cols = 0;
    // An INSERT or UPDATE has no result columns and gives 0 here with success, so the return code
    // is checked and the count is not.
    rc = SQLNumResultCols(st.get(), &cols);
    EXPECT_TRUE(odbc::Succeeded(rc)) << t.sql << ": " << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  }
}

TEST(SchemaSamples, TheSampleCustomerDataLoadsAndLeavesTheCountersPastEveryIdItUses) {
  // Loaded and checked in one transaction that is rolled back, so the
  // other tests still see an empty customer database.
  const std::string checks = R"(
SELECT string_agg(counter, ', ') FROM (VALUES
  ('NumGenes', (SELECT NumGenes FROM tblMaxValues), (SELECT max(NumericID) FROM tblGene)),
  ('NumCloneSources', (SELECT NumCloneSources FROM tblMaxValues), (SELECT max(NumericID) FROM tblCloneSource)),
  ('NumSources', (SELECT NumSources FROM tblMaxValues), (SELECT max(NumericID) FROM tblGeneSource)),
  ('NumPlates', (SELECT NumPlates FROM tblMaxValues), (SELECT max(NumericID) FROM tblPlate)),
  ('NumPlateTypes', (SELECT NumPlateTypes FROM tblMaxValues), (SELECT max(NumericID) FROM tblPlateType)),
  ('NumKivDesigns', (SELECT NumKivDesigns FROM tblMaxValues), (SELECT max(NumericID) FROM tblKivDesign)),
  ('NumKivDesignTypes', (SELECT NumKivDesignTypes FROM tblMaxValues), (SELECT max(NumericID) FROM tblKivDesignType)),
  ('NumBatchTypes', (SELECT NumBatchTypes FROM tblMaxValues), (SELECT max(NumericID) FROM tblBatchType)),
  ('NumBatches', (SELECT NumBatches FROM tblMaxValues), (SELECT max(NumericID) FROM tblBatch)),
  ('NumProbeTypes', (SELECT NumProbeTypes FROM tblMaxValues), (SELECT max(NumericID) FROM tblProbeType)),
  ('NumProbes', (SELECT NumProbes FROM tblMaxValues), (SELECT max(NumericID) FROM tblProbe)),
  ('NumKivs', (SELECT NumKivs FROM tblMaxValues), (SELECT max(NumericID) FROM tblKIV)),
  ('NumGeneGroups', (SELECT NumGeneGroups FROM tblMaxValues), (SELECT max(NumericID) FROM tblGeneGroup)),
  ('NumKivGroups', (SELECT NumKivGroups FROM tblMaxValues), (SELECT max(NumericID) FROM tblKivGroup)),
  ('NumGeneTrees', (SELECT NumGeneTrees FROM tblMaxValues), (SELECT max(NumericID) FROM tblGeneTree)),
  ('NumGeneTreeNodes', (SELECT NumGeneTreeNodes FROM tblMaxValues), (SELECT max(NumericID) FROM tblGeneTreeNode)),
  ('NumObjectTrees', (SELECT NumObjectTrees FROM tblMaxValues), (SELECT max(NumericID) FROM tblObjectTree)),
  ('NumObjectTreeNodes', (SELECT NumObjectTreeNodes FROM tblMaxValues), (SELECT max(NumericID) FROM tblObjectTreeNode))
) AS v(counter, reserved, used) WHERE used IS NULL OR reserved < used;
SELECT count(*) FROM tblWell w JOIN tblPlate p ON p.NumericID = w.PlateID;
SELECT count(*) FROM tblKIV k JOIN tblBatch b ON b.NumericID = k.BatchID;
SELECT count(*) FROM tblPlate p WHERE NOT EXISTS (SELECT 1 FROM tblPlateStats s WHERE s.NumericID = p.NumericID);
)";
  // The search path lets the unqualified names in the samples and checks find cust01 first and
  // compat second. Samples, checks and ROLLBACK go to psql as one text because the transaction
  // belongs to a single session. The samples file must not commit by itself, or its rows would
  // stay behind.
  const std::string sql = "SET search_path = cust01, compat; BEGIN;\n" +
                          ReadFile(SourceDir() / "schema" / "samples" / "Cust01.sql") + checks + "ROLLBACK;";
  std::string out;
  // The first check lists counters that are too low or whose table is empty. A counter at 11 with
  // a highest id of 12 is named, one at 12 is not. With nothing to list, string_agg gives null,
  // which psql prints as an empty line.
  ASSERT_EQ(Psql(sql, &out), 0) << out;
  // No counter behind its table (empty line), every well on a plate, every
  // slide in the batch, every plate stamped.
  EXPECT_EQ(out, "\n288\n4\n0\n");
  // Asked in a new session after the rollback, so 0 shows that the sample genes did not stay in
  // the shared database.
  EXPECT_EQ(PsqlOut("SELECT count(*) FROM cust01.tblGene"), "0\n");
}
