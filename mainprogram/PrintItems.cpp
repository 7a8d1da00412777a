// Print item tables and their groups, and the element display's two print
// entries (the print dialog, the status window and the export directory
// around a report body that the printouts supply).
#include "mainprogram/PrintItems.h"

#include <QApplication>
#include <QPainter>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Messages.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/Session.h"
#include "platform/core/Paths.h"

namespace tessaly {
namespace {

// SetPrintItem multiplies this into a width when the item is made, so a later change of scale
// leaves existing items at their old width.
float widthScale = 1;
// Shared between the loading routines and PrintItemGroup. Each load replaces the contents, so a
// picture has to be drawn before the next load into the same buffer.
std::vector<std::uint8_t> pictureBuffer, elementPicture1, elementPicture2;
int falseColor = 0;
int scaleLabelOffset = 0;
PlateReportBody plateReportBody;
ElementReportBody elementReportBody;

// A callback item: its routine called with the text's arguments.
int CallItem(const PrintItem& item, std::string& value) {
  // The text of a callback item names a routine and holds no text to print. The routine's output
  // arrives in value, and its integer result tells the picture kinds whether there is something to
  // draw.
  int routine = 0;
  ParseCallbackSpec(item.text, routine);
  return CallFunctionByIndex(routine, value);
}

std::string WidthText(float width) {
  char buffer[32];
  // to_chars writes a point as the decimal sign in every locale and adds no terminating null,
  // hence the string built from the two ends.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, width).ptr;
  return std::string(buffer, end);
}

}  // namespace

void SetItemWidthScale(float scale) {
  widthScale = scale;
}

float ItemWidthScale() {
  return widthScale;
}

void SetPrintItem(float width, float inset, int format, int kind, const std::string& text, PrintItem& item) {
  // Only the width is scaled; the inset stays as given.
  item.width = width * widthScale;
  item.inset = inset;
  item.format = format;
  item.kind = kind;
  item.text = text;
}

// Fills groups greedily from left to right and never reorders items. With a printable width of 7
// and widths 3, 3 and 2, the second item joins the first (6 fits), the third would make 8 and
// starts a new group, so count is 2 and firstItems begins 0, 2.
void GroupPrintItems(const std::vector<PrintItem>& items, PrintItemGroups& groups) {
  groups.count = 0;
  if (items.empty()) return;
  bool open = false;
  float running = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const float width = items[i].width;
    // A group that fills the printable width exactly still fits.
    if (i > 0 && open && running + width <= GetPrintableWidth()) {
      running += width;
      continue;
    }
    // Earlier entries of the list stay as they are.
    if (groups.firstItems.size() <= static_cast<size_t>(groups.count))
      groups.firstItems.resize(static_cast<size_t>(groups.count) + 1);
    // The list grows but is not shortened here, so count and not the list's size tells how many
    // groups are valid.
    groups.firstItems[static_cast<size_t>(groups.count)] = static_cast<int>(i);
    ++groups.count;
    // An item as wide as the page makes a group of its own.
    open = GetPrintableWidth() > width;
    running = width;
  }
}

int GetGroupFirstItem(const PrintItemGroups& groups, int group) {
  // The check is against the list's size, so an index past count can still return an entry left
  // from an earlier grouping. Callers compare with count first.
  if (group < 0 || static_cast<size_t>(group) >= groups.firstItems.size()) return 0;
  return groups.firstItems[static_cast<size_t>(group)];
}

int GetGroupLastItem(const std::vector<PrintItem>& items, const PrintItemGroups& groups, int group) {
  // The last group has no successor to end it and runs to the last item; with no items the result
  // is -1.
  if (group >= groups.count - 1) return static_cast<int>(items.size()) - 1;
  return GetGroupFirstItem(groups, group + 1) - 1;
}

// Defines one cell for each item of the group, numbered from the group's first item.
// PrintItemGroup uses the same numbering, so both have to be given the same group.
void PrepareItemGroup(const std::vector<PrintItem>& items, const PrintItemGroups& groups, int group, float rowHeight,
                      int fontKind, float fontSize) {
  if (group < 0 || group >= groups.count || items.empty()) return;
  SetPrintFont(fontKind, fontSize);
  const int first = GetGroupFirstItem(groups, group), last = GetGroupLastItem(items, groups, group);
  // The widths follow a leading 0, so items of 1.5 and 2 inches give "0;1.5;2".
  std::string list = "0";
  for (int i = first; i <= last; ++i) list += ";" + WidthText(items[static_cast<size_t>(i)].width);
  // The row starts with the format of the table's first item, whichever group is prepared; the
  // loop below then gives each cell its own inset and format.
  DefineCells(list, rowHeight, items[0].format);
  for (int i = first; i <= last; ++i)
    SetCellFormat(i - first, items[static_cast<size_t>(i)].inset, 0, items[static_cast<size_t>(i)].format);
}

