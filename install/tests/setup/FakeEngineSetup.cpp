// A stand-in for the engine set-up program. What it does comes from
// "fake-setup.conf" beside it (key=value lines):
//   callback=N     hands N to the callback library as the set-up's exit code
//   installer=yes  leaves the callback and the event to a program named
//                  msiexec.exe that it starts and that ends later
//   event=no       never sets the completion event
//   installed=N    writes "Installed" of the MSDE Setup key
//   exitcode=N     writes "ExitCode" of the SQL Redist key
//   exit=N         its own exit code
// Every start appends its arguments, one line per start, to "starts.txt".

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "install/Quorvane.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"

namespace fs = std::filesystem;

namespace {

void WriteNumber(const char* key, const char* value, const std::string& number) {
  platform::HKEY k;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &k) == 0) {
    platform::RegSetStringValue(k, value, number);
    platform::RegCloseKey(k);
  }
}

void Finish(std::map<std::string, std::string>& conf) {
  if (conf.count("callback")) quorvane::QuorvaneCallbackFunction(0, std::atoi(conf["callback"].c_str()));
  if (conf["event"] != "no") quorvane::ReleaseGlobalMutex(0);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path folder = self.parent_path();
  std::map<std::string, std::string> conf;
  std::ifstream in(folder / "fake-setup.conf");
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) conf[line.substr(0, eq)] = line.substr(eq + 1);

  const bool finishing = argc > 1 && std::string(argv[1]) == "--finish";
  if (finishing) {
    if (conf["event"] == "no") {
      if (conf.count("callback")) quorvane::QuorvaneCallbackFunction(0, std::atoi(conf["callback"].c_str()));
      sleep(3);
      return 0;
    }
    usleep(400 * 1000);
    Finish(conf);
    return 0;
  }
  {
    std::ofstream starts(folder / "starts.txt", std::ios::app);
    starts << self.filename().string();
    for (int i = 1; i < argc; ++i) starts << '|' << argv[i];
    starts << '\n';
  }
  if (conf.count("installed"))
    WriteNumber("SOFTWARE\\Brontel\\Arrabel Server\\MSDE Setup", "Installed", conf["installed"]);
  if (conf.count("exitcode")) WriteNumber("SOFTWARE\\Microsoft\\SQL Redist\\SETUP", "ExitCode", conf["exitcode"]);
  if (conf["installer"] == "yes") {
    const fs::path installer = folder / "msiexec.exe";
    fs::copy_file(self, installer, fs::copy_options::overwrite_existing);
    platform::Process::Start({installer.string(), "--finish"});
  } else {
    Finish(conf);
  }
  return std::atoi(conf["exit"].c_str());
}
