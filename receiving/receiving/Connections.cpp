// The connections of the receiving records and dialogs.

#include "receiving/receiving/Connections.h"

namespace receiving {

// Asks the session for its connect string at each use, so an open, a message and a caller's copy
// start from the same source.
std::string ConnectString() {
  std::string connect;
  ledgerin::GetConnectString(connect);
  return connect;
}

std::string ShownConnectString() {
  return ledgerin::MaskedConnectString(ConnectString());
}

bool OpenOwnConnection(shared::CDatabase& db) {
  return db.OpenEx(ConnectString());
}

bool HoldsBrontelPrivilege() {
  GlobalConnectionUse global;
  // Only an answer of 1 counts as holding it, and global lives until the answer is in.
  return ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), "Brontel") == 1;
}

}  // namespace receiving
