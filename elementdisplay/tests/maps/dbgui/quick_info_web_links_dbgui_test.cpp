// Web links filled from a gene's columns and sequence, the quick
// information window's pages, and the reports dialog.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MapFixture.h"
#include "elementdisplay/image/QuickInfo.h"
#include "elementdisplay/image/Reports.h"
#include "elementdisplay/image/WebLinks.h"
#include "graphing/plotwell/GraphDlg.h"
#include "platform/core/Profile.h"

namespace {

using namespace maptest;

// Gene 6901 with a name that needs encoding, its 3' sequence of two lines,
// and four links.
void SeedLinks() {
  Sql("UPDATE Cust01.tblGene SET Name = 'A b&c#d%e', AccessionNum = 'X1', Description = 'Kinase',"
      " DefaultLinkID = 6872 WHERE NumericID = 6901;"
      "DELETE FROM Cust01.tblSequenceHit WHERE GeneID = 6901;"
      "INSERT INTO Cust01.tblSequenceHit (GeneID, Type, SequenceID) VALUES (6901, 0, 6877);"
      "DELETE FROM KIVSequence.tblSeqString WHERE SequenceID = 6877;"
      "INSERT INTO KIVSequence.tblSeqString (SequenceID, StringIndex, StringText) VALUES (6877, 1, 'ACGT'),"
      " (6877, 2, 'TTGA');"
      "DELETE FROM KIVConfig.tblExternalDB WHERE NumericID BETWEEN 6871 AND 6879;"
      "DELETE FROM KIVConfig.tblExtDBLinkTypes WHERE NumericID = 68;"
      "INSERT INTO KIVConfig.tblExtDBLinkTypes (NumericID, Name) VALUES (68, 'Gene');"
      "INSERT INTO KIVConfig.tblExternalDB (NumericID, LinkTypeID, Name, URLString, SearchTemplate, GeneColumns)"
      " VALUES (6871, 68, 'Two', 'http://x/q?', 'name=%s&acc=%s', 'Gene.Name, Gene.AccessionNum'),"
      " (6872, 68, 'Mismatch', 'http://x/m?', 'n=%s', 'Gene.Name,Gene.AccessionNum'),"
      " (6873, 68, 'Sequence', 'http://x/s?', 'seq=%s', 'Sequence:SequenceHit.Type = 0'),"
      " (6874, 68, 'Forged', 'http://x/f?', 'a=%s&b=%s', 'Gene.Name,(SELECT 1)'),"
      " (6875, 68, 'Local file', 'file:///etc/passwd?', 'n=%s', 'Gene.Name'),"
      " (6876, 68, 'Option', '--profile=/tmp/x http://x/o?', 'n=%s', 'Gene.Name'),"
      " (6878, 68, 'Upper case', 'HTTPS://x/u?', 'n=%s', 'Gene.Name')");
}

std::string Decoded(const std::string& encoded) {
  std::string out;
  EXPECT_EQ(arrabel::testing::RunProgram(
                {"python3", "-c",
                 "import sys, urllib.parse; sys.stdout.write(repr(urllib.parse.parse_qs(sys.argv[1].split('?')[1])))",
                 encoded},
                &out),
            0);
  return out;
}

TEST_F(MapTest, WebLinksAreFilledFromTheGenesColumnsAndDecodeBack) {
  SeedLinks();
  const struct {
    long link;
    int result;
    std::string url;
    std::string decoded;  // Python's reading of the query part
  } cases[] = {
      {6871, 1, "http://x/q?name=A%20b%26c%23d%25e&acc=X1", "{'name': ['A b&c#d%e'], 'acc': ['X1']}"},
      {6872, 0, "http://x/m?", ""},
      {6873, 1, "http://x/s?seq=%3EA%20b%26c%23d%25e%0D%0AACGTTTGA", "{'seq': ['>A b&c#d%e\\r\\nACGTTTGA']}"},
      {6874, 0, "http://x/f?", ""},
      // Only web addresses are built.
      {6875, 0, "", ""},
      {6876, 0, "", ""},
      {6878, 1, "HTTPS://x/u?n=A%20b%26c%23d%25e", ""},
  };
  for (const auto& c : cases) {
    std::string url;
    EXPECT_EQ(image::GetWebLinkURL(6901, c.link, url), c.result) << c.link;
    EXPECT_EQ(url, c.url) << c.link;
    if (!c.decoded.empty()) {
      EXPECT_EQ(Decoded(url), c.decoded) << c.link;
    }
  }
  std::string url;
  EXPECT_EQ(image::GetWebLinkURL(0, 6871, url), 0);
  EXPECT_EQ(url, "https://www.ncbi.nlm.nih.gov/");
  EXPECT_EQ(image::GetWebLinkURL(6901, 6879, url), 0);  // no such link: URLString alone, empty
  EXPECT_EQ(url, "");
}

TEST_F(MapTest, TheQuickInformationPagesRunTheirQueries) {
  SeedLinks();
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // Element 1 (the last row of the display's descending sort): gene 6901.
  image::SQuickInfo r = w->RowRecord(0);
  r.geneId = "6901";
  image::QuickInfo info;
  ASSERT_TRUE(info.CreateOnTab(1, nullptr));
  info.show();
  info.ShowGene(r);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kGene), "A b&c#d%e");
  EXPECT_EQ(info.ItemText(image::QuickInfo::kDescription), "Kinase");
  EXPECT_EQ(info.ItemText(image::QuickInfo::kAccession), "X1");
  // The link list: its rows show the id, the link type and the name, its
  // text the gene's default link.
  auto* links = info.ItemAs<platform::ui::CSSDBCombo>(image::QuickInfo::kLinks);
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links->GetText(), "Mismatch");
  QAbstractItemModel* model = links->Table()->model();
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString().toStdString(), "ID");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toStdString(), "LinkType");
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString().toStdString(), "LinkName");
  int two = -1;
  for (int row = 0; row < model->rowCount(); ++row)
    if (model->index(row, 0).data().toString() == "6871") {
      two = row;
      EXPECT_EQ(model->index(row, 1).data().toString().toStdString(), "Gene");
      EXPECT_EQ(model->index(row, 2).data().toString().toStdString(), "Two");
    }
  ASSERT_GE(two, 0);
  // Chosen with the mouse in the list that opens: its name in the text.
  ASSERT_TRUE(arrabel::testing::PickComboRow(*links, two, 2));
  EXPECT_EQ(links->GetText(), "Two");
  EXPECT_TRUE(info.IsItemShown(image::QuickInfo::kWeb));
  arrabel::testing::SaveScreenshot(info, "quick-info-gene");
  info.ShowProbe(r, 1);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kGene), "PB12 / Kidney");
  EXPECT_EQ(info.Kind(), image::QuickInfo::kProbePage);
  EXPECT_FALSE(info.IsItemShown(image::QuickInfo::kWeb));
  arrabel::testing::SaveScreenshot(info, "quick-info-probe-2");
  info.ShowPlateWell(r);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kGene), r.geneName);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kDescription), "");  // no validation row
  arrabel::testing::SaveScreenshot(info, "quick-info-plate-well");
  info.ShowElement(r);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kExpression).rfind("Balanced Diff. Expression is +60.0\r\n", 0), 0u)
      << info.ItemText(image::QuickInfo::kExpression);
  EXPECT_TRUE(info.Image(1)->ImageValid());
  arrabel::testing::SaveScreenshot(info, "quick-info-element");
  // Switching tabs runs the page again with the window's own record.
  ASSERT_TRUE(arrabel::testing::ClickTab(info, image::QuickInfo::kTabs, 3));
  EXPECT_EQ(info.ItemText(image::QuickInfo::kGene), "PB12 / Kidney");
  // A record without a slide or a gene says so.
  image::SQuickInfo empty;
  info.ShowProbe(empty, 0);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kGene), "No Plate Information");
  info.ShowGene(empty);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kGene), "No Gene Assigned");
  // A double click on a gene cell of the display opens its own window on the gene page.
  QWidget* gene = w->ScreenRow(0).cells[1];
  ASSERT_TRUE(arrabel::testing::DoubleClickAt(*gene, gene->rect().center()));
  ASSERT_NE(w->QuickInformation(), nullptr);
  EXPECT_EQ(w->QuickInformation()->Kind(), image::QuickInfo::kGenePage);
}

