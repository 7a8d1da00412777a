// The clone sources dialogs, the gene group web link choice and the gene
// cluster export options, driven offscreen against the test database.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using genes_test::Sql;
using panelry::CCloneSourcesDlg;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;

class GeneChoices : public genes_test::GenesDb {};

// A click on the source's row of the list.
bool ClickSource(CCloneSourcesDlg& d, int row) {
  // Callers pass a row found in Sources(), so the grid has to show its rows in that same order.
  // Column 1 is the name.
  return arrabel::testing::ClickCell(*d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_CLONESRC_GRID), row, 1);
}

// The Close button; a window with changes first asks to save them, answered No.
void CloseSources(CCloneSourcesDlg& d) {
  // The script has to exist while the click is handled, since the question comes up during it.
  // IsModified is read beforehand, so an untouched window expects no question and the helper
  // serves both situations.
  BoxScript boxes;
  if (d.IsModified()) boxes.Expect("Would you like to save the changes?", platform::IDNO);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
}

// The row of the clone source list holding the name.
int RowOf(CCloneSourcesDlg& d, const std::string& name) {
  // Compares column 1 exactly, including case, and returns the first match. The -1 for an absent
  // name also serves tests as proof that a source has left the list.
  for (int row = 0; row < d.Sources().NumRows(); ++row)
    if (d.Sources().Get(row, 1) == name) return row;
  return -1;
}

// Each case resets source 4, opens a new dialog, types a name, applies it and then checks three
// places: the window's modified state, its list and the stored row.
TEST_F(GeneChoices, CloneSourcesAreRenamedUnderTheCaseRules) {
  struct Case {
    const char* typed;
    const char* refusal;  // null: accepted
    const char* stored;   // the name of source 4 afterwards
  };
  // "image" collides with the fixture's source 3, "IMAGE", so uniqueness ignores case, while
  // "OTHER" collides only with the source's own name and passes. Two blanks count as no name. The
  // apostrophe in the last case must survive the way into the SQL statement unchanged.
  const Case cases[] = {
      {"OTHER", nullptr, "Other"},  // only the case differs: nothing is written
      {"image", "Clone source names must be unique.", "Other"},
      {"  ", "Please enter a valid clone source name.", "Other"},
      {"Ot'her lab", nullptr, "Ot'her lab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The last case stores a different name, and the dialog looks up its row as "Other", so each
    // round has to start from that name again.
    Sql("UPDATE cust01.tblCloneSource SET Name = 'Other' WHERE NumericID = 4");
    BoxScript boxes;
    if (c.refusal) boxes.Expect(c.refusal);
    CCloneSourcesDlg d;
    RunModal(d, [&](Dialog&) {
      ASSERT_TRUE(ClickSource(d, RowOf(d, "Other")));
      ASSERT_EQ(d.CurrentId(), "4");
      ASSERT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_CLONESRC_NAME, c.typed));
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_CLONESRC_APPLY));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CLONESRC_APPLY));
      // A refused name stays in the field as a pending edit, which makes CloseSources expect the
      // save question. An accepted one leaves nothing pending, even for "OTHER", where nothing was
      // written.
      EXPECT_EQ(d.IsModified(), c.refusal != nullptr);
      if (!c.refusal) {
        // Looks the row up by the stored spelling, so for "OTHER" the list must still show
        // "Other". Column 0 holds the id.
        EXPECT_EQ(d.Sources().Get(RowOf(d, c.stored), 0), "4");
      }
      CloseSources(d);
    });
    // Read after the dialog has closed, so it also covers the No to the save question: refused
    // text must not be written on the way out.
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblCloneSource WHERE NumericID = 4"), c.stored);
  }
}

