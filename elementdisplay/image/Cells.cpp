// The text cells of the element display: keys passed to the window, the
// selection of rows per column kind, the right-button menus, the group
// dialogs and the validation of the selected elements.

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cstdio>

#include "analysislib/Elements.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Groups.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"

namespace image {

namespace {

// Shared by every cell of the process.
struct CellSelectionState {
  // Start of a Shift range for each column kind, as an absolute row number counted from 1. A Ctrl
  // click moves it; a Shift click keeps it, unless nothing was selected in that column.
  std::array<unsigned, 6> anchor{1, 1, 1, 1, 1, 1};
  // The kind of the latest Ctrl or Shift click. A plain click reads it but leaves it unchanged.
  int lastKind = 0;
};
CellSelectionState& Shared() {
  static CellSelectionState s;
  return s;
}

// Kinds whose rows can be selected and carry a menu. Cells of other kinds keep the line edit's own
// mouse handling.
bool Selectable(int kind) {
  return kind == kKindElements || kind == kKindGenes || kind == kKindProbe1 || kind == kKindProbe2 ||
         kind == kKindSlides;
}

// The keys the window's keyPressEvent acts on. A key added there stays without effect from a cell
// until it is listed here too.
bool Forwarded(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Delete:
      return true;
    default:
      return false;
  }
}

// The plain sunken edit box of the system's grids (the Windows style): a
// screen of 273 cells in the desktop's shaded style costs most of a page's
// paint. Its panel is drawn as the one-pixel bands the Windows style draws
// as polylines, which the raster engine strokes at several times the cost
// of filling them: the same pixels.
class CellStyle final : public QProxyStyle {
 public:
  // The proxy takes ownership of the created base style, so nothing else may delete it.
  CellStyle() : QProxyStyle(QStyleFactory::create("Windows")) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
    // The cast gives null when the option is not a frame option, and the base style then draws the
    // element.
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const QRect& r = option->rect;
    // The bands match the base style only for a two-pixel frame under a plain translation without
    // antialiasing. At a width or height of 4 or less no interior would remain, so those sizes go
    // to the base style as well.
    if (element != PE_PanelLineEdit || !frame || frame->lineWidth != 2 || r.width() <= 4 || r.height() <= 4 ||
        p->transform().type() > QTransform::TxTranslate || p->testRenderHint(QPainter::Antialiasing)) {
      QProxyStyle::drawPrimitive(element, option, p, widget);
      return;
    }
    const QPalette& pal = option->palette;
    // The bands share no corner by accident. In a cell 10 wide and 8 high at the origin, the outer
    // top band covers x 0 to 8 and the right band x 9 from y 0 to 7, so the top right corner is
    // light, not dark. The inner frame repeats this one pixel further in.
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Outer: dark above and left, light below and right; inner: shadow
    // above and left, the window's colour below and right.
    p->fillRect(x, y, w - 1, 1, pal.dark().color());
    p->fillRect(x, y, 1, h - 1, pal.dark().color());
    p->fillRect(x, y + h - 1, w, 1, pal.light().color());
    p->fillRect(x + w - 1, y, 1, h, pal.light().color());
    p->fillRect(x + 1, y + 1, w - 3, 1, pal.shadow().color());
    p->fillRect(x + 1, y + 1, 1, h - 3, pal.shadow().color());
    p->fillRect(x + 1, y + h - 2, w - 2, 1, pal.window().color());
    p->fillRect(x + w - 2, y + 1, 1, h - 2, pal.window().color());
    p->fillRect(QRect(x + 2, y + 2, w - 4, h - 4), pal.brush(QPalette::Base));
  }
};

// Asks afresh at each call, so the menu and the command that follows it are checked separately.
bool HasPrivilege(const char* name) { return ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), name) != 0; }

}  // namespace

