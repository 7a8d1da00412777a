#pragma once
// Which device a serial port number ("COM 2") names on this machine. The
// settings keep the port numbers of the system; the machine registry key
// "SOFTWARE\Arrabel Platform\Serial Ports" may map a number to a device
// (value "COM2" = "/dev/ttyUSB0"); unmapped, COM n is /dev/ttyS<n-1>.
//
// SerialPort is the port itself, over termios, in the form the label
// printers use it: line settings given as text ("9600,N,8,1"), a
// handshaking mode, DTR, a count of the bytes waiting and a read that
// never waits.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string SerialDevicePath(int comNumber);

// Maps the port number to the device in the machine registry key above;
// false when the key cannot be written.
bool SetSerialDevicePath(int comNumber, const std::string& device);

// The serial devices that exist in the device folder: its entries named
// ttyS<n>, ttyUSB<n> and ttyACM<n>, as full paths, ordered by kind and
// number (ttyS2 before ttyS10).
std::vector<std::string> ListSerialDevices(const std::filesystem::path& folder = "/dev");

// True when the device of the port exists and is a character device.
bool SerialPortPresent(int comNumber);

enum class Handshaking { None = 0, XonXoff = 1 };

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The configuration used by the next Open.
  void SetPortNumber(int comNumber) { comNumber_ = comNumber; }
  int PortNumber() const { return comNumber_; }
  // "baud,parity,data bits,stop bits"; parity N, E or O in either case.
  // False (and the settings kept) when the text is not of that form or
  // names a speed the line does not have.
  bool SetSettings(std::string_view settings);
  void SetHandshaking(Handshaking mode) { handshaking_ = mode; }

  // Opens the device of the port number in raw mode with the settings.
  // False, with the reason in LastError(), when it does not exist, is not a
  // terminal or cannot be configured. Opening an open port reopens it.
  bool Open();
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Raises or drops DTR. Lines without modem signals (a pseudo-terminal)
  // answer false and carry on.
  bool SetDtr(bool on);
  // Bytes received and not read yet; 0 when the port is closed.
  std::size_t BytesWaiting() const;
  // Everything received so far, without waiting.
  std::string ReadAvailable();
  // Drops what was received and not read.
  void ClearInput();
  // Sends all bytes, waiting while the line's buffer is full; false when the
  // port is closed or the line fails.
  bool Write(std::string_view bytes);

  const std::string& LastError() const { return lastError_; }

 private:
  bool Fail(const std::string& what);

  int fd_ = -1;
  int comNumber_ = 0;
  unsigned baud_ = 9600;
  char parity_ = 'N';
  int dataBits_ = 8;
  int stopBits_ = 1;
  Handshaking handshaking_ = Handshaking::None;
  std::string lastError_;
};

}  // namespace platform
