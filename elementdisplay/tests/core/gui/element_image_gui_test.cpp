// The element image control on .par files written by the analysis
// program: what it shows, when it reads the file again, its menu, the
// clipboard and the GIF it writes.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/ElementImage.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using image::CElementImage;

// A slide of 3 x 3 elements at a pitch of 10 pixels, its channels bright
// in element 7's box.
void WriteSlide(const fs::path& file) {
  // Three elements from 10 to 30 give the pitch of (30 - 10) / 2 = 10 pixels, so element 7, third
  // row and first column, is centred on (10, 30).
  duroviv::GridRecord grid;
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = grid.geometry.NumElmVert = 3;
  grid.geometry.Border = 0;
  grid.grids.push_back({10, 10, 30, 30, 0, 0});
  duroviv::Image16 ch1, ch2;
  ch1.Allocate(50, 50);
  ch2.Allocate(50, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      // The remainder makes values jump from pixel to pixel while staying below 30000. The test of
      // element 5 needs this variety: it expects more than three colours in channel 1.
      ch1.At(x, y) = static_cast<std::uint16_t>((x * 331 + y * 1217) % 30000);
      // Only channel 2 gets the bright patch, at x 5 to 14 from y 25 down, which covers five
      // pixels either side of element 7's centre. 60000 still fits 16 bits; elsewhere the ramp
      // ends at (49 + 49) * 40 = 3920.
      ch2.At(x, y) = static_cast<std::uint16_t>(x >= 5 && x < 15 && y >= 25 ? 60000 : (x + y) * 40);
    }
  std::vector<duroviv::ElementMeasurement> elements;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      duroviv::ElementMeasurement e;
      // Elements are numbered from 1 along the rows: row 2, column 0 gives 2 * 3 + 0 + 1 = 7, and
      // the middle one is 5. The tests ask for elements by this number.
      e.subarray = 0, e.row = r, e.column = c, e.elementIndex = r * 3 + c + 1, e.layoutStatus = 0;
      elements.push_back(e);
    }
  duroviv::EmptyWellElements blanks;
  ASSERT_EQ(duroviv::SavePar(file.string(), blanks, {&elements, &grid, &ch1, &ch2}), 1);
}

// The colours of a picture and how often each shows.
std::map<QRgb, int> Colours(const QImage& picture) {
  // The mask drops the alpha byte, which is set in every RGB32 pixel, so black is counted under
  // key 0.
  std::map<QRgb, int> seen;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) ++seen[rgb.pixel(x, y) & 0xFFFFFF];
  return seen;
}

// A picture without pixels has no colours and so is not "all black". A test that expects a picture
// must also check that there is one, as the clipboard test does.
bool AllBlack(const QImage& picture) {
  const auto seen = Colours(picture);
  return seen.size() == 1 && seen.begin()->first == 0;
}

// Gives each test two equal slides, ABC and XYZ, in a fresh directory and one open session that
// all its controls share. A session left at one file by one control is therefore seen by the next.
class ElementImage : public ::testing::Test {
 protected:
  // Old files are removed first, so a GIF from an earlier run cannot satisfy a test. The
  // directories must exist before the slides are written, and the login must name the root before
  // a control looks for a slide by its bare name.
  void SetUp() override {
    root_ = platform::TempDirectory() / "element-image";
    fs::remove_all(root_);
    fs::create_directories(root_ / "Analysis");
    fs::create_directories(root_ / "gifs");
    WriteSlide(root_ / "Analysis" / "ABC.par");
    WriteSlide(root_ / "Analysis" / "XYZ.par");
    image::SetLoginInfo("Source", "Cust01", "user", "", root_.c_str());
    session_ = spotline::OpenParSession();
    ASSERT_GT(session_, 0);
    // The GIF directory is one string shared by all controls and outlives them; without this a
    // test would start with the directory of the one before.
    CElementImage::GifDirectory().clear();
  }
  void TearDown() override { spotline::CloseParSession(session_); }

  // Sets the control's public fields and then loads, in that order, because LoadImage works from
  // the fields as they stand. It can be called again on the same control to move it to another
  // element.
  void Show(CElementImage& control, const std::string& name, int element, int channel) {
    control.resize(60, 60);
    control.show();
    control.m_session = session_;
    control.m_parFileName = name;
    control.m_elementNumber = element;
    control.m_channel = channel;
    control.LoadImage();
    QApplication::processEvents();
  }

