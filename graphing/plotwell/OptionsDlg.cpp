// The options window and its slider, and the layout editor.

#include "graphing/plotwell/OptionsDlg.h"

#include <QChart>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

#include "common/Shared.h"
#include "graphing/plotwell/GraphDlg.h"
#include "graphing/plotwell/Library.h"
#include "graphing/plotwell/Rules.h"
#include "platform/core/WaitCursor.h"

namespace plotwell {
namespace {

using platform::ui::ControlKind;
// Lets the user filter, mark and regroup the points of a graph, and edit its titles and point
// colour. The slider keeps an anchor and an end on its own scale and reports through two
// callbacks: scrolled refreshes the numbers shown, apply also sends the range to the graph. The
// options window holds that range in low_ and high_ and the gene groups in groups_, where an index
// in the drop-down list is also the index of the entry. FollowGraph goes the other way and sets
// the controls from the graph. EditLayout is a separate modal dialog that changes the view only
// after OK.
constexpr int kGroupBoxHighlight = 1200, kGroupBoxExpression = 1201, kGroupBoxMisc = 1202;
constexpr const char* kSliderClass = "PlotwellExpressionSlider";

const platform::ui::DialogTemplate& OptionsTemplate() {
  // Built once, on first use. The slider class is registered in the same step, so it is known
  // before a dialog is created from the template that names it.
  static const platform::ui::DialogTemplate t = [] {
    platform::ui::RegisterControlClass(kSliderClass, [](const platform::ui::DialogControl&, QWidget* parent) {
      return new CExpressionSlider(parent);
    });
    return platform::ui::DialogTemplate{
        "Graph Options",
        0,
        0,
        {
            {-1, ControlKind::Label, "Gene Groups"},
            {IDC_OPT_GROUPS, ControlKind::DropDownList},
            {IDC_OPT_FUNCTION, ControlKind::PushButton, "Function..."},
            {IDC_OPT_ADD, ControlKind::PushButton, "A&dd"},
            {IDC_OPT_REMOVE, ControlKind::PushButton, "&Remove"},
            {kGroupBoxHighlight, ControlKind::GroupBox, "Gene Group Highlighting"},
            {IDC_OPT_MARK, ControlKind::CheckBox, "Mark Elements in Gene Group", 0, kGroupBoxHighlight},
            {-1, ControlKind::Label, "Color", 0, kGroupBoxHighlight},
            {IDC_OPT_COLOUR, ControlKind::DropDownList, "", 0, kGroupBoxHighlight},
            {IDC_OPT_MARKED_ONLY, ControlKind::CheckBox, "Show marked elements only", 0, kGroupBoxHighlight},
            {IDC_OPT_APPLY, ControlKind::PushButton, "&Apply", 0, kGroupBoxHighlight},
            {kGroupBoxExpression, ControlKind::GroupBox, "Expression"},
            {-1, ControlKind::Label, "-100  ...  +100", 0, kGroupBoxExpression},
            {IDC_OPT_SLIDER, ControlKind::Custom, "", 0, kGroupBoxExpression, {}, kSliderClass},
            {-1, ControlKind::Label, "Low", 0, kGroupBoxExpression},
            {IDC_OPT_LOW, ControlKind::Edit, "", 0, kGroupBoxExpression},
            {-1, ControlKind::Label, "High", 0, kGroupBoxExpression},
            {IDC_OPT_HIGH, ControlKind::Edit, "", 0, kGroupBoxExpression},
            {IDC_OPT_HIDE, ControlKind::CheckBox, "Hide data selection", 0, kGroupBoxExpression},
            {kGroupBoxMisc, ControlKind::GroupBox, "Miscellaneous"},
            {IDC_OPT_BALANCED, ControlKind::CheckBox, "Balanced", 0, kGroupBoxMisc},
            {IDC_OPT_FLIP, ControlKind::CheckBox, "Flip Axes", 0, kGroupBoxMisc},
            {platform::IDCANCEL, ControlKind::PushButton, "&Close"},
        }};
  }();
  return t;
}

// The position in this table is the colour number given to EngineColour and also the index in the
// colour lists, so the order must not change on its own.
const char* const kColourNames[15] = {"Black",     "Blue",       "Green",       "Cyan",       "Red",
                                      "Magenta",   "Brown",      "Light Gray",  "Dark Gray",  "Light blue",
                                      "Light green", "Light cyan", "Light red", "Light magenta", "Yellow"};

QIcon CircleIcon(int colour) {
  QPixmap pixmap(10, 10);
  // A new QPixmap has undefined contents, so it is cleared before the circle is drawn.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(EngineColour(colour));
  painter.setPen(Qt::black);
  // A size of 9 leaves room for the outline within the 10 pixels.
  painter.drawEllipse(0, 0, 9, 9);
  return QIcon(pixmap);
}

}  // namespace

// --- Slider ---

CExpressionSlider::CExpressionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // These are track positions, not expression values; AnchorValue and EndValue convert them.
  setRange(-70, 70);
  setValue(0);
  setMinimumWidth(150);
}

