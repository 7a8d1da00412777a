#pragma once
// Kernel-style events shared by name between the processes of this user
// (and this installation): create or open by name, set, reset, test, wait
// with a time-out. An event lives while some process holds it open: the first
// holder creates it in the state it asks for, later ones open it as it is, and
// once the last holder has closed it (or died) the next one creates it anew.
// An event without a name is private to its process.

#include <cstdint>
#include <string>

namespace platform {

enum : std::uint32_t {
  WAIT_OBJECT_0 = 0,
  WAIT_TIMEOUT = 258,
  WAIT_FAILED = 0xFFFFFFFF,
  INFINITE = 0xFFFFFFFF,
};

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  Event(Event&& o) noexcept;
  Event& operator=(Event&& o) noexcept;
  ~Event();

  // CreateEvent: creates the event, or opens it when it exists (then the
  // arguments are ignored and AlreadyExisted() is true). Names are matched
  // exactly; a "Global\" or "Local\" prefix is ignored. A manual-reset event
  // stays set until reset; an automatic one wakes one waiter and clears
  // itself. Invalid when it cannot be made.
  static Event Create(const std::string& name, bool manualReset, bool initialState);

  // OpenEvent: only an event that some process holds; invalid otherwise.
  static Event Open(const std::string& name);

  bool IsValid() const { return state_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  bool AlreadyExisted() const { return existed_; }

  bool Set();
  bool Reset();
  // Tests without waiting and without clearing an automatic event.
  bool IsSet() const;

  // WAIT_OBJECT_0 when set within timeoutMilliseconds (INFINITE: no limit),
  // WAIT_TIMEOUT otherwise, WAIT_FAILED on an invalid event.
  std::uint32_t Wait(std::uint32_t timeoutMilliseconds) const;

  // The same wait, processing window events meanwhile (PumpEvents), for
  // waits on the GUI thread.
  std::uint32_t WaitPumping(std::uint32_t timeoutMilliseconds) const;

  void Close();

 private:
  std::uint32_t* state_ = nullptr;  // [0] set, [1] manual reset; shared memory
  int fd_ = -1;                     // the event's file, locked shared while held
  std::string file_;
  bool existed_ = false;
};

}  // namespace platform
