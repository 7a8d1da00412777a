/*
 * Calls entry points of other libraries by name at run time, so a missing library or entry is
 * reported instead of stopping the program. Both functions load the module, look up the entry and
 * call it; true means only that the call was made, because the entry's own int result is dropped.
 */
#include "dialogs/panelry/OpenCalls.h"

#include "platform/core/Exports.h"

namespace panelry::open_calls {

bool SetLoginInfo(const std::string& dataSource, const std::string& database, const std::string& user,
                  const std::string& password, const std::string& rootDir) {
  using Fn = int(const char*, const char*, const char*, const char*, const char*);
  platform::HMODULE image = platform::LoadLibrary("Image");
  Fn* fn = image ? platform::GetProcAddressAs<Fn>(image, "SetLoginInfo") : nullptr;
  if (!fn) return false;
  fn(dataSource.c_str(), database.c_str(), user.c_str(), password.c_str(), rootDir.c_str());
  return true;
}

bool CallDialogEntry(const char* module, const char* name, QWidget* parent) {
  using Fn = int(QWidget*);
  platform::HMODULE lib = platform::LoadLibrary(module);
  Fn* fn = lib ? platform::GetProcAddressAs<Fn>(lib, name) : nullptr;
  if (!fn) return false;
  fn(parent);
  return true;
}

}  // namespace panelry::open_calls