// row is the place on the screen, counted from 0, and stays fixed while the data scrolls. The
// record shown comes from adding the window's TopRow().
CElementCell::CElementCell(CElementDisplayDlg* window, int row, int kind)
    : QLineEdit(window), window_(window), row_(row), kind_(kind) {
  setReadOnly(true);
  setFrame(true);
  // One style object serves all cells. setStyle does not take ownership, so the object has to
  // outlive every cell and is kept for the life of the process.
  static CellStyle* const plain = new CellStyle;
  setStyle(plain);
  setFont(window->font());
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void CElementCell::keyPressEvent(QKeyEvent* event) {
  // The cells cannot be edited: navigation goes to the window, the rest is dropped.
  if (Forwarded(event->key())) {
    // The event queue deletes posted events, hence the heap objects. Modifiers are dropped, so
    // Shift+PageDown pages like PageDown. The release has to follow the press: for the paging and
    // arrow keys the window moves its top record on the press and reads the rows on the release.
    QApplication::postEvent(window_, new QKeyEvent(QEvent::KeyPress, event->key(), Qt::NoModifier));
    QApplication::postEvent(window_, new QKeyEvent(QEvent::KeyRelease, event->key(), Qt::NoModifier));
  }
}

void CElementCell::mousePressEvent(QMouseEvent* event) {
  if (!Selectable(kind_) || event->button() != Qt::LeftButton) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  CellSelectionState& s = Shared();
  auto& sets = window_->selections;
  // Selections hold absolute rows, so they survive scrolling. With top record 22, screen row 3 is
  // row 25.
  const unsigned a = static_cast<unsigned>(window_->TopRow() + row_);
  // Only these three modifiers count, and the comparisons below are exact: Ctrl and Shift together
  // match neither branch and act as a plain click.
  const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  auto& mine = sets[static_cast<std::size_t>(kind_)];
  if (mods == Qt::ControlModifier) {
    s.anchor[static_cast<std::size_t>(kind_)] = a;
    // Rows are selected in one kind at a time, so a Ctrl click empties the others. Kind 2, the
    // time column, is not selectable.
    for (int k : {0, 1, 3, 4, 5})
      if (k != kind_) sets[static_cast<std::size_t>(k)].clear();
    // erase returns the number of rows removed, so a selected row is taken out and an unselected
    // one is put in.
    if (!mine.erase(a)) mine.insert(a);
    // The column used before has just lost its selection and must be recoloured along with this
    // one.
    const int previous = s.lastKind;
    s.lastKind = kind_;
    window_->RepaintKind(previous);
    window_->RepaintKind(kind_);
    QLineEdit::mousePressEvent(event);
    return;
  }
  if (mods == Qt::ShiftModifier) {
    // Has to be read before the loop, which empties this column's set too.
    const bool wasEmpty = mine.empty();
    for (auto& set : sets) set.clear();
    // With nothing selected here, the range starts and ends at the clicked row.
    if (wasEmpty) s.anchor[static_cast<std::size_t>(kind_)] = a;
    const unsigned anchor = s.anchor[static_cast<std::size_t>(kind_)];
    // Works in both directions: anchor 10 and a click on row 7 select 7, 8, 9 and 10. The anchor
    // stays, so a next Shift click spans a new range from row 10.
    for (unsigned r = std::min(anchor, a); r <= std::max(anchor, a); ++r) mine.insert(r);
    const int previous = s.lastKind;
    s.lastKind = kind_;
    window_->RepaintKind(kind_);
    if (previous != kind_) window_->RepaintKind(previous);
    return;
  }
  // A plain click drops the selection when it falls in the column last selected in; in another
  // column the selection stays.
  if (kind_ == s.lastKind) mine.clear();
  window_->RepaintKind(s.lastKind);
  QLineEdit::mousePressEvent(event);
}

void CElementCell::mouseDoubleClickEvent(QMouseEvent*) {
  // Kind 6, the plate and well, opens its page although its rows cannot be selected. The base
  // handler is not called, so no word of the text gets marked.
  if (Selectable(kind_) || kind_ == 6) window_->OpenQuickInfo(kind_, row_);
}

void CElementCell::Recolour() {
  const unsigned a = static_cast<unsigned>(window_->TopRow() + row_);
  // Starting from the window's palette, not the cell's own, removes whatever colour an earlier
  // call set.
  QPalette p = window_->palette();
  if (Selectable(kind_) && window_->selections[static_cast<std::size_t>(kind_)].count(a)) {
    p.setColor(QPalette::Base, QColor(0, 0, 200));
    p.setColor(QPalette::Text, Qt::white);
  } else if (window_->activeCell == this) {
    // Reached only for an unselected cell, since the selection colour takes precedence. The tints
    // equal those of the column headers.
    switch (kind_) {
      case 0:
      case 1:
      case 5:
      case 6:
        p.setColor(QPalette::Base, QColor(200, 200, 255));
        break;
      case 3:
        p.setColor(QPalette::Base, QColor(200, 255, 200));
        break;
      case 4:
        p.setColor(QPalette::Base, QColor(255, 200, 200));
        break;
      default:
        break;
    }
  }
  setPalette(p);
}

// Returns null for kinds without a menu. Commands the user may not run are shown disabled, not
// left out.
std::unique_ptr<QMenu> CElementCell::BuildMenu() {
  if (kind_ != kKindElements && kind_ != kKindGenes && kind_ != kKindProbe1 && kind_ != kKindProbe2 &&
      kind_ != kKindSlides)
    return nullptr;
  const bool write = HasPrivilege("Write Access");
  auto menu = std::make_unique<QMenu>(this);
  auto add = [&](const char* text, int id, bool enabled) {
    QAction* action = menu->addAction(text);
    // The command id travels with the action and comes back to OnCommand through data().
    action->setData(id);
    action->setEnabled(enabled);
  };
  if (kind_ == kKindElements) {
    const bool validation = write && HasPrivilege("Element Validation");
    add("&Invalidate Elements", kInvalidate, validation);
    add("&Validate Elements", kValidate, validation);
  } else {
    add("&New Group", kNewGroup, write);
    add("&Add To Group", kAddToGroup, write);
  }
  return menu;
}

void CElementCell::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu = BuildMenu();
  if (!menu) return;
  QPoint at = event->globalPos();
  // A menu key has no useful mouse position, so the menu opens just inside the cell's corner.
  if (event->reason() == QContextMenuEvent::Keyboard) at = mapToGlobal(QPoint(5, 5));
  // exec returns null when the menu is dismissed, and no command runs then.
  if (QAction* chosen = menu->exec(at)) OnCommand(chosen->data().toInt());
}

