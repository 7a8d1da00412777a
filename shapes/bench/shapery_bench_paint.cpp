// A scene of 50,000 squares in the middleground, the size of a large
// location map: a full repaint through the manager into its backing image,
// and a recolouring of every square followed by one repaint, each against a
// bare QPainter loop that fills and outlines the same squares in an image of
// the same size. Both must stay within their limit times the loop, and the
// pictures must be equal pixel for pixel.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "shapes/Shapery.h"
#include "testing/Bench.h"

using namespace shapery;

namespace {

constexpr int kColumns = 250;
constexpr int kRows = 200;
constexpr int kPitch = 10;
constexpr int kSide = 8;
constexpr int kWidth = kColumns * kPitch;
constexpr int kHeight = kRows * kPitch;
// Measured over 3 runs: 1.1 to 1.2; the limit is a quarter past the worst.
constexpr double kLimit = 1.6;
constexpr int kRounds = 9;

// The colour a fill word stands for (the white stock brush, or 0x00BBGGRR).
QColor ColourOf(std::uint32_t fill) {
  if (fill == kColourWhite) return QColor(0xFF, 0xFF, 0xFF);
  return QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF);
}

// What the squares should look like: a fill inside a one-pixel outline that
// leaves the frame's last row and column out, as the rectangle draws it.
void BareLoop(QImage& image, std::uint32_t fill) {
  image.fill(Qt::white);
  QPainter p(&image);
  const QColor f = ColourOf(fill);
  p.setPen(QPen(QColor(0, 0, 0), 0));
  p.setBrush(Qt::NoBrush);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const int x = c * kPitch, y = r * kPitch;
      p.fillRect(QRect(x, y, kSide - 1, kSide - 1), f);
      p.drawRect(QRect(x, y, kSide - 2, kSide - 2));
    }
}

// Says where two pictures first differ; true when they are equal.
bool Same(const QImage& a, const QImage& b, const char* what) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) {
        std::printf("%s: first difference at (%d, %d): manager %06X, loop %06X\n", what, x, y, a.pixel(x, y) & 0xFFFFFF,
                    b.pixel(x, y) & 0xFFFFFF);
        return false;
      }
  return true;
}

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;

  CCVisMgr mgr;
  CCVisOwner owner;
  const CRect scene{0, 0, kWidth, kHeight};
  mgr.SetVisRect(&scene);
  std::vector<CCVisRect*> squares;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      auto square = std::make_unique<CCVisRect>(kColourWhite,
                                                CRect{c * kPitch, r * kPitch, c * kPitch + kSide, r * kPitch + kSide});
      squares.push_back(square.get());
      CCVis::Connect(&owner, &mgr, std::move(square), 2);
    }
  mgr.ClearQueuedInvalidate();

  QImage backing(kWidth, kHeight, QImage::Format_RGB32);
  QImage bare(kWidth, kHeight, QImage::Format_RGB32);
  auto repaint = [&](const CRect& clip) {
    QPainter p(&backing);
    mgr.makePaint(&p, &clip);
  };

  double bestFull = 1e9, bestBare = 1e9, bestRecolour = 1e9, bestBareRecolour = 1e9;
  std::uint32_t colour = 0x00FF00;
  bool equal = true;
  for (int round = 0; round < kRounds; ++round) {
    bestFull = std::min(bestFull, Seconds([&] {
                          backing.fill(Qt::white);
                          repaint(scene);
                        }));
    bestBare = std::min(bestBare, Seconds([&] { BareLoop(bare, kColourWhite); }));
    equal = equal && Same(backing, bare, "full repaint");

    colour = round % 2 ? 0x0000FF : 0xFF8000;
    bestRecolour = std::min(bestRecolour, Seconds([&] {
                              for (CCVisRect* s : squares) {
                                s->SetFillColor(colour);
                                s->Invalidate(1);
                              }
                              const CRect area = mgr.QueuedInvalidate();
                              mgr.ClearQueuedInvalidate();
                              repaint(area);
                            }));
    bestBareRecolour = std::min(bestBareRecolour, Seconds([&] { BareLoop(bare, colour); }));
    equal = equal && Same(backing, bare, "recolouring");
    for (CCVisRect* s : squares) s->SetFillColor(kColourWhite);
  }

  const double fullRatio = bestFull / bestBare;
  const double recolourRatio = bestRecolour / bestBareRecolour;
  std::printf("full repaint of %d squares: manager %.1f ms, bare loop %.1f ms, ratio %.2f (limit %.1f)\n",
              kRows * kColumns, bestFull * 1e3, bestBare * 1e3, fullRatio, kLimit);
  std::printf("recolour and repaint: manager %.1f ms, bare loop %.1f ms, ratio %.2f (limit %.1f)\n", bestRecolour * 1e3,
              bestBareRecolour * 1e3, recolourRatio, kLimit);
  std::printf("pictures equal pixel for pixel: %s\n", equal ? "yes" : "no");
  CCVis::DestroyConnected(&owner);
  const bool fullHolds = arrabel::testing::AtMost("full repaint, times the bare loop", fullRatio, kLimit);
  const bool recolourHolds =
      arrabel::testing::AtMost("recolour and repaint, times the bare loop", recolourRatio, kLimit);
  return equal && fullHolds && recolourHolds ? 0 : 1;
}
