#pragma once
// Harness helpers for tests of windows (run under Qt's offscreen platform).

#include <filesystem>
#include <string>

class QWidget;

namespace arrabel::testing {

// Renders a widget to a PNG file in the build tree's test-output folder and
// returns the path, so that a person can look at what the test saw.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name);

}  // namespace arrabel::testing