void CElementCell::OnCommand(int command) {
  switch (command) {
    case kNewGroup:
    case kAddToGroup: {
      if (kind_ != kKindGenes && kind_ != kKindProbe1 && kind_ != kKindProbe2 && kind_ != kKindSlides) return;
      // A command reached without the menu is checked as the menu would.
      if (!HasPrivilege("Write Access")) return;
      platform::WaitCursor wait;
      // Turns row numbers into ids in the window's set for this kind, which the test below reads
      // back. Testing the ids and not the rows matters: rows past the end and genes without an id
      // yield nothing.
      window_->CollectSelection(window_->selections[static_cast<std::size_t>(kind_)], kind_);
      if (window_->CollectedIds(kind_).empty()) {
        const char* text = kind_ == kKindGenes                            ? "No genes were selected."
                           : kind_ == kKindSlides && command == kAddToGroup ? "No KIVs were selected"
                           : kind_ == kKindSlides                          ? "No KIVs were selected."
                                                                           : "No probes were selected.";
        shared::Info(text);
        return;
      }
      const bool isNew = command == kNewGroup;
      const char* noun = kind_ == kKindGenes ? "Gene" : kind_ == kKindSlides ? "KIV" : "Probe";
      const std::string caption = std::string(isNew ? "New " : "Add To ") + noun + " Group";
      if (isNew) {
        CNewGroupDlg dlg(caption, kind_, window_);
        dlg.DoModal();
      } else {
        CAssignGroupDlg dlg(caption, kind_, window_);
        dlg.DoModal();
      }
      return;
    }
    case kInvalidate:
      Validate(0);
      return;
    case kValidate:
      Validate(1);
      return;
    default:
      return;
  }
}

