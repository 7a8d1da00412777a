// The uninstall hook, the reader prompt and the window search: the registry
// as the hooks leave it, the boxes they show, what they start, and the X
// server's windows as another program's installer shows them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QIcon>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "install/Pemberlin.h"
#include "install/Veskum.h"
#include "install/readerprep/ReaderPrompt.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using platform::HKEY_LOCAL_MACHINE;

namespace {

constexpr const char* kServerSetup = "SOFTWARE\\Brontel\\Arrabel Server\\Setup";
constexpr const char* kUninstallMessage =
    "The Arrabel Server installation has been marked as removed.\n\nTo prevent accidental data loss, the Arrabel SQL "
    "Server\ndatabases remain on your system.\nThe databases can be removed manually using SQL Enterprise "
    "Manager.\n\nAfter dropping all of the Arrabel databases,\nyou will be able to remove the Arrabel Server "
    "directory.";

bool KeyExists(const char* path) {
  platform::HKEY key;
  return platform::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, platform::KEY_READ, &key) == 0;
}

TEST(UninstallHook, MarksTheServerRemovedAndSaysTheDatabasesStay) {
  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
  EXPECT_EQ(veskum::UninstInitialize(nullptr, 0, 0), 1);
  for (bool keyPresent : {true, false}) {
    SCOPED_TRACE(keyPresent);
    platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
    if (keyPresent) {
      platform::HKEY key;
      ASSERT_EQ(platform::RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSetup, 0, platform::KEY_ALL_ACCESS, &key), 0);
    }
    BoxScript boxes;
    boxes.Expect("has been marked as removed");
    EXPECT_EQ(veskum::UninstUnInitialize(nullptr, 0, 0), keyPresent ? 0 : 2);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kUninstallMessage);
    EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel Uninstall");
    EXPECT_EQ(boxes.Shown()[0].style & 0xF, platform::MB_OK);
    if (keyPresent) {
      platform::HKEY key;
      ASSERT_EQ(platform::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServerSetup, 0, platform::KEY_READ, &key), 0);
      std::string status;
      EXPECT_EQ(platform::RegQueryStringValue(key, "SetupStatus", &status), 0);
      EXPECT_EQ(status, "Removed");
    } else {
      EXPECT_FALSE(KeyExists(kServerSetup));  // never created
    }
  }
}

// A set-up folder whose reader installer records that it was started.
class ReaderPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
    folder_ = platform::TempDirectory() / ("client setup " + std::to_string(++serial_));
    fs::create_directories(folder_);
    const fs::path installer = folder_ / "AcrobatReader.exe";
    // Written whole, then renamed, so that the test never reads half a record.
    std::ofstream(installer) << "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$0\" > \"$d/launching\" && mv \"$d/launching\" "
                                "\"$d/launched\"\n";
    fs::permissions(installer, fs::perms::owner_all);
  }
  void SetSetupPath(const std::string& path) {
    platform::HKEY key;
    ASSERT_EQ(platform::RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                                       platform::KEY_ALL_ACCESS, &key),
              0);
    platform::RegSetStringValue(key, "SetupPath", path);
  }
  // Runs the prompt and presses the button once it shows.
  int Answer(int button, readerprep::CReaderprepDlg& dialog) {
    bool shot = false;
    QTimer::singleShot(0, &dialog, [&] {
      if (!shot) arrabel::testing::SaveScreenshot(dialog, "reader_prompt");
      shot = true;
      shownIcon = dialog.windowIcon();
      arrabel::testing::ClickOn(dialog, button);
    });
    return dialog.DoModal();
  }
  bool Launched() {
    return arrabel::testing::PumpUntil([&] { return fs::exists(folder_ / "launched"); }, std::chrono::seconds(5));
  }
  fs::path folder_;
  QIcon shownIcon;  // the window's icon while the prompt shows
  static inline int serial_ = 0;
};

