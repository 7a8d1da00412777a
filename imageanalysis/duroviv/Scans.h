#pragma once
// The slide's document state that loading needs, the image pool, and the
// loaders of a slide's two scan recordings (own format .1/.2, TIFF pairs,
// .GEL pairs and .GEL sets of four halves).

#include <QImage>
#include <string>

#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Image16.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {

// The document's fields used here (the analysis document completes it).
struct SlideDocument {
  std::string rootFolder;  // ends with a separator
  std::string scanFolder;  // ends with a separator
  std::string slideName;
  std::string batchName;
  bool foundInScanFolder = false;
  bool recordingsLoaded = false;
  ScanInfo scan;
  GridRecord grid;
  int zoomPercent = 100;  // one of the view's zoom steps
  // What the two panes show: the image (not owned), its rendered bitmap,
  // and the picture's place in the pane's scrolled area.
  const Image16* paneImage[2] = {nullptr, nullptr};
  QImage paneBitmap[2];
  int paneOffsetX[2] = {0, 0};
  int paneOffsetY[2] = {0, 0};
  // The QC report's thumbnails of the two channels (private temporary
  // files) and their size.
  std::string thumbnailFile[2];
  int thumbnailWidth[2] = {0, 0}, thumbnailHeight[2] = {0, 0};
  bool fromCommandLine = false;
  bool viewOnly = false;
  bool design = false;

  // Discards the contents: scan information, geometry and grids.
  void Clear();
};
SlideDocument& Document();

// The image pool: the two recordings and the two scratch images (the
// auxiliary image lies over the second half of the work image).
Image16& Channel1Image();
Image16& Channel2Image();
Image16& WorkImage();
Image16& AuxImage();
// Empties the recordings (the displayed images with them).
void ClearRecordings();

// The frames over the pool images and the label frame over the work image
// (32-bit labels, rows 4 x width bytes apart).
struct PoolFrames {
  ImageFrame work, aux, channel1, channel2;
  std::vector<std::uint32_t*> labelRows;
};
PoolFrames& Frames();
void BindImageFrames();

// The Load grids command: the user picks a grid file; a refused file says so.
void LoadGridsCommand();
// The Autogrid command is offered only for loaded recordings of a document
// that is neither analysed, nor being analysed, nor opened for viewing only.
bool AutogridEnabled(bool analysed, bool analysing, bool viewOnly);

// 1 read; 0 refused (any message shown).
int ReadScanFile(const std::string& path, Image16& image);
// 0 read; 1..4 refused (message shown). Stores the scan information.
int ReadTiffScan(const std::string& path, Image16& image);
// S.1 and S.2 of the document's scan folder and slide name.
bool LoadScanPair();
// A TIFF pair, a .GEL pair or a .GEL set; 0 or the failure code.
int LoadTiffScans();
// Picks the form by the files that exist below path (no extension).
bool LoadRecordings(const std::string& path);
// Derives the slide from a chosen recording file and loads it.
bool OpenRecordingsFile(const std::string& path);
// The Open command (stand-alone and developer mode only, else 0): 2 when
// the user cancels, 1 when a file was chosen, whatever its load gave.
int ChooseAndOpenRecordings();

// The existing file of a path written the system's way, found without
// regard to case; empty when there is none.
std::string FindFile(const std::string& path);

}  // namespace duroviv
