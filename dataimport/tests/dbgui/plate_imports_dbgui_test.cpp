// PCR states, gene sources, version 2.3 gene files and the plate import
// file, imported into the test database as a user runs them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "dataimport/Gathrin.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::Psql;
using gathrin::CPlateGeneImport;
using gathrin::CPlateImportFileDlg;
using gathrin::CPlateImportMethodDlg;
using gathrin::CReplaceOptionsDlg;
using gathrin::CReplacePromptDlg;
using gathrin::DBInfo;
using platform::ui::Dialog;

// Empties the folder on each call, so a log left by an earlier run cannot satisfy a check. A
// second call with the same name would wipe the files of the first, which is why the tests use
// different names.
std::filesystem::path Folder(const std::string& name) {
  const auto folder = platform::TempDirectory() / "plate-imports" / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Binary mode keeps the line ends exactly as the test spells them, with or without a carriage
// return. The stream is a temporary, so it is flushed and closed before the path is handed back.
std::string Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Binary mode keeps carriage returns visible to the comparison. A file that cannot be opened reads
// as an empty string, so a log that was not written shows up as a mismatch.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the import library writes in text mode.
std::string Crlf(const std::string& text) {
  // Turns "a\nb" into "a\r\nb". The argument must use bare newlines, since a carriage return
  // already there would be doubled.
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Columns come back separated by a bar and each row ends with a newline, which is why the expected
// texts end in one. On failure the output, shown with the failed check, is still returned.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(Psql(sql, &out), 0) << out;
  return out;
}

// The customer number 01 is the one under which GeneFileImport seeds its production row, so the
// import can find that row.
DBInfo Info() {
  DBInfo info;
  info.connect = arrabel::testing::ConnectString("DATABASE=Cust01;");
  info.database = "Cust01";
  info.customerId = "01";
  info.dataFolder = platform::TempDirectory().string();
  return info;
}

// Answers the import's modal dialogs in turn (a click on the button or radio
// button of each id) while body runs.
int WithDialogs(std::deque<int> buttons, const std::function<int()>& body) {
  // The queue and the callback are held by shared pointers because a shot that is already queued
  // may still fire after this function has returned.
  auto pending = std::make_shared<std::deque<int>>(std::move(buttons));
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [pending, poll] {
    // An empty queue ends the chain of timer shots, as no new one is set.
    if (pending->empty()) return;
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      const int id = pending->front();
      // One answer is used per tick and the window is not remembered. Two ids in a row may
      // therefore go to the same dialog, for example a radio button and then OK.
      pending->pop_front();
      // A refused click leaves the window open: it is closed, so the test ends.
      if (!arrabel::testing::ClickOn(*d, id)) d->EndDialog(platform::IDCANCEL);
    }
    // Set again whether or not a dialog was up, because the import may need some time before it
    // shows the next one.
    QTimer::singleShot(10, *poll);
  };
  // Queued before body runs, since body blocks in the modal dialogs; the shot fires once an event
  // loop is running.
  QTimer::singleShot(0, *poll);
  const int result = body();
  EXPECT_TRUE(pending->empty()) << pending->size() << " dialog answers left";
  // Answers that were not used are reported above and then dropped, so a shot still queued finds
  // nothing to do and cannot click on a dialog of a later test.
  pending->clear();
  return result;
}

// Runs a modal dialog and acts on it once it is up.
template <class D>
int RunModal(D& dialog, const std::function<void(D&)>& act) {
  // The dialog and the act are captured by reference, which holds because DoModal does not return
  // before the dialog ends. The act runs once and the polling stops with it, so the act itself
  // must end the dialog.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [&dialog, &act, poll] {
    // Waits for exactly this dialog to be the active modal widget, so a box or another window on
    // top is not acted on.
    if (QApplication::activeModalWidget() == &dialog && dialog.isVisible()) {
      act(dialog);
      return;
    }
    QTimer::singleShot(10, *poll);
  };
  QTimer::singleShot(0, *poll);
  return dialog.DoModal();
}

// Plates with 6 empty wells each; the barcodes are this file's own.
void SeedPlates(const std::vector<std::tuple<int, std::string, int>>& plates) {
  // Gathers the statements for the given plates into one script. Old wells and plates with the
  // same numbers go first, so a test can be repeated without clashing with its earlier rows.
  std::string sql;
  for (const auto& [id, barcode, tag] : plates) {
    sql += "DELETE FROM cust01.tblWell WHERE PlateID = " + std::to_string(id) + ";";
    sql += "DELETE FROM cust01.tblPlate WHERE NumericID = " + std::to_string(id) + ";";
    sql += "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Tag) VALUES (" + std::to_string(id) + ", '" +
           barcode + "', 'old', " + std::to_string(tag) + ");";
    // Creates wells 1 to 16 without a gene or a PCR state; the Wells helper reads back the first
    // six of them. Well 15 is needed for row B, column 3 in the plate file test.
    sql += "INSERT INTO cust01.tblWell (PlateID, WellID) SELECT " + std::to_string(id) +
           ", w FROM generate_series(1, 16) w;";
  }
  // ASSERT leaves just this helper, not the test that called it, and it requires the helper to
  // return void.
  ASSERT_EQ(Psql(sql), 0);
}

// Gives the first six wells in one line, ordered by well number, with a dash for null: a state of
// 3 in well 1 alone reads "3,-,-,-,-,-". The column name goes into the SQL as it is, so it must be
// a real column.
std::string Wells(int plateId, const std::string& column) {
  return Query("SELECT string_agg(coalesce(" + column +
               "::text, '-'), ',' ORDER BY WellID) FROM cust01.tblWell"
               " WHERE PlateID = " +
               std::to_string(plateId) + " AND WellID <= 6");
}

// --- PCR states

