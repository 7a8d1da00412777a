// The host windows: creation by class name and its refusal, the messages
// they route, painting with and without an update rectangle, and a rendered
// scene read back pixel by pixel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"
#include "testing/TestingUi.h"

namespace shapery {
namespace {

class NoManagerView : public IgView {
 protected:
  std::unique_ptr<CCVisMgr> MakeManager() override { return nullptr; }
};
class NoManagerWnd : public CCWnd1 {
 protected:
  std::unique_ptr<CCVisMgr> MakeManager() override { return nullptr; }
};

TEST(HostWindows, IgViewIsMadeByClassNameAsTheTestWindow) {
  std::unique_ptr<QWidget> window = CreateHostWindow("IgView");
  auto* view = dynamic_cast<IgView*>(window.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle(), "Test window");
  EXPECT_EQ(view->geometry(), QRect(500, 400, 20, 20));
  ASSERT_NE(view->Manager(), nullptr);
  EXPECT_EQ(view->Manager()->getWnd(), view);
  EXPECT_EQ(view->Manager()->Surface(), view->viewport());
  EXPECT_EQ(CreateHostWindow("CCWnd1"), nullptr);
  EXPECT_EQ(CreateHostWindow("Nothing"), nullptr);
}

TEST(HostWindows, AHostWhoseManagerCannotBeMadeRefusesCreation) {
  NoManagerView view;
  EXPECT_EQ(view.Create(), -1);
  EXPECT_EQ(view.Manager(), nullptr);
  NoManagerWnd wnd;
  EXPECT_EQ(wnd.Create(), -1);
  CCWnd1 fine;
  EXPECT_EQ(fine.Create(), 0);
  EXPECT_EQ(fine.Manager()->getWnd(), &fine);
}

TEST(HostWindows, RightButtonsReachTheManagerOnlyFromIgView) {
  IgView view;
  CCWnd1 wnd;
  ASSERT_EQ(view.Create(), 0);
  ASSERT_EQ(wnd.Create(), 0);
  view.resize(100, 100);
  wnd.resize(100, 100);
  view.show();
  wnd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  testing::RecordingTool viewTool, wndTool;
  CCVis::SetVisTool(view.Manager(), &viewTool);
  CCVis::SetVisTool(wnd.Manager(), &wndTool);
  for (QWidget* w : {view.viewport(), static_cast<QWidget*>(&wnd)}) {
    EXPECT_TRUE(arrabel::testing::RightClickAt(*w, QPoint(10, 10)));
    EXPECT_TRUE(arrabel::testing::ClickAt(*w, QPoint(10, 10)));
  }
  EXPECT_EQ(viewTool.clicks, (std::vector<unsigned>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(wndTool.clicks, (std::vector<unsigned>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  CCVis::SetVisTool(view.Manager(), nullptr);
  CCVis::SetVisTool(wnd.Manager(), nullptr);
}

TEST(HostWindows, MouseAndKeysReachTheObjectsAndTheTool) {
  CCWnd1 wnd;
  ASSERT_EQ(wnd.Create(), 0);
  wnd.resize(100, 100);
  wnd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  testing::RecordingOwner owner;
  CCVisRect obj(0, CRect{0, 0, 50, 50});
  obj.SetState(VOS_CLICK, 1);
  obj.SetState(VOS_DBLCLICK, 1);
  obj.SetState(VOS_MOUSEMOVE, 1);
  CCVis::Connect(&owner, wnd.Manager(), &obj, 2);
  EXPECT_TRUE(arrabel::testing::HoverAt(wnd, QPoint(10, 12)));
  // A double click with Shift held: press, release, double click, release.
  EXPECT_TRUE(arrabel::testing::DoubleClickAt(wnd, QPoint(10, 10), Qt::ShiftModifier));
  EXPECT_TRUE(arrabel::testing::ClickAt(wnd, QPoint(70, 70)));  // beside the object
  std::vector<short> msgs;
  for (const testing::Heard& h : owner.heard) msgs.push_back(h.msg);
  EXPECT_EQ(msgs, (std::vector<short>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  ASSERT_GE(owner.heard.size(), 2u);
  EXPECT_TRUE(owner.heard[owner.heard.size() - 2].keys & MK_SHIFT);
  testing::RecordingTool tool;
  CCVis::SetVisTool(wnd.Manager(), &tool);
  struct KeyTool : testing::RecordingTool {
    void OnKey(unsigned msg, unsigned key, unsigned, unsigned) override { keys.push_back({msg, key}); }
    std::vector<std::pair<unsigned, unsigned>> keys;
  } keyTool;
  CCVis::SetVisTool(wnd.Manager(), &keyTool);
  EXPECT_TRUE(arrabel::testing::PressKey(wnd, Qt::Key_Down));
  EXPECT_TRUE(arrabel::testing::PressKey(wnd, Qt::Key_A, "a"));
  EXPECT_EQ(keyTool.keys, (std::vector<std::pair<unsigned, unsigned>>{{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, 'A'}}));
  CCVis::SetVisTool(wnd.Manager(), nullptr);
  CCVis::Disconnect(&obj, 1);
}

// A small scene of every kind of shape the manager paints, without text.
void BuildScene(CCVisMgr& mgr, CCVisOwner& owner) {
  CCVis::Connect(&owner, &mgr, std::make_unique<CCVisRectBack>(0xE0E0E0), 1);
  CCVis::Connect(&owner, &mgr, std::make_unique<CCVisRect>(CRect{10, 10, 60, 50}, 0x00FFFF, 0xFF0000, 3, 0, 13), 2);
  CCVis::Connect(&owner, &mgr, std::make_unique<CCVisEllipse>(CRect{70, 10, 130, 60}, 0x00C000, 0, 1, 0, 13), 2);
  auto bevel = std::make_unique<CCVisRectBevel>(kColourLightGrey, CRect{140, 10, 190, 50});
  bevel->SetState(VOS_RAISED, 1);
  CCVis::Connect(&owner, &mgr, std::move(bevel), 2);
  auto line = std::make_unique<CCVisLine>(CRect{10, 70, 11, 71}, 0, 0x0000FF, 2, 0, 13);
  line->SetOrigin({10, 70});
  for (CPoint p : {CPoint{0, 0}, CPoint{20, 30}, CPoint{40, 0}, CPoint{60, 30}}) line->Add(p);
  line->SetFrame(CRect{10, 70, 80, 110}, 1);
  CCVis::Connect(&owner, &mgr, std::move(line), 2);
  auto selected = std::make_unique<CCVisRect>(CRect{100, 80, 150, 120}, kColourWhite, 0, 1, 0, 13);
  CCVisRect* s = selected.get();
  CCVis::Connect(&owner, &mgr, std::move(selected), 2);
  s->SetState(VOS_SELECTED, 1);
  auto lit = std::make_unique<CCVisRect>(CRect{165, 80, 185, 120}, 0xFF8080, 0, 1, 0, 13);
  lit->SetState(VOS_HIGHLIGHTABLE, 1);
  lit->SetState(VOS_HIGHLIGHTED, 1);
  CCVis::Connect(&owner, &mgr, std::move(lit), 2);
  CCVis::Connect(&owner, &mgr, std::make_unique<CCVisRectMenuFr>(0x800000, CRect{5, 125, 195, 145}), 3);
}

// A plain window holding the scene, painted once without an update rectangle.
struct SceneWindow {
  SceneWindow() {
    wnd.Create();
    wnd.resize(200, 150);
    BuildScene(*wnd.Manager(), owner);
    wnd.PaintClient(wnd, nullptr);
  }
  ~SceneWindow() { CCVis::DestroyConnected(&owner); }
  CCWnd1 wnd;
  CCVisOwner owner;
};

TEST(HostWindows, PaintWithoutAnUpdateRectangleSkipsTheEraseStep) {
  SceneWindow scene;
  CCWnd1& wnd = scene.wnd;
  EXPECT_EQ(wnd.Manager()->UpdateRect(), (CRect{}));
  EXPECT_EQ(testing::Px(wnd.Backing(), 2, 2), 0xE0E0E0u);
  EXPECT_EQ(testing::Px(wnd.Backing(), 30, 30), 0xFFFF00u);
  const QRect area(0, 0, 50, 50);
  wnd.PaintClient(wnd, &area);
  EXPECT_EQ(wnd.Manager()->UpdateRect(), (CRect{0, 0, 50, 50}));
}

// A colour value of the library (0x00BBGGRR) as the pixel it paints.
unsigned Painted(unsigned colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

unsigned PaletteColour(QPalette::ColorRole role) {
  return QApplication::palette().color(role).rgb() & 0xFFFFFFu;
}

// Whether any pixel of the rectangle [left, right) x [top, bottom) has the colour.
bool AnyPixel(const QImage& image, QRect area, unsigned colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (testing::Px(image, x, y) == colour) return true;
  return false;
}

TEST(HostWindows, RenderedSceneShowsEachShapeWhereAndAsItIsDrawn) {
  SceneWindow scene;
  CCWnd1& wnd = scene.wnd;
  const QImage shown = wnd.Backing().convertToFormat(QImage::Format_RGB32);
  const unsigned back = 0xE0E0E0u;
  const struct {
    const char* what;
    int x, y;
    unsigned colour;
  } points[] = {
      // The background fills what no shape covers, also inside the hollow menu frame.
      {"background", 2, 2, back},
      {"background between the shapes", 65, 30, back},
      {"inside the menu frame", 100, 135, back},
      // A rectangle of pen width 3: the outline in the pen colour along its
      // drawing rectangle (the frame moved in by 1 and 2), the fill inside.
      {"rectangle outline", 11, 30, Painted(0xFF0000)},
      {"rectangle outline, right", 57, 30, Painted(0xFF0000)},
      {"rectangle fill", 35, 30, Painted(0x00FFFF)},
      // The ellipse fills its centre, not the corners of its frame.
      {"ellipse centre", 100, 35, Painted(0x00C000)},
      {"ellipse frame corner", 71, 11, back},
      {"ellipse frame corner, bottom right", 128, 58, back},
      // A raised bevel: highlight along the left and top, the dark pen one
      // pixel in from the right, the shadow inside it, the light grey stock fill.
      {"bevel left", 140, 30, PaletteColour(QPalette::Light)},
      {"bevel top", 165, 10, PaletteColour(QPalette::Light)},
      {"bevel right", 189, 30, PaletteColour(QPalette::ButtonText)},
      {"bevel inner right", 188, 30, PaletteColour(QPalette::Dark)},
      {"bevel bottom", 165, 49, PaletteColour(QPalette::ButtonText)},
      {"bevel face", 165, 30, 0xC0C0C0u},
      // The selected rectangle: white with a black outline, a near-black
      // handle of 7 by 7 pixels on each corner.
      {"selected rectangle fill", 125, 100, 0xFFFFFFu},
      {"selected rectangle outline", 125, 80, 0x000000u},
      {"handle, top left", 97, 77, 0x040000u},
      {"handle, top right", 153, 77, 0x040000u},
      {"handle, bottom right", 153, 123, 0x040000u},
      {"handle, bottom left", 97, 123, 0x040000u},
      {"beside a handle", 95, 75, back},
      // The highlighted rectangle: a black ring two pixels out, a yellow one
      // pixel out, then the rectangle.
      {"highlight, black", 163, 100, 0x000000u},
      {"highlight, yellow", 164, 100, 0xFFFF00u},
      {"highlighted rectangle fill", 175, 100, Painted(0xFF8080)},
      // The menu frame with the manager's margin of 3: a 3-pixel outline in
      // its colour, then the white inner line.
      {"menu frame outline", 100, 126, Painted(0x800000)},
      {"menu frame outline, left", 6, 135, Painted(0x800000)},
      {"menu frame inner line", 100, 128, 0xFFFFFFu},
  };
  for (const auto& p : points)
    EXPECT_EQ(testing::Px(shown, p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
  // The polyline: red of pen width 2 inside its frame (10, 70, 80, 110) and nowhere else.
  EXPECT_TRUE(AnyPixel(shown, QRect(QPoint(10, 70), QPoint(79, 109)), Painted(0x0000FF)));
  EXPECT_FALSE(AnyPixel(shown, QRect(QPoint(0, 62), QPoint(95, 68)), Painted(0x0000FF)));
  EXPECT_FALSE(AnyPixel(shown, QRect(QPoint(0, 112), QPoint(95, 122)), Painted(0x0000FF)));
  wnd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  EXPECT_TRUE(std::filesystem::exists(arrabel::testing::SaveScreenshot(wnd, "shapery_scene_ccwnd1")));

  IgView view;
  ASSERT_EQ(view.Create(), 0);
  view.resize(220, 170);
  CCVisOwner viewOwner;
  BuildScene(*view.Manager(), viewOwner);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_TRUE(std::filesystem::exists(arrabel::testing::SaveScreenshot(view, "shapery_scene_igview")));
  CCVis::DestroyConnected(&viewOwner);
}

}  // namespace
}  // namespace shapery
