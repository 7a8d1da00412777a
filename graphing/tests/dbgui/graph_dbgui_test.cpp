// The graph window on seeded slides: the point limit, empty results, the
// graph types and styles, selection, the histogram's element display,
// balancing, the series and printing.

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "GraphFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "platform/ui/PageDevice.h"
#include "testing/TestingUi.h"

namespace graphtest {
namespace {

using plotwell::CGraphDlg;

// Exercises the graph window from the query to the printed page on slides seeded with computable
// values, so that expected counts, rows and labels follow from the formulas of the fixture. A test
// seeds a slide or a series, shows it by a query condition, picks a type and a style, and then
// acts through mouse, keys, buttons or direct calls. It checks the chart, the rectangles, the
// element display opened from the graph, the database or the printed text. Message boxes and modal
// dialogs must be scripted before the action that raises them, because that action does not return
// until they are answered.
void ChooseStyle(CGraphDlg& w, int index) {
  arrabel::testing::PickIndex(w, plotwell::IDC_GRAPH_STYLE, index);
  // The place in the list is not the style's number: the list is filled anew for each kind of
  // graph, with two styles for a slide and six for a series. The number is kept as the data of the
  // entry.
  w.ChooseStyle(static_cast<int>(w.GetItemData(plotwell::IDC_GRAPH_STYLE, index)));
}

// Works like ChooseStyle on the list of types: it shows the entry at the index and then hands the
// number stored with it to the window.
void ChooseType(CGraphDlg& w, int index) {
  arrabel::testing::PickIndex(w, plotwell::IDC_GRAPH_TYPE, index);
  w.ChooseType(static_cast<int>(w.GetItemData(plotwell::IDC_GRAPH_TYPE, index)));
}

// The chart's line series that hold points.
std::vector<QLineSeries*> Lines(CGraphDlg& w) {
  // Line series without points are left out, so the count is that of the curves that can be seen.
  std::vector<QLineSeries*> lines;
  for (QAbstractSeries* s : w.View()->chart()->series())
    if (auto* line = qobject_cast<QLineSeries*>(s); line && line->count() > 0) lines.push_back(line);
  return lines;
}

// Reads a list control from top to bottom, so that a test can compare its entries and their order
// in one step.
std::vector<std::string> Strings(CGraphDlg& w, int id) {
  std::vector<std::string> out;
  for (int i = 0; i < w.GetCount(id); ++i) out.push_back(w.GetString(id, i));
  return out;
}

// The limit is 31999 points, so slide 7501 fills it exactly and slide 7502 goes one beyond it.
TEST_F(GraphTest, TheLargestResultDrawsAndOneMoreRowClosesTheWindow) {
  SeedSlide(7501, 31999, "K7501");
  SeedSlide(7502, 32000, "K7502");
  CGraphDlg* w = Show("Kiv.NumericID = 7501");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Rows(), 31999);
  EXPECT_EQ(w->SingleSlide(), 7501);
  // A query in the default mode offers four types. The series plot is added only for a series.
  EXPECT_EQ(Strings(*w, plotwell::IDC_GRAPH_TYPE),
            (std::vector<std::string>{"Cy3 vs. Cy5", "Differential Expression", "Absolute Differential Expression",
                                      "Differential Expression Histogram"}));
  EXPECT_EQ(Strings(*w, plotwell::IDC_GRAPH_STYLE), (std::vector<std::string>{"Log/Log", "Scatter"}));
  EXPECT_EQ(w->View()->chart()->title().toStdString(), "Cy3/Cy5 Graph");
  EXPECT_EQ(w->View()->xAxis->titleText().toStdString(), "Cy3 Signal Value");
  EXPECT_EQ(w->parentWidget()->windowTitle().toStdString(), "Data Visualization");
  arrabel::testing::SaveScreenshot(*main_, "graph_loglog");
  ChooseStyle(*w, 1);
  arrabel::testing::SaveScreenshot(*w, "graph_scatter");

