// The design-plate and gene-layout readers and writers, and the copy of
// design genes onto batch plates, on the test database; questions answered
// by the responder.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/panelry/genes/Genes.h"
#include "dialogs/tests/designs/DesignsFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using designs_test::Copy;
using designs_test::DataFile;
using designs_test::DesignsDb;
using designs_test::DesignTables;
using designs_test::ReadFile;
using designs_test::Sql;
using designs_test::WorkFolder;

// Reads the grid position an import gave to one well of one design, as text. The key is design,
// plate index and well, so a plate used by two designs has a separate location in each. Wells are
// numbered along the rows of a 12-column plate: A1 is 1, A12 is 12, B1 is 13.
std::string Location(int design, int plateIndex, int wellId) {
  return Sql("SELECT Location FROM cust01.tblKivDesignElements WHERE DesignID = " + std::to_string(design) +
             " AND PlateIndex = " + std::to_string(plateIndex) + " AND GDWellID = " + std::to_string(wellId));
}

using DesignFiles = DesignsDb;

// The design asks for 50 x 50 spots per tip, which is too few for the file, so the import has to
// propose a larger grid and store it once the user agrees. The last argument of Import picks the
// reader: false for design plates, true for a gene layout.
TEST_F(DesignFiles, A106PlateFourTipDesignGetsItsGeometryAfterYesAndEveryElementItsTipLocation) {
  designs_test::AddDesign(5, "Liver Set", "LS", "4", "50", "50");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(5));
  BoxScript boxes;
  // 106 plates of 96 wells are 10176 elements, 2544 for each of the 4 tips. 50 x 50 holds only
  // 2500, while 51 x 50 holds 2550, so one more row is enough.
  boxes.Expect("Arrabel computes 51 x 50\nUser requested 50 x 50", platform::IDYES);
  ASSERT_TRUE(Import(design, Copy("plates106.dsg"), false));
  // The accepted size has to reach the record in memory as well as the table row checked next,
  // since callers go on using the loaded design.
  EXPECT_EQ(design.RowsPerSubArray, "51");
  EXPECT_EQ(design.ColsPerSubArray, "50");
  EXPECT_EQ(Sql("SELECT NumElements || ' ' || RowsperSubArray || 'x' || ColsperSubArray || ' ' || TipRows || 'x' || "
                "TipCols FROM cust01.tblKivDesign WHERE NumericID = 5"),
            "10176 51x50 2x2");
  // Spots in one tip's block. Four tips pick up a 2 x 2 group of wells at once, so neighbouring
  // wells land in different blocks: A1 at 1, A2 at 2551, B1 at 5101, B2 at 7651. A3 belongs to the
  // first tip's second pick and gets 2. The highest location is therefore 3 * 2550 + 2544 = 10194.
  const int rc = 51 * 50;
  struct Well {
    const char* name;
    int wellId;
    int location;
  } wells[] = {{"A1", 1, 1}, {"A2", 2, rc + 1}, {"B1", 13, 2 * rc + 1}, {"B2", 14, 3 * rc + 1}, {"A3", 3, 2}};
  for (const Well& w : wells) EXPECT_EQ(Location(5, 1, w.wellId), std::to_string(w.location)) << w.name;
  // Each tip fills 2544 of its 2550 spots, every location once.
  EXPECT_EQ(Sql("SELECT count(DISTINCT Location) || ' ' || min(Location) || ' ' || max(Location) FROM "
                "cust01.tblKivDesignElements WHERE DesignID = 5"),
            "10176 1 10194");
  // The plate type named after the design was created on the way, while the
  // import's transaction held the counter row.
  EXPECT_EQ(Sql("SELECT pt.Name FROM cust01.tblKivDesign d JOIN cust01.tblPlateType pt ON pt.NumericID = "
                "d.PlateTypeID WHERE d.NumericID = 5"),
            "Liver Set");
  EXPECT_EQ(Sql("SELECT count(*) || ' ' || min(NumClones) FROM cust01.tblKivDesignPlate"), "106 3");
}

