// A second process for the platform tests. Each command does one thing and
// reports through its exit code and standard output ("--out <file>" before
// the command sends the output to a file).
//
//   reg-fill <key> <prefix> <count>   writes <count> DWORD values <prefix>0.. under HKCU\<key>
//   reg-get <key> <value>             prints a text value of HKCU\<key>
//   event-wait <name> <ms>            creates the event, waits; 0 when set, 1 on time-out
//   event-set <name> [crash]          creates or opens the event and sets it (then dies at once with crash)
//   exit <code>                       ends with that exit code
//   sleep <ms>                        sleeps, then ends with 0
//   cwd                               prints the current folder
//   env                               prints the environment, one variable a line

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Registry.h"

extern char** environ;

using namespace platform;

namespace {

int RegFill(const std::string& key, const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    HKEY k;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 2;
    if (RegSetDwordValue(k, (prefix + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i)) != ERROR_SUCCESS) {
      return 3;
    }
  }
  return 0;
}

int RegGet(const std::string& key, const std::string& value) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 2;
  std::string text;
  if (RegQueryStringValue(k, value.c_str(), &text) != ERROR_SUCCESS) return 3;
  std::printf("%s\n", text.c_str());
  return 0;
}

int EventWait(const std::string& name, int ms) {
  Event e = Event::Create(name, true, false);
  if (!e) return 2;
  std::printf("waiting\n");
  std::fflush(stdout);
  return e.Wait(static_cast<std::uint32_t>(ms)) == WAIT_OBJECT_0 ? 0 : 1;
}

int EventSet(const std::string& name, bool crash) {
  Event e = Event::Create(name, true, false);
  if (!e || !e.Set()) return 2;
  if (crash) kill(getpid(), SIGKILL);  // no chance to close anything
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--out") {
    if (!std::freopen(argv[2], "w", stdout)) return 101;
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) return 100;
  std::string command = argv[1];
  if (command == "reg-fill" && argc == 5) return RegFill(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "reg-get" && argc == 4) return RegGet(argv[2], argv[3]);
  if (command == "event-wait" && argc == 4) return EventWait(argv[2], std::atoi(argv[3]));
  if (command == "event-set" && (argc == 3 || argc == 4)) return EventSet(argv[2], argc == 4);
  if (command == "exit" && argc == 3) return std::atoi(argv[2]);
  if (command == "sleep" && argc == 3) {
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (command == "cwd") {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return 2;
    std::printf("%s\n", buf);
    return 0;
  }
  if (command == "env") {
    for (char** e = environ; *e; ++e) std::printf("%s\n", *e);
    return 0;
  }
  return 100;
}
