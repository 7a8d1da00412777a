#pragma once
// A laboratory's whole path through the real libraries, as the programs wire
// them: production at one site, its slides hybridized, scanned and analysed,
// their results queried, graphed, exported and published, and the slides
// with their files applied at a second site. Each step leaves in the
// database and on disk what the next one reads, and checks it.

#include <filesystem>
#include <string>
#include <vector>

namespace wholepath {

// A customer database of an installation.
struct Site {
  std::string customerId;            // two characters, "01"
  std::string database;              // the customer database, "Cust01"
  std::filesystem::path dataFolder;  // its data folder (Analysis, Fab, QC, Scan, Transfer below it)
  std::string dataSource;            // the installation's data source, as typed in the logon form
  std::string server;                // the PostgreSQL database that holds the installation's databases
  std::filesystem::path root;        // the installation's root (registry, settings, data)
  std::string schema() const;        // the customer database as its tables are named, "cust01"
};

// What the steps hand on. A step fills what it makes; the later ones read it.
struct Path {
  Site a;       // the producing site, the sample installation's customer
  Site aOther;  // a second customer database of site A, the slide-store transfer's destination
  Site b;       // the second site: an installation of its own holding the same customer
  // Production.
  std::string designName;
  long designId = 0;
  std::vector<std::string> plateBarcodes;
  long batchId = 0;
  std::vector<std::string> slideBarcodes;
  // Samples and hybridization.
  std::vector<std::string> sampleBarcodes;
  long hybOrderId = 0;
  // The slide carried on through scanning, analysis, results and transfer.
  std::string slideBarcode;
  long slideId = 0;
  // Scanning and analysis: the elements the analysis stored for that slide.
  long slideElements = 0;
  // The two users of the sample installation, for the steps that log on
  // again (set by the fixture).
  std::string firstLogin, firstPassword, secondLogin, secondPassword;
  // Site B's first user has the login of site A's and a password of its own.
  std::string siteBPassword;
  // Results: the project node that holds the slide, the bulk export set.
  long projectNodeId = 0;
  long bulkExportId = 0;
  // Transfer: the package of the slide exported at site A.
  std::string transferPackage;
};

// Runs SQL at a site's installation as the harness's administrator; the
// rows, '|' between columns, without the last line end.
std::string ValueAt(const Site& site, const std::string& sql);

// The main program started and the user logged on at the site's
// installation, typing in its logon form; the main window is shown
// afterwards.
void StartAt(const Site& site, const std::string& login, const std::string& password);

// The user logs off and logs on at the site's installation through the
// main program's logon form, typing its data source, login and password;
// the workstation is then the installation's (its root). The new main
// window is shown afterwards.
void LogOnAt(const Site& site, const std::string& login, const std::string& password);

// Site B installed: its database of the server (cloned from the template,
// with a data source of its own), its root and account file, and the
// set-up program run there for its first user. Begun before site A's
// set-up, which it runs beside; the step InstallSiteB waits for it and
// checks what it made; FinishInstallingSiteB only waits.
void BeginInstallingSiteB(const Site& b, const std::string& login, const std::string& password);
void InstallSiteB(Path& path);
void FinishInstallingSiteB();
// The database of the server that holds site B's installation.
std::string SiteBServer();

void Production(Path& path);
void Hybridization(Path& path);
void ScanningAndAnalysis(Path& path);
void Results(Path& path);
void Transfer(Path& path);
void RefusedPaths(Path& path);

}  // namespace wholepath
