#pragma once
// Quillent: the download client of the transfer server.

namespace quillent {

// Logs the site on to the transfer server (renewing an expired password on
// the way) and runs the download dialog for the customer data directory.
// The dialog's result (1 closed with OK, 2 cancelled), or 2 when the logon
// or the password change was cancelled.
int DownloadFiles(const char* customerDataDirectory);

}  // namespace quillent
