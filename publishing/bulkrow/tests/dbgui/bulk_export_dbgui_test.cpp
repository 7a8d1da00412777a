// Whole bulk exports on the harness's server: two batches of five slides
// against stored files that a generator makes again from the record
// formats, the sequence filter of the element joins, and the bookkeeping
// rows read back with psql for new, merged and renamed set names, name
// lengths, early and batch failures, a Cancel in the wait box and a slide
// set carrying SQL.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/Ledgerin.h"
#include "dialogmanager/pausewin/BoxProbe.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "publishing/Bulkrow.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace bulkrow {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path Golden() { return arrabel::testing::SourceDir() / "publishing/bulkrow/tests/data"; }

fs::path DataPath() { return platform::ArrabelRoot() / "bulkrow-data"; }

fs::path SetFolder(const std::string& id) { return DataPath() / "Transfer" / ("BULKROWSet" + id); }

// Answers the set name dialog once per step as it comes up: checks the text
// it shows, puts the step's name into it and presses OK.
struct NameStep {
  std::string shown, typed;
};
void AnswerNames(std::vector<NameStep> steps) {
  if (steps.empty()) return;
  panelry_test::OnNextModal([steps](platform::ui::Dialog& d) mutable {
    EXPECT_EQ(d.windowTitle().toStdString(), "BULKROW Export Set Name");
    EXPECT_EQ(d.ItemText(1000), steps.front().shown);
    arrabel::testing::ClearByKeys(d, 1000);
    arrabel::testing::TypeInto(d, 1000, steps.front().typed);
    steps.erase(steps.begin());
    // The next dialog is looked for once this one is gone.
    QObject::connect(&d, &QObject::destroyed, [steps] { AnswerNames(steps); });
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
}

// The export row as "state|files|name|experiment|version".
std::string Row(const std::string& id) {
  return Sql("SELECT ExportState, coalesce(ExportFiles, ''), coalesce(ExperimentName, ''), "
             "coalesce(ExperimentID, ''), coalesce(Version, '') FROM Cust01.tblBULKROWExport WHERE ExportID = " +
             id);
}

// The id the last export took.
std::string LastExportId() { return Sql("SELECT NumBULKROWs FROM Cust01.tblMaxValues"); }

class BulkExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "XY", DataPath().string(), nullptr);
    // Batch 10 (type Human 10K, plate 100 of class 1) holds slides 1 and 2;
    // batch 12 (no type, plate 101) slides 3 to 5; batch 11's barcode
    // cannot name a file. Gene 1000 has a type-1 and a type-2 sequence, gene
    // 1002 only a type-2 one, gene 1001 none; well 2 of plate 100 holds gene 0.
    Sql(R"(
INSERT INTO Cust01.tblBatchType (NumericID, Name) VALUES (5, 'Human 10K');
INSERT INTO Cust01.tblBatch (NumericID, Barcode, BatchTypeID, NumKIVs) VALUES
  (10, 'BatchA', 5, 2), (12, ' BATCHB ', NULL, 3), (11, 'x/y', NULL, 1);
INSERT INTO Cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (10, 100, 1), (12, 101, 1), (11, 101, 1);
INSERT INTO Cust01.tblPlate (NumericID, Barcode, Class) VALUES (100, 'PL100', 1), (101, 'PL101', 0);
INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PCRStateID, PlateRow, PlateCol) VALUES
  (100, 1, 1000, 3, 'A', 1), (100, 2, 0, NULL, 'A', 2), (100, 3, NULL, NULL, 'B', 1), (100, 4, 1002, 1, 'B', 2),
  (101, 1, 1001, NULL, 'A', 1);
INSERT INTO Cust01.tblGene (NumericID, Name, CloneID, QuorvaneCloneID, Locus, DataSource, ReferenceID) VALUES
  (1000, 'Alpha gene with a name longer than twenty', 'CL1000', 'QV00001000', 'LOC1', 'gb:pri', 'REF1000'),
  (1001, ' Beta ', 'CL1001', NULL, NULL, 'embl', NULL),
  (1002, 'Gamma', NULL, NULL, NULL, ':est', NULL);
INSERT INTO Cust01.tblSequenceHit (GeneID, Type, HitID, ExternalID, Name, EValue) VALUES
  (1000, 1, 'BLO1234567', 'NM_1000', 'alpha hit', 0.5),
  (1000, 2, 'G2', 'EST1000', 'alpha est', 2),
  (1002, 2, 'GAM2', 'EST1002', 'gamma est', 3);
INSERT INTO Cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel, Organ, Sex, Species, SocialHistory) VALUES
  (1, 'P0001', ' Sample A ', 'Cy3', 'Liver', 'Female', NULL, NULL),
  (2, '-9000', 'Control', 'Cy5', NULL, NULL, NULL, NULL),
  (3, 'P0003', 'Sample C', 'Cy5', NULL, NULL, 'Human', 'smoker');
