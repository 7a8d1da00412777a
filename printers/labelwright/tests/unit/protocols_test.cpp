// The bytes each printer model sends for a table of label runs, compared
// with golden files, with a fake printer on a pseudo-terminal.
#include <functional>

#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/labelwright/tests/LabelTesting.h"

namespace labelwright::testing {
namespace {

using Queue = std::function<void(const au::ComPtr<au::IDispatch>&)>;

struct RunCase {
  const char* golden;
  std::int16_t labelSize;
  Queue queue;
};

void ThreeLabels(const au::ComPtr<au::IDispatch>& o) {
  AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
  AddBarcode(o, "AB3L0012", "Customer One", "PolyA");
  AddBarcode(o, "AB3M0014", "Customer One", "PolyA");
}

void RunTable(const Replies& replies, const std::vector<RunCase>& cases, std::int16_t expectedType) {
  FakePrinter printer(replies);
  ASSERT_TRUE(printer.Ok());
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.golden);
    auto o = Create();
    Put(o, "LabelSize", au::Variant(c.labelSize));
    ASSERT_TRUE(Call(o, "isPrinterReady").ToBool());
    EXPECT_EQ(Get(o, "printerType").ToInt32(), expectedType);
    printer.Forget();
    c.queue(o);
    Call(o, "PrintLabels");
    ExpectGolden(c.golden, printer.Received());
  }
}

TEST(LabelProtocols, Unimark570SendsTheRecordsOfEachRow) {
  RunTable(
      UnimarkPrinter(),
      {
          {"unimark-three-labels.bin", 0, ThreeLabels},
          {"unimark-count-3.bin", 0, [](auto& o) { AddBarcode(o, "AB3K0010", "Customer One", "PolyA", 3); }},
          // Control characters in label texts are printed as nothing, never sent.
          {"unimark-count-3.bin", 0,
           [](auto& o) {
             AddBarcode(o,
                        "AB3K\x1b"
                        "0010\r",
                        "Customer\r\x02 One",
                        "Po\nly\x7f"
                        "A",
                        3);
           }},
          {"unimark-long-barcode.bin", 0, [](auto& o) { AddBarcode(o, "AB3K0010-LONGER", "Customer One", "PolyA"); }},
          {"unimark-no-bottom-note.bin", 0,
           [](auto& o) {
             Put(o, "PrintBottomComment", au::Variant(false));
             Put(o, "PrintSideComment", au::Variant(false));  // no effect on this printer
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
           }},
          {"unimark-form-feed.bin", 0,
           [](auto& o) {
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
             Call(o, "AddFormFeed");
             AddBarcode(o, "AB3L0012", "Customer One", "PolyA");
           }},
          {"unimark-empty-queue.bin", 0, [](auto&) {}},
          {"unimark-last-count-0.bin", 0,
           [](auto& o) {
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
             AddBarcode(o, "AB3L0012", "Customer One", "PolyA", 0);
           }},
      },
      1);
}

TEST(LabelProtocols, Intermec3240SendsFormatTemplateAndPrintPerRow) {
  RunTable(
      IntermecPrinter(),
      {
          {"intermec-test-tube-three-labels.bin", 0, ThreeLabels},
          {"intermec-test-tube-count-3.bin", 0, [](auto& o) { AddBarcode(o, "AB3K0010", "Customer One", "PolyA", 3); }},
          // Nor are their names in the printer's own notation, also where
          // leaving one out would join the pieces of another.
          {"intermec-test-tube-count-3.bin", 0,
           [](auto& o) { AddBarcode(o, "AB3K<etx>0010", "Customer<CR><LF> One\r", "Po<ST<STX>X>lyA", 3); }},
          {"intermec-test-tube-long-barcode.bin", 0,
           [](auto& o) { AddBarcode(o, "AB3K001099", "Customer One", "PolyA"); }},
          {"intermec-test-tube-dimension-2.bin", 0,
           [](auto& o) {
             Put(o, "BarcodeDimension", au::Variant(std::int16_t{2}));
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA", 2);
           }},
          {"intermec-side-and-top-dimension-2.bin", 3,
           [](auto& o) {
             Put(o, "BarcodeDimension", au::Variant(std::int16_t{2}));
             AddBarcode(o, "AB3K0010", "Customer Number One", "PolyA");
           }},
          {"intermec-large-position-0.bin", 1,
           [](auto& o) {
             Put(o, "BarcodeTextPosition", au::Variant(std::int16_t{0}));
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
           }},
          {"intermec-large-position-1.bin", 1, [](auto& o) { AddBarcode(o, "AB3K0010", "Customer One", "PolyA"); }},
          {"intermec-large-position-2.bin", 1,
           [](auto& o) {
             Put(o, "BarcodeTextPosition", au::Variant(std::int16_t{2}));
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
           }},
          {"intermec-plate-form-feed.bin", 2,
           [](auto& o) {
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
             Call(o, "AddFormFeed");
             AddBarcode(o, "AB3L0012", "Customer One", "PolyA");
           }},
          {"intermec-empty-queue.bin", 0, [](auto&) {}},
          {"intermec-test-tube-last-count-0.bin", 0,
           [](auto& o) {
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
             AddBarcode(o, "AB3L0012", "Customer One", "PolyA", -1);
           }},
      },
      2);
}

}  // namespace
}  // namespace labelwright::testing
