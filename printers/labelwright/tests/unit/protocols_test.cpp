// What each printer model prints for a table of label runs, with a fake
// printer on a pseudo-terminal: the received stream decoded into labels and
// their fields, compared with the labels the two printers' languages give
// for the queued texts.
#include <functional>

#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/labelwright/tests/LabelDecoder.h"
#include "printers/labelwright/tests/LabelTesting.h"

namespace labelwright::testing {
namespace {

using Queue = std::function<void(const au::ComPtr<au::IDispatch>&)>;
using Labels = std::vector<PrintedLabel>;

struct RunCase {
  const char* name;
  std::int16_t labelSize;
  Queue queue;
  Labels expected;
};

void ThreeLabels(const au::ComPtr<au::IDispatch>& o) {
  AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
  AddBarcode(o, "AB3L0012", "Customer One", "PolyA");
  AddBarcode(o, "AB3M0014", "Customer One", "PolyA");
}

PrintedLabel Printed(std::vector<std::vector<LabelField>> groups) {
  PrintedLabel label;
  for (auto& g : groups) label.fields.insert(label.fields.end(), g.begin(), g.end());
  return label;
}

PrintedLabel Blank() {
  PrintedLabel blank;
  blank.blank = true;
  return blank;
}

// The Unimark 570's records of one label at a place across the stock: the
// barcode (kind "e", height 025) at row 24, its text at row 12 and the note
// at row 0, each in the barcode's column (100 x place + 11 - 100), the
// side note turned at row 48 in column 100 x place + 70 - 100; texts in
// font 9, size 002, multipliers 1 and 1.
std::vector<LabelField> UnimarkLabel(int place, const std::string& barcode, const std::string& note,
                                     const std::string& side) {
  const int column = 100 * place + 11 - 100;
  std::vector<LabelField> fields = {{'B', column, 24, 1, "e", "11025", barcode},
                                    {'T', column, 12, 1, "9", "11002", barcode}};
  if (!note.empty()) fields.push_back({'T', column, 0, 1, "9", "11002", note});
  if (!side.empty()) fields.push_back({'T', 100 * place + 70 - 100, 48, 2, "9", "11002", side});
  return fields;
}

// The Intermec 3240's "Test tube" format: per label across a text field of
// the first text, a turned one of the side text, one of the bottom text and
// a barcode in symbology code 6 (12 with another barcode dimension).
std::vector<LabelField> TubeLabel(int place, const std::string& barcode, const std::string& first,
                                  const std::string& side, const std::string& bottom, const char* code = "6") {
  const int n = place == 1 ? 0 : 4;
  const int y = place == 1 ? 50 : 450;
  return {{'T', 100, y, 3, "26", "h20;w20;", first, n},
          {'T', 200, y + 325, 2, "26", "h20;w20;", side, n + 1},
          {'T', 65, y, 3, "26", "h20;w20;", bottom, n + 2},
          {'B', 200, y, 3, code, "h100;w2;r1;i0;b0;", barcode, n + 3}};
}

std::vector<LabelField> LargeLabel(const std::string& barcode, const std::string& first, const std::string& bottom) {
  return {{'T', 190, 80, 3, "26", "h35;w20;", first, 0},
          {'B', 330, 80, 3, "6", "h140;w4;r1;i0;b0;", barcode, 1},
          {'T', 100, 80, 3, "26", "h20;w20;", bottom, 2}};
}

std::vector<LabelField> PlateLabel(const std::string& barcode, const std::string& first, const std::string& side,
                                   const std::string& bottom) {
  return {{'T', 45, 100, 3, "26", "h15;w20;", first, 0},
          {'B', 85, 100, 3, "6", "h40;w3;r1;i0;b0;", barcode, 1},
          {'T', 45, 550, 3, "26", "h15;w20;", bottom, 2},
          {'T', 85, 550, 3, "26", "h20;w20;", side, 3}};
}

// "Tube Side and Top": the tube's label and, for its top, the barcode's
// first 5 characters, the first text's first 9, the side text and nothing.
std::vector<LabelField> SideAndTopLabel(const std::string& barcode, const std::string& first, const std::string& side,
                                        const std::string& bottom, const char* code) {
  std::vector<LabelField> fields = TubeLabel(1, barcode, first, side, bottom, code);
  const std::vector<LabelField> top = {{'T', 150, 450, 3, "26", "h15;w15;", barcode.substr(0, 5), 4},
                                       {'T', 125, 440, 3, "26", "h18;w13;", first.substr(0, 9), 5},
                                       {'T', 90, 480, 3, "26", "h16;w15;", side, 6},
                                       {'T', 80, 460, 3, "26", "h15;w15;", "", 7}};
  fields.insert(fields.end(), top.begin(), top.end());
  return fields;
}

const std::vector<LabelField> kNoSecondTube = TubeLabel(2, "", "", "", "");

void RunTable(const Replies& replies, const std::vector<RunCase>& cases, std::int16_t expectedType,
              DecodedStream (*decode)(const std::string&), const std::vector<std::string>& setup,
              bool endsWithLabelStart) {
  FakePrinter printer(replies);
  ASSERT_TRUE(printer.Ok());
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = Create();
    Put(o, "LabelSize", au::Variant(c.labelSize));
    ASSERT_TRUE(Call(o, "isPrinterReady").ToBool());
    EXPECT_EQ(Get(o, "printerType").ToInt32(), expectedType);
    printer.Forget();
    c.queue(o);
    Call(o, "PrintLabels");
    const std::string sent = printer.Received();
    const DecodedStream decoded = decode(sent);
    EXPECT_EQ(decoded.errors, std::vector<std::string>{}) << Visible(sent);
    EXPECT_EQ(decoded.setup, setup);
    EXPECT_EQ(decoded.labels, c.expected) << Visible(sent);
    EXPECT_EQ(decoded.endsWithLabelStart, endsWithLabelStart);
  }
}

TEST(LabelProtocols, Unimark570PrintsTheLabelsOfEachRow) {
  const auto one = [](int place, const std::string& barcode) {
    return UnimarkLabel(place, barcode, "Customer One", "PolyA");
  };
  const Labels copies = {Printed({one(1, "AB3K0010"), one(2, "AB3K0010")}), Printed({one(1, "AB3K0010")})};
  RunTable(UnimarkPrinter(),
           {
               // Two labels across, the last one alone.
               {"three labels",
                0,
                ThreeLabels,
                {Printed({one(1, "AB3K0010"), one(2, "AB3L0012")}), Printed({one(1, "AB3M0014")})}},
               {"count 3", 0, [](auto& o) { AddBarcode(o, "AB3K0010", "Customer One", "PolyA", 3); }, copies},
               // Control characters in label texts are printed as nothing, never sent.
               {"control characters", 0,
                [](auto& o) {
                  AddBarcode(o,
                             "AB3K\x1b"
                             "0010\r",
                             "Customer\r\x02 One",
                             "Po\nly\x7f"
                             "A",
                             3);
                },
                copies},
               // Cut to 11 characters, and no room for the side note.
               {"long barcode",
                0,
                [](auto& o) { AddBarcode(o, "AB3K0010-LONGER", "Customer One", "PolyA"); },
                {Printed({UnimarkLabel(1, "AB3K0010-LO", "Customer One", "")})}},
               {"no bottom note",
                0,
                [](auto& o) {
                  Put(o, "PrintBottomComment", au::Variant(false));
                  Put(o, "PrintSideComment", au::Variant(false));  // no effect on this printer
                  AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
                },
                {Printed({UnimarkLabel(1, "AB3K0010", "", "PolyA")})}},
               // The form feed's own label start ends the row begun before it
               // unprinted; the next label goes on at the second place.
               {"form feed",
                0,
                [](auto& o) {
                  AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
                  Call(o, "AddFormFeed");
                  AddBarcode(o, "AB3L0012", "Customer One", "PolyA");
                },
                {[&] {
                   PrintedLabel dropped = Printed({one(1, "AB3K0010")});
                   dropped.printed = false;
                   return dropped;
                 }(),
                 Blank(), Printed({one(2, "AB3L0012")})}},
               {"empty queue", 0, [](auto&) {}, {}},
               // A last entry of no copies still ends the row begun before it.
               {"last count 0",
                0,
                [](auto& o) {
                  AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
                  AddBarcode(o, "AB3L0012", "Customer One", "PolyA", 0);
                },
                {Printed({one(1, "AB3K0010")})}},
           },
           1, DecodeUnimark, {}, true);
}

TEST(LabelProtocols, Intermec3240PrintsFormatAndFilledTemplatePerRow) {
  const auto tube = [](int place, const std::string& barcode, const char* code = "6") {
    return TubeLabel(place, barcode, barcode, "PolyA", "Customer One", code);
  };
  const Labels copies = {Printed({tube(1, "AB3K0010"), tube(2, "AB3K0010")}),
                         Printed({tube(1, "AB3K0010"), kNoSecondTube})};
  RunTable(
      IntermecPrinter(),
      {
          {"three labels",
           0,
           ThreeLabels,
           {Printed({tube(1, "AB3K0010"), tube(2, "AB3L0012")}), Printed({tube(1, "AB3M0014"), kNoSecondTube})}},
          {"count 3", 0, [](auto& o) { AddBarcode(o, "AB3K0010", "Customer One", "PolyA", 3); }, copies},
          // Nor are their names in the printer's own notation, also where
          // leaving one out would join the pieces of another.
          {"notation names", 0,
           [](auto& o) { AddBarcode(o, "AB3K<etx>0010", "Customer<CR><LF> One\r", "Po<ST<STX>X>lyA", 3); }, copies},
          // A tube barcode of more than 8 characters leaves no room for the side text.
          {"long barcode",
           0,
           [](auto& o) { AddBarcode(o, "AB3K001099", "Customer One", "PolyA"); },
           {Printed({TubeLabel(1, "AB3K001099", "AB3K001099", "", "Customer One"), kNoSecondTube})}},
          {"barcode dimension 2",
           0,
           [](auto& o) {
             Put(o, "BarcodeDimension", au::Variant(std::int16_t{2}));
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA", 2);
           },
           {Printed({tube(1, "AB3K0010", "12"), tube(2, "AB3K0010", "12")})}},
          {"side and top, barcode dimension 2",
           3,
           [](auto& o) {
             Put(o, "BarcodeDimension", au::Variant(std::int16_t{2}));
             AddBarcode(o, "AB3K0010", "Customer Number One", "PolyA");
           },
           {Printed({SideAndTopLabel("AB3K0010", "AB3K0010", "PolyA", "Customer Num", "12")})}},
          {"large, text position 0",
           1,
           [](auto& o) {
             Put(o, "BarcodeTextPosition", au::Variant(std::int16_t{0}));
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
           },
           {Printed({LargeLabel("AB3K0010", "PolyA", "Customer One")})}},
          {"large, text position 1",
           1,
           [](auto& o) { AddBarcode(o, "AB3K0010", "Customer One", "PolyA"); },
           {Printed({LargeLabel("AB3K0010", "AB3K0010", "Customer One")})}},
          {"large, text position 2",
           1,
           [](auto& o) {
             Put(o, "BarcodeTextPosition", au::Variant(std::int16_t{2}));
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
           },
           {Printed({LargeLabel("AB3K0010", "Customer One", "AB3K0010")})}},
          {"plate, form feed",
           2,
           [](auto& o) {
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
             Call(o, "AddFormFeed");
             AddBarcode(o, "AB3L0012", "Customer One", "PolyA");
           },
           {Printed({PlateLabel("AB3K0010", "AB3K0010", "PolyA", "Customer One")}), Blank(),
            Printed({PlateLabel("AB3L0012", "AB3L0012", "PolyA", "Customer One")})}},
          {"empty queue", 0, [](auto&) {}, {}},
          {"last count below 0",
           0,
           [](auto& o) {
             AddBarcode(o, "AB3K0010", "Customer One", "PolyA");
             AddBarcode(o, "AB3L0012", "Customer One", "PolyA", -1);
           },
           {Printed({tube(1, "AB3K0010"), kNoSecondTube})}},
      },
      2, DecodeIntermec, {"<SI>g1,20", "<SI>g1,275", "<SI>S20"}, false);
}

}  // namespace
}  // namespace labelwright::testing
