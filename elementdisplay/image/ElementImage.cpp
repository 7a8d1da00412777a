// The element image control. A load reads the .par file only when the key
// (session, file, element, colour, channel) changed, so owners that load on
// every repaint cost nothing; the picture buffer is reused and only grows.

#include "elementdisplay/image/ElementImage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <cstring>
#include <filesystem>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "elementdisplay/image/Library.h"
#include "platform/core/Paths.h"

namespace image {

namespace {

// A one-pixel black picture: drawn stretched, it leaves the control black.
const std::vector<std::uint8_t>& BlackPicture() {
  // Built once on first use. After the header come 256 palette entries of 4 bytes and one padded
  // row of 4 bytes; all stay zero, so the pixel has index 0 and that entry is black.
  static const std::vector<std::uint8_t> picture = [] {
    std::vector<std::uint8_t> dib(sizeof(spotline::BITMAPINFOHEADER) + 256 * 4 + 4, 0);
    spotline::BITMAPINFOHEADER header;
    header.biWidth = 1;
    header.biHeight = 1;
    header.biSizeImage = 4;
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
  }();
  return picture;
}

}  // namespace

// Turns an 8-bit DIB held in memory into a QImage. A buffer too short for header and palette, a
// size that is not positive, another bit depth or missing pixel rows gives a null image.
QImage PictureImage(const std::vector<std::uint8_t>& dib) {
  spotline::BITMAPINFOHEADER header;
  if (dib.size() < sizeof header + 1024) return {};
  std::memcpy(&header, dib.data(), sizeof header);
  // DIB rows are padded to whole 4-byte units: a width of 5 is 40 bits, (40 + 31) / 32 = 2 units,
  // so the stride is 8 bytes.
  const int w = header.biWidth, h = header.biHeight, stride = (w * 8 + 31) / 32 * 4;
  if (w <= 0 || h <= 0 || header.biBitCount != 8 ||
      dib.size() < header.biSize + 1024 + static_cast<std::size_t>(stride) * static_cast<std::size_t>(h))
    return {};
  // This image borrows the pixels in dib instead of copying them, so dib must stay alive while it
  // is used.
  QImage image(dib.data() + header.biSize + 1024, w, h, stride, QImage::Format_Indexed8);
  QList<QRgb> colours(256);
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* q = dib.data() + header.biSize + 4 * i;
    // Palette entries are stored blue, green, red, so the bytes are taken in reverse.
    colours[i] = qRgb(q[2], q[1], q[0]);
  }
  image.setColorTable(colours);
  // The rows are stored bottom first; without the flip the picture would stand on its head.
  return image.mirrored();
}

CElementImage::CElementImage(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background before a paint, so painting has to cover the whole control.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CElementImage::~CElementImage() = default;

// One string shared by all image controls, empty at the start; a change made through the reference
// counts for each of them.
std::string& CElementImage::GifDirectory() {
  static std::string directory;
  return directory;
}

bool CElementImage::GifDirectoryExists() {
  const std::string& directory = GifDirectory();
  if (directory.empty()) return false;
  // With the error code a file system failure gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(platform::MapPath(directory), ec);
}

// The owner sets the session, file, element, colour and channel fields first. A matching key only
// repaints; otherwise an empty name, an unreadable file or a failed extraction ends in the black
// picture.
void CElementImage::LoadImage() {
  if (m_elementNumber == held_.element && m_colorFlag == held_.color && m_channel == held_.channel &&
      m_session == held_.session && shared::_StringCompare(m_parFileName, held_.name, false)) {
    Repaint();
    return;
  }
  if (m_parFileName.empty()) {
    imageValid_ = false;
    Repaint();
    return;
  }
  imageValid_ = true;
  const std::string path = TheLogin().dataPath + "\\Analysis\\" + m_parFileName + ".par";
  int size = 0;
  const int par = spotline::SelectPar(m_session, platform::ResolvePath(path).string(), &size);
  if (par == 0 || size <= 0) {
    imageValid_ = false;
    Repaint();
    return;
  }
  // Grow before taking the data pointer, since a resize can move the bytes. A buffer of 5000 bytes
  // stays at 5000 when the next file needs 3000.
  if (buffer_.size() < static_cast<std::size_t>(size)) buffer_.resize(static_cast<std::size_t>(size));
  std::uint8_t* picture = buffer_.data();
  // Element numbers count from 1 here but from 0 in the call, so element 1 asks for index 0. Only
  // the destination of the wanted channel is non-null.
  if (!spotline::GetElementDIBs(par, m_elementNumber - 1, m_colorFlag, static_cast<int>(buffer_.size()),
                                m_channel == 1 ? picture : nullptr, m_channel == 2 ? picture : nullptr)) {
    imageValid_ = false;
    Repaint();
    return;
  }
  // The key is recorded only after success, so a key that failed is read from the file again at
  // the next load.
  held_ = Key{m_session, m_parFileName, m_elementNumber, m_colorFlag, m_channel};
  Repaint();
}

// Returns 1 when the held picture was drawn and 0 when black was drawn instead, which also happens
// if scaling the held picture fails.
int CElementImage::PaintImage() {
  if (ImageValid() && spotline::ScaleDIBToWindow(buffer_.data(), this)) return 1;
  spotline::ScaleDIBToWindow(BlackPicture().data(), this);
  return 0;
}

// The picture is scaled now and shown with the window's next paint, so a
// screen of pictures loaded together is painted once.
void CElementImage::Repaint() {
  PaintImage();
  update();
}

void CElementImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PaintImage();
}

