// The element display's graphic cells as the program paints them: the
// program hands its host callback to the element display loaded by name,
// and a display open on the slide's elements shows in each row's graphic
// cell the program's graphic of that element's signals and difference.

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ReportsFixture.h"
#include "analysislib/Spotline.h"
#include "dialogmanager/Hostrel.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/Graph.h"
#include "platform/core/Exports.h"
#include "platform/ui/HostFrames.h"

namespace reports {
namespace {

// A widget of the cell's size painted with the graphic of a record.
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

TEST_F(ReportsTest, TheElementDisplaysGraphicCellsShowTheProgramsGraphicOfTheirElements) {
  // The main window's frames, in which the libraries open their windows.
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

  ASSERT_TRUE(tessaly::EstablishImageCallback());
  SetDisplay("KIV.NumericID = 7001 AND Element.PlateIndex = 0", "11111111111111");
  using Show = int(std::int32_t);
  auto* show = platform::GetProcAddressAs<Show>(platform::LoadLibrary("Image"), "ShowElementDisplay");
  ASSERT_NE(show, nullptr);
  ASSERT_EQ(show(0), 1);
  image::CElementDisplayDlg* display = nullptr;
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] {
    display = dynamic_cast<image::CElementDisplayDlg*>(hostrel::GetDlg(hostrel::ElementDisplaySlot));
    return display && display->isVisible();
  }));
  const bool balanced = display->Displayed().balanced != 0;
  for (int row : {0, 1, 2}) {
    SCOPED_TRACE(row);
    // Element l of the first plate, as seeded: signals 1000 + l and 2000 + l
    // (balanced 3000 + l), difference 10 l - 500 (balanced 10 l - 400) in tenths.
    const std::string place = display->ScreenRow(row).cells[5]->text().toStdString();
    const int l = std::atoi(place.substr(place.find('(') + 1).c_str());
    ASSERT_GT(l, 0) << place;
    const tessaly::ElementGraphicRecord expected{1000 + l, (balanced ? 3000 : 2000) + l,
                                                 static_cast<float>((balanced ? 10 * l - 400 : 10 * l - 500) / 10.0),
                                                 nullptr};
    QWidget& cell = *display->ScreenRow(row).graphic;
    const QImage shown = Painted(cell);
    RecordPicture picture(cell.size(), expected);
    picture.show();
    // The graphic's own rectangle; the cell's background lies beyond it.
    const QRect graphic(0, 0, tessaly::kGraphicWidth, tessaly::kGraphicHeight);
    EXPECT_EQ(shown.copy(graphic & shown.rect()), Painted(picture).copy(graphic & shown.rect()));
    if (row == 0) arrabel::testing::SaveScreenshot(cell, "element_display_graphic_cell");
  }
  // Closed, the display gives its file session back.
  QPointer<image::CElementDisplayDlg> closing(display);
  hostrel::KillOpenDlgs();
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closing.isNull();
  }));
  platform::ui::InstallHostFrames(nullptr);
  tessaly::SetElementGraphicDrawing(nullptr);
  const int session = spotline::OpenParSession();
  EXPECT_EQ(session, 1);
  spotline::CloseParSession(session);
}

}  // namespace
}  // namespace reports
