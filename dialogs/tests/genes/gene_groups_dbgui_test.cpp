// The gene groups dialog in host frames against the test database: the
// default web link written over the stored members, a gene list imported
// into the group, a group copied with its stored members, and the private
// and public views as for sample groups.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "dataimport/Gathrin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/HostWindows.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using genes_test::Sql;
using panelry::CGeneGroupsDlg;
using panelry_test::OnNextModal;
using panelry_test::RightClickMenu;
using platform::ui::Dialog;

// Rows and columns count from 0. ASSERT_TRUE returns from this helper only, so after a failed pick
// the calling test goes on.
void Choose(Dialog& d, int id, int row, int column) {
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d.ItemAs<hostrel::CSSDBCombo>(id), row, column));
}

// Close, its question on the pending edit answered No.
void CloseDroppingTheEdit(CGeneGroupsDlg& d) {
  // Call this only with an edit pending, because the question is expected without checking for
  // one.
  BoxScript boxes;
  boxes.Expect("has changed.\nDo you want to save these changes?", platform::IDNO);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_CLOSE));
  // The window is modeless and may go away only after the click has returned, so this waits until
  // its slot is empty. The reference passed in must not be used after that.
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::GeneGroupsSlot) == nullptr; }));
}

// Gives the stored member ids in ascending order, "50,51" for group 21. Without rows string_agg
// yields NULL, which coalesce turns into an empty string, so an empty group and a deleted one look
// the same here.
std::string Members(int group) {
  return Sql(
      "SELECT coalesce(string_agg(GeneID::text, ',' ORDER BY GeneID), '') FROM cust01.tblGeneGroupDtls WHERE"
      " GeneGroupID = " +
      std::to_string(group));
}

// Groups 21 "Kinases" (genes 50, 51) and 22 "Empty" of user 7, and 23
// "Shared set" of user 8, shared.
class GeneGroups : public genes_test::GenesDb {
 protected:
  // Replaces the plain configuration with one made through the host windows, which give the
  // modeless dialogs their frames. GenesDb::SetUp reaches it through the virtual call.
  void Configure() override {
    ASSERT_EQ(windows_.Configure("Cust01", "01", "/data/cust01", arrabel::testing::Dsn(), 7), 1);
  }
  void SetUp() override {
    // Must come first: it configures the library and empties the gene and group tables, so rows
    // inserted earlier would be lost.
    GenesDb::SetUp();
    // Gene 52 uses clone source 4, "Other", which the import test names in its file. The group ids
    // stay below the counter value 30, so a created group gets 31 without a collision.
    Sql("INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, DefaultLinkID) VALUES"
        " (52, 'Tubulin', 'C-52', 4, -1);"
        "INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (21, 'Kinases', 7, 0),"
        " (22, 'Empty', 7, 0), (23, 'Shared set', 8, 1);"
        "INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (21, 50), (21, 51), (23, 52);"
        "INSERT INTO cust01.tblGeneGroupStats (NumericID, UpdatedTime) VALUES (21, '2026-01-01'),"
        " (22, '2026-01-01'), (23, '2026-01-01')");
  }
  // Opens the groups window, or reaches the one already open, and returns it once its lists are
  // loaded. The window belongs to the host, so callers get a reference and do not delete it.
  CGeneGroupsDlg& Open(const char* id) {
    EXPECT_EQ(GeneGroupsDialog(id, nullptr), 1);
    auto* d = dynamic_cast<CGeneGroupsDlg*>(hostrel::GetDlg(hostrel::GeneGroupsSlot));
    EXPECT_NE(d, nullptr);
    // For group 21 this waits until members arrive. When another group is shown the condition
    // holds at once, because that group may have no members to wait for. The two waits below then
    // cover the loading of both lists.
    PumpUntil([d] { return d->Members().NumRows() > 0 || d->GroupId() != "21"; });
    d->Members().WaitForDoneEvent();
    d->Available().WaitForDoneEvent();
    return *d;
  }
  panelry_test::HostWindows windows_;
};

