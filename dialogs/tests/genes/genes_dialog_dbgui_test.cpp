// The genes dialog in host frames of a real MDI area, opened through its
// entry point: browsing a gene's columns and source, the grid's yes/no and
// E value conversions on apply, an apply against a stamp changed by a
// second connection, delete with its refusals, and the gene groups dialog
// opened twice.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/HostWindows.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "dialogs/tests/support/StampWindows.h"
#include "dialogs/tests/support/TitleBar.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using genes_test::Sql;
using ledgerin::StampDialog;
using panelry::CGenesDlg;
using panelry_test::OnNextModal;
using panelry_test::RightClickMenu;
using arrabel::testing::TypeIntoCell;
using platform::ui::Dialog;

// Rows of the gene field grid.
constexpr int kCloneId = 0, kCloneSource = 1, kAccession = 2, kDescription = 3, kMatch5 = 13, kEValue5 = 14,
              kMatch3 = 18, kEValue3 = 19, kIsPutative = 26, kIsPseudo = 29;
// Column of the field grid that holds the values. Cell, TypeIntoCell and the list picks pair it
// with one of the row numbers above.
constexpr int kValue = 3;

// Fixture that opens the dialogs in host windows over the test database. Gene 50 is the one most
// tests work on; gene 51 serves as the other gene to switch to.
class GenesWindow : public genes_test::GenesDb {
 protected:
  // The final 7 is also the OwnerID of the gene groups inserted further down.
  void Configure() override {
    ASSERT_EQ(windows_.Configure("Cust01", "01", "/data/cust01", arrabel::testing::Dsn(), 7), 1);
  }
  // The base set-up has to run first, because the UPDATE only works on a gene 50 that already
  // exists. The single hit has Type 1, which the 5' rows show, so the 3' match and E value start
  // out empty. Tests rely on that difference.
  void SetUp() override {
    GenesDb::SetUp();
    Sql("INSERT INTO cust01.tblGeneAdvInfo (GeneID, Exons, IsPutative) VALUES (50, '12', 'Y');"
        "INSERT INTO cust01.tblSequenceHit (GeneID, Type, HitID, MatchType, EValue) VALUES (50, 1, 'H5', 2, 0.001);"
        "UPDATE cust01.tblGene SET DefaultLinkID = 12 WHERE NumericID = 50");
  }
  // Opens the dialog through the entry point and then fetches it from its slot. The reference
  // belongs to the host: it stays the same when another gene is requested while the window is
  // open, and must not be used once the window has been closed.
  CGenesDlg& Open(const char* id) {
    EXPECT_EQ(GenesDialog(id, nullptr), 1);
    auto* d = dynamic_cast<CGenesDlg*>(hostrel::GetDlg(hostrel::GenesSlot));
    EXPECT_NE(d, nullptr);
    return *d;
  }
  static std::string Cell(CGenesDlg& d, int row) { return d.FieldGrid()->CellText(row, kValue); }
  // How the user opens a value cell's list and picks from it.
  enum class Pick {
    MouseOnButton,   // the list opened with the mouse, the item clicked
    F4AndArrows,     // F4, the arrow keys, Return
    AltDownAndClick  // Alt+Down, the item clicked
  };
  // The user clicks into the field's value cell, opens its list and picks
  // the item. What the list offered is given back.
  static std::vector<std::string> PickFromValueList(CGenesDlg& d, int row, const std::string& item,
                                                    Pick how = Pick::MouseOnButton) {
    hostrel::CSSDBGrid* grid = d.FieldGrid();
    // A popup menu is no list of the cell: it is closed so that the test goes on.
    QTimer menus;
    // The timer fires while the clicks below process events. It closes only a QMenu, so the popup
    // of a combo box is left alone.
    QObject::connect(&menus, &QTimer::timeout, [] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    });
    menus.start(10);
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid, row, kValue));
    EXPECT_TRUE(arrabel::testing::DoubleClickCell(*grid, row, kValue));
    menus.stop();
    // The cast gives null both when no editor is open and when the editor is not a combo box, for
    // example a plain text field. Either way the failure is recorded and an empty list goes back
    // to the caller.
    auto* box = qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*grid));
    if (!box) {
      ADD_FAILURE() << "the value cell of row " << row << " offers no list";
      return {};
    }
    // The choices are copied before anything is picked, since the pick ends the edit and the
    // editor goes away with it.
    const std::vector<std::string> offered = arrabel::testing::EditorChoices(box);
    const int target = box->findText(QString::fromStdString(item));
    // findText gives -1 when the text is not in the list. Escape then leaves the editor, so that
    // the cell is not left open for the next step, and the caller still gets what was offered.
    if (target < 0) {
      ADD_FAILURE() << item << " is not offered";
      arrabel::testing::PressKey(*box, Qt::Key_Escape);
      return offered;
    }
    if (how == Pick::F4AndArrows) {
      arrabel::testing::PressKey(*box, Qt::Key_F4);
      EXPECT_TRUE(PumpUntil([box] { return box->view()->isVisible(); }));
      // Once the list is open the keys go to its view, not to the combo box.
      QWidget* keys = box->view();
      // Moves one row per key towards the target: from row 0 to row 2 takes two Downs, from row 2
      // to row 1 one Up.
      while (box->view()->currentIndex().row() != target) {
        const int before = box->view()->currentIndex().row();
        arrabel::testing::PressKey(*keys, before < target ? Qt::Key_Down : Qt::Key_Up);
        // A key that does not move the current row would otherwise keep this loop running forever.
        if (box->view()->currentIndex().row() == before) break;
      }
      arrabel::testing::PressKey(*keys, Qt::Key_Return, "\r");
    } else {
      // Opened by Alt+Down, or by the click of the pick itself; the item clicked in the list.
      if (how == Pick::AltDownAndClick) {
        EXPECT_TRUE(arrabel::testing::PressKey(*box, Qt::Key_Down, "", Qt::AltModifier));
        EXPECT_TRUE(PumpUntil([box] { return box->view()->isVisible(); }));
      }
      EXPECT_TRUE(arrabel::testing::PickComboItem(*box, item));
    }
    EXPECT_TRUE(PumpUntil([box] { return !box->view()->isVisible(); }));
    // The choice ends the cell's edit, as Return does.
    if (arrabel::testing::CellEditor(*grid)) arrabel::testing::PressKey(*box, Qt::Key_Return, "\r");
    // Waits until the editor is gone, so that callers read the cell after the edit has ended. A
    // timeout is not reported here; it would show up in the caller's own checks.
    PumpUntil([grid] { return arrabel::testing::CellEditor(*grid) == nullptr; });
    return offered;
  }
  panelry_test::HostWindows windows_;
};