std::unique_ptr<QMenu> CElementImage::BuildMenu() {
  return ImageMenu(this, ImageValid());
}

// Each action carries its command code as data for OnCommand. The caller owns the menu and must
// release it before the parent is destroyed, because Qt deletes remaining children itself.
std::unique_ptr<QMenu> CElementImage::ImageMenu(QWidget* parent, bool pictureHeld) {
  auto menu = std::make_unique<QMenu>(parent);
  auto add = [&](const char* text, const char* prompt, int command, bool enabled) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setStatusTip(QString::fromUtf8(prompt));
    action->setData(command);
    action->setEnabled(enabled);
  };
  add("Copy to Clipboard", "Copy to clipboard for pasting into graphics application", kCopyToClipboard, pictureHeld);
  menu->addSeparator();
  add("Create GIF", "Create GIF of selected image and put in GIF directory", kCreateGif,
      pictureHeld && GifDirectoryExists());
  add("Select GIF Directory ...", "Select directory for GIFs", kSelectGifDirectory, true);
  return menu;
}

void CElementImage::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu = BuildMenu();
  // A dismissed menu yields null and nothing runs. The chosen action belongs to the menu, which
  // therefore has to live until its code is read.
  if (QAction* chosen = menu->exec(event->globalPos())) OnCommand(chosen->data().toInt());
}

void CElementImage::OnCommand(int command) {
  switch (command) {
    case kCopyToClipboard:
      CopyToClipboard();
      break;
    case kCreateGif:
      CreateGif();
      break;
    case kSelectGifDirectory:
      SelectGifDirectory();
      break;
    default:
      break;
  }
}

void CElementImage::CopyToClipboard() {
  if (!ImageValid()) return;
  // The picture as it is drawn in the control, stretched and centred.
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setImage(grab().toImage());
}

void CElementImage::CreateGif() {
  static const std::vector<std::uint8_t> none;
  // Without a valid picture the empty vector is passed, and WriteGif then writes no file.
  WriteGif(ImageValid() ? buffer_ : none, m_parFileName, m_elementNumber, m_channel, m_colorFlag);
}

void CElementImage::WriteGif(const std::vector<std::uint8_t>& picture, const std::string& parFile, int element,
                             int channel, int colour) {
  // The directory is checked before the picture, so a missing directory beeps even when there is
  // nothing to write, while an empty picture returns silently.
  if (!GifDirectoryExists()) {
    QApplication::beep();
    return;
  }
  if (picture.empty()) return;
  spotline::CBmpToGif converter;
  std::string path;
  // The file name takes a channel index: channel 2 becomes 1, any other value 0.
  converter.CreateGifFileName(GifDirectory(), parFile, element, channel == 2 ? 1 : 0, path);
  converter.Initialize(picture.data(), picture.size());
  converter.Convert(picture.data(), path, colour);
}

void CElementImage::SelectGifDirectory() {
  ChooseGifDirectory();
}

void CElementImage::ChooseGifDirectory() {
  shared::BrowseForDirectory("Select directory to hold GIF images", GifDirectory());
}

void CDisplayElementImage::paintEvent(QPaintEvent*) {
  PaintImage();
}

void CDisplayElementImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_doubleClick) return;
  // Only a direct parent that implements the target interface is told; for others the cast gives
  // null and the click is dropped. The display window answers by opening its quick information for
  // the row.
  if (auto* target = dynamic_cast<ElementDoubleClickTarget*>(parentWidget()))
    target->OnElementDoubleClick(m_row, kGeneCell);
}

void CEnterEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter goes to the parent as a fresh event and skips QLineEdit's own handling. The event
    // queue takes ownership of the new event, so it must be on the heap and not be deleted here.
    if (QWidget* parent = parentWidget())
      QApplication::postEvent(parent, new QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers()));
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace image
