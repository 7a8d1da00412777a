// Whole export and import runs through the import/export object, with the
// progress calls a client sees, cancellation and a record of the wrong kind.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <vector>

#include "importexport/Porticle.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"

namespace {

namespace au = platform::automation;
using namespace catalogue_testing;
using porticle_testing::DataPath;
using porticle_testing::ReadAll;
using porticle_testing::TempPath;
using Call = std::tuple<int, int, int>;

// Runs complete exports and imports through the public object and compares both the stored rows
// and the sequence of progress calls. Open creates and initializes an object with the address of
// Progress as its callback, and Progress appends each call to the list kept here. Callback and
// list are process-wide, so SetUp empties the list, and a test that makes two runs clears it in
// between. An export is given only its top object, and the run finds what that depends on. The
// last test drives the same steps through the command-line program.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

// A global, because the callback is a plain function address and cannot carry a test's state.
bool gCancelAtFirstArray = false;

void Progress(std::int32_t operation, std::int32_t kind, std::int32_t value) {
  Calls().emplace_back(operation, kind, value);
  // The event is set from inside the export's own callback, so the cancel arrives at a fixed
  // point: when the list of slides is announced.
  if (gCancelAtFirstArray && operation == 2 && kind == 1) porticle::CancelEvent()->Set();
}

au::Variant Callback() {
  // The automation argument has no function type, so the address travels as a 64-bit integer.
  return au::Variant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&Progress)));
}

class Runs : public CatalogueTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, so that the slides and the group are added to the state it
    // prepares.
    CatalogueTest::SetUp();
    Calls().clear();
    gCancelAtFirstArray = false;
    folder_ = TempPath("runs");
    std::filesystem::create_directories(folder_);
    SeedSlide("cust01", 101, "01");
    SeedSlide("cust01", 102, "01");
    Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name, Tag) VALUES (12, 'series', 0);"
        "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex, Units, Tag) VALUES (12, 101, 1, 'h', 0), "
        "(12, 102, 2, 'h', 0)");
  }
  au::ComPtr<porticle::IPorticleO> Open(const std::string& site, const std::string& database, const std::string& path,
                                        bool read) {
    au::ComPtr<porticle::IPorticleO> o;
    EXPECT_EQ(au::CoCreateInstance(au::MakeGuid(porticle::kPorticleClassId), au::CLSCTX_INPROC_SERVER, &o), au::S_OK);
    // The path must be set before initialize, which already reads the file's directory when asked
    // to open for reading.
    o->put_importExportPathAndFile(path);
    o->put_parPath(folder_ + "/");
    o->put_pixPath(folder_ + "/");
    std::int16_t status = 0;
    o->initialize(site, arrabel::testing::Dsn(), database, arrabel::testing::TheServer().user, "", kStoreId,
                  Callback(), read ? 1 : 0, &status);
    EXPECT_EQ(status, 1) << ErrorLog::GetText();
    return o;
  }
  std::string folder_;
};

