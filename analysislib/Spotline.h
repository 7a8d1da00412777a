#pragma once
// Spotline: the element-data library. Storing the elements of an analysed
// slide, reading slide layout (.pix) files, element pictures of .par files
// as 8-bit DIBs with the two colour tables, the scanner TIFF reader and the
// GIF writer.
//
// The image-analysis program, the element display, the graphing library, the
// dialog library and the main program bind to these declarations (the plain
// functions also by ordinal through the export table), so their types and
// record layouts do not change. Nothing here throws.

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shared {
class CDatabase;
}

namespace spotline {

// An opaque window handle of the windowed layer (null: no window).
using WindowHandle = void*;

// ---------------------------------------------------------------------------
// Slide layout

// The position part of a layout element: what the element store takes.
struct SLayoutPosition {
  std::int32_t Pixel = 0;       // print position number (layout column 1)
  std::int32_t PlateIndex = 0;  // the plate's index in the batch, 1 for the first
  char PlateID[12] = {};        // the plate barcode, at most 11 characters
  std::int32_t PlateNumericID = 0;
  std::int32_t Sample = 0;    // the well
  std::int32_t PlateRow = 0;  // first character of the row text minus 64
  std::int32_t PlateCol = 0;
  std::int32_t Location = 0;
  std::int32_t State = 0;  // 0 complete line, 2 short line, 3 position without a sample
};

// The image-analysis program's working fields of an element; this library
// only clears them.
struct SLayoutAnalysisArea {
  std::uint8_t AnalysisArea[180] = {};
};

// One element of a slide layout: the analysis area first, then the position part.
struct SLayoutElement : SLayoutAnalysisArea, SLayoutPosition {};

// The elements of a slide layout in file order, and the location map: entry
// L - 1 holds Pixel - 1 of the element whose Location is L (0 where none).
struct KivElementCollection : std::vector<SLayoutElement> {
  std::vector<std::int32_t> LocationMap;
};

// The process's layout, which the element store joins with the batch's plates.
extern KivElementCollection elements;

// Reads a .pix file into collection; spacing receives the column print
// spacing in micrometres. 0 read; 2 the file cannot be opened; 3 no valid
// element line; 4 an error while reading.
int ReadPixFile_2(const std::string& fileName, KivElementCollection& collection, int& spacing);
// The highest plate index of the valid lines of the last file read.
int GetNPlates();

// ---------------------------------------------------------------------------
// Element data store: one slide stored in one transaction

struct SElementValues {
  std::int32_t KivID = 0;
  std::int32_t Location = 0;  // not stored: the row takes the layout element's
  std::int32_t P1STB = 0;
  std::int32_t P1Signal = 0;
  std::int32_t P1Coverage = 0;
  std::int32_t P2STB = 0;
  std::int32_t P2Signal = 0;
  std::int32_t P2Coverage = 0;
  std::int32_t P2CalibSignal = 0;
  std::int32_t DiffExpr = 0;
  std::int32_t CalibDiffExpr = 0;
  std::int32_t Type = 0;
  std::int32_t Valid = 0;
};

struct SKivUpdate {
  std::int32_t KivID = 0;
  std::int32_t AvgElementSize = 0;
  float CalibCoeff = 0;
  float MinSTB = 0;
  std::int32_t MinCoverage = 0;
};

struct SPlate {
  std::int32_t NumericID = 0;
  std::string Barcode;  // trailing blanks removed
};

// The plates of the slide's batch, filled by ConstructKIV.
extern std::vector<SPlate> gPlates;

// The limits of a stored element row, applied in place: DiffExpr to
// -1000..1000, both STB and both coverage values to 0..32767, CalibDiffExpr
// to its 16-bit column, a Type outside 0..3 becomes 2. True when DiffExpr and CalibDiffExpr are stored as NULL
// (either of them is 0). Every writer of element rows applies these.
bool ClampElementValues(SElementValues& values);

// Opens the library's connection with the installation's database account,
// begins the transaction and deletes the slide's old element rows; 1, or 0
// (also when a connection is already open).
int PDCOpenConnection(const std::string& dataSource, const std::string& databases, int slideId);
// Commits (commit non-zero) or rolls back, and closes; the result of the
// commit or roll back, 0 without an open connection.
int PDCCloseConnection(int commit);
// The open connection, for further statements in the same transaction.
shared::CDatabase* PDCGetConnection();
// Gives every layout element of `elements` its plate's numeric id from the
// batch's plates (gPlates); 1 when every element was accepted.
int ConstructKIV(const std::string& batchBarcode, int unused = 0);
int PrepareElementStmt();
// Clamps values in place and stores (or, in bulk mode, buffers) one row.
int UpdateElement(SElementValues& values, const SLayoutPosition* position);
// Flushes the last rows (bulk mode) and frees the element statement.
int CloseElementStmt();
int UpdateKIV(const SKivUpdate& update);
SQLHSTMT GetHandleStmt();
// Bulk mode (non-zero) or one statement per row; returns the flag stored.
int SetBulkState(unsigned char bulk);
bool GetBulkState();
// Probe1Cutoff of the slide row; 0 without a row or value, -1 on failure.
int GetThreshold(int slideId);
// CalibCoeff of the slide row; 0 without a row or value, -1 on failure.
float GetCalibrationCoef(int slideId);

// ---------------------------------------------------------------------------
// Element pictures of .par files

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 8;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// A palette entry, in a DIB's byte order.
struct RGBQUAD {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};

// A session number (1 or higher) for SelectPar and the element calls.
int OpenParSession();
// 1 when the session was in use.
int CloseParSession(int session);
// Points the session at a .par file (not reopened when its base name is the
// selected one's); the session number, or 0. size (optional) receives the
// element DIB size, 0 on failure.
int SelectPar(int session, const std::string& path, int* size = nullptr);
// Decodes an element (index from 0) into out, 2·w·h codes: channel 1, then 2.
int GetElementData(int session, int element, std::uint8_t* out);
// Builds the element's DIBs (pseudo-colour when colorFlag is non-zero, else
// heat) into the given buffers of size bytes each; either may be null.
int GetElementDIBs(int session, int element, int colorFlag, int size, std::uint8_t* channel1, std::uint8_t* channel2);
int GetNumParElements(int session);
// Draws a DIB into a window's client area, scaled to fit, centred, on black.
int ScaleDIBToWindow(const void* dib, WindowHandle window);
// The 16 entries of the colour tables.
const RGBQUAD* GetLutPseudo();
const RGBQUAD* GetLutHeat();
// A table entry as a colour value: red in the low byte, then green, then blue.
std::uint32_t GetRGBColor(int colorFlag, int index);

// ---------------------------------------------------------------------------
// Scanner TIFF images. One file is open per process at a time, shared by all
// objects: an object initialised while another file is open reads that file
// until it is closed (UnInitialize); a lock guards the shared handle.

class CTiffInterface {
 public:
  CTiffInterface() = default;
  CTiffInterface(const CTiffInterface&) = default;
  CTiffInterface& operator=(const CTiffInterface&) = default;
  ~CTiffInterface();

