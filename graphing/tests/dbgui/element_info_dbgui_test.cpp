// The element information window of a clicked point, and the gene-group
// store of the graphs.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "GraphFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Registry.h"
#include "testing/TestingUi.h"

namespace graphtest {
namespace {

using plotwell::CGraphDlg;

// Drives the element information window that opens when a point of the graph is clicked, and the
// gene-group functions behind it, against a real database. The window tests share a fixture that
// seeds slide 7531 with a few special elements, group 84 and one web link; they open the window
// through the graph and work it from a handler set beforehand, since the opening call returns only
// when the window has closed. The store tests need no window, so they start the graph settings
// themselves and call the functions directly. Results are read back from the controls, the message
// boxes, the marks of the graph and the tables.
enum : int {
  IDC_INFO_SIGNAL2 = 1017,
  IDC_INFO_AREA1 = 1016,
  IDC_INFO_DE = 1021,
  IDC_INFO_DELABEL = 1094,
  IDC_INFO_RAWBAL = 1093,
  IDC_INFO_GENE = 1027,
  IDC_INFO_STB1 = 1015,
  IDC_INFO_WELL = 1013,
  IDC_INFO_GROUPS = 1004,
  IDC_INFO_ADD = 1008,
  IDC_INFO_REMOVE = 1022,
  IDC_INFO_WEB = 2,
  IDC_INFO_STATUS = 1026,
  IDC_INFO_GRAPHIC = 1020,
};

// The callback is a plain function without a context argument, so the records it receives go into
// this one list, shared by all tests of the process. It has to be cleared before each use: SetUp
// does so, and so does each pass of the first test.
std::vector<plotwell::ElementGraphicRecord>& Drawn() {
  static std::vector<plotwell::ElementGraphicRecord> records;
  return records;
}

// Keeps a copy of each record that arrives with code 1 and ignores other codes and a null record.
// The copied window handle is compared with null later and not used further. The answer is 1 in
// every case.
std::int32_t RecordingCallback(std::int32_t code, plotwell::ElementGraphicRecord* record) {
  if (code == 1 && record) Drawn().push_back(*record);
  return 1;
}

// The row of an element of the Cy3/Cy5 graph: channel 1 is 1000 + location.
int RowOf(CGraphDlg& w, int location) {
  // The rows come in the order of the query, so the element is searched for and not computed from
  // its location. The comparison of doubles is exact because the seeded signals are whole numbers:
  // location 3 is the point with X = 1003.
  const auto& points = w.View()->sets[0].points;
  for (std::size_t r = 0; r < points.size(); ++r)
    if (points[r].x() == 1000 + location) return static_cast<int>(r);
  // A missing element fails the test without stopping it. The caller goes on with row 0, so later
  // failures may only follow from this one.
  ADD_FAILURE() << "no element " << location;
  return 0;
}

// Each test starts from the same altered slide and must leave the shared tables and the registry
// as other tests expect them. Elements 1 and 2 keep their seeded values, element 3 has the special
// expression values and element 4 has no gene.
class ElementInfoTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    SeedSlide(7531, 100, "K7531");
    // The expression values are stored in tenths, so -57 is shown as -5.7, while 1234 would be
    // 123.4 and goes beyond the 100.0 the window shows. Group 84 is deleted and inserted again,
    // details first, so that members left by an earlier test cannot count.
    Sql("UPDATE Cust01.tblElement SET DiffExpr = 1234, CalibDiffExpr = -57 WHERE KivID = 7531 AND Location = 3;"
        "UPDATE Cust01.tblWell SET GeneID = NULL WHERE PlateID = 7500 AND WellID = 4;"
        "DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 84; DELETE FROM Cust01.tblGeneGroup WHERE "
        "NumericID = 84;"
        "INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (84, 'Mine', 7, 0);"
        // One web link, found by the gene's name.
        "DELETE FROM kivconfig.tblExternalDB; DELETE FROM kivconfig.tblExtDBLinkTypes;"
        "INSERT INTO kivconfig.tblExtDBLinkTypes (NumericID, Name) VALUES (1, 'Genes');"
        "INSERT INTO kivconfig.tblExternalDB (NumericID, LinkTypeID, Name, URLString, SearchTemplate, GeneColumns,"
        " ReadOnly, Tag) VALUES (91, 1, 'Example', 'http://genes.example/', 'find?name=%s', 'Gene.Name', 0, 0)");
    // The information window needs the analysis file of the slide's barcode. Without it a message
    // comes up in place of the window, as the test with slide 7532 shows.
    WriteParFile(root_ / "Analysis" / "K7531.par");
    // The installation's folder, where the browser preference is kept.
    platform::HKEY key;
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key),
              0);
    platform::RegSetStringValue(key, "ClientPath", root_.string());
    platform::RegCloseKey(key);
    Drawn().clear();
  }
  void TearDown() override {
    // The callback was installed by the address of a variable local to a test body, and that body
    // has ended by now. It is withdrawn first, before the database and the window are dealt with.
    plotwell::EstablishCallback(nullptr);
    // The seeded slides share plate 7500, so the gene taken from well 4 is put back (750000 + 4)
    // for the tests that follow.
    Sql("UPDATE Cust01.tblWell SET GeneID = 750004 WHERE PlateID = 7500 AND WellID = 4;"
        "DELETE FROM kivconfig.tblExternalDB; DELETE FROM kivconfig.tblExtDBLinkTypes");
    platform::HKEY key;
    // The key is opened and not created here, so a SetUp that failed before creating it leaves
    // nothing to remove.
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key) == 0) {
      platform::RegDeleteValue(key, "ClientPath");
      platform::RegCloseKey(key);
    }
    GraphTest::TearDown();
  }
};

