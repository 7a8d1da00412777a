// The engine printing into PDF files (read back with pdftotext -bbox in
// points and pdftoppm -r 100 in pixels, an inch 100 pixels), the print
// dialog's settings and its Cancel, the status window's Cancel, and the
// element graphic painted into widgets offscreen.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "analysislib/Spotline.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/PrintItems.h"
#include "mainprogram/Session.h"
#include "mainprogram/tests/printing/FakePrintDC.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace tessaly {
namespace {

using arrabel::testing::BoxScript;

// One word of a PDF page with its box in points, measured from the page's top left corner, so yMin
// is the upper edge and 72 units are an inch.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};
using Page = std::vector<Word>;

// Converts the PDF to the HTML of pdftotext's -bbox option and picks the words out of it page by
// page. A failed command is reported but does not stop the function, so callers still check the
// page count before they index the result.
std::vector<Page> PdfWords(const std::filesystem::path& pdf) {
  const auto html = platform::TempDirectory() / "words.html";
  const std::string command = "pdftotext -bbox '" + pdf.string() + "' '" + html.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(html);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::vector<Page> pages;
  size_t at = 0;
  // Words are matched only inside the slice from one page tag to its end tag. A page without words
  // therefore still adds an empty Page, and the size of the result is the number of pages printed.
  // Without an end tag the slice runs to the end of the text and the next search ends the loop.
  while ((at = text.find("<page ", at)) != std::string::npos) {
    const size_t end = text.find("</page>", at);
    const std::string body = text.substr(at, end - at);
    Page page;
    for (std::sregex_iterator i(body.begin(), body.end(), word), e; i != e; ++i)
      page.push_back(Word{std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4]), (*i)[5]});
    pages.push_back(page);
    at = end;
  }
  return pages;
}

// Compares whole words exactly and returns the first match, or null. The pointer leads into the
// caller's page and holds only as long as that vector is unchanged.
const Word* Find(const Page& page, const std::string& text) {
  for (const Word& w : page)
    if (w.text == text) return &w;
  return nullptr;
}

// Renders only page 1, at 100 dpi, so that a letter page gives 850 pixels of width and positions
// in inches times 100 are pixel coordinates. The option -singlefile keeps the page number out of
// the file name, which makes it exactly the stem plus .png.
QImage FirstPagePixels(const std::filesystem::path& pdf) {
  const auto stem = platform::TempDirectory() / "page";
  const std::string command =
      "pdftoppm -r 100 -f 1 -l 1 -png -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  QImage page = QImage(QString::fromStdString(stem.string() + ".png")).convertToFormat(QImage::Format_RGB32);
  // Kept beside the screenshots for a person to look at.
  if (const char* b = std::getenv("ARRABEL_BINARY_DIR"); b && *b) {
    std::filesystem::create_directories(std::filesystem::path(b) / "test-output");
    page.save(QString::fromStdString((std::filesystem::path(b) / "test-output" / "print_engine_cells.png").string()));
  }
  return page;
}

// Compares channel by channel, because scaling and antialiasing shift colours a little. At 40 the
// grey 192 is still told from white, 63 away, and from the light green 153,255,153, whose green is
// 63 away although its red and blue differ by only 39.
bool Near(QRgb pixel, QRgb expected, int tolerance = 40) {
  return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
         std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
         std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

std::string Describe(QRgb p) {
  return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
}

// The print dialog as the user last saw it, answered without showing it.
struct SeenDialog {
  QString title;
  int min = 0, max = 0, from = 0, to = 0;
  // These defaults are the opposite of what the dialog test expects, so a dialog that never
  // reached Answer cannot pass for a correct one.
  bool selection = true, toFile = true, pageRange = false;
};
SeenDialog seen;
// What Answer returns for the next dialog. SetUp puts it back to Accepted, so a test that rejects
// does not affect the one after it.
int answer = QDialog::Accepted;
int Answer(QPrintDialog& dialog) {
  // The values fill SeenDialog in the order of its fields. Several neighbours share a type, so a
  // changed field order would still compile but mix them up.
  seen = SeenDialog{dialog.windowTitle(),
                    dialog.minPage(),
                    dialog.maxPage(),
                    dialog.fromPage(),
                    dialog.toPage(),
                    dialog.testOption(QAbstractPrintDialog::PrintSelection),
                    dialog.testOption(QAbstractPrintDialog::PrintToFile),
                    dialog.testOption(QAbstractPrintDialog::PrintPageRange)};
  return answer;
}

// Sends the engine's output to a PDF in a directory of the test's own and answers the print dialog
// through Answer. All of this is global state, which is why TearDown takes it back.
class PrintToPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::TempDirectory() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files left by an earlier run are removed first; otherwise an old out.pdf could satisfy a
    // test that printed nothing, or break the check that a cancelled job leaves no file.
    std::filesystem::remove_all(dir_);
    // The print entries make the Export directory under the database's data path current, so it
    // has to exist before a test calls them.
    std::filesystem::create_directories(dir_ / "data" / "Export");
    pdf_ = dir_ / "out.pdf";
    platform::ui::SetPageOutputFile(pdf_.string());
    answer = QDialog::Accepted;
    previousRunner_ = SetPrintDialogRunner(&Answer);
  }
  void TearDown() override {
    SetPrintDialogRunner(previousRunner_);
    platform::ui::SetPageOutputFile("");
    // The routines and report bodies set by the tests capture local variables by reference, so
    // none may stay installed once the test has returned.
    SetPrintRoutine(2, nullptr);
    SetElementReportBody(nullptr);
    SetPlateReportBody(nullptr);
    std::error_code ec;
    // The plate report leaves the test's Export directory as the current one. Moving out of it
    // keeps a later remove_all from deleting the directory the process stands in; the error code
    // overload keeps a failure here from throwing.
    std::filesystem::current_path(platform::TempDirectory(), ec);
  }
  std::filesystem::path dir_, pdf_;
  PrintDialogRunner previousRunner_ = nullptr;
};

