// Spotline's entries in the export table, under the ordinals that callers
// binding by ordinal rely on. The two data exports give the address of the
// data, as a look-up of exported data does.

#include "platform/core/Exports.h"
#include "analysislib/Spotline.h"

namespace spotline {
namespace {

template <class T>
platform::FARPROC DataExport(T* data) {
  return reinterpret_cast<platform::FARPROC>(data);
}

struct DataRegistration {
  DataRegistration(const char* name, platform::FARPROC address) { platform::RegisterExport("Spotline", name, address); }
};

const platform::ExportRegistration kExports[] = {
    {"Spotline", "PDCOpenConnection", &PDCOpenConnection, 1},
    {"Spotline", "PDCCloseConnection", &PDCCloseConnection, 2},
    {"Spotline", "UpdateElement", &UpdateElement, 3},
    {"Spotline", "GetCalibrationCoef", &GetCalibrationCoef, 4},
    {"Spotline", "GetThreshold", &GetThreshold, 5},
    {"Spotline", "GetElementDIBs", &GetElementDIBs, 8},
    {"Spotline", "GetElementData", &GetElementData, 9},
    {"Spotline", "UpdateKIV", &UpdateKIV, 18},
    {"Spotline", "ConstructKIV", &ConstructKIV, 19},
    {"Spotline", "GetLutPseudo", &GetLutPseudo, 20},
    {"Spotline", "GetLutHeat", &GetLutHeat, 21},
    {"Spotline", "ScaleDIBToWindow", &ScaleDIBToWindow, 22},
    {"Spotline", "GetRGBColor", &GetRGBColor, 23},
    {"Spotline", "OpenParSession", &OpenParSession, 24},
    {"Spotline", "CloseParSession", &CloseParSession, 25},
    {"Spotline", "SelectPar", &SelectPar, 26},
    {"Spotline", "PDCGetConnection", &PDCGetConnection, 28},
    {"Spotline", "PrepareElementStmt", &PrepareElementStmt, 29},
    {"Spotline", "CloseElementStmt", &CloseElementStmt, 30},
    {"Spotline", "GetNumParElements", &GetNumParElements, 32},
    {"Spotline", "GetNPlates", &GetNPlates, 33},
    {"Spotline", "ReadPixFile_2", &ReadPixFile_2, 36},
    {"Spotline", "GetHandleStmt", &GetHandleStmt, 37},
    {"Spotline", "SetBulkState", &SetBulkState, 38},
    {"Spotline", "GetBulkState", &GetBulkState, 39},
    {"Spotline", "ClampElementValues", &ClampElementValues},
};

const DataRegistration kData[] = {
    {"elements", DataExport(&elements)},
    {"gPlates", DataExport(&gPlates)},
};

}  // namespace
}  // namespace spotline
