// Palette pictures drawn into a widget's client area. A widget paints only
// in its paint event, so the drawing is kept as the widget's client picture
// and shown by a filter of its paint events, as a drawing into the window's
// device context stays until the window is painted again.

#include "platform/core/WindowPainting.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/ui/UiServices.h"

namespace platform::ui {

namespace {

class ClientPicture : public QObject {
 public:
  explicit ClientPicture(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
  QImage image;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || image.isNull()) return false;
    QPainter painter(static_cast<QWidget*>(watched));
    painter.drawImage(0, 0, image);
    return true;
  }
};

ClientPicture* PictureOf(QWidget* widget) {
  if (auto* p = widget->findChild<ClientPicture*>(QString(), Qt::FindDirectChildrenOnly)) return p;
  return new ClientPicture(widget);
}

class QtWindowPainting : public WindowPaintService {
 public:
  bool ClientSize(void* window, int& width, int& height) override {
    auto* w = static_cast<QWidget*>(window);
    width = w->width();
    height = w->height();
    return true;
  }

  bool PaintStretched(void* window, const IndexedPicture& picture, int x, int y, int width, int height) override {
    auto* w = static_cast<QWidget*>(window);
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return false;
    // A window not laid out yet has no size: the picture is kept at the size
    // the drawing needs (a null canvas cannot be painted on) and shown once
    // the window has one.
    QImage canvas(w->size().expandedTo(QSize(x + width, y + height)), QImage::Format_RGB32);
    if (canvas.isNull()) return false;
    canvas.fill(Qt::black);
    QImage source(picture.pixels, picture.width, picture.height, static_cast<qsizetype>(picture.stride),
                  QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < picture.colours; ++i)
      colours.push_back(
          qRgb((picture.palette[i] >> 16) & 0xFF, (picture.palette[i] >> 8) & 0xFF, picture.palette[i] & 0xFF));
    while (colours.size() < 256) colours.push_back(qRgb(0, 0, 0));
    source.setColorTable(colours);
    if (picture.bottomUp) source = source.mirrored(false, true);
    {
      QPainter painter(&canvas);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(QRect(x, y, width, height), source);
    }
    PictureOf(w)->image = std::move(canvas);
    w->update();
    return true;
  }
};

}  // namespace

void InstallQtWindowPainting() {
  SetWindowPaintService(std::make_shared<QtWindowPainting>());
}

}  // namespace platform::ui
