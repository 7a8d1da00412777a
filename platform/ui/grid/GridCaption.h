#pragma once
// A grid's caption: a bar above its column headers. The grid control itself
// draws none, so the windows that title a grid add this bar.

#include <string>

namespace platform::ui {

class CSSDataWidget;

void SetGridCaption(CSSDataWidget* grid, const std::string& caption);

}  // namespace platform::ui
