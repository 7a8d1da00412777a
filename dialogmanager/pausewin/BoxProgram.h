#pragma once
// The library's side of the box program: starting it with its standard
// input and output connected to this process, writing messages to it, and
// the listener thread that reads what it reports. One program shows the
// process's boxes one after the other.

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
  // Runs on the listener thread when box number `box` reports a Cancel press.
  using CancelHandler = void (*)(BoxProgram& program, long long box);

  // Starts the box program, without a box yet; null when it cannot be started.
  static std::shared_ptr<BoxProgram> Start(CancelHandler onCancel);
  ~BoxProgram();
  BoxProgram(const BoxProgram&) = delete;
  BoxProgram& operator=(const BoxProgram&) = delete;

  pid_t ProgramId() const { return pid_; }
  // True once the program has gone (its output ended).
  bool Ended();

  // Shows box number `box` with the arguments of a box (see BoxMessages.h);
  // true once the request is on its way.
  bool Open(long long box, const std::vector<std::string>& arguments);
  // Writes one message; true once it is on its way (the box reads it later).
  bool Send(std::string_view line);
  // Asks the program to end and ends its input; the program ends by itself
  // (and is ended by force when it has not after a few seconds).
  void Close();
  // Sends request and waits for the answer that begins with answerWord;
  // the answer without that word, or nullopt.
  std::optional<std::string> Ask(std::string_view request, std::string_view answerWord,
                                 std::chrono::milliseconds timeout);

 private:
  BoxProgram(int fd, pid_t pid, CancelHandler onCancel) : fd_(fd), pid_(pid), onCancel_(onCancel) {}
  static void Listen(std::shared_ptr<BoxProgram> self);
  void Received(const std::string& line);

  const int fd_;
  const pid_t pid_;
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