TEST_F(MapTest, TheBrowserKindFollowsTheKnownPreferencesAndStaysOnAnUnknownOne) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key), 0);
  platform::RegSetStringValue(key, "ClientPath", root_.string());
  platform::RegCloseKey(key);
  std::string directory;
  ASSERT_EQ(ledgerin::GetArrabelDirectory(directory), 1);
  const std::string ini = directory + "\\Arrabel.ini";
  // A URL that is no web address: the kind is chosen, then the address is
  // refused, so no browser program is started.
  const char* url = "no-such-page";
  const struct {
    const char* preference;
    int kind;
  } cases[] = {
      {"Arrabel Browser", 1}, {"netscape navigator", 3}, {"Lynx", 3}, {"Arrabel browser", 1}, {"Mosaic", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preference);
    ASSERT_TRUE(platform::WritePrivateProfileString("UserPreferences", "Browser", c.preference, ini));
    BoxScript boxes;
    boxes.Expect("Only web addresses (http:// or https://) are opened in the browser.");
    image::BrowseWeb(url);
    EXPECT_EQ(image::BrowserKind(), c.kind);
  }

  // The only browser the Preferences tab offers and writes, and what a
  // missing key means there: a web address goes to the desktop's opener.
  const std::filesystem::path seen = platform::TempDirectory() / "browser-opener-seen";
  const std::filesystem::path opener = platform::TempDirectory() / "browser-opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > " << seen.string() << ".part && mv " << seen.string()
                        << ".part " << seen.string() << "\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  setenv("ARRABEL_DESKTOP_OPENER", opener.c_str(), 1);
  const struct {
    const char* preference;  // nullptr: the key removed
    const char* page;
  } opened[] = {{"System Default Browser", "http://example.org/x"}, {nullptr, "http://example.org/y"}};
  for (const auto& c : opened) {
    SCOPED_TRACE(c.preference ? c.preference : "no key");
    // Another kind first, so that the one chosen here is read from the file.
    ASSERT_TRUE(platform::WritePrivateProfileString("UserPreferences", "Browser", "Arrabel Browser", ini));
    {
      BoxScript boxes;
      boxes.Expect("Only web addresses (http:// or https://) are opened in the browser.");
      image::BrowseWeb(url);
    }
    ASSERT_EQ(image::BrowserKind(), 1);
    platform::WritePrivateProfileString("UserPreferences", "Browser", c.preference, ini);
    std::filesystem::remove(seen);
    BoxScript none;
    image::BrowseWeb(c.page);
    EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return std::filesystem::exists(seen); }, std::chrono::seconds(20)));
    std::string received;
    std::getline(std::ifstream(seen), received);
    EXPECT_EQ(received, c.page);
    EXPECT_TRUE(none.Shown().empty());
  }
  unsetenv("ARRABEL_DESKTOP_OPENER");
  platform::WritePrivateProfileString("UserPreferences", "Browser", nullptr, ini);
}

