#pragma once
// The element query builder: criteria rows, their catalogue and checks, the
// translation of the rows into the WHERE text and table mask that the element
// display and the graphs run, and the dialog (slot 1) that hands them over.
//
// The translation works on plain rows (CElementCriteria) so that the texts
// can be built and checked without a window; the dialog keeps the grid and
// the entry combos and lets the rows make the text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"

class QMenu;
namespace shared {
class CDatabase;
}

namespace panelry {

inline constexpr const char* kQueryBuilderCaption = "Element Query Builder";

// One row of the criteria grid; all seven cells are texts.
struct SCriteriaRow {
  std::string Connector;     // "and" / "or"; empty on row 0 (the held connector stands for it)
  std::string LeftBracket;   // a run of "("
  std::string CriteriaName;  // "Differential Expression", "Gene Group", "Gene: Locus", ...
  std::string Operator;      // "is", "is not", "is greater than", ...
  std::string Value;         // as the user sees it
  std::string RightBracket;  // a run of ")"
  std::string ID;            // "Float", "Integer", "Annotation" or the item's key

  // The seven cells joined by tabs, as the grid takes a row.
  std::string Text() const;
  static SCriteriaRow FromText(const std::string& text);
};

// The tables the predicates need beyond the element table.
enum ElementQueryMask : long {
  kQueryMaskKiv = 0x1,
  kQueryMaskProbes = 0x2,
  kQueryMaskWell = 0x4,
  kQueryMaskPlate = 0x8,
  kQueryMaskGene = 0x10,
  kQueryMaskKivGroup = 0x20,
};

enum ElementQueryType : int { kGeneralQuery = 0, kKivSeriesQuery = 1 };

// --- Catalogue ---

struct CriteriaCategory {
  int number;
  const char* name;
  bool generalOnly;
};
// The Criteria combo's rows for the query type, in the order offered.
std::vector<CriteriaCategory> CriteriaCategories(int queryType);

struct CriteriaProperty {
  int number;
  std::string name;
};

struct SAnnotationField {
  std::string column;        // "Gene.Locus", "TissueSource", "Notes"
  std::string property;      // property number, a tab and the field
  std::string criteriaName;  // "Gene: Locus"
};
int LoadGeneFields(std::vector<SAnnotationField>& fields);
int LoadProbeFields(std::vector<SAnnotationField>& fields);
int LoadKivFields(std::vector<SAnnotationField>& fields);

// The Property combo's rows of a category for the query type.
std::vector<CriteriaProperty> CriteriaProperties(int category, int queryType);

bool IsNumericKind(const std::string& key);
bool IsAnnotationKind(const std::string& key);
bool IsGeneFieldName(const std::string& name);
bool IsProbeFieldName(const std::string& name);
bool IsKivFieldName(const std::string& name);
// Trimmed, not empty, and only digits, "+", "-" and ".".
bool IsNumericText(const std::string& text);
// The longest leading decimal part of the text ("1.2.3" is 1.2, "-" is 0).
double NumericValue(const std::string& text);
// "%.1f" of the number plus 0.001, in the C locale.
std::string FloatCriteriaValue(double value);
// Digits with an optional leading minus: the only key text that enters SQL.
bool IsWholeNumber(const std::string& text);
// 4 plate, 2 gene, 1 slide, 3 real number, 0 any other.
int CriteriaTypeOfRow(const SCriteriaRow& row);
// 1 standard gene tree, 2 custom gene trees, 3 "Node in Project ...",
// 4 slide, 5 sample, 6 plate project node; -1 any other name.
int HierarchyKindOfName(const std::string& name);
bool IsGeneHierarchyCriterion(const std::string& name);
bool IsProjectHierarchyCriterion(const std::string& name, const std::string& propertyName);

// --- Rows to SQL ---

// The rows of one query and what the translation needs besides: the query
// type, the held connector, the apply-across flag; the table mask that the
// predicates raise. Every refusal shows its message (caption "Element Query
// Builder") after handing the row to the highlight hook.
class CElementCriteria {
 public:
  CElementCriteria();