TEST_F(GeneGroups, TheMembersShowTheirCloneSourceNamesAndTheDefaultLinkGoesToEveryStoredMember) {
  CGeneGroupsDlg& d = Open("21");
  EXPECT_EQ(windows_.Host().Caption(windows_.Host().FrameIdOf(&d)), "Gene Group");
  ASSERT_EQ(d.Members().NumRows(), 2);
  EXPECT_EQ(d.Members().Get(0, 1), "Actin");
  // Column 3 shows the name of clone source 3 and not its number.
  EXPECT_EQ(d.Members().Get(0, 3), "IMAGE");
  // The count can be filled in after the members have loaded, so it is waited for and not read
  // once.
  EXPECT_TRUE(PumpUntil([&d] { return d.ItemText(panelry::IDC_GROUPS_COUNT) == "2"; }));
  arrabel::testing::SaveScreenshot(d, "gene_groups");
  OnNextModal([](Dialog& links) {
    Choose(links, panelry::IDC_GGWEBLINK_LINK, 2, 2);  // UniProt
    EXPECT_TRUE(arrabel::testing::ClickOn(links, platform::IDOK));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENEGROUPS_WEBLINK));
  // Both members of group 21 now have link 11, UniProt. Gene 52 is not in the group and keeps its
  // -1, so the update is limited to the members.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || DefaultLinkID, ',' ORDER BY NumericID) FROM cust01.tblGene"),
            "50:11,51:11,52:-1");

  // A group without members only informs.
  EXPECT_EQ(GeneGroupsDialog("22", nullptr), 1);
  EXPECT_EQ(d.GroupId(), "22");
  BoxScript boxes;
  boxes.Expect("You must add genes to this group\nbefore you can assign a default Web link.");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENEGROUPS_WEBLINK));
  // The message is the only thing shown. No handler for the link dialog is waiting at this point.
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(GeneGroups, AGeneListIsImportedIntoTheGroupAfterItsEditsAreApplied) {
  const std::filesystem::path client = std::filesystem::temp_directory_path() / "genes-group-client";
  std::filesystem::create_directories(client);
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  // ClientPath points the program at a temporary folder, and the list to import is written into
  // that folder.
  platform::RegSetStringValue(key, "ClientPath", client.string());
  platform::RegCloseKey(key);
  const std::filesystem::path file = client / "list.grp";
  // Tab-separated with a heading line. C-52 with "Other" is gene 52; no gene has the clone id
  // NONE, so one of the two rows can be matched, as the expected message says.
  std::ofstream(file) << "Clone ID\tClone Source\r\nC-52\tOther\r\nNONE\tIMAGE\r\n";
  CGeneGroupsDlg& d = Open("22");
  // Leaves an unapplied name in the window. The import has to store it first without asking, which
  // the check of the group's name below confirms.
  EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_GROUPS_NAME, "Imported"));
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("Open Gene Group Data File", file.string());
  BoxScript boxes;
  boxes.Expect("1 out of 2 genes were successfully updated.", platform::IDNO);
  // Chooses to append in the import dialog. As that dialog opens inside the click on the import
  // button, the handler, the file choice and the message are all prepared beforehand.
  OnNextModal(
      [](Dialog& import) { EXPECT_TRUE(arrabel::testing::ClickOn(import, gathrin::CImportGeneGroupDlg::kAppend)); });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GENEGROUPS_IMPORT));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblGeneGroup WHERE NumericID = 22"), "Imported");
  EXPECT_EQ(Members(22), "52");
  // The import changes the stored members, so the window's list is read only after its reload has
  // finished.
  d.Members().WaitForDoneEvent();
  EXPECT_EQ(d.Members().NumRows(), 1);
}

