// The gene import against the test database: data files and control files
// written here, every box answered, the result files compared byte for byte.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::Psql;
using gathrin::CImportGeneData;
using gathrin_test::ReadBytes;
using gathrin_test::WriteFixture;

const std::string kCaption = "Import Genes";

// Returns the rows as text, columns parted by '|', rows by a newline and nulls empty, which is the
// form of the expected values below. A failing query fails the test but does not end it.
std::string Sql(const std::string& query) {
  std::string out;
  EXPECT_EQ(Psql(query, &out), 0) << query << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The counter that new genes take their ids from: after a reading of n, the next new gene gets n +
// 1. SetUp does not reset it, so tests compare against a reading taken beforehand.
long NumGenes() {
  return std::stol(Sql("SELECT NumGenes FROM cust01.tblMaxValues"));
}

std::string ImportFolder() {
  // The logs go below the data root, whatever the client folder is.
  return (platform::ArrabelRoot() / "data" / "Import").string();
}

// Builds a control file from field names parted by '|', numbered from 1 in the order of the data
// file's columns: "Clone ID|Clone Source" becomes Field1=Clone ID and Field2=Clone Source.
std::string Control(const std::string& fields, int autoInsert, const std::string& file) {
  std::string text = "[GENERAL]\r\nAutoinsert=" + std::to_string(autoInsert) + "\r\nMode=Merge\r\nInsertBy=Clone\r\n";
  text += "[FIELDS]\r\n";
  int n = 0;
  std::size_t start = 0;
  while (start <= fields.size()) {
    const auto bar = fields.find('|', start);
    // For the last name bar is npos, and the huge length that results is cut by substr to the end
    // of the string.
    text += "Field" + std::to_string(++n) + "=" + fields.substr(start, bar - start) + "\r\n";
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return text + "[DATA]\r\nFile=" + file + "\r\n";
}

// What one run left behind: the log holds old and new values of the genes, err the reason for each
// refusal and dat the refused lines for another try. The flags tell a missing file from an empty
// one.
struct Outcome {
  int result = -1;
  std::string log, err, dat;
  bool logExists = false, datExists = false;
};

// Writes name.gcf and name.txt beside each other (the control file names the
// data file relative to itself) and runs one import.
Outcome Import(const std::string& name, const std::string& fields, int autoInsert, const std::string& data,
               int replace = 0, int headers = 0, const std::function<void(CImportGeneData&)>& during = {}) {
  const std::string control = WriteFixture("genes/" + name + ".gcf", Control(fields, autoInsert, name + ".txt"));
  WriteFixture("genes/" + name + ".txt", data);
  gathrin::DBInfo info;
  info.connect = arrabel::testing::ConnectString("DATABASE=Cust01;");
  info.database = "Cust01";
  Outcome run;
  {
    // The engine lives in a block of its own so that it is gone before the result files are read.
    CImportGeneData engine(control, &info, 1);
    engine.SetFirstRowHeaders(headers);
    engine.SetReplace(replace);
    // Called before the import starts, despite its name: it lets a test attach timers to the
    // engine, which then fire while ImportGenes pumps events.
    if (during) during(engine);
    run.result = engine.ImportGenes();
  }
  const std::string base = ImportFolder() + "/" + name;
  run.log = ReadBytes(base + ".log");
  run.err = ReadBytes(base + ".err");
  run.dat = ReadBytes(base + ".dat");
  run.logExists = std::filesystem::exists(base + ".log");
  run.datExists = std::filesystem::exists(base + ".dat");
  return run;
}

class GeneImport : public ::testing::Test {
 protected:
  // Also called by tests that loop over cases, to start each one from empty gene tables. The clone
  // sources are chosen for the value checks: ids 0 and -12, and two names that differ only in
  // case.
  void SetUp() override {
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                             platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, "ClientPath", (platform::TempDirectory() / "client").string());
    platform::RegCloseKey(key);
    ASSERT_EQ(Psql("DELETE FROM cust01.tblGene; DELETE FROM cust01.tblGeneAdvInfo;"
                   "DELETE FROM cust01.tblSequenceHit; DELETE FROM cust01.tblGeneSource;"
                   "DELETE FROM cust01.tblCloneSource;"
                   "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (501, 'IMAGE'), (502, 'RZPD'),"
                   " (0, 'ZERO'), (-12, 'NEG'), (503, 'image');"
                   "INSERT INTO cust01.tblGeneSource (NumericID, Name) VALUES (40, 'LibOld');"),
              0);
  }
};

// The columns of a full data line. The (3') fields go to a tblSequenceHit row of type 0, the (5')
// fields to one of type 1.
const std::string kFields =
    "Clone ID|Clone Source|Gene name|Description|Notes|Source Name|Exons|Is Putative|EValue (3')|Match Type (3')";

// One new gene, one update and three refused lines in a single run. Lines may be shorter than the
// field list, the blank line is passed over, and the trailing spaces of "c-old  " do not keep it
// from finding its gene.
TEST_F(GeneImport, InsertsAndUpdatesGenesWithTheirRowsAndWritesExactResultFiles) {
  Sql("INSERT INTO cust01.tblGene (NumericID, CloneID, CloneSrcID, Name, Description, SourceID) VALUES"
      " (9001, 'c-old', 501, 'Old', 'old d', 40)");
  const long before = NumGenes();
  BoxScript boxes;
  boxes.Expect("Import completed.\nErrors were detected during the import.\nWould you like to view the error log?",
               platform::IDNO);
  const Outcome run = Import("insert_update", kFields, 1,
                             "Clone\tSource\tName\r\n"
                             "c-new\tIMAGE\tO'Brien gene\td&&&\tn'1\tLibA\tex1\ty\t1.5e-3\tEst\r\n"
                             "c-old  \tIMAGE\tNew name\t\tnote\t\t\tN\t\tH\r\n"
                             "c-x\tNOPE\tname\r\n"
                             "\tIMAGE\tname\r\n"
                             "\r\n"
                             "c-bad\tIMAGE\tname\td\tn\tLibA\te\tQ\r\n",
                             0, 1);
  // Refused lines do not fail the run; 0 is kept for a run that could not start on its lines.
  EXPECT_EQ(run.result, 1);
  const std::string id = std::to_string(before + 1);
  // The unknown source and the missing clone id are refused before a number is taken, c-bad only
  // after that.
  EXPECT_EQ(NumGenes(), before + 2);  // the new gene and the rejected new one

  // LibA was not there before: a missing gene source is added by the import, while a missing clone
  // source refuses the line.
  const std::string libA = Sql("SELECT NumericID FROM cust01.tblGeneSource WHERE Name = 'LibA'");
  // The descending order puts 9001 first only while the counter stays below it. Empty fields
  // overwrite too: the old description and source of 9001 are gone.
  EXPECT_EQ(Sql("SELECT NumericID, Name, Description, Comments, SourceID, CloneSrcID FROM cust01.tblGene"
                " ORDER BY NumericID DESC"),
            "9001|New name||note||501\n" + id + "|O'Brien gene|d&&&|n'1|" + libA + "|501");
  EXPECT_EQ(Sql("SELECT GeneID, Exons, IsPutative FROM cust01.tblGeneAdvInfo ORDER BY GeneID DESC"),
            "9001||N\n" + id + "|ex1|Y");
  // The match types are stored as numbers, Est as 1 and H as 2, and 1.5e-3 comes back as 0.0015.
  EXPECT_EQ(Sql("SELECT GeneID, Type, EValue, MatchType FROM cust01.tblSequenceHit ORDER BY GeneID DESC"),
            "9001|0||2\n" + id + "|0|0.0015|1");

  // Each line has the stored values, "||", then the incoming ones. "Null" is an empty column of
  // the gene, "<Not Found>" a value whose row does not exist, and "NULL" an empty field of the
  // file. A line refused by the value checks leaves an empty log line, here that of c-bad.
  EXPECT_EQ(run.log,
            "c-new\tIMAGE\tNull\tNull\tNull\tNull\t<Not Found>\t<Not Found>\t<Not Found>\t<Not Found>\t||\t"
            "c-new\tIMAGE\tO'Brien gene\td&&&\tn'1\tLibA\tex1\ty\t1.5e-3\tEst\t\r\n"
            "c-old\tIMAGE\tOld\told d\tNull\tLibOld\t<Not Found>\t<Not Found>\t<Not Found>\t<Not Found>\t||\t"
            "c-old\tIMAGE\tNew name\tNULL\tnote\tNULL\tNULL\tN\tNULL\tH\t\r\n"
            "\r\n");
  EXPECT_EQ(run.err,
            "c-x\tNOPE\tSpecified Clone source Name does not exist in DB\r\n"
            "NULL\tIMAGE\tClone Name or ID not found\r\n"
            "c-bad\tIMAGE\tIsPutative = Q(Can be: \"Y\" or \"N\")\r\n");
  EXPECT_EQ(run.dat,
            "c-x\tNOPE\tname\r\n"
            "\tIMAGE\tname\r\n"
            "c-bad\tIMAGE\tNull\tNull\tNull\tNull\t<Not Found>\t<Not Found>\t<Not Found>\t<Not Found>\r\n");
}

// A long run reads the clone keys once and looks up only the genes that may
// exist: a clone of another case, and one named twice in the file, are still
// found and merged, never inserted a second time.
TEST_F(GeneImport, ALongRunFindsExistingAndRepeatedClonesWithoutDuplicates) {
  Sql("INSERT INTO cust01.tblGene (NumericID, CloneID, CloneSrcID, Name) VALUES (9001, 'C-OLD', 501, 'Old')");
  std::string data = "c-old\tIMAGE\tNew old\r\nc-dup\tIMAGE\tfirst\r\nc-dup\tIMAGE\tsecond\r\n";
  // With the three lines above this makes 250 lines.
  for (int i = 1; i <= 247; ++i) data += "c-" + std::to_string(i) + "\tIMAGE\tg" + std::to_string(i) + "\r\n";
  BoxScript boxes;
  boxes.Expect("Import completed.");
  const Outcome run = Import("long_run", "Clone ID|Clone Source|Gene name", 1, data);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.err, "");
  // 247 numbered clones, c-dup once and the gene 9001 that was there already.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene"), "249");
  EXPECT_EQ(Sql("SELECT NumericID, Name FROM cust01.tblGene WHERE CloneID = 'c-old'"), "9001|New old");
  // One row named "second" shows that the repeated line updated the gene its first line had
  // inserted.
  EXPECT_EQ(Sql("SELECT count(*), min(Name) FROM cust01.tblGene WHERE CloneID = 'c-dup'"), "1|second");
  // The repeated clone's second line saw the first line's gene.
  EXPECT_NE(run.log.find("c-dup\tIMAGE\tfirst\t||\tc-dup\tIMAGE\tsecond\t\r\n"), std::string::npos) << run.log;
}

