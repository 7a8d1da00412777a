// The location map of a slide of 50,000 elements and the plate report of a
// 384-well plate, each against the plainest work that shows the same, in
// alternating rounds:
//  - toggling a filter (recolour and repaint) within its limit times a bare QPainter
//    loop filling the same squares;
//  - opening the map within its limit times a plain ODBC fetch of its rows plus
//    that loop;
//  - painting the plate's 768 pictures within its limit times a plain reader of
//    them from the .par file (analysislib/bench/PlainPar.h, the file opened
//    before the clock) plus a bare loop drawing them.
// The plain fetch runs on a connection of the driver manager's own.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Libpq.h"
#include "analysislib/bench/PlainPar.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/bench/Slides.h"
#include "elementdisplay/bench/Windows.h"
#include "elementdisplay/image/ElementImage.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/LocationMap.h"
#include "elementdisplay/image/PlateReport.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

// Measured over 3 runs: 1.8 to 4.3; the limit is a quarter past the worst.
constexpr double kPaintLimit = 5.4;

// Measured over 3 runs: 1.2 to 1.4; the limit is a quarter past the worst.
constexpr double kOpenLimit = 1.8;

// Measured over 3 runs: 0.32 to 0.51; the limit is a quarter past the worst.
constexpr double kToggleLimit = 0.64;

namespace fs = std::filesystem;
using namespace elementbench;

constexpr int kMapElements = 50000, kSide = 112, kRounds = 9;

bool LoadMap() {
  return arrabel::testing::Psql(
             "INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (88, 'Bench');"
             "INSERT INTO cust01.tblBatch (NumericID, BatchTypeID, RowsOfArrays, ColsOfArrays, TipRows, TipCols,"
             " RowsPerArray, ColsPerArray) VALUES (8891, 88, 2, 2, 1, 1, 112, 112), (8892, 88, 1, 1, 1, 1, 20, 20);"
             "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, NumElements) VALUES (8881, 'M8881', 8891, 50000),"
             " (8882, 'P8882', 8892, 384);"
             "INSERT INTO cust01.tblPlate (NumericID, Barcode, NumWells, Class) VALUES (8861, 'PB', 384, 0);"
             "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (8892, 8861, 1);"
             "INSERT INTO cust01.tblWell (PlateID, WellID, PlateRow, PlateCol) SELECT 8861, w, chr(65 + (w - 1) / 24),"
             " (w - 1) % 24 + 1 FROM generate_series(1, 384) w;"
             "INSERT INTO cust01.tblElement (KivID, Location, Position, PlateID, WellID, CalibDiffExpr, Valid)"
             " SELECT 8881, l, l, 8861, 1 + l % 384, l % 60 - 30, (l % 13 <> 0)::int FROM generate_series(1, 50000) l;"
             "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID) SELECT 8882, w, 8861, 1, w"
             " FROM generate_series(1, 384) w;"
             "ANALYZE cust01.tblElement;") == 0;
}

// The squares of the map's elements, as the map places them.
std::vector<QRect> Squares() {
  std::vector<QRect> out;
  const int n = kSide * kSide;
  for (int p = 1; p <= kMapElements; ++p) {
    const int in = (p - 1) % n, array = (p - 1) / n;
    const int left = 40 + array % 2 * 255 + in % kSide * 5, top = 20 + array / 2 * 260 + in / kSide * 5;
    out.emplace_back(left, top, 4, 4);
  }
  return out;
}

void FillSquares(QImage& canvas, const std::vector<QRect>& squares, int pass) {
  QPainter p(&canvas);
  p.fillRect(canvas.rect(), Qt::white);
  for (std::size_t i = 0; i < squares.size(); ++i)
    p.fillRect(squares[i], QColor::fromRgb(static_cast<QRgb>(((i + static_cast<std::size_t>(pass)) % 3) * 0x303030)));
}

