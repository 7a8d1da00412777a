// The import library's entry points as the other libraries reach them:
// looked up in the export table, then run against the test database with
// every box and chooser answered.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::Psql;
using gathrin::DBInfo;
using gathrin_test::ReadBytes;
using gathrin_test::WriteFixture;

// Runs a query against the test database and returns its output without the final line breaks, so
// a one-row result compares with a bare literal. Breaks between rows stay, as in the gene test's
// "entry-1|First|601\nentry-2|Second|601". A failing query is reported with its text and output,
// but the test goes on and gets whatever was printed.
std::string Sql(const std::string& query) {
  std::string out;
  EXPECT_EQ(Psql(query, &out), 0) << query << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Builds the description the entry points take by pointer. Each test keeps its own copy in a
// local, so the object outlives the call it is passed to.
DBInfo Info() {
  DBInfo info;
  info.connect = arrabel::testing::ConnectString("DATABASE=Cust01;");
  info.database = "Cust01";
  info.customerId = "01";
  info.dataFolder = platform::TempDirectory().string();
  return info;
}

// Gives the handle that both kinds of lookup use, by name and by ordinal. The first test asserts
// that it is not null, while the other tests check the function pointer they looked up.
platform::HMODULE Gathrin() {
  return platform::LoadLibrary("Gathrin");
}

// F is a plain function type, such as long(DBInfo*, const char*, const char*), and the result is a
// pointer to it. Each test spells out the signature itself, so a changed entry point needs the
// matching Entry alias changed here too.
template <class F>
F* ByName(const char* name) {
  return platform::GetProcAddressAs<F>(Gathrin(), name);
}

class ImportEntryPoints : public ::testing::Test {
 protected:
  // Runs before each test, so ClientPath lies below the temp directory whatever an earlier test or
  // run left in the registry. The value is not put back afterwards.
  void SetUp() override {
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                             platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, "ClientPath", (platform::TempDirectory() / "client").string());
    platform::RegCloseKey(key);
  }
};

// Compares addresses, not behaviour: what the export table returns must be the very function, or
// the very Guarded instantiation, named in the table. An entry that gains or loses its Guarded
// wrapper therefore fails here. ImportBarcodes is listed bare, and the barcode test relies on its
// exception reaching the caller.
TEST_F(ImportEntryPoints, EveryEntryIsExportedByNameAndTheBoundOnesByOrdinal) {
  ASSERT_NE(Gathrin(), nullptr);
  const struct {
    const char* name;
    // 0 means that no ordinal is checked for this entry; it is then looked up by name only.
    unsigned ordinal;
    platform::FARPROC fn;
  } cases[] = {
      {"ImportPCRStatus", 1, platform::AsExport(platform::Guarded<&gathrin::ImportPCRStatus>)},
      {"ImportGenes", 2, platform::AsExport(platform::Guarded<&gathrin::ImportGenes>)},
      {"ImportExpressionDialog", 3, platform::AsExport(platform::Guarded<&gathrin::ImportExpressionDialog>)},
      {"ImportBarcodes", 0, platform::AsExport(&gathrin::ImportBarcodes)},
      {"CreateGeneImportWizard", 0, platform::AsExport(platform::Guarded<&gathrin::CreateGeneImportWizard>)},
      {"CreatePlateImportDlg", 0, platform::AsExport(platform::Guarded<&gathrin::CreatePlateImportDlg>)},
      {"GathrinSource", 0, platform::AsExport(platform::Guarded<&gathrin::GathrinSource>)},
      {"ImportProbeInfoData", 0, platform::AsExport(platform::Guarded<&gathrin::ImportProbeInfoData>)},
      {"ImportAnnotationDictionary", 0, platform::AsExport(platform::Guarded<&gathrin::ImportAnnotationDictionary>)},
      {"ImportGeneGroup", 0, platform::AsExport(platform::Guarded<&gathrin::ImportGeneGroup>)},
      {"ExportArrayLayout", 0, platform::AsExport(platform::Guarded<&gathrin::ExportArrayLayout>)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::GetProcAddress(Gathrin(), c.name), c.fn) << c.name;
    if (c.ordinal) {
      EXPECT_EQ(platform::GetProcAddress(Gathrin(), c.ordinal), c.fn) << c.name;
    }
  }
  // The table binds ordinals 1 to 3, so 4 is the first free one. Binding a further entry to it
  // must be matched by a change here.
  EXPECT_EQ(platform::GetProcAddress(Gathrin(), 4u), nullptr);
}

