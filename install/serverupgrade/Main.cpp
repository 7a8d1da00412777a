// ArrabelUpgrade: the Arrabel Server Upgrade Utility.
//
//   ArrabelUpgrade [--selective] [--site-type N] [data source]
//
// The data source defaults to "Arrabel"; --selective upgrades only the
// databases chosen in the list; the site type (default 1, the installation
// the set-up makes) decides which named privileges the configuration keeps.
// Exit status 0 when every database reached this release's version.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ServerUpgrade.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"

namespace {

// Started by hand, the utility finds the data source where the
// installation's programs find it: in the installation's own ODBC
// configuration, unless the environment names one.
void UseInstallationOdbcConfiguration() {
  if (std::getenv("ODBCSYSINI") || std::getenv("ODBCINI")) return;
  const std::filesystem::path odbc = platform::ArrabelRoot() / "odbc";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(odbc / "odbc.ini", ec)) return;
  setenv("ODBCSYSINI", odbc.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (odbc / "odbc.ini").c_str(), 1);
}

int Usage() {
  std::fprintf(stderr, "usage: ArrabelUpgrade [--selective] [--site-type N] [data source]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  serverupgrade::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--selective") {
      options.selective = true;
    } else if (arg == "--site-type" && i + 1 < argc) {
      char* end = nullptr;
      const long type = std::strtol(argv[++i], &end, 10);
      if (!end || *end || type < 0 || type > 100) return Usage();
      options.siteType = static_cast<int>(type);
    } else if (!arg.empty() && arg[0] != '-') {
      options.dataSource = arg;
    } else {
      return Usage();
    }
  }
  UseInstallationOdbcConfiguration();
  platform::ProvideRuntimeDirectory();
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  return serverupgrade::RunServerUpgrade(options) == 1 ? 0 : 1;
}
