// The element display window on ten slides of 50,000 elements with their
// .par files: Page Down to a page not yet read until its 21 rows are filled
// and painted (texts, 42 spot pictures, the graphics drawn by the host's
// callback), median of 100, within its limit times the plainest work that shows the
// same: the page statement prepared on a plain connection with bound
// buffers, the 42 pictures read from the slides' .par files (opened before
// the clock) by a plain reader (analysislib/bench/PlainPar.h) and a bare
// QPainter loop drawing the cells (box, frame, text), the pictures and the
// graphics. Alternating rounds.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Libpq.h"
#include "analysislib/bench/PlainPar.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogmanager/Pausewin.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/bench/Slides.h"
#include "elementdisplay/bench/Windows.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/ElementImage.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

// Measured over 3 runs: 1.6 to 2; the limit is a quarter past the worst.
constexpr double kLimit = 2.6;

namespace fs = std::filesystem;
using namespace elementbench;

// The grid written for each slide has kAcross * kDown places, so kPerSlide must divide by kAcross
// or the last locations would have no picture.
constexpr int kRounds = 100, kAcross = 250, kDown = kPerSlide / kAcross, kPitch = 8;

// The host's graphic of a row, drawn in the cell's paint event: two signal
// bars and the difference.
void DrawGraphic(QPainter& p, const QRect& r, std::int32_t ch1, std::int32_t ch2, float difference) {
  p.fillRect(r, QColor(192, 192, 192));
  // One pixel stands for 100 units of signal, clipped to the cell: 2500 gives a bar 25 pixels
  // wide, and anything past the cell's width stops at its edge.
  p.fillRect(r.x(), r.y() + 2, std::min(r.width(), ch1 / 100), 7, QColor(0, 160, 0));
  p.fillRect(r.x(), r.y() + 11, std::min(r.width(), ch2 / 100), 7, QColor(210, 0, 0));
  // The line starts at the top centre and leans by the difference in whole pixels. The cast drops
  // the fraction, so 1.5 leans one pixel.
  p.drawLine(r.x() + r.width() / 2, r.y(), r.x() + r.width() / 2 + static_cast<int>(difference), r.bottom());
}

// Answers code 3 by fetching the row's record and drawing into the widget it names. Qt lets a
// QPainter open on a widget just during that widget's paint event, so this must be called from
// there. Other codes return 0 untouched.
std::int32_t HostCallback(std::int32_t code, std::int32_t) {
  if (code != 3) return 0;
  image::ElementGraphicRecord r;
  image::PassElemGraphics(&r);
  auto* cell = static_cast<QWidget*>(r.window);
  QPainter p(cell);
  DrawGraphic(p, cell->rect(), r.channel1, r.channel2, r.difference);
  return 0;
}

// The plain path: the page statement, the 42 pictures and one painter over
// the same places.
class BarePage {
 public:
  // Copies the places of the cells from the live window in window coordinates, so the window must
  // already be shown and laid out. Nothing here keeps w. Later moves or resizes of the window are
  // not followed.
  explicit BarePage(image::CElementDisplayDlg* w)
      : canvas_(w->size(), QImage::Format_RGB32), colours_(plainpar::Colours(spotline::GetLutPseudo())) {
    for (int r = 0; r < image::kScreenRows; ++r) {
      image::CElementRow& row = w->ScreenRow(r);
      auto place = [w](QWidget* cell) { return QRect(cell->mapTo(w, QPoint(0, 0)), cell->size()); };
      for (int c = 0; c < image::kRowCells; ++c) texts_.push_back(place(row.cells[static_cast<std::size_t>(c)]));
      pictures_.push_back(place(row.probe1));
      pictures_.push_back(place(row.probe2));
      graphics_.push_back(place(row.graphic));
    }
  }
  // The statement prepared and every slide's .par file opened, before any
  // clock.
  bool Prepare(const std::string& sql, const fs::path& analysis, int firstSlide, int slides) {
    // Run draws its texts from Cells(), so the statement is told to keep them before it is
    // prepared.
    statement_.KeepCells();
    for (int s = 0; s < slides; ++s) {
      auto file =
          std::make_unique<plainpar::File>((analysis / ("K" + std::to_string(firstSlide + s) + ".par")).string());
      if (!*file) return false;
      // Keyed by KivID, which is how Run looks up the file for a row.
      files_[firstSlide + s] = std::move(file);
    }
    return statement_.Prepare(sql);
  }

