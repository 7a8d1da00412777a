// The location map: colours by ratio and filters, the counts and the
// chi-square statement, its entry's results, the drag selection that opens
// the element display, the printout.

#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "MapFixture.h"
#include "elementdisplay/image/QuickInfo.h"
#include "platform/ui/PageDevice.h"

namespace {

using namespace maptest;

// Scrolls a bar with clicks on the arrow at its far end, one step a click.
bool ClickArrow(QScrollBar& bar, int clicks) {
  // Stops at the first click that fails. The double-click test relies on one click moving the map
  // by one unit.
  for (int i = 0; i < clicks; ++i)
    if (!arrabel::testing::ClickScrollArrow(bar)) return false;
  return true;
}

// Values are stored in tenths, so 18 is a ratio of 1.8 and lies beyond the threshold of 1.74,
// while 10 is 1.0 and lies within. The test turns the filters over one by one on the same map, so
// each check depends on the clicks before it.
TEST_F(MapTest, DefaultThresholdsAndFiltersColourTheSlide) {
  image::CLocationMapDlg* m = Open("KIV.NumericID = 6821");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kBarcode), "K6821");
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kType), "Human 100");
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kTotal), "100");
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kLow), "-1.74");
  // One element for each kind the seed makes: above the high threshold, below the low one,
  // rejected, invalid, accepted, and a control. A hidden square keeps the colour of its kind, so
  // colour and visibility are checked apart.
  const struct {
    int location;
    std::uint32_t fill;
    bool shown;
  } defaults[] = {{1, 0x00DF00, true}, {2, 0x0000DF, true},  {3, 0x00AFAF, false},
                  {4, 0xFF00FF, true}, {5, 0xEEEEEE, false}, {100, 0x676767, false}};
  for (const auto& c : defaults) {
    EXPECT_EQ(FillOf(m, c.location), c.fill) << c.location;
    EXPECT_EQ(Shown(m, c.location), c.shown) << c.location;
  }
  // Elements 1, 2 and 4 are shown, and all three lie in the first array of 25.
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kVisible), "3");
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kSubarray1), "3");
  // Three elements are too few for a statement; the next test finds the limit.
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kStatement), "");
  arrabel::testing::SaveScreenshot(*m, "element-location-map");

  // Filters: differential expression off greys 1.8 and -1.8 only with the
  // accepted filter; the controls filter colours the control.
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kDiffExpr));
  // With differential expression off these two count as accepted elements, and that filter is
  // still off, so they vanish.
  EXPECT_FALSE(Shown(m, 1));
  EXPECT_FALSE(Shown(m, 2));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
  // Now they are back in the grey of an accepted element. It is darker than the 0xEEEEEE of a
  // ratio of 1.0.
  EXPECT_EQ(FillOf(m, 1), 0x858585u);
  EXPECT_TRUE(Shown(m, 2));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kRejected));
  EXPECT_TRUE(Shown(m, 3));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kControls));
  // The control's ratio of 2.0 is beyond the threshold, but it gets a colour of its own only with
  // the controls filter on.
  EXPECT_EQ(FillOf(m, 100), 0xFFC864u);
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kInvalid));
  // Turning the invalid filter off does not hide element 4. It is then coloured by its ratio of
  // 1.0 like any accepted element, so all 100 are visible.
  EXPECT_EQ(FillOf(m, 4), 0xEEEEEEu);
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kVisible), "100");
  // The count fields of the four arrays have consecutive ids, so the fourth is reached by adding
  // 3.
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kSubarray1 + 3), "25");
  // Thresholds: Apply takes the edits.
  ASSERT_TRUE(arrabel::testing::TypeOver(*m, image::CLocationMapDlg::kLow, "-1.5"));
  // With -1.5 and 1.9 the pair is split: 1.8 falls inside and turns grey, while -1.8 stays outside
  // and keeps its colour.
  ASSERT_TRUE(arrabel::testing::TypeOver(*m, image::CLocationMapDlg::kHigh, "1.9"));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kDiffExpr));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kApply));
  EXPECT_EQ(FillOf(m, 1), 0x858585u);
  EXPECT_EQ(FillOf(m, 2), 0x0000DFu);
  // Restore the remembered defaults for the other tests.
  ASSERT_TRUE(arrabel::testing::TypeOver(*m, image::CLocationMapDlg::kLow, "-1.74"));
  // The edits, like the filters, are remembered beyond this map. Each click on a filter toggles
  // it, so a second click takes back the first; differential expression has had its second click
  // already.
  ASSERT_TRUE(arrabel::testing::TypeOver(*m, image::CLocationMapDlg::kHigh, "1.74"));
  for (int id :
       {image::CLocationMapDlg::kAccepted, image::CLocationMapDlg::kRejected, image::CLocationMapDlg::kInvalid})
    EXPECT_TRUE(arrabel::testing::ClickOn(*m, id));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kApply));
}

