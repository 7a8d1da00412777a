// Loading annotation dictionaries from their text files.

#include <filesystem>
#include <fstream>

#include "LedgerFixture.h"
#include "platform/core/Paths.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;

namespace fs = std::filesystem;

namespace {

// Each test writes its dictionaries into a directory of its own, numbered by serial_, so files of
// one test are not picked up by the next within a run.
class Annotations : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    ASSERT_EQ(OpenConnection(), 1);
    dir_ = platform::TempDirectory() / ("dict" + std::to_string(++serial_));
    fs::create_directories(dir_);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the load opens the file.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string Dir() const { return dir_.string() + "/"; }
  fs::path dir_;
  static inline int serial_ = 0;
};

// The whole table as one string in id order, such as "1=male,2=female", so a single comparison
// checks the ids, the texts and the number of rows.
std::string Rows(const std::string& table) {
  return Sql("SELECT string_agg(NumericID || '=' || Description, ',' ORDER BY NumericID) FROM KIVAnnotation." + table);
}

TEST_F(Annotations, ReplaceStartsTheCounterAgainAndAppendNumbersAfterIt) {
  // Row and counter both start at 40, so ids from 1 after the load prove that a replace resets the
  // counter and does not merely delete the rows.
  Sql("DELETE FROM KIVAnnotation.tblSex; UPDATE KIVAnnotation.tblMaxValues SET tblSex = 40;"
      "INSERT INTO KIVAnnotation.tblSex VALUES (40, 'old')");
  // Covers the line rules at once: surrounding blanks and the carriage return go, empty and blank
  // lines take no id, and the 300 characters are cut to 255.
  Write("sex.txt", "  male  \n\n   \nfemale\r\n" + std::string(300, 'x') + "\n");
  EXPECT_EQ(BcpIntoTable("tblSex", Dir() + "sex.txt", "KIVAnnotation", 0), 1);
  EXPECT_EQ(Rows("tblSex"), "1=male,2=female,3=" + std::string(255, 'x'));
  Write("more.txt", "unknown\n");
  // With append 1 the numbering goes on from the counter, which stood at 3, so the new row gets 4.
  EXPECT_EQ(BcpIntoTable("tblSex", Dir() + "more.txt", "KIVAnnotation", 1), 1);
  EXPECT_EQ(Rows("tblSex"), "1=male,2=female,3=" + std::string(255, 'x') + ",4=unknown");
  EXPECT_EQ(Sql("SELECT tblSex FROM KIVAnnotation.tblMaxValues"), "4");
}

TEST_F(Annotations, MissingOrEmptyFileGivesMinusOne) {
  // A file holding nothing but blank lines has no entries and answers like a missing one, but
  // without a message box.
  Write("empty.txt", "\n   \n");
  EXPECT_EQ(BcpIntoTable("tblSex", Dir() + "empty.txt", "KIVAnnotation", 1), -1);
  BoxScript boxes;
  boxes.Expect("Cannot open file: " + Dir() + "none.txt");
  EXPECT_EQ(BcpIntoTable("tblSex", Dir() + "none.txt", "KIVAnnotation", 1), -1);
}

TEST_F(Annotations, ReplaceWhoseOldRowsStayFailsWhole) {
  // The delete fails, so the rows stay: the load would otherwise become an
  // append under the name of a replace.
  Sql("DELETE FROM KIVAnnotation.tblOrgan; INSERT INTO KIVAnnotation.tblOrgan VALUES (1, 'heart');"
      "UPDATE KIVAnnotation.tblMaxValues SET tblOrgan = 1;"
      "CREATE OR REPLACE FUNCTION LedgerTest.refuse() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
      "CREATE TRIGGER refuse BEFORE DELETE ON KIVAnnotation.tblOrgan EXECUTE FUNCTION LedgerTest.refuse()");
  Write("organ.txt", "liver\n");
  {
    BoxScript boxes;
    boxes.Expect("refused");
    EXPECT_EQ(BcpIntoTable("tblOrgan", Dir() + "organ.txt", "KIVAnnotation", 0), 0);
  }
  // The trigger goes before the checks, so a failed expectation cannot leave it behind to refuse
  // deletes in later tests.
  Sql("DROP TRIGGER refuse ON KIVAnnotation.tblOrgan");
  EXPECT_EQ(Rows("tblOrgan"), "1=heart");
  EXPECT_EQ(Sql("SELECT tblOrgan FROM KIVAnnotation.tblMaxValues"), "1");

  // A name that is not a plain table name never reaches the statements.
  EXPECT_EQ(BcpIntoTable("tblOrgan; drop table x", Dir() + "organ.txt", "KIVAnnotation", 0), 0);
  EXPECT_EQ(Sql("SELECT tblOrgan FROM KIVAnnotation.tblMaxValues"), "1");
}

