#pragma once
// The interactive ways of gridding a slide: the frame's autogrid command,
// the single subarray box placed by a click in the view, and the script
// commands of gridding and of the element dump.

#include <string>
#include <vector>

#include "imageanalysis/duroviv/Grid.h"

namespace duroviv {

// The grid list as the last successful autogrid left it.
std::vector<GridBox>& ReferenceGrids();

// The frame's autogrid command: asks before replacing existing grids,
// refuses an invalid geometry, grids, and warns and logs a doubtful run.
// The outcome code, -1 when nothing was gridded.
int AutogridCommand();
// At the start of an analysis: logs "Manually re-gridded." when the grids
// differ from the reference grids; 1 when logged.
int LogManualRegridding();

// The box of one subarray fitted from the corner (x - 10, y - 10) of a
// click at image point (x, y), appended and selected while boxes are
// missing; its index, -1 when none was placed.
int PlaceSubarrayBox(int x, int y);

// "grid.frompoint x [y]": gridding from a point when either is positive.
int GridFromPointCommand(const std::vector<std::string>& args);
// "analysis.data.dump": the element collection into <slide>.adump.txt.
int DumpAnalysisDataCommand(const std::vector<std::string>& args);
// "analysis.data.load name": the element collection from <name>.adump.txt.
int LoadAnalysisDataCommand(const std::vector<std::string>& args);
// Registers the three commands with their help texts.
void AddGriddingScriptCommands();

}  // namespace duroviv
