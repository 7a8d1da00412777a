#pragma once
// Row sharing for the dialog library's tall templates, and the batch list
// those of the batch dialogs share.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <initializer_list>

#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

namespace panelry::batch_layout {

// Puts the fields, each with the label before it, on the row of the first:
// a row per field makes the dialog too tall for a 1024 x 768 screen.
inline void ShareRow(std::initializer_list<QWidget*> fields) {
  QWidget* first = *fields.begin();
  auto* grid = first && first->parentWidget() ? qobject_cast<QGridLayout*>(first->parentWidget()->layout()) : nullptr;
  if (!grid) return;
  auto* line = new QHBoxLayout;
  int at = -1;
  for (QWidget* field : fields) {
    const int index = grid->indexOf(field);
    if (index < 0) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    if (at < 0) at = row;
    if (QWidget* label = platform::ui::CaptionBefore(*grid, field)) {
      grid->removeWidget(label);
      line->addWidget(label);
    }
    grid->removeWidget(field);
    line->addWidget(field, column == 1 ? 1 : 0);
  }
  line->addStretch(0);
  if (at >= 0) grid->addLayout(line, at, 0, 1, 3);
}

// Puts two fields, each under the label of its row, side by side on the row
// of the first.
inline void SideBySide(QWidget* left, QWidget* right) {
  auto* grid = left && left->parentWidget() ? qobject_cast<QGridLayout*>(left->parentWidget()->layout()) : nullptr;
  if (!grid || !right) return;
  auto* line = new QHBoxLayout;
  int at = -1;
  for (QWidget* field : {left, right}) {
    const int index = grid->indexOf(field);
    if (index < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    if (at < 0) at = row;
    auto* stack = new QVBoxLayout;
    if (QWidget* label = platform::ui::CaptionBefore(*grid, field)) {
      grid->removeWidget(label);
      stack->addWidget(label);
    }
    grid->removeWidget(field);
    stack->addWidget(field, 1);
    line->addLayout(stack, 1);
  }
  grid->addLayout(line, at, 0, 1, 3);
}

// Sizes the window to its layout after rows were shared.
inline void FitToLayout(QWidget& window) {
  if (!window.layout()) return;
  window.layout()->invalidate();
  window.layout()->activate();
  window.setMinimumSize(window.layout()->minimumSize());
  window.resize(window.layout()->sizeHint());
}

// A batch list of the columns captioned, its rows those of the batch
// query's results as they come (unbound), the first column its value; a
// click on a row chooses the batch of that row.
inline void SetUpBatchList(hostrel::CSSDBCombo& list, hostrel::CDBQueryResults& batches,
                           std::initializer_list<const char*> captions, QObject* receiver,
                           std::function<void(int row)> choose) {
  for (const char* caption : captions) list.GetColumns().Add(list.GetColumns().GetCount()).SetCaption(caption);
  list.SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  list.SetListAutoValidate(false);
  list.SetDataFieldList("Column 1");
  hostrel::ConnectUnboundControl(list, batches);
  QObject::connect(list.Table(), &QTableView::clicked, receiver,
                   [combo = &list, choose] { choose(static_cast<int>(hostrel::GetComboRow(combo))); });
}

}  // namespace panelry::batch_layout
