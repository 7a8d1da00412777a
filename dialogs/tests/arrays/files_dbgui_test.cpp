// The arrayer's order, queue and position files of stored batches, checked
// byte for byte against the files that data/make_expected.py makes from the
// formats alone, the position file reader's rules, and
// "&Generate Order" driven in the batches dialog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/tests/arrays/ArraysFixture.h"
#include "dialogs/tests/support/ServerClock.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrays_test::ArraysWindow;
using arrays_test::Barcode;
using arrays_test::DataFile;
using arrays_test::ReadFile;
using arrays_test::Replace;
using arrays_test::SetBatchPlates;
using arrays_test::SetOrder;
using batches_test::AddBatch;
using panelry_test::ServerDate;
using plates_test::Sql;
namespace fs = std::filesystem;

// The plate ids in the position files below have to equal the barcodes of the batch's plates, so
// the tests build them here the way the program does instead of spelling them out.
std::string PlateBarcode(int id) {
  return panelry::Common::BuildBarcode("05", id, "1");
}

// The arrayer's order of a 4-tip batch of 1 x 1 arrays of 14 x 14 spots.
std::map<std::string, std::string> Order(const std::string& tipRows, const std::string& tipCols,
                                         const std::string& prints, const std::string& plateSet = "0") {
  // Every attribute is text, numbers included. A plate set of "0" stands for a batch without one.
  // Tips are rows times columns: "2", "2" gives 4 tips, "4", "4" gives 16 and "12", "2" gives 24.
  return {{"Tip Rows", tipRows},
          {"Tip Cols", tipCols},
          {"Rows of Arrays", "1"},
          {"Cols of Arrays", "1"},
          {"Rows Per Subarray", "14"},
          {"Cols Per Subarray", "14"},
          {"Prints Per Well", prints},
          {"Num KIVs Ordered", "25"},
          {"Plate Set", plateSet},
          {"Row Print Spacing Microns", "175"},
          {"Col Print Spacing Microns", "175"}};
}

class ArrayerFiles : public ArraysWindow {
 protected:
  // The order of the stored batch as the batches dialog asks for it.
  bool Write(long id, bool design) {
    // Fields that are not assigned here keep the request's own defaults; without a design that
    // includes the batch type's name.
    panelry::ArrayerOrderRequest request;
    request.batchId = id;
    request.barcode = Barcode(id);
    if (design) {
      request.designBarcode = panelry::Common::BuildBarcode("05", 31, "6");
      request.designName = "Liver";
      request.designTips = 16;
      request.batchTypeName = "Liver.09";
    }
    request.caption = "Plate Groups";
    // The stamp is read from the batch's stats row directly before the order. It goes in by
    // pointer, so WriteArrayerOrder can put the renewed stamp back into it.
    stamp_ = {};
    ledgerin::GetTimestamp("Cust01", "tblBatchStats", std::to_string(id), stamp_);
    request.timestamp = &stamp_;
    return panelry::WriteArrayerOrder(request);
  }
  // A member rather than a local of Write, because a test compares it with the database after
  // Write has returned.
  ledgerin::CTimestamp stamp_;
};

