#pragma once
// Small helpers that the query builder dialog's source files share.
#include <QApplication>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"

namespace panelry::query_dialog {

enum GridColumn : int { kConnectorCol = 0, kLeftCol, kNameCol, kOperatorCol, kValueCol, kRightCol, kKeyCol };

inline std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// A cell still being edited holds its text in the editor until it loses the focus.
inline void CommitPendingEdit() {
  if (QWidget* editor = QApplication::focusWidget()) editor->clearFocus();
}

inline void SelectRow(hostrel::CSSDBCombo* combo, int row, int displayColumn) {
  if (!combo || row < 0 || row >= combo->GetRows()) return;
  hostrel::SetComboRow(combo, row);
  combo->SetText(combo->CellText(row, displayColumn));
}

// The combo's columns (caption, shown) and the one its text box shows.
inline void SetColumns(hostrel::CSSDBCombo* combo, const std::vector<std::pair<const char*, bool>>& columns,
                int displayColumn) {
  if (!combo) return;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    hostrel::CSSColumn column = combo->GetColumns().Add(static_cast<short>(c));
    column.SetCaption(columns[c].first);
    column.SetVisible(columns[c].second);
  }
  combo->SetDataFieldList("Column " + std::to_string(displayColumn));
}

inline bool IsHierarchyNode(int category, int property) {
  return (category == 5 && (property == 11 || property == 12)) ||
         (property == 20 && (category == 7 || category == 8 || category == 10));
}

inline bool SameNoCase(const std::string& a, const std::string& b) {
  return shared::_StringCompare(a, b.c_str(), false);
}

}  // namespace panelry::query_dialog
