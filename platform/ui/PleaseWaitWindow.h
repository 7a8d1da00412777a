#pragma once
// The small borderless window that shows one progress text while the server
// works: 187 by 37 dialog units, centred, no caption, one centred text.

#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace platform::ui {

class PleaseWaitWindow : public QWidget {
 public:
  PleaseWaitWindow();
  // Replaces the text and paints it at once, while the caller keeps the
  // thread busy.
  void SetText(const std::string& text);
  std::string Text() const;

 private:
  QLabel* label_;
};

// Shows a new, empty window; the returned setter owns it, and the window
// closes when the last copy of the setter is gone. This is the form the
// database layer's please-wait hook takes, so programs install it there.
std::function<void(const std::string&)> ShowPleaseWaitWindow();

}  // namespace platform::ui
