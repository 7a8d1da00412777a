#pragma once
// One analysis run of the loaded slide: its entry, the standard pipeline,
// the paths it reads and writes, the slide layout reader and the progress
// budgets.

#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Grid.h"

namespace duroviv {

// Root folder, "Analysis\" and the slide name (stand-alone without that
// folder: the root folder and the slide name).
std::string AnalysisBasePath();
// Root folder, "Fab/", the batch name and ".pix".
std::string PixFilePath();

// 1 read; 0 after "Can not read pix file".
int LoadSlideLayout(const std::string& path);
// The element collection made anew from the layout just read (one record
// per layout position, measurements empty).
void AdoptSlideLayout();
bool GeometryUsable();
// The Open layout file command (stand-alone and developer mode only, else
// 0): 1 a chosen file was read; 2 cancelled (a zeroed layout is made) or
// the chosen file could not be read.
int OpenLayoutFile();
// A layout of zeroed records numbered 1..n for the geometry (the default
// geometry when it is not usable), as when no layout file is chosen.
void SynthesiseLayout();
// Usable geometry and every grid present with its corners within 0..16384.
bool GridsComplete();
// Numbers the records in layout order: subarray, row, column.
void FillElementIndices(const Geometry& g, std::vector<ElementMeasurement>& elements);

// Element pitch of a grid box and its element centre lists (control ring
// included).
void GridPitch(const GridBox& box, const Geometry& g, double& px, double& py);
void GridPositions(const GridBox& box, const Geometry& g, std::vector<double>& xs, std::vector<double>& ys);

// Progress budgets of the stages 1..6.
int ImageProcessingBudget(int rows);
int ElementDetectionBudget(int rows);
int BackgroundBudget(int blobs, int elements);
int ElementCount();

// The hand-over to the remote queue when the run names a remote group and
// the frame's remote switch is on: 1 queued (new or existing request), 0
// refused; -1 when the run goes on locally.
int RemoteRequest();
// The run result: 1 analysed and stored, 2 queued, 0 failed or not run.
int StartAnalysis();
// In developer mode with a "Show Result" choice other than None, the
// segmentation image in the second view.
void ShowCompositeToDeveloper();
int RunAnalysis();
// The work image over a buffer twice the recordings' height with the
// auxiliary image in its second half, and the pool frames bound; false
// after the allocation message.
bool SizeWorkImage();
// The isolated-pixel clamp of a recording, twice by way of the work image.
void ClampRecording(class Image16& recording);
// The composite: each pixel the larger of the two recordings.
void CompositeMaximum(const Image16& a, const Image16& b, Image16& out);

}  // namespace duroviv