TEST(PcrStatusImport, WritesValidStatesListsInvalidAndExportedPlatesInTheFilesLog) {
  // The third number is the plate's Tag. Plate 9102 has Tag 1 and is reported as exported, so its
  // state is not written.
  SeedPlates({{9101, "01PCR001", 0}, {9102, "01PCR002", 1}, {9103, "01PCR003", 0}});
  const auto folder = Folder("pcr-one");
  // Section names, keys and barcodes vary in case on purpose. In plate 1 the value " 3 " is
  // trimmed and stored, while 5, 03 and x are refused; 03 shows that the text must match and not
  // merely its number. WELL5 is absent and WELL6 holds "end", and neither of them is logged.
  const std::string file = Write(folder / "states.pcr",
                                 "[PLATES]\r\nNUM_ROWS=2\r\nnum_cols=3\r\nPLATE1=01PCR001\r\nPLATE2=01pcr002\r\n"
                                 "PLATE3=01PCR003\r\n"
                                 "[PLATE1]\r\nWELL1= 3 \r\nWELL2=5\r\nWELL3=03\r\nWELL4=x\r\nWELL6=end\r\n"
                                 "[plate2]\r\nWELL1=1\r\n"
                                 "[PLATE3]\r\nWELL1=0\r\nWELL2=4\r\nWELL6=2\r\n");
  const DBInfo info = Info();
  BoxScript boxes;
  boxes.Expect("The PCR Status of some wells were not updated.\nFor details, please refer to the log file: \n\n " +
               file + ".log");
  // The result is 1 although a plate and three wells were left alone; the box and the log carry
  // that news.
  EXPECT_EQ(gathrin::ImportPCRFile(&info, file, 0, nullptr), 1);
  EXPECT_EQ(boxes.Shown().at(0).caption, "Import PCR status");
  EXPECT_EQ(Wells(9101, "PCRStateID"), "3,-,-,-,-,-\n");
  EXPECT_EQ(Wells(9102, "PCRStateID"), "-,-,-,-,-,-\n");
  EXPECT_EQ(Wells(9103, "PCRStateID"), "0,4,-,-,-,2\n");
  // The exported plates come first and the invalid values second. Both are listed as the file
  // spells them, so the barcode stays in lower case and 03 keeps its zero.
  EXPECT_EQ(Read(file + ".log"), Crlf("The PCR states of the following wells were not updated\n"
                                      "because the plates were exported to the customer:\n"
                                      "-----------------------------------------------------------\n\n"
                                      "[PLATES]\nPLATE2=01pcr002\n\n\n\n"
                                      "The PCR states of the following wells were not updated\n"
                                      "because the import file contained invalid PCR state values:\n"
                                      "-----------------------------------------------------------\n"
                                      "\n[PLATE1]\nWELL2=5\nWELL3=03\nWELL4=x\n"));
}

TEST(PcrStatusImport, RefusesTheWholeFileForAShortOrUnknownBarcodeBeforeWriting) {
  SeedPlates({{9101, "01PCR001", 0}});
  const auto folder = Folder("pcr-bad");
  const DBInfo info = Info();
  // The first barcode has seven characters, the second has eight but is unknown, and in the third
  // case the numbering begins at PLATE2, which leaves the file without a valid plate.
  struct Case {
    std::string plates, message;
  } cases[] = {
      {"PLATE1=01PCR001\nPLATE2=01PCR00\n",
       "There is no plate with barcode '01PCR00' in the database.\nPlate barcodes should be 8 characters"},
      {"PLATE1=01PCR001\nPLATE2=01PCR999\n",
       "There is no plate with barcode '01PCR999' in the database.\n\nPlease review the file and try again."},
      {"PLATE2=01PCR001\n", "There are no valid plates in the file: \n\n"},
  };
  for (const auto& c : cases) {
    const std::string file = Write(folder / "bad.pcr", "[PLATES]\n" + c.plates + "[PLATE1]\nWELL1=2\n");
    BoxScript boxes;
    boxes.Expect(c.message);
    EXPECT_EQ(gathrin::ImportPCRFile(&info, file, 0, nullptr), 0) << c.plates;
    EXPECT_EQ(boxes.Shown().at(0).caption, "Import Genes");
    // In each case the file also holds a valid state 2 for well 1. In the first two PLATE1 is a
    // known plate as well, so an untouched well there shows that the barcodes are checked before
    // anything is written.
    EXPECT_EQ(Wells(9101, "PCRStateID"), "-,-,-,-,-,-\n");
  }
}

TEST(PcrStatusImport, AFolderCollectsOneLogBlockPerFileThatLeftWellsAloneAndSaysSoOnce) {
  SeedPlates({{9101, "01PCR001", 0}, {9103, "01PCR003", 0}});
  const auto folder = Folder("pcr-folder");
  // A log from an earlier import. Its text must be gone afterwards, which shows that the log is
  // started anew and not appended to.
  Write(folder / "AllPCPFiles.log", "from an earlier import\n");
  // State 7 is refused and state 1 is stored, so this is the one file that earns a block in the
  // shared log.
  Write(folder / "a.pcr", "[PLATES]\nPLATE1=01PCR001\n[PLATE1]\nWELL1=7\nWELL2=1\n");
  Write(folder / "b.PCR", "[PLATES]\nPLATE1=01PCR003\n[PLATE1]\nWELL5=3\n");
  // Has the right format but the wrong extension. Were it imported, well 1 of plate 9103 would
  // hold 4; the dash expected there shows that it was passed over. The upper case extension of
  // b.PCR, in contrast, is accepted.
  Write(folder / "notes.txt", "[PLATES]\nPLATE1=01PCR003\n[PLATE1]\nWELL1=4\n");
  const DBInfo info = Info();
  const std::string log = (folder / "AllPCPFiles.log").string();
  BoxScript boxes;
  boxes.Expect("For details, please refer to the log file: \n\n" + log);
  // The path names one file, yet its whole folder is imported: a.pcr is processed along with
  // b.PCR.
  EXPECT_EQ(gathrin::ImportPCRFolder(&info, (folder / "b.PCR").string()), 1);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Wells(9101, "PCRStateID"), "-,1,-,-,-,-\n");
  EXPECT_EQ(Wells(9103, "PCRStateID"), "-,-,-,-,3,-\n");
  // The block begins with the bare name of the file it belongs to. b.PCR has none because its well
  // was updated.
  EXPECT_EQ(Read(log), Crlf("\n\nFile name: a.pcr\n------------------------------------------------------\n"
                            "The PCR states of the following wells were not updated\n"
                            "because the import file contained invalid PCR state values:\n"
                            "-----------------------------------------------------------\n"
                            "\n[PLATE1]\nWELL1=7\n"));
  // In a folder run the refused wells go to the shared log instead of a log beside each file.
  EXPECT_FALSE(std::filesystem::exists(folder / "a.pcr.log"));
}

// --- Gene sources

