// The slide layout (.pix) reader. Element lines are read as the arrayer
// layout writer's scanf pattern reads them ("%d %d %s %d %s%d%d"), with one
// record reused from line to line, so a short line keeps the fields of the
// line before; the plate barcode is read whole and cut to its 11 characters.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "analysislib/Spotline.h"
#include "analysislib/spotline/Internal.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

namespace spotline {

KivElementCollection elements;

namespace {

int gPlateCount = 0;

// A cursor over one line with scanf's rules for "%d" and "%s".
class LineScanner {
 public:
  explicit LineScanner(const char* line) : p_(line) {}

  bool Int(std::int32_t& out) {
    SkipBlanks();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p_, &end, 10);
    if (end == p_) return false;
    out = static_cast<std::int32_t>(v);
    p_ = end;
    return true;
  }

  // The next word; the first keep characters of it go into out (terminated).
  bool Word(char* out, std::size_t keep) {
    SkipBlanks();
    if (!*p_) return false;
    std::size_t n = 0;
    while (*p_ && !IsBlank(*p_)) {
      if (n < keep) out[n++] = *p_;
      ++p_;
    }
    out[n] = '\0';
    return true;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  void SkipBlanks() {
    while (*p_ && IsBlank(*p_)) ++p_;
  }
  const char* p_;
};

bool IsBlankLine(const char* line) {
  for (; *line; ++line)
    if (!std::strchr(" \t\r\n\v\f", *line)) return false;
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int ReadPixFile_2(const std::string& fileName, KivElementCollection& collection, int& spacing) {
  collection.clear();
  collection.LocationMap.clear();
  gPlateCount = 0;

  char value[1025] = {};
  platform::GetPrivateProfileString("Parameters", "ColPrintSpacingMicrons", "", value, sizeof value - 1, fileName);
  spacing = static_cast<int>(std::strtol(value, nullptr, 10));

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::ResolvePath(fileName).c_str(), "r"));
  if (!file) return 2;

  char line[1024];
  bool header = true;
  bool anyValid = false;
  bool anySevenColumns = false;
  SLayoutElement record;
  char rowText[1024] = {};
  while (std::fgets(line, sizeof line, file.get())) {
    if (header) {
      if (std::strchr(line, '#')) header = false;
      continue;
    }
    if (IsBlankLine(line)) continue;
    record.Location = -1;
    record.State = 0;
    LineScanner scan(line);
    int fields = 0;
    if (scan.Int(record.Pixel) && ++fields && scan.Int(record.PlateIndex) && ++fields &&
        scan.Word(record.PlateID, sizeof record.PlateID - 1) && ++fields && scan.Int(record.Sample) && ++fields &&
        scan.Word(rowText, sizeof rowText - 1) && ++fields && scan.Int(record.PlateCol) && ++fields &&
        scan.Int(record.Location))
      ++fields;
    if (rowText[0] == '0') record.State = 3;
    record.PlateRow = static_cast<unsigned char>(rowText[0]) - 64;
    record.PlateNumericID = 0;
    bool valid = fields >= 6;
    if (fields == 7) anySevenColumns = true;
    if (!valid) record.State = 2;
    if (valid) {
      anyValid = true;
      if (record.PlateIndex > gPlateCount) gPlateCount = record.PlateIndex;
    }
    collection.push_back(record);
  }
  if (std::ferror(file.get())) return 4;
  file.reset();

  if (!anySevenColumns)
    for (SLayoutElement& e : collection) e.Location = e.Pixel;
  const std::size_t n = collection.size();
  collection.LocationMap.assign(n, 0);
  for (const SLayoutElement& e : collection)
    if (e.Location >= 1 && static_cast<std::size_t>(e.Location) <= n)
      // The file's numbers are any int: the lowest stays itself rather than wrap.
      collection.LocationMap[e.Location - 1] = e.Pixel > std::numeric_limits<int>::min() ? e.Pixel - 1 : e.Pixel;

  if (!anyValid) {
    detail::ClearCurrentSlide();
    return 3;
  }
  return 0;
}

int GetNPlates() {
  return gPlateCount;
}

}  // namespace spotline
