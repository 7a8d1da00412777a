#pragma once
// The "Graph Options" window of the graph: gene-group highlighting, the
// expression filter with its slider, adding and removing the selected
// points' genes, and the balanced and flip switches. It reaches the graph
// only through the graph window's link operations.

#include <QSlider>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "graphing/plotwell/GeneGroups.h"

namespace plotwell {

class CGraphDlg;

enum OptionsControlId : int {
  IDC_OPT_GROUPS = 1004,
  IDC_OPT_FUNCTION = 1095,
  IDC_OPT_ADD = 1096,
  IDC_OPT_REMOVE = 1097,
  IDC_OPT_MARK = 1042,
  IDC_OPT_COLOUR = 1079,
  IDC_OPT_MARKED_ONLY = 1090,
  IDC_OPT_APPLY = 1080,
  IDC_OPT_SLIDER = 1081,
  IDC_OPT_LOW = 1082,
  IDC_OPT_HIGH = 1083,
  IDC_OPT_HIDE = 1088,
  IDC_OPT_BALANCED = 1091,
  IDC_OPT_FLIP = 1092,
};

// The slider: positions -70..70, a range from the anchor to the end.
class CExpressionSlider : public QSlider {
 public:
  explicit CExpressionSlider(QWidget* parent);
  void Press(int position);
  void Drag(int position);
  void Release(int position);
  // Right button: the whole range again.
  void Reset();
  void SetFromValues(double low, double high);
  double AnchorValue() const;
  double EndValue() const;
  // Called when the range is to be applied.
  std::function<void()> apply;
  std::function<void()> scrolled;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int PositionAt(const QPoint& at) const;
  int anchor_ = -70, end_ = 70;
  bool dragging_ = false, fresh_ = true, selection_ = false;
};

class CGraphOptionsDlg : public hostrel::CBaseDlg {
 public:
  explicit CGraphOptionsDlg(CGraphDlg& graph);

  // The graph's state after a draw (the enable flags and switches).
  void FollowGraph();
  double Low() const { return low_; }
  double High() const { return high_; }
  CExpressionSlider* Slider() const;
  GeneGroupList& Groups() { return groups_; }
  // The Enter of the Low and High edits.
  void ApplyTypedRange();
  void Apply();
  void ChooseNode();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectionChanged();
  void SliderScrolled();
  void ShowRange();
  void AddGenes();
  void RemoveGenes();
  void ShowGroups();
  const GeneGroupEntry* Selected() const;

  CGraphDlg& graph_;
  GeneGroupList groups_;
  double low_ = -100, high_ = 100;
};

// The layout editor: the graph's titles.
void EditLayout(CGraphDlg& graph);

}  // namespace plotwell
