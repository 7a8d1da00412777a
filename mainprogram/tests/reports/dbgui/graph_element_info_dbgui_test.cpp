// The graph's element information as the program paints it: the program
// hands its graph callback to the graphing library loaded by name, and the
// information window of a point the user clicks shows the program's graphic
// of that element's signals and difference.

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <cmath>

#include "ReportsFixture.h"
#include "dialogmanager/Hostrel.h"
#include "graphing/plotwell/Chart.h"
#include "graphing/plotwell/GraphDlg.h"
#include "graphing/plotwell/Rules.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/Graph.h"
#include "platform/core/Exports.h"
#include "platform/ui/HostFrames.h"

namespace reports {
namespace {

constexpr int kInfoGraphic = 1020;

// A widget of the graphic's size painted with the graphic of a record.
class RecordPicture : public QWidget {
 public:
  RecordPicture(QSize size, const tessaly::ElementGraphicRecord& record) : record_(record) {
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    tessaly::ElementGraphicRecord r = record_;
    r.window = this;
    tessaly::GraphCallback(1, &r);
  }

 private:
  tessaly::ElementGraphicRecord record_;
};

QImage Painted(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(ReportsTest, TheGraphsElementInformationShowsTheProgramsGraphicOfTheClickedElement) {
  QMainWindow main;
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  main.resize(1200, 820);
  platform::ui::HostFrames host(area);
  platform::ui::InstallHostFrames(&host);
  static hostrel::NewFrameProc n = platform::ui::HostNewFrame;
  static hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
  static hostrel::SetChildProc c = platform::ui::HostSetChild;
  static hostrel::SetIconProc i = platform::ui::HostSetIcon;
  ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);
  main.show();

  // As the main window does after a logon.
  ASSERT_TRUE(tessaly::EstablishImageCallback());
  ASSERT_TRUE(tessaly::EstablishGraphCallback());
  platform::HMODULE plotwell = platform::LoadLibrary("Plotwell");
  using Init = int(const char*, const char*, const char*, const char*, const char*, const char*, long, long);
  using Optimize = int(long, long);
  using Show = int();
  auto* init = platform::GetProcAddressAs<Init>(plotwell, "InitializeGraphDisplay");
  auto* optimize = platform::GetProcAddressAs<Optimize>(plotwell, "OptimizeGraphQuery");
  auto* show = platform::GetProcAddressAs<Show>(plotwell, "ShowGraphDisplay");
  ASSERT_TRUE(init && optimize && show);
  // Elements 1, 50 and 96 of the first plate, far apart on the Cy3/Cy5 graph.
  ASSERT_EQ(init(arrabel::testing::Dsn().c_str(), "Cust01", arrabel::testing::TheServer().user.c_str(), "",
                 root_.c_str(), "Kiv.NumericID = 7001 AND Element.Location IN (1, 50, 96)", 1, 0),
            1);
  ASSERT_EQ(optimize(0x1, 1), 1);
  ASSERT_EQ(show(), 1);
  plotwell::CGraphDlg* graph = nullptr;
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] {
    graph = dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot));
    return graph && graph->isVisible() && graph->View() && !graph->View()->sets.empty() &&
           graph->View()->sets[0].points.size() == 3;
  }));
  plotwell::GraphView& view = *graph->View();
  for (const int l : {1, 50, 96}) {
    SCOPED_TRACE(l);
    // Element l as seeded: channel 1 1000 + l, channel 2 2000 + l (balanced
    // 3000 + l), difference 10 l - 500 (balanced 10 l - 400) in tenths.
    QPointF value;
    for (const QPointF& p : view.sets[0].points)
      if (std::lround(p.x()) == 1000 + l) value = p;
    ASSERT_EQ(std::lround(value.x()), 1000 + l);
    const bool balanced = std::lround(value.y()) == 3000 + l;
    const tessaly::ElementGraphicRecord expected{1000 + l, (balanced ? 3000 : 2000) + l,
                                                 static_cast<float>((balanced ? 10 * l - 400 : 10 * l - 500) / 10.0),
                                                 nullptr};
    plotwell::AxisMap xm, ym;
    plotwell::PixelScale xs, ys;
    ASSERT_TRUE(view.XMap(xm) && view.YMap(ym) && xs.Set(xm) && ys.Set(ym));
    const QPoint at = view.mapFromScene(QPointF(xs.Pixel(value.x()), ys.Pixel(value.y())));
    QImage shown, drawn;
    arrabel::testing::RunActingOnce([&] { arrabel::testing::ClickAt(*view.viewport(), at); },
                                    [&] {
                                      auto* info =
                                          qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
                                      if (!info || !info->isVisible() || info->Title() != "Element Information")
                                        return false;
                                      QWidget& cell = *info->Item(kInfoGraphic);
                                      shown = Painted(cell);
                                      RecordPicture picture(cell.size(), expected);
                                      picture.show();
                                      drawn = Painted(picture);
                                      arrabel::testing::ClickOn(*info, platform::IDOK);
                                      return true;
                                    });
    ASSERT_FALSE(shown.isNull()) << "no element information came up";
    // The graphic's rectangle inside the control's own frame line along its
    // top and left edge.
    const QRect graphic = QRect(1, 1, tessaly::kGraphicWidth - 1, tessaly::kGraphicHeight - 1) & shown.rect();
    EXPECT_EQ(shown.copy(graphic), drawn.copy(graphic));
  }
  QPointer<plotwell::CGraphDlg> closing(graph);
  hostrel::KillOpenDlgs();
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closing.isNull();
  }));
  platform::ui::InstallHostFrames(nullptr);
  tessaly::SetElementGraphicDrawing(nullptr);
}

}  // namespace
}  // namespace reports
