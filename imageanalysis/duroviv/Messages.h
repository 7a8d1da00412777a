#pragma once
// How the analysis program tells the user about problems, and its log
// channels. In the unattended mode nothing waits for a user: warnings are
// not shown and every question reads No.

#include <cstdio>
#include <string>
#include <vector>

namespace platform::ui {
class Dialog;
}

namespace duroviv {

class Image16;

inline constexpr const char* kCaption = "Image Analysis";

// A warning box (OK, exclamation); always 0. Texts are cut to 255 characters.
int ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A system-modal Yes/No question; 1 for Yes, else 0 (always 0 unattended).
int AskYesNo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message of a command-line error code 1..8 ("%s" filled), empty otherwise.
std::string CommandLineErrorText(int code, const std::string& text);
// Shows the code's message and ends the process with exit code -1.
[[noreturn]] void CommandLineError(int code, const std::string& text);

// Shown while files load: the wait cursor for its lifetime and its text.
class BusyWindow {
 public:
  BusyWindow(const char* format, const std::string& argument);
  ~BusyWindow();
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;
  const std::string& Text() const { return text_; }
  // The texts of the busy windows that exist now, oldest first.
  static std::vector<std::string> Shown();

 private:
  std::string text_;
};

// The developer's step pause: only in developer and step mode, shows the
// image in the channel-2 pane and waits for "a on b" to be confirmed.
void ShowStep(const Image16& image, const std::string& a, const std::string& b);

// A line-oriented log. Numbered lines share one counter for the whole
// process. A file line starts with its line break (LF), so a file begins
// with an empty line and ends without one.
class LogChannel {
 public:
  enum Target { EditControl = 0, Debugger = 1, File = 2, Memory = 3 };

  explicit LogChannel(std::string name);
  ~LogChannel();
  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  // Switching to File opens the stored path with mode ("w", "a", ...).
  bool SetTarget(int target, const char* mode = "w");
  void SetEditControl(platform::ui::Dialog* window, int controlId);
  void SetFilePath(const std::string& path);
  void SetNumbered(bool numbered) { numbered_ = numbered; }

  LogChannel& Add(int value);
  LogChannel& Add(float value);
  LogChannel& Add(double value);
  LogChannel& Add(const char* format, int a, int b);
  LogChannel& Add(const char* text);
  LogChannel& Add(const std::string& text);
  void EndLine();
  void Clear();

  const std::string& Name() const { return name_; }
  int CurrentTarget() const { return target_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& Pending() const { return pending_; }

  // The process-wide line counter (the tests start it from a known value).
  static unsigned NextLineNumber();
  static void SetNextLineNumber(unsigned n);

 private:
  void Append(const char* text);
  std::string Prefix() const;

  int target_ = Debugger;
  bool numbered_ = true;
  std::string name_;
  std::vector<std::string> lines_;
  std::FILE* file_ = nullptr;
  std::string path_;
  platform::ui::Dialog* window_ = nullptr;
  int controlId_ = 0;
  std::string pending_;
};

}  // namespace duroviv
