/*
 * Titles a grid by inserting a label into the grid's own box layout.
 */
#include "platform/ui/grid/GridCaption.h"

#include <QBoxLayout>
#include <QLabel>

#include "platform/ui/grid/DataWidgets.h"

namespace platform::ui {

void SetGridCaption(CSSDataWidget* grid, const std::string& caption) {
  // A null grid, or one without a box layout, silently gets no caption.
  auto* box = grid ? qobject_cast<QBoxLayout*>(grid->layout()) : nullptr;
  if (!box) return;
  auto* bar = new QLabel(QString::fromStdString(caption), grid);
  bar->setObjectName("caption");
  bar->setAlignment(Qt::AlignCenter);
  bar->setFrameShape(QFrame::Panel);
  bar->setFrameShadow(QFrame::Raised);
  // Index 0 puts the bar first; a repeated call adds another before it.
  box->insertWidget(0, bar);
}

}  // namespace platform::ui