// Follows user 8's shared group from the private view, where it cannot be shown, to the public
// view and then to a private copy owned by user 7.
TEST_F(GeneGroups, ACopyTakesTheStoredMembersAndAPublicCopyIsPrivate) {
  CGeneGroupsDlg& d = Open("23");
  // The other user's shared group is seen only in the public view, read-only.
  EXPECT_NE(d.GroupId(), "23");
  Choose(d, panelry::IDC_GROUPS_VIEW, 1, 0);
  EXPECT_EQ(d.View(), 1);
  // The same call that could not show group 23 in the private view succeeds now that the public
  // view is chosen.
  EXPECT_EQ(GeneGroupsDialog("23", nullptr), 1);
  EXPECT_EQ(d.GroupId(), "23");
  // A group of another user can be neither deleted nor filled nor linked, but it can be copied,
  // since the copy belongs to the current user.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GROUPS_DELETE));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENEGROUPS_IMPORT));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_GENEGROUPS_WEBLINK));
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_GROUPS_COPY));
  OnNextModal([](Dialog& prompt) {
    EXPECT_TRUE(arrabel::testing::TypeOver(prompt, panelry::IDC_NEW_GROUP_NAME, "My copy"));
    EXPECT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_COPY));
  // The window returns to the private view by itself, because the copy is private and would not be
  // found in the public one.
  EXPECT_EQ(d.View(), 0);
  // NumGeneGroups is 30 in the fixture, so the copy is group 31. Its single member, gene 52, is
  // taken from group 23.
  EXPECT_EQ(d.GroupId(), "31");
  EXPECT_EQ(Members(31), "52");
  EXPECT_EQ(Sql("SELECT Name || '|' || OwnerID || '|' || Shared FROM cust01.tblGeneGroup WHERE NumericID = 31"),
            "My copy|7|0");
  d.Members().WaitForDoneEvent();
  EXPECT_EQ(d.Members().Get(0, 1), "Tubulin");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_GENEGROUPS_IMPORT));

  // Names stay unique without regard to case.
  EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_GROUPS_NAME, "KINASES"));
  BoxScript boxes;
  boxes.Expect("A gene group with the same name already exists in database.\nGene group names must be unique.");
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_APPLY));
  // The refused name remains as a pending edit, so the window can be closed only by way of the
  // save question.
  EXPECT_TRUE(d.IsModified());
  CloseDroppingTheEdit(d);
}

TEST_F(GeneGroups, AddedGenesAreStoredWithTheirIdsAndADeletedGroupLeavesTheList) {
  CGeneGroupsDlg& d = Open("22");
  auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_GROUPS_AVAILABLE);
  // The row found in Available() is used as a row of the grid, so the click has to wait until the
  // grid holds the whole list.
  ASSERT_TRUE(PumpUntil([&] { return available->Table()->model()->rowCount() == d.Available().NumRows(); }));
  // Searches for the gene by its id; a negative result means not found and would be no usable row.
  const long tubulin = d.Available().Find("52", 0, 0, false, true);
  ASSERT_GE(tubulin, 0);
  ASSERT_TRUE(arrabel::testing::ClickCell(*available, static_cast<int>(tubulin), 1));
  {
    BoxScript added;
    added.Expect("1 item(s) added.");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_ADD));
  }
  ASSERT_EQ(d.Members().NumRows(), 1);
  // The added gene is a pending change until Apply, so the stored members are checked only after
  // this click.
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_APPLY));
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(Members(22), "52");
  BoxScript boxes;
  boxes.Expect("Are you sure you want to delete\nGene Group Empty?", platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_DELETE));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneGroup WHERE NumericID = 22"), "0");
  // The group's member rows must go with it, not just the group itself.
  EXPECT_EQ(Members(22), "");
  EXPECT_NE(d.GroupId(), "22");
}

