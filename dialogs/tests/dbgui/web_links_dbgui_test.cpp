// The Web Links dialog against the test database, driven offscreen in a
// frame of its own: links are loaded with their gene columns, checked and
// stored, read-only for users other than the administrator, and deleting a
// used link points its genes to the default link.

#include <gtest/gtest.h>

#include <QPointer>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CWebLinksDlg;
using panelry_test::OnNextModal;
using platform::ui::Dialog;

// Psql fills out with what the statement prints, and the trailing newlines are dropped so that a
// single value compares directly. Columns arrive parted by "|" and rows by "\n". A failed
// statement is recorded with its text and output, but the test goes on. EXPECT is needed because
// ASSERT cannot stand in a function that returns a value.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// In these tests user 1 is the administrator and user 7 an ordinary user. The null arguments mean
// that no host frame procedures are supplied; the fixture's own QWidget serves as the frame.
void Configure(long userId) {
  // Static, so the string behind root.c_str() stays valid after the call and every configuration
  // uses the same folder.
  static const std::filesystem::path root = platform::TempDirectory() / "linksroot";
  ConfigureDialogs("Cust01", "01", root.c_str(), arrabel::testing::Dsn().c_str(), 1, userId, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
}

// GenBank (10, Nucleotide, one column, used by genes 1 and 2) lists before
// SwissProt (11, Protein, read-only, two columns and one outside the list).
void LayFixture() {
  // The deletes come first so that each test starts from these rows, whatever the previous one
  // left. The counter at 20 fixes the next id: the first link stored by a test gets 21.
  Sql("DELETE FROM kivconfig.tblExternalDB; DELETE FROM kivconfig.tblExtDBLinkTypes; DELETE FROM cust01.tblGene;"
      "INSERT INTO kivconfig.tblExtDBLinkTypes VALUES (1, 'Protein'), (2, 'Nucleotide');"
      "INSERT INTO kivconfig.tblExternalDB VALUES"
      " (10, 2, 'GenBank', 'http://www.ncbi.nlm.nih.gov/entrez/', 'query.fcgi?db=nucleotide&term=%s',"
      "  'Gene.AccessionNum', 0, 'Nucleotide records', 0),"
      " (11, 1, 'SwissProt', 'http://sp.example/', 'q=%s+%s', 'Gene.Name,Bogus.Column,gene.cloneid', 1, '', 0);"
      "INSERT INTO cust01.tblGene (NumericID, Name, DefaultLinkID) VALUES (1, 'g1', 10), (2, 'g2', 10), (3, 'g3', 11);"
      "UPDATE kivconfig.tblMaxValues SET NumWebLinks = 20;");
}

// The connection and the logon are set once for the suite; the user and the rows are reset before
// each test. A test that needs the administrator calls Configure(1) itself before Open.
class WebLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
    // The logon uses id 7, the same ordinary user that SetUp passes to Configure.
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  }
  void SetUp() override {
    Configure(7);
    LayFixture();
    frame_.resize(700, 800);
    frame_.show();
  }
  // Puts the ordinary user back, since the configuration outlives the fixture and a test may have
  // switched to the administrator.
  void TearDown() override {
    if (dialog_) delete dialog_.data();
    Configure(7);
  }
  // The dialog gets frame_ as its parent, and dialog_ remembers it for TearDown. Changes to the
  // rows or the user that a test wants loaded must be made before this call.
  CWebLinksDlg& Open() {
    dialog_ = new CWebLinksDlg(&frame_, 0);
    // The frame shows its dialog, as a host frame does.
    dialog_->show();
    return *dialog_;
  }

  QWidget frame_;
  // A QPointer becomes null when its object is deleted, so TearDown cannot delete a dialog that is
  // already gone. It is declared after frame_, the parent that must outlive it.
  QPointer<CWebLinksDlg> dialog_;
};

