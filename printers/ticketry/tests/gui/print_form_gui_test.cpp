// The printed tickets, drawn into PDF files by the page device and read
// back word by word with pdftotext -bbox (points from the page's corner;
// the PDF's printable origin is the corner, 20 twips a point).
#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/core/Paths.h"
#include "platform/ui/PageDevice.h"
#include "printers/Ticketry.h"

namespace ticketry {
namespace {

using namespace au;

// The left and top edges of the word's box, in points from the page's top left corner.
struct Word {
  double x, y;
  std::string text;
};
using Page = std::vector<Word>;

// The command line puts both paths between apostrophes, so they must not contain one. The HTML
// file is overwritten by each call, and entities in it are not decoded: a word with an ampersand
// would not be found by its plain text.
std::vector<Page> PdfWords(const std::filesystem::path& pdf) {
  const auto html = platform::TempDirectory() / "words.html";
  const std::string command = "pdftotext -bbox '" + pdf.string() + "' '" + html.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(html);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::vector<Page> pages;
  static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  size_t at = 0;
  // A page without words still gives an empty entry, so the size of the result is the number of
  // pages. The search goes on from the closing tag; were that tag absent, at would become npos and
  // the loop would end.
  while ((at = text.find("<page ", at)) != std::string::npos) {
    size_t end = text.find("</page>", at);
    std::string body = text.substr(at, end - at);
    Page page;
    for (std::sregex_iterator i(body.begin(), body.end(), word), e; i != e; ++i)
      page.push_back(Word{std::stod((*i)[1]), std::stod((*i)[2]), (*i)[3]});
    pages.push_back(page);
    at = end;
  }
  return pages;
}

// nth counts the matching words alone, since the text is compared before nth is decremented: 0 is
// the first match, 1 the second. The pointer leads into page and is valid as long as that is; null
// when there are too few matches.
const Word* Find(const Page& page, const std::string& text, size_t nth = 0) {
  for (const Word& w : page)
    if (w.text == text && nth-- == 0) return &w;
  return nullptr;
}

// Twips to points; text tops sit a little below their position in the
// PDF's word boxes, so positions are compared within 2 points.
constexpr double Pt(int twips) {
  // 1440 twips are 72 points, one inch. The divisor is a double so that fractions stay: 1450 twips
  // are 72.5.
  return twips / 20.0;
}

// The output file is set through a free function and not on the ticket, so TearDown has to take it
// back or it would reach into later tests. Naming the PDF after the test keeps one test from
// reading another's pages.
class PrintForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TicketryRegisterServer(), S_OK);
    pdf_ = platform::TempDirectory() /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pdf");
    platform::ui::SetPageOutputFile(pdf_.string());
  }
  void TearDown() override { platform::ui::SetPageOutputFile(""); }
  std::filesystem::path pdf_;
};

