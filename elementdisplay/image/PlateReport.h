#pragma once
// The plate report: one print plate of a slide at a time, the Cy3 and Cy5
// pictures of every well read from the slide's .par file, in two panels (one
// per sample) or one panel of pairs. Each grid of wells is one painting
// widget; a double click shows the well in the quick information window and
// the selected well blinks.

#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "elementdisplay/image/DisplayWindow.h"

namespace image {

class QuickInfo;
class CPlateReportDlg;

// The report texts that PlateReport keeps (t1 .. t11) and its false colour.
struct PlateReportData {
  std::array<std::string, 11> texts;
  int falseColour = 1;
  std::string plateListQuery;
};
PlateReportData& ThePlateReportData();

// The selected well's dotted frame: dots and gaps by channel and blink phase.
struct HighlightColours {
  QColor pen, background;
};
HighlightColours HighlightColoursOf(int channel, int phase);

// A grid of well pictures: separate (one channel) or side by side (both).
class CWellGrid : public QWidget {
 public:
  CWellGrid(CPlateReportDlg* owner, QWidget* parent, bool sideBySide, int channel);
  void SetLayout(int wells);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // The elements of the wells, row-major (0: no element, black).
  void SetElements(const std::vector<int>& elements);
  // Reloads the pictures whose element, colour, session or file changed.
  void Reload(int session, const std::string& parFile, int colour);
  void SetHighlight(int row, int column, bool on);
  // The well picture's rectangle, and the well at a point (-1 none).
  QRect PictureRect(int row, int column, int channel) const;
  bool WellAt(QPoint p, int& row, int& column, int* channel = nullptr) const;
  // Whether the picture of that well and channel is an element's (not black).
  bool HasPicture(int row, int column, int channel) const;
  long picturesRead = 0;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // A well's picture has the element image menu.
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // The packed picture of an element in a channel, read again from the
  // .par file the grid shows; empty when there is none.
  std::vector<std::uint8_t> ReadPicture(int element, int channel) const;
  struct Well {
    int element = 0;
    std::array<QImage, 2> picture;
    std::array<int, 2> heldElement{{-1, -1}};
  };
  CPlateReportDlg* owner_;
  bool sideBySide_;
  int channel_;  // separate grids: 1 or 2
  int rows_ = 8, columns_ = 12;
  std::vector<Well> wells_;
  int highlightRow_ = -1, highlightColumn_ = -1;
  int heldSession_ = -1, heldColour_ = -1;
  std::string heldFile_;
};

// A panel with the row and column labels of a 96-well plate, made at its
// first show with the flag set; they stay.
class CPlatePanel : public QWidget {
 public:
  CPlatePanel(QWidget* parent, bool sideBySide) : QWidget(parent), sideBySide_(sideBySide) {}
  void SetWellFlag(int flag) { flag_ = flag; }
  bool LabelsMade() const { return labels_; }
  QColor colour = Qt::transparent;

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  bool sideBySide_;
  int flag_ = 0;
  bool labels_ = false;
};

class CPlateReportDlg : public hostrel::CBaseDlg {
 public:
  enum : int {
    kPrint = 1008,
    kSideBySide = 1011,
    kFalseColour = 1012,
    kPanel1 = 1014,
    kPanel2 = 1015,
    kPairs = 1013,
    kPosition = 1009,
    kCount = 1006,
    kPlateBarcode = 1043,
    kPlateName = 1044,
    kScaleCaption = 1099,  // the colour scale's caption (no id of its own before)
  };
  CPlateReportDlg(QWidget* frameWindow, long frameId);
  ~CPlateReportDlg() override;
  long FrameId() const { return frameId_; }
  int Update() override;

  void SelectWell(int row, int column);
  void LoadPlateList();
  void LoadPlate();
  void ReloadWellImages();
  void ShowView();
  // Plate navigation by scroll code (line left and right, thumb, end).
  enum Scroll { kLineLeft, kLineRight, kThumb, kEnd, kFirst, kLast, kTrack };
  void Navigate(int code, int position = 0);

  int PlateCount() const { return static_cast<int>(plates_.size()); }
  int Position() const { return position_; }
  int SelectedRow() const { return selectedRow_; }
  int SelectedColumn() const { return selectedColumn_; }
  bool SideBySide() const { return sideBySide_; }
  CWellGrid* Grid(bool sideBySide, int channel) const;
  CPlatePanel* Panel(int id) const;
  QuickInfo* Details() const { return details_.get(); }
  int Session() const { return session_; }
  static int BlinkPhase();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override { OnCancel(); }
  void OnTimer(unsigned id) override;
  void PostNcDestroy() override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The navigation keys on the focused scroll bar, before its own handling.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PlaceOwnControls();
  void ShowWellInfo(int row, int column);
  void FalseColourToggled();
  void SideBySideToggled();
  void Highlight(bool on);

  long frameId_;
  std::vector<std::vector<std::string>> plates_;
  int position_ = 1;
  int wells_ = 96;
  std::string plateIndex_, plateId_;
  int session_ = 0;
  int selectedRow_ = -1, selectedColumn_ = -1;
  bool sideBySide_ = false;
  std::vector<int> elements_;
  CPlatePanel* panels_[3] = {};
  CWellGrid* grids_[3] = {};  // separate 1, separate 2, pairs
  std::array<CColorSwatch*, 16> swatches_{};
  QScrollBar* scroll_ = nullptr;
  std::unique_ptr<QuickInfo> details_;
  SQuickInfo record_;
};

}  // namespace image
