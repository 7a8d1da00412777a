// The plate report of the seeded slide's nine plates, printed as the plate
// report window asks for it (host callback code 10), into a PDF file.
#include "ReportsFixture.h"

#include <QMdiArea>
#include <regex>

#include "dialogmanager/Hostrel.h"
#include "elementdisplay/image/PlateReport.h"
#include "mainprogram/Messages.h"
#include "mainprogram/PlateReport.h"
#include "mainprogram/Preferences.h"
#include "platform/ui/HostFrames.h"
#include "testing/TestingUi.h"

namespace reports {
namespace {

using arrabel::testing::BoxScript;

// Each test here starts from the same stored record and then drives the printout through
// ImageHostCallback, whose second argument is the layout when the code is 10. Results are read
// back from two sides: the text and pictures of the PDF at pdf_, and the status texts, which tell
// what plate was started on what page.
class PlateReportPrintout : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // What the plate report window hands over with code 6.
    tessaly::PlateReportRecord& r = tessaly::StoredPlateReport();
    // The reference points at the program's one stored record, so assigning a fresh value clears
    // whatever an earlier test left in fields not set below.
    r = tessaly::PlateReportRecord{};
    r.slideId = kSlide;
    r.slideBarcode = "K7001";
    r.probe1Barcode = "PB11";
    r.probe1Name = "Liver";
    r.probe2Barcode = "PB12";
    r.probe2Name = "Kidney";
    r.description = "Nine plates";
    tessaly::SetPreference(platform::automation::Variant(0.19f), tessaly::kPrefPlateReportPictureSize);
  }
};

// The plates that each page printed, from the status window's texts.
std::vector<std::vector<int>> PlatesByPage(const std::vector<std::string>& texts) {
  // Index 0 stands for page 1. Page numbers must therefore start at 1, and plates keep the order
  // in which they were announced.
  std::vector<std::vector<int>> pages;
  static const std::regex status(R"(Page (\d+), Plate (\d+))");
  for (const std::string& t : texts) {
    std::smatch m;
    // The whole text must match, so other status messages are passed over.
    if (!std::regex_match(t, m, status)) continue;
    const size_t page = std::stoul(m[1]);
    // A page that announced no plate stays as an empty entry: if the first text is "Page 2, Plate
    // 5", the result has two entries and the first is empty.
    if (pages.size() < page) pages.resize(page);
    pages[page - 1].push_back(std::stoi(m[2]));
  }
  return pages;
}

TEST_F(PlateReportPrintout, NinePlatesInPlatePairsWithAMissingElementBlankingOneWell) {
  StatusRecorder status;
  {
    // One box is scripted although the missing element costs two pictures, because the message
    // suppression is on while the report prints.
    BoxScript boxes;
    boxes.Expect("Error getting element picture: Unexpected element locations were encountered.  Check the *.Pix");
    tessaly::ImageHostCallback(10, 0);
  }
  const auto byPage = PlatesByPage(status.texts);
  // An assertion rather than an expectation, since the checks below index the entries up to 2.
  ASSERT_EQ(byPage.size(), 3u);
  EXPECT_EQ(byPage[2].back(), 9);
  EXPECT_NE(std::find(status.texts.begin(), status.texts.end(), "Page 3, Plate 9"), status.texts.end());
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& p = pages[i];
    EXPECT_NE(p.find("K7001"), std::string::npos);
    EXPECT_NE(p.find("Fab: 3/7/2001"), std::string::npos) << p.substr(0, 800);
    EXPECT_NE(p.find("Hyb: 3/12/2001"), std::string::npos);
    EXPECT_NE(p.find("Ready:"), std::string::npos);
    EXPECT_NE(p.find("KIV Notes: Nine plates"), std::string::npos);
    EXPECT_NE(p.find("CY3: "), std::string::npos);
    EXPECT_NE(p.find("Liver (PB11)"), std::string::npos);
    EXPECT_NE(p.find("Kidney (PB12)"), std::string::npos);
    EXPECT_NE(p.find("100%"), std::string::npos);
    EXPECT_NE(p.find("Page " + std::to_string(i + 1)), std::string::npos);
    for (int plate : byPage[i]) {
      // The barcode is put together from the plate number, so plate 5 gives "Plate: Plate 5
      // (PL7005)". This holds for the one-digit plate numbers of the seed.
      const std::string title = "Plate: Plate " + std::to_string(plate) + " (PL700" + std::to_string(plate) + ")";
      EXPECT_NE(p.find(title), std::string::npos) << title;
    }
  }
  // Two pictures a well and the banner; plate 5 lacks one element only.
  const auto images = PdfImagesPerPage(pdf_, 3);
  // A full plate has 96 wells with two pictures, 192 in all; the well with the missing element
  // loses both, which leaves 190. A page with plates 5 and 6 would need 1 + 190 + 192 = 383
  // pictures.
  for (size_t i = 0; i < 3; ++i) {
    int expected = 1;
    for (int plate : byPage[i]) expected += plate == 5 ? 190 : 192;
    EXPECT_EQ(images[i], expected) << "page " << i + 1;
  }
  // The printout switched the suppression off again: a text shows twice.
  BoxScript boxes;
  // With the suppression still on, the second identical text would not appear and one of the two
  // expected boxes would be missing.
  boxes.Expect("Shown again").Expect("Shown again");
  tessaly::ShowMessage("Shown again");
  tessaly::ShowMessage("Shown again");
  EXPECT_FALSE(tessaly::IsDatabaseOpen());
  KeepPage(pdf_, 1, "print_reports_plate_page");
}