TEST_F(MapTest, ASequenceThatCannotBeReadSaysWhereAndWhy) {
  SeedLinks();
  Sql("INSERT INTO Cust01.tblValidationStatus (NumericId, Name) VALUES (2, 'Verified') ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblWellValidation (PlateID, WellID, StatusID) VALUES (6851, 1, 2) ON CONFLICT DO NOTHING");
  image::SQuickInfo r;
  r.geneId = "6901";
  r.plateId = "6851";
  r.plateBarcode = "PL6801";
  r.wellPosition = "A1";
  image::QuickInfo info;
  ASSERT_TRUE(info.CreateOnTab(4, nullptr));
  info.show();
  info.ShowPlateWell(r);
  EXPECT_EQ(info.ItemText(image::QuickInfo::kNotes), "ACGTTTGA");
  // Each statement's table out of the way in turn: the box names the step,
  // then the driver's text.
  const struct {
    const char* schema;
    const char* table;
    const char* step;
  } cases[] = {{"Cust01", "tblSequenceHit", "QuickInfo::GetSequenceID()\n"},
               {"KIVSequence", "tblSeqString", "QuickInfo::ConstructSequence()\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string table = std::string(c.schema) + "." + c.table;
    Sql("ALTER TABLE " + table + " RENAME TO " + c.table + "_away");
    std::vector<arrabel::testing::ShownBox> shown;
    {
      BoxScript boxes;
      boxes.Expect(c.step);
      info.ShowPlateWell(r);
      shown = boxes.Shown();
    }
    Sql("ALTER TABLE " + table + "_away RENAME TO " + c.table);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind(c.step, 0), 0u) << shown[0].text;
    EXPECT_GT(shown[0].text.size(), std::string(c.step).size() + 10) << shown[0].text;
    EXPECT_EQ(info.ItemText(image::QuickInfo::kNotes), "");
  }
}