// Plates with 16 empty wells, barcodes of this file's own.
void SeedPlates(const std::vector<std::pair<int, std::string>>& plates) {
  // Collects the statements for all plates and sends them in one call.
  std::string sql;
  for (const auto& [id, barcode] : plates) {
    const std::string n = std::to_string(id);
    // Old rows with the same ids go first, wells before their plate, so the test can run again on
    // a database that still holds them.
    sql += "DELETE FROM cust01.tblWell WHERE PlateID = " + n + ";";
    sql += "DELETE FROM cust01.tblPlate WHERE NumericID = " + n + ";";
    // The barcode is spliced into the statement as it is, so it must not contain a single quote.
    sql += "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Tag) VALUES (" + n + ", '" + barcode + "', 'p', 0);";
    // PCRStateID is left out, so the 16 wells start without a state and States shows them as "-".
    sql += "INSERT INTO cust01.tblWell (PlateID, WellID) SELECT " + n + ", w FROM generate_series(1, 16) w;";
  }
  // A failed assertion leaves only this helper. The calling test goes on and would then fail at
  // its own checks.
  ASSERT_EQ(Psql(sql), 0);
}

// Gives the states of wells 1 to 3 in well order, with "-" for a well without one. The coalesce is
// needed because string_agg skips nulls: a state 2 on well 1 alone would read "2" instead of
// "2,-,-", and the position would be lost.
std::string States(int plateId) {
  return Sql(
      "SELECT string_agg(coalesce(PCRStateID::text, '-'), ',' ORDER BY WellID) FROM cust01.tblWell"
      " WHERE PlateID = " +
      std::to_string(plateId) + " AND WellID <= 3");
}

