#pragma once
// The driver's statement handles checked for the whole test program. The
// program defines the driver manager's statement functions itself and
// exports them, so that every library's call binds to them first; each one
// checks the handle and then calls the driver manager's own. Reported and
// refused (SQL_INVALID_HANDLE, never passed on): a call on a statement that
// is not allocated (freed, freed with its connection, or never allocated),
// also a null one, and a second free. Reported: a statement freed, or its
// connection disconnected, while another thread is inside a call on it.
// With statements freed with their connection, a later free of the old
// handle could free a statement another thread has since been given at the
// same address; the check sees it first, as a free of a handle it does not
// hold.

#include <chrono>
#include <string>
#include <vector>

namespace statement_check {

// What was reported since the last call, in order, and forgotten.
std::vector<std::string> TakeReports();
// Statement calls seen so far (the check is in force when this grows).
long Calls();
// Statements allocated and not yet freed.
int LiveStatements();

// The next call of the named function (say "SQLCancel") stops inside for
// hold, after it has been counted as running on its statement and before it
// reaches the driver manager; WaitHeld waits until such a call is stopped.
void HoldNext(const std::string& function, std::chrono::milliseconds hold);
bool WaitHeld(std::chrono::milliseconds timeout);

// Stands for a slow network or a long list: from now on each SQLFetch on a
// thread other than this one (the list workers') first waits delay; zero
// ends it.
void PaceFetches(std::chrono::milliseconds delay);

}  // namespace statement_check
