#pragma once
// elements: the element adjustments of analysed slides, shared by the dialog
// library, the element display and the graphing library in one process. A
// slide's settings (balance, thresholds), loading its elements into the one
// working element map, computing element type, calibrated signal and
// expression ratios, the validity of elements and the bulk write of the
// computed values with its cancellation.
//
// Everything runs on the user-interface thread; the working map and the
// continue flag are process-wide and unguarded. Nothing throws.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace elements {

// An opaque window handle of the windowed layer (null: no window).
using WindowHandle = void*;

// A slide's adjustment settings as texts.
struct SKIVInfo {
  std::string NumericID;    // the slide's id as decimal text
  std::string Barcode;      // trimmed
  std::string Reserved1;    // unused
  std::string Reserved2;    // unused
  std::string MinSTB;       // minimum signal to background, one decimal ("2.5")
  std::string MinCoverage;  // minimum element area in percent
  std::string CalibMode;    // "None", "User", "0" (all elements) or a gene group's id
  std::string CalibCount;   // elements the computed balance rests on; empty without one
  std::string CalibCoeff;   // "1.27", "1.0" fresh for "User", "n/a", empty for "None"
};

// One element of one slide.
struct SElementInfo {
  std::int32_t Location = 0;
  std::int32_t P1Signal = 0;
  std::int32_t P1STB = 0;  // tenths
  std::int32_t P1Coverage = 0;
  std::int32_t P2Signal = 0;
  std::int32_t P2STB = 0;  // tenths
  std::int32_t P2Coverage = 0;
  std::int32_t P2CalibSignal = 0;  // computed
  std::int32_t DiffExpr = 0;       // computed, signed tenths
  std::int32_t CalibDiffExpr = 0;  // computed, signed tenths
  std::int32_t Type = 0;           // computed, an ElementPassType
  std::int32_t Valid = 0;
};

struct ElementKey {
  std::int32_t KivID = 0;
  std::int32_t Location = 0;
  friend bool operator==(const ElementKey&, const ElementKey&) = default;
  friend bool operator<(const ElementKey& a, const ElementKey& b) {
    return a.KivID != b.KivID ? a.KivID < b.KivID : a.Location < b.Location;
  }
};

// Keys, possibly of several slides and with duplicates.
using ElementSet = std::vector<ElementKey>;
// Elements of one slide by location.
using ElementMap = std::unordered_map<std::int32_t, SElementInfo>;

enum ElementPassType : std::int32_t {
  PassChannel1Only = 0,
  PassChannel2Only = 1,
  PassBoth = 2,
  PassNeither = 3,
};

// The elements of the last retrieval, adjusted in place.
extern ElementMap WorkingElementMap;
// Set by the operations that may be cancelled, cleared by CancelAdjustments;
// the bulk update stops when it finds it 0.
extern std::int32_t ContinueFlag;

// --- Settings and retrieval ---

// Fills Barcode, MinSTB, MinCoverage, CalibMode and CalibCoeff from the slide
// row; nothing when NumericID is not a slide id.
void GetKIVInfo(SKIVInfo& info);
// Writes the balance and the thresholds to the slide row.
void WriteKIVInfo(SKIVInfo& info);
// Loads every element of the slide into the working map; 1, or 0.
int RetrieveElements(SKIVInfo& info);
// Loads the elements of a set of one slide; false for a set of several
// slides (after a message) or on a database failure.
bool RetrieveElementsSet(ElementSet& set);
// Appends the slide's keys in key order.
bool CreateElementSetFromKIVID(int slideId, ElementSet& set);
// Appends a key of the slide for every record of the working map.
void CreateElementSetFromElementMap(int slideId, ElementSet& set);
// Copies the working map into map (same locations replaced).
void GetElementMap(ElementMap& map);

// --- Computations ---

// P2CalibSignal from the coefficient and Type from the thresholds.
void ComputeElementType(SElementInfo& element, SKIVInfo info);
// The signed ratio of two signals in tenths, limited to -1000..1000 except
// when one signal is 0; 0 when both are.
std::int32_t ExpressionRatio(std::int32_t a, std::int32_t b);
// DiffExpr and CalibDiffExpr of a valid element of type 0..2, else both 0.
void ComputeDiffExpr(SElementInfo& element);
// The balance coefficient of the slide per its CalibMode; 1, or 0 on a
// database failure. Nothing is written.
int ComputeBalanceCoeff(SKIVInfo& info);
// Type, calibrated signal and ratios of every record of the working map.
void AdjustElements(SKIVInfo& info);
// The same for the keys of a set of one slide, with the slide's settings.
void AdjustElementSet(ElementSet& set);
// Marks the elements of a set of one slide valid or invalid; empties the
// working map.
bool SetElementValidity(ElementSet& set, bool valid);
// Writes the computed values of the working map in one transaction with a
// progress window; 1 when every element was written and committed, else 0.
int UpdateElements(SKIVInfo& info, WindowHandle owner);
// Stops a running UpdateElements before its next element.
void CancelAdjustments();

}  // namespace elements
