// A package of one customer database applied to a second one, again over
// existing rows, and the packages a site refuses.

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "common/Ledgerin.h"
#include "dialogs/tests/kivstore/RealPorticle.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/CustomerDatabase.h"
#include "testing/LedgerinWindowsUi.h"
#include "testing/TestingUi.h"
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
  // The exported data file as the package holds it.
  std::string ExportedData() {
    std::vector<std::string> targets;
    std::string why;
    const fs::path work = FreshFolder("sync-exported");
    EXPECT_TRUE(cabinet::Extract((source / "Transfer" / "XY0007.cab").string(), work.string(), targets, why)) << why;
    return targets.empty() ? std::string() : ReadAll(targets.front());
  }
  // A package in work of the data file (its stated length made true) and of
  // further members.
  void Package(const fs::path& work, const std::string& name, std::string dat,
               const std::vector<std::pair<std::string, std::string>>& more = {}) {
    const size_t at = dat.find("// Checksum: ");
    char fixed[16];
    std::snprintf(fixed, sizeof fixed, "%-9i", static_cast<int>(dat.size()));
    dat.replace(at + 13, 9, fixed);
    WriteAll(work / "members" / "XY0007.dat", dat);
    std::vector<cabinet::Member> members = {{(work / "members" / "XY0007.dat").string(), "Transfer\\XY0007.dat"}};
    for (size_t n = 0; n < more.size(); ++n) {
      const fs::path file = work / "members" / std::to_string(n);
      WriteAll(file, more[n].second);
      members.push_back({file.string(), more[n].first});
    }
    std::string why;
    ASSERT_TRUE(cabinet::Create((work / name).string(), members, why)) << why;
  }
  // Nothing is left of a staging folder in the site's transfer folder.
  bool StagingLeft() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(site / "Transfer", ec)) {
      if (e.path().filename().string().rfind(".cabinet-", 0) == 0) return true;
    }
    return false;
  }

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
  // The well keeps its gene, the gene the package carries.
  EXPECT_EQ(Value("SELECT w.GeneId || ' ' || g.Name FROM kivstore.tblWell w JOIN kivstore.tblGene g ON "
                  "g.NumericID = w.GeneId WHERE w.PlateId = 7171 AND w.WellId = 1"),
            "7182 GAPDH");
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

// A customer database made as Databases, New makes one takes the package
// as it comes.
TEST_F(TransferSynchronize, ADatabaseMadeWithNewTakesThePackage) {
  const std::string server = ledgerin::ServerLocation();
  const fs::path share = FreshFolder("sync-new-share");
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetStringValue(key, (server + "\\Arrabel").c_str(), share.string());
  platform::RegCloseKey(key);
  fs::create_directories(share / "Data");
  ASSERT_EQ(Psql("DELETE FROM kivconfig.tblPrivileges WHERE ObjectID IN (SELECT NumericID FROM kivconfig.tblObjects "
                 "WHERE NumericID IN (1, 2) OR ObjectName = 'CustNew');"
                 "DELETE FROM kivconfig.tblObjects WHERE NumericID IN (1, 2) OR ObjectName = 'CustNew';"
                 "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) VALUES "
                 "(1, 'ArrabelServer', 0, 'XX', '" +
                 server + "'), (2, 'ArrabelData', 0, 'XX', '" + share.string() +
                 "');"
                 "UPDATE kivconfig.tblMaxValues SET NumObjects = GREATEST(NumObjects, 2);"),
            0);
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  ledgerin::SetServerAdministrator(arrabel::testing::TheServer().adminUser, "");
  // The program's own Create Customer Database window, typed into and OK clicked.
  arrabel::testing::LedgerinWindows windows;
  long id = 0;
  const arrabel::testing::CustomerWindowSeen seen = arrabel::testing::AnswerCustomerWindow(
      [&] { id = ledgerin::CreateCustomerDatabase(); }, {{{1000, "CustNew"}, {1003, "AB"}, {1001, "8"}, {1002, "2"}}});
  EXPECT_EQ(seen.title, "Create Customer Database");
  EXPECT_EQ(seen.serverLocation, server);
  EXPECT_EQ(seen.dataPath, share.string());
  EXPECT_FALSE(seen.refused);
  ASSERT_GT(id, 0);
  struct Drop {
    long id;
    ~Drop() { ledgerin::DropCustomerDatabaseSilently(id); }
  } drop{id};

  info.database = "CustNew";
  int success = 0;
  ASSERT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
  EXPECT_EQ(success, 1) << ReadAll(site / "Transfer" / "XY0007.log");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM custnew.tblKiv"), "1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM custnew.tblElement"), "2");
  EXPECT_EQ(Value("SELECT w.GeneId || ' ' || g.Name FROM custnew.tblWell w JOIN custnew.tblGene g ON "
                  "g.NumericID = w.GeneId WHERE w.PlateId = 7171 AND w.WellId = 1"),
            "7182 GAPDH");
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
      {"// Customer ID: AB", "// Customer ID: ", "Invalid file for importing. Please contact Quorvane."},
      {"// Customer ID: AB", "// Customer ID:   ", "Invalid file for importing. Please contact Quorvane."},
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
    ASSERT_TRUE(cabinet::Create((work / "bad.cab").string(),
                                {{(work / "Transfer" / "XY0007.dat").string(), "Transfer\\XY0007.dat"}}, why))
        << why;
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
      EXPECT_FALSE(ReadAll(site / "Transfer" / "bad.log").empty());
    }
  }
}

