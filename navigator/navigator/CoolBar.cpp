/*
 * Builds a Qt tool bar from stored command ids and texts and turns clicks into WM_COMMAND messages
 * for the owner. SetButtons just stores the list; CreateToolBarBand and ResetToolBarButtons choose
 * a button size and then call Build, which makes fresh actions from that list. The command id kept
 * in an action's data ties a button to its enabling and its state query.
 */
#include "navigator/navigator/CoolBar.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QToolButton>

#include "platform/ui/WindowMessages.h"

namespace navigator {
namespace {

// A button's picture by its command: the platform's icon of that kind of
// command, as the bitmaps of the original are not there.
QIcon ButtonIcon(int id) {
  QStyle::StandardPixmap icon = QStyle::SP_FileIcon;
  switch (id) {
    case 32780:  // Info
      icon = QStyle::SP_MessageBoxInformation;
      break;
    case 32782:  // Elements
      icon = QStyle::SP_FileDialogDetailedView;
      break;
    case 32783:  // Graph
      icon = QStyle::SP_FileDialogContentsView;
      break;
    case 32785:  // Location
      icon = QStyle::SP_DirHomeIcon;
      break;
    case 32786:  // Quality
      icon = QStyle::SP_DialogApplyButton;
      break;
    case 32787:  // Report
      icon = QStyle::SP_FileIcon;
      break;
    case 32775:  // Probes
    case 32776:  // Kivs
    case 32777:  // Genes
    case 32778:  // Plates
    case 32788:
      icon = QStyle::SP_DirIcon;
      break;
    case 32789:  // Xml Export
      icon = QStyle::SP_DialogSaveButton;
      break;
    case 32790:  // Process
    case 32793:
      icon = QStyle::SP_MediaPlay;
      break;
    case 32791:  // Import
    case 32794:
      icon = QStyle::SP_DialogOpenButton;
      break;
    case 32792:  // Status
      icon = QStyle::SP_FileDialogInfoView;
      break;
    default:
      break;
  }
  return QApplication::style()->standardIcon(icon);
}

// A text of "Info", a line feed and "Show" gives "Info"; without a line feed, find returns npos
// and substr keeps the whole text.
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

void CNavigatorCoolBar::CreateToolBarBand() {
  buttonSize_ = QSize(39, 40);
  Build();
  // Measured after Build, since the size hint depends on the buttons; a hint 60 high gives a band
  // 70 high.
  const QSize layout = sizeHint();
  bandMinimum_ = QSize(layout.width(), layout.height() + 10);
}

int CNavigatorCoolBar::ResetToolBarButtons() {
  buttonSize_ = QSize(55, 52);
  Build();
  return 1;
}

// The new actions start enabled, so greying set by EnableButton before a rebuild is lost and must
// be applied again.
void CNavigatorCoolBar::Build() {
  setUpdatesEnabled(false);
  clear();
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    const int id = ids_[i];
    if (id == 0) {
      addSeparator();
      continue;
    }
    // The texts may be fewer than the ids; a button without one gets an empty text.
    const std::string text = BeforeLineFeed(i < texts_.size() ? texts_[i] : std::string());
    QAction* action = addAction(ButtonIcon(id), QString::fromStdString(text));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] {
      if (owner_) platform::ui::SendMessage(owner_, platform::ui::WM_COMMAND, static_cast<platform::ui::WPARAM>(id));
    });
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) button->setMinimumSize(buttonSize_);
  }
  setUpdatesEnabled(true);
}

void CNavigatorCoolBar::EnableButton(int id, bool enable) {
  // A separator carries no data and reads as id 0, hence the test that keeps 0 from matching one.
  for (QAction* action : actions())
    if (action->data().toInt() == id && id != 0) action->setEnabled(enable);
}

bool CNavigatorCoolBar::IsButtonEnabled(int id) const {
  for (QAction* action : actions())
    if (action->data().toInt() == id && id != 0) return action->isEnabled();
  return false;
}

}  // namespace navigator
