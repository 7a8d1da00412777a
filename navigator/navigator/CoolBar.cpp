#include "navigator/navigator/CoolBar.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "platform/ui/WindowMessages.h"

namespace navigator {
namespace {

// A button's picture: the bitmaps of the original do not exist here, so
// each button gets a plain tile of its bitmap's colour with the command's
// initial.
QIcon ButtonIcon(int bitmapId, const std::string& text) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QColor colour = QColor::fromHsv((bitmapId * 37) % 360, 120, 200);
  p.setBrush(colour);
  p.setPen(colour.darker());
  p.drawRoundedRect(QRect(2, 2, 28, 28), 4, 4);
  std::string initial;
  for (char c : text)
    if (c != '&' && c != ' ') {
      initial = c;
      break;
    }
  p.setPen(Qt::black);
  p.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromStdString(initial));
  return QIcon(pixmap);
}

std::string BeforeLineFeed(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

}  // namespace

CNavigatorCoolBar::CNavigatorCoolBar(QWidget* owner) : QToolBar(owner), owner_(owner) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize(QSize(32, 32));
  setMovable(false);
  Build();
}

void CNavigatorCoolBar::SetButtons(int bitmapId, const std::vector<int>& ids, const std::vector<std::string>& texts) {
  bitmapId_ = bitmapId;
  ids_ = ids;
  texts_ = texts;
}

int CNavigatorCoolBar::ResetToolBarButtons() {
  buttonSize_ = QSize(55, 52);
  Build();
  return 1;
}

void CNavigatorCoolBar::Build() {
  setUpdatesEnabled(false);
  clear();
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    const int id = ids_[i];
    if (id == 0) {
      addSeparator();
      continue;
    }
    const std::string text = BeforeLineFeed(i < texts_.size() ? texts_[i] : std::string());
    QAction* action = addAction(ButtonIcon(bitmapId_, text), QString::fromStdString(text));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] {
      if (owner_) platform::ui::SendMessage(owner_, platform::ui::WM_COMMAND, static_cast<platform::ui::WPARAM>(id));
    });
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) button->setMinimumSize(buttonSize_);
  }
  setUpdatesEnabled(true);
}

void CNavigatorCoolBar::EnableButton(int id, bool enable) {
  for (QAction* action : actions())
    if (action->data().toInt() == id && id != 0) action->setEnabled(enable);
}

bool CNavigatorCoolBar::IsButtonEnabled(int id) const {
  for (QAction* action : actions())
    if (action->data().toInt() == id && id != 0) return action->isEnabled();
  return false;
}

}  // namespace navigator