TEST_F(TransferSynchronize, CleanupFileNamesRowsToOverwrite) {
  int success = 0;
  // A gene of the plate's number: naming the plate leaves the gene alone.
  ASSERT_EQ(Psql("UPDATE cust01.tblPlate SET Barcode = 'AB171710'; UPDATE cust01.tblGene SET NumericID = 7171 WHERE "
                 "NumericID = 7182; UPDATE cust01.tblWell SET GeneId = 7171"),
            0);
  // Export again with a cleanup file naming the plate.
  DBInfo from = FixtureInfo(source);
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(ConnectString(from)));
  char error[256];
  ASSERT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K7221", error, sizeof error), 1);
  WriteAll(source / "cleanup.txt", "AB171710\r\nXY2\r\n");
  CTransferExport engine;
  ASSERT_TRUE(engine.Execute(from, 7, (source / "Transfer" / "XY0007.cab").string(), (source / "cleanup.txt").string(),
                             1, "AB", 0))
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
  EXPECT_EQ(Value("SELECT Name FROM kivstore.tblGene WHERE NumericID = 7171"), "kept");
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

// Site "01" (Cust01) exports its slide 101 with the import/export object;
// site "03" (Cust02) takes the package of that file.
TEST_F(TransferSynchronize, SlideStorePackagesGoToTheDialogLibrary) {
  std::string out;
  ASSERT_EQ(arrabel::testing::LoadCustomerDatabase("Cust02", &out), 0) << out;
  panelry_test::RegisterPorticle();
  catalogue_testing::ClearSites();
  catalogue_testing::SeedSlide("cust01", 101, "01");
  const fs::path here = FreshFolder("sync-store-here");
  panelry_test::FreshSites(here, site, "K0000101");
  const fs::path work = FreshFolder("sync-store");
  panelry_test::ExportSlide("01", arrabel::testing::Dsn(), "Cust01", arrabel::testing::TheServer().user, here, 101,
                            "K0000101", work / "store.bin");
  std::string why;
  ASSERT_TRUE(
      cabinet::Create((work / "store.cab").string(), {{(work / "store.bin").string(), "Transfer\\KivStore.tmp"}}, why));
  info.database = "Cust02";
  info.customerId = "03";
  int success = 0;
  ASSERT_EQ(Run(work, "store.cab", success), 1);
  EXPECT_EQ(success, 1);
  // The slide, its batch and samples, and its analysis file are there.
  EXPECT_EQ(Value("SELECT string_agg(NumericID || ':' || Barcode, ',') FROM cust02.tblKIV"), "101:K0000101");
  EXPECT_EQ(Value("SELECT string_agg(NumericID || ':' || Barcode, ',') FROM cust02.tblBatch"), "7:B0000007");
  EXPECT_EQ(Value("SELECT string_agg(NumericID || ':' || Barcode, ',' ORDER BY NumericID) FROM cust02.tblProbe"),
            "11:P0000011,12:P0000012");
  EXPECT_EQ(ReadAll(site / "Analysis" / "K0000101.par"), "analysis of K0000101");
  EXPECT_FALSE(fs::exists(site / "Transfer" / "KivStore.tmp"));  // deleted once imported
}

