// The element display printout over the print engine and the print items.
// Pages before the chosen start page are laid out without drawing (same
// fonts, rows and line feeds, no value routines), so the page that is
// reached is the one the engine really ends there, and each printed page
// carries its own number.
#include "mainprogram/ElementPrintout.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "analysislib/Spotline.h"
#include "elementdisplay/Image.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/ElementList.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Messages.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/PrintColumns.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/PrintItems.h"
#include "mainprogram/PrintReports.h"
#include "mainprogram/ReportFormat.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

// State of one run, shared by the page routines and the value routines; the latter receive nothing
// but the string to fill, so they find their context here. SetupElementPrint fills the tables and
// RunElementPages resets the counters, which means that two printouts cannot run at the same time.
struct ElementReport {
  int options = 0;
  ReportTable banner, title, database, heading1, heading2, row, footer;
  PrintPageState page;
  // The column group being printed: 0 on the first sheet of a page of elements, 1 on the sheet
  // with the remaining columns. The heading and row tables use it directly as their group number.
  int pass = 0;
  // The number shown in the footer. It grows only when pass 0 starts, so both sheets of one page
  // of elements carry the same number.
  long pageNumber = 1;
  // Counts pages of elements, not sheets, against the chosen page range.
  int pageCounter = 1;
  // The first element of the page, noted in pass 0 so that a later pass can go back to the same
  // elements.
  std::string bookmark;
  // Sheets started in this run, drawn or only laid out, with each pass counted on its own.
  long sheets = 0;
  // 0 while no session is open. LoadElementPictures reads through it; PrintElementDisplayReport
  // opens and closes it.
  int parSession = 0;
  // False while pages before the start page are laid out.
  bool drawing = true;
  // The row's cells stand in the engine until the next page's header.
  bool rowPrepared = false;
};

ElementReport report;
std::unique_ptr<clsElementList> elementList;

bool Balanced() {
  return (report.options & 0x01) != 0;
}

bool Wide() {
  return (report.options & 0x02) != 0;
}

void Emit(const ReportTable& t, int group, int lineFeed) {
  EmitReportGroup(t, group, lineFeed, report.drawing);
}

void Prepare(const ReportTable& t, int group, float rowHeight, int fontKind, float points) {
  PrepareItemGroup(t.items, t.groups, group, rowHeight, fontKind, points);
}

void Group(ReportTable& t) {
  GroupPrintItems(t.items, t.groups);
}

// --- Layout ---

// The headings and the row item of a printed column, by its ID.
struct ColumnLayout {
  int id;
  bool hasHeading1;  // the signal-to-background columns leave their place empty
  const char* heading1;
  float heading1Width;  // 0: the column's width (the probe headings span two columns)
  float heading1Inset;
  const char* heading2;
  float heading2Inset;
  int rowKind;
  float rowInset;
  const char* callbackArguments;
};

// The order here does not set the print order, which follows PrintColumns(); entries are looked up
// by ID. A column without an entry is left out of the report even when its status is 1.
constexpr ColumnLayout kColumnLayouts[] = {
    {kColGeneName, true, "Gene", 0, 0, "Name", 0, kItemCallbackText, 0, ""},
    {kColRatio, true, nullptr, 0, 0, "Exp", 0, kItemCallbackText, 0, ""},  // "Bal" or "Raw"
    {kColProbe1Name, true, "Probe 1", 0, 0.0625f, "Name", 0.0625f, kItemCallbackText, 0.0625f, ""},
    {kColPicture1, true, "", 0, 0.025f, "P1", 0.025f, kItemPicture1, 0.045f, ";1;2"},
    {kColGraphic, true, "", 0, 0, "", 0, kItemCallbackPicture, 0, ""},
    {kColPicture2, true, "", 0, 0.025f, "P2", 0.025f, kItemPicture2, 0.045f, ";2;14"},
    {kColProbe2Name, true, "Probe 2", 0, 0, "Name", 0, kItemCallbackText, 0.0625f, ""},
    {kColSlideId, true, "KIV", 0, 0, "ID", 0, kItemCallbackText, 0, ""},
    {kColProbe1Value, true, "Probe1", 0, 0, "Value", 0, kItemCallbackText, 0, ""},
    {kColProbe2Value, true, "Probe2", 0, 0, "Value", 0, kItemCallbackText, 0, ""},
    {kColProbe1STB, false, nullptr, 0, 0, "S/B", 0, kItemCallbackText, 0, ""},
    {kColProbe1Coverage, true, "Probe1", 1.2f, 0.25f, "A%", 0, kItemCallbackText, 0, ""},
    {kColProbe2STB, false, nullptr, 0, 0, "S/B", 0, kItemCallbackText, 0, ""},
    {kColProbe2Coverage, true, "Probe2", 1.2f, 0.25f, "A%", 0, kItemCallbackText, 0, ""},
};

