// The main of every test program. With ARRABEL_TEST_DB the program gets a
// database of its own; with ARRABEL_TEST_GUI it runs under Qt's offscreen
// platform. Every program answers message boxes and file choosers through
// the responders.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Paths.h"
#include "testing/Testing.h"

#if ARRABEL_TEST_GUI
#include <QApplication>

#include "platform/ui/UiServices.h"
#endif

namespace {

#if ARRABEL_TEST_DB
class DatabaseEnvironment : public ::testing::Environment {
 public:
  explicit DatabaseEnvironment(std::string program) : program_(std::move(program)) {}
  void SetUp() override { arrabel::testing::SetUpDatabase(program_); }
  void TearDown() override { arrabel::testing::TearDownDatabase(); }

 private:
  std::string program_;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // Tests never touch the user's own installation.
  if (!std::getenv("ARRABEL_TEST_KEEP_ROOT")) {
    setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  }
#if ARRABEL_TEST_GUI
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The offscreen screen is 800 x 600 unless told; the windows are made for
  // the smallest screen of the users' desktops, 1024 x 768, and a window that
  // fills a smaller one leaves controls beyond its edge.
  if (std::string(std::getenv("QT_QPA_PLATFORM")) == "offscreen") {
    const std::filesystem::path config = platform::TempDirectory() / "offscreen-screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                          << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  }
  QApplication app(argc, argv);
  // The program's own start: locale, message pump, wait cursor; the boxes
  // and choosers are then answered by the responders below.
  platform::ui::InitializeGui();
#endif
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::InstallChooserResponder();
  ::testing::InitGoogleTest(&argc, argv);
#if ARRABEL_TEST_DB
  ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment(argv[0]));
#endif
  return RUN_ALL_TESTS();
}
