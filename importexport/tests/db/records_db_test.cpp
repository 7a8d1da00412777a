// Tables fetched and inserted through the PostgreSQL driver, the id counter,
// the object log, checkpoints and the object's connection, on the harness's
// database (customer Cust01, the store's customer database KIVStore).

#include <gtest/gtest.h>

#include "importexport/Porticle.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Server.h"
#include "importexport/porticle/State.h"
#include "importexport/tests/PorticleTesting.h"

namespace {

namespace au = platform::automation;
namespace odbc = platform::odbc;
using namespace porticle_testing;
using porticle::ErrorLog;

// Each test drives the PostgreSQL-backed code over its own ODBC connection, then reads the outcome
// back as text with Sql, which is given none of those handles. The fixture creates one test table
// in two schemas for the whole suite, then empties both tables and the error log before each test.
// Rows start in cust01 through a table from Source, pass through a file in Carry, and reach
// kivstore through a table from Target. The column order here is shared by the SELECT, the INSERT
// and the field indexes used in the tests, so a change must be made in all of them together.
constexpr char kColumns[] = "Id, Small, Tiny, Flag, Ratio, Stamp, Name, Code";
constexpr char kInsert[] =
    "INSERT INTO tblPorticleTest (Id, Small, Tiny, Flag, Ratio, Stamp, Name, Code) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?)";

// Returns rows as lines with columns split by a bar, and NULL printed as nothing. It uses EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value, so a failed statement
// is reported and the test goes on.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  return out;
}

class PorticleRecords : public ::testing::Test {
 protected:
  // Runs once for the suite. The statements have no IF NOT EXISTS, so they count on a database
  // that does not hold these objects yet.
  static void SetUpTestSuite() {
    for (const char* schema : {"cust01", "kivstore"}) {
      // The CHECKs carry the widths, since citext takes none: Name holds 10 characters and Code 6.
      // The tests use exactly 10 and 6 as the longest accepted values, and 11 for Name as a
      // refused one.
      Sql(std::string("CREATE TABLE ") + schema +
          ".tblPorticleTest (Id integer PRIMARY KEY, Small smallint, Tiny smallint, Flag smallint, Ratio real, "
          "Stamp timestamp(3), Name compat.citext CHECK (char_length(Name) <= 10), "
          "Code compat.citext CHECK (char_length(Code) <= 6))");
    }
    // A row that the server refuses with a message longer than a
    // diagnostic record's text.
    Sql("CREATE FUNCTION kivstore.refuse_999() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.Id = 999 THEN RAISE EXCEPTION '%', repeat('m', 600); END IF; RETURN NEW; END $$");
    // Only the kivstore copy gets the trigger, so Id 999 is refused at the import end alone.
    Sql("CREATE TRIGGER refuse_999 BEFORE INSERT ON kivstore.tblPorticleTest FOR EACH ROW "
        "EXECUTE FUNCTION kivstore.refuse_999()");
  }
  void SetUp() override {
    Sql("DELETE FROM cust01.tblPorticleTest; DELETE FROM kivstore.tblPorticleTest");
    porticle::Module().currentDatabaseName = "Cust01";
    // The log is static and outlives a test, and several tests compare its whole text, so anything
    // left over would break them.
    ErrorLog::Clear();
  }

  odbc::Handle Connect(bool autocommit) {
    odbc::Handle dbc = arrabel::testing::Connect();
    // ODBC connections start with autocommit on, so only the other case needs a call. With it off,
    // inserted rows stay pending until SQLEndTran.
    if (!autocommit)
      SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    return dbc;
  }

  // ORDER BY Id makes row(0) to row(2) predictable, because the tests address rows by position.
  static TestTable Source() {
    return TestTable(AllTypes(), std::string("SELECT ") + kColumns + " FROM tblPorticleTest ORDER BY Id", kInsert,
                     "Cust01");
  }
  // The SELECT is empty because this table is filled by serialize or AddRow and then only
  // inserted.
  static TestTable Target() { return TestTable(AllTypes(), "", kInsert, "KIVStore"); }

