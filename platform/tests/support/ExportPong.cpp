// The other half: Pong binds Ping by name on first use.

#include "platform/core/Exports.h"

namespace exportpong {

int Pong(int n) {
  static auto* ping = platform::GetProcAddressAs<int(int)>(platform::LoadLibrary("ExportPing.dll"), "Ping");
  if (n <= 0) return 0;
  return ping ? ping(n - 1) + 1 : -1000;
}

}  // namespace exportpong

namespace {
platform::ExportRegistration pong("ExportPong", "Pong", &exportpong::Pong, 1);
}
