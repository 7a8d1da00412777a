#pragma once
// What every search of the library shares: the way statements are built
// (connectors, quoted and escaped texts, date conditions, node id lists),
// the "all" entries at the head of the choice lists, the groups and trees a
// user is offered, and the modal search dialog on a CBaseDlg with its
// unbound result grid, row taking, Apply, print, export and help.

#include <initializer_list>
#include <string>
#include <utility>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

class QMenu;

namespace seekwell {

using hostrel::CBaseDlg;
using hostrel::CDBQueryResults;
using hostrel::CSSDataWidget;
using hostrel::CSSDBCombo;
using hostrel::CSSDBGrid;
using platform::ui::DialogTemplate;

// ---------------------------------------------------------------------------
// Statements

// A statement whose conditions are joined by connectors: " WHERE " before the
// first (unless the start already has its WHERE), " AND " before each further.
class SearchStatement {
 public:
  explicit SearchStatement(std::string start, bool whereWritten = false)
      : text_(std::move(start)), where_(whereWritten) {}
  void Add(const std::string& condition);
  // Text without a connector (ordering and the like).
  void Append(const std::string& text) { text_ += text; }
  bool HasConditions() const { return where_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool where_;
};

// LIKE patterns use '!' as their escape character, so that a typed "%", "_"
// or "[" is matched as itself on either server.
inline constexpr char kLikeEscape[] = " ESCAPE '!'";
// The text as it stands inside a quoted LIKE pattern: single quotes doubled,
// the pattern characters and the escape character escaped.
std::string LikeText(const std::string& text);
// A text typed as search criterion: trimmed and upper-cased.
std::string TypedSearchText(const std::string& typed);
// "UPPER(column) LIKE '%text%' ESCAPE '!'" (text as TypedSearchText gives it).
std::string ContainsCondition(const std::string& column, const std::string& text);
// "column like 'prefix%' ESCAPE '!'": the values that begin with prefix.
std::string BeginsWithCondition(const std::string& column, const std::string& prefix);

// Date criteria: the relation is the position in the Before/On/After list.
enum DateRelation : int { DateBefore = 0, DateOn = 1, DateAfter = 2 };
// Where a day ends for a search: slides and samples at the minute, plates at the second.
inline constexpr char kDayEndMinute[] = " 11:59:00 PM";
inline constexpr char kDayEndSecond[] = " 11:59:59 PM";
// "column <'D 12:00:00 AM'", "column between 'D 12:00:00 AM' and 'D<end>'"
// or "column >'D<end>'".
std::string DateCondition(const std::string& column, const std::string& date, int relation, const char* dayEnd);
enum class DateCheck { Valid, Empty, Invalid };
// Trims the text and normalises a date to MM/DD/YYYY; a time of day typed
// with it is dropped, since the condition supplies its own.
DateCheck CheckSearchDate(std::string& text);

// The integer value of an id text (0 for none or no number).
int IdOf(const std::string& text);

// Reads the first column of every row of sql (owner placeholders already
// replaced) on a connection of its own, each value trimmed, empty ones
// skipped, joined by separator. False when the connection or the record set
// cannot be opened or reading fails ("Database Error: " and the driver's
// message shown); the list is then empty.
bool CollectIds(const std::string& connect, const std::string& sql, std::string& list,
                const std::string& separator = ", ");

// ---------------------------------------------------------------------------
// Choice lists and their "all" entries

inline constexpr char kAllGroups[] = "<All Groups>";
inline constexpr char kAllBatches[] = "<All Batches>";
inline constexpr char kAllTypes[] = "<All Types>";
inline constexpr char kAllSources[] = "<All Sources>";
inline constexpr char kAllTrees[] = "<All Trees>";
inline constexpr char kAllNodes[] = "<All Nodes>";
// The "all" rows of the unbound tree and node lists.
std::string AllTreesRow();
std::string AllNodesRow();  // id, label, description, full label

// An "all" choice adds no condition: an empty or 0 id.
bool IsAllChoice(const std::string& id);

// Columns of a control, hidden or shown, by caption.
void SetColumns(CSSDataWidget& control, std::initializer_list<std::pair<const char*, bool>> columns);

// A row the user clicks in the combo's list shows in its text box (the
// combos keep list auto-validation off, which would otherwise leave the
// text as the code last set it).
void ShowChosenRow(CSSDBCombo* combo);

// Fills a row-by-row combo on an open connection: redraw off, every row
// removed, the "all" row, then one row per record (every column trimmed,
// tab-separated), redraw on; the "all" row (empty column 0) is chosen. False
// when the record set cannot be opened or reading fails (the message is
// shown for the latter): the fills that follow should then stop.
bool FillComboRows(shared::CDatabase& db, CSSDBCombo* combo, const std::string& allRow, const std::string& sql);
// Fills an unbound combo from its cache: the query (placeholders replaced
// with the database list), then allRow inserted at the top and chosen.
void FillUnboundList(CDBQueryResults& cache, CSSDBCombo* combo, const std::string& databases, const std::string& sql,
                     const std::string& allRow);
// Makes a combo unbound over its cache, showing one column (and the row
// the user clicks).
void MakeUnboundCombo(CSSDBCombo* combo, CDBQueryResults& cache, int displayColumn);

// The groups a user is offered: " WHERE OwnerID = <user> OR Shared = 1",
// nothing for user 1 where the search shows that user every group.
std::string OfferedGroupsCondition(int userId, bool everyGroupForUserOne);
// The project trees on which the user holds a project privilege.
std::string ProjectTreesSql(int userId);
// The project trees' and the gene trees' node tables.
inline constexpr char kProjectNodes[] = "&1.tblObjectTreeNode";
inline constexpr char kGeneNodes[] = "&1.tblGeneTreeNode";
// The nodes of a tree for the node list (id, label, description, full
// label), ordered by description.
std::string ProjectNodesSql(int treeId, const char* nodeTable = kProjectNodes);
// The ids of the tree's nodes under a node (its full label as the prefix,
// trailing blanks removed; the blank label of "<All Nodes>" takes every node
// of the tree); upperCase compares the upper-cased label and column.
std::string ProjectNodeIdsSql(int treeId, const std::string& fullLabel, bool upperCase,
                              const char* nodeTable = kProjectNodes);

// The typing of an 8-character batch barcode into a row-by-row combo whose
// column 1 is the barcode: the search button stays disabled until the
// barcode is complete or a row is clicked.
void BatchBarcodeTyped(platform::ui::Dialog& dialog, CSSDBCombo* combo, int searchButton, const char* allText,
                       const char* caption);

// ---------------------------------------------------------------------------
// The search dialog

// The texts of one kind of search.
struct SearchKind {
  const char* chooserTitle;
  const char* multipleTitle;
  const char* multipleCaption;
  const char* copyCaption;
  const char* gridCaption;
  const char* printHeader;
  int helpTopic;
};
extern const SearchKind kSlideSearch;
extern const SearchKind kGeneSearch;
extern const SearchKind kPlateSearch;
extern const SearchKind kProbeSearch;

// Ids the frame itself works with.
inline constexpr int IDC_MODE_CAPTION = 1043;
inline constexpr int IDC_SELECTED_LABEL = 1044;
// The grid's caption line, directly above the result grid.
inline constexpr int IDC_GRID_CAPTION = 1999;
inline constexpr int ID_EXPORT_RESULTS = 32771;
inline constexpr int ID_PRINT_RESULTS = 32773;
inline constexpr char kPrintFooter[] = "Generated by Quorvane Arrabel.   Page <page number>";

// The grid and the selected-object field of a kind's template.
struct FrameControls {
  int grid;
  int selectedField;
};

// The modal search: chooser (one object handed back as ChosenId) or
// multiple selection (Apply copies the selected rows into the caller's grid
// or cache and tells the caller dialog).
class CSearchFrame : public CBaseDlg {
 public:
  CSearchFrame(const DialogTemplate& dialogTemplate, const SearchKind& kind, FrameControls controls, QWidget* parent);
  CSearchFrame(const DialogTemplate& dialogTemplate, const SearchKind& kind, FrameControls controls,
               CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* callerDialog);
  ~CSearchFrame() override;

