// The plate report over the print engine and the print items. The report
// holds one database connection for its plates' element queries. Wells are
// matched to the query's elements by well id, so an element that is
// missing leaves only its own well empty. A plate taller than the rest of
// the body goes on on the next page (the engine's page-full event), and
// pages before the chosen start page are laid out without drawing, as the
// element printout does.
#include "mainprogram/PlateReport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analysislib/Spotline.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Messages.h"
#include "mainprogram/PlateList.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/PrintItems.h"
#include "mainprogram/PrintReports.h"
#include "mainprogram/ReportFormat.h"
#include "mainprogram/SlideData.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

constexpr float kDefaultPictureSize = 0.19f;

// One row of the element query. The well id is on the scale of WellIdOf(), and the location counts
// from 1.
struct WellElement {
  int wellId = 0;
  long location = 0;
};

// State of the running printout, shared because the print routines get only a string to fill and
// must find the current plate, row letter, well and page here. The page loops set these before
// they emit the table that asks for them.
struct PlateReportState {
  PlateReportRecord record;
  float w = kDefaultPictureSize;
  int parSession = 0;
  PrintPageState page;
  // Where the current set of sheets began, so that a sheet for a later group can start from the
  // same plate.
  std::string plateBookmark;
  int pageCounter = 1;
  std::string rowLetter = "A";
  WellPosition well;
  clsPlateList plates;
  ReportTable banner, slideTitle, database, dates, description, probes;
  ReportTable plateTitle, columnNumbers, wellRow;
  ReportTable wellPairNote, colourScale, ticks, exponents, scaleLabels, footerLine;
  bool drawing = true;
  bool connected = false;
  bool queryOpen = false;
  // The element read ahead for a later well.
  std::optional<WellElement> pending;
  bool noMoreElements = false;
};

PlateReportRecord stored;
int falseColor = 0;
PlateReportState report;

// Grouping, the test for further sheets and the final clearing go through this list, so a new
// table has to be added here too.
std::vector<ReportTable*> AllTables() {
  PlateReportState& r = report;
  return {&r.banner,      &r.slideTitle, &r.database,      &r.dates,       &r.description,
          &r.probes,      &r.plateTitle, &r.columnNumbers, &r.wellRow,     &r.wellPairNote,
          &r.colourScale, &r.ticks,      &r.exponents,     &r.scaleLabels, &r.footerLine};
}

void Emit(const ReportTable& t, int group, int lineFeed) {
  EmitReportGroup(t, group, lineFeed, report.drawing);
}

// Sets font and row height for the table's current group. It has to run again once another table
// has been prepared in between.
void Prepare(const ReportTable& t, float rowHeight, int fontKind, float points) {
  PrepareItemGroup(t.items, t.groups, report.page.group, rowHeight, fontKind, points);
}

// --- Tables ---

void BuildHeaderTables() {
  const PlateReportRecord& r = report.record;
  const float p = GetPrintableWidth();
  report.banner.items = {ReportItem(p, 0, 149, kItemCallbackPicture, "3")};
  report.slideTitle.items = {ReportItem(p, 0, 42, kItemText, r.slideBarcode)};
  BuildTitleItems(report.database.items);
  std::string fab, hyb, scan, analyze, ship;
  GetKivProcessDates(r.slideId, fab, hyb, scan, analyze, ship);
  report.dates.items = {ReportItem(1.25f, 0, 138, kItemText, "Fab: " + fab),
                        ReportItem(1.25f, 0, 138, kItemText, "Hyb: " + hyb),
                        ReportItem(1.25f, 0, 138, kItemText, "Scan: " + scan),
                        ReportItem(1.25f, 0, 138, kItemText, "Analyze: " + analyze),
                        ReportItem(1.25f, 0, 138, kItemText, "Ready: " + ship),
                        ReportItem(0, 0, 138, kItemText, "")};
  report.description.items = {ReportItem(p, 0, 138, kItemText, "KIV Notes: " + r.description)};
  const std::string probe1 = r.probe1Name + " (" + r.probe1Barcode + ")";
  const std::string probe2 = r.probe2Name + " (" + r.probe2Barcode + ")";
  // Plate pairs put each probe above its own grid: 0.375 + 3 + 0.25 = 3.625 inches to the second
  // label, which is where BuildPlateTables() starts the right grid's row letters. Well pairs share
  // one grid, so one line names both probes.
  if (r.layout == 0)
    report.probes.items = {ReportItem(0.375f, 0, 138, kItemText, r.probe1Label + ": "),
                           ReportItem(3, 0, 138, kItemText, probe1), ReportItem(0.25f, 0, 138, kItemText, ""),
                           ReportItem(0.375f, 0, 138, kItemText, r.probe2Label + ": "),
                           ReportItem(3, 0, 138, kItemText, probe2)};
  else
    report.probes.items = {
        ReportItem(p, 0, 138, kItemText, r.probe1Label + ": " + probe1 + "," + "  " + r.probe2Label + ": " + probe2)};
}

