// The gene import wizard driven step by step as a user drives it: file
// choosers and boxes answered, the control file and the database checked.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::ClickOn;
using arrabel::testing::ClickRow;
using arrabel::testing::Psql;
using gathrin::CGeneImportControlDlg;
using gathrin::CGeneImportDataDlg;
using gathrin::CGeneImportFieldsDlg;
using gathrin::CGeneImportMethodDlg;
using gathrin_test::ReadBytes;
using platform::ui::Dialog;

using Act = std::function<void(Dialog&)>;

// Runs the wizard and hands each step dialog it shows, in turn, to the next act.
int Drive(gathrin::CGeneImportWizard& wizard, std::vector<Act> acts, std::vector<std::string>* titles = nullptr) {
  // The timer callback captures these locals by reference. That holds because Run blocks inside
  // this function until the wizard ends, and the timer is stopped before they go out of scope.
  std::size_t next = 0;
  // A QPointer turns null when its dialog is destroyed. Step two can be shown twice in a row, and
  // a new dialog that happened to reuse the old address must not be taken for one already handled.
  QPointer<Dialog> last;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // A modal widget of another class fails the cast and is left alone, and so is the dialog that
    // was last given to an act. Once the acts are used up nothing more is answered, so the last
    // act has to be one that ends the wizard.
    auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || d == last.data() || next >= acts.size()) return;
    // The dialog is marked as handled, and next is advanced, before the act runs. If the callback
    // were entered again while the act is still working, it would not run a second act on the same
    // step.
    last = d;
    if (titles) titles->push_back(d->Title());
    acts[next++](*d);
  });
  // The timer has to be started before Run, because Run does not return until the wizard is over;
  // its ticks are delivered by the event loop of the step on show.
  poll.start(5);
  const int result = wizard.Run();
  poll.stop();
  // A wizard that ends early leaves acts unused: four acts and three steps shown would give 3
  // against 4 here. Without this check the expectations inside the unused acts would be skipped in
  // silence.
  EXPECT_EQ(next, acts.size()) << "steps left unshown";
  return result;
}

// Built from the data root, not from the ClientPath value that SetUp writes. The step two chooser
// is expected to open in this same folder.
std::string ImportFolder() {
  return (platform::ArrabelRoot() / "data" / "Import").string();
}

// Names the same customer database that the tests query through the cust01 schema, so rows the
// wizard writes can be read back with Psql.
gathrin::DBInfo Info() {
  gathrin::DBInfo info;
  info.connect = arrabel::testing::ConnectString("DATABASE=Cust01;");
  info.database = "Cust01";
  return info;
}

// Each test starts with an empty gene table and a single clone source, number 601, named IMAGE.
// The tests rely on this when they select from tblGene without a WHERE clause and expect exactly
// one row with 601 as its CloneSrcID.
class GeneImportWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HKEY key;
    // Creates the key if it is not there yet and opens it otherwise, so the setup works on a fresh
    // registry as well as after an earlier test.
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                             platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, "ClientPath", (platform::TempDirectory() / "wizclient").string());
    platform::RegCloseKey(key);
    ASSERT_EQ(Psql("DELETE FROM cust01.tblGene; DELETE FROM cust01.tblCloneSource;"
                   "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (601, 'IMAGE');"),
              0);
  }
  // The wizard is given the address of this member, so it must outlive the wizard; a fixture
  // member does, since the wizards are locals of the test bodies.
  gathrin::DBInfo info_ = Info();
};

// Picking the gene file choice in step one changes the button from Next to Finish, and pressing it
// ends the wizard after a single step, which is why one title is recorded.
TEST_F(GeneImportWizard, TheVersion23ChoiceRunsThatImportAndEndsWithZero) {
  gathrin::CGeneImportWizard wizard(&info_);
  int ran = 0;
  wizard.importGenFileGenes = [&ran](gathrin::DBInfo*) { return ++ran; };
  std::vector<std::string> titles;
  const int result = Drive(wizard, {[](Dialog& d) {
                             EXPECT_EQ(d.ItemText(platform::IDOK), "&Next >");
                             ASSERT_TRUE(ClickOn(d, CGeneImportMethodDlg::kUseGenFile));
                             EXPECT_EQ(d.ItemText(platform::IDOK), "&Finish");
                             ASSERT_TRUE(ClickOn(d, platform::IDOK));
                           }},
                           &titles);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(titles, std::vector<std::string>{"Gene Import Wizard - Step 1"});
  EXPECT_TRUE(std::filesystem::is_directory(ImportFolder()));
}

