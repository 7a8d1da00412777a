#pragma once
// Pausewin: the "Please Wait" box with its animation and the progress box
// with its bar, shown while the calling thread works.
//
// The box stays responsive while the caller's thread is busy (a long
// statement, an export, an installation): it is shown by the box program
// (platform/ui/WaitBoxes.h), and every request here only queues a message for
// it, so no request waits for the box. A Cancel press in the wait box
// cancels the running statement of the record set registered with
// EnableRecordsetCancel and calls the function registered with
// EnableCancelCallback, on a thread of this library while the caller's thread
// is still working; callbacks therefore only set flags, cancel queries
// through the caches' thread-safe cancel and post a text to the box.
//
// Callers register before DisplayPausewin (the box gets its Cancel button
// only when something is registered at that moment) and close the box with
// KillPausewin on every path. One box exists at a time in a process.
//
// The twelve functions are also in the platform's export table under the
// module name "Pausewin", by name and by their fixed ordinals 1 to 12.
// Any thread; nothing throws.

#include "common/Shared.h"

namespace pausewin {

using shared::WindowHandle;

// A function without arguments that a Cancel press calls; its result is not used.
using CancelCallback = int (*)();

// Texts of the boxes longer than this are cut to it (characters).
inline constexpr int kMaxBoxText = 259;

// 1: shows the wait box with the text (its first 259 characters) centred over
// the parent window (0: the screen); 0 after the message "Wait Dialog in
// Progress." when a box is shown already, or when the box program cannot be
// started.
int DisplayPausewin(const char* text, WindowHandle parent);  // ordinal 1
// Clears both registrations and closes the box, without waiting for it; 1.
int KillPausewin();  // ordinal 2
// Registers the record set whose running statement a Cancel press cancels; 1.
int EnableRecordsetCancel(shared::CRecordset* recordset);  // ordinal 3
// Clears the record set and the cancel callback.
void DisableRecordsetCancel();  // ordinal 4
// Registers the function a Cancel press calls; 1.
int EnableCancelCallback(CancelCallback callback);  // ordinal 5
// Shows the text in the wait box's text line or the progress box's message;
// a null text only repaints. Nonzero once queued, 0 when no box is shown.
int SetPausewinMessage(const char* text);  // ordinal 6
// As DisplayPausewin, for the progress box with the text as its caption.
int DisplayProgressDlg(const char* text, WindowHandle parent);  // ordinal 7
// Advances the progress box by steps (not beyond its range); nonzero once
// queued, 0 when no box is shown.
int AdvanceProgressDlg(int steps);  // ordinal 8
// The same as KillPausewin (the export table holds that very function).
int KillProgressDlg();  // ordinal 9
// Clears the callback and greys the Cancel button of the box shown; 1.
int DisableCancelCallback();  // ordinal 10
// SetPausewinMessage.
int SetProgressDlgMessage(const char* text);  // ordinal 11
// Sets the progress box's range (it starts at 100); nonzero once queued, 0
// when no box is shown.
int SetProgressDlgRange(int range);  // ordinal 12

}  // namespace pausewin
