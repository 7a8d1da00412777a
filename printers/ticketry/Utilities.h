#pragma once
// What the job tickets share: the workbook link of the thread (the template
// being filled, held in memory), the barcode picture, and handing a filled
// workbook to the desktop's spreadsheet program.
#include <memory>
#include <string>
#include <vector>

#include "printers/ticketry/Workbook.h"

namespace ticketry {

// One per thread, shared by the tickets of that thread.
struct WorkbookLink {
  std::unique_ptr<Workbook> workbook;
  std::string templatePath;
};
WorkbookLink& ThreadWorkbookLink();
// What an ending ticket releases; the user's copy on disk is not touched.
void ReleaseWorkbookLink();

// Opens the template at path into the link, always from that file (a
// workbook of another template is never reused). False with *error.
bool OpenTemplate(const std::string& path, std::string* error = nullptr);
// A ticket's message for a template OpenTemplate could not open: the
// ticket's own text, then the file looked for in this machine's form, so
// that a user can tell which file the installation lacks.
std::string TemplateUnavailable(const char* message, const std::string& path);

// The picture of the barcode as a GIF (Code 128). False with *error when
// the text cannot be drawn.
bool BarcodeGif(const std::string& barcode, std::vector<unsigned char>* gif, std::string* error = nullptr);

// Puts the barcode as the picture "Barcode" on the link's worksheet.
bool PlaceBarcodePicture(const std::string& barcode, std::string* error = nullptr);

// Saves the link's workbook under a new name in the private workbook folder
// and opens it in the spreadsheet program. False with a message for the
// user in *message.
bool ShowWorkbook(std::string* message);

// The current date and time as the spreadsheet's day number.
double NowAsDayNumber();

}  // namespace ticketry
