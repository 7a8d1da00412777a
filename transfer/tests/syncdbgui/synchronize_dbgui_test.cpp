// A package of one customer database applied to a second one, again over
// existing rows, and the packages a site refuses.

#include <gtest/gtest.h>

#include <QTimer>

#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/Import.h"
#include "transfer/transfer/ProgressDlg.h"
#include "transfer/transfer/Routines.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::Psql;
using transfer_testing::FixtureInfo;
using transfer_testing::FixtureSql;
using transfer_testing::FreshFolder;
using transfer_testing::ReadAll;
using transfer_testing::Value;
using transfer_testing::WriteAll;

class TransferSynchronize : public ::testing::Test {
 protected:
  void SetUp() override {
    gbInteractiveMode = 0;
    ASSERT_EQ(Psql(FixtureSql(1)), 0);
    ClearSite();
    source = FreshFolder("sync-source");
    site = FreshFolder("sync-site");
    DBInfo from = FixtureInfo(source);
    const std::string package = (source / "Transfer" / "XY0007.cab").string();
    shared::CDatabase db;
    ASSERT_TRUE(db.OpenEx(ConnectString(from)));
    char error[256];
    ASSERT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K7221", error, sizeof error), 1);
    CTransferExport engine;
    ASSERT_TRUE(engine.Execute(from, 7, package, "", 1, "AB", 0)) << engine.LastError();
    info = FixtureInfo(site);
    info.database = "KIVStore";
    info.customerId = "AB";
  }
  void ClearSite() {
    std::string clear = "SET search_path = kivstore, compat, public;\n";
    for (const char* t : transfer_testing::kExportTables) clear += std::string("DELETE FROM ") + t + ";\n";
    clear += "UPDATE tblDBInfo SET Version = '2.7.0';";
    ASSERT_EQ(Psql(clear), 0);
  }
  int Run(const fs::path& dir, const std::string& name, int& success) {
    CTransferImport import;
    import.SetConnection(info, "Synchronize");
    return import.Synchronize(dir.string(), name, success, 0);
  }
  std::string Count(const std::string& table) { return Value("SELECT COUNT(*) FROM kivstore." + table); }

  fs::path source, site;
  DBInfo info;
};

