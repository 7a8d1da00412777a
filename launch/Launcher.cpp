/*
 * Takes the launcher from creating the connect object to invoking Logon on the main program's
 * object. A step that fails before that object is in hand shows one message box and ends with 0.
 */
#include "launch/Launcher.h"

#include <vector>

#include "launch/Tarnwell.h"
#include "platform/core/MessageBox.h"

namespace launch {

int RunLauncher() {
  using namespace au;
  const auto fail = [](const char* why) {
    platform::MessageBox(std::string("Unable to Launch Arrabel. (") + why + ")\nPlease reinstall Arrabel.",
                         "Arrabel Launcher", platform::MB_OK | platform::MB_ICONERROR);
    return 0;
  };
  CoInitialize();
  int code = 0;
  {
    ComPtr<ITarnwell> connect;
    if (FAILED(CoCreateInstance(kTarnwellClass, CLSCTX_INPROC_SERVER, &connect)) || !connect) {
      code = fail("CreateInstance Failed");
    } else {
      // Stays 0 with a success code when, for instance, the user was offered an upgrade instead;
      // the function then ends quietly with 0.
      std::int32_t launched = 0;
      if (FAILED(connect->LaunchArrabel(&launched))) {
        code = fail("Launch Failed");
      } else if (launched != 0) {
        IDispatch* raw = nullptr;
        if (FAILED(connect->get_Arrabel(&raw)) || !raw) {
          code = fail("GetInterface Failed");
        } else {
          ComPtr<IDispatch> application(raw);  // the added reference
          DISPID id = DISPID_UNKNOWN;
          application->GetIDsOfNames("Logon", &id);
          std::vector<Variant> none;
          application->Invoke(id, DISPATCH_METHOD, none, nullptr);
          // Set whatever Logon returned: arrabel-session takes 1 to mean that the main program was
          // reached.
          code = 1;
        }
      }
    }
  }
  CoUninitialize();
  return code;
}

}  // namespace launch
