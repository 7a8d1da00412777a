#pragma once
// The analysis settings the pipeline tests were written for: automatic
// cut-off, no background levelling, elements of 10 to 1000 pixels.

#include "imageanalysis/duroviv/Services.h"

namespace duroviv {

inline AnalysisSettings EarlierSettings() {
  AnalysisSettings s;
  s.GaussianSigma = 1.0;
  s.BackgroundLeveling = false;
  s.LevelingRadius = 10;
  s.FixedCutoff = false;
  s.FixedCutoffLevel = 0;
  s.AutoCutoff = true;
  s.MinElementSize = 10;
  s.MaxElementSize = 1000;
  return s;
}

}  // namespace duroviv