// Walks one window through a complete gene, a gene without source or link, and an unknown id. The
// reference d is used throughout because each further GenesDialog call changes the gene in the
// same window.
TEST_F(GenesWindow, AGeneIsShownWithItsColumnsSourceAndDefaultLink) {
  CGenesDlg& d = Open("50");
  EXPECT_EQ(d.GeneId(), "50");
  EXPECT_EQ(windows_.Host().Caption(windows_.Host().FrameIdOf(&d)), "Genes");
  EXPECT_EQ(d.ItemText(panelry::IDC_GENES_NAME), "Actin");
  EXPECT_EQ(Cell(d, kCloneId), "C-50");
  EXPECT_EQ(Cell(d, kCloneSource), "IMAGE");
  EXPECT_EQ(Cell(d, kAccession), "AC50");
  EXPECT_EQ(Cell(d, kDescription), "beta actin");
  // These three rows come from the hit added in SetUp: match type 2 reads Homologous, 0.001 reads
  // 1.00e-03, and the missing Type 0 hit leaves the 3' E value blank.
  EXPECT_EQ(Cell(d, kMatch5), "Homologous");
  EXPECT_EQ(Cell(d, kEValue5), "1.00e-03");
  EXPECT_EQ(Cell(d, kEValue3), "");
  EXPECT_EQ(Cell(d, kIsPutative), "Y");
  EXPECT_EQ(d.ItemText(panelry::IDC_GENES_SOURCE), "Liver lib");
  EXPECT_EQ(d.SourceGrid()->CellText(1, 2), "Human");
  EXPECT_EQ(d.ItemText(panelry::IDC_GENES_DEFAULT_LINK), "GenBank");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_GENES_SEQUENCE));
  // Loading a gene is no change, so there is nothing to apply yet.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENES_APPLY));
  arrabel::testing::SaveScreenshot(d, "genes");

  // A gene without a source, then one that is not in the list.
  EXPECT_EQ(GenesDialog("51", nullptr), 1);
  EXPECT_EQ(d.ItemText(panelry::IDC_GENES_SOURCE), "<None>");
  EXPECT_EQ(d.ItemText(panelry::IDC_GENES_DEFAULT_LINK), "<No Default Link>");
  EXPECT_EQ(Cell(d, kEValue5), "");
  // An unknown id still returns 1: the window stays open but holds no gene, which is why its id is
  // empty and the buttons that need a gene are disabled.
  EXPECT_EQ(GenesDialog("77", nullptr), 1);
  EXPECT_EQ(d.GeneId(), "");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENES_SEQUENCE));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENES_DELETE));

  // Opened again with another gene: one dialog, showing it.
  EXPECT_EQ(GenesDialog("51", nullptr), 1);
  EXPECT_EQ(&d, hostrel::GetDlg(hostrel::GenesSlot));
  EXPECT_EQ(d.GeneId(), "51");
}

