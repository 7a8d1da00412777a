// The object creator, the current colour and pen.

#include "shapes/shapery/Creator.h"

#include <QColorDialog>

#include "shapes/shapery/Manager.h"

namespace shapery {

// Answers a fixed non-null pointer and looks at no argument, so a derived owner has to override it
// to act on a message.
void* CCVisCreator::owcb_f(void*, void*, void*, short, short, void*) {
  return reinterpret_cast<void*>(std::intptr_t{1});
}

// Takes the objects connected to this colour out of its owner list; the colour, the creator
// pointer and the chooser stay as they are.
int CCCurrentColor::UnInit() {
  CCVis::DisconnectObjs(this);
  return 1;
}

// A chooser that was set takes the dialog's place. Either way an empty answer leaves the colour
// alone, and the result is 0 whether or not something was chosen.
int CCCurrentColor::PaletteOn() {
  std::optional<unsigned long> chosen;
  if (chooser_) {
    chosen = chooser_(colour_);
  } else {
    // Red sits in the low byte: 0x00C0FF opens the dialog at red 255, green 192, blue 0. The
    // result is packed in the same order.
    const QColor picked = QColorDialog::getColor(
        QColor(colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF), nullptr);
    // The dialog reports Cancel as an invalid colour, which must not be packed or it would replace
    // the current one.
    if (picked.isValid())
      chosen = static_cast<unsigned long>(picked.red() | (picked.green() << 8) | (picked.blue() << 16));
  }
  if (chosen) colour_ = *chosen;
  return 0;
}

CCDBVisObjCreator::CCDBVisObjCreator() { border_.SetCurrentColor(0x000000); }

CCDBVisObjCreator::~CCDBVisObjCreator() { UnInit(); }

namespace {
// The drawing tools' cursors come by id from the program's resources; here
// every id stands for the cross-hair of drawing.
ToolCursor CursorOf(int id) { return id ? ToolCursor(QCursor(Qt::CrossCursor)) : ToolCursor(); }

// The arguments after the rectangle run as in the shape handlers below, fill before pen: the frame
// has the null colour as fill and 0 as pen.
std::unique_ptr<CCVisObj> Frame(const CRect& r) {
  return std::make_unique<CCVisRect>(r, kColourNull, 0, 1, 0, 13);
}
}  // namespace

// Readies the tools and connects them to this creator, then makes the frames, then chooses the
// select tool. The frames must exist before Choose_tool, which passes one on as a raw pointer. The
// list and manager are kept without taking ownership.
int CCDBVisObjCreator::Init(CCVisObjList* list, CCVisMgr* mgr, int rectCursor, int lineCursor, int ellipseCursor,
                            int poligonCursor) {
  list_ = list;
  manager_ = mgr;
  select_.Init(QCursor(Qt::ArrowCursor), QCursor(Qt::SizeAllCursor), 0);
  select_.stateCheckRgn(1);
  const std::pair<CCVisTool*, int> drawing[] = {
      {&rect_, rectCursor}, {&line_, lineCursor}, {&ellipse_, ellipseCursor}, {&poligon_, poligonCursor}};
  for (auto [tool, cursor] : drawing) {
    // A cursor id of 0 gives the tool an empty ToolCursor; another id gives the cross-hair.
    tool->Init(CursorOf(cursor), std::nullopt, 0);
    tool->stateCheckRgn(0);
  }
  for (CCVisTool* tool : std::initializer_list<CCVisTool*>{&select_, &rect_, &line_, &ellipse_, &poligon_})
    CCVis::ConnectToolCreator(tool, this);
  selectFrame_ = Frame({5, 5, 5, 5});
  rectFrame_ = Frame({5, 5, 5, 5});
  ellipseFrame_ = Frame({5, 5, 5, 5});
  spareFrame_ = Frame({5, 5, 20, 20});
  Choose_tool(tool_select);
  fill_.Init(this);
  border_.Init(this);
  // Until this is set UnInit returns at once, so a creator that was never initialised is destroyed
  // without touching a list or manager.
  initialised_ = 1;
  return 0;
}

// Answers 0 in both cases. The flag is cleared first, so the destructor's call after an explicit
// one does nothing.
int CCDBVisObjCreator::UnInit() {
  if (!initialised_) return 0;
  initialised_ = 0;
  fill_.UnInit();
  border_.UnInit();
  for (CCVisTool* tool : std::initializer_list<CCVisTool*>{&select_, &rect_, &line_, &ellipse_, &poligon_})
    tool->UnInit();
  selectFrame_.reset();
  rectFrame_.reset();
  ellipseFrame_.reset();
  spareFrame_.reset();
  // Deselecting comes before DisconnectObjs, while the connected shapes still have the manager
  // that Disconnect sets to null.
  if (list_) list_->DeSelectAll();
  // Only the connection ends here; the shapes stay in the list that holds them.
  CCVis::DisconnectObjs(this);
  if (manager_ && manager_->Tool()) CCVis::SetVisTool(manager_, nullptr);
  tool_ = nullptr;
  return 0;
}

// Sets the number and the tool pointer together, then enables the tool with its frame. A number
// outside the enum falls to the select tool, though toolNumber_ keeps the number given.
void CCDBVisObjCreator::Choose_tool(int tool) {
  toolNumber_ = tool;
  if (tool == tool_none) {
    // The pointer still names the last tool after this, which is why Dispatch tests the number
    // before it compares pointers.
    CCVis::EnableTool(tool_, manager_, nullptr, 0);
    return;
  }
  CCVisObj* frame = nullptr;
  switch (tool) {
    case tool_rect:
      tool_ = &rect_;
      frame = rectFrame_.get();
      break;
    // Lines and polygons have no frame of their own, so frame stays null for them.
    case tool_line:
      tool_ = &line_;
      break;
    case tool_poligon:
      tool_ = &poligon_;
      break;
    case tool_ellipse:
      tool_ = &ellipse_;
      frame = ellipseFrame_.get();
      break;
    default:
      tool_ = &select_;
      frame = selectFrame_.get();
      break;
  }
  CCVis::EnableTool(tool_, manager_, frame, 1);
}

// Answers 1 for a frame to refuse: null, or under 6 in either direction. {10, 10, 15, 40} is 5
// wide and refused, {10, 10, 16, 16} passes; a frame with its edges swapped has a negative size
// and is refused too.
int CCDBVisObjCreator::NotValidToolRect(CRect* r) { return !r || r->Width() < 6 || r->Height() < 6 ? 1 : 0; }

void CCDBVisObjCreator::DeleteCurSelected() {
  if (list_) list_->DestroyAllSelected();
}

// Picks the handler by the address of the current tool, the select tool being what remains. With
// no tool chosen the notice is agreed to with 1.
int CCDBVisObjCreator::Dispatch(short msg, CRect* r) {
  if (toolNumber_ == tool_none) return 1;
  if (tool_ == &rect_) return CCDBVisObjCreator_toolRect_in(tool_, static_cast<unsigned>(msg), 0, r);
  if (tool_ == &ellipse_) return CCDBVisObjCreator_toolEllipse_in(tool_, static_cast<unsigned>(msg), 0, r);
  if (tool_ == &line_) return CCDBVisObjCreator_toolLine_in(tool_, static_cast<unsigned>(msg), 0, r);
  if (tool_ == &poligon_) return CCDBVisObjCreator_toolPoligon_in(tool_, static_cast<unsigned>(msg), 0, r);
  return CCDBVisObjCreator_toolSelectRect_in(tool_, static_cast<unsigned>(msg), 0, r);
}

int CCDBVisObjCreator::OnToolSTART(CRect* r) { return Dispatch(SYSM_START, r); }
int CCDBVisObjCreator::OnToolSTOP(CRect* r) { return Dispatch(SYSM_STOP, r); }
int CCDBVisObjCreator::OnToolSTOPPED(CRect* r) { return Dispatch(SYSM_STOPPED, r); }

// Makes nothing: it answers 0 when another tool is current, agrees to notices other than start and
// stop, and for those two asks only that there is a rectangle.
int CCDBVisObjCreator::CCDBVisObjCreator_toolSelectRect_in(void*, unsigned msg, unsigned, CRect* r) {
  if (tool_ != &select_) return 0;
  if (msg != SYSM_START && msg != SYSM_STOP) return 1;
  return r ? 1 : 0;
}

// Puts the shape into the list, which from then on holds it, and connects it to this creator and
// the manager's middle layer. Without a list or manager it answers 0 and the shape is deleted with
// the parameter.
int CCDBVisObjCreator::MakeShape(std::unique_ptr<CCVisObj> shape) {
  if (!list_ || !manager_) return 0;
  // The raw pointer has to be read before the move empties the unique_ptr.
  CCVisObj* made = shape.get();
  list_->AddTail(std::move(shape));
  CCVis::Connect(this, manager_, made, 2);
  made->SetState(VOS_OVERRGN, 1);
  made->SetState(VOS_SELECTED, 1);
  return 1;
}

// The start and stop notices of the rectangle and ellipse tools: a frame
// of at least 6 by 6 becomes the shape that make builds from it.
template <typename Make>
int CCDBVisObjCreator::MakeBoxShape(unsigned msg, CRect* r, Make make) {
  if (msg != SYSM_START && msg != SYSM_STOP) return 1;
  if (!r) return 0;
  // A start needs a rectangle but no size, as the frame is measured only at the stop.
  if (msg == SYSM_START) return 1;
  if (NotValidToolRect(r)) return 0;
  // The old selection is cleared before the new shape is added, since MakeShape selects it.
  if (list_) list_->SetStates(VOS_SELECTED, 0);
  MakeShape(make(*r, fill_.GetCurrentColor(), border_.GetCurrentColor()));
  return 1;
}

int CCDBVisObjCreator::CCDBVisObjCreator_toolRect_in(void*, unsigned msg, unsigned, CRect* r) {
  return MakeBoxShape(msg, r, [](const CRect& frame, std::uint32_t fill, std::uint32_t pen) {
    return std::make_unique<CCVisRect>(frame, fill, pen, 1, 0, 13);
  });
}

int CCDBVisObjCreator::CCDBVisObjCreator_toolEllipse_in(void*, unsigned msg, unsigned, CRect* r) {
  return MakeBoxShape(msg, r, [](const CRect& frame, std::uint32_t fill, std::uint32_t pen) {
    return std::make_unique<CCVisEllipse>(frame, fill, pen, 1, 0, 13);
  });
}

// Follows the same steps as MakeBoxShape, but takes the geometry from the line the tool has drawn;
// the rectangle only decides whether the shape is large enough.
int CCDBVisObjCreator::MakeLineShape(std::unique_ptr<CCVisLine> shape, CCVisToolLine& tool, unsigned msg, CRect* r) {
  if (msg != SYSM_START && msg != SYSM_STOP) return 1;
  if (!r) return 0;
  if (msg == SYSM_START) return 1;
  if (NotValidToolRect(r)) return 0;
  if (list_) list_->SetStates(VOS_SELECTED, 0);
  // The copy goes before the setters, so that the current colours and pen are what the shape ends
  // with.
  shape->Copy(&tool.Line());
  shape->SetFillColor(fill_.GetCurrentColor());
  shape->SetBordColor(border_.GetCurrentColor());
  shape->SetPenWidth(pen_.GetCurrentPenWidth());
  shape->SetPenStyle(static_cast<int>(pen_.GetCurrentPenStyle()));
  MakeShape(std::move(shape));
  // The tool's line may be reset only now that the shape has its copy.
  tool.Line().SetZero();
  return 1;
}

int CCDBVisObjCreator::CCDBVisObjCreator_toolLine_in(void*, unsigned msg, unsigned, CRect* r) {
  return MakeLineShape(std::make_unique<CCVisLine>(), line_, msg, r);
}

int CCDBVisObjCreator::CCDBVisObjCreator_toolPoligon_in(void*, unsigned msg, unsigned, CRect* r) {
  return MakeLineShape(std::make_unique<CCVisPoligon>(), poligon_, msg, r);
}

}  // namespace shapery
