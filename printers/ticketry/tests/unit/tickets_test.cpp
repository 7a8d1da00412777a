// The job tickets filled into templates, as their callers drive them: by
// ProgID and member names. The filled workbook is found through the file
// the desktop's opener was handed, and read back with the library's reader.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "printers/Ticketry.h"
#include "printers/ticketry/Workbook.h"
#include "printers/ticketry/tests/Templates.h"
#include "testing/Testing.h"

namespace ticketry {
namespace {

using namespace au;
using testing::MakeTemplate;
using testing::RecordedLaunches;
using testing::TemplateLayout;

// launches_ is a member, so each test starts with an empty log and its own opener, which is in
// place before the test's body runs. The classes are registered once for the whole suite.
class Tickets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TicketryRegisterServer(), S_OK); }

  static ComPtr<IDispatch> Create(const char* progId) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(CreateObject(progId, &object), S_OK) << progId;
    return object;
  }
  // A failed ASSERT ends this helper and not the test, which goes on without the property set.
  static void Put(const ComPtr<IDispatch>& o, const std::string& name, Variant value) {
    ASSERT_EQ(PutProperty(o.Get(), name, std::move(value)), S_OK) << name;
  }
  // Numbers are compared by their text too, so a zero reads as "0".
  static std::string Get(const ComPtr<IDispatch>& o, const std::string& name) {
    Variant v;
    EXPECT_EQ(GetProperty(o.Get(), name, &v), S_OK) << name;
    return v.ToString();
  }
  // PrintToExcel: its result, and the call's own answer in *hr.
  static bool PrintToExcel(const ComPtr<IDispatch>& o, HRESULT* hr = nullptr) {
    // Without hr the call itself has to answer S_OK, whatever its result: many failures are
    // reported as False with a message and still S_OK. A test of a failure that also fails the
    // call, such as an absent range, has to pass hr.
    Variant result;
    HRESULT h = CallMethod(o.Get(), "PrintToExcel", {}, &result);
    if (hr) {
      *hr = h;
    } else {
      EXPECT_EQ(h, S_OK);
    }
    return result.ToBool();
  }
  // Null when the file cannot be read, with the reason recorded as a failure.
  static std::unique_ptr<Workbook> Read(const std::string& path) {
    std::string error;
    auto book = Workbook::Open(path, &error);
    EXPECT_TRUE(book) << error;
    return book;
  }
  // The parsed reference is used without a check, so cell must be a proper one such as "B12".
  static CellValue At(const Workbook& book, const std::string& cell) { return book.Cell(*ParseCellRef(cell)); }

  RecordedLaunches launches_;
};

// The hybridization template: every range of the ticket but "Satellite".
TemplateLayout HybTemplate() {
  TemplateLayout layout;
  layout.sheetName = "Hyb Ticket";
  const char* names[] = {"KIVBarcode",   "Probe1Barcode",       "Probe2Barcode", "BatchBarcode",
                         "Customer",     "SpecialInstructions", "Investigator",  "ArrayType",
                         "OrderBarcode", "HybOrderNumber",      "submitDate",    "HybType"};
  // The order of the names fixes the cells, and the tests below count on it: the first name gets
  // B2 with its label in A2, "Customer" gets B6, "submitDate" B12 and "HybType" B13. A name put in
  // between would shift those after it.
  int row = 2;
  for (const char* n : names) {
    layout.names.emplace_back(n, "$B$" + std::to_string(row));
    layout.texts["A" + std::to_string(row)] = n;
    ++row;
  }
  // What an earlier filling might have left in the cell of "Customer"; the ticket has to write
  // over it.
  layout.texts["B6"] = "old customer";
  return layout;
}