// Each case stores a batch with its plates and order, writes the order and compares both files
// whole. The batch ids differ, so no case can pass on files left by another.
TEST_F(ArrayerFiles, OrderAndQueueFilesEqualTheGoldenFiles) {
  struct Case {
    // Also the stem of the golden file: "plain" is compared with plain.plt.golden, so a case and
    // its file are renamed together.
    const char* name;
    long batch;
    // In batch order, with a plate repeated once per print: two prints of 101, 102 and 103 make
    // six entries.
    std::vector<int> plates;
    std::map<std::string, std::string> order;
    bool design;
  };
  // 48 plates of 96 wells hold 4608 wells, as many as the twelve 384-well plates of the set below;
  // four of these plates go into one of those.
  for (int p = 201; p <= 248; ++p) plates_test::AddPlate(p, "C" + std::to_string(p), 96);
  // A compressed set of twelve 384-well plates of design 31.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, UsageCount,"
      " PlateSetType, Quality) VALUES ('05', 504, '05SET504', 'Liver 384', 31, 0, 2, 4);"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateID, Barcode, PlateIndex)"
      " SELECT '05', 504, 600 + p, 'Q' || p, p FROM generate_series(1, 12) p");
  std::vector<int> compressed;
  for (int p = 201; p <= 248; ++p) compressed.push_back(p);
  // The "compressed" and "virtual" cases are the two with a plate set and a design. Set 504 is
  // inserted above, while set 501 is expected to be in the database already.
  const Case cases[] = {
      {"plain", 310, {101, 102, 103, 104}, Order("2", "2", "1"), false},
      {"twoprints", 311, {101, 101, 102, 102, 103, 103}, Order("2", "2", "2"), false},
      {"compressed", 312, compressed, Order("4", "4", "1", "504"), true},
      {"virtual", 313, {101, 105, 106, 107, 108, 109, 110, 102}, Order("2", "2", "1", "501"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddBatch(static_cast<int>(c.batch), c.name);
    SetBatchPlates(c.batch, c.plates);
    SetOrder(c.batch, c.order);
    // The server's date is read on both sides of the write. If midnight falls between the two
    // readings, the file carries one of the two dates and still matches.
    const std::string before = ServerDate();
    {
      BoxScript boxes;
      boxes.Expect("Order successfully issued for Plate Group: " + Barcode(c.batch));
      EXPECT_TRUE(Write(c.batch, c.design));
    }
    const std::string after = ServerDate();
    // The order is dated the day it is written, which may turn meanwhile.
    const std::string golden = ReadFile(DataFile(std::string(c.name) + ".plt.golden"));
    EXPECT_THAT(ReadFile(arrays_test::OrderFile(c.batch)),
                ::testing::AnyOf(Replace(golden, "@DATE@", before), Replace(golden, "@DATE@", after)));
    // One golden queue file serves all four cases, since nothing in it but the batch's barcode
    // depends on the order.
    EXPECT_EQ(ReadFile(arrays_test::QueueFile(c.batch)),
              Replace(ReadFile(DataFile("queue.Q.golden")), "@BARCODE@", Barcode(c.batch)));
  }
}

// A file that cannot be written is named in the machine's own form, the one
// it was opened by: the order file when the batch folder is missing, the
// queue file when the arrayer's queue folder is.
TEST_F(ArrayerFiles, AFileThatCannotBeOpenedIsNamedInTheMachinesForm) {
  AddBatch(315, "unwritable");
  SetBatchPlates(315, {101, 102, 103, 104});
  SetOrder(315, Order("2", "2", "1"));
  struct Case {
    const char* name;
    // The folder that is removed to make opening the file fail.
    fs::path folder;
    std::string box;
    fs::path file;
  };
  const Case cases[] = {
      {"queue", arrays_test::QueueFile(315).parent_path(), "Cannot open Arrayer Q File: ", arrays_test::QueueFile(315)},
      {"order", arrays_test::OrderFile(315).parent_path(), "Cannot open PLT File: ", arrays_test::OrderFile(315)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This takes away one folder at a time. It is created again at the end of the pass, so the
    // order case meets a queue folder that is in place and fails on its own file.
    fs::remove_all(c.folder);
    {
      BoxScript boxes;
      // The test checks the message with its path; the result of Write is not part of it.
      boxes.Expect(c.box + c.file.string());
      Write(315, false);
    }
    // The box was expected to contain this very path, so a path free of backslashes here means
    // that the message had none in it either.
    EXPECT_EQ(c.file.string().find('\\'), std::string::npos) << c.file;
    fs::create_directories(c.folder);
  }
}

// The plate set's barcode and name are two columns: either may be NULL
// without losing the other, and another customer's set of the id is not read.
TEST_F(ArrayerFiles, APlateSetsBarcodeAndNameAreReadApart) {
  // Set 581 has no barcode, 582 has no name, and 583 has both but belongs to customer 06.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID) VALUES"
      " ('05', 581, NULL, 'Named only', 31), ('05', 582, '05SET582', NULL, 31), ('06', 583, '06SET583', 'Other', 31)");
  const struct {
    long id;
    const char* barcode;
    const char* name;
  } cases[] = {{581, "", "Named only"}, {582, "05SET582", ""}, {583, "", ""}, {0, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Both strings start with a value that no row holds. A column that is NULL, or a set that is
    // not found, must therefore clear its string and not just leave it alone. A set that is not
    // found still returns true.
    std::string barcode = "stale", name = "stale";
    EXPECT_TRUE(panelry::ReadPlateSetNames(c.id, barcode, name));
    EXPECT_EQ(barcode, c.barcode);
    EXPECT_EQ(name, c.name);
  }
}

TEST_F(ArrayerFiles, OrderMarksOnlyTheCustomersPlateSetActiveAndRenewsTheStamp) {
  // Two customers now own a set numbered 501, both at quality 4. An update by number alone would
  // move both to 5.
  Sql("UPDATE kivproduction.tblPlateSet SET Quality = 4 WHERE NumericID = 501;"
      "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality) VALUES"
      " ('06', 501, '06SET501', 'Other customer', 31, 4)");
  AddBatch(313, "virtual");
  SetBatchPlates(313, {101, 105, 106, 107, 108, 109, 110, 102});
  SetOrder(313, Order("2", "2", "1", "501"));
  const std::string before = Sql("SELECT UpdatedTime FROM cust01.tblBatchStats WHERE NumericID = 313");
  {
    BoxScript boxes;
    // Expect is content with part of the message; the whole text goes on to name the plate group.
    boxes.Expect("Order successfully issued");
    EXPECT_TRUE(Write(313, true));
  }
  // Ordering inside string_agg keeps the text the same whatever order the rows are read in.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || ':' || Quality, ',' ORDER BY CustomerID) FROM "
                "kivproduction.tblPlateSet WHERE NumericID = 501"),
            "05:5,06:4");
  EXPECT_NE(Sql("SELECT UpdatedTime FROM cust01.tblBatchStats WHERE NumericID = 313"), before);
  // The dialog keeps the renewed stamp, so that its next apply is not refused.
  ledgerin::CTimestamp stored;
  // Write fetched its stamp before the order changed the row, so the two are equal only if the
  // order wrote the new stamp back through the request's pointer.
  ledgerin::GetTimestamp("Cust01", "tblBatchStats", "313", stored);
  EXPECT_TRUE(stored == stamp_);
}

