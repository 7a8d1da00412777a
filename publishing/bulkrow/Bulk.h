#pragma once
// The pieces of the bulk export: the record texts (pure, so that they can be
// checked without a database), the block files, the rows of a writer's own
// connection, the record writers per file and the run-wide cancel state.

#include <sql.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "platform/core/Odbc.h"

namespace bulkrow {

// ---------------------------------------------------------------------------
// Run-wide state: one export at a time in a process.

// Raised by the wait box's Cancel (on the box library's thread).
std::atomic<int>& CancelFlag();
inline bool Cancelled() { return CancelFlag().load() != 0; }
// Sets the stop mark (a writer found the flag raised as it started); 0.
int StopWriter();
bool StopMark();
void ClearStopMark();
// The cancel callback of the wait box; 1.
int OnCancelExport();

// ---------------------------------------------------------------------------
// Record texts

struct SSequenceInfo {
  std::string externalId, type, cloneId, locus, hitId, hitName, hitScore, dbId, dbDivision;
};

struct STranscriptInfo {
  std::string id, displayedName, description, hitId, hitName, hitScore, cloneId, internalId, dbId, locusId,
      dbDivision;
  std::vector<SSequenceInfo> sequences;
};

// The characters (not bytes) of a UTF-8 text.
std::size_t Chars(const std::string& text);
// The first count characters of a UTF-8 text.
std::string Left(const std::string& text, std::size_t count);
// The number a text starts with, as atoi reads it; 0 without one.
long IntegerValue(const std::string& text);
// "b" when the text contains "BLO", otherwise "g".
const char* HitTypeOf(const std::string& hitId8);
// DataSource split at its first colon; without one the whole value is the id.
void SplitDataSource(const std::string& value, std::string& dbId, std::string& dbDivision);
// Row and column of an element location, 100 columns to a row.
void SummaryRowCol(long location, long& row, long& col);
// The Purpose line's value.
std::string PurposeOf(const std::string& batchId, const std::string& typeId, const std::string& typeName);
// "Y" for a barcode whose integer value is -9000 or less.
const char* ControlSampleYN(const std::string& barcode);
// "Y" when the plate's class is 1.
const char* ControlTranscriptYN(const std::string& plateClass);
// "P" or "A" of an element on channel 1 or 2.
const char* PresenceIndicator(const std::string& valid, long type, int channel);
// The second sample's name, "/" and the first's, both cut to 44 characters
// when together they pass 88.
std::string SampleNamePair(const std::string& first, const std::string& second);
// The slide's name cut to 89 characters, a blank and its barcode; without a
// name the barcode, "-" and the sample name pair.
std::string HybNameOf(const std::string& name, const std::string& barcode, const std::string& pair);
// "MM/DD/YYYY" of a driver's "YYYY-MM-DD..." text; other texts unchanged.
std::string DateText(const std::string& driverText);
// The pieces of an SQL set split at blanks, parentheses and commas.
std::vector<std::string> SplitSet(const std::string& set);
// The whole numbers of a "( n, n, ... )" text rebuilt as ArrayToSQLSet writes
// them; false for any other text (also an empty set).
bool ParseSlideSet(const std::string& text, std::string& rebuilt);

// The seven constant records of every lookup file.
std::string LookupConstants();
std::string ExternalHitRecord(const std::string& hitId8, const std::string& name);
std::string UnassignedTranscript();
// The hit choice over the collected sequences (list order; a type "1"
// sequence with a hit ends it).
void ChooseHit(STranscriptInfo& transcript);
// A transcript from its opening line to its closing "=" line, the hit
// already chosen.
std::string TranscriptRecord(const STranscriptInfo& transcript);
std::string SequenceRecord(const SSequenceInfo& sequence);
std::string SummaryArrayElementRecord(const std::string& location, const std::string& externalId, long row, long col,
                                      const std::string& geneId, const std::string& plateClass,
                                      const std::string& plateId, const std::string& plateRow,
                                      const std::string& plateCol);
std::string TissueSpecimenRecord(const std::vector<std::string>& values);
std::string TranscriptAbunRecord(const std::string& location, const std::string& signal, const char* presence,
                                 const std::string& geneId, const std::string& plateClass,
                                 const std::string& externalId, const std::string& pcrState);
// The element records of the hybridization file, appended to out.
void AppendTranscriptAbun(std::string& out, const std::string& location, const std::string& signal,
                          const char* presence, const std::string& geneId, const std::string& plateClass,
                          const std::string& externalId, const std::string& pcrState);
void AppendSummarizedIntensity(std::string& out, const std::string& location, const std::string& signal);

// ---------------------------------------------------------------------------
// Block files: every "\n" of a block is stored as CR LF.

class BlockFile {
 public:
  BlockFile() = default;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  ~BlockFile();
  std::FILE* file = nullptr;
  // Converted text not yet handed to the file.
  std::string pending;
  // The record text being built by a writer, reused from row to row.
  std::string record;
};

// Creates (or empties) folder + "\" + name; a name that could leave the
// folder is refused as a file that cannot be created. 0 after
// "Cannot create BULKROW file.".
int OpenBlockFile(const std::string& path, BlockFile& file);
int OpenBlockFile(const std::string& folder, const std::string& name, BlockFile& file);
int WriteBlock(BlockFile& file, const std::string& text);
int CloseBlockFile(BlockFile& file);
int AbandonBlockFile(BlockFile& file);

// ---------------------------------------------------------------------------
// A writer's rows: a connection of its own (300 s statements, uncommitted
// rows read), one forward-only query, every value as the driver's text with
// the blanks at both ends removed.

class Rows {
 public:
  // 0 after OpenDb's message.
  int Connect();
  // FormatSQL with the session's database list, then run; 0 when it does
  // not open (no message).
  int Open(const std::string& sql);
  // 1 with the next row, 0 at the end, -1 on a database error (DriverText).
  int Next();
  const std::string& operator[](std::size_t column) const { return values_[column]; }
  const std::string& DriverText() const { return error_; }
  shared::CDatabase& Database() { return db_; }

