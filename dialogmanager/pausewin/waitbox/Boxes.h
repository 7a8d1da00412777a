#pragma once
// The two boxes of the box program: the "Please Wait" box with its
// animation (with or without Cancel) and the progress box with its bar.
// One box at a time; it takes the library's messages one line at a time.

#include <QRect>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dialog.h"

class QTimer;
class QWindow;

namespace waitbox {

// Control ids of the box templates.
enum : int {
  IDC_TEXTLINE = 1003,
  IDC_PLEASEWAIT = 1004,
  IDC_ANIMATION = 1005,
  IDC_CLIPFRAME = 1006,
  IDC_BOXCANCEL = 1008,
  IDC_PROGRESSBAR = 1100,
  IDC_PERCENT = 1101,
  IDC_PROGRESSMESSAGE = 1102,
};

struct BoxOptions {
  bool progress = false;
  bool cancel = false;  // the wait box has a Cancel button
  std::string text;
  std::optional<QRect> parent;          // the caller's window on the screen
  unsigned long long parentWindow = 0;  // its native window, 0 when unknown
};

// Makes the wait box's animation known to the dialog layer; once, before the first box.
void RegisterWaitClip();

// Reads the program's arguments (see BoxMessages.h); false when they make no sense.
bool ParseArguments(const std::vector<std::string>& args, BoxOptions& options);

// The animation control of the wait box: plays its clip from the first to
// the last frame and starts over, until the box goes.
class WaitClip : public QWidget {
 public:
  static constexpr int kFrames = 12;
  explicit WaitClip(QWidget* parent);
  void Play();
  int Frame() const { return frame_; }
  QSize sizeHint() const override { return {96, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int frame_ = 0;
};

class Box : public platform::ui::Dialog {
 public:
  // number: the library's number of the box, which its Cancel reports carry.
  Box(const BoxOptions& options, long long number);
  ~Box() override;

  // Creates, places and shows the box.
  void Start();
  // One message of the library.
  void Handle(std::string_view line);

 protected:
  bool OnInitDialog() override;

 private:
  void SetText(const std::string& text);
  void Repaint();
  void AdvanceProgress(int steps);
  void SetProgressRange(int range);
  void DisableCancel();
  void OnCancelPressed();
  void PressCancel();
  bool SaveScreenshot(const std::string& file);
  std::string State() const;
  void Place();

  BoxOptions options_;
  const long long number_;
  QWindow* foreignParent_ = nullptr;
  int range_ = 100;
  int position_ = 0;
  int repaints_ = 0;
};

// Writes one line to the library (standard output).
void Reply(const std::string& line);

}  // namespace waitbox
