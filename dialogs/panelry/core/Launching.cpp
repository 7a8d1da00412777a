// The modeless launch over the launch table, and the launch routines of
// the processing dialogs. The table is the one place that says how each
// modeless kind is built and restored.
#include "dialogs/panelry/core/Launching.h"

#include <QPointer>
#include <climits>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slidegroups/KivGroups.h"
#include "dialogs/panelry/slides/Slides.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

hostrel::CBaseDlg* CreateWebLinks(QWidget* frameWindow, long frameId, const std::string&) {
  return new CWebLinksDlg(frameWindow, frameId);
}

// The plates dialog takes the plate id at the start of the selection.
hostrel::CBaseDlg* CreatePlates(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CPlatesDlg(LeadingId(selection), frameWindow, frameId);
}

hostrel::CBaseDlg* CreateProbes(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CProbesDlg(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreateProbeGroups(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CProbeGroupsDlg(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreateProbeBatch(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CProbeGroups(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreateKivs(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CKivsDlg(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreateKivAdjustments(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CKivAdjustmentsDlg(selection, frameWindow, frameId);
}

// The elements dialog's selection is the slide id and its barcode, tab-separated.
hostrel::CBaseDlg* CreateKivElements(QWidget* frameWindow, long frameId, const std::string& selection) {
  // "12", a tab and "AB" give slide "12" and barcode "AB". Without a tab, substr(0, npos) takes
  // the whole text as the slide id and the barcode is empty.
  const std::size_t tab = selection.find('\t');
  return new CKivElementsDlg(selection.substr(0, tab), tab == std::string::npos ? "" : selection.substr(tab + 1),
                             frameWindow, frameId);
}

hostrel::CBaseDlg* CreateKivDesign(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CKivDesignDlg(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreateGenes(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CGenesDlg(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreateGeneGroups(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CGeneGroupsDlg(selection, frameWindow, frameId);
}

// The gene groups load once their frame is shown.
void RefreshGeneGroups(hostrel::CBaseDlg& dialog) {
  // A dialog of another type is left alone, since the cast then gives null.
  if (auto* groups = dynamic_cast<CGeneGroupsDlg*>(&dialog)) groups->Refresh();
}

hostrel::CBaseDlg* CreatePlateGroups(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CPlateGroups(selection, frameWindow, frameId);
}

hostrel::CBaseDlg* CreatePlateList(QWidget* frameWindow, long frameId, const std::string& selection) {
  return new CPlateListDlg(selection, frameWindow, frameId);
}

// One row per slot, as the search stops at the first match. The order matters only when the slot
// is already occupied; a first launch passes the selection to the factory for RestoreOnly kinds
// too.
const ModelessKind kLaunchTable[] = {
    {hostrel::GenesSlot, RestoreOrder::SelectionThenRestore, &CreateGenes, nullptr},
    {hostrel::GeneGroupsSlot, RestoreOrder::RestoreThenSelection, &CreateGeneGroups, &RefreshGeneGroups},
    {hostrel::WebLinksSlot, RestoreOrder::RestoreOnly, &CreateWebLinks, nullptr},
    {hostrel::PlatesSlot, RestoreOrder::SelectionThenRestore, &CreatePlates, nullptr},
    {hostrel::SamplesSlot, RestoreOrder::SelectionThenRestore, &CreateProbes, nullptr},
    {hostrel::SampleGroupsSlot, RestoreOrder::RestoreThenSelection, &CreateProbeGroups, nullptr},
    {hostrel::SampleBatchSlot, RestoreOrder::RestoreThenSelection, &CreateProbeBatch, nullptr},
    {hostrel::SlidesSlot, RestoreOrder::SelectionThenRestore, &CreateKivs, nullptr},
    {hostrel::SlideAdjustmentsSlot, RestoreOrder::RestoreOnly, &CreateKivAdjustments, nullptr},
    {hostrel::SlideElementsSlot, RestoreOrder::RestoreOnly, &CreateKivElements, nullptr},
    {hostrel::SlideDesignSlot, RestoreOrder::SelectionThenRestore, &CreateKivDesign, nullptr},
    {hostrel::SlideGroupsSlot, RestoreOrder::RestoreThenSelection, &CreateKivGroupsDialog, nullptr},
    {hostrel::PlateGroupsSlot, RestoreOrder::SelectionThenRestore, &CreatePlateGroups, nullptr},
    {hostrel::PlateListSlot, RestoreOrder::RestoreThenSelection, &CreatePlateList, nullptr},
};

// A function-local static is built on first use, so rows can be added even while other files'
// statics are still being initialised.
std::vector<ModelessKind>& AddedKinds() {
  static std::vector<ModelessKind> kinds;
  return kinds;
}

// Gives up a dialog that was built but could not be registered: unregistered,
// the next launch of its kind would not find it and would open a second one.
void Discard(QPointer<hostrel::CBaseDlg> dialog, long frameId) {
  // The frame goes first and may take the dialog with it. The QPointer is then null, which is why
  // it is tested only afterwards.
  hostrel::DestroyMDIFrame(frameId);
  if (dialog && dialog->IsWindow()) dialog->DestroyWindow();
}

}  // namespace

// Added rows are searched before the built-in table, so an added row overrides the built-in one of
// the same slot. A pointer to an added row is good only until the next add or remove, which may
// move the vector's elements.
const ModelessKind* FindModelessKind(int slot) {
  for (const ModelessKind& kind : AddedKinds())
    if (kind.slot == slot) return &kind;
  for (const ModelessKind& kind : kLaunchTable)
    if (kind.slot == slot) return &kind;
  return nullptr;
}

void AddModelessKind(const ModelessKind& kind) {
  // Dropping the slot's earlier row first keeps at most one added row per slot.
  RemoveModelessKind(kind.slot);
  AddedKinds().push_back(kind);
}

void RemoveModelessKind(int slot) {
  auto& kinds = AddedKinds();
  // Only added rows are erased; a built-in row that was overridden takes effect again.
  std::erase_if(kinds, [slot](const ModelessKind& kind) { return kind.slot == slot; });
}

// An occupied slot gets its open dialog back and nothing new is built. Otherwise the steps are
// frame, dialog, registration, icon, size and afterShow, and a failure up to registration undoes
// what was made before it.
int LaunchModeless(int slot, const std::string& selection) {
  const ModelessKind* found = FindModelessKind(slot);
  if (!found || !found->create) return 0;
  // Works on a copy, because the factory or a dialog could add or remove kinds while this runs and
  // leave the pointer dangling.
  const ModelessKind kind = *found;

  if (hostrel::IsDlgActive(slot)) {
    switch (kind.order) {
      case RestoreOrder::SelectionThenRestore:
        // The order follows the kind's row: here the dialog has its new selection before its frame
        // is restored, while RestoreThenSelection does the reverse.
        hostrel::CtrlDlg(hostrel::CtrlResetSelector, slot, selection);
        hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, slot, "");
        break;
      case RestoreOrder::RestoreThenSelection:
        hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, slot, "");
        hostrel::CtrlDlg(hostrel::CtrlResetSelector, slot, selection);
        break;
      case RestoreOrder::RestoreOnly:
        hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, slot, "");
        break;
    }
    return 1;
  }

  QWidget* frameWindow = nullptr;
  const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
  if (!frameWindow) {
    // Without a frame the dialog would become a window of its own.
    if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
    return 0;
  }
  // The QPointer turns null if the dialog is deleted during a later step, so the checks below also
  // cover a dialog that has gone in the meantime, not just a factory that returned null.
  QPointer<hostrel::CBaseDlg> dialog = kind.create(frameWindow, frameId, selection);
  if (!dialog) {
    hostrel::DestroyMDIFrame(frameId);
    return 0;
  }
  // From here on a failure has both a dialog and a frame to clear away, so it goes through Discard
  // instead of destroying the frame alone.
  if (!hostrel::RegisterDlg(slot, dialog, frameWindow)) {
    Discard(dialog, frameId);
    return 0;
  }
  // An icon of 0 means the slot has none, and the frame keeps what it has.
  if (const int icon = hostrel::SlotIcon(slot)) hostrel::SetMDIIcon(frameId, icon);
  hostrel::SetDialogSize(dialog, frameWindow);
  // Tested again because the dialog may have been closed while it was being sized and shown.
  if (kind.afterShow && dialog) kind.afterShow(*dialog);
  return 1;
}

// Reading stops at the first character that is no digit, so "-5" and " 5" both give 0.
int LeadingId(const std::string& idText) {
  long long value = 0;
  for (char c : idText) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value is at most INT_MAX before the next multiplication and the
    // long long cannot overflow. "2147483647" is returned as it is, "2147483648" gives 0.
    if (value > INT_MAX) return 0;
  }
  return static_cast<int>(value);
}

// The result of LaunchModeless is dropped here and in the launch routines below that return int:
// they give 1 even when no dialog came up. Code that must know calls LaunchModeless itself.
int LaunchPlatesDialog(const std::string& plateId) {
  LaunchModeless(hostrel::PlatesSlot, plateId);
  return 1;
}

int LaunchGenesDialog(const std::string& geneIds) {
  LaunchModeless(hostrel::GenesSlot, geneIds);
  return 1;
}

int LaunchGeneGroupsDialog(const std::string& groupId) {
  LaunchModeless(hostrel::GeneGroupsSlot, groupId);
  return 1;
}

int LaunchProbesDialog(const std::string& sampleIds) {
  LaunchModeless(hostrel::SamplesSlot, sampleIds);
  return 1;
}

int LaunchProbeGroupsDialog(const std::string& groupId) {
  LaunchModeless(hostrel::SampleGroupsSlot, groupId);
  return 1;
}

int LaunchProbeBatchDialog(const std::string& batchId) {
  LaunchModeless(hostrel::SampleBatchSlot, batchId);
  return 1;
}

int LaunchKivDialog(const std::string& slideId) {
  LaunchModeless(hostrel::SlidesSlot, slideId);
  return 1;
}

// The row of this slot is RestoreOnly, so an adjustments dialog that is already open keeps its
// slide and slideId counts only for a new one.
int LaunchKivAdjustmentsDialog(const std::string& slideId) {
  LaunchModeless(hostrel::SlideAdjustmentsSlot, slideId);
  return 1;
}

int LaunchElementsDialog(const std::string& slideId, const std::string& barcode) {
  // CreateKivElements splits this text at its first tab, so the slide id itself must not contain
  // one.
  LaunchModeless(hostrel::SlideElementsSlot, slideId + "\t" + barcode);
  return 1;
}

// An id text without leading digits reaches the processing dialog as 0.
void LaunchPlateProcessingDialog(const std::string& plateId, const std::string&, const std::string&, QWidget*) {
  processing::ProcessingDialog(processing::kPlate, LeadingId(plateId));
}

void LaunchProbeProcessingDialog(const std::string& sampleId, const std::string&, const std::string&, QWidget*) {
  processing::ProcessingDialog(processing::kSample, LeadingId(sampleId));
}

}  // namespace panelry
