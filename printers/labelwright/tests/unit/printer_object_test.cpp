// The label printer object as its callers use it: created by ProgID, called
// by name; detection of the two models on the port and the line settings
// each leaves; the queue and its growth.
#include <chrono>
#include <regex>

#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/labelwright/tests/LabelTesting.h"

namespace labelwright::testing {
namespace {

void ExpectLine9600_8N1(const termios& t, bool xonXoff) {
  EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
  EXPECT_EQ(cfgetispeed(&t), speed_t{B9600});
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t{0});
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), xonXoff ? tcflag_t{IXON | IXOFF} : tcflag_t{0});
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t{0});  // raw: bytes as sent
}

TEST(LabelPrinterDetection, TheUnimarkIsAskedFirstThenTheIntermec) {
  struct Case {
    const char* what;
    Replies replies;
    bool ready;
    std::int16_t printerType;
  };
  const Case cases[] = {
      {"Unimark ready", UnimarkPrinter(), true, 1},
      {"Unimark with a paper note", {"YNNNNNNN and more", std::nullopt}, true, 1},
      {"Unimark silent, Intermec ready", IntermecPrinter(), true, 2},
      {"Intermec in lower case", {std::nullopt, "xx<dc12"}, true, 2},
      {"Unimark not ready, last letter Y", {"NNNNNNNY", std::nullopt}, false, 0},
      {"Unimark in lower case", {"nnnnnnnn", std::nullopt}, false, 0},
      {"Intermec without the ready text", {std::nullopt, "<ACK>"}, false, 0},
      {"both silent", NoPrinter(), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePrinter printer(c.replies);
    ASSERT_TRUE(printer.Ok());
    auto o = Create();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(o, "isPrinterReady").ToBool(), c.ready);
    EXPECT_EQ(Get(o, "printerType").ToInt32(), c.printerType);
    const std::string sent = printer.Received();
    if (c.printerType == 1) {
      EXPECT_EQ(sent,
                "\x01"
                "A\x01"
                "A");  // by the detection, then for the answer
      ExpectLine9600_8N1(printer.Settings(), false);
    } else {
      // The Unimark was tried first, then the Intermec, which confirms a
      // ready reply.
      EXPECT_EQ(sent.substr(0, 2),
                "\x01"
                "A");
      EXPECT_NE(sent.find(kIntermecStatusRequest), std::string::npos);
      EXPECT_EQ(sent.find("<STX><SI>F-5<ETX>") != std::string::npos, c.ready);
      ExpectLine9600_8N1(printer.Settings(), true);
    }
    if (c.replies.unimark == std::nullopt && c.replies.intermec == std::nullopt) {
      // Two waits of 100 ms for each model.
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    }
  }
}

TEST(LabelPrinterDetection, APortWithoutADeviceHasNoPrinterAndPrintsNothing) {
  FakePrinter::MapPort(2, "/nonexistent/ttyLabel");
  auto o = Create();
  EXPECT_FALSE(Call(o, "isPrinterReady").ToBool());
  EXPECT_EQ(Get(o, "printerType").ToInt32(), 0);
  AddBarcode(o, "AB3K0010", "n", "s");
  Call(o, "PrintLabels");  // no model: nothing is sent, no error
  Call(o, "FormFeed");
}

