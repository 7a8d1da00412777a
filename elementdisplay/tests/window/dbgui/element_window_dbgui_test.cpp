// The element display window: its rows from the slide, paging by keys and
// the row number box, sorting by the headers, the column layout.

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <map>
#include <memory>

#include "WindowFixture.h"

namespace {

using namespace windowtest;

TEST_F(WindowTest, ASlideGroupsTimeColumnNamesSeriesStatesAndSingleUnits) {
  // Slide 6801 is state 3 of a series, 6802 taken after 1 hour.
  Sql("DELETE FROM Cust01.tblKivGroupDtls WHERE KivGroupID = 6890;"
      "INSERT INTO Cust01.tblKivGroupDtls (KivID, KivGroupID, KIVIndex, Interval, Units, Time) VALUES"
      " (6801, 6890, 0, 3, '<series>', 0), (6802, 6890, 1, 1, 'hours', 0)");
  // The group holds two slides and the condition one location, so one row comes from each slide.
  image::InitializeElementDisplay("KivGroupDtls.KivGroupID = 6890 AND Element.Location = 2", 3, 0, 6890);
  image::OptimizeElementDisplayQuery(1, 3);
  ASSERT_EQ(image::ShowElementDisplay(0), 1);
  image::CElementDisplayDlg* w = image::TheElementDisplay();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->RowCountShown(), 2);
  std::map<std::string, std::string> times;
  // Keyed by the slide's cell, so the check does not depend on the order in which the two rows are
  // sorted.
  for (int r = 0; r < 2; ++r) times[Cell(w, r, 5)] = Cell(w, r, 2);
  // The units decide the text: "<series>" makes the interval 3 a state number, while an interval
  // of 1 drops the plural of "hours".
  EXPECT_EQ(times, (std::map<std::string, std::string>{{"K6801 (2)", "State 3"}, {"K6802 (2)", "1 hour"}}));
}

TEST_F(WindowTest, ShowElementDisplayShowsTheFirst21RowsOfTheSlideSortedByExpression) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::ElementDisplaySlot), 1);
  // Counts the rows of the whole query, not the 21 on the screen.
  EXPECT_EQ(w->RowCountShown(), 100);
  EXPECT_EQ(w->TotalText()->text().toStdString(), "100");
  EXPECT_EQ(w->RowBox()->text().toStdString(), "1");
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), "Differential Expression");
  // Balanced, descending: location 100 first, then 99.
  const char* first[image::kRowCells] = {"+60.0", "Gene 100", "",    "Liver", "Kidney", "K6801 (100)", "PL6801 (I:4)",
                                         "1100",  "12.0",     "100", "3100",  "3.7",    "60"};
  // The index is the cell's kind; kind 2, the time, is empty because this query is not by slide
  // group.
  for (int k = 0; k < image::kRowCells; ++k) EXPECT_EQ(Cell(w, 0, k), first[k]) << k;
  EXPECT_EQ(Cell(w, 1, 5), "K6801 (99)");
  EXPECT_EQ(Cell(w, 20, 5), "K6801 (80)");
  const image::SQuickInfo& r = w->RowRecord(0);
  EXPECT_EQ(r.kivId, "6801");
  EXPECT_EQ(r.location, 100);
  // The record keeps the unbalanced value, +50.0, while the cell of the same row shows the
  // balanced +60.0.
  EXPECT_EQ(r.diffExpr, "+50.0");
  EXPECT_EQ(r.wellPosition, "I4");
  // Row numbers start at 1, screen rows at 0: screen row 20 holds number 21.
  EXPECT_EQ(r.rowNumber, 1);
  EXPECT_EQ(w->RowRecord(20).rowNumber, 21);
  // Both spot pictures of a filled row come from the .par file.
  EXPECT_TRUE(w->ScreenRow(0).probe1->ImageValid());
  EXPECT_TRUE(w->ScreenRow(0).probe2->ImageValid());
  // A second call runs the pending query in the open window.
  image::InitializeElementDisplay("KIV.NumericID = 6802", 2, 0, 0);
  image::OptimizeElementDisplayQuery(1, 2);
  EXPECT_EQ(image::ShowElementDisplay(0), 1);
  EXPECT_EQ(image::TheElementDisplay(), w);
  // Slide 6802 has three elements, so the screen rows from index 3 on, filled by the slide before,
  // must be emptied in text, record and graphic alike.
  EXPECT_EQ(w->RowCountShown(), 3);
  EXPECT_EQ(Cell(w, 3, 5), "");
  EXPECT_EQ(w->RowRecord(3).barcode, "");
  EXPECT_EQ(w->ScreenRow(3).graphic->hasElement, 0);
  // One without elements keeps the rows; the export still answers 1.
  {
    BoxScript boxes;
    boxes.Expect("did not return any elements");
    image::InitializeElementDisplay("KIV.NumericID = 6803", 2, 0, 0);
    image::OptimizeElementDisplayQuery(1, 2);
    // The answer is 1 because the open window stays with its rows; the same query without an open
    // window answers 0, as the next test shows.
    EXPECT_EQ(image::ShowElementDisplay(0), 1);
  }
  EXPECT_EQ(w->RowCountShown(), 3);
  EXPECT_EQ(Cell(w, 0, 5), "K6802 (1)");
  // The condition on record is still that of the rows shown, not the one that found nothing.
  EXPECT_NE(w->Displayed().condition.find("6802"), std::string::npos);
}