TEST_F(Tickets, HybridizationTicketFillsEachRangeOfItsTemplate) {
  const auto templ = MakeTemplate(HybTemplate(), "hyb.xlsx");
  std::ifstream before(templ, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());

  auto ticket = Create(kHybJobTicketProgId);
  // In the order the ticket writes them: range, property, value.
  const struct {
    // Several properties fill a range of another name: Cy3Probe goes to "Probe1Barcode", BatchID
    // to "BatchBarcode", Requestor to "Investigator" and KIVDesign to "ArrayType". B12 is not in
    // the table because the ticket puts the date there itself.
    const char* cell;
    const char* property;
    const char* value;
  } kWrites[] = {
      {"B2", "KIVBarcode", "K000123"},
      {"B3", "Cy3Probe", "P0001"},
      {"B4", "Cy5Probe", "P0002"},
      {"B5", "BatchID", "0042"},
      {"B6", "CustomerName", "Acme & Co <Lab>"},
      {"B7", "SpecialInstructions", "  keep cold  "},
      {"B8", "Requestor", "R. O'Neil"},
      {"B9", "KIVDesign", "Design 7"},
      {"B10", "OrderBarcode", "O77"},
      {"B11", "OrderHybNumber", "12"},
      {"B13", "HybType", "two colour"},
  };
  // The values include characters that XML has to escape, an apostrophe, and blanks at both ends
  // that a reader drops unless they are marked to be kept.
  for (const auto& w : kWrites) Put(ticket, w.property, w.value);
  // The hybridization ticket passes over a range its template lacks, while the array ticket takes
  // that as an error.
  Put(ticket, "SatelliteName", "North");  // the template has no "Satellite"
  Put(ticket, "Technician", "T. Nobody");
  Put(ticket, "FilePath", templ.string());
  // Seconds since 1970 divided by the 86400 of a day, plus 25569, the day number of 1 January 1970
  // counted from 30 December 1899. Noon of that day would be 25569.5.
  const double now = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;  // UTC day number
  ASSERT_TRUE(PrintToExcel(ticket)) << Get(ticket, "Message");
  EXPECT_EQ(Get(ticket, "Message"), "");
  EXPECT_EQ(Get(ticket, "Technician"), "T. Nobody");

  auto files = launches_.Files(1);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).parent_path(), platform::ArrabelRoot() / kWorkbookFolder);
  // Masking with the rights of other users must leave nothing: the filled workbook is closed to
  // them.
  EXPECT_EQ(std::filesystem::status(files[0]).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);
  auto book = Read(files[0]);
  ASSERT_TRUE(book);
  // The hybridization ticket names the sheet after KIVBarcode.
  EXPECT_EQ(book->FirstSheetName(), "K000123");
  for (const auto& w : kWrites) {
    CellValue v = At(*book, w.cell);
    EXPECT_EQ(v.kind, CellValue::kText) << w.cell;
    EXPECT_EQ(v.text, w.value) << w.cell;
  }
  // "12" stays a text: texts are written as texts.
  EXPECT_EQ(At(*book, "B11").kind, CellValue::kText);
  CellValue date = At(*book, "B12");
  EXPECT_EQ(date.kind, CellValue::kNumber);
  EXPECT_TRUE(date.date);
  // Time zones lie at most 14 hours from UTC, 0.58 of a day, so a bound of one day holds wherever
  // the test runs.
  EXPECT_LT(std::fabs(date.number - now), 1.0) << date.number;  // local time, within the day's offset
  // The ranges still name the renamed sheet's cells; labels are untouched.
  EXPECT_EQ(book->NamedRange("Customer")->front(), (CellRef{6, 2}));
  EXPECT_EQ(At(*book, "A6").text, "Customer");
  EXPECT_FALSE(book->NamedRange("Satellite"));

  std::ifstream after(templ, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), original)
      << "the template itself is never written";
}

TEST_F(Tickets, ASheetNameTheSpreadsheetRefusesLeavesTheNameButFillsTheRange) {
  const auto templ = MakeTemplate(HybTemplate(), "hyb.xlsx");
  // Seven names break the rule on characters (the fourth from the end of those with a backslash,
  // the last with a leading apostrophe), then come one of 32 characters, one more than allowed,
  // and an empty one.
  const std::string kRefused[] = {"K/1", "K[1]", "K:1", "K*1", "K?1", "K\\1", "'K1", std::string(32, 'K'), ""};
  size_t opened = 0;
  for (const std::string& name : kRefused) {
    auto ticket = Create(kHybJobTicketProgId);
    Put(ticket, "KIVBarcode", name);
    Put(ticket, "FilePath", templ.string());
    ASSERT_TRUE(PrintToExcel(ticket)) << name;
    // The log grows through the whole loop, so opened is the number of prints so far. Waiting for
    // that many before the next print makes the last line this round's workbook.
    auto files = launches_.Files(++opened);
    ASSERT_EQ(files.size(), opened);
    auto book = Read(files.back());
    EXPECT_EQ(book->FirstSheetName(), "Hyb Ticket") << name;
    EXPECT_EQ(At(*book, "B2").text, name);
  }
  // 31 characters is still a sheet name.
  auto ticket = Create(kHybJobTicketProgId);
  Put(ticket, "KIVBarcode", std::string(31, 'K'));
  Put(ticket, "FilePath", templ.string());
  ASSERT_TRUE(PrintToExcel(ticket));
  EXPECT_EQ(Read(launches_.Files(++opened).back())->FirstSheetName(), std::string(31, 'K'));
}

// The array template: every range, "Plates" as two rows of four cells with
// old contents, and an earlier "Barcode" picture.
TemplateLayout ArrayTemplate(int plateCells = 8, const std::string& leaveOut = "") {
  TemplateLayout layout;
  layout.sheetName = "Array";
  const char* names[] = {"BatchBarcode",      "Design",          "CustomerDatabase",
                         "NumArrays",         "NumTips",         "TipRows",
                         "TipCols",           "ColsPerSubarray", "RowsPerSubarray",
                         "PlateSetName",      "PlateSetBarcode", "ElementSpacingRow",
                         "ElementSpacingCol", "NumPlates",       "Notes"};
  int row = 2;
  for (const char* n : names) {
    // leaveOut drops the defined name alone. Its label and its row stay, so the other names keep
    // their cells.
    if (n != leaveOut) layout.names.emplace_back(n, "$B$" + std::to_string(row));
    layout.texts["A" + std::to_string(row)] = n;
    ++row;
  }
  // Rounds up to whole rows of four: 8 cells give 2 rows and the range D20:G21, 112 cells give 28
  // rows down to 47, and 9 would give 3 rows with 12 cells.
  const int rows = (plateCells + 3) / 4;
  layout.names.emplace_back("Plates", "$D$20:$G$" + std::to_string(19 + rows));
  layout.names.emplace_back("PlateNumeration", "$I$20:$L$" + std::to_string(19 + rows));
  // The old contents lie in row 21, the second row of both ranges. A ticket with three plates
  // fills part of row 20, so these cells have to be emptied and not just passed over.
  for (int c = 0; c < 4; ++c) {
    layout.texts[std::string(1, static_cast<char>('D' + c)) + "21"] = "stale plate";
    layout.texts[std::string(1, static_cast<char>('I' + c)) + "21"] = "stale number";
  }
  layout.oldBarcodePicture = true;
  layout.secondSheet = true;
  return layout;
}