void BuildPlateTables() {
  const float w = report.w, p = GetPrintableWidth();
  // Space between well pairs: 0.09 at a picture size of 0.19. Sizes may go up to about 0.292,
  // where the difference is negative, hence the floor of zero.
  const float g = std::max(0.0f, 0.28f - w);
  report.plateTitle.items = {ReportItem(p, 0, 138, kItemCallbackText, "4")};
  std::vector<PrintItem>& numbers = report.columnNumbers.items;
  std::vector<PrintItem>& row = report.wellRow.items;
  numbers.clear();
  row.clear();
  numbers.push_back(ReportItem(0.125f, 0, 140, kItemText, ""));
  row.push_back(ReportItem(0.125f, 0, 82, kItemCallbackText, "6"));
  if (report.record.layout == 0) {
    for (int c = 1; c <= 12; ++c) numbers.push_back(ReportItem(w, 0, 140, kItemText, std::to_string(c)));
    // The spacer absorbs the picture size, so the right grid keeps its place: at 0.19 it is 0.06 *
    // 12 + 0.625 = 1.345, and 0.125 + 12 * 0.19 + 1.345 = 3.75. The spacer in the well row is
    // 0.125 shorter because a second row letter of that width follows it.
    numbers.push_back(ReportItem((0.25f - w) * 12 + 0.625f, 0, 140, kItemText, ""));
    for (int c = 1; c <= 12; ++c) numbers.push_back(ReportItem(w, 0, 140, kItemText, std::to_string(c)));
    // The 5 is the number GetWellPictures() is installed under, and 1 or 2 tells the left picture
    // from the right. The last number is the distance in items to the partner: a letter, twelve
    // pictures, a spacer and a letter come before the right pictures, so item 1 pairs with item
    // 15. Adding or removing items in between changes it; in the well-pair layout the partners are
    // neighbours and it is 1.
    for (int c = 1; c <= 12; ++c) row.push_back(ReportItem(w, 0.025f, 84, kItemPicturePair, "5;1;14"));
    row.push_back(ReportItem((0.25f - w) * 12 + 0.5f, 0, 84, kItemText, ""));
    row.push_back(ReportItem(0.125f, 0, 82, kItemCallbackText, "6"));
    for (int c = 1; c <= 12; ++c) row.push_back(ReportItem(w, 0.025f, 84, kItemPicturePair, "5;2;14"));
  } else {
    for (int c = 1; c <= 12; ++c) {
      numbers.push_back(ReportItem(2 * w, 0, 140, kItemText, std::to_string(c)));
      if (c < 12) numbers.push_back(ReportItem(g, 0, 140, kItemText, ""));
      row.push_back(ReportItem(w, 0.025f, 84, kItemPicturePair, "5;1;1"));
      row.push_back(ReportItem(w, 0.025f, 84, kItemPicturePair, "5;2;1"));
      if (c < 12) row.push_back(ReportItem(g, 0, 84, kItemText, ""));
    }
  }
}