TEST_F(TransferSynchronize, CancelKeepsTheRowsAppliedSoFar) {
  // The tenth row takes long enough that the progress window is pumped
  // right after it; Cancel is pressed there, so ten rows are applied.
  ASSERT_EQ(
      Psql(
          "CREATE FUNCTION kivstore.slow_row() RETURNS trigger AS $$ BEGIN PERFORM pg_sleep(0.3); RETURN NEW; "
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
    EXPECT_TRUE(arrabel::testing::ClickOn(*import.ProgressDialog(), CTransferProgressDlg::IDC_CANCEL));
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
  EXPECT_EQ(
      Value("SELECT (SELECT COUNT(*) FROM kivstore.tblCloneSource) + (SELECT COUNT(*) FROM kivstore.tblGeneSource)"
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
  boxes.Expect("unsafe member name: ..\\evil.txt")
      .Expect("Unable to retrieve contents of Cab File.")
      .Expect("Can not open import file.");
  int success = -1;
  EXPECT_EQ(Run(work, "climb.cab", success), 0);
  EXPECT_EQ(Count("tblKiv") + Count("tblPlate"), "00");
  EXPECT_FALSE(fs::exists(site.parent_path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(site / "Transfer" / "XY0007.dat"));
}

// A package neither names its own log nor places a file the engine does not
// take; a package's analysis files reach their folder only once it is applied.
TEST_F(TransferSynchronize, PackageWritesNothingOutsideItsStaging) {
  const std::string dat = ExportedData();
  ASSERT_NE(dat.find("// File Name: XY0007.cab\r\n"), std::string::npos) << dat.substr(0, 400);
  const fs::path work = FreshFolder("sync-staging");
  const fs::path above = site.parent_path() / "climb.log";
  fs::remove(above);

  // The header's file name climbs out of the transfer folder.
  std::string climbing = dat;
  climbing.replace(climbing.find("XY0007.cab\r\n"), 10, "..\\..\\climb.cab");
  Package(work, "chosen.cab", climbing, {{"Analysis\\ParFilesTmp\\K7221.PAR", "analysis"}});
  int success = -1;
  EXPECT_EQ(Run(work, "chosen.cab", success), 1);
  EXPECT_EQ(success, 1);
  EXPECT_FALSE(fs::exists(above));
  EXPECT_NE(ReadAll(site / "Transfer" / "chosen.log").find("// File Name: ..\\..\\climb.cab\r\n"), std::string::npos);
  EXPECT_EQ(ReadAll(site / "Analysis" / "K7221.PAR"), "analysis");
  EXPECT_FALSE(StagingLeft());

  // A member the engine does not take refuses the package before anything
  // is written.
  fs::remove_all(site / "Analysis");
  ClearSite();
  Package(work, "build.cab", dat,
          {{"Analysis\\ParFilesTmp\\K7221.PAR", "analysis"}, {"Build\\KIVStore_build.sql", "planted"}});
  {
    BoxScript boxes;
    boxes.Expect("not taken here: Build\\KIVStore_build.sql")
        .Expect("Unable to retrieve contents of Cab File.")
        .Expect("Can not open import file.");
    EXPECT_EQ(Run(work, "build.cab", success), 0);
  }
  EXPECT_FALSE(fs::exists(site / "Build"));
  EXPECT_FALSE(fs::exists(site / "Analysis"));
  EXPECT_FALSE(fs::exists(site / "Transfer" / "XY0007.dat"));
  EXPECT_EQ(Count("tblKiv"), "0");
  EXPECT_FALSE(StagingLeft());

  // A package refused by its checks leaves its report and analysis files
  // behind it; the site's own report stays.
  WriteAll(site / "QC" / "QCK7221.PDF", "own");
  std::string foreign = dat;
  foreign.replace(foreign.find("// Customer ID: AB"), 18, "// Customer ID: 03");
  Package(work, "foreign.cab", foreign,
          {{"Analysis\\ParFilesTmp\\K7221.PAR", "analysis"}, {"QC\\QCK7221.PDF", "planted"}});
  {
    BoxScript boxes;
    boxes.Expect("Invalid file for importing.");
    EXPECT_EQ(Run(work, "foreign.cab", success), 0);
  }
  EXPECT_EQ(ReadAll(site / "QC" / "QCK7221.PDF"), "own");
  EXPECT_FALSE(fs::exists(site / "Analysis"));
  EXPECT_FALSE(StagingLeft());

  // Applied, the package's report takes its place.
  Package(work, "report.cab", dat, {{"QC\\QCK7221.PDF", "report"}});
  EXPECT_EQ(Run(work, "report.cab", success), 1);
  EXPECT_EQ(ReadAll(site / "QC" / "QCK7221.PDF"), "report");
  EXPECT_FALSE(StagingLeft());
}

// Every file under the site's folders of instrument and report files, by
// its path relative to the data path.
std::map<std::string, std::string> SiteFiles(const fs::path& site) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"Analysis", "QC", "Fab", "Experiment"}) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(site / folder, ec))
      if (e.is_regular_file()) files[fs::relative(e.path(), site).string()] = ReadAll(e.path());
  }
  return files;
}

