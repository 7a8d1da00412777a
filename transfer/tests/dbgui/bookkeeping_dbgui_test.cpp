// Numbering of transfers and the recording of requested objects.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

#include "transfer/Transfer.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/transfer/Routines.h"

namespace transfer {
namespace {

using arrabel::testing::Psql;
using transfer_testing::FixtureInfo;
using transfer_testing::FixtureSql;
using transfer_testing::Value;

class TransferBookkeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Psql(FixtureSql(1)), 0);
    // The fixture brings transfers 6 and 7 of XY. They are removed so that numbering starts from
    // none, while ZZ keeps its 11.
    ASSERT_EQ(Psql("DELETE FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY'"), 0);
    info = FixtureInfo("/data/XY");
  }
  DBInfo info;
};

TEST_F(TransferBookkeeping, NumbersPerCustomerWithProposedNames) {
  // Filled with junk so that a buffer left unwritten would show.
  char name[260] = "junk", path[260] = "junk";
  // The first of this customer, beside another customer's rows.
  EXPECT_EQ(GetNextTransferIDAndFilePath(info, "", name, path), 1);
  EXPECT_STREQ(name, "XY0001");
  EXPECT_STREQ(path, "/data/XY\\Transfer\\XY0001.cab");
  // The new row takes its version from the database and gets a date at once; its state stays NULL,
  // as no export has run.
  EXPECT_EQ(Value("SELECT Version || '|' || COALESCE(TransferState::text, 'empty') || '|' || (GenerateDate IS NOT NULL) "
                  "FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY' AND TransferId = 1"),
            "2.7.0|empty|true");
  // The next number is the highest plus one, not the count of rows: one row with number 6 gives 7,
  // where a count would give 2.
  ASSERT_EQ(Psql("UPDATE kivproduction.tblDBTransfer SET TransferId = 6 WHERE CustomerId = 'XY'"), 0);
  EXPECT_EQ(GetNextTransferIDAndFilePath(info, nullptr, name, path), 7);
  EXPECT_STREQ(name, "XY0007");
  // Names are padded to four digits and grow beyond them: 9999 is followed by XY10000, not by a
  // cut or restarted number.
  ASSERT_EQ(Psql("UPDATE kivproduction.tblDBTransfer SET TransferId = 9999 WHERE CustomerId = 'XY' AND TransferId = 7"), 0);
  EXPECT_EQ(GetNextTransferIDAndFilePath(info, "", name, path), 10000);
  EXPECT_STREQ(name, "XY10000");
  // A satellite name changes the folder but not the numbering, which goes on from 10000 to 10001.
  EXPECT_EQ(GetNextTransferIDAndFilePath(info, "North Lab", name, path), 10001);
  EXPECT_STREQ(path, "/data/XY\\Satellite\\North Lab\\XY10001.cab");
  EXPECT_EQ(Value("SELECT MAX(TransferId) FROM kivproduction.tblDBTransfer WHERE CustomerId = 'ZZ'"), "11");

  // Refusals: nothing numbered, buffers empty.
  DBInfo bad = info;
  // An id with a quote is refused before it can become part of a statement or a path.
  bad.customerId = "X'";
  EXPECT_EQ(GetNextTransferIDAndFilePath(bad, "", name, path), -1);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(path, "");
  bad = info;
  bad.dataSource = "NoSuchSource";
  EXPECT_EQ(GetNextTransferIDAndFilePath(bad, "", name, path), -1);
}

// Two threads take eight numbers each for the same customer, so reading the highest number and
// inserting the next must act as one step. Each thread fills its own vector, which is read after
// both joins and needs no lock.
TEST_F(TransferBookkeeping, TwoNumberingsAtOnceGetTheirOwnIds) {
  std::vector<int> ids[2];
  auto run = [&](int n) {
    char name[260], path[260];
    for (int i = 0; i < 8; ++i) ids[n].push_back(GetNextTransferIDAndFilePath(info, "", name, path));
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  std::set<int> all;
  for (auto& v : ids)
    for (int id : v) {
      EXPECT_GT(id, 0);
      all.insert(id);
    }
  // A set drops duplicates, so 16 entries mean that no number was given twice; the row count then
  // shows that each has its row.
  EXPECT_EQ(all.size(), 16u);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY'"), "16");
}

TEST_F(TransferBookkeeping, RequestedObjectsKeepTheirBarcodes) {
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(ConnectString(info)));
  char error[64] = "junk";
  // Single and doubled quotes must both come back exactly as passed, neither merged nor doubled
  // again.
  EXPECT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K'72''21", error, sizeof error), 1);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(Value("SELECT TransferID || '|' || CustomerID || '|' || ObjectType || '|' || ObjectID || '|' || Barcode "
                  "FROM kivproduction.tblDBTransferItems"),
            "7|XY|2|7221|K'72''21");
  // A failure reports the driver's message, cut to the buffer.
  char small[8] = "junk";
  // Forty characters are too many for the barcode. The buffer of 8 then holds 7 characters of the
  // message and the terminator.
  EXPECT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, std::string(40, 'B').c_str(), small, sizeof small), 0);
  EXPECT_EQ(std::strlen(small), 7u);
}

}  // namespace
}  // namespace transfer