const ColumnLayout* LayoutOf(int id) {
  for (const ColumnLayout& l : kColumnLayouts)
    if (l.id == id) return &l;
  return nullptr;
}

void BuildColumnTables() {
  ReportTable& h1 = report.heading1;
  ReportTable& h2 = report.heading2;
  ReportTable& row = report.row;
  h1.items.clear();
  h2.items.clear();
  row.items.clear();
  for (const clsColumnDesc& c : PrintColumns()) {
    const ColumnLayout* l = LayoutOf(c.ID);
    if (c.status != 1 || !l) continue;
    // The scale is a shared setting that acts on the items made after it, so it is set before the
    // column's items and put back to 1 after the loop. Otherwise the last column's factor would
    // carry over to whatever is built next.
    SetItemWidthScale(c.Factor);
    const float w = c.FieldWidth;
    const int f = static_cast<int>(c.FieldFormat);
    if (l->hasHeading1) {
      const std::string text = l->heading1 ? l->heading1 : Balanced() ? "Bal" : "Raw";
      h1.items.push_back(ReportItem(l->heading1Width > 0 ? l->heading1Width : w, l->heading1Inset, f, kItemText, text));
    }
    h2.items.push_back(ReportItem(w, l->heading2Inset, f, kItemText, l->heading2));
    // The item's text is a print routine number followed by its arguments, so DataID has to match
    // a number set in InstallValueRoutines. With a DataID of 11, the first picture column gives
    // "11;1;2".
    row.items.push_back(ReportItem(w, l->rowInset, f, l->rowKind, std::to_string(c.DataID) + l->callbackArguments));
  }
  SetItemWidthScale(1);
  for (ReportTable* t : {&h1, &h2, &row}) {
    t->items.push_back(ReportItem(0, 0, 0, kItemText, ""));
    Group(*t);
  }
}

// The order matters: the columns are loaded first, SpreadSpareWidth then sets their factors, and
// BuildColumnTables turns those factors into item widths. The options must be in place before the
// call, because Wide() and Balanced() read them.
void PrepareElementPrintLayout() {
  LoadPrintedColumns();
  SetItemWidthScale(1);
  const float p = GetPrintableWidth();
  report.banner.items = {ReportItem(p, 0, 149, kItemCallbackPicture, "3")};
  Group(report.banner);
  report.title.items = {ReportItem(p, 0, 42, kItemText, "Experiment Results")};
  Group(report.title);
  BuildTitleItems(report.database.items);
  Group(report.database);
  SpreadSpareWidth(Wide());
  BuildColumnTables();
  SetItemWidthScale(1);
  report.footer.items = {ReportItem(p / 2, 0, 138, kItemText, ShortTitle() + " --  " + FormatToday()),
                         ReportItem(p / 2, 0, 137, kItemCallbackText, "17")};
  Group(report.footer);
}

// Bit 0x02 is decided by the page alone and replaces whatever the caller passed in: an aspect
// ratio of 1.29 sets it, 0.77 clears it. The other option bits pass through unchanged.
void SetupElementPrint(int options) {
  if (GetPageAspectRatio() >= 1.03f)
    options |= 0x02;
  else
    options &= ~0x02;
  report.options = options;
  InitPrintLayout(report.page, 0.5f, 0.75f, 0.625f, 0.5f);
  report.pageNumber = 1;
  report.pass = 0;
  PrepareElementPrintLayout();
}

void ClearElementPrintItems() {
  for (ReportTable* t : {&report.banner, &report.title, &report.database, &report.heading1, &report.heading2,
                         &report.row, &report.footer})
    ClearPrintItems(t->items, t->groups);
}

