#pragma once
// The list pane's tool bar: large buttons with their text under the icon,
// exchanged whenever the list pane shows another kind of item. A button's
// command reaches the owner as WM_COMMAND.

#include <QToolBar>
#include <string>
#include <vector>

namespace navigator {

class CNavigatorCoolBar : public QToolBar {
 public:
  explicit CNavigatorCoolBar(QWidget* owner);

  // The buttons: command ids in order (0 a separator), the bitmap that gives
  // their pictures and the text of each id. Only the text before a line
  // feed is shown.
  void SetButtons(int bitmapId, const std::vector<int>& ids, const std::vector<std::string>& texts);
  // The band of the bar, made once: the buttons of SetButtons at their first
  // size; the band is at least as wide as they and 10 pixels higher.
  void CreateToolBarBand();
  QSize BandMinimumSize() const { return bandMinimum_; }
  // Rebuilds the buttons from what SetButtons gave; the buttons then grow
  // to their larger size. 1.
  int ResetToolBarButtons();

  // Greys a button (or enables it); a button of another id does nothing.
  void EnableButton(int id, bool enable);
  bool IsButtonEnabled(int id) const;
  QSize ButtonSize() const { return buttonSize_; }
  std::vector<int> ButtonIds() const { return ids_; }

 private:
  void Build();

  QWidget* owner_;
  int bitmapId_ = -1;
  std::vector<int> ids_;
  std::vector<std::string> texts_;
  QSize buttonSize_{39, 40};
  QSize bandMinimum_;
};

}  // namespace navigator
