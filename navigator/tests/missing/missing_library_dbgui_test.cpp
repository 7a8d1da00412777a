// A command whose library is not installed says so. The program runs on an
// installation that holds every library of the build but the hierarchy's.

#include "../dbgui/NavigatorFixture.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navtest;
using arrabel::testing::BoxScript;

namespace {

TEST_F(NavigatorTest, TheHierarchyCommandsOfAMissingLibrarySaySo) {
  ASSERT_EQ(platform::LoadLibrary("hierarchy"), nullptr);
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