TEST_F(PlateReportPrintout, AStartPageOfTwoPrintsThePlatesOfThatPageUnderItsNumber) {
  StatusRecorder all;
  {
    BoxScript boxes;
    boxes.Expect("Unexpected element locations");
    tessaly::ImageHostCallback(10, 0);
  }
  // Read before the second printout, which writes to the same PDF path and replaces the full
  // report.
  const auto full = PdfPages(pdf_);
  const auto fullPlates = PlatesByPage(all.texts);
  // The print dialog's answer limits the second run to page 2; the callback itself is called
  // exactly as before.
  Answer().from = 2;
  Answer().to = 2;
  StatusRecorder status;
  {
    BoxScript boxes;
    boxes.Expect("Unexpected element locations");
    tessaly::ImageHostCallback(10, 0);
  }
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_GE(full.size(), 2u);
  // The text must be identical, page number included, so a partial printout does not count its
  // pages from 1 again.
  EXPECT_EQ(pages[0], full[1]);
  const auto byPage = PlatesByPage(status.texts);
  ASSERT_EQ(byPage.size(), 2u);
  // The status texts name page 2 from the start, which leaves the entry of page 1 empty while the
  // PDF itself has a single page.
  EXPECT_TRUE(byPage[0].empty());
  EXPECT_EQ(byPage[1], fullPlates[1]);
}

TEST_F(PlateReportPrintout, WellPairsNameTheirProbesOnOneLine) {
  Answer().from = 1;
  Answer().to = 1;
  {
    BoxScript boxes;
    tessaly::ImageHostCallback(10, 1);
  }
  // The second callback argument has been kept in the record as the layout.
  EXPECT_EQ(tessaly::StoredPlateReport().layout, 1);
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  // The parentheses are escaped because they belong to the text, and " +" accepts any run of
  // spaces between the two probes.
  EXPECT_TRUE(std::regex_search(pages[0], std::regex(R"(CY3: Liver \(PB11\), +CY5: Kidney \(PB12\))"))) << pages[0];
  EXPECT_NE(pages[0].find("Well pairs depicted with CY3 on the left and CY5 on the right."), std::string::npos);
  EXPECT_NE(pages[0].find("Plate: Plate 1 (PL7001)"), std::string::npos);
  KeepPage(pdf_, 1, "print_reports_plate_well_pairs");
}

TEST_F(PlateReportPrintout, APlateTallerThanTheBodyGoesOnOnTheNextPage) {
  platform::ui::SetPageOutputFile("");
  // At 4.5 inches the page is too low for a whole plate, so plate 1 alone fills the two pages
  // asked for.
  Answer().pageInches = QSizeF(8.5, 4.5);
  Answer().pdf = pdf_.string();
  Answer().from = 1;
  Answer().to = 2;
  StatusRecorder status;
  tessaly::ImageHostCallback(10, 0);
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("Plate: Plate 1 (PL7001)"), std::string::npos);
  // The plate's title is not repeated where the plate goes on.
  EXPECT_EQ(pages[1].find("Plate: Plate 1"), std::string::npos);
  // The second page carries its own header, footer and number.
  EXPECT_NE(pages[1].find("K7001"), std::string::npos);
  EXPECT_NE(pages[1].find("Page 2"), std::string::npos);
  EXPECT_NE(pages[1].find("100%"), std::string::npos);
  const auto images = PdfImagesPerPage(pdf_, 2);
  // Two banners, one a page, and the 192 pictures of one complete plate: no well is lost or
  // printed twice at the page break.
  EXPECT_EQ(images[0] + images[1], 2 + 192);
  EXPECT_GT(images[1], 1);
  // A text for page 2 would have made a second entry, so no further plate was started there.
  EXPECT_EQ(PlatesByPage(status.texts).size(), 1u);
}

TEST_F(PlateReportPrintout, AMissingParFileLeavesTheGridsEmptyWithEachMessageOnce) {
  fs::rename(root_ / "Analysis" / "K7001.par", root_ / "Analysis" / "K7001.moved");
  Answer().from = 1;
  Answer().to = 1;
  {
    BoxScript boxes;
    // Every well of the plate fails, yet two boxes are enough because a repeated text is
    // suppressed.
    boxes.Expect("Error selecting ").Expect("Error getting element dib: Element not found in .par file.");
    tessaly::ImageHostCallback(10, 0);
  }
  // Put back before the check, so that the file is in place again for whatever runs next.
  fs::rename(root_ / "Analysis" / "K7001.moved", root_ / "Analysis" / "K7001.par");
  // The banner is the one picture left.
  EXPECT_EQ(PdfImagesPerPage(pdf_, 1)[0], 1);
}

