// Exports of the fixture in both modes, with and without windows: the
// package, its data file against one made from the format by hand, the
// information files, the marking and the transfer's state, and the ways an
// export stops.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cerrno>

#include "platform/core/MessageBox.h"
#include "testing/TestingUi.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/ProgressDlg.h"
#include "transfer/transfer/Routines.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::Psql;
using transfer_testing::DataFile;
using transfer_testing::FixtureInfo;
using transfer_testing::FixtureSql;
using transfer_testing::FreshFolder;
using transfer_testing::MaskDates;
using transfer_testing::ReadAll;
using transfer_testing::Value;
using transfer_testing::WriteAll;

// A test loads the rows with Fixture, adds requests where it exports selectively, runs Execute for
// transfer 7 and then looks at State, Tag and Members. The rows are not loaded in SetUp because
// tests start from different tags.
class TransferExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // A global of the library, so it is reset before and after each test; otherwise a test that
    // ends early with windows on would make the next one show boxes.
    gbInteractiveMode = 0;
    data = FreshFolder("export-data");
    info = FixtureInfo(data);
    package = (data / "Transfer" / "XY0007.cab").string();
  }
  void TearDown() override { gbInteractiveMode = 0; }

  // A failed ASSERT leaves only this helper, so the test itself goes on.
  void Fixture(int tag) { ASSERT_EQ(Psql(FixtureSql(tag)), 0); }
  // Records the object for transfer 7 of XY, the same pair that the tests pass to Execute; a
  // selective export takes its objects from these rows.
  void Request(int type, int id, const char* barcode) {
    shared::CDatabase db;
    ASSERT_TRUE(db.OpenEx(ConnectString(info)));
    char error[256];
    ASSERT_EQ(AddSelectiveExportObject(&db, 7, "XY", type, id, barcode, error, sizeof error), 1) << error;
  }
  // TransferState of transfer 7; -1 while it has none.
  int State() {
    const std::string v =
        Value("SELECT TransferState FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY' AND TransferId = 7");
    // Value gives an empty text for NULL, which atoi would turn into 0, so the unset state gets a
    // number of its own. The tests see 1 after success, 3 after a failure or cancel and 4 when
    // missing data stopped the export.
    return v.empty() ? -1 : std::atoi(v.c_str());
  }
  // The condition should pick one row; with more, the result has one tag per line.
  std::string Tag(const std::string& table, const std::string& where) {
    return Value("SELECT Tag FROM cust01." + table + " WHERE " + where);
  }
  // The members of the package, extracted.
  std::vector<std::string> Members(std::vector<std::string>* targets = nullptr) {
    // Extraction happens only when the caller asks for targets. Callers read targets.at(0) as the
    // data file, which relies on the data file being the first member.
    std::vector<std::string> names, paths;
    std::string why;
    EXPECT_TRUE(cabinet::List(package, names, why)) << why;
    if (targets) {
      EXPECT_TRUE(cabinet::Extract(package, (data / "unpacked").string(), *targets, why)) << why;
    }
    return names;
  }

  fs::path data;
  DBInfo info;
  std::string package;
  // Keeps the outcome of the last Execute, so LastError and Stopped have to be read before the
  // next one.
  CTransferExport engine;
};

// The data file with its creation date, ship date and checksum masked.
std::string Masked(std::string text, const std::string& shipDate) {
  text = MaskDates(text);
  size_t at = text.find("// Checksum: ");
  // The head is 13 characters long and the 9 after it are masked by the same number, so the rest
  // of the line keeps its place.
  if (at != std::string::npos) text.replace(at + 13, 9, "#########");
  at = text.find("'" + shipDate + "'");
  // The two extra characters are the quotes around the date. Only the first match is replaced.
  if (at != std::string::npos) text.replace(at, shipDate.size() + 2, "'SHIPDATE'");
  return text;
}

