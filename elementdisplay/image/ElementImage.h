#pragma once
// The element image control: the picture of one array element in one
// channel, cut out of the slide's .par file by the element-data library and
// stretched into the control; its right-button menu copies the picture to
// the clipboard or writes it as a GIF into a directory the user chose. Also
// the display variant that hands a double click to its owner, and the edit
// that passes Enter on to its parent.

#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QMenu;

namespace image {

// A packed 8-bit bottom-up picture of GetElementDIBs as an image the right
// way up; a null image when it holds none.
QImage PictureImage(const std::vector<std::uint8_t>& dib);

class CElementImage : public QWidget {
 public:
  enum Command : int { kCopyToClipboard = 32776, kCreateGif = 32777, kSelectGifDirectory = 32778 };

  explicit CElementImage(QWidget* parent = nullptr);
  ~CElementImage() override;

  // What the owner sets before LoadImage.
  int m_session = 0;          // from OpenParSession
  std::string m_parFileName;  // the .par file's base name: the slide barcode
  int m_elementNumber = 0;    // the element's location, from 1
  int m_colorFlag = 1;        // 1 false colour, 0 heat colours
  int m_channel = 1;          // 1 probe 1, 2 probe 2

  // Loads the picture of the current key unless it is the one held; repaints.
  void LoadImage();
  bool ImageValid() const { return imageValid_ && !buffer_.empty(); }
  // The picture held (a packed 8-bit bitmap); empty when none.
  const std::vector<std::uint8_t>& Picture() const { return buffer_; }
  // Draws the picture stretched and centred on black (1), or black alone (0).
  int PaintImage();

  // The pop-up of the right button with its items enabled as they apply;
  // each item's data is its command id.
  std::unique_ptr<QMenu> BuildMenu();
  void OnCommand(int command);

  // The folder that "Create GIF" writes into, shared by every element
  // image of the process; empty until the user chooses one.
  static std::string& GifDirectory();
  static bool GifDirectoryExists();

  // What every element picture's menu does, for the pictures that are not
  // controls of their own (the plate report's wells): the pop-up for a
  // picture held or not; the GIF of a packed picture (a beep without a GIF
  // folder, nothing without a picture); the choice of the GIF folder.
  static std::unique_ptr<QMenu> ImageMenu(QWidget* parent, bool pictureHeld);
  static void WriteGif(const std::vector<std::uint8_t>& picture, const std::string& parFile, int element, int channel,
                       int colour);
  static void ChooseGifDirectory();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Repaint();
  void CopyToClipboard();
  void CreateGif();
  void SelectGifDirectory();

  struct Key {
    int session = 0;
    std::string name;
    int element = 0;
    int color = 1;
    int channel = 1;
  } held_;
  std::vector<std::uint8_t> buffer_;
  bool imageValid_ = false;
};

// The owner of a display element image that takes its double clicks: a
// double click on the image of a row, as a cell of the given type.
class ElementDoubleClickTarget {
 public:
  virtual ~ElementDoubleClickTarget() = default;
  virtual void OnElementDoubleClick(int row, int cellType) = 0;
};

class CDisplayElementImage : public CElementImage {
 public:
  // The quick information window's images.
  static constexpr int kGeneCell = 1;

  explicit CDisplayElementImage(QWidget* parent = nullptr) : CElementImage(parent) {}

  int m_row = 0;          // the element's row in its owner
  int m_doubleClick = 1;  // 0: double clicks do nothing

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// An edit whose Enter goes to its parent as a key press of Enter, so that
// the parent acts on Enter typed in it.
class CEnterEdit : public QLineEdit {
 public:
  explicit CEnterEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace image
