// The record texts of the block files, built from values already read and
// trimmed; optional keys are left out when their value is empty.

#include <cctype>
#include <cstdlib>

#include "publishing/bulkrow/Bulk.h"

namespace bulkrow {

namespace {

// prefix carries the tabs, the key and its "==". The result is a whole line or nothing, so it can
// be joined into a record without leaving an empty line.
std::string Optional(const char* prefix, const std::string& value) {
  return value.empty() ? std::string() : prefix + value + "\n";
}

}  // namespace

// Counts UTF-8 characters by leaving out the continuation bytes (binary 10xxxxxx): a two-byte "é"
// counts as one.
std::size_t Chars(const std::string& text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Cuts after count whole UTF-8 characters, so the result may have more bytes than count:
// Left("aéb", 2) gives "aé", three bytes. A shorter text comes back whole.
std::string Left(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Reads the leading number and ignores what follows: "12A" gives 12. An empty text or one without
// a number gives 0, which the tests below rely on for missing values.
long IntegerValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The match is case-sensitive and may lie anywhere in the id. The callers pass the id already cut
// to eight characters, so the type agrees with the HitID that is written.
const char* HitTypeOf(const std::string& hitId8) { return hitId8.find("BLO") != std::string::npos ? "b" : "g"; }

// Splits at the first colon only: "a:b:c" gives "a" and "b:c". Without a colon the whole value is
// the dbId and the division stays empty.
void SplitDataSource(const std::string& value, std::string& dbId, std::string& dbDivision) {
  const std::size_t colon = value.find(':');
  dbId = value.substr(0, colon);
  dbDivision = colon == std::string::npos ? std::string() : value.substr(colon + 1);
}

// Locations count from 1, with 100 to a row: 100 gives row 1, column 100; 101 gives row 2, column
// 1; 250 gives row 3, column 50. The remainder 0 stands for the last column, and the -1 keeps that
// location in its own row.
void SummaryRowCol(long location, long& row, long& col) {
  row = (location - 1) / 100 + 1;
  col = location % 100;
  if (col == 0) col = 100;
}

// A type id decides first, and a type whose name is empty gives "N/A". Without a type id the sign
// of the batch id decides: "-5" gives "N/A", "12" gives "Custom KIV".
std::string PurposeOf(const std::string& batchId, const std::string& typeId, const std::string& typeName) {
  if (!typeId.empty()) return typeName.empty() ? "N/A" : typeName;
  return IntegerValue(batchId) < 0 ? "N/A" : "Custom KIV";
}

// The limit itself counts: "-9000" gives "Y", "-8999" gives "N". An empty barcode reads as 0 and
// gives "N".
const char* ControlSampleYN(const std::string& barcode) { return IntegerValue(barcode) <= -9000 ? "Y" : "N"; }

const char* ControlTranscriptYN(const std::string& plateClass) { return IntegerValue(plateClass) == 1 ? "Y" : "N"; }

// Type 2 is present in both channels, type 0 only in channel 1 and type 1 only in channel 2. A
// valid other than exactly "1", or any further type, gives "A".
const char* PresenceIndicator(const std::string& valid, long type, int channel) {
  const bool present = valid == "1" && (type == 2 || (type == 0 && channel == 1) || (type == 1 && channel == 2));
  return present ? "P" : "A";
}

// The second name comes first in the result. Names of 60 and 40 characters exceed 88 together, so
// they are cut to 44 and 40; names of 80 and 8 stay whole. With the slash the pair has at most 89
// characters.
std::string SampleNamePair(const std::string& first, const std::string& second) {
  std::string a = first, b = second;
  if (Chars(a) + Chars(b) > 88) {
    a = Left(a, 44);
    b = Left(b, 44);
  }
  return b + "/" + a;
}

// The pair matters only when the name is empty, which is why WriteHybridizations looks it up just
// for that case.
std::string HybNameOf(const std::string& name, const std::string& barcode, const std::string& pair) {
  if (!name.empty()) return Left(name, 89) + " " + barcode;
  return barcode + "-" + pair;
}

// Turns "YYYY-MM-DD hh:mm:ss" into "MM/DD/YYYY", dropping the time. Only the length and the two
// dashes are tested; a text of another shape, an empty one included, is returned unchanged.
std::string DateText(const std::string& t) {
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-') return t.substr(5, 2) + "/" + t.substr(8, 2) + "/" + t.substr(0, 4);
  return t;
}

// Blanks, parentheses and commas all separate, and empty pieces are dropped: "( 12, 15 )" gives
// "12" and "15". The pieces are not tested for being numbers; ParseSlideSet does that.
std::vector<std::string> SplitSet(const std::string& set) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : set) {
    if (c == ' ' || c == '(' || c == ')' || c == ',') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// Accepts one list of integers in parentheses with nothing but blanks around it, and writes the
// ids anew: "( +07,12 )" gives the ids 7 and 12. rebuilt is changed only on success.
bool ParseSlideSet(const std::string& text, std::string& rebuilt) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  blanks();
  if (i >= text.size() || text[i] != '(') return false;
  ++i;
  std::vector<std::string> ids;
  for (;;) {
    blanks();
    std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // No digits means an empty list, a trailing comma or a foreign character. Ten digits are
    // enough for a 32-bit number and keep strtoll from overflowing; a larger ten-digit value such
    // as 4294967296 falls to the range test below.
    if (i == digits || i - digits > 10) return false;
    const long long value = std::strtoll(text.substr(start, i - start).c_str(), nullptr, 10);
    if (value < -2147483648LL || value > 2147483647LL) return false;
    ids.push_back(std::to_string(value));
    blanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i < text.size() && text[i] == ')') {
      ++i;
      break;
    }
    return false;
  }
  blanks();
  if (i != text.size()) return false;
  rebuilt = shared::ArrayToSQLSet(ids);
  return true;
}

// The fixed records that the others refer to by id, such as the IntSummMethodID and
// AbunCalcMethodID in WriteImages or the SeqType in SequenceRecord. An id changed here must be
// changed there as well.
std::string LookupConstants() {
  return "AbunCalcMethod=={{\n\tAbunCalcMethodID==Arrabel\n\tAbunCalcDescription==Arrabel P2 Balancing "
         "Method\n\tAbunCalcUnit==N/A\n}}\n=\n"
         "IntensitySummMethod=={{\n\tIntSummMethodID==Arrabel\n\tIntSummMethodDescription==Arrabel Intensity "
         "Summarization Method\n}}\n=\n"
         "Label=={{\n\tLabelType==Cy3\n\tLabelDescription==Cy3\n}}\n=\n"
         "Label=={{\n\tLabelType==Cy5\n\tLabelDescription==Cy5\n}}\n=\n"
         "BULKROWSource=={{\n\tBULKROWDataSource==Arrabel\n\tBULKROWDataSourceDescription==Arrabel\n}}\n=\n"
         "Technology=={{\n\tTechnologyType==KIV\n\tTechnologyDescription==Quorvane KIV "
         "Technology\n\tDisplayShape==C\n\tDetectionLimitYN==N\n\tAvgFoldDiffYN==Y\n}}\n=\n"
         "SequenceType=={{\n\tSeqType==REP\n\tSeqTypeDescription==Representative Sequence\n}}\n=\n";
}

std::string ExternalHitRecord(const std::string& hitId8, const std::string& name) {
  return "ExternalHit=={{\n\tHitID==" + hitId8 + "\n\tHitType==" + HitTypeOf(hitId8) + "\n\tHitDescription==" + name +
         "\n\tHitDataSource==Genbank\n}}\n=\n";
}

// Elements whose gene id is empty name this transcript, so its id must stay the "Unassigned" that
// WriteSummaryArrayElements and WriteTranscriptAbuns use.
std::string UnassignedTranscript() {
  return "Transcript=={{\n\tTranscriptID==Unassigned\n\tDisplayedName==Unassigned\n\tBULKROWDataSource=="
         "Arrabel\n\tTranscriptDescription==Unassigned\n}}\n=\n";
}

// The first sequence of type 1 that has a hit wins; without one, the last sequence with a hit
// does. Types 2, 1, 1 give the second, types 2, 3 the last. If no sequence has a hit, the
// transcript keeps the one it came with.
void ChooseHit(STranscriptInfo& t) {
  for (const SSequenceInfo& s : t.sequences) {
    if (s.hitId.empty()) continue;
    t.hitId = s.hitId;
    t.hitName = s.hitName;
    t.hitScore = s.hitScore;
    if (s.type == "1") break;
  }
}

std::string SequenceRecord(const SSequenceInfo& s) {
  if (s.externalId.empty()) return "";
  std::string text = "\tSequence=={{\n\t\tSequenceID==" + s.externalId + "\n" + Optional("\t\tLocusID==", s.locus) +
                     Optional("\t\tCloneID==", s.cloneId) + "\t\tSeqType==REP\n";
  if (!s.hitId.empty()) {
    const std::string id8 = Left(s.hitId, 8);
    text += "\t\tHitID==" + id8 + "\n\t\tHitType==" + HitTypeOf(id8) + "\n\t\tHitDataSource==Genbank\n" +
            "\t\tHitDescriptionShort==" + s.hitName + "\n";
  }
  // Type 1 gives 5'; others, an empty type included, give 3'.
  text += std::string("\t\tSeqDirection==") + (IntegerValue(s.type) == 1 ? "5'" : "3'") + "\n";
  return text + Optional("\t\tDBID==", s.dbId) + Optional("\t\tDBDivision==", s.dbDivision) + "\t}}\n";
}

// Reads the transcript's own hit fields, so ChooseHit has to run first. Sequences without an
// external id add nothing.
std::string TranscriptRecord(const STranscriptInfo& t) {
  std::string text = "Transcript=={{\n\tTranscriptID==" + t.id + "\n\tDisplayedName==" + t.displayedName +
                     "\n\tBULKROWDataSource==Arrabel\n\tTranscriptDescription==" + t.description + "\n" +
                     Optional("\tCloneID==", t.cloneId) + Optional("\tInternalID==", t.internalId) +
                     Optional("\tLocusID==", t.locusId) + Optional("\tDBID==", t.dbId) +
                     Optional("\tDBDivision==", t.dbDivision);
  if (!t.hitId.empty()) {
    const std::string id8 = Left(t.hitId, 8);
    text += "\tHitID==" + id8 + "\n\tHitType==" + HitTypeOf(id8) + "\n\tHitDataSource==Genbank\n" +
            Optional("\tHitDescriptionShort==", t.hitName) + Optional("\tHitScore==", t.hitScore);
  }
  for (const SSequenceInfo& s : t.sequences) text += SequenceRecord(s);
  return text + "}}\n=\n";
}

std::string SummaryArrayElementRecord(const std::string& location, const std::string& externalId, long row, long col,
                                      const std::string& geneId, const std::string& plateClass,
                                      const std::string& plateId, const std::string& plateRow,
                                      const std::string& plateCol) {
  return "\tSummaryArrayElement=={{\n\t\tSummaryElementID==" + location + "\n" +
         Optional("\t\tSequenceID==", externalId) + "\t\tSummaryRow==" + std::to_string(row) +
         "\n\t\tSummaryCol==" + std::to_string(col) + "\n\t\tTranscriptID==" + geneId +
         "\n\t\tControlTranscriptYN==" + ControlTranscriptYN(plateClass) + "\n\t\tPlateID==" + plateId +
         "\n\t\tPlateRow==" + plateRow + "\n\t\tPlateCol==" + plateCol + "\n\t}}\n";
}

// values: sample id, Organ, TissueSource, Species, Sex, Race, CauseOfDeath,
// SocialHistory, MedHistory, Medication, MedProcedure.
std::string TissueSpecimenRecord(const std::vector<std::string>& v) {
  // Wraps a single value in a record of its own, one level below DonorSnapshot; an empty value
  // leaves out the whole record, not just its line.
  auto nested = [](const char* record, const char* key, const std::string& value) {
    return value.empty() ? std::string()
                         : std::string("\t\t") + record + "=={{\n\t\t\t" + key + "==" + value + "\n\t\t}}\n";
  };
  // v must hold all eleven values, empty ones included, since they are read by position. The
  // sample id serves as both TissueID and DonorID, and Sex is cut to its first character.
  return "TissueSpecimen=={{\n\tTissueID==" + v[0] + "\n\tBULKROWDataSource==Arrabel\n" + Optional("\tOrgan==", v[1]) +
         Optional("\tTissuePrimary==", v[2]) + "\tDonorSnapshot=={{\n\t\tDonorID==" + v[0] +
         "\n\t\tRelationNumber==1\n\t\tRelationType==SELF\n" + Optional("\t\tSpecies==", v[3]) +
         Optional("\t\tSex==", Left(v[4], 1)) + Optional("\t\tRace==", v[5]) + Optional("\t\tCauseOfDeath==", v[6]) +
         nested("SocialHistory", "Item", v[7]) + nested("MedicalHistory", "Problem", v[8]) +
         nested("Medication", "GenericName", v[9]) + nested("MedProcedure", "MedProcedure", v[10]) + "\t}}\n}}\n=\n";
}

std::string TranscriptAbunRecord(const std::string& location, const std::string& signal, const char* presence,
                                 const std::string& geneId, const std::string& plateClass,
                                 const std::string& externalId, const std::string& pcrState) {
  std::string out;
  AppendTranscriptAbun(out, location, signal, presence, geneId, plateClass, externalId, pcrState);
  return out;
}

// Appends to the caller's string, so a writer with many rows can use one buffer over and over. The
// four leading tabs place the record inside the NormalizedImage that WriteImages opens.
void AppendTranscriptAbun(std::string& out, const std::string& location, const std::string& signal,
                          const char* presence, const std::string& geneId, const std::string& plateClass,
                          const std::string& externalId, const std::string& pcrState) {
  out.append("\t\t\t\tTranscriptAbun=={{\n\t\t\t\t\tSummaryElementID==").append(location);
  out.append("\n\t\t\t\t\tTranscriptAbundance==").append(signal);
  out.append("\n\t\t\t\t\tPresenceIndicator==").append(presence);
  out.append("\n\t\t\t\t\tTranscriptID==").append(geneId);
  out.append("\n\t\t\t\t\tControlTranscriptYN==").append(ControlTranscriptYN(plateClass)).append("\n");
  if (!externalId.empty()) out.append("\t\t\t\t\tSequenceID==").append(externalId).append("\n");
  if (!pcrState.empty()) out.append("\t\t\t\t\tPCRStatus==").append(pcrState).append("\n");
  out.append("\t\t\t\t}}\n");
}

// One level less than TranscriptAbun: these records stand directly in SummarizedImage.
void AppendSummarizedIntensity(std::string& out, const std::string& location, const std::string& signal) {
  out.append("\t\t\tSummarizedIntensity=={{\n\t\t\t\tSummaryElementID==").append(location);
  out.append("\n\t\t\t\tSummarizedIntensity==").append(signal);
  out.append("\n\t\t\t\tSummarizationError==0\n\t\t\t}}\n");
}

}  // namespace bulkrow
