#pragma once
// Navigator: the browsing window of array designs, data groups, searches,
// hierarchies and production objects. One window at a time, hosted by the
// main program in a child frame (dialog slot 25); the main program reaches
// it by name through the export table ("Navigator", "NavigatorDialog").

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace navigator {

// The kinds of tree items; a folder and the rows loaded under it share one.
enum NavigatorNodeKind : int {
  kArrayDesigns = 0,
  kPrivateArrayGroups = 1,
  kPublicArrayGroups = 2,
  kArraySeries = 3,
  kPrivateGeneGroups = 4,
  kPublicGeneGroups = 5,
  kCustomPlateGroups = 6,
  kStandardPlateGroups = 7,
  kPrivateSampleGroups = 8,
  kPublicSampleGroups = 9,
  kFindFolder = 10,
  kFoundArrays = 11,
  kFoundGenes = 12,
  kFoundPlates = 13,
  kFoundSamples = 14,
  kDataGroups = 15,
  kArrayGroupsFolder = 16,
  kGeneGroupsFolder = 17,
  kPlateGroupsFolder = 18,
  kSampleGroupsFolder = 19,
  kHierarchyFolder = 20,
  kGeneFunction = 21,
  kProjects = 22,
  kProductionFolder = 23,
  kPlateSetsFolder = 24,
  kPlateSet = 25,
};
inline constexpr int kNodeKindCount = 26;

// One tree item's record (also the record of a folder's lazy load, whose
// item is the placeholder child).
using ChildQuery = std::shared_ptr<const std::string>;

struct TreeItemInfo {
  std::int32_t item = 0;
  std::int32_t parent = 0;
  std::string label;
  // Handed to the list pane: the row's NumericID, empty for folders.
  std::string keyText;
  int image = -1;
  int selectedImage = -1;
  // The SQL whose rows become the children; one text shared by a folder's
  // lazy load and every row it produced, none for other items.
  ChildQuery childQuery;
  int kind = 0;
  bool loaded = false;
};

// The library-wide connection values, read again each time a window is
// constructed. The password stays in memory: it is never shown or written.
struct NavigatorConnection {
  std::string connectString, customerId, dataSource, userName, password, custDataPath, databaseName;
};
const NavigatorConnection& Connection();

// Opens the navigator window, or brings the open one to the front; 1.
int NavigatorDialog(QWidget* parent);

}  // namespace navigator
