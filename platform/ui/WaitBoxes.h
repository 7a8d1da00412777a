#pragma once
// How the wait and progress boxes stay alive while the GUI thread is busy.
//
// The boxes must repaint, animate and take a Cancel press while the caller's
// long statement, export or installation runs on the GUI thread, and Cancel
// must cancel the registered record set and call the registered callback
// while that work is still running. Qt paints only on the GUI thread, so a
// box cannot simply live on a thread of its own.
//
// Decision: the box lives in a small helper program of its own, started by
// the wait-box library with a process's first box and kept, windowless, for
// the boxes after it (starting a Qt program costs tens of milliseconds of
// processor, dear beside a short statement on two cores); it ends when the
// caller's end of its input closes. Each box is opened afresh by a message
// carrying its kind, Cancel button, text and caller's window. The library
// drives it by one-line messages on the helper's
// standard input (text, step, range, disable Cancel, close), in the order of
// the original thread messages, so a request never waits for the box. The
// helper reports a Cancel press as one line on its standard output; a
// listener thread of the library reads it and runs the record-set cancel and
// the callback there, on a thread other than the busy one, exactly where the
// original ran them. Standard input and output are one local socket, so that
// a write to a helper that has gone fails instead of raising SIGPIPE in the
// caller. The helper centres the box over the caller's window (transient for
// it where the windowing system allows) and keeps it on top. It also answers
// what it shows, presses its own Cancel button and saves a picture of itself
// on request, so that tests see the box as a user does. The protocol is in
// dialogmanager/pausewin/BoxMessages.h.
//
// Rejected: running statements started on the GUI thread on a worker while
// the GUI thread pumps events under an application-modal box. It would cover
// only work that goes through the statement choke point (not long loops of
// file or image work), and pumping events inside every statement would let
// posted messages, timers and query-done notices re-enter dialog code in the
// middle of its own operations.
//
// The message-pumping waits (child processes, events, the logon wait) are a
// different matter: they pump through platform::PumpEvents, which
// InitializeGui connects to the Qt event loop.

namespace platform::ui {

// The helper program that shows the wait and progress boxes; found next to
// the calling program.
inline constexpr const char* kWaitBoxProgram = "arrabel-waitbox";

}  // namespace platform::ui