  std::vector<SCriteriaRow> rows;
  std::string heldConnector;
  int queryType = kGeneralQuery;
  int applyAcross = 0;
  long tableMask = 0;

  // Called with the refused row before its message; disableSave is set for a
  // numeric value that is not a number (the dialog also disables Save).
  std::function<void(int row, bool disableSave)> highlight;
  // Runs the series slide query (owner placeholders not yet replaced) and
  // hands back its first column; -1 when the connection or the record set
  // could not be opened (after the driver's message). The default runs it
  // over the library's configured connection.
  std::function<int(const std::string& sql, std::vector<std::string>& ids)> runSlideQuery;

  // -1 refused (the message was shown); 0 an empty General query; else > 0.
  int BuildQuery(std::string& where);
  int BuildGeneralQuery(std::string& where);
  int BuildSeriesQuery(std::string& where);
  int GetSeriesKivIDs(std::string& group, std::string& slides);
  int JoinRowsOfType(std::string& text, int type);
  int BuildRowText(std::string& text, std::string& connector, int row);
  int BuildSeriesClause(std::string& out, int count, const std::string& group, const std::string& slides,
                        const std::string& realText, const std::string& geneText, const std::string& plateText,
                        const std::string& slideText) const;
  std::string BuildPredicate(const std::string& name, const std::string& op, const std::string& value,
                             const std::string& key);
  static std::string TranslateOperator(const std::string& op, int kind);

  // The checks.
  int CheckSeriesGroupRule(const std::string& name) const;
  // Whether the cells of a row read from a stored query are ones the builder
  // writes itself: a connector AND or OR (or none on the first row), an
  // operator of the criterion's kind, bracket counts 0 to kMaxBracketCount and
  // no more than the query's rows. A public query may hold anything there.
  static bool IsWellFormedStoredRow(const std::string& connector, bool first, const std::string& name,
                                    const std::string& op, int left, int right, int rowCount);
  static bool IsStoredConnector(const std::string& connector, bool first);
  static bool IsStoredBracketCount(int count, int rowCount);
  int CheckConnector(std::string& connector, int row);
  int ReadCriteriaRow(int row, std::string& left, std::string& name, std::string& op, std::string& value,
                      std::string& right, std::string& key);
  int CheckRowValue(int row, std::string& value, const std::string& key);
  std::string NormalizeRowValue(int row);
  static int CheckValueLimit(const std::string& name, const std::string& value);

  std::string GeneFieldColumn(const std::string& name);
  std::string ProbeFieldColumn(const std::string& name);
  std::string KivFieldColumn(const std::string& name);

  // The Value combo's look-up query for a value list (table, key, shown and
  // order columns, tree condition "<" or ">", experiment flag); empty when a
  // Kiv Series query has no series group yet to take its slides from.
  std::string ValueListQuery(const std::string& table, const std::string& keyColumn, const std::string& shownColumn,
                             const std::string& orderColumn, const std::string& treeCondition, bool experiment,
                             long userId) const;

  // The first row named "Kiv Series Group", or -1.
  int SeriesGroupRow() const;