TEST(GeneSourceImport, InsertsNewSourcesUpdatesExistingOnesAndStopsAtTheFirstGap) {
  ASSERT_EQ(Psql("DELETE FROM cust01.tblGeneSource WHERE Name LIKE 'gs-%';"
                 "INSERT INTO cust01.tblGeneSource (NumericID, Name, Organism, Notes, Tag)"
                 " VALUES (3001, 'gs-known', 'old organism', 'kept', 1);"),
            0);
  const auto folder = Folder("sources");
  // The second source has its name and its secondary id in quotes, and the comma in "S,2" belongs
  // to the value. There is no SOURCE3, so reading stops there and SOURCE4 is not reached.
  const std::string file =
      Write(folder / "list.src",
            "[SOURCES]\nSOURCE1=gs-new,SEC1,Mus musculus,Female\nSOURCE2=\"gs-known\",\"S,2\",Homo sapiens\n"
            "SOURCE4=gs-never\n");
  const DBInfo info = Info();
  BoxScript boxes;
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kReplaceAll}, [&] { return gathrin::ImportGeneSources(&info, file); }), 1);
  // The existing source takes the new organism but keeps its notes, since the file gives none. Its
  // Tag of 1 does not protect it, unlike the Tag of a gene. The last column checks that the new
  // source was given a positive number.
  EXPECT_EQ(Query("SELECT Name, SecondaryID, Organism, coalesce(Sex, '-'), coalesce(Notes, '-'), NumericID > 0"
                  " FROM cust01.tblGeneSource WHERE Name LIKE 'gs-%' ORDER BY Name"),
            "gs-known|S,2|Homo sapiens|-|kept|t\ngs-new|SEC1|Mus musculus|Female|-|t\n");
}

TEST(GeneSourceImport, ASeventeenFieldSourceEndsTheImportAndKeepsTheEarlierOnes) {
  ASSERT_EQ(Psql("DELETE FROM cust01.tblGeneSource WHERE Name LIKE 'gs-%';"), 0);
  const auto folder = Folder("sources-17");
  // The second source counts seventeen fields with its name. It ends the import, so gs-after is
  // not reached.
  const std::string file =
      Write(folder / "list.src",
            "[SOURCES]\nSOURCE1=gs-first\nSOURCE2=gs-long,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"
            "SOURCE3=gs-after\n");
  const DBInfo info = Info();
  BoxScript boxes;
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kDoNotReplace}, [&] { return gathrin::ImportGeneSources(&info, file); }),
            0);
  // The source before the bad line stays: the sources are written one by one and are not taken
  // back when a later one fails.
  EXPECT_EQ(Query("SELECT string_agg(Name::text, ',' ORDER BY Name) FROM cust01.tblGeneSource WHERE Name LIKE 'gs-%'"),
            "gs-first\n");
}

TEST(GeneSourceImport, PromptAnswersLeaveUpdateOrSwitchThePolicyAndAnEmptyNameIsAlwaysNew) {
  // Sources without a name are deleted as well, because the closing query also selects null names
  // and would otherwise pick up one left by an earlier run.
  ASSERT_EQ(Psql("DELETE FROM cust01.tblGeneSource WHERE Name LIKE 'gs-%' OR Name IS NULL;"
                 "INSERT INTO cust01.tblGeneSource (NumericID, Name, Organism) VALUES"
                 " (3011, 'gs-a', 'old'), (3012, 'gs-b', 'old'), (3013, 'gs-c', 'old');"),
            0);
  const auto folder = Folder("sources-prompt");
  const std::string file = Write(folder / "list.src",
                                 "[SOURCES]\nSOURCE1=gs-a,,new\nSOURCE2=gs-b,,new\nSOURCE3=gs-c,,new\n"
                                 "SOURCE4=,nameless,new\n");
  const DBInfo info = Info();
  BoxScript boxes;
  // The first id answers the choice of policy and the other two answer prompts. No leaves gs-a as
  // it was, and Yes to All updates gs-b and covers gs-c without another prompt. The nameless
  // source does not prompt at all.
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kPromptForReplace, CReplacePromptDlg::kNo, CReplacePromptDlg::kYesToAll},
                        [&] { return gathrin::ImportGeneSources(&info, file); }),
            1);
  EXPECT_EQ(Query("SELECT coalesce(Name, '-'), coalesce(SecondaryID, '-'), Organism FROM cust01.tblGeneSource"
                  " WHERE Name LIKE 'gs-%' OR Name IS NULL ORDER BY Name NULLS LAST"),
            "gs-a|-|old\ngs-b|-|new\ngs-c|-|new\n-|nameless|new\n");
}

// --- Version 2.3 gene files

class GeneFileImport : public ::testing::Test {
 protected:
  // Sets up an open plate 9201, an exported plate 9202 and an open plate 9203, plus one exported
  // gene and one that may be changed. The deletes go by name prefix, so rows that belong to other
  // tests stay.
  void SetUp() override {
    SeedPlates({{9201, "01GEN001", 0}, {9202, "01GEN002", 1}, {9203, "01GEN003", 0}});
    ASSERT_EQ(Psql("DELETE FROM cust01.tblGene WHERE Name LIKE 'g23-%';"
                   "DELETE FROM cust01.tblCloneSource WHERE Name LIKE 'cs23-%';"
                   "DELETE FROM cust01.tblGeneSource WHERE Name LIKE 'gs23-%';"
                   "DELETE FROM kivproduction.tblPlateProdInfo WHERE NumericID IN (9201, 9203);"
                   "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Name) VALUES ('01', 9201, 'x');"
                   "INSERT INTO cust01.tblGene (NumericID, Name, Description, Tag) VALUES"
                   " (8001, 'g23-exported', 'customer data', 1), (8002, 'g23-old', 'old text', 0);"),
              0);
  }
};

