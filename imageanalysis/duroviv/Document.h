#pragma once
// The analysis document's display and geometry services: what the two
// panes show and how a 16-bit image becomes an 8-bit indexed bitmap in the
// four display modes, the geometry checks, the element pitch of a grid box,
// and the QC report's thumbnails.

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

// Display modes: bit 0x4000 linear (else log2 classes), bit 0x2000 grey
// (else false colour); 0 before the first rendering.
enum DisplayModes { kLog2Colour = 0x8000, kLog2Grey = 0xA000, kLinearColour = 0xC000, kLinearGrey = 0xE000 };
int& DisplayMode();
// Stores one of the four modes; false (nothing changed) for any other value.
bool SelectDisplayMode(int mode);
// The colour table of a mode: 16 entries for the log2 modes, 256 for the
// linear ones.
QList<QRgb> ModeColours(int mode);

// The geometry is valid (layout counts, subarrays, elements, border), and
// with requireGrids there are at least as many boxes as subarrays; every
// box lies within 0..16384. 1 or 0.
int CheckGeometry(bool requireGrids);
// The element pitch of a box: 0 and 0 for an invalid geometry, and for a
// single element across or down without a border (no pitch exists).
void GetElementPitch(const GridBox& box, double& dx, double& dy);
// The element centres across and down (control ring included).
void GetElementPositions(const GridBox& box, std::vector<double>& xs, std::vector<double>& ys);
// The zoomed size of the pane-0 image; 0 x 0 while channel 1 is not loaded.
void GetDisplaySize(int& width, int& height);

// The image of a pane into an indexed bitmap of the current mode (mode
// 0x8000 when none is chosen yet): the log2 class of each pixel, or each
// pixel shifted right by the smallest n that brings the largest value
// below 256. A null image when the pane has no image data.
QImage RenderImage(const Image16& image, int mode);
// The same into a bitmap, which keeps its memory when its size fits; false
// (a null bitmap) without image data.
bool RenderImage(const Image16& image, int mode, QImage& bitmap);
// 0 when the pane has no image or memory runs out; 1 with the bitmap kept.
int RenderPane(int pane);
// 1 pane-0 image missing or invalid, 2 pane-1 image, 3 or 4 when pane 0's
// or pane 1's bitmap cannot be made; 0 when drawing may proceed.
int EnsurePaneBitmaps();
void ReleasePaneBitmap(int pane);
// Repaints the view of a pane (or both).
void RefreshPane(int pane);
void RefreshPanes();
void ShowInPane(int pane, const Image16* image);
void ShowChannels(const Image16* image1, const Image16* image2);
void ResetPanes();

// The grids emptied, none selected; both panes redrawn when drawn before.
void ClearGrids();
// The document emptied: panes, zoom 100, geometry, grids, spots, elements.
void DeleteContents();

// The fixed-point resampling of an image to width x height (smoothing
// interpolates between box means). False for a size of 0 or less.
bool ResampleImage(const Image16& source, Image16& target, int width, int height, bool smooth);
// Each channel shown in a pane gets a 1024-column thumbnail file for the
// QC report, unless the user's "QC" "DO" is "0" or the file exists.
void MakeReportThumbnails();
// Deletes both thumbnail files.
void DeleteReportThumbnails();

}  // namespace duroviv
