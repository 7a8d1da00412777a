// Runs one data-source call in a process of its own, since unixODBC keeps
// the configuration folders it first saw for the life of a process:
//   install_datasource_call install DSN SERVER   exit code 100 + the result
//   install_datasource_call setup                exit code 100 + the result
//   install_datasource_call connect DSN UID      0 when a query ran through it

#include <cstdio>
#include <string>

#include "install/Pemberlin.h"
#include "platform/core/Odbc.h"

namespace odbc = platform::odbc;

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "install" && argc == 4) return 100 + pemberlin::InstallDatasource(argv[2], argv[3], "");
  if (what == "setup") return 100 + pemberlin::SetupODBC("");
  if (what == "connect" && argc == 4) {
    odbc::Handle env = odbc::AllocEnvironment();
    odbc::Handle dbc = odbc::AllocConnection(env.get());
    const std::string connect = std::string("DSN=") + argv[2] + ";UID=" + argv[3] + ";";
    if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), connect))) {
      std::fprintf(stderr, "%s\n", odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get()).c_str());
      return 1;
    }
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    const bool ran = odbc::Succeeded(odbc::ExecDirect(st.get(), "SELECT Version FROM KIVConfig.tblDbInfo"));
    st.Reset();
    odbc::Disconnect(dbc.get());
    return ran ? 0 : 2;
  }
  return 99;
}
