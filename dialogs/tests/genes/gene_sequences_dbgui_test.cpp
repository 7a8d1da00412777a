// The clone sequences dialog against the test database: the text stored in
// pieces of 2000 cleaned characters, letters other than ACGTN refused, the
// hit row pointed at a new sequence and left with a NULL sequence id when
// the sequence is deleted, and the rights that make the dialog read-only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <string>

#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using genes_test::Sql;
using panelry::CCloneSequencesDlg;
using panelry_test::RunModal;
using platform::ui::Dialog;

// Each test seeds the tables with Sql, gives the dialog its gene with SetGene, then runs it in
// RunModal, whose callback plays the user. Checks inside the callback see the open dialog, and
// those after it see what is left in the tables. Type 0 of a hit row goes with direction 3' and
// Type 1 with 5'. Message boxes are scripted with BoxScript before the click that raises them, so
// a test that scripts none expects its clicks to ask nothing.
class CloneSequences : public genes_test::GenesDb {};

// A sequence comes from elsewhere: the box cleared by keys, the text put on
// the clipboard and pasted with Ctrl+V. An empty text is a letter typed and
// taken back, as a clear alone changes nothing in an empty box.
void PasteSequence(Dialog& d, const std::string& text) {
  // A failed ASSERT returns from this helper only; the calling test runs on with whatever the box
  // then holds.
  ASSERT_TRUE(arrabel::testing::ClearByKeys(d, panelry::IDC_SEQ_SEQUENCE));
  if (text.empty()) {
    ASSERT_TRUE(arrabel::testing::TypeInto(d, panelry::IDC_SEQ_SEQUENCE, "A\b"));
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(text));
  ASSERT_TRUE(arrabel::testing::PressKey(*d.Item(panelry::IDC_SEQ_SEQUENCE), Qt::Key_V, "", Qt::ControlModifier));
}

// The stored pieces of the gene's sequence of a direction: their lengths by index.
std::string PieceLengths(int geneId, int type) {
  // The join goes through the hit row, so pieces whose sequence is not linked to the gene are not
  // listed. The coalesce matters because a NULL length would make the whole "index:length" text
  // NULL, and string_agg would drop that piece silently.
  return Sql(
      "SELECT string_agg(StringIndex || ':' || coalesce(length(StringText), 0), ',' ORDER BY StringIndex) FROM"
      " kivsequence.tblSeqString s, cust01.tblSequenceHit h WHERE h.SequenceID = s.SequenceID AND h.GeneID = " +
      std::to_string(geneId) + " AND h.Type = " + std::to_string(type));
}

// The number of pieces is length / 2000 + 1: 4000 letters give 2000, 2000 and an empty third, 4001
// put one letter in the third, and an empty text still stores one empty piece.
TEST_F(CloneSequences, TheTextIsStoredCleanedInPiecesOf2000WithATrailingEmptyPieceAtAMultiple) {
  struct Case {
    std::string typed;
    const char* pieces;
    std::size_t length;
  };
  // Keep the mixed text last: the check after the loop reads what the final case left. Its space,
  // line break and tab are dropped and its small letters raised, so eleven characters become the
  // seven of ACGTNNG.
  const Case cases[] = {
      {std::string(4000, 'A'), "1:2000,2:2000,3:0", 4000},
      {std::string(4001, 'C'), "1:2000,2:2000,3:1", 4001},
      {"", "1:0", 0},
      {"ac gt\r\nnN\tg", "1:7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Every case starts without a hit row, so Apply has to create the one PieceLengths joins
    // through. Setting the counter back to 700 makes the new id 701 each time.
    Sql("DELETE FROM cust01.tblSequenceHit; DELETE FROM kivsequence.tblSequence; DELETE FROM kivsequence.tblSeqString;"
        "UPDATE kivsequence.tblMaxValues SET NumSequences = 700");
    CCloneSequencesDlg d;
    d.SetGene("50", "Actin");
    RunModal(d, [&](Dialog&) {
      PasteSequence(d, c.typed);
      // This holds for the empty text too, because the letter typed and taken back counts as a
      // change.
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_SEQ_APPLY));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_APPLY));
      EXPECT_FALSE(d.IsModified());
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_SEQ_DELETE));
      // The length shown is that of the cleaned text, 7 for the mixed case.
      EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_LENGTH), std::to_string(c.length));
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_CLOSE));
    });
    EXPECT_EQ(PieceLengths(50, 0), c.pieces);
    EXPECT_EQ(Sql("SELECT NumericID || '|' || Direction || '|' || Tag FROM kivsequence.tblSequence"), "701|3'|0");
  }
  // Works without a filter because the last case leaves a single piece in the table.
  EXPECT_EQ(Sql("SELECT StringText FROM kivsequence.tblSeqString"), "ACGTNNG");
}

// U is the letter refused here. The refused Apply must leave both the typed text and the modified
// state, otherwise Close would have nothing to ask about.
TEST_F(CloneSequences, ALetterOutsideACGTNIsRefusedAndNothingIsStored) {
  BoxScript boxes;
  boxes.Expect("There are illegal characters in the sequence.");
  CCloneSequencesDlg d;
  d.SetGene("50", "Actin");
  RunModal(d, [&](Dialog&) {
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_SEQ_SEQUENCE, "ACGU"));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_APPLY));
    EXPECT_TRUE(d.IsModified());
    EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_SEQUENCE), "ACGU");
    // Close asks about the refused text, answered No.
    boxes.Expect("The sequence information has been changed.\nDo you want to save these changes?", platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_CLOSE));
  });
  // Neither the refused Apply nor the No at closing may leave a sequence or a hit row behind.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivsequence.tblSequence"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblSequenceHit"), "0");
}