TEST_F(TransferExport, SelectiveExportWritesThePackageAndMarksTheRequest) {
  Fixture(1);
  // The slide's analysis file goes along when it is there, even with no option set. Without
  // kExportAnalysisFiles its absence does not stop an export.
  WriteAll(data / "Analysis" / "K7221.PAR", "analysis");
  // One sample is unmarked on purpose: a selective export goes by what the slide needs, not by
  // marks, so the sample must still be sent and end with Tag 2.
  ASSERT_EQ(Psql("UPDATE cust01.tblProbe SET Tag = 0 WHERE NumericID = 7112"), 0);
  Request(2, 7221, "K7221");
  Request(7, 55, "ignored");  // maps to no table
  ASSERT_TRUE(engine.Execute(info, 7, package, "", 1, "", 0)) << engine.LastError();
  EXPECT_EQ(engine.LastError(), "");

  std::vector<std::string> targets;
  EXPECT_EQ(Members(&targets), (std::vector<std::string>{"Transfer\\XY0007.dat", "Analysis\\K7221.PAR"}));
  const std::string dat = ReadAll(targets.at(0));
  // The fixture sets no ship date, so the date is read back from the slide after the export to
  // know what to mask.
  const std::string shipDate = Value("SELECT to_char(ShipDate, 'MM/DD/YYYY') FROM cust01.tblKiv WHERE NumericID = 7221");
  EXPECT_EQ(Masked(dat, shipDate), DataFile("selective.dat"));
  // The number in the checksum line is the length of the whole file in bytes, that line included,
  // so it is checked on the unmasked text.
  EXPECT_NE(dat.find("// Checksum: " + std::to_string(dat.size()) + " "), std::string::npos);

  const std::string stem = (data / "Transfer" / "XY0007").string();
  EXPECT_EQ(MaskDates(ReadAll(stem + ".kiv")), DataFile("info.kiv"));
  const std::string hst = ReadAll(stem + ".hst");
  // The history lists barcode and name with a tab between them, in the order of the sample ids.
  EXPECT_NE(hst.find("P7111\tLiver\r\nP7112\tKidney\r\n"), std::string::npos);
  EXPECT_NE(hst.find("PL7171\tPlate one\r\n"), std::string::npos);
  EXPECT_NE(hst.find("tblElement                     2 row(s)\r\n"), std::string::npos);
  // The data file and the file list are working files: once the package is made they are removed.
  EXPECT_FALSE(fs::exists(stem + ".dat"));
  EXPECT_FALSE(fs::exists(stem + ".lst"));

  EXPECT_EQ(State(), 1);
  EXPECT_EQ(Value("SELECT Filename FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY' AND TransferId = 7"),
            "XY0007.cab");
  EXPECT_EQ(Tag("tblKiv", "NumericID = 7221"), "2");
  EXPECT_EQ(Value("SELECT string_agg(Tag::text, ',' ORDER BY NumericID) FROM cust01.tblProbe"), "2,2");
  // Plate and batch were sent too but keep their 1: a selective export marks slides and samples,
  // so a later export by tags still takes the rest.
  EXPECT_EQ(Tag("tblPlate", "NumericID = 7171"), "1");
  EXPECT_EQ(Tag("tblBatch", "NumericID = 7151"), "1");
  EXPECT_EQ(Value("SELECT string_agg(CustomerID || ':' || COALESCE(TransferID::text, '-'), ',' ORDER BY CustomerID) "
                  "FROM kivproduction.tblKIVProdInfo"),
            "XY:7,ZZ:3");
  EXPECT_EQ(Value("SELECT string_agg(COALESCE(TransferID::text, '-'), ',') FROM kivproduction.tblProbeProdInfo"), "7,7");
  // The requests and the objects worked out from them are gone after success, so running the
  // number again would not send them twice.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM kivproduction.tblDBTransferItems") + "/" +
                Value("SELECT COUNT(*) FROM kivproduction.tblDBTransferDetails"),
            "0/0");
  std::vector<std::string> ids;
  EXPECT_EQ(engine.GetExportedSlideIDs(ids), 1);
  EXPECT_EQ(ids, std::vector<std::string>{"7221"});
}

