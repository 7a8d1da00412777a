#include "platform/ui/DialogParts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace platform::ui {

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    box->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize UpDownControl::sizeHint() const {
  return QSize(18, 22);
}

void UpDownControl::SetBuddy(QLineEdit* buddy, bool setBuddyText) {
  buddy_ = buddy;
  setBuddyText_ = setBuddyText;
}

int UpDownControl::Clamped(int pos) const {
  int lo = std::min(low_, high_), hi = std::max(low_, high_);
  return std::clamp(pos, lo, hi);
}

void UpDownControl::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
  pos_ = Clamped(pos_);
}

int UpDownControl::Pos() const {
  if (buddy_ && setBuddyText_) {
    bool ok = false;
    int v = buddy_->text().trimmed().toInt(&ok);
    if (ok) return Clamped(v);
  }
  return pos_;
}

void UpDownControl::SetPos(int pos) {
  pos_ = Clamped(pos);
  if (buddy_ && setBuddyText_) buddy_->setText(QString::number(pos_));
}

void UpDownControl::Step(int delta) {
  // A range given high to low turns the arrows round, as the system's control did.
  int dir = high_ >= low_ ? 1 : -1;
  int before = Pos();
  int wanted = before + delta * dir;
  const int lo = std::min(low_, high_), hi = std::max(low_, high_);
  if (wrap_ && wanted > hi) wanted = lo;
  if (wrap_ && wanted < lo) wanted = hi;
  SetPos(wanted);
  if (pos_ != before) emit Moved();
}

DialogBaseUnits::DialogBaseUnits(const QFont& font) {
  QFontMetricsF fm(font);
  baseX = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  baseY = fm.height();
}

int DialogBaseUnits::X(int units) const {
  return static_cast<int>(std::lround(units * baseX / 4.0));
}
int DialogBaseUnits::Y(int units) const {
  return static_cast<int>(std::lround(units * baseY / 8.0));
}

DialogUnitLayout::DialogUnitLayout(QWidget* parent, QSize designSize) : QLayout(parent), designSize_(designSize) {
  setContentsMargins(0, 0, 0, 0);
}

DialogUnitLayout::~DialogUnitLayout() {
  for (Placed& p : items_) delete p.item;
}

void DialogUnitLayout::Add(QWidget* w, const DialogUnits& place) {
  addChildWidget(w);
  items_.push_back({new QWidgetItem(w), place});
  invalidate();
}

void DialogUnitLayout::addItem(QLayoutItem* item) {
  items_.push_back({item, {}});
}

QRect DialogUnitLayout::ShownRect(const Placed& p, const DialogBaseUnits& units) const {
  QRect g = p.place.IsEmpty() ? QRect(QPoint(0, 0), p.item->sizeHint()) : units.Rect(p.place);
  // The rectangle holds, whatever size the widget would choose itself;
  // but a combo box's height in a template includes its dropped list, so
  // closed it takes only the height of its field, leaving the controls
  // below it in view.
  if (auto* combo = qobject_cast<QComboBox*>(p.item->widget()); combo && !p.place.IsEmpty())
    g.setHeight(std::min(g.height(), combo->sizeHint().height()));
  return g;
}

QSize DialogUnitLayout::sizeHint() const {
  DialogBaseUnits units(parentWidget() ? parentWidget()->font() : QFont());
  QRect bounds;
  for (const Placed& p : items_)
    if (!p.place.IsEmpty()) bounds |= ShownRect(p, units);
  // The margin right of and below the controls; the template's size holds,
  // but not below its bottom-most control's margin: a template taller than
  // that (or a combo box's dropped list counted in) would leave an empty
  // band at the dialog's foot.
  const QSize fitted(bounds.right() + 1 + units.X(kMargin), bounds.bottom() + 1 + units.Y(kMargin));
  if (!designSize_.isValid() || designSize_.isEmpty()) return fitted;
  return QSize(designSize_.width(),
               bounds.isEmpty() ? designSize_.height() : std::min(designSize_.height(), fitted.height()));
}

QSize DialogUnitLayout::minimumSize() const {
  return sizeHint();
}

void DialogUnitLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  DialogBaseUnits units(parentWidget() ? parentWidget()->font() : QFont());
  for (Placed& p : items_) {
    const QRect g = ShownRect(p, units);
    if (QWidget* w = p.item->widget())
      w->setGeometry(g.translated(r.topLeft()));
    else
      p.item->setGeometry(g.translated(r.topLeft()));
  }
}

QLayoutItem* DialogUnitLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* DialogUnitLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)].item;
  items_.erase(items_.begin() + index);
  return item;
}

}  // namespace platform::ui
