// The graph's interactive side: gene-group marks and the expression filter,
// selection rectangles, zoom, the balance line and balancing, the ratio
// lines, point clicks, the element display of the selection, printing and
// the clipboard.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "analysislib/Elements.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "graphing/plotwell/GraphDlg.h"
#include "graphing/plotwell/Library.h"
#include "graphing/plotwell/OptionsDlg.h"
#include "graphing/plotwell/Rules.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/PageDevice.h"

namespace plotwell {

// --- Marks and filter ---

bool CGraphDlg::PassesFilter(int row) const {
  // ShownValue is in tenths while the limits are in whole units, so a stored 25 is tested as 2.5.
  // Both limits count as inside: with a range of -2 to 2, a value of 20 passes, and it fails once
  // showRange is off.
  const double v = ShownValue(row) / 10.0;
  const bool inside = marks_.low <= v && v <= marks_.high;
  return marks_.showRange ? inside : !inside;
}

// Rewrites one group's marks for every row. The marks and the view's points for this set must
// already hold Rows() entries, and set 0 must already be filled, because its X positions are
// copied from there.
void CGraphDlg::MarkGroupSet(int set, const std::unordered_set<long>& members) {
  auto& marks = marks_.marks[set];
  auto& points = view_->sets[static_cast<std::size_t>(set)].points;
  for (int r = 0; r < Rows(); ++r) {
    // Each row starts as absent, so a row that has left the group since the last pass loses its
    // old mark.
    marks[r] = 2;
    if (!members.count(gene_[r])) continue;
    // Outside mode 1, a member whose shown value is zero stays absent from the group, and a later
    // filter change does not bring it back.
    if (mode_ != 1 && ShownValue(r) == 0) continue;
    points[r] = QPointF(view_->sets[0].points[r].x(), PlottedY(r));
    // A member that fails the filter is hidden, not absent, so ApplyFilter can show it again
    // without another membership lookup.
    marks[r] = PassesFilter(r) ? 0 : 1;
  }
}

// Brings the view into step with marks_ and is the last step of every change to marks. It needs
// marks_.sets and each group's set number to be correct already, since they size and index the
// view's sets.
void CGraphDlg::ApplyMarksToView() {
  if (!view_) return;
  view_->sets.resize(static_cast<std::size_t>(marks_.sets));
  for (const HighlightRecord& g : marks_.groups) {
    auto& set = view_->sets[static_cast<std::size_t>(g.set)];
    set.colour = EngineColour(g.colour);
    set.symbol = 13;
    set.points.resize(static_cast<std::size_t>(Rows()));
  }
  // The view receives a pointer to the marks, not a copy. Assigning new contents to marks_.marks
  // keeps that pointer valid, because the member itself stays in place.
  view_->attributes = &marks_.marks;
  // The rectangles' counts follow the marks and the filter; a repaint only draws them.
  for (SelectionRect& r : rects_) r.count = CountInside(r.data);
  view_->viewport()->update();
}

// Returns the number of rows marked, 0 when the group has no genes or none of them is plotted, and
// 1 when the group is already highlighted. In that last case only the colour changes, and no
// second set is made.
int CGraphDlg::HighlightGroup(long id, int colour, int kind) {
  platform::WaitCursor wait;
  for (HighlightRecord& g : marks_.groups)
    if (g.id == id) {
      g.colour = colour;
      ApplyMarksToView();
      return 1;
    }
  std::vector<long> genes;
  GeneGroupEntry entry{"", id, kind, colour, false};
  if (GetMemberGenes(entry, genes) <= 0) return 0;
  const std::unordered_set<long> members(genes.begin(), genes.end());
  const int set = marks_.sets;
  // The new set is added provisionally, since MarkGroupSet needs somewhere to write. marks_.sets
  // and the group list are not touched until at least one row is marked, so backing out means
  // shrinking these two containers again.
  marks_.marks.resizeSets(set + 1);
  view_->sets.resize(static_cast<std::size_t>(set + 1));
  view_->sets[static_cast<std::size_t>(set)].points.resize(static_cast<std::size_t>(Rows()));
  MarkGroupSet(set, members);
  const auto& marks = marks_.marks[set];
  // Rows hidden by the filter are counted too, so a group that lies wholly outside the range is
  // still highlighted and appears when the range is widened.
  const int marked = static_cast<int>(std::count_if(marks.begin(), marks.end(), [](int m) { return m != 2; }));
  if (marked == 0) {
    marks_.marks.resizeSets(set);
    view_->sets.resize(static_cast<std::size_t>(set));
    return 0;
  }
  marks_.sets = set + 1;
  marks_.groups.push_back({id, set, colour, kind});
  ApplyMarksToView();
  return marked;
}

// Removes the group's set and closes the gap, so that set numbers stay consecutive and keep
// matching the indices in both the marks and the view. An id that is not highlighted is ignored.
void CGraphDlg::RemoveHighlight(long id) {
  auto it = std::find_if(marks_.groups.begin(), marks_.groups.end(), [&](const HighlightRecord& g) { return g.id == id; });
  if (it == marks_.groups.end()) return;
  // Copied first, because erasing the record invalidates the iterator.
  const int set = it->set;
  marks_.groups.erase(it);
  tallyon::vector2d<int> kept;
  kept.resizeSets(marks_.sets - 1);
  // With sets 0 to 3 and set 2 removed, sets 0 and 1 keep their places and set 3 moves to 2. The
  // loop over the groups below lowers the stored numbers in the same way.
  for (int s = 0, to = 0; s < marks_.sets; ++s) {
    if (s == set) continue;
    kept[to++] = marks_.marks[s];
  }
  if (view_ && static_cast<int>(view_->sets.size()) > set) view_->sets.erase(view_->sets.begin() + set);
  for (HighlightRecord& g : marks_.groups)
    if (g.set > set) --g.set;
  marks_.marks = kept;
  --marks_.sets;
  ApplyMarksToView();
}

bool CGraphDlg::IsHighlighted(long id) const {
  return std::any_of(marks_.groups.begin(), marks_.groups.end(), [&](const HighlightRecord& g) { return g.id == id; });
}

int CGraphDlg::ColourOf(long id) const {
  for (const HighlightRecord& g : marks_.groups)
    if (g.id == id) return g.colour;
  // No highlighted group has this id.
  return -1;
}

// Recomputes shown and hidden from the current range without looking up group members. Absent
// marks are left alone, since they record that a row does not belong to the set.
void CGraphDlg::ApplyFilter() {
  for (int s = 0; s < marks_.sets; ++s) {
    // With only marked genes shown, set 0 stays hidden whatever the range is.
    if (s == 0 && marks_.markedOnly) continue;
    auto& marks = marks_.marks[s];
    for (int r = 0; r < Rows() && r < static_cast<int>(marks.size()); ++r)
      if (marks[r] != 2) marks[r] = PassesFilter(r) ? 0 : 1;
  }
  ApplyMarksToView();
}

void CGraphDlg::SetRange(float low, float high) {
  // A reversed pair, or one beyond -100 to 100, is ignored and the previous range stays in force.
  if (low > high || low < -100 || high > 100) return;
  marks_.low = low;
  marks_.high = high;
  // The range is stored even when marking is disabled, so it applies as soon as marks are next
  // computed.
  if (enabled_.marking) ApplyFilter();
}

void CGraphDlg::SetShowRange(bool showRange) {
  marks_.showRange = showRange;
  if (enabled_.marking) ApplyFilter();
}

void CGraphDlg::SetMarkedOnly(bool markedOnly) {
  marks_.markedOnly = markedOnly;
  if (!enabled_.marking || marks_.marks.sizeSets() == 0) return;
  // Set 0 is hidden with 1 and not 2, so the rows that really are absent can still be told apart
  // when the option is switched off again.
  for (int& m : marks_.marks[0])
    if (m != 2) m = markedOnly ? 1 : 0;
  // The loop above has just shown every present row of set 0, so the filter must run again to hide
  // those outside the range.
  if (!markedOnly) ApplyFilter();
  ApplyMarksToView();
}

// Recomputes every set from scratch, asking for each group's members again. Set 0 must exist. It
// comes first because the group sets take their X positions from its points.
void CGraphDlg::RebuildMarks() {
  if (!enabled_.marking && !(mode_ >= 1 && mode_ <= 3)) return;
  auto& set0 = marks_.marks[0];
  for (int& m : set0)
    if (m != 2) m = marks_.markedOnly ? 1 : 0;
  if (!marks_.markedOnly)
    for (int r = 0; r < Rows(); ++r)
      if (set0[r] != 2) set0[r] = PassesFilter(r) ? 0 : 1;
  int largest = 0;
  view_->sets.resize(static_cast<std::size_t>(marks_.sets));
  for (const HighlightRecord& g : marks_.groups) {
    std::vector<long> genes;
    GetMemberGenes({"", g.id, g.kind, g.colour, false}, genes);
    // The containers grow to fit each group's set number, so the groups may come in any order.
    marks_.marks.resizeSets(std::max(marks_.marks.sizeSets(), g.set + 1));
    view_->sets.resize(std::max(view_->sets.size(), static_cast<std::size_t>(g.set + 1)));
    view_->sets[static_cast<std::size_t>(g.set)].points.resize(static_cast<std::size_t>(Rows()));
    marks_.marks[g.set].resize(static_cast<std::size_t>(Rows()));
    MarkGroupSet(g.set, {genes.begin(), genes.end()});
    largest = std::max(largest, g.set);
  }
  // The set count follows the highest set number in use. With no groups it becomes 1, which leaves
  // set 0 alone.
  marks_.sets = largest + 1;
  marks_.marks.resizeSets(marks_.sets);
  ApplyMarksToView();
}

// Does nothing for a group that is not highlighted, so the gene editing methods can call it after
// any change.
void CGraphDlg::RemarkGroup(long id) {
  if (!enabled_.marking) return;
  for (const HighlightRecord& g : marks_.groups)
    if (g.id == id) {
      std::vector<long> genes;
      GetMemberGenes({"", g.id, g.kind, g.colour, false}, genes);
      MarkGroupSet(g.set, {genes.begin(), genes.end()});
      ApplyMarksToView();
    }
}

int CGraphDlg::CountSelectedPoints() {
  return static_cast<int>(SelectedRows().size());
}

void CGraphDlg::AddGenes(long groupId, const std::string& name) {
  std::vector<long> ids;
  // A gene id of 0 is treated as no gene, so selected rows without one are passed over.
  for (int r : SelectedRows())
    if (gene_[r] != 0) ids.push_back(gene_[r]);
  if (ids.empty()) {
    Warn("No genes selected");
    return;
  }
  if (!Ask(Format("You are about to add genes to group %s.\nWould you like to proceed?", name.c_str()))) return;
  platform::WaitCursor wait;
  const int added = ledgerin::AddGenesToGroup(ids.data(), static_cast<int>(ids.size()), groupId);
  if (added > 0) {
    RemarkGroup(groupId);
    Warn(Format("%d gene%s added to group %s", added, added > 1 ? "s" : "", name.c_str()));
  } else {
    Warn(Format("All selected genes are already in group %s", name.c_str()));
  }
}

void CGraphDlg::RemoveGenes(long groupId, const std::string& name) {
  std::vector<long> ids;
  std::unordered_set<long> seen;
  // Several selected rows can carry the same gene; the seen set lets each id through once.
  for (int r : SelectedRows())
    if (gene_[r] != 0 && seen.insert(gene_[r]).second) ids.push_back(gene_[r]);
  if (ids.empty()) {
    Warn("No genes are selected");
    return;
  }
  if (!Ask(Format("You are about to remove genes from group %s.\nWould you like to proceed?", name.c_str()))) return;
  const int removed = RemoveGenesFromGroup(ids, groupId);
  // A negative result is a failure, while zero means that none of the selected genes was in the
  // group.
  if (removed < 0) {
    Warn("Error removing genes from gene group.");
  } else if (removed > 0) {
    RemarkGroup(groupId);
    Warn(Format("%d gene%s removed from group %s", removed, removed > 1 ? "s" : "", name.c_str()));
  } else {
    Warn(Format("No genes selected are associated with group %s", name.c_str()));
  }
}

// --- Selection ---

bool CGraphDlg::PointOf(int row, double& x, double& y) const {
  // A row counts as visible when at least one set shows it. With set 0 hidden by the marked-only
  // option, just the rows of highlighted groups can be counted or selected.
  auto visible = [&] {
    for (int s = 0; s < marks_.sets && s < marks_.marks.sizeSets(); ++s)
      if (row < static_cast<int>(marks_.marks[s].size()) && marks_.marks[s][row] == 0) return true;
    return false;
  };
  // Gives the position in the units of SelectionRect::data: X and Y are the two channel values in
  // mode 1, while Y is in tenths in modes 2, 3 and 5. The counting and selection of rows both rely
  // on this test, so they agree.
  switch (mode_) {
    case 1:
      x = p1_[row];
      y = ShownChannel2(row);
      // A point with a zero in either channel is not selectable in mode 1.
      return PassesFilter(row) && visible() && x != 0 && y != 0;
    case 2:
    case 3:
      // Rows are plotted from 1, so row 0 sits at X = 1.
      x = row + 1;
      // Mode 3 plots the magnitude, so -25 is placed at 25, although the filter still tests the
      // signed value.
      y = mode_ == 3 ? std::fabs(ShownValue(row)) : ShownValue(row);
      return PassesFilter(row) && visible();
    case 5:
      // The series grid covers the first genes_ * times_ rows; any beyond it have no place in the
      // plot. The filter and the marks are not consulted in this mode.
      if (row >= genes_ * times_) return false;
      x = time_[row];
      y = ShownValue(row);
      return true;
    default: return false;
  }
}

int CGraphDlg::CountInside(const GraphView4& d) const {
  int count = 0;
  for (int r = 0; r < Rows(); ++r) {
    double x, y;
    if (PointOf(r, x, y) && d.xMin <= x && x <= d.xMax && d.yMin <= y && y <= d.yMax) ++count;
  }
  return count;
}

// Returns rows in ascending order. Without a rectangle nothing is selected.
std::vector<int> CGraphDlg::SelectedRows() {
  std::vector<int> rows;
  if (rects_.empty()) return rows;
  for (int r = 0; r < Rows(); ++r) {
    double x, y;
    if (!PointOf(r, x, y)) continue;
    for (const SelectionRect& s : rects_)
      if (s.data.xMin <= x && x <= s.data.xMax && s.data.yMin <= y && y <= s.data.yMax) {
        rows.push_back(r);
        // Stops at the first rectangle that holds the point, so a row in two overlapping
        // rectangles is listed once.
        break;
      }
  }
  return rows;
}

bool CGraphDlg::DataAt(QPointF at, double& x, double& y) const {
  AxisMap xm, ym;
  if (!view_->XMap(xm) || !view_->YMap(ym)) return false;
  // A degenerate linear axis tells a zero range from a zero scale (a plot
  // area without extent); a logarithmic one has one warning.
  if (!xm.ToValue(at.x(), x)) {
    Warn(xm.logarithmic ? "#8" : xm.maximum == xm.minimum ? "#1" : "#2");
    return false;
  }
  if (!ym.ToValue(at.y(), y)) {
    Warn(ym.logarithmic ? "#9" : ym.maximum == ym.minimum ? "#3" : "#4");
    return false;
  }
  // The axis shows whole units in these modes while PointOf works in tenths, so 1.5 read from the
  // axis becomes 15.
  if (mode_ == 2 || mode_ == 3 || mode_ == 5) y *= 10;
  return true;
}

GraphView4 CGraphDlg::DataRect(QPointF a, QPointF b) const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  DataAt(a, x1, y1);
  DataAt(b, x2, y2);
  // The corners may come in either order, so a drag in any direction gives the same rectangle. The
  // values follow the field order of GraphView4: Y maximum, Y minimum, X minimum, X maximum.
  return {std::max(y1, y2), std::min(y1, y2), std::min(x1, x2), std::max(x1, x2)};
}