// A null widget gives an empty list because the loop condition tests w first, so a comparison with
// expected rows fails instead of crashing.
std::vector<std::string> Rows(hostrel::CSSDataWidget* w, int column) {
  std::vector<std::string> rows;
  for (long r = 0; w && r < w->GetRows(); ++r) rows.push_back(w->CellText(r, column));
  return rows;
}

hostrel::CSSDBGrid* Grid(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBGrid>(id);
}

hostrel::CSSDBCombo* Combo(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBCombo>(id);
}

// Rows count from zero: with the fixture's links 0 is GenBank and 1 is SwissProt. ASSERT leaves
// this helper only, so after a failed pick the calling test still continues.
void ChooseLink(Dialog& d, int row) {
  ASSERT_TRUE(arrabel::testing::PickComboRow(*Combo(d, panelry::IDC_WEBLINK_LINK), row, 1));
}

// Selects by clicking column 1, the column whose text Rows reads in these tests.
void SelectColumn(Dialog& d, int id, int row) {
  ASSERT_TRUE(arrabel::testing::ClickCell(*Grid(d, id), row, 1));
}

// Apply clicked; whether it saved, as the dialog shows it (no longer modified).
bool ClickApply(CWebLinksDlg& d) {
  // EXPECT, since this function returns a value.
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_APPLY));
  return !d.IsModified();
}

// The clearing and the typing both go through the keyboard, so the dialog reacts as it would to a
// user. An empty text leaves the field empty.
void Retype(Dialog& d, int id, const std::string& text) {
  arrabel::testing::ClearByKeys(d, id);
  arrabel::testing::TypeInto(d, id, text);
}

// Link 10 is shown without a choice because it is first in the list. Its stored column
// Gene.AccessionNum appears under the display name "Accession Number".
TEST_F(WebLinks, OpensOnTheFirstLinkWithItsColumns) {
  CWebLinksDlg& d = Open();
  EXPECT_EQ(frame_.windowTitle().toStdString(), "Web Links");
  EXPECT_EQ(d.Title(), "Web Link");
  EXPECT_EQ(Rows(Combo(d, panelry::IDC_WEBLINK_LINK), 1), (std::vector<std::string>{"GenBank", "SwissProt"}));
  EXPECT_EQ(d.CurrentLinkId(), "10");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_NAME), "GenBank");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_URL), "http://www.ncbi.nlm.nih.gov/entrez/");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_PATTERN), "query.fcgi?db=nucleotide&term=%s");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_NOTES), "Nucleotide records");
  EXPECT_EQ(Combo(d, panelry::IDC_WEBLINK_TYPE)->GetText(), "Nucleotide");
  EXPECT_EQ(Rows(Grid(d, panelry::IDC_WEBLINK_SELECTED), 1), (std::vector<std::string>{"Accession Number"}));
  const std::vector<std::string> all = Rows(Grid(d, panelry::IDC_WEBLINK_ALL), 1);
  // ASSERT, because row 10 is read next and a shorter list would be indexed past its end.
  ASSERT_EQ(all.size(), 22u);
  EXPECT_EQ(all[10], "Quorvane HitID ( 5')");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WEBLINK_DELETE));
  // Nothing has been edited yet, so there is nothing to apply.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_WEBLINK_APPLY));
  EXPECT_FALSE(d.IsItemShown(panelry::IDC_WEBLINK_TYPE_MORE));
  arrabel::testing::SaveScreenshot(d, "web_links");
}

