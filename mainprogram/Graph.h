#pragma once
// The callback through which the graphing library has the main program
// draw an element graphic into one of its element views.
#include <cstdint>
#include <functional>

#include "elementdisplay/Image.h"

namespace tessaly {

// Passed by the graphing library with code 1 and read back from the element
// display: the one record both fill.
using ElementGraphicRecord = image::ElementGraphicRecord;

using GraphCallbackProc = std::int32_t (*)(std::int32_t code, ElementGraphicRecord* record);

// Code 1 hands the record to the element graphic drawing; other codes are
// ignored. Always 1; no error reaches the graphing library.
extern "C" std::int32_t GraphCallback(std::int32_t code, ElementGraphicRecord* record);

// The element graphic drawing of the main program's printing, which
// installs itself here; until then code 1 draws nothing.
using ElementGraphicDrawing = std::function<void(const ElementGraphicRecord&)>;
void SetElementGraphicDrawing(ElementGraphicDrawing drawing);

// Hands GraphCallback to the graphing library's EstablishCallback (done
// when the main window loads); false while the library is not available.
bool EstablishGraphCallback();

}  // namespace tessaly
