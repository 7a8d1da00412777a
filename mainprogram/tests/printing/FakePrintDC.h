#pragma once
// A 600 dpi letter device with an eighth of an inch of unprintable border,
// on which the engine's numbers are checked.
#include <gtest/gtest.h>

#include <memory>

#include "mainprogram/PrintEngine.h"

namespace tessaly {

// Measures only: nothing is drawn on it.
class FakeDC : public PrintDC {
 public:
  platform::ui::DeviceCaps Caps() const override {
    platform::ui::DeviceCaps c;
    c.logPixelsX = c.logPixelsY = 600;
    c.physicalOffsetX = c.physicalOffsetY = 75;
    c.physicalWidth = 5100;
    c.physicalHeight = 6600;
    c.horzRes = 4950;
    c.vertRes = 6450;
    c.horzSize = 210;
    c.vertSize = 273;
    c.rasterCaps = platform::ui::RC_STRETCHDIB;
    return c;
  }
  bool StartDoc(const std::string&) override { return ++docs > 0; }
  bool StartPage() override { return ++pages > 0; }
  bool EndPage() override { return ++endedPages > 0; }
  bool EndDoc() override { return true; }
  QPainter* Painter() override { return nullptr; }
  int docs = 0, pages = 0, endedPages = 0;
};

class FakeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = std::make_shared<FakeDC>();
    InitPrinter(dc_);
  }
  std::shared_ptr<FakeDC> dc_;
};

}  // namespace tessaly
