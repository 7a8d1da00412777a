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

struct Site {
  std::string customerId;            // two characters, "01"
  std::string database;              // the customer database, "Cust01"
  std::filesystem::path dataFolder;  // its data folder (Analysis, Fab, QC, Scan, Transfer below it)
};

// What the steps hand on. A step fills what it makes; the later ones read it.
struct Path {
  Site a;  // the producing site, the sample installation's customer
  Site b;  // the second site, a customer database of its own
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
  // Results: the project node that holds the slide, the bulk export set.
  long projectNodeId = 0;
  long bulkExportId = 0;
  // Transfer: the package of the slide exported at site A.
  std::string transferPackage;
};

void Production(Path& path);
void Hybridization(Path& path);
void ScanningAndAnalysis(Path& path);
void Results(Path& path);
void Transfer(Path& path);
void RefusedPaths(Path& path);

}  // namespace wholepath
