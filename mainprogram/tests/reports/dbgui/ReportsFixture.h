#pragma once
// A slide on a batch of nine plates of 96 wells, every well one element of
// its .par file (written by the analysis program), the element display's
// query set on it, and both printouts printing into a PDF file that is read
// back with pdftotext and pdfimages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/Options.h"
#include "elementdisplay/image/Query.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/PrintColumns.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/PrintReports.h"
#include "mainprogram/Session.h"
#include "mainprogram/tests/reports/SlidePar.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/PageDevice.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace reports {

namespace fs = std::filesystem;

inline constexpr int kSlide = 7001;
inline constexpr int kPlates = 9;
inline constexpr int kAcross = 36, kDown = 24;  // 864 elements

// Gene "G<plate>-<well>" in every well except plate 1's B07; element 2 of
// plate 5's well C06 (well 30) is missing from the slide.
inline void Seed() {
  ASSERT_EQ(arrabel::testing::Psql(R"(
    SET search_path TO cust01, compat;
    DELETE FROM tblElement WHERE KivID IN (7001, 7002); DELETE FROM tblKIV WHERE NumericID IN (7001, 7002);
    DELETE FROM tblBatchDtls WHERE BatchID = 70; DELETE FROM tblWell WHERE PlateID BETWEEN 7051 AND 7059;
    DELETE FROM tblPlate WHERE NumericID BETWEEN 7051 AND 7059; DELETE FROM tblProbe WHERE NumericID IN (7011, 7012);
    DELETE FROM tblGene WHERE NumericID BETWEEN 8000 AND 9999;
    INSERT INTO tblKIV (NumericID, Barcode, Probe1ID, Probe2ID, BatchID, FabDate, HybDate, ScanDate, MinSTB,
                        MinCoverage, CalibCoeff)
      VALUES (7001, 'K7001', 7011, 7012, 70, '2001-03-07', '2001-03-12', '2001-03-14', 2.5, 30, 1.0);
    INSERT INTO tblProbe (NumericID, Name, Barcode) VALUES (7011, 'Liver', 'PB11'), (7012, 'Kidney', 'PB12');
    INSERT INTO tblPlate (NumericID, Name, Barcode)
      SELECT 7050 + p, 'Plate ' || p, 'PL700' || p FROM generate_series(1, 9) p;
    INSERT INTO tblBatchDtls (BatchID, PlateID, PlateIndex) SELECT 70, 7050 + p, p - 1 FROM generate_series(1, 9) p;
    INSERT INTO tblGene (NumericID, Name)
      SELECT 8000 + (p - 1) * 96 + w, 'G' || p || '-' || w FROM generate_series(1, 9) p, generate_series(1, 96) w;
    INSERT INTO tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol)
      SELECT 7050 + p, w, CASE WHEN p = 1 AND w = 19 THEN NULL ELSE 8000 + (p - 1) * 96 + w END,
             chr(64 + (w - 1) / 12 + 1), (w - 1) % 12 + 1
      FROM generate_series(1, 9) p, generate_series(1, 96) w;
    INSERT INTO tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal,
                            P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)
      SELECT 7001, (p - 1) * 96 + w, 7050 + p, p - 1, w, 1000 + w, 20 + w, 50 + w, 2000 + w, 3000 + w, 37, 60,
             10 * w - 500, 10 * w - 400, 2, 1
      FROM generate_series(1, 9) p, generate_series(1, 96) w WHERE NOT (p = 5 AND w = 30);
    INSERT INTO tblKIV (NumericID, Barcode, Probe1ID, Probe2ID, BatchID) VALUES (7002, 'K7002', 7011, 7012, 70);
    INSERT INTO tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal,
                            P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)
      SELECT 7002, w, 7051, 0, w, 1000, 20, 50, 2000, 3000, 37, 60, 10, 10, 2, 1 FROM generate_series(1, 3) w;
    DELETE FROM KIVConfig.tblSortOrderDtls; DELETE FROM KIVConfig.tblSortOrder;
    INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series)
      VALUES (1, 'Element Location', 1, 0, '0');
    INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder)
      VALUES (1, 1, 'Element.Location', 'ASC');
  )"),
            0);
  image::ForgetSortOrders();
}

// The print dialog answered as the user would: OK, with a page range or
// all pages; an optional page size for a printer of its own.
struct DialogAnswer {
  int from = 0, to = 0;
  QSizeF pageInches;  // empty: the PDF output file's Letter page
  std::string pdf;
};
inline DialogAnswer& Answer() {
  static DialogAnswer a;
  return a;
}
inline int AnswerDialog(QPrintDialog& dialog) {
  const DialogAnswer& a = Answer();
  if (a.from > 0) {
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    dialog.setFromTo(a.from, a.to);
  }
  if (!a.pageInches.isEmpty()) {
    QPrinter* printer = dialog.printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(a.pdf));
    printer->setPageSize(QPageSize(a.pageInches, QPageSize::Inch));
    printer->setPageOrientation(QPageLayout::Portrait);
  }
  return QDialog::Accepted;
}

