// Par sessions: numbered readers of the element-picture (.par) files of
// analysed slides, so that several windows of a process show elements of
// different files at once; each element decoded into two 8-bit DIBs.
// Per element: one seek and one read from the open file, a nibble decode and
// one pass over the rows of each picture.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "platform/core/Paths.h"
#include "platform/core/WindowPainting.h"

namespace spotline {

namespace {

// Keeps a process-wide table of numbered readers and turns one packed element into 4-bit colour
// codes, held one per byte, and from those into bitmaps. A caller takes a number from
// OpenParSession, names a file with SelectPar, which checks the header and loads the offset table,
// then asks for elements, and gives the number back with CloseParSession. Decode serves both the
// raw codes and the bitmaps. The lock covers the slot table, not the work on a session: its file
// position and buffers are shared by the calls made on it, so calls on one number must come one at
// a time.
constexpr RGBQUAD Entry(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return RGBQUAD{b, g, r, 0};
}

// Sixteen entries are enough because a code is one nibble, 0 to 15. Entry takes red first and
// reorders, since RGBQUAD stores blue first.
constexpr RGBQUAD kPseudo[16] = {Entry(0, 0, 0),      Entry(0, 0, 0),     Entry(5, 0, 36),    Entry(20, 0, 51),
                                 Entry(35, 5, 66),    Entry(65, 35, 96),  Entry(0, 66, 153),  Entry(2, 107, 201),
                                 Entry(41, 143, 224), Entry(11, 130, 33), Entry(171, 204, 8), Entry(228, 230, 0),
                                 Entry(255, 153, 0),  Entry(251, 94, 38), Entry(227, 43, 43), Entry(255, 255, 255)};
constexpr RGBQUAD kHeat[16] = {Entry(0, 0, 0),     Entry(34, 34, 68),  Entry(65, 35, 96),   Entry(97, 52, 108),
                               Entry(170, 34, 85), Entry(187, 34, 68), Entry(187, 34, 34),  Entry(204, 34, 34),
                               Entry(204, 51, 34), Entry(204, 68, 17), Entry(221, 102, 17), Entry(238, 153, 17),
                               Entry(238, 187, 0), Entry(255, 200, 0), Entry(254, 233, 96), Entry(255, 255, 255)};

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kDibPaletteBytes = 1024;
// An element box is one spot pitch of the slide image; a header whose box is
// larger than this is damaged, and its pictures are not read.
constexpr std::int64_t kMaxBoxPixels = 4096 * 4096;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// kReserved is a number handed out with no readable file behind it; kOpen means the header was
// accepted and the buffers are sized. Only a kFree slot may be handed out again.
enum SlotState { kFree = 0, kOpen = 1, kReserved = 2 };

struct ParSession {
  std::string path;
  std::string baseName;
  SlotState state = kFree;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::vector<std::uint32_t> offsets;  // one per element, then the file length
  std::vector<std::uint8_t> readBuffer;
  std::vector<std::uint8_t> codes;  // one decoded element, for the DIBs
  int elementCount = 0;
  int w = 0, h = 0;
  // Counts both pictures: w·h codes of the first, then w·h of the second.
  std::size_t codeCount = 0;
  std::int64_t dibSize = 0;

