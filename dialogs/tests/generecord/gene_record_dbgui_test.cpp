// The gene record against the test database: its field checks at their
// limits, creation, the update of its four tables under the change stamp,
// the look-up by clone id and source, and deletion with its refusals and
// questions.

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/genes/Genes.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/StampWindows.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CGeneData;
using panelry_test::OnNextModal;

// Runs the text through Psql and returns its output without the trailing newlines, so a one-row
// result compares directly with a literal. Columns arrive separated by a bar, as in "14|N". A
// failing statement is recorded with its text and output, but the test goes on with whatever came
// back.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Gene 50 ("Actin", clone "O'Brien-1" of clone source 3) with an advanced
// row and a 5' hit whose sequence 900 has two strings; gene 51 of clone
// "C-51" of the same source. Both stamped in 2026.
class GeneRecord : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the account has to be set before the connection is configured,
  // and both before any record call. The ASSERTs leave the function at the first failure, so the
  // later steps never run on a half-configured library.
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ASSERT_EQ(ConfigureDialogs("Cust01", "01", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr);
  }
  // Runs before each test and rebuilds the same rows, since the tests update and delete them. It
  // also empties the plate, design, slide, group and node tables that only the deletion test
  // fills; rows left there would make a later deletion of gene 50 refuse or ask.
  void SetUp() override {
    // User 7 is the one an update must write into UpdatedBy; the fixture rows carry 3, so the
    // change is visible.
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
    // NumGenes at 60 makes 61 the next id, well clear of genes 50 and 51. Sequence 901 belongs to
    // no hit and gene 51 is a bystander: both are there to show that deleting gene 50 takes only
    // its own rows. The apostrophe in gene 50's clone id runs through every test that looks the
    // gene up by its clone pair.
    Sql("DELETE FROM cust01.tblGene; DELETE FROM cust01.tblGeneStats; DELETE FROM cust01.tblGeneAdvInfo;"
        "DELETE FROM cust01.tblSequenceHit; DELETE FROM kivsequence.tblSequence; DELETE FROM kivsequence.tblSeqString;"
        "DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblWell; DELETE FROM cust01.tblKivDesign;"
        "DELETE FROM cust01.tblKivDesignDtls; DELETE FROM cust01.tblKivDesignWell; DELETE FROM cust01.tblKiv;"
        "DELETE FROM cust01.tblGeneGroup; DELETE FROM cust01.tblGeneGroupDtls; DELETE FROM cust01.tblGeneGroupStats;"
        "DELETE FROM cust01.tblGeneTreeNode; DELETE FROM cust01.tblGeneTreeNodeDtls;"
        "DELETE FROM cust01.tblGeneTreeNodeStats; DELETE FROM cust01.tblCloneSource;"
        "UPDATE cust01.tblMaxValues SET NumGenes = 60;"
        "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (3, 'IMAGE'), (4, 'Other');"
        "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, Description, Tag, DefaultLinkID) VALUES"
        " (50, 'Actin', 'O''Brien-1', 3, 'beta actin', 0, -1), (51, 'Myosin', 'C-51', 3, '', 0, -1);"
        "INSERT INTO cust01.tblGeneStats (NumericID, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES"
        " (50, '2026-01-01', 3, '2026-01-01 09:00:00.125', 0), (51, '2026-01-01', 3, '2026-01-01', 0);"
        "INSERT INTO cust01.tblGeneAdvInfo (GeneID, Exons, IsPutative) VALUES (50, '12', 'Y');"
        "INSERT INTO cust01.tblSequenceHit (GeneID, Type, HitID, ExternalID, Name, MatchType, EValue, SequenceID)"
        " VALUES (50, 1, 'H5', 'X5', 'five', 1, 0.001, 900);"
        "INSERT INTO kivsequence.tblSequence (NumericID, PValue) VALUES (900, 0.5), (901, 0.7);"
        "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText) VALUES (900, 1, 'ACGT'),"
        " (900, 2, 'TTGA'), (901, 1, 'GGGG')");
  }
  // Gene 50 as the genes dialog hands it over, before the fields.
  static CGeneData Gene50() {
    // The stamp is read from tblGeneStats at the moment of the call, so the object counts as up to
    // date only until that row changes. Take a new one after an update; take one before touching
    // the row to get a stale object. Description and the other optional columns stay unset.
    CGeneData gene;
    gene.SetNumericID("50");
    gene.SetName("Actin");
    gene.SetCloneID("O'Brien-1");
    gene.SetCloneSrcID("3");
    gene.SetCloneSourceName("IMAGE");
    ledgerin::CTimestamp stamp;
    EXPECT_EQ(ledgerin::GetTimestamp("Cust01", "tblGeneStats", "50", stamp), 1);
    gene.SetTimestamp(stamp);
    return gene;
  }
};