// Without autoinsert each existing gene brings a question. Yes stores g1 and No refuses g2; Cancel
// stores g3 and lets g4 through unasked. The last line is refused without a question, because its
// clone matches two genes, 'dup' and 'DUP'.
TEST_F(GeneImport, TheOverwriteQuestionRejectsOnNoAndCancelStopsAskingForTheRestOfTheRun) {
  Sql("INSERT INTO cust01.tblGene (NumericID, CloneID, CloneSrcID, Name) VALUES"
      " (1, 'g1', 501, 'one'), (2, 'g2', 501, 'two'), (3, 'g3', 502, 'three'), (4, 'g4', 502, 'four'),"
      " (5, 'dup', 501, 'a'), (6, 'DUP', 501, 'b')");
  BoxScript boxes;
  // The first expectation spells out the question in full; the later ones give just the part that
  // tells which gene is asked about.
  boxes
      .Expect(
          "Do you want to replace data in DB:\n\nClone ID\tClone Source\tGene name\t\n\ng1\tIMAGE\tone\n\nWITH:"
          "\n\ng1\tIMAGE\tONE\t\n\nPush Cancel to Autoinsert",
          platform::IDYES)
      .Expect("\n\ng2\tIMAGE\ttwo\n\nWITH:", platform::IDNO)
      .Expect("\n\ng3\tRZPD\tthree\n\nWITH:", platform::IDCANCEL)
      .Expect("Import completed.\nErrors were detected", platform::IDNO);
  const Outcome run = Import("overwrite", "Clone ID|Clone Source|Gene name", 0,
                             "g1\tIMAGE\tONE\ng2\tIMAGE\tTWO\ng3\tRZPD\tTHREE\ng4\tRZPD\tFOUR\ndup\tIMAGE\tX\n");
  EXPECT_EQ(run.result, 1);
  const auto shown = boxes.Shown();
  // Three questions and the closing message; a fifth box would mean that g4 or dup had been asked
  // about.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].caption, kCaption);
  EXPECT_EQ(shown[0].style & platform::MB_TYPEMASK, static_cast<unsigned>(platform::MB_YESNOCANCEL));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblGene ORDER BY NumericID"), "ONE\ntwo\nTHREE\nFOUR\na\nb");
  EXPECT_EQ(run.err, "g2\tIMAGE\tUpdate DB Canceled by User.\r\ndup\tIMAGE\tMultiple gene data found.\r\n");
  EXPECT_EQ(run.dat, "g2\tIMAGE\tTWO\r\ndup\tIMAGE\tX\r\n");
}

