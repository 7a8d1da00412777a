#pragma once
// The export tables and the dependency relations between them, shared by the
// export and the import: a package holds one section per table in this order,
// and a selective export follows the relations to every row its requested
// objects depend on.

#include <string>
#include <vector>

#include "transfer/Transfer.h"

namespace transfer {

enum TableDatabase { kCustomer = 1, kProduction = 2 };

// Flags of a table.
enum TableFlags : int {
  kUpdateBelowZero = 1,
  kUpdateAboveZero = 2,
  kAlwaysUpdate = 4,
  kReadOnly = 8,
  kSlideTable = 16,
  kNeverExported = 32,
};

struct STransferTable {
  std::string Name;
  std::string Columns;  // written to packages exactly so, blanks included
  std::string Keys;     // "(A,B)", "()" for none
  int KeyCount = 0;
  int Database = kCustomer;
  int Index = 0;
  int Flags = 0;
};

struct STransferRelation {
  int Table = 0;
  int Kind = 0;  // 0: rows referred to by OtherColumn of OtherTable; 1: children of OtherTable
  std::string Column;
  int OtherTable = -1;
  std::string OtherColumn;
  std::string Condition;
  bool SlideFlag = false;
};

inline constexpr int kTableCount = 37;
inline constexpr int kSlideTableIndex = 26;
inline constexpr int kProbeTableIndex = 25;
inline constexpr int kPlateTableIndex = 11;
inline constexpr int kBatchTableIndex = 22;
inline constexpr int kElementTableIndex = 27;
inline constexpr int kDesignElementsTableIndex = 19;
inline constexpr int kGeneGroupDtlsTableIndex = 5;
inline constexpr int kMaxValuesTableIndex = 36;
inline constexpr int kSlideProdInfoTableIndex = 35;
inline constexpr int kTreeNodeTableIndex = 29;

const std::vector<STransferTable>& ExportTables();
const std::vector<STransferRelation>& TransferRelations();

// The export table index of an object type of tblDBTransferItems; -1 for none.
int MapItemObjectType(int objectType);
// The map's rows in the order the details statement lists them.
const std::vector<std::pair<int, int>>& ItemTypeMap();

// Empties items and appends each comma-separated item with blanks and
// parentheses trimmed from both ends; the item count.
int SplitColumnList(const std::string& list, std::vector<std::string>& items);
// Removes the leading blanks and puts "alias." before every column name;
// trailing blanks stay.
void QualifyColumnList(const std::string& alias, std::string& list);

// Whether the table name is one of the production-tracking tables, compared
// without regard to case.
bool SameTableName(const std::string& a, const std::string& b);

// The common base of the export and the import engines: the seven texts and
// both lists.
class CTransferBase {
 public:
  CTransferBase();
  virtual ~CTransferBase() = default;

 protected:
  DBInfo m_info;
  std::vector<STransferTable> m_tables;
  std::vector<STransferRelation> m_relations;
};

}  // namespace transfer