// Opens element 3 twice, once with balanced and once with raw values. The window and the record
// handed to the host's callback must agree on the second signal and on the expression value in
// both passes.
TEST_F(ElementInfoTest, TheValuesOfTheElementAndTheHostsGraphic) {
  plotwell::GraphCallbackProc callback = &RecordingCallback;
  plotwell::EstablishCallback(&callback);
  CGraphDlg* w = Show("Kiv.NumericID = 7531");
  ASSERT_NE(w, nullptr);
  for (bool balanced : {true, false}) {
    w->SetBalanced(balanced);
    Drawn().clear();
    // A new opener for each pass, so the address read at the end belongs to this pass and not to
    // the one before.
    WebPageOpener browser;
    // The handler is set before the click on the point, because PointClicked runs the window
    // modally and returns only after the handler has ended it.
    panelry_test::OnNextModal(
        [&](platform::ui::Dialog& d) {
          EXPECT_EQ(d.Title(), "Element Information");
          EXPECT_EQ(d.ItemText(IDC_INFO_AREA1), "100");  // coverage 137
          EXPECT_EQ(d.ItemText(IDC_INFO_STB1), "2.5");
          EXPECT_EQ(d.ItemText(IDC_INFO_WELL), "C:1");
          EXPECT_EQ(d.ItemText(IDC_INFO_GENE), "Gene 3");
          // The balanced value is -57 tenths, shown as -5.7. The raw one is 1234 tenths, which
          // would be 123.4 but is shown at the limit of 100.0.
          EXPECT_EQ(d.ItemText(IDC_INFO_DE), balanced ? "-5.7" : "100.0");
          EXPECT_EQ(d.ItemText(IDC_INFO_RAWBAL), balanced ? "Bal" : "Raw");
          EXPECT_EQ(d.ItemText(IDC_INFO_DELABEL),
                    balanced ? "Balanced Differential Expression" : "Differential Expression");
          // For location 3 the balanced signal is 3000 + 3 and the raw one 2000 + 2 * 3.
          EXPECT_EQ(d.ItemText(IDC_INFO_SIGNAL2), balanced ? "3003" : "2006");
          // Grabbing the control makes it paint at once, without waiting for the screen, so that
          // the callback is asked for the graphic while the window is still open.
          d.Item(IDC_INFO_GRAPHIC)->grab();
          QCoreApplication::processEvents();
          if (balanced) arrabel::testing::SaveScreenshot(d, "graph_element_information");
          arrabel::testing::ClickOn(d, IDC_INFO_WEB);
          d.EndDialog(platform::IDOK);
        },
        w);
    w->PointClicked(RowOf(*w, 3), 0);
    // Fatal, because back() on an empty list would be undefined.
    ASSERT_FALSE(Drawn().empty());
    EXPECT_EQ(Drawn().back().channel1, 1003);
    EXPECT_EQ(Drawn().back().channel2, balanced ? 3003 : 2006);
    EXPECT_FLOAT_EQ(Drawn().back().difference, balanced ? -5.7f : 100.0f);
    EXPECT_NE(Drawn().back().window, nullptr);
    // The link's address with the gene's name, encoded for the address.
    EXPECT_EQ(browser.Opened(), "http://genes.example/find?name=Gene%203");
  }
}