// The anchor moves only on the first press after a reset. After a drag from -20 to 10, a press and
// release at 40 keeps the anchor at -20 and moves the end, giving -20 to 40.
void CExpressionSlider::Press(int position) {
  if (fresh_) anchor_ = position;
  dragging_ = true;
  setValue(position);
}

void CExpressionSlider::Drag(int position) {
  // Moves can also arrive without a press of the left button, for example with the right button
  // held; they must not change the selection.
  if (!dragging_) return;
  end_ = position;
  setValue(position);
  selection_ = true;
  fresh_ = false;
  if (scrolled) scrolled();
  update();
}

void CExpressionSlider::Release(int position) {
  // The final position is taken while dragging_ is still set; with the flag cleared first, Drag
  // would ignore it. A click without movement leaves anchor and end equal, which the options
  // window reads as the full range.
  Drag(position);
  dragging_ = false;
  if (apply) apply();
}

// Selects the whole track but draws no bar, and lets the next press set a new anchor. The handle
// stays where it was. scrolled is not called, so apply has to refresh the numbers itself.
void CExpressionSlider::Reset() {
  anchor_ = -70;
  end_ = 70;
  selection_ = false;
  fresh_ = true;
  update();
  if (apply) apply();
}

// Takes expression values, not positions. It ends in apply, so the owner's range is overwritten by
// the rounded slider values before this returns.
void CExpressionSlider::SetFromValues(double low, double high) {
  anchor_ = SliderPosition(low);
  end_ = SliderPosition(high);
  setValue(end_);
  selection_ = true;
  update();
  if (apply) apply();
}

// The ends of the track stand for exactly -100 and +100, so a selection that reaches an end leaves
// nothing out there. Positions between them go through SliderValue.
double CExpressionSlider::AnchorValue() const {
  return anchor_ == -70 ? -100 : anchor_ == 70 ? 100 : SliderValue(anchor_);
}

double CExpressionSlider::EndValue() const {
  return end_ == -70 ? -100 : end_ == 70 ? 100 : SliderValue(end_);
}

int CExpressionSlider::PositionAt(const QPoint& at) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  // Turns a mouse position into a slider position relative to the groove. With a groove 140 pixels
  // wide starting at x = 5, a click at x = 75 is 70 pixels in and gives 0. Points beyond the
  // groove give the nearest end, and the width is kept at 1 or more.
  return QStyle::sliderValueFromPosition(minimum(), maximum(), at.x() - groove.x(), std::max(1, groove.width()));
}

void CExpressionSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // QSlider's own handler is not called, so its handle dragging and page steps do not interfere.
    // The grab keeps the moves coming when the pointer leaves the slider, until the release below.
    grabMouse();
    Press(PositionAt(event->position().toPoint()));
  }
}

void CExpressionSlider::mouseMoveEvent(QMouseEvent* event) {
  Drag(PositionAt(event->position().toPoint()));
}

void CExpressionSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    releaseMouse();
    Release(PositionAt(event->position().toPoint()));
  } else if (event->button() == Qt::RightButton) {
    Reset();
  }
}