TEST(LabelPrinterObject, CreatedByProgIdItPrints250LabelsInTheOrderAdded) {
  FakePrinter printer(UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  auto o = Create();
  // What creation sets.
  EXPECT_EQ(Get(o, "LabelWidth").ToInt32(), 2);
  EXPECT_TRUE(Get(o, "PrintBottomComment").ToBool());
  EXPECT_TRUE(Get(o, "PrintSideComment").ToBool());
  EXPECT_EQ(Get(o, "BarcodeTextPosition").ToInt32(), 1);
  EXPECT_EQ(Get(o, "MaxBarcodeLength").ToInt32(), 8);
  EXPECT_EQ(Get(o, "BarcodeDimension").ToInt32(), 1);
  ASSERT_TRUE(Call(o, "isPrinterReady").ToBool());
  printer.Forget();

  std::vector<std::string> added;
  for (int i = 0; i < 250; ++i) {
    char barcode[16];
    std::snprintf(barcode, sizeof barcode, "AB3X%04d", i);
    added.push_back(barcode);
    AddBarcode(o, barcode, "note", "side");
  }
  Put(o, "PrintSideComment", au::Variant(false));
  Call(o, "PrintLabels");
  EXPECT_FALSE(Get(o, "PrintSideComment").ToBool());  // the caller's value, back after the run
  const std::string sent = printer.Received();
  std::vector<std::string> printed;
  const std::regex barcodeRecord("1e1102500240[01]11A([^\r]*)\r");
  for (std::sregex_iterator it(sent.begin(), sent.end(), barcodeRecord), end; it != end; ++it) {
    printed.push_back((*it)[1]);
  }
  EXPECT_EQ(printed, added);
  size_t prints = 0;
  for (size_t at = sent.find("\rE\r"); at != std::string::npos; at = sent.find("\rE\r", at + 1)) ++prints;
  EXPECT_EQ(prints, 125u);

  // A second object on the thread starts with an empty queue; the printer
  // type stays, and printing again sends the label start only.
  auto second = Create();
  EXPECT_EQ(Get(second, "printerType").ToInt32(), 1);
  ASSERT_TRUE(Call(second, "isPrinterReady").ToBool());
  printer.Forget();
  Call(second, "PrintLabels");
  EXPECT_EQ(printer.Received(), "\x02L\rH22\rD11\rPI\r");

  // Another thread has a label state of its own.
  std::thread other([] {
    auto o = Create();
    EXPECT_EQ(Get(o, "printerType").ToInt32(), 0);
    Put(o, "LabelWidth", au::Variant(std::int16_t{5}));
  });
  other.join();
  EXPECT_EQ(Get(second, "LabelWidth").ToInt32(), 2);
}

TEST(LabelPrinterObject, TextsAreCutAtTheirFirstNulAndTrimmed) {
  FakePrinter printer(UnimarkPrinter());
  auto o = Create();
  ASSERT_TRUE(Call(o, "isPrinterReady").ToBool());
  printer.Forget();
  AddBarcode(o, std::string("AB3K0010\0\0\0\0", 12), "   ", "  side  ");
  Put(o, "LabelWidth", au::Variant(std::int16_t{1}));
  Call(o, "PrintLabels");
  EXPECT_EQ(printer.Received(),
            "\x02L\rH22\rD11\rPI\r"
            "1e1102500240011AAB3K0010\r19110020012"
            "0011AB3K0010\r19110020000"
            "0011\r"
            "29110020048"
            "0070side\r"
            "E\r\x02L\rH22\rD11\rPI\r");
}

TEST(LabelPrinterObject, TestPrintFindsThePrinterAndLoadsTheRunsFormat) {
  {
    FakePrinter printer(IntermecPrinter());
    auto o = Create();
    Put(o, "LabelSize", au::Variant(std::int16_t{1}));
    Call(o, "TestPrint", {au::Variant(std::int16_t{2})});
    const std::string sent = printer.Received();
    // Detected as a run would be, then the "Large" format, two labels.
    EXPECT_EQ(Get(o, "printerType").ToInt32(), 2);
    EXPECT_NE(sent.find("<STX>H0;o190,80;c26;f3;h35;w20;<ETX>"), std::string::npos);
    size_t labels = 0;
    for (size_t at = sent.find("<STX><ETB><ETX>"); at != std::string::npos; at = sent.find("<STX><ETB><ETX>", at + 1))
      ++labels;
    EXPECT_EQ(labels, 2u);
    EXPECT_NE(sent.find("<STX><ESC>F1<DEL>01234567<CR><LF>"), std::string::npos);
    EXPECT_NE(sent.find("<DEL>BottomNote<CR><LF>"), std::string::npos);
  }
  {
    FakePrinter printer(NoPrinter());
    auto o = Create();
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Printer is not ready");
    Call(o, "TestPrint");
  }
}

}  // namespace
}  // namespace labelwright::testing