TEST_F(WindowTest, AFirstQueryWithoutElementsClosesTheNewWindow) {
  BoxScript boxes;
  boxes.Expect("did not return any elements");
  image::InitializeElementDisplay("KIV.NumericID = 6803", 2, 0, 0);
  image::OptimizeElementDisplayQuery(1, 2);
  EXPECT_EQ(image::ShowElementDisplay(0), 0);
  // The window goes only once the event loop runs, so events are pumped until its slot is free;
  // the check after it reports a wait that ran out.
  arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::ElementDisplaySlot) == 0; });
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::ElementDisplaySlot), 0);
}

TEST_F(WindowTest, EndHomePagingAndTheRowNumberBoxMoveTheTopRow) {
  namespace t = arrabel::testing;
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // The keys of a cell clicked into go on to the window.
  const auto key = [w](int qtKey) {
    EXPECT_TRUE(t::PressKey(*w, qtKey));
    // Delivers what the key press left in the event queue, so that the checks after it see the
    // window already moved.
    QCoreApplication::sendPostedEvents();
  };
  ASSERT_TRUE(t::ClickInto(*w->ScreenRow(0).cells[1]));
  key(Qt::Key_End);
  // The last top row keeps the screen full: 100 - 21 + 1 = 80. In this order row n is location 101
  // - n, so the screen runs from location 21 to location 1.
  EXPECT_EQ(w->TopRow(), 80);
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (21)");
  EXPECT_EQ(Cell(w, 20, 5), "K6801 (1)");
  key(Qt::Key_Home);
  EXPECT_EQ(w->TopRow(), 1);
  key(Qt::Key_PageDown);
  // A page is the full 21 rows, without overlap: 1 + 21 = 22, which is location 79.
  EXPECT_EQ(w->TopRow(), 22);
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (79)");
  key(Qt::Key_Up);
  EXPECT_EQ(w->TopRow(), 21);
  // Page Down typed in a cell pages the window; letters change nothing.
  // Clicked into first: the keys go to the cell as they are typed (End, a
  // paging key here, is not pressed before them).
  ASSERT_TRUE(t::ClickInto(*w->ScreenRow(0).cells[1]));
  ASSERT_TRUE(t::TypeInto(*w->ScreenRow(0).cells[1], "xyz"));
  // The top row is 21, location 80, and the typed letters have not changed its text.
  EXPECT_EQ(Cell(w, 0, 1), "Gene 80");
  ASSERT_TRUE(t::PressKey(*w->ScreenRow(0).cells[1], Qt::Key_PageDown));
  // 21 + 21 = 42, waited for because the key reaches the window by way of the cell.
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return w->TopRow() == 42; }));
  // The typed number is held between 1 and 80: empty and 0 give 1, 500 gives 80. 79 already goes
  // to the last top row, while 78 stays as typed.
  struct Case {
    const char* typed;
    long top;
  } cases[] = {{"79", 80}, {"78", 78}, {"", 1}, {"0", 1}, {"500", 80}, {"5", 5}};
  for (const Case& c : cases) {
    ASSERT_TRUE(t::TypeOver(*w->RowBox(), c.typed));
    ASSERT_TRUE(t::PressKey(*w->RowBox(), Qt::Key_Return, "\r"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->TopRow(), c.top) << c.typed;
    // The box is rewritten with the row really reached: after "500" it reads "80".
    EXPECT_EQ(w->RowBox()->text().toStdString(), std::to_string(c.top)) << c.typed;
  }
  EXPECT_EQ(w->VerticalBar()->minimum(), 1);
  // The bar's values are top rows, so its range ends at 80 and not at the row count of 100.
  EXPECT_EQ(w->VerticalBar()->maximum(), 80);
}