TEST_F(Runs, AGroupOfTwoSlidesOfOneBatchTravelsWithItsCallsInOrder) {
  const std::string path = TempPath("group.exp");
  auto out = Open("01", "Cust01", path, false);
  out->addKIVGroupID(12, "series");
  std::int16_t status = 0;
  out->exportDB(&status);
  ASSERT_EQ(status, 1) << ErrorLog::GetText();
  // Operation 2 announces a list with its kind and number of objects, and one call of operation 4
  // follows for each object. For the slides that is {2, 1, 2} and then {4, 1, 0} twice; an empty
  // list such as {2, 5, 0} has none. The run closes with {4, 10, 0}.
  const std::vector<Call> exported = {{0, 1, 0}, {1, 0, 0}, {2, 6, 1}, {4, 6, 0}, {2, 5, 0}, {2, 1, 2}, {4, 1, 0},
                                      {4, 1, 0}, {2, 7, 1}, {4, 7, 0}, {2, 2, 0}, {2, 3, 2}, {4, 3, 0}, {4, 3, 0},
                                      {2, 4, 0}, {2, 9, 2}, {4, 9, 0}, {4, 9, 0}, {2, 8, 1}, {4, 8, 0}, {4, 10, 0}};
  EXPECT_EQ(Calls(), exported);

  // The format's own reader finds every entry's record at its offset.
  std::string listing;
  // The file is checked by a separate Python reader, so an error made alike in the C++ writer and
  // reader would still be noticed.
  ASSERT_EQ(arrabel::testing::RunProgram({"python3", DataPath("read_export.py"), path}, &listing), 0) << listing;
  EXPECT_NE(listing.find("magic FEFFF0AA OBJD genes 1 production 1 site 01"), std::string::npos) << listing;
  EXPECT_NE(listing.find("kivGroups 12 series offset 22 flags 8 record GGRB"), std::string::npos) << listing;
  EXPECT_NE(listing.find("kivs 102  offset"), std::string::npos) << listing;
  EXPECT_NE(listing.find("batches 7 B0000007 offset"), std::string::npos) << listing;
  EXPECT_NE(listing.find("pixFiles 7 B0000007 offset"), std::string::npos) << listing;
  EXPECT_EQ(listing.substr(listing.size() - 4), "end\n") << listing;

  Calls().clear();
  auto in = Open("03", "Cust02", path, true);
  // Only the group is selected. Its slides, batch and samples are expected to follow because each
  // stored object marks the ones it refers to.
  ASSERT_EQ(in->selectKIVGroup(12), au::S_OK);
  in->importFile(&status);
  ASSERT_EQ(status, 1) << ErrorLog::GetText();
  // Differs from the export in its opening calls and in the extra list {2, 11, 0} after the batch;
  // the order of the other lists is the same. That order matters, since a list must come after the
  // objects that mark its entries.
  const std::vector<Call> imported = {{0, 0, 0}, {2, 6, 1}, {4, 6, 0}, {2, 5, 0}, {2, 1, 2}, {4, 1, 0},
                                      {4, 1, 0}, {2, 7, 1}, {4, 7, 0}, {2, 11, 0}, {2, 2, 0}, {2, 3, 2},
                                      {4, 3, 0}, {4, 3, 0}, {2, 4, 0}, {2, 9, 2}, {4, 9, 0}, {4, 9, 0},
                                      {2, 8, 1}, {4, 8, 0}, {4, 10, 0}};
  EXPECT_EQ(Calls(), imported);
  for (const char* table : {"tblKIV", "tblElement", "tblBatch", "tblProbe", "tblKivGroupDtls"}) {
    SCOPED_TRACE(table);
    const std::string count = std::string("SELECT count(*) FROM ");
    // Comparing against the source's own count avoids fixing numbers that depend on how SeedSlide
    // fills the tables.
    EXPECT_EQ(Sql(count + "cust02." + table), Sql(count + "cust01." + table));
  }
  EXPECT_EQ(Sql("SELECT NumericID, Name, Shared FROM cust02.tblKivGroup"), "12|series|1\n");
  EXPECT_EQ(Sql("SELECT NumericID, Tag FROM cust02.tblBatch"), "7|-1\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03'"), "2\n");

  // The file was closed by the run: a second import says so.
  ErrorLog::Clear();
  in->importFile(&status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(ErrorLog::GetText().find("imported already"), std::string::npos);
}

TEST_F(Runs, ACancelledExportLeavesNoFile) {
  const std::string path = TempPath("cancelled.exp");
  auto out = Open("01", "Cust01", path, false);
  out->addKIVGroupID(12, "series");
  gCancelAtFirstArray = true;
  std::int16_t status = 1;
  out->exportDB(&status);
  std::int16_t canceled = 0;
  out->get_Canceled(&canceled);
  // The event is process-wide and would cancel the next run as well, so it is reset before the
  // checks, once the cancelled flag has been read.
  porticle::CancelEvent()->Reset();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(canceled, 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A cancelled run still makes its closing call, so a client waiting for it is not left hanging.
  EXPECT_EQ(std::get<0>(Calls().back()), 4);
  EXPECT_EQ(std::get<1>(Calls().back()), 10);
}

TEST_F(Runs, ARecordOfAnotherKindFailsItsListAfterEarlierObjectsAreStored) {
  const std::string path = TempPath("wrong.exp");
  auto out = Open("01", "Cust01", path, false);
  out->addKIVGroupID(12, "series");
  std::int16_t status = 0;
  out->exportDB(&status);
  ASSERT_EQ(status, 1) << ErrorLog::GetText();
  // The batch's record tag overwritten with a plate's.
  std::string bytes = ReadAll(path);
  const std::size_t batch = bytes.find("BTHO");
  ASSERT_NE(batch, std::string::npos);
  // The new tag has the same 4 bytes as the old one, so the offsets in the directory stay right
  // and only the kind check can fail.
  bytes.replace(batch, 4, "PLTO");
  porticle_testing::WriteAll(path, bytes);
  Calls().clear();
  auto in = Open("03", "Cust02", path, true);
  in->selectKIVGroup(12);
  ErrorLog::Clear();
  in->importFile(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ErrorLog::GetText(), "\nExpecting object of type Batch");
  // A failed run ends with operation 5 in place of the closing {4, 10, 0}.
  EXPECT_EQ(Calls().back(), Call(5, 0, 0));
  // The group and its slides stay stored; the batch is absent.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust02.tblKivGroup), (SELECT count(*) FROM cust02.tblKIV), "
                "(SELECT count(*) FROM cust02.tblBatch)"),
            "1|2|0\n");
}

