// The query builder where the element display and graph libraries are not
// installed: the program runs on an installation of the build's libraries
// without their two files.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "platform/core/Exports.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CAnalysisDlg;

class QueryBuilderAlone : public slides_test::SlidesWindow {
 protected:
  void TearDown() override {
    // Closing a changed query asks to save it; the test's changes are dropped.
    if (auto* d = dynamic_cast<CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot))) d->EnableSave(false);
    SlidesWindow::TearDown();
  }
};

TEST_F(QueryBuilderAlone, ViewElementsAndGraphSayTheirModuleIsNotInstalled) {
  for (const char* module : {"Image", "Plotwell"}) ASSERT_EQ(platform::LoadLibrary(module), nullptr) << module;
  ASSERT_EQ(AnalysisDialog(nullptr), 1);
  auto* d = dynamic_cast<CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot));
  ASSERT_NE(d, nullptr);
  // No element display, no sort orders to offer.
  EXPECT_EQ(d->Combo(panelry::IDC_ANALYSIS_SORT)->GetRows(), 0);
  // Differential expression above 2.0, entered as a user enters it.
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d->Combo(panelry::IDC_ANALYSIS_CRITERIA), 2, 1));
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d->Combo(panelry::IDC_ANALYSIS_PROPERTY), 0, 1));
  hostrel::CSSDBCombo* operators = d->Combo(panelry::IDC_ANALYSIS_OPERATOR);
  int greater = 0;
  while (greater < operators->GetRows() && operators->CellText(greater, 0) != "is greater than") ++greater;
  ASSERT_TRUE(arrabel::testing::PickComboRow(*operators, greater, 0));
  ASSERT_TRUE(arrabel::testing::TypeOver(*d->Combo(panelry::IDC_ANALYSIS_VALUE)->Edit(), "2.0"));
  ASSERT_TRUE(arrabel::testing::ClickOn(*d, panelry::IDC_ANALYSIS_ADD));
  ASSERT_EQ(d->Grid()->GetRows(), 1);
  const struct {
    int button;
    const char* box;
  } cases[] = {
      {panelry::IDC_ANALYSIS_VIEW, "The element display (module Image) is not installed."},
      {panelry::IDC_ANALYSIS_GRAPH, "The expression graph (module Plotwell) is not installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    BoxScript boxes;
    boxes.Expect(c.box);
    ASSERT_TRUE(arrabel::testing::ClickOn(*d, c.button));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, panelry::kQueryBuilderCaption);
    EXPECT_EQ(GetOpenDlgCount(), 1);
    // The button is usable again.
    EXPECT_TRUE(d->IsItemEnabled(c.button));
  }
}

}  // namespace