void CGraphDlg::PressAt(QPointF at, Qt::KeyboardModifiers modifiers) {
  // The bars and lines report their own clicks; the intensity cells are
  // painted points that take clicks without a selection.
  if (tracking_ || (!enabled_.selection && style_ != kIntensity)) return;
  // A modifier held at the press counts as the key mode it starts.
  if (!rectMode_ && !lineMode_) {
    if (modifiers & Qt::ControlModifier)
      rectMode_ = true;
    else if ((modifiers & Qt::ShiftModifier) && !balanced_)
      lineMode_ = true;
  }
  // Starts a rubber band. MoveTo and ReleaseAt act only while tracking_ is set, and a balance line
  // also needs a balance state of at least 1.
  if ((rectMode_ && enabled_.selection) || (lineMode_ && balanceState_ >= 1)) {
    bandStart_ = bandEnd_ = at;
    bandShown_ = true;
    tracking_ = true;
    return;
  }
  current_ = -1;
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    const QRectF& r = rects_[i].pixels;
    const bool betweenX = at.x() > r.left() && at.x() < r.right();
    const bool betweenY = at.y() > r.top() && at.y() < r.bottom();
    // A rectangle is picked by a press within 50 units of an edge, inside or outside, provided the
    // press lies within that edge's span. For one spanning 100 to 300 across and 100 to 400 down,
    // (200, 130) picks it and (200, 250) does not. The first match in the list wins.
    if ((betweenX && (std::fabs(at.y() - r.top()) < 50 || std::fabs(at.y() - r.bottom()) < 50)) ||
        (betweenY && (std::fabs(at.x() - r.left()) < 50 || std::fabs(at.x() - r.right()) < 50))) {
      current_ = static_cast<int>(i);
      break;
    }
  }
  if (current_ < 0) {
    // A painted point under the cursor reports itself, as the bars and lines do.
    AxisMap xm, ym;
    PixelScale xs, ys;
    if (view_->XMap(xm) && view_->YMap(ym) && xs.Set(xm) && ys.Set(ym)) {
      // Goes from the last set to the first, so a highlighted group's point is found before the
      // same row's point in set 0.
      for (std::size_t s = view_->sets.size(); s-- > 0;) {
        const auto& points = view_->sets[s].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
          // Hidden and absent points cannot be clicked. A set that has no marks is tested in full.
          if (s < static_cast<std::size_t>(marks_.marks.sizeSets()) && i < marks_.marks[static_cast<int>(s)].size() &&
              marks_.marks[static_cast<int>(s)][i] != 0)
            continue;
          if (std::fabs(xs.Pixel(points[i].x()) - at.x()) <= 3 && std::fabs(ys.Pixel(points[i].y()) - at.y()) <= 3) {
            // The current rectangle was cleared above, and this path returns before the repaint at
            // the end.
            RedrawOverlays();
            PointClicked(static_cast<int>(i), style_ == kIntensity ? 0 : static_cast<int>(s));
            return;
          }
        }
      }
    }
  }
  RedrawOverlays();
}