TEST_F(GeneGroups, TheGridMenusViewPrintAndExportTheGroup) {
  CGeneGroupsDlg& d = Open("21");
  // A right click below the available genes' rows, nothing selected there.
  auto* availableGrid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_GROUPS_AVAILABLE);
  QWidget& availableCells = *availableGrid->Table()->viewport();
  // A point 3 pixels above the lower edge of the cell area. The next line makes sure that it
  // really lies below the last row; with a longer list or a lower window it would hit a gene.
  const QPoint belowRows(4, availableCells.height() - 3);
  ASSERT_EQ(availableGrid->Table()->rowAt(belowRows.y()), -1);
  EXPECT_EQ(RightClickMenu(availableCells, belowRows),
            (std::vector<std::string>{"View Gene Information...=0", "Export Available Genes...=1"}));

  // A right click on Myosin's row of the members.
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_GROUPS_MEMBERS);
  QWidget& memberCells = *grid->Table()->viewport();
  // Members are listed as Actin, Myosin, so row 1 is Myosin. The centre of the cell is used so
  // that the click cannot fall on a neighbouring row.
  const QPoint myosin = grid->Table()->visualRect(grid->Table()->model()->index(1, 1)).center();
  const std::vector<std::string> items = RightClickMenu(memberCells, myosin);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], "Print Gene Group...=1");
  const std::string pdf = arrabel::testing::SaveScreenshot(d, "gene_groups_menu").replace_extension(".pdf").string();
  // Sends the printout to a file, so that the test needs no printer and can search the text of the
  // result.
  grid->SetPrintOutputFile(pdf);
  RightClickMenu(memberCells, myosin, "Print Gene Group...");
  const std::string text = panelry_test::PdfText(pdf);
  EXPECT_NE(text.find("Gene Group Kinases"), std::string::npos) << text;
  EXPECT_NE(text.find("Myosin"), std::string::npos) << text;

  arrabel::testing::ChooserScript choosers;
  choosers.ExpectCancel("");
  // The items come back with a two-character ending: "Print Gene Group...=1" without its last two
  // characters is the label to choose. The chooser is cancelled, so no file is exported.
  RightClickMenu(memberCells, myosin, items[2].substr(0, items[2].size() - 2));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  // The export proposes the group's name as the file name.
  EXPECT_EQ(choosers.Shown()[0].request.fileName, "Kinases");

  RightClickMenu(memberCells, myosin, items[0].substr(0, items[0].size() - 2));
  auto* genes = dynamic_cast<panelry::CGenesDlg*>(hostrel::GetDlg(hostrel::GenesSlot));
  ASSERT_NE(genes, nullptr);
  // The genes window must open on the gene that was right-clicked, 51, and not on the first
  // member.
  EXPECT_EQ(genes->GeneId(), "51");
}

// The gene groups of user 7 in the private view, by name: Empty (22),
// Kinases (21) and, added here, Lipids (24).
class GeneGroupEdits : public GeneGroups {
 protected:
  void SetUp() override {
    // The base step clears the group tables and adds groups 21 to 23, so the fourth group can be
    // inserted only after it.
    GeneGroups::SetUp();
    Sql("INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (24, 'Lipids', 7, 0);"
        "INSERT INTO cust01.tblGeneGroupStats (NumericID, UpdatedTime) VALUES (24, '2026-01-01')");
  }
  // Double-clicks Tubulin (52) in the available genes, which adds it.
  static void AddTubulin(CGeneGroupsDlg& d) {
    auto* available = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_GROUPS_AVAILABLE);
    // Waits for all three genes, 50 to 52. Genes already in the group stay in this list, so the
    // count is 3 for group 21 as well as for the empty group 22.
    ASSERT_TRUE(PumpUntil([available] { return available->Table()->model()->rowCount() == 3; }));
    const long tubulin = d.Available().Find("52", 0, 0, false, true);
    ASSERT_GE(tubulin, 0);
    // The message appears during the double click, so the script has to be set up before it.
    BoxScript added;
    added.Expect("1 item(s) added.");
    EXPECT_TRUE(arrabel::testing::DoubleClickCell(*available, static_cast<int>(tubulin), 1));
  }
};