 private:
  void Refuse(int row, bool disableSave, const std::string& message);
  std::vector<SAnnotationField> geneFields_, probeFields_, kivFields_;
};

// --- The dialog ---

enum : int {
  IDC_ANALYSIS_SAVE = 1024,
  IDC_ANALYSIS_QUERY = 1025,
  IDC_ANALYSIS_VIEW = 1026,
  IDC_ANALYSIS_GRAPH = 1027,
  IDC_ANALYSIS_NEW = 1028,
  IDC_ANALYSIS_COPY = 1029,
  IDC_ANALYSIS_GRID = 1034,
  IDC_ANALYSIS_DELETE = 1035,
  IDC_ANALYSIS_REMOVE = 1036,
  IDC_ANALYSIS_UP = 1037,
  IDC_ANALYSIS_DOWN = 1038,
  IDC_ANALYSIS_CLOSE = 1039,
  IDC_ANALYSIS_REMOVEALL = 1040,
  IDC_ANALYSIS_GROUP = 1041,
  IDC_ANALYSIS_RENAME = 1042,
  IDC_ANALYSIS_VALUE = 1044,
  IDC_ANALYSIS_ADD = 1047,
  IDC_ANALYSIS_UNGROUP = 1048,
  IDC_ANALYSIS_FIND = 1051,
  IDC_ANALYSIS_CRITERIA = 1052,
  IDC_ANALYSIS_PROPERTY = 1053,
  IDC_ANALYSIS_OPERATOR = 1054,
  IDC_ANALYSIS_CONNECTOR = 1055,
  IDC_ANALYSIS_VIEWKIND = 1056,
  IDC_ANALYSIS_SHARE = 1057,
  IDC_ANALYSIS_SORT = 1058,
  IDC_ANALYSIS_TYPE = 1061,
  IDC_ANALYSIS_ACROSS = 1065,
  IDC_ANALYSIS_DATE = 1091,
  IDC_ANALYSIS_GENERALFRAME = 1119,
  IDC_ANALYSIS_SERIESFRAME = 1120,
  ID_PRINT_CRITERIA = 32773,
  ID_EXPORT_CRITERIA = 32774,
};

inline constexpr const char* kStaleValue = "ERROR: Value does not exist";
inline constexpr int kMaxBracketCount = 20;
inline constexpr const char* kNewQueryName = "<New Query>";

class CAnalysisDlg : public hostrel::CBaseDlg {
 public:
  CAnalysisDlg(QWidget* frameWindow, long frameId);
  ~CAnalysisDlg() override;

  hostrel::CSSDBGrid* Grid() const;
  hostrel::CSSDBCombo* Combo(int id) const;

  // Picks the query type's row of the Type combo and refills the entry combos.
  void SetQueryType(int type);
  int QueryType() const { return criteria_.queryType; }
  const std::string& HeldConnector() const { return criteria_.heldConnector; }
  bool IsModified() const { return modified_ != 0; }
  bool HasWriteAccess() const { return !noWriteAccess_; }
  long TableMask() const { return criteria_.tableMask; }

  void FillPropertyList(int category);
  // Runs the look-up query into the value cache behind the Value combo and
  // shows its first value.
  void FillValueList(const std::string& table, const std::string& keyColumn, const std::string& shownColumn,
                     const std::string& orderColumn, const std::string& treeCondition, bool experiment);
  int ReadCriteriaControls(std::string& connector, std::string& name, std::string& op, std::string& value,
                           std::string& key);
  int AddCriteriaRow(const std::string& connector, const std::string& name, const std::string& op,
                     const std::string& value, int left, int right, const std::string& key, int check);
  int BuildQuery(std::string& where);

  void EnableDelete(bool enable);
  void EnableRename(bool enable);
  void EnableNew(bool enable);
  void EnableSave(bool enable);
  void EnableCopy(bool enable);

  void OnAdd();
  void OnRemove();
  void OnViewElements();
  void OnGraph();
  void OnCloseButton();

  // --- Saved queries (tblSQL, tblSqlStmts) ---
  const std::string& CurrentQueryId() const { return queryId_; }
  bool IsPublicView() const { return publicView_; }
  // The queries listed, or -1 when the database cannot be read.
  int FillQueryList();
  void RefreshQueryList(const std::string& id, bool load);
  void OnQueryClicked();
  void LoadStatements(const std::string& id);
  void ShowStaleValues(int count, int firstRow);
  int SaveNewQuery(int withStatements);
  int UpdateQuery();
  // On the caller's open connection, inside the caller's transaction.
  int WriteStatements(const std::string& id, shared::CDatabase& db);
  int PromptQueryName(std::string& name, int mode);
  long QueryIdForName(const std::string& sql);
  // 0 only when the user chose to save and the save failed.
  int AskToSave();
  void UpdateQueryButtons(bool clearModified);
  int SaveQuery();
  void OnNew();
  void OnCopy();
  void OnRename();
  void OnDelete();
  void OnShareClicked();
  void OnApplyAcrossSeriesClicked();
  void OnViewChanged();
  void OnTypeChanged();
  void ApplyQueryType();

