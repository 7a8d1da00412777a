// The wells grid of the plates dialog in a host frame: look-up names, the
// cell buttons (gene assignment through the real gene search, the well
// verification), its menu, print to PDF and the tab-delimited export.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/tests/designs/DesignsFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "search/seekwell/GeneSearch.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingCellButtons.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::PumpUntil;
using designs_test::ReadFile;
using designs_test::Sql;
using designs_test::WorkFolder;
using panelry_test::BarePoint;
using panelry_test::OnNextModal;
using panelry_test::RightClickMenu;
using platform::ui::Dialog;

// Adds plate 81 to the designs fixture, with wells 1 to 3 set up differently so that each kind of
// grid row and click has its own well; the wells after them stay without gene, PCR state or
// verification.
class WellsGrid : public designs_test::DesignsWindow {
 protected:
  void SetUp() override {
    DesignsWindow::SetUp();
    plates_test::AddPlate(81, "Alpha", 96);
    // The look-up tables are emptied first so that the fixed ids can be inserted. Well 1 then has
    // a gene and a PCR state but no verification, well 2 a gene and the status Validated
    // (Self-Match), and well 3 the status Failed without a gene.
    Sql("DELETE FROM cust01.tblPcrState; DELETE FROM cust01.tblValidationStatus; DELETE FROM cust01.tblWellValidation;"
        "INSERT INTO cust01.tblPcrState (NumericID, Name) VALUES (1, 'Amplified');"
        "INSERT INTO cust01.tblValidationStatus (NumericID, Name) VALUES (1, 'Failed'), (2, 'Validated (Self-Match)');"
        "UPDATE cust01.tblWell SET GeneID = 501, PCRStateID = 1 WHERE PlateID = 81 AND WellID = 1;"
        "UPDATE cust01.tblWell SET GeneID = 502 WHERE PlateID = 81 AND WellID = 2;"
        "INSERT INTO cust01.tblWellValidation (PlateID, WellID, StatusID) VALUES (81, 2, 2), (81, 3, 1)");
  }
  // PlatesDialog hands back only a result code, so the window is fetched from its slot. The
  // pumping lets the plate list fill before a test uses the dialog.
  panelry::CPlatesDlg& Open() {
    EXPECT_EQ(PlatesDialog("81", nullptr), 1);
    auto* d = dynamic_cast<panelry::CPlatesDlg*>(hostrel::GetDlg(hostrel::PlatesSlot));
    EXPECT_NE(d, nullptr);
    PumpUntil([d] { return d->PlateList().NumRows() > 0; });
    return *d;
  }
  // Joins the eight cells with bars and keeps the empty ones, so a value in the wrong column shows
  // up: well 3 reads "3|A|3|||||Failed", with four empty cells between its column number and its
  // status.
  static std::string Row(panelry::CPlatesDlg& d, int row) {
    std::string out;
    for (int column = 0; column < 8; ++column) out += (column ? "|" : "") + d.Wells().Get(row, column);
    return out;
  }
};