// Every text the print status window showed.
class StatusRecorder : public QObject {
 public:
  StatusRecorder() { qApp->installEventFilter(this); }
  ~StatusRecorder() override { qApp->removeEventFilter(this); }
  std::vector<std::string> texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* status = dynamic_cast<tessaly::PrintStatusWindow*>(watched))
        for (QLineEdit* edit : status->findChildren<QLineEdit*>())
          QObject::connect(edit, &QLineEdit::textChanged, this,
                           [this](const QString& t) { texts.push_back(t.toStdString()); });
    return false;
  }
};

// The text of each page.
inline std::vector<std::string> PdfPages(const fs::path& pdf) {
  const fs::path out = pdf.parent_path() / (pdf.stem().string() + ".txt");
  const std::string command = "pdftotext -layout '" + pdf.string() + "' '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> pages;
  std::string text = s.str();
  size_t start = 0, end;
  while ((end = text.find('\f', start)) != std::string::npos) {
    pages.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pages;
}

// The pictures drawn on each page (page numbers from 1).
inline std::vector<int> PdfImagesPerPage(const fs::path& pdf, int pages) {
  std::string text;
  const fs::path out = pdf.parent_path() / (pdf.stem().string() + ".images");
  const std::string command = "pdfimages -list '" + pdf.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  std::vector<int> counts(static_cast<size_t>(pages), 0);
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (++n > 2) {
      const int page = std::atoi(line.c_str());
      if (page >= 1 && page <= pages) ++counts[static_cast<size_t>(page - 1)];
    }
  return counts;
}

// The objects that hold the pictures of one size, against the times a
// picture of that size is drawn.
struct PdfPictureObjects {
  int drawn = 0;
  std::set<int> objects;
};

inline PdfPictureObjects PdfPicturesOfSize(const fs::path& pdf, int width, int height) {
  const fs::path out = pdf.parent_path() / (pdf.stem().string() + ".objects");
  const std::string command = "pdfimages -list '" + pdf.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  PdfPictureObjects found;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string page, num, type, w, h, colour, comp, bpc, enc, interp, object;
    if (n <= 2 || !(fields >> page >> num >> type >> w >> h >> colour >> comp >> bpc >> enc >> interp >> object))
      continue;
    if (std::atoi(w.c_str()) != width || std::atoi(h.c_str()) != height) continue;
    ++found.drawn;
    found.objects.insert(std::atoi(object.c_str()));
  }
  return found;
}

// One page rasterised into build/test-output for a person to look at.
inline void KeepPage(const fs::path& pdf, int page, const std::string& name) {
  const char* b = std::getenv("ARRABEL_BINARY_DIR");
  if (!b || !*b) return;
  const fs::path dir = fs::path(b) / "test-output";
  fs::create_directories(dir);
  const std::string command = "pdftoppm -r 60 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " -png -singlefile '" + pdf.string() + "' '" + (dir / name).string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(fs::exists(dir / (name + ".png")));
}

inline int Count(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

class ReportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string& user = arrabel::testing::TheServer().user;
    ledgerin::SetDatabaseAccount(user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    tessaly::ConfigureDatabase(arrabel::testing::Dsn());
    root_ = platform::TempDirectory() / "print-reports";
    fs::remove_all(root_);
    fs::create_directories(root_ / "Analysis");
    fs::create_directories(root_ / "Export");
    // Element l of the slide: plate (l - 1) / 96, well (l - 1) % 96 + 1.
    ASSERT_TRUE(WriteSlidePar(root_ / "Analysis" / "K7001.par", kAcross, kDown));
    // Elements of 31 x 31 pixels: more than a picture buffer holds.
    ASSERT_TRUE(WriteSlidePar(root_ / "Analysis" / "K7002.par", 2, 2, 31));
    image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", user.c_str(), "", root_.c_str());
    Seed();
    tessaly::InstallReportPrintouts();
  }

  void SetUp() override {
    // The column table as the program builds it: a printout of few columns
    // leaves its widened columns' factors to the next one.
    tessaly::BuildPrintColumns();
    tessaly::SetCurrentDatabase(1, "Cust01", "01", root_.string());
    out_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(out_);
    fs::create_directories(out_);
    pdf_ = out_ / "out.pdf";
    platform::ui::SetPageOutputFile(pdf_.string());
    Answer() = DialogAnswer{};
    previous_ = tessaly::SetPrintDialogRunner(&AnswerDialog);
  }
  void TearDown() override {
    tessaly::SetPrintDialogRunner(previous_);
    platform::ui::SetPageOutputFile("");
    std::error_code ec;
    fs::current_path(platform::TempDirectory(), ec);
    if (tessaly::IsDatabaseOpen()) tessaly::CloseDatabase();
  }

  // The element display's query over the slide's elements of the first
  // plates, with the printed-column setting of the display's options.
  static void SetDisplay(const std::string& condition, const std::string& printed) {
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, image::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, "Printing Column Options", printed);
    image::LoadPrintedColumns();
    image::InitializeElementDisplay(condition.c_str(), 2, 0, 0);
    image::OptimizeElementDisplayQuery(1, 2);
  }

  static fs::path root_;
  fs::path out_, pdf_;
  tessaly::PrintDialogRunner previous_ = nullptr;
};

inline fs::path ReportsTest::root_;

}  // namespace reports
