#include "testing/TestingUi.h"

#include <QPixmap>
#include <QWidget>
#include <cstdlib>

namespace arrabel::testing {

std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::path dir = ARRABEL_DEFAULT_BINARY_DIR;
  if (const char* b = std::getenv("ARRABEL_BINARY_DIR"); b && *b) dir = b;
  dir /= "test-output";
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / (name + ".png");
  widget.grab().save(QString::fromStdString(file.string()), "PNG");
  return file;
}

}  // namespace arrabel::testing