// --- Pages ---

void PrintElementPageHeader() {
  SelectPrintRegion(kRegionBody);
  Prepare(report.banner, 0, 0.5625f, kFontTimes, 14);
  Emit(report.banner, 0, 0);
  Prepare(report.title, 0, 0, kFontTimes, 14);
  Emit(report.title, 0, 0);
  Prepare(report.database, 0, 0.5625f, kFontTimes, 14);
  PrintLineFeed(GetFontDescentInches());
  Emit(report.database, 0, kFeedLine);
  // The tables above print group 0 on every sheet, while the headings follow the pass, so that
  // they match the columns of the rows below them.
  Prepare(report.heading1, report.pass, 0, kFontCourierBold, 10);
  PrintLineFeed(1);
  Emit(report.heading1, report.pass, kFeedLine);
  Prepare(report.heading2, report.pass, 0, kFontCourierBold, 10);
  Emit(report.heading2, report.pass, kFeedLine);
  // The feed stands in for the rule on a page that is only laid out. It has to take the same
  // height as the rule, or such a page would hold a different number of rows from a printed one.
  if (report.drawing)
    PrintRule();
  else
    PrintLineFeed(0.333333f);
}

void PrintElementPageFooter() {
  SelectPrintRegion(kRegionFooter);
  Prepare(report.footer, 0, 0, kFontTimes, 10);
  Emit(report.footer, 0, kFeedLine);
}

void StartElementPage() {
  // The first sheet keeps the number 1 set at the start; after that only a new page of elements
  // counts up, not its second pass.
  if (report.pass == 0 && report.sheets > 0) ++report.pageNumber;
  if (report.drawing) {
    if (PrintStatusWindow* status = GetPrintStatus())
      status->SetPrintStatus("Page " + std::to_string(report.pageNumber) + (report.pass > 0 ? "a" : ""));
    StartNewPage();
    PrintElementPageHeader();
    PrintElementPageFooter();
    // The footer has switched the region, so the body is selected again before the rows follow.
    SelectPrintRegion(kRegionBody);
  } else {
    // The page's positions as StartNewPage leaves them, nothing drawn.
    ResetPrintPositions();
    PrintElementPageHeader();
  }
  // Pass 0 notes where the page begins; a later pass returns there, since the rows already printed
  // have moved the list on.
  if (report.pass == 0)
    report.bookmark = elementList->Bookmark();
  else
    elementList->SetBookmark(report.bookmark);
  // OnElementPageFull sets this flag. Left over from the previous page, it would end this one
  // after a single row.
  ReportPageFull() = false;
  report.rowPrepared = false;
}

void PrintElementRow() {
  // Prepared once per page and then reused for each row; the header prepares other groups, so
  // StartElementPage clears the mark.
  if (!report.rowPrepared) Prepare(report.row, report.pass, 0, kFontTimes, 10);
  report.rowPrepared = true;
  Emit(report.row, report.pass, kFeedLine);
}

// Tells whether some table still has a group with this index, that is, whether another pass has
// columns to print.
bool MoreGroups(int pass) {
  for (const ReportTable* t : {&report.banner, &report.title, &report.database, &report.heading1, &report.heading2,
                               &report.row, &report.footer})
    if (t->groups.count > pass) return true;
  return false;
}

int PrintedColumnCount() {
  int n = 0;
  for (const clsColumnDesc& c : PrintColumns()) n += c.status == 1;
  return n;
}

