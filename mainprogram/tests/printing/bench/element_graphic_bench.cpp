// The element graphic is painted on every repaint of every graphic control,
// so one graphic must cost little more than copying a ready picture: one
// offscreen widget paints 10,000 graphics of varying values, and in the
// same run 10,000 copies of one cached 90 x 22 image. The graphics may take
// their limit times as long.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "mainprogram/ElementGraphic.h"
#include "testing/Bench.h"

namespace {

constexpr int kCount = 10000;
constexpr int kColumns = 10, kRows = 20;
// Measured over 3 runs: 1.8 to 3.1; the limit is a quarter past the worst.
constexpr double kLimit = 4;

class Canvas : public QWidget {
 public:
  Canvas() {
    setFixedSize(kColumns * tessaly::kGraphicWidth, kRows * tessaly::kGraphicHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    cached_ = QImage(tessaly::kGraphicWidth, tessaly::kGraphicHeight, QImage::Format_RGB32);
    cached_.fill(Qt::black);
    QPainter p(&cached_);
    tessaly::DrawElementGraphic(tessaly::ElementGraphicRecord{1000, 200, 2.5f, nullptr}, p);
  }
  bool graphics = true;
  double seconds = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
      const int x = (i % kColumns) * tessaly::kGraphicWidth;
      const int y = (i / kColumns % kRows) * tessaly::kGraphicHeight;
      if (graphics) {
        // Values across the pictures' whole range.
        const tessaly::ElementGraphicRecord r{(i * 37) % 70000, (i * 91) % 70000, static_cast<float>((i % 301) - 150),
                                              nullptr};
        p.translate(x, y);
        tessaly::DrawElementGraphic(r, p);
        p.translate(-x, -y);
      } else {
        p.drawImage(x, y, cached_);
      }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  QImage cached_;
};

double Best(Canvas& canvas, bool graphics) {
  canvas.graphics = graphics;
  double best = 1e9;
  for (int run = 0; run < 7; ++run) {
    canvas.repaint();
    best = std::min(best, canvas.seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  tessaly::CreateGraphicsDC();
  Canvas canvas;
  canvas.show();
  for (int i = 0; i < 100 && !(canvas.windowHandle() && canvas.windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  Best(canvas, true);  // warm up both paths
  Best(canvas, false);
  const double graphics = Best(canvas, true);
  const double cached = Best(canvas, false);
  const double ratio = cached > 0 ? graphics / cached : 0;
  std::printf("10,000 element graphics %.2f ms, 10,000 cached images %.2f ms: ratio %.2f (at most %.1f)\n",
              graphics * 1000, cached * 1000, ratio, kLimit);
  tessaly::DeleteGraphicsDC();
  if (cached <= 0) return 1;  // nothing was painted
  return arrabel::testing::AtMost("element graphics, times cached images", ratio, kLimit) ? 0 : 1;
}
