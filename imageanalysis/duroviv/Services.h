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
// A named value of the key SOFTWARE\BRONTEL\DUROVIV\<key>; a missing value
// is created with the default, an empty one is returned as it is.
std::string ReadUserValue(const std::string& key, const std::string& valueName, const std::string& defaultValue);
bool WriteUserValue(const std::string& key, const std::string& valueName, const std::string& value);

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
  std::function<void(int pane)> refreshPane;         // repaints the view of one pane
  std::function<void(const std::string&)> setTitle;
  std::function<void(int pane, const std::string&)> setStatus;
};
ViewHooks& View();

// The analysis parameters of the run that preprocessing and localisation
// read; the preferences sheet edits them for the run, nothing stores them.
struct AnalysisSettings {
  bool MedianFilter = true;
  bool GaussianSmoothing = false;
  double GaussianSigma = 0.75;
  bool BackgroundLeveling = true;  // the morphological filter
  int LevelingRadius = 17;         // disc diameter 2 x radius + 1
  bool FixedCutoff = true;
  int FixedCutoffLevel = 500;
  bool AutoCutoff = false;
  bool BinaryOpening = false;
  bool MajorityFilter = false;
  int MinElementSize = 50;
  int MaxElementSize = 375;
  // The element analysis's settings (the analysis page's defaults).
  bool SpeckleRemoval = true;
  bool HaloRemoval = true;
  bool AttemptAutoGrid = false;
  bool PerformAnalysis = true;
  int StandardElementPercent = 40;
  int MinBoxFraction = 20;
  int MaxBoxFraction = 90;
  // The display page: the intermediate image shown in developer mode
  // (0..7), the spot marks, and the colour choices kept for the run.
  int ShowResult = 0;
  bool ElementSelection = true;
  int ColourMode = 3;
  std::string ColourTableFile = "C:\\Program Files\\Arrabel\\Pseudo.rgb";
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

// The analysis algorithm switches, numbered 1..7 in this order (the
// statistics record keeps them by number): background subtraction, single
// channel, its log output, quadrant balance, log space, plane balance and
// the real element size. Kind is the Alg value of the preset (0 "R", 1 "D",
// 2 "S", 3 "DD").
struct AlgorithmSwitches {
  int BackgroundSubtraction = 0;
  int ElementBalancing = 0;
  int WriteBalancedDat = 0;
  int QuadrantMedianNormalisation = 0;
  int LogBalancing = 0;
  int FitBalancing = 0;
  int FixedStandardArea = 0;
  int Kind = 0;
};
// The process's switches: kind 0 with the flags of kind 1 and plane
// balance off until a preset is selected.
AlgorithmSwitches& Switches();
// Presets by the command line's Alg value: 0 the switches stored as the
// user's settings "BG_SUBTRACT", "SINGLE_CHANNEL\DO", "SINGLE_CHANNEL\OUT_LOG",
// "SINGLE_CHANNEL\QUAD_BALANCE", "SINGLE_CHANNEL\LOGSPACE", "PLANE BALANCE"
// and "ELMSIZE REAL", 1 "D", 2 "S", 3 "DD"; returns the kind selected
// before. Any other value changes nothing.
int SelectAlgorithmPreset(int alg);

// The average, largest and smallest element period in pixels (the user's
// "GRID" values "PERIOD_AVE", "PERIOD_MAX", "PERIOD_MIN", read once).
struct GridPeriods {
  int average = 17, maximum = 18, minimum = 16;
};
void SetGridPeriods(int average, int maximum, int minimum);
GridPeriods GetGridPeriods();

// key = text, and key = value ("%d"), into section "Parameters" of an
// initialisation file; false when the file cannot be written.
bool WriteParameter(const std::string& key, const std::string& text, const std::string& file);
bool WriteIntParameter(const std::string& key, int value, const std::string& file);

// The run configuration of the command line (key-value pairs, each key
// after a hyphen).
struct RunConfiguration {
  std::string commandLine;  // as received, for the remote queue
  std::string dataSource, dataBase, rootDir, scanDir, kiv, batch, remoteGroup;
  int kivId = 0, border = 0, aryHorz = 0, aryVert = 0, elmHorz = 0, elmVert = 0;
  int coverage = 0, mode = 0, oracle = 0, alg = 0;
  double stb = 0, stbMult = 0;
  bool remote = false, view = false, design = false;
  bool parsed = false;
};
RunConfiguration& RunConfig();
// Reads the command line into RunConfig(); 0 when read. A refusal logs its
// message, shows it (not unattended) and ends the process with exit code -1.
//
// Each key follows a "-" and is followed by its value. An unquoted value
// ends before the blanks ahead of the next "-"; a value holding "-" that
// does not follow a blank must be quoted (error 1 otherwise, since the
// rest of the line would be lost).
int ParseRunArguments(const std::string& commandLine);
inline int ParseRunConfiguration(const std::string& commandLine) {
  return ParseRunArguments(commandLine);
}
// Logs the message of a command-line error (1..8), shows it unless the run
// is unattended, and ends the process with exit code -1.
[[noreturn]] void RefuseCommandLine(int code, const std::string& argument);
// The parsed configuration into the document: geometry, paths, the
// recordings and (not stand-alone) the slide layout. 7 when the layout
// cannot be read, else 0; recordings that cannot be loaded end the process.
int ApplyRunConfiguration();

// Redraws both channel displays (the view hook, when a view exists).
void RefreshChannelDisplays();

// The stand-ins of windows and services that are not installed here: the
// remote analysis queue, the PDF QC report, the script console, the full
// main frame and views. Each writes "<what>: not installed" to the run log
// and changes nothing.
void NotInstalled(const std::string& what);
// The main frame's remote-processing switch: on at start; the frame's
// command flips it.
bool& RemoteSwitch();

// The product and file version of the build (at most 15 characters each,
// "no version" when the build has none); 1 when both were known.
int GetVersionStrings(std::string& productVersion, std::string& fileVersion);
// The program's folder, with its separator; empty when unknown.
std::string GetProgramFolder();

// The run log (ArrabelRoot()/log/duroviv.log): every refusal and failure
// of a run is written there, also in the unattended mode where no box is
// shown.
void RunLog(const std::string& text);
std::string RunLogPath();

// The script console's commands (script command registry): each runs with
// the words after its name and answers 0 (TCL_OK) or 1 (TCL_ERROR); what it
// answers with goes to ScriptResult (ScriptCommands.h). The console binds
// every entry into its interpreter.
struct ScriptCommand {
  std::string name, help;
  std::function<int(const std::vector<std::string>& args)> run;
  // Words the command needs, its name counted; fewer give
  // "<name>: wrong # args." and TCL_ERROR without running it.
  int minimum = 1;
};
// Adds a command, replacing one of the same name; an entry stays where it
// is, so the console may bind its address.
void AddScriptCommand(ScriptCommand command);
const std::deque<ScriptCommand>& ScriptCommands();
// Empties the table (before it is filled in order again).
void ClearScriptCommands();

// Services of the program that are built later (the QC PDF report, ...):
// an empty entry stands in, writes "<name>: not installed" to the log and
// answers as given with it.
struct LaterServices {
  std::function<int()> printQcReport;  // prints the QC report from the QC records; 0 failure
};
LaterServices& Later();

}  // namespace duroviv