  // Expects a full page of kPageSize keys, though it draws the first kScreenRows of them. A short
  // result, an unknown slide or a failed picture read returns false, which ends the benchmark as
  // failed.
  bool Run(const std::vector<elements::ElementKey>& keys) {
    if (statement_.Run(keys) != image::kPageSize) return false;
    QPainter p(&canvas_);
    p.fillRect(canvas_.rect(), Qt::white);
    const std::vector<std::string>& cells = statement_.Cells();
    // Each cell as the window shows it: its box, its frame and its text.
    for (std::size_t t = 0; t < texts_.size(); ++t) {
      p.fillRect(texts_[t], Qt::white);
      p.setPen(Qt::gray);
      // A one-pixel pen draws a rectangle one pixel wider and taller than given, so a 12 x 12 cell
      // would be framed at 13 x 13 without the adjustment.
      p.drawRect(texts_[t].adjusted(0, 0, -1, -1));
      p.setPen(Qt::black);
      // The modulo wraps when there are more places than fetched cells. A place may therefore show
      // another column's text than the window does; what counts is that as many texts are drawn.
      p.drawText(texts_[t].adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromStdString(cells[t % cells.size()]));
    }
    for (int r = 0; r < image::kScreenRows; ++r) {
      const elements::ElementKey& k = keys[static_cast<std::size_t>(r)];
      const auto file = files_.find(k.KivID);
      // Locations count from 1 and the reader's pictures from 0: location 251 is picture 250, the
      // first of the grid's second row.
      if (file == files_.end() || !file->second->Read(k.Location - 1, codes_)) return false;
      const int width = file->second->width(), height = file->second->height();
      p.drawImage(pictures_[2 * static_cast<std::size_t>(r)],
                  plainpar::Picture(codes_.data(), width, height, colours_));
      // Read leaves both channels in codes_, one plane after the other, so the second picture
      // begins width * height bytes in.
      p.drawImage(pictures_[2 * static_cast<std::size_t>(r) + 1],
                  plainpar::Picture(codes_.data() + static_cast<std::size_t>(width) * height, width, height, colours_));
      // Made-up signals, not the row's own: location 4321 gives 5321 and a bar of 53 pixels,
      // beside a fixed one of 20.
      DrawGraphic(p, graphics_[static_cast<std::size_t>(r)], 1000 + k.Location % 5000, 2000, 1.5f);
    }
    return true;
  }

 private:
  BareStatement statement_;
  QImage canvas_;
  QList<QRgb> colours_;
  std::map<int, std::unique_ptr<plainpar::File>> files_;
  // Filled row by row: kRowCells texts, two pictures (row r has 2r and 2r + 1) and one graphic for
  // each screen row.
  std::vector<QRect> texts_, pictures_, graphics_;
  std::vector<std::uint8_t> codes_;
};

}  // namespace

