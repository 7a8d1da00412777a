// Diagnostics over real records from the server: the error file, the boxes,
// time-outs, cancellation and a lost connection.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/Shared.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

namespace odbc = platform::odbc;
using namespace shared;
using arrabel::testing::BoxScript;

namespace {

// Runs statements that fail, warn, time out, are cancelled or lose their session on a live
// PostgreSQL server, and checks how CheckODBCError and DbShowErrors report them. Connect gives a
// test its own connection, and statements are allocated from that handle after it, so they are
// destroyed before it. A BoxScript has to be told of a box before the call that shows it. The
// error file is state outside the handles: tests that read or remove it would disturb one another
// if they ran at once on the same path.
odbc::Handle Connect() {
  odbc::Handle dbc = odbc::AllocConnection();
  // ASSERT cannot be used in a function that returns a value, so a failed connect is recorded here
  // and the handle is still returned.
  EXPECT_TRUE(odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString())));
  return dbc;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CR LF pairs as they stand on disk, which the byte comparison needs. A
  // file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a statement that the server stops after a second, by time-out or by
// a cancel from another thread.
SQLRETURN RunStopped(SQLHSTMT st, bool byTimeout) {
  if (byTimeout) {
    // The attribute counts seconds and travels as an integer cast to a pointer. One second is well
    // short of the five that the statement sleeps.
    SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    return odbc::ExecDirect(st, "SELECT pg_sleep(5)");
  }
  // ExecDirect blocks this thread until the statement ends, so the cancel has to come from a
  // second one.
  std::thread canceller([st] {
    // A cancel sent before the server runs the statement would have nothing to stop. The text must
    // stay equal to the one executed below.
    EXPECT_TRUE(arrabel::testing::WaitForStatement("SELECT pg_sleep(5)"));
    SQLCancel(st);
  });
  SQLRETURN rc = odbc::ExecDirect(st, "SELECT pg_sleep(5)");
  // Destroying a thread that was not joined ends the process, and the canceller still uses st
  // until it has finished.
  canceller.join();
  return rc;
}

// Gives empty text when there is no record, so a comparison fails instead of reading past an empty
// list.
std::string FirstState(SQLHSTMT st) {
  auto d = odbc::Diagnostics(SQL_HANDLE_STMT, st);
  return d.empty() ? "" : d[0].state;
}

}  // namespace

TEST(DiagnosticsOnServer, CheckOdbcErrorCollectsTheRecordAndWritesTheErrorFile) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = odbc::ExecDirect(st.get(), "SELECT * FROM no_such_table");
  ASSERT_EQ(rc, SQL_ERROR);
  // The text goes in as a label and comes back as the whole report with the label inside it.
  std::string text = "Query:";
  EXPECT_FALSE(CheckODBCError(SQL_HANDLE_STMT, st.get(), rc, text));
  // Reading diagnostic records does not remove them, so the record that CheckODBCError has already
  // read can be fetched again.
  auto d = odbc::Diagnostics(SQL_HANDLE_STMT, st.get());
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(text, "SQLERROR: Query: " + d[0].message + " SQLState: 42P01\n");
  EXPECT_NE(text.find("no_such_table"), std::string::npos);

  std::string onDisk = ReadFile(ErrorFilePath());
  std::string expected;
  // The file holds CR LF where the returned text holds a bare LF. Walking the whole text also
  // covers line breaks inside the driver's message.
  for (char c : text) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  EXPECT_EQ(onDisk, expected);

  // The next report replaces the file.
  odbc::Handle st2 = odbc::AllocStatement(dbc.get());
  rc = odbc::ExecDirect(st2.get(), "SELECT 1/0");
  std::string text2 = "Second:";
  EXPECT_FALSE(CheckODBCError(SQL_HANDLE_STMT, st2.get(), rc, text2));
  // Finding the prefix at position 0 is a starts-with test; had the report been appended, the file
  // would still begin with "SQLERROR: Query:".
  EXPECT_EQ(ReadFile(ErrorFilePath()).rfind("SQLERROR: Second:", 0), 0u);
}

TEST(DiagnosticsOnServer, GeneralWarningMakesAnInformationalReturnHarmless) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = odbc::ExecDirect(st.get(), "DO $$BEGIN RAISE WARNING 'just so you know'; END$$");
  ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO);
  ASSERT_EQ(FirstState(st.get()), "01000");
  std::string text = "label";
  EXPECT_TRUE(CheckODBCError(SQL_HANDLE_STMT, st.get(), rc, text));
  // The label is cleared as well, so a harmless warning leaves nothing to show.
  EXPECT_EQ(text, "");
}

TEST(DiagnosticsOnServer, OtherInformationIsReported) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  // Only the SQLSTATE matters here: 01004 in place of 01000 turns the same return code into a
  // reported failure.
  SQLRETURN rc = odbc::ExecDirect(st.get(), "DO $$BEGIN RAISE WARNING USING ERRCODE = '01004', MESSAGE = 'cut'; END$$");
  ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO);
  std::string text = "label";
  EXPECT_FALSE(CheckODBCError(SQL_HANDLE_STMT, st.get(), rc, text));
  EXPECT_NE(text.find("cut SQLState: 01004\n"), std::string::npos) << text;
}

