#pragma once
// The array analysis of a slide: matching blobs to grid positions, the
// grid and slide backgrounds, the measurement of every element in both
// channels, and the linear and logarithmic balancing of the channels.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

// The slide's analysis state held by the document: its element records in
// layout order, the analysed mark and the slide backgrounds.
struct SlideAnalysis {
  std::vector<ElementMeasurement> elements;
  bool analysed = false;
  bool busy = false;
  double mean1 = 0, mean2 = 0, spread1 = 0, spread2 = 0;
};
SlideAnalysis& Analysis();

// One channel's figures of the last measurement of an element.
struct ChannelDiagnostics {
  double dMean = 0, dStDev = 0;
  std::int32_t nBg = 0, nThrBg = 0, nThrLo = 0, nThrHi = 0;
  std::int32_t nThrBgCorrected = 0, nThrLoCorrected = 0, nThrHiCorrected = 0;
  double BgMean = 0, mean = 0, sigma = 0;
};
struct ElementDiagnostic {
  ChannelDiagnostics channel[2];
};
// One entry per element index; it grows with the slide (20000 at start).
std::vector<ElementDiagnostic>& ElementDiagnostics();
// The entry of an element, the table grown to hold it.
ElementDiagnostic& DiagnosticOf(int element);

// The signed ratio of the two mean signals: 0 when either is 0, m1 / m2
// when m1 > m2, else -(m2 / m1).
double ExpressionRatio(const ElementMeasurement& e);
double ExpressionRatio(int element);

// Mean and spread of the pixels whose label is 0; returns their count.
int BackgroundStats(const Image16& image, const std::int32_t* labels, double& mean, double& spread);
int BackgroundStats(const Image16& image, double& mean, double& spread);

// Measures element `element` at (x, y) with pitch (px, py) over the pool's
// recordings and label image; 1, or 0 after its failure message.
int AnalyzeElm(std::vector<ElementMeasurement>& elements, double x, double y, double px, double py, int element);
// Grid backgrounds, slide backgrounds, then every element; 1 or 0.
int CorrectBg();
// The halo (low) and speckle (high) cuts of one channel's sorted element
// values with its local background; low stays below high.
struct Cuts {
  int low = 0, high = 65535;
};
Cuts ChannelCuts(const std::vector<std::uint16_t>& sorted, int localBackground);
// Sorts both channels' element values, takes their cuts and keeps them in
// the element's diagnostics.
void ElementCuts(std::vector<std::uint16_t>& v1, std::vector<std::uint16_t>& v2, int local1, int local2, int element,
                 Cuts& k1, Cuts& k2);
// Calls visit(k, x, y, px, py) for every element position of every grid in
// grid order (k counting across the grids); stops when visit returns false.
bool ForEachPosition(const std::function<bool(int, double, double, double, double)>& visit);
// The balancing fits and the element balancing the switches choose.
void BalanceChannels();
// The local backgrounds around (x, y): unlabelled pixels of the window of
// one pitch each side that lie below the slide thresholds.
void LocalBackgrounds(double x, double y, double px, double py, int& local1, int& local2);
// Matches the localised blobs to every grid position, drawing standard
// discs where none fits; false after the grid-extent message.
bool MatchElements(bool progress);

// The grids' backgrounds of both channels (unlabelled pixels).
void GridBackgrounds();
// The database update (tried again while asked), then the result files:
// the standard run's .dat, .wst and quality control, or the segmentation
// sets' .dat alone. 1 stored and written.
int StoreAndWrite(const std::string& basePath, bool standardRun);
// Matching, background correction, balancing, storage and result files; 1
// analysed and stored, 0 otherwise.
int AnalyzeKIV();

void BalanceLinear(std::vector<ElementMeasurement>& elements);
void BalanceLog(std::vector<ElementMeasurement>& elements);

// The midpoint-circle disc of radius r as (2r + 1)^2 cells, row-major: the
// rows of DiscRowWidths(2r + 1), centred.
std::vector<std::uint8_t> StandardDisc(int r);

}  // namespace duroviv
