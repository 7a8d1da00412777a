// The command line of a run: reading its key-value pairs and applying them
// to the document, the run database and the recordings.

#include <strings.h>

#include <cstdlib>
#include <filesystem>

#include "common/Shared.h"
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

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

int ParseRunConfiguration(const std::string& line) {
  RunConfiguration c;
  c.commandLine = line;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && Blank(line[i])) ++i;
    if (i >= n) break;
    const std::size_t start = i;
    while (i < n && !Blank(line[i])) ++i;
    const std::string word = line.substr(start, i - start);
    if (word[0] != '-') Refuse(1, word);
    const std::string key = word.substr(1);
    static const char* const keys[] = {"DataSource", "DataBase", "KivId",   "RootDir", "ScanDir", "Kiv",      "Batch",
                                       "Border",     "AryHorz",  "AryVert", "ElmHorz", "ElmVert", "Coverage", "STB",
                                       "STBMult",    "Mode",     "Oracle",  "Remote",  "Alg",     "View",     "Design"};
    const char* known = nullptr;
    for (const char* k : keys)
      if (strcasecmp(k, key.c_str()) == 0) known = k;
    if (!known) Refuse(2, word);
    while (i < n && Blank(line[i])) ++i;
    if (i >= n) Refuse(7, word);
    std::string value;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) Refuse(8, word);
      value = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const std::size_t vs = i;
      while (i < n && !Blank(line[i])) ++i;
      value = line.substr(vs, i - vs);
    }
    const std::string k = known;
    const int number = std::atoi(value.c_str());
    if (k == "DataSource")
      c.dataSource = value;
    else if (k == "DataBase")
      c.dataBase = value;
    else if (k == "KivId")
      c.kivId = number;
    else if (k == "RootDir")
      c.rootDir = value;
    else if (k == "ScanDir")
      c.scanDir = value;
    else if (k == "Kiv")
      c.kiv = value;
    else if (k == "Batch")
      c.batch = value;
    else if (k == "Border")
      c.border = number != 0 ? 1 : 0;
    else if (k == "AryHorz")
      c.aryHorz = number;
    else if (k == "AryVert")
      c.aryVert = number;
    else if (k == "ElmHorz")
      c.elmHorz = number;
    else if (k == "ElmVert")
      c.elmVert = number;
    else if (k == "Coverage")
      c.coverage = number;
    else if (k == "STB")
      c.stb = std::atof(value.c_str());
    else if (k == "STBMult")
      c.stbMult = std::atof(value.c_str());
    else if (k == "Mode")
      c.mode = number;
    else if (k == "Oracle")
      c.oracle = number;
    else if (k == "Remote")
      c.remoteGroup = value, c.remote = true;
    else if (k == "Alg")
      c.alg = value == "R" ? 0 : value == "D" ? 1 : value == "S" ? 2 : value == "DD" ? 3 : 0;
    else if (k == "View")
      c.view = number != 0;
    else if (k == "Design")
      c.design = number != 0;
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
  g.Border = c.border;
  shared::gbOracle = c.oracle != 0;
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
  if (View().refresh) View().refresh();
}

}  // namespace duroviv
