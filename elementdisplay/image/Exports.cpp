// The library's exports in the platform's export table, by name and by the
// ordinals that callers of the original knew. Loading the library does
// nothing else.

#include "platform/core/Exports.h"
#include "elementdisplay/Image.h"

namespace image {
namespace {

const platform::ExportRegistration kExports[] = {
    {"Image", "PassHandle", &PassHandle, 1},
    {"Image", "PassElemGraphics", &PassElemGraphics, 4},
    {"Image", "PassElemPictures", &PassElemPictures, 5},
    {"Image", "SetLoginInfo", &SetLoginInfo, 6},
    {"Image", "PassProbe1PictureInfo", &PassProbe1PictureInfo, 7},
    {"Image", "PassProbe2PictureInfo", &PassProbe2PictureInfo, 8},
    {"Image", "GetTableMask", &GetTableMask, 9},
    {"Image", "OptimizeQueryBStr", &OptimizeQueryBStr, 10},
    {"Image", "EstablishCallback", &EstablishCallback, 12},
    {"Image", "GetSortOrderStrings", &GetSortOrderStrings, 16},
    {"Image", "InitializeElementDisplay", &InitializeElementDisplay, 17},
    {"Image", "OptimizeQuery", &OptimizeQuery, 22},
    {"Image", "OptimizeElementDisplayQuery", &OptimizeElementDisplayQuery, 23},
    {"Image", "ElementSetToTempTable", &ElementSetToTempTable, 24},
    {"Image", "ShowElementDisplay", &ShowElementDisplay, 2},
    {"Image", "PlateReport", &PlateReport, 3},
    {"Image", "GetPlateReportInfo", &GetPlateReportInfo, 13},
    {"Image", "BrowseWeb", &BrowseWeb, 14},
    {"Image", "GetWebLinkURL", &GetWebLinkURL, 19},
    {"Image", "DeleteWebBrowser", &DeleteWebBrowser, 20},
    {"Image", "PrintingFieldsStatus", &PrintingFieldsStatus, 21},
    {"Image", "LocationDialog", &LocationDialog, 25},
};

}  // namespace
}  // namespace image
