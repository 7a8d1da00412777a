// Sample shipment receiving driven offscreen: each scanned item's Cy3 and
// Cy5 samples are created, their barcodes go back to the order service,
// labels for every stage left are printed by the real label printer object
// on a printer at the end of a pseudo-terminal, and proxy orders receive at
// once.

#include <gtest/gtest.h>

#include <QTableView>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "receiving/receiving/ReceiveSamples.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::CProbeReceivingDlg;
using namespace receiving_test;

std::string LocalSamples() {
  return Sql(
      "SELECT coalesce(string_agg(Name || ':' || FluorescentLabel || ':' || Barcode, ',' ORDER BY NumericID), '') "
      "FROM cust01.tblProbe");
}

// The labels printed for one barcode and side: the side, then the further
// stages, each its copies times, as a Unimark 570 prints them.
std::vector<std::string> Labels(const std::string& barcode, const char* side, std::vector<const char*> stages,
                                int copies = 2) {
  std::vector<std::string> out;
  for (int i = 0; i < copies; ++i) out.push_back(barcode + "|Cust01|" + side);
  for (const char* stage : stages)
    for (int i = 0; i < copies; ++i) out.push_back(barcode + "|Cust01|" + stage);
  return out;
}

// What the printer printed, label by label ("barcode|note|side", "feed" for
// a blank label, "not printed" for a row dropped before its print command).
std::vector<std::string> Printed(const std::string& sent) {
  const labelwright::testing::DecodedStream decoded =
      labelwright::testing::DecodeUnimark(labelwright::testing::WithoutStatusRequests(sent));
  EXPECT_EQ(decoded.errors, std::vector<std::string>{});
  std::vector<std::string> labels;
  for (const labelwright::testing::PrintedLabel& row : decoded.labels) {
    if (row.blank) labels.push_back("feed");
    if (!row.printed) labels.push_back("not printed");
    for (const labelwright::testing::LabelTexts& t : labelwright::testing::UnimarkRowTexts(row))
      labels.push_back(t.barcode + "|" + t.note + "|" + t.side);
  }
  return labels;
}

// Shipment "SS000001" (transaction 2) of customer "05": a tissue pair
// (Liver and Kidney, sample state 9) and a labelled probe (Heart, Cy3 only,
// sample state 12).
class SampleReceiving : public ShipmentBench {
 protected:
  void SetUp() override {
    ShipmentBench::SetUp();
    // The real label printer object in place of the bench's, on a Unimark 570.
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
    ASSERT_TRUE(printer_.Ok());
    labelwright::testing::FakePrinter::MapPort(2, printer_.SlaveName());
    AddTransaction({2, "SS000001", 1, 2});
    Sql("INSERT INTO kivrelvo.tblShipProbe (NumericID, TransactionID, Barcode, Probe1ReferenceID, Probe2ReferenceID,"
        " Probe1Name, Probe2Name, SampleAmount, SampleState, SampleTreatment_Text, NumProbe1, NumProbe2, HybType, "
        "Notes,"
        " State) VALUES"
        " (21, 2, 'SHIPP001', 'R1', 'R2', 'Liver', 'Kidney', '5 ug', 9, 'none', 1, 1, 0, 'it''s fresh', 2),"
        " (22, 2, 'SHIPP002', 'R1', 'R2', 'Heart', 'Lung', '5 ug', 12, 'none', 1, 0, 0, 'it''s fresh', 2)");
  }
  void TearDown() override {
    Sql("DROP TRIGGER IF EXISTS refuse ON kivrelvo.tblShipProbe");
    ShipmentBench::TearDown();
  }
  // A column of a shipped pair as the order service holds it.
  static std::string Shipped(const char* barcode, const char* column) {
    return Sql(std::string("SELECT coalesce(") + column + "::text, '') FROM kivrelvo.tblShipProbe WHERE Barcode = '" +
               barcode + "'");
  }
  static std::string ShipmentState() { return Sql("SELECT State FROM kivrelvo.tblTransaction WHERE NumericID = 2"); }
  labelwright::testing::FakePrinter printer_{labelwright::testing::UnimarkPrinter()};
};