// An order is checked before either file is opened, so a refusal leaves neither an order file nor
// a queue file behind.
TEST_F(ArrayerFiles, AnIncompleteOrderWritesNothing) {
  struct Case {
    const char* name;
    const char* attribute;
    const char* value;
  };
  const Case cases[] = {
      {"no arrays ordered", "Num KIVs Ordered", ""},
      {"arrays ordered 0", "Num KIVs Ordered", "0"},
      {"rows of arrays never set", "Rows of Arrays", ""},
      {"no tips", "Tip Rows", ""},
  };
  AddBatch(310, "plain");
  SetBatchPlates(310, {101, 102});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The complete order comes first and restores the attribute that the previous case spoiled.
    // The second call then changes the one attribute of this case.
    SetOrder(310, Order("2", "2", "1"));
    SetOrder(310, {{c.attribute, c.value}});
    {
      BoxScript boxes;
      boxes.Expect("The order information is incomplete.\nPlease verify the KIV Order and Arrayer Parameters.");
      EXPECT_FALSE(Write(310, false));
    }
    EXPECT_FALSE(std::filesystem::exists(arrays_test::OrderFile(310)));
    EXPECT_FALSE(std::filesystem::exists(arrays_test::QueueFile(310)));
  }
}

// 14:05:09 on Monday 1 March 1999, local time.
std::chrono::system_clock::time_point FixedTime() {
  // tm counts years from 1900 and months from 0, so 99 is 1999 and 2 is March. A tm_isdst of -1
  // leaves it to mktime to work out whether summer time applies.
  std::tm t{};
  t.tm_year = 99;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// The clock is passed in as a function, which lets the file's time be fixed and the whole file be
// compared. The 2 and 12 make the 24 tips.
TEST_F(ArrayerFiles, TwentyFourTipPositionFileEqualsTheGoldenFile) {
  const std::string path = std::string(arrays_test::kRoot) + "\\FAB\\golden.pix";
  {
    BoxScript boxes;
    boxes.Expect("MD Pix data file " + path + " written successfully.");
    EXPECT_EQ(panelry::WritePositionFile(2, 12, 36, 16, 16, 1, path, {"05P1ONE"}, FixedTime), 1);
  }
  EXPECT_EQ(ReadFile(arrays_test::FabFile("golden.pix")), ReadFile(DataFile("golden.pix.golden")));
}

// With 12 x 2 tips the order is followed by a position file and a second box. The 4-tip and 16-tip
// cases above script no such box.
TEST_F(ArrayerFiles, TwentyFourTipOrderWritesAPositionFileThatReadsBack) {
  AddBatch(314, "twentyfour");
  SetBatchPlates(314, {101, 102, 103});
  SetOrder(314, Order("12", "2", "1"));
  {
    BoxScript boxes;
    boxes.Expect("Order successfully issued");
    boxes.Expect("MD Pix data file " + std::string(arrays_test::kRoot) + "\\FAB\\" + Barcode(314) + ".pix written");
    EXPECT_TRUE(Write(314, false));
  }
  const std::string pix = std::string(arrays_test::kRoot) + "\\FAB\\" + Barcode(314) + ".pix";
  const std::string text = ReadFile(arrays_test::FabFile(Barcode(314) + ".pix"));
  // The last element ends the file without a line break.
  EXPECT_NE(text.back(), '\n');
  // The reader returns its number of elements: 768 for each of three plates, 2304 in all. It would
  // return 0 if the plates did not agree with those stored for batch 314.
  EXPECT_EQ(panelry::ReadPositionFile(pix, 314, Barcode(314), "Create KIVs"), 768 * 3);
  const panelry::PositionLayout layout = panelry::ReadPositionParameters(pix);
  EXPECT_EQ(layout.tips, "24");
  EXPECT_EQ(layout.tipRows, "12");
  EXPECT_EQ(layout.tipCols, "2");
  // The order asks for 1 x 1 arrays, yet the file states 12 x 2, the same as the tips.
  EXPECT_EQ(layout.rowsOfArrays, "12");
  EXPECT_EQ(layout.colsOfArrays, "2");
}

// The batch holds plates 101 and 102 in that order, so a file is accepted when index 1 names the
// first and index 2 the second.
TEST_F(ArrayerFiles, PositionFileReaderRules) {
  AddBatch(315, "reader");
  SetBatchPlates(315, {101, 102});
  const std::string b1 = PlateBarcode(101), b2 = PlateBarcode(102);
  std::string lower1 = b1, lower2 = b2;
  // The cast to unsigned char is needed because tolower is undefined for a negative char.
  for (char& c : lower1) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : lower2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string head = "[Parameters]\nNumberOfTips=4\n\nPixel\tPlate Index\tPlate ID\n----- #\n";
  // One character more than the longest token the reader takes.
  const std::string longToken(260, 'X');
  struct Case {
    const char* name;
    std::string text;
    int count;
    // Part of the message expected, or null where the file must be read without a box.
    const char* box;
  };
  // In the long line, 1020 spaces and "1 " fill the first 1022 characters. The rest, "1", the
  // barcode and "1 A 1", is five tokens, one short of an element, so two of the three lines count.
  // A line with a zero is different: it counts as an element, making three, but does not tie index
  // 2 to the first plate, which would make the file inconsistent.
  const Case cases[] = {
      {"lines up to the first # are skipped",
       "1 1 " + b2 + " 1 A 1\n1 2 " + b1 + " 1 A 1\n" + head + "1 1 " + b1 + " 1 A 1\n2 2 " + b2 + " 1 A 1", 2,
       nullptr},
      {"short lines are no elements", head + "1 1 " + b1 + " 1 A 1\n1 2 3\n\n\t\n2 2 " + b2 + " 1 A 1\n", 2, nullptr},
      {"the first plate id of an index wins",
       head + "1 1 " + b1 + " 1 A 1\n2 1 " + b2 + " 2 A 2\n3 2 " + b2 + " 1 A 1 extra tokens\n", 3, nullptr},
      {"a line with a zero number names no plate",
       head + "0 2 " + b1 + " 1 A 1\n1 1 " + b1 + " 1 A 1\n2 2 " + b2 + " 1 A 1\n", 3, nullptr},
      {"plates match without regard to case", head + "1 1 " + lower1 + " 1 A 1\n2 2 " + lower2 + " 1 A 1\n", 2,
       nullptr},
      {"CR LF lines", Replace(head + "1 1 " + b1 + " 1 A 1\n2 2 " + b2 + " 1 A 1\n", "\n", "\r\n"), 2, nullptr},
      {"a token over 259 characters skips its line",
       head + "1 1 " + b1 + " 1 A 1\n2 2 " + longToken + " 1 A 1\n3 2 " + b2 + " 1 A 1\n", 2, nullptr},
      {"a line over 1022 characters is read in pieces",
       head + std::string(1020, ' ') + "1 1 " + b1 + " 1 A 1\n1 1 " + b1 + " 1 A 1\n2 2 " + b2 + " 1 A 1\n", 2,
       nullptr},
      {"plates in another order", head + "1 1 " + b2 + " 1 A 1\n2 2 " + b1 + " 1 A 1\n", 0,
       "are not consistent with the plates in batch "},
      {"a plate missing", head + "1 1 " + b1 + " 1 A 1\n", 0, "are not consistent with the plates in batch "},
      {"no elements", head + "1 2 3\n", 0, "There are no valid elements in the PIX file "},
  };
  const std::string path = std::string(arrays_test::kRoot) + "\\FAB\\reader.pix";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arrays_test::WriteFile(arrays_test::FabFile("reader.pix"), c.text);
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    EXPECT_EQ(panelry::ReadPositionFile(path, 315, Barcode(315), "Create KIVs"), c.count);
  }
  {
    BoxScript boxes;
    // The path is named here in the backslash form in which it was passed.
    boxes.Expect("Cannot open PIX file.  " + std::string(arrays_test::kRoot) + "\\FAB\\none.pix");
    EXPECT_EQ(panelry::ReadPositionFile(std::string(arrays_test::kRoot) + "\\FAB\\none.pix", 315, Barcode(315),
                                        "Create KIVs"),
              0);
  }
  arrays_test::WriteFile(arrays_test::FabFile("reader.pix"),
                         head + "1 1 " + b1 + " 1 A 1\n2 2 " + longToken + " 1 A 1\n");
  EXPECT_EQ(panelry::ScanPositionFile(path).skippedLines, std::vector<int>{7});
}