TEST_F(GeneGroupEdits, ANameAlreadyTakenWarnsOnceAndEndsNew) {
  CGeneGroupsDlg& d = Open("21");
  int prompts = 0;
  // A timer is used because this test has to notice a second prompt as well: every 10 ms it looks
  // for an active modal dialog, answers the first and counts any further one.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&prompts, &d] {
    auto* prompt = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    // Skips ticks with no dialog open, with the groups window itself active, or with a prompt that
    // is not yet on screen.
    if (!prompt || prompt == &d || !prompt->isVisible()) return;
    if (++prompts > 1) {
      // Should a second prompt come up, it is cancelled so that the click on New can return; the
      // count then fails the test.
      EXPECT_TRUE(arrabel::testing::ClickOn(*prompt, platform::IDCANCEL));
      return;
    }
    // "lipids" differs from the stored "Lipids" only in case and still has to count as taken.
    EXPECT_TRUE(arrabel::testing::TypeInto(*prompt, panelry::IDC_NEW_GROUP_NAME, "lipids"));
    EXPECT_TRUE(arrabel::testing::ClickOn(*prompt, platform::IDOK));
  });
  answer.start();
  BoxScript boxes;
  boxes.Expect("The group was not created. Group names must be unique.");
  arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_NEW);
  answer.stop();
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // The four groups are 21 to 24, as the fixtures made them, so nothing was created, and the
  // window still shows group 21.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneGroup"), "4");
  EXPECT_EQ(d.GroupId(), "21");
}

// The private list is Empty, Kinases, Lipids. Deleting the middle one shows Lipids, which moves up
// into its place; deleting the last one, Lipids, falls back to Kinases; deleting the first, Empty,
// shows Kinases.
TEST_F(GeneGroupEdits, DeletingAGroupShowsTheOneThatFollowsItInTheList) {
  struct Case {
    const char* open;
    const char* name;
    const char* shown;  // the group shown after the delete
  } cases[] = {{"21", "Kinases", "Lipids"}, {"24", "Lipids", "Kinases"}, {"22", "Empty", "Kinases"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGeneGroupsDlg& d = Open(c.open);
    ASSERT_EQ(d.GroupId(), c.open);
    {
      BoxScript boxes;
      boxes.Expect(std::string("Are you sure you want to delete\nGene Group ") + c.name + "?", platform::IDYES);
      arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_DELETE);
    }
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM cust01.tblGeneGroup WHERE NumericID = ") + c.open), "0");
    EXPECT_EQ(d.GroupName(), c.shown);
    // The group's name and the text in the combo are checked separately, because both have to
    // follow the delete.
    EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GROUPS_GROUP)->GetText(), c.shown);
    // The next case starts from the three groups again.
    Sql(std::string("INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (") + c.open + ", '" +
        c.name + "', 7, 0); INSERT INTO cust01.tblGeneGroupStats (NumericID, UpdatedTime) VALUES (" + c.open +
        ", '2026-01-01')");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_CLOSE));
    // The window has to be gone before the next round, so that Open creates a new one that reads
    // the restored groups.
    ASSERT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::GeneGroupsSlot) == nullptr; }));
  }
}

TEST_F(GeneGroupEdits, ANoToDeleteAGroupChangedElsewhereKeepsThePendingMembers) {
  CGeneGroupsDlg& d = Open("22");
  AddTubulin(d);
  ASSERT_EQ(d.Members().NumRows(), 1);
  // Moves the stored time 2 seconds past the one the window read, which makes the group look
  // changed by somebody else. The window then asks a different question before deleting.
  Sql("UPDATE cust01.tblGeneGroupStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 22");
  {
    BoxScript boxes;
    boxes.Expect("Gene Group Empty has been modified in the database. Are you sure you would like to delete it?",
                 platform::IDNO);
    arrabel::testing::ClickOn(d, panelry::IDC_GROUPS_DELETE);
  }
  // A No must leave everything as it was: the group is still stored, and the window keeps the
  // added gene as a pending edit that can still be applied.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblGeneGroup WHERE NumericID = 22"), "1");
  EXPECT_EQ(d.GroupId(), "22");
  ASSERT_EQ(d.Members().NumRows(), 1);
  // Reads the cell from the grid as well, so the member must still be on view and not only in the
  // list behind it.
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_GROUPS_MEMBERS)->CellText(0, 1), "Tubulin");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_GROUPS_APPLY));
  CloseDroppingTheEdit(d);
}