// The blocks run in order on the same database. Each has its own chooser and box scripts, so what
// Shown() returns belongs to that block's single call.
TEST_F(ImportEntryPoints, PcrStatusByOrdinalImportsTheChosenFileOrItsWholeFolder) {
  using Entry = int(DBInfo*);
  Entry* importPcr = platform::GetProcAddressAs<Entry>(Gathrin(), 1u);
  ASSERT_NE(importPcr, nullptr);
  DBInfo info = Info();

  {  // Cancelling the chooser asks nothing more.
    ChooserScript choosers;
    choosers.ExpectCancel("Open");
    BoxScript boxes;
    EXPECT_EQ(importPcr(&info), 0);
    EXPECT_TRUE(boxes.Shown().empty());
    const platform::FileDialogRequest request = choosers.Shown().at(0).request;
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // test; the rest of the filter is left open.
    EXPECT_EQ(request.filter.rfind("PCR File (*.pcr)|*.pcr|", 0), 0u) << request.filter;
    EXPECT_NE(request.initialFolder.find("Fab"), std::string::npos) << request.initialFolder;
  }

  // Seeded once for the blocks below. The Yes block therefore starts with plate 9301 already
  // imported and looks only at 9302.
  SeedPlates({{9301, "01PCE001"}, {9302, "01PCE002"}});
  // PLATE1 ties the section [PLATE1] to a barcode, and WELL1=2 gives state 2 to well 1 of that
  // plate. The second file gives state 4 to well 2 of the other plate. Both lie in entry/pcr, so
  // choosing a.pcr makes b.pcr one of the "other" files.
  const std::string a = WriteFixture("entry/pcr/a.pcr", "[PLATES]\r\nPLATE1=01PCE001\r\n[PLATE1]\r\nWELL1=2\r\n");
  WriteFixture("entry/pcr/b.pcr", "[PLATES]\r\nPLATE1=01PCE002\r\n[PLATE1]\r\nWELL2=4\r\n");
  {  // No: the chosen file alone.
    ChooserScript choosers;
    choosers.Expect("Open", a);
    BoxScript boxes;
    boxes.Expect("Would you like to import all other PCR files in this directory?", platform::IDNO)
        .Expect("PCR status import is complete.");
    EXPECT_EQ(importPcr(&info), 1);
    EXPECT_EQ(boxes.Shown().at(0).caption, "PCR Status Import");
    EXPECT_EQ(boxes.Shown().at(1).caption, "PCR Status Import");
    EXPECT_EQ(States(9301), "2,-,-");
    // Plate 9302 appears only in b.pcr, so its empty wells show that this file was not imported.
    EXPECT_EQ(States(9302), "-,-,-");
  }
  {  // Yes: every PCR file of the folder.
    ChooserScript choosers;
    choosers.Expect("Open", a);
    BoxScript boxes;
    boxes.Expect("Would you like to import all other PCR files", platform::IDYES)
        .Expect("PCR status import is complete.");
    EXPECT_EQ(importPcr(&info), 1);
    // The state can only come from b.pcr, although the chooser returned a.pcr.
    EXPECT_EQ(States(9302), "-,4,-");
  }
  {  // A failed import says only its own failure and returns 0.
    // The file has a folder of its own, apart from the good ones, and names a barcode that
    // SeedPlates was not given.
    const std::string bad = WriteFixture("entry/badpcr/c.pcr", "[PLATES]\r\nPLATE1=01PCE999\r\n");
    ChooserScript choosers;
    choosers.Expect("Open", bad);
    BoxScript boxes;
    boxes.Expect("Would you like to import all other PCR files", platform::IDNO)
        .Expect("There is no plate with barcode '01PCE999' in the database.");
    EXPECT_EQ(importPcr(&info), 0);
    // The question and the failure make two; a completion message would be a third.
    EXPECT_EQ(boxes.Shown().size(), 2u);
  }
}

TEST_F(ImportEntryPoints, GeneImportByOrdinalRunsTheEngineOnAControlFile) {
  // Removes what an earlier run left and creates the clone source that the data file refers to by
  // name.
  ASSERT_EQ(Psql("DELETE FROM cust01.tblGene WHERE CloneID LIKE 'entry-%';"
                 "DELETE FROM cust01.tblCloneSource WHERE NumericID = 601;"
                 "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (601, 'ENTRYSRC');"),
            0);
  // The control file names its data file without a folder, and entry.txt is written next to it.
  // Field1 to Field3 give the meaning of the tab separated columns in order: clone id, clone
  // source, gene name.
  const std::string control =
      WriteFixture("entry/genes/entry.gcf",
                   "[GENERAL]\r\nAutoinsert=1\r\nMode=Merge\r\nInsertBy=Clone\r\n[FIELDS]\r\nField1=Clone ID\r\n"
                   "Field2=Clone Source\r\nField3=Gene name\r\n[DATA]\r\nFile=entry.txt\r\n");
  WriteFixture("entry/genes/entry.txt", "entry-1\tENTRYSRC\tFirst\r\nentry-2\tENTRYSRC\tSecond\r\n");
  using Entry = int(gathrin::CImportGeneData*);
  Entry* importGenes = platform::GetProcAddressAs<Entry>(Gathrin(), 2u);
  ASSERT_NE(importGenes, nullptr);
  EXPECT_EQ(importGenes(nullptr), 0);

  DBInfo info = Info();
  BoxScript boxes;
  boxes.Expect("Import completed.");
  // The caller builds the engine and keeps it; the entry point only receives a pointer to run.
  gathrin::CImportGeneData engine(control, &info, 0);
  EXPECT_EQ(importGenes(&engine), 1);
  // The data file holds the source as the text ENTRYSRC, while the gene row holds its number, so
  // 601 shows that the name was looked up.
  EXPECT_EQ(Sql("SELECT CloneID, Name, CloneSrcID FROM cust01.tblGene WHERE CloneID LIKE 'entry-%' ORDER BY 1"),
            "entry-1|First|601\nentry-2|Second|601");
}