TEST_F(TransferSynchronize, PackageAppliedToAnotherDatabase) {
  int success = 0;
  ASSERT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(Count("tblKiv"), "1");
  EXPECT_EQ(Count("tblElement"), "2");
  EXPECT_EQ(Count("tblProbe"), "2");
  EXPECT_EQ(Value("SELECT Notes FROM kivstore.tblProbe WHERE NumericID = 7111"), "O'Brien's\r\nsample");
  EXPECT_EQ(Value("SELECT to_char(RecvDate, 'YYYY-MM-DD') FROM kivstore.tblPlate"), "2001-03-07");
  EXPECT_EQ(Value("SELECT string_agg(DISTINCT Tag::text, ',') FROM kivstore.tblKiv"), "0");
  const std::string log = ReadAll(site / "Transfer" / "XY0007.log");
  EXPECT_NE(log.find("// Customer ID: AB\r\n// Transfer ID: 7\r\n"), std::string::npos);
  EXPECT_NE(log.find("<Cust01.tblElement>(KivID,Location)\r\n0\tInsert: Success\r\n0\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("// Rows: 23       \r\n// Checksum: " + std::to_string(log.size())), std::string::npos);
  EXPECT_FALSE(fs::exists(site / "Transfer" / "XY0007.dat"));

  // Again over the rows now there: positive ids of flag-1 tables are left,
  // flag-3 tables updated.
  ASSERT_EQ(Psql("UPDATE kivstore.tblPlate SET Name = 'kept'; UPDATE kivstore.tblBatch SET Name = 'old'"), 0);
  ASSERT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(Value("SELECT Name FROM kivstore.tblPlate"), "kept");
  EXPECT_EQ(Value("SELECT Name FROM kivstore.tblBatch"), "Batch one");
  const std::string again = ReadAll(site / "Transfer" / "XY0007.log");
  EXPECT_NE(again.find("<Cust01.tblPlate>(NumericID)\r\n0\tInsert: Success - Data Row Exists\r\n"), std::string::npos);
  EXPECT_NE(again.find("<Cust01.tblBatch>(NumericID)\r\n0\tUpdate: Success\r\n"), std::string::npos);
}

TEST_F(TransferSynchronize, RefusedPackagesApplyNothing) {
  std::vector<std::string> targets;
  std::string why;
  const fs::path work = FreshFolder("sync-work");
  ASSERT_TRUE(cabinet::Extract((source / "Transfer" / "XY0007.cab").string(), work.string(), targets, why)) << why;
  const std::string dat = ReadAll(targets.at(0));
  struct Case {
    std::string from, to, message;
  } cases[] = {
      {"\t'Batch one'\t", "\t'Batch two'\t", ""},  // same length: accepted
      {"\t'Batch one'\t", "\t'Batch'\t", "Transfer file is corrupted. Please contact Quorvane."},
      {"// Customer ID: AB", "// Customer ID: 03", "Invalid file for importing. Please contact Quorvane."},
      {"// Database version: 2.7.0", "// Database version: 2.9.0", "You need to upgrade the Arrabel server"},
      {"// Database version: 2.7.0", "// Database version: 2.1.0", "Arrabel does not support this cab file version."},
      {"<Cust01.tblBatch>{ NumericID,", "<Cust01.tblBatch>{ Password,", "Invalid file for importing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string changed = dat;
    changed.replace(changed.find(c.from), c.from.size(), c.to);
    if (c.from.size() != c.to.size() && c.from[0] != '\t') {
      // Keep the stated length true for the checks after the checksum.
      const size_t at = changed.find("// Checksum: ");
      char fixed[16];
      std::snprintf(fixed, sizeof fixed, "%-9i", static_cast<int>(changed.size()));
      changed.replace(at + 13, 9, fixed);
    }
    WriteAll(work / "Transfer" / "XY0007.dat", changed);
    ASSERT_TRUE(cabinet::Create((work / "bad.cab").string(), {{(work / "Transfer" / "XY0007.dat").string(), "Transfer\\XY0007.dat"}}, why)) << why;
    ClearSite();
    int success = -1;
    BoxScript boxes;
    if (!c.message.empty()) boxes.Expect(c.message);
    const int result = Run(work, "bad.cab", success);
    if (c.message.empty()) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(success, 1);
      EXPECT_EQ(Value("SELECT Name FROM kivstore.tblBatch"), "Batch two");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Count("tblBatch") + Count("tblKiv") + Count("tblCloneSource"), "000");
      EXPECT_FALSE(ReadAll(site / "Transfer" / "XY0007.log").empty());
    }
  }
}

TEST_F(TransferSynchronize, CleanupFileNamesRowsToOverwrite) {
  int success = 0;
  ASSERT_EQ(Psql("UPDATE cust01.tblPlate SET Barcode = 'AB171710'"), 0);
  // Export again with a cleanup file naming the plate.
  DBInfo from = FixtureInfo(source);
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(ConnectString(from)));
  char error[256];
  ASSERT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K7221", error, sizeof error), 1);
  WriteAll(source / "cleanup.txt", "AB171710\r\nXY2\r\n");
  CTransferExport engine;
  ASSERT_TRUE(engine.Execute(from, 7, (source / "Transfer" / "XY0007.cab").string(), (source / "cleanup.txt").string(), 1,
                             "AB", 0))
      << engine.LastError();
  ASSERT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
  ASSERT_EQ(success, 1);
  ASSERT_EQ(Psql("UPDATE kivstore.tblPlate SET Name = 'changed here'; UPDATE kivstore.tblGene SET Name = 'kept'"), 0);
  fs::create_directories(site / "Analysis" / "ParFilesTmp");
  WriteAll(site / "Analysis" / "ParFilesTmp" / "K7221.PAR", "moved");
  ASSERT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(Value("SELECT Name FROM kivstore.tblPlate"), "Plate one");
  EXPECT_EQ(Value("SELECT string_agg(Name, ',') FROM kivstore.tblGene"), "kept,kept");  // other tables keep theirs
  EXPECT_EQ(ReadAll(site / "Analysis" / "K7221.PAR"), "moved");
  EXPECT_FALSE(fs::exists(site / "Analysis" / "ParFilesTmp"));
  EXPECT_FALSE(fs::exists(site / "Transfer" / "XY0007.cln"));

  // The backup question answered No: nothing is done.
  ASSERT_EQ(Psql("UPDATE kivstore.tblPlate SET Name = 'changed here'"), 0);
  CTransferImport import;
  import.SetConnection(info, "Synchronize");
  BoxScript boxes;
  boxes.Expect("We recommend that you make a backup of the database", platform::IDNO);
  EXPECT_EQ(import.Synchronize((source / "Transfer").string(), "XY0007.cab", success, 1), 1);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(Value("SELECT Name FROM kivstore.tblPlate"), "changed here");
}

std::vector<std::string> gStoreCall;
int RecordingImportKivStore(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f,
                            const char* g) {
  gStoreCall = {a, b, c, d, e, f, g};
  return 0;
}

