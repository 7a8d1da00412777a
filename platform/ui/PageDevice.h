#pragma once
// Pages for the printing code: one document on the default printer (CUPS),
// or in a PDF file when an output file is set. Positions are twips (1/20
// point) from the printable origin, as the forms' printer object placed
// them; text is placed by its top-left corner. The device's painter is
// handed out for drawing beyond text and lines, in device pixels (see
// DotsPerInch), so that font sizes stay in points.
//
// A document is either ended (sent to the printer, or the PDF file written)
// or aborted; a device dropped without EndDocument aborts its document, so
// an error half-way never leaves a job open or a partial PDF behind.
#include <memory>
#include <string>

class QPainter;
class QPageLayout;
class QPrinter;

namespace platform::ui {

inline constexpr int kTwipsPerInch = 1440;

// Where documents go from now on: a PDF file (the whole path) or, with an
// empty text, the default printer. One setting for the process.
void SetPageOutputFile(const std::string& pdfPath);
std::string PageOutputFile();

// The font family that stands for a face name of the original printouts
// ("Helvetica", "Arial", "Courier", "Courier New", "Times New Roman", ...):
// their metric-compatible Liberation fonts. Other names stay as they are.
std::string MapFontFamily(const std::string& face);

// What a device context's GetDeviceCaps answered, for a page of the given
// layout at a resolution: the paint rectangle against the full page gives
// the physical offsets, the printable size and the resolution in pixels.
struct DeviceCaps {
  int logPixelsX = 0, logPixelsY = 0;
  int physicalOffsetX = 0, physicalOffsetY = 0;
  int physicalWidth = 0, physicalHeight = 0;
  int horzRes = 0, vertRes = 0;    // the printable area
  int horzSize = 0, vertSize = 0;  // the printable area in millimetres
  int rasterCaps = 0;
};
// The GetDeviceCaps indexes.
enum DeviceCapIndex : int {
  HORZSIZE = 4,
  VERTSIZE = 6,
  HORZRES = 8,
  VERTRES = 10,
  RASTERCAPS = 38,
  LOGPIXELSX = 88,
  LOGPIXELSY = 90,
  PHYSICALWIDTH = 110,
  PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112,
  PHYSICALOFFSETY = 113,
};
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;
DeviceCaps CapsOfLayout(const QPageLayout& layout, int dotsPerInch);
// One value of the table by its index; 0 for an index it does not hold.
int GetDeviceCaps(const DeviceCaps& caps, int index);
// The device that BeginPdf draws on, before a document is begun.
DeviceCaps PdfDeviceCaps();

class PageDevice {
 public:
  // Starts a document named documentName on the default printer, or into
  // the output file when one is set. Null when there is no default printer,
  // no application object for fonts, or the file cannot be written; *error
  // (when given) then tells why.
  static std::unique_ptr<PageDevice> Begin(const std::string& documentName, std::string* error = nullptr);
  // Starts a document into the PDF file pdfPath, whatever the setting says.
  static std::unique_ptr<PageDevice> BeginPdf(const std::string& pdfPath, const std::string& documentName,
                                              std::string* error = nullptr);
  // The same on a Letter page of the given orientation and resolution.
  static std::unique_ptr<PageDevice> BeginPdf(const std::string& pdfPath, const std::string& documentName,
                                              bool landscape, int dotsPerInch, std::string* error = nullptr);
  // Starts a document on a printer the user chose (the print dialog's).
  static std::unique_ptr<PageDevice> BeginOn(std::unique_ptr<QPrinter> printer, const std::string& documentName,
                                             std::string* error = nullptr);
  ~PageDevice();
  PageDevice(const PageDevice&) = delete;
  PageDevice& operator=(const PageDevice&) = delete;

  // The font for the texts that follow; the face is mapped by MapFontFamily.
  void SetFont(const std::string& face, double points, bool bold);
  void SetBold(bool bold);
  void SetFontSize(double points);

  // False once the document has failed or has been ended.
  bool DrawText(int x, int y, const std::string& text);
  bool DrawLine(int x1, int y1, int x2, int y2);
  bool NewPage();
  // Sends the document (or writes the PDF file); false when that fails.
  bool EndDocument();
  // Drops the document: nothing is printed, no file is left.
  void Abort();

  // The printable area in twips, and the device's resolution.
  int PrintableWidth() const;
  int PrintableHeight() const;
  int DotsPerInch() const;
  DeviceCaps Caps() const;
  // In device pixels from the printable origin; null once ended.
  QPainter* Painter();
  // Twips in device pixels.
  double ToDevice(int twips) const;

  struct Impl;

 private:
  explicit PageDevice(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