// Only the clone keys and the name are mapped. Replace empties the other columns of tblGene, since
// the name touches that table, but leaves the gene's rows in the two tables that no mapped field
// belongs to.
TEST_F(GeneImport, ReplaceClearsTheUnmappedColumnsOfTouchedTablesOnlyAndMergeKeepsThem) {
  struct Case {
    int replace;
    // The gene's expected row, thirteen columns parted by '|'. After a replace the eleven between
    // the name and the clone source are empty.
    std::string gene;
  };
  for (const Case& c :
       {Case{1, "Renamed||||||||||||501"}, Case{0, "Renamed|A1|desc|note|alt|q|loc|kw|fam|40|ds|ref|501"}}) {
    // Both cases insert gene 77, so the first one's rows have to go before the second starts.
    SetUp();
    Sql("INSERT INTO cust01.tblGene (NumericID, CloneID, CloneSrcID, Name, AccessionNum, Description, Comments,"
        " AlternateName, QuorvaneCloneID, Locus, KeyWords, GeneFamilies, SourceID, DataSource, ReferenceID) VALUES"
        " (77, 'r1', 501, 'Old', 'A1', 'desc', 'note', 'alt', 'q', 'loc', 'kw', 'fam', 40, 'ds', 'ref');"
        "INSERT INTO cust01.tblGeneAdvInfo (GeneID, Exons) VALUES (77, 'kept');"
        "INSERT INTO cust01.tblSequenceHit (GeneID, Type, Name) VALUES (77, 1, 'hit');");
    BoxScript boxes;
    boxes.Expect("Import completed.");
    const Outcome run = Import("replace", "Clone ID|Clone Source|Gene name", 1, "r1\tIMAGE\tRenamed\n", c.replace);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(Sql("SELECT Name, AccessionNum, Description, Comments, AlternateName, QuorvaneCloneID, Locus, KeyWords,"
                  " GeneFamilies, SourceID, DataSource, ReferenceID, CloneSrcID FROM cust01.tblGene"),
              c.gene)
        << c.replace;
    EXPECT_EQ(Sql("SELECT Exons FROM cust01.tblGeneAdvInfo WHERE GeneID = 77"), "kept");
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblSequenceHit WHERE GeneID = 77"), "hit");
    EXPECT_EQ(run.err, "");
    // A run that refuses no line leaves no file of refused lines.
    EXPECT_FALSE(run.datExists);
  }
}