TEST_F(ImportEntryPoints, BarcodeListTakesTheEightCharacterLinesAndLeavesEmptyLogs) {
  // Of the four lines two are taken. The second has exactly eight characters once its blanks are
  // trimmed; "short" has five and "01AB00033" has nine, and both are dropped without failing the
  // call.
  const std::string file = WriteFixture("entry/barcodes/list.txt", "01AB0001\r\n  01AB0002 \r\nshort\r\n01AB00033\r\n");
  // The old element shows that the list is replaced, not appended to.
  std::vector<std::string> barcodes{"stale"};
  using Entry = long(const std::string&, std::vector<std::string>&);
  Entry* importBarcodes = ByName<Entry>("ImportBarcodes");
  ASSERT_NE(importBarcodes, nullptr);
  EXPECT_EQ(importBarcodes(file, barcodes), 1);
  EXPECT_EQ(barcodes, (std::vector<std::string>{"01AB0001", "01AB0002"}));
  const auto folder = std::filesystem::path(file).parent_path();
  EXPECT_TRUE(std::filesystem::exists(folder / "list.log"));
  // The two dropped lines leave no trace: both logs are empty, and the return value is still 1.
  EXPECT_EQ(ReadBytes((folder / "list.log").string()), "");
  EXPECT_EQ(ReadBytes((folder / "list.err").string()), "");

  // The exception passes through the exported function to the caller, since this entry is exported
  // without the Guarded wrapper. Returning normally counts as a failure.
  try {
    importBarcodes((folder / "absent.txt").string(), barcodes);
    ADD_FAILURE() << "a missing file must raise";
  } catch (const gathrin::CImportFileException& e) {
    EXPECT_EQ(e.GetType(), gathrin::kFileOpenFailed);
  }
}

TEST_F(ImportEntryPoints, ArrayLayoutExportRefusesOtherTypesAndReportsAFileFailureInItsErrorText) {
  using Entry = long(DBInfo*, gathrin::EXPORT_DATA_TYPE, const char*, const char*, std::string&);
  Entry* exportLayout = ByName<Entry>("ExportArrayLayout");
  ASSERT_NE(exportLayout, nullptr);
  DBInfo info = Info();
  const auto out = gathrin_test::FixtureFolder() / "entry" / "never.gal";
  // A file left by an earlier run would otherwise make the existence check below fail.
  std::filesystem::remove(out);
  std::string error = "untouched";
  // The cast makes a type other than ARRAY_LAYOUT_FILE. Such a type is refused before the error
  // text or the output file is touched, which the "untouched" marker and the missing file show.
  EXPECT_EQ(exportLayout(&info, static_cast<gathrin::EXPORT_DATA_TYPE>(1), "01BT0001", out.string().c_str(), error), 0);
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(std::filesystem::exists(out));

  error.clear();
  // This also returns 0, so only the error text tells a failed file from a refused type.
  EXPECT_EQ(exportLayout(&info, gathrin::ARRAY_LAYOUT_FILE, "01BT0001", "", error), 0);
  EXPECT_EQ(error, "[CExportFile::OpenFile] Invalid File Name \n\n");
}