// With 16 tips the locations simply run on through the plates, unlike the interleaved four-tip
// case. The second half imports the same plates into another design, which must share the stored
// plates and wells and add only its own elements.
TEST_F(DesignFiles, SixteenTipsLayPlatesOneAfterTheOtherAndAKnownPlateKeepsItsWells) {
  designs_test::AddDesign(6, "Kidney", "K", "16");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(6));
  ASSERT_TRUE(Import(design, Copy("plates2.dsg"), false));
  // Plate 1 takes locations 1 to 96, so the first well of plate 2 follows at 97.
  EXPECT_EQ(Location(6, 2, 1), "97");
  EXPECT_EQ(Location(6, 1, 96), "96");
  // Two plates give 192 elements, 12 for each of 16 tips, which fit exactly in 4 x 3.
  EXPECT_EQ(Sql("SELECT RowsperSubArray || 'x' || ColsperSubArray FROM cust01.tblKivDesign WHERE NumericID = 6"),
            "4x3");
  // A second design on the same plates: no new plates or wells, a gene kept.
  Sql("UPDATE cust01.tblKivDesignWell SET GeneID = 501 WHERE GDWellID = 5");
  designs_test::AddDesign(8, "Kidney Two", "K2", "16");
  panelry::CKivDesign second;
  ASSERT_TRUE(second.Load(8));
  ASSERT_TRUE(Import(second, Copy("plates2.dsg"), false));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivDesignPlate"), "2");
  // Still 2 * 96 wells. The update above matched well 5 on both plates, hence two genes, and both
  // must survive the second import.
  EXPECT_EQ(Sql("SELECT count(*) || ' ' || count(GeneID) FROM cust01.tblKivDesignWell"), "192 2");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivDesignElements WHERE DesignID = 8"), "192");
}

// A good import comes first so that the tables hold rows a failed import could damage. The bad
// file must then leave the snapshot unchanged, even where some of its lines could have been
// stored.
TEST_F(DesignFiles, ABadDesignPlateFileListsEveryErrorAndLeavesTheDatabaseAsItWas) {
  designs_test::AddDesign(6, "Kidney", "K", "4");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(6));
  ASSERT_TRUE(Import(design, Copy("plates2.dsg"), false));
  const std::string before = DesignTables();
  // Puts a viewer of the test's own in place of Notepad and returns the path of the file in which
  // it records what it was asked to show.
  const std::string shown = designs_test::RegisterViewer("Notepad.exe");
  const std::string file = Copy("bad.dsg");
  // The error log lies beside the input and takes its name, with the extension changed to .err.
  const std::string errFile = (WorkFolder() / "bad.err").string();
  BoxScript boxes;
  boxes.Expect("Do you want to see the Error Log file " + errFile, platform::IDYES);
  EXPECT_FALSE(Import(design, file, false));
  EXPECT_EQ(DesignTables(), before);
  EXPECT_EQ(ReadFile(errFile), ReadFile(DataFile("bad.err.golden")));
  // The viewer's record may appear only after Import has returned, so the test waits for the file
  // before reading it.
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return std::filesystem::exists(shown); }));
  EXPECT_NE(ReadFile(shown).find(errFile), std::string::npos);
}