TEST_F(TransferExport, OneSlideExpandsToWhatItDependsOnOnceEach) {
  Fixture(1);
  // A second slide sharing the samples and the batch.
  ASSERT_EQ(Psql("INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, Tag) VALUES "
                 "(7222, 'K7222', 7151, 7112, 7111, 1)"),
            0);
  Request(2, 7221, "K7221");
  Request(2, 7222, "K7222");
  ASSERT_TRUE(engine.Execute(info, 7, package, "", 1, "", 0)) << engine.LastError();
  std::vector<std::string> targets;
  Members(&targets);
  const std::string dat = ReadAll(targets.at(0));
  // Counts the rows of one table: the text from its head to just before the next head has one line
  // end per row, so a head with two rows gives 2 and a bare head gives 0. A table without a head
  // makes substr throw, so 0 means present but empty.
  auto section = [&](const std::string& table) {
    size_t at = dat.find("<Cust01." + table + ">");
    size_t end = dat.find("\r\n<", at + 1);
    std::string body = dat.substr(at, end - at);
    return std::count(body.begin(), body.end(), '\n');
  };
  EXPECT_EQ(section("tblProbe"), 2);
  EXPECT_EQ(section("tblBatch"), 1);
  EXPECT_EQ(section("tblKiv"), 2);
  // One gene comes from the design's well and one from the plate's well.
  EXPECT_EQ(section("tblGene"), 2);
  EXPECT_EQ(section("tblGeneGroup"), 0);
  EXPECT_EQ(dat.find("tblMaxValues"), std::string::npos);
  EXPECT_EQ(dat.find("ProdInfo"), std::string::npos);
}

TEST_F(TransferExport, TagBasedExportTakesMarkedRowsOfThisCustomerOnly) {
  Fixture(1);
  // The folder is written as "Fab" while the package names it "FAB", so it has to be found without
  // regard to case.
  WriteAll(data / "Fab" / "B7151.PIX", "arrayer");
  // Mode 0 goes by the Tag of the rows and needs no requests; mode 1, in the tests above, goes by
  // the requests.
  ASSERT_TRUE(engine.Execute(info, 7, package, "", 0, "", kExportProductionData)) << engine.LastError();
  std::vector<std::string> targets;
  EXPECT_EQ(Members(&targets), (std::vector<std::string>{"Transfer\\XY0007.dat", "FAB\\B7151.PIX"}));
  const std::string dat = ReadAll(targets.at(0));
  const size_t prod = dat.find("<KivProduction.tblKIVProdInfo>");
  ASSERT_NE(prod, std::string::npos);
  // Counted to the end of the file, which works because this section is the last: one line end for
  // the head and one for the row.
  EXPECT_EQ(std::count(dat.begin() + static_cast<long>(prod), dat.end(), '\n'), 2);  // one row: customer XY's
  EXPECT_NE(dat.find("7221\t'XY'\t'K7221'", prod), std::string::npos);
  EXPECT_EQ(State(), 1);
  for (const char* table : {"tblKiv", "tblProbe", "tblBatch", "tblPlate", "tblKIVDesign", "tblWell", "tblBatchDtls"})
    EXPECT_EQ(Value(std::string("SELECT string_agg(DISTINCT Tag::text, ',') FROM cust01.") + table), "2") << table;
  // Genes of the central catalogue (positive ids) are not the site's to send.
  EXPECT_EQ(Value("SELECT string_agg(DISTINCT Tag::text, ',') FROM cust01.tblGene"), "1");
  // Elements started at 0 and stay there; their slide carries the mark for them.
  EXPECT_EQ(Value("SELECT string_agg(DISTINCT Tag::text, ',') FROM cust01.tblElement"), "0");
  // The row of XY moves from tag 1 to 2 and gets transfer 7, while the row of ZZ with the same
  // slide number keeps -1 and 3.
  EXPECT_EQ(Value("SELECT string_agg(CustomerID || ':' || Tag || ':' || COALESCE(TransferID::text, '-'), ',' ORDER BY "
                  "CustomerID) FROM kivproduction.tblKIVProdInfo"),
            "XY:2:7,ZZ:-1:3");
}