TEST_F(WellsGrid, ShowsEveryWellWithNamesAndItsButtonsAssignGenesAndOpenTheVerification) {
  panelry::CPlatesDlg& d = Open();
  ASSERT_EQ(d.Wells().NumRows(), 96);
  struct Expected {
    int row;
    const char* cells;
  } rows[] = {{0, "1|A|1|501|Alpha gene|AC001|Amplified|"},
              {1, "2|A|2|502|Beta gene|AC002||Validated (Self-Match)"},
              {2, "3|A|3|||||Failed"},
              {95, "96|H|12|||||"}};
  // The grid row is the well's id less one. On a plate of 8 rows by 12 columns, row 95 is well 96:
  // 95 / 12 = 7 gives the letter H and 95 % 12 = 11 gives column 12.
  for (const Expected& e : rows) EXPECT_EQ(Row(d, e.row), e.cells);
  arrabel::testing::SaveScreenshot(d, "wells_grid");

  // Clicks that end in a message box instead of a dialog: well 1 has no verification to show, and
  // the gene of well 2 cannot be changed from the grid because the well is already validated.
  struct Button {
    int row, column;
    const char* box;
  } refused[] = {{0, 7, "There is no validation information for this plate well."},
                 {1, 4, "Validation Status for this plate well is Validated (Self-Match)."}};
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_PLATES_WELLS);
  ASSERT_NE(grid, nullptr);
  // The verification status answers a click on its cell, the gene its cell's button.
  const auto press = [grid](int row, int column) {
    return column == 7 ? arrabel::testing::ClickCell(*grid, row, column)
                       : arrabel::testing::ClickCellButton(*grid, row, column);
  };
  for (const Button& b : refused) {
    // A new script for each press ties the expected text to that press alone.
    BoxScript boxes;
    boxes.Expect(b.box);
    EXPECT_TRUE(press(b.row, b.column));
  }

  // The handler has to be in place before the press below, since the press returns only when the
  // modal dialog has closed. Cancelling inside the handler is what lets the test go on.
  OnNextModal([](Dialog& verification) {
    EXPECT_EQ(verification.ItemText(panelry::IDC_WELLVERIFY_STATUS), "Failed");
    EXPECT_EQ(verification.ItemText(panelry::IDC_WELLVERIFY_LOCATION),
              panelry::Common::BuildBarcode("05", 81, "1") + " / A3");
    EXPECT_TRUE(arrabel::testing::ClickOn(verification, platform::IDCANCEL));
  });
  EXPECT_TRUE(press(2, 7));

  // The gene of well A4 chosen in the gene search and stored by it.
  OnNextModal([](Dialog& assign) {
    EXPECT_EQ(assign.ItemText(seekwell::IDC_WELL), "A4");
    ASSERT_TRUE(arrabel::testing::ClickOn(assign, seekwell::IDC_GENE_SEARCH));
    // The search fills the grid while events are pumped, and an opening bracket in the caption is
    // the sign that it has finished. Reading the rows earlier could miss the gene.
    ASSERT_TRUE(PumpUntil([&] { return assign.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; },
                          std::chrono::seconds(10)));
    auto* genes = assign.ItemAs<hostrel::CSSDBGrid>(seekwell::IDC_GENE_GRID);
    // Looks the gene up by its name in column 1, so the test does not depend on the order in which
    // the search returns its rows.
    for (long row = 0; row < genes->GetRows(); ++row)
      if (hostrel::GetColText(genes, row, 1) == "Gamma gene") {
        EXPECT_TRUE(arrabel::testing::ClickCell(*genes, static_cast<int>(row), 1));  // the window still closes
      }
    // Apply stores the gene and Cancel then only closes the window; the query after the press
    // finds 503, so cancelling does not take the assignment back.
    EXPECT_TRUE(arrabel::testing::ClickOn(assign, seekwell::IDC_GENE_APPLY));
    EXPECT_TRUE(arrabel::testing::ClickOn(assign, platform::IDCANCEL));
  });
  EXPECT_TRUE(press(3, 4));
  EXPECT_EQ(Sql("SELECT GeneID FROM cust01.tblWell WHERE PlateID = 81 AND WellID = 4"), "503");
  // The open grid must show the new gene's name and accession number too, without the plate being
  // chosen again.
  EXPECT_EQ(Row(d, 3), "4|A|4|503|Gamma gene|AC003||");
  // The assignment's stamp is the plate's now: an edit still applies.
  EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_PLATES_NAME, "Alpha 2"));
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_APPLY));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblPlate WHERE NumericID = 81"), "Alpha 2");

  // Status opens the plate's production status.
  OnNextModal([](Dialog& status) {
    EXPECT_EQ(status.Title(), "Plate Status");
    EXPECT_TRUE(arrabel::testing::ClickOn(status, platform::IDCANCEL));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_PLATES_STATUS));
}