TEST_F(GeneGroupEdits, ChoosingTheViewAlreadyShownNeitherAsksNorReloads) {
  CGeneGroupsDlg& d = Open("21");
  AddTubulin(d);
  // Two stored members, 50 and 51, plus the gene just added. A reload would bring this back to 2,
  // so the count shows below whether one took place.
  ASSERT_EQ(d.Members().NumRows(), 3);
  {
    BoxScript none;
    Choose(d, panelry::IDC_GROUPS_VIEW, 0, 0);  // "Private Groups"
    // Lets any reaction to the choice that is still queued run before the check that no box was
    // shown.
    QApplication::processEvents();
    EXPECT_TRUE(none.Shown().empty());
  }
  EXPECT_EQ(d.View(), 0);
  EXPECT_EQ(d.GroupId(), "21");
  EXPECT_EQ(d.Members().NumRows(), 3);
  EXPECT_TRUE(d.IsModified());
  // A call without a group, or with the group shown, keeps the edit too.
  {
    BoxScript none;
    // An empty id means no particular group, so the window must stay on group 21 with its edit, as
    // it must when 21 is asked for by name.
    ASSERT_EQ(GeneGroupsDialog("", nullptr), 1);
    ASSERT_EQ(GeneGroupsDialog("21", nullptr), 1);
    EXPECT_TRUE(none.Shown().empty());
  }
  EXPECT_EQ(d.GroupId(), "21");
  EXPECT_EQ(d.Members().NumRows(), 3);
  EXPECT_TRUE(d.IsModified());
  CloseDroppingTheEdit(d);
}

// The text the group combo showed when its frame came up, before the list
// was loaded; read by the launch kind below around the real first load.
std::string gShownBeforeLoad;
// The launch kind's afterShow is a plain function pointer and cannot carry captured values, so the
// original function and the recorded text are kept in globals.
void (*gRealAfterShow)(hostrel::CBaseDlg&) = nullptr;
// The text has to be read first: the original function loads the groups and replaces what the
// combo shows.
void RecordThenLoad(hostrel::CBaseDlg& dialog) {
  gShownBeforeLoad = dialog.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GROUPS_GROUP)->GetText();
  gRealAfterShow(dialog);
}

TEST_F(GeneGroupEdits, TheGroupListSaysItIsRetrievedUntilItIsLoaded) {
  // A copy of the registered kind, so only its afterShow is changed and the window is otherwise
  // opened as usual.
  panelry::ModelessKind kind = *panelry::FindModelessKind(hostrel::GeneGroupsSlot);
  ASSERT_NE(kind.afterShow, nullptr);
  // Must be saved before the pointer is replaced, or the recorder would call itself without end.
  gRealAfterShow = kind.afterShow;
  kind.afterShow = &RecordThenLoad;
  panelry::AddModelessKind(kind);
  gShownBeforeLoad.clear();
  CGeneGroupsDlg& d = Open("");
  // Taken out as soon as the window is open, so that windows opened later do not run the recorder.
  panelry::RemoveModelessKind(hostrel::GeneGroupsSlot);
  EXPECT_EQ(gShownBeforeLoad, "Retrieving Gene Groups...");
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GROUPS_GROUP)->GetText(), "Empty");
  // With no id given, the window settles on the first private group by name: Empty, id 22.
  EXPECT_EQ(d.GroupId(), "22");
}

}  // namespace
