#pragma once
// The progress-window service: code without windows (the element
// adjustments) shows the progress of a long loop on the GUI thread through
// it. The dialog library registers its progress window as the provider when
// it is loaded; without a provider no window is shown.

#include <memory>
#include <string>

namespace platform {

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Sets the title and shows the window.
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetMessage(const std::string& text) = 0;
  // Moves the bar by step (never beyond its range) and dispatches the
  // pending window events.
  virtual void Advance(int step) = 0;
  virtual void Close() = 0;
};

class ProgressWindowService {
 public:
  virtual ~ProgressWindowService() = default;
  // A window (not shown yet) whose bar ranges 0..range, owned by the window
  // owner (an opaque window handle; null for none).
  virtual std::unique_ptr<ProgressWindow> Create(int range, void* owner) = 0;
};

// A window of the installed provider; null without one.
std::unique_ptr<ProgressWindow> CreateProgressWindow(int range, void* owner);

// Installs a provider and returns the one it replaces; nullptr removes it.
std::shared_ptr<ProgressWindowService> SetProgressWindowService(std::shared_ptr<ProgressWindowService> service);

}  // namespace platform