// The paging keys belong to the window wherever the focus is: from the sort
// list they page the rows and keep the sort order, from the row box End and
// Home show the last and the first rows.
TEST_F(WindowTest, ThePagingKeysPageFromTheSortListAndTheRowBox) {
  namespace t = arrabel::testing;
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  const std::string sort = w->SortCombo()->currentText().toStdString();
  t::ClickInto(*w->SortCombo());
  // The click may have opened the drop-down, which would take the keys itself; Escape closes it
  // and leaves the focus on the combo box.
  if (QWidget* list = QApplication::activePopupWidget()) {
    t::PressKey(*list, Qt::Key_Escape);
    ASSERT_TRUE(t::PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  }
  // The keys below go to whatever has the focus, so the test proves nothing unless that is the
  // sort list.
  ASSERT_EQ(QApplication::focusWidget(), w->SortCombo());
  t::PressKey(*QApplication::focusWidget(), Qt::Key_PageDown);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(w->TopRow(), 22);
  // A combo box by itself answers Page Down and Down by choosing another entry, which would sort
  // the rows anew; the unchanged text shows that the window took the key first.
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), sort);
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (79)");
  t::PressKey(*QApplication::focusWidget(), Qt::Key_Down);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(w->TopRow(), 23);
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), sort);

  t::ClickInto(*w->RowBox());
  ASSERT_EQ(QApplication::focusWidget(), w->RowBox());
  // In a text box End and Home would otherwise just move the cursor.
  t::PressKey(*w->RowBox(), Qt::Key_End);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(w->TopRow(), 80);
  EXPECT_EQ(Cell(w, 20, 5), "K6801 (1)");
  t::PressKey(*QApplication::focusWidget(), Qt::Key_Home);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(w->TopRow(), 1);
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (100)");
}