TEST_F(GeneImport, AProtectedGeneTakesOnlyItsReferenceAndNotesOrFailsWithAnEmptyLogLine) {
  // The negative id is what sets this gene apart from the ordinary ones in the other tests.
  Sql("INSERT INTO cust01.tblGene (NumericID, CloneID, CloneSrcID, Name, ReferenceID, Comments, Locus) VALUES"
      " (-5, 'p1', 501, 'Keep', 'r0', 'c0', 'l0')");
  {
    BoxScript boxes;
    boxes.Expect("Import completed.");
    const Outcome run = Import("protected", "Clone ID|Clone Source|Gene name|Reference ID|Locus|Notes", 1,
                               "p1\tIMAGE\tChanged\tref'1\tl1\t\n");
    EXPECT_EQ(run.result, 1);
    // The reference is stored and the empty Notes field clears 'c0', while name and locus stay as
    // they were.
    EXPECT_EQ(Sql("SELECT Name, ReferenceID, Comments, Locus FROM cust01.tblGene"), "Keep|ref'1||l0");
    // The right half shows what the file asked for, including the name and locus that were not
    // stored.
    EXPECT_EQ(run.log, "p1\tIMAGE\tKeep\tr0\tl0\tc0\t||\tp1\tIMAGE\tChanged\tref'1\tl1\tNULL\t\r\n");
  }
  {
    BoxScript boxes;
    boxes.Expect("Import completed.");
    // With neither a reference nor notes among the fields, nothing is left to write. The run still
    // ends with 1 and reports no error; the empty log line is the only trace.
    const Outcome run = Import("protected2", "Clone ID|Clone Source|Gene name|Locus", 1, "p1\tIMAGE\tChanged\tl2\n");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(Sql("SELECT Name, Locus FROM cust01.tblGene"), "Keep|l0");
    EXPECT_EQ(run.log, "\r\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(GeneImport, ValuesAreCheckedByTheirColumnsKind) {
  // One data line with its fields. Either error is empty and check must give expected, or the line
  // is refused with that error; check is then optional.
  struct Case {
    const char* what;
    std::string fields, line, error;  // error empty: the gene is written
    std::string check, expected;
  };
  // Twenty characters is the longest clone id accepted; the second case adds one more.
  const std::string twenty(20, 'c');
  // Some results are easy to misjudge: a clone source with id 0 is refused as not numeric while
  // -12 passes, "image" finds 503 and not the 501 of "IMAGE", and an evalue of "abc" is stored as
  // 0 without an error.
  const std::vector<Case> cases{
      {"clone id of its maximum length", "Clone ID|Clone Source|Gene name", twenty + "\tIMAGE\tn", "",
       "SELECT CloneID FROM cust01.tblGene", twenty},
      {"clone id one longer", "Clone ID|Clone Source|Gene name", twenty + "c\tIMAGE\tn",
       "CloneID(" + twenty + "c) The maximum length has been exceeded.", "", ""},
      {"a zero whole number", "Clone ID|Clone Source|Gene name", "z1\tZERO\tn", "CloneSrcID(0) Has to be Numeric.", "",
       ""},
      {"a negative whole number", "Clone ID|Clone Source|Gene name", "z2\tNEG\tn", "",
       "SELECT CloneSrcID FROM cust01.tblGene", "-12"},
      {"clone sources by exact name", "Clone ID|Clone Source|Gene name", "z3\timage\tn", "",
       "SELECT CloneSrcID FROM cust01.tblGene", "503"},
      {"an evalue that is no number", "Clone ID|Clone Source|Gene name|EValue (5')", "e1\tIMAGE\tn\tabc", "",
       "SELECT Type, EValue FROM cust01.tblSequenceHit", "1|0"},
      {"a bad match type", "Clone ID|Clone Source|Gene name|Match Type (5')", "m1\tIMAGE\tn\tX", "Invalid Match Type.",
       "", ""},
      {"extra fields are ignored", "Clone ID|Clone Source|Gene name", "x1\tIMAGE\tn\textra\tmore", "",
       "SELECT Name FROM cust01.tblGene", "n"},
      {"a new gene needs its name", "Clone ID|Clone Source|Locus", "x2\tIMAGE\tl",
       "Can not insert data without Gene Name", "SELECT count(*) FROM cust01.tblGene", "0"},
  };
  for (const Case& c : cases) {
    SetUp();
    const long before = NumGenes();
    BoxScript boxes;
    boxes.Expect(c.error.empty() ? "Import completed." : "Import completed.\nErrors were detected", platform::IDNO);
    const Outcome run = Import("checks", c.fields, 1, c.line + "\n");
    EXPECT_EQ(run.result, 1) << c.what;
    // Each line uses up one gene number, whether it is stored or refused.
    EXPECT_EQ(NumGenes(), before + 1) << c.what;
    if (c.error.empty()) {
      EXPECT_EQ(run.err, "") << c.what;
      EXPECT_EQ(Sql(c.check), c.expected) << c.what;
      continue;
    }
    // An error line opens with the clone id and source as they stood in the file, so everything
    // before the second tab is kept: "z1\tZERO\tn" gives "z1\tZERO".
    const auto tab = c.line.find('\t'), tab2 = c.line.find('\t', tab + 1);
    EXPECT_EQ(run.err, c.line.substr(0, tab2) + "\t" + c.error + "\r\n") << c.what;
    EXPECT_EQ(run.log, "\r\n") << c.what;
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene"), "0") << c.what;
    if (!c.check.empty()) {
      EXPECT_EQ(Sql(c.check), c.expected) << c.what;
    }
  }
}

// Lines of nothing but spaces or tabs count as no data, so the run fails before it has a line to
// log or refuse.
TEST_F(GeneImport, ADataFileWithoutDataFailsTheRunAndLeavesOnlyTheErrorFile) {
  BoxScript boxes;
  boxes.Expect("Import failed.");
  const Outcome run = Import("empty", "Clone ID|Clone Source|Gene name", 1, "\r\n  \r\n\t\t\r\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.err, "No Data found in Data File or in Control File data section.\r\n");
  EXPECT_FALSE(run.logExists);
  EXPECT_FALSE(run.datExists);
  EXPECT_EQ(boxes.Shown().at(0).caption, kCaption);
}

// Both faults bring two boxes, first the reason and then "Import failed.", and put the reason in
// the error file in words that differ a little from the box.
TEST_F(GeneImport, AFaultyControlFileOrAMissingDataFileStopsBeforeAnyLine) {
  {
    BoxScript boxes;
    boxes.Expect("Can not recognize:  \"Colour\"\nin Control file.\nImport terminated.").Expect("Import failed.");
    const Outcome run = Import("faulty", "Clone ID|Clone Source|Colour", 1, "a\tIMAGE\tred\n");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.err, "Can not recognize:  \"Colour\" in Control file.\r\n");
  }
  {
    // Written without Import(), which would also create the data file that has to be absent here.
    const std::string control = WriteFixture("genes/nodata.gcf", Control("Clone ID|Clone Source", 1, "absent.txt"));
    gathrin::DBInfo info;
    info.connect = arrabel::testing::ConnectString("DATABASE=Cust01;");
    info.database = "Cust01";
    BoxScript boxes;
    boxes.Expect("Data File could not be opened.").Expect("Import failed.");
    {
      CImportGeneData engine(control, &info, 0);
      EXPECT_EQ(engine.ImportGenes(), 0);
    }
    EXPECT_EQ(ReadBytes(ImportFolder() + "/nodata.err"), "Can not read data from file\r\n");
  }
}

// Six genes, each with a row in both side tables, so that a gene cut off halfway would show as
// unequal counts.
TEST_F(GeneImport, CancellingEndsTheLoopBetweenGenesAndEachWrittenGeneIsWhole) {
  BoxScript boxes;
  boxes.Expect("Import Canceled.");
  std::string data;
  for (int i = 1; i <= 6; ++i) data += "k" + std::to_string(i) + "\tIMAGE\tgene\tex\tE\n";
  // Declared out here because the callback only connects and starts it; it has to go on firing
  // while the import runs.
  QTimer watch;
  const Outcome run =
      Import("cancel", "Clone ID|Clone Source|Gene name|Exons|Match Type (3')", 1, data, 0, 0,
             [&watch](CImportGeneData& engine) {
               QObject::connect(&watch, &QTimer::timeout, [&engine] {
                 // Waits until progress has reached 2, so that something is stored before the
                 // cancel, and clicks no more once the flag is set.
                 if (engine.Progress().Position() >= 2 && !engine.Progress().CancelFlag())
                   arrabel::testing::ClickOn(engine.Progress(), gathrin::CImportProgressDlg::kCancelButton);
               });
               watch.start(0);
             });
  // Stopped before the event loop can run again, since the slot refers to an engine that ended
  // inside Import().
  watch.stop();
  // A cancel is not a failure: the run returns 1 and keeps what it has stored.
  EXPECT_EQ(run.result, 1);
  const std::string written = Sql("SELECT count(*) FROM cust01.tblGene");
  // Bounds instead of an exact number, as the click may land after any of the genes from the
  // second to the fifth.
  EXPECT_GE(std::stoi(written), 2);
  EXPECT_LT(std::stoi(written), 6);
  // The cancel says how many genes it kept.
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Import Canceled.\n" + written + " gene(s) were stored before the cancel.");
  // Each gene has all of its rows or none.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneAdvInfo"), written);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblSequenceHit"), written);
}

TEST_F(GeneImport, AgreeingToViewTheErrorLogStartsTheViewerWithTheErrorFile) {
  const auto script = platform::TempDirectory() / "viewer.sh";
  const auto seen = platform::TempDirectory() / "viewer.out";
  // The output gets its final name only when complete, because the test below waits for that name
  // to appear. The script prints one line per argument, so a single line proves a single argument.
  WriteFixture("../viewer.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + seen.string() + ".tmp && mv " + seen.string() +
                                   ".tmp " + seen.string() + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE,
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WordPad.exe", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetStringValue(key, nullptr, script.string());
  platform::RegCloseKey(key);
  BoxScript boxes;
  boxes.Expect("Would you like to view the error log?", platform::IDYES);
  const Outcome run = Import("viewer", "Clone ID|Clone Source|Gene name", 1, "v1\tNOPE\tn\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return std::filesystem::exists(seen); }));
  EXPECT_EQ(ReadBytes(seen.string()), ImportFolder() + "/viewer.err\n");
  EXPECT_EQ(run.err, "v1\tNOPE\tSpecified Clone source Name does not exist in DB\r\n");
  // The registration would otherwise outlive this test and hand later ones a viewer that they do
  // not expect.
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WordPad.exe");
}

// A machine with no viewer registered and no desktop program for text: the
// error log is shown in a window of the system's own, and closed by Escape.
TEST_F(GeneImport, WithoutAnyViewerTheErrorLogIsShownInAWindowOfItsOwn) {
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WordPad.exe");
  // An empty folder for the desktop's search paths, so that no program for text files can be found
  // through them.
  const auto empty = platform::TempDirectory() / "no-desktop";
  std::filesystem::create_directories(empty);
  const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                         "ARRABEL_DESKTOP_OPENER"};
  // The environment belongs to the whole process, so the old values are kept for later tests; an
  // empty optional marks a variable that was not set at all, as opposed to one set to nothing.
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    // This one names a program and not a folder, so it is removed instead of being pointed at the
    // empty folder.
    if (std::string(name) == "ARRABEL_DESKTOP_OPENER")
      unsetenv(name);
    else
      setenv(name, empty.c_str(), 1);
  }
  std::string shownTitle, shownText;
  QTimer watch;
  // Runs inside the modal loops of the import. The question box is modal as well, so the window is
  // recognised by its object name. The timer stops before Escape is sent, so the window is read
  // and closed once.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "importFileViewer") return;
    watch.stop();
    shownTitle = modal->windowTitle().toStdString();
    if (auto* text = modal->findChild<QPlainTextEdit*>("importFileText"))
      shownText = text->toPlainText().toStdString();
    arrabel::testing::PressKey(*modal, Qt::Key_Escape);
  });
  watch.start(10);
  BoxScript boxes;
  boxes.Expect("Would you like to view the error log?", platform::IDYES);
  const Outcome run = Import("ownview", "Clone ID|Clone Source|Gene name", 1, "o1\tNOPE\tn\n");
  watch.stop();
  // Put back before the checks below; an ASSERT placed above this loop could return early and
  // leave the changed environment to later tests.
  for (const auto& [name, value] : kept) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(shownTitle, "ownview.err");
  // The error file ends its lines with CR LF, but the text widget gives them back with a plain
  // newline.
  EXPECT_EQ(shownText, "o1\tNOPE\tSpecified Clone source Name does not exist in DB\n");
  EXPECT_EQ(boxes.Shown().size(), 1u);  // no "Unable to launch" after it
}