// The types matter: values given as 16-bit integers are expected as number cells, while the "4" of
// TipRows or the "20" of ColSubarrays stays a text. NumPlates is a property of its own and is not
// derived here from the AddPlate calls, so both are driven by plates.
ComPtr<IDispatch> ArrayTicket(const std::filesystem::path& templ, int plates) {
  ComPtr<IDispatch> ticket;
  EXPECT_EQ(CreateObject(kArrayJobTicketProgId, &ticket), S_OK);
  const std::pair<const char*, Variant> kProps[] = {
      {"BatchBarcode", "B00042"},
      {"Design", "Human 10k"},
      {"CustomerDatabase", "Cust01"},
      {"NumArrays", std::int16_t{48}},
      {"NumTips", std::int16_t{16}},
      {"TipRows", "4"},
      {"TipCols", "4"},
      {"ColSubarrays", "20"},
      {"RowSubarrays", "21"},
      {"PlateSetName", "Set A"},
      {"PlateSetBarcode", "S0001"},
      {"RowSpacing", std::int16_t{175}},
      {"ColSpacing", std::int16_t{180}},
      {"NumPlates", static_cast<std::int16_t>(plates)},
      {"Notes", "line one"},
      {"FilePath", templ.string()},
  };
  for (const auto& [name, value] : kProps) EXPECT_EQ(PutProperty(ticket.Get(), name, value), S_OK) << name;
  // The names carry their position, so a misplaced plate shows: the cell with index k, counted
  // from 0, has to hold "PL" followed by k + 1.
  for (int k = 1; k <= plates; ++k)
    EXPECT_EQ(CallMethod(ticket.Get(), "AddPlate", {Variant("PL" + std::to_string(k))}), S_OK);
  return ticket;
}

TEST_F(Tickets, ArrayTicketWritesValuesPlatesAndTheBarcodePicture) {
  const auto templ = MakeTemplate(ArrayTemplate(), "array.xlsx");
  auto ticket = ArrayTicket(templ, 3);
  ASSERT_TRUE(PrintToExcel(ticket)) << Get(ticket, "Message");
  auto book = Read(launches_.Files(1).at(0));
  ASSERT_TRUE(book);
  // The array ticket leaves the sheet's name alone; the batch barcode is not used for it.
  EXPECT_EQ(book->FirstSheetName(), "Array");
  const struct {
    const char* cell;
    CellValue::Kind kind;
    const char* text;
    double number;
  } kCells[] = {
      {"B2", CellValue::kText, "B00042", 0},
      {"B3", CellValue::kText, "Human 10k", 0},
      {"B4", CellValue::kText, "Cust01", 0},
      {"B5", CellValue::kNumber, "", 48},
      {"B6", CellValue::kNumber, "", 16},
      {"B7", CellValue::kText, "4", 0},
      {"B8", CellValue::kText, "4", 0},
      {"B9", CellValue::kText, "20", 0},
      {"B10", CellValue::kText, "21", 0},
      {"B11", CellValue::kText, "Set A", 0},
      {"B12", CellValue::kText, "S0001", 0},
      {"B13", CellValue::kNumber, "", 175},
      {"B14", CellValue::kNumber, "", 180},
      {"B15", CellValue::kNumber, "", 3},
      {"B16", CellValue::kText, "line one", 0},
      // Row by row: three plates, then five cells emptied (four held old values).
      {"D20", CellValue::kText, "PL1", 0},
      {"E20", CellValue::kText, "PL2", 0},
      {"F20", CellValue::kText, "PL3", 0},
      {"G20", CellValue::kEmpty, "", 0},
      {"D21", CellValue::kEmpty, "", 0},
      {"G21", CellValue::kEmpty, "", 0},
      {"I20", CellValue::kNumber, "", 1},
      {"J20", CellValue::kNumber, "", 2},
      {"K20", CellValue::kNumber, "", 3},
      {"L20", CellValue::kEmpty, "", 0},
      {"I21", CellValue::kEmpty, "", 0},
      {"L21", CellValue::kEmpty, "", 0},
  };
  for (const auto& c : kCells) {
    // Kind, text and number are compared for each cell, so a number cell must have no text and an
    // emptied cell neither text nor number. The numbers are whole, which makes an exact comparison
    // of doubles sound.
    CellValue v = At(*book, c.cell);
    EXPECT_EQ(v.kind, c.kind) << c.cell;
    EXPECT_EQ(v.text, c.text) << c.cell;
    EXPECT_EQ(v.number, c.number) << c.cell;
  }
  // The earlier picture is replaced by the batch barcode, embedded as a GIF.
  EXPECT_EQ(book->PictureCount("Barcode"), 1);
  auto picture = book->Picture("Barcode");
  ASSERT_TRUE(picture);
  // Points from the sheet's corner. The template's own picture was anchored at F6, so these values
  // also show that the old place was not taken over. Drawings store lengths in units of which
  // 12,700 make a point, so whole points come back exactly: 140 are 1,778,000 units.
  EXPECT_EQ(picture->left, 1);
  EXPECT_EQ(picture->top, 35);
  EXPECT_EQ(picture->width, 140);
  EXPECT_EQ(picture->height, 30);
  EXPECT_EQ(picture->contentType, "image/gif");
  EXPECT_GT(picture->bytes, 100u);
  // The sheet that no ticket writes to is still there, in its place after the first.
  EXPECT_EQ(book->SheetNames(), (std::vector<std::string>{"Array", "Notes"}));
}

