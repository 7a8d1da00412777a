#include "imageanalysis/duroviv/Startup.h"

#include <tcl.h>

#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Frame.h"
#include "imageanalysis/duroviv/GridCommands.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/ScriptConsole.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace duroviv {

namespace {

struct ConsoleRect {
  unsigned left = 0, top = 0, right = 0, bottom = 0;
};
ConsoleRect& Rect() {
  static ConsoleRect r;
  return r;
}

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

[[noreturn]] void Refuse(const char* text) {
  RunLog(text);
  ShowMessage("%s", text);
  std::exit(-1);
}

// Keeps the console's rectangle and writes its text to the console file.
void SaveConsole() {
  const ConsoleRect& r = Rect();
  char text[64];
  std::snprintf(text, sizeof text, "%u %u %u %u", r.left, r.top, r.right, r.bottom);
  WriteUserSetting("TCLWINDOW_RECT", text);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(ConsoleTextPath()).parent_path(), ec);
  std::ofstream out(ConsoleTextPath(), std::ios::binary | std::ios::trunc);
  if (ScriptConsoleDialog* console = ScriptConsole(false)) {
    if (console->IsWindow() && console->isVisible()) console->UpdateData(true);
    out << console->input;
  }
}

// The console's place as it is now, then the console saved.
void RecordAndSaveConsole() {
  if (ScriptConsoleDialog* console = ScriptConsole(false)) {
    const QRect frame = console->frameGeometry();
    Rect() = {static_cast<unsigned>(std::max(0, frame.left())), static_cast<unsigned>(std::max(0, frame.top())),
              static_cast<unsigned>(std::max(0, frame.right() + 1)), static_cast<unsigned>(std::max(0, frame.bottom() + 1))};
  }
  SaveConsole();
}

}  // namespace

ProgramState& Program() {
  static ProgramState state;
  return state;
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  bool keyNext = true;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    const std::string a = argv[i];
    if (keyNext && !a.empty() && a[0] == '-' && a.find_first_of(" \t\"") == std::string::npos) {
      line += a;
      keyNext = false;
      continue;
    }
    // A value: the command line reads an unquoted one only up to a blank
    // before "-", and cuts at a "-" inside it.
    if (a.empty() || a.find_first_of(" \t-") != std::string::npos)
      line += '"' + a + '"';
    else
      line += a;
    keyNext = true;
  }
  return line;
}

bool ArgumentsHoldQuote(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).find('"') != std::string::npos) return true;
  return false;
}

std::string ConsoleTextPath() {
  return (platform::ArrabelRoot() / "log" / "tcl.txt").string();
}

void ToggleScriptConsole() {
  ProgramState& p = Program();
  if (p.consoleHidden) {
    // A full interpreter that runs programs, writes files and QC rows with
    // the installation's account: for developers only.
    if (!Modes().developer) {
      RunLog("Script console refused: developer mode is off.");
      return;
    }
    ConsoleRect& r = Rect();
    const std::string text = ReadUserSetting("TCLWINDOW_RECT", "0 0 0 0");
    if (std::sscanf(text.c_str(), "%u %u %u %u", &r.left, &r.top, &r.right, &r.bottom) != 4) r = ConsoleRect();
    ScriptConsoleDialog* console = ScriptConsole();
    if (!console->IsWindow() || console->isHidden()) {
      static bool created = false;
      if (!created)
        created = console->Create(nullptr);
      else
        console->LoadScript(ConsoleTextPath());
    }
    console->move(static_cast<int>(r.left), static_cast<int>(r.top));
    console->show();
    Tcl_EvalEx(ScriptInterpreter(), "wa", -1, 0);
    p.consoleHidden = false;
    QThread::msleep(100);
  } else {
    RecordAndSaveConsole();
    if (ScriptConsoleDialog* console = ScriptConsole(false)) console->hide();
    TraceLog().SetTarget(LogChannel::Debugger);
    p.consoleHidden = true;
  }
}

bool InitInstance(const std::string& commandLine) {
  ProgramState& p = Program();
  // The script commands are in place before any console evaluates.
  RegisterScriptCommands();
  if (ReadUserValue("SUPERUSER", "ENABLE", "0") == "1") p.superuser = 1;
  if (ReadUserSetting("DEBUGBREAK", "0") == "1" && DebuggerAttached()) std::raise(SIGTRAP);
  std::size_t first = commandLine.find_first_not_of(" \t");
  if (!p.superuser && first == std::string::npos) Refuse("Image Analysis can only run within Arrabel.");
  std::string line = commandLine;
  if (first != std::string::npos && line[first] == '$') {
    Modes().standAlone = true;
    // The keys after '$' are read without demanding a database, so a
    // stand-alone run can be started without the shell's Open command. This
    // goes beyond a plain "$", which leaves them unread: the unattended
    // stand-alone runs of the laboratory's scripts rely on it.
    line = line.substr(first + 1);
    if (line.find_first_not_of(" \t") != std::string::npos) ParseRunConfiguration(line);
  } else {
    platform::BeginWaitCursor();
    ParseRunConfiguration(line);
    const RunConfiguration& c = RunConfig();
    if (c.dataSource.empty() || c.dataBase.empty() || c.kivId == 0) {
      platform::EndWaitCursor();
      Refuse("Invalid database parameters were passed.\n\nExiting Image Analysis.");
    }
    platform::EndWaitCursor();
  }
  // The frame and its views exist before the recordings are shown; an
  // unattended run shows nothing.
  if (!Modes().unattended) CreateMainFrame();
  ApplyRunConfiguration();
  if (Modes().unattended) {
    platform::BeginWaitCursor();
    SelectAlgorithmPreset(RunConfig().alg);
    const int result = StartAnalysis();
    RunLog("Analysis of " + Document().slideName + " ended with result " + std::to_string(result) + ".");
    std::fflush(nullptr);
    std::_Exit(result - 1);
  }
  SelectAlgorithmPreset(RunConfig().alg);
  return true;
}

int ExitInstance() {
  DeleteReportThumbnails();
  AuxImage().Detach();
  WorkImage().FreePixels();
  Channel1Image().FreePixels();
  Channel2Image().FreePixels();
  // Saved as hiding it saves it, with the place it was moved to.
  if (!Program().consoleHidden) RecordAndSaveConsole();
  DeleteScriptConsole();
  return Program().exitCode;
}

}  // namespace duroviv