TEST_F(TransferExport, RefusalsAndNothingToExport) {
  Fixture(0);
  // An old version is refused before the transfer is touched, so the state stays unset and not 3.
  ASSERT_EQ(Psql("UPDATE cust01.tblDBInfo SET Version = '2.6.0'"), 0);
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  EXPECT_EQ(engine.LastError(), "Database Version out of date. (Execute Request)");
  EXPECT_EQ(State(), -1);  // untouched
  // The database still has the old version here, yet the message is about the request: the mode is
  // checked before the version.
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 2, "", 0));
  EXPECT_EQ(engine.LastError(), "Invalid Export Request");
  DBInfo bad = info;
  bad.customerId = "X';";
  EXPECT_FALSE(engine.Execute(bad, 7, package, "", 0, "", 0));

  // A version of two parts that is higher than 2.7.0 is accepted, so the check is not for
  // equality.
  ASSERT_EQ(Psql("UPDATE cust01.tblDBInfo SET Version = '3.0'"), 0);
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  EXPECT_EQ(engine.LastError(), "No objects were marked for Export. (Execute Request)");
  // Unlike the refusals above, this export had begun, so its transfer is put down as failed.
  EXPECT_EQ(State(), 3);
  EXPECT_FALSE(fs::exists(package));
}

TEST_F(TransferExport, MissingDataStopsWithoutWindows) {
  Fixture(1);
  // The option makes the analysis file of the slide compulsory and none was written. Without
  // windows there is nobody to ask, so the export stops by itself.
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", kExportAnalysisFiles));
  const std::string dataFile = info.dataPath + "\\Transfer\\XY0007.dat";
  EXPECT_EQ(engine.LastError(), "Some dependent data was not found. (" + dataFile + ")");
  EXPECT_TRUE(engine.Stopped());
  // State 4 sets a stop for missing data apart from a failure, which gives 3.
  EXPECT_EQ(State(), 4);
  // The slide is back at its old mark, so the next export by tags takes it again.
  EXPECT_EQ(Tag("tblKiv", "NumericID = 7221"), "1");
  EXPECT_EQ(ReadAll(data / "Transfer" / "XY0007.log"),
            "The following PAR files were not found in the directory\r\n" + info.dataPath +
                "\\Analysis:\r\n\r\nK7221.PAR\r\n\r\n");
  EXPECT_FALSE(fs::exists(data / "Transfer" / "XY0007.dat"));
}

TEST_F(TransferExport, MissingDataIsPutToTheUser) {
  Fixture(1);
  gbInteractiveMode = 1;
  {
    BoxScript boxes;
    // Two questions in this order, the log first and then whether to go on. Declining the second
    // must end like the run without windows: state 4 and the marks as before.
    boxes.Expect("Some dependent data was not found.\nDo you want to view the log?", platform::IDNO)
        .Expect("Do you wish to continue export\nand ignore missing data?", platform::IDNO);
    EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", kExportAnalysisFiles));
  }
  EXPECT_EQ(State(), 4);
  EXPECT_EQ(Tag("tblKiv", "NumericID = 7221"), "1");
  {
    BoxScript boxes;
    boxes.Expect("Do you want to view the log?", platform::IDNO).Expect("ignore missing data?", platform::IDYES);
    // The same engine and the same transfer number run again: state 4 does not block a new
    // attempt, which ends in state 1.
    EXPECT_TRUE(engine.Execute(info, 7, package, "", 0, "", kExportAnalysisFiles)) << engine.LastError();
  }
  EXPECT_EQ(State(), 1);
  // Going on leaves the missing file out; the package then holds the data file alone.
  EXPECT_EQ(Members(), std::vector<std::string>{"Transfer\\XY0007.dat"});
}

// A selective export under its windows closes each status it shows: none
// is left up for the next to warn about.
TEST_F(TransferExport, SelectiveExportWithWindowsShowsNoWarning) {
  Fixture(1);
  Request(2, 7221, "K7221");
  gbInteractiveMode = 1;
  BoxScript boxes;  // any box fails the test
  EXPECT_TRUE(engine.Execute(info, 7, package, "", 1, "", 0)) << engine.LastError();
  EXPECT_EQ(boxes.Shown().size(), 0u);
  EXPECT_EQ(State(), 1);
}

