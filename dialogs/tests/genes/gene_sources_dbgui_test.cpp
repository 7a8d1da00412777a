// New Gene and the gene source dialog, driven offscreen against the test
// database: a gene created or refused with what was typed kept, and gene
// sources assigned, un-assigned, refused for deletion while used, saved
// under unique names and imported from a ".src" file.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/Genes.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using genes_test::Sql;
using panelry::CGeneSourceDlg;
using panelry::CNewGeneDlg;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using arrabel::testing::TypeIntoCell;
using platform::ui::Dialog;

// The tests run two dialogs inside RunModal callbacks that type, pick and click, then compare the
// end code, the dialog's results and the tables. CNewGeneDlg takes its starting name from a
// CGeneData record and hands the new gene's id back through NewId and that record. CGeneSourceDlg
// is opened with a gene id and a source id, either of which may be empty, and reports the outcome
// in AssignedId. Expected boxes, file choosers and nested dialogs have to be registered before the
// click that brings them up.
class GeneSources : public genes_test::GenesDb {};

// The row picked where its name shows: the clone source list of New Gene
// shows names in its first column, the source dialog's in its second.
void ChooseRow(hostrel::CSSDBCombo* combo, int row, int nameColumn = 1) {
  ASSERT_TRUE(arrabel::testing::PickComboRow(*combo, row, nameColumn));
}

// Three refusals come before the one accepted gene, each with a single thing wrong. The accepted
// gene still gets id 61, so the refused attempts have used up no number.
TEST_F(GeneSources, NewGeneRefusesANameOrACloneThatExistsAndKeepsWhatWasTyped) {
  struct Case {
    const char* name;
    const char* cloneId;
    int cloneRow;  // the clone source list's row; -1 none
    const char* refusal;
  };
  // The list holds the sources as the table gives them: IMAGE (3) first.
  const Case cases[] = {
      {"  ", "C-90", 0, "Gene name cannot be empty."},
      {"Tubulin", "C-50", 0, "A gene with the same CloneID and Clone Source already exists in database."},
      {"Tubulin", "C-90", -1, "Source Name and CloneID are required."},
      {"Tubulin", "C-50", 1, nullptr},  // the same clone id of another source is a new clone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("/") + c.cloneId);
    panelry::CGeneData record;
    // The blanks around the name are deliberate: the dialog is expected to show it trimmed.
    record.SetName(" Tubulin ");
    BoxScript boxes;
    // A null refusal marks the accepted case, for which no box is scripted.
    if (c.refusal) boxes.Expect(c.refusal);
    CNewGeneDlg d(record);
    const int end = RunModal(d, [&](Dialog&) {
      EXPECT_EQ(d.ItemText(panelry::IDC_NEWGENE_NAME), "Tubulin");
      EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_NEWGENE_NAME, c.name));
      EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_NEWGENE_CLONEID, c.cloneId));
      EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_NEWGENE_ACCESSION, "NM_1"));
      auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_NEWGENE_CLONESRC);
      if (c.cloneRow >= 0) ChooseRow(combo, c.cloneRow, 0);
      if (!c.refusal) arrabel::testing::SaveScreenshot(d, "new_gene");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
      if (c.refusal) {
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.ItemText(panelry::IDC_NEWGENE_CLONEID), c.cloneId);
        // Cancel, its question on the typed texts answered No.
        BoxScript question;
        // Whether Cancel asks depends on what the case changed, so the question is scripted only
        // if the dialog counts as modified.
        if (d.IsModified()) question.Expect("Would you like to save your changes?", platform::IDNO);
        // If Cancel cannot be clicked, reject still ends the modal run, so RunModal can return.
        if (!arrabel::testing::ClickOn(d, platform::IDCANCEL)) d.reject();
      }
    });
    EXPECT_EQ(end, c.refusal ? platform::IDCANCEL : platform::IDOK);
    // NewId stays 0 unless a gene was created.
    EXPECT_EQ(d.NewId(), c.refusal ? 0 : 61);
    if (!c.refusal) {
      EXPECT_EQ(record.GetNumericID(), "61");
    }
  }
  // Source id 4 is that of list row 1, picked in the last case; C-50 was refused with row 0,
  // source 3.
  EXPECT_EQ(Sql("SELECT Name || '|' || CloneID || '|' || CloneSrcID || '|' || AccessionNum FROM cust01.tblGene WHERE"
                " NumericID = 61"),
            "Tubulin|C-50|4|NM_1");
}