// A package places its files only once every row is applied, and only under
// the names the export gives the files of the objects of its own rows (the
// slide's analysis and QC report, the batch's arrayer file, the node's
// document); every other file of the site stays byte for byte.
TEST_F(TransferSynchronize, PackagePlacesOnlyTheFilesOfItsOwnObjects) {
  std::string dat = ExportedData();
  const std::string nodes = "tblObjectTreeNode>{ NumericID,NodeLabel,TreeID,FullNodeLabel,Description,Barcode,Tag}\r\n";
  const size_t section = dat.find(nodes);
  ASSERT_NE(section, std::string::npos);
  dat.insert(section + nodes.size(), "7301\t'Node'\tnull\t'Node'\tnull\t'N7301'\t-1\r\n");
  const std::vector<std::string> own = {"Analysis\\K7221.PAR", "QC\\QCK7221.PDF", "FAB\\B7151.PIX",
                                        "Experiment\\N7301.PDF"};
  // Objects the rows do not hold, and names of the rows' objects that the
  // export gives no file of theirs.
  const std::vector<std::string> others = {"Analysis\\K9999.PAR",
                                           "QC\\QCK9999.PDF",
                                           "FAB\\B9999.PIX",
                                           "Experiment\\N9999.PDF",
                                           "Analysis\\ParFilesTmp\\K9999.PAR",
                                           "Analysis\\N7301.PAR",
                                           "QC\\QCB7151.PDF",
                                           "QC\\K7221.PDF",
                                           "FAB\\K7221.PIX",
                                           "Experiment\\K7221.PDF"};
  const std::map<std::string, std::string> before = {
      {"Analysis/K7221.PAR", std::string("site's analysis\0\xff", 17)},
      {"QC/QCK7221.PDF", "%PDF site's report"},
      {"Fab/B7151.PIX", "site's arrayer file"},
      {"Experiment/N7301.PDF", "%PDF site's node"},
      {"Analysis/K9999.PAR", "another slide's analysis"},
      {"QC/QCK9999.PDF", "another slide's report"},
      {"Fab/B9999.PIX", "another batch's file"},
      {"Experiment/N9999.PDF", "another node's document"},
      {"QC/K7221.PDF", "a report of another name"},
  };
  struct Case {
    const char* name;
    std::vector<std::string> members;
    bool rowFails;
  } cases[] = {
      {"failing.cab", own, true},
      {"others.cab", others, false},
      {"good.cab", own, false},
  };
  const fs::path work = FreshFolder("sync-own-files");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSite();
    for (const char* folder : {"Analysis", "QC", "Fab", "Experiment"}) fs::remove_all(site / folder);
    for (const auto& [place, bytes] : before) WriteAll(site / place, bytes);
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& m : c.members) members.push_back({m, "package's " + m});
    Package(work, c.name, dat, members);
    if (c.rowFails) {
      ASSERT_EQ(Psql("ALTER TABLE kivstore.tblElement ADD CONSTRAINT refused CHECK (KivID <> 7221)"), 0);
    }
    int success = -1;
    const int result = Run(work, c.name, success);
    if (c.rowFails) {
      ASSERT_EQ(Psql("ALTER TABLE kivstore.tblElement DROP CONSTRAINT refused"), 0);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(success, c.rowFails ? 0 : 1);
    EXPECT_EQ(Count("tblObjectTreeNode"), "1");
    std::map<std::string, std::string> expected = before;
    if (!c.rowFails && c.members == own) {
      expected["Analysis/K7221.PAR"] = "package's Analysis\\K7221.PAR";
      expected["QC/QCK7221.PDF"] = "package's QC\\QCK7221.PDF";
      expected["Fab/B7151.PIX"] = "package's FAB\\B7151.PIX";
      expected["Experiment/N7301.PDF"] = "package's Experiment\\N7301.PDF";
    }
    EXPECT_EQ(SiteFiles(site), expected);
    EXPECT_FALSE(StagingLeft());
  }
}

