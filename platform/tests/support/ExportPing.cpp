// Half of a pair of libraries that call each other through the export table
// without linking each other: Ping binds Pong by ordinal on first use.

#include "platform/core/Exports.h"

namespace exportping {

int Ping(int n) {
  static auto* pong = platform::GetProcAddressAs<int(int)>(platform::LoadLibrary("ExportPong"), 1u);
  if (n <= 0) return 0;
  return pong ? pong(n - 1) + 1 : -1000;
}

}  // namespace exportping

namespace {
platform::ExportRegistration ping("ExportPing", "Ping", &exportping::Ping, 1);
}