// Types each text into its cell, applies, and compares the stored value. A refused text must leave
// the table as it was, keep the dialog modified and stay visible in the cell.
TEST_F(GenesWindow, ApplyConvertsYesNoAndEValuesAndRefusesOtherTexts) {
  CGenesDlg& d = Open("50");
  struct Case {
    int row;
    const char* typed;
    const char* refusal;  // null: stored
    const char* check;    // SQL of the stored value
    const char* stored;
  };
  // The order matters, because a refused case expects what an earlier one stored: "maybe" finds
  // the Y from "yes", and "abc" finds the 0.01 from "1e-2". The 3' E value is stored although
  // SetUp adds no Type 0 hit for the gene.
  const Case cases[] = {
      {kIsPseudo, "yes", nullptr, "SELECT IsPseudo FROM cust01.tblGeneAdvInfo WHERE GeneID = 50", "Y"},
      {kIsPutative, "n", nullptr, "SELECT IsPutative FROM cust01.tblGeneAdvInfo WHERE GeneID = 50", "N"},
      {kIsPseudo, "maybe", "Please specify either Yes or No \n for the category 'Is Pseudo'",
       "SELECT IsPseudo FROM cust01.tblGeneAdvInfo WHERE GeneID = 50", "Y"},
      {kEValue5, "1e-2", nullptr, "SELECT EValue FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 1", "0.01"},
      {kEValue3, "0.5", nullptr, "SELECT EValue FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 0", "0.5"},
      {kEValue5, "abc", " is not a valid value for ",
       "SELECT EValue FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 1", "0.01"},
      {kAccession, "NM_9", nullptr, "SELECT AccessionNum FROM cust01.tblGene WHERE NumericID = 50", "NM_9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(TypeIntoCell(*d.FieldGrid(), c.row, kValue, c.typed));
    ASSERT_TRUE(d.IsModified());
    BoxScript boxes;
    if (c.refusal) boxes.Expect(c.refusal);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_APPLY));
    // Only a refusal leaves the change pending; a successful apply clears the flag.
    EXPECT_EQ(d.IsModified(), c.refusal != nullptr);
    EXPECT_EQ(Sql(c.check), c.stored);
    if (c.refusal) {
      EXPECT_EQ(Cell(d, c.row), c.typed);
      // Leaving the refused edit behind.
      BoxScript more;
      more.Expect("Would you like to apply changes to\nGene: Actin?", platform::IDNO);
      // Switching to 51 raises the prompt, and No drops the refused text. Going back to 50 then
      // shows the gene without it, so the next case starts with nothing pending.
      EXPECT_EQ(GenesDialog("51", nullptr), 1);
      EXPECT_EQ(GenesDialog("50", nullptr), 1);
    }
  }
  // The list takes the new name and accession number.
  EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_GENES_NAME, "Actin B"));
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_APPLY));
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblGene WHERE NumericID = 50"), "Actin B");
  // Find gives the row in the dialog's own list, or -1 for an id it does not hold. NM_9 was
  // applied by the last case of the table, the name just above.
  const long row = d.GeneList().Find("50", 0, 0, false, true);
  EXPECT_EQ(d.GeneList().Get(static_cast<int>(row), 1), "Actin B");
  EXPECT_EQ(d.GeneList().Get(static_cast<int>(row), 2), "NM_9");
}

