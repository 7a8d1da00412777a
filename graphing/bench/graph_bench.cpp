// What the graph window costs beside the plainest work of the same kind in
// the same run, on a slide of 31,999 elements loaded by COPY:
//  - Update (the query, the retrieval loop and the first draw of the
//    Cy3/Cy5 graph, rendered) against a plain ODBC fetch loop of the same
//    statement, translated and connected for (by the driver manager) before
//    its clock;
//  - a redraw with two selection rectangles, three highlighted gene groups
//    and the expression filter set against a bare QPainter::drawPoints of
//    the same shown points, with the same pens, into an image of the plot
//    area's size.
// The median of each turn's own ratio over alternating turns (both sides of
// a turn meet the same load); exits 77 on a busy machine.

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysislib/bench/Libpq.h"
#include "dialogmanager/Hostrel.h"
#include "graphing/Plotwell.h"
#include "graphing/plotwell/GraphDlg.h"
#include "graphing/plotwell/Library.h"
#include "navigator/bench/NavigatorBench.h"
#include "platform/core/Paths.h"
#include "platform/ui/HostFrames.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

using navigator::bench::Clock;
using navigator::bench::Since;

constexpr int kElements = 31999;
constexpr int kRounds = 15;
// Measured over 3 runs: 0.98 to 1.3; the limit is a quarter past the worst.
constexpr double kUpdateLimit = 1.6;
// Measured over 3 runs: 0.41 to 0.48; the limit is a quarter past the worst.
constexpr double kRedrawLimit = 0.61;

bool LoadSlide() {
  PGconn* pg = spotline::bench::ConnectToTestDatabase();
  if (PQstatus(pg) != CONNECTION_OK) {
    std::printf("%s", PQerrorMessage(pg));
    PQfinish(pg);
    return false;
  }
  bool ok = spotline::bench::Exec(
      pg,
      "INSERT INTO cust01.tblProbe (NumericID, Name, Barcode) VALUES (1, 'Liver', 'PB1'), (2, 'Kidney', 'PB2');"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Class) VALUES (1, 'PL1', 0);"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID) VALUES (1, 'K1', 1, 2);"
      "INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (1, 'A', 7, 0), (2, 'B', 7, 0),"
      " (3, 'C', 7, 0)");
  std::string wells, genes, elements, members;
  for (int l = 1; l <= kElements; ++l) {
    const std::string s = std::to_string(l);
    wells += "1\t" + s + "\t" + s + "\n";
    genes += s + "\tGene " + s + "\n";
    elements += "1\t" + s + "\t1\t" + s + "\t" + std::to_string(100 + (l * 37) % 60000) + "\t" +
                std::to_string(100 + (l * 91) % 60000) + "\t" + std::to_string(100 + (l * 53) % 60000) + "\t" +
                std::to_string((l * 17) % 2001 - 1000) + "\t" + std::to_string((l * 29) % 2001 - 1000) + "\n";
    if (l % 7 < 3) members += std::to_string(l % 7 + 1) + "\t" + s + "\n";
  }
  ok = ok && spotline::bench::Exec(pg, "COPY cust01.tblWell (PlateID, WellID, GeneID) FROM STDIN", PGRES_COPY_IN) &&
       spotline::bench::PutCopy(pg, wells);
  ok = ok && spotline::bench::Exec(pg, "COPY cust01.tblGene (NumericID, Name) FROM STDIN", PGRES_COPY_IN) &&
       spotline::bench::PutCopy(pg, genes);
  ok = ok &&
       spotline::bench::Exec(pg,
                             "COPY cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P2Signal, "
                             "P2CalibSignal, DiffExpr, CalibDiffExpr) FROM STDIN",
                             PGRES_COPY_IN) &&
       spotline::bench::PutCopy(pg, elements);
  ok = ok &&
       spotline::bench::Exec(pg, "COPY cust01.tblGeneGroupDtls (GeneGroupID, GeneID) FROM STDIN", PGRES_COPY_IN) &&
       spotline::bench::PutCopy(pg, members);
  ok = ok && spotline::bench::Exec(pg, "ANALYZE");
  PQfinish(pg);
  return ok;
}

