// What the element display printout of 20,000 elements with all fourteen
// columns costs beside the same work done bare in the same run: a plain
// ODBC fetch of the same 22-column query (translated and connected for by
// the driver manager before the clock), the same pictures read from the .par
// file by a plain reader (analysislib/bench/PlainPar.h), and the same texts
// and pictures drawn with a bare QPainter on a QPdfWriter of the same page,
// 53 rows a page (as many as the printout fits) on two sheets under the same
// banner, headings, rule and footer. The element graphic is the printout's
// own drawing of it (GetElementGraphicDIB), the only code of the system
// left in the bare loop. A picture unchanged from the last of its size is
// drawn as the same image, as the printout draws it, so both documents
// store the same pictures. Medians of alternating turns; exits 77 on a busy
// machine.
#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/PlainPar.h"
#include "common/Ledgerin.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/Options.h"
#include "elementdisplay/image/Query.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/ElementList.h"
#include "mainprogram/ElementPrintout.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/PrintReports.h"
#include "mainprogram/Session.h"
#include "mainprogram/tests/reports/SlidePar.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/PageDevice.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;
namespace odbc = platform::odbc;
using Clock = std::chrono::steady_clock;

constexpr int kAcross = 200, kDown = 100;  // 20,000 elements
constexpr int kElements = kAcross * kDown;
// Measured over 3 runs: 1.5 to 1.7; the limit is a quarter past the worst.
constexpr double kLimit = 2.2;
constexpr int kRounds = 3;

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

const char* kFixture = R"(
SET search_path TO cust01, compat;
INSERT INTO tblKIV (NumericID, Barcode, Probe1ID, Probe2ID, BatchID) VALUES (7001, 'K7001', 7011, 7012, 70);
INSERT INTO tblProbe (NumericID, Name, Barcode) VALUES (7011, 'Liver', 'PB11'), (7012, 'Kidney', 'PB12');
INSERT INTO tblPlate (NumericID, Name, Barcode) SELECT 7000 + p, 'Plate ' || p, 'PL' || p FROM generate_series(1, 209) p;
INSERT INTO tblGene (NumericID, Name) SELECT g, 'Gene ' || g FROM generate_series(1, 20064) g;
INSERT INTO tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol)
  SELECT 7000 + p, w, (p - 1) * 96 + w, chr(64 + (w - 1) / 12 + 1), (w - 1) % 12 + 1
  FROM generate_series(1, 209) p, generate_series(1, 96) w;
INSERT INTO tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal,
                        P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)
  SELECT 7001, l, 7000 + (l - 1) / 96 + 1, (l - 1) / 96, (l - 1) % 96 + 1, 1000 + l % 5000, 20 + l % 50, 50 + l % 50,
         2000 + l % 7000, 3000 + l % 7000, 37, 60, (l % 1000) - 500, (l % 900) - 400, 2, 1
  FROM generate_series(1, 20000) l;
DELETE FROM KIVConfig.tblSortOrderDtls; DELETE FROM KIVConfig.tblSortOrder;
INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES (1, 'Element Location', 1, 0, '0');
INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder)
  VALUES (1, 1, 'Element.Location', 'ASC');
ANALYZE;
)";

int Accept(QPrintDialog&) {
  return QDialog::Accepted;
}

std::string ColumnText(SQLHSTMT stmt, int column) {
  char buffer[256];
  SQLLEN indicator = 0;
  if (!SQL_SUCCEEDED(
          SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer, sizeof buffer, &indicator)) ||
      indicator < 0)
    return "";
  return std::string(buffer);
}