TEST_F(Tickets, ArrayTicketKeepsEveryPlateInOrderPastTheFirstHundred) {
  // 107 plates in 28 rows of four: 26 full rows hold 104, the 27th holds three more, and five
  // cells are left over to be empty. The list thus ends in the middle of a row.
  const auto templ = MakeTemplate(ArrayTemplate(112), "array.xlsx");
  auto ticket = ArrayTicket(templ, 107);
  ASSERT_TRUE(PrintToExcel(ticket)) << Get(ticket, "Message");
  auto book = Read(launches_.Files(1).at(0));
  auto plates = book->NamedRange("Plates");
  ASSERT_TRUE(plates);
  ASSERT_EQ(plates->size(), 112u);
  // NamedRange lists the cells row by row, the order in which the ticket fills them, so the index
  // into the range is the plate's index as well.
  for (size_t k = 0; k < plates->size(); ++k) {
    CellValue v = book->Cell((*plates)[k]);
    if (k < 107) {
      EXPECT_EQ(v.text, "PL" + std::to_string(k + 1)) << k;
    } else {
      EXPECT_EQ(v.kind, CellValue::kEmpty) << k;
    }
  }
  // Index 106 is the 107th cell, and the numbering starts at 1.
  EXPECT_EQ(book->Cell(book->NamedRange("PlateNumeration")->at(106)).number, 107);
}

TEST_F(Tickets, APlateRangeOfTensOfThousandsOfCellsIsFilledAndOneOfMostOfASheetRefused) {
  auto layout = ArrayTemplate();
  for (auto& [name, ref] : layout.names)
    if (name == "Plates") ref = "$D$20:$G$10019";  // 40,000 cells
  // 107 plates in a range this long leave nearly 39,900 cells for the ticket to empty.
  auto ticket = ArrayTicket(MakeTemplate(layout, "array-long.xlsx"), 107);
  ASSERT_TRUE(PrintToExcel(ticket)) << Get(ticket, "Message");
  auto book = Read(launches_.Files(1).at(0));
  auto plates = book->NamedRange("Plates");
  ASSERT_TRUE(plates);
  ASSERT_EQ(plates->size(), 40000u);
  EXPECT_EQ(book->Cell(plates->at(106)).text, "PL107");
  // The same cell found by its address: 106 / 4 = 26 full rows lead from row 20 to row 46, and the
  // remainder of 2 leads from column D to F.
  EXPECT_EQ(At(*book, "F46").text, "PL107");  // row by row, four to a row
  EXPECT_EQ(book->Cell(plates->back()).kind, CellValue::kEmpty);

  // The whole sheet, 16,384 columns by 1,048,576 rows, is more than 17 billion cells. Such a range
  // cannot be listed cell by cell, so the print has to end with an error that names the range.
  for (auto& [name, ref] : layout.names)
    if (name == "Plates") ref = "$A$1:$XFD$1048576";
  auto whole = ArrayTicket(MakeTemplate(layout, "array-whole.xlsx"), 3);
  // Passing hr keeps the helper from expecting S_OK; which code comes back is not pinned down
  // here.
  HRESULT hr = S_OK;
  EXPECT_FALSE(PrintToExcel(whole, &hr));
  EXPECT_NE(Get(whole, "Message").find("Plates"), std::string::npos) << Get(whole, "Message");
}

TEST_F(Tickets, ARangeMissingFromTheArrayTemplateIsAnErrorAndEarlierValuesStay) {
  // "PlateSetName" would be B11, the tenth of the names. The ticket writes in the order of the
  // layout and stops there, so B2 to B10 are filled and everything from B12 on is as the template
  // had it.
  const auto templ = MakeTemplate(ArrayTemplate(8, "PlateSetName"), "array.xlsx");
  auto ticket = ArrayTicket(templ, 3);
  HRESULT hr = S_OK;
  EXPECT_FALSE(PrintToExcel(ticket, &hr));
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(Get(ticket, "Message").find("PlateSetName"), std::string::npos);
  // The partly filled workbook is saved and opened even though the print failed, unlike after the
  // failures of FailuresAnswerFalseWithTheirMessage, where no file is handed to the opener.
  auto book = Read(launches_.Files(1).at(0));
  ASSERT_TRUE(book);
  EXPECT_EQ(At(*book, "B2").text, "B00042");
  EXPECT_EQ(At(*book, "B10").text, "21");  // "RowsPerSubarray", the last one before
  EXPECT_EQ(At(*book, "B12").kind, CellValue::kEmpty);
  // "Plates" comes after the absent name, so the old plates have not been emptied.
  EXPECT_EQ(At(*book, "D21").text, "stale plate");
  EXPECT_EQ(book->PictureCount("Barcode"), 1);

  // Clear makes the ticket new again, the failure's message included.
  ASSERT_EQ(CallMethod(ticket.Get(), "Clear"), S_OK);
  for (const char* p : {"Message", "FilePath", "BatchBarcode", "Notes", "PlateFormat"})
    EXPECT_EQ(Get(ticket, p), "") << p;
  for (const char* p : {"NumTips", "NumPlates", "RowSpacing"}) EXPECT_EQ(Get(ticket, p), "0") << p;
  const auto full = MakeTemplate(ArrayTemplate(), "array-full.xlsx");
  // Clear took the file path away as well, so the ticket needs one again before it can print.
  Put(ticket, "FilePath", full.string());
  Put(ticket, "BatchBarcode", "B2");
  ASSERT_TRUE(PrintToExcel(ticket));
  // The failed print left the first line in the log, so this workbook is the second.
  auto cleared = Read(launches_.Files(2).at(1));
  EXPECT_EQ(At(*cleared, "D20").kind, CellValue::kEmpty) << "no plates after Clear";
  EXPECT_EQ(At(*cleared, "B5").number, 0);

  Variant printed;
  EXPECT_EQ(CallMethod(ticket.Get(), "PrintForm", {}, &printed), S_OK);
  // The type is checked as well, so that a call giving back no value at all does not pass for
  // False.
  EXPECT_EQ(printed.Type(), VT_BOOL);
  EXPECT_FALSE(printed.ToBool());
}