  // Leaves state, path and baseName to the caller, because a failed SelectPar keeps the number
  // reserved while CloseParSession frees it.
  void CloseFile() {
    file.reset();
    offsets.clear();
    readBuffer.clear();
    codes.clear();
    elementCount = w = h = codeCount = dibSize = 0;
  }
};

std::mutex gSessionLock;
// Slots never move: a table that grows keeps every slot where it is.
std::vector<std::unique_ptr<ParSession>> gSessions;

// Session numbers are the slot index plus one, so 0 is free to mean failure. The pointer outlives
// the lock because the table holds the slots by pointer and does not erase them.
ParSession* Lookup(int session) {
  std::lock_guard lock(gSessionLock);
  if (session < 1 || static_cast<std::size_t>(session) > gSessions.size()) return nullptr;
  ParSession* s = gSessions[session - 1].get();
  return s->state == kFree ? nullptr : s;
}

std::string BaseName(const std::string& path) {
  // Both separators count and only the last dot is cut: "slides\A12.v2.par" gives "A12.v2".
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// On false the session may be partly filled, and SelectPar clears it with CloseFile. The state
// becomes kOpen only at the end, so Decode cannot run on a half-read header.
bool OpenFile(ParSession& s) {
  s.file.reset(std::fopen(platform::ResolvePath(s.path).c_str(), "rb"));
  if (!s.file) return false;
  std::uint8_t header[kHeaderBytes];
  if (std::fread(header, 1, sizeof header, s.file.get()) != sizeof header) return false;
  if (std::memcmp(header, "Par\0", 4) != 0 || static_cast<std::int16_t>(U16(header + 4)) != 2) return false;
  s.w = U16(header + 12);
  s.h = U16(header + 14);
  s.elementCount = U16(header + 16);
  // The offset table follows the header directly, four little-endian bytes per element. The count
  // is 16 bits wide, so the table stays below 256 KB.
  std::vector<std::uint8_t> table(static_cast<std::size_t>(s.elementCount) * 4);
  if (!table.empty() && std::fread(table.data(), 1, table.size(), s.file.get()) != table.size()) return false;
  s.offsets.resize(static_cast<std::size_t>(s.elementCount) + 1);
  for (int i = 0; i < s.elementCount; ++i) {
    const std::uint8_t* p = table.data() + 4 * i;
    // The top byte is made unsigned before the shift, as an int shifted by 24 could run into the
    // sign bit.
    s.offsets[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  if (std::fseek(s.file.get(), 0, SEEK_END) != 0) return false;
  s.offsets[s.elementCount] = static_cast<std::uint32_t>(std::ftell(s.file.get()));
  // A box with a side of zero holds no picture to copy, as one too large
  // holds more than can be.
  const std::int64_t pixels = std::int64_t{s.w} * s.h;
  if (s.w == 0 || s.h == 0 || pixels > kMaxBoxPixels) return false;
  s.codeCount = static_cast<std::size_t>(2 * pixels);
  // One byte per code is room enough for packed data without empty groups: the costliest group, a
  // head and one value for a single code, takes two nibbles.
  s.readBuffer.resize(s.codeCount);
  s.codes.resize(s.codeCount);
  // Rows are padded to four bytes, and 1064 is the 40-byte header plus the 1024-byte palette. A
  // box of 10 x 20 gives 12 * 20 + 1064 = 1304.
  s.dibSize = (std::int64_t{s.w} + 3) / 4 * 4 * s.h + 1064;
  s.state = kOpen;
  return true;
}

// Reads and decodes one element into out (2·w·h codes).
bool Decode(ParSession& s, int element, std::uint8_t* out) {
  if (s.state != kOpen || element < 0 || element >= s.elementCount) return false;
  const std::uint32_t at = s.offsets[element];
  // The next offset bounds the read only when it lies further on. For the last element, or a table
  // that does not ascend, the whole buffer is asked for and the decoder stops by itself once it
  // has all codes.
  std::size_t length = s.readBuffer.size();
  if (element + 1 < s.elementCount && s.offsets[element + 1] > at)
    length = std::min<std::size_t>(length, s.offsets[element + 1] - at);
  if (std::fseek(s.file.get(), static_cast<long>(at), SEEK_SET) != 0) return false;
  const std::size_t got = std::fread(s.readBuffer.data(), 1, length, s.file.get());
  // A short read at the end of the file is accepted, and missing nibbles then fail the decode. A
  // real error is cleared because the stream stays open for later elements and the flag would
  // otherwise persist.
  if (got < length && std::ferror(s.file.get())) {
    std::clearerr(s.file.get());
    return false;
  }
  const std::uint8_t* in = s.readBuffer.data();
  const std::size_t nibbles = got * 2;
  std::size_t nib = 0;
  const std::size_t total = s.codeCount;
  std::size_t written = 0;
  auto next = [&](int& v) {
    if (nib >= nibbles) return false;
    const std::uint8_t b = in[nib >> 1];
    // The high nibble comes first: position 2 is the upper half of byte 1, position 3 its lower
    // half.
    v = (nib & 1) ? (b & 0x0F) : (b >> 4);
    ++nib;
    return true;
  };
  while (written < total) {
    int head;
    if (!next(head)) return false;
    // The low three bits of a head are a count, and its top bit selects a run. Nibbles B 5 write 5
    // 5 5; nibbles 2 7 1 write 7 1.
    const int n = head & 7;
    if (head & 8) {
      int v;
      // A group that would pass the end fails the element instead of being cut, so out is never
      // overrun. Codes written before a failure stay in out.
      if (!next(v) || written + n > total) return false;
      std::memset(out + written, v, n);
      written += n;
    } else {
      if (written + n > total) return false;
      for (int i = 0; i < n; ++i) {
        int v;
        if (!next(v)) return false;
        out[written++] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return true;
}

// The caller must supply at least dibSize bytes at dib.
void WriteDib(const ParSession& s, const std::uint8_t* codes, const RGBQUAD* table, std::uint8_t* dib) {
  BITMAPINFOHEADER header;
  header.biWidth = s.w;
  header.biHeight = s.h;
  header.biClrUsed = 256;
  header.biClrImportant = 256;
  std::memcpy(dib, &header, sizeof header);
  // Only 16 entries are copied, as no code points past them, while biClrUsed still places the
  // pixels after a full 256-entry palette.
  std::memcpy(dib + sizeof header, table, 16 * sizeof(RGBQUAD));
  std::uint8_t* rows = dib + sizeof header + kDibPaletteBytes;
  const std::size_t stride = (static_cast<std::size_t>(s.w) + 3) / 4 * 4;
  // A DIB with positive height stores its bottom row first, so in a picture of 3 rows row 0 goes
  // to position 2. With w = 10 each row starts 12 bytes after the one before.
  for (std::size_t r = 0; r < static_cast<std::size_t>(s.h); ++r)
    std::memcpy(rows + (s.h - 1 - r) * stride, codes + r * s.w, s.w);
}

}  // namespace

// The lowest free slot is reused before the table grows: with 1, 2 and 3 taken and 2 closed, the
// next call returns 2. Marking it reserved under the lock keeps two threads from getting the same
// number.
int OpenParSession() {
  std::lock_guard lock(gSessionLock);
  for (std::size_t i = 0; i < gSessions.size(); ++i) {
    if (gSessions[i]->state == kFree) {
      gSessions[i]->state = kReserved;
      return static_cast<int>(i + 1);
    }
  }
  gSessions.push_back(std::make_unique<ParSession>());
  gSessions.back()->state = kReserved;
  return static_cast<int>(gSessions.size());
}

int CloseParSession(int session) {
  std::lock_guard lock(gSessionLock);
  if (session < 1 || static_cast<std::size_t>(session) > gSessions.size()) return 0;
  ParSession& s = *gSessions[session - 1];
  if (s.state == kFree) return 0;
  s.CloseFile();
  s.path.clear();
  s.baseName.clear();
  s.state = kFree;
  return 1;
}

int SelectPar(int session, const std::string& path, int* size) {
  if (size) *size = 0;
  ParSession* s = Lookup(session);
  if (!s) return 0;
  const std::string base = BaseName(path);
  // _StringCompare is true for equal names, so the file is opened only when the name differs from
  // the one held.
  if (s->baseName.empty() || !shared::_StringCompare(base, s->baseName, false)) {
    s->CloseFile();
    s->state = kReserved;
    s->path = path;
    s->baseName = base;
    if (!OpenFile(*s)) {
      s->CloseFile();
      s->state = kReserved;
      return 0;
    }
  }
  if (size) *size = s->state == kOpen ? static_cast<int>(s->dibSize) : 0;
  return session;
}

int GetElementData(int session, int element, std::uint8_t* out) {
  ParSession* s = Lookup(session);
  if (!s || !out) return 0;
  return Decode(*s, element, out) ? 1 : 0;
}

int GetElementDIBs(int session, int element, int colorFlag, int size, std::uint8_t* channel1, std::uint8_t* channel2) {
  ParSession* s = Lookup(session);
  if (!s || s->state != kOpen || element < 0 || element >= s->elementCount) return 0;
  // With both channels null the size is not checked, and the call only tests whether the element
  // decodes.
  if (s->dibSize <= 0 || ((channel1 || channel2) && size < s->dibSize)) return 0;
  if (!Decode(*s, element, s->codes.data())) return 0;
  const RGBQUAD* table = colorFlag ? kPseudo : kHeat;
  const std::size_t plane = static_cast<std::size_t>(s->w) * s->h;
  if (channel1) WriteDib(*s, s->codes.data(), table, channel1);
  if (channel2) WriteDib(*s, s->codes.data() + plane, table, channel2);
  return 1;
}

int GetNumParElements(int session) {
  ParSession* s = Lookup(session);
  return s && s->state == kOpen ? s->elementCount : 0;
}

// Fits the picture into the client area with its proportions kept and centres it. A bitmap of 100
// x 50 in a window of 400 x 100 has ratios 4 and 2; the smaller one rules, so it is drawn 200 x
// 100 starting at x = 100.
int ScaleDIBToWindow(const void* dib, WindowHandle window) {
  if (!dib) return 0;
  BITMAPINFOHEADER header;
  // Copied out because the caller's pointer need not be aligned for the structure.
  std::memcpy(&header, dib, sizeof header);
  const int w = header.biWidth, h = header.biHeight;
  if (w <= 0 || h <= 0 || header.biBitCount != 8) return 0;
  const std::size_t paletteBytes = std::size_t{4} << header.biBitCount;
  int clientW = 0, clientH = 0;
  if (!platform::GetClientSize(window, clientW, clientH)) return 0;
  const double widthRatio = double(clientW) / w, heightRatio = double(clientH) / h;
  int drawW, drawH;
  if (widthRatio >= heightRatio) {
    drawH = clientH;
    drawW = static_cast<int>(w * heightRatio);
  } else {
    drawW = clientW;
    drawH = static_cast<int>(h * widthRatio);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(dib);
  std::uint32_t palette[256] = {};
  const int colours = std::min(256, 1 << header.biBitCount);
  for (int i = 0; i < colours; ++i) {
    const std::uint8_t* q = bytes + header.biSize + 4 * i;
    palette[i] = (q[2] << 16) | (q[1] << 8) | q[0];
  }
  platform::IndexedPicture picture;
  picture.width = w;
  picture.height = h;
  picture.pixels = bytes + header.biSize + paletteBytes;
  // Rounds a row up to 32 bits, which for 8-bit pixels equals the stride WriteDib uses: w = 10
  // gives 111 / 32 * 4 = 12.
  picture.stride = (w * header.biBitCount + 31) / 32 * 4;
  picture.bottomUp = true;
  picture.palette = palette;
  picture.colours = colours;
  return platform::PaintStretched(window, picture, (clientW - drawW) / 2, (clientH - drawH) / 2, drawW, drawH) ? 1 : 0;
}

const RGBQUAD* GetLutPseudo() {
  return kPseudo;
}

const RGBQUAD* GetLutHeat() {
  return kHeat;
}

// Red is in the low byte here, the reverse of the palette built in ScaleDIBToWindow: pseudo entry
// 6, (0, 66, 153), gives 0x994200. An index out of range gives 0, which is also black.
std::uint32_t GetRGBColor(int colorFlag, int index) {
  if (index < 0 || index > 15) return 0;
  const RGBQUAD& e = (colorFlag ? kPseudo : kHeat)[index];
  return e.rgbRed | (e.rgbGreen << 8) | (static_cast<std::uint32_t>(e.rgbBlue) << 16);
}

}  // namespace spotline