// SetUp configures user 7 and link 11 has ReadOnly 1, which together lock the link. Of its three
// stored columns two are shown, as Bogus.Column is not in the list.
TEST_F(WebLinks, AReadOnlyLinkCannotBeChangedByAUser) {
  CWebLinksDlg& d = Open();
  ChooseLink(d, 1);
  EXPECT_EQ(d.CurrentLinkId(), "11");
  // The piece outside the column list is left out; case does not matter.
  EXPECT_EQ(Rows(Grid(d, panelry::IDC_WEBLINK_SELECTED), 1), (std::vector<std::string>{"Name", "Clone ID"}));
  // The key must be swallowed by the field: the text stays as stored and the dialog is not marked
  // as modified.
  arrabel::testing::TypeInto(d, panelry::IDC_WEBLINK_PATTERN, "x");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_PATTERN), "q=%s+%s");
  EXPECT_FALSE(d.IsModified());
  for (int id : {panelry::IDC_WEBLINK_DELETE, panelry::IDC_WEBLINK_ADD, panelry::IDC_WEBLINK_REMOVE,
                 panelry::IDC_WEBLINK_UP, panelry::IDC_WEBLINK_DOWN, panelry::IDC_WEBLINK_TYPE})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  arrabel::testing::TypeInto(d, panelry::IDC_WEBLINK_URL, "x");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_URL), "http://sp.example/");
}

// Configure(1) comes before Open, so the dialog is built for the administrator and lets the
// read-only link be edited.
TEST_F(WebLinks, TheAdministratorEditsAReadOnlyLinkAndItStaysReadOnly) {
  Configure(1);
  // States the starting point of link 10, which the final comparison depends on: it is not
  // read-only before the administrator saves it.
  Sql("UPDATE kivconfig.tblExternalDB SET ReadOnly = 0 WHERE NumericID = 10");
  CWebLinksDlg& d = Open();
  ChooseLink(d, 1);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WEBLINK_DELETE));
  Retype(d, panelry::IDC_WEBLINK_NOTES, "Kept by the administrator");
  ASSERT_TRUE(d.IsModified());
  EXPECT_TRUE(ClickApply(d));
  ChooseLink(d, 0);
  // The apostrophes must reach the table unchanged, so the save has to cope with quotes inside a
  // text value.
  Retype(d, panelry::IDC_WEBLINK_NOTES, "O'Brien's notes");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_APPLY));
  // Link 10 went in with ReadOnly 0 and comes out with 1, so a save by the administrator sets the
  // mark. Saving link 11 also rewrote its columns from the grid: Bogus.Column is gone and
  // gene.cloneid has become Gene.CloneID.
  EXPECT_EQ(Sql("SELECT NumericID, GeneColumns, ReadOnly, Notes FROM kivconfig.tblExternalDB ORDER BY NumericID"),
            "10|Gene.AccessionNum|1|O'Brien's notes\n11|Gene.Name,Gene.CloneID|1|Kept by the administrator");
}

// A new link lives in the dialog until Apply succeeds. The row count is still 2 after the refused
// Apply, and the id appears only with the stored row.
TEST_F(WebLinks, NewLinkNeedsOneColumnPerTokenAndIsStoredWithACounterId) {
  BoxScript boxes;
  // The boxes follow the clicks below: the first Add, the refused Apply, the second Add.
  boxes.Expect("1 item(s) added.")
      .Expect("The number of selected items must match\nthe number of token substitutions (i.e. %s)")
      .Expect("1 item(s) added.");
  CWebLinksDlg& d = Open();
  // Set up before the click on New, because that click brings up the modal name prompt and the
  // handler has to be waiting to answer it.
  OnNextModal(
      [](Dialog& prompt) {
        EXPECT_EQ(prompt.Title(), "Web Link Name");
        // The blanks around the name are typed on purpose; the dialog shows and stores "Entrez
        // Gene" without them.
        arrabel::testing::TypeInto(prompt, panelry::IDC_NAME_PROMPT_NAME, " Entrez Gene ");
        ASSERT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
      },
      &d);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_NEW));
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_NAME), "Entrez Gene");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_URL), "");
  EXPECT_TRUE(Rows(Grid(d, panelry::IDC_WEBLINK_SELECTED), 1).empty());
  // Apply is open at once, although no field has been typed into yet.
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WEBLINK_APPLY));
  arrabel::testing::TypeInto(d, panelry::IDC_WEBLINK_URL, "http://gene.example/");
  arrabel::testing::TypeInto(d, panelry::IDC_WEBLINK_PATTERN, "a=%s&b=%s");
  SelectColumn(d, panelry::IDC_WEBLINK_ALL, 0);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_ADD));
  // One column is selected but the pattern holds two %s tokens, so Apply is refused.
  EXPECT_FALSE(ClickApply(d));
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblExternalDB"), "2");
  // The same column may fill several tokens.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_ADD));
  EXPECT_TRUE(ClickApply(d));
  // The fixture's counter of 20 plus one.
  EXPECT_EQ(d.CurrentLinkId(), "21");
  EXPECT_EQ(Combo(d, panelry::IDC_WEBLINK_LINK)->GetText(), "Entrez Gene");
  EXPECT_FALSE(d.IsModified());
  // Gene.Name was added twice and fills both tokens. ReadOnly stays 0 because user 7 made the
  // link, unlike a save by the administrator.
  EXPECT_EQ(Sql("SELECT LinkTypeID, Name, URLString, SearchTemplate, GeneColumns, ReadOnly, Tag FROM "
                "kivconfig.tblExternalDB WHERE NumericID = 21"),
            "2|Entrez Gene|http://gene.example/|a=%s&b=%s|Gene.Name,Gene.Name|0|0");
}

