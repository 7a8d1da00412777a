#pragma once
// Lintrove: the server upgrade. UpgradeArrabel shows the modal upgrade
// dialog, which surveys the server's databases (each logical database a
// schema of the one PostgreSQL database) and, on Upgrade, brings each to the
// target version with the installation's scripts.
//
// Also in the export table under the module name "Lintrove".

#include "common/Shared.h"

namespace lintrove {

// 1 when the dialog was closed with Finish after a run (or a survey) in which
// every database reached the target; 0 after Cancel or when some database
// failed. The password reaches the server only inside a brace-quoted connect
// string.
int UpgradeArrabel(const char* targetVersion, const char* dataSource, const char* adminUser, const char* adminPassword,
                   const char* scriptFolder, int selectiveMode, int siteType, shared::WindowHandle parent);

}  // namespace lintrove