// A click in the gene selector while a change is pending: the selector
// keeps the gene shown until the prompt lets it go, and shows each gene by
// its name whole (nothing marked for a scan to replace).
TEST_F(GenesWindow, TheSelectorFollowsTheGeneShownThroughTheClosePrompt) {
  struct Case {
    const char* pseudo;  // typed into Is Pseudo before the click
    int answer;
    const char* shownId;
    const char* shownName;
    const char* boxAfter;  // a box the apply raises, or null
  };
  // The three ways through the prompt. Yes with "maybe" runs into the refusal, so gene 50 stays;
  // No drops the text and moves to 51; Yes with "y" stores it and then moves to 51.
  const Case cases[] = {
      {"maybe", platform::IDYES, "50", "Actin", "Please specify either Yes or No"},
      {"maybe", platform::IDNO, "51", "Myosin", nullptr},
      {"y", platform::IDYES, "51", "Myosin", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pseudo) + (c.answer == platform::IDYES ? " yes" : " no"));
    CGenesDlg& d = Open("50");
    // Asking for the gene already shown must leave it selected, as the selector check below
    // confirms.
    EXPECT_EQ(GenesDialog("50", nullptr), 1);
    auto* selector = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GENES_GENE);
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->GetText(), "Actin");
    ASSERT_TRUE(TypeIntoCell(*d.FieldGrid(), kIsPseudo, kValue, c.pseudo));
    ASSERT_TRUE(d.IsModified());
    // The selector is clicked by row, so the row of gene 51 is looked up by id instead of being
    // assumed.
    const long myosin = d.GeneList().Find("51", 0, 0, false, true);
    ASSERT_GE(myosin, 0);
    {
      BoxScript boxes;
      // The boxes are listed in the order they appear: first the prompt, then the refusal that the
      // apply raises. They must be set before the click, which runs through them.
      boxes.Expect("Would you like to apply changes to\nGene: Actin?", c.answer);
      if (c.boxAfter) boxes.Expect(c.boxAfter);
      EXPECT_TRUE(arrabel::testing::PickComboRow(*selector, static_cast<int>(myosin), 1));
    }
    EXPECT_EQ(d.GeneId(), c.shownId);
    EXPECT_EQ(selector->GetText(), c.shownName);
    EXPECT_EQ(d.ItemText(panelry::IDC_GENES_NAME), c.shownName);
    EXPECT_FALSE(selector->Edit()->hasSelectedText());
    // The window is closed for the next case, a pending edit dropped.
    BoxScript closing;
    // Only the refused "maybe" is still pending at this point, so only that case meets a second
    // prompt.
    if (d.IsModified()) closing.Expect("Would you like to apply changes to", platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_CLOSE));
    // The next pass calls Open again; if the slot were still filled, it would get the closing
    // window instead of a new one.
    EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::GenesSlot) == nullptr; }));
  }
  // Renamed and applied: the selector names it anew and nothing is pending.
  CGenesDlg& d = Open("50");
  EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_GENES_NAME, "Actin B"));
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_APPLY));
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GENES_GENE)->GetText(), "Actin B");
  EXPECT_FALSE(d.IsModified());
  // A gene no longer listed empties it.
  EXPECT_EQ(GenesDialog("77", nullptr), 1);
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GENES_GENE)->GetText(), "");
}

