// What the query builder's entry combos offer: categories, operators and the
// value list of each category and property, Find through the object searches
// and the tree pickers, barcodes typed into the Value combo, and the way back
// from a stored key to the text the user saw. A value is shown as text and
// kept as a key (the object's NumericID, a tree node's FullNodeLabel).
#include <QLineEdit>
#include <cstdlib>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/querybuilder/DialogHelpers.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using namespace query_dialog;
namespace oc = open_calls;

// Placeholder shown while no gene identifier has been chosen. ChooseValueSource turns Add off when
// it puts this text in the combo, so it cannot be added as a value.
constexpr const char* kUseFind = "Use Find to select...";
// OnValueTextChanged compares typed text with this length: shorter is still being typed, longer is
// put back, and only exactly 8 characters are looked up.
constexpr std::size_t kBarcodeLength = 8;

// rfind with position 0 can match only at the start of the text, so nothing beyond the prefix is
// scanned.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// SQL expression for a node's visible text, joined with || on Oracle and + otherwise. LookupOf
// builds the same form, two spaces included, so a node reads the same when picked and when
// resolved from its key.
const char* TreeDisplay() {
  return shared::gbOracle ? "RTRIM( NodeLabel ) || '  ' || Description" : "RTRIM( NodeLabel )+'  '+ Description";
}

// The look-up of a stored key by criteria name; empty for a name without one.
// nodeLabel: the key is a tree node's label, compared as quoted text.
std::string LookupOf(const std::string& name, bool& nodeLabel) {
  // Each statement stops right after "= " so that the caller can append the key. FormatSQL
  // receives the database name for the &1 mark. The key columns must agree with those
  // ChooseValueSource loads, for example GroupID for probe groups but NumericID for the other
  // groups.
  static const std::pair<const char*, const char*> kByName[] = {
      {"Probe Amplification", "SELECT Name from &1.tblAmplificationType where NumericID = "},
      {"Gene Clone ID", "SELECT CloneID from &1.tblGene where NumericID = "},
      {"Gene Quorvane Clone ID", "SELECT QuorvaneCloneID from &1.tblGene where NumericID = "},
      {"Gene Accession Number", "SELECT AccessionNum from &1.tblGene where NumericID = "},
      {"Gene Group", "SELECT Name from &1.tblGeneGroup where NumericID = "},
      {"Kiv Barcode", "SELECT Barcode from &1.tblKiv where NumericID = "},
      {"Kiv Group", "SELECT Name from &1.tblKivGroup where NumericID = "},
      {"Kiv Series Group", "SELECT Name from &1.tblKivGroup where NumericID = "},
      {"Probe Barcode", "SELECT Barcode from &1.tblProbe where NumericID = "},
      {"Probe Ship Barcode", "SELECT ShipBarcode from &1.tblProbe where NumericID = "},
      {"Probe Group", "SELECT Name from &1.tblProbeGroup where GroupID = "},
      {"Plate Barcode", "SELECT Barcode from &1.tblPlate where NumericID = "},
      {"Plate Group", "SELECT Barcode from &1.tblBatch where NumericID = "},
      {"Kiv Type", "SELECT Name from &1.tblBatchType where NumericID = "},
      {"Probe Type", "SELECT Name from &1.tblProbeType where NumericID = "},
      {"Plate Type", "SELECT Name from &1.tblPlateType where NumericID = "},
  };
  nodeLabel = false;
  // These names are compared with exact case, unlike the hierarchy names tested further down.
  for (const auto& [criteria, sql] : kByName)
    if (name == criteria) return sql;
  // From here the key counts as quoted text. The flag stays true even when the function ends with
  // an empty string, so callers must test the statement for emptiness before they use the flag.
  nodeLabel = true;
  // Kinds 1 and 2 read the gene tree and kind 3 the object tree; kinds 4 to 6 are caught by the
  // project test below. These statements end with an opening quote, which the caller has to close
  // after the key.
  const int kind = HierarchyKindOfName(name);
  if (kind == 1 || kind == 2)
    return shared::gbOracle
               ? "SELECT RTRIM( NodeLabel ) || '  ' || Description from &1.tblGeneTreeNode where FullNodeLabel = '"
               : "SELECT RTRIM( NodeLabel )+'  '+ Description from &1.tblGeneTreeNode where FullNodeLabel = '";
  if (kind == 3)
    return shared::gbOracle
               ? "SELECT RTRIM( NodeLabel )|| '  ' || Description from &1.tblObjectTreeNode where FullNodeLabel = '"
               : "SELECT RTRIM( NodeLabel )+'  '+ Description from &1.tblObjectTreeNode where FullNodeLabel = '";
  if (IsProjectHierarchyCriterion(name, ""))
    return shared::gbOracle
               ? "SELECT RTRIM( NodeLabel ) || '  ' || Description from &1.tblObjectTreeNode where FullNodeLabel = '"
               : "SELECT RTRIM( NodeLabel )+'  '+ Description from &1.tblObjectTreeNode where FullNodeLabel = '";
  return "";
}

