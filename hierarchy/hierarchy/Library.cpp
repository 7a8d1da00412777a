// The library's start. Nothing runs at load: the dialog library links this
// one, so it is bound by name on the first entry call, when both are loaded.

#include "hierarchy/hierarchy/Library.h"

#include <QWidget>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Exports.h"

namespace hierarchy {
namespace {

constexpr const char* kMissingLibrary = "Unable to Load module: PANELRY.DLL.";

struct LibraryState {
  std::string module = "Panelry";
  bool started = false;
  BoundFunctions bound;
  bool helpFileKnown = false;
  std::string helpFile;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

}  // namespace

void SetDialogLibraryModule(const std::string& module) {
  LibraryState& s = State();
  s.module = module;
  s.started = false;
  s.bound = {};
}

bool StartLibrary() {
  LibraryState& s = State();
  if (s.started) return true;
  hostrel::AddHOSTRELDynLinkLib();
  platform::HMODULE library = platform::LoadLibrary(s.module);
  if (!library) {
    shared::Error(kMissingLibrary);
    return false;
  }
  BoundFunctions bound;
  bound.genesDialog = platform::GetProcAddressAs<int(const char*, QWidget*)>(library, "GenesDialog");
  bound.generateBarcode =
      platform::GetProcAddressAs<void(const char*, long, const char*, char*)>(library, "GenerateBarcode");
  // The three dialogs of the project window are reported when missing; the
  // commands that need one then do nothing.
  struct Checked {
    const char* name;
    ObjectDialogFn* slot;
  };
  for (const Checked& c : {Checked{"PlatesDialog", &bound.platesDialog}, Checked{"ProbesDialog", &bound.probesDialog},
                           Checked{"KIVDialog", &bound.kivDialog}}) {
    *c.slot = platform::GetProcAddressAs<int(const char*, QWidget*)>(library, c.name);
    if (!*c.slot) shared::Error(kMissingLibrary);
  }
  s.bound = bound;
  s.started = true;
  return true;
}

const BoundFunctions& Bound() {
  return State().bound;
}

std::string GenerateNodeBarcode(const std::string& prefix, long number, const std::string& type) {
  if (!State().bound.generateBarcode) return {};
  char out[64] = {};
  State().bound.generateBarcode(prefix.c_str(), number, type.c_str(), out);
  out[sizeof out - 1] = '\0';
  return out;
}

std::string ProjectHelpFile() {
  // Read when help is first asked for: the look-up reports a missing
  // installation directory in a box, which no window should show on opening.
  LibraryState& s = State();
  if (!s.helpFileKnown) {
    s.helpFileKnown = true;
    std::string directory;
    if (ledgerin::GetArrabelDirectory(directory)) s.helpFile = directory + "\\Arrabel.hlp";
  }
  return s.helpFile;
}

}  // namespace hierarchy
