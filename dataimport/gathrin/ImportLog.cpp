// The import log pair and the base of the file writers.

#include <string>

#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"

namespace gathrin {

namespace {

// The path up to the first full stop of its file name: the folder part is
// left alone, so that a dotted folder ("C:\Data.1", "~/.local") never
// shortens the base to a name in its parent.
std::string BaseName(const std::string& path) {
  // The search for the stop starts after the last separator of either kind, and the first stop
  // found ends the base: "C:\Data.1\genes.v2.txt" gives "C:\Data.1\genes".
  const auto nameStart = path.find_last_of("\\/");
  const auto dot = path.find('.', nameStart == std::string::npos ? 0 : nameStart + 1);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace

// Both files are created here, so a log object that exists has its pair open, and a failure of
// either one leaves as an exception. A null name counts as empty and gives ".log" and ".err".
CImportLog::CImportLog(const char* file)
    : errFile_(std::make_unique<TextWriter>()), logFile_(std::make_unique<TextWriter>()) {
  const std::string base = BaseName(file ? file : "");
  logFileName_ = base + ".log";
  errFileName_ = base + ".err";
  Open(logFileName_.c_str(), kLogFile);
  Open(errFileName_.c_str(), kErrFile);
}

CImportLog::~CImportLog() {
  Close();
}

// Opens one file of the pair per call: kBothFiles is refused here like an unknown type, although
// Close and Write accept it.
void CImportLog::Open(const char* name, ImportLogType type) {
  TextWriter* file = type == kLogFile ? logFile_.get() : type == kErrFile ? errFile_.get() : nullptr;
  if (!file)
    throw CImportFileException("[CImportFile::Open]Invalid log type: " + std::to_string(static_cast<int>(type)) + "\n",
                               kBadLogType);
  if (file->IsOpen()) throw CImportFileException("[CImportFile::Open]The file is already open.\n", kFileOpenFailed);
  std::string error;
  if (!file->Create(name ? name : "", &error))
    throw CImportFileException("[CImportFile::Open]" + error + "\n", kFileOpenFailed);
}

// A type outside the three closes nothing and raises nothing, unlike in Open and Write.
void CImportLog::Close(ImportLogType type) {
  if (type == kLogFile || type == kBothFiles) logFile_->Close();
  if (type == kErrFile || type == kBothFiles) errFile_->Close();
}

void CImportLog::Close() {
  Close(kBothFiles);
}

// The type is checked before anything is written. Null text writes an empty line. With kBothFiles
// the log comes first, so when its write throws, the error file does not get the line.
void CImportLog::Write(ImportLogType type, const char* text) {
  if (type != kLogFile && type != kErrFile && type != kBothFiles)
    throw CImportFileException(
        "[CImportFile::WriteLogLine] Invalid  file type: " + std::to_string(static_cast<int>(type)) + ".\n",
        kBadLogType);
  std::string line = text ? text : "";
  line += '\n';
  std::string error;
  auto write = [&](TextWriter& file) {
    if (!file.Write(line, &error)) {
      // Only the writer's own text is cut to 255 characters; the prefix and the line end come on
      // top.
      if (error.size() > 255) error.resize(255);
      throw CImportFileException("[CImportLog::Write] " + error + "\n", kWriteFailed);
    }
  };
  if (type == kLogFile || type == kBothFiles) write(*logFile_);
  if (type == kErrFile || type == kBothFiles) write(*errFile_);
}

void CImportLog::Write(const char* text) {
  Write(kBothFiles, text);
}

CExportFile::CExportFile(const char* name) : output_(std::make_unique<TextWriter>()), fileName_(name ? name : "") {}

CExportFile::~CExportFile() = default;

// Failure is told only by the exception; the result is 1 each time. The open check comes before
// Create, so a repeated call keeps the file already being written.
int CExportFile::OpenFile() {
  if (fileName_.empty()) throw CImportFileException("[CExportFile::OpenFile] Invalid File Name \n", kFileOpenFailed);
  if (output_->IsOpen()) return 1;
  std::string error;
  if (!output_->Create(fileName_, &error)) {
    if (error.size() > 256) error.resize(256);
    throw CImportFileException("[CExportFile::OpenFile] " + error + "\n", kFileOpenFailed);
  }
  return 1;
}

// The text goes out as it stands: unlike CImportLog::Write, no line end is added, so the caller
// supplies it.
void CExportFile::WriteString(const std::string& text) {
  std::string error;
  if (!output_->Write(text, &error))
    throw CImportFileException("[CExportFile::WriteString] " + error + "\n", kWriteFailed);
}

bool CExportFile::IsOpen() const {
  return output_->IsOpen();
}

}  // namespace gathrin