  // The open window runs the newest query and refuses it.
  {
    BoxScript boxes;
    boxes.Expect("maximum of 31999 data points.  32000 data points were returned");
    // The returned window is not used, because it closes itself after the message. Its frame in
    // the MDI area must go with it.
    Show("Kiv.NumericID = 7502");
    WaitForClose();
  }
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(host_->FrameIds().size(), 0u);
}

TEST_F(GraphTest, OnlyElementsWithoutSignalGiveNoRecords) {
  SeedSlide(7503, 20, "K7503");
  // The first signal becomes -1 for odd locations and 0 for even ones, and the second is 0 for
  // all. Both the zero and the negative case therefore have to be dropped, which leaves no point
  // to draw.
  Sql("UPDATE Cust01.tblElement SET P1Signal = -(Location % 2), P2Signal = 0 WHERE KivID = 7503");
  BoxScript boxes;
  boxes.Expect("No records were returned by query. Please re-query");
  Show("Kiv.NumericID = 7503");
  WaitForClose();
  EXPECT_EQ(Window(), nullptr);
}

// Goes through the types other than the first, then checks the layout of the window, and ends with
// rectangles, zooming and the element display on the differential expression graph.
TEST_F(GraphTest, EachTypeDrawsWithItsTitlesAndControls) {
  SeedSlide(7504, 400, "K7504");
  CGraphDlg* w = Show("Kiv.NumericID = 7504");
  ASSERT_NE(w, nullptr);
  struct Case {
    // The index in the list of types; the number of the mode is one higher, as the screenshot
    // names and the remark on mode 2 below have it.
    int type;
    const char* title;
    const char* yTitle;
    // Whether zooming by rectangle is offered. The histogram has bars in place of points and does
    // not offer it.
    bool selection;
  } cases[] = {{1, "Differential Expression Graph", "Differential Expression", true},
               {2, "Absolute Differential Expression Graph", "Absolute Differential Expression", true},
               {3, "Differential Expression Histogram", "Number of Elements", false}};
  for (const Case& c : cases) {
    ChooseType(*w, c.type);
    EXPECT_EQ(w->View()->chart()->title().toStdString(), c.title);
    EXPECT_EQ(w->View()->yAxis->titleText().toStdString(), c.yTitle);
    EXPECT_EQ(w->IsItemEnabled(plotwell::IDC_GRAPH_ZOOMIN), c.selection) << c.title;
    // Balancing needs the graph of the two signals against each other, so the button is off for
    // all three types.
    EXPECT_FALSE(w->IsItemEnabled(plotwell::IDC_GRAPH_BALANCE));
    arrabel::testing::SaveScreenshot(*w, std::string("graph_mode_") + std::to_string(c.type + 1));
  }
  // Its frame, at the 20-pixel offset of a second frame, fits the 860 x 659
  // workspace of a main window at its first size on a 1024x768 screen; no
  // caption of its button row is cut, and the row's controls lie side by
  // side inside the window, below the graph, which keeps most of the window.
  ASSERT_NE(w->parentWidget(), nullptr);
  const QSize frame = w->parentWidget()->frameGeometry().size();
  EXPECT_LE(frame.width() + 20, 860) << frame.width();
  EXPECT_LE(frame.height() + 20, 659) << frame.height();
  EXPECT_TRUE(QRect(QPoint(0, 0), w->parentWidget()->size()).contains(QRect(w->pos(), w->size())));
  const QRect graph = w->View()->geometry();
  EXPECT_GE(graph.width(), w->width() * 9 / 10);
  EXPECT_GE(graph.height(), w->height() * 4 / 5);
  // Stays null for the first control, which has no left neighbour to be compared with.
  QRect previous;
  for (int id :
       {plotwell::IDC_GRAPH_TYPE, plotwell::IDC_GRAPH_STYLE, plotwell::IDC_GRAPH_ZOOMIN, plotwell::IDC_GRAPH_ZOOMOUT,
        plotwell::IDC_GRAPH_PRINT, plotwell::IDC_GRAPH_LAYOUT, plotwell::IDC_GRAPH_OPTIONS,
        plotwell::IDC_GRAPH_ELEMENTS, plotwell::IDC_GRAPH_BALANCE, plotwell::IDC_GRAPH_CLOSE}) {
    QWidget* control = w->Item(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(w->rect().contains(control->geometry())) << id;
    EXPECT_GT(control->y(), graph.bottom()) << id;
    if (!previous.isNull()) {
      EXPECT_GT(control->x(), previous.right()) << id;
    }
    previous = control->geometry();
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      // The ampersand only marks the shortcut letter and is not drawn, so it is taken out before
      // the text is measured.
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text().remove('&')) + 6)
          << button->text().toStdString();
    }
  }
  // The style list shows its widest style whole, the type list every type
  // but the two longest.
  for (int id : {plotwell::IDC_GRAPH_STYLE, plotwell::IDC_GRAPH_TYPE}) {
    const QWidget* list = w->Item(id);
    const int widest = id == plotwell::IDC_GRAPH_STYLE
                           ? list->fontMetrics().horizontalAdvance("2D-Bar by Index")
                           : list->fontMetrics().horizontalAdvance("Differential Expression");
    EXPECT_GE(list->width(), widest + 28) << id;
  }
  // Mode 2: a rectangle around the point drawn at X = 5 selects element 4.
  ChooseType(*w, 1);
  // X is the number of the element counted from 1, while points and rows count from 0. Row 4
  // therefore lies at X = 5 and is the element at location 5.
  const double y = w->View()->sets[0].points[4].y();
  // A range of 4.5 to 5.5 holds no other whole X, so exactly one point can fall into the
  // rectangle, whatever the values of its neighbours.
  w->AddRectangleInData(4.5, y - 0.05, 5.5, y + 0.05);
  EXPECT_EQ(w->SelectedRows(), std::vector<int>{4});
  EXPECT_EQ(w->Rectangles().back().count, 1);
  // A rectangle without points is kept and cannot be zoomed into; Delete removes it.
  w->AddRectangleInData(500, 500, 600, 600);
  EXPECT_EQ(w->Rectangles().back().count, 0);
  {
    BoxScript boxes;
    boxes.Expect("You may not zoom using this focus rectangle.");
    w->ZoomIn();
  }
  w->DeleteCurrentRectangle();
  // Only the empty rectangle is gone. The first one is left and becomes current again, which the
  // zoom below relies on.
  EXPECT_EQ(w->Rectangles().size(), 1u);
  EXPECT_EQ(w->CurrentRectangle(), 0);
  w->ZoomOut();  // only the full view: nothing happens
  EXPECT_EQ(w->ZoomDepth(), 1);
  // Zooming adds a level to the full view and uses up the rectangles, so the depth goes from 1 to
  // 2 and no rectangle is left.
  w->ZoomIn();
  EXPECT_EQ(w->ZoomDepth(), 2);
  EXPECT_TRUE(w->Rectangles().empty());
  {
    // With no rectangle left the button says so, in these words alone.
    BoxScript boxes;
    boxes.Expect("No zooming rectangle has been defined.");
    arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_ZOOMIN);
    // The script accepts a box that contains the expected words. The number of boxes and the full
    // text are compared here to show that nothing else was said.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "No zooming rectangle has been defined.");
    EXPECT_EQ(w->ZoomDepth(), 2);
  }
  w->ZoomOut();
  EXPECT_EQ(w->ZoomDepth(), 1);
  // The element display opens on the selection's keys in a temporary table.
  {
    BoxScript boxes;
    boxes.Expect("No data points selected.");
    w->ShowElements();
  }
  // The zoom removed the rectangles, so the selection is made anew. The value of y still fits,
  // because rectangles are given in data units and do not depend on the view.
  w->AddRectangleInData(4.5, y - 0.05, 5.5, y + 0.05);
  ASSERT_TRUE(arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_ELEMENTS));
  // The element display shows the one selected element of the slide.
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->RowCountShown(), 1);
  EXPECT_EQ(display->TotalText()->text().toStdString(), "1");
  EXPECT_EQ(ElementCell(*display, 0, kSlideLocationCell), "K7504 (5)");
  // The row after the only element must be blank.
  EXPECT_EQ(ElementCell(*display, 1, kSlideLocationCell), "");
}

