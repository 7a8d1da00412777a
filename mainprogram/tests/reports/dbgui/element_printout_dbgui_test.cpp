// The element display printout of the seeded slide, started as the element
// display starts it (host callback code 5), into a PDF file.
#include "ReportsFixture.h"

#include "analysislib/Spotline.h"
#include "mainprogram/ElementPrintout.h"
#include "mainprogram/PrintColumns.h"

namespace reports {
namespace {

using arrabel::testing::BoxScript;

class ElementPrintout : public ReportsTest {};

const char* kFirstPlate = "KIV.NumericID = 7001 AND Element.PlateIndex = 0";
const char* kThreePlates = "KIV.NumericID = 7001 AND Element.PlateIndex < 3";

TEST_F(ElementPrintout, FourteenColumnsInPortraitPrintEachPageOnTwoSheets) {
  SetDisplay(kFirstPlate, "11111111111111");
  StatusRecorder status;
  tessaly::ImageHostCallback(5, 0);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Page 1", "Page 1a", "Page 2", "Page 2a"}));
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 4u);
  const char* footers[] = {" Page 1", " Page 1", " Page 2", " Page 2"};
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(pages[i].find("Experiment Results"), std::string::npos);
    EXPECT_NE(pages[i].find("Cust01"), std::string::npos) << pages[i].substr(0, 600);
    EXPECT_NE(pages[i].find(footers[i]), std::string::npos);
    EXPECT_NE(pages[i].find("Arrabel 2.7.0 -- "), std::string::npos) << pages[i];
  }
  // The first sheet: gene to probe 2 value; the second: the rest.
  EXPECT_NE(pages[0].find("Raw"), std::string::npos);
  EXPECT_NE(pages[0].find("G1-1 "), std::string::npos);
  EXPECT_NE(pages[0].find("7051:B07"), std::string::npos);  // the well without a gene
  EXPECT_NE(pages[0].find("-49.0"), std::string::npos);     // element 1: DiffExpr -490
  EXPECT_NE(pages[0].find("K7001"), std::string::npos);
  EXPECT_EQ(pages[0].find("S/B"), std::string::npos);
  EXPECT_NE(pages[1].find("S/B"), std::string::npos);
  EXPECT_NE(pages[1].find("A%"), std::string::npos);
  EXPECT_NE(pages[1].find("2.1"), std::string::npos);  // element 1: P1STB 21
  EXPECT_EQ(pages[1].find("G1-1 "), std::string::npos);
  // Both pictures of each element and its graphic, and the banner, on the
  // first sheet; the second has only the banner.
  const auto images = PdfImagesPerPage(pdf_, 4);
  const int firstPage = Count(pages[0], "Liver");
  EXPECT_GT(firstPage, 40);
  EXPECT_EQ(images[0], 1 + 3 * firstPage);
  EXPECT_EQ(images[1], 1);
  EXPECT_EQ(images[2], 1 + 3 * (96 - firstPage));
  // The banner, the same on every sheet, is stored once; the elements'
  // pictures, each unlike the one before it here, each in its own.
  const PdfPictureObjects banner = PdfPicturesOfSize(pdf_, 480, 64);
  EXPECT_EQ(banner.drawn, 4);
  EXPECT_EQ(banner.objects.size(), 1u);
  const PdfPictureObjects elements = PdfPicturesOfSize(pdf_, 9, 9);
  EXPECT_EQ(elements.drawn, 2 * 96);
  EXPECT_EQ(static_cast<int>(elements.objects.size()), elements.drawn);
  EXPECT_EQ(tessaly::IsDatabaseOpen(), false);
  // Its session was given back: the next one is the same number again.
  const int session = spotline::OpenParSession();
  EXPECT_EQ(session, 1);
  spotline::CloseParSession(session);
  KeepPage(pdf_, 1, "print_reports_element_page");
}