INSERT INTO Cust01.tblKIV (NumericID, Barcode, Name, Notes, BatchID, Probe1ID, Probe2ID, HybDate, NumElements) VALUES
  (1, 'K0001', 'First slide', 'n1', 10, 1, 2, '2001-03-04 10:20:30', 4),
  (2, 'K0002', NULL, NULL, 10, 1, 3, NULL, 4),
  (3, 'K0003', NULL, NULL, 12, 3, 3, NULL, 1),
  (4, 'K0004', 'Four', NULL, 12, 1, 2, NULL, 1),
  (5, 'K0005', 'Five', NULL, 12, 2, 1, NULL, 1),
  (6, 'K0006', 'Six', NULL, 11, 1, 2, NULL, 1);
INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P2Signal, P2CalibSignal, Type, Valid) VALUES
  (1, 1, 100, 1, 11, 12, 13, 0, 1), (1, 2, 100, 2, 21, 22, 23, 0, 1),
  (1, 101, 100, 3, 31, 32, 33, 1, 1), (1, 250, 100, 4, 41, 42, 43, 2, 0),
  (2, 1, 100, 1, 51, 52, 53, 2, 1), (2, 2, 100, 2, 61, 62, 63, 0, 1),
  (2, 101, 100, 3, 71, 72, 73, 3, 1), (2, 250, 100, 4, 81, 82, 83, 1, 1),
  (3, 100, 101, 1, 91, 92, 93, 0, 1), (4, 100, 101, 1, 94, 95, 96, 1, 1), (5, 100, 101, 1, 97, 98, 99, 2, 1),
  (6, 100, 101, 1, 1, 2, 3, 0, 1);
)");
    fs::create_directories(DataPath() / "Transfer");
  }

  // Runs the export of the set with the name answered; its result.
  static long Export(const std::string& set, const std::string& name) {
    AnswerNames({{"", name}});
    return ExportBULKROW(set.c_str());
  }
};

TEST_F(BulkExport, WritesTheGoldenFilesOfTwoBatches) {
  Sql("UPDATE Cust01.tblMaxValues SET NumBULKROWs = 40");
  BoxScript boxes;
  // The folder is shown and stored in one form, this machine's.
  boxes.Expect("The BULKROW files were generated in the directory\n" + SetFolder("41").string() + ".");
  ASSERT_EQ(Export("( 5, 1, 3, 2, 4 )", "Golden set"), 1);
  const fs::path folder = SetFolder("41");
  const std::string list = ReadFile(folder / "41.lst");
  // Per batch its lookup file, its array file and a hybridization file per
  // slide, in the order written, each name in lower case on a line of its
  // own: the barcode trimmed, "_" and the slide's id for a slide.
  EXPECT_EQ(list,
            "batcha.lkp\r\nbatcha.ary\r\nbatcha_1.hyb\r\nbatcha_2.hyb\r\n"
            "batchb.lkp\r\nbatchb.ary\r\nbatchb_3.hyb\r\nbatchb_4.hyb\r\nbatchb_5.hyb\r\n");
  std::istringstream names(list);
  std::string name;
  int files = 0;
  while (std::getline(names, name)) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    EXPECT_EQ(ReadFile(folder / name), ReadFile(Golden() / name)) << name;
    ++files;
  }
  EXPECT_EQ(files, 9);
  // The stored files are those the block syntax and the records give for
  // the seed, written again by a generator that knows only those.
  const fs::path made = platform::TempDirectory() / "bulkrow-made";
  fs::remove_all(made);
  fs::create_directories(made);
  std::string output;
  ASSERT_EQ(arrabel::testing::RunProgram({"python3", (Golden() / "make_files.py").string(), made.string()}, &output), 0)
      << output;
  EXPECT_EQ(std::distance(fs::directory_iterator(made), fs::directory_iterator()), 9);
  for (const auto& entry : fs::directory_iterator(made)) {
    const fs::path stored = Golden() / entry.path().filename();
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(stored)) << stored;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 10);
  EXPECT_EQ(Row("41"), "1|" + SetFolder("41").string() + "|Golden set|e41|2.6.0");
  EXPECT_EQ(Sql("SELECT string_agg(KivID::text, ',' ORDER BY KivID) FROM Cust01.tblBULKROWExportDtls WHERE "
                "ExportID = 41"),
            "1,2,3,4,5");
}