bool FetchRows(SQLHDBC dbc, const std::string& sql) {
  const arrabel::testing::PlainStatement st(dbc);
  if (!st || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), sql))) return false;
  long rows = 0;
  char buffer[64];
  SQLLEN length = 0;
  while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
    for (SQLUSMALLINT c = 1; c <= 5; ++c) SQLGetData(st.get(), c, SQL_C_CHAR, buffer, sizeof buffer, &length);
    ++rows;
  }
  return rows == kMapElements;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const fs::path root = platform::TempDirectory() / "element-map-bench";
  setenv("ARRABEL_ROOT", (root / "root").c_str(), 1);
  QApplication app(argc, argv);
  arrabel::testing::SetUpDatabase(argv[0]);
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  fs::remove_all(root / "Analysis");
  fs::create_directories(root / "Analysis");
  bool ok = LoadMap() && ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) == 1 &&
            WriteGridPar(root / "Analysis" / "P8882.par", 20, 20, 12);
  if (!ok) {
    std::printf("no data or no .par file\n");
    arrabel::testing::TearDownDatabase();
    return 1;
  }
  image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", server.user.c_str(), "", root.c_str());
  BenchHost host;

  const std::string tail =
      " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKiv Kiv  WHERE Kiv.NumericID = Element.KivID  AND "
      "KIV.NumericID = 8881";
  const std::string mapSql = shared::FormatSQL(
      "SELECT Element.KivID, Element.Location, Element.CalibDiffExpr, Element.Valid, "
      "Element.Position " +
          tail,
      "Cust01");
  const std::string plainMapSql = arrabel::testing::ServerText(mapSql);
  const arrabel::testing::PlainConnection plain;
  ok = ok && plain;
  const std::vector<QRect> squares = Squares();
  QImage canvas(605, 550, QImage::Format_RGB32);
  std::vector<double> opens, bareOpens, toggles, bareToggles, paints, barePaints;
  for (int round = 0; round < kRounds && ok; ++round) {
    auto viaMap = [&] {
      opens.push_back(Seconds([&] {
        ok = image::LocationDialog(tail.c_str(), nullptr) == 0 && ok;
        if (image::CLocationMapDlg* m = image::TheLocationMap()) m->View()->viewport()->repaint();
      }));
      image::CLocationMapDlg* m = image::TheLocationMap();
      ok = ok && m;
      if (!ok) return;
      toggles.push_back(Seconds([&] {
        ok = arrabel::testing::ClickOn(*m, image::CLocationMapDlg::kAccepted) && ok;
        m->View()->viewport()->repaint();
      }));
    };
    auto viaBare = [&] {
      bareOpens.push_back(Seconds([&] {
        ok = FetchRows(plain.get(), plainMapSql) && ok;
        FillSquares(canvas, squares, round);
      }));
      bareToggles.push_back(Seconds([&] { FillSquares(canvas, squares, round + 1); }));
    };
    if (round % 2) {
      viaBare();
      viaMap();
    } else {
      viaMap();
      viaBare();
    }
  }
  if (image::CLocationMapDlg* m = image::TheLocationMap()) hostrel::DestroyMDIFrame(m->FrameId());
  QApplication::processEvents();

  // The plate report's 768 pictures.
  ok = ok && image::PlateReport("C", "8882", "P8882", "", "1", "a", "b", "2", "c", "d", "", 1) == 1;
  auto* report = static_cast<image::CPlateReportDlg*>(hostrel::GetDlg(hostrel::PlateReportSlot));
  ok = ok && report;
  // The plate's .par file opened and the two colour tables taken before any
  // clock; the bare pass reads every picture again, as the report does.
  plainpar::File par(platform::ResolvePath(root.string() + "\\Analysis\\P8882.par").string());
  ok = ok && par;
  const QList<QRgb> colours[2] = {plainpar::Colours(spotline::GetLutHeat()),
                                  plainpar::Colours(spotline::GetLutPseudo())};
  std::vector<std::uint8_t> codes;
  QImage wells(700, 300, QImage::Format_RGB32);
  for (int round = 0; round < kRounds && ok; ++round) {
    auto viaReport = [&] {
      paints.push_back(Seconds([&] {
        // Every picture read again.
        ok = arrabel::testing::ClickOn(*report, image::CPlateReportDlg::kFalseColour) && ok;
        for (int g : {1, 2}) report->Grid(false, g)->repaint();
      }));
    };
    auto viaBare = [&] {
      barePaints.push_back(Seconds([&] {
        QPainter p(&wells);
        const std::size_t plane = static_cast<std::size_t>(par.width()) * par.height();
        for (int w = 0; w < 384; ++w)
          for (int ch : {1, 2}) {
            ok = par.Read(w, codes) && ok;
            if (!ok) return;
            p.drawImage(
                QRect(w % 24 * 13 + (ch - 1) * 330, w / 24 * 13, 12, 12),
                plainpar::Picture(codes.data() + (ch - 1) * plane, par.width(), par.height(), colours[round % 2]));
          }
      }));
    };
    if (round % 2) {
      viaBare();
      viaReport();
    } else {
      viaReport();
      viaBare();
    }
  }
  const long read = ok ? report->Grid(false, 1)->picturesRead + report->Grid(false, 2)->picturesRead : 0;
  if (report) hostrel::DestroyMDIFrame(report->FrameId());
  QApplication::processEvents();
  int result = 1;
  if (ok && read >= 768L * kRounds) {
    const double open = Median(opens), bareOpen = Median(bareOpens), toggle = Median(toggles),
                 bareToggle = Median(bareToggles), paint = Median(paints), barePaint = Median(barePaints);
    std::printf("filter toggled, recoloured and repainted: %.1f ms; bare loop %.1f ms: %.2f times\n", toggle * 1e3,
                bareToggle * 1e3, toggle / bareToggle);
    std::printf("map opened: %.1f ms; plain fetch and bare loop %.1f ms: %.2f times\n", open * 1e3, bareOpen * 1e3,
                open / bareOpen);
    std::printf("768 well pictures painted: %.1f ms; a plain .par reader and a bare loop %.1f ms: %.2f times\n",
                paint * 1e3, barePaint * 1e3, paint / barePaint);
    const bool toggleHolds =
        arrabel::testing::AtMost("filter toggled and repainted, times a bare loop", toggle / bareToggle, kToggleLimit);
    const bool openHolds =
        arrabel::testing::AtMost("map opened, times a plain fetch and bare loop", open / bareOpen, kOpenLimit);
    const bool paintHolds =
        arrabel::testing::AtMost("768 well pictures painted, times a bare loop", paint / barePaint, kPaintLimit);
    result = toggleHolds && openHolds && paintHolds ? 0 : 1;
  } else {
    std::printf("a pass failed (%ld pictures read)\n", read);
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