// Follows a rectangle through the mouse and the keyboard only: drawn by a drag with Ctrl, dropped
// by a click in the middle, picked again near its edge and removed with Delete.
TEST_F(GraphTest, ACtrlDragDrawsARectangleAClickNearItsEdgeMakesItCurrentAndDeleteRemovesIt) {
  SeedSlide(7510, 200, "K7510");
  CGraphDlg* w = Show("Kiv.NumericID = 7510");
  ASSERT_NE(w, nullptr);
  ChooseStyle(*w, 1);
  QWidget* viewport = w->View()->viewport();
  // The plot area is given in scene coordinates, while mouse events need those of the viewport.
  const QRect area = w->View()->mapFromScene(w->View()->PlotArea()).boundingRect();
  // Five pixels inside each corner, so that the drag starts and ends on the plot area. The
  // rectangle still takes in all 200 points.
  const QPoint from = area.topLeft() + QPoint(5, 5), to = area.bottomRight() - QPoint(5, 5);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(viewport, (from + to) / 2);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, to);
  ASSERT_EQ(w->Rectangles().size(), 1u);
  EXPECT_EQ(w->Rectangles()[0].count, 200);
  EXPECT_EQ(w->CurrentRectangle(), 0);
  arrabel::testing::SaveScreenshot(*w, "graph_selection");
  // A click far from every edge leaves none current; one within 50 pixels of an edge picks it.
  const QPoint middle = (from + to) / 2;
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, middle);
  // The rectangle is 10 pixels smaller than the area each way. In an area of 110 pixels it is 100
  // wide and its middle lies just 50 from the edges, within reach of a click. Only a larger area
  // puts the middle out of reach, and in a smaller one the rectangle stays current.
  EXPECT_EQ(w->CurrentRectangle(), area.width() > 110 && area.height() > 110 ? -1 : 0);
  // Twenty pixels below the top edge and therefore within the 50 that pick it.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(middle.x(), from.y() + 20));
  EXPECT_EQ(w->CurrentRectangle(), 0);
  QTest::keyClick(w, Qt::Key_Delete);
  EXPECT_TRUE(w->Rectangles().empty());
  EXPECT_EQ(w->CurrentRectangle(), -1);
}