// A clone id typed alone closes without a question, while typed notes bring one up. Answering No
// still ends in IDCANCEL.
TEST_F(GeneSources, CancelAsksOnlyAfterTheNameOrTextsChanged) {
  for (const int box : {panelry::IDC_NEWGENE_CLONEID, panelry::IDC_NEWGENE_NOTES}) {
    panelry::CGeneData record;
    BoxScript boxes;
    if (box == panelry::IDC_NEWGENE_NOTES) boxes.Expect("Would you like to save your changes?", platform::IDNO);
    CNewGeneDlg d(record);
    EXPECT_EQ(RunModal(d,
                       [&](Dialog&) {
                         EXPECT_TRUE(arrabel::testing::TypeOver(d, box, "typed"));
                         EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                       }),
              platform::IDCANCEL);
    // Counting the boxes shown checks both sides: one question for the notes and none for the
    // clone id.
    EXPECT_EQ(boxes.Shown().size(), box == panelry::IDC_NEWGENE_NOTES ? 1u : 0u);
  }
}

TEST_F(GeneSources, ReturnInNotesStartsANewLineAndCreatesNoGene) {
  panelry::CGeneData record;
  CNewGeneDlg d(record);
  // Text and visibility are copied out of the callback, because they are checked after the dialog
  // has closed.
  std::string notes;
  bool open = false;
  const int end = RunModal(d, [&](Dialog&) {
    // Everything a creation needs, so that a pressed OK would create the gene.
    EXPECT_TRUE(arrabel::testing::TypeInto(d, panelry::IDC_NEWGENE_NAME, "Tubulin"));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, panelry::IDC_NEWGENE_CLONEID, "C-90"));
    ChooseRow(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_NEWGENE_CLONESRC), 0, 0);
    EXPECT_TRUE(arrabel::testing::TypeInto(d, panelry::IDC_NEWGENE_NOTES, "first\nsecond"));
    // Lets events still queued by the typing be handled first, so that a close set off by Return
    // would show in isVisible.
    QApplication::processEvents();
    open = d.isVisible();
    notes = d.ItemText(panelry::IDC_NEWGENE_NOTES);
    BoxScript boxes;
    boxes.Expect("Would you like to save your changes?", platform::IDNO);
    // Cancel is clicked only if the dialog is still there; had Return pressed OK, it would have
    // closed already.
    if (open) arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(end, platform::IDCANCEL);
  // The checks accept both "\n" and "\r\n" as the line break. With "first\r\nsecond", lineEnd is
  // 6, the first part is cut at 5 and the second begins at 7.
  const std::size_t lineEnd = notes.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << notes;
  EXPECT_EQ(notes.substr(0, notes.find_first_of("\r\n")), "first");
  EXPECT_EQ(notes.substr(lineEnd + 1), "second");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene"), "2");
}

TEST_F(GeneSources, ASourceIsAssignedUnassignedAndRefusedForDeletionWhileUsed) {
  // With this source the list has two rows ordered by name, not by id: "Brain lib" (6) is row 0
  // and "Liver lib" (5) row 1.
  Sql("INSERT INTO cust01.tblGeneSource (NumericID, Name) VALUES (6, 'Brain lib')");
  CGeneSourceDlg d("51", "");
  RunModal(d, [&](Dialog&) {
    // The dialog was opened without a source for gene 51, so there is nothing to un-assign yet.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENESRC_UNASSIGN));
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GENESRC_SOURCE);
    ASSERT_EQ(d.Sources().NumRows(), 2);
    ChooseRow(combo, 1);  // "Liver lib" (5)
    EXPECT_EQ(d.SelectedId(), "5");
    EXPECT_EQ(d.Grid()->CellText(2, 2), "Human");
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_GENESRC_ASSIGN));
    arrabel::testing::SaveScreenshot(d, "gene_source");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_ASSIGN));
    // Assign writes to the gene at once, without waiting for the dialog to close.
    EXPECT_EQ(Sql("SELECT SourceID FROM cust01.tblGene WHERE NumericID = 51"), "5");
    // Assign goes off again once the selected source is the one the gene already has.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENESRC_ASSIGN));
    {
      // The inner block ends this script before the next click, so each refusal is matched against
      // a script of its own.
      BoxScript boxes;
      boxes.Expect("This source is being used and cannot be deleted.");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_DELETE));
    }
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_UNASSIGN));
    // Un-assigning stores a NULL, which coalesce turns into a word the test can compare.
    EXPECT_EQ(Sql("SELECT coalesce(SourceID::text, 'NULL') FROM cust01.tblGene WHERE NumericID = 51"), "NULL");
    // Gene 50 still uses it.
    {
      BoxScript boxes;
      boxes.Expect("This source is being used and cannot be deleted.");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_DELETE));
    }
    ChooseRow(combo, 0);  // "Brain lib" (6), used by none
    BoxScript boxes;
    // The first box belongs to the delete. The second comes at closing, because source 5 is then
    // selected while gene 51 has none assigned.
    boxes.Expect("Are you sure you would like to delete the current Source", platform::IDYES)
        .Expect("Would you like to assign the selected Source to the current Gene?", platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_DELETE));
    EXPECT_EQ(d.Sources().NumRows(), 1);
    // After the delete the selection moves to the source that remains.
    EXPECT_EQ(d.SelectedId(), "5");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // Answering No leaves the gene without a source.
  EXPECT_EQ(d.AssignedId(), "");
  EXPECT_EQ(Sql("SELECT string_agg(Name::text, ',') FROM cust01.tblGeneSource"), "Liver lib");
}

