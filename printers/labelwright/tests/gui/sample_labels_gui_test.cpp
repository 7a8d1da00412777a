// Numbered sample label runs through the "Print Barcode Labels" form, made
// by ProgID and driven by control name, with a fake Unimark 570 on the port.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <regex>

#include "dialogs/Panelry.h"
#include "platform/ui/Dialog.h"
#include "printers/labelwright/SampleLabelForm.h"
#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/labelwright/tests/LabelTesting.h"
#include "testing/TestingUi.h"

namespace labelwright::testing {
namespace {

using platform::ui::Dialog;

// The defaults describe a run of three labels, numbers 10, 11 and 12, each with the note
// "Customer". A test changes only the fields it is about.
struct Fields {
  std::string customerId = "AB";
  std::string customerName = "Customer";
  std::int32_t duplex = 0;
  std::int32_t count = 3;
  std::int32_t increment = 1;
  std::int32_t printName = 1;
  std::string sampleCode = "3";
  std::string sampleName = "PolyA";
  std::int32_t start = 10;
};

// An id of 0 means the name is unknown; the failure then names the control instead of showing up
// later as a click or read that went nowhere.
int Id(const char* name) {
  const int id = SampleLabelControlId(name);
  EXPECT_NE(id, 0) << name;
  return id;
}

// Opens the form through the sample object, lets act work it, and closes
// it with its Close button.
void RunForm(const Fields& f, const std::function<void(Dialog&)>& act) {
  auto o = Create(kLabelwrightInterfaceProgId);
  Put(o, "CustomerID", au::Variant(f.customerId));
  Put(o, "CustomerName", au::Variant(f.customerName));
  Put(o, "DuplexLabels", au::Variant(f.duplex));
  Put(o, "LabelsCount", au::Variant(f.count));
  Put(o, "Increment", au::Variant(f.increment));
  Put(o, "PrintSampleName", au::Variant(f.printName));
  Put(o, "SampleCode", au::Variant(f.sampleCode));
  Put(o, "SampleName", au::Variant(f.sampleName));
  Put(o, "StartingNumber", au::Variant(f.start));
  // Shows that act really ran: without this flag a form that never opened would let a test pass
  // with none of its checks made.
  bool acted = false;
  // Queued before PrintBarcodeLabels because that call holds control while the modal form is up;
  // the zero timer fires inside the form's own event loop.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    // ASSERT leaves only this lambda, not RunForm, so acted stays false and the check after the
    // call fails as well.
    ASSERT_NE(form, nullptr);
    act(*form);
    acted = true;
    // Ends the modal loop so that PrintBarcodeLabels can return. For this act must leave the form
    // open.
    arrabel::testing::ClickOn(*form, Id("cmdClose"));
  });
  Call(o, "PrintBarcodeLabels");
  EXPECT_TRUE(acted);
}

void Print(Dialog& form) {
  arrabel::testing::ClickOn(form, Id("cmdPrint"));
}

// (barcode, note) of each label the Unimark was sent.
std::vector<std::pair<std::string, std::string>> Labels(const std::string& sent) {
  // Matches three records in a row: the barcode at row 24, a text at row 12 that is not captured,
  // and the note at row 0. "1e1102500240015A" reads as orientation 1, letter e, multipliers 11,
  // size 025, row 0024, column 0015, subset A. The column is left open so that every label across
  // a row matches. Other bytes between labels are passed over, but a record put inside the three
  // would make the label go missing. Static, since the iterators point to the regex.
  static const std::regex label("1e110250024\\d{4}A([^\r]*)\r19110020012\\d{4}[^\r]*\r19110020000\\d{4}([^\r]*)\r");
  std::vector<std::pair<std::string, std::string>> labels;
  for (std::sregex_iterator it(sent.begin(), sent.end(), label), end; it != end; ++it)
    labels.emplace_back((*it)[1], (*it)[2]);
  return labels;
}

// Uses the customer ID and sample code that Fields has by default; a test that changes either
// needs its own expected barcodes. The text comes from the shared builder, so these tests check
// which numbers are printed, not how a barcode is spelled.
std::string Barcode(long number) {
  return panelry::Common::BuildBarcode("AB", number, "3");
}