// Doubles each single quote so that it stays inside an SQL string literal: 5'end becomes 5''end.
std::string DoubledQuotes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

}  // namespace

// Sorts a criteria name into kind 1 to 6, or -1 when it names no hierarchy. Other functions here
// test ranges of these numbers (1 to 2 gene, 4 to 6 project), so renumbering means changing them
// too.
int HierarchyKindOfName(const std::string& name) {
  if (SameNoCase(name, "Gene Quorvane Hierarchy Node")) return 1;
  if (SameNoCase(name, "Gene Custom Hierarchy Node")) return 2;
  // The prefix is 16 characters long, trailing space included, and whatever follows it is ignored.
  if (name.size() >= 16 && SameNoCase(name.substr(0, 16), "Node in Project ")) return 3;
  if (SameNoCase(name, "Kiv Project Hierarchy Node")) return 4;
  if (SameNoCase(name, "Probe Project Hierarchy Node")) return 5;
  if (SameNoCase(name, "Plate Project Hierarchy Node")) return 6;
  return -1;
}

bool IsGeneHierarchyCriterion(const std::string& name) {
  const int kind = HierarchyKindOfName(name);
  return kind == 1 || kind == 2;
}

// Kind 3, "Node in Project ...", is not accepted by its name; it passes only if the property name
// is "Project Hierarchy Node". The two literal comparisons are case-sensitive.
bool IsProjectHierarchyCriterion(const std::string& name, const std::string& propertyName) {
  const int kind = HierarchyKindOfName(name);
  return name == "Project Hierarchy Node" || propertyName == "Project Hierarchy Node" || (kind >= 4 && kind <= 6);
}

// Rebuilds the category combo for the current query type and then runs the change handler itself,
// so that the property, operator and value combos follow the selected row.
void CAnalysisDlg::FillCategoryList() {
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_CRITERIA);
  if (!combo) return;
  combo->SetRows(0);
  int chosen = 0, row = 0;
  for (const CriteriaCategory& c : CriteriaCategories(criteria_.queryType)) {
    // The tab separates the columns: column 0 holds the number that the handlers read back with
    // atoi, column 1 the name from which ChooseValueSource forms a table name.
    hostrel::SSAddItem(combo, (std::to_string(c.number) + "\t" + c.name).c_str(), -1);
    // A series query starts on category 7 wherever it stands in the list; other queries start on
    // row 0.
    if (criteria_.queryType == kKivSeriesQuery && c.number == 7) chosen = row;
    ++row;
  }
  SelectRow(combo, chosen, 1);
  OnCategoryChanged();
}

void CAnalysisDlg::OnCategoryChanged() {
  platform::WaitCursor wait;
  UpdateConnectorEntry();
  // The property list must be filled before OnPropertyChanged, which reads the property number
  // from that combo.
  FillPropertyList(std::atoi(hostrel::GetComboText(Combo(IDC_ANALYSIS_CRITERIA), 0).c_str()));
  OnPropertyChanged();
}