TEST_F(GeneFileImport, PlatesGetTheirGenesSourcesAndNamesAndTheLogListsWhatWasLeftAlone) {
  const auto folder = Folder("gen-plates");
  // Unlike the sources, the genes of a plate may have gaps: GENE4 is absent and GENE5 is still
  // read. The fields go by position, so the empty ones have to be kept, and the quoted "new, text"
  // is one description with a comma in it.
  const std::string file =
      Write(folder / "plates.gen",
            "[PLATES]\nNUM_ROWS=2\nNUM_COLS=3\nPLATE1=01GEN001\nPLATE2=01GEN002\nPLATE3=01GEN003\nPLATE5=01GEN001\n"
            "[PLATENAMES]\nPLATE1=First plate\nPLATE3=Third\n"
            "[PLATE1]\nGENE1=\"g23-new\",ACC1,C1,cs23-acme,a new gene,,,,,,,gs23-liver\n"
            "GENE2=g23-exported,ACC9\nGENE3=g23-new,ignored\nGENE5=\"g23-old\",,,,\"new, text\"\n"
            "[PLATE2]\nGENE1=g23-never\n"
            "[PLATE3]\nGENE1=g23-new\nGENE2=g23-third,,,cs23-acme\n");
  const DBInfo info = Info();
  ChooserScript chooser;
  chooser.Expect("Open", file);
  BoxScript boxes;
  // The box about the log comes before the one that reports completion, and both appear in the
  // same run. Genes left alone do not turn the result of 1 into a failure.
  boxes.Expect("One or more genes were not imported.\nFor details, please refer to the log file: \n\n " + file +
               ".log");
  boxes.Expect("Gene import is complete.");
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kReplaceAll}, [&] { return gathrin::ImportGenFilePlates(&info); }), 1);
  ASSERT_EQ(chooser.Shown().size(), 1u);
  EXPECT_EQ(chooser.Shown()[0].request.filter, "Gene File (*.gen)|*.gen|All Files (*.*)|*.*|");

  // One new gene for both wells of plate 1; the later plate finds it.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblGene WHERE Name = 'g23-new'"), "1\n");
  // Plate 3 replaced its data: the fields it names, and both sources (it names none).
  EXPECT_EQ(
      Query("SELECT g.AccessionNum, g.CloneId, g.Description, coalesce(g.CloneSrcID, -1), coalesce(g.SourceID, -1)"
            " FROM cust01.tblGene g WHERE g.Name = 'g23-new'"),
      "ACC1|C1|a new gene|-1|-1\n");
  EXPECT_EQ(Query("SELECT c.Name FROM cust01.tblGene g JOIN cust01.tblCloneSource c ON c.NumericID = g.CloneSrcID"
                  " WHERE g.Name = 'g23-third'"),
            "cs23-acme\n");
  // The clone source is named on plates 1 and 3 but is created once; the second mention finds the
  // row made by the first.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblCloneSource WHERE Name = 'cs23-acme'"), "1\n");
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblGeneSource WHERE Name = 'gs23-liver' AND NumericID > 0"), "1\n");
  // The well number is the number of the GENE key, so well 4 has no row. Well 2 does get the
  // exported gene: the export protects the gene's own data, not its use on an open plate.
  EXPECT_EQ(Query("SELECT w.WellID, g.Name FROM cust01.tblWell w JOIN cust01.tblGene g ON g.NumericID = w.GeneID"
                  " WHERE w.PlateID = 9201 ORDER BY w.WellID"),
            "1|g23-new\n2|g23-exported\n3|g23-new\n5|g23-old\n");
  // Gene 8001 keeps its description and is not given ACC9. Gene 8002 takes the new text, and its
  // empty accession field leaves the column null.
  EXPECT_EQ(Query("SELECT Description, coalesce(AccessionNum, '-') FROM cust01.tblGene WHERE NumericID IN (8001, 8002)"
                  " ORDER BY NumericID"),
            "customer data|-\nnew, text|-\n");
  // An exported plate is skipped as a whole, so its wells stay empty and g23-never is not assigned
  // to them.
  EXPECT_EQ(Wells(9202, "GeneID"), "-,-,-,-,-,-\n");
  EXPECT_EQ(Query("SELECT string_agg(Name::text, ',' ORDER BY NumericID) FROM cust01.tblPlate"
                  " WHERE NumericID BETWEEN 9201 AND 9203"),
            "First plate,old,Third\n");
  // The new plate name is also written to the production table, where plate 9201 has a row. Plate
  // 9203 has none and is renamed all the same.
  EXPECT_EQ(Query("SELECT Name FROM kivproduction.tblPlateProdInfo WHERE NumericID = 9201"), "First plate\n");
  // Exported plates come first, then exported genes under the section of their plate. The lines of
  // dashes under the headings are 51 and 49 characters long.
  EXPECT_EQ(Read(file + ".log"), Crlf("The genes of the following plates were not imported\n"
                                      "because the plates were exported to the customer:\n" +
                                      std::string(51, '-') +
                                      "\n\n[PLATES]\nPLATE2=01GEN002\n\n\n\n"
                                      "The data of the following genes were not imported\n"
                                      "because the genes were exported to the customer:\n" +
                                      std::string(49, '-') + "\n\n[PLATE1]\nGENE2=g23-exported\n"));
}

TEST_F(GeneFileImport, NoToAllLastsForTheRestOfThePlateOnly) {
  const auto folder = Folder("gen-prompt");
  // The same existing gene is named three times with a different accession number each time, so
  // the number that ends up in the table tells which of the answers took effect.
  const std::string file = Write(folder / "prompt.gen",
                                 "[PLATES]\nNUM_ROWS=1\nNUM_COLS=2\nPLATE1=01GEN001\nPLATE2=01GEN003\n"
                                 "[PLATE1]\nGENE1=g23-old,A1\nGENE2=g23-old,A2\n[PLATE2]\nGENE1=g23-old,A3\n");
  const DBInfo info = Info();
  ChooserScript chooser;
  chooser.Expect("Open", file);
  BoxScript boxes;
  boxes.Expect("Gene import is complete.");
  // No to All answers the first gene of plate 1 and silences the second. Plate 2 prompts again,
  // and Yes stores A3. The three ids are thus one policy and two prompts for three mentions.
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kPromptForReplace, CReplacePromptDlg::kNoToAll, CReplacePromptDlg::kYes},
                        [&] { return gathrin::ImportGenFilePlates(&info); }),
            1);
  EXPECT_EQ(Query("SELECT AccessionNum FROM cust01.tblGene WHERE NumericID = 8002"), "A3\n");
  // Refusing to replace the gene's data does not stop the assignment: both wells of plate 9201 and
  // the one of plate 9203 point to gene 8002.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblWell WHERE GeneID = 8002 AND PlateID IN (9201, 9203)"), "3\n");
}