// The schema lets a package's slide, batch or node carry the barcode of
// another object of the site: the rows are applied, but the files named after
// that barcode stay the site's, byte for byte, and the log says which were
// not placed; the files of the package's other objects are placed.
TEST_F(TransferSynchronize, AHeldFileNamedAfterAnotherSiteObjectsBarcodeIsNotPlaced) {
  std::string dat = ExportedData();
  const std::string nodes = "tblObjectTreeNode>{ NumericID,NodeLabel,TreeID,FullNodeLabel,Description,Barcode,Tag}\r\n";
  const size_t section = dat.find(nodes);
  ASSERT_NE(section, std::string::npos);
  dat.insert(section + nodes.size(), "7301\t'Node'\tnull\t'Node'\tnull\t'N7301'\t-1\r\n");
  const std::map<std::string, std::string> members = {{"Analysis\\K7221.PAR", "Analysis/K7221.PAR"},
                                                      {"QC\\QCK7221.PDF", "QC/QCK7221.PDF"},
                                                      {"FAB\\B7151.PIX", "Fab/B7151.PIX"},
                                                      {"Experiment\\N7301.PDF", "Experiment/N7301.PDF"}};
  const std::map<std::string, std::string> before = {
      {"Analysis/K7221.PAR", std::string("site's analysis\0\xff", 17)},
      {"QC/QCK7221.PDF", "%PDF site's report"},
      {"Fab/B7151.PIX", "site's arrayer file"},
      {"Experiment/N7301.PDF", "%PDF site's node"},
  };
  struct Case {
    const char* owner;  // the site's object with the package's barcode
    const char* table;
    std::vector<std::string> kept;
  } cases[] = {
      {"slide", "tblKIV (NumericID, Barcode) VALUES (9221, 'k7221')", {"Analysis/K7221.PAR", "QC/QCK7221.PDF"}},
      {"batch", "tblBatch (NumericID, Barcode) VALUES (9151, 'B7151')", {"Fab/B7151.PIX"}},
      {"node", "tblObjectTreeNode (NumericID, Barcode) VALUES (9301, 'N7301')", {"Experiment/N7301.PDF"}},
  };
  const fs::path work = FreshFolder("sync-shared-barcode");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    ClearSite();
    ASSERT_EQ(Psql(std::string("INSERT INTO kivstore.") + c.table), 0);
    for (const char* folder : {"Analysis", "QC", "Fab", "Experiment"}) fs::remove_all(site / folder);
    for (const auto& [place, bytes] : before) WriteAll(site / place, bytes);
    std::vector<std::pair<std::string, std::string>> held;
    for (const auto& [member, place] : members) held.push_back({member, "package's " + member});
    Package(work, "XY0007.cab", dat, held);
    int success = -1;
    EXPECT_EQ(Run(work, "XY0007.cab", success), 1);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(Count("tblKIV"), std::string(c.owner) == "slide" ? "2" : "1");
    std::map<std::string, std::string> expected = before;
    for (const auto& [member, place] : members) {
      if (std::find(c.kept.begin(), c.kept.end(), place) == c.kept.end()) expected[place] = "package's " + member;
    }
    EXPECT_EQ(SiteFiles(site), expected);
    const std::string log = ReadAll(site / "Transfer" / "XY0007.log");
    for (const std::string& place : c.kept) {
      std::string name = place;
      std::replace(name.begin(), name.end(), '/', '\\');
      if (name.rfind("Fab", 0) == 0) name.replace(0, 3, "FAB");
      EXPECT_NE(log.find("Not placed: " + name), std::string::npos) << log;
    }
    EXPECT_FALSE(StagingLeft());
  }
}

