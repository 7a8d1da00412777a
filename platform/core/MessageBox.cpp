/*
 * Sends each box to the installed service or, with none installed, to a standard-error fallback
 * that answers at once with the style's default button.
 */
#include "platform/core/MessageBox.h"

#include <iostream>
#include <mutex>

namespace platform {

namespace {

class StandardErrorBoxes : public MessageBoxService {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned style) override {
    std::cerr << (caption.empty() ? std::string("Arrabel") : caption) << ": " << text << std::endl;
    return DefaultButton(style);
  }
};

std::mutex& ServiceMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<MessageBoxService>& Installed() {
  static std::shared_ptr<MessageBoxService> service;
  return service;
}

}  // namespace

int DefaultButton(unsigned style) {
  // Styles with fewer than three buttons repeat their last one, so every default index lands on a
  // real button.
  static const int buttons[][3] = {
      {IDOK, IDOK, IDOK},              // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},      // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},    // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},         // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},             // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},   // MB_RETRYCANCEL
  };
  unsigned type = style & MB_TYPEMASK;
  if (type > MB_RETRYCANCEL) type = MB_OK;
  // MB_YESNO | MB_DEFBUTTON2 is 0x104, giving type 4 and def 1, so IDNO.
  unsigned def = (style & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return buttons[type][def];
}

int MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  std::shared_ptr<MessageBoxService> service;
  {
    // The copy keeps the service alive if another thread replaces it, and Show runs unlocked, so
    // it may call MessageBox itself.
    std::lock_guard lock(ServiceMutex());
    service = Installed();
  }
  if (!service) {
    static StandardErrorBoxes fallback;
    return fallback.Show(text, caption, style);
  }
  return service->Show(text, caption, style);
}

std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service) {
  std::lock_guard lock(ServiceMutex());
  // The swap leaves the replaced service in the parameter.
  std::swap(Installed(), service);
  return service;
}

}  // namespace platform
