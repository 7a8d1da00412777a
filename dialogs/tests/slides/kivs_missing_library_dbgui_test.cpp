// The slides dialog's analysis buttons where the element display and graph
// libraries are not installed. Both are built beside the tests, so their
// absence is stood for by empty modules of their names: they have no entries
// at all, and the real libraries, which this program never loads, cannot be
// made to miss one.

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

// Registered before any look-up, so the modules are found without loading a file.
const bool kEmptyLibraries = [] {
  platform::RegisterExport("Image", "", nullptr);
  platform::RegisterExport("Plotwell", "", nullptr);
  return true;
}();

using Kivs = slides_test::SlidesWindow;

TEST_F(Kivs, TheAnalysisButtonsOfMissingLibrariesSaySo) {
  ASSERT_TRUE(kEmptyLibraries);
  for (const char* module : {"Image", "Plotwell"}) {
    ASSERT_NE(platform::LoadLibrary(module), nullptr) << module;
    EXPECT_EQ(platform::GetProcAddress(platform::LoadLibrary(module), "InitializeElementDisplay"), nullptr);
  }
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
    arrabel::testing::ClickOn(d, c.button);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "KIVs");
    EXPECT_EQ(GetOpenDlgCount(), 1);
    // The button is usable again.
    EXPECT_TRUE(d.IsItemEnabled(c.button));
  }
}

}  // namespace
