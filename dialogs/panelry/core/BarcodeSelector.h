#pragma once
// The barcode selector of the object dialogs: the combo in which an object's
// barcode, or a command barcode, is typed or scanned. The selector shows the
// chosen object's barcode marked, so that the next scan replaces it; what
// the dialog itself puts there is not taken for the user's typing.
#include <cstddef>
#include <string>

#include "dialogmanager/Hostrel.h"

namespace panelry::barcode_selector {

// A scanned barcode is whole at this many characters.
inline constexpr std::size_t kBarcodeLength = 8;

// Marks the barcode at the start of the selector's text.
inline void MarkBarcode(hostrel::CSSDBCombo& selector) {
  selector.SetSelStart(0);
  selector.SetSelLength(static_cast<long>(kBarcodeLength));
}

// Puts a text in the selector, nothing marked (a selector of names).
inline void ShowText(hostrel::CSSDBCombo* selector, const std::string& text, int& loading) {
  if (!selector) return;
  ++loading;
  selector->SetText(text);
  --loading;
}

// Selects a row of the object list in the selector, nothing marked.
inline void SelectRow(hostrel::CSSDBCombo& selector, long row, hostrel::CDBQueryResults& list, int& loading) {
  ++loading;
  hostrel::SelectUnboundComboItem(&selector, static_cast<int>(row), list);
  --loading;
}

// Puts the shown object's barcode back after a text that chose nothing.
inline void Restore(hostrel::CSSDBCombo* selector, const std::string& barcode, int& loading) {
  if (!selector) return;
  ++loading;
  ShowText(selector, barcode, loading);
  MarkBarcode(*selector);
  --loading;
}

// Shows a row of the object list in the selector, its barcode marked.
inline void ShowRow(hostrel::CSSDBCombo& selector, long row, hostrel::CDBQueryResults& list, int& loading) {
  ++loading;
  SelectRow(selector, row, list, loading);
  MarkBarcode(selector);
  --loading;
}

}  // namespace panelry::barcode_selector