TEST_F(BulkExport, SetNamesNewMergedAndRenamed) {
  // A new name: "e" and the id, no question.
  {
    BoxScript boxes;
    boxes.Expect("completed");
    ASSERT_EQ(Export("( 3 )", "  Liver series  "), 1);
  }
  const std::string first = LastExportId();
  EXPECT_EQ(Row(first).substr(Row(first).find("|Liver")), "|Liver series|e" + first + "|2.6.0");
  // The same name in other letters merges into the first set when answered Yes.
  {
    BoxScript boxes;
    boxes.Expect("\"LIVER SERIES\" already exists. \nWould you like to merge this set into it?", platform::IDYES);
    boxes.Expect("completed");
    ASSERT_EQ(Export("( 4 )", "LIVER SERIES"), 1);
  }
  const std::string merged = LastExportId();
  EXPECT_EQ(Row(merged).substr(Row(merged).find("|LIVER")), "|LIVER SERIES|e" + first + "|2.6.0");
  // No: a 48-character name with id 17 keeps 42 characters and "-Set17".
  const std::string long48(48, 'n');
  Sql("INSERT INTO Cust01.tblBULKROWExport (ExportID, ExportState, ExperimentName, ExperimentID) VALUES (9, 1, '" +
      long48 + "', 'e9'); UPDATE Cust01.tblMaxValues SET NumBULKROWs = 16");
  {
    BoxScript boxes;
    boxes.Expect("already exists", platform::IDNO);
    boxes.Expect("In order to distinguish this set from the previous set,\nthe name of this set will be \"" +
                 std::string(42, 'n') + "-Set17\".");
    boxes.Expect("completed");
    ASSERT_EQ(Export("( 5 )", long48), 1);
  }
  EXPECT_EQ(Row("17").substr(Row("17").find("|n")), "|" + std::string(42, 'n') + "-Set17|e17|2.6.0");
}

TEST_F(BulkExport, NameOfFiftyCharactersPassesFiftyOneAsksAgain) {
  const std::string fiftyOne(51, 'a');
  BoxScript boxes;
  boxes.Expect("Experiment Name Required.");
  boxes.Expect("Experiment Name must be less than or equal to 50 characters.");
  boxes.Expect("completed");
  AnswerNames({{"", "   "}, {"", "  " + fiftyOne + " "}, {fiftyOne, std::string(50, 'a')}});
  ASSERT_EQ(ExportBULKROW("( 3 )"), 1);
  EXPECT_EQ(Sql("SELECT ExperimentName FROM Cust01.tblBULKROWExport WHERE ExportID = " + LastExportId()),
            std::string(50, 'a'));
  // The two name messages are plain OK boxes: no icon, the default caption.
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(shown[n].text);
    EXPECT_EQ(shown[n].style & platform::MB_ICONMASK, 0u);
    EXPECT_EQ(shown[n].style & platform::MB_TYPEMASK, unsigned{platform::MB_OK});
    EXPECT_EQ(shown[n].caption, "");
  }
}

TEST_F(BulkExport, CancelledNameWritesNothing) {
  const std::string before = Sql("SELECT count(*) FROM Cust01.tblBULKROWExport");
  panelry_test::OnNextModal([](platform::ui::Dialog& d) { arrabel::testing::ClickOn(d, platform::IDCANCEL); });
  EXPECT_EQ(ExportBULKROW("( 3 )"), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBULKROWExport"), before);
}

TEST_F(BulkExport, SetTextCarryingSqlIsRefusedBeforeAnything) {
  const std::string before = Sql("SELECT count(*) FROM Cust01.tblBULKROWExport");
  for (const char* set : {"( 1); DELETE FROM Cust01.tblKIV; --", "( 1 ) OR 1 = 1", "(SELECT NumericID FROM Cust01.tblKIV)"}) {
    BoxScript boxes;
    boxes.Expect("The KIVs to export must be given as a list of KIV numbers.");
    EXPECT_EQ(ExportBULKROW(set), 0) << set;
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBULKROWExport"), before);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblKIV"), "6");
}

