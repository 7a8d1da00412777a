// The plate report: the layouts by the first plate's wells, wells matched to
// their elements by well id, the selection across plates and layouts, the
// host's print code and the texts handed back.

#include <gif_lib.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <set>
#include <vector>

#include "analysislib/Spotline.h"
#include "elementdisplay/image/ElementImage.h"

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
    image::HostCallbackProc host = &Recording;
    image::EstablishCallback(&host);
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

// A well chosen as a user chooses it: a double click on its picture.
bool DoubleClickWell(image::CPlateReportDlg* r, int row, int column) {
  image::CWellGrid* grid = r->Grid(r->SideBySide(), 1);
  return arrabel::testing::DoubleClickAt(*grid, grid->PictureRect(row, column, 1).center());
}

// The place of a part of the report's plate scroll bar (its thumb, its
// groove), in its coordinates.
QRect PartOf(QScrollBar* scroll, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(scroll);
  option.orientation = Qt::Horizontal;
  option.minimum = scroll->minimum(), option.maximum = scroll->maximum();
  option.sliderPosition = option.sliderValue = scroll->value();
  option.singleStep = scroll->singleStep(), option.pageStep = scroll->pageStep();
  return scroll->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, scroll);
}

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

  ASSERT_TRUE(DoubleClickWell(r, 1, 2));
  ASSERT_NE(r->Details(), nullptr);
  EXPECT_EQ(r->Details()->Kind(), image::QuickInfo::kGenePage);
  EXPECT_EQ(r->Details()->Record().geneId, "6915");
  EXPECT_EQ(r->Details()->Record().wellPosition, "B3");
  auto* scroll = r->findChild<QScrollBar*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*scroll));
  EXPECT_EQ(r->Position(), 2);
  EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPosition), "2");
  EXPECT_EQ(r->SelectedRow(), 1);
  EXPECT_EQ(r->SelectedColumn(), 2);
  EXPECT_EQ(r->Details()->Record().geneId, "6963");  // the same well of the second plate
  // Right on the last plate and Left twice on the first leave it there.
  ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*scroll));
  EXPECT_EQ(r->Position(), 2);
  ASSERT_TRUE(arrabel::testing::PressKey(*scroll, Qt::Key_Home));
  ASSERT_TRUE(arrabel::testing::PressKey(*scroll, Qt::Key_Left));
  EXPECT_EQ(r->Position(), 1);

  ASSERT_TRUE(arrabel::testing::ClickOn(*r, image::CPlateReportDlg::kSideBySide));
  EXPECT_TRUE(r->SideBySide());
  EXPECT_EQ(r->SelectedRow(), 1);
  EXPECT_TRUE(r->Grid(true, 1)->HasPicture(1, 2, 2));
  arrabel::testing::SaveScreenshot(*r, "plate-report-side-by-side");
  g_codes.clear();
  ASSERT_TRUE(arrabel::testing::ClickOn(*r, image::CPlateReportDlg::kPrint));
  ASSERT_TRUE(arrabel::testing::ClickOn(*r, image::CPlateReportDlg::kSideBySide));
  ASSERT_TRUE(arrabel::testing::ClickOn(*r, image::CPlateReportDlg::kPrint));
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
  ASSERT_TRUE(DoubleClickWell(r, 1, 2));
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
  ASSERT_TRUE(DoubleClickWell(r, 0, 4));
  for (int phase : {1, 0}) EXPECT_EQ(FrameColours(r->Grid(false, 1), 0, 4, 1, phase), std::set<QRgb>{0});
}

TEST_F(PlateReportTest, TheThumbShowsItsPlateWhileDraggedAndTheScrollBarTakesTheFocus) {
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  auto* scroll = r->findChild<QScrollBar*>();
  ASSERT_NE(scroll, nullptr);
  r->FocusItem(image::CPlateReportDlg::kSideBySide);
  // The thumb dragged to the far end of its groove, the second plate's place.
  const QRect thumb = PartOf(scroll, QStyle::SC_ScrollBarSlider);
  const QRect groove = PartOf(scroll, QStyle::SC_ScrollBarGroove);
  const QPoint end(groove.right() - thumb.width() / 2, thumb.center().y());
  ASSERT_TRUE(arrabel::testing::DragAcross(*scroll, thumb.center(), {(thumb.center() + end) / 2, end}, [&] {
    EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPosition), "2");
    EXPECT_EQ(r->Position(), 1);  // the plate stays until the thumb is let go
    EXPECT_EQ(r->focusWidget(), scroll);
  }));
  EXPECT_EQ(r->Position(), 2);
  EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPlateBarcode), "PL96B");
  r->FocusItem(image::CPlateReportDlg::kSideBySide);
  ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*scroll, false));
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