TEST(DiagnosticsOnServer, DbShowErrorsListsTheRecordUnderItsHeader) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = odbc::ExecDirect(st.get(), "SELEC 1");
  BoxScript boxes;
  boxes.Expect("syntax error");
  EXPECT_EQ(DbShowErrors(nullptr, dbc.get(), st.get(), "AddUser:SQLExecDirect", rc), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const std::string t = boxes.Shown()[0].text;
  char header[160];
  // The -1 is SQL_ERROR, henv is 0 because a null environment is passed, and the other handles are
  // printed as bare hexadecimal addresses.
  std::snprintf(header, sizeof header, "AddUser:SQLExecDirect rc=-1\nhenv=0, hdbc=%lx, hstmt=%lx\n",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(dbc.get())),
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(st.get())));
  EXPECT_EQ(t.rfind(header, 0), 0u) << t;
  // The last six characters are a line break and the five-character SQLSTATE, 42601 for a syntax
  // error.
  EXPECT_EQ(t.substr(t.size() - 6), "\n42601");
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

namespace {

// Runs a statement that raises a message of count letters; the driver's
// whole first message, read by the driver manager with room to spare.
std::string RaiseLetters(SQLHSTMT st, std::size_t count, SQLRETURN& rc) {
  rc = odbc::ExecDirect(st, "DO $$BEGIN RAISE EXCEPTION '" + std::string(count, 'x') + "'; END$$");
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  // The buffer must stay larger than the messages raised, because SQLGetDiagRec gives the full
  // length even for a text it had to cut.
  std::vector<SQLCHAR> text(8192);
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, text.data(),
                                   static_cast<SQLSMALLINT>(text.size()), &length)))
    return "";
  return std::string(reinterpret_cast<char*>(text.data()), static_cast<std::size_t>(length));
}

}  // namespace

// A message of 511 characters is the longest a read takes whole: it is
// listed; one character more ends the list at that read.
TEST(DiagnosticsOnServer, DbShowErrorsTakesAMessageOf511CharactersAndNoLonger) {
  odbc::Handle dbc = Connect();
  SQLRETURN rc = 0;
  std::size_t around = 0;
  {
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    around = RaiseLetters(st.get(), 1, rc).size() - 1;  // the driver's own text around the message
  }
  // If no record was read, the empty text's size less one wraps to a huge number, which the upper
  // bound catches. The bound also keeps the letter counts below positive.
  ASSERT_GT(around, 0u);
  ASSERT_LT(around, 400u);
  const struct {
    std::size_t length;
    bool listed;
  } cases[] = {{511, true}, {512, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    // The driver's own text is part of the length: with 40 characters around the message, 471
    // letters make 511 and 472 make 512.
    const std::string message = RaiseLetters(st.get(), c.length - around, rc);
    ASSERT_EQ(message.size(), c.length);
    BoxScript boxes;
    boxes.Expect(c.listed ? message + "\n" : "No SQL error information could be obtained");
    EXPECT_EQ(DbShowErrors(nullptr, dbc.get(), st.get(), "Label", rc), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    if (!c.listed) {
      EXPECT_EQ(boxes.Shown()[0].text, "No SQL error information could be obtained");
    }
  }
}

TEST(DiagnosticsOnServer, DbShowErrorsStopsAtALostConnection) {
  odbc::Handle dbc = Connect();
  {
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    // The session ends itself in the middle of the statement, so the return code is not checked;
    // the next statement is the one that meets the dead connection.
    odbc::ExecDirect(st.get(), "SELECT pg_terminate_backend(pg_backend_pid())");
  }
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = odbc::ExecDirect(st.get(), "SELECT 1");
  ASSERT_EQ(FirstState(st.get()), "08S01");
  BoxScript boxes;
  boxes.Expect("08S01");
  EXPECT_EQ(DbShowErrors(nullptr, dbc.get(), st.get(), "Label", rc), 0);
}

TEST(DiagnosticsOnServer, DbShowErrorsReportsATimeOut) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = RunStopped(st.get(), true);
  ASSERT_EQ(rc, SQL_ERROR);
  ASSERT_EQ(FirstState(st.get()), "HYT00");
  BoxScript boxes;
  boxes.Expect("HYT00");
  // A time-out is the one case in these tests where DbShowErrors must return 1; the others expect
  // 0.
  EXPECT_EQ(DbShowErrors(nullptr, dbc.get(), st.get(), "Query", rc), 1);
}

TEST(DiagnosticsOnServer, CancelledStatementIsNeitherSuccessNorWritten) {
  odbc::Handle dbc = Connect();
  // Removes what an earlier report may have left, so that the last check speaks for this call
  // alone. A missing file is no failure.
  std::remove(ErrorFilePath().c_str());
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = RunStopped(st.get(), false);
  ASSERT_EQ(rc, SQL_ERROR);
  ASSERT_EQ(FirstState(st.get()), "HY008");
  std::string text = "label";
  EXPECT_FALSE(CheckODBCError(SQL_HANDLE_STMT, st.get(), rc, text));
  // Empty text also accompanies a harmless warning, so only the return value tells a cancelled
  // statement from a good one.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(std::ifstream(ErrorFilePath()).good());
}