void BuildFooterTables() {
  const PlateReportRecord& r = report.record;
  const float p = GetPrintableWidth();
  const float c = p / static_cast<float>(GetColorLevelCount());
  report.wellPairNote.items.clear();
  if (r.layout != 0)
    report.wellPairNote.items = {ReportItem(0.125f, 0, 138, kItemText, ""),
                                 ReportItem(p - 0.125f, 0, 138, kItemText,
                                            "Well pairs depicted with " + r.probe1Label + " on the left" + " and " +
                                                r.probe2Label + " on the right.")};
  std::vector<PrintItem>& scale = report.colourScale.items;
  scale = {ReportItem(0, 0, 146, kItemText, "")};
  for (int k = 1; k <= 16; ++k) {
    const int format = k == 1 ? 3474 : k == 16 ? 3730 : 3218;
    scale.push_back(ReportItem(c, 0, format, kItemColour, std::to_string(PrintPaletteColour(k - 1))));
  }
  std::vector<PrintItem>& ticks = report.ticks.items;
  ticks = {ReportItem(0, 0, 146, kItemText, ""), ReportItem(c, 0, 146, kItemText, "")};
  for (int k = 2; k <= 16; ++k) ticks.push_back(ReportItem(c, 0, 402, kItemText, ""));
  std::vector<PrintItem>& exponents = report.exponents.items;
  // The half cell in front centres cell k on the boundary after colour k: with c = 0.5 the first
  // scale label spans 0.25 to 0.75, around 0.5. The exponents are shifted a further 0.09375 so
  // that they stand to the right of the labels' numbers.
  exponents = {ReportItem(c / 2 + 0.09375f, 0, 138, kItemText, "")};
  for (int k = 1; k <= 14; ++k) exponents.push_back(ReportItem(c, 0, 140, kItemText, std::to_string(k)));
  exponents.push_back(ReportItem(0, 0, 140, kItemText, ""));
  std::vector<PrintItem>& labels = report.scaleLabels.items;
  labels = {ReportItem(c / 2, 0, 138, kItemText, "")};
  for (int k = 1; k <= 14; ++k)
    labels.push_back(ReportItem(c, 0, 140, kItemText, std::to_string(ScaleLabelOffset() + 2)));
  labels.push_back(ReportItem(c, 0, 140, kItemText, "100%"));
  report.footerLine.items = {ReportItem(p / 2, 0, 138, kItemText, LongTitle() + " --  " + FormatToday()),
                             ReportItem(p / 2, 0, 137, kItemCallbackText, "7")};
}

// The items take their widths and texts from report.w and report.record, so both must be set
// before. Grouping comes last because it works on the finished item lists.
void BuildTables() {
  SetItemWidthScale(1);
  BuildHeaderTables();
  BuildPlateTables();
  BuildFooterTables();
  for (ReportTable* t : AllTables()) GroupPrintItems(t->items, t->groups);
}

// A further sheet over the same plates while some table has another group
// to print: tables wider than the page go on on further sheets.
bool HasFurtherGroup(int group) {
  for (const ReportTable* t : AllTables())
    if (t->groups.count > group) return true;
  return false;
}

// --- Pages ---

void PrintHeader() {
  SelectPrintRegion(kRegionBody);
  Prepare(report.banner, 0.5625f, kFontTimes, 14);
  Emit(report.banner, report.page.group, 0);
  Prepare(report.slideTitle, 0, kFontTimes, 14);
  Emit(report.slideTitle, report.page.group, 0);
  Prepare(report.database, 0.5625f, kFontTimes, 14);
  PrintLineFeed(GetFontDescentInches());
  Emit(report.database, report.page.group, kFeedLine);
  Prepare(report.dates, 0, kFontTimes, 10);
  PrintLineFeed(0.25f);
  Emit(report.dates, report.page.group, kFeedLine);
  Prepare(report.description, 0, kFontTimes, 10);
  Emit(report.description, report.page.group, kFeedLine);
  Prepare(report.probes, 0, kFontCourierBold, 10);
  PrintLineFeed(0.5f);
  Emit(report.probes, report.page.group, kFeedLine);
  // An undrawn page must move down here as well, because the height left over decides in
  // PlateFits() where the page ends.
  if (report.drawing)
    PrintRule();
  else
    PrintLineFeed(0.333333f);
}

void PrintFooter() {
  if (!report.drawing) return;  // the footer region moves nothing in the body
  SelectPrintRegion(kRegionFooter);
  if (report.record.layout != 0) {
    Prepare(report.wellPairNote, 0, kFontCourier, 10);
    Emit(report.wellPairNote, report.page.group, kFeedLine);
  }
  Prepare(report.colourScale, 0.1875f, kFontTimes, 10);
  Emit(report.colourScale, report.page.group, kFeedLine);
  Prepare(report.ticks, 0.09f, kFontTimes, 10);
  Emit(report.ticks, report.page.group, kFeedLine);
  Prepare(report.exponents, 0, kFontTimes, 7);
  Emit(report.exponents, report.page.group, kFeedQuarter);
  Prepare(report.scaleLabels, 0, kFontTimes, 10);
  Emit(report.scaleLabels, report.page.group, kFeedLine);
  Prepare(report.footerLine, 0, kFontTimes, 10);
  PrintLineFeed(0.25f);
  Emit(report.footerLine, report.page.group, kFeedLine);
  // PrintPlate() emits its rows without choosing a region, so the body must be current again.
  SelectPrintRegion(kRegionBody);
}

