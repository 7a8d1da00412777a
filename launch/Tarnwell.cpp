/*
 * Decides whether the installed client matches the set-up location and acts on the verdict.
 * CheckVersion compares the registry's version and build with those in Setup.ini; get_IsUpToDate
 * reports the outcome, while LaunchArrabel starts the main program, offers the set-up or shows why
 * neither is possible. A started application is kept in the object, so LaunchArrabel has to
 * succeed before get_Arrabel has one to give. Late-bound calls reach the same methods through a
 * dispatch table.
 */
#include "launch/Tarnwell.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"

namespace launch {
namespace {

using namespace au;
using platform::MessageBox;

// Fields of the connect object hold at most this many characters.
constexpr size_t kFieldLength = 255;

// False covers both a key that does not open and a value that cannot be read, so callers cannot
// tell the two apart.
bool ReadSetupValue(const char* name, std::string* value) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS) {
    return false;
  }
  if (platform::RegQueryStringValue(key, name, value) != platform::ERROR_SUCCESS) return false;
  // Values longer than the field are cut, as the field would hold them.
  if (value->size() > kFieldLength) value->resize(kFieldLength);
  return true;
}

// Reads leading decimal digits and ignores the rest: "12b" gives 12, and text that starts with no
// number gives 0.
long ToBuild(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

class Tarnwell final : public Object<ITarnwell> {
 public:
  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override { return Table().GetIDsOfNames(name, id); }
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) override {
    return Table().Invoke(id, flags, args, result);
  }

  // A path set here takes the place of the registry's SetupPath for the life of the object, even
  // when it is empty.
  HRESULT put_SetupPath(const std::string& path) override {
    setupPath_ = path.substr(0, kFieldLength);
    setupPathKnown_ = true;
    return S_OK;
  }
  HRESULT get_IsUpToDate(std::int32_t* upToDate) override {
    // Only an installed client as new as the set-up is up to date; a client
    // that is not installed is not (it would never be offered the set-up).
    if (upToDate) *upToDate = CheckVersion() == kUpToDate ? 1 : 0;
    return S_OK;
  }
  HRESULT LaunchArrabel(std::int32_t* result) override {
    // Dropped first, so that a launch that fails does not leave the application of an earlier one
    // behind.
    application_.Reset();
    if (result) *result = 0;
    const unsigned ask = platform::MB_TASKMODAL | platform::MB_YESNO | platform::MB_ICONQUESTION;
    const unsigned inform = platform::MB_TASKMODAL | platform::MB_OK | platform::MB_ICONINFORMATION;
    switch (CheckVersion()) {
      case kUpToDate: {
        CLSID clsid;
        ComPtr<IDispatch> app;
        if (SUCCEEDED(CLSIDFromProgID(kApplicationProgId, &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, CLSCTX_LOCAL_SERVER, &app)) && app) {
          // Set together with the result, so 1 means that there is an application to fetch. The
          // install branches leave the result at 0, and a caller has to launch again after the
          // set-up.
          application_ = app;
          if (result) *result = 1;
        }
        break;
      }
      case kNewerVersion:
        if (MessageBox("A new version of Arrabel is available.\nPlease close all applications before upgrading.\n\n"
                       "Do you wish to upgrade now?",
                       "Arrabel Update", ask) == platform::IDYES) {
          InstallArrabel();
        }
        break;
      case kNotInstalled:
        if (MessageBox("The Arrabel Client is not currently installed on your machine.\nDo you wish to install now?",
                       "Arrabel Update", ask) == platform::IDYES) {
          InstallArrabel();
        }
        break;
      case kNotProperlyInstalled:
        if (MessageBox("The Arrabel Client is not properly installed.\nDo you wish to attempt to re-install now?",
                       "Arrabel", ask) == platform::IDYES) {
          InstallArrabel();
        }
        break;
      case kDistributionDamaged:
        MessageBox(
            "The Arrabel Client distribution files are corrupted.\nContact your site administrator for "
            "assistance.",
            "Arrabel", inform);
        break;
      case kSetupUnavailable:
        MessageBox("The Arrabel Server is not currently available.\nContact your site administrator for assistance.",
                   "Arrabel", inform);
        break;
    }
    return S_OK;
  }
  HRESULT InstallArrabel() override {
    const unsigned style = platform::MB_TASKMODAL | platform::MB_OK | platform::MB_ICONERROR;
    if (!KnowSetupPath()) {
      MessageBox("Unable to launch Arrabel installer.\nContact your site administrator for assistance.",
                 "Arrabel Tarnwell", style);
      return S_OK;
    }
    // The installation may configure its own set-up command; otherwise the
    // set-up program of the set-up location is run with "silent".
    std::string command;
    if (!ReadSetupValue("SetupCommand", &command) || command.empty()) {
      // Joined into one string so that the default goes through the same split and program check
      // as a configured command.
      command = platform::JoinCommandLine({setupPath_ + "\\Setup.exe", "silent"});
    }
    std::vector<std::string> argv = platform::SplitCommandLine(command);
    bool started = false;
    if (!argv.empty()) {
      std::filesystem::path program = platform::ResolveProgram(argv.front());
      // A name that still has no folder after resolving, such as a bare "Setup.exe", is refused.
      if (program.has_parent_path() && platform::SafeToRun(program)) {
        // The resolved path replaces the name, so that the file started is the one that was
        // checked.
        argv.front() = program.string();
        // The set-up is not waited for; started says that it began, not that it finished.
        started = platform::Process::Start(argv).IsValid();
      }
    }
    if (!started) {
      MessageBox("Failed to launch Arrabel installer.\nContact your site administrator for assistance.",
                 "Arrabel Tarnwell", style);
    }
    return S_OK;
  }
  HRESULT get_Arrabel(IDispatch** application) override {
    if (application) *application = application_.Get();
    return S_OK;
  }

 private:
  // Reads the registry at most once with success. A failed read is not remembered, so the next
  // call tries again.
  bool KnowSetupPath() {
    if (setupPathKnown_) return true;
    if (!ReadSetupValue("SetupPath", &setupPath_)) return false;
    setupPathKnown_ = true;
    return true;
  }

  // The order of the tests picks the message the user sees. No Version value means not installed,
  // while a Version without a Build means a broken installation.
  int CheckVersion() {
    if (!KnowSetupPath()) return kNotProperlyInstalled;
    std::string version, build;
    if (!ReadSetupValue("Version", &version)) return kNotInstalled;
    if (!ReadSetupValue("Build", &build)) return kNotProperlyInstalled;
    std::error_code ec;
    // With the error code passed, a location that cannot be examined counts as unavailable instead
    // of throwing.
    if (!std::filesystem::exists(platform::ResolvePath(setupPath_), ec)) return kSetupUnavailable;
    std::string ini = setupPath_ + "\\Setup.ini";
    std::string distVersion = platform::GetPrivateProfileString("Auto", "Version", "", ini);
    std::string distBuild = platform::GetPrivateProfileString("Auto", "Build", "", ini);
    // A missing Setup.ini ends here too, since both reads then fall back to their empty defaults.
    if (distVersion.empty() || distBuild.empty()) return kDistributionDamaged;
    // The installed version was cut to the field length when read; cutting this one alike keeps
    // equal long versions equal.
    distVersion.resize(std::min(distVersion.size(), kFieldLength));
    int c = CompareVersions(distVersion, version);
    if (c < 0) return kUpToDate;
    if (c > 0) return kNewerVersion;
    // Builds decide between equal versions: 6.2 build 40 is newer than an installed 6.2 build 38.
    // A distributed 6.1 against an installed 6.2 has already returned up to date, whatever its
    // build.
    return ToBuild(distBuild) > ToBuild(build) ? kNewerVersion : kUpToDate;
  }

  // Built at the first late-bound call. The handlers capture this, which holds because the table
  // is a member and goes with the object.
  DispatchTable& Table() {
    if (!table_) {
      table_.emplace();
      // The null stands where the other properties pass their getter: SetupPath can be set but not
      // read.
      table_->Property("SetupPath", 1, nullptr, [this](const Variant& v) { return put_SetupPath(v.ToString()); });
      table_->Property("IsUpToDate", 2, [this](Variant* v) {
        std::int32_t up = 0;
        get_IsUpToDate(&up);
        *v = Variant(up);
        return S_OK;
      });
      table_->Method("LaunchArrabel", 3, [this](std::vector<Variant>&, Variant* result) {
        std::int32_t r = 0;
        LaunchArrabel(&r);
        if (result) *result = Variant(r);
        return S_OK;
      });
      table_->Method("InstallArrabel", 4, [this](std::vector<Variant>&, Variant*) { return InstallArrabel(); });
      table_->Property("Arrabel", 6, [this](Variant* v) {
        *v = application_ ? Variant(application_) : Variant();
        return S_OK;
      });
    }
    return *table_;
  }

  std::optional<DispatchTable> table_;
  ComPtr<IDispatch> application_;
  // Kept apart from the path because an empty path may have been set on purpose.
  bool setupPathKnown_ = false;
  std::string setupPath_;
};