// Count 3 with increment 2 from 10 gives 10, 12 and 14. The count is of numbers, not labels:
// duplicates make six labels, each copy directly after its original with "Copy" in place of the
// customer name.
TEST(SampleLabels, ARunWithDuplicatesQueuesEachBarcodeAndItsCopy) {
  FakePrinter printer(UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  Fields f;
  f.duplex = 1;
  f.increment = 2;
  RunForm(f, [&](Dialog& form) {
    // What the form was given, and what the user cannot change.
    EXPECT_EQ(form.Title(), "Print Barcode Labels");
    EXPECT_EQ(form.ItemText(Id("txtSampleTypeCode")), "3");
    EXPECT_EQ(form.ItemText(Id("txtCustomerID")), "AB");
    EXPECT_EQ(form.ItemText(Id("txtStartingNumber")), "10");
    EXPECT_EQ(form.ItemText(Id("txtCount")), "3");
    EXPECT_EQ(form.ItemText(Id("cmbSampleTypeName")), "PolyA");
    EXPECT_EQ(form.IsItemChecked(Id("chkPrintDuplex")), 1);
    for (const char* fixed : {"txtSampleTypeCode", "txtCustomerID", "txtStartingNumber"})
      EXPECT_FALSE(form.IsItemEnabled(Id(fixed))) << fixed;
    arrabel::testing::SaveScreenshot(form, "labelwright-sample-labels");
    // Called right before the print so that Received holds only what this run sent, not the
    // traffic from opening the form.
    printer.Forget();
    Print(form);
  });
  const std::vector<std::pair<std::string, std::string>> expected = {{Barcode(10), "Customer"}, {Barcode(10), "Copy"},
                                                                     {Barcode(12), "Customer"}, {Barcode(12), "Copy"},
                                                                     {Barcode(14), "Customer"}, {Barcode(14), "Copy"}};
  EXPECT_EQ(Labels(printer.Received()), expected);
}

// Three numbers from -1 are -1, 0 and 1. The negative one uses up a place in the count, so two
// labels remain, and 0 is a valid number.
TEST(SampleLabels, NegativeNumbersAreSkippedWithTheirMessages) {
  FakePrinter printer(UnimarkPrinter());
  Fields f;
  f.start = -1;
  arrabel::testing::BoxScript boxes;
  boxes
      .Expect(
          "You have entered a negative Starting Number.\r\nNegative values are not valid Starting Numbers.\r\n"
          "No labels will be printed.")
      .Expect("Some or all of the barcodes weren't printed because\n\rnegative values were present");
  RunForm(f, [&](Dialog& form) {
    printer.Forget();
    Print(form);
  });
  const std::vector<std::pair<std::string, std::string>> expected = {{Barcode(0), "Customer"},
                                                                     {Barcode(1), "Customer"}};
  EXPECT_EQ(Labels(printer.Received()), expected);
}

TEST(SampleLabels, TheUsersCountAndIncrementAreReadAsTypedNumbers) {
  FakePrinter printer(UnimarkPrinter());
  struct Case {
    const char* count;
    const char* increment;
    std::vector<long> numbers;
  };
  // Each run starts at 10, the default of Fields. "2.5" rounds to 2 labels, and with increment 3
  // they are 10 and 13; an increment of 0 is accepted as typed.
  const Case cases[] = {
      {"abc", "1", {}},                 // no number: said, nothing sent
      {"xx", "1", {}},
      {"2.5", "3", {10, 13}},           // half to the even 2
      {"3.5abc", "-2", {10, 8, 6, 4}},  // half to the even 4, counting down
      {" 1 ", "0", {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " / " + c.increment);
    // Made anew for each case, so a box expected for one count does not carry over to the next.
    arrabel::testing::BoxScript boxes;
    if (c.numbers.empty()) boxes.Expect(std::string("The count \"") + c.count + "\" is not a number.");
    RunForm(Fields{}, [&](Dialog& form) {
      // The form opens with the values from Fields already in place, so the typed text would
      // otherwise be mixed with them.
      arrabel::testing::ClearByKeys(form, Id("txtCount"));
      arrabel::testing::TypeInto(form, Id("txtCount"), c.count);
      arrabel::testing::ClearByKeys(form, Id("txtIncrement"));
      arrabel::testing::TypeInto(form, Id("txtIncrement"), c.increment);
      printer.Forget();
      Print(form);
    });
    const std::string sent = printer.Received();
    std::vector<std::pair<std::string, std::string>> expected;
    for (long n : c.numbers) expected.emplace_back(Barcode(n), "Customer");
    EXPECT_EQ(Labels(sent), expected);
    // A count that is no number stops the run before the printer is asked.
    if (c.numbers.empty()) {
      // Compares the raw bytes, because Labels would also return an empty list if only a status
      // request had been sent.
      EXPECT_EQ(sent, "");
    }
  }
}

// The run asks for three numbers from one below the maximum: the first two print, the third is
// past the limit and must add no label, not even one with an empty barcode.
TEST(SampleLabels, PastTheLargestBarcodeTheRunStopsWithoutEmptyLabels) {
  FakePrinter printer(UnimarkPrinter());
  Fields f;
  f.start = panelry::kMaxBarcodeNumber - 1;
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Maximum number of barcodes reached.")
      .Expect("Some or all of the barcodes weren't printed because\n\rthe largest barcode number was reached");
  RunForm(f, [&](Dialog& form) {
    printer.Forget();
    Print(form);
  });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {Barcode(panelry::kMaxBarcodeNumber - 1), "Customer"}, {Barcode(panelry::kMaxBarcodeNumber), "Customer"}};
  EXPECT_EQ(Labels(printer.Received()), expected);
}

TEST(SampleLabels, WithoutAPrinterTheFormSaysSoAndStaysOpen) {
  FakePrinter printer(NoPrinter());
  arrabel::testing::BoxScript boxes;
  boxes.Expect("No barcode printer available.");
  RunForm(Fields{}, [&](Dialog& form) {
    Print(form);
    // Checked inside act, before RunForm clicks Close, so it shows that the failed print did not
    // close the form.
    EXPECT_TRUE(form.isVisible());
  });
}

// Two showings in one process: a list that kept its earlier entries would have more names the
// second time. The given name "Serum" comes first, ahead of the four others.
TEST(SampleLabels, EachShowingLoadsTheFormAfresh) {
  Fields f;
  f.sampleName = "Serum";
  for (int showing = 0; showing < 2; ++showing) {
    RunForm(f, [&](Dialog& form) {
      const int list = Id("cmbSampleTypeName");
      std::vector<std::string> names;
      for (int i = 0; i < form.GetCount(list); ++i) names.push_back(form.GetString(list, i));
      EXPECT_EQ(names, (std::vector<std::string>{"Serum", "PolyA", "totRNA", "Tissue", "AmpRNA"}));
    });
  }
}

TEST(BasicLabels, ObjectsGivenByNumberAreQueuedAndPrinted) {
  FakePrinter printer(UnimarkPrinter());
  auto o = Create(kBasicLabelwrightProgId);
  // Takes the number as a Variant so that a test can pass text or an integer, and the HRESULT so
  // that it can demand a refusal.
  auto add = [&](au::Variant number, const char* type, std::int16_t count, au::HRESULT expected = au::S_OK) {
    Call(o, "Add",
         {number, au::Variant(type), au::Variant("Plate 7"), au::Variant("AB"), au::Variant("Customer"),
          au::Variant(count)},
         expected);
  };
  add(au::Variant("12"), "3", 2);
  add(au::Variant("abc"), "3", 1, au::DISP_E_TYPEMISMATCH);  // nothing queued
  {
    // The negative number is answered with a box while Add still returns S_OK, so only the printed
    // labels show that nothing was queued.
    arrabel::testing::BoxScript boxes;
    boxes.Expect("You have entered a negative Starting Number.");
    add(au::Variant(std::int32_t{-4}), "3", 1);
  }
  Call(o, "PrintLabels");
  // Only the first Add leaves labels: the text "12" is taken as a number and count 2 repeats the
  // barcode, both times with the customer name and not "Copy".
  const std::vector<std::pair<std::string, std::string>> expected = {{Barcode(12), "Customer"},
                                                                     {Barcode(12), "Customer"}};
  EXPECT_EQ(Labels(printer.Received()), expected);
}

}  // namespace
}  // namespace labelwright::testing