// Runs two dialogs over the same rows: the first as user 7, the second after the library has been
// configured for user 1. The built-in source is the one with the negative id, -2.
TEST_F(GeneChoices, ABuiltInSourceIsReadOnlyExceptForUserOneAndAUsedSourceListsItsGenes) {
  CCloneSourcesDlg d;
  std::string listed;
  RunModal(d, [&](Dialog&) {
    arrabel::testing::SaveScreenshot(d, "clone_sources");
    ASSERT_TRUE(ClickSource(d, RowOf(d, "Builtin")));
    // A read-only source offers no Delete.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_CLONESRC_DELETE));
    ASSERT_TRUE(ClickSource(d, RowOf(d, "IMAGE")));
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_CLONESRC_DELETE));
    // The handler has to be in place before Delete is clicked, because the list of genes opens
    // modally inside that click.
    OnNextModal(
        [&](Dialog& list) {
          auto* grid = list.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_DELETE_OBJECT_LIST);
          // Copied to a string outside the lambda, since the list window is gone when the result
          // is checked. Both fixture genes, 50 and 51, have CloneSrcID 3, which is "IMAGE".
          listed = grid->CellText(0, 1) + "," + grid->CellText(1, 1);
          // The refusal offers only its Close button.
          EXPECT_TRUE(arrabel::testing::ClickOn(list, platform::IDOK));
        },
        &d);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CLONESRC_DELETE));
    CloseSources(d);
  });
  EXPECT_EQ(listed, "Actin,Myosin");
  // All three fixture sources, 3, 4 and -2, are still stored: the refused delete removed nothing.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblCloneSource"), "3");

  // User 1 may delete the built-in source.
  ASSERT_EQ(ConfigureDialogs("Cust01", "01", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 1, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            1);
  // SetUp grants rights to user 7 only, so user 1 needs the write right 7501 here. SetUp does not
  // clear user 1's rows either, so on a second run the row may already exist and the insert has to
  // tolerate that.
  Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (1, 7501) ON CONFLICT DO NOTHING");
  CCloneSourcesDlg admin;
  BoxScript boxes;
  boxes.Expect("Are you sure you would like to delete the current clone source", platform::IDYES);
  RunModal(admin, [&](Dialog&) {
    ASSERT_TRUE(ClickSource(admin, RowOf(admin, "Builtin")));
    EXPECT_TRUE(admin.IsItemEnabled(panelry::IDC_CLONESRC_DELETE));
    EXPECT_TRUE(arrabel::testing::ClickOn(admin, panelry::IDC_CLONESRC_DELETE));
    // Checked while the window is still open: the row must leave the list at once, not only when
    // the dialog is next opened.
    EXPECT_EQ(RowOf(admin, "Builtin"), -1);
    CloseSources(admin);
  });
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblCloneSource WHERE NumericID = -2"), "0");
}

// A delete whose connection fails stops at the connection's own message;
// the source stays listed and stored.
TEST_F(GeneChoices, ADeleteWithoutAConnectionSaysSoAndKeepsTheSource) {
  CCloneSourcesDlg d;
  bool listed = false;
  std::vector<arrabel::testing::ShownBox> shown;
  RunModal(d, [&](Dialog&) {
    const int row = RowOf(d, "Other");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(arrabel::testing::ClickCell(*d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_CLONESRC_GRID), row, 1));
    ASSERT_EQ(d.CurrentId(), "4");
    // The server goes out of reach: the library's connect string names no server.
    ASSERT_EQ(ConfigureDialogs("Cust01", "01", "/data/cust01", "No Such Data Source", 1, 7, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              1);
    {
      // Boxes are expected in this order: the question answered Yes, then the connection error.
      // That puts the error at index 1 of the list checked at the end.
      BoxScript boxes;
      boxes.Expect("Are you sure you would like to delete the current clone source", platform::IDYES)
          .Expect("Error Opening Database Connection.\nContact your site administrator.");
      arrabel::testing::ClickOn(d, panelry::IDC_CLONESRC_DELETE);
      // Taken while the script still exists; the checks on it run after the dialog has closed.
      shown = boxes.Shown();
    }
    // Recorded before the connection is restored, so it shows the list as the failed delete left
    // it.
    listed = RowOf(d, "Other") >= 0;
    // The working configuration comes back before the window closes, so that closing does not run
    // against the unreachable data source.
    Configure();
    arrabel::testing::PressKey(d, Qt::Key_Escape);
  });
  EXPECT_TRUE(listed);
  // Fatal on a mismatch, because the next line indexes the second box.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Error Opening Database Connection.\nContact your site administrator.");
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblCloneSource WHERE NumericID = 4"), "Other");
}