// Each Apply meets one fault at a time, and the fields are put right step by step until the last
// one goes through.
TEST_F(WebLinks, TextsAreCheckedBeforeAnythingIsWritten) {
  BoxScript boxes;
  boxes.Expect("Please Specify URL address")
      .Expect("The maximum length for URL has been exceeded.")
      .Expect("The maximum length for Notes has been exceeded.");
  CWebLinksDlg& d = Open();
  // A URL of blanks counts as missing.
  Retype(d, panelry::IDC_WEBLINK_URL, "   ");
  EXPECT_FALSE(ClickApply(d));
  // The limit lies between the two lengths used here: 255 characters are refused and 254 accepted.
  Retype(d, panelry::IDC_WEBLINK_URL, std::string(255, 'u'));
  EXPECT_FALSE(ClickApply(d));
  // The URL has to be valid again, so that the box that appears is the one about the notes.
  Retype(d, panelry::IDC_WEBLINK_URL, std::string(254, 'u'));
  Retype(d, panelry::IDC_WEBLINK_NOTES, std::string(255, 'n'));
  EXPECT_FALSE(ClickApply(d));
  // Three refused attempts have left the stored URL as the fixture wrote it.
  EXPECT_EQ(Sql("SELECT URLString FROM kivconfig.tblExternalDB WHERE NumericID = 10"),
            "http://www.ncbi.nlm.nih.gov/entrez/");
  Retype(d, panelry::IDC_WEBLINK_NOTES, "short");
  EXPECT_TRUE(ClickApply(d));
  EXPECT_EQ(Sql("SELECT length(URLString) FROM kivconfig.tblExternalDB WHERE NumericID = 10"), "254");
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Web Links");
}

// Choosing another link with changes pending first offers to save. Yes leads to a save that fails
// on the empty URL, so the choice is undone and the edit stays on screen.
TEST_F(WebLinks, AFailedSaveKeepsTheEditedLinkWhenAnotherIsChosen) {
  BoxScript boxes;
  boxes.Expect("Data has been Changed.\n Would you like to save your changes?", platform::IDYES)
      .Expect("Please Specify URL address")
      .Expect("Data has been Changed.", platform::IDNO);
  CWebLinksDlg& d = Open();
  Retype(d, panelry::IDC_WEBLINK_URL, "");
  ChooseLink(d, 1);
  EXPECT_EQ(d.CurrentLinkId(), "10");
  // The combo has already moved to SwissProt when the save fails, so its text must be set back to
  // match the link being edited.
  EXPECT_EQ(Combo(d, panelry::IDC_WEBLINK_LINK)->GetText(), "GenBank");
  EXPECT_EQ(d.ItemText(panelry::IDC_WEBLINK_URL), "");
  ChooseLink(d, 1);  // No: the changes are dropped
  EXPECT_EQ(d.CurrentLinkId(), "11");
  EXPECT_FALSE(d.IsModified());
}