// Picks from the value lists in each of the three ways. Picking the value a cell already has must
// not count as a change, while a different one must be stored as its code and not as its name.
TEST_F(GenesWindow, ChoosingAMatchTypeOrCloneSourceStoresTheCode) {
  CGenesDlg& d = Open("50");
  // The lists hold what the tables and the three match types give.
  const std::vector<std::string> sources =
      PickFromValueList(d, kCloneSource, "IMAGE", Pick::F4AndArrows);  // the source it already has
  std::vector<std::string> stored;
  // Splits the query's text into one name per line. The added newline closes the last name: for
  // two rows a and b, b would otherwise never be pushed.
  for (std::string line; const char c : Sql("SELECT Name FROM cust01.tblCloneSource") + "\n")
    if (c == '\n') {
      stored.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  EXPECT_EQ(sources, stored);
  EXPECT_EQ(Cell(d, kCloneSource), "IMAGE");
  EXPECT_FALSE(d.IsModified());
  const std::vector<std::string> matchTypes{"Null", "Exact", "Homologous"};
  EXPECT_EQ(PickFromValueList(d, kMatch5, "Homologous", Pick::AltDownAndClick), matchTypes);  // its own code
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(PickFromValueList(d, kMatch5, "Exact"), matchTypes);
  EXPECT_EQ(Cell(d, kMatch5), "Exact");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_APPLY));
  EXPECT_FALSE(d.IsModified());
  // Exact is stored as code 1, replacing the 2 from SetUp.
  EXPECT_EQ(Sql("SELECT MatchType FROM cust01.tblSequenceHit WHERE GeneID = 50 AND Type = 1"), "1");
  PickFromValueList(d, kCloneSource, "Other", Pick::AltDownAndClick);
  EXPECT_EQ(Cell(d, kCloneSource), "Other");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_APPLY));
  EXPECT_FALSE(d.IsModified());
  // The gene row holds the number of the clone source, here 4 for Other, not the name that was
  // picked.
  EXPECT_EQ(Sql("SELECT CloneSrcID FROM cust01.tblGene WHERE NumericID = 50"), "4");
  // The 3' row offers its own list; the rows between offer none.
  EXPECT_EQ(PickFromValueList(d, kMatch3, "Null", Pick::F4AndArrows), matchTypes);
  EXPECT_EQ(Cell(d, kMatch3), "Null");
  EXPECT_TRUE(d.IsModified());  // the gene had no 3' code
  // An ordinary field gets the same two clicks as PickFromValueList makes, so the missing combo
  // box is due to the row and not to how the cell was opened.
  ASSERT_TRUE(arrabel::testing::ClickCell(*d.FieldGrid(), kAccession, kValue));
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*d.FieldGrid(), kAccession, kValue));
  EXPECT_EQ(qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*d.FieldGrid())), nullptr);
  // An open text editor is left with Escape before the window is closed.
  if (QWidget* editor = arrabel::testing::CellEditor(*d.FieldGrid()))
    arrabel::testing::PressKey(*editor, Qt::Key_Escape);
  BoxScript boxes;
  // The 3' choice of Null was never applied, so closing asks about it and No discards it.
  boxes.Expect("Would you like to apply changes to", platform::IDNO);
  arrabel::testing::ClickOn(d, panelry::IDC_GENES_CLOSE);
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::GenesSlot) == nullptr; }));
}

// The dialog compares the update stamp it loaded with the one in the database before it stores.
// Here they differ, and the user chooses to refresh.
TEST_F(GenesWindow, AnApplyAgainstAStampChangedElsewhereRefreshesAndStoresNothing) {
  CGenesDlg& d = Open("50");
  // This has to come after Open. Had the stamp moved earlier, the dialog would have loaded the new
  // one and the apply would have gone through.
  Sql("UPDATE cust01.tblGeneStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 50;"
      "UPDATE cust01.tblGene SET Name = 'Actin elsewhere' WHERE NumericID = 50");
  EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_GENES_NAME, "Actin mine"));
  panelry_test::StampWindows stamps;
  // The answer is prepared before the click, because the stamp window comes up while the apply is
  // still running.
  stamps.AnswerNext(StampDialog::Refresh);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_APPLY));
  // Comparing the whole list also proves that the window came up exactly once.
  EXPECT_EQ(stamps.shown, std::vector<StampDialog::Kind>{StampDialog::RefreshOptions});
  // The refresh gives up the user's text: both the table and the name box hold the other
  // connection's name, and nothing is left to apply.
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblGene WHERE NumericID = 50"), "Actin elsewhere");
  EXPECT_EQ(d.ItemText(panelry::IDC_GENES_NAME), "Actin elsewhere");
  EXPECT_FALSE(d.IsModified());
}