void CExpressionSlider::paintEvent(QPaintEvent* event) {
  // The normal slider is painted first, so that the selection bar lies on top of it.
  QSlider::paintEvent(event);
  if (!selection_) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  auto x = [&](int p) {
    // The inverse of PositionAt: from a slider position back to a pixel within the same groove.
    return groove.x() + QStyle::sliderPositionFromValue(minimum(), maximum(), p, groove.width());
  };
  QPainter painter(this);
  // The end may lie left of the anchor, hence the min and max. Both corners of the rectangle
  // count, so the bar is 5 pixels high.
  painter.fillRect(QRect(QPoint(x(std::min(anchor_, end_)), groove.center().y() - 2),
                         QPoint(x(std::max(anchor_, end_)), groove.center().y() + 2)),
                   QColor(0, 0, 128));
}

// --- Options window ---

CGraphOptionsDlg::CGraphOptionsDlg(CGraphDlg& graph) : CBaseDlg(OptionsTemplate(), nullptr), graph_(graph) {
  OnCommand(IDC_OPT_APPLY, [this] { Apply(); });
  OnCommand(IDC_OPT_FUNCTION, [this] { ChooseNode(); });
  OnCommand(IDC_OPT_ADD, [this] { AddGenes(); });
  OnCommand(IDC_OPT_REMOVE, [this] { RemoveGenes(); });
  // Ticking the box only frees the colour list; the highlight itself waits for Apply. The Hide,
  // Balanced and Flip boxes act on the graph at once.
  OnCommand(IDC_OPT_MARK, [this] { EnableItem(IDC_OPT_COLOUR, IsItemChecked(IDC_OPT_MARK) == 1); });
  OnCommand(IDC_OPT_HIDE, [this] {
    // The box says hide while the graph's setting says show, so the state is inverted here and
    // again in FollowGraph.
    graph_.SetShowRange(IsItemChecked(IDC_OPT_HIDE) != 1);
  });
  OnCommand(IDC_OPT_BALANCED, [this] { graph_.SetBalanced(IsItemChecked(IDC_OPT_BALANCED) == 1); });
  OnCommand(IDC_OPT_FLIP, [this] { graph_.SetFlipAxes(IsItemChecked(IDC_OPT_FLIP) == 1); });
  On(IDC_OPT_GROUPS, platform::ui::Notification::SelChange, [this] { SelectionChanged(); });
  // The window is made together with the object but starts hidden. Closing it only hides it again,
  // so its settings last as long as the object.
  Create(nullptr);
  hide();
}

bool CGraphOptionsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // <New> must stay at index 0, as the handlers take a selection of 0 to mean that no existing
  // group is chosen. A colour of -1 means that the entry is not highlighted.
  groups_.entries = {{"<New>", 0, kGeneGroup, -1, true}, {"<Controls>", 1, kControlGenes, -1, true}};
  GetGeneGroups(groups_);
  ShowGroups();
  SetCurSel(IDC_OPT_GROUPS, 0);
  auto* colours = ItemAs<QComboBox>(IDC_OPT_COLOUR);
  // Added in colour number order, so that the list index can be used as the colour.
  for (int c = 0; c < 15; ++c) colours->addItem(CircleIcon(c), kColourNames[c]);
  colours->setCurrentIndex(0);
  EnableItem(IDC_OPT_COLOUR, false);
  EnableItem(IDC_OPT_MARK, false);
  // Lets eventFilter see the Enter key in the two edit fields.
  for (int id : {IDC_OPT_LOW, IDC_OPT_HIGH}) Item(id)->installEventFilter(this);
  if (CExpressionSlider* slider = Slider()) {
    slider->scrolled = [this] { SliderScrolled(); };
    slider->apply = [this] {
      // Brings low_ and high_ up to date before they are sent. Reset and SetFromValues call only
      // apply, so without this the graph would get the previous range.
      SliderScrolled();
      graph_.SetRange(static_cast<float>(low_), static_cast<float>(high_));
    };
  }
  low_ = -100;
  high_ = 100;
  ShowRange();
  return true;
}