// Prints one row of two cells and checks it twice: the text's place from the word boxes in points,
// then borders, fill and picture from the rendered pixels.
TEST_F(PrintToPdf, ATwoCellRowWithBordersFillAndFittedPicture) {
  ShowPrintDialog();
  ASSERT_FALSE(UserCanceledOrDialogError());
  SetPageMargins(1, 1, 1, 1);
  StartPrintJob("cells");
  StartNewPage();
  SetPrintFont(kFontTimes, 12);
  // After the leading 0 come the widths, 2 and 3 inches, and the row is half an inch high. With
  // the one inch margin, cell 0 covers x 100 to 300 and cell 1 x 300 to 600 in the rendered page,
  // both from y 100 to 150.
  DefineCells("0;2;3", 0.5f, 0);
  const int borders = kBorderLeft | kBorderRight | kBorderTop | kBorderBottom;
  SetCellFormat(0, 0.1f, 0, kCellLeft | kCellMiddle | borders);
  SetCellFormat(1, 0, 0, kCellRight | kCellMiddle | borders);
  FillCell(0, 0xFFCC99);  // red in the low byte: light blue
  PrintCellText(0, "Alpha", 0);
  std::vector<std::uint8_t> graphic;
  GetElementGraphicDIB(ElementGraphicRecord{100, 100, 1.5f, nullptr}, graphic);
  PrintCellPicture(1, graphic, 0, kItemPictureMode);
  PrintLineFeed(1);
  EXPECT_EQ(GetPrintPosition().y, 1200 + 600);  // a 1200 dpi page, one row down
  // The page and then the job are ended before the file is read, as the PDF is complete only after
  // that.
  EndCurrentPage();
  EndPrintJob();
  ASSERT_TRUE(PrintJobOK());

  const auto pages = PdfWords(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  const Word* alpha = Find(pages[0], "Alpha");
  ASSERT_NE(alpha, nullptr);
  // One inch of margin and 0.1 inch of inset make 1.1 inches, or 79.2 points.
  EXPECT_NEAR(alpha->xMin, 1.1 * 72, 1.5);  // the inset at the left
  EXPECT_GT(alpha->yMin, 72);               // centred in the row from 72 to 108 points
  EXPECT_LT(alpha->yMax, 108);
  EXPECT_NEAR((alpha->yMin + alpha->yMax) / 2, 90, 3);

  const QImage page = FirstPagePixels(pdf_);
  // A failed rendering gives a null image of width 0, so this stops the test before any pixel is
  // read from it.
  ASSERT_EQ(page.width(), 850);
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), fill = qRgb(0x99, 0xCC, 0xFF);
  const struct {
    int x, y;
    QRgb colour;
    const char* what;
  } probes[] = {
      {50, 50, white, "outside the cells"},
      {280, 140, fill, "the fill of cell 0"},
      {110, 125, black, "cell 0's left border, inside its inset"},
      {200, 100, black, "cell 0's top border"},
      {200, 150, black, "cell 0's bottom border"},
      {300, 125, black, "cell 0's right border"},
      {304, 125, white, "cell 1 without borders: a picture draws none"},
      {350, 125, white, "cell 1 left of its right-aligned picture"},
      // The 90 x 22 graphic fitted to 300 x 50 pixels: 2.27 a pixel, from x 395.
      {488, 114, qRgb(0, 255, 0), "the band's green segment"},
      {490, 139, qRgb(153, 255, 153), "channel 1's bar at its right edge"},
      {503, 139, qRgb(255, 153, 153), "channel 2's bar at its left edge"},
      {420, 139, qRgb(192, 192, 192), "channel 1's empty segments"},
      {320, 125, white, "right of cell 0, left of the picture"},
  };
  // The picture's probes are graphic pixels scaled by 50 / 22 = 2.27 from the left edge at 395.5.
  // For example x 488, y 114 is (488 - 395.5) / 2.27 = 40 across and 14 / 2.27 = 6 down, in the
  // band left of the middle.
  for (const auto& p : probes)
    EXPECT_TRUE(Near(page.pixel(p.x, p.y), p.colour)) << p.what << ": " << Describe(page.pixel(p.x, p.y));
  // Just outside the picture's left edge: 600 - 90 x 2.27 = 395.5. A picture stretched to the
  // whole cell would colour this pixel.
  EXPECT_TRUE(Near(page.pixel(394, 125), white)) << Describe(page.pixel(394, 125));
}

