#pragma once
// Print items: each row of a printout described once as a table of cells
// (width and inset in inches, the cell format word, what the cell shows),
// split into groups that fit across the printable width and printed group
// by group as rows of the print engine. Also the two print entries through
// which the element display starts a printout.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

// What an item's cell shows.
enum PrintItemKind : int {
  kItemCallbackText = 2,
  kItemCallbackPicture = 4,
  kItemText = 8,
  kItemPicturePair = 64,
  kItemColour = 128,
  kItemPicture1 = 256,
  kItemPicture2 = 512,
};

struct PrintItem {
  float width = 0;  // inches
  float inset = 0;  // inches
  int format = 0;
  int kind = 0;
  std::string text;
};

struct PrintItemGroups {
  int count = 0;
  std::vector<int> firstItems;
};

// Line-feed flags of PrintItemGroup.
enum ItemLineFeed : int { kFeedLine = 0x01, kFeedQuarter = 0x04, kFeedHalf = 0x08 };

// The picture mode of every item picture: fitted to the cell.
inline constexpr int kItemPictureMode = 20;
// The size offered to the element picture reader for each picture.
inline constexpr int kElementPictureBytes = 2000;

void SetItemWidthScale(float scale);
float ItemWidthScale();
void SetPrintItem(float width, float inset, int format, int kind, const std::string& text, PrintItem& item);
void GroupPrintItems(const std::vector<PrintItem>& items, PrintItemGroups& groups);
int GetGroupFirstItem(const PrintItemGroups& groups, int group);
int GetGroupLastItem(const std::vector<PrintItem>& items, const PrintItemGroups& groups, int group);
void PrepareItemGroup(const std::vector<PrintItem>& items, const PrintItemGroups& groups, int group, float rowHeight,
                      int fontKind, float fontSize);
void PrintItemGroup(const std::vector<PrintItem>& items, const PrintItemGroups& groups, int group, int lineFeed);
// The line feed that the flags of PrintItemGroup ask for.
void PrintItemLineFeed(int lineFeed);
// Routine 3: the branding's report picture into the picture buffer; 1.
int LoadBannerPicture();
void BuildTitleItems(std::vector<PrintItem>& items);
// A report's clean-up: one empty item and one group entry.
void ClearPrintItems(std::vector<PrintItem>& items, PrintItemGroups& groups);

// The pictures the callbacks fill: the picture buffer (kind 4) and the
// element's two pictures (kinds 64, 256, 512).
std::vector<std::uint8_t>& PictureBuffer();
std::vector<std::uint8_t>& ElementPicture1();
std::vector<std::uint8_t>& ElementPicture2();
// The element's two pictures from a par session into the element picture
// buffers (each offered kElementPictureBytes), in the palette that the
// print-job's false-colour flag chooses; the reader's result (0 when the
// element cannot be read or its pictures do not fit).
int LoadElementPicturePair(int parSession, int element);
// Entry 0 to 15 of that palette (red in the low byte), for colour items.
std::uint32_t PrintPaletteColour(int index);

// Page state of a report.
struct PrintPageState {
  int pageNumber = 1;
  int group = 0;
};
void InitPrintLayout(PrintPageState& page, float top, float bottom, float left, float right);
bool PrintCanceled();

// The print-job options of the entries, read by the reports.
int PrintFalseColor();
int ScaleLabelOffset();

// The report bodies behind the entries, supplied by the printouts.
struct PlateReportRecord;
using PlateReportBody = std::function<void(const PlateReportRecord* record)>;
using ElementReportBody = std::function<void(const std::string& query, int options)>;
void SetPlateReportBody(PlateReportBody body);
void SetElementReportBody(ElementReportBody body);

void PrintPlateReportJob(int scaleLabelOffset, int falseColor, const PlateReportRecord* record);
void PrintExpressionParameters(const std::string& query, int scaleLabelOffset, int falseColor, int options);

}  // namespace tessaly
