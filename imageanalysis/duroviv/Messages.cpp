/*
 * Formats texts for modal boxes and keeps line-oriented logs. Box texts pass through one bounded
 * formatter, and the unattended flag is tested before that, so such a run neither formats nor
 * waits. Busy windows enter themselves in a mutex-guarded list for as long as they exist. A log
 * channel gathers pieces in a pending string through its Add calls; EndLine then adds break and
 * number, sends the line to the current target and empties the string.
 */
#include "imageanalysis/duroviv/Messages.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "imageanalysis/duroviv/Services.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"

namespace duroviv {

namespace {

// The one 256-character buffer of the message routines.
std::string Format(const char* format, va_list args) {
  char buffer[256];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

// Shared by all channels and atomic, so two threads ending lines at once cannot draw the same
// number.
std::atomic<unsigned> lineNumber{0};
std::mutex busyMutex;
// Holds bare pointers to live windows, guarded by busyMutex; the constructor adds an entry and the
// destructor takes it out.
std::vector<BusyWindow*> busyWindows;

}  // namespace

int ShowMessage(const char* format, ...) {
  if (Modes().unattended) return 0;
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  platform::MessageBox(text, kCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return 0;
}

int AskYesNo(const char* format, ...) {
  if (Modes().unattended) return 0;
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  return platform::MessageBox(text, kCaption,
                              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL) ==
                 platform::IDYES
             ? 1
             : 0;
}

// Codes are 1-based, so code 2 with text -x picks messages[1] and names '-x' as the option. The
// text is inserted by replacement rather than by printf, so percent signs in it stay literal. Code
// 8 has no placeholder and ignores the text.
std::string CommandLineErrorText(int code, const std::string& text) {
  static const char* const messages[8] = {
      "Invalid command line argument '%s'.\n\nExiting Image Analysis.",
      "Invalid command line option '%s'.\n\nExiting Image Analysis.",
      "Could not access the root directory '%s'\n\nExiting Image Analysis.",
      "Could not access the scan directory '%s'\n\nExiting Image Analysis.",
      "Unable to load the KIV recordings '%s'.",
      "Unable to load the KIV recordings '%s'.",
      "Missing required argument for option '%s'.\n\nExiting Image Analysis.",
      "Missing required matching quote on the command line.\n\nExiting Image Analysis.",
  };
  if (code < 1 || code > 8) return {};
  std::string message = messages[code - 1];
  const auto at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, text);
  return message.substr(0, 255);
}

void CommandLineError(int code, const std::string& text) {
  const std::string message = CommandLineErrorText(code, text);
  // The finished message goes in as an argument, because a percent sign from the command line
  // would otherwise be read as a format directive. An unknown code shows no box but still ends the
  // process.
  if (!message.empty()) ShowMessage("%s", message.c_str());
  std::exit(-1);
}

BusyWindow::BusyWindow(const char* format, const std::string& argument) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, argument.c_str());
  text_ = buffer;
  platform::BeginWaitCursor();
  std::lock_guard lock(busyMutex);
  busyWindows.push_back(this);
}

BusyWindow::~BusyWindow() {
  {
    std::lock_guard lock(busyMutex);
    // Erases by address instead of popping the last entry, so windows may be destroyed in any
    // order.
    busyWindows.erase(std::remove(busyWindows.begin(), busyWindows.end(), this), busyWindows.end());
  }
  platform::EndWaitCursor();
}

// Returns copies made under the lock, so the result stays valid after the windows themselves are
// gone.
std::vector<std::string> BusyWindow::Shown() {
  std::lock_guard lock(busyMutex);
  std::vector<std::string> texts;
  for (auto* w : busyWindows) texts.push_back(w->text_);
  return texts;
}

void ShowStep(const Image16& image, const std::string& a, const std::string& b) {
  if (!Modes().developer || !Modes().stepMode) return;
  // Both view callbacks are optional; the image is handed over and the view refreshed before the
  // box blocks, so the user sees the step being confirmed.
  if (View().showChannel2) View().showChannel2(image);
  if (View().refresh) View().refresh();
  platform::MessageBox(a + " on " + b, "Continue?", platform::MB_OK);
}

LogChannel::LogChannel(std::string name) : name_(std::move(name)) {}

