// The record rules of the bulk export without a database: element rows and
// columns, data sources, the hit choice, hit types, purposes, presence,
// control flags, hybridization names, and the slide set the export accepts.

#include <gtest/gtest.h>

#include "publishing/bulkrow/Bulk.h"

namespace bulkrow {
namespace {

// Builds a sequence from the fields the hit and record tests read; whatever is not passed stays as
// SSequenceInfo sets it up. An empty hitId makes a sequence without a hit.
SSequenceInfo Seq(const char* externalId, const char* type, const char* hitId = "", const char* hitName = "",
                  const char* score = "") {
  SSequenceInfo s;
  s.externalId = externalId;
  s.type = type;
  s.hitId = hitId;
  s.hitName = hitName;
  s.hitScore = score;
  return s;
}

// Locations count from 1 along rows of a hundred: 250 is two full rows plus 50, so row 3, column
// 50, and 100 still ends row 1 instead of giving a column 0. Location 0 is expected to give row 1,
// column 100.
TEST(BulkRecords, LocationGivesRowAndColumnOfAHundredColumns) {
  struct Case {
    long location, row, col;
  } cases[] = {{1, 1, 1}, {100, 1, 100}, {101, 2, 1}, {250, 3, 50}, {0, 1, 100}};
  for (const Case& c : cases) {
    // No case expects -1, so an output that the call leaves unset cannot match by chance.
    long row = -1, col = -1;
    SummaryRowCol(c.location, row, col);
    EXPECT_EQ(row, c.row) << c.location;
    EXPECT_EQ(col, c.col) << c.location;
  }
}

// Only the first colon splits, so "A:B:C" keeps "B:C" as its division. An empty half drops its
// line from the record, while DisplayedName and TranscriptDescription are written even when empty.
TEST(BulkRecords, DataSourceSplitsAtItsFirstColon) {
  struct Case {
    const char *value, *id, *division, *lines;
  } cases[] = {
      {"A:B", "A", "B", "\tDBID==A\n\tDBDivision==B\n"},
      {"A", "A", "", "\tDBID==A\n"},
      {":B", "", "B", "\tDBDivision==B\n"},
      {"A:B:C", "A", "B:C", "\tDBID==A\n\tDBDivision==B:C\n"},
  };
  for (const Case& c : cases) {
    STranscriptInfo t;
    t.id = "7";
    SplitDataSource(c.value, t.dbId, t.dbDivision);
    EXPECT_EQ(t.dbId, c.id) << c.value;
    EXPECT_EQ(t.dbDivision, c.division) << c.value;
    EXPECT_EQ(TranscriptRecord(t), std::string("Transcript=={{\n\tTranscriptID==7\n\tDisplayedName==\n\t"
                                               "BULKROWDataSource==Arrabel\n\tTranscriptDescription==\n") +
                                       c.lines + "}}\n=\n")
        << c.value;
  }
}

// X1 has a hit but type 2 and is passed over; X2 is the first of type 1 with a hit and replaces
// the preset FIRSTROW; X3 proves that a later match does not replace it.
TEST(BulkRecords, HitComesFromTheFirstTypeOneSequenceWithAHit) {
  STranscriptInfo t;
  t.hitId = "FIRSTROW";
  t.hitName = "first row";
  t.sequences = {Seq("X1", "2", "HITTWO", "two", "1e-05"), Seq("X2", "1", "BLOONE12345", "one", "2e-10"),
                 Seq("X3", "1", "HITLAST", "last", "3")};
  ChooseHit(t);
  EXPECT_EQ(t.hitId, "BLOONE12345");
  EXPECT_EQ(t.hitName, "one");
  EXPECT_EQ(t.hitScore, "2e-10");
  // The cut to eight characters happens in the record, not in the choice: t.hitId keeps
  // BLOONE12345 while the text shows BLOONE12.
  const std::string text = TranscriptRecord(t);
  EXPECT_NE(text.find("\tHitID==BLOONE12\n\tHitType==b\n\tHitDataSource==Genbank\n\tHitDescriptionShort==one\n"
                      "\tHitScore==2e-10\n"),
            std::string::npos)
      << text;
  // Sequences without hits keep the gene's first row; a first row without a
  // hit writes no hit lines.
  STranscriptInfo none;
  none.hitId = "ROWHIT";
  none.hitName = "row";
  none.sequences = {Seq("X1", "1")};
  ChooseHit(none);
  EXPECT_EQ(none.hitId, "ROWHIT");
  // The id alone decides here: hitName is still "row", yet no HitID line may appear.
  none.hitId.clear();
  EXPECT_EQ(TranscriptRecord(none).find("HitID"), std::string::npos);
}

// BLO has to lie wholly within the eight characters and in capitals. "12345BLO" just fits, while
// "123456BLO" is cut to "123456BL" and becomes type g.
TEST(BulkRecords, HitTypeLooksAtTheFirstEightCharacters) {
  struct Case {
    const char *id, *type;
  } cases[] = {{"BLO12345", "b"}, {"xxBLOxx", "b"}, {"12345BLO", "b"}, {"123456BLO", "g"}, {"blo", "g"}};
  for (const Case& c : cases) EXPECT_STREQ(HitTypeOf(Left(c.id, 8)), c.type) << c.id;
  EXPECT_EQ(ExternalHitRecord(Left("AB123456789X", 8), "name"),
            "ExternalHit=={{\n\tHitID==AB123456\n\tHitType==g\n\tHitDescription==name\n\tHitDataSource==Genbank\n}}\n=\n");
}

// Type 1 reads 5' and the other types tried read 3'. Empty ids give no line, but once there is a
// hit its description line is written even when empty, and the hit lines stand between SeqType and
// SeqDirection.
TEST(BulkRecords, SequenceRecordsKeepTheirOrderOfKeys) {
  SSequenceInfo s = Seq("NM_1", "1");
  s.cloneId = "CL1";
  s.locus = "LOC";
  s.dbId = "gb";
  s.dbDivision = "pri";
  EXPECT_EQ(SequenceRecord(s),
            "\tSequence=={{\n\t\tSequenceID==NM_1\n\t\tLocusID==LOC\n\t\tCloneID==CL1\n\t\tSeqType==REP\n"
            "\t\tSeqDirection==5'\n\t\tDBID==gb\n\t\tDBDivision==pri\n\t}}\n");
  for (const char* type : {"2", "", "x"}) {
    SSequenceInfo other = Seq("NM_2", type, "H1");
    EXPECT_EQ(SequenceRecord(other),
              "\tSequence=={{\n\t\tSequenceID==NM_2\n\t\tSeqType==REP\n\t\tHitID==H1\n\t\tHitType==g\n"
              "\t\tHitDataSource==Genbank\n\t\tHitDescriptionShort==\n\t\tSeqDirection==3'\n\t}}\n")
        << type;
  }
  // A sequence with nothing set gives no block at all, not an empty one.
  EXPECT_EQ(SequenceRecord(SSequenceInfo{}), "");
}

// With a batch type, the type's name is the purpose, or N/A when the name is empty. Without one
// the name is ignored and the batch id decides: 0 and 12 give Custom KIV, -4 gives N/A.
TEST(BulkRecords, PurposeFromTheBatchTypeOrTheBatchId) {
  struct Case {
    const char *batch, *type, *name, *purpose;
  } cases[] = {{"5", "3", "Human 10K", "Human 10K"},
               {"5", "3", "", "N/A"},
               {"0", "", "", "Custom KIV"},
               {"12", "", "ignored", "Custom KIV"},
               {"-4", "", "", "N/A"}};
  for (const Case& c : cases) EXPECT_EQ(PurposeOf(c.batch, c.type, c.name), c.purpose) << c.batch << "/" << c.type;
}

// Type 0 marks the first channel present, 1 the second, 2 both and 3 neither. This holds only for
// valid "1"; with "0" or an empty value even type 2 is absent in both channels.
TEST(BulkRecords, PresenceByValidTypeAndChannel) {
  struct Case {
    const char* valid;
    long type;
    const char *first, *second;
  } cases[] = {{"1", 0, "P", "A"}, {"1", 1, "A", "P"}, {"1", 2, "P", "P"}, {"1", 3, "A", "A"},
               {"0", 2, "A", "A"}, {"", 2, "A", "A"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(PresenceIndicator(c.valid, c.type, 1), c.first) << c.valid << " " << c.type;
    EXPECT_STREQ(PresenceIndicator(c.valid, c.type, 2), c.second) << c.valid << " " << c.type;
  }
}

// Barcodes are compared as numbers: -9000 and -12000 are controls, -8999 just misses. Text such as
// "P0001" and an empty barcode count as no control.
TEST(BulkRecords, ControlSamplesAndControlPlates) {
  struct Case {
    const char *barcode, *yn;
  } cases[] = {{"-9000", "Y"}, {"-12000", "Y"}, {"-8999", "N"}, {"P0001", "N"}, {"", "N"}};
  for (const Case& c : cases) EXPECT_STREQ(ControlSampleYN(c.barcode), c.yn) << c.barcode;
  EXPECT_STREQ(ControlTranscriptYN("1"), "Y");
  EXPECT_STREQ(ControlTranscriptYN("2"), "N");
  EXPECT_STREQ(ControlTranscriptYN(""), "N");
}

// A given name wins over the sample pair and is cut to 89 characters before the space and barcode.
// Without a name the barcode comes first, then a hyphen and the pair.
TEST(BulkRecords, HybNameCutsNamesAndPairs) {
  const std::string hundred(100, 'n');
  EXPECT_EQ(HybNameOf(hundred, "K1", "x"), std::string(89, 'n') + " K1");
  EXPECT_EQ(HybNameOf("", "K1", SampleNamePair("A", "B")), "K1-B/A");
  // The pair puts the second sample first and cuts each name to 44 characters, so with the slash
  // it is at most 44 + 1 + 44 = 89 long.
  EXPECT_EQ(SampleNamePair(std::string(50, 'a'), std::string(45, 'b')), std::string(44, 'b') + "/" + std::string(44, 'a'));
  EXPECT_EQ(SampleNamePair(std::string(44, 'a'), std::string(44, 'b')), std::string(44, 'b') + "/" + std::string(44, 'a'));
  EXPECT_EQ(HybNameOf("", "K1", SampleNamePair("", "")), "K1-/");
  EXPECT_EQ(HybNameOf("", "K1", ""), "K1-");
}

// Position 0 serves as both tissue and donor id, 1 is the organ and 4 the sex, written as F for
// "Female". The two relation lines appear although no value was given for them; the other empty
// positions leave no trace.
TEST(BulkRecords, TissueSpecimenLeavesOutEmptyValues) {
  std::vector<std::string> v(11);
  v[0] = "3";
  v[1] = "Liver";
  v[4] = "Female";
  EXPECT_EQ(TissueSpecimenRecord(v),
            "TissueSpecimen=={{\n\tTissueID==3\n\tBULKROWDataSource==Arrabel\n\tOrgan==Liver\n\tDonorSnapshot=={{\n"
            "\t\tDonorID==3\n\t\tRelationNumber==1\n\t\tRelationType==SELF\n\t\tSex==F\n\t}}\n}}\n=\n");
}

// Anything other than one parenthesised, comma-separated list of whole numbers is refused,
// including an empty list, an empty item, and a number such as 99999999999 that does not fit 32
// bits.
TEST(BulkRecords, SlideSetIsRebuiltFromWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"( 1, 2 )", true},
      {"(7)", true},
      {" ( 10 ,20,  30 ) ", true},
      {"( 1) OR 1=1 --", false},
      {"( 1, 2); DELETE FROM Cust01.tblKIV; --", false},
      {"( 1, (SELECT 2) )", false},
      {"( )", false},
      {"1, 2", false},
      {"( 1,, 2 )", false},
      {"( 99999999999 )", false},
  };
  for (const Case& c : cases) {
    std::string rebuilt;
    EXPECT_EQ(ParseSlideSet(c.text, rebuilt), c.accepted) << c.text;
    if (c.accepted) {
      // The expected text is put together again from the split items, so the spacing of the input
      // need not survive. After a refusal nothing is asserted about rebuilt.
      EXPECT_EQ(rebuilt, shared::ArrayToSQLSet(SplitSet(c.text))) << c.text;
    }
  }
  EXPECT_EQ(SplitSet("(3, 4, 5)"), (std::vector<std::string>{"3", "4", "5"}));
}

// Left and Chars count characters, not bytes: the accented letter takes two bytes in UTF-8, so a
// cut to 2 keeps three bytes, and the whole word counts 5 although it holds six.
TEST(BulkRecords, DatesAndCharacterCuts) {
  EXPECT_EQ(DateText("2001-03-04 10:20:30"), "03/04/2001");
  EXPECT_EQ(DateText(""), "");
  EXPECT_EQ(Left("h\xc3\xa9llo", 2), "h\xc3\xa9");
  EXPECT_EQ(Chars("h\xc3\xa9llo"), 5u);
}

}  // namespace
}  // namespace bulkrow
