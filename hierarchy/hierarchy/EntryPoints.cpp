// The exports of the library. No exception leaves an entry point.

#include <QWidget>

#include "dialogmanager/Hostrel.h"
#include "hierarchy/Hierarchy.h"
#include "hierarchy/hierarchy/GeneTreeDlg.h"
#include "hierarchy/hierarchy/Library.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "platform/core/Exports.h"
#include "platform/core/WaitCursor.h"

namespace hierarchy {
namespace {

// Opens the hierarchy windows for a host program, either inside an MDI frame or as a modal
// chooser, by the mode the caller passes. Mode 0 goes to one of two hosted openers, which bring
// back the window already in the slot or build a frame, a window and its registration in that
// order; the call then returns 0. Other modes run the window modally on the stack and read the
// choice from it before it goes. Both exports call StartLibrary first and answer 0 when it fails.
constexpr long kProjectFrameIcon = 7;
constexpr long kGeneFrameIcon = 1;

void OpenHostedProjectWindow() {
  platform::WaitCursor wait;
  if (hostrel::IsDlgActive(hostrel::ProjectHierarchySlot)) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::ProjectHierarchySlot, "");
    return;
  }
  QWidget* frameWindow = nullptr;
  const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
  // Without a frame the window would become one of its own.
  if (!frameWindow) {
    if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
    return;
  }
  auto* window = new TreeDlg(frameWindow, frameId, 0);
  if (!hostrel::RegisterDlg(hostrel::ProjectHierarchySlot, window, frameWindow)) {
    hostrel::DestroyMDIFrame(frameId);
    if (window->IsWindow()) window->DestroyWindow();
    return;
  }
  hostrel::SetMDIIcon(frameId, kProjectFrameIcon);
  hostrel::SetDialogSize(window, frameWindow);
}

void OpenHostedGeneWindow(long geneId) {
  platform::WaitCursor wait;
  if (hostrel::IsDlgActive(hostrel::GeneHierarchySlot)) {
    // The window in the slot is reused: the selector moves to the new gene first, then the frame
    // is restored, so a second call shows another gene without a second window.
    hostrel::CtrlDlg(hostrel::CtrlResetSelector, hostrel::GeneHierarchySlot, std::to_string(geneId));
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::GeneHierarchySlot, "");
    return;
  }
  QWidget* frameWindow = nullptr;
  const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
  // Without a frame the window would become one of its own.
  if (!frameWindow) {
    if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
    return;
  }
  auto* window = new GeneTreeDlg(frameWindow, geneId, frameId, 0);
  if (!hostrel::RegisterDlg(hostrel::GeneHierarchySlot, window, frameWindow)) {
    hostrel::DestroyMDIFrame(frameId);
    if (window->IsWindow()) window->DestroyWindow();
    return;
  }
  hostrel::SetMDIIcon(frameId, kGeneFrameIcon);
  hostrel::SetDialogSize(window, frameWindow);
}

}  // namespace

int HierarchyDialog(long geneId, long mode, std::string* fullLabel, std::string* description) {
  try {
    if (!StartLibrary()) return 0;
    if (mode == 0) {
      OpenHostedGeneWindow(geneId);
      return 0;
    }
    GeneTreeDlg window(nullptr, geneId, 0, static_cast<int>(mode));
    const int ended = window.DoModal();
    // Modes 1 and 2 can return a choice; above 2 the answer is 0 even after OK. The outputs are
    // written after OK alone, and either pointer may be null.
    if (mode > 2 || ended != platform::IDOK) return 0;
    if (fullLabel) *fullLabel = window.ChooserLabel();
    if (description) *description = window.ChooserDescription();
    return window.ChooserNodeId();
  } catch (...) {
    return 0;
  }
}

int ObjectTreeDialog(long mode, long* treeId) {
  try {
    if (!StartLibrary()) return 0;
    if (mode == 0) {
      OpenHostedProjectWindow();
      return 0;
    }
    TreeDlg window(nullptr, 0, static_cast<int>(mode));
    const int ended = window.DoModal();
    // Here mode 2 alone returns a choice, so modes 1 and 3 answer 0 whichever button ended the
    // window.
    if (mode != 2 || ended != platform::IDOK) return 0;
    if (treeId) *treeId = window.ChooserTreeId();
    return window.ChooserNodeId();
  } catch (...) {
    return 0;
  }
}

namespace {

const platform::ExportRegistration kExports[] = {
    {"hierarchy", "ObjectTreeDialog", &ObjectTreeDialog},
    {"hierarchy", "HierarchyDialog", &HierarchyDialog},
};

}  // namespace
}  // namespace hierarchy