TEST_F(GeneFileImport, AGenesOnlyFileWithAnUnmatchedQuoteWritesNothing) {
  const auto folder = Folder("gen-genes");
  // The first line is valid. It has to stay unwritten too, so the lines must be checked before the
  // first gene is stored.
  const std::string file = Write(folder / "genes.gen", "[GENES]\nGENE1=g23-fine,ACC\nGENE2=\"g23-broken,x,\n");
  const DBInfo info = Info();
  ChooserScript chooser;
  chooser.Expect("Open", file);
  BoxScript boxes;
  boxes.Expect("Incorrect string format for Gene\n\nGene String: \"g23-broken,x,\n\n(Unmatched quote string.)");
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kReplaceAll}, [&] { return gathrin::ImportGenFileGenes(&info); }), 0);
  // The two genes are the ones from SetUp; a third would mean that g23-fine had been stored before
  // the bad line was found.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblGene WHERE Name LIKE 'g23-%'"), "2\n");
}

TEST_F(GeneFileImport, AGenesOnlyFileCreatesAndUpdatesGenesWithoutTouchingWells) {
  const auto folder = Folder("gen-genes-ok");
  // Holds one gene of each kind: a new one, one that may be changed and an exported one. With no
  // plates in the file, a [GENES] section takes the place of the plate sections.
  const std::string file =
      Write(folder / "genes.gen", "[GENES]\nGENE1=g23-fresh,ACC7\nGENE2=g23-old,ACC8\nGENE3=g23-exported,ACC9\n");
  const DBInfo info = Info();
  ChooserScript chooser;
  chooser.Expect("Open", file);
  BoxScript boxes;
  boxes.Expect("One or more genes were not imported.\nPlease refer to the log file \n\n " + file +
               ".log \n\n for details.");
  boxes.Expect("Gene import is complete.");
  EXPECT_EQ(WithDialogs({CReplaceOptionsDlg::kReplaceAll}, [&] { return gathrin::ImportGenFileGenes(&info); }), 1);
  EXPECT_EQ(Query("SELECT Name, AccessionNum FROM cust01.tblGene WHERE Name IN ('g23-fresh', 'g23-old') ORDER BY Name"),
            "g23-fresh|ACC7\ng23-old|ACC8\n");
  // With no plate to name, the refused gene is listed under [GENES], with its key and name but
  // without the fields that followed.
  EXPECT_EQ(Read(file + ".log"), Crlf("The data of the following genes were not imported\n"
                                      "because the genes were exported to the customer:\n" +
                                      std::string(49, '-') + "\n\n[GENES]\nGENE3=g23-exported\n"));
}

// --- Plate import file

class PlateFileImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied for each test, so the check that no Import folder appears below it cannot be upset
    // by an earlier run.
    client_ = Folder("client");
    platform::HKEY key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                                       platform::KEY_ALL_ACCESS, &key),
              0);
    platform::RegSetStringValue(key, "ClientPath", client_.string());
    platform::RegCloseKey(key);
    // The tags are 0, 2 and 1. Here Tag 2 is the one that stops an import: the first test expects
    // plate 9302 to stay untouched and plate 9303, with Tag 1, to take its gene.
    SeedPlates({{9301, "01PLT001", 0}, {9302, "01PLT002", 2}, {9303, "01PLT003", 1}});
    // The wells are given gene 777777, which no gene seeded here has. A well that was not touched
    // can then be told from one that was blanked, shown as a dash, and from one that received a
    // gene. The name with an apostrophe checks the quoting.
    ASSERT_EQ(
        Psql("DELETE FROM cust01.tblGene WHERE CloneID LIKE 'pc%';"
             "DELETE FROM cust01.tblCloneSource WHERE NumericID IN (701, 702);"
             "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (701, 'Acme'), (702, 'O''Hare');"
             "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID) VALUES (8101, 'known', 'pc1', 701);"
             "UPDATE cust01.tblWell SET GeneID = 777777 WHERE PlateID IN (9301, 9302, 9303);"),
        0);
  }
  // The logs go below the data root, not into the client folder.
  static std::filesystem::path ImportFolder() { return platform::ArrabelRoot() / "data" / "Import"; }
  // Joins the base name and the extension, which must bring its own dot: "skip" and ".log" give
  // skip.log in the import folder.
  std::string Log(const std::string& base, const char* extension) {
    return (ImportFolder() / (base + extension)).string();
  }
  std::filesystem::path client_;
};

TEST_F(PlateFileImport, AssignsCreatesAndRejectsLinesWithExactLogAndErrorFiles) {
  const auto folder = Folder("plt");
  // Lower case barcodes and rows are accepted, and spaces after the source are dropped. Clone 0
  // gives gene 0, and a line that ends after the column clears the well. On a plate seeded without
  // a format, row b and column 3 give well 12 + 3 = 15.
  const std::string file = Write(folder / "assign.v1.plt",
                                 "Barcode\tRow\tColumn\tClone\tSource\r\n"
                                 "01PLT001\tA\t1\tpc1\tAcme\r\n"
                                 "01plt001\tb\t3\tpc2\tAcme  \r\n"
                                 "01PLT01\tA\t2\tpc1\tAcme\r\n"
                                 "01PLT001\tA\t2\t0\tblank\r\n"
                                 "01PLT001\tA\t3\r\n"
                                 "\r\n"
                                 "01PLT009\tA\t4\tpc1\tAcme\r\n"
                                 "01PLT001\tA\t97\tpc1\tAcme\r\n"
                                 "01PLT001\tA\t5\tpc3\tNobody\r\n"
                                 "01PLT001\tA\t6\tpc2\tAcme\r\n"
                                 "01PLT002\tA\t1\tpc1\tAcme\r\n"
                                 "01PLT003\tA\t1\tpc4\tO'Hare\r\n");
  const DBInfo info = Info();
  BoxScript boxes;
  boxes.Expect(
      "Plate Import Complete.\nGenes 2 were added to the Gene Database.\n\nWould you like to view the log file?",
      platform::IDNO);
  boxes.Expect("Some errors where detected during import.\n\nWould you like to view the error log?", platform::IDNO);
  {
    // The files are compared while the import object still exists, so Run must have finished
    // writing them by the time it returns.
    CPlateGeneImport import(&info, file, CPlateGeneImport::kCreateNewGenes);
    EXPECT_EQ(import.Run(), 1);
    // Twelve of the thirteen lines in the file are counted.
    EXPECT_EQ(import.Range(), 12);
    EXPECT_EQ(import.Summary(), "Database error getting gene ID\n");
    // A refused line says which columns a line must hold.
    const std::string wanted =
        " (A line holds five fields separated by TABs: plate barcode of 8 characters, row letter, column 1 to 96,"
        " clone id, clone source name.)";
    // The file is called assign.v1.plt, but its logs are named assign: the name is cut at the
    // first dot. A line that breaks the format gets the hint about the five fields, while an
    // unknown plate or clone source gets a reason of its own. The line for plate 9302 is not
    // listed as an error.
    EXPECT_EQ(Read(Log("assign", ".err")), Crlf("01PLT01\tA\t2\tpc1\tAcme\t(Not Valid Data in line.)" + wanted +
                                                "\n"
                                                "01PLT009\tA\t4\tpc1\tAcme\t(Plate Barcode \"01PLT009\" Not found)\n"
                                                "01PLT001\tA\t97\tpc1\tAcme\t(Not Valid Data in line.)" +
                                                wanted +
                                                "\n"
                                                "01PLT001\tA\t5\tpc3\tNobody\t(Can't get GENEID from database.)\n"));
    // Under this policy the log lists the genes that were created. pc2 stands there once although
    // two wells use it, which agrees with the count of 2 in the box.
    EXPECT_EQ(Read(Log("assign", ".log")), Crlf("pc2\tAcme\npc4\tO'Hare\n"));
  }
  EXPECT_EQ(boxes.Shown().at(0).caption, "Import Plate Gene Assignments");
  // Gene 0 (the blank gene another test may add) is shown by its id.
  EXPECT_EQ(Query("SELECT w.WellID, coalesce(g.Name, w.GeneID::text, '-') FROM cust01.tblWell w"
                  " LEFT JOIN cust01.tblGene g ON g.NumericID = w.GeneID AND w.GeneID <> 0 WHERE w.PlateID = 9301"
                  " AND w.WellID IN (1, 2, 3, 5, 6, 15) ORDER BY w.WellID"),
            "1|known\n2|0\n3|-\n5|777777\n6|{pc2:AC}\n15|{pc2:AC}\n");
  // The second line with pc2 finds the gene made by the first, although both come from the same
  // file.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblGene WHERE CloneID = 'pc2'"), "1\n");
  EXPECT_EQ(Wells(9302, "GeneID"), "777777,777777,777777,777777,777777,777777\n");
  // A created gene is named after its clone and the first two characters of its source in upper
  // case: Acme gives AC, and O'Hare gives the letter O and the apostrophe.
  EXPECT_EQ(Query("SELECT g.Name FROM cust01.tblWell w JOIN cust01.tblGene g ON g.NumericID = w.GeneID"
                  " WHERE w.PlateID = 9303 AND w.WellID = 1"),
            "{pc4:O'}\n");
}