// The templates the installation ships, made by the project's script, are
// filled by the tickets as the tickets name them.
TEST_F(Tickets, TheInstallationsOwnTemplatesAreFilledByEveryTicket) {
  const auto folder = platform::TempDirectory() / "installed-templates";
  // The script keeps files it finds, so templates left from an earlier run would be tested in
  // place of new ones.
  std::filesystem::remove_all(folder);
  std::string output;
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"python3", (arrabel::testing::SourceDir() / "scripts" / "ticket-templates").string(), folder.string()},
                &output),
            0)
      << output;

  auto array = ArrayTicket(folder / "ArrayJobTicket.xls", 3);
  ASSERT_TRUE(PrintToExcel(array)) << Get(array, "Message");
  auto book = Read(launches_.Files(1).at(0));
  ASSERT_TRUE(book);
  const std::pair<const char*, const char*> kArrayTexts[] = {
      {"BatchBarcode", "B00042"}, {"Design", "Human 10k"}, {"PlateSetName", "Set A"}, {"Notes", "line one"}};
  // The script decides where things lie on the sheet, so the cells are looked up by their defined
  // names and not by address.
  for (const auto& [name, text] : kArrayTexts) {
    auto range = book->NamedRange(name);
    ASSERT_TRUE(range) << name;
    EXPECT_EQ(book->Cell(range->front()).text, text) << name;
  }
  auto plates = book->NamedRange("Plates");
  ASSERT_TRUE(plates);
  EXPECT_EQ(plates->size(), 100u);
  EXPECT_EQ(book->Cell((*plates)[2]).text, "PL3");
  auto numbers = book->NamedRange("PlateNumeration");
  ASSERT_TRUE(numbers);
  EXPECT_EQ(book->Cell((*numbers)[2]).number, 3);

  // The array ticket's workbook is already in the log; each hybridization ticket adds one line,
  // and at(launched - 1) is the newest.
  int launched = 1;
  for (const char* name : {"HybTicket.xls", "QCHybTicket.xls"}) {
    SCOPED_TRACE(name);
    auto hyb = Create(kHybJobTicketProgId);
    Put(hyb, "KIVBarcode", "K000123");
    Put(hyb, "CustomerName", "Acme");
    Put(hyb, "SatelliteName", "North");
    Put(hyb, "FilePath", (folder / name).string());
    ASSERT_TRUE(PrintToExcel(hyb)) << Get(hyb, "Message");
    ++launched;
    auto filled = Read(launches_.Files(launched).at(launched - 1));
    ASSERT_TRUE(filled);
    // Unlike the layout made by HybTemplate, these templates do have a range "Satellite", so here
    // the satellite's name must arrive.
    for (const auto& [range, text] : {std::pair{"KIVBarcode", "K000123"}, {"Customer", "Acme"}, {"Satellite", "North"}}) {
      auto cells = filled->NamedRange(range);
      ASSERT_TRUE(cells) << range;
      EXPECT_EQ(filled->Cell(cells->front()).text, text) << range;
    }
  }
  // A second run keeps what is there.
  std::filesystem::resize_file(folder / "HybTicket.xls", 3);
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"python3", (arrabel::testing::SourceDir() / "scripts" / "ticket-templates").string(), folder.string()},
                &output),
            0);
  // The three bytes serve as a mark: a template written anew would be far larger.
  EXPECT_EQ(std::filesystem::file_size(folder / "HybTicket.xls"), 3u);
}

TEST_F(Tickets, FailuresAnswerFalseWithTheirMessage) {
  const auto arrayTempl = MakeTemplate(ArrayTemplate(), "array.xlsx");
  const auto notAWorkbook = platform::TempDirectory() / "notes.xlsx";
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before a ticket looks at it.
  std::ofstream(notAWorkbook) << "just text";
  // The first cases fail before a template is opened, the next ones on opening it, and the last
  // two with a good template when the barcode is drawn. Each kind has its own message, and the two
  // tickets word a template that cannot be opened differently.
  const struct {
    const char* progId;
    std::string filePath;
    const char* barcode;
    std::string message;
  } kCases[] = {
      {kArrayJobTicketProgId, "", "B1", "File path not set."},
      {kHybJobTicketProgId, "", "B1", "File path not set."},
      // A template that cannot be read names the file looked for.
      {kArrayJobTicketProgId, "/no/such/template.xlsx", "B1",
       "Unable to access Excel application or file.\nTemplate file: /no/such/template.xlsx"},
      {kArrayJobTicketProgId, notAWorkbook.string(), "B1",
       "Unable to access Excel application or file.\nTemplate file: " + notAWorkbook.string()},
      {kHybJobTicketProgId, "/no/such/template.xlsx", "B1",
       "Unable to access the LibreOffice Calc workbook template\nTemplate file: /no/such/template.xlsx"},
      // Code 128 draws Latin-1 texts only, and needs one.
      {kArrayJobTicketProgId, arrayTempl.string(), "\xE6\x89\xB9", "Unable to write barcode."},
      {kArrayJobTicketProgId, arrayTempl.string(), "", "Unable to write barcode."},
  };
  for (const auto& c : kCases) {
    auto ticket = Create(c.progId);
    Put(ticket, "FilePath", c.filePath);
    // The two tickets keep the barcode under different names. One side is made a std::string so
    // that the texts are compared and not two pointers.
    Put(ticket, c.progId == std::string(kHybJobTicketProgId) ? "BatchID" : "BatchBarcode", c.barcode);
    // Called without hr, so these failures must answer S_OK; the result and Message are what tells
    // the caller.
    EXPECT_FALSE(PrintToExcel(ticket)) << c.message;
    EXPECT_EQ(Get(ticket, "Message"), c.message) << c.filePath;
  }
  // A count of 0 returns at once with what the log holds at this moment.
  EXPECT_TRUE(launches_.Files(0).empty()) << "nothing is opened after a failure";
}

