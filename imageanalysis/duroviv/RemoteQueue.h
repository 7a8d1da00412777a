#pragma once
// The hand-over of a slide's analysis to an image server: one request row
// in the production database's image-processing queue, which the image
// server works with the stored command line.

#include <string>

#include "common/Shared.h"

namespace duroviv {

// The command line asking for algorithm "DD": " -Alg DD" appended when
// "-Alg" is missing, else the text after "-Alg" up to the next "-" (or the
// end) replaced by " DD " (" DD" at the end).
std::string WithPlaneBalanceAlgorithm(const std::string& commandLine);

// Queues the request of a slide of a customer database for a server group:
// 1 queued now, 2 a request existed already (one that the server had
// finished, state 2, is put back to waiting), 0 failed (the error shown).
// The check and the insert form one serializable transaction, so that two
// requests at once leave one row.
int QueueAnalysisRequest(const std::string& dataSource, const std::string& serverGroup, const std::string& commandLine,
                         const std::string& databaseName, const std::string& slideBarcode);

enum class ExistingRequest { None, Exists, Failed };
// On an open connection: whether a request row of the slide exists (one in
// state 2 is re-queued); a failure is shown.
ExistingRequest CheckExistingRequest(shared::CDatabase& db, const std::string& databaseName,
                                     const std::string& slideBarcode);

}  // namespace duroviv