TEST_F(ArrayerFiles, PositionParametersAreReadWithoutRegardToKeyCase) {
  arrays_test::WriteFile(arrays_test::FabFile("params.pix"),
                         "File: x\r\n\r\n[parameters]\r\nnumberoftips=16\r\nROWSOFARRAYS=2\r\nColsOfArrays=3\r\n"
                         "rowspersubarray=20\r\nCOLSPERSUBARRAY=21\r\n");
  const panelry::PositionLayout layout =
      panelry::ReadPositionParameters(std::string(arrays_test::kRoot) + "\\FAB\\params.pix");
  EXPECT_EQ(layout.tips, "16");
  // The file gives no tip rows or columns; they follow from the number of tips, 16 being 4 x 4.
  EXPECT_EQ(layout.tipRows, "4");
  EXPECT_EQ(layout.tipCols, "4");
  EXPECT_EQ(layout.rowsOfArrays, "2");
  EXPECT_EQ(layout.colsOfArrays, "3");
  EXPECT_EQ(layout.rowsPerSubarray, "20");
  EXPECT_EQ(layout.colsPerSubarray, "21");
}

// --- "&Generate Order" in the batches dialog ---

class GenerateOrder : public ArraysWindow {
 protected:
  void SetUp() override {
    ArraysWindow::SetUp();
    // The batch below refers to this type by its number 7, and the dialog puts the type's name
    // into the order.
    Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Plain', 0)");
    AddBatch(310, "plain", "7");
    SetBatchPlates(310, {101, 102, 103, 104});
    SetOrder(310, Order("2", "2", "1"));
  }
  panelry::CPlateGroups* Open(long id) {
    EXPECT_EQ(PlateGroupsDialog(std::to_string(id).c_str(), nullptr), 1);
    // The cast gives null if the slot holds no batches dialog, so callers assert on the result
    // before they use it.
    return dynamic_cast<panelry::CPlateGroups*>(hostrel::GetDlg(hostrel::PlateGroupsSlot));
  }
};

