#pragma once
// The main program's print engine: one job at a time on the printer that the
// print dialog returned (or on a PDF file when an output file is set), laid
// out as rows of cells in three page regions. Lengths are inches in single
// precision, turned into device pixels with the device's resolution; a
// failure is shown once and makes PrintJobOK false until the next job start.
// Also the print dialog and the print status window with its Cancel.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PageDevice.h"

class QLabel;
class QLineEdit;
class QPainter;
class QPrintDialog;
class QPrinter;
class QPushButton;

namespace tessaly {

// The printer's device context: what the device measures, the job and page
// calls (false where the system's call answered 0 or less), and a painter in
// device pixels from the printable origin, null outside a document.
class PrintDC {
 public:
  virtual ~PrintDC() = default;
  virtual platform::ui::DeviceCaps Caps() const = 0;
  virtual bool StartDoc(const std::string& name) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  virtual QPainter* Painter() = 0;
  // Why the last StartDoc failed.
  virtual std::string LastError() const { return "The printer could not be started."; }
};

// The device context of a printer the user chose, and of a PDF file.
std::shared_ptr<PrintDC> MakePrinterDC(std::unique_ptr<QPrinter> printer);
std::shared_ptr<PrintDC> MakePdfDC(const std::string& pdfPath);

// A rectangle as the system's RECT: right and bottom lie outside it.
struct PrintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PrintRect&) const = default;
};

// The cell format flag word.
enum CellFormat : int {
  kCellRight = 0x01,
  kCellLeft = 0x02,
  kCellCentre = 0x04,
  kCellFontHeight = 0x08,
  kCellTop = 0x20,
  kCellMiddle = 0x40,
  kCellBottom = 0x80,
  kBorderLeft = 0x100,
  kBorderRight = 0x200,
  kBorderTop = 0x400,
  kBorderBottom = 0x800,
};

// DrawText formats that GetCellTextFormat gives.
enum TextFormat : int {
  DT_LEFT = 0x00,
  DT_CENTER = 0x01,
  DT_RIGHT = 0x02,
  DT_VCENTER = 0x04,
  DT_BOTTOM = 0x08,
  DT_SINGLELINE = 0x20,
  DT_TOP = 0x00,
};

enum PrintRegion : int { kRegionHeader = 1, kRegionBody = 2, kRegionFooter = 3 };
enum PrintNotify : int { kNotifyBodyFull = 1, kNotifyAccepted = 2 };

// Picture modes of PrintCellPicture.
enum PictureMode : int { kPictureAlign = 0x01, kPictureStretch = 0x02, kPictureFit = 0x04, kPictureInvert = 0x08 };

// Font kinds of SetPrintFont.
enum PrintFont : int { kFontCourier = 1, kFontTimes = 2, kFontCourierBold = 4 };

// The round() of the engine: the nearest whole number, halves to even.
int RoundPixels(float value);
// The half() of the engine: divided by 2, the fraction dropped.
inline int Half(int value) {
  return value / 2;
}

// --- The engine (its state is the program's one print job) ---

// Lets the user interface process its pending events (so that Cancel of
// the status window is seen); the job goes on.
bool PrintAbortProc();
void InitPrinter(std::shared_ptr<PrintDC> dc);
void StartPrintJob(const std::string& documentName);
void StartNewPage();
void EndCurrentPage();
void EndPrintJob();
bool PrintJobOK();
void SetPageMargins(float top, float bottom, float left, float right);
void ResetPrintPositions();
void SelectPrintRegion(int region);
void SetPrintFont(int kind, float points);
void DefineCells(const std::string& widthList, float rowHeight, int flags);
void SetCellFormat(int cell, float hInset, float vInset, int flags);
void SetCellHInset(int cell, float inset);
void SetCellVInset(int cell, float inset);
PrintRect GetCellRect(int cell);
int GetCellTextFormat(int cell);
// flags bit 0x01 feeds one line afterwards.
void PrintCellText(int cell, const std::string& text, int flags);
void PrintCellPicture(int cell, const std::vector<std::uint8_t>& bitmap, int flags, int mode);
// colour: red in the low byte.
void FillCell(int cell, std::uint32_t colour);
void DrawCellBorders(int cell, const PrintRect& rect);
void PrintRule();
void PrintLineFeed(float fraction);
void SetPrintNotifyEvent(int event, int callbackIndex);
bool FirePrintNotifyEvent(int event);
int GetLineHeight();
float GetPrintableWidth();
float GetRemainingHeight();
int GetFontLineHeight();
float GetFontLineHeightInches();
float GetFontDescentInches();
float GetPageAspectRatio();
std::shared_ptr<PrintDC> GetPrinterDC();
PrintRect AlignPictureRect(int cell, const PrintRect& outer, const PrintRect& inner);
PrintRect FitPictureRect(int cell, const PrintRect& cellRect, const PrintRect& pictureRect);

// Where the engine stands, in device pixels (for the reports' layout).
struct PrintPosition {
  int topMargin = 0, bottomLimit = 0, leftMargin = 0, rightLimit = 0;
  int x = 0, y = 0;
  int region = 0;
  bool pageStarted = false;
  int cells = 0;  // cells of the current row
};
PrintPosition GetPrintPosition();

// --- The print dialog ---

// How the print dialog is answered: by exec() in the program; tests set
// their own answer (the dialog is built as the user would see it).
using PrintDialogRunner = int (*)(QPrintDialog& dialog);
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner);

// Shows one of the common dialogs by kind; 2 is the print dialog, which on
// OK calls InitPrinter with the chosen printer (or the PDF output file).
void ShowCommonDialog(int kind);
inline constexpr int kPrintDialogKind = 2;
void ShowPrintDialog();
bool UserCanceledOrDialogError();
// The chosen page range; both 0 for all pages.
int PageFrom();
int PageTo();

// --- The print status window ---

class PrintStatusWindow : public QDialog {
 public:
  explicit PrintStatusWindow(QWidget* owner = nullptr);
  void SetPrintStatus(const std::string& text);
  bool UserCanceled() const { return canceled_; }
  void ForceCancel() { canceled_ = true; }
  std::string StatusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* pageNum_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool canceled_ = false;
};

// The program's one status window: loaded (shown, in front) by the print
// entries around a printout, null between printouts.
PrintStatusWindow* LoadPrintStatus(QWidget* owner = nullptr);
PrintStatusWindow* GetPrintStatus();
void UnloadPrintStatus();

}  // namespace tessaly
