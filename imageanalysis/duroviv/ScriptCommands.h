#pragma once
// The script commands of the program: one Tcl interpreter for the process,
// and the 67 commands of gridding, scans, files, datasets, images, channel
// balancing and QC that the script console evaluates.

#include <cstdint>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/ControlPlates.h"
#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/Image16.h"

struct Tcl_Interp;

namespace duroviv {
class LogChannel;
}

namespace duroviv {

// The process's interpreter, made on first use. init.tcl is never sourced:
// the program's "info" replaces the built-in one that it relies on.
Tcl_Interp* ScriptInterpreter();
void DeleteScriptInterpreter();
// The console's "Trace" log channel.
LogChannel& TraceLog();

// Fills the command table with the 67 commands in their order and binds
// every entry into the interpreter (the shared one when null).
void RegisterScriptCommands(Tcl_Interp* interp = nullptr);

// The text the running command answers with; the bridge appends it to the
// interpreter's result after the command returns.
std::string& ScriptResult();

// The control elements and batch plates that "qc.controls.get" located last.
struct ScriptControls {
  ControlMap controls;
  BatchPlateMap plates;
};
ScriptControls& LocatedControls();

// The file the analysis appends element pixels to (".\elements.txt").
std::string& ElementPixelFile();

// The region resampled to width x height in fixed point (10 fractional
// bits), with box means when shrinking and linear steps with smoothing.
void ResampleRegion(const FrameRegion& source, int width, int height, bool smooth, std::vector<std::uint16_t>& out);

// 100 bins of ln(value) over [0, ln 65535], per channel.
struct LogHistogramPair {
  std::vector<unsigned> cy3 = std::vector<unsigned>(100), cy5 = std::vector<unsigned>(100);
};
int LogHistogramBin(std::uint16_t value);
// The lower edge of bin i: trunc(exp(i ln 65535 / 99)).
unsigned LogHistogramEdge(int i);

}  // namespace duroviv
