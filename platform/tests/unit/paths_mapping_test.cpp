/*
 * Checks how Windows-form paths turn into POSIX paths and where the private runtime folder lies.
 * MapPath translates by drive and share roots kept in the registry, while FindPathNoCase and
 * ResolvePath also look at the disk to find the stored spelling of names. The runtime folder
 * depends on ARRABEL_ROOT and XDG_RUNTIME_DIR, so those tests change the environment and restore
 * it at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

namespace fs = std::filesystem;
using namespace platform;

TEST(PathMapping, WindowsPathsBecomePosixPathsBelowTheirRoots) {
  fs::path root = ArrabelRoot();
  HKEY roots;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0, KEY_ALL_ACCESS, &roots),
            ERROR_SUCCESS);
  // The value name is a drive or a share and its text is the folder that stands for it. Lookups
  // ignore case: d: and \\kivserver\DATA below still match.
  ASSERT_EQ(RegSetStringValue(roots, "D:", "/srv/lab"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetStringValue(roots, "\\\\KIVServer\\Data", "/mnt/kivdata"), ERROR_SUCCESS);
  struct Case {
    const char* in;
    fs::path out;
  } cases[] = {
      {"d:\\Scans\\KIV001.tif", "/srv/lab/Scans/KIV001.tif"},
      {"D:/Scans//x\\.\\y.tif", "/srv/lab/Scans/x/y.tif"},
      {"D:\\..\\..\\etc\\passwd", "/srv/lab/etc/passwd"},  // never above the drive's root
      {"D:", "/srv/lab"},
      {"C:\\Program Files\\Arrabel\\Arrabel.ini", root / "drives/c/Program Files/Arrabel/Arrabel.ini"},
      {"\\\\kivserver\\DATA\\Cust01\\SCAN\\", "/mnt/kivdata/Cust01/SCAN"},
      {"\\\\Other\\Share\\a.txt", root / "shares/other/share/a.txt"},
      {"Logs\\today.log", "Logs/today.log"},
      {"\\tmp\\x.log", "/tmp/x.log"},
      {"/usr/share/doc", "/usr/share/doc"},
  };
  // Drives and shares without an entry go below the root, as drives/c or shares/other/share, with
  // the drive, server and share in lower case; the names after them keep their case. Doubled
  // separators, "." and a trailing backslash vanish.
  for (const Case& c : cases) EXPECT_EQ(MapPath(c.in), c.out) << c.in;
  // The roots live in the registry, not in this test, so they would otherwise change the mapping
  // for later tests.
  RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots");
}

TEST(PathMapping, ExistingNamesAreFoundWithoutRegardToCase) {
  fs::path dir = TempDirectory() / "CaseProbe";
  fs::create_directories(dir / "Cust01" / "SCAN");
  std::ofstream(dir / "Cust01" / "SCAN" / "KIV001.Tif") << "x";

  EXPECT_EQ(FindPathNoCase(dir / "cust01" / "scan" / "kiv001.TIF"), dir / "Cust01" / "SCAN" / "KIV001.Tif");
  EXPECT_EQ(FindPathNoCase(dir / "Cust01"), dir / "Cust01");
  // One missing part makes the whole search fail, although the folders above it match.
  EXPECT_FALSE(FindPathNoCase(dir / "cust01" / "missing.tif"));

  // A new file keeps its name, in the folder as it exists.
  EXPECT_EQ(ResolvePath((dir / "CUST01" / "scan" / "New.tif").string()), dir / "Cust01" / "SCAN" / "New.tif");
  EXPECT_EQ(ResolvePath((dir / "CUST01" / "scan" / "kiv001.tif").string()), dir / "Cust01" / "SCAN" / "KIV001.Tif");
}

TEST(PathMapping, RuntimeFolderIsPrivateAndFollowsTheRoot) {
  fs::path run = RuntimeDirectory();
  ASSERT_FALSE(run.empty());
  struct stat st {};
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  std::string saved = std::getenv("ARRABEL_ROOT");
  setenv("ARRABEL_ROOT", (TempDirectory() / "other-root").c_str(), 1);
  fs::path otherRun = RuntimeDirectory();
  setenv("ARRABEL_ROOT", saved.c_str(), 1);
  // Each root has its own runtime folder, and going back to the first root gives the first folder
  // again.
  EXPECT_NE(otherRun, run);
  EXPECT_EQ(RuntimeDirectory(), run);
}

TEST(PathMapping, ProgramsWithoutADesktopRuntimeFolderGetAPrivateOne) {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = given ? given : "";
  unsetenv("XDG_RUNTIME_DIR");
  // Taken while the variable is unset, to compare with the folder found once it is provided.
  const fs::path run = RuntimeDirectory();

  ProvideRuntimeDirectory();
  const char* provided = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(provided, nullptr);
  struct stat st {};
  ASSERT_EQ(stat(provided, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  // A program that was given it meets one that was not in the same folder.
  EXPECT_EQ(RuntimeDirectory(), run);

  // A desktop's folder is kept as it is.
  const fs::path desktop = TempDirectory() / "desktop-runtime";
  fs::create_directories(desktop);
  setenv("XDG_RUNTIME_DIR", desktop.c_str(), 1);
  ProvideRuntimeDirectory();
  EXPECT_EQ(fs::path(std::getenv("XDG_RUNTIME_DIR")), desktop);

  // An unset variable differs from an empty one, so it is removed again rather than set to the
  // saved text.
  if (given)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}