// Three deletes in one window: gene 50 is refused because a well uses it, gene 51 is kept after a
// No, and gene 51 is then really deleted.
TEST_F(GenesWindow, DeleteIsRefusedForAGeneInWellsAndAsksAgainAfterAChangeElsewhere) {
  Sql("INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (8, 'PL8');"
      "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) VALUES (8, 1, 50)");
  CGenesDlg& d = Open("50");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you would like to delete the current gene from the database? ", platform::IDYES);
    std::string message;
    // Registered before the click, since the list window opens inside the delete, after the
    // confirmation has been answered with Yes.
    OnNextModal([&](Dialog& list) {
      message = list.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE);
      // The refusal offers only its Close button.
      EXPECT_TRUE(arrabel::testing::ClickOn(list, platform::IDOK));
    });
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_DELETE));
    // rfind with position 0 matches only at the very start, so this checks how the message begins
    // and leaves the rest of it open.
    EXPECT_EQ(message.rfind("This gene is assigned to wells in the following plates.", 0), 0u);
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene WHERE NumericID = 50"), "1");
  }
  {
    // Changed by someone else: No reloads the gene and deletes nothing.
    Sql("UPDATE cust01.tblGeneStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 51");
    EXPECT_EQ(GenesDialog("51", nullptr), 1);
    // The stamp moved before gene 51 was shown is the one the dialog loaded. This second move
    // comes after loading, so the loaded stamp is two seconds behind and the delete asks the other
    // question.
    Sql("UPDATE cust01.tblGeneStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 51;"
        "UPDATE cust01.tblGene SET Name = 'Myosin 2' WHERE NumericID = 51");
    BoxScript boxes;
    boxes.Expect("This gene has been modified in the database. Are you sure you would like to delete it?",
                 platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_DELETE));
    EXPECT_EQ(d.ItemText(panelry::IDC_GENES_NAME), "Myosin 2");
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene WHERE NumericID = 51"), "1");
  }
  // The No above reloaded the gene together with its stamp, so this delete gets the ordinary
  // question again.
  BoxScript boxes;
  boxes.Expect("Are you sure you would like to delete the current gene from the database? ", platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_DELETE));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGene WHERE NumericID = 51"), "0");
  // The deleted gene is also gone from the dialog's list, and the dialog has moved on to gene 50,
  // which is still there.
  EXPECT_EQ(d.GeneList().Find("51", 0, 0, false, true), -1);
  EXPECT_EQ(d.GeneId(), "50");
}