  // 1 ready; 0 the file cannot be opened.
  int Initialize(const std::string& fileName);
  int ReadTiffHeader();
  // Reads Height rows of ScanlineBytes bytes into buffer; with none, only
  // (re)opens the file.
  int ReadTiffData(void* buffer = nullptr);
  std::string GetErrorMessage() const { return ErrorMessage; }
  // Closes the process's open TIFF file.
  void UnInitialize();
  void FileOpen();

  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t RowsPerStrip = 0;
  const void* StripOffsets = nullptr;  // as libtiff returns it, not owned
  std::int32_t BitsPerSample = 0;
  std::int32_t Compression = 0;
  std::int32_t BitsPerPixel = 0;
  std::int32_t Photometric = 0;
  std::int32_t Channel = 0;
  std::int32_t ScanlineBytes = 0;
  std::string LaserPower;
  std::string PMT;
  std::string Description;
  std::string Temperature;
  std::string DateTime;
  std::string Model;
  double PixelSize = -1.0;
  std::string FileName;
  std::int32_t IsOpen = 0;
  std::string ErrorMessage;

 private:
  std::int32_t samplesPerPixel_ = 1;
  std::int32_t planarConfig_ = 1;
};

// ---------------------------------------------------------------------------
// GIF pictures of element DIBs

class CBmpToGif {
 public:
  CBmpToGif() = default;
  // Copies keep the geometry and flags, never the buffer.
  CBmpToGif(const CBmpToGif& other);
  CBmpToGif& operator=(const CBmpToGif& other);
  virtual ~CBmpToGif();

  // Binds the object to the geometry of its first DIB; ready (1 or 0).
  int Initialize(const void* dib, std::size_t size);
  // Writes the GIF file; 0 when not ready or the file cannot be created.
  int Convert(const void* dib, const std::string& fileName, int colorFlag);
  // Writes the GIF bytes at position, which advances, and adds their number
  // to count. room is the space at position: a GIF that does not fit is not
  // written (0, nothing changed).
  int ConvertToStream(const void* dib, std::uint8_t*& position, std::size_t room, int colorFlag, long& count);
  // directory\name_NNNNNa.gif (b for channel 2); 1.
  int CreateGifFileName(const std::string& directory, const std::string& name, int number, int channel2,
                        std::string& fileName);

 protected:
  int InitConversion(const void* dib);
  int FlipAndUnPadBMPBuffer(std::uint8_t* destination, const void* dib);

 private:
  bool Encode(const void* dib, int colorFlag, std::vector<std::uint8_t>& out);

  int width_ = 0;
  int height_ = 0;
  std::size_t pixelOffset_ = 0;
  int rowPadding_ = 0;
  std::size_t totalPadding_ = 0;
  bool firstCall_ = true;
  std::vector<std::uint8_t> buffer_;
  bool ready_ = false;
};

}  // namespace spotline
