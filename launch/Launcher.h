#pragma once
// The launcher's fixed call sequence: create the connect object, launch,
// and invoke Logon on the main program's object. Returns the exit code.
namespace launch {
int RunLauncher();
}