TEST_F(SampleReceiving, EachItemGetsItsSamplesAndALabelForEveryStageLeft) {
  CProbeReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
    EXPECT_EQ(d.ItemText(receiving::IDC_PROBERECV_POSTATUS), "PO Approved");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PROBERECV_GRID);
    ASSERT_EQ(grid->GetRows(), 2);
    EXPECT_EQ(grid->CellText(0, 1), "Liver");
    EXPECT_EQ(grid->CellText(1, 1), "Heart:Lung");
    EXPECT_EQ(grid->CellText(1, 2), "Probe");

    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP001");
    const std::string cy3 = Shipped("SHIPP001", "Probe1Barcode"), cy5 = Shipped("SHIPP001", "Probe2Barcode");
    EXPECT_EQ(cy3.size(), 8u);
    EXPECT_EQ(cy5.size(), 8u);
    EXPECT_EQ(Shipped("SHIPP001", "State"), "4");
    EXPECT_EQ(LocalSamples(), "Liver:Cy3:" + cy3 + ",Kidney:Cy5:" + cy5);
    std::vector<std::string> expected;
    for (auto& l : Labels(cy3, "Cy3", {"PolyA", "totRNA", "Tissue"})) expected.push_back(l);
    for (auto& l : Labels(cy5, "Cy5", {"PolyA", "totRNA", "Tissue"})) expected.push_back(l);
    for (const char* l : {"feed", "feed"}) expected.push_back(l);
    EXPECT_EQ(Printed(printer_.Received()), expected);
    EXPECT_EQ(grid->CellText(0, 4), cy3);
    EXPECT_EQ(grid->CellText(0, 5), cy5);

    // Extra labels: none for Cy3, the proposed two for Cy5.
    printer_.Forget();
    OnNextModal(
        [&](Dialog& extra) {
          EXPECT_EQ(extra.ItemText(receiving::IDC_EXTRA_CY3), cy3);
          EXPECT_EQ(extra.ItemText(receiving::IDC_EXTRA_CY5COPIES), "2");
          arrabel::testing::SaveScreenshot(extra, "print_extra_barcodes");
          EXPECT_TRUE(arrabel::testing::TypeOver(extra, receiving::IDC_EXTRA_CY3COPIES, "0"));
          EXPECT_TRUE(ClickOn(extra, platform::IDOK));
        },
        &d);
    EXPECT_TRUE(ClickOn(d, receiving::IDC_PROBERECV_REPRINT));
    expected.clear();
    for (auto& l : Labels(cy5, "Cy5", {"PolyA", "totRNA", "Tissue"})) expected.push_back(l);
    for (const char* l : {"feed", "feed"}) expected.push_back(l);
    EXPECT_EQ(Printed(printer_.Received()), expected);

    // A labelled probe: one kind, Cy3 only; the shipment is then complete.
    printer_.Forget();
    boxes.Expect("All Probes have been received.\nWould you like to mark this Probe Shipment as received?",
                 platform::IDYES);
    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP002");
    const std::string heart = Shipped("SHIPP002", "Probe1Barcode");
    EXPECT_EQ(Shipped("SHIPP002", "Probe2Barcode"), "");
    expected.clear();
    for (auto& l : Labels(heart, "Cy3", {})) expected.push_back(l);
    for (const char* l : {"feed", "feed"}) expected.push_back(l);
    EXPECT_EQ(Printed(printer_.Received()), expected);
    EXPECT_EQ(ShipmentState(), "4");
    EXPECT_EQ(d.ItemText(receiving::IDC_PROBERECV_STATUS), "Received");
    arrabel::testing::SaveScreenshot(d, "probe_shipment_receiving");
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbe"), "3");
}