// Carries a new property through to the Find button, the operators and the value list. atoi gives
// 0 for text without a leading number, so an empty combo is handled as number 0.
void CAnalysisDlg::OnPropertyChanged() {
  const int category = std::atoi(hostrel::GetComboText(Combo(IDC_ANALYSIS_CRITERIA), 0).c_str());
  const int property = std::atoi(hostrel::GetComboText(Combo(IDC_ANALYSIS_PROPERTY), 0).c_str());
  UpdateFindButton(category, property);
  FillOperatorList(category, property);
  ChooseValueSource(category, property);
}

void CAnalysisDlg::SetFindButton(const char* caption, bool enabled) {
  SetItemText(IDC_ANALYSIS_FIND, caption);
  EnableItem(IDC_ANALYSIS_FIND, enabled);
}

// Find works for categories 5, 7, 8 and 10. Property 7 is left out; for category 10 its values are
// a fixed two-row list.
void CAnalysisDlg::UpdateFindButton(int category, int property) {
  const bool searchable = category == 5 || category == 7 || category == 8 || category == 10;
  SetFindButton("&Find...", searchable && property != 7);
}

// Picks the operators and decides whether the Value text may be typed. Example: category 7 with
// property 13 offers "is" and "is not" with typing allowed, but in a series query only "is not";
// any other property there offers only "is", with typing off.
void CAnalysisDlg::FillOperatorList(int category, int property) {
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_OPERATOR);
  if (!combo) return;
  std::vector<const char*> operators{"is", "is not"};
  bool typing = false;
  if (category >= 0 && category <= 4) {
    operators = {"is greater than", "is less than", "is equal to", "is not equal to"};
    typing = true;
  } else if (category == 6 || category == 9 || category == 12) {
    operators = {"like", "not like"};
    typing = true;
  } else if (category == 7 && criteria_.queryType == kKivSeriesQuery) {
    operators = {property == 13 ? "is not" : "is"};
    typing = property == 13;
  } else if (category == 7 || category == 8 || category == 10) {
    typing = property == 13;
  }
  combo->SetRows(0);
  for (const char* op : operators) hostrel::SSAddItem(combo, op, -1);
  SelectRow(combo, 0, 0);
  // Read-only stops typing only; the code can still set the text, as it does after Find.
  if (hostrel::CSSDBCombo* value = Combo(IDC_ANALYSIS_VALUE)) value->Edit()->setReadOnly(!typing);
}

// Fills the Value combo for a category and property. The cases decided by category return early;
// the rest go by property number in the switch.
void CAnalysisDlg::ChooseValueSource(int category, int property) {
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_VALUE);
  if (!combo) return;
  // Every list, the fixed ones too, lives in the value cache behind the combo.
  const auto emptyList = [this, combo](const char* text) {
    valueListSql_.clear();
    values_->Init(3);
    // The combo is switched to unbound mode and connected to the cache only if it is not in that
    // mode already.
    if (combo->GetDataMode() != hostrel::CSSDataWidget::UnboundMode) {
      combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
      hostrel::ConnectUnboundControl(*combo, *values_);
    }
    combo->ReBind();
    combo->SetRows(0);
    combo->SetText(text);
  };
  // The category name forms the table name, so "Probe" gives tblProbe and, for property 15,
  // tblProbeGroup. Changing a category's name in the list would change the tables queried here.
  const std::string table = "tbl" + Trimmed(hostrel::GetComboText(Combo(IDC_ANALYSIS_CRITERIA), 1));
  if (category >= 0 && category <= 3) return emptyList("0.0");
  if (category == 4) return emptyList(property == 3 || property == 6 ? "0.0" : "0");
  // Genes are not listed for these three identifiers. Add stays off until OnFind inserts the
  // chosen gene as a row and turns it on again.
  if (category == 5 && (property == 8 || property == 9 || property == 10)) {
    EnableItem(IDC_ANALYSIS_ADD, false);
    return emptyList(kUseFind);
  }
  if (category == 10 && property == 7) {
    emptyList("");
    for (const char* row : {"Control Plate\t1", "Regular Plate\t0"})
      hostrel::InsertUnboundRow(*combo, values_.get(), row, -1, 0);
    combo->SetText("Regular Plate");
    return;
  }
  // Call this only after the list has been filled, since it adds to the cache and replaces the
  // shown text. The rows it adds have key 0, for which ResolveCriterionValue runs no look-up.
  const auto extraRow = [this, combo](const char* row, const char* shown) {
    hostrel::InsertUnboundRow(*combo, values_.get(), row, -1, 0);
    combo->SetText(shown);
  };
  switch (property) {
    case 11:
    case 12:
      return FillValueList("tblGeneTreeNode", "NumericID", TreeDisplay(), "FullNodeLabel", property == 11 ? "<" : ">",
                           false);
    case 13:
      return FillValueList(table, "NumericID", "Barcode", "NumericID", "", false);
    case 15:
      // Plate groups are rows of tblBatch shown by Barcode, matching the "Plate Group" statement
      // in LookupOf.
      if (category == 10) return FillValueList("tblBatch", "NumericID", "Barcode", "NumericID", "", false);
      FillValueList(table + "Group", table == "tblProbe" ? "GroupID" : "NumericID", "Name", "Name", "", false);
      if (table == "tblGene") extraRow("<Controls>\t0", "<Controls>");
      return;
    case 16:
      return FillValueList(table + "Group", "NumericID", "Name", "Name", "", true);
    case 17:
    case 18:
    case 24:
      return emptyList("");
    case 20:
      return FillValueList("tblObjectTreeNode", "NumericID", TreeDisplay(), "FullNodeLabel", "", false);
    case 21:
      // Kiv types are kept in tblBatchType; the other categories use their own table name plus
      // "Type".
      return FillValueList(table == "tblKiv" ? "tblBatchType" : table + "Type", "NumericID", "Name", "Name", "", false);
    case 23:
      return FillValueList(table, "NumericID", "ShipBarcode", "ShipBarcode", "", false);
    case 25:
      FillValueList("tblAmplificationType", "NumericID", "Name", "NumericID", "", false);
      extraRow("<None>\t0", "<None>");
      return;
    // A property without a case leaves an empty list and tells the user.
    default:
      emptyList("");
      shared::Info("Query is unavailable.", "Arrabel");
  }
}

