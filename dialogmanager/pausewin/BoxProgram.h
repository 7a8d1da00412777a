#pragma once
// The library's side of one box program: starting it with its standard
// input and output connected to this process, writing messages to it, and
// the listener thread that reads what it reports.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pausewin::detail {

class BoxProgram {
 public:
  // Runs on the listener thread when the box reports a Cancel press.
  using CancelHandler = void (*)(BoxProgram& box);

  // Starts the box program with the arguments (see BoxMessages.h); null when
  // it cannot be started.
  static std::shared_ptr<BoxProgram> Start(const std::vector<std::string>& arguments, bool progress,
                                           CancelHandler onCancel);
  ~BoxProgram();
  BoxProgram(const BoxProgram&) = delete;
  BoxProgram& operator=(const BoxProgram&) = delete;

  bool IsProgress() const { return progress_; }
  pid_t ProgramId() const { return pid_; }

  // Writes one message; true once it is on its way (the box reads it later).
  bool Send(std::string_view line);
  // Asks the box to close and ends its input; the program ends by itself
  // (and is ended by force when it has not after a few seconds).
  void Close();
  // Sends request and waits for the answer that begins with answerWord;
  // the answer without that word, or nullopt.
  std::optional<std::string> Ask(std::string_view request, std::string_view answerWord,
                                 std::chrono::milliseconds timeout);

 private:
  BoxProgram(int fd, pid_t pid, bool progress, CancelHandler onCancel)
      : fd_(fd), pid_(pid), progress_(progress), onCancel_(onCancel) {}
  static void Listen(std::shared_ptr<BoxProgram> self);
  void Received(const std::string& line);

  const int fd_;
  const pid_t pid_;
  const bool progress_;
  const CancelHandler onCancel_;

  std::mutex writeMutex_;
  std::mutex askMutex_;  // one question at a time
  std::mutex answersMutex_;
  std::condition_variable answered_;
  std::deque<std::string> answers_;
  bool ended_ = false;
  bool closing_ = false;
  std::chrono::steady_clock::time_point closedAt_;
};

}  // namespace pausewin::detail