// The bare loop: the same query fetched, the same pictures read, the same
// texts and pictures drawn, 53 rows a page on two sheets.
double BareLoop(const std::string& sql, const fs::path& pdf, const std::string& parFile, int& rows) {
  // Translated, connected, the .par file opened and the heat colours taken
  // before the clock.
  const std::string plainSql = arrabel::testing::ServerText(sql);
  const arrabel::testing::PlainConnection dbc;
  plainpar::File par(parFile);
  if (!dbc || !par) return -1;
  const QList<QRgb> heat = plainpar::Colours(spotline::GetLutHeat());
  const std::size_t plane = static_cast<std::size_t>(par.width()) * par.height();
  std::vector<std::uint8_t> codes;
  const auto t0 = Clock::now();
  const arrabel::testing::PlainStatement stmt(dbc.get());
  if (!stmt || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), plainSql))) return -1;
  QPdfWriter writer(QString::fromStdString(pdf.string()));
  writer.setResolution(1200);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&writer);
  QFont font(QString::fromStdString(platform::ui::MapFontFamily("Times New Roman")));
  font.setPixelSize(167);
  p.setFont(font);
  std::vector<std::uint8_t> graphic;
  struct Row {
    std::vector<std::string> texts;
    QImage pictures[3];
  };
  std::vector<Row> page;
  // As a printout does, a picture of a size whose last one had the same
  // bits is that same image, stored in the document once.
  std::map<std::array<std::int32_t, 3>, std::pair<std::vector<std::uint8_t>, QImage>> last;
  // The spot pictures (both of one size) the same way, by their codes.
  std::vector<std::uint8_t> lastCodes;
  QImage lastSpot;
  auto spot = [&](const std::uint8_t* planeCodes) {
    if (lastCodes.size() != plane || !std::equal(lastCodes.begin(), lastCodes.end(), planeCodes)) {
      lastCodes.assign(planeCodes, planeCodes + plane);
      lastSpot = plainpar::TrueColourPicture(planeCodes, par.width(), par.height(), heat);
    }
    return lastSpot;
  };
  auto image = [&](const std::vector<std::uint8_t>& dib) {
    auto& [bits, picture] =
        last[{tessaly::GetDIBLong(dib, 4), tessaly::GetDIBLong(dib, 8), tessaly::GetDIBInteger(dib, 14)}];
    if (bits != dib) {
      bits = dib;
      picture = tessaly::ImageFromDIB(dib);
    }
    return picture;
  };
  const int rowHeight = 190, top = 1800;
  // Each sheet's banner, title, database name, two heading lines, rule and
  // footer, as the printout draws them.
  QImage banner(480, 64, QImage::Format_RGB32);
  banner.fill(Qt::white);
  const std::vector<const char*> headings[2][2] = {
      {{"Gene", "Raw", "Probe 1", "", "", "", "Probe 2", "KIV"}, {"Name", "Exp", "Name", "P1", "", "P2", "Name", "ID"}},
      {{"Probe1", "Probe2", "Probe1", "Probe2"}, {"Value", "Value", "S/B", "A%", "S/B", "A%"}}};
  bool firstSheet = true;
  auto sheet = [&](int firstText, int texts, bool pictures) {
    if (!firstSheet) writer.newPage();
    firstSheet = false;
    p.drawImage(QRectF(4538, 600, 5062, 675), banner);
    p.drawText(QRect(750, 600, 8000, 300), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Experiment Results"));
    p.drawText(QRect(750, 1000, 8000, 300), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Cust01"));
    for (int line = 0; line < 2; ++line) {
      int x = 750;
      for (const char* heading : headings[pictures ? 0 : 1][line]) {
        p.drawText(QRect(x, 1400 + line * 190, 700, rowHeight), Qt::AlignLeft | Qt::AlignBottom, QString(heading));
        x += 700;
      }
    }
    p.drawLine(750, top - 10, 9450, top - 10);
    p.drawText(QRect(750, 12400, 4000, 190), Qt::AlignLeft, QStringLiteral("Arrabel 2.7.0 --  16 Dec 2026"));
    p.drawText(QRect(4750, 12400, 4000, 190), Qt::AlignRight, QStringLiteral(" Page 1"));
    for (size_t r = 0; r < page.size(); ++r) {
      const int y = top + static_cast<int>(r) * rowHeight;
      for (int t = 0; t < texts; ++t)
        p.drawText(QRect(750 + t * 700, y, 700, rowHeight), Qt::AlignLeft | Qt::AlignBottom,
                   QString::fromStdString(page[r].texts[static_cast<size_t>(firstText + t)]));
      if (pictures)
        for (int k = 0; k < 3; ++k)
          p.drawImage(QRectF(4000 + k * 500, y, k == 2 ? 900 : 190, 190), page[r].pictures[k]);
    }
  };
  rows = 0;
  for (;;) {
    const bool more = SQL_SUCCEEDED(SQLFetch(stmt.get()));
    if (more) {
      Row row;
      for (int c = 1; c <= 22; ++c) row.texts.push_back(ColumnText(stmt.get(), c));
      const int location = std::atoi(row.texts[2].c_str());
      if (!par.Read(location - 1, codes)) return -1;
      row.pictures[0] = spot(codes.data());
      row.pictures[1] = spot(codes.data() + plane);
      tessaly::GetElementGraphicDIB(tessaly::ElementGraphicRecord{std::atoi(row.texts[5].c_str()),
                                                                  std::atoi(row.texts[9].c_str()), 1.5f, nullptr},
                                    graphic);
      row.pictures[2] = image(graphic);
      page.push_back(std::move(row));
      ++rows;
    }
    if (page.size() == 53 || (!more && !page.empty())) {
      sheet(0, 8, true);   // gene to probe 2 value
      sheet(8, 4, false);  // the signal-to-background and coverage columns
      page.clear();
    }
    if (!more) break;
  }
  p.end();
  return Since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  {
    const fs::path root = platform::TempDirectory() / "element-print-bench";
    fs::remove_all(root);
    fs::create_directories(root / "Analysis");
    fs::create_directories(root / "Export");
    if (!reports::WriteSlidePar(root / "Analysis" / "K7001.par", kAcross, kDown) ||
        arrabel::testing::Psql(kFixture) != 0) {
      std::fprintf(stderr, "fixture failed\n");
      return 1;
    }
    const std::string& user = arrabel::testing::TheServer().user;
    ledgerin::SetDatabaseAccount(user, "");
    ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
    tessaly::ConfigureDatabase(arrabel::testing::Dsn());
    tessaly::SetCurrentDatabase(1, "Cust01", "01", root.string());
    image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", user.c_str(), "", root.c_str());
    image::ForgetSortOrders();
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, image::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, "Printing Column Options", "11111111111111");
    image::LoadPrintedColumns();
    image::InitializeElementDisplay("KIV.NumericID = 7001", 2, 0, 0);
    image::OptimizeElementDisplayQuery(1, 2);
    tessaly::InstallReportPrintouts();
    tessaly::SetPrintDialogRunner(&Accept);
    const std::string sql = tessaly::clsElementList::SelectText() + tessaly::BuildElementQueryText();
    const std::string parFile = (root / "Analysis" / "K7001.par").string();

    const fs::path printed = root / "printed.pdf", bare = root / "bare.pdf";
    int bareRows = 0;
    double printout = 0, loop = 0;
    const bool ok = arrabel::testing::AlternatingMedians(
        kRounds,
        [&] {
          platform::ui::SetPageOutputFile(printed.string());
          const auto t0 = Clock::now();
          tessaly::ImageHostCallback(5, 0);
          return fs::exists(printed) ? Since(t0) : -1.0;
        },
        [&] { return BareLoop(sql, bare, parFile, bareRows); }, printout, loop);
    if (!ok || bareRows != kElements) {
      std::fprintf(stderr, "a pass failed (%d rows bare)\n", bareRows);
    } else {
      const double ratio = printout / loop;
      std::printf("element printout of %d elements, 14 columns: %.2f s; bare loop %.2f s; ratio %.2f (limit %.1f)\n",
                  kElements, printout, loop, ratio, kLimit);
      std::printf("PDF sizes: printout %ju bytes, bare %ju bytes\n",
                  static_cast<std::uintmax_t>(fs::file_size(printed)),
                  static_cast<std::uintmax_t>(fs::file_size(bare)));
      result = arrabel::testing::AtMost("element printout, times the bare loop", ratio, kLimit) ? 0 : 1;
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
