#pragma once
// The windows of the element details that this library does not hold yet:
// each answers that it is not installed.

namespace image {

void QuickInfoNotInstalled();
void ReportNotInstalled();

}  // namespace image
