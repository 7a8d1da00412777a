#pragma once
// The connect object: checks the installed client against the set-up
// location, offers the set-up, and creates the main program's automation
// object out of process. Created in process as "Arrabel.Connect.1".
#include <cstdint>
#include <string>

#include "platform/core/Automation.h"

namespace launch {

namespace au = platform::automation;

inline constexpr au::CLSID kTarnwellClass = au::MakeGuid("{5F7A07F5-FBFA-11D1-89F0-00A0C94BA4E8}");
inline constexpr const char* kTarnwellProgId = "Arrabel.Connect.1";
inline constexpr const char* kApplicationProgId = "Arrabel.Application";
inline constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

class ITarnwell : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{5F7A07F3-FBFA-11D1-89F0-00A0C94BA4E8}";
  virtual au::HRESULT put_SetupPath(const std::string& path) = 0;
  virtual au::HRESULT get_IsUpToDate(std::int32_t* upToDate) = 0;
  virtual au::HRESULT LaunchArrabel(std::int32_t* result) = 0;
  virtual au::HRESULT InstallArrabel() = 0;
  // Handed out without an added reference.
  virtual au::HRESULT get_Arrabel(au::IDispatch** application) = 0;

 protected:
  ~ITarnwell() = default;
};

// Results of the version check.
enum VersionState : int {
  kUpToDate = 1,
  kNewerVersion = 0,
  kNotInstalled = 2,
  kSetupUnavailable = -1,
  kNotProperlyInstalled = -2,
  kDistributionDamaged = -3,
};

// Compares two version texts by their numeric parts ("2.10" is newer than
// "2.9"); a part that is not a number counts as 0. Negative, 0 or positive.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace launch

// Self-registration of the connect object's class entries (exported from
// module "Tarnwell").
extern "C" std::int32_t TarnwellRegisterServer();
extern "C" std::int32_t TarnwellUnregisterServer();