void CGraphDlg::MoveTo(QPointF at) {
  if (!tracking_) return;
  bandEnd_ = at;
  RedrawOverlays();
}

void CGraphDlg::ReleaseAt(QPointF at) {
  if (!tracking_) return;
  tracking_ = false;
  bandEnd_ = at;
  bandShown_ = false;
  if (rectMode_) {
    SelectionRect s;
    s.pixels = QRectF(bandStart_, bandEnd_).normalized();
    s.data = DataRect(bandStart_, bandEnd_);
    s.count = CountInside(s.data);
    // The new rectangle becomes the current one, ready for zooming or deletion. The mode is then
    // cleared, so one drag makes one rectangle.
    rects_.push_back(s);
    current_ = static_cast<int>(rects_.size()) - 1;
    rectMode_ = false;
  } else if (lineMode_) {
    double x1, y1, x2, y2;
    // Both ends must convert to data values; otherwise no line is made and any earlier one stays.
    if (DataAt(bandStart_, x1, y1) && DataAt(bandEnd_, x2, y2)) DrawBalanceLine(x1, y1, x2, y2);
    lineMode_ = false;
  }
  view_->unsetCursor();
  RedrawOverlays();
}

void CGraphDlg::AddRectangleInData(double x1, double y1, double x2, double y2) {
  // The caller gives Y as plotted, and the rectangle stores tenths: 1.5 is kept as 15 and divided
  // by 10 again below to find its pixel.
  if (mode_ == 2 || mode_ == 3 || mode_ == 5) y1 *= 10, y2 *= 10;
  SelectionRect s;
  s.data = {std::max(y1, y2), std::min(y1, y2), std::min(x1, x2), std::max(x1, x2)};
  AxisMap xm, ym;
  if (view_->XMap(xm) && view_->YMap(ym)) {
    const double scale = mode_ == 2 || mode_ == 3 || mode_ == 5 ? 10 : 1;
    double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    xm.ToPixel(s.data.xMin, px1);
    xm.ToPixel(s.data.xMax, px2);
    ym.ToPixel(s.data.yMin / scale, py1);
    ym.ToPixel(s.data.yMax / scale, py2);
    s.pixels = QRectF(QPointF(px1, py1), QPointF(px2, py2)).normalized();
  }
  s.count = CountInside(s.data);
  rects_.push_back(s);
  current_ = static_cast<int>(rects_.size()) - 1;
  RedrawOverlays();
}

