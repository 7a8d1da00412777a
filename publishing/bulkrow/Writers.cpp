// The record writers of the lookup, array and hybridization files. Each one
// that reads the database does so on a connection of its own, tests the
// cancel flag as it starts (stopping the batch) and between rows (ending its
// own records early), and reports a database error with its own message.
//
// The queries that relied on the order in which SQL Server's DISTINCT or its
// clustered keys returned rows carry that order as an ORDER BY, so that a
// gene's rows stay together and the files come out the same on every run.

#include <strings.h>

#include <cctype>
#include <functional>

#include "publishing/bulkrow/Bulk.h"

namespace bulkrow {

namespace {

constexpr const char* kDatabaseError = "Database Error: ";

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The common steps of a reading writer after its cancel test: its own
// connection, the query, every row handed to perRow (which writes and gives
// 1, or 0 to end the writer with 0) until the end or a cancel.
int ReadRows(const std::string& sql, const std::string& errorText, const std::function<int(Rows&)>& perRow) {
  // The connection lives as long as this call. perRow may therefore run further writers, as
  // WriteMicroArrayDesigns does, while this statement is still halfway through its rows.
  Rows rows;
  if (!rows.Connect()) return 0;
  if (!rows.Open(sql)) return 0;
  // A cancel before the first row leaves got at 0, and one between rows leaves it at 1. Neither is
  // negative, so a cancel ends the loop without an error and gives 1; the next writer's test at
  // its start then stops the batch.
  int got = 0;
  while (!Cancelled() && (got = rows.Next()) == 1)
    if (!perRow(rows)) return 0;
  if (got < 0) {
    shared::Error(errorText + rows.DriverText());
    return 0;
  }
  return 1;
}

// Writes a file of the batch: opened in the folder, its record writers in
// order (the first failure abandons it, unlisted), closed and listed.
int WriteListedFile(const std::string& folder, const std::string& name, BlockFile& list,
                    const std::function<int(BlockFile&)>& records) {
  BlockFile file;
  if (!OpenBlockFile(folder, name, file)) return 0;
  if (!records(file)) return AbandonBlockFile(file);
  // The name is listed last, so the list holds only files whose writers all gave 1 and whose close
  // succeeded.
  if (!CloseBlockFile(file)) return 0;
  return WriteBlock(list, name + "\n");
}

// The slide's two sample barcodes (empty without a row); 0 when the query
// does not run.
int SampleBarcodes(const std::string& slideId, std::string& first, std::string& second) {
  first.clear();
  second.clear();
  // Only the first row is kept. Later rows still return 1, because a 0 from the callback would
  // make ReadRows report failure.
  bool read = false;
  return ReadRows("SELECT DISTINCT P1.barcode, P2.barcode FROM &1.tblProbe P1, &1.tblProbe P2, &1.tblkiv Kiv WHERE "
                  "P1.numericid = Kiv.probe1id AND P2.numericid = Kiv.probe2id AND Kiv.numericid = " +
                      slideId,
                  kDatabaseError, [&](Rows& r) {
                    if (!read) {
                      first = r[0];
                      second = r[1];
                      read = true;
                    }
                    return 1;
                  });
}

// Channel 1 reads the same column for both kinds of intensity. Only the second channel differs:
// P2Signal for the summarized values, P2CalibSignal for the abundances.
const char* SignalColumn(int channel, const char* second) { return channel == 1 ? "P1Signal" : second; }

}  // namespace

// --- Lookup file ---

int WriteLookupFile(const std::string&, const std::string&, const std::string& folder, const std::string& batchId,
                    const std::string& batchBarcode, BlockFile& list) {
  // The whole name is lowered, so a barcode "AB12" gives "ab12.lkp". Each && runs the next writer
  // only if the one before gave 1.
  return WriteListedFile(folder, Lower(batchBarcode + ".lkp"), list, [&](BlockFile& file) {
    return WriteBlock(file, LookupConstants()) && WriteExternalHits(file, batchId);
  });
}

int WriteExternalHits(BlockFile& file, const std::string& batchId) {
  if (Cancelled()) return StopWriter();
  return ReadRows("SELECT DISTINCT Hit.HitID, Hit.Name FROM &1.tblSequenceHit Hit, &1.tblWell Well, &1.tblBatchDtls BD "
                  "WHERE Well.PlateID = BD.PlateID AND Well.GeneID =  Hit.GeneID AND BD.BatchID = " +
                      batchId + " AND Type = 1 AND HitID is not null ORDER BY Hit.HitID, Hit.Name",
                  kDatabaseError, [&](Rows& r) {
                    // Cut to eight characters like the HitID in the sequence and transcript
                    // records, so that they match. The query drops NULL ids, but a blank one is
                    // trimmed to nothing; the 1 skips that row and reads on.
                    const std::string id8 = Left(r[0], 8);
                    return id8.empty() ? 1 : WriteBlock(file, ExternalHitRecord(id8, r[1]));
                  });
}

// --- Array file ---

int WriteArrayFile(const std::string& batchSet, const std::string&, const std::string& folder,
                   const std::string& batchId, const std::string& batchBarcode, BlockFile& list) {
  // Transcripts go first, since the elements of the array design refer to them by TranscriptID.
  return WriteListedFile(folder, Lower(batchBarcode + ".ary"), list, [&](BlockFile& file) {
    return WriteTranscripts(file, batchId) && WriteMicroArrayDesigns(file, batchSet, batchId);
  });
}

// Gathers a gene's rows, one for each sequence hit, into one transcript and writes it when the
// gene id changes. That works only while a gene's rows stay together: without the ORDER BY on
// Gene.NumericID a gene could be written more than once. The outer join keeps genes that have no
// hit.
int WriteTranscripts(BlockFile& file, const std::string& batchId) {
  if (Cancelled()) return StopWriter();
  Rows rows;
  if (!rows.Connect()) return 0;
  if (!rows.Open("SELECT DISTINCT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.QuorvaneCloneID, Gene.Locus, "
                 "Gene.DataSource, Gene.ReferenceId, Seq.HitID, Seq.Name, Seq.Type, Seq.ExternalID, Seq.Evalue FROM "
                 "&1.tblWell Well,&1.tblBatchDtls BD,&1.tblGene Gene,&1.tblSequenceHit Seq WHERE (Seq.GeneID (+)= "
                 "Gene.NumericID) AND Well.GeneID = Gene.NumericID AND Well.PlateID = BD.PlateID AND BD.BatchID = " +
                 batchId + " ORDER BY Gene.NumericID, Seq.HitID"))
    return 0;
  if (!WriteBlock(file, UnassignedTranscript())) return 0;
  STranscriptInfo collected;
  bool collecting = false;
  // Writes the gene collected so far. At the first row nothing has been collected yet, and it
  // gives 1 without writing.
  auto flush = [&] {
    if (!collecting) return 1;
    ChooseHit(collected);
    if (WriteBlock(file, TranscriptRecord(collected))) return 1;
    shared::Error("BULKROW Generation Error: Transcript() ");
    return 0;
  };
  int got = 0;
  while (!Cancelled() && (got = rows.Next()) == 1) {
    // rows[3] goes before rows[2], which is used only when rows[3] is empty. The same id serves
    // the transcript and its sequences.
    const std::string cloneId = Left(rows[3].empty() ? rows[2] : rows[3], 10);
    SSequenceInfo s;
    SplitDataSource(rows[5], s.dbId, s.dbDivision);
    s.externalId = rows[10];
    s.type = rows[9];
    s.cloneId = cloneId;
    s.locus = Left(rows[4], 30);
    s.hitId = rows[7];
    s.hitName = Left(rows[8], 40);
    s.hitScore = rows[11];
    // For genes 5, 5, 7 the third row writes transcript 5 and starts 7, which the flush after the
    // loop writes.
    if (!collecting || strcasecmp(rows[0].c_str(), collected.id.c_str()) != 0) {
      if (!flush()) return 0;
      // A fresh struct, so that no sequence or hit of the gene before is carried over.
      collected = STranscriptInfo{};
      collecting = true;
      collected.id = rows[0];
      collected.displayedName = Left(rows[1], 20);
      collected.description = Left(rows[1], 80);
      collected.cloneId = cloneId;
      collected.internalId = Left(rows[6], 20);
      collected.locusId = s.locus;
      collected.dbId = s.dbId;
      collected.dbDivision = s.dbDivision;
      // The first row's hit stands until ChooseHit finds one among the sequences. A row without an
      // external id is not added to them, so its hit counts only if it comes first.
      collected.hitId = rows[7];
      collected.hitName = s.hitName;
    }
    // Must stay the last use of s, which is moved from here; the fields above are copied before
    // that.
    if (!s.externalId.empty()) collected.sequences.push_back(std::move(s));
  }
  // After a database error the gene in hand is not written, as its rows may be incomplete. A
  // cancel leaves got at 0 or 1 and goes on to the flush, which writes what was collected.
  if (got < 0) {
    shared::Error("BULKROW Generation Error:Transcript()" + rows.DriverText());
    return 0;
  }
  return flush();
}

// The design is described from the first slide of the set only; the other slides are not read
// here. A set without slides writes nothing and still gives 1.
int WriteMicroArrayDesigns(BlockFile& file, const std::string& batchSet, const std::string&) {
  if (Cancelled()) return StopWriter();
  const std::vector<std::string> slides = SplitSet(batchSet);
  if (slides.empty()) return 1;
  const std::string& first = slides.front();
  return ReadRows(
      "SELECT Batch.NumericID, Batch.Barcode, Kiv.NumElements, Batch.BatchTypeID, BatchType.Name FROM &1.tblKiv Kiv, "
      "&1.tblBatch Batch, &1.tblBatchType BatchType WHERE BatchType.NumericID (+)= Batch.BatchTypeID AND "
      "Kiv.NumericID = " +
          first + " AND Kiv.BatchID = Batch.NumericID",
      "BULKROW Generation Error::MicroArrayDesign() ", [&](Rows& r) {
        const std::string id = r[0];
        // The record is opened here and closed by the last WriteBlock, and the element and batch
        // records are written inside it in between. If one of them fails, the closing braces are
        // left out, but the 0 makes WriteListedFile abandon the file.
        return WriteBlock(file, "MicroArrayDesign=={{\n\tArrayDesignID==" + r[1] +
                                    "\n\tTechnologyType==KIV\n\tBULKROWDataSource==Arrabel\n\tNumArrayElements==" +
                                    r[2] + "\n") &&
               WriteBlock(file, "\tPurpose==" + PurposeOf(id, r[3], r[4]) + "\n") &&
               WriteSummaryArrayElements(file, first) && WriteMicroArrayBatches(file, id) &&
               WriteBlock(file, "}}\n=\n");
      });
}

// The outer join together with "Type is null" keeps wells that have no sequence; their SequenceID
// line is then left out.
int WriteSummaryArrayElements(BlockFile& file, const std::string& slideId) {
  if (Cancelled()) return StopWriter();
  return ReadRows(
      "SELECT Element.Location, Well.GeneID, Well.PlateID, Well.PlateRow, Well.PlateCol, Sequence.ExternalID, "
      "Plate.Class FROM &1.tblElement Element, &1.tblPlate Plate, &1.tblWell Well, &1.tblSequenceHit Sequence  WHERE "
      "Sequence.GeneID (+)= Well.GeneID AND Element.KivID = " +
          slideId +
          " AND Element.WellID = Well.WellID AND Element.PlateID = Well.PlateID AND Plate.NumericID = Well.PlateID "
          "AND (Sequence.Type = 1 or Sequence.Type is null) ORDER BY Element.Location",
      "BULKROW Generation Error::SummaryArrayElement() ", [&](Rows& r) {
        // A gene id of "0" leaves the element out, while an empty one is written under
        // "Unassigned". The 1 goes on to the next row.
        if (r[1] == "0") return 1;
        long row = 0, col = 0;
        SummaryRowCol(IntegerValue(r[0]), row, col);
        return WriteBlock(file, SummaryArrayElementRecord(r[0], r[5], row, col, r[1].empty() ? "Unassigned" : r[1],
                                                          r[6], r[2], r[3], r[4]));
      });
}

// Called for each design row with that row's numeric batch id; the record itself carries the
// barcode as its BatchID.
int WriteMicroArrayBatches(BlockFile& file, const std::string& batchId) {
  if (Cancelled()) return StopWriter();
  return ReadRows("SELECT Barcode, NumKIVs FROM &1.tblBatch WHERE NumericID = " + batchId,
                  "BULKROW Generation Error::MicroArrayBatch():", [&](Rows& r) {
                    return WriteBlock(file,
                                      "\tMicroArrayBatch=={{\n\t\tBatchID==" + r[0] + "\n\t\tNumArrays==" + r[1] +
                                          "\n\t}}\n");
                  });
}

// --- Hybridization files ---

int WriteHybFiles(const std::string& batchSet, const std::string& exportId, const std::string& folder,
                  const std::string& batchBarcode, BlockFile& list, const std::string& setName,
                  const std::string& experimentId) {
  // Makes one file for each slide: batch "AB12" and slide 7 give "ab12_7.hyb". A cancel found here
  // marks the batch as stopped and gives 0, while one found between slides just ends the loop and
  // gives 1, keeping the files already listed.
  if (Cancelled()) return StopWriter();
  for (const std::string& slide : SplitSet(batchSet)) {
    if (Cancelled()) break;
    // The writers below put this text straight after IN, so it needs its parentheses even for one
    // slide.
    const std::string one = "( " + slide + " )";
    if (!WriteListedFile(folder, Lower(batchBarcode + "_" + slide + ".hyb"), list, [&](BlockFile& file) {
          return WriteTissueSpecimens(file, one) && WritePrepSamples(file, one) &&
                 WriteArrayExperiment(file, setName, experimentId) && WriteHybridizations(file, one, experimentId);
        }))
      return 0;
    // Comes after the file is closed and listed, so a slide whose file failed gets no export
    // detail.
    if (!AddExportDetail(exportId, slide)) return 0;
  }
  return 1;
}

// A sample counts whether it is the slide's first or second probe. DISTINCT leaves one row for a
// sample used as both.
int WriteTissueSpecimens(BlockFile& file, const std::string& slideSet) {
  if (Cancelled()) return StopWriter();
  return ReadRows("SELECT DISTINCT Probe.NumericID, Organ, TissueSource, Species, Sex, Race, CauseOfDeath, "
                  "SocialHistory, MedHistory, Medication, MedProcedure FROM &1.tblProbe Probe, &1.tblKiv Kiv WHERE "
                  "Kiv.NumericID IN " +
                      slideSet +
                      " AND (Probe.NumericID = Kiv.Probe1ID OR Probe.NumericID = Kiv.Probe2ID) ORDER BY "
                      "Probe.NumericID",
                  kDatabaseError, [&](Rows& r) {
                    std::vector<std::string> values;
                    // The order of the eleven columns in the SELECT is the order
                    // TissueSpecimenRecord reads them in; change both together.
                    for (std::size_t c = 0; c < 11; ++c) values.push_back(r[c]);
                    return WriteBlock(file, TissueSpecimenRecord(values));
                  });
}

// Links the two ids of a sample: SampleID is the barcode, TissueID the numeric id under which
// WriteTissueSpecimens wrote the specimen.
int WriteSample(BlockFile& file, const std::string& sampleId, const std::string& barcode) {
  if (Cancelled()) return StopWriter();
  return WriteBlock(file, "\tSample=={{\n\t\tSampleID==" + barcode + "\n\t\tTissueID==" + sampleId + "\n\t}}\n");
}

int WritePrepSamples(BlockFile& file, const std::string& slideSet) {
  if (Cancelled()) return StopWriter();
  return ReadRows("SELECT DISTINCT Probe.NumericID, Probe.Barcode, Probe.Name, Probe.FluorescentLabel FROM &1.tblProbe "
                  "Probe, &1.tblKiv Kiv WHERE Kiv.NumericID IN " +
                      slideSet +
                      " AND (Probe.NumericID = Kiv.Probe1ID OR Probe.NumericID = Kiv.Probe2ID) ORDER BY "
                      "Probe.NumericID",
                  kDatabaseError, [&](Rows& r) {
                    // The record stays open until the last WriteBlock so that WriteSample's record
                    // lands inside it. PrepSampleID is the barcode, which WriteHybPrepSamples and
                    // WriteImages refer to.
                    return WriteBlock(file, "PrepSample=={{\n\tPrepSampleID==" + r[1] +
                                                "\n\tBULKROWDataSource==Arrabel\n\tPrepSampleDescription==" + r[2] +
                                                "\n\tLabelType==" + r[3] + "\n") &&
                           WriteSample(file, r[0], r[1]) && WriteBlock(file, "}}\n=\n");
                  });
}

// Reads no data. WriteHybridizations names the same experimentId, which ties each hybridization to
// this record.
int WriteArrayExperiment(BlockFile& file, const std::string& setName, const std::string& experimentId) {
  if (Cancelled()) return StopWriter();
  return WriteBlock(file, "ArrayExperiment=={{\n\tArrayExperimentID==" + experimentId +
                              "\n\tBULKROWDataSource==Arrabel\n\tExperimentDescription==" + setName +
                              "\n\tHierarchyYN==N\n}}\n=\n");
}

// Reads just the first row. A slide without a row gives two empty names and so the pair "/"; if
// the query fails, pair stays empty.
int BuildSampleNamePair(const std::string& slideId, std::string& pair) {
  pair.clear();
  Rows rows;
  if (!rows.Connect()) return 0;
  if (!rows.Open("SELECT P1.NAME, P2.NAME FROM &1.tblProbe P1, &1.tblProbe P2, &1.tblkiv Kiv WHERE P1.numericid = "
                 "Kiv.probe1id AND P2.numericid = Kiv.probe2id AND Kiv.numericid = " +
                 slideId))
    return 0;
  std::string first, second;
  const int got = rows.Next();
  if (got < 0) {
    shared::Error(kDatabaseError + rows.DriverText());
    return 0;
  }
  if (got == 1) {
    first = rows[0];
    second = rows[1];
  }
  pair = SampleNamePair(first, second);
  return 1;
}

int WriteHybridizations(BlockFile& file, const std::string& slideSet, const std::string& experimentId) {
  if (Cancelled()) return StopWriter();
  return ReadRows(
      "SELECT DISTINCT Kiv.NumericID, Kiv.Barcode, Kiv.Notes, Batch.Barcode, Batch.Barcode, HybDate, Kiv.Name FROM "
      "&1.tblKiv Kiv, &1.tblBatch Batch WHERE Kiv.NumericID IN " +
          slideSet + " AND Kiv.BatchID = Batch.NumericID",
      kDatabaseError, [&](Rows& r) {
        const std::string slide = r[0];
        std::string pair;
        // The result is not tested, so a failed lookup does not end the file: pair stays empty and
        // HybNameOf gives the barcode followed by "-".
        if (r[6].empty()) BuildSampleNamePair(slide, pair);
        // The pieces must keep this order: the hybridization's own fields, then the records nested
        // in it, then the closing braces. A cancel before the ArrayExperimentID line gives 0, and
        // the file is abandoned with its record still open.
        return WriteBlock(file, "Hybridization=={{\n\tHybID==" + r[1] + "\n\tHybName==" + HybNameOf(r[6], r[1], pair) +
                                    "\n\tHybDescription==" + r[2] +
                                    "\n\tBULKROWDataSource==Arrabel\n\tTechnologyType==KIV\n\tArrayDesignID==" + r[3] +
                                    "\n\tArrayBULKROWDataSource==Arrabel\n\tBatchID==" + r[4] +
                                    "\n\tRunDate==" + DateText(r[5]) + "\n") &&
               (Cancelled() ? StopWriter() : WriteBlock(file, "\tArrayExperimentID==" + experimentId + "\n")) &&
               WriteHybPrepSamples(file, slide) && WriteImages(file, slide) && WriteBlock(file, "}}\n=\n");
      });
}

// Writes a record for each of the two barcodes, the first probe's before the second's. A slide
// without a row still gets both, with empty ids and "N".
int WriteHybPrepSamples(BlockFile& file, const std::string& slideId) {
  if (Cancelled()) return StopWriter();
  std::string first, second;
  if (!SampleBarcodes(slideId, first, second)) return 0;
  for (const std::string* barcode : {&first, &second})
    if (!WriteBlock(file, "\tHybPrepSample=={{\n\t\tPrepSampleID==" + *barcode + "\n\t\tControlSampleYN==" +
                              ControlSampleYN(*barcode) + "\n\t}}\n"))
      return 0;
  return 1;
}

// Writes an Image for each channel, channel 1 with the first barcode and channel 2 with the
// second. Text and nested writers take turns, and the last WriteBlock of a pass closes all three
// levels at once. The cancel tests in between give 0, so the file is abandoned rather than listed
// with open records.
int WriteImages(BlockFile& file, const std::string& slideId) {
  if (Cancelled()) return StopWriter();
  std::string first, second;
  if (!SampleBarcodes(slideId, first, second)) return 0;
  for (int channel : {1, 2}) {
    const std::string& barcode = channel == 1 ? first : second;
    if (!WriteBlock(file, "\tImage=={{\n\t\tImageID==" + std::to_string(channel) + "\n\t\tPrepSampleID==" + barcode +
                              "\n\t\tCombinedYN==Y\n"))
      return 0;
    // The summarized image, with the normalized image inside it.
    if (Cancelled()) return StopWriter();
    if (!WriteBlock(file, "\t\tSummarizedImage=={{\n\t\t\tIntSummMethodID==Arrabel\n") ||
        !WriteSummarizedIntensities(file, slideId, channel))
      return 0;
    if (Cancelled()) return StopWriter();
    if (!WriteBlock(file, "\t\t\tNormalizedImage=={{\n\t\t\t\tAbunCalcMethodID==Arrabel\n") ||
        !WriteTranscriptAbuns(file, slideId, channel) || !WriteBlock(file, "\t\t\t}}\n\t\t}}\n\t}}\n"))
      return 0;
  }
  return 1;
}

int WriteSummarizedIntensities(BlockFile& file, const std::string& slideId, int channel) {
  if (Cancelled()) return StopWriter();
  return ReadRows(std::string("SELECT Element.Location, Element.") + SignalColumn(channel, "P2Signal") +
                      ", Well.GeneID FROM &1.tblElement Element, &1.tblWell Well WHERE Element.KivID = " + slideId +
                      " AND Element.WellID = Well.WellID AND Element.PlateID = Well.PlateID ORDER BY "
                      "Element.Location",
                  kDatabaseError, [&](Rows& r) {
                    // Elements with the gene id "0" are skipped here just as in
                    // WriteTranscriptAbuns, so the two lists cover the same elements.
                    if (r[2] == "0") return 1;
                    // One string in the BlockFile serves all rows: clearing it normally keeps its
                    // memory, so a long run of elements does not allocate for each record.
                    file.record.clear();
                    AppendSummarizedIntensity(file.record, r[0], r[1]);
                    return WriteBlock(file, file.record);
                  });
}

// The values for one channel of a slide. The joined sequence adds only the SequenceID, and the
// null test on its type keeps wells without one.
int WriteTranscriptAbuns(BlockFile& file, const std::string& slideId, int channel) {
  if (Cancelled()) return StopWriter();
  return ReadRows(
      std::string("SELECT Element.Location, Element.") + SignalColumn(channel, "P2CalibSignal") +
          ", Element.Type, Well.GeneID, Element.Valid, Plate.Class, Well.PCRStateID, SEQ.ExternalID FROM "
          "&1.tblElement Element, &1.tblWell Well, &1.tblPlate Plate, &1.tblSequenceHit SEQ WHERE Element.KivID = " +
          slideId +
          " AND Element.WellID = Well.WellID AND Element.PlateID = Well.PlateID AND Plate.NumericID = Well.PlateID "
          "AND SEQ.GeneID (+)= Well.GeneID AND (SEQ.Type = 1 or SEQ.Type is null)  ORDER BY Element.Location",
      kDatabaseError, [&](Rows& r) {
        if (r[3] == "0") return 1;
        // Kept as one string so that rows without a gene need not build it each time.
        static const std::string unassigned = "Unassigned";
        file.record.clear();
        // The arguments do not follow the SELECT: the external id r[7] comes before the PCR state
        // r[6]. For example, a valid "1" with type 0 gives "P" in channel 1 and "A" in channel 2.
        AppendTranscriptAbun(file.record, r[0], r[1], PresenceIndicator(r[4], IntegerValue(r[2]), channel),
                             r[3].empty() ? unassigned : r[3], r[5], r[7], r[6]);
        return WriteBlock(file, file.record);
      });
}

}  // namespace bulkrow
