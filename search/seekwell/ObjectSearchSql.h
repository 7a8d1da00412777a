#pragma once
// The statements of the gene, plate and sample searches, built from what the
// user chose in the dialog. Criteria are added in the order the dialogs
// check them; the id look-ups that some criteria need first (the nodes of a
// tree, the plates holding a gene) run through the caller's reader in that
// same order, so that a warning stops a search before anything later is read.

#include <functional>
#include <optional>
#include <string>

namespace seekwell {

// Runs a statement (placeholders not yet replaced) whose first column is an
// id and joins the ids, trimmed and without empty ones, with separator into
// list; false when the statement failed (the reader has said so).
using IdReader = std::function<bool(const std::string& sql, std::string& list, const std::string& separator)>;

// What a Search press does: run the statement, stop with a warning, or stop
// silently (nothing to search, or a reading error already shown).
struct SearchPlan {
  bool run = false;
  std::string sql;
  std::string warning;
};

// --- Genes ---

inline constexpr int kGeneFieldCount = 12;
// The field list's items and the tblGene column each searches (none at 0).
extern const char* const kGeneFieldItems[kGeneFieldCount];
extern const char* const kGeneFieldColumns[kGeneFieldCount];
extern const char* const kGeneSortItems[3];

struct GeneSearchCriteria {
  std::optional<long> groupId;        // a gene group other than "<All Groups>"
  std::optional<long> batchTypeId;    // a batch type other than "<All Types>"
  std::optional<long> cloneSourceId;  // a clone source other than "<All Sources>"
  int field = 0;                      // position in the field list
  std::string typedText;
  long treeId = 0;            // 0: "<All Trees>"
  std::string nodeFullLabel;  // of the chosen node (" " for "<All Nodes>")
  int sort = 0;               // 0 name, 1 clone id, 2 accession number
};

// The nodes of a tree whose full label begins with the chosen node's.
std::string GeneNodeIdsStatement(long treeId, const std::string& fullLabel);
SearchPlan PlanGeneSearch(const GeneSearchCriteria& criteria, const IdReader& readIds);

// --- Plates ---

inline constexpr int kPlateFieldCount = 7;
inline constexpr int kPlateGeneNameField = 3;
extern const char* const kPlateFieldItems[kPlateFieldCount];
extern const char* const kPlateFieldColumns[kPlateFieldCount];
// The date list's items and columns (none at 0), shared with the samples.
extern const char* const kDateItems[3];
extern const char* const kDateColumns[3];
extern const char* const kDateRelationItems[3];

struct PlateSearchCriteria {
  std::optional<long> batchId;      // a plate group other than "<All Groups>"
  long treeId = 0;                  // 0: "<All Trees>"
  std::string nodeFullLabel;        // of the chosen node
  std::optional<long> plateTypeId;  // a plate type other than "<All Types>"
  int field = 0;
  std::string typedText;
  int dateField = 0;     // 0: "<All Dates>"
  int dateRelation = 0;  // DateRelation
  std::string date;      // as typed; normalised in place when checked
};

// The plates holding a gene whose name contains the text.
std::string PlatesOfGeneStatement(const std::string& likeText);
SearchPlan PlanPlateSearch(PlateSearchCriteria& criteria, const IdReader& readIds);

// --- Samples ---

inline constexpr int kProbeFieldCount = 28;
extern const char* const kProbeFieldItems[kProbeFieldCount];
extern const char* const kProbeFieldColumns[kProbeFieldCount];
extern const char* const kProbeLabelItems[3];

struct ProbeSearchCriteria {
  std::optional<long> groupId;  // a sample group other than "<All Groups>"
  long treeId = 0;
  std::string nodeFullLabel;
  std::optional<long> probeTypeId;  // a sample type other than "<All Types>"
  int field = 0;
  std::string typedText;
  int labelPosition = 0;  // 0: "<All Labels>"
  std::string label;      // the label list's text
  int ampPosition = 0;    // 0: "<All Types>"
  long ampTypeId = 0;     // the item data: 0 for "<None>"
  int dateField = 0;
  int dateRelation = 0;
  std::string date;
};

SearchPlan PlanProbeSearch(ProbeSearchCriteria& criteria, const IdReader& readIds);

}  // namespace seekwell