// Returns an empty string if the connection or the query fails, or if no gene has this id. The
// column name goes into the SQL as it is, so pass only fixed names, as OnFind does.
std::string CAnalysisDlg::GeneColumnForId(long id, const std::string& column) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return {};
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT " + column + " FROM &1.tblGene WHERE NumericID = " + std::to_string(id),
                                 Config().database),
               shared::CRecordset::readOnly)) {
    shared::Error("Query Failed: Could not retrieve Gene Name for Gene ID: " + std::to_string(id));
    return {};
  }
  std::string text;
  if (!rs.IsEOF()) rs.GetFieldValue(short{0}, text);
  return Trimmed(text);
}

// Runs the search or tree dialog that fits the category and property, then selects the row whose
// key is the returned id. An id of 0 means nothing was chosen and leaves the combo alone.
void CAnalysisDlg::OnFind() {
  const int category = std::atoi(hostrel::GetComboText(Combo(IDC_ANALYSIS_CRITERIA), 0).c_str());
  const int property = std::atoi(hostrel::GetComboText(Combo(IDC_ANALYSIS_PROPERTY), 0).c_str());
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_VALUE);
  if (!combo) return;
  long id = 0;
  // If the call fails, the user is told and node is still 0, so OnFind stops at its test for 0.
  // projectTree works the same way.
  const auto geneTree = [this](long kind) {
    int node = 0;
    if (!oc::CallWithNode("hierarchy", "HierarchyDialog", 0, kind, nullptr, nullptr, &node))
      shared::Info("The gene hierarchy (module hierarchy) is not installed.", kQueryBuilderCaption);
    return static_cast<long>(node);
  };
  const auto projectTree = [this] {
    int node = 0;
    long second = 0;
    if (!oc::CallWithModeOut("hierarchy", "ObjectTreeDialog", 2, &second, &node))
      shared::Info("The project hierarchy (module hierarchy) is not installed.", kQueryBuilderCaption);
    return static_cast<long>(node);
  };
  if (category == 5) {
    if (property == 8 || property == 9 || property == 10) {
      id = seekwell::GeneSearchDialog(this, nullptr, nullptr);
      // The list holds no genes for these properties, so the row must be inserted before the
      // search by key below can find it. Id 57 with text AB12 becomes "AB12", a tab, then "57".
      if (id != 0) {
        const char* column = property == 8 ? "AccessionNum" : property == 9 ? "CloneID" : "QuorvaneCloneID";
        const std::string text = GeneColumnForId(id, column);
        hostrel::InsertUnboundRow(*combo, values_.get(), text + "\t" + std::to_string(id), -1, 0);
        EnableItem(IDC_ANALYSIS_ADD, true);
      }
    } else if (property == 11 || property == 12) {
      id = geneTree(property == 11 ? 1 : 2);
    } else {
      id = seekwell::GeneSearchDialog(this, nullptr, nullptr);
    }
  } else if (category == 7 || category == 8 || category == 10) {
    // Tested before the category, because the project tree serves all three categories.
    if (property == 20)
      id = projectTree();
    else if (category == 7)
      id = seekwell::KivSearchDialog(this, nullptr, nullptr);
    else if (category == 8)
      id = seekwell::ProbeSearchDialog(this, nullptr, nullptr);
    else
      id = seekwell::PlateSearchDialog(this, nullptr, nullptr, false);
  }
  if (id == 0) return;
  // Column 1 of the cache holds the key. An id that is not in the loaded list leaves the selection
  // and the Add button as they were.
  const int row = hostrel::UnboundFindItem(this, *values_, std::to_string(id), 1);
  if (row < 0) return;
  hostrel::SelectUnboundComboItem(combo, row, *values_);
  // The chosen value replaces a part typed before, which had turned Add off.
  EnableItem(IDC_ANALYSIS_ADD, true);
}