// Chooses a direction in its box with the keys of its open list: the list
// opened with a click, the arrow keys to the item, Enter. (The narrow box's
// list lays its items out wider than itself, so the mouse's pick at an
// item's middle would miss it.)
bool ChooseDirection(image::QuickInfo& info, int index) {
  auto* combo = qobject_cast<QComboBox*>(info.Item(image::QuickInfo::kDirection));
  if (!combo || !arrabel::testing::ClickOn(*combo)) return false;
  QAbstractItemView* view = combo->view();
  if (!arrabel::testing::PumpUntil([view] { return view->isVisible(); })) return false;
  for (int at = combo->currentIndex(); at != index; at += at < index ? 1 : -1)
    if (!arrabel::testing::PressKey(*view, at < index ? Qt::Key_Down : Qt::Key_Up)) return false;
  if (!arrabel::testing::PressKey(*view, Qt::Key_Return, "\r")) return false;
  return arrabel::testing::PumpUntil([view] { return !view->isVisible(); });
}

TEST_F(MapTest, TheQuickInformationWindowSwallowsThePagingKeys) {
  image::QuickInfo info;
  ASSERT_TRUE(info.CreateOnTab(4, nullptr));
  info.show();
  // The direction box would step through its items on these keys.
  QWidget* direction = info.Item(image::QuickInfo::kDirection);
  ASSERT_EQ(info.GetCurSel(image::QuickInfo::kDirection), 0);
  // The box gets the focus as the user gives it: its shown item chosen again.
  ASSERT_TRUE(ChooseDirection(info, 0));
  for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down}) {
    ASSERT_TRUE(arrabel::testing::PressKey(*direction, key));
    EXPECT_EQ(info.GetCurSel(image::QuickInfo::kDirection), 0) << key;
  }
  ASSERT_TRUE(ChooseDirection(info, 1));
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Up}) {
    ASSERT_TRUE(arrabel::testing::PressKey(*direction, key));
    EXPECT_EQ(info.GetCurSel(image::QuickInfo::kDirection), 1) << key;
  }
}

