#pragma once
// The image view: one channel of the slide zoomed and centred with the
// subarray grid boxes over it, and the gridding done with keys and mouse
// (placing, selecting, moving, resizing and deleting boxes), the measuring
// rectangle, the element information window, zoom, and the developer word.

#include <QAbstractScrollArea>
#include <QRect>
#include <string>

#include "imageanalysis/duroviv/Grid.h"

namespace duroviv {

// The view's gridding state, shared by both panes.
struct GriddingState {
  bool placementArmed = false;  // Ctrl held with boxes missing: a left press starts a box
  bool dragging = false;        // a new box is being dragged out
  GridBox newBox;
  bool gridOverlay = true;  // boxes drawn, mouse and keyboard gridding on
  bool commandBusy = false;  // the analyse command runs
  bool blinkOn = false;      // the element marker's blink phase
  std::string typed;         // the last characters typed (developer word)
};
GriddingState& Gridding();
// Clears the placement mode (the frame's open, reload and preferences).
void ClearPlacement();
// New boxes and the arrow keys need stand-alone mode or the KIV dialog's
// "Manual Gridding".
bool ManualGriddingAllowed();

// The zoom steps in percent, and one step in or out from a zoom.
extern const int kZoomSteps[20];
int ZoomIn(int zoom);
int ZoomOut(int zoom);

// Feeds a typed character to the developer word: when the last characters
// typed hash (SHA-256) to the machine's "DeveloperWordHash", developer mode
// flips and the typed characters are forgotten. True when it flipped.
bool FeedDeveloperWord(char c);

// Means of channel 1 and 2 over the inclusive rectangle (x1, y1)-(x2, y2),
// cut to the image; false when nothing of it lies in the image.
bool BoxAverages(int x1, int y1, int x2, int y2, double& cy3, double& cy5);
// The box-average text file with both channels' values of the rectangle.
bool WriteBoxAverages(const std::string& path, int x1, int y1, int x2, int y2, double cy3, double cy5);

// A new hand-made box: refused (message shown) when narrower or lower
// than 20 pixels or when its truncated rectangle meets an existing box's;
// else appended and selected. Its index, or -1.
int AddDraggedBox(const GridBox& box);

class QelView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  QelView(int pane, QWidget* parent = nullptr);
  int Pane() const { return pane_; }
  // Client point to image pixels, and image point to client.
  QPoint ToImage(QPoint client) const;
  QPointF ToClient(double u, double v) const;
  // The scroll range for the zoomed image; the offsets of the picture.
  void UpdateGeometry();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void DrawGridBox(class QPainter& p, const GridBox& box, int style) const;
  void DrawMarkers(class QPainter& p) const;
  void Zoom(int zoom);
  void Measure(QPoint from, QPoint to);
  void UpdatePointer();

  int pane_;
  QPoint press_;      // image point of the last left press
  bool measuring_ = false;
  QRect measure_;     // client rectangle of the measuring drag
};

// Draws both panes again (the frame's views).
void RedrawPanes();

}  // namespace duroviv
