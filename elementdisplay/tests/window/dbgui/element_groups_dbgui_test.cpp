// The group dialogs of the element display and its options dialog.

#include <QTimer>

#include "WindowFixture.h"
#include "elementdisplay/image/Groups.h"
#include "elementdisplay/image/Options.h"
#include "testing/TestingUi.h"

namespace {

using namespace windowtest;

class ElementGroups : public WindowTest {
 protected:
  void SelectGenes(image::CElementDisplayDlg* w, int last) {
    QTest::mouseClick(w->ScreenRow(0).cells[1], Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseClick(w->ScreenRow(last).cells[1], Qt::LeftButton, Qt::ShiftModifier);
    w->CollectSelection(w->selections[1], image::kKindGenes);
  }
  // Runs the dialog modally, applying once for each name (none: once as it stands).
  template <class Dlg>
  void Run(Dlg& dlg, std::vector<std::string> names) {
    QTimer::singleShot(0, [&dlg, names] {
      if (names.empty()) dlg.Apply();
      for (const std::string& n : names) {
        arrabel::testing::TypeOver(dlg, 1028, n);
        dlg.Apply();
      }
      dlg.EndDialog(platform::IDCANCEL);
    });
    dlg.DoModal();
  }
};
class DisplayOptions : public WindowTest {};

TEST_F(ElementGroups, AddingFiveGenesOfWhichTwoAreMembersInsertsThree) {
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 6880; DELETE FROM Cust01.tblGeneGroup WHERE NumericID"
      " = 6880; INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (6880, 'Mine', 7, 0);"
      "INSERT INTO Cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (6880, 7000), (6880, 6999)");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  SelectGenes(w, 4);
  ASSERT_EQ(w->geneIds.size(), 5u);
  image::CAssignGroupDlg dlg("Add To Gene Group", image::kKindGenes, w);
  BoxScript boxes;
  boxes.Expect("3 genes have been added to group Mine.\n2 genes were already in the group.");
  Run(dlg, {});
  EXPECT_EQ(Sql("SELECT string_agg(GeneID::text, ',' ORDER BY GeneID) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID "
                "= 6880"),
            "6996,6997,6998,6999,7000");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupStats WHERE NumericID = 6880"), "1");
}

TEST_F(ElementGroups, ANewGroupKeepsItsQuoteAndACaseOnlyDuplicateIsRefused) {
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID IN (SELECT NumericID FROM Cust01.tblGeneGroup WHERE"
      " upper(Name) = upper('O''Brien set')); DELETE FROM Cust01.tblGeneGroup WHERE upper(Name) = upper('O''Brien "
      "set')");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  SelectGenes(w, 2);
  image::CNewGroupDlg dlg("New Gene Group", image::kKindGenes, w);
  BoxScript boxes;
  boxes.Expect("3 genes have been added to group O'Brien set.")
      .Expect("The group was not created. Group names must be unique.");
  Run(dlg, {"  O'Brien set ", "o'brien SET"});
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroup WHERE upper(Name) = upper('O''Brien set')"), "1");
  const std::string id = Sql("SELECT NumericID FROM Cust01.tblGeneGroup WHERE Name = 'O''Brien set'");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = " + id), "3");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupStats WHERE NumericID = " + id), "1");
  EXPECT_EQ(Sql("SELECT OwnerID, Shared FROM Cust01.tblGeneGroup WHERE NumericID = " + id), "7|0");
  EXPECT_EQ(dlg.GetCount(1028), 1);
}