TEST_F(SampleReceiving, AProxyOrderIsReceivedWholeAndMarkedWithoutAFurtherQuestion) {
  Sql("UPDATE kivrelvo.tblTransaction SET OrderType = 1, OMState = 3 WHERE NumericID = 2");
  CProbeReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    boxes.Expect("Auto receive all probes in this proxy order?", platform::IDYES);
    Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
    EXPECT_EQ(d.ItemText(receiving::IDC_PROBERECV_POSTATUS), "Pending PO Approval");
    EXPECT_EQ(Shipped("SHIPP001", "State"), "4");
    EXPECT_EQ(Shipped("SHIPP002", "State"), "4");
    EXPECT_EQ(ShipmentState(), "4");
    // One queue for the whole order, printed once at its end: each item's
    // labels (8 + 1 kinds of two copies) followed by its two blank labels.
    std::vector<std::string> expected;
    for (auto& l : Labels(Shipped("SHIPP001", "Probe1Barcode"), "Cy3", {"PolyA", "totRNA", "Tissue"}))
      expected.push_back(l);
    for (auto& l : Labels(Shipped("SHIPP001", "Probe2Barcode"), "Cy5", {"PolyA", "totRNA", "Tissue"}))
      expected.push_back(l);
    for (const char* l : {"feed", "feed"}) expected.push_back(l);
    for (auto& l : Labels(Shipped("SHIPP002", "Probe1Barcode"), "Cy3", {})) expected.push_back(l);
    for (const char* l : {"feed", "feed"}) expected.push_back(l);
    const std::string sent = printer_.Received();
    EXPECT_EQ(Printed(sent), expected);
    // One run: its label start the first thing sent after the printer check.
    EXPECT_EQ(labelwright::testing::WithoutStatusRequests(sent).rfind("\x02L\rH22\r", 0), 0u);
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PROBERECV_GRID);
    EXPECT_EQ(grid->CellText(1, 3), "Received");
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbe"), "3");
}

