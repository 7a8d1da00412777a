#include "platform/core/SerialPorts.h"

#include <sys/stat.h>

#include "platform/core/Registry.h"

namespace platform {

std::string SerialDevicePath(int comNumber) {
  HKEY key;
  std::string device;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports", 0, KEY_READ, &key) ==
          ERROR_SUCCESS &&
      RegQueryStringValue(key, ("COM" + std::to_string(comNumber)).c_str(), &device) == ERROR_SUCCESS &&
      !device.empty())
    return device;
  return comNumber >= 1 ? "/dev/ttyS" + std::to_string(comNumber - 1) : "";
}

bool SerialPortPresent(int comNumber) {
  const std::string device = SerialDevicePath(comNumber);
  struct stat st {};
  return !device.empty() && stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace platform