TEST_F(WellsGrid, TheMenuComesOnlyInTheGridAndPrintsAndExportsTheWells) {
  panelry::CPlatesDlg& d = Open();
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_PLATES_WELLS);
  // A right click beside the grid brings up no menu.
  EXPECT_TRUE(RightClickMenu(d, BarePoint(d)).empty());
  // A right click on the first row, which has a gene.
  QWidget& cells = *grid->Table()->viewport();
  // The centre of the row's cell in column 1, in the viewport's coordinates; the clicks therefore
  // go to the viewport and not to the table around it.
  const auto rowAt = [grid](int row) {
    return grid->Table()->visualRect(grid->Table()->model()->index(row, 1)).center();
  };
  EXPECT_EQ(RightClickMenu(cells, rowAt(0)),
            (std::vector<std::string>{"View Gene Information...=1", "Print Plate Information...=1",
                                      "Export Plate Information...=1", "View Sample Information...=1"}));
  // The accession numbers of the selected rows go to the samples dialog's slot.
  static std::string handed;
  // The marker tells a callback that never ran from one that was handed an empty selection. The
  // string is static so that the callbacks can reach it without a capture.
  handed = "none";
  // Registers a kind for the slot that records the selection and opens no window, so the menu
  // command can be checked without the samples dialog.
  panelry::AddModelessKind({hostrel::SamplesSlot, panelry::RestoreOrder::SelectionThenRestore,
                            [](QWidget*, long, const std::string& selection) -> hostrel::CBaseDlg* {
                              handed = selection;
                              return nullptr;
                            },
                            nullptr});
  // The second row added to the first with Ctrl held.
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 1, 1, Qt::ControlModifier));
  {
    // The block limits the box script to this one command, which must hand over its selection
    // without any message.
    BoxScript boxes;
    RightClickMenu(cells, rowAt(1), "View Sample Information...");
    EXPECT_TRUE(boxes.Shown().empty());
  }
  // Taken out again so that the recording callback does not answer for this slot in later tests.
  panelry::RemoveModelessKind(hostrel::SamplesSlot);
  EXPECT_EQ(handed, "AC001, AC002");
  // The genes of the selected rows go to the genes dialog's slot.
  handed = "none";
  panelry::AddModelessKind({hostrel::GenesSlot, panelry::RestoreOrder::SelectionThenRestore,
                            [](QWidget*, long, const std::string& selection) -> hostrel::CBaseDlg* {
                              handed = selection;
                              return nullptr;
                            },
                            nullptr});
  // The same two rows are still selected, but this command hands over gene ids where the previous
  // one handed over accession numbers.
  RightClickMenu(cells, rowAt(1), "View Gene Information...");
  panelry::RemoveModelessKind(hostrel::GenesSlot);
  EXPECT_EQ(handed, "501, 502");

  const std::string pdf = (WorkFolder() / "wells.pdf").string();
  // Removes the output of an earlier run, which could otherwise satisfy the checks below even if
  // nothing was printed.
  std::filesystem::remove(pdf);
  grid->SetPrintOutputFile(pdf);
  RightClickMenu(cells, rowAt(0), "Print Plate Information...");
  std::string text;
  // Needs pdftotext on the machine. The last argument sends the text to standard output, from
  // where it is captured for the searches below.
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  EXPECT_NE(text.find("Probe properties for Alpha (" + panelry::Common::BuildBarcode("05", 81, "1") + ")"),
            std::string::npos);
  EXPECT_NE(text.find("Alpha gene"), std::string::npos);
  EXPECT_NE(text.find("Generated by Quorvane Arrabel."), std::string::npos);

  const std::string txt = (WorkFolder() / "wells.txt").string();
  std::filesystem::remove(txt);
  ChooserScript choosers;
  choosers.Expect("", txt);
  RightClickMenu(cells, rowAt(0), "Export Plate Information...");
  ASSERT_EQ(choosers.Shown().size(), 1u);
  // The name proposed to the user is the plate's barcode, while the file is written to the path
  // that the script answers with.
  EXPECT_EQ(choosers.Shown()[0].request.fileName, panelry::Common::BuildBarcode("05", 81, "1"));
  const std::string exported = ReadFile(txt);
  // Everything before the first CRLF is the heading line. If the lines ended in a bare LF, nothing
  // would be found, the whole file would be compared and the check would fail.
  EXPECT_EQ(exported.substr(0, exported.find("\r\n")),
            "Index\tRow\tCol\tGeneID\tGene Name\tAccession Number\tPCR Status\tVerification Status");
  // The tab after Amplified shows that an empty last column still gets its separator.
  EXPECT_NE(exported.find("1\tA\t1\t501\tAlpha gene\tAC001\tAmplified\t"), std::string::npos);
  EXPECT_NE(exported.find("2\tA\t2\t502\tBeta gene\tAC002\t\tValidated (Self-Match)"), std::string::npos);
}