TEST_F(DesignFiles, AGeneLayoutSetsGenesAndTypesAndItsExportReadsBackToTheSameWells) {
  designs_test::AddDesign(7, "Lung", "L", "4");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(7));
  ASSERT_TRUE(Import(design, Copy("plates2.dsg"), false));
  ASSERT_TRUE(Import(design, Copy("layout.gen"), true));
  // Lists the wells that carry a gene or a non-zero class as lot:well=gene/class, in a fixed order
  // so that two calls can be compared as text. The coalesce is needed because a NULL gene would
  // make the whole concatenation NULL, and string_agg would silently drop that well.
  auto wells = [] {
    return Sql(
        "SELECT string_agg(p.LotNo || ':' || w.PlateRow || w.PlateCol || '=' || coalesce(w.GeneID::text, '-') || '/' "
        "|| w.Class, ' ' ORDER BY p.LotNo, w.GDWellID) FROM cust01.tblKivDesignWell w JOIN cust01.tblKivDesignPlate p "
        "ON p.NumericID = w.GDPlateID WHERE w.GeneID IS NOT NULL OR w.Class <> 0");
  };
  // The first line for a well wins; "0" is the explicit gene 0.
  const std::string imported = wells();
  EXPECT_EQ(imported, "LOT001:A1=501/0 LOT001:A2=502/1 LOT001:B1=0/3 LOT002:H12=503/2");

  // The exports below must report in this order, genes first and then plates.
  BoxScript boxes;
  boxes.Expect("Kiv Design Gene Data was Successfully Exported to ");
  boxes.Expect("Kiv Design Plate Data was Successfully Exported to ");
  const std::string gen = (WorkFolder() / "Design-export.gen").string();
  const std::string dsg = (WorkFolder() / "Design-export.dsg").string();
  // Files left by an earlier run could match the golden files by themselves, so both are removed
  // before the exports write them.
  std::filesystem::remove(gen);
  std::filesystem::remove(dsg);
  ASSERT_TRUE(design.ExportGeneLayout(gen));
  ASSERT_TRUE(design.ExportDesignPlates(dsg));
  EXPECT_EQ(ReadFile(gen), ReadFile(DataFile("export.gen.golden")));
  EXPECT_EQ(ReadFile(dsg), ReadFile(DataFile("export.dsg.golden")));

  // Lost genes and types come back from the exported layout.
  Sql("UPDATE cust01.tblKivDesignWell SET GeneID = NULL, Class = 0");
  ASSERT_TRUE(Import(design, gen, true));
  // Comparing with the string taken after the first import closes the circle: import, export,
  // wipe, import again.
  EXPECT_EQ(wells(), imported);
}

// Each case puts one faulty line after a line of another plate. The line before it must not be
// stored either, which the unchanged snapshot shows.
TEST_F(DesignFiles, GeneLayoutLinesThatNameNoGeneOrPlateFailTheWholeFile) {
  designs_test::AddDesign(7, "Lung", "L", "4");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(7));
  ASSERT_TRUE(Import(design, Copy("plates2.dsg"), false));
  const std::string before = DesignTables();
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"LOT001\tArrabel Lots\tA\t1\tC-404\tIMAGE\t0", "Error Line 3: Gene doesn't exist in db"},
      {"LOT001\tArrabel Lots\tA\t1\tC-1\t\t0", "Error Line 3:Data for (CloneID C-1) is invalid."},
      {"LOT404\tArrabel Lots\tA\t1\tC-1\tIMAGE\t0", "Error Line 3: Plate doesn't Exist in KivDesignPlateSource"},
      {"LOT001\tArrabel Lots\tJ\t1\tC-1\tIMAGE\t0", "Error Line 3:Data for PlateRow J PlateCol 1  is Invalid"},
  };
  // The same file name serves every case; opening it for output empties it, so only the current
  // case's lines are read.
  for (const Case& c : cases) {
    const std::string file = (WorkFolder() / "case.gen").string();
    {
      // The block ends the stream's life, which flushes and closes the file before Import opens
      // it.
      std::ofstream out(file);
      out << "PlateReferenceID\tPlateSource\tPlateRow\tPlateCol\tCloneID\tCloneSource\tClass\n"
          << "LOT002\tArrabel Lots\tA\t1\tC-3\tRiken\t0\n"
          << c.line << "\n";
    }
    BoxScript boxes;
    // Answering No leaves the viewer out of this test; the log is still written and is read
    // directly.
    boxes.Expect("ERROR : Data Errors were found in Input File.", platform::IDNO);
    EXPECT_FALSE(Import(design, file, true)) << c.line;
    EXPECT_EQ(DesignTables(), before) << c.line;
    EXPECT_NE(ReadFile(WorkFolder() / "case.err").find(c.error), std::string::npos) << c.line;
  }
}