// The row text of a field of the gene column table: code, column, caption, limit.
void Field(CGeneData& gene, const char* code, const char* column, const char* caption, const char* max,
           const std::string& value, int invalid = 0) {
  // AddField wants the value third, before caption and limit; the helper takes it last so that
  // calls read like the column table. The invalid flag goes along with the value: 1 stands for a
  // value already found unusable, as "abc" for an E value.
  gene.AddField(code, column, value, caption, max, invalid);
}

// Each limit is tried at its last good length and one over where both matter: 255 and 256 for the
// name, 20 and 21 for the clone id, 40 and 41 for the accession. The refusal quotes the actual
// length and the limit, so the numbers in the texts follow from the values built here.
TEST_F(GeneRecord, FieldsAreCheckedAtTheirLimitsAndOneOver) {
  struct Case {
    const char* what;
    std::function<void(CGeneData&)> change;
    const char* refusal;  // null: valid
  };
  const Case cases[] = {
      {"name of 255", [](CGeneData& g) { g.SetName(std::string(255, 'n')); }, nullptr},
      {"name of 256", [](CGeneData& g) { g.SetName(std::string(256, 'n')); },
       "Gene name is too long (256 characters).\nPlease use 255 characters or less."},
      // Characters, not bytes, are counted.
      {"name of 255 two-byte letters",
       [](CGeneData& g) {
         // The letter takes two bytes in UTF-8, so 255 of them make 510 bytes; a byte count would
         // refuse this name.
         g.SetName([] {
           std::string s;
           for (int i = 0; i < 255; ++i) s += "\xc3\xa9";
           return s;
         }());
       },
       nullptr},
      {"no name", [](CGeneData& g) { g.SetName(""); }, "Gene name cannot be empty."},
      {"no clone source", [](CGeneData& g) { g.SetCloneSourceName(""); }, "Source Name and CloneID are required."},
      {"clone id of 20", [](CGeneData& g) { g.SetCloneID(std::string(20, 'c')); }, nullptr},
      {"clone id of 21", [](CGeneData& g) { g.SetCloneID(std::string(21, 'c')); },
       "Clone ID is too long (21 characters).\nPlease use 20 characters or less."},
      {"description of 256", [](CGeneData& g) { g.SetDescription(std::string(256, 'd')); },
       "Description is too long (256 characters).\nPlease use 255 characters or less."},
      {"accession of 40", [](CGeneData& g) { g.SetAccessionNum(std::string(40, 'a')); }, nullptr},
      {"accession of 41", [](CGeneData& g) { g.SetAccessionNum(std::string(41, 'a')); },
       "Identification number is too long (41 characters).\nPlease use 40 characters or less."},
      {"notes of 256", [](CGeneData& g) { g.SetComments(std::string(256, 'c')); },
       "Note is too long (256 characters).\nPlease use 255 characters or less."},
      {"match type of 1", [](CGeneData& g) { Field(g, "4", "MatchType", "Match Type (5')", "1", "1"); }, nullptr},
      {"match type of 2", [](CGeneData& g) { Field(g, "4", "MatchType", "Match Type (5')", "1", "12"); },
       "Match Type (5') is too long (2 characters).\nPlease use 1 characters or less."},
      {"yes of 3", [](CGeneData& g) { Field(g, "2", "IsPutative", "Is Putative", "3", "Yes"); }, nullptr},
      {"E value not a number", [](CGeneData& g) { Field(g, "4", "EValue", "E Value (5')", "255", "abc", 1); },
       "abc is not a valid value for E Value (5')\nPlease use scientific notation (e.g 1e-2 for .01)\nor decimal "
       "format."},
      // The length of a field is checked before its value.
      {"too long and invalid", [](CGeneData& g) { Field(g, "4", "EValue", "E Value (5')", "2", "abc", 1); },
       "E Value (5') is too long (3 characters).\nPlease use 2 characters or less."},
  };
  // Every case starts from a fresh valid gene, so its single change is the only possible cause of
  // a refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGeneData gene = Gene50();
    c.change(gene);
    BoxScript boxes;
    // The same text must reach the user in a box and stay in ErrorText; a valid gene leaves
    // ErrorText empty.
    if (c.refusal) boxes.Expect(c.refusal);
    EXPECT_EQ(gene.IsValid(), c.refusal == nullptr);
    EXPECT_EQ(gene.ErrorText, c.refusal ? c.refusal : "");
  }
}