ClassRegistration tarnwellClass(kTarnwellClass, FactoryOf<Tarnwell>());

ClassEntries TarnwellEntries() {
  ClassEntries e;
  e.clsid = kTarnwellClass;
  e.description = "Arrabel Connection Class";
  e.progId = kTarnwellProgId;
  e.versionIndependentProgId = "Arrabel.Connect";
  // Looked up from the address of a function in this module, so that the entry names the file
  // holding this code.
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&TarnwellRegisterServer)).string();
  e.threadingModel = "Apartment";
  return e;
}

platform::ExportRegistration registerServer(
    "Tarnwell", "DllRegisterServer", platform::Guarded<&TarnwellRegisterServer, platform::automation::E_UNEXPECTED>);
platform::ExportRegistration unregisterServer(
    "Tarnwell", "DllUnregisterServer",
    platform::Guarded<&TarnwellUnregisterServer, platform::automation::E_UNEXPECTED>);

// Splits at the dots and keeps each part's leading number, or 0 if it has none: "6.2b.x" gives 6,
// 2, 0. Empty text gives a single 0.
std::vector<long> Parts(const std::string& text) {
  std::vector<long> parts;
  size_t i = 0;
  // The equal case lets a trailing dot add a last empty part, so "6." gives 6, 0.
  while (i <= text.size()) {
    size_t dot = text.find('.', i);
    std::string part = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    char* end = nullptr;
    long n = std::strtol(part.c_str(), &end, 10);
    parts.push_back(end && end != part.c_str() ? n : 0);
    if (dot == std::string::npos) break;
    i = dot + 1;
  }
  return parts;
}

}  // namespace

// Compares part by part as numbers, so 6.10 is above 6.9. The shorter version is filled up with
// zeros, which makes 6.2 equal to 6.2.0.
int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<long> pa = Parts(a), pb = Parts(b);
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace launch

extern "C" std::int32_t TarnwellRegisterServer() {
  return launch::au::RegisterClassEntries(launch::TarnwellEntries());
}

// Uses the same entries as registration, so a change to them reaches both sides.
extern "C" std::int32_t TarnwellUnregisterServer() {
  return launch::au::UnregisterClassEntries(launch::TarnwellEntries());
}