// Editing the name and deleting need both the write right and a gene that is not locked. Tag 2
// locks the gene here, Tag 0 does not.
TEST_F(GenesWindow, AReadOnlyUserBrowsesWithoutEditingAndALockedGeneKeepsItsName) {
  struct Case {
    bool writeAccess;
    int tag;
    bool nameEditable, deletable;
  };
  for (const Case c : {Case{false, 0, false, false}, Case{true, 2, false, false}, Case{true, 0, true, true}}) {
    SCOPED_TRACE(std::to_string(c.writeAccess) + "/" + std::to_string(c.tag));
    genes_test::SetRight(genes_test::kWriteAccess, c.writeAccess);
    // Right and tag are set before Open, so that the newly opened dialog starts with them.
    Sql("UPDATE cust01.tblGene SET Tag = " + std::to_string(c.tag) + " WHERE NumericID = 50");
    CGenesDlg& d = Open("50");
    EXPECT_EQ(d.Item(panelry::IDC_GENES_NAME)->property("readOnly").toBool(), !c.nameEditable);
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_GENES_DELETE), c.deletable);
    // New follows the write right alone; a locked gene does not stop the user from adding another.
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_GENES_NEW), c.writeAccess);
    // A read-only name box takes the keys and keeps its text.
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_GENES_NAME, "typed"));
    EXPECT_EQ(d.ItemText(panelry::IDC_GENES_NAME) == "typed", c.nameEditable);
    EXPECT_EQ(d.IsItemEnabled(panelry::IDC_GENES_APPLY), c.nameEditable);
    {
      BoxScript boxes;
      // Only the editable case has changed the name, so only there does closing ask.
      if (c.nameEditable) boxes.Expect("Would you like to apply changes to", platform::IDNO);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENES_CLOSE));
    }
    PumpUntil([] { return hostrel::GetDlg(hostrel::GenesSlot) == nullptr; });
  }
}

TEST_F(GenesWindow, TheGridMenusPrintAndExportWithTheGenesHeader) {
  CGenesDlg& d = Open("50");
  // Right clicks on the first rows of the fields and of the source.
  const auto firstRow = [](hostrel::CSSDBGrid& grid) {
    // The middle of the cell in row 0, column 1. visualRect counts in viewport coordinates, which
    // is why the right clicks below go to the viewport and not to the grid.
    return grid.Table()->visualRect(grid.Table()->model()->index(0, 1)).center();
  };
  EXPECT_EQ(RightClickMenu(*d.FieldGrid()->Table()->viewport(), firstRow(*d.FieldGrid())),
            (std::vector<std::string>{"Print Gene Information...=1", "Export Gene Information...=1"}));
  QWidget& sourceCells = *d.SourceGrid()->Table()->viewport();
  const std::vector<std::string> items = RightClickMenu(sourceCells, firstRow(*d.SourceGrid()));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "Print Source Information...=1");
  const std::string pdf = arrabel::testing::SaveScreenshot(d, "genes_menu").replace_extension(".pdf").string();
  // Set before the menu item is chosen, so that the print goes to a file whose text can be read
  // back.
  d.SourceGrid()->SetPrintOutputFile(pdf);
  RightClickMenu(sourceCells, firstRow(*d.SourceGrid()), "Print Source Information...");
  const std::string text = panelry_test::PdfText(pdf);
  // The header has to name the gene shown, and Human shows that the source grid's rows were
  // printed as well.
  EXPECT_NE(text.find("Source Information for Actin"), std::string::npos) << text;
  EXPECT_NE(text.find("Human"), std::string::npos) << text;
}

// A second request for the groups dialog while it is minimized must reuse the window, restore it
// and switch to the requested group.
TEST_F(GenesWindow, GeneGroupsWhileOpenIsRestoredThenTakesTheSelection) {
  Sql("INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (31, 'Alpha', 7, 0),"
      " (32, 'Beta', 7, 0);"
      "INSERT INTO cust01.tblGeneGroupStats (NumericID, UpdatedTime) VALUES (31, '2026-01-01'), (32, '2026-01-01')");
  EXPECT_EQ(GeneGroupsDialog("31", nullptr), 1);
  auto* d = dynamic_cast<panelry::CGeneGroupsDlg*>(hostrel::GetDlg(hostrel::GeneGroupsSlot));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GroupId(), "31");
  // The dialog sits somewhere inside its MDI frame, so the parents are climbed up to the
  // subwindow, which is what gets minimized.
  QWidget* frame = d->parentWidget();
  while (frame && !frame->inherits("QMdiSubWindow")) frame = frame->parentWidget();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(panelry_test::MinimizeByTitleBar(*frame));
  EXPECT_EQ(GeneGroupsDialog("32", nullptr), 1);
  EXPECT_EQ(d, hostrel::GetDlg(hostrel::GeneGroupsSlot));
  EXPECT_EQ(d->GroupId(), "32");
  EXPECT_FALSE(frame->isMinimized());
}

}  // namespace