// Element 4 has lost its gene in SetUp. Add, Remove and Web each have an answer of their own: two
// different status texts and a message box.
TEST_F(ElementInfoTest, AnElementWithoutGeneAnswersWithItsNoGeneTexts) {
  CGraphDlg* w = Show("Kiv.NumericID = 7531");
  ASSERT_NE(w, nullptr);
  panelry_test::OnNextModal(
      [&](platform::ui::Dialog& d) {
        EXPECT_EQ(d.ItemText(IDC_INFO_GENE), "");
        // Add is pressed before a group is picked, so the missing gene is reported ahead of a
        // missing group.
        arrabel::testing::ClickOn(d, IDC_INFO_ADD);
        EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "No gene assigned to element.");
        arrabel::testing::PickIndex(d, IDC_INFO_GROUPS, d.FindStringExact(IDC_INFO_GROUPS, "Mine"));
        arrabel::testing::ClickOn(d, IDC_INFO_REMOVE);
        EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "No gene is associated with element");
        {
          // The script lives only for this click, since only the Web button answers with a box;
          // the two buttons before it write to the status line.
          BoxScript boxes;
          boxes.Expect("No gene is associated with element.");
          arrabel::testing::ClickOn(d, IDC_INFO_WEB);
        }
        d.EndDialog(platform::IDOK);
      },
      w);
  w->DisplayElementInfo(RowOf(*w, 4));
}

TEST_F(ElementInfoTest, TheGeneGoesIntoAGroupAndOutAgainAndTheMarksFollow) {
  CGraphDlg* w = Show("Kiv.NumericID = 7531");
  ASSERT_NE(w, nullptr);
  // A group without members adds no set of marks, so the count stays at the one set the graph
  // starts with. The last line of the test makes the same call with one member and gets 1.
  w->HighlightGroup(84, 3, 0);  // no member yet: no set
  EXPECT_EQ(w->Marks().sets, 1);
  panelry_test::OnNextModal(
      [&](platform::ui::Dialog& d) {
        arrabel::testing::PickIndex(d, IDC_INFO_GROUPS, d.FindStringExact(IDC_INFO_GROUPS, "Mine"));
        arrabel::testing::ClickOn(d, IDC_INFO_ADD);
        EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "Gene added to the group.");
        // The second Add must not store the gene twice. The count in the table after the window
        // has closed checks the same thing from the other side.
        arrabel::testing::ClickOn(d, IDC_INFO_ADD);
        EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "Gene is already in the group.");
        arrabel::testing::ClickOn(d, IDC_INFO_REMOVE);
        EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "Gene removed from the group Mine");
        arrabel::testing::ClickOn(d, IDC_INFO_REMOVE);
        EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "Gene was not part of the group Mine");
        // Adds the gene once more after the removals, so that the group has exactly one member
        // when the window closes.
        arrabel::testing::ClickOn(d, IDC_INFO_ADD);
        d.EndDialog(platform::IDOK);
      },
      w);
  w->DisplayElementInfo(RowOf(*w, 1));
  EXPECT_EQ(Number("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 84 AND GeneID = 750001"), 1);
  EXPECT_EQ(w->HighlightGroup(84, 3, 0), 1);
}

