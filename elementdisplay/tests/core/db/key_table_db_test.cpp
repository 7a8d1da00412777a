// Element keys written into the session's key table, seen from another
// connection, in blocks of 2000.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ElementDb.h"
#include "common/Shared.h"
#include "elementdisplay/image/KeyTable.h"
#include "platform/core/Odbc.h"

namespace {

namespace odbc = platform::odbc;

// One value read on a connection of its own.
std::string CountOnAnotherConnection(const std::string& sql) {
  // A new connection sees only what the writing session shows to others, which is the point of the
  // counts made here.
  odbc::Handle dbc = arrabel::testing::Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  EXPECT_TRUE(odbc::Succeeded(odbc::ExecDirect(st.get(), sql))) << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  char buffer[64] = {};
  SQLLEN indicator = 0;
  // A text that is no number makes the comparison in the calling test fail readably.
  if (!odbc::Succeeded(SQLFetch(st.get()))) return "no row";
  SQLGetData(st.get(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
  return buffer;
}

// The locations run from 1 to n and the slides take turns: with slide 100 they are 101, 102, 100,
// 101 and so on.
elements::ElementSet Keys(int n, int slide) {
  elements::ElementSet keys;
  for (int i = 1; i <= n; ++i) keys.push_back({slide + i % 3, i});
  return keys;
}

class KeyTable : public ::testing::Test {
 protected:
  void SetUp() override {
    elementdb::ConfigureSession();
    // The observer notes the number of rows in each block sent. It holds a pointer to this
    // fixture, so TearDown must put the earlier one back before the fixture is gone.
    previous_ = image::SetKeyBlockObserver([this](int rows) { blocks_.push_back(rows); });
  }
  void TearDown() override { image::SetKeyBlockObserver(previous_); }

  std::vector<int> blocks_;
  image::KeyBlockObserver previous_;
};

TEST_F(KeyTable, KeysGoOutInBlocksAndAnotherConnectionSeesThemAll) {
  std::string name;
  ASSERT_EQ(image::ElementSetToTempTable(Keys(4500, 100), name), 1);
  EXPECT_EQ(name.rfind("##", 0), 0u) << name;
  EXPECT_EQ(blocks_, (std::vector<int>{2000, 2000, 500}));
  EXPECT_EQ(CountOnAnotherConnection("SELECT count(*) FROM " + name), "4500");
  // The locations add up to 4500 * 4501 / 2. The slides 100, 101 and 102 occur 1500 times each,
  // which makes 4500 * 101. The remainder is 0 when the keys arrive complete, and a lost or
  // repeated block would normally change it.
  EXPECT_EQ(CountOnAnotherConnection("SELECT sum(Location) - 4500 * 4501 / 2 + sum(KivID) - 4500 * 101 FROM " + name),
            "0");

  // A second set replaces the first.
  blocks_.clear();
  // The same key twice: both rows must be kept, and the count of 2 below also shows that the 4500
  // earlier keys are gone.
  elements::ElementSet two{{7, 1}, {7, 1}};
  ASSERT_EQ(image::ElementSetToTempTable(two, name), 1);
  EXPECT_EQ(blocks_, (std::vector<int>{2}));
  EXPECT_EQ(CountOnAnotherConnection("SELECT count(*) FROM " + name + " WHERE KivID = 7 AND Location = 1"), "2");
  EXPECT_EQ(CountOnAnotherConnection("SELECT count(*) FROM " + name), "2");
}

TEST_F(KeyTable, AnEmptySetIsRefusedWithAMessage) {
  std::string name = "x";
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("No data points selected.");
    EXPECT_EQ(image::ElementSetToTempTable({}, name), 0);
  }
  EXPECT_TRUE(blocks_.empty());
}

// What the error file holds after a failed step.
std::string LoggedError() {
  std::ifstream in(shared::ErrorFilePath());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(KeyTable, AFailedStatementIsLoggedUnderItsOwnContext) {
  // The steps are lambdas without captures, so they convert to plain function pointers and each
  // case stays one row of the table.
  struct Case {
    const char* table;
    int (*step)(image::CBulkInsertElement&);
    const char* context;
  };
  const Case cases[] = {
      {"nowhere", [](image::CBulkInsertElement& b) { return b.ExecuteQuery("truncate table nowhere_at_all"); },
       "SQLExecDirect(m_handleObject.m_hstmt) in CBulkElement::ExecuteQuery"},
      // An insert into "t exec" is refused when it is prepared.
      {"nowhere exec", [](image::CBulkInsertElement& b) { return b.DoBinding(); },
       "odbc::Prepare(m_handleObject.m_hstmt) in CBulkElement::DoBinding "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    // Removed for each case, so that the context found afterwards was written by this step and not
    // by an earlier one.
    std::filesystem::remove(shared::ErrorFilePath());
    image::CBulkInsertElement bulk(c.table);
    // The connection has to work first, so that the 0 expected below comes from the step itself.
    ASSERT_EQ(bulk.Initialize(), 1);
    EXPECT_EQ(c.step(bulk), 0);
    EXPECT_NE(LoggedError().find(c.context), std::string::npos) << LoggedError();
  }
}

TEST_F(KeyTable, AShortBlockIsRefusedANewSizeWhileRowsArePending) {
  image::CBulkInsertElement bulk("nowhere");
  // Sets the block to three rows, which is allowed as long as no row is waiting.
  ASSERT_EQ(bulk.Flush(3), 1);
  EXPECT_EQ(bulk.Flush(), 1);  // nothing pending: nothing sent
  EXPECT_EQ(bulk.AddRow({}), 1);
  // One row waits in a block of three. The new size is refused, the old one stays, and the waiting
  // row is not sent either.
  EXPECT_EQ(bulk.Flush(10), 0);
  EXPECT_EQ(bulk.RowArraySize(), 3);
  EXPECT_TRUE(blocks_.empty());
}

}  // namespace