// The set's folder is made with its missing parents; one that cannot be
// made is named in the machine's form in an information box captioned
// "Can't create directory.", and the export leaves no row.
TEST_F(BulkExport, MissingParentsAreMadeAndAFolderThatCannotBeMadeLeavesNoRow) {
  fs::remove_all(DataPath() / "Transfer");
  {
    BoxScript boxes;
    boxes.Expect("completed");
    ASSERT_EQ(Export("( 3 )", "Fresh folders"), 1);
  }
  EXPECT_TRUE(fs::is_directory(SetFolder(LastExportId())));

  // A file where the set's folder would go.
  Sql("UPDATE Cust01.tblMaxValues SET NumBULKROWs = 60");
  { std::ofstream(SetFolder("61")) << "in the way"; }
  const std::string before = Sql("SELECT count(*) FROM Cust01.tblBULKROWExport");
  BoxScript boxes;
  boxes.Expect(SetFolder("61").string());
  EXPECT_EQ(Export("( 3 )", "Blocked"), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, SetFolder("61").string());
  EXPECT_EQ(boxes.Shown()[0].caption, "Can't create directory.");
  EXPECT_EQ(boxes.Shown()[0].style & platform::MB_ICONMASK, unsigned{platform::MB_ICONINFORMATION});
  EXPECT_EQ(Row("61"), "");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBULKROWExport"), before);
  fs::remove(SetFolder("61"));
}

TEST_F(BulkExport, FailedBatchStopsTheExportWithStateZero) {
  BoxScript boxes;
  boxes.Expect("Cannot create BULKROW file.");
  EXPECT_EQ(Export("( 1, 6, 3 )", "Stops"), 0);
  const std::string id = LastExportId();
  EXPECT_EQ(Row(id), "0||||");
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // Batch 10 was written and listed; batch 12 after the failed 11 was not.
  EXPECT_EQ(ReadFile(SetFolder(id) / (id + ".lst")), "batcha.lkp\r\nbatcha.ary\r\nbatcha_1.hyb\r\n");
  EXPECT_TRUE(fs::exists(SetFolder(id) / "batcha_1.hyb"));
  EXPECT_FALSE(fs::exists(SetFolder(id) / "batchb.lkp"));
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBULKROWExportDtls WHERE ExportID = " + id), "1");
}

