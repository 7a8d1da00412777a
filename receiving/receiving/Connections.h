#pragma once
// The connections of the receiving records and dialogs: each operation opens
// its own with the session's connect string, and the configuration look-ups
// borrow the session's global connection.

#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"

namespace receiving {

// The session's connect string.
std::string ConnectString();
// The connect string as a message may show it (the password masked).
std::string ShownConnectString();
// Opens db with the session's connect string, showing nothing; true when open.
bool OpenOwnConnection(shared::CDatabase& db);
// A text as it goes inside '%s' of an SQL text: trimmed, quotes doubled.
inline std::string Doubled(const std::string& text) {
  return shared::PreProcess(text.c_str());
}
// The text without blanks at either end.
inline std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}
// True when the current user holds the "Brontel" privilege.
bool HoldsBrontelPrivilege();

// The global connection for configuration look-ups, borrowed as the plate
// and sample records borrow it.
using ledgerin::GlobalConnectionUse;

}  // namespace receiving