TEST_F(GenerateOrder, WritesTheOrderOfTheShownBatch) {
  panelry::CPlateGroups* d = Open(310);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ItemText(panelry::IDC_BATCHES_ORDERSTATUS), "Order Pending");
  const std::string before = ServerDate();
  {
    BoxScript boxes;
    boxes.Expect("Order successfully issued for Plate Group: " + Barcode(310));
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_GENERATE);
  }
  const std::string after = ServerDate();
  // The order is dated the day it is written, which may turn meanwhile.
  const std::string golden = Replace(ReadFile(DataFile("plain.plt.golden")), "BatchType=\r\n", "BatchType=Plain\r\n");
  EXPECT_THAT(ReadFile(arrays_test::OrderFile(310)),
              ::testing::AnyOf(Replace(golden, "@DATE@", before), Replace(golden, "@DATE@", after)));
  // The dialog updates its status by itself after the order; the batch is not opened again.
  EXPECT_EQ(d->ItemText(panelry::IDC_BATCHES_ORDERSTATUS), "Order Placed");
}

TEST_F(GenerateOrder, ARefusedSaveOfPendingChangesWritesNoOrder) {
  panelry::CPlateGroups* d = Open(310);
  ASSERT_NE(d, nullptr);
  // The trigger makes the database refuse any update of a batch row, so the save that comes before
  // the order fails.
  Sql("CREATE OR REPLACE FUNCTION cust01.refuse_batch() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
      "'batch is locked'; END $$ LANGUAGE plpgsql;"
      "CREATE TRIGGER refuse_batch BEFORE UPDATE ON cust01.tblBatch FOR EACH ROW EXECUTE FUNCTION "
      "cust01.refuse_batch()");
  ASSERT_TRUE(arrabel::testing::TypeOver(*d, panelry::IDC_BATCHES_NAME, "renamed"));
  // Without a pending change the click would have nothing to save, and the trigger would never
  // fire.
  ASSERT_TRUE(d->IsModified());
  {
    BoxScript boxes;
    boxes.Expect("batch is locked");
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_GENERATE);
  }
  Sql("DROP TRIGGER refuse_batch ON cust01.tblBatch");
  EXPECT_FALSE(std::filesystem::exists(arrays_test::OrderFile(310)));
  EXPECT_FALSE(std::filesystem::exists(arrays_test::QueueFile(310)));
  // The refused save must not cost the user the edit: the dialog stays modified and still shows
  // the typed name.
  EXPECT_TRUE(d->IsModified());
  EXPECT_EQ(d->ItemText(panelry::IDC_BATCHES_NAME), "renamed");
  BoxScript boxes;
  // The edit is still pending, so closing asks about it. Answering No drops it and lets the dialog
  // close.
  boxes.Expect("has changed.\nDo you want to save these changes?", platform::IDNO);
  EXPECT_TRUE(arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_CLOSE));
}

}  // namespace
