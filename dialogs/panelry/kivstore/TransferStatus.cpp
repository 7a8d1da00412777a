/*
 * Shows the progress of a KIV store import or export in a window driven by a C callback. The
 * callback's operation code creates the window, resets it, sets a total, counts one object or
 * destroys it, and a file-level pointer keeps the current window between calls. One table ties
 * each object kind to its label, group box and two number controls; the layout, the counters and
 * the bar are all worked out from it. Cancel only signals an event, so the transfer itself has to
 * react to it.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/panelry/kivstore/KivStore.h"
#include "platform/core/Event.h"
#include "platform/core/EventPump.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"

namespace panelry {

namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

struct Row {
  int kind;
  const char* label;
  int group;
  int done;
  int total;
};

enum : int { kSingle = 1200, kGroups = 1201, kAux = 1202 };

// Rows appear in table order within their group, not by kind. A new kind must also fit done_,
// which is indexed by kind and not by row.
constexpr Row kRows[] = {
    {1, "KIVs", kSingle, 1065, 1077},       {2, "Plates", kSingle, 1066, 1078},    {3, "Probes", kSingle, 1067, 1079},
    {4, "Genes", kSingle, 1094, 1096},      {7, "Batches", kGroups, 1088, 1099},   {11, "Designs", kGroups, 1106, 1109},
    {6, "KIV Groups", kGroups, 1089, 1100}, {5, "Gene Groups", kGroups, 1087, 1098}, {8, "Pix Files", kAux, 1101, 1107},
    {9, "Par Files", kAux, 1102, 1108},
};

const Row* RowOf(int kind) {
  for (const Row& r : kRows)
    if (r.kind == kind) return &r;
  return nullptr;
}

ui::DialogTemplate StatusTemplate() {
  ui::DialogTemplate t{"KIVStore Transfer Status", 322, 130, {}};
  auto& c = t.controls;
  c.push_back({kSingle, K::GroupBox, "Single Objects", 0, 0, {7, 5, 150, 70}});
  c.push_back({kGroups, K::GroupBox, "Groups", 0, 0, {165, 5, 150, 70}});
  c.push_back({kAux, K::GroupBox, "Aux. Files", 0, 0, {7, 80, 150, 44}});
  int line[3] = {0, 0, 0};
  for (const Row& r : kRows) {
    // The group ids must stay consecutive, as the difference indexes line[]. Designs is the second
    // row of group 1, so it lands at x = 165 and y = 5 + 14 + 13 = 32.
    const int g = r.group - kSingle;
    const int x = g == 1 ? 165 : 7;
    const int y = (g == 2 ? 80 : 5) + 14 + 13 * line[g]++;
    c.push_back({ui::IDC_STATIC, K::Label, r.label, 0, 0, {x + 7, y, 48, 9}});
    c.push_back({r.done, K::Label, "0", ui::AlignRight, 0, {x + 56, y, 32, 9}});
    c.push_back({ui::IDC_STATIC, K::Label, "of", ui::AlignCenter, 0, {x + 90, y, 12, 9}});
    c.push_back({r.total, K::Label, "0", 0, 0, {x + 104, y, 40, 9}});
  }
  c.push_back({IDC_STATUS_PROGRESS, K::ProgressBar, "", 0, 0, {165, 86, 150, 12}});
  c.push_back({IDC_STATUS_PERCENT, K::Label, "0", 0, 0, {165, 106, 40, 9}});
  c.push_back({IDC_STATUS_CANCEL, K::PushButton, "&Cancel", 0, 0, {265, 104, 50, 14}});
  return t;
}

CTransferStatusDlg* gCurrent = nullptr;

}  // namespace

struct CTransferStatusDlg::Handle {
  platform::Event event;
};

CTransferStatusDlg::CTransferStatusDlg() : Dialog(StatusTemplate()), event_(new Handle) {
  event_->event = platform::Event::Create(kKivStoreCancelEvent, true, false);
  OnCommand(IDC_STATUS_CANCEL, [this] { OnCancelButton(); });
}

CTransferStatusDlg::~CTransferStatusDlg() {
  // Another window may have become current since, so the pointer is cleared only if it is this
  // one.
  if (gCurrent == this) gCurrent = nullptr;
  delete event_;
}

CTransferStatusDlg* CTransferStatusDlg::Current() {
  return gCurrent;
}

int CTransferStatusDlg::DoneControl(int kind) {
  const Row* r = RowOf(kind);
  return r ? r->done : 0;
}

int CTransferStatusDlg::TotalControl(int kind) {
  const Row* r = RowOf(kind);
  return r ? r->total : 0;
}

void CTransferStatusDlg::PostNcDestroy() {
  if (gCurrent == this) gCurrent = nullptr;
  event_->event.Close();
  Dialog::PostNcDestroy();
}

void CTransferStatusDlg::ResetCounts(bool import) {
  for (int& d : done_) d = 0;
  for (const Row& r : kRows) {
    SetItemText(r.done, "0");
    SetItemText(r.total, "0");
  }
  SetItemText(IDC_STATUS_PERCENT, "0%");
  SetTitle(import ? "Import Status" : "Export Status");
}

// The label is the only place a total is kept: Update parses it back from the text, so it must
// stay a plain number. Pumping events lets a click on Cancel through during the transfer.
void CTransferStatusDlg::SetTotal(int kind, int value) {
  const Row* r = RowOf(kind);
  if (!r) return;
  SetItemText(r->total, std::to_string(value));
  repaint();
  platform::PumpEvents(0);
}

void CTransferStatusDlg::Count(int kind) {
  // Kinds outside the table are dropped here, before they can index done_.
  if (!RowOf(kind)) return;
  ++done_[kind];
  Update();
}

void CTransferStatusDlg::Update() {
  platform::PumpEvents(0);
  long long range = 0, position = 0;
  for (const Row& r : kRows) {
    range += std::atoll(ItemText(r.total).c_str());
    position += done_[r.kind];
    SetItemText(r.done, std::to_string(done_[r.kind]));
  }
  // The bar keeps the original's 16-bit range: larger totals are scaled.
  const long long scale = range > 65535 ? range / 65535 + 1 : 1;
  // A total of 200000 gives a scale of 200000 / 65535 + 1 = 4, so the bar runs to 50000 and
  // position 100000 shows at 25000.
  SetRange(IDC_STATUS_PROGRESS, 0, static_cast<int>(range / scale));
  SetPos(IDC_STATUS_PROGRESS, static_cast<int>(position / scale));
  char text[32];
  // The percentage uses the unscaled numbers, and a total of 0 gives 0% instead of a division by
  // zero.
  std::snprintf(text, sizeof text, "%d%%", range ? static_cast<int>(position * 100 / range) : 0);
  SetItemText(IDC_STATUS_PERCENT, text);
  repaint();
}

void CTransferStatusDlg::OnCancelButton() {
  if (platform::MessageBox("Cancelling this operation may result in an inconsistent database\nAre you sure you want "
                           "to cancel this operation?",
                           "Arrabel", platform::MB_YESNO) != platform::IDYES)
    return;
  if (!event_->event.IsValid()) {
    platform::MessageBox("System Error : Unable to Cancel Import / Export", "Arrabel", platform::MB_ICONERROR);
    return;
  }
  platform::WaitCursor wait;
  event_->event.Set();
}

}  // namespace panelry

// Only the low 16 bits of operation select the action. Codes 1, 2 and 4 return 0 when no window is
// current; unknown codes are ignored and return 1.
extern "C" int KivStoreStatusCallback(std::int32_t operation, std::int32_t kind, std::int32_t value) {
  using panelry::CTransferStatusDlg;
  CTransferStatusDlg* current = CTransferStatusDlg::Current();
  switch (operation & 0xFFFF) {
    case 0: {
      auto* dlg = new CTransferStatusDlg;
      panelry::gCurrent = dlg;
      dlg->Create(nullptr);
      dlg->show();
      dlg->repaint();
      return 1;
    }
    case 1:
      if (!current) return 0;
      current->ResetCounts(kind != 0);
      return 1;
    case 2:
      if (!current) return 0;
      current->SetTotal(kind, value);
      return 1;
    case 4:
      if (!current) return 0;
      // Kind 10 has no row in the table; here it closes the window instead of counting.
      if (kind == 10)
        current->DestroyWindow();
      else
        current->Count(kind);
      return 1;
    case 5:
      if (current) current->DestroyWindow();
      return 1;
    default:
      return 1;
  }
}