// Acts on the first modal dialog that comes up while body runs.
template <class Result>
Result WithModal(const std::function<void(platform::ui::Dialog&)>& act, const std::function<Result()>& body) {
  // Shared, because a queued poll can still fire after this function has returned and must find
  // the flag alive.
  auto done = std::make_shared<bool>(false);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [done, poll, act] {
    if (*done) return;
    if (auto* d = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      *done = true;
      // The act must bring the dialog to an end, or body would not return. No further poll is
      // queued after it, so a second dialog is left alone.
      act(*d);
      return;
    }
    // Nothing to act on yet, so it looks again in 10 ms.
    QTimer::singleShot(10, *poll);
  };
  // Queued before body runs, since body blocks inside the dialog's own event loop, and that loop
  // is what fires the timer.
  QTimer::singleShot(0, *poll);
  const Result result = body();
  // If body returned without a dialog, a poll may still be waiting. Setting the flag below makes
  // it end quietly instead of acting on a dialog of a later test.
  EXPECT_TRUE(*done) << "no dialog came up";
  *done = true;
  return result;
}

TEST_F(ImportEntryPoints, GeneGroupEntryShowsTheGroupsTextAndCancelGivesZero) {
  using Entry = long(DBInfo*, const char*, const char*);
  Entry* importGroup = ByName<Entry>("ImportGeneGroup");
  ASSERT_NE(importGroup, nullptr);
  DBInfo info = Info();
  std::string text;
  // The text is read while the dialog is still up, and Cancel then lets the entry return. Of the
  // two arguments only the group name shows up in the text.
  const long result = WithModal<long>(
      [&](platform::ui::Dialog& d) {
        text = d.ItemText(gathrin::CImportGeneGroupDlg::kText);
        EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
      },
      [&] { return importGroup(&info, "77", "Kinases"); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text,
            "File must contain two tab delimited columns:\nFormat: Clone ID <tab> Clone Source\n\nGene Group: Kinases");
}

TEST_F(ImportEntryPoints, GeneImportWizardEntryEndsWithZeroOnCancelAndReachesTheGeneFileMethod) {
  using Entry = int(DBInfo*);
  Entry* wizard = ByName<Entry>("CreateGeneImportWizard");
  ASSERT_NE(wizard, nullptr);
  DBInfo info = Info();
  EXPECT_EQ(
      WithModal<int>([](platform::ui::Dialog& d) { EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL)); },
                     [&] { return wizard(&info); }),
      0);

  // The version 2.3 method runs the gene file import, which asks for its file.
  ChooserScript choosers;
  // Set up before the dialog, because the chooser opens inside the wizard call that follows OK.
  choosers.ExpectCancel("Open");
  EXPECT_EQ(WithModal<int>(
                [](platform::ui::Dialog& d) {
                  // Both runs return 0, so the return value cannot tell them apart. The one
                  // recorded chooser request with the gene file filter shows that this method was
                  // reached.
                  EXPECT_TRUE(arrabel::testing::ClickOn(d, gathrin::CGeneImportMethodDlg::kUseGenFile));
                  EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
                },
                [&] { return wizard(&info); }),
            0);
  ASSERT_EQ(choosers.Shown().size(), 1u);
  EXPECT_EQ(choosers.Shown().at(0).request.filter.rfind("Gene File (*.gen)|", 0), 0u);
}

TEST_F(ImportEntryPoints, AnnotationDictionaryStopsWithoutAFileOrWhenTheLoadIsDeclined) {
  using Entry = void(DBInfo*, const char*, const char*);
  Entry* importDictionary = ByName<Entry>("ImportAnnotationDictionary");
  ASSERT_NE(importDictionary, nullptr);
  DBInfo info = Info();
  {
    ChooserScript choosers;
    choosers.ExpectCancel("Open");
    BoxScript boxes;
    importDictionary(&info, "Organs", "tblOrgans");
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(choosers.Shown().at(0).request.filter.rfind("Annotation File (*.txt)|", 0), 0u);
  }
  const std::string file = WriteFixture("entry/dict/organs.txt", "Description\r\nliver\r\n");
  ChooserScript choosers;
  choosers.Expect("Open", file);
  BoxScript boxes;
  boxes.Expect("Import the data from file '" + file + "'\n to the dictionary 'Organs'?", platform::IDNO);
  importDictionary(&info, "Organs", "tblOrgans");
  // The question is the only box: after No neither the append question nor a result message
  // follows.
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown().at(0).caption, "Import Annotation Dictionary");
}