void CGraphDlg::DrawBalanceLine(double x1, double y1, double x2, double y2) {
  lineStartData_ = QPointF(x1, y1);
  lineEndData_ = QPointF(x2, y2);
  balanceState_ = 2;
  // The line through (100, 50) and (300, 150) has slope 0.5 and intercept 0. A vertical line gets
  // slope 0 instead of a division by zero, and Balance refuses that value.
  coefficient_ = x2 != x1 ? (y2 - y1) / (x2 - x1) : 0;
  intercept_ = y1 - coefficient_ * x1;
  EnableItem(IDC_GRAPH_BALANCE, true);
  RedrawOverlays();
}

void CGraphDlg::DeleteCurrentRectangle() {
  if (current_ < 0 || current_ >= static_cast<int>(rects_.size())) return;
  rects_.erase(rects_.begin() + current_);
  // The rectangle after the deleted one becomes current, or the new last one if the end was
  // deleted. Removing the only rectangle gives -1, meaning none.
  current_ = std::min(current_, static_cast<int>(rects_.size()) - 1);
  RedrawOverlays();
}

void CGraphDlg::RedrawOverlays() {
  if (view_) view_->viewport()->update();
}

void CGraphDlg::DrawOverlays(QPainter& p) {
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    const SelectionRect& s = rects_[i];
    QPen pen(Qt::black, 1, static_cast<int>(i) == current_ ? Qt::DashLine : Qt::SolidLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(s.pixels);
    p.drawText(s.pixels.bottomLeft() + QPointF(2, -2), QString::number(s.count));
  }
  if (bandShown_) {
    p.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    if (rectMode_)
      p.drawRect(QRectF(bandStart_, bandEnd_).normalized());
    else
      p.drawLine(bandStart_, bandEnd_);
  }
  AxisMap xm, ym;
  const bool mapped = view_->XMap(xm) && view_->YMap(ym);
  if (balanceState_ == 2 && mapped) {
    double x1, y1, x2, y2;
    xm.ToPixel(lineStartData_.x(), x1);
    ym.ToPixel(lineStartData_.y(), y1);
    xm.ToPixel(lineEndData_.x(), x2);
    ym.ToPixel(lineEndData_.y(), y2);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    // Pixel Y grows downwards, so the end with the larger Y is the lower one on screen and takes
    // the label.
    const QPointF lower = y1 > y2 ? QPointF(x1, y1) : QPointF(x2, y2);
    p.drawText(lower + QPointF(2, 12), QString::fromStdString(BalanceLineLabel(coefficient_, intercept_)));
  }
  if (mode_ == 1 && enabled_.ratios && mapped) {
    const std::vector<double> ratios =
        style_ == kLogLog ? std::vector<double>{0.1, 0.2, 0.5, 1, 2, 5, 10} : std::vector<double>{0.2, 0.5, 1, 2, 5};
    p.setPen(QPen(Qt::darkGreen, 1, Qt::DashDotLine));
    for (double r : ratios) {
      // Y = r X enters at the lower or left edge and leaves at the upper or right one.
      double xa = std::max(xm.minimum, ym.minimum / r), xb = std::min(xm.maximum, ym.maximum / r);
      // The ratio line misses the plot area. With both axes from 100 to 1000 and a ratio of 2, X
      // runs from 100 to 500, so the line goes from (100, 200) to (500, 1000).
      if (xa >= xb) continue;
      double px1, py1, px2, py2;
      if (!xm.ToPixel(xa, px1) || !ym.ToPixel(r * xa, py1) || !xm.ToPixel(xb, px2) || !ym.ToPixel(r * xb, py2))
        continue;
      p.drawLine(QPointF(px1, py1), QPointF(px2, py2));
      p.drawText(QPointF(px2 + 2, py2), QString::fromStdString(RatioLineLabel(r)));
    }
  }
}