CExpressionSlider* CGraphOptionsDlg::Slider() const {
  return dynamic_cast<CExpressionSlider*>(Item(IDC_OPT_SLIDER));
}

void CGraphOptionsDlg::OnCancel() {
  hide();
}

bool CGraphOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((watched == Item(IDC_OPT_LOW) || watched == Item(IDC_OPT_HIGH)) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      ApplyTypedRange();
      // The key is consumed, so Enter applies the range and does not go on to the field or the
      // dialog.
      return true;
    }
  }
  return CBaseDlg::eventFilter(watched, event);
}

void CGraphOptionsDlg::ShowRange() {
  // Signed, with two decimals: 12.5 shows as +12.50 and -100 as -100.00.
  SetItemText(IDC_OPT_LOW, Format("%+0.2f", low_));
  SetItemText(IDC_OPT_HIGH, Format("%+0.2f", high_));
}

void CGraphOptionsDlg::SliderScrolled() {
  const CExpressionSlider* slider = Slider();
  const double a = slider->AnchorValue(), b = slider->EndValue();
  // An empty selection, as left by a single click, would filter out nearly everything, so it
  // counts as the full range of -100 to 100.
  if (a == b) {
    low_ = -100;
    high_ = 100;
  } else {
    // A drag may run right to left: from the right end to the left one a is 100 and b is -100, yet
    // low_ must be the smaller.
    low_ = std::min(a, b);
    high_ = std::max(a, b);
  }
  ShowRange();
}

void CGraphOptionsDlg::ApplyTypedRange() {
  // Both fields are read before the slider is set, as its apply callback rewrites them. Values
  // typed the wrong way round are swapped: 50 and -20 become -20 to 50.
  double low = shared::Val(ItemText(IDC_OPT_LOW)), high = shared::Val(ItemText(IDC_OPT_HIGH));
  if (low > high) std::swap(low, high);
  Slider()->SetFromValues(low, high);
  // The typed values stand rather than the slider's rounding of them.
  low_ = low;
  high_ = high;
  ShowRange();
  // The slider's callback has already sent its rounded range; this second call replaces it with
  // the exact one.
  graph_.SetRange(static_cast<float>(low_), static_cast<float>(high_));
}

// Null when nothing is selected or the index lies outside the entries. <New> is returned like any
// other entry, so callers must exclude it themselves.
const GeneGroupEntry* CGraphOptionsDlg::Selected() const {
  const int sel = GetCurSel(IDC_OPT_GROUPS);
  return sel >= 0 && sel < static_cast<int>(groups_.entries.size()) ? &groups_.entries[static_cast<std::size_t>(sel)]
                                                                     : nullptr;
}

void CGraphOptionsDlg::ShowGroups() {
  ShowGeneGroups(*ItemAs<QComboBox>(IDC_OPT_GROUPS), groups_, true);
}

void CGraphOptionsDlg::SelectionChanged() {
  const int sel = GetCurSel(IDC_OPT_GROUPS);
  const CGraphDlg::EnableFlags& f = graph_.Enabled();
  // Covers <New> at 0 and no selection at -1. Neither can be marked or lose genes, but Add stays
  // possible on <New>, where AddGenes goes through SelectOrCreateGeneGroup.
  if (sel <= 0) {
    CheckItem(IDC_OPT_MARK, 0);
    if (f.marking) {
      EnableItem(IDC_OPT_MARK, false);
      EnableItem(IDC_OPT_COLOUR, false);
    }
    EnableItem(IDC_OPT_ADD, f.addRemove && sel == 0);
    EnableItem(IDC_OPT_REMOVE, false);
    return;
  }
  if (!f.marking) return;
  const GeneGroupEntry& e = groups_.entries[static_cast<std::size_t>(sel)];
  EnableItem(IDC_OPT_MARK, true);
  // The box shows what the graph really highlights, so a tick that was never applied is lost when
  // the selection changes.
  CheckItem(IDC_OPT_MARK, graph_.IsHighlighted(e.id) ? 1 : 0);
  // An entry without a colour leaves the list on its last choice, ready for the next Apply.
  if (e.colour >= 0) SetCurSel(IDC_OPT_COLOUR, e.colour);
  EnableItem(IDC_OPT_COLOUR, IsItemChecked(IDC_OPT_MARK) == 1);
  // Genes can be added to or removed from gene groups only, not <Controls> or a node of the
  // hierarchy.
  const bool group = e.kind == kGeneGroup;
  EnableItem(IDC_OPT_ADD, group && f.addRemove);
  EnableItem(IDC_OPT_REMOVE, group && f.addRemove);
}