TEST_F(MapTest, TheReportsDialogProposesTheFileAndGreysGraphOnBit3) {
  image::PendingQuery q;
  image::CElementReportsDlg one("6801", "K6801", q, nullptr);
  EXPECT_EQ(one.ProposedFileName(), "K6801.txt");
  image::CElementReportsDlg several("", "", q, nullptr);
  EXPECT_EQ(several.ProposedFileName(), "*.txt");
  several.SetDisplayFlags(8);
  bool greyed = false, open = false;
  std::vector<std::string> clipped;
  arrabel::testing::RunActingOnce([&] { several.DoModal(); },
                                  [&] {
                                    if (!several.isVisible()) return false;
                                    // Every description is shown whole.
                                    for (QLabel* label : several.findChildren<QLabel*>())
                                      if (label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                                        clipped.push_back(label->text().toStdString());
                                    greyed = !several.IsItemEnabled(image::CElementReportsDlg::kGraph);
                                    arrabel::testing::SaveScreenshot(several, "element-display-reports");
                                    if (!arrabel::testing::ClickOn(several, platform::IDOK))
                                      several.EndDialog(platform::IDCANCEL);
                                    return true;
                                  });
  EXPECT_TRUE(greyed);
  EXPECT_EQ(clipped, std::vector<std::string>{});
  // Graph ends the dialog and hands the pending query to the graphing
  // library, whose window shows the slide's 100 elements in mode 1 (the
  // series bit is not set).
  image::InitializeElementDisplay("KIV.NumericID = 6801", 0, 0, 0);
  image::OptimizeElementDisplayQuery(1, 0);
  image::CElementReportsDlg graph("", "", q, nullptr);
  arrabel::testing::RunActingOnce([&] { graph.DoModal(); },
                                  [&] {
                                    if (!graph.isVisible()) return false;
                                    EXPECT_TRUE(arrabel::testing::ClickOn(graph, image::CElementReportsDlg::kGraph));
                                    open = graph.isVisible();
                                    if (open) graph.EndDialog(platform::IDCANCEL);
                                    return true;
                                  });
  EXPECT_FALSE(open);
  plotwell::CGraphDlg* shown = nullptr;
  arrabel::testing::PumpUntil([&] {
    shown = hostrel::IsDlgActive(hostrel::GraphSlot)
                ? dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot))
                : nullptr;
    return shown && shown->isVisible();
  });
  ASSERT_NE(shown, nullptr) << "no graph came up";
  EXPECT_EQ(shown->Mode(), 1);
  EXPECT_EQ(shown->Rows(), 100);
  // Print ends the dialog and asks the host with the balanced option.
  static std::vector<std::pair<int, int>> codes;
  image::HostCallbackProc host = +[](std::int32_t code, std::int32_t argument) -> std::int32_t {
    codes.emplace_back(code, argument);
    return 0;
  };
  image::EstablishCallback(&host);
  for (int balanced : {1, 0}) {
    codes.clear();
    image::CElementReportsDlg print("", "", q, nullptr);
    print.SetBalanced(balanced);
    int result = 0;
    arrabel::testing::RunActingOnce([&] { result = print.DoModal(); },
                                    [&] {
                                      if (!print.isVisible()) return false;
                                      if (!arrabel::testing::ClickOn(print, image::CElementReportsDlg::kPrint))
                                        print.EndDialog(platform::IDCANCEL);
                                      return true;
                                    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{5, balanced}}));
  }
  image::EstablishCallback(nullptr);
  // Export's chooser starts in the data root's export folder, in this
  // machine's form.
  image::CElementReportsDlg exporting("6801", "K6801", q, nullptr);
  arrabel::testing::ChooserScript choosers;
  choosers.ExpectCancel("Generate Report File");
  int exported = 0;
  arrabel::testing::RunActingOnce([&] { exported = exporting.DoModal(); },
                                  [&] {
                                    if (!exporting.isVisible()) return false;
                                    if (!arrabel::testing::ClickOn(exporting, image::CElementReportsDlg::kExport))
                                      exporting.EndDialog(platform::IDCANCEL);
                                    return true;
                                  });
  EXPECT_EQ(exported, platform::IDOK);
  ASSERT_EQ(choosers.Shown().size(), 1u);
  const std::string folder = choosers.Shown()[0].request.initialFolder;
  EXPECT_EQ(folder, (std::filesystem::path(image::TheLogin().dataPath) / "Export").string());
  EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
  // An existing report file is not overwritten without a question, and the
  // chooser leaves the working folder where it was.
  EXPECT_EQ(choosers.Shown()[0].request.flags,
            platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR);
}

}  // namespace