TEST_F(MapTest, TwentyVisibleElementsGiveNoStatementAndTwentyOneDo) {
  // Elements 5 to 24 all have ratio 1.0, so they show only with the accepted filter on. That makes
  // the visible count exactly 20, and one more location in the range makes it 21.
  image::CLocationMapDlg* m = Open("KIV.NumericID = 6821 AND Element.Location BETWEEN 5 AND 24");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kVisible), "20");
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kStatement), "");
  // A second entry rebuilds the open map.
  EXPECT_EQ(Open("KIV.NumericID = 6821 AND Element.Location BETWEEN 5 AND 25"), m);
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kVisible), "21");
  // All 21 lie in the first array. Against an even 5.25 per array the sum is 15.75² / 5.25 + 3 *
  // 5.25 = 63, far above the limit of 7.815.
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kStatement), "(Non-random)");
  // Toggles the filter back, because the next map opens with the remembered state.
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
}

TEST_F(MapTest, AFourByFourSlideIsJudgedOnItsFourQuadrantArrays) {
  image::CLocationMapDlg* m = Open("KIV.NumericID = 6823");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
  // Of 64 elements, 17 to 24 are rejected, which leaves 56. The quadrant counts below add up to
  // only 8, since they cover four of the sixteen arrays with four elements each.
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kVisible), "56");
  // Quadrant counts 4, 4, 0, 0: chi-square 8, above 7.815 of 3 degrees of
  // freedom though below 25.0 of 15.
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kChi), "8.000");
  // An even spread of the 8 would be 2 in each, so each quadrant is off by 2 and adds 2² / 2 = 2,
  // which gives the 8.000 above.
  for (int q = 0; q < 4; ++q) EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kSubarray1 + q), q < 2 ? "4" : "0") << q;
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kStatement), "(Non-random)");
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
}

// Each refusal has its own message and result: 2 for more than one slide, 13 for no rows, 3 for a
// query that fails. Each block ends its box script before the next one starts.
TEST_F(MapTest, TwoSlidesOrNoRowsAreRefused) {
  {
    BoxScript boxes;
    boxes.Expect("Cannot display element locations when multiple KIVs are selected.");
    EXPECT_EQ(Open("KIV.NumericID IN (6821, 6822)", 2), nullptr);
  }
  {
    BoxScript boxes;
    boxes.Expect("Can not show the Location map.\nContact your database admintrator.");
    Open("KIV.NumericID = 6829", 13);
    // The window's slot is freed by the event loop, not by the call, so the test waits before it
    // opens anything else.
    arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::LocationMapSlot) == 0; });
  }
  BoxScript boxes;
  boxes.Expect("Could not read location map data.");
  // Called directly, because Open would put its own valid FROM part in front of the text.
  EXPECT_EQ(image::LocationDialog(" FROM Cust01.dbo.NoSuchTable", nullptr), 3);
}

TEST_F(MapTest, ADragSelectionOpensTheDisplayOnExactlyThoseElements) {
  image::CLocationMapDlg* m = Open("KIV.NumericID = 6821");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
  shapery::CCVisMgr* mgr = m->View()->Manager();
  // Rows 1 and 2 of the first array, columns 1 to 3: a square is taken
  // when the drag covers it whole.
  shapery::CPoint from{38, 18}, over{50, 25}, to{56, 31};
  // Only at a zero origin are the viewport's pixels the same as map positions, and the drag points
  // below are given as map positions.
  ASSERT_EQ(mgr->Origin().x, 0);
  ASSERT_EQ(mgr->Origin().y, 0);
  ASSERT_TRUE(arrabel::testing::DragAcross(*m->View()->viewport(), QPoint(from.x, from.y),
                                           {QPoint(over.x, over.y), QPoint(to.x, to.y)}));
  std::vector<int> locations;
  for (const elements::ElementKey& k : m->SelectedKeys()) locations.push_back(k.Location);
  // Sorted, since the order in which squares were picked does not matter here. A row of an array
  // has five elements, so the second row starts at 6.
  std::sort(locations.begin(), locations.end());
  EXPECT_EQ(locations, (std::vector<int>{1, 2, 6, 7, 8}));  // 3 is rejected and hidden
  EXPECT_EQ(m->ItemText(image::CLocationMapDlg::kSelected), "5");
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kElements));
  image::CElementDisplayDlg* w = image::TheElementDisplay();
  ASSERT_NE(w, nullptr);
  // The display must hold the selected elements and no more, though the map's own query covers all
  // 100.
  EXPECT_EQ(w->RowCountShown(), 5);
  std::vector<int> shown;
  for (int r = 0; r < w->RowCountShown(); ++r) shown.push_back(w->RowRecord(r).location);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, locations);
  // The display opened over the map: the map's title bar brings it forward.
  ASSERT_TRUE(BringForward(*m));
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted));
}