TEST_F(BulkExport, CancelInTheFirstBatchRemovesFolderAndRows) {
  // The elements stay locked while the first batch's array file waits for
  // them, so that Cancel is pressed while that batch is being written.
  std::thread lock([] {
    arrabel::testing::Psql("BEGIN; LOCK TABLE Cust01.tblElement IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(4); COMMIT;");
  });
  auto locked = [] {
    return Sql("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE "
               "c.relname = 'tblelement' AND l.mode = 'AccessExclusiveLock' AND l.granted") == "1";
  };
  while (!locked()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::atomic<bool> pressed{false};
  std::thread press([&] {
    for (int i = 0; i < 200 && !pressed; ++i) {
      auto box = pausewin::probe::QueryBox(std::chrono::milliseconds(500));
      if (box && box->text == "Exporting KIVs to BULKROW files..." && box->hasCancel)
        pressed = pausewin::probe::PressCancel();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  BoxScript boxes;
  boxes.Expect("BULKROW Export Cancelled.");
  const std::string before = Sql("SELECT NumBULKROWs FROM Cust01.tblMaxValues");
  const long result = Export("( 1, 3 )", "Cancelled");
  press.join();
  lock.join();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(result, 0);
  const std::string id = std::to_string(std::stol(before) + 1);
  EXPECT_EQ(boxes.Shown().at(0).caption, "BULKROW Export");
  EXPECT_FALSE(fs::exists(SetFolder(id)));
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBULKROWExport WHERE ExportID = " + id), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBULKROWExportDtls WHERE ExportID = " + id), "0");
}

// Names and notes holding the block syntax's own separators: each tab, CR
// and LF inside a value is written as a blank and every line ends in one
// CR LF. Python reads the hybridization files back by the block syntax and
// compares every record with the database.
TEST_F(BulkExport, ValuesWithTabsAndLineBreaksStayOnTheirLines) {
  const std::string before = Sql("SELECT NumericID, Name, Notes FROM Cust01.tblKIV WHERE NumericID IN (4, 5)");
  struct Restore {
    ~Restore() {
      Sql("UPDATE Cust01.tblKIV SET Name = 'Four', Notes = NULL WHERE NumericID = 4;"
          "UPDATE Cust01.tblKIV SET Name = 'Five', Notes = NULL WHERE NumericID = 5");
    }
  } restore;
  ASSERT_EQ(before, "4|Four|\n5|Five|");
  Sql("UPDATE Cust01.tblKIV SET Name = E'Tab\tin \"quotes\" == Zürich',"
      " Notes = E'first line\r\nsecond line\nthird\tend'"
      " WHERE NumericID = 4;"
      "UPDATE Cust01.tblKIV SET Name = E'Ωmega\r\nlone\rcr', Notes = NULL WHERE NumericID = 5");
  BoxScript boxes;
  boxes.Expect("The BULKROW files were generated in the directory");
  ASSERT_EQ(Export("( 4, 5 )", "Separators"), 1);
  const fs::path folder = SetFolder(LastExportId());
  const fs::path expected = folder.parent_path() / "separators-expected.txt";
  std::ofstream(expected) << Sql(
      "SELECT Barcode, coalesce(encode(convert_to(Name, 'UTF8'), 'hex'), ''),"
      " coalesce(encode(convert_to(Notes, 'UTF8'), 'hex'), '') FROM Cust01.tblKIV WHERE NumericID IN (4, 5)"
      " ORDER BY 1");
  const std::string script =
      "import os,sys\n"
      "folder=sys.argv[1]\nrecords={}\n"
      "for name in sorted(n for n in os.listdir(folder) if not n.endswith('.lst')):\n"
      "  data=open(os.path.join(folder,name),'rb').read()\n"
      "  lines=data.split(b'\\r\\n')\n"
      "  assert lines[-1]==b'',(name,lines[-1])\n"
      "  stack=[]\n"
      "  for raw in lines[:-1]:\n"
      "    assert b'\\r' not in raw and b'\\n' not in raw,(name,raw)\n"
      "    line=raw.decode('utf-8').lstrip('\\t')\n"
      "    if line.endswith('=={{'): stack.append((line[:-4],{}))\n"
      "    elif line=='}}':\n"
      "      kind,fields=stack.pop()\n"
      "      if kind=='Hybridization': records[fields['HybID']]=fields\n"
      "    elif line!='=':\n"
      "      assert '==' in line and stack,(name,raw)\n"
      "      key,value=line.split('==',1)\n"
      "      assert key not in stack[-1][1],(name,raw)\n"
      "      stack[-1][1][key]=value\n"
      "  assert not stack,name\n"
      "flat=lambda h:bytes.fromhex(h).decode('utf-8').strip().replace('\\r',' ').replace('\\n',' ')\n"
      "want=[l.split('|') for l in open(sys.argv[2]).read().split('\\n') if l]\n"
      "assert sorted(records)==[w[0] for w in want],(sorted(records),want)\n"
      "for barcode,name,notes in want:\n"
      "  r=records[barcode]\n"
      "  assert r['HybName']==flat(name)[:89]+' '+barcode,(r['HybName'],flat(name))\n"
      "  assert r['HybDescription']==flat(notes),(r['HybDescription'],flat(notes))\n"
      "assert records['K0004']['HybName'].startswith('Tab\\tin '),records['K0004']['HybName']\n"
      "assert records['K0004']['HybDescription'].endswith('third\\tend'),records['K0004']['HybDescription']\n";
  const fs::path py = folder.parent_path() / "separators.py";
  std::ofstream(py) << script;
  std::string output;
  EXPECT_EQ(arrabel::testing::RunProgram({"python3", py.string(), folder.string(), expected.string()}, &output), 0)
      << output;
}

}  // namespace
}  // namespace bulkrow