// --- Zoom ---

void CGraphDlg::ApplyView(const GraphView4& v, bool zoomIn) {
  if (mode_ == 4) return;
  if (mode_ == 1 && style_ == kLogLog) {
    GraphView4 r = v;
    // Limits lose their fraction before rounding, and on zooming in anything below 10 is first
    // raised to 10: 3.7 becomes 10 and 457.8 becomes 457. Zooming out passes the stored limits
    // without that floor.
    auto floorOf = [&](double x) { return double(LeadingDigitFloor(static_cast<long>(zoomIn ? std::max(x, 10.0) : x))); };
    auto ceilOf = [&](double x) { return double(LeadingDigitCeiling(static_cast<long>(zoomIn ? std::max(x, 10.0) : x))); };
    r = {ceilOf(v.yMax), floorOf(v.yMin), floorOf(v.xMin), ceilOf(v.xMax)};
    view_->SetXRange(r.xMin, r.xMax);
    view_->SetYRange(r.yMin, r.yMax);
    return;
  }
  GraphView4 r = v;
  // Keeps a very thin rectangle from giving an almost empty axis range. In mode 2, Y from 24.8 to
  // 25.2 tenths is widened about its middle to 24.5 to 25.5, which the axis shows as 2.45 to 2.55.
  // A limit of exactly zero turns the widening off.
  if (zoomIn && r.xMin != 0 && r.xMax != 0 && r.yMin != 0 && r.yMax != 0) {
    auto widen = [](double& low, double& high, double least) {
      if (high - low < least) {
        const double middle = (low + high) / 2;
        low = middle - least / 2;
        high = middle + least / 2;
      }
    };
    widen(r.xMin, r.xMax, 0.01);
    widen(r.yMin, r.yMax, mode_ == 1 ? 0.01 : 1);
  }
  if (!zoomIn && r.xMax <= r.xMin && r.xMin != 0 && r.xMax != 0) r.xMax = r.xMin + 1;
  const double scale = mode_ == 1 ? 1 : 10;
  view_->SetXRange(r.xMin, r.xMax);
  view_->SetYRange(r.yMin / scale, r.yMax / scale);
}

