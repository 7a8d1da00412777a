#pragma once
// The help file of the application, which the dialogs of this library open.

#include <string>

namespace ledgerinui {

// The help file beside the program.
std::string ApplicationHelpFile();

}  // namespace ledgerinui