// A data row after the header and before the first table line refuses the
// package instead of filling values of no table.
TEST_F(TransferSynchronize, DataRowBeforeTheFirstTableIsRefused) {
  std::string dat = ExportedData();
  const fs::path work = FreshFolder("sync-orphan");
  dat.insert(dat.find("#\r\n") + 3, "7171\t'orphan'\r\n");
  Package(work, "orphan.cab", dat);
  BoxScript boxes;
  boxes.Expect("Invalid file for importing. Please contact Quorvane.");
  int success = -1;
  EXPECT_EQ(Run(work, "orphan.cab", success), 0);
  EXPECT_EQ(Count("tblCloneSource") + Count("tblKiv"), "00");
  EXPECT_NE(
      ReadAll(site / "Transfer" / "orphan.log").find("-1\tInsert: Failure - a data row before the first table line"),
      std::string::npos);
}

// The cabinet's file table promises more than a cabinet of its size may
// hold: refused before anything is unpacked.
TEST_F(TransferSynchronize, CabinetBombIsRefusedBeforeWriting) {
  const fs::path work = FreshFolder("sync-bomb");
  Package(work, "bomb.cab", ExportedData());
  std::string cab = ReadAll(work / "bomb.cab");
  const size_t name = cab.find("Transfer\\XY0007.dat");
  ASSERT_NE(name, std::string::npos);
  const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};  // cbFile, 16 bytes before the name
  cab.replace(name - 16, 4, huge, 4);
  WriteAll(work / "bomb.cab", cab);
  BoxScript boxes;
  boxes.Expect("would unpack to 2147483647 bytes")
      .Expect("Unable to retrieve contents of Cab File.")
      .Expect("Can not open import file.");
  int success = -1;
  EXPECT_EQ(Run(work, "bomb.cab", success), 0);
  EXPECT_FALSE(StagingLeft());
  EXPECT_FALSE(fs::exists(site / "Transfer" / "XY0007.dat"));
}

// Production rows are shared by the site's customers: a package applies only
// its own customer's.
TEST_F(TransferSynchronize, ProductionRowOfAnotherCustomerIsRefused) {
  DBInfo from = FixtureInfo(source);
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(ConnectString(from)));
  char error[256];
  ASSERT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K7221", error, sizeof error), 1);
  WriteAll(source / "Fab" / "B7151.PIX", "arrayer");
  CTransferExport engine;
  ASSERT_TRUE(
      engine.Execute(from, 7, (source / "Transfer" / "XY0007.cab").string(), "", 1, "AB", kExportProductionData))
      << engine.LastError();
  std::string dat = ExportedData();
  const fs::path work = FreshFolder("sync-customer");
  const size_t section = dat.find("tblKIVProdInfo>");
  ASSERT_NE(section, std::string::npos);
  const size_t row = dat.find("\t'AB'\t", section);
  ASSERT_NE(row, std::string::npos) << dat.substr(section, 400);
  dat.replace(row, 6, "\t'ZZ'\t");
  Package(work, "other.cab", dat);
  const std::string before = Value("SELECT row(p.*)::text FROM kivproduction.tblKIVProdInfo p WHERE CustomerID = 'ZZ'");
  int success = -1;
  EXPECT_EQ(Run(work, "other.cab", success), 1);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(Value("SELECT row(p.*)::text FROM kivproduction.tblKIVProdInfo p WHERE CustomerID = 'ZZ'"), before);
  EXPECT_EQ(Count("tblKiv"), "1");
  EXPECT_NE(ReadAll(site / "Transfer" / "other.log").find("-1\tInsert: Failure - a production row of another customer"),
            std::string::npos);
}