TEST_F(PlateFileImport, WellsFollowThePlatesFormatAndPositionsOffThePlateOrWithoutAWellAreLogged) {
  // A 384-well plate with all its wells, and a 96-well plate without well 50.
  // A well named twice keeps its later line's gene.
  ASSERT_EQ(Psql("DELETE FROM cust01.tblWell WHERE PlateID IN (9304, 9305);"
                 "DELETE FROM cust01.tblPlate WHERE NumericID IN (9304, 9305);"
                 "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Tag, NumWells) VALUES"
                 " (9304, '01PLT004', 'big', 0, 384), (9305, '01PLT005', 'small', 0, 96);"
                 "INSERT INTO cust01.tblWell (PlateID, WellID) SELECT 9304, w FROM generate_series(1, 384) w;"
                 "INSERT INTO cust01.tblWell (PlateID, WellID) SELECT 9305, w FROM generate_series(1, 96) w"
                 " WHERE w <> 50;"),
            0);
  const auto folder = Folder("plt-format");
  // A well's number is the rows above it times the columns, plus the column. A 96-well plate has
  // 12 columns: H12 is 7 * 12 + 12 = 96, and E2 is 4 * 12 + 2 = 50, the well left out. A 384-well
  // plate has 24: B1 is 25, and P23 is 15 * 24 + 23 = 383.
  const std::string file = Write(folder / "format.plt",
                                 "01PLT005\tA\t13\tpc1\tAcme\n"
                                 "01PLT005\tH\t12\tpc1\tAcme\n"
                                 "01PLT005\tI\t1\tpc1\tAcme\n"
                                 "01PLT005\tE\t2\tpc1\tAcme\n"
                                 "01PLT004\tB\t1\t\t\n"
                                 "01PLT004\tB\t1\tpc1\tAcme\n"
                                 "01PLT004\tP\t23\tpc1\tAcme\n"
                                 "01PLT004\tP\t23\t\t\n"
                                 "01PLT004\ta\t24\tpc1\tAcme\n"
                                 "01PLT004\tP\t24\tpc1\tAcme\n"
                                 "01PLT004\tA\t25\tpc1\tAcme\n"
                                 "01PLT004\tQ\t1\tpc1\tAcme\n");
  const DBInfo info = Info();
  BoxScript boxes;
  // The one question is about the errors. Clone pc1 already has its gene, so nothing was created
  // and there is no log to offer.
  boxes.Expect("Some errors where detected during import.\n\nWould you like to view the error log?", platform::IDNO);
  {
    CPlateGeneImport import(&info, file, CPlateGeneImport::kCreateNewGenes);
    EXPECT_EQ(import.Run(), 1);
    // The range is checked against the format of the plate the line names, so A13 is refused on
    // the small plate while column 24 is fine on the big one. E2 lies within the format, but its
    // well does not exist, hence the different reason.
    EXPECT_EQ(Read(Log("format", ".err")), Crlf("01PLT005\tA\t13\tpc1\tAcme\t(Well A13 is not on a 96-well plate.)\n"
                                                "01PLT005\tI\t1\tpc1\tAcme\t(Well I1 is not on a 96-well plate.)\n"
                                                "01PLT005\tE\t2\tpc1\tAcme\t(Well E2 not found on plate.)\n"
                                                "01PLT004\tA\t25\tpc1\tAcme\t(Well A25 is not on a 384-well plate.)\n"
                                                "01PLT004\tQ\t1\tpc1\tAcme\t(Well Q1 is not on a 384-well plate.)\n"));
  }
  // B1 of the big plate is blank in its first line and has pc1 in the second, so well 25 is in the
  // list.
  EXPECT_EQ(Query("SELECT PlateID, WellID FROM cust01.tblWell WHERE GeneID = 8101 AND PlateID IN (9304, 9305)"
                  " ORDER BY PlateID, WellID"),
            "9304|24\n9304|25\n9304|384\n9305|96\n");
  // The reverse case: P23 is given pc1 first and a blank line later, and the blank one wins.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblWell WHERE PlateID = 9304 AND WellID = 383 AND GeneID IS NULL"),
            "1\n");
}

