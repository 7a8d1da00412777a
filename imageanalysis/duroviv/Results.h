#pragma once
// The result files of an analysed slide beside its grid and parsed element
// files: element results (.dat), balanced data (.s.dat), well statistics
// (.wst), the 4-bit bitmaps of the recordings, and reading a .dat back.
// Text files have CR LF line ends and "C" numbers.

#include <cstdio>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

// A file written with the system's text conventions: every "\n" becomes
// CR LF, numbers are formatted in the "C" locale.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  bool Open(const std::string& path, const char* mode = "wb");
  bool IsOpen() const { return file_ != nullptr; }
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Bytes as they are, without line-end translation.
  void Write(const void* bytes, std::size_t size);
  // Closes; false when any write failed.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// (plate row - 1) x 12 + plate column.
int WellNumber(int plateRow, int plateColumn);

// The .dat writer; progress false for the segmentation sets' copy.
unsigned SaveDat(const std::string& path, bool progress = true);
int SaveWst(const std::string& path);
int SaveBalancedDat(const std::string& path);
// 0 read; 1 when the file cannot be opened.
int LoadDat(const std::string& path);
// The 4-bit bitmap of an image's codes, bottom row first; 1 written. Its
// rows are built over the threads a band of up to bandBytes at a time, each
// while the one before is written: few bands, since each waits for the
// slowest of its threads, and small enough to be kept for the next bitmap.
int WriteBmp(const Image16& image, const std::string& path, std::size_t bandBytes = 4u << 20);
// .dat, the control plates, .wst and the quality control; 1 handled.
int SaveResults(const std::string& basePath);
// The quality control of the analysed slide with its PDF report; 1 done.
int RunAnalysisQC();
// The QC calculation of the analysed document alone, its rows saved; 1 done.
int CalculateAnalysisQc();

}  // namespace duroviv