// File errors are told as what they are, with their cause.
TEST_F(TransferSynchronize, FileErrorsSayWhatFailed) {
  const fs::path log = site / "Transfer" / "XY0007.log";
  int success = -1;
  // A folder where the log goes: the cause, not the plain text.
  fs::create_directories(log);
  {
    BoxScript boxes;
    boxes.Expect(std::to_string(EISDIR));
    EXPECT_EQ(Run(source / "Transfer", "XY0007.cab", success), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, std::to_string(EISDIR));
  }
  fs::remove(log);
  // A log on a full device: the trailer cannot be written.
  fs::create_symlink("/dev/full", log);
  {
    BoxScript boxes;
    boxes.Expect("Log file trailer could not be written.\nError Code: " + std::to_string(ENOSPC));
    EXPECT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
    EXPECT_EQ(success, 0);
  }
  fs::remove(log);
  EXPECT_FALSE(StagingLeft());
}

// A site whose connection is refused is told so before the version check
// refuses the run; the log's creator is then the user name alone.
TEST_F(TransferSynchronize, RefusedConnectionIsToldBeforeTheVersionCheck) {
  info.password = "not the account's password";
  BoxScript boxes;
  boxes.Expect("Error Opening Database Connection.\nContact your site administrator.")
      .Expect("Open Database Failed: ")
      .Expect("You need to upgrade the Arrabel server before importing data.");
  int success = -1;
  EXPECT_EQ(Run(source / "Transfer", "XY0007.cab", success), 0);
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].caption, "Synchronize");
  EXPECT_EQ(Count("tblKiv"), "0");
  const std::string log = ReadAll(site / "Transfer" / "XY0007.log");
  EXPECT_NE(log.find("\r\n// Created by: " + info.user + "\r\n"), std::string::npos) << log;
}

// The people table out of the account's reach: the creator's query failure
// is shown with the engine's caption, the run goes on under the user name.
TEST_F(TransferSynchronize, CreatorQueryFailureIsShownAndTheUserNameWritten) {
  ASSERT_EQ(Psql("ALTER TABLE kivconfig.tblPeople RENAME TO tblPeople_away"), 0);
  struct Restore {
    ~Restore() { Psql("ALTER TABLE kivconfig.tblPeople_away RENAME TO tblPeople"); }
  } restore;
  BoxScript boxes;
  boxes.Expect("Query Failed: ");
  int success = -1;
  EXPECT_EQ(Run(source / "Transfer", "XY0007.cab", success), 1);
  EXPECT_EQ(success, 1);
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Synchronize");
  EXPECT_NE(shown[0].text.find("tblpeople"), std::string::npos) << shown[0].text;
  std::string line;
  std::istringstream log(ReadAll(site / "Transfer" / "XY0007.log"));
  for (int n = 0; n < 3; ++n) std::getline(log, line);
  EXPECT_EQ(line, "// Created by: " + info.user + "\r");
}

// A disk going bad under the run: a read-only stream over the file's bytes
// whose reads past `good` fail once it has been rewound `failReadsAfter`
// times, whose rewind number `failSeek` fails, and whose close fails when
// asked. It takes no writes.
struct FailingDisk {
  std::string bytes;
  size_t good = std::string::npos;
  int failReadsAfter = -1, failSeek = -1;
  bool failClose = false;
  size_t at = 0;
  int seeks = 0;

  static ssize_t Read(void* cookie, char* buffer, size_t size) {
    auto* disk = static_cast<FailingDisk*>(cookie);
    size_t end = disk->bytes.size();
    if (disk->failReadsAfter >= 0 && disk->seeks >= disk->failReadsAfter) {
      if (disk->at >= disk->good) {
        errno = EIO;
        return -1;
      }
      end = std::min(end, disk->good);
    }
    const size_t n = std::min(size, end - std::min(end, disk->at));
    std::memcpy(buffer, disk->bytes.data() + disk->at, n);
    disk->at += n;
    return static_cast<ssize_t>(n);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* disk = static_cast<FailingDisk*>(cookie);
    if (++disk->seeks == disk->failSeek || whence != SEEK_SET || *offset < 0) {
      errno = ESPIPE;
      return -1;
    }
    disk->at = static_cast<size_t>(*offset);
    return 0;
  }
  static int Close(void* cookie) {
    if (!static_cast<FailingDisk*>(cookie)->failClose) return 0;
    errno = EIO;
    return -1;
  }
  std::FILE* Open(const std::string& path) {
    bytes = ReadAll(path);
    return fopencookie(this, "rb", cookie_io_functions_t{&Read, nullptr, &Seek, &Close});
  }
};

