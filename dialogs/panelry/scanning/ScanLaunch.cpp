// Scanning of one slide with the scanner software, which is outside the
// system: the only contract is that the program ends and that the slide's
// two channel images are then in the scan folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "launch/Launch.h"
#include "platform/core/Paths.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

constexpr int kScanState = 7;
constexpr int kAnalyzeState = 8;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::ResolvePath(path), ec);
}

}  // namespace

bool ScanImagesExist(const std::string& folder, const std::string& barcode) {
  static const char* const kPairs[][2] = {{".1", ".2"}, {"_1.tif", "_2.tif"}, {"1.tif", "2.tif"}};
  for (const auto& pair : kPairs)
    if (FileExists(folder + barcode + pair[0]) && FileExists(folder + barcode + pair[1])) return true;
  return false;
}

int ScanKiv(const std::string& slideId, const std::string& barcode, const std::string& scannerCommand,
            const std::string& programFileName) {
  const Configuration& config = Config();
  if (!records::IsIdNumber(slideId, false)) return 0;
  if (ScanImagesExist(config.scanDir, barcode) &&
      shared::YesNo("This KIV has already been scanned.\nDo you want to scan KIV: " + barcode + " again?",
                    "KIV Imaging") != platform::IDYES)
    return 0;
  // Either way the command is split into its arguments by the platform's
  // one splitter and started without a shell.
  if (programFileName.empty())
    LaunchProgram(scannerCommand.c_str(), 1, 0, nullptr);
  else
    ExecuteApplication(programFileName.c_str(), scannerCommand.c_str(), 0);
  if (!ScanImagesExist(config.scanDir, barcode)) return 0;

  if (!BookSlideStep(slideId, "ScanDate", kScanState, ledgerin::GetCurDateTime(), "Automation,Scan:Database Error: "))
    return 0;
  processing::SProcessingObject tracking;
  tracking.Type = processing::kSlide;
  tracking.NumericID = static_cast<int>(std::strtol(slideId.c_str(), nullptr, 10));
  tracking.CustomerID = config.customerId;
  tracking.DatabaseName = config.database;
  if (processing::GetObjectInfo(config.connect.c_str(), tracking) != 1) {
    shared::Error("Automation:Scan: KIVProduction Database access error.");
    return 0;
  }
  tracking.CurState = kScanState;
  tracking.ReqState = kAnalyzeState;
  if (processing::UpdateObjectInfo(config.connect.c_str(), tracking) != 1) {
    shared::Error("Automation,Scan: KIVProduction Database access error.");
    return 0;
  }
  return 1;
}

}  // namespace panelry
