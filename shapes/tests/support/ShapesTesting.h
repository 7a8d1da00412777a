#pragma once
// What the tests of the shapes share: an owner that records the messages it
// hears, an object that counts its destructions, and pixel helpers.

#include <QImage>
#include <QPainter>
#include <vector>

#include "shapes/Shapery.h"

namespace shapery::testing {

struct Heard {
  void* sender;
  short msg;
  short keys;
};

class RecordingOwner : public CCVisOwner {
 public:
  void* owcb_f(void* sender, void* a1, void* a2, short msg, short keys, void* point) override {
    heard.push_back({sender, msg, keys});
    return CCVisOwner::owcb_f(sender, a1, a2, msg, keys, point);
  }
  std::vector<Heard> heard;
};

// A rectangle that counts how often one of its kind was destroyed.
class CountedRect : public CCVisRect {
 public:
  using CCVisRect::CCVisRect;
  ~CountedRect() override { ++destroyed; }
  static inline int destroyed = 0;
};

// A canvas of the given size filled with one colour (0x00RRGGBB as Qt has it).
inline QImage Canvas(int w, int h, QRgb fill = 0xFF808080) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// The colour of a pixel without its alpha byte, 0xRRGGBB.
inline unsigned Px(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

template <typename Shape>
QImage Render(Shape& shape, int w, int h, QRgb fill = 0xFF808080) {
  QImage image = Canvas(w, h, fill);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  shape.Draw(painter, shape.Frame(), 0);
  painter.end();
  return image;
}

}  // namespace shapery::testing

namespace shapery::testing {

// A tool that answers clicks as told and records what reached it.
class RecordingTool : public CCVisTool {
 public:
  int OnButtonClk(QWidget* w, unsigned msg, unsigned keys, CPoint* p) override {
    clicks.push_back(msg);
    CCVisTool::OnButtonClk(w, msg, keys, p);
    return answer;
  }
  int OnButtonClk2(QWidget*, unsigned msg, unsigned, CPoint*) override {
    seconds.push_back(msg);
    return 0;
  }
  void OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint*) override { over.push_back({obj, static_cast<short>(msg), 0}); }
  void OnOverObjRgn_Not() override { ++notOver; }
  int OnCommand(unsigned wParam, long) override { return static_cast<int>(wParam) + 1; }
  int answer = 0;
  std::vector<unsigned> clicks;
  std::vector<unsigned> seconds;
  std::vector<Heard> over;
  int notOver = 0;
};

}  // namespace shapery::testing