TEST_F(PrintToPdf, TheLineFeedThatFillsThePageFiresTheNotifyEvent) {
  // Declared outside the loop together with row, because the notify routine runs inside
  // PrintLineFeed and has to see the number of the row being fed.
  std::vector<int> firedAtRow;
  int row = 0;
  bool pageFull = false;
  SetPrintRoutine(2, [&](std::string&) {
    // The routine is also prepared for calls whose first argument is "4", and leaves those out of
    // the record of full pages.
    if (CallbackArguments().at(0) != "4") {
      pageFull = true;
      firedAtRow.push_back(row);
    }
    return 1;
  });
  ShowPrintDialog();
  SetPageMargins(0.5f, 0.5f, 0.5f, 0.5f);
  StartPrintJob("rows");
  SetPrintNotifyEvent(kNotifyBodyFull, 2);
  ASSERT_TRUE(PrintJobOK());
  StartNewPage();
  SetPrintFont(kFontCourier, 10);
  DefineCells("0;3", 1, 0);  // ten rows of an inch on ten inches of body
  SetCellFormat(0, 0, 0, kCellLeft | kCellTop);
  // Twelve rows give nine on the first page and three on the second, too few to fill it, so
  // exactly one event is expected.
  for (row = 1; row <= 12 && PrintJobOK(); ++row) {
    const int before = GetPrintPosition().y;
    PrintCellText(0, "Row" + std::to_string(row), 0);
    PrintLineFeed(1);
    // When the event fires, the page has been ended but no new one begun, so the caller has to
    // start it before printing the next row. The flag is cleared for the following feed.
    if (pageFull) {
      pageFull = false;
      EXPECT_FALSE(GetPrintPosition().pageStarted);
      EXPECT_EQ(GetPrintPosition().y, 600);  // back at the top margin
      StartNewPage();
    } else {
      EXPECT_EQ(GetPrintPosition().y, before + 1200);
    }
  }
  EndPrintJob();
  // With an inch a row, the ninth row's feed would leave less than two rows.
  EXPECT_EQ(firedAtRow, (std::vector<int>{9}));
  const auto pages = PdfWords(pdf_);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_NE(Find(pages[0], "Row9"), nullptr);
  const Word* top = Find(pages[1], "Row10");
  ASSERT_NE(top, nullptr);
  // The half inch margin is 36 points, so the first row of the second page begins at its top.
  EXPECT_NEAR(top->yMin, 36, 4);
  EXPECT_EQ(Find(pages[0], "Row10"), nullptr);
}

// Drives a whole report through its entry point: the body runs inside PrintExpressionParameters,
// prints rows, and stops once a click on the status window's button has marked the job as
// cancelled.
TEST_F(PrintToPdf, CancelInTheStatusWindowEndsTheJobWithACompletePdf) {
  SetCurrentDatabase(3, "Cust03", "03", (dir_ / "data").string());
  const auto before = std::filesystem::current_path();
  std::filesystem::path during;
  int printed = 0;
  std::string statusAfterCancel;
  SetElementReportBody([&](const std::string& query, int options) {
    EXPECT_EQ(query, "WHERE Kiv.NumericID = 7");
    EXPECT_EQ(options, 3);
    during = std::filesystem::current_path();
    PrintStatusWindow* status = GetPrintStatus();
    // Leaves only the lambda, which is possible because it returns void; the checks after
    // PrintExpressionParameters still run.
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->StatusText(), "Starting Print Job...");
    SetPageMargins(0.5f, 0.5f, 0.5f, 0.5f);
    StartPrintJob("Element Information");
    StartNewPage();
    SetPrintFont(kFontTimes, 11);
    DefineCells("0;4", 0.25f, 0);
    SetCellFormat(0, 0, 0, kCellLeft);
    // The body itself has to ask PrintCanceled before each row: the cancel only sets a state, and
    // the rows already printed stay on the page.
    for (int row = 1; row <= 200 && PrintJobOK() && !PrintCanceled(); ++row) {
      status->SetPrintStatus("Page 1");
      PrintCellText(0, "Line" + std::to_string(row), 0);
      ++printed;
      // Line5 is already printed when the click is queued. The feed at the end of this same pass
      // handles it, so the loop's condition fails before row 6 and printed stays at 5.
      if (row == 5) {
        EXPECT_TRUE(std::filesystem::exists(arrabel::testing::SaveScreenshot(*status, "print_status_window")));
        // The user's click arrives while the next row's feed lets events run.
        QTimer::singleShot(0, status, [status] {
          // The status window is also the timer's context object, so the click is dropped should
          // the window be destroyed before the timer fires.
          EXPECT_TRUE(arrabel::testing::ClickOn(*status->findChild<QPushButton*>("btnCancel")));
        });
      }
      PrintLineFeed(1);
    }
    // Read here because the window is gone once PrintExpressionParameters returns.
    statusAfterCancel = status->StatusText();
    EndCurrentPage();
    EndPrintJob();
  });
  // The query and the last number, 3, reach the body unchanged; the 1 before it becomes the print
  // job's false colour flag, checked below.
  PrintExpressionParameters("WHERE Kiv.NumericID = 7", 0, 1, 3);
  EXPECT_EQ(printed, 5);
  EXPECT_EQ(statusAfterCancel, "Cancelling Print Job...");
  EXPECT_EQ(GetPrintStatus(), nullptr);  // unloaded after the printout
  EXPECT_EQ(PrintFalseColor(), 1);
  // Compared as directories rather than as text, since the same directory can be reached under two
  // spellings, for instance through a symbolic link.
  EXPECT_TRUE(std::filesystem::equivalent(during, dir_ / "data" / "Export"));
  EXPECT_EQ(std::filesystem::current_path(), before);  // set back afterwards

  const auto pages = PdfWords(pdf_);
  // A cancelled job is still closed in the ordinary way, so the file can be read and holds its one
  // page.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(Find(pages[0], "Line5"), nullptr);
  EXPECT_EQ(Find(pages[0], "Line6"), nullptr);
}

