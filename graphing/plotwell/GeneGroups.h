#pragma once
// The graphs' own work on gene groups: the groups a user may use, choosing
// or creating one from a list, removing genes from a group, and the genes of
// a group, of the control plates or of a gene-tree node. Each operation
// opens a connection of its own and closes it again.

#include <string>
#include <vector>

class QComboBox;

namespace plotwell {

enum GeneGroupKind : int { kGeneGroup = 0, kControlGenes = 1, kGeneTreeNode = 2 };

struct GeneGroupEntry {
  std::string text;
  long id = 0;
  int kind = kGeneGroup;
  int colour = -1;  // the highlight colour code; -1 none
  bool owned = false;
};

// The entries of a gene-group list; an entry is added only when no entry of
// the same kind and id is there. The first entry stands for a new group.
struct GeneGroupList {
  std::vector<GeneGroupEntry> entries;
  // The index of the entry (new or found).
  int Add(const GeneGroupEntry& entry);
};

// Shows the list in a combo box: each entry with a circle of its colour
// (when circles is set) and groups of other users in grey; keeps the
// selection.
void ShowGeneGroups(QComboBox& combo, const GeneGroupList& list, bool circles);

// The database list and connect string of the graph settings (read from the
// configured connection when the graph was not initialised).
const std::string& GraphDatabases();
std::string GraphConnectString();

// Appends the user's and the shared groups: their number; 0 when the
// connection cannot be opened; -1 after a database error.
int GetGeneGroups(GeneGroupList& list);
// The group of the selected entry: its id; for the first entry the new
// group's id (the entry added and selected); 0 when the user declines or
// creation fails; -1 when nothing is chosen.
long SelectOrCreateGeneGroup(GeneGroupList& list, int& selected);
// The rows removed; -1 on failure (nothing removed then).
int RemoveGenesFromGroup(const std::vector<long>& geneIds, long groupId);
// The IN lists of a removal, at most 999 ids each.
std::vector<std::string> GeneIdLists(const std::vector<long>& geneIds);
// The number of gene ids read; -1 on failure.
int GetGeneGroupGenes(long groupId, std::vector<long>& genes);
int GetControlGenes(std::vector<long>& genes);
int GetGeneTreeNodeGenes(long nodeId, std::vector<long>& genes);
// The members of an entry of any kind.
int GetMemberGenes(const GeneGroupEntry& entry, std::vector<long>& genes);

}  // namespace plotwell
