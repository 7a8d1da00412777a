// Gene import control files as the import and the wizard read them, and as
// the wizard writes them.

#include <gtest/gtest.h>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"

namespace {

using gathrin::GeneControlRead;
using gathrin_test::ReadBytes;
using gathrin_test::WriteFixture;

// Checks the gene control file from both sides: as the import reads it, as the wizard reads it
// back for editing, and as it is written. Each test puts a sectioned text into the fixture folder
// and passes its path to the reader under test. The import's reader answers with one result that
// carries either a fault with its texts or the options, field numbers and data file. The wizard's
// reader returns true or false and fills a struct of the caller. The saving test chains the
// writers to the import's reader, so it depends on that reader being right. This shared GENERAL
// section ends in a line end, so a case can append its next section directly.
const std::string kGeneral = "[GENERAL]\r\nAutoinsert=0\r\nMode=Merge\r\nInsertBy=Clone\r\n";

TEST(GeneControlFile, TheImportTakesFieldsOptionsAndDataFileOrRefusesWithItsTexts) {
  // The fault and the three texts are compared for every row, so a row that succeeds also proves
  // that the texts stay empty. The members from autoInsert on are compared only when the fault is
  // kNone; in a refused row they have no effect.
  struct Case {
    const char* what;
    std::string bytes;
    GeneControlRead::Fault fault;
    std::string box, caption, errorLine;
    int autoInsert;
    std::vector<unsigned short> fields;
    int namePresent;
    std::string dataFile;
  };
  // The numbers in fields follow the order of the list, not of the table: Clone ID is 0, Clone
  // Source 1, Gene name 2, Notes 5, Locus 8 and Match Type (5') 31. Names match in any case and
  // with blanks around them, and a repeated name is kept, so the first row ends in 5, 5. Without
  // Field1 or Field2 the list still comes out as 0, 1. In the gap row Field4 is absent, so Bogus
  // in Field5 is not reached and raises no fault.
  const std::vector<Case> cases{
      {"full list in any case",
       kGeneral + "[FIELDS]\r\nField1=clone id\r\nField2= CLONE SOURCE \r\nField3=GENE NAME\r\n"
                  "Field4=Match Type (5')\r\nField5=notes\r\nField6=Notes\r\n[DATA]\r\nFile=genes.txt\r\n",
       GeneControlRead::kNone,
       "",
       "",
       "",
       0,
       {0, 1, 2, 31, 5, 5},
       1,
       "genes.txt"},
      {"no FIELDS section",
       "[GENERAL]\nAutoinsert=1\nMode=Replace\nInsertBy=clone\n[DATA]\nFile=C:\\Data\\g.txt\n",
       GeneControlRead::kNone,
       "",
       "",
       "",
       1,
       {0, 1},
       0,
       "C:\\Data\\g.txt"},
      {"only Field1, no data entry",
       kGeneral + "[FIELDS]\nField1=Clone ID\n",
       GeneControlRead::kNone,
       "",
       "",
       "",
       0,
       {0, 1},
       0,
       "DONE"},
      {"a gap ends the list",
       kGeneral + "[FIELDS]\nField1=Clone ID\nField2=Clone Source\nField3=Locus\nField5=Bogus\n",
       GeneControlRead::kNone,
       "",
       "",
       "",
       0,
       {0, 1, 8},
       0,
       "DONE"},
      {"InsertBy GeneID",
       "[GENERAL]\nAutoinsert=0\nMode=Merge\nInsertBy=GeneID\n",
       GeneControlRead::kWrongFormat,
       "Wrong Control file format.",
       "",
       "Wrong Control file format.",
       0,
       {},
       0,
       ""},
      {"Mode missing",
       "[GENERAL]\nAutoinsert=0\nInsertBy=Clone\n",
       GeneControlRead::kWrongFormat,
       "Wrong Control file format.",
       "",
       "Wrong Control file format.",
       0,
       {},
       0,
       ""},
      {"Field1 not Clone ID",
       kGeneral + "[FIELDS]\nField1=Gene name\n",
       GeneControlRead::kNoCloneId,
       "Clone ID not found in Control file.\nImport terminated.",
       "Import Genes",
       "Clone ID not found in Control file.",
       0,
       {},
       0,
       ""},
      {"Field2 not Clone Source",
       kGeneral + "[FIELDS]\nField1=Clone ID\nField2=Gene name\n",
       GeneControlRead::kNoCloneSource,
       "Clone Source not found in Control file.\nCreate using UTILITIES - Administrator\nImport terminated.",
       "Import Genes",
       "Clone Source not found in Control file.  Create using UTILITIES - Administrator",
       0,
       {},
       0,
       ""},
      {"key name after Field2",
       kGeneral + "[FIELDS]\nField1=Clone ID\nField2=Clone Source\nField3=Clone ID\n",
       GeneControlRead::kUnrecognized,
       "Can not recognize:  \"Clone ID\"\nin Control file.\nImport terminated.",
       "Import Genes",
       "Can not recognize:  \"Clone ID\" in Control file.",
       0,
       {},
       0,
       ""},
  };
  for (const Case& c : cases) {
    // Every case reuses one file name. WriteFixture opens it truncating, so nothing of the case
    // before is left to be read.
    const std::string path = WriteFixture("control.gcf", c.bytes);
    const GeneControlRead read = gathrin::ReadGeneControlForImport(path);
    EXPECT_EQ(read.fault, c.fault) << c.what;
    EXPECT_EQ(read.messageText, c.box) << c.what;
    EXPECT_EQ(read.messageCaption, c.caption) << c.what;
    EXPECT_EQ(read.errorLine, c.errorLine) << c.what;
    if (c.fault != GeneControlRead::kNone) continue;
    EXPECT_EQ(read.autoInsert, c.autoInsert) << c.what;
    EXPECT_EQ(read.fields, c.fields) << c.what;
    EXPECT_EQ(read.namePresent, c.namePresent) << c.what;
    EXPECT_EQ(read.dataFile, c.dataFile) << c.what;
  }
}

TEST(GeneControlFile, TheWizardRestoresItsOptionsAndKeepsOnlyKnownFieldsInTheTablesSpelling) {
  // Here general is the GENERAL section alone; the field list and data file are the same for all
  // rows and are appended when the file is written. What differs in the expected fields therefore
  // comes from the options.
  struct Case {
    const char* what;
    std::string general;
    int cloneMode, replace, merge, autoInsert;
    std::vector<std::string> fields;
  };
  // Field3 and Field5 are the ones that can be dropped. Gene ID is kept only in the row with
  // InsertBy=GeneID, and nonsense in no row. Gene name behind the dropped Field3 is still
  // expected, so an entry that is left out does not end the list.
  const std::string fields =
      "[FIELDS]\nField1=CLONE ID\nField2=Clone Source\nField3=gene ID\nField4=gene NAME\n"
      "Field5=nonsense\n[DATA]\nFile=g.txt\n";
  // The last row says Mode=Replace, yet replace is expected 0 and merge 1: with InsertBy=GeneID
  // the mode in the file is not taken over. The import refuses that same InsertBy value as a wrong
  // format.
  for (const Case& c : std::vector<Case>{{"clone, merge",
                                          "[GENERAL]\nAutoinsert=1\nMode=Merge\nInsertBy=CLONE\n",
                                          1,
                                          0,
                                          1,
                                          1,
                                          {"Clone ID", "Clone Source", "Gene name"}},
                                         {"clone, replace",
                                          "[GENERAL]\nAutoinsert=0\nMode=Replace\nInsertBy=Clone\n",
                                          1,
                                          1,
                                          0,
                                          0,
                                          {"Clone ID", "Clone Source", "Gene name"}},
                                         {"by gene id",
                                          "[GENERAL]\nAutoinsert=0\nMode=Replace\nInsertBy=GeneID\n",
                                          0,
                                          0,
                                          1,
                                          0,
                                          {"Clone ID", "Clone Source", "Gene ID", "Gene name"}}}) {
    const std::string path = WriteFixture("edit.gcf", c.general + fields);
    gathrin::GeneControlEdit edit;
    // A failed read ends the whole test here, since the comparisons below would only look at the
    // defaults of edit.
    ASSERT_TRUE(gathrin::ReadGeneControlForEditing(path, edit)) << c.what;
    EXPECT_EQ(edit.cloneMode, c.cloneMode) << c.what;
    EXPECT_EQ(edit.replace, c.replace) << c.what;
    EXPECT_EQ(edit.merge, c.merge) << c.what;
    EXPECT_EQ(edit.autoInsert, c.autoInsert) << c.what;
    EXPECT_EQ(edit.fields, c.fields) << c.what;
    EXPECT_EQ(edit.dataFile, "g.txt");
  }
  // A refused read must leave the caller's field list as it was, which the entry x shows. The file
  // has neither a FIELDS nor a DATA section; the import accepts such a file and answers DONE as
  // its data file, while the editing reader returns false.
  gathrin::GeneControlEdit untouched;
  untouched.fields = {"x"};
  EXPECT_FALSE(gathrin::ReadGeneControlForEditing(
      WriteFixture("nofile.gcf", "[GENERAL]\nAutoinsert=0\nMode=Merge\nInsertBy=Clone\n"), untouched));
  EXPECT_EQ(untouched.fields, std::vector<std::string>{"x"});
}

TEST(GeneControlFile, SavingWritesTheFieldListAfreshAndStoresTheDataFile) {
  // Starting from an empty file removes whatever an earlier run left under this name.
  const std::string path = WriteFixture("save.gcf", "");
  ASSERT_TRUE(gathrin::WriteGeneControlFile(path, 1, "Merge", "Clone",
                                            {"Clone ID", "Clone Source", "Gene name", "Locus", "Exons"}, "a.txt"));
  // The second save is shorter than the first, five fields against three. If it only overwrote its
  // own keys, Field4=Locus would survive and the import would read 0, 1, 2, 8.
  ASSERT_TRUE(
      gathrin::WriteGeneControlFile(path, 0, "Replace", "Clone", {"Clone ID", "Clone Source", "Gene name"}, "b.txt"));
  const GeneControlRead read = gathrin::ReadGeneControlForImport(path);
  EXPECT_EQ(read.fault, GeneControlRead::kNone);
  EXPECT_EQ(read.fields, (std::vector<unsigned short>{0, 1, 2}));
  EXPECT_EQ(read.autoInsert, 0);
  EXPECT_EQ(read.dataFile, "b.txt");
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.find("Field4"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Mode=Replace"), std::string::npos) << bytes;

  // Storing the data file changes that entry alone: the path comes back with its backslashes
  // unchanged, and the three fields are still there.
  ASSERT_TRUE(gathrin::StoreGeneControlDataFile(path, "C:\\Data\\c.txt"));
  EXPECT_EQ(gathrin::ReadGeneControlForImport(path).dataFile, "C:\\Data\\c.txt");
  EXPECT_EQ(gathrin::ReadGeneControlForImport(path).fields.size(), 3u);
}

}  // namespace