  // Writes the table's record and reads it into the target.
  void Carry(TestTable& from, TestTable& to) {
    const std::string path = TempPath("carried.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(from.serialize(f, false)) << ErrorLog::GetText();
    // Closing flushes the buffered bytes, so the reader opened next sees the whole record.
    std::fclose(f);
    // Reading starts 4 bytes in, past the record's tag, which the writing serialize puts out but
    // the reading one does not expect.
    OpenFile in(path, 4);
    ASSERT_TRUE(to.serialize(in.f, true)) << ErrorLog::GetText();
  }
};

TEST_F(PorticleRecords, ATableTravelsThroughTheFileIntoAnotherDatabase) {
  // The three rows cover the edges: a negative Small with a Tiny of 200, which needs the full
  // unsigned byte; NULL in each column but Id and an empty Name; and strings that fill Name and
  // Code to their limits.
  Sql("INSERT INTO cust01.tblPorticleTest VALUES (1, -300, 200, 1, 1.5, '2026-12-16 04:05:06.123', 'héllo ''x''', "
      "'AB'), (2, NULL, NULL, NULL, NULL, NULL, '', NULL), (3, 7, 0, 0, -0.25, '1999-01-02 00:00:00', "
      "'ten chars.', 'ABCDEF')");
  odbc::Handle dbc = Connect(false);
  TestTable source = Source();
  ASSERT_TRUE(source.fetch(dbc.get(), 8)) << ErrorLog::GetText();
  ASSERT_EQ(source.rowCount(), 3);
  // The catalogue's widths, not the driver's defaults; CHAR columns padded.
  EXPECT_EQ(std::string(source.row(0)->field(2)->data(), 1), "\xC8");
  // A timestamp is held in its binary ODBC form: six 2-byte parts from year to second and a 4-byte
  // fraction make 16 bytes.
  EXPECT_EQ(source.row(0)->field(5)->length(), 16);
  EXPECT_EQ(std::string(source.row(0)->field(7)->data(), 6), "AB    ");
  EXPECT_TRUE(source.row(1)->field(1)->isNull());
  // Row 2's Name was stored as an empty string, not NULL. The two must stay apart, which the Name
  // = '' column further down confirms after the import.
  EXPECT_EQ(source.row(1)->field(6)->length(), 0);

  TestTable target = Target();
  Carry(source, target);
  ASSERT_TRUE(target.insert(dbc.get(), nullptr)) << ErrorLog::GetText();
  // The pre-insert hook is asked once for the table, not once for each of its three rows, while
  // progress ends at the number of rows stored.
  EXPECT_EQ(target.preInserts, 1);
  EXPECT_EQ(target.lastProgress, 3);
  // The connection has autocommit off, so without this commit the queries below would not see the
  // new rows.
  ASSERT_TRUE(odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT)));
  const std::string both = std::string("SELECT ") + kColumns + ", Name IS NULL, Code IS NULL FROM ";
  // This is the difference in both directions, so a row missing, added or altered on either side
  // shows up. EXCEPT treats two NULLs as equal, so a NULL that arrives as NULL leaves nothing
  // behind.
  EXPECT_EQ(Sql("(" + both + "cust01.tblPorticleTest EXCEPT " + both + "kivstore.tblPorticleTest) UNION ALL (" + both +
                "kivstore.tblPorticleTest EXCEPT " + both + "cust01.tblPorticleTest)"),
            "");
  // A length of 2 for AB shows that the padding to 6 seen after the fetch does not reach the
  // stored value. In row 2 the Code and its length are NULL and print as nothing.
  EXPECT_EQ(Sql("SELECT Id, Code, length(Code), Name = '' FROM kivstore.tblPorticleTest ORDER BY Id"),
            "1|AB|2|f\n2|||t\n3|ABCDEF|6|f\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblPorticleTest"), "3\n");
}