// Each file error of the run names what failed and its cause, with its own
// caption, and stops where it happens.
TEST_F(TransferSynchronize, FileErrorsOfTheRunAreToldWithTheirCause) {
  const std::string dat = ExportedData();
  const fs::path work = FreshFolder("sync-disk");
  // A cleanup file naming nothing of this site: the run is the plain one.
  Package(work, "XY0007.cab", dat, {{"Transfer\\XY0007.cln", "AB999999\r\n"}});
  const fs::path loop = work / "loop";
  fs::create_symlink("loop", loop);
  // Past the first table line.
  const size_t table = dat.find("\r\n<");
  ASSERT_NE(table, std::string::npos);
  const size_t good = dat.find("\r\n", table + 2) + 2;

  using RunFile = CTransferImport::RunFile;
  // How the one file of the case fails: it opens as the looping link, it
  // vanishes once opened, or it is read from the failing disk.
  enum class Fault { kLoop, kVanish, kDisk };
  const auto faultyDisk = [](size_t good, int failReadsAfter, int failSeek, bool failClose) {
    FailingDisk disk;
    disk.good = good;
    disk.failReadsAfter = failReadsAfter;
    disk.failSeek = failSeek;
    disk.failClose = failClose;
    return disk;
  };
  const std::string access = "Transfer File Access Error: ErrorCode ";
  struct Case {
    const char* what;
    RunFile which;
    Fault fault;
    FailingDisk disk;
    std::string text, caption;
    int result, success;
    const char* slides;  // rows of tblKiv after the run
  } cases[] = {
      {"data file open refused", RunFile::kData, Fault::kLoop, FailingDisk(),
       "Import file could not be opened: " + std::to_string(ELOOP), "Synchronize", 0, 0, "0"},
      {"data file gone before its length is read", RunFile::kData, Fault::kVanish, FailingDisk(),
       access + std::to_string(ENOENT), "Database Transfer", 0, 0, "0"},
      {"read error in the checks", RunFile::kData, Fault::kDisk, faultyDisk(good, 1, -1, false),
       access + std::to_string(EIO), "Database Transfer", 0, 0, "0"},
      {"rewind after the checks fails", RunFile::kData, Fault::kDisk, faultyDisk(std::string::npos, -1, 2, false),
       access + std::to_string(ESPIPE), "Database Transfer", 0, 0, "0"},
      {"read error in the row loop", RunFile::kData, Fault::kDisk, faultyDisk(good, 2, -1, false),
       "Error reading data file.\nError Code: " + std::to_string(EIO), "Synchronize", 1, 0, "0"},
      {"data file does not close", RunFile::kData, Fault::kDisk, faultyDisk(std::string::npos, -1, -1, true),
       "Transfer Files could not be closed successfully. ErrorCode: " + std::to_string(EIO), "Synchronize", 0, 1, "1"},
      {"cleanup file open refused", RunFile::kCleanup, Fault::kLoop, FailingDisk(),
       "Cleanup file could not be opened: " + std::to_string(ELOOP), "Synchronize", 0, 0, "0"},
      {"read error in the cleanup file", RunFile::kCleanup, Fault::kDisk, faultyDisk(0, 0, -1, false),
       "Cleanup file could not be opened: " + std::to_string(EIO), "Synchronize", 0, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearSite();
    FailingDisk disk = c.disk;
    CTransferImport import;
    import.SetConnection(info, "Synchronize");
    import.SetFileOpener([&](RunFile which, const std::string& path) -> std::FILE* {
      if (which != c.which) return std::fopen(path.c_str(), "rb");
    if (c.fault == Fault::kLoop) return std::fopen(loop.c_str(), "rb");
    if (c.fault == Fault::kDisk) return disk.Open(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    fs::remove(path);
    return f;
  });
  BoxScript boxes;
  boxes.Expect(c.text);
  int success = -1;
  EXPECT_EQ(import.Synchronize(work.string(), "XY0007.cab", success, 0), c.result);
  EXPECT_EQ(success, c.success);
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, c.text);
  EXPECT_EQ(shown[0].caption, c.caption);
  EXPECT_EQ(Count("tblKiv"), c.slides);
}
EXPECT_FALSE(StagingLeft());
}  // namespace

}  // namespace transfer
}  // namespace transfer