// The shown points of every painted set, in the view's scene coordinates,
// drawn with the view's pens into an image of the plot area's size.
double BareDrawPoints(const plotwell::GraphView& view) {
  plotwell::AxisMap xm, ym;
  if (!view.XMap(xm) || !view.YMap(ym)) return -1;
  const QRectF area = view.PlotArea();
  std::vector<std::vector<QPointF>> shown(view.sets.size());
  for (std::size_t s = 0; s < view.sets.size(); ++s)
    for (std::size_t i = 0; i < view.sets[s].points.size(); ++i) {
      if ((*view.attributes)[static_cast<int>(s)][i] != 0) continue;
      double px, py;
      xm.ToPixel(view.sets[s].points[i].x(), px);
      ym.ToPixel(view.sets[s].points[i].y(), py);
      shown[s].emplace_back(px - area.left(), py - area.top());
    }
  QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  const auto t0 = Clock::now();
  image.fill(Qt::white);
  QPainter painter(&image);
  for (std::size_t s = 0; s < shown.size(); ++s) {
    painter.setPen(plotwell::PointPen(view.sets[s]));
    painter.drawPoints(shown[s].data(), static_cast<int>(shown[s].size()));
  }
  painter.end();
  return Since(t0);
}

double Redraw(plotwell::GraphView& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  const auto t0 = Clock::now();
  image.fill(Qt::white);
  QPainter painter(&image);
  view.render(&painter);
  painter.end();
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
    navigator::bench::LogOnToCust01();
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1200, 800);
    platform::ui::HostFrames host(area);
    platform::ui::InstallHostFrames(&host);
    static hostrel::NewFrameProc n = platform::ui::HostNewFrame;
    static hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
    static hostrel::SetChildProc c = platform::ui::HostSetChild;
    static hostrel::SetIconProc i = platform::ui::HostSetIcon;
    hostrel::InitDialogManager(&n, &d, &c, &i);
    main.show();

    bool ok = LoadSlide();
    plotwell::InitializeGraphDisplay(arrabel::testing::Dsn().c_str(), "Cust01",
                                     arrabel::testing::TheServer().user.c_str(), "", "/nowhere", "Kiv.NumericID = 1", 1,
                                     0);
    plotwell::OptimizeGraphQuery(0x1, 1);
    plotwell::ShowGraphDisplay();  // the unmeasured first Update
    auto* window = dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot));
    ok = ok && window && window->Rows() == kElements;
    // The graph's statement in the server's language before any clock.
    const std::string statement = arrabel::testing::ServerText(plotwell::GraphStatement());

    double update = 0, fetch = 0, updateRatio = 0;
    ok = ok && arrabel::testing::AlternatingRatio(
                   kRounds,
                   [&] {
                     const auto t0 = Clock::now();
                     if (!window->Update() || window->Rows() != kElements) return -1.0;
                     window->View()->grab();
                     return Since(t0);
                   },
                   [&] {
                     const arrabel::testing::PlainConnection dbc;
                     const auto t0 = Clock::now();
                     if (!dbc || navigator::bench::PlainFetch(dbc.get(), statement, 8) != kElements) return -1.0;
                     return Since(t0);
                   },
                   update, fetch, updateRatio);

    double redraw = 0, bare = 0, redrawRatio = 0;
    if (ok) {
      window->SetCurSel(plotwell::IDC_GRAPH_STYLE, 1);
      window->ChooseStyle(plotwell::kScatter);
      for (long group = 1; group <= 3; ++group) ok = ok && window->HighlightGroup(group, 10 + group, 0) > 0;
      window->SetRange(-50, 50);
      window->AddRectangleInData(10000, 10000, 30000, 30000);
      window->AddRectangleInData(40000, 5000, 55000, 20000);
      ok = ok && window->Marks().sets == 4 && window->Rectangles().size() == 2;
      ok = ok && arrabel::testing::AlternatingRatio(
                     kRounds, [&] { return Redraw(*window->View()); }, [&] { return BareDrawPoints(*window->View()); },
                     redraw, bare, redrawRatio);
    }

    if (!ok) {
      std::printf("the benchmark's runs did not complete\n");
    } else {
      std::printf("Update of %d elements: %.1f ms, plain fetch %.1f ms: %.2f times (limit %.1f)\n", kElements, update,
                  fetch, updateRatio, kUpdateLimit);
      std::printf(
          "redraw with rectangles, groups and filter: %.1f ms, bare drawPoints %.1f ms: %.2f times (limit %.1f)\n",
          redraw, bare, redrawRatio, kRedrawLimit);
      const bool updateHolds = arrabel::testing::AtMost("graph Update, times a plain fetch", updateRatio, kUpdateLimit);
      const bool redrawHolds = arrabel::testing::AtMost("redraw, times bare drawPoints", redrawRatio, kRedrawLimit);
      result = updateHolds && redrawHolds ? 0 : 1;
    }
    hostrel::KillOpenDlgs();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::ui::InstallHostFrames(nullptr);
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