// The legend paints the colours of the stored colour index from the first
// show on (index 0 the heat table, 1 the pseudo-colour table, red, green,
// blue), and follows a changed index when the display is shown again.
TEST_F(WindowTest, TheLegendPaintsTheStoredColourIndex) {
  const int heat[16][3] = {{0, 0, 0},     {34, 34, 68},  {65, 35, 96},   {97, 52, 108},  {170, 34, 85},  {187, 34, 68},
                           {187, 34, 34}, {204, 34, 34}, {204, 51, 34},  {204, 68, 17},  {221, 102, 17}, {238, 153, 17},
                           {238, 187, 0}, {255, 200, 0}, {254, 233, 96}, {255, 255, 255}};
  const int pseudo[16][3] = {{0, 0, 0},     {0, 0, 0},     {5, 0, 36},     {20, 0, 51},    {35, 5, 66},   {65, 35, 96},
                             {0, 66, 153},  {2, 107, 201}, {41, 143, 224}, {11, 130, 33},  {171, 204, 8}, {228, 230, 0},
                             {255, 153, 0}, {251, 94, 38}, {227, 43, 43},  {255, 255, 255}};
  // Has to run before Show, which picks up the stored settings. The other three values are the
  // same in both calls, so the two shows differ in the colour index alone.
  auto store = [](std::uint32_t colour) {
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, image::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
    platform::RegSetDwordValue(key, "Color Index", colour);
    platform::RegSetDwordValue(key, "Balanced", 1);
    platform::RegSetDwordValue(key, "Sort Descending", 1);
    platform::RegSetDwordValue(key, "Hide Elements", 0);
  };
  // The table is taken by reference to keep its size in the type: one with other than 16 rows
  // would not compile.
  auto expectLegend = [](image::CElementDisplayDlg* w, const int(&table)[16][3]) {
    for (int i = 0; i < 16; ++i) {
      QWidget* box = w->Legend(i);
      // Takes the painted pixel in the middle of the box, away from its edges.
      const QColor c = box->grab().toImage().pixelColor(box->width() / 2, box->height() / 2);
      EXPECT_EQ(c, QColor(table[i][0], table[i][1], table[i][2])) << "box " << i;
    }
  };
  store(0);
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  expectLegend(w, heat);
  store(1);
  // The same window comes back, so the legend must follow the new index without being built again.
  ASSERT_EQ(Show(), w);
  expectLegend(w, pseudo);
}

TEST_F(WindowTest, AHeaderClickSortsAndARemovedSortOrderIsReported) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // Row -1 stands for the column's header.
  QWidget* location = w->ColumnWindow(8, -1);
  ASSERT_TRUE(arrabel::testing::ClickOn(*location));
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), "Element Location");
  // Location sorts ascending here: location 1 comes first, where the sort by expression had
  // location 100.
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (1)");
  EXPECT_EQ(w->TopRow(), 1);
  // Once the button is released the header is back and the press feedback is gone.
  EXPECT_FALSE(location->isHidden());
  EXPECT_FALSE(w->PressFeedback()->isVisible());
  {
    BoxScript boxes;
    boxes.Expect("The Sorting cannot be performed because the Sort\nProbe 1 Name was removed from the list.");
    ASSERT_TRUE(arrabel::testing::ClickOn(*w->ColumnWindow(3, -1)));
  }
  // The refused sort leaves both the list's choice and the rows as they were.
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), "Element Location");
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (1)");
  // Released outside the header: no sort.
  QWidget* gene = w->ColumnWindow(1, -1);
  ASSERT_TRUE(arrabel::testing::DragAcross(*gene, gene->rect().center(), {QPoint(-20, -20)}));
  EXPECT_EQ(w->SortCombo()->currentText().toStdString(), "Element Location");
  // A press given up outside must bring the header back just as a completed click does.
  EXPECT_FALSE(gene->isHidden());
}