// Genes 1 and 2 use link 10, which brings up the warning instead of the plain question.
TEST_F(WebLinks, DeletingAUsedLinkPointsItsGenesToTheDefaultLink) {
  BoxScript boxes;
  boxes.Expect(
      "Several genes are currently using this link.\nIf it is deleted, those genes will point to the "
      "default link.\nWould you like to delete it anyway?",
      platform::IDYES);
  CWebLinksDlg& d = Open();
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_DELETE));
  // The genes of the deleted link now hold -1, while gene 3 keeps link 11.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || DefaultLinkID, ',' ORDER BY NumericID) FROM cust01.tblGene"),
            "1:-1,2:-1,3:11");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblExternalDB WHERE NumericID = 10"), "0");
  // The dialog moves on to the link that remains.
  EXPECT_EQ(d.CurrentLinkId(), "11");
}

TEST_F(WebLinks, AnUnusedLinkIsDeletedAfterOK) {
  Configure(1);
  // With no gene pointing at a link, deleting asks the plain question instead of warning about
  // genes.
  Sql("UPDATE cust01.tblGene SET DefaultLinkID = NULL");
  BoxScript boxes;
  boxes.Expect("Delete GenBank ?", platform::IDCANCEL).Expect("Delete GenBank ?", platform::IDOK);
  CWebLinksDlg& d = Open();
  // Answered with Cancel, so both rows must still be there; the second click is answered with OK.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_DELETE));
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblExternalDB"), "2");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_DELETE));
  EXPECT_EQ(Sql("SELECT NumericID FROM kivconfig.tblExternalDB"), "11");
}

// The empty URL makes the first close fail: Yes starts a save, the save is refused and the window
// stays. The second close is answered No and drops the removed column along with the URL.
TEST_F(WebLinks, ClosingAsksAboutChangesAndAFailedSaveKeepsItOpen) {
  BoxScript boxes;
  boxes.Expect("Data has been Changed.", platform::IDYES)
      .Expect("Please Specify URL address")
      .Expect("Data has been Changed.", platform::IDNO);
  CWebLinksDlg& d = Open();
  SelectColumn(d, panelry::IDC_WEBLINK_SELECTED, 0);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_WEBLINK_REMOVE));
  EXPECT_TRUE(Rows(Grid(d, panelry::IDC_WEBLINK_SELECTED), 1).empty());
  Retype(d, panelry::IDC_WEBLINK_URL, "");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  EXPECT_TRUE(d.IsWindow());
  ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  // The closed dialog is still asked through d, so closing must end the window without deleting
  // the object.
  EXPECT_FALSE(d.IsWindow());
  EXPECT_EQ(Sql("SELECT GeneColumns FROM kivconfig.tblExternalDB WHERE NumericID = 10"), "Gene.AccessionNum");
}

// Two blanks leave the pattern equal to the stored one, whereas a visible character marks the
// dialog as modified and opens Apply.
TEST_F(WebLinks, OnlyAPatternChangeBeyondBlanksCountsAsAChange) {
  CWebLinksDlg& d = Open();
  arrabel::testing::TypeInto(d, panelry::IDC_WEBLINK_PATTERN, "  ");
  EXPECT_FALSE(d.IsModified());
  arrabel::testing::TypeInto(d, panelry::IDC_WEBLINK_PATTERN, "x");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WEBLINK_APPLY));
}

TEST_F(WebLinks, WithoutLinksNothingCanBeEditedUntilNew) {
  // Must run before Open, as the dialog reads the links when it is opened.
  Sql("DELETE FROM kivconfig.tblExternalDB");
  BoxScript boxes;  // no box: an empty list is not an error
  CWebLinksDlg& d = Open();
  EXPECT_EQ(d.CurrentLinkId(), "");
  for (int id : {panelry::IDC_WEBLINK_DELETE, panelry::IDC_WEBLINK_ADD, panelry::IDC_WEBLINK_APPLY})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_WEBLINK_NEW));
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
