#pragma once
// Which device a serial port number ("COM 2") names on this machine. The
// settings keep the port numbers of the system; the machine registry key
// "SOFTWARE\Arrabel Platform\Serial Ports" may map a number to a device
// (value "COM2" = "/dev/ttyUSB0"); unmapped, COM n is /dev/ttyS<n-1>.
#include <string>

namespace platform {

std::string SerialDevicePath(int comNumber);

// True when the device of the port exists and is a character device.
bool SerialPortPresent(int comNumber);

}  // namespace platform