TEST_F(TransferSynchronize, SlideStorePackagesGoToTheDialogLibrary) {
  platform::RegisterExport("Panelry", "ImportKivStore", platform::AsExport(&RecordingImportKivStore));
  const fs::path work = FreshFolder("sync-store");
  WriteAll(work / "store.bin", "store");
  std::string why;
  ASSERT_TRUE(cabinet::Create((work / "store.cab").string(), {{(work / "store.bin").string(), "Transfer\\KivStore.tmp"}}, why));
  int success = 0;
  ASSERT_EQ(Run(work, "store.cab", success), 1);
  EXPECT_EQ(success, 1);
  ASSERT_EQ(gStoreCall.size(), 7u);
  EXPECT_EQ(gStoreCall[3], "AB");
  EXPECT_EQ(gStoreCall[4], "KIVStore");
  EXPECT_EQ(ReadAll(gStoreCall[6]), "");  // deleted once imported
  EXPECT_FALSE(fs::exists(site / "Transfer" / "KivStore.tmp"));
}


TEST_F(TransferSynchronize, CancelKeepsTheRowsAppliedSoFar) {
  // The tenth row takes long enough that the progress window is pumped
  // right after it; Cancel is pressed there, so ten rows are applied.
  ASSERT_EQ(Psql("CREATE FUNCTION kivstore.slow_row() RETURNS trigger AS $$ BEGIN PERFORM pg_sleep(0.3); RETURN NEW; "
                 "END $$ LANGUAGE plpgsql; CREATE TRIGGER slow BEFORE INSERT ON kivstore.tblKIVDesignPlateSource FOR EACH ROW "
                 "EXECUTE FUNCTION kivstore.slow_row();"),
            0);
  gbInteractiveMode = 1;
  CTransferImport import;
  import.SetConnection(info, "Synchronize");
  bool pressed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (pressed || !import.ProgressDialog() || Count("tblKIVDesignPlateSource") != "1") return;
    pressed = true;
    import.ProgressDialog()->ClickItem(CTransferProgressDlg::IDC_CANCEL);
  });
  watch.start(0);
  BoxScript boxes;
  boxes.Expect("By canceling now, data import will be incomplete.", platform::IDYES);
  int success = -1;
  const int result = import.Synchronize((source / "Transfer").string(), "XY0007.cab", success, 0);
  watch.stop();
  gbInteractiveMode = 0;
  ASSERT_EQ(Psql("DROP TRIGGER slow ON kivstore.tblKIVDesignPlateSource; DROP FUNCTION kivstore.slow_row();"), 0);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(Count("tblKIVDesignPlateSource") + Count("tblKIVDesignPlate"), "10");
  EXPECT_EQ(Value("SELECT (SELECT COUNT(*) FROM kivstore.tblCloneSource) + (SELECT COUNT(*) FROM kivstore.tblGeneSource)"
                  " + (SELECT COUNT(*) FROM kivstore.tblGene) + (SELECT COUNT(*) FROM kivstore.tblPlateType)"
                  " + (SELECT COUNT(*) FROM kivstore.tblPlate) + (SELECT COUNT(*) FROM kivstore.tblWell)"
                  " + (SELECT COUNT(*) FROM kivstore.tblKIVDesignType) + (SELECT COUNT(*) FROM kivstore.tblKIVDesign)"
                  " + (SELECT COUNT(*) FROM kivstore.tblKIVDesignPlateSource)"),
            "10");
  const std::string log = ReadAll(site / "Transfer" / "XY0007.log");
  EXPECT_NE(log.find("// ERROR: Canceled at user request\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("// Rows: 10       \r\n"), std::string::npos) << log;
}

TEST_F(TransferSynchronize, PackageClimbingOutOfTheDataPathIsRefused) {
  const fs::path work = FreshFolder("sync-climb");
  std::vector<std::string> targets;
  std::string why;
  ASSERT_TRUE(cabinet::Extract((source / "Transfer" / "XY0007.cab").string(), work.string(), targets, why)) << why;
  WriteAll(work / "evil.txt", "evil");
  ASSERT_TRUE(cabinet::Create((work / "climb.cab").string(),
                              {{targets.at(0), "Transfer\\XY0007.dat"}, {(work / "evil.txt").string(), "zz\\evil.txt"}},
                              why))
      << why;
  // The writer refuses such names; the stored name is patched in place.
  std::string cab = ReadAll(work / "climb.cab");
  cab.replace(cab.find("zz\\evil.txt"), 2, "..");
  WriteAll(work / "climb.cab", cab);
  BoxScript boxes;
  boxes.Expect("unsafe member name: ..\\evil.txt").Expect("Unable to retrieve contents of Cab File.").Expect("Can not open import file.");
  int success = -1;
  EXPECT_EQ(Run(work, "climb.cab", success), 0);
  EXPECT_EQ(Count("tblKiv") + Count("tblPlate"), "00");
  EXPECT_FALSE(fs::exists(site.parent_path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(site / "Transfer" / "XY0007.dat"));
}

}  // namespace
}  // namespace transfer