// Picks an entry of a drop-down list as a user does with the keys: a click
// into the box (which opens its list, closed again with Esc), then the
// arrow keys until the entry shows.
void PickListEntry(platform::ui::Dialog& d, int id, const std::string& text) {
  // The assertions in this helper end only the helper. The calling handler goes on, and its own
  // checks then fail as well.
  auto* box = d.ItemAs<QComboBox>(id);
  ASSERT_NE(box, nullptr);
  arrabel::testing::ClickInto(d, id);
  // While the list is open it would take the keys itself, so it is closed first and the arrow keys
  // go to the box.
  if (QWidget* list = QApplication::activePopupWidget()) {
    arrabel::testing::PressKey(*list, Qt::Key_Escape);
    ASSERT_TRUE(arrabel::testing::PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  }
  const int target = box->findText(QString::fromStdString(text));
  ASSERT_GE(target, 0) << text;
  while (box->currentIndex() != target) {
    // Each key press must move the selection. If one does not, because the box has no focus or is
    // disabled, the assertion ends a loop that would otherwise run for ever.
    const int before = box->currentIndex();
    arrabel::testing::PressKey(*box, before < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(box->currentIndex(), before);
  }
  ASSERT_EQ(box->currentText().toStdString(), text);
}

// The close box and Esc close the window as Close does: no web page, and
// a changed group rebuilds the graph's marks. (The Web button has the
// cancel id.)
TEST_F(ElementInfoTest, TheCloseBoxAndEscCloseTheWindowWithoutTheWebPage) {
  WebPageOpener browser;
  Sql("INSERT INTO Cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (84, 750002)");
  CGraphDlg* w = Show("Kiv.NumericID = 7531");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->HighlightGroup(84, 3, 0), 1);  // the element of gene 750002 marked
  // The set just added is the last one, so its index is the count less one. It is used again after
  // the marks have been rebuilt.
  const int set = w->Marks().sets - 1;
  // The mark 2 stands for a point outside the group: element 1 has it while only gene 750002 is a
  // member, and element 2 does not. After gene 750001 has been added, element 1 must have lost it.
  ASSERT_EQ(w->Marks().marks[set][RowOf(*w, 1)], 2);
  ASSERT_NE(w->Marks().marks[set][RowOf(*w, 2)], 2);
  // A window the close box did not close is ended, as a failure.
  auto endLeftOpen = [](platform::ui::Dialog& d) {
    // The timer may fire after the window has been destroyed. The guarded pointer is null by then,
    // and the check below does nothing.
    QPointer<platform::ui::Dialog> left(&d);
    // Without this the modal call would never return when closing fails, and the whole test run
    // would hang. The 200 ms leave the close box and Esc time to work first.
    QTimer::singleShot(200, [left] {
      if (left && left->isVisible()) {
        ADD_FAILURE() << "the window stayed open";
        left->EndDialog(platform::IDCANCEL);
      }
    });
  };
  {
    BoxScript boxes;  // no box at all
    panelry_test::OnNextModal(
        [&](platform::ui::Dialog& d) {
          PickListEntry(d, IDC_INFO_GROUPS, "Mine");
          arrabel::testing::ClickOn(d, IDC_INFO_ADD);
          EXPECT_EQ(d.ItemText(IDC_INFO_STATUS), "Gene added to the group.");
          endLeftOpen(d);
          d.close();
        },
        w);
    w->DisplayElementInfo(RowOf(*w, 1));
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The Web button shares its id with cancel, so a close passed on as that command would have
  // started the opener.
  EXPECT_FALSE(browser.Started());
  EXPECT_NE(w->Marks().marks[set][RowOf(*w, 1)], 2) << "the marks were rebuilt";

  // An element without a gene: Esc, then the close box, without a box.
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "close box");
    // Element 4 has no gene, so a close taken for the Web button would show the box about the
    // missing gene. An empty script and an empty list of shown boxes rule that out.
    BoxScript boxes;
    panelry_test::OnNextModal(
        [&](platform::ui::Dialog& d) {
          endLeftOpen(d);
          if (escape) {
            QWidget* focus = QApplication::focusWidget();
            // The key goes to the control that has the focus, as from a keyboard, but only if it
            // belongs to this window. Otherwise the window itself gets it.
            arrabel::testing::PressKey(focus && d.isAncestorOf(focus) ? *focus : static_cast<QWidget&>(d),
                                       Qt::Key_Escape);
          } else {
            d.close();
          }
        },
        w);
    w->DisplayElementInfo(RowOf(*w, 4));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.Shown().empty());
  }
  EXPECT_FALSE(browser.Started());
}

