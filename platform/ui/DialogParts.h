#pragma once
// Pieces of the dialog base that its users do not reach directly: the
// up-down control and the layout that places controls in dialog units.

#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/ui/DialogTemplate.h"

class QToolButton;

namespace platform::ui {

// Two arrow buttons stepping a number shown in a buddy edit.
class UpDownControl : public QWidget {
  Q_OBJECT

 public:
  explicit UpDownControl(QWidget* parent = nullptr);
  void SetBuddy(QLineEdit* buddy, bool setBuddyText);
  QLineEdit* Buddy() const { return buddy_; }
  void SetRange(int low, int high);
  int Low() const { return low_; }
  int High() const { return high_; }
  // The position; with a buddy that holds a number, that number.
  int Pos() const;
  void SetPos(int pos);
  // Stepping past either end goes round to the other (off at start).
  void SetWrap(bool wrap) { wrap_ = wrap; }
  void Step(int delta);
  QSize sizeHint() const override;

 signals:
  // The user moved the position.
  void Moved();

 private:
  int Clamped(int pos) const;
  QPointer<QLineEdit> buddy_;
  bool setBuddyText_ = true;
  int low_ = 0, high_ = 100, pos_ = 0;
  bool wrap_ = false;
  QToolButton* up_;
  QToolButton* down_;
};

// Dialog units to pixels for a font, as the original dialogs measured them.
struct DialogBaseUnits {
  explicit DialogBaseUnits(const QFont& font);
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(const DialogUnits& u) const { return QRect(X(u.x), Y(u.y), X(u.cx), Y(u.cy)); }
  double baseX, baseY;
};

// Places each item at its rectangle in dialog units.
class DialogUnitLayout : public QLayout {
 public:
  DialogUnitLayout(QWidget* parent, QSize designSize);
  ~DialogUnitLayout() override;
  void Add(QWidget* w, const DialogUnits& place);

  void addItem(QLayoutItem* item) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& r) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }

  // The dialog units between the outermost controls and the dialog's right
  // and bottom edges.
  static constexpr int kMargin = 7;

 private:
  struct Placed {
    QLayoutItem* item;
    DialogUnits place;
  };
  // Where the item is shown, in pixels relative to the layout.
  QRect ShownRect(const Placed& p, const DialogBaseUnits& units) const;
  QSize designSize_;  // pixels
  std::vector<Placed> items_;
};

}  // namespace platform::ui