TEST_F(TransferExport, ConfirmedCancelStopsTheExport) {
  Fixture(1);
  gbInteractiveMode = 1;
  QTimer timer;
  bool pressed = false;
  // Execute does not return until the export ends, so the click has to come from inside. The timer
  // of zero fires when the export lets events through, and the flag keeps later ticks from
  // clicking again.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* dlg = engine.ProgressDialog(); dlg && !pressed) {
      // A second transfer while this one runs is refused.
      CTransferExport second;
      EXPECT_FALSE(second.Execute(info, 7, package, "", 0, "", 0));
      EXPECT_NE(second.LastError().find("Another transfer is running"), std::string::npos);
      // The click brings up the confirmation that the script below answers with yes; only then
      // does the export stop.
      EXPECT_TRUE(arrabel::testing::ClickOn(*dlg, CTransferProgressDlg::IDC_CANCEL));
      pressed = true;
    }
  });
  timer.start(0);
  BoxScript boxes;
  boxes.Expect("By canceling now, data export will be terminated.\nAre you sure you want to cancel the CAB file export?",
               platform::IDYES);
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  // Shows that the dialog was really reached, so the false result comes from the cancel and not
  // from an earlier failure.
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(engine.Stopped());
  // A cancel is recorded as 3 although Stopped is true; 4 is kept for missing data.
  EXPECT_EQ(State(), 3);
  EXPECT_FALSE(fs::exists(package));
}

TEST_F(TransferExport, MissingToolFailsTheExport) {
  Fixture(1);
  engine.SetCabinetTool("NO-SUCH-CABARC.EXE");
  // An old file under the package's name must not be left behind, where it could be taken for the
  // result of this export.
  WriteAll(package, "an old package of the same name");
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  EXPECT_EQ(engine.LastError(), "CAB File Generation Failed.\nCould not access path: " + info.dataPath +
                                    "/Transfer (Execute Request)");
  EXPECT_EQ(State(), 3);
  EXPECT_FALSE(fs::exists(package));
  EXPECT_TRUE(fs::exists(data / "Transfer" / "XY0007.dat"));  // until the next export of this base
}

TEST_F(TransferExport, UnmarkedDependentsAreLogged) {
  Fixture(1);
  // The slide stays marked while its batch is not. One sample gets -1, which the message and the
  // log below do not report: they name the batch alone.
  ASSERT_EQ(Psql("UPDATE cust01.tblBatch SET Tag = 0; UPDATE cust01.tblProbe SET Tag = -1 WHERE NumericID = 7112"), 0);
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  EXPECT_EQ(engine.LastError(), "Some Batches of exported KIVs are not marked for export.\n (Execute Request)");
  EXPECT_EQ(ReadAll(data / "Transfer" / "XY0007.log"),
            "The following dependent Batch(s) are not exported:\r\nBatch\r\n----------------------\r\nB7151\r\n\r\n\r\n");
  EXPECT_EQ(Tag("tblKiv", "NumericID = 7221"), "1");
  EXPECT_EQ(State(), 3);
  // The same slide requested: its batch goes with it.
  Request(2, 7221, "K7221");
  // The batch still has Tag 0, but a request brings in what the slide depends on, so the same data
  // now goes through.
  ASSERT_TRUE(engine.Execute(info, 7, package, "", 1, "", 0)) << engine.LastError();
  EXPECT_EQ(State(), 1);

  // Slides without production rows of this customer.
  ASSERT_EQ(Psql("DELETE FROM kivproduction.tblKIVProdInfo WHERE CustomerID = 'XY'; UPDATE cust01.tblBatch SET Tag = 1; "
                 "UPDATE cust01.tblKiv SET Tag = 1"),
            0);
  // The production option also wants the batch's file; with it in place the log can name nothing
  // but the slide.
  WriteAll(data / "FAB" / "B7151.PIX", "arrayer");
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", kExportProductionData));
  EXPECT_EQ(ReadAll(data / "Transfer" / "XY0007.log"), "The following KIV Production Objects were not found:\r\n\r\nK7221\r\n\r\n");
  // A missing production row counts as missing data, like a missing file, and so gives 4.
  EXPECT_EQ(State(), 4);
}