// The desktop's opener is there but has no program for the log (xdg-open
// then ends with 3): the error log is shown in the window of its own all
// the same.
TEST_F(GeneImport, WhenTheDesktopsOpenerFailsTheErrorLogIsShownInAWindowOfItsOwn) {
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WordPad.exe");
  const auto opener = platform::TempDirectory() / "failing-opener.sh";
  // Goes through ".." because the script belongs in the temp folder itself, where opener points.
  WriteFixture("../failing-opener.sh", "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char* kept = std::getenv("ARRABEL_DESKTOP_OPENER");
  // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
  // returned.
  const std::optional<std::string> keptOpener = kept ? std::optional<std::string>(kept) : std::nullopt;
  setenv("ARRABEL_DESKTOP_OPENER", opener.c_str(), 1);
  std::string shownTitle, shownText;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "importFileViewer") return;
    watch.stop();
    shownTitle = modal->windowTitle().toStdString();
    if (auto* text = modal->findChild<QPlainTextEdit*>("importFileText")) shownText = text->toPlainText().toStdString();
    arrabel::testing::PressKey(*modal, Qt::Key_Escape);
  });
  watch.start(10);
  BoxScript boxes;
  boxes.Expect("Would you like to view the error log?", platform::IDYES);
  const Outcome run = Import("openerfails", "Clone ID|Clone Source|Gene name", 1, "f1\tNOPE\tn\n");
  watch.stop();
  // Restores the variable, or removes it again if it was not set before, so that later tests see
  // the opener they would have had.
  if (keptOpener)
    setenv("ARRABEL_DESKTOP_OPENER", keptOpener->c_str(), 1);
  else
    unsetenv("ARRABEL_DESKTOP_OPENER");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(shownTitle, "openerfails.err");
  EXPECT_EQ(shownText, "f1\tNOPE\tSpecified Clone source Name does not exist in DB\n");
  // Only the question itself: the opener's failure leads straight to the window and brings no box
  // of its own.
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

}  // namespace
