// The labelled buttons of the object dialogs: the buttons' shared line is
// replaced by a small table of button and label rows in the same place.
#include "dialogs/panelry/core/ButtonLabels.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "platform/ui/Dialog.h"

namespace panelry {

void PutLabelsBesideButtons(platform::ui::Dialog& dialog, std::initializer_list<ButtonLabel> labels) {
  if (labels.size() == 0) return;
  QWidget* first = dialog.Item(labels.begin()->id);
  auto* container =
      first && first->parentWidget() ? qobject_cast<QGridLayout*>(first->parentWidget()->layout()) : nullptr;
  for (int i = 0; container && i < container->count(); ++i) {
    QLayout* line = container->itemAt(i)->layout();
    if (!line || line->indexOf(first) < 0) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    container->getItemPosition(i, &row, &column, &rows, &columns);
    auto* table = new QGridLayout;
    table->setColumnStretch(1, 1);
    int r = 0;
    for (const ButtonLabel& label : labels) {
      QWidget* button = dialog.Item(label.id);
      if (!button) continue;
      line->removeWidget(button);
      table->addWidget(button, r, 0);
      table->addWidget(new QLabel(QString::fromUtf8(label.text), first->parentWidget()), r, 1);
      ++r;
    }
    delete container->takeAt(i);
    container->addLayout(table, row, column, rows, columns);
    break;
  }
}

}  // namespace panelry
