#pragma once
// The two outside steps of a slide's life, scanning and image analysis:
// each checks its preconditions, starts its program (never through a
// shell), waits for it while the windows stay served, and books the step
// on the slide row, its production-tracking row and, for analysis, an
// attribute. The imaging dialog calls AnalyzeKiv and ScanKiv; the entry
// point AutoImageAnalysis runs RunAutoImageAnalysis over a list file.
#include <ctime>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace panelry {

// What the analyser's command line is made of.
struct AnalysisRequest {
  std::string program;
  std::string rootDir, scanDir;  // the scan folder ends with a backslash
  std::string barcode, batchBarcode;
  std::string dataSource, database;
  std::string slideId;
  int elementsAcross = 0, elementsDown = 0, arraysAcross = 0, arraysDown = 0;
  double stbThreshold = 2.5;
  int areaThreshold = 40;
  int oracle = 0;
  bool analyseMode = false, view = false;
  std::string algorithm;              // empty: none
  std::optional<std::string> remote;  // the image server group
};

// The command as the system writes it, and the arguments the program is
// started with: the same pieces, each quoted value as one argument without
// its quotes (the scan folder's closing backslash stays part of it).
struct AnalysisCommand {
  std::string text;
  std::vector<std::string> argv;
};
AnalysisCommand BuildAnalysisCommand(const AnalysisRequest& request);

// An algorithm code that may reach the analyser: one or two letters.
bool IsValidAlgorithmCode(const std::string& code);
// The machine's "ImageServerGroup" when it can be read and is shorter than
// 30 characters; none otherwise (the analysis then runs here).
std::optional<std::string> ImageServerGroup();

// The analyser, "Duroviv.exe" beside the running program; empty when it is
// not installed. Tests and installations that keep the programs elsewhere
// name the folder (an empty path restores the running program's folder).
std::filesystem::path AnalysisProgram();
void SetAnalysisProgramFolder(const std::filesystem::path& folder);

// Whether both channel images of the slide are in the folder (which ends
// with a separator): ".1"/".2", "_1.tif"/"_2.tif" or "1.tif"/"2.tif".
bool ScanImagesExist(const std::string& folder, const std::string& barcode);

// Analyses one slide: 1 analysed and booked, 0 when a precondition failed,
// the analyser could not start or failed, or a booking failed after its
// message; -201 when only the production-tracking update failed. A
// view-only run books nothing: 1 when the analyser ended with 0.
int AnalyzeKiv(const std::string& slideId, const std::string& barcode, const std::string& batchId,
               const std::string& batchBarcode, const std::string& algorithm, int analyseMode, int view);

// Scans one slide with the scanner command (a complete command line, or the
// arguments of the registered program when one is named): 1 when its images
// are there afterwards and both bookings succeeded, else 0.
int ScanKiv(const std::string& slideId, const std::string& barcode, const std::string& scannerCommand,
            const std::string& programFileName = {});

// Writes the step's date and state on the slide row (the id a number the
// caller checked); false after a message made of the label and the
// driver's text, or when no connection opens.
bool BookSlideStep(const std::string& slideId, const char* dateColumn, int state, const std::string& date,
                   const char* errorLabel);

// One line of an analysis list.
struct AnalysisListEntry {
  std::string barcode;
  unsigned short exportMark = 255;  // 1: mark for export
  std::string algorithm = "D";
};
// The slides of a list file: each line trimmed, the barcode its first eight
// characters (shorter lines skipped), the option after its first tab.
std::vector<AnalysisListEntry> ParseAnalysisList(std::istream& in);
// The list of the last run.
const std::vector<AnalysisListEntry>& LastAnalysisList();

// The slide's id and its batch's id and barcode; all empty when the slide
// is not found or cannot be read.
struct KivAndBatch {
  std::string slideId, batchId, batchBarcode;
};
KivAndBatch LookupKivAndBatch(const std::string& barcode);

// The list file chosen in an open-file chooser; empty when cancelled.
std::string ChooseAnalysisListFile(const std::string& initialFolder);

// Analyses the slides of a chosen list file with a log "AutoAnalysis.log" in
// the current folder, which the text editor then opens: 1 when the list was
// read, 0 when the choice was cancelled, the file could not be read or the
// log could not be created (after saying so).
int RunAutoImageAnalysis();

// The local clock of the log; tests set a fixed one (null: the real clock).
void SetAnalysisLogClock(std::function<std::tm()> clock);

// The export-status update the list run calls for a slide marked for
// export: the slides' cascade (UpdateKivExportStatus), or the one that
// SetKivExportStatusUpdate puts in its place (tests; null restores it).
using KivExportStatusUpdate = int (*)(const std::string& slideId, int exportFlag, int reviewId, int approvalId,
                                      const std::string& note);
void SetKivExportStatusUpdate(KivExportStatusUpdate update);
KivExportStatusUpdate ExportStatusUpdate();

}  // namespace panelry
