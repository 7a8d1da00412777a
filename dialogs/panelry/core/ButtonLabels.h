#pragma once
// Buttons that carry a label beside them ("&Processing" with "View
// Processing Progress"), where the template's rows would put the buttons in
// one line.
#include <initializer_list>

namespace platform::ui {
class Dialog;
}

namespace panelry {

struct ButtonLabel {
  int id;
  const char* text;
};

// Stands the buttons, which share one row of buttons in the layout, one
// under the other, each with its label to its right.
void PutLabelsBesideButtons(platform::ui::Dialog& dialog, std::initializer_list<ButtonLabel> labels);

}  // namespace panelry