void CGraphDlg::ZoomIn() {
  RestoreFocus();
  platform::WaitCursor wait;
  if (current_ < 0 || current_ >= static_cast<int>(rects_.size())) {
    Warn("No zooming rectangle has been defined.");
    return;
  }
  // The stored count is backed by a fresh one, so zooming is refused only when both find no
  // points.
  if (rects_[current_].count == 0 && CountInside(rects_[current_].data) == 0) {
    Warn("You may not zoom using this focus rectangle.\nThe selected rectangle does not contain any datapoints.");
    return;
  }
  zoom_.push_back(rects_[current_].data);
  // The rectangles hold pixel positions from the old scale, so they cannot stay once the view
  // changes. The data limits were saved on the zoom stack first.
  rects_.clear();
  current_ = -1;
  ApplyView(zoom_.back(), true);
  if (enabled_.marking) RebuildMarks();
  RedrawOverlays();
}

void CGraphDlg::ZoomOut() {
  RestoreFocus();
  // The first entry is the starting view and is never popped.
  if (zoom_.size() < 2) return;
  zoom_.pop_back();
  rects_.clear();
  current_ = -1;
  // A starting entry with both maxima at zero holds no usable range, so the graph is drawn again
  // in full.
  if (zoom_.size() == 1 && zoom_[0].xMax == 0 && zoom_[0].yMax == 0)
    Draw();
  else
    ApplyView(zoom_.back(), false);
  if (enabled_.marking) RebuildMarks();
  RedrawOverlays();
}