TEST_F(PorticleRecords, PreInsertDecidesAndAnEmptyTableNeverAsks) {
  odbc::Handle dbc = Connect(true);
  TestTable empty = Target();
  EXPECT_TRUE(empty.insert(dbc.get(), nullptr));
  EXPECT_EQ(empty.preInserts, 0);
  const std::string id = Bytes(std::int32_t{5});
  // Both values keep the row out of the table, but -2 makes insert report success and -1 makes it
  // report failure.
  for (int result : {-2, -1}) {
    TestTable t = Target();
    t.AddRow({&id});
    t.preInsertResult = result;
    EXPECT_EQ(t.insert(dbc.get(), nullptr), result == -2) << result;
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblPorticleTest"), "0\n");
}

TEST_F(PorticleRecords, AFailingRowFailsTheInsertWithItsDiagnostics) {
  odbc::Handle dbc = Connect(true);
  // The values are named variables because AddRow takes their addresses.
  const std::string one = Bytes(std::int32_t{1}), refused = Bytes(std::int32_t{999}), two = Bytes(std::int32_t{2}),
                    tooLong = "eleven char";
  // The server's message is longer than a record's text: it is cut, and the
  // row still counts as failed.
  TestTable t = Target();
  t.AddRow({&one});
  t.AddRow({&refused});
  t.AddRow({&two});
  // Rows go in order and the insert stops at the refused one: row 1 is kept because autocommit is
  // on, 999 fails, and 2 is not tried. Progress therefore stays at 1.
  EXPECT_FALSE(t.insert(dbc.get(), nullptr));
  EXPECT_GE(ErrorLog::DiagnosticCount(), 1);
  const std::string text = ErrorLog::GetText();
  EXPECT_EQ(text.find("\n SQL Error: "), 0u) << text;
  EXPECT_NE(text.find(std::string(100, 'm')), std::string::npos);
  // The message carries 600 letters m. Finding 100 in a row but not 520 shows that it was logged
  // and cut.
  EXPECT_EQ(text.find(std::string(520, 'm')), std::string::npos);
  EXPECT_NE(text.find("\n SQL ErrorState: "), std::string::npos);
  EXPECT_EQ(t.lastProgress, 1);
  EXPECT_EQ(Sql("SELECT Id FROM kivstore.tblPorticleTest"), "1\n");

  ErrorLog::Clear();
  TestTable check = Target();
  const std::string three = Bytes(std::int32_t{3});
  check.AddRow({&three, nullptr, nullptr, nullptr, nullptr, nullptr, &tooLong, nullptr});
  EXPECT_FALSE(check.insert(dbc.get(), nullptr));
  // 23514 is PostgreSQL's state for a violated CHECK, here the 10-character limit on Name.
  EXPECT_NE(ErrorLog::GetText().find("ErrorState: 23514"), std::string::npos) << ErrorLog::GetText();
}

TEST_F(PorticleRecords, TheSqlErrorFormatOfTwoRecords) {
  odbc::Handle dbc = Connect(true);
  odbc::Handle s = odbc::AllocStatement(dbc.get());
  ASSERT_TRUE(odbc::Succeeded(odbc::ExecDirect(s.get(), "use KIVStore")));
  // The refusing trigger's error comes with the record of its context.
  ASSERT_FALSE(odbc::Succeeded(odbc::ExecDirect(s.get(), "INSERT INTO tblPorticleTest (Id) VALUES (999)")));
  // Reading diagnostic records does not use them up, so AddSqlError can read the same ones
  // afterwards. Another ODBC call on this statement in between would replace them.
  const auto records = odbc::Diagnostics(SQL_HANDLE_STMT, s.get());
  ASSERT_EQ(records.size(), 2u);
  ErrorLog::AddSqlError(s.get());
  EXPECT_EQ(ErrorLog::DiagnosticCount(), 2);
  // Each message is cut to 510 characters and the whole log to 1025. With a full first message,
  // its record takes 13 + 510 + 18 + 5 = 546 characters and the next label 12, which leaves 467
  // for the second message. Only the first record opens with a newline.
  EXPECT_EQ(ErrorLog::GetText(),
            ("\n SQL Error: " + records[0].message.substr(0, 510) + "\n SQL ErrorState: " + records[0].state +
             " SQL Error: " + records[1].message.substr(0, 510) + "\n SQL ErrorState: " + records[1].state)
                .substr(0, 1025));
}

TEST_F(PorticleRecords, ReservedIdsComeFromTheCounter) {
  odbc::Handle dbc = Connect(true);
  odbc::Handle s = odbc::AllocStatement(dbc.get());
  ASSERT_TRUE(odbc::Succeeded(odbc::ExecDirect(s.get(), "use Cust01")));
  // The counter holds the last id given out. From 41, one id returns 42 and leaves 42; five ids
  // return 42 as the first of 42 to 46 and leave 46.
  for (const auto& [n, first, left] : {std::tuple{1, 42, "42\n"}, std::tuple{5, 42, "46\n"}}) {
    Sql("UPDATE cust01.tblMaxValues SET NumKivs = 41");
    EXPECT_EQ(porticle::reserveIds(s.get(), "NumKivs", n), first) << n;
    EXPECT_EQ(Sql("SELECT NumKivs FROM cust01.tblMaxValues"), left) << n;
  }
  // Zero is the failure value, so a caller must test for it before using the result as an id.
  EXPECT_EQ(porticle::reserveIds(s.get(), "NoSuchCounter", 1), 0);
  EXPECT_GT(ErrorLog::DiagnosticCount(), 0);
}

TEST_F(PorticleRecords, ObjectsFromTheStoreSiteAreLoggedOnceEach) {
  odbc::Handle dbc = Connect(true);
  // The fixture's SetUp does not empty this table, and the query below has no WHERE clause, so
  // older rows would show up in it.
  Sql("DELETE FROM kivproduction.tblKIVStore");
  porticle::Module().storeSiteCode = "02";
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(porticle::MessageLog::LogObjectTransfer(dbc.get(), "02", "0'", 17, 2, nullptr)) << ErrorLog::GetText();
  EXPECT_TRUE(porticle::MessageLog::LogObjectTransfer(dbc.get(), "07", "05", 18, 2, nullptr));
  // One row remains from three successful calls: the repeat adds nothing, and site 07 is not the
  // store's code 02. The quote in the customer id has to arrive as data, not end the SQL string.
  EXPECT_EQ(Sql("SELECT NumericId, ObjectType, CustomerId, Notes, to_char(ImportDate, 'MM/DD/YY') = '" +
                porticle::todayText() + "' FROM kivproduction.tblKIVStore"),
            "17|2|0'||t\n");
  // SetUp does not reset this module-wide value, so it is cleared here for later tests.
  porticle::Module().storeSiteCode.clear();
}

TEST_F(PorticleRecords, CheckpointsRunFromTheSecondIntervalOn) {
  TestTable t = Target();
  ASSERT_TRUE(t.opencheckpoint(nullptr, arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", 1000))
      << ErrorLog::GetText();
  // With an interval of 1000, the 1000th call passes without a checkpoint and the 2000th makes the
  // first one.
  for (int i = 0; i < 1999; ++i) t.checkpoint();
  EXPECT_EQ(t.checkpointsRun(), 0);
  t.checkpoint();
  EXPECT_EQ(t.checkpointsRun(), 1);
  EXPECT_TRUE(t.closecheckpoint());
  EXPECT_FALSE(t.opencheckpoint(nullptr, "NoSuchSource", "nobody", "secret", 1000));
  EXPECT_EQ(ErrorLog::GetText(), "\nError allocating connection handle for checkpoints.");
}

TEST_F(PorticleRecords, InitializeConnectsAndReadsTheDirectoryOfAFile) {
  au::ComPtr<porticle::IPorticleO> o;
  ASSERT_EQ(au::CoCreateInstance(au::MakeGuid(porticle::kPorticleClassId), au::CLSCTX_INPROC_SERVER, &o), au::S_OK);
  std::int16_t status = -1;
  const std::string dsn = arrabel::testing::Dsn(), user = arrabel::testing::TheServer().user;
  o->put_importExportPathAndFile(DataPath("customer_file.bin"));
  o->put_importExportPathAndFile("/no/such/file");  // the first path is the directory's
  o->initialize("05", dsn, "Cust01", user, "", "02", au::Variant(std::int64_t{0}), 0, &status);
  EXPECT_EQ(status, 1) << ErrorLog::GetText();
  // The cast to the implementing class works because the object is created in this process, so the
  // pointer is the object itself. It gives access to the directory, which the test reads directly.
  auto* server = static_cast<porticle::CPorticleO*>(o.Get());
  EXPECT_NE(server->directory().connection(), nullptr);
  // Late bound the status is a boolean holding 1, not the automation -1.
  au::Variant late;
  ASSERT_EQ(au::CallMethod(o.Get(), "initialize",
                           {au::Variant("05"), au::Variant(dsn), au::Variant("Cust01"), au::Variant(user),
                            au::Variant(""), au::Variant("02"), au::Variant(std::int64_t{0}), au::Variant(false)},
                           &late),
            au::S_OK);
  EXPECT_EQ(late.Type(), au::VT_BOOL);
  EXPECT_EQ(std::get<std::int64_t>(late.Raw()), 1) << ErrorLog::GetText();
  EXPECT_EQ(porticle::Module().currentDatabaseName, "Cust01");

  au::ComPtr<porticle::IPorticleO> reader;
  ASSERT_EQ(au::CoCreateInstance(au::MakeGuid(porticle::kPorticleClassId), au::CLSCTX_INPROC_SERVER, &reader),
            au::S_OK);
  reader->put_importExportPathAndFile(DataPath("customer_file.bin"));
  // The 1 before the status asks for reading, so initialize also loads the file's directory. The
  // group can then be queried without importing anything.
  reader->initialize("05", dsn, "Cust01", user, "", "02", au::Variant(std::int64_t{0}), 1, &status);
  ASSERT_EQ(status, 1) << ErrorLog::GetText();
  std::int32_t groups = 0, id = 0;
  std::string name;
  std::int16_t flag = 0;
  reader->kivGroupCount(&groups);
  reader->getKIVGroupInfo(0, &id, &name, &flag);
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(name, "Group A");
  auto* read = static_cast<porticle::CPorticleO*>(reader.Get());
  EXPECT_FALSE(read->directory().setFileName("/elsewhere"));
  EXPECT_EQ(ErrorLog::GetText(), "\nInvalid operation.");
  // Starts at 1 so that the 0 checked below must have been written by the refused export.
  std::int16_t exported = 1;
  reader->exportDB(&exported);
  EXPECT_EQ(exported, 0);
  EXPECT_NE(ErrorLog::GetText().find("Cannot export 'import' file"), std::string::npos);

  // A refused logon says nothing of its connect string.
  au::ComPtr<porticle::IPorticleO> refused;
  au::CoCreateInstance(au::MakeGuid(porticle::kPorticleClassId), au::CLSCTX_INPROC_SERVER, &refused);
  // The password contains characters that have a meaning in ODBC connect strings. The log is
  // compared whole, so any part of the string in it would fail the test. The match also needs the
  // earlier export error to be gone, though the test does not clear the log itself.
  refused->initialize("05", "NoSuchSource", "Cust01", user, "pa;ss{word}", "02", au::Variant(std::int64_t{0}), 0,
                      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ErrorLog::GetText(), "\nNo SQL error information could be obtained");
}

}  // namespace