void CElementCell::Validate(int valid) {
  if (kind_ != kKindElements) return;
  if (!HasPrivilege("Write Access") || !HasPrivilege("Element Validation")) return;
  const auto& rows = window_->selections[kKindElements];
  // Counts selected rows, before any of them is looked up.
  const int n = static_cast<int>(rows.size());
  if (n <= 0) {
    shared::Info("No elements were selected.");
    return;
  }
  char question[128];
  std::snprintf(question, sizeof question, "Are you certain you wish to %svalidate %d elements?", valid ? "" : "in",
                n);
  if (platform::MessageBox(question, "Element Validation", platform::MB_YESNO | platform::MB_ICONWARNING) !=
      platform::IDYES)
    return;
  platform::WaitCursor wait;
  window_->CollectSelection(rows, kKindElements);
  std::set<int> slides;
  // A set folds equal ids, so its size is the number of different slides. Exactly one is required;
  // a selection that gave no keys stops here too.
  for (const elements::ElementKey& key : window_->elementKeys) slides.insert(key.KivID);
  if (slides.size() != 1) {
    shared::Error("Multiple KIVs have been selected.\nAll elements must be from a single KIV source.\n",
                  "Validation Error");
    return;
  }
  elements::ElementSet keys = window_->elementKeys;

  // The validity as it was, to be written back when the recomputation cannot be stored.
  elements::ElementMap before;
  const bool known = elements::RetrieveElementsSet(keys);
  if (known) elements::GetElementMap(before);
  // Sorts the keys by their earlier validity, because one SetElementValidity call writes a single
  // value for its whole list. Keys without an earlier record are left alone, and if the first read
  // failed nothing is written back.
  auto restore = [&] {
    if (!known) return;
    elements::ElementSet wasValid, wasInvalid;
    for (const elements::ElementKey& key : keys) {
      auto it = before.find(key.Location);
      if (it == before.end()) continue;
      (it->second.Valid ? wasValid : wasInvalid).push_back(key);
    }
    if (!wasValid.empty()) elements::SetElementValidity(wasValid, true);
    if (!wasInvalid.empty()) elements::SetElementValidity(wasInvalid, false);
    shared::Info("The previous validity of the elements has been restored.");
  };

  // The new validity is stored before the elements are read again, so the recomputation below
  // works on the changed state.
  elements::SetElementValidity(keys, valid != 0);
  if (!elements::RetrieveElementsSet(keys)) {
    shared::Info("Failed to retreive the elements from the database.\n");
    restore();
    return;
  }
  elements::AdjustElementSet(keys);
  elements::SKIVInfo info;
  char id[16];
  // Sixteen bytes hold any 32-bit number: at most eleven characters and the terminator.
  std::snprintf(id, sizeof id, "%d", *slides.begin());
  info.NumericID = id;
  elements::GetKIVInfo(info);
  if (elements::UpdateElements(info, window_) == 0) {
    shared::Error("KIV Adjustments\nFailed to update element information to the database.\n", "ERROR!");
    restore();
    return;
  }
  elements::ElementMap after;
  elements::GetElementMap(after);
  // Patches the two expression columns in the pager's cells instead of running the query again,
  // which keeps the order and the page. Keys lacking a row or a record are passed over.
  for (const elements::ElementKey& key : keys) {
    auto row = window_->locationRows.find(key.Location);
    auto record = after.find(key.Location);
    if (row == window_->locationRows.end() || record == after.end()) continue;
    window_->Pager().SetCell(row->second, 0, std::to_string(record->second.DiffExpr));
    window_->Pager().SetCell(row->second, 1, std::to_string(record->second.CalibDiffExpr));
  }
  // The cells on screen still hold the old text until the page is refilled from the pager.
  window_->FillRows();
}

}  // namespace image