LogChannel::~LogChannel() {
  if (file_) {
    // An unfinished line is written out first, since EndLine needs the file still open.
    if (!pending_.empty()) EndLine();
    std::fclose(file_);
  }
}

// Returns false and leaves the target as it was when the number is out of range, the path is empty
// or the file cannot be opened. A file that was already open is closed before the new attempt,
// even if that attempt fails.
bool LogChannel::SetTarget(int target, const char* mode) {
  if (target < EditControl || target > Memory) return false;
  if (target == File) {
    if (file_) std::fclose(file_);
    file_ = path_.empty() ? nullptr : std::fopen(platform::ResolvePath(path_).c_str(), mode);
    if (!file_) return false;
  }
  target_ = target;
  return true;
}

void LogChannel::SetEditControl(platform::ui::Dialog* window, int controlId) {
  window_ = window;
  controlId_ = controlId;
  target_ = EditControl;
}

// Only stores the path; an open file stays in use until SetTarget or Clear opens the file again.
void LogChannel::SetFilePath(const std::string& path) {
  path_ = path.substr(0, 260);
}

// Caps the pending line at 2047 characters and silently drops the excess: with 2040 held, only 7
// more fit.
void LogChannel::Append(const char* text) {
  const std::size_t room = pending_.size() < 2047 ? 2047 - pending_.size() : 0;
  pending_.append(text, std::min(room, std::char_traits<char>::length(text)));
}

LogChannel& LogChannel::Add(int value) {
  Append(std::to_string(value).c_str());
  return *this;
}

LogChannel& LogChannel::Add(float value) {
  char b[64];
  // Six significant digits suit a float: 0.1f gives 0.1, where the eleven digits used for doubles
  // would show 0.10000000149.
  std::snprintf(b, sizeof b, "%g", static_cast<double>(value));
  Append(b);
  return *this;
}

LogChannel& LogChannel::Add(double value) {
  char b[64];
  std::snprintf(b, sizeof b, "%9.11g", value);
  Append(b);
  return *this;
}

LogChannel& LogChannel::Add(const char* format, int a, int b) {
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  Append(buffer);
  return *this;
}

LogChannel& LogChannel::Add(const char* text) {
  // A null pointer is logged as a pair of double quotes rather than passed on to the length count.
  Append(text ? text : "\"\"");
  return *this;
}

LogChannel& LogChannel::Add(const std::string& text) {
  Append(text.c_str());
  return *this;
}

std::string LogChannel::Prefix() const {
  switch (target_) {
    case EditControl:
      return "\r\n";
    case Memory:
      return "";
    default:
      return "\n";
  }
}

// Pads the text to 32 characters, so number 7 with "abc" gives "7: abc" and 29 spaces. Break and
// number share the 2048-byte buffer with the text, so a nearly full pending line loses its tail.
// The counter advances only for numbered channels.
void LogChannel::EndLine() {
  char buffer[2048];
  const std::string prefix = Prefix();
  if (numbered_)
    std::snprintf(buffer, sizeof buffer, "%s%u: %-32s", prefix.c_str(), lineNumber++, pending_.c_str());
  else
    std::snprintf(buffer, sizeof buffer, "%s%-32s", prefix.c_str(), pending_.c_str());
  switch (target_) {
    case EditControl:
      if (window_) window_->SetItemText(controlId_, window_->ItemText(controlId_) + buffer);
      break;
    case Debugger:
      std::fputs(buffer, stderr);
      break;
    case File:
      if (file_) {
        std::fputs(buffer, file_);
        // Flushed per line so that the log already holds it if the process dies later.
        std::fflush(file_);
      }
      break;
    case Memory:
      lines_.emplace_back(buffer);
      break;
  }
  pending_.clear();
}

void LogChannel::Clear() {
  if (target_ == EditControl && window_) window_->SetItemText(controlId_, "");
  if (target_ == File && file_) {
    std::fclose(file_);
    // Mode "w" empties the file even if the channel was opened for appending; pending text is not
    // touched and goes into the next line.
    file_ = std::fopen(platform::ResolvePath(path_).c_str(), "w");
  }
}

unsigned LogChannel::NextLineNumber() {
  return lineNumber;
}
void LogChannel::SetNextLineNumber(unsigned n) {
  lineNumber = n;
}

}  // namespace duroviv