// A rejected dialog must keep the report body from running and leave no file; the same entry with
// an accepted dialog must run it. The settings are those Answer copied while the dialog was open.
TEST_F(PrintToPdf, TheDialogsSettingsAndItsCancelPrintNothing) {
  SetCurrentDatabase(3, "Cust03", "03", (dir_ / "data").string());
  bool ran = false;
  SetPlateReportBody([&](const PlateReportRecord*) { ran = true; });
  answer = QDialog::Rejected;
  PrintPlateReportJob(0, 0, nullptr);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(UserCanceledOrDialogError());
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  EXPECT_EQ(seen.title, "Print Element Information");
  EXPECT_EQ(seen.min, 1);
  EXPECT_EQ(seen.max, 1000);
  EXPECT_EQ(seen.from, 1);
  EXPECT_EQ(seen.to, 1);
  EXPECT_FALSE(seen.selection);
  EXPECT_FALSE(seen.toFile);
  EXPECT_TRUE(seen.pageRange);
  // The plate report's entry leaves the export directory current.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), dir_ / "data" / "Export"));

  answer = QDialog::Accepted;
  PrintPlateReportJob(0, 1, nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(PageFrom(), 0);  // all pages
  EXPECT_EQ(PageTo(), 0);

  BoxScript boxes;
  boxes.Expect("Error showing dialog box: Illegal dialog type specified.");
  // Dialog type 3 is refused with a message box, and afterwards the state reads as if the user had
  // cancelled, so a report that checks it stops as well.
  ShowCommonDialog(3);
  EXPECT_TRUE(UserCanceledOrDialogError());
}

TEST_F(PrintToPdf, AJobThatCannotStartIsShownOnceAndStopsTheReport) {
  // The directory "missing" is never created, so the output file cannot be opened and the job
  // fails at its start.
  platform::ui::SetPageOutputFile((dir_ / "missing" / "out.pdf").string());
  ShowPrintDialog();
  {
    BoxScript boxes;
    boxes.Expect("Error starting print job: cannot write");
    StartPrintJob("lost");
  }
  EXPECT_FALSE(PrintJobOK());
  StartNewPage();  // the page call fails silently: the job is already marked
  EXPECT_FALSE(PrintJobOK());
  // Ending the job does not clear the failure, so a report can still ask PrintJobOK afterwards. It
  // is the next successful StartPrintJob that makes it true again.
  EndPrintJob();
  EXPECT_FALSE(PrintJobOK());
  // The next job that starts is sound again.
  platform::ui::SetPageOutputFile(pdf_.string());
  ShowPrintDialog();
  StartPrintJob("found");
  EXPECT_TRUE(PrintJobOK());
  StartNewPage();
  EndPrintJob();
  EXPECT_TRUE(PrintJobOK());
  // The page has no words but counts, as PdfWords returns an entry for each page tag.
  EXPECT_EQ(PdfWords(pdf_).size(), 1u);
}

// Prints the same group twice. The first pass succeeds; in the second the picture routine answers
// 0, which ends the group at its third item, before "After" and before the feed.
TEST_F(PrintToPdf, ItemGroupsPrintTheirKindsAndStopAtAFailedPicture) {
  ShowPrintDialog();
  SetPageMargins(1, 1, 1, 1);
  StartPrintJob("items");
  StartNewPage();
  SetPrintRoutine(8, [](std::string& value) {
    value = "GeneX";
    return 1;
  });
  int pictures = 0;
  SetPrintRoutine(11, [&](std::string&) {
    GetElementGraphicDIB(ElementGraphicRecord{5000, 5000, -3, nullptr}, ElementPicture1());
    ElementPicture2() = ElementPicture1();
    // The old value is compared, so the first call answers 1 and each later one 0.
    return pictures++ == 0 ? 1 : 0;  // the second element has no pictures
  });
  // Four items of one inch fit between the margins of a letter page, 6.5 inches apart, and so form
  // a single group. In "11;1;2" the first number selects the routine installed above.
  std::vector<PrintItem> items = {{1, 0, kCellLeft | kCellTop, kItemText, "Name"},
                                  {1, 0, kCellLeft | kCellTop, kItemCallbackText, "8"},
                                  {1, 0, kCellLeft | kCellTop, kItemPicture1, "11;1;2"},
                                  {1, 0, kCellLeft | kCellTop, kItemText, "After"}};
  PrintItemGroups groups;
  GroupPrintItems(items, groups);
  ASSERT_EQ(groups.count, 1);
  PrepareItemGroup(items, groups, 0, 0.5f, kFontTimes, 12);
  const int y = GetPrintPosition().y;
  PrintItemGroup(items, groups, 0, kFeedLine | kFeedQuarter);
  // Half an inch of row height at 1200 dpi is 600; the quarter line flag adds nothing to it.
  EXPECT_EQ(GetPrintPosition().y, y + 600);  // the full line wins
  PrintItemGroup(items, groups, 0, kFeedLine);
  EXPECT_EQ(GetPrintPosition().y, y + 600);     // the failed picture ended the group before its feed
  PrintItemGroup(items, groups, 1, kFeedLine);  // no such group
  EXPECT_EQ(GetPrintPosition().y, y + 600);
  EndPrintJob();
  // TearDown clears routine 2 but not these two, and routine 11 refers to the local variable
  // pictures.
  SetPrintRoutine(8, nullptr);
  SetPrintRoutine(11, nullptr);

  const auto pages = PdfWords(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  int names = 0, genes = 0, afters = 0;
  for (const Word& w : pages[0]) {
    names += w.text == "Name";
    genes += w.text == "GeneX";
    afters += w.text == "After";
  }
  // Both passes print the two texts ahead of the picture; only the first gets to the text behind
  // it.
  EXPECT_EQ(names, 2);
  EXPECT_EQ(genes, 2);
  EXPECT_EQ(afters, 1);
  const Word* gene = Find(pages[0], "GeneX");
  ASSERT_NE(gene, nullptr);
  // The second cell begins one inch of margin and one inch of cell from the paper's edge.
  EXPECT_NEAR(gene->xMin, 2 * 72, 1.5);
}

// The engine's font line on the fake device, and a group's cells.
class PrintEngineFonts : public FakeDeviceTest {};

TEST_F(PrintEngineFonts, FontsTakeTheirSizeFromTheDeviceAndKindThreeKeepsThem) {
  SetPrintFont(kFontCourier, 12);
  const int courier = GetFontLineHeight();
  EXPECT_GE(courier, 100);  // 12 points at 600 dpi is 100 pixels of character height
  EXPECT_LE(courier, 140);
  // Kind 3 leaves the current font alone and the size of 30 is ignored with it, so the line height
  // does not change.
  SetPrintFont(3, 30);
  EXPECT_EQ(GetFontLineHeight(), courier);
  SetPrintFont(kFontCourierBold, 12);
  EXPECT_EQ(GetFontLineHeight(), courier);  // the same face, bold
  // With this flag the row takes the font's line height in place of the given 5, which as inches
  // would be 3000 pixels.
  DefineCells("0;1", 5, kCellFontHeight);
  EXPECT_EQ(GetLineHeight(), courier);
  EXPECT_NEAR(GetFontLineHeightInches(), courier / 600.0f, 1e-6);
  EXPECT_GT(GetFontDescentInches(), 0);
}

// The margins leave 8.5 - 1.5 = 7 inches. The items a and b together need 8, so b opens the second
// group, where c still fits with 4 + 1.5 = 5.5.
TEST_F(PrintEngineFonts, PreparedGroupsGetTheirItemsCellsAndFormats) {
  SetPageMargins(0, 0, 0.75f, 0.75f);
  std::vector<PrintItem> items = {
      {4, 0.05f, 0x95, kItemText, "a"}, {4, 0, 0x22, kItemText, "b"}, {1.5f, 0, 0x21, kItemText, "c"}};
  PrintItemGroups groups;
  GroupPrintItems(items, groups);
  ASSERT_EQ(groups.count, 2);
  PrepareItemGroup(items, groups, 1, 0.25f, kFontCourier, 10);
  EXPECT_EQ(GetPrintPosition().cells, 2);
  // The left edge is 0.75 x 600 = 450 less the 75 pixels of unprintable border, so 375. Four
  // inches add 2400 and give 2775, the next cell's 1.5 inches add 900, and a quarter inch of
  // height is 150. The top margin of 0 gives 0, not -75.
  EXPECT_EQ(GetCellRect(0), (PrintRect{375, 0, 2775, 150}));
  EXPECT_EQ(GetCellRect(1), (PrintRect{2775, 0, 3675, 150}));
  EXPECT_EQ(GetCellTextFormat(1), DT_RIGHT | DT_SINGLELINE | DT_TOP);
  const int before = GetPrintPosition().cells;
  PrepareItemGroup(items, groups, 2, 0.25f, kFontCourier, 10);  // no such group
  EXPECT_EQ(GetPrintPosition().cells, before);
}

// A 100 dpi letter page in memory: a pixel an hundredth of an inch, so that
// what the item kinds draw is read back directly.
class ImageDC : public PrintDC {
 public:
  // The printable area equals the whole sheet, so with margins of 0 the cells begin at the image's
  // own corner.
  platform::ui::DeviceCaps Caps() const override {
    platform::ui::DeviceCaps c;
    c.logPixelsX = c.logPixelsY = 100;
    c.physicalWidth = c.horzRes = 850;
    c.physicalHeight = c.vertRes = 1100;
    c.horzSize = 216;
    c.vertSize = 279;
    c.rasterCaps = platform::ui::RC_STRETCHDIB;
    return c;
  }
  // The painter is opened on a fresh white page here and closed in EndDoc; outside that span
  // Painter returns null. The page can still be read after the painter has ended.
  bool StartDoc(const std::string&) override {
    page = QImage(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    return painter.begin(&page);
  }
  bool StartPage() override { return true; }
  bool EndPage() override { return true; }
  bool EndDoc() override { return painter.end(); }
  QPainter* Painter() override { return painter.isActive() ? &painter : nullptr; }
  // Declared before the painter so that it is destroyed after it: a painter must not outlive the
  // image it paints on.
  QImage page;
  QPainter painter;
};

// Prints one group four times with a different answer from its picture routine, and reads from the
// page which cells were drawn and how far the position moved.
TEST(PrintEngineItemKinds, PicturesColoursAndFeedsByKindAndAnswer) {
  auto dc = std::make_shared<ImageDC>();
  InitPrinter(dc);
  SetPageMargins(0, 0, 0, 0);
  StartPrintJob("kinds");
  StartNewPage();
  // Hides the dialog's answer of the same name; the lambda below refers to this one, which the
  // loop sets before each print.
  int answer = 0;
  SetPrintRoutine(12, [&](std::string&) {
    GetElementGraphicDIB(ElementGraphicRecord{100, 100, 100, nullptr}, PictureBuffer());
    ElementPicture1() = PictureBuffer();
    ElementPicture2() = PictureBuffer();
    return answer;
  });
  // Sixteen cells of a quarter inch (25 pixels) each, 20 pixels high.
  std::vector<PrintItem> items;
  // The cells left as empty text draw nothing, so any colour found in them comes from the pair's
  // second picture.
  for (int i = 0; i < 16; ++i) items.push_back(PrintItem{0.25f, 0, kCellLeft | kCellTop, 0, ""});
  items[0].kind = kItemColour;
  items[0].text = "255";  // red in the low byte
  items[1].kind = kItemPicturePair;
  items[1].text = "12";
  items[2].kind = kItemCallbackPicture;
  items[2].text = "12";
  PrintItemGroups groups;
  GroupPrintItems(items, groups);
  ASSERT_EQ(groups.count, 1);
  PrepareItemGroup(items, groups, 0, 0.2f, kFontTimes, 8);
  // A cell counts as drawn if one pixel of its 25 x 20 area is not white. The row is passed in
  // because each case prints further down the page.
  auto drawnAt = [&](int cell, int row) {
    for (int x = cell * 25; x < cell * 25 + 25; ++x)
      for (int y = row; y < row + 20; ++y)
        if (dc->page.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  };
  const struct {
    int answer;
    bool pair, picture;
    int lineFeed, moved;
  } cases[] = {
      {0, false, false, 2, 0},   // 0: both cells empty; flags 2 feed nothing
      {-1, false, true, 5, 20},  // the picture for any answer but 0, the pair only above 0; 5 is a full line
      {14, true, true, 4, 5},    // the pair's second picture 14 cells to the right; a quarter line
      {3, true, true, 8, 10},    // three cells to the right; half a line
  };
  // The feed flags combine as bits: 1 moves a full line of 20 pixels, 4 a quarter and 8 a half,
  // while 1 and 4 together still move 20.
  for (const auto& c : cases) {
    answer = c.answer;
    const int row = GetPrintPosition().y;
    PrintItemGroup(items, groups, 0, c.lineFeed);
    // The colour cell is filled whatever the routine answers, even 0.
    EXPECT_EQ(dc->page.pixel(10, row + 10), qRgb(255, 0, 0)) << c.answer;
    EXPECT_EQ(drawnAt(1, row), c.pair) << c.answer;
    EXPECT_EQ(drawnAt(2, row), c.picture) << c.answer;
    // The pair sits in cell 1, so an answer of 14 puts its second picture into cell 15 and an
    // answer of 3 into cell 4.
    EXPECT_EQ(drawnAt(15, row), c.answer == 14) << c.answer;
    EXPECT_EQ(drawnAt(4, row), c.answer == 3) << c.answer;
    EXPECT_EQ(GetPrintPosition().y, row + c.moved) << c.answer;
    if (c.moved < 20) PrintLineFeed(1);
  }
  EndPrintJob();
  SetPrintRoutine(12, nullptr);
}

// An element graphic control as the graphs have one: its paint asks the
// main program, through the host callback, to paint the graphic into it.
class GraphicControl : public QWidget {
 public:
  explicit GraphicControl(std::function<void(GraphicControl*)> paint) : paint_(std::move(paint)) {
    setFixedSize(kGraphicWidth, kGraphicHeight);
    // Qt does not erase the background first, so the drawing has to cover the whole control.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    paint_(this);
  }

 private:
  std::function<void(GraphicControl*)> paint_;
};

// Grabbing the widget runs its paintEvent at once, so no event loop is needed, and the fixed
// format makes the pixels comparable with qRgb values.
QImage Painted(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(PrintEngineElementGraphic, PaintedInItsControlWithBandAndBarsInPlace) {
  SetElementGraphicDrawing(&DisplayElementGraphic);
  const struct {
    ElementGraphicRecord values;
    int bandX;
    QRgb bandColour;
  } cases[] = {
      {{3000, 20, 4.5f, nullptr}, 41, qRgb(0, 255, 0)},  // positive: green, left of the divider
      {{20, 3000, -4.5f, nullptr}, 48, qRgb(255, 0, 0)},
  };
  // The control is 90 pixels wide, so 89 - x mirrors a position: the band seen at 41 must leave 48
  // grey, and the other way round.
  for (const auto& c : cases) {
    ElementGraphicRecord record = c.values;
    GraphicControl control([&](GraphicControl* self) {
      // The record has to name the control being painted, as the drawing routine finds its target
      // through this field.
      record.window = self;
      GraphCallback(1, &record);
    });
    control.show();
    const QImage image = Painted(control);
    ASSERT_EQ(image.size(), QSize(90, 22));
    EXPECT_EQ(image.pixel(c.bandX, 6), c.bandColour) << Describe(image.pixel(c.bandX, 6));
    EXPECT_EQ(image.pixel(89 - c.bandX, 6), qRgb(192, 192, 192));
    // Channel 1 (green) grows left from the middle, channel 2 (red) right.
    const bool big1 = record.channel1 > record.channel2;
    EXPECT_EQ(image.pixel(42, 17), qRgb(153, 255, 153));  // one segment at least
    EXPECT_EQ(image.pixel(47, 17), qRgb(255, 153, 153));
    // Pixel 15 and its mirror 74 lie far from the middle, where only the stronger channel's bar
    // reaches: 3000 does, 20 does not.
    EXPECT_EQ(image.pixel(15, 17), big1 ? qRgb(153, 255, 153) : qRgb(192, 192, 192));
    EXPECT_EQ(image.pixel(74, 17), big1 ? qRgb(192, 192, 192) : qRgb(255, 153, 153));
    if (&c == &cases[0]) arrabel::testing::SaveScreenshot(control, "element_graphic");
  }
  SetElementGraphicDrawing(nullptr);
}

TEST(PrintEngineElementGraphic, OutsideItsPaintTheControlIsOnlyAskedToRepaint) {
  int asked = 0;
  ElementGraphicRecord record{100, 100, 0, nullptr};
  GraphicControl control([&](GraphicControl*) { ++asked; });
  control.show();
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return control.paints > 0; }));
  // Counted after the first paint, so that only a paint caused by the call below can end the
  // second wait.
  const int paints = control.paints;
  record.window = &control;
  DisplayElementGraphic(record);  // not in a paint event: nothing drawn, a repaint asked
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return control.paints > paints; }));
  DisplayElementGraphic(ElementGraphicRecord{});  // no window: nothing
}

