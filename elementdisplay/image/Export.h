#pragma once
// The tab-delimited element export of the pending element query.

#include <atomic>
#include <string>

namespace image {

// Writes every element of the pending query into the pending export path,
// with its own messages. The file appears only when the export completed.
void ExportElements(int includeCatalog, int annotate, int displaySort);
// The element statement of an export of the pending query as it stands.
std::string ExportElementQuery(int displaySort);
// The export's cancel flag, set by the wait box's Cancel.
std::atomic<int>& ExportCancelFlag();

}  // namespace image
