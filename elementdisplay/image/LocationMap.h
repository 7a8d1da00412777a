#pragma once
// The location map of one slide's elements: a scene of the visual editor
// library in a scrolling picture view, one square per element at its printed
// place, coloured by its balanced ratio, validity, rejection and control
// state, with filters, thresholds, per-array counts, a chi-square statement
// on the visible elements, a drag selection that opens the element display
// on those elements, and a printout.

#include <QAbstractScrollArea>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysislib/Elements.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "shapes/Shapery.h"

namespace image {

class QuickInfo;
class CLocationMapDlg;

// The picture view: it owns the scene's manager and shows an element's
// details in a quick information window of its own.
class CSPicture : public QAbstractScrollArea, public shapery::HostRouting {
 public:
  CSPicture(CLocationMapDlg* map, QWidget* parent);
  ~CSPicture() override;
  // 0, or -1 when no manager could be made.
  int Create();
  void SetPictureRect(const shapery::CRect& r) { picture_ = r; }
  const shapery::CRect& PictureRect() const { return picture_; }
  void InitScrollSizes(int cx, int cy);
  void ShowElementDetails(int location);
  QuickInfo* Details() const { return details_.get(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override { MouseButton(e, true, false); }
  void mouseReleaseEvent(QMouseEvent* e) override { MouseButton(e, false, false); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { MouseDouble(e); }
  void mouseMoveEvent(QMouseEvent* e) override { MouseMove(e); }
  void keyPressEvent(QKeyEvent* e) override { Key(e); }
  void scrollContentsBy(int dx, int dy) override;

 private:
  CLocationMapDlg* map_;
  std::unique_ptr<QuickInfo> details_;
  shapery::CRect picture_;
};

// The map's event handler: the location under the pointer, double clicks
// and the selection tool's notices.
class CLocationMapOwner : public shapery::CCVisOwner {
 public:
  void* owcb_f(void* sender, void* a1, void* a2, short msg, short keys, void* point) override;
  CSPicture* view = nullptr;
  CLocationMapDlg* dialog = nullptr;
  long lastShown = -1;
};

class CLocationMapDlg : public hostrel::CBaseDlg {
 public:
  enum : int {
    kPicture = 1076,
    kDatabase = 1079,
    kType = 1081,
    kBarcode = 1077,
    kLocation = 1090,
    kTotal = 1080,
    kSelected = 1078,
    kLow = 1092,
    kHigh = 1093,
    kApply = 1091,
    kAccepted = 1094,
    kRejected = 1095,
    kDiffExpr = 1013,
    kLowFilter = 1014,
    kHighFilter = 1015,
    kInvalid = 1016,
    kControls = 1017,
    kChi = 1082,
    kStatement = 1101,
    kSubarray1 = 1096,
    kVisible = 1100,
    kElements = 1011,
    kPrint = 1008,
  };
  enum Filter : int { kFLow, kFHigh, kFDiffExpr, kFAccepted, kFInvalid, kFRejected, kFControls };

  CLocationMapDlg(QWidget* frameWindow, long frameId);
  ~CLocationMapDlg() override;
  long FrameId() const { return frameId_; }
  // Builds the map of the slide; false when it cannot be built.
  bool Build(long slideId);
  void TearDown();
  void Recolour();
  void ResetSelector(const std::string&) override {}

  CSPicture* View() const { return view_; }
  long SlideId() const { return slideId_; }
  const std::string& Barcode() const { return barcode_; }
  std::vector<elements::ElementKey>& SelectedKeys() { return selected_; }
  // The shape of the element at a location; null when none is placed.
  shapery::CCVisRect* ShapeOf(long location) const;
  void OpenSelectedElements();
  void Print();
  void Apply();
  bool FilterOn(Filter f) const { return filters_[f] != 0; }
  // The slide information's connection: opened on demand, closed with the dialog.
  bool SlideConnectionOpen() const { return slideDb_.IsOpen(); }
  double LowThreshold() const { return low_; }
  double HighThreshold() const { return high_; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  bool ReadSlideInformation();
  void FilterChanged(Filter f, int id);
  void SaveSettings();

  long frameId_;
  std::vector<elements::ElementKey> selected_;
  CSPicture* view_ = nullptr;
  double low_ = -1.74, high_ = 1.74;
  std::string barcode_, databases_, typeName_;
  long batchId_ = 0, totalElements_ = 0;
  int arraysDown_ = 0, arraysAcross_ = 0, rowsPerArray_ = 0, colsPerArray_ = 0;
  int filters_[7] = {};
  long slideId_ = 0;
  std::vector<unsigned> counts_;
  shared::CDatabase slideDb_;
};

// The element map and control list of the latest map, as the entry read them.
struct MapElement {
  double ratio = 0;
  int valid = 0;
  int position = 0;
};
const std::map<elements::ElementKey, MapElement>& TheElementMap();
// The grey of a ratio (0x00BBGGRR).
std::uint32_t GreyOfRatio(double ratio);
// The open map, or null.
CLocationMapDlg* TheLocationMap();

}  // namespace image