// The element display's own cells, painted through its code 3, are met in
// the print reports' tests; here the extremes of the scales.
TEST(PrintEngineElementGraphic, AFullDifferenceAndASignalPast32768PaintTheYellowEnds) {
  SetElementGraphicDrawing(&DisplayElementGraphic);
  // The values lie at and past the ends of the scales. A signal of 1 lights no segment at all,
  // while the 20 of the test before still lit the one at pixel 42.
  ElementGraphicRecord record{1, 40000, 200, nullptr};
  GraphicControl control([&](GraphicControl* self) {
    record.window = self;
    GraphCallback(1, &record);
  });
  control.show();
  const QImage image = Painted(control);
  EXPECT_EQ(image.pixel(5, 6), qRgb(240, 255, 0));      // 200: the full green half, yellow end
  EXPECT_EQ(image.pixel(42, 17), qRgb(192, 192, 192));  // channel 1 of 1: empty
  EXPECT_EQ(image.pixel(87, 17), qRgb(240, 255, 0));    // channel 2 past 32768: yellow end
  SetElementGraphicDrawing(nullptr);
}

// Calls the host callback code by code. Codes without a routine or a meaning answer 0 and show a
// message, and the state the others set is read back through its own functions.
TEST(PrintEngineHostCallback, CodesAnswerAsTheElementDisplayExpects) {
  const auto dir = platform::TempDirectory() / "hostcallback";
  std::filesystem::create_directories(dir);
  InitPreferences(dir);
  EXPECT_EQ(ImageHostCallback(1, 7), 0);
  EXPECT_EQ(ElementFalseColor(), 7);
  // Code 2 does not keep the value as code 1 does: 7 turns into 0, and 1 stays 1.
  ImageHostCallback(2, 7);
  EXPECT_EQ(ElementFalseColor(), 0);
  ImageHostCallback(2, 1);
  EXPECT_EQ(ElementFalseColor(), 1);
  // Preference 18 (2.5 by default) to a whole number, halves to even, times 10.
  EXPECT_EQ(ImageHostCallback(11, 0), 20);
  SetPreference(platform::automation::Variant(3.5f), kPrefSTBThreshold);
  // 3.5 goes up to 4 where 2.5 went down to 2, both to the even neighbour.
  EXPECT_EQ(ImageHostCallback(11, 0), 40);
  EXPECT_EQ(ImageHostCallback(12, 0), 40);
  {
    BoxScript boxes;
    boxes.Expect("Unknown message (4) received via the message control.");
    boxes.Expect("Unknown message (13) received via the message control.");
    EXPECT_EQ(ImageHostCallback(4, 0), 0);
    EXPECT_EQ(ImageHostCallback(13, 0), 0);
  }
  // These codes rely on an installed routine; the same code 10 answers through one below, 1 + 100
  // = 101.
  for (int code : {5, 6, 8, 10}) {
    BoxScript boxes;
    boxes.Expect("is not installed (module Tessaly).");
    EXPECT_EQ(ImageHostCallback(code, 1), 0) << code;
  }
  SetImageHostRoutine(10, [](std::int32_t side) { return side + 100; });
  EXPECT_EQ(ImageHostCallback(10, 1), 101);
  SetImageHostRoutine(10, nullptr);
}

