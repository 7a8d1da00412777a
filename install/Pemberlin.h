#pragma once
// Pemberlin: what the installation packages call while they set the system
// up: the ODBC driver and data source (unixODBC's odbcinst), a search of the
// X server's top-level windows by title, control of this machine's database
// service, and a second launcher of the engine set-up. No export shows a
// message or keeps state. Also in the export table under "Pemberlin".

#include <cstdint>

namespace pemberlin {

// The ODBC driver that the data source names.
inline constexpr const char* kDriverName = "Arrabel PostgreSQL";

// 1 when the title of some top-level window of the X server ($DISPLAY)
// contains the text, without regard to case; 0 otherwise and without a
// display.
std::int32_t FindWindowLike(const char* text, std::int32_t unused);

// Creates (or reconfigures) the system data source of the name for the
// server, with the driver options of the system's data source template.
// The server is a host name or a socket folder, optionally followed by
// ":port" and "/database" (defaults 5432 and "arrabel"). A user data source
// of the same name is removed first and put back when the system one cannot
// be written. 1 done; -2 a name is empty; -3 the driver or the template is
// missing; -4 the data source could not be written. The folder (of the
// Windows installer library) plays no part here.
std::int32_t InstallDatasource(const char* dataSource, const char* server, const char* folder);

// Registers the driver manager and the PostgreSQL driver with odbcinst (no
// second driver exists here); 1, or 0 on a failure.
std::int32_t SetupODBC(const char* folder);

// The database service of this machine (see ledgerin's service control);
// another machine answers 0.
std::int32_t StartRemoteService(const char* machine, const char* service, std::int32_t argc, const char** argv);
std::int32_t StopRemoteService(const char* machine, const char* service);
std::int32_t WaitForService(const char* machine, const char* service, std::int32_t state);
// Records the start type (2 automatic, 3 on demand, 4 disabled) of a service
// this machine has; 0 for any other.
std::int32_t SetServiceStartOption(const char* machine, const char* service, std::int32_t startType);
// 1 with *state (1 stopped, 4 running), 0 when the state is not known.
std::int32_t GetServiceState(const char* machine, const char* service, std::int32_t* state);

// Starts "<folder>Setup.exe" in SQL security mode, waits for it and, when it
// ended with 0, for the completion event; returns "ExitCode" of
// "SOFTWARE\Microsoft\SQL Redist\SETUP" (3 when it is missing or the event
// never comes within the set-up wait).
std::int32_t LaunchMSDE(const char* folder);

}  // namespace pemberlin
