#pragma once
// What the analysis steps need from the rest of the program that is built
// later: run modes, the user's settings, the document's fields and the view.
// Each entry names the service or window of the program that completes it; until then
// it holds the plain state and does nothing visible.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"

namespace duroviv {

class Image16;

// Run modes, set from the command line by the start-up (run configuration).
struct RunModes {
  bool unattended = false;  // key Mode=1: another program waits, nobody answers
  bool developer = false;   // developer mode of the start-up
  bool standAlone = false;  // no database
  bool stepMode = false;    // switched by the script command "mode.startstop.switch"
};
RunModes& Modes();

// The user's setting stored as the default value of the key
// SOFTWARE\BRONTEL\DUROVIV\<name> of the current user; a missing value is
// created with the default (analysis parameters and registry settings).
std::string ReadUserSetting(const std::string& name, const std::string& defaultValue);
bool WriteUserSetting(const std::string& name, const std::string& value);
// A named value of the key SOFTWARE\BRONTEL\DUROVIV\<key>; a value that is
// missing or empty is created with the default.
std::string ReadUserValue(const std::string& key, const std::string& valueName, const std::string& defaultValue);

// Scan information and slide location held by the document (analysis
// document); the loaders fill them.
struct ScanInfo {
  std::string pmt1 = "Unknown", laser1 = "Unknown", wavelength1 = "Unknown";
  std::string pmt2 = "Unknown", laser2 = "Unknown", wavelength2 = "Unknown";
  std::string temperature = "Unknown";
  double resolution = 10.0;
};

// The view and the main frame (image view, main frame and commands): the
// hooks stay empty until those windows exist.
struct ViewHooks {
  std::function<void(const Image16&)> showChannel2;  // shows an image in the channel-2 pane
  std::function<void()> refresh;                     // redraws the view
  std::function<void(const std::string&)> setTitle;
  std::function<void(int pane, const std::string&)> setStatus;
};
ViewHooks& View();

// The analysis parameters of the run that preprocessing and localisation
// read (the analysis parameters dialog fills them).
struct AnalysisSettings {
  bool MedianFilter = true;
  bool GaussianSmoothing = false;
  double GaussianSigma = 1.0;
  bool BackgroundLeveling = false;
  int LevelingRadius = 10;
  bool FixedCutoff = false;
  int FixedCutoffLevel = 0;
  bool AutoCutoff = true;
  bool BinaryOpening = false;
  bool MajorityFilter = false;
  int MinElementSize = 10;
  int MaxElementSize = 1000;
};
AnalysisSettings& Settings();

// The run's database: the command line's data source, customer database
// and slide id (the login is the installation's database account).
struct RunDatabase {
  std::string dataSource;
  std::string databaseName;  // the customer database (command-line key DataBase)
  int kivId = 0;
};
RunDatabase& RunDb();

// The analysis algorithm switches, numbered 1..7 in this order.
struct AlgorithmSwitches {
  int BackgroundSubtraction = 0;
  int ElementBalancing = 0;
  int WriteBalancedDat = 0;
  int QuadrantMedianNormalisation = 0;
  int LogBalancing = 0;
  int FitBalancing = 0;
  int FixedStandardArea = 0;
};

// The script console's commands (script command registry): each runs with
// the words after its name and answers 0 (TCL_OK) or 1 (TCL_ERROR). The
// console binds every entry into its interpreter.
struct ScriptCommand {
  std::string name, help;
  std::function<int(const std::vector<std::string>& args)> run;
};
// Adds a command, replacing one of the same name; an entry stays where it
// is, so the console may bind its address.
void AddScriptCommand(ScriptCommand command);
const std::deque<ScriptCommand>& ScriptCommands();

// The document's element collection in use: the measurement records of the
// slide and the position list (entry elementIndex - 1 = the record's index).
struct ElementCollection {
  std::vector<ElementMeasurement> records;
  std::vector<std::int32_t> positions;
};
ElementCollection& AnalysisElements();

// Services of the program that are built later (the QC PDF report, ...):
// an empty entry stands in, writes "<name>: not installed" to the log and
// answers as given with it.
struct LaterServices {
  std::function<int()> printQcReport;  // prints the QC report from the QC records; 0 failure
};
LaterServices& Later();
// The stand-in's log line for a service that is not installed.
void LogNotInstalled(const std::string& service);

}  // namespace duroviv