TEST_F(ElementInfoTest, AMissingAnalysisFileIsNamedAndNoWindowOpens) {
  // SetUp writes an analysis file for K7531 only, so this slide has its rows in the database but
  // no file.
  SeedSlide(7532, 10, "K7532");
  CGraphDlg* w = Show("Kiv.NumericID = 7532");
  ASSERT_NE(w, nullptr);
  // The message names the path with backslashes below the data root, whatever separator the
  // platform uses, so the text is put together by hand.
  const std::string path = root_.string() + "\\Analysis\\K7532.par";
  BoxScript boxes;
  boxes.Expect("The file " + path + " does not exist");
  w->DisplayElementInfo(0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// --- The gene-group store ---

// The graph library's settings as a graph window starts them, which name the
// customer database of the store's statements; a test of the store may run
// before any window has.
void StartTheGraphSettings(const fs::path& root) {
  plotwell::InitializeGraphDisplay(arrabel::testing::Dsn().c_str(), "Cust01",
                                   arrabel::testing::TheServer().user.c_str(), "", root.c_str(), "", 1, 0);
}

// The group holds genes 760001 to 761001 and the first 1000 are removed, which leaves one. The
// statistics row is seeded with user 1 and an old date, so that the update made along with the
// removal can be seen.
TEST_F(GraphTest, RemovingAThousandGenesRunsBothListsInOneTransaction) {
  StartTheGraphSettings(root_);
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 85; DELETE FROM Cust01.tblGeneGroup WHERE NumericID = "
      "85; DELETE FROM Cust01.tblGeneGroupStats WHERE NumericID = 85;"
      "INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (85, 'Big', 7, 0);"
      "INSERT INTO Cust01.tblGeneGroupStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES "
      "(85, 1, '2020-01-01', 1, '2020-01-01', 0);"
      "INSERT INTO Cust01.tblGeneGroupDtls (GeneID, GeneGroupID) SELECT 760000 + g, 85 FROM generate_series(1, 1001) "
      "g");
  std::vector<long> ids;
  for (long g = 1; g <= 1000; ++g) ids.push_back(760000 + g);
  // The result is the sum over both lists, not the count of the last one.
  EXPECT_EQ(plotwell::RemoveGenesFromGroup(ids, 85), 1000);
  EXPECT_EQ(Number("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 85"), 1);
  EXPECT_EQ(Number("SELECT count(*) FROM Cust01.tblGeneGroupStats WHERE NumericID = 85 AND UpdatedBy = 7 AND "
                   "UpdatedTime > '2020-01-02'"),
            1);
  // A gene that is no longer in the group gives 0, which is a success without effect. An empty
  // list gives -1, the same answer as a failure.
  EXPECT_EQ(plotwell::RemoveGenesFromGroup({760001}, 85), 0);
  EXPECT_EQ(plotwell::RemoveGenesFromGroup({}, 85), -1);
}

TEST_F(GraphTest, AFailedListRollsTheWholeRemovalBack) {
  StartTheGraphSettings(root_);
  // The server refuses to delete one gene, which the second list holds.
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 86;"
      "INSERT INTO Cust01.tblGeneGroupDtls (GeneID, GeneGroupID) SELECT 770000 + g, 86 FROM generate_series(1, 1200) "
      "g;"
      "CREATE OR REPLACE FUNCTION cust01.refuse_gene_delete() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
      "CREATE TRIGGER refuse_gene_delete BEFORE DELETE ON cust01.tblGeneGroupDtls FOR EACH ROW "
      "WHEN (OLD.GeneID = 771000) EXECUTE FUNCTION cust01.refuse_gene_delete()");
  // The refused gene 771000 is the last of the thousand, so the first list has already been
  // deleted when the error comes. Only a rollback over both lists can bring the count back to
  // 1200.
  std::vector<long> ids;
  for (long g = 1; g <= 1000; ++g) ids.push_back(770000 + g);
  EXPECT_EQ(plotwell::RemoveGenesFromGroup(ids, 86), -1);
  // Dropped before anything else is checked: if it stayed, the statement that clears group 86 at
  // the start of the next run would be refused too. The check above is not fatal, so this line is
  // reached even when it fails.
  Sql("DROP TRIGGER refuse_gene_delete ON cust01.tblGeneGroupDtls");
  EXPECT_EQ(Number("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 86"), 1200);
}

