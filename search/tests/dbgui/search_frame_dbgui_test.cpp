// The search frame on a small search of its own: the found count in the grid
// caption, row taking, the multiple-selection layout, print with the kind's
// page header and footer, tab-delimited export, F1 help and the menu.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <filesystem>

#include "SearchFixture.h"
#include "platform/core/Registry.h"
#include "platform/ui/Help.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

using namespace seekwell;
using namespace searchtest;
using platform::ui::ControlKind;
using platform::ui::DialogControl;

namespace {

// Tests the shared search frame through ThingSearch, a small search whose eight rows are generated
// by the query itself, so no table has to be filled. Each test builds the dialog from this
// template, hands a script to WhenShown and then calls DoModal, during which the script runs.
// Passing a caller's cache to the constructor switches the frame from chooser to multiple
// selection. Control 4 starts a search whose rows arrive later, so scripts call WaitForResults
// before they touch the grid, except where printing and exporting during a running search is the
// point.
const DialogTemplate kTestTemplate{"Find Things",
                                   0,
                                   0,
                                   {
                                       {IDC_MODE_CAPTION, ControlKind::Label, "", platform::ui::Hidden},
                                       {4, ControlKind::DefaultButton, "&Search"},
                                       {IDC_GRID_CAPTION, ControlKind::Label, "Found KIVs"},
                                       {1106, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                       {IDC_SELECTED_LABEL, ControlKind::Label, "Selected KIV"},
                                       {1114, ControlKind::ReadOnlyEdit},
                                       {platform::IDOK, ControlKind::PushButton, "&OK"},
                                       {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
                                   }};

// Eight rows: id, a barcode, a name.
class ThingSearch : public CSearchFrame {
 public:
  using CSearchFrame::CSearchFrame;
  using CSearchFrame::ExportResults;

 protected:
  void SetUpSearch() override {
    // The columns must stand in the order of the query's SELECT list below. The flag false hides a
    // column: ID is still read for the chosen row but does not appear in the export.
    SetColumns(*ResultGrid(), {{"ID", false}, {"KIV", true}, {"Name", true}});
    // For g = 3 the query gives the row 3, "BC00003", "thing 3". Ordering by g ties grid row n to
    // id n + 1, which the tests rely on when they select by index.
    OnCommand(
        4, [this] { StartSearch("SELECT g, 'BC0000' || g, 'thing ' || g FROM generate_series(1, 8) g ORDER BY g"); });
  }
};

// RecordTopic has no object to write to, so the topic reaches the test through this variable.
int g_topic = 0;
void RecordTopic(const std::string&, int topic) {
  g_topic = topic;
}

class SearchFrameTest : public SearchTest {};

TEST_F(SearchFrameTest, ChooserTakesTheSelectedRowAndShowsTheFoundCount) {
  // The pair names the result grid and the box that shows the selected row's barcode.
  ThingSearch dialog(kTestTemplate, kSlideSearch, {1106, 1114}, nullptr);
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Find Things");
    EXPECT_FALSE(dlg.IsItemShown(IDC_MODE_CAPTION));
    arrabel::testing::ClickOn(dlg, 4);
    ASSERT_TRUE(WaitForResults(dlg));
    EXPECT_EQ(dlg.ItemText(IDC_GRID_CAPTION), "Found KIVs (8)");
    // Row indexes start at 0, so row 2 is the third row, with id 3.
    SelectGridRows(dlg, 1106, {2});
    EXPECT_EQ(dlg.ItemText(1114), "BC00003");
    EXPECT_EQ(dialog.ChosenId(), 3);
    // A new search forgets the chosen row.
    arrabel::testing::ClickOn(dlg, 4);
    // Checked before waiting for the results, so the old choice must already be gone when the
    // search starts, not only once new rows arrive.
    EXPECT_EQ(dlg.ItemText(1114), "");
    EXPECT_EQ(dialog.ChosenId(), 0);
    ASSERT_TRUE(WaitForResults(dlg));
    SelectGridRows(dlg, 1106, {5});
    arrabel::testing::ClickOn(dlg, platform::IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  // The choice outlives the modal run: row 5 was selected, which is id 6.
  EXPECT_EQ(dialog.ChosenId(), 6);
}

TEST_F(SearchFrameTest, MultipleSelectionRelabelsTheButtonsAndEnablesApplyOnlyWithASelection) {
  hostrel::CDBQueryResults callerCache;
  ThingSearch dialog(kTestTemplate, kSlideSearch, {1106, 1114}, nullptr, &callerCache, nullptr);
  WhenShown([&](platform::ui::Dialog& dlg) {
    // The template's own title "Find Things" is replaced by one made for multiple selection.
    EXPECT_EQ(dlg.Title(), "Multiple KIV Selection");
    EXPECT_EQ(dlg.ItemText(platform::IDOK), "&Apply");
    EXPECT_EQ(dlg.ItemText(platform::IDCANCEL), "&Close");
    EXPECT_FALSE(dlg.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(dlg.IsItemShown(IDC_MODE_CAPTION));
    EXPECT_EQ(dlg.ItemText(IDC_MODE_CAPTION), "Use Search to find KIV(s), then select KIV(s) to add to KIV group");
    EXPECT_FALSE(dlg.IsItemShown(1114));
    EXPECT_FALSE(dlg.IsItemShown(IDC_SELECTED_LABEL));
    arrabel::testing::ClickOn(dlg, 4);
    ASSERT_TRUE(WaitForResults(dlg));
    SelectGridRows(dlg, 1106, {1, 4});
    EXPECT_TRUE(dlg.IsItemEnabled(platform::IDOK));
    arrabel::testing::ClickOn(dlg, 4);
    // Starting a search drops the selection, so Apply goes off before the new rows are in.
    EXPECT_FALSE(dlg.IsItemEnabled(platform::IDOK));
    ASSERT_TRUE(WaitForResults(dlg));
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
}

TEST_F(SearchFrameTest, PrintAndExportWaitForTheSearchAndCoverEveryFoundRow) {
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "seekwell-frame-test";
  std::filesystem::create_directories(out);
  const std::string pdf = (out / "found.pdf").string();
  const std::string txt = (out / "found.txt").string();
  // Output left by an earlier run is deleted, so finding the files later proves that this run
  // wrote them.
  std::filesystem::remove(pdf);
  std::filesystem::remove(txt);
  ThingSearch dialog(kTestTemplate, kSlideSearch, {1106, 1114}, nullptr);
  arrabel::testing::ChooserScript choosers;
  // Answers the save dialog of the export with the path of the text file; the request itself is
  // checked once the dialog has closed.
  choosers.Expect("", txt);
  std::string header, footer;
  WhenShown([&](platform::ui::Dialog& dlg) {
    auto* grid = dlg.ItemAs<CSSDBGrid>(1106);
    // Connected before anything is printed. The texts are copied out while the print info is at
    // hand and compared after the dialog has closed.
    QObject::connect(grid, &CSSDBGrid::PrintBegin, [&](hostrel::CSSPrintInfo* info) {
      header = info->GetPageHeader();
      footer = info->GetPageFooter();
    });
    grid->SetPrintOutputFile(pdf);
    QMenu menu;
    dialog.BuildSearchMenu(menu);
    // Must hold before the two entries are read by index.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Print Search Results...");
    EXPECT_EQ(menu.actions()[1]->text().toStdString(), "Export Search Results...");
    EXPECT_TRUE(arrabel::testing::ClickOn(dlg, 4));
    // Straight after the start: both wait for the rest of the rows.
    EXPECT_TRUE(arrabel::testing::ClickWindowContextMenuItem(dlg, {"Print Search Results..."}));
    // A second search is started so that the export, too, meets a search that is still running.
    EXPECT_TRUE(arrabel::testing::ClickOn(dlg, 4));
    EXPECT_TRUE(arrabel::testing::ClickWindowContextMenuItem(dlg, {"Export Search Results..."}));
    // If the Cancel button cannot be clicked, the dialog is ended directly; otherwise DoModal
    // would not return.
    if (!arrabel::testing::ClickOn(dlg, platform::IDCANCEL)) dlg.EndDialog(platform::IDCANCEL);
  });
  dialog.DoModal();
  // The date and time marks are compared as literal placeholders; at PrintBegin they are not yet
  // filled in.
  EXPECT_EQ(header, "KIV Search Results - Generated on <date>, at <time>");
  EXPECT_EQ(footer, "Generated by Quorvane Arrabel.   Page <page number>");
  EXPECT_TRUE(std::filesystem::exists(pdf));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  const platform::FileDialogRequest request = choosers.Shown()[0].request;
  EXPECT_EQ(request.kind, platform::FileDialogKind::Save);
  EXPECT_EQ(request.filter, "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|");
  EXPECT_EQ(request.defaultExtension, "txt");
  QFile file(QString::fromStdString(txt));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  // Skipping empty parts keeps a line break at the end of the file from counting as a tenth line.
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 9);  // the captions, then every found row
  EXPECT_EQ(lines[0].toStdString(), "KIV\tName");
  EXPECT_EQ(lines[8].toStdString(), "BC00008\tthing 8");
}

TEST_F(SearchFrameTest, F1InTheDialogOrTheGridOpensTheKindsHelpTopic) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key), 0);
  // HelpFile builds its path from this value, so the value has to be written before the check
  // below.
  platform::RegSetStringValue(key, "ClientPath", "C:\\Program Files\\Arrabel");
  platform::RegCloseKey(key);
  EXPECT_EQ(HelpFile(), "C:\\Program Files\\Arrabel\\Arrabel.hlp");
  // The previous viewer is kept and put back at the end, so that later tests do not report to
  // RecordTopic.
  platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  ThingSearch dialog(kTestTemplate, kPlateSearch, {1106, 1114}, nullptr);
  // The dialog base's one help mechanism answers, at the kind's topic.
  EXPECT_EQ(dialog.HelpContext(), 13);
  WhenShown([&](platform::ui::Dialog& dlg) {
    g_topic = 0;
    arrabel::testing::PressKey(dlg, Qt::Key_F1);
    EXPECT_EQ(g_topic, 13);
    // Reset before the second key press; otherwise the 13 from the first would satisfy the next
    // check.
    g_topic = 0;
    // The click puts the focus in the table inside the grid, so F1 is pressed on an inner widget
    // and must still lead to the dialog's topic.
    ASSERT_TRUE(arrabel::testing::ClickInto(*dlg.ItemAs<CSSDBGrid>(1106)->Table()));
    arrabel::testing::PressKey(*dlg.ItemAs<CSSDBGrid>(1106)->Table(), Qt::Key_F1);
    EXPECT_EQ(g_topic, 13);
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  dialog.DoModal();
  platform::ui::SetHelpViewer(previous);
}

}  // namespace