TEST_F(Runs, AnExportFromTheStoresPrefixIsAStoreFileWithTheBatchsDesign) {
  SeedSlide("kivstore", 201, "02");
  Sql("INSERT INTO kivstore.tblBatchType (NumericID, Name, DesignID, Tag) VALUES (3, 'type', 9, 0);"
      "INSERT INTO kivstore.tblKivDesign (NumericID, Name, BarCode, Tag) VALUES (9, 'design', 'D0000009', 0)");
  const std::string path = TempPath("store.exp");
  // The site equals the store's id here, and this is what makes the result a store file, with
  // another magic number and a tenth list.
  auto out = Open("02", "KIVStore", path, false);
  out->addKIVID(201, "K0000201");
  std::int16_t status = 0;
  out->exportDB(&status);
  ASSERT_EQ(status, 1) << ErrorLog::GetText();
  std::string listing;
  ASSERT_EQ(arrabel::testing::RunProgram({"python3", DataPath("read_export.py"), path}, &listing), 0) << listing;
  EXPECT_NE(listing.find("magic EDCAFACB OBJD"), std::string::npos) << listing;
  // The tenth list, read only from a store file, holds the batch's design.
  EXPECT_NE(listing.find("kivDesigns 9 D0000009 offset"), std::string::npos) << listing;
  EXPECT_EQ(listing.substr(listing.size() - 4), "end\n") << listing;

  // A batch type that names two designs is refused, and no file is left.
  Sql("ALTER TABLE kivstore.tblKivDesign DROP CONSTRAINT tblkivdesign_pkey;"
      "INSERT INTO kivstore.tblKivDesign (NumericID, Name, BarCode, Tag) VALUES (9, 'again', 'D0000099', 0)");
  // The same path is used again while the first export's file is still there, so the last check
  // also shows that a refused run leaves no older file behind.
  auto again = Open("02", "KIVStore", path, false);
  again->addKIVID(201, "K0000201");
  again->exportDB(&status);
  // The schema is shared with other tests and is restored before the checks. The duplicate has to
  // go first, or the primary key could not be added again.
  Sql("DELETE FROM kivstore.tblKivDesign WHERE BarCode = 'D0000099';"
      "ALTER TABLE kivstore.tblKivDesign ADD PRIMARY KEY (NumericID)");
  EXPECT_EQ(status, 0);
  EXPECT_NE(ErrorLog::GetText().find("KivDesignTable Inconsistency: more than 1 Design in Batch"), std::string::npos)
      << ErrorLog::GetText();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Runs, TheDriverExportsListsAndImports) {
  const char* bin = std::getenv("ARRABEL_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string driver = std::string(bin) + "/bin/porticle-run";
  const std::string path = TempPath("driver.exp");
  std::string out;
  ASSERT_EQ(arrabel::testing::RunProgram({driver, "register"}, &out), 0) << out;
  // Each call clears the captured output first, so the checks after it see only the latest
  // command.
  auto run = [&](const std::string& command, const std::string& site, const std::string& database,
                 std::vector<std::string> extra) {
    std::vector<std::string> argv = {driver,     command,         "--dsn",  arrabel::testing::Dsn(),
                                     "--user",   arrabel::testing::TheServer().user, "--database", database,
                                     "--site",   site,            "--store", kStoreId,
                                     "--file",   path,            "--par",   folder_ + "/",
                                     "--pix",    folder_ + "/"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    out.clear();
    return arrabel::testing::RunProgram(argv, &out);
  };
  ASSERT_EQ(run("export", "01", "Cust01", {"group:12"}), 0) << out;
  EXPECT_NE(out.find("progress 2 1 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("progress 4 10 0\nstatus 1\n"), std::string::npos) << out;
  ASSERT_EQ(run("list", "03", "Cust02", {}), 0) << out;
  EXPECT_NE(out.find("group 12 \n"), std::string::npos) << out;
  ASSERT_EQ(run("import", "03", "Cust02", {"group:12"}), 0) << out;
  EXPECT_EQ(Sql("SELECT count(*) FROM cust02.tblKIV"), "2\n");
  // A second import of the same file stores nothing again.
  ASSERT_EQ(run("import", "03", "Cust02", {"group:12"}), 0) << out;
  // The count stays at 4 after the second import, so objects already present are neither
  // duplicated nor treated as an error.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust02.tblElement"), "4\n");
  // An object missing from the file is reported in the output, but the program still exits with 0,
  // so a caller must read the text to notice it.
  EXPECT_EQ(run("import", "03", "Cust02", {"group:99"}), 0) << out;
  EXPECT_NE(out.find("not in the file: group:99"), std::string::npos) << out;
}

}  // namespace