// Runs the same prompt twice, once with a free id and once with the next id taken, and compares
// the list, the current source and the stored rows.
TEST_F(GeneChoices, NewAddsTheStoredSourceAndAFailedCreationAddsNoRow) {
  struct Case {
    bool counterWorks;
    const char* box;
  };
  // With NumCloneSources at 10 the next source gets id 11. The second case puts a row "Taken"
  // under 11 beforehand, so the insert collides; the delete of ids above 4 removes the 11 that the
  // first case created.
  for (const Case c : {Case{true, nullptr}, Case{false, "Database error while creating the clone source."}}) {
    SCOPED_TRACE(c.counterWorks);
    // A row already holding the next id makes the creation fail.
    Sql("DELETE FROM cust01.tblCloneSource WHERE NumericID > 4; UPDATE cust01.tblMaxValues SET NumCloneSources = 10;" +
        std::string(c.counterWorks ? "" : "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (11, 'Taken')"));
    BoxScript boxes;
    // The first box answers "other", which matches the stored "Other" without regard to case, and
    // the second answers three blanks. The creation error follows only when id 11 is taken.
    boxes.Expect("A Clone Source with the same name already exists in database").Expect("Name was not specified.");
    if (c.box) boxes.Expect(c.box);
    CCloneSourcesDlg d;
    RunModal(d, [&](Dialog&) {
      // Counted after the dialog has loaded, so in the second case the row "Taken" is already
      // included and an increase could come only from the new source.
      const int before = d.Sources().NumRows();
      OnNextModal(
          [&](Dialog& prompt) {
            EXPECT_TRUE(arrabel::testing::TypeOver(prompt, panelry::IDC_NEWCLONESRC_NAME, "other"));
            EXPECT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
            // A refused name is cleared from the field and the prompt stays open, so the next
            // attempt can be typed into the same window.
            EXPECT_EQ(prompt.ItemText(panelry::IDC_NEWCLONESRC_NAME), "");
            EXPECT_TRUE(arrabel::testing::TypeOver(prompt, panelry::IDC_NEWCLONESRC_NAME, "   "));
            EXPECT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
            EXPECT_TRUE(arrabel::testing::TypeOver(prompt, panelry::IDC_NEWCLONESRC_NAME, " Fresh "));
            // If the final click cannot be made, the prompt is rejected so that its modal loop
            // ends and the test does not hang.
            if (!arrabel::testing::ClickOn(prompt, platform::IDOK)) prompt.reject();
          },
          &d);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CLONESRC_NEW));
      EXPECT_EQ(d.Sources().NumRows(), before + (c.counterWorks ? 1 : 0));
      if (c.counterWorks) {
        // The new source becomes the current one without a further click, and " Fresh " has lost
        // its outer blanks.
        EXPECT_EQ(d.CurrentId(), "11");
        EXPECT_EQ(d.ItemText(panelry::IDC_CLONESRC_NAME), "Fresh");
      }
      CloseSources(d);
    });
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblCloneSource WHERE Name = 'Fresh'"), c.counterWorks ? "1" : "0");
  }
}

TEST_F(GeneChoices, TheWebLinksAreListedByTypeThenNameAndTheChosenOneIsGiven) {
  panelry::CGeneGroupWebLinkDlg d;
  RunModal(d, [&](Dialog&) {
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GGWEBLINK_LINK);
    // The fixture inserts UniProt first, as link 11, so the order checked below is the dialog's
    // own and not the order of insertion. Ensembl and GenBank have link type 1, UniProt has type
    // 2.
    ASSERT_EQ(combo->GetRows(), 3);
    EXPECT_EQ(combo->CellText(0, 2) + "," + combo->CellText(1, 2) + "," + combo->CellText(2, 2),
              "Ensembl,GenBank,UniProt");
    // The first row is chosen when the dialog opens: Ensembl, id 13, with its address already
    // shown.
    EXPECT_EQ(d.LinkId(), "13");
    EXPECT_EQ(d.ItemText(panelry::IDC_GGWEBLINK_URL), "http://ensembl/%s");
    EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, 2, 2));
    EXPECT_EQ(combo->GetText(), "UniProt");
    EXPECT_EQ(d.ItemText(panelry::IDC_GGWEBLINK_URL), "http://uniprot/%s");
    arrabel::testing::SaveScreenshot(d, "gene_group_web_link");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  // Asked after the dialog has ended, as a caller would do; the picked third row, UniProt, has id
  // 11.
  EXPECT_EQ(d.LinkId(), "11");
}

TEST_F(GeneChoices, TheClusterExportOpensOnLogTransformAndGivesTheChoiceAfterOk) {
  struct Case {
    int click;  // 0: none
    int end;
    int choice;
  };
  // The first case accepts the opening state, where log transform is checked, and gets 0; the
  // unchanged option gives 2. The third checks the linear option but cancels, so the choice has to
  // stay 0.
  for (const Case c : {Case{0, platform::IDOK, 0}, Case{panelry::IDC_CLUSTER_UNCHANGED, platform::IDOK, 2},
                       Case{panelry::IDC_CLUSTER_LINEAR, platform::IDCANCEL, 0}}) {
    panelry::CGeneClusterExportDlg d;
    const int end = RunModal(d, [&](Dialog&) {
      EXPECT_EQ(d.IsItemChecked(panelry::IDC_CLUSTER_LOG), 1);
      if (c.click) {
        EXPECT_TRUE(arrabel::testing::ClickToCheck(d, c.click));
      }
      if (c.click == panelry::IDC_CLUSTER_UNCHANGED) arrabel::testing::SaveScreenshot(d, "gene_cluster_export");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, c.end));
    });
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(d.Normalization(), c.choice);
  }
}

}  // namespace