// A rectangle dragged over a graph whose axis has no range, or whose plot
// area has no extent along it, cannot be mapped to data: each degenerate
// axis has its own warning, "#1" to "#4" for linear axes (X range, X scale,
// Y range, Y scale) and "#8", "#9" for logarithmic ones (X, Y).
TEST_F(GraphTest, EachDegenerateAxisGivesItsOwnWarningWhenARectangleIsDragged) {
  SeedSlide(7512, 200, "K7512");
  // One way to spoil an axis: which axis it is, in which style, and whether its range or its
  // extent on the screen is made zero.
  struct Case {
    int style;  // 0 Log/Log, 1 Scatter
    bool xAxis;
    bool zeroRange;  // else a zero scale
    const char* warning;
  };
  const Case cases[] = {
      {1, true, true, "#1"},   {1, true, false, "#2"}, {1, false, true, "#3"},
      {1, false, false, "#4"}, {0, true, true, "#8"},  {0, false, true, "#9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    CGraphDlg* w = Show("Kiv.NumericID = 7512");
    ASSERT_NE(w, nullptr);
    ChooseStyle(*w, c.style);
    plotwell::GraphView* view = w->View();
    const QRectF area = view->PlotArea();
    // The corners of the drag are taken while the graph is still whole. Once the plot area has no
    // width or height, they could no longer be found from it.
    const QRect shown = view->mapFromScene(area).boundingRect();
    const QPoint from = shown.topLeft() + QPoint(5, 5), to = shown.bottomRight() - QPoint(5, 5);
    QAbstractAxis* axis = c.xAxis ? view->xAxis : view->yAxis;
    if (c.zeroRange) {
      // Equal ends give a range of zero. The value is positive, so that it is also valid on a
      // logarithmic axis.
      axis->setRange(10.0, 10.0);
    } else {
      const QRectF plot = view->chart()->plotArea();
      // Only the extent along the chosen axis becomes zero. The position and the other extent
      // stay, so the other axis can still be mapped and adds no warning of its own.
      view->chart()->setPlotArea(c.xAxis ? QRectF(plot.left(), plot.top(), 0, plot.height())
                                         : QRectF(plot.left(), plot.top(), plot.width(), 0));
    }
    BoxScript boxes;
    // Both corners of the rectangle are mapped.
    boxes.Expect(c.warning).Expect(c.warning);
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, to);
    const std::vector<arrabel::testing::ShownBox> shownBoxes = boxes.Shown();
    ASSERT_EQ(shownBoxes.size(), 2u);
    // The whole text is compared, so a box that only contains the number among other words would
    // fail.
    for (const auto& box : shownBoxes) EXPECT_EQ(box.text, c.warning);
    // A plot area set by hand stays in force until an empty one is set, so without this the next
    // case would start from the spoiled layout.
    view->chart()->setPlotArea(QRectF());  // laid out by the chart again
  }
}

// Clicks two bars of the raw histogram. The middle one opens nothing, while the one for 10 to 19
// opens the element display on the elements it counts.
TEST_F(GraphTest, AHistogramBarOpensTheElementsOfItsRange) {
  SeedSlide(7505, 400, "K7505");
  // The elements at 0 (which no bar counts) moved to 0.5, which the bar labelled "0" counts.
  Sql("UPDATE Cust01.tblElement SET DiffExpr = 5 WHERE KivID = 7505 AND DiffExpr = 0");
  CGraphDlg* w = Show("Kiv.NumericID = 7505");
  ASSERT_NE(w, nullptr);
  // Raw values are chosen so that the bars count the seeded DiffExpr and the range is put on that
  // column.
  w->SetBalanced(false);
  ChooseType(*w, 3);
  QChart* chart = w->View()->chart();
  auto* series = qobject_cast<QBarSeries*>(chart->series().at(0));
  ASSERT_NE(series, nullptr);
  QBarSet* bars = series->barSets().at(0);
  // The 39 bars are one for -100, nine for the tens and nine for the units below zero, one for
  // "0", and the same again in reverse above it. That puts "0" at index 19, "+1 to +1.9" at 20 and
  // "+10 to +19" at 29.
  ASSERT_EQ(bars->count(), 39);
  // DiffExpr 10 (l % 21 - 10): whole units -10..10, 0 moved to 0.5.
  EXPECT_EQ(bars->at(19), 19);
  EXPECT_GT(bars->at(29), 0);
  // A click halfway up the bar of that category, where the chart draws it.
  const auto clickBar = [&](int bar) {
    // The chart gives the place of a value in its own coordinates, which go through the scene to
    // the viewport. Half the height of the bar lies inside it however tall it is drawn.
    const QPointF at = chart->mapToScene(chart->mapToPosition(QPointF(bar, bars->at(bar) / 2.0), series));
    EXPECT_TRUE(arrabel::testing::ClickAt(*w->View()->viewport(), w->View()->mapFromScene(at))) << bar;
  };
  clickBar(19);  // no range: no element display
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::ElementDisplaySlot), 0);
  clickBar(29);
  // DiffExpr 100 alone falls in 100 to 199: the wells l with l % 21 = 20.
  std::set<std::string> expected;
  // The locations 20, 41 and so on up to 398 make 19. Their value is 10 * (20 - 10) = 100, which
  // is 10.0 in the units of the labels.
  for (int l = 20; l <= 400; l += 21) expected.insert("K7505 (" + std::to_string(l) + ")");
  ASSERT_EQ(expected.size(), 19u);
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  std::set<std::string> shown;
  // Only the rows on the screen can be read, so the seed is chosen to give fewer elements than
  // there are rows. Blank cells below the last element are passed over.
  for (int row = 0; row < image::kScreenRows; ++row)
    if (const std::string cell = ElementCell(*display, row, kSlideLocationCell); !cell.empty()) shown.insert(cell);
  EXPECT_EQ(display->RowCountShown(), 19);
  EXPECT_EQ(shown, expected);
  // The range of the bar is added to the condition of the graph, in the tenths the column stores:
  // 10 to 19 becomes 100 to 199.
  EXPECT_EQ(display->Displayed().condition, "Kiv.NumericID = 7505 AND DiffExpr BETWEEN 100 AND 199");
}

