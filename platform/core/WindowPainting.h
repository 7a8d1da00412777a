#pragma once
// Drawing a palette picture into a window's client area, for libraries
// without windows of their own (the element pictures of the analysis
// libraries). The windowed layer installs the service; without one nothing
// is drawn and the calls fail.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// An 8-bit palette picture as a DIB holds it.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;               // bytes from one stored row to the next
  bool bottomUp = true;                    // the first stored row is the bottom one
  const std::uint32_t* palette = nullptr;  // 0xRRGGBB entries
  int colours = 0;
};

class WindowPaintService {
 public:
  virtual ~WindowPaintService() = default;
  // The client area's size; false for a window the service does not know.
  virtual bool ClientSize(void* window, int& width, int& height) = 0;
  // Fills the client area with black and stretches the picture (plain copy
  // of pixels, no smoothing) into the rectangle x, y, width, height.
  virtual bool PaintStretched(void* window, const IndexedPicture& picture, int x, int y, int width, int height) = 0;
};

bool GetClientSize(void* window, int& width, int& height);
bool PaintStretched(void* window, const IndexedPicture& picture, int x, int y, int width, int height);

// Installs a service and returns the one it replaces; nullptr removes it.
std::shared_ptr<WindowPaintService> SetWindowPaintService(std::shared_ptr<WindowPaintService> service);

}  // namespace platform