TEST_F(ReaderPrompt, YesStartsTheInstallerOfTheSetupFolder) {
  SetSetupPath(folder_.string());
  readerprep::CReaderprepDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(Answer(platform::IDOK, dialog), platform::IDOK);
  EXPECT_EQ(dialog.Title(), "Arrabel Report Viewer Install");
  EXPECT_FALSE(shownIcon.isNull());
  EXPECT_TRUE(shownIcon.availableSizes().contains(QSize(32, 32)));
  EXPECT_TRUE(shownIcon.availableSizes().contains(QSize(16, 16)));
  EXPECT_EQ(dialog.ItemText(platform::IDOK), "&Yes");
  EXPECT_EQ(dialog.ItemText(platform::IDCANCEL), "&No");
  EXPECT_EQ(dialog.SetupFolder(), folder_.string());
  ASSERT_TRUE(Launched());
  std::ifstream in(folder_ / "launched");
  std::string started;
  std::getline(in, started);
  EXPECT_EQ(fs::path(started), folder_ / "AcrobatReader.exe");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(ReaderPrompt, NoStartsNothing) {
  SetSetupPath(folder_.string());
  readerprep::CReaderprepDlg dialog;
  EXPECT_EQ(Answer(platform::IDCANCEL, dialog), platform::IDCANCEL);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(folder_ / "launched"));
}

TEST_F(ReaderPrompt, AFailedStartIsReportedAndNothingElseRuns) {
  const struct {
    const char* what;
    bool setPath;
    std::string path;
  } cases[] = {{"no SetupPath", false, ""},
               {"no installer in the folder", true, (folder_ / "empty").string()},
               {"an installer that other users may change", true, (folder_ / "shared").string()}};
  fs::create_directories(folder_ / "empty");
  fs::create_directories(folder_ / "shared");
  fs::copy_file(folder_ / "AcrobatReader.exe", folder_ / "shared" / "AcrobatReader.exe");
  fs::permissions(folder_ / "shared", fs::perms::all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
    if (c.setPath) SetSetupPath(c.path);
    // The root folder must not be where an installer is looked for.
    readerprep::CReaderprepDlg dialog;
    BoxScript boxes;
    boxes.Expect("Arrabel Report Viewer Install failed to launch Adobe Acrobat Reader.");
    EXPECT_EQ(Answer(platform::IDOK, dialog), platform::IDOK);
    EXPECT_EQ(dialog.SetupFolder(), c.path);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(folder_ / "launched"));
  EXPECT_FALSE(fs::exists(folder_ / "shared" / "launched"));
}

// A private X server with one top-level window of another program.
class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A display whose lock another server (or one killed earlier) still holds
    // would make this server refuse to start while the old socket answers
    // nothing, so only free numbers are tried, and the server is ready once a
    // client can connect. It must not reset when its last client leaves: a
    // connection made during the reset is refused.
    display_ = 90 + static_cast<int>(::getpid() % 500);
    for (int tries = 0; tries < 500 && fs::exists("/tmp/.X" + std::to_string(display_) + "-lock"); ++tries)
      display_ = 90 + (display_ - 90 + 1) % 500;
    const std::string name = ":" + std::to_string(display_);
    server_ = platform::Process::Start({"Xvfb", name, "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(server_.IsValid());
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
      xcb_connection_t* probe = xcb_connect(name.c_str(), nullptr);
      ready = !xcb_connection_has_error(probe);
      xcb_disconnect(probe);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ready) << "Xvfb " << name << " did not accept a connection";
    const char* old = std::getenv("DISPLAY");
    oldDisplay_ = old ? old : "";
    setenv("DISPLAY", name.c_str(), 1);
  }
  void TearDown() override {
    if (c_) xcb_disconnect(c_);
    if (oldDisplay_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    // A gentle end lets the server remove its lock and socket.
    server_.Terminate();
    if (server_.Wait(5000) != platform::WAIT_OBJECT_0) {
      server_.Terminate(true);
      server_.Wait(5000);
    }
  }
  void ShowWindow(const std::string& title) {
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_map_window(c_, w);
    xcb_flush(c_);
  }
  int display_ = 0;
  platform::Process server_;
  std::string oldDisplay_;
  xcb_connection_t* c_ = nullptr;
};

TEST_F(XServer, FindWindowLikeLooksForThePartOfAnyTopLevelTitleIgnoringCase) {
  EXPECT_EQ(pemberlin::FindWindowLike("Desktop Engine", 0), 0);
  ShowWindow("MICROSOFT SQL Server Desktop Engine SETUP");
  const struct {
    const char* text;
    int found;
  } cases[] = {{"desktop engine", 1}, {"Microsoft SQL", 1}, {"setup", 1}, {"", 1}, {"Oracle", 0}, {"engines", 0}};
  for (const auto& c : cases) EXPECT_EQ(pemberlin::FindWindowLike(c.text, 0), c.found) << c.text;
  // No X server to ask: nothing is found.
  setenv("DISPLAY", ":4999", 1);
  EXPECT_EQ(pemberlin::FindWindowLike("setup", 0), 0);
}

}  // namespace
