/*
 * Finds the device behind a port number through the registry and drives the line over termios. A
 * caller stores a port number and settings in a SerialPort; nothing reaches the device until Open,
 * which resolves the path, opens it non-blocking and applies what was stored. From then on fd_ is
 * the shared state that the reading and writing methods test, with -1 meaning closed. Open and
 * Write leave the reason of a failure in lastError_, while SetSettings and SetDtr just answer
 * false.
 */
#include "platform/core/SerialPorts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/core/Registry.h"

namespace platform {
namespace {

speed_t SpeedOf(unsigned baud) {
  switch (baud) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return 0;
  }
}

// Keeps empty fields, so "9600,,8,1" still gives four and an empty text gives one. The views point
// into text, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view f = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    fields.push_back(f);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

// The whole text must be the number: "8x" fails although 8 has by then been stored in value, so
// callers use value only after true.
bool ToNumber(std::string_view text, int* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// A mapped device wins if it is not empty; otherwise COM3 becomes /dev/ttyS2. A number below 1
// without a mapping gives an empty path, which Open and SerialPortPresent take as no port.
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

bool SetSerialDevicePath(int comNumber, const std::string& device) {
  HKEY key;
  if (comNumber < 1 || RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports", 0,
                                      KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  const std::string name = "COM" + std::to_string(comNumber);
  const bool written = RegSetStringValue(key, name.c_str(), device) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

std::vector<std::string> ListSerialDevices(const std::filesystem::path& folder) {
  static constexpr std::string_view kKinds[] = {"ttyS", "ttyUSB", "ttyACM"};
  struct Found {
    std::size_t kind;
    int number;
    std::string path;
  };
  std::vector<Found> found;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      // At least one character must follow the prefix, and ToNumber must read the rest to its end:
      // ttyS10 gives kind 0 and number 10, while ttyS and ttyS1x are passed over.
      if (name.size() <= kKinds[k].size() || name.compare(0, kKinds[k].size(), kKinds[k]) != 0) continue;
      int number = 0;
      if (ToNumber(std::string_view(name).substr(kKinds[k].size()), &number) && number >= 0)
        found.push_back({k, number, entry.path().string()});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.kind != b.kind ? a.kind < b.kind : a.number < b.number; });
  std::vector<std::string> paths;
  for (Found& f : found) paths.push_back(std::move(f.path));
  return paths;
}

bool SerialPortPresent(int comNumber) {
  const std::string device = SerialDevicePath(comNumber);
  struct stat st {};
  return !device.empty() && stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

SerialPort::~SerialPort() {
  Close();
}

bool SerialPort::SetSettings(std::string_view settings) {
  const auto fields = SplitFields(settings);
  // Everything is parsed into locals and checked before the first member changes, which is what
  // keeps the old settings on failure. The field count is tested first because the later tests
  // index up to fields[3].
  int baud = 0, data = 0, stop = 0;
  if (fields.size() != 4 || !ToNumber(fields[0], &baud) || baud <= 0 || SpeedOf(static_cast<unsigned>(baud)) == 0 ||
      fields[1].size() != 1 || !ToNumber(fields[2], &data) || data < 5 || data > 8 || !ToNumber(fields[3], &stop) ||
      (stop != 1 && stop != 2)) {
    return false;
  }
  const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[1][0])));
  if (parity != 'N' && parity != 'E' && parity != 'O') return false;
  baud_ = static_cast<unsigned>(baud);
  parity_ = parity;
  dataBits_ = data;
  stopBits_ = stop;
  return true;
}

bool SerialPort::Fail(const std::string& what) {
  // Reads errno as the last system call left it, so Open calls this before it closes the
  // descriptor.
  lastError_ = what + ": " + std::strerror(errno);
  return false;
}

bool SerialPort::Open() {
  Close();
  lastError_.clear();
  const std::string device = SerialDevicePath(comNumber_);
  if (device.empty()) {
    lastError_ = "COM" + std::to_string(comNumber_) + " is not a port";
    return false;
  }
  // Non-blocking, so that neither a missing carrier nor a full line can hang
  // the caller; writes wait for room themselves.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(device);
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    Fail(device);
    ::close(fd);
    return false;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Size, parity and stop bits are cleared first because the lines below only add bits: 7 data
  // bits, E and 2 stop bits end as CS7, PARENB and CSTOPB. CRTSCTS stays off in both handshaking
  // modes.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= dataBits_ == 5 ? CS5 : dataBits_ == 6 ? CS6 : dataBits_ == 7 ? CS7 : CS8;
  if (parity_ != 'N') tio.c_cflag |= PARENB | (parity_ == 'O' ? PARODD : 0);
  if (stopBits_ == 2) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (handshaking_ == Handshaking::XonXoff) tio.c_iflag |= IXON | IXOFF;
  // With both at zero a read returns at once with what is there, even if that is nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = SpeedOf(baud_);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    Fail(device);
    ::close(fd);
    return false;
  }
  // Stored only now, so IsOpen is true only for a line that took its settings.
  fd_ = fd;
  return true;
}

void SerialPort::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SerialPort::SetDtr(bool on) {
  if (fd_ < 0) return false;
  int bits = TIOCM_DTR;
  // These requests set or clear just the bits named, leaving RTS as it is.
  return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

std::size_t SerialPort::BytesWaiting() const {
  if (fd_ < 0) return 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

std::string SerialPort::ReadAvailable() {
  std::string received;
  if (fd_ < 0) return received;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      received.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more now (EAGAIN), or the line is gone
  }
  return received;
}

void SerialPort::ClearInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

bool SerialPort::Write(std::string_view bytes) {
  if (fd_ < 0) {
    lastError_ = "the port is not open";
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only part: if 60 of 100 bytes go, the last 40 are tried next.
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      // A line that takes no byte for 10 seconds is broken (at 9600 baud the
      // whole buffer drains in well under that).
      const int ready = ::poll(&p, 1, 10000);
      // Poll also reports an error or hang-up as ready; the next write then decides.
      if (ready > 0) continue;
      if (ready < 0 && errno == EINTR) continue;
      // A timeout leaves errno alone, so it is set here for the message Fail builds.
      if (ready == 0) errno = ETIMEDOUT;
    }
    return Fail("COM" + std::to_string(comNumber_));
  }
  return true;
}

}  // namespace platform
