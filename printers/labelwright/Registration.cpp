// The deliverable's three classes: their factories, registered when the
// library is loaded, and their class entries, written by DllRegisterServer.
#include <vector>

#include "platform/core/Exports.h"
#include "printers/Labelwright.h"

namespace labelwright {

// Makes the three label classes creatable and registrable. Static objects hand their factories to
// the platform and publish the two server functions as exports. Those functions work from the same
// list of class entries, so registering and unregistering cover the same classes.
au::ClassFactory LabelwrightFactory();
au::ClassFactory LabelwrightInterfaceFactory();
au::ClassFactory BasicLabelwrightFactory();

std::vector<au::ClassEntries> ClassEntriesOfLabelwright() {
  // The address of a function in this library identifies the module, so the path written as the
  // in-process server is the library's own and not that of the program that loaded it.
  const std::string library =
      platform::ModuleFileName(reinterpret_cast<const void*>(&LabelwrightRegisterServer)).string();
  auto entry = [&](const au::CLSID& clsid, const char* description, const char* progId) {
    au::ClassEntries e;
    e.clsid = clsid;
    e.description = description;
    e.progId = progId;
    e.versionIndependentProgId = "";
    e.curVer = false;
    e.inprocServer = library;
    e.threadingModel = "Apartment";
    return e;
  };
  return {entry(kLabelwrightClass, "Barcode label printer", kLabelwrightProgId),
          entry(kLabelwrightInterfaceClass, "Sample barcode labels", kLabelwrightInterfaceProgId),
          entry(kBasicLabelwrightClass, "Object barcode labels", kBasicLabelwrightProgId)};
}

namespace {

au::ClassRegistration labelwrightClass(kLabelwrightClass, LabelwrightFactory());
au::ClassRegistration interfaceClass(kLabelwrightInterfaceClass, LabelwrightInterfaceFactory());
au::ClassRegistration basicClass(kBasicLabelwrightClass, BasicLabelwrightFactory());

platform::ExportRegistration registerServer(
    "Labelwright", "DllRegisterServer",
    platform::Guarded<&LabelwrightRegisterServer, platform::automation::E_UNEXPECTED>);
platform::ExportRegistration unregisterServer(
    "Labelwright", "DllUnregisterServer",
    platform::Guarded<&LabelwrightUnregisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace
}  // namespace labelwright

// Stops at the first failure and returns its code. Entries written before it stay in place: if the
// second class fails, the first remains registered.
extern "C" std::int32_t LabelwrightRegisterServer() {
  for (const auto& e : labelwright::ClassEntriesOfLabelwright()) {
    const std::int32_t hr = labelwright::au::RegisterClassEntries(e);
    if (labelwright::au::FAILED(hr)) return hr;
  }
  return 0;
}

// Carries on after a failure so that one bad entry does not keep the others registered. When
// several fail, the code of the last one is returned.
extern "C" std::int32_t LabelwrightUnregisterServer() {
  std::int32_t result = 0;
  for (const auto& e : labelwright::ClassEntriesOfLabelwright()) {
    const std::int32_t hr = labelwright::au::UnregisterClassEntries(e);
    if (labelwright::au::FAILED(hr)) result = hr;
  }
  return result;
}