  // --- Grid editing ---
  std::string RowText(int row);
  int ResortBySeriesType();
  void OnMoveUp();
  void OnMoveDown();
  int CanMove(int row, int target, bool up);
  void OnGroup();
  int CheckGrouping(int first, int last);
  int SameTypeInRange(int first, int last, int& type);
  void OnUngroup();
  int FindClosingRow(int row);
  int FindOpeningRow(int row);
  void AdjustBrackets(int row, int leftDelta, int rightDelta);
  int LeftBracketCount(int row);
  int RightBracketCount(int row);
  int CanRemoveSelected();
  void OnRemoveAll();
  void OnGridRowColChange();
  bool IsFreeValueRow(int row);
  void OnGridAfterColUpdate();
  void UpdateConnectorEntry();
  // The right-button menu: print and export of the criteria.
  void BuildCriteriaMenu(QMenu& menu);
  int AddCloneID(const std::string& text);
  int AddProbeBarcode(const std::string& text);
  void AppendCriterion(const std::string& connector, const std::string& name, const std::string& op,
                       const std::string& value, const std::string& key);
  long GeneIdForQuorvaneCloneID(const std::string& text);

  // --- Value look-ups ---
  void FillCategoryList();
  void OnCategoryChanged();
  void OnPropertyChanged();
  void UpdateFindButton(int category, int property);
  void SetFindButton(const char* caption, bool enabled);
  void FillOperatorList(int category, int property);
  void ChooseValueSource(int category, int property);
  void OnFind();
  std::string GeneColumnForId(long id, const std::string& column);
  void OnValueTextChanged();
  void OnValueListClick();
  // 1 when the stored value still stands (key and text updated), 0 not.
  int ResolveCriterionValue(const std::string& name, std::string& key, std::string& text);
  int HasKivGroupRow(int flag);
  int SeriesGroupKey(std::string& key);
  hostrel::CDBQueryResults& ValueList() { return *values_; }
  // The last look-up started into the value list (owner placeholders kept).
  const std::string& ValueListSql() const { return valueListSql_; }

  // --- Print and export ---
  void OnPrintCriteria();
  void OnGridPrintBegin(hostrel::CSSPrintInfo* printInfo);
  void OnExportCriteria();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { OnCloseButton(); }
  void PostNcDestroy() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

 private:
  // The grid's rows into the criteria and back (normalised values).
  void ReadGrid();
  void WriteBackValues(const std::vector<SCriteriaRow>& before);
  void HighlightRow(int row, bool disableSave);
  void SetupQueryControls();
  void FillSortList();
  bool AskAllElements();
  void MarkModified() { EnableSave(true); }
  void SelectOnly(int row);
  void SetConnectorCell(int row, const std::string& connector);
  std::string QueryListText(int column);

  long frameId_;
  std::string userId_;
  bool noWriteAccess_ = true;
  bool publicView_ = false;
  int modified_ = 0;
  int filling_ = 0;  // the code's own grid changes mark nothing modified
  std::string queryId_ = "-1";
  int share_ = 0;
  int applyAcross_ = 0;
  std::string valueListSql_;
  CElementCriteria criteria_;
  std::unique_ptr<hostrel::CDBQueryResults> values_;
};

// Opens the query builder in slot 1, or restores the open one; 1.
int LaunchAnalysisDialog();

}  // namespace panelry

extern "C" {
// A criterion for the open query builder: the gene of a Quorvane clone id
// (ordinal 41), a sample by its barcode (47); 0 when none is open.
int AnalysisAddCloneID(const char* text);
int AnalysisAddProbeBarcode(const char* text);
// The query builder in slot 1; the window is not used (the dialog lives in a
// host frame). Ordinal 18.
int AnalysisDialog(QWidget* window);
}