void CGraphOptionsDlg::Apply() {
  platform::WaitCursor wait;
  // Sent before the group is looked at, so this box takes effect even with no group selected.
  graph_.SetMarkedOnly(IsItemChecked(IDC_OPT_MARKED_ONLY) == 1);
  const int sel = GetCurSel(IDC_OPT_GROUPS);
  if (sel <= 0) return;
  GeneGroupEntry& e = groups_.entries[static_cast<std::size_t>(sel)];
  if (IsItemChecked(IDC_OPT_MARK) == 1) {
    // An empty colour list selection is -1 and falls back to 0, Black.
    const int colour = std::max(0, GetCurSel(IDC_OPT_COLOUR));
    // The colour is recorded only if at least one point was highlighted; otherwise the entry keeps
    // its old one and the user is told.
    if (graph_.HighlightGroup(e.id, colour, e.kind) > 0)
      e.colour = colour;
    else
      Warn(Format("No data points on this graph belong to group %s", e.text.c_str()));
  } else {
    graph_.RemoveHighlight(e.id);
    e.colour = -1;
  }
  ShowGroups();
}

void CGraphOptionsDlg::ChooseNode() {
  std::string label, name;
  const long node = ChooseGeneNode(label, name);
  if (node == 0) return;
  // Comparing the sizes shows whether Add made a new entry; the selection moves only in that case.
  const std::size_t before = groups_.entries.size();
  const int index = groups_.Add({label + " " + name, node, kGeneTreeNode, -1, true});
  ShowGroups();
  if (groups_.entries.size() > before) SetCurSel(IDC_OPT_GROUPS, index);
  EnableItem(IDC_OPT_MARK, true);
  EnableItem(IDC_OPT_COLOUR, IsItemChecked(IDC_OPT_MARK) == 1);
  // Runs last, so that the boxes end up matching the entry now selected.
  SelectionChanged();
}

void CGraphOptionsDlg::AddGenes() {
  // Tested first, so that no group is created when there is nothing to put into it.
  if (graph_.CountSelectedPoints() == 0) {
    Warn("No data points are selected.");
    return;
  }
  int sel = GetCurSel(IDC_OPT_GROUPS);
  const long id = SelectOrCreateGeneGroup(groups_, sel);
  // The list is refreshed before the selection is set, as the entries may have changed. An id of 0
  // or less means there is no group to add to.
  ShowGroups();
  if (id <= 0) return;
  SetCurSel(IDC_OPT_GROUPS, sel);
  // Looked up only now, since sel and the entries may both have changed in
  // SelectOrCreateGeneGroup.
  const GeneGroupEntry& e = groups_.entries[static_cast<std::size_t>(sel)];
  if (e.kind != kGeneGroup) return;
  if (!e.owned) {
    Warn("You may only add genes to groups that you own.");
    return;
  }
  graph_.AddGenes(e.id, e.text);
}

void CGraphOptionsDlg::RemoveGenes() {
  if (graph_.CountSelectedPoints() == 0) {
    Warn("No data points are selected.");
    return;
  }
  const GeneGroupEntry* e = Selected();
  // <New> is no group yet, so there is nothing to remove from; this ends without a message.
  if (!e || GetCurSel(IDC_OPT_GROUPS) == 0) return;
  if (!e->owned) {
    Warn("You may only remove genes from groups that you own.");
    return;
  }
  graph_.RemoveGenes(e->id, e->text);
}