// A page's start: its header and footer (no plate position is changed).
void BeginPage() {
  if (report.drawing)
    StartNewPage();
  else
    ResetPrintPositions();
  PrintHeader();
  PrintFooter();
  ReportPageFull() = false;
}

void StartReportPage() {
  // The first sheet of a set notes its starting plate. Sheets for later groups go back to it,
  // since printing the first one moved the list on.
  if (report.page.group == 0)
    report.plateBookmark = report.plates.Bookmark();
  else
    report.plates.SetBookmark(report.plateBookmark);
  BeginPage();
}

// Allows for three text lines and eight rows of pictures; at 0.19 the rows need 1.52 inches. The
// font is chosen first because the line height depends on it. The page loop asks only after
// printing a plate, so a page's first plate is printed whatever its height.
bool PlateFits() {
  SetPrintFont(kFontCourier, 10);
  const float needed = 3 * GetFontLineHeightInches() + 8 * report.w;
  return needed < GetRemainingHeight();
}

void CloseElementQuery() {
  if (!report.queryOpen) return;
  // Cleared before the call, so a failing close is not tried a second time by the cleanup in
  // PrintPlateReport().
  report.queryOpen = false;
  try {
    CloseQuery();
  } catch (...) {
  }
}

void PrintPlate() {
  try {
    Prepare(report.plateTitle, 0, kFontCourier, 10);
    PrintLineFeed(0.5f);
    Emit(report.plateTitle, report.page.group, kFeedLine);
    Prepare(report.columnNumbers, 0, kFontCourier, 10);
    Emit(report.columnNumbers, report.page.group, kFeedLine);
    Prepare(report.wellRow, report.w, kFontCourier, 10);
    // An element read ahead belongs to the previous plate's query and would otherwise be matched
    // to a well of this one.
    report.pending.reset();
    report.noMoreElements = false;
    if (report.drawing) {
      RunQuery(BuildElementLocationSQL(report.plates.PlateID(), report.plates.Index(), report.record.slideId));
      report.queryOpen = true;
    }
    ResetWellPosition(report.well);
    for (char letter = 'A'; letter <= 'H'; ++letter) {
      report.rowLetter = std::string(1, letter);
      Emit(report.wellRow, report.page.group, kFeedLine);
      // After row H the flag is left set, which makes RunPlatePages() end the page instead of
      // adding another plate to it.
      if (ReportPageFull() && letter < 'H') {
        // The engine ended the page: the plate's remaining rows go on the
        // next one, under its own header and footer.
        ++report.page.pageNumber;
        ++report.pageCounter;
        BeginPage();
        Prepare(report.wellRow, report.w, kFontCourier, 10);
      }
    }
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error printing plate: ") + e.what());
  }
  CloseElementQuery();
}

// --- Well pictures ---

int WellIdOf(const WellPosition& p) {
  // Numbers the wells row by row: A1 is 1, B3 is 1 * 12 + 3 = 15 and H12 is 7 * 12 + 12 = 96. The
  // query's well ids are compared with this number.
  return (p.row.empty() ? 0 : p.row[0] - 'A') * 12 + p.column;
}

// The query's element of the current well, reading ahead past elements of
// earlier wells; none when the well has no element.
std::optional<WellElement> ElementOfWell(int wellId) {
  // Relies on ascending well ids from the query. With 15 read ahead, wells 13 and 14 get nothing
  // and 15 stays pending; a second element for 15 would be dropped at well 16 as an earlier one.
  while (!report.noMoreElements && (!report.pending || report.pending->wellId < wellId)) {
    if (!FetchNextRecord()) {
      report.noMoreElements = true;
      report.pending.reset();
      break;
    }
    report.pending = WellElement{static_cast<int>(GetIntegerField(1).value_or(0)), GetLongField(2).value_or(0)};
  }
  if (report.pending && report.pending->wellId == wellId) {
    WellElement e = *report.pending;
    report.pending.reset();
    return e;
  }
  return std::nullopt;
}