TEST_F(PlateReportPrintout, TheWindowsCallbacksKeepTheRecordAndTheFalseColour) {
  // An element display that has held no plate report window: one opened by
  // a test before keeps its slide after it closes.
  image::ThePlateReportData() = image::PlateReportData{};
  tessaly::ImageHostCallback(8, 0);
  EXPECT_EQ(tessaly::PlateReportFalseColor(), 0);
  tessaly::ImageHostCallback(8, 1);
  EXPECT_EQ(tessaly::PlateReportFalseColor(), 1);
  // Code 6 reads the window's slide (none while no plate report window is
  // open) and switches the message suppression on.
  tessaly::ImageHostCallback(6, 0);
  // SetUp stored a slide, so this shows that code 6 overwrites the record instead of keeping old
  // values.
  EXPECT_EQ(tessaly::StoredPlateReport().slideBarcode, "");
  EXPECT_EQ(tessaly::StoredPlateReport().probe1Label, "CY3");
  EXPECT_EQ(tessaly::StoredPlateReport().probe2Label, "CY5");
  BoxScript boxes;
  boxes.Expect("Once only");
  tessaly::ShowMessage("Once only");
  tessaly::ShowMessage("Once only");
  // No printout follows code 6 here to switch the suppression off, so the test does it; otherwise
  // later tests would miss repeated boxes.
  tessaly::SetMessageSuppression(false);
}

// The element display's own plate report window: opening it raises code 6,
// which reads the window's slide; its Print button raises code 10. The
// element display keeps the slide after its window closes.
TEST_F(PlateReportPrintout, TheOpenWindowHandsItsSlideOverAndPrintsIt) {
  // The window opens in a frame of the host's MDI area, as in the program.
  QMdiArea area;
  area.resize(1100, 800);
  area.show();
  platform::ui::HostFrames frames(&area);
  platform::ui::InstallHostFrames(&frames);
  // InitDialogManager takes the addresses of these procedure pointers, hence the named variables.
  hostrel::NewFrameProc newFrame = platform::ui::HostNewFrame;
  hostrel::DestroyFrameProc destroyFrame = platform::ui::HostDestroyFrame;
  hostrel::SetChildProc setChild = platform::ui::HostSetChild;
  hostrel::SetIconProc setIcon = platform::ui::HostSetIcon;
  ASSERT_EQ(hostrel::InitDialogManager(&newFrame, &destroyFrame, &setChild, &setIcon), 1);
  // Emptied so that the values checked below can come from the window and not from SetUp.
  tessaly::StoredPlateReport() = tessaly::PlateReportRecord{};
  image::HostCallbackProc host = &tessaly::ImageHostCallback;
  ASSERT_EQ(image::EstablishCallback(&host), 1);
  ASSERT_EQ(image::PlateReport("Customer 1", "7001", "K7001", "03/14/2001", "7011", "Liver", "PB11", "7012", "Kidney",
                               "PB12", "From the window", 1),
            1);
  auto* window = static_cast<image::CPlateReportDlg*>(hostrel::GetDlg(hostrel::PlateReportSlot));
  ASSERT_NE(window, nullptr);
  // A reference to the live record, which opening the window has just filled through code 6.
  const tessaly::PlateReportRecord& r = tessaly::StoredPlateReport();
  EXPECT_EQ(r.slideId, kSlide);
  EXPECT_EQ(r.slideBarcode, "K7001");
  EXPECT_EQ(r.probe1Barcode, "PB11");
  EXPECT_EQ(r.probe1Name, "Liver");
  EXPECT_EQ(r.probe2Barcode, "PB12");
  EXPECT_EQ(r.probe2Name, "Kidney");
  EXPECT_EQ(r.completionDate, "03/14/2001");
  EXPECT_EQ(r.description, "From the window");
  {
    // Suppressed while the window is open: a text shows once.
    BoxScript boxes;
    boxes.Expect("Once while open");
    tessaly::ShowMessage("Once while open");
    tessaly::ShowMessage("Once while open");
  }
  Answer().from = 1;
  Answer().to = 1;
  {
    BoxScript boxes;
    EXPECT_TRUE(arrabel::testing::ClickOn(*window, image::CPlateReportDlg::kPrint));
  }
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("KIV Notes: From the window"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Plate: Plate 1 (PL7001)"), std::string::npos);
  hostrel::DestroyMDIFrame(window->FrameId());
  // The frame's destruction is waited for while the host frames are still installed; they are
  // locals of this test and must not stay registered after it.
  arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::PlateReportSlot) == 0; });
  platform::ui::InstallHostFrames(nullptr);
  tessaly::SetMessageSuppression(false);
}

}  // namespace
}  // namespace reports