TEST_F(MapTest, ThePrintoutSumsTheMapUpInTheCLocale) {
  image::CLocationMapDlg* m = Open("KIV.NumericID = 6821");
  ASSERT_NE(m, nullptr);
  // The PDF goes beside the screenshot, under the same name with another extension.
  const std::filesystem::path pdf =
      arrabel::testing::SaveScreenshot(*m, "element-location-map-printed").replace_extension(".pdf");
  // The output file is a setting of the whole program, so it is set just before the click and
  // taken back just after.
  platform::ui::SetPageOutputFile(pdf.string());
  ASSERT_TRUE(arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kPrint));
  platform::ui::SetPageOutputFile("");
  std::string text;
  // Read as fixed-pitch text of the summary font's cell: 0.6 of 9 points.
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-fixed", "5.4", pdf.string(), "-"}, &text), 0);
  // Decimal points, not commas, whatever the user's locale. The sums match what the map shows with
  // the default filters: three visible elements, all in the first array.
  EXPECT_NE(text.find("Thresholds      : Low -1.74  High 1.74"), std::string::npos) << text;
  EXPECT_NE(text.find("Visible elements: S1 = 3, S2 = 0, S3 = 0, S4 = 0, sum = 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Rejected        : -"), std::string::npos);
  EXPECT_NE(text.find("Invalid         : Displayed"), std::string::npos);
  EXPECT_NE(text.find("Elements        : 100"), std::string::npos);
  EXPECT_NE(text.find("K6821"), std::string::npos);
  // Two pictures: the map at its 605 x 550 and the logo at its own size.
  std::string images;
  ASSERT_EQ(arrabel::testing::RunProgram({"pdfimages", "-list", pdf.string()}, &images), 0);
  // The spaces around the numbers keep 605 and 550 from matching inside longer ones; the program
  // lists the width before the height.
  EXPECT_NE(images.find(" 605   550 "), std::string::npos) << images;
  EXPECT_NE(images.find(" 317   106 "), std::string::npos) << images;
}

TEST_F(MapTest, TheSlideInformationsConnectionIsTheMapsOwn) {
  image::CLocationMapDlg* m = Open("KIV.NumericID = 6821");
  ASSERT_NE(m, nullptr);
  // Opened for the slide's information and kept by the dialog, which closes it when it goes.
  EXPECT_TRUE(m->SlideConnectionOpen());
}

TEST_F(MapTest, ADoubleClickAfterScrollingShowsThatElementWithTheUsersBalancedSetting) {
  platform::HKEY key;
  // With nothing stored the details start unbalanced, although LoadElementDisplaySettings would
  // give balanced as its default. The map has its own rule, and this table holds it.
  const struct {
    int stored;  // -1: no setting
    int balancedFirst;
  } cases[] = {{-1, 0}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Removes what the round before or another test stored, so the first case really has no
    // setting.
    platform::RegDeleteTree(platform::HKEY_CURRENT_USER, image::kSettingsKey);
    if (c.stored >= 0) {
      platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, image::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
      platform::RegSetDwordValue(key, "Balanced", static_cast<std::uint32_t>(c.stored));
      key = platform::HKEY();
    }
    image::CLocationMapDlg* m = Open("KIV.NumericID = 6821");
    ASSERT_NE(m, nullptr);
    image::CSPicture* view = m->View();
    // A view smaller than the map, scrolled by (40, 20): its corner shows
    // element 1's square at (40, 20) of the map.
    view->resize(120, 100);
    // The scroll ranges follow from the picture's extent and the view's size, so they are set
    // again after the resize; the arrows need room to move the map.
    view->InitScrollSizes(view->PictureRect().right, view->PictureRect().bottom);
    ASSERT_TRUE(ClickArrow(*view->horizontalScrollBar(), 40));
    ASSERT_TRUE(ClickArrow(*view->verticalScrollBar(), 20));
    EXPECT_EQ(view->Manager()->Origin().x, 40);
    EXPECT_EQ(view->Manager()->Origin().y, 20);
    // Pixel (1, 1) plus the origin (40, 20) is (41, 21) on the map, just inside element 1's
    // square. Without the origin the click would land near the map's corner, outside that square.
    ASSERT_TRUE(arrabel::testing::DoubleClickAt(*view->viewport(), QPoint(1, 1)));
    ASSERT_NE(view->Details(), nullptr);
    const image::SQuickInfo& r = view->Details()->Record();
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.kivId, "6821");
    EXPECT_EQ(r.plateBarcode, "PL6852");
    EXPECT_EQ(r.balancedFirst, c.balancedFirst);
    EXPECT_EQ(r.falseColour, 0);
    EXPECT_EQ(view->Details()->Kind(), image::QuickInfo::kElementPage);
    // Reading the settings wrote none.
    std::uint32_t colour = 7;
    platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, image::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
    // The key is created if it is not there, so the query can fail only for lack of the value.
    // LoadElementDisplaySettings stores its defaults as it reads, which the map must not do.
    EXPECT_NE(platform::RegQueryDwordValue(key, "Color Index", &colour), platform::ERROR_SUCCESS);
    key = platform::HKEY();
    // Each round needs a new map. The wait lets the old one go completely before the settings
    // change and the next one opens.
    hostrel::DestroyMDIFrame(m->FrameId());
    arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::LocationMapSlot) == 0; });
  }
}

}  // namespace
