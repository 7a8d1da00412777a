#pragma once
// The element details and maps on the element display's window fixture: a
// slide of 2 x 2 arrays of 5 x 5 elements (6821), one of 4 x 4 arrays of
// 2 x 2 (6823), and a second slide's row (6822).

#include <QMdiSubWindow>

#include "../../window/dbgui/WindowFixture.h"
#include "elementdisplay/image/LocationMap.h"

namespace maptest {

using namespace windowtest;

// Slide 6821: element l at position l, CalibDiffExpr 10 (ratio 1.0) except
// 1: 18, 2: -18, 3: 0 (rejected), 4 invalid; 100 on a control plate (20).
inline void SeedMaps() {
  Sql("DELETE FROM Cust01.tblElement WHERE KivID BETWEEN 6821 AND 6823; DELETE FROM Cust01.tblKIV WHERE NumericID"
      " BETWEEN 6821 AND 6823; DELETE FROM Cust01.tblBatch WHERE NumericID IN (6831, 6832);"
      "DELETE FROM Cust01.tblBatchType WHERE NumericID = 68; DELETE FROM Cust01.tblPlate WHERE NumericID IN (6852,"
      " 6853);"
      "INSERT INTO Cust01.tblBatchType (NumericID, Name) VALUES (68, 'Human 100');"
      "INSERT INTO Cust01.tblBatch (NumericID, BatchTypeID, RowsOfArrays, ColsOfArrays, TipRows, TipCols,"
      " RowsPerArray, ColsPerArray) VALUES (6831, 68, 2, 2, 1, 1, 5, 5), (6832, 68, 2, 2, 2, 2, 2, 2);"
      "INSERT INTO Cust01.tblKIV (NumericID, Barcode, BatchID, NumElements, Probe1ID, Probe2ID) VALUES"
      " (6821, 'K6821', 6831, 100, 6811, 6812), (6822, 'K6822', 6831, 100, 6811, 6812),"
      " (6823, 'K6823', 6832, 64, 6811, 6812);"
      "INSERT INTO Cust01.tblPlate (NumericID, Barcode, Class) VALUES (6852, 'PL6852', 0), (6853, 'CT6853', 1);"
      "INSERT INTO Cust01.tblElement (KivID, Location, Position, PlateID, WellID, CalibDiffExpr, DiffExpr, Valid,"
      " P1Signal, P2Signal, Type) SELECT 6821, l, l, CASE WHEN l = 100 THEN 6853 ELSE 6852 END, l,"
      " CASE l WHEN 1 THEN 18 WHEN 2 THEN -18 WHEN 3 THEN 0 WHEN 100 THEN 20 ELSE 10 END, 5,"
      " CASE WHEN l = 4 THEN 0 ELSE 1 END, 1000, 2000, 2 FROM generate_series(1, 100) l;"
      "INSERT INTO Cust01.tblElement (KivID, Location, Position, PlateID, WellID, CalibDiffExpr, Valid)"
      " VALUES (6822, 1, 1, 6852, 1, 10, 1);"
      // 4 x 4 arrays: the third and fourth arrays of the second row of arrays rejected.
      "INSERT INTO Cust01.tblElement (KivID, Location, Position, PlateID, WellID, CalibDiffExpr, Valid)"
      " SELECT 6823, l, l, 6852, l, CASE WHEN l BETWEEN 17 AND 24 THEN 0 ELSE 10 END, 1"
      " FROM generate_series(1, 64) l");
}

// Brings a window of the host's frames forward as a user does, with a click
// on its frame's title bar where no other frame covers it.
inline bool BringForward(QWidget& window) {
  QWidget* frame = &window;
  while (frame && !qobject_cast<QMdiSubWindow*>(frame)) frame = frame->parentWidget();
  if (!frame) {
    ADD_FAILURE() << "the window has no frame";
    return false;
  }
  QWidget* top = frame->window();
  for (int x = frame->width() / 2; x > 8; x -= 8) {
    const QPoint at(x, 8);
    QWidget* under = top->childAt(frame->mapTo(top, at));
    if (under == frame) return arrabel::testing::ClickAt(*frame, at);
  }
  ADD_FAILURE() << "the frame's title bar is covered";
  return false;
}

class MapTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SeedMaps();
  }
  void TearDown() override {
    if (image::CLocationMapDlg* m = image::TheLocationMap()) hostrel::DestroyMDIFrame(m->FrameId());
    arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::LocationMapSlot) == 0; });
    // The graph a reports dialog opened.
    if (hostrel::IsDlgActive(hostrel::GraphSlot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::GraphSlot, "");
    arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::GraphSlot) == 0; });
    WindowTest::TearDown();
  }
  static std::string Tail(const std::string& condition) {
    return " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKiv Kiv  WHERE Kiv.NumericID = Element.KivID  AND " +
           condition;
  }
  // Opens the map of the elements that meet condition.
  image::CLocationMapDlg* Open(const std::string& condition, int want = 0) {
    EXPECT_EQ(image::LocationDialog(Tail(condition).c_str(), nullptr), want) << condition;
    return image::TheLocationMap();
  }
  static std::uint32_t FillOf(image::CLocationMapDlg* m, int location) {
    shapery::CCVisRect* r = m->ShapeOf(location);
    return r ? r->FillColor() : 0xDEAD;
  }
  static bool Shown(image::CLocationMapDlg* m, int location) {
    shapery::CCVisRect* r = m->ShapeOf(location);
    return r && r->Has(shapery::VOS_VISIBLE);
  }
};

}  // namespace maptest