void PrintItemGroup(const std::vector<PrintItem>& items, const PrintItemGroups& groups, int group, int lineFeed) {
  if (group < 0 || group >= groups.count) return;
  const int first = GetGroupFirstItem(groups, group), last = GetGroupLastItem(items, groups, group);
  // Any error ends the group: the rest of its items and the line feed.
  try {
    for (int i = first; i <= last; ++i) {
      // The checked access throws when the groups no longer match a shortened item list, and the
      // handler below then ends the row.
      const PrintItem& item = items.at(static_cast<size_t>(i));
      const int cell = i - first;
      std::string value;
      switch (item.kind) {
        case kItemCallbackText:
          CallItem(item, value);
          PrintCellText(cell, value, 0);
          break;
        case kItemCallbackPicture:
          // A result of 0 leaves the cell without a picture, but the row goes on and still gets
          // its line feed.
          if (CallItem(item, value) != 0) PrintCellPicture(cell, pictureBuffer, 0, kItemPictureMode);
          break;
        case kItemText:
          PrintCellText(cell, item.text, 0);
          break;
        case kItemPicturePair: {
          const int r = CallItem(item, value);
          if (r > 0) {
            PrintCellPicture(cell, elementPicture1, 0, kItemPictureMode);
            // The low seven bits of the result say how many cells to the right the second picture
            // goes: 1 is the next cell, and 131 (0x83) gives 3.
            PrintCellPicture(cell + (r & 0x7F), elementPicture2, 0, kItemPictureMode);
          }
          break;
        }
        case kItemColour:
          // The step through a 64-bit integer makes a negative number wrap into 32 bits, so -1
          // becomes 0xFFFFFFFF.
          FillCell(cell, static_cast<std::uint32_t>(static_cast<std::int64_t>(shared::Val(item.text))));
          break;
        case kItemPicture1:
          // The exception serves only to leave the row; the handler below swallows it and its text
          // is not shown.
          if (CallItem(item, value) <= 0) throw std::runtime_error("Error retrieving element images");
          PrintCellPicture(cell, elementPicture1, 0, kItemPictureMode);
          break;
        // No routine is called for this kind. The cell shows what elementPicture2 already holds,
        // so an earlier call, such as that of a kItemPicture1 item, has to have loaded it.
        case kItemPicture2: {
          int routine = 0;
          ParseCallbackSpec(item.text, routine);
          PrintCellPicture(cell, elementPicture2, 0, kItemPictureMode);
          break;
        }
        default:
          break;
      }
    }
  } catch (...) {
    return;
  }
  PrintItemLineFeed(lineFeed);
}

void PrintItemLineFeed(int lineFeed) {
  // The flags are tested in this order and the first match wins: 0x09 feeds one whole line, not
  // one and a half. With none of them set the position stays.
  if (lineFeed & kFeedLine)
    PrintLineFeed(1);
  else if (lineFeed & kFeedQuarter)
    PrintLineFeed(0.25f);
  else if (lineFeed & kFeedHalf)
    PrintLineFeed(0.5f);
}

// The result is nonzero so that a kItemCallbackPicture item goes on to draw the buffer.
int LoadBannerPicture() {
  // The report picture of the branding, drawn as the program's other
  // pictures are: the brand's picture beside the long title.
  QImage banner(480, 64, QImage::Format_RGB32);
  banner.fill(Qt::white);
  {
    // The inner block ends the painter before the image is packed below.
    QPainter p(&banner);
    p.drawPixmap(0, 0, ResourceIcon(GetBranding().reportPicture).pixmap(64, 64));
    // Qt fonts need a QGuiApplication; without one the title is left out.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QFont font(QString::fromStdString(platform::ui::MapFontFamily("Arial")));
      font.setPixelSize(28);
      font.setBold(true);
      p.setFont(font);
      p.setPen(Qt::black);
      // The text starts 12 pixels right of the 64-pixel picture and takes the rest of the
      // 480-pixel banner (76 + 404).
      p.drawText(QRect(76, 0, 404, 64), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(LongTitle()));
    }
  }
  pictureBuffer = PackTrueColourDIB(banner);
  return 1;
}

