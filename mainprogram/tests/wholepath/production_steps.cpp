#include "mainprogram/tests/wholepath/WholePath.h"

namespace wholepath {

void Production(Path&) {}

void Hybridization(Path&) {}

}  // namespace wholepath