TEST_F(SampleReceiving, AnItemWithARefusedSampleStaysOpenAndTheRescanCreatesOnlyTheMissingOne) {
  Sql("UPDATE kivrelvo.tblShipProbe SET Probe2Name = repeat('k', 81) WHERE Barcode = 'SHIPP001'");
  std::string cy3;
  {
    CProbeReceivingDlg dialog;
    BoxScript boxes;
    RunModal(dialog, [&](Dialog& d) {
      Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
      boxes.Expect("Probe name is too long (81 characters.)")
          .Expect("There was a problem trying to insert the probe(s).");
      Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP001");
      EXPECT_EQ(Shipped("SHIPP001", "State"), "2");
      // The created sample is kept with the item.
      cy3 = Shipped("SHIPP001", "Probe1Barcode");
      EXPECT_EQ(cy3.size(), 8u);
      EXPECT_EQ(Shipped("SHIPP001", "Probe2Barcode"), "");
      EXPECT_EQ(Printed(printer_.Received()), std::vector<std::string>{});
      boxes.Expect("The shipment has not been completed.", platform::IDYES);
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
  }
  // The name mended in the order service, the shipment is received again.
  Sql("UPDATE kivrelvo.tblShipProbe SET Probe2Name = 'Kidney' WHERE Barcode = 'SHIPP001'");
  CProbeReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP001");
    EXPECT_EQ(Shipped("SHIPP001", "State"), "4");
    EXPECT_EQ(Shipped("SHIPP001", "Probe1Barcode"), cy3);
    EXPECT_EQ(Sql("SELECT string_agg(FluorescentLabel, ',' ORDER BY NumericID) FROM cust01.tblProbe"), "Cy3,Cy5");

    // A write the order service refuses leaves the item open too.
    Sql("CREATE OR REPLACE FUNCTION kivrelvo.refuse_pair() RETURNS trigger AS $$ BEGIN IF NEW.Barcode = 'SHIPP002'"
        " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;"
        "CREATE TRIGGER refuse BEFORE UPDATE ON kivrelvo.tblShipProbe FOR EACH ROW EXECUTE FUNCTION"
        " kivrelvo.refuse_pair()");
    boxes.Expect("The order service did not take the received probes of SHIPP002.");
    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP002");
    EXPECT_EQ(Shipped("SHIPP002", "State"), "2");
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(ShipmentState(), "2");
}

TEST_F(SampleReceiving, WithoutAPrinterTheUserChoosesAndNothingIsQueued) {
  labelwright::testing::FakePrinter silent(labelwright::testing::NoPrinter());
  ASSERT_TRUE(silent.Ok());
  struct Case {
    int answer;
    int state;
  } cases[] = {{platform::IDNO, 2}, {platform::IDYES, 4}};
  for (const Case& c : cases) {
    Sql("UPDATE kivrelvo.tblShipProbe SET State = 2 WHERE Barcode = 'SHIPP001'");
    CProbeReceivingDlg dialog;
    BoxScript boxes;
    RunModal(dialog, [&](Dialog& d) {
      Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
      boxes.Expect("No barcode printer available.\nReceive anyway?", c.answer);
      Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP001");
      EXPECT_EQ(Shipped("SHIPP001", "State"), std::to_string(c.state));
      if (c.state == 4) {
        boxes.Expect("The barcode Printer is not available");
        EXPECT_TRUE(ClickOn(d, receiving::IDC_PROBERECV_REPRINT));
      }
      boxes.Expect("The shipment has not been completed.", platform::IDYES);
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
  }
  EXPECT_EQ(Printed(silent.Received()), std::vector<std::string>{});
}

}  // namespace

namespace {

TEST_F(SampleReceiving, ExtraLabelsPrintTheCopiesEnteredForEachSample) {
  struct Case {
    const char* cy3;
    const char* cy5;
    int cy3Labels, cy5Labels;  // labels of each side: four kinds for a tissue sample, the copies of each
    bool printed;
  } cases[] = {{"3", "0", 12, 0, true}, {"0", "1", 0, 4, true}, {"0", "0", 0, 0, false}};
  CProbeReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP001");
    const std::string cy3 = Shipped("SHIPP001", "Probe1Barcode"), cy5 = Shipped("SHIPP001", "Probe2Barcode");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.cy3) + "/" + c.cy5);
      printer_.Forget();
      OnNextModal(
          [&](Dialog& extra) {
            EXPECT_TRUE(arrabel::testing::TypeOver(extra, receiving::IDC_EXTRA_CY3COPIES, c.cy3));
            EXPECT_TRUE(arrabel::testing::TypeOver(extra, receiving::IDC_EXTRA_CY5COPIES, c.cy5));
            EXPECT_TRUE(ClickOn(extra, platform::IDOK));
          },
          &d);
      EXPECT_TRUE(ClickOn(d, receiving::IDC_PROBERECV_REPRINT));
      const std::string sent = printer_.Received();
      int cy3Labels = 0, cy5Labels = 0;
      for (const std::string& label : Printed(sent)) {
        cy3Labels += label.rfind(cy3 + "|", 0) == 0;
        cy5Labels += label.rfind(cy5 + "|", 0) == 0;
      }
      EXPECT_EQ(cy3Labels, c.cy3Labels);
      EXPECT_EQ(cy5Labels, c.cy5Labels);
      // A run prints or sends nothing at all.
      EXPECT_EQ(labelwright::testing::WithoutStatusRequests(sent).empty(), !c.printed);
    }
    // A copies entry that is not a number is refused and the dialog stays.
    OnNextModal(
        [&](Dialog& extra) {
          EXPECT_TRUE(arrabel::testing::TypeOver(extra, receiving::IDC_EXTRA_CY3COPIES, "two"));
          boxes.Expect("Please enter an integer.");
          EXPECT_TRUE(ClickOn(extra, platform::IDOK));
          EXPECT_TRUE(extra.isVisible());
          EXPECT_TRUE(ClickOn(extra, platform::IDCANCEL));
        },
        &d);
    printer_.Forget();
    EXPECT_TRUE(ClickOn(d, receiving::IDC_PROBERECV_REPRINT));
    EXPECT_EQ(labelwright::testing::WithoutStatusRequests(printer_.Received()), "");
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
}

}  // namespace
