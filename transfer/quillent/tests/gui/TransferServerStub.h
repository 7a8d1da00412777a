/*
 * Sets up a complete loopback site for the GUI tests. The Stub constructor makes the certificates,
 * points the environment at them, writes an empty configuration and starts two processes of one
 * script, then waits for each to publish its port in a file. SetSite needs those ports, so it
 * follows construction. Tests replace the configuration while the server runs and read back a log
 * that both processes share; the processes end with the Stub object.
 */
#pragma once
// The loopback transfer server of the tests: a certificate authority made
// here with openssl, the HTTPS stub and a CONNECT proxy (python3), the site
// settings pointing at it, and the requests it recorded.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"

extern char** environ;

namespace quillent_test {

namespace fs = std::filesystem;
namespace t = arrabel::testing;

inline void WriteFile(const fs::path& file, const std::string& bytes, bool privateFile = false) {
  std::ofstream(file, std::ios::binary) << bytes;
  // Replacing the permissions also drops the group and other bits left by the umask; the private
  // files of the installation are rejected when others can read them.
  if (privateFile) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Process {
 public:
  void Start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The array holds pointers into the caller's strings and must end with a null pointer, as
    // posix_spawnp finds its end that way.
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ), 0);
  }
  ~Process() {
    // A process that did not start leaves 0 here, and kill with 0 would signal the test's own
    // process group. The wait reaps the child, so no zombie remains.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = 0;
};

// The stub starts slowly on a busy machine; it is given half a minute.
inline int WaitForPort(const fs::path& file) {
  for (int i = 0; i < 1200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // A file that did not appear reads as empty, which atoi turns into 0, so the check below reports
  // it.
  const int port = std::atoi(ReadFile(file).c_str());
  EXPECT_GT(port, 0) << "the stub did not start: " << file;
  return port;
}

class Stub {
 public:
  Stub() : dir_(platform::TempDirectory() / "stub") {
    fs::create_directories(dir_);
    const std::string d = dir_.string();
    // Clients compare an IP address with the certificate's alternative names, so the address the
    // tests connect to has to stand there.
    WriteFile(dir_ / "san.cnf", "subjectAltName=IP:127.0.0.1\n");
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=Loopback Test CA"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
         "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile", d + "/san.cnf"}};
    for (const auto& step : steps) {
      std::string out;
      EXPECT_EQ(t::RunProgram(step, &out), 0) << out;
    }
    setenv("CURL_CA_BUNDLE", (dir_ / "ca.pem").c_str(), 1);
    // Proxy settings inherited from the developer's shell would divert or bypass the test's
    // traffic; the proxy test sets its own.
    unsetenv("https_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    // The file has to exist before the server starts with its path.
    Configure(QJsonObject{});
    const std::string script = (t::SourceDir() / "transfer/quillent/tests/data/transfer_stub.py").string();
    server_.Start({"python3", script, "--port-file", d + "/server.port", "--log", d + "/requests.log", "--config",
                   d + "/config.json", "--cert", d + "/server.pem", "--key", d + "/server.key", "--lifetime", "300"});
    proxy_.Start({"python3", script, "--port-file", d + "/proxy.port", "--log", d + "/requests.log", "--proxy-login",
                  "scout:hedge", "--lifetime", "300"});
    port_ = WaitForPort(dir_ / "server.port");
    proxyPort_ = WaitForPort(dir_ / "proxy.port");
  }

  const fs::path& Dir() const { return dir_; }
  int Port() const { return port_; }
  std::string ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(proxyPort_); }

  void Configure(const QJsonObject& config) {
    WriteFile(dir_ / "config.json.tmp", QJsonDocument(config).toJson().toStdString());
    // The rename swaps the complete file in at once, so the running server does not meet a
    // half-written one.
    fs::rename(dir_ / "config.json.tmp", dir_ / "config.json");
  }

  // The requests recorded since the last call.
  std::vector<QJsonObject> Requests() {
    std::vector<QJsonObject> out;
    std::istringstream in(ReadFile(dir_ / "requests.log"));
    for (std::string line; std::getline(in, line);) out.push_back(QJsonDocument::fromJson(line.c_str()).object());
    // Emptying the log is what makes the next call start from here; records of the server and of
    // the proxy come back mixed, in the order written.
    WriteFile(dir_ / "requests.log", "");
    return out;
  }

  // The site: account "07" (and a satellite name), the stub as its server,
  // the shared page login and the pass phrase in their private files.
  void SetSite(const std::string& satellite = "") {
    platform::HKEY key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Brontel\\Arrabel\\Setup", 0,
                                       platform::KEY_ALL_ACCESS, &key),
              platform::ERROR_SUCCESS);
    platform::RegSetStringValue(key, "AccountNumber", "07");
    platform::RegSetStringValue(key, "Satellite", satellite);
    platform::RegSetStringValue(key, "TransferServer", "127.0.0.1:" + std::to_string(port_));
    WriteFile(platform::ArrabelRoot() / "transfer-server-account", "KivRemote\nsh4red-Pw\n", true);
    WriteFile(platform::ArrabelRoot() / "transfer-pass-phrase", kPassPhrase + std::string("\n"), true);
  }

  static constexpr const char* kPassPhrase = "loopback phrase of the tests!";

 private:
  fs::path dir_;
  Process server_, proxy_;
  int port_ = 0, proxyPort_ = 0;
};

}  // namespace quillent_test