// OK in step two opens the chooser for an existing control file. Cancelling it shows step two
// afresh, hence that title twice in a row; Back then leads to step one, where Cancel ends the run
// with 0.
TEST_F(GeneImportWizard, ACancelledChooserShowsStepTwoAgainAndBackReturnsToStepOne) {
  gathrin::CGeneImportWizard wizard(&info_);
  ChooserScript choosers;
  choosers.ExpectCancel("Open Existing Control File");
  std::vector<std::string> titles;
  const int result = Drive(wizard,
                           {[](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
                            [](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
                            [](Dialog& d) { ASSERT_TRUE(ClickOn(d, CGeneImportControlDlg::kBack)); },
                            [](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDCANCEL)); }},
                           &titles);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(titles, (std::vector<std::string>{"Gene Import Wizard - Step 1", "Gene Import Wizard - Step 2",
                                              "Gene Import Wizard - Step 2", "Gene Import Wizard - Step 1"}));
  // The request is kept by the script, so what the wizard asked of the chooser can be checked
  // after the run. The size is asserted first because the lines below index element 0.
  const auto shown = choosers.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.filter, "Gene Import Control Files (*.gcf)|*.gcf||");
  EXPECT_EQ(shown[0].request.defaultExtension, "gcf");
  EXPECT_EQ(shown[0].request.initialFolder, ImportFolder());
}