// The same click as in the raw histogram, but on balanced values, where the range must be applied
// to the calibrated column. DiffExpr would give a different set of elements, so a mix-up of the
// columns would show.
TEST_F(GraphTest, ABalancedHistogramBarOpensTheElementsOfItsCalibratedRange) {
  SeedSlide(7518, 400, "K7518");
  CGraphDlg* w = Show("Kiv.NumericID = 7518");
  ASSERT_NE(w, nullptr);
  w->SetBalanced(true);
  ChooseType(*w, 3);
  QChart* chart = w->View()->chart();
  auto* series = qobject_cast<QBarSeries*>(chart->series().at(0));
  ASSERT_NE(series, nullptr);
  QBarSet* bars = series->barSets().at(0);
  ASSERT_EQ(bars->count(), 39);
  ASSERT_GT(bars->at(29), 0);
  const QPointF at = chart->mapToScene(chart->mapToPosition(QPointF(29, bars->at(29) / 2.0), series));
  ASSERT_TRUE(arrabel::testing::ClickAt(*w->View()->viewport(), w->View()->mapFromScene(at)));
  // CalibDiffExpr 10 (l % 201 - 100) from 100 to 199: l % 201 from 110 to 119.
  std::set<std::string> expected;
  // The remainders 110 to 119 occur twice up to 400, at locations 110 to 119 and 311 to 320, which
  // makes 20 elements.
  for (int l = 1; l <= 400; ++l)
    if (l % 201 >= 110 && l % 201 <= 119) expected.insert("K7518 (" + std::to_string(l) + ")");
  ASSERT_EQ(expected.size(), 20u);
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  std::set<std::string> shown;
  for (int row = 0; row < image::kScreenRows; ++row)
    if (const std::string cell = ElementCell(*display, row, kSlideLocationCell); !cell.empty()) shown.insert(cell);
  EXPECT_EQ(display->RowCountShown(), 20);
  EXPECT_EQ(shown, expected);
}

// Balancing goes from a line drawn over raw values to a new coefficient in the slide's row and new
// balanced signals for its elements, after which the graph queries again.
TEST_F(GraphTest, TheBalanceLineWritesTheCalibrationOfOneSlide) {
  SeedSlide(7506, 200, "K7506");
  CGraphDlg* w = Show("Kiv.NumericID = 7506");
  ASSERT_NE(w, nullptr);
  ChooseStyle(*w, 1);
  EXPECT_EQ(w->BalanceState(), 0);  // balanced values are shown
  // A balance line can only be drawn over raw values, so the state goes from 0 to 1 with this
  // call.
  w->SetBalanced(false);
  EXPECT_EQ(w->BalanceState(), 1);
  // The line runs from (1000, 2000) to (3000, 6000), a slope of 4000 / 2000 = 2. The coefficient
  // offered and stored is its reciprocal, 0.5, which brings the second signal down to the first.
  w->DrawBalanceLine(1000, 2000, 3000, 6000);
  EXPECT_DOUBLE_EQ(w->BalanceCoefficient(), 2);
  EXPECT_TRUE(w->IsItemEnabled(plotwell::IDC_GRAPH_BALANCE));
  arrabel::testing::SaveScreenshot(*w, "graph_balance_line");
  {
    BoxScript boxes;
    boxes.Expect("The balance coefficient is 0.50.  Would you like to accept", platform::IDYES);
    arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_BALANCE);
  }
  EXPECT_EQ(Sql("SELECT CalibCoeff FROM Cust01.tblKIV WHERE NumericID = 7506"), "0.5");
  // P2Signal 2000 + 2 l balanced by 0.5: the stored balanced signal is half of it.
  EXPECT_EQ(Number("SELECT P2CalibSignal FROM Cust01.tblElement WHERE KivID = 7506 AND Location = 10"), 1010);
  ASSERT_EQ(Window(), w);  // queried again
  EXPECT_TRUE(w->Balanced());
}