int main(int argc, char** argv) {
  // Timings taken beside other load would say little, so a busy machine skips the run before
  // anything is set up.
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const fs::path root = platform::TempDirectory() / "element-window-bench";
  setenv("ARRABEL_ROOT", (root / "root").c_str(), 1);
  QApplication app(argc, argv);
  arrabel::testing::SetUpDatabase(argv[0]);
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  PGconn* pg = spotline::bench::ConnectToTestDatabase();
  fs::remove_all(root / "Analysis");
  fs::create_directories(root / "Analysis");
  // The order matters: loading needs a good connection, and the grid is written last. On failure
  // pg is still a valid object for PQerrorMessage and PQfinish.
  bool ok = PQstatus(pg) == CONNECTION_OK && Load(pg) &&
            ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) == 1 &&
            WriteGridPar(root / "Analysis" / "K8801.par", kAcross, kDown, kPitch);
  // Starts at 1 because the first slide's file was just written. The slides share the same
  // pictures, but each is read from its own file.
  for (int s = 1; ok && s < kSlides; ++s)
    ok = fs::copy_file(root / "Analysis" / "K8801.par",
                       root / "Analysis" / ("K" + std::to_string(kFirstSlide + s) + ".par"),
                       fs::copy_options::overwrite_existing);
  if (!ok) {
    std::printf("no data, no COPY connection or no .par file: %s\n", PQerrorMessage(pg));
    PQfinish(pg);
    arrabel::testing::TearDownDatabase();
    return 1;
  }
  image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", server.user.c_str(), "", root.c_str());
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  image::HostCallbackProc callback = &HostCallback;
  image::EstablishCallback(&callback);
  BenchHost host;

  // The lower bound below is a literal and must stay equal to kFirstSlide.
  const std::string last = std::to_string(kFirstSlide + kSlides - 1);
  image::InitializeElementDisplay(("KIV.NumericID BETWEEN 8801 AND " + last).c_str(), 2, 0, 0);
  image::OptimizeElementDisplayQuery(1, 2);
  ok = image::ShowElementDisplay(0) == 1;
  image::CElementDisplayDlg* w = image::TheElementDisplay();
  ok = ok && w;
  // The keys keep arriving after the window shows, so events are pumped while waiting, for at
  // least 60 seconds (12000 x 5 ms) before giving up.
  for (int t = 0; ok && t < 12000 && w->Pager().RowCount() < kElements; ++t) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pausewin::KillPausewin();
  if (ok) w->VerticalScroll(image::CElementDisplayDlg::kEndScroll);
  // A wait that ran out fails here, since the random pages below are drawn from the full set of
  // rows.
  ok = ok && w->RowCountShown() == kElements;

  std::unique_ptr<BarePage> bare;
  if (ok) {
    bare = std::make_unique<BarePage>(w);
    // Takes the SQL from the pager itself, so both paths run the same page statement.
    ok = bare->Prepare(w->Pager().PageStatementText(), root / "Analysis", kFirstSlide, kSlides);
  }
  // A fixed seed gives the same sequence of pages in every run.
  std::mt19937 random(68);
  const int pages = kElements / image::kPageSize - 1;
  std::set<int> seen;
  std::vector<double> windowTimes, bareTimes;
  long graphicPaints = 0;
  QRect rows;
  for (int r = 0; ok && r < image::kScreenRows; ++r) {
    image::CElementRow& row = w->ScreenRow(r);
    // rows starts as a null rectangle, and uniting that with a cell's place gives the place
    // itself.
    for (QWidget* cell :
         {static_cast<QWidget*>(row.probe1), static_cast<QWidget*>(row.probe2), static_cast<QWidget*>(row.graphic)})
      rows |= QRect(cell->mapTo(w, QPoint(0, 0)), cell->size());
    for (QWidget* cell : row.cells) rows |= QRect(cell->mapTo(w, QPoint(0, 0)), cell->size());
  }
  for (int round = 0; round < kRounds && ok; ++round) {
    // Page k is read by the Page Down alone: the rows before it lie on page k - 1.
    int k = 0;
    // A round leaves pages k - 1 and k read, so neighbours of an earlier k are refused too: after
    // 10, neither 9, 10 nor 11 can come up. Starting at 1 leaves room for the page before.
    do k = 1 + static_cast<int>(random() % static_cast<unsigned>(pages - 1));
    while (seen.count(k) || seen.count(k - 1) || seen.count(k + 1));
    seen.insert(k);
    // With 22 rows to a page and 21 on screen, k = 10 puts row 200 on top and row 220, the last of
    // page 9, at the bottom. Page Down then moves 21 rows to row 221, the first of page 10.
    w->VerticalScroll(image::CElementDisplayDlg::kThumb, image::kPageSize * k - 20);
    w->VerticalScroll(image::CElementDisplayDlg::kEndScroll);
    QApplication::processEvents();
    // Taken after the positioning has settled, so its reads are not counted against the timed
    // step.
    const long readsBefore = w->Pager().PageReads();
    auto viaWindow = [&] {
      windowTimes.push_back(Seconds([&] {
        w->VerticalScroll(image::CElementDisplayDlg::kPageDown);
        w->VerticalScroll(image::CElementDisplayDlg::kEndScroll);
        // repaint paints before it returns, where update would leave the work to the event loop,
        // outside the clock.
        w->repaint(rows);
      }));
      // Checked off the clock: the window landed on page k, read exactly one page for it, and has
      // the last row's second picture.
      ok = ok && w->TopRow() == image::kPageSize * k + 1 && w->Pager().PageReads() == readsBefore + 1 &&
           w->ScreenRow(20).probe2->ImageValid();
      graphicPaints = w->ScreenRow(20).graphic->hostPaints;
    };
    auto viaBare = [&] {
      std::vector<elements::ElementKey> keys;
      // The same rows the window has to read, built before the clock starts.
      for (int r = 0; r < image::kPageSize; ++r) keys.push_back(KeyOfRow(image::kPageSize * k + 1 + r));
      bareTimes.push_back(Seconds([&] { ok = bare->Run(keys) && ok; }));
    };
    // Whichever path goes second may find the page in the server's cache, so the order swaps each
    // round.
    if (round % 2) {
      viaBare();
      viaWindow();
    } else {
      viaWindow();
      viaBare();
    }
  }
  int result = 1;
  if (ok && graphicPaints > 0) {
    const double window = Median(windowTimes), plain = Median(bareTimes);
    std::printf(
        "Page Down to a new page, filled and painted: %.2f ms; the page statement, the 42 pictures and a"
        " bare painter %.2f ms: %.2f times\n",
        window * 1e3, plain * 1e3, window / plain);
    result = arrabel::testing::AtMost("Page Down to a new page, times its plain work", window / plain, kLimit) ? 0 : 1;

  } else {
    std::printf("a pass failed (%ld rows shown, top row %ld, %ld page reads)\n", w ? w->RowCountShown() : 0L,
                w ? w->TopRow() : 0L, w ? w->Pager().PageReads() : 0L);
  }
  // Released by hand, because at the end of main it would outlive the database torn down below.
  bare.reset();
  if (w) hostrel::DestroyMDIFrame(w->FrameId());
  QApplication::processEvents();
  PQfinish(pg);
  arrabel::testing::TearDownDatabase();
  return result;
}
