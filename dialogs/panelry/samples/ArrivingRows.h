#pragma once
// Look-ups of the object windows (samples, plates, KIVs, genes) in a list
// that may still be arriving.
#include <functional>
#include <string>

#include "dialogmanager/Hostrel.h"

namespace panelry {

// The look-ups of one window that wait for rows with the window's events
// served. What the user does meanwhile runs inside such a wait: typing on
// starts a newer look-up, a close (also the database switch's) ends the
// window. Either ends the older wait, and the window is deleted only once
// every wait has returned to the handler that began it.
struct ArrivingRowWaits {
  int running = 0;
  long newest = 0;                     // the number of the last look-up begun
  bool closed = false;                 // the window has closed
  std::function<void()> deleteWindow;  // put off until no wait runs
};
// One wait of a window, for its time on the stack.
class ArrivingRowWait {
 public:
  explicit ArrivingRowWait(ArrivingRowWaits& waits);
  // The window goes now when it closed during the last of its waits.
  ~ArrivingRowWait();
  ArrivingRowWait(const ArrivingRowWait&) = delete;
  ArrivingRowWait& operator=(const ArrivingRowWait&) = delete;
  // The window closed, or a newer look-up began in it.
  bool Abandoned() const { return waits_.closed || waits_.newest != mine_; }

 private:
  ArrivingRowWaits& waits_;
  long mine_;
};
// What a wait ends with when its window closed or a newer look-up began
// in it meanwhile: the caller stops at once and says nothing.
inline constexpr long kLookupAbandoned = -2;
// The row of the list whose column holds the value, -1 when it holds none,
// or kLookupAbandoned. The list may still be arriving: until the row is
// found, done is set (the query's end comes as one of the window's events)
// or five minutes pass, the window's events are served. The combo, when
// there is one, is then given the rows read so far.
long FindArrivingListRow(hostrel::CDBQueryResults& list, const bool& done, hostrel::CSSDBCombo* combo, int column,
                         const std::string& value, ArrivingRowWaits& waits);
// For a window's PostNcDestroy: marks its waits ended by the close; true
// when the window's deletion (deleteWindow, which calls PostNcDestroy
// again) was put off until the last of them has returned.
bool PutOffDeletion(ArrivingRowWaits& waits, std::function<void()> deleteWindow);

}  // namespace panelry