// Each turn of the loop makes one sheet. With two passes and a start page of 2, sheets 1 and 2 are
// laid out only, and sheets 3 and 4 are drawn, both numbered 2. The list must not be at its end on
// entry, because a row is printed before the end is tested.
void RunElementPages() {
  const int from = PageFrom(), to = PageTo();
  const bool twoPasses = !Wide() && PrintedColumnCount() > 10;
  report.pageCounter = 1;
  report.pageNumber = 1;
  report.sheets = 0;
  report.pass = 0;
  for (;;) {
    // pageCounter stays the same through all passes of a page, so its sheets are either all drawn
    // or all laid out.
    report.drawing = report.pageCounter >= from;
    StartElementPage();
    ++report.sheets;
    do {
      PrintElementRow();
      // The list moves on before the page-full test, so the next page begins with the first
      // element not yet printed.
      elementList->MoveNext();
    } while (PrintJobOK() && !PrintCanceled() && !elementList->IsEOF() && !ReportPageFull());
    ++report.pass;
    bool lastSheet = false;
    if (elementList->IsEOF()) {
      lastSheet = true;
      // With two passes an odd sheet count means that only pass 0 of the final page is done. If
      // the elements end on sheet 3, sheet 4 must still follow with their remaining columns; at
      // sheet 4 the count is even and the run ends.
      if (twoPasses && report.sheets % 2 == 1) {
        EndCurrentPage();
        lastSheet = false;
      }
    }
    // The pass has already been raised, so this asks for the next column group. Going on here
    // keeps pageCounter, and StartElementPage returns to the bookmark.
    if (MoreGroups(report.pass) && !lastSheet && PrintJobOK() && !PrintCanceled()) continue;
    report.pass = 0;
    ++report.pageCounter;
    // An end page of 0 sets no limit. With an end page of 3 the counter reaches 4 after the third
    // page and the loop stops.
    if (to > 0 && report.pageCounter > to) break;
    if (elementList->IsEOF() || !PrintJobOK() || PrintCanceled()) break;
  }
  // A laid-out page that was the last one leaves nothing to end.
  report.drawing = true;
}

// --- Value routines ---

std::string Formatted(const std::optional<double>& v, const char* pattern) {
  return v ? FormatNumber(*v, pattern) : std::string();
}

int Text(std::string& value, const std::function<std::string()>& read) {
  try {
    value = read();
  } catch (const std::exception&) {
    // A NULL number prints as nothing; the row goes on.
    value.clear();
  }
  return 1;
}

// Only a call whose first argument has bit 0x01 loads the pictures, and it answers with the second
// argument. The second picture column passes 2, so its call loads nothing and returns -1.
int LoadElementPictures(std::string&) {
  const auto& args = CallbackArguments();
  const int a = args.size() > 0 ? std::stoi(args[0]) : 0;
  const int b = args.size() > 1 ? std::stoi(args[1]) : 0;
  int result = -1;
  bool parSelected = false;
  try {
    if (a & 0x01) {
      const long location = elementList->ElementLocation();
      std::string file;
      GetParFileName(elementList->KIVID(), file);
      int count = 0;
      if (spotline::SelectPar(report.parSession, file, &count) == 0) throw ArrabelError(-44, "Could not load " + file);
      parSelected = true;
      // The element's location is passed on less one: location 1 becomes index 0.
      if (LoadElementPicturePair(report.parSession, static_cast<int>(location - 1)) == 0)
        throw ArrabelError(-44, "Error retrieving element images ");
      result = b;
    }
  } catch (const std::exception& e) {
    result = -1;
    ShowMessage(std::string("Error getting element picture for ") + "element display printout: " + e.what());
    // When the par file could not even be selected, the whole printout is cancelled; an error
    // after that point costs only this element's pictures, and the run goes on.
    if (!parSelected) {
      result = 0;
      if (PrintStatusWindow* status = GetPrintStatus()) status->ForceCancel();
    }
  }
  return result;
}

int LoadElementGraphic(std::string&) {
  try {
    ElementGraphicRecord record;
    const std::optional<double> ratio = Balanced() ? elementList->AdjustedDiffExp() : elementList->DiffExp();
    // Without a ratio the record goes on with its initial values and a graphic is still requested.
    // A ratio with a missing probe 2 value throws instead, and the routine returns 0.
    if (ratio) {
      // nearbyint follows the current rounding mode; in the default mode halves go to the even
      // number, so 2.5 gives 2 and 3.5 gives 4.
      record.channel1 = static_cast<std::int32_t>(std::nearbyint(elementList->Probe1Value()));
      const std::optional<float> p2 = Balanced() ? elementList->AdjustedProbe2Value() : elementList->Probe2Value();
      if (!p2) throw std::runtime_error("Invalid use of Null");
      record.channel2 = static_cast<std::int32_t>(std::nearbyint(*p2));
      record.difference = static_cast<float>(*ratio);
    }
    GetElementGraphicDIB(record, PictureBuffer());
    return -1;
  } catch (const std::exception&) {
    return 0;
  }
}