TEST_F(PlateFileImport, SkippingNewGenesLeavesTheirWellsAndAsksAboutTheLogOnly) {
  const auto folder = Folder("plt-skip");
  const std::string file =
      Write(folder / "skip.plt", "01PLT001\tA\t1\tpc1\tAcme\n01PLT001\tA\t2\tpc9\tAcme\n01PLT001\tA\t3\tpc8\tAcme\n");
  const DBInfo info = Info();
  BoxScript boxes;
  // The message says how many were skipped: the two clones without a gene.
  boxes.Expect(
      "Plate Import Complete.\nGenes were skipped because they were not found in the Gene Database.\n"
      "2 gene(s) were skipped.\n\nWould you like to view the log file?",
      platform::IDNO);
  {
    // Clone pc1 has a gene and is assigned; pc9 and pc8 have none and are passed over under this
    // policy instead of being created.
    CPlateGeneImport import(&info, file, CPlateGeneImport::kSkipNewGenes);
    EXPECT_EQ(import.Run(), 1);
    EXPECT_EQ(import.Range(), 3);
  }
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Plate Import Complete.\nGenes were skipped because they were not found in the Gene Database.\n"
            "2 gene(s) were skipped.\n\nWould you like to view the log file?");
  // Skipped lines leave the wells with the gene they had; they are not blanked.
  EXPECT_EQ(Wells(9301, "GeneID"), "8101,777777,777777,777777,777777,777777\n");
  // Under the skip policy the same log lists the clones that were passed over, where the create
  // policy lists the genes it made.
  EXPECT_EQ(Read(Log("skip", ".log")), Crlf("pc9\tAcme\npc8\tAcme\n"));
  // A skipped gene does not count as an error, so there is no error file and no second question.
  EXPECT_FALSE(std::filesystem::exists(Log("skip", ".err")));
}

// A cancel says how many wells got their gene before it; under the skip
// policy the log question also says how many genes were skipped. The
// counts are read back from the wells and the log.
TEST_F(PlateFileImport, ACancelSaysHowManyWellsWereUpdatedBeforeIt) {
  struct Case {
    const char* name;
    int policy;
    bool skipFirst;    // the first line's clone has no gene
    std::string tail;  // after the count of wells
  };
  const Case cases[] = {
      {"clean", CPlateGeneImport::kCreateNewGenes, false, ""},
      {"skip", CPlateGeneImport::kSkipNewGenes, true,
       "Genes were skipped because they were not found in the Gene Database.\n"
       "1 gene(s) were skipped.\n\nWould you like to view the log file?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same plate, so the wells are reset first; otherwise the count of the
    // second case would include wells filled by the first.
    ASSERT_EQ(Psql("UPDATE cust01.tblWell SET GeneID = 777777 WHERE PlateID = 9301"), 0);
    std::string lines = c.skipFirst ? "01PLT001\tB\t4\tpc9\tAcme\n" : "";
    // Twelve lines, one for each well of row A, so the count of wells with gene 8101 equals the
    // count of lines that took effect. In the skip case a line for B4 comes first and adds nothing
    // to that count.
    for (int column = 1; column <= 12; ++column) lines += "01PLT001\tA\t" + std::to_string(column) + "\tpc1\tAcme\n";
    const std::string file = Write(Folder(std::string("plt-cancel-") + c.name) / (std::string(c.name) + ".plt"), lines);
    const DBInfo info = Info();
    BoxScript boxes;
    // This is just the beginning of the message, because the number in it is not known in advance.
    // The full text is compared after the run.
    boxes.Expect("Plate Import Canceld.\n", platform::IDNO);
    {
      CPlateGeneImport import(&info, file, c.policy);
      // An interval of 0 makes the timer fire whenever the event loop has nothing else to do, so
      // the cancel is clicked while the import is in progress and lets events through.
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&import] {
        // Waiting for position 3 lets at least one well be written, even when the first line is a
        // skipped one. The test of the flag avoids a second click while the import is winding
        // down.
        if (import.Position() >= 3 && !import.CancelFlag())
          arrabel::testing::ClickOn(import, gathrin::CImportProgressDlg::kCancelButton);
      });
      watch.start(0);
      // A cancelled run still returns 1; the message, not the result, tells that it was cut short.
      EXPECT_EQ(import.Run(), 1);
      watch.stop();
    }
    const std::string updated = Query("SELECT count(*) FROM cust01.tblWell WHERE PlateID = 9301 AND GeneID = 8101");
    // An empty string would make stoi throw. The newline that ends the query's output does no
    // harm, as stoi stops at the first character that is not a digit.
    ASSERT_FALSE(updated.empty());
    const int wells = std::stoi(updated);
    // Where exactly the cancel takes hold depends on timing, so a range is checked here and the
    // message is compared with the number found in the table.
    EXPECT_GE(wells, 1);
    EXPECT_LT(wells, 12);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Plate Import Canceld.\n" + std::to_string(wells) +
                                         " well(s) were updated before the cancel.\n" + c.tail);
    EXPECT_EQ(boxes.Shown()[0].caption, "Import Plate Gene Assignments");
  }
}

TEST_F(PlateFileImport, ACleanRunDeletesBothFilesAndEndsWithoutAMessage) {
  const auto folder = Folder("plt-clean");
  const std::string file = Write(folder / "clean.plt", "01PLT001\tA\t1\tpc1\tAcme\n");
  const DBInfo info = Info();
  BoxScript boxes;
  {
    CPlateGeneImport import(&info, file, CPlateGeneImport::kCreateNewGenes);
    EXPECT_EQ(import.Run(), 1);
  }
  // The clone has its gene already, so nothing was created or refused. With nothing to report no
  // question is asked, and neither file is left behind once the import object is gone.
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_FALSE(std::filesystem::exists(Log("clean", ".log")));
  EXPECT_FALSE(std::filesystem::exists(Log("clean", ".err")));
}

TEST_F(PlateFileImport, AFileThatDoesNotOpenReadsNoLineAndSaysSo) {
  const DBInfo info = Info();
  const std::string missing = (client_ / "missing.plt").string();
  BoxScript boxes;
  // The path lies in the client folder that SetUp has just emptied, so the file cannot be there.
  // This is the one message, and the result is 0 instead of the 1 that a run with refused lines
  // gives.
  boxes.Expect("Can not open File:\n" + missing);
  {
    CPlateGeneImport import(&info, missing, CPlateGeneImport::kCreateNewGenes);
    EXPECT_EQ(import.Run(), 0);
  }
}