TEST_F(Tickets, AWorkbookThatCannotBeSavedOrOpenedIsAFailure) {
  const auto templ = MakeTemplate(HybTemplate(), "hyb.xlsx");
  auto ticket = Create(kHybJobTicketProgId);
  Put(ticket, "FilePath", templ.string());
  // The workbooks' folder taken by a file.
  const auto folder = platform::ArrabelRoot() / kWorkbookFolder;
  // The folder has to go first, as a file cannot take the name of an existing directory. With the
  // file there, the folder can neither be made nor written into.
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "in the way";
  EXPECT_FALSE(PrintToExcel(ticket));
  EXPECT_TRUE(Get(ticket, "Message").starts_with("Unable to save the filled workbook")) << Get(ticket, "Message");
  // Clears the way for the second half: the same ticket now gets past saving and fails at the
  // opener.
  std::filesystem::remove(folder);

  // Replaces the script set by the fixture, whose destructor removes the variable afterwards.
  setenv("ARRABEL_DESKTOP_OPENER", "/no/such/opener", 1);
  EXPECT_FALSE(PrintToExcel(ticket));
  EXPECT_TRUE(Get(ticket, "Message").starts_with("Unable to open ")) << Get(ticket, "Message");
}

// A small template whose parts inflate to more than a template holds is
// refused before any part is read.
TEST_F(Tickets, ATemplateThatInflatesPastItsBoundIsRefused) {
  const auto templ = MakeTemplate(HybTemplate(), "inflating.xlsx");
  {
    int code = 0;
    zip_t* zip = zip_open(templ.c_str(), 0, &code);
    ASSERT_TRUE(zip);
    // Ten parts of 8 MiB inflate to 80 MiB but deflate to very little, being zeros. The one buffer
    // serves all ten sources and has to live until zip_close, when libzip reads it.
    const std::string zeros(8u << 20, '\0');
    for (int i = 0; i < 10; ++i) {
      zip_source_t* src = zip_source_buffer(zip, zeros.data(), zeros.size(), 0);
      ASSERT_TRUE(src);
      ASSERT_GE(zip_file_add(zip, ("xl/media/filler" + std::to_string(i) + ".bin").c_str(), src, 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
  }
  // Shows that the size on disk gives no hint: the refusal has to come from the inflated sizes.
  EXPECT_LT(std::filesystem::file_size(templ), 1u << 20);
  std::string error;
  EXPECT_FALSE(Workbook::Open(templ.string(), &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// A template whose workbook names a styles part it lacks, or one that is no
// XML, still takes a date: the day number goes in with the cell's own style,
// the rest of the workbook as it was.
TEST_F(Tickets, ADateGoesInWhereTheStylesPartIsMissingOrUnreadable) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "unreadable");
    // The template is made anew in each round, since the round before changed its styles part.
    const auto templ = MakeTemplate(HybTemplate(), "styles.xlsx");
    // A start tag that does not end, which no XML parser accepts.
    static const std::string kNotXml = "<styleSheet";
    {
      int code = 0;
      zip_t* zip = zip_open(templ.c_str(), 0, &code);
      ASSERT_TRUE(zip);
      const zip_int64_t index = zip_name_locate(zip, "xl/styles.xml", 0);
      ASSERT_GE(index, 0);
      // Deleting the entry leaves the content types and the workbook's relationships as they were,
      // so both still name the part.
      if (missing) {
        ASSERT_EQ(zip_delete(zip, static_cast<zip_uint64_t>(index)), 0);
      } else {
        zip_source_t* src = zip_source_buffer(zip, kNotXml.data(), kNotXml.size(), 0);
        ASSERT_TRUE(src);
        ASSERT_EQ(zip_file_replace(zip, static_cast<zip_uint64_t>(index), src, 0), 0);
      }
      ASSERT_EQ(zip_close(zip), 0);
    }
    std::string error;
    auto book = Workbook::Open(templ.string(), &error);
    ASSERT_TRUE(book) << error;
    // Row 5, column 2 is B5. The fraction is a quarter of a day, six in the morning, and 0.25 is
    // exact in binary, so rounding does not blur the comparison.
    book->SetDate({5, 2}, 46000.25);
    const auto filled = templ.parent_path() / "styles-filled.xlsx";
    ASSERT_TRUE(book->Save(filled.string(), &error)) << error;
    // Opened again from the file, so that the checks look at what was saved and not at what book
    // holds in memory.
    auto again = Workbook::Open(filled.string(), &error);
    ASSERT_TRUE(again) << error;
    const CellValue cell = again->Cell({5, 2});
    // The date flag is left unchecked: without readable styles there may be no format that would
    // show the number as a date.
    EXPECT_EQ(cell.kind, CellValue::kNumber);
    EXPECT_DOUBLE_EQ(cell.number, 46000.25);
    EXPECT_EQ(again->FirstSheetName(), book->FirstSheetName());
  }
}

// Each entry of a package by name: its CRC and inflated size.
std::map<std::string, std::pair<zip_uint32_t, zip_uint64_t>> Entries(const std::filesystem::path& path) {
  // Both values come from the archive's directory, so nothing is inflated here. The CRC is that of
  // the uncompressed data; with the size it tells whether a part's content is the same, however it
  // was compressed.
  std::map<std::string, std::pair<zip_uint32_t, zip_uint64_t>> out;
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  EXPECT_TRUE(zip) << path;
  if (!zip) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip, i, 0, &st) == 0) out[st.name] = {st.crc, st.size};
  }
  // Closes the archive without writing anything back to it.
  zip_discard(zip);
  return out;
}