// These numbers are what the row items and the footer name in their texts, so a number changed
// here must change there too. The routines use elementList unchecked; PrintElementDisplayReport
// makes it before any page starts.
void InstallValueRoutines() {
  SetPrintRoutine(8, [](std::string& v) { return Text(v, [] { return elementList->GeneName(); }); });
  SetPrintRoutine(9, [](std::string& v) {
    return Text(v, [] {
      return Formatted(Balanced() ? elementList->AdjustedDiffExp() : elementList->DiffExp(), "+##.0;-##.0;?");
    });
  });
  SetPrintRoutine(10, [](std::string& v) { return Text(v, [] { return elementList->Probe1Name(); }); });
  SetPrintRoutine(11, &LoadElementPictures);
  SetPrintRoutine(12, &LoadElementGraphic);
  SetPrintRoutine(13, [](std::string& v) { return Text(v, [] { return elementList->Probe2Name(); }); });
  SetPrintRoutine(
      15, [](std::string& v) { return Text(v, [] { return FormatNumber(elementList->Probe1Value(), "####0"); }); });
  SetPrintRoutine(16, [](std::string& v) {
    return Text(v, [] {
      if (Balanced()) {
        const std::optional<float> p2 = elementList->AdjustedProbe2Value();
        // A missing balanced value prints as a dash, a missing raw value as an empty cell.
        return p2 ? FormatNumber(*p2, "####0") : std::string(" - ");
      }
      const std::optional<float> p2 = elementList->Probe2Value();
      return p2 ? FormatNumber(*p2, "####0") : std::string();
    });
  });
  SetPrintRoutine(17, [](std::string& v) {
    v = " Page " + std::to_string(report.pageNumber);
    return 1;
  });
  SetPrintRoutine(
      18, [](std::string& v) { return Text(v, [] { return FormatNumber(elementList->Probe1STB(), "##0.0"); }); });
  SetPrintRoutine(19, [](std::string& v) {
    return Text(v, [] { return FormatNumber(static_cast<double>(elementList->Probe1Coverage()), "##0"); });
  });
  SetPrintRoutine(
      20, [](std::string& v) { return Text(v, [] { return FormatNumber(elementList->Probe2STB(), "##0.0"); }); });
  SetPrintRoutine(21, [](std::string& v) {
    return Text(v, [] { return FormatNumber(static_cast<double>(elementList->Probe2Coverage()), "##0"); });
  });
  SetPrintRoutine(22, [](std::string& v) { return Text(v, [] { return elementList->KIVID(); }); });
}

// Routine 2: the engine's body-full event; argument 4 only probes it.
int OnElementPageFull(std::string&) {
  const auto& args = CallbackArguments();
  if (args.empty() || args[0] != "4") ReportPageFull() = true;
  return 1;
}

}  // namespace

clsElementList& ElementPrintList() {
  if (!elementList) elementList = std::make_unique<clsElementList>();
  return *elementList;
}

// The gene column takes four shares of the spare width and each printed probe name column takes
// one, on a base width of 1.2. With both probes and columns adding up to 6.15 on an upright page,
// 1.2 is spare and a share is 0.2: the gene factor is 2.0 / 1.2 and each probe factor 1.4 / 1.2.
// With enough columns the factors stay untouched.
void SpreadSpareWidth(bool wide) {
  std::vector<clsColumnDesc>& columns = PrintColumns();
  int printed = 0;
  float sum = 0;
  for (const clsColumnDesc& c : columns)
    if (c.status == 1) {
      ++printed;
      sum += c.FieldWidth;
    }
  float spare = 0;
  if (!wide && printed < 10)
    spare = 7.35f - sum;
  else if (wide && printed < 14)
    spare = 9.85f - sum;
  else
    return;
  auto column = [&](int id) -> clsColumnDesc* {
    for (clsColumnDesc& c : columns)
      if (c.ID == id) return &c;
    return nullptr;
  };
  clsColumnDesc* gene = column(kColGeneName);
  clsColumnDesc* probe1 = column(kColProbe1Name);
  clsColumnDesc* probe2 = column(kColProbe2Name);
  const bool p1 = probe1 && probe1->status == 1, p2 = probe2 && probe2->status == 1;
  const float share = spare / static_cast<float>(4 + (p1 ? 1 : 0) + (p2 ? 1 : 0));
  if (gene) gene->Factor = (1.2f + 4 * share) / 1.2f;
  if (probe1) probe1->Factor = p1 ? (1.2f + share) / 1.2f : 1;
  if (probe2) probe2->Factor = p2 ? (1.2f + share) / 1.2f : 1;
}

