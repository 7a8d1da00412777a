/*
 * Forwards size queries and painting to the installed service, answering false when there is none
 * or the window is null; each call holds its own shared pointer, so a service replaced meanwhile
 * lives until that call returns.
 */
#include "platform/core/WindowPainting.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex gMutex;
std::shared_ptr<WindowPaintService> gService;

std::shared_ptr<WindowPaintService> Service() {
  std::lock_guard lock(gMutex);
  return gService;
}

}  // namespace

bool GetClientSize(void* window, int& width, int& height) {
  // Zeroed first, so the size reads 0 by 0 without a service.
  width = height = 0;
  auto s = Service();
  return s && window && s->ClientSize(window, width, height);
}

bool PaintStretched(void* window, const IndexedPicture& picture, int x, int y, int width, int height) {
  auto s = Service();
  return s && window && s->PaintStretched(window, picture, x, y, width, height);
}

std::shared_ptr<WindowPaintService> SetWindowPaintService(std::shared_ptr<WindowPaintService> service) {
  std::lock_guard lock(gMutex);
  return std::exchange(gService, std::move(service));
}

}  // namespace platform
