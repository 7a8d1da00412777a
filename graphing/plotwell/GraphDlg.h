#pragma once
// The graph window: runs the graph query, holds the element values, draws
// the graph type and style chosen, and routes the user's input to the
// selection, zoom and balancing, the element information window and the
// options window.

#include <QPointF>
#include <QRectF>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysislib/Tallyon.h"
#include "dialogmanager/Hostrel.h"
#include "graphing/plotwell/Chart.h"
#include "graphing/plotwell/GeneGroups.h"

namespace plotwell {

class CGraphOptionsDlg;

enum GraphControlId : int {
  IDC_GRAPH_AREA = 1008,
  IDM_GRAPH_POPUP = 138,  // the right button's menu
  ID_COPY_GRAPH = 32777,
  IDC_GRAPH_CLOSE = 1029,
  IDC_GRAPH_LAYOUT = 1091,
  IDC_GRAPH_OPTIONS = 1095,
  IDC_GRAPH_ELEMENTS = 1011,
  IDC_GRAPH_BALANCE = 1037,
  IDC_GRAPH_ZOOMIN = 1009,
  IDC_GRAPH_ZOOMOUT = 1010,
  IDC_GRAPH_PRINT = 2,
  IDC_GRAPH_TYPE = 1004,
  IDC_GRAPH_STYLE = 1007,
};

enum GraphStyle : int {
  kLogLog = 1,
  kScatter = 2,
  kBar2D = 3,
  kLine = 4,
  kTape = 5,
  kBarByIndex = 6,
  kBarByGene = 7,
  kBar3D = 8,
  kIntensity = 9,
};

// A view: Y maximum, Y minimum, X minimum, X maximum.
struct GraphView4 {
  double yMax = 0, yMin = 0, xMin = 0, xMax = 0;
};

struct SelectionRect {
  QRectF pixels;  // scene coordinates, normalised
  GraphView4 data;
  int count = 0;
};

struct HighlightRecord {
  long id = 0;
  int set = 0;
  int colour = 0;
  int kind = 0;
};

// The marks of the graph: set 0 all points, each further set one
// highlighted group; 0 shown, 1 hidden, 2 absent.
struct CGraphMarks {
  int sets = 1;
  tallyon::vector2d<int> marks;
  std::vector<HighlightRecord> groups;
  float low = -100, high = 100;
  bool showRange = true;
  bool markedOnly = false;
  void Reset();
};

class CGraphDlg : public hostrel::CBaseDlg {
 public:
  CGraphDlg(QWidget* frameWindow, long frameId);
  ~CGraphDlg() override;

  int Update() override;
  void RestoreFocus() override;

