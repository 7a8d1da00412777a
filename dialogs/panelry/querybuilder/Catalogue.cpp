// The vocabulary of the query builder's entry combos: criteria categories,
// their properties, the annotation fields, value kinds and the numeric text
// rules that the checks and the translation share.
#include <charconv>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"

namespace panelry {
namespace {

// length must be the length of prefix, because that many characters are cut from the text and
// compared with the whole prefix. A shorter text fails before the cut: "Gene" does not start with
// "Gene: ".
bool StartsWithNoCase(const std::string& text, const char* prefix, std::size_t length) {
  return text.size() >= length && shared::_StringCompare(std::string_view(text).substr(0, length), prefix, false);
}

// Replaces the content of fields and returns the new count. For genes the entry "Locus" becomes
// column "Gene.Locus", property "17", tab, "Locus", and name "Gene: Locus".
int Fill(std::vector<SAnnotationField>& fields, int property, const char* columnPrefix, const char* namePrefix,
         const std::vector<std::pair<const char*, const char*>>& entries) {
  fields.clear();
  for (const auto& [column, field] : entries)
    fields.push_back({std::string(columnPrefix) + column, std::to_string(property) + "\t" + field,
                      std::string(namePrefix) + field});
  return static_cast<int>(fields.size());
}

// Splits the property text made by Fill at its tab. All fields of one loader share the same
// number, so the name is what tells them apart.
std::vector<CriteriaProperty> FieldProperties(int (*load)(std::vector<SAnnotationField>&)) {
  std::vector<SAnnotationField> fields;
  load(fields);
  std::vector<CriteriaProperty> properties;
  for (const SAnnotationField& f : fields) {
    const std::size_t tab = f.property.find('\t');
    properties.push_back({std::stoi(f.property.substr(0, tab)), f.property.substr(tab + 1)});
  }
  return properties;
}

}  // namespace

// Joins the seven cells with tabs in the order of the grid columns. FromText reads the same order,
// so both must change together.
std::string SCriteriaRow::Text() const {
  return Connector + "\t" + LeftBracket + "\t" + CriteriaName + "\t" + Operator + "\t" + Value + "\t" + RightBracket +
         "\t" + ID;
}

SCriteriaRow SCriteriaRow::FromText(const std::string& text) {
  std::string* cells[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  SCriteriaRow row;
  cells[0] = &row.Connector;
  cells[1] = &row.LeftBracket;
  cells[2] = &row.CriteriaName;
  cells[3] = &row.Operator;
  cells[4] = &row.Value;
  cells[5] = &row.RightBracket;
  cells[6] = &row.ID;
  std::size_t start = 0;
  for (int c = 0; c < 7; ++c) {
    // The last cell takes the rest of the text. Earlier cells end at the next tab.
    const std::size_t tab = c < 6 ? text.find('\t', start) : std::string::npos;
    *cells[c] = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    // A text with fewer cells ends here, and the remaining cells stay empty: text with two tabs
    // fills only connector, left bracket and criteria name.
    if (tab == std::string::npos) break;
    // After a tab at the very end, start equals the text length, and substr then gives an empty
    // cell.
    start = tab + 1;
  }
  return row;
}

std::vector<CriteriaCategory> CriteriaCategories(int queryType) {
  // The rows stand in display order, but the code decides by the number. A row can be moved
  // freely; a changed number must also be changed in CriteriaProperties and ReadCriteriaControls.
  static const CriteriaCategory kAll[] = {
      {0, "Balanced Diff Expression", false},
      {1, "Abs Balanced Diff Expression", false},
      {2, "Differential Expression", false},
      {3, "Abs Diff Expression", false},
      {4, "Element", false},
      {5, "Gene", false},
      {6, "Gene Annotation", false},
      {7, "Kiv", false},
      {12, "Kiv Annotation", false},
      {10, "Plate", false},
      {8, "Probe", true},
      {9, "Probe Annotation", true},
  };
  std::vector<CriteriaCategory> list;
  // The general query gets all twelve categories. Other types lose the two marked generalOnly,
  // which leaves ten.
  for (const CriteriaCategory& c : kAll)
    if (queryType == kGeneralQuery || !c.generalOnly) list.push_back(c);
  return list;
}

int LoadGeneFields(std::vector<SAnnotationField>& fields) {
  // The column carries the prefix "Gene." here, while the probe and kiv fields use bare column
  // names. The label can differ from the column: "Notes" reads Comments.
  return Fill(fields, 17, "Gene.", "Gene: ",
              {{"Name", "Name"},
               {"AlternateName", "Alternate Name"},
               {"Locus", "Locus"},
               {"KeyWords", "Key Words"},
               {"GeneFamilies", "Gene Families"},
               {"Description", "Description"},
               {"Comments", "Notes"},
               {"ReferenceID", "Reference ID"}});
}

int LoadProbeFields(std::vector<SAnnotationField>& fields) {
  return Fill(fields, 18, "", "Probe: ",
              {{"Name", "Name"},
               {"TissueSource", "Tissue Source"},
               {"ReferenceID", "Reference ID"},
               {"Organ", "Organ"},
               {"ExtrMethod", "Extraction Method"},
               {"Sex", "Sex"},
               {"MedHistory", "Medical History"},
               {"Occupation", "Occupation"},
               {"GeoLocation", "Geo Location"},
               {"Status", "Status"},
               {"CellType", "Cell Type"},
               {"Race", "Race"},
               {"Treatment", "Treatment"},
               {"BloodGroup", "Blood Group"},
               {"Genotype", "Genotype"},
               {"Species", "Species"},
               {"Disease", "Disease"},
               {"Severity", "Severity"},
               {"Medication", "Medication"},
               {"CauseOfDeath", "Cause Of Death"},
               {"SocialHistory", "Social History"},
               {"MedicalTest", "Medical Test"},
               {"MedProcedure", "Procedure"},
               {"Notes", "Notes"}});
}

int LoadKivFields(std::vector<SAnnotationField>& fields) {
  // The label "Description" stands for the column Notes, so the shown name must not be used as a
  // column name.
  return Fill(fields, 24, "", "Kiv: ", {{"Name", "Name"}, {"Notes", "Description"}});
}

// The numbers are tested elsewhere, such as 3 and 6 for the S/B ratios and 7 for the plate class.
// The names become part of the criterion name, so changing either affects more than the list.
std::vector<CriteriaProperty> CriteriaProperties(int category, int queryType) {
  switch (category) {
    case 0:
    case 1:
    case 2:
    case 3:
      return {{0, "Value"}};
    case 4:
      return {{1, "Probe 1 Signal"}, {2, "Probe 1 Area %"}, {3, "Probe 1 S/B"},
              {4, "Probe 2 Signal"}, {5, "Probe 2 Area %"}, {6, "Probe 2 S/B"}};
    case 5:
      return {{9, "Clone ID"}, {10, "Quorvane Clone ID"},       {8, "Accession Number"},
              {15, "Group"},   {11, "Quorvane Hierarchy Node"}, {12, "Custom Hierarchy Node"}};
    case 6:
      return FieldProperties(&LoadGeneFields);
    case 7:
      // A series query can choose a kiv only by barcode or series group; group, type and project
      // node are left out.
      if (queryType == kKivSeriesQuery) return {{13, "Barcode"}, {16, "Series Group"}};
      return {{13, "Barcode"}, {15, "Group"}, {21, "Type"}, {20, "Project Hierarchy Node"}};
    case 8:
      return {{13, "Barcode"}, {15, "Group"}, {21, "Type"}, {25, "Amplification"}, {20, "Project Hierarchy Node"},
              {23, "Ship Barcode"}};
    case 9:
      return FieldProperties(&LoadProbeFields);
    case 10:
      return {{13, "Barcode"}, {15, "Group"}, {21, "Type"}, {20, "Project Hierarchy Node"}, {7, "Class"}};
    case 12:
      return FieldProperties(&LoadKivFields);
    default:
      // An unknown category gives an empty list.
      return {};
  }
}

// Works on a trimmed copy, so blanks around a stored key do not matter.
bool IsNumericKind(const std::string& key) {
  std::string k = key;
  shared::Trim(k);
  return shared::_StringCompare(k, "Float", false) || shared::_StringCompare(k, "Integer", false);
}

bool IsAnnotationKind(const std::string& key) {
  std::string k = key;
  shared::Trim(k);
  return shared::_StringCompare(k, "Annotation", false);
}

bool IsGeneFieldName(const std::string& name) {
  // The colon and blank are part of the test: "Gene: Name" is an annotation field, "Gene Clone ID"
  // is not.
  return StartsWithNoCase(name, "Gene: ", 6);
}

bool IsProbeFieldName(const std::string& name) {
  return StartsWithNoCase(name, "Probe: ", 7);
}

bool IsKivFieldName(const std::string& name) {
  return StartsWithNoCase(name, "Kiv: ", 5);
}

// Checks which characters occur, not their order, and refuses empty text. An exponent such as
// "1e5" is refused because of the letter.
bool IsNumericText(const std::string& text) {
  std::string t = text;
  shared::Trim(t);
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  return true;
}

// Reads the longest usable number at the start and ignores the rest: "12.5.3" gives 12.5.
double NumericValue(const std::string& text) {
  std::string t = text;
  shared::Trim(t);
  std::size_t at = 0;
  std::string number;
  if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    // Only the minus is copied, because std::from_chars does not accept a leading plus.
    if (t[at] == '-') number += '-';
    ++at;
  }
  bool digits = false, point = false;
  for (; at < t.size(); ++at) {
    const char c = t[at];
    if (c >= '0' && c <= '9') {
      digits = true;
      number += c;
    } else if (c == '.' && !point) {
      point = true;
      number += c;
    } else {
      break;
    }
  }
  // A sign or a point without digits counts as 0.
  if (!digits) return 0;
  double value = 0;
  // If the number is too large for a double, from_chars leaves value untouched and the result is
  // 0. The conversion does not depend on the locale, so the point is always the decimal sign.
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

std::string FloatCriteriaValue(double value) {
  // The small addition comes before the conversion: 2.3 is passed on as 2.301, with 1 as the
  // second argument.
  return shared::dtos(value + 0.001, 1);
}

// The name is tested before the key, so "Gene: Name" gives 2 whatever its key is. "Probe 1 Signal"
// matches no prefix and gives 3 through its key Integer, while "Probe Barcode" with a plain key
// gives 0.
int CriteriaTypeOfRow(const SCriteriaRow& row) {
  if (StartsWithNoCase(row.CriteriaName, "Plate", 5)) return 4;
  if (StartsWithNoCase(row.CriteriaName, "Gene", 4)) return 2;
  if (StartsWithNoCase(row.CriteriaName, "Kiv", 3)) return 1;
  if (IsNumericKind(row.ID)) return 3;
  return 0;
}

}  // namespace panelry