// User 7 sees the own group and the shared one of user 9, but not the private one of user 9. The
// name ' Alpha ' is stored with blanks and listed without them.
TEST_F(GraphTest, GeneGroupsOfTheUserAndSharedOnesAndANewGroup) {
  StartTheGraphSettings(root_);
  Sql("DELETE FROM Cust01.tblGeneGroup WHERE NumericID IN (87, 88, 89);"
      "INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (87, ' Alpha ', 7, 0),"
      " (88, 'Beta', 9, 1), (89, 'Hidden', 9, 0)");
  plotwell::GeneGroupList list;
  list.entries = {{"<New>", 0, plotwell::kGeneGroup, -1, true}};
  // Only a lower bound is checked, because groups left by other tests may be listed as well.
  EXPECT_GE(plotwell::GetGeneGroups(list), 2);
  auto find = [&](const std::string& name) {
    for (std::size_t i = 0; i < list.entries.size(); ++i)
      if (list.entries[i].text == name) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(find("Alpha"), 0);
  ASSERT_GE(find("Beta"), 0);
  EXPECT_EQ(find("Hidden"), -1);
  EXPECT_TRUE(list.entries[static_cast<std::size_t>(find("Alpha"))].owned);
  EXPECT_FALSE(list.entries[static_cast<std::size_t>(find("Beta"))].owned);

  // A new group named like a listed one asks to use it.
  int selected = 0;
  // Entry 0 is the one for a new group, so the call below asks for a name in a dialog. The id 1022
  // is that dialog's name field and has nothing to do with the Remove button of the information
  // window.
  panelry_test::OnNextModal([](platform::ui::Dialog& d) {
    arrabel::testing::TypeOver(d, 1022, "  alpha ");
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  {
    BoxScript boxes;
    boxes.Expect("Gene group alpha already exists.\nDo you want to add the genes to this group?", platform::IDYES);
    // Blanks and case do not count in the comparison, so "  alpha " finds "Alpha". After Yes the
    // answer is the id of the existing group, and the selection moves from the new entry to that
    // group.
    EXPECT_EQ(plotwell::SelectOrCreateGeneGroup(list, selected), 87);
  }
  EXPECT_EQ(selected, find("Alpha"));
  selected = 0;
  // Confirmed without typing a name: the box says that nothing was created, the answer is -1 and
  // the list is left as it is.
  panelry_test::OnNextModal([](platform::ui::Dialog& d) { arrabel::testing::ClickOn(d, platform::IDOK); });
  {
    BoxScript boxes;
    boxes.Expect("Empty gene group specified\nGene group was not created");
    EXPECT_EQ(plotwell::SelectOrCreateGeneGroup(list, selected), -1);
  }
  // With no entry selected the answer is -1 at once. No handler for a dialog is set here, so none
  // may open.
  selected = -1;
  EXPECT_EQ(plotwell::SelectOrCreateGeneGroup(list, selected), -1);
}

}  // namespace
}  // namespace graphtest