void BuildTitleItems(std::vector<PrintItem>& items) {
  // Built directly and not through SetPrintItem, so the title spans the printable width whatever
  // the width scale is.
  items.assign(1, PrintItem{GetPrintableWidth(), 0, 146, kItemText, GetDatabaseName()});
}

void ClearPrintItems(std::vector<PrintItem>& items, PrintItemGroups& groups) {
  items.assign(1, PrintItem{});
  // With a count of 0, PrepareItemGroup and PrintItemGroup return at once for any group number.
  groups.count = 0;
  groups.firstItems.assign(1, 0);
}

std::vector<std::uint8_t>& PictureBuffer() {
  return pictureBuffer;
}

std::vector<std::uint8_t>& ElementPicture1() {
  return elementPicture1;
}

std::vector<std::uint8_t>& ElementPicture2() {
  return elementPicture2;
}

int LoadElementPicturePair(int parSession, int element) {
  // Both buffers are sized and zeroed before the read, so nothing of the previous element remains
  // in them.
  elementPicture1.assign(kElementPictureBytes, 0);
  elementPicture2.assign(kElementPictureBytes, 0);
  return spotline::GetElementDIBs(parSession, element, falseColor, kElementPictureBytes, elementPicture1.data(),
                                  elementPicture2.data());
}

std::uint32_t PrintPaletteColour(int index) {
  return spotline::GetRGBColor(falseColor, index);
}

void InitPrintLayout(PrintPageState& page, float top, float bottom, float left, float right) {
  page.pageNumber = 1;
  page.group = 0;
  SetPageMargins(top, bottom, left, right);
}

bool PrintCanceled() {
  PrintStatusWindow* status = GetPrintStatus();
  // Without a status window the answer is false, so a report can ask at any time.
  return status && status->UserCanceled();
}

int PrintFalseColor() {
  return falseColor;
}

int ScaleLabelOffset() {
  return scaleLabelOffset;
}

void SetPlateReportBody(PlateReportBody body) {
  plateReportBody = std::move(body);
}

void SetElementReportBody(ElementReportBody body) {
  elementReportBody = std::move(body);
}

namespace {

// The current customer's export directory becomes the current directory.
void EnterExportDirectory() {
  // A failure to change directory is ignored, and the job goes on in the directory it was in.
  std::error_code ec;
  std::filesystem::current_path(platform::MapPath(GetExportDirectory()), ec);
}

void ProcessEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

void PrintPlateReportJob(int offset, int flag, const PlateReportRecord* record) {
  try {
    EnterExportDirectory();
    // The options are stored before the body runs, because the body reads them through
    // PrintFalseColor and ScaleLabelOffset and does not receive them as arguments.
    scaleLabelOffset = offset;
    falseColor = flag;
    if (!plateReportBody) {
      ReportNotInstalled(false, "Tessaly", "PrintPlateReport");
      return;
    }
    ShowPrintDialog();
    // A cancelled dialog returns before the status window is loaded, so there is nothing to
    // unload.
    if (UserCanceledOrDialogError()) return;
    PrintStatusWindow* status = LoadPrintStatus();
    status->activateWindow();
    status->setFocus();
    // Gives the status window a chance to appear before the body occupies the thread.
    ProcessEvents();
    plateReportBody(record);
    UnloadPrintStatus();
  } catch (const std::exception& e) {
    UnloadPrintStatus();
    ShowMessage(std::string("Error printing plate report: ") + e.what());
  }
}

void PrintExpressionParameters(const std::string& query, int offset, int flag, int options) {
  std::error_code ec;
  // If the directory cannot be read, previous stays empty and the restore at the end is skipped.
  const std::filesystem::path previous = std::filesystem::current_path(ec);
  try {
    EnterExportDirectory();
    scaleLabelOffset = offset;
    falseColor = flag;
    if (!elementReportBody) {
      ReportNotInstalled(false, "Tessaly", "PrintElementDisplayReport");
    } else {
      ShowPrintDialog();
      if (!UserCanceledOrDialogError()) {
        LoadPrintStatus();
        ProcessEvents();
        elementReportBody(query, options);
        UnloadPrintStatus();
      }
    }
  } catch (const std::exception& e) {
    UnloadPrintStatus();
    ShowMessage(std::string("Error printing expression parameters: ") + e.what());
  }
  // Reached after success, cancellation and a reported error alike, since the handler above does
  // not rethrow.
  if (!previous.empty()) std::filesystem::current_path(previous, ec);
}

}  // namespace tessaly