TEST_F(WellsGrid, AGeneCellOpensTheAssignmentOnlyForAWritableRealUnlockedPlate) {
  plates_test::AddPlate(82, "Locked", 96);
  plates_test::AddPlate(-82, "Negative", 96, "05-00082");
  Sql("UPDATE cust01.tblPlate SET Tag = 2 WHERE NumericID = 82");
  // The rights of the fixture come back whatever the cases did with them.
  struct Rights {
    // A destructor also runs when an ASSERT leaves the test early. It deletes before it inserts,
    // so it works whether or not the last case left the right 7501 in place.
    ~Rights() {
      Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
          "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) SELECT 7, generate_series(7501, 7506)");
    }
  } restore;
  struct Case {
    const char* what;
    const char* plate;
    bool writeAccess;
    bool opens;
  } cases[] = {{"assign genes without write access", "81", false, false},
               {"a plate locked by its tag", "82", true, false},
               {"a plate id below 0", "-82", true, false},
               {"a writable plate", "81", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets the right afresh before the dialog opens, so the outcome does not depend on
    // the case before it.
    Sql(std::string("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 7501;") +
        (c.writeAccess ? "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7501)" : ""));
    // A plate id below 0 is reached through the list, as the entry takes only numbers from 0 up.
    const bool negative = c.plate[0] == '-';
    ASSERT_EQ(PlatesDialog(negative ? "81" : c.plate, nullptr), 1);
    auto* d = dynamic_cast<panelry::CPlatesDlg*>(hostrel::GetDlg(hostrel::PlatesSlot));
    ASSERT_NE(d, nullptr);
    if (negative) {
      ASSERT_TRUE(PumpUntil([d] { return d->PlateList().Find("-82", 0, 0, false, true) >= 0; }));
      const long row = d->PlateList().Find("-82", 0, 0, false, true);
      auto* selector = d->ItemAs<hostrel::CSSDBCombo>(panelry::IDC_PLATES_PLATE);
      // The selector fills separately from the plate list, so the row must exist there as well
      // before it can be picked.
      ASSERT_TRUE(PumpUntil([selector, row] { return selector->GetRows() > row; }));
      // The list's first shown column, where a user clicks.
      int shown = 0;
      while (shown < selector->Table()->model()->columnCount() - 1 && selector->Table()->isColumnHidden(shown)) ++shown;
      ASSERT_TRUE(arrabel::testing::PickComboRow(*selector, static_cast<int>(row), shown));
      // If the pick had failed, plate 81 would still be shown and the case would test the wrong
      // plate.
      ASSERT_EQ(d->PlateId(), -82);
    }
    auto* grid = d->ItemAs<hostrel::CSSDBGrid>(panelry::IDC_PLATES_WELLS);
    ASSERT_TRUE(PumpUntil([grid] { return grid->Table()->model()->rowCount() == 96; }));
    // Whatever dialog a click opens is counted and cancelled.
    int opened = 0;
    QTimer cancel;
    cancel.setInterval(10);
    // The timer keeps firing inside a modal dialog's own event loop, so it can close the dialog
    // while the click that opened it is still waiting. EndDialog is the fallback when Cancel
    // cannot be clicked; without it the test would hang.
    QObject::connect(&cancel, &QTimer::timeout, [&opened] {
      if (auto* modal = qobject_cast<Dialog*>(QApplication::activeModalWidget()); modal && modal->isVisible()) {
        ++opened;
        if (!arrabel::testing::ClickOn(*modal, platform::IDCANCEL)) modal->EndDialog(platform::IDCANCEL);
      }
    });
    cancel.start();
    // A click that only chooses well A4 (without a gene) opens nothing.
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid, 3, 4));
    // Gives a dialog whose opening was only queued the chance to appear before the count is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(opened, 0);
    // Proves that the click reached the cell, so the count of zero is not due to a missed click.
    EXPECT_EQ(grid->Table()->currentIndex().row(), 3);
    // The gene cell's button is drawn only where genes may be assigned; the
    // assignment is modal: the click returns once it was cancelled.
    EXPECT_EQ(arrabel::testing::ClickCellButton(*grid, 3, 4), c.opens);
    cancel.stop();
    EXPECT_EQ(opened, c.opens ? 1 : 0);
    // A missing gene reads as "none". That holds in the last case too, where the assignment was
    // opened but cancelled.
    EXPECT_EQ(Sql(std::string("SELECT coalesce(GeneID::text, 'none') FROM cust01.tblWell WHERE PlateID = ") + c.plate +
                  " AND WellID = 4"),
              "none");
    // The slot must be empty before the next round, so that its plate opens in a new window under
    // that case's rights.
    arrabel::testing::ClickOn(*d, panelry::IDC_PLATES_CLOSE);
    ASSERT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlatesSlot) == nullptr; }));
  }
}

}  // namespace