// Follows a control file from creation to import: step two names it, step three stores the data
// file in it, step four builds the field list, and the import then reads the data by that list.
TEST_F(GeneImportWizard, ANewControlFileIsMappedSavedAndImportedWith) {
  std::filesystem::create_directories(ImportFolder());
  const std::string control = ImportFolder() + "/new.gcf";
  // A file left by an earlier run would already hold fields and a data file name. Removing it
  // makes sure that what is read back below was written in this run.
  std::filesystem::remove(control);
  // The heading calls the third column Name and the fourth Locus, but the mapping built below puts
  // Locus third and Gene name fourth. The row is therefore stored with locus L1 and name Wiz'one:
  // position decides, not the heading. The apostrophe also checks that the value survives being
  // put into SQL.
  const std::string data = gathrin_test::WriteFixture("../root/data/Import/new.txt",
                                                      "Clone\tSource\tName\tLocus\n"
                                                      "w1\tIMAGE\tL1\tWiz'one\n");
  gathrin::CGeneImportWizard wizard(&info_);
  ChooserScript choosers;
  choosers.Expect("Create New Control File", control).Expect("Open Gene Data File", data);
  BoxScript boxes;
  const int result = Drive(
      wizard, {[](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
               [](Dialog& d) {
                 ASSERT_TRUE(ClickOn(d, CGeneImportControlDlg::kCreateNew));
                 ASSERT_TRUE(ClickOn(d, platform::IDOK));
               },
               [&](Dialog& d) {
                 // Next stays disabled until a data file is known. Choosing one enables it and at
                 // once stores the bare file name, without its folder, in the control file.
                 EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
                 ASSERT_TRUE(ClickOn(d, CGeneImportDataDlg::kBrowse));
                 EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
                 EXPECT_EQ(d.ItemText(CGeneImportDataDlg::kDataFile), "new.txt");
                 EXPECT_EQ(platform::GetPrivateProfileString("DATA", "File", "", control), "new.txt");
                 ASSERT_TRUE(ClickOn(d, platform::IDOK));
               },
               [&](Dialog& d) {
                 using F = CGeneImportFieldsDlg;
                 EXPECT_EQ(d.GetCount(F::kAvailable), 32);
                 // The move buttons show arrows.
                 for (int id : {F::kUp, F::kDown}) {
                   auto* button = d.ItemAs<QPushButton>(id);
                   ASSERT_NE(button, nullptr);
                   EXPECT_FALSE(button->icon().isNull()) << id;
                 }
                 arrabel::testing::SaveScreenshot(d, "gene_import_wizard_fields");
                 EXPECT_EQ(d.GetCount(F::kInFile), 2);
                 EXPECT_TRUE(d.IsItemChecked(F::kAutoInsert));
                 EXPECT_TRUE(d.IsItemChecked(F::kMerge));
                 EXPECT_TRUE(d.IsItemChecked(F::kHeaders));
                 // With just the two key fields in the file there is nothing to update, so the
                 // button is disabled here; it is checked again once Gene name and Locus have been
                 // added.
                 EXPECT_FALSE(d.IsItemEnabled(F::kUpdate));
                 // Written at once with the key fields only.
                 EXPECT_EQ(platform::GetPrivateProfileString("FIELDS", "Field2", "", control), "Clone Source");
                 EXPECT_EQ(platform::GetPrivateProfileString("GENERAL", "InsertBy", "", control), "Clone");
                 ASSERT_TRUE(ClickRow(d, F::kAvailable, 8));                       // Locus
                 // The control key extends the selection, so rows 8 and 2 are added by one click.
                 // They arrive in list order, not click order: Gene name lands at index 2 and
                 // Locus at index 3.
                 ASSERT_TRUE(ClickRow(d, F::kAvailable, 2, Qt::ControlModifier));  // Gene name
                 ASSERT_TRUE(ClickOn(d, F::kAdd));
                 // A field already in the file is not added twice.
                 ASSERT_TRUE(ClickRow(d, F::kAvailable, 2));
                 // Adding leaves the available list as it was, so row 2 is still Gene name. Had
                 // the list shrunk, another field would have been added and the count would be 5
                 // instead of 4.
                 ASSERT_TRUE(ClickOn(d, F::kAdd));
                 EXPECT_EQ(d.GetCount(F::kInFile), 4);
                 EXPECT_TRUE(d.GetSelItems(F::kAvailable).empty());
                 // The key fields neither move nor go, and nothing moves above them.
                 ASSERT_TRUE(ClickRow(d, F::kInFile, 1));
                 ASSERT_TRUE(ClickOn(d, F::kRemove));
                 ASSERT_TRUE(ClickOn(d, F::kDown));
                 ASSERT_TRUE(ClickRow(d, F::kInFile, 2));
                 ASSERT_TRUE(ClickOn(d, F::kUp));
                 EXPECT_EQ(d.GetString(F::kInFile, 0), "Clone ID");
                 EXPECT_EQ(d.GetString(F::kInFile, 1), "Clone Source");
                 EXPECT_EQ(d.GetString(F::kInFile, 2), "Gene name");
                 // The selection is still on Gene name, so Down swaps it with Locus. List indexes
                 // start at 0 and the keys in the file at 1: index 3 here is Field4 after the run,
                 // and Locus becomes Field3.
                 ASSERT_TRUE(ClickOn(d, F::kDown));
                 EXPECT_EQ(d.GetString(F::kInFile, 3), "Gene name");
                 EXPECT_TRUE(d.IsItemEnabled(F::kUpdate));
                 // Merge and Replace exclude each other, tried in both directions. The test ends
                 // on Merge, so that is the mode in force when the import starts.
                 ASSERT_TRUE(ClickOn(d, F::kReplace));
                 EXPECT_FALSE(d.IsItemChecked(F::kMerge));
                 ASSERT_TRUE(ClickOn(d, F::kMerge));
                 EXPECT_FALSE(d.IsItemChecked(F::kReplace));
                 // The boxes are announced just before the click that raises them, in the order
                 // they appear. The first is answered No, and the checks after the run still find
                 // Field3 and Field4 in the control file.
                 boxes.Expect("The control file information was modified.", platform::IDNO).Expect("Import completed.");
                 ASSERT_TRUE(ClickOn(d, F::kUpdate));
               }});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(platform::GetPrivateProfileString("FIELDS", "Field3", "", control), "Locus");
  EXPECT_EQ(platform::GetPrivateProfileString("FIELDS", "Field4", "", control), "Gene name");
  std::string out;
  Psql("SELECT Name, Locus, CloneSrcID FROM cust01.tblGene", &out);
  // One row, so the heading line was not taken for a gene, and the source name IMAGE was resolved
  // to its number 601.
  EXPECT_EQ(out, "Wiz'one|L1|601\n");
}

// A control file the user may not write: set so for this process, which may
// run as the superuser (an immutable file then), and undone afterwards.
class Unwritable {
 public:
  explicit Unwritable(std::string path) : path_(std::move(path)) {
    // Permission bits do not stop the superuser from writing, so for that user the immutable flag
    // is set instead. The destructor makes the same test in order to undo the matching change.
    if (::geteuid() == 0)
      EXPECT_EQ(arrabel::testing::RunProgram({"chattr", "+i", path_}), 0);
    else
      std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  }
  // Has to run before a later run can write the fixture again; being a destructor, it also runs
  // when an ASSERT leaves the test early.
  ~Unwritable() {
    if (::geteuid() == 0)
      arrabel::testing::RunProgram({"chattr", "-i", path_});
    else
      std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // A copy would lift the protection when it was destroyed, while the first object still counts on
  // it.
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

 private:
  std::string path_;
};

// A read-only control file is imported with, but neither its fields nor
// its data file can be changed, and its bytes stay as they were.
TEST_F(GeneImportWizard, AReadOnlyControlFileImportsButCannotBeChanged) {
  std::filesystem::create_directories(ImportFolder());
  const std::string control = gathrin_test::WriteFixture(
      "../root/data/Import/fixed.gcf",
      "[GENERAL]\nAutoinsert=1\nMode=Merge\nInsertBy=Clone\n[FIELDS]\nField1=Clone ID\nField2=Clone Source\n"
      "Field3=Gene name\n[DATA]\nFile=fixed.txt\n");
  gathrin_test::WriteFixture("../root/data/Import/fixed.txt", "Clone\tSource\tName\nr1\tIMAGE\tFixed gene\n");
  const std::string before = ReadBytes(control);
  // Built after the fixture is written and its bytes are read, and before the wizard. Locals are
  // destroyed in reverse order, so the file stays protected for the wizard's whole life.
  Unwritable guard(control);
  // Makes sure the protection took hold. On a file that can still be written the rest of the test
  // would prove nothing.
  ASSERT_NE(::access(control.c_str(), W_OK), 0) << "the control file is still writable";
  gathrin::CGeneImportWizard wizard(&info_);
  ChooserScript choosers;
  choosers.Expect("Open Existing Control File", control);
  BoxScript boxes;
  boxes.Expect("Import completed.");
  const int result = Drive(
      wizard,
      {[](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
       [](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
       [](Dialog& d) {
         // Choosing another data file would have to be stored in the control file, so Browse is
         // disabled. Next still works because fixed.txt, which the control file names, exists.
         EXPECT_FALSE(d.IsItemEnabled(CGeneImportDataDlg::kBrowse));
         EXPECT_EQ(d.ItemText(CGeneImportDataDlg::kNote).rfind("This control file is marked as READ-ONLY.", 0), 0u)
             << d.ItemText(CGeneImportDataDlg::kNote);
         ASSERT_TRUE(ClickOn(d, platform::IDOK));
       },
       [](Dialog& d) {
         using F = CGeneImportFieldsDlg;
         for (int id : {F::kAdd, F::kRemove, F::kUp, F::kDown, F::kAvailable, F::kInFile, F::kControlFile})
           EXPECT_FALSE(d.IsItemEnabled(id)) << id;
         EXPECT_EQ(d.ItemText(F::kFieldsGroup), "Control File: (Read Only)");
         EXPECT_EQ(d.GetCount(F::kInFile), 3);
         // The controls that change the mapping are disabled, but Update is not: it runs the
         // import with the fields as they stand.
         ASSERT_TRUE(ClickOn(d, F::kUpdate));
       }});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadBytes(control), before);
  std::string out;
  Psql("SELECT Name, CloneSrcID FROM cust01.tblGene", &out);
  EXPECT_EQ(out, "Fixed gene|601\n");
}

TEST_F(GeneImportWizard, AMissingDataFileKeepsNextDisabledAndClosingWithoutImportReportsFailure) {
  std::filesystem::create_directories(ImportFolder());
  // Mode and Autoinsert are the opposite of what a new control file shows, so the checks in the
  // field step prove that the settings were read from this file.
  const std::string control = gathrin_test::WriteFixture(
      "../root/data/Import/old.gcf",
      "[GENERAL]\nAutoinsert=0\nMode=Replace\nInsertBy=Clone\n[FIELDS]\nField1=Clone ID\nField2=Clone Source\n"
      "Field3=Gene name\n[DATA]\nFile=gone.txt\n");
  const std::string data = gathrin_test::WriteFixture("../root/data/Import/present.txt", "a\tIMAGE\tn\n");
  gathrin::CGeneImportWizard wizard(&info_);
  ChooserScript choosers;
  choosers.Expect("Open Existing Control File", control).Expect("Open Gene Data File", data);
  BoxScript boxes;
  const int result = Drive(
      wizard, {[](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
               [](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
               [](Dialog& d) {
                 EXPECT_EQ(d.ItemText(CGeneImportDataDlg::kNote), "Data file not found. Use browse.");
                 EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
                 ASSERT_TRUE(ClickOn(d, CGeneImportDataDlg::kBrowse));
                 ASSERT_TRUE(ClickOn(d, platform::IDOK));
               },
               [&](Dialog& d) {
                 using F = CGeneImportFieldsDlg;
                 EXPECT_EQ(d.GetCount(F::kInFile), 3);
                 EXPECT_TRUE(d.IsItemChecked(F::kReplace));
                 EXPECT_FALSE(d.IsItemChecked(F::kMerge));
                 EXPECT_FALSE(d.IsItemChecked(F::kAutoInsert));
                 // Index 2 is Gene name, the third field of the file. Row 3 of the available list,
                 // added in its place, is Accession Number, as the saved Field3 shows.
                 ASSERT_TRUE(ClickRow(d, F::kInFile, 2));
                 ASSERT_TRUE(ClickOn(d, F::kRemove));
                 ASSERT_TRUE(ClickRow(d, F::kAvailable, 3));
                 ASSERT_TRUE(ClickOn(d, F::kAdd));
                 // Without "Gene name" and without Merge the step stays open.
                 boxes.Expect("You need to add \"Gene name\" to the list to insert new gene data");
                 ASSERT_TRUE(ClickOn(d, platform::IDCANCEL));
                 EXPECT_TRUE(d.isVisible());
                 // Under Replace a list without Gene name is refused outright. Merge can still
                 // update existing genes, so the same click now asks for confirmation, then offers
                 // to save, and closes the step.
                 ASSERT_TRUE(ClickOn(d, F::kMerge));
                 boxes.Expect("If you do not add \"Gene name\" only existing data can be updated.", platform::IDYES)
                     .Expect("Would you like to save the changes?", platform::IDYES)
                     .Expect("Import failed.");
                 ASSERT_TRUE(ClickOn(d, platform::IDCANCEL));
               }});
  // A result of 1 does not mean that genes were imported: the last box said that the import
  // failed. It sets this ending apart from Cancel in step one, which gives 0.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(platform::GetPrivateProfileString("DATA", "File", "", control), "present.txt");
  EXPECT_EQ(platform::GetPrivateProfileString("FIELDS", "Field3", "", control), "Accession Number");
  EXPECT_EQ(platform::GetPrivateProfileString("GENERAL", "Mode", "", control), "Merge");
}

// A control file of only its field list, as a user may write one by hand,
// is refused by the field step as the import refuses it, not shown empty.
TEST_F(GeneImportWizard, AControlFileWithoutItsGeneralSectionIsRefusedAsTheImportRefusesIt) {
  std::filesystem::create_directories(ImportFolder());
  const std::string data = gathrin_test::WriteFixture("../root/data/Import/fieldsonly.txt", "a\tIMAGE\tn\n");
  const std::string control = gathrin_test::WriteFixture(
      "../root/data/Import/fieldsonly.gcf",
      "[FIELDS]\nField1=Clone ID\nField2=Clone Source\nField3=Gene name\n[DATA]\nFile=fieldsonly.txt\n");
  gathrin::CGeneImportWizard wizard(&info_);
  ChooserScript choosers;
  choosers.Expect("Open Existing Control File", control);
  BoxScript boxes;
  boxes.Expect("Wrong Control file format.").Expect("Import failed.");
  // Starts at -1 so that a field step that was not reached cannot pass for one that showed an
  // empty list.
  int shownInFile = -1;
  const int result = Drive(wizard, {[](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
                                    [](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
                                    [](Dialog& d) { ASSERT_TRUE(ClickOn(d, platform::IDOK)); },
                                    [&](Dialog& d) {
                                      shownInFile = d.GetCount(CGeneImportFieldsDlg::kInFile);
                                      ASSERT_TRUE(ClickOn(d, platform::IDCANCEL));
                                    }});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shownInFile, 0);
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  // Calling front on an empty vector is undefined, so the test stops here if no box was shown.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().text, "Wrong Control file format.");
}

}  // namespace
