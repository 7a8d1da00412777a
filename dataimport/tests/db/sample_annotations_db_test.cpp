// Descriptive columns of existing samples updated from a comma-separated
// file keyed by barcode.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;

// Runs the import of sample annotations against a real database, with the user's file choice and
// the message boxes scripted. Each test writes a comma-separated file, queues the chooser's answer
// and the expected box, calls the import, and compares its result and the stored columns. The
// query helper drops the newlines psql puts at the end, so that results compare as plain text.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class SampleAnnotations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
  }
  // The samples as each test starts, whatever a test before imported.
  void SetUp() override {
    // ReferenceID and Notes are left unset, and only the first sample has an Organ, so the tests
    // can tell a column that was filled from one that was left alone.
    ASSERT_EQ(arrabel::testing::Psql("DELETE FROM cust01.tblProbe WHERE NumericID IN (81001, 81002, 81003);"
                                     "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel, Organ)"
                                     " VALUES (81001, 'S0000001', 'Old', 'Cy3', 'Liver'),"
                                     " (81002, 'S0000002', 'Old', NULL, NULL), (81003, 'S0000003', 'Old', NULL, NULL)"),
              0);
  }

  // The file in the data folder's "Fab" folder, chosen by the user.
  static std::string Choose(arrabel::testing::ChooserScript& chooser, const std::string& name, const std::string& bytes,
                            gathrin::DBInfo& info) {
    info.dataFolder = (gathrin_test::FixtureFolder() / "annotations").string();
    info.database = "Cust01";
    const std::string path = gathrin_test::WriteFixture("annotations/Fab/" + name, bytes);
    // The answer is queued here, so this helper has to run before the import opens its chooser.
    chooser.Expect("Open", path);
    return path;
  }
};

TEST_F(SampleAnnotations, UpdatesNamedColumnsOfKnownSamplesAndCountsThem) {
  gathrin::DBInfo info;
  arrabel::testing::ChooserScript chooser;
  // The title line names three columns, yet the fourth field, REF-1, is stored as well: position
  // decides the column. The quoted name keeps its comma, and Cy5X is stored as Cy5.
  Choose(chooser, "samples.txt",
         "Barcode,Name,FluorescentLabel\r\n"
         "S0000001,Tumour A,Cy5X,REF-1\r\n"
         "\r\n"
         "S0000002,\"O'Brien, J\",Cy3\r\n"
         "S9999999,Nobody,Cy5\r\n"
         "S0000003\r\n"
         ",Nameless,Cy5\r\n",
         info);
  arrabel::testing::BoxScript boxes;
  // Only S0000001 and S0000002 count. The title, the empty line, the unknown barcode, the barcode
  // without fields and the line without a barcode do not.
  boxes.Expect("Probe annotation import completed.  The annotations of 2 probe(s) were updated.");
  EXPECT_EQ(gathrin::ImportSampleAnnotations(&info), 2);
  EXPECT_EQ(boxes.Shown().at(0).caption, "Probe Annotation Import");
  EXPECT_EQ(Query("SELECT Barcode, Name, FluorescentLabel, ReferenceID, Organ FROM cust01.tblProbe"
                  " WHERE NumericID IN (81001, 81002, 81003) ORDER BY NumericID"),
            "S0000001|Tumour A|Cy5|REF-1|Liver\nS0000002|O'Brien, J|Cy3||\nS0000003|Old|||");
  // The test leaves connect unset; the import fills it in.
  EXPECT_EQ(info.connect.find("DSN="), 0u) << info.connect;
}

TEST_F(SampleAnnotations, TheLaterLineWinsAnEmptyFieldClearsItsColumnAndLongFieldsAreCut) {
  gathrin::DBInfo info;
  const std::string notes(300, 'n');
  std::string line = "S0000003,,Cy5";
  // The line starts with 3 fields and the loop adds 22 empty ones, up to field 25, so the notes
  // become field 26 and "ignored" field 27.
  for (int k = 4; k <= 25; ++k) line += ",";
  arrabel::testing::ChooserScript chooser;
  Choose(chooser, "again.txt", "S0000003,First,Cy3,R\nS0000003,,Cy5\n" + line + "," + notes + ",ignored\n", info);
  arrabel::testing::BoxScript boxes;
  // Three lines for one sample count as one probe.
  boxes.Expect("The annotations of 1 probe(s) were updated.");
  EXPECT_EQ(gathrin::ImportSampleAnnotations(&info), 1);
  // coalesce tells a null from an empty text, which psql's plain output may not. The name from the
  // first line and the reference R are both cleared by later empty fields, and the 300 characters
  // of notes are cut to 255.
  EXPECT_EQ(Query("SELECT coalesce(Name, '<null>'), FluorescentLabel, coalesce(ReferenceID, '<null>'),"
                  " char_length(Notes) FROM cust01.tblProbe WHERE NumericID = 81003"),
            "<null>|Cy5|<null>|255");
}

TEST_F(SampleAnnotations, NoFileOrNoSampleLinesGiveTheirResults) {
  gathrin::DBInfo info;
  info.dataFolder = (gathrin_test::FixtureFolder() / "annotations").string();
  arrabel::testing::ChooserScript chooser;
  chooser.ExpectCancel("Open");
  // A cancelled choice gives -1 and no box, whereas a file with nothing to update gives 0 and
  // still reports its count.
  EXPECT_EQ(gathrin::ImportSampleAnnotations(&info), -1);

  Choose(chooser, "barcodes-only.txt", "S0000001\n,\n", info);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("The annotations of 0 probe(s) were updated.");
  EXPECT_EQ(gathrin::ImportSampleAnnotations(&info), 0);
}

}  // namespace
