// Spotline's entries in the export table, under the ordinals that callers
// binding by ordinal rely on. The two data exports give the address of the
// data, as a look-up of exported data does.

#include "platform/core/Exports.h"
#include "analysislib/Spotline.h"

namespace spotline {
namespace {

// The result is a data address in a function pointer's type: the receiver must cast it back to the
// data type and never call it.
template <class T>
platform::FARPROC DataExport(T* data) {
  return reinterpret_cast<platform::FARPROC>(data);
}

// Holds no data; constructing one is what registers the name, under no ordinal.
struct DataRegistration {
  DataRegistration(const char* name, platform::FARPROC address) { platform::RegisterExport("Spotline", name, address); }
};

// Constructing the array makes the entries, during static initialisation. The ordinals have gaps
// (6, 7, 10 to 17, 27, 31, 34, 35), so a new entry must not renumber those around it. The last
// entry gives no ordinal. The array is private to this file, so if the code is linked from a
// static library, nothing here gives the linker a reason to pull it in.
const platform::ExportRegistration kExports[] = {
    {"Spotline", "PDCOpenConnection", platform::Guarded<&PDCOpenConnection>, 1},
    {"Spotline", "PDCCloseConnection", platform::Guarded<&PDCCloseConnection>, 2},
    {"Spotline", "UpdateElement", platform::Guarded<&UpdateElement>, 3},
    {"Spotline", "GetCalibrationCoef", platform::Guarded<&GetCalibrationCoef>, 4},
    {"Spotline", "GetThreshold", platform::Guarded<&GetThreshold>, 5},
    {"Spotline", "GetElementDIBs", platform::Guarded<&GetElementDIBs>, 8},
    {"Spotline", "GetElementData", platform::Guarded<&GetElementData>, 9},
    {"Spotline", "UpdateKIV", platform::Guarded<&UpdateKIV>, 18},
    {"Spotline", "ConstructKIV", platform::Guarded<&ConstructKIV>, 19},
    {"Spotline", "GetLutPseudo", platform::Guarded<&GetLutPseudo>, 20},
    {"Spotline", "GetLutHeat", platform::Guarded<&GetLutHeat>, 21},
    {"Spotline", "ScaleDIBToWindow", platform::Guarded<&ScaleDIBToWindow>, 22},
    {"Spotline", "GetRGBColor", platform::Guarded<&GetRGBColor>, 23},
    {"Spotline", "OpenParSession", platform::Guarded<&OpenParSession>, 24},
    {"Spotline", "CloseParSession", platform::Guarded<&CloseParSession>, 25},
    {"Spotline", "SelectPar", platform::Guarded<&SelectPar>, 26},
    {"Spotline", "PDCGetConnection", platform::Guarded<&PDCGetConnection>, 28},
    {"Spotline", "PrepareElementStmt", platform::Guarded<&PrepareElementStmt>, 29},
    {"Spotline", "CloseElementStmt", platform::Guarded<&CloseElementStmt>, 30},
    {"Spotline", "GetNumParElements", platform::Guarded<&GetNumParElements>, 32},
    {"Spotline", "GetNPlates", platform::Guarded<&GetNPlates>, 33},
    {"Spotline", "ReadPixFile_2", platform::Guarded<&ReadPixFile_2>, 36},
    {"Spotline", "GetHandleStmt", platform::Guarded<&GetHandleStmt>, 37},
    {"Spotline", "SetBulkState", platform::Guarded<&SetBulkState>, 38},
    {"Spotline", "GetBulkState", platform::Guarded<&GetBulkState>, 39},
    {"Spotline", "ClampElementValues", platform::Guarded<&ClampElementValues>},
};

// These are the addresses of the live objects, so a reader sees later changes too. Taking an
// address does not need the object to be constructed yet, so the order of initialisation between
// source files does not matter for it.
const DataRegistration kData[] = {
    {"elements", DataExport(&elements)},
    {"gPlates", DataExport(&gPlates)},
};

}  // namespace
}  // namespace spotline