TEST_F(ImportEntryPoints, AnnotationDictionaryReportsWhetherTheLoadChangedIt) {
  using Entry = void(DBInfo*, const char*, const char*);
  Entry* importDictionary = ByName<Entry>("ImportAnnotationDictionary");
  ASSERT_NE(importDictionary, nullptr);
  // The tests above stop before a load and do without this setup; here the load really runs.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
  // Starts with the single row 1=heart and a matching highest number. The trigger raises an error
  // for 'lung' and lets other rows through, which makes a load fail after its first row has gone
  // in.
  Sql("DELETE FROM KIVAnnotation.tblOrgan; INSERT INTO KIVAnnotation.tblOrgan VALUES (1, 'heart');"
      "UPDATE KIVAnnotation.tblMaxValues SET tblOrgan = 1;"
      "CREATE OR REPLACE FUNCTION KIVAnnotation.refuse_lung() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.Description = 'lung' THEN RAISE EXCEPTION 'no lungs'; END IF; RETURN NEW; END$$;"
      "CREATE TRIGGER refuse_lung BEFORE INSERT ON KIVAnnotation.tblOrgan FOR EACH ROW "
      "EXECUTE FUNCTION KIVAnnotation.refuse_lung()");
  DBInfo info = Info();
  const char* kQuestion = "Import the data from file '";
  const char* kAppendOrReplace = "Do you want to append the new data to this dictionary or";
  // One file to load: reports are the boxes expected after the two questions, in order, and rows
  // is the whole dictionary afterwards. The cases build on each other, as the first two must leave
  // 'heart' for the next one.
  struct Case {
    const char* content;
    std::vector<const char*> reports;
    const char* rows;
  } cases[] = {
      // Replace, failing at the second line: nothing is lost.
      {"liver\nlung\n",
       {"Insert Annotations", "The dictionary 'Organs' could not be loaded. It was left as it was."},
       "1=heart"},
      {"  \n", {"Nothing was imported from file '"}, "1=heart"},
      {"liver\nkidney\n", {"The dictionary 'Organs' was loaded from file '"}, "1=liver,2=kidney"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string file = WriteFixture("entry/dict/report" + std::to_string(++serial) + ".txt", c.content);
    ChooserScript choosers;
    choosers.Expect("Open", file);
    BoxScript boxes;
    // Yes starts the import and No chooses replacing over appending. Both questions come up even
    // for the file that holds only blanks.
    boxes.Expect(kQuestion, platform::IDYES).Expect(kAppendOrReplace, platform::IDNO);
    for (const char* report : c.reports) boxes.Expect(report);
    importDictionary(&info, "Organs", "tblOrgan");
    // The two questions plus the reports, so 4 boxes for the failed load and 3 for each of the
    // others.
    EXPECT_EQ(boxes.Shown().size(), 2 + c.reports.size());
    // Replacing starts the numbers again at 1, so liver takes the number heart had.
    EXPECT_EQ(Sql("SELECT string_agg(NumericID || '=' || Description, ',' ORDER BY NumericID) "
                  "FROM KIVAnnotation.tblOrgan"),
              c.rows);
  }
  // Without this the next run would fail at CREATE TRIGGER. The function may stay, as it is
  // created with OR REPLACE.
  Sql("DROP TRIGGER refuse_lung ON KIVAnnotation.tblOrgan");
}

}  // namespace