  int ChosenId() const { return chosenId_; }
  bool IsMultiple() const { return multiple_; }
  void SetAllowDuplicates(bool allow) { allowDuplicates_ = allow ? 1 : 0; }
  CDBQueryResults& Results() { return results_; }
  CSSDBGrid* ResultGrid() const;
  std::string GridCaption() const { return ItemText(IDC_GRID_CAPTION); }
  // The print and export menu, as the context menu shows it.
  void BuildSearchMenu(QMenu& menu);

  void OnQueryDone(CDBQueryResults* results) override;

 protected:
  // The frame's opening around the kind's own (SetUpSearch).
  bool OnInitDialog() override;
  virtual void SetUpSearch() {}
  // Multiple-selection layout of the buttons, fields and title.
  virtual void LayOutMultiple();
  // Starts the statement (complete with its order) into the result cache.
  void StartSearch(const std::string& sql);
  // Takes the first selected row of the result grid.
  virtual void TakeRow();
  // Copies the selected rows into the caller (multiple selection).
  virtual void Apply();
  // Apply in multiple selection, else end with OK.
  void OnOK() override;
  // Close: ends with Cancel.
  void OnCancel() override;
  // Empties the selected-object field and forgets the chosen id.
  void ClearChosen();
  void PrintResults();
  // waitFirst: wait for the search before the file chooser rather than after.
  void ExportResults(bool waitFirst);
  int Warn(const std::string& text);

  const std::string& Connect() const { return connect_; }
  const std::string& Databases() const { return databases_; }
  const SearchKind& Kind() const { return kind_; }

  void contextMenuEvent(QContextMenuEvent* event) override;

  int chosenId_ = 0;
  int allowDuplicates_ = 0;
  // The button that applies in multiple selection (the gene search has its own).
  int applyButton_ = platform::IDOK;
  // The plate and sample searches wait for their search before the file chooser.
  bool exportWaitsFirst_ = false;
  CSSDBGrid* callerGrid_ = nullptr;
  CDBQueryResults* callerCache_ = nullptr;
  CBaseDlg* callerDialog_ = nullptr;

 private:
  void WireGrid();

  const SearchKind& kind_;
  FrameControls controls_;
  bool multiple_;
  std::string connect_, databases_, warningCaption_;
  CDBQueryResults results_;
};

// ---------------------------------------------------------------------------
// Exports

// The library object: kept for the life of the process once an export runs.
class CSeekwellApp {
 public:
  CSeekwellApp();
  const std::string& HelpFile();

 private:
  std::string helpFile_;
  bool helpFileKnown_ = false;
};
CSeekwellApp& TheApp();

// Grid or cache given: the multiple selection.
inline bool IsMultipleSelection(CSSDBGrid* grid, CDBQueryResults* cache) {
  return grid != nullptr || cache != nullptr;
}

// Runs an export's body with the library object in place; no exception
// leaves the library (the failure value is returned instead).
template <class Result, class Body>
Result RunExport(Result failure, Body body) noexcept {
  try {
    TheApp();
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace seekwell