 private:
  shared::CDatabase db_;
  platform::odbc::Handle stmt_;
  std::vector<std::string> values_;
  std::vector<char> buffer_;
  // Columns bound as text when every column's size is known and small, a
  // block of rows to a fetch (each column's cells one after the other);
  // otherwise each value is read with SQLGetData.
  bool bound_ = false;
  std::size_t blockRows_ = 1;
  SQLULEN fetched_ = 0;
  std::size_t row_ = 0;
  std::vector<std::size_t> widths_;
  std::vector<std::vector<char>> cells_;
  std::vector<std::vector<SQLLEN>> indicators_;
  std::vector<SQLUSMALLINT> statuses_;
  std::string error_;
};

// The driver's messages of a handle, one after the other.
std::string DriverMessages(SQLSMALLINT handleType, SQLHANDLE handle);

// ---------------------------------------------------------------------------
// The writers

int WriteLookupFile(const std::string& batchSet, const std::string& exportId, const std::string& folder,
                    const std::string& batchId, const std::string& batchBarcode, BlockFile& list);
int WriteExternalHits(BlockFile& file, const std::string& batchId);

int WriteArrayFile(const std::string& batchSet, const std::string& exportId, const std::string& folder,
                   const std::string& batchId, const std::string& batchBarcode, BlockFile& list);
int WriteTranscripts(BlockFile& file, const std::string& batchId);
int WriteMicroArrayDesigns(BlockFile& file, const std::string& batchSet, const std::string& batchId);
int WriteSummaryArrayElements(BlockFile& file, const std::string& slideId);
int WriteMicroArrayBatches(BlockFile& file, const std::string& batchId);

int WriteHybFiles(const std::string& batchSet, const std::string& exportId, const std::string& folder,
                  const std::string& batchBarcode, BlockFile& list, const std::string& setName,
                  const std::string& experimentId);
int WriteTissueSpecimens(BlockFile& file, const std::string& slideSet);
int WritePrepSamples(BlockFile& file, const std::string& slideSet);
int WriteArrayExperiment(BlockFile& file, const std::string& setName, const std::string& experimentId);
int WriteHybridizations(BlockFile& file, const std::string& slideSet, const std::string& experimentId);
int BuildSampleNamePair(const std::string& slideId, std::string& pair);
int WriteHybPrepSamples(BlockFile& file, const std::string& slideId);
int WriteImages(BlockFile& file, const std::string& slideId);
int WriteSummarizedIntensities(BlockFile& file, const std::string& slideId, int channel);
int WriteTranscriptAbuns(BlockFile& file, const std::string& slideId, int channel);

// Bookkeeping, each on a connection of its own.
int CreateExportRow(std::string& exportId);
int AddExportDetail(const std::string& exportId, const std::string& slideId);
int DeleteExportRows(const std::string& exportId);
int SetExportField(const std::string& exportId, const std::string& column, const std::string& value);
int FinishExportRow(const std::string& exportId, const std::string& folder, const std::string& setName,
                    const std::string& experimentId);
int GetTransferFolder(std::string& path);

}  // namespace bulkrow
