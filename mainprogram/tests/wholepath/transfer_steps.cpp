#include "mainprogram/tests/wholepath/WholePath.h"

namespace wholepath {

void Transfer(Path&) {}

void RefusedPaths(Path&) {}

}  // namespace wholepath