// Serves the picture items of the well row. The item with the odd number does the work for both
// pictures of a well; it answers -1 after a reported problem, 0 when there is nothing to show, and
// otherwise the distance to its partner item.
int GetWellPictures(std::string&) {
  const auto& args = CallbackArguments();
  const int a = args.size() > 0 ? std::stoi(args[0]) : 0;
  const int b = args.size() > 1 ? std::stoi(args[1]) : 0;
  // Returning before the well is advanced keeps it to one step per pair instead of two.
  if (a % 2 == 0) return -1;  // the partner item printed the pair
  int answer = 0;
  try {
    if (report.queryOpen) {
      const int wellId = WellIdOf(report.well);
      const std::optional<WellElement> element = ElementOfWell(wellId);
      if (!element) {
        // Elements are left but belong to later wells, so the query skipped this one. Once the
        // query is used up, the remaining wells stay empty without a message.
        if (!report.noMoreElements) {
          ShowMessage(
              std::string("Error getting element picture: Unexpected element locations were encountered.  Check") +
              " the *.Pix file for out of order Pixel numbers.");
          answer = -1;
        }
      } else {
        std::string file;
        GetParFileName(report.record.slideBarcode, file);
        int count = 0;
        const int session = spotline::SelectPar(report.parSession, file, &count);
        answer = b;
        if (session == 0) {
          ShowMessage("Error selecting " + file);
          answer = -1;
        }
        // Locations count from 1 and the picture index from 0, so location 1 asks for picture 0.
        if (LoadElementPicturePair(session, static_cast<int>(element->location - 1)) == 0) {
          ShowMessage("Error getting element dib: Element not found in .par file.");
          answer = -1;
        }
      }
    }
    bool wrapped = false;
    // Moves on also when the well has no element or no query is open, so the later wells keep
    // their own ids.
    NextWellPosition(report.well, wrapped);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error getting element picture for plate report: ") + e.what());
    answer = -1;
  }
  return answer;
}

void ClearTables() {
  for (ReportTable* t : AllTables()) ClearPrintItems(t->items, t->groups);
}

float PictureSize() {
  float w = kDefaultPictureSize;
  try {
    const double v = GetPreference(kPrefPlateReportPictureSize).ToDouble();
    if (v > 0) w = static_cast<float>(v);
  } catch (...) {
  }
  // Larger pictures would make the spacers negative and the grids overlap.
  return std::min(w, kMaxWellPictureSize);
}

// Walks the plates page by page. Each turn of the outer loop starts a page and fills it with
// plates while they fit; page.group tells which group of the tables' items it shows. Group 0
// begins a new set of plates, and a later group starts again from that set's first plate. An empty
// list prints no page.
void RunPlatePages() {
  const int from = PageFrom(), to = PageTo();
  report.pageCounter = 1;
  report.page.pageNumber = 1;
  report.page.group = 0;
  if (report.plates.EndOfList()) return;
  for (;;) {
    // With a first page of 3, pages 1 and 2 are only laid out, which is how the list reaches the
    // plate that page 3 starts with.
    report.drawing = report.pageCounter >= from;
    StartReportPage();
    do {
      if (report.drawing)
        if (PrintStatusWindow* status = GetPrintStatus())
          status->SetPrintStatus("Page " + std::to_string(report.page.pageNumber) + ", Plate " +
                                 std::to_string(std::stoi(report.plates.Bookmark()) + 1));
      PrintPlate();
      report.plates.MoveNext();
      // A page that the engine ended under a tall plate takes no more.
    } while (!PrintCanceled() && !report.plates.EndOfList() && !ReportPageFull() && PlateFits() && PrintJobOK());
    ++report.page.pageNumber;
    EndCurrentPage();
    ++report.page.group;
    if (HasFurtherGroup(report.page.group) && !report.plates.EndOfList() && PrintJobOK() && !PrintCanceled()) {
      ++report.pageCounter;
      continue;
    }
    report.page.group = 0;
    ++report.pageCounter;
    // An end of 0 sets no limit. With an end of 2, the loop stops here once the counter stands at
    // 3.
    if (to > 0 && report.pageCounter > to) break;
    if (report.plates.EndOfList() || !PrintJobOK() || PrintCanceled()) break;
  }
}

}  // namespace

PlateReportRecord& StoredPlateReport() {
  return stored;
}

int PlateReportFalseColor() {
  return falseColor;
}

// BuildFooterTables() divides the width by this but has its 16 colours and 14 numbered labels
// written out, so they must change together.
int GetColorLevelCount() {
  return 16;
}

