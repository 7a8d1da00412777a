#pragma once
// Veskum: the server installation's uninstall hook. The package's prerm
// script runs the command veskum-prerm, which calls both exports in turn.
// Also in the export table under "Veskum".

#include <cstdint>

#include "common/Shared.h"

namespace veskum {

// 1.
std::int32_t UninstInitialize(shared::WindowHandle window, std::int32_t instance, std::int32_t reserved);
// Marks the server installation removed ("SetupStatus" = "Removed" under
// "SOFTWARE\Brontel\Arrabel Server\Setup", the key is not created) and
// tells the user that the databases stay; 0 when the key opened, else the
// registry's error code (2 for a missing key).
std::int32_t UninstUnInitialize(shared::WindowHandle window, std::int32_t instance, std::int32_t reserved);

}  // namespace veskum
