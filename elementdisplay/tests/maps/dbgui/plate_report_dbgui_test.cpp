// The plate report: the layouts by the first plate's wells, wells matched to
// their elements by well id, the selection across plates and layouts, the
// host's print code and the texts handed back.

#include <QScrollBar>
#include <set>
#include <vector>

#include "MapFixture.h"
#include "elementdisplay/image/PlateReport.h"
#include "elementdisplay/image/QuickInfo.h"

namespace {

using namespace maptest;

std::vector<std::pair<int, int>> g_codes;
std::int32_t Recording(std::int32_t code, std::int32_t argument) {
  g_codes.emplace_back(code, argument);
  return 0;
}

// Slide 6841: two 96-well plates, element (p - 1) x 96 + w in well w of
// plate p, except well 5 of plate 1; well w of plate p holds gene
// 6900 + (p - 1) x 48 + w; slide 6843: one 384-well plate.
void SeedPlates() {
  Sql("DELETE FROM Cust01.tblElement WHERE KivID IN (6841, 6843); DELETE FROM Cust01.tblKIV WHERE NumericID IN"
      " (6841, 6843); DELETE FROM Cust01.tblBatchDtls WHERE BatchID IN (6842, 6844);"
      "DELETE FROM Cust01.tblWell WHERE PlateID BETWEEN 6861 AND 6863;"
      "DELETE FROM Cust01.tblPlate WHERE NumericID BETWEEN 6861 AND 6863;"
      "INSERT INTO Cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (6841, 'K6801', 6842), (6843, 'K6801', 6844);"
      "INSERT INTO Cust01.tblPlate (NumericID, Name, Barcode, NumWells) VALUES (6861, 'First', 'PL96A', 96),"
      " (6862, 'Second', 'PL96B', 96), (6863, 'Big', 'PL384', 384);"
      "INSERT INTO Cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (6842, 6861, 1), (6842, 6862, 2),"
      " (6844, 6863, 1);"
      "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol) SELECT p, w, 6900 + (p - 6861) * 48"
      " + w, chr(65 + (w - 1) / 12), (w - 1) % 12 + 1 FROM generate_series(6861, 6862) p, generate_series(1, 96) w;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, DiffExpr, CalibDiffExpr)"
      " SELECT 6841, (p - 6861) * 96 + w, p, p - 6860, w, 15, 25 FROM generate_series(6861, 6862) p,"
      " generate_series(1, 96) w WHERE NOT (p = 6861 AND w = 5);"
      "INSERT INTO Cust01.tblWell (PlateID, WellID, PlateRow, PlateCol) SELECT 6863, w, chr(65 + (w - 1) / 24),"
      " (w - 1) % 24 + 1 FROM generate_series(1, 384) w;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID) SELECT 6843, w, 6863, 1, w"
      " FROM generate_series(1, 384) w");
}

class PlateReportTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    SeedPlates();
    image::EstablishCallback(&Recording);
    g_codes.clear();
  }
  void TearDown() override {
    if (auto* r = Report()) hostrel::DestroyMDIFrame(r->FrameId());
    arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::PlateReportSlot) == 0; });
    MapTest::TearDown();
  }
  static image::CPlateReportDlg* Report() {
    return static_cast<image::CPlateReportDlg*>(hostrel::GetDlg(hostrel::PlateReportSlot));
  }
  static void Open(const char* slide, const std::string& description = "Slide") {
    EXPECT_EQ(image::PlateReport("Customer 1", slide, "K6801", "12/01/2026", "6811", "Liver", "PB11", "6812", "Kidney",
                                 "PB12", description.c_str(), 1),
              1);
  }
};

TEST_F(PlateReportTest, NinetySixWellsAreMatchedByWellIdAndTheSelectionFollowsThePlates) {
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g_codes.front(), std::make_pair(6, 1));
  EXPECT_EQ(r->PlateCount(), 2);
  EXPECT_EQ(r->ItemText(1038), "Customer 1");
  EXPECT_EQ(r->ItemText(1037), "Kidney");
  EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPlateBarcode), "PL96A");
  image::CWellGrid* probe1 = r->Grid(false, 1);
  EXPECT_EQ(probe1->Rows(), 8);
  EXPECT_EQ(probe1->Columns(), 12);
  EXPECT_TRUE(probe1->HasPicture(0, 3, 1));
  EXPECT_FALSE(probe1->HasPicture(0, 4, 1));  // well 5 has no element row
  EXPECT_TRUE(probe1->HasPicture(0, 5, 1));
  EXPECT_TRUE(r->Grid(false, 2)->HasPicture(7, 3, 2));
  EXPECT_TRUE(r->Panel(image::CPlateReportDlg::kPanel1)->LabelsMade());
  arrabel::testing::SaveScreenshot(*r, "plate-report-separate");

  r->SelectWell(1, 2);
  ASSERT_NE(r->Details(), nullptr);
  EXPECT_EQ(r->Details()->Kind(), image::QuickInfo::kGenePage);
  EXPECT_EQ(r->Details()->Record().geneId, "6915");
  EXPECT_EQ(r->Details()->Record().wellPosition, "B3");
  r->Navigate(image::CPlateReportDlg::kLineRight);
  EXPECT_EQ(r->Position(), 2);
  EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPosition), "2");
  EXPECT_EQ(r->SelectedRow(), 1);
  EXPECT_EQ(r->SelectedColumn(), 2);
  EXPECT_EQ(r->Details()->Record().geneId, "6963");  // the same well of the second plate
  // Right on the last plate and Left twice on the first leave it there.
  r->Navigate(image::CPlateReportDlg::kLineRight);
  EXPECT_EQ(r->Position(), 2);
  r->Navigate(image::CPlateReportDlg::kFirst);
  r->Navigate(image::CPlateReportDlg::kLineLeft);
  EXPECT_EQ(r->Position(), 1);

  r->ClickItem(image::CPlateReportDlg::kSideBySide);
  EXPECT_TRUE(r->SideBySide());
  EXPECT_EQ(r->SelectedRow(), 1);
  EXPECT_TRUE(r->Grid(true, 1)->HasPicture(1, 2, 2));
  arrabel::testing::SaveScreenshot(*r, "plate-report-side-by-side");
  g_codes.clear();
  r->ClickItem(image::CPlateReportDlg::kPrint);
  r->ClickItem(image::CPlateReportDlg::kSideBySide);
  r->ClickItem(image::CPlateReportDlg::kPrint);
  EXPECT_EQ(g_codes, (std::vector<std::pair<int, int>>{{10, 1}, {10, 0}}));
}