TEST_F(WindowTest, TheFirstPositionHolds751PixelsAndTheDifferenceColumnStaysFrozen) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // The columns from 10 on take two more positions.
  ASSERT_EQ(w->HorizontalPositions(), 3);
  EXPECT_TRUE(w->HorizontalBar()->isEnabled());
  struct Place {
    int column, x, width;
  } first[] = {{0, 0, 45},   {1, 45, 128},  {3, 173, 133}, {4, 306, 21}, {5, 327, 91},
               {6, 418, 21}, {7, 439, 133}, {8, 572, 108}, {9, 680, 95}};
  // Each x is the sum of the widths before it, such as 45 + 128 = 173 for column 3; column 2 has
  // no width and takes no room. Row 3 lies at 21 * 4 = 84 because the header takes the first 21
  // pixels, and column 5 sits 2 pixels higher.
  for (const Place& p : first) {
    QWidget* cell = w->ColumnWindow(p.column, 3);
    EXPECT_EQ(cell->x(), p.x) << p.column;
    EXPECT_EQ(cell->width(), p.width) << p.column;
    EXPECT_EQ(cell->y(), 21 * 4 - (p.column == 5 ? 2 : 0)) << p.column;
  }
  // A column outside the current position is told by its width of 0.
  for (int hidden : {2, 10, 15}) EXPECT_EQ(w->ColumnWindow(hidden, 3)->width(), 0) << hidden;
  EXPECT_EQ(w->ExpressionHeader()->text().toStdString(), "Expression");
  EXPECT_EQ(w->ExpressionHeader()->x(), 306);
  // One header spans columns 4 to 6: 21 + 91 + 21 = 133, from 306 to 439.
  EXPECT_EQ(w->ExpressionHeader()->width(), 133);
  ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*w->HorizontalBar()));
  EXPECT_EQ(w->HorizontalPosition(), 1);
  EXPECT_EQ(w->ColumnWindow(0, 3)->x(), 0);
  // Column 0 is the frozen one: it keeps its place and width while column 1 makes room for the
  // later columns.
  EXPECT_EQ(w->ColumnWindow(0, 3)->width(), 45);
  EXPECT_EQ(w->ColumnWindow(1, 3)->width(), 0);
  EXPECT_GT(w->ColumnWindow(12, 3)->width(), 0);
  // The positions are 0 to 2, so from 1 the second of these clicks finds the bar at its end and
  // changes nothing.
  for (int click = 0; click < 2; ++click) ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*w->HorizontalBar()));
  EXPECT_EQ(w->HorizontalPosition(), 2);
  EXPECT_EQ(w->ColumnWindow(0, 3)->x(), 0);
  EXPECT_EQ(w->ColumnWindow(3, 3)->width(), 0);
  // Two clicks back lead from 2 to 0, where column 1 stands at 45 again.
  for (int click = 0; click < 2; ++click) ASSERT_TRUE(arrabel::testing::ClickScrollArrow(*w->HorizontalBar(), false));
  EXPECT_EQ(w->ColumnWindow(1, 3)->x(), 45);
  arrabel::testing::SaveScreenshot(*w, "element-display-window");
}

// Where two pictures of one cell first differ, or "" when they are alike.
std::string FirstDifference(const QImage& a, const QImage& b) {
  // Checked first, because the loops take their bounds from the first picture and read the second
  // at the same places.
  if (a.size() != b.size()) return "sizes differ";
  // Goes row by row, so the topmost difference is reported. The comparison includes alpha but the
  // colour names do not: pixels differing in alpha alone print the same name twice.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + QColor(a.pixel(x, y)).name().toStdString() +
               " against " + QColor(b.pixel(x, y)).name().toStdString();
  return "";
}

TEST_F(WindowTest, EveryCellLooksAsThePlainWindowsStyleDrawsIt) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // The factory hands the style to the caller and setStyle does not take it over, so it is owned
  // here and has to outlive its use by the cells.
  const std::unique_ptr<QStyle> windows(QStyleFactory::create("Windows"));
  ASSERT_NE(windows, nullptr);
  // Every cell of two rows, plain and in the selection's colours.
  for (int row : {0, 20}) {
    // The plain pass must come first: the selected pass changes the cell's palette and does not
    // put it back.
    for (bool selected : {false, true}) {
      for (image::CElementCell* cell : w->ScreenRow(row).cells) {
        // Columns out of view have width 0 and leave no picture to compare.
        if (cell->width() == 0) continue;
        if (selected) {
          QPalette p = cell->palette();
          p.setColor(QPalette::Base, QColor(0, 0, 200));
          p.setColor(QPalette::Text, Qt::white);
          cell->setPalette(p);
        }
        QStyle* own = cell->style();
        // Both pictures are taken with the same palette and text, so a difference can come only
        // from the style.
        const QImage shown = cell->grab().toImage();
        cell->setStyle(windows.get());
        const QImage plain = cell->grab().toImage();
        // Put back before the next cell, so that no cell is left with a style that is destroyed at
        // the end of the test.
        cell->setStyle(own);
        EXPECT_EQ(FirstDifference(shown, plain), "")
            << "row " << row << " cell " << cell->Kind() << (selected ? " selected" : "");
      }
    }
  }
}

}  // namespace