// With two slides there is no single one to write a coefficient to. SingleSlide gives 0, and the
// state stays 0 even with raw values shown.
TEST_F(GraphTest, SeveralSlidesCannotBeBalanced) {
  SeedSlide(7507, 50, "K7507");
  SeedSlide(7508, 50, "K7508");
  CGraphDlg* w = Show("Kiv.NumericID IN (7507, 7508)");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->SingleSlide(), 0);
  ChooseStyle(*w, 1);
  w->SetBalanced(false);
  EXPECT_EQ(w->BalanceState(), 0);
  w->DrawBalanceLine(1000, 2000, 3000, 6000);
  BoxScript boxes;
  boxes.Expect("You may not balance element information across multiple KIVs.");
  // Balance is called directly, as the state does not let the user get this far. It must still
  // refuse by itself.
  w->Balance();
}

// One gene more than the limit of 200. After Yes the first 200 are drawn, one line for each gene
// with one point for each of the three slides.
TEST_F(GraphTest, ASeriesOf201GenesAsksAndDrawsTheFirst200) {
  SeedSeries(75, {7511, 7512, 7513}, {0, 60, 120}, "minutes", 201);
  BoxScript boxes;
  boxes.Expect("The maximum number of genes that can be displayed at once is 200.The number of genes requested is 201.",
               platform::IDYES);
  CGraphDlg* w = Show("KivGroupDtls.KivGroupID = 75", 5, 0x1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Strings(*w, plotwell::IDC_GRAPH_TYPE).back(), "KIV Series Plot");
  EXPECT_EQ(w->Mode(), 5);
  ASSERT_EQ(Lines(*w).size(), 200u);
  EXPECT_EQ(w->View()->xAxis->titleText().toStdString(), "Time (minutes)");
  QLineSeries* first = Lines(*w)[0];
  ASSERT_EQ(first->count(), 3);
  // The points stand at the places 0, 1 and 2 of the slides in the series, not at their times of
  // 0, 60 and 120 minutes.
  EXPECT_EQ(first->at(0).x(), 0);
  EXPECT_EQ(first->at(1).x(), 1);
  EXPECT_EQ(first->at(2).x(), 2);
  EXPECT_EQ(first->name().toStdString(), "Gene 1");
  arrabel::testing::SaveScreenshot(*w, "graph_series_line");
  // The first name is empty because style 0 is the one shown at the start and already has its
  // screenshot; the loop begins at 1.
  const char* names[] = {"",
                         "graph_series_tape",
                         "graph_series_bar_index",
                         "graph_series_bar_gene",
                         "graph_series_bar3d",
                         "graph_series_intensity"};
  for (int style = 1; style < 6; ++style) {
    ChooseStyle(*w, style);
    arrabel::testing::SaveScreenshot(*w, names[style]);
  }
  // Counted after the loop, so it applies to the last style chosen, where the points are grouped
  // by intensity and no longer by gene.
  EXPECT_EQ(w->View()->sets.size(), 17u);  // the intensity bins
}

TEST_F(GraphTest, TheSelectedPointsOfASeriesOpenTheirElementsInTheDisplay) {
  SeedSeries(77, {7516, 7517}, {0, 60}, "minutes", 10);
  // The last argument gives the slide group to the element display, as it does when the series
  // dialog opens the graph.
  CGraphDlg* w = Show("KivGroupDtls.KivGroupID = 77", 5, 0x1, 77);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Mode(), 5);
  // Large enough to hold every point whatever the scale of the axes, so all 10 elements of both
  // slides are selected.
  w->AddRectangleInData(-1e9, -1e9, 1e9, 1e9);
  ASSERT_TRUE(arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_ELEMENTS));
  image::CElementDisplayDlg* display = ShownElementDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->RowCountShown(), 20);
  std::set<std::string> shown, expected;
  // The slides of a series are named S and their number, so the display must list S7516 and S7517
  // with the locations 1 to 10 each, 20 rows in all.
  for (int slide : {7516, 7517})
    for (int l = 1; l <= 10; ++l) expected.insert("S" + std::to_string(slide) + " (" + std::to_string(l) + ")");
  for (int row = 0; row < image::kScreenRows; ++row)
    if (const std::string cell = ElementCell(*display, row, kSlideLocationCell); !cell.empty()) shown.insert(cell);
  EXPECT_EQ(shown, expected);
}