  fs::path root_;
  int session_ = 0;
};

TEST_F(ElementImage, AnElementIsDrawnAndNoElementIsBlack) {
  image::CDisplayElementImage control;
  Show(control, "ABC", 7, 2);
  ASSERT_TRUE(control.ImageValid());
  const QImage shot = control.grab().toImage();
  EXPECT_FALSE(AllBlack(shot));
  Show(control, "ABC", 5, 1);
  ASSERT_TRUE(control.ImageValid());
  const QImage patterned = control.grab().toImage();
  EXPECT_GT(Colours(patterned).size(), 3u);
  // The picture is kept for people to look at only when the variable is set; no check depends on
  // it.
  if (const char* dir = std::getenv("ARRABEL_BINARY_DIR"))
    patterned.scaled(240, 240).save(QString::fromStdString(std::string(dir) + "/element_image.png"));

  // Element numbers just outside 1 to 9, no name at all, and a name without a file.
  struct Case {
    const char* name;
    int element;
  } blank[] = {{"ABC", 0}, {"ABC", 10}, {"", 3}, {"Missing", 3}};
  for (const Case& c : blank) {
    // The control still holds element 5's valid picture at the first case, so this also checks
    // that a failed load drops the old picture.
    Show(control, c.name, c.element, 1);
    EXPECT_FALSE(control.ImageValid()) << c.name << c.element;
    EXPECT_TRUE(AllBlack(control.grab().toImage())) << c.name << c.element;
  }
}

TEST_F(ElementImage, ChangingOnlyTheCaseOfTheNameDoesNotReadTheFileAgain) {
  image::CDisplayElementImage first, second;
  Show(first, "ABC", 7, 1);
  ASSERT_TRUE(first.ImageValid());
  const std::vector<std::uint8_t> picture = first.Picture();
  // The session moves to another file and the first one goes away: only a
  // new read of it would fail.
  Show(second, "XYZ", 2, 1);
  ASSERT_TRUE(second.ImageValid());
  fs::remove(root_ / "Analysis" / "ABC.par");
  first.m_parFileName = "abc";
  first.LoadImage();
  EXPECT_TRUE(first.ImageValid());
  EXPECT_EQ(first.Picture(), picture);
  // Another element cannot come from the kept picture. The file is gone, so this load fails, which
  // shows that the load under the name "abc" succeeded without reading.
  first.m_elementNumber = 8;
  first.LoadImage();
  EXPECT_FALSE(first.ImageValid());
}

// Chooses an item of the picture's right-button menu.
bool Choose(CElementImage& control, const std::string& item) {
  return arrabel::testing::ClickContextMenuItem(control, control.rect().center(), {item});
}

TEST_F(ElementImage, TheMenuOffersWhatApplies) {
  image::CDisplayElementImage control;
  // Builds the menu anew at each call and keys it by command number, so comparing whole maps
  // catches a missing or an extra item as well as a wrong state.
  auto states = [&] {
    std::map<int, bool> enabled;
    std::unique_ptr<QMenu> menu = control.BuildMenu();
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) enabled[a->data().toInt()] = a->isEnabled();
    return enabled;
  };
  using M = std::map<int, bool>;
  EXPECT_EQ(states(), (M{{CElementImage::kCopyToClipboard, false},
                         {CElementImage::kCreateGif, false},
                         {CElementImage::kSelectGifDirectory, true}}));
  Show(control, "ABC", 7, 2);
  // A picture enables the copy, but Create GIF also needs a directory.
  EXPECT_EQ(states(), (M{{CElementImage::kCopyToClipboard, true},
                         {CElementImage::kCreateGif, false},
                         {CElementImage::kSelectGifDirectory, true}}));
  // Without a directory, Create GIF writes nothing. Its menu item is
  // disabled then (above), so no user can choose it: the command is run
  // directly to show its own guard.
  control.OnCommand(CElementImage::kCreateGif);
  EXPECT_TRUE(fs::is_empty(root_ / "gifs"));
  {
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("Select directory to hold GIF images", (root_ / "gifs").string());
    ASSERT_TRUE(Choose(control, "Select GIF Directory ..."));
  }
  EXPECT_EQ(states()[CElementImage::kCreateGif], true);
  {
    arrabel::testing::ChooserScript choosers;
    // Cancelling is not neutral: it clears the directory chosen just before, which turns Create
    // GIF off again.
    choosers.ExpectCancel("Select directory to hold GIF images");
    ASSERT_TRUE(Choose(control, "Select GIF Directory ..."));
  }
  EXPECT_EQ(CElementImage::GifDirectory(), "");
}