TEST_F(ElementPrintout, BalancedValuesAndSixColumnsSpreadOverThePage) {
  SetDisplay(kFirstPlate, "11100011010000");
  StatusRecorder status;
  tessaly::ImageHostCallback(5, 1);
  const auto& c = tessaly::PrintColumns();
  const float spare = 7.35f - (1.2f + 0.5f + 1.2f + 1.2f + 0.65f + 0.625f);
  EXPECT_NEAR(c[0].Factor, (1.2f + 4 * spare / 6) / 1.2f, 1e-5);
  EXPECT_NEAR(c[2].Factor, (1.2f + spare / 6) / 1.2f, 1e-5);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Page 1", "Page 2"}));
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("Bal"), std::string::npos);
  EXPECT_EQ(pages[0].find("Raw"), std::string::npos);
  EXPECT_NE(pages[0].find("-39.0"), std::string::npos);  // element 1: CalibDiffExpr -390
  EXPECT_NE(pages[0].find("3001"), std::string::npos);   // its balanced probe 2 value
  EXPECT_EQ(pages[0].find("2001"), std::string::npos);
  EXPECT_NE(pages[1].find(" Page 2"), std::string::npos);
  EXPECT_EQ(PdfImagesPerPage(pdf_, 2)[0], 1);  // no picture columns: only the banner
}

// The gene of each printed page's first row.
std::vector<std::string> FirstGenes(const std::vector<std::string>& pages) {
  std::vector<std::string> genes;
  for (const std::string& p : pages) {
    const size_t at = p.find("\nG");
    std::string gene;
    if (at != std::string::npos) {
      size_t i = at + 1;
      while (i < p.size() && !std::isspace(static_cast<unsigned char>(p[i]))) gene += p[i++];
    }
    genes.push_back(gene);
  }
  return genes;
}

TEST_F(ElementPrintout, AStartPageOfThreePrintsTheElementsOfThatPageUnderItsNumber) {
  SetDisplay(kThreePlates, "11100011100000");
  tessaly::ImageHostCallback(5, 0);
  const auto all = PdfPages(pdf_);
  ASSERT_GE(all.size(), 5u);
  const auto allGenes = FirstGenes(all);

  Answer().from = 3;
  Answer().to = 4;
  StatusRecorder status;
  tessaly::ImageHostCallback(5, 0);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Page 3", "Page 4"}));
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find(" Page 3"), std::string::npos);
  EXPECT_NE(pages[1].find(" Page 4"), std::string::npos);
  const auto genes = FirstGenes(pages);
  EXPECT_EQ(genes[0], allGenes[2]);
  EXPECT_EQ(genes[1], allGenes[3]);
  EXPECT_EQ(pages[0], all[2]);
  EXPECT_EQ(pages[1], all[3]);
}

TEST_F(ElementPrintout, AMissingParFileCancelsThePrintoutAfterItsFirstRow) {
  SetDisplay(kFirstPlate, "11111111111111");
  fs::rename(root_ / "Analysis" / "K7001.par", root_ / "Analysis" / "K7001.moved");
  {
    BoxScript boxes;
    boxes.Expect("Error getting element picture for element display printout: Could not load ");
    tessaly::ImageHostCallback(5, 0);
  }
  fs::rename(root_ / "Analysis" / "K7001.moved", root_ / "Analysis" / "K7001.par");
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(PdfImagesPerPage(pdf_, 1)[0], 1);
}

TEST_F(ElementPrintout, ElementPicturesLargerThanTheirBufferAreRefusedRowByRow) {
  SetDisplay("KIV.NumericID = 7002", "11111111111111");
  {
    BoxScript boxes;
    for (int row = 0; row < 3; ++row)
      boxes.Expect(
          "Error getting element picture for element display printout: Error retrieving element images ");
    tessaly::ImageHostCallback(5, 0);
  }
  const auto pages = PdfPages(pdf_);
  ASSERT_EQ(pages.size(), 2u);  // not cancelled: both sheets of the page
  EXPECT_EQ(PdfImagesPerPage(pdf_, 2)[0], 1);
}

}  // namespace
}  // namespace reports