// Decides, as the Value text changes, whether Add may be used. Only property 13 of categories 7, 8
// and 10 is checked as a barcode; other values turn Add on at once, except the three gene
// identifiers.
void CAnalysisDlg::OnValueTextChanged() {
  hostrel::CSSDBCombo* criteria = Combo(IDC_ANALYSIS_CRITERIA);
  hostrel::CSSDBCombo* property = Combo(IDC_ANALYSIS_PROPERTY);
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_VALUE);
  if (!criteria || !property || !combo) return;
  const int category = std::atoi(hostrel::GetComboText(criteria, 0).c_str());
  const int number = std::atoi(hostrel::GetComboText(property, 0).c_str());
  if (category == 5) {
    // For identifiers 8, 9 and 10 Add keeps its state, since only a gene chosen through Find may
    // turn it on.
    if (number != 8 && number != 9 && number != 10) EnableItem(IDC_ANALYSIS_ADD, true);
    return;
  }
  if ((category != 7 && category != 8 && category != 10) || number != 13) {
    EnableItem(IDC_ANALYSIS_ADD, true);
    return;
  }
  std::string typed = combo->GetText();
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  // Off first, so that the early return for a partial barcode and the one for an unknown barcode
  // both leave Add disabled.
  EnableItem(IDC_ANALYSIS_ADD, false);
  const std::string current = hostrel::GetComboText(combo, 0);
  const auto putBack = [this, combo, &current] {
    combo->SetText(current);
    combo->SetSelStart(0);
    combo->SetSelLength(static_cast<long>(kBarcodeLength));
    setFocus();
  };
  // With 7 characters, for example, the text is left alone so that the user can go on typing.
  if (typed.size() < kBarcodeLength) return;
  // Text that is too long is replaced by the current row's barcode, which is a complete value, so
  // Add comes back on.
  if (typed.size() > kBarcodeLength) {
    putBack();
    EnableItem(IDC_ANALYSIS_ADD, true);
    return;
  }
  if (SameNoCase(typed, Trimmed(current))) {
    EnableItem(IDC_ANALYSIS_ADD, true);
    return;
  }
  platform::WaitCursor wait;
  // Searches column 0, the visible barcode, whereas OnFind searches the key in column 1.
  const int row = hostrel::UnboundFindItem(this, *values_, typed, 0);
  if (row < 0) {
    shared::Warning("Requested Barcode not found.", "Customize SQL");
    combo->SetText(current);
    setFocus();
    return;
  }
  hostrel::SelectUnboundComboItem(combo, row, *values_);
  combo->SetText(typed);
  combo->SetSelStart(0);
  combo->SetSelLength(static_cast<long>(kBarcodeLength));
  EnableItem(IDC_ANALYSIS_ADD, true);
}

