#pragma once
// Windows that host a manager and route their input to it: IgView, a
// scroll view made by class name that opens as the "Test window", and
// CCWnd1, a plain child window. The scene is painted into a backing image
// in the paint event and the tool's overlay over it.

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string_view>

#include "shapes/shapery/Manager.h"

namespace shapery {

// The paint, mouse and key handling both hosts share.
class HostRouting {
 public:
  virtual ~HostRouting();
  CCVisMgr* Manager() const { return manager_.get(); }
  // Paints the scene into the backing image and shows it; without an update
  // rectangle the whole client area is painted and nothing is erased first.
  void PaintClient(QWidget& surface, const QRect* update);
  const QImage& Backing() const { return backing_; }

 protected:
  // WM_CREATE: 0, or -1 when no manager could be made.
  int Created(QWidget& window);
  void Destroyed();
  virtual std::unique_ptr<CCVisMgr> MakeManager();
  void MouseButton(QMouseEvent* e, bool press, bool rightToo);
  void MouseMove(QMouseEvent* e);
  void MouseDouble(QMouseEvent* e);
  void Key(QKeyEvent* e);

  std::unique_ptr<CCVisMgr> manager_;
  QImage backing_;
};

class IgView : public QAbstractScrollArea, public HostRouting {
 public:
  explicit IgView(QWidget* parent = nullptr);
  ~IgView() override;
  // Creates the window (title, place and size, manager); 0, or -1 when
  // creation was refused.
  int Create();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override { MouseButton(e, true, true); }
  void mouseReleaseEvent(QMouseEvent* e) override { MouseButton(e, false, true); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { MouseDouble(e); }
  void mouseMoveEvent(QMouseEvent* e) override { MouseMove(e); }
  void keyPressEvent(QKeyEvent* e) override { Key(e); }
  void scrollContentsBy(int dx, int dy) override;
};

class CCWnd1 : public QWidget, public HostRouting {
 public:
  explicit CCWnd1(QWidget* parent = nullptr);
  ~CCWnd1() override;
  int Create();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override { MouseButton(e, true, false); }
  void mouseReleaseEvent(QMouseEvent* e) override { MouseButton(e, false, false); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { MouseDouble(e); }
  void mouseMoveEvent(QMouseEvent* e) override { MouseMove(e); }
  void keyPressEvent(QKeyEvent* e) override { Key(e); }
};

// Creates a host window by its class name ("IgView"); null for another name
// or when the window refused creation.
std::unique_ptr<QWidget> CreateHostWindow(std::string_view className, QWidget* parent = nullptr);

}  // namespace shapery
