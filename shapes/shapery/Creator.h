/*
 * Start and stop notices of the current tool become shapes in a list and on a manager. Init comes
 * first: it stores both, readies the tools and their frames and chooses the select tool, after
 * which Choose_tool switches. A notice passes through Dispatch to the handler of the current tool;
 * at a stop with a large enough frame, a drawing handler builds the shape from the current
 * colours, and the pen for lines, and MakeShape stores and connects it. UnInit takes the
 * connections down again and also runs from the destructor.
 */
#pragma once
// A ready-made editor controller for one manager: one tool of each kind,
// the switch between them, and the shapes made from what a drawing tool
// finished, in the current colours and pen.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shapes/shapery/Tools.h"

namespace shapery {

class CCVisCreator : public CCVisOwner {
 public:
  void* owcb_f(void* sender, void* a1, void* a2, short msg, short keys, void* point) override;
  virtual void OnChangeColor(unsigned long) {}
  virtual int OnToolSTOP(CRect*) { return 0; }
  virtual int OnToolSTOPPED(CRect*) { return 0; }
  virtual int OnToolSTART(CRect*) { return 0; }

 protected:
  // Neither this pointer nor the manager's is owned; UnInit still uses both, so they must live
  // until it has run.
  CCVisObjList* list_ = nullptr;
  CCVisMgr* manager_ = nullptr;
  // Points to one of the derived creator's own tool members, or is null before Init and after
  // UnInit.
  CCVisTool* tool_ = nullptr;
  int toolNumber_ = 0;
};

class CCCurrentColor : public CCVisOwner {
 public:
  // What PaletteOn asks the user: the chosen colour, or none on Cancel. The
  // colour dialog by default.
  using Chooser = std::function<std::optional<unsigned long>(unsigned long current)>;

  // Keeps the creator without owning it.
  int Init(CCVisCreator* creator) {
    creator_ = creator;
    return 0;
  }
  int UnInit();
  unsigned long GetCurrentColor() const { return colour_; }
  void SetCurrentColor(unsigned long c) { colour_ = c; }
  int PaletteOn();
  int PaletteOff() { return 0; }
  void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

 private:
  // Red is the low byte, then green, then blue: 0x0000FF is pure red. This grey stays the fill
  // colour until set; the creator's constructor makes the border black.
  unsigned long colour_ = 0xC0C0C0;
  std::int32_t one_ = 1;
  std::string text_;
  CCVisCreator* creator_ = nullptr;
  Chooser chooser_;
};

// Read when a line or polygon is made; rectangles and ellipses get fixed pen values instead. Set
// stores what it is given without a range check.
class CCCurrentPen {
 public:
  int GetCurrentPenWidth() const { return width_; }
  unsigned long GetCurrentPenStyle() const { return style_; }
  void Set(int width, unsigned long style) {
    width_ = width;
    style_ = style;
  }
  int Init() { return 1; }
  int UnInit() { return 1; }
  int PaletteOn() { return 1; }
  int PaletteOff() { return 1; }

 private:
  std::int32_t width_ = 1;
  unsigned long style_ = 0;
};

class CCDBVisObjCreator : public CCVisCreator {
 public:
  enum Tools : int { tool_select = 0, tool_rect = 1, tool_line = 2, tool_poligon = 3, tool_ellipse = 4, tool_none = 5 };

  CCDBVisObjCreator();
  ~CCDBVisObjCreator() override;

  // The cursor ids choose the drawing tools' cursors (rectangle, line,
  // ellipse, polygon); answers 0.
  int Init(CCVisObjList* list, CCVisMgr* mgr, int rectCursor, int lineCursor, int ellipseCursor, int poligonCursor);
  int UnInit();
  void Choose_tool(int tool);
  // Answers 1 when the frame is null or too small and 0 when it can be used, the reverse of a
  // validity test.
  static int NotValidToolRect(CRect* r);
  void DeleteCurSelected();
  int OnToolSTART(CRect* r) override;
  int OnToolSTOP(CRect* r) override;
  int OnToolSTOPPED(CRect* r) override;

  int CCDBVisObjCreator_toolSelectRect_in(void* p, unsigned msg, unsigned, CRect* r);
  int CCDBVisObjCreator_toolRect_in(void* p, unsigned msg, unsigned, CRect* r);
  int CCDBVisObjCreator_toolLine_in(void* p, unsigned msg, unsigned, CRect* r);
  int CCDBVisObjCreator_toolPoligon_in(void* p, unsigned msg, unsigned, CRect* r);
  int CCDBVisObjCreator_toolEllipse_in(void* p, unsigned msg, unsigned, CRect* r);

  CCCurrentColor& FillColour() { return fill_; }
  CCCurrentColor& BorderColour() { return border_; }
  CCCurrentPen& Pen() { return pen_; }
  CCVisTool* CurrentTool() const { return tool_; }
  int CurrentToolNumber() const { return toolNumber_; }
  CCVisToolSelect& SelectTool() { return select_; }
  CCVisToolRect& RectTool() { return rect_; }
  CCVisToolLine& LineTool() { return line_; }
  CCVisToolEllipse& EllipseTool() { return ellipse_; }
  CCVisToolPoligon& PoligonTool() { return poligon_; }
  bool Initialised() const { return initialised_ != 0; }

 private:
  int Dispatch(short msg, CRect* r);
  int MakeShape(std::unique_ptr<CCVisObj> shape);
  template <typename Make>
  int MakeBoxShape(unsigned msg, CRect* r, Make make);
  int MakeLineShape(std::unique_ptr<CCVisLine> shape, CCVisToolLine& tool, unsigned msg, CRect* r);

  CCVisToolSelect select_;
  CCVisToolRect rect_;
  CCVisToolLine line_;
  CCVisToolEllipse ellipse_;
  CCVisToolPoligon poligon_;
  // Choose_tool lends the frames of the select, rectangle and ellipse tools to EnableTool as raw
  // pointers; ownership stays here.
  std::unique_ptr<CCVisObj> selectFrame_;
  std::unique_ptr<CCVisObj> rectFrame_;
  std::unique_ptr<CCVisObj> ellipseFrame_;
  std::unique_ptr<CCVisObj> spareFrame_;
  CCCurrentColor fill_;
  CCCurrentColor border_;
  CCCurrentPen pen_;
  // 1 between Init and UnInit; guards against taking things down twice.
  std::int32_t initialised_ = 0;
};

}  // namespace shapery
