#include "mainprogram/Graph.h"

#include "platform/core/Exports.h"

namespace tessaly {
namespace {

ElementGraphicDrawing drawing;
// The library keeps the address of the variable, not the callback itself.
GraphCallbackProc graphCallback = &GraphCallback;

}  // namespace

extern "C" std::int32_t GraphCallback(std::int32_t code, ElementGraphicRecord* record) {
  if (code != 1 || !record || !drawing) return 1;
  try {
    drawing(*record);
  } catch (...) {
    // The drawing reports its own errors.
  }
  return 1;
}

void SetElementGraphicDrawing(ElementGraphicDrawing d) {
  drawing = std::move(d);
}

bool EstablishGraphCallback() {
  using Fn = std::int32_t(GraphCallbackProc*);
  platform::HMODULE plotwell = platform::LoadLibrary("Plotwell");
  Fn* establish = plotwell ? platform::GetProcAddressAs<Fn>(plotwell, "EstablishCallback") : nullptr;
  if (!establish) return false;
  establish(&graphCallback);
  return true;
}

}  // namespace tessaly
