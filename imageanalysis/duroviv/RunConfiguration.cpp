// The command line of a run: reading its key-value pairs and applying them
// to the document, the run database and the recordings.

#include <strings.h>

#include <cstdlib>
#include <filesystem>

#include "common/Shared.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

// Logs the refusal (no box is shown unattended), then shows it and ends the
// process with -1.
[[noreturn]] void Refuse(int code, const std::string& text) {
  RunLog(CommandLineErrorText(code, text));
  CommandLineError(code, text);
}

[[noreturn]] void RefuseName(const char* what, const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, "The %s '%s' is not a plain name.\n\nExiting Image Analysis.", what, name.c_str());
  RunLog(text);
  ShowMessage("%s", text);
  std::exit(-1);
}

bool FolderReadable(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const auto p = platform::FindPathNoCase(platform::MapPath(folder));
  return p && std::filesystem::is_directory(*p, ec) &&
         (std::filesystem::status(*p, ec).permissions() & std::filesystem::perms::owner_read) !=
             std::filesystem::perms::none;
}

// A name that reaches a file name: no folder separator, no "..".
bool PlainName(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// The folder the system's way: '/' as '\', one trailing '\'.
std::string SystemFolder(std::string folder) {
  for (char& c : folder)
    if (c == '/') c = '\\';
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

void RefuseCommandLine(int code, const std::string& argument) {
  Refuse(code, argument);
}

namespace {

// One key and its value into the configuration; false for an unknown key.
bool TakeKey(RunConfiguration& c, const std::string& key, const std::string& value) {
  enum Kind { Text, Int, Real, Flag };
  struct Entry {
    const char* name;
    Kind kind;
    void* field;
  };
  const Entry table[] = {{"DataSource", Text, &c.dataSource}, {"DataBase", Text, &c.dataBase},
                         {"KivId", Int, &c.kivId},            {"RootDir", Text, &c.rootDir},
                         {"ScanDir", Text, &c.scanDir},       {"Kiv", Text, &c.kiv},
                         {"Batch", Text, &c.batch},           {"AryHorz", Int, &c.aryHorz},
                         {"AryVert", Int, &c.aryVert},        {"ElmHorz", Int, &c.elmHorz},
                         {"ElmVert", Int, &c.elmVert},        {"Coverage", Int, &c.coverage},
                         {"STB", Real, &c.stb},               {"STBMult", Real, &c.stbMult},
                         {"Mode", Int, &c.mode},              {"Oracle", Int, &c.oracle},
                         {"View", Flag, &c.view},             {"Design", Flag, &c.design}};
  for (const Entry& e : table) {
    if (strcasecmp(e.name, key.c_str()) != 0) continue;
    switch (e.kind) {
      case Text:
        *static_cast<std::string*>(e.field) = value;
        break;
      case Int:
        *static_cast<int*>(e.field) = std::atoi(value.c_str());
        break;
      case Real:
        *static_cast<double*>(e.field) = std::atof(value.c_str());
        break;
      case Flag:
        // Given at all: the value is not read (the slides dialog sends ".").
        *static_cast<bool*>(e.field) = true;
        break;
    }
    return true;
  }
  if (strcasecmp(key.c_str(), "Border") == 0) {
    c.border = std::atoi(value.c_str()) != 0 ? 1 : 0;
  } else if (strcasecmp(key.c_str(), "Remote") == 0) {
    c.remote = true;
    c.remoteGroup = value;
  } else if (strcasecmp(key.c_str(), "Alg") == 0) {
    // Values are compared as written; any other text keeps the kind.
    if (value == "R")
      c.alg = 0;
    else if (value == "D")
      c.alg = 1;
    else if (value == "S")
      c.alg = 2;
    else if (value == "DD")
      c.alg = 3;
  } else {
    return false;
  }
  return true;
}

bool Spacing(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

int ParseRunArguments(const std::string& line) {
  RunConfiguration c;
  c.commandLine = line;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (true) {
    while (i < n && Spacing(line[i])) ++i;
    if (i >= n) break;
    if (line[i] != '-') Refuse(1, line.substr(i));
    const std::size_t keyStart = ++i;
    while (i < n && !Spacing(line[i])) ++i;
    if (i >= n) Refuse(7, line.substr(keyStart - 1));
    const std::string key = line.substr(keyStart, i - keyStart);
    while (i < n && Spacing(line[i])) ++i;
    const std::size_t valueStart = i;
    std::string value;
    std::size_t from = i;
    if (i < n && line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) Refuse(8, "");
      value = line.substr(i + 1, close - i - 1);
      from = close + 1;
    }
    const std::size_t dash = line.find('-', from);
    if (dash == std::string::npos) {
      if (from == valueStart) value = line.substr(valueStart);
      i = n;
    } else if (dash > 0 && Spacing(line[dash - 1])) {
      if (from == valueStart) {
        std::size_t end = dash;
        while (end > valueStart && Spacing(line[end - 1])) --end;
        value = line.substr(valueStart, end - valueStart);
      }
      i = dash;
    } else {
      // A "-" inside an unquoted value (or right after a closing quote)
      // would end the command line there and drop every later key.
      Refuse(1, line.substr(valueStart));
    }
    if (!TakeKey(c, key, value)) Refuse(2, "-" + key);
  }
  if (c.mode == 1) Modes().unattended = true;
  if (!FolderReadable(c.rootDir)) Refuse(3, c.rootDir);
  if (!FolderReadable(c.scanDir)) Refuse(4, c.scanDir);
  // Both names become parts of file names below the root folder.
  if (!PlainName(c.kiv)) RefuseName("KIV name", c.kiv);
  if (!PlainName(c.batch)) RefuseName("batch name", c.batch);
  c.parsed = true;
  RunConfig() = c;
  return 0;
}

int ApplyRunConfiguration() {
  RunConfiguration& c = RunConfig();
  if (!c.parsed) return 0;
  SlideDocument& doc = Document();
  doc.batchName = c.batch;
  Geometry& g = doc.grid.geometry;
  g.NumAryHorz = c.aryHorz;
  g.NumAryVert = c.aryVert;
  g.NumElmHorz = c.elmHorz;
  g.NumElmVert = c.elmVert;
  // Derived now, so that a layout file that cannot be read leaves usable
  // distances rather than zeros; the layout file derives again from its spacing.
  SetDefaultGeometry(g, g.elDistance);
  g.Border = c.border;
  shared::gbOracle = c.oracle != 0;
  doc.viewOnly = c.view;
  doc.design = c.design;
  doc.fromCommandLine = true;
  doc.rootFolder = SystemFolder(c.rootDir);
  doc.scanFolder = SystemFolder(c.scanDir);
  doc.slideName = c.kiv;
  RunDatabase& run = RunDb();
  run.dataSource = c.dataSource;
  run.databaseName = c.dataBase;
  run.kivId = c.kivId;
  const std::string s = doc.scanFolder + c.kiv;
  if (!FindFile(s + ".1").empty()) {
    doc.recordingsLoaded = false;
    if (!LoadScanPair()) Refuse(5, c.kiv);
    doc.recordingsLoaded = true;
  } else if (!FindFile(s + "_1.tif").empty() || !FindFile(s + "1.tif").empty()) {
    if (LoadTiffScans() != 0) Refuse(6, c.kiv);
    doc.recordingsLoaded = true;
  }
  RefreshChannelDisplays();
  if (Modes().standAlone) {
    // Without a database the layout file is optional.
    if (FindFile(PixFilePath()).empty() || !LoadSlideLayout(PixFilePath())) SynthesiseLayout();
    return 0;
  }
  if (!LoadSlideLayout(PixFilePath())) {
    RunLog("Can not read pix file " + PixFilePath());
    return 7;
  }
  return 0;
}

void RefreshChannelDisplays() {
  if (Document().recordingsLoaded)
    ShowChannels(&Channel1Image(), &Channel2Image());
  else
    ResetPanes();
  if (View().refresh) View().refresh();
}

}  // namespace duroviv