// The colours of the frame's top edge of a well picture as the grid paints
// it in that blink phase.
std::set<QRgb> FrameColours(image::CWellGrid* grid, int row, int column, int channel, int phase) {
  std::set<QRgb> colours;
  if (!arrabel::testing::PumpUntil([phase] { return image::CPlateReportDlg::BlinkPhase() == phase; })) return colours;
  // Painting runs on this thread: no tick comes between the phase and the picture.
  const QImage picture = grid->grab().toImage();
  const QRect at = grid->PictureRect(row, column, channel);
  for (int x = at.left(); x < at.right(); ++x) colours.insert(picture.pixel(x, at.top()) & 0xFFFFFFu);
  return colours;
}

TEST_F(PlateReportTest, TheSelectedWellBlinksInADottedFrameOfItsChannelsColours) {
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  r->SelectWell(1, 2);
  const QRgb white = 0xFFFFFF;
  const struct {
    int channel, phase;
    std::set<QRgb> colours;  // dots and gaps
  } cases[] = {
      {1, 1, {0x009600, white}}, {1, 0, {white, 0x00C800}}, {2, 1, {0xC80000, white}}, {2, 0, {white, 0xFF0000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + "/" + std::to_string(c.phase));
    EXPECT_EQ(FrameColours(r->Grid(false, c.channel), 1, 2, c.channel, c.phase), c.colours);
    if (c.channel == 2)
      arrabel::testing::SaveScreenshot(*r, "plate-report-highlight-phase-" + std::to_string(c.phase));
  }
  // Well 5 of the first plate has no image: black, without a frame.
  r->SelectWell(0, 4);
  for (int phase : {1, 0}) EXPECT_EQ(FrameColours(r->Grid(false, 1), 0, 4, 1, phase), std::set<QRgb>{0});
}

TEST_F(PlateReportTest, TheThumbShowsItsPlateWhileDraggedAndTheScrollBarTakesTheFocus) {
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  auto* scroll = r->findChild<QScrollBar*>();
  ASSERT_NE(scroll, nullptr);
  r->FocusItem(image::CPlateReportDlg::kSideBySide);
  scroll->setSliderDown(true);
  scroll->setSliderPosition(2);
  EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPosition), "2");
  EXPECT_EQ(r->Position(), 1);  // the plate stays until the thumb is let go
  EXPECT_EQ(r->focusWidget(), scroll);
  scroll->setSliderDown(false);
  EXPECT_EQ(r->Position(), 2);
  EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPlateBarcode), "PL96B");
  r->FocusItem(image::CPlateReportDlg::kSideBySide);
  scroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(r->Position(), 1);
  EXPECT_EQ(r->focusWidget(), scroll);
  // The separate view's captions stand on their probe's colour.
  for (int id : {1046, 1047, 1048, 1049}) {
    QWidget* caption = r->Item(id);
    ASSERT_NE(caption, nullptr) << id;
    EXPECT_TRUE(caption->autoFillBackground()) << id;
    EXPECT_EQ(caption->palette().color(QPalette::Window), id < 1048 ? QColor(180, 210, 180) : QColor(210, 180, 180))
        << id;
  }
}

TEST_F(PlateReportTest, AFirstPlateOf384WellsGivesSixteenByTwentyFourAndTheTextsComeBackCut) {
  Open("6841");
  ASSERT_NE(Report(), nullptr);
  // Refreshed with a slide of 384 wells: grids of that layout, without labels.
  Open("6843", std::string(300, 'd'));
  image::CPlateReportDlg* r = Report();
  EXPECT_EQ(r->Grid(false, 1)->Rows(), 16);
  EXPECT_EQ(r->Grid(true, 2)->Columns(), 24);
  EXPECT_TRUE(r->Grid(false, 1)->HasPicture(0, 3, 1));
  EXPECT_FALSE(r->Grid(false, 1)->HasPicture(8, 3, 1));  // element 196 lies beyond the .par's 100
  std::int32_t slide = 0, p1 = 0, p2 = 0;
  char barcode[255], b1[255], b2[255], n1[255], n2[255], date[255], description[255];
  EXPECT_EQ(image::GetPlateReportInfo(&slide, barcode, &p1, &p2, b1, b2, n1, n2, date, description), 1);
  EXPECT_EQ(slide, 6843);
  EXPECT_EQ(p2, 6812);
  EXPECT_STREQ(n1, "Liver");
  EXPECT_STREQ(date, "12/01/2026");
  EXPECT_EQ(std::string(description), std::string(254, 'd'));
}

}  // namespace
