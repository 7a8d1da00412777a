#pragma once
// Image: the element display library. What other deliverables call: the
// login and host callback that the dialog library and the main program hand
// in, the records the host reads back, the element query builder and the
// element key table writer. Every function here is also in the platform's
// export table under the module name "Image", by name (and by its ordinal),
// so that callers bind it at run time without linking the library.
//
// The header stays free of windowing types: the main program includes it
// for the element graphics record without linking the library.
//
// Exports run on the caller's user-interface thread; no exception leaves them.

#include <cstdint>
#include <string>
#include <vector>

#include "analysislib/Elements.h"

class QWidget;

namespace image {

// Filled by the element graphic cell just before host callback code 3 (and
// by the graphing library before its own code 1); read back by the host with
// PassElemGraphics. The window is the widget to draw into: pointer-sized,
// as a widget's address does not fit the 32 bits the record once had.
struct ElementGraphicRecord {
  std::int32_t channel1 = 0;
  std::int32_t channel2 = 0;  // the balanced signal when the display is balanced
  float difference = 0;       // differential expression as displayed
  void* window = nullptr;
};

// Never filled by the library: always four zeros and an empty text.
struct ElementPicturesRecord {
  std::int32_t values[4] = {};
};

// The plate that the plate report shows, for the host's printing.
struct ProbePictureInfo {
  std::int32_t reserved1 = 0;
  std::int32_t reserved2 = 0;
  std::int32_t plateId = 0;
  std::int32_t plateIndex = 0;
};

// The main program's host callback: (code, argument); its result is not used.
using HostCallbackProc = std::int32_t (*)(std::int32_t code, std::int32_t argument);

// --- Set-up and host interface ---

// Keeps the login of the library's own connections and builds its connect
// string; 1. Called by the dialog library after every logon.
int SetLoginInfo(const char* dataSource, const char* databases, const char* user, const char* password,
                 const char* dataPath);
// Keeps the host callback that the variable holds at this call (a later
// change of the variable has no effect; null or a null variable: none); 1.
int EstablishCallback(HostCallbackProc* callback);
// Copies the element graphics record into *record; 1.
std::int32_t PassElemGraphics(ElementGraphicRecord* record);
// Four zeros into *record and an empty text into text (when given); 1.
std::int32_t PassElemPictures(ElementPicturesRecord* record, char* text);
std::int32_t PassProbe1PictureInfo(ProbePictureInfo* record);
std::int32_t PassProbe2PictureInfo(ProbePictureInfo* record);
// Keeps the value, which nothing reads; 0.
std::int32_t PassHandle(std::int32_t value);

// --- Element queries ---

// The table mask bits of OptimizeQuery: each adds one table and its join.
enum TableMask : long {
  kMaskKiv = 0x1,
  kMaskProbes = 0x2,
  kMaskWell = 0x4,
  kMaskPlate = 0x8,
  kMaskGene = 0x10,
  kMaskKivGroup = 0x20,
  kMaskElement = 0x40,
  kMaskGeneGroup = 0x80,
  kMaskGeneOuter = 0x100,
};

// Sets the pending element query: the caller's condition (owner
// placeholders replaced), the display flags (bit 0 slide-group display, bit
// 1 chosen slides, bit 3 for the reports dialog), the sort index (a negative
// one keeps the previous) and the slide group; 1.
int InitializeElementDisplay(const char* condition, long displayFlags, long sortIndex, long groupId);
// Rebuilds the pending query's FROM and WHERE parts for the tables of mask
// (a slide-group display adds the slide and its group details); 1.
int OptimizeElementDisplayQuery(long mask, long displayFlags);
// FROM and WHERE parts with only the joins that mask needs; owner
// placeholders are left in both.
void OptimizeQuery(long mask, std::string& from, std::string& where);
// The host's print query: FROM into from (room for 2048 characters with the
// terminator) and WHERE with the pending condition, filter and ORDER BY into
// where (4096). A query that does not fit leaves both empty, after a message.
void OptimizeQueryBStr(long mask, char* from, char* where);
inline constexpr std::size_t kHostFromBuffer = 2048;
inline constexpr std::size_t kHostWhereBuffer = 4096;
// The pending query's table mask as the caller last gave it.
long GetTableMask();
// The names of the saved sort orders that a display of these flags offers; 1.
int GetSortOrderStrings(long displayFlags, std::vector<std::string>& names);
// Writes the keys into this session's temporary key table, which every
// connection of the session can join; name receives the table's name.
// 1, or 0 after a message for an empty set or a table that cannot be made,
// or quietly on a database failure.
unsigned char ElementSetToTempTable(const elements::ElementSet& keys, std::string& name);


// --- Display, report, map and web exports ---

// Opens the element display for the pending query, or makes the open one
// run it: 1 shown or refreshed, 0 when a new window's first query failed.
int ShowElementDisplay(std::int32_t unused);
// The plate report for a slide: the customer, the slide's numeric id,
// barcode and date complete, both samples' numeric id, name and barcode,
// and the slide's description; 1.
int PlateReport(const char* customer, const char* slideId, const char* slideBarcode, const char* dateComplete,
                const char* probe1Id, const char* probe1Name, const char* probe1Barcode, const char* probe2Id,
                const char* probe2Name, const char* probe2Barcode, const char* description, long falseColour);
// The plate report's slide for the host's printing; text buffers of 255.
std::int32_t GetPlateReportInfo(std::int32_t* slideId, char* slideBarcode, std::int32_t* probe1Id,
                                std::int32_t* probe2Id, char* probe1Barcode, char* probe2Barcode, char* probe1Name,
                                char* probe2Name, char* dateComplete, char* description);
// The location map of an element query's FROM and WHERE parts: 0 shown, 2
// more than one slide, 3 map data unreadable, 13 map not built.
int LocationDialog(const char* queryTail, QWidget* parent);
void BrowseWeb(const char* url);
void DeleteWebBrowser();
// 1 with the gene's link built into url, else 0.
int GetWebLinkURL(long geneId, long linkId, std::string& url);
// The printed-column flags, 14 characters and a terminator, into buffer; 1.
std::int32_t PrintingFieldsStatus(char* buffer);

}  // namespace image