// The user's keys on the scroll bar: a click on its right arrow gives it
// the focus, and Home and End then show the first and the last plate.
TEST_F(PlateReportTest, HomeAndEndOnTheFocusedScrollBarShowTheFirstAndTheLastPlate) {
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  auto* scroll = r->findChild<QScrollBar*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*scroll));
  ASSERT_EQ(r->Position(), 2);
  ASSERT_EQ(r->focusWidget(), scroll);
  struct Step {
    Qt::Key key;
    int plate;
    const char* barcode;
    bool well6;  // element 6 on plate 1, 102 (beyond the .par's 100) on plate 2
  };
  const Step steps[] = {{Qt::Key_Home, 1, "PL96A", true},
                        {Qt::Key_End, 2, "PL96B", false},
                        {Qt::Key_Home, 1, "PL96A", true},
                        {Qt::Key_Home, 1, "PL96A", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.plate);
    ASSERT_TRUE(arrabel::testing::PressKey(*scroll, s.key));
    EXPECT_EQ(r->Position(), s.plate);
    EXPECT_EQ(scroll->value(), s.plate);
    EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPosition), std::to_string(s.plate));
    EXPECT_EQ(r->ItemText(image::CPlateReportDlg::kPlateBarcode), s.barcode);
    EXPECT_EQ(r->Grid(false, 1)->HasPicture(0, 5, 1), s.well6);
    EXPECT_EQ(r->focusWidget(), scroll);
  }
}

// On a desktop whose text boxes are dark, the report's read-only texts
// still stand on white.
TEST_F(PlateReportTest, TheReadOnlyTextsStandOnWhite) {
  const QPalette saved = QApplication::palette();
  QPalette dark = saved;
  dark.setColor(QPalette::Base, QColor(40, 40, 60));
  dark.setColor(QPalette::Window, QColor(40, 40, 60));
  QApplication::setPalette(dark);
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  QApplication::processEvents();
  for (int id : {1038, 1039, 1040, 1034, 1035, 1036, 1037, 1043, 1044}) {
    QWidget* edit = r->Item(id);
    ASSERT_NE(edit, nullptr) << id;
    const QImage shot = edit->grab().toImage();
    // Inside the frame, right of the text.
    EXPECT_EQ(shot.pixel(shot.width() - 4, shot.height() / 2) & 0xFFFFFFu, 0xFFFFFFu) << id;
  }
  QApplication::setPalette(saved);
}

// A well's picture, right-clicked, offers the element image menu; its
// Create GIF writes the picture of that element and channel.
TEST_F(PlateReportTest, AWellsRightButtonMenuWritesTheWellsPictureAsAGif) {
  const fs::path gifs = root_ / "gifs";
  fs::create_directories(gifs);
  image::CElementImage::GifDirectory() = gifs.string();
  Open("6841");
  image::CPlateReportDlg* r = Report();
  ASSERT_NE(r, nullptr);
  image::CWellGrid* grid = r->Grid(false, 1);
  ASSERT_TRUE(grid->HasPicture(0, 3, 1));  // well 4: element 4
  // The menu's items as it shows them, read while it is open.
  std::vector<std::pair<std::string, bool>> items;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !items.empty()) return;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) items.emplace_back(a->text().toStdString(), a->isEnabled());
  });
  look.start(2);
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(*grid, grid->PictureRect(0, 3, 1).center(), {"Create GIF"}));
  look.stop();
  EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{
                       {"Copy to Clipboard", true}, {"Create GIF", true}, {"Select GIF Directory ...", true}}));
  const fs::path gif = gifs / "K6801_00004a.gif";
  ASSERT_TRUE(fs::exists(gif));
  // Its pixels are those of element 4's probe 1 picture in the .par file.
  int size = 0;
  const int par = spotline::SelectPar(r->Session(), (root_ / "Analysis" / "K6801.par").string(), &size);
  ASSERT_GT(par, 0);
  std::vector<std::uint8_t> dib(static_cast<std::size_t>(size));
  ASSERT_EQ(spotline::GetElementDIBs(par, 3, 1, size, dib.data(), nullptr), 1);
  const QImage picture = image::PictureImage(dib).convertToFormat(QImage::Format_RGB32);
  int error = 0;
  GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_EQ(DGifSlurp(file), GIF_OK);
  ASSERT_EQ(file->ImageCount, 1);
  ASSERT_EQ(file->SWidth, picture.width());
  ASSERT_EQ(file->SHeight, picture.height());
  const ColorMapObject* colours =
      file->SavedImages[0].ImageDesc.ColorMap ? file->SavedImages[0].ImageDesc.ColorMap : file->SColorMap;
  ASSERT_NE(colours, nullptr);
  int different = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const GifColorType c = colours->Colors[file->SavedImages[0].RasterBits[y * file->SWidth + x]];
      different += qRgb(c.Red, c.Green, c.Blue) != (picture.pixel(x, y) | 0xFF000000u) ? 1 : 0;
    }
  EXPECT_EQ(different, 0);
  DGifCloseFile(file, &error);
  image::CElementImage::GifDirectory().clear();
}

}  // namespace