void CGraphOptionsDlg::FollowGraph() {
  const CGraphDlg::EnableFlags& f = graph_.Enabled();
  CheckItem(IDC_OPT_BALANCED, graph_.Balanced() ? 1 : 0);
  CheckItem(IDC_OPT_FLIP, graph_.FlipAxes() ? 1 : 0);
  CheckItem(IDC_OPT_MARKED_ONLY, graph_.Marks().markedOnly ? 1 : 0);
  CheckItem(IDC_OPT_HIDE, graph_.Marks().showRange ? 0 : 1);
  EnableItem(IDC_OPT_ADD, f.addRemove);
  EnableItem(IDC_OPT_REMOVE, f.addRemove);
  for (int id : {IDC_OPT_LOW, IDC_OPT_HIGH, IDC_OPT_SLIDER, IDC_OPT_HIDE}) EnableItem(id, f.filter);
  EnableItem(IDC_OPT_MARKED_ONLY, f.marking);
  EnableItem(IDC_OPT_APPLY, f.marking);
  // Only switched off here. Whether it may be switched on depends on the selected entry, which
  // SelectionChanged decides.
  if (!f.marking) EnableItem(IDC_OPT_MARK, false);
  EnableItem(IDC_OPT_FLIP, f.flip);
  // The graph is the authority on highlights: each entry takes its colour from there before the
  // list is shown again.
  for (GeneGroupEntry& e : groups_.entries) e.colour = graph_.ColourOf(e.id);
  ShowGroups();
  // Must come last, as it narrows the Add and Remove states set above: with <New> selected, Remove
  // goes off again even if the graph allows it.
  SelectionChanged();
}

// --- Layout ---

void EditLayout(CGraphDlg& graph) {
  constexpr int kTitle = 1001, kXTitle = 1002, kYTitle = 1003, kColour = 1004;
  const platform::ui::DialogTemplate t{"Layout",
                                       0,
                                       0,
                                       {{-1, ControlKind::Label, "Title"},
                                        {kTitle, ControlKind::Edit},
                                        {-1, ControlKind::Label, "X-axis title"},
                                        {kXTitle, ControlKind::Edit},
                                        {-1, ControlKind::Label, "Y-axis title"},
                                        {kYTitle, ControlKind::Edit},
                                        {-1, ControlKind::Label, "Point colour"},
                                        {kColour, ControlKind::DropDownList},
                                        {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                        {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};
  // Without a view there is nothing to edit, so no dialog appears. Either axis may be missing too,
  // and its field then stays empty and is not written back.
  GraphView* view = graph.View();
  if (!view) return;
  platform::ui::Dialog editor(t, &graph);
  editor.SetItemText(kTitle, view->chart()->title().toStdString());
  if (view->xAxis) editor.SetItemText(kXTitle, view->xAxis->titleText().toStdString());
  if (view->yAxis) editor.SetItemText(kYTitle, view->yAxis->titleText().toStdString());
  auto* colours = editor.ItemAs<QComboBox>(kColour);
  for (int c = 0; c < 15; ++c) {
    colours->addItem(CircleIcon(c), kColourNames[c]);
    // Preselects the colour of the first point set, found by comparing the engine colours because
    // the set stores no colour number.
    if (!view->sets.empty() && view->sets[0].colour == EngineColour(c)) colours->setCurrentIndex(c);
  }
  // Nothing in the view has been touched up to here, so Cancel needs no undoing.
  if (editor.DoModal() != platform::IDOK) return;
  // Only the first set takes the chosen colour; the other sets keep theirs.
  if (!view->sets.empty() && colours->currentIndex() >= 0) view->sets[0].colour = EngineColour(colours->currentIndex());
  // The colour lives in the view's own sets, where the chart does not notice the change, so a
  // repaint is requested. It is only scheduled, so the titles set below are part of it.
  view->viewport()->update();
  view->chart()->setTitle(QString::fromStdString(editor.ItemText(kTitle)));
  if (view->xAxis) view->xAxis->setTitleText(QString::fromStdString(editor.ItemText(kXTitle)));
  if (view->yAxis) view->yAxis->setTitleText(QString::fromStdString(editor.ItemText(kYTitle)));
}

}  // namespace plotwell