// --- Balancing ---

void CGraphDlg::Balance() {
  RestoreFocus();
  // A zero here means the values do not come from one single KIV.
  if (singleSlide_ == 0) {
    Warn("You may not balance element information across multiple KIVs.");
    return;
  }
  // Also guards the divisions by the coefficient below.
  if (coefficient_ <= 0) {
    Warn("You must balance with a non-zero positive balancing coefficient.");
    return;
  }
  p2kept_ = p2bal_;
  // Trial values, always taken from the unbalanced p2_, so repeated trials do not build up. A
  // slope of 0.5 turns 1000 into 2000; fractions are cut off.
  for (int r = 0; r < Rows(); ++r) p2bal_[r] = static_cast<int>(p2_[r] / coefficient_);
  balanced_ = true;
  // Drawn before the question, so the user judges the balanced graph and not just the number.
  Draw();
  if (!Ask(Format("The balance coefficient is %0.2f.  Would you like to accept this balancing and update the "
                  "database?",
                  1 / coefficient_))) {
    p2bal_ = p2kept_;
    Update();
    return;
  }
  elements::SKIVInfo info;
  info.NumericID = std::to_string(singleSlide_);
  elements::GetKIVInfo(info);
  info.CalibMode = "User";
  // The reciprocal of the slope, in the same two-decimal form as the question showed: a slope of
  // 0.5 is stored as 2.00.
  info.CalibCoeff = Format("%.2f", 1 / coefficient_);
  if (!elements::RetrieveElements(info)) {
    Warn("Balancing Failed: Error retrieving element information.");
    return;
  }
  // The elements must be retrieved before they are adjusted, and adjusted before they are saved.
  // The KIV information is written last, so a failed update does not record the new coefficient.
  elements::AdjustElements(info);
  if (!elements::UpdateElements(info, nullptr)) {
    Warn("Balancing Failed: Error updating element information.");
    return;
  }
  elements::WriteKIVInfo(info);
  Update();
}

