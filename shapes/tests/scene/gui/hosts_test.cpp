// The host windows: creation by class name and its refusal, the messages
// they route, painting with and without an update rectangle, and a rendered
// scene against its golden picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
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
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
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
  QTest::mouseMove(&wnd, QPoint(10, 12));
  QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseDClick(&wnd, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(70, 70));  // beside the object
  std::vector<short> msgs;
  for (const testing::Heard& h : owner.heard) msgs.push_back(h.msg);
  EXPECT_EQ(msgs, (std::vector<short>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}));
  EXPECT_TRUE(owner.heard.back().keys & MK_SHIFT);
  testing::RecordingTool tool;
  CCVis::SetVisTool(wnd.Manager(), &tool);
  struct KeyTool : testing::RecordingTool {
    void OnKey(unsigned msg, unsigned key, unsigned, unsigned) override { keys.push_back({msg, key}); }
    std::vector<std::pair<unsigned, unsigned>> keys;
  } keyTool;
  CCVis::SetVisTool(wnd.Manager(), &keyTool);
  QTest::keyClick(&wnd, Qt::Key_Down);
  QTest::keyClick(&wnd, Qt::Key_A);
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

TEST(HostWindows, RenderedSceneMatchesTheGoldenPicture) {
  SceneWindow scene;
  CCWnd1& wnd = scene.wnd;
  const QImage rendered = wnd.Backing().convertToFormat(QImage::Format_RGB32);
  const std::filesystem::path golden =
      std::filesystem::path(std::getenv("ARRABEL_SOURCE_DIR") ? std::getenv("ARRABEL_SOURCE_DIR") : ".") /
      "shapes/tests/data/scene.png";
  if (std::getenv("ARRABEL_UPDATE_GOLDEN")) rendered.save(QString::fromStdString(golden.string()), "PNG");
  const QImage expected = QImage(QString::fromStdString(golden.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(expected.isNull()) << golden;
  ASSERT_EQ(expected.size(), rendered.size());
  int different = 0;
  for (int y = 0; y < rendered.height(); ++y)
    for (int x = 0; x < rendered.width(); ++x) different += testing::Px(rendered, x, y) != testing::Px(expected, x, y);
  EXPECT_EQ(different, 0);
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