// The return value tells whether the look-up could be made, not whether a gene was found. The
// answer is in the id: 50 for the owner of the pair, 0 when there is none.
TEST_F(GeneRecord, LookUpByCloneIdAndSourceQuotesTheCloneId) {
  CGeneData gene = Gene50();
  long id = -1;
  ASSERT_TRUE(gene.VerifyGeneExists(id));
  EXPECT_EQ(id, 50);
  // Source 4 exists but has no clone O'Brien-1, so the look-up succeeds and gives 0.
  gene.SetCloneSrcID("4");
  ASSERT_TRUE(gene.VerifyGeneExists(id));
  EXPECT_EQ(id, 0);
  // A text in the source id would stand unquoted in the statement.
  for (const char* source : {"", "3 OR 1=1"}) {
    gene.SetCloneSrcID(source);
    EXPECT_FALSE(gene.VerifyGeneExists(id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(gene.ErrorText, "VerifyGeneExists::Invalid CloneID/CloneSrcID ");
  }
}

// A record without an id goes through GeneManager, which returns the new id and also puts it into
// the object: 60 in tblMaxValues gives 61. The spaces around the name are trimmed, the apostrophe
// in the clone id is stored as typed, and the description that was never set is stored as NULL.
TEST_F(GeneRecord, NewGeneTakesTheNextIdWithItsStampAndAClonePairIsUnique) {
  CGeneData gene;
  gene.SetName(" Tubulin ");
  gene.SetCloneID("T'1");
  gene.SetCloneSrcID("4");
  gene.SetCloneSourceName("Other");
  gene.SetAccessionNum("NM_1");
  EXPECT_EQ(gene.GeneManager(), 61);
  EXPECT_EQ(gene.GetNumericID(), "61");
  EXPECT_EQ(Sql("SELECT Name, CloneID, CloneSrcID, AccessionNum, DefaultLinkID, coalesce(Description, 'NULL') FROM"
                " cust01.tblGene WHERE NumericID = 61"),
            "Tubulin|T'1|4|NM_1|-1|NULL");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneStats WHERE NumericID = 61 AND CreatedTime IS NOT NULL"), "1");

  // The copy has the same clone pair as the gene just stored, so creation must be refused with 0
  // in place of an id.
  CGeneData again = gene;
  BoxScript boxes;
  boxes.Expect(
      "A gene with the same CloneID and Clone Source already exists in database.\nThe combination of CloneID and "
      "Clone Source must be unique.");
  EXPECT_EQ(again.GeneManager(), 0);
  // The counter still stands at 61: a refused creation uses up no number.
  EXPECT_EQ(Sql("SELECT NumGenes FROM cust01.tblMaxValues"), "61");
}

// The full field list of gene 50 as the grid hands it over, with the
// advanced values and 5' hit blank and a 3' hit given.
void BlankAdvancedAndFivePrime(CGeneData& gene) {
  // The code in the first argument picks the destination, as the update test reads it back: 0 is
  // the gene row, 1 and 2 the advanced row, 3 the 3' hit, stored as Type 0, and 4 the 5' hit,
  // stored as Type 1.
  Field(gene, "0", "CloneID", "Clone ID", "20", "O'Brien-1");
  Field(gene, "0", "CloneSrcID", "Clone Source", "50", "3");
  Field(gene, "0", "Description", "Description", "255", "gamma actin");
  Field(gene, "0", "Comments", "Notes", "255", "");
  // These blanks are a single space, not an empty text; both kinds have to count as blank.
  for (const char* column : {"HitID", "MatchType", "EValue", "ExternalID", "Name"})
    Field(gene, "4", column, column, "255", " ");
  Field(gene, "3", "HitID", "Quorvane Hit ID (3')", "10", "H3");
  Field(gene, "3", "ExternalID", "Sequence ID (3')", "40", "X3");
  Field(gene, "3", "EValue", "E Value (3')", "255", "1.00e-05");
  Field(gene, "1", "Exons", "Exons", "255", "");
  Field(gene, "2", "IsPutative", "Is Putative", "3", "");
  // None of the tables read back takes code 9; the update has to succeed in spite of it.
  Field(gene, "9", "Ignored", "Ignored", "255", "x");
}

// One UpdateGene_Db call has to spread the field list over the gene, advanced, hit and stats
// tables. The gene keeps its own clone pair here, which must not count as a duplicate of itself.
TEST_F(GeneRecord, UpdateWritesEveryTableBlankAdvancedValuesDropTheirRowAndBlankHitsClearTheirNames) {
  CGeneData gene = Gene50();
  gene.SetName("Actin 2");
  // A source id of 0 means none and is stored as NULL.
  gene.SetSourceID("0");
  BlankAdvancedAndFivePrime(gene);
  ASSERT_EQ(gene.UpdateGene_Db(), 1);
  EXPECT_EQ(Sql("SELECT Name, Description, coalesce(Comments, 'NULL'), coalesce(SourceID::text, 'NULL'), CloneSrcID"
                " FROM cust01.tblGene WHERE NumericID = 50"),
            "Actin 2|gamma actin|NULL|NULL|3");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneAdvInfo WHERE GeneID = 50"), "0");
  // Blank hit fields null the three text columns, while MatchType and EValue keep the fixture's 1
  // and 0.001. The coalesce makes a NULL readable, since joining a bare NULL would make the whole
  // text NULL.
  EXPECT_EQ(Sql("SELECT coalesce(HitID, 'NULL') || coalesce(ExternalID, 'NULL') || coalesce(Name, 'NULL'),"
                " MatchType, EValue FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 1"),
            "NULLNULLNULL|1|0.001");
  // The fixture has no Type 0 row, so this one was inserted by the update. The E value comes back
  // as a number, 1e-05, not as the typed 1.00e-05.
  EXPECT_EQ(Sql("SELECT HitID, ExternalID, EValue FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 0"),
            "H3|X3|1e-05");
  EXPECT_EQ(Sql("SELECT UpdatedBy FROM cust01.tblGeneStats WHERE NumericID = 50"), "7");

  // A later value brings the advanced row back.
  CGeneData later = Gene50();
  Field(later, "1", "Exons", "Exons", "255", "14");
  Field(later, "2", "IsPutative", "Is Putative", "3", "N");
  // This object was made after the first update and so holds the current stamp; the first object's
  // stamp is out of date by now.
  ASSERT_EQ(later.UpdateGene_Db(), 1);
  EXPECT_EQ(Sql("SELECT Exons, IsPutative FROM cust01.tblGeneAdvInfo WHERE GeneID = 50"), "14|N");
}

// The two refusals have their own codes: -201 for a clone pair held by another gene, -202 for a
// changed stamp answered with Refresh.
TEST_F(GeneRecord, UpdateRefusesAnotherGenesClonePairAndAChangedStampAsksFirst) {
  {
    CGeneData gene = Gene50();
    gene.SetCloneID("C-51");
    BoxScript boxes;
    // This text ends in a lower-case "source", unlike the refusal at creation, so the two
    // expectations are not interchangeable.
    boxes.Expect(
        "A gene with the same CloneID and Clone Source already exists in database.\nThe combination of CloneID and "
        "Clone source must be unique.");
    EXPECT_EQ(gene.UpdateGene_Db(), -201);
  }
  CGeneData gene = Gene50();
  gene.SetName("Changed");
  // The order matters: the gene took its stamp above, and moving the row on by one second
  // afterwards is what makes the object stale.
  Sql("UPDATE cust01.tblGeneStats SET UpdatedTime = UpdatedTime + interval '1 second' WHERE NumericID = 50");
  panelry_test::StampWindows stamps;
  // The answer is set before the update, because the window opens inside that call.
  stamps.AnswerNext(ledgerin::StampDialog::Refresh);
  EXPECT_EQ(gene.UpdateGene_Db(), -202);
  EXPECT_EQ(stamps.shown.size(), 1u);
  // Refresh abandons the write, so the stored name is still the old one.
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblGene WHERE NumericID = 50"), "Actin");
}

TEST_F(GeneRecord, LoadReadsTheGenesOwnColumns) {
  CGeneData gene;
  ASSERT_TRUE(gene.LoadGene_Db("50"));
  EXPECT_EQ(gene.GetName(), "Actin");
  EXPECT_EQ(gene.GetDescription(), "beta actin");
  EXPECT_EQ(gene.DefaultLinkID, "-1");
  // A failed load also clears what the previous load left: the name goes from Actin to empty, so
  // the object never shows an old gene under a missing id.
  EXPECT_FALSE(gene.LoadGene_Db("77"));
  EXPECT_EQ(gene.GetName(), "");
  EXPECT_FALSE(gene.LoadGene_Db("50 OR 1=1"));
}

// One stage of the deletion test. The stages share one database and are not independent: each
// fixture clears the previous obstacle and lays the next, so they must run in the order listed.
struct DeleteStep {
  const char* what;
  const char* fixture;  // SQL laid before the deletion
  const char* message;  // the Delete Object dialog's, or null for none
  const char* button;
  int answer;
  int result;
};

// The obstacles are met in turn: a well, a design, a slide's balancing group, then plain group
// membership. The first three are flat refusals with a Close button; the last is a question that
// the user may decline. The design case needs its whole chain, design 4 to plate 40 to a well
// holding gene 50. Group 70 from the third stage stays for the fourth and for the final deletion.
TEST_F(GeneRecord, DeletionIsRefusedWhileTheGeneIsUsedAndAsksForGroupsAndNodes) {
  const DeleteStep steps[] = {
      {"in a well",
       "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (8, '01100008');"
       "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) VALUES (8, 1, 50)",
       "This gene is assigned to wells in the following plates. You must remove the well assignment before deleting "
       "the gene.",
       "&Close", platform::IDOK, 0},
      {"in a design",
       "DELETE FROM cust01.tblWell;"
       "INSERT INTO cust01.tblKivDesign (NumericID, Barcode) VALUES (4, '01600004');"
       "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) VALUES (4, 1, 40);"
       "INSERT INTO cust01.tblKivDesignWell (GDPlateID, GDWellID, GeneID) VALUES (40, 3, 50)",
       "This gene is included in the following KIVDesigns. You must change the design before deleting the gene.",
       "&Close", platform::IDOK, 0},
      {"balancing a slide",
       "DELETE FROM cust01.tblKivDesignWell;"
       "INSERT INTO cust01.tblGeneGroup (NumericID, Name) VALUES (70, 'Calib');"
       "INSERT INTO cust01.tblGeneGroupDtls (GeneID, GeneGroupID) VALUES (50, 70);"
       "INSERT INTO cust01.tblKiv (NumericID, Barcode, CalibGeneGroupID) VALUES (2, '01200002', "
       "70)",
       "This gene is used in the following KIVs for KIV balancing. You may not remove the gene.", "&Close",
       platform::IDOK, 0},
      {"in a group, cancelled",
       "DELETE FROM cust01.tblKiv;"
       "INSERT INTO cust01.tblGeneGroupStats (NumericID, UpdatedTime) VALUES (70, '2020-01-01');"
       "INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, Description) VALUES (90, 'Muscle ', 'genes');"
       "INSERT INTO cust01.tblGeneTreeNodeDtls (GeneId, NodeId) VALUES (50, 90), (51, 90);"
       "INSERT INTO cust01.tblGeneTreeNodeStats (NumericID, UpdatedTime) VALUES (90, '2020-01-01')",
       "The following gene groups contain the gene you have chosen to delete. Do you wish to delete this gene and "
       "remove it from the listed groups?",
       "&Delete this Gene", platform::IDCANCEL, 0},
  };
  for (const DeleteStep& step : steps) {
    SCOPED_TRACE(step.what);
    Sql(step.fixture);
    std::string message, button;
    // Armed before DeleteGene, which does not return until its dialog is ended. The handler fills
    // message and button during that call, so both can be checked right after it.
    OnNextModal([&, answer = step.answer](platform::ui::Dialog& d) {
      message = d.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE);
      button = d.ItemText(platform::IDOK);
      d.EndDialog(answer);
    });
    // The refusals end with IDOK and still give 0: pressing Close is no consent to delete.
    EXPECT_EQ(panelry::DeleteGene("50"), step.result);
    EXPECT_EQ(message, step.message);
    EXPECT_EQ(button, step.button);
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene WHERE NumericID = 50"), "1");
  }
  // Both questions answered: the group and node links, the hit rows with
  // their sequences, the advanced row, the stamp and the gene go.
  std::vector<std::string> messages;
  // Arms the handler for one dialog and keeps the first 30 characters of its message, enough to
  // tell the group question from the hierarchy one.
  auto answerOk = [&messages] {
    OnNextModal([&messages](platform::ui::Dialog& d) {
      messages.push_back(d.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE).substr(0, 30));
      d.EndDialog(platform::IDOK);
    });
  };
  answerOk();
  // The second question needs a handler of its own. The timer arms it from the event loop that
  // runs while DeleteGene has a dialog open.
  QTimer::singleShot(400, [&] { answerOk(); });
  // Spaces around the id are accepted.
  EXPECT_EQ(panelry::DeleteGene(" 50 "), 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"The following gene groups cont", "The following gene hierarchy n"}));
  // Counts cannot be negative, so a sum of 0 proves all six tables free of gene 50.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblGene WHERE NumericID = 50) +"
                " (SELECT count(*) FROM cust01.tblGeneStats WHERE NumericID = 50) +"
                " (SELECT count(*) FROM cust01.tblGeneAdvInfo WHERE GeneID = 50) +"
                " (SELECT count(*) FROM cust01.tblSequenceHit WHERE GeneID = 50) +"
                " (SELECT count(*) FROM cust01.tblGeneGroupDtls WHERE GeneID = 50) +"
                " (SELECT count(*) FROM cust01.tblGeneTreeNodeDtls WHERE GeneID = 50)"),
            "0");
  // Both strings of sequence 900 went with the hit; 901, which no hit names, stays.
  EXPECT_EQ(Sql("SELECT string_agg(SequenceID || ':' || StringText, ',') FROM kivsequence.tblSeqString"), "901:GGGG");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',') FROM kivsequence.tblSequence"), "901");
  // Node 90 held genes 50 and 51; only the link of 51 is left.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneTreeNodeDtls"), "1");
  // The group and the node lost a member, so their stamps must have moved on from 2020-01-01. The
  // cast to text spells each result out as true, which gives the joined truetrue.
  EXPECT_EQ(Sql("SELECT (SELECT UpdatedTime > '2021-01-01' FROM cust01.tblGeneGroupStats WHERE NumericID = 70)::text ||"
                " (SELECT UpdatedTime > '2021-01-01' FROM cust01.tblGeneTreeNodeStats WHERE NumericID = 90)::text"),
            "truetrue");
  // An id that is not a number deletes nothing and asks nothing.
  EXPECT_EQ(panelry::DeleteGene("51; DELETE FROM x"), 0);
  // Zero is a number but no gene's id, and gets the same 0.
  EXPECT_EQ(panelry::DeleteGene("0"), 0);
}

}  // namespace