// --- Plate Import Wizard

TEST_F(PlateFileImport, TheMethodStepOpensOnTheWizardChoiceLabelsOkByChoiceAndMakesTheImportFolder) {
  // Removed first, so that finding the folder at the end proves that the step created it.
  std::filesystem::remove_all(ImportFolder());
  // The clicks are made in order, then the button is pressed. The third case switches to the gene
  // file and back, so the label must return to Next. The fourth shows that Cancel gives its own
  // result whatever is selected.
  struct Case {
    std::vector<int> clicks;
    int button;
    std::string okText;
    int result;
  } cases[] = {
      {{}, platform::IDOK, "&Next >", CPlateImportMethodDlg::kResultPlateImportFile},
      {{CPlateImportMethodDlg::kGeneFile}, platform::IDOK, "&Finish", CPlateImportMethodDlg::kResultGeneFile},
      {{CPlateImportMethodDlg::kGeneFile, CPlateImportMethodDlg::kPlateImportWizard},
       platform::IDOK,
       "&Next >",
       CPlateImportMethodDlg::kResultPlateImportFile},
      {{CPlateImportMethodDlg::kGeneFile}, platform::IDCANCEL, "&Finish", platform::IDCANCEL},
  };
  for (const auto& c : cases) {
    CPlateImportMethodDlg step;
    std::string okText;
    int checkedAtStart = 0;
    const int result = RunModal<CPlateImportMethodDlg>(step, [&](CPlateImportMethodDlg& d) {
      // Read before the first click, since it is the preselected choice that matters. The button's
      // label is likewise read before the last click, which closes the step.
      checkedAtStart =
          d.GetCheckedRadioButton(CPlateImportMethodDlg::kPlateImportWizard, CPlateImportMethodDlg::kGeneFile);
      for (int id : c.clicks) EXPECT_TRUE(arrabel::testing::ClickOn(d, id));
      okText = d.ItemText(platform::IDOK);
      // If the click is refused the step is ended by hand; otherwise DoModal would not return.
      if (!arrabel::testing::ClickOn(d, c.button)) d.EndDialog(platform::IDCANCEL);
    });
    EXPECT_EQ(checkedAtStart, CPlateImportMethodDlg::kPlateImportWizard);
    EXPECT_EQ(okText, c.okText);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(step.Title(), "Plate Import Wizard - Step 1");
  }
  EXPECT_TRUE(std::filesystem::is_directory(ImportFolder()));
  EXPECT_FALSE(std::filesystem::exists(client_ / "Import"));
}

TEST_F(PlateFileImport, TheFileStepEnablesTheActionsOnlyWithAChosenFileAndRunsTheImport) {
  const auto folder = Folder("wizard");
  const std::string file = Write(folder / "wizard.plt", "01PLT001\tA\t4\tpc1\tAcme\n");
  const DBInfo info = Info();
  ChooserScript chooser;
  // The chooser is used three times: a file, a cancel and the file again. The cancel in the middle
  // shows what becomes of a file that was chosen before.
  chooser.Expect("Select Plate Import File", file)
      .ExpectCancel("Select Plate Import File")
      .Expect("Select Plate Import File", file);
  BoxScript boxes;
  CPlateImportFileDlg step(&info);
  std::vector<std::pair<std::string, bool>> seen;
  const int result = RunModal<CPlateImportFileDlg>(step, [&](CPlateImportFileDlg& d) {
    // Records the path together with whether both action buttons are enabled. It is taken once
    // before the first Browse and once after each of the three, which makes four entries.
    auto look = [&] {
      seen.emplace_back(
          d.ItemText(CPlateImportFileDlg::kPath),
          d.IsItemEnabled(CPlateImportFileDlg::kCreateNewGenes) && d.IsItemEnabled(CPlateImportFileDlg::kSkipNewGenes));
    };
    look();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(arrabel::testing::ClickOn(d, CPlateImportFileDlg::kBrowse));
      look();
    }
    // Choosing an action runs the import from within the step, so by the time DoModal returns the
    // wells have been written.
    if (!arrabel::testing::ClickOn(d, CPlateImportFileDlg::kSkipNewGenes)) d.EndDialog(platform::IDCANCEL);
  });
  EXPECT_EQ(result, 1);
  // Cancelling the chooser clears the path and disables the actions again; the earlier choice is
  // not kept.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"", false}, {file, true}, {"", false}, {file, true}}));
  EXPECT_EQ(step.Policy(), CPlateGeneImport::kSkipNewGenes);
  ASSERT_EQ(chooser.Shown().size(), 3u);
  const auto request = chooser.Shown()[0].request;
  EXPECT_EQ(request.filter,
            "Plate Import Data Files (*.plt)|*.plt|Text Files - Tab delimited (*.txt)|*.txt|All Files (*.*)|*.*||");
  EXPECT_EQ(request.defaultExtension, "plt");
  EXPECT_EQ(request.fileName, "*.plt");
  // Row A, column 4 is well 4, and clone pc1 is gene 8101. The other wells keep their marker.
  EXPECT_EQ(Wells(9301, "GeneID"), "777777,777777,777777,8101,777777,777777\n");
}

TEST_F(PlateFileImport, TheWizardReportsOneUnlessTheMethodStepIsCancelled) {
  const DBInfo info = Info();
  // OK in the first step leads on to the file step, which is then cancelled. The wizard still
  // reports 1, although nothing was imported.
  EXPECT_EQ(WithDialogs({platform::IDOK, CPlateImportFileDlg::kCancelButton},
                        [&] { return gathrin::RunPlateImportWizard(&info); }),
            1);
  EXPECT_EQ(WithDialogs({platform::IDCANCEL}, [&] { return gathrin::RunPlateImportWizard(&info); }), 0);
  // The version 2.3 choice runs the gene file import, whose chooser is cancelled here.
  ChooserScript chooser;
  chooser.ExpectCancel("Open");
  // Both ids go to the first step: the radio button, then OK. Neither the file step nor the choice
  // of a replace policy appears, and the cancelled chooser does not change the result of 1.
  EXPECT_EQ(WithDialogs({CPlateImportMethodDlg::kGeneFile, platform::IDOK},
                        [&] { return gathrin::RunPlateImportWizard(&info); }),
            1);
}

}  // namespace