  // --- What the options window and the tests reach ---
  int Mode() const { return mode_; }
  int Style() const { return style_; }
  bool Balanced() const { return balanced_; }
  void SetBalanced(bool balanced);
  bool FlipAxes() const { return flip_; }
  void SetFlipAxes(bool flip);
  int Rows() const { return static_cast<int>(kiv_.size()); }
  int SingleSlide() const { return singleSlide_; }
  GraphView* View() const { return view_; }
  CGraphOptionsDlg* Options() const { return options_; }
  CGraphMarks& Marks() { return marks_; }
  const std::vector<SelectionRect>& Rectangles() const { return rects_; }
  int CurrentRectangle() const { return current_; }
  int ZoomDepth() const { return static_cast<int>(zoom_.size()); }
  int BalanceState() const { return balanceState_; }
  double BalanceCoefficient() const { return coefficient_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  struct EnableFlags {
    bool marking = false, selection = false, addRemove = false, filter = false, ratios = false, flip = false;
  };
  const EnableFlags& Enabled() const { return enabled_; }

  // Marks and filter (the link operations).
  int HighlightGroup(long id, int colour, int kind);
  void RemoveHighlight(long id);
  bool IsHighlighted(long id) const;
  int ColourOf(long id) const;
  void SetRange(float low, float high);
  void SetShowRange(bool showRange);
  void SetMarkedOnly(bool markedOnly);
  void RebuildMarks();
  void RemarkGroup(long id);
  int CountSelectedPoints();
  void AddGenes(long groupId, const std::string& name);
  void RemoveGenes(long groupId, const std::string& name);

  // Selection, zoom and balancing, in scene coordinates.
  void PressAt(QPointF at, Qt::KeyboardModifiers modifiers);
  void MoveTo(QPointF at);
  void ReleaseAt(QPointF at);
  // A selection rectangle between two points in data units (Y as plotted).
  void AddRectangleInData(double x1, double y1, double x2, double y2);
  // A balance line between two points in data units.
  void DrawBalanceLine(double x1, double y1, double x2, double y2);
  void DeleteCurrentRectangle();
  void ZoomIn();
  void ZoomOut();
  void Balance();
  void ShowElements();
  void PointClicked(int point, int set);
  void DisplayElementInfo(int row);
  // The selected rows.
  std::vector<int> SelectedRows();
  void Print();
  void CopyToClipboard();
  // The right button's menu at a screen point; it runs until an item is
  // chosen or it is dismissed.
  void ShowPopupMenu(QPoint screen);
  void Draw();
  void ChooseType(int mode);
  void ChooseStyle(int style);

  // The element values by row, read only.
  const std::vector<int>& GeneIds() const { return gene_; }

 protected:
  bool OnInitDialog() override;
  void PostNcDestroy() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CElementInfoDlg;
  int Retrieve();
  void CloseWindow();
  void FillStyles();
  void ApplyView(const GraphView4& view, bool zoomIn);
  void ComputeExtremes();
  void UpdateEnableFlags();
  void RedrawOverlays();
  void DrawOverlays(QPainter& painter);
  // The plotted position of a row for the point test, when it counts.
  bool PointOf(int row, double& x, double& y) const;
  int CountInside(const GraphView4& data) const;
  bool PassesFilter(int row) const;
  double ShownValue(int row) const;  // tenths
  int ShownChannel2(int row) const;
  double PlottedY(int row) const;
  void MarkGroupSet(int set, const std::unordered_set<long>& members);
  void ApplyFilter();
  void ApplyMarksToView();
  bool DataAt(QPointF at, double& x, double& y) const;
  GraphView4 DataRect(QPointF a, QPointF b) const;

  void BuildScatter();
  void BuildExpression();
  void BuildHistogram();
  bool PrepareSeries();
  void BuildSeries();

  long frameId_;
  GraphView* view_ = nullptr;
  CGraphOptionsDlg* options_ = nullptr;

  // Per element, in query order.
  std::vector<int> kiv_, location_, p1_, p2_, p2bal_, de_, debal_, gene_;
  std::vector<long> time_, interval_;
  std::vector<std::string> unit_;
  std::vector<int> p2kept_;  // the balanced values before a trial balance
  int singleSlide_ = 0;
  int minP1_ = 0, maxP1_ = 0, minP2_ = 0, maxP2_ = 0, minNonzero_ = 0, minNzP1_ = 0, minNzP2_ = 0;

  int mode_ = 1;
  int style_ = kScatter;
  bool balanced_ = true;
  bool flip_ = false;
  bool readOnly_ = false;
  bool seriesAvailable_ = false;
  bool seriesPrepared_ = false;
  std::string title_;
  EnableFlags enabled_;
  int balanceState_ = 0;

  // Series layout.
  int times_ = 0, genes_ = 0;
  std::string timeTitle_;
  std::vector<std::string> geneNames_;

  CGraphMarks marks_;
  std::vector<SelectionRect> rects_;
  int current_ = -1;
  std::vector<GraphView4> zoom_;
  bool rectMode_ = false, lineMode_ = false, tracking_ = false;
  QPointF bandStart_, bandEnd_;
  bool bandShown_ = false;
  QPointF lineStartData_, lineEndData_;
  double coefficient_ = 0, intercept_ = 0;

 public:
  // Raised by the wait box's Cancel; tested before each row.
  static std::atomic<bool> cancelFlag;
};

// The open graph window, or null.
CGraphDlg* OpenGraphWindow();

}  // namespace plotwell
