#include "mainprogram/tests/wholepath/WholePath.h"

namespace wholepath {

void Results(Path&) {}

}  // namespace wholepath
