/*
 * Joins user actions and script commands to the gridding routines, all working on the one grid
 * record of the current document. An autogrid run empties that record, refills it and, on success,
 * copies it to the reference list. The manual check later compares the record with that copy to
 * decide whether a log entry is due. Clicks append single boxes to the same record, while the dump
 * and load commands move the analysis elements to and from a text file.
 */
#include "imageanalysis/duroviv/GridCommands.h"

#include <cstdlib>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Autogrid.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/QcReport.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"

namespace duroviv {

namespace {

constexpr int kTclOk = 0, kTclError = 1;

// The frame's boxes carry their own captions; unattended, nothing is shown
// and a question reads No.
int Box(const std::string& text, const char* caption, unsigned style) {
  // The mask strips the icon bits from style, so a question with an icon is still recognised as a
  // Yes/No box.
  if (Modes().unattended)
    return (style & platform::MB_TYPEMASK) == platform::MB_YESNO ? platform::IDNO : platform::IDOK;
  return platform::MessageBox(text, caption, style);
}

// A missing argument and text that does not start with a number both read as 0.
int Number(const std::vector<std::string>& args, std::size_t i) {
  return i < args.size() ? std::atoi(args[i].c_str()) : 0;
}

// The slide name becomes a file name in the working directory: one with a
// folder part would write elsewhere.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::vector<GridBox>& ReferenceGrids() {
  static std::vector<GridBox> grids;
  return grids;
}

int AutogridCommand() {
  GridRecord& record = Document().grid;
  // The question comes up only when boxes exist; unattended it reads No, so existing grids are
  // kept and -1 is returned.
  if (!record.grids.empty() && Box("Grid already exists. Do autogrid anyway?", "Autogriding",
                                   platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return -1;
  // Tested before the record is cleared, so a refused run leaves the old boxes in place.
  if (!record.geometry.IsValid()) {
    Box("Grid parameters are invalid. Go to Info dialog", "Autogriding",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  record.grids.clear();
  // The old index would point into the emptied list.
  record.selected = -1;
  int code = 0;
  {
    // The inner scope ends the wait cursor before a message box can open.
    platform::WaitCursor wait;
    code = Autogrid();
  }
  if (code) {
    Box(AutogridMessage(code) + "\n\nPlease visually review grid placement.", "Duroviv Auto-Gridding",
        platform::MB_OK | platform::MB_ICONWARNING);
    LogGridding(true, Document().rootFolder, RunDb().dataSource, Document().slideName);
  } else {
    if (!record.grids.empty()) SortGrids(record.grids);
    // Copied after the sort, so both lists start in the same order; a nonzero code leaves the
    // previous reference standing.
    ReferenceGrids() = record.grids;
  }
  return code;
}

int LogManualRegridding() {
  if (!GridListChanged(Document().grid.grids, ReferenceGrids())) return 0;
  LogGridding(false, Document().rootFolder, RunDb().dataSource, Document().slideName);
  return 1;
}

int PlaceSubarrayBox(int x, int y) {
  GridRecord& record = Document().grid;
  Geometry& g = record.geometry;
  // A 2 by 2 layout takes four boxes; a fifth click returns -1.
  if (!g.IsValid() || static_cast<int>(record.grids.size()) >= g.Subarrays()) return -1;
  // The comb periods follow the element pitch; a geometry typed in by hand
  // may not have set them yet.
  if (g.combPeriods[0] == 0) {
    // A pitch of 20 gives the periods 20, 21 and 19.
    g.combPeriods[0] = g.elDistance;
    g.combPeriods[1] = g.elDistance + 1;
    g.combPeriods[2] = g.elDistance - 1;
  }
  const int ox = x - 10, oy = y - 10;
  double top = 0, bottom = 0, left = 0, right = 0;
  // A corner left of or above the image has no fit (code 100): no box.
  if (FitSubarrayBox(ox, oy, 2, top, bottom, left, right) >= 100) return -1;
  // The fit is relative to the corner: a click at x = 110 gives ox = 100, and a fitted left of 3
  // is stored as 103.
  record.grids.push_back({ox + left, oy + top, ox + right, oy + bottom, 0, 0});
  record.selected = static_cast<int>(record.grids.size()) - 1;
  if (View().refresh) View().refresh();
  return record.selected;
}

int GridFromPointCommand(const std::vector<std::string>& args) {
  platform::WaitCursor wait;
  const int x = Number(args, 0), y = Number(args, 1);
  // Without a positive coordinate nothing is gridded, yet the script still gets success.
  if (x > 0 || y > 0) {
    int code = 0;
    AutogridFromPoint(x, y, code);
  }
  return kTclOk;
}

int DumpAnalysisDataCommand(const std::vector<std::string>&) {
  platform::WaitCursor wait;
  const std::string& slide = Document().slideName;
  if (!PlainFileName(slide)) {
    LogChannel log("Duroviv");
    log.Add("analysis.data.dump: no file for the slide name '" + slide + "'");
    log.EndLine();
    // A refused name is logged but not reported as an error to the script.
    return kTclOk;
  }
  LogChannel channel("A");
  channel.SetNumbered(false);
  channel.SetFilePath(slide + ".adump.txt");
  if (channel.SetTarget(LogChannel::File, "w")) WriteElementDump(channel, Analysis().elements);
  return kTclOk;
}

int LoadAnalysisDataCommand(const std::vector<std::string>& args) {
  platform::WaitCursor wait;
  if (args.empty()) return kTclError;
  // Exceptions end here and reach the script as an error code.
  try {
    std::vector<std::int32_t> positions;
    return ReadElementDump(args[0] + ".adump.txt", Analysis().elements, positions) == 0 ? kTclOk : kTclError;
  } catch (...) {
    return kTclError;
  }
}

void AddGriddingScriptCommands() {
  AddScriptCommand(
      {"grid.frompoint", "{grid.frompoint [x] [y] - autogrid all array starting from a point} ", GridFromPointCommand});
  AddScriptCommand({"analysis.data.dump", "{analysis.data.dump - dumps analysis data to intermediate files} ",
                    DumpAnalysisDataCommand});
  AddScriptCommand({"analysis.data.load",
                    "{analysis.data.load [filename] - reads analysis data from intermediate files} ",
                    LoadAnalysisDataCommand});
}

}  // namespace duroviv
