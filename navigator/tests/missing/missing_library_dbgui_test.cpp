// A command whose library is not installed says so. Every library is built
// beside the tests, so an installation without the hierarchy library is
// stood for by an empty module of that name: it has no entries at all, and
// the real library, which this program never loads, cannot be made to miss one.

#include "../dbgui/NavigatorFixture.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navtest;
using arrabel::testing::BoxScript;

namespace {

// Registered before any look-up, so the module is found without loading a file.
const bool kEmptyHierarchy = [] {
  platform::RegisterExport("hierarchy", "", nullptr);
  return true;
}();

TEST_F(NavigatorTest, TheHierarchyCommandsOfAMissingLibrarySaySo) {
  ASSERT_TRUE(kEmptyHierarchy);
  ASSERT_NE(platform::LoadLibrary("hierarchy"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(platform::LoadLibrary("hierarchy"), "ObjectTreeDialog"), nullptr);
  Open();
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"Hierarchy", "Projects"}, "ObjectTreeDialog is not installed (module hierarchy)."},
      {{"Hierarchy", "Gene Function"}, "HierarchyDialog is not installed (module hierarchy)."},
  };
  for (const auto& [path, message] : rows) {
    SCOPED_TRACE(path.back());
    BoxScript boxes;
    boxes.Expect(message);
    ChooseInTreeMenu(Item(path), path.back() == "Projects" ? "Project Hierarchy &Info..." : "Gene Hierarchy &Info...");
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
}

}  // namespace
