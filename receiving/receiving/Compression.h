#pragma once
// Compression jobs: a validated or active 96-well plate set is sent to the
// liquid-handling program as a plate group request, and its result becomes
// one compressed plate set per replicate, linked to the source. The job
// rows live in KIVProduction's tblCompressionJob, keyed by customer.

#include <string>
#include <vector>

#include "common/Shared.h"
#include "receiving/receiving/PlateGroupFile.h"

namespace receiving {

enum CompressJobState : int { kJobNew = 0, kJobStart = 1, kJobInProcess = 2, kJobComplete = 3, kJobFailed = 4 };

// One job as the dialog holds it; the texts are the table's columns as shown.
struct CompressionJob {
  int number = 0;
  int sourceId = 0;
  int state = kJobNew;
  std::string replicates, volume, requestFile, resultFile, technician, startTime, endTime, machine, notes;
  bool modified = false;
};

// The source plate set of a job and its plates in plate order.
struct CompressionSource {
  int id = 0;
  std::string barcode;
  int plateCount = 0;
  struct Plate {
    std::string barcode;
    int plateClass = 0;
  };
  std::vector<Plate> plates;
};

// The replicate and volume texts as the dialog's spins give them: whole
// numbers 1 to 4 and numbers 2 to 15; false with the reason otherwise.
bool JobNumbersInRange(const std::string& replicates, const std::string& volume, std::string& error);

// A new job of the source: its number from the counter "NumCompressionJobs",
// its request and result paths; in a transaction of its own. The job comes
// back New with replicates "1", volume "5" and the modified flag set.
bool InsertCompressionJob_Db(const std::string& customerId, int sourceId, CompressionJob& job, std::string& error);
// Writes the job row inside the caller's transaction; the replicate and
// volume texts must be plain numbers.
bool UpdateCompressionJob_Db(shared::CDatabase& db, const std::string& customerId, const CompressionJob& job,
                             std::string& error);
// Saves a modified job in a transaction of its own and clears the flag;
// true when there was nothing to save.
bool SaveCompressionJob(const std::string& customerId, CompressionJob& job, std::string& error);

bool LinkCompressedPlateSet_Db(shared::CDatabase& db, const std::string& customerId, int sourceId, int newId,
                               std::string& error);
bool InsertCompressedPlates_Db(shared::CDatabase& db, const std::string& customerId, int newId,
                               const std::vector<std::string>& barcodes, std::string& error);

// One compressed plate set per replicate from a finished result, and the job
// completed, all in one transaction; false after a warning, nothing kept.
bool CreateCompressedPlateSets(const std::string& customerId, int sourceId, const PlateGroupResult& result,
                               CompressionJob& job, std::vector<std::string>& created);

// Generate Order: writes the request for the source's plates below the
// server share and saves the job as Start; false after its message.
bool GenerateCompressionOrder(const std::string& customerId, const std::string& serverPath,
                              const CompressionSource& source, CompressionJob& job);
// Update Status: reads the result; a finished one creates the compressed
// plate sets (created is set), any other state is stored as it is.
bool UpdateCompressionStatus(const std::string& customerId, const std::string& serverPath, int sourceId,
                             CompressionJob& job, bool& created);

}  // namespace receiving