// A file list that cannot be opened is told by its error code; the package
// is then not made.
TEST_F(TransferExport, AFileListThatDoesNotOpenGivesItsCode) {
  Fixture(1);
  fs::create_directories(data / "Transfer" / "XY0007.lst");  // a folder where the list goes
  gbInteractiveMode = 1;
  BoxScript boxes;
  // Opening a folder for writing fails with EISDIR on Linux, and the box shows that number. The
  // second box is the failure of the package that follows from it.
  boxes.Expect("File Could not be opened: " + std::to_string(EISDIR)).Expect("CAB File Generation Failed.");
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  EXPECT_EQ(boxes.Shown().size(), 2u);
  EXPECT_FALSE(fs::exists(package));
}

// A production check whose statement does not open (here the account may
// no longer read the production rows) is told with the statement; it counts
// as missing data, which the user may decline, and nothing is marked.
TEST_F(TransferExport, AProductionCheckThatDoesNotOpenShowsItsStatement) {
  Fixture(1);
  WriteAll(data / "FAB" / "B7151.PIX", "arrayer");
  Request(2, 7221, "K7221");
  // Quoted as an SQL identifier, so that a user name with capitals or a hyphen still names the
  // right account.
  const std::string account = "\"" + arrabel::testing::TheServer().user + "\"";
  // The destructor gives the right back however the test ends, also when an ASSERT leaves it
  // early; without it the tests that follow could not read the table.
  struct Regrant {
    std::string account;
    ~Regrant() { Psql("GRANT SELECT ON kivproduction.tblKIVProdInfo TO " + account); }
  } regrant{account};
  ASSERT_EQ(Psql("REVOKE SELECT ON kivproduction.tblKIVProdInfo FROM " + account), 0);
  gbInteractiveMode = 1;
  BoxScript boxes;
  boxes.Expect("Database error: SELECT T1.Barcode FROM ")
      .Expect("Some dependent data was not found.\nDo you want to view the log?", platform::IDNO)
      .Expect("Do you wish to continue export\nand ignore missing data?", platform::IDNO);
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 1, "", kExportProductionData));
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 3u);
  // The statement is limited to transfer 7 and to customer XY, both visible in the box.
  EXPECT_NE(shown[0].text.find("TransferDtls.TransferID = 7  AND TransferDtls.CustomerID = 'XY'"), std::string::npos)
      << shown[0].text;
  EXPECT_NE(shown[0].text.find("tblKIVProdInfo WHERE CustomerId = 'XY'"), std::string::npos) << shown[0].text;
  // The box gives the statement and not the reason reported by the database.
  EXPECT_EQ(shown[0].text.find("permission denied"), std::string::npos) << shown[0].text;
  EXPECT_TRUE(engine.Stopped());
  EXPECT_EQ(State(), 4);
  EXPECT_EQ(Tag("tblKiv", "NumericID = 7221"), "1");
  EXPECT_FALSE(fs::exists(package));
}

TEST_F(TransferExport, ValuesThePackageCannotCarryStopTheExport) {
  Fixture(1);
  // Columns in the data file are separated by tabs, so a tab inside a value would shift the
  // columns after it. The export stops rather than write such a row.
  ASSERT_EQ(Psql("UPDATE cust01.tblBatch SET Notes = E'a\\tb'"), 0);
  EXPECT_FALSE(engine.Execute(info, 7, package, "", 0, "", 0));
  // Table, column and key are named so that the user can find and correct the one value.
  EXPECT_NE(engine.LastError().find("table tblBatch, column Notes, key NumericID 7151"), std::string::npos)
      << engine.LastError();
  EXPECT_EQ(State(), 3);
  // The export had moved the mark from 1 to -1 when it stopped. After missing data the slide goes
  // back to 1 instead.
  EXPECT_EQ(Tag("tblKiv", "NumericID = 7221"), "-1");  // left for the next export, not marked
  EXPECT_EQ(Tag("tblBatch", "NumericID = 7151"), "-1");
}

}  // namespace
}  // namespace transfer
