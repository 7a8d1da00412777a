#include "mainprogram/tests/wholepath/WholePath.h"

namespace wholepath {

void ScanningAndAnalysis(Path&) {}

}  // namespace wholepath