// The process's peak resident size in KiB, and setting it back to what is
// resident now (where the kernel allows), so that a later peak is measured.
long PeakKiB() {
  // The kernel gives the figure in kB after the label, whose length is 6; atol skips the blanks in
  // between. Where the file or the line does not exist the answer is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
// Writing 5 to this file makes Linux lower the recorded peak to the present size. Where that is
// not possible the old peak stays, and a later difference shows just the growth beyond it.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A large part the tickets never read is copied from the template as it
// is stored, never inflated; saving onto the template itself, twice, keeps
// every part.
TEST_F(Tickets, PartsNeverReadAreCopiedAsStoredAlsoOntoTheTemplateItself) {
  const auto templ = MakeTemplate(HybTemplate(), "unread.xlsx");
  // 48 MiB, large enough to stand out in the process's memory, yet below the bound that the 80 MiB
  // of the inflating template exceed.
  constexpr std::size_t kLarge = 48u << 20;
  {
    int code = 0;
    zip_t* zip = zip_open(templ.c_str(), 0, &code);
    ASSERT_TRUE(zip);
    // Must live until zip_close has read it, and is gone with the block, before the base of the
    // measurement is taken.
    std::string zeros(kLarge, '\0');
    zip_source_t* src = zip_source_buffer(zip, zeros.data(), zeros.size(), 0);
    ASSERT_TRUE(src);
    ASSERT_GE(zip_file_add(zip, "xl/media/archive.bin", src, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
  }
  // Taken before the first save, because the template is itself overwritten further down.
  const auto before = Entries(templ);
  const auto copy = templ.parent_path() / "unread-copy.xlsx";
  std::filesystem::remove(copy);

  ResetPeak();
  const long base = PeakKiB();
  {
    std::unique_ptr<Workbook> book = Read(templ.string());
    ASSERT_TRUE(book);
    book->SetText(*ParseCellRef("B2"), "K0001");
    std::string error;
    // One open workbook is saved three times: to a copy, then twice onto the file it was read
    // from. The last save has to find the unread parts although their file has been replaced in
    // the meantime.
    for (const auto& target : {copy, templ, templ}) EXPECT_TRUE(book->Save(target.string(), &error)) << error;
  }
  // A third of the part, 16,384 KiB. Inflating it even once would add about 49,152 KiB to the
  // peak.
  EXPECT_LT(PeakKiB() - base, static_cast<long>(kLarge / 1024 / 3)) << "the unread part was inflated";

  for (const auto& saved : {copy, templ}) {
    SCOPED_TRACE(saved.filename().string());
    const auto after = Entries(saved);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, entry] : before) {
      ASSERT_TRUE(after.count(name)) << name;
      // Writing B2 changes the first sheet's part and no other; the sheet was not renamed, so even
      // the workbook part must keep its CRC.
      if (name != "xl/worksheets/sheet1.xml") {
        EXPECT_EQ(after.at(name), entry) << name;
      }
    }
    EXPECT_EQ(after.at("xl/media/archive.bin").second, kLarge);
    auto book = Read(saved.string());
    ASSERT_TRUE(book);
    EXPECT_EQ(At(*book, "B2").text, "K0001");
    EXPECT_EQ(At(*book, "A2").text, "KIVBarcode");
  }
}

TEST_F(Tickets, TwoTicketsOnOneThreadEachWriteTheirOwnTemplate) {
  const auto arrayTempl = MakeTemplate(ArrayTemplate(), "array.xlsx");
  const auto hybTempl = MakeTemplate(HybTemplate(), "hyb.xlsx");
  auto array = ArrayTicket(arrayTempl, 2);
  ASSERT_TRUE(PrintToExcel(array));
  // Each opener records its file when it runs: one at a time, so that the
  // record keeps the tickets' order.
  ASSERT_EQ(launches_.Files(1).size(), 1u);
  auto hyb = Create(kHybJobTicketProgId);
  Put(hyb, "KIVBarcode", "K9");
  Put(hyb, "FilePath", hybTempl.string());
  ASSERT_TRUE(PrintToExcel(hyb));
  ASSERT_EQ(launches_.Files(2).size(), 2u);
  // A second array ticket while the first workbook is still open.
  auto again = ArrayTicket(arrayTempl, 1);
  // Takes the place of the B00042 set by ArrayTicket, so that the third workbook can be told from
  // the first.
  Put(again, "BatchBarcode", "B00043");
  ASSERT_TRUE(PrintToExcel(again));

  auto files = launches_.Files(3);
  ASSERT_EQ(files.size(), 3u);
  // Two prints from the same template must not share a file, or the second would overwrite a
  // workbook that may still be open.
  EXPECT_NE(files[0], files[2]);
  auto first = Read(files[0]), second = Read(files[1]), third = Read(files[2]);
  EXPECT_EQ(first->FirstSheetName(), "Array");
  EXPECT_EQ(At(*first, "B2").text, "B00042");
  EXPECT_EQ(At(*first, "E20").text, "PL2");
  EXPECT_EQ(second->FirstSheetName(), "K9");
  EXPECT_EQ(second->PictureCount("Barcode"), 0) << "the hybridization template has no picture";
  EXPECT_FALSE(second->NamedRange("Plates"));
  EXPECT_EQ(At(*third, "B2").text, "B00043");
  // The third ticket has a single plate; a second one here would have come over from the first
  // ticket.
  EXPECT_EQ(At(*third, "E20").kind, CellValue::kEmpty);
  EXPECT_EQ(first->PictureCount("Barcode"), 1);
}

TEST_F(Tickets, ProbeTicketAndPlaceholdersAnswerTheirMembers) {
  auto probe = Create(kProbeJobTicketProgId);
  Put(probe, "Message", "kept");
  EXPECT_EQ(Get(probe, "Message"), "kept");
  // Add takes five values, and a call with fewer is refused.
  EXPECT_EQ(CallMethod(probe.Get(), "Add", {Variant("a"), Variant("b")}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(CallMethod(probe.Get(), "Add", {Variant("a"), Variant("b"), Variant("c"), Variant("d"), Variant("e")}),
            S_OK);
  EXPECT_EQ(CallMethod(probe.Get(), "Clear"), S_OK);
  EXPECT_EQ(CallMethod(Create(kPrinterProgId).Get(), "showPrintDialog"), S_OK);
  EXPECT_EQ(CallMethod(Create(kInvoiceProgId).Get(), "PrintForm"), S_OK);
  auto array = Create(kArrayJobTicketProgId);
  // 40000 is past 32767, the largest 16-bit integer; the ticket has to report the overflow and not
  // store a wrapped number.
  EXPECT_EQ(PutProperty(array.Get(), "NumTips", Variant(std::int32_t{40000})), DISP_E_OVERFLOW);
}

}  // namespace
}  // namespace ticketry

namespace ticketry {
namespace {

// The first sheet of a workbook as the spreadsheet program exports it, one
// line a row ("soffice" with a profile of its own in the test folder).
std::vector<std::string> SpreadsheetCsv(const std::string& workbook) {
  const std::filesystem::path dir = platform::TempDirectory() / "converted";
  std::filesystem::create_directories(dir);
  // The profile folder keeps the run apart from an office program already in use, and timeout ends
  // a conversion that hangs after three minutes. In the filter's options 44 and 34 are the codes
  // of the comma and the double quote, and 76 selects UTF-8.
  const std::string command = "timeout 180 soffice --headless --norestore -env:UserInstallation=file://" +
                              (platform::TempDirectory() / "office-profile").string() +
                              " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir '" + dir.string() +
                              "' '" + workbook + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // The converter names its output after the workbook, with the extension changed.
  std::ifstream in(dir / (std::filesystem::path(workbook).stem().string() + ".csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Tickets, TheSpreadsheetProgramOpensFilledWorkbooks) {
  const auto hybTempl = MakeTemplate(HybTemplate(), "hyb.xlsx");
  auto hyb = Create(kHybJobTicketProgId);
  Put(hyb, "KIVBarcode", "K000777");
  Put(hyb, "CustomerName", "Acme, Inc");
  Put(hyb, "HybType", "two colour");
  Put(hyb, "FilePath", hybTempl.string());
  ASSERT_TRUE(PrintToExcel(hyb));
  // The openers run on their own; waiting for the first keeps the record in
  // the tickets' order.
  ASSERT_EQ(launches_.Files(1).size(), 1u);
  const auto arrayTempl = MakeTemplate(ArrayTemplate(), "array.xlsx");
  auto array = ArrayTicket(arrayTempl, 3);
  ASSERT_TRUE(PrintToExcel(array));
  auto files = launches_.Files(2);
  ASSERT_EQ(files.size(), 2u);

  std::vector<std::string> rows = SpreadsheetCsv(files[0]);
  // Line n of the export is row n + 1 of the sheet, as rows counts from 0. The empty first row is
  // exported too, so the first label is in rows[1] and "HybType" of row 13 in rows[12].
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[1], "KIVBarcode,K000777");
  // A value with a comma comes back between double quotes.
  EXPECT_EQ(rows[5], "Customer,\"Acme, Inc\"");
  EXPECT_EQ(rows[12], "HybType,two colour");
  // The date is shown as a date, not as a day number.
  EXPECT_TRUE(rows[11].starts_with("submitDate,")) << rows[11];
  // A day number has no slash, so one in the line shows that a date format was applied.
  EXPECT_NE(rows[11].find('/'), std::string::npos) << rows[11];

  rows = SpreadsheetCsv(files[1]);
  // The emptied second row of plates is the end of the sheet.
  ASSERT_EQ(rows.size(), 20u);
  // Lines are padded with commas up to the last used column, so just their beginning is compared.
  EXPECT_TRUE(rows[1].starts_with("BatchBarcode,B00042,")) << rows[1];
  EXPECT_TRUE(rows[4].starts_with("NumArrays,48,")) << rows[4];
  EXPECT_EQ(rows[19], ",,,PL1,PL2,PL3,,,1,2,3") << rows[19];
}

}  // namespace
}  // namespace ticketry
