#pragma once
// The two ways the library opens a dialog: modelessly in a host frame under
// the dialog manager slot of its kind, or modally as a local object. Every
// modeless kind is one row of the launch table; a new kind adds a row and
// its factory, never another copy of the launch.
#include <string>
#include <utility>

#include "dialogmanager/Hostrel.h"

class QWidget;

namespace panelry {

// What a launch does when the slot of its kind is already occupied.
enum class RestoreOrder {
  SelectionThenRestore,  // hand the open dialog the selection, then restore its frame
  RestoreThenSelection,  // restore its frame, then hand it the selection
  RestoreOnly,           // restore its frame; the selection is not used
};

// One modeless kind. The icon its frame gets is the slot's icon of the
// dialog manager (none where that is 0).
struct ModelessKind {
  int slot = -1;
  RestoreOrder order = RestoreOrder::SelectionThenRestore;
  // Builds the dialog inside the host frame from the selection text; the
  // dialog hands its window to the frame itself. Null when it cannot be built.
  hostrel::CBaseDlg* (*create)(QWidget* frameWindow, long frameId, const std::string& selection) = nullptr;
  // Runs once the new dialog and its frame are shown (the gene groups' first
  // load); may be null.
  void (*afterShow)(hostrel::CBaseDlg& dialog) = nullptr;
};

// The launch table's row for the slot; null when no kind uses it.
const ModelessKind* FindModelessKind(int slot);
// Adds a row (or replaces the slot's row); for kinds built outside this
// library's own table, such as the test harness's.
void AddModelessKind(const ModelessKind& kind);
// Removes the slot's row, if it was added with AddModelessKind.
void RemoveModelessKind(int slot);

// Opens the kind of the slot, or when it is open hands over the selection
// and restores it in the kind's order. 1 when a dialog of the kind is up
// afterwards; 0 when the slot has no kind, the host gave no frame, the
// dialog could not be built, or its registration was refused (then neither
// the dialog nor its frame is left behind).
int LaunchModeless(int slot, const std::string& selection);

// Builds the dialog with the arguments, runs it modally, hands it and its
// end code to take and destroys it; take's result. Never registered with
// the dialog manager.
template <class Dlg, class Take, class... Args>
auto LaunchModalWith(Take take, Args&&... args) {
  Dlg dialog(std::forward<Args>(args)...);
  const int endCode = dialog.DoModal();
  return take(dialog, endCode);
}
// The same, with the end code as result.
template <class Dlg, class... Args>
int LaunchModal(Args&&... args) {
  return LaunchModalWith<Dlg>([](Dlg&, int endCode) { return endCode; }, std::forward<Args>(args)...);
}

// The number at the start of an id text: its leading digits ("12a" is 12);
// 0 for a text without leading digits or a number beyond the id range.
int LeadingId(const std::string& idText);

// The plates dialog (slot 15) showing the plate whose id the text starts
// with; 1.
int LaunchPlatesDialog(const std::string& plateId);

// The processing library's Processing dialog of a plate or a sample, for
// the id at the start of the text; the other arguments are not used.
void LaunchPlateProcessingDialog(const std::string& plateId, const std::string& barcode, const std::string& name,
                                 QWidget* parent);
void LaunchProbeProcessingDialog(const std::string& sampleId, const std::string& barcode, const std::string& name,
                                 QWidget* parent);

}  // namespace panelry