// --- Clicks and the element display ---

void CGraphDlg::PointClicked(int point, int set) {
  if (mode_ == 4) {
    const auto range = HistogramBarRange(point);
    if (!range) return;
    const GraphSettings& s = Settings();
    // A histogram bar stands for a range of values, not a row, so the click becomes a query
    // condition. BETWEEN includes both ends, and the column follows whether balanced values are
    // shown.
    const std::string condition = s.condition + (balanced_ ? " AND CALIBDIFFEXPR BETWEEN " : " AND DiffExpr BETWEEN ") +
                                  std::to_string(range->first) + " AND " + std::to_string(range->second);
    const long option = seriesAvailable_ ? 1 : 0;
    ElementDisplayCalls& display = ElementDisplay();
    if (!display.InitializeElementDisplay(condition, option, -1, s.elementDisplayOption)) {
      Warn(kNoElementDisplay);
      return;
    }
    display.OptimizeElementDisplayQuery(s.tableMask, option);
    display.ShowElementDisplay(0);
    return;
  }
  int row;
  if (mode_ == 5 && style_ == kBarByGene) {
    if (set == 0) return;
    // Rows lie gene by gene with times_ rows for each. Here the point is the gene and the sets
    // count the times from 1, so with 4 times, point 2 in set 3 is row 2 * 4 + 3 - 1 = 10.
    row = point * times_ + set - 1;
  } else if (mode_ == 5 && style_ == kIntensity) {
    row = point;
  } else if (mode_ == 5) {
    // In the other series styles the roles are swapped: the set is the gene and the point is the
    // time. With 4 times, point 2 in set 3 is row 14.
    row = point + times_ * set;
  } else {
    row = point;
  }
  if (row >= 0 && row < Rows()) DisplayElementInfo(row);
}

void CGraphDlg::ShowElements() {
  RestoreFocus();
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    Warn("No data points selected.");
    return;
  }
  platform::WaitCursor wait;
  elements::ElementSet keys;
  keys.reserve(rows.size());
  // KIV and location together identify an element; the condition below joins on the same pair.
  for (int r : rows) keys.push_back({kiv_[r], location_[r]});
  std::string table;
  bool written = false;
  ElementDisplayCalls& display = ElementDisplay();
  if (!display.ElementSetToTempTable(keys, table, &written)) {
    Warn(kNoElementDisplay);
    return;
  }
  // The call succeeded but wrote no table, so there is nothing to query.
  if (!written) return;
  const GraphSettings& s = Settings();
  const std::string condition = s.condition + " AND " + " ( EXISTS (SELECT * FROM " + table + " WHERE " + table +
                                ".KivId = Kiv.NumericId AND " + table + ".Location = Element.Location ) )";
  const long option = seriesAvailable_ ? 9 : 0;
  display.InitializeElementDisplay(condition, option, -1, s.elementDisplayOption);
  display.OptimizeElementDisplayQuery(s.tableMask | 1, option);
  display.ShowElementDisplay(0);
}

// --- Printing and the clipboard ---

void CGraphDlg::Print() {
  std::unique_ptr<platform::ui::PageDevice> page = platform::ui::PageDevice::Begin("Data Visualization");
  if (!page || !page->Painter()) return;
  QPainter* painter = page->Painter();
  const double width = page->ToDevice(page->PrintableWidth());
  // Keeps the window's proportions: an 800 by 600 view printed 2000 wide is 1500 high. The lower
  // bound of 1 avoids dividing by a zero width.
  const double height = width * view_->height() / std::max(1, view_->width());
  view_->render(painter, QRectF(0, 0, width, height));
  page->EndDocument();
}

void CGraphDlg::ShowPopupMenu(QPoint screen) {
  QMenu menu(this);
  menu.setObjectName(QString::number(IDM_GRAPH_POPUP));
  QAction* copy = menu.addAction("Copy Graph to Clipboard");
  copy->setData(ID_COPY_GRAPH);
  // exec returns null when the menu is dismissed, and then no command is sent.
  if (QAction* chosen = menu.exec(screen)) Command(chosen->data().toInt());
}

void CGraphDlg::CopyToClipboard() {
  QImage image(view_->size(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before the view is painted over it.
  image.fill(Qt::white);
  QPainter painter(&image);
  view_->render(&painter);
  // Painting must be finished before the image is handed on.
  painter.end();
  QApplication::clipboard()->setImage(image);
}

}  // namespace plotwell