void CAnalysisDlg::OnValueListClick() {
  EnableItem(IDC_ANALYSIS_ADD, true);
}

// Checks a criterion and returns 1 if it can be used, otherwise 0. For measured values and
// annotations, key is overwritten with a type word and text stays; for the rest, key is read and
// text is replaced by what the database holds for it.
int CAnalysisDlg::ResolveCriterionValue(const std::string& name, std::string& key, std::string& text) {
  for (const char* n : {"Differential Expression", "Abs Diff Expression", "Balanced Diff Expression",
                        "Abs Balanced Diff Expression", "Probe 1 S/B", "Probe 2 S/B"})
    if (name == n) {
      key = "Float";
      return IsNumericText(text) ? 1 : 0;
    }
  for (const char* n : {"Probe 1 Signal", "Probe 2 Signal", "Probe 1 Area %", "Probe 2 Area %"})
    if (name == n) {
      key = "Integer";
      return IsNumericText(text) ? 1 : 0;
    }
  // An annotation criterion names a field of the catalogue.
  if ((StartsWith(name, "Gene: ") && criteria_.GeneFieldColumn(name).empty()) ||
      (StartsWith(name, "Probe: ") && criteria_.ProbeFieldColumn(name).empty()) ||
      (StartsWith(name, "Kiv: ") && criteria_.KivFieldColumn(name).empty()))
    return 0;
  // "<None>" and "<Controls>" must be caught before LookupOf, which knows both criteria names and
  // would search for a row by key.
  if (name == "Plate Class" || StartsWith(name, "Gene: ") || StartsWith(name, "Probe: ") || StartsWith(name, "Kiv: ") ||
      (name == "Probe Amplification" && text == "<None>") || (name == "Gene Group" && text == "<Controls>")) {
    key = "Annotation";
    return 1;
  }
  bool nodeLabel = false;
  std::string sql = LookupOf(name, nodeLabel);
  if (sql.empty()) return 0;
  // Stored keys may come from another user's public query: a key enters the
  // look-up only as a whole number or, for a node, as quoted text.
  const std::string stored = Trimmed(key);
  // Closes the quote that LookupOf left open: key 1.2 ends the statement with FullNodeLabel =
  // '1.2'. A numeric key such as 57 is appended bare.
  if (nodeLabel)
    sql += DoubledQuotes(stored) + "'";
  else if (IsWholeNumber(stored))
    sql += stored;
  else
    return 0;
  // Cleared before the query, so a failed look-up returns 0 with empty text and not with the
  // earlier one.
  text.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, Config().database),
               shared::CRecordset::readOnly))
    return 0;
  if (!rs.IsEOF()) rs.GetFieldValue(short{0}, text);
  text = Trimmed(text);
  // A missing row and a blank name both count as unresolved.
  return text.empty() ? 0 : 1;
}

// A nonzero flag looks for a "Kiv Group" row, 0 for a "Kiv Series Group" row. Without a grid the
// loop does not run and the answer is 0.
int CAnalysisDlg::HasKivGroupRow(int flag) {
  hostrel::CSSDBGrid* grid = Grid();
  const char* wanted = flag ? "Kiv Group" : "Kiv Series Group";
  for (long row = 0; grid && row < grid->GetRows(); ++row)
    if (Trimmed(grid->CellText(row, kNameCol)) == wanted) return 1;
  return 0;
}

// Takes the key of the first matching row. When it returns 0, key is unchanged, so callers must
// check the result before using it.
int CAnalysisDlg::SeriesGroupKey(std::string& key) {
  hostrel::CSSDBGrid* grid = Grid();
  for (long row = 0; grid && row < grid->GetRows(); ++row)
    if (Trimmed(grid->CellText(row, kNameCol)) == "Kiv Series Group") {
      key = Trimmed(grid->CellText(row, kKeyCol));
      return 1;
    }
  return 0;
}

}  // namespace panelry
