#pragma once
// A branch: what one kind of tree item shows and offers -- the list's
// columns and SQL, the list menu (also the tool-bar buttons) and the tree
// menu -- with the user's sort and find settings for its list. The list
// pane owns one of each and picks it by the item's kind (GetBranch).

#include <QPoint>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"

class QMenu;
class QWidget;

namespace navigator {

class CNavigatorPane;

// A command's handler: (selection text, window, list pane or none) -> int.
using BranchHandler = int (*)(const std::string& selection, QWidget* window, CNavigatorPane* pane);

struct BranchColumn {
  bool visible = true;
  std::string caption;
  std::string field;   // the ORDER BY expression of the column
  int style = 0;       // 0 plain text, 2 check box
  int lookupKind = 0;  // 0 none, 1 look-up query, 2 fixed list
  std::string lookupSql;
  std::map<int, std::string> fixedList;
  int width = 130;
};

struct BranchCommand {
  std::string text;
  bool alwaysDisabled = false;
  bool severalRows = false;
  BranchHandler handler = nullptr;
};

// The menus a branch shows.
enum BranchMenu : int { kListMenu = 0, kTreeMenu = 1 };

// The grid's own list commands, which end every list menu.
enum : int { ID_PRINT_GRID = 32795, ID_EXPORT_GRID = 32796 };

inline constexpr int kMenuOrderSize = 15;

class CNavigatorBranch {
 public:
  explicit CNavigatorBranch(std::string name);
  virtual ~CNavigatorBranch();
  CNavigatorBranch(const CNavigatorBranch&) = delete;
  CNavigatorBranch& operator=(const CNavigatorBranch&) = delete;

  // The list's SQL with at most one "%s" for the item's key text, its
  // ORDER BY suffix included where it has one.
  virtual std::string GetSQL() const = 0;

  void DefineColumn(int index, bool visible, const std::string& caption, const std::string& field, int style, int width,
                    int lookupKind = 0, const std::string& lookupSql = {},
                    const std::map<int, std::string>& fixedList = {});
  // Id 0 appends a separator; an order holds at most 15 entries.
  void AddListCommand(int id, const std::string& text, BranchHandler handler = nullptr, bool alwaysDisabled = false,
                      bool severalRows = false);
  void AddTreeCommand(int id, const std::string& text, BranchHandler handler = nullptr, bool alwaysDisabled = false,
                      bool severalRows = false);
  // " ORDER BY field ASC " / " DESC ", or empty without a sort column
  // (and for a column whose field is a constant).
  std::string OrderBySuffix() const;
  std::string OrderBySuffixFor(int column, bool ascending) const;

  // Whether a command shows greyed: always disabled, no rows, several rows
  // where it takes one, or (one row, grid given) an analysis command on an
  // array without an analysis date.
  bool IsGreyed(int id, const BranchCommand& command, bool rowsSelected, bool severalRows,
                hostrel::CSSDBGrid* grid) const;
  // The popup of the menu as ShowBranchMenu shows it (the first item is the
  // default); null for another menu number.
  std::unique_ptr<QMenu> BuildBranchMenu(int menu, bool rowsSelected, bool severalRows, hostrel::CSSDBGrid* grid) const;
  // Shows the popup at the screen point; the chosen command reaches the
  // owner as WM_COMMAND.
  void ShowBranchMenu(int menu, QPoint screenPoint, bool rowsSelected, bool severalRows, QWidget* owner,
                      CNavigatorPane* pane) const;

  // The first id of the tree menu (its default), 0 when empty.
  int DefaultTreeCommand() const;
  const BranchCommand* TreeCommand(int id) const;
  const BranchCommand* ListCommand(int id) const;
  std::vector<int> ListOrder() const { return {listOrder.begin(), listOrder.begin() + listCount}; }
  std::vector<int> TreeOrder() const { return {treeOrder.begin(), treeOrder.begin() + treeCount}; }

  std::string name;
  std::map<int, BranchColumn> columns;
  int sortColumn = -1;
  bool sortAscending = true;
  int findColumn = -1;
  std::string findText;
  bool findDown = true;
  bool findPartial = false;
  std::map<int, BranchCommand> listCommands;
  std::map<int, BranchCommand> treeCommands;
  std::array<int, kMenuOrderSize> listOrder{};
  int listCount = 0;
  std::array<int, kMenuOrderSize> treeOrder{};
  int toolBarBitmap = -1;
  int treeCount = 0;
};

// The branches of every kind, in kind order; GetBranch finds one by kind
// (null for a kind outside 0 to 25).
class BranchSet {
 public:
  BranchSet();
  ~BranchSet();
  CNavigatorBranch* GetBranch(int kind) const;

 private:
  std::vector<std::unique_ptr<CNavigatorBranch>> branches_;
  std::array<CNavigatorBranch*, 26> byKind_{};
};

}  // namespace navigator