// The same question as for 201 genes above, answered with No. Nothing is drawn, and the window
// closes without a further box.
TEST_F(GraphTest, NoToTheGeneLimitClosesTheWindow) {
  SeedSeries(76, {7514, 7515}, {0, 60}, "seconds", 201);
  BoxScript boxes;
  boxes.Expect("The maximum number of genes", platform::IDNO);
  Show("KivGroupDtls.KivGroupID = 76", 5, 0x1);
  WaitForClose();
  EXPECT_EQ(Window(), nullptr);
}

// Every bar of the histogram carries its range under it, whole, on the
// screen and on paper (the ranges as the bar rules name them).
TEST_F(GraphTest, TheHistogramShowsEveryRangeLabelWhole) {
  SeedSlide(7514, 100, "K7514");
  CGraphDlg* w = Show("Kiv.NumericID = 7514");
  ASSERT_NE(w, nullptr);
  // The type list, as a user picks its fourth entry with the keys.
  auto* types = w->ItemAs<QComboBox>(plotwell::IDC_GRAPH_TYPE);
  ASSERT_NE(types, nullptr);
  arrabel::testing::ClickInto(*w, plotwell::IDC_GRAPH_TYPE);
  if (QWidget* list = QApplication::activePopupWidget()) {
    arrabel::testing::PressKey(*list, Qt::Key_Escape);
    ASSERT_TRUE(arrabel::testing::PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  }
  // The fourth entry has index 3. As in any such loop over key presses, a press that does not move
  // the list ends the test and not the loop alone.
  while (types->currentIndex() < 3) {
    const int before = types->currentIndex();
    arrabel::testing::PressKey(*types, Qt::Key_Down);
    ASSERT_NE(types->currentIndex(), before);
  }
  // ChooseType is not called here: the change has to come from the list's own notification, so the
  // test waits for the title to follow.
  ASSERT_TRUE(arrabel::testing::PumpUntil(
      [&] { return w->View()->chart()->title().toStdString() == "Differential Expression Histogram"; }));
  QApplication::processEvents();
  // One label from each end of each group of bars, with the two outermost and the middle one,
  // stands for all 39.
  const char* labels[] = {"-100",       "-90 to -99", "-10 to -19", "-9 to -9.9", "-1 to -1.9", "0",
                          "+1 to +1.9", "+9 to +9.9", "+10 to +19", "+90 to +99", "+100"};
  std::set<std::string> shown;
  // The chart draws its labels as text items of the scene. A label that was cut would have another
  // text and would not be found in the set.
  for (QGraphicsItem* item : w->View()->scene()->items())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
      shown.insert(text->toPlainText().toStdString());
  for (const char* label : labels) EXPECT_EQ(shown.count(label), 1u) << label;
  arrabel::testing::SaveScreenshot(*w, "graph_histogram_labels");
  // Below the plot area, above the axis title, room for the longest turned label.
  QChart* chart = w->View()->chart();
  const QList<QAbstractAxis*> across = chart->axes(Qt::Horizontal);
  ASSERT_EQ(across.size(), 1);
  // Taken to scene coordinates, so that it can be compared with the bounding rectangle of the
  // title below.
  const double plotBottom = chart->mapToScene(chart->plotArea().bottomLeft()).y();
  // Scene positions of a visible title are not negative here, so -1 still in place after the
  // search means that no title was found.
  double titleTop = -1;
  for (QGraphicsItem* item : w->View()->scene()->items())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        text && text->isVisible() && text->toPlainText() == "Differential Expression Range")
      titleTop = text->sceneBoundingRect().top();
  ASSERT_GE(titleTop, 0);
  // The labels are turned, so the length of the text becomes the height it needs. The gap between
  // the plot and the title must hold the longest one.
  EXPECT_GE(titleTop - plotBottom, QFontMetrics(across[0]->labelsFont()).horizontalAdvance("-90 to -99"));

  const fs::path pdf = platform::TempDirectory() / "histogram-print.pdf";
  // A file left by an earlier run would make the check for its existence pass without any
  // printing.
  fs::remove(pdf);
  platform::ui::SetPageOutputFile(pdf.string());
  arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_PRINT);
  platform::ui::SetPageOutputFile("");
  ASSERT_TRUE(fs::exists(pdf));
  const fs::path text = platform::TempDirectory() / "histogram-print.txt";
  // The text is read back with pdftotext, which has to be installed on the machine that runs the
  // tests. The quotes keep a path with blanks in one piece.
  ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + text.string() + "'").c_str()), 0);
  std::ifstream in(text);
  std::stringstream read;
  read << in.rdbuf();
  for (const char* label : {"-90 to -99", "+10 to +19"}) EXPECT_NE(read.str().find(label), std::string::npos) << label;
}