// A .par file of one 2 x 2 element whose codes are all 7 in both channels.
std::string SevensParFile() {
  std::vector<std::uint8_t> out(32, 0);
  // Four bytes are copied, the three letters and the string's closing zero.
  std::memcpy(out.data(), "Par", 4);
  out[4] = 2;  // version
  out[6] = 4;
  out[12] = 2;  // width
  out[14] = 2;  // height
  out[16] = 1;  // elements
  // The data begins behind the 32 header bytes and the table's single 4 byte offset, 32 + 4 = 36.
  // The offset is written low byte first.
  const std::uint32_t at = 36;
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(at >> (8 * b)));
  out.push_back(0xF7);
  out.push_back(0x97);
  const auto path = platform::TempDirectory() / "print-pictures.par";
  // The stream is a temporary, closed at the end of this statement, so the file is complete when
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return path.string();
}

// Loads the same element once under each value of the false colour flag and expects both pictures
// in the palette that the flag selects.
TEST(ElementPicturePair, BothPicturesReadInThePrintJobsPalette) {
  const int session = spotline::OpenParSession();
  ASSERT_GT(session, 0);
  ASSERT_EQ(spotline::SelectPar(session, SevensParFile()), session);
  for (int flag : {0, 1}) {
    // The print entries set the flag; a cancelled dialog keeps it.
    SetPrintDialogRunner([](QPrintDialog&) { return 0; });
    // An empty body is enough, since the runner answers 0, a rejected dialog, and the call serves
    // only to set the flag.
    SetElementReportBody([](const std::string&, int) {});
    PrintExpressionParameters("", 0, flag, 0);
    SetElementReportBody(nullptr);
    SetPrintDialogRunner(nullptr);
    ASSERT_EQ(PrintFalseColor(), flag);
    ASSERT_EQ(LoadElementPicturePair(session, 0), 1);
    // Four pixels need far less than 2000 bytes, so the image's size has to come from the DIB's
    // header and not from the buffer's length.
    EXPECT_EQ(ElementPicture1().size(), 2000u);
    const std::uint32_t c = PrintPaletteColour(7);
    EXPECT_EQ(c, spotline::GetRGBColor(flag, 7));
    // The palette colour holds red in its low byte and blue in its third, the reverse of QRgb, so
    // the channels are taken apart and put together again.
    const QRgb colour = qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    for (const auto* picture : {&ElementPicture1(), &ElementPicture2()}) {
      const QImage image = ImageFromDIB(*picture);
      ASSERT_EQ(image.size(), QSize(2, 2)) << flag;
      EXPECT_EQ(image.pixel(0, 0), colour) << flag;
      EXPECT_EQ(image.pixel(1, 1), colour) << flag;
    }
  }
  // Were the two palettes equal for code 7, the loop above could not tell whether the flag has an
  // effect.
  EXPECT_NE(spotline::GetRGBColor(1, 7), spotline::GetRGBColor(0, 7));  // two palettes indeed
  EXPECT_EQ(LoadElementPicturePair(session, 1), 0);                     // no such element
  spotline::CloseParSession(session);
}

}  // namespace
}  // namespace tessaly