TEST_F(PrintForm, HybridizationTicketIsOnePageAtItsPositions) {
  ComPtr<IDispatch> ticket;
  ASSERT_EQ(CreateObject(kHybJobTicketProgId, &ticket), S_OK);
  ASSERT_EQ(PutProperty(ticket.Get(), "CustomerName", "Acme"), S_OK);
  ASSERT_EQ(PutProperty(ticket.Get(), "KIVBarcode", "K000123"), S_OK);
  ASSERT_EQ(PutProperty(ticket.Get(), "Cy5Probe", "P0002"), S_OK);
  // 60 characters: 50 on the first line, 10 on the next.
  ASSERT_EQ(PutProperty(ticket.Get(), "SpecialInstructions", std::string(49, 'a') + "b" + "cccccccccX"), S_OK);
  ASSERT_EQ(CallMethod(ticket.Get(), "PrintForm"), S_OK);
  auto pages = PdfWords(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  const Page& p = pages[0];
  const struct {
    const char* text;
    int x, y;
  } kWords[] = {
      {"Customer", 1440, 1440},   {"Printed:", 1440, 1940}, {"Customer:", 1440, 2440},  {"Acme", 2940, 2440},
      {"Requestor:", 6000, 2440}, {"KIV:", 6000, 2940},     {"K000123", 7500, 2940},    {"Cy5", 6000, 3440},
      {"P0002", 7500, 3440},      {"Special", 1440, 3940},  {"cccccccccX", 1440, 4190},
  };
  for (const auto& w : kWords) {
    const Word* found = Find(p, w.text);
    ASSERT_TRUE(found) << w.text;
    EXPECT_NEAR(found->x, Pt(w.x), 2) << w.text;
    EXPECT_NEAR(found->y, Pt(w.y), 2) << w.text;
  }
  // Whole words are compared, so this finds the heading and not the label "Customer:" with its
  // colon.
  const Word* title = Find(p, "Customer");
  EXPECT_TRUE(Find(p, "Hybridization") && Find(p, "Ticket"));
  EXPECT_NEAR(title->x, 72, 2);  // 1 in, 1 in
  EXPECT_NEAR(title->y, 72, 2);
  EXPECT_TRUE(Find(p, "Instructions:"));
  EXPECT_TRUE(Find(p, std::string(49, 'a') + "b"));
}

TEST_F(PrintForm, ProbeTicketPagesItsRows) {
  const struct {
    int rows;
    size_t pages;
  } kCases[] = {{0, 1}, {38, 1}, {39, 2}, {79, 2}, {80, 3}};
  for (const auto& c : kCases) {
    ComPtr<IDispatch> ticket;
    ASSERT_EQ(CreateObject(kProbeJobTicketProgId, &ticket), S_OK);
    for (int r = 1; r <= c.rows; ++r)
      ASSERT_EQ(CallMethod(ticket.Get(), "Add",
                           {Variant("BC" + std::to_string(r)), Variant("Cu" + std::to_string(r)), Variant("St"),
                            Variant("F4"), Variant("F5")}),
                S_OK);
    ASSERT_EQ(CallMethod(ticket.Get(), "PrintForm"), S_OK) << c.rows;
    auto pages = PdfWords(pdf_);
    ASSERT_EQ(pages.size(), c.pages) << c.rows;
    EXPECT_TRUE(Find(pages[0], "Probe") && Find(pages[0], "Barcode")) << c.rows;
    const Word* head = Find(pages[0], "Customer");
    ASSERT_TRUE(head);
    EXPECT_NEAR(head->x, Pt(2640), 2);
    EXPECT_NEAR(head->y, Pt(2040), 2);
    for (size_t n = 0; n < pages.size(); ++n) {
      // The cells put in above contain letters ("BC1", "Cu1", "F4"), so no row supplies a bare
      // number that could be taken for the page's.
      const Word* number = Find(pages[n], std::to_string(n + 1));
      const Word* label = Find(pages[n], "Page");
      if (c.rows == 0) {
        EXPECT_FALSE(label) << "no page number without rows";
        continue;
      }
      ASSERT_TRUE(label && number) << c.rows << " page " << n + 1;
      EXPECT_NEAR(label->x, Pt(6000), 2);
      EXPECT_NEAR(label->y, Pt(15000), 2);
    }
    if (c.rows == 0) continue;
    // The first row under the heads at line 3; a later page starts at 1440.
    const Word* first = Find(pages[0], "BC1");
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->y, Pt(1440 + 900), 2);
    EXPECT_NEAR(Find(pages[0], "Cu1")->x, Pt(2640), 2);
    if (c.pages > 1) {
      const Word* next = Find(pages[1], "BC39");
      ASSERT_TRUE(next) << c.rows;
      EXPECT_NEAR(next->y, Pt(1440), 2);
      EXPECT_FALSE(Find(pages[1], "Barcode")) << "heads only on the first page";
      // The last row on the second page: 39 of 39 rows, 79 of 79, and still 79 when there are 80.
      EXPECT_TRUE(Find(pages[1], "BC" + std::to_string(std::min(c.rows, 79))));
    }
    if (c.pages > 2) {
      EXPECT_TRUE(Find(pages[2], "BC80"));
    }
  }
}

TEST_F(PrintForm, ADeviceDroppedBeforeItsEndLeavesNoDocument) {
  {
    // The device goes out of scope without being ended, after text was already drawn on it.
    auto page = platform::ui::PageDevice::Begin("half");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->DrawText(1440, 1440, "never printed"));
  }
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  // The parent folder does not exist, so the file cannot be created; the failure has to show at
  // the start, with a reason, and not after the drawing.
  const auto unwritable = platform::TempDirectory() / "no-such-folder" / "x.pdf";
  std::string why;
  EXPECT_FALSE(platform::ui::PageDevice::BeginPdf(unwritable.string(), "x", &why));
  EXPECT_FALSE(why.empty());
}

TEST_F(PrintForm, WithoutAPrinterTheHybridizationTicketEndsSilently) {
  // With a default printer the tickets would really print.
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
  // SetUp directed the pages into a PDF; with that still in place no printer would be looked for.
  platform::ui::SetPageOutputFile("");
  ComPtr<IDispatch> hyb, probe;
  ASSERT_EQ(CreateObject(kHybJobTicketProgId, &hyb), S_OK);
  EXPECT_EQ(CallMethod(hyb.Get(), "PrintForm"), S_OK);
  ASSERT_EQ(CreateObject(kProbeJobTicketProgId, &probe), S_OK);
  EXPECT_TRUE(FAILED(CallMethod(probe.Get(), "PrintForm"))) << "the probe ticket returns the printer's error";
}

}  // namespace
}  // namespace ticketry