TEST_F(CloneSequences, AnExistingHitRowIsPointedAtTheNewSequenceAndADeleteLeavesItWithANullId) {
  // The row has a hit id but no sequence id. 'H5' serves as a marker: it would be lost if saving
  // replaced the row instead of updating it.
  Sql("INSERT INTO cust01.tblSequenceHit (GeneID, Type, HitID, Name) VALUES (50, 1, 'H5', 'five')");
  CCloneSequencesDlg d;
  d.SetGene("50", "Actin");
  BoxScript boxes;
  boxes.Expect("Are you sure you want to delete the 5' sequence of gene: Actin?", platform::IDYES);
  RunModal(d, [&](Dialog&) {
    EXPECT_TRUE(arrabel::testing::PickIndex(d, panelry::IDC_SEQ_DIRECTION, 1));
    // A hit row alone is not enough for Delete; there must be a sequence behind it.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_SEQ_DELETE));
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_SEQ_SEQUENCE, "ttaa"));
    // The apostrophe must survive the way into the SQL statement and back.
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_SEQ_NOTES, "it's read"));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_APPLY));
    // Read while the dialog is still open, so Apply itself has to write, not the closing.
    EXPECT_EQ(Sql("SELECT HitID || '|' || SequenceID FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 1"),
              "H5|701");
    EXPECT_EQ(Sql("SELECT Direction || '|' || Notes FROM kivsequence.tblSequence WHERE NumericID = 701"),
              "5'|it's read");
    // Still one row: the save reused the existing hit row and added none beside it.
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblSequenceHit"), "1");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_DELETE));
    EXPECT_TRUE(d.SequenceId().empty());
    EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_SEQUENCE), "");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_CLOSE));
  });
  // The cast to text is needed because coalesce wants one type for both arguments, and the word
  // 'NULL' is no number.
  EXPECT_EQ(Sql("SELECT HitID || '|' || coalesce(SequenceID::text, 'NULL') FROM cust01.tblSequenceHit"), "H5|NULL");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivsequence.tblSequence"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivsequence.tblSeqString"), "0");
}

TEST_F(CloneSequences, TheStoredTextAndWellsAreShownAndRightsOrANegativeGeneMakeItReadOnly) {
  // Piece 2 is inserted before piece 1, so the expected ACGTTTGA comes out only if the dialog
  // orders by StringIndex. Just one of the two wells gets a validation status.
  Sql("INSERT INTO kivsequence.tblSequence (NumericID, Direction, Notes, PValue) VALUES (900, '3''', 'n1', 0.456);"
      "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText) VALUES (900, 2, 'TTGA'),"
      " (900, 1, 'ACGT');"
      "INSERT INTO cust01.tblSequenceHit (GeneID, Type, SequenceID) VALUES (50, 0, 900);"
      "INSERT INTO cust01.tblValidationStatus (NumericId, Name) VALUES (1, 'Verified');"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (8, 'PL8'), (9, 'PL9');"
      "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol) VALUES (8, 1, 50, 'A', 1),"
      " (9, 5, 50, 'B', 3);"
      "INSERT INTO cust01.tblWellValidation (PlateID, WellID, StatusID) VALUES (8, 1, 1)");
  struct Case {
    const char* gene;
    int droppedRight;  // 0: none
    bool editable;
  };
  for (const Case c : {Case{"50", 0, true}, Case{"50", genes_test::kEditSequences, false},
                       Case{"50", genes_test::kWriteAccess, false}, Case{"-50", 0, false}}) {
    SCOPED_TRACE(std::string(c.gene) + " " + std::to_string(c.droppedRight));
    // The right is taken away before the dialog is constructed and given back after it closes, so
    // that the next case starts with full rights.
    if (c.droppedRight) genes_test::SetRight(c.droppedRight, false);
    CCloneSequencesDlg d;
    d.SetGene(c.gene, "Actin");
    RunModal(d, [&](Dialog&) {
      // The stored sequence belongs to gene 50, so for gene -50 only the read-only state is
      // checked.
      if (c.gene[0] != '-') {
        EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_SEQUENCE), "ACGTTTGA");
        EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_LENGTH), "8");
        EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_PVALUE), "0.46");
        EXPECT_EQ(d.ItemText(panelry::IDC_SEQ_NOTES), "n1");
        // The well rows are counted only after the list reports that it is done loading.
        d.Wells().WaitForDoneEvent();
        ASSERT_EQ(d.Wells().NumRows(), 2);
        EXPECT_EQ(d.Wells().Get(0, 0), "PL9");
        // A well without a validation row is still listed, with an empty status.
        EXPECT_EQ(d.Wells().Get(0, 3), "");
        EXPECT_EQ(d.Wells().Get(1, 3), "Verified");
        if (c.editable) arrabel::testing::SaveScreenshot(d, "clone_sequences");
      }
      // For gene 50 a stored sequence is present in each case, so there the button depends on the
      // rights alone.
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_SEQ_DELETE), c.editable);
      auto* edit = d.Item(panelry::IDC_SEQ_SEQUENCE);
      EXPECT_EQ(edit->property("readOnly").toBool(), !c.editable);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SEQ_CLOSE));
    });
    if (c.droppedRight) genes_test::SetRight(c.droppedRight, true);
  }
}

}  // namespace