TEST_F(Annotations, FailedLoadLeavesTheDictionaryAndItsCounterAsTheyWere) {
  Sql("DELETE FROM KIVAnnotation.tblSpecies; INSERT INTO KIVAnnotation.tblSpecies VALUES (1, 'human'), (2, 'mouse');"
      "UPDATE KIVAnnotation.tblMaxValues SET tblSpecies = 2;"
      "CREATE OR REPLACE FUNCTION LedgerTest.refuse_rat() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.Description = 'rat' THEN RAISE EXCEPTION 'no rats'; END IF; RETURN NEW; END$$;"
      "CREATE TRIGGER refuse_rat BEFORE INSERT ON KIVAnnotation.tblSpecies FOR EACH ROW "
      "EXECUTE FUNCTION LedgerTest.refuse_rat()");
  // "rat" is the third line, so two rows are accepted before the trigger refuses one. Both must
  // disappear again, and "worm" must not be loaded either.
  Write("species.txt", "yeast\nfly\nrat\nworm\n");
  // 0 replaces and 1 appends. In the replace the old rows were to be deleted as well, so the
  // rollback has to bring them back.
  for (int append : {0, 1}) {
    SCOPED_TRACE(append);
    BoxScript boxes;
    boxes.Expect("Insert Annotations");
    EXPECT_EQ(BcpIntoTable("tblSpecies", Dir() + "species.txt", "KIVAnnotation", append), 0);
    // One box for the whole load, not one for each line that was not stored.
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(Rows("tblSpecies"), "1=human,2=mouse");
    EXPECT_EQ(Sql("SELECT tblSpecies FROM KIVAnnotation.tblMaxValues"), "2");
  }
  Sql("DROP TRIGGER refuse_rat ON KIVAnnotation.tblSpecies");
  // The connection is usable afterwards, outside any transaction.
  EXPECT_EQ(BcpIntoTable("tblSpecies", Dir() + "species.txt", "KIVAnnotation", 0), 1);
  EXPECT_EQ(Rows("tblSpecies"), "1=yeast,2=fly,3=rat,4=worm");
  EXPECT_EQ(BeginTransaction(), 1);
  EXPECT_EQ(EndTransaction(0), 1);
}

TEST_F(Annotations, SetSkipsAMissingFileAndLoadsTheOthersFromEachCallsDirectory) {
  // Joins the names with ", " so that one TRUNCATE empties the whole set of tables. It leaves the
  // counters in tblMaxValues as they were.
  Sql("TRUNCATE " + [] {
    std::string all;
    for (const std::string& t : AnnotationTables()) all += (all.empty() ? "" : ", ") + ("KIVAnnotation." + t);
    return all;
  }());
  for (const std::string& t : AnnotationTables())
    if (t != "tblRace") Write(t + ".txt", "first " + t + "\n");
  BoxScript boxes;
  boxes.Expect("Cannot open file: " + Dir() + "tblRace.txt");
  // The missing file is reported in a box but does not make the call fail; the result is still 1.
  EXPECT_EQ(BcpAnnotations({Dir(), "KIVAnnotation", 1}), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVAnnotation.tblRace"), "0");
  // Compared from the '=' on, because the id in append mode depends on the counter that earlier
  // tests left.
  EXPECT_EQ(Rows("tblTreatment").substr(Rows("tblTreatment").find('=')), "=first tblTreatment");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVAnnotation.tblBloodGroup"), "1");

  const fs::path first = dir_;
  // Moving dir_ sends Write and Dir to a second directory. Finding "second" in the tables shows
  // that the directory is taken from this call and not kept from the one before.
  dir_ = platform::TempDirectory() / "dict-second";
  fs::create_directories(dir_);
  for (const std::string& t : AnnotationTables()) Write(t + ".txt", "second\n");
  EXPECT_EQ(BcpAnnotations({Dir(), "KIVAnnotation", 0}), 1);
  EXPECT_EQ(Rows("tblRace"), "1=second");
  EXPECT_EQ(Rows("tblBloodGroup"), "1=second");
}

}  // namespace