TEST_F(ElementImage, TheGifOfElement7InChannel2IsNamedForItAndReadsBack) {
  image::CDisplayElementImage control;
  Show(control, "ABC", 7, 2);
  CElementImage::GifDirectory() = (root_ / "gifs").string();
  ASSERT_TRUE(Choose(control, "Create GIF"));
  // The name joins the slide's name, the element number padded to five digits and a letter for the
  // channel, here b for channel 2.
  const fs::path gif = root_ / "gifs" / "ABC_00007b.gif";
  ASSERT_TRUE(fs::exists(gif));
  int error = 0;
  GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_EQ(DGifSlurp(file), GIF_OK);
  spotline::BITMAPINFOHEADER header;
  // The picture's bytes begin with a bitmap header. It is copied out because a byte buffer gives
  // no promise of the alignment the struct needs.
  std::memcpy(&header, control.Picture().data(), sizeof header);
  EXPECT_EQ(file->SWidth, header.biWidth);
  EXPECT_EQ(file->SHeight, header.biHeight);
  EXPECT_EQ(file->ImageCount, 1);
  DGifCloseFile(file, &error);
}

TEST_F(ElementImage, TheClipboardGetsThePictureAsDrawn) {
  image::CDisplayElementImage control;
  Show(control, "ABC", 7, 2);
  // Emptied first, so an image left by another test cannot pass for the copy.
  QApplication::clipboard()->clear();
  ASSERT_TRUE(Choose(control, "Copy to Clipboard"));
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  // The copy has the size of the control, 60 x 60 from Show, because it is the picture as drawn
  // and not the stored one.
  EXPECT_EQ(copied.size(), control.size());
  EXPECT_FALSE(AllBlack(copied));
}

}  // namespace

namespace {

// A parent that records what its children pass up: double clicks as row and cell type, and keys
// that reach its own handler.
class Owner : public QWidget, public image::ElementDoubleClickTarget {
 public:
  void OnElementDoubleClick(int row, int cellType) override { clicks.push_back({row, cellType}); }
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
  std::vector<std::pair<int, int>> clicks;
  std::vector<int> keys;
};

void DoubleClick(QWidget& widget) {
  EXPECT_TRUE(arrabel::testing::DoubleClickAt(widget, QPoint(5, 5)));
}

TEST(ElementImageOwner, ADoubleClickGoesToTheOwnerAsTheGenePageOfItsRowUnlessTurnedOff) {
  Owner owner;
  auto* control = new image::CDisplayElementImage(&owner);
  control->resize(60, 60);
  owner.resize(100, 100);
  owner.show();
  control->m_row = 4;
  DoubleClick(*control);
  // With the field at 0 the second double click must leave no trace, so the list below holds the
  // first one alone.
  control->m_doubleClick = 0;
  DoubleClick(*control);
  EXPECT_EQ(owner.clicks, (std::vector<std::pair<int, int>>{{4, image::CDisplayElementImage::kGeneCell}}));
}

TEST(ElementImageOwner, EnterInTheEditIsTheParentsAndOtherKeysStayInTheEdit) {
  Owner owner;
  auto* edit = new image::CEnterEdit(&owner);
  owner.resize(100, 40);
  owner.show();
  ASSERT_TRUE(arrabel::testing::TypeInto(*edit, "a\n"));
  QApplication::processEvents();
  EXPECT_EQ(edit->text(), "a");
  // The newline is typed as Return and goes up once. The "a" is missing here because the edit took
  // it.
  EXPECT_EQ(owner.keys, std::vector<int>{Qt::Key_Return});
}

}  // namespace
