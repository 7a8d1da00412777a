// The process's table of open modeless dialogs and the host operations that
// give each one a frame of the main program.

#include <QCoreApplication>
#include <QPointer>
#include <array>

#include "dialogmanager/Hostrel.h"

namespace hostrel {

namespace {

constexpr const char* kInvalidId = "DialogMananger: Invalid Dialog ID";

// Both members are QPointers, so a dialog or frame destroyed elsewhere reads as null here and its
// slot becomes free without an explicit removal.
struct Slot {
  QPointer<CBaseDlg> dialog;
  QPointer<QWidget> frame;
};

struct SlotTable {
  // The array index is the dialog ID used by RegisterDlg, GetDlg and CtrlDlg. At most one dialog
  // can hold an ID at a time.
  std::array<Slot, kDialogSlotCount> entries;
  ~SlotTable() {
    // Dialogs still registered go with the library; without an application
    // their windows are already beyond reach and the process is ending.
    if (!QCoreApplication::instance()) return;
    for (Slot& s : entries) delete s.dialog.data();
  }
};

// The table is a function-local static, built on first use, so it does not depend on the
// initialisation order of other globals.
SlotTable& Table() {
  static SlotTable table;
  return table;
}

struct HostOperations {
  NewFrameProc newFrame = nullptr;
  DestroyFrameProc destroyFrame = nullptr;
  SetChildProc setChild = nullptr;
  SetIconProc setIcon = nullptr;
};
HostOperations g_host;

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kDialogSlotCount;
}

// Unlike ValidSlot, this one also reports the error. Use it where a bad ID is a caller's mistake
// rather than something to be ignored.
bool CheckSlot(int slot) {
  if (ValidSlot(slot)) return true;
  shared::Error(kInvalidId);
  return false;
}

// Indexed by slot. A list shorter than kDialogSlotCount would be filled up with 0; a longer one
// would not compile.
constexpr std::array<int, kDialogSlotCount> kIcons = {
    1, 5, 0, 3, 2, 4, 1, 4, 0, 0, 3, 0, 4, 0, 0, 2, 5, 4, 4, 1, 7, 0, 2, 8, 4, 9, 4, 4, 10, 0, 0,
};

}  // namespace

// Slot 1 gives 5; an ID outside the table gives 0 without an error message.
int SlotIcon(int slot) {
  return ValidSlot(slot) ? kIcons[static_cast<std::size_t>(slot)] : 0;
}

// The arguments are pointers to the host's procedures. A null at either level leaves that
// operation unset, and its wrapper below then returns 0 without doing anything.
int InitDialogManager(NewFrameProc* newFrame, DestroyFrameProc* destroyFrame, SetChildProc* setChild,
                      SetIconProc* setIcon) {
  g_host.newFrame = newFrame ? *newFrame : nullptr;
  g_host.destroyFrame = destroyFrame ? *destroyFrame : nullptr;
  g_host.setChild = setChild ? *setChild : nullptr;
  g_host.setIcon = setIcon ? *setIcon : nullptr;
  return 1;
}

long NewMDIFrame(QWidget** frameWindow, long flags) {
  if (!g_host.newFrame) {
    // The caller's window pointer is cleared so that it does not keep a stale or uninitialised
    // value when no frame was made.
    if (frameWindow) *frameWindow = nullptr;
    return 0;
  }
  return g_host.newFrame(frameWindow, flags);
}

long DestroyMDIFrame(long frameId) {
  return g_host.destroyFrame ? g_host.destroyFrame(frameId) : 0;
}

long SetMDIChild(long frameId, QWidget* dialogWindow) {
  return g_host.setChild ? g_host.setChild(frameId, dialogWindow) : 0;
}

long SetMDIIcon(long frameId, long icon) {
  return g_host.setIcon ? g_host.setIcon(frameId, icon) : 0;
}

void SetDialogSize(QWidget* dialog, QWidget* frameWindow) {
  platform::ui::HostFrames::FitFrameToChild(dialog, frameWindow);
}

// Returns 0 for a bad ID and also when the slot still holds a live dialog; the dialog already
// there is kept.
int RegisterDlg(int slot, CBaseDlg* dialog, QWidget* frameWindow) {
  if (!CheckSlot(slot)) return 0;
  Slot& s = Table().entries[static_cast<std::size_t>(slot)];
  if (s.dialog) return 0;
  s.dialog = dialog;
  s.frame = frameWindow;
  return 1;
}

CBaseDlg* GetDlg(int slot) {
  if (!CheckSlot(slot)) return nullptr;
  return Table().entries[static_cast<std::size_t>(slot)].dialog.data();
}

int IsDlgActive(int slot) {
  if (!CheckSlot(slot)) return 0;
  return Table().entries[static_cast<std::size_t>(slot)].dialog ? 1 : 0;
}

int CtrlDlg(int operation, int slot, const std::string& text) {
  auto& entries = Table().entries;
  // Operations 0 to 2 take any id; one outside the table reaches no dialog.
  CBaseDlg* dialog = ValidSlot(slot) ? entries[static_cast<std::size_t>(slot)].dialog.data() : nullptr;
  // ResetSelector and RestoreFocus report 1 even with no dialog, and Update then does too. The
  // frame, delete and size operations return 0 in that case and report a bad ID as an error.
  switch (operation) {
    case CtrlResetSelector:
      if (dialog) dialog->ResetSelector(text);
      return 1;
    case CtrlRestoreFocus:
      if (dialog) dialog->RestoreFocus();
      return 1;
    case CtrlUpdate:
      return dialog ? dialog->Update() : 1;
    case CtrlRestoreFrame:
      if (!CheckSlot(slot) || !dialog) return 0;
      platform::ui::HostFrames::RestoreFrame(entries[static_cast<std::size_t>(slot)].frame);
      return 1;
    case CtrlDeleteDialog: {
      if (!CheckSlot(slot) || !dialog) return 0;
      Slot& s = entries[static_cast<std::size_t>(slot)];
      // The slot is emptied before the deferred deletion, so the ID can be registered again at
      // once and GetDlg no longer returns the dying dialog.
      s.dialog = nullptr;
      s.frame = nullptr;
      // Usually called from the dialog's own clean-up, which is still running.
      dialog->deleteLater();
      return 1;
    }
    case CtrlCountDialogs: {
      int count = 0;
      // Counts live dialogs only; the slot argument plays no part.
      for (const Slot& s : entries)
        if (s.dialog) ++count;
      return count;
    }
    case CtrlSetDialogSize:
      if (!CheckSlot(slot)) return 0;
      if (!dialog) return 0;
      SetDialogSize(dialog, entries[static_cast<std::size_t>(slot)].frame);
      return 1;
    default:
      return 0;
  }
}

void KillOpenDlgs() {
  for (int k = 0; k < kDialogSlotCount; ++k) {
    // The slot is read afresh on each pass, since handling one WM_CLOSE may empty other slots.
    CBaseDlg* dialog = Table().entries[static_cast<std::size_t>(k)].dialog.data();
    if (dialog && dialog->IsWindow()) platform::ui::SendMessage(dialog, platform::ui::WM_CLOSE);
  }
}

void ResetOpenDlgs() {
  for (int k = 0; k < kDialogSlotCount; ++k) {
    if (CBaseDlg* dialog = Table().entries[static_cast<std::size_t>(k)].dialog.data()) dialog->ResetSelector("");
  }
}

void AddHOSTRELDynLinkLib() {}

}  // namespace hostrel