TEST_F(DisplayOptions, PrintedColumnsAreLinkedAndWrittenAndTimeIsGreyed) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  w->OpenOptions();
  image::CDisplayOptionsDlg* dlg = w->OptionsDialog();
  ASSERT_NE(dlg, nullptr);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(dlg->IsItemChecked(image::CDisplayOptionsDlg::kPrintedIds[i]), 1) << i;
    EXPECT_EQ(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kPrintedIds[i]), i >= 2) << i;
  }
  EXPECT_EQ(dlg->IsItemChecked(image::CDisplayOptionsDlg::kTime), 0);
  EXPECT_FALSE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kTime));
  EXPECT_FALSE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  arrabel::testing::ClickOn(*dlg, 1095);  // Probe 1 Image takes Probe 2 Image along
  EXPECT_EQ(dlg->IsItemChecked(1097), 0);
  arrabel::testing::ClickOn(*dlg, 1095);
  arrabel::testing::ClickOn(*dlg, 1094);  // Probe1 Name alone
  EXPECT_EQ(dlg->IsItemChecked(1100), 1);
  arrabel::testing::ClickOn(*dlg, 1094);
  arrabel::testing::ClickOn(*dlg, 1102);  // Probe1 S/B takes Probe1 A%
  EXPECT_EQ(dlg->IsItemChecked(1103), 0);
  EXPECT_TRUE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  arrabel::testing::ClickOn(*dlg, image::CDisplayOptionsDlg::kStatistics);  // hides the six statistics columns
  arrabel::testing::ClickOn(*dlg, image::CDisplayOptionsDlg::kApply);
  char flags[15] = {};
  ASSERT_EQ(image::PrintingFieldsStatus(flags), 1);
  EXPECT_STREQ(flags, "11111111110011");
  image::LoadPrintedColumns();
  EXPECT_EQ(image::PrintedColumnText(), "11111111110011");
  for (int c = 10; c < 16; ++c) EXPECT_EQ(w->ColumnFlags()[static_cast<std::size_t>(c)], 0);
  EXPECT_EQ(w->ColumnFlags()[2], 0);
  EXPECT_EQ(w->ColumnWindow(10, 0)->width(), 0);
  EXPECT_EQ(w->HorizontalPositions(), 1);
  arrabel::testing::SaveScreenshot(*dlg, "element-display-options");
}

TEST_F(DisplayOptions, CloseHidesTheDialogAndTheCloseBoxDestroysIt) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  w->OpenOptions();
  image::CDisplayOptionsDlg* dlg = w->OptionsDialog();
  ASSERT_NE(dlg, nullptr);
  arrabel::testing::ClickOn(*dlg, image::CDisplayOptionsDlg::kGene);  // a change not applied
  arrabel::testing::ClickOn(*dlg, platform::IDCANCEL);
  EXPECT_TRUE(dlg->IsWindow());
  EXPECT_FALSE(dlg->isVisible());
  w->OpenOptions();
  EXPECT_EQ(w->OptionsDialog(), dlg);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->IsItemChecked(image::CDisplayOptionsDlg::kGene), 0);  // as it was left
  EXPECT_TRUE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  // The close box: the window goes; the next Options shows a new one from the window's state.
  platform::ui::SendMessage(dlg, platform::ui::WM_CLOSE);
  EXPECT_FALSE(dlg->IsWindow());
  w->OpenOptions();
  image::CDisplayOptionsDlg* again = w->OptionsDialog();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsWindow());
  EXPECT_TRUE(again->isVisible());
  EXPECT_EQ(again->IsItemChecked(image::CDisplayOptionsDlg::kGene), 1);
  EXPECT_FALSE(again->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
}

TEST_F(DisplayOptions, TheColourAloneRunsNoQueryAndAFailedUpdateKeepsTheRows) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  const long reads = w->Pager().PageReads();
  w->ApplyDisplayOptions(1, 0, 1, 0);
  EXPECT_EQ(w->Displayed().colorIndex, 0);
  EXPECT_EQ(w->Legend(3)->flag, 0);
  EXPECT_EQ(w->Pager().PageReads(), reads);
  // Raw values run the query again.
  w->ApplyDisplayOptions(0, 0, 1, 0);
  EXPECT_EQ(Cell(w, 0, 0), "+50.0");
  EXPECT_EQ(Cell(w, 0, 10), "2100");
  image::InitializeElementDisplay("KIV.NoSuchColumn = 1", 2, 0, 0);
  {
    BoxScript boxes;
    boxes.Expect("Element Query Failed.");
    EXPECT_EQ(w->Update(), 0);
  }
  EXPECT_EQ(w->RowCountShown(), 100);
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (100)");
  EXPECT_EQ(image::ThePendingQuery().condition, w->Displayed().condition);
}

}  // namespace