// A gene look-up the server refuses (here the account may no longer read the
// genes) fails the file, and its line carries the reason in the gene
// record's own words: "VerifyGeneExists::Database Error: " and the driver's text.
TEST_F(DesignFiles, AGeneLookUpTheServerRefusesIsLoggedInTheGeneRecordsWords) {
  designs_test::AddDesign(7, "Lung", "L", "4");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(7));
  ASSERT_TRUE(Import(design, Copy("plates2.dsg"), false));
  const std::string before = DesignTables();
  const std::string account = "\"" + arrabel::testing::TheServer().user + "\"";
  // Gives the right back when the test ends, also when an ASSERT returns early. It is built before
  // the REVOKE, so there is no moment at which the right is gone and nothing would restore it.
  struct Regrant {
    std::string account;
    ~Regrant() { Sql("GRANT SELECT ON cust01.tblGene TO " + account); }
  } regrant{account};
  Sql("REVOKE SELECT ON cust01.tblGene FROM " + account);
  // The same look-up is made directly first, to learn the server's words. The log is then compared
  // with them rather than with a fixed text that could differ between drivers.
  panelry::CGeneData gene;
  gene.SetCloneID("C-1");
  gene.SetCloneSrcID("11");
  long id = 0;
  ASSERT_FALSE(gene.VerifyGeneExists(id));
  // Only the first line of the error is kept. Where there is no line break, find gives npos and
  // substr takes the whole text.
  const std::string reason = gene.ErrorText.substr(0, gene.ErrorText.find('\n'));
  ASSERT_EQ(reason.rfind("VerifyGeneExists::Database Error: ", 0), 0u) << reason;

  const std::string file = (WorkFolder() / "refused.gen").string();
  {
    std::ofstream out(file);
    out << "PlateReferenceID\tPlateSource\tPlateRow\tPlateCol\tCloneID\tCloneSource\tClass\n"
        << "LOT001\tArrabel Lots\tA\t1\tC-1\tIMAGE\t0\n";
  }
  BoxScript boxes;
  boxes.Expect("ERROR : Data Errors were found in Input File.", platform::IDNO);
  EXPECT_FALSE(Import(design, file, true));
  EXPECT_EQ(DesignTables(), before);
  const std::string log = ReadFile(WorkFolder() / "refused.err");
  // The line is logged with the ordinary message for an unknown gene; the reason for the refusal
  // is looked for separately below.
  EXPECT_NE(log.find("Error Line 2: Gene doesn't exist in db  -- Data  is invalid"), std::string::npos) << log;
  EXPECT_NE(log.find("CloneID C-1 Description " + reason), std::string::npos) << log;
}

// The heading has only three of the seven columns, so the reader fails on the file as a whole and
// not on one line. The same message must appear in the box and in the log.
TEST_F(DesignFiles, AFileTheReaderCannotTakeIsReportedAndLoggedAndChangesNothing) {
  designs_test::AddDesign(7, "Lung", "L", "4");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(7));
  const std::string before = DesignTables();
  const std::string file = (WorkFolder() / "short.gen").string();
  {
    std::ofstream out(file);
    out << "PlateReferenceID\tPlateSource\tPlateRow\n";
  }
  BoxScript boxes;
  boxes.Expect("ERROR: ImportFileException - ");
  EXPECT_FALSE(Import(design, file, true));
  EXPECT_EQ(DesignTables(), before);
  EXPECT_NE(ReadFile(WorkFolder() / "short.err").find("ERROR: ImportFileException - "), std::string::npos);
}

