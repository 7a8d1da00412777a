#pragma once
// One run of plate annotation republishing, its log and its progress window.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Automation.h"

namespace republishing {

inline constexpr const char* kSetupKey = "Software\\Brontel\\Arrabel\\SetUp";

// The source of the annotations: settings of the installation. The data
// source, database and customer id are values under the setup key
// ("RepublishDataSource", "RepublishDatabase", "RepublishCustomerID", the
// last "12" when missing); the login is the private file
// "republishing-account" below ARRABEL_ROOT.
struct Source {
  std::string dataSource;
  std::string database;
  std::string user;
  std::string password;
  std::string customerId;
};
Source ReadSource();

struct SatelliteDetails {
  bool internet = false;
  bool suspend = false;
  int encryption = 0;
  std::string customerId, satelliteId, satelliteName, description;
};


class Republisher {
 public:
  explicit Republisher(Source source);
  ~Republisher();

  unsigned char Run();
  const std::vector<std::string>& Messages() const { return messages_; }

  // The log file as the path layer places "C:\synch.log".
  static std::string LogPath();

 private:
  void Log(const std::string& text);
  void Status(const std::string& text);
  std::string ConnectString() const;
  void GetDatabaseLocation();
  bool GetSatellites(std::vector<std::pair<int, std::string>>& satellites);
  void GetSatelliteDetails(int satelliteId);
  bool ExportSatellite(int satelliteId, const std::string& name);
  bool InitializePellion(int satelliteId);

  Source source_;
  std::string location_;
  SatelliteDetails details_;
  std::vector<std::string> messages_;
  std::FILE* log_ = nullptr;
  platform::automation::ComPtr<platform::automation::IDispatch> pellion_;
};

}  // namespace republishing
