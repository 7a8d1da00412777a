#pragma once
// The two files a compression job exchanges with the outside liquid-handling
// program on the server share: the plate group request (".ft1") that this
// system writes and the result (".ft3") that the program writes back.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace receiving {

// What a result file reports. state is 2 (not finished) or 3 (finished);
// the lists follow the groups in reading order (replicate 1 groups 1, 2, ...,
// then replicate 2, ...).
struct PlateGroupResult {
  int state = 2;
  std::string jobId, plateSet;
  int replicates = 0;
  double volume = 0;
  std::string comments, jobComments;
  std::vector<std::string> controlNames;
  std::vector<int> controlPositions;
  std::vector<std::string> barcodes384, barcodes96, status, technicians, dateTimes, machines;
};

// BATCHES_MADE of a request for plateCount plates: plates / 4 to the nearest
// whole number, a half going up (5 plates give 1, 6 give 2).
int BatchesMade(int plateCount);

// The file a job's relative path names below the server share; nullopt when
// the relative path climbs out of it ("..") or maps outside the share.
std::optional<std::filesystem::path> ServerShareFile(const std::string& serverPath, const std::string& relative);

// Writes the request with the extension "ft1" (an existing file is replaced);
// false after an error box.
bool WritePlateGroupFile(const std::filesystem::path& requestPath, const std::string& jobNumber,
                         const std::string& plateSetBarcode, const std::vector<std::string>& controls,
                         const std::vector<std::string>& plates, int replicates, double volume,
                         const std::string& comments);

// Reads the result with the extension "ft3". A missing or unfinished file
// reports state 2 and true; a malformed finished file gives false after a box.
bool ReadPlateGroupResultFile(const std::filesystem::path& resultPath, const std::string& jobNumber,
                              PlateGroupResult& result);

}  // namespace receiving