std::int32_t LoadPlateReportInfo() {
  constexpr size_t kText = 255;
  std::int32_t slideId = 0, probe1Id = 0, probe2Id = 0;
  std::vector<char> barcode(kText + 1), p1Barcode(kText + 1), p2Barcode(kText + 1), p1Name(kText + 1),
      p2Name(kText + 1), date(kText + 1), description(kText + 1);
  if (!image_calls::GetPlateReportInfo(&slideId, barcode.data(), &probe1Id, &probe2Id, p1Barcode.data(),
                                       p2Barcode.data(), p1Name.data(), p2Name.data(), date.data(), description.data()))
    return 0;
  auto text = [](const std::vector<char>& b) {
    return TrimNullString(std::string(b.data(), strnlen(b.data(), kText)));
  };
  // Starts from the defaults, so the layout goes back to 0 and the probe labels to CY3 and CY5.
  stored = PlateReportRecord{};
  stored.slideId = slideId;
  stored.slideBarcode = text(barcode);
  stored.probe1Barcode = text(p1Barcode);
  stored.probe2Barcode = text(p2Barcode);
  stored.probe1Name = text(p1Name);
  stored.probe2Name = text(p2Name);
  stored.completionDate = text(date);
  stored.description = text(description);
  SetMessageSuppression(true);
  falseColor = 1;
  return 1;
}

std::int32_t SetFalseColor(std::int32_t checkState) {
  falseColor = checkState == 1 ? 1 : 0;
  return 0;
}

// The check state becomes the layout, so any value but 0 prints well pairs.
std::int32_t OnPrintPlateReport(std::int32_t checkState) {
  stored.layout = checkState;
  PrintPlateReportJob(0, falseColor, &stored);
  return 0;
}

// Prints from a copy of the record. The order matters: the picture size must be known before the
// tables are built, and the tables and the plate list must be ready before the pages run. A
// failure, such as a null record, is shown and leads on to the cleanup, which closes the query,
// database and session only if they were opened.
void PrintPlateReport(const PlateReportRecord* record) {
  HourglassOn();
  report.parSession = 0;
  // Repeated well messages are shown once while the printout runs.
  SetMessageSuppression(true);
  try {
    if (!record) throw std::runtime_error("No plate report was opened.");
    report.record = *record;
    report.w = PictureSize();
    report.parSession = spotline::OpenParSession();
    if (report.parSession == 0) throw ArrabelError(-45, "Error accessing image file.");
    InitPrintLayout(report.page, 0.5f, 1.125f, 0.875f, 0.5f);
    BuildTables();
    report.plates.CreatePlateList(report.record.slideId);
    StartPrintJob(report.record.slideBarcode);
    SetPrintNotifyEvent(kNotifyBodyFull, 2);
    if (PrintJobOK()) {
      OpenDatabase(2);
      report.connected = true;
      RunPlatePages();
    }
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error printing plate report: ") + e.what());
  }
  report.drawing = true;
  CloseElementQuery();
  if (report.connected) {
    report.connected = false;
    try {
      CloseDatabase();
    } catch (...) {
    }
  }
  if (report.parSession) spotline::CloseParSession(report.parSession);
  report.parSession = 0;
  try {
    ClearTables();
    EndPrintJob();
  } catch (...) {
  }
  HourglassOff();
  // Also empties the message history, so the next printout reports the same problem again.
  SetMessageSuppression(false);
}

// Numbers 4 to 7 are the ones named in the items of BuildPlateTables() and BuildFooterTables().
// The routines read the shared state while an item is emitted, so a plate must stay current until
// PrintPlate() is done; MoveNext() comes after it.
void InstallPlateReport() {
  SetPrintRoutine(4, [](std::string& v) {
    v = "Plate: " + report.plates.PlateName() + " (" + report.plates.Barcode() + ")";
    return 1;
  });
  SetPrintRoutine(5, &GetWellPictures);
  SetPrintRoutine(6, [](std::string& v) {
    v = report.rowLetter;
    return 1;
  });
  SetPrintRoutine(7, [](std::string& v) {
    v = "Page " + std::to_string(report.page.pageNumber);
    return 1;
  });
  SetPlateReportBody(&PrintPlateReport);
  SetImageHostRoutine(6, [](std::int32_t) { return LoadPlateReportInfo(); });
  SetImageHostRoutine(8, [](std::int32_t state) { return SetFalseColor(state); });
  SetImageHostRoutine(10, [](std::int32_t state) { return OnPrintPlateReport(state); });
}

}  // namespace tessaly