std::string BuildElementQueryText() {
  if (!image_calls::Available()) throw std::runtime_error("The element display is not available.");
  long mask = image_calls::GetTableMask();
  // The two constants differ only in 0x100, which is added when the mask lacks kMaskGene.
  mask |= (mask & image::kMaskGene) ? 0x4F : 0x14F;
  // One byte beyond each buffer stays NUL: a text that fills its buffer is
  // refused rather than read past its end or cut.
  std::vector<char> from(image::kHostFromBuffer + 1, '\0'), where(image::kHostWhereBuffer + 1, '\0');
  image_calls::OptimizeQueryBStr(mask, from.data(), where.data());
  const size_t fromLength = strnlen(from.data(), image::kHostFromBuffer);
  const size_t whereLength = strnlen(where.data(), image::kHostWhereBuffer);
  if (fromLength >= image::kHostFromBuffer || whereLength >= image::kHostWhereBuffer) {
    ShowMessage("The element query is too long to be printed. Please choose fewer elements.");
    return "";
  }
  const std::string fromPart = TrimNullString(std::string(from.data(), fromLength));
  const std::string wherePart = TrimNullString(std::string(where.data(), whereLength));
  // The element display has said why when it gives no query.
  if (fromPart.empty()) return "";
  return fromPart + " " + wherePart;
}

// An empty query ends quietly, because the user has already been told why; exceptions get the
// general message here.
void PrintElementDisplay(int options) {
  try {
    const std::string query = BuildElementQueryText();
    if (query.empty()) return;
    PrintExpressionParameters(query, 0, ElementFalseColor(), options);
  } catch (const std::exception&) {
    ShowMessage("Error Printing Element Display. Aborting.");
  }
}

// Cleanup runs after success and failure alike, in separate steps, so an error while closing the
// record set does not keep the print job from being ended or the par session from being closed.
void PrintElementDisplayReport(const std::string& query, int options) {
  HourglassOn();
  clsElementList& list = ElementPrintList();
  report.parSession = 0;
  try {
    report.parSession = spotline::OpenParSession();
    if (report.parSession == 0) throw ArrabelError(-44, "Error opening Par Session.");
    SetupElementPrint(options);
    StartPrintJob("ElementReport");
    // Ties the engine's body-full event to print routine 2, which InstallElementPrintout sets to
    // OnElementPageFull. Without it no page would be reported full and RunElementPages would not
    // break pages.
    SetPrintNotifyEvent(kNotifyBodyFull, 2);
    if (PrintJobOK()) {
      list.SetFromSQL(query);
      list.OpenRecordSet();
      // RunElementPages needs a current element, so a query without elements prints no page.
      if (!list.IsEOF()) RunElementPages();
    }
  } catch (const std::exception& e) {
    // An error may have come while pages were only laid out, so drawing is switched on again.
    report.drawing = true;
    ShowMessage(std::string("Error printing element recordset: ") + e.what());
  }
  try {
    if (list.IsOpen()) list.CloseRecordSet();
  } catch (...) {
  }
  try {
    ClearElementPrintItems();
    EndPrintJob();
  } catch (...) {
  }
  // The printout's par session is given back, so sessions do not pile up.
  if (report.parSession) spotline::CloseParSession(report.parSession);
  report.parSession = 0;
  HourglassOff();
}

void InstallElementPrintout() {
  SetPrintRoutine(2, &OnElementPageFull);
  InstallValueRoutines();
  SetElementReportBody(&PrintElementDisplayReport);
  SetImageHostRoutine(5, [](std::int32_t options) {
    PrintElementDisplay(options);
    return 0;
  });
}

}  // namespace tessaly