// The name check ignores case: "brain LIB" collides with "Brain lib". Going back to the source's
// own name is no collision, so the second save passes.
TEST_F(GeneSources, SavingUnderAnotherSourcesNameIsRefusedAndClosingOffersTheAssignment) {
  Sql("INSERT INTO cust01.tblGeneSource (NumericID, Name) VALUES (6, 'Brain lib')");
  CGeneSourceDlg d("51", "5");
  BoxScript boxes;
  boxes.Expect("Another Source already has this name.")
      .Expect("Would you like to assign the selected Source to the current Gene?", platform::IDNO);
  RunModal(d, [&](Dialog&) {
    EXPECT_EQ(d.SelectedId(), "5");
    ASSERT_TRUE(TypeIntoCell(*d.Grid(), 0, 2, "brain LIB"));
    EXPECT_TRUE(d.IsModified());
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_SAVE));
    // A refused save keeps the change pending, so the name can be corrected and saved again.
    EXPECT_TRUE(d.IsModified());
    ASSERT_TRUE(TypeIntoCell(*d.Grid(), 0, 2, "Liver lib"));
    ASSERT_TRUE(TypeIntoCell(*d.Grid(), 5, 2, "it's liver"));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_SAVE));
    EXPECT_FALSE(d.IsModified());
    // Selecting "Brain lib" while source 5 is assigned is what makes closing ask. The No keeps
    // AssignedId at 5.
    ChooseRow(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GENESRC_SOURCE), 0);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(d.AssignedId(), "5");
  // Only the tissue was edited, so the organism must come through the save unchanged, and the
  // apostrophe must be stored as typed.
  EXPECT_EQ(Sql("SELECT Tissue || '|' || coalesce(Organism, 'NULL') FROM cust01.tblGeneSource WHERE NumericID = 5"),
            "it's liver|Human");
}

TEST_F(GeneSources, ASourceFileIsImportedAndListed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "genes-src-import";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "new.src";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the dialog reads it.
  std::ofstream(file) << "[SOURCES]\nSOURCE1=Kidney lib,K2,Mus musculus,Male\n";
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", file.string());
  // Without a gene there is nothing to assign to, so both assignment buttons stay off while
  // importing still works.
  CGeneSourceDlg d("", "");
  RunModal(d, [&](Dialog&) {
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENESRC_ASSIGN));
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENESRC_UNASSIGN));
    // Registered ahead of the import click because the options dialog opens while that click is
    // still being handled.
    OnNextModal(
        [](Dialog& options) {
          EXPECT_TRUE(arrabel::testing::ClickOn(options, gathrin::CReplaceOptionsDlg::kReplaceAll));
        },
        &d);
    arrabel::testing::ClickOn(d, panelry::IDC_GENESRC_IMPORT);
    // The imported source joins the one already there and, by name, sorts ahead of "Liver lib".
    EXPECT_EQ(d.Sources().NumRows(), 2);
    EXPECT_EQ(d.Sources().Get(0, 1), "Kidney lib");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // An ASSERT, because the checks below index the first entry. Appending "" to the folder gives it
  // a trailing separator, so the comparison holds whether or not the request had one.
  ASSERT_EQ(choosers.Shown().size(), 1u);
  EXPECT_EQ(choosers.Shown()[0].request.filter, "Source File (*.src)|*.src|All Files (*.*)|*.*|");
  // The chooser starts in the folder "Fab" of the configured data root.
  EXPECT_EQ((std::filesystem::path(choosers.Shown()[0].request.initialFolder) / "").lexically_normal(),
            std::filesystem::path("/data/cust01/Fab/"));
  // The values after SOURCE1= land in order in name, secondary id, organism and sex.
  EXPECT_EQ(Sql("SELECT SecondaryID || '|' || Organism || '|' || Sex FROM cust01.tblGeneSource WHERE Name ="
                " 'Kidney lib'"),
            "K2|Mus musculus|Male");
}

}  // namespace