// Prints the graph and looks for its three titles in the text of the page, then changes a title
// and a colour in the layout editor and checks that the open graph takes both over.
TEST_F(GraphTest, ThePrintedGraphCarriesItsTitles) {
  SeedSlide(7509, 100, "K7509");
  CGraphDlg* w = Show("Kiv.NumericID = 7509");
  ASSERT_NE(w, nullptr);
  const fs::path pdf = platform::TempDirectory() / "graph-print.pdf";
  fs::remove(pdf);
  platform::ui::SetPageOutputFile(pdf.string());
  arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_PRINT);
  platform::ui::SetPageOutputFile("");
  ASSERT_TRUE(fs::exists(pdf));
  const fs::path text = platform::TempDirectory() / "graph-print.txt";
  ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + text.string() + "'").c_str()), 0);
  std::ifstream in(text);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_NE(read.str().find("Cy3/Cy5 Graph"), std::string::npos) << read.str();
  EXPECT_NE(read.str().find("Cy3 Signal Value"), std::string::npos);
  EXPECT_NE(read.str().find("Cy5 Signal Value"), std::string::npos);

  // The layout editor renames the titles and recolours the points.
  panelry_test::OnNextModal(
      [](platform::ui::Dialog& d) {
        arrabel::testing::TypeOver(d, 1001, "Liver against kidney");
        // The index in the colour list is also the number of the engine's colour, so entry 12 must
        // come back as EngineColour(12).
        arrabel::testing::PickIndex(d, 1004, 12);
        arrabel::testing::ClickOn(d, platform::IDOK);
      },
      w);
  // The click returns only after the handler above has confirmed the editor, so the chart can be
  // checked right away.
  arrabel::testing::ClickOn(*w, plotwell::IDC_GRAPH_LAYOUT);
  EXPECT_EQ(w->View()->chart()->title().toStdString(), "Liver against kidney");
  EXPECT_EQ(w->View()->sets[0].colour, plotwell::EngineColour(12));
}

TEST_F(GraphTest, TheRightButtonsMenuCopiesTheGraphToTheClipboard) {
  SeedSlide(7510, 100, "K7510");
  CGraphDlg* w = Show("Kiv.NumericID = 7510");
  ASSERT_NE(w, nullptr);
  QApplication::clipboard()->clear();
  std::string name, item;
  int command = 0;
  QPoint at;
  // The menu runs modally: look at it once it is up, then choose its item.
  QTimer::singleShot(0, [&] {
    // The timer was started before the click and may fire before the menu is up, so it waits for
    // the menu here.
    arrabel::testing::PumpUntil([] { return QApplication::activePopupWidget() != nullptr; });
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without a menu the variables keep their initial values, and the comparisons below fail
    // instead of a null pointer being used.
    if (!menu) return;
    name = menu->objectName().toStdString();
    at = menu->pos();
    const QList<QAction*> actions = menu->actions();
    // Text and command are taken only if there is exactly one item, so an extra item in the menu
    // makes the checks below fail too.
    if (actions.size() == 1) item = actions[0]->text().toStdString(), command = actions[0]->data().toInt();
    arrabel::testing::SaveScreenshot(*menu, "graph_popup_menu");
    // Chosen as the user does: the item made current, then Enter.
    if (!actions.isEmpty()) menu->setActiveAction(actions[0]);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  const QPoint press(w->View()->width() / 2, w->View()->height() / 2);
  // Does not return until the menu has closed, which is why everything done to the menu sits in
  // the timer set above. The variables it fills outlive it, as it runs within this call.
  QTest::mouseClick(w->View()->viewport(), Qt::RightButton, {}, press);
  EXPECT_EQ(name, "138");
  EXPECT_EQ(item, "Copy Graph to Clipboard");
  EXPECT_EQ(command, 32777);
  // The menu opens with its corner at the point clicked, and its position is in screen
  // coordinates, so the point is converted before it is compared.
  EXPECT_EQ(at, w->View()->viewport()->mapToGlobal(press));
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(copied.size(), w->View()->size());
  // The picture is the graph: its dark title, axes and labels are on it.
  int dark = 0;
  // Every second pixel in both directions is enough for a sample. An empty light picture of the
  // right size would have no dark pixels and fail.
  for (int y = 0; y < copied.height(); y += 2)
    for (int x = 0; x < copied.width(); x += 2) dark += qGray(copied.pixel(x, y)) < 80 ? 1 : 0;
  EXPECT_GT(dark, 50);
}

}  // namespace
}  // namespace graphtest