// A batch plate is reached from the design through batch type, batch and batch details, and its
// lot is matched with the design plate's lot. Design 7 thus reaches plate 91 by LOT001 and plate
// 94 by LOT002. Plates 92 and 93 carry LOT001 too and must stay untouched.
TEST_F(DesignFiles, BatchUpdateChangesOnlyTheWellsOfTheDesignsBatchPlates) {
  // Design 7 on lots LOT001/LOT002; design 9 on its own batch; plate 93 in no batch.
  designs_test::AddDesign(7, "Lung", "L", "4");
  designs_test::AddDesign(9, "Other", "O", "4");
  panelry::CKivDesign design;
  ASSERT_TRUE(design.Load(7));
  ASSERT_TRUE(Import(design, Copy("plates2.dsg"), false));
  ASSERT_TRUE(Import(design, Copy("layout.gen"), true));
  plates_test::AddPlate(91, "In batch", 96);
  plates_test::AddPlate(92, "Other batch", 96);
  plates_test::AddPlate(93, "No batch", 96);
  plates_test::AddPlate(94, "Second lot", 96);
  // Gene 777 marks wells that already had a gene. Well 2 has a gene in the design only on LOT001
  // and well 96 only on LOT002, so both replacement by a gene and replacement by NULL occur.
  Sql("UPDATE cust01.tblPlate SET ReferenceID = 'LOT001' WHERE NumericID IN (91, 92, 93);"
      "UPDATE cust01.tblPlate SET ReferenceID = 'LOT002' WHERE NumericID = 94;"
      "UPDATE cust01.tblWell SET GeneID = 777 WHERE WellID IN (2, 96);"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Lung type', 7), (2, 'Other type', 9);"
      "INSERT INTO cust01.tblBatch (NumericID, Name, BatchTypeID) VALUES (1, 'B1', 1), (2, 'B2', 2);"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (1, 91, 1), (1, 94, 2), (2, 92, 1)");
  auto annotated = [] {
    return Sql(
        "SELECT string_agg(PlateID || ':' || WellID || '=' || GeneID, ' ' ORDER BY PlateID, WellID) FROM "
        "cust01.tblWell WHERE GeneID IS NOT NULL");
  };
  struct Case {
    bool all;
    const char* wells;
  } cases[] = {
      // Only wells without a gene: plate 91's A2 and plate 94's H12 keep 777.
      {false, "91:1=501 91:2=777 91:13=0 91:96=777 92:2=777 92:96=777 93:2=777 93:96=777 94:2=777 94:96=777"},
      // All wells: the design wells' genes, NULL included, replace them.
      {true, "91:1=501 91:2=502 91:13=0 92:2=777 92:96=777 93:2=777 93:96=777 94:96=503"},
  };
  // The cases build on each other: the second starts from the wells the first left. The sparing
  // update has to go first, since the full one overwrites the 777 marks it is checked by.
  for (const Case& c : cases) {
    ASSERT_TRUE(panelry::UpdateBatchWells(7, c.all));
    EXPECT_EQ(annotated(), c.wells) << c.all;
  }
}

}  // namespace

namespace {

// The password goes together with one separator, whether it stands first, last or in between. In
// the braced value the semicolon is part of the password and }} is an escaped brace, so cutting at
// the first semicolon would show the rest of it.
TEST(ConnectStringForDisplay, LeavesThePasswordOutWhateverItsCase) {
  struct Case {
    const char* connect;
    const char* shown;
  } cases[] = {{"DSN=arrabel;UID=lab;PWD=secret", "DSN=arrabel;UID=lab"},
               {"pwd=x;DSN=a", "DSN=a"},
               {"DSN=a;Password={p;w}}x};UID=u", "DSN=a;UID=u"},
               {"DSN=a", "DSN=a"}};
  for (const Case& c : cases) EXPECT_EQ(panelry::ConnectStringForDisplay(c.connect), c.shown) << c.connect;
}

}  // namespace
