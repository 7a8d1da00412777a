// The slides dialog's analysis buttons where the element display and graph
// libraries are not installed: the program runs on an installation of the
// build's libraries without their two files.

#include <gtest/gtest.h>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;

using Kivs = slides_test::SlidesWindow;

TEST_F(Kivs, TheAnalysisButtonsOfMissingLibrariesSaySo) {
  for (const char* module : {"Image", "Plotwell"}) ASSERT_EQ(platform::LoadLibrary(module), nullptr) << module;
  ASSERT_NE(platform::LoadLibrary("Panelry"), nullptr);
  slides_test::AddElements(3121, 12);
  panelry::CKivsDlg& d = OpenKivs("3121");
  const struct {
    int button;
    const char* box;
  } cases[] = {
      {panelry::IDC_KIVS_VIEWELEMENTS, "The element display is not installed."},
      {panelry::IDC_KIVS_VIEWPLATES, "The plate report is not installed."},
      {panelry::IDC_KIVS_LOCATIONMAP, "The location map is not installed."},
      {panelry::IDC_KIVS_GRAPH, "The expression graph is not installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    BoxScript boxes;
    boxes.Expect(c.box);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, c.button));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "KIVs");
    EXPECT_EQ(GetOpenDlgCount(), 1);
    // The button is usable again.
    EXPECT_TRUE(d.IsItemEnabled(c.button));
  }
}

}  // namespace
